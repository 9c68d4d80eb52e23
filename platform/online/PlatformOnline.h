#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>  // std::string, declared only

class PlatformCallResultHandler;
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

    // Callbacks of the layer run here, once per frame on the game thread:
    // the answers of asynchronous calls go to the call results bound to them.
    // Safe to run while the layer is not running (it delivers nothing then).
    static void RunCallbacks();

    // The account signed in to the platform on this machine: its 64-bit id and
    // persona name. False (and nothing written) while the layer is not
    // running: the people at this machine are then guests.
    static bool GetSignedInAccount(uint64_t& id, std::string& personaName);

    // The process-wide callback lock: whoever starts an asynchronous call and
    // binds its call result holds it, so that no pump delivers in between.
    // Re-entrant.
    static void LockCallbacks();
    static void UnlockCallbacks();

    // Starts an asynchronous call whose answer (size bytes of data, copied) is
    // delivered by a later pump to the call result bound to the returned
    // handle (never 0). Answers wait until a call result is bound.
    static uint64_t StartCall(int32_t callbackId, const void* data, uint32_t size);
    static void BindCallResult(uint64_t call, PlatformCallResultHandler* handler);
    // Forgets the call and its answer.
    static void UnbindCallResult(uint64_t call);

    // The layer's warning messages go to this hook (severity 0 message, 1
    // warning), on the thread that raised them. Null drops them.
    using WarningMessageHook = void (*)(int32_t severity, const char* text);
    static void SetWarningMessageHook(WarningMessageHook hook);
    static void Warn(int32_t severity, const char* text);

    // The encrypted application ticket for web requests: the user id and issue
    // time, signed with HMAC-SHA256 under a key from the settings (the
    // "ticket_key" line of "online_settings.txt" in the user's data folder).
    // Without a key, or with the "refuse_ticket=1" switch, the layer refuses
    // every ticket request. The key is never written to a log.
    static void SetTicketKey(const std::string& key);
    static void SetTicketRefused(bool refused);
    // Makes a ticket for the local user now into out (kTicketSize bytes);
    // false, with out left as it was, when refused.
    static bool MakeEncryptedAppTicket(uint8_t* out);
    // Checks a ticket against a key; gives the user id and issue time of a
    // valid one. The service side of the ticket.
    static bool VerifyEncryptedAppTicket(const uint8_t* ticket, size_t size, const std::string& key,
                                         uint64_t* userId, uint64_t* issuedAt);
    static constexpr size_t kTicketSize = 1 + 8 + 8 + 32;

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
    // Whether and where the running game's UDP transport listens, from the
    // settings: "transport=1" switches it on (it is off by default, so that a
    // game opens no socket unless its player asks for LAN play), with
    // "bind_address", "udp_port" and "lobby_group=address:port" for lobby
    // discovery.
    struct TransportSettings
    {
        bool m_enabled = false;
        char m_bindAddress[64] = "0.0.0.0";
        uint16_t m_port = 0;
        char m_groupAddress[64] = "239.255.76.90";
        uint16_t m_groupPort = 27760;
        // A simulated network for tests ("udp_delay_ms", "udp_loss_percent"):
        // the one-way delay and the share of datagrams lost on arrival; 0 off.
        uint32_t m_delayMs = 0;
        uint32_t m_lossPercent = 0;
    };
    static TransportSettings GetTransportSettings();
    // What online_settings.txt held that did not read at the last Init: one
    // line for each (ended by '\n'), naming the line, its text, what it needs
    // and what is kept; empty when every line read.
    static std::string GetSettingsFaults();
    // Why the last Init failed, in one line that names the folder or file and
    // what to do; empty after an Init that did not fail.
    static std::string GetInitFault();
    // The interface address the presence group was joined on ("" when
    // presence stays on this machine): the settings' "presence_bind", else
    // "0.0.0.0" (the system's route to the group), else the loopback.
    static const char* GetPresenceInterface();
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
