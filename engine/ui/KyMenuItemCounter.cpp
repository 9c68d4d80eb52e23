/*
 * Shows the time left on a running game timer as two digits of a movie clip. Each tick of the item
 * hands the timer's value to its digit display, which makes the clip when first needed and sets
 * the frames of its "ones" and "tens" children. When the timer is unset or not running, the clip
 * is released.
 */
#include "engine/ui/KyMenuItemCounter.h"

#include <cmath>

#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"

KY_DEFINE_TYPE_RECORD(KyMenuItemCounter, KyMenuItem::GetStaticType())

void KyMenuDigitDisplay::Update(float value, float remaining, KyRenderContext* context, KyMenuItem* owner)
{
    (void)context;
    // Written as a negated test so that a value that is not a number releases the clip too.
    if (!(remaining > 0.0f))
    {
        Release();
        return;
    }
    // The name and start frame are read only here, so SetClip does not change a clip that is
    // already showing.
    if (m_clip.Get() == nullptr)
    {
        if (m_name.Length() == 0)
        {
            Release();
            return;
        }
        KyMovieClipHandle::NewMovieClip(m_clip, m_name.CStr());
        KyMovieClipObject* clip = m_clip.Get();
        if (clip == nullptr)
            return;
        clip->GotoAndStop(uint16_t(m_startFrame), true);
        if (owner != nullptr)
            owner->AddChild(clip, 0);
    }
    KyMovieClipObject* clip = m_clip.Get();
    if (clip == nullptr)
        return;
    // Negative or huge values (not a number included) show 0.
    const double whole = std::isfinite(value) && value > 0.0f ? std::floor(double(value)) : 0.0;
    // Taking the remainder before the cast keeps large values within the integer's range. A value
    // of 137.8 gives 37: ones 7, tens 3.
    const int64_t number = int64_t(std::fmod(whole, 100.0));
    clip->GetChildByName("ones").GotoFrame(uint16_t(number % 10), true);
    clip->GetChildByName("tens").GotoFrame(uint16_t((number / 10) % 10), true);
    if (owner == nullptr)
        clip->Tick(0.0f);
}

void KyMenuDigitDisplay::Release()
{
    if (m_clip.GetId() != 0)
        m_clip.RemoveFromParentAndRelease();
}

void KyMenuDigitDisplay::RenderAt(float x, float y, float z, KyRenderer* renderer, KyRenderContext* context)
{
    KyMovieClipObject* clip = m_clip.Get();
    if (clip == nullptr)
        return;
    clip->SetPositionXYZ({x, y, z});
    clip->Render(renderer, context);
}

KyMenuItemCounter::KyMenuItemCounter() { SetVisible(false); }

KyMenuItemCounter::~KyMenuItemCounter() = default;

void KyMenuItemCounter::Tick(float dt)
{
    if (m_timer && m_timer->IsRunning())
        m_digits.Update(m_timer->GetRemaining(), m_timer->GetPeriod() - m_timeOffset, nullptr, this);
    else
        m_digits.Release();
    KyMenuItem::Tick(dt);
}

void KyMenuItemCounter::Destroy()
{
    m_digits.Release();
    KyMenuItem::Destroy();
}
