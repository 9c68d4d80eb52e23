#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyStringFixed.h"

// The role types a session limits: each with a name, the lobby attribute key
// under which the host publishes its free places, a limit and the places taken
// now (players plus pending reservations). Callers that walk the roles by
// index hold the lock.
class KyNetPlayerRoleMgr
{
public:
    struct RoleType
    {
        int32_t typeId = -1;
        KyStringFixed<64> name;
        KyStringFixed<64> attributeKey;
        int32_t limit = 0;
        int32_t count = 0;
    };

    static constexpr const char* kRoleAttributeMarker = "xxKNRoleAttrxx";

    void AddRoleType(int32_t typeId, const char* name, int32_t limit);
    bool CanAddToRoleType(int32_t typeId, int32_t count);
    void IncrementRoleType(int32_t typeId, int32_t count);
    void ResetRoleCounts();
    const RoleType* GetRoleByIndex(int32_t index) const;
    int32_t GetRoleTypeCount() const { return int32_t(m_roles.size()); }
    static bool IsRoleAttribute(const char* key);
    void Lock();
    void Unlock();

private:
    RoleType* Find(int32_t typeId);

    std::vector<RoleType> m_roles;
    KyCriticalSection m_lock;
    int32_t m_lockDepth = 0;
};
