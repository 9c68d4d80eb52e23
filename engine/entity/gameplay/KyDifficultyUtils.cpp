/*
 * Translates between small indices and the fixed texts that stand for them, using the tables
 * below. Difficulties and save modes go both ways through one shared pair of lookups, so an
 * entry's position in its table is its index. Reward selection types go only from text to number
 * and are matched by hand.
 */
#include "engine/entity/gameplay/KyDifficultyUtils.h"

#include <cstring>

#include "engine/core/KyLog.h"

namespace
{
const char* const kDifficultyNames[] = {"easy", "default", "insane"};
const char* const kSaveModeNames[] = {"permakeep", "permadeath"};

template <size_t N>
const char* NameOf(const char* const (&names)[N], int32_t index)
{
    // The cast turns a negative index into a huge one, so a single comparison guards both ends: -1
    // becomes 4294967295, which is not below 3.
    return static_cast<uint32_t>(index) < N ? names[index] : nullptr;
}

template <size_t N>
int32_t IndexOf(const char* const (&names)[N], const char* text, int32_t defaultIndex)
{
    if (text == nullptr)
        return defaultIndex;
    for (size_t i = 0; i < N; ++i)
    {
        if (std::strcmp(names[i], text) == 0)
            return static_cast<int32_t>(i);
    }
    return defaultIndex;
}
}  // namespace

namespace KyDifficultyUtils
{
const char* GetDifficultyName(int32_t index) { return NameOf(kDifficultyNames, index); }
int32_t GetDifficultyFromName(const char* text, int32_t defaultIndex)
{
    return IndexOf(kDifficultyNames, text, defaultIndex);
}
const char* GetSaveModeName(int32_t index) { return NameOf(kSaveModeNames, index); }
int32_t GetSaveModeFromName(const char* text, int32_t defaultIndex)
{
    return IndexOf(kSaveModeNames, text, defaultIndex);
}
}  // namespace KyDifficultyUtils

namespace KyRewardUtils
{
int32_t GetRewardSelectionTypeFromString(const char* text)
{
    // Both strcmp calls and the %s of the log need a non-null text.
    const char* const safe = text != nullptr ? text : "";
    if (std::strcmp(safe, "cycleall") == 0)
        return 1;
    if (std::strcmp(safe, "randomone") == 0)
        return 0;
    KyLog(kLogStatus, g_logChannelDefault, "KyRewardUtils::GetRewardSelectionTypeFromString",
          "Unrecognized reward selection type '%s'", safe);
    return 0;
}
}  // namespace KyRewardUtils
