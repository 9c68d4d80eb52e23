/*
 * Runs a countdown and draws it on a movie clip held by a child image. Tick hides the image while
 * no total time is set; otherwise it lowers the remaining time unless paused, then updates the
 * digits and the clock from it. Without a clip the counting still goes on and only the drawing is
 * skipped.
 */
#include "game/story/KyPlayerSetupTimerMenuItem.h"

#include <cmath>

#include "engine/core/KyEngine.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"

KY_DEFINE_TYPE_RECORD(KyPlayerSetupTimerMenuItem, KyMenuItem::GetStaticType())

namespace
{
// What the clip shows before its first start.
constexpr uint16_t kTimerIdleFrame = 100;
constexpr int32_t kTimerIdleDigits = 42;
}  // namespace

KyPlayerSetupTimerMenuItem::KyPlayerSetupTimerMenuItem()
{
    SetItemFlag(kItemFocusable, false);
    const KyEngine* engine = KyEngine::GetInstance();
    const float width = engine != nullptr && engine->GetGameViewWidth() > 0 ? float(engine->GetGameViewWidth()) : 1280.0f;
    const float height =
        engine != nullptr && engine->GetGameViewHeight() > 0 ? float(engine->GetGameViewHeight()) : 720.0f;
    m_image = new KyMenuItemImage(kClipName);
    m_image->SetPosition(width * 0.5f, height * 0.5f);
    if (KyMovieClipObject* clip = m_image->GetClip())
    {
        clip->GotoAndPlay(kTimerIdleFrame);
        SetDigits(kTimerIdleDigits);
        m_image->SetVisible(false);
    }
    AddChild(m_image, 0);
}

void KyPlayerSetupTimerMenuItem::Destroy()
{
    // Cleared before the base class tears down, so a later Tick or SetDigits finds null and draws
    // nothing.
    m_image = nullptr;
    KyMenuItem::Destroy();
}

void KyPlayerSetupTimerMenuItem::SetDigits(int32_t number)
{
    m_shownNumber = number;
    KyMovieClipObject* clip = m_image != nullptr ? m_image->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    // Frame 0 selects a digit clip's last frame, which holds the 0.
    clip->GetChildByPath("ones").GotoFrame(uint16_t(number % 10), false);
    // Only the last two digits are shown: 42 gives tens 4 and ones 2, while 105 shows 05.
    clip->GetChildByPath("tens").GotoFrame(uint16_t((uint32_t(number) / 10u) % 10u), false);
}

void KyPlayerSetupTimerMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    KyMovieClipObject* clip = m_image != nullptr ? m_image->GetClip() : nullptr;
    if (m_totalTime <= 0.0f)
    {
        if (clip != nullptr)
            m_image->SetVisible(false);
        return;
    }
    if (!m_paused)
    {
        m_remainingTime -= dt;
        // The clamp to exactly 0 matters, because IsExpired compares with == 0.0f.
        if (m_remainingTime <= 0.0f)
            m_remainingTime = 0.0f;
    }
    if (clip == nullptr)
        return;
    m_image->SetVisible(true);
    SetDigits(int32_t(m_remainingTime) + 1);
    KyMovieClipRef sweep = clip->GetChildByPath("clock");
    const float frames = float(sweep.GetTotalFrames());
    // The sweep moves forward as time falls: with 60 frames and 9.25 s left, 60 * 0.75 + 1 selects
    // frame 46.
    sweep.GotoFrame(uint16_t(frames * (1.0f - std::fmod(m_remainingTime, 1.0f)) + 1.0f), false);
}
