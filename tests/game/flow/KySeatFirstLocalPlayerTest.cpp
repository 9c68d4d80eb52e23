// Seating the first person at the machine straight into play ("--play"), as
// the front end does when it is asked to start a level at once.
#include <gtest/gtest.h>

#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"
#include "tests/game/profile/KyProfileTestSupport.h"

namespace
{
class KySeatFirstLocalPlayerTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    int32_t SeatedCount() const
    {
        auto* users = dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager());
        int32_t count = 0;
        for (int32_t slot = 0; users != nullptr && slot < users->GetCreatedUserCount(); ++slot)
        {
            const KyGameUser* user = users->GetLocalGameUserIncludingOnHold(slot);
            count += user != nullptr && user->GetPlatformUser() != nullptr ? 1 : 0;
        }
        return count;
    }
};

// A second call before the join monitor has handed the first seat over finds
// the person already seated and seats nobody else.
TEST_F(KySeatFirstLocalPlayerTest, ASecondCallSeatsTheSamePersonInTheSameSlot)
{
    ASSERT_TRUE(m_start.RunToFrontEnd());
    const int32_t first = KyRunMissionGameState::SeatFirstLocalPlayer(m_game);
    ASSERT_EQ(first, 0);
    EXPECT_EQ(KyRunMissionGameState::SeatFirstLocalPlayer(m_game), first);
    m_start.RunTicksUntil([] { return false; }, 10);
    EXPECT_EQ(KyRunMissionGameState::SeatFirstLocalPlayer(m_game), first);
    m_start.RunTicksUntil([] { return false; }, 10);
    EXPECT_EQ(SeatedCount(), 1);
}

// The directly seated player's fresh profile has no save slot: playing with
// it changed logs no failed save on any frame.
TEST_F(KySeatFirstLocalPlayerTest, TheFreshProfileOfADirectlySeatedPlayerIsNotSavedEveryFrame)
{
    KyProfileTestLog log;
    ASSERT_TRUE(m_start.RunToFrontEnd());
    const int32_t slot = KyRunMissionGameState::SeatFirstLocalPlayer(m_game);
    ASSERT_EQ(slot, 0);
    auto* users = dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager());
    KyGameUser* user = users->GetLocalGameUserIncludingOnHold(slot);
    ASSERT_NE(user->m_profile, nullptr);
    user->m_profile->SetDirty(true);
    m_start.RunTicksUntil([] { return false; }, 200);
    int32_t failures = 0;
    for (const std::string& line : log.Texts())
        failures += line.rfind("Failed to start saving profile", 0) == 0 ? 1 : 0;
    EXPECT_EQ(failures, 0);
}
}  // namespace
