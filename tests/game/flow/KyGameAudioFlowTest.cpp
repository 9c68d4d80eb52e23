// The running game is audible: the shipped city level plays its soundtrack,
// and the player's alien plays its jump sound through its sound emitter.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/media/KySoundTrackManager.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/level/KyLevelUtils.h"
#include "tests/engine/media/KyAudioLibraryFixture.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyAudibleLevelFlowTest.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
// The engine starts the audio manager before the game.
class KyGameAudioFlowTest : public KyAudibleLevelFlowTest
{
protected:
    static int32_t Playing() { return KyPlayingSoundCount(); }
    KyCapturingLogListener m_log;
};
}  // namespace

TEST_F(KyGameAudioFlowTest, TheCityPlaysItsMusicAndThePlayersJumpSound)
{
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return KyGameEntityUtils::GetPlayerEntityHandle(0).IsValid(); }));
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }));
    int32_t ticks = 0;
    m_start.RunTicksUntil([&] { return ++ticks > 30; });
    ASSERT_NE(KyAudioManager::PeekInstance(), nullptr);
    EXPECT_EQ(m_log.Count("sound not registered"), 0);
    EXPECT_EQ(m_log.Count("not loaded"), 0) << "every bank asked for is there";
    EXPECT_EQ(m_log.Count("failed to find music label"), 0);
    for (const auto& line : m_log.m_lines)
        EXPECT_FALSE(line.level == kLogError && (line.function.find("Audio") != std::string::npos ||
                                                 line.function.find("Sound") != std::string::npos))
            << line.function << ": " << line.text;

    // The level's soundtrack "city" is the gameplay playlist, and its music plays.
    KySoundTrackManager* tracks = m_game->GetSoundTrackManager();
    ASSERT_NE(tracks, nullptr);
    EXPECT_STREQ(tracks->GetGameplayPlaylistName(), "city");
    EXPECT_TRUE(tracks->IsGameplayMusicPlaying());
    EXPECT_GT(Playing(), 0);

    // The jump message of the character states reaches the alien's character
    // sounds, which ask its emitter for the jump bank: one more sound plays.
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    ASSERT_NE(player, nullptr);
    const int32_t before = Playing();
    KyEntityMessage jump(KyHash::Compute("PlayJumpSound"));
    player->HandleMessage(jump);
    EXPECT_EQ(Playing(), before + 1);
}
