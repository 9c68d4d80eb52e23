/*
 * Joins a ready timer to a recording session through KyReadyTimerServices and checks both
 * directions of traffic. Incoming countdown messages pass through the session's dispatcher to the
 * timer, which must heed the host alone. Outgoing ready values end in the session's broadcast,
 * where their bytes and flags are kept for inspection.
 */
#include "game/online/KyReadyTimerServices.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/input/KyGameUserBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionMessageDispatcher.h"
#include "tests/engine/ui/KyReadyTestCountdown.h"
#include "tests/game/online/KyOnlineTestFakes.h"
#include "tests/game/online/KySessionBaseTestSupport.h"

namespace
{
// A session that writes down its broadcasts.
class KyReadyTimerServicesSession : public KyGameSessionManagerBase
{
public:
    bool IsNetworkSessionActive() const override { return true; }
    bool BroadcastMessage(IKyNetPlayer*, const void* message, uint32_t flags) override
    {
        // The bytes are copied out, with the length taken from the message's own header, so the
        // record outlives the sender's buffer.
        const auto* bytes = static_cast<const uint8_t*>(message);
        m_sent.push_back(std::vector<uint8_t>(bytes, bytes + KyGameSessionMessageDefs::ReadSize(bytes)));
        m_flags.push_back(flags);
        return true;
    }
    std::vector<std::vector<uint8_t>> m_sent;
    std::vector<uint32_t> m_flags;
};

std::unique_ptr<IKyReadyCountdown> KyReadyTimerServicesMakeCountdown()
{
    return std::make_unique<KyReadyTestCountdown>();
}

TEST(KyReadyTimerServicesTest, TheCountdownIsTakenOnlyFromTheHostAndValuesGoToEveryPeer)
{
    KyReadyTimerServicesSession session;
    KyReadyTimerServices services(&session, &KyReadyTimerServicesMakeCountdown);
    KyGameUserManagerBase users;
    // This machine is a client, so its countdown has to come from another player.
    users.m_host = false;
    KyGameUserBase local;
    users.m_users[0] = &local;
    KyGameMenuReadyTimer timer(&services, &users, "Staging", 1, 5.0f);
    timer.Activate();
    KyGameSessionMessageDispatcher* dispatcher = session.GetDispatcher();
    ASSERT_NE(dispatcher, nullptr);
    EXPECT_EQ(dispatcher->GetHandlerCount(121), 1u);

    std::vector<KyFakeSend> sends;
    KyFakeNetPlayer host(&sends, 1, false, true);
    KyFakeNetPlayer peer(&sends, 2, false, false);
    uint8_t message[12];
    KyGameMenuReadyTimer::BuildCountdownMessage(message, true, false, 3.0f);
    // The same bytes go in twice and only the sender differs. The peer goes first, because a
    // countdown already started by the host would hide a wrongly accepted one.
    dispatcher->Dispatch(message, 12, &peer, nullptr);
    EXPECT_FALSE(timer.IsCountdownRunning());
    dispatcher->Dispatch(message, 12, &host, nullptr);
    ASSERT_TRUE(timer.IsCountdownRunning());
    EXPECT_FLOAT_EQ(timer.GetCountdown()->GetRemaining(), 3.0f);

    timer.SetReadyFlag(0, 1);
    // A zero time step is enough to send the changed flag.
    timer.Tick(0.0f);
    ASSERT_EQ(session.m_sent.size(), 1u);
    // Byte 3 is the message type. Bytes 5 and 6 match the arguments of SetReadyFlag(0, 1).
    EXPECT_EQ(session.m_sent[0][3], 119);
    EXPECT_EQ(session.m_sent[0][5], 0);
    EXPECT_EQ(session.m_sent[0][6], 1);
    EXPECT_EQ(session.m_flags[0], 1u);

    timer.Deactivate();
    EXPECT_EQ(dispatcher->GetHandlerCount(121), 0u);
    // local is destroyed before users, so its slot is emptied first and no dangling pointer
    // remains.
    users.m_users[0] = nullptr;
}
}  // namespace
