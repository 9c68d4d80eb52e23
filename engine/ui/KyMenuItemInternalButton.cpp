#include "engine/ui/KyMenuItemInternalButton.h"

#include "engine/render/KyColorTransform.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemView.h"

KY_DEFINE_TYPE_RECORD(KyMenuItemInternalButton, KyMenuItemButton::GetStaticType())

KyMenuItemInternalButton::KyMenuItemInternalButton() : KyMenuItemButton("") {}

void KyMenuItemInternalButton::FollowClip()
{
    Math::KyVector3 position(0.0f, 0.0f, 0.0f);
    m_clipRef.GetWorldPosition(position);
    // The button's own position is in its parent's space: the clip's world
    // place less the parent's (a view or item that is itself placed or scaled
    // would otherwise carry the button off its clip).
    if (KyDisplayNodeObject* parent = GetParent())
    {
        const Math::KyVector3 origin = parent->GetWorldPosition();
        const Math::KyVector3 scale = parent->GetWorldScale();
        position.x = (position.x - origin.x) / (scale.x != 0.0f ? scale.x : 1.0f);
        position.y = (position.y - origin.y) / (scale.y != 0.0f ? scale.y : 1.0f);
    }
    SetPositionXYZ(position);
}

void KyMenuItemInternalButton::PlaceAtClip(KyMenuItemView* view)
{
    if (m_clipRef.IsEmpty())
        return;
    Math::KyVector3 position(0.0f, 0.0f, 0.0f);
    m_clipRef.GetWorldPositionInterpolated(position, 1.0f, 1.0f);
    if (view != nullptr)
    {
        const Math::KyVector3& origin = view->GetWorldPosition();
        position.x -= origin.x;
        position.y -= origin.y;
    }
    SetPositionXYZ(position);
}

void KyMenuItemInternalButton::SetClipRef(const KyMovieClipRef& clip)
{
    m_clipRef = clip;
    if (m_clipRef.IsEmpty())
    {
        m_label->SetVisible(false);
        SetButtonFlag(kButtonHasFocusedFrame | kButtonHasDisabledFrame, false);
        return;
    }
    const KyMovieClipRef label = m_clipRef.GetChild(GetLabelNodeName());
    m_label->SetVisible(true);
    m_label->SetPosition(label.IsValid() ? label.GetX() : 0.0f, label.IsValid() ? label.GetY() : 0.0f);
    SetButtonFlag(kButtonHasFocusedFrame, m_clipRef.GetTotalFrames() > 2);
    SetButtonFlag(kButtonHasDisabledFrame, m_clipRef.GetTotalFrames() > 3);
    const int32_t state = IsFocused() && (m_buttonFlags & kButtonHasFocusedFrame) != 0 ? kStateFocused : kStateNormal;
    const uint16_t before = m_clipRef.GetCurrentFrame();
    m_clipRef.GotoFrame(uint16_t(state), true);
    if (before != uint16_t(state))
        m_stateListeners.Invoke(this);
    FollowClip();
}

void KyMenuItemInternalButton::SetVisualState(int32_t state)
{
    KyMenuItemButton::SetVisualState(state);
    if (m_clipRef.IsEmpty())
        return;
    m_clipRef.GotoFrame(uint16_t(state), true);
    m_stateListeners.Invoke(this);
}

void KyMenuItemInternalButton::Tick(float dt)
{
    KyMenuItemButton::Tick(dt);
    // The label takes the button's text colour, tinted by the referenced
    // clip's own colour (a greyed-out clip greys its label too).
    KyColorTransform clipColour;
    m_clipRef.GetColorTransform(clipColour);
    m_label->SetColorTransform(KyColorTransform::Multiply(m_textColour, clipColour));
    if (m_clipRef.IsValid())
        FollowClip();
}
