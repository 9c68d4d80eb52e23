/*
 * Runs a boss fight as a phase machine that goes from the normal fight through an anger sequence
 * and health-driven desperation sub-phases to a final phase and death. HandlePostTick drives it:
 * the authoritative peer first picks the desperation index from health, then UpdatePhase,
 * UpdateBehavior and CleanupCurrentAttacks run in that order on every peer. Decisions belong to
 * the authoritative peer, whose SwitchPhase and RequestAttack apply a change locally and then
 * publish it. On other peers those two calls change nothing, and ApplySync replays what was
 * published. The rest of the boss is reached by messages to the own entity, where the return code
 * is often the answer. m_phase, m_desperationPhaseIdx and m_currentAttacks are the state these
 * steps share.
 */
#include "game/actors/bosses/KyMothershipMainAiComponent.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/media/KyAudioUtils.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyHealthComponent.h"
#include "game/actors/bosses/KyBossAttackWeights.h"
#include "game/actors/bosses/KyMothershipStates_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/components/KyTunableVarTable.h"
#include "game/camera/KyGameplayCameraRecords.h"
#include "game/data/KyBuffLibrary.h"
#include "game/data/KyGameDesignData.h"
#include "game/actors/KyStatusEffectMessage.h"
#include "game/online/KyHealthUtils.h"
#include "game/online/KyPlayerCharacterQueries.h"

KY_DEFINE_TYPE_RECORD(KyBossMothershipMainAiComponent, KyComponentBase::GetStaticType())

namespace
{
namespace MothershipAiMsg
{
// The ids are hashed at compile time, which is what lets HandleMessage use them as case labels. A
// changed string changes the id, so sender and receiver must spell it alike.
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t FinishedAttacking = KyHash::Compute("AppendageFinishedAttacking");
constexpr uint32_t CurrentAttackCount = KyHash::Compute("GetCurrentNumberAttacksHappening");
constexpr uint32_t AllowAttacks = KyHash::Compute("AllowAttacks");
constexpr uint32_t StoryRequestAttack = KyHash::Compute("Story.RequestAttack");
constexpr uint32_t SetEntityTarget = KyHash::Compute("RequestSetEntityTarget");
constexpr uint32_t RequestDespawn = KyHash::Compute("RequestDespawn");
constexpr uint32_t DelayedDespawn = KyHash::Compute("DelayedDespawnCommand");
constexpr uint32_t InformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t EndDeathOrbitalSlam = KyHash::Compute("EndDeathOrbitalSlam");
constexpr uint32_t ApplyShieldDamage = KyHash::Compute("ApplyShieldDamage");
constexpr uint32_t OnSettled = KyHash::Compute("OnSettledInfluencedEntity");
constexpr uint32_t SlamGroundContact = KyHash::Compute("OrbitalSlamMadeGroundContact");
constexpr uint32_t AngryObserved = KyHash::Compute("AngryTransformationObservedByStoryActions");
constexpr uint32_t TurretsAllowedToFire = KyHash::Compute("TurretsAllowedToFire");
constexpr uint32_t AllowedToDamageController = KyHash::Compute("AllowedToDamageControllingEntity");
constexpr uint32_t RequestCollisionTopper = KyHash::Compute("MothershipBossAi.RequestCollisionTopper");
constexpr uint32_t ShouldBulletImpact = KyHash::Compute("Projectile.ShouldBulletImpactHappenOnPointOfImpact");
constexpr uint32_t InformAuthPeer = KyHash::Compute("InformAuthPeer");
constexpr uint32_t GetTargetPosition = KyHash::Compute("GetTargetPosition");
constexpr uint32_t LowHealthReached = KyHash::Compute("AppendageLowHealthReached");
constexpr uint32_t HealthChange = KyHash::Compute("UpdateStatsHealthChange");
constexpr uint32_t IsAttackAbleToExecute = KyHash::Compute("IsAttackAbleToExecute");
constexpr uint32_t RequestAttack = KyHash::Compute("RequestAttack");
constexpr uint32_t CheckForAttackExclusions = KyHash::Compute("CheckForAttackExclusions");
constexpr uint32_t ChooseAttack = KyHash::Compute("BossCommon.ChooseAttack");
constexpr uint32_t NotifyAttackSelected = KyHash::Compute("BossCommon.NotifyAttackSelected");
constexpr uint32_t IsInDesperation = KyHash::Compute("BossCommon.IsInDesperationMode");
constexpr uint32_t IsIntroAnimOver = KyHash::Compute("IsIntroAnimOver");
constexpr uint32_t RequestAngryModeState = KyHash::Compute("RequestAngryModeState");
constexpr uint32_t IsAngryModeAnimOver = KyHash::Compute("IsAngryModeAnimOver");
constexpr uint32_t DesperationIndexChanged = KyHash::Compute("DesperationSubPhaseIndexChanged");
constexpr uint32_t TriggerAttackFinished = KyHash::Compute("DesperationSubPhaseTriggerAttackFinished");
constexpr uint32_t DomeRemoved = KyHash::Compute("DomeRemovedExposingRedBubble");
constexpr uint32_t RedBubbleDestroyed = KyHash::Compute("RedBubbleDestroyedLeftWithNothing");
constexpr uint32_t EnableSheen = KyHash::Compute("EnableSheen");
constexpr uint32_t EnableVulnerableGlow = KyHash::Compute("EnableVulnerableGlow");
constexpr uint32_t EnableTurrets = KyHash::Compute("EnableTurrets");
constexpr uint32_t EnableTrackTarget = KyHash::Compute("EnableTrackTargetForMovement");
constexpr uint32_t CreateArenaWalls = KyHash::Compute("CreateArenaWalls");
constexpr uint32_t SpawnFinalPhaseResources = KyHash::Compute("SpawnFinalPhaseResources");
constexpr uint32_t EnableHealthDamageDrop = KyHash::Compute("EnableHealthDamageDrop");
constexpr uint32_t SyncFinalPhaseResources = KyHash::Compute("SyncFinalPhaseResourcesOverNetwork");
constexpr uint32_t BeginFinalSqueeze = KyHash::Compute("BossMothership.BeginTractorBeamFinalSqueeze");
constexpr uint32_t SendTargetPos = KyHash::Compute("SendTargetPosToStateMachine");
constexpr uint32_t PauseVisibleDamage = KyHash::Compute("PauseAndSetVisibleDamageHealthPercentage");
constexpr uint32_t ResumeVisibleDamage = KyHash::Compute("ResumeVisibleDamage");
constexpr uint32_t DespawnDueToCustom = KyHash::Compute("RequestDespawnDueToCustom");
constexpr uint32_t RequestStoryAction = KyHash::Compute("RequestStoryAction");
constexpr uint32_t QueryStoryActionsActive = KyHash::Compute("QueryStoryActionsActive");
constexpr uint32_t RequestBlendToCamera = KyHash::Compute("RequestBlendToCamera");
constexpr uint32_t FauxFleeMode = KyHash::Compute("FauxDuvev.SetFleeMode");
constexpr uint32_t SetAmbientSoundParam = KyHash::Compute("SetAmbientSoundParam");
constexpr uint32_t OnFinalPhasePlayable = KyHash::Compute("OnFinalPhasePlayable");
}  // namespace MothershipAiMsg

// Messages this component asks for by subscription in PostInitialize. They are given as names, not
// ids, so each must match the string hashed for its case in HandleMessage.
constexpr const char* kAiSubscriptions[] = {"UpdateStatsHealthChange", "OnSettledInfluencedEntity",
                                            "AngryTransformationObservedByStoryActions",
                                            "MothershipBossAi.RequestCollisionTopper"};
constexpr const char* kAiFunction = "KyBossMothershipMainAiComponent";
// The buff the dome gives the boss, taken off when the dome comes away.
constexpr const char* kDomeDeflectBuff = "deflect_strong";

// Writes the low byte first whatever the machine's own byte order, so peers agree on the bytes:
// 0x01020304 becomes 04 03 02 01. The caller provides at least four bytes.
void MothershipWriteU32(uint8_t* out, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

// Inverse of MothershipWriteU32. It does not check the length, so ApplySync compares the size with
// each message's layout before it calls this. The cast before the shift keeps a high byte from
// being shifted into the sign bit of an int.
uint32_t MothershipReadU32(const uint8_t* data)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= uint32_t(data[i]) << (8 * i);
    return value;
}

// Carries the component through the untyped context pointer of the replay callback. It lives on
// the stack of ListenForRemoteSyncData, so the callback must not keep it after the replay returns.
struct MothershipWindow
{
    KyBossMothershipMainAiComponent* self = nullptr;
};

// The result of ApplySync is dropped here: a rejected update is skipped and does not stop the
// replay.
void MothershipApply(void* context, const uint8_t* data, size_t size)
{
    static_cast<MothershipWindow*>(context)->self->ApplySync(data, size);
}
}  // namespace

KyBossMothershipMainAiComponent::KyBossMothershipMainAiComponent() : KyComponentBase(0) {}

KyBossMothershipMainAiComponent::~KyBossMothershipMainAiComponent() = default;

// The nothrow form gives a null pointer when memory runs out, so the caller has to check the
// result.
KyComponentBase* KyBossMothershipMainAiComponent::Create() { return new (std::nothrow) KyBossMothershipMainAiComponent(); }

KyComponentBase* KyBossMothershipMainAiComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

// Gate for every decision and every published update. It is asked afresh at each use and not
// cached, so a method acts on the ownership of that moment.
bool KyBossMothershipMainAiComponent::IsAuthority() const { return KyStateMachineUtils::OwnerHasLocalAuthority(*this); }

// Prepares the component once its entity exists. The desperation table is read before the first
// phase is entered, and the authoritative peer alone enters and announces that phase; others
// receive it through ApplySync.
void KyBossMothershipMainAiComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyBossMothershipMainAiComponent::PostInitialize", "entity is null");
        return;
    }
    // The boss's position never travels: every machine moves it itself.
    entity->SetAutoSyncPosition(false);
    // Goes with the position sync turned off above: the collision component's snapshot is switched
    // off too, so it does not bring replicated motion back in.
    if (KyComponentCollision* collision = entity->GetComponent<KyComponentCollision>())
        collision->m_snapshotEnabled = false;
    m_spaceSetupCameraY = -60.0f;
    // The member already holds -60 and the same number is passed as default, so an entity without
    // this tunable still has a defined camera height for the space setup check in HandlePostTick.
    KyTunableUtils::GetScalar(m_owner, KyHash::Compute("camerayspawnearth"), -60.0f, m_spaceSetupCameraY);
    ResetAttackTimer();
    // The flag pairs this with the unsubscribe in RemoveEntity, so a second call does not
    // subscribe twice.
    if (!m_subscribed)
    {
        KyGameEntityUtils::SubscribeToNamedMessages(m_owner, kAiSubscriptions, std::size(kAiSubscriptions), true);
        m_subscribed = true;
    }
    ReadDesperationPhases();
    if (IsAuthority())
    {
        SwitchPhaseLocal(kCheckForDesperationHealthThreshold);
        SendPhaseOverTheNetwork(kCheckForDesperationHealthThreshold);
    }
}

// Undoes PostInitialize with the same name list and count, then lets the base class detach. The
// full-screen beam sound started in kBringsPlayersToFinalPhaseSpace is stopped here, since no
// phase change stops it.
void KyBossMothershipMainAiComponent::RemoveEntity()
{
    if (m_subscribed)
        KyGameEntityUtils::SubscribeToNamedMessages(m_owner, kAiSubscriptions, std::size(kAiSubscriptions), false);
    m_subscribed = false;
    KyComponentBase::RemoveEntity();
    m_settledEntities.clear();
    // Slot and serial together form the sound handle, and -1 in both stands for no sound. Setting
    // them back to -1 afterwards keeps a second call from stopping a handle that is no longer
    // ours.
    if (m_ambienceSound[0] != -1 || m_ambienceSound[1] != -1)
        KyAudioUtils::StopSoundHandle(KySoundPlayHandle{m_ambienceSound[0], m_ambienceSound[1]});
    m_ambienceSound[0] = m_ambienceSound[1] = -1;
}

// Builds the table that turns health into a desperation index. The order of the tunable tables
// becomes the index, and the searches from the end as well as HandleShieldDamage take the last
// entry as the lowest threshold, so the percentages have to fall from first to last.
void KyBossMothershipMainAiComponent::ReadDesperationPhases()
{
    m_desperationPhases.clear();
    KyStringFixed<64> trigger;
    KyTunableUtils::GetString(m_owner, KyHash::Compute("desperationphases.triggerattack"), trigger, trigger);
    // An empty name is stored as a default-made KyHash and not as the hash of an empty string.
    // AttemptDesperationSubPhaseTriggerAttack tests IsValid to tell whether there is a trigger
    // attack.
    m_subPhaseTriggerAttack = trigger.CStr()[0] != '\0' ? KyHash(trigger.CStr()) : KyHash();
    std::vector<KyTunableVarTable> tables;
    KyTunableUtils::GetTables(m_owner, KyHash::Compute("desperationphases.phase"), tables);
    for (const KyTunableVarTable& table : tables)
    {
        float pct = 0.0f;
        KyStringFixed<64> initial;
        KyTunableUtils::GetTableScalar(table, KyHash::Compute("desperationphases.phase.maxhealthpct"), pct);
        KyTunableUtils::GetTableString(table, KyHash::Compute("desperationphases.phase.initialattack"), initial);
        // Tunables give percent while the health comparisons use fractions, so 75 is stored as
        // 0.75. A table without a percentage keeps 0 and matches just at zero health.
        m_desperationPhases.push_back({pct / 100.0f, initial.CStr()[0] != '\0' ? KyHash(initial.CStr()) : KyHash()});
    }
}

// --- names ---------------------------------------------------------------------------------

bool KyBossMothershipMainAiComponent::IsAppendageAttack(KyHash attack)
{
    // For these three attacks the network update also carries the whole list of running attacks.
    // SendRequestAttackOverTheNetwork and ApplySync both ask this method, so the two sides agree
    // on the layout; a change here changes the wire format.
    const uint32_t h = attack.GetValue();
    return h == KyHash::Compute("agenttoss") || h == KyHash::Compute("mbeam") || h == KyHash::Compute("probelauncher");
}

// Turns a hash back into text by hashing each known name until one matches, and gives an empty
// string for an unknown hash. It returns by value, so a CStr() taken from the temporary is good
// until the end of that statement, as in the log calls.
KyStringFixed<64> KyBossMothershipMainAiComponent::GetAttackName(KyHash attack)
{
    for (const char* name : kAttackNames)
        if (KyHash::Compute(name) == attack.GetValue())
            return KyStringFixed<64>(name);
    return KyStringFixed<64>();
}

// --- messages ------------------------------------------------------------------------------

int32_t KyBossMothershipMainAiComponent::HandleMessage(KyEntityMessage& message)
{
    // Cases answer in two ways: by filling the message's argument or result, or by the return code
    // alone, where kMsgResultNoMatch means no. Ids not listed go on to the base class.
    switch (message.GetId())
    {
    case MothershipAiMsg::PostTick:
        return HandlePostTick(message);
    case MothershipAiMsg::FinishedAttacking:
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        const KyHash attack = message.GetResult<KyHash>();
        KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::HandleAppendageFinishedAttacking",
              "[ GMA AI ] notified attack %s has finished. Valid hash: %s", GetAttackName(attack).CStr(),
              attack.IsValid() ? "true" : "false");
        // The attack is just queued here. It leaves m_currentAttacks in CleanupCurrentAttacks, so
        // a phase that waits for attacks to end sees the change on a later tick.
        NotifyAttackFinishedThreadSafe(attack);
        return kMsgResultHandled;
    }
    case MothershipAiMsg::CurrentAttackCount:
        message.SetArgument<uint32_t>(uint32_t(m_currentAttacks.size()));
        return kMsgResultHandled;
    case MothershipAiMsg::AllowAttacks:
    {
        const bool allow = message.GetArgument<bool>();
        KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::HandleAllowAttacksMessage",
              "[ GMA AI ] attacks %s via incoming message HandleAllowAttacksMessage ", allow ? "enabled" : "disabled");
        // The message's result slot is an input here: it says whether the attack timer is
        // restarted as well.
        SetAllowAttacks(allow, message.GetResult<bool>());
        return kMsgResultHandled;
    }
    case MothershipAiMsg::StoryRequestAttack:
    {
        const KyStringFixed<64> name = message.GetArgument<KyStringFixed<64>>();
        if (name.CStr()[0] != '\0')
        {
            KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::HandleStoryRequestAttack",
                  "[ GMA AI ] attack %s is being requested from story", name.CStr());
            // A story request skips the attack timer and the m_attacksAllowed test in
            // UpdateBehavior, but RequestAttack still refuses it on a peer without authority or
            // when the attack cannot execute.
            RequestAttack(KyHash(name.CStr()));
        }
        return kMsgResultHandled;
    }
    case MothershipAiMsg::SetEntityTarget:
        m_target = message.GetArgument<KyEntityHandle>();
        return kMsgResultHandled;
    case MothershipAiMsg::RequestDespawn:
        SendToOwnEntity(MothershipAiMsg::DespawnDueToCustom);
        return kMsgResultHandled;
    case MothershipAiMsg::DelayedDespawn:
    {
        const float delay = message.GetArgument<float>();
        KyEntity* entity = GetEntity();
        // Written as !(delay > 0) so that NaN is refused along with zero and negative numbers. An
        // infinite delay is refused too, since the countdown would never end and the boss would
        // stay hidden.
        if (entity == nullptr || !(delay > 0.0f) || !std::isfinite(delay))
            return kMsgResultNoMatch;
        entity->SetVisible(false);
        // The boss vanishes now and is destroyed when HandlePostTick has counted this down. While
        // it is above zero, that method does nothing else.
        m_despawnTimer = delay;
        return kMsgResultHandled;
    }
    case MothershipAiMsg::InformDeath:
        KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::HandleInformDeathMessage", "%s", "");
        // Running attacks are given time to end first: the pending phase moves on to the death
        // sequence once AttacksRunning() is false. Without authority the call has no effect and
        // the phase arrives over the network.
        SwitchPhase(AttacksRunning() ? kPendingDeathStorySequence : kPlayingDeathStorySequence);
        return kMsgResultHandled;
    case MothershipAiMsg::EndDeathOrbitalSlam:
        RequestBlendToCamera("mothershippostdeath_new", 0.25f, 0.0f);
        return kMsgResultHandled;
    case MothershipAiMsg::ApplyShieldDamage:
        return HandleShieldDamage(message);
    case MothershipAiMsg::OnSettled:
    {
        // Entities that settle in another phase, or while attacks still run, are not counted. The
        // message is still reported as handled.
        if (m_phase != kBringsPlayersToFinalPhaseSpace || AttacksRunning())
            return kMsgResultHandled;
        const KyEntityHandle settled = message.GetArgument<KyEntityHandle>();
        // The same entity may report more than once. Comparing by index keeps it in the list a
        // single time.
        const bool known = std::any_of(m_settledEntities.begin(), m_settledEntities.end(),
                                       [&](const KyEntityHandle& h) { return h.GetIndex() == settled.GetIndex(); });
        if (!known)
            m_settledEntities.push_back(settled);
        return kMsgResultHandled;
    }
    case MothershipAiMsg::SlamGroundContact:
        m_slamGroundContact = true;
        return kMsgResultHandled;
    case MothershipAiMsg::AngryObserved:
        // Read in UpdatePhase during kPostAngry. Entering that phase clears the flag, so an
        // observation counts when it arrives after the entry.
        m_angryTransformationObserved = true;
        return kMsgResultHandled;
    case MothershipAiMsg::TurretsAllowedToFire:
        return m_turretsAllowed ? kMsgResultHandled : kMsgResultNoMatch;
    case MothershipAiMsg::AllowedToDamageController:
        // Damage to the controlling entity is refused from the anger sequence's pending phase to
        // its end, and again around the final story sequence, so health cannot fall further while
        // those scripted parts play.
        switch (m_phase)
        {
        case kPendingAngry:
        case kFrameForFight:
        case kBecomingAngry:
        case kFinalPhaseStorySequencePending:
        case kPlayingFinalPhaseStorySequence:
            return kMsgResultNoMatch;
        default:
            return kMsgResultHandled;
        }
    case MothershipAiMsg::RequestCollisionTopper:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // Records the wish and nothing more. HandlePostTick compares it with m_topperActive and
        // carries out the change.
        m_topperRequested = message.GetArgument<bool>();
        return kMsgResultHandled;
    case MothershipAiMsg::ShouldBulletImpact:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        message.SetArgument(true);
        return kMsgResultHandled;
    // Claimed as handled without any work, so these ids do not fall through to the base class.
    case MothershipAiMsg::InformAuthPeer:
    case MothershipAiMsg::GetTargetPosition:
    case MothershipAiMsg::LowHealthReached:
    case MothershipAiMsg::HealthChange:
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

// Gives the largest hit that leaves health at 0.99 of the last threshold. With health 600, maximum
// 1000 and a last threshold of 0.25 that is 600 - 247.5 = 352.5. The remaining 247.5 lies just
// under 250, so the last desperation phase is still reached. With health 200 the difference is
// negative and the cap is 0.
float KyBossMothershipMainAiComponent::ShieldDamageCap(float health, float maxHealth, float lastPhasePct)
{
    return std::max(0.0f, health - 0.99f * lastPhasePct * maxHealth);
}

// Stops one big hit from skipping the final sequence. The damage struct belongs to the sender and
// is changed in place; kMsgResultHandled is returned just when the damage was lowered. In
// kIsInPlayableFinalPhase there is no cap, so the boss can die there.
int32_t KyBossMothershipMainAiComponent::HandleShieldDamage(KyEntityMessage& message)
{
    auto* shield = message.GetArgument<KyDamageMessage::KyShieldDamageDataStruct*>();
    if (m_phase == kIsInPlayableFinalPhase || shield == nullptr)
        return kMsgResultNoMatch;
    float health = 0.0f, maxHealth = 0.0f;
    if (!KyHealthUtils::QueryOwnHealth(m_owner, health, maxHealth) || !(maxHealth > 0.0f) ||
        m_desperationPhases.empty())
        return kMsgResultNoMatch;
    // The threshold is a fraction of the maximum health: the cap keeps the
    // health above 0.99 of it, never below 0.
    const float cap = ShieldDamageCap(health, maxHealth, m_desperationPhases.back().maxHealthPct);
    KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::HandleApplyShieldDamage",
          "phase=%u health=%f maxHealth=%f damage=%f maxDamage=%f", uint32_t(m_phase), health, maxHealth,
          shield->damage, cap);
    if (!(shield->damage > cap))
        return kMsgResultNoMatch;
    KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::HandleApplyShieldDamage",
          "Reducing damage from %f to %f", shield->damage, cap);
    shield->damage = cap;
    shield->showAbsorbed = 0;
    shield->reportArmor = 0;
    return kMsgResultHandled;
}

// One tick of the fight. The desperation index is settled before UpdatePhase because phases read
// it, and finished attacks are removed after UpdateBehavior, so both updates work on the same list
// of running attacks. Remote updates are replayed last, and so take effect in the next tick's
// phase logic.
int32_t KyBossMothershipMainAiComponent::HandlePostTick(KyEntityMessage& message)
{
    if (message.GetResult<bool>())
        return kMsgResultNoMatch;
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return kMsgResultNotHandled;
    const float dt = message.GetArgument<float>();
    // A pending despawn replaces the whole tick: no phase, attack or target work is done for a
    // boss that is about to be destroyed.
    if (m_despawnTimer > 0.0f)
    {
        m_despawnTimer -= dt;
        if (!(m_despawnTimer > 0.0f))
            entity->Destroy();
        return kMsgResultHandled;
    }
    const bool host = IsAuthority();
    if (host)
    {
        float fraction = 0.0f, health = 0.0f, maxHealth = 0.0f;
        QueryHealthFraction(fraction, health, maxHealth);
        const int32_t last = int32_t(m_desperationPhases.size()) - 1;
        const int32_t cur = m_desperationPhaseIdx;
        // The entry after the current one, clamped to the table. From -1 this is 0, at the last
        // entry it stays there, and an empty table gives -1.
        const int32_t next = std::min(std::max(cur + 1, 0), last);
        int32_t target = cur;
        // The search runs from the last entry back, so the deepest threshold reached wins. With
        // thresholds 0.75, 0.5 and 0.25 and a health fraction of 0.4, entry 2 fails, entry 1
        // passes and the target is 1. If none passes, the index stays as it is.
        for (int32_t i = last; i >= 0; --i)
            if (m_desperationPhases[size_t(i)].maxHealthPct >= fraction)
            {
                target = i;
                break;
            }
        // Called each tick, even when target equals cur, because it also prepares the pause of
        // visible damage shortly before the next threshold.
        ChangeDesperationPhase(cur, next, target);
    }
    UpdatePhase(dt);
    UpdateBehavior(dt);
    CleanupCurrentAttacks();
    // Brings the actual state in line with the requested one. Requests come from the message, from
    // the final story phase and from snapshots, and they meet here so that repeated requests do
    // nothing. Turning it off destroys the topper entity, if its handle still resolves, and clears
    // the handle.
    if (m_topperRequested != m_topperActive)
    {
        m_topperActive = m_topperRequested;
        if (!m_topperActive)
        {
            if (KyEntity* topper = m_topper.Get())
                topper->Destroy();
            m_topper = KyEntityHandle();
        }
    }
    // Fires once, when this machine's camera first reaches the height or goes below it. It depends
    // on the local camera, so each peer does it at its own moment.
    if (!m_spaceSetupDone)
    {
        Math::KyVector2 camera;
        if (KyGameEntityUtils::GetActiveCameraPosition(camera) && camera.y <= m_spaceSetupCameraY)
        {
            m_spaceSetupPending = true;
            m_spaceSetupDone = true;
        }
    }
    if (m_spaceSetupPending)
    {
        RequestStoryAction("SetupSpace");
        m_spaceSetupPending = false;
    }
    // A peer without authority takes the target and the phase from updates and does not choose its
    // own.
    if (!host)
    {
        ListenForRemoteSyncData();
        return kMsgResultHandled;
    }
    UpdateTarget();
    return kMsgResultHandled;
}

// Runs on the authoritative peer alone. It keeps a target as long as its handle is valid, then
// hands position and velocity to the rest of the boss every tick. Other peers get those two values
// from ToSnapshot.
void KyBossMothershipMainAiComponent::UpdateTarget()
{
    if (!m_target.IsValid())
    {
        const KyEntityHandle old = m_target;
        KyGameEntityUtils::ChooseFbiTarget(m_target);
        // The chooser may find nothing new, so the target is published just when the index has
        // changed and not on every tick without a target.
        if (m_target.GetIndex() != old.GetIndex())
        {
            const KyEntity* target = m_target.Get();
            // No target travels as -1, which becomes 0xFFFFFFFF on the wire and is turned back to
            // -1 in ApplySync.
            const int32_t id = target != nullptr ? target->GetNetworkId() : -1;
            KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::SendTargetEntityOverNetwork",
                  "Sending target entity %d", id);
            uint8_t payload[5] = {kSyncTarget};
            MothershipWriteU32(payload + 1, uint32_t(id));
            Publish(payload, sizeof(payload));
        }
    }
    const KyEntity* target = m_target.Get();
    if (target == nullptr)
        return;
    m_targetPosition = Math::KyVector2(target->GetPosition().x, target->GetPosition().y);
    const KyComponentCollision* collision = target->GetComponent<KyComponentCollision>();
    // A target without a collision component counts as standing still.
    m_targetVelocity = collision != nullptr ? collision->GetLinearVelocity() : Math::KyVector2(0.0f, 0.0f);
    KyEntityMessage send(MothershipAiMsg::SendTargetPos);
    send.SetArgument(m_targetPosition);
    send.SetResult(m_targetVelocity);
    SendMsgToEntity(send);
}

// Clamps to the range 0 to 1, so health above the maximum gives 1. The test !(maxHealth > 0) also
// catches NaN and prevents a division by zero; fraction is then 0 and the result false.
bool KyBossMothershipMainAiComponent::QueryHealthFraction(float& fraction, float& health, float& maxHealth) const
{
    fraction = 0.0f;
    if (!KyHealthUtils::QueryOwnHealth(m_owner, health, maxHealth) || !(maxHealth > 0.0f))
        return false;
    fraction = std::clamp(health / maxHealth, 0.0f, 1.0f);
    return true;
}

// --- attacks -------------------------------------------------------------------------------

bool KyBossMothershipMainAiComponent::RequestAttack(KyHash attack)
{
    // The authoritative way to start an attack, used by the timer, the trigger attack and story
    // requests. It asks the entity whether the attack can run, starts it here and then publishes
    // it. m_attacksAllowed is not looked at, which is how the trigger attack can start while timed
    // attacks are off.
    if (!m_owner.IsValid())
        return false;
    if (GetEntity() == nullptr || !IsAuthority())
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::RequestAttack",
              "[ GMA AI ] requesting attack %s, but failed because local peer is not authritative!",
              GetAttackName(attack).CStr());
        return false;
    }
    if (!attack.IsValid())
        return false;
    KyEntityMessage able(MothershipAiMsg::IsAttackAbleToExecute);
    able.SetArgument(attack);
    if (SendMsgToEntity(able) != kMsgResultHandled)
        return false;
    KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::RequestAttack",
          "[ GMA AI ] attempt request attack %s", GetAttackName(attack).CStr());
    // The local request comes before the send because for appendage attacks the update carries
    // m_currentAttacks, and that list should already hold the new attack.
    RequestLocalAttack(attack);
    SendRequestAttackOverTheNetwork(attack);
    return true;
}

// Shared by both sides: RequestAttack calls it with authority, ApplySync on the other peers. The
// attack joins m_currentAttacks just when the entity accepts the request, and it stays there until
// a finished notice removes it.
bool KyBossMothershipMainAiComponent::RequestLocalAttack(KyHash attack)
{
    if (!attack.IsValid() || !m_owner.IsValid())
        return false;
    KyEntityMessage request(MothershipAiMsg::RequestAttack);
    request.SetArgument(attack);
    const bool host = IsAuthority();
    if (SendMsgToEntity(request) == kMsgResultHandled)
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::RequestLocalAttack",
              "[ GMA AI ] adding attack %s onto list that has %i elements", GetAttackName(attack).CStr(),
              int32_t(m_currentAttacks.size()));
        m_lastRequestedAttack = attack;
        m_currentAttacks.push_back(attack);
        if (!host)
            KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::RequestLocalAttack",
                  "[ GMA AI ] Non-authoritative peer requested attack %s and succeeded!", GetAttackName(attack).CStr());
        return true;
    }
    if (!host)
        KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::RequestLocalAttack",
              "[ GMA AI ] Non-authoritative peer requested attack, but failed to execute attack %s!",
              GetAttackName(attack).CStr());
    return false;
}

// Lets the boss's own chooser pick an attack, after ruling out those already running and those the
// entity excludes. The chooser is told of the selection after RequestAttack has succeeded, so a
// refused pick is not recorded as used.
bool KyBossMothershipMainAiComponent::ChooseAndRequestAttack()
{
    if (!IsAuthority())
        return false;
    std::vector<KyHash> exclusions;
    KyEntityMessage exclude(MothershipAiMsg::CheckForAttackExclusions);
    // Handlers write into this local vector through the pointer, so they must do it during the
    // send; the contents are read right after it.
    exclude.SetArgument(&exclusions);
    SendMsgToEntity(exclude);
    KyBossAttackSelectionStruct selection;
    selection.distance = 0.0f;
    selection.targetInFront = true;
    selection.targetOnHigherPlatform = false;
    selection.desperationAllowed = true;
    selection.excludedAttacks = m_currentAttacks;
    selection.excludedAttacks.insert(selection.excludedAttacks.end(), exclusions.begin(), exclusions.end());
    KyEntityMessage choose(MothershipAiMsg::ChooseAttack);
    choose.SetArgument(&selection);
    // Starts as a default-made hash, so a chooser that reports success without setting one leaves
    // it to RequestAttack to refuse.
    choose.SetResult(KyHash());
    if (SendMsgToEntity(choose) != kMsgResultHandled)
        return false;
    const KyHash chosen = choose.GetResult<KyHash>();
    if (!RequestAttack(chosen))
        return false;
    KyEntityMessage notify(MothershipAiMsg::NotifyAttackSelected);
    notify.SetArgument(&selection);
    notify.SetResult(chosen);
    SendMsgToEntity(notify);
    return true;
}

// Switches the timed attacks of UpdateBehavior on or off. Attacks already running go on, and
// without resetTimer the countdown keeps its present value.
void KyBossMothershipMainAiComponent::SetAllowAttacks(bool allow, bool resetTimer)
{
    KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::SetAllowAttacks",
          "[ GMA AI ] Attacks allowance set to %s", allow ? "true" : "false");
    m_attacksAllowed = allow;
    if (resetTimer)
        ResetAttackTimer();
}

// The tunable holds a base time and a random extra: with (4, 2) and a draw of 0.5 the wait is 4 +
// 2 * 0.5 = 5. The first phase has its own tunable and all others share the desperation one. Since
// m_phase decides, a call made during SwitchPhaseLocal still goes by the phase being left.
void KyBossMothershipMainAiComponent::ResetAttackTimer()
{
    std::pair<float, float> timer(0.0f, 0.0f);
    const char* name = m_phase == kCheckForDesperationHealthThreshold ? "attacktimer" : "desperationattacktimer";
    KyTunableUtils::GetVector(m_owner, KyHash::Compute(name), timer, timer);
    float value = timer.first;
    if (timer.second > 0.0f)
        value += timer.second * KyRandNumManager::GetInstance()->RandUnit();
    // A value that is not finite would stop the countdown from working, so it becomes 0 and the
    // next attack is tried at once.
    m_attackTimer = std::isfinite(value) ? value : 0.0f;
    SendAttackTimerOverTheNetwork();
}

// Touches just the queue under the lock, so it can be called from another thread. m_currentAttacks
// is not guarded this way and must be changed from the tick, which is why the removal waits for
// CleanupCurrentAttacks.
void KyBossMothershipMainAiComponent::NotifyAttackFinishedThreadSafe(KyHash attack)
{
    KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::NotifyAttackFinishedThreadSafe",
          "[ GMA AI ] notified that the attack %s has finished", GetAttackName(attack).CStr());
    KyScopedLock lock(m_lock);
    m_finishedAttacks.push_back(attack);
}

// Moves the queued notices into effect. The lock is held until the queue is cleared, so a notice
// from another thread is either handled now or kept for the next tick, not lost between the loop
// and the clear.
void KyBossMothershipMainAiComponent::CleanupCurrentAttacks()
{
    KyScopedLock lock(m_lock);
    // Every match is removed, not just the first. On a remote peer an appendage attack can be
    // listed twice: ApplySync copies the sender's list, which already holds it, and
    // RequestLocalAttack adds it again. Walking from the back keeps the positions still to be
    // visited unchanged by an erase.
    for (const KyHash& finished : m_finishedAttacks)
        for (size_t i = m_currentAttacks.size(); i-- > 0;)
            if (m_currentAttacks[i] == finished)
            {
                m_currentAttacks.erase(m_currentAttacks.begin() + std::ptrdiff_t(i));
                KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::CleanupCurrentAttacks",
                      "[ GMA AI ] cleaning up and removing attack %s, number of elements is now %i",
                      GetAttackName(finished).CStr(), int32_t(m_currentAttacks.size()));
            }
    m_finishedAttacks.clear();
}

// --- phases --------------------------------------------------------------------------------

void KyBossMothershipMainAiComponent::SwitchPhase(int32_t phase)
{
    // Without authority this returns at once, so UpdatePhase can call it on any peer. The local
    // entry work runs first, so updates it publishes, such as the health, go out before the phase
    // itself.
    if (!IsAuthority())
        return;
    SwitchPhaseLocal(phase);
    SendPhaseOverTheNetwork(phase);
}

// Does the entry work of a phase and then stores it. It runs on the authoritative peer through
// SwitchPhase and on the others through ApplySync, and the send helpers inside check authority
// themselves. There is no test for re-entering the current phase: doing so repeats all its
// effects.
void KyBossMothershipMainAiComponent::SwitchPhaseLocal(int32_t phase)
{
    if (!m_owner.IsValid())
        return;
    const int32_t old = m_phase;
    // A remote peer can be told to leave a phase before its own UpdatePhase saw the ground contact
    // or the end of the story. The effects that would have followed are sent here, so its boss
    // does not keep the dome or the bubble.
    if (!IsAuthority())
    {
        if (old == kBecomingAngry)
        {
            SendToOwnEntity(MothershipAiMsg::DomeRemoved);
            m_slamGroundContact = false;
            SendToOwnEntity(MothershipAiMsg::ResumeVisibleDamage);
        }
        if (old == kPlayingFinalPhaseStorySequence)
            SendToOwnEntity(MothershipAiMsg::RedBubbleDestroyed);
    }
    switch (phase)
    {
    case kCheckForDesperationHealthThreshold:
        SendBoolToOwnEntity(MothershipAiMsg::EnableSheen, true);
        SendBoolToOwnEntity(MothershipAiMsg::EnableVulnerableGlow, false);
        break;
    case kPendingAngry:
        SendCurrentHealthOverTheNetwork();
        RequestStoryAction("hide_bg_kid_largelad");
        break;
    case kFrameForFight:
        // The boss stops firing and stops following its target, so it holds still while
        // kFrameForFight waits for it to be in view.
        EnableTurrets(false);
        SendBoolToOwnEntity(MothershipAiMsg::EnableTrackTarget, false);
        SendToOwnEntity(MothershipAiMsg::CreateArenaWalls);
        break;
    case kBecomingAngry:
        m_slamGroundContact = false;
        RequestStoryAction("hide_bg_kid_largelad");
        SendBoolToOwnEntity(MothershipAiMsg::EnableSheen, false);
        SendBoolToOwnEntity(MothershipAiMsg::EnableVulnerableGlow, true);
        SendCurrentHealthOverTheNetwork();
        // The health was published just before, and each peer then works out the desperation index
        // from its own health value.
        CheckForDesperationSubPhaseChanges();
        RequestBlendToCamera("mothershipangry_new", 0.25f, 2.0f);
        break;
    case kPostAngry:
    {
        SendToOwnEntity(MothershipAiMsg::DomeRemoved);
        m_slamGroundContact = false;
        SendToOwnEntity(MothershipAiMsg::ResumeVisibleDamage);
        // The dome is gone: so is its strong deflection, when the game has it.
        KyGameDesignData* design = KyGameDesignData::PeekInstance();
        const KyBuffLibrary* buffs = design != nullptr ? design->GetBuffLibrary() : nullptr;
        if (const KyBuffTemplate* deflect = buffs != nullptr ? buffs->FindBuff(kDomeDeflectBuff) : nullptr)
            deflect->RemoveBuff(GetEntityHandle());
        RequestStoryAction("kid_general_pointing");
        EnableTurrets(false);
        KyLog(kLogStatus, g_logChannelDefault, kAiFunction, "[ GMA AI ] attacks disabled via state change to kPostAngry");
        SetAllowAttacks(false, false);
        // Cleared so that kPostAngry waits for a new observation and does not pass on an old one.
        m_angryTransformationObserved = false;
        break;
    }
    case kDesperationIdle:
        // Attacks and turrets were switched off on entering kPostAngry and come back here. When
        // the phase is entered after a trigger attack they are left as they are.
        if (old == kPostAngry)
        {
            KyLog(kLogStatus, g_logChannelDefault, kAiFunction,
                  "[ GMA AI ] attacks enabled via state change to kDesperationIdle from kPostAngry");
            SetAllowAttacks(true, false);
            EnableTurrets(true);
        }
        m_slamGroundContact = false;
        break;
    case kWaitingForSubPhaseTriggerAttack:
        m_slamGroundContact = false;
        break;
    case kDesperationSubPhaseTriggerAttack:
        KyLog(kLogStatus, g_logChannelDefault, kAiFunction,
              "[ GMA AI ] changing phase to kDesperationSubPhaseTriggerAttack with m_desperationPhaseIdx %i",
              m_desperationPhaseIdx);
        // Remembers the first attack of the sub-phase. UpdateBehavior uses it in place of a free
        // choice the next time the timer runs out, which for the last entry means after
        // kIsInPlayableFinalPhase has allowed attacks again. An index outside the table gives an
        // invalid hash, and the choice stays free.
        m_pendingInitialAttack =
            m_desperationPhaseIdx >= 0 && size_t(m_desperationPhaseIdx) < m_desperationPhases.size()
                ? m_desperationPhases[size_t(m_desperationPhaseIdx)].initialAttack
                : KyHash();
        m_slamGroundContact = false;
        break;
    case kFinalPhaseStorySequencePending:
        EnableTurrets(false);
        KyLog(kLogStatus, g_logChannelDefault, kAiFunction,
              "[ GMA AI ] attacks disabled via state change to kFinalPhaseStorySequencePending");
        // With timed attacks off, no new ones are added by the timer while this phase waits for
        // the running ones to end.
        SetAllowAttacks(false, false);
        SendCurrentHealthOverTheNetwork();
        break;
    case kPlayingFinalPhaseStorySequence:
    {
        SendToOwnEntity(MothershipAiMsg::SpawnFinalPhaseResources);
        SendBoolToOwnEntity(MothershipAiMsg::EnableHealthDamageDrop, false);
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage flee(MothershipAiMsg::FauxFleeMode);
            flee.SetArgument(true);
            entities->SendMsgToSubscribers(flee);
        }
        EnableTurrets(false);
        KyLog(kLogStatus, g_logChannelDefault, kAiFunction,
              "[ GMA AI ] attacks disabled via state change to kPlayingFinalPhaseStorySequence");
        SetAllowAttacks(false, false);
        SendCurrentHealthOverTheNetwork();
        RequestStoryAction("OnBossFinalPhaseStart");
        // Takes effect in HandlePostTick, like a request by message.
        m_topperRequested = true;
        RequestBlendToCamera("default", 1.0f, 2.0f);
        break;
    }
    case kBringsPlayersToFinalPhaseSpace:
    {
        SendToOwnEntity(MothershipAiMsg::SyncFinalPhaseResources);
        SendToOwnEntity(MothershipAiMsg::ResumeVisibleDamage);
        EnableTurrets(false);
        SendCurrentHealthOverTheNetwork();
        // The list and the timer start afresh, because the phase ends when all players have
        // settled or the time is up, and both are measured from this entry.
        m_settledEntities.clear();
        const KySoundPlayHandle sound = KyAudioUtils::PlaySoundByName("sb_mothership_tractorbeam_fullscreen");
        m_ambienceSound[0] = sound.m_slot;
        m_ambienceSound[1] = sound.m_serial;
        m_finalSpaceTimer = 0.0f;
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage ambient(MothershipAiMsg::SetAmbientSoundParam);
            ambient.SetArgument(KyStringFixed<64>("AgentWalla"));
            ambient.SetResult(0.0f);
            entities->SendMsgToSubscribers(ambient);
        }
        break;
    }
    case kIsInPlayableFinalPhase:
        KyLog(kLogStatus, g_logChannelDefault, kAiFunction,
              "[ GMA AI ] attacks enabled via state change to kIsInPlayableFinalPhase");
        // The timer is restarted as well, so the first attack of the final phase comes after a
        // full wait and not from a countdown left over from before.
        SetAllowAttacks(true, true);
        EnableTurrets(true);
        m_settledEntities.clear();
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage playable(MothershipAiMsg::OnFinalPhasePlayable);
            entities->SendMsgToSubscribers(playable);
        }
        RequestBlendToCamera("mothershipfinalphase", 1.0f, 2.0f);
        break;
    case kPendingDeathStorySequence:
        KyLog(kLogStatus, g_logChannelDefault, kAiFunction,
              "[ GMA AI ] attacks disabled via state change to kPendingDeathStorySequence");
        // No further timed attacks start, which lets the running ones drain so that the death
        // sequence can begin.
        SetAllowAttacks(false, false);
        EnableTurrets(false);
        SendCurrentHealthOverTheNetwork();
        break;
    case kPlayingDeathStorySequence:
        KyLog(kLogStatus, g_logChannelDefault, kAiFunction,
              "[ GMA AI ] attacks disabled via state change to kPlayingDeathStorySequence");
        SetAllowAttacks(false, false);
        EnableTurrets(false);
        SendCurrentHealthOverTheNetwork();
        SendToOwnEntity(MothershipAiMsg::BeginFinalSqueeze);
        RequestStoryAction("OnBossDeath");
        RequestBlendToCamera("mothershipdeath", 1.0f, 2.0f);
        break;
    default:
        break;
    }
    // Stored last, so everything called in the cases above still sees the old phase. It also
    // overwrites any phase set by a nested switch, so code added to a case cannot redirect to
    // another phase from there.
    m_phase = phase;
}

// Checks each tick whether the current phase is over. It runs on every peer, where the messages to
// the own entity take effect locally, while SwitchPhase moves the fight on with authority alone.
void KyBossMothershipMainAiComponent::UpdatePhase(float dt)
{
    const bool host = IsAuthority();
    switch (m_phase)
    {
    case kCheckForDesperationHealthThreshold:
    {
        SendBoolToOwnEntity(MothershipAiMsg::EnableVulnerableGlow, false);
        if (!host)
            return;
        KyEntityMessage query(MothershipAiMsg::IsInDesperation);
        // The argument is set to false beforehand, so a query nobody answers reads as not in
        // desperation.
        query.SetArgument(false);
        SendMsgToEntity(query);
        // A boss that is already dead does not start the anger sequence. Running attacks lead to
        // kPendingAngry first, which waits for them to finish.
        if (query.GetArgument<bool>() && KyHealthUtils::IsAlive(m_owner))
            SwitchPhase(AttacksRunning() ? kPendingAngry : kFrameForFight);
        return;
    }
    case kPendingAngry:
        if (host && !AttacksRunning())
            SwitchPhase(kFrameForFight);
        return;
    case kFrameForFight:
    {
        KyBounds2D view;
        const KyEntity* entity = GetEntity();
        if (!host || entity == nullptr || !KyGameEntityUtils::GetActiveCameraView(view) || !view.m_valid)
            return;
        // The anger sequence starts when the boss's x lies within the view, edges included, so
        // that it is seen. With a view from -10 to 10, a boss at 12 waits and the test is made
        // again next tick.
        const float x = entity->GetPosition().x;
        if (x < view.m_left || x > view.m_right)
            return;
        // The phase moves on just when the entity accepts the request; otherwise it is sent again
        // next tick. Other peers are told to start the same state before they get the new phase.
        KyEntityMessage angry(MothershipAiMsg::RequestAngryModeState);
        if (SendMsgToEntity(angry) == kMsgResultHandled)
        {
            KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::SendGetAngryCommandOverTheNetwork",
                  "Sending get angry command");
            const uint8_t payload[1] = {kSyncGetAngry};
            Publish(payload, sizeof(payload));
            SwitchPhase(kBecomingAngry);
        }
        return;
    }
    case kBecomingAngry:
    {
        // The dome comes away when the slam reaches the ground, which may be before the animation
        // ends. Clearing the flag makes this happen once per contact.
        if (m_slamGroundContact)
        {
            SendToOwnEntity(MothershipAiMsg::DomeRemoved);
            m_slamGroundContact = false;
            SendToOwnEntity(MothershipAiMsg::ResumeVisibleDamage);
        }
        KyEntityMessage over(MothershipAiMsg::IsAngryModeAnimOver);
        if (SendMsgToEntity(over) == kMsgResultHandled)
            SwitchPhase(kPostAngry);
        return;
    }
    // Waits for the story to report that the transformation was observed.
    case kPostAngry:
        if (m_angryTransformationObserved)
            SwitchPhase(kDesperationIdle);
        return;
    case kWaitingForSubPhaseTriggerAttack:
        KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::UpdatePhase",
              "[ GMA AI ] attempting to request sub phase trigger attack: %s",
              GetAttackName(m_subPhaseTriggerAttack).CStr());
        // Tried every tick until the attack can be executed, then the fight goes on to watch it in
        // kDesperationSubPhaseTriggerAttack.
        if (RequestAttack(m_subPhaseTriggerAttack))
            SwitchPhase(kDesperationSubPhaseTriggerAttack);
        return;
    case kDesperationSubPhaseTriggerAttack:
    {
        // The trigger attack counts as running while its hash is in the list.
        // CleanupCurrentAttacks removes it after this method has run, so its end is noticed one
        // tick after the notice was processed.
        const bool active = std::find(m_currentAttacks.begin(), m_currentAttacks.end(), m_subPhaseTriggerAttack) !=
                            m_currentAttacks.end();
        const int32_t last = int32_t(m_desperationPhases.size()) - 1;
        // In the last sub-phase the visible damage resumes at the slam's ground contact, without
        // waiting for the attack to end.
        if (m_desperationPhaseIdx >= last && m_slamGroundContact)
        {
            SendToOwnEntity(MothershipAiMsg::ResumeVisibleDamage);
            m_slamGroundContact = false;
        }
        if (active)
        {
            KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::UpdatePhase",
                  "[ GMA AI ] updating kDesperationSubPhaseTriggerAttack, and detected trigger attack active as still "
                  "active");
            return;
        }
        SendToOwnEntity(MothershipAiMsg::TriggerAttackFinished);
        // After the last sub-phase's trigger attack the players are brought to the final space;
        // after an earlier one the fight returns to kDesperationIdle and its timed attacks.
        const bool final = m_desperationPhaseIdx >= last;
        KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::UpdatePhase",
              final ? "[ GMA AI ] trigger attack is not active. number of current attacks: %i, desp attack: %s | Going "
                      "to kBringsPlayersToFinalPlaySpace"
                    : "[ GMA AI ] trigger attack is not active. number of current attacks: %i, desp attack: %s | Going "
                      "to kDesperationIdle",
              int(m_currentAttacks.size()), GetAttackName(m_subPhaseTriggerAttack).CStr());
        SwitchPhase(final ? kBringsPlayersToFinalPhaseSpace : kDesperationIdle);
        return;
    }
    case kFinalPhaseStorySequencePending:
        if (!AttacksRunning())
            SwitchPhase(kPlayingFinalPhaseStorySequence);
        return;
    case kPlayingFinalPhaseStorySequence:
    {
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage active(MothershipAiMsg::QueryStoryActionsActive);
            // Starts as false, so no answer means that no story action is active and the sequence
            // counts as finished.
            active.SetArgument(false);
            entities->SendMsgToSubscribers(active);
            if (active.GetArgument<bool>())
                return;
        }
        SendToOwnEntity(MothershipAiMsg::RedBubbleDestroyed);
        // Starts the trigger attack of the last sub-phase, which leads on to
        // kBringsPlayersToFinalPhaseSpace. A peer without authority changes nothing by this call
        // and waits for the phase to arrive.
        AttemptDesperationSubPhaseTriggerAttack();
        return;
    }
    case kBringsPlayersToFinalPhaseSpace:
    {
        // Comparing the time before and after the step makes the camera change happen once,
        // whatever the frame length: a step from 5.99 to 6.01 fires it, and the next one starts
        // above 6.0 and does not.
        const float before = m_finalSpaceTimer;
        m_finalSpaceTimer += dt;
        if (before < 6.0f && m_finalSpaceTimer >= 6.0f)
            RequestBlendToCamera("mothershiprising", 1.0f, 4.0f);
        KyPlayerHandleArray players;
        KyGameEntityUtils::GetPlayerCharacters(players);
        // Stays true when there are no players, so an empty list moves straight on to the final
        // phase. Players are matched by handle index with the entities reported as settled.
        bool all = true;
        for (int32_t i = 0; i < players.count && i < KyPlayerHandleArray::kCapacity; ++i)
            all = all && std::any_of(m_settledEntities.begin(), m_settledEntities.end(), [&](const KyEntityHandle& h) {
                      return h.GetIndex() == players.handles[i].GetIndex();
                  });
        // A player the beam cannot settle (one that left its light, or one
        // it never held) must not hold the fight for ever: once the rising
        // camera has had its time, the final phase begins all the same.
        if (!all && m_finalSpaceTimer >= kFinalSpaceTimeout)
            KyLog(kLogWarning, g_logChannelDefault, "KyBossMothershipMainAiComponent::UpdatePhase",
                  "[ GMA AI ] not every player settled in the huge tractor beam after %.1f seconds, going to the "
                  "playable final phase",
                  double(kFinalSpaceTimeout));
        if (all || m_finalSpaceTimer >= kFinalSpaceTimeout)
            SwitchPhase(kIsInPlayableFinalPhase);
        return;
    }
    case kPendingDeathStorySequence:
        if (!AttacksRunning())
            SwitchPhase(kPlayingDeathStorySequence);
        return;
    default:
        return;
    }
}

// Counts down to the next timed attack. Attacks have to be allowed, the intro over and the anger
// sequence not in progress; otherwise the timer stands still. On a peer without authority both
// requests below fail, so its timer stays at or below zero until a new value arrives.
void KyBossMothershipMainAiComponent::UpdateBehavior(float dt)
{
    if (GetEntity() == nullptr)
        return;
    KyEntityMessage intro(MothershipAiMsg::IsIntroAnimOver);
    const bool introOver = SendMsgToEntity(intro) == kMsgResultHandled;
    const bool angerSequence = m_phase == kPendingAngry || m_phase == kFrameForFight || m_phase == kBecomingAngry;
    if (!m_attacksAllowed || !introOver || angerSequence)
        return;
    m_attackTimer -= dt;
    if (m_attackTimer > 0.0f)
        return;
    // The sub-phase's fixed first attack goes before a free choice. It is forgotten after it has
    // been accepted; a refusal leaves both it and the expired timer in place, so it is tried again
    // next tick.
    if (m_pendingInitialAttack.IsValid())
    {
        if (!RequestAttack(m_pendingInitialAttack))
            return;
        m_pendingInitialAttack = KyHash();
    }
    else if (!ChooseAndRequestAttack())
        return;
    KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::UpdateBehavior",
          "[ GMA AI ] succeeded in requesting attack %s, now going to reset the timer! ",
          GetAttackName(m_lastRequestedAttack).CStr());
    ResetAttackTimer();
}

// --- desperation ---------------------------------------------------------------------------

void KyBossMothershipMainAiComponent::PauseVisibleDamageBeforeChange(int32_t previous, int32_t next)
{
    // Visible damage is paused ahead of entries 1 and 3 alone. The size test covers tables too
    // short to have them, and equal indices mean the last entry has been reached.
    if (previous == next || (next != 1 && next != 3) || next >= int32_t(m_desperationPhases.size()))
        return;
    // The margin makes the pause begin a little early: for an entry at 0.5 the threshold is 0.525,
    // so the message goes out once the health fraction is at 0.525 or below, before the index
    // changes.
    const float threshold = m_desperationPhases[size_t(next)].maxHealthPct + 0.025f;
    float health = 0.0f, maxHealth = 0.0f;
    KyHealthUtils::QueryOwnHealth(m_owner, health, maxHealth);
    const float fraction = maxHealth > 0.0f ? health / maxHealth : 0.0f;
    if (threshold < fraction)
        return;
    KyLog(kLogWarning, g_logChannelDefault, "KyBossMothershipMainAiComponent::PauseAndForceVisibleDamageStateBeforeDesperationChange",
          "pausing visible damage at %f%%", threshold);
    KyEntityMessage pause(MothershipAiMsg::PauseVisibleDamage);
    pause.SetArgument(threshold);
    SendMsgToEntity(pause);
}

// Applies a change of the desperation index. It is called by HandlePostTick with authority and by
// ApplySync with the received values elsewhere. The pause check comes before the early return,
// because it must also run on ticks where the index stays the same.
void KyBossMothershipMainAiComponent::ChangeDesperationPhase(int32_t previous, int32_t next, int32_t target)
{
    PauseVisibleDamageBeforeChange(previous, next);
    if (previous == target)
        return;
    // Leaving entry 1, 2 or 3 asks for the trigger attack; leaving -1 or 0 does not. So a step
    // from 0 to 1 changes just the index, while 1 to 2 starts the attack as well.
    const bool attempt = previous == 1 || previous == 2 || previous == 3;
    // Set before the notification, which reads the member and not a parameter.
    m_desperationPhaseIdx = target;
    OnDesperationSubPhaseIndexChanged(attempt);
    SendDesperationPhaseChangeOverTheNetwork(previous, next, target);
}

// Tells the entity the new index and picks what follows. An index before the last may start the
// trigger attack, if the caller permits it. The last index leads to the final story sequence
// whatever the argument says, after a pending phase when attacks are still running.
void KyBossMothershipMainAiComponent::OnDesperationSubPhaseIndexChanged(bool attemptTriggerAttack)
{
    KyEntityMessage changed(MothershipAiMsg::DesperationIndexChanged);
    changed.SetArgument(m_desperationPhaseIdx);
    SendMsgToEntity(changed);
    static constexpr const char* kFunction = "KyBossMothershipMainAiComponent::OnDesperationSubPhaseIndexChanged";
    if (m_desperationPhaseIdx < int32_t(m_desperationPhases.size()) - 1)
    {
        if (attemptTriggerAttack)
        {
            KyLog(kLogStatus, g_logChannelDefault, kFunction,
                  "[ GMA AI ] Desperation sub phase idx changed to %i, going to attempt desperation sub phase trigger attack!",
                  m_desperationPhaseIdx);
            AttemptDesperationSubPhaseTriggerAttack();
        }
        else
            KyLog(kLogStatus, g_logChannelDefault, kFunction,
                  "[ GMA AI ] Desperation sub phase idx changed to %i, trigger attack not allowed though!",
                  m_desperationPhaseIdx);
        return;
    }
    KyLog(kLogStatus, g_logChannelDefault, kFunction,
          "[ GMA AI ] Desperation sub phase idx changed to %i, going to attempt to play final phase story sequence!",
          m_desperationPhaseIdx);
    SwitchPhase(AttacksRunning() ? kFinalPhaseStorySequencePending : kPlayingFinalPhaseStorySequence);
}

bool KyBossMothershipMainAiComponent::AttemptDesperationSubPhaseTriggerAttack()
{
    static constexpr const char* kFunction = "KyBossMothershipMainAiComponent::AttemptDesperationSubPhaseTriggerAttack";
    // Returns true when a trigger attack is configured, even if it could not start yet and the
    // fight now waits for it. Without one it returns false and skips the step: back to
    // kDesperationIdle before the last index, or straight to the playable final phase at the last.
    if (m_subPhaseTriggerAttack.IsValid())
    {
        if (RequestAttack(m_subPhaseTriggerAttack))
        {
            KyLog(kLogStatus, g_logChannelDefault, kFunction,
                  "[ GMA AI ] Attempted desperation sub phase trigger attack and succeeded for idx %i",
                  m_desperationPhaseIdx);
            SwitchPhase(kDesperationSubPhaseTriggerAttack);
        }
        else
        {
            KyLog(kLogStatus, g_logChannelDefault, kFunction,
                  "[ GMA AI ] Attempted sub phase trigger attack, but attack could not be requested! Going to "
                  "kWaitingFOrSubPhaseTriggerAttack");
            SwitchPhase(kWaitingForSubPhaseTriggerAttack);
        }
        return true;
    }
    if (m_desperationPhaseIdx < int32_t(m_desperationPhases.size()) - 1)
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction,
              "[ GMA AI ] Attempted subphase trigger attack but desperation phase trigger attack was invalid for phase "
              "idx: %i",
              m_desperationPhaseIdx);
        SwitchPhase(kDesperationIdle);
    }
    else
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction,
              "[ GMA AI ] Attempted subphase trigger attack but desperation phase trigger attack was invalid for phase "
              "idx: %i. Going to playable final phase!",
              m_desperationPhaseIdx);
        SwitchPhase(kIsInPlayableFinalPhase);
    }
    return false;
}

// Works out the index from health on entering kBecomingAngry, with the same search from the end as
// HandlePostTick: the deepest threshold not below the fraction wins. It publishes no index change
// of its own.
void KyBossMothershipMainAiComponent::CheckForDesperationSubPhaseChanges()
{
    float fraction = 0.0f, health = 0.0f, maxHealth = 0.0f;
    QueryHealthFraction(fraction, health, maxHealth);
    for (int32_t i = int32_t(m_desperationPhases.size()) - 1; i >= 0; --i)
    {
        if (m_desperationPhases[size_t(i)].maxHealthPct < fraction)
            continue;
        const int32_t old = m_desperationPhaseIdx;
        m_desperationPhaseIdx = i;
        if (i != old)
        {
            KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::CheckForDesperationSubPhaseChanges",
                  "[ GMA AI ] Desperation subphase changed from %d to %d", old, i);
            // The trigger attack is permitted when an earlier index was already set. The first
            // step away from a negative index just announces the new one.
            OnDesperationSubPhaseIndexChanged(old >= 0);
        }
        return;
    }
}

// --- messages to the own entity and the level -----------------------------------------------

void KyBossMothershipMainAiComponent::SendToOwnEntity(uint32_t id)
{
    KyEntityMessage message(id);
    SendMsgToEntity(message);
}

void KyBossMothershipMainAiComponent::SendBoolToOwnEntity(uint32_t id, bool value)
{
    KyEntityMessage message(id);
    message.SetArgument(value);
    SendMsgToEntity(message);
}

// Keeps m_turretsAllowed in step with the message, since the answer to TurretsAllowedToFire comes
// from that flag. Switch the turrets through here and not by sending the message alone.
void KyBossMothershipMainAiComponent::EnableTurrets(bool enable)
{
    m_turretsAllowed = enable;
    SendBoolToOwnEntity(MothershipAiMsg::EnableTurrets, enable);
}

// Broadcasts the named story action with this boss as its source. The result says that the owner
// was valid, not that anything reacted.
bool KyBossMothershipMainAiComponent::RequestStoryAction(const char* name)
{
    if (!m_owner.IsValid())
        return false;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        // A local copy whose address goes into the message, so it is valid just for the duration
        // of the send.
        KyEntityHandle owner = m_owner;
        KyEntityMessage story(MothershipAiMsg::RequestStoryAction);
        story.SetArgument(name);
        story.SetResult(&owner);
        entities->SendMsgToSubscribers(story);
    }
    return true;
}

void KyBossMothershipMainAiComponent::RequestBlendToCamera(const char* cameraSettingsId, float playerWeightScale,
                                                           float blendTime)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    // Lives on this stack frame and is passed by pointer; receivers have to take what they need
    // while the send runs.
    KyBlendToCameraData data;
    data.settingsId = KyStringFixed<64>(cameraSettingsId);
    data.playerWeightScale = playerWeightScale;
    KyEntityMessage blend(MothershipAiMsg::RequestBlendToCamera);
    blend.SetArgument(&data);
    blend.SetResult(blendTime);
    entities->SendMsgToSubscribers(blend);
}

// --- replication ---------------------------------------------------------------------------

void KyBossMothershipMainAiComponent::Publish(const uint8_t* payload, size_t size)
{
    // Counts the updates that were accepted for sending. The authority check here backs up those
    // in the callers.
    if (IsAuthority() && KyStateMachineUtils::SendNetUpdate(*this, payload, size))
        ++m_syncsSent;
}

void KyBossMothershipMainAiComponent::SendPhaseOverTheNetwork(int32_t phase)
{
    if (!IsAuthority())
        return;
    KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::SendPhaseOverTheNetwork", "Sending phase %i",
          phase);
    // The phase travels as one signed byte. A value of -1 is sent as 0xFF, and ApplySync reads it
    // through int8_t to get -1 back, so phase numbers have to stay within the range of that type.
    const uint8_t payload[2] = {kSyncPhase, uint8_t(int8_t(phase))};
    Publish(payload, sizeof(payload));
    if (phase < 0)
        KyLog(kLogWarning, g_logChannelDefault, "KyBossMothershipMainAiComponent::SendPhaseOverTheNetwork",
              "attempting to send invalid phase over the network");
}

void KyBossMothershipMainAiComponent::SendRequestAttackOverTheNetwork(KyHash attack)
{
    if (!IsAuthority())
        return;
    KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::SendRequestAttackOverTheNetwork",
          "[ GMA AI ] sending attack request %s over the network", GetAttackName(attack).CStr());
    // Layout: the kind byte and four bytes of attack hash. Appendage attacks add a count byte and
    // four bytes for each running attack, so three running attacks make 6 + 4 * 3 = 18 bytes.
    // ApplySync reads the same offsets.
    uint8_t payload[KyStateMachineUtils::kMaxNetUpdatePayload] = {kSyncAttack};
    MothershipWriteU32(payload + 1, attack.GetValue());
    size_t size = 5;
    if (IsAppendageAttack(attack))
    {
        // At most as many current attacks as one update holds.
        const size_t n = std::min(m_currentAttacks.size(), (sizeof(payload) - 6) / 4);
        payload[5] = uint8_t(n);
        for (size_t i = 0; i < n; ++i)
            MothershipWriteU32(payload + 6 + 4 * i, m_currentAttacks[i].GetValue());
        size = 6 + 4 * n;
    }
    Publish(payload, size);
}

void KyBossMothershipMainAiComponent::SendAttackTimerOverTheNetwork()
{
    if (!IsAuthority())
        return;
    uint8_t payload[5] = {kSyncAttackTimer};
    // The bit pattern of the float is sent, so the other side gets exactly the same value.
    MothershipWriteU32(payload + 1, std::bit_cast<uint32_t>(m_attackTimer));
    Publish(payload, sizeof(payload));
    KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::SendAttackTimerOverTheNetwork",
          "[ GMA AI ] Sending attack timer over the network: %f", m_attackTimer);
}

// Sent on entry to several phases to bring the health on other peers in line at these turning
// points. Without a health component or without authority nothing is sent.
void KyBossMothershipMainAiComponent::SendCurrentHealthOverTheNetwork()
{
    const KyEntity* entity = GetEntity();
    const KyHealthComponent* health = entity != nullptr ? entity->GetComponent<KyHealthComponent>() : nullptr;
    if (health == nullptr || !IsAuthority())
        return;
    uint8_t payload[5] = {kSyncHealth};
    MothershipWriteU32(payload + 1, std::bit_cast<uint32_t>(health->GetHealth()));
    Publish(payload, sizeof(payload));
    KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::SendCurrentHealthOverTheNetwork",
          "[ GMA AI ] Sending health value %f over the network!", health->GetHealth());
}

void KyBossMothershipMainAiComponent::SendDesperationPhaseChangeOverTheNetwork(int32_t previous, int32_t next,
                                                                              int32_t target)
{
    if (!IsAuthority())
        return;
    // One kind byte and three signed numbers of four bytes each, 13 in all. An index of -1
    // survives the trip through uint32_t and back.
    uint8_t payload[13] = {kSyncDesperation};
    MothershipWriteU32(payload + 1, uint32_t(previous));
    MothershipWriteU32(payload + 5, uint32_t(next));
    MothershipWriteU32(payload + 9, uint32_t(target));
    Publish(payload, sizeof(payload));
}

// Replays the updates published since the last call, on peers without authority. The low byte of
// the serial is handed over to pick out this component's updates, and m_nextSyncFrame remembers
// where the next call goes on.
void KyBossMothershipMainAiComponent::ListenForRemoteSyncData()
{
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    if (channel == nullptr || GetEntity() == nullptr)
        return;
    MothershipWindow window{this};
    m_nextSyncFrame = KyComponentNetEvents::Replay(*channel, m_owner, uint8_t(GetSerial() & 0xFF), m_nextSyncFrame,
                                                   &MothershipApply, &window);
}

// Applies one published update. The first byte says which kind it is, the length is checked before
// any field is read, and received numbers are tested where a bad one could do harm. False means
// that the update was not taken.
bool KyBossMothershipMainAiComponent::ApplySync(const uint8_t* data, size_t size)
{
    if (data == nullptr || size < 1)
        return false;
    switch (data[0])
    {
    case kSyncTarget:
    {
        if (size < 5)
            return false;
        const int32_t id = int32_t(MothershipReadU32(data + 1));
        m_target = KyEntityHandle::FromNetworkId(id);
        KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::ListenForRemoteSyncData",
              "Setting target entity to %d", id);
        return true;
    }
    case kSyncAttack:
    {
        if (size < 5)
            return false;
        const KyHash attack = KyHash::FromValue(MothershipReadU32(data + 1));
        if (IsAppendageAttack(attack))
        {
            // The count a peer claims is bounded by the bytes it sent.
            if (size < 6)
                return false;
            // The smaller of the claimed count and what fits in the bytes received: an update of
            // 18 bytes that claims 200 attacks gives (18 - 6) / 4 = 3.
            const size_t n = std::min<size_t>(data[5], (size - 6) / 4);
            m_lastRequestedAttack = attack;
            // The sender's list replaces the local one, so differences that built up between the
            // peers are gone after each appendage attack.
            m_currentAttacks.clear();
            for (size_t i = 0; i < n; ++i)
                m_currentAttacks.push_back(KyHash::FromValue(MothershipReadU32(data + 6 + 4 * i)));
            KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::ListenForRemoteSyncData",
                  "[ GMA AI ] read in attack request %s, and current attack size is now %i",
                  GetAttackName(attack).CStr(), int32_t(m_currentAttacks.size()));
        }
        else
            KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::ListenForRemoteSyncData",
                  "[ GMA AI ] read in attack request %s, no current attack syncing taking place!",
                  GetAttackName(attack).CStr());
        // Starts the attack on this peer's own entity; for other attacks this is also what adds it
        // to the list.
        RequestLocalAttack(attack);
        return true;
    }
    case kSyncPhase:
    {
        if (size < 2)
            return false;
        const int32_t phase = int8_t(data[1]);
        if (phase == kNoPhase)
            KyLog(kLogWarning, g_logChannelDefault, "KyBossMothershipMainAiComponent::ListenForRemoteSyncData",
                  "trying to switch to incoming phase invalid!");
        // A phase the fight does not have is not taken from a peer.
        if (phase < kNoPhase || phase >= kPhaseCount)
            return false;
        KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::ListenForRemoteSyncData",
              "Changing phase to %u", uint32_t(phase));
        SwitchPhaseLocal(phase);
        return true;
    }
    // Starts the angry state on this peer's entity. The phase kBecomingAngry comes as a separate
    // update, published after this one.
    case kSyncGetAngry:
        KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::ListenForRemoteSyncData",
              "Requesting angry mode state");
        SendToOwnEntity(MothershipAiMsg::RequestAngryModeState);
        return true;
    case kSyncAttackTimer:
    {
        if (size < 5)
            return false;
        const float timer = std::bit_cast<float>(MothershipReadU32(data + 1));
        // NaN or infinity would break the countdown in UpdateBehavior, so the present timer is
        // kept.
        if (!std::isfinite(timer))
            return false;
        m_attackTimer = timer;
        return true;
    }
    case kSyncDesperation:
    {
        if (size < 13)
            return false;
        const int32_t previous = int32_t(MothershipReadU32(data + 1));
        const int32_t next = int32_t(MothershipReadU32(data + 5));
        const int32_t target = int32_t(MothershipReadU32(data + 9));
        const int32_t count = int32_t(m_desperationPhases.size());
        // Each index may be -1 for none or a position in this peer's own table. Anything else is
        // refused, because the table is later read with these values.
        if (previous < -1 || previous >= count || next < -1 || next >= count || target < -1 || target >= count)
            return false;
        ChangeDesperationPhase(previous, next, target);
        return true;
    }
    case kSyncHealth:
    {
        if (size < 5)
            return false;
        const float value = std::bit_cast<float>(MothershipReadU32(data + 1));
        KyEntity* entity = GetEntity();
        KyHealthComponent* health = entity != nullptr ? entity->GetComponent<KyHealthComponent>() : nullptr;
        if (health == nullptr || !std::isfinite(value))
            return false;
        KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainAiComponent::ListenForRemoteSyncData",
              "[ GMA AI ] Received health value! Changing from %f to %f", health->GetHealth(), value);
        // Sets the value directly, not as damage, so the health can go up as well as down.
        health->SetHealth(value);
        return true;
    }
    default:
        return false;
    }
}

// Writes 18 bytes: the low byte of the serial, the topper flag, then target position and velocity
// as float bits. Without a serial or a valid owner nothing is written and the result is false.
// FromSnapshot has to read in the same order.
bool KyBossMothershipMainAiComponent::ToSnapshot(KyOutputStream& stream, int32_t)
{
    if (GetSerial() == 0 || !m_owner.IsValid())
        return false;
    stream.WriteU8(uint8_t(GetSerial() & 0xFF));
    stream.WriteU8(m_topperActive ? 1 : 0);
    stream.WriteU32(std::bit_cast<uint32_t>(m_targetPosition.x));
    stream.WriteU32(std::bit_cast<uint32_t>(m_targetPosition.y));
    stream.WriteU32(std::bit_cast<uint32_t>(m_targetVelocity.x));
    stream.WriteU32(std::bit_cast<uint32_t>(m_targetVelocity.y));
    return true;
}

// Expects the stream to stand just past the serial byte that ToSnapshot writes first. All fields
// are read before any is tested, so the stream ends at the right place for the next reader even
// when the values are refused.
bool KyBossMothershipMainAiComponent::FromSnapshot(KyInputStream& stream)
{
    const bool topper = stream.ReadU8() != 0;
    const float px = std::bit_cast<float>(stream.ReadU32());
    const float py = std::bit_cast<float>(stream.ReadU32());
    const float vx = std::bit_cast<float>(stream.ReadU32());
    const float vy = std::bit_cast<float>(stream.ReadU32());
    // Taken over even if the numbers below are refused. It is a request, and HandlePostTick
    // carries it out on its next run.
    m_topperRequested = topper;
    // A peer's numbers steer the boss: finite and within reach, or they are not taken.
    if (!KyStateMachineUtils::IsPlausibleLevelPoint(px, py) || !std::isfinite(vx) || !std::isfinite(vy))
        return true;
    m_targetPosition = Math::KyVector2(px, py);
    m_targetVelocity = Math::KyVector2(vx, vy);
    // Passes the target on as UpdateTarget does with authority, so the boss on this peer is
    // steered by the same message.
    KyEntityMessage send(MothershipAiMsg::SendTargetPos);
    send.SetArgument(m_targetPosition);
    send.SetResult(m_targetVelocity);
    SendMsgToEntity(send);
    return true;
}
