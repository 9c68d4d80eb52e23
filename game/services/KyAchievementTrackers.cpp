// The game's achievement conditions and the table of its 43 achievements.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>
#include <string_view>

#include "engine/core/KyHash.h"
#include "game/data/KyArmoryUtils.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameObjectiveDataManager.h"
#include "game/data/KyGameObjectiveTemplates.h"
#include "game/data/KyLocalizationStringIds.h"
#include "game/data/KyLevelPlaylist.h"
#include "game/data/KyLevelPlaylistLibrary.h"
#include "game/services/KyAchievementTracker.h"
#include "game/online/KyMetricsManager.h"
#include "game/online/KyMetricsRecords.h"
#include "game/profile/KyGameUserProfileManager_local.h"
#include "game/profile/KyPerformanceScoreDataUtils.h"

namespace KyAchievementTrackerRules
{
using Context = KyAchievementTrackerContext;
using Text = KyStringFixed<64>;

// The running level's statistics of the user; null without them.
const KyPlayerMetrics* Level(const Context& c)
{
    // The range check keeps the index within 0 to 3. The context's default of -1 means no user, so
    // it gives null here like a missing metrics manager, and callers treat null as no level part
    // to add or judge.
    if (c.metrics == nullptr || c.userIndex < 0 || c.userIndex > 3)
        return nullptr;
    return c.metrics->GetPlayerStats(c.userIndex);
}

// Both flags must be off: kills, deaths or damage from a tutorial or a lockbox level do not reach
// the achievements through this check. Trackers that read the lifetime record directly do not pass
// through here.
bool Standard(const Context& c) { return !c.inTutorial && !c.inLockboxLevel; }

// The level statistics that count: on a standard level only.
const KyPlayerMetrics* StandardLevel(const Context& c) { return Standard(c) ? Level(c) : nullptr; }

// True when at least one of the given bits is set, not when all of them are. A caller may pass
// several bits joined, as the level time tracker does, to treat several events alike.
bool Has(const Context& c, uint32_t bits) { return (c.eventMask & bits) != 0; }

// The alien-visible multiplier the game manager took from the settings.
double Multiplier() { return double(KyArmoryUtils::GetDuvevVisibleMultiplier()); }

// Null without a profile. The IsAchieved methods dereference the result unchecked, relying on
// being called only with a profile, while the GetProgress methods have no such promise and must
// test it first.
const KyLifetimeStats* Life(const Context& c) { return c.profile != nullptr ? &c.profile->m_lifetimeStats : nullptr; }

// Adds up the entries of the profile's non-tutorial kill counters. With entries 3, 0 and 4 the
// result is 7. It has the plain function shape that PlayerStatsProgress expects for its lifetime
// part.
uint32_t LifetimeKills(const KyLifetimeStats& life)
{
    uint32_t sum = 0;
    for (uint32_t kills : life.nonTutorialKills)
        sum += kills;
    return sum;
}

// The running level keeps its kills in separate counters, and this sum decides which of them
// count. A counter added to the metrics later stays out of the kill achievements until it is added
// here too.
uint32_t LevelKills(const KyPlayerMetrics& level)
{
    return level.killsSource126 + level.killsSource5OtherGun + level.killsSource5CurrentGun + level.killsSource47 +
           level.killsSource3 + level.killsSource9;
}

// Fills the text and returns the percentage from the same pair, so bar and label agree. 255 of 510
// gives 50. A target of 1 has no useful steps: the percentage is then -1 and the text is empty,
// which is what the first kill and first death achievements show.
int32_t StandardProgress(uint32_t value, uint32_t target, Text& text)
{
    text = KyAchievementTracker::FormatProgressText(value, target);
    return KyAchievementTracker::ComputePercent(value, target);
}

// For conditions that are met or not met with nothing in between. The text is cleared because the
// caller may pass in a buffer that still holds another tracker's text.
int32_t NoProgress(Text& text)
{
    text.Clear();
    return -1;
}

// A lifetime count plus the level's, with the rule shared by the player
// statistics trackers: on a statistics event the level must be a standard
// one with statistics; on a profile event the lifetime count alone.
template <class Lifetime, class LevelPart>
bool PlayerStatsRule(const Context& c, uint32_t target, Lifetime lifetime, LevelPart level)
{
    // The statistics event is tested first and decides alone. If both bits are set and the level
    // does not count, the answer is false even when the lifetime count would be enough; a later
    // update with only the profile bit can still grant it. Example: lifetime 95 plus 5 in the
    // level meets a target of 100.
    if (Has(c, kAchievementEventPlayerStats))
    {
        const KyPlayerMetrics* stats = StandardLevel(c);
        return stats != nullptr && uint32_t(lifetime(*Life(c)) + level(*stats)) >= target;
    }
    if (Has(c, kAchievementEventProfile))
        return uint32_t(lifetime(*Life(c))) >= target;
    return false;
}

// Progress does not look at the event mask: it adds the running level's part whenever that level
// is standard and has statistics. Without a profile the lifetime part is 0, so this can be called
// at any time, unlike PlayerStatsRule.
template <class Lifetime, class LevelPart>
int32_t PlayerStatsProgress(const Context& c, uint32_t target, Text& text, Lifetime lifetime, LevelPart level)
{
    uint32_t value = Life(c) != nullptr ? uint32_t(lifetime(*Life(c))) : 0u;
    if (const KyPlayerMetrics* stats = StandardLevel(c))
        value += uint32_t(level(*stats));
    return StandardProgress(value, target, text);
}

// Floats shown as progress: clamped to 0 .. target and truncated.
int32_t FloatProgress(double amount, float target, Text& text)
{
    // Truncating first keeps the display from running ahead of the condition: 4999.9 of 5000 shows
    // 4999 and 99 percent, not 5000. A negative amount shows 0, because converting a negative
    // double to unsigned is undefined, and the upper clamp keeps large amounts within 32 bits.
    const double shown = std::trunc(amount);
    const uint32_t displayTarget = uint32_t(std::max(target, 0.0f));
    const uint32_t value = shown < 0.0 ? 0u : uint32_t(std::min(shown, double(displayTarget)));
    return StandardProgress(value, displayTarget, text);
}

// Counts kills from the lifetime record and the running level. It has its own condition instead of
// PlayerStatsRule because it judges every event it receives in the same way, without looking at
// the event mask.
class KyKillStandardLevelEnemiesAchievementTracker : public KyAchievementTracker
{
public:
    KyKillStandardLevelEnemiesAchievementTracker(const KyAchievementDefinition& d, uint32_t target)
        : KyAchievementTracker(d), m_target(target)
    {
        // Profile and player statistics events. The base class starts with all bits set, and a
        // derived class cannot name a base member in its initializer list, so each tracker narrows
        // its mask in the constructor body.
        m_interestMask = 0x003;
    }
    bool IsAchieved(const Context& c) const override
    {
        const KyPlayerMetrics* level = Level(c);
        // Level statistics must exist for either event, even when the lifetime count would be
        // enough. What kind of level it is matters only below: on a tutorial or lockbox level the
        // lifetime kills are judged without the level's kills.
        if (level == nullptr)
            return false;
        uint32_t total = LifetimeKills(*Life(c));
        if (Standard(c))
            total += LevelKills(*level);
        return total >= m_target;
    }
    int32_t GetProgress(const Context& c, Text& text) const override
    {
        // The two counting functions are passed as they are, so the displayed count and IsAchieved
        // take their kills from the same sums.
        return PlayerStatsProgress(c, m_target, text, LifetimeKills, LevelKills);
    }

private:
    uint32_t m_target;
};

// Ability uses, lifetime plus level. The two static functions below pick the counters, and passing
// the same pair to the rule and to the progress keeps condition and display on the same numbers.
// The bullet and jetpack trackers follow this pattern with other counters.
class KyUseAbilityAchievementTracker : public KyAchievementTracker
{
public:
    KyUseAbilityAchievementTracker(const KyAchievementDefinition& d, uint32_t target) : KyAchievementTracker(d), m_target(target)
    {
        m_interestMask = 0x003;
    }
    static uint32_t Lifetime(const KyLifetimeStats& l) { return l.abilities; }
    static uint32_t LevelPart(const KyPlayerMetrics& s) { return s.abilitiesActivated; }
    // With a target of 100, 97 lifetime uses and 3 in a standard level succeed on a statistics
    // event. On a profile event the 97 are judged alone and fail until the level's uses have
    // reached the lifetime record.
    bool IsAchieved(const Context& c) const override { return PlayerStatsRule(c, m_target, Lifetime, LevelPart); }
    int32_t GetProgress(const Context& c, Text& text) const override
    {
        return PlayerStatsProgress(c, m_target, text, Lifetime, LevelPart);
    }

private:
    uint32_t m_target;
};

// Dodged bullets under the shared statistics rule. With a target of 500, 430 lifetime dodges and
// 20 in the level show 450 of 500, which is 90 percent.
class KyDodgeBulletAchievementTracker : public KyAchievementTracker
{
public:
    KyDodgeBulletAchievementTracker(const KyAchievementDefinition& d, uint32_t target) : KyAchievementTracker(d), m_target(target)
    {
        m_interestMask = 0x003;
    }
    static uint32_t Lifetime(const KyLifetimeStats& l) { return l.bulletsDodged; }
    static uint32_t LevelPart(const KyPlayerMetrics& s) { return s.bulletsDodged; }
    bool IsAchieved(const Context& c) const override { return PlayerStatsRule(c, m_target, Lifetime, LevelPart); }
    int32_t GetProgress(const Context& c, Text& text) const override
    {
        return PlayerStatsProgress(c, m_target, text, Lifetime, LevelPart);
    }

private:
    uint32_t m_target;
};

// Kills by jetpack explosions under the shared statistics rule. They are read from their own
// counters, not from the sums that the general kill tracker uses.
class KyKillWithJetpackExplosionAchievementTracker : public KyAchievementTracker
{
public:
    KyKillWithJetpackExplosionAchievementTracker(const KyAchievementDefinition& d, uint32_t target)
        : KyAchievementTracker(d), m_target(target)
    {
        m_interestMask = 0x003;
    }
    static uint32_t Lifetime(const KyLifetimeStats& l) { return l.enemiesKilledByJetpackExplosions; }
    static uint32_t LevelPart(const KyPlayerMetrics& s) { return s.jetpackExplosionKills; }
    bool IsAchieved(const Context& c) const override { return PlayerStatsRule(c, m_target, Lifetime, LevelPart); }
    int32_t GetProgress(const Context& c, Text& text) const override
    {
        return PlayerStatsProgress(c, m_target, text, Lifetime, LevelPart);
    }

private:
    uint32_t m_target;
};

class KyUseLockboxAchievementTracker : public KyAchievementTracker
{
public:
    KyUseLockboxAchievementTracker(const KyAchievementDefinition& d, uint32_t target) : KyAchievementTracker(d), m_target(target)
    {
        // Profile and lockbox level events. The statistics event is left out because the condition
        // reads nothing from the running level.
        m_interestMask = 0x081;
    }
    // The lifetime count alone decides, whatever the event, so the count must already be raised in
    // the profile when the lockbox level event is judged.
    bool IsAchieved(const Context& c) const override { return Life(c)->lockboxes >= m_target; }
    int32_t GetProgress(const Context& c, Text& text) const override
    {
        return StandardProgress(Life(c) != nullptr ? Life(c)->lockboxes : 0u, m_target, text);
    }

private:
    uint32_t m_target;
};

class KyCompleteMissionsAchievementTracker : public KyAchievementTracker
{
public:
    KyCompleteMissionsAchievementTracker(const KyAchievementDefinition& d, uint32_t target)
        : KyAchievementTracker(d), m_target(target)
    {
        // Profile and mission complete events.
        m_interestMask = 0x021;
    }
    bool IsAchieved(const Context& c) const override
    {
        // At the moment of completion the profile's count may not include this mission yet, and
        // the pending flag stands for the missing one: 2 completed plus 1 pending meets a target
        // of 3. If the flag were still set after the count was raised, the mission would count
        // twice.
        if (Has(c, kAchievementEventMissionComplete))
            return c.profile->m_missionsCompleted + (c.missionCompletePending ? 1u : 0u) >= m_target;
        if (Has(c, kAchievementEventProfile))
            return c.profile->m_missionsCompleted >= m_target;
        return false;
    }
    int32_t GetProgress(const Context& c, Text& text) const override
    {
        return StandardProgress(c.profile != nullptr ? c.profile->m_missionsCompleted : 0u, m_target, text);
    }

private:
    uint32_t m_target;
};

class KyReachPerformanceLevelAchievementTracker : public KyAchievementTracker
{
public:
    KyReachPerformanceLevelAchievementTracker(const KyAchievementDefinition& d, uint32_t target)
        : KyAchievementTracker(d), m_target(target)
    {
        // Profile and performance level events.
        m_interestMask = 0x041;
    }
    bool IsAchieved(const Context& c) const override
    {
        // The sign test must come before the cast. The context's default level of -1 would turn
        // into 4294967295 as an unsigned number and meet every target.
        if (Has(c, kAchievementEventPerformanceLevel))
            return c.performanceLevel >= 0 && uint32_t(c.performanceLevel) >= m_target;
        // A profile event carries no level of its own, so the level is worked out from the best
        // run score stored in the profile. This lets an earlier run earn the achievement, and
        // GetProgress uses the same source.
        if (Has(c, kAchievementEventProfile))
            return KyPerformanceScoreDataUtils::GetPerformanceLevelForScore(c.profile->m_bestRunScore) >= m_target;
        return false;
    }
    int32_t GetProgress(const Context& c, Text& text) const override
    {
        const uint32_t level =
            c.profile != nullptr ? KyPerformanceScoreDataUtils::GetPerformanceLevelForScore(c.profile->m_bestRunScore) : 0u;
        return StandardProgress(level, m_target, text);
    }

private:
    uint32_t m_target;
};

class KyCompleteMissionNoLockboxesAchievementTracker : public KyAchievementTracker
{
public:
    explicit KyCompleteMissionNoLockboxesAchievementTracker(const KyAchievementDefinition& d) : KyAchievementTracker(d)
    {
        // Profile and mission complete events. There is no target: the condition is fixed at zero
        // lockboxes.
        m_interestMask = 0x021;
    }
    bool IsAchieved(const Context& c) const override
    {
        // On completion the mission just played is judged, so its statistics must not be reset
        // before this runs. A reset count would read as zero and meet the condition.
        if (Has(c, kAchievementEventMissionComplete))
            return c.profile->m_currentMissionStats.lockboxes == 0;
        // Here the lowest count over recorded missions is judged. This relies on the record
        // holding something other than zero while no mission has been recorded; otherwise a new
        // profile would meet the condition at once.
        if (Has(c, kAchievementEventProfile))
            return c.profile->m_lifetimeStats.bestMission.minLockboxes == 0;
        return false;
    }
    int32_t GetProgress(const Context&, Text& text) const override { return NoProgress(text); }
};

class KyCompleteMissionNoDeathsAchievementTracker : public KyAchievementTracker
{
public:
    explicit KyCompleteMissionNoDeathsAchievementTracker(const KyAchievementDefinition& d) : KyAchievementTracker(d)
    {
        m_interestMask = 0x021;
    }
    // On completion the mission's deaths are joined with those of the level still running. On a
    // profile event the recorded minimum is judged instead, which must not be zero before a
    // mission has been recorded.
    bool IsAchieved(const Context& c) const override
    {
        if (Has(c, kAchievementEventMissionComplete))
        {
            uint32_t deaths = c.profile->m_currentMissionStats.deaths;
            // The last level's deaths may exist only in its own statistics at this point, so they
            // are added to the mission's. With 0 deaths in the mission and 1 in the final level
            // the sum is 1 and the condition fails. Levels of type 1 and levels that are not
            // standard add nothing.
            if (const KyPlayerMetrics* level = StandardLevel(c); level != nullptr && !c.levelType1)
                deaths += level->deaths;
            return deaths == 0;
        }
        if (Has(c, kAchievementEventProfile))
            return c.profile->m_lifetimeStats.bestMission.minDeaths == 0;
        return false;
    }
    int32_t GetProgress(const Context&, Text& text) const override { return NoProgress(text); }
};

class KyCompleteMissionLevelsAchievementTracker : public KyAchievementTracker
{
public:
    KyCompleteMissionLevelsAchievementTracker(const KyAchievementDefinition& d, uint32_t target)
        : KyAchievementTracker(d), m_target(target)
    {
        m_interestMask = 0x021;
    }
    // A completed mission is judged by its own level count, a profile event by the highest count
    // recorded for a mission. With a target of 9, a mission of 8 levels followed by one of 9
    // succeeds, but the two are never added together.
    bool IsAchieved(const Context& c) const override
    {
        if (Has(c, kAchievementEventMissionComplete))
            return c.profile->m_currentMissionStats.levelsCompleted >= m_target;
        if (Has(c, kAchievementEventProfile))
            return c.profile->m_lifetimeStats.bestMission.mostLevels >= m_target;
        return false;
    }
    int32_t GetProgress(const Context& c, Text& text) const override
    {
        // Shows the current mission and not the best one, so the display can fall back when a new
        // mission begins.
        return StandardProgress(c.profile != nullptr ? c.profile->m_currentMissionStats.levelsCompleted : 0u, m_target,
                                text);
    }

private:
    uint32_t m_target;
};

// The least damage taken in a level, where lower is better, so the comparisons and the progress
// formula run the other way from the counting trackers.
class KyCompleteLevelDamageAchievementTracker : public KyAchievementTracker
{
public:
    KyCompleteLevelDamageAchievementTracker(const KyAchievementDefinition& d, float target)
        : KyAchievementTracker(d), m_target(target)
    {
        m_interestMask = 0x009;
    }
    bool IsAchieved(const Context& c) const override
    {
        // The target is written in displayed damage while the statistics hold unscaled amounts, so
        // the target is divided by the multiplier before comparing. For example, with a multiplier
        // of 10 a target of 30 allows 3 units of recorded damage.
        const double limit = double(m_target) / Multiplier();
        if (Has(c, kAchievementEventLevelComplete))
        {
            // Without statistics of a standard level the answer must be false, not zero damage,
            // because zero would meet the limit.
            const KyPlayerMetrics* level = StandardLevel(c);
            return level != nullptr && double(level->damageTaken) <= limit;
        }
        if (Has(c, kAchievementEventProfile))
            return double(c.profile->m_lifetimeStats.bestLevel.leastDamageTaken) <= limit;
        return false;
    }
    int32_t GetProgress(const Context& c, Text& text) const override
    {
        text.Clear();
        const double limit = double(m_target) / Multiplier();
        // The limit is a divisor below, so it must be positive. Written as a negated comparison,
        // the test also catches a limit that is not a number, which a plain "limit <= 0" would let
        // through.
        if (c.profile == nullptr || !(limit > 0.0))
            return 0;
        const double least = double(c.profile->m_lifetimeStats.bestLevel.leastDamageTaken);
        // The bar is full at the limit or below and empty from twice the limit upwards. With a
        // limit of 30, a best of 45 gives (60 - 45) / 30 = 50 percent, 60 gives 0, and 10 gives
        // 166, clamped to 100. The clamp comes before the cast so that a very large recorded value
        // cannot overflow the integer.
        return int32_t(std::clamp(std::trunc((2.0 * limit - least) / limit * 100.0), 0.0, 100.0));
    }

private:
    float m_target;
};

class KyTimeInStandardLevelAchievementTracker : public KyAchievementTracker
{
public:
    KyTimeInStandardLevelAchievementTracker(const KyAchievementDefinition& d, float target)
        : KyAchievementTracker(d), m_target(target)
    {
        // Profile, level time, level complete, post level and level failed events. A failed level
        // counts as well, since only the time spent in it matters.
        m_interestMask = 0x41D;
    }
    bool IsAchieved(const Context& c) const override
    {
        // While the level runs and when it ends, its own clock is judged, and only on a standard
        // level. These bits are tested before the profile and post level bits, so a mask holding
        // both kinds is decided by the clock.
        if (Has(c, kAchievementEventLevelTime | kAchievementEventLevelComplete | kAchievementEventLevelFailed))
        {
            const float time = c.profile != nullptr ? c.profile->GetLevelTime() : 0.0f;
            // The extra test for a positive time keeps a level without a running clock from
            // succeeding if the target were ever 0.
            return Standard(c) && time > 0.0f && time >= m_target;
        }
        // After the level the stored longest time is judged, so a time reached in an earlier level
        // is enough.
        if (Has(c, kAchievementEventProfile | kAchievementEventPostLevel))
            return c.profile->m_lifetimeStats.bestLevel.longestActiveTime >= m_target;
        return false;
    }
    int32_t GetProgress(const Context& c, Text& text) const override
    {
        text.Clear();
        float best = 0.0f;
        if (c.profile != nullptr)
        {
            best = c.profile->m_lifetimeStats.bestLevel.longestActiveTime;
            // The running level replaces the record only once it has caught up with it, so the bar
            // never drops below the best time when a new level starts.
            if (Standard(c) && c.profile->GetLevelTime() >= best)
                best = c.profile->GetLevelTime();
        }
        const uint32_t value = best > 0.0f ? uint32_t(best) : 0u;
        // Both values lose their fractions before dividing: 299.9 of 600 gives 299 x 100 / 600,
        // shown as 49. The text stays empty, so only the percentage is shown.
        return ComputePercent(value, m_target > 0.0f ? uint32_t(m_target) : 0u);
    }

private:
    float m_target;
};

// An upper bound on jumps, where fewer is better: with a target of 0, a single jump in the level
// fails the condition.
class KyCompleteLevelJumpAchievementTracker : public KyAchievementTracker
{
public:
    KyCompleteLevelJumpAchievementTracker(const KyAchievementDefinition& d, uint32_t target)
        : KyAchievementTracker(d), m_target(target)
    {
        m_interestMask = 0x009;
    }
    bool IsAchieved(const Context& c) const override
    {
        if (Has(c, kAchievementEventLevelComplete))
        {
            // A level without statistics fails here instead of counting as a level with no jumps.
            const KyPlayerMetrics* level = StandardLevel(c);
            return level != nullptr && level->jumps <= m_target;
        }
        // The recorded minimum is judged, so it has to start above the target on a profile that
        // has completed no level, or the condition would hold from the start.
        if (Has(c, kAchievementEventProfile))
            return c.profile->m_lifetimeStats.bestLevel.minJumps <= m_target;
        return false;
    }
    int32_t GetProgress(const Context&, Text& text) const override { return NoProgress(text); }

private:
    uint32_t m_target;
};

class KyUnlockPalettesAchievementTracker : public KyAchievementTracker
{
public:
    KyUnlockPalettesAchievementTracker(const KyAchievementDefinition& d, uint32_t target)
        : KyAchievementTracker(d), m_target(target)
    {
        // Profile and lockbox items events, the second being the moment at which new palettes can
        // arrive in the inventory.
        m_interestMask = 0x101;
    }
    static uint32_t Count(const Context& c)
    {
        // The clamp at 0 comes before the cast because a negative count would become a huge
        // unsigned number and meet every target.
        return c.profile != nullptr ? uint32_t(std::max(c.profile->GetInventory().GetPaletteCount(), 0)) : 0u;
    }
    bool IsAchieved(const Context& c) const override { return Count(c) >= m_target; }
    int32_t GetProgress(const Context& c, Text& text) const override { return StandardProgress(Count(c), m_target, text); }

private:
    uint32_t m_target;
};

// Counts sold items from the profile alone. The answer is the same for either event, so a sale
// must be added to the profile before its event is judged.
class KySellItemsAchievementTracker : public KyAchievementTracker
{
public:
    KySellItemsAchievementTracker(const KyAchievementDefinition& d, uint32_t target) : KyAchievementTracker(d), m_target(target)
    {
        m_interestMask = 0x201;
    }
    bool IsAchieved(const Context& c) const override { return c.profile->m_itemsSold >= m_target; }
    int32_t GetProgress(const Context& c, Text& text) const override
    {
        return StandardProgress(c.profile != nullptr ? c.profile->m_itemsSold : 0u, m_target, text);
    }

private:
    uint32_t m_target;
};

class KyAccumulateCurrencyAchievementTracker : public KyAchievementTracker
{
public:
    // The 64-bit target is kept as two 32-bit halves and joined again by Target(). A target of
    // 2000 is stored as low 2000 and high 0.
    KyAccumulateCurrencyAchievementTracker(const KyAchievementDefinition& d, uint64_t target)
        : KyAchievementTracker(d), m_targetLow(uint32_t(target)), m_targetHigh(uint32_t(target >> 32))
    {
        // Profile, post level, mission complete and item sold events: the moments when the balance
        // is checked.
        m_interestMask = 0x231;
    }
    uint64_t Target() const { return (uint64_t(m_targetHigh) << 32) | m_targetLow; }
    // Judges what the user holds now, not what was earned over time. Currency that is spent before
    // one of the events in the mask arrives does not count.
    bool IsAchieved(const Context& c) const override { return c.profile->m_currency >= Target(); }
    int32_t GetProgress(const Context& c, Text& text) const override
    {
        // Without a profile both stay 0, and a target of 0 gives -1 and an empty text. With one,
        // the 64-bit amounts are reduced to 32 bits and the value is capped at the target, so a
        // balance of 3500 is shown as 2000 of 2000.
        uint32_t value = 0, target = 0;
        if (c.profile != nullptr)
            ClampProgress64(c.profile->m_currency, Target(), value, target);
        return StandardProgress(value, target, text);
    }

private:
    uint32_t m_targetLow;
    uint32_t m_targetHigh;
};

class KyCompleteLevelCurrencyAchievementTracker : public KyAchievementTracker
{
public:
    KyCompleteLevelCurrencyAchievementTracker(const KyAchievementDefinition& d, uint64_t target)
        : KyAchievementTracker(d), m_targetLow(uint32_t(target)), m_targetHigh(uint32_t(target >> 32))
    {
        // Profile and post level events. The condition reads the best level record, so that record
        // must already include the finished level when the post level event is judged.
        m_interestMask = 0x011;
    }
    uint64_t Target() const { return (uint64_t(m_targetHigh) << 32) | m_targetLow; }
    bool IsAchieved(const Context& c) const override
    {
        return c.profile->m_lifetimeStats.bestLevel.mostCurrency >= Target();
    }
    int32_t GetProgress(const Context& c, Text& text) const override
    {
        // Target() - 1 below would wrap round to the largest 64-bit value for a target of 0, so
        // that case leaves early, as does a missing profile.
        if (c.profile == nullptr || Target() == 0)
        {
            text.Clear();
            return 0;
        }
        uint32_t value = 0, target = 0;
        // The condition means "more than" a round amount, and the round amount is what the user
        // sees: a target of 111 is shown as 110. A best level of 55 therefore shows 55 of 110,
        // which is 50 percent.
        ClampProgress64(c.profile->m_lifetimeStats.bestLevel.mostCurrency, Target() - 1, value, target);
        return StandardProgress(value, target, text);
    }

private:
    uint32_t m_targetLow;
    uint32_t m_targetHigh;
};

// Lifesteal and deflection: float amounts shown times the multiplier.
class KyLifestealStandardLevelAchievementTracker : public KyAchievementTracker
{
public:
    KyLifestealStandardLevelAchievementTracker(const KyAchievementDefinition& d, float target)
        : KyAchievementTracker(d), m_target(target)
    {
        m_interestMask = 0x003;
    }
    // Two kinds of healing in the level count towards the same achievement. They are widened to
    // double before adding, which keeps small amounts from being lost against large ones.
    static double LevelHeal(const KyPlayerMetrics& s) { return double(s.lifestealHealing) + double(s.replenishLifeHealing); }
    bool IsAchieved(const Context& c) const override
    {
        // The stored amounts are unscaled, so the target is brought down to their scale: with a
        // multiplier of 10, 5000 becomes 500. GetProgress does the reverse and scales the amount
        // up, which is why it shows the target as written in the table.
        const double limit = double(m_target) / Multiplier();
        double amount = double(c.profile->m_lifetimeStats.lifeSteal);
        // A level that does not count adds nothing here but does not make the answer false, unlike
        // in PlayerStatsRule: the lifetime amount can still succeed by itself on either event.
        if (Has(c, kAchievementEventPlayerStats))
            if (const KyPlayerMetrics* level = StandardLevel(c))
                amount += LevelHeal(*level);
        return amount >= limit;
    }
    int32_t GetProgress(const Context& c, Text& text) const override
    {
        double amount = c.profile != nullptr ? double(c.profile->m_lifetimeStats.lifeSteal) : 0.0;
        if (const KyPlayerMetrics* level = StandardLevel(c))
            amount += LevelHeal(*level);
        return FloatProgress(amount * Multiplier(), m_target, text);
    }

private:
    float m_target;
};

// Deflected damage, judged like the lifesteal amount: target divided by the multiplier, lifetime
// first, and the level's part added only on a statistics event and only from a standard level.
class KyDeflectStandardLevelAchievementTracker : public KyAchievementTracker
{
public:
    KyDeflectStandardLevelAchievementTracker(const KyAchievementDefinition& d, float target)
        : KyAchievementTracker(d), m_target(target)
    {
        m_interestMask = 0x003;
    }
    bool IsAchieved(const Context& c) const override
    {
        const double limit = double(m_target) / Multiplier();
        double amount = double(c.profile->m_lifetimeStats.damageDeflected);
        if (Has(c, kAchievementEventPlayerStats))
            if (const KyPlayerMetrics* level = StandardLevel(c))
                amount += double(level->deflectAmount);
        return amount >= limit;
    }
    int32_t GetProgress(const Context& c, Text& text) const override
    {
        double amount = c.profile != nullptr ? double(c.profile->m_lifetimeStats.damageDeflected) : 0.0;
        if (const KyPlayerMetrics* level = StandardLevel(c))
            amount += double(level->deflectAmount);
        // The scaled amount goes through FloatProgress, which cuts the fraction and caps it. With
        // a multiplier of 10, a raw 250.5 becomes 2505 of 10000, shown as 25 percent.
        return FloatProgress(amount * Multiplier(), m_target, text);
    }

private:
    float m_target;
};

// Kills of one kind of enemy, named by the hash of its table entry. The same hash looks up both
// the lifetime map and the level map, so both must be keyed by KyHash::Compute of the same names.
class KyKillEnemyTypeAchievementTracker : public KyAchievementTracker
{
public:
    KyKillEnemyTypeAchievementTracker(const KyAchievementDefinition& d, uint32_t enemyType, uint32_t target)
        : KyAchievementTracker(d), m_enemyType(enemyType), m_target(target)
    {
        m_interestMask = 0x003;
    }
    uint32_t Lifetime(const Context& c) const
    {
        if (c.profile == nullptr)
            return 0;
        // The lookup uses find and not the index operator, which would insert an empty entry for a
        // type never killed and cannot be used on a const map. A missing entry counts as 0.
        auto found = c.profile->m_lifetimeStats.killsByEnemyGroup.find(m_enemyType);
        return found != c.profile->m_lifetimeStats.killsByEnemyGroup.end() ? found->second : 0u;
    }
    uint32_t LevelPart(const KyPlayerMetrics& s) const
    {
        auto found = s.killsByEnemyType.find(m_enemyType);
        return found != s.killsByEnemyType.end() ? found->second : 0u;
    }
    bool IsAchieved(const Context& c) const override
    {
        if (Has(c, kAchievementEventPlayerStats))
        {
            // On a statistics event a level that does not count ends the check with false. With a
            // target of 30, 28 lifetime kills and 2 in a standard level succeed.
            const KyPlayerMetrics* level = StandardLevel(c);
            return level != nullptr && Lifetime(c) + LevelPart(*level) >= m_target;
        }
        if (Has(c, kAchievementEventProfile))
        {
            const auto& kills = c.profile->m_lifetimeStats.killsByEnemyGroup;
            auto found = kills.find(m_enemyType);
            // A type missing from the lifetime map fails outright, so on a profile event at least
            // one recorded kill is needed whatever the target.
            return found != kills.end() && found->second >= m_target;
        }
        return false;
    }
    int32_t GetProgress(const Context& c, Text& text) const override
    {
        uint32_t value = Lifetime(c);
        if (const KyPlayerMetrics* level = StandardLevel(c))
            value += LevelPart(*level);
        return StandardProgress(value, m_target, text);
    }

private:
    uint32_t m_enemyType;
    uint32_t m_target;
};

class KyPlayerDeathAchievementTracker : public KyAchievementTracker
{
public:
    KyPlayerDeathAchievementTracker(const KyAchievementDefinition& d, uint32_t target) : KyAchievementTracker(d), m_target(target)
    {
        m_interestMask = 0x003;
    }
    bool IsAchieved(const Context& c) const override
    {
        const uint32_t lifetime = c.profile->m_lifetimeStats.nonTutorialDeaths;
        if (Has(c, kAchievementEventPlayerStats))
        {
            // Deaths in a level of type 1 do not count, so such a level is treated like one
            // without statistics and the event fails. On a standard level, 9 lifetime deaths and 1
            // new one meet a target of 10.
            const KyPlayerMetrics* level = c.levelType1 ? nullptr : StandardLevel(c);
            return level != nullptr && lifetime + level->deaths >= m_target;
        }
        if (Has(c, kAchievementEventProfile))
            return lifetime >= m_target;
        return false;
    }
    int32_t GetProgress(const Context& c, Text& text) const override
    {
        uint32_t value = c.profile != nullptr ? c.profile->m_lifetimeStats.nonTutorialDeaths : 0u;
        if (const KyPlayerMetrics* level = StandardLevel(c))
            value += level->deaths;
        return StandardProgress(value, m_target, text);
    }

private:
    uint32_t m_target;
};

// Damage taken by the user, where more is better. In contrast to the least damage tracker, the
// amount is scaled up to the target here instead of the target being scaled down.
class KyPlayerDamageAchievementTracker : public KyAchievementTracker
{
public:
    KyPlayerDamageAchievementTracker(const KyAchievementDefinition& d, float target) : KyAchievementTracker(d), m_target(target)
    {
        m_interestMask = 0x003;
    }
    bool IsAchieved(const Context& c) const override
    {
        const double lifetime = double(c.profile->m_lifetimeStats.nonTutorialDamageTaken);
        if (Has(c, kAchievementEventPlayerStats))
        {
            const KyPlayerMetrics* level = StandardLevel(c);
            // Lifetime and level damage are added before scaling. With a multiplier of 10, 1400
            // and 100 give 15000, which meets a target of 15000. A statistics event without a
            // standard level fails.
            return level != nullptr && (lifetime + double(level->damageTaken)) * Multiplier() >= double(m_target);
        }
        if (Has(c, kAchievementEventProfile))
            return lifetime * Multiplier() >= double(m_target);
        return false;
    }
    int32_t GetProgress(const Context& c, Text& text) const override
    {
        double amount = c.profile != nullptr ? double(c.profile->m_lifetimeStats.nonTutorialDamageTaken) : 0.0;
        if (c.profile != nullptr)
            if (const KyPlayerMetrics* level = StandardLevel(c))
                amount += double(level->damageTaken);
        // The test for a positive amount comes before the cast, because converting a negative
        // floating-point value to an unsigned integer is undefined.
        const uint32_t value = amount * Multiplier() > 0.0 ? uint32_t(amount * Multiplier()) : 0u;
        const uint32_t target = uint32_t(std::max(m_target, 0.0f));
        return StandardProgress(value, target, text);
    }

private:
    float m_target;
};

class KyKillBossesOnInsaneAchievementTracker : public KyAchievementTracker
{
public:
    explicit KyKillBossesOnInsaneAchievementTracker(const KyAchievementDefinition& d) : KyAchievementTracker(d)
    {
        m_interestMask = 0x021;
    }
    bool IsAchieved(const Context& c) const override
    {
        uint32_t count = 0, total = 0;
        // All three parts are needed. A failed count means the objectives could not be read, and a
        // total of 0 would make "0 of 0" succeed for every user.
        return c.profile != nullptr && KyAchievementTrackers::CountInsaneBossKills(*c.profile, count, total) &&
               total != 0 && count >= total;
    }
    int32_t GetProgress(const Context& c, Text& text) const override
    {
        text.Clear();
        uint32_t count = 0, total = 0;
        // A target of 0 makes ComputePercent return -1, so missing data shows no progress instead
        // of an empty bar. With 2 of 5 bosses beaten the result below is 40.
        if (c.profile == nullptr || !KyAchievementTrackers::CountInsaneBossKills(*c.profile, count, total))
            return ComputePercent(0, 0);
        return ComputePercent(count, total);
    }
};

// Compares the completed missions with the length of the story playlist. The target is read on
// each call and not stored, so it follows the loaded design data.
class KyCompleteStoryAchievementTracker : public KyAchievementTracker
{
public:
    explicit KyCompleteStoryAchievementTracker(const KyAchievementDefinition& d) : KyAchievementTracker(d)
    {
        m_interestMask = 0x011;
    }
    bool IsAchieved(const Context& c) const override
    {
        const uint32_t levels = KyAchievementTrackers::GetStoryLevelCount();
        // The test for 0 levels matters while design data is not available: without it, 0
        // completed missions of 0 levels would count as a finished story.
        return c.profile != nullptr && levels != 0 && c.profile->m_missionsCompleted >= levels;
    }
    int32_t GetProgress(const Context& c, Text& text) const override
    {
        text.Clear();
        if (c.profile == nullptr)
            return -1;
        return ComputePercent(c.profile->m_missionsCompleted, KyAchievementTrackers::GetStoryLevelCount());
    }
};

class KyCompleteBonusWavesAchievementTracker : public KyAchievementTracker
{
public:
    KyCompleteBonusWavesAchievementTracker(const KyAchievementDefinition& d, uint32_t target)
        : KyAchievementTracker(d), m_target(target)
    {
        // Profile and bonus wave events.
        m_interestMask = 0x801;
    }
    bool IsAchieved(const Context& c) const override
    {
        return c.profile != nullptr && c.profile->m_maxCompletedBonusWaves >= m_target;
    }
    int32_t GetProgress(const Context& c, Text& text) const override
    {
        // Without a profile the answer is -1, no progress, and not 0 of the target as in most
        // counting trackers.
        if (c.profile == nullptr)
            return NoProgress(text);
        return StandardProgress(c.profile->m_maxCompletedBonusWaves, m_target, text);
    }

private:
    uint32_t m_target;
};

}  // namespace KyAchievementTrackerRules

namespace KyAchievementTrackerTable
{
using namespace KyAchievementTrackerRules;
// Selects the tracker class for a table row. A new kind needs a case in Make, or its rows end up
// as null trackers in the list.
enum Kind
{
    kKillStandard,
    kLockbox,
    kAbility,
    kMissions,
    kPerformance,
    kNoLockboxes,
    kNoDeaths,
    kMissionLevels,
    kLevelDamage,
    kLevelTime,
    kJumps,
    kDodge,
    kPalettes,
    kSell,
    kCurrency,
    kLevelCurrency,
    kJetpack,
    kLifesteal,
    kDeflect,
    kEnemyType,
    kDeath,
    kDamage,
    kInsaneBosses,
    kStory,
    kBonusWaves,
};

// One line of the table. The stem is the part of the text keys that differs between achievements.
// The target is a double so that one column can hold counts, float amounts and currency, and the
// enemy type is set only for rows of kind kEnemyType.
struct Row
{
    const char* platformName;
    const char* title;
    const char* codeName;
    const char* stem;
    Kind kind;
    double target;
    const char* enemyType;
};

// The order here is the order of the trackers, so inserting or moving a row shifts the index of
// those after it. The array size is fixed: a row too many does not compile, but a row too few
// leaves a zeroed one at the end whose null names DefinitionOf would then read. Platform numbers
// have gaps (39 is followed by 51), so an index is not a platform number.
const Row kRows[KyAchievementTrackers::kTrackerCount] = {
    {"ACH0", "first contact", "firstkill", "FirstContact", kKillStandard, 1, nullptr},
    {"ACH1", "alert level mauve", "1000kills", "Mauve", kKillStandard, 510, nullptr},
    {"ACH2", "alert level violet", "kill10k", "Violet", kKillStandard, 2500, nullptr},
    {"ACH3", "alert level purple", "kill33,333", "Purple", kKillStandard, 5000, nullptr},
    {"ACH4", "safe keeping", "10lockboxes", "SafeKeeping", kLockbox, 5, nullptr},
    {"ACH5", "super powered", "100ability", "SuperPowered", kAbility, 100, nullptr},
    {"ACH6", "you aren't beefy enough", "destroyHQ", "Beefy", kMissions, 1, nullptr},
    {"ACH7", "let's talk about this", "3HQs", "Talk", kMissions, 3, nullptr},
    {"ACH8", "alright that's it", "6HQs", "ThatsIt", kMissions, 12, nullptr},
    {"ACH9", "new lifeform", "lvl5", "NewLifeform", kPerformance, 5, nullptr},
    {"ACH10", "surviving lifeform", "lvl10", "SurvivingLifeform", kPerformance, 25, nullptr},
    {"ACH11", "strong lifeform", "lvl15", "StrongLifeform", kPerformance, 50, nullptr},
    {"ACH12", "lifeform finds a way", "lvl20", "LifeformFindsAWay", kPerformance, 75, nullptr},
    {"ACH13", "lots on the line", "nolockboxes", "LotsOnTheLine", kNoLockboxes, 0, nullptr},
    {"ACH14", "just like my ancestor", "nodeaths", "JustLikeMyAncestor", kNoDeaths, 0, nullptr},
    {"ACH15", "triggering the alarms", "8blocks", "TriggeringTheAlarms", kMissionLevels, 9, nullptr},
    {"ACH16", "lol ez", "5dmg", "LOLEZ", kLevelDamage, 30.0, nullptr},
    {"ACH17", "i like it here", "10mins", "ILikeItHere", kLevelTime, 600.0, nullptr},
    {"ACH18", "didn't need that button", "nojumping", "DidntNeedThatButton", kJumps, 0, nullptr},
    {"ACH19", "souls-like", "roll500", "SoulsLike", kDodge, 500, nullptr},
    {"ACH20", "spectrum", "20palettes", "Spectrum", kPalettes, 20, nullptr},
    {"ACH21", "extraterrestrial exchange", "sell1", "ExtraterrestrialExchange", kSell, 1, nullptr},
    {"ACH22", "economist", "sell30", "Economist", kSell, 30, nullptr},
    {"ACH23", "chunk of change", "have1000", "ChunkOfChange", kCurrency, 2000, nullptr},
    {"ACH24", "robbin good", "gain60", "RobbinGood", kLevelCurrency, 111, nullptr},
    {"ACH25", "lunchtastic", "gain110", "Lunchtastic", kLevelCurrency, 221, nullptr},
    {"ACH26", "alley oops", "20jetpack", "AlleyOops", kJetpack, 20, nullptr},
    {"ACH27", "tastes like human", "lifesteal1000", "TastesLikeHuman", kLifesteal, 5000.0, nullptr},
    {"ACH28", "quit hitting yourself", "deflect1000", "QuitHittingYourself", kDeflect, 10000.0, nullptr},
    {"ACH29", "beam not", "beamnot", "BeamNot", kEnemyType, 30, "bot_large"},
    {"ACH30", "frog not", "frognot", "FrogNot", kEnemyType, 20, "frog"},
    {"ACH31", "anti air", "antiair", "AntiAir", kEnemyType, 10, "skyvan"},
    {"ACH32", "vant stop me", "vantstopme", "VantStopMe", kEnemyType, 10, "van"},
    {"ACH33", "grenatears", "grenatears", "Grenatears", kEnemyType, 50, "grenade"},
    {"ACH34", "flyswatter", "flyswatter", "FlySwatter", kEnemyType, 50, "bot"},
    {"ACH35", "best defense", "bestdefense", "BestDefense", kEnemyType, 20, "stopper"},
    {"ACH36", "more where that came from", "1death", "MoreWhereThatCameFrom", kDeath, 1, nullptr},
    {"ACH37", "die harder", "10death", "DieHarder", kDeath, 10, nullptr},
    {"ACH38", "won't stay down", "99death", "WontStayDown", kDeath, 33, nullptr},
    {"ACH39", "if it bleeds", "12000damage", "IfItBleeds", kDamage, 15000.0, nullptr},
    {"ACH51", "insane in the eyestrain", "insaneboss", "InsaneInTheEyestrain", kInsaneBosses, 0, nullptr},
    {"ACH52", "story told", "finishstory", "StoryTold", kStory, 0, nullptr},
    {"ACH59", "is that all you've got", "5waves", "IsThatAllYouveGot", kBonusWaves, 5, nullptr},
};

// Joins the three parts into a localisation key and looks up its id: "ksiAch", "Mauve" and "Name"
// give "ksiAchMauveName". A stem must match the key's spelling exactly, including capitals as in
// "LOLEZ".
int32_t IdOf(const char* prefix, const char* stem, const char* suffix)
{
    KyStringFixed<128> key;
    key.Format("%s%s%s", prefix, stem, suffix);
    return KyLocalizationUtils::FindStringId(key.CStr());
}

KyAchievementDefinition DefinitionOf(const Row& row)
{
    KyAchievementDefinition d;
    // The definition holds bare pointers. They lead to the string literals of the table, which
    // live as long as the program, so the definition may be copied freely.
    d.platformName = row.platformName;
    d.title = row.title;
    d.codeName = row.codeName;
    d.nameId = IdOf("ksiAch", row.stem, "Name");
    // This achievement's key ends in "Desc" where the others end in "Description", so it cannot be
    // built from the stem in the usual way.
    const bool lastOne = std::string_view(row.platformName) == "ACH59";
    d.descriptionId = lastOne ? KyLocalizationUtils::FindStringId("ksiAchIsThatAllYouveGotDesc")
                              : IdOf("ksiAch", row.stem, "Description");
    // Two achievements have a second description. The others get -1, for which the tracker returns
    // an empty text.
    const bool second = std::string_view(row.platformName) == "ACH15" || std::string_view(row.platformName) == "ACH16";
    d.description2Id = second ? IdOf("ksiAch", row.stem, "Description2") : -1;
    d.guideNameId = IdOf("ksiAchGuide", row.stem, "Name");
    // The guide's description of "didn't need that button" is the entry right after its name.
    d.guideDescriptionId = std::string_view(row.platformName) == "ACH18"
                               ? (d.guideNameId >= 0 ? d.guideNameId + 1 : -1)
                               : IdOf("ksiAchGuide", row.stem, "Desc");
    return d;
}

std::unique_ptr<KyAchievementTracker> Make(const Row& row)
{
    const KyAchievementDefinition d = DefinitionOf(row);
    // The target is converted once for each family of trackers: whole counts use n and amounts use
    // f. The currency trackers take row.target directly, since their targets are 64 bits wide.
    const uint32_t n = uint32_t(row.target);
    const float f = float(row.target);
    switch (row.kind)
    {
    case kKillStandard: return std::make_unique<KyKillStandardLevelEnemiesAchievementTracker>(d, n);
    case kLockbox: return std::make_unique<KyUseLockboxAchievementTracker>(d, n);
    case kAbility: return std::make_unique<KyUseAbilityAchievementTracker>(d, n);
    case kMissions: return std::make_unique<KyCompleteMissionsAchievementTracker>(d, n);
    case kPerformance: return std::make_unique<KyReachPerformanceLevelAchievementTracker>(d, n);
    case kNoLockboxes: return std::make_unique<KyCompleteMissionNoLockboxesAchievementTracker>(d);
    case kNoDeaths: return std::make_unique<KyCompleteMissionNoDeathsAchievementTracker>(d);
    case kMissionLevels: return std::make_unique<KyCompleteMissionLevelsAchievementTracker>(d, n);
    case kLevelDamage: return std::make_unique<KyCompleteLevelDamageAchievementTracker>(d, f);
    case kLevelTime: return std::make_unique<KyTimeInStandardLevelAchievementTracker>(d, f);
    case kJumps: return std::make_unique<KyCompleteLevelJumpAchievementTracker>(d, n);
    case kDodge: return std::make_unique<KyDodgeBulletAchievementTracker>(d, n);
    case kPalettes: return std::make_unique<KyUnlockPalettesAchievementTracker>(d, n);
    case kSell: return std::make_unique<KySellItemsAchievementTracker>(d, n);
    case kCurrency: return std::make_unique<KyAccumulateCurrencyAchievementTracker>(d, uint64_t(row.target));
    case kLevelCurrency: return std::make_unique<KyCompleteLevelCurrencyAchievementTracker>(d, uint64_t(row.target));
    case kJetpack: return std::make_unique<KyKillWithJetpackExplosionAchievementTracker>(d, n);
    case kLifesteal: return std::make_unique<KyLifestealStandardLevelAchievementTracker>(d, f);
    case kDeflect: return std::make_unique<KyDeflectStandardLevelAchievementTracker>(d, f);
    // The table's enemy name is hashed here, once, so later lookups compare numbers only. The name
    // must not be null, so each row of this kind has to fill the last column.
    case kEnemyType: return std::make_unique<KyKillEnemyTypeAchievementTracker>(d, KyHash::Compute(row.enemyType), n);
    case kDeath: return std::make_unique<KyPlayerDeathAchievementTracker>(d, n);
    case kDamage: return std::make_unique<KyPlayerDamageAchievementTracker>(d, f);
    case kInsaneBosses: return std::make_unique<KyKillBossesOnInsaneAchievementTracker>(d);
    case kStory: return std::make_unique<KyCompleteStoryAchievementTracker>(d);
    case kBonusWaves: return std::make_unique<KyCompleteBonusWavesAchievementTracker>(d, n);
    }
    // Reached only by a kind without a case above. Each kind of the enumeration has one at
    // present.
    return nullptr;
}
}  // namespace KyAchievementTrackerTable

namespace KyAchievementTrackers
{
void CreateAll(std::vector<std::unique_ptr<KyAchievementTracker>>& out)
{
    // Clearing destroys trackers from an earlier call, so pointers taken from the old list must
    // not be used afterwards.
    out.clear();
    for (const KyAchievementTrackerTable::Row& row : KyAchievementTrackerTable::kRows)
        out.push_back(KyAchievementTrackerTable::Make(row));
}

bool CountInsaneBossKills(const KyGameUserProfile& profile, uint32_t& count, uint32_t& total)
{
    // Both results are set before anything can fail, so the caller reads zeros and not leftovers
    // when the function returns false.
    count = 0;
    total = 0;
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyGameObjectiveDataManager* objectives = design != nullptr ? design->GetObjectiveDataManager() : nullptr;
    if (objectives == nullptr)
        return false;
    std::set<uint32_t> bosses;
    for (uint32_t i = 0; i < objectives->GetTemplateCount(); ++i)
    {
        // The list mixes objective templates of several types. The cast gives null for the other
        // types and for a null template, and the test below skips both.
        const auto* kill = dynamic_cast<const KyKillEnemyGroupGameObjectiveTemplate*>(objectives->GetTemplate(i));
        if (kill != nullptr && !kill->killBossAchievementId.IsEmpty())
            bosses.insert(KyHash::Compute(kill->killBossAchievementId.CStr()));
    }
    total = uint32_t(bosses.size());
    // A boss beaten twice on insane still counts once.
    std::set<uint32_t> beaten;
    for (int32_t i = 0; i < profile.GetInsaneBossCompletionCount(); ++i)
    {
        const uint32_t id = uint32_t(profile.GetInsaneBossCompletion(i));
        // Completions of bosses that no objective names any more are ignored. Without this the
        // count could pass the total and hide a boss not yet beaten.
        if (bosses.count(id) != 0)
            beaten.insert(id);
    }
    count = uint32_t(beaten.size());
    return true;
}

uint32_t GetStoryLevelCount()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyLevelPlaylistLibrary* playlists = design != nullptr ? design->GetLevelPlaylistLibrary() : nullptr;
    // The library's default playlist is the story. Each step passes a null on, so missing design
    // data, library or playlist ends as a count of 0, which the story tracker treats as not
    // achieved.
    const KyLevelPlaylist* story = playlists != nullptr ? playlists->GetDefaultPlaylist() : nullptr;
    return story != nullptr ? uint32_t(story->GetLevels().size()) : 0u;
}
}  // namespace KyAchievementTrackers
