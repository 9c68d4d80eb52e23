#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyUuid.h"

class IKyProfileTickSource;
class KyEntityMessage;
template <class T>
class KyEntityMessageReceiver;
class KyInventoryItem;
class KyLootManager;
struct KyPerformanceRewardItem;
struct KyPerformanceRewardGain;
class KyGamePreferencesManager;
class KyGameUser;
class KyGameUserManager;
class KyGameUserProfileThreadWriteHandler;
class KyStorageManager;
struct KyGameUserProfile;
struct KyStorageLoadResult;
struct KyStorageResult;

// The summary of one save slot that the save-slot menu shows.
struct KyGameUserProfileInfo
{
    bool empty = true;
    KyUuid saveIdentifier;
    uint64_t ownerOnlineId = 0;
    KyStringFixed<64> creationTimeText;
    KyStringFixed<64> saveTimeText;
    uint64_t totalPlayTime = 0;
    uint64_t levelSeconds = 0;
    uint64_t saveTime = 0;
    int32_t performanceLevel = 0;
    int32_t profileVersionFlags = 0;
    int32_t equippedHat = 0;
    KyStringFixed<64> equippedGun;
    int32_t equippedRelic = 0;
    std::vector<KyStringFixed<64>> palettes;
    KyStringFixed<64> equippedPalette;
    int32_t difficultyCategory = 1;
    int32_t permadeathMode = -1;
    int32_t tokenState = -1;
    KyStringFixed<64> label;
};

// Moves the local users' profiles, their save-slot preferences and the
// global user preferences between memory and the storage manager. Callers on
// the game thread file requests; Update hands one request per tick to the
// storage manager (or, for a profile save, first to the write thread, which
// prints a copy of the profile) and applies one completion per tick. The
// storage and write threads only append completion records.
//
// A local user's profile lives in the file of its save slot ("user%d.dat"
// with the slot + 1, in "vykb_save"); SetLocalUserSaveSlot says which slot a
// local user plays (its own local slot until set).
class KyGameUserProfileManager
{
public:
    static constexpr int32_t kLocalSlots = 4;
    static constexpr int32_t kSaveSlots = 8;
    static constexpr int32_t kMaxRememberedPalettes = 33;
    // How long the shutdown waits for the last saves to reach storage.
    static constexpr double kShutdownSeconds = 10.0;

    // Callbacks of the save-slot operations, called on the game thread.
    struct tLoadInfoCallback
    {
        void* object = nullptr;
        void (*function)(void* object, const KyGameUserProfileInfo* info, int32_t error, int32_t detail) = nullptr;
    };
    struct tDoneCallback
    {
        void* object = nullptr;
        void (*function)(void* object, bool done) = nullptr;
    };

    // The storage manager defaults to the live one (KyStorageManager::GetInstance).
    KyGameUserProfileManager(KyGameUserManager* users, KyGamePreferencesManager* preferences,
                             KyStorageManager* storage = nullptr, IKyProfileTickSource* tickSource = nullptr);
    ~KyGameUserProfileManager();
    KyGameUserProfileManager(const KyGameUserProfileManager&) = delete;
    KyGameUserProfileManager& operator=(const KyGameUserProfileManager&) = delete;

    // One request handed over and one completion applied.
    void Update(float dt);

    bool RequestLoadProfile(int32_t localSlot);
    bool RequestSaveProfile(int32_t localSlot, bool stampTimes);
    bool RequestSaveSaveSlotPreferences(int32_t localSlot);
    bool RequestLoadGlobalUserPreferences(uint64_t onlineId);
    bool RequestSaveGlobalUserPreferences(uint64_t onlineId);

    // Profile state: -1 none or failed, 0 idle, 1 loading, 2 saving, 4 loading
    // the save-slot preferences, 5 saving them. Save status: -1 nothing yet,
    // 0 success, -2 load failed, -3 save failed, -5 / -6 save-slot preferences
    // load / save failed to start, -7 slot deletion failed, -8 the profile
    // file was read but did not parse: the user plays a new profile and the
    // file is kept as "user%d.dat.damaged" before the slot is saved again.
    static constexpr int32_t kSaveStatusProfileDamaged = -8;
    int32_t GetProfileState(int32_t localSlot) const;
    // Whether the slot holds a profile read from or made for a save slot (its
    // state is not -1), so that saving it has a file to go to, and that file
    // is not one that did not parse and could not be kept aside.
    bool HoldsSavableProfile(int32_t localSlot) const;
    int32_t GetSaveStatus(int32_t localSlot) const;
    void ResetProfileState(int32_t localSlot);
    void ClearSaveStatusError(int32_t localSlot);
    static bool IsSaveStatusError(int32_t status) { return status >= -8 && status <= -2; }
    // Also busy while an unreadable profile file is being kept.
    bool IsBusy() const;
    // Whether nothing may be written to the save slot's profile file: its
    // unreadable contents are being copied aside, or that copy failed (then
    // until the slot is loaded again).
    bool IsSaveSlotWriteBlocked(int32_t saveSlot) const;

    void EnableFinishAtShutdown() { m_finishAtShutdown = true; }
    // Called before destruction: hands over the queued requests and applies
    // the completions until the write thread and storage are idle and both
    // queues are empty, or kShutdownSeconds have passed, so that the last
    // save reaches storage.
    void FinishPendingOperations();

    // The save slot whose files the local user plays; a negative slot is refused.
    bool SetLocalUserSaveSlot(int32_t localSlot, int32_t saveSlot);
    int32_t GetLocalUserSaveSlot(int32_t localSlot) const;
    static KyStringFixed<128> GetProfileFileName(int32_t saveSlot);
    // Where an unreadable profile file of the save slot is kept: "user%d.dat.damaged".
    static KyStringFixed<128> GetDamagedProfileFileName(int32_t saveSlot);
    static KyStringFixed<128> GetSaveSlotPreferencesFileName(int32_t saveSlot);
    static int32_t GetSlotFromFileName(const char* fileName);

    // --- A joining user's save slot (KyGameUserProfileManager_join.cpp) ---
    // Completion on the game thread: (context, found, the slot's new-profile
    // flag, error, detail). Found means the slot's preferences file was read
    // and parsed; error is the storage result, detail 1 when it did not parse.
    using tSaveSlotPreferencesCallback = void (*)(void* context, bool found, bool newProfile, int32_t error,
                                                  int32_t detail);
    // Reads the save-slot preferences of a save slot that a joining local user
    // may take, before the user plays it. Refused for a slot outside 0-7, a
    // local slot outside 0-3, a user whose earlier read is still pending, or
    // a local slot without game user.
    bool RequestLoadSaveSlotPreferences(int32_t saveSlot, int32_t localSlot, tSaveSlotPreferencesCallback done,
                                        void* context);
    // Forgets the callbacks of the reads still pending (their requester is
    // going); the reads themselves complete and are released.
    void DropSaveSlotPreferencesCallbacks();

    // --- Save slots (KyGameUserProfileManager_slots.cpp) ---
    // Negative save slots are refused.
    bool RequestLoadProfileInfoBySlot(int32_t saveSlot, int32_t localSlot, tLoadInfoCallback callback);
    bool RequestDeleteProfileBySlot(int32_t saveSlot, int32_t localSlot, tDoneCallback callback);
    bool RequestSaveEditableProfileInfo(int32_t saveSlot, int32_t localSlot, const char* label, tDoneCallback callback);
    bool GetCachedProfileInfo(uint64_t onlineId, int32_t saveSlot, KyGameUserProfileInfo& out) const;
    // Forgets the callbacks of the save-slot requests of a requester that is
    // going (a save-slot list destroyed with a read still queued); the
    // requests themselves run on and are released.
    void DropSlotCallbacks(const void* requester);
    void SetCachedProfileInfo(uint64_t onlineId, int32_t saveSlot, const KyGameUserProfileInfo& info);
    uint64_t GetOnlineIdOfUser(int32_t localSlot) const;
    static void FillProfileInfo(const KyGameUserProfile* profile, uint64_t onlineId, KyGameUserProfileInfo& out);
    static void ConfigureLocalValidatedUserLabel(KyGameUserProfile& profile);
    // Resets the profile to a brand-new one with its starting items and unlocks.
    static void GiveNewProfileDefaults(KyGameUserProfile& profile);
    // The platform's validated label of the active user with that index.
    void HandleValidateUserLabel(int32_t gameUserIndex, const char* label);
    void RememberUserPalettes(const KyUuid& saveIdentifier, const std::vector<KyStringFixed<64>>& palettes,
                              const char* equippedPalette);
    void ForgetUserPalettes(const KyUuid& saveIdentifier);
    void GetRememberedPaletteNames(std::vector<KyStringFixed<64>>& out) const;
    void GetRememberedEquippedPaletteNames(std::vector<KyStringFixed<64>>& out) const;
    int32_t GetRememberedPaletteRecordCount() const { return static_cast<int32_t>(m_palettes.size()); }

    KyGameUserManager* GetUserManager() const { return m_users; }
    // Whether profiles can be read and written at all.
    bool HasStorage() const { return m_storage != nullptr; }
    // Whether the slot's last load read and parsed its file (not a new profile).
    bool WasProfileLoadedFromFile(int32_t localSlot) const
    {
        return IsLocalSlot(localSlot) && m_loadedFromFile[localSlot];
    }

    // --- Performance score (KyGameUserProfileManager_performance.cpp) ---
    // The level's score and objective messages, the multiplayer multiplier
    // and the validated labels reach the manager through its receiver
    // entity, made with the entity manager (at construction or, when that
    // came later, on the first update): 1 handled, 2 not.
    int32_t HandleMessage(KyEntityMessage& message);
    bool HasMessageReceiver() const { return m_receiver != nullptr; }
    double GetPerformancePointMultiplier() const { return m_performancePointMultiplier; }
    // At the end of a mission, for every player's profile: the pending score
    // added to the totals, then the levels gained turned into rewards.
    void AddPendingPerformanceScores();
    void ApplyPerformanceLevelRewards();
    // 0 instance granted, 1 unlock, 2 both, 3 already unlocked, 4 nothing.
    static int32_t AddPerformanceReward(KyLootManager* loot, const KyPerformanceRewardItem& reward,
                                        uint32_t performanceLevel, int32_t extraLevel, KyGameUserProfile& profile,
                                        uint32_t& outTierIndex);
    static bool AddPerformanceMaxReward(KyLootManager* loot, const KyPerformanceRewardGain& gain,
                                        uint32_t performanceLevel, int32_t extraLevel, KyGameUserProfile& profile,
                                        uint32_t& outTierIndex);
    // The same item for the same profile, level and index on every machine.
    static bool GenerateLootBoxItemReward(KyLootManager* loot, KyGameUserProfile& profile, int32_t dropEvent,
                                          uint32_t level, uint32_t levelB, int32_t adjust, uint32_t index,
                                          KyInventoryItem& out);

private:
    enum RequestKind : int32_t
    {
        kLoadProfile = 0,
        kSaveProfileData = 1,
        kLoadSaveSlotPreferences = 2,
        kSaveSaveSlotPreferences = 3,
        kLoadProfileInfoBySlot = 4,
        kDeleteProfileBySlot = 5,
        kDeleteSaveSlotPreferencesBySlot = 6,
        kLoadProfileBySlot = 7,
        kLoadGlobalUserPreferences = 8,
        kSaveGlobalUserPreferences = 9,
        kWriteProfile = 11,
        kLoadJoinSaveSlotPreferences = 13,
        // Keeping an unreadable profile file: its bytes read as they are on
        // storage, then written whole beside it. Also their completion kinds.
        kReadDamagedProfile = 15,
        kSaveDamagedProfile = 16,
    };
    // What is known of a save slot's unreadable profile file.
    enum DamagedCopy : uint8_t
    {
        kDamagedNone = 0,
        kDamagedCopying = 1,
        kDamagedNotKept = 2,
    };
    struct tRequest
    {
        int32_t kind = -1;
        int32_t localSlot = -1;
        int32_t saveSlot = -1;  // target save slot, -1: the user's own file
        int32_t writeSlot = -1;
        int32_t writeFlags = 0;
        uint64_t onlineId = 0;
    };
    struct tCompletion
    {
        tCompletion() = default;
        tCompletion(int32_t kindIn, int32_t localSlotIn, int32_t saveSlotIn = -1, int32_t codeIn = -1)
            : kind(kindIn), localSlot(localSlotIn), saveSlot(saveSlotIn), code(codeIn)
        {
        }

        int32_t kind = -1;
        int32_t localSlot = -1;
        int32_t saveSlot = -1;
        int32_t code = -1;
        uint8_t* data = nullptr;
        int32_t size = 0;
        bool success = false;
        uint64_t onlineId = 0;
        KyGameUserProfileInfo info;
        tLoadInfoCallback callback;
    };
    struct tSaveExtraData
    {
        KyUuid saveIdentifier;
        bool valid = false;
        int64_t creationTime = 0;
        int64_t saveTime = 0;
        int64_t playTimeOffset = 0;
        int64_t totalPlayTime = 0;
    };
    struct tLoadInfoEntry
    {
        int32_t localSlot = -1;
        int32_t saveSlot = -1;
        tLoadInfoCallback callback;
        uint8_t* profileData = nullptr;
        int32_t profileSize = 0;
        int32_t profileCode = -1;
    };
    struct tDeleteEntry
    {
        int32_t localSlot = -1;
        int32_t saveSlot = -1;
        tDoneCallback callback;
    };
    struct tLabelEntry
    {
        int32_t localSlot = -1;
        int32_t saveSlot = -1;
        KyStringFixed<64> label;
        int32_t previousState = -1;
        tDoneCallback callback;
    };
    struct tJoinPreferencesEntry
    {
        int32_t saveSlot = -1;
        tSaveSlotPreferencesCallback done = nullptr;
        void* context = nullptr;
    };
    struct tSlotCache
    {
        bool used = false;
        uint64_t lastUpdate = 0;
        uint64_t onlineId = 0;
        KyGameUserProfileInfo infos[kSaveSlots];
        bool valid[kSaveSlots] = {};
    };
    struct tRememberedPalettes
    {
        KyUuid saveIdentifier;
        std::vector<KyStringFixed<64>> palettes;
        KyStringFixed<64> equipped;
    };

    void Queue(const tRequest& request);
    void Complete(tCompletion completion);
    bool ProcessRequests();
    bool ProcessCompletions();
    void HandleRequest(const tRequest& request);
    void ProcessCompletion(tCompletion& completion);
    void ProcessLoadComplete(tCompletion& completion);
    void ProcessLoadSaveSlotPreferencesComplete(tCompletion& completion);
    void ProcessSaveComplete(tCompletion& completion);
    void ProcessProfileWriteComplete(tCompletion& completion);
    void ProcessSlotCompletion(tCompletion& completion);
    void ProcessJoinSaveSlotPreferences(tCompletion& completion);
    void ProcessDamagedProfileRead(tCompletion& completion);
    void ProcessDamagedProfileSaved(tCompletion& completion);
    void StartKeepingDamagedProfile(int32_t saveSlot);
    void FailKeepingDamagedProfile(int32_t saveSlot);
    static bool IsSaveSlot(int32_t slot) { return slot >= 0 && slot < kSaveSlots; }
    void SubmitProfileWrite(const tRequest& request);
    // Whether a job can be handed to the write thread: none of ours is in
    // it. The thread clears its busy flag just after its callback returned,
    // so with no job of ours in flight the wait for that is momentary.
    bool IsWriterReady();
    void AddSaveExtraData(const KyGameUserProfile& copy);
    void ApplySaveExtraData(KyGameUserProfile& profile);
    void RefreshCachedSummary(int32_t localSlot, KyGameUserProfile& profile);
    void FreePendingText();
    void FreePendingSave();
    void FreeLoadData(uint8_t*& data, int32_t& size);
    bool RequestDeleteSaveSlotPreferencesBySlot(int32_t saveSlot, int32_t localSlot, tDoneCallback callback);

    // Starts a storage operation whose result comes back as a completion of
    // the kind; false when there is no storage manager.
    // A text load gets a terminating 0; a raw one (neither text nor
    // enciphered) gives the bytes exactly as they are on storage.
    bool StartLoad(int32_t kind, int32_t localSlot, int32_t saveSlot, const char* file, bool encrypted,
                   bool text = true);
    bool StartSave(int32_t kind, int32_t localSlot, int32_t saveSlot, const char* file, bool encrypted);
    // Writes the bytes as they are (no cipher, no line-end change).
    bool StartSaveRaw(int32_t kind, int32_t localSlot, int32_t saveSlot, const char* file, const uint8_t* data,
                      int32_t size);
    bool StartDelete(int32_t kind, int32_t localSlot, int32_t saveSlot, const char* file);
    static void OnStorageLoaded(void* context, KyStorageLoadResult* result);
    static void OnStorageSaved(void* context, KyStorageResult* result);
    static void OnProfileWritten(void* self, bool success, int32_t localSlot, int32_t targetSaveSlot);

    KyGameUser* LocalUser(int32_t localSlot) const;
    KyGameUserProfile* LocalProfile(int32_t localSlot) const;
    uint32_t GuestFlags(int32_t localSlot) const;
    static bool IsLocalSlot(int32_t slot) { return slot >= 0 && slot < kLocalSlots; }
    static int64_t Now();
    static void ApplyPostRunSteps(KyGameUserProfile& profile);
    void CreateMessageReceiver();
    void DestroyMessageReceiver();
    int32_t HandleInformScoreMessage(const KyEntityMessage& message);
    int32_t HandleInformEndCurrentObjectiveMessage(const KyEntityMessage& message);

    KyCriticalSection m_requestLock;
    std::deque<tRequest> m_requests;
    KyCriticalSection m_completionLock;
    std::deque<tCompletion> m_completions;
    bool m_updated = false;
    int32_t m_profileState[kLocalSlots] = {-1, -1, -1, -1};
    int32_t m_saveStatus[kLocalSlots] = {-1, -1, -1, -1};
    int32_t m_saveSlots[kLocalSlots] = {0, 1, 2, 3};
    bool m_loadedFromFile[kLocalSlots] = {};
    std::unique_ptr<KyStringFixed<0>> m_pendingText;
    std::unique_ptr<KyGameUserProfile> m_pendingCopy;
    bool m_writeInFlight = false;  // a job of ours is with the write thread
    bool m_finishAtShutdown = false;
    bool m_globalPreferencesBusy = false;
    tLoadInfoEntry m_loadInfo[kLocalSlots];
    tDeleteEntry m_deletes[kLocalSlots];
    tLabelEntry m_labels[kLocalSlots];
    tJoinPreferencesEntry m_joinPreferences[kLocalSlots];
    tSaveExtraData m_extraSaveData[kLocalSlots];
    // By save slot: the state of its unreadable file and, while it is
    // copied, the bytes read (kept until the write has completed).
    uint8_t m_damagedCopy[kSaveSlots] = {};
    uint8_t* m_damagedData[kSaveSlots] = {};
    int32_t m_damagedSize[kSaveSlots] = {};
    KyGameUserManager* m_users;
    KyGamePreferencesManager* m_preferences;
    KyStorageManager* m_storage;
    IKyProfileTickSource* m_tickSource;
    std::unique_ptr<KyGameUserProfileThreadWriteHandler> m_writer;
    std::vector<tRememberedPalettes> m_palettes;
    tSlotCache m_caches[kLocalSlots];
    double m_performancePointMultiplier = 1.0;
    KyEntityMessageReceiver<KyGameUserProfileManager>* m_receiver = nullptr;
};

namespace KyGameUserProfileUtils
{
// The characters of the user re-read its difficulty from the profile now
// here: a character made before that profile arrived has played Normal so far.
void InformUserDifficultyChanged(KyGameUserManager* users, KyGameUser* user);
}  // namespace KyGameUserProfileUtils
