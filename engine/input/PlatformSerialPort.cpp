/*
 * Runs a serial port through PlatformSerialDevice without a thread of its own, so progress depends
 * on regular Tick calls. WriteAsync tries to send at once and leaves any remainder in
 * m_writeBuffer, which Tick sends before it reads. Received bytes pass from Tick to OnRead, which
 * gathers them in m_receive and hands finished lines to the listeners. Open, Tick and the methods
 * they call take the same lock again on one thread, so the lock must be re-entrant.
 */
#include "engine/input/PlatformSerialPort.h"

#include "engine/core/KyLog.h"
#include "engine/core/KyTimer.h"
#include "platform/input/PlatformSerialDevice.h"

namespace
{
// The speeds a port may be asked for.
constexpr uint32_t kSerialSpeeds[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                      19200, 38400, 56000, 57600, 115200, 128000, 256000};

bool IsSerialSpeed(uint32_t baud)
{
    for (uint32_t speed : kSerialSpeeds)
    {
        if (speed == baud)
            return true;
    }
    return false;
}
}  // namespace

PlatformSerialPort::~PlatformSerialPort() { Close(); }

bool PlatformSerialPort::Open(const char* name, const Settings& settings)
{
    KyScopedLock lock(m_lock);
    // Comes before the checks, so a refused speed also leaves the earlier port closed.
    Close();
    if (!IsSerialSpeed(settings.m_baudRate))
        return false;
    if (!PlatformSerialDevice::IsSpeedSupported(settings.m_baudRate))
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformSerialPort::Open", "Serial speed %u cannot be set on this platform",
              settings.m_baudRate);
        return false;
    }
    // Started after the checks, so the logged time covers the device's opening and setup.
    KyTimer timer;
    m_settings = settings;
    const int descriptor = PlatformSerialDevice::Open(name, settings.m_readEnabled, settings.m_writeEnabled,
                                                      settings.m_baudRate, settings.m_dataBits);
    if (descriptor < 0)
        return false;
    m_descriptor = descriptor;
    m_portName = name;
    KyLog(kLogStatus, g_logChannelDefault, "PlatformSerialPort::Open", "Opened serial port in %fms",
          double(timer.GetElapsedSeconds()) * 1000.0);
    return true;
}

void PlatformSerialPort::Close()
{
    KyScopedLock lock(m_lock);
    // Negative means closed, as 0 is a valid descriptor. This also makes a second Close harmless.
    if (m_descriptor < 0)
        return;
    PlatformSerialDevice::Close(m_descriptor);
    m_descriptor = -1;
    m_portName.Clear();
    // Drops the unsent rest, which would otherwise go out on the next port opened.
    ReleaseWrite();
}

bool PlatformSerialPort::IsOpen() const
{
    KyScopedLock lock(m_lock);
    return m_descriptor >= 0;
}

KyStringFixed<64> PlatformSerialPort::GetPortName() const
{
    KyScopedLock lock(m_lock);
    return m_portName;
}

// Ends the pending state so that WriteAsync accepts data again, and asks for the buffer's memory
// to be given back. Callers hold the lock.
void PlatformSerialPort::ReleaseWrite()
{
    m_writePending = false;
    m_writeBuffer.clear();
    m_writeBuffer.shrink_to_fit();
}

bool PlatformSerialPort::WriteAsync(const uint8_t* bytes, uint32_t length)
{
    static const char kFunction[] = "PlatformSerialPort::WriteAsync";
    KyScopedLock lock(m_lock);
    // Tested before the descriptor, so a port that was never opened reports writing as disabled,
    // the default setting.
    if (!m_settings.m_writeEnabled)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Writing data to serial port but writing is disabled");
        return false;
    }
    if (m_descriptor < 0)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Writing data to serial port but port is not open");
        return false;
    }
    if (m_writePending || bytes == nullptr)
        return false;
    const int32_t written = PlatformSerialDevice::Write(m_descriptor, bytes, length);
    if (written == int32_t(length))
        return true;
    if (written == PlatformSerialDevice::kSerialFailed)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to write %u bytes to port", length);
        return false;
    }
    // The rest goes out from Tick.
    const uint32_t done = written > 0 ? uint32_t(written) : 0;
    // The remainder is copied, so the caller may free its bytes on return. If 4 of 10 bytes went
    // out, 6 are kept; if none did, all 10 are. A later failure shows only in Tick's log.
    m_writeBuffer.assign(bytes + done, bytes + length);
    m_writePending = true;
    return true;
}

void PlatformSerialPort::Tick(float)
{
    KyScopedLock lock(m_lock);
    if (m_writePending && m_descriptor >= 0)
    {
        const int32_t written =
            PlatformSerialDevice::Write(m_descriptor, m_writeBuffer.data(), uint32_t(m_writeBuffer.size()));
        if (written == PlatformSerialDevice::kSerialFailed)
        {
            KyLog(kLogError, g_logChannelDefault, "PlatformSerialPort::Tick", "Failed to complete write to port");
            // After a failure the rest is given up, so one bad write does not block later ones.
            ReleaseWrite();
        }
        else if (written > 0)
        {
            // Removes only what was sent: with 6 bytes left and 2 written, 4 wait for the next
            // Tick. A result of 0 changes nothing.
            m_writeBuffer.erase(m_writeBuffer.begin(), m_writeBuffer.begin() + written);
            if (m_writeBuffer.empty())
                ReleaseWrite();
        }
    }
    if (m_settings.m_readEnabled && m_descriptor >= 0)
    {
        uint8_t byte = 0;
        // A result other than 1 or kSerialFailed is passed over in silence.
        const int32_t read = PlatformSerialDevice::Read(m_descriptor, &byte, 1);
        if (read == 1)
            OnRead(byte);
        else if (read == PlatformSerialDevice::kSerialFailed)
            KyLog(kLogError, g_logChannelDefault, "PlatformSerialPort::Tick", "Failed to complete read from port");
    }
}

void PlatformSerialPort::OnRead(uint8_t byte)
{
    KyScopedLock lock(m_lock);
    m_receive.push_back(byte);
    // Either character ends a line, so "ok\r\n" arrives as two lines: "ok\r" with length 3, then
    // "\n" with length 1.
    if (byte != '\n' && byte != '\r')
        return;
    std::vector<char> line(m_receive.begin(), m_receive.end());
    // Lets listeners treat the line as a C string; the length passed on leaves the terminator out.
    // The text lives only until the calls return.
    line.push_back('\0');
    m_receive.clear();
    // Listeners run with the lock held, so a slow one holds up other threads that use the port.
    for (const LineListener& listener : m_listeners)
        listener(line.data(), uint32_t(line.size() - 1));
}

void PlatformSerialPort::AddLineListener(LineListener listener)
{
    KyScopedLock lock(m_lock);
    m_listeners.push_back(std::move(listener));
}
