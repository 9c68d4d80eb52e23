#pragma once

#include <cstdint>

#include "engine/core/KyAssert.h"

// A list of the game users that take part right now, local ones before remote
// ones, each group in slot order. The caller provides the storage, sized for
// all slots. User is the game user class (its platform user, session player
// index and leaving flag are read), so this sits below the input layer that
// defines it.
template <class User>
class KyActiveUserList
{
public:
    static constexpr uint32_t kLocalUsers = 0x01;
    static constexpr uint32_t kRemoteUsers = 0x02;

    KyActiveUserList(User** storage, uint32_t capacity) : m_users(storage), m_capacity(capacity) {}

    // A user takes part when it has a platform user or a session player index,
    // and is not leaving.
    static bool IsActive(const User* user)
    {
        if (user == nullptr || user->m_leaving)
            return false;
        return user->HasPlatformUser() || user->m_sessionPlayerIndex != -1;
    }

    // Empties the list, then appends the active users of the local slots (flag
    // bit 0) and of the remote slots (flag bit 1). Empty slots are skipped.
    void Collect(User* const* localSlots, uint32_t localCount, User* const* remoteSlots, uint32_t remoteCount,
                 uint32_t flags)
    {
        m_count = 0;
        if ((flags & kLocalUsers) != 0 && localSlots != nullptr)
            AppendActive(localSlots, localCount);
        if ((flags & kRemoteUsers) != 0 && remoteSlots != nullptr)
            AppendActive(remoteSlots, remoteCount);
    }

    uint32_t GetCount() const { return m_count; }
    User* Get(uint32_t index) const { return index < m_count ? m_users[index] : nullptr; }

private:
    void AppendActive(User* const* slots, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            if (!IsActive(slots[i]))
                continue;
            // The caller sizes the list for every slot; a smaller list keeps what fits.
            KY_ASSERT(m_count < m_capacity);
            if (m_users == nullptr || m_count >= m_capacity)
                return;
            m_users[m_count++] = slots[i];
        }
    }

    User** m_users;
    uint32_t m_capacity;
    uint32_t m_count = 0;
};
