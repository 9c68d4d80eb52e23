// What the running kill-wave objective shows and sends: its interest points,
// the HUD record, the tracked entities and its snapshot with the reader.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/objective/KyDefendObjectiveKinds_local.h"
#include "game/objective/KyGameObjectiveUtils.h"
#include "game/objective/KyKillWaveGameObjectiveInstance.h"
#include "game/objective/KyKillWaveGameObjectiveInstance_local.h"
#include "game/objective/KyLevelPoiTrackerComponent.h"

using namespace KyKillWaveLocal;

namespace
{
// Bits of the first byte of the tail, shared by ToSnapshot and KillWaveReadTail. Their values
// differ from those in m_stateBits (ambient is 0x02 here and 0x10 there), so both sides translate
// bit by bit instead of copying the state byte.
constexpr uint8_t kKillWaveSnapEntities = 0x01;
constexpr uint8_t kKillWaveSnapAmbient = 0x02;
constexpr uint8_t kKillWaveSnapHasEntities = 0x04;

// A NaN or infinity in the stream becomes 0, so received counters stay finite for the sums and
// integer conversions in FillDisplayData.
float KillWaveBitsToFloat(uint32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return std::isfinite(value) ? value : 0.0f;
}

uint32_t KillWaveFloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The first draw gives the distance, the second the side. With the camera at 50 and a distance of
// 30 the result is 20 or 80 before Wrap brings it into the level range.
float KillWaveRandomLevelX(float cameraX, float minDistance, float maxDistance, const KyLevelRange& range)
{
    KyRandNumManager* random = KyRandNumManager::GetInstance();
    const float distance = random->RandRange(minDistance, maxDistance);
    const float x = random->RandUnit() < 0.5f ? cameraX - distance : cameraX + distance;
    return KyMathUtils::Wrap(x, range.m_left, range.m_right);
}

// The tail as read, taken only when the whole of it arrived.
struct KillWaveTail
{
    uint8_t flags = 0;
    float remaining = 0.0f;
    float killCount = 0.0f;
    float enemiesRemaining = 0.0f;
    uint8_t wavesTriggered = 0;
    std::vector<int32_t> counts;
    std::vector<int32_t> networkIds;
    int32_t target = -1;
};

// False for a short tail, which is then dropped whole.
bool KillWaveReadTail(KyInputStream& stream, KillWaveTail& tail)
{
    // The reads mirror the writes in ToSnapshot field by field; a change in order or width on one
    // side has to be made on the other. The || chain stops at the first read that fails.
    uint32_t time = 0, kills = 0, left = 0;
    uint8_t counts = 0;
    if (!CheckedRead8(stream, tail.flags) || !CheckedRead32(stream, time) || !CheckedRead32(stream, kills) ||
        !CheckedRead32(stream, left) || !CheckedRead8(stream, tail.wavesTriggered) || !CheckedRead8(stream, counts))
        return false;
    tail.remaining = LongTimeFromBits(time);
    tail.killCount = KillWaveBitsToFloat(kills);
    tail.enemiesRemaining = KillWaveBitsToFloat(left);
    // The list size is read as signed, so a byte above 127 turns negative and the loop doesn't
    // run: 200 becomes -56 and no counts are read.
    for (int32_t i = 0; i < int32_t(int8_t(counts)); ++i)
    {
        uint8_t count = 0;
        if (!CheckedRead8(stream, count))
            return false;
        tail.counts.push_back(int8_t(count));
    }
    // Without this bit the writer stopped after the counts, so there are no ids to read and the
    // tail is already complete.
    if ((tail.flags & kKillWaveSnapEntities) == 0)
        return true;
    return KyDefendObjectiveKinds::CheckedReadTrackedIds(stream, tail.networkIds, tail.target);
}
}  // namespace

void KyKillWaveLocal::PlaceSpawnAndTarget(const char* function, std::vector<KyInterestPoint>& points,
                                          const SpawnAndTargetBands& bands)
{
    // Emptied before the view is looked up, so a failed lookup leaves no points from an earlier
    // call.
    points.clear();
    KyDefendObjectiveKinds::PlacementView view;
    if (!KyDefendObjectiveKinds::GetPlacementView(function, "kill enemy group objective", view))
        return;
    const KyLevelRange* range = view.range;
    const float cx = view.cameraX;
    KyInterestPoint spawn;
    if (bands.minObject != 0.0f || bands.maxObject != 0.0f)
    {
        const KyLevelPoiTrackerComponent* tracker = KyDefendObjectiveKinds::FindPoiTracker(function);
        spawn.x = KillWaveRandomLevelX(cx, bands.minObject, bands.maxObject, *range);
        spawn.y = -20.0f;
        // The percentage is drawn only when a tracker exists. At 30 percent a draw of 0.25 gives
        // 25 and searches for a high point, while 0.4 gives 40 and keeps the height of -20.
        if (tracker != nullptr && KyRandNumManager::GetInstance()->RandUnit() * 100.0f < bands.highPoiPercent)
        {
            float highX = 0.0f, highY = 0.0f;
            if (tracker->FindHighestPoint(spawn.x - 10.0f, spawn.x + 10.0f, highX, highY))
            {
                // The search window reaches 10 units to either side and can cross the level's
                // edge, so the x found is wrapped again.
                spawn.x = KyMathUtils::Wrap(highX, range->m_left, range->m_right);
                spawn.y = highY;
            }
        }
    }
    // Added even without an object band, so that the spawn point is at index 0 and the target at
    // index 1.
    points.push_back(spawn);
    // Equal bounds fix the distance at 10, which leaves only the side to chance.
    const float minTarget = bands.inaccessible ? 10.0f : bands.minTarget;
    const float maxTarget = bands.inaccessible ? 10.0f : bands.maxTarget;
    KyInterestPoint target;
    target.x = KillWaveRandomLevelX(cx, minTarget, maxTarget, *range);
    const float ground = KyGameCollisionUtil::CastVerticalRayFromTop(target.x);
    target.y = ground == KyGameCollisionUtil::kNoHeight ? -20.0f : ground;
    points.push_back(target);
    if (bands.minTarget != 0.0f || bands.maxTarget != 0.0f)
        KyLog(kLogStatus, g_logChannelDefault, function, "Target point at x=%f distance from camera=%f",
              double(target.x), double(std::fabs(target.x - cx)));
}

void KyKillWaveGameObjectiveInstance::CalculateInterestPoints()
{
    // The braces fill SpawnAndTargetBands by position. Five of the six fields are floats, so
    // reordering the struct would still compile and silently swap distances.
    PlaceSpawnAndTarget("KyKillWaveGameObjectiveInstance::CalculateInterestPoints", m_interestPoints,
                        {m_minObjectDistance, m_maxObjectDistance, m_highPoiPercent, m_minTargetDistance,
                         m_maxTargetDistance, m_inaccessibleTarget});
}

void KyKillWaveGameObjectiveInstance::FillDisplayData(KyGameObjectiveDataTypes::KyObjectiveDisplayData& display)
{
    KyScopedLock lock(m_enemyLock);
    // Fractions are cut off: 3.7 shows 3, and anything under 1 shows 0. The cap keeps the
    // conversion inside the int32_t range.
    int32_t left = m_enemiesRemaining < 1.0f ? 0 : int32_t(std::min(m_enemiesRemaining, 2.0e9f));
    // Outside the active and succeeded states the listed wave sizes are added too. Entries below
    // 1, such as the -1 of a rule without an answer, are left out: {5, -1, 8} adds 13.
    if (m_result != kResultActive && m_result != kResultSucceeded)
        for (int32_t count : m_waveEnemyCounts)
            if (count >= 1)
                left += count;
    display.label = KyGameObjectiveUtils::FormatCountLabel(left == 1 ? m_singularLabel.CStr() : m_pluralLabel.CStr(),
                                                           left);
    const float whole = m_killCount + m_enemiesRemaining;
    // With a target distance or an unreachable target the bar stays at 0 however many enemies
    // died, until success sets it to 1.
    if (m_result == kResultSucceeded)
        display.progress = 1.0f;
    else if (whole <= 0.0f || HasTargetDistance() || m_inaccessibleTarget)
        display.progress = 0.0f;
    else
        display.progress = KyDefendObjectiveKinds::ClampedProgress(m_killCount, whole);
    float remaining = m_remainingTime;
    float total = m_time;
    float overrideRemaining = 0.0f, overrideTotal = 0.0f;
    // Remaining and total are replaced together, so the ratio below doesn't mix two timers.
    if (m_overrideTimer && KyDefendObjectiveKinds::QueryOverrideTimer(m_enemies, overrideRemaining, overrideTotal))
    {
        remaining = overrideRemaining;
        total = overrideTotal;
    }
    display.displayStyle = m_hudStyle;
    display.value = remaining;
    display.ratio = total > 0.0f ? remaining / total : 0.0f;
    display.hasValue = total > 0.0f ? 1 : 0;
    // Limited before the narrowing cast: 300 kills show as 255, where a bare cast would wrap to
    // 44.
    display.killDone = m_killCount > 255.0f ? 255 : uint8_t(std::max(m_killCount, 0.0f));
    display.killTarget = uint8_t(std::clamp(whole, 0.0f, 255.0f));
}

void KyKillWaveGameObjectiveInstance::ToSnapshot(KyOutputStream& stream, uint32_t flags)
{
    KyGameObjectiveInstance::ToSnapshot(stream, flags);
    KyScopedLock lock(m_enemyLock);
    // Once the objective has started the enemy list is always sent; before that only when flags is
    // 0.
    const bool withEntities = HasStarted() || flags == 0;
    stream.WriteU8(uint8_t((withEntities ? kKillWaveSnapEntities : 0) |
                           ((m_stateBits & kBitAmbientStarted) != 0 ? kKillWaveSnapAmbient : 0) |
                           ((m_stateBits & kBitHasEntities) != 0 ? kKillWaveSnapHasEntities : 0)));
    WriteLongTime(stream, m_remainingTime);
    stream.WriteU32(KillWaveFloatBits(m_killCount));
    stream.WriteU32(KillWaveFloatBits(m_enemiesRemaining));
    stream.WriteU8(uint8_t(m_wavesTriggered));
    // The reader takes the list size as signed: at most 127 counts travel.
    const size_t counts = std::min<size_t>(m_waveEnemyCounts.size(), 127);
    stream.WriteU8(uint8_t(counts));
    // Each size travels in one signed byte, so a wave of 200 arrives as 127, while -1 survives as
    // it is.
    for (size_t i = 0; i < counts; ++i)
        stream.WriteU8(uint8_t(int8_t(std::clamp(m_waveEnemyCounts[i], -128, 127))));
    if (!withEntities)
        return;
    WriteEnemies(stream);
    ResetStartTimer();
}

void KyKillWaveGameObjectiveInstance::FromSnapshot(uint8_t result, KyInputStream& stream)
{
    KyGameObjectiveInstance::FromSnapshot(result, stream);
    // The base data and the host's result are applied before the tail is read, so they hold even
    // when the tail turns out short and is dropped.
    FollowHostEnd(result);
    KillWaveTail tail;
    if (!KillWaveReadTail(stream, tail))
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyKillWaveGameObjectiveInstance::FromSnapshot",
              "kill wave snapshot cut short; dropped");
        return;
    }
    KyScopedLock lock(m_enemyLock);
    // Only the two replicated bits are replaced; the other state bits belong to this machine and
    // are kept.
    m_stateBits = uint8_t(m_stateBits & ~(kBitAmbientStarted | kBitHasEntities));
    m_stateBits |= uint8_t(((tail.flags & kKillWaveSnapAmbient) != 0 ? kBitAmbientStarted : 0) |
                           ((tail.flags & kKillWaveSnapHasEntities) != 0 ? kBitHasEntities : 0));
    m_remainingTime = tail.remaining;
    // Shortly after a local kill the host's numbers may not include it yet. Until the grace has
    // passed the local counters stay, so the display doesn't jump back; the timer, wave number and
    // wave sizes are taken regardless.
    const bool graceOver = m_timeSinceLocalKill > KyGameEntityUtils::ClampToPlaybackDelay(kKillGrace);
    if (graceOver)
    {
        m_killCount = tail.killCount;
        m_enemiesRemaining = tail.enemiesRemaining;
    }
    m_wavesTriggered = tail.wavesTriggered;
    m_waveEnemyCounts = tail.counts;
    if ((tail.flags & kKillWaveSnapEntities) == 0)
        return;
    TakeReplicatedEnemies(tail.networkIds, tail.target, graceOver);
}
