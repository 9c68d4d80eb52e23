/*
 * Turns the platform's list of serial devices into fixed-size strings. The pair overload runs the
 * other one and copies its result, so both give the same ports in the same order.
 */
#include "engine/input/PlatformSerialPortUtils.h"

#include "engine/core/KyLog.h"
#include "platform/input/PlatformSerialDevice.h"

namespace PlatformSerialPortUtils
{
void ScanSerialPortsBlocking(std::vector<SerialPortInfo>& ports)
{
    ports.clear();
    for (const PlatformSerialDevice::PortDesc& port : PlatformSerialDevice::ListPorts())
    {
        // A port is opened by its name, so an entry without one is of no use to a caller.
        if (port.m_name.empty())
            continue;
        SerialPortInfo info;
        info.m_portName = port.m_name.c_str();
        info.m_description = port.m_description.c_str();
        ports.push_back(info);
        KyLog(kLogStatus, g_logChannelDefault, "PlatformSerialPortUtils::ScanSerialPortsBlocking",
              "Found serial device: %s (%s)", info.m_portName.CStr(), info.m_description.CStr());
    }
}

void ScanSerialPortsBlocking(std::vector<std::pair<KyStringFixed<64>, KyStringFixed<64>>>& ports)
{
    std::vector<SerialPortInfo> found;
    // Filtering and logging happen in this call, so each port is logged once per scan.
    ScanSerialPortsBlocking(found);
    ports.clear();
    for (const SerialPortInfo& info : found)
        ports.emplace_back(info.m_portName, info.m_description);
}
}  // namespace PlatformSerialPortUtils
