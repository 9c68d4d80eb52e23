/*
 * Keeps leaderboards and score transactions in vectors of id and reference pairs, and hands out
 * small numbers instead of pointers. A post or query starts under a leaderboard's key, sits in the
 * active list while Update drives it, and can be read through its id for as long as it stays
 * there. Finishing does not remove it: the caller has to release or cancel it. One still running
 * at that point moves to the background list, where its id no longer answers and Update drops it
 * once it is done.
 */
#include "game/services/KyLeaderboardManager.h"

#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"

#include <algorithm>
#include <cstring>

KyLeaderboardManager::~KyLeaderboardManager() { Shutdown(); }

uint32_t KyLeaderboardManager::RegisterLeaderboard(const char* idString, int32_t kind)
{
    // FindLeaderboard answers 0 for null, so a null id becomes a real string first; otherwise null
    // registrations would never count as duplicates.
    if (idString == nullptr)
        idString = "";
    if (FindLeaderboard(idString) != 0)
    {
        KyLog(kLogError, g_logChannelDefault, "KyLeaderboardManager::RegisterLeaderboard",
              "Registering a leaderboard with id string that already exists (%s)", idString);
        return 0;
    }
    // Counted up only after the duplicate check, so a refusal uses up no key: registering A, A, B
    // gives 1, 0, 2.
    const uint32_t key = m_nextLeaderboardKey++;
    m_leaderboards.emplace_back(key, KySmartPointer<PlatformLeaderboard>(new PlatformLeaderboard(idString, kind)));
    return key;
}

uint32_t KyLeaderboardManager::FindLeaderboard(const char* idString) const
{
    for (const auto& entry : m_leaderboards)
        if (idString != nullptr && std::strcmp(entry.second->GetIdString(), idString) == 0)
            return entry.first;
    return 0;
}

bool KyLeaderboardManager::UnregisterLeaderboard(uint32_t key)
{
    auto it = std::find_if(m_leaderboards.begin(), m_leaderboards.end(),
                           [key](const auto& entry) { return entry.first == key; });
    if (it == m_leaderboards.end())
        return false;
    // Only the manager's reference goes: a query holds its own on the leaderboard and can still
    // send its id string after the friend lookup.
    m_leaderboards.erase(it);
    return true;
}

void KyLeaderboardManager::UnregisterAll() { m_leaderboards.clear(); }

void KyLeaderboardManager::Shutdown()
{
    UnregisterAll();
    // A transaction still running keeps itself alive until its request ends;
    // cancel those so that nothing outlives the game.
    for (Transactions* list : {&m_active, &m_background})
    {
        for (auto& entry : *list)
            if (!entry.second->IsDone())
                entry.second->Cancel();
        // The update makes a cancelled transaction with a request fail and drop its
        // self-reference, while the list's reference keeps it alive through the call. A query
        // still waiting for friend ids has no request and does nothing here; it ends when
        // OnFriendIds sees the cancel.
        for (auto& entry : *list)
            entry.second->Update(0.0f);
        list->clear();
    }
}

PlatformLeaderboard* KyLeaderboardManager::LeaderboardOf(uint32_t key) const
{
    for (const auto& entry : m_leaderboards)
        if (entry.first == key)
            return entry.second.Get();
    return nullptr;
}

KyLeaderboardTransaction* KyLeaderboardManager::ActiveOf(uint32_t id) const
{
    for (const auto& entry : m_active)
        if (entry.first == id)
            return entry.second.Get();
    return nullptr;
}

uint32_t KyLeaderboardManager::AddTransaction(KyLeaderboardTransaction* transaction)
{
    const uint32_t id = m_nextTransactionId++;
    m_active.emplace_back(id, KySmartPointer<KyLeaderboardTransaction>(transaction));
    return id;
}

// A null user still gets an id; the post then turns to failed at its first update.
uint32_t KyLeaderboardManager::PostScore(const char* pathPrefix, uint32_t key, const PlatformUser* user, uint32_t score)
{
    PlatformLeaderboard* leaderboard = LeaderboardOf(key);
    if (leaderboard == nullptr)
        return 0;
    return AddTransaction(new KyCustomLeaderboardPost(pathPrefix, leaderboard, user, score));
}

uint32_t KyLeaderboardManager::QueryScores(const char* pathPrefix, uint32_t key, const PlatformUser* user)
{
    PlatformLeaderboard* leaderboard = LeaderboardOf(key);
    if (leaderboard == nullptr)
        return 0;
    return AddTransaction(new KyCustomLeaderboardQuery(pathPrefix, leaderboard, user));
}

bool KyLeaderboardManager::GetPostResult(uint32_t id, KyLeaderboardPostResult& out) const
{
    const auto* post = KyDynamicCast<const KyCustomLeaderboardPost>(ActiveOf(id));
    if (post == nullptr)
        return false;
    out.m_state = post->GetState();
    out.m_rank = post->GetRank();
    return true;
}

bool KyLeaderboardManager::GetQueryResult(uint32_t id, KyLeaderboardQueryResult& out) const
{
    const auto* query = KyDynamicCast<const KyCustomLeaderboardQuery>(ActiveOf(id));
    if (query == nullptr)
        return false;
    out.m_state = query->GetState();
    // Callers should look at the state before the entries: a reply that fails at a later row
    // leaves the earlier rows in the list.
    out.m_entries = query->GetEntries();
    out.m_requiresValidation = query->RequiresValidation();
    return true;
}

bool KyLeaderboardManager::CancelTransaction(uint32_t id)
{
    auto it = std::find_if(m_active.begin(), m_active.end(), [id](const auto& entry) { return entry.first == id; });
    if (it == m_active.end())
        return false;
    it->second->Cancel();
    // A cancelled transaction still holds itself until its update sees the
    // cancel; it finishes among the background ones instead of leaking.
    if (!it->second->IsDone())
        m_background.push_back(std::move(*it));
    m_active.erase(it);
    return true;
}

// Does not cancel: a running request goes on, but its result can no longer be asked for.
bool KyLeaderboardManager::ReleaseTransaction(uint32_t id)
{
    auto it = std::find_if(m_active.begin(), m_active.end(), [id](const auto& entry) { return entry.first == id; });
    if (it == m_active.end())
        return false;
    if (!it->second->IsDone())
        m_background.push_back(std::move(*it));
    m_active.erase(it);
    return true;
}

void KyLeaderboardManager::Update(float dt)
{
    // Copies of the references: an update may end a transaction's own hold on itself.
    for (size_t i = 0; i < m_active.size(); ++i)
    {
        KySmartPointer<KyLeaderboardTransaction> transaction = m_active[i].second;
        transaction->Update(dt);
    }
    for (size_t i = 0; i < m_background.size(); ++i)
    {
        KySmartPointer<KyLeaderboardTransaction> transaction = m_background[i].second;
        transaction->Update(dt);
    }
    // Erased after the loop, so that no index shifts while transactions are being updated.
    m_background.erase(std::remove_if(m_background.begin(), m_background.end(),
                                      [](const auto& entry) { return entry.second->IsDone(); }),
                       m_background.end());
}
