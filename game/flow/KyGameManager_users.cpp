// The game manager's side of its game users and of the session's players:
// the error prompts for a signed-out user and a removed device or pad, and a
// new profile for a user. The notices for players who join or leave are with
// the session services (KyGameManager_io.cpp).
#include "engine/input/KyInputDevice.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGlobalSettings.h"
#include "game/flow/KyGameErrorHandler.h"
#include "game/flow/KyGameFlow_local.h"
#include "game/flow/KyGameManager.h"
#include "game/data/KyLevelPlaylistLibrary.h"
#include "game/menus/KyNotificationMenu.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
// The profile record, through the profile code's shared private header (the
// profile record is too heavy a header for every user of it).
#include "game/profile/KyGameUserProfileManager_local.h"
#include "game/profile/KyGameUserProfileUtils.h"

namespace
{
// The pad input type of the users' devices.
constexpr int32_t kGameManagerPadInput = 1;

// The user's device that was taken away: the primary one for a lost device,
// the first pad for a lost pad; null when it is still connected or there is none.
KyInputDevice* KyGameManagerLostDevice(KyGameUserBase* user, bool pad)
{
    // The cast also turns a null user into null, so a missing user and one of another type both
    // end as "no lost device".
    auto* gameUser = dynamic_cast<KyGameUser*>(user);
    if (gameUser == nullptr)
        return nullptr;
    if (!pad)
    {
        KyInputDevice* primary = gameUser->GetPrimaryInputDevice();
        return primary != nullptr && !primary->IsConnected() ? primary : nullptr;
    }
    // Slots can be empty, hence the null test. If pads in slots 1 and 2 are both disconnected,
    // slot 1 is the answer; a disconnected device of another input type is passed over.
    for (int32_t i = 0; i < gameUser->GetNumInputDevices(); ++i)
    {
        KyInputDevice* device = gameUser->GetInputDevice(i);
        if (device != nullptr && !device->IsConnected() && PlatformUserDeviceInputType(device) == kGameManagerPadInput)
            return device;
    }
    return nullptr;
}

}  // namespace

// Needs m_gameUsers and m_sessionManager to be set already, because both pointers are handed to
// the new objects here. The error handler and the notification queue belong to the game manager
// until ShutdownUserServices deletes them, so the two calls go in pairs.
void KyGameManager::InitializeUserServices()
{
    m_errorHandler = new KyGameErrorHandler(this, m_gameUsers, m_sessionManager);
    m_notifications = new KyNotificationQueue(m_gameUsers, m_sessionManager);
    if (auto* seats = dynamic_cast<KyGameUserManager*>(m_gameUsers))
    {
        // Each callback is registered with this as its context. ShutdownUserServices must remove
        // the same function and context pairs, so a listener added here needs its Remove there, or
        // the user manager would go on calling into a dead game manager.
        seats->GetDeviceLostListeners().Add(&KyGameManager::OnDeviceLostEvent, this);
        seats->GetPadLostListeners().Add(&KyGameManager::OnPadLostEvent, this);
        seats->GetSignedOutListeners().Add(&KyGameManager::OnSignedOutEvent, this);
        seats->GetNetworkPlayerSetListeners().Add(&KyGameManager::OnNetworkPlayerSetEvent, this);
        seats->SetProfileAssigner(&KyGameManager::AssignProfileEvent, this);
    }
    SubscribeSessionNotices(true);
}

void KyGameManager::ShutdownUserServices()
{
    // The callbacks go first, so that no user event arrives while the profiles and the error
    // handler are being taken down.
    if (auto* seats = dynamic_cast<KyGameUserManager*>(m_gameUsers))
    {
        seats->GetDeviceLostListeners().Remove(&KyGameManager::OnDeviceLostEvent, this);
        seats->GetPadLostListeners().Remove(&KyGameManager::OnPadLostEvent, this);
        seats->GetSignedOutListeners().Remove(&KyGameManager::OnSignedOutEvent, this);
        seats->GetNetworkPlayerSetListeners().Remove(&KyGameManager::OnNetworkPlayerSetEvent, this);
        seats->SetProfileAssigner(nullptr, nullptr);
    }
    SubscribeSessionNotices(false);
    // The profiles given out by AssignProfileToGameUser hold a reference;
    // profiles that someone else keeps (with no reference) stay theirs.
    if (m_gameUsers != nullptr)
    {
        for (int32_t i = 0; i < KyGameUserManagerBase::kMaxUsers; ++i)
        {
            // The same index is looked up among local and remote users. If both lookups gave the
            // same user, the second pass would find its profile already null and skip it, so the
            // reference is dropped once.
            for (KyGameUserBase* user : {m_gameUsers->GetLocalUser(i), m_gameUsers->GetRemoteUser(i)})
            {
                if (user == nullptr || user->m_profile == nullptr || user->m_profile->GetRefCount() <= 0)
                    continue;
                user->m_profile->Release();
                // Release may have ended the profile's life, so the user must not keep the
                // pointer.
                user->m_profile = nullptr;
            }
        }
    }
    delete m_notifications;
    m_notifications = nullptr;
    // The pointer is cleared after the delete because the signed-out and controller prompts test
    // it for null before using it.
    delete m_errorHandler;
    m_errorHandler = nullptr;
}

// The listener lists take plain functions, so this and the other static events cast the context
// back to the game manager that InitializeUserServices registered and forward to the member
// function.
void KyGameManager::OnDeviceLostEvent(void* self, KyGameUser* user, float seconds)
{
    static_cast<KyGameManager*>(self)->OnGameUserDeviceRemoved(user, seconds);
}

void KyGameManager::OnPadLostEvent(void* self, KyGameUser* user, float seconds)
{
    static_cast<KyGameManager*>(self)->OnGameUserPadRemoved(user, seconds);
}

void KyGameManager::OnSignedOutEvent(void* self, KyGameUser* user)
{
    static_cast<KyGameManager*>(self)->OnGameUserSignedOut(user);
}

void KyGameManager::OnNetworkPlayerSetEvent(void* self, KyGameUser* user)
{
    static_cast<KyGameManager*>(self)->OnGameUserNetworkPlayerSet(user);
}

void KyGameManager::AssignProfileEvent(void* self, KyGameUserBase* user, int32_t saveSlot)
{
    static_cast<KyGameManager*>(self)->AssignProfileToGameUser(user, saveSlot);
}

void KyGameManager::OnGameUserSignedOut(KyGameUserBase* user)
{
    if (IsNetworkSessionActive())
    {
        // In a session the user stays seated; one without a network player
        // loses its platform user.
        auto* gameUser = dynamic_cast<KyGameUser*>(user);
        if (gameUser != nullptr && gameUser->GetNetworkPlayer() == nullptr)
            gameUser->SetPlatformUser(nullptr);
        return;
    }
    // With another error active the sign-out raises no prompt, and nothing here keeps it for
    // later.
    if (m_userErrorsArmed && m_errorHandler != nullptr && !m_errorHandler->IsErrorActive())
        m_errorHandler->RequestError(KyGameErrorHandler::MakeSignedOutRequest(user, false));
}

// Shared path of the device and pad events; pad picks which device is looked up and is passed on
// in the request as 1 or 0. An absence of 0.9 seconds is ignored, one of exactly 1.0 counts.
void KyGameManager::RaiseControllerRemoved(KyGameUserBase* user, float seconds, bool pad)
{
    // Short absences (a cable wiggle) raise nothing.
    if (!m_userErrorsArmed || seconds < 1.0f || m_errorHandler == nullptr)
        return;
    // The dismissal comes before the IsErrorActive test, so that the test sees the state left
    // after an earlier controller prompt was told to go.
    m_errorHandler->DismissHighPriorityPrompt(KyGameErrorHandler::kRequestControllerRemoved);
    if (!m_errorHandler->IsErrorActive())
        m_errorHandler->RequestError(
            KyGameErrorHandler::MakeControllerRemovedRequest(user, KyGameManagerLostDevice(user, pad), pad ? 1 : 0));
}

void KyGameManager::OnGameUserDeviceRemoved(KyGameUserBase* user, float seconds)
{
    RaiseControllerRemoved(user, seconds, false);
}

void KyGameManager::OnGameUserPadRemoved(KyGameUserBase* user, float seconds)
{
    RaiseControllerRemoved(user, seconds, true);
}

// Gives the user a fresh default profile. When none can be created, the user keeps the old one.
void KyGameManager::AssignProfileToGameUser(KyGameUserBase* user, int32_t saveSlot)
{
    if (user == nullptr)
        return;
    KyGameUserProfile* profile = KyGameUserProfile::CreateDefault(this, m_preferences);
    if (profile == nullptr)
        return;
    // This is the reference that ShutdownUserServices recognises by a count above zero and gives
    // back.
    profile->AddRef();
    KyGameUserProfile* old = user->m_profile;
    // The new profile is in place before the old one is released, so the user never points at a
    // released profile. An old profile with a count of zero is replaced but not released, as no
    // reference was taken on it.
    user->m_profile = profile;
    if (old != nullptr && old->GetRefCount() > 0)
        old->Release();
    auto* seats = dynamic_cast<KyGameUserManager*>(m_gameUsers);
    auto* gameUser = dynamic_cast<KyGameUser*>(user);
    // A slot of -1 assigns the profile silently. Any other value only triggers the announcement;
    // the slot number itself is not used to load anything here.
    if (saveSlot != -1 && seats != nullptr && gameUser != nullptr)
        seats->GetProfileAvailableListeners().Invoke(gameUser);
}

// Control preferences are applied only once the user has a loaded profile, a local network player
// and a platform user, whose Steam ID goes along with them. If one is missing, the call does
// nothing.
void KyGameManager::OnGameUserNetworkPlayerSet(KyGameUserBase* user)
{
    auto* gameUser = dynamic_cast<KyGameUser*>(user);
    if (gameUser == nullptr || KyGameUserProfileUtils::GetLoadedProfile(gameUser) == nullptr ||
        m_preferences == nullptr || m_gameUsers == nullptr)
        return;
    const IKyNetPlayer* player = gameUser->GetNetworkPlayer();
    const PlatformUser* platformUser = gameUser->GetPlatformUser();
    if (player == nullptr || !player->IsLocal() || platformUser == nullptr)
        return;
    KyGameUserProfileUtils::ApplyControlPreferences(gameUser, m_preferences, platformUser->GetSteamId());
}

const KyGameUser* KyGameManager::GetHostGameUser() const
{
    auto* seats = dynamic_cast<KyGameUserManager*>(m_gameUsers);
    if (seats == nullptr)
        return nullptr;
    const KyGameUser* host = nullptr;
    if (m_sessionManager != nullptr)
        if (const IKyNetPlayer* player = m_sessionManager->GetHostPlayer())
            host = seats->FindGameUserByNetworkPlayer(player);
    // Falls back to the primary local user without a session manager, without a host player, or
    // when the host player matches no game user. The result can therefore be someone other than
    // the session's host, and callers also test it for null.
    if (host == nullptr)
        host = seats->GetLocalGameUser(seats->GetPrimaryLocalGameUserIndex());
    return host;
}

const KyLevelPlaylist* KyGameManager::GetLevelPlaylistById(uint32_t id) const
{
    const KyLevelPlaylistLibrary* library = m_designData != nullptr ? m_designData->GetLevelPlaylistLibrary() : nullptr;
    return library != nullptr ? library->GetPlaylistById(id) : nullptr;
}

// Uses the library's own current id, whereas GetHostUserLevelPlaylist takes the id from the host's
// profile; the two can differ.
const KyLevelPlaylist* KyGameManager::GetCurrentLevelPlaylist() const
{
    const KyLevelPlaylistLibrary* library = m_designData != nullptr ? m_designData->GetLevelPlaylistLibrary() : nullptr;
    return library != nullptr ? library->GetPlaylistById(library->GetCurrentPlaylistId()) : nullptr;
}

const KyLevelPlaylist* KyGameManager::GetHostUserLevelPlaylist() const
{
    const KyGameUser* host = GetHostGameUser();
    const KyGameUserProfile* profile = host != nullptr ? host->m_profile : nullptr;
    if (profile == nullptr)
        return nullptr;
    return GetLevelPlaylistById(profile->GetNodeMapInfo().m_versionHashId);
}

// Static so that ApplyGlobalSettings can hand it to the level utilities as a plain function. It
// looks the game manager up on each call and answers null when there is none.
const KyLevelPlaylist* KyGameManager::HostUserLevelPlaylistOfGame()
{
    const KyGameManager* game = PeekInstance();
    return game != nullptr ? game->GetHostUserLevelPlaylist() : nullptr;
}

// Returns -1 when there is no host user or profile, which callers must keep apart from 0, a host
// who has played nothing.
int32_t KyGameManager::GetHostPlayedLevelCount() const
{
    const KyGameUser* host = GetHostGameUser();
    if (host == nullptr)
        return -1;
    const KyGameUserProfile* profile = host->m_profile;
    if (profile == nullptr)
        return -1;
    uint32_t count = profile->m_levelsCompleted + profile->m_levelsFailed;
    // A completed tutorial is not counted: 4 completed and 1 failed give 5, or 4 with the tutorial
    // done. The test for zero keeps the unsigned count from wrapping, which would come out as -1
    // and read as "no host".
    if (count != 0 && profile->m_tutorialLevelCompleted != 0)
        --count;
    return int32_t(count);
}

bool KyGameManager::IsTradeshowFirstLevel() const
{
    // An unknown count of -1 is not 0, so without a host profile this is false.
    return GetBuildMode() == 1 && GetHostPlayedLevelCount() == 0;
}

bool KyGameManager::IsTradeshowLastLevel() const
{
    if (GetBuildMode() != 1)
        return false;
    const KyGlobalSettings* settings = m_designData != nullptr ? m_designData->GetGlobalSettings() : nullptr;
    const int32_t levels = settings != nullptr ? settings->m_numLevels : 3;
    const int32_t played = GetHostPlayedLevelCount();
    // True only while exactly one level is left: with the default of 3 levels, at 2 played, and
    // false again at 3. The lower bound matters when the settings give 0 levels, since levels - 1
    // would then equal the -1 of a missing host.
    return played >= 0 && played == levels - 1;
}
