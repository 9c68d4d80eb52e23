#pragma once

#include <cstddef>
#include <cstdint>

class KyComponentBase;
class KyEntity;

// A component that answers the deflect question ("QueryDeflectProjectile")
// holds one of these and enters it as it starts (Initialize): the sweep asks
// the question of every target it passes, and only the entities with an
// entered answerer are sent it; the others, most targets, answer nothing to
// it anyway. Left as the component leaves its entity or is deleted. Counted
// by entity slot beside the entity, so an entry a slot's earlier entity left
// behind says nothing of the next one. Game thread only.
class KyDeflectAnswerer
{
public:
    KyDeflectAnswerer() = default;
    ~KyDeflectAnswerer() { Leave(); }
    KyDeflectAnswerer(const KyDeflectAnswerer&) = delete;
    KyDeflectAnswerer& operator=(const KyDeflectAnswerer&) = delete;

    // Counts the entity as one that answers until Leave (entering again
    // leaves first).
    void Enter(const KyEntity& entity);
    // Enter for the component's entity (nothing without one).
    void EnterOwnerOf(const KyComponentBase& component);
    void Leave();

    // True when a component of the entity (in slot, its handle's index) has
    // entered and not left.
    static bool AnyFor(const KyEntity& entity, int32_t slot)
    {
        const size_t at = static_cast<size_t>(slot);
        return at < s_entryCount && s_entries[at].entity == &entity && s_entries[at].count > 0;
    }

    struct tEntry
    {
        const KyEntity* entity = nullptr;
        int32_t count = 0;
    };

private:
    static inline tEntry* s_entries = nullptr;
    static inline size_t s_entryCount = 0;

    const KyEntity* m_entity = nullptr;
    int32_t m_slot = 0;
};
