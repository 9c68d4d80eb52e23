// The seats of session players and the on-hold arrangement: a player who
// joins a running session waits until every machine holds its profile. The
// host asks every second which on-hold profiles the others hold, lets a user
// in once all have confirmed it and has it kicked when it waits too long; the
// other machines answer, ask for missing profiles and follow the host's mask.
#include "engine/core/KyLog.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "net/session/IKyNetPlayer.h"

namespace
{
constexpr float kOnHoldRequestInterval = 1.0f;
constexpr float kOnHoldRemoteProfileInterval = 1.0f;
// A kick needs both times to have passed: this one on the user's own wait, and the tracking time
// below on the manager's shared clock.
constexpr float kOnHoldKickAfter = 15.0f;
constexpr float kOnHoldKickTrackingTime = 2.0f;
}  // namespace

// Local users are searched first and match by the network player's id or the platform user's, so
// one without a network player is still found. Remote users match by network player only, and one
// on hold is passed over. Null means that neither walk found the id.
KyGameUser* KyGameUserManager::FindGameUserByOnlineId(uint64_t id) const
{
    for (int32_t i = 0; i < GetCreatedUserCount(); ++i)
    {
        KyGameUser* user = GetLocalGameUser(i);
        if (user == nullptr)
            continue;
        const IKyNetPlayer* player = user->GetNetworkPlayer();
        if ((player != nullptr && player->GetOnlineId() == id) ||
            (user->GetPlatformUser() != nullptr && user->GetPlatformUser()->GetSteamId() == id))
            return user;
    }
    for (int32_t i = 0; i < GetCreatedUserCount(); ++i)
    {
        KyGameUser* user = Remote(i);
        if (user != nullptr && !user->IsOnHold() && user->GetNetworkPlayer() != nullptr &&
            user->GetNetworkPlayer()->GetOnlineId() == id)
            return user;
    }
    return nullptr;
}

// The lowest index at which GetGameUser has nobody, or -1 when all created places are taken.
int32_t KyGameUserManager::GetFirstFreeGameUserIndex() const
{
    for (int32_t i = 0; i < GetCreatedUserCount(); ++i)
        if (GetGameUser(i) == nullptr)
            return i;
    return -1;
}

// Takes the seat away from whoever holds it and hands that user back without one. Null means that
// the seat was already free.
KyGameUser* KyGameUserManager::TakeSessionIndex(int32_t index)
{
    KyGameUser* user = SearchSessionIndex(index, false);
    if (user != nullptr)
        user->SetSessionPlayerIndex(-1);
    return user;
}

int32_t KyGameUserManager::GetGameUserIndexIncludingOnHold(const KyGameUser* user) const
{
    // The null test belongs in the loop condition: a null user would otherwise equal the first
    // empty place and get a valid index.
    for (int32_t i = 0; user != nullptr && i < GetCreatedUserCount(); ++i)
        if (GetGameUser(i) == user)
            return i;
    return -1;
}

// The bits stand for session seats, not game user indices: with the users in seats 0 and 3 on hold
// the mask is 1 + 8 = 9. SetOnHoldUsers reads a mask with the same layout.
uint32_t KyGameUserManager::GetOnHoldMask() const
{
    uint32_t mask = 0;
    for (int32_t i = 0; i < GetCreatedUserCount(); ++i)
    {
        for (const KyGameUser* user : {Local(i), Remote(i)})
        {
            if (user == nullptr || !user->IsOnHold())
                continue;
            const int32_t index = user->GetSessionPlayerIndex();
            // A user without a seat has index -1, and shifting by a negative count or by 32 and
            // more is undefined, so both ends are tested.
            if (index >= 0 && index < 32)
                mask |= 1u << index;
        }
    }
    return mask;
}

int32_t KyGameUserManager::CountOnHoldLocalSessionUsers() const
{
    int32_t count = 0;
    for (int32_t i = 0; i < GetCreatedUserCount(); ++i)
    {
        const KyGameUser* user = Local(i);
        count += user != nullptr && user->GetSessionPlayerIndex() != -1 && user->IsOnHold() ? 1 : 0;
    }
    return count;
}

// The serial is left alone on purpose of the next period: it counts up from there, so answers to
// this period's requests cannot match it.
void KyGameUserManager::StopOnHoldTracking()
{
    m_onHoldTracking = false;
    m_onHoldRequestTimer = 0.0f;
    m_onHoldTrackingTime = 0.0f;
    m_onHoldStatusCount = 0;
}

void KyGameUserManager::UpdateOnHoldTracking(float dt)
{
    // Only seated remote users on hold keep the exchange going; local ones do not count here.
    int32_t waiting = 0;
    for (int32_t i = 0; i < GetCreatedUserCount(); ++i)
    {
        const KyGameUser* user = Remote(i);
        waiting += user != nullptr && user->GetSessionPlayerIndex() != -1 && user->IsOnHold() ? 1 : 0;
    }
    if (!IsLocalMachineHost())
    {
        // A machine that is not the host drops any host state, so nothing recorded earlier is left
        // if it takes the host's part again.
        StopOnHoldTracking();
        // The timer also runs while nobody waits. After five idle seconds, for example, the first
        // missing profile is asked for in the same frame. Only a request that was accepted sets it
        // back, so after a frame in which all of them failed the next frame tries again.
        m_remoteProfileTimer += dt;
        if (m_onHoldDelegates.m_requestRemoteProfile == nullptr || waiting == 0 ||
            m_remoteProfileTimer <= kOnHoldRemoteProfileInterval)
            return;
        // One test for the whole walk: a frame may ask for several profiles.
        for (int32_t i = 0; i < GetCreatedUserCount(); ++i)
        {
            KyGameUser* user = Remote(i);
            if (user == nullptr || user->GetSessionPlayerIndex() == -1 || !user->IsOnHold() || user->IsProfileReady())
                continue;
            if (m_onHoldDelegates.m_requestRemoteProfile(m_onHoldDelegates.m_object, user))
                m_remoteProfileTimer = 0.0f;
            else
                KyLog(kLogError, g_logChannelDefault, "KyGameUserManagerBase::UpdateOnHoldTracking",
                      "Failed to request remote profile");
        }
        return;
    }
    // This clock runs whenever the machine is host, also with nobody waiting. It is the time since
    // the last accepted kick request or the last stop, not the length of the current period.
    m_onHoldTrackingTime += dt;
    if (waiting == 0)
    {
        if (m_onHoldTracking)
            StopOnHoldTracking();
        return;
    }
    if (!m_onHoldTracking)
    {
        // A new period: answers of an earlier one no longer count. The first
        // request goes out one second from now.
        ++m_onHoldSerial;
        m_onHoldTracking = true;
        m_onHoldRequestTimer = 0.0f;
        return;
    }
    m_onHoldRequestTimer += dt;
    if (m_onHoldRequestTimer < kOnHoldRequestInterval)
        return;
    // The timer restarts from zero and drops the excess: with frames of 0.4 s a request goes out
    // at 1.2 s and the next one 1.2 s later. It restarts before the request is made, so a failed
    // one also waits a full interval.
    m_onHoldRequestTimer = 0.0f;
    if (m_onHoldDelegates.m_requestStatus == nullptr ||
        !m_onHoldDelegates.m_requestStatus(m_onHoldDelegates.m_object, m_onHoldSerial))
        KyLog(kLogError, g_logChannelDefault, "KyGameUserManagerBase::UpdateOnHoldTracking",
              "Failed to request on hold profile status of remote users");
}

// The other machines' half of the exchange. The serial goes back unchanged, since the host accepts
// an answer only under the serial of its current period.
void KyGameUserManager::HandleRequestOnHoldProfileStatusMessage(uint32_t serial)
{
    static const char* const kFunction = "KyGameUserManagerBase::HandleRequestOnHoldProfileStatusMessage";
    if (IsLocalMachineHost())
        return;
    if (m_onHoldDelegates.m_informStatus == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to inform host of on hold profile status");
        return;
    }
    // Here a bit stands for a game user index, unlike in GetOnHoldMask: ready profiles of the
    // on-hold users 1 and 2 give 2 + 4 = 6. The loop stops at 8 because the mask has eight bits.
    uint8_t mask = 0;
    for (int32_t i = 0; i < GetCreatedUserCount() && i < 8; ++i)
    {
        const KyGameUser* user = GetGameUser(i);
        if (user != nullptr && user->IsOnHold() && user->IsProfileReady())
            mask = uint8_t(mask | (1u << i));
    }
    if (!m_onHoldDelegates.m_informStatus(m_onHoldDelegates.m_object, serial, mask))
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to inform host of on hold profile status");
}

void KyGameUserManager::RecordOnHoldProfileStatus(const IKyNetPlayer* sender, uint32_t serial, uint8_t mask)
{
    // An answer counts only on the host, during a period and with that period's serial. A late
    // answer to an earlier period would otherwise confirm a user whom it was not about.
    if (sender == nullptr || !IsLocalMachineHost() || !m_onHoldTracking || serial != m_onHoldSerial)
        return;
    for (uint32_t i = 0; i < m_onHoldStatusCount; ++i)
    {
        // A newer answer replaces the sender's whole mask, so a profile confirmed before can
        // become unconfirmed again. It also keeps each sender to one entry.
        if (m_onHoldStatus[i].m_sender == sender)
        {
            m_onHoldStatus[i].m_mask = mask;
            return;
        }
    }
    // A period sees at most four remote players; a sender beyond the table is
    // not recorded rather than written past its end.
    if (m_onHoldStatusCount >= kOnHoldStatusEntries)
        return;
    m_onHoldStatus[m_onHoldStatusCount++] = {sender, mask};
}

void KyGameUserManager::ForgetOnHoldProfileStatus(const IKyNetPlayer* sender)
{
    for (uint32_t i = 0; i < m_onHoldStatusCount; ++i)
    {
        if (m_onHoldStatus[i].m_sender != sender)
            continue;
        // The later entries move down by one, so the first m_onHoldStatusCount entries stay the
        // valid ones, in the order they came.
        for (uint32_t j = i + 1; j < m_onHoldStatusCount; ++j)
            m_onHoldStatus[j - 1] = m_onHoldStatus[j];
        --m_onHoldStatusCount;
        return;
    }
}

// True when every seated remote user with a network player has sent a mask with this user's bit.
// The user asked about is not left out, so its own machine must answer too. For index 2 the bit is
// 4: a mask of 6 confirms it, a mask of 3 does not.
bool KyGameUserManager::IsOnHoldProfileConfirmed(int32_t gameUserIndex) const
{
    if (gameUserIndex < 0)
        return true;
    if (!m_onHoldTracking)
        return false;
    // Index 8 and above has no bit in the eight-bit mask. Its bit is 0, so no answer can confirm
    // it.
    const uint32_t bit = gameUserIndex < 8 ? 1u << gameUserIndex : 0u;
    for (int32_t i = 0; i < GetCreatedUserCount(); ++i)
    {
        const KyGameUser* user = Remote(i);
        // Users without a seat or a network player are skipped: no answer could be matched to
        // them, and waiting for one would block the others.
        if (user == nullptr || user->GetSessionPlayerIndex() == -1 || user->GetNetworkPlayer() == nullptr)
            continue;
        bool confirmed = false;
        for (uint32_t e = 0; e < m_onHoldStatusCount && !confirmed; ++e)
            confirmed = m_onHoldStatus[e].m_sender == user->GetNetworkPlayer() && (m_onHoldStatus[e].m_mask & bit) != 0;
        if (!confirmed)
            return false;
    }
    return true;
}

// For the host alone. The method does not test for this itself, and elsewhere it would lift flags
// that the host's mask had set.
void KyGameUserManager::ResolveOnHoldUsers()
{
    for (int32_t i = 0; i < GetCreatedUserCount(); ++i)
    {
        KyGameUser* local = Local(i);
        // Local users never stay on hold on the host.
        if (local != nullptr && local->GetSessionPlayerIndex() != -1 && local->IsOnHold())
            local->SetOnHold(false);
        KyGameUser* remote = Remote(i);
        if (remote == nullptr || remote->GetSessionPlayerIndex() == -1 || !remote->IsOnHold() ||
            !remote->IsProfileReady())
            continue;
        // The kick call stands last in its condition because it has an effect: it is made only
        // after both times have passed. With 16 s of waiting but 1.5 s on the shared clock nothing
        // happens yet. If the call returns false the clock runs on, and the next pass can try
        // again.
        if (IsOnHoldProfileConfirmed(GetGameUserIndexIncludingOnHold(remote)))
            remote->SetOnHold(false);
        // The wait that can end in a kick counts from the moment the host
        // holds the profile: a joiner still busy with its join (a slow start,
        // a loaded machine) has not sent it and cannot have been confirmed.
        else if (remote->GetTimeOnHoldWithProfile() > kOnHoldKickAfter && m_onHoldTrackingTime > kOnHoldKickTrackingTime &&
                 m_onHoldDelegates.m_kickUser != nullptr &&
                 m_onHoldDelegates.m_kickUser(m_onHoldDelegates.m_object, remote))
            m_onHoldTrackingTime = 0.0f;  // at most one kick request every 2 s
    }
}

// Makes the flags match the mask in both directions: a mask of 9 puts seats 0 and 3 on hold and
// releases users in the other seats.
void KyGameUserManager::SetOnHoldUsers(uint32_t mask)
{
    static const char* const kFunction = "KyGameUserManagerBase::SetOnHoldUsers";
    const int32_t count = GetCreatedUserCount();
    for (int32_t p = 0; p < count; ++p)
    {
        // Seats from 32 up have no bit, so they count as not on hold; the test also keeps the
        // shift defined.
        const bool wanted = p < 32 && (mask & (1u << p)) != 0;
        for (int32_t i = 0; i < count; ++i)
        {
            KyGameUser* found = nullptr;
            bool local = true;
            if (Local(i) != nullptr && Local(i)->GetSessionPlayerIndex() == p)
                found = Local(i);
            else if (Remote(i) != nullptr && Remote(i)->GetSessionPlayerIndex() == p)
            {
                found = Remote(i);
                local = false;
            }
            if (found == nullptr)
                continue;
            // SetOnHold is called only on a change, so repeating the same mask neither logs nor
            // touches a user.
            if (found->IsOnHold() != wanted)
            {
                const char* text = local ? (wanted ? "Setting local user with game user index %u on hold flag"
                                                   : "Clearing local user with game user index %u on hold flag")
                                         : (wanted ? "Setting remote user with game user index %u on hold flag"
                                                   : "Clearing remote user with game user index %u on hold flag");
                KyLog(kLogStatus, g_logChannelDefault, kFunction, text, uint32_t(p));
                found->SetOnHold(wanted);
            }
            // The first user found in the seat ends the search, with the local one preferred where
            // both share a place.
            break;
        }
    }
}
