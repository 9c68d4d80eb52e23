#pragma once

#include <cstdint>

#include "engine/entity/gameplay/KyDifficultyUtils.h"

// How the bonus of an award event is picked: 0 one at random, 1 each in turn.
// The word mapping (KyRewardUtils::GetRewardSelectionTypeFromString) is the
// engine's name table.
namespace KyRewardUtils
{
enum KyRewardSelectionType : int32_t
{
    kRewardSelectionRandomOne = 0,
    kRewardSelectionCycleAll = 1,
};
}
