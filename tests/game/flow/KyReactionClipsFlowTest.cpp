// The shipped player's hit reactions and flips in the running city last as
// long as the shipped clip's run of their label: the state shows every frame
// of the run, from the label to the frame before the clip's next label, and
// ends on the tick the run's last frame comes up.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyCharacterUtils.h"
#include "tests/game/flow/KyCityAgentFlowTest.h"

namespace
{
using KyReactionClipsFlowTest = KyCityAgentFlowTest;

// The first and last frames of the label's run in the player's clip.
std::pair<int, int> RunOf(KyCharacterStateMachineComponent* machine, const char* label)
{
    KyMovieClipObject* clip = machine->GetClip();
    if (clip == nullptr || !clip->HasFrameLabel(label))
        return {0, 0};
    const uint16_t first = clip->GetFrameNumberFromLabel(label);
    return {int(first), int(clip->GetLabelSpanLast(first))};
}

bool IsTop(const KyCharacterStateMachineComponent* machine, const char* state)
{
    const char* top = machine->GetTopStateName();
    return top != nullptr && std::strcmp(top, state) == 0;
}

TEST_F(KyReactionClipsFlowTest, HitReactionsAndFlipsLastAsLongAsTheirClip)
{
    StartCity(20261218u);
    auto* machine = LandedFirstPlayer();
    ASSERT_NE(machine, nullptr);
    KyEntity* player = machine->GetEntity();

    struct Case
    {
        const char* state;
        const char* label;  // the run that times the state out
        bool mounted;       // the state needs a mount (a faux alien under the player)
    } cases[] = {
        {"flinch", "flinch", false},
        {"knockaway", "knockaway", false},
        {"heavyimact", "heavyimpact", false},  // on the ground: straight to the impact
        {"flipalien", "flip", true},
        {"flipenemy", "flipenemy", true},
    };
    for (const Case& c : cases)
    {
        // Back on the ground and standing before each case.
        m_start.RunTicksUntil([&] { return IsTop(machine, "idle"); }, 600);
        ASSERT_TRUE(IsTop(machine, "idle")) << c.state << " began in " << machine->GetTopStateName();
        const auto [first, last] = RunOf(machine, c.label);
        ASSERT_GE(last - first + 1, 6) << c.label << " is not a run of frames in the shipped clip";
        KyEntity* mount = nullptr;
        if (c.mounted)
        {
            const float at[2] = {player->GetPosition().x, player->GetPosition().y};
            mount = KyGameEntityUtils::CreateGenericEntityOnLocalPeer(at, 100, "fauxduvev", 1, false, true, {});
            ASSERT_NE(mount, nullptr);
            ASSERT_TRUE(KyCharacterUtils::Mount(player->GetHandle(), mount->GetHandle())) << c.state;
        }
        machine->ChangeState(c.state);
        ASSERT_TRUE(IsTop(machine, c.state));
        std::set<int> shown;
        m_start.RunTicksUntil(
            [&] {
                if (!IsTop(machine, c.state))
                    return true;
                shown.insert(machine->GetClip()->GetCurrentFrame());
                return false;
            },
            400);
        EXPECT_FALSE(IsTop(machine, c.state)) << c.state << " never ended";
        // "heavyimact" shows "descend" until its first tick finds the ground.
        shown.erase(RunOf(machine, "descend").first);
        // Every frame of the run showed but its last, on which the state ended.
        std::set<int> run;
        for (int frame = first; frame < last; ++frame)
            run.insert(frame);
        EXPECT_EQ(shown, run) << c.state;
        if (mount != nullptr)
            mount->Destroy();
    }
}
}  // namespace
