/*
 * Declares the abstract interface through which the game drives online play: roles, session
 * search, hosting, joining, players, invites and leaving. Nothing is stored here; an
 * implementation keeps the session and answers from it, as KyNetBase does by handing many calls to
 * its current session. The session, player and search types are only forward declared, so a caller
 * that uses their members needs their headers too. A few methods have default bodies, so an
 * implementation may leave them out.
 */
#pragma once

#include <cstdint>

class IKyNetGameInviteSessionData;
class IKyNetPlayer;
class IKyNetSessionProps;
class IKyNetSessionSearch;
struct KyNetInviteInfo;
struct KyNetJoinRequestRecord;

// The network system: what the game's session manager drives online play
// through. Results are 0 for success and 1 for failure; without a session,
// queries answer 0, false or null.
class IKyNet
{
public:
    virtual ~IKyNet() = default;
    virtual void Destroy() = 0;
    virtual void SetConfigInteger(int32_t value) = 0;
    virtual void SetConfigReal(float value) = 0;
    // KyNetBase answers the session's type here, not a plain yes or no, so callers may compare the
    // result with the KYNET_SESSIONTYPE values.
    virtual uint32_t IsInSession() = 0;
    virtual void SetSessionType(uint32_t type) = 0;
    virtual uint32_t GetState() = 0;
    virtual uint32_t GetRemoteState() = 0;
    virtual void ResetRemoteStates() = 0;
    virtual bool DefineRole(int32_t index, const char* name, int32_t value) = 0;
    // KyNetBase sets outSearch to null before it checks the state, so an old pointer in that
    // variable is lost even when the call is refused.
    virtual int32_t CreateSessionSearch(int32_t userIndex, uint32_t value, bool searchFlag,
                                        IKyNetSessionProps* requested, IKyNetSessionSearch*& outSearch) = 0;
    virtual int32_t AddLocalPlayerByUserIndex(int32_t userIndex, uint32_t value) = 0;
    virtual int32_t RemoveLocalPlayerByUserIndex(int32_t userIndex) = 0;
    virtual int32_t KickPlayerByIndex(int32_t index) = 0;
    virtual bool IsVoiceRestricted() = 0;
    virtual void EndVoice() = 0;
    virtual bool IsNotBanned() = 0;
    virtual IKyNetPlayer* GetLocalPlayerByUserIndex(int32_t userIndex) = 0;
    virtual void Update(float dt) = 0;
    virtual int32_t GetPlayerCount() = 0;
    virtual IKyNetPlayer* GetHostPlayer() = 0;
    virtual IKyNetPlayer* GetPlayer(int32_t index) = 0;
    virtual bool AreAllPlayersReady() = 0;
    virtual bool IsHost() = 0;
    virtual bool IsLocalPeerPartyLeader() = 0;
    virtual IKyNetSessionProps* GetSessionProps() = 0;
    virtual int32_t SetSessionProp(uint32_t id, int32_t value) = 0;
    virtual int32_t HostSession(int32_t userIndex, uint32_t online, IKyNetSessionProps* requested) = 0;
    virtual bool GetInviteInfoFromCommandLine(KyNetInviteInfo& out, uint64_t userId, const char* commandLine) = 0;
    virtual int32_t CreatePartyFromSession() = 0;
    virtual bool AreAllPlayersInRoom() = 0;
    virtual bool HasPartyCreationFailed() = 0;
    virtual int32_t JoinSessionFromSearchResults(const KyNetJoinRequestRecord& record, IKyNetSessionSearch* search) = 0;
    virtual int32_t JoinSessionWithJoinCodeData(const KyNetJoinRequestRecord& record, uint32_t value) = 0;
    virtual int32_t JoinGameFromInviteInfo(int32_t userIndex, const KyNetInviteInfo& invite) = 0;
    virtual int32_t LeaveGame(uint32_t leaveType) = 0;
    virtual void SetIgnoreIncomingPackets(uint8_t flag) = 0;
    // KyNetBase refuses this with 1 on a machine that is not the host, while its StartSessionLobby
    // makes no such check.
    virtual int32_t ReturnSessionToLobby() = 0;
    virtual int32_t StartSessionLobby() = 0;
    virtual bool SetMatchVisibility(uint32_t visibility) = 0;
    virtual uint64_t GetSessionId() = 0;
    virtual int32_t Reserved() { return 0; }
    virtual uint32_t GetHostClockTime() = 0;
    virtual void LogNetworkHeapUsage() = 0;
    virtual void SetAppId(uint32_t id) = 0;
    virtual int32_t ShowInviteDialog(uint32_t value) = 0;
    // The return value only tells whether the question could be answered; the dialog's state comes
    // back in out.
    virtual int32_t IsInviteDialogOpen(uint32_t& out) = 0;
    virtual bool IsReadyToHost() = 0;
    virtual void CyclePlayerIndex(uint8_t index) = 0;
    virtual const void* GetSessionField() = 0;
    // Starts fetching the invited lobby's data; outData is an
    // IKyNetGameInviteSessionData** that receives the record to watch.
    virtual int32_t QueryInviteSessionProperties(const KyNetInviteInfo& invite, void* outData) = 0;
    // The default reports failure, so a caller must not count on the record having been released
    // when the result is 1.
    virtual int32_t ReleaseInviteSessionData(IKyNetGameInviteSessionData*) { return 1; }
    virtual int32_t RefreshJoinCode(int32_t value) = 0;
    // Whether the host's session takes joining members (a closed one turns
    // them away); 1 without a session.
    virtual int32_t SetJoiningAllowed(bool) { return 1; }
    virtual bool IsJoiningAllowed() { return false; }
};
