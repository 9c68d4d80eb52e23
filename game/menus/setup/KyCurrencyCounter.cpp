/*
 * Draws an amount on a counter clip and moves it towards a target over time. CountTo only records
 * the count; Update advances the clock, gets the amount from ValueAt and draws it through Show,
 * until the target is reached and Stop clears the count.
 */
#include "game/menus/setup/KyCurrencyCounter.h"

#include "game/mission/hud/KyCounterClips.h"

void KyCurrencyCounter::Bind(const KyMovieClipRef& base, const char* path)
{
    m_baseClip = base;
    m_counterPath = path != nullptr ? path : "";
}

KyMovieClipRef KyCurrencyCounter::Counter() const
{
    return m_counterPath.IsEmpty() ? m_baseClip : m_baseClip.FindByPath(m_counterPath.CStr());
}

void KyCurrencyCounter::SetValue(uint64_t value, uint64_t second)
{
    m_second = second;
    if (!m_counting)
        Show(value, true);
}

void KyCurrencyCounter::CountTo(uint64_t from, uint64_t to, float duration, float delay)
{
    // The negated test also refuses a NaN duration; a count already running goes on unchanged.
    if (!(duration > 0.0f))
        return;
    m_from = from;
    m_to = to;
    m_duration = duration;
    m_delay = delay;
    m_elapsed = 0.0f;
    m_counting = true;
}

void KyCurrencyCounter::Stop()
{
    m_from = 0;
    m_to = 0;
    m_counting = false;
    m_elapsed = 0.0f;
    m_duration = 0.0f;
    m_delay = 0.0f;
}

// Counting from 100 to 200 with duration 2 and delay 0.5, an elapsed time of 1.25 gives progress
// 0.75 / 1.5 = 0.5 and so 150.
uint64_t KyCurrencyCounter::ValueAt(uint64_t from, uint64_t to, float elapsed, float duration, float delay)
{
    float progress = 0.0f;
    // A delay at or past the duration jumps to the target once it is over,
    // so that every count ends.
    if (elapsed > delay)
    {
        const float span = duration - delay;
        progress = span > 0.0f ? (elapsed - delay) / span : 1.0f;
        progress = progress < 0.0f ? 0.0f : progress > 1.0f ? 1.0f : progress;
    }
    // Returning the target itself avoids the rounding of double for very large amounts, and Update
    // relies on this exact value to stop.
    if (progress >= 1.0f)
        return to;
    // The step is signed, so a count down moves down instead of wrapping
    // through the unsigned difference.
    const double step = (to >= from ? double(to - from) : -double(from - to)) * double(progress);
    return step >= 0.0 ? from + uint64_t(step) : from - uint64_t(-step);
}

void KyCurrencyCounter::Update(float dt)
{
    if (!m_counting)
        return;
    m_elapsed += dt;
    const uint64_t value = ValueAt(m_from, m_to, m_elapsed, m_duration, m_delay);
    Show(value, false);
    KyMovieClipRef coin = Counter().GetChild("coinanim");
    if (!coin.IsPlaying() || coin.GetCurrentFrame() >= coin.GetTotalFrames())
        coin.GotoAndPlayLabel("update");
    if (value == m_to)
        Stop();
}

void KyCurrencyCounter::Show(uint64_t value, bool settle)
{
    m_shown = value;
    KyCounterClips::SetCounterDigits(Counter(), value, m_second, settle);
}
