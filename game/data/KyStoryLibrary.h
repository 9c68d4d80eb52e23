#pragma once

#include <vector>

#include "engine/core/KyStringFixed.h"

// The story playlist's HQ door levels: the level names, in order, that a
// level's "hqdoor" exit leads to. Filled at start-up; read-only afterwards.
// No lock. Story files and actions are not kept here.
class KyStoryLibrary
{
public:
    // Refuses (false, logged) a name already listed (compared exactly).
    bool AddHqDoorPlaylistEntry(const char* levelName);
    void Clear() { m_hqDoorLevels.clear(); }
    const std::vector<KyStringFixed<64>>& GetHqDoorPlaylistEntries() const { return m_hqDoorLevels; }

private:
    std::vector<KyStringFixed<64>> m_hqDoorLevels;
};
