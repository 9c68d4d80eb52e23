/*
 * Fills a new settings record with the defaults that depend on language and region, then adds the
 * default control rows. The rows come from a static table of names, which are hashed as each row
 * is built and appended to the record's control table.
 */
#include "engine/resource/storage/KyGamePreferences.h"

#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/core/KyPlatformRegion.h"

KyGamePreferences::KyGamePreferences()
{
    m_subtitles = KyLocalizationUtils::GetLanguageId() != 0 ? kSubtitlesOn : kSubtitlesNone;
    // Gore starts off where the player's region asks for it.
    if (KyPlatformRegion::IsGoreOffByDefault())
        m_gore = 0;
    // The table is still empty here, so the default rows start at index 0 in the order listed.
    AddDefaultControlBindings();
}

void KyGamePreferences::AddDefaultControlBindings()
{
    struct DefaultRow
    {
        const char* action;
        // Places a row leaves out are null: Jump fills one and leaves two, which the loop below
        // skips.
        const char* targets[3];
        int32_t kinds[2];
        // Each code is read according to the kind at the same index. Grenade pairs key 0x53 with
        // mouse button 2, the right one; the 0 beside kNone is filler, while the 0 in Shoot means
        // the left button.
        int32_t codes[2];
    };
    constexpr int32_t kKey = KyControlBindingSlot::kKindKey;
    constexpr int32_t kMouse = KyControlBindingSlot::kKindMouseButton;
    constexpr int32_t kNone = KyControlBindingSlot::kKindEmpty;
    // Movement rows also drive the menu's plain and repeating directions, so
    // one arrow key moves both the character and the menu cursor.
    static const DefaultRow kRows[] = {
        {"MoveUp", {"MenuUp", "MenuRepeatUp", "MoveUp"}, {kKey, kNone}, {0x26, 0}},
        {"MoveDown", {"MenuDown", "MenuRepeatDown", "MoveDown"}, {kKey, kNone}, {0x28, 0}},
        {"MoveLeft", {"MenuLeft", "MenuRepeatLeft", "MoveLeft"}, {kKey, kNone}, {0x25, 0}},
        {"MoveRight", {"MenuRight", "MenuRepeatRight", "MoveRight"}, {kKey, kNone}, {0x27, 0}},
        {"Jump", {"Jump"}, {kKey, kNone}, {0x20, 0}},
        {"Shoot", {"Shoot"}, {kKey, kMouse}, {0x44, 0}},
        {"AutoShoot", {"AutoShoot"}, {kKey, kNone}, {0x51, 0}},
        {"Grenade", {"Grenade"}, {kKey, kMouse}, {0x53, 2}},
        {"Dodge", {"Dodge"}, {kKey, kNone}, {0x46, 0}},
        {"ReloadGun", {"ReloadGun"}, {kKey, kNone}, {0x52, 0}},
        {"MenuTextChat", {"MenuTextChat"}, {kKey, kNone}, {0x54, 0}},
        {"MenuPushToTalk", {"MenuPushToTalk"}, {kKey, kNone}, {0x56, 0}},
        // The keyboard device reports the numeric-pad Enter as 0x6C.
        {"Interact", {"Interact"}, {kKey, kKey}, {0x0D, 0x6C}},
    };
    for (const DefaultRow& def : kRows)
    {
        KyControlBindingRow row(KyHash::Compute(def.action));
        for (const char* target : def.targets)
            if (target != nullptr)
                row.AddTarget(KyHash::Compute(target));
        for (int32_t slot = 0; slot < 2; ++slot)
        {
            row.m_slots[slot].m_kind = def.kinds[slot];
            row.m_slots[slot].m_code = def.codes[slot];
        }
        // Existing rows are not looked for, so a second call on the same record adds all 13 again,
        // giving 26; a third would stop at the table's limit of 32.
        m_controls.AppendRow(row);
    }
}
