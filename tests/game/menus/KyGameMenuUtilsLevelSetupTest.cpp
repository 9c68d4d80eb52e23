// The tutorial level's mission record: its file, type, seed and indices, and
// its modifiers appended in order after those the record already holds.
#include <gtest/gtest.h>

#include "engine/core/KyHash.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyLevelSetupMenus.h"  // the mission record

TEST(GameMenuUtilsLevelSetupTest, TheTutorialLevelIsSetUpWithItsModifiersAfterTheRecordsOwn)
{
    KyMissionData mission;
    mission.nodeValue = 4;
    mission.lockboxIndex = 2;
    KyLevelModifier earlier;
    earlier.statId = KyHash::Compute("weatheradd");
    mission.levelModifiers.push_back(earlier);

    KyGameMenuUtils::SetupTutorialLevel(mission, 1234);
    EXPECT_STREQ(mission.levelFile.CStr(), "level_tutorial.xml");
    EXPECT_EQ(mission.levelType, kMissionLevelTutorial);
    EXPECT_EQ(mission.seed, 1234u);
    EXPECT_EQ(mission.nodeValue, -1);
    EXPECT_EQ(mission.lockboxIndex, -1);
    EXPECT_EQ(mission.hqDoorLevelIndex, -1);

    struct Expected
    {
        const char* stat;
        const char* value;
    };
    const Expected expected[] = {{"weatheradd", ""},
                                 {"enableregularenemyspawn", "false"},
                                 {"usetutorialhud", ""},
                                 {"disableaggression", ""},
                                 {"disableinsertbeam", ""},
                                 {"alienbuff", "tutorial_alienbuff"},
                                 {"disableleaderboards", ""},
                                 {"disablepickupchance", ""}};
    ASSERT_EQ(mission.levelModifiers.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(expected[i].stat);
        EXPECT_EQ(mission.levelModifiers[i].statId, KyHash::Compute(expected[i].stat));
        EXPECT_STREQ(mission.levelModifiers[i].paramText.CStr(), expected[i].value);
    }
    EXPECT_STREQ(mission.levelModifiers[5].instanceName.CStr(), "tutorial_alienbuff")
        << "the alien buff is applied by the name its instance carries";
}
