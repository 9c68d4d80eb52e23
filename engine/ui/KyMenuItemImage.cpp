/*
 * Wraps one movie clip as a menu item: the constructors obtain the clip by name or by cloning and
 * attach it as a child, and size, taps and teardown then go through the clip handle. If there is
 * no clip, the base item's size is used and taps are refused.
 */
#include "engine/ui/KyMenuItemImage.h"

#include "engine/input/KyInputDispatcher.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuUtils.h"

KY_DEFINE_TYPE_RECORD(KyMenuItemImage, KyMenuItem::GetStaticType())

KyMenuItemImage::KyMenuItemImage(KyMovieClipObject* existing)
{
    KyMovieClipHandle::CloneMovieClip(m_clip, existing);
    AttachClip();
}

KyMenuItemImage::KyMenuItemImage(const char* clipName)
{
    KyMovieClipHandle::NewMovieClip(m_clip, clipName);
    AttachClip();
}

KyMenuItemImage::KyMenuItemImage(const char* clipName, uint16_t frame)
{
    KyMovieClipHandle::NewMovieClip(m_clip, clipName);
    // The frame is chosen before the clip is attached, so it never joins the item on another
    // frame.
    if (KyMovieClipObject* clip = m_clip.Get())
        clip->GotoAndStop(frame, false);
    AttachClip();
}

void KyMenuItemImage::AttachClip()
{
    if (KyMovieClipObject* clip = m_clip.Get())
        AddChild(clip, 0);
}

float KyMenuItemImage::GetWidth() const
{
    const KyMovieClipObject* clip = m_clip.Get();
    return clip != nullptr ? clip->GetWidth() : KyMenuItem::GetWidth();
}

float KyMenuItemImage::GetHeight() const
{
    const KyMovieClipObject* clip = m_clip.Get();
    return clip != nullptr ? clip->GetHeight() : KyMenuItem::GetHeight();
}

void KyMenuItemImage::Destroy()
{
    if (m_clip.Get() != nullptr)
        m_clip.RemoveFromParentAndRelease();
    KyMenuItem::Destroy();
}

bool KyMenuItemImage::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    KyMovieClipObject* clip = m_clip.Get();
    if (m_tapCallback == nullptr || clip == nullptr)
        return false;
    // The event holds screen coordinates, which must be converted to menu space before the bounds
    // test.
    const Math::KyVector2 point = KyMenuUtils::ScreenToMenuPoint(Math::KyVector2(event.m_x, event.m_y));
    if (!KyMenuUtils::IsPointInClipBounds(KyMovieClipRef(clip->GetClip(), clip), point))
        return false;
    return m_tapCallback(m_tapUserData, user);
}

void KyMenuItemImage::AddFocusUser(int32_t user, int32_t direction)
{
    // Replaces whatever colour transform the item had. SetFocusTints only stores its values, so
    // new tints show from the next focus change.
    SetColorTransform(KyColorTransform::FromRGBA32(m_focusedTint));
    KyMenuItem::AddFocusUser(user, direction);
}

void KyMenuItemImage::RemoveFocusUser(int32_t user)
{
    SetColorTransform(KyColorTransform::FromRGBA32(m_unfocusedTint));
    KyMenuItem::RemoveFocusUser(user);
}
