#pragma once

#include <cstdint>

#include "net/session/IKyNetSessionSearch.h"

class PlatformOnlineLobbies;

// The results of one session search on the online platform: the game rooms
// a lobby list returned (public search) or the friends' rooms reserved one by
// one (friends search), each waiting for its lobby data until it arrives or
// the room is dropped. Game thread only.
class PlatformKyNetSessionSearch : public IKyNetSessionSearch
{
public:
    // Lobby data is read through lobbies (the installed ones when null).
    explicit PlatformKyNetSessionSearch(int32_t maxResults, PlatformOnlineLobbies* lobbies = nullptr);
    ~PlatformKyNetSessionSearch() override;
    PlatformKyNetSessionSearch(const PlatformKyNetSessionSearch&) = delete;
    PlatformKyNetSessionSearch& operator=(const PlatformKyNetSessionSearch&) = delete;

    void Cancel() override;
    int32_t GetResultCount() const override { return m_resultCount; }
    int32_t GetMaxResults() const override { return m_maxResults; }
    const KyNetSearchQoS* GetQoSInfoAtIndex(int32_t index) override;
    const KyNetSearchResult* GetSearchResultsAtIndex(int32_t index) override;
    const KyNetSearchResult* GetSearchResultsByRoomId(uint64_t roomId) override;
    bool SelectResult(uint64_t roomId) override;
    const KyNetSearchResult* GetSelectedResult() override;
    uint32_t GetSearchState() const override { return m_state; }
    bool IsComplete() override;

    // The lobby list arrived with count lobbies (listed by the lobbies); 0
    // or 1 (no memory for the results).
    int32_t OnSessionSearchRequest(uint32_t count);
    void UpdateSearchResult(uint64_t roomId);
    void InvalidateSearchRequest(uint64_t roomId);
    // Friends search: room for maxResults records, then one per room.
    void ResetFriendLobbies();
    bool ReserveFriendLobby(uint64_t roomId);
    static bool CompareAttributeValue(int32_t wanted, int32_t roomValue, int32_t compareOperator);
    void SetLobbies(PlatformOnlineLobbies* lobbies) { m_lobbies = lobbies; }

private:
    KyNetSearchResult* FindResult(uint64_t roomId);
    bool CanReadResults(const char* whileRunning);
    void FreeResults();

    PlatformOnlineLobbies* m_lobbies;
    int32_t m_maxResults;
    uint32_t m_state = kStateRunning;
    KyNetSearchResult* m_results = nullptr;
    int32_t m_resultCount = 0;
    int32_t m_resultCapacity = 0;
    KyNetSearchQoS* m_qos = nullptr;
    uint64_t m_selected = 0;
};
