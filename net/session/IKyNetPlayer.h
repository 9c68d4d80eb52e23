#pragma once

#include <cstdint>
#include <vector>

// The platform user key of a player: online id, local user index, valid.
struct KyNetUserKey
{
    uint64_t onlineId = 0;
    int32_t localUserIndex = 0;
    uint8_t valid = 0;
};

// Send flags of IKyNetPlayer::SendData; they travel in the message header,
// which has room for these three and no others.
constexpr uint32_t kKyNetSendReliable = 0x1;
constexpr uint32_t kKyNetSendOncePerMachine = 0x2;
constexpr uint32_t kKyNetSendViaHost = 0x4;
constexpr uint32_t kKyNetSendFlagsKnown = kKyNetSendReliable | kKyNetSendOncePerMachine | kKyNetSendViaHost;

// One user of a network session, local or on another machine.
class IKyNetPlayer
{
public:
    virtual ~IKyNetPlayer() = default;
    virtual const char* GetName() const = 0;
    virtual void SetName(const char* text) = 0;
    virtual uint64_t GetOnlineId() const = 0;
    virtual const KyNetUserKey& GetUserKey() const = 0;
    virtual uint8_t GetNatType() const = 0;
    virtual void SetRoleType(int32_t type) = 0;
    virtual int32_t GetRoleType() const = 0;
    virtual void SetRoleCount(uint8_t count) = 0;
    virtual uint8_t GetRoleCount() const = 0;
    virtual bool GetFlagBit0() const = 0;
    virtual bool GetFlagBit1() const = 0;
    virtual bool IsLocal() const = 0;
    virtual bool IsHost() const = 0;
    virtual void SetHost(bool host) = 0;
    virtual bool HasPeer() const = 0;
    virtual bool IsPartyMember() const = 0;
    virtual const uint64_t* GetPartyLeaderId() const = 0;
    virtual bool HasPartyLeaderId(const uint64_t* id) const = 0;
    virtual bool ReservedCheck(void*) const { return false; }
    virtual bool IsMuted() const = 0;
    virtual bool ToggleMute() = 0;
    virtual const std::vector<uint8_t>& GetRoleList() const = 0;
    virtual void AddRole(uint8_t value, bool clearFirst) = 0;
    virtual bool GetFlagBit4() const = 0;
    virtual bool IsReady() const = 0;
    virtual uint32_t GetRoundTripTime() const = 0;
    virtual uint32_t GetMaxRoundTripTime() const = 0;
    virtual bool IsSameMember(const IKyNetPlayer* other) const = 0;
    virtual void SetReady(bool ready) = 0;
    virtual bool IsTalking() const = 0;
    virtual void SetTalking(bool talking) = 0;
    virtual bool IsConnected() const = 0;
    // The player is part of the running session (a remote one once its
    // machine's peer is attached); players that cannot tell say yes.
    virtual bool IsInSession() const { return true; }
    virtual uint64_t GetMemberId() const = 0;
    virtual int32_t GetLocalUserIndex() const = 0;
    virtual uint8_t GetSessionUserIndex() const = 0;
    virtual int32_t AnnounceLeaving() = 0;
    virtual int32_t SendData(IKyNetPlayer* receiver, const void* data, uint32_t size, uint32_t sendFlags) = 0;
    virtual bool ReservedFlag() const { return false; }
    virtual bool ReservedValid() const { return true; }
};
