#pragma once

#include <cstdint>

// Ids and sizes of the network layer's own messages (category 0). Every
// message starts with the 32-bit message header: type in bits 24-31, size
// including the header in bits 0-22.
enum KyNetSystemMsgId : uint8_t
{
    kKyNetMsgJoinSessionReq = 0,
    kKyNetMsgJoinSessionResp = 1,
    kKyNetMsgJoinSession = 2,
    kKyNetMsgPacketAck = 3,
    kKyNetMsgPacketReq = 4,
    kKyNetMsgStateChange = 5,
    kKyNetMsgPlayerReady = 6,
    kKyNetMsgPlayerLeaving = 7,
    kKyNetMsgPlayerJoining = 8,
    kKyNetMsgAllPlayers = 9,
    kKyNetMsgLobbyCheck = 10,
    kKyNetMsgMakePublic = 11,
    kKyNetMsgPing = 12,
    kKyNetMsgPong = 13,
    kKyNetMsgKick = 14,
    kKyNetMsgNewHost = 15,
    kKyNetMsgSessionProps = 16,
    kKyNetMsgOther17 = 17,
    kKyNetMsgPlatformJoinSession = 18,
    kKyNetMsgRemotePeerKyNetState = 19,
    kKyNetMsgVoiceKeepAlive = 20,
    kKyNetMsgVoiceData = 21,
    kKyNetSystemMsgCount = 22,
};

// The session user index that names the network layer itself.
constexpr uint8_t kKyNetSystemUserIndex = 250;

namespace KyNetSystemMsg
{
// Size of each system message by id (ids from 22 on: 4).
uint32_t GetSize(uint32_t id);
inline uint32_t MakeHeader(uint32_t type, uint32_t size) { return (type << 24) | (size & 0x7FFFFF); }
inline uint32_t HeaderType(uint32_t header) { return header >> 24; }
inline uint32_t HeaderSize(uint32_t header) { return header & 0x7FFFFF; }
// Writes the header for an id into a zeroed message of its size.
void Init(uint8_t* message, uint32_t id);
// The answer to a ping (16 bytes): the ping's time echoed, this machine's time
// and whether a player of the pinging machine is attached here.
void WritePong(uint8_t* message, uint32_t echoedTime, bool playerAttached);
}
