#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Serial ports through POSIX termios: open a character device for raw 8-bit
// traffic at a given speed, non-blocking reads and writes, and the list of
// ports present (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM* that have a device
// behind them).
namespace PlatformSerialDevice
{
// Results of Read and Write besides a byte count.
enum : int32_t
{
    kSerialWouldBlock = -1,  // nothing to read, or no room to write, just now
    kSerialFailed = -2,
};

struct PortDesc
{
    std::string m_name;         // the device path
    std::string m_description;  // the driver behind it, or empty
};

// True when the platform can set this speed.
bool IsSpeedSupported(uint32_t baud);
// A descriptor, or -1 (errno kept) when the device cannot be opened or set to
// the speed and data bits with no parity and one stop bit. The other line
// settings are left as the driver reports them.
int Open(const char* path, bool read, bool write, uint32_t baud, uint8_t dataBits);
void Close(int descriptor);
int32_t Read(int descriptor, uint8_t* bytes, uint32_t length);
int32_t Write(int descriptor, const uint8_t* bytes, uint32_t length);
std::vector<PortDesc> ListPorts();
}  // namespace PlatformSerialDevice
