#pragma once

// Matchmaking and the session operation machines over the game's session
// manager and a scripted network system: the network state, the session
// flag, the search and the results of the calls are the test's to set, and
// every call the session layer makes is recorded.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/online/KyGameServices.h"
#include "game/online/KyGameSessionManager.h"
#include "game/online/KyGameSessionMatchMaking.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformSteamManager.h"
#include "game/online/PlatformUser.h"
#include "net/session/IKyNetSessionSearch.h"
#include "net/session/PlatformKyNetSessionProps.h"
#include "platform/online/PlatformOnline.h"
#include "tests/game/online/KySessionOperationFakes.h"
#include "tests/game/online/KyOnlineTestLog.h"

// The game's session manager with its matchmaking over the fake network
// system, four seats and the first local user signed in with a local player.
class KySessionOperationFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/ky_session_operation_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        // The steam manager's start-up: the online platform and the web requests' host.
        ASSERT_TRUE(PlatformSteamManager::Initialize(m_folder.c_str()));
        m_platform = std::make_unique<PlatformUser>();
        m_users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        m_users.GetLocalGameUserIncludingOnHold(0)->SetPlatformUser(m_platform.get());
        m_local = std::make_unique<KyFakeNetPlayer>(&m_sent, 1, true);
        m_local->m_localUserIndex = 0;
        m_local->m_onlineId = 77;
        m_net.m_players.push_back(m_local.get());
        m_users.GetLocalGameUserIncludingOnHold(0)->SetNetworkPlayer(m_local.get());
        ASSERT_TRUE(m_session.Initialize(&m_net));
        m_matchMaking = m_session.GetMatchMaking();
        ASSERT_NE(m_matchMaking, nullptr);
        KyGameServices::Get().m_userManager = &m_users;
        KyGameServices::Get().m_sessionManager = &m_session;
    }
    void TearDown() override
    {
        // What the session layer said, to read a failure by.
        if (HasFailure())
            for (const auto& line : m_log.m_lines)
                std::printf("  log %d %s: %s\n", int(line.level), line.channel.c_str(), line.text.c_str());
        KyGameServices::Get().m_userManager = nullptr;
        KyGameServices::Get().m_sessionManager = nullptr;
        for (int32_t i = 0; i < KyGameUserManager::kMaxUsers; ++i)
            m_users.GetRemoteGameUser(i)->SetNetworkPlayer(nullptr);
        for (int32_t i = 0; i < KyGameUserManager::kMaxUsers; ++i)
        {
            m_users.GetLocalGameUserIncludingOnHold(i)->SetNetworkPlayer(nullptr);
            m_users.GetLocalGameUserIncludingOnHold(i)->DetachPlatformUser();
        }
        m_users.ReleaseUsers();
        PlatformSteamManager::Shutdown();
        std::filesystem::remove_all(m_folder);
    }

    // One frame of the session manager (matchmaking first).
    void Tick(float dt = 0.1f) { m_session.Update(dt); }
    void Ticks(int count, float dt = 0.1f)
    {
        for (int i = 0; i < count; ++i)
            Tick(dt);
    }
    // A search that found the rooms (in the manager's shuffled order).
    void CompleteSearch(int32_t count)
    {
        m_net.m_search.SetCount(count);
        m_session.NotifyGameSearchComplete(&m_net.m_search, 0);
    }
    std::string RoomOf(int32_t index) const
    {
        return std::to_string(m_session.GetSearchResult(index)->m_roomId);
    }
    KyGameSessionMatchMakingParams SearchParams(bool hostOnFailure) const
    {
        KyGameSessionMatchMakingParams params;
        params.m_settings.m_gameMode = 0;
        params.m_localUserSlot = 0;
        params.m_search = true;
        params.m_hostOnFailure = hostOnFailure;
        return params;
    }
    bool Logged(int32_t level, const std::string& text) const
    {
        return std::any_of(m_log.m_lines.begin(), m_log.m_lines.end(),
                           [&](const auto& line) { return line.level == level && line.text == text; });
    }
    int32_t State() const { return m_matchMaking->GetState(); }
    // A player of another machine on remote seat index (session index + 1),
    // the host when asked; its profile has not arrived.
    KyFakeNetPlayer* SeatRemote(int32_t index, bool host)
    {
        m_remotes.push_back(std::make_unique<KyFakeNetPlayer>(&m_sent, 20 + uint64_t(index), false, host));
        KyFakeNetPlayer* player = m_remotes.back().get();
        KyGameUser* user = m_users.GetRemoteGameUser(index);
        user->SetNetworkPlayer(player);
        user->SetSessionPlayerIndex(index + 1);
        user->SetProfileReady(false);
        m_net.m_players.push_back(player);
        if (host)
            m_net.m_hostPlayer = player;
        m_users.RecomputeHostFlag();
        return player;
    }
    // A game message of the type with its default size from a player.
    void Receive(IKyNetPlayer* from, uint8_t type, uint32_t size = 0)
    {
        std::vector<uint8_t> bytes(size != 0 ? size : KyGameSessionMessageDefs::GetMessageSize(type), 0);
        KyGameSessionMessageDefs::WriteHeader(bytes.data(), type, uint32_t(bytes.size()));
        m_session.NotifyDataReceived(from, nullptr, bytes.data(), uint32_t(bytes.size()));
    }
    // How many messages of the type went out.
    int SentOfType(uint8_t type) const
    {
        return int(std::count_if(m_sent.begin(), m_sent.end(), [&](const KyFakeSend& send) {
            return send.bytes.size() >= 4 && KyGameSessionMessageDefs::ReadType(send.bytes.data()) == type;
        }));
    }
    // Runs frames until matchmaking is in the state (at most count frames).
    bool TickUntil(int32_t state, int count = 50, float dt = 0.1f)
    {
        for (int i = 0; i < count && State() != state; ++i)
            Tick(dt);
        return State() == state;
    }

    KyOnlineLogCapture m_log;
    std::string m_folder;
    std::vector<KyFakeSend> m_sent;
    std::unique_ptr<PlatformUser> m_platform;
    std::unique_ptr<KyFakeNetPlayer> m_local;
    std::vector<std::unique_ptr<KyFakeNetPlayer>> m_remotes;
    KyGameUserManager m_users;
    KyOperationFakeNet m_net;
    KyGameSessionManager m_session{&m_users, nullptr};
    KyGameSessionMatchMaking* m_matchMaking = nullptr;
};
