/*
 * Reads the soundtrack mode text and installs level file data into a section. The section's own
 * copy and move assignments in the header also end in the two operators here.
 */
#include "game/level/KyLevelSectionData.h"

#include <cstring>
#include <utility>

#include "game/level/KyLevel.h"

KyLevelSoundTrackMode ParseLevelSoundTrackMode(const char* text)
{
    // The comparison is exact, so "Sequence" with a capital is ignored rather than treated as
    // "sequence".
    if (text == nullptr || text[0] == '\0' || std::strcmp(text, "sequence") == 0)
        return kLevelSoundTrackSequence;
    if (std::strcmp(text, "bossindex") == 0)
        return kLevelSoundTrackBossIndex;
    return kLevelSoundTrackIgnored;
}

KyLevelSectionData::KyLevelSectionData() = default;
KyLevelSectionData::KyLevelSectionData(const KyLevelSectionData& other) = default;
KyLevelSectionData::KyLevelSectionData(KyLevelSectionData&& other) noexcept = default;
KyLevelSectionData::~KyLevelSectionData() = default;

KyLevelSectionData& KyLevelSectionData::operator=(const KyLevelFileData& file)
{
    if (static_cast<const KyLevelFileData*>(this) != &file)
        KyLevelFileData::operator=(file);
    return *this;
}

KyLevelSectionData& KyLevelSectionData::operator=(KyLevelFileData&& file) noexcept
{
    // The argument may be this section's own base part; moving that onto itself could lose its
    // lists.
    if (static_cast<KyLevelFileData*>(this) != &file)
        KyLevelFileData::operator=(std::move(file));
    return *this;
}
