/*
 * Keeps two borrowed pointers, a menu provider table and a disc operations record; nothing is
 * copied, so whatever is registered must stay alive until it is replaced or set to null.
 */
#include "frontend/menus/menu_registration.h"

namespace {

const PsxMenuProvider* s_provider = nullptr;
const void* s_disc_ops = nullptr;

} // namespace

extern "C" {

int psx_menu_set_provider(const PsxMenuProvider* provider) {
    if (provider && provider->version != PSX_MENU_PROVIDER_VERSION) return 0;
    s_provider = provider;
    return 1;
}

const PsxMenuProvider* psx_menu_provider(void) { return s_provider; }

void psx_menu_set_disc_ops(const void* ops) { s_disc_ops = ops; }

const void* psx_menu_disc_ops(void) { return s_disc_ops; }
}
