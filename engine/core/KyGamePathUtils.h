#pragma once

#include "engine/core/KyStringFixed.h"

// Resource paths of the design-data folders. The file name is inserted as it
// is (no case change, no check that the resource exists).
namespace KyGamePathUtils
{
KyStringFixed<64> GetAnimPath(const char* fileName);               // "anim\%s"
KyStringFixed<64> GetCharacterPath(const char* fileName);          // "design\character\%s"
KyStringFixed<64> GetGlobalPath(const char* fileName);             // "design\global\%s"
KyStringFixed<64> GetItemPath(const char* fileName);               // "design\item\%s"
KyStringFixed<64> GetLevelPath(const char* fileName);              // "design\level\%s"
KyStringFixed<64> GetObjectivePlaylistPath(const char* fileName);  // "design\playlists\objective\%s"
KyStringFixed<64> GetStoryPath(const char* fileName);              // "design\story\%s"
KyStringFixed<64> GetWeaponPath(const char* fileName);             // "design\weapon\%s"
// The video folder's name, "videos".
KyStringFixed<64> GetVideoFolder();
}
