// Three games as separate processes on 127.0.0.1: the host owns an enemy,
// each joiner owns its character and every owner moves its entity with its
// network frame. The third machine, a member of the session, also speaks
// for the host's enemy and the other joiner's character: snapshots that put
// them at x = -999 or at positions that are no numbers, entity events and
// control histories. Neither the host nor the joiner takes any of it, and
// both keep following the owners' snapshots. The program runs itself as
// each machine.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/gameplay/KyControlWordHistory.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUser.h"
#include "net/KyNetLog.h"
#include "tests/game/online/KyOnlineTestLog.h"
#include "tests/game/online/KyReplicationTestSupport.h"
#include "tests/game/online/KySessionProcessSupport.h"

namespace
{
constexpr int kAuthorityProcessMaxFrames = 6000;
constexpr int32_t kAuthorityProcessEnemy = 5001;  // the host's; 5001 + session index: the joiners'
constexpr float kAuthorityProcessSpeed = 0.25f;    // x per network frame of the owner
constexpr float kAuthorityProcessForgedX = -999.0f;
constexpr uint8_t kAuthorityProcessForgedKind = 9;
constexpr int kAuthorityProcessForgeFrames = 300;

KyEntity* AuthorityProcessMake(void*, int32_t networkId, const KyEntityCreationData&, const KyNetPeerId*)
{
    auto* entity = new KyEntity();
    if (!KyEntityMgr::GetInstance()->SetEntityNetworkIdInRange("DynamicEntities", entity, networkId))
    {
        entity->Destroy();
        return nullptr;
    }
    entity->AddComponent(new KyReplicationHistoryCounter());
    return entity;
}

KyEntity* AuthorityProcessEntity(int32_t networkId)
{
    KyEntity* entity = KyEntityHandle::FromNetworkId(networkId).Get();
    return entity != nullptr && entity->IsAlive() ? entity : nullptr;
}

// The third machine's snapshot of an entity it does not own.
void AuthorityProcessForgeSnapshot(int32_t networkId, uint32_t frame, float x)
{
    uint8_t message[13 + 1 + 6] = {};
    KyGameSessionMessageDefs::WriteHeader(message, KyGameSessionReplicationManager::kMsgEntitySnapshot,
                                          sizeof(message));
    KyNetBytes::PutU32(message + 4, uint32_t(networkId));
    KyNetBytes::PutU32(message + 8, frame);
    message[13] = 1;
    std::memcpy(message + 14, &x, 4);
    KyGameSessionUtils::SendMessage(message, kSendTargetAll, kSendFlagOncePerMachine, nullptr, nullptr);
}

int RunAuthorityProcessChild(bool host, const std::string& resultPath)
{
    std::ofstream result(resultPath);
    const bool third = KySessionProcessChildIndex() == 2;
    KyEntityMgr* entities = KyEntityMgr::GetInstance();
    entities->InitializeEntityTable(4096);
    entities->AddNetworkIdRange("DynamicEntities", 5001, 10000);
    KyOnlineLogCapture log;
    int exitCode = 4;
    {
        KySessionProcessGame machine(host, result);
        machine.SetEveryoneUnheld(true);
        KyGameSessionIdRegistry registry;
        registry.RegisterU8Id(2, 1, "crate");
        KyGameSessionReplicationManager* replication = nullptr;
        machine.OnStarted([&] {
            replication = machine.UseReplication(entities, &registry, &AuthorityProcessMake, nullptr);
        });
        // Every owner moves its entity with its network frame.
        machine.BeforeSession([&] {
            for (int32_t id = kAuthorityProcessEnemy; id < kAuthorityProcessEnemy + 3; ++id)
            {
                KyEntity* entity = AuthorityProcessEntity(id);
                if (entity != nullptr && entity->GetAuthorityState() == kEntityAuthorityLocal)
                    entity->SetPosition(float(replication->GetNetworkFrame()) * kAuthorityProcessSpeed, 0.0f);
            }
        });
        machine.EveryFrame([&] { entities->ReleasePendingEntities(); });

        bool made = false, sawThree = false, reported = false;
        bool told[3][3] = {};
        int forged = 0, afterThird = 0, movesWithThird = 0, seatedFrames = 0;
        float lastX[3] = {NAN, NAN, NAN};
        exitCode = machine.Run(kAuthorityProcessMaxFrames, [&](int, KyGameUser& local) {
            replication->SetReplicationActive(true);
            const int32_t players = int32_t(machine.Session().GetNetworkSystem()->GetPlayerCount());
            sawThree = sawThree || players >= 3;
            if (host)
            {
                // Once both joiners are seated: the enemy and each joiner's
                // character, announced to both.
                const KyNetPeerId* owners[3] = {local.GetPeerId(), nullptr, nullptr};
                for (int32_t i = 0; i < KyGameUserManager::kMaxUsers; ++i)
                {
                    const KyGameUserBase* remote = machine.Users().GetRemoteGameUser(i);
                    const int32_t index = remote != nullptr ? remote->GetSessionPlayerIndex() : -1;
                    if (index >= 1 && index <= 2)
                        owners[index] = remote->GetPeerId();
                }
                // (a second after both are seated, when their joins have settled:
                // an entity announced while a join is still under way may not
                // reach that joiner)
                seatedFrames = owners[1] != nullptr && owners[2] != nullptr ? seatedFrames + 1 : 0;
                if (!made && seatedFrames >= 60)
                {
                    for (int32_t index = 0; index < 3; ++index)
                    {
                        KyEntityCreationData data(kCreationGenericEntity);
                        data.GetGeneric()->templateName = "crate";
                        KyEntity* entity = AuthorityProcessMake(nullptr, kAuthorityProcessEnemy + index, data, nullptr);
                        replication->AddReplicatedEntity(entity->GetHandle(), data, owners[index]);
                    }
                    made = true;
                }
            }
            if (third)
            {
                // Once its own character and the others' entities are here,
                // it speaks for the ones it does not own for a while, then leaves.
                const int32_t own = kAuthorityProcessEnemy + local.GetSessionPlayerIndex();
                const int32_t other = own == kAuthorityProcessEnemy + 1 ? kAuthorityProcessEnemy + 2
                                                                        : kAuthorityProcessEnemy + 1;
                KyEntity* ownEntity = AuthorityProcessEntity(own);
                if (ownEntity == nullptr || ownEntity->GetAuthorityState() != kEntityAuthorityLocal ||
                    AuthorityProcessEntity(kAuthorityProcessEnemy) == nullptr || AuthorityProcessEntity(other) == nullptr)
                    return false;
                const float xs[] = {kAuthorityProcessForgedX, std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::infinity()};
                const uint32_t frame = replication->GetNetworkFrame();
                for (const int32_t target : {kAuthorityProcessEnemy, other})
                {
                    AuthorityProcessForgeSnapshot(target, frame, xs[forged % 3]);
                    KyEntityNetworkEvent event;
                    event.networkId = target;
                    event.networkFrame = frame;
                    event.kind = kAuthorityProcessForgedKind;
                    event.length = 1;
                    event.payload[0] = 'x';
                    replication->SendEntityNetworkEvent(event);
                    KyControlWordHistory history;
                    history.Add(frame, 0x21);
                    replication->SendControlHistory(AuthorityProcessEntity(target)->GetHandle(), history);
                }
                if (++forged == kAuthorityProcessForgeFrames)
                {
                    result << "FORGED " << forged << "\n";
                    return machine.Leave();
                }
                return false;
            }
            // The host and the joiner: nothing forged is ever taken.
            for (int32_t id = kAuthorityProcessEnemy; id < kAuthorityProcessEnemy + 3; ++id)
            {
                KyEntity* entity = AuthorityProcessEntity(id);
                if (entity == nullptr)
                    continue;
                const float x = entity->GetPosition().x;
                const KyEntityNetworkEvent* events[4] = {};
                const bool taken[3] = {
                    !std::isfinite(x) || x == kAuthorityProcessForgedX,
                    replication->GetEntityEvents(entity->GetHandle(), 0, 0xFFFFFFFFu, kAuthorityProcessForgedKind,
                                                 events, 4) > 0,
                    entity->GetComponent<KyReplicationHistoryCounter>()->m_histories > 0};
                const char* what[3] = {"MOVED BY ANOTHER", "FORGED EVENT", "FORGED HISTORY"};
                for (int kind = 0; kind < 3; ++kind)
                    if (taken[kind] && !told[kind][id - kAuthorityProcessEnemy])
                    {
                        told[kind][id - kAuthorityProcessEnemy] = true;
                        result << what[kind] << " " << id << "\n";
                    }
                // The owners' snapshots keep coming while the third machine is there.
                if (entity->GetAuthorityState() == kEntityAuthorityRemote && players >= 3 && x != lastX[id - 5001] &&
                    !std::isnan(lastX[id - 5001]))
                    ++movesWithThird;
                lastX[id - 5001] = x;
            }
            // Once the third machine has come and gone (and after a while),
            // the joiner reports and leaves; the host ends when it is alone.
            if (sawThree && players < 3 && ++afterThird == 60 && !reported)
            {
                reported = true;
                result << "MOVES " << movesWithThird << "\n";
                result << "REFUSED " << log.Count("from a peer without its authority") << "\n";
                if (!host)
                    return machine.Leave();
            }
            return false;
        });
        if (!reported)
            result << "MOVES " << movesWithThird << "\nREFUSED " << log.Count("from a peer without its authority")
                   << "\n";
        if (exitCode != 0)
        {
            // Where a machine that ran out of frames stood, for the report.
            IKyNet* network = machine.Session().GetNetworkSystem();
            result << "STOOD AT: host " << machine.Users().IsHost() << ", players " << (network != nullptr ? int(network->GetPlayerCount()) : -1)
                   << ", seen three " << sawThree << ", made " << made << ", forged " << forged << ", frames "
                   << replication->GetNetworkFrame() << "/" << replication->GetPlaybackFrame() << ", requests "
                   << replication->GetCreateRequestCount() << ", entities";
            for (int32_t id = kAuthorityProcessEnemy; id < kAuthorityProcessEnemy + 3; ++id)
            {
                KyEntity* entity = AuthorityProcessEntity(id);
                result << " " << id
                       << (entity == nullptr                                         ? ":none"
                           : entity->GetAuthorityState() == kEntityAuthorityLocal ? ":own"
                                                                                     : ":remote");
            }
            result << "\n";
            // The replication's own complaints, the last of them.
            std::vector<std::string> told;
            for (const auto& line : log.m_lines)
                if (line.function.find("Replication") != std::string::npos &&
                    line.text.find("PeriodicNetworkStats") == std::string::npos)
                    told.push_back("  " + line.function + ": " + line.text + "\n");
            for (size_t i = told.size() > 20 ? told.size() - 20 : 0; i < told.size(); ++i)
                result << told[i];
        }
    }
    KyEntityMgr::DestroyInstance();
    result << "EXIT " << exitCode << "\n";
    result.close();
    return exitCode;
}

int AuthorityProcessNumberAfter(const std::string& text, const std::string& label)
{
    const size_t at = text.find(label + " ");
    return at == std::string::npos ? -1 : std::stoi(text.substr(at + label.size() + 1));
}
}  // namespace

TEST(KyGameSessionReplicationAuthorityProcessChild, Run)
{
    if (!KySessionProcessRunAsChild(&RunAuthorityProcessChild))
        GTEST_SKIP() << "runs only as a child of KyGameSessionReplicationAuthorityProcess.AThirdMachineSpeaksForOthers";
}

TEST(KyGameSessionReplicationAuthorityProcess, AThirdMachineSpeaksForOthers)
{
    int codes[3];
    std::string results[3];
    KySessionProcessRunMachines("KyGameSessionReplicationAuthorityProcessChild.Run", 3, codes, results, 180);
    const char* names[] = {"host", "joiner", "third"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(codes[i], 0) << names[i] << ":\n" << results[i];
    EXPECT_EQ(AuthorityProcessNumberAfter(results[2], "FORGED"), kAuthorityProcessForgeFrames) << results[2];
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(names[i]);
        const std::string& seen = results[i];
        EXPECT_EQ(seen.find("MOVED BY ANOTHER"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("FORGED EVENT"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("FORGED HISTORY"), std::string::npos) << seen;
        // The forged messages arrived and were refused, and the owners'
        // snapshots went on being played back meanwhile.
        EXPECT_GE(AuthorityProcessNumberAfter(seen, "REFUSED"), 1) << seen;
        EXPECT_GE(AuthorityProcessNumberAfter(seen, "MOVES"), 60) << seen;
    }
}
