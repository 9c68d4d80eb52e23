// The warnings and errors of any layer while a machine's datagrams are read
// are that machine's: held back like the network layer's own lines.
#include <gtest/gtest.h>

#include <string>

#include "KyNetPeerTestSupport.h"

namespace
{
struct DatagramLogTest : ::testing::Test
{
    KyNetTestLog log;
    KyNetFakeClock clock;
};
}  // namespace

TEST_F(DatagramLogTest, AnyLayersLinesInAMachinesScopeComeOncePerIntervalWithTheirCount)
{
    {
        const KyNetDatagramLog::Scope scope(7);
        for (int i = 0; i < 500; ++i)
        {
            KyLog(kLogWarning, g_logChannelDefault, "Component::FromSnapshot", "Refused value %d of entity 12", i);
            KyLog(kLogError, g_logChannelDefault, "Component::FromSnapshot", "Refused record");
        }
        // Status lines are never held.
        KyLog(kLogStatus, g_logChannelDefault, "Component::FromSnapshot", "Refused record");
    }
    // Outside a scope every line is written.
    for (int i = 0; i < 3; ++i)
        KyLog(kLogWarning, g_logChannelDefault, "Game::Tick", "A local warning");
    EXPECT_EQ(log.Count("Refused value"), 1);
    EXPECT_EQ(log.Count("Refused record"), 2);
    EXPECT_EQ(log.Count("A local warning"), 3);
    EXPECT_EQ(KyNetDatagramLog::GetHeldBack(7), 998u);

    clock.Advance(KyNetDatagramLog::kInterval);
    KyNetDatagramLog::Update();
    EXPECT_EQ(log.Count("Refused value 499 of entity 12 (and 499 more like it from machine 7 in the last 10 s)"), 1);
    EXPECT_EQ(log.Count("Refused record (and 499 more like it from machine 7"), 1);
    // The next after a quiet interval is written at once.
    clock.Advance(KyNetDatagramLog::kInterval);
    KyNetDatagramLog::Update();
    const KyNetDatagramLog::Scope scope(7);
    KyLog(kLogError, g_logChannelDefault, "Component::FromSnapshot", "Refused record");
    EXPECT_EQ(log.Count("Refused record"), 4);
}
