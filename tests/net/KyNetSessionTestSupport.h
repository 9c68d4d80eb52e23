/*
 * Gives network session tests a recorder for the callbacks and a fixture that runs one real
 * network system against simulated remote machines. Callbacks end up as strings, copied messages
 * and pointers that a test can read afterwards. The fixture joins both sides through an in-memory
 * hub and a lobby hub, and time moves on only when Frames runs, which the other helpers call for
 * themselves. The usual order is Host, then Contact for a remote machine, then Join or Send with
 * the peer that Contact returned.
 */
#pragma once

#include <functional>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KyNetPeerTestSupport.h"
#include "net/IKyNetCallbacks.h"
#include "net/KyNetBase.h"
#include "net/PlatformKyNet.h"
#include "net/session/KyNetPlayerBase.h"
#include "net/session/KyNetReservationMgr.h"
#include "net/session/PlatformKyNetSessionProps.h"
#include "net/steam/PlatformKyNetSession.h"
#include "platform/online/PlatformOnlineLobbyHub.h"

// What the session manager hears, in order.
class KyNetRecordingCallbacks : public IKyNetCallbacks
{
public:
    std::vector<std::string> events;
    // Entry i of data, dataReceivers and dataSenders describes the same message, so the three must
    // grow together. The player pointers are not owned.
    std::vector<std::vector<uint8_t>> data;
    std::vector<IKyNetPlayer*> dataReceivers;
    std::vector<IKyNetPlayer*> dataSenders;
    std::vector<uint32_t> states;

    // Runs after a game message is recorded (a test may leave the session here).
    std::function<void()> onData;
    void NotifyDataReceived(IKyNetPlayer* from, IKyNetPlayer* to, const uint8_t* bytes, uint32_t size) override
    {
        // The bytes are copied, so a test can read them after the caller's buffer is gone.
        data.emplace_back(bytes, bytes + size);
        dataReceivers.push_back(to);
        dataSenders.push_back(from);
        // Runs last, when all three lists already hold this message. Nothing after it touches from
        // or to, so the hook may end the session. The check is needed because calling an empty
        // std::function throws.
        if (onData)
            onData();
    }
    void NotifyNewHost(IKyNetPlayer* p) override { events.push_back("newhost " + std::to_string(p->GetSessionUserIndex())); }
    void NotifyPlayerJoined(IKyNetPlayer* p) override
    {
        events.push_back("joined " + std::to_string(p->GetSessionUserIndex()));
    }
    void NotifyPlayerLeaving(IKyNetPlayer* p) override
    {
        events.push_back("leaving " + std::to_string(p->GetSessionUserIndex()));
    }
    void NotifyStateChange(uint32_t, uint32_t state, uint32_t error) override
    {
        states.push_back(state);
        // A state change lands in both lists: states gives the bare numbers, events its place
        // among the other callbacks, as in "state 4 0" for state 4 without an error code.
        events.push_back("state " + std::to_string(state) + " " + std::to_string(error));
    }
    void NotifyUpdatedSessionProperties() override { events.push_back("props"); }
    IKyNetSessionSearch* completedSearch = nullptr;
    void NotifyGameSearchComplete(IKyNetSessionSearch* search, uint32_t error) override
    {
        completedSearch = search;
        events.push_back("search " + std::to_string(error));
    }
    std::vector<KyNetInviteInfo> invites;
    void NotifyInviteReceived(const KyNetInviteInfo& invite) override { invites.push_back(invite); }
    // The web service the join codes go to (none unless a test sets one).
    std::string serviceHost;
    const char* GetServicePathPrefix() override { return "live"; }
    const char* GetServiceHost(bool& outSecure) override
    {
        outSecure = false;
        // The pointer stays valid only while serviceHost is left unchanged.
        return serviceHost.c_str();
    }
    void OnJoinCodeAssigned(uint32_t code, IKyNetSessionProps*) override
    {
        events.push_back("joincode " + std::to_string(code));
    }
    void OnJoinCodeCleared() override { events.push_back("joincode cleared"); }
    void NotifyRemoteJoinSession(uint64_t roomId, int32_t key) override
    {
        events.push_back("remotejoin " + std::to_string(roomId) + " " + std::to_string(key));
    }
    int Count(const std::string& prefix) const
    {
        int n = 0;
        // rfind from position 0 can match only at the start, so this is a prefix test.
        // Count("joined 1") also counts "joined 12", and Count("joincode") takes in "joincode
        // cleared".
        for (const std::string& e : events)
            n += e.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

// One network system on a hub (the machine under test) and raw remote
// machines that speak to it with hand-made messages.
struct KyNetSessionFixture
{
    // Member order matters: members are built from top to bottom and destroyed in reverse. Both
    // hubs must come before the endpoint and links that refer to them, and localId before its
    // users.
    KyNetPoolScope pool;
    KyNetTestLog log;
    PlatformOnlineHub hub{11};
    uint64_t localId = PlatformOnline::MakeIndividualUserId(1);
    PlatformOnlineHubEndpoint endpoint{hub, localId};
    PlatformOnlineLobbyHub lobbyHub;
    PlatformOnlineLobbyHubLink lobbyLink{lobbyHub, localId};
    // The lobbies of the remote machines, by user id.
    std::map<uint64_t, std::unique_ptr<PlatformOnlineLobbyHubLink>> remoteLobbies;
    KyNetRecordingCallbacks callbacks;
    IKyNet* net = nullptr;

    explicit KyNetSessionFixture(const KyNetConfig& config = KyNetConfig())
    {
        // The lobbies are installed before the network system is created and removed after it is
        // destroyed, so they are in place for its whole life.
        PlatformOnlineLobbies::Install(&lobbyLink.Lobbies());
        PlatformKyNet::Create(&callbacks, config, net, &endpoint);
    }
    ~KyNetSessionFixture()
    {
        // The destructor body runs before any member is destroyed, so the callbacks, endpoint and
        // lobbies still exist during Destroy.
        net->Destroy();
        PlatformOnlineLobbies::Install(nullptr);
    }
    PlatformOnlineLobbies& Lobbies() { return lobbyLink.Lobbies(); }
    // The lobbies of a remote machine (made on first use).
    PlatformOnlineLobbies& RemoteLobbies(uint64_t id)
    {
        // Indexing the map adds an empty pointer for a new id, and the reference lets it be filled
        // in place. Later calls with that id get the same link.
        std::unique_ptr<PlatformOnlineLobbyHubLink>& link = remoteLobbies[id];
        if (!link)
            link = std::make_unique<PlatformOnlineLobbyHubLink>(lobbyHub, id);
        return link->Lobbies();
    }
    // Puts a remote machine into the game room.
    bool EnterRoom(KyNetHubMachine& remote)
    {
        const uint64_t room = Session()->GetRoomId();
        RemoteLobbies(remote.id).JoinLobby(room);
        // Entering takes effect over updates, so this polls for up to 20 frames. On a timeout the
        // function returns false.
        for (int i = 0; i < 20 && !RemoteLobbies(remote.id).IsInLobby(room); ++i)
            Frames(&remote, 1);
        return RemoteLobbies(remote.id).IsInLobby(room);
    }

    KyNetSessionBase* Session() { return static_cast<KyNetBase*>(net)->GetSessionBase(); }
    PlatformKyNetSession* Platform() { return dynamic_cast<PlatformKyNetSession*>(Session()); }

    // Hosts an online room with the given player limit.
    void Host(uint32_t maxSlots)
    {
        PlatformKyNetSessionProps props;
        props.SetMaxSlots(maxSlots);
        props.SetIntPropCount(2);
        props.SetIntProp(0, "gamemode", 3);
        props.SetIntProp(1, "versionid", 9);
        // A failed ASSERT leaves only Host, not the test that called it, so the test carries on
        // without a room.
        ASSERT_EQ(net->HostSession(0, 1, &props), 0);
        for (int i = 0; i < 20 && net->GetState() != KYNET_STATE_SESSION_LOBBY; ++i)
            Frames(nullptr, 1);
        ASSERT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_LOBBY));
    }
    void Frames(KyNetHubMachine* remote, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            // net updates first in each round, then the lobbies of all remote machines, then the
            // transport of the one remote passed in. Other remotes' transports stand still, and
            // with a null remote none runs.
            net->Update(0.016f);
            for (auto& entry : remoteLobbies)
                entry.second->Lobbies().Update(0.016f);
            if (remote)
                remote->transport.Update(0.016f);
        }
    }
    // A remote machine in the game room with a peer for this one that the
    // host accepted.
    KyNetPeer* Contact(KyNetHubMachine& remote)
    {
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value. A failure is noted and the steps below still run.
        EXPECT_TRUE(EnterRoom(remote));
        remote.endpoint.AcceptP2PSessionWithUser(localId);
        KyNetPeer* peer = remote.transport.AddPeerByPeerId(localId);
        peer->AddRemoteId(localId);
        peer->SendPing(1, 0);
        Frames(&remote, 3);
        return peer;
    }
    static std::vector<uint8_t> JoinRequest(uint64_t roomId, const KyNetHubMachine& remote, uint16_t requestId,
                                            uint32_t count = 1, uint64_t memberId = 0)
    {
        // The buffer starts zeroed: room id at offset 4, join record from 12, request id at 420.
        std::vector<uint8_t> msg(428);
        KyNetSystemMsg::Init(msg.data(), kKyNetMsgJoinSessionReq);
        KyNetBytes::PutU64(msg.data() + 4, roomId);
        KyNetJoinRequestRecord record;
        // The count is written as given while at most five entries are filled, so 7 yields a
        // record that claims seven players but has five filled in.
        record.count = count;
        for (uint32_t i = 0; i < count && i < 5; ++i)
        {
            // Guests' ids lie far from other test machines' ids.
            record.entries[i].onlineId = remote.id + 1000 * i;
            // With memberId 0 every entry carries the remote machine's own id, so its guests
            // differ in onlineId but share one memberId.
            record.entries[i].memberId = memberId ? memberId : remote.id;
            record.entries[i].localUserIndex = int32_t(i);
            KyNetCopyName(record.entries[i].name, "remote");
        }
        record.Write(msg.data() + 12);
        KyNetBytes::PutU16(msg.data() + 420, requestId);
        return msg;
    }
    // Sends a system message from a remote machine and runs both sides.
    void Send(KyNetHubMachine& remote, KyNetPeer* peer, const std::vector<uint8_t>& msg, uint8_t sender = 0,
              uint8_t category = kKyNetCategorySystem, uint32_t flags = 0)
    {
        // The lowest flag bit is set whatever the caller passes: 0 goes out as 1, 4 as 5.
        peer->AddOutgoingMsg(category, true, sender, 0, flags | 1, msg.data(), uint32_t(msg.size()));
        Frames(&remote, 4);
    }
    // Joins a remote machine with count players; answers the first one's
    // session index.
    uint8_t Join(KyNetHubMachine& remote, KyNetPeer* peer, uint32_t count = 1)
    {
        const uint64_t room = Session()->GetRoomId();
        Send(remote, peer, JoinRequest(room, remote, 1, count));
        const std::vector<uint8_t> resp = remote.sink.LastSystem(kKyNetMsgJoinSessionResp);
        // The size test comes first because it guards the read of byte 419. A nonzero byte there,
        // or no full response, ends the join with 0 and the second message is not sent.
        if (resp.size() != 428 || resp[419] != 0)
            return 0;
        std::vector<uint8_t> join(412);
        KyNetSystemMsg::Init(join.data(), kKyNetMsgJoinSession);
        // Bytes 4 to 411 of the response go back at the same offsets, and 4 + 408 fills the 412
        // bytes exactly. The first four come from Init, as the message type differs.
        std::memcpy(join.data() + 4, resp.data() + 4, 408);
        Send(remote, peer, join);
        return resp[414];
    }
};
