/*
 * Builds the game's recognisers, gives them to the gesture manager and translates their callbacks
 * into input events. A window mouse message goes to the manager, which offers it to the
 * recognisers; one that recognises its gesture calls back here, and the callback fills an event
 * and passes it to the dispatcher through one shared helper. RegisterRecognizers needs the manager
 * to exist first, and the callbacks keep no state of their own.
 */
#include "engine/input/KyGestureUtil.h"

#include <new>

#include "engine/core/KyLog.h"
#include "engine/core/PlatformKyEngine.h"
#include "engine/input/KyGestureMgr.h"
#include "engine/input/KyInputDispatcher.h"
#include "engine/input/PlatformGestureData.h"
#include "engine/input/PlatformGestureRecognizers.h"

namespace
{
const char* const kRegister = "KyGestureUtil::RegisterRecognizers";

// Returns null when the allocation fails, leaving the caller to log it. Until AddRecognizer takes
// the tap, the caller owns it.
PlatformGestureTap* MakeTap(uint32_t taps, uint8_t button, bool wait, float tolerance,
                            KyGestureRecognizer::Callback callback)
{
    PlatformGestureTap* tap = new (std::nothrow) PlatformGestureTap(taps, button);
    if (tap != nullptr)
    {
        tap->SetWait(wait);
        tap->SetMovementTolerance(tolerance);
        tap->SetCallback(callback);
    }
    return tap;
}

// Fills the position (converted to game-view coordinates) and hands the event
// over; nothing happens unless both the dispatcher and the engine exist.
void Dispatch(KyInputEvent& event, float x, float y)
{
    KyInputDispatcher* dispatcher = KyInputDispatcher::PeekInstance();
    KyEngine* engine = KyEngine::GetInstance();
    if (dispatcher == nullptr || engine == nullptr)
        return;
    // The raw position is stored first so that an engine which is not a PlatformKyEngine still
    // sends usable coordinates; the conversion then overwrites them.
    event.m_flags |= KyInputEvent::kFlagPositionValid;
    event.m_x = x;
    event.m_y = y;
    if (PlatformKyEngine* platform = dynamic_cast<PlatformKyEngine*>(engine))
        platform->ConvertDeviceToGameView(x, y, event.m_x, event.m_y);
    dispatcher->DispatchEvent(event);
}
}  // namespace

namespace KyGestureUtil
{
void RegisterRecognizers()
{
    KyGestureMgr* manager = KyGestureMgr::PeekInstance();
    if (manager == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kRegister, "InputManager does not exist");
        return;
    }
    const uint8_t left = PlatformGestureData::kButtonLeft;
    struct TapSpec
    {
        uint32_t taps;
        uint8_t button;
        bool wait;
        float tolerance;
        KyGestureRecognizer::Callback callback;
        const char* failure;
    };
    // Row order is registration order, which decides who sees a sample first among equal
    // priorities. The two left single taps share OnTap and differ in wait and tolerance: the first
    // reports without waiting and accepts movement up to 10000, the second waits and accepts 16.
    const TapSpec taps[] = {
        {1, left, false, 10000.0f, &OnTap, "failed to construct PlatformGestureTapLeft"},
        {1, left, true, 16.0f, &OnTap, "failed to construct PlatformGestureTapLeft"},
        {1, PlatformGestureData::kButtonRight, false, 16.0f, &OnRightClick, "failed to construct PlatformGestureTapLeft"},
        {2, left, true, 16.0f, &OnDoubleTap, "failed to construct PlatformGestureTap(2)"},
    };
    for (const TapSpec& entry : taps)
    {
        // A failed row is logged and the loop goes on, so the other gestures still get registered.
        if (PlatformGestureTap* tap = MakeTap(entry.taps, entry.button, entry.wait, entry.tolerance, entry.callback))
            manager->AddRecognizer(tap);
        else
            KyLog(kLogError, g_logChannelDefault, kRegister, "%s", entry.failure);
    }
    if (PlatformGesturePress* press = new (std::nothrow) PlatformGesturePress(left))
    {
        press->SetCallback(&OnLongPress);
        manager->AddRecognizer(press);
    }
    else
    {
        KyLog(kLogError, g_logChannelDefault, kRegister, "failed to construct PlatformGestureLongPress");
    }
    if (PlatformGestureMove* move = new (std::nothrow) PlatformGestureMove())
    {
        move->SetCallback(&OnMove);
        manager->AddRecognizer(move);
    }
    else
    {
        KyLog(kLogError, g_logChannelDefault, kRegister, "failed to construct PlatformGestureMove");
    }
}

void ProcessMouseMessage(uint32_t message, uint32_t keyState, float x, float y)
{
    if (KyGestureMgr* manager = KyGestureMgr::PeekInstance())
        manager->OnMouseButton(message, keyState, x, y);
}

void OnTap(KyGestureRecognizer* recognizer)
{
    // The downcast is unchecked: this callback may be set only on a PlatformGestureTap. The same
    // holds for each callback below and its own recogniser type.
    const PlatformGestureTap* tap = static_cast<const PlatformGestureTap*>(recognizer);
    KyInputEvent event;
    event.m_type = KyInputEvent::kTypeTap;
    // Tells the two left taps apart for the event's receiver: 1 from the waiting one, 0 from the
    // immediate one.
    event.m_tapKind = tap->GetWait() ? 1 : 0;
    Dispatch(event, tap->GetX(), tap->GetY());
}

void OnRightClick(KyGestureRecognizer* recognizer)
{
    const PlatformGestureTap* tap = static_cast<const PlatformGestureTap*>(recognizer);
    KyInputEvent event;
    event.m_type = KyInputEvent::kTypeTap;
    event.m_tapKind = 2;
    Dispatch(event, tap->GetX(), tap->GetY());
}

void OnDoubleTap(KyGestureRecognizer* recognizer)
{
    const PlatformGestureTap* tap = static_cast<const PlatformGestureTap*>(recognizer);
    KyInputEvent event;
    event.m_type = KyInputEvent::kTypeDoubleTap;
    event.m_tapKind = 0;
    Dispatch(event, tap->GetX(), tap->GetY());
}

void OnLongPress(KyGestureRecognizer* recognizer)
{
    const PlatformGesturePress* press = static_cast<const PlatformGesturePress*>(recognizer);
    KyInputEvent event;
    event.m_type = KyInputEvent::kTypeLongPress;
    // Shifts the state so that phases start at 0: began (1) gives 0, in progress (2) gives 1,
    // recognised (3) gives 2 and cancelled (4) gives 3. Idle (0) would wrap to 255, so the
    // callback must not run in that state.
    event.m_phase = uint8_t(press->GetState() - 1);
    event.m_tapKind = 2;
    event.m_heldTime = press->GetHeldTime();
    // A borrowed pointer: the gesture manager keeps ownership of the recogniser.
    event.m_recognizer = recognizer;
    Dispatch(event, press->GetX(), press->GetY());
}

void OnMove(KyGestureRecognizer* recognizer)
{
    const PlatformGestureMove* move = static_cast<const PlatformGestureMove*>(recognizer);
    KyInputEvent event;
    event.m_type = KyInputEvent::kTypePointerMove;
    event.m_tapKind = 2;
    Dispatch(event, move->GetX(), move->GetY());
}
}  // namespace KyGestureUtil
