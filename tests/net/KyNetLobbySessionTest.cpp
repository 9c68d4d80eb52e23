// The lobby session against the online layer's in-process lobbies: hosting
// through the hosting states, joining through the mini join state machine
// (against a host played by the test), the lobby callbacks and the lobby
// chat messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KyNetLobbySessionTestSupport.h"
#include "net/session/KyNetPlayerRoleMgr.h"

namespace
{
struct LobbySessionTest : ::testing::Test, LobbySessionHelper
{
};

KyNetConfig LobbySessionPartyConfig()
{
    KyNetConfig config;
    config.flags[2] = 1;
    return config;
}

struct PartyRoomTest : ::testing::Test, LobbySessionHelper
{
    PartyRoomTest() : LobbySessionHelper(LobbySessionPartyConfig()) {}
};

TEST_F(LobbySessionTest, HostingGoesThroughTheHostingStatesAndWritesTheRoomsData)
{
    net->DefineRole(0, "default", 3);
    PlatformKyNetSessionProps props;
    props.SetName("room");
    props.SetMaxSlots(4);
    props.SetVisibility(0);
    props.SetIntPropCount(4);
    props.SetIntProp(0, "gamemode", 3);
    props.SetIntProp(1, "versionid", 9);
    props.SetIntProp(2, "joincode", 0);
    props.SetIntProp(3, "private", -1);
    ASSERT_EQ(net->HostSession(0, 1, &props), 0);
    EXPECT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_HOSTING));
    for (int i = 0; i < 20 && net->GetState() != KYNET_STATE_SESSION_LOBBY; ++i)
        Step(nullptr, 1, 0.016f);
    ASSERT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_LOBBY));
    // Join codes are on, but no web service answers here: no code.
    EXPECT_EQ(HostingStates(), (std::vector<int>{1, 2, 3, 4, 5, 9}));
    EXPECT_EQ(log.Count("Trying to create a PUBLIC match"), 1);
    // Without a join code the callbacks hear the code was dropped.
    const uint64_t room = Session()->GetRoomId();
    ASSERT_TRUE(PlatformOnlineLobbies::IsLobbyId(room));
    EXPECT_EQ(Lobbies().GetLobbyOwner(room), localId);
    EXPECT_EQ(Lobbies().GetLobbyType(room), PlatformOnlineLobbies::kLobbyTypePublic);
    EXPECT_EQ(Lobbies().GetLobbyMemberLimit(room), 4);
    const std::pair<const char*, const char*> data[] = {
        {"name", "room"},     {"steam_maxslots", "4"}, {"steam_visibility", "0"}, {"gamemode", "3"},
        {"versionid", "9"},   {"joincode", "0"},       {"private", "4294967295"}, {"xxKNRoleAttrxxdefault", "3"},  // the local user holds no role
    };
    for (const auto& entry : data)
        EXPECT_STREQ(Lobbies().GetLobbyData(room, entry.first), entry.second) << entry.first;
    // The local user is the first player and the host, and its place is
    // claimed, so that it never expires under it.
    ASSERT_EQ(net->GetPlayerCount(), 1);
    EXPECT_TRUE(net->GetHostPlayer()->IsLocal());
    EXPECT_EQ(Session()->GetReservationMgr()->GetReservationCount(), 0);
    Step(nullptr, 25, 1.0f);
    EXPECT_EQ(net->GetPlayerCount(), 1);
    EXPECT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_LOBBY));
}

TEST(LobbySessionVisibility, VisibilityGivesTheLobbyType)
{
    struct Case
    {
        uint32_t visibility;
        int32_t lobbyType;
        const char* text;
    };
    const Case cases[] = {{0, 2, "Trying to create a PUBLIC match"},
                          {1, 1, "Trying to create a FRIENDS match"},
                          {2, 0, "Trying to create a PRIVATE match"},
                          {3, 3, "Trying to create a PUBLIC HIDDEN match"},
                          {7, 2, nullptr}};
    for (const Case& c : cases)
    {
        KyNetSessionFixture f;
        PlatformKyNetSessionProps props;
        props.SetMaxSlots(4);
        props.SetVisibility(c.visibility);
        ASSERT_EQ(f.net->HostSession(0, 1, &props), 0);
        f.Frames(nullptr, 10);
        ASSERT_EQ(f.net->GetState(), uint32_t(KYNET_STATE_SESSION_LOBBY)) << c.visibility;
        EXPECT_EQ(f.Lobbies().GetLobbyType(f.Session()->GetRoomId()), c.lobbyType) << c.visibility;
        if (c.text)
            EXPECT_EQ(f.log.Count(c.text), 1) << c.visibility;
        else
            EXPECT_EQ(f.log.Count("Trying to create a"), 0);
    }
}

TEST_F(PartyRoomTest, ThePartyRoomIsInvisibleWithSixMembers)
{
    PlatformKyNetSessionProps props;
    props.SetMaxSlots(2);
    props.SetVisibility(0);
    ASSERT_EQ(net->HostSession(0, 1, &props), 0);
    Step(nullptr, 10, 0.016f);
    ASSERT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_LOBBY));
    // The party room first (2 to 4 and back to 3), then the game room.
    EXPECT_EQ(HostingStates(), (std::vector<int>{1, 2, 4, 3, 4, 5, 9}));
    const uint64_t party = Platform()->GetPartyRoomId();
    ASSERT_TRUE(PlatformOnlineLobbies::IsLobbyId(party));
    EXPECT_NE(party, Session()->GetRoomId());
    EXPECT_EQ(Lobbies().GetLobbyType(party), PlatformOnlineLobbies::kLobbyTypeInvisible);
    EXPECT_EQ(Lobbies().GetLobbyMemberLimit(party), 6);
    EXPECT_EQ(Lobbies().GetLobbyMemberLimit(Session()->GetRoomId()), 2);
}

// A room that cannot be created ends the hosting in idle with error 6; a
// room whose creation arrives after the hosting ended is left at once.
TEST_F(LobbySessionTest, FailedOrLateRoomsEndTheHosting)
{
    PlatformKyNetSessionProps props;
    props.SetMaxSlots(4);
    ASSERT_EQ(net->HostSession(0, 1, &props), 0);
    Step(nullptr, 3, 0.016f);
    ASSERT_EQ(Session()->GetHostingState(), KYNET_HOST_STATE_WAIT_ROOM);
    Platform()->OnCreateRoomRequest(2, 0, false);
    EXPECT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_IDLE));
    EXPECT_EQ(KyNetLastError::Get(), uint32_t(KYNET_ERROR_FAILED_TO_CREATE_ROOM));
    EXPECT_EQ(callbacks.events.back(), "state 0 6");
    EXPECT_EQ(log.Count("callback has error code: 2."), 1);
    // The room the layer made meanwhile is not kept.
    Step(nullptr, 3, 0.016f);
    EXPECT_EQ(Lobbies().GetLobbyCount(), 0);

    // A hosting that ends before its room arrives leaves the room.
    KyNetLastError::Set(0);
    ASSERT_EQ(net->HostSession(0, 1, &props), 0);
    Step(nullptr, 3, 0.016f);
    ASSERT_EQ(Session()->GetHostingState(), KYNET_HOST_STATE_WAIT_ROOM);
    Session()->ChangeKyNetState(KYNET_STATE_SESSION_IDLE, 0);
    Step(nullptr, 3, 0.016f);
    EXPECT_EQ(Lobbies().GetLobbyCount(), 0);
    EXPECT_EQ(Session()->GetRoomId(), 0u);
    KyNetLastError::Set(0);
}

TEST_F(LobbySessionTest, JoiningAFoundRoomRunsTheJoinStates)
{
    PlatformOnline::SetPersonaName(std::string(60, 'n').c_str());
    KyNetHubMachine host(hub, 5);
    const uint64_t room = RemoteRoom(host);
    Invite(room);
    Step(&host, 20, 0.016f);
    EXPECT_TRUE(Platform()->IsInGameRoom());
    EXPECT_EQ(Platform()->GetGameRoomOwner(), host.id);
    // The room's data became the session's properties.
    int32_t mode = 0;
    ASSERT_NE(Session()->GetSessionProps(), nullptr);
    EXPECT_EQ(Session()->GetSessionProps()->GetIntPropByName("gamemode", mode), 0);
    EXPECT_EQ(mode, 3);
    // The owner's pong brought the join request, to the receiving machine's
    // first local player.
    const std::vector<uint8_t> request = host.sink.LastSystem(kKyNetMsgJoinSessionReq);
    ASSERT_EQ(request.size(), 428u);
    EXPECT_EQ(host.sink.systemReceivers.back(), kKyNetSystemUserIndex);
    EXPECT_EQ(KyNetBytes::GetU64(request.data() + 4), room);
    Answer(host, KYNET_ERROR_OK);
    // The join session message carries the players with the persona name cut
    // to 48 characters and its terminator.
    const std::vector<uint8_t> join = host.sink.LastSystem(kKyNetMsgJoinSession);
    ASSERT_EQ(join.size(), 412u);
    EXPECT_EQ(host.sink.systemReceivers.back(), kKyNetSystemUserIndex);
    KyNetJoinRequestRecord players;
    players.Read(join.data() + 4);
    ASSERT_EQ(players.count, 1u);
    EXPECT_EQ(players.entries[0].onlineId, localId);
    EXPECT_EQ(std::string(players.entries[0].name), std::string(48, 'n'));
    EXPECT_EQ(join[4 + 8 + 26 + 48], 0);  // the field's last byte is the terminator
    SendFromHost(host, AllPlayers(host, {}));
    for (int i = 0; i < 200 && net->GetState() != KYNET_STATE_SESSION_LOBBY; ++i)
        Step(&host, 1, 0.05f);
    ASSERT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_LOBBY));
    for (const char* step : {"Changing join state from: 0 to 1", "Changing join state from: 1 to 2",
                             "Changing join state from: 2 to 3", "Changing join state from: 3 to 4",
                             "Changing join state from: 4 to 5", "Changing join state from: 5 to 0"})
        EXPECT_EQ(log.Count(step), 1) << step;
    EXPECT_GE(log.Count("*******Waiting to probe peers"), 1);
    EXPECT_EQ(net->GetPlayerCount(), 2);
    EXPECT_FALSE(net->IsHost());
    PlatformOnline::SetPersonaName("Player");
}

TEST_F(LobbySessionTest, ASecondJoinWhileJoiningFails)
{
    KyNetHubMachine host(hub, 5);
    const uint64_t room = RemoteRoom(host);
    Invite(room);
    Step(&host, 20, 0.016f);
    ASSERT_NE(Session()->GetJoinState(), KYNET_JOIN_STATE_IDLE);
    // The network system itself refuses a join while busy; the session
    // refuses one that reaches it.
    KyNetInviteInfo invite;
    invite.lobbyId = room;
    EXPECT_EQ(Session()->JoinGameFromInviteInfo(0, invite), 1);
    EXPECT_EQ(log.Count("The mini join state machine is not idle"), 1);
    EXPECT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_IDLE));
    EXPECT_EQ(KyNetLastError::Get(), uint32_t(KYNET_ERROR_FAILED_TO_JOIN_ROOM));
    EXPECT_EQ(callbacks.events.back(), "state 0 7");
    KyNetLastError::Set(0);
}

TEST(LobbySessionEnter, EnterResponsesGiveTheirErrors)
{
    struct Case
    {
        const char* what;
        int32_t limit;    // 0: no room at all
        bool joinable;
        uint32_t error;
        const char* text;
    };
    const Case cases[] = {
        {"missing", 0, true, KYNET_ERROR_SESSION_ENDED_BY_HOST, "k_EChatRoomEnterResponseDoesntExist"},
        {"full", 1, true, KYNET_ERROR_SESSION_FULL, "k_EChatRoomEnterResponseFull"},
        {"not allowed", 4, false, KYNET_ERROR_FAILED_TO_JOIN_ROOM, "k_EChatRoomEnterResponseNotAllowed"},
    };
    for (const Case& c : cases)
    {
        LobbySessionTestListener listener;
        KyNetSessionFixture f;
        KyNetHubMachine host(f.hub, 5);
        PlatformOnlineLobbies& lobbies = f.RemoteLobbies(host.id);
        lobbies.SetListener(&listener);
        uint64_t room = PlatformOnlineLobbies::MakeLobbyId(4242);
        if (c.limit > 0)
        {
            lobbies.CreateLobby(PlatformOnlineLobbies::kLobbyTypePublic, c.limit);
            lobbies.Update(0.0f);
            room = listener.created;
            lobbies.SetLobbyJoinable(room, c.joinable);
        }
        KyNetInviteInfo invite;
        invite.lobbyId = room;
        ASSERT_EQ(f.net->JoinGameFromInviteInfo(0, invite), 0) << c.what;
        for (int i = 0; i < 100 && f.net->GetState() == KYNET_STATE_SESSION_JOINING; ++i)
        {
            f.net->Update(0.1f);
            lobbies.Update(0.1f);
        }
        EXPECT_EQ(f.net->GetState(), uint32_t(KYNET_STATE_SESSION_IDLE)) << c.what;
        EXPECT_EQ(KyNetLastError::Get(), c.error) << c.what;
        EXPECT_EQ(f.callbacks.events.back(), "state 0 " + std::to_string(c.error)) << c.what;
        EXPECT_EQ(f.log.Count(std::string("Failed to join room: ") + c.text), 1) << c.what;
        EXPECT_EQ(f.Session()->GetJoinState(), KYNET_JOIN_STATE_IDLE) << c.what;
    }
    KyNetLastError::Set(0);
}

// Five answers "denied but retry": four retries, each 2.0 s after the
// answer, then the join is denied.
TEST_F(LobbySessionTest, DeniedButRetryIsRetriedFourTimes)
{
    KyNetHubMachine host(hub, 5);
    const uint64_t room = RemoteRoom(host);
    Invite(room);
    Step(&host, 20, 0.016f);
    std::vector<float> requestTimes;
    float now = 0.0f;
    for (int answers = 0; answers < 5; ++answers)
    {
        ASSERT_EQ(host.sink.LastSystem(kKyNetMsgJoinSessionReq).size(), 428u) << answers;
        requestTimes.push_back(now);
        Answer(host, KYNET_ERROR_DENIED_BUT_RETRY);
        for (int i = 0; i < 300 && host.sink.LastSystem(kKyNetMsgJoinSessionReq).empty() &&
                        net->GetState() == KYNET_STATE_SESSION_JOINING;
             ++i)
        {
            Step(&host, 1, 0.01f);
            now += 0.01f;
        }
    }
    EXPECT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_IDLE));
    EXPECT_EQ(KyNetLastError::Get(), uint32_t(KYNET_ERROR_DENIED));
    EXPECT_EQ(callbacks.events.back(), "state 0 11");
    EXPECT_EQ(log.Count("Out of retry join attempts"), 1);
    EXPECT_EQ(log.Count("*******Got told by host to retry the join so I am doing that now."), 4);
    ASSERT_EQ(requestTimes.size(), 5u);
    for (size_t i = 1; i < requestTimes.size(); ++i)
        EXPECT_NEAR(requestTimes[i] - requestTimes[i - 1], 2.0f, 0.05f) << i;
    KyNetLastError::Set(0);
}

// A member who leaves the game room between the local machine's entering and
// the all-players message is removed as soon as that message arrives.
TEST_F(LobbySessionTest, AMemberWhoLeftWhileJoiningIsRemovedWithTheAllPlayersMessage)
{
    KyNetHubMachine host(hub, 5);
    KyNetHubMachine other(hub, 6);
    const uint64_t room = RemoteRoom(host);
    RemoteLobbies(other.id).JoinLobby(room);
    Step(&host, 10, 0.016f);
    Invite(room);
    Step(&host, 20, 0.016f);
    ASSERT_EQ(Session()->GetJoinState(), KYNET_JOIN_STATE_REQUEST_SENT);
    Answer(host, KYNET_ERROR_OK);
    RemoteLobbies(other.id).LeaveLobby(room);
    Step(&host, 5, 0.016f);
    ASSERT_EQ(Platform()->GetLeftWhileJoining(), (std::vector<uint64_t>{other.id}));
    EXPECT_EQ(log.Count("since they left while I was in mid joining"), 1);
    SendFromHost(host, AllPlayers(host, {other.id}));
    EXPECT_TRUE(Platform()->GetLeftWhileJoining().empty());
    EXPECT_EQ(net->GetPlayerCount(), 2);
    EXPECT_EQ(Session()->FindPlayerByOnlineId(other.id), nullptr);
}

// A party member leaving the game room stays a player; anybody else leaving
// it is removed; other flags are only logged.
TEST_F(LobbySessionTest, MembersLeavingTheGameRoom)
{
    Host(6);
    KyNetHubMachine party(hub, 2), stranger(hub, 3);
    KyNetPeer* partyPeer = Contact(party);
    ASSERT_EQ(Join(party, partyPeer), 2);
    Session()->CreatePartyFromSession();
    KyNetPeer* strangerPeer = Contact(stranger);
    ASSERT_EQ(Join(stranger, strangerPeer), 3);
    ASSERT_EQ(net->GetPlayerCount(), 3);
    const uint64_t room = Session()->GetRoomId();
    RemoteLobbies(party.id).LeaveLobby(room);
    Frames(&party, 3);
    EXPECT_NE(Session()->FindPlayerByOnlineId(party.id), nullptr);
    RemoteLobbies(stranger.id).LeaveLobby(room);
    Frames(&stranger, 3);
    EXPECT_EQ(Session()->FindPlayerByOnlineId(stranger.id), nullptr);
    EXPECT_EQ(net->GetPlayerCount(), 2);
    // A kicked member leaves the room as one that left (a party member keeps its players).
    Platform()->OnLobbyChatUpdate(room, party.id, localId, PlatformOnlineLobbies::kMemberKicked);
    EXPECT_EQ(log.Count("Unsuppoted lobby user update flag 8"), 0);
    EXPECT_NE(Session()->FindPlayerByOnlineId(party.id), nullptr);
    Platform()->OnLobbyChatUpdate(room + 1, party.id, party.id, PlatformOnlineLobbies::kMemberLeft);
    EXPECT_EQ(log.Count("Room id does not match. ignore event"), 1);
    EXPECT_NE(Session()->FindPlayerByOnlineId(party.id), nullptr);
}

// A kick is obeyed only from the game room's owner, and ends the kicked
// machine's session at once: reason 0 with "session full", others with
// "removed".
TEST(LobbySessionKick, AKickFromTheOwnerEndsTheSession)
{
    struct Case
    {
        uint8_t reason;
        uint32_t error;
    };
    for (const Case& c : {Case{2, KYNET_ERROR_REMOVED}, Case{0, KYNET_ERROR_SESSION_FULL}, Case{1, KYNET_ERROR_REMOVED}})
    {
        LobbySessionHelper t;
        KyNetHubMachine host(t.hub, 5), other(t.hub, 6);
        const uint64_t room = t.RemoteRoom(host);
        t.JoinThrough(host, room);
        t.RemoteLobbies(other.id).JoinLobby(room);
        t.Step(&host, 10, 0.016f);
        // Another member's kick is not obeyed.
        const std::vector<uint8_t> kick = LobbySessionHelper::Kick(t.localId, c.reason);
        t.RemoteLobbies(other.id).SendLobbyChatMsg(room, kick.data(), int32_t(kick.size()));
        t.Step(&host, 3, 0.016f);
        EXPECT_EQ(t.net->GetState(), uint32_t(KYNET_STATE_SESSION_LOBBY));
        EXPECT_EQ(t.log.Count("Ignoring a kick message that does not come from the room's owner"), 1);
        // A kick for another member changes nothing here.
        const std::vector<uint8_t> notMe = LobbySessionHelper::Kick(other.id, c.reason);
        t.RemoteLobbies(host.id).SendLobbyChatMsg(room, notMe.data(), int32_t(notMe.size()));
        t.Step(&host, 3, 0.016f);
        EXPECT_EQ(t.log.Count("Ignoring not for me"), 1);
        EXPECT_EQ(t.net->GetState(), uint32_t(KYNET_STATE_SESSION_LOBBY));
        // The owner's kick: leaving with the reason's error, then idle, in
        // the same update.
        t.callbacks.events.clear();
        t.RemoteLobbies(host.id).SendLobbyChatMsg(room, kick.data(), int32_t(kick.size()));
        t.Step(&host, 1, 0.016f);
        t.Step(nullptr, 1, 0.016f);
        EXPECT_EQ(t.net->GetState(), uint32_t(KYNET_STATE_SESSION_IDLE)) << int(c.reason);
        ASSERT_GE(t.callbacks.events.size(), 2u);
        EXPECT_NE(std::find(t.callbacks.events.begin(), t.callbacks.events.end(),
                            "state 9 " + std::to_string(c.error)),
                  t.callbacks.events.end())
            << int(c.reason);
        EXPECT_EQ(t.callbacks.events.back(), "state 0 0");
        // Only the local players stay (the keep-local-players setting).
        EXPECT_EQ(t.Session()->FindPlayerByOnlineId(host.id), nullptr);
        for (int32_t i = 0; i < t.net->GetPlayerCount(); ++i)
            EXPECT_TRUE(t.Session()->GetPlayerByIndex(i)->IsLocal());
        EXPECT_EQ(t.Session()->GetRoomId(), 0u);
        EXPECT_FALSE(t.Lobbies().IsInLobby(room));
    }
    KyNetLastError::Set(0);
}

// Lobby check, make public and entries that are not understood.
TEST_F(LobbySessionTest, LobbyChatMessagesAreCheckedBeforeUse)
{
    Host(6);
    KyNetHubMachine member(hub, 2);
    KyNetPeer* peer = Contact(member);
    ASSERT_EQ(Join(member, peer), 2);
    const uint64_t room = Session()->GetRoomId();
    PlatformOnlineLobbies& lobbies = RemoteLobbies(member.id);
    auto say = [&](const std::vector<uint8_t>& msg) {
        lobbies.SendLobbyChatMsg(room, msg.data(), int32_t(msg.size()));
        Frames(&member, 3);
    };
    say(Chat(PlatformKyNetSession::kLobbyChatCheck, 4));
    EXPECT_EQ(log.Count("unsupported msg type"), 0);
    say(Chat(99, 4));
    EXPECT_EQ(log.Count("unsupported msg type: 99"), 1);
    // Headers that do not match their entry, and sizes a type does not have.
    std::vector<uint8_t> lying = Chat(PlatformKyNetSession::kLobbyChatKick, 20);
    lying[0] = 200;
    say(lying);
    say(Chat(PlatformKyNetSession::kLobbyChatKick, 8));
    say(Chat(PlatformKyNetSession::kLobbyChatMakePublic, 12));
    EXPECT_EQ(log.Count("whose header does not match it"), 1);
    EXPECT_EQ(log.Count("Kick message of 8 bytes"), 1);
    Platform()->OnLobbyChatMsg(room, member.id, 1, 12345);
    EXPECT_EQ(log.Count("message received but has 0 bytes"), 1);
    EXPECT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_LOBBY));

    // Make public: only from a player of the party, with the visibility it
    // asked for.
    ASSERT_TRUE(Platform()->SetMatchVisibility(2));
    ASSERT_EQ(Lobbies().GetLobbyType(room), PlatformOnlineLobbies::kLobbyTypePrivate);
    say(Chat(PlatformKyNetSession::kLobbyChatMakePublic, 4));
    EXPECT_EQ(log.Count("Ignoring a make public message from a machine outside the party"), 1);
    EXPECT_EQ(Lobbies().GetLobbyType(room), PlatformOnlineLobbies::kLobbyTypePrivate);
    Session()->CreatePartyFromSession();
    lobbies.SetLobbyMemberData(room, "steam_visibility", "1");
    Frames(&member, 3);
    say(Chat(PlatformKyNetSession::kLobbyChatMakePublic, 4));
    EXPECT_EQ(Lobbies().GetLobbyType(room), PlatformOnlineLobbies::kLobbyTypeFriendsOnly);
    EXPECT_EQ(Session()->GetSessionProps()->GetVisibility(), 1u);
    lobbies.SetLobbyMemberData(room, "steam_visibility", "");
    Frames(&member, 3);
    say(Chat(PlatformKyNetSession::kLobbyChatMakePublic, 4));
    EXPECT_EQ(Lobbies().GetLobbyType(room), PlatformOnlineLobbies::kLobbyTypePublic);
    EXPECT_STREQ(Lobbies().GetLobbyData(room, "steam_visibility"), "0");
}

// The join session message's count above 5 is refused, and nobody is added.
TEST_F(LobbySessionTest, AJoinSessionMessageOfMoreThanFivePlayersIsRefused)
{
    Host(6);
    KyNetHubMachine remote(hub, 2);
    KyNetPeer* peer = Contact(remote);
    const uint64_t room = Session()->GetRoomId();
    Send(remote, peer, JoinRequest(room, remote, 1));
    ASSERT_EQ(remote.sink.LastSystem(kKyNetMsgJoinSessionResp)[419], 0);
    std::vector<uint8_t> join(412);
    KyNetSystemMsg::Init(join.data(), kKyNetMsgJoinSession);
    std::memcpy(join.data() + 4, remote.sink.LastSystem(kKyNetMsgJoinSessionResp).data() + 4, 408);
    KyNetBytes::PutU32(join.data() + 4, 6);
    Send(remote, peer, join);
    EXPECT_EQ(log.Count("Invalid number of joining players (6)"), 1);
    EXPECT_EQ(net->GetPlayerCount(), 1);
    // The same message with its true count is taken.
    KyNetBytes::PutU32(join.data() + 4, 1);
    Send(remote, peer, join);
    EXPECT_EQ(net->GetPlayerCount(), 2);
}

// Lobby data that no host writes is dropped with a log; the session stays up.
TEST_F(LobbySessionTest, LyingLobbyDataIsDropped)
{
    KyNetHubMachine host(hub, 5);
    const uint64_t room = RemoteRoom(host);
    PlatformOnlineLobbies& lobbies = RemoteLobbies(host.id);
    lobbies.SetLobbyData(room, "steam_maxslots", "99");
    lobbies.SetLobbyData(room, "steam_visibility", "7");
    lobbies.SetLobbyData(room, "gamemode", "three");
    lobbies.SetLobbyData(room, "versionid", "12345678901");
    lobbies.SetLobbyData(room, "private", "1");
    Invite(room);
    Step(&host, 20, 0.016f);
    ASSERT_TRUE(Platform()->IsInGameRoom());
    IKyNetSessionProps* props = Session()->GetSessionProps();
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(props->GetMaxSlots(), 4u);  // the room's member limit
    EXPECT_LE(props->GetVisibility(), 3u);
    int32_t value = 0;
    EXPECT_NE(props->GetIntPropByName("gamemode", value), 0);
    EXPECT_NE(props->GetIntPropByName("versionid", value), 0);
    ASSERT_EQ(props->GetIntPropByName("private", value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(log.Count("steam_maxslots 99 is out of range"), 1);
    EXPECT_EQ(log.Count("steam_visibility 7 is out of range"), 1);
    EXPECT_EQ(log.Count("Lobby data \"gamemode\" is not a decimal number"), 1);
    EXPECT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_JOINING));
    EXPECT_EQ(Session()->GetJoinState(), KYNET_JOIN_STATE_REQUEST_SENT);
}
// A session the host closed turns a joining member away; opened again, the
// same member is taken.
TEST_F(LobbySessionTest, AClosedSessionTurnsAJoiningMemberAway)
{
    Host(4);
    KyNetHubMachine remote(hub, 2);
    KyNetPeer* peer = Contact(remote);
    const uint64_t room = Session()->GetRoomId();
    Send(remote, peer, JoinRequest(room, remote, 1));
    std::vector<uint8_t> join(412);
    KyNetSystemMsg::Init(join.data(), kKyNetMsgJoinSession);
    std::memcpy(join.data() + 4, remote.sink.LastSystem(kKyNetMsgJoinSessionResp).data() + 4, 408);
    ASSERT_EQ(net->SetJoiningAllowed(false), 0);
    EXPECT_FALSE(net->IsJoiningAllowed());
    Send(remote, peer, join);
    EXPECT_EQ(log.Count("Member is joining a session that is now closed."), 1);
    EXPECT_EQ(net->GetPlayerCount(), 1);
    ASSERT_EQ(net->SetJoiningAllowed(true), 0);
    EXPECT_TRUE(net->IsJoiningAllowed());
}
}  // namespace

// The host gives game room places back: a member that the host kicks is gone
// from the room (and the session) once its kick had time to arrive, and one
// that entered the room but never joined leaves it after the join time-out.
TEST_F(LobbySessionTest, PlacesOfKickedMembersAndOfMembersThatNeverJoinAreGivenBack)
{
    Host(4);
    const uint64_t room = Session()->GetRoomId();
    KyNetHubMachine idle(hub, 2), kicked(hub, 3);
    ASSERT_TRUE(EnterRoom(idle));
    KyNetPeer* peer = Contact(kicked);
    ASSERT_EQ(Join(kicked, peer), 2);
    ASSERT_EQ(Lobbies().GetNumLobbyMembers(room), 3);
    ASSERT_EQ(net->GetPlayerCount(), 2);

    EXPECT_EQ(net->KickPlayerByIndex(net->GetPlayer(0)->IsLocal() ? 1 : 0), 0);
    Step(&kicked, 3, 0.016f);
    EXPECT_TRUE(Lobbies().IsLobbyMember(room, kicked.id)) << "the kick message goes first";
    Step(&kicked, 80, 0.016f);
    EXPECT_FALSE(Lobbies().IsLobbyMember(room, kicked.id));
    EXPECT_FALSE(RemoteLobbies(idle.id).IsLobbyMember(room, kicked.id)) << "in every member's copy";
    EXPECT_EQ(net->GetPlayerCount(), 1);

    const float timeOut = PlatformKyNetSession::kMemberJoinTimeout;
    EXPECT_TRUE(Lobbies().IsLobbyMember(room, idle.id));
    Step(nullptr, int(timeOut) * 4 - 20, 0.25f);  // the time it waited since it entered counts too
    EXPECT_TRUE(Lobbies().IsLobbyMember(room, idle.id));
    Step(nullptr, 24, 0.25f);
    EXPECT_FALSE(Lobbies().IsLobbyMember(room, idle.id));
    EXPECT_EQ(Lobbies().GetNumLobbyMembers(room), 1);
    EXPECT_EQ(log.Count("did not join within 30 s; giving its place back"), 1);
    EXPECT_TRUE(net->IsHost());
}
