#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/online/KyGameServices.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyGameSessionManager.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyGameUserProfileSession_local.h"
#include "game/profile/KyGameUserProfileManager.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"
#include "net/KyLargeTextMessage.h"

// The profile between the machines of a session: the owner of a player sends
// its profile when it changes (message 41), and a machine that changed its
// copy of a remote player's profile asks the owner for a fresh one (42).

namespace
{
constexpr uint8_t kProfileMessageType = 41;
constexpr uint8_t kProfileRequestMessageType = 42;
constexpr uint32_t kProfileSendFlags = 3;  // reliable, once per receiving machine

const char* PlayerName(const KyGameUser* user)
{
    const IKyNetPlayer* player = user != nullptr ? user->GetNetworkPlayer() : nullptr;
    return player != nullptr && player->GetName() != nullptr ? player->GetName() : "<unknown>";
}

bool IsLocalPlayer(const KyGameUser* user)
{
    return user != nullptr && user->GetNetworkPlayer() != nullptr && user->GetNetworkPlayer()->IsLocal();
}

bool IsRemotePlayer(const KyGameUser* user)
{
    return user != nullptr && user->GetNetworkPlayer() != nullptr && !user->GetNetworkPlayer()->IsLocal();
}

// The save slot of a local user's profile file.
int32_t SaveSlotOf(KyGameUserManager* users, KyGameUser* user)
{
    IKyGameFlow* game = IKyGameFlow::Peek();
    KyGameUserProfileManager* profiles = game != nullptr ? game->GetProfileManager() : nullptr;
    const int32_t localSlot = users != nullptr ? users->GetLocalSlotOfUser(user) : -1;
    if (profiles == nullptr || localSlot < 0)
        return localSlot < 0 ? 0 : localSlot;
    return profiles->GetLocalUserSaveSlot(localSlot);
}

KyGameUserManager* SessionUsers() { return dynamic_cast<KyGameUserManager*>(KyProfileEconomy::Users()); }

// What sending needs of the game: the session (active), the users and the
// preferences manager; null session when any is missing.
KyGameSessionManagerBase* ActiveSession(KyGameUserManager*& users, KyGamePreferencesManager*& preferences)
{
    users = SessionUsers();
    preferences = KyGameServices::Get().m_preferences;
    KyGameSessionManagerBase* session = KyGameServices::Get().m_sessionManager;
    if (users == nullptr || preferences == nullptr || session == nullptr || !session->IsNetworkSessionActive())
        return nullptr;
    return session;
}

// Visits the users with a valid profile while a session with remote players
// runs: (session, preferences, user, profile). Users on hold count only when
// onHoldToo says so, as remote players and as the users visited.
template <class Fn>
void ForEachSessionUser(bool onHoldToo, Fn fn)
{
    KyGameUserManager* users = nullptr;
    KyGamePreferencesManager* preferences = nullptr;
    KyGameSessionManagerBase* session = ActiveSession(users, preferences);
    if (session == nullptr || users->CheckNoRemotePlayers(!onHoldToo))
        return;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        KyGameUser* user = onHoldToo ? users->GetGameUser(i) : users->FindActiveGameUser(i);
        if (KyGameUserProfile* profile = KyProfileEconomy::ProfileOf(user))
            fn(*session, *preferences, *user, *profile);
    }
}

// Asks the owner of a remote user for its profile (message 42, header only)
// and notes the request as outstanding.
bool SendProfileRequest(KyGameSessionManagerBase& session, KyGameUser& user)
{
    uint8_t request[KyGameSessionMessageDefs::kHeaderSize];
    KyGameSessionMessageDefs::WriteHeader(request, kProfileRequestMessageType, sizeof(request));
    user.SetProfileRequested(true);
    return session.SendMessageToPlayer(nullptr, user.GetNetworkPlayer(), request, kProfileSendFlags);
}

bool ParseDecimal(const char* begin, const char* end, uint32_t& out)
{
    if (begin >= end)
        return false;
    uint64_t value = 0;
    for (const char* c = begin; c < end; ++c)
    {
        if (*c < '0' || *c > '9')
            return false;
        value = value * 10 + uint64_t(*c - '0');
        if (value > 0xFFFFFFFFu)
            return false;
    }
    out = uint32_t(value);
    return true;
}
}  // namespace

namespace KyGameUserProfileUtils
{
bool BuildProfileMessageText(KyGameUserProfile& profile, int32_t saveSlot, KyGamePreferencesManager* preferences,
                             std::vector<char>& out)
{
    KyStringFixed<0> profileText;
    if (!KyGameUserProfile::SaveToString(profileText, &profile, saveSlot, 2))
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameUserProfileUtils::SendProfile", "Failed to save profile to string");
        return false;
    }
    KyStringFixed<0> preferencesText;
    if (preferences == nullptr || !preferences->SaveSaveSlotPreferences(preferencesText))
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameUserProfileUtils::SendProfile",
              "Failed to save slot preferences to string");
        return false;
    }
    const size_t p = std::strlen(profileText.CStr());
    const size_t s = std::strlen(preferencesText.CStr());
    char digits[16];
    const int d = std::snprintf(digits, sizeof(digits), "%u", unsigned(p));
    out.clear();
    out.reserve(p + s + size_t(d) + 3);
    out.insert(out.end(), profileText.CStr(), profileText.CStr() + p + 1);
    out.insert(out.end(), preferencesText.CStr(), preferencesText.CStr() + s + 1);
    out.insert(out.end(), digits, digits + d + 1);
    return true;
}

bool FindProfileMessageSplit(const char* text, uint32_t length, uint32_t& profileLength, uint32_t& preferencesEnd)
{
    if (text == nullptr || length < 3 || text[length - 1] != '\0')
        return false;
    const uint32_t lowest = length >= 9 ? length - 9 : 0;
    for (uint32_t z = length - 2;; --z)
    {
        if (text[z] == '\0')
        {
            uint32_t p = 0;
            // The preferences must lie between the profile's zero and the
            // trailer: a number that points anywhere else is not believed.
            if (!ParseDecimal(text + z + 1, text + length - 1, p) || p >= length || p >= z || text[p] != '\0')
                return false;
            profileLength = p;
            preferencesEnd = z;
            return true;
        }
        if (z == lowest)
            return false;
    }
}

bool SendProfile(KyGameSessionManagerBase* session, KyGamePreferencesManager* preferences, KyGameUser* user,
                 KyGameUser* target)
{
    if (session == nullptr || preferences == nullptr || user == nullptr)
        return false;
    KyGameUserProfile* profile = KyProfileEconomy::ProfileOf(user);
    if (profile == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameUserProfileUtils::SendProfile", "Failed to get profile for user");
        return false;
    }
    std::vector<char> text;
    if (!BuildProfileMessageText(*profile, SaveSlotOf(SessionUsers(), user), preferences, text))
        return false;
    uint8_t* message = KyLargeTextMessage::Create(kProfileMessageType, text.data(), uint32_t(text.size()));
    if (message == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameUserProfileUtils::SendProfile", "Failed to send profile");
        return false;
    }
    const uint32_t size = KyGameSessionMessageDefs::ReadSize(message);
    bool sent = false;
    if (target == nullptr)
    {
        KyLog(kLogDebug, g_logChannelDefault, "KyGameUserProfileUtils::SendProfile", "Broadcasting save data for %s size: %d",
              PlayerName(user), int32_t(size));
        sent = session->BroadcastMessage(user->GetNetworkPlayer(), message, kProfileSendFlags);
    }
    else
    {
        KyLog(kLogDebug, g_logChannelDefault, "KyGameUserProfileUtils::SendProfile", "Sending save data for %s size: %d to %s",
              PlayerName(user), int32_t(size), PlayerName(target));
        sent = target->GetNetworkPlayer() != nullptr &&
               session->SendMessageToPlayer(user->GetNetworkPlayer(), target->GetNetworkPlayer(), message,
                                            kProfileSendFlags);
    }
    KyLargeTextMessage::Destroy(message);
    return sent;
}

void InformUserDifficultyChanged(KyGameUserManager* users, KyGameUser* user)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    const int32_t index = users != nullptr && entities != nullptr ? users->GetGameUserIndex(user) : -1;
    if (index < 0)
        return;
    KyEntityMessage message(KyHash::Compute("InformChangeUserDifficultyCategory"));
    message.SetArgument(index);
    entities->SendMsgToSubscribers(message);
}

void HandleProfileMessage(KyGameUserManager* users, KyGameUser* sender, const uint8_t* message, uint32_t size)
{
    if (users == nullptr || message == nullptr)
        return;
    if (sender == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameUserProfileUtils::HandleProfileMessage",
              "Failed to find user for profile receiving");
        return;
    }
    const IKyNetPlayer* player = sender->GetNetworkPlayer();
    KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfileUtils::HandleProfileMessage",
          "Received profile from session user %d", player != nullptr ? int32_t(player->GetSessionUserIndex()) : -1);
    // Every game user holds a profile object; a remote user seated by the
    // session gets its copy from the game's profile assigner on its first
    // profile, which is then loaded into it.
    if (sender->m_profile == nullptr)
        users->AssignProfile(sender, -1);
    if (sender->m_profile != nullptr && !sender->m_profile->IsValid())
        sender->m_profile->SetValid(true);
    KyGameUserProfile* profile = KyProfileEconomy::ProfileOf(sender);
    if (profile == nullptr)
        return;
    uint32_t length = 0;
    const char* text = KyLargeTextMessage::GetText(message, size, length);
    if (text == nullptr || length == 0)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameUserProfileUtils::HandleProfileMessage",
              "Dropped a profile message that does not read (%u bytes)", size);
        return;
    }
    // The text ends with its zero (GetText adds one past the length).
    uint32_t profileLength = 0;
    uint32_t preferencesEnd = 0;
    const bool split = FindProfileMessageSplit(text, length, profileLength, preferencesEnd);
    const int32_t profileBytes = int32_t(split ? profileLength + 1 : length + (text[length - 1] == '\0' ? 0 : 1));
    // The peer's text is parsed into a record of its own first: the user's
    // copy is replaced only by a profile that loads.
    uint32_t result[2] = {};
    {
        KyGameUserProfile trial(nullptr, profile->GetPreferencesManager());
        if (!KyGameUserProfile::LoadFromBuffer(text, profileBytes, &trial, result))
        {
            KyLog(kLogError, g_logChannelDefault, "KyGameUserProfileUtils::HandleProfileMessage",
                  "Failed to load profile for buffer");
            return;
        }
    }
    if (!KyGameUserProfile::LoadFromBuffer(text, profileBytes, profile, result))
        return;
    KyGamePreferencesManager* preferences = KyGameServices::Get().m_preferences;
    if (split && preferences != nullptr &&
        !preferences->LoadSaveSlotPreferences(text + profileLength + 1,
                                              int32_t(preferencesEnd - profileLength - 1) + 1, nullptr))
        KyLog(kLogError, g_logChannelDefault, "KyGameUserProfileUtils::HandleProfileMessage",
              "Failed to load save slot preferences");
    const bool first = !sender->IsProfileReady();
    sender->SetProfileReady(true);
    sender->SetProfileRequested(false);
    profile->SetDirty(false);
    RememberReceivedPalettes(*profile);
    users->GetProfileReceivedListeners().Invoke(sender);
    InformUserDifficultyChanged(users, sender);
    if (first)
        users->GetProfileAvailableListeners().Invoke(sender);
    if (profile->GetValidatedUserLabel() == nullptr || profile->GetValidatedUserLabel()[0] == '\0')
        users->RequestValidateUserLabel(sender);
}

void SendLocalProfilesToUser(KyGameUserManager* users, KyGameUser* requester)
{
    KyGameUserManager* sessionUsers = nullptr;
    KyGamePreferencesManager* preferences = nullptr;
    KyGameSessionManagerBase* session = ActiveSession(sessionUsers, preferences);
    // A requester on hold is the one that needs the profiles most: it waits
    // for them before it may play.
    if (users == nullptr || requester == nullptr || session == nullptr || users->CheckNoRemotePlayers(false))
        return;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        KyGameUser* user = users->GetGameUser(i);
        KyGameUserProfile* profile = KyProfileEconomy::ProfileOf(user);
        if (!IsLocalPlayer(user) || profile == nullptr)
            continue;
        // The flag is cleared only once the profile went out: a failed send
        // leaves it changed, so that it is sent again.
        if (SendProfile(session, preferences, user, requester))
            profile->SetDirty(false);
    }
}

void RequestChangedRemoteProfiles(bool force)
{
    ForEachSessionUser(false, [&](KyGameSessionManagerBase& session, KyGamePreferencesManager&, KyGameUser& user,
                                  KyGameUserProfile& profile) {
        if (!IsRemotePlayer(&user) || !user.IsProfileReady() || (!profile.IsDirty() && !force) ||
            user.IsProfileRequested())
            return;
        SendProfileRequest(session, user);
    });
}

void BroadcastChangedLocalProfiles(KyGameUser* target, bool force)
{
    // Users on hold count on both sides: a joiner waits on hold for the
    // profiles of the machines it joined, and its own local users are on
    // hold until the host has theirs.
    ForEachSessionUser(true, [&](KyGameSessionManagerBase& session, KyGamePreferencesManager& preferences,
                                 KyGameUser& user, KyGameUserProfile& profile) {
        if (IsLocalPlayer(&user) && (profile.IsDirty() || force) && SendProfile(&session, &preferences, &user, target))
            profile.SetDirty(false);
    });
}

bool SyncProfileWithUser(KyGameUser* user)
{
    KyGameUserManager* users = nullptr;
    KyGamePreferencesManager* preferences = nullptr;
    KyGameSessionManagerBase* session = ActiveSession(users, preferences);
    if (session == nullptr)
        return false;
    const bool noRemote = users->CheckNoRemotePlayers(false);
    if (noRemote || user == nullptr || user->GetNetworkPlayer() == nullptr)
        return noRemote;
    KyGameUserProfile* profile = KyProfileEconomy::ProfileOf(user);
    if (user->GetNetworkPlayer()->IsLocal())
    {
        if (profile == nullptr || !SendProfile(session, preferences, user, nullptr))
            return false;
        profile->SetDirty(false);
        return true;
    }
    // A remote copy changed here: its owner sends a fresh one, asked once.
    if (!user->IsProfileReady() || profile == nullptr || !profile->IsDirty() || user->IsProfileRequested())
        return false;
    return SendProfileRequest(*session, *user);
}

void RememberReceivedPalettes(const KyGameUserProfile& profile)
{
    IKyGameFlow* game = IKyGameFlow::Peek();
    KyGameUserProfileManager* profiles = game != nullptr ? game->GetProfileManager() : nullptr;
    if (profiles == nullptr)
        return;
    std::vector<KyStringFixed<64>> names;
    KyInventory& inventory = const_cast<KyGameUserProfile&>(profile).GetInventory();
    for (int32_t i = 0; i < inventory.GetPaletteCount(); ++i)
        if (const KyPaletteItemData* palette = inventory.GetPaletteItem(i)->AsPalette())
            names.push_back(palette->name);
    const char* equipped = GetEquippedPaletteName(profile);
    profiles->RememberUserPalettes(profile.m_uuid, names, equipped != nullptr ? equipped : "");
}
}  // namespace KyGameUserProfileUtils
