/*
 * Exercises single objective instances without a manager: the start timer, countdown sounds,
 * result changes, snapshots, message answers and the full-screen compass. Instances wrap a
 * kill-enemies template and are driven by direct calls. Their effects are read from the services
 * the fixture records and from listeners subscribed to the messages they send. An objective that
 * is still in the created state ignores Fail, so the tests that end one call BeginAndActivate
 * first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/anim/KyMemoryInputStream.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/objective/KyObjectiveTestSupport.h"

namespace
{
using KyObjectiveTest::ObjectiveFixture;

class InstanceTest : public ObjectiveFixture
{
protected:
    // The modifiers argument is a count: that many default-constructed level modifiers are enough
    // to count apply and remove messages. It must not be negative, since the cast to size_t would
    // turn it into a huge size.
    KyGameObjectiveInstance Make(bool positive, int32_t modifiers = 0)
    {
        KyObjectiveParams params = KyObjectiveTest::Params("obj");
        params.usePositiveCountdown = positive;
        params.levelModifiers.resize(size_t(modifiers));
        return KyGameObjectiveInstance(KyKillEnemiesGameObjectiveTemplate(params, {}));
    }
};

TEST_F(InstanceTest, StartsAfterMoreThanOneSecond)
{
    KyGameObjectiveInstance objective = Make(false);
    EXPECT_EQ(objective.GetResult(), KyGameObjectiveInstance::kResultCreated);
    // Time adds up over ticks: 0.4 + 0.4 = 0.8 is not past one second, while the third tick makes
    // 1.2.
    objective.Tick(0.4f);
    objective.Tick(0.4f);
    EXPECT_FALSE(objective.HasStarted());
    objective.Tick(0.4f);
    EXPECT_TRUE(objective.HasStarted());
    objective.ResetStartTimer();
    objective.Tick(1.0f);
    EXPECT_FALSE(objective.HasStarted());  // exactly 1.0 is not past the second
}

TEST_F(InstanceTest, CountdownSounds)
{
    // A case gives the remaining seconds before and after one tick. The sound belongs to the
    // second that is crossed: 3.05 to 2.95 passes 3, while 10.5 to 10.2 passes no whole second and
    // stays silent.
    struct Case
    {
        bool positive;
        float from, to;
        std::vector<std::string> sounds;
    };
    const Case cases[] = {
        {true, 3.05f, 2.95f, {"sound_objective_countdown_positive_03sec"}},
        {true, 10.5f, 10.2f, {}},
        {false, 0.6f, -0.1f, {"sound_objective_countdown_blowup"}},
        {false, 1.2f, 0.8f, {"sound_objective_countdown_timesup_beep"}},
        {false, 5.2f, 4.8f, {"sound_objective_countdown_ticker_seconds_beep"}},
    };
    for (const Case& c : cases)
    {
        // The service collects sounds across calls, so a leftover from the previous case would
        // spoil the comparison.
        m_services.sounds.clear();
        KyGameObjectiveInstance objective = Make(c.positive);
        objective.PlayCountdownSounds(c.from, c.to);
        EXPECT_EQ(m_services.sounds, c.sounds) << c.from << " to " << c.to;
    }
    // The ticker loop runs at 10 or below and stops again above it.
    m_services.loopsStarted = m_services.loopsStopped = 0;
    KyGameObjectiveInstance objective = Make(false);
    // One instance serves both calls, so the second call has a running loop to stop.
    objective.PlayCountdownSounds(11.0f, 9.5f);
    EXPECT_EQ(m_services.loopsStarted, 1);
    objective.PlayCountdownSounds(9.5f, 12.0f);
    EXPECT_EQ(m_services.loopsStopped, 1);
}

TEST_F(InstanceTest, ModifiersAreRemovedOnceWhenTheObjectiveLeavesTheActiveState)
{
    KyObjectiveTest::Listener listener;
    int32_t applied = 0, removed = 0;
    // Applying and removing arrive under the same message id; the bool in the result slot tells
    // them apart, true for apply.
    listener.m_onMessage = [&](KyEntityMessage& message) {
        (message.GetResult<bool>() ? applied : removed) += 1;
        return int32_t(kMsgResultHandled);
    };
    listener.Listen("ApplyLevelModifier");
    KyGameObjectiveInstance objective = Make(false, 2);
    int32_t ends = 0;
    objective.AddEndListener([](void* context, KyGameObjectiveInstance*) { ++*static_cast<int32_t*>(context); },
                             &ends);
    objective.Fail();  // still created: nothing happens
    EXPECT_EQ(objective.GetResult(), KyGameObjectiveInstance::kResultCreated);
    EXPECT_EQ(removed, 0);
    objective.BeginAndActivate();
    EXPECT_EQ(applied, 2);
    objective.Succeed();
    // A second ending must be ignored: otherwise the two modifiers would be removed again, the end
    // listener would run twice and the success would turn into a cancel.
    objective.Cancel();
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(objective.GetResult(), KyGameObjectiveInstance::kResultSucceeded);
}

// A kind that gives up while it begins.
class CancelInBegin : public KyGameObjectiveInstance
{
public:
    using KyGameObjectiveInstance::KyGameObjectiveInstance;
    // Cancels while BeginAndActivate is still running. The cancel has to count even then; marking
    // the objective active afterwards would lose it.
    void Begin() override
    {
        KyGameObjectiveInstance::Begin();
        Cancel();
    }
};

TEST_F(InstanceTest, CancelDuringBeginTakesEffect)
{
    CancelInBegin objective(KyKillEnemiesGameObjectiveTemplate(KyObjectiveTest::Params("obj"), {}));
    int32_t result = -1;
    // The listener copies the result it sees, so the final result must be set before end listeners
    // run.
    objective.AddEndListener(
        [](void* context, KyGameObjectiveInstance* ended) { *static_cast<int32_t*>(context) = ended->GetResult(); },
        &result);
    objective.BeginAndActivate();
    EXPECT_EQ(result, KyGameObjectiveInstance::kResultCancelled);
    EXPECT_EQ(objective.GetResult(), KyGameObjectiveInstance::kResultCancelled);
}

TEST_F(InstanceTest, SnapshotKeepsTheLargerContribution)
{
    KySmartPointer<KyEntity> player(new KyEntity());
    Mgr()->AddNetworkIdRange("Players", 1, 100);
    ASSERT_TRUE(Mgr()->SetEntityNetworkIdInRange("Players", player.Get(), 77));
    KyGameObjectiveInstance host = Make(false);
    KyGameObjectiveInstance client = Make(false);
    client.SetContribution(player->GetHandle(), 5.0f);
    host.SetContribution(player->GetHandle(), 3.0f);

    // Carries one host snapshot to the client in memory. The result is passed beside the stream,
    // not read from it by this lambda.
    auto transfer = [&]() {
        KyMemoryOutputStream out;
        host.ToSnapshot(out, 0);
        KyMemoryInputStream in(out.GetData(), uint32_t(out.GetSize()));
        client.FromSnapshot(1, in);
    };
    // The host's 3.0 is below the client's own 5.0, so the client keeps its value.
    transfer();
    std::vector<KyObjectiveContribution> contributions;
    client.GetContributions(contributions);
    ASSERT_EQ(contributions.size(), 1u);
    EXPECT_EQ(contributions[0].amount, 5.0f);
    // The host now holds 3.0 + 4.0 = 7.0, which beats 5.0 and replaces it.
    host.AddContribution(player->GetHandle(), 4.0f);
    transfer();
    // The vector is reused, so the call must replace its contents; appending would leave 5.0 at
    // index 0.
    client.GetContributions(contributions);
    EXPECT_EQ(contributions[0].amount, 7.0f);
}

TEST_F(InstanceTest, ArenaWallMessages)
{
    KyGameObjectiveInstance objective = Make(false);
    KyEntityMessage active(KyHash::Compute("IsArenaWallActive"));
    // Preset to true, so reading false afterwards proves that the objective wrote the answer.
    active.SetResult<bool>(true);
    EXPECT_EQ(objective.HandleMessage(active), kMsgResultHandled);
    EXPECT_FALSE(active.GetResult<bool>());
    EXPECT_TRUE(active.HasFlag(KyEntityMessage::kFlagHandled));
    KyEntityMessage other(KyHash::Compute("Nothing"));
    EXPECT_EQ(objective.HandleMessage(other), kMsgResultNotHandled);
}
}  // namespace

namespace
{
TEST_F(InstanceTest, FullScreenCompassFollowsTheTarget)
{
    KyObjectiveTest::Listener compass;
    bool visible = false;
    // Plays the part of the display: it answers the visibility query through the pointer in the
    // argument and remembers the last show or hide. The second update relies on that answer to
    // avoid sending another show.
    compass.m_onMessage = [&](KyEntityMessage& message) {
        if (message.GetId() == KyHash::Compute("QueryObjectiveFullScreenCompassVisible"))
            *message.GetArgument<bool*>() = visible;
        else
            visible = message.GetId() == KyHash::Compute("ShowObjectiveFullScreenCompass");
        return int32_t(kMsgResultHandled);
    };
    for (const char* name : {"QueryObjectiveFullScreenCompassVisible", "ShowObjectiveFullScreenCompass",
                             "HideObjectiveFullScreenCompass"})
        compass.Listen(name);
    KyGameObjectiveInstance objective = Make(false);
    objective.UpdateFullScreenCompass();  // not allowed yet
    EXPECT_EQ(compass.Count("ShowObjectiveFullScreenCompass"), 0);
    objective.SetCompassMode(1, 0);
    objective.BeginAndActivate();
    objective.UpdateFullScreenCompass();  // the base's target is never on screen
    EXPECT_TRUE(visible);
    objective.UpdateFullScreenCompass();
    EXPECT_EQ(compass.Count("ShowObjectiveFullScreenCompass"), 1);  // shown once
    objective.Succeed();
    objective.UpdateFullScreenCompass();
    // The flag only drops on a hide message, so false means that one arrived after the show.
    EXPECT_FALSE(visible);
    objective.SetCompassMode(1, 1);
    EXPECT_EQ(compass.Count("HideObjectiveFullScreenCompass"), 2);
}
}  // namespace
