#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/KySmartPointer.h"
#include "game/services/KyLeaderboardTransactions.h"

class PlatformUser;

// The game's leaderboards on its web service: a registry of leaderboards by
// id string, and the posts and queries made on them, addressed by small keys
// and polled for their results. Game thread only.
class KyLeaderboardManager
{
public:
    KyLeaderboardManager() = default;
    ~KyLeaderboardManager();
    KyLeaderboardManager(const KyLeaderboardManager&) = delete;
    KyLeaderboardManager& operator=(const KyLeaderboardManager&) = delete;

    // The new key (1, 2, ...; never reused); 0 with an error line when the id
    // string is taken (the first registration stays).
    uint32_t RegisterLeaderboard(const char* idString, int32_t kind);
    uint32_t FindLeaderboard(const char* idString) const;
    bool UnregisterLeaderboard(uint32_t key);
    void UnregisterAll();
    // Unregisters everything and forgets every transaction.
    void Shutdown();

    // A transaction id, or 0 for an unregistered key.
    uint32_t PostScore(const char* pathPrefix, uint32_t key, const PlatformUser* user, uint32_t score);
    uint32_t QueryScores(const char* pathPrefix, uint32_t key, const PlatformUser* user);

    // False for ids that are not active or not of that kind.
    bool GetPostResult(uint32_t id, KyLeaderboardPostResult& out) const;
    bool GetQueryResult(uint32_t id, KyLeaderboardQueryResult& out) const;

    bool CancelTransaction(uint32_t id);
    // Forgets the transaction; one still running finishes in the background.
    bool ReleaseTransaction(uint32_t id);

    // Every game tick: active then background transactions; finished
    // background ones are dropped.
    void Update(float dt);

    size_t GetActiveCount() const { return m_active.size(); }
    size_t GetBackgroundCount() const { return m_background.size(); }

private:
    using Transactions = std::vector<std::pair<uint32_t, KySmartPointer<KyLeaderboardTransaction>>>;
    PlatformLeaderboard* LeaderboardOf(uint32_t key) const;
    KyLeaderboardTransaction* ActiveOf(uint32_t id) const;
    uint32_t AddTransaction(KyLeaderboardTransaction* transaction);

    uint32_t m_nextLeaderboardKey = 1;
    uint32_t m_nextTransactionId = 1;
    std::vector<std::pair<uint32_t, KySmartPointer<PlatformLeaderboard>>> m_leaderboards;
    Transactions m_active;
    Transactions m_background;
};
