#pragma once

#include <utility>
#include <vector>

#include "engine/core/KyStringFixed.h"

namespace PlatformSerialPortUtils
{
using PortList = std::vector<std::pair<KyStringFixed<64>, KyStringFixed<64>>>;
// Lists the serial ports {name, description}. Placeholder: finds none yet.
inline void ScanSerialPortsBlocking(PortList& out) { out.clear(); }
}  // namespace PlatformSerialPortUtils
