// The arena wall on a level 1000 units wide with flat ground (its top at y 70):
// walls made from templates, their spawn data answered by a stand-in
// objective that also answers the objective questions the wall asks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyAABB.h"
#include "engine/entity/KyEntityTemplate.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/actors/KyArenaWallStateMachineComponent.h"
#include "game/level/KyLevelUtils.h"
#include "game/camera/KyCameraMessages.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/engine/physics/KyCollisionTestSupport.h"
#include "tests/game/level/KyLevelTestSupport.h"
#include "tests/game/objective/KyObjectiveTestSupport.h"

namespace
{
using Wall = KyArenaWallStateMachineComponent;
// The ground box is centred at y 60 with a half height of 10, which puts its top at 60 + 10 = 70.
// MakeWall sets the walls down at this y.
constexpr float kGroundTop = 70.0f;

uint32_t H(const char* name) { return KyHash::Compute(name); }

class ArenaWallTest : public KyPhysicsTest::CollisionFixture
{
protected:
    void SetUp() override
    {
        CollisionFixture::SetUp();
        // The types have to be registered before MakeWall fills an entity from XML, which names
        // its components by tag.
        KyGameComponentUtils::RegisterComponentTypes();
        b2Body* ground = MakeBody({0.0f, 0.0f}, false);
        // The box runs from x -20 to 1020, past both ends of the level, so a wall near the seam
        // still has ground under it.
        m_physics->AddFixtureByDefinition(Box(520.0f, 10.0f, {500.0f, 60.0f}), ground);
        m_level = new KyLevel(nullptr, nullptr, nullptr, KyEntityMgr::GetInstance(), nullptr, nullptr, 1);
        m_level->AddLevelPlaneRoot(0, KyLevelTest::MakePlaneRoot(1, 1000.0f, 1, 100.0f).Get(), "",
                                   KyLevelPlaneSettings(), true, 1);
        m_level->UpdateLevelRange();
        KyLevelUtils::SetCurrentLevel(m_level.Get());
        m_objective = std::make_unique<KyObjectiveTest::Listener>();
        for (const char* name : {"QueryArenaWallSpawnData", "IsObjectiveCurrentlyActive", "QueryNumObjectivesCompleted",
                                 "CompletedEnoughObjectivesToExtract", "UpdateCompass", "CollectObjectiveRelatedEnemies"})
            m_objective->Listen(name);
        // Most answers are written through a pointer in the message, while the extract question
        // gets its bool as the argument itself. The spawn query counts as handled even when
        // m_answerSpawn is false; its data is then left as the wall sent it.
        m_objective->m_onMessage = [this](KyEntityMessage& message) {
            if (message.GetId() == H("QueryArenaWallSpawnData") && m_answerSpawn)
                *message.GetArgument<KyArenaWallMessage::SpawnData*>() = m_spawn;
            else if (message.GetId() == H("IsObjectiveCurrentlyActive"))
                *message.GetArgument<bool*>() = m_objectiveActive;
            else if (message.GetId() == H("QueryNumObjectivesCompleted"))
                *message.GetArgument<int32_t*>() = m_completed;
            else if (message.GetId() == H("CompletedEnoughObjectivesToExtract"))
                message.SetArgument<bool>(m_enough);
            return int32_t(kMsgResultHandled);
        };
    }
    void TearDown() override
    {
        // The walls clear their compass as they go, which the stand-in hears.
        for (const KyEntityHandle& handle : m_entities)
            if (KyEntity* entity = handle.Get(); entity != nullptr && entity->IsAlive())
                entity->Destroy();
        m_objective->m_entity->Destroy();
        m_objective.reset();
        // The current level was set from a raw pointer, so it is cleared before m_level lets go of
        // the level.
        KyLevelUtils::SetCurrentLevel(nullptr);
        m_level = nullptr;
        CollisionFixture::TearDown();
        KyGameComponentUtils::UnregisterComponentTypes();
    }
    // A wall of the settings (XML children of the component) made at x on
    // the ground; with spawn data it is told rest x and crush x.
    Wall* MakeWall(const std::string& settings, float x, bool spawnData = true, float rest = 0.0f, float crush = 0.0f)
    {
        // A static terrain box, half a unit wide and three units high. The wall component has
        // serial 3, which becomes the first byte of its state snapshots.
        const std::string text = "<template><entity><graphic serial='1'/>"
                                 "<collision serial='2'><body><dynamic>false</dynamic></body><shapes><shape>"
                                 "<primary>true</primary><category>terrain</category><type>box</type>"
                                 "<center><x>0</x><y>-1.5</y></center><halfextent><x>0.25</x><y>1.5</y></halfextent>"
                                 "</shape></shapes></collision><arenawallstatemachine serial='3'>" +
                                 settings + "</arenawallstatemachine></entity></template>";
        KyEntityTemplate entityTemplate("arenawall");
        entityTemplate.CopyData(text.c_str(), uint32_t(text.size()));
        auto* entity = new KyEntity();
        // The handle is kept so that TearDown can destroy the wall; a handle also copes with a
        // wall that is already gone.
        m_entities.push_back(entity->GetHandle());
        EXPECT_TRUE(entityTemplate.PopulateEntity(entity));
        // The position and the spawn answer must be in place before InitializeComponents, because
        // the wall asks for its spawn data while it is being initialised.
        entity->SetPosition(x, kGroundTop);
        m_answerSpawn = spawnData;
        m_spawn.first = rest;
        m_spawn.second = crush;
        entity->InitializeComponents();
        // The answer is switched off again, so a later query from this or another wall does not
        // pick up these numbers.
        m_answerSpawn = false;
        return entity->GetComponent<Wall>();
    }
    static float X(Wall* wall) { return wall->GetEntity()->GetPosition().x; }
    // One whole frame for a wall: its Tick, then the PostTick message with the same dt. A test
    // that calls wall->Tick directly leaves out the second half.
    static void Tick(Wall* wall, float dt = 1.0f / 60.0f)
    {
        wall->Tick(dt);
        KyEntityMessage post(H("PostTick"));
        post.SetArgument<float>(dt);
        post.SetResult<bool>(false);
        wall->HandleMessage(post);
    }
    // Ticks until the wall's top state is the one named (at most limit ticks).
    static bool TickUntil(Wall* wall, const char* state, float dt = 1.0f / 60.0f, int limit = 600)
    {
        // The state is looked at before each tick, so a wall already in the wanted state is not
        // moved. With the default values the loop covers 600 / 60 = 10 seconds.
        for (int i = 0; i < limit; ++i)
        {
            if (std::string(wall->GetStateName()) == state)
                return true;
            Tick(wall, dt);
        }
        // The last tick of the loop has not been looked at yet, hence one more comparison.
        return std::string(wall->GetStateName()) == state;
    }
    static int32_t Send(Wall* wall, KyEntityMessage& message) { return wall->HandleMessage(message); }

    KySmartPointer<KyLevel> m_level;
    std::unique_ptr<KyObjectiveTest::Listener> m_objective;
    KyArenaWallMessage::SpawnData m_spawn;
    // True just while MakeWall initialises a wall that is to be told its targets.
    bool m_answerSpawn = false;
    bool m_objectiveActive = false;
    bool m_enough = false;
    // Tests may set this outside the speed table's range on purpose, to see the index clamped.
    int32_t m_completed = 0;
};

TEST_F(ArenaWallTest, PushingWallsNarrowTheAreaOnTheirSideAndKeepRoomOpen)
{
    Wall* left = MakeWall("<leftwall>true</leftwall>", 10.0f, true, 10.0f);
    Wall* right = MakeWall("", 10.0f, true, 10.0f);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    // The walls take up their rest x in their first tick, so the queries have to come after it.
    Tick(left);
    Tick(right);
    ASSERT_TRUE(left->ArePushWallsActive());
    EXPECT_NEAR(left->GetPushX(), 10.0f, 1e-4f);
    // Both walls stand at 10. The left one moves 8..9 to 10..12: the near edge goes to the wall
    // and the far edge follows to keep 2 units of room. The right one cuts 5..12 to 5..10, but
    // 9..12 would be left with 1 unit, so its lower edge moves back to 8.
    struct Case
    {
        Wall* wall;
        Math::KyAABB in;
        Math::KyAABB out;
    } cases[] = {
        {left, {8, 0, 9, 2}, {10, 0, 12, 2}},
        {left, {11, 0, 20, 2}, {11, 0, 20, 2}},
        {right, {5, 0, 12, 2}, {5, 0, 10, 2}},
        {right, {9, 0, 12, 2}, {8, 0, 10, 2}},
    };
    for (Case& c : cases)
    {
        KyEntityMessage query(H("QueryPushWalls"));
        // The wall narrows the box in place through this pointer, so after the call c.in holds the
        // answer and is compared with c.out.
        query.SetArgument<Math::KyAABB*>(&c.in);
        EXPECT_EQ(Send(c.wall, query), kMsgResultHandled);
        EXPECT_NEAR(c.in.m_minX, c.out.m_minX, 1e-4f);
        EXPECT_NEAR(c.in.m_maxX, c.out.m_maxX, 1e-4f);
    }
    // Opened, the wall lets everything through but still answers.
    KyEntityMessage open(H("OpenArenaWall"));
    Send(right, open);
    Math::KyAABB box{5, 0, 12, 2};
    KyEntityMessage query(H("QueryPushWalls"));
    query.SetArgument<Math::KyAABB*>(&box);
    EXPECT_EQ(Send(right, query), kMsgResultHandled);
    // The same box was cut to 10 in the third case above, so an unchanged 12 shows that the opened
    // wall no longer limits the area.
    EXPECT_FLOAT_EQ(box.m_maxX, 12.0f);
}

TEST_F(ArenaWallTest, AnOrdinaryWallSlidesATenthOfTheWayButNoFasterThanItsSpeed)
{
    Wall* wall = MakeWall("<speed>5</speed><delay>0.5</delay>", 0.0f, true, 10.0f);
    Tick(wall);  // spawn: the body goes to the rest x, the picture stays
    EXPECT_NEAR(wall->GetPushX(), 10.0f, 1e-4f);
    EXPECT_NEAR(X(wall), 0.0f, 1e-4f);
    // A tenth of the 10 units would be a step of 1, but speed 5 allows 5 / 60, about 0.083, in
    // this tick, so the limit decides.
    ASSERT_TRUE(TickUntil(wall, Wall::kStateMove));
    // The move state took its first step on the tick it began.
    const float start = X(wall);
    EXPECT_NEAR(start, 5.0f / 60.0f, 1e-3f) << "the speed limit of one 60th of a second";
    // With dt 0.5 the limit grows to 5 * 0.5 = 2.5. A tenth of the remaining 9.917 is about 0.99,
    // so now the tenth decides.
    Tick(wall, 0.5f);
    EXPECT_NEAR(X(wall), start + 0.1f * (10.0f - start), 1e-3f) << "a tenth of the way within the 2.5 limit";
    EXPECT_NEAR(wall->GetPushX(), 10.0f, 1e-4f) << "the body stays at the rest x";
    // Each step leaves nine tenths of the gap, so it takes roughly 110 ticks to get within 1e-4 of
    // the rest x. The limit of 200 leaves room for that.
    ASSERT_TRUE(TickUntil(wall, Wall::kStateIdle, 0.5f, 200));
    EXPECT_NEAR(X(wall), 10.0f, 1e-4f);
}

TEST_F(ArenaWallTest, AnOrdinaryWallTakesTheShorterWayRoundTheLevel)
{
    // On a level 1000 wide, 998 to 2 is +4 across the seam. The speed of 100 allows 100 / 60,
    // about 1.67, in one tick, so it does not cut the step of 0.4.
    Wall* wall = MakeWall("<delay>0</delay><speed>100</speed>", 998.0f, true, 2.0f);
    ASSERT_TRUE(TickUntil(wall, Wall::kStateMove));
    EXPECT_NEAR(X(wall), 998.4f, 1e-3f) << "right by a tenth of +4, not left by a tenth of -96";
}

TEST_F(ArenaWallTest, TheLeftCheckpointWallAdvancesAtTheSpeedItsObjectivesAllow)
{
    // Three entries, picked by the number of completed objectives. The middle one is left empty to
    // show the default values.
    const std::string table = "<ischeckpoint>true</ischeckpoint><leftwall>true</leftwall><delay>0</delay>"
                              "<checkpointwallaccel>1</checkpointwallaccel><checkpointspeedparams>"
                              "<objective><maxspeed>6</maxspeed><catchupspeed>2</catchupspeed>"
                              "<keybotphasespeed>0</keybotphasespeed></objective>"
                              "<objective/>"
                              "<objective><maxspeed>12</maxspeed><catchupspeed>3</catchupspeed>"
                              "<keybotphasespeed>0</keybotphasespeed></objective>"
                              "</checkpointspeedparams>";
    Wall* wall = MakeWall(table, 100.0f, true, 200.0f, 230.0f);
    ASSERT_EQ(wall->GetSpeedTable().size(), 3u);
    EXPECT_FLOAT_EQ(wall->GetSpeedTable()[1].maxSpeed, 5.0f) << "an empty entry is all 5.0";
    // Index 7 is past the end of three entries and falls back to index 2; -3 below falls back to
    // index 0. Both read the table without a tick.
    m_completed = 7;
    EXPECT_FLOAT_EQ(wall->GetCheckpointSpeedParams().maxSpeed, 12.0f) << "7 completed clamps to the last entry";
    m_completed = -3;
    EXPECT_FLOAT_EQ(wall->GetCheckpointSpeedParams().maxSpeed, 6.0f);
    // Back to entry 0 before the wall moves, so the steps below run with max speed 6 and catch-up
    // speed 2.
    m_completed = 0;

    // The first step is taken on the tick the state begins: 100 + 6 * 0.5 = 103.
    ASSERT_TRUE(TickUntil(wall, Wall::kStateMove, 0.5f));
    // No objective active: the first step runs at the max speed and the mouth opens.
    EXPECT_NEAR(X(wall), 103.0f, 1e-3f);
    EXPECT_FLOAT_EQ(wall->GetCheckpointSpeed(), 6.0f);
    EXPECT_NEAR(wall->GetPushX(), 103.0f, 1e-3f) << "the checkpoint wall moves its body";
    // An objective active: the catch-up speed.
    m_objectiveActive = true;
    // The drop to the catch-up speed is immediate and not eased by the acceleration: 103 + 2 * 0.5
    // = 104.
    Tick(wall, 0.5f);
    EXPECT_NEAR(X(wall), 104.0f, 1e-3f);
    // The objective over: the speed rises from 2 by the acceleration only.
    m_objectiveActive = false;
    // The speed gains 1 * 0.5, from 2 to 2.5, and the step already uses the new speed: 104 + 2.5 *
    // 0.5 = 105.25.
    Tick(wall, 0.5f);
    EXPECT_FLOAT_EQ(wall->GetCheckpointSpeed(), 2.5f);
    EXPECT_NEAR(X(wall), 105.25f, 1e-3f);
    // With a keybotphasespeed of 0 this wall settles in idle at its rest x, although it was given
    // a crush x. The wall in the next test has no table and goes on to crush.
    ASSERT_TRUE(TickUntil(wall, Wall::kStateIdle, 0.5f, 400));
    EXPECT_NEAR(X(wall), 200.0f, 1e-3f) << "it never passes its rest x";
    EXPECT_NEAR(wall->GetEntity()->GetPosition().y, kGroundTop, 1e-3f);
}

TEST_F(ArenaWallTest, TheKeybotPhaseCrushesEachCatchOnceAndReturnsWhenEnoughObjectivesAreDone)
{
    // The wall starts 5 units short of its rest x, and the crush x lies 4 units past it. The high
    // acceleration keeps the speed-up from stretching the test.
    Wall* wall = MakeWall("<ischeckpoint>true</ischeckpoint><leftwall>true</leftwall><delay>0</delay>"
                          "<checkpointwallaccel>100</checkpointwallaccel>",
                          195.0f, true, 200.0f, 204.0f);
    ASSERT_TRUE(TickUntil(wall, Wall::kStateMoveToCrush, 0.1f));
    ASSERT_TRUE(TickUntil(wall, Wall::kStateCrush, 0.1f));
    EXPECT_NEAR(X(wall), 204.0f, 1e-3f);
    auto* victim = new KyEntity();
    m_entities.push_back(victim->GetHandle());
    const KyEntityHandle self = wall->GetEntityHandle();
    // A second contact with the same victim gets the same answer as the first. The trigger with 1
    // as its last argument is not taken by the crushing wall.
    EXPECT_EQ(KyTriggerMessage::Send(self, self, victim->GetHandle(), 0), kMsgResultHandled);
    EXPECT_EQ(KyTriggerMessage::Send(self, self, victim->GetHandle(), 0), kMsgResultHandled);
    EXPECT_EQ(KyTriggerMessage::Send(self, self, victim->GetHandle(), 1), kMsgResultNotHandled);
    // Ten ticks of 0.1 give the crush state one second to end by itself.
    ASSERT_TRUE(TickUntil(wall, Wall::kStateReturnFromCrush, 0.1f, 10));
    ASSERT_TRUE(TickUntil(wall, Wall::kStateMoveToCrush, 0.1f)) << "back at rest, not enough objectives: again";
    // The wall is on its way to crush again when this changes. It still finishes that crush, and
    // the answer counts once it is back at its rest x.
    m_enough = true;
    ASSERT_TRUE(TickUntil(wall, Wall::kStateReturnFromCrush, 0.1f));
    // Ten seconds is long enough for another round to begin, so an unchanged state shows that the
    // cycle has stopped.
    for (int i = 0; i < 100; ++i)
        Tick(wall, 0.1f);
    EXPECT_STREQ(wall->GetStateName(), Wall::kStateReturnFromCrush) << "it rests at its rest x";
    EXPECT_NEAR(X(wall), 200.0f, 1e-3f);
}

TEST_F(ArenaWallTest, TheTargetXIsTheRestXOnlyWhenTheObjectiveGaveIt)
{
    Wall* told = MakeWall("", 40.0f, true, 70.0f);
    Wall* untold = MakeWall("", 40.0f, false);
    EXPECT_TRUE(told->HasTarget());
    EXPECT_FALSE(untold->HasTarget());
    KyEntityMessage ask(H("KyArenaWallStateMachineComponent.GetTargetX"));
    // Starts from 0 so that the 70 read back can only have been written by the wall.
    ask.SetArgument<float>(0.0f);
    EXPECT_EQ(Send(told, ask), kMsgResultHandled);
    EXPECT_FLOAT_EQ(ask.GetArgument<float>(), 70.0f);
    KyArenaWallMessage::SpawnData data;
    data.first = 90.0f;
    data.second = 95.0f;
    KyEntityMessage move(H("ReInitializeForMovement"));
    move.SetArgument<const KyArenaWallMessage::SpawnData*>(&data);
    EXPECT_EQ(Send(untold, move), kMsgResultHandled);
    // A zero tick is enough to start the move, and as its speed limit is then 0 the wall stays at
    // 40.
    untold->Tick(0.0f);
    EXPECT_STREQ(untold->GetStateName(), Wall::kStateMove);
    EXPECT_FLOAT_EQ(untold->GetRestX(), 90.0f);
    // The message still holds the 70 of the other wall and is cleared before it is used again. The
    // answer is then the 40 where this wall stands, not the new rest x of 90.
    ask.SetArgument<float>(0.0f);
    EXPECT_EQ(Send(untold, ask), kMsgResultHandled);
    EXPECT_FLOAT_EQ(ask.GetArgument<float>(), 40.0f) << "a move does not give a target";
}

TEST_F(ArenaWallTest, MessagesOnlyTheRightKindOfWallTakes)
{
    // The three kinds differ by two settings: a left checkpoint, a checkpoint that is not left,
    // called gate here, and an ordinary wall.
    Wall* leftCheckpoint = MakeWall("<ischeckpoint>true</ischeckpoint><leftwall>true</leftwall>", 10.0f);
    Wall* gate = MakeWall("<ischeckpoint>true</ischeckpoint>", 50.0f);
    Wall* ordinary = MakeWall("<leftwall>true</leftwall>", 10.0f);
    for (Wall* wall : {leftCheckpoint, ordinary})
    {
        bool answered = false;
        KyEntityMessage acquired(H("CheckpointPickupAcquired"));
        // The answer goes through a pointer held in the result, so a wall can reply to the sender
        // without taking the pickup itself, as these two do.
        acquired.SetResult<bool*>(&answered);
        EXPECT_EQ(Send(wall, acquired), kMsgResultHandled);
        EXPECT_TRUE(answered);
        EXPECT_FALSE(wall->IsPickupAcquired());
    }
    // This message has no answer pointer, and the gate has to take it all the same.
    KyEntityMessage acquired(H("CheckpointPickupAcquired"));
    Send(gate, acquired);
    EXPECT_TRUE(gate->IsPickupAcquired());
    // Messages may have been counted while the walls were set up, so the test compares the
    // difference over one tick.
    const int32_t before = m_objective->Count("UpdateCompass");
    Tick(gate);
    EXPECT_EQ(m_objective->Count("UpdateCompass"), before + 1) << "the compass points at the gate";
    KyEntityMessage open(H("OpenArenaWall"));
    Send(gate, open);
    EXPECT_FALSE(gate->IsPickupAcquired()) << "opening clears the compass";
    auto* body = gate->GetEntity()->GetComponent<KyComponentCollision>();
    EXPECT_FALSE(body->GetInterface().IsBodyActive());
    // Opening twice is allowed and leaves the wall open.
    Send(gate, open);
    EXPECT_TRUE(gate->IsOpened());

    KyDamageMessage::tApplyDamageInfo hit;
    hit.statusEffects.push_back(KyApplyStatusEffect{KyStringFixed<64>("ladder_knock"), 1.0f});
    KyEntityMessage onHit(H("OnHitEnemy"));
    onHit.SetArgument<const KyDamageMessage::tApplyDamageInfo*>(&hit);
    // The hit is the same for all three walls, so the answer depends on the kind of wall alone.
    // Being left or being a checkpoint is not enough; it takes both.
    EXPECT_EQ(Send(ordinary, onHit), kMsgResultNoMatch);
    EXPECT_EQ(Send(gate, onHit), kMsgResultNoMatch);
    EXPECT_EQ(Send(leftCheckpoint, onHit), kMsgResultHandled);
    EXPECT_TRUE(leftCheckpoint->IsMouthOpenRequested());
}

TEST_F(ArenaWallTest, SnapshotsCarryTheTargetsAndTheMoveAndCutOnesChangeNothing)
{
    Wall* wall = MakeWall("<ischeckpoint>true</ischeckpoint><leftwall>true</leftwall><delay>0</delay>", 100.0f, true,
                          150.0f, 160.0f);
    KyMemoryOutputStream creation;
    ASSERT_TRUE(wall->ToSnapshot(creation, 2));
    // Mode 2 writes the code byte and two floats, rest x and crush x: 1 + 4 + 4 = 9. There is no
    // serial in front, unlike in mode 0 below.
    ASSERT_EQ(creation.GetSize(), 9u);
    ASSERT_TRUE(TickUntil(wall, Wall::kStateMove));
    // One more step, so that the x and speed in the snapshot come from a wall already under way.
    Tick(wall, 0.5f);
    KyMemoryOutputStream moving;
    ASSERT_TRUE(wall->ToSnapshot(moving, 0));
    ASSERT_EQ(moving.GetSize(), 2u + 16u) << "serial, code 3, x, rest, crush and speed";
    EXPECT_EQ(moving.GetData()[1], 3u);

    // Made without spawn data, so the target it has later can only come from the snapshot.
    Wall* copy = MakeWall("<ischeckpoint>true</ischeckpoint><leftwall>true</leftwall>", 10.0f, false);
    KyMemoryInputStream in(creation.GetData(), uint32_t(creation.GetSize()));
    ASSERT_TRUE(copy->FromSnapshot(in));
    EXPECT_TRUE(copy->HasTarget());
    EXPECT_FLOAT_EQ(copy->GetCrushX(), 160.0f);
    // Skips the serial, because FromSnapshot expects the code first. The creation bytes above are
    // read from their start as they have none.
    KyMemoryInputStream state(moving.GetData() + 1, uint32_t(moving.GetSize() - 1));
    ASSERT_TRUE(copy->FromSnapshot(state));
    // The record alone puts the copy into the move state; the copy has not been ticked.
    EXPECT_STREQ(copy->GetStateName(), Wall::kStateMove);
    EXPECT_NEAR(X(copy), X(wall), 1e-3f);
    EXPECT_FLOAT_EQ(copy->GetCheckpointSpeed(), wall->GetCheckpointSpeed());

    // Cut anywhere inside its floats, a snapshot leaves the copy as it was.
    Wall* fresh = MakeWall("<ischeckpoint>true</ischeckpoint><leftwall>true</leftwall>", 10.0f, false);
    // The record is 17 bytes without its serial, so the cuts run from the bare code byte to one
    // byte short. The same wall is used throughout, and a change made by one cut would show in the
    // checks that follow.
    for (uint32_t size = 1; size < uint32_t(moving.GetSize() - 1); ++size)
    {
        KyMemoryInputStream cut(moving.GetData() + 1, size);
        EXPECT_FALSE(fresh->FromSnapshot(cut)) << size;
        EXPECT_FLOAT_EQ(fresh->GetRestX(), 0.0f);
        EXPECT_NEAR(X(fresh), 10.0f, 1e-4f);
    }
    for (uint32_t size = 1; size < 9; ++size)
    {
        KyMemoryInputStream cut(creation.GetData(), size);
        EXPECT_FALSE(fresh->FromSnapshot(cut)) << size;
        EXPECT_FALSE(fresh->HasTarget());
    }
    // An unknown code is ignored.
    const uint8_t odd[] = {9, 1, 2, 3};
    KyMemoryInputStream unknown(odd, sizeof(odd));
    // An unknown code reports success, whereas a cut record reports failure.
    EXPECT_TRUE(fresh->FromSnapshot(unknown));
    EXPECT_FALSE(fresh->IsOpened());
}
}  // namespace
