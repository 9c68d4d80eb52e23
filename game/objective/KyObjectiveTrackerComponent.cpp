#include "game/objective/KyObjectiveTrackerComponent.h"

#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "game/actors/KyGameServices.h"
#include "game/objective/KyGameObjectiveManager.h"

namespace
{
constexpr uint32_t kTrackerMsgLevelStart = KyHash::Compute("LevelStart");
constexpr uint32_t kTrackerMsgLevelEnd = KyHash::Compute("LevelEnd");
constexpr uint32_t kTrackerMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kTrackerMsgAllowTick = KyHash::Compute("AllowObjectiveToTick");
constexpr uint32_t kTrackerMessages[] = {kTrackerMsgLevelStart, kTrackerMsgLevelEnd, kTrackerMsgPostTick};
constexpr uint32_t kTrackerNoTemplate = 0xFFFFFFFFu;
}  // namespace

KY_DEFINE_TYPE_RECORD(KyObjectiveTrackerComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyObjectiveTrackerComponent::Create() { return new (std::nothrow) KyObjectiveTrackerComponent(); }

KyComponentBase* KyObjectiveTrackerComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyObjectiveTrackerComponent::Subscribe(bool subscribe)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    for (uint32_t id : kTrackerMessages)
    {
        if (subscribe)
            entities->SubscribeToMsg(GetEntityHandle(), id);
        else
            entities->UnSubscribeToMsg(GetEntityHandle(), id);
    }
}

void KyObjectiveTrackerComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    Subscribe(true);
}

void KyObjectiveTrackerComponent::RemoveEntity()
{
    Subscribe(false);
    m_firstObjectivePending = 0;
    KyComponentBase::RemoveEntity();
}

int32_t KyObjectiveTrackerComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kTrackerMsgLevelStart || id == kTrackerMsgLevelEnd)
    {
        // The manager may hear "LevelStart" after this component: the first
        // objective waits for the next "PostTick".
        m_firstObjectivePending = id == kTrackerMsgLevelStart ? 1 : 0;
        return kMsgResultNotHandled;
    }
    if (id == kTrackerMsgPostTick)
    {
        if (m_firstObjectivePending != 0)
            StartFirstObjective(KyGameServices::Get().m_objectiveManager);
        return kMsgResultNotHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

bool KyObjectiveTrackerComponent::StartFirstObjective(KyGameObjectiveManager* manager)
{
    if (m_firstObjectivePending == 0 || manager == nullptr || !manager->IsEnabled())
        return false;
    m_firstObjectivePending = 0;
    // The host runs the objective flow; clients follow it.
    KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
    if (users != nullptr && !users->IsHost())
        return false;
    if (manager->GetCurrentObjective() != nullptr)
        return false;
    const uint32_t templateId = manager->ChooseNextObjectiveTemplate();
    if (templateId == 0 || templateId == kTrackerNoTemplate || !manager->CreateObjective(templateId, 0.0f) ||
        !manager->ActivateObjective())
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyObjectiveTrackerComponent::StartFirstObjective",
              "The level has no objective to start");
        return false;
    }
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage allow(kTrackerMsgAllowTick);
        allow.SetArgument<bool>(true);
        entities->SendMsgToSubscribers(allow);
    }
    return true;
}
