/*
 * Stands in for the game's user list with a plain vector of seated users that a test fills and
 * changes directly. The queries read the current fields of those users, so a changed field or a
 * newly pushed user shows at the next call without any event being raised. The event lists are
 * null and the voice calls do nothing, which leaves polling as the way to notice a change.
 */
#pragma once

// The preferences manager's view of the game's users for the options pages'
// tests and benchmarks: seated users (a local slot, a platform id, perhaps a
// network player) in a list.
#include <vector>

#include "engine/input/KyGameUserBase.h"
#include "engine/resource/storage/IKyGamePreferencesHost.h"

namespace KyOptionsTest
{
// By default a user sits in slot 0 without a network player; a remote one needs hasNetworkPlayer
// true and networkPlayerIsLocal false.
struct SeatedUser : KyGameUserBase
{
    int32_t localSlot = 0;
    uint64_t platformId = 77;
    bool hasNetworkPlayer = false;
    bool networkPlayerIsLocal = true;
    uint64_t onlineId = 0;
};

class Seats : public IKyGamePreferencesHost
{
public:
    uint32_t GetPlayMode() const override { return m_playMode; }
    int32_t GetNumLocalUsers() const override { return int32_t(m_users.size()); }
    int32_t GetNumUserSlots() const override { return 8; }
    // Searches by the user's localSlot, not by place in the list; with two users in one slot the
    // first one pushed wins.
    KyGameUserBase* GetLocalGameUser(int32_t slot) const override
    {
        for (SeatedUser* user : m_users)
            if (user->localSlot == slot)
                return user;
        return nullptr;
    }
    // Here the number is a place in the list, and one outside it gives null.
    KyGameUserBase* GetActiveGameUser(int32_t index) const override
    {
        return index >= 0 && index < int32_t(m_users.size()) ? m_users[size_t(index)] : nullptr;
    }
    int32_t GetLocalSlotOfUser(const KyGameUserBase* user) const override
    {
        return user != nullptr ? static_cast<const SeatedUser*>(user)->localSlot : -1;
    }
    // The id is written even when the answer is false, as for a user without a platform user.
    bool GetPlatformUserId(const KyGameUserBase* user, uint64_t& id) const override
    {
        id = user != nullptr ? static_cast<const SeatedUser*>(user)->platformId : 0;
        return user != nullptr && user->HasPlatformUser();
    }
    int32_t GetSessionPlayerIndex(const KyGameUserBase*) const override { return -1; }
    bool GetNetworkPlayer(const KyGameUserBase* user, uint64_t& onlineId, bool& isLocal) const override
    {
        const auto* seated = static_cast<const SeatedUser*>(user);
        onlineId = seated->onlineId;
        isLocal = seated->networkPlayerIsLocal;
        return seated->hasNetworkPlayer;
    }
    KyGameUserEventList* GetUserChangedEvents() override { return nullptr; }
    KyGameUserEventList* GetPlayerJoinedEvents() override { return nullptr; }
    KyGameUserEventList* GetPlayerLeavingEvents() override { return nullptr; }
    KyGameUserEventList* GetPlayerLeftEvents() override { return nullptr; }
    bool IsVoiceChatAvailable() const override { return false; }
    void SetPlayerMuting(uint64_t, bool) override {}
    void SetVoiceChatEnabled(bool) override {}
    void SetPushToTalk(bool) override {}

    // Borrowed pointers: whoever pushes a user keeps it alive while it is listed.
    std::vector<SeatedUser*> m_users;
    uint32_t m_playMode = 0;
};
}  // namespace KyOptionsTest
