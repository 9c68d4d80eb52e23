/*
 * Shows how many items a user has marked for sale and what they bring, and keeps the button's
 * label and prompt glyph in place on the panel clip. Refresh counts the items and writes the text;
 * Tick handles only visibility, bounds, positions and the glyph's hold progress. A change to the
 * sell marks therefore needs a call to Refresh before it shows.
 */
#include "game/menus/setup/KyPlayerSetupSellButton.h"

#include <cstdio>

#include "engine/anim/KyFlashMovieClip.h"
#include "engine/core/KyLocalizedText.h"
#include "engine/core/KyFormatCheck.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "game/profile/KyInventory.h"
#include "game/profile/KyInventoryItem.h"
#include "game/profile/KyLootUtils.h"
#include "game/profile/KyGameUserProfileSession_local.h"

KY_DEFINE_TYPE_RECORD(KyPlayerSetupSellButton, KyMenuItem::GetStaticType())

namespace
{
// What a sale reads when the dictionary's text cannot be used.
constexpr const char* kSellFallbackFormat = "%d: %u";
}  // namespace

KyPlayerSetupSellButton::KyPlayerSetupSellButton(KyGameUserManagerBase* users) : m_userManager(users)
{
    SetItemFlag(kItemFocusable, false);
    m_label = new KyMenuItemLabel(0);
    m_label->SetMaxWidth(kLabelMaxWidth);
    m_label->SetVisible(false);
    AddChild(m_label, 0);
    m_glyph = new KyMenuItemButtonHelp(KyInputActionNames::kMenuRPadUp, 0, nullptr, nullptr);
    m_glyph->SetVisible(false);
    AddChild(m_glyph, 0);
}

KyPlayerSetupSellButton::~KyPlayerSetupSellButton() = default;

void KyPlayerSetupSellButton::SetUser(int32_t user)
{
    // The same user returns early without a refresh, so this cannot be used to update the count.
    if (user == m_userIndex)
        return;
    m_userIndex = user;
    Refresh();
    if (KyButtonHelp* glyph = m_glyph->GetGlyph())
        glyph->SetUser(user);
}

bool KyPlayerSetupSellButton::IsSaleFormat(const char* format)
{
    // Refresh passes exactly two integers to snprintf, so a dictionary text must take exactly two;
    // any other number would mismatch the arguments.
    return KyFormatCheck::CountConversions(format, "diu") == 2;
}

void KyPlayerSetupSellButton::Refresh()
{
    // Reset before the checks, so both are 0 when there is no user or valid profile.
    m_count = 0;
    m_total = 0;
    if (m_userIndex < 0 || m_userManager == nullptr)
        return;
    KyGameUserProfile* profile = KyGameUserProfileUtils::GetProfile(m_userManager, m_userIndex);
    if (profile == nullptr || !profile->IsValid())
        return;
    KyInventory& inventory = profile->GetInventory();
    const auto count = [&](KyInventoryItem* item) {
        if (item != nullptr && item->HasFlag(KyInventoryItem::kFlagSell))
            ++m_count;
    };
    for (int32_t i = 0; i < inventory.GetHatCount(); ++i)
        count(inventory.GetHatItem(i));
    for (int32_t i = 0; i < inventory.GetGunCount(); ++i)
        count(inventory.GetGunItem(i));
    for (int32_t i = 0; i < inventory.GetBoostCount(); ++i)
        count(inventory.GetBoostItem(i));
    m_total = KyLootUtils::GetInventorySellValue(inventory);
    // Only a count of 1 takes the singular text; 0 uses the plural one.
    const char* key = m_count == 1 ? "ksiConfirmSellItemsSingularFormat" : "ksiConfirmSellItemsFormat";
    const char* format = KyGetLocalizedText(key);
    if (!IsSaleFormat(format))
        format = kSellFallbackFormat;
    char text[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The total is cut to its low 32 bits to match the 32-bit conversion in the format. With the
    // fallback, 3 items worth 1200 read "3: 1200".
    std::snprintf(text, sizeof(text), format, m_count, uint32_t(m_total & 0xFFFFFFFFu));
#pragma GCC diagnostic pop
    m_label->SetText(text);
}

void KyPlayerSetupSellButton::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    KyMovieClipRef button = m_panelClip.GetChild("boxshapes").GetChild("sellbutton");
    const bool visible = IsVisible();
    button.SetVisible(visible);
    button.GotoFrame(IsFocused() ? 2 : 1, false);
    // Bounds follow the button each frame. If the panel lacks the button they are emptied, but
    // without a valid panel they keep their last value.
    if (button.IsValid())
    {
        m_bounds = KyBounds2D();
        button.GetClip()->GetWorldBounds(m_bounds);
    }
    else if (m_panelClip.IsValid())
        m_bounds = KyBounds2D();
    // The label and glyph are this item's children, placed from where the button stands.
    const Math::KyVector3 self = GetWorldPosition();
    const struct
    {
        KyMenuItem* item;
        const char* anchor;
    } parts[] = {{m_label, "line0"}, {m_glyph, "prompt"}};
    for (const auto& part : parts)
    {
        KyMovieClipRef anchor = button.GetChild(part.anchor);
        // Set on both outcomes, so a part whose anchor disappears is hidden instead of staying at
        // its old position.
        part.item->SetVisible(visible && anchor.IsValid());
        if (!anchor.IsValid())
            continue;
        Math::KyVector3 position;
        anchor.GetWorldPosition(position);
        // World position to child position: an anchor at x 300 with this item at x 100 puts the
        // part at 200.
        part.item->SetPosition(position.x - self.x, position.y - self.y);
    }
    if (KyButtonHelp* glyph = m_glyph->GetGlyph())
        glyph->SetHoldProgress(m_holdProgress > 0.0f, m_holdProgress);
}
