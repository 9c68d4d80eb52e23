#include "net/session/KyNetSessionTypes.h"

#include <cstring>

#include "net/KyNetLog.h"

using namespace KyNetBytes;

namespace
{
uint32_t g_lastError = 0;
const char* const kErrorNames[KYNET_ERROR_COUNT] = {
    "KYNET_ERROR_OK",
    "KYNET_ERROR_IS_BUSY",
    "KYNET_ERROR_CONTEXT_STARTING_ERROR",
    "KYNET_ERROR_SERVER_CONTEXT_ERROR",
    "KYNET_ERROR_WORLD_CONTEXT_ERROR",
    "KYNET_ERROR_PLAYER_SIGNED_OUT",
    "KYNET_ERROR_FAILED_TO_CREATE_ROOM",
    "KYNET_ERROR_FAILED_TO_JOIN_ROOM",
    "KYNET_ERROR_SESSION_FULL",
    "KYNET_ERROR_SYSTEM_ERROR",
    "KYNET_ERROR_SESSION_ENDED_BY_HOST",
    "KYNET_ERROR_DENIED",
    "KYNET_ERROR_DENIED_BUT_RETRY",
    "KYNET_ERROR_REMOVED",
    "KYNET_ERROR_SEARCH_FAILED",
    "KYNET_ERROR_USER_BANNED",
    "KYNET_ERROR_NO_PRIVILEGES_ONLINE",
    "KYNET_ERROR_INVALID_AUTH_SESSION_TICKET",
};

// Reads a fixed-width name field that may lack its terminator.
void ReadName(char (&out)[kKyNetNameLength + 1], const uint8_t* in, size_t width)
{
    const size_t n = width < size_t(kKyNetNameLength) ? width : size_t(kKyNetNameLength);
    size_t length = 0;
    while (length < n && in[length] != 0)
        ++length;
    std::memcpy(out, in, length);
    out[length] = '\0';
}
}

uint32_t KyNetLastError::Get() { return g_lastError; }
void KyNetLastError::Set(uint32_t code) { g_lastError = code; }
const char* KyNetLastError::GetName(uint32_t code) { return code < KYNET_ERROR_COUNT ? kErrorNames[code] : ""; }

void KyNetCopyName(char (&out)[kKyNetNameLength + 1], const char* text)
{
    size_t length = 0;
    if (text)
        while (length < size_t(kKyNetNameLength) && text[length] != 0)
            ++length;
    if (length)
        std::memcpy(out, text, length);
    out[length] = '\0';
}

void KyNetPlayerInfo::SetName(const char* text) { KyNetCopyName(name, text); }

void KyNetJoinPlayerEntry::Write(uint8_t* out) const
{
    std::memset(out, 0, kSize);
    PutU64(out, onlineId);
    PutU64(out + 8, memberId);
    PutU32(out + 16, uint32_t(localUserIndex));
    PutU32(out + 20, uint32_t(roleType));
    out[24] = roleCount;
    out[25] = entryFlag;
    std::memcpy(out + 26, name, std::strlen(name));
    out[75] = lastFlag;
}

void KyNetJoinPlayerEntry::Read(const uint8_t* in)
{
    onlineId = GetU64(in);
    memberId = GetU64(in + 8);
    localUserIndex = int32_t(GetU32(in + 16));
    roleType = int32_t(GetU32(in + 20));
    roleCount = in[24];
    entryFlag = in[25];
    ReadName(name, in + 26, 49);
    lastFlag = in[75];
}

void KyNetJoinRequestRecord::Clear()
{
    count = 0;
    for (KyNetJoinPlayerEntry& entry : entries)
        entry = KyNetJoinPlayerEntry();
}

void KyNetJoinRequestRecord::Write(uint8_t* out) const
{
    std::memset(out, 0, 8);
    PutU32(out, count);
    for (int32_t i = 0; i < kKyNetMaxJoiningPlayers; ++i)
        entries[i].Write(out + 8 + i * KyNetJoinPlayerEntry::kSize);
}

void KyNetJoinRequestRecord::Read(const uint8_t* in)
{
    count = GetU32(in);
    for (int32_t i = 0; i < kKyNetMaxJoiningPlayers; ++i)
        entries[i].Read(in + 8 + i * KyNetJoinPlayerEntry::kSize);
}

void KyNetPlayerRecord::Write(uint8_t* out) const
{
    std::memset(out, 0, kSize);
    PutU64(out, onlineId);
    PutU64(out + 8, memberId);
    PutU64(out + 16, partyLeaderId);
    std::memcpy(out + 24, name, std::strlen(name));
    PutU32(out + 76, uint32_t(roleType));
    out[80] = roleCount;
    out[81] = sessionUserIndex;
    out[82] = localUserIndex;
    out[83] = natType;
    out[84] = flags;
}

void KyNetPlayerRecord::Read(const uint8_t* in)
{
    onlineId = GetU64(in);
    memberId = GetU64(in + 8);
    partyLeaderId = GetU64(in + 16);
    ReadName(name, in + 24, 49);
    roleType = int32_t(GetU32(in + 76));
    roleCount = in[80];
    sessionUserIndex = in[81];
    localUserIndex = in[82];
    natType = in[83];
    flags = in[84];
}
