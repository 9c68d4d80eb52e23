/*
 * Drives the HID pad drivers for Switch, PlayStation 4 and generic pads against a fake backend. A
 * test queues raw reports on a recorded pad, the driver reads them through a fake device, and the
 * test compares the decoded pad data or the exact bytes the driver wrote. Most tests go through a
 * rig that fills in the device info, picks the driver and opens the device, in that order; time is
 * passed in as a plain number, so timeouts need no real waiting. The pad record is shared by the
 * backend, the open device and the test, which is why a report queued at any moment is seen by the
 * next read. Small builders pack reports, 12-bit values and flash replies in the layout the
 * drivers decode.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/KyEngineTestSupport.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/hid/PlatformHidDeviceManager.h"
#include "engine/input/hid/PlatformHidGamePadInputDevice.h"
#include "engine/input/hid/PlatformHidPadDrivers.h"
#include "platform/input/PlatformHidBackend.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// A recorded pad: reports queued by the test, writes kept byte for byte, a
// feature report and a serial number. A Switch pad on USB answers its
// proprietary commands the way the real one does.
struct RecordedPad
{
    std::string m_hardwareId;
    std::string m_path;
    std::deque<Bytes> m_reports;
    std::vector<Bytes> m_writes;
    // Must keep at least 64 bytes, because GetFeatureReport copies up to 64 from it without
    // looking at its size.
    Bytes m_feature = Bytes(64, 0);
    std::string m_serial;
    bool m_answerProprietary = false;
    int32_t m_replyLength = 64;
};

// Installs itself as the process-wide backend while it lives and clears the slot when destroyed,
// so two of these must not overlap. Pads must be added before a driver, rig or scan looks for
// them.
class RecordedHidBackend : public IPlatformHidBackend
{
public:
    RecordedHidBackend() { PlatformHidBackend::Set(this); }
    ~RecordedHidBackend() override { PlatformHidBackend::Set(nullptr); }

    RecordedPad& Add(uint16_t vendor, uint16_t product, int32_t interfaceNumber, bool bluetooth,
                     const std::string& path)
    {
        // References returned here stay valid while more pads are added, since a std::map does not
        // move its elements. The tests and the open devices rely on that. Adding one path twice
        // would reuse the pad but list it twice.
        RecordedPad& pad = m_pads[path];
        pad.m_hardwareId = PlatformHidBackend::MakeHardwareId(vendor, product, interfaceNumber, bluetooth);
        pad.m_path = path;
        m_order.push_back(path);
        return pad;
    }
    bool Enumerate(std::vector<PlatformHidDeviceDesc>& out) override
    {
        out.clear();
        // Walks m_order and not the map, which would sort by path. Tests that index the scanned
        // devices depend on getting them in the order they were added.
        for (const std::string& path : m_order)
            out.push_back({m_pads[path].m_hardwareId, path, "inst:" + path});
        return true;
    }
    IPlatformHidDevice* Open(const char* path) override;

    std::map<std::string, RecordedPad> m_pads;
    std::vector<std::string> m_order;
};

// Holds only a pointer to the pad, so queue and writes survive closing the device, and two devices
// opened on one path share them. The backend has to outlive the device.
class RecordedHidDevice : public IPlatformHidDevice
{
public:
    explicit RecordedHidDevice(RecordedPad* pad) : m_pad(pad) {}
    int32_t Read(uint8_t* buffer, int32_t length) override
    {
        // An empty queue is reported as "nothing" and not as an error, which lets a driver drain
        // the queue in a loop and stop cleanly.
        if (m_pad->m_reports.empty())
            return kHidResultNothing;
        // Taken by value because pop_front destroys the queued element; a reference would dangle
        // before the copy below.
        const Bytes report = m_pad->m_reports.front();
        m_pad->m_reports.pop_front();
        std::memcpy(buffer, report.data(), std::min<size_t>(report.size(), size_t(length)));
        // Returns the full report size even when the buffer was shorter and the copy was cut to
        // fit. A 362-byte Bluetooth report therefore announces itself as 362.
        return int32_t(report.size());
    }
    int32_t Write(const uint8_t* buffer, int32_t length) override
    {
        m_pad->m_writes.emplace_back(buffer, buffer + length);
        // The answer is queued during the write itself, so it is already there when the driver
        // first looks and no sleep is needed. It echoes the command: 0x80 0x02 is answered by 0x81
        // 0x02 and zeros.
        if (m_pad->m_answerProprietary && buffer[0] == 0x80)
        {
            Bytes reply(size_t(m_pad->m_replyLength), 0);
            reply[0] = 0x81;
            reply[1] = buffer[1];
            m_pad->m_reports.push_back(reply);
        }
        return length;
    }
    int32_t GetFeatureReport(uint8_t* buffer, int32_t length) override
    {
        std::memcpy(buffer, m_pad->m_feature.data(), size_t(std::min<int32_t>(length, 64)));
        return 64;
    }
    bool GetSerialNumber(std::string& serial) override
    {
        serial = m_pad->m_serial;
        return true;
    }

private:
    RecordedPad* m_pad;
};

// Defined after RecordedHidDevice because it needs the complete type. An unknown path gives null.
// Nothing here keeps the new device, so it belongs to whoever opened it.
IPlatformHidDevice* RecordedHidBackend::Open(const char* path)
{
    auto it = m_pads.find(path);
    return it == m_pads.end() ? nullptr : new RecordedHidDevice(&it->second);
}

// Builds a zero-filled report with the id in byte 0 and the listed bytes set by absolute offset,
// so offset 3 means the fourth byte on the wire. Offsets must lie below size. Bluetooth tests pass
// 362 or 547 to imitate the longer reports.
Bytes Report(uint8_t id, std::initializer_list<std::pair<int, uint8_t>> bytes, size_t size = 64)
{
    Bytes report(size, 0);
    report[0] = id;
    for (const auto& [offset, value] : bytes)
        report[size_t(offset)] = value;
    return report;
}

// Two 12-bit values in three bytes, the way the pads pack sticks and calibration.
void Pack12(uint8_t* b, uint16_t low, uint16_t high)
{
    // The middle byte is shared: its low nibble holds the top of the first value, its high nibble
    // the bottom of the second. For 0x7F0 and 0x810 the bytes are F0 07 81; a centred pair of
    // 0x800 gives 00 08 80. Bits above the twelfth are lost, so values must not exceed 0xFFF.
    b[0] = uint8_t(low & 0xFF);
    b[1] = uint8_t(((low >> 8) & 0x0F) | ((high & 0x0F) << 4));
    b[2] = uint8_t(high >> 4);
}

// One stick's calibration in the order it is packed: extent above the centre, the centre, extent
// below it. The extents are distances from the centre and not absolute positions. Six 12-bit
// values take nine bytes.
struct Block
{
    uint16_t xAbove, yAbove, xCentre, yCentre, xBelow, yBelow;
};

void PackBlock(uint8_t* b, const Block& block)
{
    Pack12(b, block.xAbove, block.yAbove);
    Pack12(b + 3, block.xCentre, block.yCentre);
    Pack12(b + 6, block.xBelow, block.yBelow);
}

// Builds the pad's answer to a flash read, with the address in bytes 15-18, the length in byte 19
// and the data from byte 20. Address 0x603D gets the factory layout; every other address gets the
// user layout. A null block leaves zeros, which in the user layout also means no magic, so that
// stick counts as not calibrated by the user.
Bytes SpiReply(uint32_t address, const Block* left, const Block* right, bool userMagic = true)
{
    Bytes report = Report(0x21, {{13, 0x90}, {14, 0x10}});
    // Little-endian: 0x603D becomes 3D 60 00 00.
    for (int i = 0; i < 4; ++i)
        report[size_t(15 + i)] = uint8_t(address >> (8 * i));
    if (address == 0x603D)
    {
        // 0x12 is 18 bytes, two blocks of nine back to back, which puts the right stick at 20 + 9
        // = 29.
        report[19] = 0x12;
        if (left)
            PackBlock(&report[20], *left);
        if (right)
            PackBlock(&report[29], *right);
    }
    else
    {
        // 0x16 is 22 bytes, because each nine-byte block is preceded by its own two magic bytes B2
        // A1. The left block thus starts at 22, the right magic at 31 and the right block at 33.
        report[19] = 0x16;
        if (left)
        {
            if (userMagic)
                report[20] = 0xB2, report[21] = 0xA1;
            PackBlock(&report[22], *left);
        }
        if (right)
        {
            report[31] = 0xB2, report[32] = 0xA1;
            PackBlock(&report[33], *right);
        }
    }
    return report;
}

// A pad's driver context opened on a recorded device, driven by hand.
struct Rig
{
    Rig(RecordedHidBackend& backend, const std::string& path, uint32_t id, bool bluetooth,
        PlatformHidDeviceManager* manager = nullptr, int16_t interfaceNumber = -1)
    {
        m_info.m_id = id;
        m_info.m_bluetooth = bluetooth;
        m_info.m_devicePath = path.c_str();
        m_info.m_present = true;
        m_info.m_interfaceNumber = interfaceNumber;
        // The pad must have been added already: operator[] would otherwise create an empty one
        // with no hardware id, and the open below would still succeed on it.
        m_pad = &backend.m_pads[path];
        // Driver selection reads the info, so id, transport and interface number have to be filled
        // in first.
        m_driver = PlatformHidDeviceDrivers::GetDriver(&m_info);
        m_context = std::make_unique<PlatformHidDeviceContext>(manager, &m_info);
        m_context->m_driver = m_driver;
        // Opening the handle directly skips the context's own open-and-settle sequence. Initialize
        // is not run either; a test that wants start-up writes or stick scales calls it or sets
        // the values itself.
        m_context->m_file.m_handle = PlatformHidInput::Open(path.c_str());
    }
    int32_t Read(int64_t now)
    {
        // The driver takes the time from the context, so moving this number forward is all it
        // takes to reach a timeout.
        m_context->m_now = now;
        return m_driver->ReadReport(m_context.get(), m_report);
    }
    int32_t Poll(int64_t now)
    {
        // Parsing happens only when a usable report arrived. On 0 or a negative result m_data
        // keeps the previous state, which several tests check.
        const int32_t result = Read(now);
        if (result > 0)
            m_driver->ParseReport(m_report, m_context->m_calibration, &m_data);
        return result;
    }
    PlatformHidStickCalibration& Left() { return m_context->m_calibration[0]; }
    PlatformHidStickCalibration& Right() { return m_context->m_calibration[1]; }

    // Declared before m_context, which was given its address, so that the info is destroyed after
    // the context.
    PlatformHidDeviceInfo m_info;
    RecordedPad* m_pad;
    const PlatformHidDriver* m_driver;
    std::unique_ptr<PlatformHidDeviceContext> m_context;
    uint8_t m_report[64] = {};
    KyGamePadInputDeviceData m_data;
};

// The first count bytes; count must not exceed the size, since nothing is checked.
Bytes Head(const Bytes& bytes, size_t count) { return Bytes(bytes.begin(), bytes.begin() + long(count)); }

// These ids join the vendor in the upper 16 bits and the product in the lower: vendor 0x057E with
// product 0x2009 gives 0x057E2009. They have to match the pair passed to Add.
constexpr uint32_t kSwitchPro = 0x057E2009;
constexpr uint32_t kJoyConLeft = 0x057E2006;
constexpr uint32_t kJoyConRight = 0x057E2007;
constexpr uint32_t kJoyConPair = 0x057E200E;
constexpr uint32_t kPS4 = 0x054C05C4;

// Every test gets a fresh clock and a fresh backend. Rigs are locals of the test body, so they are
// gone before the backend they point into.
class HidPadDriverTest : public ::testing::Test
{
protected:
    KyScopedFakeClock m_clock;  // the proprietary reply wait sleeps on it
    RecordedHidBackend m_hid;
};
}  // namespace

// --- Switch: start-up -----------------------------------------------------------

TEST_F(HidPadDriverTest, ASwitchProPadOnUsbGetsTheHandshakeThenCalibrationReadsAndReportMode)
{
    // The eight writes are four handshake commands, two flash reads and two subcommands.
    // Initialize works straight through them, and the order matters because each one is checked by
    // its index.
    RecordedPad& pad = m_hid.Add(0x057E, 0x2009, -1, false, "/dev/pro");
    pad.m_answerProprietary = true;
    Rig rig(m_hid, "/dev/pro", kSwitchPro, false);
    ASSERT_TRUE(rig.m_driver->Initialize(rig.m_context.get()));

    ASSERT_EQ(pad.m_writes.size(), 8u);
    const uint8_t handshake[] = {0x02, 0x03, 0x02, 0x04};
    for (int i = 0; i < 4; ++i)
    {
        Bytes expected(64, 0);
        expected[0] = 0x80;
        expected[1] = handshake[i];
        EXPECT_EQ(pad.m_writes[size_t(i)], expected) << "proprietary command " << i;
    }
    // The counter follows the last report in the write buffer (the handshake's 0x04).
    const Bytes userRead = {0x01, 0x05, 0x74, 0x00, 0x3D, 0x40, 0x74, 0x00, 0x3D, 0x40,
                            0x10, 0x10, 0x80, 0x00, 0x00, 0x16};
    // Byte 1 is the counter, bytes 2-9 are two neutral rumble blocks and byte 10 is the
    // subcommand. The rest asks for 0x16 bytes at 0x8010, the same address and length that
    // SpiReply puts in its user answer.
    EXPECT_EQ(Head(pad.m_writes[4], 16), userRead);
    EXPECT_EQ(pad.m_writes[4], [&] { Bytes b(64, 0); std::copy(userRead.begin(), userRead.end(), b.begin()); return b; }());
    // The factory read asks for 0x12 bytes at 0x603D. The user read goes out first, so replies may
    // arrive user before factory; a later factory reply must therefore not replace user values.
    EXPECT_EQ(Head(pad.m_writes[5], 16), (Bytes{0x01, 0x06, 0x74, 0x00, 0x3D, 0x40, 0x74, 0x00, 0x3D, 0x40, 0x10, 0x3D,
                                                0x60, 0x00, 0x00, 0x12}));
    EXPECT_EQ(Head(pad.m_writes[6], 13), (Bytes{0x01, 0x07, 0x74, 0x00, 0x3D, 0x40, 0x74, 0x00, 0x3D, 0x40, 0x40, 0x00, 0x00}));
    EXPECT_EQ(Head(pad.m_writes[7], 13), (Bytes{0x01, 0x08, 0x74, 0x00, 0x3D, 0x40, 0x74, 0x00, 0x3D, 0x40, 0x30, 0x01, 0x00}));
    EXPECT_TRUE(m_clock.Get().m_sleeps.empty()) << "each reply was waiting already";
    EXPECT_FLOAT_EQ(rig.Left().m_scale, 25000.0f);
    EXPECT_FLOAT_EQ(rig.Right().m_scale, 25000.0f);

    // A second start-up (after a reconnect) keeps calibration and reads no flash.
    rig.Left().m_flags = 1;
    // One flag on the left stick alone is enough to drop both flash reads. Four handshake commands
    // and two subcommands remain, six writes, so the 0x40 and 0x30 subcommands move to indices 4
    // and 5.
    pad.m_writes.clear();
    rig.m_driver->Initialize(rig.m_context.get());
    ASSERT_EQ(pad.m_writes.size(), 6u);
    EXPECT_EQ(pad.m_writes[4][10], 0x40);
    EXPECT_EQ(pad.m_writes[5][10], 0x30);
}

// Covers the two ways start-up differs from an answering USB pad: Bluetooth skips the proprietary
// commands, and a silent USB pad costs time but does not stop the rest of the start-up.
TEST_F(HidPadDriverTest, OnBluetoothThereIsNoHandshakeAndAMissingReplyIsWaitedForThenGivenUp)
{
    RecordedPad& pad = m_hid.Add(0x057E, 0x2009, -1, true, "/dev/pro-bt");
    Rig rig(m_hid, "/dev/pro-bt", kSwitchPro, true);
    rig.m_driver->Initialize(rig.m_context.get());
    // Two flash reads and two subcommands, without the four handshake writes.
    ASSERT_EQ(pad.m_writes.size(), 4u);
    for (const Bytes& write : pad.m_writes)
    {
        EXPECT_EQ(write.size(), 49u) << "the Bluetooth output report length";
        EXPECT_EQ(write[0], 0x01);
    }
    EXPECT_TRUE(m_clock.Get().m_sleeps.empty());

    // A USB pad that never answers: each waited command gives up after 101 tries.
    RecordedPad& mute = m_hid.Add(0x057E, 0x2009, -1, false, "/dev/mute");
    Rig silent(m_hid, "/dev/mute", kSwitchPro, false);
    // Has to exist before Initialize runs, or the messages would go uncounted.
    KyCapturingLogListener log;
    silent.m_driver->Initialize(silent.m_context.get());
    EXPECT_EQ(log.Count("Failed to read proprietary command 0x02 response"), 2);
    EXPECT_EQ(log.Count("Failed to read proprietary command 0x03 response"), 1);
    // Command 0x02 is sent twice and 0x03 once, and each is waited for; 0x04 is sent without
    // waiting. Three waits of 101 tries make 303 sleeps, all on the fake clock.
    EXPECT_EQ(m_clock.Get().m_sleeps.size(), 3u * 101u);
    EXPECT_EQ(mute.m_writes.size(), 8u) << "the subcommands still go out";
}

// --- Switch: reports ------------------------------------------------------------

TEST_F(HidPadDriverTest, FullReportButtonsAndTwelveBitSticks)
{
    // Each bit is sent alone, so a wrong mapping shows up by byte and bit. The last two table rows
    // are bits that must produce no button at all on this pad.
    m_hid.Add(0x057E, 0x2009, -1, false, "/dev/pro");
    Rig rig(m_hid, "/dev/pro", kSwitchPro, false);
    // Initialize is not called here, so the scale it would set is given by hand.
    rig.Left().m_scale = rig.Right().m_scale = 25000.0f;
    struct Bit
    {
        int byte, bit;
        uint16_t button;
    };
    const Bit table[] = {
        {3, 0, kPadButtonFaceLeft},    {3, 1, kPadButtonFaceTop},      {3, 2, kPadButtonFaceBottom},
        {3, 3, kPadButtonFaceRight},   {3, 6, kPadButtonRightBumper},  {3, 7, kPadButtonRightTrigger},
        {4, 0, kPadButtonBack},        {4, 1, kPadButtonStart},        {4, 2, kPadButtonRightStick},
        {4, 3, kPadButtonLeftStick},   {5, 0, kPadButtonDown},         {5, 1, kPadButtonUp},
        {5, 2, kPadButtonRight},       {5, 3, kPadButtonLeft},         {5, 6, kPadButtonLeftBumper},
        {5, 7, kPadButtonLeftTrigger}, {3, 4, 0},                      {3, 5, 0},
    };
    int64_t now = 1000;
    for (const Bit& bit : table)
    {
        Bytes report = Report(0x30, {{bit.byte, uint8_t(1 << bit.bit)}});
        Pack12(&report[6], 2048, 2048);
        Pack12(&report[9], 2048, 2048);
        rig.m_pad->m_reports.push_back(report);
        ASSERT_EQ(rig.Poll(now += 16), 64);
        EXPECT_EQ(rig.m_data.m_buttons, bit.button) << "byte " << bit.byte << " bit " << bit.bit;
    }

    // 12-bit values: offset from the centre over the default range, then the scale.
    Bytes report = Report(0x30, {});
    // An offset of 512 out of 2048 is a quarter of the positive 16-bit range, 8191 after
    // truncation, and 8191 / 25000 is about 0.33. An offset of -1024 is half the negative range,
    // -16384, or about -0.66.
    Pack12(&report[6], 2048 + 512, 2048 - 1024);
    // The extremes map to roughly 32751 and -32768. Divided by 25000 both pass 1.3 in size, so
    // they show the clamp and not the mapping.
    Pack12(&report[9], 4095, 0);
    rig.m_pad->m_reports.push_back(report);
    rig.Poll(now += 16);
    EXPECT_FLOAT_EQ(rig.m_data.m_leftX, 8191.0f / 25000.0f);
    EXPECT_FLOAT_EQ(rig.m_data.m_leftY, -16384.0f / 25000.0f);
    EXPECT_FLOAT_EQ(rig.m_data.m_rightX, 1.0f) << "beyond the scale clamps";
    EXPECT_FLOAT_EQ(rig.m_data.m_rightY, -1.0f);
}

// A single poll drains the queue and keeps the newest report, so input cannot lag behind when
// reports arrive faster than polls. Buttons of the older reports are dropped, not merged.
TEST_F(HidPadDriverTest, OnlyTheLatestQueuedReportCountsAndUnknownReportsKeepThePadDataAsItWas)
{
    m_hid.Add(0x057E, 0x2009, -1, false, "/dev/pro");
    Rig rig(m_hid, "/dev/pro", kSwitchPro, false);
    for (uint8_t bit = 0; bit < 3; ++bit)
        rig.m_pad->m_reports.push_back(Report(0x30, {{3, uint8_t(1 << bit)}, {6, 0}, {7, 0x08}, {8, 0x80}}));
    EXPECT_EQ(rig.Poll(1000), 64);
    EXPECT_EQ(rig.m_data.m_buttons, kPadButtonFaceBottom);
    EXPECT_TRUE(rig.m_pad->m_reports.empty());

    // Sets every bit of the button byte, so any leak of the unknown report into the output would
    // be visible.
    rig.m_pad->m_reports.push_back(Report(0x55, {{3, 0xFF}}));
    EXPECT_EQ(rig.Poll(1016), 0);
    EXPECT_EQ(rig.m_data.m_buttons, kPadButtonFaceBottom);
    EXPECT_EQ(rig.m_report[0], 0x30) << "only full and simple reports replace the output";
}

// The simple report has a different layout: buttons in bytes 1 and 2, the hat in byte 3, then four
// 16-bit little-endian axes. Hat values run clockwise from 0 for up in eighths of a turn, so odd
// values press two directions. 8 and 15 both mean released.
TEST_F(HidPadDriverTest, SimpleReportButtonsHatAndSixteenBitAxes)
{
    m_hid.Add(0x057E, 0x2009, -1, false, "/dev/pro");
    Rig rig(m_hid, "/dev/pro", kSwitchPro, false);
    rig.Left().m_scale = rig.Right().m_scale = 25000.0f;
    struct Case
    {
        uint8_t b1, b2, hat;
        uint16_t buttons;
    };
    const Case cases[] = {
        {0x01, 0, 8, kPadButtonFaceBottom},
        {0x02, 0, 8, kPadButtonFaceRight},
        {0x04, 0, 8, kPadButtonFaceLeft},
        {0x08, 0, 8, kPadButtonFaceTop},
        {0xF0, 0, 8, kPadButtonLeftBumper | kPadButtonRightBumper | kPadButtonLeftTrigger | kPadButtonRightTrigger},
        {0, 0x0F, 8, kPadButtonBack | kPadButtonStart | kPadButtonLeftStick | kPadButtonRightStick},
        {0, 0, 0, kPadButtonUp},
        {0, 0, 1, kPadButtonUp | kPadButtonRight},
        {0, 0, 3, kPadButtonRight | kPadButtonDown},
        {0, 0, 5, kPadButtonDown | kPadButtonLeft},
        {0, 0, 7, kPadButtonLeft | kPadButtonUp},
        {0, 0, 15, 0},
    };
    int64_t now = 1000;
    for (const Case& c : cases)
    {
        rig.m_pad->m_reports.push_back(Report(0x3F, {{1, c.b1}, {2, c.b2}, {3, c.hat}}));
        ASSERT_EQ(rig.Poll(now += 16), 64);
        EXPECT_EQ(rig.m_data.m_buttons, c.buttons) << int(c.b1) << " " << int(c.b2) << " " << int(c.hat);
    }
    // Uncalibrated: v = raw - 0x8000 over the default range -2048..2048.
    rig.m_pad->m_reports.push_back(Report(0x3F, {{4, 0x00}, {5, 0x80}, {6, 0xFF}, {7, 0x7F}, {8, 0x00}, {9, 0x82}}));
    rig.Poll(now += 16);
    EXPECT_NEAR(rig.m_data.m_leftX, 0.0f, 1e-4f);
    EXPECT_NEAR(rig.m_data.m_leftY, 0.0f, 1e-4f) << "y is read from the complement";
    // Raw 0x8200 minus 0x8000 is 512, which gives the same 8191 as the 12-bit case. For the left
    // y, raw 0x7FFF has the complement 0x8000, so it counts as centred.
    EXPECT_FLOAT_EQ(rig.m_data.m_rightX, 8191.0f / 25000.0f);
}

// Guards the narrowing to 16 bits. An offset of 2100 maps to about 33599, above 32767; without a
// clamp before the conversion the value could wrap and a stick pushed fully right would read as
// left.
TEST_F(HidPadDriverTest, SimpleReportSticksBeyondTheLearnedRangeSaturate)
{
    m_hid.Add(0x057E, 0x2009, -1, false, "/dev/pro");
    Rig rig(m_hid, "/dev/pro", kSwitchPro, false);
    rig.Left().m_scale = rig.Right().m_scale = 25000.0f;
    // Uncalibrated, the range stays -2048..2048: offsets beyond it lie outside
    // 16 bits once mapped, and end at the edge as in the full report.
    struct Case
    {
        int32_t offset;
        float x;
    };
    const Case cases[] = {{2100, 1.0f}, {30000, 1.0f}, {-2100, -1.0f}, {-30000, -1.0f}};
    int64_t now = 1000;
    for (const Case& c : cases)
    {
        const uint16_t raw = uint16_t(0x8000 + c.offset);
        rig.m_pad->m_reports.push_back(Report(0x3F, {{4, uint8_t(raw)}, {5, uint8_t(raw >> 8)}, {8, uint8_t(raw)}, {9, uint8_t(raw >> 8)}}));
        ASSERT_EQ(rig.Poll(now += 16), 64);
        EXPECT_EQ(rig.m_data.m_leftX, c.x) << c.offset;
        EXPECT_EQ(rig.m_data.m_rightX, c.x) << c.offset;
    }
}

// Held sideways, a Joy-Con is turned a quarter, so its buttons and axes change roles and its one
// stick is reported as the left stick. The two halves turn opposite ways, which is why the same
// hat value gives opposite signs.
TEST_F(HidPadDriverTest, SingleJoyConsAreHeldSideways)
{
    m_hid.Add(0x057E, 0x2006, -1, true, "/dev/left");
    m_hid.Add(0x057E, 0x2007, -1, true, "/dev/right");
    Rig left(m_hid, "/dev/left", kJoyConLeft, true);
    Rig right(m_hid, "/dev/right", kJoyConRight, true);
    left.m_driver->Initialize(left.m_context.get());
    right.m_driver->Initialize(right.m_context.get());
    EXPECT_FLOAT_EQ(left.Left().m_scale, 16000.0f);

    // Left Joy-Con: its stick pushed towards its own +x (the player's down).
    Bytes report = Report(0x30, {{5, 0x02 | 0x20}, {4, 0x01}}, 362);
    Pack12(&report[6], 2048 + 1024, 2048);
    left.m_pad->m_reports.push_back(report);
    ASSERT_EQ(left.Poll(1000), 64);
    EXPECT_EQ(left.m_data.m_buttons, kPadButtonFaceLeft | kPadButtonLeftTrigger | kPadButtonStart);
    EXPECT_NEAR(left.m_data.m_leftX, 0.0f, 1e-4f);
    // An offset of 1024 maps to 16383, which is just above the Joy-Con scale of 16000 and so
    // clamps to exactly 1. The x offset comes out on the y axis.
    EXPECT_FLOAT_EQ(left.m_data.m_leftY, 1.0f);

    // Right Joy-Con: its stick along its own +y.
    report = Report(0x30, {{3, 0x04 | 0x10}, {4, 0x02}}, 362);
    // The right Joy-Con's stick arrives in bytes 9-11. An offset of 256 maps to 4095, and 4095 /
    // 16000 is about 0.26.
    Pack12(&report[9], 2048, 2048 + 256);
    right.m_pad->m_reports.push_back(report);
    ASSERT_EQ(right.Poll(1000), 64);
    EXPECT_EQ(right.m_data.m_buttons, kPadButtonFaceLeft | kPadButtonRightTrigger | kPadButtonStart);
    EXPECT_FLOAT_EQ(right.m_data.m_leftX, 4095.0f / 16000.0f);
    EXPECT_NEAR(right.m_data.m_leftY, 0.0f, 1e-4f);
    EXPECT_EQ(right.m_data.m_rightX, 0.0f);

    // Simple reports: the hat drives the stick; up beats down, right beats left.
    struct Case
    {
        uint8_t hat;
        float leftX, leftY, rightX, rightY;
    };
    const Case cases[] = {
        {0, -1, 0, 1, 0}, {2, 0, 1, 0, -1}, {4, 1, 0, -1, 0}, {6, 0, -1, 0, 1}, {1, -1, 1, 1, -1}, {8, 0, 0, 0, 0},
    };
    int64_t now = 1000;
    for (const Case& c : cases)
    {
        left.m_pad->m_reports.push_back(Report(0x3F, {{3, c.hat}}, 362));
        right.m_pad->m_reports.push_back(Report(0x3F, {{3, c.hat}}, 362));
        now += 16;
        left.Poll(now);
        right.Poll(now);
        EXPECT_EQ(left.m_data.m_leftX, c.leftX) << int(c.hat);
        EXPECT_EQ(left.m_data.m_leftY, c.leftY) << int(c.hat);
        EXPECT_EQ(right.m_data.m_leftX, c.rightX) << int(c.hat);
        EXPECT_EQ(right.m_data.m_leftY, c.rightY) << int(c.hat);
    }
    // Byte 3 stays 0 in these reports, so the stick is deflected as well; only the buttons are
    // compared.
    left.m_pad->m_reports.push_back(Report(0x3F, {{1, 0x10}, {2, 0x05}}, 362));
    right.m_pad->m_reports.push_back(Report(0x3F, {{1, 0x20}, {2, 0x0A}}, 362));
    left.Poll(now += 16);
    right.Poll(now);
    EXPECT_EQ(left.m_data.m_buttons, kPadButtonLeftTrigger | kPadButtonStart | kPadButtonLeftStick);
    EXPECT_EQ(right.m_data.m_buttons, kPadButtonRightTrigger | kPadButtonStart | kPadButtonLeftStick);
}

// --- Switch: calibration --------------------------------------------------------

TEST_F(HidPadDriverTest, FactoryThenUserCalibrationAndAFactoryReplyNeverOverridesAUserStick)
{
    // In m_flags, 0x01 marks factory values and 0x02 user values. The replies travel the same
    // queue as input reports, and each one is applied as it is read.
    m_hid.Add(0x057E, 0x2009, -1, false, "/dev/pro");
    Rig rig(m_hid, "/dev/pro", kSwitchPro, false);
    const Block factoryLeft = {0x500, 0x4F0, 0x7F0, 0x810, 0x520, 0x510};
    const Block factoryRight = {0x600, 0x600, 0x800, 0x800, 0x600, 0x600};
    rig.m_pad->m_reports.push_back(SpiReply(0x603D, &factoryLeft, &factoryRight));
    EXPECT_EQ(rig.Poll(1000), 64) << "a calibration reply counts as a report";
    EXPECT_EQ(rig.Left().m_flags, 0x01);
    EXPECT_EQ(rig.Left().m_xCentre, 0x7F0);
    EXPECT_EQ(rig.Left().m_yCentre, 0x810);
    EXPECT_EQ(rig.Left().m_xAbove, 0x500);
    EXPECT_EQ(rig.Left().m_yBelow, 0x510);
    // The starting range is 70 percent of the stored extent, truncated: 0x520 is 1312, giving
    // -918, and 0x4F0 is 1264, giving 884. The extent below the centre sets the minimum and the
    // one above it the maximum. Starting short lets a worn stick still reach full deflection.
    EXPECT_EQ(rig.Left().m_xMin, int16_t(0x520 * -0.7));
    EXPECT_EQ(rig.Left().m_xMax, int16_t(0x500 * 0.7));
    EXPECT_EQ(rig.Left().m_yMin, int16_t(0x510 * -0.7));
    EXPECT_EQ(rig.Left().m_yMax, int16_t(0x4F0 * 0.7));
    EXPECT_EQ(rig.Left().m_range1Min, -16384);
    EXPECT_EQ(rig.Left().m_range2Max, 16383);
    EXPECT_EQ(rig.Right().m_flags, 0x01) << "a single pad calibrates both its sticks";

    // User calibration for the left stick only (the right block lacks its magic).
    const Block userLeft = {0x400, 0x400, 0x7E0, 0x7E0, 0x400, 0x400};
    Bytes user = SpiReply(0x8010, &userLeft, nullptr);
    rig.m_pad->m_reports.push_back(user);
    rig.Poll(1016);
    // 0x03 means both sources were seen. The right stick keeps its factory centre because its
    // block carried no magic.
    EXPECT_EQ(rig.Left().m_flags, 0x03);
    EXPECT_EQ(rig.Left().m_xCentre, 0x7E0);
    EXPECT_EQ(rig.Right().m_xCentre, 0x800);

    const Block otherFactory = {0x300, 0x300, 0x900, 0x900, 0x300, 0x300};
    // Both sticks get the new factory block, but only the right one takes it; the left already has
    // the user flag.
    rig.m_pad->m_reports.push_back(SpiReply(0x603D, &otherFactory, &otherFactory));
    rig.Poll(1032);
    EXPECT_EQ(rig.Left().m_xCentre, 0x7E0) << "the user's calibration stays";
    EXPECT_EQ(rig.Right().m_xCentre, 0x900);

    // Calibrated reading: the offset is widened into the learned range.
    Bytes report = Report(0x30, {});
    // A user extent of 0x400 gives a range of 716, so an offset of 2000 lies far outside. The
    // maximum grows to 2000 and the stick reads full deflection. The packed value is 4016, still
    // within 12 bits.
    Pack12(&report[6], 0x7E0 + 2000, 0x7E0);
    rig.m_pad->m_reports.push_back(report);
    rig.Poll(1048);
    EXPECT_EQ(rig.Left().m_xMax, 2000) << "range learning";
    EXPECT_FLOAT_EQ(rig.m_data.m_leftX, 1.0f);
}

TEST_F(HidPadDriverTest, ErasedFlashAndCalibrationThatWouldDivideByZero)
{
    m_hid.Add(0x057E, 0x2009, -1, false, "/dev/pro");
    Rig rig(m_hid, "/dev/pro", kSwitchPro, false);
    rig.Left().m_scale = rig.Right().m_scale = 25000.0f;
    // Erased flash reads as all ones, hence 0xFFF in each field. Such a block is replaced by
    // defaults: centre 2048 and extents of 1433, which the 70 percent rule turns into a range of
    // 1003.
    const Block erased = {0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF};
    rig.m_pad->m_reports.push_back(SpiReply(0x603D, &erased, &erased));
    rig.Poll(1000);
    EXPECT_EQ(rig.Left().m_xCentre, 2048);
    EXPECT_EQ(rig.Left().m_xAbove, int16_t(2048 * 0.7));
    EXPECT_EQ(rig.Left().m_yBelow, int16_t(2048 * 0.7));
    EXPECT_EQ(rig.Left().m_xMax, int16_t(int16_t(2048 * 0.7) * 0.7));

    // A block whose extents are zero would leave no range to divide by.
    const Block flat = {0, 0, 0x800, 0x800, 0, 0};
    // A copy, so the later comparison shows that a refused block changed nothing.
    const PlatformHidStickCalibration before = rig.Left();
    KyCapturingLogListener log;
    rig.m_pad->m_reports.push_back(SpiReply(0x8010, &flat, &flat));
    rig.Poll(1016);
    // One message per stick, since each block is checked by itself.
    EXPECT_EQ(log.Count("Refused stick calibration"), 2);
    EXPECT_EQ(rig.Left().m_flags, before.m_flags);
    EXPECT_EQ(rig.Left().m_xMin, before.m_xMin);
    EXPECT_EQ(rig.Left().m_xMax, before.m_xMax);

    // The pad still reads its sticks.
    Bytes report = Report(0x30, {{3, 0x01}});
    // An offset of 100 within the range of 1003 must give a small positive value. A range of zero
    // would have given infinity or NaN instead.
    Pack12(&report[6], 2048 + 100, 2048);
    rig.m_pad->m_reports.push_back(report);
    ASSERT_EQ(rig.Poll(1032), 64);
    EXPECT_EQ(rig.m_data.m_buttons, kPadButtonFaceLeft);
    EXPECT_TRUE(std::isfinite(rig.m_data.m_leftX));
    EXPECT_GT(rig.m_data.m_leftX, 0.0f);
    EXPECT_LE(rig.m_data.m_leftX, 1.0f);
}

// --- Switch: rumble and writes ---------------------------------------------------

TEST(HidSwitchRumbleTest, AmplitudeCodes)
{
    // The amplitude is first cut into steps: 0 is silent, 1-514 is step 1, 515 starts step 2, and
    // 100 is the last. The high code is twice the step. The low code is 0x40 plus half the step,
    // with 0x8000 added for odd steps. 60000 falls in step 96: 0xC0 and 0x40 + 48 = 0x70.
    struct Case
    {
        uint16_t amplitude;
        uint8_t high;
        uint16_t low;
    };
    const Case cases[] = {
        {0, 0x00, 0x0040},     {1, 0x02, 0x8040},   {514, 0x02, 0x8040}, {515, 0x04, 0x0041},
        {60000, 0xC0, 0x0070}, {64316, 0xC8, 0x0072}, {65535, 0xC8, 0x0072},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Switch_EncodeHighAmplitude(c.amplitude), c.high) << c.amplitude;
        EXPECT_EQ(Switch_EncodeLowAmplitude(c.amplitude), c.low) << c.amplitude;
    }
}

// Converting an out-of-range or NaN float to an integer is undefined in C++, so the strength has
// to be limited before the conversion. NaN counts as no rumble, so a bad value does not leave the
// motors running.
TEST(HidSwitchRumbleTest, StrengthsOutsideZeroToOneAreClamped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float strength;
        uint8_t high;  // the high band's code
        uint8_t low;   // the low byte of the low band's code
    };
    // Full strength is amplitude 60000 (0xC0, 0x70); nothing is 0x00, 0x40.
    const Case cases[] = {{1.0f, 0xC0, 0x70}, {1.2f, 0xC0, 0x70}, {40000.0f, 0xC0, 0x70}, {inf, 0xC0, 0x70},
                          {0.0f, 0x00, 0x40}, {-0.5f, 0x00, 0x40}, {-inf, 0x00, 0x40}, {nan, 0x00, 0x40}};
    for (const Case& c : cases)
    {
        uint8_t pro[64] = {};
        // The Pro pad puts both bands in each block, while the dual driver splits them between its
        // halves. That is why the high code is looked for in byte 3 here and in byte 7 below.
        ASSERT_TRUE(kHidDriverSwitchPro.BuildRumble({c.strength, c.strength, 0.0f, 0.0f}, pro));
        EXPECT_EQ(pro[3], c.high) << c.strength;
        EXPECT_EQ(pro[5], c.low) << c.strength;
        uint8_t dual[64] = {};
        ASSERT_TRUE(kHidDriverSwitchDual.BuildRumble({c.strength, c.strength, 0.0f, 0.0f}, dual));
        EXPECT_EQ(dual[5], c.low) << c.strength << ": the left half's low band";
        EXPECT_EQ(dual[7], c.high) << c.strength << ": the right half's high band";
    }
}

// WriteReport ignores the counter byte in the caller's report and takes the previous value from
// the write buffer plus one. From 0xFE it goes to 0xFF, 0x00 and 0x01.
TEST_F(HidPadDriverTest, RumbleReportsCarryACounterThatWraps)
{
    m_hid.Add(0x057E, 0x2009, -1, false, "/dev/pro");
    Rig rig(m_hid, "/dev/pro", kSwitchPro, false);
    uint8_t rumble[128] = {};
    ASSERT_TRUE(rig.m_driver->BuildRumble({1.0f, 1.0f, 0.5f, 0.5f}, rumble));
    EXPECT_EQ(Bytes(rumble, rumble + 10), (Bytes{0x10, 0x00, 0x74, 0xC0, 0x3D, 0x70, 0x74, 0xC0, 0x3D, 0x70}));

    rig.m_context->m_file.m_writeBuffer[1] = 0xFE;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rig.m_driver->WriteReport(rig.m_context.get(), rumble, 64), 64);
    ASSERT_EQ(rig.m_pad->m_writes.size(), 3u);
    EXPECT_EQ(rig.m_pad->m_writes[0][1], 0xFF);
    EXPECT_EQ(rig.m_pad->m_writes[1][1], 0x00);
    EXPECT_EQ(rig.m_pad->m_writes[2][1], 0x01);
    EXPECT_EQ(rig.m_pad->m_writes[2][3], 0xC0);
    // A report without a counter is written as it is.
    const uint8_t other[3] = {0x80, 0x42, 0x07};
    rig.m_driver->WriteReport(rig.m_context.get(), other, 3);
    // The fourth byte was 0xC0 in the previous write. Reading 0x00 now shows that a shorter report
    // leaves no remains of the last one in the buffer.
    EXPECT_EQ(Head(rig.m_pad->m_writes[3], 4), (Bytes{0x80, 0x42, 0x07, 0x00}));
}

// The wake report goes out once 500 has passed since the poll at 1000; at 1499 nothing is written.
// It uses the normal write path, so the counter goes on from 0x41 to 0x42.
TEST_F(HidPadDriverTest, ASilentBluetoothPadIsWokenWithANeutralRumbleReport)
{
    m_hid.Add(0x057E, 0x2009, -1, true, "/dev/pro-bt");
    Rig rig(m_hid, "/dev/pro-bt", kSwitchPro, true);
    rig.m_context->m_file.m_writeBuffer[1] = 0x41;
    rig.m_pad->m_reports.push_back(Report(0x77, {}, 362));
    EXPECT_EQ(rig.Poll(1000), 0) << "an unrecognised report";
    EXPECT_EQ(rig.Poll(1499), 0);
    EXPECT_TRUE(rig.m_pad->m_writes.empty());
    EXPECT_EQ(rig.Poll(1500), 0);
    ASSERT_EQ(rig.m_pad->m_writes.size(), 1u);
    const Bytes& wake = rig.m_pad->m_writes[0];
    EXPECT_EQ(wake.size(), 49u);
    EXPECT_EQ(Head(wake, 10), (Bytes{0x10, 0x42, 0x74, 0x00, 0x3D, 0x40, 0x74, 0x00, 0x3D, 0x40}));
    // The Bluetooth report has 49 bytes, and everything after the ten bytes of header and neutral
    // rumble must be zero.
    EXPECT_EQ(Bytes(wake.begin() + 10, wake.end()), Bytes(39, 0));

    // A USB pad is never woken.
    m_hid.Add(0x057E, 0x2009, -1, false, "/dev/pro");
    Rig usb(m_hid, "/dev/pro", kSwitchPro, false);
    usb.Poll(5000);
    EXPECT_TRUE(usb.m_pad->m_writes.empty());
}

// --- Switch: the composite Joy-Con pair -------------------------------------------

TEST_F(HidPadDriverTest, TheJoyConPairMergesBothHalvesAndCalibratesEachStickFromItsOwnHalf)
{
    // Set up by hand because the rig knows only one device. Interface 1 is the main half with the
    // left stick; interface 0 is its partner with the right stick.
    m_hid.Add(0x057E, 0x200E, 1, false, "/dev/pair1");
    m_hid.Add(0x057E, 0x200E, 0, false, "/dev/pair0");
    PlatformHidDeviceInfo partnerInfo;
    partnerInfo.m_id = kJoyConPair;
    partnerInfo.m_devicePath = "/dev/pair0";
    partnerInfo.m_interfaceNumber = 0;
    partnerInfo.m_present = true;
    PlatformHidDeviceInfo info;
    info.m_id = kJoyConPair;
    info.m_devicePath = "/dev/pair1";
    info.m_interfaceNumber = 1;
    info.m_present = true;
    info.m_partner = &partnerInfo;
    const PlatformHidDriver* driver = PlatformHidDeviceDrivers::GetDriver(&info);
    ASSERT_EQ(driver, &kHidDriverSwitchDual);
    // The constructor builds the partner's context from m_partner in the info. Each half still
    // needs its own driver and its own open handle, set below, before Initialize can write to
    // both.
    PlatformHidDeviceContext context(nullptr, &info);
    ASSERT_NE(context.m_partner, nullptr);
    context.m_driver = context.m_partner->m_driver = driver;
    context.m_file.m_handle = PlatformHidInput::Open("/dev/pair1");
    context.m_partner->m_file.m_handle = PlatformHidInput::Open("/dev/pair0");
    RecordedPad& half1 = m_hid.m_pads["/dev/pair1"];
    RecordedPad& half0 = m_hid.m_pads["/dev/pair0"];

    ASSERT_TRUE(driver->Initialize(&context));
    EXPECT_FLOAT_EQ(context.m_calibration[0].m_scale, 16000.0f);
    EXPECT_FLOAT_EQ(context.m_calibration[1].m_scale, 25000.0f);
    ASSERT_EQ(half1.m_writes.size(), 2u) << "the two flash reads only";
    EXPECT_EQ(half1.m_writes, half0.m_writes) << "both halves get the same bytes";
    EXPECT_EQ(half1.m_writes[0][1], 0x01);
    EXPECT_EQ(half1.m_writes[1][1], 0x02);

    // Rumble: the low band goes to the left half's block, the high band to the right's.
    uint8_t rumble[128] = {};
    driver->BuildRumble({1.0f, 1.0f, 0.0f, 0.0f}, rumble);
    EXPECT_EQ(Bytes(rumble, rumble + 10), (Bytes{0x10, 0x00, 0x74, 0x00, 0x3D, 0x70, 0x74, 0xC0, 0x3D, 0x40}));
    // The result adds up both halves: the same 64 bytes go to each, making 128.
    EXPECT_EQ(driver->WriteReport(&context, rumble, 64), 128);

    // Each half's calibration reply touches only its own stick.
    const Block block = {0x500, 0x500, 0x7F0, 0x7F0, 0x500, 0x500};
    // Both replies carry blocks for both sticks, so the flags prove that the other stick's block
    // was ignored. Left ends with only the factory bit and right without it.
    half1.m_reports.push_back(SpiReply(0x603D, &block, &block));
    half0.m_reports.push_back(SpiReply(0x8010, &block, &block));
    uint8_t output[64] = {};
    context.m_now = 1000;
    driver->ReadReport(&context, output);
    EXPECT_EQ(context.m_calibration[0].m_flags, 0x01);
    EXPECT_EQ(context.m_calibration[1].m_flags, 0x12) << "user calibration, from the partner half";

    // Full reports: each half contributes its own bytes.
    Bytes left = Report(0x30, {{1, 0x11}, {2, 0x22}, {4, 0x08 | 0x01}, {5, 0x02}, {3, 0xEE}});
    Pack12(&left[6], 0x7F0 + 300, 0x7F0);
    Pack12(&left[9], 0x111, 0x111);
    Bytes right = Report(0x30, {{3, 0x01}, {4, 0x02 | 0x04}, {5, 0xEE}});
    Pack12(&right[9], 0x7F0, 0x7F0 - 300);
    Pack12(&right[6], 0x111, 0x111);
    half1.m_reports.push_back(left);
    half0.m_reports.push_back(right);
    context.m_now = 1016;
    EXPECT_EQ(driver->ReadReport(&context, output), 128);
    EXPECT_EQ(output[0], 0x30);
    EXPECT_EQ(output[1], 0x11);
    EXPECT_EQ(output[3], 0x01);
    // Byte 4 is shared by both halves and is combined bit by bit: 0x09 from the left and 0x06 from
    // the right give 0x0F. Byte 3 comes from the right half alone, byte 5 from the left.
    EXPECT_EQ(output[4], 0x0F);
    EXPECT_EQ(output[5], 0x02);
    KyGamePadInputDeviceData data;
    driver->ParseReport(output, context.m_calibration, &data);
    EXPECT_EQ(data.m_buttons, kPadButtonFaceLeft | kPadButtonUp | kPadButtonLeftStick | kPadButtonBack |
                                  kPadButtonStart | kPadButtonRightStick);
    EXPECT_GT(data.m_leftX, 0.0f);
    EXPECT_LT(data.m_rightY, 0.0f);

    // A poll where only the right half reports still updates the right side.
    Bytes rightOnly = Report(0x30, {{3, 0x08}});
    Pack12(&rightOnly[9], 0x7F0, 0x7F0);
    half0.m_reports.push_back(rightOnly);
    context.m_now = 1032;
    // The caller has to pass the same output buffer each time. Only the right half's bytes are
    // rewritten, and the left half's state lives on in that buffer. The result counts the one half
    // that reported.
    EXPECT_EQ(driver->ReadReport(&context, output), 64);
    driver->ParseReport(output, context.m_calibration, &data);
    EXPECT_EQ(data.m_buttons & kPadButtonFaceRight, kPadButtonFaceRight);
    EXPECT_EQ(data.m_buttons & kPadButtonUp, kPadButtonUp) << "the left half's last state stays";
    EXPECT_NEAR(data.m_rightY, 0.0f, 1e-3f);
}

// --- PlayStation 4 ------------------------------------------------------------------

TEST_F(HidPadDriverTest, PS4ReportsOverUsbAndBluetooth)
{
    // One driver serves both transports and has to tell the layouts apart. The stick values fit
    // raw * 257 - 32768, which is -32768 for 0, 128 for 128 and 32767 for 255. The y axes then
    // change sign.
    m_hid.Add(0x054C, 0x05C4, -1, false, "/dev/ps4");
    m_hid.Add(0x054C, 0x05C4, -1, true, "/dev/ps4-bt");
    Rig usb(m_hid, "/dev/ps4", kPS4, false);
    Rig bt(m_hid, "/dev/ps4-bt", kPS4, true);
    usb.m_driver->Initialize(usb.m_context.get());
    bt.m_driver->Initialize(bt.m_context.get());
    EXPECT_FLOAT_EQ(usb.Left().m_scale, 32768.0f);

    // Sticks: 0 is -1, 255 is 32767/32768, 128 is 128/32768; y grows downwards.
    usb.m_pad->m_reports.push_back(Report(0x01, {{1, 0}, {2, 0}, {3, 255}, {4, 128}, {5, 0x08}}));
    ASSERT_EQ(usb.Poll(1000), 64);
    EXPECT_FLOAT_EQ(usb.m_data.m_leftX, -1.0f);
    EXPECT_FLOAT_EQ(usb.m_data.m_leftY, 1.0f) << "pushed up reads positive";
    EXPECT_FLOAT_EQ(usb.m_data.m_rightX, 32767.0f / 32768.0f);
    EXPECT_FLOAT_EQ(usb.m_data.m_rightY, -128.0f / 32768.0f);
    EXPECT_EQ(usb.m_data.m_buttons, 0) << "hat 8 is released";

    struct Case
    {
        uint8_t d4, d5;
        uint16_t buttons;
    };
    // In d4 the low nibble is the hat and the high nibble the face buttons, so 0x18 is a released
    // hat plus one button. The button rows need the 8, because a hat of 0 would mean up.
    const Case cases[] = {
        {0x00, 0, kPadButtonUp},
        {0x03, 0, kPadButtonRight | kPadButtonDown},
        {0x06, 0, kPadButtonLeft},
        {0x18, 0, kPadButtonFaceLeft},
        {0x28, 0, kPadButtonFaceBottom},
        {0x48, 0, kPadButtonFaceRight},
        {0x88, 0, kPadButtonFaceTop},
        {0x08, 0x0F, kPadButtonLeftBumper | kPadButtonRightBumper | kPadButtonLeftTrigger | kPadButtonRightTrigger},
        {0x08, 0x10, kPadButtonBack},
        {0x08, 0x20, kPadButtonStart},
        {0x08, 0xC0, kPadButtonLeftStick | kPadButtonRightStick},
    };
    int64_t now = 1000;
    for (const Case& c : cases)
    {
        // The same layout starts at byte 3 of the Bluetooth reports 0x11-0x19.
        usb.m_pad->m_reports.push_back(Report(0x01, {{5, c.d4}, {6, c.d5}}));
        bt.m_pad->m_reports.push_back(Report(0x11, {{7, c.d4}, {8, c.d5}}, 547));
        now += 16;
        ASSERT_EQ(usb.Poll(now), 64);
        ASSERT_EQ(bt.Poll(now), 64);
        EXPECT_EQ(usb.m_data.m_buttons, c.buttons) << int(c.d4) << " " << int(c.d5);
        EXPECT_EQ(bt.m_data.m_buttons, c.buttons) << int(c.d4) << " " << int(c.d5);
    }
    bt.m_pad->m_reports.push_back(Report(0x1A, {{7, 0x00}}, 547));
    EXPECT_EQ(bt.Poll(now += 16), 0) << "not an input report";
    // The data still shows the last table row, since the refused report was not parsed.
    EXPECT_EQ(bt.m_data.m_buttons, kPadButtonLeftStick | kPadButtonRightStick);
}

// The same rumble buffer is given to both pads. Over USB it is sent as 32 bytes; over Bluetooth
// the driver rebuilds it as report 0x11 with a checksum, and the motor bytes move from 4 and 5 to
// 6 and 7.
TEST_F(HidPadDriverTest, PS4RumbleOverUsbAndTheChecksummedBluetoothReport)
{
    m_hid.Add(0x054C, 0x05C4, -1, false, "/dev/ps4");
    m_hid.Add(0x054C, 0x09CC, -1, true, "/dev/ps4-bt");
    Rig usb(m_hid, "/dev/ps4", kPS4, false);
    Rig bt(m_hid, "/dev/ps4-bt", 0x054C09CC, true);
    uint8_t rumble[128] = {};
    ASSERT_TRUE(usb.m_driver->BuildRumble({1.0f, 0.5f, 0.25f, 0.25f}, rumble));
    EXPECT_EQ(usb.m_driver->WriteReport(usb.m_context.get(), rumble, 64), 32);
    ASSERT_EQ(usb.m_pad->m_writes.size(), 1u);
    Bytes expected(32, 0);
    // A strength of 0.5 becomes 127 because 127.5 is truncated; 1.0 becomes 255.
    expected[0] = 0x05, expected[1] = 0x01, expected[4] = 127, expected[5] = 255;
    EXPECT_EQ(usb.m_pad->m_writes[0], expected);

    EXPECT_EQ(bt.m_driver->WriteReport(bt.m_context.get(), rumble, 64), 547);
    ASSERT_EQ(bt.m_pad->m_writes.size(), 1u);
    const Bytes& sent = bt.m_pad->m_writes[0];
    ASSERT_EQ(sent.size(), 547u);
    Bytes report(78, 0);
    report[0] = 0x11, report[1] = 0xC4, report[3] = 0x01, report[6] = 127, report[7] = 255;
    // CRC-32 of 0xA2 followed by bytes 0-73, little-endian.
    report[74] = 0xF0, report[75] = 0x97, report[76] = 0xED, report[77] = 0xD4;
    EXPECT_EQ(Head(sent, 78), report);
    const uint8_t prefix = 0xA2;
    // The 0xA2 byte is not part of the sent data, but it starts the checksum. Passing the first
    // result into the second call continues one CRC over both pieces. 0xD4ED97F0 is stored lowest
    // byte first, as F0 97 ED D4.
    EXPECT_EQ(HidCrc32(HidCrc32(0, &prefix, 1), report.data(), 74), 0xD4ED97F0u);

    // A silent Bluetooth pad gets the wake report, without a checksum.
    bt.m_pad->m_writes.clear();
    bt.m_pad->m_reports.push_back(Report(0x11, {{7, 0x08}}, 547));
    bt.Poll(2000);
    bt.Poll(2499);
    EXPECT_TRUE(bt.m_pad->m_writes.empty());
    bt.Poll(2500);
    ASSERT_EQ(bt.m_pad->m_writes.size(), 1u);
    Bytes wake(547, 0);
    wake[0] = 0x11, wake[1] = 0xC0;
    EXPECT_EQ(bt.m_pad->m_writes[0], wake);
}

// The two connections are matched by serial number, which a pad gives only when it is initialised.
// So the order of initialisation decides when the duplicate is noticed, and both orders are played
// through: USB arriving second, then Bluetooth coming back.
TEST_F(HidPadDriverTest, OnePS4PadOnUsbAndBluetoothIsUsedOverUsb)
{
    RecordedPad& usbPad = m_hid.Add(0x054C, 0x05C4, -1, false, "/dev/ps4");
    RecordedPad& btPad = m_hid.Add(0x054C, 0x05C4, -1, true, "/dev/ps4-bt");
    RecordedPad& otherPad = m_hid.Add(0x054C, 0x05C4, -1, true, "/dev/ps4-other");
    usbPad.m_feature = Bytes(64, 0);
    usbPad.m_feature[0] = 0x12;
    // The feature report stores the serial number in reverse byte order after its first byte. F6
    // E5 D4 C3 B2 A1 therefore has to read as a1b2c3d4e5f6 to match the text the Bluetooth side
    // supplies.
    const uint8_t serial[6] = {0xF6, 0xE5, 0xD4, 0xC3, 0xB2, 0xA1};
    std::copy(serial, serial + 6, usbPad.m_feature.begin() + 1);
    btPad.m_serial = "a1b2c3d4e5f6";
    otherPad.m_serial = "000000000001";

    PlatformHidDeviceManager manager;
    manager.ScanForConnectedDevices();
    // Opens the pad, then initialises it once it has settled.
    const auto initialise = [](PlatformHidGamePadInputDevice& pad, int64_t now) {
        // The first call opens the device and its result is ignored; only the call 100 later can
        // finish the start-up.
        pad.GetContext().EnsureInitialized(now);
        return pad.GetContext().EnsureInitialized(now + 100);
    };
    ASSERT_EQ(manager.GetDeviceInfos().size(), 3u);
    // The indices follow the order of the Add calls above. The pointers are used again after the
    // second scan, so the manager has to keep the same info objects for known paths.
    PlatformHidDeviceInfo* usbInfo = manager.GetDeviceInfos()[0];
    PlatformHidDeviceInfo* btInfo = manager.GetDeviceInfos()[1];
    PlatformHidDeviceInfo* otherInfo = manager.GetDeviceInfos()[2];

    // Bluetooth first: no USB twin has a serial number yet.
    PlatformHidGamePadInputDevice bt(btInfo, &manager);
    PlatformHidGamePadInputDevice other(otherInfo, &manager);
    ASSERT_TRUE(initialise(bt, 1000));
    ASSERT_TRUE(initialise(other, 1000));
    EXPECT_STREQ(btInfo->m_serialNumber.CStr(), "a1b2c3d4e5f6");
    EXPECT_TRUE(btInfo->m_present);

    // The same pad on USB: it reads its serial number and wins.
    PlatformHidGamePadInputDevice usb(usbInfo, &manager);
    ASSERT_TRUE(initialise(usb, 1000));
    EXPECT_STREQ(usbInfo->m_serialNumber.CStr(), "a1b2c3d4e5f6");
    EXPECT_TRUE(usbInfo->m_present);
    EXPECT_FALSE(btInfo->m_present);
    EXPECT_TRUE(otherInfo->m_present) << "another pad is left alone";
    // Losing the connection is done in two steps: the USB pad's start-up clears m_present on the
    // twin, and the twin's own next poll turns that into a disconnect.
    bt.Poll(false);
    EXPECT_FALSE(bt.IsConnected());
    EXPECT_NE(std::string(usb.GetName().CStr()).find("a1b2c3d4e5f6 (HID)"), std::string::npos);

    // A rescan sees the Bluetooth connection again; initialising it then
    // finds the USB twin and steps aside.
    manager.ScanForConnectedDevices();
    EXPECT_TRUE(btInfo->m_present);
    ASSERT_TRUE(initialise(bt, 5000));
    EXPECT_FALSE(btInfo->m_present);
    EXPECT_TRUE(usbInfo->m_present);
}

// The start value 0x1234 serves as a marker: the report is read and counted as 64 bytes, yet the
// marker must survive parsing. Rumble is refused, and WriteReport returns 0 without touching the
// device.
TEST_F(HidPadDriverTest, TheGenericDriverNeverRumblesOrChangesThePadData)
{
    m_hid.Add(0x1234, 0x0001, -1, false, "/dev/generic");
    Rig rig(m_hid, "/dev/generic", 0x12340001, false);
    rig.m_data.m_buttons = 0x1234;
    rig.m_pad->m_reports.push_back(Report(0x01, {{5, 0x00}, {6, 0xFF}}));
    EXPECT_EQ(rig.Poll(1000), 64);
    EXPECT_EQ(rig.m_data.m_buttons, 0x1234);
    uint8_t rumble[128] = {};
    EXPECT_FALSE(rig.m_driver->BuildRumble({1, 1, 1, 1}, rumble));
    EXPECT_EQ(rig.m_driver->WriteReport(rig.m_context.get(), rumble, 64), 0);
    EXPECT_TRUE(rig.m_pad->m_writes.empty());
}
