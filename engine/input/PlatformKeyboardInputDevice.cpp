/*
 * Turns the window layer's raw key reports into one code per physical key and keeps which keys are
 * down. A report runs through RemapKey, then for a press through the key-down filters, and ends in
 * SetKey; typed text takes its own path to the character listeners. Window, focus and overlay
 * changes release all keys, because a release that happens elsewhere may never be reported and the
 * key would stay down.
 */
#include "engine/input/PlatformKeyboardInputDevice.h"

#include "engine/core/KyTypeRecord.h"
#include "engine/core/PlatformKyEngine.h"
#include "platform/window/PlatformKeyCodes.h"

KY_DEFINE_TYPE_RECORD(PlatformKeyboardInputDevice, KyInputDevice::GetStaticType())

namespace
{
constexpr uint32_t kVkClear = 12, kVkReturn = 13, kVkShift = 16, kVkControl = 17, kVkMenu = 18;
constexpr uint32_t kVkLeftWindows = 91, kVkRightWindows = 92, kVkNone = 255;
constexpr uint32_t kVkLeftShift = 160, kVkRightShift = 161;
constexpr uint32_t kMakeCodeRightShift = 0x36;

// Keys that name a different key when they come without the extended prefix
// (the keypad with num lock off, the left-hand modifiers), and with it.
struct KeyRemap
{
    uint32_t m_key;
    uint32_t m_plain;
    uint32_t m_extended;
};
// Home and the keypad 7 without num lock both arrive as 36: with the prefix the key stays 36,
// without it it becomes 103. Return works the other way round: plain it stays 13, and the keypad's
// prefixed one becomes 108.
constexpr KeyRemap kRemaps[] = {
    {kVkClear, 101, kVkClear}, {kVkReturn, kVkReturn, 108}, {kVkControl, 162, 163}, {kVkMenu, 164, 165},
    {33, 105, 33},             {34, 99, 34},                {35, 97, 35},           {36, 103, 36},
    {37, 100, 37},             {38, 104, 38},               {39, 102, 39},          {40, 98, 40},
    {45, 96, 45},              {46, 110, 46},
};

PlatformKyEngine* GetPlatformEngine()
{
    return dynamic_cast<PlatformKyEngine*>(KyEngine::GetInstance());
}
}  // namespace

namespace
{
// The listener lists take a plain function and a self pointer, hence these thunks. Removal in the
// destructor passes the same pair as the constructor added.
void RawKeyThunk(void* self, uint32_t make, uint32_t flags, uint32_t vk)
{
    static_cast<PlatformKeyboardInputDevice*>(self)->OnRawKey(make, flags, vk);
}
void CharacterThunk(void* self, const char* text, uint32_t, uint32_t keyData)
{
    static_cast<PlatformKeyboardInputDevice*>(self)->OnCharacter(text, keyData);
}
void ActivationThunk(void* self, bool active) { static_cast<PlatformKeyboardInputDevice*>(self)->OnWindowActivated(active); }
void FocusThunk(void* self) { static_cast<PlatformKeyboardInputDevice*>(self)->OnFocusGained(); }
void OverlayThunk(void* self, bool active) { static_cast<PlatformKeyboardInputDevice*>(self)->OnOverlayActivated(active); }
}  // namespace

PlatformKeyboardInputDevice::PlatformKeyboardInputDevice()
{
    m_data = &m_keyboardData;
    SetConnected(true);
    // Raw keyboard input needs no registration here: the window layer reports
    // every key while the window has the keyboard focus.
    m_engine = GetPlatformEngine();
    // Without a platform engine the device still counts as connected, but no events reach it.
    if (m_engine == nullptr)
        return;
    m_engine->GetRawKeyListeners().Add(&RawKeyThunk, this);
    m_engine->GetCharacterListeners().Add(&CharacterThunk, this);
    m_engine->GetActivationListeners().Add(&ActivationThunk, this);
    m_engine->GetFocusListeners().Add(&FocusThunk, this);
    m_engine->GetOverlayListeners().Add(&OverlayThunk, this);
}

PlatformKeyboardInputDevice::~PlatformKeyboardInputDevice()
{
    // The engine may have gone first at shutdown; only a live one is told.
    if (m_engine == nullptr || KyEngine::GetInstance() != m_engine)
        return;
    m_engine->GetRawKeyListeners().Remove(&RawKeyThunk, this);
    m_engine->GetCharacterListeners().Remove(&CharacterThunk, this);
    m_engine->GetActivationListeners().Remove(&ActivationThunk, this);
    m_engine->GetFocusListeners().Remove(&FocusThunk, this);
    m_engine->GetOverlayListeners().Remove(&OverlayThunk, this);
}

uint32_t PlatformKeyboardInputDevice::RemapKey(uint32_t makeCode, uint32_t flags, uint32_t virtualKey)
{
    uint32_t key = virtualKey;
    // The table cannot split the Shift keys, as neither is told by the extended prefix; the make
    // code does: 0x36 gives 161, any other 160.
    if (key == kVkShift)
        key = (makeCode & 0xFF) == kMakeCodeRightShift ? kVkRightShift : kVkLeftShift;
    // Zero tells OnRawKey to ignore the key. The upper bound also keeps its cast to uint8_t from
    // cutting off bits.
    if (key == kVkLeftWindows || key == kVkRightWindows || key == kVkNone || key > 255)
        return 0;
    const bool extended = (flags & PlatformKeyCodes::kRawKeyE0) != 0;
    // Control, 17, becomes 163 with the prefix and 162 without; codes not in the table pass
    // unchanged.
    for (const KeyRemap& remap : kRemaps)
    {
        if (remap.m_key == key)
            return extended ? remap.m_extended : remap.m_plain;
    }
    return key;
}

void PlatformKeyboardInputDevice::OnRawKey(uint32_t makeCode, uint32_t flags, uint32_t virtualKey)
{
    const uint32_t key = RemapKey(makeCode, flags, virtualKey);
    if (key == 0)
        return;
    bool down = false;
    // Only presses are offered to the filters. A consumed press is stored as up, and a release is
    // always stored, so a filter cannot leave a key stuck.
    if ((flags & PlatformKeyCodes::kRawKeyBreak) == 0)
    {
        bool consumed = false;
        m_keyDownFilters.Invoke(key, &consumed);
        down = !consumed;
    }
    m_keyboardData.SetKey(uint8_t(key), down);
}

// Independent of OnRawKey: a press that a filter consumed does not hold back its text here.
void PlatformKeyboardInputDevice::OnCharacter(const char* character, uint32_t)
{
    bool handled = false;
    m_characterListeners.Invoke(character, &handled);
}

void PlatformKeyboardInputDevice::OnWindowActivated(bool active)
{
    if (!active)
        m_keyboardData.ReleaseAll();
}

// Starts from all keys up; a key still held counts as down again with its next press report.
void PlatformKeyboardInputDevice::OnFocusGained() { m_keyboardData.ReleaseAll(); }

void PlatformKeyboardInputDevice::OnOverlayActivated(bool active)
{
    // Closing the overlay changes nothing; only its opening releases the keys.
    if (active)
        m_keyboardData.ReleaseAll();
}
