/*
 * Turns timers, ray probes and a remembered target position into one order per deciding tick, sent
 * to the component's own entity as a walk direction, a charge or a bash. Authority, camera view
 * and deflected damage arrive between decisions through HandleMessage. Tick either follows a
 * retreat or calls Decide, where KeepTarget must run before ModeStep, which reads the destination,
 * and LedgeProbe then corrects the direction ModeStep returned. In move orders 0 stands, 1 goes
 * left and 2 goes right. PostInitialize has to come first, because the mode starts at -1, for
 * which ModeStep only stands.
 */
#include "game/actors/fbi/KyFbiShieldGuyAiComponent.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/physics/KyCollisionVolumeLookup.h"
#include "game/actors/KyFbiShieldComponent.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/fbi/KyFbiStateMachineComponent.h"
#include "game/camera/KyCameraUtils.h"
#include "game/components/KyTunableUtils.h"
#include "game/online/KyHealthUtils.h"

KY_DEFINE_TYPE_RECORD(KyFbiShieldGuyAiComponent, KyComponentBase::GetStaticType())

namespace
{
// Messages are told apart by the hash of their name, so each string must match the sender's
// spelling exactly.
constexpr uint32_t kShieldAiPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kShieldAiInformAuthPeer = KyHash::Compute("InformAuthPeer");
constexpr uint32_t kShieldAiDeflected = KyHash::Compute("DeflectedDamageAmount");
constexpr uint32_t kShieldAiControlMove = KyHash::Compute("CharacterControlMove");
constexpr uint32_t kShieldAiIsOnGround = KyHash::Compute("RequestIsOnGround");
// Terrain, platforms and the third solid category: what the probes meet.
constexpr uint16_t kShieldAiSolid = 0x1 | 0x2 | 0x4;

// Gives null for an invalid handle as well as for one whose entity can't be found, so callers test
// just the pointer.
KyEntity* ShieldAiResolve(const KyEntityHandle& handle) { return handle.IsValid() ? handle.Get() : nullptr; }

float ShieldAiUnit() { return KyRandNumManager::GetInstance()->RandUnit(); }

// The answer is the message's result: "handled" means on the ground. A null handle, a missing
// entity manager or any other result counts as airborne.
bool ShieldAiOnGround(const KyEntityHandle& entity)
{
    KyEntityMessage query(kShieldAiIsOnGround);
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    return entities != nullptr && !entity.IsNull() && entities->SendMsg(entity, query) == kMsgResultHandled;
}
}  // namespace

KyFbiShieldGuyAiComponent::KyFbiShieldGuyAiComponent(int32_t priority) : KyComponentBase(priority) {}

KyComponentBase* KyFbiShieldGuyAiComponent::Create() { return new (std::nothrow) KyFbiShieldGuyAiComponent(); }

KyComponentBase* KyFbiShieldGuyAiComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

bool KyFbiShieldGuyAiComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    (void)element;
    return true;
}

// Hashes the name and looks the value up on every call, so a changed tunable counts from the next
// read, while a timer already started keeps its old length. A NaN or infinite value is replaced by
// the fallback, since it would spoil the timers and comparisons built on it.
float KyFbiShieldGuyAiComponent::Tunable(const char* name, float fallback) const
{
    float value = fallback;
    KyTunableUtils::GetScalar(m_owner, KyHash::Compute(name), fallback, value);
    return std::isfinite(value) ? value : fallback;
}

KyFbiStateMachineComponent* KyFbiShieldGuyAiComponent::Machine() const
{
    const KyEntity* entity = ShieldAiResolve(m_owner);
    return entity != nullptr ? entity->GetComponent<KyFbiStateMachineComponent>() : nullptr;
}

// Loads the charge cooldown and the unhurt timer from the tunables in place of their 60 s initial
// values. Both start full, so a new agent can't charge at once, whereas the bash cooldown starts
// at zero and a bash waits only for its cause.
void KyFbiShieldGuyAiComponent::PostInitialize()
{
    KyControlEnemyMessage::Spawn(m_owner, "spawn");
    m_chargeCooldown = Tunable("chargecooldown", 7.0f);
    m_noDamageTimer = Tunable("nodamagechargetime", 9.0f);
    m_bashCooldown = 0.0f;
    m_onShieldTime = 0.0f;
    m_tooCloseTime = 0.0f;
    m_mode = kModeEnter;
}

int32_t KyFbiShieldGuyAiComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kShieldAiInformAuthPeer)
    {
        const auto state = message.GetArgument<KyEntityAuthorityState>();
        // A requested authority counts as local already, so the agent goes on deciding while the
        // request is pending.
        m_localAuthority = state == kEntityAuthorityLocal || state == kEntityAuthorityRequested;
        return kMsgResultHandled;
    }
    if (id == kShieldAiPostTick)
    {
        // The view is stored for the entering mode, which measures the screen edges from it in a
        // later Decide. A remote copy doesn't decide and so skips the update.
        const KyEntity* entity = ShieldAiResolve(m_owner);
        if (entity != nullptr && entity->GetAuthorityState() != kEntityAuthorityRemote)
            KyCameraUtils::GetActiveCameraView(m_view);
        return kMsgResultNotHandled;
    }
    if (id == kShieldAiDeflected)
    {
        // Each deflected hit restarts the unhurt timer, even when its amount is unusable. Only
        // finite amounts are summed: one NaN would make the total NaN, and the comparison with the
        // charge threshold would then stay false.
        m_noDamageTimer = Tunable("nodamagechargetime", 9.0f);
        const float amount = message.GetArgument<float>();
        if (std::isfinite(amount))
            m_deflected += amount;
        return kMsgResultHandled;
    }
    // The shared role handler gets m_common by reference and can update it here; what it declines
    // goes on to the base class.
    if (int32_t result = 0; KyStateMachineUtils::HandleRoleAiMessage(*this, m_common, message, result))
        return result;
    return KyComponentBase::HandleMessage(message);
}

// Only holding and advancing draw a new time; other modes leave m_modeTimer as it was. A random
// unit of 0.5 gives 1.5 + 1.25 = 2.75 s of holding or 0.5 + 0.1 = 0.6 s of advancing. Decide
// enters the charge and bash modes by setting m_mode directly, as they end with the state
// machine's attack and not by time.
void KyFbiShieldGuyAiComponent::ChangeMode(int32_t mode)
{
    if (mode == kModeHold)
        m_modeTimer = 1.5f + 2.5f * ShieldAiUnit();
    else if (mode == kModeAdvance)
        m_modeTimer = 0.5f + 0.2f * ShieldAiUnit();
    m_mode = mode;
}

void KyFbiShieldGuyAiComponent::SendMove(int32_t move)
{
    KyControlCharacterMessage::tControlData control;
    control.move = move;
    KyEntityMessage message(kShieldAiControlMove);
    // The message carries a pointer to the local control data, which is gone once this method
    // returns, so a receiver must read it during the send and not keep it.
    message.SetArgument<const KyControlCharacterMessage::tControlData*>(&control);
    message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    SendMsgToEntity(message);
}

void KyFbiShieldGuyAiComponent::Send(const char* name)
{
    KyEntityMessage message(KyHash::Compute(name));
    message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    SendMsgToEntity(message);
}

float KyFbiShieldGuyAiComponent::FrontEdge() const { return KyStateMachineUtils::GetFrontEdge(m_owner, 0.0f); }

void KyFbiShieldGuyAiComponent::Tick(float dt)
{
    const KyEntity* entity = ShieldAiResolve(m_owner);
    if (entity == nullptr)
        return;
    // A retreat replaces the whole decision: timers stand still and the move goes out without a
    // ledge probe. Direction 1 walks right and 2 walks left, the reverse of the move codes.
    // Direction 0 walks away from the target, for example right when the agent is at x 12 and the
    // target at 10, and stands if there is no target.
    if (m_common.retreating)
    {
        int32_t move = 0;
        if (m_common.retreatDirection == 1)
            move = 2;
        else if (m_common.retreatDirection == 2)
            move = 1;
        else if (m_common.retreatDirection == 0)
            if (const KyEntity* target = ShieldAiResolve(m_common.target))
                move = entity->GetPosition().x >= target->GetPosition().x ? 2 : 1;
        SendMove(move);
    }
    // Only the peer with authority decides: a copy of a director's shield guy
    // is never told of its authority by message, so its own state counts too.
    else if (m_localAuthority && entity->GetAuthorityState() != kEntityAuthorityRemote)
        Decide(dt);
    // Runs on every peer, whether retreating or deciding, because it lies outside the authority
    // test above.
    if (m_common.despawnEnabled)
        KyStateMachineUtils::CheckDespawnFarFromGroup(*this, m_common.despawnDistance, kDefaultDespawnDistance);
}

// Updates the two times that cause a bash, so it has to run before Decide tests them. The owner
// must resolve, which Tick has checked. The bash cooldown pauses during a bash.
void KyFbiShieldGuyAiComponent::WatchPlayers(float dt, bool bashing)
{
    const KyEntity* self = ShieldAiResolve(m_owner);
    if (!bashing && m_bashCooldown > 0.0f)
        m_bashCooldown -= dt;
    const KyFbiShieldComponent* shield = self->GetComponent<KyFbiShieldComponent>();
    const KyEntity* shieldEntity = shield != nullptr ? shield->GetShieldEntity() : nullptr;
    const KyEntityHandle shieldHandle = shieldEntity != nullptr ? shieldEntity->GetHandle() : KyEntityHandle();
    const bool right = self->GetScale().x > 0.0f;
    const float front = FrontEdge();
    const float reach = Tunable("tooclosetotargetdistbeforemelee", 1.5f);
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    for (int32_t i = 0; i < players.count; ++i)
    {
        const KyEntity* player = ShieldAiResolve(players.handles[i]);
        if (player == nullptr)
            continue;
        const float px = player->GetPosition().x;
        const float py = player->GetPosition().y;
        // Only a player on the ground updates the on-shield time; one in the air leaves it
        // unchanged, so a jump alone doesn't reset it.
        if (ShieldAiOnGround(players.handles[i]))
        {
            m_playerOnShield = false;
            if (!shieldHandle.IsNull())
            {
                ++m_rays;
                // A vertical probe 0.2 long, centred on the player's position and given the
                // shield's handle, tells whether it is the shield that the player stands on.
                m_playerOnShield = KyStateMachineUtils::ProbeSurface(Math::KyVector2(px, py - 0.1f),
                                                                     Math::KyVector2(px, py + 0.1f), kShieldAiSolid,
                                                                     true, shieldHandle);
            }
            m_onShieldTime = m_playerOnShield ? m_onShieldTime + dt : 0.0f;
        }
        // "Ahead" is measured from the agent's own position but the distance from the front edge,
        // so a player between body and shield also counts. With the front at x 10 and a reach of
        // 1.5, a player at 11.2 adds dt and one at 12 sets the time back to zero.
        const bool ahead = right ? px >= self->GetPosition().x : px <= self->GetPosition().x;
        if (std::fabs(py - self->GetPosition().y) <= kTooCloseHeight && ahead)
            m_tooCloseTime = std::fabs(px - front) <= reach ? m_tooCloseTime + dt : 0.0f;
    }
}

// The destination is a snapshot of where the target stood, not its live position, so the agent
// doesn't follow each small step. It is taken anew when the target dies, strays from it or gets
// behind the agent, or after an attack has cleared m_destinationValid.
void KyFbiShieldGuyAiComponent::KeepTarget()
{
    const KyEntity* self = ShieldAiResolve(m_owner);
    m_engaged = false;
    const KyEntity* target = ShieldAiResolve(m_common.target);
    if (target != nullptr && KyHealthUtils::IsAlive(m_common.target))
    {
        const float tx = target->GetPosition().x;
        const float ty = target->GetPosition().y;
        const float dx = tx - m_destination.x;
        const float dy = ty - m_destination.y;
        const float scale = self->GetScale().x;
        const float toDestination = m_destination.x - self->GetPosition().x;
        // Engaged means the target is still within 3 units of the snapshot and the snapshot lies
        // in front. With the snapshot at x 10 and equal heights, a target at 12.5 keeps it (6.25 <
        // 9) and one at 13 drops it (9 is not below 9).
        if (dx * dx + dy * dy < kEngagedDistance * kEngagedDistance && toDestination * scale > 0.0f)
            m_engaged = true;
        else
            m_destinationValid = false;
        // The target can slip behind the agent while the snapshot is still ahead. The snapshot is
        // then renewed, but m_engaged stays true for this tick.
        const float toTarget = tx - self->GetPosition().x;
        if (m_engaged && ((scale > 0.0f && toTarget <= 0.0f) || (scale < 0.0f && toTarget >= 0.0f)))
            m_destinationValid = false;
    }
    else
        m_destinationValid = false;
    if (!m_destinationValid)
    {
        m_common.target = KyGameEntityUtils::ChooseFbiTarget();
        // With no target to choose, the old destination stays in use and is marked valid, and the
        // next call tries again because the target doesn't resolve.
        if (const KyEntity* chosen = ShieldAiResolve(m_common.target))
            m_destination = Math::KyVector2(chosen->GetPosition().x, chosen->GetPosition().y);
        m_destinationValid = true;
    }
}

// Advances the current mode and returns the direction it wants. A change of mode returns 0, so the
// agent stands for one tick between holding and advancing.
int32_t KyFbiShieldGuyAiComponent::ModeStep(float dt, bool charging, float frontEdge)
{
    const KyEntity* self = ShieldAiResolve(m_owner);
    const float x = self->GetPosition().x;
    const float y = self->GetPosition().y;
    const bool facesDestination = (m_destination.x - x) * self->GetScale().x > 0.0f;
    switch (m_mode)
    {
    case kModeEnter:
    {
        const float left = std::min(m_view.m_left, m_view.m_right);
        const float right = std::max(m_view.m_left, m_view.m_right);
        // Entering ends once the agent is 1.5 inside both screen edges: in a view from 0 to 20,
        // between 1.5 and 18.5. Until then it walks towards the middle of the view.
        if (x >= left + kViewMargin && x <= right - kViewMargin)
        {
            ChangeMode(kModeHold);
            return 0;
        }
        const int32_t d = (left + right) * 0.5f > x ? 2 : 1;
        const KyFbiShieldComponent* shield = self->GetComponent<KyFbiShieldComponent>();
        const KyEntity* shieldEntity = shield != nullptr ? shield->GetShieldEntity() : nullptr;
        const float step = d == 2 ? kWallProbe : -kWallProbe;
        ++m_rays;
        const bool wall = KyStateMachineUtils::ProbeSurface(
            Math::KyVector2(frontEdge, y - 0.5f), Math::KyVector2(frontEdge + step, y - 0.5f), kShieldAiSolid, false,
            KyEntityHandle(), KyCollisionMessage::QueryPhysicsBody(m_owner),
            shieldEntity != nullptr ? KyCollisionMessage::QueryPhysicsBody(shieldEntity->GetHandle()) : nullptr);
        // A wall within half a unit of the front edge stops the walk but not the mode, so the
        // probe is repeated on the next tick.
        return wall ? 0 : d;
    }
    case kModeHold:
        m_modeTimer -= dt;
        if (m_modeTimer <= 0.0f)
        {
            ChangeMode(kModeAdvance);
            return 0;
        }
        // Holding normally stands still. A direction is returned only to turn the agent when the
        // destination is behind it, and not while it has a rider.
        if (facesDestination || ShieldAiResolve(KyDuvevRideMessage::GetDuvevRider(m_owner)) != nullptr)
            return 0;
        return m_destination.x > x ? 2 : 1;
    case kModeAdvance:
    {
        const float e = m_destination.x - frontEdge;
        // Close enough counts as time used up: the zeroed timer makes the test below end the
        // advance in this same tick.
        if (std::fabs(e) <= kAdvanceReached)
            m_modeTimer = 0.0f;
        const KyEntity* target = ShieldAiResolve(m_common.target);
        // True when the target looks towards the agent, for example a destination to the right and
        // a target facing left. The time then runs 2.5 times as fast, so a 0.6 s advance lasts
        // only 0.24 s.
        const bool facedByTarget =
            target != nullptr && ((e > 0.0f && target->GetScale().x < 0.0f) || (e < 0.0f && target->GetScale().x > 0.0f));
        m_modeTimer -= facedByTarget ? kFacedAdvanceRate * dt : dt;
        if (m_modeTimer <= 0.0f)
        {
            ChangeMode(kModeHold);
            return 0;
        }
        return e > 0.0f ? 2 : 1;
    }
    case kModeCharge:
        // Decide sets this mode after ModeStep has run, so the first check comes one tick later.
        // If the state machine isn't charging by then, the agent goes back to holding.
        if (!charging)
            ChangeMode(kModeHold);
        return 0;
    case kModeBash:
    {
        const KyFbiStateMachineComponent* machine = Machine();
        if (machine == nullptr || !machine->IsShieldGuyMeleeing())
            ChangeMode(kModeHold);
        return 0;
    }
    default:
        return 0;
    }
}

// Probes just beyond the front edge in the walking direction and turns the walk round where no
// ground is found. Standing skips the probe, and in the air the last answer is kept.
int32_t KyFbiShieldGuyAiComponent::LedgeProbe(int32_t direction, const Math::KyVector2& point)
{
    if (direction == 0)
        return 0;
    if (ShieldAiOnGround(m_owner))
    {
        const float side = direction == 1 ? -0.1f : 0.1f;
        ++m_rays;
        // The ground ahead of the shield is mostly the ground its body
        // touches: its contacts are tried before the world's tree (the body
        // only makes the probe cheaper, never changes its answer).
        const KyEntity* self = ShieldAiResolve(m_owner);
        bool answered = false;
        const b2Body* body =
            self != nullptr ? KyCollisionVolumeLookup::BodyFromCollisionComponents(*self, answered) : nullptr;
        m_groundAhead = KyStateMachineUtils::ProbeSurfaceBeside(
            body, Math::KyVector2(point.x + side, point.y - 0.25f), Math::KyVector2(point.x + side, point.y + 0.75f),
            kShieldAiSolid, true, KyEntityHandle());
    }
    // The cooldown keeps the agent from flipping direction every tick at an edge: after a turn,
    // 0.8 s must run out before the next. Until then the wanted direction passes unchanged.
    if (!m_groundAhead && m_ledgeTurnCooldown < 0.0f)
    {
        m_ledgeTurnCooldown = kLedgeTurnCooldown;
        direction = direction == 1 ? 2 : 1;
    }
    return direction;
}

// Needs an owner that resolves. A missing state machine counts as not charging, bashing or
// turning.
void KyFbiShieldGuyAiComponent::Decide(float dt)
{
    const KyEntity* self = ShieldAiResolve(m_owner);
    const KyFbiStateMachineComponent* machine = Machine();
    const bool charging = machine != nullptr && machine->IsShieldGuyCharging();
    const bool bashing = machine != nullptr && machine->IsShieldGuyMeleeing();
    const bool turning = machine != nullptr && machine->IsTurning();
    // Pausing during the charge makes the cooldown count the time between charges, not the charge
    // itself.
    if (!charging && m_chargeCooldown > 0.0f)
        m_chargeCooldown -= dt;
    // Uses m_engaged from the previous decision, as KeepTarget runs further down.
    if (m_noDamageTimer > 0.0f && m_engaged)
        m_noDamageTimer -= dt;
    WatchPlayers(dt, bashing);
    bool chargeRequest = false;
    bool bashRequest = false;
    const float front = FrontEdge();
    const Math::KyVector2 p(front, self->GetPosition().y);
    KeepTarget();
    int32_t d = ModeStep(dt, charging, front);
    // Charge cause: 0 unhurt too long, 1 enough deflected; -1 none.
    int32_t chargeCause = -1;
    if (!charging)
    {
        if (m_noDamageTimer <= 0.0f)
            chargeCause = 0;
        else if (m_deflected >= Tunable("damagedeflectedbeforecharge", 20.0f))
            chargeCause = 1;
    }
    // Bash cause: 0 on the shield too long, 1 too close too long; -1 none.
    int32_t bashCause = -1;
    // A charge cause rules out a bash even while the charge still waits for its cooldown, a turn
    // or the right facing.
    if (!bashing && chargeCause < 0)
    {
        if (m_onShieldTime >= Tunable("toolongonshieldtimebeforemelee", 1.0f))
            bashCause = 0;
        else if (m_tooCloseTime >= Tunable("tooclosetimebeforemelee", 1.0f))
            bashCause = 1;
    }
    d = LedgeProbe(d, p);
    m_ledgeTurnCooldown -= dt;
    const bool facesDestination = (m_destination.x - self->GetPosition().x) * self->GetScale().x > 0.0f;
    if (chargeCause >= 0)
    {
        if (!charging && !turning && facesDestination && m_chargeCooldown <= 0.0f)
        {
            // Only the cause that fired is reset. If both were due, the deflected damage stays and
            // can cause another charge after the cooldown.
            if (chargeCause == 0)
                m_noDamageTimer = Tunable("nodamagechargetime", 9.0f);
            else
                m_deflected = 0.0f;
            // Makes the next KeepTarget choose a target and take its position afresh, since the
            // attack may leave the old spot behind.
            m_destinationValid = false;
            chargeRequest = true;
            d = 0;
            m_mode = kModeCharge;
            m_chargeCooldown = Tunable("chargecooldown", 7.0f);
        }
    }
    else if (bashCause >= 0 && !bashing && !turning && m_bashCooldown <= 0.0f)
    {
        if (bashCause == 0)
            m_onShieldTime = 0.0f;
        else
            m_tooCloseTime = 0.0f;
        m_destinationValid = false;
        bashRequest = true;
        d = 0;
        m_mode = kModeBash;
        m_bashCooldown = Tunable("meleecooldown", 5.0f);
    }
    // Just one order leaves per decision, so an attack is never sent together with a move.
    if (chargeRequest)
    {
        ++m_charges;
        Send("EnemyTackleCharge");
    }
    else if (bashRequest)
    {
        ++m_bashes;
        Send("EnemyMeleeAttack");
    }
    else
        SendMove(d);
}
