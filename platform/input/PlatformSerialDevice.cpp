/*
 * Opens a tty as a raw, non-blocking byte stream and finds the ports present. Open checks its
 * arguments and the speed table before touching the device, then sets the line and hands back a
 * plain descriptor, which the caller passes to Read and Write and ends with Close. Nothing is kept
 * between calls, so the descriptor is the only state. ListPorts works apart from this, from sysfs,
 * and its m_name can go to Open as the path.
 */
#include "platform/input/PlatformSerialDevice.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{
struct Speed
{
    uint32_t m_baud;
    speed_t m_code;
};

// The speeds termios can set; others (14400, 56000, 128000, 256000) are refused.
constexpr Speed kSpeeds[] = {
    {110, B110},     {300, B300},     {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},   {9600, B9600},   {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400},
};

bool FindSpeed(uint32_t baud, speed_t& code)
{
    for (const Speed& speed : kSpeeds)
    {
        if (speed.m_baud == baud)
        {
            code = speed.m_code;
            return true;
        }
    }
    return false;
}

// Any value other than 5, 6 or 7 means 8 bits.
tcflag_t DataBitsFlag(uint8_t dataBits)
{
    switch (dataBits)
    {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

bool HasPrefix(const char* name, const char* prefix) { return std::strncmp(name, prefix, std::strlen(prefix)) == 0; }
}  // namespace

namespace PlatformSerialDevice
{
bool IsSpeedSupported(uint32_t baud)
{
    speed_t code;
    return FindSpeed(baud, code);
}

int Open(const char* path, bool read, bool write, uint32_t baud, uint8_t dataBits)
{
    speed_t code;
    if (path == nullptr || path[0] == '\0' || !FindSpeed(baud, code) || (!read && !write))
        return -1;
    const int mode = read && write ? O_RDWR : (read ? O_RDONLY : O_WRONLY);
    // O_NOCTTY keeps the port from becoming the process's controlling terminal; O_NONBLOCK also
    // keeps the open itself from waiting for a carrier.
    const int descriptor = ::open(path, mode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    termios state;
    if (!isatty(descriptor) || tcgetattr(descriptor, &state) != 0)
    {
        ::close(descriptor);
        return -1;
    }
    // Raw bytes in and out; the rest of the line settings as the driver has them.
    cfmakeraw(&state);
    // cfmakeraw sets CS8, which has both size bits on; without clearing them, or'ing in CS7 would
    // still leave 8 bits.
    state.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB);
    state.c_cflag |= DataBitsFlag(dataBits) | CLOCAL | CREAD;
    state.c_cc[VMIN] = 0;
    state.c_cc[VTIME] = 0;
    if (cfsetispeed(&state, code) != 0 || cfsetospeed(&state, code) != 0 || tcsetattr(descriptor, TCSANOW, &state) != 0)
    {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

void Close(int descriptor)
{
    if (descriptor >= 0)
        ::close(descriptor);
}

int32_t Read(int descriptor, uint8_t* bytes, uint32_t length)
{
    const ssize_t result = ::read(descriptor, bytes, length);
    if (result > 0)
        return int32_t(result);
    // Having no data is not an error: with VMIN and VTIME at 0 a read may return 0 at once.
    if (result == 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return kSerialWouldBlock;
    return kSerialFailed;
}

int32_t Write(int descriptor, const uint8_t* bytes, uint32_t length)
{
    const ssize_t result = ::write(descriptor, bytes, length);
    // The count may be less than length; sending the rest is up to the caller.
    if (result >= 0)
        return int32_t(result);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return kSerialWouldBlock;
    return kSerialFailed;
}

std::vector<PortDesc> ListPorts()
{
    std::vector<PortDesc> ports;
    DIR* folder = opendir("/sys/class/tty");
    if (folder == nullptr)
        return ports;
    while (dirent* entry = readdir(folder))
    {
        const char* name = entry->d_name;
        if (!HasPrefix(name, "ttyS") && !HasPrefix(name, "ttyUSB") && !HasPrefix(name, "ttyACM"))
            continue;
        // Only ports with a device behind them; the kernel lists many ttyS* that have none.
        const std::string device = std::string("/sys/class/tty/") + name + "/device";
        struct stat info;
        if (stat(device.c_str(), &info) != 0)
            continue;
        PortDesc port;
        port.m_name = std::string("/dev/") + name;
        char target[PATH_MAX] = {};
        // readlink adds no terminator; the zeroed buffer and the size less one supply it.
        const ssize_t length = readlink((device + "/driver").c_str(), target, sizeof(target) - 1);
        if (length > 0)
        {
            const char* slash = std::strrchr(target, '/');
            // A target of ../../drivers/abc gives abc.
            port.m_description = slash ? slash + 1 : target;
        }
        ports.push_back(port);
    }
    closedir(folder);
    // readdir has no set order. Names sort as text, so /dev/ttyS10 comes before /dev/ttyS2.
    std::sort(ports.begin(), ports.end(), [](const PortDesc& a, const PortDesc& b) { return a.m_name < b.m_name; });
    return ports;
}
}  // namespace PlatformSerialDevice
