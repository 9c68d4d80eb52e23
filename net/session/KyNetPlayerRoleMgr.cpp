/*
 * Keeps a table of limited role types and answers whether a type has places left. There is no call
 * that gives single places back: the session resets the counts and adds its players and active
 * reservations anew. The methods nest their locking, so the lock has to let the same thread enter
 * again.
 */
#include "net/session/KyNetPlayerRoleMgr.h"

#include <cstring>

#include "net/KyNetLog.h"

void KyNetPlayerRoleMgr::Lock()
{
    m_lock.Enter();
    // The depth changes only while the lock is held, so it needs no protection of its own.
    ++m_lockDepth;
}

void KyNetPlayerRoleMgr::Unlock()
{
    --m_lockDepth;
    m_lock.Leave();
}

// The pointer leads into the vector: it is good only until AddRoleType appends an entry, and the
// caller holds the lock.
KyNetPlayerRoleMgr::RoleType* KyNetPlayerRoleMgr::Find(int32_t typeId)
{
    for (RoleType& role : m_roles)
        if (role.typeId == typeId)
            return &role;
    return nullptr;
}

void KyNetPlayerRoleMgr::AddRoleType(int32_t typeId, const char* name, int32_t limit)
{
    Lock();
    const char* text = name ? name : "";
    RoleType* role = Find(typeId);
    // A known name matches even under a new id, so adding it again does not create a second entry
    // with the same attribute key.
    if (role == nullptr)
        for (RoleType& other : m_roles)
            if (std::strcmp(other.name.CStr(), text) == 0)
                role = &other;
    if (role)
    {
        role->limit = limit;
        role->count = 0;
    }
    else
    {
        RoleType entry;
        entry.typeId = typeId;
        entry.name = text;
        // The key is the marker followed by the name; IsRoleAttribute recognises it by the marker.
        entry.attributeKey = kRoleAttributeMarker;
        entry.attributeKey.Append(text);
        entry.limit = limit;
        m_roles.push_back(entry);
    }
    Unlock();
}

// Type -1 has no limit, and an unknown type is logged but allowed.
bool KyNetPlayerRoleMgr::CanAddToRoleType(int32_t typeId, int32_t count)
{
    if (typeId == -1)
        return true;
    Lock();
    const RoleType* role = Find(typeId);
    bool answer = true;
    if (role == nullptr)
        KYNET_LOG(kLogError, "Role by type id %d does not exist", typeId);
    else
        answer = int64_t(role->count) + count <= role->limit;
    Unlock();
    return answer;
}

void KyNetPlayerRoleMgr::IncrementRoleType(int32_t typeId, int32_t count)
{
    if (typeId == -1)
        return;
    Lock();
    // An unknown type passes CanAddToRoleType, so Find is asked as well before its result is used.
    // An increment beyond the limit is dropped whole, not cut to fit.
    if (!CanAddToRoleType(typeId, count) || Find(typeId) == nullptr)
    {
        RoleType* role = Find(typeId);
        if (role)
            KYNET_LOG(kLogError, "Role by type id %d cannot be incremented because mx count is reached: max count: %d",
                      typeId, role->limit);
    }
    else
        Find(typeId)->count += count;
    Unlock();
}

void KyNetPlayerRoleMgr::ResetRoleCounts()
{
    Lock();
    for (RoleType& role : m_roles)
        role.count = 0;
    Unlock();
}

const KyNetPlayerRoleMgr::RoleType* KyNetPlayerRoleMgr::GetRoleByIndex(int32_t index) const
{
    if (index < 0 || index >= int32_t(m_roles.size()))
        return nullptr;
    return &m_roles[size_t(index)];
}

bool KyNetPlayerRoleMgr::IsRoleAttribute(const char* key)
{
    return key != nullptr && std::strstr(key, kRoleAttributeMarker) != nullptr;
}
