/*
 * Gives an entity its boss behaviour by answering messages: it picks attacks, reports anger and
 * boss status, times death explosions and decides when a preview boss may retreat. ReadXml or
 * Clone fills the settings, PostInitialize subscribes and starts the timers, and HandleMessage
 * then routes the requests. Tick merely marks explosions as pending; the PostTick message throws
 * them and runs the countdowns that gate attacks and the retreat. The retreat flags are set by
 * separate events and have to hold together. KyBossRemoteDeath, near the end, keeps a boss's death
 * on remote copies in step with the host's playback.
 */
#include "game/actors/bosses/KyBossCommonComponent.h"

#include <algorithm>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "game/actors/bosses/KyBosses_local.h"
#include "game/actors/bosses/KyBossRemoteDeath.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "engine/media/KyAudioUtils.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyCharacterStates.h"
#include "game/actors/KyCharacterStates_death.h"
#include "game/actors/KyEnemyCharacterSpawnInfo.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/camera/KyGameplayCameraRecords.h"
#include "game/actors/KyProjectileComponent_local.h"
#include "game/online/KyPlayerCharacterQueries.h"
#include "game/online/KySoundMessage.h"

KY_DEFINE_TYPE_RECORD(KyBossCommonComponent, KyComponentBase::GetStaticType())

namespace
{
namespace BossMsg
{
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t GetAngrySpeedMultiplier = KyHash::Compute("BossCommon.GetAngrySpeedMultiplier");
constexpr uint32_t GetAngrySpeedMultiplierRaw = KyHash::Compute("BossCommon.GetAngrySpeedMultiplierRaw");
constexpr uint32_t GetAngryHealthPercentage = KyHash::Compute("BossCommon.GetAngryHealthPercentage");
constexpr uint32_t GetBossCount = KyHash::Compute("GetBossCount");
constexpr uint32_t IsBoss = KyHash::Compute("IsBoss");
constexpr uint32_t IsFinalBoss = KyHash::Compute("IsFinalBoss");
constexpr uint32_t PlayBossDeathEffect = KyHash::Compute("BossCommon.PlayBossDeathEffect");
constexpr uint32_t IsInDesperationMode = KyHash::Compute("BossCommon.IsInDesperationMode");
constexpr uint32_t SetSpawnInfo = KyHash::Compute("SetSpawnInfo");
constexpr uint32_t PlayDesperationModeSound = KyHash::Compute("BossCommon.PlayDesperationModeSound");
constexpr uint32_t ChooseAttack = KyHash::Compute("BossCommon.ChooseAttack");
constexpr uint32_t SetOverrideAttackSets = KyHash::Compute("BossCommon.SetOverrideAttackSets");
constexpr uint32_t ClearOverrideAttackSets = KyHash::Compute("BossCommon.ClearOverrideAttackSets");
constexpr uint32_t DeathRequiresDeactivateColor = KyHash::Compute("StatusEffect.QueryDeathRequiresDeactivateColor");
constexpr uint32_t QueryIsBossRetreatEnabled = KyHash::Compute("QueryIsBossRetreatEnabled");
constexpr uint32_t GetNotAllowedTimer = KyHash::Compute("GetNotAllowedToPickNewAttackTimer");
constexpr uint32_t NotifyAttackSelected = KyHash::Compute("BossCommon.NotifyAttackSelected");
constexpr uint32_t PlayerHasDied = KyHash::Compute("PlayerHasDied");
constexpr uint32_t BossIntendingOnRetreating = KyHash::Compute("BossCommon.BossIntendingOnRetreating");
constexpr uint32_t ReminderFinishedPlaying = KyHash::Compute("ReminderFinishedPlaying");
constexpr uint32_t AllowAttackWeightToBeUsed = KyHash::Compute("AllowAttackWeightToBeUsed");
constexpr uint32_t QueryBossPreview = KyHash::Compute("QueryIsBossPreviewObjectiveEnabled");
constexpr uint32_t ShowHealthBar = KyHash::Compute("ShowHealthBar");
constexpr uint32_t ShowRetreatGeneral = KyHash::Compute("ShowRetreatGeneral");
constexpr uint32_t DamageSetInvincibility = KyHash::Compute("DamageSetInvincibility");
constexpr uint32_t EnableOffScreenCheck = KyHash::Compute("EnableOffScreenCheck");
constexpr uint32_t RetreatReminder = KyHash::Compute("TheGeneralCommandBossRetreat");
constexpr uint32_t CameraTarget = KyHash::Compute("RequestSetCameraTarget");
}  // namespace BossMsg

// The drop kind of a preview boss driven off by damage.
constexpr int32_t kRetreatDropKind = 6;

// Attack choices draw from KyRandNumManager, while the explosion intervals use
// KyRandNonDetNumManager. Keep the two apart: an extra draw here moves the shared generator on for
// whoever draws next.
float DrawDeterministicUnit() { return KyRandNumManager::GetInstance()->RandUnit(); }

// The flag is separate from the return code: IsFinalBoss, for one, sets it even when the answer is
// kMsgResultNoMatch.
void Answer(KyEntityMessage& message) { message.SetFlag(KyEntityMessage::kFlagHandled); }

template <class T>
void ReadOptional(const tinyxml2::XMLElement* element, const char* name, T& value)
{
    if (const tinyxml2::XMLElement* child = element->FirstChildElement(name))
        KySerialize::FromXML(child, value);
}

// Compares the index alone, so two handles with equal indices count as the same entity whatever
// else they hold.
bool SameEntity(const KyEntityHandle& a, const KyEntityHandle& b) { return a.GetIndex() == b.GetIndex(); }
}  // namespace

KyBossCommonComponent::KyBossCommonComponent() : KyComponentBase(0) {}

KyBossCommonComponent::~KyBossCommonComponent() = default;

KyComponentBase* KyBossCommonComponent::Create() { return new (std::nothrow) KyBossCommonComponent(); }

// Copies the settings but not the running state, such as timers, override tables or retreat flags.
// The retreat countdown depends on the settings, so it is started again at its full length instead
// of taking over what the source has left.
KyComponentBase* KyBossCommonComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy == nullptr)
        return nullptr;
    auto* to = static_cast<KyBossCommonComponent*>(copy);
    to->m_settings = static_cast<const KyBossCommonComponent*>(source)->m_settings;
    to->m_retreatCountdown = to->m_settings.timeBeforeRetreatPossible;
    return copy;
}

bool KyBossCommonComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    // A null element counts as success and leaves the settings as they are; with an element
    // present, a failure of the base class is reported as false.
    if (!KyComponentBase::ReadXml(element) || element == nullptr)
        return element == nullptr;
    Settings& s = m_settings;
    ReadOptional(element, "angryhealthpercent", s.angryHealthPercent);
    ReadOptional(element, "angryspeedmultiplier", s.angrySpeedMultiplier);
    ReadOptional(element, "middeathexplosiongrenade", s.midDeathExplosionGrenade);
    ReadOptional(element, "finaldeathexplosiongrenade", s.finalDeathExplosionGrenade);
    ReadOptional(element, "desperationmodesound", s.desperationModeSound);
    ReadOptional(element, "timebeforeretreatpossible", s.timeBeforeRetreatPossible);
    ReadOptional(element, "deathexplodeinterval", s.deathExplodeInterval);
    ReadOptional(element, "muzzletime", s.muzzleTime);
    ReadOptional(element, "isactualboss", s.isActualBoss);
    ReadOptional(element, "isfinalboss", s.isFinalBoss);
    ReadOptional(element, "maxattackdistance", s.maxAttackDistance);
    ReadOptional(element, "claimondeath", s.claimOnDeath);
    ReadOptional(element, "healthprediction", s.healthPrediction);
    float retreatPercent = 0.0f;
    ReadOptional(element, "previewbossretreathealthpercent", retreatPercent);
    // The XML gives a percentage while the later test compares with health / maxHealth, so 25
    // becomes 0.25. A missing, zero or negative value leaves the fraction at its default.
    if (retreatPercent > 0.0f)
        s.retreatHealthFraction = retreatPercent / 100.0f;
    // The results are ignored, so a faulty table keeps the entries read before the fault and
    // ReadXml still succeeds. The standard table must be read first, because a boss without
    // "desperationattacks" gets a copy of it.
    s.standardAttacks.FromXML(element->FirstChildElement("standardattacks"));
    if (const tinyxml2::XMLElement* desperation = element->FirstChildElement("desperationattacks"))
        s.desperationAttacks.FromXML(desperation);
    else
        s.desperationAttacks = s.standardAttacks;
    m_retreatCountdown = s.timeBeforeRetreatPossible;
    return true;
}

void KyBossCommonComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    if (GetEntity() == nullptr)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyBossCommonComponent::PostInitialize", "entity is null");
        return;
    }
    m_previewBoss = false;
    // An actual boss is never a preview boss, so it does not ask. Subscribers answer by writing
    // through the pointer into the local byte; without an answer it stays 0 and the boss is an
    // ordinary one.
    if (!m_settings.isActualBoss)
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            uint8_t preview = 0;
            KyEntityMessage query(BossMsg::QueryBossPreview);
            query.SetArgument<uint8_t*>(&preview);
            entities->SendMsgToSubscribers(query);
            m_previewBoss = preview != 0;
        }
    m_muzzleTimer = m_settings.muzzleTime;
    m_offScreenCheckDelay = kOffScreenCheckDelay;
    m_deadPlayers.reserve(4);
    Subscribe(true);
    KyEntityMessage prediction =
        KyCollisionMessage::MakeSetNonAuthoritativePrediction(m_settings.healthPrediction, m_settings.claimOnDeath);
    SendMsgToEntity(prediction);
}

void KyBossCommonComponent::RemoveEntity()
{
    Subscribe(false);
    KyComponentBase::RemoveEntity();
}

// Works on a copy so that the caller's data keeps its own entity while the message names the boss.
// The message points at this local copy, so a subscriber must not hold on to the pointer after the
// send.
void KyBossCommonComponent::RequestCameraTarget(const KyEntityHandle& boss, const KyCameraTargetData& target, bool add)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || boss.IsNull())
        return;
    KyCameraTargetData data = target;
    data.entity = boss;
    KyEntityMessage message(BossMsg::CameraTarget);
    message.SetArgument<KyCameraTargetData*>(&data);
    message.SetResult(add);
    entities->SendMsgToSubscribers(message);
}

void KyBossCommonComponent::Subscribe(bool on)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || m_owner.IsNull())
        return;
    // Subscribing and unsubscribing walk the same list, so an id added here is also dropped in
    // RemoveEntity.
    for (uint32_t id : {BossMsg::GetBossCount, BossMsg::ReminderFinishedPlaying, BossMsg::PlayerHasDied})
    {
        if (on)
            entities->SubscribeToMsg(m_owner, id);
        else
            entities->UnSubscribeToMsg(m_owner, id);
    }
}

bool KyBossCommonComponent::QueryHealth(float& health, float& maxHealth) const
{
    // Zeroed first so that a query that writes nothing leaves maxHealth at 0, which the callers
    // that ignore the return value take as "not angry" and "no retreat".
    health = 0.0f;
    maxHealth = 0.0f;
    return KyDamageMessage::QueryHealth(m_owner, m_owner, health, maxHealth);
}

bool KyBossCommonComponent::IsAngryAt(float angryFraction, float health, float maxHealth)
{
    // The limit itself counts as angry: with a fraction of 0.25, health 25 of 100 is angry and 26
    // is not. Testing maxHealth first also avoids a division by 0.
    return maxHealth > 0.0f && angryFraction >= health / maxHealth;
}

bool KyBossCommonComponent::IsAngry() const
{
    if (m_previewBoss)
        return false;
    float health = 0.0f, maxHealth = 0.0f;
    QueryHealth(health, maxHealth);
    return IsAngryAt(m_settings.angryHealthPercent, health, maxHealth);
}

const KyBossAttackWeights& KyBossCommonComponent::SelectTable(const KyBossAttackSelectionStruct& selection) const
{
    // Anger alone does not switch tables; the selection must allow desperation too. An override
    // counts only when it has entries, so an empty override table falls back to the one from the
    // settings. The returned reference is to a member and sees later changes to it.
    if (selection.desperationAllowed && IsAngry())
        return !m_overrideDesperation.IsEmpty() ? m_overrideDesperation : m_settings.desperationAttacks;
    return !m_overrideStandard.IsEmpty() ? m_overrideStandard : m_settings.standardAttacks;
}

void KyBossCommonComponent::Tick(float dt)
{
    KyEntity* entity = GetEntity();
    // A timer above 0 means the death effect is running; PlayBossDeathEffect starts it. While the
    // movie clip plays, each expiry asks for a mid explosion and draws a new interval. Once the
    // clip stops or is gone, the final explosion is requested and the timer set to 0, which ends
    // the sequence so that the final blast is requested once.
    if (entity == nullptr || m_deathExplosionTimer <= 0.0f)
        return;
    const KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(m_owner);
    if (clip == nullptr || !clip->IsPlaying())
    {
        m_finalExplosionPending = true;
        m_deathExplosionTimer = 0.0f;
        return;
    }
    m_deathExplosionTimer -= dt;
    if (m_deathExplosionTimer <= 0.0f)
    {
        m_midExplosionPending = true;
        m_deathExplosionTimer =
            KyRandNonDetNumManager::RandomRange(m_settings.deathExplodeInterval, "KyBossCommonComponent::Tick");
    }
}

int32_t KyBossCommonComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    switch (id)
    {
    case BossMsg::PostTick:
        return HandlePostTick(message);
    case BossMsg::GetAngrySpeedMultiplier:
        Answer(message);
        // 1.0 is the neutral multiplier, so a caller can apply the answer without asking about
        // anger first; the Raw message gives the setting whatever the health.
        message.SetArgument(IsAngry() ? m_settings.angrySpeedMultiplier : 1.0f);
        return kMsgResultHandled;
    case BossMsg::GetAngrySpeedMultiplierRaw:
        Answer(message);
        message.SetArgument(m_settings.angrySpeedMultiplier);
        return kMsgResultHandled;
    case BossMsg::GetAngryHealthPercentage:
        Answer(message);
        message.SetArgument(m_settings.angryHealthPercent);
        return kMsgResultHandled;
    case BossMsg::GetBossCount:
        // The director asks with the count in the result, as it sends it.
        Answer(message);
        // Each counted boss adds 1 to the number already in the message, so two of them turn a
        // starting 0 into 2. Overwriting the result would lose the bosses that answered before.
        if (m_countsAsBoss)
            message.SetResult<int32_t>(message.GetInt32Result() + 1);
        return kMsgResultHandled;
    case BossMsg::IsBoss:
        Answer(message);
        return kMsgResultHandled;
    case BossMsg::IsFinalBoss:
        Answer(message);
        return m_settings.isFinalBoss ? kMsgResultHandled : kMsgResultNoMatch;
    case BossMsg::PlayBossDeathEffect:
        Answer(message);
        // Only arms the timer: Tick does the counting and the PostTick handler throws the
        // grenades.
        m_deathExplosionTimer = KyRandNonDetNumManager::RandomRange(m_settings.deathExplodeInterval,
                                                                    "KyBossCommonComponent::HandleMessage");
        return kMsgResultHandled;
    case BossMsg::IsInDesperationMode:
        Answer(message);
        message.SetArgument(IsAngry());
        return kMsgResultHandled;
    case BossMsg::SetSpawnInfo:
    {
        if (GetEntity() == nullptr)
            return kMsgResultNotHandled;
        const KyEnemyCharacterSpawnInfo* spawn = message.GetPointerArgument<KyEnemyCharacterSpawnInfo>();
        // Missing spawn info counts as "not a boss". The same flag later decides whether
        // GetBossCount includes this entity, so the health bar and the count agree.
        m_countsAsBoss = spawn != nullptr && spawn->boss;
        KyEntityMessage show(BossMsg::ShowHealthBar);
        show.SetArgument(m_countsAsBoss);
        SendMsgToEntity(show);
        return kMsgResultHandled;
    }
    case BossMsg::PlayDesperationModeSound:
        Answer(message);
        if (!m_settings.desperationModeSound.IsEmpty())
        {
            KySoundPlayHandle sound;
            KySoundMessage::RequestPlaySound(sound, m_owner, m_owner, m_settings.desperationModeSound.CStr(), true,
                                             false, false);
        }
        return kMsgResultHandled;
    case BossMsg::ChooseAttack:
        return HandleChooseAttack(message);
    case BossMsg::SetOverrideAttackSets:
        Answer(message);
        // The standard table travels in the argument and the desperation table in the result. Both
        // are replaced together, so sending an empty one removes that override and SelectTable
        // uses the settings again.
        m_overrideStandard = message.GetArgument<KyBossAttackWeights>();
        m_overrideDesperation = message.GetResult<KyBossAttackWeights>();
        return kMsgResultHandled;
    case BossMsg::ClearOverrideAttackSets:
        Answer(message);
        m_overrideStandard = {};
        m_overrideDesperation = {};
        return kMsgResultHandled;
    case BossMsg::DeathRequiresDeactivateColor:
        Answer(message);
        return kMsgResultHandled;
    case BossMsg::QueryIsBossRetreatEnabled:
        // Answered in the argument, as the health component asks it.
        Answer(message);
        // Four conditions must hold together: the retreat was granted, the reminder has finished,
        // the countdown has run out and this is a preview boss. The PostTick handler tests the
        // same four before it counts towards the off-screen check, so change both places together.
        message.SetArgument(m_okayToRetreat && m_retreatReminderFinished && m_retreatCountdown <= 0.0f &&
                            m_previewBoss);
        return kMsgResultHandled;
    case BossMsg::GetNotAllowedTimer:
        Answer(message);
        message.SetArgument(m_notAllowedTimer);
        return kMsgResultHandled;
    case BossMsg::NotifyAttackSelected:
    {
        Answer(message);
        const KyBossAttackSelectionStruct* selection = message.GetPointerArgument<KyBossAttackSelectionStruct>();
        // The selection comes in the argument and the chosen name hash in the result. The table is
        // selected anew from the present health. A null selection or a name not in that table sets
        // the timer to 0, so the next attack is not held back.
        const KyBossAttackWeight* entry =
            selection != nullptr ? SelectTable(*selection).Find(message.GetResult<KyHash>()) : nullptr;
        m_notAllowedTimer = entry != nullptr ? entry->uninterruptTime : 0.0f;
        return kMsgResultHandled;
    }
    case BossMsg::PlayerHasDied:
        return HandlePlayerHasDied(message);
    case BossMsg::BossIntendingOnRetreating:
        Answer(message);
        // The flag makes repeated notices harmless: invincibility is sent for the first one only.
        if (!m_intendingToRetreat)
        {
            KyEntityMessage invincible(BossMsg::DamageSetInvincibility);
            invincible.SetArgument(kRetreatInvincibility);
            SendMsgToEntity(invincible);
            m_intendingToRetreat = true;
        }
        return kMsgResultHandled;
    case BossMsg::ReminderFinishedPlaying:
        // The reminder's id may arrive as a plain number or as a KyHash, so both forms are tried;
        // the end of some other reminder must not unlock the retreat.
        if (message.GetArgument<uint32_t>() != BossMsg::RetreatReminder &&
            message.GetArgument<KyHash>().GetValue() != BossMsg::RetreatReminder)
            return kMsgResultNoMatch;
        m_retreatReminderFinished = true;
        return kMsgResultHandled;
    case BossMsg::AllowAttackWeightToBeUsed:
    {
        Answer(message);
        KyHash name = message.GetArgument<KyHash>();
        if (!name.IsValid())
            name = KyHash::FromValue(message.GetArgument<uint32_t>());
        const bool allowed = message.GetResult<bool>();
        // The flag is written to all four tables because anger or an override can change which one
        // is in use. In each table only the first entry with the name changes. An override set
        // afterwards brings its own allowed flags.
        for (KyBossAttackWeights* table : {&m_settings.standardAttacks, &m_settings.desperationAttacks,
                                           &m_overrideStandard, &m_overrideDesperation})
            if (KyBossAttackWeight* entry = table->Find(name))
                entry->allowed = allowed;
        return kMsgResultHandled;
    }
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

int32_t KyBossCommonComponent::HandleChooseAttack(KyEntityMessage& message)
{
    Answer(message);
    const KyBossAttackSelectionStruct* selection = message.GetPointerArgument<KyBossAttackSelectionStruct>();
    // The muzzle timer starts in PostInitialize and holds back the first attack; the not-allowed
    // timer holds back the next one after NotifyAttackSelected. Returning before Choose also means
    // that a refused request uses up no random draw.
    if (selection == nullptr || m_muzzleTimer > 0.0f || m_notAllowedTimer > 0.0f)
        return kMsgResultNoMatch;
    if (m_settings.maxAttackDistance > 0.0f && selection->distance > m_settings.maxAttackDistance)
        return kMsgResultNoMatch;
    const KyBossAttackWeight* chosen = SelectTable(*selection).Choose(*selection, &DrawDeterministicUnit);
    if (chosen == nullptr || !chosen->nameHash.IsValid())
        return kMsgResultNoMatch;
    message.SetResult(chosen->nameHash);
    return kMsgResultHandled;
}

int32_t KyBossCommonComponent::HandlePostTick(KyEntityMessage& message)
{
    // A true result skips the whole step, so countdowns stand still and pending explosions wait
    // for a later PostTick.
    if (message.GetResult<bool>())
        return kMsgResultNoMatch;
    if (GetEntity() == nullptr)
        return kMsgResultNotHandled;
    const float dt = message.GetArgument<float>();
    // At most one explosion is thrown per PostTick. If both are pending, the mid one goes first
    // and the final one stays flagged for the next call.
    if (m_midExplosionPending)
    {
        SpawnDeathExplosion(m_settings.midDeathExplosionGrenade);
        m_midExplosionPending = false;
    }
    else if (m_finalExplosionPending)
    {
        SpawnDeathExplosion(m_settings.finalDeathExplosionGrenade);
        m_finalExplosionPending = false;
    }
    // A timer may end slightly below 0, as 0.01 less a step of 0.016 gives -0.006, and then stays
    // there. Tests must therefore compare with <= 0 and not with 0 exactly.
    for (float* timer : {&m_muzzleTimer, &m_notAllowedTimer, &m_retreatCountdown})
        if (*timer > 0.0f)
            *timer -= dt;
    float health = 0.0f, maxHealth = 0.0f;
    QueryHealth(health, maxHealth);
    // Low health grants the retreat even while the countdown is still running; the countdown is
    // checked later, when the retreat is queried. The maxHealth test keeps a failed health query
    // from dividing by 0.
    if (!m_settings.isActualBoss && m_previewBoss && maxHealth > 0.0f &&
        m_settings.retreatHealthFraction >= health / maxHealth)
        SetFlagForOkayToRetreat(false);
    const bool angry = !m_previewBoss && IsAngryAt(m_settings.angryHealthPercent, health, maxHealth);
    KyAudioUtils::SetMusicParameter("DesperationMode", angry ? 1.0f : 0.0f, false);
    // The off-screen delay shrinks only in steps where every retreat condition holds, so it starts
    // after the last of them is met rather than when the boss first intends to leave.
    if (m_intendingToRetreat && m_retreatCountdown <= 0.0f && m_okayToRetreat && m_retreatReminderFinished &&
        m_previewBoss)
    {
        m_offScreenCheckDelay -= dt;
        if (m_offScreenCheckDelay <= 0.0f)
        {
            KyEntityMessage check(BossMsg::EnableOffScreenCheck);
            check.SetArgument(true);
            SendMsgToEntity(check);
        }
    }
    return kMsgResultHandled;
}

int32_t KyBossCommonComponent::HandlePlayerHasDied(KyEntityMessage& message)
{
    if (!m_previewBoss)
        return kMsgResultNotHandled;
    // The flags may come as a data record or as a pointer to a byte, const or not, and each form
    // is tried in turn. If none fits, they stay 0 and the death is counted.
    uint8_t flags = 0;
    if (const KyPlayerHasDiedMessageData* data = message.Result().Cast<KyPlayerHasDiedMessageData>())
        flags = data->flags;
    else if (const uint8_t* pointed = message.GetResult<const uint8_t*>())
        flags = *pointed;
    else if (const uint8_t* pointer = message.GetResult<uint8_t*>())
        flags = *pointer;
    const KyEntityHandle player = message.GetArgument<KyEntityHandle>();
    // Bit 1 without bit 2 rules the death out: flags of 1 are ignored, while 0, 2 and 3 go on.
    if (((flags & 1) != 0 && (flags & 2) == 0) || player.IsNull())
        return kMsgResultNotHandled;
    Answer(message);
    if (std::none_of(m_deadPlayers.begin(), m_deadPlayers.end(),
                     [&](const KyEntityHandle& dead) { return SameEntity(dead, player); }))
        m_deadPlayers.push_back(player);
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    // At least half of the players must have died: two of four, or two of three since the limit is
    // 1.5. A player is listed once however often he dies. The check runs only when a death
    // arrives, so deaths during the countdown are kept and count at the next one.
    if (m_retreatCountdown <= 0.0f && float(m_deadPlayers.size()) >= 0.5f * float(players.count))
        SetFlagForOkayToRetreat(true);
    return kMsgResultHandled;
}

void KyBossCommonComponent::SetFlagForOkayToRetreat(bool playersDied)
{
    // Works once per boss, because m_okayToRetreat is set at the end and nothing here clears it.
    // The PostTick handler relies on that, as it calls this on each step while health stays low;
    // without the early return the messages and the drop would be repeated.
    if (m_okayToRetreat || m_settings.isActualBoss || !m_previewBoss)
        return;
    const bool host = KyGameEntityUtils::IsHost();
    if (host)
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyBossCommonComponent::SetFlagForOkayToRetreat",
              "Host showing retreat general message after boss preview objective");
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage general(BossMsg::ShowRetreatGeneral);
            general.SetArgument(!playersDied);
            entities->SendMsgToSubscribers(general);
        }
    }
    KyEntityMessage invincible(BossMsg::DamageSetInvincibility);
    invincible.SetArgument(kRetreatInvincibility);
    SendMsgToEntity(invincible);
    // The drop rewards damage, so a retreat granted because players died gives none. It is sent by
    // the host alone, whereas the invincibility above is set on each machine that gets here.
    if (host && !playersDied)
        KyTriggerDropEventMessageDefs::Send(m_owner, kRetreatDropKind, 1.0f, false);
    m_okayToRetreat = true;
}

void KyBossCommonComponent::SpawnDeathExplosion(const KyStringFixed<64>& grenade)
{
    const KyEntity* entity = GetEntity();
    // An empty grenade name is how a boss goes without this explosion; the caller clears its
    // pending flag all the same.
    if (grenade.IsEmpty() || entity == nullptr)
        return;
    // Thrown where the boss is decided: the throw reaches the other
    // machines as a created projectile, so throwing it on every machine
    // would multiply the blasts.
    if (entity->GetAuthorityState() == kEntityAuthorityRemote)
        return;
    const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
    KyProjectileUtil::ThrowGrenade(KyHash::Compute(grenade.CStr()), 0, m_owner, m_owner, nullptr, at, 0.0f, false,
                                   true);
}

namespace
{
void EnterDeath(KyStateStack& states)
{
    // A boss already in "death" is left alone, so a second call does not start the state over.
    if (!states.IsTopState("death"))
        states.ChangeState("death", 0.0f, true);
}

// The channel as a copy that paces the host's commands sees it: its playback
// frame goes no further than the frame up to which the commands are played.
class KyBossPlayedChannel final : public KyComponentNetChannel
{
public:
    KyBossPlayedChannel(KyComponentNetChannel& inner, uint32_t played) : m_inner(inner), m_played(played) {}

    bool Send(const KyEntity& entity, uint8_t kind, const uint8_t* data, size_t size) override
    {
        return m_inner.Send(entity, kind, data, size);
    }
    // With the session at frame 118 and commands played up to 115, the answer is 115, so an event
    // of frame 117 is not due yet. Taking the smaller value also keeps it from running ahead of
    // the session. The inner channel is held by reference and must outlive this object.
    uint32_t GetPlaybackFrame() const override { return std::min(m_inner.GetPlaybackFrame(), m_played); }
    uint32_t Fetch(const KyEntityHandle& entity, uint32_t first, uint32_t last, uint8_t kind,
                   KyComponentNetEvent* out, uint32_t capacity) const override
    {
        return m_inner.Fetch(entity, first, last, kind, out, capacity);
    }

private:
    KyComponentNetChannel& m_inner;
    uint32_t m_played;
};

void NoteBossDeathEvent(void* context, const uint8_t* data, size_t size)
{
    // The context is the caller's bool. It is only ever set to true, so other events replayed
    // before or after the death cannot undo it. The size is tested first because an event may be
    // empty.
    if (size >= 1 && data[0] == KyBossRemoteDeath::kDeathEvent)
        *static_cast<bool*>(context) = true;
}
}  // namespace

void KyBossRemoteDeath::Arrive(const KyComponentBase& machine, KyStateStack& states, bool authority)
{
    // A remote copy does not die at once when a session exists. It notes the current network frame
    // and leaves the rest to Tick, so that the events before the death can still be played. After
    // the death has been entered, nothing is held any more.
    if (!authority && KyComponentNetChannel::Get() != nullptr)
    {
        // The host's event is of a frame no later than the one playing at
        // the host when its word left, about this machine's network frame.
        m_heldUntil = KyGameEntityUtils::GetNetworkFrame();
        m_held = !m_died;
        return;
    }
    // The event goes out before m_died is set, and only the first time, so repeated calls on the
    // deciding machine send a single death.
    if (!m_died)
    {
        const uint8_t event = kDeathEvent;
        KyStateMachineUtils::SendNetUpdate(machine, &event, 1);
    }
    m_died = true;
    EnterDeath(states);
}

// Enters the held death on a remote copy, either when the replay meets the death event or when
// playback passes the held frame. With a death held at frame 120, playback at 120 still waits and
// 121 enters it. A held frame of 0 never releases the death by itself; then only the event does.
// m_lastPlayedFrame carries the replay position from one call to the next.
void KyBossRemoteDeath::Tick(const KyComponentBase& machine, KyStateStack& states)
{
    const KyEntity* entity = machine.GetEntity();
    KyComponentNetChannel* session = KyComponentNetChannel::Get();
    if (m_died || entity == nullptr || entity->GetAuthorityState() != kEntityAuthorityRemote || session == nullptr)
        return;
    KyBossPlayedChannel played(*session, m_followsPlayed ? m_playedFrame : session->GetPlaybackFrame());
    KyComponentNetChannel* channel = &played;
    bool died = false;
    m_lastPlayedFrame = KyComponentNetEvents::Replay(*channel, machine.GetEntityHandle(),
                                                     uint8_t(machine.GetSerial() & 0xFF), m_lastPlayedFrame,
                                                     &NoteBossDeathEvent, &died);
    // Without the event (it can be lost with the host's boss) the held death
    // comes once this machine plays past that frame.
    if (!died && !(m_held && m_heldUntil != 0 && channel->GetPlaybackFrame() > m_heldUntil))
        return;
    // Set before the state change so that later calls return early and the death is entered once
    // from here.
    m_died = true;
    m_held = false;
    EnterDeath(states);
}

bool KyBossGoIdleFirst(bool& idleFirst, bool hasRequest, KyStateStack& states)
{
    // The flag is used up by the first call, even when there is no request or the top state is
    // already "idle", so a later request is not sent through idle. True means that idle was
    // entered in this call.
    const bool first = idleFirst;
    idleFirst = false;
    if (!first || !hasRequest || states.IsTopState("idle"))
        return false;
    states.ChangeState("idle", 0.0f, true);
    return true;
}
