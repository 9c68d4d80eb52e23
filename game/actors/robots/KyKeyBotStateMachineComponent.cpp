/*
 * Gives the key bot its body: the fly bot's states plus a timed stun in which it is knocked away
 * and bounces. The brain asks for the stun by message; the request stores direction and amount in
 * the state and then enters it, and the state returns to "fly" when its time is up. The current
 * knock velocity is kept through SetKnock and GetKnock, and each bounce is worked out from it and
 * written back together with the collision's move velocity. Camera bounces are decided on the
 * authority peer and passed to the brain for sending. After ticks the body also measures nearby
 * push walls.
 */
#include "game/actors/robots/KyKeyBotStateMachineComponent.h"

#include <algorithm>
#include <cmath>

#include <tinyxml2.h>

#include "engine/core/KyAABB.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/robots/KyFlyBotStates_local.h"

KY_DEFINE_TYPE_RECORD(KyKeyBotStateMachineComponent, KyFlyBotStateMachineComponent::GetStaticType())

namespace
{
namespace KeyBotMsg
{
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t RequestRicochetStun = KyHash::Compute("RequestRichochetStun");
constexpr uint32_t IsRicochetStunned = KyHash::Compute("IsRicochetStunned");
constexpr uint32_t ApplyBounce = KyHash::Compute("Keybot.ApplyBounce");
constexpr uint32_t RemoteRequestBounce = KyHash::Compute("RemoteRequestBounce");
constexpr uint32_t QueryPushWalls = KyHash::Compute("QueryPushWalls");
}  // namespace KeyBotMsg

bool KeyBotFinite(const Math::KyVector2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool KeyBotZeroVector(const Math::KyVector2& v) { return v.x == 0.0f && v.y == 0.0f; }
}  // namespace

// Knocked away by a hit: flies off at the ricochet speed and bounces off
// walls, the ground and the bouncing camera edges until its time runs out.
class KyKeyBotStateMachineComponent::StateRicochetStunned : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT

    Math::KyVector2 m_direction;
    // Written with m_direction by RequestRicochetStun before the state is entered, because OnEnter
    // turns both into a velocity.
    float m_amount = 0.0f;

private:
    // The cast holds because BuildStates creates this state with a key bot as its owner.
    KyKeyBotStateMachineComponent& Bot() const { return static_cast<KyKeyBotStateMachineComponent&>(m_owner); }
    void CheckBounce();

    float m_timer = 0.0f;
};

void KyKeyBotStateMachineComponent::StateRicochetStunned::OnEnter(const char* previousState)
{
    (void)previousState;
    if (OwnerEntity() == nullptr)
        return;
    KyKeyBotStateMachineComponent& bot = Bot();
    m_timer = bot.m_ricochetTime;
    Math::KyVector2 u = m_direction;
    // Only the direction is taken from the request; the speed comes from the amount, so a long
    // vector doesn't fly faster.
    u.Normalize();
    const float speed = RicochetSpeed(bot.m_ricochetSpeed, bot.m_maxDamageForRicochet, m_amount);
    const Math::KyVector2 v(u.x * speed, u.y * speed);
    // Both are needed: the collision moves the body, while CheckBounce reads the knock back to
    // compute the next bounce.
    bot.SetKnock(v);
    if (KyComponentCollision* collision = bot.GetCollision())
        collision->SetMoveVelocity(v);
    SetEyes(true);
}

void KyKeyBotStateMachineComponent::StateRicochetStunned::Tick(float dt)
{
    // Set once on entry. Bounces don't extend it, so the stun ends on time however many walls are
    // hit.
    m_timer -= dt;
    if (m_timer > 0.0f)
        CheckBounce();
    else
        KyStateMachineUtils::GotoState(m_owner.GetStateStack(), "fly");
}

void KyKeyBotStateMachineComponent::StateRicochetStunned::OnExit(const char* nextState)
{
    (void)nextState;
    // Without this the last knock would remain after the bot has returned to flight.
    m_owner.SetKnock(Math::KyVector2());
    SetEyes(false);
}

void KyKeyBotStateMachineComponent::StateRicochetStunned::CheckBounce()
{
    KyKeyBotStateMachineComponent& bot = Bot();
    const KyEntity* entity = OwnerEntity();
    const KyComponentCollision* collision = bot.GetCollision();
    if (entity == nullptr || collision == nullptr)
        return;
    Math::KyVector2 v = bot.GetKnock();
    const Math::KyVector2& side = collision->GetContacts().m_wallNormal;
    const Math::KyVector2& ground = collision->GetContacts().m_groundNormal;
    if (!KeyBotZeroVector(side))
    {
        // The sign comes from the wall's normal and not from flipping the speed. A knock of (-12,
        // 3) against a normal pointing right becomes (12, 3), and a second tick on the same wall
        // leaves it so instead of sending the bot back in.
        v.x = side.x < 0.0f ? -std::fabs(v.x) : std::fabs(v.x);
        bot.RequestBounce(v, false);
        return;
    }
    if (!KeyBotZeroVector(ground))
    {
        // Negative y is up, so ground contact always sends the bot upwards, even if it was already
        // rising. Wall and ground bounces aren't replicated, since remote peers run these same
        // contact checks.
        v.y = -std::fabs(v.y);
        bot.RequestBounce(v, false);
        return;
    }
    KyBounds2D view;
    // Camera edges are judged on the authority peer alone. Its bounces are replicated, as another
    // peer's view may differ.
    if (entity->GetAuthorityState() == kEntityAuthorityRemote || !KyGameEntityUtils::GetActiveCameraView(view))
        return;
    const float x = entity->GetPosition().x;
    const float y = entity->GetPosition().y;
    const ScreenEdges& edges = bot.m_screenEdges;
    // Each edge starts from the knock the one before left.
    if (edges.top && view.m_top > y)
    {
        // The speed is forced back towards the view, so a bot still outside on the next tick keeps
        // returning. In a corner two edges can act in one tick, the second keeping the first one's
        // change.
        v.y = std::fabs(v.y);
        bot.RequestBounce(v, true);
    }
    if (edges.bottom && y > view.m_bottom)
    {
        v.y = -std::fabs(v.y);
        bot.RequestBounce(v, true);
    }
    if (edges.left && view.m_left > x)
    {
        v.x = std::fabs(v.x);
        bot.RequestBounce(v, true);
    }
    if (edges.right && x > view.m_right)
    {
        v.x = -std::fabs(v.x);
        bot.RequestBounce(v, true);
    }
}

// --- the component ---------------------------------------------------------------------

KyKeyBotStateMachineComponent::KyKeyBotStateMachineComponent() = default;

KyKeyBotStateMachineComponent::~KyKeyBotStateMachineComponent() = default;

KyComponentBase* KyKeyBotStateMachineComponent::Create() { return CreateBody<KyKeyBotStateMachineComponent>(); }

KyComponentBase* KyKeyBotStateMachineComponent::Clone(const KyComponentBase* source)
{
    return CloneBody<KyKeyBotStateMachineComponent>(source);
}

void KyKeyBotStateMachineComponent::CopySettings(const KyKeyBotStateMachineComponent& from)
{
    // Tuning only: the running state, the knock and the measured wall pushes aren't copied here. A
    // new tuned value has to be added to this list to be carried over.
    KyFlyBotStateMachineComponent::CopySettings(from);
    m_ricochetTime = from.m_ricochetTime;
    m_ricochetSpeed = from.m_ricochetSpeed;
    m_screenEdges = from.m_screenEdges;
    m_maxDamageForRicochet = from.m_maxDamageForRicochet;
}

bool KyKeyBotStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    // No element is not an error; the values stay as they are.
    if (element == nullptr)
        return true;
    KyStateMachineUtils::ReadXmlFloat(element, "ricochettime", m_ricochetTime);
    KyStateMachineUtils::ReadXmlRange(element, "ricochetspeed", m_ricochetSpeed);
    // Without this child element the edge settings are left untouched.
    if (const tinyxml2::XMLElement* edges = element->FirstChildElement("ricochetscreenedges"))
    {
        KyStateMachineUtils::ReadXmlBool(edges, "top", m_screenEdges.top);
        KyStateMachineUtils::ReadXmlBool(edges, "bottom", m_screenEdges.bottom);
        KyStateMachineUtils::ReadXmlBool(edges, "left", m_screenEdges.left);
        KyStateMachineUtils::ReadXmlBool(edges, "right", m_screenEdges.right);
    }
    KyStateMachineUtils::ReadXmlFloat(element, "maxdamageforricochetmaxspeed", m_maxDamageForRicochet);
    return KyFlyBotStateMachineComponent::ReadXml(element);
}

void KyKeyBotStateMachineComponent::BuildStates()
{
    AddFlightStates();
    m_states->AddState("ricochetstunned", new StateRicochetStunned(*this));
    // The first state is entered after the list is complete, so a change of state from there on
    // finds "ricochetstunned".
    m_states->ChangeState("spawn", 0.0f, true);
}

void KyKeyBotStateMachineComponent::PostInitialize()
{
    KyFlyBotStateMachineComponent::PostInitialize();
    // The key bot's boost is a tuning of the entity, not of this component.
    bool boost = false;
    // Read after the base set-up so that this value wins; without the tuning the boost is off.
    KyTunableUtils::GetBool(m_owner, KyHash::Compute("allowedtoboost"), false, boost);
    m_allowedToBoost = boost;
}

// --- rules ---------------------------------------------------------------------------

float KyKeyBotStateMachineComponent::RicochetSpeed(const KyRandomRange& speed, float maxDamage, float amount)
{
    // Speed grows with damage up to a limit. With a base of 10, a spread of 20 and maxDamage 50,
    // an amount of 25 gives 20, and 80 gives the full 30. If maxDamage is 0, amounts of 0 or more
    // skip the division and take full speed.
    float r = 1.0f;
    if (amount < maxDamage)
        r = std::clamp(amount / maxDamage, 0.0f, 1.0f);
    // The negated comparison is also true for NaN, which a plain test for less than zero would let
    // through.
    if (!(r >= 0.0f))
        r = 0.0f;
    return speed.m_base + r * speed.m_spread;
}

void KyKeyBotStateMachineComponent::PushFromBox(float x, float boxLeft, float boxRight, float& left, float& right)
{
    // A result of 0 means no wall on that side; otherwise it is the distance from the bot to the
    // edge that was moved in. With a half width of 2 and x at 10, a left edge moved from 8 to 9
    // gives 1, and an untouched right edge at 12 gives 0.
    left = boxLeft > x - kPushBoxHalf ? std::fabs(boxLeft - x) : 0.0f;
    right = x + kPushBoxHalf > boxRight ? std::fabs(x - boxRight) : 0.0f;
}

// --- operations ----------------------------------------------------------------------

bool KyKeyBotStateMachineComponent::RequestRicochetStun(const Math::KyVector2& direction, float amount)
{
    // A dead or exploding bot stays so: a stun would bring it back to flight.
    if (m_states->IsTopState("death") || m_states->IsTopState("bombexplode"))
        return false;
    // The request can stem from another peer's event, and a NaN here would end up in the velocity.
    if (!KeyBotFinite(direction) || !std::isfinite(amount))
        return false;
    auto* ricochet = static_cast<StateRicochetStunned*>(m_states->FindState("ricochetstunned"));
    if (ricochet == nullptr)
        return false;
    // The fields come first because entering the state reads them. A request during a stun
    // replaces them but restarts neither the timer nor the flight, and still reports success.
    ricochet->m_direction = direction;
    ricochet->m_amount = amount;
    if (!m_states->IsTopState("ricochetstunned"))
        KyStateMachineUtils::GotoState(*m_states, "ricochetstunned");
    return true;
}

bool KyKeyBotStateMachineComponent::IsRicochetStunned() const { return m_states->IsTopState("ricochetstunned"); }

void KyKeyBotStateMachineComponent::RequestBounce(const Math::KyVector2& velocity, bool replicate)
{
    KyComponentCollision* collision = GetCollision();
    if (collision == nullptr)
        return;
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    // The brain receives this message and queues the bounce for the other peers. A remote body
    // never sends it, whatever the caller asks.
    if (replicate && entity != nullptr && entity->GetAuthorityState() != kEntityAuthorityRemote)
    {
        KyEntityMessage remote(KeyBotMsg::RemoteRequestBounce);
        remote.SetArgument<const Math::KyVector2*>(&velocity);
        SendMsgToEntity(remote);
    }
    SetKnock(velocity);
    collision->SetMoveVelocity(velocity);
}

void KyKeyBotStateMachineComponent::QueryPushWalls()
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entity == nullptr || entities == nullptr)
        return;
    const float x = entity->GetPosition().x;
    const float y = entity->GetPosition().y;
    Math::KyAABB box(x - kPushBoxHalf, y - kPushBoxHalf, x + kPushBoxHalf, y + kPushBoxHalf);
    // Subscribers get the address of the box and may move its sides in during the call. The box is
    // read straight afterwards, and if nobody changed it both pushes become 0.
    KyEntityMessage query(KeyBotMsg::QueryPushWalls);
    query.SetArgument<Math::KyAABB*>(&box);
    query.SetResult(false);
    entities->SendMsgToSubscribers(query);
    PushFromBox(x, box.m_minX, box.m_maxX, m_leftWallPush, m_rightWallPush);
}

// --- messages ------------------------------------------------------------------------

int32_t KyKeyBotStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == KeyBotMsg::PostTick)
    {
        // A true result skips the query and keeps the last pushes. There is no return here, so the
        // fly bot's own PostTick handling still follows.
        if (m_owner.IsValid() && !message.GetResult<bool>())
            QueryPushWalls();
    }
    else if (id == KeyBotMsg::RequestRicochetStun)
    {
        const auto* direction = message.GetPointerArgument<Math::KyVector2>();
        // The brain treats an answer other than kMsgResultHandled as a refusal, so a missing
        // direction grants no stun.
        if (direction == nullptr)
            return 0;
        return RequestRicochetStun(*direction, message.GetResult<float>()) ? kMsgResultHandled : 0;
    }
    else if (id == KeyBotMsg::IsRicochetStunned)
        return IsRicochetStunned() ? kMsgResultHandled : 0;
    else if (id == KeyBotMsg::ApplyBounce)
    {
        const auto* velocity = message.GetPointerArgument<Math::KyVector2>();
        KyComponentCollision* collision = GetCollision();
        // Used for bounces that arrive from the authority peer. The velocity is set directly and
        // not through RequestBounce, and a bad vector is ignored though the message still counts
        // as handled.
        if (velocity != nullptr && collision != nullptr && KeyBotFinite(*velocity))
        {
            SetKnock(*velocity);
            collision->SetMoveVelocity(*velocity);
        }
        return kMsgResultHandled;
    }
    return KyFlyBotStateMachineComponent::HandleMessage(message);
}

// The fly bot's list and the key bot's own.
KY_DEFINE_HANDLED_MESSAGES_WITH(KyKeyBotStateMachineComponent, (KyFlyBotStateMachineComponent::HandledMessages()),
                                KeyBotMsg::PostTick, KeyBotMsg::RequestRicochetStun, KeyBotMsg::IsRicochetStunned,
                                KeyBotMsg::ApplyBounce)
