/*
 * Runs the objective tracker on a utility entity and checks its states, its answers to queries and
 * the objective that the manager holds. The fixture wires an objective manager, the design data's
 * store and the tracker together, and the tests drive them mostly with messages sent through the
 * entity manager. Control goes from the load and start messages to the intel phase and then to
 * PostTick messages, which move the tracker on until the manager has a current objective.
 * Objective templates are not loaded by the fixture, so a test can also run on an empty or
 * hand-filled store. The game services outlive a single test, so pointers placed there must be
 * taken out again.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyEngineVerifyLoadData.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/resource/KyResourceManager.h"
#include "game/online/KyGameServices.h"
#include "game/data/KyGameObjectiveReader.h"
#include "game/data/KyLevelModifierDataSerializer.h"
#include "game/data/KyMissionObjectiveDataReader.h"
#include "game/data/KyGameObjectiveDataManager.h"
#include "game/objective/KyObjectiveTrackerComponent.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/game/objective/KyObjectiveTestSupport.h"

namespace
{
uint32_t TrackerHash(const char* text) { return KyHash::Compute(text); }

// The game's own objective files, read the way start-up reads them, with the
// level's tracker on a utility entity.
class ObjectiveTrackerTest : public KyObjectiveTest::ObjectiveFixture
{
protected:
    // The order matters: the base fixture comes first because it installs the design data, the
    // store must be known before the manager is built on it, and the manager is put into the game
    // services before the tracker's entity is initialized. Only the level modifiers are read here;
    // objectives wait for LoadShipped.
    void SetUp() override
    {
        ObjectiveFixture::SetUp();
        KyEngineVerifyLoadData::Create();
        const std::string data = std::string(KY_SOURCE_DIR) + "/data/";
        m_resources.ScanForResources(data.c_str(), data.c_str(), 0);
        KyLevelModifierDataSerializer::LoadLevelModifierData("design\\global\\level_modifiers.xml", &m_resources,
                                                             m_design.GetLevelModifierDataManager());
        m_store = m_design.GetObjectiveDataManager();
        m_manager = std::make_unique<KyGameObjectiveManager>(nullptr, m_store);
        KyGameServices::Get().m_objectiveManager = m_manager.get();

        m_util = KySmartPointer<KyEntity>(new KyEntity());
        m_tracker = new KyObjectiveTrackerComponent();
        m_util->AddComponent(m_tracker);
        m_util->InitializeComponents();
    }
    // Undoes SetUp backwards. The entity goes while the manager is still in the game services, and
    // that pointer is cleared before the manager is freed, so the services do not keep a dangling
    // pointer.
    void TearDown() override
    {
        m_util->Destroy();
        m_util = KySmartPointer<KyEntity>();
        KyGameServices::Get().m_objectiveManager = nullptr;
        m_manager.reset();
        KyEngineVerifyLoadData::Destroy();
        ObjectiveFixture::TearDown();
    }
    // The playlists are read only if the templates loaded, since && stops at the first failure.
    // False therefore means that either step failed.
    bool LoadShipped()
    {
        return KyGameObjectiveReader::LoadObjectiveData("design\\global\\objectives.xml", &m_resources, m_store) &&
               KyGameObjectiveReader::LoadObjectivePlaylists({KyStringFixed<64>("standard.xml")}, &m_resources,
                                                             m_store);
    }
    // Reaches whoever subscribed to the name, not the tracker's entity by handle, and carries no
    // argument.
    void Send(const char* name)
    {
        KyEntityMessage message(TrackerHash(name));
        Mgr()->SendMsgToSubscribers(message);
    }
    // Builds a new message for every pass, so each tick starts with its result at false. It does
    // not call the objective manager's Tick; a test that wants objective time to pass does that
    // itself.
    void Ticks(int32_t count, float dt = 1.0f / 60.0f)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            KyEntityMessage tick(TrackerHash("PostTick"));
            tick.SetArgument<float>(dt);
            tick.SetResult<bool>(false);
            Mgr()->SendMsgToSubscribers(tick);
        }
    }
    // The game mode director's announcement at level start (mode 1, intel).
    void EnterIntelPhase()
    {
        KyEntityMessage mode(TrackerHash("GameModeChanged"));
        mode.SetArgument<uint32_t>(1);
        Mgr()->SendMsgToSubscribers(mode);
    }
    // The level's load and start, as the level manager and the run-mission state send them.
    void StartLevel(const char* playlist)
    {
        Send("InformBeginLevelLoad");
        // The playlist is sent between the begin and the end of the load, before LevelStart.
        KyLevel::SendSetObjectivePlaylist(playlist, 7, 0, 0);
        Send("InformLevelLoaded");
        Send("LevelStart");
    }

    KyResourceManager m_resources;
    // Borrowed from m_design, which holds the store; not to be deleted here.
    KyGameObjectiveDataManager* m_store = nullptr;
    std::unique_ptr<KyGameObjectiveManager> m_manager;
    KySmartPointer<KyEntity> m_util;
    // Handed to m_util by AddComponent, so the fixture does not delete it. Not to be used once
    // TearDown has destroyed the entity.
    KyObjectiveTrackerComponent* m_tracker = nullptr;
};

TEST_F(ObjectiveTrackerTest, TheShippedObjectivesLoad)
{
    ASSERT_TRUE(LoadShipped());
    // The sum is 11 + 5 boss fights + 2 waves = 18; a template added to the file has to be counted
    // here too.
    ASSERT_EQ(m_store->GetTemplateCount(), 18u)
        << "eleven, the install ball's, Megabot's, Bustletron's, WASP's and mothership's fights, and the bonus "
           "yard's two waves";
    EXPECT_TRUE(m_store->FindTemplate(TrackerHash("kill_grunts_lastwave"))->GetParams().autoExtract)
        << "a bonus level spawns no beam: its last wave takes the players out";
    EXPECT_TRUE(m_store->FindTemplate(TrackerHash("boss_mothership"))->GetParams().finalBoss);
    for (const char* id : {"kill_grunts", "collect_intel", "hold_out", "carry_supplies", "kill_juiceman"})
        EXPECT_NE(m_store->FindTemplate(TrackerHash(id)), nullptr) << id;
    EXPECT_NE(m_store->FindTemplate(TrackerHash("defend_beacon")), nullptr);
    EXPECT_EQ(m_store->FindTemplate(TrackerHash("collect_intel"))->GetParams().levelModifiers.size(), 1u);
    const KyGameObjectiveDataTypes::KyObjectivePlaylist* playlist = m_store->FindPlaylist("standard.xml");
    ASSERT_NE(playlist, nullptr);
    EXPECT_EQ(playlist->mode, 0);  // random

    // A separate store, so its two templates do not count towards the 18 above.
    KyMissionObjectiveDataManager missions;
    ASSERT_TRUE(KyMissionObjectiveDataReader::Load("design\\global\\missionobjectives.xml", &m_resources, &missions));
    ASSERT_EQ(missions.GetTemplateCount(), 2u);
    EXPECT_EQ(missions.GetTemplate(0)->idHash, TrackerHash("kill_grunts"));
}

TEST_F(ObjectiveTrackerTest, TheLevelFlowsFromTheIntelPhaseIntoItsFirstObjective)
{
    ASSERT_TRUE(LoadShipped());
    StartLevel("standard.xml");
    EXPECT_STREQ(m_tracker->GetCurrentStateName(), "StateIdle");
    const uint32_t required = m_tracker->GetEffectiveRequiredObjectives();
    EXPECT_TRUE(required == 2 || required == 3) << required;
    EnterIntelPhase();
    // No intel is asked for: the intel phase ends at once and the objective is found.
    Ticks(1);
    EXPECT_STREQ(m_tracker->GetCurrentStateName(), "StateObjectiveFound");
    EXPECT_EQ(m_manager->GetCurrentObjective(), nullptr);
    // The next tick creates it and makes it active.
    Ticks(1);
    EXPECT_STREQ(m_tracker->GetCurrentStateName(), "StateActiveObjective");
    ASSERT_NE(m_manager->GetCurrentObjective(), nullptr);
    const KyGameObjectiveInstance* first = m_manager->GetCurrentObjective();
    EXPECT_EQ(first->GetResult(), KyGameObjectiveInstance::kResultActive);
    const std::vector<uint32_t>& pool = m_manager->GetRandomPool();
    // The playlist is random, so the test checks that the choice came from the pool instead of
    // expecting a fixed id.
    EXPECT_NE(std::find(pool.begin(), pool.end(), first->GetIdHash()), pool.end()) << first->GetId().CStr();
    EXPECT_EQ(m_tracker->GetObjectiveIndex(), 0);
    EXPECT_EQ(m_tracker->GetObjectiveSlotStates()[0], KyObjectiveTrackerComponent::kSlotActive);

    // Later ticks keep the objective, which ticks with the game.
    Ticks(2);
    // Compares pointers: the very same instance must survive, not just another one of the same
    // template.
    EXPECT_EQ(m_manager->GetCurrentObjective(), first);
    // Two steps of 0.6 give the objective 1.2 of game time before it is expected to have started.
    m_manager->Tick(0.6f);
    m_manager->Tick(0.6f);
    EXPECT_TRUE(first->HasStarted());

    // A failed level stops the flow.
    Send("InformFailLevel");
    Ticks(1);
    EXPECT_EQ(m_manager->GetCurrentObjective(), nullptr);
    EXPECT_STREQ(m_tracker->GetCurrentStateName(), "StateIdle");
}

TEST_F(ObjectiveTrackerTest, AClientLeavesTheObjectiveFlowToTheHost)
{
    ASSERT_TRUE(LoadShipped());
    KyGameUserManagerBase users;
    users.m_host = false;
    // Points at a local, so it must be cleared before the test returns.
    KyGameServices::Get().m_userManager = &users;
    StartLevel("standard.xml");
    EnterIntelPhase();
    // With a host, two ticks were enough to create an objective, so four leave room for one to
    // appear wrongly. The client stays in the state that the host left on its first tick.
    Ticks(4);
    EXPECT_EQ(m_manager->GetCurrentObjective(), nullptr);
    EXPECT_STREQ(m_tracker->GetCurrentStateName(), "StateWaitForSufficientIntel");
    KyGameServices::Get().m_userManager = nullptr;
}

TEST_F(ObjectiveTrackerTest, ABonusRewardAppliesWhileTheFlowGoesOnToAnotherObjective)
{
    ASSERT_TRUE(LoadShipped());
    EXPECT_FALSE(m_tracker->IsBonusRewardAvailable()) << "no level, no objective to come";
    StartLevel("standard.xml");
    ASSERT_GE(m_tracker->GetEffectiveRequiredObjectives(), 2u);
    EXPECT_TRUE(m_tracker->IsBonusRewardAvailable());
    // Without HUD objective icons the required objectives are the limit; none
    // left to play ends the flow.
    m_tracker->SetRequiredObjectives(0, 0);
    EXPECT_FALSE(m_tracker->IsBonusRewardAvailable());
}

// The compass shows the extraction ready on this answer: not while the
// level's required objectives are still to come, whatever the HUD's icons.
TEST_F(ObjectiveTrackerTest, TheLastObjectiveIsDoneOnlyWithNoRequiredObjectiveLeft)
{
    ASSERT_TRUE(LoadShipped());
    // The query carries the address of a local, and the answer is read as soon as the send
    // returns. Without any answer it stays false, so the last check, which expects true, is what
    // shows that the query is answered at all.
    auto lastDone = [this]() {
        bool done = false;
        KyEntityMessage query(TrackerHash("QueryLastObjectiveCompleted"));
        query.SetArgument<bool*>(&done);
        Mgr()->SendMsgToSubscribers(query);
        return done;
    };
    EXPECT_FALSE(lastDone()) << "no level";
    StartLevel("standard.xml");
    ASSERT_GE(m_tracker->GetEffectiveRequiredObjectives(), 2u);
    // With 0 icons, the required count of at least 2 must by itself keep the answer false.
    for (const int32_t icons : {0, 1, 3})
    {
        KyEntityMessage inform(TrackerHash("InformNumHudObjectiveIcons"));
        inform.SetArgument<int32_t>(icons);
        Mgr()->SendMsgToSubscribers(inform);
        EXPECT_FALSE(lastDone()) << icons << " icons, none succeeded";
    }
    // No icons and nothing required: done.
    KyEntityMessage inform(TrackerHash("InformNumHudObjectiveIcons"));
    inform.SetArgument<int32_t>(0);
    Mgr()->SendMsgToSubscribers(inform);
    m_tracker->SetRequiredObjectives(0, 0);
    EXPECT_TRUE(lastDone());
}

TEST_F(ObjectiveTrackerTest, ALevelWithoutObjectivesStartsNone)
{
    // No templates at all: nothing to choose.
    StartLevel("standard.xml");
    // The same steps that give an objective on a loaded store, with two ticks to spare.
    EnterIntelPhase();
    Ticks(4);
    EXPECT_EQ(m_manager->GetCurrentObjective(), nullptr);
}

TEST_F(ObjectiveTrackerTest, OnlyTheTenKindsRunAnObjective)
{
    // Both templates are of the same class and differ in id and type name, so the type hash
    // decides which one can be created.
    m_store->AddTemplate(new KyKillEnemiesGameObjectiveTemplate(KyObjectiveTest::Params("odd", "notakind"), {}));
    m_store->AddTemplate(new KyKillEnemiesGameObjectiveTemplate(KyObjectiveTest::Params("wave", "killwave"), {}));
    Send("LevelStart");
    EXPECT_FALSE(m_manager->CreateObjective(TrackerHash("odd"), 0.0f));
    EXPECT_TRUE(m_manager->CreateObjective(TrackerHash("wave"), 0.0f));
}

TEST_F(ObjectiveTrackerTest, TheSpawnedExtractionPointIsKeptInTheFormTheItemCreatorSendsIt)
{
    // The item creator names the entity it made by its handle.
    KySmartPointer<KyEntity> point(new KyEntity());
    KyEntityMessage inform(TrackerHash("InformSpawnEntityDeferred"));
    // The handle goes in, yet GetExtractionPoint gives back the entity itself, so the check below
    // also covers the lookup from handle to entity.
    inform.SetArgument(point->GetHandle());
    Mgr()->SendMsg(m_util->GetHandle(), inform);
    EXPECT_EQ(m_tracker->GetExtractionPoint(), point.Get());
    // Starts false, so true can only come from the tracker's answer.
    bool available = false;
    KyEntityMessage query(TrackerHash("QueryExtractAvailable"));
    query.SetArgument<bool*>(&available);
    Mgr()->SendMsg(m_util->GetHandle(), query);
    EXPECT_TRUE(available);
    point->Destroy();
}

TEST_F(ObjectiveTrackerTest, AnExtractionPointWhoseCollisionSetsAnAbsoluteZOrderIsReported)
{
    for (const bool absolute : {false, true})
    {
        SCOPED_TRACE(absolute);
        // Made anew in each pass, so the count starts from zero: 0 messages for the relative
        // order, then 1 for the absolute one.
        KyCapturingLogListener log;
        KySmartPointer<KyEntity> point(new KyEntity());
        auto* collision = new KyComponentCollision();
        // Set before the tracker is told of the point, because the report is expected from that
        // message.
        collision->SetUseAbsoluteZOrder(absolute);
        point->AddComponent(collision);
        KyEntityMessage inform(TrackerHash("InformSpawnEntityDeferred"));
        inform.SetArgument(point->GetHandle());
        Mgr()->SendMsg(m_util->GetHandle(), inform);
        EXPECT_EQ(m_tracker->GetExtractionPoint(), point.Get()) << "the point is kept either way";
        EXPECT_EQ(log.Count("Collision component will override extract component z order"), absolute ? 1 : 0);
        point->Destroy();
    }
}
}  // namespace
