/*
 * Runs the entity creator component on a utility entity and checks what falls for kills, destroyed
 * props, extraction, objectives and deferred requests. A test usually fills drop tables, installs
 * them in the design data, triggers an event by a direct call or a message, and then counts how
 * often each pickup template was looked up. The users' host flag, the replication entries, the
 * profiles and the log show where a drop went or why there was none. Static planning and search
 * functions are tested with plain numbers, stub geometry or physics ledges. Lookup counts are
 * never reset within a test, so later expectations include earlier drops.
 */
#include "game/pickups/KyEntityCreatorComponent.h"

#include <cmath>
#include <numeric>

#include "game/online/KyRewardMessage.h"
#include "game/actors/KySpawnPickupItemMessage.h"
#include "game/data/KyGameDesignData.h"
#include "game/flow/KyLockboxLevelState.h"
#include "game/online/KyLevelRange.h"
#include "game/online/KyGamePerformance.h"
#include "game/objective/KyGameObjectiveManager.h"
#include "game/objective/KyObjectiveTrackerComponent.h"
#include "game/pickups/KyCoinGeneratorComponent.h"
#include "game/pickups/KyCoinPickupItemComponent.h"
#include "game/pickups/KyRewardDispenserComponent.h"
#include "game/pickups/KySpecialItemPickupComponent.h"
#include "game/data/KyDropRateDataManager.h"
#include "game/profile/KyPickupItemData.h"
#include "game/online/KyGameServices.h"
#include "tests/game/profile/KyProfileTestSupport.h"
#include "tests/game/pickups/KyPickupPhysicsTestSupport.h"
#include "tests/game/pickups/KyPickupTestSupport.h"

namespace
{
// The names that Created() adds up. Templates outside this list, such as safelevelentrycharacter
// or bonus_fort, do not show in that sum and need their own Lookups check.
constexpr const char* kPickupTemplates[] = {"coinpickup", "multicoinpickup", "pickup", "specialitem",
                                            "heartpickup", "powerup", "coingenerator", "juicepickup",
                                            "mothershipcoinpickup"};

// Shared setup for the creator tests. The design data, user, replication manager and performance
// object are members, so they outlive each test body, and the creator receives pointers to them.
// Tests change these members directly, for instance m_users.m_host, to alter the role of the
// machine between two calls.
class EntityCreatorTest : public KyPickupTest::Fixture
{
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        KyGameDesignData::SetInstance(&m_design);
        // Pickups whose data a test may inspect get a real component with serial 1. The names in
        // the loop below get a bare entity, which is enough where only the lookup is counted.
        m_templates.Add("coinpickup", "<t><entity><coinpickupitem serial='1'/></entity></t>");
        m_templates.Add("multicoinpickup", "<t><entity><coinpickupitem serial='1'/></entity></t>");
        m_templates.Add("pickup", "<t><entity><pickupitem serial='1'/></entity></t>");
        m_templates.Add("specialitem", "<t><entity><specialitem serial='1'/></entity></t>");
        m_templates.Add("coingenerator", "<t><entity><coingenerator serial='1'/></entity></t>");
        for (const char* name : {"heartpickup", "powerup", "juicepickup", "mothershipcoinpickup", "safelevelentrycharacter",
                                 "pickup_fail", "specialitem_fail"})
            m_templates.Add(name, "<t><entity/></t>");
        m_user.m_peerId.value = 42;
        m_users.m_users[0] = &m_user;
        m_replication.SetGameUserManager(&m_users);
        KyGameServices::Get().m_replicationManager = &m_replication;

        // The creator must be attached before InitializeComponents so that it is initialised with
        // its entity. The managers and the geometry are handed over afterwards, before any test
        // asks for a drop.
        m_utility = new KyEntity();
        m_creator = new KyEntityCreatorComponent();
        m_utility->AddComponent(m_creator);
        m_utility->InitializeComponents();
        m_creator->SetManagers(m_design.GetLootManager(), &m_users, &m_performance);
        KyEntityCreatorComponent::Geometry flat;
        // Every x has its ground at height 10, so drop positions do not depend on a physics world.
        // The ray callback is not set here.
        flat.ground = [](void*, float) { return 10.0f; };
        m_creator->SetGeometry(flat);
    }
    void TearDown() override
    {
        // The global instance points at a member of this fixture, so it is cleared before the
        // fixture goes away; otherwise the pointer would outlive the design data.
        KyGameDesignData::SetInstance(nullptr);
        Fixture::TearDown();
    }
    // Starts a table for one event and hands it out for editing. The reference points into
    // m_tables, so the next call to Table may move the storage and leave it dangling: finish with
    // one table before asking for another, or go through m_tables afterwards. Juice and mothership
    // coin chances are set to -1, outside the 0 to 100 that the tests use for a wanted drop.
    KyDropRateData& Table(int32_t event)
    {
        KyDropRateData table;
        table.event = event;
        table.eventId = 1000u + uint32_t(event);
        table.additionalJuiceChance = -1.0f;
        table.additionalMothershipCoinsChance = -1.0f;
        m_tables.push_back(table);
        return m_tables.back();
    }
    // Passes the prepared tables to the drop rate manager and empties the list. Tables must be
    // complete by now: references from Table end here, and the creator does not see later edits to
    // them.
    void Install()
    {
        for (const KyDropRateData& table : m_tables)
            m_design.GetDropRateDataManager()->AddDropRateData(table);
        m_tables.clear();
    }
    // Sums template lookups since the start of the test, not living entities, so a pickup that has
    // since been removed still counts.
    int Created() const
    {
        int count = 0;
        for (const char* name : kPickupTemplates)
            count += m_templates.Lookups(name);
        return count;
    }
    // A bare entity at height 2 that serves as the source of a drop. It has no components, so it
    // gives no answer to questions such as IsBoss unless the test adds one that does.
    KyEntity* Enemy(float x = 3.0f)
    {
        KyEntity* enemy = new KyEntity();
        enemy->SetPosition(x, 2.0f);
        return enemy;
    }

    KyGameDesignData m_design;
    std::vector<KyDropRateData> m_tables;
    KyGameUserBase m_user;
    KyGameSessionReplicationManager m_replication;
    KyGamePerformance m_performance{nullptr};
    KyEntity* m_utility = nullptr;
    KyEntityCreatorComponent* m_creator = nullptr;
};

TEST_F(EntityCreatorTest, TheCoinBonusRoundsAndNeverGoesBelowZero)
{
    struct Case
    {
        int32_t percent;
        int32_t n;
        int32_t expected;
    };
    // Halves round up: 50 percent on 3 coins is 4.5 and gives 5, and -50 percent is 1.5 and gives
    // 2. At -150 percent, 4 coins would come to -2 and are held at 0.
    const Case cases[] = {{0, 7, 7}, {50, 3, 5}, {100, 1, 2}, {25, 0, 0}, {-150, 4, 0}, {-50, 3, 2}};
    for (const Case& c : cases)
    {
        // The modifier is applied again without removing the last one, so each percentage has to
        // replace the one before. If they added up, the third case would have 150 percent, and 1
        // coin would become 2.5 instead of 2.
        m_creator->OnApplyLevelModifier(KyHash::Compute("dropxcoin"), "", c.percent, 0.0f, true);
        EXPECT_EQ(m_creator->ApplyCoinBonus(c.n), c.expected) << c.percent << " " << c.n;
    }
}

TEST_F(EntityCreatorTest, TheFinalBossMakesNoSecondCoinDropAndOtherKillsDo)
{
    // Three tables at 100 percent make the coin count exact: one for the kill, one for the final
    // boss, and a separate coin table that gives 2 and thereby reveals whether the second drop
    // ran.
    Table(kDropEventPlayerKillsEnemy).additionalCoinsChance = 100.0f;
    Table(kDropEventPlayerKillsFinalBoss).additionalCoinsChance = 100.0f;
    KyDropRateData& coin = Table(kDropEventPlayerKillsEnemyCoin);
    coin.additionalCoinsChance = 100.0f;
    coin.additionalCoinsGenerator.countMin = 2;
    coin.additionalCoinsGenerator.countMax = 2;
    // Gives the two kill tables one coin each. The coin table already has a countMax of 2 and is
    // passed over. The loop works on m_tables because references from earlier Table calls need not
    // survive the later ones.
    for (KyDropRateData& table : m_tables)
        if (table.additionalCoinsGenerator.countMax == 0)
            table.additionalCoinsGenerator = {1, 1, 0.0f, 0.0f};
    Install();

    KyEntity* grunt = Enemy();
    m_creator->OnEnemyDeath(grunt->GetHandle(), m_player->GetHandle());
    EXPECT_EQ(m_templates.Lookups("coinpickup"), 3);  // 1 of the kill, 2 of the coin drop

    Listen("PlayerStatsIsHqLevel");
    m_onHeard = [](KyEntityMessage& m) -> int32_t {
        if (m.GetId() == KyHash::Compute("PlayerStatsIsHqLevel"))
            m.SetArgument(true);
        return kMsgResultHandled;
    };
    KyEntity* boss = Enemy();
    auto* answers = new KyEntityTest::RecordingComponent("boss", 0);
    // Being handled is itself the answer here: the boss says yes to IsBoss and IsFinalBoss by
    // returning kMsgResultHandled and sets no argument. Other messages are reported as not
    // handled, so they are not mistaken for a yes.
    answers->m_onMessage = [](KyEntityMessage& m) {
        const bool asked = m.GetId() == KyHash::Compute("IsBoss") || m.GetId() == KyHash::Compute("IsFinalBoss");
        return asked ? kMsgResultHandled : kMsgResultNotHandled;
    };
    boss->AddComponent(answers);
    m_creator->OnEnemyDeath(boss->GetHandle(), m_player->GetHandle());
    // The count goes from 3 to 4: one coin from the final boss table and none of the 2 from the
    // coin table.
    EXPECT_EQ(m_templates.Lookups("coinpickup"), 4);
    EXPECT_EQ(m_creator->GetRewardCounts()[2], 4);  // every coin reported created
}

TEST_F(EntityCreatorTest, DisabledPickupsStopHeartsJuiceMothershipCoinsAndRollsButNotSpecialLootOrCoins)
{
    KyDropRateData& table = Table(kDropEventKillDestructible);
    // Every kind of drop is set to 100 percent with a count of exactly 1, so a missing pickup can
    // come only from the modifier and not from chance.
    table.additionalHearts = {100.0f};
    table.additionalSpecialLoot = {{1, 100.0f}};
    table.additionalCoinsChance = 100.0f;
    table.additionalCoinsGenerator = {1, 1, 0.0f, 0.0f};
    table.additionalJuiceChance = 100.0f;
    table.juiceCountMin = table.juiceCountMax = 1;
    table.additionalMothershipCoinsChance = 100.0f;
    table.mothershipCoinsCountMin = table.mothershipCoinsCountMax = 1;
    table.chances = {100.0f};
    table.lootWeight = 1.0f;
    Install();
    const uint32_t disable = KyHash::Compute("disablepickupchance");
    m_creator->OnApplyLevelModifier(disable, "", 0, 0.0f, true);
    // The modifier works by bringing the drop chance scale to 0. Special loot and coins still fall
    // below, so their chances must not be multiplied by it.
    ASSERT_EQ(m_creator->GetDropChanceScale(), 0.0f);

    KyEntity* prop = Enemy();
    KyEntityMessage death(KyHash::Compute("InformDestructibleDeath"));
    death.SetArgument(prop->GetHandle());
    Mgr()->SendMsgToSubscribers(death);
    EXPECT_EQ(m_templates.Lookups("specialitem"), 1);
    EXPECT_EQ(m_templates.Lookups("coinpickup"), 1);
    EXPECT_EQ(m_templates.Lookups("heartpickup"), 0);
    EXPECT_EQ(m_templates.Lookups("juicepickup"), 0);
    EXPECT_EQ(m_templates.Lookups("pickup"), 0);

    // Removed again, everything may fall.
    m_creator->OnApplyLevelModifier(disable, "", 0, 0.0f, false);
    // The same death is announced a second time. The counts are cumulative, so a value of 1 for
    // hearts, juice and loot means that this second round created them.
    Mgr()->SendMsgToSubscribers(death);
    EXPECT_EQ(m_templates.Lookups("heartpickup"), 1);
    EXPECT_EQ(m_templates.Lookups("juicepickup"), 1);
    EXPECT_EQ(m_templates.Lookups("pickup"), 1);
}

TEST_F(EntityCreatorTest, DirectAwardsCreateNoEntityAndUnknownEventsNothingAtAll)
{
    KyDropRateData& table = Table(kDropEventPlayerKillsEnemy);
    table.applyDirectlyToProfiles = true;
    table.additionalHearts = {100.0f};
    table.additionalSpecialLoot = {{1, 100.0f}};
    table.additionalCoinsChance = 100.0f;
    table.additionalCoinsGenerator = {3, 3, 0.0f, 0.0f};
    table.chances = {100.0f};
    table.lootWeight = 1.0f;
    table.coinGeneratorWeight = 1.0f;
    table.coinGenerator = {5, 5, 1.0f, 1.0f};
    Install();
    KyEntity* enemy = Enemy();
    // Loot and the coin generator have equal weight, so the roll may choose differently from round
    // to round. Whichever it takes, a table applied directly to profiles must not look up a pickup
    // template.
    for (int i = 0; i < 5; ++i)
        m_creator->CreateDropsForEvent(kDropEventPlayerKillsEnemy, 1.0f, true, enemy->GetHandle());
    EXPECT_EQ(Created(), 0);

    // Events outside the table range must be turned away before a random number is drawn;
    // otherwise a bad event would shift the sequence for the valid drops that follow.
    const uint32_t draws = KyRandNumManager::GetInstance()->GetDrawCount();
    for (int32_t event : {-1, 18, 1000})
        m_creator->CreateDropsForEvent(event, 1.0f, true, enemy->GetHandle());
    EXPECT_EQ(KyRandNumManager::GetInstance()->GetDrawCount(), draws);
    // The same event ran five times above, yet no counter may stand higher than 1.
    for (int32_t event = 0; event < kDropEventCount; ++event)
        EXPECT_LE(m_creator->GetEventCounter(event), 1);
}

// Mothership coins fall only where the host's profile has them enabled
// ("mcenabled") or in the post-mission lockbox level; otherwise the drop
// creates nothing and says why. The creator looks when the level starts.
TEST_F(EntityCreatorTest, MothershipCoinsFallOnlyForAHostWithThemEnabledOrOnTheMothership)
{
    KyDropRateData& table = Table(kDropEventPlayerKillsEnemy);
    table.additionalMothershipCoinsChance = 100.0f;
    table.mothershipCoinsCountMin = table.mothershipCoinsCountMax = 1;
    Install();
    KyGameUserProfile profile;
    profile.SetValid(true);
    m_user.m_profile = &profile;
    int32_t levelType = 0;
    Listen("GetLevelType");
    // Captures levelType by reference, so each case below changes the answer by assigning the
    // variable before its creator is built.
    m_onHeard = [&levelType](KyEntityMessage& m) -> int32_t {
        if (m.GetId() == KyHash::Compute("GetLevelType"))
            m.SetArgument(levelType);
        return kMsgResultHandled;
    };
    struct Case
    {
        bool enabled;
        int32_t levelType;
        int created;
    };
    const char* const why =
        "Mothership coin pickup item was not created because mothership coins were not enabled for the node map of "
        "the first host user when the level started on this peer";
    // The setting and the level type each suffice alone: enabled in type 0 creates one, and
    // disabled in type 5 creates one as well. Type 4 without the setting creates none, so the
    // exception holds for 5 and not for its neighbour.
    for (const Case& c : {Case{false, 0, 0}, Case{true, 0, 1}, Case{false, 5, 1}, Case{false, 4, 0}})
    {
        profile.SetMothershipCoinsEnabled(c.enabled);
        levelType = c.levelType;
        // The decision is taken once per creator, so each case needs a fresh one, set up after the
        // profile and the level type have their values. Reusing m_creator would keep the decision
        // from the fixture's setup.
        auto* utility = new KyEntity();
        auto* creator = new KyEntityCreatorComponent();
        utility->AddComponent(creator);
        utility->InitializeComponents();
        creator->SetManagers(m_design.GetLootManager(), &m_users, &m_performance);
        // Enabled later in the level changes nothing: the start decided.
        profile.SetMothershipCoinsEnabled(!c.enabled);
        // A new log for each case, opened after the setup, so that the lines counted below come
        // from this drop alone.
        KyProfileTestLog log;
        const int before = m_templates.Lookups("mothershipcoinpickup");
        creator->CreateDropsForEvent(kDropEventPlayerKillsEnemy, 1.0f, true, Enemy()->GetHandle());
        EXPECT_EQ(m_templates.Lookups("mothershipcoinpickup") - before, c.created) << c.enabled << " " << c.levelType;
        int said = 0;
        for (const KyProfileTestLog::Line& line : log.lines)
            if (line.text == why && line.level == kLogStatus &&
                line.function == "KyEntityCreatorComponent::CreateMothershipCoinPickupItem")
                ++said;
        // The message and the pickup exclude each other: a created coin leaves 0 such lines, and a
        // refused one leaves exactly 1.
        EXPECT_EQ(said, 1 - c.created) << c.enabled << " " << c.levelType;
        // Removes this case's creator before the next one is built, so that creators do not pile
        // up and react to messages together.
        utility->Destroy();
    }
    // The profile is a local variable, while m_user belongs to the fixture and is still there
    // during teardown, so the pointer is cleared before the profile goes out of scope.
    m_user.m_profile = nullptr;
}

// A direct table's loot goes into the players' profiles instead of the level.
TEST_F(EntityCreatorTest, DirectLootRollsLandInEveryCurrentUsersCollectedItems)
{
    KyDropRateData& table = Table(kDropEventPlayerKillsEnemy);
    table.applyDirectlyToProfiles = true;
    table.chances = {100.0f};
    table.lootWeight = 1.0f;
    Install();
    KyGameUserProfile profile;
    profile.SetValid(true);
    m_user.m_profile = &profile;
    // Direct loot needs the users in the global services as well as in the creator. This is set
    // for this test and taken back at its end, together with the profile pointer.
    KyGameServices::Get().m_userManager = &m_users;
    KyEntity* enemy = Enemy();
    m_creator->CreateDropsForEvent(kDropEventPlayerKillsEnemy, 1.0f, true, enemy->GetHandle());
    EXPECT_EQ(Created(), 0);
    // One roll at 100 percent puts one item in the inventory. It must carry its drop event and a
    // valid uuid just as a pickup in the level would.
    ASSERT_EQ(profile.GetCollectedItemInventory().GetPickupItemCount(), 1);
    const KyLootPickupItemData* loot = profile.GetCollectedItemInventory().GetPickupItem(0)->AsPickupItem();
    ASSERT_NE(loot, nullptr);
    EXPECT_EQ(loot->dropEvent, kDropEventPlayerKillsEnemy);
    EXPECT_TRUE(loot->uuid.IsValid());
    KyGameServices::Get().m_userManager = nullptr;
    m_user.m_profile = nullptr;
}

// The order of steps is what counts here. The replication record contains a snapshot of the
// entity, so the loot data must be in the component before the entity is registered; data given
// later would be missing from the record that is checked below.
TEST_F(EntityCreatorTest, TheHostCreatesUnreplicatedGivesTheDataAndThenReplicates)
{
    KyDropRateData& table = Table(kDropEventPlayerKillsEnemy);
    table.chances = {100.0f};
    table.lootWeight = 1.0f;
    Install();
    KyEntity* enemy = Enemy(4.0f);
    m_creator->CreateDropsForEvent(kDropEventPlayerKillsEnemy, 1.0f, true, enemy->GetHandle());
    ASSERT_EQ(m_templates.Lookups("pickup"), 1);
    ASSERT_EQ(m_replication.GetEntries().size(), 1u);
    const KyGenericEntityCreationData* generic = m_replication.GetEntries()[0].data.GetGeneric();
    ASSERT_NE(generic, nullptr);
    EXPECT_TRUE(generic->templateName.EqualsCString("pickup"));
    // The creation record already holds the loot record (serial 1, then 31 bytes).
    ASSERT_EQ(generic->snapshot.size(), 1u + KyPickupItemData::kWireSize);
    KyPickupItemData sent;
    ASSERT_TRUE(sent.FromStream(generic->snapshot.data() + 1, KyPickupItemData::kWireSize));
    EXPECT_EQ(sent.m_event, kDropEventPlayerKillsEnemy);
    EXPECT_TRUE(sent.m_uuid.IsValid());

    // A peer creates nothing replicated.
    m_users.m_host = false;
    m_creator->CreateDropsForEvent(kDropEventPlayerKillsEnemy, 1.0f, true, enemy->GetHandle());
    EXPECT_EQ(m_templates.Lookups("pickup"), 1);
}

TEST_F(EntityCreatorTest, SpilledCurrencyComesInGrowingPiecesThatNeverPassTheAmountLost)
{
    for (uint32_t total : {1u, 2u, 3u, 7u, 20u, 100u})
    {
        // Returns the size of each piece in the order of creation, which lets the test check the
        // split without looking at the entities.
        const std::vector<uint32_t> sizes =
            m_creator->CreateCurrencyPickups(total, Math::KyVector2(0.0f, 0.0f), 0, false);
        EXPECT_EQ(std::accumulate(sizes.begin(), sizes.end(), 0u), total);
        for (size_t i = 0; i < sizes.size(); ++i)
        {
            EXPECT_GE(sizes[i], 1u);
            // The first four pieces hold at most 1, 2, 3 and 4, and later ones at most 9. For a
            // total of 100, the first four cover no more than 10, so the other 90 need at least
            // ten further pieces.
            EXPECT_LE(sizes[i], i < 4 ? uint32_t(i + 1) : 9u);
        }
    }
    const int singles = m_templates.Lookups("coinpickup");
    const int heaps = m_templates.Lookups("multicoinpickup");
    EXPECT_GT(singles, 0);
    EXPECT_GT(heaps, 0);
    // Although this machine is the host, the pieces spilled above are local and leave no
    // replication entry.
    EXPECT_TRUE(m_replication.GetEntries().empty());
    // Losing nothing must create nothing, not even an empty pickup, so both lookup counts stay
    // where they were.
    m_creator->CreateCurrencyPickups(0, Math::KyVector2(0.0f, 0.0f), 0, true);
    EXPECT_EQ(m_templates.Lookups("coinpickup") + m_templates.Lookups("multicoinpickup"), singles + heaps);
}

TEST_F(EntityCreatorTest, FailItemsStopAtThirtyThreePerUserAndSixtyFiveInAll)
{
    using Counts = KyEntityCreatorComponent::FailItemCounts;
    // Each user offers 100 items. The first is cut to 33, the second gets the 32 that remain of
    // 65, and the third is left out of the plan altogether, so the result can be shorter than the
    // input.
    const std::vector<Counts> plan = KyEntityCreatorComponent::PlanFailItems({{50, 50}, {50, 50}, {50, 50}});
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].standard + plan[0].special, 33u);
    EXPECT_EQ(plan[1].standard + plan[1].special, 32u);
    // Amounts under both limits pass unchanged, and a user without standard items still has an
    // entry.
    const std::vector<Counts> small = KyEntityCreatorComponent::PlanFailItems({{2, 1}, {0, 3}});
    ASSERT_EQ(small.size(), 2u);
    EXPECT_EQ(small[0].standard, 2u);
    EXPECT_EQ(small[0].special, 1u);
    EXPECT_EQ(small[1].special, 3u);
    // The limit per user covers both kinds together, so special items alone are cut from 40 to 33
    // as well.
    const std::vector<Counts> specials = KyEntityCreatorComponent::PlanFailItems({{0, 40}});
    EXPECT_EQ(specials[0].special, 33u);
}

TEST_F(EntityCreatorTest, TheFlatSurfaceSearchGivesUpAfterAHundredRays)
{
    const KyLevelRange range{0.0f, 1000.0f, 1000.0f, -10.0f, 10.0f};
    KyEntityCreatorComponent::Geometry rough;
    // Every probe lands a unit away from the last: never flat.
    rough.ray = [](void*, float x, float, float, uint16_t, float, KyEntityCreatorComponent::RayHit& hit) {
        hit.x = x;
        // The height repeats every 5 units: x of 1 gives 0, x of 3 gives 1, and x of 6 gives 0
        // again. Points 2.5 apart therefore differ in height at positive x.
        hit.y = std::fmod(x, 5.0f) < 2.5f ? 0.0f : 1.0f;
        return true;
    };
    Math::KyVector2 out;
    int32_t rays = 0;
    EXPECT_FALSE(KyEntityCreatorComponent::FindFlatSurface(rough, range, 0.0f, 1.25f, 10.0f, 1, -1.0f, false, out,
                                                           &rays));
    // The ray budget ends the search, not the range or a missed hit, because this ray callback
    // reports a hit each time.
    EXPECT_EQ(rays, KyEntityCreatorComponent::kFlatSurfaceRays);

    KyEntityCreatorComponent::Geometry flat;
    flat.ray = [](void*, float x, float, float, uint16_t, float, KyEntityCreatorComponent::RayHit& hit) {
        hit.x = x;
        hit.y = 5.0f;
        return true;
    };
    // Deliberately a little above the ray's 5.0, so that the result shows which of the two heights
    // was used.
    flat.ground = [](void*, float) { return 5.25f; };
    ASSERT_TRUE(KyEntityCreatorComponent::FindFlatSurface(flat, range, 0.0f, 1.25f, 10.0f, 1, -1.0f, true, out,
                                                          &rays));
    // Two hits at equal height are enough. The counter still held the full budget from the first
    // search, so the function has to overwrite it and not add to it.
    EXPECT_EQ(rays, 2);
    // Starting from 10 and going left, the spot is 7.5. Its height comes from the ground callback,
    // 5.25, and not from the ray.
    EXPECT_FLOAT_EQ(out.x, 10.0f - 1.25f - 1.25f);  // between the two probes, leftward
    EXPECT_FLOAT_EQ(out.y, 5.25f);
}

// The fort search casts at most sixteen vertical rays, 4.875 apart from 2.5
// beside where it starts, and takes the first "bonusfort" edge wider than a
// step: the fort stands on its middle. Otherwise the fort stays where asked.
class FortSearchTest : public KyPickupTest::PhysicsFixture
{
protected:
    // A static edge of that category, centred on (x, 5).
    void Ledge(float x, float halfWidth, const char* category)
    {
        // The running number keeps template names unique, since several ledges are spawned within
        // one test.
        const std::string name = "ledge" + std::to_string(m_ledges++);
        // The edge is written relative to its entity, from -halfWidth to halfWidth at height 0.
        // Spawning the entity at height 5 puts the ledge there, which is the y that a found fort
        // must report.
        const std::string text = "<t><entity><collision serial='1'><body><dynamic>false</dynamic></body><shapes>"
                                 "<shape><category>" + std::string(category) + "</category><type>edge</type>"
                                 "<v1><x>" + std::to_string(-halfWidth) + "</x><y>0</y></v1>"
                                 "<v2><x>" + std::to_string(halfWidth) + "</x><y>0</y></v2>"
                                 "</shape></shapes></collision></entity></t>";
        // A failed ASSERT leaves this helper only; the calling case carries on without its ledge
        // and then fails its own checks.
        ASSERT_NE(Spawn(name.c_str(), text, x, 5.0f), nullptr);
    }
    int32_t m_ledges = 0;
};

TEST_F(FortSearchTest, TheFortStandsOnTheFirstWideLedgeOfSixteenRaysOrWhereItWasAsked)
{
    struct Case
    {
        const char* what;
        bool right;
        int32_t ray;  // the ray, counted from 0, whose x the ledge is centred on
        float halfWidth;
        const char* category;
        bool found;
        int32_t rays;
    };
    // Rays count from 0, so a ledge under ray n takes n + 1 casts, and index 16 is just past the
    // limit. A half width of 2.4375 makes an edge 4.875 wide, exactly one step, which is not
    // enough, while 3.0 makes it 6 wide.
    const Case cases[] = {
        {"under the first ray", false, 0, 3.0f, "bonusfort", true, 1},
        {"under the sixteenth ray", false, 15, 3.0f, "bonusfort", true, 16},
        {"under the seventeenth ray: never cast", false, 16, 3.0f, "bonusfort", false, 16},
        {"rightward", true, 3, 3.0f, "bonusfort", true, 4},
        {"no wider than a step", false, 0, 2.4375f, "bonusfort", false, 16},
        {"terrain, not a fort ledge", false, 0, 3.0f, "terrain", false, 16},
    };
    const KyLevelRange range{0.0f, 2000.0f, 2000.0f, -10.0f, 10.0f};
    // Ledges from earlier cases stay in the world. The sixteenth ray lies 2.5 + 15 * 4.875 =
    // 75.625 from the start, so the 150 between starts keeps a search away from the ledges of the
    // others. A longer search or a closer spacing would have to keep that gap.
    float start = 100.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case searches its own stretch, out of reach of the others' ledges.
        start += 150.0f;
        const KyFortPositionInData in{start, 0.0f, c.right};
        // Rebuilds the ray's x from the same offset and step as the search. Ray 3 to the right,
        // for example, falls 2.5 + 14.625 = 17.125 beside the start.
        const float x = c.right ? in.x + 2.5f + 4.875f * float(c.ray) : in.x - 2.5f - 4.875f * float(c.ray);
        Ledge(x, c.halfWidth, c.category);
        int32_t rays = 0;
        const KyFortPositionOutData out = KyEntityCreatorComponent::FindBonusFortPosition(range, in, &rays);
        EXPECT_EQ(rays, c.rays);
        // Without a suitable ledge the input position comes back unchanged, so callers receive a
        // usable position in both cases.
        EXPECT_FLOAT_EQ(out.x, c.found ? x : in.x);
        EXPECT_FLOAT_EQ(out.y, c.found ? 5.0f : in.y);
    }
}

TEST_F(EntityCreatorTest, DeferredSpawnsRunAtTheEndOfTheFrameOnlyOnTheHost)
{
    KyEntity* requester = new KyEntity();
    auto* keep = new KyEntityTest::RecordingComponent("requester", 0);
    int informed = 0;
    // Counts the notice that the requester gets once its entity exists. Other messages to it are
    // accepted and ignored.
    keep->m_onMessage = [&informed](KyEntityMessage& m) {
        if (m.GetId() == KyHash::Compute("InformSpawnEntityDeferred"))
            ++informed;
        return kMsgResultHandled;
    };
    requester->AddComponent(keep);
    KyCoinPickupItemComponent::UserData data{4, false};
    KyRequestSpawnEntityDeferredMessageDefs::Send("coinpickup", Math::KyVector3(1.0f, 2.0f, 0.0f), 1,
                                                  requester->GetHandle(), true, false, KyAnyValue(data));
    // Sending only queues the request. The template is not looked up until PostTick, which then
    // creates the entity, informs the requester and empties the queue.
    EXPECT_EQ(m_creator->GetPendingSpawnCount(), 1u);
    EXPECT_EQ(m_templates.Lookups("coinpickup"), 0);
    PostTick(false);
    EXPECT_EQ(m_templates.Lookups("coinpickup"), 1);
    EXPECT_EQ(informed, 1);
    EXPECT_EQ(m_creator->GetPendingSpawnCount(), 0u);

    m_users.m_host = false;
    KyRequestSpawnEntityDeferredMessageDefs::Send("coinpickup", Math::KyVector3(), 1, requester->GetHandle(), true,
                                                  false, KyAnyValue(data));
    // A peer refuses the request on arrival, so the queue is already empty before any end of
    // frame.
    EXPECT_EQ(m_creator->GetPendingSpawnCount(), 0u);
}

TEST_F(EntityCreatorTest, RemovalRequestsWaitForTheEndOfTheFrame)
{
    KyEntity* doomed = new KyEntity();
    // The handle is kept because the entity is gone after PostTick. Validity can still be asked of
    // the handle, while the raw pointer must not be used any more.
    const KyEntityHandle handle = doomed->GetHandle();
    KyEntityMessage remove(KyHash::Compute("RequestRemoveEntity"));
    remove.SetArgument(handle);
    Mgr()->SendMsgToSubscribers(remove);
    // The entity has to survive the rest of the frame in which its removal was requested, since
    // other code may still be working with it.
    EXPECT_TRUE(handle.IsValid());
    EXPECT_EQ(m_creator->GetPendingRemovalCount(), 1u);
    PostTick(false);
    EXPECT_FALSE(handle.IsValid());
}

TEST_F(EntityCreatorTest, DebugSpawnsAreNotHandledAndRewardReportsAreCounted)
{
    for (const char* name : {"DebugSpawnPickup", "DebugSpawnHeart", "DebugSpawnMothershipCoinPickup"})
    {
        KyEntityMessage debug(KyHash::Compute(name));
        // Calls the handler directly, because its return value is what is being tested.
        EXPECT_EQ(m_creator->HandleMessage(debug), kMsgResultNotHandled);
    }
    // Reports fill one slot per kind: loot in 0, special loot in 1 and, as other tests here show,
    // coins in 2. The five hearts belong to none of them, so slot 2 stays at 0. Reporting only
    // counts and creates nothing.
    KyRewardMessage::InformRewardCreated(KyRewardData::kTypeLoot, 2);
    KyRewardMessage::InformRewardCreated(KyRewardData::kTypeSpecialLoot, 1);
    KyRewardMessage::InformRewardCreated(KyRewardData::kTypeHeart, 5);
    EXPECT_EQ(m_creator->GetRewardCounts()[0], 2);
    EXPECT_EQ(m_creator->GetRewardCounts()[1], 1);
    EXPECT_EQ(m_creator->GetRewardCounts()[2], 0);
    EXPECT_EQ(Created(), 0);
}
}  // namespace

namespace
{
TEST_F(EntityCreatorTest, ExtractionHandsOutTheHeartTheInitialLootAndTheMissionBoosts)
{
    // The template name is derived from the boost type: nodeplus5crit_alienbuff leads to
    // missionboostpickup_plus5crit, without the leading node and without the part after the
    // underscore.
    m_templates.Add("missionboostpickup_plus5crit", "<t><entity><missionboostpickupitem serial='1'/></entity></t>");
    Listen("GetInitialLootToSpawn");
    m_onHeard = [](KyEntityMessage& m) -> int32_t {
        // The number of initial loot pickups is asked for by message; the answer of 2 is what the
        // pickup count below relies on.
        if (m.GetId() == KyHash::Compute("GetInitialLootToSpawn"))
            m.SetArgument(int32_t(2));
        return kMsgResultHandled;
    };
    m_creator->OnRequestExtractItems(Math::KyVector2(5.0f, 1.0f), 0, true, true,
                                     {"nodeplus5crit_alienbuff", "nosuchboost"});
    EXPECT_EQ(m_templates.Lookups("heartpickup"), 1);
    EXPECT_EQ(m_templates.Lookups("pickup"), 2);
    EXPECT_EQ(m_templates.Lookups("missionboostpickup_plus5crit"), 1);
    // An unknown boost type is logged once and skipped, and does not prevent the heart, the loot
    // or the known boost.
    EXPECT_EQ(m_log.Count("Failed to find the pickup entity associated with mission boost type nosuchboost"), 1);
    // Each loot pickup asks to be drawn into the extraction beam.
    int vacuums = 0;
    for (const auto& entry : m_replication.GetEntries())
        if (const KyGenericEntityCreationData* generic = entry.data.GetGeneric();
            generic != nullptr && generic->templateName.EqualsCString("pickup"))
        {
            KyPickupItemData sent;
            ASSERT_TRUE(sent.FromStream(generic->snapshot.data() + 1, KyPickupItemData::kWireSize));
            vacuums += sent.m_vacuumOnExtract ? 1 : 0;
        }
    EXPECT_EQ(vacuums, 2);
}
}  // namespace

namespace
{
// The lockbox level loads its own list of templates; its start is a level
// start like any other, at which the host's item creator sets the entry mark.
TEST_F(EntityCreatorTest, TheLockboxLevelsStartFindsTheEntryMarkAmongTheTemplatesItLoads)
{
    std::vector<KyStringFixed<64>> names;
    // Takes the names from the level state itself, with nothing extra passed in, so the test fails
    // if the entry mark is ever dropped from that list.
    KyLockboxLevelState::CollectTemplateNames({}, names);
    // Throws out the templates from the fixture's setup. Otherwise the entry mark registered there
    // would be found even if the lockbox level did not load it.
    m_templates.m_templates.clear();
    for (const auto& name : names)
        m_templates.Add(name.CStr(), "<t><entity/></t>");
    m_utility->SetPosition(0.0f, 0.0f);
    KyEntityMessage start(KyHash::Compute("LevelStart"));
    ASSERT_EQ(Mgr()->SendMsg(m_utility->GetHandle(), start), kMsgResultHandled);
    EXPECT_EQ(m_templates.Lookups("safelevelentrycharacter"), 1);
    EXPECT_EQ(m_log.Count("Failed to find entity 'safelevelentrycharacter'"), 0);
    bool made = false;
    for (const auto& entry : m_replication.GetEntries())
        if (const KyGenericEntityCreationData* generic = entry.data.GetGeneric())
            made = made || generic->templateName.EqualsCString("safelevelentrycharacter");
    EXPECT_TRUE(made) << "the mark is made and goes to the other machines";
}

TEST_F(EntityCreatorTest, ABonusObjectiveBuildsTheFortWithOneRewardKidPerRewardOfTheList)
{
    m_templates.Add("reward_kid", "<t><entity><rewarddispenser serial='1'/></entity></t>");
    m_templates.Add("reward_kid_small", "<t><entity><coingenerator serial='1'/></entity></t>");
    for (const char* name : {"bonus_fort", "bonus_icecream_pickup"})
        m_templates.Add(name, "<t><entity/></t>");
    // Builds the chain that the objective's end follows: the award event names a completion list,
    // and the list names the same coin reward twice. Two equal entries must still give two kids,
    // so duplicates are not merged.
    KyRewardData coin;
    coin.id = KyHash::Compute("bonuscoin");
    coin.type = KyRewardData::kTypeCoin;
    m_design.GetRewardDataManager()->AddRewardData(coin);
    KyRewardListData list;
    list.id = KyHash::Compute("bonuslist");
    list.rewardIds = {KyStringFixed<64>("bonuscoin"), KyStringFixed<64>("bonuscoin")};
    m_design.GetRewardDataManager()->AddRewardList(list);
    KyAwardEventData award;
    award.id = KyHash::Compute("bonusaward");
    award.completionList = list.id;
    m_design.GetRewardDataManager()->AddAwardEvent(award);
    for (const char* name : {"GetLevelType", "Character.GetRewardCountFromRewardListId",
                             "Character.PopulateRewardSingleItem"})
        Listen(name);
    m_onHeard = [&coin](KyEntityMessage& m) -> int32_t {
        if (m.GetId() == KyHash::Compute("GetLevelType"))
            m.SetArgument(int32_t(1));
        // This answer goes through a pointer to the caller's own variable instead of the message
        // argument. The 2 has to agree with the number of ids in the list above.
        if (m.GetId() == KyHash::Compute("Character.GetRewardCountFromRewardListId"))
            *m.GetResult<int*>() = 2;
        if (m.GetId() == KyHash::Compute("Character.PopulateRewardSingleItem"))
            *m.GetResult<KyRewardData*>() = coin;
        return kMsgResultHandled;
    };
    KyInformEndObjectiveMessageData end;
    // A result of 2 is the condition for the whole reward; the last part of the test sends the
    // same record with 1 and expects no second fort.
    end.result = 2;
    end.moreObjectives = 1;
    end.awardEvent = award.id;
    end.position[0] = 40.0f;
    m_creator->OnEndObjective(end);
    EXPECT_EQ(m_templates.Lookups("bonus_icecream_pickup"), 1);
    EXPECT_EQ(m_templates.Lookups("bonus_fort"), 1);
    // One kid and one small kid per reward, so two rewards give two of each beside a single fort.
    EXPECT_EQ(m_templates.Lookups("reward_kid"), 2);
    EXPECT_EQ(m_templates.Lookups("reward_kid_small"), 2);
    // Every kid carries the entry of its index, reported as created.
    int kids = 0;
    for (const auto& entry : m_replication.GetEntries())
    {
        KyEntity* entity = entry.handle.Get();
        // An entry can outlast its entity, in which case the handle yields null and there is
        // nothing to inspect.
        if (entity == nullptr)
            continue;
        if (const KyRewardDispenserComponent* dispenser = entity->GetComponent<KyRewardDispenserComponent>())
        {
            ++kids;
            // The two rewards are shared out one to a dispenser, not handed to each of them as the
            // complete list.
            ASSERT_EQ(dispenser->GetRewards().size(), 1u);
        }
        if (const KyCoinGeneratorComponent* generator = entity->GetComponent<KyCoinGeneratorComponent>())
        {
            EXPECT_EQ(generator->GetTotalCoins(), 0u);  // the small kid's unset count spills nothing
        }
    }
    EXPECT_EQ(kids, 2);
    // Both rewards are coins, so both are reported in the coin slot.
    EXPECT_EQ(m_creator->GetRewardCounts()[2], 2);

    // Without a result of 2 nothing at all happens.
    end.result = 1;
    m_creator->OnEndObjective(end);
    EXPECT_EQ(m_templates.Lookups("bonus_fort"), 1);
}
// The objective tracker beside the creator on the utility entity decides the
// special items of objectives: the preview boss gives one only before the
// last objective, and an objective's end gives the final one only when the
// tracker counts none left, whatever the end record's own flag says.
class EntityCreatorTrackerTest : public EntityCreatorTest
{
protected:
    // The tracker joins the same utility entity as the creator, because the creator finds it
    // through its owner. It is added after the base setup has initialised the entity, so its
    // PostInitialize has not run unless a test calls it.
    void SetUp() override
    {
        EntityCreatorTest::SetUp();
        m_tracker = new KyObjectiveTrackerComponent();
        m_utility->AddComponent(m_tracker);
        // Applied for every test of this fixture, so that whether a special item falls depends on
        // the tracker's count.
        m_creator->OnApplyLevelModifier(KyHash::Compute("dropspecialitem"), "gun", 0, 0.0f, true);
    }
    KyObjectiveTrackerComponent* m_tracker = nullptr;
};

TEST_F(EntityCreatorTrackerTest, ThePreviewBossGivesTheSpecialItemOnlyBeforeTheLastObjective)
{
    ASSERT_EQ(m_creator->FindOwnerTracker(), m_tracker);
    KyEntity* boss = Enemy();
    m_tracker->SetRequiredObjectives(3, 0);
    // The drop event is passed in directly, so the bare entity need not answer any boss question.
    // With three objectives left nothing falls; with one left the same call gives the item.
    m_creator->OnTriggerDropEvent(boss->GetHandle(), 6, 1.0f, false);
    EXPECT_EQ(m_templates.Lookups("specialitem"), 0) << "three objectives left";
    m_tracker->SetRequiredObjectives(1, 0);
    m_creator->OnTriggerDropEvent(boss->GetHandle(), 6, 1.0f, false);
    EXPECT_EQ(m_templates.Lookups("specialitem"), 1) << "the last objective comes next";
}

TEST_F(EntityCreatorTrackerTest, AnObjectivesEndGivesTheFinalSpecialItemWhenTheTrackerCountsNoneLeft)
{
    KyInformEndObjectiveMessageData end;
    end.result = 2;
    // The record and the tracker contradict each other on purpose. Here the record says nothing
    // follows while the tracker counts two, and further down it is the other way round; both times
    // the tracker decides.
    end.moreObjectives = 0;
    m_tracker->SetRequiredObjectives(2, 0);
    m_creator->OnEndObjective(end);
    EXPECT_EQ(m_templates.Lookups("specialitem"), 0) << "the tracker still counts two to go";
    m_tracker->SetRequiredObjectives(0, 0);
    end.moreObjectives = 1;
    m_creator->OnEndObjective(end);
    EXPECT_EQ(m_templates.Lookups("specialitem"), 1) << "none left by the tracker's count";
}

TEST_F(EntityCreatorTrackerTest, AnEndTheTrackerDoesNotFollowWithAnotherIsTheFinalCompletion)
{
    // One coin for an objective with more to come, three for the final one.
    for (auto [event, coins] : {std::pair{kDropEventObjectiveComplete, 1}, std::pair{kDropEventFinalObjectiveComplete, 3}})
    {
        KyDropRateData& table = Table(event);
        table.additionalCoinsChance = 100.0f;
        table.additionalCoinsGenerator = {coins, coins, 0.0f, 0.0f};
    }
    Install();
    // A condition for the rest of the test: with no objective manager registered, the running
    // tracker reports that no further objective is available.
    ASSERT_EQ(KyGameServices::Get().m_objectiveManager, nullptr);
    KyInformEndObjectiveMessageData end;
    end.result = 2;
    end.moreObjectives = 1;  // a random playlist always has more
    ASSERT_TRUE(m_tracker->IsBonusRewardAvailable()) << "endless objectives are not limited before the level runs";
    m_creator->OnEndObjective(end);
    EXPECT_EQ(m_templates.Lookups("coinpickup"), 1) << "another objective follows";

    // Once running, the tracker stops at its limit: without an objective
    // manager or with its objectives done no objective follows.
    m_tracker->PostInitialize();
    EXPECT_FALSE(m_tracker->IsBonusRewardAvailable());
    m_creator->OnEndObjective(end);
    // The 1 is the coin from the first call, and the 3 come from the final table. A total of 2
    // would mean that the record's own flag had been followed.
    EXPECT_EQ(m_templates.Lookups("coinpickup"), 1 + 3) << "the final completion's drops, whatever the record says";
}
}  // namespace
