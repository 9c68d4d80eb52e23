/*
 * Writes numbers and states onto the named children of HUD clips and reads shown numbers back.
 * Digits are handled by decimal place: the tables list the child names from the ones upwards, and
 * loops carry a place value that grows tenfold per entry. The main counter reaches its children by
 * index through a KyKeptClipNames, so the name list, the digit tables and the index constants must
 * keep one common order. The remaining functions look children up by name or map a value to a
 * frame.
 */
#include "game/mission/hud/KyCounterClips.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "engine/core/KyMenuNetRelay.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/mission/hud/KyKeptClipNames.h"
#include "game/online/KyGameUser.h"

namespace
{
struct CounterDigit
{
    const char* name;
    uint64_t limit;  // the largest value that does not need the next digit
};
// Entry i stands for the place 10^i, so the order must not change. CounterNames repeats these
// names at the same indices.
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
// The number clip has its own child names, such as "onethousands" where the counter has
// "thousands", so the two tables can't be swapped.
const char* const kNumberClipDigits[] = {"ones",         "tens",           "hundreds",
                                         "onethousands", "tenthousands",   "hundredthousands",
                                         "onemillions",  "tenmillions",    "hundredmillions"};
// Indexed by grade; grades 0 and 1 share frame 1.
const int32_t kGradeFrames[] = {1, 1, 20, 45, 58, 71, 85, 94, 99};

// Digit clips show d on frame d and 0 on their last frame (frame 0).
uint16_t DigitFrame(uint64_t value, uint64_t place) { return uint16_t((value / place) % 10); }

// The counter's children in the order of CounterNames: the digits, "max",
// the small digits, "max2" and "coinanim".
constexpr int32_t kMaxName = int32_t(std::size(kCounterDigits));
// With eleven digits and two small ones the indices are "max" 11, the small digits 12 and 13,
// "max2" 14 and "coinanim" 15.
constexpr int32_t kSmallDigitsName = kMaxName + 1;
constexpr int32_t kMax2Name = kSmallDigitsName + int32_t(std::size(kSmallCounterDigits));
constexpr int32_t kCoinName = kMax2Name + 1;

// Sets one row of digits, with first as the index of its ones child in names. For 305 the frames
// are 5, 0 and 3; tens shows because 305 > 9, hundreds because 305 > 99, and thousands hides
// because 305 is not above 999. The ones digit shows even for 0.
template <size_t N>
void ShowDigits(const KyMovieClipRef& counter, const CounterDigit (&digits)[N], int32_t first, uint64_t count,
                KyKeptClipNames& names)
{
    uint64_t place = 1;
    for (size_t i = 0; i < N; ++i)
    {
        KyMovieClipRef digit = names.Child(counter, first + int32_t(i));
        digit.GotoFrame(DigitFrame(count, place), true);
        // Leading zeros hide: a digit shows when the count needs it.
        digit.SetVisible(i == 0 || count > digits[i - 1].limit);
        place *= 10;
    }
}
}  // namespace

KyKeptClipNames KyCounterClips::CounterNames()
{
    // The array sizes are part of these reference types, so adding or removing a table row fails
    // to compile until this list is adapted.
    const CounterDigit (&d)[11] = kCounterDigits;
    const CounterDigit (&s)[2] = kSmallCounterDigits;
    return KyKeptClipNames{d[0].name, d[1].name, d[2].name, d[3].name, d[4].name,  d[5].name,
                           d[6].name, d[7].name, d[8].name, d[9].name, d[10].name, "max",
                           s[0].name, s[1].name, "max2",    "coinanim"};
}

void KyCounterClips::SetCounterDigits(const KyMovieClipRef& counter, uint64_t count, uint64_t smallCount,
                                      bool staticCoin)
{
    // Builds the name keeper anew on each call, which is why a caller that updates often should
    // hold one and use the other overload.
    KyKeptClipNames names = CounterNames();
    SetCounterDigits(counter, count, smallCount, staticCoin, names);
}

void KyCounterClips::SetCounterDigits(const KyMovieClipRef& counter, uint64_t count, uint64_t smallCount,
                                      bool staticCoin, KyKeptClipNames& names)
{
    if (counter.IsEmpty())
        return;
    // The cap itself counts as capped: 99999 shows its five digits together with "max". Larger
    // counts are clamped to it, so the places from "hundredthousands" up stay hidden.
    const bool capped = count >= kCounterMax;
    ShowDigits(counter, kCounterDigits, 0, std::min(count, kCounterMax), names);
    names.Child(counter, kMaxName).SetVisible(capped);
    const bool smallCapped = smallCount >= kSmallCounterMax;
    ShowDigits(counter, kSmallCounterDigits, kSmallDigitsName, std::min(smallCount, kSmallCounterMax), names);
    names.Child(counter, kMax2Name).SetVisible(smallCapped);
    // Without staticCoin the coin is not touched; passing false later does not start its animation
    // again.
    if (staticCoin)
        names.Child(counter, kCoinName).GotoLabel("static", true);
}

void KyCounterClips::SetNumberClip(const KyMovieClipRef& clip, uint64_t number)
{
    if (clip.IsEmpty())
        return;
    const uint64_t shown = std::min<uint64_t>(number, 999999999ull);
    uint16_t digits = 1;
    // Counts digits by dividing: 1234 leaves 123, 12, 1 and 0, which makes 4. Zero skips the loop
    // and keeps 1.
    for (uint64_t rest = number / 10; rest != 0; rest /= 10)
        ++digits;
    // Must come before the children are fetched, since the frame decides which digits are placed.
    // The copy is there because the parameter is const.
    KyMovieClipRef(clip).GotoFrame(digits, true);
    uint64_t place = 1;
    for (uint16_t i = 0; i < uint16_t(std::size(kNumberClipDigits)); ++i)
    {
        // The clip's frame places the digits it needs; those it does not need hide.
        KyMovieClipRef digit = clip.GetChild(kNumberClipDigits[i]);
        digit.SetVisible(i < digits);
        if (i < digits)
            digit.GotoFrame(DigitFrame(shown, place), true);
        place *= 10;
    }
}

namespace
{
// Rebuilds a number from what is on screen. With ones on frame 5, tens on frame 10 and hundreds on
// frame 3 it adds 5 + 0 + 300 = 305. The -1 keeps "nothing shown" apart from a shown 0.
template <class Name, size_t N>
int64_t ReadShownDigits(const KyMovieClipRef& clip, const Name (&places)[N], const char* (*nameOf)(const Name&))
{
    if (clip.IsEmpty())
        return -1;
    int64_t number = 0;
    int64_t place = 1;
    bool any = false;
    // The place grows in the loop header so that skipping a hidden digit still moves on to the
    // next power of ten.
    for (size_t i = 0; i < N; ++i, place *= 10)
    {
        const KyMovieClipRef digit = clip.GetChild(nameOf(places[i]));
        if (!digit.IsValid() || !digit.IsVisible() || digit.GetScaleX() == 0.0f || digit.GetScaleY() == 0.0f)
            continue;
        number += int64_t(digit.GetCurrentFrame() % 10) * place;
        any = true;
    }
    return any ? number : -1;
}
// These two adapters let the one template read a table of structs and a table of plain strings.
const char* CounterName(const CounterDigit& digit) { return digit.name; }
const char* NumberName(const char* const& name) { return name; }
}  // namespace

int64_t KyCounterClips::GetShownCount(const KyMovieClipRef& counter)
{
    // Reads the digits alone, so a count that was capped comes back as 99999.
    return ReadShownDigits(counter, kCounterDigits, &CounterName);
}

int64_t KyCounterClips::GetShownNumber(const KyMovieClipRef& clip)
{
    return ReadShownDigits(clip, kNumberClipDigits, &NumberName);
}

void KyCounterClips::SetFourDigits(const KyMovieClipRef& clip, uint32_t number)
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
        // The visibility of "ones" is left as the clip has it, so 0 can still be read; 57 hides
        // thousands and hundreds and shows 5 and 7.
        if (digit.place != 1)
            child.SetVisible(number > digit.above);
    }
}

void KyCounterClips::SetLivesCounter(const KyMovieClipRef& clip, uint32_t lives, uint32_t capacity)
{
    KyMovieClipRef livesClip = clip.IsEmpty() ? KyMovieClipRef() : clip.GetChild("lives");
    if (livesClip.IsEmpty())
        return;
    // The digit stops at 9 while "max3" compares the real value, so 12 lives of 99 show 9 without
    // the mark.
    livesClip.GetChild("ones").GotoFrame(uint16_t(std::min<uint32_t>(lives, 9)), true);
    livesClip.GetChild("max3").SetVisible(lives >= capacity);
}

int32_t KyCounterClips::GetConnectionQualityFrame(int32_t oneWayMs)
{
    // 175 gives 3, 176 and 350 give 2, 351 gives 1.
    if (oneWayMs < 176)
        return 3;
    return oneWayMs <= 350 ? 2 : 1;
}

int32_t KyCounterClips::GetGradeFrame(int32_t grade)
{
    // The range is checked before indexing, and a grade outside it uses entry 0, frame 1.
    return kGradeFrames[grade >= 0 && grade < int32_t(std::size(kGradeFrames)) ? grade : 0];
}

void KyCounterClips::UpdateWifiIndicator(const KyMovieClipRef& clip, const KyGameUserBase* user)
{
    if (clip.IsEmpty())
        return;
    // 0: hidden; else the frame every mark shows.
    uint16_t frame = 0;
    const IKyMenuSessionLink* link = KyMenuNetRelay::GetSessionLink();
    // Gives null for a null user and for one that is not a KyGameUser; both then end with the
    // marks hidden.
    const auto* gameUser = dynamic_cast<const KyGameUser*>(user);
    uint32_t roundTrip = 0;
    // A local player also needs a round trip value and an active session before he gets frame 3.
    // For others the round trip is halved to a one-way time: 400 ms becomes 200, which is frame 2.
    if (gameUser != nullptr && gameUser->GetNetPlayerRoundTrip(roundTrip) && link != nullptr &&
        link->IsNetworkSessionActive())
        frame = uint16_t(gameUser->IsNetPlayerLocal() ? 3 : GetConnectionQualityFrame(int32_t(roundTrip / 2u)));
    // A clip can place the mark more than once (a card's frames each place
    // their own): every copy follows the user, so none stays on its first
    // frame where nothing shows a connection.
    clip.ForEachDescendantByExportName(
        "ui.wifi",
        [](void* shown, const KyMovieClipRef& found) {
            // Points at the local frame variable of the enclosing function; the lambda captures
            // nothing and gets its value this way.
            const uint16_t at = *static_cast<const uint16_t*>(shown);
            KyMovieClipRef mark = found;
            mark.GotoFrame(at == 0 ? 1 : at, true);
            mark.SetVisible(at != 0);
        },
        &frame);
}
