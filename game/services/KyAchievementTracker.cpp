/*
 * Holds an achievement's names and text ids, taken from its definition, and turns raw counters
 * into progress for display. Texts are looked up by id on each call rather than stored. A target
 * below 2 counts as having no progress to show, both as a percentage and as text.
 */
#include "game/services/KyAchievementTracker.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KyLocalizationUtils.h"
#include "game/data/KyProgressFormat.h"

bool KyAchievementTracker::IsProgressFormat(const char* format) { return KyProgressFormat::IsProgressFormat(format); }

namespace KyAchievementTrackerText
{
const char* TextOf(int32_t id)
{
    // Tested before the cast, as -1 would turn into id 4294967295.
    if (id < 0)
        return "";
    const char* text = KyLocalizationUtils::GetText(uint32_t(id));
    return text != nullptr ? text : "";
}
}  // namespace KyAchievementTrackerText

KyAchievementTracker::KyAchievementTracker(const KyAchievementDefinition& definition)
    : m_platformName(definition.platformName), m_title(definition.title), m_codeName(definition.codeName),
      m_nameId(definition.nameId), m_descriptionId(definition.descriptionId),
      m_description2Id(definition.description2Id), m_guideNameId(definition.guideNameId),
      m_guideDescriptionId(definition.guideDescriptionId)
{
}

const char* KyAchievementTracker::GetNameText() const { return KyAchievementTrackerText::TextOf(m_nameId); }
const char* KyAchievementTracker::GetDescriptionText() const
{
    return KyAchievementTrackerText::TextOf(m_descriptionId);
}
const char* KyAchievementTracker::GetDescription2Text() const
{
    return KyAchievementTrackerText::TextOf(m_description2Id);
}

int32_t KyAchievementTracker::ComputePercent(uint32_t value, uint32_t target)
{
    if (target < 2)
        return -1;
    // Rounds down and caps: 3 of 8 is 37.5 and gives 37, while 12 of 8 gives 100.
    const float percent = float(value) * 100.0f / float(target);
    return int32_t(std::clamp(std::trunc(percent), 0.0f, 100.0f));
}

KyStringFixed<64> KyAchievementTracker::FormatProgressText(uint32_t value, uint32_t target)
{
    KyStringFixed<64> text;
    if (target <= 1)
        return text;
    const char* format = KyLocalizationUtils::GetText(uint32_t(kProgressTextId));
    // The format comes from the localized texts, so it is checked before Format reads two unsigned
    // values through it; one that fails gives an empty text.
    if (format == nullptr || !IsProgressFormat(format))
        return text;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    text.Format(format, value, target);
#pragma GCC diagnostic pop
    return text;
}

void KyAchievementTracker::ClampProgress64(uint64_t value, uint64_t target, uint32_t& outValue, uint32_t& outTarget)
{
    // The target is narrowed first because it caps the value: 12 of 10 becomes 10 of 10, and a
    // target of 5000000000 becomes 4294967295.
    outTarget = uint32_t(std::min<uint64_t>(target, 0xFFFFFFFFull));
    outValue = uint32_t(std::min<uint64_t>(value, outTarget));
}
