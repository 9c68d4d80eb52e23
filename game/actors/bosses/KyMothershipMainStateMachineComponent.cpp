/*
 * Drives the mothership's body: it loads the tunables, spawns arms, beams, platforms, walls and
 * the safety lid, and turns attack requests into appendage orders or a pending state request.
 * Messages enter through HandleMessage, which tries its own switch first, then the appendage,
 * final-phase and face handlers. Per-frame work hangs on PostTick, where the top state runs before
 * movement, beams, face, emitters and turrets. Two roles split the work: the host creates
 * entities, while the machine with local authority starts appendage attacks and steers beams.
 * m_desperationPhaseIndex, set by message, selects beam count, platform formations and hover
 * height.
 */
#include "game/actors/bosses/KyMothershipMainStateMachineComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyAnyValue.h"
#include "engine/media/KyAudioUtils.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/bosses/KyAppendageReInitializeData.h"
#include "game/actors/bosses/KyBossCommonComponent.h"
#include "game/actors/bosses/KyMothershipStates_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/components/KyTunableVarTable.h"
#include "game/camera/KyGameplayCameraRecords.h"
#include "game/components/KyLevelQueries.h"
#include "game/online/KyCurrentLevelRange.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/KyStatusEffectMessage.h"
#include "game/online/KyObjectiveMessages.h"

KY_DEFINE_TYPE_RECORD(KyBossMothershipMainStateMachineComponent, KyComponentBase::GetStaticType())

namespace
{
namespace MothershipMsg
{
// These hashes serve as case labels in the message switches, so they have to be compile-time
// constants. Two names with the same hash inside one switch would not compile, which guards
// against a silent mix-up.
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t SetSpawnInfo = KyHash::Compute("SetSpawnInfo");
constexpr uint32_t EnableAsCameraTarget = KyHash::Compute("EnableAsCameraTarget");
constexpr uint32_t SendTargetPos = KyHash::Compute("SendTargetPosToStateMachine");
constexpr uint32_t EnableTrackTarget = KyHash::Compute("EnableTrackTargetForMovement");
constexpr uint32_t IsIntroAnimOver = KyHash::Compute("IsIntroAnimOver");
constexpr uint32_t IsAngryModeAnimOver = KyHash::Compute("IsAngryModeAnimOver");
constexpr uint32_t DelayedDespawn = KyHash::Compute("DelayedDespawnCommand");
constexpr uint32_t RequestBodyShudder = KyHash::Compute("RequestBodyShudder");
constexpr uint32_t DesperationIndexChanged = KyHash::Compute("DesperationSubPhaseIndexChanged");
constexpr uint32_t InformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t IsAttackAbleToExecute = KyHash::Compute("IsAttackAbleToExecute");
constexpr uint32_t RequestAttack = KyHash::Compute("RequestAttack");
constexpr uint32_t CheckForAttackExclusions = KyHash::Compute("CheckForAttackExclusions");
constexpr uint32_t FinishedAttacking = KyHash::Compute("AppendageFinishedAttacking");
constexpr uint32_t AppendageDefeated = KyHash::Compute("Appendage.Defeated");
constexpr uint32_t SeekController = KyHash::Compute("SeekAppendageController");
constexpr uint32_t RequestAngryModeState = KyHash::Compute("RequestAngryModeState");
constexpr uint32_t CreateArenaWalls = KyHash::Compute("CreateArenaWalls");
constexpr uint32_t QueryArenaWallSpawnData = KyHash::Compute("QueryArenaWallSpawnData");
constexpr uint32_t AllowBeamDestinationUpdates = KyHash::Compute("AllowBeamDestinationUpdates");
constexpr uint32_t TriggerAttackFinished = KyHash::Compute("DesperationSubPhaseTriggerAttackFinished");
constexpr uint32_t BeginFinalSqueeze = KyHash::Compute("BossMothership.BeginTractorBeamFinalSqueeze");
constexpr uint32_t BeamSpawned = KyHash::Compute("GrandMothershipTractorBeamSpawned");
constexpr uint32_t EnableTurrets = KyHash::Compute("EnableTurrets");
constexpr uint32_t IsInDesperation = KyHash::Compute("BossCommon.IsInDesperationMode");
constexpr uint32_t PlayDesperationSound = KyHash::Compute("BossCommon.PlayDesperationModeSound");
constexpr uint32_t ActivateFixture = KyHash::Compute("Collision.ActivateFixtureForVolume");
constexpr uint32_t EnableShieldShape = KyHash::Compute("EnableShieldCollisionShape");
constexpr uint32_t DespawnDueToDeath = KyHash::Compute("RequestDespawnDueToDeath");
constexpr uint32_t JuiceRegen = KyHash::Compute("Relic.EnableJuiceRegen");
constexpr uint32_t UpdateController = KyHash::Compute("Appendage.UpdateControllingEntity");
constexpr uint32_t IsAppendageBusy = KyHash::Compute("IsAppendageBusy");
constexpr uint32_t InitializeForAttack = KyHash::Compute("Appendage.InitializeForAttack");
constexpr uint32_t GroupPosition = KyHash::Compute("AiDirector.GetPlayerGroupPosition");
constexpr uint32_t NumberOfPlayers = KyHash::Compute("Multiplayer.GetNumberOfPlayers");
constexpr uint32_t AllOfCategory = KyHash::Compute("GetAllOfEnemyCategory");
constexpr uint32_t SetNumberOfProbesAllowedToSpawn = KyHash::Compute("SetNumberOfProbesAllowedToSpawn");
constexpr uint32_t WhiteInit = KyHash::Compute("UpdateWhiteBeamInitData");
constexpr uint32_t YellowInit = KyHash::Compute("UpdateYellowBeamInitData");
constexpr uint32_t RedInit = KyHash::Compute("UpdateRedBeamInitData");
constexpr uint32_t PurpleInit = KyHash::Compute("UpdatePurpleBeamInitData");
constexpr uint32_t AllowAttacks = KyHash::Compute("AllowAttacks");
constexpr uint32_t SetDestinationX = KyHash::Compute("SetDestinationX");
constexpr uint32_t FinalSqueezeBeam = KyHash::Compute("RequestFinalSqueezeBeam");
constexpr uint32_t BoulderInit = KyHash::Compute("SetBoulderInitData");
constexpr uint32_t SetOverrideAttackSets = KyHash::Compute("BossCommon.SetOverrideAttackSets");
}  // namespace MothershipMsg

namespace MothershipAttack
{
// Compared with KyHash::GetValue() in the attack switches and wrapped again with KyHash::FromValue
// when an attack goes into an exclusion list. A new attack needs a case in both
// HandleRequestAttack and IsAttackAbleToExecute, because their defaults refuse an unknown hash.
constexpr uint32_t AgentToss = KyHash::Compute("agenttoss");
constexpr uint32_t MBeam = KyHash::Compute("mbeam");
constexpr uint32_t ProbeLauncher = KyHash::Compute("probelauncher");
constexpr uint32_t OrbitalSlam = KyHash::Compute("orbitalslam");
constexpr uint32_t ExtractSmack = KyHash::Compute("extractsmack");
constexpr uint32_t FistsTogether = KyHash::Compute("fiststogether");
constexpr uint32_t ThrowHands = KyHash::Compute("throwhands");
constexpr uint32_t SequenceDeath = KyHash::Compute("ingamesequencedeath");
}  // namespace MothershipAttack

// The messages that reach the boss from other entities.
constexpr const char* kSubscriptions[] = {"PostTick",       "BeamSetToLockInEntities", "AllowBeamDestinationUpdates",
                                          "QueryArenaWallSpawnData", "OnFinalPhasePlayable", "SetEmitterState",
                                          "SeekAppendageController", "GrandMothershipTractorBeamSpawned"};

// Indexed by a piece's size class, 0 to 2, which SpawnRandomPlatformFormation clamps before the
// lookup. A further size needs a longer array and a wider clamp together.
constexpr const char* kPlatformTemplates[3] = {"mothershipboss_platform_small", "mothershipboss_platform_medium",
                                               "mothershipboss_platform_large"};

// Finds the ground height below x, or returns the fallback when no level range is loaded or the
// ray gives no usable height. Callers choose the fallback: the tractor beams pass the player
// group's y, the others pass 0.
float MothershipGroundAt(float x, float fallback)
{
    if (KyLevelUtils::GetLevelRange() == nullptr)
        return fallback;
    // A NaN, an infinity or a value from 3.0e38 upwards counts as no ground. Without this test
    // such a number would become the position of a teleport or a spawn.
    const float y = KyGameCollisionUtil::CastVerticalRayFromTop(x);
    return std::isfinite(y) && y < 3.0e38f ? y : fallback;
}

// Does nothing for a null element, so the result of FirstChildElement can be passed straight in
// and a missing section leaves the field at the value it had. MothershipReadFloat below follows
// the same rule.
void MothershipReadRange(const tinyxml2::XMLElement* element, const char* name, KyRandomRange& out)
{
    if (element != nullptr)
        KyStateMachineUtils::ReadXmlRange(element, name, out);
}

void MothershipReadFloat(const tinyxml2::XMLElement* element, const char* name, float& out)
{
    if (element != nullptr)
        KyStateMachineUtils::ReadXmlFloat(element, name, out);
}

// The white, yellow and red phases of a beam attack's element.
void MothershipReadBeamPhases(const tinyxml2::XMLElement* element, WhiteBeamData& white, YellowBeamData& yellow,
                              RedBeamData& red, KyRandomRange& redTargetRange)
{
    // The attack's own element is dereferenced here and must not be null; both callers test it
    // first. The colour sections under it may be missing, since the read helpers accept null. The
    // red target range goes to a separate output because it stays a range and is rolled again for
    // each spawn.
    MothershipReadFloat(element->FirstChildElement("whitebeam"), "duration", white.targetingTime);
    const tinyxml2::XMLElement* yellowElement = element->FirstChildElement("yellowbeam");
    MothershipReadFloat(yellowElement, "duration", yellow.pullUpTime);
    MothershipReadFloat(yellowElement, "pullamount", yellow.pullAmount);
    MothershipReadFloat(yellowElement, "maxdisttoend", yellow.maxDistToEnd);
    const tinyxml2::XMLElement* redElement = element->FirstChildElement("redbeam");
    MothershipReadFloat(redElement, "duration", red.lockTime);
    MothershipReadFloat(redElement, "maxspeed", red.maxSpeed);
    MothershipReadRange(redElement, "targetrangepercentage", redTargetRange);
}
}  // namespace

// --- the state request ----------------------------------------------------------------------

void KyBossMothershipMainStateMachineComponent::tStateRequest::Clear()
{
    // A request is a single type value, not a queue. Setting a new one replaces whatever was
    // pending, and clearing puts the type back to kRequestNone.
    KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainStateMachineComponent::tStateRequest::Clear",
          "[ GMA ] requesting to clear state request");
    type = kRequestNone;
}

void KyBossMothershipMainStateMachineComponent::tStateRequest::SetAsOrbitalSlam()
{
    KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainStateMachineComponent::tStateRequest::SetAsOrbitalSlam",
          "[ GMA ] requesting to set state request as Orbital Slam!");
    type = kRequestOrbitalSlam;
}

void KyBossMothershipMainStateMachineComponent::tStateRequest::SetAsExtractAndSmack()
{
    KyLog(kLogStatus, g_logChannelDefault,
          "KyBossMothershipMainStateMachineComponent::tStateRequest::SetAsExtractAndSmack",
          "[ GMA ] requesting to set state request as Extract & Smack!");
    type = kRequestExtractSmack;
}

// --- life ----------------------------------------------------------------------------------

KyBossMothershipMainStateMachineComponent::KyBossMothershipMainStateMachineComponent() = default;

// Spawned entities are not released here. DespawnSpawnedEntities does that from RemoveEntity, or
// earlier from the post tick after a despawn request.
KyBossMothershipMainStateMachineComponent::~KyBossMothershipMainStateMachineComponent() = default;

KyComponentBase* KyBossMothershipMainStateMachineComponent::Create()
{
    return CreateBody<KyBossMothershipMainStateMachineComponent>();
}

KyComponentBase* KyBossMothershipMainStateMachineComponent::Clone(const KyComponentBase* source)
{
    return CloneBody<KyBossMothershipMainStateMachineComponent>(source);
}

// Fills m_settings from the component's element. A null element returns true and leaves the
// settings as they are, while a failure of the base class on a real element returns false before
// any setting of this class is read.
bool KyBossMothershipMainStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (!KyComponentBase::ReadXml(element) || element == nullptr)
        return element == nullptr;
    Settings& s = m_settings;
    // Pairs each attribute name with the field it fills, so a further plain float setting needs
    // one more row here. The pointers refer to m_settings and are used just in the loop that
    // follows.
    const std::pair<const char*, float*> floats[] = {
        {"accel", &s.accel},
        {"decel", &s.decel},
        {"maxspeed", &s.maxSpeed},
        {"targetdistthresholdformovement", &s.targetDistThresholdForMovement},
        {"idledistfromground", &s.idleDistFromGround},
        {"walldistancefromcenter", &s.wallDistanceFromCenter},
        {"inviswalldistancefromcenter", &s.invisWallDistanceFromCenter},
    };
    for (const auto& [name, out] : floats)
        KyStateMachineUtils::ReadXmlFloat(element, name, *out);
    KyStateMachineUtils::ReadXmlBool(element, "iscamtarget", s.isCamTarget);
    KyStateMachineUtils::ReadXmlName(element, "leftwallentity", s.leftWallEntity);
    KyStateMachineUtils::ReadXmlName(element, "rightwallentity", s.rightWallEntity);
    KyStateMachineUtils::ReadXmlName(element, "leftinviswallentity", s.leftInvisWallEntity);
    KyStateMachineUtils::ReadXmlName(element, "rightinviswallentity", s.rightInvisWallEntity);
    // The optional sections are read if they are present. Without an orbitalslam element, for
    // example, the slam speeds and the platform formations keep their earlier values.
    if (const tinyxml2::XMLElement* slam = element->FirstChildElement("orbitalslam"))
    {
        MothershipReadFloat(slam, "movedownspeed", s.moveDownSpeed);
        MothershipReadFloat(slam, "slamoffsetfromground", s.slamOffsetFromGround);
        MothershipReadFloat(slam, "touchinggroundtime", s.touchingGroundTime);
        MothershipReadFloat(slam, "returnspeed", s.returnSpeed);
        MothershipReadFloat(slam, "spawnplatformdelay", s.spawnPlatformDelay);
        KySerialize::FromXML(slam->FirstChildElement("floatplatforms"), "formation", s.formations);
    }
    if (const tinyxml2::XMLElement* beams = element->FirstChildElement("extractandsmack"))
    {
        MothershipReadBeamPhases(beams, s.white, s.yellow, s.red, s.redTargetRangePercentage);
        MothershipReadRange(beams, "beamspacing", s.beamSpacing);
        MothershipReadFloat(beams->FirstChildElement("fist"), "spawnmindistfromplayer", s.fistSpawnMinDistFromPlayer);
    }
    ReadFistFight(element->FirstChildElement("fistfight"), s.fistFight);
    ReadExpressionEvents(element->FirstChildElement("expressionevents"), s.expressionEvents);
    ReadTurrets(element->FirstChildElement("turrets"), s.turrets);
    if (const tinyxml2::XMLElement* clones = element->FirstChildElement("clones"))
    {
        // Emptied first so that a second read replaces the allowances instead of adding to them.
        // The list stays untouched when the clones element itself is missing.
        s.cloneAllowances.clear();
        for (const tinyxml2::XMLElement* a = clones->FirstChildElement("spawnallowance"); a != nullptr;
             a = a->NextSiblingElement("spawnallowance"))
        {
            int32_t players = 0, count = 0;
            KyStateMachineUtils::ReadXmlInt(a, "numplayers", players);
            KyStateMachineUtils::ReadXmlInt(a, "numclones", count);
            // The clamp keeps the narrowing to 16 bits from wrapping: 40000 is stored as 32767,
            // where a bare cast would give a negative number. GetAllowedClones later compares
            // numPlayers with the current player count.
            s.cloneAllowances.push_back({int16_t(std::clamp(players, -32768, 32767)),
                                         int16_t(std::clamp(count, -32768, 32767))});
        }
    }
    return true;
}

// Reads the beams, fist offsets and attack weights of the final phase. The beam timings are
// separate from those of the extract-and-smack attack although both go through
// MothershipReadBeamPhases, so tuning one leaves the other alone.
void KyBossMothershipMainStateMachineComponent::ReadFistFight(const tinyxml2::XMLElement* element,
                                                             tFistFightConfig& out)
{
    if (element == nullptr)
        return;
    MothershipReadBeamPhases(element, out.white, out.yellow, out.red, out.redTargetRangePercentage);
    MothershipReadFloat(element->FirstChildElement("purplebeam"), "targetrangepercentage", out.purpleTargetRangePercentage);
    MothershipReadFloat(element, "fistspawndist", out.fistSpawnDist);
    MothershipReadFloat(element, "fiststogetheryoffset", out.fistsTogetherYOffset);
    MothershipReadRange(element, "throwhandstimeoffset", out.throwHandsTimeOffset);
    MothershipReadRange(element, "throwhandsyhighoffset", out.throwHandsYHighOffset);
    MothershipReadRange(element, "throwhandsylowoffset", out.throwHandsYLowOffset);
    if (const tinyxml2::XMLElement* weights = element->FirstChildElement("finalphaseattackweights"))
    {
        out.standardAttacks.FromXML(weights->FirstChildElement("standardattacks"));
        // Without a desperationattacks section the standard weights are copied, so the override
        // tables sent on entry to the final phase hold a usable set for both cases. The copy has
        // to come after standardAttacks has been read.
        if (const tinyxml2::XMLElement* desperation = weights->FirstChildElement("desperationattacks"))
            out.desperationAttacks.FromXML(desperation);
        else
            out.desperationAttacks = out.standardAttacks;
    }
}

// Brings the body up in a fixed order: subscriptions and states, then position, then tunables,
// then the spawned parts. SpawnAppendages needs both the position and the appendage slots, so
// neither step can move below it.
void KyBossMothershipMainStateMachineComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    SubscribeToMessages(true);
    // The states are added once. If "spawn" is already known to the state machine, a further
    // initialization reuses the existing states and just changes back to it.
    if (m_states->FindState("spawn") == nullptr)
        KyMothershipStates::AddStates(*this, *m_states);
    m_states->ChangeState("spawn", 0.0f, true);
    // Has to run before SpawnAppendages, which creates the appendages at the boss's current
    // position.
    PlaceOnGround();
    SetAsCameraTarget(m_settings.isCamTarget, 0.5f);
    ReadAppendageTunables();
    ReadDesperationTunables();
    // Just the host creates these entities; other machines learn of the appendages through
    // SendAppendageOverNetwork. The slots must already be filled by ReadAppendageTunables, because
    // a slot without an enemy category spawns nothing.
    if (IsHost() && GetEntity() != nullptr)
    {
        SpawnAppendages();
        SpawnSafetyLid();
    }
    // The turrets start switched off. An EnableTurrets message can switch them on later, and
    // InformDeath switches them off again.
    SetTurretsEnabled(false);
    m_emitterState = kEmitterIdle;
    // The red outline shows only while the brain says the hull is vulnerable.
    KyEntityMessage glow(KyHash::Compute("EnableVulnerableGlow"));
    glow.SetArgument(false);
    SendMsgToEntity(glow);
    ActivateFixtureForVolume("platformeraser", false);
    ActivateFixtureForVolume("orbit", false);
    EnableShieldCollisionShape("dragfallshape", false);
    // These pairs start at zero and are passed as both value parameters of the query, so a boss
    // without the tunables gets a delay range from 0 to 0. The two ranges are rolled in
    // RequestAgentToss when both arms take part.
    std::pair<float, float> first(0.0f, 0.0f), second(0.0f, 0.0f);
    KyTunableUtils::GetVector(m_owner, KyHash::Compute("firstgrabarmdelay"), first, first);
    KyTunableUtils::GetVector(m_owner, KyHash::Compute("secondgrabarmdelay"), second, second);
    m_firstGrabArmDelay = {first.first, first.second};
    m_secondGrabArmDelay = {second.first, second.second};
}

// Undoes the setup while the component is still attached: camera target, subscriptions, then
// spawned entities. The base removal goes last because the steps before it work through m_owner.
void KyBossMothershipMainStateMachineComponent::RemoveEntity()
{
    SetAsCameraTarget(false, 0.5f);
    SubscribeToMessages(false);
    DespawnSpawnedEntities();
    KyComponentBase::RemoveEntity();
}

// Compares the wanted state with m_messagesSubscribed, so repeated calls neither subscribe twice
// nor unsubscribe something that was not subscribed.
void KyBossMothershipMainStateMachineComponent::SubscribeToMessages(bool on)
{
    if (on == m_messagesSubscribed)
        return;
    KyGameEntityUtils::SubscribeToNamedMessages(m_owner, kSubscriptions, std::size(kSubscriptions), on);
    m_messagesSubscribed = on;
}

// Writes nothing and reports success, and FromSnapshot likewise reads nothing, so the two stay
// matched in the stream. State reaches other machines through PublishSync and the
// Send...OverNetwork calls. A field added to one of the two needs its counterpart in the other.
bool KyBossMothershipMainStateMachineComponent::ToSnapshot(KyOutputStream&, int32_t) { return true; }

bool KyBossMothershipMainStateMachineComponent::FromSnapshot(KyInputStream&) { return true; }

// Moves the boss to its idle height at its present x. Here y grows downwards, so subtracting the
// distance lifts it: ground at 2 with an idle distance of 10 gives y = -8.
void KyBossMothershipMainStateMachineComponent::PlaceOnGround()
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    const float x = entity->GetPosition().x;
    const float ground = MothershipGroundAt(x, 0.0f);
    entity->Teleport(Math::KyVector2(x, ground - m_settings.idleDistFromGround), true);
}

// Turns the appendage tables into the fixed slots of m_appendages. The position of a type name in
// kTypes is both the array index and the slot's type, so the order of that list must agree with
// the type constants and with the depths in SpawnAppendages.
void KyBossMothershipMainStateMachineComponent::ReadAppendageTunables()
{
    std::vector<KyTunableVarTable> tables;
    KyTunableUtils::GetTables(m_owner, KyHash::Compute("appendages.appendage"), tables);
    static constexpr const char* kTypes[kAppendageSlots] = {"grabarm_left", "grabarm_right", "m-beam",
                                                            "probelauncher_left", "probelauncher_right"};
    for (const KyTunableVarTable& table : tables)
    {
        KyStringFixed<64> type;
        KyTunableUtils::GetTableString(table, KyHash::Compute("appendages.appendage.type"), type);
        int32_t index = -1;
        for (int32_t i = 0; i < kAppendageSlots; ++i)
            if (std::strcmp(type.CStr(), kTypes[i]) == 0)
                index = i;
        // A table with an unknown type name is skipped, which also keeps the index -1 away from
        // the array access below.
        if (index < 0)
            continue;
        tAppendageSlot& slot = m_appendages[index];
        // Storing the index as the type marks the slot as configured. GetAppendageSlotByType and
        // the attack checks compare the two, so a slot that no table named is treated as absent.
        slot.type = index;
        KyTunableUtils::GetTableString(table, KyHash::Compute("appendages.appendage.enemycategory"),
                                       slot.enemyCategory);
        KyStringFixed<64> face;
        KyTunableUtils::GetTableString(table, KyHash::Compute("appendages.appendage.facedir"), face);
        if (face.CStr()[0] != '\0')
            slot.faceDirection = std::strcmp(face.CStr(), "left") == 0 ? 1 : strcasecmp(face.CStr(), "right") == 0 ? 2 : 0;
        // A fresh false for each table, so an appendage whose table lacks the flag is not
        // destroyed when the boss turns angry.
        bool destroy = false;
        KyTunableUtils::GetTableBool(table, KyHash::Compute("appendages.appendage.destroyonangry"), destroy);
        slot.destroyOnAngry = destroy;
        std::vector<KyStringFixed<64>> attacks;
        KyTunableUtils::GetTableStrings(table, KyHash::Compute("appendages.appendage.attacks.attack"), attacks);
        for (const KyStringFixed<64>& attack : attacks)
            slot.attacks.push_back(KyHash(attack.CStr()));
    }
}

// Rebuilds the phase list in table order. m_desperationPhaseIndex indexes this list directly and
// the last entry counts as the final phase, so reordering the tables changes which phase is final.
void KyBossMothershipMainStateMachineComponent::ReadDesperationTunables()
{
    m_desperationPhases.clear();
    std::vector<KyTunableVarTable> tables;
    KyTunableUtils::GetTables(m_owner, KyHash::Compute("desperationphases.phase"), tables);
    for (const KyTunableVarTable& table : tables)
    {
        tDesperationPhase phase;
        // The beam count arrives as a float and loses its fraction in the cast, so 3.7 becomes 3
        // and 0.5 becomes 0. The range test comes before the cast because converting a negative,
        // huge or NaN float to an unsigned integer is undefined in C++.
        float pct = 0.0f, beams = 0.0f;
        KyTunableUtils::GetTableScalar(table, KyHash::Compute("desperationphases.phase.maxhealthpct"), pct);
        KyTunableUtils::GetTableScalar(table, KyHash::Compute("desperationphases.phase.idledistfromground"),
                                       phase.idleDistFromGround);
        KyTunableUtils::GetTableScalar(table, KyHash::Compute("desperationphases.phase.numberofbeams"), beams);
        // The tunable is a percentage and the stored value a fraction: 25 becomes 0.25.
        phase.maxHealthFraction = pct / 100.0f;
        // A beam count beyond reason is read as none.
        phase.numberOfBeams = std::isfinite(beams) && beams > 0.0f && beams <= 64.0f ? uint32_t(beams) : 0u;
        std::vector<KyStringFixed<64>> ids;
        KyTunableUtils::GetTableStrings(table, KyHash::Compute("desperationphases.phase.platformformations.id"), ids);
        for (const KyStringFixed<64>& id : ids)
            phase.platformFormationIds.push_back(KyHash(id.CStr()));
        m_desperationPhases.push_back(phase);
    }
}

// --- the frame -----------------------------------------------------------------------------

void KyBossMothershipMainStateMachineComponent::Tick(float dt)
{
    // The state machine is advanced just while the entity exists. Movement, beams and the face are
    // not updated here but in HandlePostTick.
    if (GetEntity() != nullptr)
        KyEnemyStateMachineComponent::Tick(dt);
}

// Runs the body's frame after the ordinary tick. The top state goes first so that the movement,
// beam and emitter updates see what it decided in the same frame.
int32_t KyBossMothershipMainStateMachineComponent::HandlePostTick(KyEntityMessage& message)
{
    // A result that is already true makes the body skip the whole frame, including a pending
    // despawn.
    if (GetEntity() == nullptr || message.GetResult<bool>())
        return kMsgResultNotHandled;
    const float dt = message.GetArgument<float>();
    // Once a despawn is requested, the normal update stops for good or until the flag is cleared.
    // m_despawnDone limits the cleanup to one run per request, and the early return keeps later
    // frames from moving a boss whose parts are gone.
    if (m_despawnRequested)
    {
        if (!m_despawnDone)
        {
            DespawnSpawnedEntities();
            m_despawnDone = true;
        }
        return kMsgResultHandled;
    }
    if (HasLocalAuthority())
        UpdateInitialSync(dt);
    if (auto* top = TopStateAs<StateBase>())
        top->PostTick(dt);
    // SetSpawnInfo records a depth instead of setting it, and it is applied here once, after the
    // top state's PostTick. The flag is then cleared so that a depth set later by other code is
    // not overwritten each frame.
    if (m_depthPending)
    {
        GetEntity()->SetDepth(m_pendingDepth);
        m_depthPending = false;
    }
    UpdateMovement(dt);
    UpdateTractorBeams();
    UpdateFace(dt);
    UpdateEmitters();
    UpdateTurrets(dt);
    // Just a remotely controlled copy listens for updates and resolves its lid and pieces.
    // Listening comes first, so data that arrives in this frame can be used by the two calls after
    // it.
    if (GetEntity()->GetAuthorityState() == kEntityAuthorityRemote)
    {
        ListenForRemoteSyncData();
        PlacePendingSafetyLid();
        ResolvePendingPieces();
    }
    // Asks until the answer is yes, then latches the flag so that the desperation sound is
    // requested once. ApplyDefeat reads the same flag to decide whether a lost appendage still
    // makes the body shudder.
    if (!m_desperationModeSignalled)
    {
        KyEntityMessage query(MothershipMsg::IsInDesperation);
        // The argument starts as false, so a query that nobody answers counts as not desperate. A
        // dead boss is left out as well, which keeps the sound from starting after its death.
        query.SetArgument(false);
        SendMsgToEntity(query);
        const bool desperate = query.GetArgument<bool>() && !KyHealthUtils::IsDead(m_owner);
        if (desperate)
        {
            KyEntityMessage sound(MothershipMsg::PlayDesperationSound);
            SendMsgToEntity(sound);
        }
        m_desperationModeSignalled = desperate;
    }
    // Not handled: the boss's other components hear "PostTick" too.
    return kMsgResultNotHandled;
}

// Routes a message to the body. Many messages use the argument and the result as two inputs, so
// senders have to fill both, as EnableAsCameraTarget does with its switch and its weight.
int32_t KyBossMothershipMainStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    switch (id)
    {
    case MothershipMsg::PostTick:
        return HandlePostTick(message);
    case MothershipMsg::SetSpawnInfo:
        if (GetEntity() == nullptr)
            return kMsgResultNotHandled;
        m_pendingDepth = -50;
        m_depthPending = true;
        return kMsgResultHandled;
    case MothershipMsg::EnableAsCameraTarget:
    {
        // The weight travels in the result field. A NaN or an infinity is replaced by 0.5, the
        // weight also used at setup, so it cannot spoil the camera's blend.
        const float weight = message.GetResult<float>();
        SetAsCameraTarget(message.GetArgument<bool>(), std::isfinite(weight) ? weight : 0.5f);
        return kMsgResultHandled;
    }
    case MothershipMsg::SendTargetPos:
    {
        const Math::KyVector2 at = message.GetArgument<Math::KyVector2>();
        // Position and velocity are taken together or not at all. An implausible point is dropped
        // and the previous target stays, because UpdateMovement and the beam steering work from
        // m_targetPosition without checking it again.
        if (KyStateMachineUtils::IsPlausibleLevelPoint(at.x, at.y))
        {
            m_targetPosition = at;
            m_targetVelocity = message.GetResult<Math::KyVector2>();
        }
        return kMsgResultHandled;
    }
    case MothershipMsg::EnableTrackTarget:
        m_trackTargetForMovement = message.GetArgument<bool>();
        return kMsgResultHandled;
    case MothershipMsg::IsIntroAnimOver:
    case MothershipMsg::IsAngryModeAnimOver:
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // With no state on top the answer is that the animation is over, so a sender that waits
        // for it is not held up. Otherwise the top state decides: Handled means over, NoMatch
        // means still playing.
        const auto* top = TopStateAs<StateBase>();
        if (top == nullptr)
            return kMsgResultHandled;
        const bool over = id == MothershipMsg::IsIntroAnimOver ? top->IsIntroAnimOver() : top->IsAngryModeAnimOver();
        return over ? kMsgResultHandled : kMsgResultNoMatch;
    }
    case MothershipMsg::DelayedDespawn:
    {
        const float delay = message.GetArgument<float>();
        // The negated comparison turns away zero, negative numbers and NaN alike; a plain delay <=
        // 0 would let NaN through.
        if (!m_owner.IsValid() || !(delay > 0.0f))
            return kMsgResultNoMatch;
        m_despawnRequested = true;
        m_despawnDone = false;
        return kMsgResultHandled;
    }
    case MothershipMsg::RequestBodyShudder:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        RequestBodyShudder();
        return kMsgResultHandled;
    case MothershipMsg::DesperationIndexChanged:
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // The index is stored as sent, with -1 standing for the time before the first phase. It is
        // not checked against the phase list here, so code that indexes the list has to test both
        // ends, as GetIdleDistFromGround does.
        m_desperationPhaseIndex = message.GetArgument<int32_t>();
        KyLog(kLogStatus, g_logChannelDefault,
              "KyBossMothershipMainStateMachineComponent::HandleDesperationSubPhaseIndexChanged",
              "[ GMA ] state machine desperation phase idx set to %i", m_desperationPhaseIndex);
        // Entering the last phase swaps the attack tables for the fist-fight ones and switches off
        // the three body hit volumes. Both happen again if the same index is sent twice, which
        // merely sets the same values.
        if (IsInFinalPhase())
        {
            // The final phase chooses among the fists' attacks.
            KyEntityMessage tables(MothershipMsg::SetOverrideAttackSets);
            tables.SetArgument(m_settings.fistFight.standardAttacks);
            tables.SetResult(m_settings.fistFight.desperationAttacks);
            SendMsgToEntity(tables);
            SetBodyHitVolumes(false, false);
        }
        return kMsgResultHandled;
    }
    case MothershipMsg::InformDeath:
        SetTurretsEnabled(false);
        return kMsgResultHandled;
    case MothershipMsg::EnableTurrets:
        SetTurretsEnabled(message.GetArgument<bool>());
        return kMsgResultHandled;
    case MothershipMsg::CreateArenaWalls:
        CreateArenaWalls();
        return kMsgResultHandled;
    case MothershipMsg::QueryArenaWallSpawnData:
        // The asker passes a pointer to at least two floats and gets the target x and a zero. The
        // value is meaningful while CreateArenaWalls is spawning a wall; at the end of that call
        // it goes back to 0.
        if (auto* out = message.GetArgument<float*>())
        {
            out[0] = m_arenaWallTargetX;
            out[1] = 0.0f;
        }
        return kMsgResultHandled;
    case MothershipMsg::AllowBeamDestinationUpdates:
    {
        // The argument is a pointer to the beam's handle and the result carries the new setting. A
        // beam that is not in m_tractorBeams changes nothing, yet the message still counts as
        // handled.
        const KyEntityHandle* beam = message.GetArgument<KyEntityHandle*>();
        if (beam == nullptr || !beam->IsValid())
            return kMsgResultNoMatch;
        for (tTractorBeam& b : m_tractorBeams)
            if (b.entity == *beam)
                b.allowDestinationUpdates = message.GetResult<bool>();
        return kMsgResultHandled;
    }
    case MothershipMsg::TriggerAttackFinished:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // Just the last phase reacts: the huge beam appears and attacks are stopped. With four
        // phases the list size minus one is 3, so indices 0 to 2 pass by. The cast matters, since
        // comparing the signed index with an unsigned size would turn -1 into a huge number.
        if (m_desperationPhaseIndex >= int32_t(m_desperationPhases.size()) - 1)
        {
            SpawnHugeTractorBeam();
            KyLog(kLogStatus, g_logChannelDefault,
                  "KyBossMothershipMainStateMachineComponent::HandleDesperationSubPhaseTriggerAttackFinishedMessage",
                  "[ GMA ] disabling attacks due to subphase trigger attack finished, and considered to be on last phase");
            KyEntityMessage allow(MothershipMsg::AllowAttacks);
            allow.SetArgument(false);
            allow.SetResult(true);
            SendMsgToEntity(allow);
        }
        return kMsgResultHandled;
    case MothershipMsg::BeginFinalSqueeze:
        // Passes the order on to the huge beam. If the beam does not exist on this machine nothing
        // is sent, but the message is still answered as handled.
        if (m_hugeTractorBeam.IsValid())
            if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            {
                KyEntityMessage squeeze(MothershipMsg::FinalSqueezeBeam);
                entities->SendMsg(m_hugeTractorBeam, squeeze);
            }
        return kMsgResultHandled;
    case MothershipMsg::BeamSpawned:
        // The host already has the handles from its own spawn calls, so it leaves the message to
        // others. Other machines note that handles are outstanding and do not look for the beams
        // here.
        if (IsHost())
            return kMsgResultNotHandled;
        m_beamHandlesPending = true;
        return kMsgResultHandled;
    default:
        break;
    }
    // The handled flag, not the result, tells whether a handler knew the message. A known message
    // can still answer NoMatch, as a refused attack does, and must not be offered to the next
    // handler. Whatever none of them knows goes to the base class.
    bool handled = false;
    int32_t result = HandleAppendageMessage(message, handled);
    if (!handled)
        result = HandleFinalPhaseMessage(message, handled);
    if (!handled)
        result = HandleFaceMessage(message, handled);
    return handled ? result : KyComponentBase::HandleMessage(message);
}

// Its own, its appendages', the final phase's and the face's.
KY_DEFINE_HANDLED_MESSAGES_WITH(KyBossMothershipMainStateMachineComponent, (FinalPhaseMessages(), FaceMessages()),
                                MothershipMsg::PostTick, MothershipMsg::SetSpawnInfo, MothershipMsg::EnableAsCameraTarget,
                                MothershipMsg::SendTargetPos, MothershipMsg::EnableTrackTarget,
                                MothershipMsg::IsIntroAnimOver, MothershipMsg::IsAngryModeAnimOver,
                                MothershipMsg::DelayedDespawn, MothershipMsg::RequestBodyShudder,
                                MothershipMsg::DesperationIndexChanged, MothershipMsg::InformDeath,
                                MothershipMsg::EnableTurrets, MothershipMsg::CreateArenaWalls,
                                MothershipMsg::QueryArenaWallSpawnData, MothershipMsg::AllowBeamDestinationUpdates,
                                MothershipMsg::TriggerAttackFinished, MothershipMsg::BeginFinalSqueeze,
                                MothershipMsg::BeamSpawned, MothershipMsg::IsAttackAbleToExecute,
                                MothershipMsg::RequestAttack, MothershipMsg::CheckForAttackExclusions,
                                MothershipMsg::FinishedAttacking, MothershipMsg::AppendageDefeated,
                                MothershipMsg::SeekController, MothershipMsg::RequestAngryModeState)

int32_t KyBossMothershipMainStateMachineComponent::HandleAppendageMessage(KyEntityMessage& message, bool& handled)
{
    // Assumes the message is known and takes that back in the default case, so a new case needs no
    // extra line to claim its message.
    handled = true;
    switch (message.GetId())
    {
    case MothershipMsg::IsAttackAbleToExecute:
        return IsAttackAbleToExecute(message.GetArgument<KyHash>()) ? kMsgResultHandled : kMsgResultNoMatch;
    case MothershipMsg::RequestAttack:
        return HandleRequestAttack(message.GetArgument<KyHash>()) ? kMsgResultHandled : kMsgResultNoMatch;
    case MothershipMsg::CheckForAttackExclusions:
    {
        // The asker owns the list and passes a pointer to it; exclusions are appended in place and
        // entries already there are kept.
        auto* list = message.GetArgument<std::vector<KyHash>*>();
        if (list == nullptr)
            return kMsgResultNoMatch;
        CheckForAttackExclusions(*list);
        return kMsgResultHandled;
    }
    case MothershipMsg::FinishedAttacking:
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        const KyEntityHandle appendage = message.GetArgument<KyEntityHandle>();
        // An appendage that has finished stops being a camera target. The message goes directly to
        // the appendage's entity, and the slot comparison makes sure that just an appendage of
        // this boss gets it.
        for (const tAppendageSlot& slot : m_appendages)
            if (slot.entity.IsValid() && slot.entity == appendage)
                if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
                {
                    KyEntityMessage camera(MothershipMsg::EnableAsCameraTarget);
                    camera.SetArgument(false);
                    camera.SetResult(0.0f);
                    entities->SendMsg(appendage, camera);
                }
        return kMsgResultHandled;
    }
    case MothershipMsg::AppendageDefeated:
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        bool found = false;
        ApplyDefeat(message.GetArgument<KyEntityHandle>(), found);
        return found ? kMsgResultHandled : kMsgResultNoMatch;
    }
    case MothershipMsg::SeekController:
    {
        const KyEntityHandle appendage = message.GetArgument<KyEntityHandle>();
        // The result is set to the boss just when the asking appendage sits in one of its slots.
        // For a stranger the result stays as it came, so the asker has to check the result and not
        // the return value.
        for (const tAppendageSlot& slot : m_appendages)
            if (slot.entity.IsValid() && slot.entity == appendage)
                message.SetResult(m_owner);
        return kMsgResultHandled;
    }
    case MothershipMsg::RequestAngryModeState:
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // The top state can refuse, and then no arm is touched. Asking it before the loop matters
        // because the destruction below cannot be undone. Without a top state the arms marked for
        // it are destroyed all the same.
        if (auto* top = TopStateAs<StateBase>(); top != nullptr && !top->RequestAngryMode())
            return kMsgResultNoMatch;
        for (tAppendageSlot& slot : m_appendages)
        {
            KyEntity* arm = slot.entity.Get();
            if (!slot.destroyOnAngry || arm == nullptr)
                continue;
            // The arm is first moved to y = -10 and then hit there for a huge amount, so it dies
            // through the normal damage path, with the boss as attacker, instead of just
            // disappearing. The hit point uses the new position to match.
            const Math::KyVector2 at(arm->GetPosition().x, -10.0f);
            arm->Teleport(at, true);
            KyDamageMessage::tApplyDamageInfo hit;
            hit.attacker = m_owner;
            hit.victim = slot.entity;
            hit.damage = 1000000.0f;
            hit.hitPoint = at;
            KyDamageMessage::ApplyDamage(hit);
        }
        return kMsgResultHandled;
    }
    default:
        handled = false;
        return kMsgResultNotHandled;
    }
}

// --- the states' services ------------------------------------------------------------------

void KyBossMothershipMainStateMachineComponent::SetBodyHitVolumes(bool enabled, bool deflect)
{
    // Picks one of three set-ups. Enabled without deflect gives mainhit and bodyhit, enabled with
    // deflect gives mainhit and bodydeflect, and disabled turns the three off whatever deflect
    // says. bodyhit and bodydeflect are thus never on together after this call.
    ActivateFixtureForVolume("mainhit", enabled);
    ActivateFixtureForVolume("bodyhit", enabled && !deflect);
    ActivateFixtureForVolume("bodydeflect", enabled && deflect);
}

void KyBossMothershipMainStateMachineComponent::ActivateFixtureForVolume(const char* name, bool enable)
{
    // The collision code is reached by a message to the boss's own entity: the volume's name goes
    // in the argument and the on/off switch in the result.
    KyEntityMessage message(MothershipMsg::ActivateFixture);
    message.SetArgument(KyStringFixed<64>(name));
    message.SetResult(enable);
    SendMsgToEntity(message);
}

void KyBossMothershipMainStateMachineComponent::EnableShieldCollisionShape(const char* name, bool enable)
{
    KyEntityMessage message(MothershipMsg::EnableShieldShape);
    message.SetArgument(KyStringFixed<64>(name));
    message.SetResult(enable);
    SendMsgToEntity(message);
}

// Gives the hover distance of the current desperation phase, or the general setting while the
// index is -1 or past the end of the list. The test for a negative index has to come before the
// cast to size_t, which would turn -1 into a very large number.
float KyBossMothershipMainStateMachineComponent::GetIdleDistFromGround() const
{
    if (m_desperationPhaseIndex >= 0 && size_t(m_desperationPhaseIndex) < m_desperationPhases.size())
        return m_desperationPhases[size_t(m_desperationPhaseIndex)].idleDistFromGround;
    return m_settings.idleDistFromGround;
}

bool KyBossMothershipMainStateMachineComponent::IsInFinalPhase() const
{
    // Compares with >= so that an index beyond the last entry also counts as final. With four
    // phases, index 3 is final and index 2 is not.
    return m_desperationPhaseIndex >= int32_t(m_desperationPhases.size()) - 1;
}

void KyBossMothershipMainStateMachineComponent::SetAsCameraTarget(bool enable, float weight)
{
    KyBossCommonComponent::RequestCameraTarget(m_owner, {{}, 0.0f, 0.0f, weight, 20.0f, 30.0f, 0, 0, 1.0f}, enable);
}

void KyBossMothershipMainStateMachineComponent::SendRequestDespawnDueToDeath()
{
    KyEntityMessage message(MothershipMsg::DespawnDueToDeath);
    SendMsgToEntity(message);
}

void KyBossMothershipMainStateMachineComponent::PlayIntroSound()
{
    KyStringFixed<64> sound;
    KyTunableUtils::GetString(m_owner, KyHash::Compute("audio.intro"), sound, sound);
    // A boss without an audio.intro tunable keeps the empty name and plays nothing.
    if (sound.CStr()[0] != '\0')
        KyAudioUtils::PlaySoundByName(sound.CStr());
}

void KyBossMothershipMainStateMachineComponent::PlayAnim(const char* label)
{
    KyStateMachineUtils::PlayAnimation(m_owner, label, false);
}

bool KyBossMothershipMainStateMachineComponent::IsAnimAtEnd() const
{
    // An entity without a movie clip counts as being at the end. A state that waits for an
    // animation therefore moves on instead of waiting for a clip that does not exist.
    // IsAnimStopped follows the same rule.
    return KyGameEntityUtils::GetEntityMovieClipObject(m_owner) == nullptr ||
           KyGameEntityUtils::IsEntityAnimationAtEnd(m_owner);
}

bool KyBossMothershipMainStateMachineComponent::IsAnimStopped() const
{
    return KyGameEntityUtils::GetEntityMovieClipObject(m_owner) == nullptr ||
           KyGameEntityUtils::IsEntityAnimationStopped(m_owner);
}

bool KyBossMothershipMainStateMachineComponent::IsHost() const
{
    // False once the entity is gone, even on the host machine. This is a different question from
    // HasLocalAuthority: the host creates entities, the authority decides for this boss, and some
    // methods ask for both.
    return GetEntity() != nullptr && KyGameEntityUtils::IsHost();
}

bool KyBossMothershipMainStateMachineComponent::HasLocalAuthority() const
{
    return KyStateMachineUtils::OwnerHasLocalAuthority(*this);
}

// Shakes the body here and tells the other machines with a one-byte update that holds just the
// kind. Off the host the call does nothing, so a request there neither shakes locally nor sends
// anything.
void KyBossMothershipMainStateMachineComponent::RequestBodyShudder()
{
    if (!m_owner.IsValid() || !IsHost())
        return;
    if (auto* top = TopStateAs<StateBase>())
        top->ShudderBody();
    const uint8_t body[1] = {kSyncBodyShudder};
    PublishSync(body, sizeof(body));
}

// --- appendages and attacks ----------------------------------------------------------------

KyBossMothershipMainStateMachineComponent::tAppendageSlot*
KyBossMothershipMainStateMachineComponent::GetAppendageSlotByType(int32_t type)
{
    // Returns null for a type out of range and for a slot that no tunable table configured, so
    // callers have one test for both. The range check stands first because the array access
    // depends on it.
    return type >= 0 && type < kAppendageSlots && m_appendages[type].type == type ? &m_appendages[type] : nullptr;
}

// Creates one entity for each configured slot, sets its depth, makes the boss its controller and
// announces the slot to the other machines. The entities start at the boss's own position.
void KyBossMothershipMainStateMachineComponent::SpawnAppendages()
{
    const KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    // In slot order, the same order as the type names in ReadAppendageTunables: both grab arms,
    // the m-beam, then both probe launchers. Changing one list means changing the other.
    static constexpr int32_t kDepths[kAppendageSlots] = {-20, -15, -25, -45, -45};
    const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    for (int32_t i = 0; i < kAppendageSlots; ++i)
    {
        tAppendageSlot& slot = m_appendages[i];
        if (slot.type < 0 || slot.enemyCategory.CStr()[0] == '\0')
            continue;
        slot.entity = KyRequestSpawnEnemyMessageDefs::Send(slot.enemyCategory.CStr(), 5, false, true, at, 0, "");
        if (KyEntity* arm = slot.entity.Get())
            arm->SetDepth(kDepths[i]);
        // The launchers are also kept in handles of their own, which the probe attack picks from.
        // ApplyDefeat and DespawnSpawnedEntities clear them together with the slots, so a new
        // place that drops a slot has to do the same.
        if (slot.type == kProbeLauncherLeft)
            m_leftProbeLauncher = slot.entity;
        if (slot.type == kProbeLauncherRight)
            m_rightProbeLauncher = slot.entity;
        if (slot.entity.IsValid() && entities != nullptr)
        {
            KyEntityMessage controller(MothershipMsg::UpdateController);
            controller.SetArgument(m_owner);
            entities->SendMsg(slot.entity, controller);
        }
        SendAppendageOverNetwork(i);
    }
}

bool KyBossMothershipMainStateMachineComponent::IsAppendageBusy(int32_t type) const
{
    // An empty slot or a missing entity manager is reported as not busy. "Not busy" therefore does
    // not mean "available", and the callers here test the slot's entity as well.
    if (type < 0 || type >= kAppendageSlots || !m_appendages[type].entity.IsValid())
        return false;
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return false;
    KyEntityMessage busy(MothershipMsg::IsAppendageBusy);
    // The appendage answers with the return code: Handled means busy, anything else means free.
    return entities->SendMsg(m_appendages[type].entity, busy) == kMsgResultHandled;
}

Math::KyVector2 KyBossMothershipMainStateMachineComponent::GetPlayerGroupPosition() const
{
    // Subscribers write the position through a pointer to this local, so the answer has to come
    // during the send. If nobody answers, the result is the origin.
    Math::KyVector2 group(0.0f, 0.0f);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage query(MothershipMsg::GroupPosition);
        query.SetArgument(&group);
        entities->SendMsgToSubscribers(query);
    }
    return group;
}

float KyBossMothershipMainStateMachineComponent::GetCameraX() const
{
    Math::KyVector2 camera(0.0f, 0.0f);
    return KyGameEntityUtils::GetActiveCameraPosition(camera) ? camera.x : 0.0f;
}

// Starts one appendage on an attack, the common last step of the arm, m-beam and launcher attacks.
// It works just with local authority and refuses a slot that is missing, empty or busy. On success
// the slot remembers the attack and the same start values go to the other machines.
bool KyBossMothershipMainStateMachineComponent::TriggerAppendageAttack(int32_t type, KyHash attack, float delay)
{
    if (GetEntity() == nullptr || !HasLocalAuthority())
        return false;
    tAppendageSlot* slot = GetAppendageSlotByType(type);
    if (slot == nullptr || slot->entity.Get() == nullptr || IsAppendageBusy(type))
        return false;
    // Group position and camera x are sampled once and then used both for the local message and
    // for the network update, so the machines begin the attack from the same numbers rather than
    // from their own cameras.
    const Math::KyVector2 group = GetPlayerGroupPosition();
    slot->currentAttack = attack;
    KyAppendageReInitializeData data;
    data.faceDirection = slot->faceDirection;
    data.initialDelay = delay;
    data.cameraX = GetCameraX();
    data.attack = attack;
    data.groupX = group.x;
    data.groupY = group.y;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        // By value: the appendages read the record itself.
        KyEntityMessage init(MothershipMsg::InitializeForAttack);
        init.SetArgument(data);
        entities->SendMsg(slot->entity, init);
    }
    SendAppendageAttackOverNetwork(uint8_t(type), attack, delay, data.groupX, data.groupY, data.cameraX);
    return true;
}

// Tells how many more clones may appear: the allowance for the present player count less the
// clones that are alive. An allowance of 3 with 2 living clones gives 1. The result can be zero or
// negative, so callers test for greater than 0.
int16_t KyBossMothershipMainStateMachineComponent::GetAllowedClones() const
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return 0;
    KyEntityMessage players(MothershipMsg::NumberOfPlayers);
    players.SetArgument<uint32_t>(0);
    entities->SendMsgToSubscribers(players);
    // Just the low 16 bits of the answer are used as the player count. The argument was set to 0
    // beforehand, so an unanswered query looks up an entry for 0 players.
    const int32_t count = int32_t(players.GetArgument<uint32_t>() & 0xFFFF);
    int16_t allowance = 0;
    // The first entry for this exact count wins. There is no nearest match: without an entry for
    // three players the allowance is 0 and the probe launchers stay idle.
    for (const tCloneAllowance& entry : m_settings.cloneAllowances)
        if (entry.numPlayers == count)
        {
            allowance = entry.numClones;
            break;
        }
    std::vector<KyEntityHandle> clones;
    KyEntityMessage query(MothershipMsg::AllOfCategory);
    query.SetArgument(KyStringFixed<64>("mothership_evil_clone_duvev"));
    query.SetResult(&clones);
    entities->SendMsgToSubscribers(query);
    int16_t living = 0;
    // Dead clones may still be listed under the category, so health decides which ones count
    // against the allowance.
    for (const KyEntityHandle& clone : clones)
        living = int16_t(living + (KyHealthUtils::IsAlive(clone) ? 1 : 0));
    return int16_t(allowance - living);
}

// Needs local authority, a top state that does not object, room for at least one more clone and at
// least one launcher. With no state on top, nothing objects.
bool KyBossMothershipMainStateMachineComponent::CanStartProbeLauncherAttack() const
{
    if (!HasLocalAuthority())
        return false;
    if (const auto* top = TopStateAs<StateBase>(); top != nullptr && !top->CanLaunchProbes())
        return false;
    return GetAllowedClones() > 0 && (m_leftProbeLauncher.IsValid() || m_rightProbeLauncher.IsValid());
}

// Chooses one or two launchers and gives each one probe. The number is the smaller of the free
// clone places and the launchers left, so 1 place with 2 launchers starts a single one.
bool KyBossMothershipMainStateMachineComponent::RequestProbeLauncherAttack(KyHash attack)
{
    if (GetEntity() == nullptr || !HasLocalAuthority())
        return false;
    int16_t allowed = GetAllowedClones();
    if (allowed <= 0)
        return false;
    std::vector<KyEntityHandle> launchers;
    for (const KyEntityHandle& launcher : {m_leftProbeLauncher, m_rightProbeLauncher})
        if (launcher.IsValid())
            launchers.push_back(launcher);
    const size_t count = std::min(size_t(allowed), launchers.size());
    if (count < 1)
        return false;
    KyRandNumManager& random = *KyRandNumManager::GetInstance();
    // Swaps the pair on an odd draw, so neither side is preferred when just one of the two may
    // fire. With a single launcher the short-circuit leaves the random generator untouched.
    if (launchers.size() == 2 && random.Draw() % 2 != 0)
        std::swap(launchers[0], launchers[1]);
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    for (size_t i = 0; i < count; ++i)
    {
        const KyEntityHandle launcher = launchers[i];
        if (launcher.Get() == nullptr)
            continue;
        // The launcher is matched back to its side after the swap, because the position in the
        // list no longer tells left from right.
        const int32_t type = launcher == m_leftProbeLauncher ? kProbeLauncherLeft : kProbeLauncherRight;
        if (entities != nullptr)
        {
            // Sent before the attack begins, so the launcher has its probe count when it is told
            // to start.
            KyEntityMessage probes(MothershipMsg::SetNumberOfProbesAllowedToSpawn);
            probes.SetArgument<int32_t>(allowed > 0 ? 1 : 0);
            entities->SendMsg(launcher, probes);
        }
        if (allowed > 0)
            allowed = int16_t(allowed - 1);
        TriggerAppendageAttack(type, attack, 0.0f);
    }
    return true;
}

// A toss needs the grab arms that still exist to be free together. One arm lost and the other free
// is enough; both present with one busy is not, and neither is having no arm left. An arm counts
// as existing if it is configured, undefeated and has an entity.
bool KyBossMothershipMainStateMachineComponent::CanStartAgentToss() const
{
    int32_t alive = 0, available = 0;
    for (int32_t type : {int32_t(kGrabArmLeft), int32_t(kGrabArmRight)})
    {
        const tAppendageSlot& slot = m_appendages[type];
        if (slot.type != type || slot.defeated || slot.entity.Get() == nullptr)
            continue;
        ++alive;
        available += IsAppendageBusy(type) ? 0 : 1;
    }
    return alive > 0 && available == alive && HasLocalAuthority();
}

bool KyBossMothershipMainStateMachineComponent::CanStartAppendageAttack(int32_t type) const
{
    return HasLocalAuthority() && type >= 0 && type < kAppendageSlots && m_appendages[type].type == type &&
           m_appendages[type].entity.Get() != nullptr && !IsAppendageBusy(type);
}

// Repeats the check of CanStartAgentToss, since an arm may have become busy between the question
// and the request. It also collects the free arms for use below.
bool KyBossMothershipMainStateMachineComponent::RequestAgentToss(KyHash attack)
{
    int32_t available[2] = {-1, -1};
    int32_t alive = 0, count = 0;
    for (int32_t type : {int32_t(kGrabArmLeft), int32_t(kGrabArmRight)})
    {
        const tAppendageSlot& slot = m_appendages[type];
        if (slot.type != type || slot.defeated || slot.entity.Get() == nullptr)
            continue;
        ++alive;
        if (!IsAppendageBusy(type))
            available[count++] = type;
    }
    // Fewer free arms than living ones means that one is busy, and the toss is refused as a whole.
    // Once this test has passed, a count of 0 can just mean that no arm is left.
    if (count != alive)
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainStateMachineComponent::HandleInformRequestAttackMessage",
              "[ GMA ] Failed to request agent toss because all existing arms were not available");
        return false;
    }
    if (count == 0)
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMainStateMachineComponent::HandleInformRequestAttackMessage",
              "[ GMA ] Failed to request agent toss, no appendages available!");
        return false;
    }
    // A lone arm starts at once; the first and second delays apply just when two arms share the
    // toss.
    if (count == 1)
        return TriggerAppendageAttack(available[0], attack, 0.0f);
    KyRandNumManager& random = *KyRandNumManager::GetInstance();
    // The random swap decides which arm goes first. The delay belongs to the place in the order
    // and not to the side, so left and right take turns in leading.
    if (random.Draw() % 2 != 0)
        std::swap(available[0], available[1]);
    // One arm that starts is enough for success. The other failing is logged, and the attack goes
    // on with the arm that did start.
    bool started = false;
    for (int32_t i = 0; i < 2; ++i)
    {
        const float delay = (i == 0 ? m_firstGrabArmDelay : m_secondGrabArmDelay).Roll("agenttoss");
        if (TriggerAppendageAttack(available[i], attack, delay))
            started = true;
        else
            KyLog(kLogStatus, g_logChannelDefault,
                  "KyBossMothershipMainStateMachineComponent::HandleInformRequestAttackMessage",
                  "[ GMA ] [ Agent Toss ] failed to trigger available appendage");
    }
    return started;
}

// Sends an attack to whoever performs it: an appendage, the launchers, the fists or the top state.
// True means that the request was taken.
bool KyBossMothershipMainStateMachineComponent::HandleRequestAttack(KyHash attack)
{
    auto* top = TopStateAs<StateBase>();
    if (top == nullptr)
        return true;
    switch (attack.GetValue())
    {
    case MothershipAttack::AgentToss:
        return RequestAgentToss(attack);
    case MothershipAttack::MBeam:
        return TriggerAppendageAttack(kMBeamArm, attack, 0.0f);
    case MothershipAttack::ProbeLauncher:
        return RequestProbeLauncherAttack(attack);
    case MothershipAttack::OrbitalSlam:
        // Slam and extract-and-smack are body states, so nothing starts here. The wish is noted in
        // m_stateRequest and a later one overwrites it.
        m_stateRequest.SetAsOrbitalSlam();
        return true;
    case MothershipAttack::ExtractSmack:
        m_stateRequest.SetAsExtractAndSmack();
        return true;
    case MothershipAttack::FistsTogether:
        return RequestFistsTogetherAttack();
    case MothershipAttack::ThrowHands:
        return RequestThrowHandsAttack();
    case MothershipAttack::SequenceDeath:
        return top->StartInGameSequenceDeath();
    default:
        // An attack this body does not know starts nothing.
        return false;
    }
}

// Answers whether an attack could start now without starting it. The conditions depend on the
// performer: arms must be free, body attacks need a willing top state, and the fist attacks also
// need the final phase's parts to be ready.
bool KyBossMothershipMainStateMachineComponent::IsAttackAbleToExecute(KyHash attack)
{
    const auto* top = TopStateAs<StateBase>();
    switch (attack.GetValue())
    {
    case MothershipAttack::AgentToss:
        return CanStartAgentToss();
    case MothershipAttack::MBeam:
        return CanStartAppendageAttack(kMBeamArm);
    case MothershipAttack::ProbeLauncher:
        return CanStartProbeLauncherAttack();
    case MothershipAttack::OrbitalSlam:
    case MothershipAttack::ExtractSmack:
        return top != nullptr && top->CanStartAttack();
    case MothershipAttack::FistsTogether:
    case MothershipAttack::ThrowHands:
        // The readiness test stands last, so it runs just when a state is on top and would accept
        // an attack.
        return top != nullptr && top->CanStartAttack() && IsFinalPhaseReady();
    case MothershipAttack::SequenceDeath:
        return true;
    default:
        return false;
    }
}

// Appends attacks that must not be chosen at present. The final phase returns early, so its list
// holds at most the fists-together attack, and the probe limit below applies to the earlier
// phases.
void KyBossMothershipMainStateMachineComponent::CheckForAttackExclusions(std::vector<KyHash>& exclusions)
{
    if (IsInFinalPhase())
    {
        // The fists cannot strike before they are all there.
        if (!IsFinalPhaseReady())
            exclusions.push_back(KyHash::FromValue(MothershipAttack::FistsTogether));
        return;
    }
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    std::vector<KyEntityHandle> probes;
    KyEntityMessage query(MothershipMsg::AllOfCategory);
    query.SetArgument(KyStringFixed<64>("boss_mothership_probe"));
    query.SetResult(&probes);
    entities->SendMsgToSubscribers(query);
    KyEntityMessage players(MothershipMsg::NumberOfPlayers);
    players.SetArgument<uint32_t>(0);
    entities->SendMsgToSubscribers(players);
    const uint32_t count = players.GetArgument<uint32_t>() & 0xFFFF;
    // The number of probes at which the launcher is barred: 1 for one or two players, 2 for three
    // or more. With one probe alive, two players get no further launch while three still do. A
    // count of 0 gives limit 0, which bars the launcher outright.
    const size_t limit = count == 0 ? 0 : count <= 2 ? 1 : 2;
    if (probes.size() >= limit)
        exclusions.push_back(KyHash::FromValue(MothershipAttack::ProbeLauncher));
}

// Marks the slot of a defeated appendage and forgets its launcher handle. found tells the caller
// whether the appendage belongs to this boss; for a stranger nothing changes.
void KyBossMothershipMainStateMachineComponent::ApplyDefeat(const KyEntityHandle& appendage, bool& found)
{
    found = false;
    bool anyDefeated = false;
    tAppendageSlot* hit = nullptr;
    for (tAppendageSlot& slot : m_appendages)
    {
        // Gathered over the whole array before the slot is marked, so it tells whether an
        // appendage had been lost earlier. Breaking out at the match would miss defeats in later
        // slots.
        anyDefeated = anyDefeated || slot.defeated;
        if (hit == nullptr && slot.entity.IsValid() && slot.entity == appendage)
            hit = &slot;
    }
    if (hit == nullptr)
        return;
    found = true;
    if (m_leftProbeLauncher == appendage)
        m_leftProbeLauncher = KyEntityHandle();
    if (m_rightProbeLauncher == appendage)
        m_rightProbeLauncher = KyEntityHandle();
    hit->defeated = true;
    // Just the first loss shakes the body, and not once desperation has been signalled. A repeated
    // defeat message for the same appendage finds its flag already set and causes no second
    // shudder.
    if (!anyDefeated && !m_desperationModeSignalled)
        RequestBodyShudder();
}

// --- despawn -------------------------------------------------------------------------------

void KyBossMothershipMainStateMachineComponent::Destroy(KyEntityHandle& handle)
{
    // Clears the handle even when the entity is already gone, so a second call on the same handle
    // does nothing.
    if (KyEntity* entity = handle.Get())
        entity->Destroy();
    handle = KyEntityHandle();
}

// Removes what the boss has spawned and resets the flags that describe it. It may run twice, from
// the post tick and again from RemoveEntity, which works because Destroy leaves empty handles
// behind.
void KyBossMothershipMainStateMachineComponent::DespawnSpawnedEntities()
{
    for (tAppendageSlot& slot : m_appendages)
        Destroy(slot.entity);
    // These are second handles to entities that the slot loop has just destroyed, so they are
    // cleared without another Destroy.
    m_leftProbeLauncher = KyEntityHandle();
    m_rightProbeLauncher = KyEntityHandle();
    Destroy(m_leftWall);
    Destroy(m_rightWall);
    for (tTractorBeam& beam : m_tractorBeams)
        Destroy(beam.entity);
    m_tractorBeams.clear();
    Destroy(m_hugeTractorBeam);
    Destroy(m_safetyLid);
    for (KyEntityHandle* fist : {&m_fistsTogetherLeftFist, &m_fistsTogetherRightFist, &m_throwHandsLeftFist,
                                 &m_throwHandsRightFist, &m_extractSmackFist})
        Destroy(*fist);
    m_extractSmackFistExists = false;
    m_finalPhaseResourcesSpawned = false;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        // Relic juice regeneration is switched on for the subscribers on each run of this cleanup,
        // so it does not stay off after the boss has left.
        KyEntityMessage regen(MothershipMsg::JuiceRegen);
        regen.SetArgument(true);
        entities->SendMsgToSubscribers(regen);
    }
}

// --- movement ------------------------------------------------------------------------------

void KyBossMothershipMainStateMachineComponent::UpdateMovement(float dt)
{
    KyEntity* entity = GetEntity();
    // The negated test also stops a NaN time step, which would otherwise spread into the velocity
    // and stay there.
    if (entity == nullptr || !(dt > 0.0f))
        return;
    const Settings& s = m_settings;
    float& v = m_horizontalVelocity;
    const float x = entity->GetPosition().x;
    float step = 0.0f;
    const float limit = dt * s.maxSpeed;
    if (m_trackTargetForMovement)
    {
        // Beyond the threshold the boss speeds up towards the target, within it the boss brakes.
        // With acceleration 10, top speed 5 and dt 0.1, a speed of 4.5 rises to 5 and not 5.5.
        // With deceleration 10, a speed of 0.4 falls to 0 and not below.
        const float diff = m_targetPosition.x - x;
        if (std::fabs(diff) > s.targetDistThresholdForMovement)
            v = diff > 0.0f ? std::min(v + dt * s.accel, s.maxSpeed) : std::max(v - dt * s.accel, -s.maxSpeed);
        else
            v = diff > 0.0f ? std::max(v - dt * s.decel, 0.0f) : std::min(v + dt * s.decel, 0.0f);
        // The step may just point towards the target. If the target jumps to the other side while
        // v is still 3 the old way, the step is clamped to 0 and the boss holds still until v has
        // changed sign.
        step = diff > 0.0f ? std::clamp(dt * v, 0.0f, limit) : std::clamp(dt * v, -limit, 0.0f);
    }
    else if (v != 0.0f)
    {
        // Without tracking, the boss coasts to a stop. The max and min with 0 keep the braking
        // from pushing it backwards.
        v = v > 0.0f ? std::max(v - dt * s.decel, 0.0f) : std::min(v + dt * s.decel, 0.0f);
        step = v > 0.0f ? std::clamp(dt * v, 0.0f, limit) : std::clamp(dt * v, -limit, 0.0f);
    }
    // A zero step sends no teleport. The finite test keeps a bad velocity or setting from reaching
    // the entity's position.
    if (step != 0.0f && std::isfinite(step))
        entity->Teleport(Math::KyVector2(x + step, entity->GetPosition().y), false);
}

// --- arena hazards -------------------------------------------------------------------------

float KyBossMothershipMainStateMachineComponent::BeamOffset(uint32_t index, float spacing)
{
    // Spreads the beams outwards from the centre, odd indices to the left and even ones to the
    // right. With a spacing of 6, indices 0 to 4 give 0, -6, 6, -12 and 12; for index 3, (3 - 1) /
    // 2 + 1 = 2 steps.
    if (index == 0)
        return 0.0f;
    const float distance = float((index - 1) / 2 + 1) * spacing;
    return index % 2 == 1 ? -distance : distance;
}

// Creates the entity on this machine without announcing it. Callers first send the start values
// and then call ReplicateLocalEntity, so the entity is set up before it is replicated.
KyEntity* KyBossMothershipMainStateMachineComponent::SpawnHazard(const char* templateName, const Math::KyVector2& at,
                                                                  int32_t depth)
{
    const float position[2] = {at.x, at.y};
    return KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(position, depth, templateName, 1, true,
                                                                         KyAnyValue());
}

// Places the current phase's number of beams around the player group. Just the host does this, and
// afterwards it publishes the whole list of beams.
void KyBossMothershipMainStateMachineComponent::SpawnTractorBeams()
{
    // Before the first desperation phase (index -1) there is no beam count:
    // no beams then.
    if (!IsHost() || m_desperationPhaseIndex < 0 || size_t(m_desperationPhaseIndex) >= m_desperationPhases.size())
        return;
    const uint32_t n = m_desperationPhases[size_t(m_desperationPhaseIndex)].numberOfBeams;
    if (n == 0)
        return;
    const Math::KyVector2 group = GetPlayerGroupPosition();
    // Has to be rolled before the loop, because SendBeamInitData passes m_fistHeightPercent along
    // with the red beam's data. One roll for the height and one for the spacing serve the whole
    // group, which keeps the beams evenly spaced and their heights equal.
    m_fistHeightPercent = m_settings.redTargetRangePercentage.Roll("SpawnTractorBeams");
    const float spacing = m_settings.beamSpacing.Roll("SpawnTractorBeams");
    for (uint32_t i = 0; i < n; ++i)
    {
        const float offset = BeamOffset(i, spacing);
        const float x = group.x + offset;
        // Ground is measured below each beam, so a row on uneven terrain follows it. If no ground
        // is found, the beam stands at the group's height.
        const Math::KyVector2 at(x, MothershipGroundAt(x, group.y));
        KyEntity* beam = SpawnHazard("mothershipboss_tractorbeam", at, -100);
        if (beam == nullptr)
            continue;
        SendBeamInitData(beam->GetHandle(), m_settings.white, m_settings.yellow, m_settings.red);
        const float position[2] = {at.x, at.y};
        KyGameEntityUtils::ReplicateLocalEntity(beam, position, -100, "mothershipboss_tractorbeam", 1);
        m_tractorBeams.push_back({offset, beam->GetHandle(), i == 0});
    }
    SendTractorBeamsOverNetwork();
}

// Sends the three colour phases to one beam. The records are taken by value on purpose: the
// messages carry pointers to these copies, so a receiver cannot change m_settings through them.
// The copies end with this call, so a receiver must not keep the pointers.
void KyBossMothershipMainStateMachineComponent::SendBeamInitData(const KyEntityHandle& beam, WhiteBeamData white,
                                                                  YellowBeamData yellow, RedBeamData red) const
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    KyEntityMessage w(MothershipMsg::WhiteInit);
    w.SetArgument(&white);
    entities->SendMsg(beam, w);
    KyEntityMessage y(MothershipMsg::YellowInit);
    y.SetArgument(&yellow);
    entities->SendMsg(beam, y);
    KyEntityMessage r(MothershipMsg::RedInit);
    r.SetArgument(&red);
    r.SetResult(m_fistHeightPercent);
    entities->SendMsg(beam, r);
}

// Creates the single beam of the final phase below the boss, with the timings of the fist fight.
// m_fistHeightPercent is rolled anew from the fist-fight range, which replaces the value left by
// the ordinary beams.
void KyBossMothershipMainStateMachineComponent::SpawnHugeTractorBeam()
{
    const KyEntity* boss = GetEntity();
    if (boss == nullptr || !IsHost())
        return;
    const float x = boss->GetPosition().x;
    const Math::KyVector2 at(x, MothershipGroundAt(x, 0.0f));
    if (KyEntity* beam = SpawnHazard(kHugeTractorBeamTemplate, at, -100))
    {
        const tFistFightConfig& f = m_settings.fistFight;
        m_fistHeightPercent = f.redTargetRangePercentage.Roll("SpawnHugeTractorBeam");
        m_hugeTractorBeam = beam->GetHandle();
        SendBeamInitData(m_hugeTractorBeam, f.white, f.yellow, f.red);
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage p(MothershipMsg::PurpleInit);
            p.SetArgument(f.purpleTargetRangePercentage);
            entities->SendMsg(m_hugeTractorBeam, p);
        }
        const float position[2] = {at.x, at.y};
        KyGameEntityUtils::ReplicateLocalEntity(beam, position, -100, kHugeTractorBeamTemplate, 1);
        // Publishing asks for authority in addition to being host. The update holds the kind byte
        // and the beam's 32-bit serial, low byte first: 0x01020304 is sent as 04 03 02 01.
        if (HasLocalAuthority())
        {
            uint8_t body[5];
            body[0] = kSyncHugeTractorBeam;
            const uint32_t serial = SyncSerial(m_hugeTractorBeam);
            for (int i = 0; i < 4; ++i)
                body[1 + i] = uint8_t(serial >> (8 * i));
            PublishSync(body, sizeof(body));
        }
    }
    TriggerExpressionEvent(KyHash("tractorbeam"));
    SetEmitterState(kEmitterExtend);
}

// Has two halves for two roles. The host drops beams whose entity has gone, and the machine with
// authority sends the moving beams after the target.
void KyBossMothershipMainStateMachineComponent::UpdateTractorBeams()
{
    if (IsHost())
    {
        const size_t before = m_tractorBeams.size();
        // Walks backwards because erasing shifts just the elements behind the erased one, and
        // those have been visited. Going forwards would skip the beam after each removal.
        for (size_t i = m_tractorBeams.size(); i-- > 0;)
            if (m_tractorBeams[i].entity.Get() == nullptr)
                m_tractorBeams.erase(m_tractorBeams.begin() + std::ptrdiff_t(i));
        // The list is sent again just when it got shorter, not each frame.
        if (m_tractorBeams.size() != before)
            SendTractorBeamsOverNetwork();
    }
    if (GetEntity() == nullptr || !HasLocalAuthority())
        return;
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    for (const tTractorBeam& beam : m_tractorBeams)
    {
        if (!beam.allowDestinationUpdates)
            continue;
        KyEntityMessage destination(MothershipMsg::SetDestinationX);
        // Each beam keeps its offset from the target, so the row moves as one: with the target at
        // 40, a beam with offset -6 heads for 34.
        destination.SetArgument(m_targetPosition.x + beam.offset);
        entities->SendMsg(beam.entity, destination);
    }
}

// Picks one of the phase's formations at random and raises its platforms around the boss. A phase
// index outside the list, a phase without formations and an id with no definition each end in a
// warning and no platforms.
void KyBossMothershipMainStateMachineComponent::SpawnRandomPlatformFormation()
{
    static constexpr const char* kFunction = "KyBossMothershipMainStateMachineComponent::SpawnRandomPlatformFormation";
    if (m_desperationPhaseIndex < 0 || size_t(m_desperationPhaseIndex) >= m_desperationPhases.size())
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction,
              "Trying to spawn platform formation, but formation subset idx is invalid!");
        return;
    }
    const std::vector<KyHash>& ids = m_desperationPhases[size_t(m_desperationPhaseIndex)].platformFormationIds;
    if (ids.empty())
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "Tried selecting platform formation, but no formations stored!");
        return;
    }
    KyRandNumManager& random = *KyRandNumManager::GetInstance();
    // With one id there is nothing to choose, so no random number is drawn. The modulo is safe
    // from a zero divisor because the empty list was turned away above.
    const KyHash id = ids.size() > 1 ? ids[random.Draw() % ids.size()] : ids.front();
    const auto formation = std::find_if(m_settings.formations.begin(), m_settings.formations.end(),
                                        [&](const KyPlatformFormationDef& f) { return f.id == id; });
    if (formation == m_settings.formations.end())
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction,
              "Tried spawning float platform formation, but no formation returned!");
        return;
    }
    const KyEntity* entity = GetEntity();
    if (entity == nullptr || !IsHost())
        return;
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    for (const KyFloatPlatformDef& platform : formation->platforms)
    {
        if (platform.pieces.empty())
            continue;
        // The first piece is the default. It stays chosen when it is the sole one, or if rounding
        // lets the weighted walk below end without a hit.
        const KyPlatformPieceDef* piece = &platform.pieces.front();
        if (platform.pieces.size() > 1)
        {
            // Just the first 20 pieces take part in the draw, both in the total and in the walk.
            // The two loops must use the same n, or the chances would no longer match the weights.
            const size_t n = std::min<size_t>(platform.pieces.size(), 20);
            float total = 0.0f;
            for (size_t i = 0; i < n; ++i)
                total += platform.pieces[i].weight;
            // Draws a point on the summed weights and walks along them. With weights 1 and 3 and r
            // = 2.5, the first piece is too small, r drops to 1.5 and the second is taken. A total
            // of 0 or less gives r = 0, which takes the first piece whose weight is not negative.
            float r = total > 0.0f ? random.RandUnit() * total : 0.0f;
            for (size_t i = 0; i < n; ++i)
            {
                if (platform.pieces[i].weight >= r)
                {
                    piece = &platform.pieces[i];
                    break;
                }
                r -= platform.pieces[i].weight;
            }
        }
        // The clamp keeps a size class from the data inside kPlatformTemplates: -1 becomes 0 and 7
        // becomes 2.
        const int32_t size = std::clamp(piece->sizeClass, 0, 2);
        const float x = entity->GetPosition().x + platform.relativePosition.x;
        const float g = MothershipGroundAt(x, 0.0f);
        KyEntity* spawned = SpawnHazard(kPlatformTemplates[size], Math::KyVector2(x, g), -150);
        if (spawned == nullptr)
            continue;
        if (entities != nullptr)
        {
            // The platform is spawned at ground level and told where to end. The argument is its
            // final y and the result the way there from the ground: a relative y of -2, an endY of
            // -5 and ground at 1 give -7 and -8.
            KyEntityMessage init(MothershipMsg::BoulderInit);
            init.SetArgument(platform.relativePosition.y + formation->endY);
            init.SetResult(platform.relativePosition.y + formation->endY - g);
            entities->SendMsg(spawned->GetHandle(), init);
        }
        const float position[2] = {x, g};
        KyGameEntityUtils::ReplicateLocalEntity(spawned, position, -150, kPlatformTemplates[size], 1);
    }
}

// Spawns the walls just outside the camera's view and gives them targets on both sides of the
// point where the boss will come to rest. It needs a level range and a valid camera view; without
// either no wall appears and nothing is published.
void KyBossMothershipMainStateMachineComponent::CreateArenaWalls()
{
    const KyEntity* entity = GetEntity();
    if (KyLevelUtils::GetLevelRange() == nullptr || entity == nullptr)
        return;
    // Works out the braking distance so that the walls are centred on where the boss stops, not on
    // where it is now. With v = 10 and a deceleration of 5, t is 2 and the travel 20 - 10 = 10;
    // with v = -10 it is -10. Without deceleration the travel is taken as 0.
    const float v = m_horizontalVelocity;
    const float d = m_settings.decel;
    const float t = d > 0.0f ? std::fabs(v) / d : 0.0f;
    const float travel = v > 0.0f ? v * t - 0.5f * d * t * t : v * t + 0.5f * d * t * t;
    const float stopX = entity->GetPosition().x + travel;
    KyBounds2D view;
    if (!KyGameEntityUtils::GetActiveCameraView(view) || !view.m_valid)
        return;
    if (m_settings.leftWallEntity.CStr()[0] != '\0')
    {
        // Set before the spawn call, because a QueryArenaWallSpawnData that arrives during the
        // spawn reads this member. The right wall overwrites it with its own target before it is
        // spawned, so the two calls cannot be merged or reordered.
        m_arenaWallTargetX = stopX - m_settings.wallDistanceFromCenter;
        if (KyEntity* wall = KyRequestSpawnEntityImmediateMessageDefs::Send(m_settings.leftWallEntity.CStr(),
                                                                            view.m_left - 2.5f, 0.0f, 0.0f))
            m_leftWall = wall->GetHandle();
    }
    if (m_settings.rightWallEntity.CStr()[0] != '\0')
    {
        m_arenaWallTargetX = stopX + m_settings.wallDistanceFromCenter;
        if (KyEntity* wall = KyRequestSpawnEntityImmediateMessageDefs::Send(m_settings.rightWallEntity.CStr(),
                                                                            view.m_right + 2.5f, 0.0f, 0.0f))
            m_rightWall = wall->GetHandle();
    }
    m_arenaWallTargetX = 0.0f;
    // The kind byte is followed by two 32-bit serials, low byte first: the left wall in bytes 1 to
    // 4 and the right wall in bytes 5 to 8. Both places are filled whether or not a wall was
    // spawned, so the length stays at 9.
    uint8_t body[9] = {kSyncArenaWalls};
    for (int i = 0; i < 2; ++i)
    {
        const KyEntityHandle& wall = i == 0 ? m_leftWall : m_rightWall;
        const uint32_t serial = SyncSerial(wall);
        for (int b = 0; b < 4; ++b)
            body[1 + 4 * i + b] = uint8_t(serial >> (8 * b));
    }
    PublishSync(body, sizeof(body));
}

void KyBossMothershipMainStateMachineComponent::DestroyArenaWalls()
{
    Destroy(m_leftWall);
    Destroy(m_rightWall);
}

void KyBossMothershipMainStateMachineComponent::SpawnSafetyLid()
{
    // An earlier lid is removed first, so there is one at most. This also empties the handle,
    // which then stays empty if the new spawn fails.
    Destroy(m_safetyLid);
    if (KyEntity* lid = KyRequestSpawnEntityImmediateMessageDefs::Send("boss_mothership_main_orbital_slam_safetylid",
                                                                       0.0f, 0.0f, 0.0f))
        m_safetyLid = lid->GetHandle();
    // The lid starts at the origin with its failsafe collision off; TeleportSafetyLid moves it to
    // where it is needed. If no lid was created this call returns without doing anything.
    SetSafetyLidFailsafeCollision(false);
}

void KyBossMothershipMainStateMachineComponent::TeleportSafetyLid(const Math::KyVector2& at)
{
    if (KyEntity* lid = m_safetyLid.Get())
        lid->Teleport(at, true);
}

void KyBossMothershipMainStateMachineComponent::SetSafetyLidFailsafeCollision(bool enable)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (!m_safetyLid.IsValid() || entities == nullptr)
        return;
    KyEntityMessage message(MothershipMsg::ActivateFixture);
    message.SetArgument(KyStringFixed<64>("failsafephyscollision"));
    message.SetResult(enable);
    entities->SendMsg(m_safetyLid, message);
    // Remembers the last setting that was sent to the lid. It is left alone when there is no lid
    // or no entity manager, so it does not claim a change that was not made.
    m_safetyLidFailsafe = enable;
}
