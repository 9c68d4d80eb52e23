/*
 * Saves changed user profiles from a per-frame update or, for a caller that must wait, from a
 * blocking loop over the same steps. UpdateSave picks a user, asks the profile manager to start
 * the save and stamps that user's entry. UpdateInProgressSaves later polls the manager and either
 * turns the stamp into the last saved one or queues the user for a retry. The entries, the forced
 * list and the failure notices are shared under m_lock. The private helpers that read or edit the
 * forced list take no lock, so their callers must hold it.
 */
#include "game/profile/KyGameUserProfileMonitor.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/core/KyLog.h"
#include "game/profile/KyGameUserProfileManager_local.h"
#include "engine/resource/storage/KyStorageManager.h"
#include "game/online/KyGameplayQueries.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "game/profile/KyGameUserProfileManager.h"
#include "game/profile/KyProfileTickSource.h"

namespace
{
constexpr uint32_t kProfileMonitorSurveyBit = 0x10000;
}

// The pointers are kept and not owned, so the objects behind them must outlive the monitor.
KyGameUserProfileMonitor::KyGameUserProfileMonitor(KyGameUserManager* users, KyGameUserProfileManager* profiles,
                                                   KyGamePreferencesManager* preferences, IKyProfileTickSource* clock,
                                                   const KyGameplayQueries* queries, KyStorageManager* storage)
    : m_users(users),
      m_profiles(profiles),
      m_preferences(preferences),
      m_clock(clock),
      m_queries(queries),
      m_storage(storage != nullptr ? storage : KyStorageManager::GetInstance())
{
}

// Without a clock the stamp stays zero, which is later than no other stamp.
KyGameUserProfileMonitor::tStamp KyGameUserProfileMonitor::Now() const
{
    tStamp now;
    if (m_clock != nullptr)
    {
        now.ticks = m_clock->GetProfileTickCount();
        now.seconds = m_clock->GetSecondsSinceTickStart();
    }
    return now;
}

uint32_t KyGameUserProfileMonitor::PlayMode() const { return m_queries != nullptr ? m_queries->GetPlayMode() : 0; }

void KyGameUserProfileMonitor::Update(float)
{
    // A flush lifts the rest time. Since a pass starts one save at most, flushing several users
    // takes several updates, and flush mode lasts until HasPendingSaves finds nothing left,
    // retries of failed saves included.
    UpdateSave(!m_normalMode);
    UpdateInProgressSaves();
    if (!m_normalMode && !HasPendingSaves())
        m_normalMode = true;
}

void KyGameUserProfileMonitor::SetAutoSaveEnabled(bool enabled)
{
    KyScopedLock lock(m_lock);
    m_autoSave = enabled;
}

void KyGameUserProfileMonitor::RequestFlush()
{
    KyScopedLock lock(m_lock);
    m_normalMode = false;
}

bool KyGameUserProfileMonitor::IsForced(int32_t index) const
{
    return std::find(m_forced.begin(), m_forced.end(), index) != m_forced.end();
}

void KyGameUserProfileMonitor::RemoveForced(int32_t index)
{
    m_forced.erase(std::remove(m_forced.begin(), m_forced.end(), index), m_forced.end());
}

// False also covers a user who is already queued, so it does not mean that no save will come. True
// means queued, not saved: UpdateSave checks the user again and may drop it.
bool KyGameUserProfileMonitor::ForceSave(int32_t gameUserIndex)
{
    KyScopedLock lock(m_lock);
    if (PlayMode() == 1 || m_users == nullptr)
        return false;
    KyGameUser* user = m_users->FindActiveGameUser(gameUserIndex);
    if (user == nullptr ||
        (user->GetPlatformUser() != nullptr && (user->GetPlatformUser()->GetGuestRestrictions() & 1u) != 0) ||
        IsForced(gameUserIndex))
        return false;
    m_forced.push_back(gameUserIndex);
    return true;
}

// localSlot is meaningful only when the result is true; it can hold a valid slot even when the
// last test fails.
bool KyGameUserProfileMonitor::CanSave(int32_t index, int32_t& localSlot) const
{
    localSlot = -1;
    KyGameUser* user = m_users != nullptr ? m_users->FindActiveGameUser(index) : nullptr;
    if (user == nullptr || user->m_profile == nullptr || !user->m_profile->IsValid())
        return false;
    if (user->GetPlatformUser() != nullptr && (user->GetPlatformUser()->GetGuestRestrictions() & 1u) != 0)
        return false;
    localSlot = m_users->GetLocalSlotOfUser(user);
    // A profile the profile manager never loaded or made for a save slot (a
    // player seated straight into a level plays a fresh one) has no file to
    // be saved to.
    return localSlot >= 0 && (m_profiles == nullptr || m_profiles->HoldsSavableProfile(localSlot));
}

// CanSave has already proved that the user exists, so the second lookup is used without a null
// test. A user with no network player counts as playing here.
bool KyGameUserProfileMonitor::CanStartSave(int32_t index) const
{
    int32_t localSlot = -1;
    if (!CanSave(index, localSlot))
        return false;
    const KyGameUser* user = m_users->FindActiveGameUser(index);
    return user->GetPlatformUser() != nullptr && (user->GetNetworkPlayer() == nullptr || user->IsNetPlayerLocal());
}

void KyGameUserProfileMonitor::DropUnsavableForcedUsers()
{
    // The position advances only when nothing is erased, because erasing moves the next element
    // into place: with 0, 2, 3 queued and 2 dropped at position 1, user 3 is tested at position 1
    // next.
    for (size_t i = 0; i < m_forced.size();)
    {
        const int32_t index = m_forced[i];
        // An index outside 0 to 3 has no entry and is never reached by the loop in UpdateSave, so
        // keeping it would leave HasPendingSaves true for good.
        if (index < 0 || index >= 4 || !CanStartSave(index))
            m_forced.erase(m_forced.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
}

void KyGameUserProfileMonitor::UpdateSave(bool force)
{
    KyScopedLock lock(m_lock);
    // With autosave off, forced users are still served.
    if (!m_autoSave && m_forced.empty())
        return;
    if (PlayMode() == 1 || m_clock == nullptr || m_users == nullptr || m_profiles == nullptr || m_profiles->IsBusy())
        return;
    DropUnsavableForcedUsers();
    const tStamp now = Now();
    // Capped at 4, the size of m_entries.
    const int32_t count = std::min(m_users->GetUserCount(), 4);
    for (int32_t i = 0; i < count; ++i)
    {
        tEntry& entry = m_entries[i];
        int32_t localSlot = -1;
        // The retry tick holds back forced users too. After a failure at tick 500 it is 560, so
        // the user is skipped through 559 and tried again at 560.
        if (entry.inProgress || !CanSave(i, localSlot) || now.ticks < entry.retryTick)
            continue;
        KyGameUser* user = m_users->FindActiveGameUser(i);
        const KyGameUserProfile& profile = *user->m_profile;
        if (!IsForced(i))
        {
            if (!m_autoSave)
                continue;
            const tStamp changed{profile.GetChangeTick(), profile.GetChangeSeconds()};
            // The comparison below is strict. A change at tick 1000, 0.5 seconds in, rests until
            // 1060 and 0.5, so a save may start at 1060 and 0.6 but not at exactly 1060 and 0.5.
            // With force, the clock need only have moved past the change itself, which keeps the
            // start stamp later than the change it covers.
            const tStamp rested{changed.ticks + (force ? 0 : kRestTicks), changed.seconds};
            if (!changed.IsLaterThan(entry.lastSaved) || !now.IsLaterThan(rested))
                continue;
        }
        // Preferences go first and use up this pass. The profile is not marked as saved and a
        // forced user stays queued, so a later pass, finding the preferences already up to date,
        // goes on to the profile. A true result also guarantees the platform user read below.
        if (CheckUpdateGlobalUserPreferences(i))
        {
            PlatformUser* platformUser = user->GetPlatformUser();
            KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfileMonitor::UpdateSave",
                  "Saving global user preferences for %s", platformUser->GetDisplayName());
            m_profiles->RequestSaveGlobalUserPreferences(platformUser->GetSteamId());
            return;
        }
        // A refused request leaves a forced user on the list, and the loop moves on so that the
        // next user can still start in this pass.
        if (!m_profiles->RequestSaveProfile(localSlot, true))
        {
            KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfileMonitor::UpdateSave",
                  "Failed to start saving profile for game user %d", i);
            // Not again on the next frame: after the rest time.
            entry.retryTick = now.ticks + kRestTicks;
            continue;
        }
        KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfileMonitor::UpdateSave",
              "Start saving profile for game user %d", i);
        // The start time is kept, not the end time. If a save starts at tick 2000, the profile
        // changes at 2010 and the save ends at 2030, the last saved stamp becomes 2000 and the
        // change at 2010 still counts as unsaved.
        entry.saving = now;
        entry.inProgress = true;
        // Leaving the list at the start lets ForceSave queue the same user again while this save
        // runs.
        RemoveForced(i);
        return;
    }
}

// Edits the preferences in place and returns true only if a value flipped. Each flip goes one way,
// so a repeated call with the same profile and preferences returns false; otherwise UpdateSave
// would keep saving preferences and never reach the profile.
bool KyGameUserProfileMonitor::CheckUpdateGlobalUserPreferences(int32_t index)
{
    KyGameUser* user = m_users->FindActiveGameUser(index);
    if (user == nullptr || user->m_profile == nullptr || user->GetPlatformUser() == nullptr || m_preferences == nullptr)
        return false;
    KyGamePreferences* preferences = m_preferences->GetUserPreferences(user->GetPlatformUser()->GetSteamId());
    if (preferences == nullptr)
        return false;
    const KyGameUserProfile& profile = *user->m_profile;
    bool changed = false;
    if (profile.m_tutorialLevelCompleted != 0 && preferences->m_enableSkipTutorialPrompt == 0)
    {
        preferences->m_enableSkipTutorialPrompt = 1;
        changed = true;
    }
    // The survey menu marks the profiles of the players who answered it.
    if ((profile.m_miscFlags & kProfileMonitorSurveyBit) != 0 && preferences->m_enableOnlineBeta8Survey != 0)
    {
        preferences->m_enableOnlineBeta8Survey = 0;
        changed = true;
    }
    return changed;
}

void KyGameUserProfileMonitor::UpdateInProgressSaves()
{
    KyScopedLock lock(m_lock);
    if (m_clock == nullptr || m_users == nullptr || m_profiles == nullptr)
        return;
    for (int32_t i = 0; i < 4; ++i)
    {
        tEntry& entry = m_entries[i];
        if (!entry.inProgress)
            continue;
        KyGameUser* user = m_users->FindActiveGameUser(i);
        const int32_t localSlot = user != nullptr ? m_users->GetLocalSlotOfUser(user) : -1;
        const int32_t state = localSlot >= 0 ? m_profiles->GetProfileState(localSlot) : -1;
        // The user or its local slot is gone, or the manager reports -1. Tracking ends without
        // touching the last saved stamp, queuing a retry or raising a notice, so a wait does not
        // hang on this entry.
        if (state == -1)
        {
            entry.inProgress = false;
            continue;
        }
        // Any other nonzero state leaves the entry in progress for the next poll.
        if (state != 0)
            continue;
        entry.inProgress = false;
        if (m_profiles->GetSaveStatus(localSlot) == 0)
        {
            entry.lastSaved = entry.saving;
            KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfileMonitor::UpdateInProgressSaves",
                  entry.failing ? "Successfully saved profile for game user %d after failed saves"
                                : "Successfully saved profile for game user %d",
                  i);
            entry.failing = false;
            continue;
        }
        // Not saved: the profile stays pending (forced, so that an unchanged
        // profile is written too) and is tried again after the rest time. The
        // first failure of a run of them is told, in the log and on screen;
        // the tries after it are not (storage that stays full or read-only
        // would repeat the line every second).
        if (!entry.failing)
        {
            KyLog(kLogError, g_logChannelDefault, "KyGameUserProfileMonitor::UpdateInProgressSaves",
                  "Failed to save profile for game user %d: the last saved profile is kept, and the save is tried "
                  "again every %llu ticks until it succeeds",
                  i, static_cast<unsigned long long>(kRestTicks));
            entry.failing = true;
            m_failureNotices.push_back(i);
        }
        m_profiles->ClearSaveStatusError(localSlot);
        entry.retryTick = Now().ticks + kRestTicks;
        // The user left the list when the save started, but ForceSave may have queued it again
        // since; the test keeps it from being listed twice.
        if (!IsForced(i))
            m_forced.push_back(i);
    }
}

// The swap empties the member list under the lock, so each notice is handed out once.
std::vector<int32_t> KyGameUserProfileMonitor::TakeSaveFailureNotices()
{
    KyScopedLock lock(m_lock);
    std::vector<int32_t> notices;
    notices.swap(m_failureNotices);
    return notices;
}

// Ignores both the autosave setting and the rest time. The returned list also names changed users
// who were already forced.
std::vector<int32_t> KyGameUserProfileMonitor::ForceSaveChangedProfiles()
{
    KyScopedLock lock(m_lock);
    std::vector<int32_t> forced;
    if (PlayMode() == 1 || m_users == nullptr)
        return forced;
    for (int32_t i = 0; i < 4; ++i)
    {
        int32_t localSlot = -1;
        if (!CanSave(i, localSlot))
            continue;
        const KyGameUserProfile& profile = *m_users->FindActiveGameUser(i)->m_profile;
        const tStamp changed{profile.GetChangeTick(), profile.GetChangeSeconds()};
        const tEntry& entry = m_entries[i];
        // A save in progress holds the profile as it stood when it began.
        const tStamp& saved = entry.inProgress && entry.saving.IsLaterThan(entry.lastSaved) ? entry.saving
                                                                                         : entry.lastSaved;
        // With a save running since tick 2000 and the last one stamped 1500, a change at 1800 is
        // covered and one at 2010 is forced. Should the running save fail, UpdateInProgressSaves
        // queues the user itself.
        if (!changed.IsLaterThan(saved))
            continue;
        if (!IsForced(i))
            m_forced.push_back(i);
        forced.push_back(i);
    }
    return forced;
}

// Not a pure query: it first drops forced users that can no longer be saved.
bool KyGameUserProfileMonitor::HasPendingSaves()
{
    KyScopedLock lock(m_lock);
    DropUnsavableForcedUsers();
    if (!m_forced.empty())
        return true;
    if (PlayMode() == 1 || m_users == nullptr)
        return false;
    const tStamp now = Now();
    for (int32_t i = 0; i < 4; ++i)
    {
        const tEntry& entry = m_entries[i];
        if (entry.inProgress)
            return true;
        if (!m_autoSave || !CanStartSave(i))
            continue;
        const KyGameUserProfile& profile = *m_users->FindActiveGameUser(i)->m_profile;
        const tStamp changed{profile.GetChangeTick(), profile.GetChangeSeconds()};
        // Matches the test UpdateSave makes with force set. A change stamped at exactly the
        // current time cannot start yet, and counting it while the clock stands still would keep a
        // wait looping until its deadline.
        if (changed.IsLaterThan(entry.lastSaved) && now.IsLaterThan(changed))
            return true;
    }
    return false;
}

void KyGameUserProfileMonitor::WaitForSaves()
{
    DriveSaves(&KyGameUserProfileMonitor::HasPendingSaves, true);
}

bool KyGameUserProfileMonitor::HasSavesInProgress()
{
    KyScopedLock lock(m_lock);
    for (const tEntry& entry : m_entries)
        if (entry.inProgress)
            return true;
    return false;
}

void KyGameUserProfileMonitor::WaitForSavesInProgress()
{
    DriveSaves(&KyGameUserProfileMonitor::HasSavesInProgress, false);
}

// Lowers each retry tick by one per pass and stops at the current tick, where UpdateSave accepts
// the user. With the clock at 500 and a retry at 560, that takes 60 passes, or about a second of
// 16 ms sleeps.
void KyGameUserProfileMonitor::CountRestTick()
{
    KyScopedLock lock(m_lock);
    const uint64_t now = Now().ticks;
    for (tEntry& entry : m_entries)
        if (entry.retryTick > now)
            --entry.retryTick;
}

void KyGameUserProfileMonitor::DriveSaves(bool (KyGameUserProfileMonitor::*pending)(), bool startSaves)
{
    // Without a clock or a profile manager the update steps return early, so looping could make no
    // progress.
    if (m_clock == nullptr || m_profiles == nullptr)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWaitSeconds);
    while ((this->*pending)())
    {
        // Tested after the pending check, so saves that finish late are not reported as given up.
        // Giving up leaves the entries and the forced list as they are, and later updates carry on
        // with them.
        if (std::chrono::steady_clock::now() >= deadline)
        {
            KyLog(kLogError, g_logChannelDefault, "KyGameUserProfileMonitor::WaitForSaves",
                  "Gave up waiting for the profile saves");
            return;
        }
        if (startSaves)
        {
            // Runs before UpdateSave so that a rest that ends in this pass is acted on in the same
            // pass.
            CountRestTick();
            UpdateSave(true);
        }
        UpdateInProgressSaves();
        // The caller is blocked here, so the loop itself updates the manager and the storage; the
        // step of 0.016 seconds matches the sleep below.
        m_profiles->Update(0.016f);
        if (m_storage != nullptr)
            m_storage->Update(0.016f);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
}
