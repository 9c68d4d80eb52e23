#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// The design-data stores keep their records in vectors sorted by a 32-bit key
// (a KyHash) and find them by binary search. KeyOf maps a record to its key.
namespace KySortedRecords
{
template <typename T, typename KeyOf>
typename std::vector<T>::const_iterator LowerBound(const std::vector<T>& records, uint32_t key, KeyOf keyOf)
{
    return std::lower_bound(records.begin(), records.end(), key,
                            [&keyOf](const T& record, uint32_t k) { return keyOf(record) < k; });
}

// The first record with the key, or null.
template <typename T, typename KeyOf>
const T* Find(const std::vector<T>& records, uint32_t key, KeyOf keyOf)
{
    const auto it = LowerBound(records, key, keyOf);
    return it != records.end() && keyOf(*it) == key ? &*it : nullptr;
}

// Adds a copy where the key order puts it: after the records of equal or
// smaller key, so the vector stays sorted as a re-sort after appending
// would leave it, and records of one key stay in the order they came.
template <typename T, typename KeyOf>
void Insert(std::vector<T>& records, const T& record, KeyOf keyOf)
{
    const uint32_t key = keyOf(record);
    const auto it = std::upper_bound(records.begin(), records.end(), key,
                                     [&keyOf](uint32_t k, const T& held) { return k < keyOf(held); });
    records.insert(it, record);
}

// Adds a copy unless a record of that key is held; false then.
template <typename T, typename KeyOf>
bool InsertUnique(std::vector<T>& records, const T& record, KeyOf keyOf)
{
    if (Find(records, keyOf(record), keyOf) != nullptr)
        return false;
    Insert(records, record, keyOf);
    return true;
}

// Destroys every record, releases the storage and reserves room for count.
template <typename T>
void Reset(std::vector<T>& records, uint32_t count)
{
    std::vector<T>().swap(records);
    records.reserve(count);
}
}  // namespace KySortedRecords
