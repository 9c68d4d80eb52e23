#pragma once

#include <cstdint>
#include <unordered_map>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyStringFixed.h"
#include "engine/resource/storage/IKyGamePreferencesHost.h"
#include "engine/resource/storage/KyGamePreferences.h"
#include "engine/resource/storage/KySystemPreferences.h"

namespace tinyxml2
{
class XMLElement;
}
struct KyStorageResult;

// Every setting the player can change: the machine's system preferences
// (kept in "vykb_preferences.xml" in the user's data folder), each player's
// preferences record, and the shared record that applies when several players
// sit at one machine, computed from the local players' records by a rule per
// setting. Start-up loads the system file before the window exists; the game
// thread reads, edits and saves afterwards.
class KyGamePreferencesManager
{
public:
    static constexpr const char* kSaveFolder = "vykb_save";
    static constexpr const char* kSystemFileName = "vykb_preferences.xml";
    static constexpr const char* kUserFileName = "vykb_gup.xml";
    static constexpr int32_t kFileVersion = 1;
    static constexpr uint32_t kSharedRuleCount = 25;

    // How a shared setting is computed from the local players' records.
    enum SharedRuleKind : int32_t
    {
        kRuleFirstByte = 0,   // the first local user's 8-bit value
        kRuleAll = 1,         // 1 only when every local user with a record has it set
        kRuleAny = 2,         // 1 when any local user with a record has it set
        kRuleFirstWord = 3,   // the first local user's 32-bit value
        kRuleSubtitles = 4,   // the first local user's 32-bit value (kept apart for its owner)
    };

    struct SharedSettingRule
    {
        int32_t m_kind = kRuleFirstByte;
        uint32_t m_offset = 0;  // of the field in KyGamePreferences
        int32_t m_owner = -1;   // local slot whose value wins, -1 for none
    };

    typedef KyCallbackList<> SystemLoadedEvents;
    typedef KyCallbackList<const KyGamePreferences*> SharedChangedEvents;
    typedef KyCallbackList<uint64_t, const KyGamePreferences*> UserSetEvents;

    KyGamePreferencesManager();
    ~KyGamePreferencesManager();

    KyGamePreferencesManager(const KyGamePreferencesManager&) = delete;
    KyGamePreferencesManager& operator=(const KyGamePreferencesManager&) = delete;

    // --- System preferences file ---

    // Loads the system file and applies it; false (live values kept) when
    // there is no storage manager, no file, or the file cannot be used.
    bool LoadSystemPreferences();
    // Writes the live system preferences and the shared user preferences to
    // the system file. An asynchronous save answers whether it was queued and
    // logs a failed write when it completes; a blocking save answers whether
    // the file was written. Refused (false) while another save is in flight.
    bool SaveSystemPreferences(bool blocking);
    bool LoadSystemPreferencesXMLFromBuffer(const char* text, int32_t length);
    bool LoadSystemPreferencesFromXML(const tinyxml2::XMLElement* root);
    bool SaveSystemPreferencesToXML(const KySystemPreferences& record, tinyxml2::XMLElement* root);
    bool SaveSystemPreferencesXMLToString(KyStringFixed<0>& out);
    void ReadDisplayPreferences(KySystemPreferences& record, const tinyxml2::XMLElement* element);
    void ReadAudioPreferences(KySystemPreferences& record, const tinyxml2::XMLElement* element);

    // True after a load found a system file it could not use (damaged, or of
    // another version): the shutdown save leaves such a file alone.
    bool IsSystemFileUnreadable() const { return m_systemFileUnreadable; }
    bool IsSaveInProgress();

    KySystemPreferences& GetSystemPreferences() { return m_system; }
    // The copy the video and audio options edit before applying.
    KySystemPreferences& GetWorkingSystemPreferences() { return m_workingSystem; }
    KyGamePreferences& GetSharedPreferences() { return m_shared; }
    KyGamePreferences& GetSingleUserPreferences() { return m_singleUser; }
    KyGamePreferences& GetFallbackPreferences() { return m_fallback; }

    // --- Muted players ---

    bool IsUserMuted(uint64_t onlineId) const;
    // Mutes the listed remote players once each time voice chat becomes
    // available; the game manager calls it every tick.
    void ApplyMutedUsers();

    // --- User preferences records and files ---

    // Prints a global user preferences document for the record.
    bool SaveUserPreferences(KyStringFixed<0>& out, const KyGamePreferences* record);
    // Reads such a document into the target; length counts the terminating
    // zero byte, which must be the last byte.
    bool LoadUserPreferences(const char* text, int32_t length, KyGamePreferences* target);
    bool ParsePreferences(const tinyxml2::XMLElement* element, KyGamePreferences* record);
    bool WriteUserPreferences(tinyxml2::XMLElement* element, const KyGamePreferences* record);
    void ReadGamePreferences(const tinyxml2::XMLElement* element, KyGamePreferences* record);
    void ReadUserAudioPreferences(const tinyxml2::XMLElement* element, KyGamePreferences* record);
    void ParseKeyBindings(const tinyxml2::XMLElement* bindings, KyGamePreferences* record);
    bool WriteControlPreferences(tinyxml2::XMLElement* element, const KyGamePreferences* record);
    // The save-slot document: an empty root, read back without content.
    bool SaveSaveSlotPreferences(KyStringFixed<0>& out);
    bool LoadSaveSlotPreferences(const char* text, int32_t length, KyGamePreferences* target);

    // --- Per-user and shared preferences ---

    void SetManagers(IKyGamePreferencesHost* host) { m_host = host; }
    void SubscribeToUserEvents();
    void UnsubscribeFromUserEvents();

    // Stores a copy of the record for the platform user (id 0 is refused),
    // tells the listeners and recomputes the shared record.
    bool SetUserPreferences(uint64_t id, const KyGamePreferences* record);
    // The single-user record in play mode 1; else the map's record, null for
    // id 0 or an id without a record.
    KyGamePreferences* GetUserPreferences(uint64_t id);
    // The map's record whatever the play mode, or null.
    KyGamePreferences* FindUserPreferences(uint64_t id);
    KyGamePreferences* GetActiveUserPreferences(int32_t index);
    KyGamePreferences* GetGameUserPreferences(int32_t index);  // the fallback record for none
    KyGamePreferences* GetLocalUserPreferences(int32_t slot);
    KyGamePreferences* GetLocalUserPreferencesOrDefault(int32_t slot);  // the fallback record for none

    // Make the local slot the owner of the shared settings at the offset (-1
    // clears it): the subtitles form, the 32-bit form and the 8-bit form.
    void SetSharedSettingOwnerSubtitles(int32_t ownerSlot, uint32_t offset);
    void SetSharedSettingOwnerWord(int32_t ownerSlot, uint32_t offset);
    void SetSharedSettingOwnerByte(int32_t ownerSlot, uint32_t offset);
    void RecomputeSharedPreferences();
    const SharedSettingRule& GetSharedSettingRule(uint32_t index) const { return m_rules[index]; }
    bool HasGoreChanged() const { return m_goreChanged != 0; }
    // The options pages flag a gore change they commit for the listeners they call.
    void SetGoreChanged(bool changed) { m_goreChanged = changed ? 1 : 0; }

    void OnPlayerJoined(KyGameUserBase* user);
    void OnPlayerLeft(KyGameUserBase* user);
    void OnGameUserChanged(KyGameUserBase* user);

    SystemLoadedEvents& GetSystemPreferencesLoadedEvents() { return m_systemLoadedEvents; }
    SharedChangedEvents& GetSharedPreferencesChangedEvents() { return m_sharedChangedEvents; }
    UserSetEvents& GetUserPreferencesSetEvents() { return m_userSetEvents; }

private:
    static void OnSystemPreferencesSaved(void* self, KyStorageResult* result);
    static void OnPlayerJoinedEvent(void* self, KyGameUserBase* user);
    static void OnPlayerLeavingEvent(void* self, KyGameUserBase* user);
    static void OnPlayerLeftEvent(void* self, KyGameUserBase* user);
    static void OnGameUserChangedEvent(void* self, KyGameUserBase* user);

    void BuildSharedRules();
    void SetSharedSettingOwner(int32_t ownerSlot, uint32_t offset, int32_t firstKind, int32_t lastKind);
    void ComputeSharedSetting(SharedSettingRule& rule);
    // The record that applies to a game user, or null.
    KyGamePreferences* GetPreferencesOfUser(const KyGameUserBase* user);
    bool HasPlatformUserOrSession(const KyGameUserBase* user) const;
    KyGameUserBase* FindFirstLocalUser() const;
    void MuteIfListed(KyGameUserBase* user);
    void ClearSaveState();

    SystemLoadedEvents m_systemLoadedEvents;
    SharedChangedEvents m_sharedChangedEvents;
    UserSetEvents m_userSetEvents;
    IKyGamePreferencesHost* m_host = nullptr;
    KySystemPreferences m_system;
    KyGamePreferences m_shared;
    KyGamePreferences m_singleUser;
    KyCriticalSection m_saveLock;    // the save text and the in-progress flag
    KyStringFixed<0> m_saveText;     // kept until the save that reads it is done
    uint8_t m_saveInProgress = 0;
    KySystemPreferences m_workingSystem;
    KyGamePreferences m_fallback;
    uint8_t m_mutingApplied = 0;
    uint8_t m_goreChanged = 0;
    bool m_systemFileUnreadable = false;
    SharedSettingRule m_rules[kSharedRuleCount];
    std::unordered_map<uint64_t, KyGamePreferences> m_users;
};
