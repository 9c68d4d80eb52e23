// The director's enemies are drawn in every level it can send them to, not
// only in the city whose files bring their clips: an electrified inchworm
// sent in the checkpoint and in a boss level shows its body segments and the
// bolt of its lightning rod, and no clip it asks for is unknown.
#include <gtest/gtest.h>

#include <string>

#include "engine/entity/KyEntity.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyLightningRodComponent.h"
#include "game/actors/machines/KyInchwormStateMachineComponent.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
class KyDirectorEnemyClipsFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>,
                                     public ::testing::WithParamInterface<const char*>
{
protected:
    // The player in the level of the case: the checkpoint (the first level
    // of the game as these tests start it), else the boss level named.
    KyEntity* Enter(const char* level)
    {
        KyEntity* player = nullptr;
        if (std::string(level) == "level_checkpoint.xml")
        {
            if (!StartInFirstLevel(7u))
                return nullptr;
            player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
            return player != nullptr && RunUntilDroppedIn(player) ? player : nullptr;
        }
        const std::string playlist = std::string(level).substr(6);  // "level_x.xml" -> "x.xml"
        return StartInLevel(level, playlist.c_str(), 7u, player) ? player : nullptr;
    }
    KyCapturingLogListener m_log;
};

TEST_P(KyDirectorEnemyClipsFlowTest, AnInchwormSentThereDrawsItsSegmentsAndItsBolt)
{
    KyEntity* player = Enter(GetParam());
    ASSERT_NE(player, nullptr);
    const KyEntityHandle playerHandle = player->GetHandle();
    const Math::KyVector2 at(player->GetPosition().x + 2.0f, player->GetPosition().y - 1.0f);
    const KyEntityHandle worm = AskDirector("inchworm", at, false);
    ASSERT_TRUE(worm.IsValid()) << "the director spawned no inchworm from its category";
    const auto* machine = worm.Get()->GetComponent<KyInchwormStateMachineComponent>();
    const auto* rod = worm.Get()->GetComponent<KyLightningRodComponent>();
    ASSERT_NE(machine, nullptr);
    ASSERT_NE(rod, nullptr);
    int shown = 0;
    size_t placed = 0;
    m_start.RunTicksUntil(
        [&] {
            KeepAlive(playerHandle);
            if (worm.Get() == nullptr)
                return true;
            int now = 0;
            for (int32_t i = 0; i < machine->GetSegmentCount(); ++i)
                if (const KyMovieClipObject* clip = machine->GetSegmentClip(i))
                    now += clip->IsVisible() ? 1 : 0;
            shown = std::max(shown, now);
            placed = std::max(placed, rod->GetArc().GetPlaced().size());
            return shown == machine->GetSegmentCount() && placed > 1;
        },
        20 * 60);
    ASSERT_NE(worm.Get(), nullptr) << "the worm left";
    EXPECT_EQ(machine->GetSegmentCount(), 6);
    EXPECT_EQ(shown, machine->GetSegmentCount()) << "its segments are not drawn";
    EXPECT_EQ(rod->GetArc().GetSegments().size(), 4u) << "its bolt has no strokes";
    EXPECT_GT(placed, 1u) << "its bolt was not drawn";
    EXPECT_EQ(m_log.Count("Unknown exported clip"), 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, KyDirectorEnemyClipsFlowTest,
                         ::testing::Values("level_checkpoint.xml", "level_juiceman.xml", "level_megabot.xml"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(6, name.size() - 10);
                         });
}  // namespace
