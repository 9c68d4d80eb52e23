/*
 * Runs the objective tracker's state flow from level start through intel, active objective,
 * success or failure and extraction, first on one machine and then between host and client. SetUp
 * installs an objective manager with three plain objectives in the game services, and MakeTracker
 * then adds the tracker, which must come second because it works with that manager. From there
 * messages and PostTick steps move the flow on, and the tests read the state name and the
 * counters. The session tests reuse one tracker as both host and client: records are built as
 * host, then played back after the host flag is cleared.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/KyHash.h"

#include "engine/entity/KyEntityMessage.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameplayQueries.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/level/KyPlayerSpawnMessage.h"
#include "game/actors/KySpawnPickupItemMessage.h"
#include "engine/input/KyGameUserBase.h"
#include "game/objective/KyObjectiveTrackerComponent.h"
#include "game/online/KyGameSessionManagerBase_local.h"
#include "tests/game/online/KyOnlineTestFakes.h"
#include "game/actors/KyPlayerControlComponent_local.h"
#include "tests/game/profile/KyProfileTestSupport.h"
#include "game/profile/KyGameUserProfileObjectives.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/objective/KyObjectiveTestSupport.h"

namespace
{
using KyObjectiveTest::Listener;
using Tracker = KyObjectiveTrackerComponent;

uint32_t FlowHash(const char* name) { return KyHash::Compute(name); }

// Stands in for the real kind's factory. The instance has no goal of its own, so an objective ends
// when a test succeeds, fails or cancels it. The config and the float are not used.
KyGameObjectiveInstance* MakeFlowObjective(const KyGameObjectiveTemplate& objectiveTemplate,
                                           const KyGameObjectiveDataTypes::KyObjectiveConfig&, float)
{
    return new KyGameObjectiveInstance(objectiveTemplate);
}

// Answers the play mode from a plain field, so a test can choose the mode before it makes the
// tracker.
class FlowPlayMode : public KyGameplayQueries
{
public:
    uint32_t GetPlayMode() const override { return m_mode; }
    uint32_t m_mode = 0;
};

// A level of three plain objectives with the tracker on its utility entity;
// the intel each objective asks for is set before the tracker is made.
class ObjectiveFlowStatesTest : public KyObjectiveTest::ObjectiveFixture
{
protected:
    // The kind is registered before templates of that kind are added, and the manager is in the
    // services before a test can call MakeTracker.
    void SetUp() override
    {
        ObjectiveFixture::SetUp();
        KyGameObjectiveManager::RegisterKind(FlowHash("killenemies"), &MakeFlowObjective);
        m_manager = std::make_unique<KyGameObjectiveManager>();
        KyGameServices::Get().m_objectiveManager = m_manager.get();
        KyGameServices::Get().m_gameplayQueries = &m_playMode;
        KyGameObjectiveDataTypes::KyObjectivePlaylist playlist;
        for (const char* id : {"a", "b", "c"})
        {
            m_manager->GetStore()->AddTemplate(
                new KyKillEnemiesGameObjectiveTemplate(KyObjectiveTest::Params(id), {}));
            playlist.objectiveIds.push_back(KyStringFixed<64>(id));
            // Goes in step with objectiveIds: each id needs an entry kind at the same index.
            playlist.entryKinds.push_back(0);
        }
        m_manager->GetStore()->AddPlaylist("list", playlist);
    }
    // The tracker's entity is destroyed while the manager is still installed, because the tracker
    // uses it. Tests that already dropped m_util leave it null, hence the check. The kind is
    // unregistered last, after the manager and its templates are gone.
    void TearDown() override
    {
        if (m_util.Get() != nullptr)
            m_util->Destroy();
        m_util = KySmartPointer<KyEntity>();
        KyGameServices::Get().m_objectiveManager = nullptr;
        KyGameServices::Get().m_gameplayQueries = nullptr;
        m_manager.reset();
        KyGameObjectiveManager::UnregisterKind(FlowHash("killenemies"));
        ObjectiveFixture::TearDown();
    }
    // Needs SetUp's manager. With the default of 0 intel the flow passes the intel phase by
    // itself; a test that wants to stop there passes a positive amount.
    void MakeTracker(float intelPerObjective = 0.0f)
    {
        KyGameObjectiveDataTypes::KyObjectiveConfig config = m_manager->GetStore()->GetConfig();
        config.intelPerObjective = intelPerObjective;
        // Equal minimum and maximum leave a single possible count, so the level's objective count
        // does not depend on the seed.
        config.objectivesBeforeExtractMin = config.objectivesBeforeExtractMax = 3;
        m_manager->GetStore()->SetConfig(config);
        m_util = KySmartPointer<KyEntity>(new KyEntity());
        m_tracker = new Tracker();
        m_util->AddComponent(m_tracker);
        m_util->InitializeComponents();
    }
    void Send(const char* name)
    {
        KyEntityMessage message(FlowHash(name));
        Mgr()->SendMsgToSubscribers(message);
    }
    // Sends one PostTick message per step. Ticks(1, 3.0f) is a single step of three seconds, not
    // 180 frames, so the flow gets one chance to change state in it.
    void Ticks(int32_t count, float dt = 1.0f / 60.0f)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            KyEntityMessage tick(FlowHash("PostTick"));
            tick.SetArgument<float>(dt);
            tick.SetResult<bool>(false);
            Mgr()->SendMsgToSubscribers(tick);
        }
    }
    // Sends the messages of a level start in order: begin load, playlist, loaded, start, game
    // mode. The playlist has to arrive before the start so that the tracker has objectives to
    // choose from.
    void StartLevel()
    {
        Send("InformBeginLevelLoad");
        KyLevelSetObjectivePlaylistStruct payload;
        payload.name = "list";
        // A constant seed keeps the choice of objectives the same from run to run.
        payload.seed = 5;
        KyEntityMessage playlist(FlowHash("SetObjectivePlaylist"));
        playlist.SetArgument(payload);
        Mgr()->SendMsgToSubscribers(playlist);
        Send("InformLevelLoaded");
        Send("LevelStart");
        KyEntityMessage mode(FlowHash("GameModeChanged"));
        mode.SetArgument<uint32_t>(1);
        Mgr()->SendMsgToSubscribers(mode);
    }
    // Two ticks are enough to reach the active objective when no intel is needed. The fatal
    // asserts leave just this helper, so a caller goes on even after one of them fails.
    void StartFirstObjective()
    {
        StartLevel();
        Ticks(2);
        ASSERT_STREQ(m_tracker->GetCurrentStateName(), "StateActiveObjective");
        ASSERT_NE(m_manager->GetCurrentObjective(), nullptr);
    }
    // The message carries a pointer to the local modifier, so it is good during this send and no
    // longer. The result says whether the modifier is applied or removed.
    void ApplyModifier(const char* stat, bool applied, const char* type = "")
    {
        KyLevelModifier modifier;
        modifier.statId = FlowHash(stat);
        modifier.paramText = type;
        KyEntityMessage message(FlowHash("ApplyLevelModifier"));
        message.SetArgument<const KyLevelModifier*>(&modifier);
        message.SetResult<bool>(applied);
        Mgr()->SendMsgToSubscribers(message);
    }
    const char* State() const { return m_tracker->GetCurrentStateName(); }

    FlowPlayMode m_playMode;
    std::unique_ptr<KyGameObjectiveManager> m_manager;
    KySmartPointer<KyEntity> m_util;
    // Belongs to the entity in m_util and dangles once that is destroyed; each MakeTracker
    // replaces it.
    Tracker* m_tracker = nullptr;
};

TEST_F(ObjectiveFlowStatesTest, StatesAreFoundByTheHashOfTheirNames)
{
    MakeTracker();
    for (const char* name : {"StateIdle", "StateWaitForSufficientIntel", "StateDelayBeforeObjective",
                             "StateShowPreObjectiveAnimation", "StateWaitForPlayersToEnterArenaSpace"})
        EXPECT_TRUE(m_tracker->HasState(KyHash::Compute(name))) << name;
}

TEST_F(ObjectiveFlowStatesTest, SuccessWaitsHalfASecondAndFailureATenth)
{
    // The two steps fall on either side of the limit. For success 0.45 + 0.06 = 0.51 passes 0.5
    // seconds, and for failure 0.08 + 0.06 = 0.14 passes 0.1.
    struct Case
    {
        bool succeed;
        const char* during;
        float before;
        const char* after;
        int32_t slot;
    } cases[] = {
        {true, "StateSuccessfulObjective", 0.45f, "StateWaitForSufficientIntel", Tracker::kSlotSucceeded},
        {false, "StateFailedObjective", 0.08f, "StateDelayBeforeObjective", Tracker::kSlotFailed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.during);
        MakeTracker();
        StartFirstObjective();
        // Taken now because the objective no longer exists once the end state is left.
        const uint32_t idHash = KyHash::Compute(m_manager->GetCurrentObjective()->GetId().CStr());
        if (c.succeed)
            m_manager->SucceedCurrentObjective();
        else
            m_manager->FailCurrentObjective();
        EXPECT_STREQ(State(), c.during);
        // The level's objective records: the succeeded objective's id, handed out once.
        EXPECT_EQ(m_tracker->GetObjectiveRecords(), c.succeed ? std::vector<uint32_t>{idHash} : std::vector<uint32_t>{});
        // Taking the records empties the list, so the same success cannot be handed out twice.
        EXPECT_EQ(m_tracker->TakeObjectiveRecords().size(), c.succeed ? 1u : 0u);
        EXPECT_TRUE(m_tracker->GetObjectiveRecords().empty());
        // The slot shows the outcome at once, while the end state is still running.
        EXPECT_EQ(m_tracker->GetObjectiveSlotStates()[0], c.slot);
        Ticks(1, c.before);
        EXPECT_STREQ(State(), c.during);
        Ticks(1, 0.06f);
        EXPECT_STREQ(State(), c.after);
        EXPECT_EQ(m_tracker->GetObjectivesSucceeded(), c.succeed ? 1 : 0);
        EXPECT_EQ(m_tracker->GetObjectivesFailed(), c.succeed ? 0 : 1);
        EXPECT_EQ(m_manager->GetCurrentObjective(), nullptr);
        // The old tracker has to go before the next case makes another, or both would react to the
        // same messages.
        m_util->Destroy();
        m_util = KySmartPointer<KyEntity>();
    }
}

TEST_F(ObjectiveFlowStatesTest, TheSixteenthCancellationGivesTheSlotBackAndDelays)
{
    MakeTracker();
    StartFirstObjective();
    // Makes one cancellation fewer than kMaxObjectiveRetries. Each is answered within a tick by a
    // new objective in the same state; the cancellation after the loop is the one that reaches the
    // limit.
    for (int32_t i = 1; i < Tracker::kMaxObjectiveRetries; ++i)
    {
        ASSERT_NE(m_manager->GetCurrentObjective(), nullptr) << i;
        // The recreated objective runs and is cancelled again.
        m_manager->ActivateObjective();
        m_manager->GetCurrentObjective()->Cancel();
        Ticks(1);
        ASSERT_STREQ(State(), "StateActiveObjective") << i;
    }
    m_manager->ActivateObjective();
    m_manager->GetCurrentObjective()->Cancel();
    Ticks(1);
    EXPECT_STREQ(State(), "StateDelayBeforeObjective");
    // The objective neither succeeded nor failed, so its slot goes back to upcoming and no
    // objective index is current.
    EXPECT_EQ(m_tracker->GetObjectiveSlotStates()[0], Tracker::kSlotUpcoming);
    EXPECT_EQ(m_tracker->GetObjectiveIndex(), -1);

    // The delay answers how long is left, then finds the next objective.
    float answer[2] = {-1.0f, -1.0f};
    KyEntityMessage query(FlowHash("QueryTimeUntilObjective"));
    query.SetArgument<float*>(answer);
    // The tracker writes two floats through the pointer, so the array behind it must have room for
    // both.
    Mgr()->SendMsgToSubscribers(query);
    EXPECT_NEAR(answer[0], 3.0f, 0.05f);
    EXPECT_NEAR(answer[1], 1.0f, 0.02f);
    // One step as long as the whole delay, on top of the little already waited, is enough to end
    // it.
    Ticks(1, 3.0f);
    EXPECT_STREQ(State(), "StateObjectiveFound");
}

// After a success the flow goes on while fewer objectives succeeded than the
// level's limit: the HUD's objective icons, or on the run's last level the
// required objectives and one more (the boss that follows them).
TEST_F(ObjectiveFlowStatesTest, TheRunsLastLevelStopsOneObjectiveAfterTheRequiredOnes)
{
    // Static so that the lambda can read it without a capture. It outlives the test, which is why
    // it is set back to false at the end.
    static bool lastLevel = false;
    KyGameObjectiveManager::RunQueries queries;
    queries.isLastLevelOfRun = [] { return lastLevel; };
    m_manager->SetRunQueries(queries);
    uint32_t hudIcons = 0;
    Listener hud;
    hud.Listen("QueryNumHudObjectiveIcons");
    // The icon count is returned through the pointer in the argument, and the handler reads the
    // variable at the time of the query, so each case can set its own.
    hud.m_onMessage = [&](KyEntityMessage& message) {
        if (message.GetId() == FlowHash("QueryNumHudObjectiveIcons"))
            *message.GetArgument<uint32_t*>() = hudIcons;
        return int32_t(kMsgResultHandled);
    };
    // Each case has one success. On a normal level the limit is the icon count: 1 < 3 goes on, 1 <
    // 1 stops. On the last level it is required plus one: with none required 1 < 1 stops, with one
    // required 1 < 2 goes on, whatever the icons say.
    struct Case
    {
        bool last;
        uint32_t required;
        uint32_t icons;
        bool goesOn;
    } cases[] = {
        {false, 0, 3, true},  // one of three icons
        {false, 3, 1, false},  // the icons, not the required objectives
        {true, 0, 3, false},  // the last level: one more than none required
        {true, 1, 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "last " << c.last << " required " << c.required << " icons " << c.icons);
        lastLevel = c.last;
        hudIcons = c.icons;
        MakeTracker();
        StartFirstObjective();
        m_tracker->SetRequiredObjectives(c.required, 0);
        m_manager->SucceedCurrentObjective();
        ASSERT_EQ(m_tracker->GetObjectivesSucceeded(), 1);
        EXPECT_EQ(m_tracker->ShouldContinueObjectives(), c.goesOn);
        // 0.6 seconds is past the half second of the success state, so the next state shows the
        // decision.
        Ticks(1, 0.6f);
        EXPECT_STREQ(State(), c.goesOn ? "StateWaitForSufficientIntel" : "StateIdle");
        m_util->Destroy();
        m_util = KySmartPointer<KyEntity>();
    }
    lastLevel = false;
}

TEST_F(ObjectiveFlowStatesTest, TheIntelBarFillsByMessageOrByTheDirectorsModeAfterTwoSeconds)
{
    // Five intel per objective keep the flow in the intel phase, where a limit of 0 would let it
    // through.
    MakeTracker(5.0f);
    Listener director;
    uint32_t mode = 1;
    // Answers with the current value of mode, so changing the variable changes what the tracker
    // hears on its next query.
    director.m_onMessage = [&](KyEntityMessage& message) {
        message.SetResult<uint32_t>(mode);
        return int32_t(kMsgResultHandled);
    };
    director.Listen("GetCurrentGameMode");
    StartLevel();
    Ticks(1);
    EXPECT_STREQ(State(), "StateWaitForSufficientIntel");
    mode = 2;
    // 1.9 seconds in mode 2 is still short of two. The two steps of 0.2 bring it to 2.3, and the
    // bar counts as filled without any message.
    Ticks(1, 1.9f);
    EXPECT_STREQ(State(), "StateWaitForSufficientIntel");
    Ticks(2, 0.2f);
    EXPECT_STREQ(State(), "StateBringingIntelForSubmission");
    // Leaving the submission state takes this message; it ends the intel phase and the delay
    // begins on the next tick.
    Send("AllIntelSubmittedToMothership");
    Ticks(1);
    EXPECT_STREQ(State(), "StateDelayBeforeObjective");
}

TEST_F(ObjectiveFlowStatesTest, HoldObjectiveStartKeepsTheIntelPhaseUntilItIsRemoved)
{
    MakeTracker(5.0f);
    // Both modifiers are applied before the level starts and must still hold after it has loaded.
    ApplyModifier("holdobjectivestart", true);
    ApplyModifier("disabletriangulationstate", true);
    StartLevel();
    Ticks(1);
    // The filled bar is remembered while the start is held: once the hold is removed, one tick
    // goes on without a second message.
    Send("InformIntelBarFilled");
    Ticks(3);
    EXPECT_STREQ(State(), "StateWaitForSufficientIntel");
    ApplyModifier("holdobjectivestart", false);
    Ticks(1);
    // Triangulation is off: straight to the objective.
    EXPECT_STREQ(State(), "StateObjectiveFound");
}

TEST_F(ObjectiveFlowStatesTest, SlotsBonusRoundsAndMissionBoostsCountAsTheyShould)
{
    MakeTracker();
    Listener hud;
    hud.Listen("InformNumCompleteObjectives");
    hud.Listen("InformNumObjectivesBeforeExtractEnabled");
    // Neither 10 nor -1 is a slot, so no slot changes, yet each call still informs the HUD.
    m_tracker->SetObjectiveSlotState(10, Tracker::kSlotSucceeded);
    m_tracker->SetObjectiveSlotState(-1, Tracker::kSlotSucceeded);
    for (int32_t i = 0; i < Tracker::kSlotCount; ++i)
        EXPECT_EQ(m_tracker->GetObjectiveSlotStates()[i], Tracker::kSlotEmpty);
    EXPECT_EQ(hud.Count("InformNumCompleteObjectives"), 2);
    // The second call sets the same numbers and sends nothing, so the HUD hears of the change
    // once.
    m_tracker->SetRequiredObjectives(3, 0);
    m_tracker->SetRequiredObjectives(3, 0);
    EXPECT_EQ(hud.Count("InformNumObjectivesBeforeExtractEnabled"), 1);

    for (int32_t i = 0; i < 255; ++i)
        Send("NextObjectiveStarted");
    EXPECT_EQ(m_tracker->GetBonusRound(), 0);

    // Boosts are kept with duplicates: two of "speed" make two entries. Removing "armour", which
    // is not held, changes nothing, and removing "speed" takes away one of the two.
    ApplyModifier("missionboost", true, "speed");
    ApplyModifier("missionboost", true, "speed");
    ApplyModifier("missionboost", false, "armour");
    EXPECT_EQ(m_tracker->GetMissionBoosts().size(), 2u);
    ApplyModifier("missionboost", false, "speed");
    EXPECT_EQ(m_tracker->GetMissionBoosts().size(), 1u);
}

TEST_F(ObjectiveFlowStatesTest, AnAutoextractObjectiveStartsAutoextractSevenSecondsLater)
{
    MakeTracker();
    StartFirstObjective();
    KyCapturingLogListener log;
    KyInformEndObjectiveMessageData data;
    // 2 is the result of a success; the statistics test further down uses 3 for a failure.
    data.result = 2;
    data.autoExtract = 1;
    KyEntityMessage ended(FlowHash("InformEndCurrentObjective"));
    ended.SetArgument<const KyInformEndObjectiveMessageData*>(&data);
    Mgr()->SendMsgToSubscribers(ended);
    EXPECT_FLOAT_EQ(m_tracker->GetPreAutoExtractTimer(), 7.0f);
    EXPECT_EQ(log.Count("Starting pre-autoextract timer because objective has autoextract enabled"), 1);
    // Starts as true, so false proves that the tracker answered and hides the compass during the
    // countdown.
    bool show = true;
    KyEntityMessage compass(FlowHash("QueryShowExtractCompass"));
    compass.SetArgument<bool*>(&show);
    Mgr()->SendMsgToSubscribers(compass);
    EXPECT_FALSE(show);
    // 6.9 seconds leave the countdown running, and another 0.2 takes it past 7.
    Ticks(1, 6.9f);
    EXPECT_FALSE(m_tracker->IsAutoExtractInProgress());
    Ticks(1, 0.2f);
    EXPECT_TRUE(m_tracker->IsAutoExtractInProgress());
    EXPECT_EQ(log.Count("Starting autoextract because pre-autoextract timer hit 0"), 1);
}

TEST_F(ObjectiveFlowStatesTest, TheTradeShowTimeoutStartsAShortPreAutoextract)
{
    // The time limit depends on the HUD: 540 seconds normally, 300 with the tutorial HUD.
    struct Case
    {
        bool tutorialHud;
        float limit;
    } cases[] = {{false, 540.0f}, {true, 300.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.limit);
        m_playMode.m_mode = 1;
        MakeTracker();
        // Applied before the level starts so that the shorter limit is in force from the first
        // tick.
        if (c.tutorialHud)
            ApplyModifier("usetutorialhud", true);
        KyCapturingLogListener log;
        StartLevel();
        // Stops one second short of the limit, where no countdown may run yet. The next step of
        // 1.5 passes the limit by half a second.
        Ticks(1, c.limit - 1.0f);
        EXPECT_EQ(m_tracker->GetPreAutoExtractTimer(), 0.0f);
        Ticks(1, 1.5f);
        EXPECT_FLOAT_EQ(m_tracker->GetPreAutoExtractTimer(), 0.5f);
        EXPECT_EQ(log.Count("Starting pre-autoextract timer after timeout (tutorial or tradeshow)"), 1);
        m_util->Destroy();
        m_util = KySmartPointer<KyEntity>();
    }
}
}  // namespace

namespace
{
// The level's opening extract items: a normal level hands out only the heart,
// a bonus level also its coins, hazard and mission boosts.
TEST_F(ObjectiveFlowStatesTest, LevelStartHandsOutTheLevelsExtractItems)
{
    // On level type 0 the heart alone decides: without it nothing is posted, and coins, hazard and
    // boosts are left out even though they were applied. On type 1 a request goes out either way,
    // and the heart just sets its flag.
    struct Case
    {
        int32_t levelType;
        bool heart;
        bool posted;
        int32_t coins;
        bool hazard;
        size_t boosts;
    } cases[] = {
        {0, false, false, 0, false, 0},
        {0, true, true, 0, false, 0},
        {1, false, true, 5, true, 1},
        {1, true, true, 5, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.levelType << " heart " << c.heart);
        MakeTracker();
        Listener level;
        level.Listen("GetLevelType");
        level.Listen("SpawnPickupItem.RequestExtractItems");
        KySpawnPickupItemMessage::tExtractItemInfo received;
        int32_t count = 0;
        // The level type is answered in the message's argument. Any other message heard here is
        // the item request, which is kept and counted.
        level.m_onMessage = [&](KyEntityMessage& message) {
            if (message.GetId() == FlowHash("GetLevelType"))
                message.SetArgument<int32_t>(c.levelType);
            else
            {
                received = KySpawnPickupItemMessage::GetExtractItemInfo(message);
                ++count;
            }
            return int32_t(kMsgResultHandled);
        };
        if (c.heart)
            ApplyModifier("heart", true);
        // Built by hand because ApplyModifier sets no amount, and the five coins are carried
        // there.
        KyLevelModifier coins;
        coins.statId = FlowHash("mothershipcoin");
        coins.amountValue.i = 5;
        KyEntityMessage apply(FlowHash("ApplyLevelModifier"));
        apply.SetArgument<const KyLevelModifier*>(&coins);
        apply.SetResult<bool>(true);
        Mgr()->SendMsgToSubscribers(apply);
        ApplyModifier("hazard", true);
        ApplyModifier("missionboost", true, "speed");
        Send("LevelStart");
        // The request is posted, not sent at once. Without this call it would still be in the
        // queue and the count would be 0.
        Mgr()->ProcessPostedMsgs();
        EXPECT_EQ(count, c.posted ? 1 : 0);
        // Without a request the received info holds its defaults and there is nothing to compare.
        if (count == 1)
        {
            EXPECT_EQ(received.mothershipCoinCount, c.coins);
            EXPECT_EQ(received.heart, c.heart);
            EXPECT_EQ(received.specialLoot, c.hazard);
            EXPECT_EQ(received.missionBoosts.size(), c.boosts);
            // No player and no ground: the items fall at the origin.
            EXPECT_FLOAT_EQ(received.position.x, 0.0f);
            EXPECT_FLOAT_EQ(received.position.y, 0.0f);
        }
        m_util->Destroy();
        m_util = KySmartPointer<KyEntity>();
        level.m_entity->Destroy();
    }
}
}  // namespace

namespace
{
// With the insert beam off, advancing to the next section moves the players
// onto its spawns: the first to the heaviest, the next near the first.
TEST_F(ObjectiveFlowStatesTest, AdvancingToASectionPlacesThePlayersWhenTheInsertBeamIsOff)
{
    // A local object, so the service pointer must be cleared before the test ends.
    KyGameUserManagerBase users;
    KyGameServices::Get().m_userManager = &users;
    std::vector<KyPlayerSpawnMessage::tSpawnInfo> spawns;
    Listener level;
    level.Listen("FindPlayerSpawns");
    level.Listen("TeleportCamera");
    level.Listen("RequestRefreshCameraTargets");
    level.Listen("ForcePostTickCamera");
    float cameraX = 0.0f, cameraY = 0.0f;
    level.m_onMessage = [&](KyEntityMessage& message) {
        if (message.GetId() == FlowHash("FindPlayerSpawns"))
        {
            // The query collects through two pointers: each spawn is added to the list in the
            // argument, and its weight to the total in the result.
            auto* list = message.GetArgument<std::vector<KyPlayerSpawnMessage::tSpawnInfo>*>();
            for (const KyPlayerSpawnMessage::tSpawnInfo& spawn : spawns)
            {
                list->push_back(spawn);
                *message.GetResult<uint32_t*>() += spawn.weight;
            }
        }
        else if (message.GetId() == FlowHash("TeleportCamera"))
        {
            // The camera's x travels in the argument and its y in the result.
            cameraX = message.GetArgument<float>();
            cameraY = message.GetResult<float>();
        }
        return int32_t(kMsgResultHandled);
    };
    std::vector<KySmartPointer<KyEntity>> players;
    // The order of registration matters: the first player registered gets the heaviest spawn.
    for (float x : {1.0f, 3.0f})
    {
        players.emplace_back(new KyEntity());
        players.back()->SetPosition(x, 2.0f);
        KyGameEntityUtils::RegisterPlayerCharacter(players.back()->GetHandle());
    }
    auto advance = [&]() {
        KyEntityMessage message(FlowHash("InformAdvanceToLevelSection"));
        message.SetArgument<int32_t>(1);
        message.SetResult<uint32_t>(77);
        Mgr()->SendMsgToSubscribers(message);
    };
    auto at = [&](size_t i) { return players[i]->GetWorldPosition(); };
    MakeTracker();
    // The third number is the weight. The spawn at x 50 with weight 9 goes to the first player,
    // and the one at 52 is left for the second.
    spawns = {{50.0f, 10.0f, 9, 0}, {52.0f, 10.0f, 1, 0}};

    // The insert beam brings the players in: nobody moves.
    advance();
    EXPECT_FLOAT_EQ(at(0).x, 1.0f);
    EXPECT_EQ(level.Count("TeleportCamera"), 0);

    ApplyModifier("disableinsertbeam", true);
    advance();
    EXPECT_FLOAT_EQ(at(0).x, 50.0f);
    EXPECT_FLOAT_EQ(at(0).y, 10.0f);
    EXPECT_FLOAT_EQ(at(1).x, 52.0f);
    EXPECT_FLOAT_EQ(at(1).y, 10.0f);
    EXPECT_EQ(level.Count("TeleportCamera"), 1);
    // The camera jumps to where the first player was put, not to a point between the two.
    EXPECT_FLOAT_EQ(cameraX, 50.0f);
    EXPECT_FLOAT_EQ(cameraY, 10.0f);
    EXPECT_EQ(level.Count("RequestRefreshCameraTargets"), 1);
    EXPECT_EQ(level.Count("ForcePostTickCamera"), 1);

    // Without a spawn the players stay where they were.
    spawns.clear();
    advance();
    EXPECT_FLOAT_EQ(at(0).x, 50.0f);
    EXPECT_FLOAT_EQ(at(0).y, 10.0f);
    EXPECT_FLOAT_EQ(at(1).y, 10.0f);
    EXPECT_EQ(level.Count("TeleportCamera"), 1);

    KyGameEntityUtils::ClearPlayerCharacters();
    KyGameServices::Get().m_userManager = nullptr;
    for (KySmartPointer<KyEntity>& player : players)
        player->Destroy();
    level.m_entity->Destroy();
}
}  // namespace

// --- Between machines ---------------------------------------------------------

namespace
{
// Reads four bytes as a little-endian word, independent of the machine. The top byte is the
// message type and the low bits its size: bytes 28 00 00 70 give 0x70000028, type 0x70 with size
// 0x28, or 40.
uint32_t HeaderWord(const uint8_t* message)
{
    return uint32_t(message[0]) | uint32_t(message[1]) << 8 | uint32_t(message[2]) << 16 | uint32_t(message[3]) << 24;
}

// The flow level with a session: a user manager that says host or client, a
// replication manager whose frames the test sets, and a level manager stand-in
// that answers the active level section.
class ObjectiveSyncTest : public ObjectiveFlowStatesTest
{
protected:
    void SetUp() override
    {
        ObjectiveFlowStatesTest::SetUp();
        m_users.m_host = true;
        KyGameServices::Get().m_userManager = &m_users;
        KyGameServices::Get().m_replicationManager = &m_replication;
        // Without a playback delay a record is due exactly at the frame it is stamped with, so
        // tests can name frames directly.
        m_replication.SetPlaybackDelay(0);
        SetFrame(1);
        m_level = std::make_unique<Listener>();
        m_level->Listen("QueryActiveLevelSectionIndex");
        // The index goes out through the argument's pointer and the success flag through the
        // result's. m_section is read at each query, so a test can move the machine to another
        // section at will.
        m_level->m_onMessage = [this](KyEntityMessage& message) {
            if (message.GetId() == FlowHash("QueryActiveLevelSectionIndex"))
            {
                *message.GetArgument<int32_t*>() = m_section;
                *message.GetResult<bool*>() = true;
            }
            return int32_t(kMsgResultHandled);
        };
    }
    // The listener captures this object and goes first. The services are cleared before the base
    // class destroys the tracker and its manager.
    void TearDown() override
    {
        m_level.reset();
        KyGameServices::Get().m_userManager = nullptr;
        KyGameServices::Get().m_replicationManager = nullptr;
        ObjectiveFlowStatesTest::TearDown();
    }
    void SetFrame(uint32_t frame) { m_replication.SetNetworkFrameBase(frame); }
    // Works only while the machine is host, as the builder refuses a client. The expectation is
    // not fatal because a function with a return value cannot use gtest's ASSERT macros.
    std::vector<uint8_t> StateMessage()
    {
        uint8_t message[Tracker::kStateSize];
        EXPECT_TRUE(m_tracker->BuildStateMessage(message));
        return std::vector<uint8_t>(message, message + sizeof(message));
    }
    // This machine becomes a client that has not started the objective yet.
    void BecomeClient()
    {
        m_users.m_host = false;
        m_tracker->RequestStateChange("StateIdle");
        m_manager->DestroyCurrentObjective();
    }
    // The handler gets no separate length; it has the size in the message's own header to go by.
    bool Deliver(const std::vector<uint8_t>& message, IKyNetPlayer* from)
    {
        return m_tracker->OnObjectiveTrackerState(message.data(), from, nullptr);
    }

    KyGameUserManagerBase m_users;
    KyGameSessionReplicationManager m_replication;
    std::unique_ptr<Listener> m_level;
    int32_t m_section = 0;
    // The fourth value marks the host. The other player differs in it, which is what makes its
    // records be ignored.
    KyFakeNetPlayer m_hostPlayer{nullptr, 1, false, true, "host"};
    KyFakeNetPlayer m_otherClient{nullptr, 3, false, false, "other"};
};

TEST_F(ObjectiveSyncTest, TheFourMessagesCarryTheirTypeAndSize)
{
    MakeTracker();
    StartFirstObjective();
    uint8_t request[Tracker::kRequestStateSize];
    Tracker::BuildRequestMessage(request);
    EXPECT_EQ(HeaderWord(request), 0x6F000005u);
    EXPECT_EQ(HeaderWord(StateMessage().data()), 0x70000028u);
    // The serial is set before the full state is built.
    m_tracker->SetSerial(3);
    uint8_t full[Tracker::kFullStateSize];
    ASSERT_TRUE(m_tracker->BuildFullStateMessage(full));
    EXPECT_EQ(HeaderWord(full), 0x71000228u);
    KyInformEndObjectiveMessageData end;
    end.objectiveId = "a";
    uint8_t participants[Tracker::kParticipantsSize];
    ASSERT_TRUE(m_tracker->BuildParticipantsMessage(end, participants));
    EXPECT_EQ(HeaderWord(participants), 0x72000028u);
    // After the header comes the objective's hash, then from byte 8 four entries of 8 bytes each.
    // The last one ends at 40, which is the 0x28 in the header.
    EXPECT_EQ(HeaderWord(participants + 4), FlowHash("a"));
    // Without participants every entry is (-1, 0).
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(HeaderWord(participants + 8 + 8 * i), 0xFFFFFFFFu);
    // A client writes no records.
    m_users.m_host = false;
    uint8_t state[Tracker::kStateSize];
    EXPECT_FALSE(m_tracker->BuildStateMessage(state));
}

TEST_F(ObjectiveSyncTest, AClientPlaysTheHostsRecordsBackAtTheirFrames)
{
    MakeTracker();
    StartFirstObjective();
    // Sets the stamp of the active record to 100; the success comes from the same frame but plays
    // at 101.
    SetFrame(100);
    const std::vector<uint8_t> active = StateMessage();
    m_manager->SucceedCurrentObjective();
    ASSERT_STREQ(State(), "StateSuccessfulObjective");
    const std::vector<uint8_t> success = StateMessage();  // stamped 101
    const int32_t succeededOnHost = m_tracker->GetObjectivesSucceeded();

    BecomeClient();
    SetFrame(99);
    // Only the host's records are taken; one of another size is refused.
    Deliver(active, &m_otherClient);
    std::vector<uint8_t> resized = active;
    // The low byte of the size was 0x28. With 0x27 the header no longer fits a state record, and
    // the queue stays empty.
    resized[0] = 0x27;
    Deliver(resized, &m_hostPlayer);
    EXPECT_TRUE(m_tracker->GetQueuedStateRecords().empty());
    Deliver(active, &m_hostPlayer);
    Deliver(success, &m_hostPlayer);
    Ticks(1);
    EXPECT_STREQ(State(), "StateIdle") << "frame 100 has not been reached";
    ASSERT_EQ(m_tracker->GetQueuedStateRecords().size(), 2u);
    SetFrame(100);
    // Frame 100 makes the first record due. The client has no objective at this point, so playing
    // the record creates it.
    Ticks(1);
    EXPECT_STREQ(State(), "StateActiveObjective");
    ASSERT_NE(m_manager->GetCurrentObjective(), nullptr) << "the record's objective is created here";
    EXPECT_EQ(m_tracker->GetQueuedStateRecords().size(), 1u) << "a success plays one frame later";
    SetFrame(101);
    Ticks(1);
    EXPECT_STREQ(State(), "StateSuccessfulObjective");
    // The same tracker played the host before: the client's own success counts once more.
    EXPECT_EQ(m_tracker->GetObjectivesSucceeded(), succeededOnHost + 1) << "the client's own objective succeeded";
    EXPECT_TRUE(m_tracker->GetQueuedStateRecords().empty());
    // A client never leaves the success state by itself.
    Ticks(120);
    EXPECT_STREQ(State(), "StateSuccessfulObjective");
}

TEST_F(ObjectiveSyncTest, ARecordOfAnotherSectionWaitsAndNoObjectiveDestroysTheClients)
{
    MakeTracker();
    StartFirstObjective();
    SetFrame(10);
    std::vector<uint8_t> record = StateMessage();
    BecomeClient();
    // The record was made in section 0, so it stays queued and is applied once the client is back
    // in that section.
    m_section = 1;
    Deliver(record, &m_hostPlayer);
    Ticks(3);
    EXPECT_STREQ(State(), "StateIdle") << "the client is in another section";
    m_section = 0;
    Ticks(1);
    EXPECT_STREQ(State(), "StateActiveObjective");
    ASSERT_NE(m_manager->GetCurrentObjective(), nullptr);
    // Objective hash 0xFFFFFFFF: the client's objective goes.
    for (int i = 0; i < 4; ++i)
        record[4 + 8 + i] = 0xFF;
    Deliver(record, &m_hostPlayer);
    Ticks(1);
    EXPECT_EQ(m_manager->GetCurrentObjective(), nullptr);
}

TEST_F(ObjectiveSyncTest, TheRecordQueueIsBoundedAndDropsTheOldest)
{
    MakeTracker();
    StartFirstObjective();
    std::vector<uint8_t> record = StateMessage();
    m_users.m_host = false;
    m_section = 5;  // nothing applies
    // Sends six records more than fit. The frames 1 to 6 are dropped, so the front of the queue is
    // 7 and the back is the newest.
    for (uint32_t frame = 1; frame <= Tracker::kMaxQueuedRecords + 6; ++frame)
    {
        // The frame stamp follows the 4 header bytes, lowest byte first.
        for (int i = 0; i < 4; ++i)
            record[4 + i] = uint8_t(frame >> (8 * i));
        Deliver(record, &m_hostPlayer);
    }
    ASSERT_EQ(m_tracker->GetQueuedStateRecords().size(), Tracker::kMaxQueuedRecords);
    EXPECT_EQ(m_tracker->GetQueuedStateRecords().front().Frame(), 7u);
    EXPECT_EQ(m_tracker->GetQueuedStateRecords().back().Frame(), Tracker::kMaxQueuedRecords + 6);
}

TEST_F(ObjectiveSyncTest, AJoiningClientAsksForTheFullStateAndFollowsTheHostsFlow)
{
    MakeTracker();
    m_tracker->SetSerial(3);
    StartFirstObjective();
    Send("InformIntelAcquired");
    SetFrame(40);
    uint8_t full[Tracker::kFullStateSize];
    ASSERT_TRUE(m_tracker->BuildFullStateMessage(full));
    // Kept for the comparison with what the client ends up with after it has played the full
    // state.
    const int32_t index = m_tracker->GetObjectiveIndex();

    BecomeClient();
    // For a client the level start leads to a request for the host's state. The timer runs while
    // it waits for the answer and goes back to -1 when the host's arrives.
    Send("LevelStart");
    Ticks(1);
    EXPECT_GE(m_tracker->GetStateRequestTimer(), 0.0f) << "the request went out and the client waits";
    // Only the host answers.
    EXPECT_TRUE(m_tracker->OnObjectiveTrackerFullState(full, &m_otherClient, nullptr));
    EXPECT_TRUE(m_tracker->GetQueuedStateRecords().empty());
    EXPECT_TRUE(m_tracker->OnObjectiveTrackerFullState(full, &m_hostPlayer, nullptr));
    EXPECT_EQ(m_tracker->GetStateRequestTimer(), -1.0f);
    Ticks(1);
    EXPECT_STREQ(State(), "StateActiveObjective");
    EXPECT_EQ(m_tracker->GetObjectiveIndex(), index);
    ASSERT_NE(m_manager->GetCurrentObjective(), nullptr);
    EXPECT_EQ(m_manager->GetCurrentObjective()->GetResult(), KyGameObjectiveInstance::kResultActive);
}

TEST_F(ObjectiveSyncTest, AFullStateThatDoesNotFitIsRefusedNotCut)
{
    MakeTracker();
    m_tracker->SetSerial(3);
    StartFirstObjective();
    // 70 contributions make the running objective's snapshot longer than the message's area.
    std::vector<std::unique_ptr<Listener>> contributors;
    for (int i = 0; i < 70; ++i)
    {
        contributors.push_back(std::make_unique<Listener>());
        m_manager->GetCurrentObjective()->SetContribution(contributors.back()->m_entity->GetHandle(), 1.0f);
    }
    uint8_t full[Tracker::kFullStateSize];
    // The full state has a set size of 0x228, or 552 bytes. When the snapshot does not fit, the
    // builder reports failure, so a client cannot get half an objective.
    EXPECT_FALSE(m_tracker->BuildFullStateMessage(full));
    contributors.clear();
}

TEST_F(ObjectiveFlowStatesTest, TheInsertBeamIsAskedForOnLoadAndOnANewSectionWhileItIsOn)
{
    MakeTracker();
    std::vector<std::string> spawned;
    Listener creator;
    creator.Listen("RequestSpawnEntityDeferred");
    creator.Listen("PlayerStartInsertBeamState");
    creator.m_onMessage = [&](KyEntityMessage& message) {
        if (message.GetId() == FlowHash("RequestSpawnEntityDeferred"))
            spawned.push_back(KyRequestSpawnEntityDeferredMessageDefs::GetTemplateName(message));
        return int32_t(kMsgResultHandled);
    };
    // The argument says whether the machine loads as a client. Only a host's load asks for the
    // beam.
    auto loaded = [&](bool client) {
        KyEntityMessage message(FlowHash("InformLevelLoaded"));
        message.SetArgument<bool>(client);
        Mgr()->SendMsgToSubscribers(message);
    };
    loaded(true);
    EXPECT_TRUE(spawned.empty()) << "a client's load asks for nothing";
    loaded(false);
    EXPECT_EQ(spawned, (std::vector<std::string>{"insertbeam"}));
    ASSERT_TRUE(m_tracker->IsInsertBeamPending());
    // The players enter the beam once there is one.
    Ticks(2);
    EXPECT_TRUE(m_tracker->IsInsertBeamPending());
    EXPECT_EQ(creator.Count("PlayerStartInsertBeamState"), 0);
    Listener player;
    // One registered player is enough: on the next tick the players are told once to enter the
    // beam, and the request is done.
    KyGameEntityUtils::RegisterPlayerCharacter(player.m_entity->GetHandle());
    Ticks(1);
    EXPECT_FALSE(m_tracker->IsInsertBeamPending());
    EXPECT_EQ(creator.Count("PlayerStartInsertBeamState"), 1);
    // A new section brings the beam again; with the beam off, nothing.
    KyEntityMessage section(FlowHash("InformAdvanceToLevelSection"));
    section.SetResult<uint32_t>(9);
    Mgr()->SendMsgToSubscribers(section);
    EXPECT_EQ(spawned.size(), 2u);
    // With the beam off, neither a load nor the same section message sent again adds to the two
    // requests made so far.
    ApplyModifier("disableinsertbeam", true);
    loaded(false);
    Mgr()->SendMsgToSubscribers(section);
    EXPECT_EQ(spawned.size(), 2u);
    KyGameEntityUtils::ClearPlayerCharacters();
}

TEST_F(ObjectiveSyncTest, ASuccessGoesIntoTheProfilesAndThePlayersStatistics)
{
    KyGameUserBase user;
    KyGameUserProfile profile;
    profile.SetValid(true);
    user.m_profile = &profile;
    // The user and its profile are locals, so both links are cut at the end of the test.
    m_users.m_users[0] = &user;
    MakeTracker();
    KyEntityMessage multiplier(FlowHash("SetMultiplayerPerformancePointMultiplier"));
    multiplier.SetArgument<float>(2.0f);
    Mgr()->SendMsgToSubscribers(multiplier);
    Listener player;
    // Player control is what marks an entity as a player. The bystander lacks it and is left out
    // of the reports although it has the larger contribution.
    player.m_entity->AddComponent(new KyPlayerControlComponent());
    KyGameEntityUtils::RegisterPlayerCharacter(player.m_entity->GetHandle());
    Listener bystander;  // not a player: no statistics
    Listener metrics;
    std::vector<int32_t> reported;
    metrics.m_onMessage = [&](KyEntityMessage& message) {
        reported.push_back(message.GetArgument<int32_t>());
        return int32_t(kMsgResultHandled);
    };
    metrics.Listen("PlayerStatsObjectiveCompleted");
    std::vector<KyObjectiveContribution> contributions = {{bystander.m_entity->GetHandle(), 4.0f},
                                                          {player.m_entity->GetHandle(), 3.0f}};
    KyInformEndObjectiveMessageData end;
    end.result = 2;
    end.objectiveId = "a";
    end.performanceScore = 50.0;
    end.contributions = &contributions;
    KyEntityMessage ended(FlowHash("InformEndCurrentObjective"));
    // The message points to end, so changing end and sending the message again delivers the new
    // values.
    ended.SetArgument<const KyInformEndObjectiveMessageData*>(&end);
    Mgr()->SendMsgToSubscribers(ended);
    const auto& ids = KyGameUserProfileUtils::GetCompletedObjectiveIds(&profile);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_STREQ(ids[0].CStr(), "a");
    // The score of 50 alone would not pass this check; the multiplier of 2 has to be applied.
    EXPECT_GT(profile.m_pendingScore, 50.0) << "the score counts with the multiplier 2";
    EXPECT_EQ(reported.size(), 1u) << "only the player among the participants is reported";
    // Without a performance score the profiles keep what they had, but the
    // player is still credited with the objective.
    end.performanceScore = 0.0;
    Mgr()->SendMsgToSubscribers(ended);
    EXPECT_EQ(KyGameUserProfileUtils::GetCompletedObjectiveIds(&profile).size(), 1u);
    EXPECT_EQ(reported.size(), 2u);
    // A failed objective credits nobody.
    end.result = 3;
    Mgr()->SendMsgToSubscribers(ended);
    EXPECT_EQ(reported.size(), 2u);
    KyGameEntityUtils::ClearPlayerCharacters();
    m_users.m_users[0] = nullptr;
    user.m_profile = nullptr;
}

TEST_F(ObjectiveSyncTest, TheBankStopsAtItsMaximumAndAClientsUnconfirmedBankIsPulledBack)
{
    MakeTracker();
    auto bank = [&](const char* name, float value) {
        KyEntityMessage message(FlowHash(name));
        message.SetArgument<float>(value);
        Mgr()->SendMsgToSubscribers(message);
    };
    bank("SetBonusLevelMaxBankValue", 10.0f);
    bank("AddBonusLevelBankedProgress", 4.0f);
    // 4 + 9 would be 13, but the bank stops at its maximum of 10. As host the tracker confirms its
    // own value at once.
    bank("AddBonusLevelBankedProgress", 9.0f);
    EXPECT_FLOAT_EQ(m_tracker->GetBank(), 10.0f);
    EXPECT_FLOAT_EQ(m_tracker->GetConfirmedBank(), 10.0f) << "the host's bank is its own confirmation";
    Send("ClearBonusLevelBank");
    EXPECT_FLOAT_EQ(m_tracker->GetBank(), 0.0f);
    EXPECT_FLOAT_EQ(m_tracker->GetConfirmedBank(), 0.0f) << "the old bank does not come back";
    // A client runs ahead of the host's confirmed bank for at most 2 s.
    m_users.m_host = false;
    // As a client the tracker raises its bank at once, while the confirmed value stays at 0
    // because no host message arrives.
    bank("AddBonusLevelBankedProgress", 3.0f);
    EXPECT_FLOAT_EQ(m_tracker->GetBank(), 3.0f);
    // 110 ticks are about 1.83 seconds and still within the two allowed. Fifteen more make about
    // 2.08, and the bank falls back to the confirmed value.
    Ticks(110);
    EXPECT_FLOAT_EQ(m_tracker->GetBank(), 3.0f);
    Ticks(15);
    EXPECT_FLOAT_EQ(m_tracker->GetBank(), m_tracker->GetConfirmedBank());
}
}  // namespace
