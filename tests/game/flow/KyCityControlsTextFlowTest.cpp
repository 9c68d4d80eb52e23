// The keys the game teaches, read from the bindings of the device each
// player sits at: in the shipped game with the first player on the keyboard
// and a second one joined with a pad, the key texts and the tutorial board's
// lines name that player's keys or buttons.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "game/mission/hud/KyControlsText.h"
#include "game/mission/KyTutorialTaskManagerComponent.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
class KyCityControlsTextFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
};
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
        int32_t boardLine;  // the intro board's line that teaches it; -1: none
        // The key's name: the letter, or the dictionary id of a named key
        // ("ksiSpaceKey" reads "Space"; these tests load no dictionary).
        const char* key;
        const char* button;
    } kCases[] = {
        {"Jump", 4, "ksiSpaceKey", "A"},    {"Shoot", 8, "D", "X"},
        {"Dodge", 9, "F", "B"},            {"Grenade", 6, "S", "RT"},
        {"ReloadGun", -1, "R", "RB"},                {"MenuSelect", -1, "ksiEnterKey", "A"},
    };
    for (const auto& row : kCases)
    {
        SCOPED_TRACE(row.action);
        KyStringFixed<64> text;
        EXPECT_TRUE(KyControlsText::ActionKeyText(KyHash::Compute(row.action), keyboard, text));
        EXPECT_STREQ(text.CStr(), row.key);
        EXPECT_TRUE(KyControlsText::ActionKeyText(KyHash::Compute(row.action), pad, text));
        EXPECT_STREQ(text.CStr(), row.button);
        if (row.boardLine < 0)
            continue;
        const std::string keyLine = KyTutorialTaskManagerComponent::SignLine(row.boardLine, keyboard).CStr();
        const std::string padLine = KyTutorialTaskManagerComponent::SignLine(row.boardLine, pad).CStr();
        EXPECT_NE(keyLine.find(std::string("[") + row.key + "]"), std::string::npos) << keyLine;
        EXPECT_NE(padLine.find(std::string("[") + row.button + "]"), std::string::npos) << padLine;
    }

    // Moving: the arrow keys on the keyboard, the d-pad or stick on a pad.
    const std::string keyMove = KyTutorialTaskManagerComponent::SignLine(3 /* "Move" */, keyboard).CStr();
    EXPECT_NE(keyMove.find("[ksiLeftArrowKey/ksiRightArrowKey]"), std::string::npos) << keyMove;
    const std::string padMove = KyTutorialTaskManagerComponent::SignLine(3 /* "Move" */, pad).CStr();
    EXPECT_TRUE(padMove.find("D-pad") != std::string::npos || padMove.find("stick") != std::string::npos) << padMove;
}
