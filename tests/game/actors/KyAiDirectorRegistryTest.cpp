// The director's register, its movement coordination, aggression and the
// placement of enemies around the view.
#include <gtest/gtest.h>

#include <iterator>
#include <thread>
#include <vector>

#include "game/actors/KyAiDirectorComponent.h"
#include "game/actors/fbi/KyFbiVanComponents.h"
#include "game/camera/KyCameraMessages.h"
#include "game/data/KyGameDesignData.h"
#include "tests/game/level/KyLevelAudioTestSupport.h"
#include "tests/game/profile/KyProfileTestSupport.h"
#include "game/actors/KyNodeMapAggression.h"
#include "tests/game/actors/KyAiDirectorTestSupport.h"
#include "tests/platform/PlatformAllocationProbe.h"

using namespace KyAiDirectorTest;

namespace
{
// SetUp prepares two categories but makes no director. Each test finishes its settings first and
// then calls NewDirector, because the starting aggression is worked out when the director is made.
class AiRegistryTest : public DirectorFixture
{
protected:
    void SetUp() override
    {
        DirectorFixture::SetUp();
        KyAiEnemyCategory grunt;
        grunt.name = "grunt";
        KyAiEnemyCategory jumper;
        jumper.name = "jumper";
        // The flyer flag is what sets the two categories apart when destinations are spread out.
        jumper.isflyer = true;
        m_settings.categories = {grunt, jumper};
        // No delay by default, so aggression time counts from the first call. The test of the
        // delay sets its own value.
        m_settings.initialaggressiondelay = 0.0f;
    }

    // Sends "NotifyOfAiMoving" for the enemy; answers the speed written back.
    float Move(Enemy* enemy, float speed, int32_t* result = nullptr)
    {
        // The message carries the address of this local, so it must live until the send has
        // returned.
        KyEntityHandle handle = enemy->Handle();
        KyEntityMessage moving(KyHash::Compute("NotifyOfAiMoving"));
        moving.SetArgument(speed);
        moving.SetResult<KyEntityHandle*>(&handle);
        const int32_t r = SendToDirector(moving);
        if (result != nullptr)
            *result = r;
        // The director writes the allowed speed over the argument, so the caller's wish and the
        // answer share one slot.
        return moving.GetArgument<float>();
    }

    // Looks the enemy up by handle index in the director's own list. The -99 for an enemy not
    // found differs from every speed the tests use, so it cannot pass for a registered 0.
    float RegisteredSpeed(const Enemy* enemy)
    {
        for (const auto& entry : m_director->GetActiveEnemies())
            if (entry.handle.GetIndex() == enemy->Handle().GetIndex())
                return entry.speed;
        return -99.0f;
    }

    // Appends one level per pair, score threshold first and time threshold second, with -1 for no
    // threshold. Levels already there stay, so a second call extends the list.
    void AddLevels(std::initializer_list<std::pair<int32_t, int32_t>> scoreAndTime)
    {
        for (const auto& [score, time] : scoreAndTime)
        {
            KyAiAggressionLevel level;
            level.scorethreshold = score;
            level.timethreshold = time;
            m_settings.aggressionlevels.push_back(level);
        }
    }
};
}  // namespace

TEST_F(AiRegistryTest, TheEnemyBehindASlowerOneSlowsToSixtyFivePercentOfIt)
{
    NewDirector();
    Enemy* behind = NewEnemy(0.0f, 0.0f);
    Enemy* ahead = NewEnemy(0.8f, 0.0f);
    const uint32_t grunt = KyHash::Compute("grunt");
    m_director->RegisterActiveEnemy(grunt, behind->Handle());
    m_director->RegisterActiveEnemy(grunt, ahead->Handle());

    // The one ahead reports first. Its speed has to be in the register before the one behind can
    // be measured against it.
    EXPECT_FLOAT_EQ(Move(ahead, 3.0f), 3.0f);
    // Both walk to the right, 0.8 units apart, and the follower is faster: 0.65 * 3.0 = 1.95. The
    // reduced speed and not the wished 4.0 is registered.
    EXPECT_FLOAT_EQ(Move(behind, 4.0f), 1.95f);
    EXPECT_FLOAT_EQ(RegisteredSpeed(behind), 1.95f);

    // Towards each other: never slowed.
    EXPECT_FLOAT_EQ(Move(ahead, -3.0f), -3.0f);
    EXPECT_FLOAT_EQ(Move(behind, 4.0f), 4.0f);
    // Not walking, or of another category: no effect.
    EXPECT_FLOAT_EQ(Move(ahead, 3.0f), 3.0f);
    ahead->walking = false;
    EXPECT_FLOAT_EQ(Move(behind, 4.0f), 4.0f);

    int32_t result = 0;
    Enemy* stranger = NewEnemy(5.0f, 0.0f);
    Move(stranger, 2.0f, &result);
    // An enemy that was never registered gets no match, and its report does not add it to the
    // register.
    EXPECT_EQ(result, kMsgResultNoMatch);
    Move(ahead, 0.0f, &result);
    // A speed of 0 is an ordinary report: it is handled and stored, so an enemy that stops does
    // not keep its old speed in the register.
    EXPECT_EQ(result, kMsgResultHandled);
    EXPECT_EQ(RegisteredSpeed(ahead), 0.0f);
}

TEST_F(AiRegistryTest, UnregisteringTwiceWarnsOnTheSecondCall)
{
    NewDirector();
    Enemy* enemy = NewEnemy(0.0f, 0.0f);
    m_director->RegisterActiveEnemy(KyHash::Compute("grunt"), enemy->Handle());
    KyEntityMessage removed(KyHash::Compute("EnemyRemoved"));
    removed.SetArgument(enemy->Handle());
    removed.SetResult(false);
    Mgr()->SendMsgToSubscribers(removed);
    // Outside the world tick the removal takes effect during the send, without a tick in between.
    EXPECT_TRUE(m_director->GetActiveEnemies().empty());
    EXPECT_EQ(m_log.Count("Enemy not found in active enemies list"), 0);
    // The entry is already gone, so this call finds nothing and leaves the one warning. The
    // message before it left none.
    m_director->UnregisterActiveEnemy(enemy->Handle());
    EXPECT_EQ(m_log.Count("Enemy not found in active enemies list"), 1);

    // A client never touches the register.
    m_director->RegisterActiveEnemy(KyHash::Compute("grunt"), enemy->Handle());
    m_users.m_host = false;
    // The same message that removed the enemy on the host now has no match, and the entry
    // registered just before stays.
    EXPECT_EQ(SendToDirector(removed), kMsgResultNoMatch);
    EXPECT_EQ(m_director->GetActiveEnemies().size(), 1u);
}

TEST_F(AiRegistryTest, SpreadOutMovesAGroundDestinationBesideATakenOne)
{
    NewDirector();
    Enemy* first = NewEnemy(0.0f, 0.0f);
    Enemy* second = NewEnemy(10.0f, 0.0f);
    Enemy* flyer = NewEnemy(20.0f, 0.0f);
    // The fake's own category has to agree with the hash it is registered under below.
    flyer->category = "jumper";
    for (Enemy* e : {first, second})
        m_director->RegisterActiveEnemy(KyHash::Compute("grunt"), e->Handle());
    m_director->RegisterActiveEnemy(KyHash::Compute("jumper"), flyer->Handle());

    // The wanted spot travels in the argument and the asking enemy in the result. The reply is the
    // argument, overwritten with the spot to use.
    auto ask = [&](Enemy* requester, Math::KyVector2 wanted) {
        KyEntityMessage spread(KyHash::Compute("RequestSpreadOutFromOtherEnemiesDestination"));
        spread.SetArgument(wanted);
        spread.SetResult(requester->Handle());
        EXPECT_EQ(SendToDirector(spread), kMsgResultHandled);
        return spread.GetArgument<Math::KyVector2>();
    };
    // Nothing is taken yet, so the wish is granted unchanged, and from now on x = 5 counts as
    // taken.
    const Math::KyVector2 taken = ask(first, {5.0f, 0.0f});
    EXPECT_EQ(taken.x, 5.0f);
    // 5.3 is only 0.3 from the taken spot. The new one lies 1.1 to 1.5 units from 5.0 on either
    // side, for instance at 6.2 or 3.8, and the height stays as asked.
    const Math::KyVector2 moved = ask(second, {5.3f, 0.0f});
    const float offset = std::abs(moved.x - 5.0f);
    EXPECT_GE(offset, 1.1f - 1e-5f);
    EXPECT_LE(offset, 1.5f + 1e-5f);
    EXPECT_EQ(moved.y, 0.0f);
    // Flyers and ground enemies do not block each other.
    const Math::KyVector2 air = ask(flyer, {5.0f, 0.0f});
    EXPECT_EQ(air.x, 5.0f);

    // With the grunts' category blacklisted a grunt's kind is unknown: it is
    // no flyer and still settles beside the taken spot as a ground enemy.
    const std::vector<uint32_t> blacklist = {KyHash::Compute("grunt")};
    KyEntityMessage black(KyHash::Compute("SetEnemyCategoryBlacklist"));
    black.SetArgument<const std::vector<uint32_t>*>(&blacklist);
    Mgr()->SendMsgToSubscribers(black);
    // Only the jumper category is left, while the grunts registered earlier remain in the
    // register.
    ASSERT_EQ(m_director->GetCategories().size(), 1u);
    const Math::KyVector2 again = ask(second, {5.3f, 0.0f});
    const float groundOffset = std::abs(again.x - 5.0f);
    EXPECT_GE(groundOffset, 1.1f - 1e-5f);
    EXPECT_LE(groundOffset, 1.5f + 1e-5f);
    EXPECT_EQ(again.y, 0.0f);
}

TEST_F(AiRegistryTest, ScoreSkipsLevelsWithoutAScoreThreshold)
{
    AddLevels({{100, -1}, {-1, -1}, {300, -1}});
    NewDirector();
    Recording* change = Listen("InformAggressionLevelChange");
    // A value no level here can have, so a missing announcement shows up as 99.
    uint32_t announced = 99;
    change->m_onMessage = [&](KyEntityMessage& m) {
        announced = m.GetArgument<uint32_t>();
        return int32_t(kMsgResultHandled);
    };
    m_director->AdjustAggressionForScore(350);
    // 350 passes the thresholds 100 and 300. The level is the position of the highest one passed,
    // 2, and the entry without a threshold at position 1 does not stop the search.
    EXPECT_EQ(m_director->GetAggressionLevel(), 2u);
    EXPECT_EQ(announced, 2u);
    EXPECT_EQ(m_log.Count("Aggression level increased to 2 due to score."), 1);
    // The same score again changes nothing, so the log still holds a single line about a rise.
    m_director->AdjustAggressionForScore(350);
    EXPECT_EQ(m_log.Count("Aggression level increased to"), 1);

    // Through the message: applied at the next "PostTick".
    AddLevels({{500, -1}});
    // The score is sent by address and as 64 bits. The type in SetArgument has to match what the
    // receiver reads.
    int64_t score = 600;
    KyEntityMessage inform(KyHash::Compute("InformScore"));
    inform.SetArgument<const int64_t*>(&score);
    Mgr()->SendMsgToSubscribers(inform);
    // The message alone leaves the level at 2. The score is only remembered until the tick, where
    // 600 passes the new 500 at position 3.
    EXPECT_EQ(m_director->GetAggressionLevel(), 2u);
    PostTick(0.0f);
    EXPECT_EQ(m_director->GetAggressionLevel(), 3u);
}

TEST_F(AiRegistryTest, DangerSoundsPlayForLevelsZeroToFourUnlessTheMeterIsHidden)
{
    NewDirector();
    KyAudioManager* audio = KyAudioManager::GetInstance();
    // No sounds are registered, so each attempt to play one logs its name. The log thus serves as
    // the record of what was asked for.
    ASSERT_TRUE(audio->Initialize(false));
    for (uint32_t level = 0; level < 6; ++level)
        m_director->PlayAggressionLevelSound(level);
    for (const char* name : {"sound_danger_level_01", "sound_danger_level_02", "sound_danger_level_03",
                             "sound_danger_level_04", "sound_danger_level_05"})
        EXPECT_EQ(m_log.Count(std::string("sound not registered '") + name + "'"), 1) << name;
    // Six levels were played but only five names logged, so level 5 asks for no sound at all.
    EXPECT_EQ(m_log.Count("sound not registered"), 5);

    // Until now nobody answered this question and the sounds played. Only an explicit false
    // silences them, so the count stays at 5.
    Listen("IsAggressionMeterVisible", [](KyEntityMessage& m) {
        m.SetArgument(false);
        return int32_t(kMsgResultHandled);
    });
    m_director->PlayAggressionLevelSound(1);
    EXPECT_EQ(m_log.Count("sound not registered"), 5);
    KyAudioManager::DestroyInstance();
}

TEST_F(AiRegistryTest, TimeAggressionRisesAfterTheDelayAndStopsAtTheDifficultyCap)
{
    AddLevels({{-1, 0}, {-1, 10}, {-1, 20}, {-1, 30}});
    m_settings.initialaggressiondelay = 1.0f;
    NewDirector();
    // Half of the one-second delay is used up and no time is counted yet.
    m_director->AdjustAggressionForTime(0.5f);
    EXPECT_EQ(m_director->GetAggressionTime(), 0.0f);
    // The frame that ends the delay already counts.
    m_director->AdjustAggressionForTime(0.5f);
    // The second half ends the delay, and this call's whole 0.5 is counted as well.
    EXPECT_EQ(m_director->GetAggressionTime(), 0.5f);
    m_director->AdjustAggressionForTime(12.0f);
    EXPECT_EQ(m_director->GetAggressionLevel(), 1u);
    // The time is 0.5 + 12 = 12.5, past the threshold 10. The meter is the level plus the way to
    // the next threshold: 1 + (12.5 - 10) / (20 - 10) = 1.25.
    EXPECT_NEAR(m_director->GetAggressionMeter(), 1.25f, 1e-5f);
    // One rise per call, however far the time has gone; no user with a
    // profile leaves the cap at position 4, beyond the last level.
    m_director->AdjustAggressionForTime(100.0f);
    EXPECT_EQ(m_director->GetAggressionLevel(), 2u);
    // No time is added, yet the level rises: 112.5 is past the threshold 30, and the call before
    // could take only one step.
    m_director->AdjustAggressionForTime(0.0f);
    EXPECT_EQ(m_director->GetAggressionLevel(), 3u);
    EXPECT_EQ(m_director->GetAggressionTime(), 112.5f);
    // Switched off, neither time nor level moves.
    KyEntityMessage off(KyHash::Compute("AiDirector.EnableAggression"));
    off.SetArgument(false);
    Mgr()->SendMsgToSubscribers(off);
    m_director->AdjustAggressionForTime(5.0f);
    EXPECT_EQ(m_director->GetAggressionTime(), 112.5f);
}

TEST_F(AiRegistryTest, ALevelAndTheMapStartAtTheTimeTheProfilesBringInHeldToTheirDifficultysCap)
{
    AddLevels({{-1, 0}, {-1, 300}, {-1, 600}, {-1, 900}});
    m_settings.initialaggressiontime = 90.0f;
    // A cap is a position along the levels, with the fraction taken between two thresholds: 0.3 is
    // 0.3 * 300 = 90 seconds, 2.5 is 600 + 0.5 * 300 = 750, and 3.0 is 900.
    m_settings.aggressioncaps.friendly = 0.3f;
    m_settings.aggressioncaps.normal = 2.5f;
    m_settings.aggressioncaps.insane = 3.0f;
    KyGameUserProfile profile;
    profile.SetValid(true);
    KyGameUserBase user;
    user.m_profile = &profile;
    user.SetSessionPlayerIndex(0);
    m_users.m_users[0] = &user;
    // The start is the initial 90 plus the profile's time, cut at the cap. For normal, 240 + 90 =
    // 330 lies past 300 and gives level 1, while 1500 + 90 is cut to 750 and gives level 2.
    const struct
    {
        uint32_t difficulty;
        float profileTime;
        float startTime;
        uint32_t level;
    } cases[] = {
        {0, 0.0f, 90.0f, 0},      // the first mission: friendly's cap is not reached
        {0, 240.0f, 90.0f, 0},    // a later one: held at the cap (0.3 of the way to 300)
        {0, 1500.0f, 90.0f, 0},
        {1, 240.0f, 330.0f, 1},   // normal goes on with the missions won
        {1, 1500.0f, 750.0f, 2},  // up to its cap, half way from 600 to 900
        {2, 1500.0f, 900.0f, 3},  // a cap at the last level: its threshold
    };
    for (const auto& c : cases)
    {
        // The profile has to be filled in before NewDirector, which takes the starting time from
        // it.
        profile.SetDifficultyCategory(c.difficulty);
        profile.m_baseAggressionTime = c.profileTime;
        NewDirector();
        EXPECT_FLOAT_EQ(m_director->GetAggressionTimeBase(), c.startTime) << c.difficulty << " " << c.profileTime;
        EXPECT_EQ(m_director->GetAggressionLevel(), c.level) << c.difficulty << " " << c.profileTime;
        // The meter starts on the whole level, not between two: a start at 330 seconds reads 1.0
        // although the time is already past the threshold of 300.
        EXPECT_FLOAT_EQ(m_director->GetAggressionMeter(), float(c.level)) << c.difficulty << " " << c.profileTime;
        // The node map's meter reads the same start.
        EXPECT_FLOAT_EQ(KyNodeMapAggression::ComputeStartingAggression(&m_users, &m_settings, 0).time, c.startTime);
    }
    // The user and its profile are locals of this test, so the slot must not keep pointing at
    // them.
    m_users.m_users[0] = nullptr;
}

TEST_F(AiRegistryTest, IntegerModifiersMixHalfwayAwayFromZero)
{
    KyGameDesignData design;
    // The global instance now points at a local. It is set back to null at the end of the test,
    // before the local goes away.
    KyGameDesignData::SetInstance(&design);
    KyStatModifierMetadata count;
    count.statHash = KyHash::Compute("deltacount");
    count.statName = "deltacount";
    count.paramType = kStatParamInt;
    // The copy keeps the integer type, so the two stats differ only in name and hash. The
    // different treatment when combining therefore hangs on the stat itself.
    KyStatModifierMetadata frame = count;
    frame.statHash = KyHash::Compute("headframe");
    frame.statName = "headframe";
    // The metadata goes in before any modifier is used. A stat without it is unknown and gets
    // dropped, as the last step of the combining shows.
    ASSERT_TRUE(design.GetStatModifierDataManager()->AddStatModifierMetadata(count));
    ASSERT_TRUE(design.GetStatModifierDataManager()->AddStatModifierMetadata(frame));

    KyStatModifier three;
    three.stat = count.statHash;
    three.SetInt(3);
    KyStatModifier four = three;
    four.SetInt(4);
    KyStatModifier mixed;
    ASSERT_TRUE(KyStatModifier::Interpolate(three, four, mixed, 0.5f));
    // Half way between 3 and 4 is 3.5, which becomes 4. Cutting off the fraction would give 3.
    EXPECT_EQ(mixed.GetInt(), 4);
    KyStatModifier minusThree = three;
    minusThree.SetInt(-3);
    KyStatModifier minusFour = three;
    minusFour.SetInt(-4);
    ASSERT_TRUE(KyStatModifier::Interpolate(minusThree, minusFour, mixed, 0.5f));
    // -3.5 becomes -4. Adding a half and rounding down would give -3, so the negative case needs
    // its own check.
    EXPECT_EQ(mixed.GetInt(), -4);

    // Combining: same stats add up, frames always append, unknown stats drop.
    std::vector<KyStatModifier> list;
    KyAiDirectorComponent::AddOrCombineModifierToList(list, three);
    KyAiDirectorComponent::AddOrCombineModifierToList(list, four);
    KyStatModifier head;
    head.stat = frame.statHash;
    head.SetInt(2);
    KyAiDirectorComponent::AddOrCombineModifierToList(list, head);
    KyAiDirectorComponent::AddOrCombineModifierToList(list, head);
    KyStatModifier unknown;
    unknown.stat = KyHash::Compute("nosuchstat");
    KyAiDirectorComponent::AddOrCombineModifierToList(list, unknown);
    // Five calls leave three entries: 3 and 4 merged into one 7, the head frame twice, and nothing
    // for the unknown stat.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].GetInt(), 7);

    // A spawn at meter 0 with one level receives that level's modifiers.
    KyAiAggressionLevel level;
    level.modifiers = {three};
    m_settings.aggressionlevels = {level};
    NewDirector();
    std::vector<KyStatModifier> spawned;
    m_director->GetAggressionModifiers(spawned);
    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_EQ(spawned[0].GetInt(), 3);
    KyGameDesignData::SetInstance(nullptr);
}

TEST_F(AiRegistryTest, StartingAggressionAndFractionFromTheNodeMapRules)
{
    AddLevels({{-1, 0}, {-1, 50}, {-1, -1}, {-1, 200}, {-1, 400}});
    m_settings.initialaggressiontime = 60.0f;
    m_settings.addedtimepernode = 10.0f;
    // 60 initial + 30 from the profile + 3 nodes * 10 = 120 seconds. That passes 50 but not 200,
    // so the level is 1.
    const auto start = KyNodeMapAggression::ComputeStartingAggression(m_settings, 30.0f, 3);
    EXPECT_EQ(start.time, 120.0f);
    EXPECT_EQ(start.level, 1u);
    // A negative number of nodes counts as none, so the time does not fall below the initial 60.
    EXPECT_EQ(KyNodeMapAggression::ComputeStartingAggression(m_settings, 0.0f, -5).time, 60.0f);
    // 60 + 200 = 260 passes 200 at position 3. The entry without a time threshold at position 2 is
    // stepped over but still counts as a position.
    EXPECT_EQ(KyNodeMapAggression::ComputeStartingAggression(m_settings, 200.0f, 0).level, 3u);
    EXPECT_FLOAT_EQ(KyNodeMapAggression::GetAggressionFraction(&m_settings, 100.0f), 0.5f);
    // 900 lies beyond the last threshold of 400, and the fraction stops at 1.
    EXPECT_FLOAT_EQ(KyNodeMapAggression::GetAggressionFraction(&m_settings, 900.0f), 1.0f);
}

// --- Placement -------------------------------------------------------------------

namespace
{
// Adds solid floors to the registry fixture. Unless a test moves it, the view reaches from -10 to
// 10 in x and from -5 to 5 in y, which the expected positions build on.
class AiPlacementTest : public AiRegistryTest
{
protected:
    // A static box whose top surface lies at y (y grows downwards).
    KyPhysicsTest::RecordingVolume* Floor(float x, float y, float halfWidth = 3.0f, uint16_t category = 1)
    {
        KyCollisionInterface* actor = NewActor(Math::KyVector2(0.0f, 0.0f), false);
        auto* volume = new KyPhysicsTest::RecordingVolume("floor", nullptr);
        // The centre sits half a unit below y because the box has a half height of 0.5, which puts
        // the top exactly at y.
        KyPhysicsShapeDefinition d = Box(halfWidth, 0.5f, {x, y + 0.5f});
        // The category decides what a cast takes the box for. The van test passes other bits to
        // get a road and a blocker from the same helper.
        d.m_categoryBits = category;
        // EXPECT and not ASSERT, because an ASSERT returns without a value and does not compile in
        // a function that returns a pointer.
        EXPECT_FALSE(actor->AddVolume(volume, 7, d).IsEmpty());
        return volume;
    }
};
}  // namespace

TEST_F(AiPlacementTest, ASideHazardStandsTwelveUnitsLeftOnTheSecondFloorFromTheTop)
{
    NewDirector();
    KyAiEnemyCategory hazard;
    hazard.name = "turret";
    hazard.spawnscheme.type = 3;
    hazard.spawnscheme.sidechoice = 1;
    // Equal ends leave the random height only one outcome, so the expected position is exact.
    hazard.spawnscheme.rangeMin = hazard.spawnscheme.rangeMax = 1.0f;
    // The left edge of the view is at -10 and the hazard stands 12 units beyond it, at -22. Both
    // floors lie there, and the lower one at 3 is taken: 3 - 1 = 2.
    Floor(-22.0f, 0.0f);
    Floor(-22.0f, 3.0f);
    Math::KyVector2 position;
    m_director->DetermineSpawnSideFromCategory(position, hazard);
    EXPECT_FLOAT_EQ(position.x, -22.0f);
    EXPECT_NEAR(position.y, 3.0f - 1.0f, 0.02f);

    // "levelpick" for a category the level did not roll: the right side.
    hazard.spawnscheme.sidechoice = 3;
    m_director->DetermineSpawnSideFromCategory(position, hazard);
    EXPECT_FLOAT_EQ(position.x, 22.0f);
    // No floor lies at x = 22. The expected height is then the range value above 0, which is 0 - 1
    // = -1.
    EXPECT_FLOAT_EQ(position.y, -1.0f);

    // Without a camera the position is written as the origin. It does not keep the values of the
    // call before.
    m_cameraStub->Set(nullptr);
    m_director->DetermineSpawnSideFromCategory(position, hazard);
    EXPECT_EQ(position.x, 0.0f);
    EXPECT_EQ(position.y, 0.0f);
}

TEST_F(AiPlacementTest, ANearCeilingTurnsASkySpawnIntoOneFromBelow)
{
    NewDirector();
    KyAiEnemyCategory sky;
    sky.name = "jumper";
    sky.spawnscheme.type = 1;
    // 0.5 is the middle of the view's width, so x comes out as 0.
    sky.spawnscheme.normalizedcameraposx = 0.5f;
    Math::KyVector2 position;
    m_director->FindSkyPosition(position, sky);
    EXPECT_EQ(position.x, 0.0f);
    // The top of the view is at -5, and the spawn lies 1.5 to 3 units above it, between -8 and
    // -6.5.
    EXPECT_LE(position.y, -5.0f - 1.5f);
    EXPECT_GE(position.y, -5.0f - 3.0f);

    // A ceiling whose underside is 2 units above the view (closer than 7.5).
    KyCollisionInterface* actor = NewActor(Math::KyVector2(0.0f, 0.0f), false);
    auto* ceiling = new KyPhysicsTest::RecordingVolume("ceiling", nullptr);
    // Centre -7.5 plus half height 0.5 puts the underside at -7, which is 2 units above the view's
    // top at -5.
    KyPhysicsShapeDefinition d = Box(5.0f, 0.5f, {0.0f, -7.5f});
    d.m_categoryBits = 1;
    ASSERT_FALSE(actor->AddVolume(ceiling, 7, d).IsEmpty());
    m_director->FindSkyPosition(position, sky);
    // The same margins of 1.5 to 3 units now apply below the bottom edge at 5, so y lies between
    // 6.5 and 8.
    EXPECT_GE(position.y, 5.0f + 1.5f);
    EXPECT_LE(position.y, 5.0f + 3.0f);
}

// A floor cast keeps its hits nearest first, hits at one distance in the
// order the cast found them, and sorting them takes nothing from the heap.
TEST_F(AiPlacementTest, FloorHitsGoNearestFirstAndHitsAtOneDistanceKeepTheirOrder)
{
    NewDirector();
    KyPhysicsTest::RecordingVolume* floor = Floor(0.0f, 2.0f, 10.0f);
    // The two hits at fraction 0.5 have different x values, 1 and 3, so their order can be told
    // apart after sorting.
    const struct
    {
        float fraction;
        float x;
    } found[] = {{0.5f, 1.0f}, {0.2f, 2.0f}, {0.5f, 3.0f}, {0.1f, 4.0f}};
    for (size_t i = 0; i < std::size(found); ++i)
    {
        const bool last = i + 1 == std::size(found);
        // A new probe for each hit, so that the count covers this one call and not the growth of
        // the list during earlier ones.
        PlatformAllocationProbe probe;
        EXPECT_TRUE(m_director->OnRayHitFloorsOnly(floor->GetFixture(), {found[i].x, 2.0f}, {0.0f, -1.0f},
                                                   found[i].fraction));
        // The list already has room for the last hit.
        if (last && PlatformAllocationProbe::IsAvailable())
        {
            // std::stable_sort may take a temporary buffer from the heap, and such an allocation
            // would show here.
            EXPECT_EQ(probe.GetCount(), 0u);
        }
    }
    const std::vector<KyAiDirectorComponent::RayHit>& hits = m_director->GetRayHits();
    ASSERT_EQ(hits.size(), 4u);
    // Sorted by fraction, 0.1 and 0.2 come first, then the two at 0.5 in the order they were
    // found: x = 4, 2, 1, 3.
    const float order[] = {4.0f, 2.0f, 1.0f, 3.0f};
    for (size_t i = 0; i < hits.size(); ++i)
        EXPECT_EQ(hits[i].point.x, order[i]) << i;
}

TEST_F(AiPlacementTest, ASkippedVolumeDoesNotEndTheCastAboveAFloor)
{
    NewDirector();
    KyPhysicsTest::RecordingVolume* skipped = Floor(0.0f, -2.0f, 1.0f);
    // Flag 4 is what makes the director pass over this volume.
    skipped->SetFlags(4);
    Floor(0.0f, 2.0f, 1.0f);
    // True lets the cast go on. The hit is left out of the list, yet it must not stop the ray
    // before it reaches the floor underneath.
    EXPECT_TRUE(m_director->OnRayHitKeepTopmost(skipped->GetFixture(), {0.0f, -2.0f}, {0.0f, -1.0f}, 0.1f));
    EXPECT_TRUE(m_director->GetRayHits().empty());
    const Math::KyVector2 at(0.0f, -10.0f);
    // One ray goes down from y = -10 to 10. It crosses the skipped top at -2 first and must still
    // report the floor at 2.
    ASSERT_TRUE(m_director->CastRayFan(at, at, 1, {0.0f, 20.0f}, 1, false));
    ASSERT_EQ(m_director->GetRayHits().size(), 1u);
    EXPECT_NEAR(m_director->GetRayHits()[0].point.y, 2.0f, 0.02f);
    // A fan of zero rays finds nothing and returns false, although the floor is still there.
    EXPECT_FALSE(m_director->CastRayFan(at, at, 0, {0.0f, 20.0f}, 1, false));
}

TEST_F(AiRegistryTest, RegisterChangesFromTheWorldTickWaitForThePostTick)
{
    NewDirector();
    Enemy* enemy = NewEnemy(0.0f, 0.0f);
    m_director->RegisterActiveEnemy(KyHash::Compute("grunt"), enemy->Handle());
    // From here until the flag is cleared, both messages arrive as they would in the middle of the
    // world tick.
    Mgr()->SetInWorldTick(true);
    KyEntityMessage spread(KyHash::Compute("RequestSpreadOutFromOtherEnemiesDestination"));
    spread.SetArgument(Math::KyVector2(4.0f, 1.0f));
    spread.SetResult(enemy->Handle());
    Mgr()->SendMsgToSubscribers(spread);
    KyEntityMessage removed(KyHash::Compute("EnemyRemoved"));
    removed.SetArgument(enemy->Handle());
    Mgr()->SendMsgToSubscribers(removed);
    Mgr()->SetInWorldTick(false);
    ASSERT_EQ(m_director->GetActiveEnemies().size(), 1u);
    // Neither the destination nor the removal has touched the register yet, so anything that walks
    // the list during the tick sees it unchanged.
    EXPECT_FALSE(m_director->GetActiveEnemies()[0].hasDestination);
    PostTick();
    EXPECT_TRUE(m_director->GetActiveEnemies().empty());
    // The removal still found its enemy when it was applied, so the delay neither loses the entry
    // early nor removes it twice.
    EXPECT_EQ(m_log.Count("Enemy not found in active enemies list"), 0);
}

TEST_F(AiRegistryTest, HealthDeltasFromSeveralThreadsAllCount)
{
    NewDirector();
    auto report = [this]() {
        for (int i = 0; i < 2000; ++i)
        {
            KyEntityMessage delta(KyHash::Compute("InformDeltaEnemyHp"));
            delta.SetArgument(1.0f);
            // The message goes straight to the director, and each thread builds its own, so the
            // running total is the only thing the two threads share.
            m_director->HandleMessage(delta);
        }
    };
    std::thread a(report);
    std::thread b(report);
    // Both threads must have finished before the total is read.
    a.join();
    b.join();
    // 2 * 2000 reports of 1.0. Floats hold whole numbers of this size exactly, so a lost update
    // would show as a smaller total and not as rounding.
    EXPECT_EQ(m_director->GetDeltaEnemyHp(), 4000.0f);
}

TEST_F(AiPlacementTest, AGroundSpawnOutsideTheViewStandsOnTheFloorThere)
{
    NewDirector();
    // The floor spans x from 8 to 16 and so covers the whole band from 11 to 13 in which the spot
    // may fall.
    Floor(12.0f, 2.0f, 4.0f);
    // The height of -99 shows whether the call wrote the position at all.
    Math::KyVector2 position(0.0f, -99.0f);
    EXPECT_TRUE(m_director->FindOffscreenGroundPosition(position)) << "beyond the right edge";
    EXPECT_GE(position.x, 11.0f);
    EXPECT_LE(position.x, 13.0f);
    EXPECT_NEAR(position.y, 2.0f, 0.02f);

    // In objective mode the side nearest the last objective wins.
    Floor(-12.0f, 4.0f, 4.0f);
    KyEntity* objective = new KyEntity();
    // At x = -8 the objective is nearer to the left edge at -10 than to the right one at 10.
    objective->SetPosition(-8.0f, 0.0f);
    m_entities.push_back(objective->GetHandle());
    Listen("FindObjectives", [objective](KyEntityMessage& m) {
        KyFindObjectiveEntitiesMessage::AddEntity(m, objective->GetHandle(), 0);
        return int32_t(kMsgResultHandled);
    });
    KyEntityMessage mode(KyHash::Compute("GameModeChanged"));
    mode.SetArgument(int32_t(2));
    Mgr()->SendMsgToSubscribers(mode);
    // The return value names the side: false for left, true for right. The floors lie at different
    // heights, 4 and 2, so y confirms which one was hit.
    EXPECT_FALSE(m_director->FindOffscreenGroundPosition(position)) << "beyond the left edge";
    EXPECT_LE(position.x, -11.0f);
    EXPECT_NEAR(position.y, 4.0f, 0.02f);
}

TEST_F(AiPlacementTest, AVanFindsRoadUnderThePlayersUnlessAnActiveVanIsNear)
{
    NewDirector();
    KyEntity* player = new KyEntity();
    m_entities.push_back(player->GetHandle());
    KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
    // One box carries both bits, 1 for a floor and 2048 for a road, and spans x from -12 to 12.
    // That covers the road point at 0 and the points 7 units to either side.
    Floor(0.0f, 1.0f, 12.0f, 1 | 2048);
    float position[3];
    KyAiDirectorComponent::FloorPoint floor;
    KyAiDirectorComponent::FloorPoint road;
    ASSERT_TRUE(m_director->FindVanSpawnPosition(position, floor, road));
    EXPECT_NEAR(position[0], 7.0f, 1e-4f);
    // The van's position lies 0.5575 below the road surface at 1.0 and the floor point the same
    // distance above it, as y grows downwards.
    EXPECT_NEAR(position[1], 1.0f + 0.5575f, 0.02f);
    EXPECT_EQ(position[2], 800.0f);
    EXPECT_NEAR(road.x, 0.0f, 1e-4f);
    EXPECT_NEAR(floor.x, -7.0f, 1e-4f);
    EXPECT_NEAR(floor.y, 1.0f - 0.5575f, 0.02f);

    // A van parking 1 unit from the floor point.
    KyEntity* van = new KyEntity();
    m_entities.push_back(van->GetHandle());
    auto* parking = new KyFbiVanStateMachineComponent();
    van->AddComponent(parking);
    // The floor point found before is at x = -7 and this van stands at -6, which is near enough to
    // refuse the place.
    parking->RegisterActiveVan({-6.0f, 1.0f - 0.5575f, 0.0f});
    EXPECT_FALSE(m_director->FindVanSpawnPosition(position, floor, road));
    // The van is taken off again so that the next refusal can come only from the blocker.
    parking->UnregisterActiveVan();

    // A blocker beside the start of the road refuses the place as well.
    Floor(-7.0f, 0.5f, 0.5f, 4096);
    EXPECT_FALSE(m_director->FindVanSpawnPosition(position, floor, road));
}

TEST_F(AiRegistryTest, RegisteredHandlesAndObjectiveTargets)
{
    NewDirector();
    Enemy* plain = NewEnemy(0.0f, 0.0f);
    Enemy* target = NewEnemy(1.0f, 0.0f);
    for (Enemy* e : {plain, target})
        m_director->RegisterActiveEnemy(KyHash::Compute("grunt"), e->Handle());
    // Two registered enemies alone are not enough: neither of them has answered that it is an
    // objective target.
    EXPECT_FALSE(m_director->IsAnyLivingObjectiveTarget());
    target->answers->m_onMessage = [](KyEntityMessage& m) {
        // As the objective target component answers: through the pointer.
        if (m.GetId() == KyHash::Compute("QueryObjectiveTarget"))
            if (bool* answer = m.GetArgument<bool*>())
                *answer = true;
        // Other messages are reported as handled too, so the target goes on counting as alive.
        return int32_t(kMsgResultHandled);
    };
    EXPECT_TRUE(m_director->IsAnyLivingObjectiveTarget());

    // The list starts with one empty handle. Three entries afterwards show that the director
    // appends to the caller's list and does not clear it.
    std::vector<KyEntityHandle> handles = {KyEntityHandle()};
    KyEntityMessage all(KyHash::Compute("GetAllRegisteredEnemyHandles"));
    all.SetArgument<std::vector<KyEntityHandle>*>(&handles);
    Mgr()->SendMsgToSubscribers(all);
    ASSERT_EQ(handles.size(), 3u);
    // The handles follow in the order of registration, after the one that was there before.
    EXPECT_EQ(handles[1].GetIndex(), plain->Handle().GetIndex());
    EXPECT_EQ(handles[2].GetIndex(), target->Handle().GetIndex());
}
