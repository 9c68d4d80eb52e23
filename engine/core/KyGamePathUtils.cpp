/*
 * Builds resource paths by appending a file name to a fixed folder prefix; the getters that take a
 * file name differ only in the prefix they hand to Join.
 */
#include "engine/core/KyGamePathUtils.h"

namespace
{
// No separator is added here, so the folder must end with its own backslash: "design\item\" and
// "a.xml" give "design\item\a.xml". A null file name gives the folder alone.
KyStringFixed<64> Join(const char* folder, const char* fileName)
{
    KyStringFixed<64> path(folder);
    if (fileName != nullptr)
        path.Append(fileName);
    return path;
}
}

namespace KyGamePathUtils
{

KyStringFixed<64> GetAnimPath(const char* fileName)
{
    return Join("anim\\", fileName);
}

KyStringFixed<64> GetCharacterPath(const char* fileName)
{
    return Join("design\\character\\", fileName);
}

KyStringFixed<64> GetGlobalPath(const char* fileName)
{
    return Join("design\\global\\", fileName);
}

KyStringFixed<64> GetItemPath(const char* fileName)
{
    return Join("design\\item\\", fileName);
}

KyStringFixed<64> GetLevelPath(const char* fileName)
{
    return Join("design\\level\\", fileName);
}

KyStringFixed<64> GetObjectivePlaylistPath(const char* fileName)
{
    return Join("design\\playlists\\objective\\", fileName);
}

KyStringFixed<64> GetStoryPath(const char* fileName)
{
    return Join("design\\story\\", fileName);
}

KyStringFixed<64> GetWeaponPath(const char* fileName)
{
    return Join("design\\weapon\\", fileName);
}

KyStringFixed<64> GetVideoFolder()
{
    return KyStringFixed<64>("videos");
}

}
