#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "KyNetSessionTestSupport.h"

namespace
{
struct SessionTest : ::testing::Test, KyNetSessionFixture
{
};
}  // namespace

TEST_F(SessionTest, HostAnswersJoinRequestsAndAddsThePlayer)
{
    Host(2);
    EXPECT_TRUE(net->IsHost());
    ASSERT_EQ(net->GetPlayerCount(), 1);
    EXPECT_TRUE(net->GetHostPlayer()->IsLocal());
    const uint64_t room = Session()->GetRoomId();
    EXPECT_TRUE(PlatformOnlineLobbies::IsLobbyId(room));
    EXPECT_EQ(Lobbies().GetLobbyOwner(room), localId);

    KyNetHubMachine remote(hub, 2);
    KyNetPeer* peer = Contact(remote);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> request;
        uint8_t result;
    };
    const Case refused[] = {
        {"other room", JoinRequest(room + 1, remote, 1), KYNET_ERROR_DENIED},
        {"no players", JoinRequest(room, remote, 1, 0), KYNET_ERROR_DENIED},
        {"another machine's player", JoinRequest(room, remote, 1, 1, localId + 77), KYNET_ERROR_DENIED},
        {"more than the room holds", JoinRequest(room, remote, 1, 2), KYNET_ERROR_SESSION_FULL},
    };
    for (const Case& c : refused)
    {
        remote.sink.systemMessages.clear();
        Send(remote, peer, c.request);
        const std::vector<uint8_t> resp = remote.sink.LastSystem(kKyNetMsgJoinSessionResp);
        ASSERT_EQ(resp.size(), 428u) << c.name;
        EXPECT_EQ(resp[419], c.result) << c.name;
    }
    // Accepted: a reservation, then the player on the join session message.
    remote.sink.systemMessages.clear();
    Send(remote, peer, JoinRequest(room, remote, 7));
    std::vector<uint8_t> resp = remote.sink.LastSystem(kKyNetMsgJoinSessionResp);
    ASSERT_EQ(resp.size(), 428u);
    EXPECT_EQ(resp[419], 0);
    EXPECT_EQ(resp[414], 2);
    EXPECT_EQ(KyNetBytes::GetU16(resp.data() + 412), 7u);
    EXPECT_EQ(Session()->GetReservationMgr()->GetReservationCount(), 1);
    // Six players: no answer at all.
    remote.sink.systemMessages.clear();
    Send(remote, peer, JoinRequest(room, remote, 1, 6));
    EXPECT_TRUE(remote.sink.LastSystem(kKyNetMsgJoinSessionResp).empty());
    EXPECT_EQ(log.Count("invalid number of players joining (6)"), 1);
    // A repeated request keeps its place instead of being refused as full.
    Send(remote, peer, JoinRequest(room, remote, 7));
    resp = remote.sink.LastSystem(kKyNetMsgJoinSessionResp);
    EXPECT_EQ(resp[419], 0);
    EXPECT_EQ(resp[414], 2);

    std::vector<uint8_t> join(412);
    KyNetSystemMsg::Init(join.data(), kKyNetMsgJoinSession);
    std::memcpy(join.data() + 4, resp.data() + 4, 408);
    Send(remote, peer, join);
    ASSERT_EQ(net->GetPlayerCount(), 2);
    EXPECT_EQ(Session()->GetReservationMgr()->GetReservationCount(), 0);
    EXPECT_EQ(net->GetPlayer(1)->GetSessionUserIndex(), 2);
    EXPECT_FALSE(net->GetPlayer(1)->IsLocal());
    EXPECT_EQ(callbacks.Count("joined 2"), 1);
    // The newcomer learns every player and the properties.
    const std::vector<uint8_t> all = remote.sink.LastSystem(kKyNetMsgAllPlayers);
    ASSERT_EQ(all.size(), 1364u);
    EXPECT_EQ(all[532], 2);
    EXPECT_EQ(all[533], 1);
    EXPECT_EQ(KyNetBytes::GetU32(all.data() + 536 + 816), 2u);
    KyNetPlayerRecord first;
    first.Read(all.data() + 4);
    EXPECT_EQ(first.onlineId, localId);
    EXPECT_EQ(first.flags & 0x02, 0x02);  // host

    // A late copy of the request for a player who is in already: answered
    // with its index and no reservation, so nothing expires and drops it.
    Send(remote, peer, JoinRequest(room, remote, 8));
    resp = remote.sink.LastSystem(kKyNetMsgJoinSessionResp);
    EXPECT_EQ(resp[419], 0);
    EXPECT_EQ(resp[414], 2);
    EXPECT_EQ(Session()->GetReservationMgr()->GetReservationCount(), 0);
    net->Update(20.0f);
    Frames(&remote, 2);
    EXPECT_EQ(log.Count("Reservation has expired"), 0);
    EXPECT_EQ(net->GetPlayerCount(), 2);
    EXPECT_TRUE(Session()->GetReservationMgr()->IsSessionIdInUse(2));
}

TEST_F(SessionTest, ClientsMayOnlyDoWhatTheirRoleAllows)
{
    Host(4);
    KyNetHubMachine remote(hub, 2);
    KyNetPeer* peer = Contact(remote);
    ASSERT_EQ(Join(remote, peer), 2);
    log.Clear();

    // Host-only messages from a client are ignored and logged.
    std::vector<uint8_t> props(828);
    KyNetSystemMsg::Init(props.data(), kKyNetMsgSessionProps);
    KyNetBytes::PutU32(props.data() + 4 + 816, 6);
    Send(remote, peer, props);
    EXPECT_EQ(Session()->GetSessionProps()->GetMaxSlots(), 4u);
    EXPECT_EQ(log.Count("Ignoring session properties from a peer that is not the host"), 1);

    std::vector<uint8_t> state(6);
    KyNetSystemMsg::Init(state.data(), kKyNetMsgStateChange);
    state[4] = KYNET_STATE_SESSION_IDLE;
    state[5] = 1;
    Send(remote, peer, state);
    EXPECT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_LOBBY));
    EXPECT_EQ(log.Count("Ignoring a state change from a peer that is not the host"), 1);

    std::vector<uint8_t> newHost(12);
    KyNetSystemMsg::Init(newHost.data(), kKyNetMsgNewHost);
    KyNetBytes::PutU64(newHost.data() + 4, remote.id);
    Send(remote, peer, newHost);
    EXPECT_TRUE(net->IsHost());

    std::vector<uint8_t> joining(92);
    KyNetSystemMsg::Init(joining.data(), kKyNetMsgPlayerJoining);
    KyNetPlayerRecord fake;
    fake.onlineId = remote.id + 50;
    fake.memberId = remote.id;
    fake.sessionUserIndex = 5;
    fake.Write(joining.data() + 4);
    Send(remote, peer, joining);
    EXPECT_EQ(net->GetPlayerCount(), 2);

    // A client that claims the host's player: its game data and its leaving
    // message for that player are dropped.
    const size_t before = callbacks.data.size();
    const std::vector<uint8_t> game = {0x11, 0x22, 0x33, 0x44};
    Send(remote, peer, game, 1, kKyNetCategoryGame);
    EXPECT_EQ(callbacks.data.size(), before);
    EXPECT_GE(log.Count("from a machine that does not hold it"), 1);
    std::vector<uint8_t> leaving(20);
    KyNetSystemMsg::Init(leaving.data(), kKyNetMsgPlayerLeaving);
    KyNetBytes::PutU64(leaving.data() + 4, localId);
    leaving[12] = 1;
    Send(remote, peer, leaving);
    EXPECT_EQ(net->GetPlayerCount(), 2);

    // Its own player's data is delivered to the local player.
    Send(remote, peer, game, 2, kKyNetCategoryGame);
    ASSERT_EQ(callbacks.data.size(), before + 1);
    EXPECT_EQ(callbacks.data.back(), game);

    // Short system messages are dropped before any handler reads them.
    std::vector<uint8_t> shortAll(1364);
    KyNetSystemMsg::Init(shortAll.data(), kKyNetMsgAllPlayers);
    shortAll.resize(600);
    Send(remote, peer, shortAll);
    EXPECT_EQ(log.Count("System message 9 of 600 bytes is shorter than its 1364; dropped"), 1);

    // Its own player's leaving is taken.
    KyNetBytes::PutU64(leaving.data() + 4, remote.id);
    leaving[12] = 2;
    Send(remote, peer, leaving);
    EXPECT_EQ(net->GetPlayerCount(), 1);
    EXPECT_EQ(callbacks.Count("leaving 2"), 1);
}

TEST_F(SessionTest, ReliableMessagesOfAnEarlyPacketWaitForTheirTurn)
{
    Host(4);
    KyNetHubMachine remote(hub, 2);
    KyNetPeer* peer = Contact(remote);
    ASSERT_EQ(Join(remote, peer), 2);
    KyNetPeer* hostSide = Session()->GetTransport()->FindPeerByPeerId(remote.id, false);
    ASSERT_NE(hostSide, nullptr);
    // The remote machine falls silent, so that only the packets below arrive.
    Frames(nullptr, 3);
    const uint32_t expected = hostSide->GetExpectedReliableId();

    // A packet ahead of a missing one: its ping is answered at once, the
    // ready message waits for the gap to close.
    std::vector<uint8_t> ready(6);
    KyNetSystemMsg::Init(ready.data(), kKyNetMsgPlayerReady);
    ready[4] = 2;
    ready[5] = 1;
    std::vector<uint8_t> ping(12);
    KyNetSystemMsg::Init(ping.data(), kKyNetMsgPing);
    auto build = [](uint32_t id, const std::vector<std::vector<uint8_t>>& msgs, uint8_t sender) {
        KyNetPacket* p = KyNetPacket::Create(1200);
        for (const auto& m : msgs)
            p->WriteMessage(0, true, sender, 0, 1, m.data(), uint32_t(m.size()));
        p->PrepareForSend(id, true);
        KyNetPacket* in = KyNetPacket::CreatePacketFromNetwork(p->GetBytes(), p->GetSize());
        KyNetPacket::Destroy(p);
        return in;
    };
    hostSide->QueueIncomingPacket(build(expected + 2, {ready, ping}, 2));
    const uint64_t pongsBefore = hub.GetSentCount();
    Frames(nullptr, 1);
    EXPECT_FALSE(net->GetPlayer(1)->IsReady());
    EXPECT_GT(hub.GetSentCount(), pongsBefore);
    hostSide->QueueIncomingPacket(build(expected, {}, 2));
    Frames(nullptr, 1);
    EXPECT_TRUE(net->GetPlayer(1)->IsReady());
}

TEST_F(SessionTest, StateChecksAndStateMachine)
{
    KyNetSessionFixture& f = *this;
    KyNetInviteInfo invite;
    invite.lobbyId = PlatformOnlineLobbies::MakeLobbyId(5);
    ASSERT_EQ(f.net->JoinGameFromInviteInfo(0, invite), 0);
    EXPECT_EQ(f.net->GetState(), uint32_t(KYNET_STATE_SESSION_JOINING));
    // Busy: no hosting, joining or searching now.
    EXPECT_EQ(f.net->HostSession(0, 1, nullptr), 1);
    EXPECT_EQ(KyNetLastError::Get(), uint32_t(KYNET_ERROR_IS_BUSY));
    EXPECT_EQ(log.Count("KYNET is not in idle or initialized mode so cannot host a session! Current mode: 2"), 1);
    EXPECT_EQ(f.net->JoinGameFromInviteInfo(0, invite), 1);
    // A client may not set the room's properties.
    EXPECT_EQ(f.net->SetSessionProp(0, 1), 1);

    KyNetSessionBase* session = Session();
    // The same state again still tells the game.
    const size_t before = callbacks.states.size();
    session->ChangeKyNetState(KYNET_STATE_SESSION_JOINING, 0);
    EXPECT_EQ(callbacks.states.size(), before + 1);
    // A search cannot start while joining; lobby mode is refused with a warning.
    EXPECT_EQ(session->StartSessionLobby(), 0);
    EXPECT_EQ(log.Count("Cannot switch to lobby mode yet because KYNET is occupado"), 1);
    // An error out of the unused state 5 is reported and still told.
    session->ChangeKyNetState(5, 0);
    session->ChangeKyNetState(KYNET_STATE_SESSION_IDLE, KYNET_ERROR_SYSTEM_ERROR);
    EXPECT_EQ(log.Count("Unhandled state of type 5"), 1);
    EXPECT_EQ(callbacks.events.back(), "state 0 9");

    // A local session without players leaves straight to idle.
    session->SetSessionType(KYNET_SESSIONTYPE_LOCAL);
    EXPECT_EQ(session->LeaveSession(0), 0);
    EXPECT_EQ(f.net->GetState(), uint32_t(KYNET_STATE_SESSION_IDLE));

    // Join records: 5 players are accepted, 6 refused.
    session->SetSessionType(1);
    KyNetJoinRequestRecord record;
    record.count = 6;
    EXPECT_EQ(session->KyNetSessionBase::JoinSessionWithJoinCodeData(record, 0), 1);
    EXPECT_EQ(log.Count("Invalid number of joining players (6)"), 1);
    record.count = 5;
    EXPECT_EQ(session->KyNetSessionBase::JoinSessionWithJoinCodeData(record, 0), 0);
}

TEST_F(SessionTest, SlotsStayPackedAndTheHostMovesWithinAMachine)
{
    Host(6);
    KyNetSessionBase* session = Session();
    auto add = [&](uint64_t id, uint64_t member, uint8_t index, bool local, int32_t lui) {
        KyNetPlayerInfo info;
        info.onlineId = id;
        info.memberId = member;
        info.sessionUserIndex = index;
        info.localUserIndex = lui;
        info.flags = local ? KyNetPlayerBase::kFlagLocal : 0;
        KyNetPlayerBase* player = nullptr;
        EXPECT_EQ(session->AddPlayerToSession(player, info, true, true), 0);
        return player;
    };
    const uint64_t other = PlatformOnline::MakeIndividualUserId(8);
    KyNetPlayerBase* guest = add(localId + 100, localId, 2, true, 1);
    KyNetPlayerBase* remote = add(other, other, 3, false, 0);
    // A remote player without a peer gets one keyed by its machine's id.
    ASSERT_NE(remote->GetPeer(), nullptr);
    EXPECT_EQ(remote->GetPeer()->GetPeerId(), other);
    EXPECT_EQ(log.Count("Creating an empty peer for now"), 1);

    // Removing the first of three shifts the others down; indices stay.
    IKyNetPlayer* host = net->GetHostPlayer();
    ASSERT_EQ(net->GetPlayer(0), host);
    callbacks.events.clear();
    ASSERT_EQ(session->RemovePlayerFromMemory(host), 0);
    EXPECT_EQ(net->GetPlayer(0), guest);
    EXPECT_EQ(net->GetPlayer(1), remote);
    EXPECT_EQ(remote->GetSessionUserIndex(), 3);
    // The host's guest on the same machine becomes the host player.
    EXPECT_EQ(net->GetHostPlayer(), guest);
    EXPECT_TRUE(net->IsHost());
    EXPECT_EQ(callbacks.Count("newhost 2"), 1);
    EXPECT_EQ(session->RemovePlayerFromMemory(host), 1);

    // Cycling index 3 moves it to 4; cycling 6 wraps to 1.
    session->CycleSessionIndex(3);
    EXPECT_EQ(remote->GetSessionUserIndex(), 4);
    EXPECT_TRUE(session->GetReservationMgr()->IsSessionIdInUse(4));
    EXPECT_FALSE(session->GetReservationMgr()->IsSessionIdInUse(3));
    KyNetPlayerBase* sixth = add(other + 1, other, 6, false, 1);
    session->CycleSessionIndex(6);
    EXPECT_EQ(sixth->GetSessionUserIndex(), 1);
    EXPECT_EQ(net->GetPlayerCount(), 3);
    EXPECT_EQ(net->GetLocalPlayerByUserIndex(1), guest);
    EXPECT_EQ(session->GetPlayerBySessionIndex(250), guest);
}

TEST_F(SessionTest, PlayersSendAndNeutraliseMarkup)
{
    Host(4);
    KyNetPlayerBase* local = static_cast<KyNetPlayerBase*>(net->GetPlayer(0));
    local->SetName("a^b(x ^B(y ^c(z ^b");
    EXPECT_STREQ(local->GetName(), "a b(x  B(y ^c(z ^b");
    local->SetName(std::string(60, 'n').c_str());
    EXPECT_EQ(std::strlen(local->GetName()), 48u);

    KyNetHubMachine remote(hub, 2);
    KyNetPeer* peer = Contact(remote);
    ASSERT_EQ(Join(remote, peer), 2);
    remote.sink.delivered.clear();
    callbacks.data.clear();
    const uint8_t data[4] = {1, 2, 3, 4};
    ASSERT_EQ(local->SendData(nullptr, data, 4, kKyNetSendReliable), 0);
    Frames(&remote, 4);
    ASSERT_EQ(remote.sink.delivered.size(), 1u);   // the other machine
    ASSERT_EQ(callbacks.data.size(), 1u);          // and this one's own copy
    EXPECT_EQ(callbacks.dataReceivers[0], local);
    // A send flag the message header has no room for is refused.
    EXPECT_EQ(local->SendData(nullptr, data, 4, kKyNetSendReliable | 0x8), 1);
    EXPECT_EQ(log.Count("hold bits a message header cannot carry"), 1);

    // A remote player's ready flag changes locally only.
    KyNetPlayerBase* other = static_cast<KyNetPlayerBase*>(net->GetPlayer(1));
    const uint64_t sent = hub.GetSentCount();
    other->SetReady(true);
    EXPECT_TRUE(other->IsReady());
    EXPECT_EQ(hub.GetSentCount(), sent);

    // Via the host, on the hosting machine, to a player without a peer.
    KyNetPlayerInfo info;
    info.onlineId = PlatformOnline::MakeIndividualUserId(9);
    info.sessionUserIndex = 3;
    KyNetPlayerBase* ghost = nullptr;
    ASSERT_EQ(Session()->AddPlayerToSession(ghost, info, true, false), 0);
    ghost->SetPeer(nullptr);
    EXPECT_EQ(local->SendData(ghost, data, 4, kKyNetSendViaHost), 1);
    EXPECT_EQ(log.Count("Failed to figure out how to send via host"), 1);
}

TEST(PlatformKyNet, CommandLineInvites)
{
    struct Case
    {
        const char* text;
        bool found;
        uint64_t lobby;
        uint8_t notInGame;
    };
    const Case cases[] = {
        {"+connect_lobby 109775241058543776 -in_game_invite", true, 109775241058543776ull, 0},
        {"+connect_lobby 109775241058543776", true, 109775241058543776ull, 1},
        {"-x +connect_lobby 42 -y", true, 42, 1},
        {"+connect_lobby", false, 0, 0},
        {"+connect_lobby 12abc", false, 0, 0},
        {"", false, 0, 0},
    };
    KyNetPoolScope pool;
    KyNetRecordingCallbacks callbacks;
    PlatformOnlineHub hub;
    PlatformOnlineHubEndpoint endpoint(hub, PlatformOnline::MakeIndividualUserId(1));
    IKyNet* net = nullptr;
    PlatformKyNet::Create(&callbacks, KyNetConfig(), net, &endpoint);
    for (const Case& c : cases)
    {
        KyNetInviteInfo info;
        EXPECT_EQ(net->GetInviteInfoFromCommandLine(info, 77, c.text), c.found) << c.text;
        if (c.found)
        {
            EXPECT_EQ(info.lobbyId, c.lobby);
            EXPECT_EQ(info.userId, 77u);
            EXPECT_EQ(info.notInGame, c.notInGame);
        }
    }
    KyNetInviteInfo info;
    EXPECT_FALSE(net->GetInviteInfoFromCommandLine(info, 77, nullptr));
    net->Destroy();
}

TEST_F(SessionTest, LeaveTypesKeepWhomTheyShould)
{
    struct Case
    {
        uint32_t type;
        int playersLeft;  // right after LeaveSession
        uint32_t finalState;
    };
    const Case cases[] = {{0, 0, KYNET_STATE_SESSION_IDLE},
                          {1, 1, KYNET_STATE_SESSION_LOBBY},
                          {2, 2, KYNET_STATE_SESSION_LOBBY}};
    for (const Case& c : cases)
    {
        KyNetSessionFixture f;
        f.Host(6);
        KyNetHubMachine party(f.hub, 2);
        KyNetPeer* peer = f.Contact(party);
        ASSERT_EQ(f.Join(party, peer), 2);
        f.Session()->CreatePartyFromSession();
        KyNetPlayerInfo info;
        info.onlineId = PlatformOnline::MakeIndividualUserId(9);
        info.memberId = info.onlineId;
        info.sessionUserIndex = 3;
        KyNetPlayerBase* outsider = nullptr;
        ASSERT_EQ(f.Session()->AddPlayerToSession(outsider, info, true, false), 0);
        KyNetLastError::Set(KYNET_ERROR_REMOVED);

        const uint64_t room = f.Session()->GetRoomId();
        EXPECT_EQ(f.net->LeaveGame(c.type), 0) << c.type;
        // The last local player's leaving leaves the game room at once; the
        // other machines learn it from the room.
        EXPECT_EQ(f.net->GetState(), c.finalState) << c.type;
        EXPECT_EQ(f.net->GetPlayerCount(), c.playersLeft) << c.type;
        EXPECT_EQ(f.Session()->GetRoomId(), 0u) << c.type;
        if (c.type == 2)
        {
            EXPECT_EQ(KyNetLastError::Get(), 0u);
        }
        f.Frames(&party, 5);
        EXPECT_FALSE(f.RemoteLobbies(party.id).IsLobbyMember(room, f.localId)) << c.type;
        // Only a leave that keeps the party keeps talking to the party.
        EXPECT_EQ(f.endpoint.IsSessionAccepted(party.id), c.type == 2) << c.type;
        EXPECT_EQ(f.Session()->GetSessionType() == KYNET_SESSIONTYPE_LOCAL, c.type != 2) << c.type;
    }
    KyNetLastError::Set(0);
}

// Random system messages of every id and size from a joined client: nothing
// is read past a message, nothing crashes, the host keeps its room.
TEST_F(SessionTest, FuzzSystemMessagesFromAClient)
{
    Host(4);
    KyNetHubMachine remote(hub, 2);
    KyNetPeer* peer = Contact(remote);
    ASSERT_EQ(Join(remote, peer), 2);
    std::mt19937 random(77);
    for (int iteration = 0; iteration < 1500; ++iteration)
    {
        const uint8_t id = uint8_t(random() % 24);
        const uint32_t full = KyNetSystemMsg::GetSize(id) + 8;
        std::vector<uint8_t> msg(full);
        for (uint8_t& b : msg)
            b = uint8_t(random());
        KyNetBytes::PutU32(msg.data(), KyNetSystemMsg::MakeHeader(id, full));
        if (random() % 3 == 0)
            msg.resize(random() % full);
        if (msg.empty())
            msg.push_back(0);
        // Keep the client's own leaving out: it would end the test early.
        if (id == kKyNetMsgPlayerLeaving && msg.size() > 12)
            msg[12] = 1;
        peer->AddOutgoingMsg(kKyNetCategorySystem, true, uint8_t(random() % 8), uint8_t(random() % 8), 1, msg.data(),
                             uint32_t(msg.size()));
        if (iteration % 8 == 0)
            Frames(&remote, 1);
    }
    Frames(&remote, 20);
    EXPECT_TRUE(net->IsHost());
    EXPECT_GE(net->GetPlayerCount(), 1);
    EXPECT_TRUE(net->GetPlayer(0)->IsLocal());
    EXPECT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_LOBBY));
}

TEST(KyNetRecords, ByteLayoutsRoundTrip)
{
    KyNetJoinRequestRecord request;
    request.count = 2;
    request.entries[1].onlineId = 0x1122334455667788ull;
    request.entries[1].memberId = 0x99aabbccddeeff00ull;
    request.entries[1].localUserIndex = -1;
    request.entries[1].roleType = 3;
    request.entries[1].roleCount = 2;
    request.entries[1].entryFlag = 1;
    KyNetCopyName(request.entries[1].name, std::string(60, 'q').c_str());
    request.entries[1].lastFlag = 9;
    uint8_t bytes[KyNetJoinRequestRecord::kSize];
    request.Write(bytes);
    const uint8_t* entry = bytes + 8 + 80;
    EXPECT_EQ(KyNetBytes::GetU32(bytes), 2u);
    EXPECT_EQ(KyNetBytes::GetU64(entry), 0x1122334455667788ull);
    EXPECT_EQ(KyNetBytes::GetU64(entry + 8), 0x99aabbccddeeff00ull);
    EXPECT_EQ(KyNetBytes::GetU32(entry + 16), 0xffffffffu);
    EXPECT_EQ(KyNetBytes::GetU32(entry + 20), 3u);
    EXPECT_EQ(entry[24], 2);
    EXPECT_EQ(entry[25], 1);
    EXPECT_EQ(entry[26], 'q');
    EXPECT_EQ(entry[26 + 48], 0);
    EXPECT_EQ(entry[75], 9);
    KyNetJoinRequestRecord back;
    back.Read(bytes);
    EXPECT_EQ(back.entries[1].onlineId, request.entries[1].onlineId);
    EXPECT_EQ(back.entries[1].localUserIndex, -1);
    EXPECT_EQ(std::strlen(back.entries[1].name), 48u);

    KyNetPlayerRecord player;
    player.onlineId = 5;
    player.memberId = 6;
    player.partyLeaderId = 7;
    KyNetCopyName(player.name, "name");
    player.roleType = -1;
    player.roleCount = 1;
    player.sessionUserIndex = 4;
    player.localUserIndex = 2;
    player.natType = 1;
    player.flags = 0x12;
    uint8_t record[KyNetPlayerRecord::kSize];
    std::memset(record, 0xcc, sizeof(record));
    player.Write(record);
    EXPECT_EQ(KyNetBytes::GetU64(record + 16), 7u);
    EXPECT_STREQ(reinterpret_cast<const char*>(record + 24), "name");
    EXPECT_EQ(KyNetBytes::GetU32(record + 76), 0xffffffffu);
    EXPECT_EQ(record[81], 4);
    EXPECT_EQ(record[84], 0x12);
    // A name field without its terminator is cut, never read past.
    std::memset(record + 24, 'x', 49);
    KyNetPlayerRecord read;
    read.Read(record);
    EXPECT_EQ(std::strlen(read.name), 48u);
    EXPECT_EQ(read.sessionUserIndex, 4);

    // Every system message id has its size in its header.
    for (uint32_t id = 0; id < 25; ++id)
    {
        std::vector<uint8_t> msg(KyNetSystemMsg::GetSize(id));
        KyNetSystemMsg::Init(msg.data(), id);
        const uint32_t header = KyNetBytes::GetU32(msg.data());
        EXPECT_EQ(KyNetSystemMsg::HeaderType(header), id);
        EXPECT_EQ(KyNetSystemMsg::HeaderSize(header), msg.size());
    }
    EXPECT_EQ(KyNetSystemMsg::GetSize(kKyNetMsgAllPlayers), 1364u);
    EXPECT_EQ(KyNetSystemMsg::GetSize(kKyNetMsgJoinSessionReq), 428u);
}

// Peer-to-peer sessions are accepted only from members of the session's
// rooms: a machine outside them gets no peer and no answer, and nothing it
// sends reaches the session; a member gets a peer as it enters the room.
TEST_F(SessionTest, PeerSessionsAreAcceptedOnlyFromTheRoomsMembers)
{
    Host(4);
    KyNetP2PBase* transport = Session()->GetTransport();
    KyNetHubMachine outsider(hub, 9);
    outsider.endpoint.AcceptP2PSessionWithUser(localId);
    KyNetPeer* outsiderPeer = outsider.transport.AddPeerByPeerId(localId);
    outsiderPeer->AddRemoteId(localId);
    outsiderPeer->SendPing(1, 0);
    const std::vector<uint8_t> game = {1, 2, 3, 4};
    outsiderPeer->AddOutgoingMsg(kKyNetCategoryGame, true, 0, 0, 1, game.data(), uint32_t(game.size()));
    Send(outsider, outsiderPeer, JoinRequest(Session()->GetRoomId(), outsider, 3));
    EXPECT_EQ(transport->FindPeerByPeerId(outsider.id, false), nullptr);
    EXPECT_TRUE(outsider.sink.LastSystem(kKyNetMsgJoinSessionResp).empty());
    EXPECT_EQ(outsiderPeer->GetConnectState() == 2, false);  // no pong came back
    EXPECT_TRUE(callbacks.data.empty());
    EXPECT_GE(log.Count("Refusing a peer-to-peer session from a machine outside the session's rooms"), 1);
    EXPECT_FALSE(endpoint.IsSessionAccepted(outsider.id));

    // A member of the game room is heard, and joins.
    KyNetHubMachine remote(hub, 2);
    KyNetPeer* peer = Contact(remote);
    EXPECT_EQ(peer->GetConnectState(), 2);
    EXPECT_NE(transport->FindPeerByPeerId(remote.id, false), nullptr);
    ASSERT_EQ(Join(remote, peer), 2);
    KyNetPeer* hostSide = transport->FindPeerByPeerId(remote.id, false);
    ASSERT_NE(hostSide, nullptr);
    EXPECT_TRUE(hostSide->IsInSession());
    EXPECT_EQ(net->GetPlayerCount(), 2);
}

// On this platform a machine's user id is its member id: a new machine's
// request names its own user first, and no machine takes a user another
// machine holds, as a player or as a promised place.
TEST_F(SessionTest, JoinRequestsMayOnlyNameTheSendersOwnUsers)
{
    Host(6);
    const uint64_t room = Session()->GetRoomId();
    KyNetHubMachine a(hub, 2), b(hub, 3);
    KyNetPeer* aToHost = Contact(a);
    KyNetPeer* bToHost = Contact(b);

    // a is promised places for itself and a guest.
    Send(a, aToHost, JoinRequest(room, a, 4, 2));
    std::vector<uint8_t> aResp = a.sink.LastSystem(kKyNetMsgJoinSessionResp);
    ASSERT_EQ(aResp.size(), 428u);
    ASSERT_EQ(aResp[419], KYNET_ERROR_OK);

    // A request naming another user first is refused, from a machine with a
    // peer as from one without.
    std::vector<uint8_t> notFirst = JoinRequest(room, a, 5);
    KyNetBytes::PutU64(notFirst.data() + 12 + 8, a.id + 50);  // first entry's online id
    for (KyNetHubMachine* m : {&a, &b})
    {
        m->sink.systemMessages.clear();
        Send(*m, m == &a ? aToHost : bToHost, notFirst);
        ASSERT_EQ(m->sink.LastSystem(kKyNetMsgJoinSessionResp).size(), 428u);
        EXPECT_EQ(m->sink.LastSystem(kKyNetMsgJoinSessionResp)[419], KYNET_ERROR_DENIED);
    }
    EXPECT_GE(log.Count("does not name the sending machine's own user first"), 1);

    // b names a's user as its own guest while a's place is only promised.
    std::vector<uint8_t> steal = JoinRequest(room, b, 1, 2);
    KyNetBytes::PutU64(steal.data() + 12 + 8 + 80, a.id);
    Send(b, bToHost, steal);
    ASSERT_EQ(b.sink.LastSystem(kKyNetMsgJoinSessionResp).size(), 428u);
    EXPECT_EQ(b.sink.LastSystem(kKyNetMsgJoinSessionResp)[419], KYNET_ERROR_DENIED);

    // Admitted for its own user, b still cannot claim a's promised place.
    ASSERT_EQ(Join(b, bToHost), 4);
    std::vector<uint8_t> claim(412);
    KyNetSystemMsg::Init(claim.data(), kKyNetMsgJoinSession);
    KyNetJoinRequestRecord record;
    record.count = 2;
    record.entries[0].onlineId = b.id;
    record.entries[0].memberId = b.id;
    record.entries[1].onlineId = a.id;
    record.entries[1].memberId = b.id;
    record.Write(claim.data() + 4);
    Send(b, bToHost, claim);
    EXPECT_EQ(Session()->FindPlayerByOnlineId(a.id), nullptr);

    // a claims its own places.
    std::vector<uint8_t> join(412);
    KyNetSystemMsg::Init(join.data(), kKyNetMsgJoinSession);
    std::memcpy(join.data() + 4, aResp.data() + 4, 408);
    Send(a, aToHost, join);
    KyNetPlayerBase* aPlayer = Session()->FindPlayerByOnlineId(a.id);
    ASSERT_NE(aPlayer, nullptr);
    EXPECT_EQ(aPlayer->GetMemberId(), a.id);
    EXPECT_EQ(aPlayer->GetPeer(), Session()->GetTransport()->FindPeerByPeerId(a.id, false));
    EXPECT_EQ(net->GetPlayerCount(), 4);
}

// A message with sender 250 from another machine speaks for that machine's
// own player, and within one packet for the previous message's player; never
// for a player of the receiving machine.
TEST_F(SessionTest, Sender250SpeaksOnlyForTheSendingMachine)
{
    Host(6);
    KyNetHubMachine a(hub, 2), b(hub, 3);
    KyNetPeer* aToHost = Contact(a);
    ASSERT_EQ(Join(a, aToHost, 2), 2);  // a's players: 2 and its guest 3
    KyNetPeer* bToHost = Contact(b);
    ASSERT_EQ(Join(b, bToHost), 4);
    IKyNetPlayer* hostPlayer = net->GetPlayer(0);
    IKyNetPlayer* aFirst = Session()->GetPlayerBySessionIndex(2);
    IKyNetPlayer* aGuest = Session()->GetPlayerBySessionIndex(3);
    ASSERT_NE(aFirst, nullptr);
    ASSERT_NE(aGuest, nullptr);

    // a's ready message under 250: a's player is ready, the host's is not,
    // and the host passes it on under a's index.
    std::vector<uint8_t> ready(6);
    KyNetSystemMsg::Init(ready.data(), kKyNetMsgPlayerReady);
    ready[4] = 1;
    ready[5] = 1;
    Send(a, aToHost, ready, kKyNetSystemUserIndex);
    Frames(&b, 4);
    EXPECT_TRUE(aFirst->IsReady());
    EXPECT_FALSE(hostPlayer->IsReady());
    EXPECT_EQ(b.sink.LastSystemSender(kKyNetMsgPlayerReady), 2);

    struct Case
    {
        std::vector<uint8_t> senders;  // of the messages of one packet
        IKyNetPlayer* expected;        // the last message's sender as the game hears it
    };
    const Case cases[] = {
        {{kKyNetSystemUserIndex}, aFirst},
        {{3, kKyNetSystemUserIndex}, aGuest},
        {{2, kKyNetSystemUserIndex, kKyNetSystemUserIndex}, aFirst},
    };
    for (const Case& c : cases)
    {
        callbacks.dataSenders.clear();
        const uint8_t data[4] = {9, 9, 9, 9};
        for (uint8_t sender : c.senders)
            aToHost->AddOutgoingMsg(kKyNetCategoryGame, true, sender, 0, kKyNetSendReliable, data, 4);
        Frames(&a, 4);
        ASSERT_EQ(callbacks.dataSenders.size(), c.senders.size());
        EXPECT_EQ(callbacks.dataSenders.back(), c.expected);
        for (IKyNetPlayer* from : callbacks.dataSenders)
            EXPECT_NE(from, hostPlayer);
    }
}

// A game message whose handler leaves the session (a kick) frees the players:
// the packet's next message, sent under 250, must not be read as that freed
// player's, nor reach the game for a session it is no longer in.
TEST_F(SessionTest, AHandlerThatLeavesTheSessionEndsThePacketsMessages)
{
    Host(6);
    KyNetHubMachine a(hub, 2);
    KyNetPeer* aToHost = Contact(a);
    ASSERT_EQ(Join(a, aToHost), 2);
    callbacks.dataSenders.clear();
    callbacks.onData = [&] {
        callbacks.onData = nullptr;
        net->LeaveGame(0);
    };
    const uint8_t data[4] = {9, 9, 9, 9};
    aToHost->AddOutgoingMsg(kKyNetCategoryGame, true, 2, 0, kKyNetSendReliable, data, 4);
    aToHost->AddOutgoingMsg(kKyNetCategoryGame, true, kKyNetSystemUserIndex, 0, kKyNetSendReliable, data, 4);
    Frames(&a, 4);
    EXPECT_EQ(callbacks.dataSenders.size(), 1u) << "the second message was read after the session was left";
}

// After a machine's last player left, nothing of the session goes to it, and
// its peer goes after the attach time instead of 20 unanswered resends.
TEST_F(SessionTest, AMachineWhoseLastPlayerLeftIsDetached)
{
    KyNetFakeClock clock;
    Host(4);
    KyNetHubMachine a(hub, 2);
    KyNetPeer* aToHost = Contact(a);
    ASSERT_EQ(Join(a, aToHost), 2);
    KyNetPeer* hostSide = Session()->GetTransport()->FindPeerByPeerId(a.id, false);
    ASSERT_NE(hostSide, nullptr);

    std::vector<uint8_t> leaving(20);
    KyNetSystemMsg::Init(leaving.data(), kKyNetMsgPlayerLeaving);
    KyNetBytes::PutU64(leaving.data() + 4, a.id);
    leaving[12] = 2;
    Send(a, aToHost, leaving);
    ASSERT_EQ(net->GetPlayerCount(), 1);
    EXPECT_FALSE(hostSide->HasFlag(KyNetPeer::kFlagPlayerAttached));
    EXPECT_FALSE(hostSide->HasSessionFlag(KyNetPeer::kSessionFlagMember));

    // A reliable broadcast and a state report no longer reach it.
    a.sink.delivered.clear();
    a.sink.systemMessages.clear();
    const uint8_t data[4] = {1, 2, 3, 4};
    ASSERT_EQ(net->GetPlayer(0)->SendData(nullptr, data, 4, kKyNetSendReliable), 0);
    Session()->ChangeKyNetState(KYNET_STATE_SESSION_LOBBY, 0);
    Frames(&a, 4);
    EXPECT_TRUE(a.sink.delivered.empty());
    EXPECT_TRUE(a.sink.LastSystem(kKyNetMsgRemotePeerKyNetState).empty());

    // The peer goes once the attach time passed, without resends.
    for (int i = 0; i < 40 && Session()->GetTransport()->FindPeerByPeerId(a.id, false); ++i)
    {
        clock.Advance(1.0);
        Frames(nullptr, 1);
    }
    EXPECT_EQ(Session()->GetTransport()->FindPeerByPeerId(a.id, false), nullptr);
    EXPECT_EQ(log.Count("Have not heard from peer resending packet id"), 0);
}

// Each acting error handler logs under its own name.
TEST_F(SessionTest, ErrorHandlersLogUnderTheirOwnNames)
{
    struct Case
    {
        uint32_t state;
        const char* handler;
    };
    const Case cases[] = {
        {KYNET_STATE_SESSION_HOSTING, "OnErrorHosting"},   {KYNET_STATE_SESSION_JOINING, "OnErrorJoining"},
        {KYNET_STATE_SESSION_SEARCHING, "OnErrorSearching"}, {KYNET_STATE_SESSION_LOBBY, "OnErrorLobby"},
        {KYNET_STATE_SESSION_PLAYING, "OnErrorPlaying"},
    };
    Host(4);
    KyNetSessionBase* session = Session();
    for (const Case& c : cases)
    {
        session->SetSessionType(1);
        session->ChangeKyNetState(c.state, 0);
        log.Clear();
        session->ChangeKyNetState(KYNET_STATE_SESSION_IDLE, KYNET_ERROR_SYSTEM_ERROR);
        EXPECT_EQ(log.CountFrom(c.handler, "ENTER"), 1) << c.handler;
        EXPECT_EQ(log.CountFrom(c.handler, "Going to local session"), 1) << c.handler;
        EXPECT_EQ(log.CountFrom(c.handler, "EXIT"), 1) << c.handler;
        EXPECT_EQ(log.Count("ENTER"), 1) << c.handler;
        EXPECT_EQ(session->GetSessionType(), uint32_t(KYNET_SESSIONTYPE_LOCAL)) << c.handler;
    }
}
