#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"

// The game's user (a game-layer object); the preferences manager only hands
// it back to the host.
class KyGameUserBase;

typedef KyCallbackList<KyGameUserBase*> KyGameUserEventList;

// What the preferences manager needs of the game: its play mode, its local and
// active users, their user and session events, and voice chat. The game layer
// implements it over its game manager, user manager, session manager and voice
// system; without a host there are no users and voice chat is unavailable.
class IKyGamePreferencesHost
{
public:
    virtual ~IKyGamePreferencesHost() = default;

    // 1: every local player shares one preferences record.
    virtual uint32_t GetPlayMode() const = 0;

    virtual int32_t GetNumLocalUsers() const = 0;
    // Bounds the indices of GetActiveGameUser for every user, local or remote.
    virtual int32_t GetNumUserSlots() const = 0;
    // The local game user in the slot, or null.
    virtual KyGameUserBase* GetLocalGameUser(int32_t slot) const = 0;
    // The active game user with the index (users leaving are skipped), or null.
    virtual KyGameUserBase* GetActiveGameUser(int32_t index) const = 0;
    // The user's local slot, -1 for a remote user.
    virtual int32_t GetLocalSlotOfUser(const KyGameUserBase* user) const = 0;
    // The user's platform user id; false when it has no platform user.
    virtual bool GetPlatformUserId(const KyGameUserBase* user, uint64_t& id) const = 0;
    // The user's session player index, -1 when none.
    virtual int32_t GetSessionPlayerIndex(const KyGameUserBase* user) const = 0;
    // The online id of the user's network player and whether it plays on this
    // machine; false when the user has no network player.
    virtual bool GetNetworkPlayer(const KyGameUserBase* user, uint64_t& onlineId, bool& isLocal) const = 0;

    // Event lists, each called with the game user concerned; null when the
    // game has no such event.
    virtual KyGameUserEventList* GetUserChangedEvents() = 0;
    virtual KyGameUserEventList* GetPlayerJoinedEvents() = 0;
    virtual KyGameUserEventList* GetPlayerLeavingEvents() = 0;
    virtual KyGameUserEventList* GetPlayerLeftEvents() = 0;

    // Voice chat.
    virtual bool IsVoiceChatAvailable() const = 0;
    virtual void SetPlayerMuting(uint64_t onlineId, bool mute) = 0;
    virtual void SetVoiceChatEnabled(bool enabled) = 0;
    virtual void SetPushToTalk(bool enabled) = 0;
};
