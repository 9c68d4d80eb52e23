// The hunter pack: the figure eight of the hover, the dash that arrives, the
// directionless hover that stays a number, the pack's turn-taking (staggered
// slots, a ninth hunter on the first slot, orbits after attack runs, no
// orders while one moves, a wholly idle large pack still starts), the pass
// interval, the attack run stopped at the ground, the snapshot and the
// shipped drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "engine/anim/KyMemoryInputStream.h"
#include "game/actors/machines/KyMachines_local.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "game/actors/KyGameEntityUtils_lists.h"
#include "game/actors/machines/KyHunterAiComponent.h"
#include "game/actors/machines/KyHunterStateMachineComponent.h"
#include "game/actors/machines/KyHunterTargetOrganizer.h"
#include "game/components/KyGraphicComponent.h"
#include "game/flow/KyGameComponentUtils.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/engine/ui/KyMenuAnimData.h"
#include "tests/game/actors/KyClipTestSupport.h"

using Hunter = KyHunterStateMachineComponent;
using Organizer = KyHunterTargetOrganizer;

namespace
{
constexpr float kHunterDt = 1.0f / 60.0f;

class HunterTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
    }

    // The extra elements go between the collision and the tunables, which is how the drawing test
    // adds a graphic. The default place is (0, -5), and the tests that pass no position count on
    // it.
    KyEntity* MakeHunter(const std::string& settings, const Math::KyVector2& at = {0.0f, -5.0f},
                         const std::string& tunables = "", const std::string& extra = "")
    {
        KyEntity* hunter = Build("<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation>"
                                 "</body><shapes><shape><primary>true</primary><category>enemycollide</category>"
                                 "<type>circle</type><radius>0.3</radius></shape></shapes></collision>" +
                                     extra + "<tunablevars serial='5'>" + tunables + "</tunablevars>" +
                                     "<hunterstatemachine serial='6'>" + settings +
                                     "</hunterstatemachine><hunterai serial='7'/>",
                                 at);
        auto* health = new KyEntityTest::RecordingComponent("health", 10);
        // This stub stands in for real health: it reports the hunter alive by handling
        // HealthIsAlive and leaves other messages unhandled.
        health->m_onMessage = [](KyEntityMessage& message) {
            return int32_t(message.GetId() == KyHash::Compute("HealthIsAlive") ? kMsgResultHandled
                                                                                : kMsgResultNotHandled);
        };
        hunter->AddComponent(health);
        return hunter;
    }
    // A living player character for the hunters to choose.
    KyEntity* MakePlayer(const Math::KyVector2& at)
    {
        // The player has no collision or other built component; the health stub added below is
        // what makes it a target.
        KyEntity* player = Build("", at);
        auto* health = new KyEntityTest::RecordingComponent("health", 10);
        const KyEntityHandle handle = player->GetHandle();
        // The handle is captured by value because the lambda outlives this function's locals.
        health->m_onMessage = [handle](KyEntityMessage& message) {
            if (message.GetId() == KyHash::Compute("FindFbiTargetEntities"))
            {
                // The query carries a pointer to the asker's list, and the player adds itself to
                // it. A null list is skipped, yet the message still counts as handled.
                if (auto* list = message.GetArgument<KyFbiTargetCandidateList*>())
                    list->push_back({handle, 1});
                return int32_t(kMsgResultHandled);
            }
            return int32_t(message.GetId() == KyHash::Compute("HealthIsAlive") ? kMsgResultHandled
                                                                                : kMsgResultNotHandled);
        };
        player->AddComponent(health);
        // The target query goes out to subscribers, so without this the player would not be
        // offered as a candidate.
        KyEntityMgr::GetInstance()->SubscribeToMsg(handle, KyHash::Compute("FindFbiTargetEntities"));
        return player;
    }
    static Hunter* MachineOf(KyEntity* hunter) { return hunter->GetComponent<Hunter>(); }
    static KyHunterAiComponent* AiOf(KyEntity* hunter) { return hunter->GetComponent<KyHunterAiComponent>(); }
    static std::string Top(Hunter* machine)
    {
        // A machine without a state gives a null name, and building a std::string from null is
        // undefined, so it becomes an empty string.
        return machine->GetTopStateName() != nullptr ? machine->GetTopStateName() : "";
    }
    // The message goes straight to the AI component, not through the entity, so the hunter's other
    // components do not see it.
    static void PostTick(KyEntity* hunter, float dt)
    {
        KyEntityMessage message(KyHash::Compute("PostTick"));
        message.SetArgument(dt);
        message.SetResult(false);
        AiOf(hunter)->HandleMessage(message);
    }
    // One frame of the hunter: physics, then the components and post-tick.
    void Frame(KyEntity* hunter)
    {
        Step();
        // The machine ticks before the AI, so a move that the AI orders in one frame is first
        // acted on by the machine in the next.
        MachineOf(hunter)->Tick(kHunterDt);
        AiOf(hunter)->Tick(kHunterDt);
        PostTick(hunter, kHunterDt);
    }
};

TEST_F(HunterTest, TheHoverTracesAFigureEightTwiceAsWideAsHigh)
{
    const Math::KyVector2 anchor(3.0f, -2.0f);
    const float r = 0.5f;
    for (float phase : {0.0f, 0.7853982f, 1.5707964f, 3.1415927f, 4.712389f})
    {
        // At a quarter of pi, for example, x is 3 + 0.7071 * 2 * 0.5 = 3.7071 and y is -2 + 1 *
        // 0.5 = -1.5: x runs once round while y goes up and down twice.
        const Math::KyVector2 p = Hunter::FigureEight(anchor, r, phase);
        EXPECT_NEAR(p.x, anchor.x + std::cos(phase) * 2.0f * r, 1e-5f) << phase;
        EXPECT_NEAR(p.y, anchor.y + std::sin(2.0f * phase) * r, 1e-5f) << phase;
    }
    // Over a lap the body stays within the eight's box round the anchor.
    KyEntity* hunter = MakeHunter("<hover><range>0.5</range><speed>6</speed><cycletime>1</cycletime></hover>",
                                  {0.0f, -5.0f});
    float minX = 1e9f, maxX = -1e9f;
    // At 60 frames a second this is three seconds, long enough to meet both ends of the eight.
    for (int32_t i = 0; i < 180; ++i)
    {
        Frame(hunter);
        minX = std::min(minX, hunter->GetPosition().x);
        maxX = std::max(maxX, hunter->GetPosition().x);
        // The height may differ from the anchor by the range of 0.5, with 0.1 of slack for the
        // body overshooting its path.
        EXPECT_NEAR(hunter->GetPosition().y, -5.0f, 0.6f);
    }
    // The ideal path spans four times the range, 2.0 from side to side. The body chases a moving
    // point and may cut the ends, hence the low lower bound; the upper one allows 0.2 of
    // overshoot.
    EXPECT_GT(maxX - minX, 1.2f) << "about twice the range to each side";
    EXPECT_LT(maxX - minX, 2.2f);
}

TEST_F(HunterTest, AHoverWithoutRangeOrSpeedStaysANumber)
{
    // A zero range shrinks the eight to its anchor, so the way to the goal can have no length and
    // no direction; a zero speed is tried alone and together with it.
    for (const char* settings : {"<hover><range>0</range></hover>", "<hover><speed>0</speed></hover>",
                                 "<hover><range>0</range><speed>0</speed></hover>"})
    {
        KyEntity* hunter = MakeHunter(settings);
        for (int32_t i = 0; i < 30; ++i)
            Frame(hunter);
        // A NaN that once got into the velocity would stay in the position, so checking after the
        // last frame is enough.
        const Math::KyVector2 at(hunter->GetPosition().x, hunter->GetPosition().y);
        EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y)) << settings;
        EXPECT_NEAR(at.x, 0.0f, 1.01f) << settings;
    }
    // The length starts at 1 to show that the function writes it. A zero vector must give length 0
    // and a zero direction, where a plain division would give 0/0.
    float length = 1.0f;
    const Math::KyVector2 none = Hunter::UnitOrZero(Math::KyVector2(0.0f, 0.0f), length);
    EXPECT_EQ(length, 0.0f);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
}

TEST_F(HunterTest, ADashArrivesWithinASixtyFourthAndHoversThere)
{
    KyEntity* hunter = MakeHunter("<dash><speed>6</speed><minspeed>1</minspeed><slowmaxdist>2</slowmaxdist>"
                                  "<slowmindist>0.25</slowmindist></dash><skipturnanim>true</skipturnanim>"
                                  "<evade><sprint>0</sprint></evade>",
                                  {0.0f, -5.0f});
    Hunter* machine = MachineOf(hunter);
    machine->Tick(kHunterDt);
    // The goal is about 4.12 units from the start at (0, -5), well beyond the one unit that the
    // hover takes in without a dash.
    const Math::KyVector2 goal(4.0f, -6.0f);
    machine->MoveTo(KyEntityHandle(), goal);
    bool dashed = false;
    float closest = 1e9f;
    // The machine hovers before it dashes as well as after, so the loop waits for a hover that
    // follows a dash. The 600 frames, ten seconds, are the limit for a dash that does not arrive.
    for (int32_t i = 0; i < 600 && !(dashed && Top(machine) == "hover"); ++i)
    {
        Step();
        machine->Tick(kHunterDt);
        dashed = dashed || Top(machine) == "dash";
        const float dx = hunter->GetPosition().x - goal.x, dy = hunter->GetPosition().y - goal.y;
        // The least distance is kept over the whole flight because the hover that follows carries
        // the body away from the goal again.
        closest = std::min(closest, std::sqrt(dx * dx + dy * dy));
    }
    EXPECT_TRUE(dashed);
    EXPECT_EQ(Top(machine), "hover") << "arrived, closest " << closest;
    // The position is sampled once a frame, and at the full speed of 6 a frame covers 0.1, which
    // is the slack given here.
    EXPECT_LT(closest, Hunter::kArriveDistance + 0.1f);
    EXPECT_FLOAT_EQ(machine->GetAnchor().x, goal.x) << "the goal becomes the anchor";
    // Arriving must clear the request, or the hover would set off again for a goal it has already
    // reached.
    EXPECT_FALSE(machine->IsMoveRequested());
}

TEST_F(HunterTest, AGoalWithinOneUnitIsTakenIntoTheHover)
{
    KyEntity* hunter = MakeHunter("");
    Hunter* machine = MachineOf(hunter);
    machine->Tick(kHunterDt);
    // From (0, -5) this goal is about 0.71 away, under one unit, so a single tick moves the anchor
    // and clears the request without a dash.
    machine->MoveTo(KyEntityHandle(), Math::KyVector2(0.5f, -5.5f));
    machine->Tick(kHunterDt);
    EXPECT_EQ(Top(machine), "hover");
    EXPECT_FALSE(machine->IsMoveRequested());
    EXPECT_FLOAT_EQ(machine->GetAnchor().x, 0.5f);
}

TEST_F(HunterTest, AttackRunsTurnIntoOrbitsByTheBaseChance)
{
    struct Case
    {
        // Attack runs made since the last orbit.
        uint32_t runs;
        // The random draw, passed in so that the decision can be tested without a generator.
        float u;
        bool attack;
    };
    // Base 0.5: always an attack after an orbit, even odds after one run,
    // always an orbit after two, whatever the draw.
    const Case cases[] = {{0, 0.0f, true},  {0, 1.0f, true},  {1, 0.49f, false}, {1, 0.5f, true},
                          {2, 0.0f, false}, {2, 0.99f, false}, {2, 1.0f, false},  {3, 1.0f, false}};
    // After one run 0.49 gives an orbit and exactly 0.5 an attack, so the boundary belongs to the
    // attack. The draw of 1.0 after two runs guards the top end, where a plain comparison with a
    // threshold of 1 would let an attack through.
    for (const Case& c : cases)
        EXPECT_EQ(Organizer::DecideAttack(c.runs, 0.5f, c.u), c.attack) << c.runs << " runs, u " << c.u;
}

TEST_F(HunterTest, OrdersGoOutOnlyWhenThePackMayStart)
{
    struct Case
    {
        // Hunters free to take an order.
        uint32_t idle;
        // Hunters still moving on an earlier order.
        uint32_t busy;
        bool assign;
    };
    // With nobody moving, packs of 3, 7 and 8 may start. With one moving, 3 idle must wait, and 4
    // idle wait beside 4. Six idle may go beside 3 but not beside 10, so the number of idle
    // hunters does not decide it alone.
    const Case cases[] = {{3, 0, true},  {3, 1, false}, {7, 0, true}, {8, 0, true},
                          {6, 3, true},  {4, 4, false}, {12, 4, true}, {6, 10, false}};
    for (const Case& c : cases)
        EXPECT_EQ(Organizer::MayAssign(c.idle, c.busy), c.assign) << c.idle << " idle, " << c.busy << " moving";
}

TEST_F(HunterTest, APassStaggersThePackBySlotAndANinthHunterTakesTheFirstSlot)
{
    // The fixed seed makes the pass's random choices repeatable.
    KyRandNumManager::GetInstance()->SetSeed(141u);
    std::vector<KyEntity*> pack;
    for (int32_t i = 0; i < 9; ++i)
        pack.push_back(MakeHunter("", {float(i) * 2.0f, -5.0f}, "<sequenceinterval>0.5</sequenceinterval>"));
    KyHunterTargetOrganizer organizer(0.5f, 0.5f);
    EXPECT_TRUE(organizer.Run());
    ASSERT_EQ(organizer.GetHunters().size(), 9u);
    // The slots are not dealt in list order, so the delays are copied and sorted before the
    // comparison with 0, 0.5 and so on up to 3.5. Sorting a copy leaves the organizer's own list
    // in order for the check of the ninth.
    std::vector<float> delays;
    for (size_t i = 0; i < 8; ++i)
        delays.push_back(organizer.GetHunters()[i].delay);
    std::sort(delays.begin(), delays.end());
    for (size_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(delays[i], 0.5f * float(i)) << "slot " << i;
    // There are eight slots, so the ninth entry shares the delay of entry 0, whatever slot that
    // one drew.
    EXPECT_FLOAT_EQ(organizer.GetHunters()[8].delay, organizer.GetHunters()[0].delay);
    // Each hunter got its order and its delay.
    for (size_t i = 0; i < 9; ++i)
    {
        const KyHunterAiComponent* ai = AiOf(organizer.GetHunters()[i].hunter.Get());
        // None of these hunters has made a run, and with zero runs DecideAttack answers attack for
        // both ends of the draw.
        EXPECT_EQ(ai->GetOrder(), KyHunterAiComponent::kOrderAttack) << "a first order is an attack run";
        // The timer starts at the slot's delay, which is what spreads the pack's departures in
        // time.
        EXPECT_FLOAT_EQ(ai->GetOrderTimer(), organizer.GetHunters()[i].delay);
    }
}

TEST_F(HunterTest, AnIdleHunterRunsAPassEveryEighthOfASecondWhileOneMoves)
{
    // The player is 27 units from the second hunter, far enough for its attack to need a real
    // move.
    MakePlayer({30.0f, -5.0f});
    KyEntity* first = MakeHunter("<skipturnanim>true</skipturnanim>", {0.0f, -5.0f});
    KyEntity* second = MakeHunter("<skipturnanim>true</skipturnanim>", {3.0f, -5.0f});
    // The second is told to attack at once and flies off at the player.
    KyEntityMessage apply(KyHash::Compute("HunterTargetOrganizer.ApplyTargets"));
    // An attack with no delay. The message holds a pointer to this struct, so it has to live until
    // HandleMessage has returned.
    KyHunterTargetOrganizer::tApplyTargetInfo info{true, 0.0f};
    apply.SetArgument<const KyHunterTargetOrganizer::tApplyTargetInfo*>(&info);
    AiOf(second)->HandleMessage(apply);
    // Handling the message stores the order; this tick finds its timer run out and starts the
    // move.
    AiOf(second)->Tick(kHunterDt);
    ASSERT_EQ(AiOf(second)->GetMode(), KyHunterAiComponent::kModeMoving);
    // The first waits out its first half second, then tries every 1/8 s;
    // with one hunter moving no pass hands out an order.
    KyHunterAiComponent* ai = AiOf(first);
    // 128 ticks of 1/64 s are two seconds. Less the first half second that leaves 1.5 s, or 12
    // passes at 1/8 s, and 13 if one falls on the very start. Both 1/64 and 1/8 are exact in
    // binary, so no rounding shifts the count.
    for (int32_t i = 0; i < 128; ++i)
    {
        ai->Tick(1.0f / 64.0f);
        PostTick(first, 1.0f / 64.0f);
    }
    EXPECT_GE(ai->GetPassCount(), 12u);
    EXPECT_LE(ai->GetPassCount(), 13u);
    // With one hunter idle and one moving the passes run but may not assign, so the first is still
    // without an order.
    EXPECT_EQ(ai->GetOrder(), KyHunterAiComponent::kOrderNone);
    // The second has not been ticked since its start and physics has not been stepped, so it
    // counts as moving throughout the two seconds.
    EXPECT_EQ(AiOf(second)->GetMode(), KyHunterAiComponent::kModeMoving);
}

// A player standing beyond the ground: the attack run stops where the
// hunter's round body would first meet the ground on its way there.
TEST_F(HunterTest, AnAttackRunThroughTheGroundStopsWhereTheBodyWouldMeetIt)
{
    BuildGround(-20.0f, 20.0f, 0.0f);
    // As y grows downwards, the player at 5 is under the ground at 0 and the straight way from the
    // hunter at -5 must cross it.
    MakePlayer({4.0f, 5.0f});
    // Zero target ranges take the random offset off the goal, so the run is aimed at the player's
    // own position.
    KyEntity* hunter = MakeHunter("<skipturnanim>true</skipturnanim>", {0.0f, -5.0f},
                                  "<targetrangex>0</targetrangex><targetrangey>0</targetrangey>");
    KyEntityMessage apply(KyHash::Compute("HunterTargetOrganizer.ApplyTargets"));
    KyHunterTargetOrganizer::tApplyTargetInfo info{true, 0.0f};
    apply.SetArgument<const KyHunterTargetOrganizer::tApplyTargetInfo*>(&info);
    AiOf(hunter)->HandleMessage(apply);
    AiOf(hunter)->Tick(kHunterDt);
    ASSERT_EQ(AiOf(hunter)->GetMode(), KyHunterAiComponent::kModeMoving);
    const Math::KyVector2 goal = MachineOf(hunter)->GetMoveTarget();
    // The centre of a body of radius 0.3 that touches ground at 0 is at -0.3. That is 4.7 of the
    // 10 units down to the player, so x has covered 0.47 of its 4 units, 1.88.
    EXPECT_NEAR(goal.y, -0.3f, 1e-3f) << "the body rests on the ground";
    EXPECT_NEAR(goal.x, 4.0f * 0.47f, 1e-3f) << "along its way towards the player";
}

TEST_F(HunterTest, TheSnapshotCarriesTheAnchorAndTheOrderedMove)
{
    KyEntity* hunter = MakeHunter("", {1.0f, -5.0f});
    Hunter* machine = MachineOf(hunter);
    machine->Tick(kHunterDt);
    auto snapshot = [](Hunter* from) {
        KyMemoryOutputStream out;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // be used in a lambda that returns a vector.
        EXPECT_TRUE(from->ToSnapshot(out, 0));
        // The bytes are copied out because the stream's buffer ends with the lambda.
        return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
    };
    const std::vector<uint8_t> idle = snapshot(machine);
    // One byte of serial, one of flags and 3 * 4 bytes of floats make 14.
    EXPECT_EQ(idle.size(), 14u) << "serial, flags and three floats";
    ASSERT_GE(idle.size(), 2u);
    EXPECT_EQ(idle[1], 0u);
    machine->MoveTo(KyEntityHandle(), Math::KyVector2(6.0f, -4.0f));
    const std::vector<uint8_t> moved = snapshot(machine);
    // The ordered move adds its target as two more floats, 14 + 8 = 22, and sets the lowest flag
    // in the second byte.
    ASSERT_EQ(moved.size(), 22u);
    EXPECT_EQ(moved[1], 1u);

    KyEntity* copy = MakeHunter("", {1.0f, -5.0f});
    Hunter* remote = MachineOf(copy);
    auto apply = [&](const std::vector<uint8_t>& data) {
        // The serial byte is skipped because FromSnapshot expects its stream to start at the
        // flags.
        KyMemoryInputStream in(data.data() + 1, uint32_t(data.size() - 1));
        return remote->FromSnapshot(in);
    };
    EXPECT_FALSE(apply(moved)) << "a local hunter keeps its own values";
    EXPECT_FALSE(remote->IsMoveRequested());
    // The same bytes are refused before this line and taken after it, so the authority state alone
    // makes the difference.
    copy->SetAuthorityState(kEntityAuthorityRemote);
    EXPECT_TRUE(apply(moved));
    EXPECT_TRUE(remote->IsMoveRequested());
    EXPECT_FLOAT_EQ(remote->GetMoveTarget().x, 6.0f);
    EXPECT_FLOAT_EQ(remote->GetAnchor().x, machine->GetAnchor().x);
}
}  // namespace

namespace
{
// The shipped drawing: the clip "hunter" of anim/machines with every pose the
// states play; its turn holds on its last frame, where the turn is over.
class HunterDrawingTest : public HunterTest
{
protected:
    void SetUp() override
    {
        // The base registers the component types first; the clip support is then ready before the
        // resources are scanned and the drawing is loaded.
        HunterTest::SetUp();
        m_clips.Init();
        // The path is built from the source directory, so the shipped data is found whatever the
        // working directory of the test run.
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        KyMenuAnimData::AddFile("anim/machines", "machines");
    }
    void TearDown() override
    {
        // The entities go first, since their graphics still refer to clips and resources that the
        // following lines take down.
        ComponentCollisionFixture::TearDown();
        m_clips.Shutdown();
        KyResourceManager::GetInstance()->ClearResources();
        KyVxaReferenceTable::DestroyInstance();
    }
    KyClipTestBuilder m_clips;
};

TEST_F(HunterDrawingTest, TheShippedDrawingHasEveryPoseAndItsTurnEnds)
{
    KyEntity* hunter = MakeHunter("", {0.0f, -5.0f}, "", "<graphic><asset>hunter</asset></graphic>");
    const KyGraphicComponent* graphic = hunter->GetComponent<KyGraphicComponent>();
    ASSERT_NE(graphic, nullptr);
    // Fatal, because the loop below steps this clip through the pointer.
    ASSERT_NE(graphic->GetClip(), nullptr) << "anim/machines holds \"hunter\"";
    for (const char* label : {"idle", "turn", "landing1", "die"})
        EXPECT_TRUE(graphic->HasLabel(label)) << label;
    // A target behind it: the hover turns, and the turn ends with the body flipped.
    KyEntity* player = MakePlayer({-6.0f, -5.0f});
    Hunter* machine = MachineOf(hunter);
    machine->Tick(kHunterDt);
    // The goal is half a unit away, so the machine stays in its hover and has to turn there. The
    // turn animation is not skipped in this hunter's settings, so the body flips only once the
    // clip has played it.
    machine->MoveTo(player->GetHandle(), Math::KyVector2(-0.5f, -5.0f));
    // The sign of the x scale is the facing, so a finished turn gives the same size with the other
    // sign.
    const float before = hunter->GetScale().x;
    for (int32_t i = 0; i < 60; ++i)
    {
        Frame(hunter);
        // Frame runs physics, the machine and the AI but does not advance the drawing, so the
        // figure's clip is moved on by hand; otherwise the turn would not reach its last frame.
        graphic->GetClip()->GetChildByName("guy").NextFrame();
    }
    EXPECT_FLOAT_EQ(hunter->GetScale().x, -before) << "faces the target after the turn";
}
}  // namespace
