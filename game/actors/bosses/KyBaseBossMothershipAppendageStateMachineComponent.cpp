/*
 * Moves one appendage of a boss in and out at the side of the screen and reports its fate to a
 * controlling entity. PostInitialize finds that controller by a broadcast; an InitializeForAttack
 * message then stores the attack and picks a side, and the tick can follow a point near the screen
 * edge that moves with the camera. The Begin and Step pairs are for the states, which keep the
 * SpawnGlide between calls. Movement and animation go as messages to the own entity. The stored
 * attack is handed back and cleared when the controller is told that the action finished.
 */
#include "game/actors/bosses/KyBaseBossMothershipAppendageStateMachineComponent.h"

#include <algorithm>

#include <tinyxml2.h>

#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KySpawnPickupItemMessage.h"
#include "game/actors/bosses/KyBossCommonComponent.h"
#include "game/actors/bosses/KyBosses_local.h"
#include "game/actors/bosses/KyMultiPieceArmComponent.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/camera/KyCameraUtils.h"
#include "game/camera/KyGameplayCameraRecords.h"
#include "game/components/KyLevelQueries.h"
#include "game/data/KyGlobalSettings.h"
#include "game/online/KySoundMessage.h"

KY_DEFINE_TYPE_RECORD(KyBaseBossMothershipAppendageStateMachineComponent, KyComponentBase::GetStaticType())

// Named rather than anonymous: the unity build joins this file with the
// other bosses' sources.
namespace AppendageLocal
{
using Base = KyBaseBossMothershipAppendageStateMachineComponent;

// The first six ids are those that HandleMessage takes. The rest are sent from here, to the own
// entity, to the controller or, for SeekAppendageController, to the subscribers.
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t SetSpawnInfo = KyHash::Compute("SetSpawnInfo");
constexpr uint32_t EnableAsCameraTarget = KyHash::Compute("EnableAsCameraTarget");
constexpr uint32_t InitializeForAttack = KyHash::Compute("Appendage.InitializeForAttack");
constexpr uint32_t UpdateControllingEntity = KyHash::Compute("Appendage.UpdateControllingEntity");
constexpr uint32_t IsAppendageBusy = KyHash::Compute("IsAppendageBusy");
constexpr uint32_t SeekAppendageController = KyHash::Compute("SeekAppendageController");
constexpr uint32_t LowHealthReached = KyHash::Compute("AppendageLowHealthReached");
constexpr uint32_t FinishedAttacking = KyHash::Compute("AppendageFinishedAttacking");
constexpr uint32_t PlayBossDeathEffect = KyHash::Compute("BossCommon.PlayBossDeathEffect");
constexpr uint32_t Defeated = KyHash::Compute("Appendage.Defeated");
constexpr uint32_t AllowedToDamage = KyHash::Compute("AllowedToDamageControllingEntity");
constexpr uint32_t ChangeAnimByLabel = KyHash::Compute("ChangeAnimByLabel");
constexpr uint32_t GetCurrentFrameByLabel = KyHash::Compute("GetCurrentFrameByLabel");
constexpr uint32_t GetInternalClipOnClip = KyHash::Compute("GetInternalClipOnClip");
constexpr uint32_t GetRootPosition = KyHash::Compute("GetRootPosition");
constexpr uint32_t IsAnimFinishedByLabel = KyHash::Compute("IsAnimFinishedByLabel");
constexpr uint32_t RotateGlobalByLabel = KyHash::Compute("RotateGlobalByLabel");
constexpr uint32_t MoveRootPosition = KyHash::Compute("MoveRootPosition");
constexpr uint32_t SetRootVisibility = KyHash::Compute("SetRootVisibility");
constexpr uint32_t SetRootFaceDirection = KyHash::Compute("SetRootFaceDirection");
constexpr uint32_t EnableCollision = KyHash::Compute("EnableCollision");
constexpr uint32_t RetriggerSound = KyHash::Compute("retriggersound");
constexpr uint32_t DespawnDueToDeath = KyHash::Compute("RequestDespawnDueToDeath");

// One float of the appendage's XML when present and a number.
void ReadFloat(const tinyxml2::XMLElement* element, const char* name, float& out)
{
    KyStateMachineUtils::ReadXmlFloat(element, name, out);
}

void DrainNothing(void* context, const uint8_t* data, size_t size) { (void)context, (void)data, (void)size; }

// The ground below x, or the largest float where there is none.
float GroundAt(float x) { return KyGameCollisionUtil::CastVerticalRayFromTop(x); }

// The world x of a screen x on the active camera; false without one.
bool ScreenXToWorld(float screenX, float& worldX, float& cameraX)
{
    // Works on a copy of the active camera. On false neither output is written.
    KyCameraOrthographic camera;
    if (!KyCameraUtils::CopyActiveCamera(0.0f, camera))
        return false;
    worldX = camera.ScreenToWorld(Math::KyVector3(screenX, 0.0f, 0.0f)).x;
    cameraX = camera.GetPositionX();
    return true;
}

float DisplayWidth()
{
    float width = 0.0f;
    float height = 0.0f;
    KyCameraOrthographic::GetScreenSize(width, height);
    return width;
}
}  // namespace AppendageLocal

KyBaseBossMothershipAppendageStateMachineComponent::KyBaseBossMothershipAppendageStateMachineComponent(int32_t priority)
    : KyEnemyStateMachineComponent(priority)
{
}

KyBaseBossMothershipAppendageStateMachineComponent::~KyBaseBossMothershipAppendageStateMachineComponent() = default;

// A null element counts as success and leaves the settings alone; an element that the base refuses
// gives false. A float that is absent or not a number keeps its present value.
bool KyBaseBossMothershipAppendageStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    using AppendageLocal::ReadFloat;
    if (!KyComponentBase::ReadXml(element) || element == nullptr)
        return element == nullptr;
    KyStateMachineUtils::ReadXmlBool(element, "iscamtarget", m_settings.isCamTarget);
    ReadFloat(element, "accel", m_settings.accel);
    ReadFloat(element, "decel", m_settings.decel);
    ReadFloat(element, "maxspeed", m_settings.maxSpeed);
    ReadFloat(element, "targetdistthresholdformovement", m_settings.targetDistThresholdForMovement);
    ReadFloat(element, "damagepcttowardsmainmothership", m_settings.damagePctTowardsMainMothership);
    ReadFloat(element, "grounddistforinposition", m_settings.groundDistForInPosition);
    ReadFloat(element, "screenspawnxoffset", m_settings.screenSpawnXOffset);
    ReadFloat(element, "grounddistspawnyoffset", m_settings.groundDistSpawnYOffset);
    ReadFloat(element, "spawninbasetime", m_settings.spawnInBaseTime);
    ReadFloat(element, "spawnoutbasetime", m_settings.spawnOutBaseTime);
    ReadFloat(element, "postattacklingertime", m_settings.postAttackLingerTime);
    KyStateMachineUtils::ReadXmlName(element, "deatheffect", m_settings.deathEffect);
    KyStateMachineUtils::ReadXmlName(element, "deathdestructible", m_settings.deathDestructible);
    KyStateMachineUtils::ReadXmlName(element, "deathdestructibleleft", m_settings.deathDestructibleLeft);
    KyStateMachineUtils::ReadXmlName(element, "deathdestructibleright", m_settings.deathDestructibleRight);
    return true;
}

bool KyBaseBossMothershipAppendageStateMachineComponent::HasLocalAuthority() const
{
    return KyStateMachineUtils::OwnerHasLocalAuthority(*this);
}

// --- life cycle -------------------------------------------------------------------------------

void KyBaseBossMothershipAppendageStateMachineComponent::PostInitialize()
{
    // Calls KyComponentBase directly, past KyEnemyStateMachineComponent, as ReadXml, HandleMessage
    // and RemoveEntity do too.
    KyComponentBase::PostInitialize();
    SubscribePostTick(true);
    float health = 0.0f;
    float maxHealth = 0.0f;
    // The global setting is a fraction of full health: 0.25 with a maximum of 400 gives a
    // threshold of 100. Without the settings or an answer about health, the threshold keeps its
    // initial value.
    if (KyLevelUtils::GetGlobalSettings() != nullptr &&
        KyDamageMessage::QueryHealth(m_owner, m_owner, health, maxHealth))
        m_lowHealthThreshold = maxHealth * KyLevelUtils::GetGlobalSettings()->m_lowHealthThreshold;
    if (m_settings.isCamTarget)
        SetCameraTarget(true, 0.5f);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_owner.IsValid())
    {
        KyEntityMessage seek(AppendageLocal::SeekAppendageController);
        seek.SetArgument(m_owner);
        // The result starts as an empty handle, so with no subscriber to answer, the appendage has
        // no controller until an UpdateControllingEntity message brings one.
        seek.SetResult(KyEntityHandle());
        entities->SendMsgToSubscribers(seek);
        m_controller = seek.GetResult<KyEntityHandle>();
    }
    // A starting side, so that position and facing are defined before the first attack.
    // InitializeForAttack chooses again.
    InitializeForSide(kFaceRight);
}

void KyBaseBossMothershipAppendageStateMachineComponent::RemoveEntity()
{
    // Withdrawn whatever the "iscamtarget" setting says, because an EnableAsCameraTarget message
    // can have switched it on as well.
    SetCameraTarget(false, 0.5f);
    SubscribePostTick(false);
    KyComponentBase::RemoveEntity();
}

// --- messages ---------------------------------------------------------------------------------

int32_t KyBaseBossMothershipAppendageStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    using namespace AppendageLocal;
    switch (message.GetId())
    {
    // The tick is reported as not handled even though its work has been done.
    case PostTick: HandleBasePostTick(message.GetArgument<float>(), message.GetResult<bool>()); return kMsgResultNotHandled;
    // Stores nothing; the reply only says whether the entity exists.
    case SetSpawnInfo: return GetEntity() != nullptr ? kMsgResultHandled : kMsgResultNotHandled;
    case EnableAsCameraTarget:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        SetCameraTarget(message.GetArgument<bool>(), message.GetResult<float>());
        return kMsgResultHandled;
    case InitializeForAttack:
        HandleAppendageInitializeForAttack(message.GetArgument<KyAppendageReInitializeData>());
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultHandled;
    case UpdateControllingEntity:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        m_controller = message.GetArgument<KyEntityHandle>();
        return kMsgResultHandled;
    case IsAppendageBusy:
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        const KyEntity* entity = GetEntity();
        // Visibility is the measure of being busy: a hidden appendage answers kMsgResultNoMatch
        // and so counts as free.
        return entity != nullptr && entity->IsVisible() ? kMsgResultHandled : kMsgResultNoMatch;
    }
    default: return KyComponentBase::HandleMessage(message);
    }
}

// Names the same six ids as the switch above; a new case belongs in both places.
KY_DEFINE_HANDLED_MESSAGES(KyBaseBossMothershipAppendageStateMachineComponent, AppendageLocal::PostTick,
                           AppendageLocal::SetSpawnInfo, AppendageLocal::EnableAsCameraTarget,
                           AppendageLocal::InitializeForAttack, AppendageLocal::UpdateControllingEntity,
                           AppendageLocal::IsAppendageBusy)

bool KyBaseBossMothershipAppendageStateMachineComponent::HandleBasePostTick(float dt, bool skip)
{
    // Returns true when the tick ran and false when it was skipped or there is no entity.
    KyEntity* entity = GetEntity();
    if (entity == nullptr || skip)
        return false;
    // A depth change left for the tick is applied here once, before anything else.
    if (m_depthPending)
    {
        entity->SetDepth(m_pendingDepth);
        m_depthPending = false;
    }
    // Reported once only. Without a valid controller the flag stays clear, so a controller that
    // arrives later is still told.
    if (!m_lowHealthReported && m_controller.IsValid())
    {
        float health = 0.0f;
        float maxHealth = 0.0f;
        // With a threshold of 100, a health of 100 reports and 0 does not, as the dead are
        // announced by NotifyControllerDefeated instead.
        if (KyDamageMessage::QueryHealth(m_owner, m_owner, health, maxHealth) && health > 0.0f &&
            health <= m_lowHealthThreshold)
        {
            m_lowHealthReported = true;
            KyEntityMessage low(AppendageLocal::LowHealthReached);
            if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
                entities->SendMsg(m_controller, low);
        }
    }
    if (m_followInPosition)
        FollowInPosition(dt);
    if (entity->GetAuthorityState() == kEntityAuthorityRemote)
        DrainNetworkEvents();
    return true;
}

// Steers the root towards the in-position point, which is computed anew each tick and therefore
// moves with the camera. Without a camera nothing moves and the velocities are kept.
void KyBaseBossMothershipAppendageStateMachineComponent::FollowInPosition(float dt)
{
    const Math::KyVector2 p = GetRootOrEntityPosition();
    Math::KyVector2 q;
    if (!GetInPositionPoint(q))
        return;
    const AppendageSettings& s = m_settings;
    const float dx = q.x - p.x;
    // Beyond the threshold the speed builds up towards the target, limited by maxSpeed; within it
    // the speed falls to 0 and does not change sign. With dt 0.1, accel 10 and a target far to the
    // right, a speed of 0 becomes 1 and the step is 0.1.
    if (std::abs(dx) > s.targetDistThresholdForMovement)
        m_velocityX = dx > 0.0f ? std::min(m_velocityX + dt * s.accel, s.maxSpeed)
                                : std::max(m_velocityX - dt * s.accel, -s.maxSpeed);
    else
        m_velocityX = dx > 0.0f ? std::max(m_velocityX - dt * s.decel, 0.0f) : std::min(m_velocityX + dt * s.decel, 0.0f);
    // Clamped so that a step never goes away from the target.
    const float stepX = dx > 0.0f ? std::clamp(dt * m_velocityX, 0.0f, s.maxSpeed * dt)
                                  : std::clamp(dt * m_velocityX, -s.maxSpeed * dt, 0.0f);
    const float dy = q.y - p.y;
    if (dy != 0.0f)
        m_velocityY = dy > 0.0f ? std::min(m_velocityY + dt * s.accel, s.maxSpeed)
                                : std::max(m_velocityY - dt * s.accel, -s.maxSpeed);
    else
        m_velocityY = std::max(m_velocityY + dt * s.accel, 0.0f);
    // After the target has changed sides the velocity still points the old way: with dy 2, a
    // velocity of -3, dt 0.1 and accel 10, it becomes -2 and the step of -0.2 is clamped to 0. The
    // root waits until the velocity has turned.
    const float stepY = dy > 0.0f ? std::clamp(dt * m_velocityY, 0.0f, s.maxSpeed * dt)
                                  : std::clamp(dt * m_velocityY, -s.maxSpeed * dt, 0.0f);
    MoveRootPosition(Math::KyVector2(p.x + stepX, p.y + stepY), true);
}

void KyBaseBossMothershipAppendageStateMachineComponent::DrainNetworkEvents()
{
    // The base reads none of its events; it only keeps its cursor moving.
    if (KyComponentNetChannel* channel = KyComponentNetChannel::Get())
        m_eventCursor = KyComponentNetEvents::Replay(*channel, m_owner, uint8_t(GetSerial()), m_eventCursor,
                                                     AppendageLocal::DrainNothing, nullptr);
}

// --- the controller protocol ------------------------------------------------------------------

void KyBaseBossMothershipAppendageStateMachineComponent::HandleAppendageInitializeForAttack(
    const KyAppendageReInitializeData& data)
{
    // Kept until the action finishes, when it goes back to the controller as the result of
    // FinishedAttacking.
    m_attack = data.attack;
    KyLog(kLogStatus, g_logChannelDefault,
          "KyBaseBossMothershipAppendageStateMachineComponent::HandleAppendageInitializeForAttack",
          "[ Appendage ] initializing for attack. attack is %u, valid: %s", m_attack.GetValue(),
          m_attack.IsValid() ? "true" : "false");
    uint8_t side = data.faceDirection;
    // With the camera at 10 and the group at 4 the appendage faces left and thus comes in from the
    // right, the side away from the group. Equal positions give right.
    if (side == 0)
        side = data.cameraX > data.groupX ? kFaceLeft : kFaceRight;
    InitializeForSide(side);
}

void KyBaseBossMothershipAppendageStateMachineComponent::InitializeForSide(uint8_t direction)
{
    if (GetEntity() == nullptr)
        return;
    m_faceDirection = direction;
    // The appendage faces into the screen, so facing right means entering from the left. This must
    // be set before GetInPositionPoint, which reads it to choose the edge.
    m_enterFromLeft = direction == kFaceRight;
    Math::KyVector2 point;
    // A jump, not a continuous move. Without a camera the root stays where it is, but the facing
    // is still sent.
    if (GetInPositionPoint(point))
        MoveRootPosition(point, false);
    KyEntityMessage face(AppendageLocal::SetRootFaceDirection);
    face.SetArgument(direction);
    SendMsgToEntity(face);
}

bool KyBaseBossMothershipAppendageStateMachineComponent::GetInPositionPoint(Math::KyVector2& out) const
{
    if (GetEntity() == nullptr)
        return false;
    // The margin is counted outwards from the edge: below 0 on the left, added to the display
    // width on the right.
    const float screenX = m_enterFromLeft ? -kInPositionScreenMargin : AppendageLocal::DisplayWidth() + kInPositionScreenMargin;
    float x = 0.0f;
    float cameraX = 0.0f;
    if (!AppendageLocal::ScreenXToWorld(screenX, x, cameraX))
        return false;
    out.x = x;
    // The ground is sampled 70 percent of the way from the point to the camera: with x at 0 and
    // the camera at 10, the ray falls at 7. A ground of 20 and a distance of 6 then give a y of
    // 14.
    out.y = AppendageLocal::GroundAt(x + (cameraX - x) * 0.7f) - m_settings.groundDistForInPosition;
    return true;
}

void KyBaseBossMothershipAppendageStateMachineComponent::SetCameraTarget(bool enable, float weight)
{
    if (GetEntity() == nullptr)
        return;
    KyBossCommonComponent::RequestCameraTarget(m_owner, {{}, 0.0f, 0.0f, weight, 20.0f, 30.0f, 0, 0, 1.0f}, enable);
}

// Without a valid controller the stored attack is kept. Otherwise it is sent and cleared, so a
// second call before the next InitializeForAttack reports an empty attack.
void KyBaseBossMothershipAppendageStateMachineComponent::NotifyControllingEntityThatActionFinished()
{
    KyLog(kLogStatus, g_logChannelDefault,
          "KyBaseBossMothershipAppendageStateMachineComponent::NotifyControllingEntityThatActionFinished",
          "[ Appendage ] notifying controlling entity that action finished!");
    if (!m_controller.IsValid())
        return;
    KyEntityMessage finished(AppendageLocal::FinishedAttacking);
    finished.SetArgument(m_owner);
    finished.SetResult(m_attack);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SendMsg(m_controller, finished);
    m_attack = KyHash();
}

// The controller hears FinishedAttacking first and Defeated second, so an attack in progress is
// closed before the appendage is written off. False means that there is no controller to tell.
bool KyBaseBossMothershipAppendageStateMachineComponent::NotifyControllerDefeated()
{
    if (!m_controller.IsValid())
        return false;
    NotifyControllingEntityThatActionFinished();
    KyEntityMessage defeated(AppendageLocal::Defeated);
    defeated.SetArgument(m_owner);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SendMsg(m_controller, defeated);
    return true;
}

// Passes part of the controller's health on to it as damage. Every path returns kMsgResultHandled,
// so the return value does not say whether damage was dealt.
int32_t KyBaseBossMothershipAppendageStateMachineComponent::DamageControllingEntity(const KyEntityHandle& killer)
{
    // Nothing is passed on when the controller itself was the killer. The negated comparison also
    // turns away a percentage that is not a number.
    if ((killer.IsValid() && m_controller.IsValid() && killer == m_controller) ||
        !(m_settings.damagePctTowardsMainMothership > 0.0f) || !m_controller.IsValid())
        return kMsgResultHandled;
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return kMsgResultHandled;
    KyEntityMessage allowed(AppendageLocal::AllowedToDamage);
    // The controller has the last word: any reply other than handled, including none, means no
    // damage.
    if (entities->SendMsg(m_controller, allowed) != kMsgResultHandled)
        return kMsgResultHandled;
    float health = 0.0f;
    float maxHealth = 0.0f;
    KyDamageMessage::QueryHealth(m_owner, m_controller, health, maxHealth);
    // Based on the controller's maximum health, not on what it has left or on the appendage's own:
    // 10 percent of 2000 is 200. A failed health query leaves 0 and so an amount of 0.
    const float amount = m_settings.damagePctTowardsMainMothership / 100.0f * maxHealth;
    const KyEntity* controller = m_controller.Get();
    const Math::KyVector2 at = controller != nullptr
                                   ? Math::KyVector2(controller->GetPosition().x, controller->GetPosition().y)
                                   : Math::KyVector2(0.0f, 0.0f);
    KyDamageMessage::tApplyDamageInfo hit;
    hit.victim = m_controller;
    hit.damage = amount;
    hit.hitPoint = at;
    KyDamageMessage::ApplyDamage(hit);
    return kMsgResultHandled;
}

void KyBaseBossMothershipAppendageStateMachineComponent::SpawnDeathEffect()
{
    if (GetEntity() == nullptr || m_settings.deathEffect.IsEmpty())
        return;
    KyParticleMessageDefs::SpawnEffect(m_owner, m_settings.deathEffect,
                                       "KyBaseBossMothershipAppendageStateMachineComponent::SpawnDeathEffect");
}

// A piece made for the facing side takes precedence over the common one. If only the right one is
// set, an appendage facing left drops the common piece, or nothing when that is empty too.
void KyBaseBossMothershipAppendageStateMachineComponent::SpawnDeathDestructible()
{
    const KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    const KyStringFixed<64>* name = &m_settings.deathDestructible;
    if (m_faceDirection == kFaceRight && !m_settings.deathDestructibleRight.IsEmpty())
        name = &m_settings.deathDestructibleRight;
    else if (m_faceDirection == kFaceLeft && !m_settings.deathDestructibleLeft.IsEmpty())
        name = &m_settings.deathDestructibleLeft;
    if (!name->IsEmpty())
        KyDestructibleMessage::Spawn(name->CStr(), Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y),
                                     Math::KyVector2(0.0f, -3.0f));
}

// The sound's name is a tunable looked up for this entity; an empty one means silence. The play
// handle ends with this method, so the sound is not tracked afterwards.
void KyBaseBossMothershipAppendageStateMachineComponent::PlayRetriggerSound()
{
    KyStringFixed<64> name;
    KyTunableUtils::GetString(m_owner, AppendageLocal::RetriggerSound, KyStringFixed<64>(), name);
    if (name.IsEmpty())
        return;
    KySoundPlayHandle handle;
    KySoundMessage::RequestPlaySound(handle, m_owner, m_owner, name.CStr(), true, false, true);
}

// Overwrites the values read from the XML and keeps no copy of them. The new ground distance also
// moves the end point of PlaceForSpawnIn, and the present velocities are kept.
void KyBaseBossMothershipAppendageStateMachineComponent::SetMovementParameters(const MovementSet& movement)
{
    m_settings.accel = movement.accel;
    m_settings.decel = movement.decel;
    m_settings.maxSpeed = movement.maxSpeed;
    m_settings.groundDistForInPosition = movement.groundDistForInPosition;
    m_settings.targetDistThresholdForMovement = movement.targetDistThresholdForMovement;
}

// --- the arm-control senders ------------------------------------------------------------------

void KyBaseBossMothershipAppendageStateMachineComponent::ChangeAnimByLabel(const char* piece, const char* anim)
{
    // As in the other arm senders, the message goes to the own entity and the piece's label
    // travels in the argument. Where a second value is needed it uses the result slot, so that
    // slot is input here and not an answer.
    KyEntityMessage change(AppendageLocal::ChangeAnimByLabel);
    change.SetArgument(KyStringFixed<64>(piece));
    change.SetResult(KyStringFixed<64>(anim));
    SendMsgToEntity(change);
}

// The frame is preset to 0, so 0 can mean the first value or simply that nobody answered.
uint16_t KyBaseBossMothershipAppendageStateMachineComponent::GetCurrentFrameByLabel(const char* piece)
{
    KyEntityMessage ask(AppendageLocal::GetCurrentFrameByLabel);
    ask.SetArgument(KyStringFixed<64>(piece));
    ask.SetResult(uint16_t(0));
    SendMsgToEntity(ask);
    return ask.GetResult<uint16_t>();
}

// On false worldOrigin is not written, so the caller's value survives a piece or clip that is not
// found.
bool KyBaseBossMothershipAppendageStateMachineComponent::GetInternalClipOnClip(const char* piece, const char* clip,
                                                                               Math::KyVector2& worldOrigin)
{
    KyEntityMessage ask(AppendageLocal::GetInternalClipOnClip);
    ask.SetArgument(tGetInternalClipObject{KyStringFixed<64>(piece), KyStringFixed<64>(clip)});
    ask.SetResult(KyMovieClipRef());
    SendMsgToEntity(ask);
    const KyMovieClipRef found = ask.GetResult<KyMovieClipRef>();
    if (!found.IsValid())
        return false;
    Math::KyVector3 origin(0.0f, 0.0f, 0.0f);
    found.GetWorldPosition(origin);
    worldOrigin = Math::KyVector2(origin.x, origin.y);
    return true;
}

// The caller's value travels out as the argument and is replaced only when the message is taken;
// on false it stays as it was.
bool KyBaseBossMothershipAppendageStateMachineComponent::GetRootPosition(Math::KyVector2& out)
{
    KyEntityMessage ask(AppendageLocal::GetRootPosition);
    ask.SetArgument(out);
    if (SendMsgToEntity(ask) == kMsgResultNotHandled)
        return false;
    out = ask.GetArgument<Math::KyVector2>();
    return true;
}

Math::KyVector2 KyBaseBossMothershipAppendageStateMachineComponent::GetRootOrEntityPosition()
{
    // Without an arm to answer, the entity's world position, its transform
    // brought up to date first when it was moved this tick.
    Math::KyVector2 p;
    if (KyEntity* entity = GetEntity())
        p = Math::KyVector2(entity->GetWorldPosition().x, entity->GetWorldPosition().y);
    // The return value needs no check, since an unanswered request leaves p at the entity's
    // position.
    GetRootPosition(p);
    return p;
}

// The handled status is the answer, so an entity without an arm to reply looks like one whose
// animation is still running.
bool KyBaseBossMothershipAppendageStateMachineComponent::IsHandAnimFinished()
{
    KyEntityMessage ask(AppendageLocal::IsAnimFinishedByLabel);
    ask.SetArgument(KyStringFixed<64>("hand"));
    return SendMsgToEntity(ask) == kMsgResultHandled;
}

void KyBaseBossMothershipAppendageStateMachineComponent::RotateGlobalByLabel(const char* piece, float degrees)
{
    KyEntityMessage rotate(AppendageLocal::RotateGlobalByLabel);
    rotate.SetArgument(KyStringFixed<64>(piece));
    rotate.SetResult(degrees);
    SendMsgToEntity(rotate);
}

// Callers here pass false for continuous when they put the root at a starting place, and true for
// steps along a path.
void KyBaseBossMothershipAppendageStateMachineComponent::MoveRootPosition(const Math::KyVector2& position,
                                                                          bool continuous)
{
    KyEntityMessage move(AppendageLocal::MoveRootPosition);
    move.SetArgument(position);
    move.SetResult(continuous);
    SendMsgToEntity(move);
}

void KyBaseBossMothershipAppendageStateMachineComponent::SetRootVisibility(bool visible)
{
    KyEntityMessage show(AppendageLocal::SetRootVisibility);
    show.SetArgument(visible);
    SendMsgToEntity(show);
}

// --- for the states ---------------------------------------------------------------------------

void KyBaseBossMothershipAppendageStateMachineComponent::PlaceForSpawnIn(float t)
{
    // Places the root at the share t of the way in. The camera and ground are read again on each
    // call, so the path follows a moving camera; x stays at the side's edge and only y is
    // interpolated.
    float screenX = 0.0f;
    if (m_faceDirection == kFaceRight)
        screenX = -m_settings.screenSpawnXOffset;
    else if (m_faceDirection == kFaceLeft)
        screenX = AppendageLocal::DisplayWidth() + m_settings.screenSpawnXOffset;
    float x = 0.0f;
    float cameraX = 0.0f;
    if (!AppendageLocal::ScreenXToWorld(screenX, x, cameraX))
        return;
    const float g = AppendageLocal::GroundAt(cameraX);
    const Math::KyVector2 start(x, g - m_settings.groundDistSpawnYOffset);
    const Math::KyVector2 end(x, g - m_settings.groundDistForInPosition);
    // With the ground at 20 and offsets of 12 for the start and 6 for the end, y runs from 8 to 14
    // and is 11 at t = 0.5. Values outside 0 to 1 are held at the ends.
    if (t <= 0.0f)
        MoveRootPosition(start, false);
    else if (t >= 1.0f)
        MoveRootPosition(end, true);
    else
        MoveRootPosition(Math::KyVector2(x, start.y + (end.y - start.y) * t), true);
}

// A request for the state already on top is ignored, so states can ask on every tick without
// restarting it. The state machine must exist, as m_states is used unchecked.
bool KyBaseBossMothershipAppendageStateMachineComponent::ChangeStateIfDifferent(const char* name)
{
    const char* top = m_states->GetTopStateName();
    if (top != nullptr && std::strcmp(top, name) == 0)
        return false;
    m_states->ChangeState(name, 0.0f, false);
    return true;
}

void KyBaseBossMothershipAppendageStateMachineComponent::SendOwn(uint32_t id)
{
    KyEntityMessage message(id);
    message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    SendMsgToEntity(message);
}

void KyBaseBossMothershipAppendageStateMachineComponent::EnableMainHit(bool enable)
{
    KyEntityMessage collision(AppendageLocal::EnableCollision);
    collision.SetArgument(KyStringFixed<64>("mainhit"));
    collision.SetResult(enable);
    SendMsgToEntity(collision);
}

void KyBaseBossMothershipAppendageStateMachineComponent::SetBodyActive(bool active)
{
    if (KyComponentCollision* collision = GetCollision())
        collision->GetInterface().SetBodyActive(active);
}

void KyBaseBossMothershipAppendageStateMachineComponent::DisableGravityAndGroundMask()
{
    KyComponentCollision* collision = GetCollision();
    if (collision == nullptr)
        return;
    // The flag comes first so that UpdateGravityScale works from the new value.
    collision->m_gravityEnabled = false;
    collision->UpdateGravityScale();
    collision->GetInterface().SetVolumeMaskBits(0, 2, false);
}

// Also ends the current attack, because NotifyControllerDefeated sends FinishedAttacking before
// Defeated. With no controller the first two steps still run.
void KyBaseBossMothershipAppendageStateMachineComponent::AnnounceDeath()
{
    SendOwn(AppendageLocal::PlayBossDeathEffect);
    KyArmoryMessage::RequestStopBurstFire(this, m_owner);
    NotifyControllerDefeated();
}

void KyBaseBossMothershipAppendageStateMachineComponent::StartDeathSpin()
{
    KyComponentCollision* collision = GetCollision();
    if (GetEntity() == nullptr || collision == nullptr)
        return;
    collision->GetInterface().SetVolumeCategoryBits(0, 1, false);
    const float u = KyRandNumManager::GetInstance()->RandUnit();
    // Centres the spin on zero: u from 0 to 1 maps to -0.02 to 0.02, for example 0.75 to 0.01, so
    // it can turn either way.
    collision->SetAngularVelocity(u * 0.04f - 0.02f);
}

// The root is placed before it is made visible; the other way round it would show for a moment at
// its old position.
void KyBaseBossMothershipAppendageStateMachineComponent::BeginSpawnIn(SpawnGlide& glide)
{
    SetBodyActive(true);
    glide.timer = glide.duration = m_settings.spawnInBaseTime;
    PlaceForSpawnIn(0.0f);
    SetRootVisibility(true);
    PlayRetriggerSound();
}

// Returns true once the end is reached, and the caller should then stop stepping. With a duration
// of 2 and 1.5 left, t is 0.25. A spawn time of 0 finishes on the first step.
bool KyBaseBossMothershipAppendageStateMachineComponent::StepSpawnIn(SpawnGlide& glide, float dt)
{
    glide.timer -= dt;
    if (glide.timer <= 0.0f)
    {
        PlaceForSpawnIn(1.0f);
        return true;
    }
    PlaceForSpawnIn(glide.duration > 0.0f ? (glide.duration - glide.timer) / glide.duration : 0.0f);
    return false;
}

// Start and ground are recorded once, so unlike the way in, the way out ignores later camera
// movement. BeginSpawnOut must therefore run before StepSpawnOut. Without a camera the ground is
// taken at x = 0.
void KyBaseBossMothershipAppendageStateMachineComponent::BeginSpawnOut(SpawnGlide& glide)
{
    glide.start = GetRootOrEntityPosition();
    KyCameraOrthographic camera;
    const float cameraX = KyCameraUtils::CopyActiveCamera(0.0f, camera) ? camera.GetPositionX() : 0.0f;
    glide.groundY = AppendageLocal::GroundAt(cameraX);
    glide.timer = glide.duration = m_settings.spawnOutBaseTime;
    MoveRootPosition(glide.start, false);
}

bool KyBaseBossMothershipAppendageStateMachineComponent::StepSpawnOut(SpawnGlide& glide, float dt)
{
    // The same height above the ground as the start of the way in, but straight above or below
    // where the appendage was, not at the screen edge.
    const Math::KyVector2 hidden(glide.start.x, glide.groundY - m_settings.groundDistSpawnYOffset);
    glide.timer -= dt;
    if (glide.timer <= 0.0f)
    {
        MoveRootPosition(hidden, true);
        return true;
    }
    // From a y of 14 to a hidden y of 8, a quarter of the time gives 12.5.
    const float t = glide.duration > 0.0f ? (glide.duration - glide.timer) / glide.duration : 0.0f;
    if (t <= 0.0f)
        MoveRootPosition(glide.start, false);
    else if (t >= 1.0f)
        MoveRootPosition(hidden, true);
    else
        MoveRootPosition(Math::KyVector2(glide.start.x, glide.start.y + (hidden.y - glide.start.y) * t), true);
    return false;
}

// Starts the spin and the optional clip first, then the debris, and tells the controller last,
// when everything on the appendage's own side is under way. A null playClip just skips the clip.
void KyBaseBossMothershipAppendageStateMachineComponent::BeginDeath(
    void (*playClip)(KyBaseBossMothershipAppendageStateMachineComponent&), bool leavesDebris)
{
    StartDeathSpin();
    if (playClip != nullptr)
        playClip(*this);
    if (leavesDebris)
    {
        SpawnDeathEffect();
        SpawnDeathDestructible();
    }
    AnnounceDeath();
}

// With waitForClip the call does nothing while the animation runs, so it has to be repeated until
// it stops. No record is kept of the request, so each later call that passes the check sends it
// again.
void KyBaseBossMothershipAppendageStateMachineComponent::FinishDeath(bool waitForClip)
{
    if (GetEntity() == nullptr || (waitForClip && !KyGameEntityUtils::IsEntityAnimationStopped(m_owner)))
        return;
    SendOwn(AppendageLocal::DespawnDueToDeath);
}
