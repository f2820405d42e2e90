/*
 * Resolves one player's pad purely through the callbacks in PadExtOps and keeps no state between
 * calls. pad_ext_resolve prefers a mod source's sample over local capture, then runs the
 * transform, and for player 0 ends with the mouse. pad_ext_transform runs just the transform step
 * on a record built elsewhere. Both go through run_transform, which shows the mod a frame and has
 * apply_transform_output write its answer back. pad_ext_live is a separate test on flags the
 * caller gathers.
 */
#include "frontend/input/pads/pad_ext.h"

namespace psx::frontend {

namespace {
constexpr uint8_t kCentre = 0x80;

// Writes a transform's answer into the record, narrowing each value to its field's width. The
// valid flag is not touched.
void apply_transform_output(const DOZIzePadOutput& out, bool neutral, PsxNetPad& pad) {
    DOZIzePadOutput o = out;
    // Under the guard the mod still chooses the pad type, but no input gets through. The neGcon's
    // I, II and L rest at 0, unlike the sticks and twist, which rest at 0x80.
    if (neutral) {
        o.lx = o.ly = o.rx = o.ry = kCentre;
        o.negcon_i = o.negcon_ii = o.negcon_l = 0;
    }
    pad.buttons = neutral ? 0xFFFF : static_cast<uint16_t>(o.buttons);
    pad.type = static_cast<uint8_t>(o.type);
    switch (o.type) {
        case kNetPadDigital: pad.lx = pad.ly = pad.rx = pad.ry = kCentre; break;
        // A neGcon record reuses the stick bytes: ly is L, rx is I, ry is II. psx_pad_update_input
        // unpacks them in the same way, so the two must change together.
        case kNetPadNegcon:
            pad.lx = static_cast<uint8_t>(o.lx);
            pad.ly = static_cast<uint8_t>(o.negcon_l);
            pad.rx = static_cast<uint8_t>(o.negcon_i);
            pad.ry = static_cast<uint8_t>(o.negcon_ii);
            break;
        default:
            pad.lx = static_cast<uint8_t>(o.lx);
            pad.ly = static_cast<uint8_t>(o.ly);
            pad.rx = static_cast<uint8_t>(o.rx);
            pad.ry = static_cast<uint8_t>(o.ry);
            break;
    }
}

void run_transform(const PadExtOps& ops, int player, bool neutral, bool from_source, PsxNetPad& pad) {
    // `current` keeps the record as it came in, even when the frame below is switched to the
    // host's view.
    const DOZIzePadOutput current{
        sizeof(DOZIzePadOutput), pad.buttons, pad.type, pad.lx, pad.ly, pad.rx, pad.ry, 0, 0, 0};
    DOZIzePadFrame frame{sizeof(DOZIzePadFrame),
                         static_cast<uint32_t>(player),
                         pad.buttons,
                         pad.lx,
                         pad.ly,
                         pad.rx,
                         pad.ry,
                         pad.type,
                         0,
                         0,
                         0};
    // Under a digital pad the transform still sees the host's sticks.
    uint16_t host_buttons = 0xFFFF;
    uint8_t host_sticks[4] = {kCentre, kCentre, kCentre, kCentre};
    // Only a locally sampled digital pad takes the host's view, and buttons and sticks are
    // replaced together. The frame's type stays digital.
    if (!from_source && !neutral && pad.type == kNetPadDigital && ops.host_pad &&
        ops.host_pad(ops.user, player, &host_buttons, host_sticks)) {
        frame.buttons = host_buttons;
        frame.lx = host_sticks[0];
        frame.ly = host_sticks[1];
        frame.rx = host_sticks[2];
        frame.ry = host_sticks[3];
    }
    if (ops.host_extras) ops.host_extras(ops.user, player, &frame.extras, &frame.l2, &frame.r2);
    // Set after host_extras, because that callback may assign the whole word and would drop the
    // bit.
    if (from_source) frame.extras |= kPadExtraFromSource;
    if (neutral) frame.l2 = frame.r2 = 0;

    DOZIzePadOutput out{};
    // When the transform returns false the record stays exactly as it was.
    if (ops.pad_transform(ops.user, player, &frame, &current, &out)) apply_transform_output(out, neutral, pad);
}
} // namespace

bool pad_ext_resolve(const PadExtOps* ops, int player, PsxNetPad* pad) {
    if (!ops || !pad) return false;
    const bool neutral = ops->guard_active && ops->guard_active(ops->user);
    auto mouse_reset = [&] {
        if (player == 0 && ops->mouse_reset) ops->mouse_reset(ops->user);
    };

    bool from_source = false;
    if (ops->source_sample) {
        DOZIzeControllerState state{};
        uint32_t release = 0;
        if (ops->source_sample(ops->user, player, &state, &release)) {
            // The source is letting go: this frame ends with the record source_release leaves,
            // without transform or mouse fold.
            if (release) {
                if (ops->source_release) ops->source_release(ops->user, player, pad);
                mouse_reset();
                return true;
            }
            from_source = true;
            PsxNetPad local{};
            // `local` starts zeroed, which in an active-low word means everything held, so its
            // buttons count only after a successful capture.
            const bool has_local = ops->capture_local && ops->capture_local(ops->user, player, &local, neutral);
            // Local input and the mod source both press buttons.
            pad->buttons = static_cast<uint16_t>(state.buttons & (has_local ? local.buttons : 0xFFFFu));
            if (ops->source_resolve) ops->source_resolve(ops->user, player, &state, neutral, pad);
        }
    }
    if (!from_source) {
        if (!ops->capture_local || !ops->capture_local(ops->user, player, pad, neutral)) {
            mouse_reset();
            return false;
        }
    }

    // Runs before the mouse step, which has to see the type the transform chose.
    if (ops->pad_transform) run_transform(*ops, player, neutral, from_source, *pad);

    if (player != 0) return true;
    if (neutral || pad->type == kNetPadNegcon) {
        if (ops->mouse_reset) ops->mouse_reset(ops->user);
    } else if (ops->mouse_fold) {
        ops->mouse_fold(ops->user, pad->valid != 0, pad->type, pad->buttons, &pad->rx, &pad->ry);
    }
    return true;
}

// Runs with the neutral and from-source flags off and without asking the guard. True means the
// transform was called, not that it changed the record.
bool pad_ext_transform(const PadExtOps* ops, int player, bool host_extras, PsxNetPad* pad) {
    if (!ops || !pad || !ops->pad_transform) return false;
    // The callback is dropped in a copy, so the caller's table keeps its host_extras.
    PadExtOps used = *ops;
    if (!host_extras) used.host_extras = nullptr;
    run_transform(used, player, false, false, *pad);
    return true;
}

bool pad_ext_live(const PadExtLiveInputs* r) {
    if (!r) return false;
    // A new flag in PadExtLiveInputs blocks input only once it is added to this list, and the
    // struct's size assertion has to change with it.
    return !(r->override_active || r->headless || r->netplay_active || r->netplay_resimulating ||
             r->selfcheck_input_locked || r->selfcheck_resimulating || r->render_pass_active ||
             r->savestate_menu_open || r->rewind_open || r->savestate_input_guard || r->ui_capture);
}

} // namespace psx::frontend
