/*
 * Pick-up messages are turned into timed requests, and requests into clips that home in on HUD
 * counters. HandleMessage only queues; the work happens in OnPostTick, which advances the clock,
 * starts clips for the requests that are due and then moves the clips in flight. The queue is
 * guarded by a lock, while the fixed table of slots is touched without one. A slot goes from
 * TakeSlot through StartClip to FlyClips, and ReleaseSlot ends it on arrival, on a missing target,
 * on a failed start or when the entity is removed.
 */
#include "game/mission/hud/KyLevelHudParticleComponent.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/anim/KyParticleEffect.h"
#include "engine/anim/KyParticleManager.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/online/KyGameServices.h"
#include "game/camera/KyCameraUtils.h"
#include "game/online/IKyGameFlow.h"
#include "game/mission/hud/KyLevelHudComponent_local.h"
#include "game/profile/KyGameUserProfileEconomy.h"

using namespace KyLevelHudLocal;

namespace
{
// Subscribe walks this table both ways, so what is subscribed is also unsubscribed. The names must
// match the strings hashed in HandleMessage; a name added here without a case there falls through
// to the base class.
const char* const kParticleSubscriptions[] = {"InformIntelPickupTaken", "InformPickupTaken", "InformHeartPickupTaken",
                                              "RequestSpawnLockboxLevelCoin"};

// Either mark is enough: a user without a platform user still counts once it has a session index
// other than -1. Null answers false, so callers can pass the result of GetActiveGameUser straight
// in.
bool ParticlePresent(const KyGameUserBase* user)
{
    return user != nullptr && (user->HasPlatformUser() || user->GetSessionPlayerIndex() != -1);
}

// The game's particle manager; null without a game manager.
KyParticleManager* ParticleManager()
{
    IKyGameFlow* game = IKyGameFlow::Peek();
    return game != nullptr ? game->GetParticleManager() : nullptr;
}

Math::KyVector3 ParticleScreen(const KyCameraOrthographic* camera, const Math::KyVector3& world)
{
    return camera->WorldToScreen(world, ScreenWidth(), ScreenHeight());
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyLevelHudParticleComponent, KyComponentBase::GetStaticType())

KyLevelHudParticleComponent::KyLevelHudParticleComponent(int32_t priority) : KyComponentBase(priority) {}

KyLevelHudParticleComponent::~KyLevelHudParticleComponent() = default;

KyComponentBase* KyLevelHudParticleComponent::Create() { return new (std::nothrow) KyLevelHudParticleComponent(); }

// Nothing of the flight state is carried over here: queue, clock and slots belong to one instance,
// and a copied slot would mean two owners for one clip.
KyComponentBase* KyLevelHudParticleComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyLevelHudParticleComponent::Subscribe(bool subscribe)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    for (const char* name : kParticleSubscriptions)
    {
        if (subscribe)
            entities->SubscribeToMsg(GetEntityHandle(), KyHash::Compute(name));
        else
            entities->UnSubscribeToMsg(GetEntityHandle(), KyHash::Compute(name));
    }
}

void KyLevelHudParticleComponent::PostInitialize() { Subscribe(true); }

// The clips hang in the HUD layer and not under the entity, so they have to be taken down here one
// by one or they would stay on screen. Slots and subscriptions are dealt with before the base
// class does its part of the removal.
void KyLevelHudParticleComponent::RemoveEntity()
{
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (m_usedSlots[i])
            ReleaseSlot(i);
    Subscribe(false);
    KyComponentBase::RemoveEntity();
}

// The slot's fields are set back here, except the clip, which ReleaseSlot has already let go. The
// new slot has kind -1 and so no target: the caller must go on to StartClip and set a kind, or
// FlyClips gives a slot with a clip back on its next pass.
int32_t KyLevelHudParticleComponent::TakeSlot()
{
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (!m_usedSlots[i])
        {
            m_usedSlots[i] = true;
            ++m_usedCount;
            KyHudParticleSlot& slot = m_slots[i];
            slot.kind = -1;
            slot.player = -1;
            slot.endScale = 1.0f;
            slot.trail = nullptr;
            slot.startVelocity = Math::KyVector2(0.0f, 0.0f);
            slot.startDistance = -1.0f;
            slot.startScale = 1.0f;
            slot.time = 0.0f;
            slot.rate = 1.0f;
            return i;
        }
    return -1;
}

// An index out of range or a slot already free is ignored, so a second release cannot lower
// m_usedCount twice. FlyClips relies on that count to skip its work when nothing is flying.
void KyLevelHudParticleComponent::ReleaseSlot(int32_t index)
{
    if (index < 0 || index >= kSlotCount || !m_usedSlots[index])
        return;
    KyHudParticleSlot& slot = m_slots[index];
    // The layer needs the clip object, so this has to come before the handle is released.
    RemoveFromHudLayer(slot.clip.Get());
    if (slot.trail != nullptr)
        slot.trail->Reset();
    slot.trail = nullptr;
    slot.clip.Release();
    slot.kind = -1;
    slot.player = -1;
    m_usedSlots[index] = false;
    --m_usedCount;
}

// On false the slot is already free again, so the caller must neither touch it nor release it. The
// slot's kind, player and scale are set by the caller only after true.
bool KyLevelHudParticleComponent::StartClip(int32_t index, const char* clipName, const Math::KyVector3& screen)
{
    KyHudParticleSlot& slot = m_slots[index];
    if (KyMovieClipHandle::IsExportedClip(clipName))
        KyMovieClipHandle::NewMovieClip(slot.clip, clipName);
    KyMovieClipObject* clip = slot.clip.Get();
    if (clip == nullptr)
    {
        // Nothing to fly: the slot goes back at once rather than at the end of the level.
        ReleaseSlot(index);
        return false;
    }
    clip->SetPositionXYZ(Math::KyVector3(screen.x, screen.y, 0.0f));
    AddToHudLayer(clip, 0);
    return true;
}

void KyLevelHudParticleComponent::Queue(const KyHudParticleRequest& request)
{
    // ProcessQueue holds the same lock while it compacts the vector, so a push can't move the
    // storage under its loop.
    KyScopedLock lock(m_lock);
    m_requests.push_back(request);
}

// Makes one clip for each present player while slots last, all from the same screen point. A
// failed start skips only that player. Without a user manager or a camera the request is lost,
// since ProcessQueue doesn't keep it.
void KyLevelHudParticleComponent::SpawnLootParticles(bool special, const Math::KyVector3& world)
{
    KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
    const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
    if (users == nullptr || camera == nullptr)
        return;
    const Math::KyVector3 screen = ParticleScreen(camera, world);
    for (int32_t i = 0; i < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        if (!ParticlePresent(users->GetActiveGameUser(i)))
            continue;
        const int32_t index = TakeSlot();
        if (index < 0 || !StartClip(index, special ? "duvev.pickup.special" : "duvev.pickup.item", screen))
            continue;
        KyHudParticleSlot& slot = m_slots[index];
        slot.kind = special ? 2 : 1;
        slot.player = i;
        slot.endScale = 0.22f;
        // The trail is an extra: without a particle manager or an effect the clip still flies, and
        // the null pointer tells FlyClips and ReleaseSlot to leave it alone.
        if (KyParticleManager* particles = ParticleManager())
        {
            slot.trail = particles->SpawnEffect(special ? "specialloothudanimeffect" : "loothudanimeffect", 640.0f,
                                                360.0f, int32_t(world.z),
                                                "KyLevelHudParticleComponent::SpawnLootParticles");
            if (slot.trail != nullptr)
            {
                slot.trail->m_ownerEntity = uint32_t(GetEntityHandle().GetIndex());
                // The clip lives in screen space but the trail in world space, so the position is
                // converted, here and again after each move in FlyClips. This replaces the
                // position given to SpawnEffect.
                const Math::KyVector3 at = camera->ScreenToWorld(screen, ScreenWidth(), ScreenHeight());
                slot.trail->m_position = Math::KyVector2(at.x, at.y);
                slot.trail->m_scale = 1.0f / KyEngine::GetPixelToWorld();
            }
        }
    }
}

// Starts what is due and keeps the rest by compacting in place. With the clock at 0.3 and requests
// due at 0.0, 0.5 and 0.2, the first and third are handled, the second moves to index 0, and the
// vector is cut to one entry.
void KyLevelHudParticleComponent::ProcessQueue()
{
    KyScopedLock lock(m_lock);
    const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
    KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
    KyRandNonDetNumManager* random = KyRandNonDetNumManager::GetInstance();
    size_t kept = 0;
    for (size_t r = 0; r < m_requests.size(); ++r)
    {
        const KyHudParticleRequest request = m_requests[r];
        if (request.time > m_clock)
        {
            // kept never runs ahead of r, so this writes only over entries already read, and the
            // waiting requests stay in their order.
            m_requests[kept++] = request;
            continue;
        }
        // A request that falls due while there is no camera is dropped, not put off, because there
        // is no way to find its screen point.
        if (camera == nullptr)
            continue;
        const Math::KyVector3 screen = ParticleScreen(camera, request.position);
        switch (request.kind)
        {
        case 0:
        {
            const int32_t index = TakeSlot();
            if (index < 0 || !StartClip(index, "hud.paper", screen))
                break;
            KyHudParticleSlot& slot = m_slots[index];
            // The draws are stored one by one because C++ leaves the order of evaluating
            // constructor arguments open. Draws of 0.5 throughout give a start velocity of (0,
            // 1000) and a rate of 1.75, so papers scatter before they turn to the target.
            const float u1 = random->RandUnit();
            const float u2 = random->RandUnit();
            slot.startVelocity = Math::KyVector2(u1 * 4000.0f - 2000.0f, u2 * 2000.0f);
            slot.rate = 0.5f + 2.5f * random->RandUnit();
            slot.endScale = 0.5f;
            slot.kind = 0;
            break;
        }
        // Request kinds and slot kinds are numbered differently: 1 and 6 become slot kind 1, 2 and
        // 7 become 2, and 8 becomes 5. FlyClips knows only the slot kinds.
        case 1:
        case 6:
        case 2:
        case 7:
            SpawnLootParticles(request.kind == 2 || request.kind == 7, request.position);
            break;
        case 3:
        case 4:
        case 8:
            for (int32_t i = 0; users != nullptr && i < KyGameUserManagerBase::kMaxUsers; ++i)
            {
                const KyGameUserBase* user = users->GetActiveGameUser(i);
                if (!ParticlePresent(user))
                    continue;
                if (request.kind == 3)
                {
                    // A player whose hearts are full gets none.
                    int32_t hearts = 0;
                    int32_t cap = 0;
                    if (user->m_profile == nullptr)
                        continue;
                    KyGameUserProfileUtils::GetHeartItemsAndCap(*user->m_profile, hearts, cap);
                    if (hearts >= cap)
                        continue;
                }
                const int32_t index = TakeSlot();
                const char* name = request.kind == 3   ? "duvev.pickup.heart"
                                   : request.kind == 4 ? (request.amount <= 1 ? "duvev.pickup.currency"
                                                                              : "duvev.pickup.currency.5")
                                                       : "duvev.pickup.currency.5";
                Math::KyVector3 at = screen;
                if (request.kind == 8)
                    at.y += 70.0f;
                // When no clip can be started, kind 8 gives up on the remaining players, while
                // kinds 3 and 4 go on to the next one.
                if (index < 0 || !StartClip(index, name, at))
                {
                    if (request.kind == 8)
                        break;
                    continue;
                }
                KyHudParticleSlot& slot = m_slots[index];
                // StartClip returned true, so the clip is known to exist here.
                if (request.kind == 3)
                    slot.clip.Get()->GotoAndStopLabel("idle", false);
                slot.kind = request.kind == 3 ? 3 : request.kind == 4 ? 4 : 5;
                slot.player = i;
                slot.rate = 2.0f;
                slot.endScale = 0.15f;
            }
            break;
        default:
            break;  // unknown kinds are dropped
        }
    }
    m_requests.resize(kept);
}

void KyLevelHudParticleComponent::FlyClips(float dt)
{
    const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
    if (m_usedCount == 0 || camera == nullptr)
        return;
    // This target falls back to a fixed point every tick, so papers have somewhere to go even when
    // nobody answers. The other targets are not reset and keep their last answer.
    m_intelTarget = Math::KyVector2(640.0f, 200.0f);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        // Each query carries the address to write to as its argument and a number as its result.
        // The number is 4 for the two arrays of four, which are indexed by player below.
        const struct
        {
            const char* name;
            Math::KyVector2* out;
            uint32_t value;
        } queries[] = {{"QueryIntelHudPosition", &m_intelTarget, 0},   {"QueryLootHudPosition", &m_lootTargets[0], 1},
                       {"QueryLootHudPosition", &m_lootTargets[1], 2}, {"QueryHeartHudPosition", m_heartTargets, 4},
                       {"QueryCoinHudPosition", &m_coinTarget, 1},     {"QueryLockboxLevelCoinPositions", m_lockboxCoinTargets, 4}};
        for (const auto& query : queries)
        {
            KyEntityMessage message(KyHash::Compute(query.name));
            message.SetArgument<Math::KyVector2*>(query.out);
            message.SetResult(query.value);
            entities->SendMsgToSubscribers(message);
        }
    }
    for (int32_t i = 0; i < kSlotCount; ++i)
    {
        if (!m_usedSlots[i])
            continue;
        KyHudParticleSlot& slot = m_slots[i];
        KyMovieClipObject* clip = slot.clip.Get();
        if (clip == nullptr)
            continue;
        const Math::KyVector2* target = nullptr;
        if (slot.kind == 0)
            target = &m_intelTarget;
        else if (slot.kind == 1 || slot.kind == 2)
            target = &m_lootTargets[slot.kind - 1];
        else if (slot.kind == 3 && slot.player >= 0 && slot.player <= 3)
            target = &m_heartTargets[slot.player];
        else if (slot.kind == 4)
            target = &m_coinTarget;
        else if (slot.kind == 5 && slot.player >= 0 && slot.player <= 3)
            target = &m_lockboxCoinTargets[slot.player];
        // A target at exactly (0, 0) counts as not given. The clip is then removed at once instead
        // of flying to the corner.
        if (target == nullptr || (target->x == 0.0f && target->y == 0.0f))
        {
            ReleaseSlot(i);
            continue;
        }
        const Math::KyVector3 position = clip->GetPosition();
        const Math::KyVector2 delta(target->x - position.x, target->y - position.y);
        const float dist = std::sqrt(delta.x * delta.x + delta.y * delta.y);
        // Negative means not measured yet. The first pass fixes the full distance, which the
        // scaling below measures progress against.
        if (slot.startDistance < 0.0f)
            slot.startDistance = dist;
        if (dist < kArrivalPixels)
        {
            ReleaseSlot(i);
            continue;
        }
        slot.time += dt * slot.rate;
        // The blend reaches 1 when slot.time reaches 0.5: after 0.5 of dt at rate 1, or 0.25 at
        // rate 2. Until then the start velocity fades out, and a zero start velocity makes the
        // clip ease in.
        const float e = std::clamp(2.0f * slot.time, 0.0f, 1.0f);
        // At full blend the speed is 8.5 times the remaining distance, so the clip slows as it
        // nears the target. With dt 0.02 a step covers 17% of what is left, which is why arrival
        // is a radius and not an exact hit.
        const Math::KyVector2 velocity(slot.startVelocity.x + (delta.x * 8.5f - slot.startVelocity.x) * e,
                                       slot.startVelocity.y + (delta.y * 8.5f - slot.startVelocity.y) * e);
        const Math::KyVector3 moved(position.x + velocity.x * dt, position.y + velocity.y * dt, 0.0f);
        clip->SetPositionXYZ(moved);
        // Scale follows distance, not time. A clip that began 400 away and is now 100 away has f =
        // 0.75, so with an end scale of 0.22 it is drawn at 1 - 0.78 * 0.75 = 0.415. The clamp
        // keeps a clip that drifts outwards at its start scale.
        const float f =
            slot.startDistance >= 0.1f ? 1.0f - std::clamp(dist / slot.startDistance, 0.0f, 1.0f) : 1.0f;
        const float scale = slot.startScale + (slot.endScale - slot.startScale) * f;
        clip->SetScale(scale, scale);
        if (slot.trail != nullptr)
        {
            const Math::KyVector3 at = camera->ScreenToWorld(moved, ScreenWidth(), ScreenHeight());
            slot.trail->m_position = Math::KyVector2(at.x, at.y);
        }
    }
}

void KyLevelHudParticleComponent::OnPostTick(float dt)
{
    // The clock moves first, then new clips are made, then everything flies, so a clip started in
    // this tick also takes its first step in it.
    m_clock += dt;
    ProcessQueue();
    FlyClips(dt);
}

int32_t KyLevelHudParticleComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case KyHash::Compute("InformIntelPickupTaken"):
    {
        const Math::KyVector3* at = message.GetPointerArgument<Math::KyVector3>();
        if (at == nullptr)
            return 1;
        // Gives two to four papers, 0.1 apart. With the clock at 10 and n = 3 they fall due at
        // 10.0, 10.1 and 10.2. The position is copied into each request, so the sender's vector
        // need not outlive the message.
        const int32_t n = 2 + int32_t(KyRandNonDetNumManager::GetInstance()->NextUInt32() % 3u);
        for (int32_t i = 0; i < n; ++i)
            Queue({m_clock + 0.1f * float(i), 0, *at, -1, 1});
        return 1;
    }
    case KyHash::Compute("InformPickupTaken"):
    {
        const KyLootHudParticleStruct* loot = message.GetPointerArgument<KyLootHudParticleStruct>();
        // The sender's kind goes into the queue unchecked; ProcessQueue drops the numbers it has
        // no case for.
        if (loot != nullptr && loot->position != nullptr)
            Queue({m_clock, loot->kind, *loot->position, message.GetResult<int32_t>(), loot->amount});
        return 1;
    }
    case KyHash::Compute("InformHeartPickupTaken"):
    {
        const Math::KyVector3* at = message.GetPointerArgument<Math::KyVector3>();
        if (at != nullptr)
            Queue({m_clock, 3, *at, message.GetResult<int32_t>(), 1});
        return 1;
    }
    case KyHash::Compute("RequestSpawnLockboxLevelCoin"):
    {
        const Math::KyVector3* at = message.GetPointerArgument<Math::KyVector3>();
        if (at != nullptr)
            Queue({m_clock, 8, *at, -1, 1});
        return 1;
    }
    case KyHash::Compute("PostTick"):
        // A true result in the message skips the whole tick. The clock stands still too, so
        // waiting requests are held back by the same amount.
        if (!message.GetResult<bool>())
            OnPostTick(message.GetArgument<float>());
        return 1;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}
