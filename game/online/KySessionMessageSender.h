#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"

class IKyNetPlayer;

// Sends one kind of game message to the other machines of a network session
// (the in-game chat uses it): only while a session with remote players runs,
// from the right machine for its target, and past every filter. Game thread
// only.
class KySessionMessageSender
{
public:
    enum eTarget : uint8_t
    {
        kTargetAll = 0,
        kTargetAllIfHost = 1,  // sent only by the host
        kTargetHost = 2,       // sent only by a client, to the host
        kTargetNobody = 3,
    };

    // A filter sees the message (header first) and its size and clears the
    // flag to keep it from being sent.
    using FilterList = KyCallbackList<const uint8_t*, uint32_t, bool&>;

    KySessionMessageSender(uint8_t messageType, uint8_t target, uint32_t sendFlags);

    // Sends the message (its header gives its size), or without one a message
    // of this sender's type with only a header and zeroed body, to the given
    // player, or to all without one (to the host for kTargetHost). False when
    // nothing was sent; otherwise what the session manager answers.
    bool Send(const uint8_t* message, IKyNetPlayer* player);

    FilterList& GetFilters() { return m_filters; }

    // Sending as this local user only while its network player is local; -1: any.
    int32_t m_localUserIndex = -1;
    float m_lastInterval = 0.0f;
    float m_interval = 1.0f;

private:
    FilterList m_filters;
    uint8_t m_target;
    uint8_t m_messageType;
    uint32_t m_sendFlags;
};
