/*
 * Counts kills by players towards a target number, against an optional clock. The constructor
 * copies the template's settings, Begin resets the count and clock and sends out the tagging and
 * spawn requests, and from then on HandleMessage feeds deaths, damage and tag notices into the
 * shared counters. Every machine counts, but ending on the last kill or on the clock is left to
 * the host; the others follow through FromSnapshot. Succeed, Fail and Cancel all finish in
 * EndObjective. m_killLock guards the tagged list and the time since the last local kill, while
 * the kill count itself is atomic.
 */
#include "game/objective/KyKillEnemiesGameObjectiveInstance.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/level/KyPropComponent.h"
#include "game/objective/KyDefendObjectiveKinds_local.h"
#include "game/objective/KyGameObjectiveUtils.h"

namespace
{
// These must be compile-time constants because the death, damage and tagged ids serve as case
// labels in HandleMessage. The remaining ids are only sent from here.
constexpr uint32_t kKillMsgDeath = KyHash::Compute("UpdateStatsDeath");
constexpr uint32_t kKillMsgApplyDamage = KyHash::Compute("DamageApplyDamage");
constexpr uint32_t kKillMsgTagged = KyHash::Compute("InformTaggedForObjective");
constexpr uint32_t kKillMsgStartTagging = KyHash::Compute("RequestStartTaggingObjectiveTargetEnemies");
constexpr uint32_t kKillMsgStopTagging = KyHash::Compute("RequestStopTaggingObjectiveTargetEnemies");
constexpr uint32_t kKillMsgSafeDestination = KyHash::Compute("RequestFlagForExtractionBeamSafeDestination");
constexpr uint32_t kKillMsgQueryTarget = KyHash::Compute("QueryObjectiveTarget");
constexpr uint32_t kKillMsgClearTarget = KyHash::Compute("ClearObjectiveTarget");
constexpr uint32_t kKillMsgDefaultPalette = KyHash::Compute("SetDefaultPaletteForCurrentGroup");

// Sends a message without an argument. With no entity manager it does nothing, so callers need no
// check of their own.
void KillSendTo(const KyEntityHandle& target, uint32_t id)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(id);
        entities->SendMsg(target, message);
    }
}
}  // namespace

// The config is not used. The delta becomes the constructor's timePercent, a change to the time
// limit in percent.
KyGameObjectiveInstance* KyKillEnemiesGameObjectiveInstance::Create(const KyGameObjectiveTemplate& objectiveTemplate,
                                                                    const KyGameObjectiveDataTypes::KyObjectiveConfig&,
                                                                    float delta)
{
    return new KyKillEnemiesGameObjectiveInstance(objectiveTemplate, delta);
}

// A template of another type leaves the defaults in place: a count of 0, no time limit, no tagging
// and no removal listener.
KyKillEnemiesGameObjectiveInstance::KyKillEnemiesGameObjectiveInstance(const KyGameObjectiveTemplate& objectiveTemplate,
                                                                       float timePercent)
    : KyGameObjectiveInstance(objectiveTemplate)
{
    m_tagged.reserve(8);
    const auto* kill = dynamic_cast<const KyKillEnemiesGameObjectiveTemplate*>(&objectiveTemplate);
    if (kill == nullptr)
        return;
    const auto& params = objectiveTemplate.GetParams();
    m_count = kill->count;
    // A limit of 60 with a percentage of 25 gives 60 + 60 * 25 / 100 = 75, and with -50 it gives
    // 30. A limit of 0 stays 0 whatever the percentage, so an untimed objective stays untimed.
    m_time = kill->time + kill->time * timePercent / 100.0f;
    m_tagEnemies = kill->tagEnemies;
    m_tagChance = kill->tagChance;
    m_tagPalette = params.overridePalette;
    m_singularLabel = kill->singularLabel;
    m_pluralLabel = kill->pluralLabel;
    m_tagBuffs = params.buffs;
    m_tagBuffsRemovedOnEnd = params.removeBuffsOnEnd;
    m_ambientRules = kill->ambientSpawnRules;
    m_ambientRulesWithTimer = kill->ambientSpawnRulesWithTimer;
    m_hudStyle = params.hudStyle;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        entities->AddRemovalListener<&KyKillEnemiesGameObjectiveInstance::OnEntityRemoved>(this);
        // Remembers that the listener was really added, since the early return above or an absent
        // manager skips it. The destructor reads this flag.
        m_removalListener = true;
    }
}

KyKillEnemiesGameObjectiveInstance::~KyKillEnemiesGameObjectiveInstance()
{
    // The manager would otherwise keep a callback into a destroyed object. It is looked up again
    // because it may no longer exist by now.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_removalListener)
        entities->RemoveRemovalListener<&KyKillEnemiesGameObjectiveInstance::OnEntityRemoved>(this);
}

// Drops an entity that leaves the world from the tagged list, so that EndObjective does not send
// messages to it. The kill count is not touched; that is the death message's job.
void KyKillEnemiesGameObjectiveInstance::OnEntityRemoved(KyEntity* entity)
{
    if (entity == nullptr)
        return;
    KyScopedLock lock(m_killLock);
    const auto found = std::find_if(m_tagged.begin(), m_tagged.end(), [&](const KyEntityHandle& handle) {
        // Handles are compared by index, the same test the tag handler uses to refuse duplicates.
        // An index is therefore listed at most once, and erasing a single entry is enough.
        return !handle.IsNull() && handle.GetIndex() == entity->GetHandle().GetIndex();
    });
    if (found != m_tagged.end())
        m_tagged.erase(found);
}

void KyKillEnemiesGameObjectiveInstance::Begin()
{
    KyGameObjectiveInstance::Begin();
    m_kills.exchange(0);
    m_remainingTime = m_time;
    if (m_time > 0.0f)
        m_timed = 1;
    KyScopedLock lock(m_killLock);
    // The cap stands for "no recent local kill", so a new run does not start inside the grace time
    // that FromSnapshot grants.
    m_timeSinceLocalKill = kTimeSinceCap;
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (m_tagEnemies)
    {
        // The request lives on the stack and is sent by pointer, so it is valid only during the
        // send. A subscriber has to copy whatever it wants to keep.
        KyAiDirectorComponent::TagRequest tag;
        tag.palette = m_tagPalette;
        tag.tagChance = m_tagChance;
        tag.buffNames = m_tagBuffs;
        if (entities != nullptr)
        {
            KyEntityMessage start(kKillMsgStartTagging);
            start.SetArgument<const KyAiDirectorComponent::TagRequest*>(&tag);
            entities->SendMsgToSubscribers(start);
        }
        m_taggingRequested = true;
    }
    // Tagging was requested on every machine above, but the spawn rules are triggered by the host
    // alone. Clients therefore keep m_ruleInstances empty.
    if (!IsHost() || entities == nullptr)
        return;
    KyDefendObjectiveKinds::TriggerAmbientRules(m_ambientRules, m_ambientRulesWithTimer, m_ruleInstances);
}

// The query carries a pointer to the local flag for the entity to fill in. An entity that does not
// answer leaves it false and so is no target.
bool KyKillEnemiesGameObjectiveInstance::IsObjectiveTarget(const KyEntityHandle& entity)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entity.IsNull() || entities == nullptr)
        return false;
    bool target = false;
    KyEntityMessage query(kKillMsgQueryTarget);
    query.SetArgument<bool*>(&target);
    entities->SendMsg(entity, query);
    return target;
}

int32_t KyKillEnemiesGameObjectiveInstance::HandleUpdateStatsDeathMessage(KyEntityMessage& message)
{
    if (m_result != kResultActive)
        return kMsgResultNotHandled;
    const auto* death = message.GetPointerArgument<KyUpdateStatsMessage::tDeathInfo>();
    if (death == nullptr)
        return kMsgResultNoMatch;
    if (m_tagEnemies && (death->dying.IsNull() || !IsObjectiveTarget(death->dying)))
        return kMsgResultNoMatch;
    // A player's death and a kill by anything but a player are accepted as handled without being
    // counted.
    if (KyGameEntityUtils::IsPlayerEntity(death->dying) || !KyGameEntityUtils::IsPlayerEntity(death->killer))
        return kMsgResultHandled;
    // A smashed prop (a crate, a generator) dies by the same message but is
    // no enemy: "kill the grunts" is not done by breaking the street's crates.
    if (const KyEntity* dying = death->dying.IsValid() ? death->dying.Get() : nullptr)
        if (dying->GetComponent<KyPropComponent>() != nullptr)
            return kMsgResultHandled;
    // fetch_add returns the count before this kill, which the test for the deciding kill below
    // needs.
    const uint32_t before = m_kills.fetch_add(1);
    // Only a killer this machine has authority over restarts the grace time. Kills by remote
    // players leave it running.
    if (const KyEntity* killer = death->killer.Get();
        killer != nullptr && killer->GetAuthorityState() != kEntityAuthorityRemote)
    {
        // The lock covers just this assignment and is released before Succeed, whose EndObjective
        // takes the same lock.
        KyScopedLock lock(m_killLock);
        m_timeSinceLocalKill = 0.0f;
    }
    // True only for the kill that crosses the target. With a target of 10, the step from 9 to 10
    // passes, while a further kill starts from 10 and does not. A target of 0 is never crossed.
    if (before < m_count && m_kills.load() >= m_count)
    {
        // The end position is noted on every machine, although only the host goes on to end the
        // objective.
        if (KyEntity* dying = death->dying.Get())
        {
            const Math::KyVector3& at = dying->GetWorldPosition();
            SetEndPosition(at.x, at.y, float(dying->GetDepth()));
        }
        if (IsHost())
            Succeed();
    }
    return kMsgResultHandled;
}

// Lists an enemy once, by handle index. Only a newly listed enemy is sent the safe destination
// request, so a repeated notice has no effect.
int32_t KyKillEnemiesGameObjectiveInstance::HandleInformTaggedForObjectiveMessage(KyEntityMessage& message)
{
    if (!m_tagEnemies || m_result != kResultActive)
        return kMsgResultNotHandled;
    const KyEntityHandle handle = message.GetArgument<KyEntityHandle>();
    if (handle.IsNull())
        return kMsgResultNotHandled;
    KyScopedLock lock(m_killLock);
    for (const KyEntityHandle& listed : m_tagged)
        if (!listed.IsNull() && listed.GetIndex() == handle.GetIndex())
            return kMsgResultNotHandled;
    m_tagged.push_back(handle);
    KillSendTo(handle, kKillMsgSafeDestination);
    return kMsgResultHandled;
}

int32_t KyKillEnemiesGameObjectiveInstance::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kKillMsgDeath:
        return HandleUpdateStatsDeathMessage(message);
    case kKillMsgApplyDamage:
    {
        if (m_result != kResultActive)
            return kMsgResultNotHandled;
        const auto* hit = message.GetPointerArgument<KyDamageMessage::tApplyDamageInfo>();
        if (hit == nullptr)
            return kMsgResultNoMatch;
        // In tag mode, damage to enemies that are not targets earns no contribution, matching the
        // rule for kills.
        if (m_tagEnemies && (hit->victim.IsNull() || !IsObjectiveTarget(hit->victim)))
            return kMsgResultNoMatch;
        AddContribution(hit->attacker, hit->damage);
        return kMsgResultHandled;
    }
    case kKillMsgTagged:
        return HandleInformTaggedForObjectiveMessage(message);
    default:
        return KyGameObjectiveInstance::HandleMessage(message);
    }
}

void KyKillEnemiesGameObjectiveInstance::Tick(float dt)
{
    KyGameObjectiveInstance::Tick(dt);
    // Only the host fails the objective when the clock runs out. A client's clock may get there
    // first, but it waits for the host's result in a snapshot.
    if (CountDown(m_remainingTime, dt) && IsHost())
        Fail();
    KyScopedLock lock(m_killLock);
    m_timeSinceLocalKill = std::min(m_timeSinceLocalKill + dt, kTimeSinceCap);
}

void KyKillEnemiesGameObjectiveInstance::EndObjective()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // Tagging is stopped only if Begin asked for it, so an objective ended without a Begin sends
    // no stop.
    if (m_taggingRequested && entities != nullptr)
    {
        KyEntityMessage stop(kKillMsgStopTagging);
        entities->SendMsgToSubscribers(stop);
    }
    if (m_tagEnemies)
    {
        KyScopedLock lock(m_killLock);
        for (const KyEntityHandle& enemy : m_tagged)
        {
            KillSendTo(enemy, kKillMsgClearTarget);
            // The palette is put back only if the objective had one of its own to apply.
            if (!m_tagPalette.IsEmpty())
                KillSendTo(enemy, kKillMsgDefaultPalette);
            KyDefendObjectiveKinds::RemoveEndBuffs(enemy, m_tagBuffsRemovedOnEnd);
        }
        // With the list emptied, a second call finds no enemy to undo.
        m_tagged.clear();
    }
    // Outside the tag mode branch because Begin triggers the spawn rules in both modes.
    KyDefendObjectiveKinds::RemoveRuleInstances(m_ruleInstances);
}

// The base class ends the objective first and the cleanup follows. Fail and Cancel keep the same
// order.
void KyKillEnemiesGameObjectiveInstance::Succeed()
{
    KyGameObjectiveInstance::Succeed();
    EndObjective();
}

void KyKillEnemiesGameObjectiveInstance::Fail()
{
    KyGameObjectiveInstance::Fail();
    EndObjective();
}

void KyKillEnemiesGameObjectiveInstance::Cancel()
{
    KyGameObjectiveInstance::Cancel();
    EndObjective();
}

void KyKillEnemiesGameObjectiveInstance::FillDisplayData(KyGameObjectiveDataTypes::KyObjectiveDisplayData& display)
{
    const uint32_t kills = m_kills.load();
    // Signed 64-bit arithmetic keeps surplus kills from wrapping: 12 kills of 10 give -2, which is
    // raised to 0. The singular label is for exactly 1, so 0 takes the plural.
    const int64_t needed = std::max<int64_t>(int64_t(m_count) - int64_t(kills), 0);
    const char* key = needed == 1 ? m_singularLabel.CStr() : m_pluralLabel.CStr();
    // A key without a text leaves the label as it was.
    if (!KyGameObjectiveUtils::LocalizedText(key).IsEmpty())
        display.label = KyGameObjectiveUtils::FormatCountLabel(key, int32_t(std::min<int64_t>(needed, INT32_MAX)));
    // A succeeded objective shows its full count even if this machine counted fewer kills. While 3
    // of 10 are done it shows 3 and the matching progress; a target of 0 shows as complete.
    uint32_t shownDone = m_count;
    if (m_count != 0 && m_result != kResultSucceeded)
    {
        display.progress = KyDefendObjectiveKinds::ClampedProgress(float(kills), float(m_count));
        shownDone = kills;
    }
    else
        display.progress = 1.0f;
    display.displayStyle = m_hudStyle;
    display.hasValue = m_time > 0.0f ? 1 : 0;
    display.value = m_remainingTime;
    display.ratio = KyDefendObjectiveKinds::SafeRatio(m_remainingTime, m_time);
    // The display fields hold 8 bits. Without the limit, 300 kills would wrap round to 44.
    display.killDone = uint8_t(std::min<uint32_t>(shownDone, 255));
    display.killTarget = uint8_t(std::min<uint32_t>(m_count, 255));
}

// FromSnapshot reads in this same order: base data, time, then kills in 16 bits. The limit keeps
// 70000 from arriving as 4464.
void KyKillEnemiesGameObjectiveInstance::ToSnapshot(KyOutputStream& stream, uint32_t flags)
{
    KyGameObjectiveInstance::ToSnapshot(stream, flags);
    KyDefendObjectiveKinds::WriteTime(stream, m_remainingTime);
    stream.WriteU16(uint16_t(std::min<uint32_t>(m_kills.load(), 65535)));
}

void KyKillEnemiesGameObjectiveInstance::FromSnapshot(uint8_t result, KyInputStream& stream)
{
    KyGameObjectiveInstance::FromSnapshot(result, stream);
    // Comes before the reads below, so the host's result is followed even when the rest of the
    // snapshot is cut short.
    FollowHostEnd(result);
    float remaining = 0.0f;
    uint8_t low = 0, high = 0;
    // All values are read into locals first. A short stream thus leaves both the clock and the
    // kill count as they were.
    if (!KyDefendObjectiveKinds::CheckedReadTime(stream, remaining) ||
        !KyDefendObjectiveKinds::CheckedRead8(stream, low) || !KyDefendObjectiveKinds::CheckedRead8(stream, high))
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyKillEnemiesGameObjectiveInstance::FromSnapshot",
              "kill enemies snapshot cut short; dropped");
        return;
    }
    m_remainingTime = remaining;
    // The low byte comes first: 44 and 1 give 44 + 256 = 300.
    const uint32_t hostKills = uint32_t(low | (high << 8));
    // With 5 kills here and 4 from the host, the count stays 5 during the grace time and drops to
    // 4 after it. A higher host count is taken in either case.
    KyScopedLock lock(m_killLock);
    // A kill made here is not taken back by a snapshot the host sent before it heard of it.
    if (m_timeSinceLocalKill > KyGameEntityUtils::ClampToPlaybackDelay(kKillGrace))
        m_kills.exchange(hostKills);
    else
        m_kills.exchange(std::max(m_kills.load(), hostKills));
}
