// The objective flow between two games running as separate processes on
// 127.0.0.1 through the UDP transport: the host starts its level and its first
// objective before the joiner arrives; the joiner starts its level, asks for
// the full state (game message 111, answered by 113) and then follows the
// host's state records (112) through two objectives to the level's end. The
// test program runs itself as each machine.
#include <memory>
#include <string>
#include <vector>

#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/online/KyGameServices.h"
#include "game/objective/KyObjectiveTrackerComponent.h"
#include "game/online/KyGameUser.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/objective/KyObjectiveTestSupport.h"
#include "tests/game/online/KySessionProcessSupport.h"

namespace
{
constexpr int kTrackerProcessMaxFrames = 4000;  // about 40 s of 10 ms frames
constexpr int kTrackerProcessHoldFrames = 150;   // an objective runs this long on the host
constexpr float kTrackerProcessDt = 0.016f;

void TrackerProcessSend(uint32_t id)
{
    KyEntityMessage message(id);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
}

// The level's start as the level manager and the game mode director tell it.
void TrackerProcessStartLevel()
{
    TrackerProcessSend(KyHash::Compute("InformBeginLevelLoad"));
    KyLevelSetObjectivePlaylistStruct payload;
    payload.name = "list";
    payload.seed = 5;
    KyEntityMessage playlist(KyHash::Compute("SetObjectivePlaylist"));
    playlist.SetArgument(payload);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(playlist);
    TrackerProcessSend(KyHash::Compute("InformLevelLoaded"));
    TrackerProcessSend(KyHash::Compute("LevelStart"));
    KyEntityMessage mode(KyHash::Compute("GameModeChanged"));
    mode.SetArgument<uint32_t>(1);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(mode);
}

void TrackerProcessTick(KyGameObjectiveManager& objectives)
{
    KyEntityMessage tick(KyHash::Compute("PostTick"));
    tick.SetArgument<float>(kTrackerProcessDt);
    tick.SetResult<bool>(false);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(tick);
    objectives.Tick(kTrackerProcessDt);
}

// Two objectives that never end by themselves: the host ends each one.
void TrackerProcessObjectives(KyGameObjectiveManager& objectives)
{
    KyGameObjectiveDataTypes::KyObjectivePlaylist playlist;
    for (const char* id : {"alpha", "beta"})
    {
        KyObjectiveParams params;
        params.id = id;
        params.typeHash = KyHash::Compute("killenemies");
        objectives.GetStore()->AddTemplate(new KyKillEnemiesGameObjectiveTemplate(params, {}));
        playlist.objectiveIds.push_back(KyStringFixed<64>(id));
        playlist.entryKinds.push_back(0);
    }
    objectives.GetStore()->AddPlaylist("list", playlist);
    KyGameObjectiveDataTypes::KyObjectiveConfig config = objectives.GetStore()->GetConfig();
    config.intelPerObjective = 0.0f;
    config.objectivesBeforeExtractMin = config.objectivesBeforeExtractMax = 2;
    objectives.GetStore()->SetConfig(config);
}

int RunTrackerProcessChild(bool host, const std::string& resultPath)
{
    std::ofstream result(resultPath);
    KyEntityMgr* entities = KyEntityMgr::GetInstance();
    entities->InitializeEntityTable(1024);
    int exitCode = 4;
    {
        KySessionProcessGame machine(host, result);
        std::unique_ptr<KyGameObjectiveManager> objectives;
        KySmartPointer<KyEntity> level;
        KySmartPointer<KyEntity> util;
        KyObjectiveTrackerComponent* tracker = nullptr;
        // The tracker reads the session and the objective manager as it starts.
        machine.OnStarted([&] {
            objectives = std::make_unique<KyGameObjectiveManager>(&machine.Users());
            TrackerProcessObjectives(*objectives);
            KyGameServices::Get().m_objectiveManager = objectives.get();
            // The level manager's answer to the active section: the first.
            level = new KyEntity();
            auto* section = new KyEntityTest::RecordingComponent("section", 0);
            section->m_onMessage = [](KyEntityMessage& message) {
                if (message.GetId() == KyHash::Compute("QueryActiveLevelSectionIndex"))
                {
                    *message.GetArgument<int32_t*>() = 0;
                    *message.GetResult<bool*>() = true;
                }
                return int32_t(kMsgResultHandled);
            };
            level->AddComponent(section);
            entities->SubscribeToMsg(level->GetHandle(), KyHash::Compute("QueryActiveLevelSectionIndex"));
            util = new KyEntity();
            tracker = new KyObjectiveTrackerComponent();
            tracker->SetSerial(7);
            util->AddComponent(tracker);
            util->InitializeComponents();
        });

        bool started = false, asked = false;
        int together = 0, activeFrames = 0;
        std::string lastState;
        // The host plays from the start, before the joiner is there.
        exitCode = machine.RunEachFrame(kTrackerProcessMaxFrames, [&](int, KyGameUser&, bool inLobby) {
            // The joiner plays once it is in.
            if (!started && (host || inLobby))
            {
                TrackerProcessStartLevel();
                started = true;
            }
            if (!started)
                return false;
            together += inLobby ? 1 : 0;
            TrackerProcessTick(*objectives);
            if (!asked && tracker->GetStateRequestTimer() >= 0.0f)
            {
                result << "asked for the full state\n";
                asked = true;
            }
            const char* name = tracker->GetCurrentStateName();
            const std::string state = name != nullptr ? name : "";
            if (state != lastState)
            {
                result << "state " << state << " " << tracker->GetObjectivesSucceeded() << "\n";
                lastState = state;
            }
            if (state != "StateActiveObjective")
                activeFrames = 0;
            else
                ++activeFrames;
            // The host ends each objective once the joiner has been in for a while.
            if (host && together > kTrackerProcessHoldFrames && activeFrames > kTrackerProcessHoldFrames)
                objectives->SucceedCurrentObjective();
            if (!host && state == "StateIdle" && tracker->GetObjectivesSucceeded() == 2)
            {
                machine.Session().LeaveSession(0);
                return true;
            }
            return false;
        });
        if (util != nullptr)
            util->Destroy();
        if (level != nullptr)
            level->Destroy();
        entities->ReleasePendingEntities();
    }
    result << "EXIT " << exitCode << "\n";
    result.close();
    return exitCode;
}
}  // namespace

// Runs one machine when the parent test starts this program as a child.
TEST(KyObjectiveTrackerProcessChild, Run)
{
    if (!KySessionProcessRunAsChild(&RunTrackerProcessChild))
        GTEST_SKIP() << "runs only as a child of KyObjectiveTrackerProcess.TheJoinerFollowsTheHostsFlow";
}

TEST(KyObjectiveTrackerProcess, TheJoinerFollowsTheHostsFlow)
{
    int codes[2];
    std::string results[2];
    KySessionProcessRunPair("KyObjectiveTrackerProcessChild.Run", codes, results);
    EXPECT_EQ(codes[0], 0) << "host:\n" << results[0];
    EXPECT_EQ(codes[1], 0) << "joiner:\n" << results[1];
    // The joiner came in during the first objective: it asked for the full
    // state and entered the running objective from it, then followed the
    // host's records through both successes to the end.
    const std::string& joiner = results[1];
    const size_t asked = joiner.find("asked for the full state");
    const size_t first = joiner.find("state StateActiveObjective 0");
    const size_t success = joiner.find("state StateSuccessfulObjective 1");
    const size_t second = joiner.find("state StateActiveObjective 1");
    const size_t last = joiner.find("state StateSuccessfulObjective 2");
    const size_t idle = joiner.find("state StateIdle 2");
    ASSERT_NE(asked, std::string::npos) << joiner;
    ASSERT_NE(first, std::string::npos) << joiner;
    ASSERT_NE(success, std::string::npos) << joiner;
    ASSERT_NE(second, std::string::npos) << joiner;
    ASSERT_NE(last, std::string::npos) << joiner;
    ASSERT_NE(idle, std::string::npos) << joiner;
    EXPECT_LT(asked, first);
    EXPECT_LT(first, success);
    EXPECT_LT(success, second);
    EXPECT_LT(second, last);
    EXPECT_LT(last, idle);
    EXPECT_NE(results[0].find("state StateIdle 2"), std::string::npos) << results[0];
    EXPECT_NE(results[0].find("JOINER LEFT"), std::string::npos) << results[0];
}
