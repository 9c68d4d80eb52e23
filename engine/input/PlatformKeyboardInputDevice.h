#pragma once

#include <cstdint>

#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"

class PlatformKyEngine;

// The one keyboard of the program: every attached keyboard feeds the same key
// states. Driven only by the engine's window events (raw keys, characters,
// activation, focus, the overlay); Poll does nothing.
class PlatformKeyboardInputDevice : public KyInputDevice
{
public:
    // (user data, UTF-8 character in 5 bytes, handled flag)
    using CharacterListeners = KyCallbackList<const char*, bool*>;
    // (user data, virtual key after remapping, consumed flag); a filter that
    // sets the flag keeps the key from being recorded as down.
    using KeyDownFilters = KyCallbackList<uint32_t, bool*>;

    PlatformKeyboardInputDevice();
    ~PlatformKeyboardInputDevice() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void Poll(bool) override {}
    void SetRumble(const KyRumbleRequest&) override {}

    // The engine's events (also called directly by tests).
    void OnRawKey(uint32_t makeCode, uint32_t flags, uint32_t virtualKey);
    void OnCharacter(const char* character, uint32_t messageFlags);
    void OnWindowActivated(bool active);
    void OnFocusGained();
    void OnOverlayActivated(bool active);

    // The key a raw key event records: left/right modifiers and keypad keys get
    // codes of their own; 0 for keys that are ignored (the system keys).
    static uint32_t RemapKey(uint32_t makeCode, uint32_t flags, uint32_t virtualKey);

    CharacterListeners& GetCharacterListeners() { return m_characterListeners; }
    KeyDownFilters& GetKeyDownFilters() { return m_keyDownFilters; }
    const KyKeyboardInputDeviceData& GetKeyboardData() const { return m_keyboardData; }

private:
    CharacterListeners m_characterListeners;
    KeyDownFilters m_keyDownFilters;
    KyKeyboardInputDeviceData m_keyboardData;
    PlatformKyEngine* m_engine = nullptr;
};
