#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/KySpareVectors.h"
#include "engine/physics/KyCollisionVolumeId.h"

// One reported contact of one own volume with one other volume.
struct KyCollisionContactRecord
{
    KyCollisionVolumeId m_own;
    KyCollisionVolumeId m_other;
    int32_t m_childIndex = 0;  // the other fixture's child index
    bool m_alive = true;       // false once either volume cannot be found
    bool m_touching = true;    // false after Box2D reported the end
    bool m_new = true;         // true until the record's first report
    bool m_disabled = false;   // the own volume's last pre-solve answer
    KyCollisionComponentCache m_otherCollision;  // the other owner's first collision component, as last resolved
};

// The contacts of one collision interface's volumes, in order of creation.
//
// Box2D reports every pre-solve and end of a contact by its volumes, and a
// body such as a level's ground holds a record for each character on it: a
// list that long finds its records through a hash index instead of a walk
// (records of one key are chained in order of creation, so the answers are
// those of the walk). Short lists are walked. The index keeps its storage, so
// a steady world allocates nothing. A record's key (own, other, child index)
// is set by Append and never changed.
class KyCollisionContactList
{
public:
    // Lists of at least this many records are searched through the index.
    static constexpr size_t kIndexedFrom = 8;

    // The records' room (and the index's) is a spare of the thread's, taken
    // at the first record and handed back when the list goes: shots come and
    // go by the hundred, each with a list of its own.
    KyCollisionContactList() = default;
    ~KyCollisionContactList()
    {
        GiveRecords(std::move(m_records));
        IndexLists::Give(std::move(m_slots));
        IndexLists::Give(std::move(m_next));
    }
    KyCollisionContactList(const KyCollisionContactList&) = default;
    KyCollisionContactList& operator=(const KyCollisionContactList&) = default;

    void Append(const KyCollisionVolumeId& own, const KyCollisionVolumeId& other, int32_t childIndex)
    {
        KyCollisionContactRecord record;
        record.m_own = own;
        record.m_other = other;
        record.m_childIndex = childIndex;
        if (m_records.size() == m_records.capacity())
            Grow();
        m_records.push_back(record);
        if (m_indexed)
            IndexLast();
    }
    // Every record of the key stops touching.
    void MarkNotTouching(const KyCollisionVolumeId& own, const KyCollisionVolumeId& other, int32_t childIndex)
    {
        if (m_records.size() < kIndexedFrom)
        {
            for (KyCollisionContactRecord& record : m_records)
            {
                if (Matches(record, own, other, childIndex))
                    record.m_touching = false;
            }
            return;
        }
        for (int32_t i = FindFirst(own, other, childIndex); i >= 0; i = m_next[size_t(i)])
            m_records[size_t(i)].m_touching = false;
    }
    // The first record of the key takes the answer. Most answers let the
    // contact be: while no record is disabled, such an answer changes nothing
    // and needs no search.
    void SetDisabled(const KyCollisionVolumeId& own, const KyCollisionVolumeId& other, int32_t childIndex,
                     bool disabled)
    {
        if (!disabled && m_disabledCount == 0)
            return;
        if (m_records.size() < kIndexedFrom)
        {
            for (KyCollisionContactRecord& record : m_records)
            {
                if (Matches(record, own, other, childIndex))
                {
                    Disable(record, disabled);
                    return;
                }
            }
            return;
        }
        const int32_t first = FindFirst(own, other, childIndex);
        if (first >= 0)
            Disable(m_records[size_t(first)], disabled);
    }
    // Drops every record that is not both alive and touching.
    void RemoveFinished()
    {
        size_t kept = 0;
        m_disabledCount = 0;
        for (size_t i = 0; i < m_records.size(); ++i)
        {
            if (m_records[i].m_alive && m_records[i].m_touching)
            {
                m_disabledCount += m_records[i].m_disabled ? 1 : 0;
                m_records[kept++] = m_records[i];
            }
        }
        if (kept != m_records.size())
            m_indexed = false;
        m_records.resize(kept);
    }
    void Clear()
    {
        m_records.clear();
        m_indexed = false;
        m_disabledCount = 0;
    }

    size_t Count() const { return m_records.size(); }

    // Keeps `lists` rooms of `records` records each on this thread for the
    // lists that outgrow their first room (a body that many characters and
    // shots touch at once), so that a new peak of contacts in play takes its
    // room from them rather than from the heap. The physics world makes them
    // as it starts, on the thread that steps it.
    // Each has the room of an index over that many records too.
    static void ReserveGrownRooms(size_t lists, size_t records)
    {
        size_t slots = kFirstSlots;
        while (slots < 2 * records + 2)
            slots *= 2;
        for (size_t i = 0; i < lists; ++i)
        {
            std::vector<KyCollisionContactRecord> room;
            room.reserve(records);
            GrownRecordLists::Give(std::move(room));
            for (size_t indexRoom : {slots, records})
            {
                std::vector<int32_t> index;
                index.reserve(indexRoom);
                IndexLists::Give(std::move(index));
            }
        }
    }
    // Keeps `lists` first rooms on this thread for the lists of the shots and
    // bodies a new peak of contacts brings (at most the spares' bound).
    static void ReserveFirstRooms(size_t lists)
    {
        std::vector<std::vector<KyCollisionContactRecord>> rooms(lists);
        for (std::vector<KyCollisionContactRecord>& room : rooms)
            RecordLists::MakeRoom(room, kIndexedFrom);
        for (std::vector<KyCollisionContactRecord>& room : rooms)
            RecordLists::Give(std::move(room));
    }
    // The records' reports may change their touching and alive marks; a
    // record's disabled mark is SetDisabled's alone.
    KyCollisionContactRecord& operator[](size_t index) { return m_records[index]; }
    const KyCollisionContactRecord& operator[](size_t index) const { return m_records[index]; }

private:
    using RecordLists = KySpareVectors<KyCollisionContactRecord, 2048>;
    // The rooms of lists grown past their first: kept apart, so that the
    // short lists, which take any spare, never hold the rooms a peak needs.
    using GrownRecordLists = KySpareVectors<KyCollisionContactRecord, 32>;
    using IndexLists = KySpareVectors<int32_t, 2048>;
    static constexpr size_t kFirstSlots = 32;

    // A first room is a short list's spare; a full list moves to a grown
    // room twice its size and hands its own back.
    void Grow()
    {
        if (m_records.empty())
        {
            RecordLists::MakeRoom(m_records, kIndexedFrom);
            return;
        }
        std::vector<KyCollisionContactRecord> grown;
        GrownRecordLists::MakeRoom(grown, 2 * m_records.size());
        grown.insert(grown.end(), m_records.begin(), m_records.end());
        m_records.swap(grown);
        GiveRecords(std::move(grown));
    }
    static void GiveRecords(std::vector<KyCollisionContactRecord>&& records)
    {
        if (records.capacity() > kIndexedFrom)
            GrownRecordLists::Give(std::move(records));
        else
            RecordLists::Give(std::move(records));
    }

    void Disable(KyCollisionContactRecord& record, bool disabled)
    {
        if (record.m_disabled != disabled)
            m_disabledCount += disabled ? 1 : size_t(-1);
        record.m_disabled = disabled;
    }
    static bool Matches(const KyCollisionContactRecord& record, const KyCollisionVolumeId& own,
                        const KyCollisionVolumeId& other, int32_t childIndex)
    {
        return record.m_own == own && record.m_other == other && record.m_childIndex == childIndex;
    }
    // Of the fields the ids compare.
    static uint32_t Hash(const KyCollisionVolumeId& own, const KyCollisionVolumeId& other, int32_t childIndex)
    {
        uint64_t h = uint64_t(uint32_t(own.m_owner.GetIndex())) * 0x9E3779B97F4A7C15ull;
        h = (h ^ own.m_serial) * 0xC2B2AE3D27D4EB4Full;
        h = (h ^ own.m_volumeIndex) * 0x9E3779B97F4A7C15ull;
        h = (h ^ uint32_t(other.m_owner.GetIndex())) * 0xC2B2AE3D27D4EB4Full;
        h = (h ^ other.m_serial) * 0x9E3779B97F4A7C15ull;
        h = (h ^ other.m_volumeIndex) * 0xC2B2AE3D27D4EB4Full;
        h = (h ^ uint32_t(childIndex)) * 0x9E3779B97F4A7C15ull;
        return uint32_t(h >> 32);
    }
    int32_t FindFirst(const KyCollisionVolumeId& own, const KyCollisionVolumeId& other, int32_t childIndex)
    {
        if (!m_indexed)
            BuildIndex();
        const size_t mask = m_slots.size() - 1;
        for (size_t slot = Hash(own, other, childIndex) & mask;; slot = (slot + 1) & mask)
        {
            const int32_t first = m_slots[slot];
            if (first < 0 || Matches(m_records[size_t(first)], own, other, childIndex))
                return first;
        }
    }
    // Every record, in order; at most half the slots are taken.
    void BuildIndex()
    {
        size_t slots = kFirstSlots;
        while (slots < 2 * m_records.size() + 2)
            slots *= 2;
        IndexLists::MakeRoom(m_slots, slots);
        IndexLists::MakeRoom(m_next, m_records.size() > kFirstSlots ? m_records.size() : kFirstSlots);
        m_slots.assign(slots, -1);
        m_next.clear();
        m_used = 0;
        m_indexed = true;
        for (size_t i = 0; i < m_records.size(); ++i)
            Index(i);
    }
    void IndexLast()
    {
        // A fuller table is built again, larger, at the next search.
        if (2 * (m_used + 1) > m_slots.size())
        {
            m_indexed = false;
            return;
        }
        Index(m_records.size() - 1);
    }
    // Record i is the newest of the index: the last of its key's chain.
    void Index(size_t i)
    {
        if (m_next.size() == m_next.capacity())
            IndexLists::MakeRoom(m_next, 2 * m_next.size());
        m_next.push_back(-1);
        const KyCollisionContactRecord& record = m_records[i];
        const size_t mask = m_slots.size() - 1;
        for (size_t slot = Hash(record.m_own, record.m_other, record.m_childIndex) & mask;; slot = (slot + 1) & mask)
        {
            int32_t j = m_slots[slot];
            if (j < 0)
            {
                m_slots[slot] = int32_t(i);
                ++m_used;
                return;
            }
            if (Matches(m_records[size_t(j)], record.m_own, record.m_other, record.m_childIndex))
            {
                while (m_next[size_t(j)] >= 0)
                    j = m_next[size_t(j)];
                m_next[size_t(j)] = int32_t(i);
                return;
            }
        }
    }

    std::vector<KyCollisionContactRecord> m_records;
    // The index: a slot holds the first record of a key (-1: free), m_next
    // the next record of the same key (-1: the last).
    std::vector<int32_t> m_slots;
    std::vector<int32_t> m_next;
    size_t m_used = 0;
    // Records whose disabled mark is set.
    size_t m_disabledCount = 0;
    bool m_indexed = false;
};
