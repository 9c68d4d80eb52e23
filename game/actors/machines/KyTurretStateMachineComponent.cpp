/*
 * Turns the messages sent to the turret into changes of its state stack and leaves the acting to
 * the states. PostInitialize fills the stack, so it has to run before ticks and messages can do
 * useful work. Tick runs the stack and then fades the hurt flash. HandleMessage changes the state
 * itself for death, melee and spawning, but passes shoot and teleport notices to the top state.
 * The settings read from XML stay on the component, where the states read them.
 */
#include "game/actors/machines/KyTurretStateMachineComponent.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/machines/KyMachines_local.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "game/actors/KyEquipmentDisplayData.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/machines/KyTurretStates_local.h"
#include "game/online/KyHealthUtils.h"

KY_DEFINE_TYPE_RECORD(KyTurretStateMachineComponent, KyComponentBase::GetStaticType())

namespace
{
namespace TurretMsg
{
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t SetSpawnInfo = KyHash::Compute("SetSpawnInfo");
constexpr uint32_t InformHurt = KyHash::Compute("Damage.InformHurt");
constexpr uint32_t InformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t StartShoot = KyHash::Compute("EnemyControlStartShoot");
constexpr uint32_t RequestMelee = KyHash::Compute("RequestMeleeAttackState");
constexpr uint32_t InformTeleport = KyHash::Compute("InformTeleport");
constexpr uint32_t StatusEffectRequestState = KyHash::Compute("StatusEffectRequestState");
constexpr uint32_t ApplyStatModifier = KyHash::Compute("ApplyStatModifier");
constexpr uint32_t ControlSpawn = KyHash::Compute("EnemyControlSpawn");
constexpr uint32_t DespawnDueToDeath = KyHash::Compute("RequestDespawnDueToDeath");
constexpr uint32_t DespawnDueToCustom = KyHash::Compute("RequestDespawnDueToCustom");
}  // namespace TurretMsg
}  // namespace

KyTurretStateMachineComponent::KyTurretStateMachineComponent() = default;

KyTurretStateMachineComponent::~KyTurretStateMachineComponent() = default;

KyComponentBase* KyTurretStateMachineComponent::Create() { return CreateBody<KyTurretStateMachineComponent>(); }

KyComponentBase* KyTurretStateMachineComponent::Clone(const KyComponentBase* source)
{
    return CloneBody<KyTurretStateMachineComponent>(source);
}

// Copies just the values that ReadXml fills. The aim time delta, shots per attack, hurt flash and
// shot count keep their starting values in a clone. A new XML setting has to be added in both
// methods, or clones lose it.
void KyTurretStateMachineComponent::CopySettings(const KyTurretStateMachineComponent& from)
{
    m_aimTime = from.m_aimTime;
    m_shotCooldown = from.m_shotCooldown;
    m_aimMaxDistance = from.m_aimMaxDistance;
    m_useBeam = from.m_useBeam;
    m_artFacingRight = from.m_artFacingRight;
}

bool KyTurretStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    // No element means that the defaults stay, which is a success and not an error.
    if (element == nullptr)
        return true;
    KyStateMachineUtils::ReadXmlFloat(element, "aimtime", m_aimTime);
    KyStateMachineUtils::ReadXmlFloat(element, "shotcooldown", m_shotCooldown);
    KyStateMachineUtils::ReadXmlFloat(element, "aimmaxdistance", m_aimMaxDistance);
    KyStateMachineUtils::ReadXmlBool(element, "usebeam", m_useBeam);
    KyStateMachineUtils::ReadXmlBool(element, "artfacingright", m_artFacingRight);
    KyComponentBase::ReadXml(element);
    return true;
}

float KyTurretStateMachineComponent::AimAngle(bool artFacingRight, bool lob)
{
    if (artFacingRight)
        return lob ? 30.0f : 0.0f;
    // The left angles mirror the right ones: 180 - 0 = 180 and 180 - 30 = 150.
    return lob ? 150.0f : 180.0f;
}

float KyTurretStateMachineComponent::FacedScaleX(float scaleX, uint8_t side, bool artFacingRight)
{
    // With the art facing right a positive scale faces right; with it facing
    // left a positive scale faces left.
    const bool facesRight = artFacingRight ? scaleX > 0.0f : scaleX < 0.0f;
    const bool facesLeft = artFacingRight ? scaleX < 0.0f : scaleX > 0.0f;
    // With the art facing right, a scale of 1.5 and side 1 gives -1.5; asking for side 1 again
    // keeps -1.5, so repeated calls do not flip back and forth. The size of the scale is kept. At
    // 0 neither flag is true, so 0 comes back as it is.
    if ((side == 1 && facesRight) || (side == 2 && facesLeft))
        return -scaleX;
    return scaleX;
}

KyTurretStateMachineComponent::StateBase* KyTurretStateMachineComponent::GetTopState() const
{
    return TopStateAs<StateBase>();
}

void KyTurretStateMachineComponent::RequestDespawn(bool dead)
{
    KyEntityMessage message(dead ? TurretMsg::DespawnDueToDeath : TurretMsg::DespawnDueToCustom);
    SendMsgToEntity(message);
}

// --- life cycle ---------------------------------------------------------------------------

void KyTurretStateMachineComponent::PostInitialize()
{
    // Paired with the call in RemoveEntity; keep the two together.
    SubscribePostTick(true);
    BuildStates();
    if (KyComponentCollision* collision = GetCollision())
    {
        collision->m_characterMotion = true;
        collision->UpdateGravityScale();
        const KyEntity* entity = m_owner.Get();
        // An entity without movement stats keeps the speed limits its collision component already
        // has.
        if (const auto* stats = entity->GetComponent<KyMovementStatsComponent>())
        {
            collision->m_maxFallSpeed = stats->GetMaxFallSpeed();
            collision->m_maxRiseSpeed = stats->GetMaxUpSpeed();
            collision->m_maxMoveSpeed = stats->GetMaxHorzSpeed();
        }
    }
}

void KyTurretStateMachineComponent::RemoveEntity()
{
    SubscribePostTick(false);
    KyComponentBase::RemoveEntity();
}

void KyTurretStateMachineComponent::Tick(float dt)
{
    m_states->Update(dt);
    // The tint is set every tick, also at 0, so the last flash never stays.
    m_hurtFlash = KyStateMachineUtils::UpdateHurtFlash(m_owner, m_hurtFlash, kHurtFlashFallPerSecond, dt);
}

// --- messages -----------------------------------------------------------------------------

int32_t KyTurretStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    // The condition groups as "no valid owner, or a true result", so the message counts as handled
    // only with a valid owner and a false result. No other work is done for it here.
    if (id == TurretMsg::PostTick)
        return !m_owner.IsValid() || message.GetResult<bool>() ? kMsgResultNotHandled : kMsgResultHandled;
    if (id == TurretMsg::SetSpawnInfo)
    {
        // Finding "spawn" shows that BuildStates has filled the stack; spawn info that comes
        // earlier is acknowledged without a state change. Afterwards any top state other than
        // "idle" is left, not only "spawn".
        if (m_states->FindState("spawn") != nullptr && !m_states->IsTopState("idle"))
            m_states->ChangeState("idle", 0.0f, false);
        return kMsgResultHandled;
    }
    if (id == TurretMsg::InformHurt)
    {
        // A new hit sets the flash back to 0.7 instead of adding to it. At a fall of 3.0 per
        // second it lasts about 0.7 / 3.0 = 0.23 seconds.
        m_hurtFlash = kHurtFlashStart;
        return kMsgResultHandled;
    }
    if (id == TurretMsg::InformDeath)
    {
        // Also when dying already: the stack skips a change to the top's own
        // name, so the death state is left and entered again in place and
        // its animation and delay start over.
        if (StateBase* top = GetTopState(); top != nullptr && m_states->IsTopState("death"))
        {
            top->OnExit("death");
            top->OnEnter("death");
        }
        else
            m_states->ChangeState("death", 0.0f, true);
        return kMsgResultHandled;
    }
    if (id == TurretMsg::StartShoot)
    {
        // The top state decides what a request means: "idle" answers by changing to "shoot". That
        // lets the AI repeat its request every tick.
        if (StateBase* top = GetTopState())
            top->OnStartShoot();
        return kMsgResultHandled;
    }
    if (id == TurretMsg::RequestMelee)
        return HandleMeleeRequest(message);
    if (id == TurretMsg::InformTeleport)
    {
        if (StateBase* top = GetTopState())
            top->OnTeleport();
        return kMsgResultHandled;
    }
    if (id == TurretMsg::StatusEffectRequestState)
        return HandleStatusEffect(message);
    // The result slot is an input here: true passes the sign +1 for a modifier being applied,
    // false passes -1 for one being removed.
    if (id == TurretMsg::ApplyStatModifier)
        // The turret takes the aim time back when the modifier is removed.
        return ApplyShooterStat(message.GetPointerArgument<KyStatModifier>(), message.GetResult<bool>() ? 1.0f : -1.0f,
                                m_aimTimeDelta, m_shotsPerAttack);
    if (id == TurretMsg::ControlSpawn)
    {
        const KyControlEnemyMessage::tSpawnData spawn = KyControlEnemyMessage::GetSpawnData(message);
        // The message itself names the state to enter, so spawn data has to use the names
        // registered in BuildStates.
        m_states->ChangeState(spawn.spawnName.CStr(), 0.0f, false);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// Repeats the ids that HandleMessage branches on; a new branch there needs its id here too.
KY_DEFINE_HANDLED_MESSAGES(KyTurretStateMachineComponent, TurretMsg::PostTick, TurretMsg::SetSpawnInfo,
                           TurretMsg::InformHurt, TurretMsg::InformDeath, TurretMsg::StartShoot, TurretMsg::RequestMelee,
                           TurretMsg::InformTeleport, TurretMsg::StatusEffectRequestState, TurretMsg::ApplyStatModifier,
                           TurretMsg::ControlSpawn)

int32_t KyTurretStateMachineComponent::HandleMeleeRequest(KyEntityMessage& message)
{
    const KyComponentCollision* collision = GetCollision();
    // A blow needs a living turret that stands on the ground; without a collision component the
    // ground cannot be checked, so the request is refused.
    if (!KyHealthUtils::IsAlive(m_owner) || collision == nullptr || !collision->IsOnGround())
        return kMsgResultNotHandled;
    // The cast is unchecked and relies on BuildStates registering a StateMeleeAttack under this
    // name.
    auto* melee = static_cast<StateMeleeAttack*>(m_states->FindState("meleeattack"));
    if (melee == nullptr)
        return 0;
    // Set before the change, because the state's OnEnter plays this label. A label the clip lacks
    // does not stop the change: the state then plays nothing and asks for "idle" on its first
    // tick.
    melee->SetLabel(message.GetArgument<KyStringFixed<64>>());
    m_states->ChangeState("meleeattack", 0.0f, false);
    return kMsgResultHandled;
}

int32_t KyTurretStateMachineComponent::HandleStatusEffect(KyEntityMessage& message)
{
    // A dead turret takes no status effect, so an effect cannot pull it out of its death state.
    if (!KyStateMachineUtils::IsOwnerAlive(*this))
        return kMsgResultNotHandled;
    bool on = false;
    // ReadStatusChange also fills "on". A message without a change does nothing but still counts
    // as handled.
    if (const KyStatusEffectStateChange* change = ReadStatusChange(message, on))
        ApplyStatusState(*change, on, "idle", false);
    return kMsgResultHandled;
}

