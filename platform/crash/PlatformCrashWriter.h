#pragma once

#include <cstddef>
#include <cstdint>

// Text output for crash reports that allocates nothing and calls no stdio, so
// that it can run inside a fault handler. Text collects in a caller-provided
// buffer; with a file descriptor the buffer is written out with write(2)
// whenever it fills up, without one the text stays in the buffer (and is cut
// when it does not fit).
class PlatformCrashWriter
{
public:
    // fd < 0: the buffer is the destination. The buffer must hold at least 2 bytes.
    PlatformCrashWriter(char* buffer, size_t capacity, int fd);

    void Text(const char* text);
    void Char(char c);
    // Decimal number, left-padded with zeros to minDigits.
    void Decimal(int64_t value, int minDigits = 0);
    // "0x" and lower-case hex digits, left-padded with zeros to minDigits.
    void Hex(uint64_t value, int minDigits = 0);

    // Writes what the buffer holds to the file descriptor. False when a write
    // failed now or earlier. Without a file descriptor it only zero-terminates.
    bool Flush();

    // True when text was lost: the buffer overflowed without a file
    // descriptor, or a write failed.
    bool HasFailed() const { return m_failed; }

    // The zero-terminated text of a buffer-only writer.
    const char* GetText();

private:
    char* m_buffer;
    size_t m_capacity;
    size_t m_length;
    int m_fd;
    bool m_failed;
};

// Writes all of text to fd with write(2), retrying interrupted and partial
// writes. False when the descriptor refuses.
bool PlatformCrashWriteAll(int fd, const char* text, size_t length);
