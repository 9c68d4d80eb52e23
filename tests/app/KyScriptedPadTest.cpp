// The scripted test pad of "--input-script": which lines it reads, and how a
// step waits, presses and releases its button.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/KyScriptedPad.h"

namespace
{
struct KyScriptCase
{
    const char* name;
    const char* text;
    size_t steps;  // 0 with a message when the text does not read
    const char* error;
};
void PrintTo(const KyScriptCase& c, std::ostream* out) { *out << c.name; }

class KyScriptedPadParseTest : public ::testing::TestWithParam<KyScriptCase>
{
};

TEST_P(KyScriptedPadParseTest, ReadsStepsOrNamesTheLineThatDoesNot)
{
    const KyScriptCase& c = GetParam();
    KyScriptedPad pad;
    std::string error;
    EXPECT_EQ(pad.Parse(c.text, error), c.error[0] == '\0');
    EXPECT_EQ(pad.GetSteps().size(), c.steps);
    EXPECT_EQ(error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, KyScriptedPadParseTest,
    ::testing::Values(
        KyScriptCase{"StepsCommentsAndBlankLines", "# title\nInitialInteractiveMenu 4 A\n\nMainMenu 1.5 UP # up\n* 0 START\n",
                     3, ""},
        KyScriptCase{"UnknownButton", "MainMenu 1 Z\n", 0, "line 1 is not '<menu, game state or *> <seconds> <button> [again]'"},
        KyScriptCase{"NegativeWait", "* 2 A\nMainMenu -1 A\n", 0,
                     "line 2 is not '<menu, game state or *> <seconds> <button> [again]'"},
        KyScriptCase{"WaitNotANumber", "MainMenu soon A\n", 0,
                     "line 1 is not '<menu, game state or *> <seconds> <button> [again]'"},
        KyScriptCase{"MissingButton", "MainMenu 1\n", 0, "line 1 is not '<menu, game state or *> <seconds> <button> [again]'"},
        KyScriptCase{"Again", "PromptMenu 1 A again\n", 1, ""},
        KyScriptCase{"ExtraField", "MainMenu 1 A B\n", 0, "line 1 is not '<menu, game state or *> <seconds> <button> [again]'"},
        KyScriptCase{"FieldAfterAgain", "MainMenu 1 A again B\n", 0,
                     "line 1 is not '<menu, game state or *> <seconds> <button> [again]'"}),
    [](const ::testing::TestParamInfo<KyScriptCase>& info) { return info.param.name; });

// A step waits its seconds, holds its button for 0.1 s, releases it for
// 0.1 s, and only then does the next step begin.
TEST(KyScriptedPadTest, AStepWaitsThenHoldsAndReleasesItsButtonBeforeTheNext)
{
    KyScriptedPad pad;
    std::string error;
    ASSERT_TRUE(pad.Parse("* 0.5 A\n* 0 DOWN\n", error)) << error;
    PlatformXInputState state;
    auto buttons = [&] {
        EXPECT_EQ(pad.GetXInputState(0, state), 0u);
        return state.m_buttons;
    };
    pad.Update(0.3f);
    EXPECT_EQ(buttons(), 0);
    pad.Update(0.3f);
    EXPECT_EQ(buttons(), kXInputA);
    pad.Update(0.05f);
    EXPECT_EQ(buttons(), kXInputA) << "held for 0.1 s";
    pad.Update(0.06f);
    EXPECT_EQ(buttons(), 0);
    EXPECT_EQ(pad.GetDoneSteps(), 0u);
    pad.Update(0.11f);
    EXPECT_EQ(pad.GetDoneSteps(), 1u);
    pad.Update(0.01f);
    EXPECT_EQ(buttons(), kXInputDpadDown);
    EXPECT_EQ(pad.GetXInputState(1, state), kPadErrorDeviceNotConnected) << "one pad, in slot 0";
}

// Whether the pretend screen of the next test is up.
bool g_promptUp = false;
bool PromptHolds(const std::string& where) { return where == "PromptMenu" && g_promptUp; }

// A step marked "again" presses until its screen is gone, then the next
// step begins; an unmarked step presses once.
TEST(KyScriptedPadTest, AStepMarkedAgainPressesUntilItsScreenLeaves)
{
    KyScriptedPad pad;
    pad.SetWhereTest(&PromptHolds);
    std::string error;
    ASSERT_TRUE(pad.Parse("PromptMenu 0.5 A again\nPromptMenu 0.5 B\n", error)) << error;
    PlatformXInputState state;
    int presses = 0;
    uint16_t last = 0;
    auto run = [&](float seconds) {
        for (float t = 0.0f; t < seconds; t += 0.05f)
        {
            pad.Update(0.05f);
            pad.GetXInputState(0, state);
            if (state.m_buttons == kXInputA && last != kXInputA)
                ++presses;
            last = state.m_buttons;
        }
    };
    run(1.0f);
    EXPECT_EQ(presses, 0) << "waits for its screen";
    g_promptUp = true;
    run(1.5f);
    EXPECT_EQ(presses, 2) << "0.5 s after the screen came and 0.5 s after each press's 0.2 s";
    g_promptUp = false;
    run(1.0f);
    EXPECT_EQ(pad.GetDoneSteps(), 1u) << "the answered screen ends the step";
    EXPECT_EQ(presses, 2);
    g_promptUp = true;
    run(3.0f);
    EXPECT_EQ(pad.GetDoneSteps(), 2u) << "an unmarked step presses once";
    g_promptUp = false;
}
}  // namespace
