// The run-mission state's checks in the running game: the level-exit message
// that only the host sends (restart, extract, extract at the story's end,
// fail), an extraction that waits for the loading screen, the next-section
// message, a pause when a player's main device goes away, and the lockbox
// pause's extra choice (the lockbox level's way back to the map).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/input/KyInputDevice.h"
#include "game/flow/KyGameLoadingScreen.h"
#include "game/flow/KyGameStates.h"
#include "game/flow/KyRunMissionMessages.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
class KyRunMissionChecksFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    KyRunMissionGameState* Mission() const
    {
        return static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
    }
    bool MissionOn(const char* subState) const
    {
        return m_game->IsTopGameState(KyGameStateNames::kRunMission) && Mission()->IsSubStateOnTop(subState);
    }
    void EnterCity()
    {
        KyRandNumManager::GetInstance()->SetSeed(45);
        m_game->SetStartMissionAtFrontEnd(true);
        ASSERT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }));
    }
    void Ticks(int count)
    {
        int32_t ticks = 0;
        m_start.RunTicksUntil([&] { return ++ticks > count; });
    }
    // The bodies of the level-exit messages this machine sent.
    std::vector<std::vector<uint8_t>> SentLevelExits() const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const KyFakeSend& send : m_net.m_sent)
            if (send.bytes.size() >= KyGameSessionMessageDefs::kHeaderSize &&
                KyGameSessionMessageDefs::ReadType(send.bytes.data()) == KyRunMissionMessages::kMsgLevelExit)
                out.push_back(send.bytes);
        return out;
    }

    KyCapturingLogListener m_log;
};

// The host turns each exit request of its level into one 12-byte message to
// everybody (local delivery: it acts on its own copy): the mode, start
// section 0, the flags, and a seed for a restart only.
class KyRunMissionLevelExitFlowTest : public KyRunMissionChecksFlowTest, public ::testing::WithParamInterface<int32_t>
{
};

TEST_P(KyRunMissionLevelExitFlowTest, TheHostSendsTheLevelExitAndActsOnItsOwnCopy)
{
    const int32_t mode = GetParam();
    EnterCity();
    KyLevelManager* level = Mission()->GetLevelManager();
    m_net.m_sent.clear();
    ASSERT_TRUE(level->RequestExitMode(mode));
    const char* after = mode == 0 ? KyRunMissionStateNames::kLoadLevel : KyRunMissionStateNames::kPostLevel;
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(after); }, 600));
    const std::vector<std::vector<uint8_t>> sent = SentLevelExits();
    ASSERT_FALSE(sent.empty());
    for (const std::vector<uint8_t>& bytes : sent)
    {
        ASSERT_EQ(bytes.size(), 12u);
        EXPECT_TRUE(KyGameSessionMessageDefs::HasLocalDelivery(bytes.data()));
        EXPECT_EQ(bytes[4], mode);
        EXPECT_EQ(bytes[5], 0) << "start section";
        EXPECT_EQ(bytes[6] & KyRunMissionMessages::LevelExit::kFlagEndStory, 0) << "the city has no story end";
        const uint32_t seed = uint32_t(bytes[8]) | uint32_t(bytes[9]) << 8 | uint32_t(bytes[10]) << 16 |
                              uint32_t(bytes[11]) << 24;
        EXPECT_EQ(seed, mode == 0 ? GetPendingMission().mission.seed : 0u) << "a seed for a restart only";
    }
    for (const KyFakeSend& send : m_net.m_sent)
        EXPECT_EQ(send.receiver, nullptr) << "to everybody";
    if (mode != 0)
    {
        EXPECT_EQ(Mission()->GetLevelResults().levelFailed, mode == 5 ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, KyRunMissionLevelExitFlowTest, ::testing::Values(0, 3, 4, 5));

// An extraction that comes while the loading screen shows waits until the
// screen has gone, shows it again and leaves the level once it covers the
// screen. At the story's end (mode 4) a screen that shows with nobody waiting
// on it is used as it is: the level is left under it.
class KyRunMissionExtractionFlowTest : public KyRunMissionChecksFlowTest, public ::testing::WithParamInterface<int32_t>
{
};

TEST_P(KyRunMissionExtractionFlowTest, AnExtractionWaitsForTheLoadingScreenUnlessAtTheStorysEnd)
{
    const int32_t mode = GetParam();
    EnterCity();
    KyGameLoadingScreen* loading = m_game->GetLoadingScreen();
    ASSERT_NE(loading, nullptr);
    ASSERT_TRUE(loading->Show(0));
    ASSERT_TRUE(Mission()->GetLevelManager()->RequestExitMode(mode));
    Ticks(20);
    const bool waits = mode == 3;
    if (waits)
    {
        EXPECT_TRUE(MissionOn(KyRunMissionStateNames::kRunLevel)) << "held while the screen shows";
        EXPECT_NE(Mission()->GetFlags() & KyRunMissionGameState::kFlagExtract, 0);
        loading->UpdateTransition();
    }
    // Whether the screen went away on the way to the screens after the level.
    bool leaving = false;
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] {
            leaving = leaving || loading->GetTransitionState() == KyGameLoadingScreen::kTransitionOut;
            return MissionOn(KyRunMissionStateNames::kPostLevel);
        },
        waits ? 600 : 120));
    EXPECT_EQ(leaving, waits) << "the screen went away first only for a plain extraction";
    EXPECT_TRUE(loading->IsShowing()) << "the level is left under the screen";
    EXPECT_TRUE(waits || loading->GetShowCount() == 1) << "not shown a second time under the story's end";
}

INSTANTIATE_TEST_SUITE_P(Modes, KyRunMissionExtractionFlowTest, ::testing::Values(3, 4));

// The next-section message is the host's: it asks the level for its next
// section (exit mode 2); another machine's, or a cut one, changes nothing.
TEST_F(KyRunMissionChecksFlowTest, OnlyTheHostsWholeNextSectionMessageMovesTheLevelOn)
{
    EnterCity();
    KyLevelManager* level = Mission()->GetLevelManager();
    KyFakeNetPlayer host(nullptr, 7, false, true, "host");
    KyFakeNetPlayer client(nullptr, 8, false, false, "client");
    // Header of 168 (8 bytes), then the next section 1 as a 32-bit value.
    const uint8_t message[8] = {8, 0, 0, 168, 1, 0, 0, 0};
    uint8_t cut[8] = {7, 0, 0, 168, 1, 0, 0, 0};
    ASSERT_TRUE(level->RequestExitMode(3));
    EXPECT_TRUE(Mission()->OnNextSectionMessage(message, &client, nullptr));
    EXPECT_EQ(level->GetExitMode(), 3);
    EXPECT_TRUE(Mission()->OnNextSectionMessage(cut, &host, nullptr));
    EXPECT_EQ(level->GetExitMode(), 3);
    EXPECT_EQ(m_log.Count("Dropped message"), 1);
    EXPECT_TRUE(Mission()->OnNextSectionMessage(message, &host, nullptr));
    EXPECT_EQ(level->GetExitMode(), 2) << "the pending request gave way to the next section";
}

// A player whose main input device goes away (a pad pulled out) pauses the
// game played here; the pause names no user.
TEST_F(KyRunMissionChecksFlowTest, APlayerWhoseMainDeviceIsGonePausesTheLevel)
{
    EnterCity();
    auto* user = dynamic_cast<KyGameUser*>(m_game->GetGameUserManager()->GetLocalUser(0));
    ASSERT_NE(user, nullptr);
    KyInputDevice* device = user->GetPrimaryInputDevice();
    ASSERT_NE(device, nullptr);
    Ticks(10);
    EXPECT_FALSE(m_game->IsGameStateInStack(KyGameStateNames::kPause)) << "a connected device plays on";
    device->SetConnected(false);
    Ticks(2);
    EXPECT_TRUE(m_game->IsGameStateInStack(KyGameStateNames::kPause));
    EXPECT_EQ(m_game->GetPauseRequest().m_user, -1);
    EXPECT_FALSE(m_game->GetPauseRequest().HasExtraChoice()) << "the city offers no way to the map";
    device->SetConnected(true);
}

// The pause keeps the extra choice of the request it was entered with (the
// lockbox level's "ksiExitToMap") and runs it with the user who chose it;
// without one offered, choosing does nothing.
TEST(KyPauseExtraChoiceTest, TheChoiceOfferedByWhoeverPausedRunsWithTheChoosingUser)
{
    KyGameManager game;
    std::vector<int32_t> chosen;
    KyGameManager::PauseRequest request;
    request.m_extraObject = &chosen;
    request.m_extraCallback = [](void* object, int32_t user) { static_cast<std::vector<int32_t>*>(object)->push_back(user); };
    request.m_extraLabel = KyHash::Compute("ksiExitToMap");
    game.SetPauseRequest(request);
    KyPauseGameState pause(&game, nullptr);
    pause.OnEnter(nullptr);
    game.SetPauseRequest(KyGameManager::PauseRequest());
    EXPECT_EQ(pause.GetExtraChoiceLabel(), KyHash::Compute("ksiExitToMap"));
    KyPauseGameState::OnExtraChosen(&pause, 2);
    EXPECT_EQ(chosen, std::vector<int32_t>{2});
    pause.OnExit(nullptr);
    pause.OnEnter(nullptr);
    EXPECT_EQ(pause.GetExtraChoiceLabel(), 0u);
    KyPauseGameState::OnExtraChosen(&pause, 1);
    EXPECT_EQ(chosen, std::vector<int32_t>{2});
}
}  // namespace
