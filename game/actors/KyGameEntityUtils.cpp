/*
 * Gives gameplay code free functions that question or notify entities, read the active camera and
 * talk to the network session. Questions to entities travel as messages holding either the address
 * of a caller's local or a default value; the answer is read as soon as the send returns, so a
 * receiver has to answer during the call. Target choice runs in two steps: a broadcast fills a
 * candidate list, then a weighted draw picks one handle from it. Session functions go through the
 * replication manager and return a fallback value, or do nothing, when it is null.
 */
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyGameEntityUtils_lists.h"

#include <algorithm>
#include <vector>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySpareVectors.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/core/KyAABB.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyStatusEffectMessage.h"
#include "game/camera/KyCameraUtils.h"
#include "game/online/KyGameSessionReplicationManager.h"
#include "game/online/KyGameUserManagerBase.h"

namespace
{
// These hashes are the message identities: a receiver only matches if it hashes exactly the same
// spelling, so changing a string here cuts off its listeners without any compile error.
constexpr uint32_t kMsgFindFbiTargetEntities = KyHash::Compute("FindFbiTargetEntities");
constexpr uint32_t kMsgQueryEnableDamageNumber = KyHash::Compute("QueryEnableDamageNumber");
constexpr uint32_t kMsgQueryEnableInsertBeam = KyHash::Compute("QueryEnableInsertBeam");
constexpr uint32_t kMsgInformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t kMsgInformKilledEnemy = KyHash::Compute("InformKilledEnemy");

// Network frames per second of the replication's playback.
constexpr float kNetworkFrameSeconds = 1.0f / 30.0f;
// Added by ClampToPlaybackDelay on top of the whole-frame delay; at 30 frames per second it is
// worth 3.75 frames.
constexpr float kPlaybackMarginSeconds = 0.125f;
}  // namespace

namespace KyFindFbiTargetEntitiesMessage
{
// Broadcasts the address of the caller's list, which the subscribers fill while the send runs.
// Without an entity manager the list is left as it was.
void Send(KyFbiTargetCandidateList& candidates)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgFindFbiTargetEntities);
    message.SetArgument(&candidates);
    manager->SendMsgToSubscribers(message);
}
}  // namespace KyFindFbiTargetEntitiesMessage

namespace KyGameEntityUtils
{
// The names are hashed on each call, so unsubscribing has to pass the same spellings that were
// subscribed. The array must hold at least count valid strings; a count of 0 does nothing.
void SubscribeToNamedMessages(const KyEntityHandle& owner, const char* const* names, size_t count, bool subscribe)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || owner.IsNull())
        return;
    for (size_t i = 0; i < count; ++i)
    {
        if (subscribe)
            entities->SubscribeToMsg(owner, KyHash::Compute(names[i]));
        else
            entities->UnSubscribeToMsg(owner, KyHash::Compute(names[i]));
    }
}

KyEntityHandle ChooseFbiTarget()
{
    // Agents and turrets choose every few frames: the list keeps its room.
    KySpareVectors<KyFbiTargetCandidate>::Scoped spare;
    // This is a reference into the scoped object above and must not outlive it, which is why the
    // function returns a handle by value and not a candidate.
    KyFbiTargetCandidateList& candidates = spare.List();
    KyFindFbiTargetEntitiesMessage::Send(candidates);
    if (candidates.empty())
        return KyEntityHandle();
    if (candidates.size() == 1)
        return candidates.front().handle;
    // With 11 candidates count becomes 8, so the last three can never be drawn and the order in
    // which subscribers answered matters. The limit also keeps the loop below inside the fixed
    // weights array.
    const int32_t count = std::min<int32_t>(static_cast<int32_t>(candidates.size()), kMaxFbiTargetCandidates);
    uint32_t weights[kMaxFbiTargetCandidates];
    // Weights are copied in list order, so the drawn index can be used directly on the candidate
    // list.
    for (int32_t i = 0; i < count; ++i)
        weights[i] = candidates[static_cast<size_t>(i)].weight;
    const int32_t chosen = KyRandNumManager::GetInstance()->RandWeightedIndex(weights, count);
    return candidates[static_cast<size_t>(chosen)].handle;
}

// Overwrites out in every case: with no candidates it becomes the null handle, and an earlier
// target is not kept.
void ChooseFbiTarget(KyEntityHandle& out) { out = ChooseFbiTarget(); }

bool QueryEnableDamageNumber(const KyEntityHandle& handle)
{
    KyEntity* entity = handle.Get();
    if (entity == nullptr || !handle.IsValid())
        return false;
    // The answerer (the player control) writes its preference byte through
    // the pointer; an entity that does not answer leaves it 0.
    uint8_t enabled = 0;
    KyEntityMessage message(kMsgQueryEnableDamageNumber);
    // The message carries the pointer itself, and the byte lives only until this function returns,
    // so the receiver must write at once and not store the address.
    message.SetArgument<uint8_t*>(&enabled);
    entity->HandleMessage(message);
    return enabled != 0;
}

bool QueryEnableInsertBeam()
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return false;
    KyEntityMessage message(kMsgQueryEnableInsertBeam);
    // Seeds the answer: subscribers overwrite the message's own argument, and with none of them
    // the false set here is what gets read back. If several answer, the value left after the
    // broadcast counts.
    message.SetArgument(false);
    manager->SendMsgToSubscribers(message);
    return message.GetArgument<bool>();
}

bool IsHost()
{
    const KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
    return users != nullptr && users->IsHost();
}

// Takes the maximum and not the component count, so gaps are not filled: serials 3, 7 and 5 give
// 8.
uint32_t GetNextComponentSerial(const KyEntity* entity)
{
    if (entity == nullptr)
        return 0;
    uint32_t largest = 0;
    for (const KyComponentBase* component : entity->GetComponents())
        largest = std::max(largest, component->GetSerial());
    return largest + 1;
}

void SetEntityFacingDirection(KyEntity* entity, uint8_t direction)
{
    if (entity == nullptr)
        return;
    // Only the sign is flipped, so the entity keeps its size: direction 1 turns a scale of 1.5
    // into -1.5, and a second call changes nothing. A scale of 0 matches neither test and stays.
    const float scaleX = entity->GetScale().x;
    if ((direction == 1 && scaleX > 0.0f) || (direction == 2 && scaleX < 0.0f))
        entity->SetScaleX(-scaleX);
}

bool GetActiveCameraView(KyBounds2D& view) { return KyCameraUtils::GetActiveCameraView(view); }

bool GetActiveCameraPosition(Math::KyVector2& out)
{
    const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
    if (camera == nullptr)
        return false;
    out = Math::KyVector2(camera->GetPositionX(), camera->GetPositionY());
    return true;
}

void ProjectToScreen(Math::KyVector3& out, const Math::KyVector3& world)
{
    KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
    if (camera == nullptr)
    {
        out = Math::KyVector3(0.0f, 0.0f, 0.0f);
        return;
    }
    // Has to precede WorldToScreen, which would otherwise project with matrices from before the
    // camera's latest change.
    camera->UpdateMatrices();
    out = camera->WorldToScreen(world);
}

// Tests a single point, not the entity's extent: a large entity whose position lies just outside
// the view counts as off screen even if part of it is visible.
bool IsEntityOnScreen(const KyEntityHandle& handle)
{
    if (handle.IsNull())
        return false;
    const KyEntity* entity = handle.Get();
    const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
    if (entity == nullptr || camera == nullptr)
        return false;
    const Math::KyVector3& position = entity->GetPosition();
    return camera->GetViewRect().Contains(Math::KyVector2(position.x, position.y));
}

void InformDeath(const KyEntityHandle& dying, const KyEntityHandle& killer, uint32_t damageName, int32_t deathKind,
                 const KyEntityHandle* assists, int32_t assistCount)
{
    if (KyEntity* victim = dying.Get())
    {
        // Lives on the stack and is passed by address, so the dying entity may read it only while
        // handling the message.
        KyInformDeathInfo info{damageName, deathKind};
        KyEntityMessage message(kMsgInformDeath);
        message.SetArgument(killer);
        message.SetResult(&info);
        victim->HandleMessage(message);
    }
    // Resolved after the victim has reacted, so a killer that went away during that reaction is
    // skipped. The killer must also pass IsValid, a test the victim does not need.
    KyEntity* killerEntity = killer.Get();
    if (killerEntity != nullptr && killer.IsValid())
    {
        KyEntityMessage message(kMsgInformKilledEnemy);
        message.SetArgument(dying);
        killerEntity->HandleMessage(message);
    }
    // Stands outside both conditions, so the death is counted even when neither entity resolves
    // any more.
    KyUpdateStatsMessage::Death(killer, assists, assistCount, damageName, deathKind, dying);
}

KyGameSessionReplicationManager* GetReplicationManager() { return KyGameServices::Get().m_replicationManager; }

bool IsConnectionUnstable()
{
    const KyGameSessionReplicationManager* replication = GetReplicationManager();
    return replication != nullptr && replication->IsConnectionUnstable();
}

// Raises a duration to at least the playback delay. With a delay of 6 frames the floor is 6 / 30 +
// 0.125 = 0.325 seconds: 0.2 becomes 0.325, while 0.5 stays 0.5.
float ClampToPlaybackDelay(float seconds)
{
    const KyGameSessionReplicationManager* replication = GetReplicationManager();
    if (replication == nullptr)
        return seconds;
    const float delay = static_cast<float>(replication->GetPlaybackDelay()) * kNetworkFrameSeconds + kPlaybackMarginSeconds;
    return std::max(seconds, delay);
}

bool AssignDynamicNetworkId(const KyEntityHandle& handle)
{
    KyGameSessionReplicationManager* replication = GetReplicationManager();
    return replication != nullptr && replication->AssignDynamicNetworkId(handle);
}


bool SendEntityNetworkEvent(KyGameSessionReplicationManager* replication, const KyEntity* entity, uint8_t kind,
                            const KyMemoryOutputStream& stream)
{
    if (replication == nullptr || entity == nullptr)
        return false;
    // The size is checked before anything is built, because the length is narrowed to one byte and
    // the bytes are copied into the event's fixed payload below.
    const size_t length = stream.GetSize();
    if (length > KyEntityNetworkEvent::kMaxPayload)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameEntityUtils::SendEntityNetworkEvent",
              "Network event of %zu bytes is over the %u bytes an event carries; not sent.", length,
              KyEntityNetworkEvent::kMaxPayload);
        return false;
    }
    KyEntityNetworkEvent event;
    event.networkId = entity->GetNetworkId();
    // The event is stamped with the network frame at the moment of sending; GetEntityNetworkEvents
    // selects by frame on the receiving side.
    event.networkFrame = replication->GetNetworkFrame();
    event.kind = kind;
    event.length = static_cast<uint8_t>(length);
    // An empty stream is a valid event that carries only its kind; the copy is skipped so that the
    // data pointer is not used.
    if (length > 0)
        std::copy(stream.GetData(), stream.GetData() + length, event.payload);
    replication->SendEntityNetworkEvent(event);
    return true;
}

uint32_t GetPlaybackFrame()
{
    const KyGameSessionReplicationManager* replication = GetReplicationManager();
    return replication != nullptr ? replication->GetPlaybackFrame() : 0;
}

uint32_t GetNetworkFrame()
{
    const KyGameSessionReplicationManager* replication = GetReplicationManager();
    return replication != nullptr ? replication->GetNetworkFrame() : 0;
}

void ReportPlayerHistoryAhead(int32_t frames)
{
    if (KyGameSessionReplicationManager* replication = GetReplicationManager())
        replication->ReportPlayerHistoryAhead(frames);
}

// Collects pointers to the stored events first, then describes each in out. The payload pointers
// still refer to the session's store, so a caller that needs the bytes for longer must copy them.
uint32_t GetEntityNetworkEvents(const KyEntityHandle& entity, uint32_t first, uint32_t last, uint8_t kind,
                                KyComponentNetEvent* out, uint32_t capacity)
{
    const KyGameSessionReplicationManager* replication = GetReplicationManager();
    if (replication == nullptr || out == nullptr)
        return 0;
    constexpr uint32_t kMost = KyGameSessionReplicationManager::kMaxEntityEvents;
    const KyEntityNetworkEvent* events[kMost];
    // The smaller of the two limits protects both arrays: the local one holds kMost pointers and
    // out holds capacity entries. A full result does not tell whether more events matched.
    const uint32_t count = replication->GetEntityEvents(entity, first, last, kind, events, capacity < kMost ? capacity : kMost);
    for (uint32_t i = 0; i < count; ++i)
        out[i] = KyComponentNetEvent{events[i]->networkFrame, events[i]->kind, events[i]->length, events[i]->payload};
    return count;
}


void SpawnOrUpdateStatusEffect(const KyEntityHandle& host, const KyEntityHandle& source, KyHash attackName,
                               const KyStringFixed<64>& effectName, float lifesteal, float replenishLife)
{
    KyStatusEffectMessage::SpawnOrUpdateStatusEffect(host, source, attackName, effectName, lifesteal, replenishLife);
}

void SpawnStatusEffect(const KyEntityHandle& host, const KyEntityHandle& source, KyHash attackName,
                       const KyStringFixed<64>& effectName, float lifesteal, float replenishLife)
{
    KyStatusEffectMessage::SpawnStatusEffect(host, source, attackName, effectName, lifesteal, replenishLife);
}

// Only hands the effect to the session and does not call the two spawn functions above; outside a
// session the request is dropped.
void SendRemoteStatusEffect(const KyEntityHandle& host, const KyEntityHandle& source, KyHash attackName,
                            const KyStringFixed<64>& effectName, float lifesteal, float replenishLife)
{
    KyGameSessionReplicationManager* replication = GetReplicationManager();
    if (replication == nullptr)
        return;
    KyRemoteStatusEffect effect{host, source, attackName, effectName, lifesteal, replenishLife};
    replication->SendRemoteStatusEffect(effect);
}
}  // namespace KyGameEntityUtils
