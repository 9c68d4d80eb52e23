/*
 * Keeps meshes in numbered slots and finds them again by file key and character id. The slots
 * belong to the KyReferenceTable base; Keys adds the mapping from key to slot and back, changed
 * under the same lock. RegisterMesh files a mesh, FindMesh turns a key into a handle and RemoveId
 * undoes the filing. SetCapacity has to come first, since it sizes the slot-to-key list that
 * RegisterMesh writes into.
 */
#include "engine/resource/KyVxaReferenceTable.h"

#include "engine/anim/KyVxaMesh.h"
#include "engine/resource/KyVxaPaletteLibrary.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
// Marks a slot filed under no key. MeshKey puts a 32-bit hash above 16 bits of character id, so
// its keys stay below 2^48 and cannot equal this.
constexpr uint64_t kNoKey = ~uint64_t(0);
}

// Under the table's lock: the slot of each filed key, and the key of each slot.
struct KyVxaReferenceTable::Keys
{
    std::unordered_map<uint64_t, uint32_t> m_keySlots;
    std::vector<uint64_t> m_slotKeys;
};

KyVxaMesh* KyVxaMeshHandle::Get() const
{
    const KyVxaReferenceTable* table = KyVxaReferenceTable::PeekInstance();
    return table != nullptr ? table->Resolve(m_id) : nullptr;
}

void KyVxaMeshHandle::Release()
{
    if (KyVxaReferenceTable* table = KyVxaReferenceTable::PeekInstance())
        table->RemoveId(m_id);
    m_id = 0;
}

KyVxaReferenceTable::KyVxaReferenceTable() : m_paletteLibrary(new KyVxaPaletteLibrary()), m_keys(new Keys()) {}

KyVxaReferenceTable::~KyVxaReferenceTable()
{
    // Both types are incomplete in the header, so the deletes have to stand where their
    // definitions are visible.
    delete m_keys;
    delete m_paletteLibrary;
}

void KyVxaReferenceTable::SetCapacity(uint32_t count)
{
    KyReferenceTable::SetCapacity(count);
    KyScopedLock lock(m_lock);
    m_keys->m_keySlots.clear();
    // Runs after the base call so that m_capacity already holds the new count.
    m_keys->m_slotKeys.assign(m_capacity, kNoKey);
}

bool KyVxaReferenceTable::RegisterMesh(KyHash fileKey, uint16_t characterId, KyVxaMesh* mesh, KyVxaMeshHandle& handle)
{
    // Declared before the lock, so it is destroyed after the unlock: the old mesh's reference is
    // dropped outside the lock.
    KySmartPointer<KyVxaMesh> displaced;
    KyScopedLock lock(m_lock);
    const uint64_t key = MeshKey(fileKey, characterId);
    uint32_t slot = 0;
    if (mesh != nullptr)
    {
        const auto filed = m_keys->m_keySlots.find(key);
        // A filed key counts only while its slot is still handed out and occupied; otherwise the
        // mesh takes a free slot and the key is pointed there.
        if (filed != m_keys->m_keySlots.end() && IsHandedOutSlot(filed->second) && m_slots[filed->second])
            slot = filed->second;
        else
            slot = FindFreeSlotLocked();
    }
    if (slot == 0)
    {
        // Refused rather than parked in slot 0: a mesh there could not be
        // found under its key, and the next refusal would free it silently.
        handle.SetId(0);
        return false;
    }
    displaced = PutSlotLocked(slot, mesh);
    m_keys->m_keySlots[key] = slot;
    m_keys->m_slotKeys[slot] = key;
    handle.SetId(slot);
    return true;
}

KyVxaMeshHandle KyVxaReferenceTable::FindMesh(KyHash fileKey, uint16_t characterId) const
{
    KyScopedLock lock(m_lock);
    const auto filed = m_keys->m_keySlots.find(MeshKey(fileKey, characterId));
    if (filed == m_keys->m_keySlots.end() || !IsHandedOutSlot(filed->second) || !m_slots[filed->second])
        return KyVxaMeshHandle();
    return KyVxaMeshHandle(filed->second);
}

void KyVxaReferenceTable::RemoveId(uint32_t id)
{
    KySmartPointer<KyVxaMesh> released;
    KyScopedLock lock(m_lock);
    if (!IsHandedOutSlot(id))
        return;
    released = TakeSlotLocked(id);
    // A mesh stored through Add has no key, so there may be nothing to erase from the maps.
    const uint64_t key = id < m_keys->m_slotKeys.size() ? m_keys->m_slotKeys[id] : kNoKey;
    if (key != kNoKey)
    {
        m_keys->m_keySlots.erase(key);
        m_keys->m_slotKeys[id] = kNoKey;
    }
}

bool KyVxaReferenceTable::LoadPaletteLibrary(KyResourceManager* resources, const char* fileName)
{
    return m_paletteLibrary->Load(resources, fileName);
}
