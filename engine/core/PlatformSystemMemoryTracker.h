#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"

// What the program knows of the video adapters and their memory.
class PlatformSystemMemoryTracker
{
public:
    struct Adapter
    {
        uint32_t m_ramBytes = 0;
        KyStringFixed<64> m_caption;
    };
    static constexpr int kMaxAdapters = 8;

    // Clears the table; this platform has no adapter query before a device
    // exists, which is logged once. True when the query ran to the end.
    static bool QueryVideoAdapters();
    static const Adapter& GetAdapter(int index);
    // Records what is known of an adapter once a device exists (the graphics
    // driver's renderer string as caption); indices outside the table are ignored.
    static void RecordAdapter(int index, uint32_t ramBytes, const char* caption);
    static uint32_t GetAvailableTextureMemory();
    static void SetAvailableTextureMemory(uint32_t bytes);
};
