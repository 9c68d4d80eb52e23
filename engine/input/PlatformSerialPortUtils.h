#pragma once

#include <utility>
#include <vector>

#include "engine/core/KyStringFixed.h"

namespace PlatformSerialPortUtils
{
struct SerialPortInfo
{
    KyStringFixed<64> m_portName;
    KyStringFixed<64> m_description;
};

// Empties the list and fills it with the serial ports present, logging each;
// blocks while the system is asked.
void ScanSerialPortsBlocking(std::vector<SerialPortInfo>& ports);
// The same as {name, description} pairs.
void ScanSerialPortsBlocking(std::vector<std::pair<KyStringFixed<64>, KyStringFixed<64>>>& ports);
}  // namespace PlatformSerialPortUtils
