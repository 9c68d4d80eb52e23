// The AI director's spawning: the spawn record it completes, spawn-rule
// instances, rolls, triggers and stagger, the post-tick update, level
// modifiers, retreats, standard spawns, requests, mementos and recycles.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "engine/core/KyRandNumManager.h"
#include "engine/entity/messages/KySpawnMessage.h"
#include "game/actors/KyAiDirectorSpawning.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/data/KyBuffLibrary.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/KyGamePerformance.h"
#include "tests/game/online/KyReplicationTestSupport.h"
#include "game/online/KyGameServices.h"
#include "tests/game/profile/KyProfileTestSupport.h"
#include "tests/game/actors/KyAiDirectorTestSupport.h"

namespace
{
using KyAiDirectorTest::Recording;
using Director = KyAiDirectorComponent;

uint32_t Id(const char* name)
{
    return KyHash::Compute(name);
}

// A test fills m_settings, makes a director with NewSpawningDirector and drives it by messages,
// ticks or direct calls. The director creates enemies through Create, which leaves a copy of each
// spawn record in m_records and the range in m_ranges; the tests read the outcome there and in the
// director's live state.
class AiSpawningTest : public KyAiDirectorTest::DirectorFixture
{
protected:
    void SetUp() override
    {
        DirectorFixture::SetUp();
        // The singleton points at a member of this fixture, so TearDown has to clear it before the
        // fixture is destroyed.
        KyGameDesignData::SetInstance(&m_design);
        // The two stats are registered as floats, the type in which the spawning tests set and
        // read them.
        for (const char* stat : {"deltahealth", "deltadamage"})
        {
            KyStatModifierMetadata metadata;
            metadata.statHash = KyHash::Compute(stat);
            metadata.statName = stat;
            metadata.paramType = kStatParamFloat;
            ASSERT_TRUE(m_design.GetStatModifierDataManager()->AddStatModifierMetadata(metadata));
        }
        // These are starting values, and tests overwrite them where they need others, such as a
        // hard maximum of 0 or 3. With no initial delay the standard spawn timer stands at 4 s
        // right after the level start.
        m_settings.spawnintervaltime = {0.0f, 8.0f};
        m_settings.spawninterval = {4.0f, 4.0f};
        m_settings.initspawndelay = 0.0f;
        m_settings.maxenemies.hardmax = 25;
    }
    void TearDown() override
    {
        KyGameDesignData::SetInstance(nullptr);
        DirectorFixture::TearDown();
    }

    static KyAiEnemyCategory Category(const char* name, int32_t scheme)
    {
        KyAiEnemyCategory category;
        category.name = name;
        // Name and hash are set together because both are used for lookup: rules and requests name
        // a category by text, while "RequestSpawnEnemyCategory" sends the hash.
        category.nameHash = KyHash::Compute(name);
        category.character = "agent_grunt";
        category.spawnscheme.type = scheme;
        // Four chances, one per game mode; tests that draw a category answer mode 1, whose chance
        // here is 1. Without aggression modifiers the stats in a record come from the category and
        // the test alone.
        category.spawnchance = {0.0f, 1.0f, 1.0f, 1.0f};
        category.acceptaggressionmodifiers = false;
        return category;
    }
    static KyAiSpawnRule Rule(const char* name, const char* category)
    {
        KyAiSpawnRule rule;
        rule.name = name;
        rule.nameHash = KyHash::Compute(name);
        rule.category = category;
        return rule;
    }

    // A director whose enemies are made by the fixture: each spawn record is
    // kept, and an enemy answering the director's questions stands there.
    Director* NewSpawningDirector()
    {
        Director* director = NewDirector();
        // The factory is a plain function pointer, so the fixture travels beside it as the context
        // that Create casts back.
        director->SetEnemyFactory(&AiSpawningTest::Create, this);
        director->SetBuffLibrary(&m_buffs);
        return director;
    }
    static KyEntity* Create(void* context, const KyEnemyCharacterSpawnInfo& data, const char* range)
    {
        auto* self = static_cast<AiSpawningTest*>(context);
        // The record is kept before the failure switch is looked at, so a creation that fails
        // still leaves its record. The range is copied into a string and therefore must not be
        // null.
        self->m_records.push_back(data);
        self->m_ranges.push_back(range);
        if (self->m_failCreation)
            return nullptr;
        Enemy* enemy = self->NewEnemy(data.positionX, data.positionY);
        // The enemy answers the director's category question with the definition name it was
        // spawned under.
        enemy->category = data.enemyDefinitionName.CStr();
        return enemy->entity;
    }

    // The level's game mode, as the game-mode director answers it.
    void GameMode(uint32_t mode)
    {
        // The mode is captured by value, since the listener goes on answering after this call has
        // returned.
        Listen("GetCurrentGameMode", [mode](KyEntityMessage& m) {
            m.SetResult<uint32_t>(mode);
            return int32_t(kMsgResultHandled);
        });
    }
    // "RequestTriggerSpawnRuleTimer" for the rule (to this test's director
    // unless another is named).
    void RequestRuleTimer(const char* rule, std::vector<KyHash>* names = nullptr,
                          const KyEntityHandle& requester = KyEntityHandle(), Director* to = nullptr)
    {
        KyRequestTriggerSpawnRuleWithTimerData request;
        request.ruleName = rule;
        request.requester = requester;
        KyEntityMessage timer(Id("RequestTriggerSpawnRuleTimer"));
        timer.SetArgument(request);
        // The result slot carries a pointer to the caller's list. The director adds the hash of
        // the new instance's name there, so two calls with one list leave two entries; null means
        // that the caller does not want them.
        timer.SetResult<std::vector<KyHash>*>(names);
        (to != nullptr ? to : m_director)->HandleMessage(timer);
    }
    void LevelStart()
    {
        KyEntityMessage start(Id("LevelStart"));
        SendToDirector(start);
    }
    // This is a reference to the live state: a list bound to it before a message shows the change
    // after the message.
    const Director::SpawnState& State() const { return m_director->GetSpawnState(); }
    float Stat(const KyEnemyCharacterSpawnInfo& data, const char* stat) const
    {
        for (const KyEnemyStatModifier& modifier : data.statModifiers)
            if (modifier.id == KyHash::Compute(stat))
                return modifier.value;
        // An absent stat gives a number no test expects, so it cannot pass for a stat of 0.
        return -12345.0f;
    }

    KyGameDesignData m_design;
    KyBuffLibrary m_buffs;
    std::vector<KyEnemyCharacterSpawnInfo> m_records;
    std::vector<std::string> m_ranges;
    bool m_failCreation = false;
};

// --- Spawning ------------------------------------------------------------------

TEST_F(AiSpawningTest, ParachuteAndGroundSchemesPlaceTheEnemy)
{
    KyAiEnemyCategory flyer = Category("flyer", 2);
    flyer.allowedparachute = true;
    KyAiEnemyCategory walker = Category("walker", 2);
    walker.spawnscheme.allowedinxview = false;
    KyAiEnemyCategory stays = Category("stays", 2);
    m_settings.categories = {flyer, walker, stays};
    // A chance of 100 makes the parachute certain for a category that allows it; the eight rounds
    // would show a roll that fails now and then.
    m_settings.parachutechance = 100.0f;
    NewSpawningDirector();

    for (int32_t i = 0; i < 8; ++i)
    {
        KyEnemyCharacterSpawnInfo data;
        data.positionX = 3.0f;
        data.positionY = 3.0f;
        ASSERT_NE(m_director->SpawnEnemy(&m_director->GetCategories()[0], data, nullptr), nullptr);
        EXPECT_EQ(data.spawnValue2, KyEnemySpawnEntryParachute);
        // The record is changed in place: the y of 3 is replaced by one above the view, as y grows
        // downward.
        EXPECT_LT(data.positionY, -5.0f) << "a parachute enters above the view";
    }
    KyEnemyCharacterSpawnInfo ground;
    ground.positionX = 3.0f;
    m_director->SpawnEnemy(&m_director->GetCategories()[1], ground, nullptr);
    EXPECT_EQ(ground.spawnValue2, KyEnemySpawnEntryNone);
    // The walker may not appear inside the view's width, so its x of 3 has to be moved out past 10
    // to either side.
    EXPECT_GT(std::abs(ground.positionX), 10.0f) << "off screen";
    KyEnemyCharacterSpawnInfo inView;
    inView.positionX = 3.0f;
    // An entry value set by the caller survives when the category neither parachutes nor has to
    // leave the view.
    inView.spawnValue2 = 1;
    m_director->SpawnEnemy(&m_director->GetCategories()[2], inView, nullptr);
    EXPECT_EQ(inView.positionX, 3.0f);
    EXPECT_EQ(inView.spawnValue2, 1u);
    EXPECT_EQ(m_ranges.back(), "DynamicEntities");
    // SpawnEnemy puts each enemy in the register itself: 8 flyers, 1 walker and 1 that stays. It
    // does not hold them to the slot cap, which starts at 4.
    EXPECT_EQ(m_director->GetActiveEnemies().size(), 10u);
}

TEST_F(AiSpawningTest, ForcedBuffSkipsTheRollButNotTheNameOrAlias)
{
    KyBuffTemplate armored;
    armored.name = "armored";
    armored.alias = "armour";
    // Armored and plated share the alias "armour", and an enemy takes one buff per alias. Quick is
    // expected in none of the cases, so a buff that was rolled by accident would show.
    KyBuffTemplate plated = armored;
    plated.name = "plated";
    KyBuffTemplate quick;
    quick.name = "quick";
    m_buffs.SetBuffs({armored, plated, quick});
    KyAiEnemyCategory grunt = Category("grunt", 4);
    m_settings.categories = {grunt};
    // The pointer given to SpawnEnemy need not come from the director's own list: this copy is
    // never added to the settings.
    KyAiEnemyCategory platedGrunt = grunt;
    platedGrunt.buff = "plated";
    NewSpawningDirector();

    const KyStringFixed<64> forced("armored");
    const KyStringFixed<64> unknown("missing");
    struct Case
    {
        const KyAiEnemyCategory* category;
        const KyStringFixed<64>* forced;
        std::vector<std::string> buffs;
    };
    const Case cases[] = {
        {&grunt, &forced, {"armored"}},              // enemy chance 0, yet added
        {&platedGrunt, &forced, {"plated"}},         // same alias already chosen
        {&grunt, &unknown, {}},                      // not in the library
        {&grunt, nullptr, {}},                       // no chance, no force
    };
    for (const Case& c : cases)
    {
        KyEnemyCharacterSpawnInfo data;
        // The category's own buff is settled first, which is why plated stays and the forced
        // armored is turned away.
        m_director->SpawnEnemy(c.category, data, c.forced);
        std::vector<std::string> names;
        for (const auto& name : data.buffNames)
            names.emplace_back(name.CStr());
        EXPECT_EQ(names, c.buffs);
    }
}

TEST_F(AiSpawningTest, GangedUpHealthMultipliesThenAddsAndBossesAreReportedEvenWhenCreationFails)
{
    KyAiEnemyCategory ganged = Category("ganged", 4);
    ganged.gangeduponenemy = true;
    KyStatModifier health;
    health.stat = KyHash::Compute("deltahealth");
    health.SetFloat(20.0f);
    ganged.modifiers = {health};
    KyAiEnemyCategory boss = Category("boss", 4);
    boss.isboss = true;
    m_settings.categories = {ganged, boss};
    NewSpawningDirector();
    KyEntityMessage multiplier(Id("SetGangedUpOnHealthMultiplierMessage"));
    // The multiplier has to reach the director before the spawn, because it is worked into the
    // record at that moment. It applies to categories marked gangeduponenemy.
    multiplier.SetArgument(1.5f);
    SendToDirector(multiplier);

    KyEnemyCharacterSpawnInfo data;
    m_director->SpawnEnemy(&m_director->GetCategories()[0], data, nullptr);
    // 20 x 1.5 = 30, then + (1.5 - 1) x 100, in the record the factory made
    // the enemy from.
    ASSERT_FALSE(m_records.empty());
    EXPECT_FLOAT_EQ(Stat(m_records.back(), "deltahealth"), 80.0f);

    Listen("PlayerStatsInformBossSpawned");
    m_failCreation = true;
    KyEnemyCharacterSpawnInfo bossData;
    // The boss report must not hang on the created entity, as there is none here. The register
    // still holds just the ganged enemy from before.
    EXPECT_EQ(m_director->SpawnEnemy(&m_director->GetCategories()[1], bossData, nullptr), nullptr);
    EXPECT_EQ(std::count(m_heard.begin(), m_heard.end(), "PlayerStatsInformBossSpawned.Msg"), 1);
    EXPECT_EQ(m_director->GetActiveEnemies().size(), 1u);
}

// --- Rule instances ------------------------------------------------------------

TEST_F(AiSpawningTest, DefaultInstancesAreNamedByListLengthWithClampedChances)
{
    m_settings.categories = {Category("grunt", 4)};
    KyAiSpawnRule high = Rule("high", "grunt");
    high.rollinterval = {1.0f, 0.0f};
    high.initialcooldown = {1.0f, 0.0f};
    // 150 is cut to 100, the highest chance. The copy "low" asks for 5 and is raised to the
    // minimum of 10.
    high.initialspawnchance = 150.0f;
    high.minspawnchance = 10.0f;
    KyAiSpawnRule idle = high;  // interval {0, 0} and cooldown 0: no instance
    idle.name = "idle";
    idle.rollinterval = {0.0f, 0.0f};
    idle.initialcooldown = {0.0f, 0.0f};
    KyAiSpawnRule low = high;
    low.name = "low";
    low.initialspawnchance = 5.0f;
    KyAiSpawnRule spread = low;  // cooldown {0, 2}: base + spread is positive
    spread.name = "spread";
    spread.initialcooldown = {0.0f, 2.0f};
    KyAiSpawnRule unknown = high;
    unknown.name = "unknown";
    // A rule whose category is not in the settings gets no instance.
    unknown.category = "nobody";
    m_settings.spawnrules = {high, idle, low, spread, unknown};
    NewSpawningDirector();
    m_director->AddDefaultSpawnRuleInstances();

    const auto& instances = State().defaultInstances;
    ASSERT_EQ(instances.size(), 3u);
    // The number is the length of the list when the instance is added, so skipped rules use none
    // up: "idle" stands between high and low, yet low gets 1. The hash is taken from the finished
    // name, number included.
    EXPECT_STREQ(instances[0].name.CStr(), "def_high0");
    EXPECT_STREQ(instances[1].name.CStr(), "def_low1");
    EXPECT_STREQ(instances[2].name.CStr(), "def_spread2");
    EXPECT_EQ(instances[1].nameHash, KyHash::Compute("def_low1"));
    EXPECT_EQ(instances[0].chance, 100.0f);
    EXPECT_EQ(instances[1].chance, 10.0f);
}

TEST_F(AiSpawningTest, SpecialInstancesCountAcrossDirectorsAndRollAfterOneFrame)
{
    m_settings.categories = {Category("grunt", 4)};
    m_settings.spawnrules = {Rule("ambush", "grunt")};
    NewSpawningDirector();
    std::vector<KyHash> names;
    RequestRuleTimer("ambush", &names);
    RequestRuleTimer("ambush", &names);
    // A reference to the director's list, so the removal at the end is seen through it.
    const auto& special = State().specialInstances;
    ASSERT_EQ(special.size(), 2u);
    EXPECT_STRNE(special[0].name.CStr(), special[1].name.CStr());
    // The first 11 characters are "spec_" and the rule's name; the running number after them is
    // left open, because earlier tests in the same run may have raised it.
    EXPECT_EQ(std::strncmp(special[0].name.CStr(), "spec_ambush", 11), 0);
    // A timer request sets one frame as the wait, so the instance does not roll inside the message
    // that created it.
    EXPECT_FLOAT_EQ(special[0].rollTimer, 1.0f / 60.0f);
    EXPECT_EQ(special[0].chance, 100.0f);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1].GetValue(), special[1].nameHash);

    // A second director of the same run keeps counting.
    const std::string first = special[1].name.CStr();
    // Built by hand and not with NewSpawningDirector, so that m_director stays the first director
    // and the removal below reaches the list that special refers to.
    Director* second = new Director();
    second->SetSettings(&m_settings);
    KyEntity* entity = new KyEntity();
    entity->AddComponent(second);
    second->PostInitialize();
    m_entities.push_back(entity->GetHandle());
    RequestRuleTimer("ambush", nullptr, KyEntityHandle(), second);
    ASSERT_EQ(second->GetSpawnState().specialInstances.size(), 1u);
    EXPECT_GT(std::string(second->GetSpawnState().specialInstances[0].name.CStr()), first);

    // Removal by name hash takes only special instances.
    KyEntityMessage remove(Id("RemoveSpawnRuleInstance"));
    remove.SetArgument<uint32_t>(special[0].nameHash);
    SendToDirector(remove);
    EXPECT_EQ(special.size(), 1u);
}

// --- Rolls, triggers and stagger ------------------------------------------------

TEST_F(AiSpawningTest, EveryRollTakesOneDrawEvenWhenTheBossCountFails)
{
    m_settings.categories = {Category("grunt", 4)};
    KyAiSpawnRule rule = Rule("boss", "grunt");
    // The rule asks for a boss and none is alive. The chance of 100 would pass, so the boss count
    // is the one thing that can fail the roll.
    rule.bosscount = {1, 0};
    m_settings.spawnrules = {rule};
    NewSpawningDirector();
    Director::SpawnRuleInstance instance;
    instance.rule = &m_settings.spawnrules[0];
    instance.chance = 100.0f;
    KyRandNumManager* random = KyRandNumManager::GetInstance();
    const uint32_t before = random->GetDrawCount();
    EXPECT_FALSE(m_director->SpawnRuleRollDice(instance, true));
    // The draw is taken whether or not the other conditions hold. Skipping it on a failed
    // condition would shift all later numbers of the shared random sequence.
    EXPECT_EQ(random->GetDrawCount(), before + 1);
    EXPECT_EQ(instance.lastResult, 3);
    EXPECT_TRUE(m_records.empty());
}

// Writes down the forwarded game messages.
class ForwardRecorder : public KyGameSessionReplicationManager
{
public:
    void SendForwarded(const KyReplicationForward& forward) override { m_forwards.push_back(forward); }
    std::vector<KyReplicationForward> m_forwards;
};

TEST_F(AiSpawningTest, ASignallingRuleAnnouncesItsTriggerToThePeers)
{
    m_settings.categories = {Category("grunt", 4)};
    KyAiSpawnRule rule = Rule("signal", "grunt");
    rule.signalactivate = true;
    m_settings.spawnrules = {rule, Rule("quiet", "grunt")};
    NewSpawningDirector();
    ForwardRecorder replication;
    // The service table is global and this object is local, so the pointer has to be taken back
    // before the test can end. That is why both results are stored first and asserted after the
    // reset: a failing ASSERT returns at once.
    KyGameServices::Get().m_replicationManager = &replication;
    Director::SpawnRuleInstance instance;
    instance.chance = 100.0f;
    instance.nameHash = Id("def_signal0");
    instance.rule = &m_settings.spawnrules[1];
    // A fixed seed gives the two rolls the same numbers in each run.
    KyRandNumManager::GetInstance()->Reseed(7);
    const bool quiet = m_director->SpawnRuleRollDice(instance, true);
    instance.rule = &m_settings.spawnrules[0];
    const bool signalled = m_director->SpawnRuleRollDice(instance, true);
    KyGameServices::Get().m_replicationManager = nullptr;
    ASSERT_TRUE(quiet && signalled);
    // Both rules triggered, but one forward went out. It names the instance by its hash and not
    // the rule, so peers can find the same instance in their own lists.
    ASSERT_EQ(replication.m_forwards.size(), 1u);
    EXPECT_EQ(replication.m_forwards[0].messageType, 109);
    EXPECT_EQ(replication.m_forwards[0].name.GetValue(), Id("def_signal0"));
}

TEST_F(AiSpawningTest, AStaggeredTriggerSpawnsOnePerIntervalAndTellsTheRequester)
{
    m_settings.categories = {Category("grunt", 4)};
    KyAiSpawnRule rule = Rule("wave", "grunt");
    // Three enemies with no spread, 2 s apart.
    rule.numenemies = {3, 0};
    rule.staggertimeinterval = 2.0f;
    m_settings.spawnrules = {rule};
    NewSpawningDirector();
    std::vector<int32_t> told;
    std::vector<size_t> toldSizes;
    Recording* requester = Listen("requester", [&](KyEntityMessage& m) {
        if (m.GetId() == Id("InformTriggeredRequestedSpawnRule"))
        {
            told.push_back(m.GetResult<int32_t>());
            // The sizes are read while the message is being handled, since the argument is a
            // pointer to a list of the sender's.
            toldSizes.push_back(m.GetArgument<Director::HandleList*>()->size());
        }
        return int32_t(kMsgResultHandled);
    });
    RequestRuleTimer("wave", nullptr, requester->GetEntity()->GetHandle());
    // The request was made before the level started; the rule instance waits in its list until the
    // ticks below run it.
    LevelStart();

    std::vector<size_t> spawnedAt;
    // 26 ticks are 6.5 s, two ticks beyond the third spawn, so a fourth enemy would have had some
    // time to show up.
    for (int32_t tick = 1; tick <= 26; ++tick)
    {
        const size_t before = m_records.size();
        PostTick(0.25f);
        if (m_records.size() != before)
            spawnedAt.push_back(size_t(tick));
    }
    // Triggered on the first tick (0.25 s); one enemy 2 s later each.
    EXPECT_EQ(spawnedAt, (std::vector<size_t>{8, 16, 24}));
    ASSERT_EQ(told.size(), 4u);
    // The requester first hears how many enemies to expect, with an empty list. Each later message
    // has -1 as its number and the one handle just spawned, so a requester must not add these
    // numbers up.
    EXPECT_EQ(told[0], 3);
    EXPECT_EQ(toldSizes[0], 0u);
    for (size_t i = 1; i < 4; ++i)
    {
        EXPECT_EQ(told[i], -1);
        EXPECT_EQ(toldSizes[i], 1u);
    }
}

TEST_F(AiSpawningTest, RemovingAnInstanceTakesItsStaggeredEnemiesAlong)
{
    m_settings.categories = {Category("grunt", 4)};
    KyAiSpawnRule rule = Rule("wave", "grunt");
    rule.numenemies = {3, 0};
    rule.staggertimeinterval = 2.0f;
    m_settings.spawnrules = {rule};
    NewSpawningDirector();
    std::vector<KyHash> names;
    // Two instances, so that removing the first moves the second in the list.
    RequestRuleTimer("wave", &names);
    RequestRuleTimer("wave", &names);
    LevelStart();
    PostTick(0.25f);
    // One tick triggers both instances. Their enemies are queued, as nothing spawns before the
    // interval has passed.
    ASSERT_EQ(State().specialStaggerRequests.size(), 2u);
    KyEntityMessage remove(Id("RemoveSpawnRuleInstance"));
    remove.SetArgument<uint32_t>(names[0].GetValue());
    SendToDirector(remove);
    // The request that is left belongs to the second instance, which has moved from place 1 to
    // place 0. It must go on serving that instance after the move.
    ASSERT_EQ(State().specialStaggerRequests.size(), 1u);
    // 30 ticks are 7.5 s, more than the 6 s three enemies need. Three records, and not six, show
    // that the removed instance spawned none.
    for (int32_t tick = 0; tick < 30; ++tick)
        PostTick(0.25f);
    EXPECT_EQ(m_records.size(), 3u);
    ASSERT_EQ(State().specialInstances.size(), 1u);
    // The waiting mark has to fall once the last queued enemy is out, or the instance would stay
    // marked as waiting with nothing left to come.
    EXPECT_FALSE(State().specialInstances[0].waitingForStagger);
}

TEST_F(AiSpawningTest, APriorityCategoryIgnoresTheHardMaximum)
{
    KyAiEnemyCategory priority = Category("priority", 4);
    priority.priorityspawn = true;
    m_settings.categories = {Category("grunt", 4), priority};
    m_settings.spawnrules = {Rule("plain", "grunt"), Rule("urgent", "priority")};
    // With a hard maximum of 0 there is no room from the start, so an ordinary category gets no
    // handle at all.
    m_settings.maxenemies.hardmax = 0;
    NewSpawningDirector();
    for (const char* name : {"plain", "urgent"})
    {
        Director::HandleList handles;
        // The first letter picks the rule: "plain" is rule 0 and "urgent" is rule 1, in the order
        // they were put in the settings.
        m_director->SpawnRuleTrigger(m_settings.spawnrules[name[0] == 'p' ? 0 : 1], 1, handles,
                                     Director::SpawnRuleOrder());
        EXPECT_EQ(handles.size(), name[0] == 'p' ? 0u : 1u) << name;
    }
}

// --- Post-tick ------------------------------------------------------------------

TEST_F(AiSpawningTest, APausedPostTickStillKillsAllEnemies)
{
    m_settings.categories = {Category("grunt", 4)};
    NewSpawningDirector();
    Enemy* enemy = NewEnemy(2.0f, 3.0f);
    m_director->RegisterActiveEnemy(Id("grunt"), enemy->Handle());
    const KyDamageMessage::tApplyDamageInfo* seen = nullptr;
    KyDamageMessage::tApplyDamageInfo copy;
    // The damage info is reached through a pointer in the message, so its contents are copied
    // during the call. After the tick seen is compared with null and no longer followed.
    enemy->answers->m_onMessage = [&](KyEntityMessage& m) {
        if (m.GetId() == Id("DamageApplyDamage") &&
            (seen = m.GetArgument<const KyDamageMessage::tApplyDamageInfo*>()) != nullptr)
            copy = *seen;
        return int32_t(kMsgResultNotHandled);
    };
    KyEntityMessage kill(Id("RequestKillAllEnemies"));
    SendToDirector(kill);
    // The kill request is only noted when the message arrives; the tick carries it out, and the
    // pause given as true must not hold it back.
    PostTick(1.0f / 60.0f, true);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(int32_t(copy.sourceType), 0);
    EXPECT_EQ(copy.damage, 100.0f);
    EXPECT_EQ(copy.direction.x, 0.0f);
    // The blow points straight up, since y grows downward, and its hit point is the enemy's own
    // position.
    EXPECT_EQ(copy.direction.y, -1.0f);
    EXPECT_EQ(copy.hitPoint.x, 2.0f);
    EXPECT_TRUE(copy.bypassDamageLimiter);
    // The request is cleared once it has been carried out, so the following ticks do not deal the
    // damage again.
    EXPECT_FALSE(m_director->IsKillAllRequested());
}

TEST_F(AiSpawningTest, TheSpawnIntervalMovesInSteps)
{
    // Range 8 s, lerp 10 s, step 1 s: a 4 s change takes 5 steps.
    m_settings.spawnintervaltotallerptime = 10.0f;
    m_settings.spawnintervalsteptime = 1.0f;
    NewSpawningDirector();
    // Two enemies against a cap of 4 are halfway, which aims at 4 s in the range from 0 to 8.
    for (int32_t i = 0; i < 2; ++i)
        m_director->RegisterActiveEnemy(Id("grunt"), NewEnemy(0.0f, 0.0f)->Handle());
    ASSERT_EQ(m_director->GetSlotCap(), 4u);
    m_director->RefreshSpawnInterval();
    ASSERT_EQ(State().spawnIntervalSteps.size(), 1u);
    // 4 s out of a range of 8 s take half of the 10 s lerp time, so 5 s at one step per second.
    EXPECT_EQ(State().spawnIntervalSteps[0].steps, 5u);
    // The first step is taken at once: 4 s over 5 steps is 0.8 s each, starting from 0.
    EXPECT_FLOAT_EQ(m_director->GetSpawnInterval(), 0.8f);
}

TEST_F(AiSpawningTest, ThreeFailedStandardSpawnsLeaveTheTimerAtZero)
{
    m_settings.categories = {Category("grunt", 0)};
    NewSpawningDirector();
    LevelStart();
    ASSERT_FLOAT_EQ(m_director->GetStandardSpawnTimer(), 4.0f);
    // 5 s run past the 4 s on the timer. After the failures it is held at 0: it neither goes on to
    // -1 nor starts again at 4.
    PostTick(5.0f);
    // No spawn point answered and there is no flyer.
    EXPECT_EQ(m_director->GetStandardSpawnTimer(), 0.0f);
    EXPECT_TRUE(m_records.empty());
}

// The register keeps how each enemy came: a rule that respects the slot cap
// holds it to the cap, a rule that does not sends it over the cap by its own
// roll, and a request message asks for it over the cap; a priority category
// is never held.
TEST_F(AiSpawningTest, TheRegisterKeepsWhetherTheSlotCapHeldEachSpawn)
{
    KyAiEnemyCategory priority = Category("boss", 4);
    priority.priorityspawn = true;
    m_settings.categories = {Category("grunt", 4), priority};
    NewSpawningDirector();
    using Origin = Director::SpawnOrigin;
    struct Case
    {
        const char* category;
        bool respects;
        bool requested;
        Origin origin;
    };
    // Respecting the cap wins over being requested, as the third row shows; the request counts in
    // the last row because that rule does not respect the cap. The boss row comes out over the cap
    // although its rule respects it, since its category has priority.
    const Case cases[] = {{"boss", true, false, Origin::kRuleOverCap},  {"grunt", true, false, Origin::kHeldToCap},
                          {"grunt", true, true, Origin::kHeldToCap},     {"grunt", false, false, Origin::kRuleOverCap},
                          {"grunt", false, true, Origin::kRequested}};
    for (const Case& c : cases)
    {
        KyAiSpawnRule rule = Rule("street", c.category);
        rule.respectmaxenemiescount = c.respects;
        Director::SpawnRuleOrder order;
        order.requested = c.requested;
        Director::HandleList handles;
        // The rule is triggered directly, without an instance or a roll, so each row gives exactly
        // one enemy, and the newest register entry belongs to it.
        m_director->SpawnRuleTrigger(rule, 1, handles, order);
        ASSERT_EQ(handles.size(), 1u) << c.category << " " << c.respects << " " << c.requested;
        ASSERT_FALSE(m_director->GetActiveEnemies().empty());
        EXPECT_EQ(m_director->GetActiveEnemies().back().origin, c.origin)
            << c.category << " " << c.respects << " " << c.requested;
    }
    // A standard spawn is held to the cap.
    Listen("FindEnemySpawns", [](KyEntityMessage& m) {
        auto* info = m.GetArgument<KyFindEnemySpawnsMessage::tFindEnemySpawnsInfo*>();
        KyFindEnemySpawnsMessage::tFoundSpawn spawn;
        spawn.name = "grunt";
        spawn.weight = 10.0f;
        info->results.push_back(spawn);
        return int32_t(kMsgResultHandled);
    });
    Director::ChosenCategory chosen;
    ASSERT_NE(m_director->StandardSpawnEnemy(chosen), nullptr);
    EXPECT_EQ(m_director->GetActiveEnemies().back().origin, Origin::kHeldToCap);
}

// A van asks for its agents with the palette "none": they keep their
// category's colours (no palette by that name is looked for); a request
// naming a palette hands it on.
TEST_F(AiSpawningTest, ATriggerRequestsPaletteNoneLeavesTheEnemysOwn)
{
    m_settings.categories = {Category("grunt", 4)};
    m_settings.spawnrules = {Rule("vanguys", "grunt")};
    NewSpawningDirector();
    LevelStart();
    for (const char* palette : {"none", "red"})
    {
        Director::RequestSpawnInfo info;
        // The message carries a pointer to this local, and the tick that spawns the enemy runs in
        // the same round of the loop. One tick per request also keeps the records in the order of
        // the palettes.
        info.ruleName = "vanguys";
        info.positionMode = 1;
        info.palette = palette;
        KyEntityMessage trigger(Id("RequestTriggerEnemySpawnRule"));
        trigger.SetArgument<Director::RequestSpawnInfo*>(&info);
        SendToDirector(trigger);
        PostTick(1.0f / 60.0f);
    }
    ASSERT_EQ(m_records.size(), 2u);
    // "none" has to become an empty name in the record, as an empty one means that the category's
    // colours stay.
    EXPECT_STREQ(m_records[0].paletteName.CStr(), "");
    EXPECT_STREQ(m_records[1].paletteName.CStr(), "red");
}

TEST_F(AiSpawningTest, TheObjectiveCleanUpDropsTheOwnersRequests)
{
    NewSpawningDirector();
    Recording* owner = Listen("owner");
    Director::RequestSpawnInfo info;
    // The settings hold no rule with this name, and both ticks are paused, so the clean-up is what
    // takes the request out of the queue.
    info.ruleName = "later";
    info.requester = owner->GetEntity()->GetHandle();
    KyEntityMessage trigger(Id("RequestTriggerEnemySpawnRule"));
    trigger.SetArgument<Director::RequestSpawnInfo*>(&info);
    SendToDirector(trigger);
    KyEntityMessage clean(Id("CleanSpawnQueue"));
    clean.SetArgument(owner->GetEntity()->GetHandle());
    SendToDirector(clean);
    PostTick(1.0f / 60.0f, true);
    // The line is logged during the tick after the clean-up message, even a paused one. The second
    // tick must not log it again, which shows that the request is gone and not just marked.
    EXPECT_EQ(m_log.Count("removed request due to objective end cleanup"), 1);
    PostTick(1.0f / 60.0f, true);
    EXPECT_EQ(m_log.Count("removed request due to objective end cleanup"), 1);
}

// --- Modifiers and retreats -----------------------------------------------------

TEST_F(AiSpawningTest, RemovedHordesTakeTheRulesDefaultInstancesAndStayRemoved)
{
    m_settings.categories = {Category("grunt", 4)};
    KyAiSpawnRule rule = Rule("horde", "grunt");
    rule.rollinterval = {1.0f, 0.0f};
    rule.initialcooldown = {1.0f, 0.0f};
    m_settings.spawnrules = {rule};
    NewSpawningDirector();
    // Gives the rule its one ordinary instance; each horde modifier below adds another to the same
    // list, which makes three.
    m_director->AddDefaultSpawnRuleInstances();
    KyLevelModifier horde;
    horde.statId = Id("spawnhorde");
    horde.instanceName = "horde";
    // The amount becomes the roll timer of the added instance, here 3 s.
    horde.amountValue.f = 3.0f;
    EXPECT_EQ(m_director->HandleApplyLevelModifierMessage(&horde, true), kMsgResultHandled);
    EXPECT_EQ(m_director->HandleApplyLevelModifierMessage(&horde, true), kMsgResultHandled);
    ASSERT_EQ(State().defaultInstances.size(), 3u);
    EXPECT_STRNE(State().defaultInstances[1].name.CStr(), State().defaultInstances[2].name.CStr());
    EXPECT_EQ(State().defaultInstances[1].rollTimer, 3.0f);

    KyLevelModifier removeHorde = horde;
    removeHorde.statId = Id("removespawnhorde");
    m_director->HandleApplyLevelModifierMessage(&removeHorde, true);
    // Removal goes by rule and takes the ordinary instance along with the two the modifiers added.
    EXPECT_TRUE(State().defaultInstances.empty());
    // The director remembers the removed rule: a horde modifier that comes later adds nothing, so
    // the order in which the modifiers arrive matters.
    m_director->HandleApplyLevelModifierMessage(&horde, true);
    EXPECT_TRUE(State().defaultInstances.empty());
}

TEST_F(AiSpawningTest, TheSlotCapComesFromTheCapSetPerformancePicks)
{
    KyAiCapSet low;
    low.caps = {{0.0f, 0.0f}, {2.0f, 4.0f}, {6.0f, 10.0f}, {1.0f, 1.0f}};
    KyAiCapSet high = low;
    high.performancerequired = 5.0f;
    // UpdateSlotCap(2) reads entry 2 of the caps, so the sets need to differ only there.
    high.caps[2] = {20.0f, 30.0f};
    m_settings.maxenemies.capsets = {low, high};
    NewSpawningDirector();
    Listen("CalculateDifficulty", [](KyEntityMessage& m) {
        m.SetResult(0.55f);
        return int32_t(kMsgResultHandled);
    });
    KyEntityMessage mpCap(Id("SetMultiplayerDeltaEnemyCap"));
    // The multiplayer delta and the soft modifier are added on top of the value from the cap set;
    // together they are the 3 in both results.
    mpCap.SetArgument<int32_t>(2);
    SendToDirector(mpCap);
    KyLevelModifier soft;
    soft.statId = Id("modifysoftmaxenemycount");
    soft.amountValue.i = 1;
    m_director->HandleApplyLevelModifierMessage(&soft, true);
    m_director->UpdateSlotCap(2);
    // 2 + 1 + trunc(6 + 4 x 0.55)
    EXPECT_EQ(m_director->GetSlotCap(), 11u);
    KyGamePerformance performance(Mgr());
    // A performance of 6 reaches the 5 that the high set requires. 20 + 10 x 0.55 is 25.5, cut to
    // 25. Without a performance object the low set, which requires none, was used.
    performance.SetPerformance(6.0);
    m_director->SetPerformance(&performance);
    m_director->UpdateSlotCap(2);
    EXPECT_EQ(m_director->GetSlotCap(), 3u + 25u);
}

// The difficulty that places the slot cap between a cap set's two values is
// answered in either value of "CalculateDifficulty": the level's score
// tracker puts it in the first one. Without an answer the cap stays.
struct SlotCapAnswerCase
{
    const char* name;
    bool answer;
    bool inFirstValue;
    uint32_t cap;
};
// GoogleTest finds this function by the type of its argument and prints the case's name where it
// would otherwise dump the bytes of the struct.
void PrintTo(const SlotCapAnswerCase& c, std::ostream* out) { *out << c.name; }
// Takes over the whole spawning fixture and adds the parameter that TEST_P needs.
class AiSlotCapAnswerTest : public AiSpawningTest, public ::testing::WithParamInterface<SlotCapAnswerCase>
{
};
TEST_P(AiSlotCapAnswerTest, TheSlotCapFollowsTheDifficultyAnsweredInEitherValue)
{
    const SlotCapAnswerCase c = GetParam();
    KyAiCapSet caps;
    caps.caps = {{0.0f, 0.0f}, {4.0f, 6.0f}, {4.0f, 10.0f}, {4.0f, 4.0f}};
    m_settings.maxenemies.capsets = {caps};
    NewSpawningDirector();
    // Captured by value, because the listener may live longer than the local copy. In the third
    // case no listener is added and the cap keeps its starting 4.
    if (c.answer)
        Listen("CalculateDifficulty", [c](KyEntityMessage& m) {
            // Both answers give the same 0.5; what differs is whether it lies in the message's
            // argument or in its result, and the director has to look at both.
            if (c.inFirstValue)
                m.SetArgument(0.5f);
            else
                m.SetResult(0.5f);
            return int32_t(kMsgResultHandled);
        });
    m_director->UpdateSlotCap(2);
    EXPECT_EQ(m_director->GetSlotCap(), c.cap);
}
// Objective column {4, 10}: 4 + 6 x 0.5 = 7.
INSTANTIATE_TEST_SUITE_P(Answers, AiSlotCapAnswerTest,
                         ::testing::Values(SlotCapAnswerCase{"FirstValue", true, true, 7u},
                                           SlotCapAnswerCase{"AnswerSlot", true, false, 7u},
                                           SlotCapAnswerCase{"NoAnswer", false, false, 4u}),
                         [](const ::testing::TestParamInfo<SlotCapAnswerCase>& info) { return info.param.name; });

TEST_F(AiSpawningTest, TheHardMaximumAsksOnlyTheFarthestAbleEnemies)
{
    m_settings.maxenemies.hardmax = 10;
    NewSpawningDirector();
    std::vector<Enemy*> enemies;
    // Twelve enemies stand at x = 0 to 11, so the index is also the distance from the players.
    for (int32_t i = 0; i < 12; ++i)
    {
        Enemy* enemy = NewEnemy(float(i), 0.0f);
        m_director->RegisterActiveEnemy(Id("grunt"), enemy->Handle());
        enemies.push_back(enemy);
    }
    // An enemy already on its way out no longer counts: 11 are left against a maximum of 10, so a
    // single one is asked. If it did count, number 5 would be asked too.
    enemies[0]->inRetreat = true;
    for (int32_t i : {3, 9, 5})
        enemies[size_t(i)]->ableToRetreat = true;
    m_director->RetreatUpToSlotCap(false, true);
    // Numbers 10 and 11 are farther away but not able to retreat, so the choice falls on number 9.
    for (size_t i = 0; i < enemies.size(); ++i)
        EXPECT_EQ(enemies[i]->retreatRequests, i == 9 ? 1 : 0) << i;
}

// Of enemies equally far, the one registered first is asked first.
TEST_F(AiSpawningTest, TheHardMaximumAsksTheFirstRegisteredOfEquallyFarEnemies)
{
    m_settings.maxenemies.hardmax = 3;
    NewSpawningDirector();
    std::vector<Enemy*> enemies;
    // Four enemies against a maximum of 3 leave one to ask, and the two at 7 are tied as the
    // farthest. The tie must fall to the lower index, so ordering by distance has to keep the
    // register's order for equals.
    for (float x : {3.0f, 7.0f, 7.0f, 1.0f})
    {
        Enemy* enemy = NewEnemy(x, 0.0f);
        enemy->ableToRetreat = true;
        m_director->RegisterActiveEnemy(Id("grunt"), enemy->Handle());
        enemies.push_back(enemy);
    }
    m_director->RetreatUpToSlotCap(false, true);
    for (size_t i = 0; i < enemies.size(); ++i)
        EXPECT_EQ(enemies[i]->retreatRequests, i == 1 ? 1 : 0) << i;
}

TEST_F(AiSpawningTest, SlotEnforcementAsksUntilTheExcessIsCoveredAndSparesHordes)
{
    NewSpawningDirector();
    ASSERT_EQ(m_director->GetSlotCap(), 4u);
    // Distances 9, 8, 7 (farthest first), slots 1, 2, 1; a horde farther still.
    const float slots[] = {1.0f, 2.0f, 1.0f};
    std::vector<Enemy*> enemies;
    for (int32_t i = 0; i < 3; ++i)
    {
        Enemy* enemy = NewEnemy(9.0f - float(i), 0.0f);
        enemy->slots = slots[i];
        enemy->ableToRetreat = true;
        m_director->RegisterActiveEnemy(Id("grunt"), enemy->Handle());
        enemies.push_back(enemy);
    }
    Enemy* horde = NewEnemy(20.0f, 0.0f);
    horde->slots = 3.5f;
    horde->ableToRetreat = true;
    // The horde is known by its spawn method. Its 3.5 slots count toward the 7.5, but it is not
    // asked, although it is the farthest and able to retreat.
    horde->spawnMethod = Id("horde");
    m_director->RegisterActiveEnemy(Id("grunt"), horde->Handle());
    // 7.5 slots against a cap of 5: the excess 2.5 is covered by the first two.
    KyLevelModifier soft;
    soft.statId = Id("modifysoftmaxenemycount");
    soft.amountValue.i = 1;
    Listen("CalculateDifficulty", [](KyEntityMessage& m) {
        m.SetResult(0.0f);
        return int32_t(kMsgResultHandled);
    });
    KyAiCapSet caps;
    caps.caps = {{4.0f, 4.0f}, {4.0f, 4.0f}, {4.0f, 4.0f}, {4.0f, 4.0f}};
    // The sets are put in after the director was made, so they take effect when the modifier makes
    // it work out the cap: 4 from the set plus 1.
    m_settings.maxenemies.capsets = {caps};
    m_director->HandleApplyLevelModifierMessage(&soft, true);
    ASSERT_EQ(m_director->GetSlotCap(), 5u);
    LevelStart();
    // The retreat works from the slots counted in the last tick, so one tick is needed first. On
    // the host that tick could also spawn enemies and change the sum.
    m_users.m_host = false;  // counts the slots without spawning
    PostTick(1.0f / 60.0f);
    m_users.m_host = true;
    m_director->RetreatUpToSlotCap(true, true);
    EXPECT_EQ(enemies[0]->retreatRequests, 1);
    // The farthest gives 1 slot, which leaves 1.5 of the excess; the next gives 2 and covers it.
    // Asking goes by whole enemies, so 3 slots are freed for 2.5, and the third enemy is spared.
    EXPECT_EQ(enemies[1]->retreatRequests, 1);
    EXPECT_EQ(enemies[2]->retreatRequests, 0);
    EXPECT_EQ(horde->retreatRequests, 0);
}

// --- Standard spawns, requests and recycles ----------------------------------------

TEST_F(AiSpawningTest, OnlyTheFirstEightSpawnPointsCanBeDrawn)
{
    m_settings.categories = {Category("grunt", 0)};
    NewSpawningDirector();
    // Ten points at x = 0 .. 9, answered in that order.
    for (int32_t i = 0; i < 10; ++i)
        Listen("FindEnemySpawns", [i](KyEntityMessage& m) {
            // All ten listeners answer the same question and add to one shared list, so the
            // director sees the points in the order the listeners were added.
            auto* info = m.GetArgument<KyFindEnemySpawnsMessage::tFindEnemySpawnsInfo*>();
            KyFindEnemySpawnsMessage::tFoundSpawn spawn;
            spawn.position = Math::KyVector2(float(i), 0.0f);
            spawn.name = "grunt";
            spawn.weight = 10.0f;
            info->results.push_back(spawn);
            return int32_t(kMsgResultHandled);
        });
    // If all ten points could be drawn with equal weight, 60 spawns would miss the last two with a
    // chance of about 0.8 to the 60th, near one in 650,000.
    for (int32_t i = 0; i < 60; ++i)
    {
        // Away from the last spawn, so no second draw swaps in a later point.
        m_director->GetSpawnState().lastSpawnPosition = Math::KyVector2(100.0f, 100.0f);
        Director::ChosenCategory chosen;
        ASSERT_NE(m_director->StandardSpawnEnemy(chosen), nullptr);
        EXPECT_STREQ(chosen.name.CStr(), "grunt");
    }
    for (const KyEnemyCharacterSpawnInfo& record : m_records)
    {
        // Positions 0 to 7 are the first eight points; 8 and 9 must not appear.
        EXPECT_LT(record.positionX, 8.0f);
        EXPECT_STREQ(record.spawnMethod.CStr(), "Standard");
    }
}

TEST_F(AiSpawningTest, SpawnRequestsRefuseTheWorldTickAndPlaceCategoryRequestsBesideTheGroup)
{
    m_settings.categories = {Category("grunt", 4)};
    NewSpawningDirector();
    KyRequestSpawnEnemyMessageDefs::MessageData data;
    data.categoryName = "grunt";
    KyEntityMessage request(Id("RequestSpawnEnemy"));
    request.SetArgument<KyRequestSpawnEnemyMessageDefs::MessageData*>(&data);
    // Marks the message as sent from within the world tick, where spawning is refused: the answer
    // is "no match", with a line in the log.
    request.SetFlag(KyEntityMessage::kFlagInWorldTick);
    EXPECT_EQ(SendToDirector(request), kMsgResultNoMatch);
    EXPECT_EQ(m_log.Count("Request spawn enemy message cannot require a thread-safe handler"), 1);
    // The same message goes out again without the flag, so the flag alone decided the refusal.
    request.SetFlag(KyEntityMessage::kFlagInWorldTick, false);
    EXPECT_EQ(SendToDirector(request), kMsgResultHandled);
    // The data works both ways: the director writes the handle of the new enemy back into the
    // sender's struct.
    EXPECT_TRUE(data.spawnedEnemy.IsValid());

    // No spawn points: 15 units from the group, away from the camera, 4 higher.
    KyEntity* player = new KyEntity();
    player->SetPosition(5.0f, 2.0f);
    m_entities.push_back(player->GetHandle());
    // The player has to answer that it is alive to count for the group; all other messages are
    // left unhandled.
    auto* alive = new Recording("player", 0);
    alive->m_onMessage = [](KyEntityMessage& m) {
        return int32_t(m.GetId() == Id("HealthIsAlive") ? kMsgResultHandled : kMsgResultNotHandled);
    };
    player->AddComponent(alive);
    KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
    // The group position is worked out here, so the player must be placed and registered before.
    // The request below is placed relative to it.
    m_director->UpdatePlayerGroup();
    spawnEnemyCategoryWithBuffAndPalette category;
    category.categoryHash = Id("grunt");
    category.palette = "red";
    KyEntityMessage byCategory(Id("RequestSpawnEnemyCategory"));
    byCategory.SetArgument(category);
    EXPECT_EQ(SendToDirector(byCategory), kMsgResultHandled);
    const KyEnemyCharacterSpawnInfo& placed = m_records.back();
    // The group stands at x = 5, so 15 units on to the right give 20. Four units higher is 2 - 4 =
    // -2.
    EXPECT_EQ(placed.positionX, 20.0f);
    EXPECT_EQ(placed.positionY, -2.0f);
    EXPECT_TRUE(placed.objectiveRelated);
    EXPECT_STREQ(placed.spawnMethod.CStr(), "Objective Recycle");
    EXPECT_STREQ(placed.paletteName.CStr(), "red");
}

TEST_F(AiSpawningTest, ARecycleEntersBeyondTheFarEdgeAfterTheCooldown)
{
    m_settings.categories = {Category("grunt", 4)};
    m_settings.postobjectivecooldown = 1.0f;
    NewSpawningDirector();
    GameMode(1);
    // Ground with its top at y = 2 beyond the left of the view.
    KyCollisionInterface* ground = NewActor(Math::KyVector2(0.0f, 0.0f), false);
    // The box is given by half its size: around (-30, 2.5) it spans x from -50 to -10 and y from 2
    // to 3. The entry point at -11.5 thus has ground under it.
    KyPhysicsShapeDefinition box = Box(20.0f, 0.5f, {-30.0f, 2.5f});
    box.m_categoryBits = 1;
    ASSERT_FALSE(ground->AddVolume(new KyPhysicsTest::RecordingVolume("ground", nullptr), 7, box).IsEmpty());
    Director::RecycleRequest request;
    request.position = Math::KyVector2(6.0f, 0.0f);  // right of the view's centre
    // A single update of 1 s is longer than this delay, so it is the cooldown that keeps the first
    // update from spawning.
    request.delay = 0.5f;
    m_director->GetSpawnState().recycleRequests.push_back(request);
    KyEntityMessage done(Id("ObjectiveCompleteImmediate"));
    // Completing the objective starts the cooldown at the 1 s from the settings.
    SendToDirector(done);
    ASSERT_EQ(m_director->GetSpawnCooldownTimer(), 1.0f);
    m_director->UpdateRecycleRequests(1.0f);
    EXPECT_EQ(State().recycleRequests.size(), 1u) << "waits while the cooldown runs";
    KyEntityMessage clear(Id("ClearOutSpawnCooldownTimer"));
    SendToDirector(clear);
    m_director->UpdateRecycleRequests(1.0f);
    EXPECT_TRUE(State().recycleRequests.empty());
    ASSERT_EQ(m_records.size(), 1u);
    // The enemy was lost on the right, so it comes back past the left edge, standing on the top of
    // the ground.
    EXPECT_FLOAT_EQ(m_records[0].positionX, -11.5f);
    EXPECT_FLOAT_EQ(m_records[0].positionY, 2.0f);
    EXPECT_STREQ(m_records[0].spawnMethod.CStr(), "Recycle");
    EXPECT_EQ(m_director->GetRetreatCheckMode(), 2);
}

TEST_F(AiSpawningTest, MementosComeBackWhenThePlayersReturnAndExpireOtherwise)
{
    m_settings.categories = {Category("grunt", 4)};
    m_settings.mementorespawndist = 5.0f;
    // With no time to live, a memento that does not respawn in the update runs out in it.
    m_settings.mementoexpirationtime = 0.0f;
    NewSpawningDirector();
    Director::Memento near;
    near.position = Math::KyVector2(3.0f, 4.0f);  // exactly 5 from the group at (0, 0)
    near.category = "grunt";
    near.respawnDistanceSquared = 25.0f;
    Director::Memento far = near;
    far.position = Math::KyVector2(30.0f, 0.0f);
    // The far one comes first, so dropping it must not make the pass skip the one behind it. It is
    // 30 away, 900 squared against 25. The near one, at 9 + 16 = 25, lies exactly on the limit,
    // which still counts as back.
    m_director->GetSpawnState().mementos = {far, near};
    m_director->UpdateMementos(0.1f);
    EXPECT_TRUE(State().mementos.empty()) << "one respawned, the other expired";
    ASSERT_EQ(m_records.size(), 1u);
    EXPECT_EQ(m_records[0].positionX, 3.0f);
    EXPECT_STREQ(m_records[0].spawnMethod.CStr(), "Memento");
    EXPECT_EQ(m_director->GetRetreatCheckMode(), 2);
}

// A memento or a recycled enemy comes back only into a free slot: while the
// slot cap is taken, both wait (the memento's time runs on), and the first
// slot freed lets them in.
TEST_F(AiSpawningTest, MementosAndRecyclesWaitWhileTheSlotCapIsTaken)
{
    m_settings.categories = {Category("grunt", 4)};
    m_settings.mementorespawndist = 5.0f;
    m_settings.mementoexpirationtime = 0.0f;
    NewSpawningDirector();
    GameMode(1);
    ASSERT_EQ(m_director->GetSlotCap(), 4u);
    KyCollisionInterface* ground = NewActor(Math::KyVector2(0.0f, 0.0f), false);
    KyPhysicsShapeDefinition box = Box(20.0f, 0.5f, {-30.0f, 2.5f});
    box.m_categoryBits = 1;
    ASSERT_FALSE(ground->AddVolume(new KyPhysicsTest::RecordingVolume("ground", nullptr), 7, box).IsEmpty());
    std::vector<Enemy*> street;
    for (int32_t i = 0; i < 4; ++i)
    {
        street.push_back(NewEnemy(float(i), 0.0f));
        m_director->RegisterActiveEnemy(Id("grunt"), street.back()->Handle());
    }
    Director::Memento memento;
    memento.position = Math::KyVector2(3.0f, 4.0f);
    memento.category = "grunt";
    memento.respawnDistanceSquared = 25.0f;
    // The memento is within range and the recycle's delay ends in the first update, so neither has
    // anything but the cap to wait for.
    memento.timeLeft = 10.0f;
    m_director->GetSpawnState().mementos = {memento};
    Director::RecycleRequest request;
    request.position = Math::KyVector2(6.0f, 0.0f);
    request.delay = 0.5f;
    m_director->GetSpawnState().recycleRequests.push_back(request);
    m_director->UpdateMementos(1.0f);
    m_director->UpdateRecycleRequests(1.0f);
    EXPECT_TRUE(m_records.empty()) << "four of four slots taken";
    ASSERT_EQ(State().mementos.size(), 1u);
    // One second has gone from the ten although the memento could not respawn, so a long wait can
    // still let it expire.
    EXPECT_FLOAT_EQ(State().mementos[0].timeLeft, 9.0f);
    EXPECT_EQ(State().recycleRequests.size(), 1u);

    // Two slots are freed for two comebacks. The mementos are updated first, so the memento takes
    // one slot and the recycle the other, which fixes the order of the records.
    m_director->UnregisterActiveEnemy(street[0]->Handle());
    m_director->UnregisterActiveEnemy(street[1]->Handle());
    m_director->UpdateMementos(1.0f);
    m_director->UpdateRecycleRequests(1.0f);
    ASSERT_EQ(m_records.size(), 2u);
    EXPECT_STREQ(m_records[0].spawnMethod.CStr(), "Memento");
    EXPECT_STREQ(m_records[1].spawnMethod.CStr(), "Recycle");
    EXPECT_TRUE(State().mementos.empty());
    EXPECT_TRUE(State().recycleRequests.empty());
}

TEST_F(AiSpawningTest, ChanceAdjustmentsOfEveryCategoryTakeNothingFromTheOthers)
{
    // With every category adjusted nobody is left to give up chance (U = 0).
    m_settings.categories = {Category("grunt", 4)};
    NewSpawningDirector();
    GameMode(1);
    KyLevelModifier lower;
    lower.statId = Id("deltaenemyspawnchance");
    lower.instanceName = "grunt";
    // The base chance of 1 less 0.5 leaves 0.5, reported as 50 out of 100.
    lower.amountValue.f = -0.5f;
    m_director->HandleApplyLevelModifierMessage(&lower, true);
    int32_t picked = 0;
    for (int32_t i = 0; i < 64; ++i)
    {
        float chance = -1.0f;
        // The only category fails its roll about every second time, and then there is no other to
        // fall back on, so null is an ordinary result here.
        if (m_director->PickStandardCategory(chance) == nullptr)
            continue;
        ++picked;
        EXPECT_FLOAT_EQ(chance, 50.0f);
    }
    // About 32 of the 64 tries should pick. The limits lie six standard deviations of 4 away on
    // either side, so they catch a chance stuck near 0 or 100 without failing by luck.
    EXPECT_GT(picked, 8);
    EXPECT_LT(picked, 56);
}
}  // namespace
