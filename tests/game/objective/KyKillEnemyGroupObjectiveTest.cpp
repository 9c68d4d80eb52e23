// The kill-enemy-group objective: the group's size and label, counting and
// replacing members, the inaccessible target, the time limit, the health
// share, the end (buffs undone, compass override) and the snapshot.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "engine/resource/KyResourceManager.h"
#include "game/data/KyGameObjectiveReader.h"
#include "game/data/KyGameObjectiveDataManager.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "game/actors/KyGameEntityUtils.h"
#include "engine/input/KyGameUserBase.h"
#include "game/objective/KyDefendObjectiveKinds_local.h"
#include "game/objective/KyKillEnemyGroupGameObjectiveInstance.h"
#include "tests/game/objective/KyObjectiveTestSupport.h"

namespace
{
using KyObjectiveTest::Listener;
using KyObjectiveTest::Params;
using KyObjectiveTest::Props;

uint32_t GroupHash(const char* name) { return KyHash::Compute(name); }

// A host and a director that answers "CalculateSpawnRuleNumEnemies" per rule
// and records the objective's requests.
class KillEnemyGroupTest : public KyObjectiveTest::ObjectiveFixture
{
protected:
    void SetUp() override
    {
        ObjectiveFixture::SetUp();
        m_users.m_host = true;
        m_director = std::make_unique<Listener>();
        for (const char* name : {"CalculateSpawnRuleNumEnemies", "RequestTriggerSpecialEnemySpawnRule",
                                 "RequestSpawnEnemyCategory", "RequestRemoveObjectiveEntity", "UpdateCompass"})
            m_director->Listen(name);
        // Keeps each kind of request in its own list. A rule that m_counts does not list is
        // answered with 0, since the map adds a missing name with that value.
        m_director->m_onMessage = [this](KyEntityMessage& message) {
            if (message.GetId() == GroupHash("CalculateSpawnRuleNumEnemies"))
                message.SetResult<int32_t>(m_counts[message.GetArgument<KyStringFixed<64>>().CStr()]);
            else if (message.GetId() == GroupHash("RequestTriggerSpecialEnemySpawnRule"))
            {
                // Name and count are pushed together, so the same index in both lists belongs to
                // one request.
                const auto* info = message.GetPointerArgument<KyAiDirectorComponent::RequestSpawnInfo>();
                m_requested.push_back(info->ruleName.CStr());
                m_requestedCounts.push_back(info->count);
            }
            else if (message.GetId() == GroupHash("RequestSpawnEnemyCategory"))
                m_categories.push_back(message.GetArgument<spawnEnemyCategoryWithBuffAndPalette>().categoryHash);
            else if (message.GetId() == GroupHash("UpdateCompass"))
                m_compass.push_back(*message.GetPointerArgument<KyUpdateCompassMessage::UpdateCompassData>());
            return int32_t(kMsgResultHandled);
        };
    }
    void TearDown() override
    {
        m_enemies.clear();
        m_director.reset();
        ObjectiveFixture::TearDown();
    }
    // Sends the PostTick message by hand, with the result preset to false; the tests use it to
    // have the group ask for its spawn rules.
    static void PostTick(KyGameObjectiveInstance& objective, float dt)
    {
        KyEntityMessage message(GroupHash("PostTick"));
        message.SetArgument(dt);
        message.SetResult(false);
        objective.HandleMessage(message);
    }
    // An enemy at x that answers its health and records what it is told.
    KyEntityHandle Enemy(float x = 0.0f, float health = 10.0f)
    {
        auto enemy = std::make_unique<Listener>();
        // The callback needs the listener as a key, and enemy is moved away below; the object
        // itself stays where it is, so the raw pointer holds for as long as the callback does.
        Listener* raw = enemy.get();
        enemy->m_entity->SetPosition(x, 0.0f);
        // Health is looked up when the query arrives, so a test can wound or heal an enemy later
        // through m_health; the maximum is fixed at 10. An ApplyStatModifier whose result is
        // preset to false is counted as taking a buff off.
        enemy->m_onMessage = [this, raw](KyEntityMessage& message) {
            if (message.GetId() == GroupHash("GetEnemyName"))
                message.SetArgument<const char*>("grunt");
            else if (message.GetId() == GroupHash("DamageQueryHealth"))
                KyDamageMessage::SetQueryHealthAnswer(message, m_health[raw], 10.0f);
            else if (message.GetId() == GroupHash("RequestSetInaccessibleTarget"))
                m_sides.push_back(message.GetArgument<int32_t>());
            else if (message.GetId() == GroupHash("ApplyStatModifier") && !message.GetResult<bool>())
                ++m_buffsRemoved;
            return int32_t(kMsgResultHandled);
        };
        m_health[raw] = health;
        const KyEntityHandle handle = enemy->m_entity->GetHandle();
        m_enemies.push_back(std::move(enemy));
        return handle;
    }
    // Tells the group that a rule has spawned. The number is passed apart from the handles and
    // need not match them: the snapshot test reports one handle as a group of 300. The list is
    // taken by value because the message points at it.
    static void Report(KyGameObjectiveInstance& group, std::vector<KyEntityHandle> spawned, int32_t number)
    {
        KyEntityMessage message(GroupHash("InformTriggeredRequestedSpawnRule"));
        message.SetArgument(&spawned);
        message.SetResult<int32_t>(number);
        EXPECT_EQ(group.HandleMessage(message), kMsgResultHandled);
    }
    // No killer is filled in, so the group must count a member's death without knowing who caused
    // it. The record is on the stack and is valid only while the message is handled.
    static void Kill(KyGameObjectiveInstance& group, const KyEntityHandle& dead)
    {
        KyUpdateStatsMessage::tDeathInfo death;
        death.dying = dead;
        KyEntityMessage message(GroupHash("UpdateStatsDeath"));
        // As the health component sends it (KyUpdateStatsMessage::Death).
        message.SetArgument(&death);
        group.HandleMessage(message);
    }
    static void Send(KyGameObjectiveInstance& group, const char* name)
    {
        KyEntityMessage message(GroupHash(name));
        group.HandleMessage(message);
    }
    // Stops short of beginning, so a test can look at the group before it runs; Start goes on to
    // begin it.
    std::unique_ptr<KyKillEnemyGroupGameObjectiveInstance> Make(const KyKillEnemyGroupGameObjectiveTemplate& t,
                                                                float percent = 0.0f)
    {
        auto group = std::make_unique<KyKillEnemyGroupGameObjectiveInstance>(t, percent);
        group->SetUserManager(&m_users);
        return group;
    }
    std::unique_ptr<KyKillEnemyGroupGameObjectiveInstance> Start(const KyKillEnemyGroupGameObjectiveTemplate& t,
                                                                 float percent = 0.0f)
    {
        auto group = Make(t, percent);
        group->BeginAndActivate();
        return group;
    }
    static std::string Label(KyGameObjectiveInstance& group)
    {
        KyGameObjectiveDataTypes::KyObjectiveDisplayData display;
        group.FillDisplayData(display);
        return display.label.CStr();
    }
    static KyGameObjectiveDataTypes::KyObjectiveDisplayData Display(KyGameObjectiveInstance& group)
    {
        KyGameObjectiveDataTypes::KyObjectiveDisplayData display;
        group.FillDisplayData(display);
        return display;
    }

    KyGameUserManagerBase m_users;
    std::unique_ptr<Listener> m_director;
    std::vector<std::unique_ptr<Listener>> m_enemies;
    // Enemies per spawn rule: a has 3 and b has 2, which makes 5 for a group that uses both.
    std::map<std::string, int32_t> m_counts{{"a", 3}, {"b", 2}};
    std::map<const Listener*, float> m_health;
    std::vector<std::string> m_requested;
    std::vector<int32_t> m_requestedCounts;
    std::vector<uint32_t> m_categories;
    std::vector<int32_t> m_sides;
    std::vector<KyUpdateCompassMessage::UpdateCompassData> m_compass;
    int32_t m_buffsRemoved = 0;
};

TEST_F(KillEnemyGroupTest, TwoRulesCountFiveAndTheFifthKillSucceedsOnlyWhileTheLevelRuns)
{
    const KyKillEnemyGroupGameObjectiveTemplate t(
        Params("g", "killenemygroup"),
        Props({{"relevantspawnrule", "a"}, {"relevantspawnrule", "b"}, {"singularlabel", "one %d"},
                    {"plurallabel", "many %d"}}));
    // The counts are fetched before the objective begins, which lets the label show 3 + 2 = 5
    // while no enemy exists yet.
    auto group = Make(t);
    EXPECT_EQ(group->GetExpectedCounts(), (std::vector<int32_t>{3, 2}));
    EXPECT_EQ(Label(*group), "many 5");  // before it runs, the rules' counts
    group->BeginAndActivate();
    PostTick(*group, 0.1f);
    EXPECT_EQ(m_requested, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(m_requestedCounts, (std::vector<int32_t>{3, 2}));
    PostTick(*group, 0.1f);
    EXPECT_EQ(m_requested.size(), 2u) << "the group is requested once";

    std::vector<KyEntityHandle> members;
    for (int i = 0; i < 5; ++i)
        members.push_back(Enemy(float(i)));
    // One report per rule; the numbers add up, 3 + 2, to the group size of 5.
    Report(*group, {members[0], members[1], members[2]}, 3);
    Report(*group, {members[3], members[4]}, 2);
    EXPECT_EQ(group->GetGroupSize(), 5);
    for (int i = 0; i < 3; ++i)
        Kill(*group, members[size_t(i)]);
    // The label shows what is left, 5 - 3 = 2, and changes to the singular text once 1 is left.
    EXPECT_EQ(Label(*group), "many 2");
    Kill(*group, members[3]);
    EXPECT_EQ(Label(*group), "one 1");
    Kill(*group, Enemy());  // not a member
    EXPECT_EQ(group->GetKillCount(), 4);

    // After LevelEnd the count still moves from 4 to 5, but the full count no longer decides the
    // result.
    Send(*group, "LevelEnd");
    Kill(*group, members[4]);
    EXPECT_EQ(group->GetKillCount(), 5);
    EXPECT_EQ(group->GetResult(), KyGameObjectiveInstance::kResultActive) << "no success after the level ended";
}

TEST_F(KillEnemyGroupTest, TheFifthKillSucceedsAndTheBossIsRemembered)
{
    const KyKillEnemyGroupGameObjectiveTemplate t(Params("g", "killenemygroup"),
                                                  Props({{"relevantspawnrule", "a"}, {"relevantspawnrule", "b"}}));
    auto group = Start(t);
    PostTick(*group, 0.1f);
    std::vector<KyEntityHandle> members;
    for (int i = 0; i < 5; ++i)
        members.push_back(Enemy(float(i)));
    // The whole group may also come in a single report. Nothing ticks after it, so success has to
    // follow from handling the fifth death.
    Report(*group, members, 5);
    for (const KyEntityHandle& member : members)
        Kill(*group, member);
    EXPECT_EQ(group->GetResult(), KyGameObjectiveInstance::kResultSucceeded);
    EXPECT_FLOAT_EQ(Display(*group).progress, 1.0f);
    EXPECT_EQ(Display(*group).killDone, 5);
}

TEST_F(KillEnemyGroupTest, ADespawnedMemberIsReplacedWithoutLosingAKill)
{
    const KyKillEnemyGroupGameObjectiveTemplate t(Params("g", "killenemygroup"),
                                                  Props({{"relevantspawnrule", "b"}}));
    auto group = Start(t);
    PostTick(*group, 0.1f);
    const KyEntityHandle first = Enemy(), second = Enemy();
    Report(*group, {first, second}, 2);
    // One real kill comes first, so the despawn meets a count of 1 that it must neither raise nor
    // reset.
    Kill(*group, first);

    KyEntityMessage despawned(GroupHash("EnemyDespawned"));
    despawned.SetArgument(second);
    EXPECT_EQ(group->HandleMessage(despawned), kMsgResultHandled);
    ASSERT_EQ(m_categories.size(), 1u);
    // The replacement is asked for by kind: the hash of the name the lost enemy gives to
    // GetEnemyName, here "grunt".
    EXPECT_EQ(m_categories[0], GroupHash("grunt"));
    EXPECT_EQ(group->GetKillCount(), 1) << "a despawn is no kill";

    const KyEntityHandle replacement = Enemy();
    KyEntityMessage add(GroupHash("AddEntityToObjective"));
    add.SetArgument(replacement);
    group->HandleMessage(add);
    EXPECT_EQ(group->GetKillCount(), 1) << "the replacement leaves the kill count as it is";
    // The group still needs 2 deaths: first and the replacement make them up, and second is never
    // killed.
    Kill(*group, replacement);
    EXPECT_EQ(group->GetResult(), KyGameObjectiveInstance::kResultSucceeded);
}

TEST_F(KillEnemyGroupTest, WithoutObjectiveRecycleADespawnIsLeftAlone)
{
    const KyKillEnemyGroupGameObjectiveTemplate t(
        Params("g", "killenemygroup"), Props({{"relevantspawnrule", "b"}, {"allowobjectiverecycle", "false"}}));
    auto group = Start(t);
    const KyEntityHandle member = Enemy();
    Report(*group, {member}, 1);
    KyEntityMessage despawned(GroupHash("EnemyDespawned"));
    despawned.SetArgument(member);
    // No replacement is wanted, so the message is not claimed; with recycling left at its default
    // it was handled.
    EXPECT_EQ(group->HandleMessage(despawned), kMsgResultNoMatch);
    EXPECT_TRUE(m_categories.empty());
}

TEST_F(KillEnemyGroupTest, InaccessibleTargetFacesTheCameraSideOrOneDrawnSide)
{
    const KyKillEnemyGroupGameObjectiveTemplate cross(
        Params("g", "killenemygroup"),
        Props({{"relevantspawnrule", "b"}, {"inaccessibletarget", "crossview"}, {"inaccessibletargetdelay", "0"},
                    {"mintargetdist", "20"}, {"maxtargetdist", "30"}}));
    auto group = Start(cross);
    // A delay of "0" reads back as 1/256 s, so some time has to pass before the sides are sent.
    EXPECT_FLOAT_EQ(group->GetInaccessibleDelay(), 1.0f / 256.0f);
    m_services.camera = true;
    // The camera stands between the two enemies, at x = 5 with them at 0 and 10, so they must get
    // different sides: 2 for the one at 0, 1 for the one at 10. The braced list creates them from
    // left to right, which fixes the order in m_sides.
    m_services.view[0] = 5.0f;  // camera x
    Report(*group, {Enemy(0.0f), Enemy(10.0f)}, 2);
    group->Tick(0.1f);  // the delay of 1/256 s is over on the next tick
    EXPECT_EQ(m_sides, (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(Display(*group).progress, 0.0f) << "no kill progress when facing a target";

    m_sides.clear();
    const KyKillEnemyGroupGameObjectiveTemplate random(
        Params("g", "killenemygroup"),
        Props({{"relevantspawnrule", "b"}, {"inaccessibletarget", "random"}, {"inaccessibletargetdelay", "2"}}));
    auto other = Start(random);
    Report(*other, {Enemy(), Enemy()}, 2);
    other->Tick(1.0f);
    EXPECT_TRUE(m_sides.empty()) << "waits for the delay";
    other->Tick(1.5f);
    ASSERT_EQ(m_sides.size(), 2u);
    // Which side is drawn is left to chance, so the test can compare the two but not name a value.
    EXPECT_EQ(m_sides[0], m_sides[1]) << "one side for the whole objective";
}

TEST_F(KillEnemyGroupTest, TheTimeLimitScalesWithThePercentAndFailsAtZero)
{
    const KyKillEnemyGroupGameObjectiveTemplate t(Params("g", "killenemygroup"),
                                                  Props({{"relevantspawnrule", "b"}, {"time", "60"}}));
    auto group = Start(t, 50.0f);
    // 60 s plus 50 percent gives 90 s; the ratio below is the time left against this scaled limit,
    // 90 / 90 = 1.
    EXPECT_FLOAT_EQ(group->GetTime(), 90.0f);
    const auto display = Display(*group);
    EXPECT_EQ(display.hasValue, 1);
    EXPECT_FLOAT_EQ(display.ratio, 1.0f);
    group->Tick(89.0f);
    EXPECT_EQ(group->GetResult(), KyGameObjectiveInstance::kResultActive);
    // 1 s is left, so this tick overshoots by 0.5 s; the remaining time stops at 0 and does not go
    // negative.
    group->Tick(1.5f);
    EXPECT_EQ(group->GetResult(), KyGameObjectiveInstance::kResultFailed);
    EXPECT_FLOAT_EQ(group->GetRemainingTime(), 0.0f);
}

TEST_F(KillEnemyGroupTest, UnderTheHealthStyleTheShareNeverRises)
{
    KyObjectiveParams params = Params("g", "killenemygroup");
    params.hudStyle = 6;
    const KyKillEnemyGroupGameObjectiveTemplate t(params, Props({{"relevantspawnrule", "b"}}));
    auto group = Start(t);
    // Health is summed over the group against a maximum of 10 each: (10 + 5) / 20 = 0.75. After
    // the wound it is (4 + 5) / 20 = 0.45, and healing back to 15 / 20 leaves the lower share
    // standing.
    const KyEntityHandle a = Enemy(0.0f, 10.0f), b = Enemy(0.0f, 5.0f);
    Report(*group, {a, b}, 2);
    group->Tick(0.1f);
    EXPECT_FLOAT_EQ(group->GetHealthShare(), 0.75f);
    m_health[m_enemies[0].get()] = 4.0f;
    group->Tick(0.1f);
    EXPECT_FLOAT_EQ(group->GetHealthShare(), 0.45f);
    m_health[m_enemies[0].get()] = 10.0f;  // healed
    group->Tick(0.1f);
    EXPECT_FLOAT_EQ(group->GetHealthShare(), 0.45f);
    // Under this style the HUD progress is the health share and not the share of kills, which
    // would be 0 here.
    EXPECT_FLOAT_EQ(Display(*group).progress, 0.45f);
}

TEST_F(KillEnemyGroupTest, AtTheEndTheEndBuffsAreUndoneAndTheCompassCarriesTheOverride)
{
    // Makes "shield" a known buff. "unknown" is not installed and has to be passed over when the
    // group ends.
    KyObjectiveTest::InstallTestBuff(m_design, "shield");
    KyObjectiveParams params = Params("g", "killenemygroup");
    params.removeBuffsOnEnd = {"shield", "unknown"};
    params.compassClips[0] = "needle_off";
    params.compassBorderPixelsH = 12.0f;
    const KyKillEnemyGroupGameObjectiveTemplate t(params, Props({{"relevantspawnrule", "b"}}));
    auto group = Start(t);
    Report(*group, {Enemy(), Enemy()}, 2);
    group->Tick(0.1f);
    ASSERT_GE(m_compass.size(), 4u);
    ASSERT_NE(m_compass[0].texts, nullptr);
    EXPECT_STREQ(m_compass[0].texts->labels[0].CStr(), "needle_off");
    EXPECT_FLOAT_EQ(m_compass[0].texts->values[0], 12.0f);
    // A value that the parameters leave unset travels as kLargestFloat, which keeps it apart from
    // a real 0.
    EXPECT_EQ(m_compass[0].texts->values[1], KyGameObjectiveDataTypes::kLargestFloat);
    EXPECT_TRUE(m_compass[1].active);
    EXPECT_FALSE(m_compass[2].active);
    EXPECT_EQ(m_compass[2].texts, nullptr);

    group->Cancel();
    // One known buff on two members gives 2 removals.
    EXPECT_EQ(m_buffsRemoved, 2) << "the known buff is taken off each member";
}

TEST_F(KillEnemyGroupTest, SnapshotCarriesLargeGroupsAndDropsACutTail)
{
    const KyKillEnemyGroupGameObjectiveTemplate t(Params("g", "killenemygroup"),
                                                  Props({{"relevantspawnrule", "a"}, {"time", "200"}}));
    auto host = Start(t);
    // One enemy that keeps coming back as a replacement stands for a large group.
    const KyEntityHandle member = Enemy();
    // The number, not the handles, sets the group size, so one enemy is enough for 300.
    Report(*host, {member}, 300);
    // Each round counts one kill and adds the same enemy back without lowering the count. 130
    // rounds take the kill count past 127, the limit of a signed byte, just as 300 does for the
    // size.
    for (int i = 0; i < 130; ++i)
    {
        Kill(*host, member);
        KyEntityMessage add(GroupHash("AddEntityToObjective"));
        add.SetArgument(member);
        host->HandleMessage(add);
    }
    ASSERT_EQ(host->GetKillCount(), 130);
    KyMemoryOutputStream out;
    host->ToSnapshot(out, 0);

    m_users.m_host = false;
    auto client = Start(t);
    {
        KyMemoryInputStream in(out.GetData(), uint32_t(out.GetSize()));
        client->FromSnapshot(uint8_t(host->GetResult()), in);
    }
    EXPECT_EQ(client->GetGroupSize(), 300) << "more than a signed byte holds";
    EXPECT_EQ(client->GetKillCount(), 130);
    EXPECT_FLOAT_EQ(client->GetRemainingTime(), 200.0f);
    EXPECT_EQ(client->GetExpectedCounts(), (std::vector<int32_t>{3}));

    // Cuts after one byte, at the half and one byte short of the end. A group size of 0 each time
    // shows that an incomplete record is dropped whole, not taken over up to the cut.
    for (size_t cut : {size_t(1), out.GetSize() / 2, out.GetSize() - 1})
    {
        // A new client for each cut, because one that had read a full snapshot would already hold
        // a size of 300.
        auto fresh = Start(t);
        KyMemoryInputStream in(out.GetData(), uint32_t(cut));
        fresh->FromSnapshot(uint8_t(host->GetResult()), in);
        EXPECT_EQ(fresh->GetGroupSize(), 0) << "cut at " << cut;
    }
}

TEST_F(KillEnemyGroupTest, TheManagerCreatesTheKindAndTheTemplateNamesItsEnemies)
{
    const KyKillEnemyGroupGameObjectiveTemplate t(Params("g", "killenemygroup"),
                                                  Props({{"relevantspawnrule", "a"}, {"targetobject", "flag"}}));
    KyGameObjectiveDataTypes::KyObjectiveConfig config;
    std::unique_ptr<KyGameObjectiveInstance> made(KyKillEnemyGroupGameObjectiveInstance::Create(t, config, 0.0f));
    EXPECT_NE(dynamic_cast<KyKillEnemyGroupGameObjectiveInstance*>(made.get()), nullptr);
    std::vector<KyStringFixed<64>> names;
    // The target object is listed among the names to preload, the spawn rule is not.
    t.CollectPreloadTemplateNames(names);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_STREQ(names[0].CStr(), "flag");
}
TEST_F(KillEnemyGroupTest, TheShippedSquadTemplateRunsAsAKillGroup)
{
    KyEngineVerifyLoadData::Create();
    KyResourceManager resources;
    ASSERT_TRUE(KyObjectiveTest::LoadShippedObjectives(m_design, resources));
    // Set before the manager creates the objective, because the counts are asked for before it
    // begins; a missing entry would be answered with 0.
    m_counts["ambush"] = 3;
    KyGameObjectiveManager manager(&m_users, m_design.GetObjectiveDataManager());
    auto* group = dynamic_cast<KyKillEnemyGroupGameObjectiveInstance*>(
        KyObjectiveTest::CreateAfterLevelStart(manager, "kill_squad"));
    ASSERT_NE(group, nullptr);
    // 180 s comes from the shipped data and has to change with it; the 3 is the director's answer
    // set above.
    EXPECT_FLOAT_EQ(group->GetTime(), 180.0f);
    EXPECT_EQ(group->GetExpectedCounts(), (std::vector<int32_t>{3}));
    ASSERT_TRUE(manager.ActivateObjective());
    PostTick(*group, 0.1f);
    EXPECT_EQ(m_requested, (std::vector<std::string>{"ambush"}));
    KyEngineVerifyLoadData::Destroy();
}
}  // namespace
