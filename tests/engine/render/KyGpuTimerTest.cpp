/*
 * Drives a GPU timer through whole frames on a null graphics device and checks when its results
 * arrive and what happens when they can't. The fixture creates the device, and a callback
 * installed on it makes up query answers from how often each query was issued, so the expected
 * ticks can be worked out by hand. The timer rotates through six query sets: the n-th collection
 * reads frame n - 6, counting frames from 0. For the failure case a device that refuses timestamp
 * queries is swapped in.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformGpuTimer.h"
#include "engine/render/KyShaderTestSupport.h"
#include "platform/gfx/PlatformGfxNullDevice.h"
#include "platform/gfx/PlatformGfxNullSystem.h"

namespace
{
// A null device whose timestamp queries cannot be created.
class NoTimestampDevice : public PlatformGfxNullDevice
{
public:
    using PlatformGfxNullDevice::PlatformGfxNullDevice;
    PlatformGfxResult CreateQuery(uint32_t type, PlatformGfxId& query) override
    {
        // Disjoint and frequency queries still go to the base device, so the timer meets sets that
        // are only partly created.
        if (type == kGfxQueryTimestamp)
        {
            query = 0;
            return kGfxErrNotAvailable;
        }
        return PlatformGfxNullDevice::CreateQuery(type, query);
    }
};

class NoTimestampSystem : public PlatformGfxNullSystem
{
public:
    PlatformGfxResult CreateDevice(PlatformWindow*, uint32_t, const PlatformGfxPresentParams& params,
                                   PlatformGfxDevice** device) override
    {
        *device = new NoTimestampDevice(params);
        return kGfxOk;
    }
};

class PlatformGpuTimerTest : public ::testing::Test
{
protected:
    void SetUp() override { MakeDevice(new PlatformGfxNullSystem()); }
    void TearDown() override
    {
        // The timer's queries were created on the device, so they go before it does.
        m_timer.ReleaseQueries();
        PlatformDirectX::Destroy();
    }
    void MakeDevice(PlatformGfxSystem* system)
    {
        PlatformDirectX::Create(system);
        // A failed assertion returns from this helper only: SetUp or the test carries on with
        // m_device as it was.
        ASSERT_TRUE(PlatformDirectX::CreateDevice(nullptr, 0, PlatformGfxPresentParams()));
        m_device = dynamic_cast<PlatformGfxNullDevice*>(PlatformDirectX::GetDevice());
    }
    // Timestamps of the n-th issue of a query (n from 1): start at n x 1000,
    // end n x 10 ticks later, 1000 ticks per second; the issues listed as
    // disjoint report so.
    void AnswerQueries(uint64_t frequency, std::set<uint32_t> disjointIssues = {})
    {
        // The set is captured by value because the callback runs after this call has returned.
        m_device->SetQueryAnswer([this, frequency, disjointIssues](uint32_t type, uint32_t issue, void* data,
                                                                  uint32_t size) {
            uint64_t value = 0;
            switch (type)
            {
            case kGfxQueryTimestampDisjoint:
            {
                const uint32_t disjoint = disjointIssues.count(issue) ? 1 : 0;
                std::memcpy(data, &disjoint, size < 4 ? size : 4);
                return kGfxOk;
            }
            case kGfxQueryTimestampFreq:
                value = frequency;
                break;
            // The counter is not reset between frames, so the parity holds only while the timer
            // reads timestamps in pairs, start first. Issue 2 gives 2000, then 2020: 20 ticks.
            default:
                // Start and end queries alternate in creation order; tell them
                // apart by how often this kind was asked in this frame.
                value = (m_timestampReads++ % 2 == 0) ? issue * 1000ull : issue * 1000ull + issue * 10ull;
                break;
            }
            std::memcpy(data, &value, size < 8 ? size : 8);
            return kGfxOk;
        });
    }
    void Frame()
    {
        m_timer.Begin(nullptr);
        m_timer.End(nullptr);
        m_timer.Collect(nullptr);
    }

    PlatformGfxNullDevice* m_device = nullptr;
    PlatformGpuTimer m_timer;
    uint32_t m_timestampReads = 0;
};
}  // namespace

TEST_F(PlatformGpuTimerTest, ResultsArriveFiveFramesAfterTheirFrame)
{
    AnswerQueries(1000);
    for (int frame = 0; frame < 5; ++frame)
    {
        Frame();
        EXPECT_EQ(m_timer.GetElapsedNanoseconds(), 0u) << frame;
    }
    EXPECT_TRUE(m_timer.IsValid());
    // Six sets of four: two timestamps, a disjoint and a frequency query.
    EXPECT_EQ(m_device->GetResourceCount(PlatformGfxNullDevice::kQuery), 24u);

    // Collection 6 reads frame 0 (the first issue of its set): 10 ticks.
    Frame();
    EXPECT_EQ(m_timer.GetElapsedTicks(), 10u);
    // 10 ticks at 1000 a second are 0.01 s.
    EXPECT_EQ(m_timer.GetElapsedNanoseconds(), 10000000u);
    // Collection 12 reads frame 6, the second issue of the same set: 20 ticks.
    for (int frame = 6; frame < 12; ++frame)
        Frame();
    EXPECT_EQ(m_timer.GetElapsedTicks(), 20u);
    EXPECT_EQ(m_timer.GetFrequency(), 1000u);
    EXPECT_EQ(m_timer.GetFrameCount(), 12u);
}

TEST_F(PlatformGpuTimerTest, ADisjointOrUnansweredFrameKeepsThePreviousResult)
{
    // Issue 2 is a set's second use, so frames 6 to 11 would all report disjoint. Collection 11
    // still reads frame 5, a first issue of 10 ticks.
    AnswerQueries(1000, {2});
    for (int frame = 0; frame < 11; ++frame)
        Frame();
    EXPECT_EQ(m_timer.GetElapsedTicks(), 10u);
    Frame();  // frame 6 was disjoint
    // Taking the disjoint frame's timestamps would give 20 here.
    EXPECT_EQ(m_timer.GetElapsedTicks(), 10u);

    m_device->SetQueryAnswer(nullptr);  // the GPU has not answered yet
    Frame();
    EXPECT_EQ(m_timer.GetElapsedTicks(), 10u);
}

TEST_F(PlatformGpuTimerTest, AZeroFrequencyOrNoAnswersGiveNoTime)
{
    for (int frame = 0; frame < 8; ++frame)
        Frame();
    EXPECT_TRUE(m_timer.IsValid());
    EXPECT_EQ(m_timer.GetElapsedNanoseconds(), 0u);  // the null device measures nothing

    AnswerQueries(0);
    for (int frame = 0; frame < 8; ++frame)
        Frame();
    // Ticks other than zero show that answers came in, so the zero time below is due to the
    // frequency alone.
    EXPECT_NE(m_timer.GetElapsedTicks(), 0u);
    EXPECT_EQ(m_timer.GetElapsedNanoseconds(), 0u);
}

TEST_F(PlatformGpuTimerTest, ReleasedQueriesAreCreatedAgainByTheNextBegin)
{
    AnswerQueries(1000);
    for (int frame = 0; frame < 6; ++frame)
        Frame();
    m_timer.ReleaseQueries();
    EXPECT_FALSE(m_timer.IsCreated());
    EXPECT_EQ(m_device->GetResourceCount(PlatformGfxNullDevice::kQuery), 0u);
    // Called on its own, since the Begin in Frame would create the queries again.
    m_timer.Collect(nullptr);  // not valid: nothing happens
    EXPECT_EQ(m_timer.GetFrameCount(), 6u);

    Frame();
    EXPECT_TRUE(m_timer.IsValid());
    EXPECT_EQ(m_device->GetResourceCount(PlatformGfxNullDevice::kQuery), 24u);
    EXPECT_EQ(m_timer.GetFrameCount(), 7u);
}

TEST_F(PlatformGpuTimerTest, FailedCreationLeavesTheTimerInvalidAndIdle)
{
    m_timer.ReleaseQueries();
    MakeDevice(new NoTimestampSystem());
    KyShaderLogCapture log;
    Frame();
    // Created says only that creation was tried; IsValid tells whether it worked.
    EXPECT_TRUE(m_timer.IsCreated());
    EXPECT_FALSE(m_timer.IsValid());
    EXPECT_EQ(m_timer.GetFrameCount(), 0u);
    // Two timestamp queries in each of six sets: the first failure does not stop the rest from
    // being tried.
    EXPECT_EQ(log.Count("Failed to create timestamp query"), 12);
    EXPECT_EQ(log.Texts(kLogWarning).size(), 12u);
    EXPECT_EQ(m_timer.GetElapsedNanoseconds(), 0u);
}
