#pragma once

#include <cstdint>

// One keyboard or mouse input of a binding row.
struct KyControlBindingSlot
{
    enum Kind : int32_t
    {
        kKindEmpty = 0,
        kKindKey = 1,          // m_code: virtual-key code
        kKindMouseButton = 2,  // m_code: 0 left, 1 middle, 2 right
        kKindMouseWheel = 3,   // m_code: +1 or -1
    };

    int32_t m_kind = kKindEmpty;
    int32_t m_code = 0;

    // Same input: equal kinds that are not empty and equal codes. Two empty
    // slots are not equal.
    bool Equals(const KyControlBindingSlot& other) const;
};

// The keys and mouse inputs of one action of the player's controls, and the
// pad actions that receive them.
struct KyControlBindingRow
{
    static constexpr uint32_t kNoHash = 0xFFFFFFFFu;

    KyControlBindingRow() : KyControlBindingRow(kNoHash) {}
    explicit KyControlBindingRow(uint32_t actionHash);

    // Into the first free target place; nothing when all three are taken.
    void AddTarget(uint32_t hash);
    // True when one of the targets is the hash (the row's own action is not consulted).
    bool HasTarget(uint32_t hash) const;
    uint32_t GetActionHash() const { return m_actionHash; }
    // Slot 0 or 1; null for any other index.
    KyControlBindingSlot* GetSlot(int32_t index);
    const KyControlBindingSlot* GetSlot(int32_t index) const;
    // Indices other than 0 and 1 change nothing.
    void SetKey(int32_t index, int32_t code) { Set(index, KyControlBindingSlot::kKindKey, code); }
    void SetMouseButton(int32_t index, int32_t code) { Set(index, KyControlBindingSlot::kKindMouseButton, code); }
    void SetMouseWheel(int32_t index, int32_t code) { Set(index, KyControlBindingSlot::kKindMouseWheel, code); }
    void ClearSlot(int32_t index) { Set(index, KyControlBindingSlot::kKindEmpty, 0); }

    uint32_t m_actionHash;
    int32_t m_conflictGroup = -1;
    uint32_t m_targets[3] = {kNoHash, kNoHash, kNoHash};
    KyControlBindingSlot m_slots[2];

private:
    void Set(int32_t index, int32_t kind, int32_t code);
};

// A player's keyboard and mouse controls, kept in the user preferences: pad
// layout, rumble, auto-shoot and up to 32 binding rows. Feeding the rows to the
// pads' binding builder comes with the input bindings.
struct KyControlBindingTable
{
    static constexpr uint32_t kMaxRows = 32;

    // Rows beyond the 32nd are dropped.
    void AppendRow(const KyControlBindingRow& row);
    // The first row in use that targets the hash, or null.
    KyControlBindingRow* FindRowForAction(uint32_t hash);
    const KyControlBindingRow* FindRowForAction(uint32_t hash) const;
    // Empties every later duplicate of an input (row order, slot 0 before
    // slot 1) that shares the first one's conflict group, or every later
    // duplicate when the first one has no group.
    void ResolveConflicts();

    int32_t m_padLayout = 0;
    uint8_t m_rumble = 1;
    uint8_t m_allowAutoShoot = 0;
    uint32_t m_rowCount = 0;
    KyControlBindingRow m_rows[kMaxRows];
};
