// The mothership deck's train shop played by the program's own "--script"
// runner, from the first screen of a new user folder as a player goes, with
// the shipped script beside the app's tests (it names its expected path).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/app/KyGameScriptRun.h"
#include "tests/app/KyPlayedProfileFile.h"

// Unity builds put this file beside others with helpers of these names.
namespace LockboxScript = KyGameScriptRun;

// One keyboard player picks up the city street's coins, loses the level and
// on the mothership deck walks to the train shop: the first sign's slot
// offers him its item at its price, he buys it with what the coins left
// him, the item joins his inventory, and the group leaves through the floor
// onto the next mission's map.
TEST(KyGameLockboxRunProcessTest, OnePlayerBuysTheTrainShopsFirstSlotWithTheCitysCoinsAndLeavesForTheNextMap)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string script = LockboxScript::ShippedScript("lockbox_shop_one_player.script.txt");
    ASSERT_NE(script.find("expect bought item kind"), std::string::npos) << "the shipped script";
    const LockboxScript::ScriptRun run = LockboxScript::RunScript(folder.m_path, "lockbox", script, 540.0);
    ASSERT_EQ(run.status, 0) << run.output;

    const std::vector<std::string> wanted = {"menu: InitialInteractiveMenu",
                                             "menu: MainMenu",
                                             "menu: PlayerStagingMenu",
                                             "menu: NodeMapMenu",
                                             "state: RunMissionGameState.RunLevelState",
                                             "menu: PostLevelV2Menu",
                                             "state: RunMissionGameState.FailLevelState",
                                             "menu: LockboxLevelMenu",
                                             "state: RunMissionGameState.NodeMapState",
                                             "menu: NodeMapMenu",
                                             "state: GSExit"};
    EXPECT_EQ(LockboxScript::MissingInOrder(LockboxScript::PathOf(run.output), wanted), std::vector<std::string>{})
        << run.output;
    // The offer: the slot's item and price, and what the player has for it.
    const std::vector<std::string> offers = LockboxScript::LinesWith(run.output, "Lockbox shop slot 0 offers user 0");
    ASSERT_EQ(offers.size(), 1u) << run.output;
    int kind = -1;
    unsigned long long price = 0, had = 0;
    ASSERT_EQ(std::sscanf(offers[0].c_str(), "Lockbox shop slot 0 offers user 0 an item of kind %d for %llu; the user has %llu",
                          &kind, &price, &had),
              3)
        << offers[0];
    EXPECT_GT(price, 0u);
    EXPECT_GE(had, price) << "the city's coins paid for it";
    // The purchase: the same item, paid, in the inventory.
    const std::vector<std::string> bought = LockboxScript::LinesWith(run.output, "User 0 bought item kind");
    ASSERT_EQ(bought.size(), 1u) << run.output;
    char expected[96];
    std::snprintf(expected, sizeof(expected), "User 0 bought item kind %d for %llu;", kind, price);
    EXPECT_EQ(bought[0].rfind(expected, 0), 0u) << bought[0];
    EXPECT_EQ(LockboxScript::LinesWith(run.output, "User does not have sufficient currency").size(), 0u) << run.output;
    EXPECT_EQ(LockboxScript::LinesWith(run.output, "Failed to add inventory item after shop purchase").size(), 0u)
        << run.output;
    // Then out through the floor onto the next mission's map.
    EXPECT_EQ(LockboxScript::LinesWith(run.output, "Host is sending MSGID_JOIN_EXIT_POST_MISSION_LOCKBOX_LEVEL").size(),
              1u)
        << run.output;
    EXPECT_EQ(LockboxScript::LinesWith(run.output, "Built node map").size(), 2u) << run.output;
}

// The same player on the mothership deck, on the keyboard alone (the arrows
// and Interact), first takes the group to the licence terminal he stands
// at, which opens his information card, then walks over the deck's first
// mothership coin on the way to the train shop: the host gives every player
// one (150). Back at the licence terminal's purchase point the player buys
// the first licence row with it: the buyer asks the host (140), the host
// gives the row (141) and the row's effect, lunch money, is paid once into
// the buyer's save, which keeps no coin and counts one earned and one spent.
// The card's figures follow every change: the coin, the shop's price, the
// coin spent and the lunch money.
TEST(KyGameLockboxRunProcessTest, OnePlayerEarnsTheDecksFirstCoinAndBuysTheFirstLicenceRowWithIt)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string script = LockboxScript::ShippedScript("lockbox_licence_one_player.script.txt");
    ASSERT_NE(script.find("expect User 0 bought licence row 0"), std::string::npos) << "the shipped script";
    const LockboxScript::ScriptRun run = LockboxScript::RunScript(folder.m_path, "licence", script, 540.0);
    ASSERT_EQ(run.status, 0) << run.output;

    EXPECT_EQ(LockboxScript::LinesWith(run.output, "The deck's first mothership coin goes to 1 users").size(), 1u)
        << run.output;
    EXPECT_EQ(LockboxScript::LinesWith(run.output, "User 0 asks the host for a licence row").size(), 1u) << run.output;
    EXPECT_EQ(LockboxScript::LinesWith(run.output, "The host gives user 0 licence row 0").size(), 1u) << run.output;
    const std::vector<std::string> rows = LockboxScript::LinesWith(run.output, "User 0 bought licence row");
    ASSERT_EQ(rows.size(), 1u) << run.output;
    EXPECT_NE(rows[0].find("User 0 bought licence row 0 (licence_lunchmoney)"), std::string::npos) << rows[0];
    EXPECT_EQ(LockboxScript::LinesWith(run.output, "Failed to apply purchase of mothership license v3 item").size(), 0u);
    const std::vector<std::string> card = LockboxScript::LinesWith(run.output, "User 0's information card shows");
    const std::vector<std::string> figures = {"90 coins and 0 mothership coins", "90 coins and 1 mothership coins",
                                              "10 coins and 1 mothership coins", "260 coins and 0 mothership coins"};
    ASSERT_EQ(card.size(), figures.size()) << run.output;
    for (size_t i = 0; i < figures.size(); ++i)
        EXPECT_NE(card[i].find(figures[i]), std::string::npos) << card[i];
    // What the shop took from the currency the player had; the row gave 250.
    const std::vector<std::string> offers = LockboxScript::LinesWith(run.output, "Lockbox shop slot 0 offers user 0");
    ASSERT_EQ(offers.size(), 1u) << run.output;
    int kind = -1;
    unsigned long long price = 0, had = 0;
    ASSERT_EQ(std::sscanf(offers[0].c_str(), "Lockbox shop slot 0 offers user 0 an item of kind %d for %llu; the user has %llu",
                          &kind, &price, &had),
              3)
        << offers[0];
    ASSERT_EQ(LockboxScript::LinesWith(run.output, "User 0 bought item kind").size(), 1u) << run.output;

    const PlayedProfileFile file = FindPlayedProfile((folder.m_path / "licence-user").string());
    KyGameUserProfile::CreateStaticData();
    {
        KyGameUserProfile profile;
        ASSERT_TRUE(!file.path.empty() && file.Read(profile)) << run.output;
        EXPECT_EQ(profile.m_mothershipCoins, 0u) << "the coin paid for the row";
        EXPECT_EQ(profile.m_lifetimeStats.totalMothershipCoins, 1u);
        EXPECT_EQ(profile.m_lifetimeStats.mothershipCoinsSpent, 1u);
        EXPECT_EQ(profile.m_currency, had - price + 250) << "the row's lunch money, once";
    }
    KyGameUserProfile::DestroyStaticData();
}
