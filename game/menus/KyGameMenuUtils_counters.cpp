// Digit counters, the player panels' places and the small clips shared by
// the menus and the level HUD.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "engine/core/KyLog.h"
#include "engine/core/KyVector3.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/menus/KyGameMenuUtils.h"

namespace
{
// One digit child of a counter clip. Rows run from the ones upwards, because ShowDigits multiplies
// the place by ten per row and looks at the previous row's limit.
struct CounterDigit
{
    const char* name;
    uint64_t limit;  // the largest value that does not need the next digit
};
const CounterDigit kCounterDigits[] = {
    {"ones", 9ull},
    {"tens", 99ull},
    {"hundreds", 999ull},
    {"thousands", 9999ull},
    {"tenthousands", 99999ull},
    {"hundredthousands", 999999ull},
    {"millions", 9999999ull},
    {"tenmillions", 99999999ull},
    {"hundredmillions", 999999999ull},
    {"billions", 9999999999ull},
    {"tenbillions", 99999999999ull},
};
const CounterDigit kSmallCounterDigits[] = {{"ones2", 9ull}, {"tens2", 99ull}};
// The digit children of a number clip, ones first. Some names differ from the counter's
// ("onethousands", not "thousands"), so the two tables cannot be shared.
const char* const kNumberClipDigits[] = {"ones",         "tens",           "hundreds",
                                         "onethousands", "tenthousands",   "hundredthousands",
                                         "onemillions",  "tenmillions",    "hundredmillions"};
// Indexed by grade; the values equal the first nine entries of kGradePercentiles.
const int32_t kGradeFrames[] = {1, 1, 20, 45, 58, 71, 85, 94, 99};
const int32_t kPanelOrder[] = {2, 0, 1, 3};

// The player panels' places, filled from the placement clip.
float g_panelPositions[4][3] = {};

// Digit clips show d on frame d and 0 on their last frame (frame 0).
uint16_t DigitFrame(uint64_t value, uint64_t place) { return uint16_t((value / place) % 10); }

// Draws one digit per row and hides leading zeros. For 120 the ones go to frame 0, the tens to 2
// and the hundreds to 1; the thousands hide because 120 is not above 999. The ones stay visible,
// so a count of 0 still shows a digit.
template <size_t N>
void ShowDigits(const KyMovieClipRef& counter, const CounterDigit (&digits)[N], uint64_t count)
{
    uint64_t place = 1;
    for (size_t i = 0; i < N; ++i)
    {
        KyMovieClipRef digit = counter.GetChild(digits[i].name);
        digit.GotoFrame(DigitFrame(count, place), true);
        // Leading zeros hide: a digit shows when the count needs it.
        digit.SetVisible(i == 0 || count > digits[i - 1].limit);
        place *= 10;
    }
}
}  // namespace

// Draws two independent numbers on one clip: count on the plain digit children and smallCount on
// those ending in "2", each with its own limit and "max" mark.
void KyGameMenuUtils::SetCounterDigits(const KyMovieClipRef& counter, uint64_t count, uint64_t smallCount,
                                       bool staticCoin)
{
    if (counter.IsEmpty())
        return;
    // The mark appears at the limit itself, not just above it. The digits are drawn from the
    // clamped count, so a larger one cannot show only its low digits.
    const bool capped = count >= kCounterMax;
    ShowDigits(counter, kCounterDigits, std::min(count, kCounterMax));
    counter.GetChild("max").SetVisible(capped);
    const bool smallCapped = smallCount >= kSmallCounterMax;
    ShowDigits(counter, kSmallCounterDigits, std::min(smallCount, kSmallCounterMax));
    counter.GetChild("max2").SetVisible(smallCapped);
    if (staticCoin)
        counter.GetChild("coinanim").GotoLabel("static", true);
}

void KyGameMenuUtils::SetNumberClip(const KyMovieClipRef& clip, uint64_t number)
{
    if (clip.IsEmpty())
        return;
    // Nine digit children exist, so the value shown stops at nine nines.
    const uint64_t shown = std::min<uint64_t>(number, 999999999ull);
    uint16_t digits = 1;
    for (uint64_t rest = number / 10; rest != 0; rest /= 10)
        ++digits;
    // The clip's own frame is its digit count: 4072 selects frame 4, then the ones show 2, the
    // tens 7, the hundreds 0 and "onethousands" 4. The count comes from the unclamped number, so
    // 1234567890 selects frame 10, and the loop below is bounded by the name table.
    KyMovieClipRef(clip).GotoFrame(digits, true);
    uint64_t place = 1;
    for (uint16_t i = 0; i < std::min<uint16_t>(digits, uint16_t(std::size(kNumberClipDigits))); ++i)
    {
        clip.GetChild(kNumberClipDigits[i]).GotoFrame(DigitFrame(shown, place), true);
        place *= 10;
    }
}

// Shows the low four digits without a cap, so the number should stay below 10000. For 305 the
// thousands hide and the tens stay visible as a zero, because 305 is above 9.
void KyGameMenuUtils::SetFourDigits(const KyMovieClipRef& clip, uint32_t number)
{
    if (clip.IsEmpty())
        return;
    const struct
    {
        const char* name;
        uint32_t place;
        uint32_t above;
    } digits[] = {{"thousands", 1000, 999}, {"hundreds", 100, 99}, {"tens", 10, 9}, {"ones", 1, 0}};
    for (const auto& digit : digits)
    {
        KyMovieClipRef child = clip.GetChild(digit.name);
        child.GotoFrame(uint16_t((number / digit.place) % 10), true);
        if (digit.place != 1)
            child.SetVisible(number > digit.above);
    }
}

// One digit is available, so more than 9 lives still show 9. The "max3" mark compares the real
// lives with the capacity, and 0 of 0 counts as full.
void KyGameMenuUtils::SetLivesCounter(const KyMovieClipRef& clip, uint32_t lives, uint32_t capacity)
{
    KyMovieClipRef livesClip = clip.IsEmpty() ? KyMovieClipRef() : clip.GetChild("lives");
    if (livesClip.IsEmpty())
        return;
    livesClip.GetChild("ones").GotoFrame(uint16_t(std::min<uint32_t>(lives, 9)), true);
    livesClip.GetChild("max3").SetVisible(lives >= capacity);
}

// Takes the delay one way, not the round trip: up to 175 ms gives 3, 176 to 350 gives 2 and
// anything longer gives 1.
int32_t KyGameMenuUtils::GetConnectionQualityFrame(int32_t oneWayMs)
{
    if (oneWayMs < 176)
        return 3;
    return oneWayMs <= 350 ? 2 : 1;
}

// A grade outside 0-8 falls back to the frame of grade 0; grade 6 gives frame 85.
int32_t KyGameMenuUtils::GetGradeFrame(int32_t grade)
{
    return kGradeFrames[grade >= 0 && grade < int32_t(std::size(kGradeFrames)) ? grade : 0];
}

// An invalid player gets 0, which is also the real place of player 1, so callers that must tell
// them apart check the range first.
int32_t KyGameMenuUtils::GetPanelOrder(int32_t player) { return player >= 0 && player < 4 ? kPanelOrder[player] : 0; }

// Until this has run the places are all zero. When the clip cannot be made they stay as they were,
// and a missing panel skips just its own entry.
void KyGameMenuUtils::InitializePlayerSetupClipPositions()
{
    static constexpr const char* kFunction = "KyGameMenuUtils::InitializePlayerSetupClipPositions";
    KyMovieClipHandle handle;
    KyMovieClipHandle::NewMovieClip(handle, "ui.playersetup.placement");
    KyMovieClipObject* clip = handle.Get();
    if (clip == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction,
              "Failed to create clip ui.playersetup.placement, which is needed for player setup item placement");
        return;
    }
    // The parent is centred first (640, 360), because the world positions read below depend on
    // where it stands.
    clip->SetPosition(1280.0f * 0.5f, 720.0f * 0.5f);
    for (int32_t i = 0; i < 4; ++i)
    {
        char name[8];
        std::snprintf(name, sizeof(name), "p%d", i);
        KyMovieClipRef panel = clip->FindDescendantByName(name);
        if (panel.IsEmpty())
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to get internal clip %s from ui.playersetup.placement",
                  "p%d");
            continue;
        }
        Math::KyVector3 position;
        panel.GetWorldPosition(position);
        g_panelPositions[i][0] = position.x;
        g_panelPositions[i][1] = position.y;
        g_panelPositions[i][2] = position.z;
    }
}

void KyGameMenuUtils::GetPlayerSetupClipPosition(int32_t index, float (&out)[3])
{
    for (int32_t axis = 0; axis < 3; ++axis)
        out[axis] = index >= 0 && index < 4 ? g_panelPositions[index][axis] : 0.0f;
}

void KyGameMenuUtils::GetPlayerSetupClipPositionInOrder(int32_t player, float (&out)[3])
{
    // Checked here because GetPanelOrder would turn an invalid player into place 0 and so return a
    // real panel's position.
    if (player < 0 || player > 3)
    {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    GetPlayerSetupClipPosition(GetPanelOrder(player), out);
}
