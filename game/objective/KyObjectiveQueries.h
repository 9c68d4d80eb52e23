#pragma once

#include <cstdint>
#include <vector>

// Questions about the game's objectives for code that does not otherwise
// need the objective manager (its header is widely included already).
namespace KyObjectiveQueries
{
// True when the game's objective manager holds a current objective.
bool HasCurrentObjective();
// The objectives completed in the current level (their hashes); empty
// without an objective manager.
std::vector<uint32_t> GetCompletedObjectives();
}  // namespace KyObjectiveQueries
