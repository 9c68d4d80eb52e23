// The level HUD's numbers: score, multiplier, currency, level timer and wave
// counter, each shown on digit clips (digit d on frame d, 0 on the last frame).
#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>

#include "engine/render/KyMovieClipObject.h"
#include "game/mission/hud/KyCounterClips.h"
#include "game/mission/hud/KyLevelHudComponent.h"
#include "game/mission/hud/KyLevelHudComponent_local.h"
#include "game/online/KyGameUser.h"

using namespace KyLevelHudLocal;

namespace
{
// The currency digits above what a counter shows.
const char* const kCounterHighCurrencyDigits[] = {"hundredthousands", "millions",  "tenmillions",
                                                  "hundredmillions",  "billions",  "tenbillions"};
}  // namespace

// Digit 0 is the ones place and each pass divides by ten, so 1234 puts 4, 3, 2, 1 on the first
// four digits and hides the rest. The cap applies to what is drawn, while m_score keeps the full
// value.
void KyLevelHudComponent::SetScore(uint64_t score)
{
    KyMovieClipObject* bar = m_objectiveBarClip.Get();
    // Stored ahead of the clip check, so the score is kept even while there is no bar to draw it
    // on.
    m_score = score;
    if (bar == nullptr)
        return;
    const uint64_t shown = std::min(score, kMaxScore);
    uint64_t v = shown;
    const KyMovieClipRef top(bar->GetClip(), bar);
    // The score arrives every tick (the multiplier decays) and mostly the
    // same: the digits are found in one walk, and a digit already on its
    // frame is not sent there again.
    KyMovieClipRef digits[kScoreDigitCount];
    m_scoreNames.Children(top, 0, kScoreDigitCount, digits);
    for (int32_t i = 0; i < kScoreDigitCount; ++i)
    {
        m_scoreDigitFrames[i].Goto(digits[i], uint16_t(v % 10));
        // v has not been divided yet here, so it still holds this place and those above it: the
        // zeros inside 1050 stay visible, leading zeros do not. The i == 0 case keeps a single 0
        // for an empty score.
        digits[i].SetVisible(m_scoreShown && (i == 0 || v != 0));
        v /= 10;
    }
    KyMovieClipRef commas[4];
    m_barNames.Children(top, kBarCommaThousandsName, 4, commas);
    // The commas test shown, because the loop above has divided v down.
    commas[0].SetVisible(m_scoreShown && shown >= 1000ull);
    commas[1].SetVisible(m_scoreShown && shown >= 1000000ull);
    commas[2].SetVisible(m_scoreShown && shown >= 1000000000ull);
    commas[3].SetVisible(m_scoreShown && shown > 999999999999ull);
}

// A multiplier of 250 gives frame 3. The clamp puts negative values on frame 1 and 800 or more on
// frame 9.
void KyLevelHudComponent::SetMultiplier(int32_t multiplier, float fraction)
{
    KyMovieClipRef multi = BarChild(m_objectiveBarClip.Get(), kBarMultiplierName);
    if (m_hide[kHideMultiplier] > 0)
    {
        multi.GotoFrame(1, true);
        return;
    }
    multi.GotoFrame(uint16_t(std::clamp(multiplier / 100 + 1, 1, 9)), true);
    // The bar is a child of the multiplier clip, so it is looked up after that clip has changed
    // frame.
    KyMovieClipRef bar = m_barNames.Child(multi, kBarMultiplierBarName);
    const int32_t frames = bar.GetTotalFrames();
    if (frames > 1)
    {
        // A share that is not a number shows the full bar.
        const float share = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 1.0f;
        // The bar runs backwards: a full share is frame 1, an empty one the last frame. With 11
        // frames a share of 0.25 gives 0.75 * 10 + 0.5 = 8, plus 1, so frame 9.
        const int32_t frame = int32_t((1.0f - share) * float(frames - 1) + 0.5f) + 1;
        bar.GotoFrame(uint16_t(frame > 0 ? frame : 0), true);
    }
}

void KyLevelHudComponent::UpdateCurrency()
{
    KyMovieClipRef currency = Child(m_objectiveBarClip.Get(), "currency");
    m_shownCurrency = HeldCoins();
    KyCounterClips::SetCounterDigits(currency, m_shownCurrency, 0, false);
    for (const char* name : kCounterHighCurrencyDigits)
        currency.GetChild(name).SetVisible(false);
    currency.SetVisible(m_hide[kHideCurrency] < 1);
}

KyMovieClipRef KyLevelHudComponent::BarChild(KyMovieClipObject* bar, int32_t name)
{
    return bar != nullptr ? m_barNames.Child(KyMovieClipRef(bar->GetClip(), bar), name) : KyMovieClipRef();
}

void KyLevelHudComponent::HideTimerDigits(KyMovieClipObject* bar)
{
    // The loop relies on the digit name ids being consecutive.
    for (int32_t i = kBarTimerFirstName; i < kBarTimerFirstName + kTimerDigitCount; ++i)
        BarChild(bar, i).SetVisible(false);
    BarChild(bar, kBarTimerFormatName).SetVisible(false);
}

// The digits are minutes, seconds and hundredths, two each: 83.5 seconds becomes 0 1, 2 3, 5 0.
void KyLevelHudComponent::UpdateLevelTimer()
{
    KyMovieClipObject* bar = m_objectiveBarClip.Get();
    if (bar == nullptr)
        return;
    if (m_hide[kHideTimer] > 0 || (m_timerFlags & 1) == 0)
    {
        HideTimerDigits(bar);
        return;
    }
    uint32_t digits[6] = {0, 0, 0, 0, 0, 0};
    const float x = m_playTime;
    // A zero, negative or NaN time fails this test and leaves all six digits at 0.
    if (x > 0.0f)
    {
        // The limit is applied before the cast, since converting a float too large for int32_t is
        // undefined. From 6000 seconds on the timer stands at 99 59 99.
        const int32_t s = x >= 6000.0f ? 6000 : int32_t(x);
        if (s > 5999)
        {
            const uint32_t full[6] = {9, 9, 5, 9, 9, 9};
            std::copy(std::begin(full), std::end(full), digits);
        }
        else
        {
            // The float product can round across a whole second, hence the clamp to 0..99 where c
            // is split.
            const int32_t c = int32_t(x * 100.0f) - 100 * s;
            digits[0] = uint32_t(s / 600);
            digits[1] = uint32_t(s / 60 - 10 * (s / 600));
            digits[2] = uint32_t((s % 60) / 10);
            digits[3] = uint32_t(s % 10);
            digits[4] = uint32_t(std::clamp(c, 0, 99) / 10);
            digits[5] = uint32_t(std::clamp(c, 0, 99) % 10);
        }
    }
    // The single lookup below depends on both facts: one digit per name, and the format's id right
    // after the last digit, so that it lands in shown[kTimerDigitCount].
    static_assert(std::size(digits) == kTimerDigitCount);
    static_assert(kBarTimerFormatName == kBarTimerFirstName + kTimerDigitCount);
    // The digits and the format after them, in one walk.
    KyMovieClipRef shown[kTimerDigitCount + 1];
    m_barNames.Children(KyMovieClipRef(bar->GetClip(), bar), kBarTimerFirstName, kTimerDigitCount + 1, shown);
    for (int32_t i = 0; i < kTimerDigitCount; ++i)
    {
        shown[i].SetVisible(true);
        m_timerDigitFrames[i].Goto(shown[i], uint16_t(std::min<uint32_t>(digits[i], 10)));
    }
    shown[kTimerDigitCount].SetVisible(true);
}

void KyLevelHudComponent::UpdateWaveCounter()
{
    KyMovieClipObject* wave = m_waveProgressClip.Get();
    if (!m_waveMode || wave == nullptr)
        return;
    const uint32_t w = m_waveNumber;
    // The clip "ones" takes the number of tens and "tens" the units: wave 7 sends "ones" to frame
    // 10, which shows 0, and "tens" to frame 7.
    ChildFrame(wave, "ones", uint16_t(w / 10 == 0 ? 10 : w / 10));
    ChildFrame(wave, "tens", uint16_t(w % 10));
    const uint32_t next = w + 1;
    // The next number is shown up to 10. On wave 9 it reads 1 and 0; from wave 10 on both clips
    // are hidden.
    ChildVisible(wave, "onesnext", next <= 10);
    ChildVisible(wave, "tensnext", next <= 10);
    if (next <= 10)
    {
        ChildFrame(wave, "onesnext", uint16_t(next / 10 == 0 ? 10 : next / 10));
        ChildFrame(wave, "tensnext", uint16_t(next % 10));
    }
}
