/*
 * Makes a train of projectiles by letting each one record its velocities and each follower replay
 * its parent's with a delay. After a tick, PostTickStep stores the current velocity and, once the
 * spawn timer runs out, creates the child and sends it the attach message; the child's Tick then
 * asks its parent for the oldest stored velocity and flies it. While a follower is being drawn
 * onto the train's start, another message adds a correction to that velocity. Configure has to run
 * before PostInitialize, which derives the timer and the list's size from its values. The velocity
 * list is touched under m_lock, except when the destructor hands it on.
 */
#include "game/actors/KyProjectileFollowComponent.h"

#include <cmath>
#include <mutex>
#include <new>
#include <utility>

#include "engine/core/KyHash.h"
#include "engine/core/KySpareVectors.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "game/actors/KyCombat_local.h"

KY_DEFINE_TYPE_RECORD(KyProjectileFollowComponent, KyComponentBase::GetStaticType())

namespace KyFollowLocal
{
constexpr uint32_t kPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kQueryPast = KyHash::Compute("ProjectileFollow.QueryParentPastVelocity");
constexpr uint32_t kAttach = KyHash::Compute("Projectile.AttachFollow");
constexpr uint32_t kCachedVelocity = KyHash::Compute("RequestCachedPhysicsVelocity");
constexpr uint32_t kUpdateInheritMotion = KyHash::Compute("Projectile.UpdateInheritMotion");
// The correction covers its distance in kCorrectionTime.
constexpr float kCorrectionRate = 1.0f / KyProjectileFollowComponent::kCorrectionTime;
constexpr uint8_t kClaimed = 0x04;
// The rings of deleted followers, for the next ones (a volley's followers
// come and go together).
using Rings = KySpareVectors<Math::KyVector2, 256>;
}  // namespace KyFollowLocal

namespace FolL = KyFollowLocal;

KyComponentBase* KyProjectileFollowComponent::Create() { return new (std::nothrow) KyProjectileFollowComponent(); }

KyComponentBase* KyProjectileFollowComponent::Clone(const KyComponentBase* source)
{
    // Configured by its creator only; a template copy carries the base values.
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyProjectileFollowComponent::Configure(const KyProjectileUtil::tShotInfo& shot, uint32_t count, float time)
{
    m_shot = shot;
    m_count = count;
    m_time = time;
}

// Hands the list's storage to the spare pool that PostInitialize takes from.
KyProjectileFollowComponent::~KyProjectileFollowComponent() { FolL::Rings::Give(std::move(m_ring)); }

void KyProjectileFollowComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    // A count of zero leaves the timer at zero, and PostTickStep spawns nothing without a positive
    // timer.
    m_spawnTimer = m_count != 0 ? m_time : 0.0f;
    {
        std::lock_guard<KyCriticalSection> hold(m_lock);
        // One velocity is stored per post tick, counted at 60 a second: 0.25 s needs 15 entries,
        // and 0.26 s is rounded up from 15.6 to 16. A time of zero turns recording off.
        m_capacity = m_time > 0.0f ? size_t(std::ceil(m_time * 60.0f)) : 0;
        // A list that already has storage keeps it, so initialising again does not take a second
        // one from the pool.
        if (m_ring.capacity() == 0)
            m_ring = FolL::Rings::Take();
        m_ring.clear();
        m_ring.reserve(m_capacity);
    }
    if (KyEntityMgr* manager = KyEntityMgr::PeekInstance(); manager != nullptr && !m_subscribed)
    {
        manager->SubscribeToMsg(GetEntityHandle(), FolL::kPostTick);
        m_subscribed = true;
    }
}

void KyProjectileFollowComponent::RemoveEntity()
{
    if (KyEntityMgr* manager = KyEntityMgr::PeekInstance(); manager != nullptr && m_subscribed)
        manager->UnSubscribeToMsg(GetEntityHandle(), FolL::kPostTick);
    m_subscribed = false;
    SubscribeCorrection(false);
    KyComponentBase::RemoveEntity();
}

// Changes the subscription only when the wanted state differs from the recorded one, so callers
// may repeat a call freely. Without a manager the recorded state stays as it was.
void KyProjectileFollowComponent::SubscribeCorrection(bool on)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr || on == m_correctionSubscribed)
        return;
    if (on)
        manager->SubscribeToMsg(GetEntityHandle(), FolL::kUpdateInheritMotion);
    else
        manager->UnSubscribeToMsg(GetEntityHandle(), FolL::kUpdateInheritMotion);
    m_correctionSubscribed = on;
}

// Runs on the child, after creation gave it the definition's full count. The parent's smaller
// number replaces that: with a count of 3, the followers receive 2, 1 and 0, and the last one
// spawns nothing.
void KyProjectileFollowComponent::Attach(const tFollowInfo& info, const KyEntityHandle& parent)
{
    m_count = info.count;
    m_parent = parent;
    m_spawnTimer = m_count != 0 ? m_time : 0.0f;
    // The follower left from the muzzle; it is carried onto its parent's start.
    const Math::KyVector2 delta(info.x - m_shot.position.x, info.y - m_shot.position.y);
    // From here on the train's start is remembered instead of the muzzle, so this follower passes
    // the same start to its own child.
    m_shot.position = Math::KyVector2(info.x, info.y);
    if (delta.x * delta.x + delta.y * delta.y > 1e-6f)
    {
        // The whole gap is spread over the correction time: 0.75 units in 0.375 s add a velocity
        // of 2. Gaps up to about 0.001 units are ignored.
        m_correction = Math::KyVector2(delta.x * FolL::kCorrectionRate, delta.y * FolL::kCorrectionRate);
        m_correctionTimer = kCorrectionTime;
        SubscribeCorrection(true);
    }
    else
    {
        m_correction = Math::KyVector2();
        m_correctionTimer = 0.0f;
    }
}

void KyProjectileFollowComponent::PostTickStep(float dt)
{
    // The velocity of the last physics step, without the motion a
    // correction carried it by.
    Math::KyVector2 velocity;
    KyEntityMessage request(FolL::kCachedVelocity);
    request.SetArgument(&velocity);
    request.SetResult(false);
    if (SendMsgToEntity(request) == kMsgResultHandled && m_capacity != 0)
    {
        std::lock_guard<KyCriticalSection> hold(m_lock);
        // Dropping the oldest entry before adding keeps the list at its capacity, with the front
        // exactly one delay old.
        if (m_ring.size() >= m_capacity)
            m_ring.erase(m_ring.begin());
        m_ring.push_back(velocity);
    }
    // Tick counts the timer down; the correction is cleared here, in the post tick that follows
    // its end.
    if ((m_correction.x != 0.0f || m_correction.y != 0.0f) && !(m_correctionTimer > 0.0f))
    {
        m_correction = Math::KyVector2();
        SubscribeCorrection(false);
    }
    // The timer crosses zero once: one child, however long the train waits.
    if (!(m_spawnTimer > 0.0f))
        return;
    m_spawnTimer -= dt;
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    // The timer is already at or below zero here, so a child that cannot be made now is not tried
    // again and the train ends with this projectile.
    if (m_spawnTimer > 0.0f || !m_child.IsNull() || manager == nullptr || m_count == 0)
        return;
    // The follower leaves from where the shooter's muzzle is now.
    KyProjectileUtil::tShotInfo shot = m_shot;
    Math::KyVector2 muzzle;
    // Without a finite muzzle position the child leaves from the stored start, and Attach then
    // finds no gap to close.
    if (KyArmoryMessage::QueryMuzzlePosition(m_shot.owner, m_shot.weaponId, 0, &muzzle) && std::isfinite(muzzle.x) &&
        std::isfinite(muzzle.y))
        shot.position = muzzle;
    const KyEntityHandle child = KyProjectileUtil::CreateProjectile(shot, m_respectCap);
    if (child.IsNull())
        return;
    m_child = child;
    // The start sent is m_shot's, not the muzzle the child left from; the child takes the
    // difference between the two. Subtracting one cannot wrap, as a count of zero returned above.
    tFollowInfo info{m_shot.position.x, m_shot.position.y, m_count - 1};
    KyEntityMessage attach(FolL::kAttach);
    attach.SetArgument(info);
    attach.SetResult(GetEntityHandle());
    manager->SendMsg(child, attach);
}

void KyProjectileFollowComponent::Tick(float dt)
{
    if ((m_correction.x != 0.0f || m_correction.y != 0.0f) && dt > 0.0f)
        m_correctionTimer -= dt;
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    // The first projectile has no parent and keeps its own flight. A follower whose parent is gone
    // keeps the last velocity it was given.
    if (manager == nullptr || !m_parent.IsValid())
        return;
    KyEntityMessage past(FolL::kQueryPast);
    // A parent that has not yet filled its list does not answer, and the velocity then stays as it
    // is.
    if (manager->SendMsg(m_parent, past) != kMsgResultHandled)
        return;
    if (KyEntity* entity = GetEntity())
        if (KyComponentCollision* collision = entity->GetComponent<KyComponentCollision>())
            collision->SetLinearVelocity(past.GetResult<Math::KyVector2>());
}

int32_t KyProjectileFollowComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == FolL::kPostTick)
    {
        // A result of true skips the step, though the message still counts as handled.
        if (!message.GetResult<bool>())
            PostTickStep(message.GetArgument<float>());
        return kMsgResultHandled;
    }
    if (id == FolL::kQueryPast)
    {
        message.SetFlag(FolL::kClaimed);
        std::lock_guard<KyCriticalSection> hold(m_lock);
        // Only a full list has an entry as old as the delay; answering earlier would make the
        // follower run too close behind.
        if (m_capacity == 0 || m_ring.size() < m_capacity)
            return kMsgResultNoMatch;
        message.SetResult(m_ring.front());
        return kMsgResultHandled;
    }
    if (id == FolL::kAttach)
    {
        // The parent's handle travels in the result slot, so the types read here must match what
        // PostTickStep writes.
        Attach(message.GetArgument<tFollowInfo>(), message.GetResult<KyEntityHandle>());
        return kMsgResultHandled;
    }
    if (id == FolL::kUpdateInheritMotion)
    {
        KyEntity* entity = GetEntity();
        KyComponentCollision* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
        if ((m_correction.x == 0.0f && m_correction.y == 0.0f) || collision == nullptr)
            return kMsgResultNotHandled;
        const Math::KyVector2 velocity = collision->GetLinearVelocity();
        const Math::KyVector2 moved(velocity.x + m_correction.x, velocity.y + m_correction.y);
        collision->SetLinearVelocity(moved);
        // The step's own velocity stays what the train records; the carried
        // one is kept beside it.
        collision->SetInheritedMotionVelocity(moved);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}
