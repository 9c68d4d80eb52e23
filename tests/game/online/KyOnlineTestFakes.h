/*
 * Stands in for the network layer with a player that records what it sends and a network system
 * that answers from a few public fields. Sends from players given the same list end up there in
 * call order, and a callback on the player can pass the bytes on. Nothing is delivered without
 * that callback. Most other methods return constants, so a test steers behaviour by setting fields
 * directly.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/IKyNet.h"
#include "net/KyNetConfig.h"
#include "net/session/IKyNetPlayer.h"

// One send as the network layer saw it.
struct KyFakeSend
{
    // Both pointers are borrowed, so the players must outlive any use of them through the record.
    IKyNetPlayer* sender;
    IKyNetPlayer* receiver;  // null: to all
    // An own copy, so the record stays readable after the sender's buffer is reused.
    std::vector<uint8_t> bytes;
    uint32_t flags;
};

// A network player of a test: its machine (member id), local and host flags,
// and SendData recorded into a shared list; onSend may deliver the copy.
class KyFakeNetPlayer : public IKyNetPlayer
{
public:
    // The list is borrowed and SendData uses it unchecked, so it must be non-null and outlive the
    // player's sends. name must not be null either, as it goes straight into a std::string;
    // SetName is the one that accepts null.
    KyFakeNetPlayer(std::vector<KyFakeSend>* sent, uint64_t machine, bool local, bool host = false,
                    const char* name = "")
        : m_sent(sent), m_machine(machine), m_local(local), m_host(host), m_name(name)
    {
    }

    // The pointer is good only until SetName changes the string.
    const char* GetName() const override { return m_name.c_str(); }
    void SetName(const char* text) override { m_name = text != nullptr ? text : ""; }
    uint64_t GetOnlineId() const override { return m_onlineId; }
    const KyNetUserKey& GetUserKey() const override { return m_key; }
    uint8_t GetNatType() const override { return 1; }
    void SetRoleType(int32_t) override {}
    int32_t GetRoleType() const override { return 0; }
    void SetRoleCount(uint8_t) override {}
    uint8_t GetRoleCount() const override { return 1; }
    bool GetFlagBit0() const override { return false; }
    bool GetFlagBit1() const override { return false; }
    bool IsLocal() const override { return m_local; }
    bool IsHost() const override { return m_host; }
    // Changes this player's flag alone; KyFakeNet picks its host by m_hostPlayer and does not look
    // at this flag.
    void SetHost(bool host) override { m_host = host; }
    bool HasPeer() const override { return !m_local; }
    bool IsPartyMember() const override { return false; }
    const uint64_t* GetPartyLeaderId() const override { return nullptr; }
    bool HasPartyLeaderId(const uint64_t*) const override { return false; }
    bool IsMuted() const override { return m_muted; }
    // Returns the state after the switch: the first call on a new player gives true, the second
    // false.
    bool ToggleMute() override
    {
        m_muted = !m_muted;
        return m_muted;
    }
    const std::vector<uint8_t>& GetRoleList() const override { return m_roles; }
    void AddRole(uint8_t, bool) override {}
    bool GetFlagBit4() const override { return false; }
    bool IsReady() const override { return true; }
    uint32_t GetRoundTripTime() const override { return 0; }
    uint32_t GetMaxRoundTripTime() const override { return 0; }
    // Compares machines, not objects: two players both built with machine 7 are the same member.
    // Null matches nobody.
    bool IsSameMember(const IKyNetPlayer* other) const override
    {
        return other != nullptr && other->GetMemberId() == m_machine;
    }
    void SetReady(bool) override {}
    bool IsTalking() const override { return false; }
    void SetTalking(bool) override {}
    bool IsConnected() const override { return true; }
    bool IsInSession() const override { return m_inSession; }
    uint64_t GetMemberId() const override { return m_machine; }
    int32_t GetLocalUserIndex() const override { return m_localUserIndex; }
    uint8_t GetSessionUserIndex() const override { return m_sessionUserIndex; }
    int32_t AnnounceLeaving() override { return 0; }
    int32_t SendData(IKyNetPlayer* receiver, const void* data, uint32_t size, uint32_t flags) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Recorded before the callback runs, so the callback finds this send at the end of the
        // list, and any send it makes itself lands after it. Growing the list can move the
        // records, so don't hold a reference to one across a send.
        m_sent->push_back({this, receiver, std::vector<uint8_t>(bytes, bytes + size), flags});
        // An empty std::function throws when called, hence the test. The callback gets the
        // caller's own buffer, so it must copy whatever it keeps beyond the call; the flags are
        // found only in the record.
        if (m_onSend)
            m_onSend(receiver, bytes, size);
        // The result is whatever the test set; the send has been recorded and passed on by then
        // regardless of its value.
        return m_sendResult;
    }

    std::vector<KyFakeSend>* m_sent;
    uint64_t m_machine;
    bool m_local;
    bool m_host;
    bool m_inSession = true;
    std::string m_name;
    uint64_t m_onlineId = 0;
    int32_t m_localUserIndex = 0;
    int32_t m_sendResult = 0;
    // Starts at 0 in every fake player, so a test that tells users apart by this index must set
    // it.
    uint8_t m_sessionUserIndex = 0;
    bool m_muted = false;
    std::function<void(IKyNetPlayer*, const uint8_t*, uint32_t)> m_onSend;
    KyNetUserKey m_key;
    std::vector<uint8_t> m_roles;
};

// A network system of a test: in a session or not, and a host player.
class KyFakeNet : public IKyNet
{
public:
    void Destroy() override {}
    void SetConfigInteger(int32_t) override {}
    void SetConfigReal(float) override {}
    uint32_t IsInSession() override { return m_inSession; }
    void SetSessionType(uint32_t) override {}
    // Follows m_inSession, with any nonzero value giving 7, so the state and IsInSession cannot
    // disagree.
    uint32_t GetState() override { return m_inSession ? 7 : 0; }
    uint32_t GetRemoteState() override { return 0; }
    void ResetRemoteStates() override {}
    bool DefineRole(int32_t, const char*, int32_t) override { return true; }
    // Returns 1 without writing the search reference, so the caller's pointer keeps the value it
    // had before the call.
    int32_t CreateSessionSearch(int32_t, uint32_t, bool, IKyNetSessionProps*, IKyNetSessionSearch*&) override
    {
        return 1;
    }
    int32_t AddLocalPlayerByUserIndex(int32_t, uint32_t) override { return 1; }
    int32_t RemoveLocalPlayerByUserIndex(int32_t) override { return 1; }
    int32_t KickPlayerByIndex(int32_t) override { return 1; }
    bool IsVoiceRestricted() override { return false; }
    void EndVoice() override {}
    bool IsNotBanned() override { return true; }
    IKyNetPlayer* GetLocalPlayerByUserIndex(int32_t) override { return nullptr; }
    void Update(float) override {}
    // Stays 0 even when m_hostPlayer is set, and GetPlayer returns null for any index; code that
    // walks the players finds none, and the host is reached only through GetHostPlayer.
    int32_t GetPlayerCount() override { return 0; }
    IKyNetPlayer* GetHostPlayer() override { return m_hostPlayer; }
    IKyNetPlayer* GetPlayer(int32_t) override { return nullptr; }
    bool AreAllPlayersReady() override { return true; }
    // True when the host player is local to this machine. Without a host player it is false, and
    // m_inSession plays no part.
    bool IsHost() override { return m_hostPlayer != nullptr && m_hostPlayer->IsLocal(); }
    bool IsLocalPeerPartyLeader() override { return false; }
    IKyNetSessionProps* GetSessionProps() override { return nullptr; }
    int32_t SetSessionProp(uint32_t, int32_t) override { return 1; }
    int32_t HostSession(int32_t, uint32_t, IKyNetSessionProps*) override { return 1; }
    // An invitation waits when the test gives one (a lobby id).
    bool GetInviteInfoFromCommandLine(KyNetInviteInfo& out, uint64_t, const char*) override
    {
        // Lobby id 0 means no invitation, and out is then left untouched. A waiting invitation is
        // not used up: each call hands out the same one until the test clears it.
        if (m_commandLineInvite.lobbyId == 0)
            return false;
        out = m_commandLineInvite;
        return true;
    }
    int32_t CreatePartyFromSession() override { return 1; }
    bool AreAllPlayersInRoom() override { return true; }
    bool HasPartyCreationFailed() override { return false; }
    int32_t JoinSessionFromSearchResults(const KyNetJoinRequestRecord&, IKyNetSessionSearch*) override { return 1; }
    int32_t JoinSessionWithJoinCodeData(const KyNetJoinRequestRecord&, uint32_t) override { return 1; }
    int32_t JoinGameFromInviteInfo(int32_t, const KyNetInviteInfo&) override { return 1; }
    int32_t LeaveGame(uint32_t) override { return 1; }
    void SetIgnoreIncomingPackets(uint8_t) override {}
    int32_t ReturnSessionToLobby() override { return 1; }
    int32_t StartSessionLobby() override { return 1; }
    bool SetMatchVisibility(uint32_t) override { return false; }
    uint64_t GetSessionId() override { return 0; }
    uint32_t GetHostClockTime() override { return 0; }
    void LogNetworkHeapUsage() override {}
    void SetAppId(uint32_t) override {}
    int32_t ShowInviteDialog(uint32_t) override { return 1; }
    // The reference is not written here either, so a caller sees its own initial value.
    int32_t IsInviteDialogOpen(uint32_t&) override { return 1; }
    bool IsReadyToHost() override { return true; }
    void CyclePlayerIndex(uint8_t) override {}
    const void* GetSessionField() override { return nullptr; }
    int32_t QueryInviteSessionProperties(const KyNetInviteInfo&, void*) override { return 1; }
    int32_t RefreshJoinCode(int32_t) override { return 1; }

    // Independent of m_hostPlayer: a test that plays a hosted session sets both.
    uint32_t m_inSession = 0;
    KyNetInviteInfo m_commandLineInvite;
    // Borrowed: the test keeps the player alive while this points to it, since IsHost calls into
    // it.
    IKyNetPlayer* m_hostPlayer = nullptr;
};
