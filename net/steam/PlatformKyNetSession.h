#pragma once

#include <map>

#include "net/session/KyNetSessionBase.h"

class KyNetBase;
class PlatformOnlineP2P;

// The session on the online platform. Lobbies, search, join codes, parties
// and voice are not built yet: a room's id names its owner's machine, and
// joining, hosting, leaving and the host hand-over take their shortest form.
class PlatformKyNetSession : public KyNetSessionBase
{
public:
    static constexpr float kJoinRetrySeconds = 1.0f;
    static constexpr float kJoinTimeoutSeconds = 30.0f;
    static constexpr float kLeaveFlushSeconds = 20.0f;

    PlatformKyNetSession(IKyNetCallbacks* callbacks, const KyNetConfig& settings, uint32_t sessionType, uint8_t flag,
                         KyNetPlayerRoleMgr* roleMgr, uint64_t localId, uint32_t appId, KyNetBase* net,
                         PlatformOnlineP2P* networking);
    ~PlatformKyNetSession() override;

    // The room (lobby) id of the machine with this user id, and back.
    static uint64_t MakeRoomId(uint64_t ownerId);
    static uint64_t GetRoomOwner(uint64_t roomId);

    void Release() override { delete this; }
    int32_t AddLocalPlayerByUserIndex(int32_t, uint32_t) override { return 1; }
    int32_t KickPlayerByIndex(int32_t) override { return 1; }
    bool IsPartyInSync() override { return true; }
    int32_t SetSessionProp(uint32_t id, int32_t value) override;
    bool SetMatchVisibility(uint32_t visibility) override;
    uint64_t GetRoomId() const override { return m_roomId; }
    void Update(float seconds) override;
    int32_t JoinGameFromInviteInfo(int32_t userIndex, const KyNetInviteInfo& invite) override;
    int32_t JoinSessionWithJoinCodeData(const KyNetJoinRequestRecord& record, uint32_t ignored) override;
    int32_t LeaveSession(uint32_t leaveType) override;

    void AllowJoining() override { m_joinable = true; }
    void DisallowJoining() override { m_joinable = false; }
    bool IsJoiningAllowed() override { return m_joinable; }
    bool IsJoinable() override { return m_joinable; }
    void OnPeerTimedOut(KyNetPeer* peer) override;
    int32_t OnRcvJoinSessionRespMsgPlatform(KyNetPeer* peer, const uint8_t* msg) override;
    int32_t OnRcvJoinSessionMsg(KyNetPeer* peer, IKyNetPlayer* from, IKyNetPlayer* to, const uint8_t* msg) override;
    int32_t OnRcvPongMsg(KyNetPeer* peer, const uint8_t* msg) override;
    int32_t HostLocalSession(IKyNetSessionProps* requested) override;
    int32_t HostMPSession(uint32_t online) override;
    void SetHostMigrationAllowed(bool) override {}
    int32_t UtilAddPlayerFromPlayerJoiningMsg(const KyNetPlayerRecord& record, KyNetPeer* peer, bool notify) override;
    void UpdateLobbyMemberLimit(IKyNetPlayer*) override {}
    int32_t OnPlayerRemoving(IKyNetPlayer*) override { return 0; }
    void OnPlayerLeftEvent(IKyNetPlayer*) override {}
    int32_t OnHostPlayerChanged(IKyNetPlayer* player) override;

    // Leaves the game room: the local players announce their leaving, and the
    // session returns to idle once the others acknowledged it.
    int32_t LeaveGameRoom(uint32_t leaveType);

private:
    static void OnSessionRequest(void* self, uint64_t remoteId);
    static void OnTransportPeerRemoved(void* self, KyNetPeer* peer);
    int32_t AddHostingLocalPlayer();
    void TakeRequestedProps();
    void SendJoinRequest();
    void FailJoin(uint32_t error);

    KyNetBase* m_net;
    PlatformOnlineP2P* m_networking;
    uint64_t m_localId;
    bool m_joinable = true;
    float m_joinTimer = 0.0f;
    float m_joinRetryTimer = 0.0f;
    // Leaving ends once every machine acknowledged the packet that carried it.
    void MarkLeavePackets();
    bool AreLeavePacketsAcknowledged();
    std::map<KyNetPeer*, uint32_t> m_leaveMarks;
    bool m_leaving = false;
    float m_leaveTimer = 0.0f;
};
