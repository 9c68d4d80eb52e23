/*
 * Runs one profile exchange between the peers of a session as a polled state machine. Begin clears
 * the flags and registers a profile listener and a message handler; these mark what has arrived,
 * and Update reads the marks, sends what is due and returns the state. A machine that lacks a
 * remote user's profile asks that user for it, a non-host that holds them all confirms this to the
 * host, and the host broadcasts the end once each remote user is confirmed. Configure must come
 * before Begin, and End takes the registrations back.
 */
#include "game/profile/KyGameUserProfileExchangeHandler.h"

#include "engine/core/KyLog.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyGameUserProfileSession_local.h"

namespace
{
constexpr uint32_t kExchangeSendFlags = 3;
constexpr int32_t kExchangeModeConfigured = 1;
using Handler = KyGameUserProfileExchangeHandler;
}  // namespace

KyGameUserProfileExchangeHandler::KyGameUserProfileExchangeHandler(KyGameUserManager* users,
                                                                   KyGameSessionManagerBase* session)
    : m_users(users), m_session(session)
{
}

KyGameUserProfileExchangeHandler::~KyGameUserProfileExchangeHandler()
{
    // Both registrations hold this object's address, so leaving them in place would let a later
    // profile or message call into a destroyed handler.
    if (m_registered)
        End();
}

// The id is written into each message sent and compared on receipt, so two peers hear each other
// only when both are configured with the same id.
void KyGameUserProfileExchangeHandler::Configure(uint8_t exchangeId)
{
    m_exchangeId = exchangeId;
    m_mode = kExchangeModeConfigured;
}

// Bytes 4 and 5 are where OnExchangeProfileEvent reads the event and the exchange id. Bytes 6 and
// 7 are zeroed because SendEvent hands in an uninitialised buffer, whose old stack content would
// otherwise be sent.
void KyGameUserProfileExchangeHandler::WriteMessage(uint8_t (&out)[kMessageSize], uint8_t event, uint8_t exchangeId)
{
    KyGameSessionMessageDefs::WriteHeader(out, kMessageType, kMessageSize);
    out[4] = event;
    out[5] = exchangeId;
    out[6] = 0;
    out[7] = 0;
}

bool KyGameUserProfileExchangeHandler::Begin()
{
    if (m_mode == -1)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameUserProfileExchangeHandler::Begin",
              "Handler has not been configured");
        return false;
    }
    // A repeated Begin ends the running exchange first, so that the listener and the handler are
    // not added twice.
    if (m_registered)
        End();
    m_confirmationTimer = 0.0f;
    m_allProfilesSent = m_migrationSent = m_allProfilesReceived = m_migrationReceived = false;
    // Kept so that Update can tell a machine that became host during the exchange from one that
    // hosted from the start.
    m_hostedAtStart = m_users != nullptr && m_users->IsLocalMachineHost();
    // End leaves the entries as they are, so marks and timers of an earlier exchange are dropped
    // here. This comes before the listener is added, as a profile arriving in between would lose
    // its mark.
    for (tEntry& entry : m_entries)
        entry = tEntry();
    if (m_users != nullptr)
        m_users->GetProfileReceivedListeners().Add(&Handler::OnProfileUpdatedEvent, this);
    if (m_session != nullptr && m_session->GetDispatcher() != nullptr)
        m_session->GetDispatcher()->AddHandler<Handler, &Handler::OnExchangeProfileEvent>(kMessageType, this);
    m_registered = true;
    return true;
}

// The mode and the exchange id survive, so Begin can follow again without a new Configure.
bool KyGameUserProfileExchangeHandler::End()
{
    if (m_users != nullptr)
        m_users->GetProfileReceivedListeners().Remove(&Handler::OnProfileUpdatedEvent, this);
    if (m_session != nullptr && m_session->GetDispatcher() != nullptr)
        m_session->GetDispatcher()->RemoveHandler<Handler, &Handler::OnExchangeProfileEvent>(kMessageType, this);
    m_registered = false;
    m_confirmationTimer = 0.0f;
    m_allProfilesSent = m_migrationSent = m_allProfilesReceived = m_migrationReceived = false;
    m_hostedAtStart = false;
    return true;
}

// Static entry for the listener list; self is the object pointer that Begin passed to Add.
void KyGameUserProfileExchangeHandler::OnProfileUpdatedEvent(void* self, KyGameUser* user)
{
    static_cast<Handler*>(self)->OnProfileUpdated(user);
}

void KyGameUserProfileExchangeHandler::OnProfileUpdated(KyGameUser* user)
{
    const int32_t index = m_users != nullptr ? m_users->GetGameUserIndex(user) : -1;
    // There are four entries, so an index outside 0 to 3 is logged instead of written. Without a
    // user manager the index is -1 and ends up there too.
    if (index >= 0 && index < 4)
        m_entries[index].received = true;
    else
        KyLog(kLogError, g_logChannelNetwork, "KyGameUserProfileExchangeHandler::OnProfileUpdated",
              "Profile was updated but user is not in session");
}

bool KyGameUserProfileExchangeHandler::OnExchangeProfileEvent(const uint8_t* message, IKyNetPlayer* from,
                                                              IKyNetPlayer*)
{
    // Outside input: only a whole exchange message of this exchange counts.
    if (message == nullptr || KyGameSessionMessageDefs::ReadSize(message) != kMessageSize)
    {
        KyLog(kLogError, g_logChannelNetwork, "KyGameUserProfileExchangeHandler::OnExchangeProfileEvent",
              "Dropped an exchange message of the wrong size");
        return true;
    }
    // A message of another exchange is dropped without a log. The test of m_users also covers the
    // cases below, which use it unchecked.
    if (m_mode != kExchangeModeConfigured || message[5] != m_exchangeId || m_users == nullptr)
        return true;
    const bool fromHost = from != nullptr && from->IsHost();
    switch (message[4])
    {
    case kEventAllPeersHaveAllProfiles:
        // Only the host's player speaks for the host.
        if (!m_users->IsHost() && fromHost)
        {
            KyLog(kLogStatus, g_logChannelNetwork, "KyGameUserProfileExchangeHandler::OnExchangeProfileEvent",
                  "Received message from host that all peers have all profiles");
            m_allProfilesReceived = true;
        }
        break;
    case kEventReceivedAllData:
    {
        KyLog(kLogStatus, g_logChannelNetwork, "KyGameUserProfileExchangeHandler::OnExchangeProfileEvent",
              "Received confirmation that peer received all data");
        const KyGameUser* sender = m_users->FindGameUserByNetworkPlayer(from);
        const KyNetPeerId* peer = sender != nullptr ? sender->GetPeerId() : nullptr;
        // One confirmation speaks for a whole peer: with users 1 and 2 on the same machine, a
        // single message confirms both entries. An unknown sender has no peer id, and the loop
        // does not run.
        for (int32_t i = 0; peer != nullptr && i < 4; ++i)
        {
            const KyGameUser* user = m_users->FindActiveGameUser(i);
            const KyNetPeerId* other = user != nullptr ? user->GetPeerId() : nullptr;
            if (other != nullptr && *other == *peer)
                m_entries[i].confirmed = true;
        }
        break;
    }
    case kEventSendLocalProfiles:
        KyLog(kLogStatus, g_logChannelNetwork, "KyGameUserProfileExchangeHandler::OnExchangeProfileEvent",
              "Sending local profiles to sender");
        // A requester on hold (a joiner) waits for these profiles before it
        // may play: it is answered like a user in play.
        KyGameUserProfileUtils::SendLocalProfilesToUser(m_users,
                                                        m_users->FindGameUserByNetworkPlayerIncludingOnHold(from));
        break;
    case kEventHostMigrated:
        if (!m_users->IsHost() && fromHost)
        {
            KyLog(kLogStatus, g_logChannelNetwork, "KyGameUserProfileExchangeHandler::OnExchangeProfileEvent",
                  "Received message from host that host migration occurred");
            m_migrationReceived = true;
        }
        break;
    default:
        break;
    }
    return true;
}

// An empty slot, a user without a network player and a local user all count as not remote, so
// Update does not wait for them.
bool KyGameUserProfileExchangeHandler::IsRemoteUser(int32_t index) const
{
    const KyGameUser* user = m_users != nullptr ? m_users->FindActiveGameUser(index) : nullptr;
    return user != nullptr && user->GetNetworkPlayer() != nullptr && !user->GetNetworkPlayer()->IsLocal();
}

// Update changes its flags and timers only when this returns true, so a failed send is tried again
// on the next update.
bool KyGameUserProfileExchangeHandler::SendEvent(uint8_t event, int32_t target, IKyNetPlayer* receiver)
{
    if (m_session == nullptr)
        return false;
    uint8_t message[kMessageSize];
    WriteMessage(message, event, m_exchangeId);
    switch (target)
    {
    case 1:  // to all, only as host
        return m_users != nullptr && m_users->IsHost() && m_session->BroadcastMessage(nullptr, message, kExchangeSendFlags);
    case 2:  // to the host
        return m_session->SendMessageToHost(nullptr, message, kExchangeSendFlags);
    default:  // to one player
        return receiver != nullptr && m_session->SendMessageToPlayer(nullptr, receiver, message, kExchangeSendFlags);
    }
}

// A result of 1 or 2 unregisters nothing; that is left to End. A host with remote users gets such
// a result once, on the update whose broadcast went out, and 0 afterwards because the sent flag
// stays set.
int32_t KyGameUserProfileExchangeHandler::Update(float dt)
{
    if (m_mode == -1)
        return -1;
    if (m_users == nullptr)
        return 1;
    bool anyRemote = false;
    for (int32_t i = 0; i < 4; ++i)
        anyRemote = anyRemote || IsRemoteUser(i);
    // With nobody left to exchange with, the exchange is over; the result still reports whether
    // this machine took over as host meanwhile.
    if (!anyRemote)
        return !m_hostedAtStart && m_users->IsLocalMachineHost() ? 2 : 1;
    const bool host = m_users->IsHost();
    if (!host)
    {
        // Checked before the migration flag, so when both messages arrived the exchange ends as a
        // normal one.
        if (m_allProfilesReceived)
            return 1;
        if (m_migrationReceived)
            return 2;
    }
    bool allReceived = true;
    for (int32_t i = 0; i < 4; ++i)
        allReceived = allReceived && (!IsRemoteUser(i) || m_entries[i].received);
    if (allReceived && host)
    {
        bool allConfirmed = true;
        for (int32_t i = 0; i < 4; ++i)
            allConfirmed = allConfirmed && (!IsRemoteUser(i) || m_entries[i].confirmed);
        if (allConfirmed)
        {
            // A machine that became host after Begin announces the migration in place of the
            // normal end, and both sides then finish with 2.
            if (!m_hostedAtStart && m_users->IsLocalMachineHost())
            {
                if (!m_migrationSent && SendEvent(kEventHostMigrated, 1, nullptr))
                {
                    m_migrationSent = true;
                    return 2;
                }
            }
            else if (!m_allProfilesSent && SendEvent(kEventAllPeersHaveAllProfiles, 1, nullptr))
            {
                m_allProfilesSent = true;
                return 1;
            }
        }
    }
    else if (allReceived)
    {
        // The confirmation repeats at each interval until the host's broadcast arrives, so a lost
        // one does not stall the exchange. The first goes out after a full interval.
        m_confirmationTimer += dt;
        if (m_confirmationTimer >= kConfirmationInterval && SendEvent(kEventReceivedAllData, 2, nullptr))
            m_confirmationTimer = 0.0f;
    }
    for (int32_t i = 0; i < 4; ++i)
    {
        if (!IsRemoteUser(i) || m_entries[i].received)
            continue;
        // Each missing profile has its own timer, and a host asks in the same way as any other
        // peer.
        m_entries[i].requestTimer += dt;
        if (m_entries[i].requestTimer >= kRequestInterval &&
            SendEvent(kEventSendLocalProfiles, 0, m_users->FindActiveGameUser(i)->GetNetworkPlayer()))
            m_entries[i].requestTimer = 0.0f;
    }
    return 0;
}
