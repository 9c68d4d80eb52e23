#pragma once

#include <cstdint>
#include <string>
#include <vector>

// HID access as the pad code needs it: the present HID interfaces with a
// Windows-style hardware id ("HID\VID_057E&PID_2009&MI_01", or
// "HID\{...}_VID&0002054C_PID&05C4" over Bluetooth), and open devices that read
// input reports without blocking, write output reports and read feature
// reports. The real backend is hidapi on hidraw; tests install a fake that
// feeds recorded reports.

// Read and write results besides a byte count.
enum PlatformHidResult : int32_t
{
    kHidResultNothing = 0,       // no report yet
    kHidResultFailed = -1,
    kHidResultDisconnected = -2,  // the device is gone
};

struct PlatformHidDeviceDesc
{
    std::string m_hardwareId;
    std::string m_path;
    std::string m_instanceId;  // empty when unknown
};

class IPlatformHidDevice
{
public:
    virtual ~IPlatformHidDevice() = default;
    // One input report into buffer (at most length bytes): its size, or a
    // PlatformHidResult. Never blocks.
    virtual int32_t Read(uint8_t* buffer, int32_t length) = 0;
    // Bytes written, or a negative PlatformHidResult.
    virtual int32_t Write(const uint8_t* buffer, int32_t length) = 0;
    // buffer[0] holds the report id on entry; bytes returned or -1.
    virtual int32_t GetFeatureReport(uint8_t* buffer, int32_t length) = 0;
    virtual bool GetSerialNumber(std::string& serial) = 0;
};

class IPlatformHidBackend
{
public:
    virtual ~IPlatformHidBackend() = default;
    // False when the device list cannot be made.
    virtual bool Enumerate(std::vector<PlatformHidDeviceDesc>& devices) = 0;
    // An open device (owned by the caller) or null.
    virtual IPlatformHidDevice* Open(const char* path) = 0;
};

namespace PlatformHidBackend
{
// The backend in use: the installed one, else the hidapi backend.
IPlatformHidBackend* Get();
// Installs a backend (not owned); null goes back to hidapi.
void Set(IPlatformHidBackend* backend);
// The Windows-style hardware id of a HID interface.
std::string MakeHardwareId(uint16_t vendor, uint16_t product, int32_t interfaceNumber, bool bluetooth);
}  // namespace PlatformHidBackend
