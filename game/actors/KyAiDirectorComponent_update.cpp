// The AI director's per-frame work on "PostTick": the director update (rule
// instances, slots, the player group and, on the host, the spawning update
// with its interval pacing, lulls, rules, standard spawns and stagger), then
// the requests handlers left for the end of the frame; and the retreats that
// keep the enemies within the slot cap and the hard maximum.
#include <algorithm>
#include <cmath>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyAiDirectorComponent_local.h"
#include "game/actors/KyAiDirectorSpawning.h"
#include "game/online/KyDamageFlags.h"
#include "game/actors/KyCharacterCombat_local.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyNodeMapAggression.h"

namespace
{
constexpr uint32_t kUpdateMsgQueryExtracted = KyHash::Compute("QueryExtracted");
constexpr uint32_t kUpdateMsgInformAggression = KyHash::Compute("InformAggressionLevel");
constexpr uint32_t kUpdateMsgEnoughObjectives = KyHash::Compute("CompletedEnoughObjectivesToExtract");
constexpr uint32_t kUpdateMsgGetGameMode = KyHash::Compute("GetCurrentGameMode");
constexpr uint32_t kUpdateMsgRequestRetreat = KyHash::Compute("RequestRetreat");
constexpr uint32_t kUpdateMsgAbleToRetreat = KyHash::Compute("AbleToRetreat");
constexpr uint32_t kUpdateMsgIsInRetreat = KyHash::Compute("IsInRetreat");
constexpr uint32_t kUpdateMsgGetSpawnMethod = KyHash::Compute("GetSpawnMethod");
constexpr uint32_t kUpdateHordeHash = KyHash::Compute("horde");
constexpr const char* kUpdatePostTickFn = "KyAiDirectorComponent::HandlePostTickMessage";
// Level time between two censuses of the crowd in the log.
constexpr float kCensusInterval = 60.0f;

// One enemy that can be asked to leave. The distance is measured along x only, and slots is what
// its leaving would free; the check against the hard maximum counts heads and leaves slots at 1.
struct RetreatCandidate
{
    KyEntityHandle handle;
    float distance = 0.0f;
    float slots = 1.0f;
};
// The candidates' lists keep their room from one retreat check to the next.
using RetreatCandidateLists = KySpareVectors<RetreatCandidate>;

// The answer is the send's result code alone: a handler says yes by returning handled, and nothing
// is read back from the message. An entity that does not handle the message therefore counts as a
// no.
bool UpdateAnswers(const KyEntityHandle& handle, uint32_t id)
{
    KyEntityMessage query(id);
    return KyAiDirectorLocal::Send(handle, query) == kMsgResultHandled;
}

// An enemy that gives no answer is taken to hold one slot, so asking it to retreat still counts
// towards the excess. The sums in UpdateDirector and the census start from 0 instead, where
// silence adds nothing.
float UpdateSlotsOf(const KyEntityHandle& handle)
{
    KyEntityMessage slots(KyAiDirectorLocal::kMsgGetSlotsTaken);
    slots.SetArgument(1.0f);
    return KyAiDirectorLocal::Send(handle, slots) == kMsgResultHandled ? slots.GetArgument<float>() : 1.0f;
}

// The send's result is dropped, so callers do not learn whether the entity accepted.
// RetreatEnemiesBySlots counts the slots as leaving as soon as it has asked.
void UpdateAskRetreat(const KyEntityHandle& handle, int32_t reason)
{
    KyRetreatRequestData request;
    request.reason = reason;
    request.side = 0;
    request.retreat = true;
    KyEntityMessage retreat(kUpdateMsgRequestRetreat);
    retreat.SetArgument(request);
    KyAiDirectorLocal::Send(handle, retreat);
}

// The candidates for a retreat, farthest from the players first, equal
// distances in the order they were listed. An insertion sort: the lists are
// a level's agents, and it takes no buffer from the heap as a library
// stable sort would.
void UpdateSortFarthestFirst(std::vector<RetreatCandidate>& candidates)
{
    for (size_t i = 1; i < candidates.size(); ++i)
    {
        RetreatCandidate moving = candidates[i];
        size_t j = i;
        // The strict comparison is what keeps equal distances in listed order: for 3, 9, 9 the
        // first 9 moves ahead of the 3, and the second stops behind the first.
        for (; j > 0 && moving.distance > candidates[j - 1].distance; --j)
            candidates[j] = candidates[j - 1];
        candidates[j] = moving;
    }
}

// Removes from the queue every entry whose owner is the entity; logs once.
template <class T, class Owner>
void UpdateCleanQueue(std::vector<T>& queue, const KyEntityHandle& owner, const Owner& ownerOf, const char* text)
{
    // Owners are matched by handle index, and an entry with a null owner is kept even if the index
    // happens to agree. The order of the remaining entries does not change.
    const auto kept = std::remove_if(queue.begin(), queue.end(), [&](const T& entry) {
        return ownerOf(entry).GetIndex() == owner.GetIndex() && !ownerOf(entry).IsNull();
    });
    if (kept == queue.end())
        return;
    queue.erase(kept, queue.end());
    KyLog(kLogWarning, g_logChannelDefault, kUpdatePostTickFn, "%s", text);
}
}  // namespace

// With checkExtraction set, a subscriber reporting that enough objectives are done makes the mode
// 2, and the mode itself is not asked for. Without any answer the result is 0.
int32_t KyAiDirectorComponent::GetCurrentGameMode(bool checkExtraction) const
{
    if (checkExtraction)
    {
        KyEntityMessage enough(kUpdateMsgEnoughObjectives);
        // The result is set before the broadcast because there may be no subscriber to write it;
        // the read below then yields false.
        enough.SetResult(false);
        KyAiDirectorLocal::SendToSubscribers(enough);
        if (enough.GetResult<bool>())
            return 2;
    }
    KyEntityMessage mode(kUpdateMsgGetGameMode);
    mode.SetResult<uint32_t>(0);
    KyAiDirectorLocal::SendToSubscribers(mode);
    return int32_t(mode.GetResult<uint32_t>());
}

void KyAiDirectorComponent::PostTick(float dt, bool paused)
{
    {
        // Register changes that handlers on the job threads left.
        KyAiDirectorLocal::DirectorLock lock(m_lock);
        // This comes before the director update so that the slot sum, the spawning and the retreat
        // checks walk a list of enemies that already holds the changes.
        ApplyDeferredRegisterChanges();
    }
    // Only the director update waits for the level start and stops in a pause. The requests below
    // are served on every call.
    if (m_levelStarted && !paused)
        UpdateDirector(dt);
    // A negative value means that no score is waiting, so a score of 0 is still processed.
    if (m_pendingScore >= 0)
    {
        const int64_t score = m_pendingScore;
        // During this call m_lastScore still holds the previous score; it takes the new one only
        // afterwards. Swapping the two lines would lose the old value before the adjustment.
        AdjustAggressionForScore(score);
        m_lastScore = score;
        m_pendingScore = -1;
    }
    if (KyEntityMgr::PeekInstance() != nullptr)
    {
        KyEntityMessage inform(kUpdateMsgInformAggression);
        inform.SetArgument(KyNodeMapAggression::GetAggressionFraction(m_settings, m_aggressionTimeBase + m_aggressionTime));
        KyAiDirectorLocal::SendToSubscribers(inform);
    }
    {
        KyAiDirectorLocal::DirectorLock lock(m_lock);
        // Each stop request takes one tag request off the back. The counter runs down to zero even
        // when the list empties first: with 3 stops and 2 tag requests both are removed and the
        // third stop is spent, not carried into the next frame.
        for (; m_stopTaggingRequests > 0; --m_stopTaggingRequests)
            if (!m_tagRequests.empty())
                m_tagRequests.pop_back();
    }
    if (m_depthPending)
    {
        if (KyEntity* entity = GetEntity())
            entity->SetDepth(m_entityDepth);
        m_depthPending = false;
    }
    // This lock is held to the end of the function, so the kill, the flag change, the queue
    // cleaning and the lull switch happen under one hold of it.
    KyAiDirectorLocal::DirectorLock lock(m_lock);
    if (m_killAllEnemiesRequested)
    {
        KillAllActiveEnemies();
        m_killAllEnemiesRequested = false;
    }
    if (m_disabledSpawnPending)
    {
        // Only the bits named in the pending mask are cleared; other spawn permissions stay. As
        // this runs after UpdateDirector, the spawning update of this frame still saw the old
        // flags.
        m_spawnAllowedFlags &= ~m_disabledSpawnFlags;
        m_disabledSpawnFlags = 0;
        m_disabledSpawnPending = false;
    }
    for (const KyEntityHandle& owner : m_cleanSpawnQueue)
        CleanQueuesOfOwner(owner);
    m_cleanSpawnQueue.clear();
    // m_lullActive trails the request until the end of the frame. HandleEngageLull tests it, so a
    // second engage before this point asks the enemies to retreat again.
    m_lullActive = m_lullRequested;
}

// Takes no lock itself; PostTick calls it with m_lock held. A request can wait either as a rule
// request or as a staggered order, so both stages are cleaned, for the regular and the special
// queues.
void KyAiDirectorComponent::CleanQueuesOfOwner(const KyEntityHandle& owner)
{
    // The return type is spelled out so that these yield a reference into the entry; plain
    // deduction would copy the handle for each test.
    auto requester = [](const RequestSpawnInfo& r) -> const KyEntityHandle& { return r.requester; };
    auto orderRequester = [](const StaggerRequest& r) -> const KyEntityHandle& { return r.order.requester; };
    UpdateCleanQueue(m_triggerRuleRequests, owner, requester, "removed request due to objective end cleanup");
    UpdateCleanQueue(m_specialRuleRequests, owner, requester, "removed special request due to objective end cleanup");
    UpdateCleanQueue(m_spawn->staggerRequests, owner, orderRequester,
                     "removed enemy from stagger request due to objective end and cleanup");
    UpdateCleanQueue(m_spawn->specialStaggerRequests, owner, orderRequester,
                     "removed enemy from special stagger request due to objective end and cleanup");
}

// The slot sum and the player group are refreshed first because the retreat checks that follow on
// the host use both. Without a user manager, or when not the host, nothing is spawned and only the
// slot cap is kept up to date.
void KyAiDirectorComponent::UpdateDirector(float dt)
{
    if (!m_spawn->defaultRulesAdded)
    {
        AddDefaultSpawnRuleInstances();
        m_spawn->defaultRulesAdded = true;
    }
    float slots = 0.0f;
    for (const RegisteredEnemy& enemy : m_activeEnemies)
    {
        if (!enemy.handle.IsValid())
            continue;
        KyEntityMessage query(KyAiDirectorLocal::kMsgGetSlotsTaken);
        // The 0 makes an enemy that handles the message without writing a value add nothing;
        // negative answers are left out by the test below.
        query.SetArgument(0.0f);
        if (KyAiDirectorLocal::Send(enemy.handle, query) == kMsgResultHandled && query.GetArgument<float>() > 0.0f)
            slots += query.GetArgument<float>();
    }
    m_spawn->slotsTaken = slots;
    UpdatePlayerGroup();
    if (KyGameServices::Get().m_userManager != nullptr && IsHost())
    {
        m_spawn->inSpawningUpdate = true;
        // The total is marked invalid before and after the spawning update, so a total marked
        // valid inside it is not relied on outside it or in the next frame.
        m_spawn->slotTotalValid = false;
        UpdateSpawning(dt);
        m_spawn->inSpawningUpdate = false;
        m_spawn->slotTotalValid = false;
        // Mode 2 compares the slots taken with the cap first; other non-zero modes go straight to
        // the hard maximum. RetreatUpToSlotCap resets the mode, so one request gives one check.
        if (m_retreatCheckMode != 0)
            RetreatUpToSlotCap(m_retreatCheckMode == 2, true);
        m_spawn->censusTimer -= dt;
        if (m_spawn->censusTimer <= 0.0f)
        {
            // Adding the interval instead of assigning it keeps the overshoot: a timer at -0.02
            // becomes 59.98, so the log does not drift by a frame each time.
            m_spawn->censusTimer += kCensusInterval;
            LogCrowdCensus();
        }
    }
    else
        UpdateSlotCap(GetCurrentGameMode(true));
}

// Counts living enemies by the origin stored at registration and asks only those held to the cap
// for their slots. The sum can differ from slotsTaken, which takes in enemies of other origins and
// does not test whether they are alive.
void KyAiDirectorComponent::LogCrowdCensus() const
{
    float heldSlots = 0.0f;
    uint32_t held = 0;
    uint32_t requested = 0;
    uint32_t ruled = 0;
    for (const RegisteredEnemy& enemy : m_activeEnemies)
    {
        if (!enemy.handle.IsValid() || !KyHealthUtils::IsAlive(enemy.handle))
            continue;
        if (enemy.origin != SpawnOrigin::kHeldToCap)
        {
            ++(enemy.origin == SpawnOrigin::kRequested ? requested : ruled);
            continue;
        }
        ++held;
        KyEntityMessage slots(KyAiDirectorLocal::kMsgGetSlotsTaken);
        slots.SetArgument(0.0f);
        if (KyAiDirectorLocal::Send(enemy.handle, slots) == kMsgResultHandled)
            heldSlots += slots.GetArgument<float>();
    }
    KyLog(kLogStatus, g_logChannelDefault, "KyAiDirectorComponent::UpdateDirector",
          "crowd: %u enemies alive, %u held to the slot cap taking %.1f of its %u slots, %u asked for over it, %u sent "
          "over it by rules",
          held + requested + ruled, held, heldSlots, m_slotCap, requested, ruled);
}

// Runs in a fixed order: interval pacing, removal of dead handles, special requests, then the part
// a lull suspends, which is the slot cap, mementos, regular spawns and time-based aggression.
void KyAiDirectorComponent::UpdateSpawning(float dt)
{
    SpawnState& s = *m_spawn;
    // Regular spawning needs both its permission bit and at least one vote; special requests need
    // only their bit.
    const bool regular = (m_spawnAllowedFlags & kSpawnRegular) != 0 && m_regularSpawnVotes >= 1;
    const bool special = (m_spawnAllowedFlags & kSpawnSpecialRequests) != 0;
    if (m_spawnIntervalTimer > 0.0f)
        m_spawnIntervalTimer -= dt;
    // A negative refresh timer means idle. The frame in which it crosses zero calls
    // RefreshSpawnInterval once, and it is armed again further down only when no steps are left to
    // work through.
    if (s.spawnIntervalRefreshTimer >= 0.0f)
    {
        s.spawnIntervalRefreshTimer -= dt;
        if (s.spawnIntervalRefreshTimer < 0.0f)
            RefreshSpawnInterval();
    }
    const float stepTime = m_settings != nullptr ? m_settings->spawnintervalsteptime : 0.0f;
    if (s.spawnIntervalStepTimer <= 0.0f)
    {
        if (!s.spawnIntervalSteps.empty())
            s.spawnIntervalStepTimer = stepTime;
    }
    else
    {
        s.spawnIntervalStepTimer -= dt;
        // Each expiry moves the front entry on by one step, and an entry that has reached its last
        // step is erased. Going from 10 to 20 in 5 steps, step 2 gives 10 + 10 * 2 / 5 = 14. When
        // the last entry goes, m_spawnInterval keeps the value it reached.
        if (s.spawnIntervalStepTimer <= 0.0f && !s.spawnIntervalSteps.empty())
        {
            KyAiDirectorSpawnIntervalStep& first = s.spawnIntervalSteps.front();
            if (first.step + 1 <= first.steps)
                ++first.step;
            else
                s.spawnIntervalSteps.erase(s.spawnIntervalSteps.begin());
            if (!s.spawnIntervalSteps.empty())
            {
                const KyAiDirectorSpawnIntervalStep& now = s.spawnIntervalSteps.front();
                m_spawnInterval = now.from + (now.to - now.from) * float(now.step) / float(now.steps);
                m_spawnIntervalTimer = std::min(m_spawnIntervalTimer, m_spawnInterval);
                s.spawnIntervalStepTimer = stepTime;
            }
        }
    }
    // The remaining wait is never left longer than the interval in force, so a shortened interval
    // takes effect on a wait already running.
    if (m_spawnIntervalTimer >= m_spawnInterval)
        m_spawnIntervalTimer = m_spawnInterval;
    if (s.spawnIntervalSteps.empty() && s.spawnIntervalRefreshTimer < 0.0f && m_settings != nullptr)
        s.spawnIntervalRefreshTimer = m_settings->spawnintervalrefreshtime;
    // Walked from the back, so that removing an entry does not shift the ones still to be visited.
    for (size_t i = m_activeEnemies.size(); i-- > 0;)
        if (!m_activeEnemies[i].handle.IsValid())
            UnregisterActiveEnemy(m_activeEnemies[i].handle);
    UpdateAmbientFauxAliens(dt);
    if (s.ruleSyncTimer > 0.0f)
        s.ruleSyncTimer -= dt;
    if (m_spawnCooldownTimer > 0.0f)
        m_spawnCooldownTimer -= dt;

    // The lock covers just the test and is released before any spawning. A request that arrives
    // right after it waits for the next update.
    auto queueEmpty = [this](const std::vector<RequestSpawnInfo>& queue) {
        KyAiDirectorLocal::DirectorLock lock(m_lock);
        return queue.empty();
    };
    if (special)
    {
        if (m_spawnCooldownTimer <= 0.0f)
        {
            // Waiting requests take precedence: the standing rule instances are updated only in
            // frames where this queue is empty. The regular branch below follows the same scheme.
            if (queueEmpty(m_specialRuleRequests))
            {
                for (size_t i = s.specialInstances.size(); i-- > 0;)
                    if (i < s.specialInstances.size())
                        UpdateSpawnRule(s.specialInstances, i, dt, false);
            }
            else
                UpdateTriggerSpawnRuleRequest(m_specialRuleRequests, s.specialStaggerRequests);
        }
        // Outside the cooldown test, so orders already staggered keep running while new rule work
        // waits.
        UpdateSpawnRuleStaggerRequests(s.specialStaggerRequests, dt);
    }
    // Special requests have been served by now, so they go on during a lull.
    if (m_lullRequested)
        return;
    UpdateSlotCap(GetCurrentGameMode(true));
    UpdateMementos(dt);
    if (regular)
    {
        if (m_spawnCooldownTimer <= 0.0f)
        {
            UpdateRecycleRequests(dt);
            m_standardSpawnTimer -= dt;
            if (m_standardSpawnTimer <= 0.0f && m_settings != nullptr)
            {
                const KyFromToRange<float>& interval = m_settings->spawninterval;
                // Difficulty moves the wait between the two ends of the range. With 10 to 4 and
                // difficulty 0.5 the base is 10 - 6 * 0.5 = 7; a delta of 1 and an acceleration of
                // 2 make it 6.
                m_standardSpawnTimer = interval.m_from +
                                       (interval.m_to - interval.m_from) * std::clamp(m_difficulty, 0.0f, 1.0f) +
                                       s.standardSpawnTimeDelta - m_mpSpawnRateAcceleration;
                // The timer has already been restarted, so a frame refused here for lack of slots,
                // room or elapsed interval waits a whole new period before the next try.
                if (GetTotalSlotsTaken() < float(m_slotCap) && int32_t(m_activeEnemies.size()) < GetHardMaximum() &&
                    m_spawnIntervalTimer <= 0.0f)
                {
                    bool spawned = false;
                    for (int32_t attempt = 0; attempt < 3 && !spawned; ++attempt)
                    {
                        ChosenCategory chosen;
                        if (StandardSpawnEnemy(chosen) == nullptr)
                            continue;
                        spawned = true;
                        const KyAiEnemyCategory* category = m_settings->FindEnemy(chosen.name.CStr());
                        // Only an enemy above the slot threshold restarts the pacing interval.
                        // After a smaller one the interval timer stays run out and does not hold
                        // back the next spawn.
                        if (category != nullptr && category->slotstaken > m_settings->spawnintervaltimeminslotforreset)
                            m_spawnIntervalTimer = m_spawnInterval;
                    }
                    // After three failed attempts the timer is left at zero, so the next update
                    // that gets here tries again at once.
                    if (!spawned)
                        m_standardSpawnTimer = 0.0f;
                }
            }
            if (queueEmpty(m_triggerRuleRequests))
            {
                for (size_t i = s.defaultInstances.size(); i-- > 0;)
                    if (i < s.defaultInstances.size())
                        UpdateSpawnRule(s.defaultInstances, i, dt, true);
            }
            else
                UpdateTriggerSpawnRuleRequest(m_triggerRuleRequests, s.staggerRequests);
        }
        UpdateSpawnRuleStaggerRequests(s.staggerRequests, dt);
    }
    AdjustAggressionForTime(dt);
}

// Turns the current crowding into a target interval and queues a gradual move towards it, which
// UpdateSpawning then plays out step by step.
void KyAiDirectorComponent::RefreshSpawnInterval()
{
    if (m_settings == nullptr)
        return;
    SpawnState& s = *m_spawn;
    // The fuller the slots, the closer the target is to the far end of the range: 12 of 16 slots
    // is 0.75, and a range of 4 to 10 gives 4 + 6 * 0.75 = 8.5. A cap of 0 counts as empty, which
    // avoids the division.
    const float fill = m_slotCap == 0 ? 0.0f : std::clamp(GetTotalSlotsTaken() / float(m_slotCap), 0.0f, 1.0f);
    const KyFromToRange<float>& range = m_settings->spawnintervaltime;
    const float target = range.m_from + (range.m_to - range.m_from) * fill;
    if (target == m_spawnInterval)
        return;
    // Settings whose range, lerp time or step time would make no steps are
    // refused when read; guard anyway so that no division by zero happens.
    const float span = range.m_to - range.m_from;
    if (span <= 0.0f || m_settings->spawnintervalsteptime <= 0.0f)
        return;
    // The full lerp time applies to a move across the whole span, and shorter moves get their
    // share. From 4 to 7 in a span of 6, with 60 in total and 5 per step, this is 0.5 * 60 / 5 = 6
    // steps.
    const float f = std::fabs(target - m_spawnInterval) / span * m_settings->spawnintervaltotallerptime /
                    m_settings->spawnintervalsteptime;
    // A fraction below one is raised to a single step, larger values are cut down (2.9 becomes 2),
    // and zero queues nothing. Every queued entry thus has at least one step, which the divisions
    // by steps rely on.
    const uint32_t steps = f > 0.0f && f < 1.0f ? 1u : uint32_t(f);
    if (steps == 0)
        return;
    if (s.spawnIntervalSteps.empty() || s.spawnIntervalSteps.back().to != target)
    {
        KyAiDirectorSpawnIntervalStep step;
        // A new entry starts where the last queued one ends, so the interval does not jump between
        // entries.
        step.from = s.spawnIntervalSteps.empty() ? m_spawnInterval : s.spawnIntervalSteps.back().to;
        step.to = target;
        step.step = 1;
        step.steps = steps;
        s.spawnIntervalSteps.push_back(step);
        // The front entry is applied right away. If the queue was empty, the move from 4 to 7 in 6
        // steps sets the interval to 4.5 now, without waiting for the step timer.
        const KyAiDirectorSpawnIntervalStep& first = s.spawnIntervalSteps.front();
        m_spawnInterval = first.from + (first.to - first.from) * float(first.step) / float(first.steps);
        m_spawnIntervalTimer = std::min(m_spawnIntervalTimer, m_spawnInterval);
    }
}

// Averages position and velocity over the players who are alive and not extracted. The retreat
// code measures its distances from this position.
void KyAiDirectorComponent::UpdatePlayerGroup()
{
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    Math::KyVector2 position;
    Math::KyVector2 velocity;
    int32_t counted = 0;
    for (int32_t i = 0; i < players.count; ++i)
    {
        const KyEntityHandle& handle = players.handles[i];
        KyEntity* entity = KyAiDirectorLocal::Resolve(handle);
        if (entity == nullptr || !KyHealthUtils::IsAlive(handle))
            continue;
        KyEntityMessage extracted(kUpdateMsgQueryExtracted);
        extracted.SetArgument(false);
        KyAiDirectorLocal::Send(handle, extracted);
        if (extracted.GetArgument<bool>())
            continue;
        position.x += entity->GetPosition().x;
        position.y += entity->GetPosition().y;
        // A player without a collision component adds no velocity but still counts in the average:
        // one moving at 6 and one without the component give 3.
        if (const KyComponentCollision* collision = entity->GetComponent<KyComponentCollision>())
        {
            const Math::KyVector2 v = collision->GetLinearVelocity();
            velocity.x += v.x;
            velocity.y += v.y;
        }
        ++counted;
    }
    // With nobody to count, the last known position and velocity stay in place and a division by
    // zero is avoided.
    if (counted == 0)
        return;
    m_playerGroupPosition = Math::KyVector2(position.x / float(counted), position.y / float(counted));
    m_playerGroupVelocity = Math::KyVector2(velocity.x / float(counted), velocity.y / float(counted));
}

void KyAiDirectorComponent::KillAllActiveEnemies()
{
    // A director without an entity passes a null handle along with the damage.
    const KyEntityHandle self = GetEntity() != nullptr ? GetEntity()->GetHandle() : KyEntityHandle();
    for (const RegisteredEnemy& enemy : m_activeEnemies)
    {
        KyEntity* entity = KyAiDirectorLocal::Resolve(enemy.handle);
        if (entity == nullptr)
            continue;
        const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
        KyDamageMessage::ApplyDamage(enemy.handle, self, KyHash(), eKyDamageSourceType(0), 100.0f, {}, KyDamageFlags(),
                                     Math::KyVector2(0.0f, -1.0f), at, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false,
                                     false, false, true);
    }
}

// --- Retreats ---------------------------------------------------------------

void KyAiDirectorComponent::RetreatUpToSlotCap(bool checkSlots, bool skipHordes)
{
    // Cleared before the early returns, so the request is used up even if no one has to leave.
    m_retreatCheckMode = 0;
    // Too many slots taken is handled alone: the hard maximum is not looked at in the same call.
    // skipHordes matters only on this path.
    if (checkSlots && m_spawn->slotsTaken > float(m_slotCap))
    {
        RetreatEnemiesBySlots(m_spawn->slotsTaken - float(m_slotCap), skipHordes);
        return;
    }
    const int32_t maximum = GetHardMaximum();
    const int32_t present = int32_t(m_activeEnemies.size());
    if (maximum >= present)
        return;
    // Enemies already in retreat reduce the number to ask. With 25 present, a maximum of 20 and 2
    // leaving, the excess drops from 5 to 3 and the three farthest candidates are asked.
    int32_t excess = present - maximum;
    RetreatCandidateLists::Scoped spare;
    std::vector<RetreatCandidate>& candidates = spare.List();
    for (const RegisteredEnemy& enemy : m_activeEnemies)
    {
        KyEntity* entity = KyAiDirectorLocal::Resolve(enemy.handle);
        if (entity == nullptr)
            continue;
        if (UpdateAnswers(enemy.handle, kUpdateMsgAbleToRetreat))
            candidates.push_back({enemy.handle, std::fabs(entity->GetPosition().x - m_playerGroupPosition.x), 1.0f});
        else if (UpdateAnswers(enemy.handle, kUpdateMsgIsInRetreat))
            --excess;
    }
    if (excess <= 0 || candidates.empty())
        return;
    UpdateSortFarthestFirst(candidates);
    const size_t asked = std::min(size_t(excess), candidates.size());
    for (size_t i = 0; i < asked; ++i)
        UpdateAskRetreat(candidates[i].handle, kRetreatReasonAiDirector);
}

// Takes a list with room for this many agents and hands it straight back, so that later retreat
// checks find the memory already there.
void KyAiDirectorComponent::ReserveRetreatLists(size_t agents)
{
    RetreatCandidateLists::Give(RetreatCandidateLists::Take(agents));
}

// Asks the farthest enemies first until the slots on their way out cover the excess. With an
// excess of 3, 1 slot already retreating and candidates of 1.5, 1 and 1, the first two are asked:
// 1 + 1.5 + 1 = 3.5. The last one asked may go past the target.
void KyAiDirectorComponent::RetreatEnemiesBySlots(float excess, bool skipHordes)
{
    RetreatCandidateLists::Scoped spare;
    std::vector<RetreatCandidate>& candidates = spare.List();
    candidates.reserve(m_activeEnemies.size());
    float retreating = 0.0f;
    for (const RegisteredEnemy& enemy : m_activeEnemies)
    {
        KyEntity* entity = KyAiDirectorLocal::Resolve(enemy.handle);
        if (entity == nullptr)
            continue;
        if (skipHordes)
        {
            KyEntityMessage method(kUpdateMsgGetSpawnMethod);
            // Preset to the invalid hash, so that a handler which writes nothing is not taken for
            // a horde.
            method.SetArgument<uint32_t>(KyHash::kInvalid);
            if (KyAiDirectorLocal::Send(enemy.handle, method) == kMsgResultHandled &&
                method.GetArgument<uint32_t>() == kUpdateHordeHash)
                continue;
        }
        if (UpdateAnswers(enemy.handle, kUpdateMsgAbleToRetreat))
            candidates.push_back({enemy.handle, std::fabs(entity->GetPosition().x - m_playerGroupPosition.x),
                                  UpdateSlotsOf(enemy.handle)});
        else if (UpdateAnswers(enemy.handle, kUpdateMsgIsInRetreat))
            retreating += UpdateSlotsOf(enemy.handle);
    }
    if (excess <= retreating || candidates.empty())
        return;
    UpdateSortFarthestFirst(candidates);
    for (const RetreatCandidate& candidate : candidates)
    {
        if (excess <= retreating)
            break;
        retreating += candidate.slots;
        UpdateAskRetreat(candidate.handle, kRetreatReasonAiDirector);
    }
}

// Unlike the capped retreats, this asks every valid handle without checking whether the enemy is
// able to retreat or already doing so.
void KyAiDirectorComponent::RequestAllEnemiesRetreat(int32_t reason)
{
    for (const RegisteredEnemy& enemy : m_activeEnemies)
        if (enemy.handle.IsValid())
            UpdateAskRetreat(enemy.handle, reason);
}

// Both tests need the state from before the call, so m_lullRequested is written last. Ending a
// lull clears the mementos only if one had been requested. UpdateSpawning reads the request
// directly and so reacts before m_lullActive follows in PostTick.
void KyAiDirectorComponent::HandleEngageLull(bool engage, int32_t reason)
{
    if (engage && !m_lullActive)
        RequestAllEnemiesRetreat(reason);
    if (!engage && m_lullRequested)
        m_spawn->mementos.clear();
    m_lullRequested = engage;
}
