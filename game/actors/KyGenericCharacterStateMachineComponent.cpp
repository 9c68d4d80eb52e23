/*
 * Runs a character through a stack of named states. Messages feed control input, hurts and pushes
 * to the top state or switch states, and Tick advances the stack, ages the particle and hurt
 * flash, and finishes with the network step. When sending, accepted input gathers in m_net.current
 * and m_netFlags and leaves as small byte events; when replaying, such events return as control
 * messages or direct state changes. PostInitialize builds the states, so it has to run before
 * ticks and messages can have much effect.
 */
#include "game/actors/KyGenericCharacterStateMachineComponent.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include <tinyxml2.h>

#include "engine/anim/KyParticleUtil.h"
#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/physics/KyCollisionMaterial.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyCharacterCombat_local.h"
#include "game/actors/KyEquipmentDisplayData.h"
#include "game/actors/KyGameEntityUtils_display.h"
#include "game/actors/KyGenericCharacterStates.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/online/KySoundMessage.h"
#include "game/data/KyStatusEffectTypes.h"
#include "game/data/KyWeaponRecords.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyParticleEmitterComponent.h"

KY_DEFINE_TYPE_RECORD(KyGenericCharacterStateMachineComponent, KyComponentBase::GetStaticType())

namespace
{
namespace GenericMsg
{
using namespace KyStateMachineUtils::CharacterMsg;
constexpr uint32_t SetNonAuthoritativePrediction = KyHash::Compute("SetNonAuthoritativePrediction");
constexpr uint32_t DespawnDueToDeath = KyHash::Compute("RequestDespawnDueToDeath");
constexpr uint32_t DespawnDueToDistance = KyHash::Compute("RequestDespawnDueToDistance");
}  // namespace GenericMsg

// The position in this table is the index into m_accel, so the order must match the component's
// acceleration indices.
constexpr const char* kGenericAccelNames[KyGenericCharacterStateMachineComponent::kAccelCount] = {
    "idle", "run", "jump", "explodepush", "slide", "tumblemin", "tumblemax", "tumbleground"};

void ReadGenericText(const tinyxml2::XMLElement* element, const char* name, KyStringFixed<64>& out)
{
    // An absent element keeps the current text, while an element without text clears it.
    if (const tinyxml2::XMLElement* child = element->FirstChildElement(name))
        out = child->GetText() != nullptr ? child->GetText() : "";
}

void ReadGenericFloat(const tinyxml2::XMLElement* element, const char* name, float& out)
{
    if (const tinyxml2::XMLElement* child = element->FirstChildElement(name))
        KySerialize::FromXML(child, out);
}

// Writes the float's bits low byte first, whatever the host's byte order, and moves the write
// position on by four. 1.0f has the bits 0x3F800000 and is written as 00 00 80 3F.
void WriteGenericF32(uint8_t* out, size_t& at, float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out[at++] = uint8_t(bits >> shift);
}

// Inverse of WriteGenericF32. It checks no length, so the caller must make sure that four bytes
// exist from the given position.
float ReadGenericF32(const uint8_t* data, size_t at)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= uint32_t(data[at + size_t(i)]) << (8 * i);
    return std::bit_cast<float>(bits);
}
}  // namespace

KyGenericCharacterStateMachineComponent::KyGenericCharacterStateMachineComponent(int32_t priority)
    : KyComponentBase(priority), m_states(std::make_unique<KyStateStack>())
{
}

KyGenericCharacterStateMachineComponent::~KyGenericCharacterStateMachineComponent() = default;

KyComponentBase* KyGenericCharacterStateMachineComponent::Create()
{
    return new (std::nothrow) KyGenericCharacterStateMachineComponent();
}

KyComponentBase* KyGenericCharacterStateMachineComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        // Only settings are copied. The copy has its own empty state stack, and its states are
        // built when it is initialised, so no state object is shared between two characters.
        const auto* from = static_cast<const KyGenericCharacterStateMachineComponent*>(source);
        auto* to = static_cast<KyGenericCharacterStateMachineComponent*>(copy);
        std::copy(std::begin(from->m_accel), std::end(from->m_accel), std::begin(to->m_accel));
        to->m_explodePushForceMultiplier = from->m_explodePushForceMultiplier;
        to->m_runSound = from->m_runSound;
        to->m_jumpSound = from->m_jumpSound;
        to->m_jumpCue = from->m_jumpCue;
        to->m_attackCue = from->m_attackCue;
        to->m_landCue = from->m_landCue;
        to->m_idleAnim = from->m_idleAnim;
        to->m_deathAnim = from->m_deathAnim;
        to->m_runAnim = from->m_runAnim;
        to->m_jumpAnim = from->m_jumpAnim;
        to->m_landAnim = from->m_landAnim;
    }
    return copy;
}

bool KyGenericCharacterStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    // A missing element counts as success here and leaves the defaults in place.
    if (element == nullptr)
        return true;
    KyComponentBase::ReadXml(element);
    if (const tinyxml2::XMLElement* accel = element->FirstChildElement("accel"))
        for (int32_t i = 0; i < kAccelCount; ++i)
            ReadGenericFloat(accel, kGenericAccelNames[i], m_accel[i]);
    ReadGenericFloat(element, "explodepushforcemultiplier", m_explodePushForceMultiplier);
    ReadGenericText(element, "runsound", m_runSound);
    ReadGenericText(element, "jumpsound", m_jumpSound);
    ReadGenericText(element, "jumpcue", m_jumpCue);
    ReadGenericText(element, "attackcue", m_attackCue);
    ReadGenericText(element, "landcue", m_landCue);
    ReadGenericText(element, "idleanim", m_idleAnim);
    ReadGenericText(element, "deathanim", m_deathAnim);
    ReadGenericText(element, "runanim", m_runAnim);
    ReadGenericText(element, "jumpanim", m_jumpAnim);
    ReadGenericText(element, "landanim", m_landAnim);
    return true;
}

// --- owner parts ----------------------------------------------------------------

KyComponentCollision* KyGenericCharacterStateMachineComponent::GetCollision() const
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    return entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
}

KyMovementStatsComponent* KyGenericCharacterStateMachineComponent::GetMovementStats() const
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    return entity != nullptr ? entity->GetComponent<KyMovementStatsComponent>() : nullptr;
}

bool KyGenericCharacterStateMachineComponent::IsOwnerAlive() const { return KyHealthUtils::IsAlive(m_owner); }

const char* KyGenericCharacterStateMachineComponent::GetTopStateName() const { return m_states->GetTopStateName(); }

KyGenericCharacterStateMachineComponent::StateBase* KyGenericCharacterStateMachineComponent::GetTopState() const
{
    // The cast is unchecked, so whatever goes onto this stack must derive from StateBase.
    return static_cast<StateBase*>(m_states->GetTopState());
}

KyGenericCharacterStateMachineComponent::StateBase* KyGenericCharacterStateMachineComponent::FindState(
    const char* name) const
{
    return static_cast<StateBase*>(m_states->FindState(name));
}

// --- life -----------------------------------------------------------------------

void KyGenericCharacterStateMachineComponent::PostInitialize()
{
    // The flag prevents a second subscription if initialisation runs again, and tells RemoveEntity
    // whether there is one to undo.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && !m_subscribed)
    {
        entities->SubscribeToMsg(m_owner, GenericMsg::PostTick);
        m_subscribed = true;
    }
    BuildStates();
    if (KyComponentCollision* collision = GetCollision())
    {
        collision->m_characterMotion = true;
        collision->UpdateGravityScale();
        collision->SetPushVectorLockBits(KyComponentCollision::kPushVectorLockIgnore, true);
        // The speed limits are copied into the body at initialisation. Without a stats component
        // the body keeps its own limits.
        if (const KyMovementStatsComponent* stats = GetMovementStats())
        {
            collision->m_maxFallSpeed = stats->GetMaxFallSpeed();
            collision->m_maxRiseSpeed = stats->GetMaxUpSpeed();
            collision->m_maxMoveSpeed = stats->GetMaxHorzSpeed();
        }
    }
    KyEntityMessage prediction(GenericMsg::SetNonAuthoritativePrediction);
    prediction.SetArgument(true);
    prediction.SetResult(true);
    SendMsgToEntity(prediction);
}

void KyGenericCharacterStateMachineComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
        entities->UnSubscribeToMsg(m_owner, GenericMsg::PostTick);
    m_subscribed = false;
    // Sounds still held by the entity are stopped before the base class tears down, and each
    // handle is emptied so it cannot be used to stop the same sound twice.
    for (KySoundPlayHandle* handle : {&m_runSoundHandle, &m_jumpSoundHandle, &m_otherSoundHandle})
    {
        if (!handle->IsEmpty())
            KySoundMessage::RequestStopSound(m_owner, m_owner, *handle);
        *handle = KySoundPlayHandle();
    }
    m_attachedParticle = nullptr;
    m_attachedParticleTime = 0.0f;
    KyComponentBase::RemoveEntity();
}

void KyGenericCharacterStateMachineComponent::Tick(float dt)
{
    // Has to be set before the states run, because SetMoveSpeed turns acceleration into a step
    // with it.
    m_frameTime = dt;
    m_states->Update(dt);
    if (m_attachedParticle != nullptr)
    {
        // Counts down the attached effect's time and removes the effect when it reaches zero.
        m_attachedParticleTime -= dt;
        if (m_attachedParticleTime <= 0.0f)
            SetAttachedParticle(nullptr, 0.0f);
    }
    UpdateHurtFlash(dt);
    // Runs last so that input and flags raised during this tick's state update can be sent in the
    // same tick.
    UpdateNetwork();
}

void KyGenericCharacterStateMachineComponent::UpdateHurtFlash(float dt)
{
    // An orange flash that fades back to no tint.
    m_hurtFlash = KyStateMachineUtils::UpdateHurtFlash(m_owner, m_hurtFlash, kHurtFlashFallPerSecond, dt);
}

// --- operations the states use ------------------------------------------------------

void KyGenericCharacterStateMachineComponent::SetMoveSpeed(float target)
{
    // Moves the horizontal speed towards a target by at most one frame's step, so a state has to
    // call this repeatedly to reach it. The step is m_acceleration times the current frame time.
    KyComponentCollision* collision = GetCollision();
    if (collision == nullptr)
        return;
    float step = m_acceleration * m_frameTime;
    // Turning round gets half as much step again. The test is on the product of speed and target:
    // moving at 20 with target -200 gives -4000 and qualifies, while 0.02 with the same target
    // gives -4 and does not.
    if (std::fabs(target) > 0.000001f && collision->GetLinearVelocity().x * target < -8.0f)
        step *= 1.5f;
    // A slow factor scales the target fully but the step only by its square root: at 0.25 a target
    // of 200 becomes 50 and the step is halved. A factor of zero or less is ignored, which also
    // keeps the square root defined.
    if (const KyMovementStatsComponent* stats = GetMovementStats(); stats != nullptr && stats->GetSlowFactor() > 0.0f)
    {
        target *= stats->GetSlowFactor();
        step *= std::sqrt(stats->GetSlowFactor());
    }
    collision->ApproachMoveSpeed(target, step);
}

// Holds at most one attached effect. The previous one is taken off the emitter first, since its
// pointer is about to be overwritten and nothing else here could remove it later. Passing null
// just clears the slot.
void KyGenericCharacterStateMachineComponent::SetAttachedParticle(KyParticleEffect* effect, float seconds)
{
    if (m_attachedParticle != nullptr)
    {
        const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
        if (auto* emitter = entity != nullptr ? entity->GetComponent<KyParticleEmitterComponent>() : nullptr)
            emitter->RemoveEffect(m_attachedParticle);
    }
    m_attachedParticle = effect;
    m_attachedParticleTime = effect != nullptr ? seconds : 0.0f;
}

void KyGenericCharacterStateMachineComponent::RequestDespawn(bool dueToDeath)
{
    KyEntityMessage despawn(dueToDeath ? GenericMsg::DespawnDueToDeath : GenericMsg::DespawnDueToDistance);
    SendMsgToEntity(despawn);
}

void KyGenericCharacterStateMachineComponent::ChangeState(const char* name, bool immediate)
{
    // A state that is already on top is not entered again, so repeated requests, such as one each
    // frame, do not restart it.
    const char* top = m_states->GetTopStateName();
    if (top != nullptr && std::strcmp(top, name) == 0)
        return;
    m_states->ChangeState(name, 0.0f, immediate);
}

void KyGenericCharacterStateMachineComponent::ChangeMovementState(const char* name)
{
    // Acts as a filter: only the three basic movement states can be reached this way, and other
    // names are silently ignored.
    if (std::strcmp(name, "idle") != 0 && std::strcmp(name, "run") != 0 && std::strcmp(name, "jump") != 0)
        return;
    ChangeState(name, false);
}

// --- messages -------------------------------------------------------------------

int32_t KyGenericCharacterStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    // Routes each message to the top state or to a handler below; ids not tested here go to the
    // base class. The top state may be null, so it is checked before each use.
    const uint32_t id = message.GetId();
    if (id == GenericMsg::ControlMove)
    {
        if (const auto* move = message.GetPointerArgument<KyControlCharacterMessage::tControlData>())
        {
            if (StateBase* top = GetTopState())
                top->OnControlMove(*move);
            // Kept for the network step, which compares it with the last move sent.
            m_net.current = *move;
        }
        return kMsgResultHandled;
    }
    if (id == GenericMsg::InformHurt)
    {
        // The flash starts even when the message carries no damage details; only the push below
        // needs them.
        m_hurtFlash = kHurtFlashStart;
        if (const auto* info = message.GetPointerArgument<KyDamageMessage::tApplyDamageInfo>())
        {
            // Damage sets the push strength within fixed bounds. A damage of 50 is cut to 10, so a
            // direction of (1, 0) yields a hurt velocity of (15, 0).
            const float force = std::clamp(info->damage, 0.015625f, 10.0f);
            // A direction that is not finite leaves the previous hurt velocity in place, so it
            // cannot spread into the body's motion.
            if (std::isfinite(info->direction.x) && std::isfinite(info->direction.y))
            {
                m_hurtVelocity = Math::KyVector2(force * info->direction.x * 1.5f, force * info->direction.y * 1.5f);
                if (KyComponentCollision* collision = GetCollision(); collision != nullptr && m_pushHurtIntoMotion)
                    collision->AddMoveSpeed(m_hurtVelocity.x);
            }
        }
        return kMsgResultHandled;
    }
    if (id == GenericMsg::InformDeath)
    {
        if (StateBase* top = GetTopState())
            top->OnDeath(message.GetArgument<KyEntityHandle>());
        return kMsgResultHandled;
    }
    if (id == GenericMsg::PostTick)
        return HandlePostTick(message.GetArgument<float>(), message.GetResult<bool>());
    if (id == GenericMsg::StatusEffectRequestState)
        return HandleStatusEffectState(message.GetArgument<bool>(),
                                       message.GetResult<const KyStatusEffectStateChange*>());
    if (id == GenericMsg::ControlJump)
    {
        // Cleared before the state is asked, so a plain jump cannot pick up the launch data of an
        // earlier aimed one.
        m_aimedJumpValid = false;
        // The jump is flagged for peers only if the top state accepted it; a refused jump is not
        // sent.
        if (StateBase* top = GetTopState(); top != nullptr && top->OnControlJump())
            RaiseNetFlag(kNetJump);
        return kMsgResultHandled;
    }
    if (id == GenericMsg::SendAimedJump)
    {
        // The launch data may arrive by pointer or by value.
        if (const auto* jump = message.GetPointerArgument<KyLaunchDataTypes::LaunchDataForLaunchCalculation>())
            m_aimedJump = *jump;
        else
            m_aimedJump = message.GetArgument<KyLaunchDataTypes::LaunchDataForLaunchCalculation>();
        m_aimedJumpValid = m_aimedJump.IsValid();
        // Launch data that fails its validity check still allows a jump, but it is flagged to
        // peers as a plain one.
        if (StateBase* top = GetTopState(); top != nullptr && top->OnControlJump())
            RaiseNetFlag(m_aimedJumpValid ? kNetAimedJump : kNetJump);
        return kMsgResultHandled;
    }
    if (id == GenericMsg::IsJumping)
    {
        message.SetResult(m_jumping);
        return kMsgResultHandled;
    }
    if (id == GenericMsg::RequestMeleeAttackState)
    {
        if (const auto* label = message.GetPointerArgument<KyStringFixed<64>>())
            return HandleMeleeRequest(*label);
        return HandleMeleeRequest(message.GetArgument<KyStringFixed<64>>());
    }
    if (id == GenericMsg::ApplyStatModifier)
        return HandleStatModifier(message.GetPointerArgument<KyStatModifier>());
    if (id == GenericMsg::RequestExplodePush)
        return HandleExplodePush(message.GetResult<Math::KyVector2>(), message.GetPointerArgument<KyExplodePushData>());
    if (id == GenericMsg::InformAuthPeer)
    {
        // Acts only on the change to 1, so a repeated message does not wipe the move history that
        // has built up since.
        if (message.GetArgument<int32_t>() == 1 && m_net.authority != 1)
        {
            m_net.Reset();
            m_net.authority = 1;
        }
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// Names the same ids that HandleMessage tests. Adding or removing a case there means changing this
// list too.
KY_DEFINE_HANDLED_MESSAGES(KyGenericCharacterStateMachineComponent, GenericMsg::ControlMove, GenericMsg::InformHurt,
                           GenericMsg::InformDeath, GenericMsg::PostTick, GenericMsg::StatusEffectRequestState,
                           GenericMsg::ControlJump, GenericMsg::SendAimedJump, GenericMsg::IsJumping,
                           GenericMsg::RequestMeleeAttackState, GenericMsg::ApplyStatModifier,
                           GenericMsg::RequestExplodePush, GenericMsg::InformAuthPeer)

int32_t KyGenericCharacterStateMachineComponent::HandlePostTick(float dt, bool paused)
{
    if (!m_owner.IsValid() || m_owner.Get() == nullptr)
        return kMsgResultNotHandled;
    // The state runs first, so a sound or footstep request it raises here is served in the same
    // call.
    if (StateBase* top = GetTopState())
        top->PostTick(dt, paused);
    // One of the two requests is served per call, start before stop; a stop pending alongside a
    // start waits for the next call.
    if (m_runSoundStartRequest)
    {
        // The old sound is stopped before the handle is passed on for the new one, since without
        // its handle it could no longer be stopped from here.
        if (!m_runSoundHandle.IsEmpty())
            KySoundMessage::RequestStopSound(m_owner, m_owner, m_runSoundHandle);
        KySoundMessage::RequestPlaySound(m_runSoundHandle, m_owner, m_owner, m_runSound.CStr(), true, true, true);
        m_runSoundStartRequest = false;
    }
    else if (m_runSoundStopRequest)
    {
        if (!m_runSoundHandle.IsEmpty())
            KySoundMessage::RequestStopSound(m_owner, m_owner, m_runSoundHandle);
        m_runSoundStopRequest = false;
    }
    ProcessRequestFootStepParticle();
    return kMsgResultHandled;
}

void KyGenericCharacterStateMachineComponent::ProcessRequestFootStepParticle()
{
    if (!m_footStepRequest)
        return;
    // Cleared before the checks, so a step in the air or on ground without a walk effect is
    // dropped and does not show up later on other ground.
    m_footStepRequest = false;
    const KyComponentCollision* collision = GetCollision();
    const KyCollisionMaterial* material = collision != nullptr ? collision->GetContacts().m_groundMaterial : nullptr;
    if (material == nullptr || material->m_walkParticle.IsEmpty())
        return;
    // Relies on HandlePostTick having checked that the owner resolves to an entity.
    const Math::KyVector3& at = m_owner.Get()->GetPosition();
    KyParticleUtil::SpawnEffect(material->m_walkParticle.CStr(), at.x, at.y, 0,
                                "KyGenericCharacterStateMachineComponent::ProcessRequestFootStepParticle");
}

void KyGenericCharacterStateMachineComponent::ScaleHurtVelocity(float tumbleForce, float minMagnitude)
{
    // Both values must be positive or the hurt velocity stays unscaled. The negated form also
    // turns away NaN.
    if (!(tumbleForce > 0.0f && minMagnitude > 0.0f))
        return;
    m_hurtVelocity = m_hurtVelocity * tumbleForce;
    const float length = m_hurtVelocity.Length();
    // Raises a weak push to the minimum length and keeps its direction: (3, 4) with force 2
    // becomes (6, 8), length 10, and a minimum of 20 makes it (12, 16). A zero velocity has no
    // direction and stays zero.
    if (length > 0.0f && length < minMagnitude)
        m_hurtVelocity = m_hurtVelocity * (minMagnitude / length);
}

int32_t KyGenericCharacterStateMachineComponent::HandleStatusEffectState(bool enter,
                                                                        const KyStatusEffectStateChange* change)
{
    // A dead character takes no state from a status effect, so an effect that arrives or ends late
    // cannot pull it out of its death handling.
    if (!IsOwnerAlive())
        return kMsgResultNotHandled;
    if (change == nullptr)
        return kMsgResultHandled;
    const char* name = change->stateName.CStr();
    // The effect names a state directly. Names unknown to this character are ignored, apart from
    // the one mapped below.
    if (FindState(name) != nullptr)
    {
        if (enter)
        {
            // Scaled before the change so that the new state finds the final hurt velocity.
            ScaleHurtVelocity(change->tumbleForce, change->minMagnitude);
            ChangeState(name, true);
        }
        else if (!change->skipDeactivate && m_states->IsTopState(name))
            ChangeState("idle", true);
    }
    else if (enter && std::strcmp(name, "knockaway") == 0)
    {
        // Characters without a "knockaway" state tumble instead. When that effect ends, its name
        // matches no state here, so the tumble is not cut short by this handler.
        ScaleHurtVelocity(change->tumbleForce, change->minMagnitude);
        ChangeState("tumble", true);
    }
    return kMsgResultHandled;
}

int32_t KyGenericCharacterStateMachineComponent::HandleMeleeRequest(const KyStringFixed<64>& label)
{
    const KyComponentCollision* collision = GetCollision();
    // Melee starts only from the ground and only for a living owner with a collision body.
    if (!IsOwnerAlive() || collision == nullptr || !collision->IsOnGround())
        return kMsgResultNotHandled;
    auto* melee = static_cast<StateMeleeAttack*>(FindState("meleeattack"));
    // The label must exist in the owner's graphics, so the attack state is not started with an
    // animation the character lacks.
    if (melee == nullptr || !KyGameEntityUtils::EntityHasFrameLabel(m_owner, label.CStr()))
        return 0;
    // Set before the change so the label is in place when the state begins.
    melee->m_attackLabel = label;
    ChangeState("meleeattack", false);
    return kMsgResultHandled;
}

int32_t KyGenericCharacterStateMachineComponent::HandleStatModifier(const KyStatModifier* modifier)
{
    if (modifier == nullptr)
        return kMsgResultNotHandled;
    KyEquipmentDisplayData display;
    // Only stats that translate into equipment display data are handled; for others the message is
    // reported as not handled.
    if (!KyGameEntityUtils::EquipmentDisplayForFrameStat(modifier->stat, modifier->GetInt(), display))
        return kMsgResultNotHandled;
    KyEntityMessage message(GenericMsg::SetEquipmentDisplayInfo);
    // Points at a local object, so the receiver may use it only during the send and must copy what
    // it wants to keep.
    message.SetArgument<const KyEquipmentDisplayData*>(&display);
    SendMsgToEntity(message);
    return kMsgResultHandled;
}

int32_t KyGenericCharacterStateMachineComponent::HandleExplodePush(const Math::KyVector2& origin,
                                                                  const KyExplodePushData* data)
{
    KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    auto* state = static_cast<StateExplodePush*>(FindState("explodepush"));
    // Hazard pushes are reported as not handled, as are calls without data, an entity or the push
    // state.
    if (data == nullptr || data->hazardpush || entity == nullptr || state == nullptr)
        return kMsgResultNotHandled;
    const KyComponentCollision* collision = GetCollision();
    const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
    const Math::KyVector2 push =
        data->ComputePush(at, origin, collision != nullptr && collision->IsOnGround()) * m_explodePushForceMultiplier;
    // A push of zero length, or one that is NaN, does not interrupt the current state.
    if (!(push.Length() > 0.0f))
        return kMsgResultNotHandled;
    // Stored before the immediate change below, so the state starts with this push and not an
    // earlier one.
    state->m_push = push;
    ChangeState("explodepush", true);
    SetAttachedParticle(StateBase::AttachParticle(*this, data->pushparticle.CStr()), data->particleposttime);
    return kMsgResultHandled;
}

// --- network --------------------------------------------------------------------

void KyGenericCharacterStateMachineComponent::UpdateNetwork()
{
    KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    if (entity == nullptr || channel == nullptr)
        return;
    const int32_t authority = int32_t(entity->GetAuthorityState());
    // When the authority changes, the move history and unsent flags belong to the old role and are
    // dropped, so they are neither sent nor compared under the new one.
    if (authority != m_net.authority)
    {
        m_net.Reset();
        m_netFlags = 0;
    }
    // Written after the reset, so the stored value holds whatever Reset does to it.
    m_net.authority = authority;
    // States 0 and 1 send, state 2 replays, and other values do neither.
    if (authority == 0 || authority == 1)
        SendNetworkEvents();
    else if (authority == 2)
        ReplayNetworkEvents();
}

void KyGenericCharacterStateMachineComponent::SendNetworkEvents()
{
    // Channel and owner are used without a check, because UpdateNetwork has already made sure of
    // both.
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    const KyEntity* entity = m_owner.Get();
    // The serial cut to one byte marks the events as this component's. ReplayNetworkEvents uses
    // the same cast, so the two must change together.
    const uint8_t kind = uint8_t(GetSerial());
    auto send = [&](const uint8_t* body, size_t size) { channel->Send(*entity, kind, body, size); };
    // A move is sent only when it differs from the last one sent: holding a direction for 60 ticks
    // sends one event, and letting go sends another.
    if (m_net.current.move != m_net.lastSent.move)
    {
        const uint8_t body[2] = {kEventMove, KyControlCharacterMessage::ToPeerByte(m_net.current)};
        send(body, sizeof(body));
    }
    if ((m_netFlags & kNetJump) != 0)
    {
        const uint8_t body[1] = {kEventJump};
        send(body, sizeof(body));
    }
    if ((m_netFlags & kNetAimedJump) != 0)
    {
        // One type byte, five floats of four bytes and a closing byte make 22, the least that
        // ApplyNetworkEvent accepts for this event. Changing the layout means changing both
        // places.
        uint8_t body[22] = {kEventAimedJump};
        size_t at = 1;
        for (float value : {m_aimedJump.startX, m_aimedJump.startY, m_aimedJump.targetX, m_aimedJump.targetY,
                            m_aimedJump.apexHeight})
            WriteGenericF32(body, at, value);
        body[at++] = 0;
        send(body, at);
    }
    if ((m_netFlags & kNetFacePlant) != 0)
    {
        uint8_t body[5] = {kEventFacePlant};
        size_t at = 1;
        WriteGenericF32(body, at, m_facePlantSpeed);
        send(body, at);
    }
    m_net.lastSent = m_net.current;
    // Input has to be given anew each tick. If no control message arrives before the next send,
    // the default move differs from the last one sent and goes out as a stop.
    m_net.current = {};
    m_netFlags = 0;
}

// Callback for the replay. It only stores values and flags, and ReplayNetworkEvents acts on them
// afterwards in a fixed order. Events that are too short or of an unknown type are skipped.
void KyGenericCharacterStateMachineComponent::ApplyNetworkEvent(void* component, const uint8_t* data, size_t size)
{
    auto* self = static_cast<KyGenericCharacterStateMachineComponent*>(component);
    if (size < 1)
        return;
    switch (data[0])
    {
    case kEventMove:
        // The stored move stays until another event replaces it, which suits a sender that reports
        // changes only.
        if (size >= 2)
            self->m_net.current = KyControlCharacterMessage::FromPeerByte(data[1]);
        break;
    case kEventJump:
        self->m_replayFlags = uint8_t(self->m_replayFlags | kNetJump);
        break;
    case kEventAimedJump:
    {
        if (size < 22)
            break;
        float values[5];
        // The floats start right after the type byte, at offsets 1, 5, 9, 13 and 17.
        for (size_t i = 0; i < 5; ++i)
            values[i] = ReadGenericF32(data, 1 + 4 * i);
        // One value that is not finite rejects the whole jump, so earlier launch data is not
        // overwritten in part.
        if (!std::all_of(std::begin(values), std::end(values), [](float v) { return std::isfinite(v); }))
            break;
        // The closing byte at offset 21 is reduced to 0 or 1; values other than 1 count as 0.
        self->m_aimedJump = {values[0], values[1], values[2], values[3], values[4], uint8_t(data[21] == 1 ? 1 : 0)};
        self->m_replayFlags = uint8_t(self->m_replayFlags | kNetAimedJump);
        break;
    }
    case kEventFacePlant:
    {
        if (size < 5)
            break;
        const float speed = ReadGenericF32(data, 1);
        if (!std::isfinite(speed))
            break;
        self->m_facePlantSpeed = speed;
        self->m_replayFlags = uint8_t(self->m_replayFlags | kNetFacePlant);
        break;
    }
    default:
        break;
    }
}

void KyGenericCharacterStateMachineComponent::ReplayNetworkEvents()
{
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    // Cleared before the replay, so the flags tested below stem from this call's events alone.
    m_replayFlags = 0;
    // The returned frame is kept and passed in next time, so the replay can go on from where it
    // stopped.
    m_net.lastPlaybackFrame = KyComponentNetEvents::Replay(*channel, m_owner, uint8_t(GetSerial()),
                                                          m_net.lastPlaybackFrame, &ApplyNetworkEvent, this);
    KyEntityMessage move(GenericMsg::ControlMove);
    // The message points at this copy and not at m_net.current, because the ControlMove handler
    // writes that member while the message is being handled.
    const KyControlCharacterMessage::tControlData control = m_net.current;
    move.SetArgument<const KyControlCharacterMessage::tControlData*>(&control);
    move.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    // Sent on each replay, even without new events, so the top state keeps receiving the held
    // move.
    SendMsgToEntity(move);
    // An aimed jump takes precedence over a plain one. It changes state directly, since the
    // ControlJump handler would mark the launch data just received as invalid.
    if ((m_replayFlags & kNetAimedJump) != 0)
    {
        if (GetTopState() != nullptr)
        {
            m_aimedJumpValid = m_aimedJump.IsValid();
            ChangeMovementState("jump");
        }
    }
    else if ((m_replayFlags & kNetJump) != 0)
    {
        // A plain jump takes the normal message path, so the top state can still refuse it.
        KyEntityMessage jump(GenericMsg::ControlJump);
        jump.SetArgument(false);
        jump.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
        SendMsgToEntity(jump);
    }
    if ((m_replayFlags & kNetFacePlant) != 0)
    {
        // The received horizontal speed is applied before the state change, and the body's own
        // vertical speed is kept.
        if (KyComponentCollision* collision = GetCollision())
            collision->SetMoveVelocity(Math::KyVector2(m_facePlantSpeed, collision->GetVerticalSpeed()));
        ChangeState("faceplant", false);
    }
    m_replayFlags = 0;
}
