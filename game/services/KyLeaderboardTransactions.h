#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyCoreObject.h"
#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "game/online/KyGameWebService.h"

class KyTypeRecord;
class PlatformUser;

// A leaderboard of the game's web service: its id string and the kind given
// when it was registered (kept, not read).
class PlatformLeaderboard : public KyCoreObject
{
public:
    PlatformLeaderboard(const char* idString, int32_t kind);
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    const char* GetIdString() const { return m_idString.CStr(); }
    int32_t GetKind() const { return m_kind; }

private:
    KyStringFixed<64> m_idString;
    int32_t m_kind;
};

// One row of a score query. The name is the player's text as the service
// sent it, cut to the field: show it as text, never use it as a format.
struct KyLeaderboardEntry
{
    KyStringFixed<64> m_name;
    int32_t m_score = 0;
    int32_t m_globalRank = 0;
    bool m_isQueryingUser = false;
    bool m_isFriend = false;
    uint64_t m_onlineId = 0;
};

struct KyLeaderboardPostResult
{
    int32_t m_state = -1;
    int32_t m_rank = 0;
};

struct KyLeaderboardQueryResult
{
    int32_t m_state = -1;
    std::vector<KyLeaderboardEntry> m_entries;
    bool m_requiresValidation = false;
};

// A post or a query in flight. States: -1 not started, 0 running, 1
// succeeded, 2 failed. While its work is outstanding the transaction holds a
// reference to itself, so that it outlives its release by the manager.
class KyLeaderboardTransaction : public KyCoreObject
{
public:
    static constexpr int32_t kStateNotStarted = -1;
    static constexpr int32_t kStateRunning = 0;
    static constexpr int32_t kStateSucceeded = 1;
    static constexpr int32_t kStateFailed = 2;
    // Replies larger than this are refused unread: a page of entries is a few
    // kilobytes.
    static constexpr uint32_t kMaxReplyBytes = 1024 * 1024;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // Game thread; the time step is not used.
    virtual void Update(float dt) = 0;
    virtual void Cancel() = 0;
    virtual bool IsDone() const = 0;

protected:
    // Takes (or drops) the reference that keeps the transaction alive while
    // its work is outstanding. Dropping may destroy the object: call it last.
    void TakeSelfReference();
    void DropSelfReference();
    bool HasSelfReference() const { return m_self.Get() != nullptr; }

private:
    KySmartPointer<KyLeaderboardTransaction> m_self;
};

// Posts one score: {"lb":..,"score":..,"username":"-"} to ".../postlb"; the
// reply's rank is kept.
class KyCustomLeaderboardPost : public KyLeaderboardTransaction
{
public:
    KyCustomLeaderboardPost(const char* pathPrefix, PlatformLeaderboard* leaderboard, const PlatformUser* user,
                            uint32_t score);
    ~KyCustomLeaderboardPost() override;
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void Update(float dt) override;
    void Cancel() override;
    bool IsDone() const override { return m_state != kStateRunning; }

    int32_t GetState() const { return m_state; }
    int32_t GetRank() const { return m_rank; }

    // A post reply: status 200, a JSON object with "success" true and a
    // number "rank" that fits 32 bits.
    static bool ParseReply(const PlatformHttpResponse& response, int32_t& rank);

private:
    int32_t m_state = kStateNotStarted;
    int32_t m_rank = 0;
    KyGameWebService::Call m_call;
    bool m_cancelled = false;
};

// Reads a page of a leaderboard around the user, with the user's friends
// (at most kMaxFriends) in the body. When that page is empty it asks once
// more for the top entries (range 0 to 5, not around the user).
class KyCustomLeaderboardQuery : public KyLeaderboardTransaction
{
public:
    static constexpr uint32_t kMaxFriends = 20;
    static constexpr const char* kFriendsQueueName = "FriendsServiceQueue";

    KyCustomLeaderboardQuery(const char* pathPrefix, PlatformLeaderboard* leaderboard, const PlatformUser* user);
    ~KyCustomLeaderboardQuery() override;
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void Update(float dt) override;
    void Cancel() override;
    bool IsDone() const override { return m_state != kStateRunning; }

    int32_t GetState() const { return m_state; }
    const std::vector<KyLeaderboardEntry>& GetEntries() const { return m_entries; }
    bool RequiresValidation() const { return m_requiresValidation; }

    // The friend lookup's answer, on the game thread.
    void OnFriendIds(const std::vector<uint64_t>& friendIds);

    // A query reply (see KyGameWebService::ReadScoreQueryReply); numbers
    // outside 32 bits and online ids that are not unsigned 64-bit decimals
    // fail it. Entries read before a bad one stay in the list.
    static bool ParseReply(const PlatformHttpResponse& response, std::vector<KyLeaderboardEntry>& entries,
                           bool& requiresValidation);

private:
    void GetFriendIds(int32_t rangeStart, int32_t rangeEnd);
    void SendQuery();
    void Fail();

    uint64_t m_userId = 0;
    KyGameWebService::Call m_call;
    std::vector<uint64_t> m_friendIds;
    KySmartPointer<PlatformLeaderboard> m_leaderboard;
    int32_t m_state = kStateFailed;
    std::vector<KyLeaderboardEntry> m_entries;
    bool m_requiresValidation = false;
    KyStringFixed<64> m_pathPrefix;
    bool m_cancelled = false;
    bool m_aroundUser = true;
    int32_t m_rangeStart = 0;
    int32_t m_rangeEnd = 0;
};

namespace PlatformFriendsOperation
{
// Collects the user's immediate friends (at most the maximum count) on the
// friends queue's worker and hands the ids to the query on the game thread.
class GetFriendIdsOperation : public KyAsyncResourceCreator::ResourceCreator
{
public:
    GetFriendIdsOperation(KyCustomLeaderboardQuery* query, uint64_t userId, uint32_t maxCount);
    // False without a user.
    bool Init() const { return m_userId != 0; }
    void Create(const char* name) override;
    void OnCreated(const char* name) override;

    const std::vector<uint64_t>& GetFriendIds() const { return m_friendIds; }

private:
    KySmartPointer<KyCustomLeaderboardQuery> m_query;
    uint64_t m_userId;
    uint32_t m_maxCount;
    std::vector<uint64_t> m_friendIds;
};
}  // namespace PlatformFriendsOperation
