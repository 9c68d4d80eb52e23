#pragma once

#include <cstdint>

// A long text (a profile or save-slot preferences as XML) wrapped in one game
// message: the 32-bit game message header (type, size = 12 + payload), the
// text length, the compressed length (0 when the payload is the plain text)
// and the payload. The network layer splits the message as needed. Every
// message takes the full kMaxTextSize + 12 bytes, and one process-wide
// scratch area of kMaxTextSize serves compressing and reading back, so
// creating and reading run on the game thread only.
class KyLargeTextMessage
{
public:
    static constexpr uint32_t kMaxTextSize = 4u * 1024u * 1024u;
    static constexpr uint32_t kHeaderSize = 12;
    static constexpr uint32_t kMessageCapacity = kHeaderSize + kMaxTextSize;

    // The message (kMessageCapacity bytes, released by Destroy), or null for
    // a text above kMaxTextSize ("Data too big to send") or no memory. The
    // text is compressed when compression works, else sent plain.
    static uint8_t* Create(uint8_t type, const void* text, uint32_t length);
    static void Destroy(uint8_t* message);

    // Reads a received message of messageSize bytes into out. The first
    // output byte is set to 0 when there is room; the text length must be
    // below inOutLength (room for a terminator) and 12 + payload must fit
    // the message. inOutLength becomes the text length, or 0 on any failure.
    static bool UncompressData(const uint8_t* message, uint32_t messageSize, uint8_t* out, uint32_t& inOutLength);

    // Reads the message into the scratch area (room kMaxTextSize + 1, so that
    // a full-size text reads back) and answers it, zero-terminated, or null;
    // outLength gets the text length (0 on failure). Valid until the next
    // Create or GetText.
    static const char* GetText(const uint8_t* message, uint32_t messageSize, uint32_t& outLength);

    // Frees the scratch area (it is made again on the next use).
    static void ReleaseScratch();
};
