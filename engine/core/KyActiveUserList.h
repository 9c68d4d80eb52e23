#pragma once

#include <cstdint>

class KyGameUserBase;
class KyGameUserManagerBase;

// A list of the game users that take part right now, local ones before remote
// ones, each group in slot order. The caller provides the storage, sized for
// all slots.
class KyActiveUserList
{
public:
    static constexpr uint32_t kLocalUsers = 0x01;
    static constexpr uint32_t kRemoteUsers = 0x02;

    KyActiveUserList(KyGameUserBase** storage, uint32_t capacity) : m_users(storage), m_capacity(capacity) {}

    // A user takes part when it has a platform user or a session player index,
    // and is not leaving.
    static bool IsActive(const KyGameUserBase* user);

    // Empties the list, then appends the active users of the local slots (flag
    // bit 0) and of the remote slots (flag bit 1). Empty slots are skipped.
    void Collect(KyGameUserBase* const* localSlots, uint32_t localCount, KyGameUserBase* const* remoteSlots,
                 uint32_t remoteCount, uint32_t flags);
    // The same over a user manager's slots: users whose network player is
    // local form the local group, the others the remote group.
    void Collect(const KyGameUserManagerBase& manager, uint32_t flags);

    uint32_t GetCount() const { return m_count; }
    KyGameUserBase* Get(uint32_t index) const { return index < m_count ? m_users[index] : nullptr; }

private:
    void Append(KyGameUserBase* user);

    KyGameUserBase** m_users;
    uint32_t m_capacity;
    uint32_t m_count = 0;
};
