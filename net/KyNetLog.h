#pragma once

#include "engine/core/KyLog.h"
#include "net/KyNetDatagramLog.h"

// Every line of the network layer goes to the "Network" channel, named by the
// function that writes it; what a machine's datagrams cause is held to one
// line per machine and interval (KyNetDatagramLog).
#define KYNET_LOG(level, ...) KyNetDatagramLog::Write((level), __func__, __VA_ARGS__)

// Little-endian reads and writes of the wire formats (no alignment needed).
namespace KyNetBytes
{
inline uint32_t GetU16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
inline uint32_t GetU24(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16); }
inline uint32_t GetU32(const uint8_t* p) { return GetU24(p) | (uint32_t(p[3]) << 24); }
inline uint64_t GetU64(const uint8_t* p) { return uint64_t(GetU32(p)) | (uint64_t(GetU32(p + 4)) << 32); }
inline void PutU16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutU24(uint8_t* p, uint32_t v)
{
    PutU16(p, v);
    p[2] = uint8_t(v >> 16);
}
inline void PutU32(uint8_t* p, uint32_t v)
{
    PutU24(p, v);
    p[3] = uint8_t(v >> 24);
}
inline void PutU64(uint8_t* p, uint64_t v)
{
    PutU32(p, uint32_t(v));
    PutU32(p + 4, uint32_t(v >> 32));
}
}
