#pragma once

#include <cstdint>
#include <thread>

#include "net/IKyNet.h"
#include "net/KyNetConfig.h"
#include "net/KyNetPeer.h"

class IKyNetCallbacks;
class IKyNetSession;
class KyNetPacket;
class KyNetPlayerRoleMgr;
class KyNetSessionBase;

// What the network system does without the platform: the state checks for
// hosting, searching and joining, forwarding to the current session, and the
// walk over received packets (split reassembly, delivery of game messages to
// local players, the host's relay, dispatch of system messages by id).
class KyNetBase : public IKyNet, public IKyNetPacketSink
{
public:
    KyNetBase(IKyNetCallbacks* callbacks, const KyNetConfig& config);
    ~KyNetBase() override;

    // The process's network system (null when none).
    static KyNetBase* GetInstance();
    // The connection level: 4 while the platform user is logged on, else 3.
    static uint32_t GetConnectionLevel();
    static void SetConnectionLevel(uint32_t level);

    void SetConfigInteger(int32_t value) override { m_config.value = value; }
    void SetConfigReal(float value) override { m_config.pingInterval = value; }
    uint32_t IsInSession() override;
    void SetSessionType(uint32_t type) override;
    uint32_t GetState() override;
    uint32_t GetRemoteState() override;
    void ResetRemoteStates() override;
    bool DefineRole(int32_t index, const char* name, int32_t value) override;
    int32_t CreateSessionSearch(int32_t userIndex, uint32_t value, bool searchFlag, IKyNetSessionProps* requested,
                                IKyNetSessionSearch*& outSearch) override;
    int32_t AddLocalPlayerByUserIndex(int32_t userIndex, uint32_t value) override;
    int32_t RemoveLocalPlayerByUserIndex(int32_t userIndex) override;
    int32_t KickPlayerByIndex(int32_t index) override;
    IKyNetPlayer* GetLocalPlayerByUserIndex(int32_t userIndex) override;
    void Update(float dt) override;
    int32_t GetPlayerCount() override;
    IKyNetPlayer* GetHostPlayer() override;
    IKyNetPlayer* GetPlayer(int32_t index) override;
    bool AreAllPlayersReady() override;
    bool IsHost() override;
    bool IsLocalPeerPartyLeader() override;
    IKyNetSessionProps* GetSessionProps() override;
    int32_t SetSessionProp(uint32_t id, int32_t value) override;
    int32_t HostSession(int32_t userIndex, uint32_t online, IKyNetSessionProps* requested) override;
    int32_t CreatePartyFromSession() override;
    bool AreAllPlayersInRoom() override { return false; }
    bool HasPartyCreationFailed() override;
    int32_t JoinSessionFromSearchResults(const KyNetJoinRequestRecord& record, IKyNetSessionSearch* search) override;
    int32_t JoinSessionWithJoinCodeData(const KyNetJoinRequestRecord& record, uint32_t value) override;
    int32_t JoinGameFromInviteInfo(int32_t userIndex, const KyNetInviteInfo& invite) override;
    int32_t LeaveGame(uint32_t leaveType) override;
    void SetIgnoreIncomingPackets(uint8_t flag) override;
    int32_t ReturnSessionToLobby() override;
    int32_t StartSessionLobby() override;
    bool SetMatchVisibility(uint32_t visibility) override;
    uint64_t GetSessionId() override;
    uint32_t GetHostClockTime() override;
    void LogNetworkHeapUsage() override;
    void SetAppId(uint32_t id) override { m_appId = id; }
    int32_t ShowInviteDialog(uint32_t) override;
    int32_t IsInviteDialogOpen(uint32_t& out) override;
    int32_t SetJoiningAllowed(bool allowed) override;
    bool IsJoiningAllowed() override;
    bool IsReadyToHost() override;
    void CyclePlayerIndex(uint8_t index) override;
    const void* GetSessionField() override;
    // Without the platform there is no invite data manager.
    int32_t QueryInviteSessionProperties(const KyNetInviteInfo&, void*) override;
    int32_t RefreshJoinCode(int32_t value) override;

    // IKyNetPacketSink
    void ProcessPacketMsgs(KyNetPeer* peer, KyNetPacket* packet, bool earlyPass) override;
    void OnPeerTimedOut(KyNetPeer* peer) override;
    bool HearsStrangers() override;
    bool AdmitStranger(uint64_t machineId, const uint8_t* request, uint8_t* outAnswer, bool& outAnswered) override;

    // Dispatches one system message; the answer goes to outCategory (2
    // handled, 0 still to do).
    void ProcessSystemMsg(KyNetPeer* peer, IKyNetPlayer* from, IKyNetPlayer* to, const uint8_t* msg, uint32_t size,
                          bool earlyPass, uint8_t& outCategory);
    KyNetPeer* FindAnyPlayerPeer();
    IKyNetSession* GetSession() const { return m_session; }
    KyNetSessionBase* GetSessionBase() const;
    KyNetPlayerRoleMgr* GetRoleMgr() const { return m_roleMgr; }
    const KyNetConfig& GetConfig() const { return m_config; }
    uint32_t GetAppId() const { return m_appId; }

protected:
    // 0 when the system may host, search or join now; logs with the text.
    int32_t CheckState(const char* refusal);
    // The state check of the joins, and a session that is not local.
    int32_t CheckJoinState();
    void ProcessGameMsg(KyNetPeer* peer, IKyNetPlayer* from, IKyNetPlayer* to, const uint8_t* header,
                        const uint8_t* data, uint32_t size);

    std::thread::id m_creatingThread;
    IKyNetCallbacks* m_callbacks;
    IKyNetSession* m_session = nullptr;
    KyNetPlayerRoleMgr* m_roleMgr = nullptr;
    KyNetConfig m_config;
    uint32_t m_appId = 0;
    uint8_t m_flags = 0;
    IKyNetSessionSearch* m_search = nullptr;
    bool m_ownsHeap = false;
};
