#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "game/online/IKyJoinMonitorHost.h"

class KyGameUserManager;
class KyGameUserProfileManager;

// The join monitor's profile side in the running game: save-slot reads,
// profile loads and saves through the profile manager, and the small profile
// edits a join makes. A local user has no save slot of its own until the join
// gives it one, or its profile has been loaded from a slot.
class KyGameJoinProfiles : public IKyJoinProfiles
{
public:
    KyGameJoinProfiles(KyGameUserProfileManager* manager, KyGameUserManager* users);
    ~KyGameJoinProfiles() override;
    KyGameJoinProfiles(const KyGameJoinProfiles&) = delete;
    KyGameJoinProfiles& operator=(const KyGameJoinProfiles&) = delete;

    bool RequestLoadSaveSlotPreferences(int32_t user, int32_t slot, SaveSlotPreferencesLoaded done,
                                        void* context) override;
    bool RequestLoadGlobalUserPreferences(uint64_t id) override;
    bool IsLoadInProgress() override;

    void SetUserFileNames(int32_t user, const char* profileName, const char* preferencesName) override;
    const char* GetUserProfileFileName(int32_t user) override;

    void ClearLoadError(int32_t user) override;
    bool RequestLoadProfile(int32_t user) override;
    int32_t GetLoadStatus(int32_t user) override;
    int32_t GetSaveStatus(int32_t user) override;
    void ResetLoadStatus(int32_t user) override;
    bool RequestSaveProfile(int32_t user, int32_t flags) override;
    bool RequestSaveSaveSlotPreferences(int32_t user) override;

    void ClearUserProfile(int32_t user) override;
    void SetupTradeshowUser(int32_t user) override;
    void CopyTradeshowSettings(const KyGameUserProfile& from, KyGameUserProfile& to) override;
    void UpgradeProfile(KyGameUserProfile& profile) override;
    void ApplyDifficultyStartingHearts(KyGameUserProfile& profile) override;

private:
    static constexpr int32_t kUsers = 4;
    static bool IsUser(int32_t user) { return user >= 0 && user < kUsers; }
    bool HasSaveSlot(int32_t user) const;

    KyGameUserProfileManager* m_manager;
    KyGameUserManager* m_users;
    bool m_slotGiven[kUsers] = {};
    KyStringFixed<128> m_fileName;
};
