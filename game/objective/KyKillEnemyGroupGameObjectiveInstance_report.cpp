// What the running kill-enemy-group objective shows and sends: its interest
// points, the HUD record, the tracked entities and its snapshot with the reader.
#include <algorithm>

#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/objective/KyDefendObjectiveKinds_local.h"
#include "game/objective/KyGameObjectiveUtils.h"
#include "game/objective/KyKillEnemyGroupGameObjectiveInstance.h"
#include "game/objective/KyKillWaveGameObjectiveInstance_local.h"

using namespace KyKillWaveLocal;

namespace
{
// Tells the reader whether the tracked-id list follows the counts. ToSnapshot and
// KillGroupReadTail must agree on it, since the stream carries no other sign of where the tail
// ends.
constexpr uint8_t kKillGroupSnapMembers = 0x01;
constexpr uint8_t kKillGroupSnapRequested = 0x02;
// Counts travel in 16 bits, so groups larger than a byte holds arrive whole.
constexpr int32_t kKillGroupMaxCount = 0xFFFF;
// The list length travels in one byte, so the writer cuts the list to what that byte can state.
// Otherwise the length and the entries that follow would disagree and shift every later read.
constexpr size_t kKillGroupMaxList = 255;

// The tail as read, taken only when the whole of it arrived.
struct KillGroupTail
{
    // These defaults matter for a tail without members: the ids stay empty and the target stays
    // -1.
    uint8_t flags = 0;
    float remaining = 0.0f;
    int32_t killCount = 0;
    int32_t groupSize = 0;
    std::vector<int32_t> expected;
    std::vector<int32_t> networkIds;
    int32_t target = -1;
};

// Low byte first: 0x2C followed by 0x01 gives 300. On a short stream the value is left untouched.
bool KillGroupRead16(KyInputStream& stream, int32_t& value)
{
    uint8_t low = 0, high = 0;
    if (!CheckedRead8(stream, low) || !CheckedRead8(stream, high))
        return false;
    value = int32_t(uint32_t(low) | (uint32_t(high) << 8));
    return true;
}

// False for a short tail, which is then dropped whole.
bool KillGroupReadTail(KyInputStream& stream, KillGroupTail& tail)
{
    uint32_t time = 0;
    uint8_t counts = 0;
    if (!CheckedRead8(stream, tail.flags) || !CheckedRead32(stream, time) ||
        !KillGroupRead16(stream, tail.killCount) || !KillGroupRead16(stream, tail.groupSize) ||
        !CheckedRead8(stream, counts))
        return false;
    // The time is carried as raw 32 bits and becomes a float only here, after the fixed part has
    // been read in the order ToSnapshot wrote it.
    tail.remaining = LongTimeFromBits(time);
    for (uint32_t i = 0; i < counts; ++i)
    {
        uint32_t count = 0;
        if (!CheckedRead32(stream, count))
            return false;
        // The cast brings negative counts back: -1 travels as 0xFFFFFFFF and is -1 again here.
        tail.expected.push_back(int32_t(count));
    }
    if ((tail.flags & kKillGroupSnapMembers) == 0)
        return true;
    return KyDefendObjectiveKinds::CheckedReadTrackedIds(stream, tail.networkIds, tail.target);
}
}  // namespace

void KyKillEnemyGroupGameObjectiveInstance::CalculateInterestPoints()
{
    PlaceSpawnAndTarget("KyKillEnemyGroupGameObjectiveInstance::CalculateInterestPoints", m_interestPoints,
                        {m_minObjectDistance, m_maxObjectDistance, m_highPoiPercent, m_minTargetDistance,
                         m_maxTargetDistance, m_inaccessibleTarget != -1});
}

void KyKillEnemyGroupGameObjectiveInstance::FillDisplayData(KyGameObjectiveDataTypes::KyObjectiveDisplayData& display)
{
    KyScopedLock lock(m_enemyLock);
    // More kills than members must not show a negative number, so 5 members with 6 kills leave 0.
    int32_t left = std::max(m_groupSize - m_killCount, 0);
    // Before the group is reported, the label counts what the rules will bring.
    if (m_result != kResultActive && m_result != kResultSucceeded)
        for (int32_t count : m_expectedCounts)
            if (count != 0)
                left += count;
    display.label = KyGameObjectiveUtils::FormatCountLabel(left == 1 ? m_singularLabel.CStr() : m_pluralLabel.CStr(),
                                                           left);
    // The order of the cases decides: success fills the bar whatever the counts say, and style 6
    // stops at 0.95 so that a full bar is left to success. Objectives with a target distance or an
    // inaccessible target show no kill progress.
    if (m_result == kResultSucceeded)
        display.progress = 1.0f;
    else if (m_hudStyle == 6)
        display.progress = std::clamp(m_healthShare, 0.0f, 0.95f);
    else if (m_groupSize <= 0 || HasTargetDistance() || m_inaccessibleTarget != -1)
        display.progress = 0.0f;
    else
        display.progress = KyDefendObjectiveKinds::ClampedProgress(float(m_killCount), float(m_groupSize));
    float remaining = m_remainingTime;
    float total = m_time;
    float overrideRemaining = 0.0f, overrideTotal = 0.0f;
    // An override replaces the remaining time and the total together, so the ratio below never
    // mixes two timers.
    if (QueryOverrideTimer(overrideRemaining, overrideTotal))
    {
        remaining = overrideRemaining;
        total = overrideTotal;
    }
    display.displayStyle = m_hudStyle;
    display.hasValue = total > 0.0f ? 1 : 0;
    display.value = remaining;
    display.ratio = KyDefendObjectiveKinds::SafeRatio(remaining, total > 0.0f ? total : 0.0f);
    // Success can come before every member is dead, so a finished objective reports the whole
    // group as done.
    const int32_t done = m_result == kResultSucceeded ? m_groupSize : m_killCount;
    // These display fields are bytes; a group of 300 is shown as 255 instead of wrapping to 44.
    display.killDone = uint8_t(std::clamp(done, 0, 255));
    display.killTarget = uint8_t(std::clamp(m_groupSize, 0, 255));
}

void KyKillEnemyGroupGameObjectiveInstance::ToSnapshot(KyOutputStream& stream, uint32_t flags)
{
    KyGameObjectiveInstance::ToSnapshot(stream, flags);
    KyScopedLock lock(m_enemyLock);
    // Zero flags force the member list into the snapshot even before the objective has started.
    const bool withMembers = HasStarted() || flags == 0;
    stream.WriteU8(uint8_t((withMembers ? kKillGroupSnapMembers : 0) |
                           ((m_stateBits & kBitRequested) != 0 ? kKillGroupSnapRequested : 0)));
    WriteLongTime(stream, m_remainingTime);
    // Clamped before narrowing, because 65536 would otherwise arrive as 0.
    stream.WriteU16(uint16_t(std::clamp(m_killCount, 0, kKillGroupMaxCount)));
    stream.WriteU16(uint16_t(std::clamp(m_groupSize, 0, kKillGroupMaxCount)));
    const size_t counts = std::min(m_expectedCounts.size(), kKillGroupMaxList);
    stream.WriteU8(uint8_t(counts));
    for (size_t i = 0; i < counts; ++i)
        stream.WriteU32(uint32_t(m_expectedCounts[i]));
    if (!withMembers)
        return;
    WriteEnemies(stream);
    ResetStartTimer();
}

void KyKillEnemyGroupGameObjectiveInstance::FromSnapshot(uint8_t result, KyInputStream& stream)
{
    KyGameObjectiveInstance::FromSnapshot(result, stream);
    // Done before the tail is parsed, so a tail that is cut short does not keep this side from
    // following the host's result.
    FollowHostEnd(result);
    KillGroupTail tail;
    if (!KillGroupReadTail(stream, tail))
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyKillEnemyGroupGameObjectiveInstance::FromSnapshot",
              "kill enemy group snapshot cut short; dropped");
        return;
    }
    KyScopedLock lock(m_enemyLock);
    // The bit is only ever set here; a snapshot without the flag does not take back a request
    // already known.
    if ((tail.flags & kKillGroupSnapRequested) != 0)
        m_stateBits |= kBitRequested;
    m_remainingTime = tail.remaining;
    // A local kill is not overwritten by an older snapshot.
    const bool graceOver = m_timeSinceLocalKill > KyGameEntityUtils::ClampToPlaybackDelay(kKillGrace);
    if (graceOver)
        m_killCount = tail.killCount;
    m_groupSize = tail.groupSize;
    m_expectedCounts = tail.expected;
    if ((tail.flags & kKillGroupSnapMembers) == 0)
        return;
    // The same grace decision covers the kill count and the member list, so both are treated alike
    // after a local kill.
    TakeReplicatedEnemies(tail.networkIds, tail.target, graceOver);
}
