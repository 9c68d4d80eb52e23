/*
 * Formats crash text one character at a time: Text, Decimal and Hex all pass through Char, which
 * fills the caller's buffer and calls Flush when a descriptor is present and the buffer is full.
 * There is no destructor, so a writer with a descriptor needs a final Flush or the tail of the
 * text stays in the buffer. A failure is remembered in m_failed and is not cleared.
 */
#include "platform/crash/PlatformCrashWriter.h"

#include <errno.h>
#include <unistd.h>

bool PlatformCrashWriteAll(int fd, const char* text, size_t length)
{
    while (length > 0)
    {
        const ssize_t written = write(fd, text, length);
        if (written < 0)
        {
            // A signal arrived before any byte was written, so the same range is tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        // Without this exit a write that makes no progress would loop forever.
        if (written == 0)
            return false;
        // After a partial write, say 1000 of 4096 bytes, the loop goes on with the remaining 3096.
        text += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

PlatformCrashWriter::PlatformCrashWriter(char* buffer, size_t capacity, int fd)
    : m_buffer(buffer), m_capacity(capacity), m_length(0), m_fd(fd), m_failed(false)
{
}

void PlatformCrashWriter::Char(char c)
{
    // One byte stays free for the terminator of a buffer-only writer.
    if (m_length + 1 >= m_capacity)
    {
        if (m_fd < 0)
        {
            // m_length stays at m_capacity - 1, so later characters are dropped too and the text
            // keeps its beginning.
            m_failed = true;
            return;
        }
        // Flush empties the buffer even when the write fails, so the store below stays in bounds.
        Flush();
    }
    m_buffer[m_length++] = c;
}

void PlatformCrashWriter::Text(const char* text)
{
    if (text == nullptr)
        text = "(null)";
    while (*text != '\0')
        Char(*text++);
}

void PlatformCrashWriter::Decimal(int64_t value, int minDigits)
{
    // Work on the magnitude as unsigned so that INT64_MIN does not overflow.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // A 64-bit magnitude has at most 20 decimal digits.
    char digits[24];
    int count = 0;
    // Digits come out lowest first and are printed in reverse; the do-while gives zero its one
    // digit.
    do
    {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        Char('-');
    // The sign is not counted in minDigits: -5 with minDigits 2 gives "-05".
    for (int i = count; i < minDigits; ++i)
        Char('0');
    while (count > 0)
        Char(digits[--count]);
}

void PlatformCrashWriter::Hex(uint64_t value, int minDigits)
{
    static const char kDigits[] = "0123456789abcdef";
    // 64 bits at 4 bits a digit need at most 16.
    char digits[16];
    int count = 0;
    do
    {
        digits[count++] = kDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    Text("0x");
    for (int i = count; i < minDigits; ++i)
        Char('0');
    while (count > 0)
        Char(digits[--count]);
}

bool PlatformCrashWriter::Flush()
{
    if (m_fd < 0)
    {
        m_buffer[m_length] = '\0';
        return !m_failed;
    }
    if (m_length > 0 && !PlatformCrashWriteAll(m_fd, m_buffer, m_length))
        m_failed = true;
    // Text that could not be written is discarded, not kept for another try.
    m_length = 0;
    return !m_failed;
}

// With a descriptor this would show only what was collected since the last flush.
const char* PlatformCrashWriter::GetText()
{
    m_buffer[m_length] = '\0';
    return m_buffer;
}
