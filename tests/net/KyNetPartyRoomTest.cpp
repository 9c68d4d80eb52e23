// The lobby session's party room, leaving and kicks, room settings, local
// players joining a running session, the voice hooks, host migration and
// peer time-outs, against the online layer's in-process lobbies.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "KyNetLobbySessionTestSupport.h"
#include "engine/core/PlatformKyNetVoice.h"
#include "platform/online/PlatformOnlineFriends.h"

namespace
{
// Counts the lobby chat messages a member sees, by type, with the reason of
// each kick.
struct PartyRoomChatCounter : PlatformOnlineLobbyListener
{
    PlatformOnlineLobbies* lobbies = nullptr;
    std::vector<std::vector<uint8_t>> entries;
    void OnLobbyChatMsg(uint64_t lobbyId, uint64_t, uint32_t, uint32_t chatId) override
    {
        uint8_t bytes[512];
        uint64_t sender = 0;
        uint32_t type = 0;
        const int32_t size = lobbies->GetLobbyChatEntry(lobbyId, chatId, &sender, bytes, sizeof(bytes), &type);
        if (size > 0)
            entries.emplace_back(bytes, bytes + size);
    }
    int Count(uint8_t type) const
    {
        return int(std::count_if(entries.begin(), entries.end(),
                                 [type](const std::vector<uint8_t>& e) { return e.size() >= 4 && e[3] == type; }));
    }
};

struct PartyRoomSessionTest : ::testing::Test, LobbySessionHelper
{
    // A host under test with one joined machine made a party member.
    KyNetPeer* HostWithParty(KyNetHubMachine& party)
    {
        Host(6);
        KyNetPeer* peer = Contact(party);
        EXPECT_EQ(Join(party, peer), 2);
        return peer;
    }
};

std::vector<uint8_t> PartyRoomVoiceData(uint32_t length)
{
    std::vector<uint8_t> msg(6 + length, 0x5A);
    msg[0] = 6;
    msg[1] = 0;
    msg[2] = 0;
    msg[3] = PlatformKyNetVoice::kMsgVoiceData;
    msg[4] = uint8_t(length);
    msg[5] = uint8_t(length >> 8);
    return msg;
}

struct PartyRoomVoiceScope
{
    PartyRoomVoiceScope() { PlatformKyNetVoice::CreateInstance(); }
    ~PartyRoomVoiceScope() { PlatformKyNetVoice::DestroyInstance(); }
};
}  // namespace

// The party leader tells its party peers which room to follow: 20 bytes,
// the room at 4, the challenge key at 12, the game-room byte at 16.
TEST_F(PartyRoomSessionTest, ThePartyLeaderBroadcastsTheRoomToFollow)
{
    KyNetHubMachine party(hub, 2);
    HostWithParty(party);
    party.sink.systemMessages.clear();
    // A party made from the session's players creates the party room, which
    // is announced at once.
    Session()->CreatePartyFromSession();
    Frames(&party, 6);
    const uint64_t partyRoom = Platform()->GetPartyRoomId();
    ASSERT_TRUE(PlatformOnlineLobbies::IsLobbyId(partyRoom));
    EXPECT_EQ(log.Count("Going to create party now since there is no valid party yet"), 1);
    std::vector<uint8_t> msg = party.sink.LastSystem(kKyNetMsgPlatformJoinSession);
    ASSERT_EQ(msg.size(), 20u);
    const int32_t firstKey = Session()->GetChallengeKey();
    EXPECT_EQ(KyNetBytes::GetU32(msg.data()), (18u << 24) | 20u);
    EXPECT_EQ(KyNetBytes::GetU64(msg.data() + 4), partyRoom);
    EXPECT_EQ(int32_t(KyNetBytes::GetU32(msg.data() + 12)), firstKey);
    EXPECT_EQ(msg[16], 0);
    EXPECT_EQ(msg[17] | msg[18] | msg[19], 0);

    // The game room: the key goes up by one and the byte says game room.
    const uint64_t room = Session()->GetRoomId();
    EXPECT_TRUE(Platform()->BroadcastPlatformJoinSessionMessage(room, true));
    Frames(&party, 4);
    msg = party.sink.LastSystem(kKyNetMsgPlatformJoinSession);
    ASSERT_EQ(msg.size(), 20u);
    EXPECT_EQ(KyNetBytes::GetU64(msg.data() + 4), room);
    EXPECT_EQ(int32_t(KyNetBytes::GetU32(msg.data() + 12)), firstKey + 1);
    EXPECT_EQ(msg[16], 1);

    // Room 0 is never announced.
    party.sink.systemMessages.clear();
    EXPECT_FALSE(Platform()->BroadcastPlatformJoinSessionMessage(0, true));
    Frames(&party, 4);
    EXPECT_TRUE(party.sink.LastSystem(kKyNetMsgPlatformJoinSession).empty());
    EXPECT_EQ(log.Count("Failed to BroadcastPlatformJoinSessionMessage. roomIdToJoin is 0"), 1);
    // With the party room in place, a new party only announces it again.
    Session()->CreatePartyFromSession();
    Frames(&party, 4);
    EXPECT_EQ(Platform()->GetPartyRoomId(), partyRoom);
    EXPECT_EQ(KyNetBytes::GetU64(party.sink.LastSystem(kKyNetMsgPlatformJoinSession).data() + 4), partyRoom);
    EXPECT_EQ(log.Count("Going to create party now since there is no valid party yet"), 1);
    EXPECT_TRUE(Platform()->IsPartyInSync() || !Lobbies().IsLobbyMember(partyRoom, party.id));
}

// A client that is not the party leader announces nothing.
TEST_F(PartyRoomSessionTest, OnlyThePartyLeaderAnnouncesRooms)
{
    KyNetHubMachine host(hub, 5);
    const uint64_t room = RemoteRoom(host);
    JoinThrough(host, room);
    host.sink.systemMessages.clear();
    EXPECT_FALSE(Platform()->BroadcastPlatformJoinSessionMessage(room, true));
    Step(&host, 4, 0.016f);
    EXPECT_TRUE(host.sink.LastSystem(kKyNetMsgPlatformJoinSession).empty());
    EXPECT_EQ(log.Count("Not the party leader so not informing party members of my join"), 1);
}

// The party is in sync once every party player's machine is in the party
// room and they are at least as many as its members.
TEST_F(PartyRoomSessionTest, PartyInSyncFollowsThePartyRoom)
{
    KyNetHubMachine party(hub, 2);
    HostWithParty(party);
    EXPECT_TRUE(Platform()->IsPartyInSync());  // no party peers yet
    Session()->CreatePartyFromSession();
    EXPECT_FALSE(Platform()->IsPartyInSync());  // the party room is being made
    Frames(&party, 6);
    const uint64_t partyRoom = Platform()->GetPartyRoomId();
    ASSERT_TRUE(PlatformOnlineLobbies::IsLobbyId(partyRoom));
    EXPECT_FALSE(Platform()->IsPartyInSync());  // the party machine is not in it yet
    RemoteLobbies(party.id).JoinLobby(partyRoom);
    for (int i = 0; i < 20 && !Lobbies().IsLobbyMember(partyRoom, party.id); ++i)
        Frames(&party, 1);
    EXPECT_TRUE(Platform()->IsPartyInSync());
}

// Leave type 2 without party peers leaves both rooms and goes offline; with
// them it stays in the party room. Type 1 goes offline keeping the local
// players and returns to the state it left.
TEST(PartyRoomLeave, LeaveTypesAndTheRooms)
{
    PlatformKyNetSessionProps props;
    props.SetMaxSlots(4);
    KyNetConfig config;
    config.flags[2] = 1;
    {
        LobbySessionHelper t(config);
        ASSERT_EQ(t.net->HostSession(0, 1, &props), 0);
        t.Step(nullptr, 12, 0.016f);
        ASSERT_EQ(t.net->GetState(), uint32_t(KYNET_STATE_SESSION_LOBBY));
        const uint64_t partyRoom = t.Platform()->GetPartyRoomId();
        const uint64_t room = t.Session()->GetRoomId();
        ASSERT_TRUE(PlatformOnlineLobbies::IsLobbyId(partyRoom));
        EXPECT_EQ(t.net->LeaveGame(2), 0);
        EXPECT_EQ(t.log.Count("could not find any party peers so leaving the online session"), 1);
        EXPECT_FALSE(t.Lobbies().IsInLobby(room));
        EXPECT_FALSE(t.Lobbies().IsInLobby(partyRoom));
        EXPECT_EQ(t.Platform()->GetPartyRoomId(), 0u);
        EXPECT_EQ(t.Session()->GetSessionType(), uint32_t(KYNET_SESSIONTYPE_LOCAL));
    }
    {
        LobbySessionHelper t(config);
        ASSERT_EQ(t.net->HostSession(0, 1, &props), 0);
        t.Step(nullptr, 12, 0.016f);
        ASSERT_EQ(t.net->GetState(), uint32_t(KYNET_STATE_SESSION_LOBBY));
        t.Session()->StartGame();
        EXPECT_EQ(t.net->LeaveGame(1), 0);
        EXPECT_EQ(t.net->GetState(), uint32_t(KYNET_STATE_SESSION_PLAYING));
        EXPECT_EQ(t.net->GetPlayerCount(), 1);
        EXPECT_TRUE(t.net->GetPlayer(0)->IsLocal());
        EXPECT_EQ(t.Session()->GetSessionType(), uint32_t(KYNET_SESSIONTYPE_LOCAL));
        EXPECT_EQ(t.Lobbies().GetLobbyCount(), 0);
    }
}

// A leave while the join has brought no player yet shuts down at once and
// leaves the rooms.
TEST_F(PartyRoomSessionTest, ALeaveInTheMiddleOfAJoinShutsDownAtOnce)
{
    KyNetHubMachine host(hub, 5);
    const uint64_t room = RemoteRoom(host);
    Invite(room);
    Step(&host, 20, 0.016f);
    ASSERT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_JOINING));
    ASSERT_TRUE(Lobbies().IsInLobby(room));
    net->LeaveGame(0);
    EXPECT_EQ(log.Count("You left a session during the mid join process"), 1);
    EXPECT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_IDLE));
    EXPECT_FALSE(Lobbies().IsInLobby(room));
    EXPECT_EQ(Session()->GetJoinState(), uint32_t(KYNET_JOIN_STATE_IDLE));
}

// A leave that is never acknowledged ends by the leaving timer: at 10.5 s,
// taking one of its tries and leaving the rooms once more; without tries it
// only says so.
TEST(PartyRoomLeave, TheLeavingTimerEndsAnUnansweredLeave)
{
    for (uint8_t tries : {uint8_t(3), uint8_t(0)})
    {
        LobbySessionHelper t;
        t.Host(6);
        KyNetHubMachine silent(t.hub, 2);
        KyNetPeer* peer = t.Contact(silent);
        ASSERT_EQ(t.Join(silent, peer), 2);
        // A leave whose messages nobody acknowledges.
        t.Session()->ChangeKyNetState(KYNET_STATE_SESSION_LEAVING, 0);
        t.Platform()->SetLeaveTriesLeft(tries);
        // The other machine never answers again.
        t.Step(nullptr, 10, 1.0f);
        EXPECT_EQ(t.net->GetState(), uint32_t(KYNET_STATE_SESSION_LEAVING));
        EXPECT_EQ(t.log.Count("Timer expired. It took too long to leave the game"), 0);
        t.Step(nullptr, 1, 0.5f);
        EXPECT_EQ(t.net->GetState(), uint32_t(KYNET_STATE_SESSION_IDLE)) << int(tries);
        EXPECT_EQ(t.log.Count("Timer expired. It took too long to leave the game"), 1);
        EXPECT_EQ(t.log.Count("Going to try and leave the room the again: Num Tries Left: 2"), tries == 3 ? 1 : 0);
        EXPECT_EQ(t.log.Count("Out of retries"), tries == 0 ? 1 : 0);
        EXPECT_EQ(t.Platform()->GetLeaveTriesLeft(), 3);
    }
}

// Only the host kicks, and never a local player.
TEST_F(PartyRoomSessionTest, KicksNeedTheHostAndARemotePlayer)
{
    KyNetHubMachine member(hub, 2);
    HostWithParty(member);
    PartyRoomChatCounter chat;
    chat.lobbies = &RemoteLobbies(member.id);
    chat.lobbies->SetListener(&chat);
    const int32_t local = net->GetPlayer(0)->IsLocal() ? 0 : 1;
    EXPECT_EQ(net->KickPlayerByIndex(local), 1);
    EXPECT_EQ(log.Count("Failed to get valid player"), 1);
    EXPECT_EQ(net->KickPlayerByIndex(1 - local), 0);
    Frames(&member, 3);
    ASSERT_EQ(chat.Count(PlatformKyNetSession::kLobbyChatKick), 1);
    EXPECT_EQ(KyNetBytes::GetU64(chat.entries.back().data() + 4), member.id);
    EXPECT_EQ(chat.entries.back()[12], PlatformKyNetSession::kKickByHost);
}

TEST_F(PartyRoomSessionTest, AClientCannotKick)
{
    KyNetHubMachine host(hub, 5);
    JoinThrough(host, RemoteRoom(host));
    EXPECT_EQ(Platform()->KickPlayerByMemberId(host.id, PlatformKyNetSession::kKickByHost), 1);
    EXPECT_EQ(log.Count("Only host can kick!"), 1);
    EXPECT_EQ(net->KickPlayerByIndex(0), 1);
}

// Room settings: the member limit counts machines, properties are unsigned
// decimal text, and a client's visibility request names what it asks for.
TEST_F(PartyRoomSessionTest, RoomSettingsInTheLobbyData)
{
    Host(4);
    KyNetHubMachine a(hub, 2);
    KyNetPeer* peer = Contact(a);
    // One machine with two players: 2 machines, 3 players, 4 places.
    ASSERT_EQ(Join(a, peer, 2), 2);
    ASSERT_EQ(net->GetPlayerCount(), 3);
    const uint64_t room = Session()->GetRoomId();
    EXPECT_EQ(Lobbies().GetNumLobbyMembers(room), 2);
    EXPECT_EQ(Lobbies().GetLobbyMemberLimit(room), 3);
    EXPECT_EQ(log.Count("Setting member limit to: 3"), 1);

    EXPECT_EQ(net->SetSessionProp(1, -1), 0);
    EXPECT_STREQ(Lobbies().GetLobbyData(room, "versionid"), "4294967295");
}

TEST_F(PartyRoomSessionTest, AClientsVisibilityRequestNamesTheVisibility)
{
    KyNetHubMachine host(hub, 5);
    const uint64_t room = RemoteRoom(host);
    JoinThrough(host, room);
    PartyRoomChatCounter chat;
    chat.lobbies = &RemoteLobbies(host.id);
    chat.lobbies->SetListener(&chat);
    EXPECT_TRUE(net->SetMatchVisibility(1));
    Step(&host, 4, 0.016f);
    // The host reads the asked visibility from the member's data.
    EXPECT_STREQ(RemoteLobbies(host.id).GetLobbyMemberData(room, localId, "steam_visibility"), "1");
    EXPECT_EQ(chat.Count(PlatformKyNetSession::kLobbyChatMakePublic), 1);
    EXPECT_FALSE(net->SetMatchVisibility(4));
}

// A local user joins a running session: offline and as host at once (the
// others hear of the new player), as a client by asking the host.
TEST_F(PartyRoomSessionTest, ALocalUserJoinsARunningSession)
{
    KyNetHubMachine a(hub, 2);
    HostWithParty(a);
    a.sink.systemMessages.clear();
    callbacks.events.clear();
    ASSERT_EQ(net->AddLocalPlayerByUserIndex(1, 77), 0);
    Frames(&a, 4);
    ASSERT_EQ(net->GetPlayerCount(), 3);
    IKyNetPlayer* guest = net->GetLocalPlayerByUserIndex(1);
    ASSERT_NE(guest, nullptr);
    EXPECT_EQ(guest->GetOnlineId() & 0xFFFFFFFFu, 77u);
    EXPECT_EQ(guest->GetMemberId(), localId);
    EXPECT_EQ(callbacks.Count("joined"), 1);
    const std::vector<uint8_t> joining = a.sink.LastSystem(kKyNetMsgPlayerJoining);
    ASSERT_EQ(joining.size(), 92u);
    KyNetPlayerRecord record;
    record.Read(joining.data() + 4);
    EXPECT_EQ(record.onlineId, guest->GetOnlineId());
}

TEST(PartyRoomLocalUser, ALocalUserJoinsAnOfflineSession)
{
    LobbySessionHelper local;
    PlatformKyNetSessionProps props;
    props.SetMaxSlots(4);
    ASSERT_EQ(local.net->HostSession(0, 0, &props), 0);
    ASSERT_EQ(local.net->AddLocalPlayerByUserIndex(1, 78), 0);
    EXPECT_EQ(local.net->GetPlayerCount(), 2);
    // The user that hosted is in already: adding it again makes no second player.
    ASSERT_EQ(local.net->AddLocalPlayerByUserIndex(0, 77), 0);
    EXPECT_EQ(local.net->GetPlayerCount(), 2);
}

TEST_F(PartyRoomSessionTest, AClientAsksTheHostForALocalUsersPlace)
{
    KyNetHubMachine host(hub, 5);
    JoinThrough(host, RemoteRoom(host));
    host.sink.systemMessages.clear();
    ASSERT_EQ(net->AddLocalPlayerByUserIndex(1, 77), 0);
    Step(&host, 4, 0.016f);
    const std::vector<uint8_t> request = host.sink.LastSystem(kKyNetMsgJoinSessionReq);
    ASSERT_EQ(request.size(), 428u);
    EXPECT_EQ(request[422], 1);  // a guest's request
    KyNetJoinRequestRecord record;
    record.Read(request.data() + 12);
    ASSERT_EQ(record.count, 1u);
    EXPECT_EQ(record.entries[0].onlineId & 0xFFFFFFFFu, 77u);
    EXPECT_EQ(record.entries[0].memberId, localId);
    EXPECT_EQ(record.entries[0].localUserIndex, 1);
}

// Voice goes to the member's player and is heard only from a machine whose
// players share a role with the local ones.
TEST_F(PartyRoomSessionTest, VoiceReachesTheRightPlayers)
{
    PartyRoomVoiceScope voiceScope;
    PlatformKyNetVoice* voice = PlatformKyNetVoice::GetInstance();
    KyNetHubMachine a(hub, 2);
    KyNetPeer* peer = HostWithParty(a);
    ASSERT_TRUE(voice->IsStarted());
    EXPECT_TRUE(voice->IsPlayerActive(a.id));
    EXPECT_FALSE(voice->IsPlayerActive(localId));

    const uint8_t chunk[5] = {1, 2, 3, 4, 5};
    a.sink.systemMessages.clear();
    EXPECT_EQ(voice->SendVoice(chunk, sizeof(chunk)), 1);
    Frames(&a, 4);
    const std::vector<uint8_t> sent = a.sink.LastSystem(PlatformKyNetVoice::kMsgVoiceData);
    ASSERT_EQ(sent.size(), 11u);
    EXPECT_EQ(sent[4], 5);
    EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 6, sent.end()), std::vector<uint8_t>(chunk, chunk + 5));

    Send(a, peer, PartyRoomVoiceData(7));
    EXPECT_EQ(voice->GetReceivedVoiceBytes(a.id), 7u);
    // A length past the message is dropped.
    std::vector<uint8_t> lying = PartyRoomVoiceData(7);
    lying[4] = 200;
    Send(a, peer, lying);
    EXPECT_EQ(voice->GetReceivedVoiceBytes(a.id), 7u);
    // Players of another role are not heard.
    Session()->FindPlayerByOnlineId(a.id)->AddRole(9, true);
    EXPECT_FALSE(Platform()->SharesRoleWithLocalPlayers(a.id));
    Send(a, peer, PartyRoomVoiceData(7));
    EXPECT_EQ(voice->GetReceivedVoiceBytes(a.id), 7u);
    // Muting a player mutes its machine's voice.
    IKyNetPlayer* remote = Session()->FindPlayerByOnlineId(a.id);
    EXPECT_FALSE(remote->IsMuted());
    remote->ToggleMute();
    EXPECT_TRUE(voice->GetPlayerMuting(a.id));
    EXPECT_TRUE(remote->IsMuted());
    // Talking reaches the member's player.
    PlatformKyNetSession::Callback_SetPlayerIsTalkingByMemberId(a.id, true);
    EXPECT_TRUE(Session()->FindPlayerByOnlineId(a.id)->IsTalking());
    // The machine's last player leaving makes its voice inactive.
    Session()->RemoveAllPlayersWithMemberId(a.id);
    EXPECT_FALSE(voice->IsPlayerActive(a.id));
    net->EndVoice();
    EXPECT_FALSE(voice->IsStarted());
}

// The lobby check goes into the game room every 2 s in the lobby and in
// play, also with nobody else there.
TEST_F(PartyRoomSessionTest, TheLobbyCheckRunsEveryTwoSeconds)
{
    Host(4);
    const uint64_t room = Session()->GetRoomId();
    auto checks = [&]() {
        int n = 0;
        for (uint32_t chatId = 1; chatId < 200; ++chatId)
        {
            uint8_t bytes[16];
            uint64_t sender = 0;
            uint32_t type = 0;
            if (Lobbies().GetLobbyChatEntry(room, chatId, &sender, bytes, sizeof(bytes), &type) == 4 &&
                bytes[3] == PlatformKyNetSession::kLobbyChatCheck)
                ++n;
        }
        return n;
    };
    const int before = checks();
    Step(nullptr, 20, 0.5f);
    EXPECT_EQ(checks() - before, 5);
    Session()->StartGame();
    Step(nullptr, 4, 0.5f);
    EXPECT_EQ(checks() - before, 6);
}

// Time-outs wait for the next update; two of one peer are both handled, and
// a host that lost a client kicks it with reason 2. While leaving nothing
// is done.
TEST_F(PartyRoomSessionTest, PeerTimeOutsAreHandledAtTheNextUpdate)
{
    KyNetHubMachine a(hub, 2);
    HostWithParty(a);
    PartyRoomChatCounter chat;
    chat.lobbies = &RemoteLobbies(a.id);
    chat.lobbies->SetListener(&chat);
    KyNetPeer* hostSide = Session()->GetTransport()->FindPeerByPeerId(a.id, false);
    ASSERT_NE(hostSide, nullptr);
    Platform()->OnPeerTimedOut(hostSide);
    Platform()->OnPeerTimedOut(hostSide);
    EXPECT_EQ(Platform()->GetPeerTimeOutList().size(), 2u);
    EXPECT_EQ(chat.Count(PlatformKyNetSession::kLobbyChatKick), 0);
    Frames(&a, 3);
    EXPECT_TRUE(Platform()->GetPeerTimeOutList().empty());
    EXPECT_EQ(log.Count("calling time out method on peer"), 2);
    ASSERT_EQ(chat.Count(PlatformKyNetSession::kLobbyChatKick), 2);
    EXPECT_EQ(chat.entries.back()[12], PlatformKyNetSession::kKickTimedOut);
    EXPECT_EQ(log.Count("Kicking a a client because I am the host and they timed out with me"), 2);
}

TEST_F(PartyRoomSessionTest, ATimeOutWhileLeavingIsDropped)
{
    KyNetHubMachine a(hub, 2);
    HostWithParty(a);
    KyNetPeer* hostSide = Session()->GetTransport()->FindPeerByPeerId(a.id, false);
    ASSERT_NE(hostSide, nullptr);
    Session()->ChangeKyNetState(KYNET_STATE_SESSION_LEAVING, 0);
    Platform()->OnPeerTimedOut(hostSide);
    Frames(nullptr, 1);
    EXPECT_TRUE(Platform()->GetPeerTimeOutList().empty());
    EXPECT_EQ(log.Count("Kicking a a client"), 0);
    EXPECT_EQ(log.Count("Leaving session because"), 0);
}

// A client that loses the host's peer leaves (offline with its local
// players, the keep-local-players setting).
TEST(PartyRoomTimeOut, AClientThatLosesTheHostLeaves)
{
    KyNetConfig config;
    config.flags[0] = 1;
    LobbySessionHelper t(config);
    KyNetHubMachine host(t.hub, 5);
    t.JoinThrough(host, t.RemoteRoom(host));
    KyNetPeer* hostPeer = t.Session()->GetTransport()->FindPeerByPeerId(host.id, false);
    ASSERT_NE(hostPeer, nullptr);
    t.Platform()->OnPeerTimedOut(hostPeer);
    t.Step(nullptr, 1, 0.016f);
    EXPECT_EQ(t.log.Count("Leaving session because I timed out with host peer"), 1);
    EXPECT_EQ(t.Session()->GetSessionType(), uint32_t(KYNET_SESSIONTYPE_LOCAL));
    EXPECT_EQ(t.net->GetState(), uint32_t(KYNET_STATE_SESSION_LOBBY));
    ASSERT_EQ(t.net->GetPlayerCount(), 1);
    EXPECT_TRUE(t.net->GetPlayer(0)->IsLocal());
}

// When the game room's owner changes in the lobby, the new owner's player
// becomes the host; while joining, the session ends instead.
TEST_F(PartyRoomSessionTest, TheRoomsNewOwnerBecomesTheHost)
{
    net->DefineRole(0, "default", 3);
    KyNetHubMachine host(hub, 5);
    const uint64_t room = RemoteRoom(host);
    JoinThrough(host, room);
    ASSERT_FALSE(net->IsHost());
    callbacks.events.clear();
    RemoteLobbies(host.id).LeaveLobby(room);
    Step(&host, 3, 0.016f);
    EXPECT_EQ(Lobbies().GetLobbyOwner(room), localId);
    EXPECT_EQ(log.Count("Host change detected"), 1);
    EXPECT_TRUE(net->IsHost());
    ASSERT_NE(net->GetHostPlayer(), nullptr);
    EXPECT_TRUE(net->GetHostPlayer()->IsLocal());
    EXPECT_EQ(callbacks.Count("newhost"), 1);
    EXPECT_EQ(Platform()->GetGameRoomOwner(), localId);
    EXPECT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_LOBBY));
    // The new host keeps the room's role counts.
    EXPECT_STRNE(Lobbies().GetLobbyData(room, "xxKNRoleAttrxxdefault"), "");
}

TEST_F(PartyRoomSessionTest, AnOwnerChangeWhileJoiningEndsTheSession)
{
    KyNetHubMachine host(hub, 5);
    const uint64_t room = RemoteRoom(host);
    Invite(room);
    Step(&host, 20, 0.016f);
    ASSERT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_JOINING));
    ASSERT_FALSE(Platform()->IsHostMigrationAllowed());
    callbacks.events.clear();
    RemoteLobbies(host.id).LeaveLobby(room);
    Step(&host, 3, 0.016f);
    EXPECT_EQ(log.Count("Host changed during which host migration is not allowed. Shutting down"), 1);
    EXPECT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_IDLE));
    const std::vector<std::string> expected = {"state 9 10", "state 0 0"};
    std::vector<std::string> states;
    for (const std::string& e : callbacks.events)
        if (e.rfind("state", 0) == 0)
            states.push_back(e);
    EXPECT_EQ(states, expected);
    EXPECT_FALSE(Lobbies().IsInLobby(room));
}

// A new owner without a player is only noted, once.
TEST_F(PartyRoomSessionTest, ANewOwnerWithoutAPlayerIsNotedOnce)
{
    KyNetHubMachine host(hub, 5), stranger(hub, 6);
    const uint64_t room = RemoteRoom(host);
    RemoteLobbies(stranger.id).JoinLobby(room);
    Step(&host, 5, 0.016f);
    stranger.endpoint.AcceptP2PSessionWithUser(localId);
    stranger.transport.AddPeerByPeerId(localId)->AddRemoteId(localId);
    // The join probes the stranger too, which answers.
    Invite(room);
    Step(&host, 20, 0.016f);
    Answer(host, KYNET_ERROR_OK);
    SendFromHost(host, AllPlayers(host, {}));
    for (int i = 0; i < 200 && net->GetState() != KYNET_STATE_SESSION_LOBBY; ++i)
    {
        Step(&host, 1, 0.05f);
        stranger.transport.Update(0.05f);
    }
    ASSERT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_LOBBY));
    RemoteLobbies(host.id).LeaveLobby(room);
    Step(&host, 3, 0.016f);
    ASSERT_EQ(Lobbies().GetLobbyOwner(room), stranger.id);
    EXPECT_EQ(log.Count("I was testing for new host but can't find the lobby owner in player list."), 1);
    EXPECT_EQ(Platform()->GetGameRoomOwner(), stranger.id);
    Platform()->CheckForNewHostMigration();
    EXPECT_EQ(log.Count("Host change detected"), 1);
    EXPECT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_LOBBY));
}

// A party member follows its leader: into the party room it names, and to
// the game room it names (handed to the session manager to join).
TEST_F(PartyRoomSessionTest, PartyMembersFollowTheirLeader)
{
    KyNetHubMachine leader(hub, 5);
    const uint64_t room = RemoteRoom(leader);
    JoinThrough(leader, room);
    Session()->CreatePartyFromSession();
    // The leader's party room.
    PlatformOnlineLobbies& leaderLobbies = RemoteLobbies(leader.id);
    leaderLobbies.CreateLobby(PlatformOnlineLobbies::kLobbyTypeInvisible, 6);
    leaderLobbies.Update(0.0f);
    const uint64_t partyRoom = listener.created;
    ASSERT_TRUE(PlatformOnlineLobbies::IsLobbyId(partyRoom));
    auto follow = [&](uint64_t target, bool gameRoom, int32_t key) {
        std::vector<uint8_t> msg(20);
        KyNetSystemMsg::Init(msg.data(), kKyNetMsgPlatformJoinSession);
        KyNetBytes::PutU64(msg.data() + 4, target);
        KyNetBytes::PutU32(msg.data() + 12, uint32_t(key));
        msg[16] = gameRoom ? 1 : 0;
        SendFromHost(leader, msg);
        Step(&leader, 10, 0.016f);
    };
    follow(partyRoom, false, 4);
    EXPECT_EQ(Platform()->GetPartyRoomId(), partyRoom);
    EXPECT_TRUE(Lobbies().IsLobbyMember(partyRoom, localId));
    const uint64_t next = PlatformOnlineLobbies::MakeLobbyId(999);
    follow(next, true, 5);
    EXPECT_EQ(callbacks.Count("remotejoin " + std::to_string(next) + " 5"), 1);
}

// The invite dialog carries the game room's connect string; without a room
// there is nothing to invite to.
TEST_F(PartyRoomSessionTest, TheInviteDialogNamesTheGameRoom)
{
    uint32_t dialog = 9;
    Host(4);
    ASSERT_EQ(Platform()->GetInviteDialogState(dialog), 0);
    EXPECT_EQ(dialog, 0u);
    EXPECT_EQ(Platform()->ShowInviteDialog(), 1);  // the platform is not running
    char folder[] = "/tmp/ky_invite_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ASSERT_TRUE(PlatformOnline::Init(folder));
    ASSERT_EQ(Platform()->ShowInviteDialog(), 0);
    EXPECT_EQ(std::string(PlatformOnlineFriends::GetLastInviteConnectString()),
              "+connect_lobby " + std::to_string(Session()->GetRoomId()) + " -in_game_invite");
    Platform()->GetInviteDialogState(dialog);
    EXPECT_EQ(dialog, 2u);  // no overlay: over at once
    net->LeaveGame(0);
    EXPECT_EQ(Platform()->ShowInviteDialog(), 1);
    PlatformOnline::Shutdown();
    std::filesystem::remove_all(folder);
}
