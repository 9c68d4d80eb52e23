#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyCriticalSection.h"

class IKyProfileTickSource;
class KyGamePreferencesManager;
class KyGameUserManager;
class KyGameUserProfileManager;
class KyGameplayQueries;
class KyStorageManager;

// Decides when the local users' profiles are saved: a changed profile once it
// has rested for 60 game ticks, a forced user at the next update, and every
// changed profile at once while a flush is requested. At most one save
// starts per update, and none while the profile manager is busy. A save that
// fails on storage is reported and tried again after the rest time; it never
// counts as saved. Game thread only.
class KyGameUserProfileMonitor
{
public:
    static constexpr uint64_t kRestTicks = 60;
    // How long WaitForSaves drives the saves before it gives up.
    static constexpr double kWaitSeconds = 10.0;

    // A game clock stamp: ticks run, seconds since the current tick started.
    struct tStamp
    {
        uint64_t ticks = 0;
        float seconds = 0.0f;
        bool IsLaterThan(const tStamp& other) const
        {
            return ticks > other.ticks || (ticks == other.ticks && seconds > other.seconds);
        }
    };

    // The clock is the game manager's; without it nothing is saved. The
    // queries answer the play mode (none: mode 0); storage is driven by
    // WaitForSaves (none: the live storage manager).
    KyGameUserProfileMonitor(KyGameUserManager* users, KyGameUserProfileManager* profiles,
                             KyGamePreferencesManager* preferences, IKyProfileTickSource* clock,
                             const KyGameplayQueries* queries, KyStorageManager* storage = nullptr);

    void Update(float dt);
    void SetAutoSaveEnabled(bool enabled);
    bool IsAutoSaveEnabled() const { return m_autoSave; }
    void RequestFlush();
    bool IsNormalMode() const { return m_normalMode; }
    bool ForceSave(int32_t gameUserIndex);
    // Forces a save of every user whose profile changed since its last save
    // (or since its save in progress began); the users forced, in order.
    std::vector<int32_t> ForceSaveChangedProfiles();
    bool HasPendingSaves();
    // The game users whose saves began to fail since the last call, once for
    // each run of failures (a success ends the run), for the game to show.
    std::vector<int32_t> TakeSaveFailureNotices();
    // Drives the saves until none is pending, or kWaitSeconds have passed.
    void WaitForSaves();
    // Whether a save has begun and not yet ended.
    bool HasSavesInProgress();
    // Drives only the saves that have begun until they end (or kWaitSeconds
    // have passed); starts none. A save runs on the storage's worker over the
    // profile and the design data it names, so nothing it reads may go
    // before it ends.
    void WaitForSavesInProgress();
    void UpdateSave(bool force);
    void UpdateInProgressSaves();

private:
    struct tEntry
    {
        tStamp lastSaved;
        tStamp saving;
        bool inProgress = false;
        uint64_t retryTick = 0;  // a failed save is tried again from this tick
        bool failing = false;    // the last save failed (and was told)
    };

    tStamp Now() const;
    uint32_t PlayMode() const;
    // Whether the user of that index can be saved now: its profile, its
    // guest flags and its local slot (out).
    bool CanSave(int32_t index, int32_t& localSlot) const;
    bool IsForced(int32_t index) const;
    // CanSave, and the profile manager would start the save now: the user
    // has its platform user and plays on this machine. A user who lost its
    // platform user (taken out of the game) or plays on another machine holds
    // neither a forced save nor a wait; its autosave is still tried after
    // each rest, should the platform user come back.
    bool CanStartSave(int32_t index) const;
    // The game's ticks stand still while a wait drives the saves: each of the
    // wait's passes (about a tick's time) counts toward a failed save's rest,
    // so that the save is tried again within the wait.
    void CountRestTick();
    // Drives the saves while `pending` answers true (bounded by kWaitSeconds).
    void DriveSaves(bool (KyGameUserProfileMonitor::*pending)(), bool startSaves);
    void RemoveForced(int32_t index);
    // Forced users that can no longer be saved leave the list, so that a
    // wait for the saves ends.
    void DropUnsavableForcedUsers();
    bool CheckUpdateGlobalUserPreferences(int32_t index);

    KyGameUserManager* m_users;
    KyGameUserProfileManager* m_profiles;
    KyGamePreferencesManager* m_preferences;
    IKyProfileTickSource* m_clock;
    const KyGameplayQueries* m_queries;
    KyStorageManager* m_storage;
    tEntry m_entries[4];
    bool m_autoSave = false;
    bool m_normalMode = true;
    KyCriticalSection m_lock;
    std::vector<int32_t> m_forced;
    std::vector<int32_t> m_failureNotices;
};
