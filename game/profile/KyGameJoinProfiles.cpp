#include "game/profile/KyGameJoinProfiles.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"

#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyGameUserProfileManager_local.h"
#include "game/profile/KyGameUserProfileManager.h"

KyGameJoinProfiles::KyGameJoinProfiles(KyGameUserProfileManager* manager, KyGameUserManager* users)
    : m_manager(manager), m_users(users)
{
}

KyGameJoinProfiles::~KyGameJoinProfiles()
{
    // The join states that asked for save-slot reads go with the monitor.
    if (m_manager != nullptr)
        m_manager->DropSaveSlotPreferencesCallbacks();
}

bool KyGameJoinProfiles::RequestLoadSaveSlotPreferences(int32_t user, int32_t slot, SaveSlotPreferencesLoaded done,
                                                        void* context)
{
    return m_manager != nullptr && m_manager->RequestLoadSaveSlotPreferences(slot, user, done, context);
}

bool KyGameJoinProfiles::RequestLoadGlobalUserPreferences(uint64_t id)
{
    return m_manager != nullptr && m_manager->RequestLoadGlobalUserPreferences(id);
}

bool KyGameJoinProfiles::IsLoadInProgress() { return m_manager != nullptr && m_manager->IsBusy(); }

void KyGameJoinProfiles::SetUserFileNames(int32_t user, const char* profileName, const char* preferencesName)
{
    (void)preferencesName;  // the manager names the preferences file after the same slot
    if (!IsUser(user) || m_manager == nullptr)
        return;
    const int32_t slot = KyGameUserProfileManager::GetSlotFromFileName(profileName);
    m_slotGiven[user] = slot >= 0 && m_manager->SetLocalUserSaveSlot(user, slot);
}

bool KyGameJoinProfiles::HasSaveSlot(int32_t user) const
{
    if (m_slotGiven[user])
        return true;
    // A user seated another way plays the slot its loaded profile came from.
    const KyGameUser* gameUser = m_users != nullptr ? m_users->GetLocalGameUser(user) : nullptr;
    return gameUser != nullptr && gameUser->m_profile != nullptr && gameUser->m_profile->IsValid();
}

const char* KyGameJoinProfiles::GetUserProfileFileName(int32_t user)
{
    if (!IsUser(user) || m_manager == nullptr || !HasSaveSlot(user))
        return "";
    m_fileName = KyGameUserProfileManager::GetProfileFileName(m_manager->GetLocalUserSaveSlot(user));
    return m_fileName.CStr();
}

// The manager keeps a load's progress as the profile state (1 loading, 4
// reading the slot's preferences afterwards) and its failure in the save
// status; the join code reads them as one load status and a save status.
void KyGameJoinProfiles::ClearLoadError(int32_t user)
{
    if (m_manager != nullptr)
        m_manager->ClearSaveStatusError(user);
}

bool KyGameJoinProfiles::RequestLoadProfile(int32_t user)
{
    if (m_manager == nullptr)
        return false;
    // The load fills the user's profile object: a joining user gets one first.
    if (KyGameUser* gameUser = m_users != nullptr && IsUser(user) ? m_users->GetLocalGameUser(user) : nullptr;
        gameUser != nullptr && gameUser->m_profile == nullptr)
        m_users->AssignProfile(gameUser, -1);
    return m_manager->RequestLoadProfile(user);
}

int32_t KyGameJoinProfiles::GetLoadStatus(int32_t user)
{
    if (m_manager == nullptr || !IsUser(user))
        return -1;
    const int32_t state = m_manager->GetProfileState(user);
    return state > 3 ? 3 : state;
}

int32_t KyGameJoinProfiles::GetSaveStatus(int32_t user)
{
    return m_manager != nullptr ? m_manager->GetSaveStatus(user) : -1;
}

void KyGameJoinProfiles::ResetLoadStatus(int32_t user)
{
    if (m_manager != nullptr)
        m_manager->ResetProfileState(user);
}

bool KyGameJoinProfiles::RequestSaveProfile(int32_t user, int32_t flags)
{
    return m_manager != nullptr && m_manager->RequestSaveProfile(user, flags != 0);
}

bool KyGameJoinProfiles::RequestSaveSaveSlotPreferences(int32_t user)
{
    return m_manager != nullptr && m_manager->RequestSaveSaveSlotPreferences(user);
}

void KyGameJoinProfiles::ClearUserProfile(int32_t user)
{
    if (!IsUser(user))
        return;
    m_slotGiven[user] = false;
    if (m_manager != nullptr)
        m_manager->ResetProfileState(user);
    KyGameUser* gameUser = m_users != nullptr ? m_users->GetLocalGameUser(user) : nullptr;
    if (gameUser != nullptr && gameUser->m_profile != nullptr)
    {
        gameUser->m_profile->SetValid(false);
        gameUser->m_profile->SetUserLabel("");
    }
}

// The one-time upgrade and the starting hearts are profile-economy
// operations still to come; they leave the profile as loaded.
void KyGameJoinProfiles::SetupTradeshowUser(int32_t user)
{
    if (IsUser(user))
        KyGameUserProfileUtils::SetUpTradeshowProfileForLocalUser(user);
}

void KyGameJoinProfiles::CopyTradeshowSettings(const KyGameUserProfile&, KyGameUserProfile&) {}

void KyGameJoinProfiles::UpgradeProfile(KyGameUserProfile&) {}

void KyGameJoinProfiles::ApplyDifficultyStartingHearts(KyGameUserProfile&) {}
