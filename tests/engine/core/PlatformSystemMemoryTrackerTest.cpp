/*
 * Records an adapter and a texture memory figure by hand, then checks that a successful query sets
 * both back to zero, so values a device records have to come after the query to survive it.
 */
#include <gtest/gtest.h>

#include "engine/core/PlatformSystemMemoryTracker.h"

TEST(PlatformSystemMemoryTrackerTest, AQueryClearsWhatADeviceRecorded)
{
    // 512u << 20 is 536,870,912. The shift is done in unsigned int, so 4096u << 20 would already
    // have wrapped to 0.
    PlatformSystemMemoryTracker::RecordAdapter(0, 512u << 20, "llvmpipe");
    PlatformSystemMemoryTracker::RecordAdapter(8, 1, "out of the table");
    PlatformSystemMemoryTracker::RecordAdapter(-1, 1, "out of the table");
    PlatformSystemMemoryTracker::SetAvailableTextureMemory(256u << 20);
    EXPECT_STREQ(PlatformSystemMemoryTracker::GetAdapter(0).m_caption.CStr(), "llvmpipe");
    EXPECT_EQ(PlatformSystemMemoryTracker::GetAdapter(0).m_ramBytes, 512u << 20);
    EXPECT_STREQ(PlatformSystemMemoryTracker::GetAdapter(8).m_caption.CStr(), "");

    EXPECT_TRUE(PlatformSystemMemoryTracker::QueryVideoAdapters());
    EXPECT_STREQ(PlatformSystemMemoryTracker::GetAdapter(0).m_caption.CStr(), "");
    EXPECT_EQ(PlatformSystemMemoryTracker::GetAdapter(0).m_ramBytes, 0u);
    EXPECT_EQ(PlatformSystemMemoryTracker::GetAvailableTextureMemory(), 0u);
}
