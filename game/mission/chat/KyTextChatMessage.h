#pragma once

#include <cstdint>

// Session message 184: one chat line for every machine of the session.
// 520 bytes, little-endian: the game message header, a 512-byte text field
// (8-bit characters, terminated, at most 511 of them), the all-players flag
// (always 1; receivers ignore it) and three bytes of padding.
struct KyTextChatMessage
{
    static constexpr uint8_t kType = 184;
    static constexpr uint32_t kSize = 520;
    static constexpr uint32_t kTextSize = 512;
    static constexpr uint32_t kMaxTextLength = kTextSize - 1;
    static constexpr uint32_t kTextOffset = 4;
    static constexpr uint32_t kAllPlayersOffset = kTextOffset + kTextSize;

    uint8_t m_bytes[kSize] = {};

    // Header for type 184 at its session size, local delivery clear; the text
    // cut to 511 characters and terminated (null counts as empty); flag 1.
    void Build(const char* text);

    // The text of a received message into out (512 bytes): false, and out
    // empty, unless the header names type 184 at its full 520 bytes. The
    // text is read only within its field; one without a terminator there is
    // cut at 511 characters.
    static bool Read(const uint8_t* message, char (&out)[kTextSize]);
};
static_assert(sizeof(KyTextChatMessage) == KyTextChatMessage::kSize);
