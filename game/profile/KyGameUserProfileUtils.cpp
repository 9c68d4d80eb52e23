#include "game/profile/KyGameUserProfileUtils.h"

#include "engine/core/KyTypeRecord.h"
#include "engine/input/KyBindingBuilder.h"
#include "engine/input/KyDuvevGamePad.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyMenuGamePad.h"
#include "engine/resource/KyGamePreferencesManager.h"
#include "engine/resource/storage/KyGamePreferences.h"

namespace KyGameUserProfileUtils
{
void AddControlBindingsForAction(void* table, KyBindingBuilder& builder)
{
    const KyControlBindingTable* controls = static_cast<const KyControlBindingTable*>(table);
    if (controls == nullptr)
        return;
    const uint32_t action = builder.GetCurrentActionHash();
    const uint32_t rows = controls->m_rowCount < KyControlBindingTable::kMaxRows ? controls->m_rowCount
                                                                                 : KyControlBindingTable::kMaxRows;
    for (uint32_t r = 0; r < rows; ++r)
    {
        const KyControlBindingRow& row = controls->m_rows[r];
        if (!row.HasTarget(action))
            continue;
        for (const KyControlBindingSlot& slot : row.m_slots)
        {
            switch (slot.m_kind)
            {
            case KyControlBindingSlot::kKindKey: builder.AddKey(uint32_t(slot.m_code)); break;
            case KyControlBindingSlot::kKindMouseButton: builder.AddMouseButton(slot.m_code, true); break;
            case KyControlBindingSlot::kKindMouseWheel: builder.AddMouseWheel(slot.m_code); break;
            default: break;
            }
        }
    }
}

void ApplyControlPreferences(KyGameUserBase* user, const KyGamePreferences* preferences)
{
    if (user == nullptr || preferences == nullptr)
        return;
    // The hook only reads the table, and only while the pads rebuild here.
    const KyBindingBuilderHook hook{const_cast<KyControlBindingTable*>(&preferences->m_controls),
                                    &AddControlBindingsForAction};
    if (KyMenuGamePad* menu = KyDynamicCast<KyMenuGamePad>(user->FindGamePad("menu")))
        menu->BindDefaults(&hook);
    if (KyDuvevGamePad* pad = KyDynamicCast<KyDuvevGamePad>(user->FindGamePad("DuvevGamePad")))
        pad->SetLayout(preferences->m_controls.m_padLayout, &hook);
}

bool ApplyControlPreferences(KyGameUserBase* user, KyGamePreferencesManager* manager, uint64_t platformUserId)
{
    if (manager == nullptr)
        return false;
    const KyGamePreferences* preferences = manager->GetUserPreferences(platformUserId);
    if (preferences == nullptr || user == nullptr)
        return false;
    ApplyControlPreferences(user, preferences);
    return true;
}
}  // namespace KyGameUserProfileUtils
