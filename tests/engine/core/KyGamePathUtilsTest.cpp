/*
 * Checks that each path builder puts its fixed folder, with backslashes, in front of a file name.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyGamePathUtils.h"

TEST(KyGamePathUtilsTest, PathsOfTheDesignFolders)
{
    // The builders share one signature, so a function pointer per row lets a single loop check
    // them all.
    struct Case
    {
        KyStringFixed<64> (*build)(const char*);
        const char* expected;
    };
    const Case cases[] = {
        {KyGamePathUtils::GetAnimPath, "anim\\intro.xml"},
        {KyGamePathUtils::GetCharacterPath, "design\\character\\intro.xml"},
        {KyGamePathUtils::GetGlobalPath, "design\\global\\intro.xml"},
        {KyGamePathUtils::GetItemPath, "design\\item\\intro.xml"},
        {KyGamePathUtils::GetLevelPath, "design\\level\\intro.xml"},
        {KyGamePathUtils::GetObjectivePlaylistPath, "design\\playlists\\objective\\intro.xml"},
        {KyGamePathUtils::GetStoryPath, "design\\story\\intro.xml"},
        {KyGamePathUtils::GetWeaponPath, "design\\weapon\\intro.xml"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.build("intro.xml").CStr(), c.expected);
    EXPECT_STREQ(KyGamePathUtils::GetVideoFolder().CStr(), "videos");

    // Names keep their case, and paths longer than the inline storage are whole.
    const std::string longName(100, 'N');
    // The folder part has 27 characters, so the whole path has 127 and exceeds the 64 of the
    // string type. It must come back uncut. The copy into std::string is made while the temporary
    // result still exists.
    EXPECT_EQ(std::string(KyGamePathUtils::GetObjectivePlaylistPath(longName.c_str()).CStr()),
              "design\\playlists\\objective\\" + longName);
    // A null name adds nothing, leaving the folder with its trailing separator.
    EXPECT_STREQ(KyGamePathUtils::GetLevelPath(nullptr).CStr(), "design\\level\\");
}
