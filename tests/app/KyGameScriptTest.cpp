// The whole-run script of "--script": which lines it reads and which it
// refuses, and how its steps press, wait, expect and fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "app/KyGameScript.h"
#include "app/KyScriptedPad.h"
#include "tests/app/KyFighterScene.h"
#include "tests/engine/core/KyEngineTestSupport.h"

namespace
{
struct KyGameScriptCase
{
    const char* name;
    const char* text;
    size_t steps;  // 0 with a message when the text does not read
    const char* error;
};
void PrintTo(const KyGameScriptCase& c, std::ostream* out) { *out << c.name; }

class KyGameScriptParseTest : public ::testing::TestWithParam<KyGameScriptCase>
{
};

TEST_P(KyGameScriptParseTest, ReadsStepsOrNamesTheFirstLineThatDoesNot)
{
    const KyGameScriptCase& c = GetParam();
    KyGameScript script;
    std::string error;
    EXPECT_EQ(script.Parse(c.text, error), c.error[0] == '\0');
    EXPECT_EQ(script.GetSteps().size(), c.steps);
    EXPECT_EQ(error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, KyGameScriptParseTest,
    ::testing::Values(
        KyGameScriptCase{"EveryStepWithCommentsAndBlankLines",
                         "# the first screen\nwait InitialInteractiveMenu 120\npress keyboard select 6\n\n"
                         "press pad3 grenade 2 # the trigger\nidle 30\npress mouse shoot 1\npress keyboard leftbumper 6\n"
                         "expect the level city_01.xml ran 600 30.5\n",
                         7, ""},
        KyGameScriptCase{"ThePersonFirst", "# who plays\nperson has-played\nwait MainMenu 5\n", 1, ""},
        KyGameScriptCase{"ThePersonSaidAgainTheSame", "person new\nidle 3\nperson new\nidle 3\n", 2, ""},
        KyGameScriptCase{"ThePersonAfterAStep", "idle 3\nperson has-played\n", 0,
                         "line 2: 'person' comes before every step"},
        KyGameScriptCase{"ThePersonSaidOtherwise", "person new\nperson has-played\n", 0,
                         "line 2: the person was stated otherwise before"},
        KyGameScriptCase{"ThePersonUnknown", "person veteran\n", 0, "line 1: 'person' takes has-played or new"},
        KyGameScriptCase{"ThePersonWithMore", "person new twice\n", 0, "line 1: 'person' takes has-played or new"},
        KyGameScriptCase{"UnknownDevice", "wait MainMenu 5\npress pad4 select 6\n", 0,
                         "line 2: unknown device 'pad4' (keyboard, mouse, pad0..pad3)"},
        KyGameScriptCase{"UnknownAction", "press keyboard fly 6\n", 0, "line 1: unknown action 'fly'"},
        KyGameScriptCase{"ActionWithoutInputOnTheDevice", "press mouse jump 6\n", 0,
                         "line 1: action 'jump' has no input on mouse"},
        KyGameScriptCase{"FramesNotANumber", "press pad0 select 6x\n", 0,
                         "line 1: FRAMES must be a whole number from 1 to 36000, not '6x'"},
        KyGameScriptCase{"NoFrames", "press pad0 select 0\n", 0,
                         "line 1: FRAMES must be a whole number from 1 to 36000, not '0'"},
        KyGameScriptCase{"NegativeFrames", "press pad0 select -3\n", 0,
                         "line 1: FRAMES must be a whole number from 1 to 36000, not '-3'"},
        KyGameScriptCase{"TimeoutNotANumber", "wait MainMenu soon\n", 0,
                         "line 1: TIMEOUT must be seconds above 0 and at most 3600, not 'soon'"},
        KyGameScriptCase{"TimeoutTooLong", "expect menu: MainMenu 7200\n", 0,
                         "line 1: TIMEOUT must be seconds above 0 and at most 3600, not '7200'"},
        // Above 0 as a number, but no frame long (or 0 once a float): refused here
        // rather than failing the run on its first frame.
        KyGameScriptCase{"WaitTimeoutBelowAFloat", "wait MainMenu 5\nwait MENU 1e-50\n", 0,
                         "line 2: TIMEOUT must last at least one frame (1/120 s or more), not '1e-50'"},
        KyGameScriptCase{"ExpectTimeoutBelowAFrame", "idle 3\n\nexpect TEXT 1e-46\n", 0,
                         "line 3: TIMEOUT must last at least one frame (1/120 s or more), not '1e-46'"},
        KyGameScriptCase{"TimeoutOfLessThanHalfAFrame", "wait MainMenu 0.008\n", 0,
                         "line 1: TIMEOUT must last at least one frame (1/120 s or more), not '0.008'"},
        KyGameScriptCase{"TimeoutOfOneFrame", "wait MainMenu 0.0084\nexpect menu: MainMenu 0.0167\n", 2, ""},
        KyGameScriptCase{"MissingTimeout", "wait MainMenu\n", 0, "line 1: 'wait' takes NAME TIMEOUT"},
        KyGameScriptCase{"WaitForTwoNames", "wait Main Menu 5\n", 0,
                         "line 1: a wait names one state, sub-state or menu, not 'Main Menu'"},
        KyGameScriptCase{"PressWithAnExtraWord", "press pad0 select 6 again\n", 0,
                         "line 1: 'press' takes DEVICE ACTION FRAMES"},
        KyGameScriptCase{"UnknownStep", "wait MainMenu 5\n\nclick mouse 3\n", 0,
                         "line 3: unknown step 'click' (press, hold, release, idle, wait, expect, look, fight)"},
        KyGameScriptCase{"Looks", "look main_menu\nlook pause-2\n", 2, ""},
        KyGameScriptCase{"LookWithoutName", "look\n", 0, "line 1: 'look' takes NAME"},
        KyGameScriptCase{"LookOutOfItsFolder", "look ../../saves\n", 0,
                         "line 1: a look's NAME is up to 64 letters, digits, '_' or '-', not '../../saves'"},
        KyGameScriptCase{"LookWithAPath", "look a/b\n", 0,
                         "line 1: a look's NAME is up to 64 letters, digits, '_' or '-', not 'a/b'"},
        KyGameScriptCase{"IdleWithoutFrames", "idle\n", 0, "line 1: 'idle' takes FRAMES"},
        KyGameScriptCase{"HoldsReleasedAndHeldAgain",
                         "hold keyboard right\npress keyboard shoot 3\nhold pad1 grenade\n"
                         "release keyboard right\nrelease pad1 grenade\nhold keyboard right\n",
                         6, ""},
        KyGameScriptCase{"HoldWithFrames", "hold keyboard right 5\n", 0, "line 1: 'hold' takes DEVICE ACTION"},
        KyGameScriptCase{"ReleaseWithoutAction", "release keyboard\n", 0, "line 1: 'release' takes DEVICE ACTION"},
        KyGameScriptCase{"HoldOfAnUnknownAction", "hold pad0 fly\n", 0, "line 1: unknown action 'fly'"},
        KyGameScriptCase{"HoldOfAnActionWithoutInputOnTheDevice", "hold mouse jump\n", 0,
                         "line 1: action 'jump' has no input on mouse"},
        KyGameScriptCase{"ReleaseOfWhatIsNotHeld", "hold keyboard left\nrelease keyboard right\n", 0,
                         "line 2: 'keyboard right' is not held"},
        KyGameScriptCase{"ReleaseOnAnotherDevice", "hold keyboard left\nrelease pad0 left\n", 0,
                         "line 2: 'pad0 left' is not held"},
        KyGameScriptCase{"HoldTwice", "hold keyboard left\nidle 3\nhold keyboard left\n", 0,
                         "line 3: 'keyboard left' is held already"},
        KyGameScriptCase{"PressOfAHeldAction", "hold pad2 shoot\npress pad2 shoot 4\n", 0,
                         "line 2: 'pad2 shoot' is held: release it first"},
        KyGameScriptCase{"Fights", "fight keyboard 0 PostLevelV2Menu 900\nfight pad1 1 PostLevelState 60.5\n", 2, ""},
        KyGameScriptCase{"FightsAsPerson",
                         "fight keyboard 0 PostLevelV2Menu 900 as person\nfight keyboard 0 pad0 1 PostLevelState 60 as person\n",
                         2, ""},
        KyGameScriptCase{"FightAsSomethingElse", "fight keyboard 0 PostLevelV2Menu 900 as robot\n", 0,
                         "line 1: a fight plays 'as person' or as the fighter, not as 'robot'"},
        KyGameScriptCase{"FightAsPersonWithoutTimeout", "fight keyboard 0 PostLevelV2Menu as person\n", 0,
                         "line 1: 'fight' takes DEVICE PLAYER [DEVICE PLAYER ...] UNTIL TIMEOUT"},
        KyGameScriptCase{"FightWithoutTimeout", "fight keyboard 0 PostLevelV2Menu\n", 0,
                         "line 1: 'fight' takes DEVICE PLAYER [DEVICE PLAYER ...] UNTIL TIMEOUT"},
        KyGameScriptCase{"FightWithoutPlayer", "idle 2\nfight keyboard PostLevelV2Menu 60\n", 0,
                         "line 2: 'fight' takes DEVICE PLAYER [DEVICE PLAYER ...] UNTIL TIMEOUT"},
        KyGameScriptCase{"FightWithAnExtraWord", "fight keyboard 0 PostLevelV2Menu 60 again\n", 0,
                         "line 1: 'fight' takes DEVICE PLAYER [DEVICE PLAYER ...] UNTIL TIMEOUT"},
        KyGameScriptCase{"FightOnAnUnknownDevice", "fight pad7 0 PostLevelV2Menu 60\n", 0,
                         "line 1: unknown device 'pad7' (keyboard, mouse, pad0..pad3)"},
        KyGameScriptCase{"FightOnTheMouse", "fight mouse 0 PostLevelV2Menu 60\n", 0,
                         "line 1: a fight plays on the keyboard or a pad, not the mouse"},
        KyGameScriptCase{"FightForAPlayerOutOfTheSlots", "fight keyboard 4 PostLevelV2Menu 60\n", 0,
                         "line 1: PLAYER must be a player slot from 0 to 3, not '4'"},
        KyGameScriptCase{"FightForAPlayerNotANumber", "fight keyboard one PostLevelV2Menu 60\n", 0,
                         "line 1: PLAYER must be a player slot from 0 to 3, not 'one'"},
        KyGameScriptCase{"FightTimeoutTooLong", "fight keyboard 0 PostLevelV2Menu 4000\n", 0,
                         "line 1: TIMEOUT must be seconds above 0 and at most 3600, not '4000'"},
        KyGameScriptCase{"FightTimeoutBelowAFrame", "fight pad0 0 PostLevelV2Menu 0.001\n", 0,
                         "line 1: TIMEOUT must last at least one frame (1/120 s or more), not '0.001'"},
        KyGameScriptCase{"FightOnADeviceWithAHeldInput", "hold keyboard up\nfight keyboard 0 PostLevelV2Menu 60\n", 0,
                         "line 2: 'keyboard up' is held: release it before a fight on keyboard"},
        // Another device's held input is that device's own.
        KyGameScriptCase{"FightBesideAnotherDevicesHeldInput",
                         "hold pad1 up\nfight pad0 0 PostLevelV2Menu 60\nrelease pad1 up\n", 3, ""},
        // More players at once: a device and a player slot for each.
        KyGameScriptCase{"FightsForTwoAndFourPlayers",
                         "fight keyboard 0 pad0 1 ChooseRelicMenu 1500\n"
                         "fight pad3 0 pad2 1 pad1 2 keyboard 3 PostLevelState 60\n",
                         2, ""},
        KyGameScriptCase{"FightsSecondPlayerWithoutASlot", "fight keyboard 0 pad0 PostLevelV2Menu 60\n", 0,
                         "line 1: 'fight' takes DEVICE PLAYER [DEVICE PLAYER ...] UNTIL TIMEOUT"},
        KyGameScriptCase{"FightOnOneDeviceTwice", "fight pad0 0 pad0 1 PostLevelV2Menu 60\n", 0,
                         "line 1: a fight plays each device once, not 'pad0' twice"},
        KyGameScriptCase{"FightForOnePlayerTwice", "idle 1\nfight keyboard 1 pad0 1 PostLevelV2Menu 60\n", 0,
                         "line 2: a fight plays each player once, not '1' twice"},
        KyGameScriptCase{"FightsSecondPlayerOnTheMouse", "fight pad1 0 mouse 1 PostLevelV2Menu 60\n", 0,
                         "line 1: a fight plays on the keyboard or a pad, not the mouse"},
        KyGameScriptCase{"FightsSecondPlayerOnAnUnknownDevice", "fight pad1 0 pad9 1 PostLevelV2Menu 60\n", 0,
                         "line 1: unknown device 'pad9' (keyboard, mouse, pad0..pad3)"},
        KyGameScriptCase{"FightsSecondPlayerOutOfTheSlots", "fight pad1 0 pad2 7 PostLevelV2Menu 60\n", 0,
                         "line 1: PLAYER must be a player slot from 0 to 3, not '7'"},
        KyGameScriptCase{"FightsSecondPlayerOnADeviceWithAHeldInput",
                         "hold pad0 shoot\nfight keyboard 0 pad0 1 PostLevelV2Menu 60\n", 0,
                         "line 2: 'pad0 shoot' is held: release it before a fight on pad0"}),
    [](const ::testing::TestParamInfo<KyGameScriptCase>& info) { return info.param.name; });

// What the test hooks saw: each frame's input changes and where the game is.
struct Recorded
{
    std::vector<std::string> inputs;
    std::string top;
};
Recorded g_recorded;

void RecordInput(int32_t device, const KyGameScript::Action& action, bool down)
{
    g_recorded.inputs.push_back(std::to_string(device) + (down ? " down " : " up ") + action.m_name);
}
bool IsOnTop(const std::string& name) { return g_recorded.top == name; }
// The scene a fight sees (the test sets it between frames).
KyScriptedFighter::View g_scene;
void SenseScene(int32_t, KyScriptedFighter::View& view) { view = g_scene; }
std::string WhereNow() { return "menu " + g_recorded.top; }

class KyGameScriptRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_recorded = Recorded();
        m_script.SetWhereTest(&IsOnTop, &WhereNow);
        m_script.SetInputHook(&RecordInput);
        m_script.SetSenseHook(&SenseScene);
        g_scene = KyScriptedFighter::View();
    }
    void Read(const char* text)
    {
        std::string error;
        ASSERT_TRUE(m_script.Parse(text, error)) << error;
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            m_script.Update(1u);
    }
    KyGameScript m_script;
};
}  // namespace

// A press holds its input for its frames, lets it go for one frame, and only
// then does the next step start; pads are plugged in by the slots the script names.
TEST_F(KyGameScriptRunTest, APressHoldsItsFramesThenReleasesForAFrameBeforeTheNextStep)
{
    Read("press pad2 select 3\npress keyboard back 1\n");
    EXPECT_EQ(m_script.GetPadMask(), 1u << 2);
    Frames(2);
    EXPECT_EQ(g_recorded.inputs, std::vector<std::string>({"2 down select"}));
    Frames(1);
    EXPECT_EQ(g_recorded.inputs, std::vector<std::string>({"2 down select", "2 up select"})) << "after three frames";
    Frames(1);
    EXPECT_EQ(g_recorded.inputs.size(), 2u) << "the released frame";
    Frames(2);
    EXPECT_EQ(g_recorded.inputs,
              std::vector<std::string>({"2 down select", "2 up select", "-2 down back", "-2 up back"}));
    Frames(1);
    EXPECT_TRUE(m_script.IsDone());
    EXPECT_FALSE(m_script.HasFailed());
}

// A hold keeps its input down through the steps after it until its release,
// each taking one frame; a press meanwhile comes and goes on top of it.
TEST_F(KyGameScriptRunTest, AHeldInputStaysDownUnderAPressUntilItsRelease)
{
    Read("hold keyboard right\npress keyboard shoot 2\nrelease keyboard right\nidle 1\n");
    EXPECT_EQ(m_script.GetPadMask(), 0u);
    Frames(1);
    EXPECT_EQ(g_recorded.inputs, std::vector<std::string>({"-2 down right"}));
    Frames(3);
    EXPECT_EQ(g_recorded.inputs, std::vector<std::string>({"-2 down right", "-2 down shoot", "-2 up shoot"}))
        << "the press and its released frame";
    Frames(1);
    EXPECT_EQ(g_recorded.inputs,
              std::vector<std::string>({"-2 down right", "-2 down shoot", "-2 up shoot", "-2 up right"}));
    Frames(1);
    EXPECT_TRUE(m_script.IsDone());
}

// On a pad the held buttons and a press add up, and a release takes away only
// its own: the pad reports the sum each frame.
TEST(KyGameScriptPadTest, HeldButtonsAndAPressAddUpOnThePad)
{
    KyScriptedPad pads;
    KyGameScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("hold pad1 right\nhold pad1 grenade\npress pad1 shoot 2\nrelease pad1 grenade\n"
                             "release pad1 right\n",
                             error))
        << error;
    EXPECT_EQ(script.GetPadMask(), 1u << 1) << "a held pad is plugged in";
    script.Start(&pads);
    const uint16_t expected[][2] = {{kXInputDpadRight, 0},
                                    {kXInputDpadRight, 255},
                                    {kXInputDpadRight | kXInputX, 255},
                                    {kXInputDpadRight, 255},
                                    {kXInputDpadRight, 255},
                                    {kXInputDpadRight, 0},
                                    {0, 0}};
    for (const auto& frame : expected)
    {
        script.Update(1u);
        PlatformXInputState state;
        ASSERT_EQ(pads.GetXInputState(1, state), 0u);
        EXPECT_EQ(state.m_buttons, frame[0]) << "frame " << (&frame - expected);
        EXPECT_EQ(state.m_rightTrigger, frame[1]) << "frame " << (&frame - expected);
    }
    script.OnGameEnded();
}

// The scripted pads report the runner's input in their slot only.
TEST(KyGameScriptPadTest, APluggedSlotReportsItsButtonsAndTriggerAndOthersAreNotConnected)
{
    KyScriptedPad pads;
    pads.SetConnectedSlots(0b0101);
    pads.SetSlotInput(2, kXInputA, 255);
    PlatformXInputState state;
    ASSERT_EQ(pads.GetXInputState(2, state), 0u);
    EXPECT_EQ(state.m_buttons, kXInputA);
    EXPECT_EQ(state.m_rightTrigger, 255);
    const uint32_t packet = state.m_packetNumber;
    pads.SetSlotInput(2, 0, 0);
    ASSERT_EQ(pads.GetXInputState(2, state), 0u);
    EXPECT_EQ(state.m_buttons, 0);
    EXPECT_NE(state.m_packetNumber, packet) << "a change is a new packet";
    ASSERT_EQ(pads.GetXInputState(0, state), 0u);
    EXPECT_EQ(state.m_buttons, 0);
    EXPECT_EQ(pads.GetXInputState(1, state), kPadErrorDeviceNotConnected);
    EXPECT_EQ(pads.GetXInputState(4, state), kPadErrorDeviceNotConnected);
}

// An idle step lets its frames pass and no more.
TEST_F(KyGameScriptRunTest, AnIdleStepLetsItsFramesPassBeforeTheNextStep)
{
    Read("idle 3\npress pad0 select 1\n");
    Frames(3);
    EXPECT_TRUE(g_recorded.inputs.empty());
    EXPECT_EQ(m_script.GetNextStep(), 1u);
    Frames(1);
    EXPECT_EQ(g_recorded.inputs, std::vector<std::string>({"0 down select", "0 up select"}));
}

// The frames of a run on the wall clock, by the game's fixed ticks each runs
// (the script counts ticks, so its steps fall on the same ticks at any rate).
struct KyFrameShapeCase
{
    const char* name;
    std::vector<uint32_t> ticksOfFrames;  // repeated
};
void PrintTo(const KyFrameShapeCase& c, std::ostream* out) { *out << c.name; }

// The tick the game stands on as the script changes an input.
uint32_t g_tickNow = 0;
std::vector<std::string> g_inputsAtTicks;
void RecordInputAtTick(int32_t device, const KyGameScript::Action& action, bool down)
{
    g_inputsAtTicks.push_back(std::to_string(g_tickNow) + ": " + std::to_string(device) + (down ? " down " : " up ") +
                              action.m_name);
}

// A run of the script over frames of the given shape: the inputs with the
// tick each came on, and the tick (and frame) on which the run ended.
struct TickedRun
{
    std::vector<std::string> inputs;
    std::string failure;
    uint32_t endTick = 0;
    uint32_t frames = 0;
};
TickedRun RunOverFrames(const char* text, const std::vector<uint32_t>& shape)
{
    g_inputsAtTicks.clear();
    g_tickNow = 0;
    g_recorded = Recorded();
    g_recorded.top = "MainMenu";
    KyGameScript script;
    script.SetWhereTest(&IsOnTop, &WhereNow);
    script.SetInputHook(&RecordInputAtTick);
    std::string error;
    EXPECT_TRUE(script.Parse(text, error)) << error;
    TickedRun run;
    for (; !script.IsDone() && run.frames < 100000; ++run.frames)
    {
        const uint32_t ticks = shape[run.frames % shape.size()];
        script.Update(ticks);
        g_tickNow += ticks;
    }
    run.inputs = g_inputsAtTicks;
    run.failure = script.GetFailure();
    run.endTick = g_tickNow;
    return run;
}

class KyGameScriptTicksTest : public ::testing::TestWithParam<KyFrameShapeCase>
{
};

// Presses, idles and a wait's time-out last the same game time on a machine
// that takes three frames a tick (most of them too short for one), or one of
// five ticks in a frame ... as on the fixed step of one tick a frame: the
// same inputs on the same ticks, and the time-out's failure on the same tick,
// however many frames it took.
TEST_P(KyGameScriptTicksTest, CountsAndTimeOutsAreTheGamesTicksNotItsFrames)
{
    const char* text = "idle 30\npress keyboard select 6\npress pad1 back 2\nhold keyboard right\n"
                       "release keyboard right\nwait NodeMapMenu 0.5\n";
    const TickedRun fixed = RunOverFrames(text, {1});
    const TickedRun run = RunOverFrames(text, GetParam().ticksOfFrames);
    EXPECT_EQ(fixed.inputs, std::vector<std::string>({"30: -2 down select", "35: -2 up select", "37: 1 down back",
                                                      "38: 1 up back", "40: -2 down right", "41: -2 up right"}))
        << "the fixed step: one tick a frame";
    EXPECT_EQ(run.inputs, fixed.inputs);
    EXPECT_EQ(run.failure, "script: line 6: 'NodeMapMenu' not reached in time (menu MainMenu)");
    EXPECT_EQ(run.failure, fixed.failure);
    EXPECT_EQ(run.endTick, fixed.endTick) << "the time-out is half a second of game time, over " << run.frames
                                          << " frames";
}

INSTANTIATE_TEST_SUITE_P(
    FrameShapes, KyGameScriptTicksTest,
    ::testing::Values(KyFrameShapeCase{"FastMachineThreeFramesATick", {0, 0, 1}},
                      KyFrameShapeCase{"UncappedFramesMostlyWithoutATick", {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}},
                      KyFrameShapeCase{"EveryFrameATickAfterAShortOne", {1, 0, 1, 1}}),
    [](const ::testing::TestParamInfo<KyFrameShapeCase>& info) { return info.param.name; });

// A slow frame runs two ticks: the counts go on by both, so that a press or
// an idle lasts its game time rather than twice it.
TEST(KyGameScriptTicksSlowTest, AFrameOfTwoTicksCountsBoth)
{
    const TickedRun run = RunOverFrames("idle 30\npress keyboard select 6\npress pad1 back 2\n", {2});
    EXPECT_EQ(run.inputs, std::vector<std::string>({"30: -2 down select", "34: -2 up select", "38: 1 down back",
                                                    "38: 1 up back"}));
    EXPECT_EQ(run.endTick, 42u) << "over " << run.frames << " frames";
}

// A look hands its name to the program on its frame and the next step starts
// on the frame after.
std::vector<std::string> g_looks;
TEST_F(KyGameScriptRunTest, ALookAsksForTheFrameUnderItsNameAndTakesOneFrame)
{
    g_looks.clear();
    m_script.SetLookHook([](const std::string& name) { g_looks.push_back(name); });
    Read("look title\npress pad0 select 1\n");
    Frames(1);
    EXPECT_EQ(g_looks, std::vector<std::string>({"title"}));
    EXPECT_TRUE(g_recorded.inputs.empty());
    Frames(1);
    EXPECT_EQ(g_recorded.inputs, std::vector<std::string>({"0 down select", "0 up select"}));
}

// The look-ahead is told at each frame that may come within its frames of a
// look's frame (that frame counted), before the frame's step runs: the last
// frames of an idle or a press and its released frame before a look, and
// every frame of a wait before one (it may end at any frame), also when an
// idle comes between. An idle after a press ends as many frames sooner as the
// press held (they share their counter), and the look-ahead counts that.
// Frames farther from a look are not told.
int g_frame = 0;
std::vector<int> g_aheadFrames;
TEST_F(KyGameScriptRunTest, TheLookAheadIsToldTheFramesThatMayComeWithinItsFramesOfALook)
{
    g_looks.clear();
    g_aheadFrames.clear();
    m_script.SetLookHook([](const std::string& name) { g_looks.push_back(name + "@" + std::to_string(g_frame)); });
    m_script.SetLookAheadHook(3, [] { g_aheadFrames.push_back(g_frame); });
    Read("idle 5\nlook a\npress keyboard select 2\nlook b\nidle 8\nlook c\nwait MainMenu 10\nlook d\n"
         "press keyboard back 4\nwait OptionsMenu 10\nidle 6\nlook e\npress keyboard select 2\nidle 3\nlook f\n");
    g_recorded.top = "InitialInteractiveMenu";
    for (g_frame = 1; g_frame <= 45; ++g_frame)
    {
        if (g_frame == 22)
            g_recorded.top = "MainMenu";
        if (g_frame == 35)
            g_recorded.top = "OptionsMenu";
        m_script.Update(1u);
    }
    EXPECT_EQ(g_looks, std::vector<std::string>({"a@6", "b@10", "c@17", "d@23", "e@38", "f@43"}));
    EXPECT_EQ(g_aheadFrames, std::vector<int>({3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                                               29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 40, 41, 42, 43}));
    EXPECT_TRUE(m_script.IsDone());
}

// A wait passes once its name is on top; one that runs past its time-out fails
// the run, naming the script line and where the game stood.
TEST_F(KyGameScriptRunTest, AWaitPassesOnceItsNameIsOnTopAndFailsWithItsLineAfterItsTimeOut)
{
    Read("wait MainMenu 1\nwait NodeMapMenu 0.5\n");
    g_recorded.top = "InitialInteractiveMenu";
    Frames(30);
    EXPECT_EQ(m_script.GetNextStep(), 0u);
    g_recorded.top = "MainMenu";
    Frames(1);
    EXPECT_EQ(m_script.GetNextStep(), 1u);
    Frames(29);
    EXPECT_FALSE(m_script.HasFailed()) << "not yet past the half second";
    Frames(2);
    ASSERT_TRUE(m_script.HasFailed());
    EXPECT_EQ(m_script.GetFailure(), "script: line 2: 'NodeMapMenu' not reached in time (menu MainMenu)");
    EXPECT_TRUE(m_script.IsDone()) << "nothing runs after a failure";
}

// An expect takes a line logged since the last expect's match, also one
// logged before the step began; a line used once does not count again.
TEST_F(KyGameScriptRunTest, AnExpectTakesALineSinceTheLastMatchAndNeverTheSameLineTwice)
{
    Read("expect menu: MainMenu 1\nexpect menu: MainMenu 0.1\n");
    const KyLogChannel& channel = g_logChannelDefault;
    m_script.OnLogMessage(1, channel, "", "f", "state: GSFrontEnd");
    m_script.OnLogMessage(1, channel, "", "f", "menu: MainMenu");
    Frames(1);
    EXPECT_EQ(m_script.GetNextStep(), 1u);
    Frames(3);
    EXPECT_EQ(m_script.GetNextStep(), 1u);
    Frames(5);
    ASSERT_TRUE(m_script.HasFailed());
    EXPECT_EQ(m_script.GetFailure(), "script: line 2: no log line held 'menu: MainMenu' in time (menu )");
}

// A game that ends while the script still runs fails the run at that line; a
// script that was done stays done.
TEST_F(KyGameScriptRunTest, AGameThatEndsBeforeTheScriptFailsAtTheLineItWasOn)
{
    Read("wait MainMenu 60\n\nwait NodeMapMenu 60\n");
    g_recorded.top = "MainMenu";
    Frames(1);
    m_script.OnGameEnded();
    ASSERT_TRUE(m_script.HasFailed());
    EXPECT_EQ(m_script.GetFailure(), "script: line 3: the game ended before this step was done (menu MainMenu)");

    KyGameScript done;
    done.SetWhereTest(&IsOnTop, &WhereNow);
    std::string error;
    ASSERT_TRUE(done.Parse("wait MainMenu 60\n", error));
    done.Update(1u);
    done.OnGameEnded();
    EXPECT_FALSE(done.HasFailed());
}

// A long wait logs the run's progress every ten seconds of game time, with
// the line it stands on, so that a harness can tell a slow run from a hung one.
TEST_F(KyGameScriptRunTest, ARunLogsItsFrameAndLineEveryTenGameSeconds)
{
    KyCapturingLogListener log;
    Read("idle 5\nwait NodeMapMenu 60\n");
    Frames(int(KyGameScript::kProgressFrames) - 1);
    EXPECT_EQ(log.Count("script: frame"), 0);
    Frames(1);
    EXPECT_EQ(log.Count("script: frame 600, line 2"), 1);
    Frames(int(KyGameScript::kProgressFrames) * 2);
    EXPECT_EQ(log.Count("script: frame 1800, line 2"), 1);
    EXPECT_EQ(log.Count("script: frame"), 3);
}

// A fight presses the device's controls from what it sees each frame, and
// once its name is on top it lets go of everything it held before the next
// step runs.
TEST_F(KyGameScriptRunTest, AFightPlaysUntilItsNameIsOnTopAndLetsGoOfWhatItHolds)
{
    Read("fight pad1 0 PostLevelV2Menu 60\nidle 1\n");
    EXPECT_EQ(m_script.GetPadMask(), 1u << 1) << "the fight's pad is plugged in";
    g_scene.hasPlayer = true;
    g_scene.enemies = {{6.0f, 0.0f}, {7.0f, 0.0f}};
    Frames(30);
    const std::vector<std::string> fought = g_recorded.inputs;
    EXPECT_NE(std::find(fought.begin(), fought.end(), "1 down shoot"), fought.end()) << ::testing::PrintToString(fought);
    EXPECT_NE(std::find(fought.begin(), fought.end(), "1 up shoot"), fought.end()) << "the trigger is tapped";
    EXPECT_EQ(m_script.GetNextStep(), 0u);
    // The beam comes down far ahead: the player walks to it, holding right.
    g_scene.beamDown = true;
    g_scene.beamMinX = 40.0f;
    g_scene.beamMaxX = 44.0f;
    Frames(3);
    ASSERT_EQ(g_recorded.inputs.back(), "1 down right");
    g_recorded.top = "PostLevelV2Menu";
    Frames(1);
    EXPECT_EQ(m_script.GetNextStep(), 1u);
    // Every input that went down came up again.
    int balance[KyScriptedFighter::kInputCount] = {};
    for (const std::string& input : g_recorded.inputs)
        for (uint32_t i = 0; i < KyScriptedFighter::kInputCount; ++i)
            if (input.substr(input.rfind(' ') + 1) == KyScriptedFighter::InputName(1u << i))
                balance[i] += input.find(" down ") != std::string::npos ? 1 : -1;
    for (uint32_t i = 0; i < KyScriptedFighter::kInputCount; ++i)
        EXPECT_EQ(balance[i], 0) << KyScriptedFighter::InputName(1u << i) << " is left held";
    const size_t after = g_recorded.inputs.size();
    Frames(2);
    EXPECT_EQ(g_recorded.inputs.size(), after) << "nothing pressed after the fight";
    EXPECT_TRUE(m_script.IsDone());
    EXPECT_FALSE(m_script.HasFailed());
}

// A fight of two players plays each on its own device from what that player
// sees: the keyboard's player shoots the enemy ahead of him while the pad's,
// with the beam down far to his right, walks to it. Both devices are plugged
// in, each lets go of what it held, and either player out of lives ends the
// run, named.
KyScriptedFighter::View g_seats[2];
void SenseSeats(int32_t player, KyScriptedFighter::View& view) { view = g_seats[player & 1]; }

TEST_F(KyGameScriptRunTest, ATwoPlayerFightPlaysEachPlayerOnItsOwnDevice)
{
    Read("fight keyboard 0 pad1 1 PostLevelV2Menu 60\nidle 1\n");
    m_script.SetSenseHook(&SenseSeats);
    EXPECT_EQ(m_script.GetPadMask(), 1u << 1);
    g_seats[0] = KyScriptedFighter::View();
    g_seats[0].hasPlayer = true;
    g_seats[0].enemies = {{6.0f, 0.0f}};
    g_seats[1] = KyScriptedFighter::View();
    g_seats[1].hasPlayer = true;
    g_seats[1].beamDown = true;
    g_seats[1].beamMinX = 40.0f;
    g_seats[1].beamMaxX = 44.0f;
    Frames(30);
    const std::vector<std::string> fought = g_recorded.inputs;
    const auto has = [&fought](const char* input) {
        return std::find(fought.begin(), fought.end(), input) != fought.end();
    };
    const std::string keyboard = std::to_string(KyGameScript::kKeyboard);
    EXPECT_TRUE(has((keyboard + " down shoot").c_str())) << ::testing::PrintToString(fought);
    EXPECT_FALSE(has((keyboard + " down right").c_str())) << ::testing::PrintToString(fought);
    EXPECT_TRUE(has("1 down right")) << ::testing::PrintToString(fought);
    EXPECT_FALSE(has("1 down shoot")) << ::testing::PrintToString(fought);
    g_recorded.top = "PostLevelV2Menu";
    Frames(1);
    EXPECT_EQ(m_script.GetNextStep(), 1u);
    int balance[2] = {};
    for (const std::string& input : g_recorded.inputs)
        balance[input.compare(0, keyboard.size(), keyboard) == 0 ? 0 : 1] +=
            input.find(" down ") != std::string::npos ? 1 : -1;
    EXPECT_EQ(balance[0], 0) << "the keyboard is left held: " << ::testing::PrintToString(g_recorded.inputs);
    EXPECT_EQ(balance[1], 0) << "the pad is left held: " << ::testing::PrintToString(g_recorded.inputs);

    g_recorded = Recorded();
    Read("fight keyboard 0 pad1 1 PostLevelV2Menu 60\n");
    g_seats[1].playerDead = true;
    g_seats[1].outOfLives = true;
    Frames(1);
    ASSERT_TRUE(m_script.HasFailed());
    EXPECT_EQ(m_script.GetFailure(), "script: line 1: player 1 was out of lives before 'PostLevelV2Menu' (menu )");
}

// A player out of lives or a failed level ends the fight at once, and one
// whose name does not come in time fails as a wait does; each names the line.
TEST_F(KyGameScriptRunTest, AFightFailsWhenTheLevelIsLostOrItsTimeOutPasses)
{
    Read("fight keyboard 0 PostLevelV2Menu 60\n");
    g_scene.hasPlayer = true;
    g_scene.playerDead = true;
    Frames(10);
    EXPECT_FALSE(m_script.HasFailed()) << "a death with a life left";
    g_scene.outOfLives = true;
    Frames(1);
    ASSERT_TRUE(m_script.HasFailed());
    EXPECT_EQ(m_script.GetFailure(),
              "script: line 1: the player was out of lives before 'PostLevelV2Menu' (menu )");

    g_recorded = Recorded();
    g_scene = KyScriptedFighter::View();
    Read("fight keyboard 0 PostLevelV2Menu 60\n");
    g_scene.hasPlayer = true;
    Frames(10);
    g_recorded.top = "FailLevelState";
    Frames(1);
    ASSERT_TRUE(m_script.HasFailed());
    EXPECT_EQ(m_script.GetFailure(),
              "script: line 1: the level was lost before 'PostLevelV2Menu' (menu FailLevelState)");

    g_recorded = Recorded();
    Read("idle 1\nfight keyboard 0 PostLevelV2Menu 0.5\n");
    Frames(29);
    EXPECT_FALSE(m_script.HasFailed()) << "not yet past the half second: " << m_script.GetFailure();
    Frames(3);
    ASSERT_TRUE(m_script.HasFailed());
    EXPECT_EQ(m_script.GetFailure(), "script: line 2: 'PostLevelV2Menu' not reached in time (menu )");
}


// A kid is touched as the player walks into him: the one waiting for the ice
// cream takes it on one pass, and the reward he then shows is taken on the
// next. The player walks through him and back, so that he is entered again
// and again, and shoots nothing on the way.
TEST(KyScriptedFighterWalkTest, WalksThroughTheKidAndBackSoThatEachPassTouchesHim)
{
    KyScriptedFighter fighter;
    fighter.Reset(7);
    KyScriptedFighter::View view;
    view.hasPlayer = true;
    view.player = {-6.0f, 5.0f};
    const float kid = 0.0f;
    view.givers = {{kid, 5.0f}};
    // The kid's touch: the player within this of his middle.
    const float touch = 0.5f;
    int entries = 0;
    bool inside = false;
    uint32_t pressed = 0;
    for (int frame = 0; frame < 300; ++frame)
    {
        const uint32_t held = fighter.Decide(view);
        pressed |= held;
        // A walk of a tenth of a unit a frame.
        if ((held & KyScriptedFighter::kLeft) != 0)
            view.player.x -= 0.1f;
        else if ((held & KyScriptedFighter::kRight) != 0)
            view.player.x += 0.1f;
        const bool now = std::fabs(view.player.x - kid) < touch;
        entries += now && !inside ? 1 : 0;
        inside = now;
        EXPECT_LT(std::fabs(view.player.x - kid), 6.5f) << "walked off at frame " << frame;
    }
    EXPECT_GE(entries, 3) << "the kid was entered on too few passes";
    EXPECT_EQ(pressed & KyScriptedFighter::kShoot, 0u);
}

namespace
{
KyScriptedFighter::View Scene() { return FighterScene(); }

struct FightCase
{
    const char* name;
    KyScriptedFighter::View view;
    int frames;
    uint32_t pressed;  // inputs held on some frame
    uint32_t never;    // inputs held on none
};
void PrintTo(const FightCase& c, std::ostream* out) { *out << c.name; }

KyScriptedFighter::View With(KyScriptedFighter::View view, void (*change)(KyScriptedFighter::View&))
{
    change(view);
    return view;
}

class KyScriptedFighterTest : public ::testing::TestWithParam<FightCase>
{
};

using F = KyScriptedFighter;
}  // namespace

// What the fighter presses over a few frames of one scene, as a person
// facing it would.
TEST_P(KyScriptedFighterTest, PressesWhatThePlayerFacingTheSceneWould)
{
    const FightCase& c = GetParam();
    KyScriptedFighter fighter;
    fighter.Reset(7);
    uint32_t pressed = 0;
    for (int frame = 0; frame < c.frames; ++frame)
        pressed |= fighter.Decide(c.view);
    EXPECT_EQ(pressed & c.pressed, c.pressed) << "pressed " << pressed;
    EXPECT_EQ(pressed & c.never, 0u) << "pressed " << pressed;
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, KyScriptedFighterTest,
    ::testing::Values(
        FightCase{"ShootsAnEnemyAheadLevelWithoutMoving",
                  With(Scene(), [](F::View& v) { v.enemies = {{7.0f, 5.0f}}; }), 30, F::kShoot,
                  F::kLeft | F::kRight | F::kUp | F::kDodge},
        FightCase{"TurnsToAnEnemyBehind",
                  With(Scene(), [](F::View& v) { v.enemies = {{-7.0f, 5.0f}}; }), 1, F::kLeft,
                  F::kShoot | F::kRight},
        FightCase{"AimsUpAtAnEnemyOverhead",
                  With(Scene(), [](F::View& v) { v.enemies = {{4.0f, 1.0f}}; }), 30, F::kShoot | F::kUp,
                  F::kLeft | F::kRight},
        FightCase{"ShootsLevelAtAnEnemyBelow",
                  With(Scene(), [](F::View& v) { v.enemies = {{6.0f, 9.0f}}; }), 30, F::kShoot, F::kUp},
        FightCase{"WalksUpToAnEnemyFarOff",
                  With(Scene(), [](F::View& v) { v.enemies = {{30.0f, 5.0f}}; }), 10, F::kRight | F::kShoot, F::kLeft},
        FightCase{"RollsAwayFromAnEnemyAtItsFeet",
                  With(Scene(), [](F::View& v) { v.enemies = {{1.0f, 5.0f}}; }), 3, F::kDodge | F::kLeft, F::kRight},
        FightCase{"JumpsAShotComingAtIt",
                  With(Scene(), [](F::View& v) { v.shots = {{{4.0f, 5.0f}, {-1.0f, 0.0f}}}; }), 3, F::kJump, 0},
        FightCase{"LetsAShotFlyingAwayGo",
                  With(Scene(), [](F::View& v) { v.shots = {{{4.0f, 5.0f}, {1.0f, 0.0f}}}; }), 3, 0, F::kJump},
        FightCase{"ThrowsAGrenadeIntoAGroupAhead",
                  With(Scene(), [](F::View& v) { v.enemies = {{6.0f, 5.0f}, {7.0f, 5.0f}, {8.0f, 5.0f}}; }), 30,
                  F::kGrenade | F::kShoot, 0},
        FightCase{"WalksIntoTheBeamPastTheEnemies",
                  With(Scene(),
                       [](F::View& v) {
                           v.enemies = {{-6.0f, 5.0f}};
                           v.beamDown = true;
                           v.beamMinX = 20.0f;
                           v.beamMaxX = 24.0f;
                       }),
                  30, F::kRight, F::kLeft | F::kShoot},
        FightCase{"StandsInTheBeam",
                  With(Scene(),
                       [](F::View& v) {
                           v.beamDown = true;
                           v.beamMinX = -2.0f;
                           v.beamMaxX = 2.0f;
                           v.inBeam = true;
                       }),
                  30, 0, F::kLeft | F::kRight | F::kJump | F::kDodge},
        FightCase{"FetchesAPickupWithNobodyNear",
                  With(Scene(),
                       [](F::View& v) {
                           v.enemies = {{12.0f, 5.0f}};
                           v.pickups = {{-8.0f, 5.0f}};
                       }),
                  10, F::kLeft, F::kRight},
        FightCase{"GoesUnderTheObjectivesDroneAndJumpsIntoIt",
                  With(Scene(), [](F::View& v) { v.objectives = {{-0.3f, 3.6f}, {25.0f, 3.6f}}; }), 3, F::kJump,
                  F::kShoot},
        FightCase{"WalksToTheObjectivesDroneWithNobodyNear",
                  With(Scene(),
                       [](F::View& v) {
                           v.enemies = {{-10.0f, 5.0f}};
                           v.objectives = {{25.0f, 3.6f}};
                       }),
                  10, F::kRight, F::kLeft | F::kShoot},
        FightCase{"FightsAnEnemyAtHandBeforeTheObjective",
                  With(Scene(),
                       [](F::View& v) {
                           v.enemies = {{3.0f, 5.0f}};
                           v.objectives = {{-25.0f, 3.6f}};
                       }),
                  30, F::kShoot, F::kLeft},
        FightCase{"WalksToTheBeaconItDefends",
                  With(Scene(),
                       [](F::View& v) {
                           v.enemies = {{12.0f, 5.0f}};
                           v.hasPost = true;
                           v.post = {-20.0f, 5.0f};
                           v.postReach = 1.5f;
                       }),
                  10, F::kLeft, F::kRight | F::kShoot},
        FightCase{"JumpsUpToABeaconOnARoof",
                  With(Scene(),
                       [](F::View& v) {
                           v.hasPost = true;
                           v.post = {2.0f, 1.0f};
                           v.postReach = 1.5f;
                       }),
                  5, F::kJump | F::kRight, F::kLeft},
        FightCase{"FightsFromTheBeaconWithoutWalkingOff",
                  With(Scene(),
                       [](F::View& v) {
                           v.enemies = {{25.0f, 5.0f}};
                           v.hasPost = true;
                           v.post = {0.5f, 5.0f};
                           v.postReach = 1.5f;
                       }),
                  30, F::kShoot, F::kLeft | F::kRight},
        FightCase{"LeavesAHeartFarFromTheBeacon",
                  With(Scene(),
                       [](F::View& v) {
                           v.pickups = {{-12.0f, 5.0f}};
                           v.hasPost = true;
                           v.post = {0.0f, 5.0f};
                           v.postReach = 1.5f;
                       }),
                  10, 0, F::kLeft | F::kRight},
        FightCase{"WalksUpToAPropAndShootsIt",
                  With(Scene(),
                       [](F::View& v) {
                           v.enemies = {{-12.0f, 5.0f}};
                           v.props = {{15.0f, 4.4f}};
                       }),
                  10, F::kRight, F::kLeft},
        FightCase{"ShootsAPropInReachWithoutRolling",
                  With(Scene(), [](F::View& v) { v.props = {{2.0f, 4.4f}}; }), 30, F::kShoot,
                  F::kLeft | F::kRight | F::kDodge | F::kJump},
        FightCase{"FightsAnEnemyPressingCloseBeforeTheProp",
                  With(Scene(),
                       [](F::View& v) {
                           v.enemies = {{-6.0f, 5.0f}};
                           v.props = {{5.0f, 4.4f}};
                       }),
                  1, F::kLeft, F::kRight},
        FightCase{"WalksOnIntoTheNextArena",
                  With(Scene(),
                       [](F::View& v) {
                           v.enemies = {{-10.0f, 5.0f}};
                           v.hasOnward = true;
                           v.onwardX = 20.0f;
                       }),
                  10, F::kRight, F::kLeft | F::kShoot},
        FightCase{"FightsAnEnemyAtHandBeforeWalkingOn",
                  With(Scene(),
                       [](F::View& v) {
                           v.enemies = {{3.0f, 5.0f}};
                           v.hasOnward = true;
                           v.onwardX = 20.0f;
                       }),
                  30, F::kShoot, F::kRight | F::kLeft},
        FightCase{"StopsWalkingOnOncePastTheArenasLine",
                  With(Scene(),
                       [](F::View& v) {
                           v.hasOnward = true;
                           v.onwardX = -1.0f;
                       }),
                  10, 0, F::kLeft | F::kRight},
        FightCase{"GoesAfterTheSquadOutOfSight",
                  With(Scene(), [](F::View& v) { v.quarry = {{-30.0f, 5.0f}}; }), 10, F::kLeft, F::kRight},
        FightCase{"TakesTheIceCreamToTheKidWaitingForIt",
                  With(Scene(),
                       [](F::View& v) {
                           v.enemies = {{20.0f, 5.0f}};
                           v.givers = {{-12.0f, 5.0f}};
                       }),
                  10, F::kLeft, F::kRight | F::kShoot},
        FightCase{"JumpsUpToAKidStandingHigher",
                  With(Scene(), [](F::View& v) { v.givers = {{2.0f, 2.5f}}; }), 5, F::kJump | F::kRight, F::kLeft},
        FightCase{"FightsAnEnemyAtHandBeforeTheKid",
                  With(Scene(),
                       [](F::View& v) {
                           v.enemies = {{3.0f, 5.0f}};
                           v.givers = {{-20.0f, 5.0f}};
                       }),
                  30, F::kShoot, F::kLeft},
        FightCase{"GoesAfterTheSquadPastANearerEnemy",
                  With(Scene(),
                       [](F::View& v) {
                           v.facingLeft = true;
                           v.enemies = {{6.0f, 5.0f}, {-20.0f, 5.0f}};
                           v.quarry = {{-20.0f, 5.0f}};
                       }),
                  30, F::kLeft | F::kShoot, F::kRight},
        FightCase{"ClosesInOnTheSquadUntilItIsOnScreen",
                  With(Scene(),
                       [](F::View& v) {
                           v.enemies = {{10.0f, 5.0f}};
                           v.quarry = {{10.0f, 5.0f}};
                       }),
                  30, F::kRight | F::kShoot, F::kLeft},
        FightCase{"FightsAnEnemyAtHandBeforeTheSquad",
                  With(Scene(),
                       [](F::View& v) {
                           v.enemies = {{3.0f, 5.0f}, {-20.0f, 5.0f}};
                           v.quarry = {{-20.0f, 5.0f}};
                       }),
                  30, F::kShoot, F::kLeft},
        FightCase{"PressesNothingWhileDown",
                  With(Scene(),
                       [](F::View& v) {
                           v.playerDead = true;
                           v.enemies = {{1.0f, 5.0f}};
                       }),
                  30, 0, ~0u}),
    [](const ::testing::TestParamInfo<FightCase>& info) { return info.param.name; });

// What the person at the machine has done, as the script states it (none:
// the user folder's own record stands).
TEST(KyGameScriptPersonTest, TheScriptStatesWhatThePersonHasDone)
{
    const struct
    {
        const char* text;
        KyGameScript::Person person;
    } kCases[] = {
        {"wait MainMenu 5\n", KyGameScript::Person::kUnstated},
        {"person has-played\nwait MainMenu 5\n", KyGameScript::Person::kHasPlayed},
        {"person new\nwait MainMenu 5\n", KyGameScript::Person::kNew},
        {"person new\nidle 3\nperson has-played\n", KyGameScript::Person::kUnstated},
    };
    for (const auto& c : kCases)
    {
        KyGameScript script;
        std::string error;
        script.Parse(c.text, error);
        EXPECT_EQ(script.GetPerson(), c.person) << c.text;
    }
}
