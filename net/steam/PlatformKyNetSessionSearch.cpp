/*
 * Holds the result list of one session search and decides when it may be read. A public search
 * fills the list at once in OnSessionSearchRequest; a friends search empties it with
 * ResetFriendLobbies, then appends rooms through ReserveFriendLobby. A room still waiting for its
 * data stays pending until UpdateSearchResult or InvalidateSearchRequest settles it by room id.
 * The getters refuse while the state is running, and settling the last room does not change that
 * state: IsComplete has to be polled for it.
 */
#include "net/steam/PlatformKyNetSessionSearch.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "net/KyNetLog.h"
#include "platform/online/PlatformOnlineLobbies.h"

PlatformKyNetSessionSearch::PlatformKyNetSessionSearch(int32_t maxResults, PlatformOnlineLobbies* lobbies)
    : m_lobbies(lobbies ? lobbies : PlatformOnlineLobbies::GetInstalled()), m_maxResults(maxResults > 0 ? maxResults : 0)
{
    // Sized once for the limit and kept for the object's life, while the results are reallocated;
    // entry i belongs to result i. A limit of zero leaves it null.
    if (m_maxResults > 0)
        m_qos = new (std::nothrow) KyNetSearchQoS[size_t(m_maxResults)]();
}

PlatformKyNetSessionSearch::~PlatformKyNetSessionSearch()
{
    FreeResults();
    delete[] m_qos;
}

void PlatformKyNetSessionSearch::FreeResults()
{
    delete[] m_results;
    m_results = nullptr;
    m_resultCapacity = 0;
}

// Drops the count but keeps the array, so lobby data that arrives later finds no record to change.
void PlatformKyNetSessionSearch::Cancel()
{
    m_state = kStateComplete;
    m_resultCount = 0;
}

// The scan stops at the count, not the capacity, so reserved but unused slots never match.
KyNetSearchResult* PlatformKyNetSessionSearch::FindResult(uint64_t roomId)
{
    for (int32_t i = 0; m_results && i < m_resultCount; ++i)
        if (m_results[i].roomId == roomId)
            return &m_results[i];
    return nullptr;
}

// The poll itself moves the search to complete. A null array means no list has arrived yet; an
// allocated array without entries completes at once.
bool PlatformKyNetSessionSearch::IsComplete()
{
    if (m_state == kStateComplete)
        return true;
    if (m_results == nullptr)
        return false;
    for (int32_t i = 0; i < m_resultCount; ++i)
        if (m_results[i].pending)
            return false;
    m_state = kStateComplete;
    return true;
}

// A count of 80 against a limit of 50 becomes 50; a count too large for int32_t turns negative in
// the cast and is cut to the limit too.
int32_t PlatformKyNetSessionSearch::OnSessionSearchRequest(uint32_t count)
{
    // Never more results than the search was made for.
    if (int32_t(count) > m_maxResults || int32_t(count) < 0)
        count = uint32_t(m_maxResults);
    m_resultCount = 0;
    if (count == 0)
    {
        KYNET_LOG(kLogStatus, "There were no search results");
        m_state = kStateComplete;
        return 0;
    }
    FreeResults();
    m_results = new (std::nothrow) KyNetSearchResult[count]();
    if (m_results == nullptr)
    {
        m_state = kStateComplete;
        KYNET_LOG(kLogError, "Failed to allocate room response data, Number of of search results: %d", int(count));
        return 1;
    }
    m_resultCapacity = int32_t(count);
    bool pending = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        KyNetSearchResult& result = m_results[i];
        result.roomId = m_lobbies ? m_lobbies->GetListedLobbyByIndex(int32_t(i)) : 0;
        // The name doubles as the sign that the lobby's data is here: an empty one leaves the room
        // pending and asks for the data.
        const char* name = m_lobbies ? m_lobbies->GetLobbyData(result.roomId, "name") : "";
        if (name[0] != '\0')
        {
            std::snprintf(result.name, sizeof(result.name), "%s", name);
            result.hasName = true;
        }
        else
        {
            if (m_lobbies)
                m_lobbies->RequestLobbyData(result.roomId);
            // The placeholder is the low 32 bits of the room id as a signed number, so low bits of
            // 0xFFFFFFFF read -1.
            std::snprintf(result.name, sizeof(result.name), "%d", int32_t(uint32_t(result.roomId)));
            result.pending = true;
            pending = true;
        }
        m_qos[i] = KyNetSearchQoS();
    }
    m_resultCount = int32_t(count);
    m_state = pending ? kStateRunning : kStateComplete;
    return 0;
}

// The room counts as answered even if its name is still empty; the placeholder number then stays
// as its name.
void PlatformKyNetSessionSearch::UpdateSearchResult(uint64_t roomId)
{
    if (m_results == nullptr)
    {
        KYNET_LOG(kLogError, "Failed to allocate room response data, Number of of search reuslts: %d", m_resultCount);
        return;
    }
    KyNetSearchResult* result = FindResult(roomId);
    if (result == nullptr)
        return;
    result->pending = false;
    result->hasName = true;
    const char* name = m_lobbies ? m_lobbies->GetLobbyData(roomId, "name") : "";
    if (name[0] != '\0')
        std::snprintf(result->name, sizeof(result->name), "%s", name);
}

void PlatformKyNetSessionSearch::InvalidateSearchRequest(uint64_t roomId)
{
    if (m_results == nullptr)
    {
        KYNET_LOG(kLogError, "Failed to allocate room response data, Number of of search reuslts: %d", m_resultCount);
        return;
    }
    KyNetSearchResult* result = FindResult(roomId);
    if (result == nullptr)
        return;
    result->pending = false;
    result->hasName = false;
    // The dropped room keeps its slot, so the indices of the others do not shift. State 3 makes
    // GetQoSInfoAtIndex return null for it, since that hands out state 2 only.
    if (m_qos)
        m_qos[result - m_results].state = 3;
}

// Allocates the full limit up front, because ReserveFriendLobby appends and never grows the array.
void PlatformKyNetSessionSearch::ResetFriendLobbies()
{
    FreeResults();
    m_resultCount = 0;
    if (m_maxResults > 0)
    {
        m_results = new (std::nothrow) KyNetSearchResult[size_t(m_maxResults)]();
        m_resultCapacity = m_results ? m_maxResults : 0;
    }
    for (int32_t i = 0; m_qos && i < m_maxResults; ++i)
        m_qos[i] = KyNetSearchQoS();
}

// True means a new pending record. When two friends sit in the same room, the second call returns
// false and the room is listed once.
bool PlatformKyNetSessionSearch::ReserveFriendLobby(uint64_t roomId)
{
    if (m_results == nullptr)
    {
        KYNET_LOG(kLogError, "Failed to allocate room response data, Number of of search reuslts: %d", m_resultCount);
        return false;
    }
    if (FindResult(roomId) != nullptr || m_resultCount >= m_resultCapacity)
        return false;
    KyNetSearchResult& result = m_results[m_resultCount++];
    // The slot may hold an older record, since Cancel resets the count without clearing the array.
    result = KyNetSearchResult();
    result.roomId = roomId;
    result.pending = true;
    std::snprintf(result.name, sizeof(result.name), "%d", int32_t(uint32_t(roomId)));
    return true;
}

// Operator 1 asks for equality and 2 accepts whatever the room has: wanted 3 against 5 fails with
// 1 and passes with 2.
bool PlatformKyNetSessionSearch::CompareAttributeValue(int32_t wanted, int32_t roomValue, int32_t compareOperator)
{
    switch (compareOperator)
    {
    case 1: return wanted == roomValue;
    case 2: return true;
    default:
        KYNET_LOG(kLogError, "Invalid attribute comparison operator %u", unsigned(compareOperator));
        return false;
    }
}

bool PlatformKyNetSessionSearch::CanReadResults(const char* whileRunning)
{
    if (m_state == kStateRunning)
    {
        KYNET_LOG(kLogError, "%s", whileRunning);
        return false;
    }
    return true;
}

const KyNetSearchResult* PlatformKyNetSessionSearch::GetSearchResultsAtIndex(int32_t index)
{
    if (!CanReadResults("Session search still ongoing cannot get results at this time"))
        return nullptr;
    if (index < 0 || index >= m_resultCount)
    {
        KYNET_LOG(kLogError, "Session search index is out of range! Has to be less than: %d You supplied: %d",
                  m_resultCount, index);
        return nullptr;
    }
    if (m_results == nullptr)
    {
        KYNET_LOG(kLogError, "Failed to allocate room response data");
        return nullptr;
    }
    return &m_results[index];
}

const KyNetSearchResult* PlatformKyNetSessionSearch::GetSearchResultsByRoomId(uint64_t roomId)
{
    if (!CanReadResults("Session search still ongoing cannot get results at this time"))
        return nullptr;
    if (m_results == nullptr)
    {
        KYNET_LOG(kLogError, "Failed to allocate room response data");
        return nullptr;
    }
    return FindResult(roomId);
}

const KyNetSearchQoS* PlatformKyNetSessionSearch::GetQoSInfoAtIndex(int32_t index)
{
    if (!CanReadResults("Session search still ongoing cannot get QoS results at this time"))
        return nullptr;
    if (index < 0 || index >= m_resultCount)
    {
        KYNET_LOG(kLogError, "Session search index is out of range! Has to be less than: %d You supplied: %d",
                  m_resultCount, index);
        return nullptr;
    }
    return (m_qos && m_qos[index].state == 2) ? &m_qos[index] : nullptr;
}

// Stores the room id rather than a pointer, so the selection outlives a reallocation;
// GetSelectedResult looks it up again and returns null if the room is gone. A failed call keeps
// the earlier selection.
bool PlatformKyNetSessionSearch::SelectResult(uint64_t roomId)
{
    if (GetSearchResultsByRoomId(roomId) == nullptr)
        return false;
    m_selected = roomId;
    return true;
}

const KyNetSearchResult* PlatformKyNetSessionSearch::GetSelectedResult()
{
    return m_selected != 0 && m_state == kStateComplete ? FindResult(m_selected) : nullptr;
}
