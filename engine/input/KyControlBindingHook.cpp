/*
 * Turns control table rows into leaf bindings on the builder's open action. The builder calls
 * AddBindingsForAction while closing an action; it picks rows by the action's name hash and passes
 * them to AddToBuilder.
 */
#include "engine/input/KyControlBindingHook.h"

#include "engine/resource/storage/KyControlBindingTable.h"

void KyControlBindingHook::AddToBuilder(const KyControlBindingRow& row, KyBindingBuilder& builder)
{
    for (const KyControlBindingSlot& slot : row.m_slots)
    {
        switch (slot.m_kind)
        {
        case KyControlBindingSlot::kKindKey:
            builder.AddKey(uint32_t(slot.m_code));
            break;
        case KyControlBindingSlot::kKindMouseButton:
            // Live: the button turns the action on.
            builder.AddMouseButton(slot.m_code, true);
            break;
        case KyControlBindingSlot::kKindMouseWheel:
            builder.AddMouseWheel(slot.m_code);
            break;
        // A slot of any other kind adds nothing, and the next slot is still read.
        default:
            break;
        }
    }
}

void KyControlBindingHook::AddBindingsForAction(void* object, KyBindingBuilder& builder)
{
    const KyControlBindingTable* table = static_cast<const KyControlBindingTable*>(object);
    if (table == nullptr)
        return;
    const uint32_t action = builder.GetCurrentActionHash();
    // The cap keeps the loop within kMaxRows even when the stored count is larger.
    const uint32_t count = table->m_rowCount < KyControlBindingTable::kMaxRows ? table->m_rowCount
                                                                               : KyControlBindingTable::kMaxRows;
    for (uint32_t i = 0; i < count; ++i)
        if (table->m_rows[i].HasTarget(action))
            AddToBuilder(table->m_rows[i], builder);
}

KyBindingBuilderHook KyControlBindingHook::MakeHook(const KyControlBindingTable* table)
{
    KyBindingBuilderHook hook;
    // The cast only fits the hook's untyped pointer: AddBindingsForAction turns it back into a
    // const table.
    hook.m_object = const_cast<KyControlBindingTable*>(table);
    hook.m_function = &AddBindingsForAction;
    return hook;
}
