#include "game/online/KyBuildMode.h"

namespace
{
// Normal until a mode is chosen.
constexpr int32_t kDefaultBuildMode = 0;
int32_t g_buildMode = kDefaultBuildMode;
bool g_buildModeChosen = false;
}  // namespace

namespace KyBuildMode
{
int32_t Get() { return g_buildMode; }

void Set(int32_t mode)
{
    g_buildMode = mode;
    g_buildModeChosen = mode != -1;
}

void Reset() { Set(kDefaultBuildMode); }

bool IsChosen() { return g_buildModeChosen; }
}  // namespace KyBuildMode
