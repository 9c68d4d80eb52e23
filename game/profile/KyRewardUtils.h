#pragma once

#include <cstdint>

// How the bonus of an award event is picked: 0 one at random, 1 each in turn.
// Stand-in for the reward utilities: only the word mapping lives here yet.
namespace KyRewardUtils
{
enum KyRewardSelectionType : int32_t
{
    kRewardSelectionRandomOne = 0,
    kRewardSelectionCycleAll = 1,
};

// "cycleall" 1, "randomone" 0 (exact); any other text is logged (STATUS) and gives 0.
int32_t GetRewardSelectionTypeFromString(const char* text);
}
