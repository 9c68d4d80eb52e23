#pragma once

#include <vector>

class IBaseState;
class KyArenaWallStateMachineComponent;

namespace ArenaWallStates
{
struct NamedState
{
    const char* name;
    IBaseState* state;
};
// The wall's eight states, new, in the order the wall's stack takes them (it
// then owns them).
std::vector<NamedState> MakeAll(KyArenaWallStateMachineComponent* wall);
}  // namespace ArenaWallStates
