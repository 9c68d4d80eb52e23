// The way straight into a level ("--play"): nobody passed the front end's
// join prompt, so the first person at the machine is seated as pressing a
// button there would seat them, and the seated players enter a local session
// as the mission menus put them in one before a mission.
#include <memory>

#include "engine/core/KyLog.h"
#include "engine/resource/storage/KyGamePreferences.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyRunMissionGameState.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameUser.h"
#include "game/profile/KyGameUserJoinMonitor.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "game/online/PlatformUserManager.h"
#include "game/profile/KyGameUserProfileLoot.h"
#include "game/profile/KyGameUserProfileManager.h"
#include "game/profile/KyGameUserProfileMonitor.h"
#include "game/profile/KyGameUserProfileUtils.h"

namespace KyRunMissionPlayLocal
{
// The local slot of the first seated person, -1 when nobody is seated. A
// seat still on hold counts: the person sits there until the session lets
// them in, and seating them again would move them to the next free slot.
int32_t FindSeatedSlot(const KyGameUserManager& users)
{
    for (int32_t slot = 0; slot < users.GetCreatedUserCount(); ++slot)
    {
        const KyGameUser* user = users.GetLocalGameUserIncludingOnHold(slot);
        if (user != nullptr && user->GetPlatformUser() != nullptr)
            return slot;
    }
    return -1;
}

// The person at the machine: the platform's first one, else the one of the
// keyboard (made now, as a key press at the join prompt makes them).
PlatformUser* FindFirstPerson()
{
    PlatformUserManager* platformUsers = PlatformUserManager::PeekInstance();
    if (platformUsers == nullptr)
        return nullptr;
    if (platformUsers->GetNumUsers() > 0)
        return platformUsers->GetUser(0);
    return platformUsers->FindOrCreateUserForInputDevice(platformUsers->GetKeyboard());
}

// The seated player's keys and pad layout: the person's own preferences, else
// the defaults (nobody chose a profile, whose loading would bind them).
void BindControls(KyGameManager& game, KyGameUser& user)
{
    const PlatformUser* person = user.GetPlatformUser();
    if (person != nullptr &&
        KyGameUserProfileUtils::ApplyControlPreferences(&user, game.GetPreferencesManager(), person->GetSteamId()))
        return;
    const auto defaults = std::make_unique<KyGamePreferences>();
    KyGameUserProfileUtils::ApplyControlPreferences(&user, defaults.get());
}
// A profile made here and never loaded: its default hat, gun and palette are
// equipped, as a new or loaded profile's are, so the player carries them
// into the level. The profile manager holds no file for it, so it is not saved.
void UseNewProfile(KyGameManager& game, KyGameUser& user)
{
    if (user.m_profile == nullptr)
        game.AssignProfileToGameUser(&user, -1);
    if (user.m_profile == nullptr)
        return;
    user.m_profile->SetValid(true);
    KyGameUserProfileUtils::CheckEquippedItems(*user.m_profile);
}

// The player's profile is that of save slot 0, loaded through the join
// monitor as a join loads it, and the save monitor saves its changes (the
// screens that turn saving on are skipped on the way straight into a level).
// False when there is no storage, no monitor or the monitor refuses.
bool StartProfileLoad(KyGameManager& game, int32_t slot)
{
    constexpr int32_t kPlaySaveSlot = 0;
    KyGameUserProfileManager* profiles = game.GetProfileManager();
    KyGameUserJoinMonitor* monitor = game.GetJoinMonitor();
    if (profiles == nullptr || !profiles->HasStorage() || monitor == nullptr ||
        !monitor->LoadUserProfileFromSaveSlot(slot, kPlaySaveSlot))
        return false;
    if (KyGameUserProfileMonitor* saves = game.GetProfileMonitor())
        saves->SetAutoSaveEnabled(true);
    return true;
}
}  // namespace KyRunMissionPlayLocal

int32_t KyRunMissionGameState::SeatFirstLocalPlayer(KyGameManager* game)
{
    using namespace KyRunMissionPlayLocal;
    constexpr const char* kFunction = "KyRunMissionGameState::SeatFirstLocalPlayer";
    auto* users = game != nullptr ? dynamic_cast<KyGameUserManager*>(game->GetGameUserManager()) : nullptr;
    if (users == nullptr)
        return -1;
    int32_t slot = FindSeatedSlot(*users);
    if (slot == -1)
    {
        PlatformUser* person = FindFirstPerson();
        KyGameUserJoinMonitor* monitor = game->GetJoinMonitor();
        if (person == nullptr || monitor == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Nobody at this machine can be seated");
            return -1;
        }
        slot = monitor->AssignPlatformUserToAvailableGameUser(person);
        if (slot == -1)
            return -1;
    }
    KyGameUser* user = users->GetLocalGameUserIncludingOnHold(slot);
    bool loadProfile = false;
    if (user != nullptr)
    {
        BindControls(*game, *user);
        // The profile object the load fills (or the new profile played
        // without storage).
        if (user->m_profile == nullptr)
        {
            game->AssignProfileToGameUser(user, -1);
            loadProfile = user->m_profile != nullptr;
        }
    }
    // The seated players play in a local session (no lobby, no peers), which
    // gives each a network player and its session index; without a network
    // system the game plays without one.
    KyGameSessionManagerBase* sessions = game->GetSessionManager();
    if (sessions != nullptr && sessions->GetNetworkSystem() != nullptr &&
        !sessions->IsLocalSlotInSession(slot))
    {
        if (sessions->CreateLocalSession(slot) != 0)
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to create a local session for user %d", slot);
        else
            sessions->StartSessionLobby();
    }
    if (loadProfile && !StartProfileLoad(*game, slot))
        UseNewProfile(*game, *user);
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "Local user %d plays", slot);
    return slot;
}

int32_t KyRunMissionGameState::SeatJoinedLocalPlayer(KyGameManager* game)
{
    auto* users = game != nullptr ? dynamic_cast<KyGameUserManager*>(game->GetGameUserManager()) : nullptr;
    const int32_t slot = users != nullptr ? KyRunMissionPlayLocal::FindSeatedSlot(*users) : -1;
    KyGameUser* user = slot >= 0 ? users->GetLocalGameUserIncludingOnHold(slot) : nullptr;
    if (user == nullptr)
        return -1;
    KyRunMissionPlayLocal::BindControls(*game, *user);
    KyLog(kLogStatus, g_logChannelDefault, "KyRunMissionGameState::SeatJoinedLocalPlayer",
          "Local user %d is seated without a profile: a save slot is chosen before play", slot);
    return slot;
}

bool KyRunMissionGameState::IsJoinedPlayerSettled(const KyGameManager* game, int32_t slot)
{
    const KyGameUserJoinMonitor* monitor = game != nullptr ? game->GetJoinMonitor() : nullptr;
    return monitor == nullptr || monitor->IsUserIdle(slot);
}

bool KyRunMissionGameState::IsSeatedPlayerReady(KyGameManager* game, int32_t slot)
{
    auto* users = game != nullptr ? dynamic_cast<KyGameUserManager*>(game->GetGameUserManager()) : nullptr;
    KyGameUser* user = users != nullptr && slot >= 0 ? users->GetLocalGameUserIncludingOnHold(slot) : nullptr;
    if (user == nullptr)
        return true;
    const KyGameUserJoinMonitor* monitor = game->GetJoinMonitor();
    if (monitor != nullptr && !monitor->IsUserIdle(slot))
        return false;
    // A load that failed left the player without a profile: it plays a new
    // one, which is not saved over the file that could not be read.
    if (user->m_profile == nullptr || !user->m_profile->IsValid())
        KyRunMissionPlayLocal::UseNewProfile(*game, *user);
    else
        KyGameUserProfileUtils::CheckEquippedItems(*user->m_profile);
    // On the start-up channel, which a run straight into a level shows.
    const KyGameUserProfileManager* profiles = game->GetProfileManager();
    if (const KyGameUserProfile* profile = user->m_profile)
        KyLog(kLogStatus, g_logChannelStartup, "KyRunMissionGameState::IsSeatedPlayerReady",
              "game user %d plays a %s profile: %llu coins, %lld s played", slot,
              profiles != nullptr && profiles->WasProfileLoadedFromFile(slot) ? "loaded" : "new",
              static_cast<unsigned long long>(profile->m_currency), static_cast<long long>(profile->GetTotalPlayTime()));
    return true;
}
