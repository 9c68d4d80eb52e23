// The SDL2 pad backend: game controllers fill the four XInput-style slots in
// the order they appear; the other joysticks are the DirectInput-style devices.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/input/PlatformPadBackend.h"

namespace
{
constexpr uint32_t kSlotCount = 4;
// Long enough to outlast the pad code's re-send of an unchanged vibration.
constexpr uint32_t kRumbleDurationMs = 5000;

uint32_t ToProductWord(uint16_t vendor, uint16_t product) { return (uint32_t(product) << 16) | vendor; }

// SDL's y axis grows downwards and XInput's upwards. Negating -32768 would give 32768, which
// int16_t cannot hold, so that end becomes 32767.
int16_t FlipY(int16_t y) { return y == -32768 ? int16_t(32767) : int16_t(-y); }

int32_t ToRange1000(int16_t value)
{
    // Widened to 32 bits before multiplying; the division truncates toward zero, so 16384 gives
    // 500 and both -32768 and -32767 give -1000.
    const int32_t scaled = int32_t(value) * 1000 / 32767;
    return std::clamp(scaled, -1000, 1000);
}

uint32_t HatToPov(uint8_t hat)
{
    switch (hat)
    {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    // SDL_HAT_CENTERED lands here; 0 cannot stand for it because 0 means up.
    default: return 0xFFFFFFFFu;
    }
}

// One joystick, known by its SDL instance id and opened by Acquire. The handle is closed by the
// destructor or by an Acquire that finds the joystick detached; until Acquire has succeeded, the
// other methods report failure or no rumble.
class SdlJoystickDevice final : public IPlatformJoystickDevice
{
public:
    explicit SdlJoystickDevice(SDL_JoystickID id) : m_id(id) {}
    ~SdlJoystickDevice() override
    {
        if (m_joystick)
            SDL_JoystickClose(m_joystick);
    }

    int32_t Poll() override
    {
        // SDL refreshes axes, hats and buttons here; GetState only reads the stored values, so
        // Poll comes first for fresh input.
        SDL_JoystickUpdate();
        return (m_joystick && SDL_JoystickGetAttached(m_joystick)) ? 0 : kPadResultNotAcquired;
    }

    int32_t Acquire() override
    {
        if (m_joystick && SDL_JoystickGetAttached(m_joystick))
            return 0;
        if (m_joystick)
        {
            SDL_JoystickClose(m_joystick);
            m_joystick = nullptr;
        }
        // Device indexes shift as joysticks come and go, so the index is looked up by instance id
        // each time. SDL gives a replugged joystick a new id, so it has to be enumerated and
        // created afresh.
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
        {
            if (SDL_JoystickGetDeviceInstanceID(i) == m_id)
            {
                m_joystick = SDL_JoystickOpen(i);
                break;
            }
        }
        return m_joystick ? 0 : kPadResultNotAcquired;
    }

    int32_t GetState(PlatformJoystickState& state) override
    {
        if (m_joystick == nullptr || !SDL_JoystickGetAttached(m_joystick))
            return kPadResultInputLost;
        // SDL axes 0 to 5 go to X, Y, Z, Rx, Ry and Rz in that order, 6 and 7 to the sliders, and
        // further ones are dropped. Fields beyond the joystick's own axes and buttons are left as
        // the caller passed them.
        int32_t* axes[6] = {&state.m_lX, &state.m_lY, &state.m_lZ, &state.m_lRx, &state.m_lRy, &state.m_lRz};
        const int axisCount = std::min(SDL_JoystickNumAxes(m_joystick), 8);
        for (int i = 0; i < axisCount; ++i)
        {
            const int32_t value = ToRange1000(SDL_JoystickGetAxis(m_joystick, i));
            if (i < 6)
                *axes[i] = value;
            else
                state.m_sliders[i - 6] = value;
        }
        const int hats = std::min(SDL_JoystickNumHats(m_joystick), 4);
        // All four hats are written, since the struct's initial 0 would read as a hat held up.
        for (int i = 0; i < 4; ++i)
            state.m_pov[i] = i < hats ? HatToPov(SDL_JoystickGetHat(m_joystick, i)) : 0xFFFFFFFFu;
        const int buttons = std::min(SDL_JoystickNumButtons(m_joystick), 32);
        for (int i = 0; i < buttons; ++i)
            state.m_buttons[i] = SDL_JoystickGetButton(m_joystick, i) ? 0x80 : 0;
        return 0;
    }

    int32_t GetProductName(std::string& name) override
    {
        const char* text = m_joystick ? SDL_JoystickName(m_joystick) : nullptr;
        if (text == nullptr)
            return kPadResultFail;
        name = text;
        return 0;
    }

    uint32_t GetActuatorCount() override { return (m_joystick && SDL_JoystickHasRumble(m_joystick)) ? 2 : 0; }
    bool CreateConstantForce() override { return m_joystick && SDL_JoystickHasRumble(m_joystick); }

    int32_t SetConstantForce(uint32_t, const int32_t[2], int32_t magnitude) override
    {
        if (m_joystick == nullptr)
            return kPadResultFail;
        // Directions are ignored and both motors run at the same speed. 0..10000 scales to
        // 0..65535: 5000 gives 32767, and a negative magnitude gives 0, which stops the rumble.
        // The largest product, 655350000, still fits in 32 bits.
        const uint16_t speed = uint16_t(std::clamp(magnitude, 0, 10000) * 65535 / 10000);
        return SDL_JoystickRumble(m_joystick, speed, speed, kRumbleDurationMs) == 0 ? 0 : kPadResultFail;
    }

private:
    SDL_JoystickID m_id;
    SDL_Joystick* m_joystick = nullptr;
};

// Serves the slots and the joystick list from one SDL subsystem, started on first need by
// Initialise. m_slots owns the open controllers, and a controller keeps its slot until it is
// detached.
class SdlPadBackend final : public IPlatformPadBackend
{
public:
    ~SdlPadBackend() override
    {
        // Controllers are closed while the subsystem is still running; quitting it first would
        // leave these handles dangling.
        for (SDL_GameController*& controller : m_slots)
        {
            if (controller)
                SDL_GameControllerClose(controller);
            controller = nullptr;
        }
        if (m_initialised)
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    bool LoadXInput(bool& hasExtended) override
    {
        hasExtended = Initialise();
        return m_initialised;
    }

    uint32_t GetXInputState(uint32_t slot, PlatformXInputState& state) override
    {
        SDL_GameController* controller = GetSlot(slot);
        if (controller == nullptr)
            return kPadErrorDeviceNotConnected;
        static const std::pair<SDL_GameControllerButton, uint16_t> kButtons[] = {
            {SDL_CONTROLLER_BUTTON_DPAD_UP, kXInputDpadUp},
            {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kXInputDpadDown},
            {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kXInputDpadLeft},
            {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kXInputDpadRight},
            {SDL_CONTROLLER_BUTTON_START, kXInputStart},
            {SDL_CONTROLLER_BUTTON_BACK, kXInputBack},
            {SDL_CONTROLLER_BUTTON_LEFTSTICK, kXInputLeftThumb},
            {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kXInputRightThumb},
            {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kXInputLeftShoulder},
            {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kXInputRightShoulder},
            {SDL_CONTROLLER_BUTTON_A, kXInputA},
            {SDL_CONTROLLER_BUTTON_B, kXInputB},
            {SDL_CONTROLLER_BUTTON_X, kXInputX},
            {SDL_CONTROLLER_BUTTON_Y, kXInputY},
        };
        state = PlatformXInputState();
        // One counter serves all slots and rises with each successful read, so a changed number
        // does not prove that the pad's state changed.
        state.m_packetNumber = ++m_packet;
        for (const auto& [button, bit] : kButtons)
        {
            if (SDL_GameControllerGetButton(controller, button))
                state.m_buttons = uint16_t(state.m_buttons | bit);
        }
        auto trigger = [&](SDL_GameControllerAxis axis) {
            return uint8_t(std::clamp(int32_t(SDL_GameControllerGetAxis(controller, axis)), 0, 32767) * 255 / 32767);
        };
        state.m_leftTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        state.m_rightTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        state.m_thumbLX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
        state.m_thumbLY = FlipY(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
        state.m_thumbRX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX);
        state.m_thumbRY = FlipY(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY));
        return 0;
    }

    int32_t SetXInputState(uint32_t slot, uint16_t leftMotor, uint16_t rightMotor) override
    {
        SDL_GameController* controller = GetSlot(slot);
        if (controller == nullptr)
            return kPadResultFail;
        // Each call replaces the rumble still running, and zero for both motors stops it.
        return SDL_GameControllerRumble(controller, leftMotor, rightMotor, kRumbleDurationMs) == 0 ? 0 : kPadResultFail;
    }

    uint32_t GetXInputCapabilitiesEx(uint32_t slot, uint16_t& vendor, uint16_t& product) override
    {
        SDL_GameController* controller = GetSlot(slot);
        if (controller == nullptr)
            return kPadErrorDeviceNotConnected;
        vendor = SDL_GameControllerGetVendor(controller);
        product = SDL_GameControllerGetProduct(controller);
        return 0;
    }

    void ListXInputDeviceIds(std::vector<std::pair<uint16_t, uint16_t>>& ids) override
    {
        ids.clear();
        if (!Initialise())
            return;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
        {
            const uint16_t vendor = SDL_JoystickGetDeviceVendor(i);
            const uint16_t product = SDL_JoystickGetDeviceProduct(i);
            if (SDL_IsGameController(i) && !PlatformPadBackend::IsHidServedPad(vendor, product))
                ids.emplace_back(vendor, product);
        }
    }

    void EnumJoysticks(std::vector<PlatformJoystickInstance>& joysticks) override
    {
        joysticks.clear();
        if (!Initialise())
            return;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
        {
            PlatformJoystickInstance instance;
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
            // The SDL instance id fills the first bytes of the guid and the rest stay zero;
            // CreateJoystick reads it back from there, so both copies must keep the same layout.
            std::memcpy(instance.m_instanceGuid, &id, sizeof(id));
            instance.m_productWord = ToProductWord(SDL_JoystickGetDeviceVendor(i), SDL_JoystickGetDeviceProduct(i));
            switch (SDL_JoystickGetDeviceType(i))
            {
            case SDL_JOYSTICK_TYPE_WHEEL: instance.m_deviceType = 0x16; break;
            case SDL_JOYSTICK_TYPE_FLIGHT_STICK: instance.m_deviceType = 0x17; break;
            case SDL_JOYSTICK_TYPE_THROTTLE: instance.m_deviceType = 0x1C; break;
            case SDL_JOYSTICK_TYPE_ARCADE_STICK: instance.m_deviceType = 0x14; break;
            default: instance.m_deviceType = 0x15; break;
            }
            joysticks.push_back(instance);
        }
    }

    IPlatformJoystickDevice* CreateJoystick(const PlatformJoystickInstance& instance) override
    {
        if (!Initialise())
            return nullptr;
        SDL_JoystickID id;
        std::memcpy(&id, instance.m_instanceGuid, sizeof(id));
        auto* device = new SdlJoystickDevice(id);
        // The joystick may have gone since the enumeration, so it is opened at once; the caller
        // gets an open device or null.
        if (device->Acquire() != 0)
        {
            delete device;
            return nullptr;
        }
        return device;
    }

private:
    bool Initialise()
    {
        // SDL is started once at most; after a failure each later call returns false without a new
        // attempt.
        if (m_tried)
            return m_initialised;
        m_tried = true;
        // The game's own HID drivers read these pads; SDL must not open them too.
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_PS4, "0");
        // These hints are set ahead of SDL_InitSubSystem because SDL reads them when its joystick
        // drivers start.
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_SWITCH, "0");
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_JOY_CONS, "0");
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        m_initialised = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
        return m_initialised;
    }

    // The controller in a slot, after filling free slots with controllers that
    // have appeared and letting go of those that went away.
    SDL_GameController* GetSlot(uint32_t slot)
    {
        // The range is tested first, so a slot of 4 or more neither starts SDL nor indexes past
        // m_slots.
        if (slot >= kSlotCount || !Initialise())
            return nullptr;
        // Updating first lets SDL notice pads that were plugged in or pulled out, which
        // RefreshSlots then acts on.
        SDL_GameControllerUpdate();
        RefreshSlots();
        return m_slots[slot];
    }

    void RefreshSlots()
    {
        for (SDL_GameController*& controller : m_slots)
        {
            // Detached pads are let go before the search for new ones, so a freed slot can be
            // filled in the same call. The others do not move: with pads in 0 and 1, losing the
            // first leaves the second in 1, and the next new pad takes 0.
            if (controller && !SDL_GameControllerGetAttached(controller))
            {
                SDL_GameControllerClose(controller);
                controller = nullptr;
            }
        }
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
        {
            if (!SDL_IsGameController(i) ||
                PlatformPadBackend::IsHidServedPad(SDL_JoystickGetDeviceVendor(i), SDL_JoystickGetDeviceProduct(i)))
                continue;
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
            bool held = false;
            // Compared by instance id, since the index i says nothing lasting about a pad. Opening
            // a held pad again would put it into a second slot.
            for (SDL_GameController* controller : m_slots)
                held = held || (controller && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)) == id);
            if (held)
                continue;
            // The first free slot takes the pad; with all four taken it stays unopened until a
            // later call finds room. A failed open leaves the slot null, so the next call tries
            // again.
            for (SDL_GameController*& controller : m_slots)
            {
                if (controller == nullptr)
                {
                    controller = SDL_GameControllerOpen(i);
                    break;
                }
            }
        }
    }

    bool m_tried = false;
    bool m_initialised = false;
    uint32_t m_packet = 0;
    SDL_GameController* m_slots[kSlotCount] = {};
};

IPlatformPadBackend* g_installedPads = nullptr;
}  // namespace

namespace PlatformPadBackend
{
IPlatformPadBackend* Get()
{
    if (g_installedPads)
        return g_installedPads;
    static SdlPadBackend s_sdl;
    return &s_sdl;
}

void Set(IPlatformPadBackend* backend) { g_installedPads = backend; }

bool IsHidServedPad(uint16_t vendor, uint16_t product)
{
    // Vendor is in the high half here, the reverse of ToProductWord: 0x057E and 0x2009 give
    // 0x057E2009.
    const uint32_t id = (uint32_t(vendor) << 16) | product;
    switch (id)
    {
    case 0x057E2009: case 0x057E200E: case 0x057E2006: case 0x057E2007: case 0x054C05C4: case 0x054C09CC:
        return true;
    default:
        return false;
    }
}
}  // namespace PlatformPadBackend
