/*
 * Fits a two-frame movie clip to a list's scroll extent and turns pointer input on it back into
 * list scrolling. Bind measures thumb and track once; Tick then asks the extent callback and
 * stores the thumb's length and centre, which the tap and drag handlers test against, so they
 * answer for the thumb as Tick last computed it. Points are compared in the space of the clip's
 * parent, where ToBarSpace brings them. Until a clip is bound and an extent callback is set, Tick
 * hides the clip and the handlers refuse input.
 */
#include "engine/ui/KyMenuItemVerticalScrollBar.h"

#include <algorithm>

#include "engine/anim/KyMovieClipUtils.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/input/KyInputDispatcher.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"

KY_DEFINE_TYPE_RECORD(KyMenuItemVerticalScrollBar, KyMenuItem::GetStaticType())

namespace
{
// Whether the menus' shared pad reports the left mouse button down.
bool KyScrollBarMouseDown()
{
    // Without a menu manager the button counts as up, which also ends a drag at the next
    // OnPointer.
    KyMenuManager* menus = KyMenuManager::PeekInstance();
    return menus != nullptr && menus->IsSharedPointerButtonDown();
}
}  // namespace

KyMenuItemVerticalScrollBar::KyMenuItemVerticalScrollBar() = default;

void KyMenuItemVerticalScrollBar::Bind(const KyMovieClipRef& clip)
{
    if (clip.IsEmpty())
    {
        m_clip = KyMovieClipRef();
        m_bound = false;
        return;
    }
    // Tick overwrites the clip's scale and position, so measuring the same clip again would take
    // the stretched thumb for its natural size.
    if (clip == m_clip)
        return;
    m_clip = clip;
    ReadClip();
}

void KyMenuItemVerticalScrollBar::ReadClip()
{
    // Frame 1 holds the thumb, the last frame the track; the bounds come in
    // the parent clip's space, where the bar's placement values live.
    Math::KyVector2 minimum;
    Math::KyVector2 maximum;
    m_clip.GotoFrame(1, false);
    // Clip scale is in percent: 100 becomes 1.0 here, and Tick multiplies by 100 when writing it
    // back.
    m_thumbScale = m_clip.GetScaleY() / 100.0f;
    m_thumbHeight = m_clip.GetHeight();
    m_xPosition = m_clip.GetX();
    m_thumbOrigin = 0.0f;
    if (KyMovieClipUtils::GetChildrenBounds(m_clip.GetClip(), minimum, maximum) && m_thumbScale != 0.0f)
        m_thumbOrigin = (minimum.y - m_clip.GetY()) / m_thumbScale;
    m_clip.GotoFrame(0, false);
    if (KyMovieClipUtils::GetChildrenBounds(m_clip.GetClip(), minimum, maximum))
    {
        m_trackTop = minimum.y;
        m_trackBottom = maximum.y;
        m_trackLeft = minimum.x;
        m_trackRight = maximum.x;
    }
    m_trackLength = m_trackBottom - m_trackTop;
    // Returns to the thumb frame, so that Tick moves and stretches the thumb and not the track
    // just measured.
    m_clip.GotoFrame(1, false);
    m_bound = true;
}

void KyMenuItemVerticalScrollBar::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    if (m_clip.IsValid() && m_bound && m_extent != nullptr)
    {
        const KyMenuItemListBox::ScrollExtent extent = m_extent(m_target);
        float scale = 1.0f;
        if (extent.m_visible < extent.m_total && m_thumbHeight > 0.0f)
        {
            // With 5 of 20 visible on a track of 200 the thumb is 50 long; a natural height of 25
            // then gives a scale of 2.
            m_thumbLength = extent.m_visible / extent.m_total * m_trackLength;
            scale = m_thumbLength / m_thumbHeight;
            // The position marks the thumb's centre: on a track from 100 to 300 with that thumb,
            // position 0 of 20 gives 100 and is clamped to 125. The inner max keeps the upper
            // bound from falling below the lower one, which std::clamp requires.
            m_thumbCentre = std::clamp(extent.m_position / extent.m_total * m_trackLength + m_trackTop,
                                       m_trackTop + m_thumbLength * 0.5f,
                                       std::max(m_trackTop + m_thumbLength * 0.5f, m_trackBottom - m_thumbLength * 0.5f));
        }
        else
        {
            m_thumbLength = m_trackLength;
            scale = m_thumbHeight > 0.0f ? m_trackLength / m_thumbHeight : 1.0f;
            m_thumbCentre = m_trackTop + m_trackLength * 0.5f;
        }
        m_clip.SetX(m_xPosition);
        m_clip.SetY(m_thumbCentre - scale * m_thumbOrigin);
        m_clip.SetScaleY(scale * m_thumbScale * 100.0f);
        m_clip.SetVisible(true);
    }
    else if (m_clip.IsValid())
    {
        m_clip.SetVisible(false);
    }
}

Math::KyVector2 KyMenuItemVerticalScrollBar::ToBarSpace(const Math::KyVector2& screenPoint) const
{
    // The clip's placement values live in its parent clip's space (the
    // owning node's for a root clip); scale and rotation are not undone.
    const Math::KyVector2 menu = KyMenuUtils::ScreenToMenuPoint(screenPoint);
    Math::KyVector3 origin;
    const KyMovieClipRef parent = m_clip.GetParent();
    if (parent.IsValid())
        parent.GetWorldPosition(origin);
    else if (KyMovieClipObject* owner = m_clip.GetOwner())
        origin = owner->GetWorldPosition();
    return {menu.x - origin.x, menu.y - origin.y};
}

bool KyMenuItemVerticalScrollBar::InTrack(const Math::KyVector2& point) const
{
    return point.x >= m_trackLeft && point.x <= m_trackRight && point.y >= m_trackTop && point.y <= m_trackBottom;
}

bool KyMenuItemVerticalScrollBar::HitTestPointer(const Math::KyVector2& point)
{
    return m_bound && m_extent != nullptr && InTrack(ToBarSpace(point));
}

bool KyMenuItemVerticalScrollBar::OnGestureTapLeft(int32_t, const KyInputEvent& event)
{
    if (!m_bound || m_extent == nullptr)
        return false;
    const Math::KyVector2 point = ToBarSpace({event.m_x, event.m_y});
    if (!InTrack(point))
        return false;
    const float half = m_thumbLength * 0.5f;
    // With centre 200 and length 50, a tap at 170 steps up and one at 230 steps down; a tap on the
    // thumb does neither but is still consumed.
    if (point.y < m_thumbCentre - half)
    {
        if (m_stepUp != nullptr)
            m_stepUp(m_target);
    }
    else if (point.y > m_thumbCentre + half)
    {
        if (m_stepDown != nullptr)
            m_stepDown(m_target);
    }
    return true;
}

bool KyMenuItemVerticalScrollBar::OnPointer(int32_t, const KyMenuPointerState& pointer)
{
    if (!m_bound || m_extent == nullptr)
        return false;
    const bool down = KyScrollBarMouseDown();
    const Math::KyVector2 point = ToBarSpace({pointer.m_x, pointer.m_y});
    const float half = m_thumbLength * 0.5f;
    if (!m_dragging)
    {
        const bool overThumb = InTrack(point) && point.y >= m_thumbCentre - half && point.y <= m_thumbCentre + half;
        if (!down || !overThumb)
            return false;
        m_dragging = true;
        // Keeps the grab point on the thumb, so its centre does not jump to the pointer.
        m_dragOffset = point.y - m_thumbCentre;
        return true;
    }
    if (!down)
    {
        m_dragging = false;
        return true;
    }
    const KyMenuItemListBox::ScrollExtent extent = m_extent(m_target);
    // The free travel of the thumb's top edge. With top 100, bottom 300 and length 50 it is 150;
    // pointer 205 grabbed at offset 5 puts the edge at 175, a fraction of 0.5.
    const float range = m_trackBottom - m_thumbLength - m_trackTop;
    if (extent.m_visible < extent.m_total && range > 0.0f && m_drag != nullptr)
        m_drag(m_target, std::clamp(((point.y - m_dragOffset - half) - m_trackTop) / range, 0.0f, 1.0f));
    return true;
}

void KyMenuItemVerticalScrollBar::Destroy()
{
    m_clip = KyMovieClipRef();
    m_bound = false;
    KyMenuItem::Destroy();
}
