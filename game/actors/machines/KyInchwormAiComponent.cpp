/*
 * Steers an inchworm by choosing one of four diagonal directions and storing it in the sibling
 * state machine, which holds the movement settings. The post-tick caches the camera view and the
 * worm's position and keeps the ride timers; Tick then uses them in UpdateAi, which makes at most
 * one change of direction per tick, contacts before view, neighbours and riders. Only a peer that
 * is not remote for the entity decides; the others take direction and retreat flag from snapshots.
 * A recursive lock guards the cached view and position and the despawn settings, which message
 * handlers also touch.
 */
#include "game/actors/machines/KyInchwormAiComponent.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KySpareVectors.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "game/actors/machines/KyMachines_local.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/machines/KyInchwormStateMachineComponent.h"
#include "game/online/KyHealthUtils.h"

KY_DEFINE_TYPE_RECORD(KyInchwormAiComponent, KyComponentBase::GetStaticType())

namespace
{
namespace WormAiMsg
{
// PostTick and QueryAvoidance arrive by subscription. IsInRetreat and the two despawn requests are
// only sent from here, to the worm's own entity.
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t QueryAvoidance = KyHash::Compute("Inchworm.QueryAvoidance");
constexpr uint32_t DuvevRideEnd = KyHash::Compute("DuvevRideEnd");
constexpr uint32_t RequestEnableDespawn = KyHash::Compute("RequestEnableDespawn");
constexpr uint32_t IsEnemyObjectiveRelated = KyHash::Compute("IsEnemyObjectiveRelated");
constexpr uint32_t SetSpawnInfo = KyHash::Compute("SetSpawnInfo");
constexpr uint32_t CommandRetreat = KyHash::Compute("CommandRetreat");
constexpr uint32_t IsInRetreat = KyHash::Compute("IsInRetreat");
constexpr uint32_t DespawnDueToDistance = KyHash::Compute("RequestDespawnDueToDistance");
constexpr uint32_t DespawnDueToDeath = KyHash::Compute("RequestDespawnDueToDeath");
}  // namespace WormAiMsg

constexpr float kRadiansPerDegree = 3.14159265f / 180.0f;

// A zero normal means that there is no contact of that kind.
bool Present(const Math::KyVector2& v) { return v.x * v.x + v.y * v.y > 0.0f; }

bool IsLocal(const KyEntity* entity)
{
    // A missing entity counts as not local, and each authority state other than remote counts as
    // local.
    return entity != nullptr && entity->GetAuthorityState() != kEntityAuthorityRemote;
}
}  // namespace

KyInchwormAiComponent::KyInchwormAiComponent() : KyComponentBase(0) {}

KyInchwormAiComponent::~KyInchwormAiComponent() = default;

KyComponentBase* KyInchwormAiComponent::Create() { return new (std::nothrow) KyInchwormAiComponent(); }

KyComponentBase* KyInchwormAiComponent::Clone(const KyComponentBase* source)
{
    // Its settings live in the state machine.
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

// --- the rules ------------------------------------------------------------------------------

int32_t KyInchwormAiComponent::FirstDirection(const Math::KyVector2& head, const Math::KyVector2& centre)
{
    // Directions are 1 left-up, 2 right-up, 3 left-down and 4 right-down, with y growing
    // downwards; 0 means none chosen yet. The sum picks the one that leads to the centre: a head
    // left of it and below gives 1 + 1 = 2, a head right of it and above gives 0 + 3 = 3.
    return (head.x <= centre.x ? 1 : 0) + (head.y > centre.y ? 1 : 3);
}

// Turns a direction that runs into a surface into one that leaves it. Ground is tried first, then
// ceiling, then side, and the first rule that fits wins; a contact that asks for no change falls
// through to the next kind. Normals point away from the surface, so flat ground has y = -1.
int32_t KyInchwormAiComponent::BounceOffContacts(int32_t d, float upAngle, float downAngle, const Contacts& contacts)
{
    if (Present(contacts.ground))
    {
        const Math::KyVector2& g = contacts.ground;
        // The limit between floor and slope. An upAngle of 45 gives e = -0.707: flat ground with y
        // = -1 passes and turns 3 into 1, keeping the horizontal heading.
        const float e = std::sin((upAngle - 90.0f) * kRadiansPerDegree);
        if ((d == 3 || d == 4) && e >= g.y)
            return d == 3 ? 1 : 2;
        // Ground too steep for that rule acts like a wall. With y = -0.5 and x > 0 it pushes to
        // the right, so both 3 and 1 become 2.
        if ((d == 3 || (d == 1 && g.y > e)) && g.x > 0.0f)
            return 2;
        if ((d == 4 || (d == 2 && g.y > e)) && g.x < 0.0f)
            return 1;
    }
    if (Present(contacts.ceiling))
    {
        const Math::KyVector2& c = contacts.ceiling;
        // The ceiling mirrors the ground: a downAngle of 45 gives f = 0.707, so a flat ceiling
        // with y = 1 turns 1 into 3 and 2 into 4.
        const float f = std::sin((downAngle + 90.0f) * kRadiansPerDegree);
        if ((d == 1 || d == 2) && c.y >= f)
            return d == 1 ? 3 : 4;
        if ((d == 1 || (d == 3 && f > c.y)) && c.x > 0.0f)
            return 4;
        if ((d == 2 || (d == 4 && f > c.y)) && c.x < 0.0f)
            return 3;
    }
    if (Present(contacts.side))
    {
        // The side contact swaps left and right and keeps the vertical heading. An x of exactly 0
        // turns only the right-hand directions.
        const float s = contacts.side.x;
        if (d == 1 && s > 0.0f)
            return 2;
        if (d == 2 && s <= 0.0f)
            return 1;
        if (d == 3 && s > 0.0f)
            return 4;
        if (d == 4 && s <= 0.0f)
            return 3;
    }
    return d;
}

// Turns the worm back when it has passed the left, right or top edge of the view while still
// heading outwards. The bottom edge is not checked, and a worm already heading back in keeps its
// direction, so it does not flip to and fro outside the edge.
int32_t KyInchwormAiComponent::KeepInView(int32_t d, const KyBounds2D& view, float bufferHorz, float bufferVert,
                                          const Math::KyVector2& head)
{
    if (!view.m_valid)
        return d;
    const float width = view.m_right - view.m_left;
    const float height = view.m_bottom - view.m_top;
    // A negative buffer, or one so wide that the two sides would cross, is dropped: in a view 10
    // wide, a buffer of 6 needs 12 and becomes 0.
    const float bx = bufferHorz < 0.0f || 2.0f * bufferHorz > width ? 0.0f : bufferHorz;
    const float by = bufferVert < 0.0f || 2.0f * bufferVert > height ? 0.0f : bufferVert;
    const float left = view.m_left + bx, right = view.m_right - bx, top = view.m_top + by;
    const bool above = head.y < top;
    // Past a side and the top at once, both halves of the heading are reversed in one step.
    if (d == 1 && head.x < left)
        return above ? 4 : 2;
    if (d == 1 && above)
        return 3;
    if (d == 2 && head.x > right)
        return above ? 3 : 1;
    if (d == 2 && above)
        return 4;
    if (d == 3 && head.x < left)
        return 4;
    if (d == 4 && head.x > right)
        return 3;
    return d;
}

// Picks a new direction when another worm is within avoidDistance and not behind the direction of
// travel; otherwise it returns d, which the caller reads as no conflict.
int32_t KyInchwormAiComponent::AvoidOther(int32_t d, float upAngle, float downAngle, float avoidDistance,
                                          const Math::KyVector2& head, const Math::KyVector2& other)
{
    float travel = 0.0f, tilt = 0.0f;
    if (!KyInchwormStateMachineComponent::DirectionAngles(d, upAngle, downAngle, travel, tilt))
        return d;
    const Math::KyVector2 u(std::cos(travel * kRadiansPerDegree), std::sin(travel * kRadiansPerDegree));
    Math::KyVector2 v(other.x - head.x, other.y - head.y);
    const float dist = std::sqrt(v.x * v.x + v.y * v.y);
    // Written as a negated test so that a distance that is not a number also leaves the direction
    // alone.
    if (!(dist <= avoidDistance))
        return d;
    // Two worms at the same spot keep a zero vector, which passes the next test and ends in the
    // kAhead reversal.
    if (dist > 0.0f)
        v = Math::KyVector2(v.x / dist, v.y / dist);
    if (u.x * v.x + u.y * v.y < -1e-6f)
        return d;
    // The cross product tells the side and how far off the path the other is; 0.7071 stands for 45
    // degrees. Travelling right-up (d = 2) at -45 degrees with the other at (-0.6, -0.8), k is
    // about 0.99, so the table gives 4, away from it.
    const float k = u.y * v.x - u.x * v.y;
    const bool sideways = std::fabs(k) >= 0.7071f;
    const bool negative = k < 0.0f;
    static const int32_t kSideways[5][2] = {{0, 0}, {2, 3}, {4, 1}, {1, 4}, {3, 2}};
    // Another worm nearly straight ahead reverses both halves of the heading: 1 and 4 swap, and so
    // do 2 and 3.
    static const int32_t kAhead[5] = {0, 4, 3, 2, 1};
    return sideways ? kSideways[d][negative ? 1 : 0] : kAhead[d];
}

// --- life cycle -----------------------------------------------------------------------------

void KyInchwormAiComponent::PostInitialize()
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    // Looked up once and kept as a raw pointer. If the entity has no such component it stays null,
    // and Tick does no steering.
    m_machine = entity != nullptr ? entity->GetComponent<KyInchwormStateMachineComponent>() : nullptr;
    // The flag keeps a second call from subscribing twice and tells RemoveEntity whether there is
    // anything to undo.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_owner.IsValid() && !m_subscribed)
    {
        entities->SubscribeToMsg(m_owner, WormAiMsg::PostTick);
        entities->SubscribeToMsg(m_owner, WormAiMsg::QueryAvoidance);
        m_subscribed = true;
    }
}

void KyInchwormAiComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
    {
        entities->UnSubscribeToMsg(m_owner, WormAiMsg::PostTick);
        entities->UnSubscribeToMsg(m_owner, WormAiMsg::QueryAvoidance);
    }
    m_subscribed = false;
    KyComponentBase::RemoveEntity();
}

// Returns false and leaves out untouched while no valid view has been cached.
bool KyInchwormAiComponent::GetViewCentre(Math::KyVector2& out)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_view.m_valid)
        return false;
    out = Math::KyVector2((m_view.m_left + m_view.m_right) * 0.5f, (m_view.m_top + m_view.m_bottom) * 0.5f);
    return true;
}

void KyInchwormAiComponent::OnPostTick(float dt)
{
    KyBounds2D view;
    // A failed camera query stores an empty view, so steering does not go on with an old one.
    if (!KyGameEntityUtils::GetActiveCameraView(view))
        view = KyBounds2D();
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_view = view;
        // The position is cached before the authority check, so remote copies also answer
        // avoidance queries with a current position.
        if (entity != nullptr && m_machine != nullptr)
            m_cachedPosition = Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y);
    }
    if (!(dt > 0.0f) || m_machine == nullptr || !IsLocal(entity))
        return;
    const int32_t d = m_machine->GetRequestedDirection();
    // The cap lets the timer pass the limit by only 0.25, so a long ride does not build up time
    // that takes long to decay. With a limit of 2 it stops at 2.25.
    const float cap = m_machine->GetRideChangeDirTime() + 0.25f;
    if (d == 1 || d == 2)
    {
        // While the worm climbs, a rider adds time and renews the linger. After the rider leaves,
        // time still counts until the linger runs out, so a short hop off does not interrupt it;
        // then the timer holds its value until the worm heads down.
        if (KyDuvevRideMessage::GetDuvevRider(m_owner).IsValid())
        {
            m_rideTimer = std::min(m_rideTimer + dt, cap);
            m_rideLinger = m_machine->GetRideChangeDelay();
        }
        else if (m_rideLinger > 0.0f)
        {
            m_rideLinger -= dt;
            m_rideTimer = std::min(m_rideTimer + dt, cap);
        }
    }
    else if (m_rideTimer > 0.0f)
    {
        // A decay setting of 0 or less falls back to 1, so the timer always runs down.
        const float decay = m_machine->GetRideChangeDecay() > 0.0f ? m_machine->GetRideChangeDecay() : 1.0f;
        m_rideTimer = std::max(0.0f, m_rideTimer - dt * decay);
    }
}

void KyInchwormAiComponent::Tick(float dt)
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (entity != nullptr && m_machine != nullptr && IsLocal(entity))
        UpdateAi(dt);
}

void KyInchwormAiComponent::UpdateAi(float dt)
{
    const KyEntity* entity = m_owner.Get();
    {
        // The lock is held while messages are sent to the worm's own entity. It is recursive, so
        // this component's handlers can take it again on the same thread.
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // A despawn distance of 0 or less switches the check off (it would
        // otherwise remove the worm at once).
        if (m_despawnEnabled && m_despawnDistance > 0.0f)
        {
            KyEntityMessage query(WormAiMsg::IsInRetreat);
            // The retreat question is asked only when despawning is tied to retreat, and a handled
            // result means yes.
            const bool inRetreat = !m_despawnOnlyInRetreat || SendMsgToEntity(query) == kMsgResultHandled;
            if (inRetreat && KyGameEntityUtils::ForceDismountIfFarFromGroup(m_owner, m_despawnDistance))
            {
                KyEntityMessage despawn(KyHealthUtils::IsAlive(m_owner) ? WormAiMsg::DespawnDueToDistance
                                                                        : WormAiMsg::DespawnDueToDeath);
                SendMsgToEntity(despawn);
                return;
            }
        }
    }
    // Placed after the distance check so that a dead worm left far behind is still removed, with
    // the death request instead of the distance one.
    if (!KyHealthUtils::IsAlive(m_owner))
        return;
    const Math::KyVector2 head(entity->GetPosition().x, entity->GetPosition().y);
    int32_t d = m_machine->GetRequestedDirection();
    Math::KyVector2 centre;
    if (d == 0)
    {
        // Without a view there is no centre to head for, so the worm stays at direction 0 and
        // tries again on the next tick.
        if (GetViewCentre(centre))
            m_machine->SetRequestedDirection(FirstDirection(head, centre));
        return;
    }
    const float up = m_machine->GetUpTravelAngle(), down = m_machine->GetDownTravelAngle();
    if (const KyComponentCollision* collision = m_machine->GetCollision();
        collision != nullptr && collision->GetContacts().m_hadContact)
    {
        const auto& touching = collision->GetContacts();
        const int32_t bounced =
            BounceOffContacts(d, up, down, {touching.m_groundNormal, touching.m_ceilingNormal, touching.m_wallNormal});
        if (bounced != d)
        {
            // Touching the ground starts the rider's climb time afresh; a bounce off a ceiling or
            // wall alone keeps it.
            if (Present(touching.m_groundNormal))
                m_rideTimer = m_rideLinger = 0.0f;
            m_machine->SetRequestedDirection(bounced);
            return;
        }
    }
    // A retreating worm skips the view, avoidance and rider rules, which would otherwise hold it
    // on screen. Contacts above still apply.
    if (!m_machine->IsRetreating())
    {
        KyBounds2D view;
        {
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            // Copied under the lock so that the rules below run on one consistent view without
            // holding it.
            view = m_view;
        }
        int32_t next = KeepInView(d, view, m_machine->GetCameraBufferHorz(), m_machine->GetCameraBufferVert(), head);
        if (next == d && !m_machine->IsTurning() && m_machine->GetAvoidDistance() > 0.0f)
            if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            {
                // Asked every tick while the worm keeps its way: a spare list of the thread's.
                KySpareVectors<tAvoidInfo>::Scoped spare;
                std::vector<tAvoidInfo>& others = spare.List();
                others.reserve(kAvoidCapacity);
                // The query and its list belong to this call, so the answers have to be written
                // before SendMsgToSubscribers returns. The worm is itself a subscriber; its index
                // lets its own handler stay out of the list.
                tAvoidQuery query{m_owner.GetIndex(), &others};
                KyEntityMessage avoid(WormAiMsg::QueryAvoidance);
                avoid.SetArgument<tAvoidQuery*>(&query);
                entities->SendMsgToSubscribers(avoid);
                for (const tAvoidInfo& other : others)
                    if ((next = AvoidOther(d, up, down, m_machine->GetAvoidDistance(), head, other.position)) != d)
                        break;
            }
        if (next != d)
        {
            m_machine->SetRequestedDirection(next);
            return;
        }
        // Ridden upwards for longer than the limit, the worm dips while keeping its horizontal
        // heading. A rider has to be on it at that moment; lingering time alone is not enough. A
        // limit of 0 switches the rule off.
        if (m_machine->GetRideChangeDirTime() > 0.0f && m_rideTimer > m_machine->GetRideChangeDirTime() &&
            (d == 1 || d == 2) && KyDuvevRideMessage::GetDuvevRider(m_owner).IsValid())
            m_machine->SetRequestedDirection(d == 1 ? 3 : 4);
        return;
    }
    // After a retreat turn the direction is not judged again until this time has run out, which
    // stops flipping around the centre line.
    if (m_retreatRecheck > 0.0f)
    {
        m_retreatRecheck -= dt;
        return;
    }
    if (!GetViewCentre(centre))
        return;
    // A retreating worm heads away from the view centre: right of it, 1 becomes 2 and 3 becomes 4,
    // and on the left the reverse. The vertical half is kept.
    const bool rightOfCentre = head.x >= centre.x;
    int32_t next = d;
    if (d == 1 && rightOfCentre)
        next = 2;
    else if (d == 2 && !rightOfCentre)
        next = 1;
    else if (d == 3 && rightOfCentre)
        next = 4;
    else if (d == 4 && !rightOfCentre)
        next = 3;
    if (next != d)
        m_retreatRecheck = kRetreatRecheckTime;
    m_machine->SetRequestedDirection(next);
}

// --- messages -----------------------------------------------------------------------------

int32_t KyInchwormAiComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == WormAiMsg::PostTick)
    {
        // A message whose result is already true is acknowledged without running the update.
        if (!message.GetResult<bool>())
            OnPostTick(message.GetArgument<float>());
        return kMsgResultHandled;
    }
    if (id == WormAiMsg::QueryAvoidance)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        const auto* query = message.GetArgument<tAvoidQuery*>();
        // The asker gets no entry for itself, or it would avoid its own position at distance 0.
        if (query == nullptr || query->positions == nullptr || query->asker == int32_t(m_owner.GetIndex()))
            return kMsgResultNotHandled;
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        query->positions->push_back({m_cachedPosition});
        return kMsgResultHandled;
    }
    if (id == WormAiMsg::DuvevRideEnd)
    {
        // Only a peer with authority over a living worm throws the rider off; the message counts
        // as handled on the others too.
        if (IsLocal(m_owner.IsValid() ? m_owner.Get() : nullptr) && KyHealthUtils::IsAlive(m_owner))
            KyDuvevRideMessage::ForceDismount(m_owner, message.GetArgument<bool>(), Math::KyVector2());
        return kMsgResultHandled;
    }
    if (id == WormAiMsg::RequestEnableDespawn)
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_despawnEnabled = message.GetArgument<bool>();
        return kMsgResultHandled;
    }
    if (id == WormAiMsg::IsEnemyObjectiveRelated)
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // The return code is itself the answer: handled means yes, 0 means no.
        return m_objectiveRelated ? kMsgResultHandled : 0;
    }
    if (id == WormAiMsg::SetSpawnInfo)
    {
        if (const auto* info = message.GetPointerArgument<KyEnemyCharacterSpawnInfo>())
        {
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            m_objectiveRelated = info->objectiveRelated;
            // A distance that is not finite becomes 0, which switches the despawn check off.
            m_despawnDistance = std::isfinite(info->despawnDistance) ? info->despawnDistance : 0.0f;
        }
        return kMsgResultHandled;
    }
    if (id == WormAiMsg::CommandRetreat)
    {
        const KyRetreatRequestData* pointer = message.GetPointerArgument<KyRetreatRequestData>();
        // The request may come by pointer or by value, so both forms are read.
        const KyRetreatRequestData request = pointer != nullptr ? *pointer : message.GetArgument<KyRetreatRequestData>();
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // When despawning is tied to retreat, only requests with reason 0 or 3 may change the
        // retreat state.
        if (m_machine != nullptr && (!m_despawnOnlyInRetreat || request.reason == 0 || request.reason == 3))
            m_machine->SetRetreating(request.retreat);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

bool KyInchwormAiComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    (void)mode;
    // Refuses before the first write, so a false result leaves the stream untouched.
    if (GetSerial() == 0 || !m_owner.IsValid() || m_machine == nullptr)
        return false;
    // FromSnapshot reads from the direction byte on, so this leading serial byte has to be off the
    // stream by the time it is called.
    stream.WriteU8(uint8_t(GetSerial() & 0xFF));
    stream.WriteU8(uint8_t(m_machine->GetRequestedDirection()));
    stream.WriteU8(m_machine->IsRetreating() ? 1 : 0);
    return true;
}

bool KyInchwormAiComponent::FromSnapshot(KyInputStream& stream)
{
    // Both bytes are read before any check, so the stream advances by the same amount whether or
    // not the snapshot is taken.
    const uint8_t direction = stream.ReadU8();
    const uint8_t retreating = stream.ReadU8();
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    // A direction from another peer outside 0-4 is not taken.
    if (entity == nullptr || m_machine == nullptr || IsLocal(entity) || direction > 4)
        return false;
    m_machine->SetRequestedDirection(direction);
    m_machine->SetRetreating(retreating != 0);
    return true;
}
