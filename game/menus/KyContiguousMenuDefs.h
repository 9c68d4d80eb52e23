#pragma once

#include <cstdint>
#include <cstring>

// The screens of the front end's contiguous plane: where each full-screen
// page sits (its root position in pixels) and whether it ends the loading
// screen when it is current after loading. A screen's index is its row.
namespace KyContiguousMenuDefs
{
// The names the screens register under with the menu manager.
inline constexpr char kNodeMapMenu[] = "NodeMapMenu";
inline constexpr char kPlayerSetupMenu[] = "PlayerSetupMenu";
inline constexpr char kMainMenu[] = "MainMenu";
inline constexpr char kInitialInteractiveMenu[] = "InitialInteractiveMenu";
inline constexpr char kPlayerStagingMenu[] = "PlayerStagingMenu";
inline constexpr char kLockboxLevelMenu[] = "LockboxLevelMenu";
inline constexpr char kEmptyContiguous[] = "EmptyContiguous";

struct MenuLocation
{
    const char* m_name;
    float m_x;
    float m_y;
    float m_z;
    uint8_t m_hidesLoadingScreen;
};

inline constexpr int32_t kMenuLocationCount = 7;
// Two screens sit a hundredth of a pixel off the grid (2560.01 and 1280.01).
inline constexpr MenuLocation kMenuLocations[kMenuLocationCount] = {
    {kNodeMapMenu, 2560.0f, 720.0f, 0.0f, 0},
    {kPlayerSetupMenu, 2560.0f, 0.0f, 0.0f, 1},
    {kMainMenu, 0.0f, 0.0f, 0.0f, 1},
    {kInitialInteractiveMenu, -720.0f, 0.0f, 0.0f, 1},
    {kPlayerStagingMenu, 1280.0f, 0.0f, 0.0f, 1},
    {kLockboxLevelMenu, 2560.01f, 720.0f, 0.0f, 1},
    {kEmptyContiguous, 1280.01f, 0.0f, 0.0f, 0},
};

// The screen of an index; null outside 0-6.
inline const MenuLocation* GetMenuLocation(int32_t index)
{
    return index >= 0 && index < kMenuLocationCount ? &kMenuLocations[index] : nullptr;
}

// The index of the screen registered under the name; -1 when it is none.
inline int32_t FindMenuLocation(const char* name)
{
    for (int32_t i = 0; name != nullptr && i < kMenuLocationCount; ++i)
        if (std::strcmp(kMenuLocations[i].m_name, name) == 0)
            return i;
    return -1;
}
}  // namespace KyContiguousMenuDefs
