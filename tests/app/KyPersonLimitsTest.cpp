// A fight played as a person: what he sees of the frame, how soon he acts on
// a thing that comes into sight, how far off his judgement of where a thing
// stands may be, and how many buttons his fingers change in a second.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "app/KyGameScript.h"
#include "app/KyPersonLimits.h"
#include "tests/app/KyFighterScene.h"

namespace
{
using PF = KyScriptedFighter;
using L = KyPersonLimits;

// A thing coming into sight, of each kind the fighter acts on.
struct AppearCase
{
    const char* name;
    void (*appear)(PF::View& view);
    bool (*acted)(const PF::View& view);
};
void PrintTo(const AppearCase& c, std::ostream* out) { *out << c.name; }

class KyPersonReactionTest : public ::testing::TestWithParam<AppearCase>
{
};
}  // namespace

// What comes into sight is acted on a quarter of a second later, not before;
// one that goes out of sight for a tick is new when it is seen again.
TEST_P(KyPersonReactionTest, AThingInSightIsActedOnNoSoonerThanAQuarterSecondAfterItAppears)
{
    const AppearCase& c = GetParam();
    L limits;
    limits.Reset(5);
    const PF::View empty = FighterScene();
    PF::View seen = FighterScene();
    c.appear(seen);
    PF::View acted;
    for (int tick = 0; tick < 20; ++tick)
    {
        limits.Notice(empty, acted);
        ASSERT_FALSE(c.acted(acted));
    }
    for (uint32_t tick = 0; tick < L::kReactionTicks; ++tick)
    {
        limits.Notice(seen, acted);
        EXPECT_FALSE(c.acted(acted)) << "acted on " << tick << " ticks after it appeared";
    }
    limits.Notice(seen, acted);
    EXPECT_TRUE(c.acted(acted)) << "not acted on a quarter of a second after it appeared";
    EXPECT_EQ(L::kReactionTicks * 1000u / L::kTicksPerSecond, 250u);
    // Out of sight for a tick, then back: the time runs again.
    limits.Notice(empty, acted);
    EXPECT_FALSE(c.acted(acted));
    limits.Notice(seen, acted);
    EXPECT_FALSE(c.acted(acted)) << "remembered after it was out of sight";
    EXPECT_TRUE(acted.hasPlayer) << "his own character is followed without delay";
}

INSTANTIATE_TEST_SUITE_P(
    Things, KyPersonReactionTest,
    ::testing::Values(
        AppearCase{"AnEnemy", [](PF::View& v) { v.enemies = {{6.0f, 5.0f, 11}}; },
                   [](const PF::View& v) { return !v.enemies.empty(); }},
        AppearCase{"AShot", [](PF::View& v) { v.shots = {{{4.0f, 5.0f, 12}, {-1.0f, 0.0f}}}; },
                   [](const PF::View& v) { return !v.shots.empty(); }},
        AppearCase{"APickup", [](PF::View& v) { v.pickups = {{-3.0f, 5.0f, 13}}; },
                   [](const PF::View& v) { return !v.pickups.empty(); }},
        AppearCase{"AProp", [](PF::View& v) { v.props = {{3.0f, 4.0f, 14}}; },
                   [](const PF::View& v) { return !v.props.empty(); }},
        AppearCase{"TheSquad", [](PF::View& v) { v.quarry = {{8.0f, 5.0f, 15}}; },
                   [](const PF::View& v) { return !v.quarry.empty(); }},
        AppearCase{"ThePost",
                   [](PF::View& v) {
                       v.hasPost = true;
                       v.post = {-8.0f, 5.0f, 16};
                       v.postReach = 1.5f;
                   },
                   [](const PF::View& v) { return v.hasPost; }},
        AppearCase{"TheBeam",
                   [](PF::View& v) {
                       v.beamDown = true;
                       v.beamMinX = 4.0f;
                       v.beamMaxX = 6.0f;
                   },
                   [](const PF::View& v) { return v.beamDown; }}),
    [](const ::testing::TestParamInfo<AppearCase>& info) { return info.param.name; });

// A thing already noticed is followed as it moves; one that comes in beside
// it waits its own quarter of a second.
TEST(KyPersonReactionOrderTest, ANewEnemyBesideANoticedOneWaitsItsOwnTime)
{
    L limits;
    limits.Reset(5);
    PF::View seen = FighterScene();
    seen.enemies = {{6.0f, 5.0f, 1}};
    PF::View acted;
    for (uint32_t tick = 0; tick <= L::kReactionTicks; ++tick)
        limits.Notice(seen, acted);
    ASSERT_EQ(acted.enemies.size(), 1u);
    seen.enemies = {{-7.0f, 5.0f, 2}, {5.0f, 5.0f, 1}};
    for (uint32_t tick = 0; tick < L::kReactionTicks; ++tick)
    {
        limits.Notice(seen, acted);
        ASSERT_EQ(acted.enemies.size(), 1u);
        EXPECT_GT(acted.enemies[0].x, 4.0f) << "the newcomer behind was acted on first";
    }
    limits.Notice(seen, acted);
    EXPECT_EQ(acted.enemies.size(), 2u);
}

// What lies outside the camera's view is never acted on: it is out of the
// view the fighter decides on, whatever it is.
TEST(KyPersonSightTest, NothingOutsideTheCamerasViewIsKept)
{
    const L::Box box{-12.0f, -2.0f, 12.0f, 12.0f};
    PF::View view = FighterScene();
    view.enemies = {{6.0f, 5.0f}, {13.0f, 5.0f}, {-30.0f, 5.0f}, {2.0f, -6.0f}};
    view.shots = {{{11.0f, 5.0f}, {-1.0f, 0.0f}}, {{14.0f, 5.0f}, {-1.0f, 0.0f}}};
    view.pickups = {{-11.5f, 5.0f}, {-12.5f, 5.0f}};
    view.objectives = {{40.0f, 4.0f}};
    view.props = {{0.0f, 13.0f}, {3.0f, 4.0f}};
    view.quarry = {{-20.0f, 5.0f}};
    view.givers = {{20.0f, 5.0f}};
    view.hasPost = true;
    view.post = {25.0f, 5.0f};
    view.beamDown = true;
    view.beamMinX = 11.0f;
    view.beamMaxX = 14.0f;
    L::KeepInView(box, view);
    ASSERT_EQ(view.enemies.size(), 1u);
    EXPECT_EQ(view.enemies[0].x, 6.0f);
    ASSERT_EQ(view.shots.size(), 1u);
    EXPECT_EQ(view.shots[0].at.x, 11.0f);
    ASSERT_EQ(view.pickups.size(), 1u);
    EXPECT_TRUE(view.objectives.empty());
    ASSERT_EQ(view.props.size(), 1u);
    EXPECT_EQ(view.props[0].x, 3.0f);
    EXPECT_TRUE(view.quarry.empty());
    EXPECT_TRUE(view.givers.empty());
    EXPECT_FALSE(view.hasPost) << "the post out of sight is the compass's to show";
    EXPECT_TRUE(view.beamDown) << "the beam's edge is in sight";
    EXPECT_TRUE(view.hasPlayer);

    // A fighter on what is left walks to no enemy far off and shoots nothing
    // off the screen (he walks the street the other way, looking).
    PF::View far = FighterScene();
    far.enemies = {{-30.0f, 5.0f}};
    L::KeepInView(box, far);
    PF fighter;
    fighter.Reset(3);
    fighter.SetPerson(true);
    uint32_t pressed = 0;
    for (int tick = 0; tick < 120; ++tick)
        pressed |= fighter.Decide(far);
    EXPECT_EQ(pressed & (PF::kShoot | PF::kLeft), 0u) << "pressed " << pressed;
}

// His judgement of where a thing stands is off by up to ten degrees round
// him, both ways, the same under the same seed; its distance he judges right.
TEST(KyPersonAimTest, TheErrorOfWhereAThingStandsIsWithinTenDegreesAndRepeatsUnderItsSeed)
{
    auto errors = [](uint32_t seed) {
        L limits;
        limits.Reset(seed);
        std::vector<float> angles;
        PF::View seen = FighterScene();
        PF::View acted;
        for (int tick = 0; tick < 3000; ++tick)
        {
            // An enemy that moves round the player, and a new one every tick.
            const float a = float(tick) * 0.01f;
            seen.enemies = {{8.0f * std::cos(a), 5.0f + 8.0f * std::sin(a), 1},
                            {6.0f, 5.0f - float(tick % 7), uint32_t(100 + tick)}};
            limits.Notice(seen, acted);
            for (const PF::Point& judged : acted.enemies)
            {
                const PF::Point* truth = &seen.enemies[0];
                for (const PF::Point& enemy : seen.enemies)
                    if (enemy.id == judged.id)
                        truth = &enemy;
                const float dx = truth->x, dy = truth->y - 5.0f;
                const float jx = judged.x, jy = judged.y - 5.0f;
                EXPECT_NEAR(std::hypot(jx, jy), std::hypot(dx, dy), 1e-3f);
                float turn = (std::atan2(jy, jx) - std::atan2(dy, dx)) * 180.0f / 3.14159265f;
                turn = std::remainder(turn, 360.0f);
                angles.push_back(turn);
            }
        }
        return angles;
    };
    const std::vector<float> first = errors(9);
    ASSERT_GT(first.size(), 2000u);
    float least = 0.0f, most = 0.0f;
    for (float turn : first)
    {
        EXPECT_LE(std::fabs(turn), L::kAimErrorDegrees + 1e-3f);
        least = std::min(least, turn);
        most = std::max(most, turn);
    }
    EXPECT_LT(least, -8.0f) << "the error spans too little of its bound";
    EXPECT_GT(most, 8.0f) << "the error spans too little of its bound";
    EXPECT_EQ(errors(9), first) << "the same seed judges the same";
    EXPECT_NE(errors(10), first);
}

namespace
{
// The changes of `after` from `before`, one a button.
int ChangedButtons(uint32_t before, uint32_t after)
{
    int count = 0;
    for (uint32_t bits = before ^ after; bits != 0; bits &= bits - 1)
        ++count;
    return count;
}
}  // namespace

// Whatever the fighter asks for, at most six buttons change in any second
// (a press and a release a change each), a roll goes before the trigger, and
// both ways are never held.
TEST(KyPersonFingersTest, AtMostSixButtonsChangeInAnySecondTheRollFirst)
{
    L limits;
    limits.Reset(2);
    const PF::View seen = FighterScene();
    PF::View acted;
    uint32_t held = 0, state = 12345;
    std::vector<int> changes;
    for (int tick = 0; tick < 1200; ++tick)
    {
        state = state * 1664525u + 1013904223u;
        uint32_t wanted = (state >> 8) & 0x7Fu;
        if ((wanted & PF::kLeft) != 0)
            wanted &= ~PF::kRight;
        limits.Notice(seen, acted);
        const uint32_t now = limits.Limit(wanted, held);
        EXPECT_FALSE((now & PF::kLeft) != 0 && (now & PF::kRight) != 0) << "both ways at tick " << tick;
        changes.push_back(ChangedButtons(held, now));
        held = now;
    }
    int busiest = 0;
    for (size_t first = 0; first + L::kTicksPerSecond <= changes.size(); ++first)
    {
        int second = 0;
        for (size_t tick = first; tick < first + L::kTicksPerSecond; ++tick)
            second += changes[tick];
        EXPECT_LE(second, int(L::kChangesPerSecond)) << "in the second from tick " << first;
        busiest = std::max(busiest, second);
    }
    EXPECT_EQ(busiest, int(L::kChangesPerSecond)) << "the fingers never reach their pace";

    // A full second of changes spent: nothing changes until the oldest is a
    // second old; then the roll goes down before the trigger comes up.
    limits.Reset(2);
    held = 0;
    limits.Notice(seen, acted);
    held = limits.Limit(PF::kShoot | PF::kUp | PF::kGrenade | PF::kJump | PF::kRight, held);
    limits.Notice(seen, acted);
    held = limits.Limit(PF::kJump | PF::kLeft, held);
    ASSERT_EQ(held, uint32_t(PF::kJump | PF::kShoot | PF::kUp | PF::kGrenade)) << "the right let go of, no left yet";
    for (uint32_t tick = 2; tick < L::kTicksPerSecond; ++tick)
    {
        limits.Notice(seen, acted);
        EXPECT_EQ(limits.Limit(PF::kDodge, held), held) << "changed at tick " << tick;
    }
    limits.Notice(seen, acted);
    held = limits.Limit(PF::kDodge, held);
    EXPECT_NE(held & PF::kDodge, 0u) << "the roll is not the first change made";
}

// The script's fight "as person" plays through those limits: an enemy that
// comes on screen is not shot at for a quarter of a second, the device sees
// at most six changes a second, and everything it held is let go of at the end.
TEST(KyPersonFightTest, AFightAsPersonWaitsItsReactionAndChangesFewButtonsASecond)
{
    static std::vector<std::string> inputs;
    static PF::View scene;
    static bool top = false;
    inputs.clear();
    top = false;
    KyGameScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("fight pad0 0 PostLevelV2Menu 60 as person\n", error)) << error;
    ASSERT_TRUE(script.GetSteps()[0].m_person);
    script.SetWhereTest([](const std::string& name) { return top && name == "PostLevelV2Menu"; },
                        [] { return std::string(); });
    script.SetInputHook([](int32_t, const KyGameScript::Action& action, bool down) {
        inputs.push_back(std::string(down ? "down " : "up ") + action.m_name);
    });
    script.SetSenseHook([](int32_t, PF::View& view) { view = scene; });
    scene = FighterScene();
    scene.facingLeft = true;
    scene.enemies = {{-6.0f, 5.0f, 7}, {-7.0f, 5.0f, 8}};
    std::vector<size_t> after;
    for (uint32_t tick = 0; tick < L::kReactionTicks; ++tick)
    {
        script.Update(1u);
        after.push_back(inputs.size());
    }
    // Before he has noticed them he only walks, looking.
    for (const std::string& input : inputs)
        EXPECT_TRUE(input == "down right" || input == "up right") << ::testing::PrintToString(inputs);
    for (int tick = 0; tick < 600; ++tick)
    {
        script.Update(1u);
        after.push_back(inputs.size());
    }
    bool shot = false;
    for (const std::string& input : inputs)
        shot = shot || input == "up shoot";
    EXPECT_TRUE(shot) << "no shot fired: " << ::testing::PrintToString(inputs);
    for (size_t tick = L::kTicksPerSecond; tick < after.size(); ++tick)
        EXPECT_LE(after[tick] - after[tick - L::kTicksPerSecond], L::kChangesPerSecond) << "at tick " << tick;
    top = true;
    script.Update(1u);
    EXPECT_TRUE(script.IsDone()) << script.GetFailure() << " step " << script.GetNextStep() << " top " << top;
    int balance = 0;
    for (const std::string& input : inputs)
        balance += input.compare(0, 5, "down ") == 0 ? 1 : -1;
    EXPECT_EQ(balance, 0) << ::testing::PrintToString(inputs);
}

// A place out of sight whose arrow swings round the level's far side (now
// right, now left) keeps a person walking the way he took; he turns back only
// once it has lain the other way for a while. Near, he follows it at once.
TEST(KyPersonWayTest, APlaceFarOffThatSwingsSidesKeepsTheWayTaken)
{
    PF fighter;
    fighter.Reset(4);
    fighter.SetPerson(true);
    PF::View view = FighterScene();
    view.hasPost = true;
    view.postReach = 1.5f;
    view.post = {20.0f, 5.0f};
    for (int tick = 0; tick < 10; ++tick)
        ASSERT_NE(fighter.Decide(view) & PF::kRight, 0u);
    view.post = {-20.0f, 5.0f};
    for (uint32_t tick = 1; tick < PF::kTurnBackTicks; ++tick)
        ASSERT_NE(fighter.Decide(view) & PF::kRight, 0u) << "turned back after " << tick << " ticks";
    uint32_t held = 0;
    for (int tick = 0; tick < 5; ++tick)
        held = fighter.Decide(view);
    EXPECT_NE(held & PF::kLeft, 0u) << "never turned back";
    view.post = {5.0f, 5.0f};
    EXPECT_NE(fighter.Decide(view) & PF::kRight, 0u) << "a place near is not followed at once";

    PF fighter2;
    fighter2.Reset(4);
    view.post = {20.0f, 5.0f};
    fighter2.Decide(view);
    view.post = {-20.0f, 5.0f};
    EXPECT_NE(fighter2.Decide(view) & PF::kLeft, 0u) << "the fighter that sees the level turns at once";
}
