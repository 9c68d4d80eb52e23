// The panel's alien preview: the user's character standing in the world
// behind the card's "duvev" place, dressed in what is worn or in the item
// under the editor's cursor, with the loadout's stat modifiers.
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/menus/KyPlayerSetupMenuItem_local.h"

#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyEntityCreation.h"
#include "game/data/KyGameDesignData.h"
#include "game/menus/setup/KyPlayerSetupDuvevMenuItem.h"
#include "game/profile/KyGameUserProfileQueries.h"

namespace
{
constexpr float kDuvevScale = 0.7225f;
constexpr int32_t kDuvevDepth = -100;
constexpr const char* kDuvevTemplate = "duvev";
}  // namespace

// Setup and character panels show the user's alien; the lockbox panel has none.
void KyPlayerSetupMenuItem::CreateDuvev()
{
    m_duvev = new KyPlayerSetupDuvevMenuItem(KyPlayerSetupDuvevMenuItem::kModeWorld);
    m_duvev->SetScale(kDuvevScale, kDuvevScale);
    m_duvev->SetVisible(false);
    m_duvev->SetEnabled(false);
    AddChild(m_duvev, kDuvevDepth);
    m_duvev->CreateCharacter(KyGameEntityUtils::GetMenuTemplateSource(), kDuvevTemplate);
}

void KyPlayerSetupMenuItem::SetDuvevVisible(bool visible)
{
    if (m_duvev == nullptr)
        return;
    m_duvev->SetVisible(visible);
    m_duvev->SetEnabled(visible);
    m_duvev->Tick(0.0f);
}

bool KyPlayerSetupMenuItem::IsDuvevVisible() const { return m_duvev != nullptr && m_duvev->IsVisible(); }

// A new user's alien steps into the world and assembles.
void KyPlayerSetupMenuItem::PrepareDuvev()
{
    if (m_duvev == nullptr)
        return;
    m_duvev->PutInWorld();
    m_duvev->PlayAssemble();
    SetDuvevVisible(true);
}

// Only an item of the slot's own kind is shown (anything else in the slot
// would undress the alien).
void KyPlayerSetupMenuItem::ShowEquippedOnDuvev(int32_t slot)
{
    static constexpr int32_t kKindOfSlot[] = {KyInventoryItem::kHat, KyInventoryItem::kGun, KyInventoryItem::kPalette};
    const KyInventoryItem* item = GetEquippedItem(slot);
    if (item != nullptr && item->GetKind() == kKindOfSlot[slot])
        ShowItemOnDuvev(item);
}

void KyPlayerSetupMenuItem::ShowEquippedHat() { ShowEquippedOnDuvev(kSlotHat); }
void KyPlayerSetupMenuItem::ShowEquippedGun() { ShowEquippedOnDuvev(kSlotGun); }
void KyPlayerSetupMenuItem::ShowEquippedPalette() { ShowEquippedOnDuvev(kSlotPalette); }

void KyPlayerSetupMenuItem::ShowEquippedOnDuvev()
{
    ShowEquippedHat();
    ShowEquippedGun();
    ShowEquippedPalette();
}

// The loadout's modifiers, a gun under the list's cursor in the equipped
// gun's place.
void KyPlayerSetupMenuItem::CollectPreviewStats(std::vector<KyStatModifier>& out) const
{
    out.clear();
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    KyGameUserProfile* profile = GetProfile();
    if (design == nullptr || profile == nullptr)
        return;
    const KyLootManager* loot = design->GetLootManager();
    KyGameUserProfileUtils::CollectLoadoutStatModifiers(m_users, m_user, loot, design->GetBuffLibrary(), true, false,
                                                        0, false, out);
    const ListEntry* entry = GetSelectedEntry();
    if (entry != nullptr && entry->item.GetKind() == KyInventoryItem::kGun && entry->item.GetUniqueId() >= 0)
        SwapInCandidateStats(*profile, loot, entry->item, 0, out);
}

// Every frame: the alien stands at the layout's "duvev" place while the
// panel shows a user, and may fire while a gun slot is edited.
void KyPlayerSetupMenuItem::UpdateDuvevView()
{
    if (m_duvev == nullptr)
        return;
    if (m_equipmentChanged)
    {
        std::vector<KyStatModifier> stats;
        CollectPreviewStats(stats);
        m_duvev->SetStatModifiers(stats);
    }
    const KyMovieClipRef& place = m_actionPlaces[kPlaceDuvev];
    BaseState* state = CurrentState();
    const bool shown = m_duvev->IsEnabled() && place.IsValid() && m_user >= 0 && IsVisible() &&
                       (state == nullptr || state->DrawsPanel());
    if (place.IsValid())
    {
        Math::KyVector3 at;
        place.GetWorldPosition(at);
        const Math::KyVector3 origin = GetWorldPosition();
        m_duvev->SetPosition(at.x - origin.x, at.y - origin.y);
    }
    m_duvev->SetVisible(shown);
    const auto* editor = GetState<EditItemStateV2>(kStateEditItem);
    const bool shoots = m_previewShooting && editor != nullptr && IsInState(kStateEditItem) &&
                        (editor->GetKind() == kSlotGun || editor->GetKind() == kSlotSecondaryGun);
    if (shoots != m_duvevShooting)
    {
        m_duvevShooting = shoots;
        m_duvev->SetShootEnabled(shoots);
    }
}
