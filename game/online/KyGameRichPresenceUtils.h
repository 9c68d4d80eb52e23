#pragma once

#include <cstdint>

// The game's way to the rich presence manager, through the game manager.
// Each call does nothing (or answers nothing) without a game manager or a
// rich presence manager.
namespace KyGameRichPresenceUtils
{
// False (situation -1, empty name) without a manager.
bool GetSituation(int32_t& situation, const char*& name);
void SetSituation(int32_t situation, const char* name);
void SetBonusLevel(bool bonus);
void SetVideo(bool video);
// The current menu screen: "NodeMapMenu" is the node map, "PlayerSetupMenu"
// player setup, any other unknown; each without a name.
void SetSituationForScreen(const char* screenName);
}  // namespace KyGameRichPresenceUtils
