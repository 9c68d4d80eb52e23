/*
 * Tests the point-picking, range, zone and template helpers, then the level sampler, box query and
 * extraction spot scan, and last the tracker that builds checkpoint arenas. The fixtures build on
 * each other: the plain one registers players, the next adds a physics world and a current level,
 * and two more derive from that one to add diggable surfaces or a whole arena setup. Much of the
 * tested code reads global state, such as the current level, current extraction zone, registered
 * players, settings and services, so the fixtures set it up and clear it again around each test.
 * The arena tests drive the tracker through messages, with listeners playing the spawner, the
 * walls and the players. Expected numbers are worked out from the geometry in the fixtures, so
 * moving a box or a setting shifts results in several tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/core/KyRandNumManager.h"
#include "engine/physics/KyPhysicalCollisionVolume.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/objective/KyObjectiveLevel_local.h"
#include "game/objective/KyExtractComponent.h"
#include "game/objective/KyGameObjectiveUtils.h"
#include "game/objective/KyLevelPoiTrackerComponent.h"
#include "game/objective/KyObjectiveTrackerComponent.h"
#include "game/online/KyObjectiveMessages.h"
#include "game/camera/KyCameraMessages.h"
#include "game/pickups/KyEntityCreatorComponent.h"
#include "game/actors/KyProjectileComponent.h"
#include "game/level/KyLevelCollision_local.h"
#include "tests/engine/physics/KyCollisionTestSupport.h"
#include "tests/game/level/KyLevelTestSupport.h"
#include "tests/game/objective/KyObjectiveTestSupport.h"

namespace
{
using KyObjectiveTest::ObjectiveFixture;

// Fixture for the helpers that need no physics world. Players added here stay registered until
// TearDown, so the calls of one test add up within that test.
class ObjectivePointsTest : public ObjectiveFixture
{
protected:
    // Player registry and current extraction zone are global. They are cleared before the base
    // fixture goes down, so that the next test starts with no players and no zone.
    void TearDown() override
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        KyExtractComponent::SetCurrent(nullptr);
        ObjectiveFixture::TearDown();
    }
    // Returns a raw pointer that stays valid as long as m_players holds the entity. The registry
    // gets only the handle, so the vector must keep the reference.
    KyEntity* AddPlayer(float x, float y)
    {
        KyEntity* player = new KyEntity();
        player->SetPosition(x, y);
        m_players.emplace_back(player);
        KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
        return player;
    }
    std::vector<KySmartPointer<KyEntity>> m_players;
};

TEST_F(ObjectivePointsTest, InterestPointsTakeDistinctSlots)
{
    // A distance of 0 or below falls back to 2, which is why all three rounds expect the same
    // slots and the same "expected mindist=2.000000" line.
    for (float minDistance : {2.0f, 0.0f, -1.0f})
    {
        // Emptied in each round, so that a count of 1 below stands for this call alone.
        m_log.m_lines.clear();
        const auto points = KyGameObjectiveUtils::FindInterestPoints(3, 0.0f, 100.0f, 7.0f, minDistance);
        ASSERT_EQ(points.size(), 3u);
        std::set<int32_t> slots;
        for (const KyInterestPoint& point : points)
        {
            // Slots are 4 wide from 0, so dividing by 4 and cutting off the fraction gives the
            // index: x 9.5 is slot 2, whose midpoint is 10.
            const int32_t slot = int32_t(point.x / 4.0f);
            slots.insert(slot);
            // The midpoint of the 4-wide slot, moved by at most a quarter slot.
            EXPECT_LE(std::fabs(point.x - (float(slot) * 4.0f + 2.0f)), 1.0f + 1e-4f);
            EXPECT_EQ(point.y, 7.0f);
        }
        // The set drops duplicates, so a size of 3 proves that no two points share a slot.
        EXPECT_EQ(slots.size(), 3u);
        EXPECT_EQ(m_log.Count("level width=100.000000 num items=3"), 1);
        EXPECT_EQ(m_log.Count("expected mindist=2.000000"), 1);
    }
}

TEST_F(ObjectivePointsTest, InterestPointTablesAreNeverOverrun)
{
    // Asking for more points than there are table entries returns a full table instead of 500
    // points.
    EXPECT_EQ(KyGameObjectiveUtils::FindInterestPoints(500, 0.0f, 100.0f, 0.0f, 2.0f).size(),
              size_t(KyGameObjectiveUtils::kMaxInterestSlots));
    // The opposite strain: so wide a level at distance 1 would divide into many thousands of
    // slots, yet the 10 points must still come back.
    EXPECT_EQ(KyGameObjectiveUtils::FindInterestPoints(10, 0.0f, 100000.0f, 0.0f, 1.0f).size(), 10u);
    // A range of no width has no slot to offer, so the result is empty rather than three points at
    // x 5.
    EXPECT_TRUE(KyGameObjectiveUtils::FindInterestPoints(3, 5.0f, 5.0f, 0.0f, 2.0f).empty());
    m_log.m_lines.clear();
    EXPECT_TRUE(KyGameObjectiveUtils::FindInterestPoints(0, 0.0f, 100.0f, 0.0f, 2.0f).empty());
    EXPECT_EQ(m_log.Count("num items=0"), 1);
    // This is the largest finite float printed with six decimals: with no points there is no pair
    // to measure, and the logged distance stays at that value.
    EXPECT_EQ(m_log.Count("final mindist=340282346638528859811704183484516925440.000000"), 1);
    // More player characters than the cut table can hold in one slot.
    for (int32_t i = 0; i < 4; ++i)
        AddPlayer(1.0f + float(i), 0.0f);
    const float xs[20] = {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2};
    // The positions crowd the slot with many duplicates, so only the bounds are checked: whichever
    // gap is taken, the point must stay within 0 to 4.
    const float x = KyGameObjectiveUtils::PickPointInSlot(0.0f, 4.0f, 0.0f, xs, 20);
    EXPECT_GE(x, 0.0f);
    EXPECT_LE(x, 4.0f);
}

TEST_F(ObjectivePointsTest, PlayersSplitTheirSlot)
{
    // Positions on both borders leave a single gap from 0 to 10, so the pick is its middle, 5.
    const float edge[] = {0.0f, 10.0f};
    EXPECT_EQ(KyGameObjectiveUtils::PickPointInSlot(0.0f, 10.0f, 0.0f, edge, 2), 5.0f);
    // A position at 2 cuts the slot into 0-2 and 2-10. The wider gap wins, and its middle is (2 +
    // 10) / 2 = 6.
    const float inside[] = {2.0f};
    EXPECT_EQ(KyGameObjectiveUtils::PickPointInSlot(0.0f, 10.0f, 0.0f, inside, 1), 6.0f);
    // The draw count is taken before the call, so that the comparison below shows whether the
    // shared random sequence was advanced.
    const uint32_t draws = KyRandNumManager::GetInstance()->GetDrawCount();
    // Side 0 with equal distances: every point on the right at exactly minDistance, without a draw.
    const auto points = KyGameObjectiveUtils::ScatterPoints(3, 50.0f, 1.0f, 4.0f, 4.0f, nullptr, 100.0f, 0.0f,
                                                            100.0f, 0);
    ASSERT_EQ(points.size(), 3u);
    // 50 + 4 = 54. With the smallest and largest distance both 4, there is nothing left to choose.
    for (const KyInterestPoint& point : points)
        EXPECT_EQ(point.x, 54.0f);
    EXPECT_EQ(KyRandNumManager::GetInstance()->GetDrawCount(), draws);
    // Left of 2 in a 0-100 level wraps to the right end.
    const auto wrapped = KyGameObjectiveUtils::ScatterPoints(1, 2.0f, 1.0f, 4.0f, 4.0f, nullptr, 0.0f, 0.0f, 100.0f,
                                                             -1);
    // 2 - 4 = -2, and adding the level width of 100 gives 98.
    EXPECT_EQ(wrapped[0].x, 98.0f);
}

TEST_F(ObjectivePointsTest, PlayersInRange)
{
    // A 3-4-5 triangle puts this player exactly 5 from the origin, so radius 5 tests the inclusive
    // border and 4.9 falls just short. The second player, 30 away, counts only in the last query.
    AddPlayer(3.0f, 4.0f);
    AddPlayer(30.0f, 0.0f);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ(KyGameObjectiveUtils::GetPlayersInRange(origin, 5.0f).size(), 1u);  // exactly at the radius
    EXPECT_TRUE(KyGameObjectiveUtils::IsAnyPlayerNear(origin, 5.0f));
    EXPECT_FALSE(KyGameObjectiveUtils::IsAnyPlayerNear(origin, 4.9f));
    EXPECT_EQ(KyGameObjectiveUtils::GetPlayersInRange(origin, 100.0f).size(), 2u);
}

TEST_F(ObjectivePointsTest, ExtractionZoneQueries)
{
    const Math::KyVector2 point(10.0f, 5.0f);
    // Without a current zone both queries answer false, even for a radius as large as 100.
    EXPECT_FALSE(KyExtractComponent::IsInsideExtractZone(point));
    EXPECT_FALSE(KyExtractComponent::IsNearExtractZone(point, 100.0f));
    KyExtractComponent extract;
    extract.SetBeamBox(Math::KyAABB(10.0f, 0.0f, 20.0f, 30.0f));
    KyExtractComponent::SetCurrent(&extract);
    EXPECT_TRUE(KyExtractComponent::IsInsideExtractZone(point));  // the border is inside
    EXPECT_FALSE(KyExtractComponent::IsInsideExtractZone(Math::KyVector2(9.99f, 5.0f)));
    // Nearness is measured along x from the middle of the beam, not from its border: the box spans
    // 10 to 20, so the centre is 15 and the point at x 10 is 5 away. That is why a point inside
    // the box can still fail at 4.9.
    EXPECT_TRUE(KyExtractComponent::IsNearExtractZone(point, 5.0f));
    EXPECT_FALSE(KyExtractComponent::IsNearExtractZone(point, 4.9f));
    // The point at 12 lies left of the centre at 15, so it is pushed out on the left, to 15 - 6 =
    // 9.
    Math::KyVector2 pushed(12.0f, 0.0f);
    KyExtractComponent::PushOutOfExtractZone(pushed, 6.0f);
    EXPECT_EQ(pushed.x, 9.0f);
    // A default box contains nothing, so a zone can be current and still have no inside.
    extract.SetBeamBox(Math::KyAABB());
    EXPECT_FALSE(KyExtractComponent::IsInsideExtractZone(point));
}

TEST_F(ObjectivePointsTest, TemplateHelpers)
{
    EXPECT_EQ(KyGameObjectiveUtils::ParseCompassMode("show"), 0);
    // Matching is case-sensitive, and -1 is the answer for an unknown mode.
    EXPECT_EQ(KyGameObjectiveUtils::ParseCompassMode("Show"), -1);
    EXPECT_EQ(KyGameObjectiveUtils::ParseCompassMode("carryobject"), 3);
    EXPECT_TRUE(KyGameObjectiveUtils::IsCommonTemplateProperty("soundtrack"));
    EXPECT_FALSE(KyGameObjectiveUtils::IsCommonTemplateProperty("count"));

    KyObjectiveParams params = KyObjectiveTest::Params("walls");
    // The right wall's name is set while arenaWalls is still off. Both names must come back empty,
    // because the switch decides before the names do.
    params.arenaRightWallEntity = "bigwall";
    auto names = KyGameObjectiveUtils::GetArenaWallTemplateNames(KyKillEnemiesGameObjectiveTemplate(params, {}));
    EXPECT_EQ(names.first.Length() + names.second.Length(), 0);
    params.arenaWalls = true;
    names = KyGameObjectiveUtils::GetArenaWallTemplateNames(KyKillEnemiesGameObjectiveTemplate(params, {}));
    // No left wall name was given, so the default is used, while the right one keeps its override.
    EXPECT_STREQ(names.first.CStr(), "arenaleftwall");
    EXPECT_STREQ(names.second.CStr(), "bigwall");

    struct Case
    {
        const char* text;
        bool format;
    };
    // A text passes only if it consumes exactly one integer argument. "%%" consumes none and is
    // allowed, "%*d" would take a second integer for the width, "%n" writes through a pointer, and
    // a lone "%" at the end is incomplete.
    for (const Case& c : {Case{"Kill %d enemies", true}, Case{"%u left", true}, Case{"100%% done %i", true},
                          Case{"Kill %s", false}, Case{"%d of %d", false}, Case{"plain", false},
                          Case{"%*d", false}, Case{"%n", false}, Case{"trailing %", false}})
        EXPECT_EQ(KyGameObjectiveUtils::IsSingleIntegerFormat(c.text), c.format) << c.text;
    // A text that fails the check is returned untouched. Formatting it would make "%s" read the
    // number 3 as a string pointer.
    EXPECT_STREQ(KyGameObjectiveUtils::FormatCountLabel("Kill %s now", 3).CStr(), "Kill %s now");
    EXPECT_STREQ(KyGameObjectiveUtils::FormatCountLabel("Kill %d now", 3).CStr(), "Kill 3 now");
}

// A physics world with ground at y 50 and a block whose top is at y 20
// around x 300, under a level 1000 wide.
class PoiTrackerTest : public KyPhysicsTest::CollisionFixture
{
protected:
    void SetUp() override
    {
        CollisionFixture::SetUp();
        // Y grows downwards, so a smaller y is higher. Box takes half sizes and a centre: the
        // ground covers x -20 to 1020 and y 50 to 70, the block x 295 to 305 and y 20 to 40.
        b2Body* ground = MakeBody({0.0f, 0.0f}, false);
        m_physics->AddFixtureByDefinition(Box(520.0f, 10.0f, {500.0f, 60.0f}), ground);
        m_physics->AddFixtureByDefinition(Box(5.0f, 10.0f, {300.0f, 30.0f}), ground);
        m_level = new KyLevel(nullptr, nullptr, nullptr, KyEntityMgr::GetInstance(), nullptr, nullptr, 1);
        m_level->AddLevelPlaneRoot(0, KyLevelTest::MakePlaneRoot(1, 1000.0f, 1, 100.0f).Get(), "",
                                   KyLevelPlaneSettings(), true, 1);
        // The range is brought up to date before the level becomes current, so that code asking
        // the current level for its width finds the plane just added.
        m_level->UpdateLevelRange();
        KyLevelUtils::SetCurrentLevel(m_level.Get());
    }
    // The global pointer is cleared before the level is released, and the level goes before the
    // base fixture, so nothing global refers to a level that is gone.
    void TearDown() override
    {
        KyLevelUtils::SetCurrentLevel(nullptr);
        KyExtractComponent::SetCurrent(nullptr);
        m_level = nullptr;
        CollisionFixture::TearDown();
    }
    KySmartPointer<KyLevel> m_level;
};

TEST_F(PoiTrackerTest, SamplesTheLevelAndFindsTheHighestPoint)
{
    KyLevelPoiTrackerComponent tracker;
    float x = 0.0f, y = 0.0f;
    // Before the samples are built there is nothing to search, and the call reports false.
    EXPECT_FALSE(tracker.FindHighestPoint(0.0f, 10.0f, x, y));
    tracker.BuildSamples();
    ASSERT_EQ(tracker.GetSampleCount(), 600);
    // 600 samples spread over 1000 units are about 1.67 apart, so several of them land on the
    // block, which is 10 wide.
    EXPECT_FLOAT_EQ(tracker.GetSampleStep(), 1000.0f / 600.0f);
    EXPECT_FLOAT_EQ(tracker.GetSamples()[0], 50.0f);
    ASSERT_TRUE(tracker.FindHighestPoint(280.0f, 320.0f, x, y));
    // The highest point is the one with the smallest y: the block's top at 20 beats the ground at
    // 50.
    EXPECT_FLOAT_EQ(y, 20.0f);
    EXPECT_NEAR(x, 300.0f, 5.0f);
    // A window past the right end continues with the first samples; a huge window stays bounded.
    ASSERT_TRUE(tracker.FindHighestPoint(990.0f, 1020.0f, x, y));
    EXPECT_FLOAT_EQ(y, 50.0f);
    ASSERT_TRUE(tracker.FindHighestPoint(-1.0e9f, 1.0e9f, x, y));
    EXPECT_FLOAT_EQ(y, 20.0f);
    ASSERT_TRUE(tracker.FindHighestPoint(1000.0f - 1e-4f, 1000.0f, x, y));
    EXPECT_EQ(x, 0.0f);  // shorter than a step: the point stays (0, 0)

    // With 100 % the scattered points move onto the block's top.
    const auto points = KyGameObjectiveUtils::ScatterPoints(4, 297.0f, 0.0f, 1.0f, 1.0f, &tracker, 100.0f, 0.0f,
                                                            1000.0f, 1);
    for (const KyInterestPoint& point : points)
        EXPECT_NEAR(point.x, 300.0f, 5.0f);
}

TEST_F(PoiTrackerTest, MovesAnEntityOutOfTheExtractionZone)
{
    KyExtractComponent extract;
    extract.SetBeamBox(Math::KyAABB(400.0f, 0.0f, 600.0f, 50.0f));
    KyExtractComponent::SetCurrent(&extract);
    KySmartPointer<KyEntity> crate(new KyEntity());
    crate->SetPosition(500.0f, 48.0f);
    // The last argument picks the side: 2 moves to the right and 1 to the left. The centre is 500,
    // so the tries are 510, which is exactly 10 away and not enough, and then 512.5.
    KyGameObjectiveUtils::MoveOutOfExtractionZone(crate.Get(), 2);
    // 10, then quarter steps until the x is more than 10 from the beam's centre; onto the ground.
    EXPECT_FLOAT_EQ(crate->GetWorldPosition().x, 512.5f);
    EXPECT_FLOAT_EQ(crate->GetWorldPosition().y, 50.0f);
    KyGameObjectiveUtils::MoveOutOfExtractionZone(crate.Get(), 1);  // already far enough: stays
    EXPECT_FLOAT_EQ(crate->GetWorldPosition().x, 512.5f);
    crate->SetPosition(505.0f, 48.0f);
    // To the left from 505: 495, 492.5 and 490 are at most 10 from the centre, so 487.5 is the
    // first x that will do.
    KyGameObjectiveUtils::MoveOutOfExtractionZone(crate.Get(), 1);
    EXPECT_FLOAT_EQ(crate->GetWorldPosition().x, 487.5f);
    // From the near edge towards the far one: through the centre in quarter
    // steps, 22.5 in all, within the bound of 10 and ten quarter steps.
    crate->SetPosition(490.0f, 48.0f);
    KyGameObjectiveUtils::MoveOutOfExtractionZone(crate.Get(), 2);
    EXPECT_FLOAT_EQ(crate->GetWorldPosition().x, 512.5f);
}
}  // namespace

#include "game/objective/KyCollisionQueryShapesInAABB.h"

namespace
{
TEST_F(PoiTrackerTest, BoxQueryReportsOverlappingFixturesOfEntities)
{
    KyEntity* entity = nullptr;
    KyCollisionInterface* actor = NewActor(Math::KyVector2(700.0f, 10.0f), false, &entity);
    // Half sizes of 1 around (700, 10) cover y 9 to 11, so the query box below, which ends at y
    // 9.5, overlaps only the upper part.
    ASSERT_FALSE(actor->AddVolume(new KyCollisionVolume(), 7, Box(1.0f, 1.0f)).IsEmpty());
    struct Found
    {
        int32_t count = 0;
        KyEntityHandle last;
    } found;
    KyCollisionQueryShapesInAABB query(Math::KyAABB(698.5f, 8.5f, 701.0f, 9.5f));
    query.m_userData = &found;
    // The callback captures nothing, so its results travel through m_userData. The Found object
    // must outlive each RunQuery call.
    query.m_callback = [](void* data, const KyEntityHandle& owner, b2Fixture*) {
        auto* f = static_cast<Found*>(data);
        ++f->count;
        f->last = owner;
        return true;
    };
    EXPECT_EQ(query.RunQuery(), 1);
    EXPECT_EQ(found.count, 1);
    EXPECT_EQ(found.last.Get(), entity);
    // An invalid box finds nothing; the ground's fixtures have no entity.
    query.m_box = Math::KyAABB();
    // The callback only adds to the count, so it is reset before the next query.
    found.count = 0;
    query.RunQuery();
    EXPECT_EQ(found.count, 0);
    // This box does reach into the ground, whose top is at y 50, so the count of 0 comes from the
    // missing entity and not from a miss.
    query.m_box = Math::KyAABB(0.0f, 40.0f, 10.0f, 60.0f);
    query.RunQuery();
    EXPECT_EQ(found.count, 0);
}
}  // namespace

namespace
{
// Shots inside the beam box are drawn 20 in front of the beam plus their
// collision's z offset; a shot outside it, or of another category, keeps its depth.
TEST_F(PoiTrackerTest, ProjectilesInTheBeamAreDrawnInFrontOfIt)
{
    // Builds a projectile with a given x, category and z offset. All of them start at depth 3, so
    // an unchanged 3 means that the beam left the shot alone.
    auto shot = [&](float x, uint16_t category, int32_t zOffset) {
        KyEntity* entity = nullptr;
        KyCollisionInterface* actor = NewActor(Math::KyVector2(x, 10.0f), false, &entity);
        KyPhysicsShapeDefinition shape = Box(0.25f, 0.25f);
        shape.m_categoryBits = category;
        shape.m_maskBits = 0x20;
        EXPECT_FALSE(actor->AddVolume(new KyCollisionVolume(), 7, shape).IsEmpty());
        auto* collision = new KyComponentCollision();
        collision->SetZOffset(zOffset);
        entity->AddComponent(collision);
        entity->AddComponent(new KyProjectileComponent());
        entity->SetDepth(3);
        return entity;
    };
    KyEntity* inside = shot(700.0f, 0x200, 2);
    KyEntity* outside = shot(720.0f, 0x200, 2);
    // This one stands inside the beam box at x 701 and differs from the first in its category, so
    // it tests the category filter alone.
    KyEntity* other = shot(701.0f, 0x100, 2);
    KySmartPointer<KyEntity> beam(new KyEntity());
    auto* extract = new KyExtractComponent();
    beam->AddComponent(extract);
    extract->SetBeamBox(Math::KyAABB(698.0f, 0.0f, 702.0f, 12.0f));
    extract->UpdateProjectileDepths();
    EXPECT_EQ(inside->GetDepth(), extract->GetBeamDepth() + 20 + 2);
    EXPECT_EQ(outside->GetDepth(), 3);
    EXPECT_EQ(other->GetDepth(), 3);
    beam->Destroy();
}

TEST_F(PoiTrackerTest, TheUtilityEntityAnswersWithItsTracker)
{
    KyCapturingLogListener log;
    // The listener must exist before the failing lookup, or the logged line would be missed.
    EXPECT_EQ(KyLevelPoiTrackerComponent::Find(), nullptr);
    EXPECT_EQ(log.Count("failed to find level poi tracker"), 1);
    KySmartPointer<KyEntity> util(new KyEntity());
    auto* tracker = new KyLevelPoiTrackerComponent();
    util->AddComponent(tracker);
    util->InitializeComponents();
    ASSERT_EQ(KyLevelPoiTrackerComponent::Find(), tracker);
    // The level-loaded message makes the tracker sample the level by itself: the 600 samples
    // appear without a direct call to BuildSamples.
    KyEntityMessage loaded(KyHash::Compute("InformLevelLoaded"));
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(loaded);
    EXPECT_EQ(tracker->GetSampleCount(), 600);
    util->Destroy();
    // Pending entities are released and subscriptions purged before the lookup is repeated, so
    // nothing left over from the destroyed entity can answer it.
    KyEntityMgr::GetInstance()->ReleasePendingEntities();
    KyEntityMgr::GetInstance()->PurgeSubscriptions();
    EXPECT_EQ(KyLevelPoiTrackerComponent::Find(), nullptr);
}
}  // namespace

namespace
{
TEST_F(PoiTrackerTest, TheZoneIsNearAcrossTheWrapSeam)
{
    KyExtractComponent extract;
    extract.SetBeamBox(Math::KyAABB(0.0f, 0.0f, 4.0f, 50.0f));
    KyExtractComponent::SetCurrent(&extract);
    // The beam's centre is x 2. From 998 the way across the seam is 2 + 2 = 4, within 5, while
    // from 990 it is 12.
    EXPECT_TRUE(KyExtractComponent::IsNearExtractZone(Math::KyVector2(998.0f, 10.0f), 5.0f));
    EXPECT_FALSE(KyExtractComponent::IsNearExtractZone(Math::KyVector2(990.0f, 10.0f), 5.0f));
    // Removing the entity of any extraction point clears the current one.
    extract.RemoveEntity();
    EXPECT_EQ(KyExtractComponent::GetCurrent(), nullptr);
}
}  // namespace

namespace
{
// Diggable ground from x 280 to 320 at y 40, over the fixture's plain ground
// (no collision volume, so never in the way).
class ExtractionSpotTest : public PoiTrackerTest
{
protected:
    // The owner stands at the origin, so the edge's coordinates are world coordinates. Passing
    // from greater than to reverses the order of the vertices, which the scan takes into account.
    void AddSurface(uint32_t flags, float from = 280.0f, float to = 320.0f)
    {
        KyCollisionInterface* owner = NewActor(Math::KyVector2(0.0f, 0.0f), false);
        auto* volume = new KyPhysicalCollisionVolume();
        volume->SetFlags(flags);
        owner->AddVolume(volume, 7, Edge(Math::KyVector2(from, 40.0f), Math::KyVector2(to, 40.0f)));
    }
};

TEST_F(ExtractionSpotTest, TheSpotIsTheMiddleOfTheFirstClearStretchPastDiggableGround)
{
    AddSurface(KyCollisionVolume::kFlagDiggable);
    struct Case
    {
        float x;
        bool leftward;
        float spot;
    } cases[] = {
        // Clear from the start: six samples of 1.25 make the stretch.
        {250.0f, false, 253.125f},
        {250.0f, true, 246.875f},
        // The scan meets the surface, skips to its far end and starts again there.
        {278.0f, false, 324.375f},
        {322.0f, true, 275.625f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << (c.leftward ? " leftward" : " rightward"));
        float spot = 0.0f;
        ASSERT_TRUE(KyObjectiveTrackerComponent::FindExtractionSpot(c.x, 3.0f, c.leftward, spot));
        EXPECT_FLOAT_EQ(spot, c.spot);
    }
}

// A surface whose far end lies behind the scan (its vertices run against the
// scan) is stepped over sample by sample instead of sending the scan back.
TEST_F(ExtractionSpotTest, ASurfaceRunningAgainstTheScanDoesNotSendItBack)
{
    AddSurface(KyCollisionVolume::kFlagDiggable, 320.0f, 280.0f);
    float spot = 0.0f;
    ASSERT_TRUE(KyObjectiveTrackerComponent::FindExtractionSpot(278.0f, 3.0f, false, spot));
    // Steps of 1.25 from 278 reach 319.25, still on the surface, and then 320.5, the first clear
    // sample. Half a stretch further is 323.625.
    EXPECT_FLOAT_EQ(spot, 323.625f);
}

TEST_F(ExtractionSpotTest, GroundThatCannotBeDugIsNoObstacle)
{
    AddSurface(KyCollisionVolume::kFlagDropDown);
    float spot = 0.0f;
    ASSERT_TRUE(KyObjectiveTrackerComponent::FindExtractionSpot(278.0f, 3.0f, false, spot));
    // The surface is ignored, so the stretch begins at the start itself: 278 + 3.125 = 281.125,
    // right above it.
    EXPECT_FLOAT_EQ(spot, 281.125f);
}

TEST_F(ExtractionSpotTest, NoSpotWhenTheWholeScanIsDiggableOrThereIsNoLevel)
{
    // The surface reaches 200 units to each side of the start. The scan gives up within a limited
    // distance, so neither direction finds a clear stretch.
    AddSurface(KyCollisionVolume::kFlagDiggable, 100.0f, 500.0f);
    float spot = -1.0f;
    EXPECT_FALSE(KyObjectiveTrackerComponent::FindExtractionSpot(300.0f, 3.0f, false, spot));
    EXPECT_FALSE(KyObjectiveTrackerComponent::FindExtractionSpot(300.0f, 3.0f, true, spot));
    // On failure the output is left as it was, so a caller must look at the return value and not
    // at the spot.
    EXPECT_EQ(spot, -1.0f);
    KyLevelUtils::SetCurrentLevel(nullptr);
    // X 50 lies well clear of the surface, so here it is the missing level that makes the call
    // fail.
    EXPECT_FALSE(KyObjectiveTrackerComponent::FindExtractionSpot(50.0f, 3.0f, false, spot));
}
}  // namespace

namespace
{
uint32_t ArenaHash(const char* name) { return KyHash::Compute(name); }

// A checkpoint level 1000 wide with the tracker, the settings of its arenas,
// a camera at x 300, an item creator that makes walls and answers the fort's
// position (the gate 40 past where it was asked), and walls that report their
// target x and record what they are told.
class CheckpointArenaTest : public PoiTrackerTest
{
protected:
    // Settings, services and the listening creator are in place before the tracker's component is
    // initialised, because its questions, such as the level type, are answered by them.
    void SetUp() override
    {
        PoiTrackerTest::SetUp();
        KyLevelUtils::SetGlobalSettings(&m_settings);
        KyGlobalSettingsDefs::CheckpointLevel& settings = m_settings.m_checkpointLevel;
        settings.m_distToRightWall = 60.0f;
        settings.m_fightSpaceDist = 30.0f;
        settings.m_triggerArenaCloseDist = 5.0f;
        settings.m_crushSpaceDist = 50.0f;
        settings.m_distPastRightGateToLeave = 3.0f;
        settings.m_distPastRightGateToSpawnLeftWall = 8.0f;
        settings.m_noProgressReminderTime = 1.0f;
        m_services.camera = true;
        m_services.view[0] = 300.0f;
        KyObjectiveTest::InstallRecordingServices(&m_services);
        m_creator = std::make_unique<KyObjectiveTest::Listener>();
        for (const char* name : {"RequestSpawnEntityImmediate", "GetBonusFortPosition", "GetLevelType",
                                 "PlayersLeftOldCheckpointArena", "ShowObjectiveFullScreenCompass"})
            m_creator->Listen(name);
        m_creator->m_onMessage = [this](KyEntityMessage& message) {
            if (message.GetId() == ArenaHash("GetLevelType"))
                message.SetArgument<int32_t>(2);
            else if (message.GetId() == ArenaHash("GetBonusFortPosition"))
                message.GetResult<KyFortPositionOutData*>()->x = message.GetPointerArgument<KyFortPositionInData>()->x;
            else if (message.GetId() == ArenaHash("RequestSpawnEntityImmediate"))
            {
                auto* data = message.GetArgument<KyRequestSpawnEntityImmediateMessageDefs::MessageData*>();
                // The booth is handled on its own and returns early, so it adds nothing to m_walls
                // or m_spawnData and the wall indices used by the tests stay fixed.
                if (data->templateName.EqualsCString("checkpoint_booth"))
                {
                    auto booth = std::make_unique<KyObjectiveTest::Listener>();
                    booth->m_entity->SetPosition(data->x, data->y);
                    data->created = booth->m_entity.Get();
                    m_booths.push_back(std::move(booth));
                    return int32_t(kMsgResultHandled);
                }
                // A wall asks for its spawn data while it is made.
                KyArenaWallMessage::SpawnData spawn;
                // The spawn data can be read only while the spawn request is being handled, so it
                // has to be fetched here and not after the wall is finished.
                KyArenaWallMessage::QuerySpawnData(spawn);
                m_spawnData.push_back(spawn.first);
                data->created = MakeWall(data->templateName.CStr(), data->x);
            }
            return int32_t(kMsgResultHandled);
        };
        m_util = KySmartPointer<KyEntity>(new KyEntity());
        m_tracker = new KyObjectiveTrackerComponent();
        m_util->AddComponent(m_tracker);
        m_util->InitializeComponents();
    }
    void TearDown() override
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        // The tracker's entity goes first, while the walls, booths and players it deals with still
        // exist. The services and global settings point at members of this fixture, so they are
        // reset before those members are destroyed.
        m_util->Destroy();
        m_walls.clear();
        m_booths.clear();
        m_players.clear();
        m_creator.reset();
        KyObjectiveServices::Reset();
        KyLevelUtils::SetGlobalSettings(nullptr);
        PoiTrackerTest::TearDown();
    }
    KyEntity* MakeWall(const std::string& name, float x)
    {
        auto wall = std::make_unique<KyObjectiveTest::Listener>();
        wall->m_entity->SetPosition(x, 0.0f);
        // The lambda keeps the raw pointer because the unique_ptr is moved into m_walls below. The
        // listener itself stays at the same address when the vector grows.
        KyObjectiveTest::Listener* raw = wall.get();
        wall->m_onMessage = [this, raw](KyEntityMessage& message) {
            if (message.GetId() == ArenaHash("KyArenaWallStateMachineComponent.GetTargetX"))
                message.SetArgument<float>(raw->m_entity->GetPosition().x);
            else if (message.GetId() == ArenaHash("OpenArenaWall"))
                raw->m_entity->SetPosition(raw->m_entity->GetPosition().x + 0.0f, -100.0f);
            return int32_t(kMsgResultHandled);
        };
        m_wallNames.push_back(name);
        m_walls.push_back(std::move(wall));
        return raw->m_entity.Get();
    }
    void AddPlayer(float x)
    {
        auto player = std::make_unique<KyObjectiveTest::Listener>();
        player->m_entity->SetPosition(x, 0.0f);
        KyGameEntityUtils::RegisterPlayerCharacter(player->m_entity->GetHandle());
        m_players.push_back(std::move(player));
    }
    // Sends the per-frame message the tracker runs on. State changes are checked after a Tick, and
    // tests about elapsed time pass a longer dt.
    void Tick(float dt = 1.0f / 60.0f)
    {
        KyEntityMessage tick(ArenaHash("PostTick"));
        tick.SetArgument<float>(dt);
        tick.SetResult<bool>(false);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(tick);
    }
    // In these tests mode 1 builds the arena, mode 2 means its objective is active, and going
    // through 3 back to 2 stands for a retry.
    void GameMode(uint32_t mode)
    {
        KyEntityMessage message(ArenaHash("GameModeChanged"));
        message.SetArgument<uint32_t>(mode);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
    }
    const char* State() const { return m_tracker->GetCurrentStateName(); }

    KyGlobalSettings m_settings;
    KyObjectiveTest::ServiceRecord m_services;
    std::unique_ptr<KyObjectiveTest::Listener> m_creator;
    std::vector<std::unique_ptr<KyObjectiveTest::Listener>> m_walls;
    std::vector<std::string> m_wallNames;
    std::vector<std::unique_ptr<KyObjectiveTest::Listener>> m_booths;
    std::vector<float> m_spawnData;
    std::vector<std::unique_ptr<KyObjectiveTest::Listener>> m_players;
    KySmartPointer<KyEntity> m_util;
    // Not owned: the component belongs to m_util and must not be used once that entity is
    // destroyed.
    KyObjectiveTrackerComponent* m_tracker = nullptr;
};

TEST_F(CheckpointArenaTest, TheFirstArenaStartsTwelveUnitsLeftOfTheCamera)
{
    KyObjectiveTrackerComponent::CheckpointArena arena;
    ASSERT_TRUE(m_tracker->ComputeCheckpointArena(false, arena));
    // 300 - 12 = 288. The gate at 348 then gives the other two: 348 - 30 = 318 for the fight and
    // 348 - 50 = 298 for the crush.
    EXPECT_FLOAT_EQ(arena.leftWallX, 288.0f);
    EXPECT_FLOAT_EQ(arena.rightGateX, 348.0f) << "the fort's position from the left wall plus 60";
    EXPECT_FLOAT_EQ(arena.fightTargetX, 318.0f);
    EXPECT_FLOAT_EQ(arena.crushTargetX, 298.0f);
    // The idle tracker builds it on the game mode change and waits for the players.
    GameMode(1);
    Tick();
    EXPECT_STREQ(State(), "StateWaitForPlayersToEnterArenaSpace");
    // The left wall is made first, so m_walls[0] is the left wall and m_walls[1] the gate. Later
    // tests rely on this order.
    ASSERT_EQ(m_wallNames, (std::vector<std::string>{"checkpointarenaleftwall", "checkpointarenarightgate"}));
    EXPECT_EQ(m_spawnData, (std::vector<float>{318.0f, 348.0f})) << "each wall read its spawn data while made";
    KyArenaWallMessage::SpawnData after;
    // The earlier spawn data must not linger, or a wall made by other means would pick up the
    // values of an old arena.
    EXPECT_FALSE(KyArenaWallMessage::QuerySpawnData(after)) << "no answer outside a spawn";
    float gate = 0.0f;
    ASSERT_TRUE(KyArenaWallMessage::GetCheckpointWallRightTargetX(gate));
    EXPECT_FLOAT_EQ(gate, 348.0f);
}

TEST_F(CheckpointArenaTest, ABoothStandsInsideTheGateWhileTheArenasObjectiveRuns)
{
    GameMode(1);
    Tick();
    EXPECT_TRUE(m_booths.empty()) << "no objective runs yet";
    // The objective is active: its booth stands just inside the gate (348).
    GameMode(2);
    ASSERT_EQ(m_booths.size(), 1u);
    EXPECT_EQ(m_tracker->GetCheckpointBooth(), m_booths[0]->m_entity->GetHandle());
    EXPECT_FLOAT_EQ(m_booths[0]->m_entity->GetPosition().x, 348.0f - KyObjectiveTrackerComponent::kBoothInsideGate);
    // A retried objective gets a fresh booth in place of the old one.
    GameMode(3);
    GameMode(2);
    ASSERT_EQ(m_booths.size(), 2u);
    // The old booth is destroyed and the handle follows the new one, so there is one living booth
    // at a time.
    EXPECT_FALSE(m_booths[0]->m_entity->IsAlive());
    EXPECT_EQ(m_tracker->GetCheckpointBooth(), m_booths[1]->m_entity->GetHandle());
    // The won arena opens and its booth goes.
    m_tracker->OpenCheckpointArena();
    EXPECT_FALSE(m_booths[1]->m_entity->IsAlive());
    EXPECT_TRUE(m_tracker->GetCheckpointBooth().IsNull());
}

TEST_F(CheckpointArenaTest, TheObjectiveIsFoundOnlyOnceEveryLivingPlayerIsInside)
{
    GameMode(1);
    AddPlayer(300.0f);
    // This player is already past the line, so the state depends on the other one alone: a single
    // player left behind keeps the arena waiting.
    AddPlayer(330.0f);
    Tick();
    EXPECT_STREQ(State(), "StateWaitForPlayersToEnterArenaSpace");
    // The line: gate 348 - 30 + 5 = 323.
    m_players[0]->m_entity->SetPosition(322.9f, 0.0f);
    Tick();
    EXPECT_STREQ(State(), "StateWaitForPlayersToEnterArenaSpace");
    // Standing exactly on the line counts as inside.
    m_players[0]->m_entity->SetPosition(323.0f, 0.0f);
    Tick();
    EXPECT_STREQ(State(), "StateObjectiveFound");
}

TEST_F(CheckpointArenaTest, AStillGroupIsShownTheWayAndAMovingOneIsNot)
{
    GameMode(1);
    AddPlayer(0.0f);
    // 30 ticks of 0.1 make 3 seconds at a reminder time of 1 second. At least 2 are asked for, as
    // summed float steps may fall just short of the third.
    for (int i = 0; i < 30; ++i)
        Tick(0.1f);
    const int32_t shown = m_creator->Count("ShowObjectiveFullScreenCompass");
    EXPECT_GE(shown, 2) << "every second while the group stands still";
    // From here on a listener reports a group velocity of 0.25. The player has not moved, so the
    // reported velocity is what holds the reminder back.
    KyObjectiveTest::Listener director;
    director.Listen("AiDirector.GetPlayerGroupVelocity");
    director.m_onMessage = [](KyEntityMessage& message) {
        if (auto* velocity = message.GetArgument<Math::KyVector2*>())
            *velocity = Math::KyVector2(0.25f, 0.0f);
        return int32_t(kMsgResultHandled);
    };
    for (int i = 0; i < 30; ++i)
        Tick(0.1f);
    EXPECT_EQ(m_creator->Count("ShowObjectiveFullScreenCompass"), shown);
}

TEST_F(CheckpointArenaTest, AWonObjectiveOpensTheGateAndTheNextArenaFollowsIt)
{
    GameMode(1);
    ASSERT_EQ(m_walls.size(), 2u);
    m_tracker->OpenCheckpointArena();
    EXPECT_EQ(m_walls[1]->Count("OpenArenaWall"), 1);
    // The left wall is not opened but told to get ready to move, as it will serve the next arena
    // too.
    EXPECT_EQ(m_walls[0]->Count("ReInitializeForMovement"), 1);
    // Leaving: past the gate's target x (348) + 3.
    m_tracker->RequestStateChange("StateWaitForPlayersToLeaveOldArenaSpace");
    AddPlayer(350.0f);
    Tick();
    EXPECT_STREQ(State(), "StateWaitForPlayersToLeaveOldArenaSpace");
    // 350 is still short of 348 + 3, while 351 meets it exactly and is enough.
    m_players[0]->m_entity->SetPosition(351.0f, 0.0f);
    Tick();
    EXPECT_STREQ(State(), "StateWaitForPlayersToEnterArenaSpace");
    EXPECT_EQ(m_creator->Count("PlayersLeftOldCheckpointArena"), 1);
    // The left wall stays; a new gate stands 8 + 60 past the old gate's target.
    ASSERT_EQ(m_wallNames.size(), 3u);
    EXPECT_EQ(m_wallNames[2], "checkpointarenarightgate");
    float gate = 0.0f;
    ASSERT_TRUE(m_tracker->GetRightGateTargetX(gate));
    // 348 + 8 puts the left wall's new place at 356, and the usual 60 from there gives a gate at
    // 416.
    EXPECT_FLOAT_EQ(gate, 348.0f + 8.0f + 60.0f);
}
}  // namespace
