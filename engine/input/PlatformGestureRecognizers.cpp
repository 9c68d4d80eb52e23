/*
 * Turns window mouse messages into samples and recognises taps, holds and pointer moves in them.
 * ProcessData takes one sample and returns whether the recogniser claims it; Update moves the tap
 * window and the hold timer on. Taps and holds set their state, call NotifyCallback and only then
 * Reset, so a callback still reads the final state and position. Their limits are squared
 * distances, compared without a root.
 */
#include "engine/input/PlatformGestureRecognizers.h"

#include <cmath>

#include "engine/core/KyLog.h"
#include "engine/input/PlatformGestureData.h"

void PlatformGestureData::SetAction(uint32_t message, uint32_t keyState, float x, float y)
{
    // Only the low 16 bits are stored. For the extra buttons the high word names the button:
    // 0x00020000 gives kButtonExtra2, any other value kButtonExtra1.
    m_keyState = uint16_t(keyState & 0xFFFFu);
    m_x = x;
    m_y = y;
    const uint8_t extraButton = (keyState >> 16) == 2 ? kButtonExtra2 : kButtonExtra1;
    switch (message)
    {
    case 512: m_phase = kPhaseMove; m_button = kButtonNone; break;
    // Windows sends the double-click message in place of the second press, so it has to count as a
    // press; otherwise the second release would have no press to match.
    case 513:
    case 515: m_phase = kPhaseDown; m_button = kButtonLeft; break;
    case 514: m_phase = kPhaseUp; m_button = kButtonLeft; break;
    case 516:
    case 518: m_phase = kPhaseDown; m_button = kButtonRight; break;
    case 517: m_phase = kPhaseUp; m_button = kButtonRight; break;
    case 519:
    case 521: m_phase = kPhaseDown; m_button = kButtonMiddle; break;
    case 520: m_phase = kPhaseUp; m_button = kButtonMiddle; break;
    case 522: m_phase = kPhaseWheel; m_button = kButtonNone; break;
    case 523:
    case 525: m_phase = kPhaseDown; m_button = extraButton; break;
    case 524: m_phase = kPhaseUp; m_button = extraButton; break;
    default:
        m_phase = kPhaseNone;
        m_button = kButtonNone;
        KyLog(kLogError, g_logChannelDefault, "PlatformGestureData::SetAction", "unsupported action 0x%x", message);
        break;
    }
}

namespace
{
float SquaredDistance(float ax, float ay, float bx, float by)
{
    const float dx = ax - bx;
    const float dy = ay - by;
    return dx * dx + dy * dy;
}
}  // namespace

// Taps ----------------------------------------------------------------------

bool PlatformGestureTap::WithinTolerance(const PlatformGestureData& data) const
{
    // Inclusive: with the default 16 the radius is 4 pixels. An offset of (3, 2) gives 13 and
    // passes, (4, 1) gives 17 and fails.
    return SquaredDistance(data.m_x, data.m_y, m_firstX, m_firstY) <= m_tolerance;
}

void PlatformGestureTap::Reset()
{
    m_state = kStateIdle;
    m_presses = 0;
    m_releases = 0;
    m_window = 0.0f;
    m_firstX = 0.0f;
    m_firstY = 0.0f;
}

bool PlatformGestureTap::ProcessData(const PlatformGestureData& data)
{
    if (!IsEnabled())
        return false;
    const bool consumes = Consumes();
    const bool ownButton = data.m_button == m_button;
    if (data.m_phase == PlatformGestureData::kPhaseDown && ownButton && (m_state == kStateIdle || m_state == kStateInProgress))
    {
        ++m_presses;
        // One press too many voids the whole sequence: a single tap in wait mode is dropped when a
        // second press comes inside its window. That press does not start a new sequence.
        if (m_presses > int32_t(m_requiredTaps))
        {
            Reset();
            return false;
        }
        if (m_presses > 1 && !WithinTolerance(data))
        {
            Reset();
            return false;
        }
        if (m_presses == 1)
        {
            m_firstX = data.m_x;
            m_firstY = data.m_y;
        }
        m_state = kStateInProgress;
        // The window restarts with each press, so it is measured from the latest press, not from
        // the release.
        m_window = kTapWindow;
        return false;
    }
    if (data.m_phase == PlatformGestureData::kPhaseUp && ownButton && m_state == kStateInProgress)
    {
        ++m_releases;
        // Differs when two presses came without a release between them, or a second release
        // without a press.
        if (m_releases != m_presses)
        {
            Reset();
            return consumes;
        }
        // In wait mode Update decides, since one more press may still void the taps.
        if (m_wait || m_releases < int32_t(m_requiredTaps))
            return consumes;
        m_state = kStateRecognized;
        NotifyCallback();
        Reset();
        return consumes;
    }
    if (data.m_phase == PlatformGestureData::kPhaseMove && m_state == kStateInProgress)
    {
        // With all taps complete only the window is left to run, so the pointer may now move away
        // freely.
        if (m_presses == int32_t(m_requiredTaps) && m_releases == int32_t(m_requiredTaps))
            return consumes;
        if (!WithinTolerance(data))
            Reset();
        return consumes;
    }
    return false;
}

void PlatformGestureTap::Update(float dt)
{
    if (!m_wait || m_window <= 0.0f)
        return;
    m_window -= dt;
    if (m_window > 0.0f)
        return;
    // A button still held when the window ends leaves a release missing, and the taps are dropped
    // without a callback.
    if (m_state == kStateInProgress && m_releases == int32_t(m_requiredTaps))
    {
        m_state = kStateRecognized;
        NotifyCallback();
    }
    Reset();
}

// Long press ----------------------------------------------------------------

bool PlatformGesturePress::WithinLimit(const PlatformGestureData& data) const
{
    return SquaredDistance(data.m_x, data.m_y, m_startX, m_startY) <= m_limit;
}

void PlatformGesturePress::Reset()
{
    m_state = kStateIdle;
    m_startX = m_startY = m_x = m_y = 0.0f;
    // Minus one marks that nothing is held; Update returns at once on it, while 0 is a press that
    // has just begun.
    m_heldTime = -1.0f;
    m_pressed = false;
}

bool PlatformGesturePress::ProcessData(const PlatformGestureData& data)
{
    if (!IsEnabled())
        return false;
    const bool consumes = Consumes();
    const bool ownButton = data.m_button == m_button;
    if (data.m_phase == PlatformGestureData::kPhaseDown && ownButton && m_state == kStateIdle)
    {
        if (m_pressed)
        {
            Reset();
            return false;
        }
        m_startX = m_x = data.m_x;
        m_startY = m_y = data.m_y;
        m_heldTime = 0.0f;
        m_pressed = true;
        m_state = kStateBegan;
        NotifyCallback();
        return consumes;
    }
    if (data.m_phase == PlatformGestureData::kPhaseUp && ownButton)
    {
        // Reached after a move has cancelled the press: its later release reports nothing more.
        if (m_state != kStateBegan && m_state != kStateInProgress)
        {
            Reset();
            return false;
        }
        if (m_limit <= 0.0f)
        {
            m_x = data.m_x;
            m_y = data.m_y;
            m_state = kStateRecognized;
        }
        else
        {
            // With a limit set, GetX and GetY keep giving the press position; only the unlimited
            // case follows the pointer.
            m_state = WithinLimit(data) ? kStateRecognized : kStateCancelled;
        }
        NotifyCallback();
        Reset();
        return consumes;
    }
    if (data.m_phase == PlatformGestureData::kPhaseMove && (m_state == kStateBegan || m_state == kStateInProgress))
    {
        if (m_limit <= 0.0f)
        {
            m_x = data.m_x;
            m_y = data.m_y;
            // No callback here: Update reports the progress once per call, however many moves
            // arrive.
            m_state = kStateInProgress;
            return consumes;
        }
        if (WithinLimit(data))
        {
            m_state = kStateInProgress;
            return consumes;
        }
        m_state = kStateCancelled;
        NotifyCallback();
        Reset();
        return false;
    }
    return false;
}

void PlatformGesturePress::Update(float dt)
{
    if (m_heldTime < 0.0f)
        return;
    m_heldTime += dt;
    if (!m_pressed)
    {
        Reset();
        return;
    }
    m_state = kStateInProgress;
    NotifyCallback();
}

// Pointer moves ---------------------------------------------------------------

bool PlatformGestureMove::ProcessData(const PlatformGestureData& data)
{
    if (!IsEnabled() || data.m_phase != PlatformGestureData::kPhaseMove)
        return false;
    // The stored position changes only on a report, so small steps add up: three moves of 2 pixels
    // in one direction measure 2, 4 and 6, and the third is reported. Exactly 5 is not enough.
    if (std::sqrt(SquaredDistance(data.m_x, data.m_y, m_x, m_y)) <= kMinDistance)
        return false;
    m_x = data.m_x;
    m_y = data.m_y;
    NotifyCallback();
    return Consumes();
}
