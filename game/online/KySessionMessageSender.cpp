/*
 * Decides whether one message may leave this machine and hands it to the session manager. Send
 * runs a chain of checks from cheap to costly (services, session, remote players, local user,
 * target), then settles on the bytes to send, lets the filters veto them and picks one of three
 * delivery routes. A failed check ends the call with false before a filter sees anything.
 */
#include "game/online/KySessionMessageSender.h"

#include "engine/core/KyAssert.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameUserManagerBase.h"

KySessionMessageSender::KySessionMessageSender(uint8_t messageType, uint8_t target, uint32_t sendFlags)
    : m_target(target), m_messageType(messageType), m_sendFlags(sendFlags)
{
}

bool KySessionMessageSender::Send(const uint8_t* message, IKyNetPlayer* player)
{
    const KyGameServices& services = KyGameServices::Get();
    const KyGameUserManagerBase* users = services.m_userManager;
    if (users == nullptr || m_target == kTargetNobody)
        return false;
    // Copied before the session checks, so it also changes on calls that end up sending nothing.
    m_lastInterval = m_interval;

    KyGameSessionManagerBase* session = services.m_sessionManager;
    if (session == nullptr || !session->IsNetworkSessionActive())
        return false;
    if (users->HasNoRemotePlayers())
        return false;
    // An index that has no active user passes; only a user whose network player is not local stops
    // the send.
    if (m_localUserIndex >= 0)
    {
        const KyGameUserBase* user = users->GetActiveGameUser(m_localUserIndex);
        if (user != nullptr && !user->IsNetPlayerLocal())
            return false;
    }
    if ((m_target == kTargetAllIfHost && !users->IsHost()) || (m_target == kTargetHost && users->IsHost()))
        return false;

    // A message of the type's default size, all zero after its header, when none is given.
    uint8_t headerOnly[KyGameSessionMessageDefs::kLargestDefaultSize] = {};
    uint32_t size = 0;
    if (message != nullptr)
    {
        size = KyGameSessionMessageDefs::ReadSize(message);
        KY_ASSERT(size >= KyGameSessionMessageDefs::kHeaderSize);
        if (size < KyGameSessionMessageDefs::kHeaderSize)
            return false;
    }
    else
    {
        size = KyGameSessionMessageDefs::GetMessageSize(m_messageType);
        // The buffer lives on this stack frame, so message stays valid until the session call
        // below returns.
        KyGameSessionMessageDefs::WriteHeader(headerOnly, m_messageType, size);
        message = headerOnly;
    }

    bool allowed = true;
    m_filters.Invoke(message, size, allowed);
    if (!allowed)
        return false;

    // Tested before player, so a given player is ignored for this target.
    if (m_target == kTargetHost)
        return session->SendMessageToHost(nullptr, message, m_sendFlags);
    if (player != nullptr)
        return session->SendMessageToPlayer(nullptr, player, message, m_sendFlags);
    return session->BroadcastMessage(nullptr, message, m_sendFlags);
}
