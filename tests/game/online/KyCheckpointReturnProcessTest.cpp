// A checkpoint keycard taken and handed in by the joiner's player, on two
// games running as separate processes on 127.0.0.1 (the UDP transport). The
// host owns the card and the booth; the joiner's player touches its copy of
// the card, then enters its copy of the booth. The pickup travels to the
// host's card, which goes to the same carrier and tells the host of it
// ("CheckpointPickupAcquired"), and the return travels to the host's booth,
// which announces it there ("CheckpointPickupReturned", on which the host's
// objective succeeds). The test program runs itself as each machine.
#include <tinyxml2.h>

#include <map>
#include <memory>
#include <string>

#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/actors/KyCharacterTypedMessages.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/level/KyCarryObjectComponent.h"
#include "game/level/KyLevelUtils.h"
#include "game/online/KyGameUser.h"
#include "game/level/KyPickupUtils.h"
#include "tests/engine/physics/KyCollisionTestSupport.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/online/KyReplicationTestSupport.h"
#include "tests/game/online/KySessionProcessSupport.h"

namespace
{
constexpr int kReturnProcessMaxFrames = 3000;
constexpr int32_t kReturnCard = 5001;
constexpr int32_t kReturnBooth = 5002;
constexpr int32_t kReturnHostPlayer = 5003;
constexpr int32_t kReturnJoinerPlayer = 5004;
constexpr uint8_t kReturnCardTemplate = 1;
constexpr uint8_t kReturnBoothTemplate = 2;
constexpr uint8_t kReturnPlayerTemplate = 3;
const uint32_t kReturnAcquired = KyHash::Compute("CheckpointPickupAcquired");
const uint32_t kReturnReturned = KyHash::Compute("CheckpointPickupReturned");
const uint32_t kReturnDrop = KyHash::Compute("DropCheckpointPickupObject");

struct ReturnProcessLevel : IKyReplicationLevel
{
    int32_t GetActiveLevelSectionIndex() const override { return 0; }
};

// A player character as far as carrying goes: alive, takes what offers
// itself, tells whether it holds a checkpoint pickup and drops it when told.
class ReturnProcessCarrier : public KyComponentBase
{
public:
    ReturnProcessCarrier() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "ReturnProcessCarrier"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        const uint32_t id = message.GetId();
        if (id == KyHash::Compute("HealthIsAlive"))
            return kMsgResultHandled;
        if (id == KyHash::Compute("PickMeUp"))
        {
            const auto* info = message.GetPointerArgument<KyPickMeUpMessage::tObjectInfo>();
            if (info == nullptr || held.IsValid())
                return kMsgResultNotHandled;
            held = info->object;
            return kMsgResultHandled;
        }
        if (id == KyHash::Compute("HasCheckpointPickupObject"))
            return held.IsValid() ? kMsgResultHandled : kMsgResultNotHandled;
        if (id == kReturnDrop && held.IsValid())
        {
            KyEntityMessage drop(KyHash::Compute("InformDrop"));
            drop.SetArgument(false);
            if (KyEntity* object = held.Get())
                object->HandleMessage(drop);
            held = KyEntityHandle();
            ++drops;
            return kMsgResultHandled;
        }
        return kMsgResultNotHandled;
    }
    KyEntityHandle held;
    int32_t drops = 0;
};

// What this machine's objective would hear.
struct ReturnProcessHeard
{
    int32_t acquired = 0;
    int32_t returned = 0;
};
ReturnProcessHeard g_returnHeard;
std::map<int32_t, ReturnProcessCarrier*> g_returnCarriers;

class ReturnProcessObjective : public KyComponentBase
{
public:
    ReturnProcessObjective() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "ReturnProcessObjective"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        g_returnHeard.acquired += message.GetId() == kReturnAcquired ? 1 : 0;
        g_returnHeard.returned += message.GetId() == kReturnReturned ? 1 : 0;
        return kMsgResultNotHandled;
    }
};

// The card and the booth from their shipped components' XML.
bool ReturnProcessParse(KyEntity* entity, const char* components)
{
    tinyxml2::XMLDocument document;
    if (document.Parse(components) != tinyxml2::XML_SUCCESS)
        return false;
    return KyComponentFactory::ParseComponentsForEntity(document.FirstChildElement(), entity);
}

KyEntity* ReturnProcessCreate(void*, int32_t networkId, const KyEntityCreationData&, const KyNetPeerId*)
{
    KyEntityMgr* entities = KyEntityMgr::GetInstance();
    auto* entity = new KyEntity();
    if (!entities->SetEntityNetworkIdInRange("DynamicEntities", entity, networkId))
    {
        entity->Destroy();
        return nullptr;
    }
    entity->SetAutoSyncPosition(false);
    if (networkId == kReturnHostPlayer || networkId == kReturnJoinerPlayer)
    {
        entity->AddComponent(KyComponentFactory::CreateComponent("playercontrol"));
        auto* carrier = new ReturnProcessCarrier();
        entity->AddComponent(carrier);
        g_returnCarriers[networkId] = carrier;
        entities->SubscribeToMsg(entity->GetHandle(), kReturnDrop);
        KyGameEntityUtils::RegisterPlayerCharacter(entity->GetHandle());
        return entity;
    }
    const bool card = networkId == kReturnCard;
    const bool parsed =
        card ? ReturnProcessParse(entity, "<entity><collision serial='1'><body/><shapes/>"
                                          "</collision><carryobject serial='2'><type>checkpoint</type>"
                                          "<usesnapshots>true</usesnapshots></carryobject></entity>")
             : ReturnProcessParse(entity, "<entity><checkpointpickupreceiver serial='1'/></entity>");
    if (!parsed)
    {
        entity->Destroy();
        return nullptr;
    }
    entity->InitializeComponents();
    return entity;
}

KyEntity* ReturnProcessEntity(int32_t networkId)
{
    KyEntity* entity = KyEntityHandle::FromNetworkId(networkId).Get();
    return entity != nullptr && entity->IsAlive() ? entity : nullptr;
}

// The network id of the entity carrying this machine's copy of the card; -1
// when it lies (or is not here).
int32_t ReturnProcessCardCarrier()
{
    const KyEntity* card = ReturnProcessEntity(kReturnCard);
    const auto* carry = card != nullptr ? card->GetComponent<KyCarryObjectComponent>() : nullptr;
    const auto* parent = carry != nullptr && carry->IsCarried() ? dynamic_cast<KyEntity*>(card->GetParent()) : nullptr;
    return parent != nullptr ? parent->GetNetworkId() : -1;
}

int RunReturnProcessChild(bool host, const std::string& resultPath)
{
    std::ofstream result(resultPath);
    KyEntityMgr* entities = KyEntityMgr::GetInstance();
    entities->InitializeEntityTable(4096);
    entities->AddNetworkIdRange("DynamicEntities", 5001, 10000);
    KyGameComponentUtils::RegisterComponentTypes();
    // The card's body needs a world; nothing steps it.
    auto physics = std::make_unique<KyPhysicsManager>();
    KyPhysicsInitParams params;
    params.m_worldScale = 1.0f;
    if (!physics->Initialize(params))
        return 5;
    KyCollisionInterface::SetPhysicsManager(physics.get());
    KyLevelUtils::SetPickupDelay(0.0f);
    KyPickupUtils::SetLevelPlayTime(0.0f);
    // This machine's objective hears the pickup and the return.
    auto* objective = new KyEntity();
    objective->AddComponent(new ReturnProcessObjective());
    entities->SubscribeToMsg(objective->GetHandle(), kReturnAcquired);
    entities->SubscribeToMsg(objective->GetHandle(), kReturnReturned);

    int exitCode = 4;
    {
        KySessionProcessGame game(host, result);
        ReturnProcessLevel level;
        KyGameSessionIdRegistry registry;
        registry.RegisterU8Id(2, kReturnCardTemplate, "card");
        registry.RegisterU8Id(2, kReturnBoothTemplate, "booth");
        registry.RegisterU8Id(2, kReturnPlayerTemplate, "player");
        // Replication is set up as the session starts, so that a joiner whose
        // first frames together lag behind the host's still takes the
        // host's entities when they come.
        game.OnStarted([&] {
            game.UseReplication(entities, &registry, &ReturnProcessCreate, nullptr)->SetLevelManager(&level);
        });
        int together = 0, afterDone = 0;
        bool made = false, took = false, handedIn = false, carried = false, returned = false, dropped = false;
        exitCode = game.Run(kReturnProcessMaxFrames, [&](int, KyGameUser& local) {
            KyGameSessionReplicationManager* replication = game.Session().GetReplicationManager();
            KyEntityMessage post(KyHash::Compute("PostTick"));
            post.SetArgument<float>(0.016f);
            post.SetResult<bool>(false);
            entities->SendMsgToSubscribers(post);
            entities->ReleasePendingEntities();
            ++together;
            replication->SetReplicationActive(true);
            const KyGameUserBase* joiner = game.Users().GetRemoteGameUser(0);
            if (host && !made && together >= 100 && joiner != nullptr && joiner->GetPeerId() != nullptr)
            {
                for (const int32_t id : {kReturnCard, kReturnBooth, kReturnHostPlayer, kReturnJoinerPlayer})
                {
                    KyEntityCreationData data(kCreationGenericEntity);
                    KyEntity* entity = ReturnProcessCreate(nullptr, id, data, nullptr);
                    if (entity == nullptr)
                        continue;
                    data.GetGeneric()->templateName = id == kReturnCard    ? "card"
                                                      : id == kReturnBooth ? "booth"
                                                                           : "player";
                    const KyNetPeerId* owner = id == kReturnJoinerPlayer ? joiner->GetPeerId() : local.GetPeerId();
                    replication->AddReplicatedEntity(entity->GetHandle(), data, owner);
                }
                made = true;
                result << "CREATED\n";
            }
            KyEntity* card = ReturnProcessEntity(kReturnCard);
            KyEntity* booth = ReturnProcessEntity(kReturnBooth);
            KyEntity* player = ReturnProcessEntity(kReturnJoinerPlayer);
            if (!host && !took && card != nullptr && booth != nullptr && player != nullptr &&
                player->GetAuthorityState() == kEntityAuthorityLocal &&
                card->GetAuthorityState() == kEntityAuthorityRemote)
            {
                // The joiner's player touches its copy of the host's card.
                KyTriggerMessage::Send(card->GetHandle(), card->GetHandle(), player->GetHandle(),
                                       KyTriggerMessage::kFlagEntered);
                took = true;
                result << "TOOK " << ReturnProcessCardCarrier() << " acquired " << g_returnHeard.acquired << "\n";
            }
            if (!host && took && !handedIn && ++afterDone >= 100)
            {
                // Carrying it, the player walks into the booth.
                KyTriggerMessage::Send(booth->GetHandle(), booth->GetHandle(), player->GetHandle(),
                                       KyTriggerMessage::kFlagEntered);
                handedIn = true;
                afterDone = 0;
                result << "HANDED IN returned " << g_returnHeard.returned << " carrier "
                       << ReturnProcessCardCarrier() << "\n";
            }
            if (host && !carried && ReturnProcessCardCarrier() == kReturnJoinerPlayer)
            {
                carried = true;
                result << "CARRIED BY " << kReturnJoinerPlayer << " acquired " << g_returnHeard.acquired << "\n";
            }
            if (host && !returned && g_returnHeard.returned > 0)
            {
                returned = true;
                result << "RETURNED " << g_returnHeard.returned << "\n";
            }
            const auto carrier = g_returnCarriers.find(kReturnJoinerPlayer);
            if (host && returned && !dropped && carrier != g_returnCarriers.end() && carrier->second->drops > 0)
            {
                dropped = true;
                result << "DROPPED " << ReturnProcessCardCarrier() << "\n";
            }
            if (!host && handedIn && ++afterDone == 100)
            {
                result << "LEAVING\n";
                game.Session().LeaveSession(0);
                return true;
            }
            return false;
        });
        KyGameEntityUtils::ClearPlayerCharacters();
        g_returnCarriers.clear();
        if (KyGameSessionReplicationManager* replication = game.Session().GetReplicationManager())
            replication->SetEntityManager(nullptr);
    }
    KyCollisionInterface::ClearPhysicsManager();
    KyEntityMgr::DestroyInstance();
    physics.reset();
    KyGameComponentUtils::UnregisterComponentTypes();
    result << "EXIT " << exitCode << "\n";
    result.close();
    return exitCode;
}
}  // namespace

TEST(KyCheckpointReturnProcessChild, Run)
{
    if (!KySessionProcessRunAsChild(&RunReturnProcessChild))
        GTEST_SKIP() << "runs only as a child of KyCheckpointReturnProcess.AJoinerTakesTheHostsCardAndHandsItIn";
}

TEST(KyCheckpointReturnProcess, AJoinerTakesTheHostsCardAndHandsItIn)
{
    int codes[2];
    std::string results[2];
    KySessionProcessRunPair("KyCheckpointReturnProcessChild.Run", codes, results);
    EXPECT_EQ(codes[0], 0) << "host:\n" << results[0];
    EXPECT_EQ(codes[1], 0) << "joiner:\n" << results[1];
    const std::string& host = results[0];
    const std::string& joiner = results[1];
    // The joiner's player takes its copy at once; the joiner hears it.
    EXPECT_NE(joiner.find("TOOK 5004 acquired 1\n"), std::string::npos) << joiner;
    // The host's own card goes to the joiner's player, and the host hears it.
    EXPECT_NE(host.find("CARRIED BY 5004 acquired 1\n"), std::string::npos) << host;
    // At the joiner's booth the card is handed back and dropped there ...
    EXPECT_NE(joiner.find("HANDED IN returned 1 carrier -1\n"), std::string::npos) << joiner;
    // ... and the host's booth announces the return once, where the host's
    // player never came near it; the host's copy of the carrier drops the card.
    EXPECT_NE(host.find("RETURNED 1\n"), std::string::npos) << host;
    EXPECT_NE(host.find("DROPPED -1\n"), std::string::npos) << host;
}
