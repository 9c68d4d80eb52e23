#pragma once

// Private helpers of the metrics manager's source files.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

// One more than the largest id of the table (1 for an empty table).
template <class Record>
uint32_t KyMetricsNextId(const std::vector<Record>& table)
{
    uint32_t largest = 0;
    for (const Record& record : table)
        largest = std::max(largest, record.id);
    return largest + 1;
}

// The first record of the table whose id list holds the id; null when none.
template <class Record>
const Record* KyMetricsFindParent(const std::vector<Record>& table, std::vector<uint32_t> Record::*ids, uint32_t id)
{
    for (const Record& record : table)
    {
        const std::vector<uint32_t>& list = record.*ids;
        if (std::find(list.begin(), list.end(), id) != list.end())
            return &record;
    }
    return nullptr;
}

// The bool an entity answers to a query message; false without an answer.
inline bool KyMetricsQueryBool(const KyEntityHandle& handle, uint32_t id)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || handle.IsNull())
        return false;
    KyEntityMessage message(id);
    message.SetArgument(false);
    if (entities->SendMsg(handle, message) != kMsgResultHandled)
        return false;
    return message.GetArgument<bool>();
}
