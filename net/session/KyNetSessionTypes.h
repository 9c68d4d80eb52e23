#pragma once

#include <cstdint>

class KyNetPeer;

enum KyNetState : uint32_t
{
    KYNET_STATE_SESSION_IDLE = 0,
    KYNET_STATE_SESSION_HOSTING = 1,
    KYNET_STATE_SESSION_JOINING = 2,
    KYNET_STATE_SESSION_SEARCHING = 3,
    KYNET_STATE_SESSION_LOBBY = 4,
    KYNET_STATE_SESSION_STARTING = 6,
    KYNET_STATE_SESSION_PLAYING = 7,
    KYNET_STATE_SESSION_ENDING = 8,
    KYNET_STATE_SESSION_LEAVING = 9,
    KYNET_STATE_SESSION_DELETING = 10,
    KYNET_STATE_NONE = 11,
};

enum KyNetError : uint32_t
{
    KYNET_ERROR_OK = 0,
    KYNET_ERROR_IS_BUSY = 1,
    KYNET_ERROR_CONTEXT_STARTING_ERROR = 2,
    KYNET_ERROR_SERVER_CONTEXT_ERROR = 3,
    KYNET_ERROR_WORLD_CONTEXT_ERROR = 4,
    KYNET_ERROR_PLAYER_SIGNED_OUT = 5,
    KYNET_ERROR_FAILED_TO_CREATE_ROOM = 6,
    KYNET_ERROR_FAILED_TO_JOIN_ROOM = 7,
    KYNET_ERROR_SESSION_FULL = 8,
    KYNET_ERROR_SYSTEM_ERROR = 9,
    KYNET_ERROR_SESSION_ENDED_BY_HOST = 10,
    KYNET_ERROR_DENIED = 11,
    KYNET_ERROR_DENIED_BUT_RETRY = 12,
    KYNET_ERROR_REMOVED = 13,
    KYNET_ERROR_SEARCH_FAILED = 14,
    KYNET_ERROR_USER_BANNED = 15,
    KYNET_ERROR_NO_PRIVILEGES_ONLINE = 16,
    KYNET_ERROR_INVALID_AUTH_SESSION_TICKET = 17,
    KYNET_ERROR_COUNT = 18,
};

constexpr uint32_t KYNET_SESSIONTYPE_LOCAL = 0;
// The mini join state machine of a joining machine.
constexpr uint32_t KYNET_JOIN_STATE_IDLE = 0;
constexpr uint32_t KYNET_JOIN_STATE_SIGNAL_HOST = 1;
constexpr uint32_t KYNET_JOIN_STATE_REQUEST_SENT = 2;
constexpr uint32_t KYNET_JOIN_STATE_ACCEPTED = 3;
constexpr uint32_t KYNET_JOIN_STATE_PROBE_PEERS = 4;
constexpr uint32_t KYNET_JOIN_STATE_WAIT_PARTY = 5;
// The hosting states of an online session (7, 8 and 10 are not used).
constexpr uint32_t KYNET_HOST_STATE_NONE = 0;
constexpr uint32_t KYNET_HOST_STATE_GENERATE_JOIN_CODE = 1;
constexpr uint32_t KYNET_HOST_STATE_PARTY_ROOM = 2;
constexpr uint32_t KYNET_HOST_STATE_CREATE_ROOM = 3;
constexpr uint32_t KYNET_HOST_STATE_WAIT_ROOM = 4;
constexpr uint32_t KYNET_HOST_STATE_POST_JOIN_CODE_DATA = 5;
constexpr uint32_t KYNET_HOST_STATE_WAIT_POST = 6;
constexpr uint32_t KYNET_HOST_STATE_WAIT_PARTY = 9;
constexpr uint32_t KYNET_HOST_STATE_TEST_PROP_CHANGES = 11;
constexpr int32_t kKyNetMaxPlayers = 6;
constexpr int32_t kKyNetMaxJoiningPlayers = 5;
constexpr uint8_t kKyNetNoSessionIndex = 255;
constexpr int32_t kKyNetNameLength = 48;

// The network layer's process-wide last error and the names of the codes.
namespace KyNetLastError
{
uint32_t Get();
void Set(uint32_t code);
const char* GetName(uint32_t code);
}

// What a player is made or refreshed from.
struct KyNetPlayerInfo
{
    uint64_t onlineId = 0;
    char name[kKyNetNameLength + 1] = {};
    uint64_t partyLeaderId = 0;
    uint8_t natType = 1;
    uint64_t memberId = 0;
    KyNetPeer* peer = nullptr;
    int32_t roleType = -1;
    uint8_t roleCount = 1;
    int32_t localUserIndex = 0;
    uint8_t sessionUserIndex = 0;
    uint8_t flags = 0;
    void SetName(const char* text);
};

// One joining local player (80 bytes on the wire).
struct KyNetJoinPlayerEntry
{
    static constexpr uint32_t kSize = 80;
    uint64_t onlineId = 0;
    uint64_t memberId = 0;
    int32_t localUserIndex = 0;
    int32_t roleType = -1;
    uint8_t roleCount = 1;
    uint8_t entryFlag = 0;
    char name[kKyNetNameLength + 1] = {};
    uint8_t lastFlag = 0;
    void Write(uint8_t* out) const;
    void Read(const uint8_t* in);
};

// The players of a join request (408 bytes on the wire).
struct KyNetJoinRequestRecord
{
    static constexpr uint32_t kSize = 408;
    uint32_t count = 0;
    KyNetJoinPlayerEntry entries[kKyNetMaxJoiningPlayers];
    void Clear();
    void Write(uint8_t* out) const;
    void Read(const uint8_t* in);
};

// One session player as other machines see it (88 bytes on the wire).
struct KyNetPlayerRecord
{
    static constexpr uint32_t kSize = 88;
    uint64_t onlineId = 0;
    uint64_t memberId = 0;
    uint64_t partyLeaderId = 0;
    char name[kKyNetNameLength + 1] = {};
    int32_t roleType = -1;
    uint8_t roleCount = 1;
    uint8_t sessionUserIndex = 0;
    uint8_t localUserIndex = 0;
    uint8_t natType = 1;
    uint8_t flags = 0;  // bit 0 player flag 1, bit 1 host, bit 2 player flag 0, bit 3 player flag 4, bit 4 ready
    void Write(uint8_t* out) const;
    void Read(const uint8_t* in);
};

// Copies at most 48 characters and always terminates.
void KyNetCopyName(char (&out)[kKyNetNameLength + 1], const char* text);
