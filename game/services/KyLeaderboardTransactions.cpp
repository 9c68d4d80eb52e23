/*
 * Carries out score posts and score queries against the web service, as objects polled by Update
 * until their state leaves running. A post sends its request in the constructor and parses the
 * reply once the request is idle. A query first has a job on the friends queue collect ids, which
 * come back through OnFriendIds; then it sends its request, and an empty first page takes it round
 * that path once more. Both hold a reference to themselves while running. Finishing clears the
 * call and sets the state before dropping that reference, as the drop may destroy the object.
 */
#include "game/services/KyLeaderboardTransactions.h"

#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "game/online/KyOnlineIdUtils.h"
#include "game/online/PlatformUser.h"
#include "platform/online/PlatformSteamInterfaces.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstring>

KY_DEFINE_TYPE_RECORD(PlatformLeaderboard, KyCoreObject::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyLeaderboardTransaction, KyCoreObject::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyCustomLeaderboardPost, KyLeaderboardTransaction::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyCustomLeaderboardQuery, KyLeaderboardTransaction::GetStaticType())

namespace KyLeaderboardTransactionsLocal
{
// The immediate friends, as the platform's friend queries name them.
constexpr int32_t kFriendFlagImmediate = 4;

bool ReplyFits(const PlatformHttpResponse& response)
{
    return response.m_bodySize <= KyLeaderboardTransaction::kMaxReplyBytes;
}

// Leaves out untouched on failure; 2147483648 is refused rather than wrapped to a negative number.
bool ToInt32(int64_t value, int32_t& out)
{
    if (value < INT32_MIN || value > INT32_MAX)
        return false;
    out = int32_t(value);
    return true;
}

// Cuts UTF-8 text to at most capacity bytes without splitting a character.
size_t Utf8CutLength(const std::string& text, size_t capacity)
{
    if (text.size() <= capacity)
        return text.size();
    size_t length = capacity;
    // text[length] is the first byte cut off; while it is a continuation byte, the cut lies inside
    // a character. With capacity 63 and a three-byte character at bytes 62 to 64, byte 63
    // continues and byte 62 leads, so 62 bytes are kept.
    while (length > 0 && (uint8_t(text[length]) & 0xC0) == 0x80)
        --length;
    return length;
}
}  // namespace KyLeaderboardTransactionsLocal

PlatformLeaderboard::PlatformLeaderboard(const char* idString, int32_t kind)
    : m_idString(idString != nullptr ? idString : ""), m_kind(kind)
{
}

void KyLeaderboardTransaction::TakeSelfReference() { m_self = this; }

void KyLeaderboardTransaction::DropSelfReference()
{
    // The last reference may be this one: release it after the member is cleared.
    KySmartPointer<KyLeaderboardTransaction> self = std::move(m_self);
}

// ---------------------------------------------------------------------------
// Posting a score

KyCustomLeaderboardPost::KyCustomLeaderboardPost(const char* pathPrefix, PlatformLeaderboard* leaderboard,
                                                 const PlatformUser* user, uint32_t score)
{
    // The web service's requests all carry its own path prefix.
    (void)pathPrefix;
    if (leaderboard == nullptr || user == nullptr)
        return;
    TakeSelfReference();
    m_state = kStateRunning;
    // A failed request is noticed at the first update.
    m_call = KyGameWebService::PostScore(user->GetSteamId(), leaderboard->GetIdString(), score, "-");
}

KyCustomLeaderboardPost::~KyCustomLeaderboardPost()
{
    if (m_call.m_request)
        m_call.m_request->Cancel();
}

void KyCustomLeaderboardPost::Update(float)
{
    // IsDone also counts not started as done, so that state is let through: a post made without a
    // leaderboard or user has no request, and the next test moves it from -1 to 2.
    if (IsDone() && m_state != kStateNotStarted)
        return;
    if (!m_call.m_request || m_cancelled)
    {
        m_call = KyGameWebService::Call();
        m_state = kStateFailed;
        DropSelfReference();
        return;
    }
    if (!m_call.m_request->IsIdle())
        return;
    PlatformHttpResponse response;
    int32_t rank = 0;
    const bool ok = m_call.m_request->ReadResponse(response) && ParseReply(response, rank);
    if (!ok)
        KyLog(kLogError, g_logChannelDefault, "KyCustomLeaderboardPost::Update",
              "Score post failed (status %d)", response.m_statusCode);
    m_call = KyGameWebService::Call();
    m_rank = ok ? rank : 0;
    m_state = ok ? kStateSucceeded : kStateFailed;
    DropSelfReference();
}

// Changes no state itself: a running post stays at 0 until the next Update sees the flag. Without
// a request there is nothing to stop, and a finished post keeps its result.
void KyCustomLeaderboardPost::Cancel()
{
    if (!m_call.m_request)
        return;
    m_call.m_request->Cancel();
    m_cancelled = true;
}

bool KyCustomLeaderboardPost::ParseReply(const PlatformHttpResponse& response, int32_t& rank)
{
    int64_t value = 0;
    // The size is checked before any parsing, and rank is written only when all three steps pass.
    return KyLeaderboardTransactionsLocal::ReplyFits(response) &&
           KyGameWebService::ReadPostScoreReply(response, value) && KyLeaderboardTransactionsLocal::ToInt32(value, rank);
}

// ---------------------------------------------------------------------------
// Querying a page

KyCustomLeaderboardQuery::KyCustomLeaderboardQuery(const char* pathPrefix, PlatformLeaderboard* leaderboard,
                                                   const PlatformUser* user)
    : m_leaderboard(leaderboard), m_pathPrefix(pathPrefix != nullptr ? pathPrefix : "")
{
    // m_state begins as failed, so each early return leaves a finished query that holds no
    // reference to itself.
    if (leaderboard == nullptr || user == nullptr)
        return;
    // A player without an online account (a keyboard guest) has no friends
    // to look up: the query fails before it starts. Failing inside the start
    // would release the object before its maker holds it.
    if (user->GetSteamId() == 0)
        return;
    m_userId = user->GetSteamId();
    TakeSelfReference();
    GetFriendIds(-3, 2);
}

KyCustomLeaderboardQuery::~KyCustomLeaderboardQuery()
{
    if (m_call.m_request)
        m_call.m_request->Cancel();
}

void KyCustomLeaderboardQuery::Fail()
{
    m_call = KyGameWebService::Call();
    m_state = kStateFailed;
    DropSelfReference();
}

void KyCustomLeaderboardQuery::GetFriendIds(int32_t rangeStart, int32_t rangeEnd)
{
    m_rangeStart = rangeStart;
    m_rangeEnd = rangeEnd;
    m_state = kStateRunning;
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::GetInstance();
    const KyHash queue(kFriendsQueueName);
    if (!creator->HasQueue(queue))
        creator->RegisterQueue(queue);
    // The job's own reference keeps the query alive until OnCreated lets go of it.
    auto* operation = new PlatformFriendsOperation::GetFriendIdsOperation(this, m_userId, kMaxFriends);
    if (!operation->Init())
    {
        delete operation;
        KyLog(kLogError, g_logChannelDefault, "KyCustomLeaderboardQuery::GetFriendIds",
              "Failed to initialize operation to get achievements for user");
        Fail();
        return;
    }
    // The creator owns the job from here, also when it refuses it.
    if (!creator->QueueTask(queue, operation, ""))
        Fail();
}

void KyCustomLeaderboardQuery::OnFriendIds(const std::vector<uint64_t>& friendIds)
{
    if (m_state != kStateRunning)
        return;
    // Update returns early while there is no request, so a cancel made during the friend lookup
    // takes effect here.
    if (m_cancelled)
    {
        Fail();
        return;
    }
    m_friendIds = friendIds;
    if (m_friendIds.size() > kMaxFriends)
        m_friendIds.resize(kMaxFriends);
    SendQuery();
}

void KyCustomLeaderboardQuery::SendQuery()
{
    m_call = KyGameWebService::QueryScores(m_userId, m_leaderboard->GetIdString(), m_rangeStart, m_rangeEnd,
                                           m_aroundUser, m_friendIds);
    // Failing at once is needed: Update skips a query without a request, so it would otherwise
    // stay running for good.
    if (!m_call)
        Fail();
}

void KyCustomLeaderboardQuery::Update(float)
{
    // Unlike for a post, a missing request is no failure here: either the friend lookup is still
    // out or the query has finished.
    if (!m_call.m_request)
        return;
    if (m_cancelled)
    {
        Fail();
        return;
    }
    if (!m_call.m_request->IsIdle())
        return;
    PlatformHttpResponse response;
    const bool read = m_call.m_request->ReadResponse(response);
    const bool parsed = read && ParseReply(response, m_entries, m_requiresValidation);
    if (parsed && m_aroundUser && m_entries.empty())
    {
        // Nobody near the user: once more for the top of the board.
        m_call = KyGameWebService::Call();
        // Clearing this allows the second try once only: range -3 to 2 around the user with no
        // rows leads to range 0 to 5 without the flag, and a second empty page ends as succeeded
        // with no entries. Until then the state stays running and the self-reference is kept.
        m_aroundUser = false;
        GetFriendIds(0, 5);
        return;
    }
    if (!parsed)
        KyLog(kLogError, g_logChannelDefault, "KyCustomLeaderboardQuery::Update",
              "Score query failed (status %d)", response.m_statusCode);
    m_call = KyGameWebService::Call();
    m_state = parsed ? kStateSucceeded : kStateFailed;
    DropSelfReference();
}

void KyCustomLeaderboardQuery::Cancel()
{
    if (m_call.m_request)
        m_call.m_request->Cancel();
    // Set even without a request, for OnFriendIds to find when the lookup returns.
    m_cancelled = true;
}

bool KyCustomLeaderboardQuery::ParseReply(const PlatformHttpResponse& response,
                                          std::vector<KyLeaderboardEntry>& entries, bool& requiresValidation)
{
    using namespace KyLeaderboardTransactionsLocal;
    if (!ReplyFits(response))
        return false;
    KyGameWebService::ScoreQueryReply reply;
    const bool ok = KyGameWebService::ReadScoreQueryReply(response, reply);
    int32_t count = 0;
    // The count is only checked for its range; the rows below decide how many entries are read.
    if (!ok || !ToInt32(reply.m_entryCount, count))
        return false;
    requiresValidation = reply.m_requiresValidation;
    for (const KyGameWebService::LeaderboardEntry& row : reply.m_entries)
    {
        KyLeaderboardEntry entry;
        if (!ToInt32(row.m_score, entry.m_score) || !ToInt32(row.m_globalRank, entry.m_globalRank) ||
            !KyOnlineIdUtils::ParseStrictU64(row.m_onlineId, entry.m_onlineId))
            return false;
        entry.m_name.AssignChars(row.m_name.c_str(), int32_t(Utf8CutLength(row.m_name, 63)));
        entry.m_isQueryingUser = row.m_isQueryingUser;
        entry.m_isFriend = row.m_isFriend;
        entries.push_back(entry);
    }
    return true;
}

// ---------------------------------------------------------------------------
// The friend lookup

namespace PlatformFriendsOperation
{
GetFriendIdsOperation::GetFriendIdsOperation(KyCustomLeaderboardQuery* query, uint64_t userId, uint32_t maxCount)
    : m_query(query), m_userId(userId), m_maxCount(maxCount)
{
}

// Fills the job's own list and leaves the query alone, as this runs on the worker. Without a
// friends interface the list stays empty and the query goes on without friends.
void GetFriendIdsOperation::Create(const char*)
{
    m_friendIds.clear();
    ISteamFriends* friends = SteamFriends();
    if (friends == nullptr)
        return;
    const int32_t count = friends->GetFriendCount(KyLeaderboardTransactionsLocal::kFriendFlagImmediate);
    // Skipped zero ids do not count towards the maximum: with 25 friends and a maximum of 20, two
    // zeros early on make the loop read up to index 21.
    for (int32_t i = 0; i < count && m_friendIds.size() < m_maxCount; ++i)
    {
        const uint64_t id = friends->GetFriendByIndex(i, KyLeaderboardTransactionsLocal::kFriendFlagImmediate);
        // The list may shrink while it is read: the end reads as id 0.
        if (id != 0)
            m_friendIds.push_back(id);
    }
}

void GetFriendIdsOperation::OnCreated(const char*)
{
    if (m_query)
        m_query->OnFriendIds(m_friendIds);
    // Dropped only after the call, since OnFriendIds may fail the query and end its self-reference
    // while the query's own code is still running.
    m_query = nullptr;
}
}  // namespace PlatformFriendsOperation
