/*
 * Sets the contract through which a session is hosted, searched for, joined, updated and left,
 * whatever implements it. Players are reached by local user index, by position or by session user
 * index, and these numberings are separate parameters that must not be mixed. Most calls are pure
 * virtual; the few with a body give a default answer to sessions that don't override them.
 */
#pragma once

#include <cstdint>

// Declarations are enough here because these types appear only as pointers and references; code
// that looks inside them needs their own headers.
class IKyNetPlayer;
class IKyNetSessionProps;
class IKyNetSessionSearch;
struct KyNetInviteInfo;
struct KyNetJoinRequestRecord;

// One network session: hosted, joined or searched for, with the players of
// every machine in it. Results are 0 for success and 1 for failure.
class IKyNetSession
{
public:
    virtual ~IKyNetSession() = default;
    virtual void Release() = 0;
    virtual uint32_t GetSessionType() const = 0;
    virtual uint32_t GetState() const = 0;
    virtual int32_t CreateSessionSearch(int32_t userIndex, uint32_t ignored, bool searchFlag,
                                        IKyNetSessionProps* requested, IKyNetSessionSearch* search) = 0;
    virtual int32_t AddLocalPlayerByUserIndex(int32_t userIndex, uint32_t value) = 0;
    virtual IKyNetPlayer* GetLocalPlayerByUserIndex(int32_t userIndex) = 0;
    virtual int32_t RemoveLocalPlayerByUserIndex(int32_t userIndex) = 0;
    virtual int32_t KickPlayerByIndex(int32_t index) = 0;
    virtual void Update(float seconds) = 0;
    virtual IKyNetPlayer* GetHostPlayer() = 0;
    virtual bool AreAllPlayersReady() = 0;
    virtual int32_t CreatePartyFromSession() = 0;
    virtual bool IsPartyInSync() = 0;
    virtual bool HasPartyCreationFailed() const = 0;
    // Takes a position among the players, while GetPlayerBySessionIndex takes the 8-bit index that
    // IKyNetPlayer reports through GetSessionUserIndex.
    virtual IKyNetPlayer* GetPlayerByIndex(int32_t index) = 0;
    virtual IKyNetPlayer* GetPlayerBySessionIndex(uint8_t sessionUserIndex) = 0;
    virtual bool IsHost() const = 0;
    virtual bool IsLocalPeerPartyLeader() = 0;
    virtual int32_t HostSession(int32_t userIndex, uint32_t online, IKyNetSessionProps* requested) = 0;
    virtual IKyNetSessionProps* GetSessionProps() = 0;
    virtual int32_t SetSessionProp(uint32_t id, int32_t value) = 0;
    virtual int32_t JoinSessionFromSearchResults(const KyNetJoinRequestRecord& record, IKyNetSessionSearch* search) = 0;
    virtual int32_t JoinSessionWithJoinCodeData(const KyNetJoinRequestRecord& record, uint32_t ignored) = 0;
    virtual int32_t JoinGameFromInviteInfo(int32_t userIndex, const KyNetInviteInfo& invite) = 0;
    virtual int32_t LeaveSession(uint32_t leaveType) = 0;
    virtual void SetIgnoreIncomingPackets(uint8_t flag) = 0;
    virtual int32_t StartGame() = 0;
    virtual bool SetMatchVisibility(uint32_t visibility) = 0;
    virtual uint64_t GetRoomId() const = 0;
    virtual int32_t GetPlayerCount() const = 0;
    virtual void SetSessionType(uint32_t type) = 0;
    virtual int32_t ShowInviteDialog() { return 1; }
    // The default fails without writing the state, so callers must check the result before reading
    // it.
    virtual int32_t GetInviteDialogState(uint32_t&) { return 1; }
    virtual void CycleSessionIndex(uint8_t sessionUserIndex) = 0;
    // Unlike the dialog and join code defaults, which report failure, this one and IsSessionValid
    // answer yes, so a session without such a check does not hold its caller back.
    virtual bool IsReadyToHost() { return true; }
    virtual int32_t RefreshJoinCode(int32_t) { return 1; }
    virtual bool IsSessionValid() { return true; }
};
