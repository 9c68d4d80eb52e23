/*
 * Finds and opens HID devices through hidapi and gives them identifiers in the Windows form. Get
 * returns the installed backend, or else a hidapi one made on first use; its Enumerate yields
 * paths, Open turns a path into a device object, and that object's calls map hidapi failures to
 * the kHidResult codes.
 */
#include "platform/input/PlatformHidBackend.h"

#include <hidapi/hidapi.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace
{
// A hidraw device opened through hidapi, non-blocking.
class HidapiDevice final : public IPlatformHidDevice
{
public:
    // Takes over the handle, which the destructor closes, and keeps its own copy of the path for
    // IsGone.
    HidapiDevice(hid_device* device, const char* path) : m_device(device), m_path(path) { hid_set_nonblocking(device, 1); }
    ~HidapiDevice() override { hid_close(m_device); }

    int32_t Read(uint8_t* buffer, int32_t length) override
    {
        if (length <= 0)
            return kHidResultFailed;
        const int result = hid_read_timeout(m_device, buffer, size_t(length), 0);
        // A 10-byte report read into 64 bytes gets bytes 10 to 63 zeroed and returns 64.
        if (result > 0 && result < length)
        {
            // hidraw returns the report's own size; the pad drivers read
            // reports padded to the device's input report length, as the
            // Windows HID stack hands them out.
            std::memset(buffer + result, 0, size_t(length - result));
            return length;
        }
        if (result >= 0)
            return result;
        // The node is looked up only after an error, to tell an unplugged device from a failed
        // read.
        return IsGone() ? kHidResultDisconnected : kHidResultFailed;
    }

    int32_t Write(const uint8_t* buffer, int32_t length) override
    {
        if (length <= 0)
            return kHidResultFailed;
        // By hidapi's rule the first byte is the report number, 0 for devices without numbered
        // reports.
        const int result = hid_write(m_device, buffer, size_t(length));
        if (result >= 0)
            return result;
        return IsGone() ? kHidResultDisconnected : kHidResultFailed;
    }

    int32_t GetFeatureReport(uint8_t* buffer, int32_t length) override
    {
        if (length <= 0)
            return kHidResultFailed;
        // The first byte must hold the wanted report number on entry. Errors here are not split
        // into disconnected and failed.
        const int result = hid_get_feature_report(m_device, buffer, size_t(length));
        return result >= 0 ? result : kHidResultFailed;
    }

    bool GetSerialNumber(std::string& serial) override
    {
        wchar_t text[512] = {};
        if (hid_get_serial_number_string(m_device, text, 511) != 0)
            return false;
        serial.clear();
        // Characters outside ASCII become '?', one for one.
        for (size_t i = 0; text[i] != 0 && serial.size() < 511; ++i)
            serial.push_back(text[i] < 0x80 ? char(text[i]) : '?');
        return true;
    }

private:
    // A hidraw node disappears with its device.
    bool IsGone() const { return access(m_path.c_str(), F_OK) != 0; }

    hid_device* m_device;
    std::string m_path;
};

class HidapiBackend final : public IPlatformHidBackend
{
public:
    HidapiBackend() { m_initialised = hid_init() == 0; }
    ~HidapiBackend() override
    {
        if (m_initialised)
            hid_exit();
    }

    bool Enumerate(std::vector<PlatformHidDeviceDesc>& devices) override
    {
        devices.clear();
        if (!m_initialised)
            return false;
        // Zeros match every vendor and product. A null list skips the loop, so the result is true
        // with no devices.
        hid_device_info* list = hid_enumerate(0, 0);
        for (hid_device_info* info = list; info != nullptr; info = info->next)
        {
            PlatformHidDeviceDesc desc;
            const bool bluetooth = info->bus_type == HID_API_BUS_BLUETOOTH;
            desc.m_hardwareId =
                PlatformHidBackend::MakeHardwareId(info->vendor_id, info->product_id, info->interface_number, bluetooth);
            desc.m_path = info->path ? info->path : "";
            desc.m_instanceId = desc.m_path;
            devices.push_back(std::move(desc));
        }
        hid_free_enumeration(list);
        return true;
    }

    IPlatformHidDevice* Open(const char* path) override
    {
        if (!m_initialised || path == nullptr)
            return nullptr;
        hid_device* device = hid_open_path(path);
        // The caller owns the returned object.
        return device ? new HidapiDevice(device, path) : nullptr;
    }

private:
    bool m_initialised = false;
};

IPlatformHidBackend* g_installed = nullptr;
}  // namespace

namespace PlatformHidBackend
{
IPlatformHidBackend* Get()
{
    // An installed backend comes first; hidapi is initialised only by the first call made without
    // one.
    if (g_installed)
        return g_installed;
    static HidapiBackend s_hidapi;
    return &s_hidapi;
}

// Null brings the hidapi backend back; the pointer is not owned here.
void Set(IPlatformHidBackend* backend) { g_installed = backend; }

std::string MakeHardwareId(uint16_t vendor, uint16_t product, int32_t interfaceNumber, bool bluetooth)
{
    char text[96];
    // Bluetooth wins over the interface number. Without it, vendor 0x1234 and product 0xAB on
    // interface 3 give HID\VID_1234&PID_00AB&MI_03; a negative interface leaves out the MI part.
    if (bluetooth)
        std::snprintf(text, sizeof(text), "HID\\{00001124-0000-1000-8000-00805F9B34FB}_VID&0002%04X_PID&%04X", vendor,
                      product);
    else if (interfaceNumber >= 0)
        std::snprintf(text, sizeof(text), "HID\\VID_%04X&PID_%04X&MI_%02X", vendor, product, unsigned(interfaceNumber));
    else
        std::snprintf(text, sizeof(text), "HID\\VID_%04X&PID_%04X", vendor, product);
    return text;
}
}  // namespace PlatformHidBackend
