/*
 * Wraps SDL2's joystick and game-controller calls, shifting SDL's ids up by one at the boundary so
 * that 0 can mean "none". A Gamepad pointer is SDL's own controller pointer under another type, so
 * no wrapper object exists to allocate or free. Callers find pads by list position or id, open
 * them, and then read state through the handle. Synthetic events go straight onto SDL's queue,
 * while virtual pads are attached as joysticks whose state SDL reads like any other. s_virtual
 * keeps their handles and rumble records from attach until detach or gamepad_stop.
 */
#include "platform/platform_gamepad.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace psx::platform {

namespace {

// SDL2 numbers joysticks from 0; ours never use 0, so "no joystick" stays distinct.
int32_t to_id(SDL_JoystickID sdl_id) { return sdl_id < 0 ? -1 : sdl_id + 1; }
// Id 1 becomes SDL's 0. An id of 0 becomes -1, which SDL uses for an invalid joystick.
SDL_JoystickID to_sdl(int32_t id) { return id - 1; }

// These casts only relabel the pointer, so null stays null and a failed SDL open comes out of wrap
// as null.
SDL_GameController* sdl(Gamepad* pad) { return reinterpret_cast<SDL_GameController*>(pad); }
SDL_GameController* sdl(const Gamepad* pad) { return reinterpret_cast<SDL_GameController*>(const_cast<Gamepad*>(pad)); }
Gamepad* wrap(SDL_GameController* c) { return reinterpret_cast<Gamepad*>(c); }

// Newer SDL names these buttons; SDL2 never reports them pressed.
constexpr const char* kLaterButtonNames[] = {"misc2", "misc3", "misc4", "misc5", "misc6"};
constexpr int kLaterButtonFirst = SDL_CONTROLLER_BUTTON_MAX;
// Ties the name table to the public count: SDL2's 21 buttons plus these five make 26. If SDL's
// count changes, the build stops here instead of the numbers shifting silently.
static_assert(kLaterButtonFirst + 5 == kGamepadButtonCount);

std::string guid_text(SDL_JoystickGUID guid) {
    char text[33] = {};
    SDL_JoystickGetGUIDString(guid, text, sizeof text);
    return text;
}

// Finds a joystick's current list position, or -1. Positions move when devices come and go, so
// look the index up right before use and do not store it.
int index_of_id(int32_t id) {
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i)
        if (to_id(SDL_JoystickGetDeviceInstanceID(i)) == id) return i;
    return -1;
}

// What virtual_rumble needs to reach the caller's function. It lives on the heap because SDL keeps
// the raw pointer as userdata for as long as the pad is attached.
struct VirtualRumble {
    void (*rumble)(void* user, uint16_t low, uint16_t high) = nullptr;
    void* user = nullptr;
};

// Both maps are keyed by our ids, not SDL's. A pad has a rumble entry only if its description gave
// a rumble function.
struct VirtualPads {
    std::map<int32_t, SDL_Joystick*> open; // a handle per pad to set its state through
    std::map<int32_t, VirtualRumble*> rumble;
};
VirtualPads s_virtual;

bool pushed(SDL_Event& e) { return SDL_PushEvent(&e) == 1; }

// Calls the function without a null check, since attach installs this callback only when one was
// given. Returning 0 tells SDL that the rumble worked.
int SDLCALL virtual_rumble(void* userdata, Uint16 low, Uint16 high) {
    auto* r = static_cast<VirtualRumble*>(userdata);
    r->rumble(r->user, low, high);
    return 0;
}

// Frees a pad's rumble record, if it has one. Call it only after the pad is detached, because SDL
// may use the pointer until then.
void forget_virtual(int32_t id) {
    auto it = s_virtual.rumble.find(id);
    if (it == s_virtual.rumble.end()) return;
    delete it->second;
    s_virtual.rumble.erase(it);
}

} // namespace

bool gamepad_start() {
    // Set ahead of the start so that it is already in force when the joystick drivers come up.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    return SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) == 0;
}

void gamepad_stop() {
    for (auto& [id, joystick] : s_virtual.open) {
        // The position is looked up while the handle is still open, then the handle is closed and
        // the device detached.
        const int index = index_of_id(id);
        SDL_JoystickClose(joystick);
        if (index >= 0) SDL_JoystickDetachVirtual(index);
    }
    s_virtual.open.clear();
    // Freed only after every virtual pad has been detached, as closing or detaching can still make
    // SDL call the rumble function.
    for (auto& [id, r] : s_virtual.rumble) delete r;
    s_virtual.rumble.clear();
    // Names the same subsystems as gamepad_start, because SDL counts starts and stops for each of
    // them.
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
}

bool gamepad_started() { return SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0; }

void gamepad_update() {
    if (gamepad_started()) SDL_GameControllerUpdate();
}

// Answers 0 while the subsystem is down or SDL reports an error, which makes the range checks
// built on it reject every index.
int joystick_count() {
    if (!gamepad_started()) return 0;
    const int n = SDL_NumJoysticks();
    return n < 0 ? 0 : n;
}

int32_t joystick_id_at(int index) {
    if (index < 0 || index >= joystick_count()) return 0;
    const int32_t id = to_id(SDL_JoystickGetDeviceInstanceID(index));
    // SDL's invalid id arrives as -1 from to_id and is turned into the 0 that stands for no
    // joystick in the list.
    return id < 0 ? 0 : id;
}

bool joystick_is_gamepad(int index) {
    return index >= 0 && index < joystick_count() && SDL_IsGameController(index) == SDL_TRUE;
}

std::string joystick_guid_text(int index) {
    if (index < 0 || index >= joystick_count()) return {};
    return guid_text(SDL_JoystickGetDeviceGUID(index));
}

std::string joystick_gamepad_name(int index) {
    const char* name = index >= 0 && index < SDL_NumJoysticks() ? SDL_GameControllerNameForIndex(index) : nullptr;
    return name ? name : "";
}

std::string gamepad_mapping_text(const Gamepad* pad) {
    if (!pad) return {};
    char* mapping = SDL_GameControllerMapping(sdl(pad));
    std::string text = mapping ? mapping : "";
    // SDL allocates the mapping text for the caller, so it is copied and then freed; freeing null
    // does nothing.
    SDL_free(mapping);
    return text;
}

// Tests first whether sensors already run, so repeated calls do not raise SDL's start count.
bool sensor_start() { return SDL_WasInit(SDL_INIT_SENSOR) != 0 || SDL_InitSubSystem(SDL_INIT_SENSOR) == 0; }

bool gamepad_has_gyro(const Gamepad* pad) { return pad && SDL_GameControllerHasSensor(sdl(pad), SDL_SENSOR_GYRO); }

bool gamepad_set_gyro(Gamepad* pad, bool on) {
    return pad && SDL_GameControllerSetSensorEnabled(sdl(pad), SDL_SENSOR_GYRO, on ? SDL_TRUE : SDL_FALSE) == 0;
}

// Asks for exactly three values, so out must have room for three floats. Without the sensor SDL
// reports an error and the answer is false.
bool gamepad_read_gyro(Gamepad* pad, float out[3]) {
    return pad && out && SDL_GameControllerGetSensorData(sdl(pad), SDL_SENSOR_GYRO, out, 3) == 0;
}

Gamepad* gamepad_open(int32_t id) {
    if (id <= 0 || !gamepad_started()) return nullptr;
    // SDL2 opens controllers by list position, so the id has to be turned into an index first.
    const int index = index_of_id(id);
    if (index < 0 || !SDL_IsGameController(index)) return nullptr;
    return wrap(SDL_GameControllerOpen(index));
}

void gamepad_close(Gamepad* pad) {
    if (pad) SDL_GameControllerClose(sdl(pad));
}

// Does not add an open: the handle returned needs no close of its own. Id 0 is refused before the
// conversion.
Gamepad* gamepad_from_id(int32_t id) {
    if (id <= 0 || !gamepad_started()) return nullptr;
    return wrap(SDL_GameControllerFromInstanceID(to_sdl(id)));
}

bool gamepad_attached(const Gamepad* pad) { return pad && SDL_GameControllerGetAttached(sdl(pad)) == SDL_TRUE; }

int32_t gamepad_id(const Gamepad* pad) {
    SDL_Joystick* joystick = pad ? SDL_GameControllerGetJoystick(sdl(pad)) : nullptr;
    return joystick ? to_id(SDL_JoystickInstanceID(joystick)) : -1;
}

const char* gamepad_name(const Gamepad* pad) { return pad ? SDL_GameControllerName(sdl(pad)) : nullptr; }

std::string gamepad_guid_text(const Gamepad* pad) {
    SDL_Joystick* joystick = pad ? SDL_GameControllerGetJoystick(sdl(pad)) : nullptr;
    return joystick ? guid_text(SDL_JoystickGetGUID(joystick)) : std::string();
}

bool gamepad_button(const Gamepad* pad, int button) {
    // The limit is SDL's count, not kGamepadButtonCount, so the named buttons 21 to 25 read as
    // released without SDL being asked.
    if (!pad || button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX) return false;
    return SDL_GameControllerGetButton(sdl(pad), static_cast<SDL_GameControllerButton>(button)) != 0;
}

int16_t gamepad_axis(const Gamepad* pad, int axis) {
    if (!pad || axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX) return 0;
    return SDL_GameControllerGetAxis(sdl(pad), static_cast<SDL_GameControllerAxis>(axis));
}

bool gamepad_has_axis(const Gamepad* pad, int axis) {
    if (!pad || axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX) return false;
    return SDL_GameControllerHasAxis(sdl(pad), static_cast<SDL_GameControllerAxis>(axis)) == SDL_TRUE;
}

bool gamepad_rumble(Gamepad* pad, uint16_t low, uint16_t high, uint32_t duration_ms) {
    return pad && SDL_GameControllerRumble(sdl(pad), low, high, duration_ms) == 0;
}

// SDL's own names are tried first, then the five extra ones without regard to case. "misc3" is at
// index 1 of the table and gives 21 + 1 = 22.
int gamepad_button_from_name(const char* name) {
    if (!name || !*name) return -1;
    const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(name);
    if (b != SDL_CONTROLLER_BUTTON_INVALID) return b;
    for (int i = 0; i < 5; ++i)
        if (SDL_strcasecmp(name, kLaterButtonNames[i]) == 0) return kLaterButtonFirst + i;
    return -1;
}

int gamepad_axis_from_name(const char* name) {
    if (!name || !*name) return -1;
    const SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(name);
    return a == SDL_CONTROLLER_AXIS_INVALID ? -1 : a;
}

const char* gamepad_button_name(int button) {
    // The extra range is tested first because the SDL range check below would turn those numbers
    // away. Button 22 gives "misc3".
    if (button >= kLaterButtonFirst && button < kGamepadButtonCount)
        return kLaterButtonNames[button - kLaterButtonFirst];
    if (button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX) return nullptr;
    return SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
}

const char* gamepad_axis_name(int axis) {
    if (axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX) return nullptr;
    return SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(axis));
}

int scancode_from_name(const char* name) { return SDL_GetScancodeFromName(name ? name : ""); }

int32_t key_from_scancode(int scancode) { return SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode)); }

int32_t key_from_name(const char* name) { return name ? SDL_GetKeyFromName(name) : 0; }

int scancode_from_key(int32_t key) { return SDL_GetScancodeFromKey(key); }

// Only queues an event. SDL's table of held keys does not change, so code that reads key states
// will not see this key down.
bool push_key_event(bool down, int scancode, int32_t key, uint16_t modifiers, uint32_t window_id) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.timestamp = SDL_GetTicks();
    e.key.windowID = window_id;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    e.key.keysym.sym = key;
    e.key.keysym.mod = modifiers;
    return pushed(e);
}

bool push_key_repeat_event(int scancode, int32_t key, uint16_t modifiers, uint32_t window_id) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.timestamp = SDL_GetTicks();
    e.key.windowID = window_id;
    e.key.state = SDL_PRESSED;
    // The repeat mark is all that sets this apart from the key-down of push_key_event.
    e.key.repeat = 1;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    e.key.keysym.sym = key;
    e.key.keysym.mod = modifiers;
    return pushed(e);
}

bool push_quit_event() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    e.quit.timestamp = SDL_GetTicks();
    return pushed(e);
}

// The event names a pad by id, but the pad's state is untouched and gamepad_button keeps its
// answer. Use virtual_gamepad_set_button to change what is read.
bool push_gamepad_button_event(int32_t id, int button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.timestamp = SDL_GetTicks();
    e.cbutton.which = to_sdl(id);
    e.cbutton.button = static_cast<Uint8>(button);
    e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return pushed(e);
}

bool push_gamepad_axis_event(int32_t id, int axis, int16_t value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.timestamp = SDL_GetTicks();
    e.caxis.which = to_sdl(id);
    e.caxis.axis = static_cast<Uint8>(axis);
    e.caxis.value = value;
    return pushed(e);
}

bool push_mouse_motion_event(uint32_t window_id, float x, float y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.timestamp = SDL_GetTicks();
    e.motion.windowID = window_id;
    // SDL2 positions are whole numbers, so 10.5 is rounded to 11. The relative motion fields stay
    // zero.
    e.motion.x = static_cast<Sint32>(std::lround(x));
    e.motion.y = static_cast<Sint32>(std::lround(y));
    return pushed(e);
}

bool push_mouse_wheel_event(uint32_t window_id, float amount, float x, float y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.timestamp = SDL_GetTicks();
    e.wheel.windowID = window_id;
    // The whole-number amount is cut toward zero, so 0.5 becomes 0 and -1.75 becomes -1; preciseY
    // carries the full value.
    e.wheel.y = static_cast<Sint32>(amount);
    e.wheel.preciseY = amount;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX = static_cast<Sint32>(std::lround(x));
    e.wheel.mouseY = static_cast<Sint32>(std::lround(y));
    return pushed(e);
}

bool push_mouse_button_event(uint32_t window_id, int button, bool down, float x, float y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.timestamp = SDL_GetTicks();
    e.button.windowID = window_id;
    e.button.button = static_cast<Uint8>(button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    // Every press and release counts as a single click, however quickly they follow one another.
    e.button.clicks = 1;
    e.button.x = static_cast<Sint32>(std::lround(x));
    e.button.y = static_cast<Sint32>(std::lround(y));
    return pushed(e);
}

// Attaches a pad, opens a handle for setting its state, and records both under the new id. Each
// failure undoes the steps already taken and returns 0.
int32_t virtual_gamepad_attach(const VirtualGamepadDesc& d) {
    if (!gamepad_started()) return 0;
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    // Every button and axis present, so joystick numbers equal gamepad numbers.
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    // One bit per axis: with six axes this is 64 - 1 = 63, the lowest six bits set.
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.vendor_id = d.vendor;
    desc.product_id = d.product;
    desc.name = d.name;
    VirtualRumble* rumble = nullptr;
    if (d.rumble) {
        // Created before attaching because the description hands SDL its address. This function
        // owns it until it is stored in s_virtual, so each early return deletes it.
        rumble = new VirtualRumble{d.rumble, d.rumble_user};
        desc.userdata = rumble;
        desc.Rumble = virtual_rumble;
    }
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) {
        delete rumble;
        return 0;
    }
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    if (!joystick) {
        // Detached before the record is deleted, so SDL is not left with a pointer to freed
        // memory.
        SDL_JoystickDetachVirtual(index);
        delete rumble;
        return 0;
    }
    // Triggers rest at the bottom of their travel.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
    // Left at 0, the middle of the raw range, a trigger would read as about half pulled.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
    // Taken from the open joystick, not from index, since the id stays the same while list
    // positions shift.
    const int32_t id = to_id(SDL_JoystickInstanceID(joystick));
    s_virtual.open[id] = joystick;
    if (rumble) s_virtual.rumble[id] = rumble;
    // Applies the trigger positions at once, so the first read after attaching finds them at rest.
    SDL_JoystickUpdate();
    return id;
}

// Closes the handle, removes the device from SDL's list, then frees the rumble record. The entry
// goes even if SDL refuses to detach, so a second call for the same id returns false.
bool virtual_gamepad_detach(int32_t id) {
    auto it = s_virtual.open.find(id);
    if (it == s_virtual.open.end()) return false;
    SDL_JoystickClose(it->second);
    s_virtual.open.erase(it);
    const int index = index_of_id(id);
    const bool detached = index >= 0 && SDL_JoystickDetachVirtual(index) == 0;
    forget_virtual(id);
    return detached;
}

// Works only on ids from virtual_gamepad_attach that are still attached; a real pad's id gives
// false. The button number goes through unchanged because the pad was attached with every button
// present.
bool virtual_gamepad_set_button(int32_t id, int button, bool down) {
    auto it = s_virtual.open.find(id);
    if (it == s_virtual.open.end() || button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX) return false;
    return SDL_JoystickSetVirtualButton(it->second, button, down ? SDL_PRESSED : SDL_RELEASED) == 0;
}

bool virtual_gamepad_set_axis(int32_t id, int axis, int16_t value) {
    auto it = s_virtual.open.find(id);
    if (it == s_virtual.open.end() || axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX) return false;
    return SDL_JoystickSetVirtualAxis(it->second, axis, value) == 0;
}

} // namespace psx::platform
