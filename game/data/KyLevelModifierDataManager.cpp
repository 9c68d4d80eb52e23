/*
 * Holds the level modifier metadata ordered by stat hash, and the minimap icons in the order
 * given. The metadata is searched by key, while the icons are addressed by position, so an index
 * from FindMinimapIcon is valid for GetMinimapIcon until the icons are replaced.
 */
#include "game/data/KyLevelModifierDataManager.h"

#include <cstring>

#include "engine/core/KyLog.h"
#include "game/data/KySortedRecords.h"

namespace
{
uint32_t LevelModifierMetadataKey(const KyLevelModifierMetadata& metadata) { return metadata.statHash; }
}  // namespace

bool KyLevelModifierDataManager::AddLevelModifierMetadata(const KyLevelModifierMetadata& metadata)
{
    constexpr const char* kFunction = "KyLevelModifierDataManager::AddLevelModifierMetadata";
    // Checking first means a refused duplicate never reaches the type check below, and the later
    // insert cannot create a second entry for the stat.
    if (FindLevelModifierMetadata(metadata.statHash) != nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Trying to add multple stat modifier metadata with stat '%s'.",
              metadata.statName.CStr());
        return false;
    }
    if (metadata.dynamicInstanceName && metadata.paramType != kLevelModifierParamString)
        KyLog(kLogError, g_logChannelDefault, kFunction,
              "level modifier with stat '%s': instance name is dynamic but param type is not string",
              metadata.statName.CStr());
    KySortedRecords::Insert(m_metadata, metadata, &LevelModifierMetadataKey);
    return true;
}

const KyLevelModifierMetadata* KyLevelModifierDataManager::FindLevelModifierMetadata(uint32_t statHash) const
{
    return KySortedRecords::Find(m_metadata, statHash, &LevelModifierMetadataKey);
}

void KyLevelModifierDataManager::SetMinimapIcons(const std::vector<KyLevelModifierMinimapIcon>& icons)
{
    // GetMinimapIcons returns the member itself, so a caller may pass that same list back; there
    // is then nothing to copy.
    if (&icons != &m_minimapIcons)
        m_minimapIcons = icons;
}

bool KyLevelModifierDataManager::GetMinimapIcon(uint32_t index, KyStringFixed<64>& main, KyStringFixed<64>& sub) const
{
    // On failure main and sub keep the caller's values.
    if (index >= m_minimapIcons.size())
        return false;
    main = m_minimapIcons[index].main;
    sub = m_minimapIcons[index].sub;
    return true;
}

bool KyLevelModifierDataManager::FindMinimapIcon(const KyStringFixed<64>& main, const KyStringFixed<64>& sub,
                                                 int32_t& index) const
{
    for (size_t i = 0; i < m_minimapIcons.size(); ++i)
    {
        const KyLevelModifierMinimapIcon& icon = m_minimapIcons[i];
        if (std::strcmp(icon.main.CStr(), main.CStr()) != 0)
            continue;
        // An empty sub matches any sub, so order matters: with ("a", "") before ("a", "b"), a
        // search for "a" and "b" gives index 0.
        if (icon.sub.IsEmpty() || std::strcmp(icon.sub.CStr(), sub.CStr()) == 0)
        {
            index = static_cast<int32_t>(i);
            return true;
        }
    }
    return false;
}
