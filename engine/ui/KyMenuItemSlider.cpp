/*
 * Turns pad, stick and pointer input into a value between two limits and moves a knob clip along a
 * track to match. Navigation and stick events only record a velocity, which Tick applies to the
 * value. Pointer drags must begin on the knob and then set the value straight from the point. Both
 * paths end in SetValue, which clamps the value and places the knob, while the flags decide when
 * FireCommit runs. Tick also refreshes the knob bounds that the pointer tests rely on.
 */
#include "engine/ui/KyMenuItemSlider.h"

#include <algorithm>
#include <cmath>

#include "engine/input/KyInputDispatcher.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyRenderUtils.h"
#include "engine/ui/KyMenuBase.h"
#include "engine/ui/KyMenuItemFactory.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuUtils.h"

KY_DEFINE_TYPE_RECORD(KyMenuItemSlider, KyMenuItem::GetStaticType())

namespace
{
// A disabled slider is drawn at half strength.
constexpr float kSliderDisabledDim = 0.5f;
}  // namespace

KyMenuItemSlider::KyMenuItemSlider(const KyMovieClipRef& clip, uint32_t labelTextId) : m_clip(clip)
{
    SetWidth(clip.GetWidth());
    SetHeight(clip.GetHeight());
    // Needs the width and height set above, since they supply the fallback track ends.
    ReadTrack();
    m_label = KyMenuItemFactory::CreateLabel(labelTextId, 0.0f, 0.0f, false);
    AddChild(m_label, 0);
    UpdateKnob();
    const KyMovieClipRef marker = m_clip.GetChild("label");
    if (marker.IsValid())
        m_label->SetPosition(marker.GetX(), marker.GetY());
    SetItemFlag(kItemPointerSelectable, true);
}

// An end without its marker clip falls back to the half-size point. With both markers absent the
// ends coincide, so TakesInput turns input off.
void KyMenuItemSlider::ReadTrack()
{
    m_trackStart[0] = m_trackEnd[0] = GetHalfWidth();
    m_trackStart[1] = m_trackEnd[1] = GetHalfHeight();
    const KyMovieClipRef minimum = m_clip.GetChild("min");
    const KyMovieClipRef maximum = m_clip.GetChild("max");
    if (minimum.IsValid())
        minimum.GetPosition(m_trackStart[0], m_trackStart[1]);
    if (maximum.IsValid())
        maximum.GetPosition(m_trackEnd[0], m_trackEnd[1]);
}

// Also guards SetFromPointer, which divides by the track length.
bool KyMenuItemSlider::TakesInput() const { return GetTrackEnd() != GetTrackStart() && m_maximum != m_minimum; }

void KyMenuItemSlider::UpdateKnob()
{
    m_knob = m_clip.GetChild("knob");
    if (m_knob.IsEmpty())
    {
        // Cleared bounds make KnobContains fail, so a drag cannot start without a knob.
        m_knobBounds = KyBounds2D();
        return;
    }
    m_knob.GotoFrame(IsFocused() ? 2 : 1, false);
    KyMenuUtils::GetClipWorldBounds(m_knob, m_knobBounds);
}

// Maps the value linearly onto the track: 2.5 in a range of 0 to 10 on a track from 20 to 220
// gives 70. The track may run backwards, hence the ordered clamp limits; from 220 to 20 the same
// value gives 170.
float KyMenuItemSlider::TrackPosition() const
{
    const float start = GetTrackStart();
    const float end = GetTrackEnd();
    if (m_maximum == m_minimum)
        return start;
    const float position = start + float((m_value - m_minimum) / (m_maximum - m_minimum)) * (end - start);
    return std::clamp(position, std::min(start, end), std::max(start, end));
}

void KyMenuItemSlider::PlaceKnob()
{
    if (m_knob.IsEmpty())
        return;
    // Only the clip is snapped to a whole unit; m_value keeps its fraction.
    const float position = std::floor(TrackPosition());
    if (m_orientation == 0)
        m_knob.SetX(position);
    else
        m_knob.SetY(position);
}

void KyMenuItemSlider::SetValue(float value)
{
    // A NaN would pass through std::clamp unchanged and stay in m_value.
    if (!std::isfinite(value))
        return;
    // The limits may be given in reverse, and std::clamp needs the lower one first.
    const float low = float(std::min(m_minimum, m_maximum));
    const float high = float(std::max(m_minimum, m_maximum));
    m_value = std::clamp(value, low, high);
    PlaceKnob();
}

bool KyMenuItemSlider::KnobContains(const Math::KyVector2& point) const
{
    return m_knob.IsValid() && m_knobBounds.m_valid && point.x >= m_knobBounds.m_left &&
           point.x <= m_knobBounds.m_right && point.y >= m_knobBounds.m_top && point.y <= m_knobBounds.m_bottom;
}

void KyMenuItemSlider::SetFromPointer(const Math::KyVector2& screenPoint)
{
    if (!TakesInput())
        return;
    const Math::KyVector2 point = KyMenuUtils::ScreenToMenuPoint(screenPoint);
    const Math::KyVector3& origin = GetWorldPosition();
    const float start = GetTrackStart();
    const float end = GetTrackEnd();
    const float along = (m_orientation == 0 ? point.x - origin.x : point.y - origin.y);
    const float position = std::clamp(along, std::min(start, end), std::max(start, end));
    const float before = m_value;
    // The inverse of TrackPosition: 70 on a track from 20 to 220 with a range of 0 to 10 gives 50
    // * 10 / 200 = 2.5.
    m_value = float((position - start) * (m_maximum - m_minimum) / (end - start) + m_minimum);
    SetValue(m_value);
    if (HasFlag(kFlagContinuous))
    {
        // Without the periodic flag each pointer update commits. With it, a changed value fills
        // the timer, so Tick commits on its next pass during the drag and then at the set
        // interval.
        if (!HasFlag(kFlagPeriodicCommit))
            FireCommit();
        else if (m_value != before)
            m_commitTimer = m_commitInterval;
    }
}

// Directions 2 and 3 drive a horizontal slider, 1 and 0 a vertical one. A direction along the
// track is consumed even when the slider takes no input; the others are left to the caller.
bool KyMenuItemSlider::OnNavigate(int32_t, int32_t direction)
{
    const bool lower = m_orientation == 0 ? direction == 2 : direction == 1;
    const bool higher = m_orientation == 0 ? direction == 3 : direction == 0;
    if (!lower && !higher)
        return false;
    if (!TakesInput())
        return true;
    SetFlag(kFlagPadMovement, true);
    // Taking the minimum or maximum keeps a stick velocity that is already faster than kPadSpeed.
    if (lower && m_stickX == 0.0f)
        m_velocity = std::min(m_velocity, -kPadSpeed);
    else if (higher)
        m_velocity = std::max(m_velocity, kPadSpeed);
    return true;
}

// The stick alone moves nothing: Tick applies the velocity only once OnNavigate has set
// kFlagPadMovement.
bool KyMenuItemSlider::OnLeftStick(int32_t, const float* xy)
{
    if (xy == nullptr || !TakesInput())
        return false;
    m_velocity = m_orientation == 0 ? xy[0] : xy[1];
    m_stickX = xy[0];
    m_stickY = xy[1];
    return HasFlag(kFlagPadMovement);
}

// Phase 0 claims the knob, 1 follows the pointer, and 2 or higher releases it. Only the claim
// returns true. On release m_dragEnd runs before the commit, and kFlagDragging is still set during
// both.
bool KyMenuItemSlider::OnGestureLongPress(int32_t, const KyInputEvent& event)
{
    const Math::KyVector2 screen(event.m_x, event.m_y);
    if (event.m_phase == 0)
    {
        if (HasFlag(kFlagDragging) || !TakesInput() || !KnobContains(KyMenuUtils::ScreenToMenuPoint(screen)))
            return false;
        SetFlag(kFlagDragging, true);
        SetFromPointer(screen);
        return true;
    }
    if (!HasFlag(kFlagDragging))
        return false;
    if (event.m_phase == 1)
    {
        SetFromPointer(screen);
    }
    else if (event.m_phase >= 2)
    {
        m_dragEnd.Invoke(m_value);
        if (!HasFlag(kFlagContinuous))
            FireCommit();
        SetFlag(kFlagDragging, false);
    }
    return false;
}

// Shares kFlagDragging with the long press, so neither can begin a drag while one is under way.
// Here the claim leaves the value alone until the first move.
bool KyMenuItemSlider::OnGestureType4(int32_t, const KyInputEvent& event)
{
    const Math::KyVector2 screen(event.m_x, event.m_y);
    if (event.m_phase == 0)
    {
        if (HasFlag(kFlagDragging) || !TakesInput() || !KnobContains(KyMenuUtils::ScreenToMenuPoint(screen)))
            return false;
        SetFlag(kFlagDragging, true);
        return true;
    }
    if (!HasFlag(kFlagDragging))
        return false;
    if (event.m_phase == 1)
    {
        SetFromPointer(screen);
    }
    else if (event.m_phase >= 2)
    {
        m_dragEnd.Invoke(m_value);
        SetFlag(kFlagDragging, false);
    }
    return false;
}

bool KyMenuItemSlider::OnGestureMove(int32_t user, const KyInputEvent& event)
{
    if (HasFlag(kFlagDragging))
        return true;
    // Hovering over the knob focuses the slider for this user; if it is already focused, the event
    // is passed on.
    if (!KnobContains(KyMenuUtils::ScreenToMenuPoint({event.m_x, event.m_y})) || IsFocusedBy(user))
        return false;
    KyMenuBase* menu = GetMenu();
    if (menu == nullptr || menu->GetRootView() == nullptr)
        return false;
    menu->GetRootView()->FocusItem(this, user);
    return true;
}

void KyMenuItemSlider::RemoveFocusUser(int32_t user)
{
    // Must come first, so that GetFirstFocusUser reports who is left.
    KyMenuItem::RemoveFocusUser(user);
    // A slider nobody focuses any more lets go of the shared focus too.
    if (GetFirstFocusUser() < 0 && user != 0)
        KyMenuItem::RemoveFocusUser(0);
}

void KyMenuItemSlider::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    if (HasFlag(kFlagPadMovement))
    {
        if (m_velocity != 0.0f)
        {
            // Velocity is a share of the range per second: 0.5 over a range of 10 for 0.1 s adds
            // 0.5.
            SetValue(float(m_value + (m_maximum - m_minimum) * dt * m_velocity));
            if (HasFlag(kFlagContinuous))
                FireCommit();
        }
        else if (m_stickX == 0.0f && m_stickY == 0.0f)
        {
            if (!HasFlag(kFlagContinuous))
                FireCommit();
            m_dragEnd.Invoke(m_value);
            SetFlag(kFlagPadMovement, false);
        }
    }
    // Input has to be reported again before each tick; when it stops, the next tick sees a
    // release.
    m_velocity = 0.0f;
    m_stickX = 0.0f;
    m_stickY = 0.0f;
    UpdateKnob();
    PlaceKnob();
    if (HasFlag(kFlagAnimate) && !HasFlag(kFlagDragging))
    {
        // Moves at most 2 value units per second, or 0.2 in a tick of 0.1 s, and lands exactly on
        // the target instead of overshooting.
        const float step = 2.0f * dt;
        const float difference = m_targetValue - m_value;
        SetValue(std::fabs(difference) <= step ? m_targetValue : m_value + (difference > 0.0f ? step : -step));
        // A full timer makes a periodic drag that follows the animation commit on its first tick.
        m_commitTimer = m_commitInterval;
    }
    if (HasFlag(kFlagPeriodicCommit) && HasFlag(kFlagDragging))
    {
        m_commitTimer += dt;
        if (m_commitTimer >= m_commitInterval)
        {
            m_commitTimer = 0.0f;
            FireCommit();
        }
    }
}

void KyMenuItemSlider::Render(KyRenderer* renderer, KyRenderContext* context)
{
    if (!IsVisible())
        return;
    bool dimmed = false;
    if (context != nullptr && !IsEnabled())
    {
        KyColorTransform dim;
        // Only three multipliers are halved, so the fourth keeps its default.
        for (int32_t i = 0; i < 3; ++i)
            dim.m_multiply[i] = kSliderDisabledDim;
        dimmed = context->PushColorTransform(dim, false);
    }
    // At a value of exactly 0 neither part of the bar is drawn.
    if (context != nullptr && m_value != 0.0f && HasFlag(kFlagDrawFill))
    {
        const Math::KyVector3& origin = GetWorldPosition();
        const float start = GetTrackStart();
        const float end = GetTrackEnd();
        const float knob = TrackPosition();
        const float thickness = m_orientation == 0 ? GetHeight() : GetWidth();
        // The bar is drawn outside the base render, so the item's own colour transform is applied
        // here.
        const bool pushed = context->PushColorTransform(GetColorTransform(), false);
        const auto bar = [&](float from, float to, uint32_t colour) {
            if (m_orientation == 0)
                KyRenderUtils::DrawRect(context, origin.x + from, origin.y - thickness * 0.5f, to - from, thickness,
                                        colour);
            else
                KyRenderUtils::DrawRect(context, origin.x - thickness * 0.5f, origin.y + from, thickness, to - from,
                                        colour);
        };
        bar(start, knob, m_fillColour);
        // A rest colour of 0 means that no bar is drawn beyond the knob.
        if (m_restColour != 0)
            bar(knob, end, m_restColour);
        if (pushed)
            context->PopColorTransform();
    }
    // Runs after the bar, so whatever the base class draws lies over it, and before the pop, so it
    // is dimmed too.
    KyMenuItem::Render(renderer, context);
    if (dimmed)
        context->PopColorTransform();
}
