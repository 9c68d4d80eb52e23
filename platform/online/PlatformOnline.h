#pragma once

#include <cstdint>
#include <string>

class PlatformOnlineP2P;

// The online platform as one local player sees it. This stand-in knows the
// local user (an id kept in the user's data folder, a persona name) and the
// user's data folder, and reaches the peer-to-peer packets of the running game
// (PlatformOnlineP2P); lobbies and stats come later.
class PlatformOnline
{
public:
    // Starts the layer for the user whose files live under userFolder. False
    // when the folder cannot be created or the user's identity cannot be kept.
    static bool Init(const char* userFolder);
    static void Shutdown();
    static bool IsInitialised();

    // Callbacks of the layer run here, once per frame on the game thread.
    static void RunCallbacks();

    // The account signed in to the platform on this machine: its 64-bit id and
    // persona name. False (and nothing written) while the layer is not
    // running: the people at this machine are then guests.
    static bool GetSignedInAccount(uint64_t& id, std::string& personaName);

    static uint64_t GetLocalUserId();
    static const char* GetPersonaName();
    // The persona name from the settings (the login name until set).
    static void SetPersonaName(const char* name);
    // The user's data folder (no trailing slash); empty before Init.
    static const char* GetUserDataFolder();
    // The folder that stands in for the platform's cloud file storage: "cloud"
    // inside the user's data folder (created by Init). Empty before Init.
    static const char* GetCloudFolder();
    // Remote play streams in progress; none on this platform.
    static uint32_t GetRemotePlaySessionCount();
    // The language the user chose for the game ("english" unless set).
    static const char* GetCurrentGameLanguage();
    static void SetCurrentGameLanguage(const char* language);

    // The peer-to-peer packet layer of the running game (null when none). Not
    // owned: whoever opens the transport installs it and removes it again.
    static PlatformOnlineP2P* GetNetworking();
    static void SetNetworking(PlatformOnlineP2P* networking);

    // Whether the user counts as logged on to the online service (a setting;
    // true unless switched off).
    static bool IsLoggedOn();
    static void SetLoggedOn(bool loggedOn);

    // Builds a user id of the form the game checks: universe 1, account type 1,
    // instance 1 and a non-zero account number.
    static uint64_t MakeIndividualUserId(uint32_t accountNumber);
};
