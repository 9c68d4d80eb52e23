// The kill-enemies objective: who may count a kill, success and failure on
// the host only, the HUD record, tag mode, the spawn rules it starts and
// undoes, and the snapshot with the local kill's grace time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/entity/KyMemoryBufferOutputStream.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "engine/resource/KyResourceManager.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyPlayerControlComponent_local.h"
#include "engine/input/KyGameUserBase.h"
#include "game/objective/KyDefendObjectiveKinds_local.h"
#include "game/objective/KyKillEnemiesGameObjectiveInstance.h"
#include "game/level/KyPropComponent.h"
#include "tests/game/objective/KyObjectiveTestSupport.h"

namespace
{
using KyObjectiveTest::Listener;
using KyObjectiveTest::Params;
using KyObjectiveTest::Props;

uint32_t KillHash(const char* name) { return KyHash::Compute(name); }

// A host, a registered player, and a director that records the objective's
// requests and answers the timer rules with instance ids.
class KillEnemiesTest : public KyObjectiveTest::ObjectiveFixture
{
protected:
    void SetUp() override
    {
        ObjectiveFixture::SetUp();
        // Results are decided on a host only, so tests start as one; a test that plays a client
        // clears the flag before it starts that objective.
        m_users.m_host = true;
        m_director = std::make_unique<Listener>();
        for (const char* name : {"RequestTriggerEnemySpawnRule", "RequestTriggerSpawnRuleTimer",
                                 "RequestStartTaggingObjectiveTargetEnemies", "RequestStopTaggingObjectiveTargetEnemies",
                                 "RemoveSpawnRuleInstance"})
            m_director->Listen(name);
        // Requests are kept as short strings in one list, so a test can compare kinds, names and
        // order at once, for example "rule:a" before "timer:t1".
        m_director->m_onMessage = [this](KyEntityMessage& message) {
            if (message.GetId() == KillHash("RequestTriggerEnemySpawnRule"))
                m_requests.push_back(
                    std::string("rule:") +
                    message.GetPointerArgument<KyAiDirectorComponent::RequestSpawnInfo>()->ruleName.CStr());
            else if (message.GetId() == KillHash("RequestTriggerSpawnRuleTimer"))
            {
                const auto data = message.GetArgument<KyRequestTriggerSpawnRuleWithTimerData>();
                m_requests.push_back(std::string("timer:") + data.ruleName.CStr());
                // The ids go back through a vector the sender owns; the check allows for a sender
                // that passes none. Using the hash of the rule's name as the id lets a test
                // foretell which instances must be removed: "t1" gives KillHash("t1").
                if (auto* ids = message.GetResult<std::vector<KyHash>*>())
                    ids->push_back(KyHash(data.ruleName.CStr()));
            }
            else if (message.GetId() == KillHash("RequestStartTaggingObjectiveTargetEnemies"))
            {
                const auto* tag = message.GetPointerArgument<KyAiDirectorComponent::TagRequest>();
                m_requests.push_back(std::string("tag:") + tag->palette.CStr() + ":" +
                                     std::to_string(tag->buffNames.size()));
            }
            else if (message.GetId() == KillHash("RemoveSpawnRuleInstance"))
                m_removedInstances.push_back(message.GetArgument<KyHash>().GetValue());
            return int32_t(kMsgResultHandled);
        };
        m_player = std::make_unique<Listener>();
        m_player->m_entity->AddComponent(new KyPlayerControlComponent());
        KyGameEntityUtils::RegisterPlayerCharacter(m_player->m_entity->GetHandle());
    }
    void TearDown() override
    {
        // The registry is reached through static calls and is not part of the fixture, so it is
        // emptied before the player it refers to goes away; otherwise the next test could find a
        // stale handle.
        KyGameEntityUtils::ClearPlayerCharacters();
        m_enemies.clear();
        m_player.reset();
        m_director.reset();
        ObjectiveFixture::TearDown();
    }
    // An enemy that answers "QueryObjectiveTarget" with its tag.
    KyEntityHandle Enemy(bool tagged = false)
    {
        auto enemy = std::make_unique<Listener>();
        // The tag is captured by value because the callback runs after Enemy() has returned. The
        // answer is written through the pointer the message carries, not into its result.
        enemy->m_onMessage = [tagged](KyEntityMessage& message) {
            if (message.GetId() == KillHash("QueryObjectiveTarget"))
                if (bool* answer = message.GetArgument<bool*>())
                    *answer = tagged;
            return int32_t(kMsgResultHandled);
        };
        const KyEntityHandle handle = enemy->m_entity->GetHandle();
        m_enemies.push_back(std::move(enemy));
        return handle;
    }
    // Enemies are numbered from 0 in the order they were created and keep their number for the
    // whole test, since nothing is taken out of the list before TearDown.
    Listener& EnemyListener(size_t index) { return *m_enemies[index]; }
    // Hands the death straight to the objective, without going through subscriptions. The record
    // lives on this stack frame and travels by pointer, so it is valid only until HandleMessage
    // returns. The answer is passed back because tests tell a handled death from one that is
    // refused.
    static int32_t Kill(KyGameObjectiveInstance& objective, const KyEntityHandle& killer, const KyEntityHandle& dead)
    {
        KyUpdateStatsMessage::tDeathInfo death;
        death.killer = killer;
        death.dying = dead;
        KyEntityMessage message(KillHash("UpdateStatsDeath"));
        message.SetArgument<KyUpdateStatsMessage::tDeathInfo*>(&death);
        return objective.HandleMessage(message);
    }
    static int32_t Tag(KyGameObjectiveInstance& objective, const KyEntityHandle& enemy)
    {
        KyEntityMessage message(KillHash("InformTaggedForObjective"));
        message.SetArgument(enemy);
        return objective.HandleMessage(message);
    }
    static KyGameObjectiveDataTypes::KyObjectiveDisplayData Display(KyGameObjectiveInstance& objective)
    {
        KyGameObjectiveDataTypes::KyObjectiveDisplayData display;
        objective.FillDisplayData(display);
        return display;
    }
    // The percent changes the template's time limit, so 50 turns 40 s into 60 s. The user manager
    // is set before the objective begins, so that its role as host or client is known from the
    // first step.
    std::unique_ptr<KyKillEnemiesGameObjectiveInstance> Start(const KyKillEnemiesGameObjectiveTemplate& t,
                                                              float percent = 0.0f)
    {
        auto objective = std::make_unique<KyKillEnemiesGameObjectiveInstance>(t, percent);
        objective->SetUserManager(&m_users);
        objective->BeginAndActivate();
        return objective;
    }
    KyEntityHandle Player() const { return m_player->m_entity->GetHandle(); }

    KyGameUserManagerBase m_users;
    std::unique_ptr<Listener> m_director;
    std::unique_ptr<Listener> m_player;
    std::vector<std::unique_ptr<Listener>> m_enemies;
    std::vector<std::string> m_requests;
    std::vector<uint32_t> m_removedInstances;
};

TEST_F(KillEnemiesTest, OnlyAPlayersKillOfANonPlayerCountsAndTheHostSucceedsOnTheKillThatReachesTheCount)
{
    const KyKillEnemiesGameObjectiveTemplate t(Params("k"), Props({{"count", "2"}}));
    auto objective = Start(t);
    // This enemy first dies at another enemy's hand and later at the player's, so the death that
    // was not counted must not keep the later one from counting.
    const KyEntityHandle enemy = Enemy();
    // An enemy's kill, the death of a player and a prop the player smashed
    // count nothing.
    EXPECT_EQ(Kill(*objective, Enemy(), enemy), kMsgResultHandled);
    EXPECT_EQ(Kill(*objective, Player(), Player()), kMsgResultHandled);
    const KyEntityHandle crate = Enemy();
    // The crate is the listener made last, hence size() - 1. The prop component is all that tells
    // it from an enemy here.
    EnemyListener(m_enemies.size() - 1).m_entity->AddComponent(new KyPropComponent());
    EXPECT_EQ(Kill(*objective, Player(), crate), kMsgResultHandled);
    EXPECT_EQ(objective->GetKills(), 0u);
    Kill(*objective, Player(), enemy);
    EXPECT_EQ(objective->GetKills(), 1u);
    EXPECT_FLOAT_EQ(Display(*objective).progress, 0.5f);
    EXPECT_EQ(objective->GetResult(), KyGameObjectiveInstance::kResultActive);
    Kill(*objective, Player(), Enemy());
    EXPECT_EQ(objective->GetResult(), KyGameObjectiveInstance::kResultSucceeded);
    const auto done = Display(*objective);
    EXPECT_FLOAT_EQ(done.progress, 1.0f);
    EXPECT_EQ(done.killDone, 2);
    EXPECT_EQ(done.killTarget, 2);
    // Once ended, kills are no longer its business.
    EXPECT_EQ(Kill(*objective, Player(), Enemy()), kMsgResultNotHandled);
}

TEST_F(KillEnemiesTest, AClientCountsButNeverDecidesTheResult)
{
    m_users.m_host = false;
    // Both limits are set to be reached: one kill meets the count of 1 and the tick of 2 s passes
    // the limit of 1 s. On a host either would end the objective.
    const KyKillEnemiesGameObjectiveTemplate t(Params("k"), Props({{"count", "1"}, {"time", "1"}}));
    auto objective = Start(t);
    Kill(*objective, Player(), Enemy());
    EXPECT_EQ(objective->GetKills(), 1u);
    EXPECT_EQ(objective->GetResult(), KyGameObjectiveInstance::kResultActive);
    objective->Tick(2.0f);
    EXPECT_EQ(objective->GetResult(), KyGameObjectiveInstance::kResultActive);
    // The host's triggers are not sent from a client.
    EXPECT_TRUE(m_requests.empty());
}

TEST_F(KillEnemiesTest, ProgressStaysBelowTheCapUntilSuccessAndCountZeroNeverCompletes)
{
    // One kill short of 20 gives 19 / 20 = 0.95, the highest share this objective can show while
    // still running.
    const KyKillEnemiesGameObjectiveTemplate many(Params("k"), Props({{"count", "20"}}));
    auto objective = Start(many);
    for (int i = 0; i < 19; ++i)
        Kill(*objective, Player(), Enemy());
    EXPECT_FLOAT_EQ(Display(*objective).progress, 0.95f);
    EXPECT_EQ(Display(*objective).killDone, 19);

    // With a count of 0 there is nothing to divide by: progress is shown as full and killDone
    // stays 0 even after three kills. hasValue is 0 because no time limit is set.
    const KyKillEnemiesGameObjectiveTemplate none(Params("z"), Props({{"count", "0"}}));
    auto endless = Start(none);
    for (int i = 0; i < 3; ++i)
        Kill(*endless, Player(), Enemy());
    EXPECT_EQ(endless->GetResult(), KyGameObjectiveInstance::kResultActive);
    const auto display = Display(*endless);
    EXPECT_FLOAT_EQ(display.progress, 1.0f);
    EXPECT_EQ(display.killDone, 0);
    EXPECT_EQ(display.hasValue, 0);
}

TEST_F(KillEnemiesTest, TheTimeLimitTakesTheDeltaAndFailsOnTheHost)
{
    struct Case
    {
        const char* time;
        float percent;
        float expected;
    };
    // 40 s plus 50 percent is 60 s, 40 s minus 100 percent is 0 s, and 0 s stays 0 s. The last two
    // both mean no limit, however the zero came about.
    for (const Case& c : {Case{"40", 50.0f, 60.0f}, Case{"40", -100.0f, 0.0f}, Case{"0", 0.0f, 0.0f}})
    {
        const KyKillEnemiesGameObjectiveTemplate t(Params("k"), Props({{"count", "5"}, {"time", c.time}}));
        auto objective = Start(t, c.percent);
        EXPECT_FLOAT_EQ(objective->GetTime(), c.expected) << c.time << " " << c.percent;
        EXPECT_EQ(Display(*objective).hasValue, c.expected > 0.0f ? 1 : 0);
        // One second past the limit: 61 s fails a limit of 60 s, while 1 s against a limit of 0
        // leaves the objective running.
        objective->Tick(c.expected + 1.0f);
        EXPECT_EQ(objective->GetResult(), c.expected > 0.0f ? KyGameObjectiveInstance::kResultFailed
                                                            : KyGameObjectiveInstance::kResultActive)
            << c.time << " " << c.percent;
    }
}

TEST_F(KillEnemiesTest, BeginTriggersTheRulesInOrderAndTheEndRemovesTheTimerInstances)
{
    // The properties alternate between the two kinds of rule, yet the requests go out by kind:
    // first the plain rules a and b, then the timer rules t1 and t2, each kind in the order of the
    // template.
    const KyKillEnemiesGameObjectiveTemplate t(
        Params("k"), Props({{"count", "3"},
                            {"ambientspawnrule", "a"},
                            {"ambientspawnrulewithtimer", "t1"},
                            {"ambientspawnrule", "b"},
                            {"ambientspawnrulewithtimer", "t2"}}));
    auto objective = Start(t);
    EXPECT_EQ(m_requests, (std::vector<std::string>{"rule:a", "rule:b", "timer:t1", "timer:t2"}));
    // Only the timer rules leave an instance behind, so four rules give two ids.
    ASSERT_EQ(objective->GetSpawnRuleInstances().size(), 2u);
    objective->Cancel();
    EXPECT_EQ(m_removedInstances, (std::vector<uint32_t>{KillHash("t1"), KillHash("t2")}));
    EXPECT_EQ(m_director->Count("RequestStopTaggingObjectiveTargetEnemies"), 0);
}

TEST_F(KillEnemiesTest, InTagModeOnlyTaggedEnemiesCountAndTheirMarksAreClearedAtTheEnd)
{
    KyObjectiveParams params = Params("k");
    params.overridePalette = "red";
    params.buffs = {KyStringFixed<64>("tough")};
    const KyKillEnemiesGameObjectiveTemplate t(params, Props({{"count", "2"}, {"tagenemies", "true"}}));
    auto objective = Start(t);
    ASSERT_TRUE(objective->IsTagMode());
    EXPECT_EQ(m_requests, (std::vector<std::string>{"tag:red:1"}));
    const KyEntityHandle plain = Enemy(false);
    const KyEntityHandle tagged = Enemy(true);
    const KyEntityHandle released = Enemy(true);
    // This enemy answers the target query with false and was never reported as tagged. Its death
    // gets kMsgResultNoMatch, not the kMsgResultHandled that an uncounted death gets outside tag
    // mode.
    EXPECT_EQ(Kill(*objective, Player(), plain), kMsgResultNoMatch);
    EXPECT_EQ(objective->GetKills(), 0u);
    EXPECT_EQ(Tag(*objective, tagged), kMsgResultHandled);
    // A second report of the same enemy is turned away, so it is not listed twice and hears the
    // extraction request once.
    EXPECT_EQ(Tag(*objective, tagged), kMsgResultNotHandled);
    EXPECT_EQ(Tag(*objective, released), kMsgResultHandled);
    EXPECT_EQ(EnemyListener(1).Count("RequestFlagForExtractionBeamSafeDestination"), 1);
    EXPECT_EQ(objective->GetTaggedEnemies().size(), 2u);
    // A released enemy leaves the list.
    EnemyListener(2).m_entity->Destroy();
    // Only the entity is gone; its Listener stays in m_enemies, so the numbers used below still
    // fit.
    EXPECT_EQ(objective->GetTaggedEnemies().size(), 1u);
    EXPECT_EQ(Kill(*objective, Player(), tagged), kMsgResultHandled);
    EXPECT_EQ(objective->GetKills(), 1u);
    // This objective ends by failure, where the spawn rule test ends by Cancel, so the clean-up
    // has to run on both ways out.
    objective->Fail();
    EXPECT_EQ(m_director->Count("RequestStopTaggingObjectiveTargetEnemies"), 1);
    EXPECT_EQ(EnemyListener(1).Count("ClearObjectiveTarget"), 1);
    EXPECT_EQ(EnemyListener(1).Count("SetDefaultPaletteForCurrentGroup"), 1);
    EXPECT_EQ(EnemyListener(0).Count("ClearObjectiveTarget"), 0);
    EXPECT_TRUE(objective->GetTaggedEnemies().empty());
    // "TagEnemies" is not the flag's name: tag mode stays off.
    const KyKillEnemiesGameObjectiveTemplate capital(Params("c"), Props({{"count", "2"}, {"TagEnemies", "true"}}));
    EXPECT_FALSE(Start(capital)->IsTagMode());
}

TEST_F(KillEnemiesTest, ASnapshotDoesNotTakeBackALocalKillWithinTheGraceTime)
{
    // 300 s is more than the snapshot's time field can hold, and 50 kills are out of reach, so
    // neither side succeeds during the test.
    const KyKillEnemiesGameObjectiveTemplate t(Params("k"), Props({{"count", "50"}, {"time", "300"}}));
    auto host = Start(t);
    for (int i = 0; i < 3; ++i)
        Kill(*host, Enemy(), Enemy());  // not a player's: nothing counted
    Kill(*host, Player(), Enemy());
    host->Tick(1.0f);
    uint8_t buffer[64] = {};
    KyMemoryBufferOutputStream out(buffer, sizeof(buffer));
    host->ToSnapshot(out, 0);
    const std::vector<uint8_t> bytes(buffer, buffer + out.GetLength());

    m_users.m_host = false;
    auto client = Start(t);
    for (int i = 0; i < 3; ++i)
        Kill(*client, Player(), Enemy());
    auto read = [&]() {
        KyMemoryInputStream in(bytes.data(), uint32_t(bytes.size()));
        client->FromSnapshot(KyGameObjectiveInstance::kResultActive, in);
    };
    read();
    EXPECT_EQ(client->GetKills(), 3u) << "within 1.5 s of a local kill a lower count is ignored";
    // The host has 299 s left. 127.99609375 is 32767 / 256, the largest signed 16-bit number taken
    // in steps of 1/256 s. The time is taken over even though the count was not.
    EXPECT_FLOAT_EQ(client->GetRemainingTime(), 127.99609375f) << "the time travels clamped to 16 bits";
    // 1.6 s passes the 1.5 s of grace, so the same bytes now bring the count from 3 down to 1.
    client->Tick(1.6f);
    read();
    EXPECT_EQ(client->GetKills(), 1u) << "after the grace the host's count holds";
    // A cut tail changes nothing.
    for (size_t cut = bytes.size() - 3; cut < bytes.size(); ++cut)
    {
        // Leaves off the last three, two and one bytes in turn.
        KyMemoryInputStream in(bytes.data(), uint32_t(cut));
        client->FromSnapshot(KyGameObjectiveInstance::kResultActive, in);
        EXPECT_EQ(client->GetKills(), 1u);
    }
}

TEST_F(KillEnemiesTest, TheShippedGruntTemplateRunsAsAKillEnemiesObjective)
{
    KyEngineVerifyLoadData::Create();
    KyResourceManager resources;
    ASSERT_TRUE(KyObjectiveTest::LoadShippedObjectives(m_design, resources));
    KyGameObjectiveManager manager(&m_users, m_design.GetObjectiveDataManager());
    // The manager hands back the base type; the cast gives null if it chose another kind for
    // "kill_grunts".
    auto* objective = dynamic_cast<KyKillEnemiesGameObjectiveInstance*>(
        KyObjectiveTest::CreateAfterLevelStart(manager, "kill_grunts"));
    ASSERT_NE(objective, nullptr);
    // These numbers come from the shipped data and have to change with it.
    EXPECT_EQ(objective->GetCount(), 6u);
    EXPECT_FLOAT_EQ(objective->GetTime(), 120.0f);
    ASSERT_TRUE(manager.ActivateObjective());
    EXPECT_EQ(m_requests, (std::vector<std::string>{"rule:ambush"}));
    // The manager hands the deaths on to the running objective.
    KyUpdateStatsMessage::tDeathInfo death;
    death.killer = Player();
    death.dying = Enemy();
    KyEntityMessage message(KillHash("UpdateStatsDeath"));
    message.SetArgument<KyUpdateStatsMessage::tDeathInfo*>(&death);
    // Goes out through the entity manager, unlike Kill(), so it also shows that the death reaches
    // the objective by subscription.
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
    EXPECT_EQ(objective->GetKills(), 1u);
    KyEngineVerifyLoadData::Destroy();
}
}  // namespace
