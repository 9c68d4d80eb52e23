// A pickup collected on either of two games running as separate processes on
// 127.0.0.1 (the UDP transport) goes on both: the host makes two pickups and
// a player of each machine; each machine's player touches one pickup, the
// collection travels as game message 94 and the other machine's copy reports
// the same collector and goes at its next post tick. The test program runs
// itself as each machine.
#include <map>
#include <string>

#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/level/KyLevelUtils.h"
#include "game/online/KyGameUser.h"
#include "game/pickups/KyPickupItemComponent.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/online/KyReplicationTestSupport.h"
#include "tests/game/online/KySessionProcessSupport.h"

namespace
{
constexpr int kCollectProcessMaxFrames = 3000;
constexpr int32_t kCollectHostPickup = 5001;    // the host's player collects it
constexpr int32_t kCollectJoinerPickup = 5002;  // the joiner's player collects it
constexpr int32_t kCollectHostPlayer = 5003;
constexpr int32_t kCollectJoinerPlayer = 5004;
constexpr uint8_t kCollectPickupTemplate = 1;
constexpr uint8_t kCollectPlayerTemplate = 2;

// On a player: the pickups reported collected by it ("InformPickupItem").
class CollectProcessPlayer : public KyComponentBase
{
public:
    CollectProcessPlayer() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "CollectProcessPlayer"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        if (message.GetId() == KyHash::Compute("InformPickupItem"))
            if (const KyEntity* pickup = message.GetArgument<KyEntityHandle>().Get())
                lastPickup = pickup->GetNetworkId();
        return kMsgResultNotHandled;
    }
    int32_t lastPickup = -1;
};
// This machine's copies of the two players' recorders, by network id (the
// players live until the machine shuts down).
std::map<int32_t, CollectProcessPlayer*> g_collectPlayers;

KyEntity* CollectProcessCreate(void*, int32_t networkId, const KyEntityCreationData&, const KyNetPeerId*)
{
    auto* entity = new KyEntity();
    if (!KyEntityMgr::GetInstance()->SetEntityNetworkIdInRange("DynamicEntities", entity, networkId))
    {
        entity->Destroy();
        return nullptr;
    }
    entity->SetAutoSyncPosition(false);
    if (networkId == kCollectHostPlayer || networkId == kCollectJoinerPlayer)
    {
        // A player character is an entity with a player control.
        entity->AddComponent(KyComponentFactory::CreateComponent("playercontrol"));
        auto* recorder = new CollectProcessPlayer();
        entity->AddComponent(recorder);
        g_collectPlayers[networkId] = recorder;
        KyGameEntityUtils::RegisterPlayerCharacter(entity->GetHandle());
        return entity;
    }
    entity->AddComponent(new KyPickupItemComponent());
    entity->InitializeComponents();
    return entity;
}

KyEntity* CollectProcessEntity(int32_t networkId)
{
    KyEntity* entity = KyEntityHandle::FromNetworkId(networkId).Get();
    return entity != nullptr && entity->IsAlive() ? entity : nullptr;
}

// The copy of the player that heard the collection, by network id; -1 when none.
int32_t CollectProcessHeard(int32_t player)
{
    const auto found = g_collectPlayers.find(player);
    return CollectProcessEntity(player) != nullptr && found != g_collectPlayers.end() ? found->second->lastPickup : -1;
}

int RunCollectProcessChild(bool host, const std::string& resultPath)
{
    std::ofstream result(resultPath);
    KyEntityMgr* entities = KyEntityMgr::GetInstance();
    entities->InitializeEntityTable(4096);
    entities->AddNetworkIdRange("DynamicEntities", 5001, 10000);
    KyGameComponentUtils::RegisterComponentTypes();
    // No cooldown after a pickup appears: this level's clock does not run.
    KyGlobalSettings settings;
    settings.m_pickupCooldown = 0.0f;
    KyLevelUtils::SetGlobalSettings(&settings);
    int exitCode = 4;
    {
        KySessionProcessGame machine(host, result);
        KyGameSessionIdRegistry registry;
        registry.RegisterU8Id(2, kCollectPickupTemplate, "pickup");
        registry.RegisterU8Id(2, kCollectPlayerTemplate, "player");
        KyGameSessionReplicationManager* replication = nullptr;
        machine.OnStarted([&] {
            replication = machine.UseReplication(entities, &registry, &CollectProcessCreate, nullptr);
        });
        // The pickups' post tick: a collected one goes.
        machine.EveryFrame([&] {
            KyEntityMessage post(KyHash::Compute("PostTick"));
            post.SetArgument<float>(0.016f);
            post.SetResult<bool>(false);
            entities->SendMsgToSubscribers(post);
            entities->ReleasePendingEntities();
        });

        int together = 0, afterDone = 0;
        bool made = false, touched = false, heard = false, gone = false;
        const int32_t ownPickup = host ? kCollectHostPickup : kCollectJoinerPickup;
        const int32_t otherPickup = host ? kCollectJoinerPickup : kCollectHostPickup;
        const int32_t ownPlayer = host ? kCollectHostPlayer : kCollectJoinerPlayer;
        const int32_t otherPlayer = host ? kCollectJoinerPlayer : kCollectHostPlayer;
        exitCode = machine.Run(kCollectProcessMaxFrames, [&](int, KyGameUser& local) {
            KyGameUserManager& users = machine.Users();
            ++together;
            replication->SetReplicationActive(true);
            if (host && !made && together >= 100 && users.GetRemoteGameUser(0)->GetPeerId() != nullptr)
            {
                const KyGameUserBase* joiner = users.GetRemoteGameUser(0);
                for (const int32_t id :
                     {kCollectHostPickup, kCollectJoinerPickup, kCollectHostPlayer, kCollectJoinerPlayer})
                {
                    KyEntityCreationData data(kCreationGenericEntity);
                    KyEntity* entity = CollectProcessCreate(nullptr, id, data, nullptr);
                    const bool player = id == kCollectHostPlayer || id == kCollectJoinerPlayer;
                    data.GetGeneric()->templateName = player ? "player" : "pickup";
                    const KyNetPeerId* owner = id == kCollectJoinerPlayer ? joiner->GetPeerId() : local.GetPeerId();
                    replication->AddReplicatedEntity(entity->GetHandle(), data, owner);
                }
                made = true;
                result << "CREATED\n";
            }
            KyEntity* pickup = CollectProcessEntity(ownPickup);
            KyEntity* player = CollectProcessEntity(ownPlayer);
            // The joiner touches once its copies are here and its player is its
            // own; the host waits for the joiner's copies to be made (about two
            // seconds after its own).
            const bool ready =
                host ? together >= 300 : player != nullptr && player->GetAuthorityState() == kEntityAuthorityLocal;
            if (!touched && pickup != nullptr && player != nullptr && ready)
            {
                KyTriggerMessage::Send(pickup->GetHandle(), pickup->GetHandle(), player->GetHandle(),
                                       KyTriggerMessage::kFlagEntered);
                touched = true;
                result << "TOUCHED " << ownPickup << " " << CollectProcessHeard(ownPlayer) << "\n";
            }
            // The other machine's collection, heard by the other player's copy here.
            if (!heard && CollectProcessHeard(otherPlayer) == otherPickup)
            {
                heard = true;
                result << "HEARD " << otherPickup << "\n";
            }
            if (heard && !gone && CollectProcessEntity(otherPickup) == nullptr)
            {
                gone = true;
                result << "GONE " << otherPickup << "\n";
            }
            if (!host && touched && heard && gone && ++afterDone == 60)
            {
                return machine.Leave();
            }
            return false;
        });
        KyGameEntityUtils::ClearPlayerCharacters();
        g_collectPlayers.clear();
    }
    KyLevelUtils::SetGlobalSettings(nullptr);
    KyEntityMgr::DestroyInstance();
    KyGameComponentUtils::UnregisterComponentTypes();
    result << "EXIT " << exitCode << "\n";
    result.close();
    return exitCode;
}
}  // namespace

TEST(KyPickupCollectionProcessChild, Run)
{
    if (!KySessionProcessRunAsChild(&RunCollectProcessChild))
        GTEST_SKIP() << "runs only as a child of KyPickupCollectionProcess.ACollectionOnEitherMachineGoesOnBoth";
}

TEST(KyPickupCollectionProcess, ACollectionOnEitherMachineGoesOnBoth)
{
    int codes[2];
    std::string results[2];
    KySessionProcessRunPair("KyPickupCollectionProcessChild.Run", codes, results);
    EXPECT_EQ(codes[0], 0) << "host:\n" << results[0];
    EXPECT_EQ(codes[1], 0) << "joiner:\n" << results[1];
    const std::string& host = results[0];
    const std::string& joiner = results[1];
    // Each machine collected its own pickup, and its own player heard it at once.
    EXPECT_NE(host.find("TOUCHED 5001 5001\n"), std::string::npos) << host;
    EXPECT_NE(joiner.find("TOUCHED 5002 5002\n"), std::string::npos) << joiner;
    // The other machine's copy reported the same collector and went.
    EXPECT_NE(host.find("HEARD 5002\n"), std::string::npos) << host;
    EXPECT_NE(host.find("GONE 5002\n"), std::string::npos) << host;
    EXPECT_NE(joiner.find("HEARD 5001\n"), std::string::npos) << joiner;
    EXPECT_NE(joiner.find("GONE 5001\n"), std::string::npos) << joiner;
}
