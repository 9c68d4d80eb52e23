/*
 * Turns menu input into a timed press that ends in one accepted callback. A tap, an accept or a
 * long press sets the pressed flag and a countdown, and Tick runs the countdown and invokes the
 * callback, so acceptance never happens inside the input handler itself. Focus, enabling and
 * presses all pick the shown clip frame through SetVisualState, while the label colour follows
 * focus alone. Losing focus cancels a running press without a callback.
 */
#include "engine/ui/KyMenuItemButton.h"

#include "engine/input/KyInputDispatcher.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyRenderContext.h"
#include "engine/ui/KyMenuBase.h"
#include "engine/ui/KyMenuItemFactory.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuUtils.h"

KY_DEFINE_TYPE_RECORD(KyMenuItemButton, KyMenuItem::GetStaticType())

namespace
{
KyColorTransform KyMenuItemButtonColour(uint32_t multiply, uint32_t add)
{
    // FromRGBA32 unpacks into the multiply channels, so the second colour is unpacked the same way
    // and its multiply channels are moved to the add side.
    KyColorTransform colour = KyColorTransform::FromRGBA32(multiply);
    const KyColorTransform added = KyColorTransform::FromRGBA32(add);
    for (int32_t i = 0; i < 4; ++i)
        colour.m_add[i] = added.m_multiply[i];
    return colour;
}
}  // namespace

KyMenuItemButton::KyMenuItemButton(const char* clipName)
{
    // Halves the first three channels and leaves the fourth alone, so a disabled button darkens
    // without fading.
    m_disabledColour.m_multiply[0] = m_disabledColour.m_multiply[1] = m_disabledColour.m_multiply[2] = 0.5f;
    if (clipName != nullptr && clipName[0] != '\0')
    {
        m_clipItem = KyMenuItemFactory::CreateImage(clipName, 0.0f, 0.0f, false);
        // Stopped on frame 1 before the size is read, so that width and height are those of the
        // normal look.
        if (KyMovieClipObject* clip = m_clipItem->GetClip())
            clip->GotoAndStop(1, false);
        SetWidth(m_clipItem->GetWidth());
        SetHeight(m_clipItem->GetHeight());
    }
    m_label = KyMenuItemFactory::CreateLabel(0, 0.0f, 0.0f, false);
    m_label->SetColorTransform(m_normalColour);
    m_label->SetFont(kDefaultLabelFont);
    m_textColour = m_normalColour;
    if (KyMovieClipObject* clip = m_clipItem != nullptr ? m_clipItem->GetClip() : nullptr)
    {
        const KyMovieClipRef label = clip->GetChildByName(GetLabelNodeName());
        // A clip too short for a state keeps its flag clear. With 3 frames, focus has its own
        // frame and disabled has none; without a clip, both flags stay as they were.
        SetButtonFlag(kButtonHasFocusedFrame, clip->GetFrameCount() >= 3);
        SetButtonFlag(kButtonHasDisabledFrame, clip->GetFrameCount() >= 4);
        if (label.IsValid())
            m_label->SetPosition(label.GetX(), label.GetY());
    }
    if (m_clipItem != nullptr)
        AddChild(m_clipItem, 0);
    AddChild(m_label, 0);
    SetItemFlag(kItemFocusable, true);
    SetItemFlag(kItemPointerSelectable, true);
}

void KyMenuItemButton::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    if ((m_buttonFlags & kButtonPressed) == 0)
        return;
    m_pressTimer -= dt;
    if (m_pressTimer > 0.0f)
        return;
    // Clamped so that a press waiting for its release holds at zero and completes on the first
    // tick after m_released is set.
    m_pressTimer = 0.0f;
    // A press that completes on release waits for the acting user's release.
    if ((m_buttonFlags & kButtonCompletesOnRelease) != 0 && !m_released)
        return;
    SetButtonFlag(kButtonPressed, false);
    // A gesture press with no accept behind it re-arms itself, so holding the pointer repeats the
    // callback every m_longPressTime seconds until the gesture ends or leaves the button.
    if ((m_buttonFlags & kButtonPressOnGesture) != 0 && (m_buttonFlags & kButtonAcceptPending) == 0)
        StartPress(m_longPressTime);
    else if ((m_buttonFlags & kButtonToggle) != 0)
        SetVisualState(m_visualState == kStatePressed ? kStateNormal : kStatePressed);
    else
        SetVisualState(IsFocused() && (m_buttonFlags & kButtonHasFocusedFrame) != 0 ? kStateFocused : kStateNormal);
    SetButtonFlag(kButtonAcceptPending, false);
    m_released = false;
    // Invoked last, with flags and look already settled, so a handler may start a new press here
    // without this function overwriting it.
    m_accepted.Invoke(m_actingUser);
}

void KyMenuItemButton::Render(KyRenderer* renderer, KyRenderContext* context)
{
    if (IsEnabled() || context == nullptr)
    {
        KyMenuItem::Render(renderer, context);
        return;
    }
    const bool pushed = context->PushColorTransform(m_disabledColour, false);
    KyMenuItem::Render(renderer, context);
    // Popped only when the push succeeded, which keeps the context's colour stack balanced.
    if (pushed)
        context->PopColorTransform();
}

bool KyMenuItemButton::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    if (!IsEnabled() || !ContainsPoint(KyMenuUtils::ScreenToMenuPoint(Math::KyVector2(event.m_x, event.m_y))))
        return false;
    if (KyMenuBase* menu = GetMenu())
        menu->EnableUserAndFocus(this, user);
    // Clears m_released when it starts a press, so the flag must be set after this call. A tap
    // includes its own release, and no later release event is needed to complete it.
    OnAcceptSelection(user);
    if ((m_buttonFlags & kButtonCompletesOnRelease) != 0)
        m_released = true;
    return true;
}

// Always answers false, so other items see the gesture too. Without kButtonPressOnGesture, phases
// 0 and 1 only show the pressed look and phase 2 starts the short press that accepts. With it, the
// press starts at once and phase 2 ends it.
bool KyMenuItemButton::OnGestureLongPress(int32_t, const KyInputEvent& event)
{
    if (!m_longPressEnabled || (m_buttonFlags & kButtonToggle) != 0 || !IsEnabled() || event.m_heldTime < 1.0f)
        return false;
    const bool inside = ContainsPoint(KyMenuUtils::ScreenToMenuPoint(Math::KyVector2(event.m_x, event.m_y)));
    const bool pressed = (m_buttonFlags & kButtonPressed) != 0;
    const bool onGesture = (m_buttonFlags & kButtonPressOnGesture) != 0;
    if (inside && !pressed)
    {
        if (event.m_phase == 0 || event.m_phase == 1)
        {
            SetVisualState(kStatePressed);
            if (onGesture)
                StartPress(m_longPressTime);
        }
        else if (event.m_phase == 2)
        {
            if (onGesture)
            {
                EndPress();
                SetVisualState(kStateNormal);
            }
            else
            {
                StartPress(m_shortPressTime);
            }
        }
    }
    else if (inside)
    {
        if (onGesture && event.m_phase == 2)
        {
            EndPress();
            SetVisualState(kStateNormal);
        }
    }
    else if (!pressed || onGesture)
    {
        EndPress();
        SetVisualState(RestingState());
    }
    return false;
}

bool KyMenuItemButton::OnGestureMove(int32_t user, const KyInputEvent& event)
{
    if ((m_buttonFlags & kButtonPressed) != 0)
    {
        // Writes through the const reference, so the caller sees the cleared bit; the event passed
        // in must not itself be a const object.
        const_cast<KyInputEvent&>(event).m_flags &= static_cast<uint8_t>(~0x01);
        return true;
    }
    if (!IsEnabled() || (!HasItemFlag(kItemFocusPerUserEvents) && IsFocusedBy(user)))
        return false;
    if (!ContainsPoint(KyMenuUtils::ScreenToMenuPoint(Math::KyVector2(event.m_x, event.m_y))))
        return false;
    if (KyMenuBase* menu = GetMenu())
        menu->EnableUserAndFocus(this, user);
    return true;
}

bool KyMenuItemButton::HitTestPointer(const Math::KyVector2& point)
{
    // A button with no accepted handler is transparent to the pointer.
    return !m_accepted.IsEmpty() && KyMenuItem::HitTestPointer(point);
}

bool KyMenuItemButton::OnAcceptSelection(int32_t user)
{
    if ((m_buttonFlags & kButtonPressed) != 0)
        return false;
    m_released = false;
    m_actingUser = user;
    SetButtonFlag(kButtonPressed | kButtonAcceptPending, true);
    m_pressTimer = m_longPressTime;
    if ((m_buttonFlags & kButtonToggle) == 0)
    {
        SetVisualState(kStatePressed);
    }
    else
    {
        // The second flip of StartPress leaves the shown state as it was until the next tick.
        SetVisualState(m_visualState == kStatePressed ? kStateNormal : kStatePressed);
        // Traced from normal: the flip above shows pressed, this call flips back to normal, and
        // the completing tick flips to pressed, a net change of one.
        StartPress(0.0f);
    }
    return true;
}

bool KyMenuItemButton::OnHoldSelectReleased(int32_t user)
{
    // Only the user who began the press can release it: if user 2 pressed, a release from user 3
    // is ignored.
    if ((m_buttonFlags & kButtonCompletesOnRelease) != 0 && user == m_actingUser)
        m_released = true;
    return false;
}

void KyMenuItemButton::SetTextColour(const KyColorTransform& colour)
{
    m_textColour = colour;
    if (m_label != nullptr)
        m_label->SetColorTransform(colour);
}

void KyMenuItemButton::AddFocusUser(int32_t user, int32_t direction)
{
    if ((m_buttonFlags & kButtonHasFocusedFrame) != 0)
        SetVisualState(kStateFocused);
    SetTextColour(m_focusedColour);
    KyMenuItem::AddFocusUser(user, direction);
    m_focusGained.Invoke(user);
}

void KyMenuItemButton::RemoveFocusUser(int32_t user)
{
    EndPress();
    SetVisualState(IsEnabled() ? kStateNormal : kStateDisabled);
    SetTextColour(m_normalColour);
    KyMenuItem::RemoveFocusUser(user);
    m_focusLost.Invoke(user);
}

// Swallows navigation while the countdown runs, so focus cannot move off and cancel the press. A
// toggle's zero-length press does not block it.
bool KyMenuItemButton::OnNavigate(int32_t, int32_t) { return m_pressTimer > 0.0f; }

void KyMenuItemButton::OnMenuEnter(KyGameUserManagerBase* users)
{
    m_actingUser = 0;
    KyMenuItem::OnMenuEnter(users);
    // With no per-user entry left, the focus-loss path restores the resting look; it also invokes
    // m_focusLost for user 0, who may never have had focus.
    if (GetFirstFocusUser() < 0)
        RemoveFocusUser(0);
}

bool KyMenuItemButton::GetBounds(KyBounds2D& out)
{
    if (!m_hitBounds.m_valid)
        return KyMenuItem::GetBounds(out);
    out = m_hitBounds;
    return true;
}

bool KyMenuItemButton::ContainsPoint(const Math::KyVector2& point)
{
    // The override rectangle is compared directly in menu coordinates, so it does not follow the
    // button when the button moves.
    if (!m_hitBounds.m_valid)
        return KyMenuItem::ContainsPoint(point);
    return point.x >= m_hitBounds.m_left && point.x <= m_hitBounds.m_right && point.y >= m_hitBounds.m_top &&
           point.y <= m_hitBounds.m_bottom;
}

void KyMenuItemButton::SetEnabled(bool enabled)
{
    // Compared before the base changes the flag; setting the same value again keeps a focused or
    // pressed look.
    if (enabled != IsEnabled())
        SetVisualState(enabled ? kStateNormal : kStateDisabled);
    KyMenuItem::SetEnabled(enabled);
}

void KyMenuItemButton::SetVisualState(int32_t state)
{
    KyMovieClipObject* clip = m_clipItem != nullptr ? m_clipItem->GetClip() : nullptr;
    const bool shown = state == kStateNormal || state == kStatePressed ||
                       (state == kStateFocused && (m_buttonFlags & kButtonHasFocusedFrame) != 0) ||
                       (state == kStateDisabled && (m_buttonFlags & kButtonHasDisabledFrame) != 0);
    if (clip != nullptr && shown)
        clip->GotoAndStop(uint16_t(state), false);
    // Recorded even when the clip has no such frame and stays on its old one, because toggling
    // decides from this value.
    m_visualState = state;
}

int32_t KyMenuItemButton::RestingState() const
{
    return IsFocused() && (m_buttonFlags & kButtonHasFocusedFrame) != 0 ? kStateFocused : kStateNormal;
}

void KyMenuItemButton::EndPress()
{
    SetButtonFlag(kButtonPressed, false);
    m_pressTimer = 0.0f;
}

void KyMenuItemButton::StartPress(float seconds)
{
    SetButtonFlag(kButtonPressed, true);
    m_pressTimer = seconds;
    if ((m_buttonFlags & kButtonToggle) != 0)
        SetVisualState(m_visualState == kStatePressed ? kStateNormal : kStatePressed);
    else
        SetVisualState(kStatePressed);
}

void KyMenuItemButton::SetNormalColour(uint32_t multiply, uint32_t add)
{
    // Only stored: the label takes it at the next focus loss, whereas the disabled colour is read
    // at every Render.
    m_normalColour = KyMenuItemButtonColour(multiply, add);
}

void KyMenuItemButton::SetFocusedColour(uint32_t multiply, uint32_t add)
{
    m_focusedColour = KyMenuItemButtonColour(multiply, add);
}

void KyMenuItemButton::SetDisabledColour(uint32_t multiply, uint32_t add)
{
    m_disabledColour = KyMenuItemButtonColour(multiply, add);
}

void KyMenuItemButton::SetPressFeedback(bool on)
{
    // Zero times still go through Tick, so acceptance comes on the next tick rather than
    // immediately. A press already counting down keeps its time.
    m_shortPressTime = on ? kShortPressTime : 0.0f;
    m_longPressTime = on ? kLongPressTime : 0.0f;
}
