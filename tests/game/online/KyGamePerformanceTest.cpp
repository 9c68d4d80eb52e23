// The game's performance value and level, and the damage players deal turned
// into performance score on their profiles.
#include <gtest/gtest.h>

#include "engine/entity/KyEntity.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/actors/KyPlayerControlComponent.h"
#include "game/data/KyGameDesignData.h"
#include "engine/input/KyGameUserBase.h"
#include "game/online/KyGamePerformance.h"
#include "game/profile/KyGameUserProfileManager_local.h"
#include "game/profile/KyProfileQueries.h"
#include "game/data/KyPerformanceScoreDataManager.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{
constexpr uint32_t kChanged = KyHash::Compute("InformChangePerformance");

// Counts "InformChangePerformance" and keeps its value.
class PerformanceListener : public KyEntity
{
public:
    // Messages other than the one counted keep their normal handling in KyEntity. The starting
    // value of -1 cannot be mistaken for an announced one here, as the tests set none below zero.
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        if (message.GetId() != kChanged)
            return KyEntity::HandleMessage(message);
        ++m_count;
        m_value = message.GetArgument<double>();
        return kMsgResultHandled;
    }
    int m_count = 0;
    double m_value = -1.0;
};

// One seated player (slot 0) with a loaded profile and a network player; the
// design data gives "damagedealtpercent" 5 and the difficulties' boosts.
class GamePerformanceTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        // The profile queries are global, so the installed ones are remembered and put back in
        // TearDown.
        m_previousQueries = IKyProfileQueries::Peek();
        IKyProfileQueries::Install(&KyProfileQueries::Get());
        KyGameDesignData::SetInstance(&m_design);
        KyPerformanceScoreData data;
        // The caps are step widths that add up: level 2 starts at 100, level 3 at 100 + 200 = 300,
        // level 4 at 600. Past the list the last width repeats, so level 5 starts at 900.
        data.performanceLevelCaps = {100.0f, 200.0f, 300.0f};
        data.damageDealtPercent = 5.0f;
        m_design.GetPerformanceScoreDataManager()->SetData(data);
        KyGlobalSettings* settings = m_design.GetGlobalSettings();
        // Boosts become 0, 10 and 20 percent for categories 0, 1 and 2. With category 1 below and
        // the base of 5, a hit is worth 15 percent of its damage.
        for (int32_t i = 0; i < KyGlobalSettings::kDifficultyCount; ++i)
            settings->m_difficulty[i].m_scoreBoostPercent = 10.0f * float(i);
        m_profile.SetValid(true);
        m_profile.SetDifficultyCategory(1);
        m_user.m_profile = &m_profile;
        m_users.m_users[0] = &m_user;
        auto* player = new KyEntity();
        auto* control = new KyPlayerControlComponent();
        control->SetPlayerIndex(0);
        player->AddComponent(control);
        m_player = player->GetHandle();
        m_enemy = (new KyEntity())->GetHandle();
    }
    void TearDown() override
    {
        // These globals and slots point at members of the fixture, so they are cleared before the
        // members are destroyed.
        m_users.m_users[0] = nullptr;
        KyGameDesignData::SetInstance(nullptr);
        IKyProfileQueries::Install(m_previousQueries);
        EntityFixture::TearDown();
    }

    // Sends the damage through the metrics message and not to a KyGamePerformance directly, so it
    // scores when one is subscribed. The victim is the enemy entity whoever attacks.
    void Hit(const KyEntityHandle& attacker, float damage, eKyDamageSourceType source = eKyDamageSourceType(2))
    {
        KyDamageMessage::tApplyDamageInfo hit;
        hit.attacker = attacker;
        hit.victim = m_enemy;
        hit.sourceType = source;
        KyMetricsPlayerStatsMessage::DamageTaken(damage, hit);
    }
    // Goes out to subscribers and not to one object, so a KyGamePerformance without a session does
    // not get it.
    void SetMultiplier(float value)
    {
        KyEntityMessage message(KyHash::Compute("SetMultiplayerPerformancePointMultiplier"));
        message.SetArgument<float>(value);
        Mgr()->SendMsgToSubscribers(message);
    }

    KyGameDesignData m_design;
    KyGameUserProfile m_profile;
    KyGameUserBase m_user;
    KyGameUserManagerBase m_users;
    KyEntityHandle m_player;
    KyEntityHandle m_enemy;
    const IKyProfileQueries* m_previousQueries = nullptr;
};
}  // namespace

TEST_F(GamePerformanceTest, LevelsFollowTheSteps)
{
    KyGamePerformance performance(nullptr, &m_users);
    EXPECT_EQ(performance.GetPerformanceLevel(), 1u) << "before any value";
    // The pairs sit on both sides of the thresholds: 299.9 is still below 100 + 200, and 900 is
    // 600 plus the last width of 300 once more.
    const std::pair<double, uint32_t> cases[] = {{0.0, 1}, {99.9, 1}, {100.0, 2}, {299.9, 2}, {300.0, 3},
                                                  {600.0, 4}, {899.0, 4}, {900.0, 5}};
    for (const auto& [value, level] : cases)
    {
        performance.SetPerformance(value);
        EXPECT_EQ(performance.GetPerformanceLevel(), level) << value;
        EXPECT_DOUBLE_EQ(performance.GetPerformance(), value);
    }
    // Steps that cannot be climbed: every value is level 1.
    for (const std::vector<float>& steps : {std::vector<float>{}, std::vector<float>{100.0f, 0.0f},
                                            std::vector<float>{-50.0f}})
    {
        // An empty list, a zero width and a negative width in turn. The value is set again after
        // each change, so the level read belongs to the new steps.
        KyPerformanceScoreData data;
        data.performanceLevelCaps = steps;
        m_design.GetPerformanceScoreDataManager()->SetData(data);
        performance.SetPerformance(1000.0);
        EXPECT_EQ(performance.GetPerformanceLevel(), 1u) << steps.size();
    }
    // Without design data the level is 0, which sets it apart from the 1 given for unusable steps.
    KyGameDesignData::SetInstance(nullptr);
    performance.SetPerformance(500.0);
    EXPECT_EQ(performance.GetPerformanceLevel(), 0u) << "no performance-score data";
}

TEST_F(GamePerformanceTest, EverySetIsAnnouncedOnlyThroughAnEntityManager)
{
    auto* listener = new PerformanceListener();
    Mgr()->SubscribeToMsg(listener->GetHandle(), kChanged);
    KyGamePerformance quiet(nullptr, &m_users);
    quiet.SetPerformance(42.0);
    EXPECT_EQ(listener->m_count, 0);
    EXPECT_EQ(quiet.GetPerformanceLevel(), 1u) << "the level is kept all the same";

    KyGamePerformance performance(Mgr(), &m_users);
    performance.SetPerformance(150.0);
    performance.SetPerformance(150.0);
    EXPECT_EQ(listener->m_count, 2) << "an equal value is announced again";
    EXPECT_DOUBLE_EQ(listener->m_value, 150.0);
}

TEST_F(GamePerformanceTest, PlayersDamageScoresOnTheirProfile)
{
    KyGamePerformance performance(Mgr(), &m_users);
    performance.BeginSession();
    // The multiplier arrives as a message, so the session must have begun before it is sent.
    SetMultiplier(0.5f);
    EXPECT_DOUBLE_EQ(performance.GetPointMultiplier(), 0.5);
    Hit(m_player, 40.0f);
    EXPECT_DOUBLE_EQ(m_profile.m_pendingScore, 3.0) << "(5 + 10) / 100 x 40 x 0.5";

    // No score: a non-player attacker, source 0, a user without a network player.
    m_profile.m_pendingScore = 0.0;
    // One condition is broken at a time, and the net player flag is restored before the profile is
    // made invalid, so no case is covered up by the one before it.
    Hit(m_enemy, 40.0f);
    Hit(m_player, 40.0f, eKyDamageSourceType(0));
    m_user.m_hasNetPlayer = false;
    Hit(m_player, 40.0f);
    m_user.m_hasNetPlayer = true;
    m_profile.SetValid(false);
    Hit(m_player, 40.0f);
    EXPECT_DOUBLE_EQ(m_profile.m_pendingScore, 0.0);

    // A difficulty past the three records adds no boost.
    m_profile.SetValid(true);
    m_profile.SetDifficultyCategory(3);
    Hit(m_player, 40.0f);
    EXPECT_DOUBLE_EQ(m_profile.m_pendingScore, 1.0) << "5 / 100 x 40 x 0.5";
}

TEST_F(GamePerformanceTest, TheReceiverLivesFromSessionStartToEnd)
{
    KyGamePerformance performance(Mgr(), &m_users);
    performance.EndSession();  // nothing to end
    performance.BeginSession();
    performance.BeginSession();  // no second subscription
    // The multiplier is still 1, so one receiver gives 15 / 100 x 100 = 15; a doubled subscription
    // would give 30.
    Hit(m_player, 100.0f);
    EXPECT_DOUBLE_EQ(m_profile.m_pendingScore, 15.0) << "scored once";

    // This hit is handed over directly and scores 15 / 100 x 10 = 1.5, which brings the total to
    // the 16.5 checked below.
    KyDamageMessage::tApplyDamageInfo hit;
    hit.attacker = m_player;
    hit.sourceType = eKyDamageSourceType(2);
    hit.damage = 10.0f;
    KyEntityMessage message(KyHash::Compute("PlayerStatsDamageTaken"));
    message.SetArgument(&hit);
    EXPECT_EQ(performance.HandleMessage(message), kMsgResultNotHandled) << "scored, still answers 2";

    performance.EndSession();
    EXPECT_FALSE(performance.HasReceiver());
    Hit(m_player, 100.0f);
    EXPECT_DOUBLE_EQ(m_profile.m_pendingScore, 16.5) << "damage after the session end is not seen";
    // Sent after the end, so it has no receiver and the multiplier stays at 1.
    SetMultiplier(3.0f);
    EXPECT_DOUBLE_EQ(performance.GetPointMultiplier(), 1.0);
    performance.SetPerformance(300.0);
    EXPECT_EQ(performance.GetPerformanceLevel(), 3u) << "the value outlives the session";
}
