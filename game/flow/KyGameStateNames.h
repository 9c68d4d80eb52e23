#pragma once

// The names of the game's seven states on the game manager's state stack,
// shared by the manager, the states and the menus that change between them.
namespace KyGameStateNames
{
constexpr const char* kEmpty = "GSEmpty";
constexpr const char* kStartup = "GSStartup";
constexpr const char* kFrontEnd = "GSFrontEnd";
constexpr const char* kTransitionToFrontEnd = "GSTransitionToFrontEnd";
constexpr const char* kRunMission = "GSRunMission";
constexpr const char* kPause = "GSPause";
constexpr const char* kExit = "GSExit";
}  // namespace KyGameStateNames
