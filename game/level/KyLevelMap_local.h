#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/KyRandNumGenerator.h"

class KyLevelLibrary;

// The steps of map generation below KyLevelMap (KyLevelMap.cpp), for its tests.
namespace KyLevelMapDefs
{
using Generator = KyRandNumGenerator<KyRandomSeed>;
using InstanceCounts = std::map<uint32_t, uint32_t>;

// An index below n: one masked draw modulo n, none when n is below 2.
uint32_t DrawBelow(Generator& generator, uint32_t n);
void CountInstances(const uint32_t* slots, uint32_t slotCount, InstanceCounts& counts);
// trunc(1000 x weight scale clamped to [0, 256]) per candidate (1000 without
// metadata); 0 from the candidate count up to the capacity.
void InitWeights(const KyLevelLibrary* library, const std::vector<uint32_t>& candidates, uint32_t* weights,
                 uint32_t capacity);
// 0 for candidates at their max instances; when all are 0, logs and starts over.
void AdjustWeightsByInstanceCount(const KyLevelLibrary* library, const std::vector<uint32_t>& candidates,
                                  uint32_t tags, const InstanceCounts& counts, uint32_t* weights,
                                  uint32_t weightCount);
// Fills length slots from start (wrapping) by weight, halving a picked weight
// and avoiding a repeat while another candidate is possible. The last pick, or
// -1 for no candidates or 1024 or more.
int32_t GenerateMapRange(const KyLevelLibrary* library, const std::vector<uint32_t>& candidates,
                         InstanceCounts& counts, Generator& generator, uint32_t tags, uint32_t length, uint32_t start,
                         uint32_t* slots, uint32_t slotCount);
}  // namespace KyLevelMapDefs
