/*
 * Scripts the host's side of a join, so that a test can stop the client's session at any stage or
 * take it through to the lobby. RemoteRoom comes first: it creates the room and sets the peer
 * through which SendFromHost, and so Answer and JoinThrough, reach the client. Nothing moves by
 * itself; time passes only in Step, which the sending helpers call too. Chat and Kick merely build
 * bytes for the test to deliver.
 */
#pragma once

// The lobby session against the online layer's in-process lobbies, with a
// host played by the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "KyNetSessionTestSupport.h"

// Remembers what the remote lobbies created.
struct LobbySessionTestListener : PlatformOnlineLobbyListener
{
    uint64_t created = 0;
    // A result other than 1 stores 0, so a failed creation also wipes the id of an earlier room.
    void OnLobbyCreated(uint64_t, int32_t result, uint64_t lobbyId) override { created = result == 1 ? lobbyId : 0; }
};

struct LobbySessionHelper : KyNetSessionFixture
{
    explicit LobbySessionHelper(const KyNetConfig& config = KyNetConfig()) : KyNetSessionFixture(config) {}

    void Step(KyNetHubMachine* remote, int frames, float seconds)
    {
        for (int i = 0; i < frames; ++i)
        {
            // The client goes first, so what the remote transport puts out in a frame is handled
            // by the client in the next one at the earliest; a single frame is not enough for a
            // round trip.
            net->Update(seconds);
            for (auto& entry : remoteLobbies)
                entry.second->Lobbies().Update(seconds);
            if (remote)
                remote->transport.Update(seconds);
        }
    }
    // The hosting states the session went through, in order.
    std::vector<int> HostingStates()
    {
        std::vector<int> states;
        const std::string marker = "Changing hosting state from: ";
        for (const std::string& line : log.Lines())
        {
            const size_t at = line.find(marker);
            int from = -1, to = -1;
            // The find result is tested first because adding to npos would point outside the line.
            // A line ending in "from: 2 to 3" adds 3, while "3 to 3" adds nothing.
            if (at != std::string::npos && std::sscanf(line.c_str() + at + marker.size(), "%d to %d", &from, &to) == 2 &&
                from != to)
                states.push_back(to);
        }
        return states;
    }
    // A room that a host played by the test owns: it answers pings (its
    // transport does), and the test answers the rest.
    uint64_t RemoteRoom(KyNetHubMachine& host, int32_t limit = 4)
    {
        PlatformOnlineLobbies& lobbies = RemoteLobbies(host.id);
        lobbies.SetListener(&listener);
        lobbies.CreateLobby(PlatformOnlineLobbies::kLobbyTypePublic, limit);
        // The id is read from the listener only after this update, and the listener has to be set
        // before the room is created.
        lobbies.Update(0.0f);
        lobbies.SetLobbyData(listener.created, "steam_maxslots", "4");
        lobbies.SetLobbyData(listener.created, "gamemode", "3");
        host.endpoint.AcceptP2PSessionWithUser(localId);
        toClient = host.transport.AddPeerByPeerId(localId);
        toClient->AddRemoteId(localId);
        return listener.created;
    }
    void Invite(uint64_t room)
    {
        KyNetInviteInfo invite;
        invite.lobbyId = room;
        ASSERT_EQ(net->JoinGameFromInviteInfo(0, invite), 0);
    }
    void SendFromHost(KyNetHubMachine& host, const std::vector<uint8_t>& msg)
    {
        // The message leaves through toClient, whichever host is passed; the host only gets its
        // transport stepped.
        toClient->AddOutgoingMsg(kKyNetCategorySystem, true, 0, 0, 1, msg.data(), uint32_t(msg.size()));
        Step(&host, 3, 0.016f);
    }
    // Answers the last join request with a result.
    void Answer(KyNetHubMachine& host, uint8_t result)
    {
        const std::vector<uint8_t> request = host.sink.LastSystem(kKyNetMsgJoinSessionReq);
        ASSERT_EQ(request.size(), 428u);
        std::vector<uint8_t> resp(428);
        // The first joining player gets index 2, the same that AllPlayers gives the local machine;
        // the other entries are 0.
        const uint8_t indices[kKyNetMaxJoiningPlayers] = {2};
        KyNetSessionBase::BuildJoinResponse(request.data(), indices, result, resp.data());
        // Without this, a later Answer could pick up the request already answered.
        host.sink.systemMessages.clear();
        host.sink.systemSenders.clear();
        host.sink.systemReceivers.clear();
        SendFromHost(host, resp);
    }
    // The all-players message for a join: the host, the joining machine and
    // any further members.
    std::vector<uint8_t> AllPlayers(KyNetHubMachine& host, const std::vector<uint64_t>& others)
    {
        std::vector<uint8_t> msg(1364);
        KyNetSystemMsg::Init(msg.data(), kKyNetMsgAllPlayers);
        std::vector<uint64_t> ids = {host.id, localId};
        ids.insert(ids.end(), others.begin(), others.end());
        for (size_t i = 0; i < ids.size(); ++i)
        {
            KyNetPlayerRecord record;
            record.onlineId = ids[i];
            record.memberId = ids[i];
            // Indices count from 1: the host is 1, the local machine 2, the first further member
            // 3.
            record.sessionUserIndex = uint8_t(i + 1);
            record.flags = i == 0 ? 0x02 : 0;
            KyNetCopyName(record.name, "player");
            record.Write(msg.data() + 4 + i * KyNetPlayerRecord::kSize);
        }
        // The count follows the records, which have to end before byte 532; nothing here checks
        // how many members are passed.
        msg[532] = uint8_t(ids.size());
        msg[533] = 1;
        return msg;
    }
    // Joins the room through every step; the all-players message names the
    // further members.
    void JoinThrough(KyNetHubMachine& host, uint64_t room, const std::vector<uint64_t>& others = {})
    {
        Invite(room);
        Step(&host, 20, 0.016f);
        ASSERT_EQ(Session()->GetJoinState(), KYNET_JOIN_STATE_REQUEST_SENT);
        Answer(host, KYNET_ERROR_OK);
        // A failed ASSERT inside a helper only returns from that helper, so the state is checked
        // again here after each stage.
        ASSERT_EQ(Session()->GetJoinState(), KYNET_JOIN_STATE_ACCEPTED);
        SendFromHost(host, AllPlayers(host, others));
        ASSERT_EQ(Session()->GetJoinState(), KYNET_JOIN_STATE_PROBE_PEERS);
        // At most 200 steps of 0.05, ten simulated seconds, ending early once the lobby state is
        // reached.
        for (int i = 0; i < 200 && net->GetState() != KYNET_STATE_SESSION_LOBBY; ++i)
            Step(&host, 1, 0.05f);
        ASSERT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_LOBBY));
    }
    // The lobby chat message of a type, with a body.
    static std::vector<uint8_t> Chat(uint8_t type, uint32_t size)
    {
        std::vector<uint8_t> msg(size);
        msg[3] = type;
        // The size counts the four header bytes, low byte first: 20 gives 20, 0, 0 and then the
        // type. It must be at least 4 and fit in 16 bits.
        msg[0] = uint8_t(size);
        msg[1] = uint8_t(size >> 8);
        msg[2] = 0;
        return msg;
    }
    static std::vector<uint8_t> Kick(uint64_t member, uint8_t reason)
    {
        std::vector<uint8_t> msg = Chat(PlatformKyNetSession::kLobbyChatKick, 20);
        // The member fills bytes 4 to 11, the reason follows at 12, and the rest stays zero.
        KyNetBytes::PutU64(msg.data() + 4, member);
        msg[12] = reason;
        return msg;
    }

    LobbySessionTestListener listener;
    KyNetPeer* toClient = nullptr;
};

