#pragma once

#include <cstdint>

class IKyNetPlayer;

// The game session manager as gameplay code sees it: whether a network
// session runs, and the sending of game messages to one player or to all.
// Placeholder: the session state and the host player are plain fields and the
// sends deliver nothing (the session issue builds them); tests override the
// sends to record them.
class KyGameSessionManagerBase
{
public:
    virtual ~KyGameSessionManagerBase() = default;

    virtual bool IsNetworkSessionActive() const { return m_networkSessionActive; }
    // The host's network player as the network layer names it; null without one.
    virtual IKyNetPlayer* GetHostPlayer() const { return m_hostPlayer; }

    // A whole game message (its header first) to one player or to all; true
    // when it was handed to the network layer.
    virtual bool SendMessageToPlayer(const uint8_t* /*message*/, uint32_t /*size*/, IKyNetPlayer* /*player*/,
                                     uint32_t /*sendFlags*/)
    {
        return false;
    }
    virtual bool BroadcastMessage(const uint8_t* /*message*/, uint32_t /*size*/, uint32_t /*sendFlags*/)
    {
        return false;
    }

    bool m_networkSessionActive = false;
    IKyNetPlayer* m_hostPlayer = nullptr;
};
