// The provider table's layout as the launcher reads it, slot by slot.
#include "modrt/launcher_provider.h"

#include <cstddef>

static_assert(sizeof(void*) != 8 || sizeof(OstrelLauncherCModProvider) == 35 * sizeof(void*),
              "the launcher reads the table by slot");
static_assert(offsetof(OstrelLauncherCModProvider, error) == 13 * sizeof(void*));
static_assert(offsetof(OstrelLauncherCModProvider, feature_set_option) == 19 * sizeof(void*));
static_assert(offsetof(OstrelLauncherCModProvider, commit_with_progress) == 34 * sizeof(void*));
