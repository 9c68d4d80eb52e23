/*
 * Appends level names to the playlist in call order, after a linear search that turns away a name
 * equal to a stored entry.
 */
#include "game/data/KyStoryLibrary.h"

#include <cstring>

#include "engine/core/KyLog.h"

bool KyStoryLibrary::AddHqDoorPlaylistEntry(const char* levelName)
{
    // A null name is handled as the empty text, so it can still be stored as an entry.
    const char* name = levelName != nullptr ? levelName : "";
    for (const KyStringFixed<64>& entry : m_hqDoorLevels)
    {
        if (std::strcmp(entry.CStr(), name) == 0)
        {
            KyLog(kLogError, g_logChannelDefault, "KyStoryLibrary::AddHqDoorPlaylistEntry",
                  "The story playlist entry '%s' is already present", name);
            return false;
        }
    }
    m_hqDoorLevels.emplace_back(name);
    return true;
}
