/*
 * Holds one process-wide table of adapter records and a separate texture memory figure, both plain
 * file-level variables. QueryVideoAdapters empties them, RecordAdapter fills a slot later, and the
 * getters read back what was stored. A query made after recording erases the records, so it has to
 * come first. The texture memory figure is not derived from the adapters' m_ramBytes.
 */
#include "engine/core/PlatformSystemMemoryTracker.h"

#include "engine/core/KyLog.h"

namespace
{
PlatformSystemMemoryTracker::Adapter g_adapters[PlatformSystemMemoryTracker::kMaxAdapters];
uint32_t g_textureMemory = 0;
bool g_reported = false;
}  // namespace

bool PlatformSystemMemoryTracker::QueryVideoAdapters()
{
    for (Adapter& adapter : g_adapters)
    {
        adapter.m_ramBytes = 0;
        adapter.m_caption.Clear();
    }
    g_textureMemory = 0;
    if (!g_reported)
    {
        g_reported = true;
        KyLog(kLogDebug, g_logChannelDefault, "PlatformSystemMemoryTracker::QueryVideoAdapters",
              "no video adapter query on this platform; adapters are unknown");
    }
    return true;
}

const PlatformSystemMemoryTracker::Adapter& PlatformSystemMemoryTracker::GetAdapter(int index)
{
    // Static, so the returned reference stays valid; index -1 or 8 gets this record with zero
    // bytes.
    static const Adapter kNone;
    return (index >= 0 && index < kMaxAdapters) ? g_adapters[index] : kNone;
}

void PlatformSystemMemoryTracker::RecordAdapter(int index, uint32_t ramBytes, const char* caption)
{
    if (index < 0 || index >= kMaxAdapters)
        return;
    g_adapters[index].m_ramBytes = ramBytes;
    // A null caption becomes empty text.
    g_adapters[index].m_caption = caption ? caption : "";
    KyLog(kLogDebug, g_logChannelDefault, "PlatformSystemMemoryTracker::RecordAdapter", "Video controller %d: %s", index,
          g_adapters[index].m_caption.CStr());
}

uint32_t PlatformSystemMemoryTracker::GetAvailableTextureMemory() { return g_textureMemory; }
void PlatformSystemMemoryTracker::SetAvailableTextureMemory(uint32_t bytes) { g_textureMemory = bytes; }
