// Text input, waits and made-up events: what the host's blocking menu loops need beyond the
// event pump, and how tests feed those loops events without a keyboard.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace psx::platform {

// Text-input events (EventKind::TextInput) arrive between a start and a stop.
void text_input_start();
void text_input_stop();
bool text_input_active();

// Sleeps the calling thread for at least ms milliseconds.
void delay_ms(uint32_t ms);

// Queues an event as if the platform had delivered it: Quit, KeyDown and KeyUp (key,
// scancode, modifiers, repeat), TextInput (text), GamepadAdded and GamepadRemoved. False
// for other kinds or when the queue refused it.
bool push_event(const Event& event);

} // namespace psx::platform
