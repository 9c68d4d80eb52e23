#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyStringFixed.h"

// A serial port for short text commands: opened for raw 8-bit traffic at a
// given speed, written without blocking (a write that does not go out at once
// stays pending and is finished by Tick), read one byte per Tick and cut into
// lines at each carriage return or line feed. Every operation takes the
// port's lock. Messages on "Default".
class PlatformSerialPort
{
public:
    struct Settings
    {
        bool m_readEnabled = false;
        bool m_writeEnabled = false;
        uint32_t m_baudRate = 0;
        uint8_t m_dataBits = 8;
    };
    // Called with each received line, its ending included.
    using LineListener = std::function<void(const char* line, uint32_t length)>;

    PlatformSerialPort() = default;
    ~PlatformSerialPort();
    PlatformSerialPort(const PlatformSerialPort&) = delete;
    PlatformSerialPort& operator=(const PlatformSerialPort&) = delete;

    // Closes any open port, then opens the device named exactly by name. False
    // for a speed outside the serial speeds, for one this platform cannot set
    // (logged) and when the device cannot be opened or set up.
    bool Open(const char* name, const Settings& settings);
    void Close();
    bool IsOpen() const;
    KyStringFixed<64> GetPortName() const;
    void Tick(float dt);
    // Starts writing the bytes; true when they went out or are under way.
    // False (the caller may try again) while an earlier write is pending.
    bool WriteAsync(const uint8_t* bytes, uint32_t length);
    void OnRead(uint8_t byte);
    void AddLineListener(LineListener listener);

private:
    void ReleaseWrite();

    mutable KyCriticalSection m_lock;
    std::vector<LineListener> m_listeners;
    Settings m_settings;
    KyStringFixed<64> m_portName;
    int m_descriptor = -1;
    bool m_writePending = false;
    std::vector<uint8_t> m_writeBuffer;  // what is left of the pending write
    std::vector<uint8_t> m_receive;
};
