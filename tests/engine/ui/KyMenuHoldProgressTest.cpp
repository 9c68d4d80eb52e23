/*
 * Checks how a held input turns into progress from 0 to 1, and what becomes of that progress on
 * release. The fixture puts an amount into a fake input, and the hold pulls it back through a
 * reader, a target pointer paired with a static function, during each update. The later tests
 * leave the fake out and drive the hold actions of a user's pad, one through a pointer rectangle
 * and one through the select reader.
 */
#include "engine/ui/KyMenuHoldProgress.h"

#include <gtest/gtest.h>

#include "engine/input/KyInputAction.h"
#include "tests/engine/ui/KyMenuTestSupport.h"

namespace
{
// A reader that reports the amount the test sets.
struct KyHoldTestInput
{
    float m_amount = 0.0f;
    static KyMenuHoldReading Read(void* self, KyMenuGamePad*)
    {
        // The target arrives untyped, so this cast is valid only while the reader is paired with a
        // KyHoldTestInput, as SetUp does.
        const float amount = static_cast<KyHoldTestInput*>(self)->m_amount;
        return {amount > 0.0f, amount};
    }
};

class KyMenuHoldProgressTest : public KyMenuTest::MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        m_hold.Init(&m_users);
        // The reader keeps a plain pointer to m_input. Both are members of the fixture, so the
        // target lives as long as the reader does.
        m_reader = {&m_input, &KyHoldTestInput::Read};
    }
    void Step(float amount, float dt = 0.016f, int32_t mode = 0)
    {
        // The amount must be set before the update, because the hold reads it through m_reader
        // during the call.
        m_input.m_amount = amount;
        m_hold.UpdateForUser(dt, nullptr, 0, &m_reader, 1, 0, mode);
    }
    KyMenuTest::TestUsers m_users{2};
    KyHoldTestInput m_input;
    KyMenuHoldReader m_reader;
    KyMenuHoldProgress m_hold;
};

TEST_F(KyMenuHoldProgressTest, AmountsPastTheDeadZoneMapToProgress)
{
    // Amounts up to 0.15 count as nothing and the rest is stretched over 0 to 1: (0.575 - 0.15) /
    // 0.85 = 0.5.
    const float cases[][2] = {{0.1f, 0.0f}, {0.15f, 0.0f}, {0.575f, 0.5f}, {1.0f, 1.0f}};
    for (const auto& c : cases)
    {
        m_hold.Init(&m_users);
        Step(c[0]);
        EXPECT_NEAR(m_hold.GetProgress(), c[1], 1e-5f) << c[0];
    }
    EXPECT_TRUE(m_hold.IsCompleted());
}

TEST_F(KyMenuHoldProgressTest, ModeZeroDecaysSixPerSecondAndDropsAfterCompletion)
{
    Step(0.66f);
    EXPECT_NEAR(m_hold.GetProgress(), 0.6f, 1e-5f);
    // 0.05 s at 6 per second takes off 0.3, so 0.6 becomes 0.3 and the next such step reaches 0.
    Step(0.0f, 0.05f);
    EXPECT_NEAR(m_hold.GetProgress(), 0.3f, 1e-5f);
    Step(0.0f, 0.05f);
    EXPECT_NEAR(m_hold.GetProgress(), 0.0f, 1e-5f);

    Step(1.0f);
    EXPECT_TRUE(m_hold.IsCompleted());
    // Plain decay over 1 ms would take off only 0.006; reading exactly 0 shows that a completed
    // hold drops at once.
    Step(0.0f, 0.001f);
    EXPECT_FLOAT_EQ(m_hold.GetProgress(), 0.0f);
    // A new press starts a new hold.
    Step(0.5f);
    EXPECT_FALSE(m_hold.IsCompleted());
}

TEST_F(KyMenuHoldProgressTest, ModeTwoKeepsAndModeOneDrops)
{
    Step(0.66f, 0.016f, 2);
    Step(0.0f, 0.5f, 2);
    EXPECT_NEAR(m_hold.GetProgress(), 0.6f, 1e-5f);
    // The same release, now in mode 1, discards the 0.6 that mode 2 had kept for half a second.
    Step(0.0f, 0.5f, 1);
    EXPECT_FLOAT_EQ(m_hold.GetProgress(), 0.0f);
}

TEST_F(KyMenuHoldProgressTest, PointerHoldRestartsWhenItLeavesTheRectangle)
{
    KyMenuGamePad* pad = m_users.Pad(0);
    KyInputActionHold& select = pad->GetHold(KyMenuGamePad::kHoldLeftMouseButton);
    select.SetHoldTime(1.0f);
    // Presses the button without adding any time, so the progress below comes from the pointer
    // hold's own updates.
    select.Update(0.0f, true);
    KyBounds2D inside;
    inside.m_right = 100.0f;
    inside.m_bottom = 100.0f;
    inside.m_valid = true;
    KyBounds2D elsewhere = inside;
    elsewhere.m_left = 500.0f;
    elsewhere.m_right = 600.0f;
    KyMenuPointerHold pointer;
    EXPECT_FALSE(pointer.Update(0.5f, pad, inside));
    EXPECT_FLOAT_EQ(pointer.GetProgress(), 0.5f);
    // The button is still down, but the rectangle is now elsewhere, so the 0.5 gathered so far is
    // lost and the next hold starts from 0.
    EXPECT_FALSE(pointer.Update(0.25f, pad, elsewhere));
    EXPECT_FLOAT_EQ(pointer.GetProgress(), 0.0f);
    EXPECT_FALSE(pointer.Update(0.5f, pad, inside));
    EXPECT_FLOAT_EQ(pointer.GetProgress(), 0.5f);
    EXPECT_TRUE(pointer.Update(0.5f, pad, inside));
    EXPECT_FALSE(pointer.Update(0.5f, pad, inside));  // reported once
    // After completion the reader still reports pressed with the full amount, although Update
    // returns true only once.
    const KyMenuHoldReading reading = KyMenuPointerHold::Reader(&pointer, pad);
    EXPECT_TRUE(reading.m_pressed);
    EXPECT_FLOAT_EQ(reading.m_amount, 1.0f);
    EXPECT_FALSE(KyMenuPointerHold::Reader(&pointer, m_users.Pad(1)).m_pressed);
}

// The select reader follows the menu pad's own hold action, as the pad feeds
// it: a hold reports in its own fields, never in the base action's.
TEST_F(KyMenuHoldProgressTest, TheSelectReaderFollowsThePadsHeldSelectUntilTheHoldCompletes)
{
    KyMenuGamePad* pad = m_users.Pad(0);
    KyInputActionHold& select = pad->GetHold(KyMenuGamePad::kHoldSelect);
    select.SetHoldTime(1.0f);
    const KyMenuHoldReader reader = KyMenuHoldProgress::SelectReader();
    EXPECT_FALSE(reader.m_method(reader.m_target, pad).m_pressed);
    bool completed = false;
    // 80 frames of 0.016 s make 1.28 s, beyond the 1 s hold time, so the limit matters only if the
    // hold fails to complete.
    for (int frame = 0; frame < 80 && !completed; ++frame)
    {
        // The action is updated first, so the reader sees this frame's state when the hold asks
        // for it.
        select.Update(0.016f, true);
        m_hold.UpdateForUser(0.016f, nullptr, 0, &reader, 1, 0, 0);
        completed = m_hold.IsCompleted();
    }
    EXPECT_TRUE(reader.m_method(reader.m_target, pad).m_pressed);
    EXPECT_TRUE(completed) << "a held select completes the hold";
    select.Update(0.016f, false);
    EXPECT_FALSE(reader.m_method(reader.m_target, pad).m_pressed);
}
}  // namespace
