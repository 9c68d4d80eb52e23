// The first player at the machine chooses a save slot through the join
// monitor's list, as a player joining later does: the title seats the person
// without a profile, the list opens for them on the staging screen, and the
// profile chosen there is the one played and saved. Played by the program's
// own "--script" runner from the first screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/KyGameProcessSupport.h"
#include "tests/app/KyGameScriptRun.h"
#include "tests/app/KyPlayedProfileFile.h"

namespace FirstPlayerSlot = KyGameScriptRun;

namespace
{
// The title, the main menu's Local Play and the staging screen, where the
// save-slot list opens for the keyboard player: `slotSteps` answer it. The
// player readies with the profile chosen; a person who never finished the
// tutorial, whose profile has not begun the story, is sent into the
// tutorial, and the run ends once the player lands in its level.
std::string IntoTheTutorialThrough(const std::string& slotSteps)
{
    return "wait InitialInteractiveMenu 240\n"
           "expect The first screen takes the players' presses 120\n"
           "press keyboard select 6\n"
           "wait MainMenu 120\n"
           "idle 30\n"
           "press keyboard select 6\n"
           "wait PlayerStagingMenu 60\n" +
           slotSteps + KyGameProcessSupport::StagedWithProfileSteps() +
           "idle 90\n"
           "press keyboard select 6\n"
           "expect User 0 is ready 30\n"
           "expect Starting the tutorial without asking 60\n"
           "wait RunMissionGameState.RunLevelState 300\n"
           "expect Tutorial players landed 300\n";
}
}  // namespace

// A first start: the keyboard player, seated on the title without a profile
// (none is loaded for it), gets the save-slot list on staging and makes a
// new profile in the first slot (the label offered, Permakeep, Normal),
// which is saved to that slot's file and played. The next start on the same
// folder lists that slot's profile under its label; taken, it is played.
TEST(KyGameFirstPlayerSlotProcessTest, TheFirstPlayerMakesAProfileOnTheSlotListAndTheNextStartListsAndPlaysIt)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    // A person who has never finished the tutorial.
    KyGameProcessSupport::WritePersonPreferences(folder.m_path / "shared-user", false);

    const FirstPlayerSlot::ScriptRun first = FirstPlayerSlot::RunScript(
        folder.m_path, "first", IntoTheTutorialThrough(KyGameProcessSupport::NewProfileSteps()), 600.0, "shared");
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_TRUE(FirstPlayerSlot::LinesWith(first.output, "Loading the profile of save slot").empty())
        << "the title loads no profile\n"
        << first.output;
    EXPECT_EQ(FirstPlayerSlot::LinesWith(first.output, "is seated without a profile").size(), 1u) << first.output;
    EXPECT_EQ(FirstPlayerSlot::LinesWith(first.output, "Request choose save slot for initial user with no profile").size(),
              1u)
        << first.output;
    const std::vector<std::string> wanted = {"menu: InitialInteractiveMenu", "menu: MainMenu", "menu: PlayerStagingMenu",
                                             "menu: TextInputMenu", "menu: PlayerStagingMenu",
                                             "state: RunMissionGameState.RunLevelState"};
    EXPECT_EQ(FirstPlayerSlot::MissingInOrder(FirstPlayerSlot::PathOf(first.output), wanted),
              std::vector<std::string>{})
        << first.output;

    // The new profile is the first slot's file, with the choices made.
    const PlayedProfileFile file = FindPlayedProfile((folder.m_path / "shared-user").string());
    ASSERT_FALSE(file.path.empty()) << "no profile in the first save slot";
    KyGameUserProfile::CreateStaticData();
    {
        KyGameUserProfile profile;
        ASSERT_TRUE(file.Read(profile));
        EXPECT_STREQ(profile.GetUserLabel(), "Player 1");
        EXPECT_EQ(profile.m_permadeathMode, 0u);
        EXPECT_EQ(profile.GetDifficultyCategory(), 1u);
    }
    KyGameUserProfile::DestroyStaticData();

    // The next start lists it in its slot and plays it.
    const FirstPlayerSlot::ScriptRun second = FirstPlayerSlot::RunScript(
        folder.m_path, "second", IntoTheTutorialThrough(KyGameProcessSupport::SavedProfileSteps()), 600.0, "shared");
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(FirstPlayerSlot::LinesWith(second.output, "Save slot 0 lists the profile \"Player 1\"").size(), 1u)
        << second.output;
    EXPECT_TRUE(FirstPlayerSlot::LinesWith(second.output, "menu: TextInputMenu").empty())
        << "a saved profile asks nothing more\n"
        << second.output;
}
