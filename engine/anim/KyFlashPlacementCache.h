#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/anim/KyFlashCXform.h"
#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/anim/KyFlashParser.h"
#include "engine/core/KyCriticalSection.h"

class KyFlashFilter;

// The fields of one placement record, read in record order before
// anything is applied; the name id is the one its name had when read.
// Playing a record reads its flags, ids, depth, matrix and colour transform
// (and learns from its flags whether it names its character): those lie
// first, in the first cache line and a quarter of a record that starts a
// line (all but the colour transform, which few records carry, inside the
// first), before the fields that only a definition pass or a rare record
// reads.
struct alignas(64) KyFlashPlacementRecord
{
    uint8_t m_flags = 0;
    uint8_t m_flags2 = 0;
    bool m_hasMatrix = false;
    bool m_hasCxform = false;
    bool m_hasBlend = false;
    bool m_hasVisible = false;
    bool m_hasFilters = false;
    bool m_hasMotionOffset = false;
    int16_t m_nameId = 0;
    uint16_t m_characterId = 0;
    int32_t m_depth = 0;
    KyFlashMatrix m_matrix = KyFlashMatrixOps::Identity();
    int32_t m_clipDepth = 0;
    KyFlashCXformTerms m_cxform;
    const char* m_name = nullptr;
    const uint8_t* m_clipActions = nullptr;
    uint32_t m_clipActionsSize = 0;
    uint8_t m_blend = 0;
    uint8_t m_visible = 0;
    int32_t m_motionX = 0;
    int32_t m_motionY = 0;
    const char* m_className = nullptr;
    KyFlashFilter* m_filter = nullptr;

    // Whether the record names its character (m_name is set): its flag, read
    // without the name's line.
    bool HasName() const { return (m_flags & kFlagHasName) != 0; }
    static constexpr uint8_t kFlagHasName = 0x20;
};

// The placement records that a parser's timelines played, read once each.
// A record's bytes never change while its parser holds the timeline, and its
// name id changes only with a definition pass, which empties the cache.
// Clips of one parser may play on several threads: the table is locked.
// An open-addressed table keyed by the address of the record's body and the
// tag (the three placement tags read the same bytes differently), so that a
// look-up touches one slot and one record.
struct KyFlashParser::PlacementCache
{
    struct Slot
    {
        const uint8_t* m_body = nullptr;  // null: empty
        uint32_t m_tag = 0;
        uint32_t m_record = 0;
    };

    // The kept record of the body read as the tag, or null.
    const KyFlashPlacementRecord* Find(const uint8_t* body, uint32_t tag) const
    {
        if (m_slots.empty())
            return nullptr;
        for (size_t i = SlotOf(body, m_slots.size());; i = (i + 1) & (m_slots.size() - 1))
        {
            const Slot& slot = m_slots[i];
            if (slot.m_body == nullptr)
                return nullptr;
            if (slot.m_body == body && slot.m_tag == tag)
                return &m_records[slot.m_record];
        }
    }
    void Keep(const uint8_t* body, uint32_t tag, const KyFlashPlacementRecord& record)
    {
        // At most half full, so that every probe ends at an empty slot soon.
        if ((m_records.size() + 1) * 2 > m_slots.size())
            Grow(m_slots.empty() ? 256 : m_slots.size() * 2);
        m_records.push_back(record);
        Insert({body, tag, uint32_t(m_records.size() - 1)});
    }
    // Room for `records` kept records, so that keeping that many allocates nothing.
    void Reserve(size_t records)
    {
        m_records.reserve(records);
        size_t slots = m_slots.empty() ? 256 : m_slots.size();
        while ((records + 1) * 2 > slots)
            slots *= 2;
        if (slots > m_slots.size())
            Grow(slots);
    }
    void Clear()
    {
        m_slots.clear();
        m_records.clear();
    }

    KyCriticalSection m_lock;

private:
    // A frame's records lie side by side in its timeline and are read one
    // after another: each 256-byte stretch of a timeline has a run of 16
    // neighbouring slots (four cache lines), a record's slot the one for its
    // 16 bytes of the stretch, and the stretches' runs are scattered.
    static size_t SlotOf(const uint8_t* body, size_t count)
    {
        const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(body));
        const uint64_t run = ((address >> 8) * 0x9E3779B97F4A7C15ull) >> 32;
        return size_t((run << 4) | ((address >> 4) & 15)) & (count - 1);
    }
    void Insert(const Slot& entry)
    {
        size_t i = SlotOf(entry.m_body, m_slots.size());
        while (m_slots[i].m_body != nullptr)
            i = (i + 1) & (m_slots.size() - 1);
        m_slots[i] = entry;
    }
    void Grow(size_t count)
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(count, Slot());
        for (const Slot& entry : old)
        {
            if (entry.m_body != nullptr)
                Insert(entry);
        }
    }

    std::vector<Slot> m_slots;  // a power of two of them
    std::vector<KyFlashPlacementRecord> m_records;
};
