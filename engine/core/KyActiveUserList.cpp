/*
 * Filters game user slots down to the users taking part now, writing them into storage the caller
 * provides. The manager form of Collect splits the slots by locality, then the array form applies
 * the flags and the activity test.
 */
#include "engine/core/KyActiveUserList.h"

#include "engine/core/KyAssert.h"
#include "engine/input/KyGameUserBase.h"

bool KyActiveUserList::IsActive(const KyGameUserBase* user)
{
    if (user == nullptr || user->m_leaving)
        return false;
    // Index -1 means no session player, so index 0 counts even without a platform user.
    return user->HasPlatformUser() || user->m_sessionPlayerIndex != -1;
}

void KyActiveUserList::Append(KyGameUserBase* user)
{
    // The caller sizes the list for every slot; a smaller list keeps what fits.
    KY_ASSERT(m_count < m_capacity);
    // KY_ASSERT can compile to nothing, so this guard is what keeps the write within the capacity.
    if (m_users == nullptr || m_count >= m_capacity)
        return;
    m_users[m_count++] = user;
}

void KyActiveUserList::Collect(KyGameUserBase* const* localSlots, uint32_t localCount,
                               KyGameUserBase* const* remoteSlots, uint32_t remoteCount, uint32_t flags)
{
    m_count = 0;
    if ((flags & kLocalUsers) != 0 && localSlots != nullptr)
    {
        for (uint32_t i = 0; i < localCount; ++i)
            if (IsActive(localSlots[i]))
                Append(localSlots[i]);
    }
    if ((flags & kRemoteUsers) != 0 && remoteSlots != nullptr)
    {
        for (uint32_t i = 0; i < remoteCount; ++i)
            if (IsActive(remoteSlots[i]))
                Append(remoteSlots[i]);
    }
}

void KyActiveUserList::Collect(const KyGameUserManagerBase& manager, uint32_t flags)
{
    // Each array has room for the case where all users fall in one group.
    KyGameUserBase* local[KyGameUserManagerBase::kMaxUsers] = {};
    KyGameUserBase* remote[KyGameUserManagerBase::kMaxUsers] = {};
    uint32_t localCount = 0;
    uint32_t remoteCount = 0;
    for (KyGameUserBase* user : manager.m_users)
    {
        // Empty slots must go before m_local is read; leaving users pass here and are dropped by
        // IsActive.
        if (user == nullptr)
            continue;
        if (user->m_local)
            local[localCount++] = user;
        else
            remote[remoteCount++] = user;
    }
    Collect(local, localCount, remote, remoteCount, flags);
}
