#include "game/actors/KyGameEntityUtils.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyGameServices.h"
#include "game/online/KyGameUserManagerBase.h"

namespace
{
constexpr uint32_t kMsgFindFbiTargetEntities = KyHash::Compute("FindFbiTargetEntities");
constexpr uint32_t kMsgHasNoLivesModifier = KyHash::Compute("HasNoLivesModifier");
constexpr uint32_t kMsgQueryEnableDamageNumber = KyHash::Compute("QueryEnableDamageNumber");
constexpr uint32_t kMsgQueryEnableInsertBeam = KyHash::Compute("QueryEnableInsertBeam");
}  // namespace

namespace KyFindFbiTargetEntitiesMessage
{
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
KyEntityHandle ChooseFbiTarget()
{
    KyFbiTargetCandidateList candidates;
    KyFindFbiTargetEntitiesMessage::Send(candidates);
    if (candidates.empty())
        return KyEntityHandle();
    if (candidates.size() == 1)
        return candidates.front().handle;
    const int32_t count = std::min<int32_t>(static_cast<int32_t>(candidates.size()), kMaxFbiTargetCandidates);
    uint32_t weights[kMaxFbiTargetCandidates];
    for (int32_t i = 0; i < count; ++i)
        weights[i] = candidates[static_cast<size_t>(i)].weight;
    const int32_t chosen = KyRandNumManager::GetInstance()->RandWeightedIndex(weights, count);
    return candidates[static_cast<size_t>(chosen)].handle;
}

void ChooseFbiTarget(KyEntityHandle& out) { out = ChooseFbiTarget(); }

bool HasNoLivesModifier(const KyEntityHandle& handle)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr || handle.IsNull())
        return false;
    KyEntityMessage message(kMsgHasNoLivesModifier);
    return manager->SendMsg(handle, message) == kMsgResultHandled;
}

bool QueryEnableDamageNumber(const KyEntityHandle& handle)
{
    KyEntity* entity = handle.Get();
    if (entity == nullptr || !handle.IsValid())
        return false;
    KyEntityMessage message(kMsgQueryEnableDamageNumber);
    message.SetArgument(false);
    entity->HandleMessage(message);
    return message.GetArgument<bool>();
}

bool QueryEnableInsertBeam()
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return false;
    KyEntityMessage message(kMsgQueryEnableInsertBeam);
    message.SetArgument(false);
    manager->SendMsgToSubscribers(message);
    return message.GetArgument<bool>();
}

bool IsHost()
{
    const KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
    return users != nullptr && users->IsHost();
}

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
    const float scaleX = entity->GetScale().x;
    if ((direction == 1 && scaleX > 0.0f) || (direction == 2 && scaleX < 0.0f))
        entity->SetScaleX(-scaleX);
}
}  // namespace KyGameEntityUtils
