#pragma once

#include <cstdint>
#include <vector>

#include "platform/window/PlatformWindow.h"

// The display modes of the primary adapter, as the graphics system lists them.
class PlatformDeviceEnum
{
public:
    // Appends each mode of the adapter in the true-colour format once, then
    // sorts the list by width, height and refresh rate, largest first. False
    // (logged, the list keeps what was added) when a mode cannot be read.
    static bool EnumerateAdapters(std::vector<PlatformDisplayMode>& modes);
    // The index of the mode closest to the size and refresh rate (the rate
    // counts only when nonzero): the first exact match, else the first of the
    // smallest distance below 100,000; 0 for an empty list or nothing close.
    static uint32_t FindClosestMode(const std::vector<PlatformDisplayMode>& modes, uint32_t width, uint32_t height,
                                    uint32_t refreshRate);
    // The name of a surface format for logs.
    static const char* GetFormatName(uint32_t format);
};
