// The melee attack plays its label's span of the character's clip: its frames
// count from the label, the hit lands on the span's third frame, and the attack
// ends on the span's last frame, before the clip's next label.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/actors/KyPoseClipTestSupport.h"

using namespace KyPlayerCharacterTest;

namespace
{
using Machine = KyCharacterStateMachineComponent;

class MeleeSpanTest : public PoseClipFixture
{
protected:
    // Starts the attack and ticks the state once per clip frame until it
    // leaves; answers the clip frames the attack was ticked on.
    std::vector<int> Punch(const char* anim)
    {
        static_cast<Machine::StateMeleeAttack*>(m_machine->FindState("meleeattack"))->m_animName = anim;
        m_machine->ChangeState("meleeattack");
        std::vector<int> frames;
        for (int step = 0; step < 20 && std::string(m_machine->GetTopStateName()) == "meleeattack"; ++step)
        {
            frames.push_back(m_node->GetCurrentFrame());
            m_machine->Tick(1.0f / 60.0f);
            if (std::string(m_machine->GetTopStateName()) == "meleeattack")
                m_node->GetClip()->StepFrame();
        }
        return frames;
    }
};

TEST_F(MeleeSpanTest, ASpanInTheMiddleHitsOnItsThirdFrameAndEndsBeforeTheNextLabel)
{
    Build({"idle", "punch", "", "", "", "run", ""});
    ASSERT_NE(m_node, nullptr);
    const std::vector<int> frames = Punch("punch");
    // Frames 2..5 are the punch; the step onto "run" is taken back and ends it.
    EXPECT_EQ(frames, (std::vector<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(m_recorder->Count("ArmoryInflictMeleeAttack"), 1);
    EXPECT_EQ(m_recorder->Count("ArmoryEndMeleeAttack"), 1);
    EXPECT_STREQ(m_machine->GetTopStateName(), "idle");
}

TEST_F(MeleeSpanTest, ASpanAtTheClipsEndEndsOnTheLastFrameAndAShortOneNeverHits)
{
    Build({"idle", "jab", "punch", "", "", ""});
    ASSERT_NE(m_node, nullptr);
    EXPECT_EQ(Punch("punch"), (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(m_recorder->Count("ArmoryInflictMeleeAttack"), 1);
    // A one-frame span ends at once, before any third frame.
    m_machine->ChangeState("idle");
    EXPECT_EQ(Punch("jab"), (std::vector<int>{2, 3}));
    EXPECT_EQ(m_recorder->Count("ArmoryInflictMeleeAttack"), 1);
    EXPECT_EQ(m_recorder->Count("ArmoryEndMeleeAttack"), 2);
}
}  // namespace
