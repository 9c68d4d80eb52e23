#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/KyStringFixed.h"

class KyGameUserBase;
class KyStorageManager;
class PlatformCallResultHandler;
struct UserStatsReceived_t;
struct UserStatsStored_t;
struct UserAchievementStored_t;

// Achievement states by the hash of the platform name, ordered as unsigned.
using PlatformAchievementStateMap = std::map<uint32_t, int32_t>;

// Which achievements one user at a time has locked (0) or unlocked (1), -1
// while unknown, and the changes to them. In platform mode the states are the
// online platform's stats of the signed-in account; in local mode each user
// keeps them in an enciphered file "vykb_save/achievements.dat" that jobs of
// the queue "AchievementServiceQueue" read and write. Game thread only (the
// platform's answers and the jobs' completions arrive there too).
class PlatformAchievementService
{
public:
    static constexpr int32_t kStateUnknown = -1;
    static constexpr int32_t kStateLocked = 0;
    static constexpr int32_t kStateUnlocked = 1;
    static constexpr const char* kQueueName = "AchievementServiceQueue";
    static constexpr const char* kFileName = "vykb_save/achievements.dat";
    // A file holds at most this many entries; further ones are not read.
    static constexpr size_t kMaxFileEntries = 4096;

    PlatformAchievementService();
    ~PlatformAchievementService();
    PlatformAchievementService(const PlatformAchievementService&) = delete;
    PlatformAchievementService& operator=(const PlatformAchievementService&) = delete;

    void SetAchievementNames(const std::vector<KyStringFixed<64>>& names);
    const std::vector<KyStringFixed<64>>& GetAchievementNames() const { return m_names; }
    void SetLocalMode(bool local) { m_localMode = local; }
    bool IsLocalMode() const { return m_localMode; }

    // Starts loading the user's states (a local game user joined).
    void BeginLoadRemoteAchievementsForUser(KyGameUserBase* user);
    // -1 for a null user, one without a platform user or whose id is not the
    // current user, and for a name not in the states.
    int32_t GetAchievementState(const KyGameUserBase* user, const char* name) const;
    // True when a change was started.
    bool SetAchievementState(KyGameUserBase* user, const char* name, int32_t state);
    bool UnlockAchievement(KyGameUserBase* user, const char* name) { return SetAchievementState(user, name, 1); }

    // The platform's answers.
    void OnStatsReceived(const UserStatsReceived_t& answer);
    void OnStatsStored(const UserStatsStored_t& answer);
    void OnAchievementStored(const UserAchievementStored_t& answer);
    void RefreshAchievementStates();
    // The local jobs' completions.
    void OnGetLocalModeAchievements(uint64_t id, bool success, const PlatformAchievementStateMap& states);
    void OnWriteLocalModeAchievements(uint64_t id, bool success, const PlatformAchievementStateMap& states);

    uint64_t GetCurrentUser() const { return m_currentUser; }
    bool IsQueryPending() const { return m_queryPending; }
    const PlatformAchievementStateMap& GetStates() const { return m_states; }

    // The platform user's 64-bit id of a game user; false without one.
    static bool GetUserId(const KyGameUserBase* user, uint64_t& id);

private:
    bool SetAchievementStateSteam(KyGameUserBase* user, const char* name, int32_t state);
    bool SetAchievementStateLocalMode(KyGameUserBase* user, const char* name, int32_t state);
    void BeginLoadRemoteAchievementsForUserLocalMode(KyGameUserBase* user);
    void SwitchCurrentUser(uint64_t id);
    void ResetStates();
    bool EnsureQueue();

    class Callbacks;
    std::unique_ptr<Callbacks> m_callbacks;
    std::vector<KyStringFixed<64>> m_names;
    uint64_t m_currentUser = 0;
    PlatformAchievementStateMap m_states;
    std::vector<uint32_t> m_pendingUnlocks;
    std::vector<uint32_t> m_pendingLocks;
    bool m_queryPending = false;
    bool m_localMode = false;
    // Jobs hold this token; the service clears it when it goes, so that a
    // completion arriving later reaches nothing.
    std::shared_ptr<PlatformAchievementService*> m_alive;
};

// The local achievements file: reading and writing (worker side).
namespace PlatformAchievementLocalModeOperation
{
// Writes the file of the states for the user (the storage's context),
// enciphered; false when it cannot be built or saved.
bool SaveAchievementFile(KyStorageManager* storage, KyGameUserBase* user, const PlatformAchievementStateMap& states);
}  // namespace PlatformAchievementLocalModeOperation

namespace KySerialize
{
// The achievements file's text into states: false on a parse error (a cut
// file keeps the complete entries before the cut), without the root, or for
// an entry without a valid "id". A repeated id keeps its first entry; at most
// PlatformAchievementService::kMaxFileEntries entries are read.
bool FromXML(const char* text, size_t size, PlatformAchievementStateMap& states);
}  // namespace KySerialize

// The kind of platform the game runs on (the preferences' defaults compare it).
int32_t GetPlatformKind();
