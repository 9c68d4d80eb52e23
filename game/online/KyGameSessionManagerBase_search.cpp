// What the session manager reads of a finished session search: the rooms the
// network layer found, and the one a join takes.
#include <cstring>

#include "game/online/KyGameSessionManagerBase.h"
#include "net/session/IKyNetSessionSearch.h"

int32_t KyGameSessionManagerBase::GetSearchResultTotal(IKyNetSessionSearch* search)
{
    return search != nullptr ? search->GetResultCount() : 0;
}

bool KyGameSessionManagerBase::IsSearchResultValid(IKyNetSessionSearch* search, int32_t index)
{
    // Rooms whose lobby data could not be read or did not match carry no name.
    const KyNetSearchResult* result = search != nullptr ? search->GetSearchResultsAtIndex(index) : nullptr;
    return result != nullptr && result->hasName && result->roomId != 0;
}

bool KyGameSessionManagerBase::CreateGameSearchResult(KyGameSearchResultRecord& record, IKyNetSessionSearch* search,
                                                      int32_t index)
{
    const KyNetSearchResult* result = search != nullptr ? search->GetSearchResultsAtIndex(index) : nullptr;
    if (result == nullptr)
        return false;
    record = KyGameSearchResultRecord();
    record.m_roomId = result->roomId;
    // The room's name, cut within the record's field.
    std::memcpy(record.m_name, result->name, strnlen(result->name, sizeof(record.m_name) - 1));
    return true;
}

IKyNetSessionSearch* KyGameSessionManagerBase::FindSearchResultByRoomId(IKyNetSessionSearch* search, uint64_t roomId)
{
    return search != nullptr && search->SelectResult(roomId) ? search : nullptr;
}
