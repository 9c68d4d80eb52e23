/*
 * Decides when a hunter attacks, orbits, shoots, retreats or despawns, and leaves the movement to
 * its state machine component. A waiting hunter without an order starts an organizer pass from its
 * post-tick; the organizer collects the hunters and hands out orders by message, and UpdateAi then
 * picks a destination and waits for the machine to hover again. Only the peer with authority over
 * the hunter runs these decisions. The camera view and the retreat and despawn settings are shared
 * under a recursive lock.
 */
#include "game/actors/machines/KyHunterAiComponent.h"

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
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/physics/KyRayCastRequest.h"
#include "game/actors/machines/KyMachines_local.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/machines/KyHunterStateMachineComponent.h"
#include "game/actors/machines/KyHunterTargetOrganizer.h"
#include "game/components/KyTunableUtils.h"
#include "game/online/KyCurrentLevelRange.h"
#include "game/online/KyHealthUtils.h"
#include "game/online/KyLevelRange.h"

KY_DEFINE_TYPE_RECORD(KyHunterAiComponent, KyComponentBase::GetStaticType())

namespace
{
namespace HunterAiMsg
{
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t CollectHunters = KyHash::Compute("HunterTargetOrganizer.CollectHunters");
constexpr uint32_t ApplyTargets = KyHash::Compute("HunterTargetOrganizer.ApplyTargets");
constexpr uint32_t CommandRetreat = KyHash::Compute("CommandRetreat");
constexpr uint32_t RequestEnableDespawn = KyHash::Compute("RequestEnableDespawn");
constexpr uint32_t RequestDespawn = KyHash::Compute("RequestDespawn");
constexpr uint32_t SetSpawnInfo = KyHash::Compute("SetSpawnInfo");
constexpr uint32_t IsInRetreat = KyHash::Compute("IsInRetreat");
constexpr uint32_t DespawnDueToDistance = KyHash::Compute("RequestDespawnDueToDistance");
constexpr uint32_t DespawnDueToDeath = KyHash::Compute("RequestDespawnDueToDeath");
}  // namespace HunterAiMsg

float Tunable(const KyEntityHandle& owner, const char* name, float fallback)
{
    float value = fallback;
    KyTunableUtils::GetScalar(owner, KyHash::Compute(name), fallback, value);
    // A tunable that is infinite or not a number is replaced by the fallback, so the timers and
    // ranges built from it stay finite.
    return std::isfinite(value) ? value : fallback;
}

// A uniform draw in [low, high] of the synchronised generator; no draw when
// the bounds are equal.
float Offset(float low, float high)
{
    return low == high ? low : KyRandNumManager::GetInstance()->RandRange(low, high);
}
}  // namespace

KyHunterAiComponent::KyHunterAiComponent() : KyComponentBase(0) {}

KyHunterAiComponent::~KyHunterAiComponent() = default;

KyComponentBase* KyHunterAiComponent::Create() { return new (std::nothrow) KyHunterAiComponent(); }

KyComponentBase* KyHunterAiComponent::Clone(const KyComponentBase* source)
{
    // Its tuning comes from the entity's tunables at PostInitialize.
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

bool KyHunterAiComponent::OrbitPoint(const KyBounds2D& view, float orbitDistance, const Math::KyVector2& hunter,
                                     Math::KyVector2& out)
{
    if (!view.m_valid)
        return false;
    const float cx = (view.m_left + view.m_right) * 0.5f;
    const float h = (view.m_right - view.m_left) * 0.5f + orbitDistance;
    // Picks the point outside the view on the hunter's own side, at its present height. For a view
    // from 0 to 40 and an orbit distance of 1, a hunter at 5 goes to -1 and one at 30 goes to 41;
    // one exactly in the middle goes right.
    out = Math::KyVector2(cx > hunter.x ? cx - h : cx + h, hunter.y);
    return true;
}

void KyHunterAiComponent::PostInitialize()
{
    m_tuning.hoverTime = Tunable(m_owner, "hovertime", 1.0f);
    m_tuning.shootTime = Tunable(m_owner, "shoottime", 0.25f);
    m_tuning.sequenceInterval = Tunable(m_owner, "sequenceinterval", 0.0f);
    m_tuning.targetRangeX = Tunable(m_owner, "targetrangex", 1.0f);
    m_tuning.targetRangeY = Tunable(m_owner, "targetrangey", 1.0f);
    m_tuning.orbitBaseChance = Tunable(m_owner, "orbitbasechance", 0.5f);
    m_tuning.orbitDistance = Tunable(m_owner, "orbitdist", 1.0f);
    // The flag keeps a repeated PostInitialize from subscribing twice, and tells RemoveEntity
    // whether there is anything to undo.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_owner.IsValid() && !m_subscribed)
    {
        entities->SubscribeToMsg(m_owner, HunterAiMsg::PostTick);
        entities->SubscribeToMsg(m_owner, HunterAiMsg::CollectHunters);
        m_subscribed = true;
    }
    m_orderTimer = kFirstPassDelay;
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    // The machine is looked up once and kept as a plain pointer. Without it neither Tick nor the
    // organizer pass does anything.
    m_machine = entity != nullptr ? entity->GetComponent<KyHunterStateMachineComponent>() : nullptr;
}

void KyHunterAiComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
    {
        // Unsubscribing needs m_owner, so it is done before the base class removes the entity.
        entities->UnSubscribeToMsg(m_owner, HunterAiMsg::PostTick);
        entities->UnSubscribeToMsg(m_owner, HunterAiMsg::CollectHunters);
    }
    m_subscribed = false;
    KyComponentBase::RemoveEntity();
}

void KyHunterAiComponent::Tick(float dt)
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (entity != nullptr && m_machine != nullptr && entity->GetAuthorityState() != kEntityAuthorityRemote)
        UpdateAi(dt);
}

void KyHunterAiComponent::OnPostTick()
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    // A pass starts only when this hunter has no order left and its pause has run out. An order
    // stays set during the flight it causes, so a moving hunter doesn't start one.
    if (m_machine != nullptr && entity != nullptr && entity->GetAuthorityState() != kEntityAuthorityRemote &&
        m_order == kOrderNone && m_mode != kModeRetreating && !(m_orderTimer > 0.0f))
    {
        // Set before the pass runs, because the pass may send ApplyTargets back to this very
        // hunter, and the delay stored there must not be overwritten.
        m_orderTimer = kPassInterval;
        if (KyHealthUtils::IsAlive(m_owner))
        {
            ++m_passCount;
            KyHunterTargetOrganizer organizer(m_tuning.sequenceInterval, m_tuning.orbitBaseChance);
            organizer.Run();
        }
    }
    KyBounds2D view;
    // Without an active camera the view is reset, so destinations aren't chosen from an old one.
    if (!KyGameEntityUtils::GetActiveCameraView(view))
        view = KyBounds2D();
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_view = view;
}

void KyHunterAiComponent::UpdateAi(float dt)
{
    {
        // The lock is held while messages go to the hunter's own entity. It has to be recursive,
        // as a handler on the same thread may take it again.
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // A despawn distance of 0 or less switches the check off (it would
        // otherwise remove the hunter at once).
        if (m_despawnEnabled && m_despawnDistance > 0.0f)
        {
            bool inRetreat = true;
            if (m_despawnOnlyInRetreat)
            {
                KyEntityMessage query(HunterAiMsg::IsInRetreat);
                // Being handled is itself the answer: a hunter that nobody reports as retreating
                // stays, unless the retreat isn't required.
                inRetreat = SendMsgToEntity(query) == kMsgResultHandled;
            }
            if (inRetreat && KyGameEntityUtils::ForceDismountIfFarFromGroup(m_owner, m_despawnDistance))
            {
                // The despawn check stands before the test for life, so that a dead hunter left
                // far behind is removed too, with its own message.
                KyEntityMessage despawn(KyHealthUtils::IsAlive(m_owner) ? HunterAiMsg::DespawnDueToDistance
                                                                        : HunterAiMsg::DespawnDueToDeath);
                SendMsgToEntity(despawn);
                return;
            }
        }
    }
    if (!KyHealthUtils::IsAlive(m_owner))
        return;
    if (m_mode == kModeRetreating)
    {
        // The move is ordered anew on every tick, because the retreat has no fixed end point.
        UpdateRetreat();
        return;
    }
    if (m_mode == kModeMoving)
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (m_retreating)
            m_mode = kModeRetreating;
        else if (m_machine->IsInHoverState())
        {
            // Arriving starts two clocks: with the default tuning the shot falls after 0.25 s and
            // the next pass may start after 1 s. Clearing the order is what allows that pass.
            m_orderTimer = m_tuning.hoverTime;
            m_mode = kModeWaiting;
            m_shotTimer = m_tuning.shootTime;
            m_order = kOrderNone;
        }
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (m_retreating)
        {
            m_mode = kModeRetreating;
            return;
        }
    }
    // A shot timer of zero or less means that no shot is due, so each arrival leads to one shot at
    // most.
    if (m_shotTimer > 0.0f)
    {
        m_shotTimer -= dt;
        if (m_shotTimer <= 0.0f)
        {
            KyControlEnemyMessage::Shoot(m_owner, m_owner, 0.0f, nullptr, false);
            ++m_shotCount;
        }
    }
    // One timer serves two purposes: without an order it counts down to the next pass in
    // OnPostTick, with an order it is the delay before the hunter sets off.
    m_orderTimer -= dt;
    if (m_orderTimer > 0.0f || m_order == kOrderNone)
        return;
    KyEntityHandle target;
    Math::KyVector2 point;
    if (ChooseDestination(target, point))
    {
        m_mode = kModeMoving;
        m_target = target;
        m_machine->MoveTo(target, point);
        return;
    }
    // With no usable destination the order is dropped and a new pass is possible after a quarter
    // of the hover time, 0.25 s by default.
    m_orderTimer = m_tuning.hoverTime * 0.25f;
    m_order = kOrderNone;
}

bool KyHunterAiComponent::ChooseDestination(KyEntityHandle& target, Math::KyVector2& point)
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (entity == nullptr)
        return false;
    const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
    const KyEntityHandle chosen = KyGameEntityUtils::ChooseFbiTarget();
    const KyEntity* chosenEntity = chosen.IsValid() ? chosen.Get() : nullptr;
    if (m_order == kOrderAttack)
    {
        if (chosenEntity != nullptr)
        {
            // An attack aims at the chosen target or, when there is none, at the middle of the
            // camera view; with neither, the order fails.
            point = Math::KyVector2(chosenEntity->GetPosition().x, chosenEntity->GetPosition().y);
            target = chosen;
        }
        else
        {
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            if (!m_view.m_valid)
                return false;
            point = Math::KyVector2((m_view.m_left + m_view.m_right) * 0.5f, (m_view.m_top + m_view.m_bottom) * 0.5f);
        }
        point.x += Offset(-m_tuning.targetRangeX, m_tuning.targetRangeX);
        // Scatters the attack point to both sides but only upwards, as smaller y is higher. With
        // both ranges at 1, a target at (50, 20) gives x from 49 to 51 and y from 19 to 20.
        point.y += Offset(-m_tuning.targetRangeY, 0.0f);
    }
    else
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // An orbit can't be flown without a valid view, even if there is a target; the target is
        // only passed along.
        if (!OrbitPoint(m_view, m_tuning.orbitDistance, at, point))
            return false;
        if (chosenEntity != nullptr)
            target = chosen;
    }
    KyStateMachineUtils::SettleDestination(*this, point);
    KyStateMachineUtils::StopDestinationAtWalls(*entity, point);
    // Comes last, so that the height limits apply to the point the two earlier adjustments have
    // left.
    LimitHeight(point);
    // A point that is not finite is refused here, before it can reach the machine.
    return std::isfinite(point.x) && std::isfinite(point.y);
}

void KyHunterAiComponent::LimitHeight(Math::KyVector2& point) const
{
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    if (range == nullptr || m_machine == nullptr)
        return;
    const float top = range->m_top;
    // A limit of zero or less is off. With the level's top at 0 and a ceiling limit of 3, a
    // destination at y 1 is lowered to 3.
    if (m_machine->GetCeilingLimit() > 0.0f)
        point.y = std::max(point.y, top + m_machine->GetCeilingLimit());
    if (m_machine->GetFloorLimit() > 0.0f)
    {
        KyRayCastRequest ray;
        // The ray starts 4 units above the level's top and is 256 long. A hit at fraction 0.125
        // puts the floor at top + 28, and a floor limit of 5 then allows y up to top + 23. Without
        // a hit there is no floor limit. Applied after the ceiling, it wins where the two
        // conflict.
        if (ray.Cast(1, 0, Math::KyVector2(point.x, top - 4.0f), Math::KyVector2(point.x, top + 252.0f)))
            point.y = std::min(point.y, top - 4.0f + 256.0f * ray.m_bestFraction - m_machine->GetFloorLimit());
    }
}

void KyHunterAiComponent::UpdateRetreat()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (entity == nullptr)
        return;
    const float x = entity->GetPosition().x;
    const float cx = (m_view.m_left + m_view.m_right) * 0.5f;
    const float cy = (m_view.m_top + m_view.m_bottom) * 0.5f;
    // The goal lies 10 units from wherever the hunter is now, so it moves along and is never
    // caught up with. Side 1 goes right, side 2 left, and side 0 away from the view's middle: with
    // the middle at 20, a hunter at 15 heads for 5 and one at 25 for 35.
    float destination = 0.0f;
    if (m_retreatSide == 1)
        destination = x + 10.0f;
    else if (m_retreatSide == 2)
        destination = x - 10.0f;
    else if (m_retreatSide == 0 && cx != 0.0f)
        destination = cx > x ? x - 10.0f : x + 10.0f;
    else
        return;
    // A retreat has no target, so the handle is empty; the height is the middle of the view.
    m_machine->MoveTo(KyEntityHandle(), Math::KyVector2(destination, cy));
}

int32_t KyHunterAiComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == HunterAiMsg::PostTick)
    {
        // A message whose result is already true is passed over and reported as not handled.
        if (message.GetResult<bool>())
            return kMsgResultNotHandled;
        OnPostTick();
        return kMsgResultHandled;
    }
    if (id == HunterAiMsg::CommandRetreat)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        const KyRetreatRequestData* pointer = message.GetPointerArgument<KyRetreatRequestData>();
        // The request may come by pointer or by value; it is copied either way, so the code below
        // has one form to deal with.
        const KyRetreatRequestData request = pointer != nullptr ? *pointer : message.GetArgument<KyRetreatRequestData>();
        // Other reasons change nothing, yet the command is still answered as handled.
        if (request.reason == 0 || request.reason == 3)
        {
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            // Only the wish is stored. UpdateAi changes the mode on a later tick, whether the
            // hunter is waiting or moving.
            m_retreating = request.retreat;
            m_retreatSide = request.side;
        }
        return kMsgResultHandled;
    }
    if (id == HunterAiMsg::RequestEnableDespawn)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_despawnEnabled = message.GetArgument<bool>();
        return kMsgResultHandled;
    }
    if (id == HunterAiMsg::RequestDespawn)
        return KyStateMachineUtils::PassDespawnRequest(*this, message);
    if (id == HunterAiMsg::SetSpawnInfo)
    {
        if (const auto* info = message.GetPointerArgument<KyEnemyCharacterSpawnInfo>())
        {
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            // A distance that is not finite becomes 0, which switches the despawn check off.
            m_despawnDistance = std::isfinite(info->despawnDistance) ? info->despawnDistance : 0.0f;
        }
        return kMsgResultHandled;
    }
    if (id == HunterAiMsg::CollectHunters)
    {
        auto* organizer = message.GetArgument<KyHunterTargetOrganizer*>();
        // Dead hunters stay out of the pass, and so do retreating ones, which match neither mode
        // below. A moving hunter is only counted as busy and isn't offered for an order.
        if (organizer != nullptr && KyHealthUtils::IsAlive(m_owner))
        {
            if (m_mode == kModeWaiting)
                organizer->AddHunter(m_owner, m_attackRuns);
            else if (m_mode == kModeMoving)
                organizer->AddBusyHunter();
        }
        return kMsgResultHandled;
    }
    if (id == HunterAiMsg::ApplyTargets)
    {
        const auto* info = message.GetArgument<const KyHunterTargetOrganizer::tApplyTargetInfo*>();
        if (info == nullptr)
            return kMsgResultNotHandled;
        if (info->attack)
        {
            // Counts attacks in a row and is handed to the organizer on the next pass: attack,
            // attack, orbit gives 1, 2, 0.
            ++m_attackRuns;
            m_order = kOrderAttack;
        }
        else
        {
            m_attackRuns = 0;
            m_order = kOrderOrbit;
        }
        // A shot still pending gets the fixed time kShotCut in place of what was left; one already
        // fired is not started again.
        m_shotTimer = m_shotTimer > 0.0f ? kShotCut : 0.0f;
        // A delay that is not finite becomes 0, so the hunter sets off on its next update.
        m_orderTimer = std::isfinite(info->delay) ? info->delay : 0.0f;
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}
