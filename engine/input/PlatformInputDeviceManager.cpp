/*
 * Finds pads through four backends, keeps them in one list per backend and drives them together
 * with the keyboard and the mouse. The constructor searches once and Update searches again before
 * it polls, so a new pad is polled in the frame that finds it. Pads stay in their lists until the
 * destructor, also when they are disconnected. Keyboard events travel through two static
 * forwarders to the manager's public listener lists. EndTick must follow each game tick to drop
 * the per-tick state.
 */
#include "engine/input/PlatformInputDeviceManager.h"

#include <vector>

#include "engine/core/KyEngine.h"
#include "engine/core/KyLog.h"
#include "engine/core/PlatformKyEngine.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/PlatformDInputGamePadInputDevice.h"
#include "engine/input/PlatformDirectInput.h"
#include "engine/input/PlatformKeyboardInputDevice.h"
#include "engine/input/PlatformMouseInputDevice.h"
#include "engine/input/PlatformXInputGamePadInputDevice.h"
#include "engine/input/hid/PlatformHidDeviceManager.h"
#include "engine/input/hid/PlatformHidGamePadInputDevice.h"
#include "engine/input/steam/PlatformSteamControllerDeviceManager.h"
#include "engine/input/steam/PlatformSteamControllerInputDevice.h"
#include "platform/input/PlatformKeyNames.h"

namespace
{
constexpr const char* kFindDevices = "PlatformInputDeviceManager::FindDevices";

// The DirectInput stand-in enumerates once, as the window's creation would.
PlatformDirectInput* GetDirectInput()
{
    // Has to be asked before GetInstance, which makes the missing object; asked afterwards it
    // would be true each time and InitDirectInput would never run. As the object exists from then
    // on, the initialisation is tried once only.
    const bool created = PlatformDirectInput::HasInstance();
    PlatformDirectInput* directInput = PlatformDirectInput::GetInstance();
    if (!created)
        directInput->InitDirectInput();
    return directInput;
}
}  // namespace

// The Steam, XInput and HID pads are made and destroyed by their managers, the DirectInput pads by
// this class with new and delete. m_bindingImages holds at most one entry for a pair of pad type
// and value, which SetBindingImage ensures.
struct PlatformInputDeviceManager::Lists
{
    struct BindingImage
    {
        int32_t m_padType;
        int32_t m_value;
        PlatformInputDeviceImage m_image;
    };

    std::vector<PlatformXInputGamePadInputDevice*> m_xinputPads;
    std::vector<PlatformDInputGamePadInputDevice*> m_dinputPads;
    std::vector<PlatformSteamControllerInputDevice*> m_steamPads;
    std::vector<PlatformHidGamePadInputDevice*> m_hidPads;
    std::vector<BindingImage> m_bindingImages;
};

PlatformInputDeviceManager::PlatformInputDeviceManager() : m_lists(new Lists())
{
    // One slot for each key code below 256. An empty slot means that no name was set and
    // GetKeyName falls back.
    m_keyNames = new KyStringFixed<64>[256];
    m_steamManager = new PlatformSteamControllerDeviceManager();
    m_xinputManager = new PlatformXInputDeviceManager();
    m_hidManager = new PlatformHidDeviceManager();
    m_keyboard = new PlatformKeyboardInputDevice();
    m_keyboard->GetCharacterListeners().Add(&OnCharacter, this);
    m_keyboard->GetKeyDownFilters().Add(&OnKeyDown, this);
    m_mouse = new PlatformMouseInputDevice();
    // Comes last because it uses the managers and the lists made above. Listeners added after
    // construction do not hear of the pads found here; they have to walk GetDeviceCount and
    // GetDevice for those.
    FindDevices();
}

PlatformInputDeviceManager::~PlatformInputDeviceManager()
{
    // Pads go before the manager that made them, since DestroyDevice needs that manager alive.
    for (PlatformSteamControllerInputDevice* pad : m_lists->m_steamPads)
        m_steamManager->DestroyDevice(pad);
    delete m_steamManager;
    for (PlatformXInputGamePadInputDevice* pad : m_lists->m_xinputPads)
        m_xinputManager->DestroyDevice(pad);
    delete m_xinputManager;
    for (PlatformDInputGamePadInputDevice* pad : m_lists->m_dinputPads)
        delete pad;
    for (PlatformHidGamePadInputDevice* pad : m_lists->m_hidPads)
        m_hidManager->DestroyDevice(pad);
    delete m_hidManager;
    // Both lists hold a pointer to this object, so they are emptied before the keyboard goes and
    // nothing can call back into a manager that is being destroyed.
    m_keyboard->GetCharacterListeners().Clear();
    m_keyboard->GetKeyDownFilters().Clear();
    delete m_keyboard;
    delete m_mouse;
    delete[] m_keyNames;
    delete m_lists;
}

void PlatformInputDeviceManager::OnCharacter(void* self, const char* character, bool* handled)
{
    static_cast<PlatformInputDeviceManager*>(self)->m_characterListeners.Invoke(character, handled);
}

// The consumed pointer is handed on unchanged, so a filter's answer gets back to the keyboard,
// which then records the key as up.
void PlatformInputDeviceManager::OnKeyDown(void* self, uint32_t key, bool* consumed)
{
    static_cast<PlatformInputDeviceManager*>(self)->m_keyDownFilters.Invoke(key, consumed);
}

void PlatformInputDeviceManager::AddDevice(KyInputDevice* device) { m_deviceAddedListeners.Invoke(device); }

// Safe to repeat every frame, as each loop asks only for devices not yet served. Steam must stay
// ahead of HID: a Nintendo pad found there excludes the composite Joy-Con id before the HID loop
// can open it.
void PlatformInputDeviceManager::FindDevices()
{
    if (m_steamManager)
    {
        // A slot number of kSlotCount or more is the answer for no further device and ends the
        // loop; the XInput loop works the same way.
        for (uint32_t slot = m_steamManager->GetNextAvailableDevice(); slot < PlatformSteamControllerDeviceManager::kSlotCount;
             slot = m_steamManager->GetNextAvailableDevice())
        {
            PlatformSteamControllerInputDevice* device = m_steamManager->CreateDevice(slot);
            if (device == nullptr)
                continue;
            const int32_t type = device->GetControllerType();
            // Steam serves the Nintendo pad: the raw HID path must not open the grip too.
            if (KyInputDeviceUtils::IsNxControllerType(type) && m_hidManager)
                m_hidManager->ExcludeDevice(PlatformHidDeviceManager::kCompositeJoyConId);
            KyLog(kLogDebug, g_logChannelInput, kFindDevices, "Steam device %u added %s", slot,
                  KyInputDeviceUtils::GetControllerTypeName(type));
            m_lists->m_steamPads.push_back(device);
            AddDevice(device);
        }
    }
    if (m_xinputManager)
    {
        for (uint32_t slot = m_xinputManager->FindFreeConnectedSlot(); slot < PlatformXInputDeviceManager::kSlotCount;
             slot = m_xinputManager->FindFreeConnectedSlot())
        {
            const int32_t type = m_xinputManager->GetControllerType(slot);
            PlatformXInputGamePadInputDevice* device = m_xinputManager->CreateDevice(slot, type);
            if (device == nullptr)
                continue;
            KyLog(kLogDebug, g_logChannelInput, kFindDevices, "XInput device %u added %s", slot,
                  KyInputDeviceUtils::GetControllerTypeName(device->GetControllerType()));
            m_lists->m_xinputPads.push_back(device);
            AddDevice(device);
        }
    }
    PlatformDirectInput* directInput = GetDirectInput();
    // GetNextNewDevice marks the entry as handed out, so one entry gives one device and later
    // frames get null at once. The entries come from the single enumeration, so this loop does not
    // find a pad attached afterwards.
    while (PlatformDirectInputDefs::DeviceEntry* entry = directInput->GetNextNewDevice())
    {
        auto* device = new PlatformDInputGamePadInputDevice(entry);
        // Done before the log line and the listeners, so that both see the identified controller
        // type.
        device->IdentifyDevice();
        KyLog(kLogDebug, g_logChannelInput, kFindDevices, "DInput device %u added %s",
              unsigned(m_lists->m_dinputPads.size()),
              KyInputDeviceUtils::GetControllerTypeName(device->GetControllerType()));
        m_lists->m_dinputPads.push_back(device);
        AddDevice(device);
    }
    if (m_hidManager)
    {
        while (PlatformHidDeviceInfo* info = m_hidManager->GetNextAvailableDevice())
        {
            PlatformHidGamePadInputDevice* device = m_hidManager->CreateDevice(info);
            if (device == nullptr)
                continue;
            KyLog(kLogDebug, g_logChannelInput, kFindDevices, "HID device %u added %s",
                  unsigned(m_lists->m_hidPads.size()),
                  device->GetName().CStr());
            m_lists->m_hidPads.push_back(device);
            AddDevice(device);
        }
    }
}

void PlatformInputDeviceManager::Update(float dt)
{
    GetDirectInput();
    FindDevices();
    // Null when there is no engine or it is of another kind; the devices are then read as if the
    // window were active.
    PlatformKyEngine* engine = dynamic_cast<PlatformKyEngine*>(KyEngine::GetInstance());
    // While the window is inactive every device is polled (its connected flag
    // stays current) but reads empty.
    const bool clear = engine != nullptr && !engine->IsActive();
    for (PlatformXInputGamePadInputDevice* pad : m_lists->m_xinputPads)
        if (pad)
            pad->Poll(clear);
    for (PlatformDInputGamePadInputDevice* pad : m_lists->m_dinputPads)
        if (pad)
            pad->Poll(clear);
    // The Steam and HID managers are updated before their own pads are polled, so a poll works on
    // this frame's manager state.
    if (m_steamManager)
        m_steamManager->Update(dt);
    for (PlatformSteamControllerInputDevice* pad : m_lists->m_steamPads)
        if (pad)
            pad->Poll(clear);
    if (m_hidManager)
        m_hidManager->Update(dt);
    for (PlatformHidGamePadInputDevice* pad : m_lists->m_hidPads)
        if (pad)
            pad->Poll(clear);
    m_keyboard->Poll(clear);
    m_mouse->Poll(clear);
    m_mouse->UpdateIdleTimer(dt);
}

// Kept apart from Update, so a frame in which no game tick ends does not clear the state here and
// leaves it for the next tick.
void PlatformInputDeviceManager::EndTick()
{
    ++m_endTickCount;
    for (PlatformSteamControllerInputDevice* pad : m_lists->m_steamPads)
        if (pad)
            pad->ClearFrameState();
    for (PlatformXInputGamePadInputDevice* pad : m_lists->m_xinputPads)
        if (pad)
            pad->ClearFrameState();
    for (PlatformDInputGamePadInputDevice* pad : m_lists->m_dinputPads)
        if (pad)
            pad->ClearFrameState();
    for (PlatformHidGamePadInputDevice* pad : m_lists->m_hidPads)
        if (pad)
            pad->ClearFrameState();
    m_keyboard->ClearFrameState();
    m_mouse->ClearFrameState();
}

int32_t PlatformInputDeviceManager::GetDeviceCount() const
{
    const Lists& lists = *m_lists;
    // The 2 stands for the keyboard and the mouse, so the count is never below 2. The sum must
    // cover the same lists as GetDevice.
    return int32_t(lists.m_steamPads.size() + lists.m_xinputPads.size() + lists.m_dinputPads.size() +
                   lists.m_hidPads.size()) + 2;
}

// Takes each list's size off the index until it falls inside a list. With 1 Steam, 2 XInput, 0
// DirectInput and 1 HID pad, index 3 becomes 2, then 0, and gives the HID pad; 4 is the keyboard,
// 5 the mouse and 6 null. A new pad shifts the indices of the lists behind it, so hold on to the
// pointer, not the index.
KyInputDevice* PlatformInputDeviceManager::GetDevice(int32_t index) const
{
    if (index < 0)
        return nullptr;
    const Lists& lists = *m_lists;
    size_t i = size_t(index);
    if (i < lists.m_steamPads.size())
        return lists.m_steamPads[i];
    i -= lists.m_steamPads.size();
    if (i < lists.m_xinputPads.size())
        return lists.m_xinputPads[i];
    i -= lists.m_xinputPads.size();
    if (i < lists.m_dinputPads.size())
        return lists.m_dinputPads[i];
    i -= lists.m_dinputPads.size();
    if (i < lists.m_hidPads.size())
        return lists.m_hidPads[i];
    i -= lists.m_hidPads.size();
    if (i == 0)
        return m_keyboard;
    if (i == 1)
        return m_mouse;
    return nullptr;
}

// Goes by the global index, so a connected Steam pad wins over an XInput pad. The input type test
// leaves out the keyboard and the mouse; null means that no pad is connected.
KyInputDevice* PlatformInputDeviceManager::FindFirstConnectedGamePad() const
{
    const int32_t count = GetDeviceCount();
    for (int32_t i = 0; i < count; ++i)
    {
        KyInputDevice* device = GetDevice(i);
        if (device && device->IsConnected() && device->GetData() && device->GetData()->GetInputType() == kInputTypePad)
            return device;
    }
    return nullptr;
}

// A name set with SetKeyName wins, then the platform's own name, then a made-up one: key 300
// without a platform name gives "Key 300".
KyStringFixed<64> PlatformInputDeviceManager::GetKeyName(uint32_t key) const
{
    if (key < 256 && !m_keyNames[key].IsEmpty())
        return m_keyNames[key];
    char text[32] = {};
    if (!PlatformKeyNames::GetKeyName(key, text, sizeof(text)))
        std::snprintf(text, sizeof(text), "Key %u", key);
    return KyStringFixed<64>(text);
}

void PlatformInputDeviceManager::SetKeyName(uint32_t key, const char* name)
{
    // A null or empty name brings the fallback of GetKeyName back. Keys from 256 up have no slot
    // and are ignored.
    if (key < 256)
        m_keyNames[key] = name ? name : "";
}

bool PlatformInputDeviceManager::GetBindingImage(int32_t padType, int32_t value, PlatformInputDeviceImage& out) const
{
    for (const Lists::BindingImage& entry : m_lists->m_bindingImages)
    {
        if (entry.m_padType == padType && entry.m_value == value)
        {
            out = entry.m_image;
            return true;
        }
    }
    // On a miss the out parameter is left as the caller passed it.
    return false;
}

void PlatformInputDeviceManager::SetBindingImage(int32_t padType, int32_t value, const PlatformInputDeviceImage& image)
{
    for (size_t i = 0; i < m_lists->m_bindingImages.size(); ++i)
    {
        if (m_lists->m_bindingImages[i].m_padType == padType && m_lists->m_bindingImages[i].m_value == value)
        {
            // Erasing inside the loop works because the method returns right after it, before the
            // index is used again.
            if (image.m_texture == nullptr)
                m_lists->m_bindingImages.erase(m_lists->m_bindingImages.begin() + std::ptrdiff_t(i));
            else
                m_lists->m_bindingImages[i].m_image = image;
            return;
        }
    }
    // Removing an image that was never set changes nothing.
    if (image.m_texture != nullptr)
        m_lists->m_bindingImages.push_back({padType, value, image});
}

void PlatformInputDeviceManager::RenderCursor(KyRenderer* renderer, KyRenderContext* context)
{
    if (m_mouse)
        m_mouse->RenderCursor(renderer, context);
}

// Only the Steam manager receives the schema; pads already in the list are not touched here.
void PlatformInputDeviceManager::SetSteamInputSchema(const PlatformSteamControllerSchema& schema)
{
    if (m_steamManager)
        m_steamManager->SetSchema(schema);
}
