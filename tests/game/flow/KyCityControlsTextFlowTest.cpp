// The keys the game teaches, read from the bindings of the device each
// player sits at: in the shipped game with the first player on the keyboard
// and a second one joined with a pad, the key texts, the tutorial board's
// lines and the node map's how-to name that player's keys or buttons, in the
// English texts the program reads.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyDictionary.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/resource/KyLocalizationResourceReader.h"
#include "game/menus/KyNodeMapMenu.h"
#include "game/mission/KyTutorialTaskManagerComponent.h"
#include "game/mission/hud/KyControlsText.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
class KyCityControlsTextFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    void SetUp() override
    {
        KyShippedLevelFlowTest<KyLocalSessionNet>::SetUp();
        m_previousReader = KyDictionary::GetResourceReader();
        KyLocalizationResourceReader::Install();
        KyLocalizationUtils::SetLanguageId(0);
        KyLocalizationManager::GetInstance()->LoadLanguageTable();
    }
    void TearDown() override
    {
        KyLocalizationManager::DestroyInstance();
        KyDictionary::SetResourceReader(m_previousReader);
        KyShippedLevelFlowTest<KyLocalSessionNet>::TearDown();
    }
    KyDictionary::ResourceReader m_previousReader = nullptr;
};

// The intro board's lines that teach a control (their place on the board).
constexpr int32_t kBoardMove = 3;
constexpr int32_t kBoardJump = 4;
constexpr int32_t kBoardGrenade = 6;
constexpr int32_t kBoardShoot = 8;
constexpr int32_t kBoardDodge = 9;
constexpr int32_t kNotOnTheBoard = -1;
}  // namespace

TEST_F(KyCityControlsTextFlowTest, TheTaughtKeysAreThoseOfTheDeviceEachPlayerSitsAt)
{
    KyRandNumManager::GetInstance()->SetSeed(45);
    KyRandNonDetNumManager::GetInstance()->SetSeed(45);
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }));
    const int32_t keyboard = 0;
    const int32_t pad = SeatPadPlayer();
    ASSERT_GT(pad, 0);
    ASSERT_EQ(KyControlsText::UserInputType(keyboard), int32_t(kInputTypeKeyboard));
    ASSERT_EQ(KyControlsText::UserInputType(pad), int32_t(kInputTypePad));

    const struct
    {
        const char* action;
        int32_t boardLine;
        const char* key;
        const char* button;
    } kCases[] = {
        {"Jump", kBoardJump, "Space", "A"},        {"Shoot", kBoardShoot, "D", "X"},
        {"Dodge", kBoardDodge, "F", "B"},          {"Grenade", kBoardGrenade, "S", "RT"},
        {"ReloadGun", kNotOnTheBoard, "R", "RB"},  {"MenuSelect", kNotOnTheBoard, "Enter", "A"},
    };
    for (const auto& row : kCases)
    {
        SCOPED_TRACE(row.action);
        KyStringFixed<64> text;
        EXPECT_TRUE(KyControlsText::ActionKeyText(KyHash::Compute(row.action), keyboard, text));
        EXPECT_STREQ(text.CStr(), row.key);
        EXPECT_TRUE(KyControlsText::ActionKeyText(KyHash::Compute(row.action), pad, text));
        EXPECT_STREQ(text.CStr(), row.button);
        if (row.boardLine == kNotOnTheBoard)
            continue;
        const std::string keyLine = KyTutorialTaskManagerComponent::SignLine(row.boardLine, keyboard).CStr();
        const std::string padLine = KyTutorialTaskManagerComponent::SignLine(row.boardLine, pad).CStr();
        EXPECT_NE(keyLine.find(std::string("[") + row.key + "]"), std::string::npos) << keyLine;
        EXPECT_NE(padLine.find(std::string("[") + row.button + "]"), std::string::npos) << padLine;
    }

    // Moving: the arrow keys on the keyboard, the d-pad or stick on a pad.
    EXPECT_EQ(std::string(KyTutorialTaskManagerComponent::SignLine(kBoardMove, keyboard).CStr()), "Move [Arrow keys]");
    const std::string padMove = KyTutorialTaskManagerComponent::SignLine(kBoardMove, pad).CStr();
    EXPECT_TRUE(padMove.find("[D-pad]") != std::string::npos || padMove.find("stick]") != std::string::npos)
        << padMove;

    // The node map's how-to: the pin's keys and the vote's.
    EXPECT_EQ(std::string(KyNodeMapMenu::HowToControlsLine(keyboard).CStr()),
              "Move your pin with Arrow keys, press Enter to vote.");
    const std::string padHowTo = KyNodeMapMenu::HowToControlsLine(pad).CStr();
    EXPECT_TRUE(padHowTo.find("with D-pad,") != std::string::npos || padHowTo.find("stick,") != std::string::npos)
        << padHowTo;
    EXPECT_NE(padHowTo.find("press A to vote"), std::string::npos) << padHowTo;
    // No user named: the first one with menu input, the keyboard's.
    EXPECT_EQ(std::string(KyNodeMapMenu::HowToControlsLine(-1).CStr()), KyNodeMapMenu::HowToControlsLine(keyboard).CStr());
}
