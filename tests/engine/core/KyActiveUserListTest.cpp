#include "engine/core/KyActiveUserList.h"

#include <gtest/gtest.h>

#include "engine/input/KyGameUserBase.h"

using KyGameUserList = KyActiveUserList<KyGameUserBase>;

namespace
{
class KyActiveUserListTest : public ::testing::Test
{
protected:
    KyActiveUserListTest()
    {
        for (KyGameUserBase& user : m_users)
            user.m_sessionPlayerIndex = 0;
    }

    KyGameUserBase m_users[6];
    KyGameUserBase* m_storage[8] = {};
};

TEST_F(KyActiveUserListTest, SkipsEmptyLeavingAndUnboundUsersLocalOnesFirst)
{
    // Local slots: 0 active, 1 leaving, 2 without platform user or session index, 3 empty.
    m_users[1].m_leaving = true;
    m_users[2].SetHasPlatformUser(false);
    m_users[2].m_sessionPlayerIndex = -1;
    KyGameUserBase* local[] = {&m_users[0], &m_users[1], &m_users[2], nullptr};
    // Remote slots: empty, one with a session index only, one with a platform user only.
    m_users[4].SetHasPlatformUser(false);
    m_users[4].m_sessionPlayerIndex = 2;
    m_users[5].m_sessionPlayerIndex = -1;
    KyGameUserBase* remote[] = {nullptr, &m_users[4], &m_users[5]};

    KyGameUserList list(m_storage, 8);
    list.Collect(local, 4, remote, 3, KyGameUserList::kLocalUsers | KyGameUserList::kRemoteUsers);
    ASSERT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(list.Get(0), &m_users[0]);
    EXPECT_EQ(list.Get(1), &m_users[4]);
    EXPECT_EQ(list.Get(2), &m_users[5]);

    list.Collect(local, 4, remote, 3, KyGameUserList::kRemoteUsers);
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.Get(0), &m_users[4]);
    list.Collect(local, 4, remote, 3, KyGameUserList::kLocalUsers);
    ASSERT_EQ(list.GetCount(), 1u);
    list.Collect(local, 4, remote, 3, 0);
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.Get(0), nullptr);
}
}  // namespace
