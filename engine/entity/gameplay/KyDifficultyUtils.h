#pragma once

#include <cstdint>

// The difficulty and save-mode names of profiles, surveys and metrics.
// Comparisons are byte-wise and case-sensitive.
namespace KyDifficultyUtils
{
// "easy", "default", "insane" for 0-2; null for any other index.
const char* GetDifficultyName(int32_t index);
// The index of the name, or the default for an unknown (or null) text.
int32_t GetDifficultyFromName(const char* text, int32_t defaultIndex);
// "permakeep", "permadeath" for 0-1; null otherwise.
const char* GetSaveModeName(int32_t index);
int32_t GetSaveModeFromName(const char* text, int32_t defaultIndex);
}  // namespace KyDifficultyUtils

namespace KyRewardUtils
{
// 1 for "cycleall", 0 for "randomone"; any other text is reported and gives 0.
int32_t GetRewardSelectionTypeFromString(const char* text);
}  // namespace KyRewardUtils
