// The entity messages the game manager answers and the reward dispenser.
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/online/KyRewardMessage.h"
#include "game/data/KyDeathStateInfo.h"
#include "game/data/KyGameDesignData.h"
#include "game/components/KyGameLayerManager.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameParticles.h"
#include "game/camera/KyGameCameraManager.h"

// Answers entity messages on the game manager's behalf through a receiver entity that it owns.
// CreateMessageReceiver subscribes that entity to a fixed list of message ids, and
// DestroyMessageReceiver undoes this. HandleMessage compares the id with the same constants and
// either replies through the message or records whether a level is running. Replies draw on the
// manager's cameras, layers and particles and on the shared design data, each of which may be
// absent when a message arrives.
class KyArmoryLibrary;
class KyGlobalSettings;
class KyParticleManager;
class KyCameraOrthographic;

namespace
{
// Ids are hashes of the message names, fixed at compile time, so a sender must use exactly the
// same spelling to reach a branch in HandleMessage.
constexpr uint32_t kGameMsgQueryActiveCamera = KyHash::Compute("QueryActiveCamera");
constexpr uint32_t kGameMsgLevelStart = KyHash::Compute("LevelStart");
constexpr uint32_t kGameMsgLevelEnd = KyHash::Compute("LevelEnd");
constexpr uint32_t kGameMsgQueryGlobalSettings = KyHash::Compute("QueryGlobalSettings");
constexpr uint32_t kGameMsgQueryParticleManager = KyHash::Compute("QueryParticleManager");
constexpr uint32_t kGameMsgQueryArmoryLibrary = KyHash::Compute("QueryArmoryLibrary");
constexpr uint32_t kGameMsgPopulateDeathStateInfo = KyHash::Compute("PopulateDeathStateInfo");
constexpr uint32_t kGameMsgPopulateRewardSingleItem = KyHash::Compute("Character.PopulateRewardSingleItem");
constexpr uint32_t kGameMsgPopulateRewardDispenser = KyHash::Compute("Character.PopulateRewardDispenser");
constexpr uint32_t kGameMsgGetRewardCount = KyHash::Compute("Character.GetRewardCountFromRewardListId");

// In subscription order.
constexpr uint32_t kGameMsgSubscriptions[] = {
    kGameMsgQueryActiveCamera,      kGameMsgLevelStart,           kGameMsgLevelEnd,
    kGameMsgQueryGlobalSettings,    kGameMsgQueryParticleManager, kGameMsgQueryArmoryLibrary,
    kGameMsgPopulateDeathStateInfo, kGameMsgPopulateRewardSingleItem, kGameMsgPopulateRewardDispenser,
    kGameMsgGetRewardCount,
};

// Gives null when there is no design data instance, so callers must test the result before
// answering a reward message.
KyRewardDataManager* GameMessagesRewards()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return design != nullptr ? design->GetRewardDataManager() : nullptr;
}
}  // namespace

// A second call while a receiver exists does nothing, which keeps the ids from being subscribed
// twice.
void KyGameManager::CreateMessageReceiver()
{
    if (m_receiver != nullptr)
        return;
    m_receiver = new KyEntityMessageReceiver<KyGameManager>(this);
    // This reference keeps the receiver alive for the manager and is given back by the Release in
    // DestroyMessageReceiver.
    m_receiver->AddRef();
    KyEntityMgr* entities = KyEntityMgr::GetInstance();
    // Teardown walks the same array, so an id added there is subscribed and unsubscribed together.
    // It also needs a branch in HandleMessage, or it ends up as not handled.
    for (uint32_t id : kGameMsgSubscriptions)
        entities->SubscribeToMsg(m_receiver->GetHandle(), id);
}

// Does nothing without a receiver, so repeated calls are harmless.
void KyGameManager::DestroyMessageReceiver()
{
    if (m_receiver == nullptr)
        return;
    // From now on the receiver answers "not handled" to everything.
    m_receiver->SetOwner(nullptr);
    // Unsubscribing needs the receiver's handle, so it comes before Destroy and Release. If the
    // entity manager no longer exists, this step is skipped and the receiver is still released.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (uint32_t id : kGameMsgSubscriptions)
            entities->UnSubscribeToMsg(m_receiver->GetHandle(), id);
    m_receiver->Destroy();
    m_receiver->Release();
    // Clearing the pointer lets CreateMessageReceiver build a new receiver later.
    m_receiver = nullptr;
}

KyEntity* KyGameManager::GetMessageReceiver() const { return m_receiver; }

// Replies travel in two ways: pointer queries overwrite the message's argument, while the camera
// and death state answers are written through a pointer the sender supplies as the result value.
int32_t KyGameManager::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    if (id == kGameMsgQueryActiveCamera)
    {
        // The answer goes where the second value points.
        KyCameraOrthographic** slot = message.GetResult<KyCameraOrthographic**>();
        // If either is missing, the sender's variable keeps its old value, so a sender should set
        // it to null beforehand.
        if (m_cameras != nullptr && slot != nullptr)
        {
            // The default layer decides which camera is active; without a layer manager, camera 0
            // is used.
            const int32_t index = m_layers != nullptr ? m_layers->GetLayerCameraSlot(KyGameLayerManager::kLayerDefault) : 0;
            *slot = m_cameras->GetCamera(uint32_t(index));
        }
    }
    else if (id == kGameMsgLevelStart)
        m_levelRunning = true;
    else if (id == kGameMsgLevelEnd)
        m_levelRunning = false;
    else if (id == kGameMsgQueryGlobalSettings)
        message.SetArgument<KyGlobalSettings*>(design != nullptr ? design->GetGlobalSettings() : nullptr);
    else if (id == kGameMsgQueryParticleManager)
        message.SetArgument<KyParticleManager*>(m_particles != nullptr ? m_particles->GetManager() : nullptr);
    else if (id == kGameMsgQueryArmoryLibrary)
        message.SetArgument<KyArmoryLibrary*>(design != nullptr ? design->GetArmoryLibrary() : nullptr);
    else if (id == kGameMsgPopulateDeathStateInfo)
    {
        // The argument carries the name to look up and the result points to the struct to fill. If
        // the library, name or struct is missing, nothing is written.
        const KyDeathStateInfoLibrary* library = design != nullptr ? design->GetDeathStateInfoLibrary() : nullptr;
        const char* name = message.GetArgument<const char*>();
        KyDeathStateInfo* info = message.GetResult<KyDeathStateInfo*>();
        if (library != nullptr && name != nullptr && info != nullptr)
            library->PopulateDeathStateInfo(name, *info);
    }
    else if (id == kGameMsgPopulateRewardSingleItem)
    {
        if (const KyRewardDataManager* rewards = GameMessagesRewards())
            KyRewardMessage::AnswerPopulateSingleItem(*rewards, message);
    }
    else if (id == kGameMsgPopulateRewardDispenser)
        return HandlePopulateRewardDispenserMessage(message);
    else if (id == kGameMsgGetRewardCount)
    {
        if (const KyRewardDataManager* rewards = GameMessagesRewards())
            KyRewardMessage::AnswerRewardCount(*rewards, message);
    }
    else
        return kMsgResultNotHandled;
    // Handled means the id was recognised, not that data was found. For example, a global settings
    // query without design data sets the argument to null and still ends here.
    return kMsgResultHandled;
}

int32_t KyGameManager::HandlePopulateRewardDispenserMessage(KyEntityMessage& message)
{
    // Without reward data the message is left unanswered, yet the sender still gets the handled
    // result.
    const KyRewardDataManager* rewards = GameMessagesRewards();
    // Without the payload the output list stays as it is.
    if (rewards != nullptr && message.GetArgument<const KyRewardMessage::tPopulateInfo*>() != nullptr)
        KyRewardMessage::AnswerPopulateDispenser(*rewards, message);
    return kMsgResultHandled;
}
