/*
 * Runs a serial port and the LED controller built on it against a pseudo-terminal, so that the
 * bytes meant for a device can be read back and its replies faked. The port tests open, write and
 * tick a PlatformSerialPort by hand. The controller tests queue commands through palette, flash
 * and message calls, then advance time with Update, which opens the port, checks health and sends.
 * Time comes from the float passed to Update, so the step sizes are part of the expectations. The
 * palette library lives in a singleton that the fixture fills before a test and destroys after it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/core/KyEngineTestSupport.h"
#include "engine/core/KyHash.h"
#include "engine/input/KyLEDController.h"
#include "engine/input/PlatformSerialPort.h"
#include "engine/input/PlatformSerialPortUtils.h"
#include "engine/resource/KyVxaPaletteLibrary.h"
#include "engine/resource/KyVxaReferenceTable.h"

namespace
{
// A pseudo-terminal pair: the port side opens the follower by its path, the
// test plays the device on the leader.
class PtyPair
{
public:
    PtyPair()
    {
        m_leader = posix_openpt(O_RDWR | O_NOCTTY);
        // The path is set only when all three calls succeed, so an empty path marks a failed pair.
        // A leader that opened but could not be unlocked is still closed by the destructor.
        if (m_leader >= 0 && grantpt(m_leader) == 0 && unlockpt(m_leader) == 0)
        {
            m_path = ptsname(m_leader);
            // Without O_NONBLOCK the read loop in Take would wait for more bytes once the text is
            // drained, instead of returning.
            fcntl(m_leader, F_SETFL, fcntl(m_leader, F_GETFL) | O_NONBLOCK);
        }
    }
    ~PtyPair()
    {
        if (m_leader >= 0)
            close(m_leader);
    }
    bool IsValid() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }
    // Everything the port has written so far.
    std::string Take()
    {
        std::string text;
        char buffer[256];
        ssize_t n;
        while ((n = read(m_leader, buffer, sizeof(buffer))) > 0)
            text.append(buffer, size_t(n));
        return text;
    }
    // ASSERT_EQ needs a function returning void. A short write marks the test as failed but leaves
    // only Send early, not the calling test.
    void Send(const std::string& text) { ASSERT_EQ(write(m_leader, text.data(), text.size()), ssize_t(text.size())); }

private:
    int m_leader = -1;
    std::string m_path;
};

PlatformSerialPort::Settings ReadWrite(uint32_t baud)
{
    PlatformSerialPort::Settings settings;
    settings.m_readEnabled = true;
    settings.m_writeEnabled = true;
    settings.m_baudRate = baud;
    return settings;
}

// Joins the queue into one string so that order, kind and text are compared at once. Kind 0 is a
// stick colour and kind 1 a flash.
std::string Texts(const std::vector<KyLEDController::Command>& queue)
{
    std::string texts;
    for (const KyLEDController::Command& command : queue)
        texts += std::to_string(command.m_kind) + ":" + command.m_text.CStr() + "|";
    return texts;
}
}  // namespace

TEST(PlatformSerialPortTest, SpeedsThatAreNotSerialSpeedsOrThatThePlatformCannotSetAreRefused)
{
    PtyPair pty;
    ASSERT_TRUE(pty.IsValid());
    PlatformSerialPort port;
    KyCapturingLogListener log;
    // The log tells two refusals apart: 250000 fails without the line, while the speeds in the
    // loop are recognised and log one line each with their own number.
    EXPECT_FALSE(port.Open(pty.Path().c_str(), ReadWrite(250000)));
    EXPECT_EQ(log.Count("cannot be set"), 0) << "not a serial speed at all";
    for (uint32_t baud : {14400u, 56000u, 128000u, 256000u})
    {
        EXPECT_FALSE(port.Open(pty.Path().c_str(), ReadWrite(baud))) << baud;
        EXPECT_EQ(log.Count("Serial speed " + std::to_string(baud) + " cannot be set on this platform"), 1);
    }
    EXPECT_FALSE(port.Open("/dev/null", ReadWrite(57600))) << "not a terminal";
    EXPECT_FALSE(port.Open("/nonexistent/tty", ReadWrite(57600)));
    EXPECT_FALSE(port.IsOpen());

    // The same object is used after the refusals, so a failed Open must leave nothing behind that
    // blocks a later one.
    ASSERT_TRUE(port.Open(pty.Path().c_str(), ReadWrite(57600)));
    EXPECT_EQ(log.Count("Opened serial port in"), 1);
    EXPECT_STREQ(port.GetPortName().CStr(), pty.Path().c_str());
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(port.GetPortName().IsEmpty());
}

TEST(PlatformSerialPortTest, WritesGoOutAndRepliesAreCutIntoLines)
{
    PtyPair pty;
    ASSERT_TRUE(pty.IsValid());
    PlatformSerialPort port;
    KyCapturingLogListener log;
    const uint8_t text[] = {'h', 'i', '\r'};
    // A port that was never opened has writing disabled, and that check comes before the open
    // check, so the log does not mention a closed port here.
    EXPECT_FALSE(port.WriteAsync(text, 3));
    EXPECT_EQ(log.Count("Writing data to serial port but writing is disabled"), 1);

    PlatformSerialPort::Settings readOnly = ReadWrite(9600);
    readOnly.m_writeEnabled = false;
    ASSERT_TRUE(port.Open(pty.Path().c_str(), readOnly));
    EXPECT_FALSE(port.WriteAsync(text, 3));
    EXPECT_EQ(log.Count("Writing data to serial port but writing is disabled"), 2);

    ASSERT_TRUE(port.Open(pty.Path().c_str(), ReadWrite(57600)));
    std::vector<std::string> lines;
    port.AddLineListener([&](const char* line, uint32_t length) { lines.emplace_back(line, length); });
    ASSERT_TRUE(port.WriteAsync(text, 3));
    port.Tick(0.0f);
    EXPECT_EQ(pty.Take(), "hi\r");

    // Two letters, a carriage return and a line feed: one byte per tick, two lines.
    pty.Send("ok\r\n");
    for (int i = 0; i < 3; ++i)
        port.Tick(0.0f);
    // Terminals usually turn a received carriage return into a line feed, so getting \r shows that
    // the port switches this off. Three ticks take o, k and \r; the terminator stays in the line.
    EXPECT_EQ(lines, (std::vector<std::string>{"ok\r"}));
    port.Tick(0.0f);
    EXPECT_EQ(lines, (std::vector<std::string>{"ok\r", "\n"}));

    port.Close();
    EXPECT_FALSE(port.WriteAsync(text, 3));
    // Close keeps the last settings, so writing still counts as enabled and this count stays at 2.
    // The refusal now comes from the open check.
    EXPECT_EQ(log.Count("Writing data to serial port but writing is disabled"), 2);
    EXPECT_EQ(log.Count("Writing data to serial port but port is not open"), 1);
}

TEST(PlatformSerialPortTest, ScanningListsOnlyPortsWithADevice)
{
    // Starts with three blank entries, whose empty names would fail the prefix check if the scan
    // left them in. A machine without ports gives an empty list and passes.
    std::vector<PlatformSerialPortUtils::SerialPortInfo> ports(3);
    PlatformSerialPortUtils::ScanSerialPortsBlocking(ports);
    for (const auto& port : ports)
        EXPECT_EQ(std::string(port.m_portName.CStr()).rfind("/dev/tty", 0), 0u) << port.m_portName.CStr();
}

class KyLEDControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pty.IsValid());
        // The tag id is the hash of "Primary Color" in decimal, and index 1 picks the second
        // colour of a palette. The other group reuses the name red to show that the group counts
        // too.
        const std::string library =
            "<l><config><palettegroups><palettegroup name=\"duvev\"><palettes>"
            "<palette name=\"red\"><colors><color>#00000000</color><color>#FF0000FF</color></colors></palette>"
            "<palette name=\"pale\"><colors><color>#00000000</color><color>#FF7F7FFF</color></colors></palette>"
            "<palette name=\"blue\"><colors><color>#00000000</color><color>#0000FFFF</color></colors></palette>"
            "</palettes><tags><tag><id>" + std::to_string(KyHash::Compute("Primary Color")) +
            "</id><index>1</index></tag></tags></palettegroup>"
            "<palettegroup name=\"other\"><palettes><palette name=\"red\"><colors><color>#FF</color></colors>"
            "</palette></palettes></palettegroup></palettegroups></config></l>";
        ASSERT_TRUE(KyVxaReferenceTable::GetInstance()->GetPaletteLibrary()->LoadFromText(library.c_str(), library.size()));
        // The name is read again through the callback, so a test can move the controller to
        // another port by changing m_portName.
        m_controller.SetPortNameSource([this] { return KyStringFixed<64>(m_portName.c_str()); });
        m_controller.SetHealthSource([this](float& health, float& maxHealth) {
            health = m_health;
            maxHealth = 100.0f;
            return true;
        });
    }
    void TearDown() override { KyVxaReferenceTable::DestroyInstance(); }
    // The first 0.6 s is too short for an open attempt; the total of 1.2 s is enough.
    void Open()
    {
        m_controller.Update(0.6f);
        EXPECT_FALSE(m_controller.IsPortOpen());
        m_controller.Update(0.6f);
        ASSERT_TRUE(m_controller.IsPortOpen());
    }

    PtyPair m_pty;
    // Must stay below m_pty, because members are initialised in declaration order and this one
    // reads its path.
    std::string m_portName = m_pty.Path();
    float m_health = 100.0f;
    KyLEDController m_controller;
};

TEST_F(KyLEDControllerTest, PaletteColoursAreSaturatedAndOnlyANewPaletteIsQueued)
{
    // #FF7F7F has a saturation of (255 - 127) / 255, about 0.502. Doubled, it passes 1 and is
    // capped, which leaves (255,0,0).
    EXPECT_EQ(m_controller.OnDuvevPalette(KyVxaPaletteKey("duvev", "pale")), 1);
    EXPECT_EQ(Texts(m_controller.GetQueue()), "0:setstick(255,0,0)\r|") << "pale red doubles to red";
    EXPECT_EQ(m_controller.OnDuvevPalette(KyVxaPaletteKey("duvev", "pale")), 1);
    EXPECT_EQ(m_controller.GetQueue().size(), 1u);
    EXPECT_EQ(m_controller.OnDuvevPalette(KyVxaPaletteKey("duvev", "blue")), 1);
    EXPECT_EQ(Texts(m_controller.GetQueue()), "0:setstick(0,0,255)\r|") << "the queued colour is replaced";
    // A palette that cannot be found returns 2, while one of another group returns 1 although it
    // is ignored. Neither touches the queue.
    EXPECT_EQ(m_controller.OnDuvevPalette(KyVxaPaletteKey("duvev", "missing")), 2);
    EXPECT_EQ(m_controller.OnDuvevPalette(KyVxaPaletteKey("other", "red")), 1);
    EXPECT_EQ(Texts(m_controller.GetQueue()), "0:setstick(0,0,255)\r|") << "only the duvev group lights the stick";
    EXPECT_EQ(m_controller.OnClearStickLED(), 1);
    EXPECT_EQ(Texts(m_controller.GetQueue()), "0:setstick(0,0,0)\r|");
    EXPECT_EQ(m_controller.OnDuvevPalette(KyVxaPaletteKey("duvev", "red")), 1);
    EXPECT_EQ(Texts(m_controller.GetQueue()), "0:setstick(255,0,0)\r|");
}

TEST_F(KyLEDControllerTest, FlashesQueueOnceAndLowHealthTurnsThemRed)
{
    m_controller.OnFlashScreen();
    m_controller.OnFlashScreen();
    EXPECT_EQ(Texts(m_controller.GetQueue()), "1:flashscreen(0,255,0,50)\r|");
    Open();
    // 51 of 100 already counts as low. The check and the send fall in the same 0.9 s update, and
    // the check has to come first or the green text would go out.
    m_health = 51.0f;
    m_controller.Update(0.1f);  // no command yet: the pacing timer is below 0.35 s
    m_controller.Update(0.9f);  // health checked at 1 s
    EXPECT_EQ(m_pty.Take(), "flashscreen(255,0,0,50)\r") << "the queued green flash turned red and went out";
    m_health = 52.0f;
    m_controller.Update(0.5f);
    EXPECT_TRUE(m_controller.GetQueue().empty());
}

TEST_F(KyLEDControllerTest, CommandsWaitForThePortAndGoOutOneEveryThirtyFiveHundredths)
{
    m_controller.OnDuvevPalette(KyVxaPaletteKey("duvev", "red"));
    m_controller.OnFlashScreen();
    m_portName = "/nonexistent/tty";
    for (int i = 0; i < 5; ++i)
        m_controller.Update(0.5f);
    EXPECT_FALSE(m_controller.IsPortOpen());
    EXPECT_EQ(m_controller.GetQueue().size(), 2u) << "commands wait while the port is missing";

    m_portName = m_pty.Path();
    for (int i = 0; i < 3 && !m_controller.IsPortOpen(); ++i)
        m_controller.Update(0.6f);
    ASSERT_TRUE(m_controller.IsPortOpen());
    // With steps of 0.2 s against a pace of 0.35 s, 0.2 is too early and 0.4 sends, so commands
    // leave on the second and fourth update. The last two find the queue empty.
    const char* expected[] = {"", "setstick(255,0,0)\r", "", "flashscreen(0,255,0,50)\r", "", ""};
    for (const char* text : expected)
    {
        m_controller.Update(0.2f);
        EXPECT_EQ(m_pty.Take(), text);
    }
    // Keep-alive every 2 s of open time.
    for (int i = 0; i < 4; ++i)
        m_controller.Update(0.2f);
    // The six updates above make 1.2 s and these four add 0.8 s, which reaches 2 s since opening.
    EXPECT_EQ(m_pty.Take(), "\r");

    // A different port setting closes the port; the next tick retries.
    m_controller.OnClearStickLED();
    m_portName = "/nonexistent/other";
    m_controller.Update(0.1f);
    EXPECT_FALSE(m_controller.IsPortOpen());
    EXPECT_EQ(m_controller.GetQueue().size(), 1u) << "the queue survives";
}

TEST_F(KyLEDControllerTest, MessagesByIdReachTheirHandlers)
{
    uint32_t count = 0;
    const uint32_t* ids = KyLEDController::GetMessageIds(count);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(ids[0], KyHash::Compute("FlashScreen"));
    const KyVxaPaletteKey red("duvev", "red");
    EXPECT_EQ(m_controller.HandleMessage(KyHash::Compute("InformTradeshowDuvevPalette"), &red), 1);
    // The palette message needs a key, so null returns 2 and queues nothing. An unknown id returns
    // 1 and is ignored.
    EXPECT_EQ(m_controller.HandleMessage(KyHash::Compute("InformTradeshowDuvevPalette"), nullptr), 2);
    EXPECT_EQ(m_controller.HandleMessage(KyHash::Compute("FlashScreen"), nullptr), 1);
    EXPECT_EQ(m_controller.HandleMessage(KyHash::Compute("SomethingElse"), nullptr), 1);
    EXPECT_EQ(Texts(m_controller.GetQueue()), "0:setstick(255,0,0)\r|1:flashscreen(0,255,0,50)\r|");
    EXPECT_EQ(m_controller.HandleMessage(KyHash::Compute("ClearStickLED"), nullptr), 1);
    // The clear overwrites the stick entry in its place, so it still goes out before the flash.
    EXPECT_EQ(Texts(m_controller.GetQueue()), "0:setstick(0,0,0)\r|1:flashscreen(0,255,0,50)\r|");
}
