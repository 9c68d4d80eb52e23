// PlatformKyEngine, the window procedure and the system message queue: window
// events become fixed-size messages on the window thread, and the game thread
// drains them into the engine's listener lists.
#include "engine/core/PlatformKyEngine.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/core/KyAssert.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyStringUtils.h"
#include "engine/core/PlatformEngineSysMsgQueue.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/media/KyAudioManager.h"
#include "engine/media/KyVideoManager.h"
#include "platform/window/PlatformKeyCodes.h"

using namespace PlatformKeyCodes;

namespace
{
// The payload is a plain byte array, so values are copied out with memcpy rather than through a
// cast pointer, which would break aliasing and alignment rules. The caller must keep offset +
// sizeof(T) within the 16 payload bytes and name the same type and offset that the posting side
// used.
template <class T>
T ReadPayload(const PlatformSysMsg& message, size_t offset)
{
    T value;
    std::memcpy(&value, message.m_payload + offset, sizeof(T));
    return value;
}

// Taking the array by reference pins the payload size at 16 bytes. Callers in the window procedure
// name T outright because its width sets the layout: a raw key is two bytes at 0, two at 2 and
// four at 4, and the reader must match that.
template <class T>
void WritePayload(uint8_t (&payload)[16], size_t offset, T value)
{
    std::memcpy(payload + offset, &value, sizeof(T));
}

// The two ranges do not overlap, so a UTF-16 unit is a high half, a low half or a character by
// itself. U+1F600, for example, is 0xD83D followed by 0xDE00.
bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
}  // namespace


// ---------------------------------------------------------------------------
// Window procedure (window thread)

void PlatformKyEngine::HandleWindowEvent(const PlatformWindowEvent& event)
{
    uint8_t payload[16] = {};
    switch (event.m_type)
    {
    case PlatformWindowEvent::kQuit:
        RequestQuit();
        break;
    case PlatformWindowEvent::kClose:
        // The window stays open until the game asks to quit.
        PostMessage(PlatformSysMsg::kCloseRequested, nullptr, 0);
        break;
    case PlatformWindowEvent::kActivated:
        // This flag gates the kHotKey case below: a hot key event that arrives after deactivation
        // is ignored.
        m_hotKeyRegistered = true;
        PostActivation(true, false, false);
        // ApplyCursorState releases the confinement while the window is inactive, and modes other
        // than 1 clear this flag once applied. Raising it here makes the chosen clip mode take
        // effect again after a return to the window.
        m_clipUpdatePending = 1;
        break;
    case PlatformWindowEvent::kDeactivated:
        m_hotKeyRegistered = false;
        PostActivation(false, event.m_minimised, false);
        break;
    case PlatformWindowEvent::kFocusGained:
        PostMessage(PlatformSysMsg::kFocusGained, nullptr, 0);
        break;
    case PlatformWindowEvent::kExposed:
        HandlePaint();
        break;
    case PlatformWindowEvent::kSizeChanged:
        HandleSizeChanged(event);
        break;
    case PlatformWindowEvent::kRawKey:
        WritePayload<uint16_t>(payload, 0, event.m_makeCode);
        WritePayload<uint16_t>(payload, 2, event.m_keyFlags);
        WritePayload<uint32_t>(payload, 4, event.m_virtualKey);
        PostMessage(PlatformSysMsg::kRawKey, payload, sizeof(payload));
        break;
    case PlatformWindowEvent::kMouse:
        HandleMouseEvent(event);
        break;
    case PlatformWindowEvent::kRawMouseMotion:
        WritePayload<float>(payload, 0, event.m_dx);
        WritePayload<float>(payload, 4, event.m_dy);
        PostMessage(PlatformSysMsg::kRawMouseMotion, payload, sizeof(payload));
        break;
    case PlatformWindowEvent::kText:
    {
        // One character message per UTF-16 unit; a character beyond the basic
        // plane arrives as its two surrogates, which the game thread joins.
        char16_t units[sizeof(event.m_text) + 1];
        // A UTF-8 sequence never decodes to more UTF-16 units than it has bytes (four bytes give
        // at most two units), so an array one longer than the text has room for the whole
        // conversion.
        const int32_t count =
            KyStringUtils::Utf8ToUtf16(event.m_text, int32_t(sizeof(event.m_text)), units, int32_t(std::size(units)));
        for (int32_t i = 0; i < count; ++i)
        {
            uint8_t unit[16] = {};
            WritePayload<uint32_t>(unit, 0, units[i]);
            // The key data goes with both halves of a surrogate pair, because the listeners are
            // called when the second half arrives and receive the data from that message.
            WritePayload<uint32_t>(unit, 4, event.m_keyData);
            PostMessage(PlatformSysMsg::kCharacter, unit, sizeof(unit));
        }
        break;
    }
    case PlatformWindowEvent::kCursorInClient:
        // Only a change is posted. The state bit remembers the last reported side, so repeated
        // events of the same kind do not fill the queue.
        if (event.m_inside != HasStateBit(kWindowCursorInClient))
        {
            SetStateBit(kWindowCursorInClient, event.m_inside);
            PostCursorInClient(event.m_inside);
        }
        break;
    case PlatformWindowEvent::kDevicesChanged:
        PostMessage(PlatformSysMsg::kDevicesChanged, nullptr, 0);
        break;
    case PlatformWindowEvent::kHotKey:
        // Alt+Enter is registered only while the window is active; it goes to
        // its listeners here, on the window thread, never through the queue.
        if (event.m_hotKeyId == 0 && m_hotKeyRegistered && !m_altEnterListeners.IsEmpty() && !IsDeviceBusy())
            m_altEnterListeners.Invoke();
        break;
    default:
        break;
    }
}

// A wheel event yields two messages, the wheel step and then an ordinary mouse message with the
// position and buttons. Other mouse events yield just the second.
void PlatformKyEngine::HandleMouseEvent(const PlatformWindowEvent& event)
{
    uint32_t state = event.m_state;
    if (event.m_message == kWmMouseWheel)
    {
        uint8_t wheel[16] = {};
        // The wheel delta is the signed high word of the state. Going through int16_t keeps its
        // sign: 0xFF88 becomes -120 and not 65416.
        const int16_t delta = int16_t(uint16_t(state >> 16));
        WritePayload<float>(wheel, 0, float(delta) / float(kWheelDelta));
        PostMessage(PlatformSysMsg::kMouseWheel, wheel, sizeof(wheel));
        // Strips the delta, leaving the button bits in the low word, so that it does not travel on
        // with the mouse message to the button hook.
        state &= 0xFFFF;
    }
    float x = event.m_x;
    float y = event.m_y;
    // The true position is stored before the centre replaces it in the message. ApplyCursorState
    // compares the stored one with the centre to see whether the cursor must be warped back;
    // storing the replaced value would hide the movement.
    m_cursorX = x;
    m_cursorY = y;
    int32_t cx = 0, cy = 0;
    if (HasStateBit(kWindowCursorCentreLock) && GetClientCentre(cx, cy))
    {
        x = float(cx);
        y = float(cy);
    }
    uint8_t payload[16] = {};
    WritePayload<uint32_t>(payload, 0, event.m_message);
    WritePayload<uint32_t>(payload, 4, state);
    WritePayload<float>(payload, 8, x);
    WritePayload<float>(payload, 12, y);
    PostMessage(PlatformSysMsg::kMouse, payload, sizeof(payload));
}

void PlatformKyEngine::HandleSizeChanged(const PlatformWindowEvent& event)
{
    if (event.m_minimised || event.m_width <= 0 || event.m_height <= 0)
        return;
    // The window reports back the sizes the engine gave it; only a size the
    // user chose is a display change.
    if (uint32_t(event.m_width) == m_backBufferWidth && uint32_t(event.m_height) == m_backBufferHeight &&
        event.m_maximised == HasStateBit(kWindowMaximised))
        return;
    // Modes and antialiasing are carried over from the current state, so the request differs from
    // it in size and maximised state. RequestDisplayChange drops it if the device is busy or the
    // engine is not ready.
    KyDisplayChangeRequest request;
    request.m_width = event.m_width;
    request.m_height = event.m_height;
    request.SetFlag(KyDisplayChangeRequest::kFullscreen, HasStateBit(kWindowFullscreen));
    request.SetFlag(KyDisplayChangeRequest::kWindowMode, HasStateBit(kWindowWindowMode));
    request.SetFlag(KyDisplayChangeRequest::kVerticalSync, HasStateBit(kWindowVerticalSync));
    request.SetFlag(KyDisplayChangeRequest::kMaximised, event.m_maximised);
    request.m_refreshRate = 0;
    request.m_antialiasingMode = int32_t(m_antialiasingMode);
    request.m_antialiasingLevel = int32_t(m_antialiasingLevel);
    RequestDisplayChange(request);
}

void PlatformKyEngine::HandlePaint()
{
    // A transparent window is drawn when it is painted, not by the game thread.
    if (!HasStateBit(kWindowTransparent) || (m_flags & kEngineRenderOnGameThread) != 0)
        return;
    // The qualified call goes past PlatformKyEngine::Render on purpose. That override asserts the
    // game thread and may wait for a device reset, which is the window thread's own work, so
    // calling it from here could wait for itself.
    KyEngine::Render(kFixedStep);
    // The next pass of the window loop resets a lost device; painting never
    // waits, and leaves the queue to the game thread.
    RequestResetIfLost(false);
}

// ---------------------------------------------------------------------------
// Posting

bool PlatformKyEngine::PostMessage(uint32_t type, const void* payload, uint32_t payloadSize)
{
    // Taking a slot, filling it and pushing it happen under one lock, so the game thread cannot
    // pop a half-written message. False means that the message was not queued, either because
    // there is no queue or because the pool had no free slot.
    KyScopedLock lock(m_queueLock);
    if (m_sysMsgQueue == nullptr)
        return false;
    PlatformSysMsg* message = m_sysMsgQueue->AcquireFromPool();  // a free slot or null
    if (message == nullptr)
        return false;
    message->m_type = type;
    // Slots are reused, so the previous message's bytes must go. Senders with a one-byte payload
    // rely on this for the other fifteen, and a payload longer than 16 bytes is cut to fit.
    std::memset(message->m_payload, 0, sizeof(message->m_payload));
    if (payload && payloadSize)
        std::memcpy(message->m_payload, payload, payloadSize < 16 ? payloadSize : 16);
    m_sysMsgQueue->Push(message);
    return true;
}

void PlatformKyEngine::PostActivation(bool active, bool minimised, bool desktopLocked)
{
    // The flags sit at offsets 0, 4 and 8, where HandleActivationSysMsg reads them; the two must
    // change together.
    uint8_t payload[16] = {};
    payload[0] = active ? 1 : 0;
    payload[4] = minimised ? 1 : 0;
    payload[8] = desktopLocked ? 1 : 0;
    PostMessage(PlatformSysMsg::kActivation, payload, sizeof(payload));
}

void PlatformKyEngine::PostCursorInClient(bool inside)
{
    const uint8_t payload = inside ? 1 : 0;
    PostMessage(PlatformSysMsg::kCursorInClient, &payload, 1);
}

void PlatformKyEngine::PostOverlayActivated(bool active)
{
    const uint8_t payload = active ? 1 : 0;
    PostMessage(PlatformSysMsg::kOverlay, &payload, 1);
}

// ---------------------------------------------------------------------------
// Game thread

void PlatformKyEngine::MessagePump()
{
    // Listeners of the input lists are the game's: they run on its thread.
    KY_ASSERT_GAME_THREAD();
    // Key messages held since an earlier drain go out before newer ones are popped, which keeps
    // them ahead of what the queue holds now.
    ReleaseHeldKeyTaps();
    // One bit for each of the 512 values HeldKeyIndex can return. It starts empty on every call,
    // since it records presses delivered during this drain alone.
    uint64_t downThisDrain[8] = {};
    PlatformSysMsg* message;
    {
        KyScopedLock lock(m_queueLock);
        message = m_sysMsgQueue ? m_sysMsgQueue->Pop() : nullptr;
    }
    while (message)
    {
        // Listeners run without the queue lock, so they may post or block.
        if (!HoldKeyTap(*message, downThisDrain))
            HandleMessage(*message);
        // The slot goes back to the pool only after its handler has finished, because the handler
        // reads the message in place. The queue pointer is tested again as it may have been
        // cleared while no lock was held. Messages that listeners post meanwhile are drained by
        // this same loop.
        KyScopedLock lock(m_queueLock);
        if (m_sysMsgQueue)
        {
            m_sysMsgQueue->ReturnToPool(message);
            message = m_sysMsgQueue->Pop();
        }
        else
        {
            message = nullptr;
        }
    }
}

namespace
{
// Folds a key into 0 to 511. The E0 flag separates keys that share a virtual key: 0x0D gives 13
// for the main Enter and 269 with E0 for the keypad's. Index 269 is then bit 13 of word 4 in the
// eight-word sets.
uint32_t HeldKeyIndex(uint16_t flags, uint32_t virtualKey)
{
    return (virtualKey & 0xFFu) | ((flags & kRawKeyE0) != 0 ? 256u : 0u);
}

uint64_t EndedTicks()
{
    const PlatformInputDeviceManager* input = PlatformInputDeviceManager::PeekInstance();
    return input != nullptr ? input->GetEndTickCount() : 0;
}
}  // namespace

// Returns true when it has taken a copy of the message, and the caller must then not deliver it. A
// press and its release drained together would otherwise both reach the listeners within one tick.
// Take down, up, down, up for one key: the first down is delivered and the other three are held.
// After the next tick the up and the second down go out, and the last up is held once more.
bool PlatformKyEngine::HoldKeyTap(const PlatformSysMsg& message, uint64_t* downThisDrain)
{
    if (message.m_type != PlatformSysMsg::kRawKey || !IsReady())
        return false;
    const uint16_t flags = ReadPayload<uint16_t>(message, 2);
    const uint32_t key = HeldKeyIndex(flags, ReadPayload<uint32_t>(message, 4));
    const uint64_t bit = uint64_t(1) << (key & 63u);
    const bool held = (m_heldKeyBits[key >> 6] & bit) != 0;
    const bool release = (flags & kRawKeyBreak) != 0;
    // A press with nothing held for its key is delivered at once and merely marked, so that a
    // release later in this drain is recognised.
    if (!held && !release)
    {
        downThisDrain[key >> 6] |= bit;
        return false;
    }
    // A key with held messages keeps its order; a release of a key that went
    // down in this drain waits for a tick.
    if (!held && (downThisDrain[key >> 6] & bit) == 0)
        return false;
    // With the store full the message is not held; the caller delivers it straight away, and
    // nothing is written past the array.
    if (m_heldKeyTapCount == kHeldKeyTapRoom)
        return false;
    // The tick is noted for the first held message and shared by those that join it, so the whole
    // batch is released together.
    if (m_heldKeyTapCount == 0)
        m_heldKeyTapsAtTick = EndedTicks();
    HeldKeyTap& tap = m_heldKeyTaps[m_heldKeyTapCount++];
    tap.m_makeCode = ReadPayload<uint16_t>(message, 0);
    tap.m_flags = flags;
    tap.m_virtualKey = ReadPayload<uint32_t>(message, 4);
    m_heldKeyBits[key >> 6] |= bit;
    return true;
}

void PlatformKyEngine::ReleaseHeldKeyTaps()
{
    // An unchanged tick count means that no tick has ended since the batch began, so its messages
    // keep waiting.
    if (m_heldKeyTapCount == 0 || EndedTicks() == m_heldKeyTapsAtTick)
        return;
    // The batch is moved aside and the store emptied first, because HoldKeyTap in the loop below
    // appends to that same store. With the held bits still set, it would take every message back
    // instead of letting the first ones through.
    HeldKeyTap taps[kHeldKeyTapRoom];
    const uint32_t count = m_heldKeyTapCount;
    std::copy(m_heldKeyTaps, m_heldKeyTaps + count, taps);
    m_heldKeyTapCount = 0;
    std::fill(std::begin(m_heldKeyBits), std::end(m_heldKeyBits), uint64_t(0));
    // In their order, under the same rule: a second tap of the key among them
    // waits for the next tick.
    uint64_t downThisDrain[8] = {};
    for (uint32_t i = 0; i < count; ++i)
    {
        PlatformSysMsg message;
        message.m_type = PlatformSysMsg::kRawKey;
        WritePayload(message.m_payload, 0, taps[i].m_makeCode);
        WritePayload(message.m_payload, 2, taps[i].m_flags);
        WritePayload(message.m_payload, 4, taps[i].m_virtualKey);
        if (!HoldKeyTap(message, downThisDrain))
            DeliverRawKey(taps[i].m_makeCode, taps[i].m_flags, taps[i].m_virtualKey);
    }
}

void PlatformKyEngine::HandleMessage(const PlatformSysMsg& message)
{
    // Both conditions are read once for the message. Keyboard, wheel and motion input is discarded
    // while the engine is not ready, whereas activation, focus, close, overlay and device messages
    // pass regardless. Buttons are checked in their own handler.
    const bool ready = IsReady();
    const bool registered = HasStateBit(kWindowClassRegistered);
    switch (message.m_type)
    {
    case PlatformSysMsg::kRawKey:
        if (ready)
            HandleUpdateRawKeySysMsg(message);
        break;
    case PlatformSysMsg::kMouse:
        HandleUpdateMouseSysMsg(message);
        break;
    case PlatformSysMsg::kRawMouseMotion:
        if (registered && ready)
            HandleMouseMoveSysMsg(message);
        break;
    case PlatformSysMsg::kMouseWheel:
        if (registered && ready)
            HandleUpdateMouseWheelSysMsg(message);
        break;
    case PlatformSysMsg::kCursorInClient:
        if (registered)
            m_cursorInClientListeners.Invoke(message.m_payload[0] != 0);
        break;
    case PlatformSysMsg::kCharacter:
        if (ready)
            HandleCharacterInputSysMsg(message);
        break;
    case PlatformSysMsg::kActivation:
        HandleActivationSysMsg(message);
        break;
    case PlatformSysMsg::kFocusGained:
        m_focusListeners.Invoke();
        break;
    case PlatformSysMsg::kCloseRequested:
        m_windowCloseListeners.Invoke();
        break;
    case PlatformSysMsg::kOverlay:
    {
        const bool active = message.m_payload[0] != 0;
        // The listeners run before the state bit changes, so one that reads the bit still finds
        // the previous overlay state.
        m_overlayListeners.Invoke(active);
        SetStateBit(kWindowOverlayActive, active);
        break;
    }
    case PlatformSysMsg::kDevicesChanged:
        m_deviceChangeListeners.Invoke();
        break;
    default:
        KyLog(kLogError, g_logChannelDefault, "PlatformKyEngine::MessagePump", "invalid message in queue %d",
              int(message.m_type));
        break;
    }
}

// Settles the engine's own state first and tells the listeners last, so they find sound, video and
// pause state already updated.
void PlatformKyEngine::HandleActivationSysMsg(const PlatformSysMsg& message)
{
    const bool active = message.m_payload[0] != 0;
    const bool minimised = message.m_payload[4] != 0;
    const bool locked = message.m_payload[8] != 0;
    // The click that activates the window is not the game's.
    if (active && m_active.load() == 0)
        m_swallowNextClick = 1;
    // Stored only after the test above, which needs the old value: a second activation while
    // already active must not swallow another click.
    m_active = active ? 1 : 0;
    // A locked desktop mutes even an active window. Minimising is left out here and counts only
    // for SetInactive, so a message with active and minimised both set makes the engine inactive
    // without muting it.
    const bool mute = !active || locked;
    KyAudioManager::GetInstance()->PauseWindowFocus(mute);
    KyVideoManager::GetInstance()->PauseWindowFocus(mute);
    SetWindowFocusPaused(mute);
    SetInactive(minimised || !active || locked);
    m_activationListeners.Invoke(active);
}

void PlatformKyEngine::HandleUpdateRawKeySysMsg(const PlatformSysMsg& message)
{
    if (message.m_type != PlatformSysMsg::kRawKey)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformKyEngine::HandleUpdateRawKeySysMsg", "invalid msg type");
        return;
    }
    DeliverRawKey(ReadPayload<uint16_t>(message, 0), ReadPayload<uint16_t>(message, 2), ReadPayload<uint32_t>(message, 4));
}

void PlatformKyEngine::DeliverRawKey(uint16_t makeCode, uint16_t flags, uint32_t virtualKey)
{
    m_rawKeyListeners.Invoke(makeCode, flags, virtualKey);
}

void PlatformKyEngine::HandleMouseMoveSysMsg(const PlatformSysMsg& message)
{
    if (message.m_type != PlatformSysMsg::kRawMouseMotion)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformKyEngine::HandleMouseMoveSysMsg", "invalid msg type");
        return;
    }
    const float dx = ReadPayload<float>(message, 0);
    const float dy = ReadPayload<float>(message, 4);
    if (dx != 0.0f || dy != 0.0f)
        m_mouseMoveListeners.Invoke(dx, dy);
}

void PlatformKyEngine::HandleUpdateMouseWheelSysMsg(const PlatformSysMsg& message)
{
    if (message.m_type != PlatformSysMsg::kMouseWheel)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformKyEngine::HandleUpdateMouseWheelSysMsg", "invalid msg type");
        return;
    }
    m_mouseWheelListeners.Invoke(ReadPayload<float>(message, 0));
}

void PlatformKyEngine::HandleCharacterInputSysMsg(const PlatformSysMsg& message)
{
    if (message.m_type != PlatformSysMsg::kCharacter)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformKyEngine::HandleCharacterInputSysMsg", "invalid msg type");
        return;
    }
    // Characters beyond the basic plane take two messages. For U+1F600 the first, 0xD83D, is only
    // stored; the second, 0xDE00, joins it and the listeners are called once. They receive the
    // whole character as UTF-8, but the unit argument is the last half, 0xDE00.
    const uint32_t unit = ReadPayload<uint32_t>(message, 0);
    const uint32_t keyData = ReadPayload<uint32_t>(message, 4);
    char16_t units[2];
    int32_t count = 0;
    if (IsHighSurrogate(unit))
    {
        // Wait for the low half; the pair is one character.
        m_pendingHighSurrogate = uint16_t(unit);
        return;
    }
    if (IsLowSurrogate(unit))
    {
        if (m_pendingHighSurrogate == 0)
            return;  // a lone half is no character
        units[count++] = char16_t(m_pendingHighSurrogate);
    }
    // Cleared after a pair and after an ordinary character alike, so a high half that was not
    // followed by its partner cannot join a later low half.
    m_pendingHighSurrogate = 0;
    units[count++] = char16_t(unit);
    // The text lives in a member that the next character overwrites. A listener that needs it
    // beyond the call must copy it.
    KyStringUtils::Utf16ToUtf8(m_lastCharacter, int32_t(sizeof(m_lastCharacter)), units, count);
    m_characterListeners.Invoke(m_lastCharacter, unit, keyData);
}

void PlatformKyEngine::HandleUpdateMouseSysMsg(const PlatformSysMsg& message)
{
    KY_ASSERT_GAME_THREAD();
    if (message.m_type != PlatformSysMsg::kMouse)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformKyEngine::HandleUpdateMouseSysMsg", "invalid msg type");
        return;
    }
    if (!HasStateBit(kWindowClassRegistered) || !IsReady())
        return;
    const uint32_t id = ReadPayload<uint32_t>(message, 0);
    const uint32_t word = ReadPayload<uint32_t>(message, 4);
    const float x = ReadPayload<float>(message, 8);
    const float y = ReadPayload<float>(message, 12);

    // The activating click, and the buttons it holds until they are released,
    // never reach the game.
    uint32_t state = word;
    if (m_swallowedButtons != 0)
    {
        // Buttons released since the last message leave the swallowed set; those still down are
        // masked out. If left was swallowed and right is then pressed, the game sees right alone,
        // and left counts again from its next press.
        m_swallowedButtons &= state;
        state &= ~m_swallowedButtons;
    }
    // The first mouse message after activation uses up the flag, whatever its kind. If it is a
    // plain move with no button down, the swallowed set is empty and the next click reaches the
    // game.
    if (m_swallowNextClick)
    {
        m_swallowedButtons = state;
        m_swallowNextClick = 0;
        state = 0;
    }

    // Presses of buttons that are not (or no longer) held are dropped; releases
    // and moves always pass.
    const uint32_t extra = word >> 16;
    bool drop = id == 0;
    switch (id)
    {
    case kWmLButtonDown:
    case kWmLButtonDblClk:
        drop = (state & kMkLButton) == 0;
        break;
    case kWmRButtonDown:
    case kWmRButtonDblClk:
        drop = (state & kMkRButton) == 0;
        break;
    case kWmMButtonDown:
    case kWmMButtonDblClk:
        drop = (state & kMkMButton) == 0;
        break;
    case kWmXButtonDown:
    case kWmXButtonDblClk:
        drop = (extra == kXButton1 && (state & kMkXButton1) == 0) || (extra == kXButton2 && (state & kMkXButton2) == 0);
        break;
    default:
        break;
    }
    if (drop)
        return;

    // All five buttons are rewritten from the mask on each message that passes, so a release that
    // was missed is corrected by the next move. This comes before the listeners, which are given
    // only the position.
    m_mouseButtons[kMouseButtonLeft] = (state & kMkLButton) ? 1 : 0;
    m_mouseButtons[kMouseButtonMiddle] = (state & kMkMButton) ? 1 : 0;
    m_mouseButtons[kMouseButtonRight] = (state & kMkRButton) ? 1 : 0;
    m_mouseButtons[kMouseButtonExtra1] = (state & kMkXButton1) ? 1 : 0;
    m_mouseButtons[kMouseButtonExtra2] = (state & kMkXButton2) ? 1 : 0;
    m_mouseButtonListeners.Invoke(x, y);
    if (MouseButtonHook hook = GetMouseButtonHook())
        hook(id, state, x, y);
}

// Plays a left or right button change directly on the game's button state, past the queue and the
// click swallowing; other buttons are ignored. With right held, pressing left gives a mask of both
// and a left-down id. A later real mouse message replaces the button state with the device's.
void PlatformKyEngine::ApplyScriptedMouseButton(uint32_t button, bool down)
{
    if (button != kMouseButtonLeft && button != kMouseButtonRight)
        return;
    const uint32_t bit = button == kMouseButtonLeft ? kMkLButton : kMkRButton;
    uint32_t state = (m_mouseButtons[kMouseButtonLeft] ? kMkLButton : 0u) |
                     (m_mouseButtons[kMouseButtonRight] ? kMkRButton : 0u) |
                     (m_mouseButtons[kMouseButtonMiddle] ? kMkMButton : 0u);
    state = down ? (state | bit) : (state & ~bit);
    const uint32_t id = button == kMouseButtonLeft ? (down ? kWmLButtonDown : kWmLButtonUp)
                                                   : (down ? kWmRButtonDown : kWmRButtonUp);
    m_mouseButtons[button] = down ? 1 : 0;
    const float x = m_cursorX.load();
    const float y = m_cursorY.load();
    m_mouseButtonListeners.Invoke(x, y);
    if (MouseButtonHook hook = GetMouseButtonHook())
        hook(id, state, x, y);
}
