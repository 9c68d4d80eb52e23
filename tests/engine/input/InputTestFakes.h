/*
 * Replaces the HID and pad backends with objects whose devices, reports and states a test sets by
 * hand. Constructing a fake backend installs it as the current one, and its destructor sets the
 * current one to null. The devices handed out by Open and CreateJoystick keep only a raw pointer
 * to state stored in the backend, so the backend must outlive them, and a test can change that
 * state while a device is open. Calls, writes, vibrations and forces are recorded for the test to
 * inspect.
 */
#pragma once

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/input/KyInputDevice.h"
#include "platform/input/PlatformHidBackend.h"
#include "platform/input/PlatformPadBackend.h"
#include "platform/input/PlatformSteamInput.h"

// A HID device that hands out recorded reports, one per read.
struct FakeHidDeviceState
{
    std::string m_hardwareId;
    std::string m_path;
    std::string m_instanceId;
    // Reports wait here in order; a successful Read takes one from the front.
    std::deque<std::vector<uint8_t>> m_reports;
    std::vector<std::vector<uint8_t>> m_writes;
    // Hides the device from Enumerate, makes Open return null, and makes Read and Write on an
    // already open device report a disconnect.
    bool m_unplugged = false;
    // Makes Open fail while Enumerate still lists the device.
    bool m_failOpen = false;
    // Counts successful opens; a refused Open leaves it unchanged.
    int m_opens = 0;
};

class FakeHidBackend : public IPlatformHidBackend
{
public:
    FakeHidBackend() { PlatformHidBackend::Set(this); }
    // Sets null without restoring an earlier backend, so keep one fake of this kind alive at a
    // time.
    ~FakeHidBackend() override { PlatformHidBackend::Set(nullptr); }

    // The returned reference stays valid when more devices are added, because a map does not move
    // its elements. Use each path once: a repeated path shares one state but is listed twice in
    // m_order.
    FakeHidDeviceState& Add(const std::string& hardwareId, const std::string& path)
    {
        auto& device = m_devices[path];
        device.m_hardwareId = hardwareId;
        device.m_path = path;
        device.m_instanceId = "inst:" + path;
        m_order.push_back(path);
        return device;
    }

    // Walks m_order because the map sorts by path; devices are therefore listed in the order they
    // were added.
    bool Enumerate(std::vector<PlatformHidDeviceDesc>& out) override
    {
        ++m_enumerations;
        out.clear();
        for (const std::string& path : m_order)
        {
            const FakeHidDeviceState& device = m_devices[path];
            if (!device.m_unplugged)
                out.push_back({device.m_hardwareId, device.m_path, device.m_instanceId});
        }
        return true;
    }

    IPlatformHidDevice* Open(const char* path) override;

    std::map<std::string, FakeHidDeviceState> m_devices;
    std::vector<std::string> m_order;
    int m_enumerations = 0;
};

class FakeHidDevice : public IPlatformHidDevice
{
public:
    explicit FakeHidDevice(FakeHidDeviceState* state) : m_state(state) {}
    // The disconnect check comes first, so queued reports are held back while unplugged. A report
    // is removed whole even when the buffer is shorter: 78 bytes read with length 64 copy 64,
    // return 78, and the other 14 are gone.
    int32_t Read(uint8_t* buffer, int32_t length) override
    {
        if (m_state->m_unplugged)
            return kHidResultDisconnected;
        if (m_state->m_reports.empty())
            return kHidResultNothing;
        std::vector<uint8_t> report = m_state->m_reports.front();
        m_state->m_reports.pop_front();
        std::memcpy(buffer, report.data(), std::min<size_t>(report.size(), size_t(length)));
        // A misbehaving device may claim more than it was asked for.
        return int32_t(report.size());
    }
    int32_t Write(const uint8_t* buffer, int32_t length) override
    {
        if (m_state->m_unplugged)
            return kHidResultDisconnected;
        m_state->m_writes.emplace_back(buffer, buffer + length);
        return length;
    }
    // The first byte of the buffer picks the outcome: 0xEE fails, anything else claims 64 bytes.
    // The buffer is not filled.
    int32_t GetFeatureReport(uint8_t* buffer, int32_t) override { return buffer[0] == 0xEE ? -1 : 64; }
    bool GetSerialNumber(std::string& serial) override
    {
        serial = "SER1";
        return true;
    }

private:
    FakeHidDeviceState* m_state;
};

// Defined here because it needs the complete FakeHidDevice. The device is made with new and kept
// nowhere in the backend, so the caller has to delete it.
inline IPlatformHidDevice* FakeHidBackend::Open(const char* path)
{
    auto it = m_devices.find(path);
    if (it == m_devices.end() || it->second.m_unplugged || it->second.m_failOpen)
        return nullptr;
    ++it->second.m_opens;
    return new FakeHidDevice(&it->second);
}

// Joysticks and game controllers with states set by the test.
struct FakeJoystick
{
    PlatformJoystickInstance m_instance;
    std::string m_name;
    PlatformJoystickState m_state;
    uint32_t m_actuators = 2;
    // Makes Poll and Acquire report lost input; GetState still succeeds with the stored state.
    bool m_lost = false;
    std::vector<std::vector<int32_t>> m_forces;  // {axes, dir0, dir1, magnitude}
};

class FakePadBackend : public IPlatformPadBackend
{
public:
    FakePadBackend() { PlatformPadBackend::Set(this); }
    ~FakePadBackend() override { PlatformPadBackend::Set(nullptr); }

    bool LoadXInput(bool& extended) override
    {
        extended = m_extended;
        return m_loadable;
    }
    // Counts every call, failed ones included. The range check must come before m_connected is
    // indexed, and a slot that is not connected leaves state untouched.
    uint32_t GetXInputState(uint32_t slot, PlatformXInputState& state) override
    {
        ++m_statePolls;
        if (slot >= 4 || !m_connected[slot])
            return kPadErrorDeviceNotConnected;
        state = m_states[slot];
        return 0;
    }
    int32_t SetXInputState(uint32_t slot, uint16_t left, uint16_t right) override
    {
        m_vibrations.push_back({slot, left, right});
        return 0;
    }
    // The slot indexes the arrays directly, so it must be 0 to 3.
    uint32_t GetXInputCapabilitiesEx(uint32_t slot, uint16_t& vendor, uint16_t& product) override
    {
        vendor = m_vendor[slot];
        product = m_product[slot];
        return 0;
    }
    void ListXInputDeviceIds(std::vector<std::pair<uint16_t, uint16_t>>& ids) override { ids = m_xinputIds; }
    void EnumJoysticks(std::vector<PlatformJoystickInstance>& out) override
    {
        out.clear();
        for (FakeJoystick& joystick : m_joysticks)
            out.push_back(joystick.m_instance);
    }
    IPlatformJoystickDevice* CreateJoystick(const PlatformJoystickInstance& instance) override;

    bool m_loadable = true;
    bool m_extended = true;
    bool m_connected[4] = {};
    PlatformXInputState m_states[4];
    uint16_t m_vendor[4] = {};
    uint16_t m_product[4] = {};
    int m_statePolls = 0;
    struct Vibration
    {
        uint32_t slot;
        uint16_t left, right;
    };
    std::vector<Vibration> m_vibrations;
    std::vector<std::pair<uint16_t, uint16_t>> m_xinputIds;
    // A deque keeps its elements in place when more are appended, which open joystick devices rely
    // on since they point at them.
    std::deque<FakeJoystick> m_joysticks;
};

class FakeJoystickDevice : public IPlatformJoystickDevice
{
public:
    explicit FakeJoystickDevice(FakeJoystick* joystick) : m_joystick(joystick) {}
    int32_t Poll() override { return m_joystick->m_lost ? kPadResultInputLost : 0; }
    int32_t Acquire() override { return m_joystick->m_lost ? kPadResultInputLost : 0; }
    int32_t GetState(PlatformJoystickState& state) override
    {
        state = m_joystick->m_state;
        return 0;
    }
    int32_t GetProductName(std::string& name) override
    {
        name = m_joystick->m_name;
        return 0;
    }
    uint32_t GetActuatorCount() override { return m_joystick->m_actuators; }
    bool CreateConstantForce() override { return m_joystick->m_actuators > 0; }
    int32_t SetConstantForce(uint32_t axes, const int32_t directions[2], int32_t magnitude) override
    {
        m_joystick->m_forces.push_back({int32_t(axes), directions[0], directions[1], magnitude});
        return 0;
    }

private:
    FakeJoystick* m_joystick;
};

// Finds the joystick by all 16 bytes of its instance GUID and returns null when none matches. As
// with Open, the caller owns the new device.
inline IPlatformJoystickDevice* FakePadBackend::CreateJoystick(const PlatformJoystickInstance& instance)
{
    for (FakeJoystick& joystick : m_joysticks)
    {
        if (std::memcmp(joystick.m_instance.m_instanceGuid, instance.m_instanceGuid, 16) == 0)
            return new FakeJoystickDevice(&joystick);
    }
    return nullptr;
}

// The guid argument fills just the first GUID byte, so give each joystick its own value. Vendor
// goes in the low half of the product word: vendor 0x1234 and product 0x5678 give 0x56781234.
inline FakeJoystick MakeJoystick(uint8_t guid, uint16_t vendor, uint16_t product, const std::string& name)
{
    FakeJoystick joystick;
    joystick.m_instance.m_instanceGuid[0] = guid;
    joystick.m_instance.m_productWord = (uint32_t(product) << 16) | vendor;
    joystick.m_name = name;
    // DirectInput reports a centred hat as -1; zero would mean the hat is held up.
    for (uint32_t& pov : joystick.m_state.m_pov)
        pov = 0xFFFFFFFFu;
    return joystick;
}

// A connected device whose data the test sets directly.
template <class Data>
class KyTestInputDevice : public KyInputDevice
{
public:
    // m_data points at this object's own m_state, so whatever the test writes there is what
    // readers see. Poll does nothing, which keeps the values until the test changes them.
    explicit KyTestInputDevice(int32_t controllerType = kControllerTypeInvalid)
    {
        m_data = &m_state;
        m_controllerType = controllerType;
        SetConnected(true);
    }
    void Poll(bool) override {}
    void SetRumble(const KyRumbleRequest&) override {}
    Data m_state;
};
