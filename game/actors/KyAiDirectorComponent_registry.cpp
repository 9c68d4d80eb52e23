// The AI director's register of active enemies and the enemies' movement
// coordination ("NotifyOfAiMoving", "RequestSpreadOutFromOtherEnemiesDestination").
#include <algorithm>
#include <atomic>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/actors/KyAiDirectorComponent.h"
#include "game/actors/KyAiDirectorComponent_local.h"
#include "game/actors/KyAiDirectorSpawning.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameplayQueries.h"
#include "game/actors/fbi/KyFbiVanComponents.h"


namespace
{
// Handles are matched by index alone.
bool RegSameEntity(const KyEntityHandle& a, const KyEntityHandle& b)
{
    return a.GetIndex() == b.GetIndex();
}

// Dead only when the health answers "HealthIsAlive" (result 1) with false.
bool RegIsDead(const KyEntityHandle& handle)
{
    KyEntityMessage alive(KyHash::Compute("HealthIsAlive"));
    alive.SetArgument(true);
    return KyAiDirectorLocal::Send(handle, alive) == kMsgResultHandled && !alive.GetArgument<bool>();
}

// Leaves out the square root, so limits compared with it are squares too: 1.0 stands for a
// distance of 1 and 9.0 for a distance of 3.
float RegDistanceSquared(const Math::KyVector2& a, const Math::KyVector2& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}
}  // namespace

// Appends an entry without looking for an existing one, so each enemy should be registered once.
// The origin is whatever the spawning state holds at this moment, so it must be set before the
// call.
void KyAiDirectorComponent::RegisterActiveEnemy(uint32_t categoryHash, const KyEntityHandle& handle)
{
    KyEntityMessage slots(KyAiDirectorLocal::kMsgGetSlotsTaken);
    slots.SetArgument(1.0f);
    RegisteredEnemy entry;
    entry.categoryHash = categoryHash;
    entry.handle = handle;
    entry.origin = m_spawn->spawningOrigin;
    // If the enemy does not answer, the entry keeps its default slot count.
    if (KyAiDirectorLocal::Send(handle, slots) == kMsgResultHandled)
        entry.slotsTaken = slots.GetArgument<float>();
    m_activeEnemies.push_back(entry);
    // The slot total depends on the register's content, so adding or removing an entry marks it as
    // out of date.
    m_spawn->slotTotalValid = false;
    // A new enemy moves the check to mode 1, but mode 2 is left as it is.
    if (m_retreatCheckMode != 2)
        m_retreatCheckMode = 1;
}

void KyAiDirectorComponent::UnregisterActiveEnemy(const KyEntityHandle& handle)
{
    auto found = std::find_if(m_activeEnemies.begin(), m_activeEnemies.end(),
                              [&](const RegisteredEnemy& e) { return RegSameEntity(e.handle, handle); });
    if (found == m_activeEnemies.end())
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyAiDirectorComponent::UnregisterActiveEnemy",
              "Enemy not found in active enemies list");
        return;
    }
    // Erasing shifts the later entries and invalidates references to them, which is why removals
    // during the world tick are queued instead.
    m_activeEnemies.erase(found);
    m_spawn->slotTotalValid = false;
}

// Handled on the host only. The message's argument carries the removed enemy, and its result slot
// carries whether the enemy went because of distance.
int32_t KyAiDirectorComponent::HandleEnemyRemoved(KyEntityMessage& message)
{
    if (!IsHost())
        return kMsgResultNoMatch;
    const KyEntityHandle handle = message.GetArgument<KyEntityHandle>();
    if (handle.IsNull())
        return kMsgResultNoMatch;
    // An enemy left behind may leave a memento or a recycle; it still exists
    // while its removal is reported.
    const bool despawnedFromDistance = message.GetResult<bool>();
    if (message.HasFlag(KyEntityMessage::kFlagInWorldTick))
    {
        // Enemies on the job threads are reading the register now.
        KyAiDirectorLocal::DirectorLock lock(m_lock);
        if (despawnedFromDistance)
            RecordRemovedEnemy(handle);
        // The entry stays in the register until ApplyDeferredRegisterChanges runs, so loops over
        // active enemies can still meet enemies that no longer resolve.
        m_deferredRemovals.push_back(handle);
        return kMsgResultHandled;
    }
    if (despawnedFromDistance)
        RecordRemovedEnemy(handle);
    UnregisterActiveEnemy(handle);
    return kMsgResultHandled;
}

// Carries out what was queued during the world tick. It takes no lock, so it must run when no job
// can still add to the queues or read the register. Destinations are applied in the order they
// came, so the last one for an enemy wins.
void KyAiDirectorComponent::ApplyDeferredRegisterChanges()
{
    for (const auto& [requester, destination] : m_deferredDestinations)
        RecordDestination(requester, destination);
    m_deferredDestinations.clear();
    for (const KyEntityHandle& handle : m_deferredRemovals)
        UnregisterActiveEnemy(handle);
    m_deferredRemovals.clear();
}

// A requester that is not in the register is ignored without a message.
void KyAiDirectorComponent::RecordDestination(const KyEntityHandle& requester, const Math::KyVector2& destination)
{
    for (RegisteredEnemy& enemy : m_activeEnemies)
        if (RegSameEntity(enemy.handle, requester))
        {
            enemy.hasDestination = true;
            enemy.destination = destination;
            return;
        }
}

bool KyAiDirectorComponent::IsAnyLivingObjectiveTarget() const
{
    for (const RegisteredEnemy& enemy : m_activeEnemies)
    {
        if (KyAiDirectorLocal::Resolve(enemy.handle) == nullptr || RegIsDead(enemy.handle))
            continue;
        // The objective target component answers through the pointer it is given.
        bool target = false;
        KyEntityMessage query(KyAiDirectorLocal::kMsgQueryObjectiveTarget);
        // The handler writes to a local variable, so it must do so before Send returns and must
        // not keep the pointer. An enemy that does not answer leaves it false and does not count
        // as a target.
        query.SetArgument<bool*>(&target);
        KyAiDirectorLocal::Send(enemy.handle, query);
        if (target)
            return true;
    }
    return false;
}

// Slows an enemy that would run into a walking one of its own category just ahead. The argument is
// the signed speed, negative to the left, and is replaced by the adjusted speed. The mover comes
// as a pointer in the result slot, const or not, so both types are tried.
int32_t KyAiDirectorComponent::HandleNotifyOfAiMoving(KyEntityMessage& message)
{
    const KyEntityHandle* mover = message.GetResult<KyEntityHandle*>();
    if (mover == nullptr)
        mover = message.GetResult<const KyEntityHandle*>();
    KyEntity* moverEntity = mover != nullptr && !mover->IsNull() ? KyAiDirectorLocal::Resolve(*mover) : nullptr;
    if (moverEntity == nullptr)
        return kMsgResultNoMatch;
    auto self = std::find_if(m_activeEnemies.begin(), m_activeEnemies.end(),
                             [&](const RegisteredEnemy& e) { return RegSameEntity(e.handle, *mover); });
    if (self == m_activeEnemies.end())
        return kMsgResultNoMatch;
    float v = message.GetArgument<float>();
    // Each enemy writes only its own speed, and others read it meanwhile from
    // other job threads: the speeds are read and written atomically.
    if (v == 0.0f)
    {
        // Storing zero takes this enemy out of the others' checks, which skip entries that stand
        // still.
        std::atomic_ref<float>(self->speed).store(0.0f, std::memory_order_relaxed);
        return kMsgResultHandled;
    }
    const Math::KyVector2 at(moverEntity->GetPosition().x, moverEntity->GetPosition().y);
    for (const RegisteredEnemy& other : m_activeEnemies)
    {
        // std::atomic_ref<float> needs a float that is not const, hence the cast. The value is
        // only read here.
        const float otherSpeed =
            std::atomic_ref<float>(const_cast<float&>(other.speed)).load(std::memory_order_relaxed);
        if (&other == &*self || other.categoryHash != self->categoryHash || otherSpeed == 0.0f)
            continue;
        KyEntity* otherEntity = KyAiDirectorLocal::Resolve(other.handle);
        if (otherEntity == nullptr)
            continue;
        if ((v > 0.0f && otherSpeed < 0.0f) || (v < 0.0f && otherSpeed > 0.0f))
            continue;
        const Math::KyVector2 there(otherEntity->GetPosition().x, otherEntity->GetPosition().y);
        if (RegDistanceSquared(at, there) > 1.0f)
            continue;
        KyEntityMessage walking(KyAiDirectorLocal::kMsgIsWalking);
        if (KyAiDirectorLocal::Send(other.handle, walking) != kMsgResultHandled)
            continue;
        // Only an enemy ahead that is no faster has an effect. At speed 2 behind one moving at
        // 1.5, v becomes 0.975. A further one at 1.2 then changes nothing, since the comparison
        // uses the reduced v, but one at 0.5 lowers it to 0.325. Moving left works the same with
        // the signs turned.
        if ((v > 0.0f && there.x > at.x && v >= otherSpeed) || (v < 0.0f && there.x < at.x && v <= otherSpeed))
            v = 0.65f * otherSpeed;
    }
    std::atomic_ref<float>(self->speed).store(v, std::memory_order_relaxed);
    message.SetArgument(v);
    return kMsgResultHandled;
}

// Asks the enemy for its category name and looks up the settings by its hash. No answer or an
// unknown category makes it a ground enemy.
bool KyAiDirectorComponent::IsRequesterFlyer(const KyEntityHandle& requester) const
{
    KyEntityMessage ask(KyAiDirectorLocal::kMsgGetAICategory);
    ask.SetArgument(KyStringFixed<64>());
    if (KyAiDirectorLocal::Send(requester, ask) != kMsgResultHandled)
        return false;
    const KyAiEnemyCategory* category =
        FindCategoryByHash(KyHash::Compute(ask.GetArgument<KyStringFixed<64>>().CStr()));
    return category != nullptr && category->isflyer;
}

namespace
{
// Whether a register entry counts as the same kind as the requester: a
// category missing from the settings counts as the same kind.
template <class Find>
bool RegSameKind(const Find& find, uint32_t categoryHash, bool flyer)
{
    const KyAiEnemyCategory* category = find(categoryHash);
    return category == nullptr || category->isflyer == flyer;
}
}  // namespace

// A point is taken when another enemy of the same kind has a destination within 3 units for flyers
// or 1 for ground enemies, the limit itself included. The requester's own destination never blocks
// it.
bool KyAiDirectorComponent::IsDestinationFree(const Math::KyVector2& point, const KyEntityHandle& requester) const
{
    const bool flyer = IsRequesterFlyer(requester);
    const float limit = flyer ? 9.0f : 1.0f;
    auto find = [this](uint32_t hash) { return FindCategoryByHash(hash); };
    for (const RegisteredEnemy& enemy : m_activeEnemies)
        if (!RegSameEntity(enemy.handle, requester) && RegSameKind(find, enemy.categoryHash, flyer) &&
            enemy.hasDestination && RegDistanceSquared(enemy.destination, point) <= limit)
            return false;
    return true;
}

// Moves a wanted destination aside if others of the same kind hold it, then records the result and
// returns it in the argument. The requester comes in the result slot.
int32_t KyAiDirectorComponent::HandleSpreadOut(KyEntityMessage& message)
{
    const KyEntityHandle requester = message.GetResult<KyEntityHandle>();
    if (!requester.IsValid())
        return kMsgResultNotHandled;
    Math::KyVector2 d = message.GetArgument<Math::KyVector2>();
    const bool flyer = IsRequesterFlyer(requester);
    const float limit = flyer ? 9.0f : 1.0f;
    auto find = [this](uint32_t hash) { return FindCategoryByHash(hash); };

    // Lists kept between requests: every settling enemy asks, frame after
    // frame. Each has room for a full register from the first request, so
    // that a crowd larger than any before does not regrow them.
    const size_t room = size_t(std::max(GetHardMaximum(), int32_t(m_activeEnemies.size()))) + 1;
    KySpareVectors<Math::KyVector2>::Scoped occupiedList;
    std::vector<Math::KyVector2>& occupied = occupiedList.List();
    occupied.reserve(room);
    // Near an active van its destination counts as occupied whatever the requester's kind, so the
    // spot is moved even if no other enemy is close.
    if (KyFbiVanStateMachineComponent::IsNearActiveVan(d))
    {
        const KyEntityHandle van = KyFbiVanStateMachineComponent::GetFirstActiveVan();
        for (const RegisteredEnemy& enemy : m_activeEnemies)
            if (RegSameEntity(enemy.handle, van))
            {
                occupied.push_back(enemy.destination);
                break;
            }
    }
    for (const RegisteredEnemy& enemy : m_activeEnemies)
    {
        if (RegSameEntity(enemy.handle, requester) || !RegSameKind(find, enemy.categoryHash, flyer))
            continue;
        if (enemy.hasDestination && RegDistanceSquared(enemy.destination, d) <= limit)
        {
            occupied.push_back(enemy.destination);
            continue;
        }
        // Flyers are compared by destinations only. For ground enemies, one that stands near the
        // spot without walking blocks it too, even when its own destination is elsewhere.
        if (flyer)
            continue;
        KyEntity* entity = KyAiDirectorLocal::Resolve(enemy.handle);
        if (entity == nullptr)
            continue;
        KyEntityMessage walking(KyAiDirectorLocal::kMsgIsWalking);
        const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
        if (KyAiDirectorLocal::Send(enemy.handle, walking) != kMsgResultHandled && RegDistanceSquared(at, d) <= 1.0f)
            occupied.push_back(at);
    }

    if (!occupied.empty())
    {
        KyRandNumManager* random = KyRandNumManager::GetInstance();
        // The extra distance puts a candidate just outside the limit around the place it avoids,
        // since a point exactly at the limit would still count as taken.
        auto margin = [random]() { return 0.1f + 0.4f * random->RandUnit(); };
        KySpareVectors<Math::KyVector2>::Scoped candidateList;
        std::vector<Math::KyVector2>& candidates = candidateList.List();
        // A flyer's occupied place yields five candidates, the most there can be, so this room is
        // enough.
        candidates.reserve(5 * room);
        for (const Math::KyVector2& p : occupied)
        {
            if (flyer)
            {
                const float left = p.x - 3.0f - margin();
                const float right = p.x + 3.0f + margin();
                candidates.emplace_back(left, p.y);
                candidates.emplace_back(right, p.y);
                candidates.emplace_back(left, p.y - 3.0f);
                candidates.emplace_back(right, p.y - 3.0f);
                candidates.emplace_back(p.x, p.y - 3.0f - margin());
            }
            else
            {
                // With p.x = 5 and both draws at 0.5 the margin is 0.3, giving candidates at 3.7
                // and 6.3.
                candidates.emplace_back(p.x - 1.0f - margin(), p.y);
                candidates.emplace_back(p.x + 1.0f + margin(), p.y);
            }
        }
        // A candidate that clears one occupied place may lie too close to another enemy's
        // destination, so each is checked against the whole register. If none is left, the wanted
        // destination stays unchanged.
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                        [&](const Math::KyVector2& c) { return !IsDestinationFree(c, requester); }),
                         candidates.end());
        if (!candidates.empty())
            d = candidates[static_cast<size_t>(random->RandIndex(static_cast<int32_t>(candidates.size())))];
    }
    if (message.HasFlag(KyEntityMessage::kFlagInWorldTick))
    {
        KyAiDirectorLocal::DirectorLock lock(m_lock);
        // Other enemies see this choice only once the queue is applied, so requests within one
        // tick are judged by the destinations recorded before it.
        m_deferredDestinations.emplace_back(requester, d);
    }
    else
        RecordDestination(requester, d);
    message.SetArgument(d);
    return kMsgResultHandled;
}
