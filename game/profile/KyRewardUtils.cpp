/*
 * Turns a selection word from text into its enum value, falling back to one at random when the
 * word is unknown.
 */
#include "game/profile/KyRewardUtils.h"

#include <cstring>

#include "engine/core/KyLog.h"

namespace KyRewardUtils
{
int32_t GetRewardSelectionTypeFromString(const char* text)
{
    // Null becomes an empty string, so that strcmp and the log's %s get a real string; it then
    // takes the same fallback as an unknown word.
    const char* word = text != nullptr ? text : "";
    if (std::strcmp(word, "cycleall") == 0)
        return kRewardSelectionCycleAll;
    if (std::strcmp(word, "randomone") == 0)
        return kRewardSelectionRandomOne;
    KyLog(kLogStatus, g_logChannelDefault, "KyRewardUtils::GetRewardSelectionTypeFromString",
          "Unrecognized reward selection type '%s'", word);
    return kRewardSelectionRandomOne;
}
}
