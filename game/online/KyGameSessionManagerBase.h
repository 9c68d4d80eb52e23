#pragma once

#include <cstdint>
#include <mutex>

#include "net/IKyNetCallbacks.h"

class IKyNet;
class IKyNetPlayer;
class KyGameSessionMessageDispatcher;
class KyGameUserManager;

// The session manager as gameplay code sees it: whether a network session
// runs, the sending of game messages to one player, the host or all under one
// send lock, and the receiving side that drops a machine's own copies and
// hands every other message to the dispatcher. Not built yet (the session
// base issue): hosting, joining, the local players and the network
// callbacks other than received data; without a network system the session
// state is the plain m_networkSessionActive.
class KyGameSessionManagerBase : public IKyNetCallbacks
{
public:
    KyGameSessionManagerBase();
    ~KyGameSessionManagerBase() override;
    KyGameSessionManagerBase(const KyGameSessionManagerBase&) = delete;
    KyGameSessionManagerBase& operator=(const KyGameSessionManagerBase&) = delete;

    void SetNetworkSystem(IKyNet* net) { m_net = net; }
    IKyNet* GetNetworkSystem() const { return m_net; }
    void SetUserManager(KyGameUserManager* users);
    KyGameUserManager* GetUserManager() const { return m_users; }
    // The game's dispatcher (its owner's), which received messages go to.
    void SetDispatcher(KyGameSessionMessageDispatcher* dispatcher) { m_dispatcher = dispatcher; }
    KyGameSessionMessageDispatcher* GetDispatcher() const { return m_dispatcher; }

    // The network system's in-session answer.
    virtual bool IsNetworkSessionActive() const;
    // The host's network player as the network layer names it; null without one.
    virtual IKyNetPlayer* GetHostPlayer() const;

    // Refreshes the cached first local player (the network player of the
    // first session local user, on hold or not), the default sender.
    virtual void Update(float dt);
    IKyNetPlayer* GetCachedFirstLocalPlayer() const { return m_firstLocalPlayer; }
    // A player leaves the session: it is no longer the default sender.
    void NotifyPlayerLeaving(IKyNetPlayer* player) override;

    // A whole game message (its header first; the header's size field says
    // how many bytes go out) from the sender, or the cached first local
    // player without one, to one player, the host or all; true when the
    // network layer took it.
    virtual bool BroadcastMessage(IKyNetPlayer* sender, const void* message, uint32_t sendFlags);
    virtual bool SendMessageToPlayer(IKyNetPlayer* sender, IKyNetPlayer* receiver, const void* message,
                                     uint32_t sendFlags);
    bool SendMessageToHost(IKyNetPlayer* sender, const void* message, uint32_t sendFlags);

    // A game message from the network layer. The network layer also hands a
    // machine its own messages to all: those from a local player are dropped
    // unless their local-delivery bit is set. The rest go to the dispatcher.
    void NotifyDataReceived(IKyNetPlayer* from, IKyNetPlayer* to, const uint8_t* data, uint32_t size) override;

    bool m_networkSessionActive = false;

private:
    // The checks both sends share; the sender to use, or null after a log.
    IKyNetPlayer* ResolveSender(const char* function, IKyNetPlayer* sender) const;
    bool SendLocked(const char* function, IKyNetPlayer* sender, IKyNetPlayer* receiver, const void* message,
                    uint32_t sendFlags);

    IKyNet* m_net = nullptr;
    KyGameUserManager* m_users = nullptr;
    KyGameSessionMessageDispatcher* m_dispatcher = nullptr;
    IKyNetPlayer* m_firstLocalPlayer = nullptr;
    // Held around each single send, so that no two senders interleave their
    // writes into a peer's outgoing packet; a handler may send again.
    std::recursive_mutex m_sendLock;
};
