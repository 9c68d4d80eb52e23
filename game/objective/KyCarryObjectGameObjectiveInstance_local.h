#pragma once

// Private to the carry-object objective's source files.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyCompassMessage.h"
#include "game/actors/KyAiDirectorSpawning.h"
#include "engine/core/KyBounds2D.h"
#include "game/level/KyCarryObjectComponent.h"
#include "game/level/KyLevelEntityLookups.h"
#include "game/components/KyTriggerComponent.h"
#include "game/actors/KySpawnPickupItemMessage.h"
#include "game/data/KyGameObjectiveTemplates.h"
#include "game/online/KyDamageMessage.h"

namespace KyCarryObjectLocal
{
constexpr uint32_t kMsgRequestPickUp = KyHash::Compute("RequestPickUp");
constexpr uint32_t kMsgRequestDropMe = KyHash::Compute("RequestDropMe");
constexpr uint32_t kMsgRequestIsOnGround = KyHash::Compute("RequestIsOnGround");
constexpr uint32_t kMsgQueryCarryingEntity = KyHash::Compute("QueryCarryingEntity");
constexpr uint32_t kMsgQueryExtracted = KyHash::Compute("QueryExtracted");
constexpr uint32_t kMsgQueryInDeathNoRevive = KyHash::Compute("QueryInDeathNoReviveState");
constexpr uint32_t kMsgInformEnterDefendMode = KyHash::Compute("InformEnterDefendMode");
constexpr uint32_t kMsgQueryDamageFrame = KyHash::Compute("QueryDamageFrameNumber");
constexpr uint32_t kMsgSetBackpackDamageFrame = KyHash::Compute("SetBackpackDamageFrameNumber");
constexpr uint32_t kMsgRequestRemoveObjectiveEntity = KyHash::Compute("RequestRemoveObjectiveEntity");
constexpr uint32_t kMsgQueryPaletteHandle = KyHash::Compute("QueryPaletteHandle");
constexpr uint32_t kMsgQueryLevelPoiTracker = KyHash::Compute("QueryLevelPoiTracker");
constexpr uint32_t kMsgRequestTriggerSpawnRuleTimer = KyHash::Compute("RequestTriggerSpawnRuleTimer");
constexpr uint32_t kMsgRemoveSpawnRuleInstance = KyHash::Compute("RemoveSpawnRuleInstance");
constexpr uint32_t kMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kMsgTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kMsgUpdateStatsDeath = KyHash::Compute("UpdateStatsDeath");
constexpr uint32_t kMsgUpdateStatsHealthChange = KyHash::Compute("UpdateStatsHealthChange");
constexpr uint32_t kMsgInformSpawnEntityDeferred = KyHash::Compute("InformSpawnEntityDeferred");
constexpr uint32_t kMsgFindObjectives = KyHash::Compute("FindObjectives");
constexpr uint32_t kMsgInformPlayerPickUpEntity = KyHash::Compute("InformPlayerPickUpEntity");
constexpr uint32_t kMsgRequestDropCarryObject = KyHash::Compute("RequestDropCarryObject");
constexpr int32_t kCompassList = 1;
constexpr float kEndPositionLift = 2.5f;

// The answer of the entity to a message without payload (kMsgResultNotHandled when it is gone).
inline int32_t CarrySend(const KyEntityHandle& target, KyEntityMessage& message)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || !target.IsValid())
        return kMsgResultNotHandled;
    return entities->SendMsg(target, message);
}

inline int32_t CarrySend(const KyEntityHandle& target, uint32_t id)
{
    KyEntityMessage message(id);
    return CarrySend(target, message);
}

inline void CarryBroadcast(KyEntityMessage& message)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SendMsgToSubscribers(message);
}

// A yes/no query whose answer comes back in the argument (preset to false).
inline bool CarryAsk(const KyEntityHandle& target, uint32_t id)
{
    KyEntityMessage message(id);
    message.SetArgument(false);
    if (CarrySend(target, message) != kMsgResultHandled)
        return false;
    return message.GetArgument<bool>();
}
// Widens a box (left, top, right, bottom, relative to the entity's position)
// by the entity's graphic bounds, and, when a receiver is given and the
// entity has a trigger component, makes the receiver one of its listeners
// (it then hears who comes into and leaves the entity's trigger volume).
inline void CarryRegisterWithEntity(KyEntity* entity, float& left, float& top, float& right, float& bottom,
                                    const KyEntity* receiver)
{
    if (entity == nullptr)
        return;
    KyBounds2D bounds;
    KyLevelEntityLookups::GetGraphicBounds(entity, bounds);
    if (bounds.m_valid)
    {
        const Math::KyVector3& p = entity->GetPosition();
        left = std::min(left, bounds.m_left - p.x);
        top = std::min(top, bounds.m_top - p.y);
        right = std::max(right, bounds.m_right - p.x);
        bottom = std::max(bottom, bounds.m_bottom - p.y);
    }
    if (receiver != nullptr)
        if (KyTriggerComponent* trigger = entity->GetComponent<KyTriggerComponent>())
            trigger->AddListener(receiver->GetHandle());
}

// "RequestTriggerSpawnRuleTimer" for each rule, in order; the AI director
// appends the id of every timer it starts to the list.
inline void CarryTriggerTimerRules(const std::vector<KyStringFixed<64>>& rules, std::vector<KyHash>& instances)
{
    for (const KyStringFixed<64>& rule : rules)
    {
        KyRequestTriggerSpawnRuleWithTimerData data;
        data.ruleName = rule;
        KyEntityMessage request(kMsgRequestTriggerSpawnRuleTimer);
        request.SetArgument(data);
        request.SetResult(&instances);
        CarryBroadcast(request);
    }
}

// "RemoveSpawnRuleInstance" for every timer the objective started.
inline void CarryRemoveRuleInstances(const std::vector<KyHash>& instances)
{
    for (KyHash id : instances)
    {
        KyEntityMessage remove(kMsgRemoveSpawnRuleInstance);
        remove.SetArgument(id.GetValue());
        CarryBroadcast(remove);
    }
}

// Lets a dying objective's message receiver go: it no longer answers to the
// objective, its entity is destroyed while an entity manager runs, and the
// pointer is left null.
template <class Receiver>
void CarryReleaseReceiver(Receiver*& receiver)
{
    if (receiver == nullptr)
        return;
    receiver->SetOwner(nullptr);
    if (KyEntityMgr::PeekInstance() != nullptr)
        receiver->Destroy();
    receiver->Release();
    receiver = nullptr;
}

inline void CarryRemoveObjectiveEntity(const KyEntityHandle& handle)
{
    KyEntityMessage message(kMsgRequestRemoveObjectiveEntity);
    message.SetArgument(handle);
    CarryBroadcast(message);
}

// Hides the objective compass arrows from first to 3.
inline void CarryHideArrows(uint32_t first, bool borderAdjustment)
{
    const uint32_t none[2] = {0, 0};
    for (uint32_t entry = first; entry < 4; ++entry)
        KyUpdateCompassMessage::Broadcast(kCompassList, entry, nullptr, false, false, 1, borderAdjustment,
                                          Math::KyVector3(0, 0, 0), KyBounds2D(), Math::KyVector3(0, 0, 0), none, -1,
                                          nullptr);
}
}  // namespace KyCarryObjectLocal
