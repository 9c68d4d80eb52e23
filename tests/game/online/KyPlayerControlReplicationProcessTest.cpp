// Two games as separate processes on 127.0.0.1, each with one player
// character of its own: the host's player is steered right and the joiner's
// left by their own pads, and each machine's copy of the other's player must
// be told to move the same way from the control histories that arrive. The
// test program runs itself as each machine.
#include <map>
#include <string>

#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/input/KyDuvevGamePad.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerControlComponent_local.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/online/KyGameUser.h"
#include "tests/game/online/KyReplicationTestSupport.h"
#include "tests/game/online/KySessionProcessSupport.h"

namespace
{
constexpr int kControlProcessMaxFrames = 3000;
constexpr int32_t kControlProcessHostPlayer = 5001;
constexpr int32_t kControlProcessJoinerPlayer = 5002;
// Ticks in a row a copy must be told to move its player's way.
constexpr int kControlProcessSteadyTicks = 30;
constexpr uint32_t kControlProcessMove = KyHash::Compute("CharacterControlMove");

// Stands in for the character: alive, and remembers the moves it is told.
class ControlProcessBody : public KyComponentBase
{
public:
    ControlProcessBody() : KyComponentBase(100) {}
    const char* GetTypeName() const override { return "ControlProcessBody"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        if (message.GetId() == KyHash::Compute("HealthIsAlive"))
            return kMsgResultHandled;
        if (message.GetId() == kControlProcessMove)
            if (const auto* move = message.GetPointerArgument<KyControlCharacterMessage::tControlData>())
                lastMove = move->move;
        return kMsgResultNotHandled;
    }
    int32_t lastMove = 0;
};

// The body of each player by network id (the test component has no type record
// of its own to be found by).
std::map<int32_t, ControlProcessBody*> g_controlProcessBodies;

KyEntity* ControlProcessCreate(void*, int32_t networkId, const KyEntityCreationData&, const KyNetPeerId*)
{
    auto* entity = new KyEntity();
    if (!KyEntityMgr::GetInstance()->SetEntityNetworkIdInRange("DynamicEntities", entity, networkId))
    {
        entity->Destroy();
        return nullptr;
    }
    entity->SetAutoSyncPosition(false);
    auto* control = new KyPlayerControlComponent();
    control->SetSerial(3);
    control->SetPlayerIndex(networkId == kControlProcessHostPlayer ? 0 : 1);
    entity->AddComponent(control);
    auto* body = new ControlProcessBody();
    g_controlProcessBodies[networkId] = body;
    entity->AddComponent(body);
    entity->InitializeComponents();
    return entity;
}

KyEntity* ControlProcessEntity(int32_t networkId)
{
    KyEntity* entity = KyEntityHandle::FromNetworkId(networkId).Get();
    return entity != nullptr && entity->IsAlive() ? entity : nullptr;
}

int RunControlProcessChild(bool host, const std::string& resultPath)
{
    std::ofstream result(resultPath);
    KyEntityMgr* entities = KyEntityMgr::GetInstance();
    entities->InitializeEntityTable(4096);
    entities->AddNetworkIdRange("DynamicEntities", 5001, 10000);
    int exitCode = 4;
    {
        KySessionProcessGame machine(host, result);
        // Every seated user plays at once: no profiles here.
        machine.SetEveryoneUnheld(true);
        KyGameSessionIdRegistry registry;
        registry.RegisterU8Id(2, 1, "duvev");
        KyGameSessionReplicationManager* replication = nullptr;
        machine.OnStarted([&] {
            replication = machine.UseReplication(entities, &registry, &ControlProcessCreate, nullptr);
            KyGameServices::Get().m_replicationManager = replication;
        });
        machine.EveryFrame([&] { entities->ReleasePendingEntities(); });

        // This machine's pad: the host steers right, the joiner left.
        KyDuvevGamePad pad;
        pad.GetAction(host ? 3 : 2).m_down = true;
        const int32_t ownMove = host ? 2 : 1;
        const int32_t otherMove = host ? 1 : 2;
        const int32_t ownId = host ? kControlProcessHostPlayer : kControlProcessJoinerPlayer;
        const int32_t otherId = host ? kControlProcessJoinerPlayer : kControlProcessHostPlayer;

        int together = 0, afterDone = 0, ownSteady = 0, otherSteady = 0;
        bool made = false, done = false;
        exitCode = machine.Run(kControlProcessMaxFrames, [&](int, KyGameUser& local) {
            KyGameUserManager& users = machine.Users();
            ++together;
            replication->SetReplicationActive(true);
            if (host && !made && together >= 100 && users.GetRemoteGameUser(0)->GetPeerId() != nullptr)
            {
                for (const int32_t id : {kControlProcessHostPlayer, kControlProcessJoinerPlayer})
                {
                    KyEntityCreationData data(kCreationGenericEntity);
                    KyEntity* entity = ControlProcessCreate(nullptr, id, data, nullptr);
                    data.GetGeneric()->templateName = "duvev";
                    replication->AddReplicatedEntity(entity->GetHandle(), data,
                                                     id == kControlProcessHostPlayer
                                                         ? local.GetPeerId()
                                                         : users.GetRemoteGameUser(0)->GetPeerId());
                }
                made = true;
                result << "CREATED\n";
            }
            KyEntity* own = ControlProcessEntity(ownId);
            KyEntity* other = ControlProcessEntity(otherId);
            if (own == nullptr || other == nullptr || own->GetAuthorityState() != kEntityAuthorityLocal)
                return false;
            auto* ownControl = own->GetComponent<KyPlayerControlComponent>();
            auto* otherControl = other->GetComponent<KyPlayerControlComponent>();
            ownControl->SetGamePad(&pad);
            otherControl->SetGamePad(nullptr);  // the copy has no input of its own
            ownControl->Tick(0.016f);
            otherControl->Tick(0.016f);
            ownSteady = g_controlProcessBodies[ownId]->lastMove == ownMove ? ownSteady + 1 : 0;
            otherSteady = g_controlProcessBodies[otherId]->lastMove == otherMove ? otherSteady + 1 : 0;
            if (!done && ownSteady >= kControlProcessSteadyTicks && otherSteady >= kControlProcessSteadyTicks)
            {
                done = true;
                result << "OWN MOVES " << ownMove << "\n";
                result << "COPY MOVES " << otherMove << "\n";
                result << "COPY HISTORY " << (otherControl->IsHistoryReceived() ? 1 : 0) << "\n";
            }
            if (!host && done && ++afterDone == 60)
            {
                return machine.Leave();
            }
            return false;
        });
    }
    KyEntityMgr::DestroyInstance();
    result << "EXIT " << exitCode << "\n";
    result.close();
    return exitCode;
}
}  // namespace

TEST(KyPlayerControlReplicationProcessChild, Run)
{
    if (!KySessionProcessRunAsChild(&RunControlProcessChild))
        GTEST_SKIP() << "runs only as a child of KyPlayerControlReplicationProcess.RemotePlayersMoveOnBothMachines";
}

TEST(KyPlayerControlReplicationProcess, RemotePlayersMoveOnBothMachines)
{
    int codes[2];
    std::string results[2];
    KySessionProcessRunPair("KyPlayerControlReplicationProcessChild.Run", codes, results);
    EXPECT_EQ(codes[0], 0) << "host:\n" << results[0];
    EXPECT_EQ(codes[1], 0) << "joiner:\n" << results[1];
    // Each machine's copy of the other's player moved the way the other pad
    // steered, from the histories it received.
    EXPECT_NE(results[0].find("COPY MOVES 1\n"), std::string::npos) << results[0];
    EXPECT_NE(results[1].find("COPY MOVES 2\n"), std::string::npos) << results[1];
    EXPECT_NE(results[0].find("COPY HISTORY 1\n"), std::string::npos) << results[0];
    EXPECT_NE(results[1].find("COPY HISTORY 1\n"), std::string::npos) << results[1];
}
