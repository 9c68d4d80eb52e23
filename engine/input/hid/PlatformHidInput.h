#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"

class IPlatformHidDevice;

// One enumerated HID interface of a supported pad.
struct PlatformHidDeviceInfo
{
    static constexpr int32_t kDefaultReportLength = 64;

    KyStringFixed<0> m_hardwareId;
    KyStringFixed<0> m_devicePath;
    KyStringFixed<0> m_instanceId;
    KyStringFixed<0> m_serialNumber;
    int32_t m_enumerationIndex = -1;
    int32_t m_inputReportLength = kDefaultReportLength;
    int32_t m_outputReportLength = kDefaultReportLength;
    // The second half of a composite Joy-Con pair.
    PlatformHidDeviceInfo* m_partner = nullptr;
    // While set, writes wait up to 1000 ms for completion.
    bool m_synchronousWrite = false;
    bool m_bluetooth = false;
    int16_t m_interfaceNumber = -1;
    uint32_t m_id = 0;  // vendor << 16 | product
    bool m_claimed = false;
    bool m_present = false;
    bool m_initialised = false;
};

// One open device: at most one read and one write outstanding.
struct PlatformHidDeviceFile
{
    static constexpr int32_t kBufferSize = 640;

    PlatformHidDeviceFile() = default;
    ~PlatformHidDeviceFile();
    PlatformHidDeviceFile(const PlatformHidDeviceFile&) = delete;
    PlatformHidDeviceFile& operator=(const PlatformHidDeviceFile&) = delete;

    void Close();

    IPlatformHidDevice* m_handle = nullptr;
    PlatformHidDeviceInfo* m_info = nullptr;
    uint8_t m_readBuffer[kBufferSize] = {};
    uint8_t m_writeBuffer[kBufferSize] = {};
    bool m_readPending = false;
    bool m_writePending = false;
};

// The layer between the HID pad drivers and the platform's HID access.
// Device functions run on the game thread; the two lookups read constant
// tables and may run anywhere. Messages go to the "Input" channel.
namespace PlatformHidInput
{
// Called with each supported device; returning false ends the enumeration.
using EnumCallback = bool (*)(PlatformHidDeviceInfo info, void* user);

void EnumDevices(EnumCallback callback, void* user);
IPlatformHidDevice* Open(const char* path);
void Close(IPlatformHidDevice* handle);
// Bytes read, 0 while nothing has arrived, -1 on failure, -2 when the device is gone.
int32_t Read(PlatformHidDeviceFile* file);
// Bytes written (always the output report length), 0 while under way, -1, -2.
int32_t Write(PlatformHidDeviceFile* file);
// USB: the report's bytes at the start of the read buffer; Bluetooth: 0 with
// the serial number stored in the info; -1 on failure.
int32_t GetFeatureReport(uint8_t reportId, PlatformHidDeviceFile* file);

bool IsSupportedDevice(uint32_t id);
// For a word holding product << 16 | vendor (a DirectInput product GUID's first word).
bool IsSupportedProductGuid(uint32_t word);
int32_t GetControllerType(uint16_t vendor, uint16_t product);
int32_t ParseInterfaceNumber(const char* hardwareId);
uint32_t ParseVendorProductId(const char* hardwareId, bool bluetooth);
}  // namespace PlatformHidInput
