// The per-user mission statistics: the game user manager's handler counts
// objective results under its lock, moves them into every profile at
// "PostTick", adds secured loot from a committed lockbox and closes each
// level into the statistics records and the base aggression time.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/menus/KyMissionStatsProfiles.h"
#include "game/online/IKyProfileQueries.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameUserMissionStatsMessageHandler.h"
#include "game/online/KyObjectiveMessageData.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "game/profile/KyInventory.h"
#include "game/profile/KyInventoryItem.h"
#include "game/profile/KyProfileQueries.h"
#include "game/profile/KyProfileStatistics.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/profile/KyProfileManagerTestSupport.h"

namespace
{
// Gives each test two profiles behind a user manager that is installed as the global one. Tests
// drive the handler mostly through messages to subscribers, as the game does, and read the outcome
// from the profiles.
class KyMissionStatsHandlerTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        // Has to be read before Install replaces it, so that TearDown can put it back for later
        // tests.
        m_previousQueries = IKyProfileQueries::Peek();
        IKyProfileQueries::Install(&KyProfileQueries::Get());
        KyMissionStatsProfiles::Install();
        m_users = std::make_unique<KyProfileTestUsers>(2);
        KyGameServices::Get().m_userManager = &m_users->m_users;
        // The handler must exist before Handler() is used on the next line. It receives the
        // address of m_settings, which lets a test change the numbers after SetUp.
        m_users->m_users.CreateMissionStatsHandler();
        Handler()->SetAggressionSettings(&m_settings);
    }
    void TearDown() override
    {
        // The global pointer is cleared before the users are destroyed, so it does not point at a
        // dead manager in between. The settings are a member of the fixture and outlive the
        // handler.
        KyGameServices::Get().m_userManager = nullptr;
        m_users.reset();
        IKyProfileQueries::Install(m_previousQueries);
        EntityFixture::TearDown();
    }

    KyGameUserMissionStatsMessageHandler* Handler() { return m_users->m_users.GetMissionStatsHandler(); }
    KyGameUserProfile& Profile(int32_t i) { return *m_users->m_profiles[i]; }

    void Send(const char* name, const void* payload = nullptr)
    {
        KyEntityMessage message(KyHash::Compute(name));
        if (payload != nullptr)
            message.SetArgument(payload);
        Mgr()->SendMsgToSubscribers(message);
    }
    void EndObjective(int32_t result)
    {
        // The message carries only the address of this local record, so the handler has to read it
        // before the send returns.
        KyInformEndObjectiveMessageData data;
        data.result = result;
        KyEntityMessage message(KyHash::Compute("InformEndCurrentObjective"));
        message.SetArgument<const KyInformEndObjectiveMessageData*>(&data);
        Mgr()->SendMsgToSubscribers(message);
    }
    // Sends the caller's record by address, as a pointer to const, under the message that closes a
    // level.
    void EndLevel(const KyPostLevelBeginMessageData& end)
    {
        KyEntityMessage message(KyHash::Compute("InformBeginPostLevel"));
        message.SetArgument<const KyPostLevelBeginMessageData*>(&end);
        Mgr()->SendMsgToSubscribers(message);
    }

    std::unique_ptr<KyProfileTestUsers> m_users;
    KyMissionStatsAggression m_settings;
    const IKyProfileQueries* m_previousQueries = nullptr;
};

TEST_F(KyMissionStatsHandlerTest, ObjectiveResultsCountUnderTheLockAndMoveIntoEveryProfileAtPostTick)
{
    ASSERT_TRUE(Handler()->IsStarted());
    // Result 2 counts as completed and 3 as failed; 4 and 0 count as neither.
    struct Row
    {
        int32_t result;
        uint32_t completed, failed;
    } rows[] = {{2, 1, 0}, {3, 0, 1}, {4, 0, 0}, {0, 0, 0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.result);
        for (int32_t i = 0; i < 2; ++i)
        {
            // The three records start from different numbers, so adding can be told from
            // overwriting. With result 2 the current record goes from 5 to 6 completed, the
            // level-start record gets 1 completed and keeps its 7 failed, and the lifetime record
            // gets 1.
            Profile(i).m_currentMissionStats.objectivesCompleted = 5;
            Profile(i).m_levelStartMissionStats.objectivesFailed = 7;
            Profile(i).m_lifetimeStats.objectivesCompleted = 0;
            Profile(i).m_lifetimeStats.objectivesFailed = 0;
        }
        EndObjective(row.result);
        // Before the tick the result exists only in the handler's pending counts.
        EXPECT_EQ(Handler()->GetPendingSucceeded(), int32_t(row.completed));
        EXPECT_EQ(Handler()->GetPendingFailed(), int32_t(row.failed));
        EXPECT_EQ(Profile(0).m_currentMissionStats.objectivesCompleted, 5u) << "nothing moves before PostTick";
        Send("PostTick");
        // The tick must also empty the pending counts, or the next one would add the same result
        // again.
        EXPECT_EQ(Handler()->GetPendingSucceeded() + Handler()->GetPendingFailed(), 0);
        for (int32_t i = 0; i < 2; ++i)
        {
            EXPECT_EQ(Profile(i).m_currentMissionStats.objectivesCompleted, 5u + row.completed);
            EXPECT_EQ(Profile(i).m_currentMissionStats.objectivesFailed, row.failed);
            EXPECT_EQ(Profile(i).m_levelStartMissionStats.objectivesCompleted, row.completed);
            EXPECT_EQ(Profile(i).m_levelStartMissionStats.objectivesFailed, 7u + row.failed);
            EXPECT_EQ(Profile(i).m_lifetimeStats.objectivesCompleted, row.completed);
            EXPECT_EQ(Profile(i).m_lifetimeStats.objectivesFailed, row.failed);
        }
        // These fields are not set at the top of the loop. Without the reset, the 1 completed that
        // the first row leaves in the level-start record would still be there when the second row
        // expects 0.
        Profile(0).m_currentMissionStats.objectivesFailed = 0;
        Profile(1).m_currentMissionStats.objectivesFailed = 0;
        Profile(0).m_levelStartMissionStats.objectivesCompleted = 0;
        Profile(1).m_levelStartMissionStats.objectivesCompleted = 0;
    }
}

TEST_F(KyMissionStatsHandlerTest, ACommittedLockboxAddsItsLootToTheProfileItNames)
{
    // The loot goes to user 1, so that profile 0 can show that others are left alone.
    KyInventory& collected = Profile(1).GetCollectedItemInventory();
    for (int32_t n = 0; n < 3; ++n)
    {
        KyInventoryItem item;
        item.InitGun(KyInventoryItem::kGun, "blaster");
        // The id is asked for anew on each pass, after the previous gun has been added to the same
        // inventory.
        item.SetUniqueId(int32_t(collected.NextItemId()));
        collected.AddGun(item);
    }
    // No PostTick is sent in this test, so the loot must reach the records during the commit
    // itself, unlike the objective counts. The three guns count as 3 loot and 0 special loot.
    KyGameUserProfileUtils::tCommitRequest request;
    request.gameUserId = 1;
    request.inform = true;
    KyGameUserProfileUtils::CommitCollectedItems(request);
    EXPECT_EQ(Profile(1).m_currentMissionStats.lootSecured, 3u);
    EXPECT_EQ(Profile(1).m_levelStartMissionStats.lootSecured, 3u);
    EXPECT_EQ(Profile(1).m_lifetimeStats.lootSecured, 3u);
    EXPECT_EQ(Profile(1).m_currentMissionStats.specialLootSecured, 0u);
    EXPECT_EQ(Profile(0).m_currentMissionStats.lootSecured, 0u) << "only the named user's profile";
}

TEST_F(KyMissionStatsHandlerTest, ALevelsEndCountsItAndMovesTheBaseAggressionTime)
{
    // With these settings a failed level halves the base time (100 to 50) and a completed hq level
    // adds 30 (100 to 130). The result stays within 0 and the maximum: 1990 + 30 = 2020 becomes
    // 2000, and -500 + 30 = -470 becomes 0.
    m_settings.increase = 30.0f;
    m_settings.lossPercent = 50.0f;
    m_settings.maximum = 2000.0f;
    // Level times are counted in whole seconds, rounded to the nearest: 9.4 gives 9 and 9.5 gives
    // 10. A plain level counts as completed but leaves the base time and the fail streak alone. A
    // level that is not standard adds to the total time only, and an ignored one changes nothing
    // even when it failed.
    struct Row
    {
        const char* name;
        bool failed, hq, ignore, notStandard;
        float baseBefore, baseAfter, levelTime;
        uint32_t levelsFailed, streakAfter, levelsCompleted, hqCompleted;
        int64_t total, standard;
    } rows[] = {
        // name           failed hq     ignore notStd before  after   time   lf st lc hq total std
        {"failed", true, false, false, false, 100.0f, 50.0f, 9.4f, 1, 3, 0, 0, 9, 9},
        {"failed at 0", true, false, false, false, 0.0f, 0.0f, 9.5f, 1, 3, 0, 0, 10, 10},
        {"hq completed", false, true, false, false, 100.0f, 130.0f, 60.2f, 0, 0, 1, 1, 60, 60},
        {"hq at the cap", false, true, false, false, 1990.0f, 2000.0f, 1.0f, 0, 0, 1, 1, 1, 1},
        {"negative base", false, true, false, false, -500.0f, 0.0f, 1.0f, 0, 0, 1, 1, 1, 1},
        {"plain level", false, false, false, false, 100.0f, 100.0f, 30.0f, 0, 2, 1, 0, 30, 30},
        {"bonus level", false, false, false, true, 100.0f, 100.0f, 30.0f, 0, 2, 0, 0, 30, 0},
        {"ignored", true, false, true, false, 100.0f, 100.0f, 30.0f, 0, 2, 0, 0, 0, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        for (int32_t i = 0; i < 2; ++i)
        {
            KyGameUserProfile& profile = Profile(i);
            profile.m_currentMissionStats = KyMissionStats();
            profile.m_levelStartMissionStats = KyMissionStats();
            // Starting at 2 makes the three outcomes distinct: a failure gives 3, a completed hq
            // level 0, and the other rows keep 2.
            profile.m_currentMissionStats.failStreak = 2;
            profile.m_levelStartMissionStats.failStreak = 2;
            profile.m_baseAggressionTime = row.baseBefore;
            // Cleared first because AddLevelTime adds up, and the previous row's time would
            // otherwise count again.
            profile.ClearLevelTime();
            profile.AddLevelTime(row.levelTime);
        }
        KyPostLevelBeginMessageData end;
        end.failed = row.failed;
        end.hqLevelCompleted = row.hq;
        end.ignore = row.ignore;
        end.notStandardLevel = row.notStandard;
        end.aggressionTime = 4.0f;
        EndLevel(end);
        // Both profiles must end up alike, and in each the current and level-start records must
        // agree.
        for (int32_t i = 0; i < 2; ++i)
            for (const KyMissionStats* stats : {&Profile(i).m_currentMissionStats, &Profile(i).m_levelStartMissionStats})
            {
                EXPECT_EQ(stats->levelsFailed, row.levelsFailed);
                EXPECT_EQ(stats->failStreak, row.streakAfter);
                EXPECT_EQ(stats->levelsCompleted, row.levelsCompleted);
                EXPECT_EQ(stats->hqLevelsCompleted, row.hqCompleted);
                EXPECT_EQ(stats->totalLevelTime, row.total);
                EXPECT_EQ(stats->standardLevelTime, row.standard);
                // The 4 seconds sent with the level's end reach the records unless the level
                // failed or was ignored. This is a separate number from the profile's own
                // m_baseAggressionTime, checked below.
                const bool added = !row.failed && !row.ignore;
                EXPECT_EQ(stats->baseAggressionTime, added ? 4.0f : 0.0f);
                EXPECT_EQ(Profile(i).m_baseAggressionTime, row.baseAfter);
            }
    }
}

TEST_F(KyMissionStatsHandlerTest, TheHandlerAnswersOnlyTheFourMessagesItKnows)
{
    KyEntityMessage other(KyHash::Compute("InformDeath"));
    // HandleMessage is called directly here, past the subscription, to see its return value: 2 for
    // a message it does not know, 1 for one it handled.
    EXPECT_EQ(Handler()->HandleMessage(other), 2);
    KyEntityMessage tick(KyHash::Compute("PostTick"));
    EXPECT_EQ(Handler()->HandleMessage(tick), 1);
    KyEntityMessage empty(KyHash::Compute("InformBeginPostLevel"));
    EXPECT_EQ(Handler()->HandleMessage(empty), 1) << "handled even without a record";
    // From here the message goes through the subscribers again. If the handler were still
    // listening, result 2 would leave 1 pending.
    Handler()->Unsubscribe();
    EXPECT_FALSE(Handler()->IsStarted());
    EndObjective(2);
    EXPECT_EQ(Handler()->GetPendingSucceeded(), 0) << "an unsubscribed handler hears nothing";
}
}  // namespace
