#pragma once

// Questions about the game's objectives for code that does not otherwise
// need the objective manager (its header is widely included already).
namespace KyObjectiveQueries
{
// True when the game's objective manager holds a current objective.
bool HasCurrentObjective();
}  // namespace KyObjectiveQueries
