/*
 * Answers questions about users, voice and the network session by asking the game manager, the
 * user manager and the session manager of the game services, with a fixed fallback when one of
 * them is absent. Incoming messages pass from the dispatcher to a record in m_pauseHandlers, whose
 * static function looks up the sender and calls the subscribed handler. Override package steps are
 * passed on to the listeners, and the active package number changes only at the last step.
 */
#include "game/flow/KyGameSessionHost.h"

#include <algorithm>

#include "engine/core/KyAssert.h"
#include "engine/core/KyLog.h"
#include "engine/core/PlatformKyNetVoice.h"
#include "engine/input/KyGameUserBase.h"
#include "game/actors/KyGameServices.h"
#include "game/flow/KyGameManager.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"

// Both pointers are borrowed and may be null. They are kept for the host's lifetime and not
// deleted, so the objects must outlive it.
KyGameSessionHost::KyGameSessionHost(const KyGameManager* game, KyGameUserManagerBase* users)
    : m_game(game), m_users(users)
{
}

// No game, or no play mode chosen yet (-1): play mode 0.
uint32_t KyGameSessionHost::GetPlayMode() const
{
    // The sign is tested before the cast: -1 cast directly would come out as 4294967295.
    return m_game != nullptr && m_game->GetPlayMode() > 0 ? uint32_t(m_game->GetPlayMode()) : 0u;
}

// Local slots number the local users in user-slot order.
int32_t KyGameSessionHost::GetNumLocalUsers() const
{
    if (m_users == nullptr)
        return 0;
    int32_t count = 0;
    for (const KyGameUserBase* user : m_users->m_users)
        if (user != nullptr && user->m_local)
            ++count;
    return count;
}

int32_t KyGameSessionHost::GetNumUserSlots() const { return m_users != nullptr ? m_users->GetUserCount() : 0; }

// Counts only local users, so a slot is not an index into m_users. With remote, A, null, B in the
// list, slot 0 gives A, slot 1 gives B and slot 2 gives null.
KyGameUserBase* KyGameSessionHost::GetLocalGameUser(int32_t slot) const
{
    if (m_users == nullptr || slot < 0)
        return nullptr;
    int32_t local = 0;
    for (KyGameUserBase* user : m_users->m_users)
    {
        if (user == nullptr || !user->m_local)
            continue;
        if (local++ == slot)
            return user;
    }
    return nullptr;
}

KyGameUserBase* KyGameSessionHost::GetActiveGameUser(int32_t index) const
{
    // The limit is the count GetNumUserSlots reports, so a caller can loop up to that number; an
    // index outside it gives null.
    if (m_users == nullptr || index < 0 || index >= m_users->GetUserCount())
        return nullptr;
    return m_users->GetActiveGameUser(index);
}

// The inverse of GetLocalGameUser: it must skip the same entries, or the two would disagree on
// slot numbers. With remote, A, null, B in the list, B gives 1.
int32_t KyGameSessionHost::GetLocalSlotOfUser(const KyGameUserBase* user) const
{
    if (m_users == nullptr || user == nullptr || !user->m_local)
        return -1;
    int32_t local = 0;
    for (const KyGameUserBase* candidate : m_users->m_users)
    {
        if (candidate == nullptr || !candidate->m_local)
            continue;
        if (candidate == user)
            return local;
        ++local;
    }
    // Reached by a user marked local that is not in the manager's list.
    return -1;
}

bool KyGameSessionHost::GetPlatformUserId(const KyGameUserBase*, uint64_t& id) const
{
    // The base users know whether they have a platform user, not its id.
    id = 0;
    return false;
}

int32_t KyGameSessionHost::GetSessionPlayerIndex(const KyGameUserBase* user) const
{
    return user != nullptr ? user->GetSessionPlayerIndex() : -1;
}

bool KyGameSessionHost::GetNetworkPlayer(const KyGameUserBase*, uint64_t& onlineId, bool& isLocal) const
{
    // No online id is known for a base user: it counts as having no network player.
    onlineId = 0;
    isLocal = true;
    return false;
}

bool KyGameSessionHost::IsVoiceChatAvailable() const
{
    // The instance is tested first, so the enabled flag is not asked for when there is no voice
    // system.
    return PlatformKyNetVoice::GetInstance() != nullptr && PlatformKyNetVoice::IsVoiceEnabled();
}

void KyGameSessionHost::SetPlayerMuting(uint64_t, bool)
{
    // The voice system plays no remote voices yet: there is nobody to mute.
}

void KyGameSessionHost::SetVoiceChatEnabled(bool enabled) { PlatformKyNetVoice::SetVoiceEnabled(enabled); }

void KyGameSessionHost::SetPushToTalk(bool enabled) { PlatformKyNetVoice::SetPushToTalk(enabled); }

bool KyGameSessionHost::IsNetworkHost() const { return m_users != nullptr && m_users->IsHost(); }

bool KyGameSessionHost::IsNetworkSessionActive() const
{
    const KyGameSessionManagerBase* session = KyGameServices::Get().m_sessionManager;
    return session != nullptr && session->IsNetworkSessionActive();
}

void KyGameSessionHost::SetSessionPaused(bool paused)
{
    // Only a session with a replication manager has a session-wide pause.
    if (KyGameServices::Get().m_replicationManager == nullptr)
        return;
    m_sessionPaused = paused;
}

// The buffer length is compared with the header size before ReadSize runs, so the size field is
// read only from a buffer that holds a whole header.
void KyGameSessionHost::SendMessage(const uint8_t* message, uint32_t size, int32_t target, uint32_t sendFlags)
{
    KyGameSessionManagerBase* session = KyGameServices::Get().m_sessionManager;
    // The header's size field says what goes out; a shorter buffer is refused.
    if (session == nullptr || message == nullptr || size < KyGameSessionMessageDefs::kHeaderSize ||
        KyGameSessionMessageDefs::ReadSize(message) > size)
        return;
    if (target == 0)
        session->BroadcastMessage(nullptr, message, sendFlags);
}

void KyGameSessionHost::AddMessageHandler(uint8_t type, void* object, MessageHandler handler)
{
    KY_ASSERT_GAME_THREAD();
    // Subscribing the same type, object and handler again changes nothing, so one removal is
    // enough to end the subscription.
    for (const PauseHandler& entry : m_pauseHandlers)
        if (entry.m_type == type && entry.m_object == object && entry.m_handler == handler)
            return;
    // The record's address is what the dispatcher is given, so the record must be in the list
    // first. A std::list keeps that address when other records come and go; a vector could move
    // it.
    m_pauseHandlers.push_back({this, type, object, handler});
    // When the dispatcher refuses the handler the record is taken out again, so the list holds
    // only subscribed records.
    if (!m_dispatcher.AddHandler(type, &m_pauseHandlers.back(), &KyGameSessionHost::DispatchToPauseHandler))
        m_pauseHandlers.pop_back();
}

void KyGameSessionHost::RemoveMessageHandler(uint8_t type, void* object, MessageHandler handler)
{
    KY_ASSERT_GAME_THREAD();
    for (auto it = m_pauseHandlers.begin(); it != m_pauseHandlers.end(); ++it)
    {
        if (it->m_type != type || it->m_object != object || it->m_handler != handler)
            continue;
        // A dispatch under way skips the record from now on without reading it.
        m_dispatcher.RemoveHandler(type, &*it, &KyGameSessionHost::DispatchToPauseHandler);
        // Erased only after the dispatcher has let go of the address; the other way round it would
        // hold a pointer to a freed record.
        m_pauseHandlers.erase(it);
        return;
    }
}

bool KyGameSessionHost::DispatchToPauseHandler(void* record, const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    const PauseHandler& entry = *static_cast<const PauseHandler*>(record);
    // The dispatcher checked that the bytes cover the size the header names.
    const uint32_t size = KyGameSessionMessageDefs::ReadSize(message);
    // The lookup by network player needs the derived manager. With any other manager, or none, the
    // sender stays unknown.
    const KyGameUserManager* users = dynamic_cast<const KyGameUserManager*>(entry.m_host->m_users);
    const KyGameUser* sender = users != nullptr ? users->FindGameUserByNetworkPlayerIncludingOnHold(from) : nullptr;
    // A message from an unknown sender is still delivered, with a null peer id, so handlers must
    // accept null. The record is not read once the handler has started, so a handler can remove
    // its own subscription.
    return entry.m_handler(entry.m_object, message, size, sender != nullptr ? sender->GetPeerId() : nullptr);
}

void KyGameSessionHost::ApplyOverridePackage(int32_t context, int32_t packageId, int32_t step)
{
    static const char* const kFunction = "KyGameSessionManager::ApplyOverridePackage";
    const int32_t previous = m_activeOverridePackage.load();
    // The active number changes only at step 3, so with 0 active, steps 1, 2 and 3 for package 7
    // all pass. Afterwards any step for 7 is ignored.
    if (step < 1 || step > 3 || packageId == previous)
        return;
    if (step == 1)
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Preparing to apply override package %u (previously %u)",
              uint32_t(packageId), uint32_t(previous));
    else if (step == 2)
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Applying override package %u (previously %u)",
              uint32_t(packageId), uint32_t(previous));
    else
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction,
              "Completing application of override package %u (previously %u)", uint32_t(packageId),
              uint32_t(previous));
        // Stored before the listeners run, so a listener called for step 3 already reads the new
        // number from GetActiveOverridePackage.
        m_activeOverridePackage.store(packageId);
    }
    // Listeners run on the thread that announces the step. The vector is walked directly, so a
    // listener must not add or remove listeners during the call.
    for (const PackageListener& listener : m_packageListeners)
        listener.m_listener(listener.m_object, context, packageId, step);
}

void KyGameSessionHost::AddOverridePackageListener(void* object, OverridePackageListener listener)
{
    for (const PackageListener& entry : m_packageListeners)
        if (entry.m_object == object && entry.m_listener == listener)
            return;
    m_packageListeners.push_back({object, listener});
}

void KyGameSessionHost::RemoveOverridePackageListener(void* object, OverridePackageListener listener)
{
    // A pair that was not added leaves the list unchanged, and the remaining listeners keep their
    // calling order.
    m_packageListeners.erase(std::remove_if(m_packageListeners.begin(), m_packageListeners.end(),
                                            [&](const PackageListener& entry) {
                                                return entry.m_object == object && entry.m_listener == listener;
                                            }),
                             m_packageListeners.end());
}
