// The hit reactions and flips on a character whose one clip holds its
// animations as labels (no "guy" child): a label plays from its frame to the
// frame before the clip's next label, and the state ends when the clip shows
// that last frame, never earlier and never on the next label.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/actors/KyPoseClipTestSupport.h"

using namespace KyPlayerCharacterTest;

namespace
{
using Machine = KyCharacterStateMachineComponent;

class PoseSpanTest : public PoseClipFixture
{
protected:
    void Build(const std::vector<std::string>& labels, const std::vector<KyClipTestBuilder::Placed>& children = {},
               const char* machineXml = "<charstatemachine></charstatemachine>")
    {
        PoseClipFixture::Build(labels, children, machineXml);
        m_recorder->Answer("HealthIsAlive");
    }
    std::string Top() const { return m_machine->GetTopStateName(); }
    // Ticks the machine (and steps the clip once after each tick, as the
    // animation step does) while the state stays; answers the clip frames the
    // state was ticked on.
    std::vector<int> RunWhile(const char* state)
    {
        std::vector<int> frames;
        for (int step = 0; step < 40 && Top() == state; ++step)
        {
            frames.push_back(m_node->GetCurrentFrame());
            m_machine->Tick(1.0f / 60.0f);
            m_machine->HandlePostTick(1.0f / 60.0f, false);
            m_node->GetClip()->StepFrame();
        }
        return frames;
    }
};

TEST_F(PoseSpanTest, AReactionLastsItsLabelsRunAndStopsBeforeTheNextLabel)
{
    Build({"idle", "flinch", "", "", "knockaway", "", "", "", "fall", "descend"});
    ASSERT_NE(m_node, nullptr);
    struct Case
    {
        const char* state;
        std::vector<int> frames;
        const char* next;
    } cases[] = {
        // Frames 2-4 are the flinch; it ends on frame 4 without touching frame 5.
        {"flinch", {2, 3, 4}, "fall"},
        // The knockaway runs to the frame before "fall".
        {"knockaway", {5, 6, 7, 8}, "fall"},
    };
    for (const Case& c : cases)
    {
        m_machine->ChangeState("idle");
        m_machine->ChangeState(c.state);
        EXPECT_EQ(RunWhile(c.state), c.frames) << c.state;
        EXPECT_EQ(Top(), c.next) << c.state;
    }
}

TEST_F(PoseSpanTest, AOneFrameLabelIsAHeldPoseAndAMissingOneWaitsOnNothing)
{
    Build({"idle", "flinch", "descend", "fall"});
    ASSERT_NE(m_node, nullptr);
    m_machine->ChangeState("flinch");
    EXPECT_EQ(RunWhile("flinch"), std::vector<int>{2});
    EXPECT_EQ(Top(), "fall");
    // No "knockaway" label: the state ends on its first tick.
    m_machine->ChangeState("knockaway");
    EXPECT_EQ(RunWhile("knockaway").size(), 1u);
    EXPECT_EQ(Top(), "fall");
    EXPECT_FALSE(m_node->IsPlaying());
}

TEST_F(PoseSpanTest, ARunPlayedAgainWithoutRestartKeepsGoing)
{
    Build({"idle", "rest", "", "", "", "run"});
    ASSERT_NE(m_node, nullptr);
    auto* state = m_machine->FindState("idle");
    ASSERT_NE(state, nullptr);
    state->PlayAnim("rest", true, false);
    m_node->GetClip()->StepFrame();
    m_node->GetClip()->StepFrame();
    ASSERT_EQ(m_node->GetCurrentFrame(), 4);
    // Asked again without restart in the middle of its run: it plays on.
    state->PlayAnim("rest", false, false);
    EXPECT_EQ(m_node->GetCurrentFrame(), 4);
    EXPECT_TRUE(m_node->IsPlaying());
    // A step past the run is taken back by the machine's tick.
    m_node->GetClip()->StepFrame();
    m_node->GetClip()->StepFrame();
    ASSERT_EQ(m_node->GetCurrentFrame(), 6);
    m_machine->Tick(1.0f / 60.0f);
    EXPECT_EQ(m_node->GetCurrentFrame(), 5);
    EXPECT_FALSE(m_node->IsPlaying());
    // With restart it starts over.
    state->PlayAnim("rest", true, false);
    EXPECT_EQ(m_node->GetCurrentFrame(), 2);
}
// After physics the head clip (found by its export name, the first listed one
// the clip has) turns to the head-look angle, unless the head is frozen.
TEST_F(PoseSpanTest, TheHeadClipTurnsWithTheHeadLookAngleUnlessFrozen)
{
    m_clips.Sprite(101, 1, {}, {});
    m_clips.SetExportName(101, "duvev.head");
    Build({"idle"}, {{101, "head"}},
          "<charstatemachine><headlook><upangle>-30</upangle><time>0.5</time><headname>duvev.hat</headname>"
          "<headname>duvev.head</headname></headlook></charstatemachine>");
    ASSERT_NE(m_node, nullptr);
    KyMovieClipRef head = m_node->FindDescendantBySecondName("duvev.head");
    ASSERT_TRUE(head.IsValid());
    m_machine->SetHeadLookAngle(-25.0f);
    m_machine->HandlePostTick(1.0f / 60.0f, false);
    EXPECT_NEAR(head.GetRotation(), -25.0f, 0.01f);
    m_machine->m_headClipsFrozen = true;
    m_machine->SetHeadLookAngle(10.0f);
    m_machine->HandlePostTick(1.0f / 60.0f, false);
    EXPECT_NEAR(head.GetRotation(), -25.0f, 0.01f);
}
}  // namespace
