/*
 * Carries out what the frog is told to do and keeps its copies on other peers in step. Messages
 * are translated into state changes or passed as hooks to the top state, with the data a state
 * needs written to it or to shared members such as m_push first. For the network, code that makes
 * something happen raises a flag, and SendOwnEvents turns the raised flags into small events. On
 * the receiving side ApplyOwnEvent checks and stores the values and merely notes most actions, and
 * FinishReplay then performs the noted ones in a fixed order.
 */
#include "game/actors/robots/KyFrogBotStateMachineComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

#include <tinyxml2.h>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/actors/KyEquipmentDisplayData.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/robots/KyFrogBotStates_local.h"
#include "game/components/KyParticleEmitterComponent.h"
#include "game/components/KyTunableUtils.h"
#include "game/data/KyStatusEffectTypes.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/robots/KyRobots_local.h"

KY_DEFINE_TYPE_RECORD(KyFrogBotStateMachineComponent, KyComponentBase::GetStaticType())

using Frog = KyFrogBotStateMachineComponent;

namespace
{
namespace FrogMsg
{
using namespace KyStateMachineUtils::CharacterMsg;
constexpr uint32_t SetSpawnInfo = KyHash::Compute("SetSpawnInfo");
constexpr uint32_t MoveTo = KyHash::Compute("EnemyControlMoveTo");
constexpr uint32_t RideStart = KyHash::Compute("DuvevRideStart");
constexpr uint32_t RideEnd = KyHash::Compute("DuvevRideEnd");
// The id is the hash of this exact spelling, so tidying the string would change the id and senders
// using the same text would no longer be understood.
constexpr uint32_t RequestGetFlipped = KyHash::Compute("RequestGetFlippped");
constexpr uint32_t RequestCanGetFlippedThrow = KyHash::Compute("RequestCanGetFlippedThrow");
constexpr uint32_t EnemyControlSpawn = KyHash::Compute("EnemyControlSpawn");
constexpr uint32_t RideRequestMove = KyHash::Compute("DuvevRideRequestMove");
constexpr uint32_t IsOkayToShoot = KyHash::Compute("IsOkayToShoot");
constexpr uint32_t QueryCarryingEntity = KyHash::Compute("QueryCarryingEntity");
constexpr uint32_t QueryInvulnerability = KyHash::Compute("QueryStateMachineInvulnerability");
}  // namespace FrogMsg

// Event types of the frog's own inputs (after the shared move and jumps).
constexpr uint8_t kFrogEventMoveTo = 3;
// These values are the first byte of an event sent between peers, so both ends have to agree on
// them; renumbering one breaks the exchange.
constexpr uint8_t kFrogEventRideStart = 4;
constexpr uint8_t kFrogEventSteer = 5;
constexpr uint8_t kFrogEventFlip = 6;
constexpr uint8_t kFrogEventFacePlant = 7;
constexpr uint8_t kFrogEventLanded = 8;

// A speed or push from a peer: finite and not absurd.
bool FrogPlausibleSpeed(float value) { return std::isfinite(value) && std::fabs(value) <= 200.0f; }
}  // namespace

KyFrogBotStateMachineComponent::KyFrogBotStateMachineComponent() : KyLeaperBody(0) {}

KyFrogBotStateMachineComponent::~KyFrogBotStateMachineComponent() = default;

KyComponentBase* KyFrogBotStateMachineComponent::Create() { return CreateBody<KyFrogBotStateMachineComponent>(); }

KyComponentBase* KyFrogBotStateMachineComponent::Clone(const KyComponentBase* source) { return CloneBody<KyFrogBotStateMachineComponent>(source); }

// Copies the configured values, not live ones such as the push, the landing point or the attached
// effect. A setting added to ReadXml needs a line here as well, or clones keep the default.
void KyFrogBotStateMachineComponent::CopySettings(const KyFrogBotStateMachineComponent& from)
{
    CopySharedSettings(from);
    m_attackCue = from.m_attackCue;
    m_freakoutSpeed = from.m_freakoutSpeed;
    m_freakoutSteerChance = from.m_freakoutSteerChance;
    m_midAirRideEndLaunch = from.m_midAirRideEndLaunch;
    m_explodePushForceMultiplier = from.m_explodePushForceMultiplier;
    m_allowFlipThrow = from.m_allowFlipThrow;
    m_rideZAdjust = from.m_rideZAdjust;
}

bool KyFrogBotStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    // A missing element counts as success and leaves the defaults in place.
    if (element == nullptr)
        return true;
    KyComponentBase::ReadXml(element);
    ReadSharedXml(element);
    KyStateMachineUtils::ReadXmlFloat(element, "freakoutspeed", m_freakoutSpeed);
    KyStateMachineUtils::ReadXmlFloat(element, "freakoutsteerchance", m_freakoutSteerChance);
    KyStateMachineUtils::ReadXmlFloat(element, "explodepushforcemultiplier", m_explodePushForceMultiplier);
    KyStateMachineUtils::ReadXmlBool(element, "allowflipthrow", m_allowFlipThrow);
    KyStateMachineUtils::ReadXmlName(element, "attackcue", m_attackCue);
    KyStateMachineUtils::ReadXmlFloat(element, "midairrideendlaunch", m_midAirRideEndLaunch);
    KyStateMachineUtils::ReadXmlInt(element, "ridezadjust", m_rideZAdjust);
    return true;
}

// The result can be null, which is why callers test it before using a hook.
Frog::StateBase* KyFrogBotStateMachineComponent::GetTopState() const
{
    return TopStateAs<StateBase>();
}

// --- life ---------------------------------------------------------------------------

void KyFrogBotStateMachineComponent::PostInitialize()
{
    SubscribePostTick(true);
    BuildStates();
    PrepareBody();
}

void KyFrogBotStateMachineComponent::RemoveEntity()
{
    // The subscription and sounds are stopped before the base removes the entity, and the effect
    // pointer is forgotten so that it is not used afterwards.
    SubscribePostTick(false);
    StopSounds();
    m_effect = nullptr;
    m_effectTimer = 0.0f;
    KyComponentBase::RemoveEntity();
}

void KyFrogBotStateMachineComponent::Tick(float dt)
{
    m_lastDt = dt;
    m_states->Update(dt);
    if (m_effect != nullptr)
    {
        // The effect's life is counted here; passing null removes it and clears the timer.
        m_effectTimer -= dt;
        if (m_effectTimer <= 0.0f)
            SetAttachedEffect(nullptr, 0.0f);
    }
    m_hurtFlash = KyStateMachineUtils::UpdateHurtFlash(m_owner, m_hurtFlash, kHurtFlashFallPerSecond, dt);
    // Runs after the states have updated, so it works from this tick's outcome.
    UpdateNetwork();
}

void KyFrogBotStateMachineComponent::RollExplodeOnDeath(uint32_t seed)
{
    float chance = 0.0f;
    KyTunableUtils::GetScalar(m_owner, KyHash::Compute("explodeondeathchance"), 0.0f, chance);
    // Written as a negation so that a NaN chance is refused as well as zero or less. The death
    // flag then keeps its value.
    if (!(chance > 0.0f))
        return;
    // The generator is local and seeded from the spawn data, so the same seed and chance give the
    // same result on every peer.
    KyRandNumGenerator<KyRandomSeed> generator;
    generator.Seed(seed);
    // Masking off the top bit leaves 31 bits, which the division maps to 0 through 1. With a
    // chance of 0.25, a u of 0.1 sets bit 0 of the death flags and a u of 0.6 clears it; the other
    // bits are kept.
    const float u = float(generator.NextUInt32() & 0x7FFFFFFFu) / 2147483647.0f;
    m_deathFlags = uint8_t(chance > u ? (m_deathFlags | 1) : (m_deathFlags & ~1));
}

void KyFrogBotStateMachineComponent::AdjustRideDepth(bool on)
{
    KyComponentCollision* collision = GetCollision();
    if (collision == nullptr || m_rideZAdjust == 0)
        return;
    // The offset is changed relative to its present value, so each call with true needs exactly
    // one with false. Two in a row with an adjustment of 5 would shift the frog by 10.
    collision->SetZOffset(collision->GetZOffset() + (on ? m_rideZAdjust : -m_rideZAdjust));
}

void KyFrogBotStateMachineComponent::SetRiddenCollision(bool on)
{
    KyComponentCollision* collision = GetCollision();
    if (collision == nullptr)
        return;
    KyCollisionInterface& volumes = collision->GetInterface();
    volumes.SetVolumeMaskBits(1, 512, on);
    volumes.SetVolumeCategoryBits(1, 32, on);
    volumes.SetVolumeMaskBits(0, 4, on);
    // This bit goes the opposite way to the others: on volume 0, category 16 takes the place of
    // 128 during a ride, and switching off swaps them back. Setting bits outright makes a repeated
    // call harmless.
    volumes.SetVolumeCategoryBits(0, 128, !on);
    volumes.SetVolumeCategoryBits(0, 16, on);
}

void KyFrogBotStateMachineComponent::SetRidingAllowed(bool allow)
{
    KyDuvevRideMessage::SetStateMachineAllowRide(m_owner, m_owner, allow);
}

void KyFrogBotStateMachineComponent::SetAttachedEffect(KyParticleEffect* effect, float seconds)
{
    // One effect is held at a time, so the old one is taken off its emitter before the pointer is
    // replaced. If the entity or the emitter is gone, only the pointer and timer change.
    if (m_effect != nullptr)
    {
        const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
        if (auto* emitter = entity != nullptr ? entity->GetComponent<KyParticleEmitterComponent>() : nullptr)
            emitter->RemoveEffect(m_effect);
    }
    m_effect = effect;
    m_effectTimer = effect != nullptr ? seconds : 0.0f;
}

void KyFrogBotStateMachineComponent::NoteLanding()
{
    // The point is stored on every peer, but only the authority raises the flag that makes
    // SendOwnEvents send it.
    m_landing = KyStateMachineUtils::GetOwnerPosition(m_owner);
    if (KyStateMachineUtils::OwnerHasLocalAuthority(*this))
        RaiseNetFlag(kNetLanded);
}

bool KyFrogBotStateMachineComponent::WantsJump()
{
    StateBase* top = GetTopState();
    return top != nullptr && top->OnJump();
}

// --- messages ---------------------------------------------------------------------------

int32_t KyFrogBotStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    // May be null, and it is the state from before the message: a case that changes state must not
    // take it for the new one.
    StateBase* top = GetTopState();
    switch (id)
    {
    case FrogMsg::SetSpawnInfo:
        // The explosion roll is skipped when no spawn data came along, but the frog still goes to
        // idle.
        if (const auto* spawn = message.GetPointerArgument<KyEnemyCharacterSpawnInfo>())
            RollExplodeOnDeath(spawn->spawnSeed);
        KyStateMachineUtils::PlayAnimation(m_owner, "idle", false);
        ChangeState("idle", false);
        return kMsgResultHandled;
    case FrogMsg::ControlMove:
        if (const auto* control = message.GetPointerArgument<KyControlCharacterMessage::tControlData>())
        {
            // The state is told before the control is stored, so during the hook the stored
            // control is still the previous one.
            if (top != nullptr)
                top->OnControlMove(*control);
            StoreControl(*control);
        }
        return kMsgResultHandled;
    case FrogMsg::MoveTo:
    {
        const Math::KyVector2* to = message.GetPointerArgument<Math::KyVector2>();
        m_moveTo = to != nullptr ? *to : message.GetArgument<Math::KyVector2>();
        return kMsgResultHandled;
    }
    case FrogMsg::InformHurt:
        HandleHurt(message);
        return kMsgResultHandled;
    case FrogMsg::InformDeath:
        if (top != nullptr)
            top->OnDeath(message.GetArgument<KyEntityHandle>());
        return kMsgResultHandled;
    case FrogMsg::PostTick:
        return HandlePostTick(message.GetArgument<float>(), message.GetResult<bool>());
    case FrogMsg::StatusEffectRequestState:
        return HandleStatusEffect(message.GetArgument<bool>(), message.GetResult<const KyStatusEffectStateChange*>());
    case FrogMsg::ControlJump:
        OnControlJump();
        return kMsgResultHandled;
    case FrogMsg::SendAimedJump:
    {
        const auto* leap = message.GetPointerArgument<KyLaunchDataTypes::LaunchDataForLaunchCalculation>();
        OnAimedJump(leap != nullptr ? *leap : message.GetArgument<KyLaunchDataTypes::LaunchDataForLaunchCalculation>());
        return kMsgResultHandled;
    }
    case FrogMsg::IsJumping:
        // The answer is in the result and the return value is handled either way, unlike the
        // queries further down that answer through the return value.
        message.SetResult(top != nullptr && top->IsJumping());
        return kMsgResultHandled;
    case FrogMsg::RequestMeleeAttackState:
    {
        const auto* label = message.GetPointerArgument<KyStringFixed<64>>();
        return HandleMelee(label != nullptr ? *label : message.GetArgument<KyStringFixed<64>>());
    }
    case FrogMsg::ApplyStatModifier:
    {
        const KyStatModifier* modifier = message.GetPointerArgument<KyStatModifier>();
        KyEquipmentDisplayData display;
        // Only a stat modifier that maps to an equipment display is taken; anything else is
        // reported as not handled.
        if (modifier == nullptr ||
            !KyGameEntityUtils::EquipmentDisplayForFrameStat(modifier->stat, modifier->GetInt(), display))
            return kMsgResultNotHandled;
        KyEntityMessage show(FrogMsg::SetEquipmentDisplayInfo);
        // The message points at a local, which is valid only while the send lasts.
        show.SetArgument<const KyEquipmentDisplayData*>(&display);
        SendMsgToEntity(show);
        return kMsgResultHandled;
    }
    case FrogMsg::RideStart:
    {
        const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
        const KyEntityHandle rider = message.GetArgument<KyEntityHandle>();
        const KyEntity* riderEntity = rider.IsValid() ? rider.Get() : nullptr;
        // Authority is requested when the frog's state is 2 and the rider's is not. The ride
        // starts on this peer in any case, without waiting for the change.
        if (entity != nullptr && entity->GetAuthorityState() == 2 && riderEntity != nullptr &&
            riderEntity->GetAuthorityState() != 2)
            KyGameEntityUtils::RequestAuthorityChange(m_owner);
        if (top != nullptr)
            top->OnRideStart();
        return kMsgResultHandled;
    }
    case FrogMsg::RideEnd:
        // On a peer without authority the ride's end arrives through the
        // authority's states and their updates.
        if (KyStateMachineUtils::OwnerHasLocalAuthority(*this) && top != nullptr)
            top->OnRideEnd(message.GetArgument<bool>());
        return kMsgResultHandled;
    case FrogMsg::RequestGetFlipped:
        return HandleGetFlipped(message);
    case FrogMsg::RequestCanGetFlippedThrow:
        return m_allowFlipThrow && KyHealthUtils::IsAlive(m_owner) ? kMsgResultHandled : 0;
    case FrogMsg::EnemyControlSpawn:
    {
        const KyControlEnemyMessage::tSpawnData spawn = KyControlEnemyMessage::GetSpawnData(message);
        // A name with no matching state is ignored, so a bad spawn name can't select a missing
        // state, yet the message still counts as handled.
        if (!spawn.spawnName.IsEmpty() && FindState(spawn.spawnName.CStr()) != nullptr)
            m_states->ChangeState(spawn.spawnName.CStr(), 0.0f, false);
        return kMsgResultHandled;
    }
    case FrogMsg::RideRequestMove:
    {
        const auto move = message.GetArgument<KyDuvevRideMessage::eRideMove>();
        // Move 0 is refused. Move 1 reaches the state as true and any other value as false; the
        // state decides whether it is accepted.
        if (int32_t(move) == 0 || top == nullptr)
            return 0;
        return top->OnRideRequestMove(int32_t(move) == 1) ? kMsgResultHandled : 0;
    }
    case FrogMsg::RequestExplodePush:
        return HandleExplodePush(message.GetResult<Math::KyVector2>(), message.GetPointerArgument<KyExplodePushData>());
    case FrogMsg::IsOkayToShoot:
        // This answers the brain's question before it shoots. Without a top state shooting is
        // allowed, whereas the invulnerability query below answers no in that case.
        return top == nullptr || top->IsOkayToShoot() ? kMsgResultHandled : 0;
    case FrogMsg::QueryCarryingEntity:
        return KyStateMachineUtils::PassCarryingQuery(m_owner, message);
    case FrogMsg::QueryInvulnerability:
        return top != nullptr && top->IsInvulnerable() ? kMsgResultHandled : 0;
    case FrogMsg::InformAuthPeer:
        OnAuthPeer(message.GetInt32Argument());
        return kMsgResultHandled;
    default:
        break;
    }
    return KyComponentBase::HandleMessage(message);
}

// Lists the same ids as the cases of HandleMessage; keep the two in step when a case is added or
// removed.
KY_DEFINE_HANDLED_MESSAGES(KyFrogBotStateMachineComponent, FrogMsg::SetSpawnInfo, FrogMsg::ControlMove, FrogMsg::MoveTo,
                           FrogMsg::InformHurt, FrogMsg::InformDeath, FrogMsg::PostTick, FrogMsg::StatusEffectRequestState,
                           FrogMsg::ControlJump, FrogMsg::SendAimedJump, FrogMsg::IsJumping, FrogMsg::RequestMeleeAttackState,
                           FrogMsg::ApplyStatModifier, FrogMsg::RideStart, FrogMsg::RideEnd, FrogMsg::RequestGetFlipped,
                           FrogMsg::RequestCanGetFlippedThrow, FrogMsg::EnemyControlSpawn, FrogMsg::RideRequestMove,
                           FrogMsg::RequestExplodePush, FrogMsg::IsOkayToShoot, FrogMsg::QueryCarryingEntity,
                           FrogMsg::QueryInvulnerability, FrogMsg::InformAuthPeer)

void KyFrogBotStateMachineComponent::HandleHurt(KyEntityMessage& message)
{
    // The flash starts for every hurt message, even one without usable damage data.
    m_hurtFlash = kHurtFlashStart;
    const auto* info = message.GetPointerArgument<KyDamageMessage::tApplyDamageInfo>();
    if (info == nullptr || !std::isfinite(info->direction.x) || !std::isfinite(info->direction.y))
        return;
    // The hit's force, kept within [1/64, 10], pushes the frog along the hit.
    const float force = std::clamp(info->damage, 0.015625f, 10.0f);
    // A damage of 4 along (1, 0) gives a push of (6, 0), and a damage of 50 is held to 10 and
    // gives (15, 0). The vector is scaled as received, so a direction longer than one pushes
    // harder.
    m_push = Math::KyVector2(1.5f * force * info->direction.x, 1.5f * force * info->direction.y);
    // Only the horizontal part is added to the movement at once; the vertical part stays in
    // m_push.
    if (KyComponentCollision* collision = GetCollision())
        collision->AddMoveSpeed(m_push.x);
}

int32_t KyFrogBotStateMachineComponent::HandlePostTick(float dt, bool paused)
{
    if (!m_owner.IsValid() || m_owner.Get() == nullptr)
        return kMsgResultNotHandled;
    // The state gets its hook even while paused and must look at the flag itself.
    if (StateBase* top = GetTopState())
        top->PostTick(dt, paused);
    ProcessRequests("KyFrogBotStateMachineComponent::ProcessRequestFootStepParticle");
    return kMsgResultHandled;
}

int32_t KyFrogBotStateMachineComponent::HandleStatusEffect(bool enter, const KyStatusEffectStateChange* change)
{
    // A dead frog takes no status effects, so its death is not interrupted by a new state.
    if (!KyHealthUtils::IsAlive(m_owner))
        return kMsgResultNotHandled;
    if (change == nullptr)
        return kMsgResultHandled;
    const bool knockAway = std::strcmp(change->stateName.CStr(), "knockaway") == 0;
    // The effect's knock drives the state it asks for (a tumble's flight);
    // one that is not finite or not sane is not taken.
    if (enter && (knockAway || FindState(change->stateName.CStr()) != nullptr) && std::isfinite(change->pushX) &&
        std::isfinite(change->pushY) && std::fabs(change->pushX) < 1e4f && std::fabs(change->pushY) < 1e4f)
        m_push = Math::KyVector2(change->pushX, change->pushY);
    // The shared handling goes first; the tumble below is the fallback for a knock it did not
    // take.
    if (ApplyStatusState(*change, enter, "idle", true))
        return kMsgResultHandled;
    // A frog already tumbling is not restarted, though the new push has been stored above.
    if (enter && knockAway && !m_states->IsTopState("tumble"))
        ChangeState("tumble", true);
    return kMsgResultHandled;
}

int32_t KyFrogBotStateMachineComponent::HandleMelee(const KyStringFixed<64>& label)
{
    // An airborne or dead frog refuses the attack.
    if (!KyHealthUtils::IsAlive(m_owner) || !IsGrounded())
        return kMsgResultNotHandled;
    // The cast relies on the state registered as "meleeattack" being a StateMeleeAttack; the same
    // bond between name and type holds for the other casts in this file.
    auto* melee = static_cast<StateMeleeAttack*>(FindState("meleeattack"));
    if (melee == nullptr || !KyGameEntityUtils::EntityHasFrameLabel(m_owner, label.CStr()))
        return 0;
    // The label is set before the change because the state has no other way here of learning which
    // attack to play.
    melee->m_label = label;
    ChangeState("meleeattack", false);
    return kMsgResultHandled;
}

int32_t KyFrogBotStateMachineComponent::HandleGetFlipped(KyEntityMessage& message)
{
    const auto* info = message.GetResult<const KyDuvevRideMessage::tGetFlippedInfo*>();
    if (!KyHealthUtils::IsAlive(m_owner) || message.GetInt32Argument() != KyDuvevRideMessage::kGetFlippedByPlayer ||
        info == nullptr)
        return 0;
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (entity != nullptr && entity->GetAuthorityState() == 2)
    {
        const KyEntity* flipper = info->flipper.IsValid() ? info->flipper.Get() : nullptr;
        // With the frog's authority state at 2 and the flipper gone or also at 2, the request is
        // acknowledged but nothing is done on this peer. Otherwise authority is requested and the
        // flip starts straight away.
        if (flipper == nullptr || flipper->GetAuthorityState() == 2)
            return kMsgResultHandled;
        KyGameEntityUtils::RequestAuthorityChange(m_owner);
    }
    auto* flip = static_cast<StateGetFlipped*>(FindState("getflipped"));
    if (flip == nullptr)
        return 0;
    // The details are kept in the state object itself: the state finds them there, and
    // SendOwnEvents later reads the same fields when the flip flag is raised.
    flip->m_flipper = info->flipper;
    flip->m_throw = info->launch;
    flip->m_spin = info->value1;
    flip->m_gravityPercent = info->value2;
    ChangeState("getflipped", false);
    RaiseNetFlag(kNetFlip);
    return kMsgResultHandled;
}

int32_t KyFrogBotStateMachineComponent::HandleExplodePush(const Math::KyVector2& source, const KyExplodePushData* data)
{
    KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    auto* state = static_cast<StateExplodePush*>(FindState("explodepush"));
    if (data == nullptr || entity == nullptr || state == nullptr)
        return kMsgResultNotHandled;
    // A hazard push works only on a frog that has a rider.
    if (data->hazardpush && !KyCharacterUtils::GetRider(m_owner).IsValid())
        return kMsgResultNotHandled;
    const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
    const Math::KyVector2 push = data->ComputePush(at, source, IsGrounded()) * m_explodePushForceMultiplier;
    // Refuses a push of zero length, and also a NaN length, which fails every comparison. A
    // multiplier of 0 therefore turns these pushes off.
    if (!(push.Length() > 0.0f))
        return kMsgResultNotHandled;
    state->m_push = push;
    // The true asks for the change at once rather than queued, so the push has to be in the state
    // already.
    ChangeState("explodepush", true);
    KyParticleEffect* effect = nullptr;
    if (auto* emitter = entity->GetComponent<KyParticleEmitterComponent>(); emitter != nullptr &&
                                                                             !data->pushparticle.IsEmpty())
        effect = emitter->AddEffect(data->pushparticle.CStr(), "KyFrogBotStateMachineComponent::StateBase::AttachParticle");
    // Called even when no effect was created, which also takes off an effect left from an earlier
    // push.
    SetAttachedEffect(effect, data->particleposttime);
    return kMsgResultHandled;
}

// --- network -------------------------------------------------------------------------------

void KyFrogBotStateMachineComponent::SendOwnEvents(uint8_t flags)
{
    // Builds the plain event layout: the type byte, then the floats in order. ApplyOwnEvent must
    // read them back in that same order.
    auto send = [this](uint8_t type, std::initializer_list<float> values) {
        KyMemoryOutputStream body;
        body.WriteU8(type);
        for (float value : values)
            WriteF32(body, value);
        SendEvent(body);
    };
    // The move target has no flag; it is sent whenever it differs from the last one sent, so an
    // unchanged target costs nothing.
    if (m_moveTo.x != m_lastSentMoveTo.x || m_moveTo.y != m_lastSentMoveTo.y)
    {
        send(kFrogEventMoveTo, {m_moveTo.x, m_moveTo.y});
        m_lastSentMoveTo = m_moveTo;
    }
    if ((flags & kNetRideStart) != 0)
        send(kFrogEventRideStart, {});
    const auto* ride = static_cast<const StateDuvevRide*>(FindState("alienride"));
    // A ride start also sends the steering value. The receiver stores steering at once but only
    // notes the start, so the value is in place when FinishReplay begins the ride.
    if ((flags & (kNetRideStart | kNetSteer)) != 0 && ride != nullptr)
        send(kFrogEventSteer, {ride->GetSteer()});
    const auto* flip = static_cast<const StateGetFlipped*>(FindState("getflipped"));
    if ((flags & kNetFlip) != 0 && flip != nullptr)
    {
        KyMemoryOutputStream body;
        body.WriteU8(kFrogEventFlip);
        // The layout is 1 byte of type, 1 of spin, 1 of gravity, 4 of network id and two 4-byte
        // floats, 15 bytes in all, the minimum the receiver accepts.
        body.WriteU8(flip->m_spin);
        // A negative percentage survives the trip: -50 is sent as 206 and the receiver's cast to
        // int8_t makes it -50 again.
        body.WriteU8(uint8_t(flip->m_gravityPercent));
        body.WriteU32(uint32_t(flip->m_flipper.GetNetworkId()));
        WriteF32(body, flip->m_throw.x);
        WriteF32(body, flip->m_throw.y);
        SendEvent(body);
    }
    if ((flags & kNetFacePlant) != 0)
        send(kFrogEventFacePlant, {m_facePlantSpeed});
    if ((flags & kNetLanded) != 0)
        send(kFrogEventLanded, {m_landing.x, m_landing.y});
}

bool KyFrogBotStateMachineComponent::ApplyOwnEvent(const uint8_t* data, size_t size)
{
    // The event must hold at least its type byte, since data[0] is read and the rest is taken as
    // size - 1 bytes.
    KyMemoryInputStream in(data + 1, uint32_t(size - 1));
    switch (data[0])
    {
    case kFrogEventMoveTo:
        // A target from a peer must be finite and inside the level.
        return ReadLevelPoint(in, size, m_moveTo);
    case kFrogEventRideStart:
        NoteReplay(kNetRideStart);
        return true;
    case kFrogEventSteer:
    {
        const float steer = ReadF32(in);
        auto* ride = static_cast<StateDuvevRide*>(FindState("alienride"));
        // One type byte and one float make 5 bytes. The value has been read into a local by now,
        // so a short or non-finite event is rejected without touching the ride.
        if (size < 5 || !std::isfinite(steer) || ride == nullptr)
            return false;
        ride->SetSteer(steer);
        return true;
    }
    case kFrogEventFlip:
    {
        auto* flip = static_cast<StateGetFlipped*>(FindState("getflipped"));
        // The fields are read in the order SendOwnEvents wrote them, into locals first, so a
        // rejected event leaves the flip state as it was.
        const uint8_t spin = in.ReadU8();
        const int8_t gravity = int8_t(in.ReadU8());
        const int32_t flipper = int32_t(in.ReadU32());
        const float tx = ReadF32(in);
        const float ty = ReadF32(in);
        if (size < 15 || flip == nullptr || !FrogPlausibleSpeed(tx) || !FrogPlausibleSpeed(ty))
            return false;
        flip->m_spin = spin;
        flip->m_gravityPercent = gravity;
        // Handles are not sent as such; the network id is turned back into a handle on this peer.
        flip->m_flipper = KyEntityHandle::FromNetworkId(flipper);
        flip->m_throw = Math::KyVector2(tx, ty);
        NoteReplay(kNetFlip);
        return true;
    }
    case kFrogEventFacePlant:
    {
        const float speed = ReadF32(in);
        if (size < 5 || !FrogPlausibleSpeed(speed))
            return false;
        m_facePlantSpeed = speed;
        NoteReplay(kNetFacePlant);
        return true;
    }
    case kFrogEventLanded:
        // The point goes to m_authorityLanding, not m_landing, because the copy may still be in
        // the air; FinishReplay decides whether to use it.
        if (!ReadLevelPoint(in, size, m_authorityLanding))
            return false;
        NoteReplay(kNetLanded);
        return true;
    default:
        // An unknown type is reported as a failure.
        return false;
    }
}

void KyFrogBotStateMachineComponent::FinishReplay(uint8_t noted)
{
    ReplayMove();
    // The authority's jump came down: the copy's does too, where it came
    // down there, and leaves the jump as the authority's does, at its next
    // tick (before a leap replayed in the same tick starts).
    if ((noted & kNetLanded) != 0 && m_states->IsTopState("jump"))
    {
        // Moves the copy to the authority's landing point before it leaves the jump, so the next
        // state starts from the same place. A copy that is no longer jumping is not moved.
        if (KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr)
            entity->Teleport(m_authorityLanding, true);
        m_landing = m_authorityLanding;
        // A frog that still has a rider goes back to the ride instead of standing idle.
        ChangeState(KyCharacterUtils::GetRider(m_owner).IsValid() ? "alienride" : "idle", false);
    }
    // An aimed leap takes precedence: when it is replayed, a plain jump noted in the same batch is
    // dropped. The leap's data was stored beforehand, so the flag alone is enough here.
    if ((noted & kNetAimedJump) != 0 && KyStateMachineUtils::IsOwnerAlive(*this))
    {
        SetAimedJump(GetAimedJump(), GetAimedJump().IsValid());
        // At once, as the digestor does: the authority's frog took off in the
        // tick that sent the leap, so the copy leaves the ground in the same
        // frame of play (queued, it would fly the arc a frame behind).
        if (GetTopState() != nullptr)
            ChangeState("jump", true);
    }
    else if ((noted & kNetJump) != 0)
        SendJumpRequest(*this);
    // The top state is fetched again, because the steps above may have changed it.
    if ((noted & kNetRideStart) != 0)
        if (StateBase* top = GetTopState())
            top->OnRideStart();
    // The flipper, throw, spin and gravity were written to the state by ApplyOwnEvent, so only the
    // change itself remains.
    if ((noted & kNetFlip) != 0)
        m_states->ChangeState("getflipped", 0.0f, false);
    if ((noted & kNetFacePlant) != 0)
    {
        // The horizontal speed is the authority's while the copy keeps its own vertical speed, and
        // it is set before the face plant begins. With a received speed of 6 and a fall of -2, the
        // velocity becomes (6, -2).
        if (KyComponentCollision* collision = GetCollision())
            collision->SetMoveVelocity(Math::KyVector2(m_facePlantSpeed, collision->GetVerticalSpeed()));
        ChangeState("faceplant", false);
    }
}
