#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"

// The records the level answers its queries with, for the components and
// characters that ask without the level's own classes.

// A range of faux aliens: minimum and span (maximum - minimum).
struct KyLevelFauxRange
{
    int32_t minimum = 0;
    int32_t span = 0;
};

// The faux alien values of a level file, which the alien spawners query.
struct KyLevelFauxDuvevSpawnInfo
{
    KyLevelFauxRange initial;
    KyLevelFauxRange ambient;
    std::vector<float> groupSpawnChances;
};

// What "QueryLevelManagerState" answers.
struct KyLevelManagerState
{
    bool sectionActive = false;
    bool tutorial = false;
    bool hqLevel = false;
    bool bonusLevel = false;
    bool checkpointLevel = false;
    bool midMissionLockbox = false;
    bool postMissionLockbox = false;
    bool sectionReady = false;
    uint32_t levelSeed = 0;
    int32_t currentSection = -1;
    KyStringFixed<64> levelFile;
    bool killStateGradeOnCompletion = false;
};
