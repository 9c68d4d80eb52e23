/*
 * Holds what a session knows of one player and answers questions about it from memory, or from its
 * peer where timing and connection are concerned. An info record fills the fields at construction
 * and UpdateFromInfo later renews part of them. Yes/no properties are packed into one flag byte,
 * with party membership in a second. The session and the peer are borrowed pointers, so the player
 * must not be used for sending after either is gone. The derived platform player adds what needs
 * the voice system or the platform's session.
 */
#pragma once

#include "net/session/IKyNetPlayer.h"
#include "net/session/KyNetSessionTypes.h"

class KyNetPeer;
class KyNetSessionBase;

// The platform-independent session player: identity, flags, role, peer and
// sending of game data directly, to all or through the host.
class KyNetPlayerBase : public IKyNetPlayer
{
public:
    // The bits of m_flags. Bits 0 to 5 arrive with the info record; bits 6 and 7 are kept apart
    // from it and survive UpdateFromInfo.
    enum : uint8_t
    {
        kFlagBit0 = 0x01,
        kFlagBit1 = 0x02,
        kFlagLocal = 0x04,
        kFlagHost = 0x08,
        kFlagBit4 = 0x10,
        kFlagReady = 0x20,
        kFlagTalking = 0x40,
        // Set by the session's Update once it has reported the player as connected, so later
        // updates skip the player.
        kFlagPeerConnectedReported = 0x80,
    };

    KyNetPlayerBase(KyNetSessionBase* session, const KyNetPlayerInfo& info);
    ~KyNetPlayerBase() override;

    const char* GetName() const override { return m_name; }
    void SetName(const char* text) override;
    uint64_t GetOnlineId() const override { return m_onlineId; }
    const KyNetUserKey& GetUserKey() const override { return m_userKey; }
    uint8_t GetNatType() const override { return m_natType; }
    void SetRoleType(int32_t type) override { m_roleType = type; }
    int32_t GetRoleType() const override { return m_roleType; }
    void SetRoleCount(uint8_t count) override { m_roleCount = count; }
    uint8_t GetRoleCount() const override { return m_roleCount; }
    bool GetFlagBit0() const override { return (m_flags & kFlagBit0) != 0; }
    bool GetFlagBit1() const override { return (m_flags & kFlagBit1) != 0; }
    bool IsLocal() const override { return (m_flags & kFlagLocal) != 0; }
    bool IsHost() const override { return (m_flags & kFlagHost) != 0; }
    void SetHost(bool host) override { SetFlag(kFlagHost, host); }
    bool HasPeer() const override { return m_peer != nullptr; }
    // Membership has its own byte, so the masks that UpdateFromInfo applies to m_flags cannot
    // change it.
    bool IsPartyMember() const override { return (m_partyFlags & 1) != 0; }
    // Null stands for no leader (id 0). The pointer leads to the member itself: it is good only
    // while the player lives and shows later changes.
    const uint64_t* GetPartyLeaderId() const override { return m_partyLeaderId ? &m_partyLeaderId : nullptr; }
    bool HasPartyLeaderId(const uint64_t* id) const override
    {
        // An id of 0 never matches here, whereas IsPartyLeaderIdEqual(0) is true for a player
        // without a leader.
        return id != nullptr && m_partyLeaderId != 0 && m_partyLeaderId == *id;
    }
    // Refers to the live list, which a later AddRole changes.
    const std::vector<uint8_t>& GetRoleList() const override { return m_roles; }
    void AddRole(uint8_t value, bool clearFirst) override;
    bool GetFlagBit4() const override { return (m_flags & kFlagBit4) != 0; }
    bool IsReady() const override { return (m_flags & kFlagReady) != 0; }
    uint32_t GetRoundTripTime() const override;
    uint32_t GetMaxRoundTripTime() const override;
    bool IsSameMember(const IKyNetPlayer* other) const override
    {
        // Compares the member id alone, so two players with the same member id count as the same
        // member whatever their local user index.
        return other != nullptr && other->GetMemberId() == m_memberId;
    }
    void SetReady(bool ready) override;
    bool IsTalking() const override { return (m_flags & kFlagTalking) != 0; }
    void SetTalking(bool talking) override { SetFlag(kFlagTalking, talking); }
    bool IsConnected() const override;
    bool IsInSession() const override;
    uint64_t GetMemberId() const override { return m_memberId; }
    int32_t GetLocalUserIndex() const override { return m_localUserIndex; }
    uint8_t GetSessionUserIndex() const override { return m_sessionUserIndex; }
    int32_t SendData(IKyNetPlayer* receiver, const void* data, uint32_t size, uint32_t sendFlags) override;

    void UpdateFromInfo(const KyNetPlayerInfo& info, uint64_t onlineId, int32_t localUserIndex);
    void SetPeer(KyNetPeer* peer);
    KyNetPeer* GetPeer() const { return m_peer; }
    void SetPartyLeaderId(uint64_t id) { m_partyLeaderId = id; }
    bool IsPartyLeaderIdEqual(uint64_t id) const { return m_partyLeaderId == id; }
    void SetPartyMember(bool member) { m_partyFlags = member ? (m_partyFlags | 1) : (m_partyFlags & ~1); }
    void SetSessionUserIndex(uint8_t index) { m_sessionUserIndex = index; }
    int32_t SendDataInternal(uint8_t category, IKyNetPlayer* receiver, const void* data, uint32_t size,
                             uint32_t sendFlags);
    int32_t SendSystemData(IKyNetPlayer* receiver, const void* data, uint32_t size, uint32_t sendFlags);
    int32_t SendPlayerLeavingMsg(uint8_t reason);
    // With several bits in flag, one set bit is enough for true.
    bool HasFlag(uint8_t flag) const { return (m_flags & flag) != 0; }
    // Takes several bits at once and leaves the others alone: clearing 0x08 in 0x2c gives 0x24.
    void SetFlag(uint8_t flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }
    uint8_t GetFlags() const { return m_flags; }

protected:
    // Borrowed and may be null, in which case sends answer 1. The session deletes its players in
    // its destructor.
    KyNetSessionBase* m_session;

private:
    uint64_t m_onlineId = 0;
    // One character more than the longest name, for the terminator.
    char m_name[kKyNetNameLength + 1] = {};
    KyNetUserKey m_userKey;
    uint64_t m_partyLeaderId = 0;
    uint8_t m_natType = 1;
    KyNetPeer* m_peer = nullptr;
    uint64_t m_memberId = 0;
    // 0 until one is assigned; the reservation manager hands out 1 to 6.
    uint8_t m_sessionUserIndex = 0;
    int32_t m_localUserIndex = -1;
    // -1 means no limited role: the role manager accepts it and counts nothing for it.
    int32_t m_roleType = -1;
    // How many places of its role type the player takes up when the session counts roles.
    uint8_t m_roleCount = 1;
    std::vector<uint8_t> m_roles;
    uint8_t m_flags = 0;
    uint8_t m_partyFlags = 0;
};

// Adds voice muting and the leaving announcement.
class PlatformKyNetPlayer : public KyNetPlayerBase
{
public:
    PlatformKyNetPlayer(KyNetSessionBase* session, const KyNetPlayerInfo& info) : KyNetPlayerBase(session, info) {}
    static int32_t Create(KyNetSessionBase* session, KyNetPlayerBase*& out, const KyNetPlayerInfo& info);
    // The mute of the player's member, kept by the voice system.
    bool IsMuted() const override;
    bool ToggleMute() override;
    // The player may be removed during this call, so a caller has to check that it is still in its
    // slot before using it again.
    int32_t AnnounceLeaving() override;
};
