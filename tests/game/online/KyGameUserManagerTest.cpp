/*
 * Checks which users a manager puts into an active-user list for given flags, and in which order.
 * The fixture wires four users in different states straight into the manager's slots. The table
 * test runs one fresh collection per flag value, while the second test fills the same list twice
 * to show that old entries go.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/KyActiveUserList.h"
#include "engine/input/KyGameUserBase.h"

namespace
{
using KyGameUserList = KyActiveUserList<KyGameUserBase>;

// Four slots: 0 a remote user, 1 a leaving local user, 2 a local user without
// platform user or session index, 3 a local user. Every other user has a
// session player index.
class GameUserManagerCollectTest : public ::testing::Test
{
protected:
    GameUserManagerCollectTest()
    {
        for (KyGameUserBase& user : m_users)
            user.m_sessionPlayerIndex = 0;
        m_users[0].m_local = false;
        m_users[1].m_leaving = true;
        m_users[2].SetHasPlatformUser(false);
        m_users[2].m_sessionPlayerIndex = -1;
        for (int i = 0; i < KyGameUserManagerBase::kMaxUsers; ++i)
            m_manager.m_users[i] = &m_users[i];
    }
    std::vector<KyGameUserBase*> Collect(uint32_t flags)
    {
        // The list is built over m_storage, which later calls use again, so the result is copied
        // out before returning.
        KyGameUserList list(m_storage, KyGameUserManagerBase::kMaxUsers);
        m_manager.CollectActiveUsers(list, flags);
        std::vector<KyGameUserBase*> out;
        for (uint32_t i = 0; i < list.GetCount(); ++i)
            out.push_back(list.Get(i));
        return out;
    }

    KyGameUserBase m_users[KyGameUserManagerBase::kMaxUsers];
    KyGameUserManagerBase m_manager;
    KyGameUserBase* m_storage[KyGameUserManagerBase::kMaxUsers] = {};
};

TEST_F(GameUserManagerCollectTest, ActiveUsersLocalOnesFirstByFlagsTable)
{
    struct Case
    {
        uint32_t flags;
        std::vector<int> slots;
    };
    // Slot 3 comes before slot 0 in the first row because local users are listed before remote
    // ones, whatever their slot. Slots 1 and 2 appear in no row.
    const Case cases[] = {
        {KyGameUserList::kLocalUsers | KyGameUserList::kRemoteUsers, {3, 0}},
        {KyGameUserList::kLocalUsers, {3}},
        {KyGameUserList::kRemoteUsers, {0}},
        {0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        std::vector<KyGameUserBase*> expected;
        for (int slot : c.slots)
            expected.push_back(&m_users[slot]);
        EXPECT_EQ(Collect(c.flags), expected);
    }
}

TEST_F(GameUserManagerCollectTest, EmptySlotsAreSkippedAndTheListIsEmptiedFirst)
{
    m_users[1].m_leaving = false;  // local, active now
    m_manager.m_users[3] = nullptr;
    KyGameUserList list(m_storage, KyGameUserManagerBase::kMaxUsers);
    m_manager.CollectActiveUsers(list, KyGameUserList::kLocalUsers | KyGameUserList::kRemoteUsers);
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.Get(0), &m_users[1]);
    EXPECT_EQ(list.Get(1), &m_users[0]);
    // The list still holds two users here. Appending would give three, so a count of one proves it
    // was emptied.
    m_manager.CollectActiveUsers(list, KyGameUserList::kRemoteUsers);
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.Get(0), &m_users[0]);
}
}  // namespace
