/*
 * Builds system messages in the caller's buffer, which must hold GetSize(id) bytes.
 */
#include "net/KyNetSystemMsgs.h"

#include <cstring>

#include "net/KyNetLog.h"
#include "net/KyNetTime.h"

uint32_t KyNetSystemMsg::GetSize(uint32_t id)
{
    // Indexed by KyNetSystemMsgId, so the order must follow the enum: entry 13, the pong, is 16.
    static const uint32_t kSizes[kKyNetSystemMsgCount] = {428, 428, 412, 8, 12, 6,   6,   20, 92, 1364, 4,
                                                          4,   12,  16,  20, 12, 828, 828, 20, 12, 4,    4};
    return id < kKyNetSystemMsgCount ? kSizes[id] : 4;
}

void KyNetSystemMsg::Init(uint8_t* message, uint32_t id)
{
    const uint32_t size = GetSize(id);
    std::memset(message, 0, size);
    KyNetBytes::PutU32(message, MakeHeader(id, size));
}

void KyNetSystemMsg::WritePong(uint8_t* message, uint32_t echoedTime, bool playerAttached)
{
    // Must come first: it zeroes the whole message, fields included.
    Init(message, kKyNetMsgPong);
    KyNetBytes::PutU32(message + 4, echoedTime);
    KyNetBytes::PutU32(message + 8, KyNetTime::NowMs());
    message[12] = playerAttached ? 1 : 0;
}
