#pragma once

class KyArenaWallStateMachineComponent;
class KyStateStack;

namespace ArenaWallStates
{
// Adds the wall's eight states to its stack (the stack owns them).
void AddAll(KyStateStack& states, KyArenaWallStateMachineComponent* wall);
}  // namespace ArenaWallStates
