/*
 * The relay keeps a user manager and a session manager in static slots and hands them, with the
 * caller's values, to a menu item. FakeItem takes the place of that item and records what arrives.
 * The fixture empties both slots after each test, so nothing set in one test reaches the next.
 */
#include "engine/core/KyMenuNetRelay.h"

#include <gtest/gtest.h>

#include "engine/input/KyGameUserBase.h"

namespace
{
// Both methods write the same slot and manager fields, so a check sees the latest call; only the
// two counters tell which one ran.
class FakeItem : public IKyMenuPeerItem
{
public:
    bool SendItemEventToPeers(int32_t slot, KyGameUserManagerBase* users, KyGameSessionManagerBase* sessions,
                              uint32_t value1, uint32_t value2, const KyMenuPeerValues* pair) override
    {
        ++m_events;
        m_slot = slot;
        m_users = users;
        m_sessions = sessions;
        m_value1 = value1;
        m_value2 = value2;
        m_pair = pair;
        return true;
    }
    void SendItemFocusToPeers(int32_t slot, KyGameUserManagerBase* users, KyGameSessionManagerBase* sessions) override
    {
        ++m_focuses;
        m_slot = slot;
        m_users = users;
        m_sessions = sessions;
    }

    int m_events = 0;
    int m_focuses = 0;
    int32_t m_slot = -1;
    KyGameUserManagerBase* m_users = nullptr;
    KyGameSessionManagerBase* m_sessions = nullptr;
    uint32_t m_value1 = 0;
    uint32_t m_value2 = 0;
    const KyMenuPeerValues* m_pair = nullptr;
};

class KyMenuNetRelayTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // A test registers the address of a local object; left in the static slot, it would dangle
        // once the test returns.
        KyMenuNetRelay::SetSessionManager(nullptr);
        KyMenuNetRelay::SetUserManager(nullptr);
    }
};

TEST_F(KyMenuNetRelayTest, PassesTheServiceSlotsAndValuesToTheItem)
{
    KyGameUserManagerBase users;
    // The relay only passes the session manager on: any address will do.
    alignas(8) static char s_sessionStandIn[8];
    auto* sessions = reinterpret_cast<KyGameSessionManagerBase*>(s_sessionStandIn);
    KyMenuNetRelay::SetUserManager(&users);
    KyMenuNetRelay::SetSessionManager(sessions);

    FakeItem item;
    const KyMenuPeerValues pair{7, 9};
    EXPECT_TRUE(KyMenuNetRelay::SendItemEvent(&item, 2, 11, 12, &pair));
    EXPECT_EQ(item.m_events, 1);
    EXPECT_EQ(item.m_slot, 2);
    EXPECT_EQ(item.m_users, &users);
    EXPECT_EQ(item.m_sessions, sessions);
    EXPECT_EQ(item.m_value1, 11u);
    EXPECT_EQ(item.m_value2, 12u);
    EXPECT_EQ(item.m_pair, &pair);

    KyMenuNetRelay::SendItemFocus(&item, 1);
    EXPECT_EQ(item.m_focuses, 1);
    EXPECT_EQ(item.m_slot, 1);

    // Cleared slots reach the item as null, so its operations do nothing.
    KyMenuNetRelay::SetUserManager(nullptr);
    KyMenuNetRelay::SendItemFocus(&item, 0);
    EXPECT_EQ(item.m_users, nullptr);
    EXPECT_EQ(item.m_sessions, sessions);
}

TEST_F(KyMenuNetRelayTest, WithoutAnItemNothingIsSent)
{
    EXPECT_FALSE(KyMenuNetRelay::SendItemEvent(nullptr, 0, 1, 2));
    KyMenuNetRelay::SendItemFocus(nullptr, 0);
}
}  // namespace
