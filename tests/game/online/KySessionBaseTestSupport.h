/*
 * Test support that runs the session manager base over fakes, so a test can drive it with
 * hand-made messages and read back what it did. The fixture wires a user manager, a fake network
 * system and a recording session manager together in SetUp. Bytes given to Receive enter through
 * the base's own notification; calls the base makes outward end as strings or copies in vectors on
 * the fakes. The fakes keep no session logic: a test sets the state, host flag and results itself
 * before it acts. The menu helper stands apart from the fixture and has to be created by the test
 * that needs menus.
 */
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "engine/entity/KyEntityMgr.h"
#include "engine/ui/KyMenuBase.h"
#include "engine/ui/KyMenuManager.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyProfileQueries.h"
#include "game/online/PlatformUser.h"
#include "net/session/IKyNetSessionSearch.h"
#include "net/session/KyNetSessionTypes.h"
#include "platform/online/PlatformOnline.h"
#include "tests/game/online/KyOnlineTestFakes.h"
#include "tests/game/online/KyOnlineTestLog.h"

// A network system with a state, players and a record of the calls the
// session manager makes.
class KySessionBaseFakeNet : public KyFakeNet
{
public:
    // State and host role are plain fields that no call here changes, so a recorded HostSession or
    // LeaveGame leaves both as the test set them.
    uint32_t GetState() override { return m_state; }
    bool IsHost() override { return m_isHost; }
    void SetSessionType(uint32_t type) override { m_sessionTypes.push_back(type); }
    int32_t GetPlayerCount() override { return int32_t(m_players.size()); }
    IKyNetPlayer* GetPlayer(int32_t index) override
    {
        // An index outside the list, negative ones included, yields null. The sign test comes
        // first because the cast to size_t would turn -1 into a huge index.
        return index >= 0 && index < int32_t(m_players.size()) ? m_players[size_t(index)] : nullptr;
    }
    IKyNetPlayer* GetLocalPlayerByUserIndex(int32_t slot) override
    {
        // AddLocalPlayerByUserIndex only records its call, so this finds a player only after the
        // test has put one into m_players. The first match wins when two players share a slot.
        for (KyFakeNetPlayer* player : m_players)
            if (player->IsLocal() && player->GetLocalUserIndex() == slot)
                return player;
        return nullptr;
    }
    int32_t HostSession(int32_t slot, uint32_t kind, IKyNetSessionProps*) override
    {
        // Slot 0 with kind 2 is recorded as "host 0 2". The call is noted even when m_hostResult
        // is set to a failure.
        m_calls.push_back("host " + std::to_string(slot) + " " + std::to_string(kind));
        return m_hostResult;
    }
    int32_t AddLocalPlayerByUserIndex(int32_t slot, uint32_t) override
    {
        m_calls.push_back("add " + std::to_string(slot));
        return 0;
    }
    int32_t RemoveLocalPlayerByUserIndex(int32_t slot) override
    {
        m_calls.push_back("remove " + std::to_string(slot));
        return 0;
    }
    int32_t LeaveGame(uint32_t type) override
    {
        m_calls.push_back("leave " + std::to_string(type));
        return 0;
    }
    void Update(float dt) override { m_updates.push_back(dt); }

    uint32_t m_state = 0;
    bool m_isHost = true;
    int32_t m_hostResult = 0;
    // Borrowed pointers: whoever fills the list keeps the players alive while the network system
    // is in use.
    std::vector<KyFakeNetPlayer*> m_players;
    std::vector<std::string> m_calls;
    std::vector<float> m_updates;
    std::vector<uint32_t> m_sessionTypes;
};

// A search whose results are numbered by their room ids.
class KySessionBaseFakeSearch : public IKyNetSessionSearch
{
public:
    // Frees nothing, so the search stays owned by the test that made it and can still be read
    // after a release.
    void Release() override {}
    int32_t m_count = 0;
};

// The game's session manager as a recording of the slots the base calls.
class KySessionBaseRecorder : public KyGameSessionManagerBase
{
public:
    using KyGameSessionManagerBase::KyGameSessionManagerBase;

    std::vector<std::string> m_slots;
    std::vector<std::vector<uint8_t>> m_gameMessages;
    std::vector<int32_t> m_shownErrors;
    int32_t m_resultsMade = 0;

protected:
    // Keeps the error pending at the moment of display, so a later change of the pending error
    // does not alter the record.
    void DisplayNetworkError() override { m_shownErrors.push_back(GetPendingNetworkError()); }
    void WriteGameSettings(IKyNetSessionProps*, uint32_t kind, uint32_t, int32_t, bool, int32_t) override
    {
        m_slots.push_back("write " + std::to_string(kind));
    }
    void HandleGameMessage(const uint8_t* data, uint32_t size, IKyNetPlayer* from, IKyNetPlayer* to) override
    {
        // The bytes are copied before the base handles them, so the record holds the message as it
        // arrived and outlives the caller's buffer.
        m_gameMessages.emplace_back(data, data + size);
        KyGameSessionManagerBase::HandleGameMessage(data, size, from, to);
    }
    void HandleNetworkErrorCode(uint32_t, uint32_t, uint32_t) override { m_slots.push_back("error code"); }
    int32_t GetSearchResultTotal(IKyNetSessionSearch* search) override
    {
        // The cast is unchecked: a search handed to this session manager must be a
        // KySessionBaseFakeSearch.
        return static_cast<KySessionBaseFakeSearch*>(search)->m_count;
    }
    bool IsSearchResultValid(IKyNetSessionSearch*, int32_t) override { return true; }
    bool CreateGameSearchResult(KyGameSearchResultRecord& record, IKyNetSessionSearch*, int32_t index) override
    {
        // Result 0 gets room 100 and result 3 gets room 103, so a test can tell from the id which
        // index a record was made from.
        record.m_roomId = uint64_t(index) + 100;
        ++m_resultsMade;
        return true;
    }
};

// A shared menu that records what peers did to it.
class KySessionBaseRecordingMenu : public KyMenuBase
{
public:
    KySessionBaseRecordingMenu() : KyMenuBase(nullptr, nullptr, 100.0f, 100.0f) {}
    bool OnAcceptSelection(int32_t user) override
    {
        // The base's accept is not run; the selection is reported as taken. EnableUser and
        // DisableUser do run the base first, so the menu's user state stays real.
        m_calls.push_back("accept " + std::to_string(user));
        return true;
    }
    void EnableUser(int32_t user) override
    {
        KyMenuBase::EnableUser(user);
        m_calls.push_back("enable " + std::to_string(user));
    }
    void DisableUser(int32_t user) override
    {
        KyMenuBase::DisableUser(user);
        m_calls.push_back("disable " + std::to_string(user));
    }
    std::vector<std::string> m_calls;
};

// The menu manager with a menu of one name in two layers; menus are entities.
class KySessionBaseMenus
{
public:
    KySessionBaseMenus()
    {
        // The entity table has to exist before the first menu is created, because menus are
        // entities.
        KyEntityMgr::GetInstance()->InitializeEntityTable(4096);
        KyMenuManager* menus = KyMenuManager::GetInstance();
        menus->RegisterMenu("EmptyLowMenu", new KySessionBaseRecordingMenu(), 0);
        menus->RegisterMenu("EmptyMediumMenu", new KySessionBaseRecordingMenu(), 1);
        menus->RegisterMenu("EmptyHighMenu", new KySessionBaseRecordingMenu(), 2);
        lower = new KySessionBaseRecordingMenu();
        upper = new KySessionBaseRecordingMenu();
        // The same name goes into layers 0 and 2 with separate objects, so a test can see which of
        // the two a call reached.
        menus->RegisterMenu("Staging", lower, 0);
        menus->RegisterMenu("Staging", upper, 2);
    }
    ~KySessionBaseMenus()
    {
        // The menu manager goes first, while the entity manager still exists; entities left
        // pending are released before that one is destroyed too. The lower and upper pointers must
        // not be used afterwards.
        KyMenuManager::DestroyInstance();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
    }
    KySessionBaseRecordingMenu* lower = nullptr;
    KySessionBaseRecordingMenu* upper = nullptr;
};
// Writes a message of the session manager's own types: its fixed size with
// a header naming it.
inline std::vector<uint8_t> KySessionBaseMessage(uint8_t type, uint32_t size, bool localDelivery = false)
{
    // Bytes the header does not write stay zero, and the test fills in the payload it needs. The
    // size must at least hold the header.
    std::vector<uint8_t> bytes(size, 0);
    KyGameSessionMessageDefs::WriteHeader(bytes.data(), type, size, localDelivery);
    return bytes;
}

// Four local and four remote seats, a network system on this machine (the
// host), and the session manager over both.
class KySessionBaseFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Signed in on the online platform: the platform users are not guests.
        char folder[] = "/tmp/ky_session_base_XXXXXX";
        // mkdtemp writes the unique name into the array itself, which is why it is a local buffer
        // and not a literal pointer.
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        ASSERT_TRUE(PlatformOnline::Init(m_folder.c_str()));
        for (auto& platformUser : m_platform)
            platformUser = std::make_unique<PlatformUser>();
        m_users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        m_session.Initialize(&m_net);
        // The session reads the players' profiles through the game's profile queries.
        m_previousProfileQueries = IKyProfileQueries::Peek();
        IKyProfileQueries::Install(&KyProfileQueries::Get());
    }
    void TearDown() override
    {
        // Puts back the global profile queries found in SetUp, so the next test does not inherit
        // this one's.
        IKyProfileQueries::Install(m_previousProfileQueries);
        // The users hold raw pointers to the platform users in m_platform, so they are detached
        // before being released.
        for (int32_t i = 0; i < KyGameUserManager::kMaxUsers; ++i)
            m_users.GetLocalGameUserIncludingOnHold(i)->DetachPlatformUser();
        m_users.ReleaseUsers();
        PlatformOnline::Shutdown();
        std::filesystem::remove_all(m_folder);
    }
    KyGameUser* Local(int32_t slot) const { return m_users.GetLocalGameUserIncludingOnHold(slot); }
    KyGameUser* Remote(int32_t index) const { return m_users.GetRemoteGameUser(index); }
    // The slot also picks the platform user, so it must lie from 0 to kMaxUsers - 1. The fixture
    // keeps ownership.
    void SignIn(int32_t slot) { Local(slot)->SetPlatformUser(m_platform[size_t(slot)].get()); }
    // A local player of the slot in the running session.
    KyFakeNetPlayer* AddLocalPlayer(int32_t slot)
    {
        // The player joins the network system's list but is not seated on a game user; a test that
        // needs the seat sets it itself.
        m_players.push_back(std::make_unique<KyFakeNetPlayer>(&m_sent, 1, true, true));
        m_players.back()->m_localUserIndex = slot;
        m_net.m_players.push_back(m_players.back().get());
        return m_players.back().get();
    }
    // A remote machine's player, seated on a remote user with the session index.
    KyFakeNetPlayer* SeatRemote(int32_t index, int32_t sessionIndex, bool host)
    {
        // Remote index 2 gets player id 12, apart from the id 1 of local players. The player is
        // not added to m_net.m_players, so GetPlayerCount does not count it.
        m_players.push_back(std::make_unique<KyFakeNetPlayer>(&m_sent, 10 + uint64_t(index), false, host));
        Remote(index)->SetNetworkPlayer(m_players.back().get());
        Remote(index)->SetSessionPlayerIndex(sessionIndex);
        return m_players.back().get();
    }
    void Receive(IKyNetPlayer* from, const std::vector<uint8_t>& bytes, IKyNetPlayer* to = nullptr)
    {
        m_session.NotifyDataReceived(from, to, bytes.data(), uint32_t(bytes.size()));
    }

    KyOnlineLogCapture m_log;
    // Declared before m_players because the players keep a pointer to it; members are destroyed in
    // reverse order.
    std::vector<KyFakeSend> m_sent;
    std::vector<std::unique_ptr<KyFakeNetPlayer>> m_players;
    std::string m_folder;
    std::unique_ptr<PlatformUser> m_platform[KyGameUserManager::kMaxUsers];
    KyGameUserManager m_users;
    KySessionBaseFakeNet m_net;
    // Comes after m_users and m_net, so it is destroyed before the two objects it works on.
    KySessionBaseRecorder m_session{&m_users};
    const IKyProfileQueries* m_previousProfileQueries = nullptr;
};

