#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"

class KyGameUserBase;
struct KyNetPeerId;

// What the session pause agreement needs of the game session manager: the
// host and session state, the replication manager's session-wide pause, game
// messages to and from the other machines, and the player notifications.
// The session manager implements it; tests put a fake in its place.
class IKySessionPauseHost
{
public:
    // A received game message: (object, message bytes, their count, the peer
    // that carries the sending player or null); true when handled.
    using MessageHandler = bool (*)(void* object, const uint8_t* message, uint32_t size, const KyNetPeerId* sender);
    using UserListeners = KyCallbackList<KyGameUserBase*>;

    virtual ~IKySessionPauseHost() = default;

    virtual bool IsNetworkHost() const = 0;
    virtual bool IsNetworkSessionActive() const = 0;
    // The session-wide pause state the replication manager's callback stored.
    virtual bool IsSessionPaused() const = 0;
    // The replication manager's session pause (sent to the clients when this
    // machine hosts); nothing when there is no replication manager.
    virtual void SetSessionPaused(bool paused) = 0;
    // target 0: every peer; send flags 3: reliable, once per receiving machine.
    virtual void SendMessage(const uint8_t* message, uint32_t size, int32_t target, uint32_t sendFlags) = 0;

    virtual void AddMessageHandler(uint8_t type, void* object, MessageHandler handler) = 0;
    virtual void RemoveMessageHandler(uint8_t type, void* object, MessageHandler handler) = 0;

    virtual UserListeners& GetPeerConnectedPlayerListeners() = 0;
    virtual UserListeners& GetPlayerLeavingListeners() = 0;
    virtual UserListeners& GetNewHostListeners() = 0;
};
