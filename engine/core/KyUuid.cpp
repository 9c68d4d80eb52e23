#include "engine/core/KyUuid.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/core/KyStringUtils.h"

namespace
{
// Reads exactly count bytes of /dev/urandom; false on any failure.
bool ReadRandomBytes(uint8_t* out, size_t count)
{
    int fd;
    do
        fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < count)
    {
        const ssize_t got = read(fd, out + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    close(fd);
    return done == count;
}
}

KyUuid::KyUuid() : m_data{}, m_valid(false) {}

bool KyUuid::Create()
{
    uint8_t bytes[16];
    if (!ReadRandomBytes(bytes, sizeof(bytes)))
        return false;
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    memcpy(m_data, bytes, sizeof(m_data));
    m_valid = true;
    return true;
}

bool KyUuid::Equals(const KyUuid& other) const
{
    if (!m_valid || !other.m_valid)
        return false;
    return memcmp(m_data, other.m_data, sizeof(m_data)) == 0;
}

KyStringFixed<64> KyUuid::ToString() const
{
    KyStringFixed<64> text;
    KyStringUtils::HexEncode(m_data, int32_t(sizeof(m_data)), text);
    return text;
}

KyUuid KyUuid::FromString(const char* text)
{
    KyUuid result;
    uint8_t bytes[16];
    // A stray character means the text is no UUID at all; reading it as 0
    // would turn typos and damaged saves into a different, valid identity.
    if (!KyStringUtils::HexDecode(text, bytes, sizeof(bytes)))
        return result;
    memcpy(result.m_data, bytes, sizeof(bytes));
    result.m_valid = true;
    return result;
}
