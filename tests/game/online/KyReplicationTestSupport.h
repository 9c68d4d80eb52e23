#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/anim/KyInputStream.h"
#include "game/online/KyGameServices.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/flow/KyRunMissionReplicationLinks.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionReplicationManager.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "net/KyNetLog.h"
#include "tests/game/online/KyOnlineTestFakes.h"
#include "tests/game/online/KySessionBaseTestSupport.h"
#include "tests/game/online/KyOnlineTestLog.h"

// The level as the replication sees it: the section being played.
class KyReplicationFakeLevel : public IKyReplicationLevel
{
public:
    int32_t GetActiveLevelSectionIndex() const override { return m_section; }
    int32_t m_section = 0;
};

// A component whose snapshot is its serial and m_size bytes of m_value; it
// keeps the first byte it reads back.
class KyReplicationSnapshotComponent : public KyComponentBase
{
public:
    explicit KyReplicationSnapshotComponent(uint8_t value, uint32_t size = 1)
        : KyComponentBase(0), m_value(value), m_size(size)
    {
        SetSerial(3);
    }
    const char* GetTypeName() const override { return "KyReplicationSnapshotComponent"; }
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override
    {
        m_modes.push_back(mode);
        stream.WriteU8(uint8_t(GetSerial()));
        for (uint32_t i = 0; i < m_size; ++i)
            stream.WriteU8(m_value);
        return true;
    }
    bool FromSnapshot(KyInputStream& stream) override
    {
        m_received.push_back(stream.ReadU8());
        while (!stream.IsEndOfStream())
            stream.ReadU8();
        return true;
    }
    uint8_t m_value;
    uint32_t m_size;
    std::vector<int32_t> m_modes;
    std::vector<uint8_t> m_received;
};

// Counts the control histories its entity is given.
class KyReplicationHistoryCounter : public KyComponentBase
{
public:
    KyReplicationHistoryCounter() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "KyReplicationHistoryCounter"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        if (message.GetId() == KyHash::Compute("PlayerControl.ApplyRemoteHistory"))
            ++m_histories;
        return kMsgResultNotHandled;
    }
    int m_histories = 0;
};

// A network player whose peer answers pings in m_ping milliseconds.
class KyReplicationFakePlayer : public KyFakeNetPlayer
{
public:
    using KyFakeNetPlayer::KyFakeNetPlayer;
    uint32_t GetRoundTripTime() const override { return m_ping; }
    uint32_t m_ping = 0;
};

// A message of a type with its size in the header and zeros after it.
inline std::vector<uint8_t> KyReplicationMessage(uint8_t type, uint32_t size)
{
    std::vector<uint8_t> bytes(size, 0);
    KyGameSessionMessageDefs::WriteHeader(bytes.data(), type, size);
    return bytes;
}

inline void KyReplicationPut(std::vector<uint8_t>& bytes, uint32_t offset, uint32_t value)
{
    KyNetBytes::PutU32(bytes.data() + offset, value);
}

inline uint32_t KyReplicationGet(const std::vector<uint8_t>& bytes, uint32_t offset)
{
    return KyNetBytes::GetU32(bytes.data() + offset);
}

// One machine of a session: four local and four remote seats, a network
// system, the session manager with its replication manager, the entity
// manager with the game's network id ranges, and the sends recorded. The
// local machine's player sits on machine 1 with session index 0, the remote
// players on machines 10, 11, ... with session indexes 1, 2, ...
class KyReplicationFixture : public ::testing::Test
{
protected:
    using Replication = KyGameSessionReplicationManager;
    static constexpr float kStep = Replication::kStepSeconds;

    void SetUp() override
    {
        KyEntityMgr* entities = KyEntityMgr::GetInstance();
        entities->InitializeEntityTable(8192);
        entities->AddNetworkIdRange("LevelEntities", 1, 4990);
        entities->AddNetworkIdRange("DynamicEntities", 5001, 10000);
        entities->AddNetworkIdRange("InitialPlayerEntities", 10001, 10010);
        m_users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        m_session.Initialize(&m_net);
        KyGameServices& services = KyGameServices::Get();
        services.m_userManager = &m_users;
        services.m_sessionManager = &m_session;
        services.m_replicationManager = m_session.GetReplicationManager();
        m_replication = m_session.GetReplicationManager();
        m_replication->SetEntityManager(entities);
        m_replication->SetLevelManager(&m_level);
        m_replication->SetIdRegistry(&m_registry);
        // The game's actors answer other machines' deaths, status effects and spawn-on-remove copies.
        m_replication->SetActors(&m_actors);
    }
    void TearDown() override
    {
        KyGameServices::Get() = KyGameServices();
        m_replication->SetEntityManager(nullptr);
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
        m_users.ReleaseUsers();
    }

    // The session with the local player and `remotes` remote players; the
    // host is the local machine or the first remote one.
    void Seat(bool localHost, int32_t remotes = 1)
    {
        m_local = Player(1, true, localHost);
        m_local->m_sessionUserIndex = 1;
        m_users.GetLocalGameUserIncludingOnHold(0)->SetNetworkPlayer(m_local);
        m_users.GetLocalGameUserIncludingOnHold(0)->SetSessionPlayerIndex(0);
        for (int32_t i = 0; i < remotes; ++i)
        {
            KyReplicationFakePlayer* remote = Player(10 + uint64_t(i), false, !localHost && i == 0);
            remote->m_sessionUserIndex = uint8_t(i + 2);
            m_users.GetRemoteGameUser(i)->SetNetworkPlayer(remote);
            m_users.GetRemoteGameUser(i)->SetSessionPlayerIndex(i + 1);
            m_remotes.push_back(remote);
        }
        m_net.m_inSession = 1;
        m_net.m_hostPlayer = localHost ? m_local : m_remotes.front();
        m_users.RecomputeHostFlag();
        m_session.Update(0.0f);  // caches the first local player, the sender
        m_sent.clear();
    }
    KyReplicationFakePlayer* Player(uint64_t machine, bool local, bool host)
    {
        m_players.push_back(std::make_unique<KyReplicationFakePlayer>(&m_sent, machine, local, host));
        return m_players.back().get();
    }
    KyReplicationFakePlayer* Host() const { return static_cast<KyReplicationFakePlayer*>(m_net.m_hostPlayer); }
    KyNetPeerId LocalPeer() const { return KyNetPeerId{1}; }
    KyNetPeerId RemotePeer(int32_t i = 0) const { return KyNetPeerId{10 + uint64_t(i)}; }

    // An entity of this machine with a network id, replicated with the peer.
    KyEntity* Replicated(int32_t networkId, const KyNetPeerId& peer, uint32_t method = kCreationGenericEntity)
    {
        auto* entity = new KyEntity();
        EXPECT_TRUE(KyEntityMgr::GetInstance()->SetEntityNetworkIdInRange(
            networkId <= 4990 ? "LevelEntities" : "DynamicEntities", entity, networkId));
        EXPECT_TRUE(m_replication->AddReplicatedEntity(entity->GetHandle(), KyEntityCreationData(method), &peer));
        return entity;
    }
    void Receive(IKyNetPlayer* from, const std::vector<uint8_t>& bytes)
    {
        m_session.NotifyDataReceived(from, nullptr, bytes.data(), uint32_t(bytes.size()));
    }
    std::vector<std::vector<uint8_t>> SentOfType(uint8_t type) const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const KyFakeSend& send : m_sent)
            if (send.bytes.size() >= 4 && KyGameSessionMessageDefs::ReadType(send.bytes.data()) == type)
                out.push_back(send.bytes);
        return out;
    }
    // One game frame each: the update, then the end-of-frame release of the
    // entities destroyed in it, as the game's frame does.
    void Step(int32_t steps = 1)
    {
        for (int32_t i = 0; i < steps; ++i)
        {
            m_replication->Update(kStep);
            KyEntityMgr::GetInstance()->ReleasePendingEntities();
        }
    }

    KyOnlineLogCapture m_log;
    std::vector<KyFakeSend> m_sent;
    std::vector<std::unique_ptr<KyReplicationFakePlayer>> m_players;
    KyReplicationFakePlayer* m_local = nullptr;
    std::vector<KyReplicationFakePlayer*> m_remotes;
    KyGameUserManager m_users;
    KyFakeNet m_net;
    KyGameSessionManagerBase m_session{&m_users};
    KyReplicationFakeLevel m_level;
    KyGameSessionIdRegistry m_registry;
    KyRunMissionReplicationLinks m_actors{nullptr};
    Replication* m_replication = nullptr;
};
