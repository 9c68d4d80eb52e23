#pragma once

#include <cstdint>

class KyGameUserBase;
class KyKeptClipNames;
class KyMovieClipRef;

// The digit counters and small indicator clips of the level HUD and its
// screens: each shows a number or a state on the children of a clip.
// An empty clip is left alone.
namespace KyCounterClips
{
// The most a counter shows; a count above kCounterMax - 1 shows kCounterMax
// with the "max" child.
constexpr uint64_t kCounterMax = 99999;
// The small counter's most.
constexpr uint64_t kSmallCounterMax = 99;
// Shows count on the eleven digit children "ones" .. "tenbillions" of the
// counter (a digit clip shows d on frame d, 0 on its last frame), leading
// zeros hidden, "max" while the count is capped; the small count likewise on
// "ones2" and "tens2" with "max2"; with staticCoin "coinanim" goes to its
// label "static".
void SetCounterDigits(const KyMovieClipRef& counter, uint64_t count, uint64_t smallCount, bool staticCoin);
// The same through the kept ids of the counter's children's names (a keeper
// from CounterNames, kept by a caller that sets its counter every tick).
void SetCounterDigits(const KyMovieClipRef& counter, uint64_t count, uint64_t smallCount, bool staticCoin,
                      KyKeptClipNames& names);
KyKeptClipNames CounterNames();
// The clip goes to the frame of the number's digit count (1 for 0-9); the
// digit children "ones" .. "hundredmillions" show the number (at most 999999999).
void SetNumberClip(const KyMovieClipRef& clip, uint64_t number);
// What a player reads on the digit children: the digits that show (visible
// and not scaled to nothing) as one number, each place by its frame (the
// last frame, 10, the 0); -1 when no digit shows. The counter's places are
// "ones" .. "tenbillions", the number clip's "ones" .. "hundredmillions".
int64_t GetShownCount(const KyMovieClipRef& counter);
int64_t GetShownNumber(const KyMovieClipRef& clip);
// "thousands", "hundreds", "tens", "ones"; the higher ones only when needed.
void SetFourDigits(const KyMovieClipRef& clip, uint32_t number);
// "lives": its "ones" shows min(lives, 9), its "max3" shows when lives reach the capacity.
void SetLivesCounter(const KyMovieClipRef& clip, uint32_t lives, uint32_t capacity);
// The frame of a network quality indicator for a one-way time in ms: 3
// below 176, 2 up to 350, else 1.
int32_t GetConnectionQualityFrame(int32_t oneWayMs);
// Every connection mark placed from "ui.wifi" under the clip: shown for a
// network player in an active network session, frame 3 for a player on this
// machine, else the quality frame of half the player's round trip; hidden
// on frame 1 otherwise (a null user too). The menus reach it as
// KyGameMenuUtils::UpdateWifiIndicator; items below the menus call it here.
void UpdateWifiIndicator(const KyMovieClipRef& clip, const KyGameUserBase* user);
// Grade index 0-8 to its frame (others count as 0).
int32_t GetGradeFrame(int32_t grade);
}  // namespace KyCounterClips
