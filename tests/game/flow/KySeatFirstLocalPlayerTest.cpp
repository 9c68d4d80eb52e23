// Seating the first person at the machine straight into play ("--play"), as
// the front end does when it is asked to start a level at once.
#include <gtest/gtest.h>

#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
class KySeatFirstLocalPlayerTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    int32_t SeatedCount() const { return CountSeatedLocalUsers(); }
};

// A second call finds the person already seated, also while the session
// holds the seat until it lets them in, and seats nobody else.
TEST_F(KySeatFirstLocalPlayerTest, ASecondCallSeatsTheSamePersonInTheSameSlot)
{
    ASSERT_TRUE(m_start.RunToFrontEnd());
    const int32_t first = KyRunMissionGameState::SeatFirstLocalPlayer(m_game);
    ASSERT_EQ(first, 0);
    EXPECT_EQ(KyRunMissionGameState::SeatFirstLocalPlayer(m_game), first);
    // The session puts a joining player on hold until it lets them in.
    auto* users = dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager());
    users->GetLocalGameUserIncludingOnHold(first)->SetOnHold(true);
    EXPECT_EQ(KyRunMissionGameState::SeatFirstLocalPlayer(m_game), first);
    EXPECT_EQ(SeatedCount(), 1);
    users->GetLocalGameUserIncludingOnHold(first)->SetOnHold(false);
    m_start.RunTicksUntil([] { return false; }, 10);
    EXPECT_EQ(KyRunMissionGameState::SeatFirstLocalPlayer(m_game), first);
    m_start.RunTicksUntil([] { return false; }, 10);
    EXPECT_EQ(SeatedCount(), 1);
}
}  // namespace
