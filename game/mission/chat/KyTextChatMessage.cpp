/*
 * Packs one chat line into a fixed-size session message and unpacks it again. Build zeroes the
 * whole buffer first, so the text's terminator and the padding need no writes of their own; Read
 * checks type and size before it touches the text.
 */
#include "game/mission/chat/KyTextChatMessage.h"

#include <cstring>

#include "game/online/KyGameSessionMessageDefs.h"

void KyTextChatMessage::Build(const char* text)
{
    std::memset(m_bytes, 0, sizeof(m_bytes));
    KyGameSessionMessageDefs::WriteHeader(m_bytes, kType, KyGameSessionMessageDefs::GetMessageSize(kType));
    if (text != nullptr)
    {
        const size_t length = strnlen(text, kMaxTextLength);
        std::memcpy(m_bytes + kTextOffset, text, length);
    }
    m_bytes[kAllPlayersOffset] = 1;
}

bool KyTextChatMessage::Read(const uint8_t* message, char (&out)[kTextSize])
{
    out[0] = 0;
    if (message == nullptr || KyGameSessionMessageDefs::ReadType(message) != kType ||
        KyGameSessionMessageDefs::ReadSize(message) < kSize)
        return false;
    const char* text = reinterpret_cast<const char*>(message + kTextOffset);
    const size_t length = strnlen(text, kMaxTextLength);
    // length is at most 511, so the terminator written next stays inside the 512 bytes of out.
    std::memcpy(out, text, length);
    out[length] = 0;
    return true;
}
