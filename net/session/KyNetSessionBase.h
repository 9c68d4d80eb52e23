#pragma once

#include <cstdint>
#include <thread>

#include "net/KyNetConfig.h"
#include "net/session/IKyNetSession.h"
#include "net/session/KyNetSessionTypes.h"

class IKyNetCallbacks;
class KyNetP2PBase;
class KyNetPeer;
class KyNetPlayerBase;
class KyNetPlayerRoleMgr;
class KyNetReservationMgr;
class PlatformHttpRequest;

// The platform-independent session: the players in six packed slots, the
// KyNet state machine with its hosting and join sub-states, error handling,
// and the handlers of the system messages. Game thread only.
class KyNetSessionBase : public IKyNetSession
{
public:
    enum : uint8_t
    {
        kSessionFlagHost = 0x01,
        kSessionFlagAllPlayersReceived = 0x04,
        kSessionFlagSearch = 0x08,
        kSessionFlagPartyCreationPending = 0x10,
        kSessionFlagPartyCreationFailed = 0x20,
    };
    static constexpr uint32_t kPropsOffsetInAllPlayers = 536;
    // A join request that gets no answer at all.
    static constexpr uint8_t kJoinNoAnswer = 0xFF;
    // Machines that asked to join and whose players are not there yet: more
    // at once are asked to retry, so that made-up machines cannot pile up.
    static constexpr int32_t kMaxJoiningMachines = 8;

    KyNetSessionBase(IKyNetCallbacks* callbacks, const KyNetConfig& settings, uint32_t sessionType,
                     KyNetPlayerRoleMgr* roleMgr);
    ~KyNetSessionBase() override;

    // IKyNetSession
    uint32_t GetSessionType() const override { return m_sessionType; }
    uint32_t GetState() const override { return m_state; }
    int32_t CreateSessionSearch(int32_t userIndex, uint32_t ignored, bool searchFlag, IKyNetSessionProps* requested,
                                IKyNetSessionSearch* search) override;
    IKyNetPlayer* GetLocalPlayerByUserIndex(int32_t userIndex) override;
    int32_t RemoveLocalPlayerByUserIndex(int32_t userIndex) override;
    void Update(float seconds) override;
    IKyNetPlayer* GetHostPlayer() override;
    bool AreAllPlayersReady() override;
    int32_t CreatePartyFromSession() override;
    bool HasPartyCreationFailed() const override { return (m_flags & kSessionFlagPartyCreationFailed) != 0; }
    IKyNetPlayer* GetPlayerByIndex(int32_t index) override;
    IKyNetPlayer* GetPlayerBySessionIndex(uint8_t sessionUserIndex) override;
    bool IsHost() const override { return (m_flags & kSessionFlagHost) != 0; }
    bool IsLocalPeerPartyLeader() override;
    int32_t HostSession(int32_t userIndex, uint32_t online, IKyNetSessionProps* requested) override;
    IKyNetSessionProps* GetSessionProps() override { return m_sessionProps; }
    int32_t JoinSessionFromSearchResults(const KyNetJoinRequestRecord& record, IKyNetSessionSearch* search) override;
    int32_t JoinSessionWithJoinCodeData(const KyNetJoinRequestRecord& record, uint32_t ignored) override;
    int32_t JoinGameFromInviteInfo(int32_t userIndex, const KyNetInviteInfo& invite) override;
    int32_t LeaveSession(uint32_t leaveType) override;
    void SetIgnoreIncomingPackets(uint8_t flag) override;
    int32_t StartGame() override;
    int32_t GetPlayerCount() const override;
    void SetSessionType(uint32_t type) override { m_sessionType = type; }
    void CycleSessionIndex(uint8_t sessionUserIndex) override;
    int32_t RefreshJoinCode(int32_t joinCode) override;

    // Join codes from the game's web service (POST requests for the first
    // local player). Generating: true when the request went out; the result
    // is false while it is in flight, else true with the code (0 when no
    // valid reply came). Posting the code with the room: likewise, with the
    // reply's HTTP status (0 when none).
    bool BeginGenerateJoinCode();
    bool GetJoinCodeResult(uint32_t& outCode);
    bool PostJoinCodeSessionData(uint32_t joinCode, uint64_t roomId);
    bool GetPostSessionDataResult(int32_t& outStatus);
    // Reads a finished refresh's reply (once per update).
    void UpdateRefreshJoinCode();
    bool IsJoinCodeRequestPending() const { return m_generateJoinCodeRequest != nullptr; }
    bool IsRefreshJoinCodePending() const { return m_refreshJoinCodeRequest != nullptr; }

    // Further operations of the base.
    virtual int32_t StartSessionLobby();
    virtual void AllowJoining() = 0;
    virtual void DisallowJoining() = 0;
    virtual bool IsJoiningAllowed() = 0;
    virtual bool IsJoinable() = 0;
    virtual void AddPlatformPlayerData(KyNetPlayerBase*, KyNetPlayerRecord&) {}
    virtual void OnNewPlayerCreated(KyNetPlayerBase*) {}
    virtual int32_t OnSignOut();
    virtual void OnPeerTimedOut(KyNetPeer* peer) = 0;

    // System message handlers: the sending peer, the players the packet's
    // sender and receiver bytes name, and the message of its checked size.
    virtual int32_t OnRcvPacketAckMsg(KyNetPeer* peer, const uint8_t* msg);
    virtual int32_t OnRcvPacketReqMsg(KyNetPeer* peer, const uint8_t* msg);
    virtual int32_t OnRcvJoinSessionReqMsg(KyNetPeer* peer, IKyNetPlayer* from, IKyNetPlayer* to, const uint8_t* msg);
    virtual int32_t OnRcvJoinSessionRespMsg(KyNetPeer* peer, IKyNetPlayer* from, IKyNetPlayer* to, const uint8_t* msg);
    // The platform step of a join response.
    virtual int32_t OnRcvJoinSessionRespMsgPlatform(KyNetPeer* peer, const uint8_t* msg) = 0;
    virtual int32_t OnRcvPlayerReadyMsg(KyNetPeer* peer, IKyNetPlayer* from, IKyNetPlayer* to, const uint8_t* msg);
    virtual int32_t OnRcvPlayerLeavingMsg(KyNetPeer* peer, IKyNetPlayer* from, IKyNetPlayer* to, const uint8_t* msg);
    virtual int32_t OnRcvPlayerJoiningMsg(KyNetPeer* peer, IKyNetPlayer* from, IKyNetPlayer* to, const uint8_t* msg);
    virtual int32_t OnRcvAllPlayersMsg(KyNetPeer* peer, IKyNetPlayer* from, IKyNetPlayer* to, const uint8_t* msg);
    virtual int32_t OnRcvLobbyCheckMsg(KyNetPeer*, const uint8_t*) { return 0; }
    virtual int32_t OnRcvStateChangeMsg(KyNetPeer* peer, const uint8_t* msg);
    virtual int32_t OnRcvPingMsg(KyNetPeer* peer, const uint8_t* msg);
    virtual int32_t OnRcvPongMsg(KyNetPeer* peer, const uint8_t* msg);
    virtual int32_t OnRcvJoinSessionMsg(KyNetPeer* peer, IKyNetPlayer* from, IKyNetPlayer* to, const uint8_t* msg);
    virtual int32_t OnRcvOtherSystemMsg(KyNetPeer*, const uint8_t*, uint32_t) { return 1; }
    virtual int32_t OnRcvNewHostMsg(KyNetPeer* peer, const uint8_t* msg);
    virtual int32_t OnRcvKickMsg(KyNetPeer*, const uint8_t*) { return 0; }
    virtual int32_t OnRcvSessionPropsMsg(KyNetPeer* peer, const uint8_t* msg);
    virtual int32_t OnRcvPlatformJoinSessionMsg(KyNetPeer*, const uint8_t*) { return 0; }
    virtual int32_t OnRcvRemotePeerKyNetState(KyNetPeer* peer, const uint8_t* msg);

    virtual int32_t HostLocalSession(IKyNetSessionProps*) { return 0; }
    virtual int32_t HostMPSession(uint32_t online);
    virtual int32_t DestroyAllPlayers();
    virtual void SetHostMigrationAllowed(bool allowed) = 0;
    virtual void ResetPlatformJoinData() {}
    virtual void OnPartyCreatedDerivedEvent() {}
    virtual void OnPeerConnectedPlayer(IKyNetPlayer*) {}
    virtual void OnLobbyOrPlayingEntered() {}
    virtual void FillPlayerInfoFromPlayer(KyNetPlayerInfo& out, IKyNetPlayer* player, const KyNetJoinPlayerEntry& entry);
    virtual int32_t UtilAddPlayerFromPlayerJoiningMsg(const KyNetPlayerRecord& record, KyNetPeer* peer,
                                                      bool notify) = 0;
    virtual void UpdateLobbyMemberLimit(IKyNetPlayer* player) = 0;
    virtual int32_t OnPlayerRemoving(IKyNetPlayer* player) = 0;
    virtual void OnPlayerLeftEvent(IKyNetPlayer* player) = 0;
    virtual int32_t OnHostPlayerChanged(IKyNetPlayer*) { return 0; }
    virtual void OnKyNetStateChange(uint32_t oldState, uint32_t newState, uint32_t error);
    virtual int32_t OnErrorIdling(uint32_t) { return 0; }
    virtual int32_t OnErrorJoining(uint32_t error);
    virtual int32_t OnErrorSearching(uint32_t error);
    virtual int32_t OnErrorHosting(uint32_t error);
    virtual int32_t OnErrorLobby(uint32_t error);
    virtual int32_t OnErrorStarting(uint32_t) { return 0; }
    virtual int32_t OnErrorPlaying(uint32_t error);
    virtual int32_t OnErrorLeaving(uint32_t) { return 0; }
    virtual int32_t OnErrorDeleting(uint32_t) { return 0; }
    virtual int32_t OnErrorEnding(uint32_t) { return 0; }

    void ChangeKyNetState(uint32_t state, uint32_t error);
    void ChangeJoinState(uint32_t joinState);
    void ChangeHostingState(uint32_t hostingState);
    bool BroadcastKyNetStateAndErrorMsg(uint32_t state, uint32_t error);
    bool SendStateChangeMsg(uint32_t state, bool apply);
    bool IsInLobbyState() const;
    void ResetHostingInfo();
    void ClearHostFlags();
    void ReleaseSessionProps();
    void RecountRoles();

    // Players and slots.
    int32_t AddPlayerToSession(KyNetPlayerBase*& inOutPlayer, const KyNetPlayerInfo& info, bool isNew, bool notify);
    int32_t RemovePlayerFromMemory(IKyNetPlayer* player);
    void RemoveAllPlayersWithPeer(KyNetPeer* peer);
    void RemoveAllPlayersWithMemberId(uint64_t memberId);
    void RemovePlayers(bool keepLocal);
    int32_t OnNewHostEventBase(IKyNetPlayer* player);
    void MakeLocalPlayersHost();
    void OnPeerRemoved(KyNetPeer* peer);
    void InvalidateSessionIndex(uint8_t sessionUserIndex);
    void FillPartyLeaderId(KyNetPlayerInfo& info, uint64_t fallbackId);
    uint64_t GetLocalPartyLeaderId(uint64_t fallbackId);
    KyNetPlayerBase* FindPlayerByOnlineId(uint64_t id);
    KyNetPlayerBase* FindPlayerByOnlineIdAndUserIndex(uint64_t id, int32_t localUserIndex);
    KyNetPlayerBase* FindPlayerByMemberId(uint64_t id);
    KyNetPlayerBase* FindPlayerByPeer(KyNetPeer* peer);
    KyNetPlayerBase* GetFirstLocalPlayer();
    bool IsHostPeer(KyNetPeer* peer);
    int32_t GetMaxPlayerCount();
    int32_t GetLocalPlayerCount() const;

    // The host's side of a join request from a machine (with its peer, or
    // null for a machine without one).
    // Whether this machine hears machines that are not in the session yet.
    bool AcceptsJoiningMachines() const;
    // KYNET_ERROR_OK when the request's players may be given places, another
    // result to answer with, or kJoinNoAnswer.
    uint8_t CheckJoinRequest(uint64_t machineId, KyNetPeer* peer, const uint8_t* msg);
    // Whether every player of the request is the sending machine's own.
    bool IsJoinRequestFromItsMachine(uint64_t machineId, KyNetPeer* peer, const KyNetJoinRequestRecord& request,
                                     bool guest);
    // A machine without a peer: true admits it (it gets a peer and the
    // request is handled as any peer's); otherwise outAnswered says whether
    // outResponse holds the answer.
    bool CheckStrangerJoinRequest(uint64_t machineId, const uint8_t* msg, uint8_t* outResponse, bool& outAnswered);
    static void BuildJoinResponse(const uint8_t* request, const uint8_t* indices, uint8_t result,
                                  uint8_t* outResponse);
    // Peers of machines whose players are not attached (yet, or any more).
    int32_t CountJoiningMachines();

    // Writers of the player messages.
    void FillPlayerRecord(KyNetPlayerRecord& record, KyNetPlayerBase* player);
    int32_t UtilFillInPlayerJoiningMsg(uint8_t* msg, KyNetPlayerBase* player);
    int32_t UtilFillInAllPlayersMsg(uint8_t* msg, bool forJoin);
    bool SendAllPlayersMsg(bool toSessionPeers);

    KyNetP2PBase* GetTransport() const { return m_transport; }
    IKyNetCallbacks* GetCallbacks() const { return m_callbacks; }
    KyNetReservationMgr* GetReservationMgr() const { return m_reservationMgr; }
    uint8_t GetSessionFlags() const { return m_flags; }
    uint32_t GetJoinState() const { return m_joinState; }
    uint32_t GetHostingState() const { return m_hostingState; }
    uint32_t GetRememberedRemoteState() const { return m_rememberedRemoteState; }
    void SetRememberedRemoteState(uint32_t state) { m_rememberedRemoteState = state; }
    int32_t GetChallengeKey() const { return m_challengeKey; }
    void SetChallengeKey(int32_t key) { m_challengeKey = key; }
    const KyNetJoinRequestRecord& GetJoinRequestRecord() const { return m_joinRequest; }
    uint32_t GetLeaveReturnState() const { return m_leaveReturnState; }
    // The peer a join request went to: it speaks for the host until the
    // host's player is known.
    KyNetPeer* GetJoinHostPeer() const { return m_joinHostPeer; }

protected:
    void SendSystemMsgToPeer(KyNetPeer* peer, bool reliable, const uint8_t* msg, uint32_t size);
    // True when the peer speaks for the host (its player is host, or it is
    // the peer a join went to); logs and answers false otherwise.
    bool CheckHostPeer(KyNetPeer* peer, const char* what);
    void SetSessionFlag(uint8_t flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }
    // The acting error handlers' work, logged under the handler's own name:
    // ENTER, the step to an offline session (with onlyWithoutSessionPeers
    // only when no party peer is left), for a failed join the join state back
    // to idle and told to the others, EXIT.
    int32_t GoLocal(const char* caller, bool onlyWithoutSessionPeers, bool resetJoin);
    uint64_t GetJoinCodeUserId();
    const char* GetJoinCodePathPrefix();
    PlatformHttpRequest* SendJoinCodeRequest(uint64_t userId, const char* path);
    void DestroyJoinCodeRequests();

    std::thread::id m_creatingThread;
    uint32_t m_sessionType;
    uint32_t m_state = KYNET_STATE_SESSION_IDLE;
    uint32_t m_rememberedRemoteState = KYNET_STATE_NONE;
    uint32_t m_joinState = KYNET_JOIN_STATE_IDLE;
    uint64_t m_roomId = 0;
    IKyNetCallbacks* m_callbacks;
    IKyNetSessionProps* m_requestedProps = nullptr;
    IKyNetSessionProps* m_sessionProps = nullptr;
    KyNetP2PBase* m_transport = nullptr;
    KyNetReservationMgr* m_reservationMgr = nullptr;
    KyNetPlayerBase* m_players[kKyNetMaxPlayers] = {};
    KyNetPlayerBase* m_hostPlayer = nullptr;
    KyNetJoinRequestRecord m_joinRequest;
    KyNetConfig m_settings;
    uint32_t m_leaveReturnState = KYNET_STATE_SESSION_LOBBY;
    uint32_t m_leaveType = 0;
    uint32_t m_hostingState = 0;
    int32_t m_challengeKey = -1;
    float m_pingTimer;
    float m_pingInterval;
    KyNetPlayerRoleMgr* m_roleMgr;
    int32_t m_requestingUserIndex = -1;
    uint16_t m_joinRequestCounter = 0;
    uint32_t m_joinRetryCounter = 0;
    uint8_t m_flags = 0;
    IKyNetSessionSearch* m_search = nullptr;
    KyNetPeer* m_joinHostPeer = nullptr;
    // Set while a join request of a machine outside the session is checked
    // and its lines are not to be written.
    bool m_quietJoinChecks = false;
    // The join-code requests still held (null when none).
    PlatformHttpRequest* m_generateJoinCodeRequest = nullptr;
    PlatformHttpRequest* m_postJoinCodeRequest = nullptr;
    PlatformHttpRequest* m_refreshJoinCodeRequest = nullptr;
};
