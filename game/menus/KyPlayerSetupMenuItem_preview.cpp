// The player setup panel's alien: a live character in the game's layer 1
// behind the card's "duvev" place, dressed in the user's hat, gun and palette
// (or the item under the editor's cursor), playing with the loadout's stats.
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyEntityCreation.h"
#include "game/online/KyPlayerCharacterQueries.h"
#include "game/data/KyGameDesignData.h"
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/menus/KyPlayerSetupMenuItem_local.h"
#include "game/menus/setup/KyPlayerSetupDuvevMenuItem.h"
#include "game/online/KyBuildMode.h"
#include "game/online/KyInformPaletteMessage.h"
#include "game/profile/KyGameUserProfileUtils.h"
#include "game/profile/KyInventoryUtils.h"

namespace
{
constexpr const char* kDuvevTemplate = "duvev";
constexpr float kDuvevScale = 0.7225f;
constexpr int32_t kDuvevDepth = -100;
constexpr int32_t kDuvevPlayModeTradeshow = 1;
constexpr uint32_t kMsgTradeshowPalette = KyHash::Compute("InformTradeshowDuvevPalette");
constexpr uint32_t kMsgChangeWeapon = KyHash::Compute("CharacterChangeWeapon");
constexpr uint32_t kMsgEquippedWeapon = KyHash::Compute("InformChangedToEquippedWeapon");
constexpr uint32_t kMsgSetPalette = KyHash::Compute("SetPalette");
}  // namespace

// Setup and character panels only: the lockbox panel shows no alien.
void KyPlayerSetupMenuItem::CreateDuvev()
{
    if (m_startMode == kStartLockbox)
        return;
    m_duvev = new KyPlayerSetupDuvevMenuItem(KyPlayerSetupDuvevMenuItem::kModeWorld);
    m_duvev->SetScale(kDuvevScale, kDuvevScale);
    m_duvev->SetVisible(false);
    AddChild(m_duvev, kDuvevDepth);
    m_duvev->CreateCharacter(KyGameEntityUtils::GetMenuTemplateSource(), kDuvevTemplate);
}

void KyPlayerSetupMenuItem::PrepareDuvev()
{
    if (m_duvev == nullptr)
        return;
    m_duvev->PutInWorld();
    m_duvev->SetShootEnabled(false);
    m_duvev->PlayAssemble();
}

void KyPlayerSetupMenuItem::HideDuvev()
{
    if (m_duvev == nullptr)
        return;
    m_duvev->SetVisible(false);
    m_duvev->Tick(0.0f);
}

void KyPlayerSetupMenuItem::SetDuvevVisible(bool shown)
{
    m_duvevAllowed = shown;
    if (m_duvev == nullptr)
        return;
    m_duvev->SetVisible(shown);
    m_duvev->SetEnabled(shown);
    UpdateDuvev();
    m_duvev->Tick(0.0f);
}

void KyPlayerSetupMenuItem::UpdateDuvev()
{
    if (m_duvev == nullptr)
        return;
    BaseState* state = CurrentState();
    const bool placed = m_duvevPlace.IsValid();
    if (placed)
    {
        Math::KyVector3 at;
        m_duvevPlace.GetWorldPosition(at);
        const Math::KyVector3& origin = GetWorldPosition();
        m_duvev->SetPosition(at.x - origin.x, at.y - origin.y);
    }
    m_duvev->SetVisible(placed && m_duvevAllowed && m_user >= 0 && IsVisible() &&
                        (state == nullptr || state->DrawsPanel()));
    // It fires only while a gun is being chosen, and only when the menu lets it.
    bool gunEdited = false;
    if (IsInState(kStateEditItem))
        if (auto* edit = GetState<EditItemStateV2>(kStateEditItem))
            gunEdited = edit->GetKind() == kSlotGun || edit->GetKind() == kSlotSecondaryGun;
    m_duvev->SetShootEnabled(m_previewShooting && gunEdited);
}

void KyPlayerSetupMenuItem::CollectPreviewStats(std::vector<KyStatModifier>& out) const
{
    out.clear();
    const KyGameUserProfile* profile = GetProfile();
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    if (profile == nullptr || design == nullptr)
        return;
    KyGameUserProfileUtils::CollectLoadoutStatModifiers(m_users, m_user, design->GetLootManager(),
                                                        design->GetBuffLibrary(), true, false, 0, false, out);
    // The cursor counts while the editor is open.
    const ListEntry* entry = IsInState(kStateEditItem) ? GetSelectedEntry() : nullptr;
    if (entry != nullptr && entry->item.GetUniqueId() >= 0 && entry->item.AsGun() != nullptr)
        SwapInCandidateStats(*profile, entry->item, 0, out);
}

void KyPlayerSetupMenuItem::RefreshDuvevStats()
{
    if (m_duvev == nullptr)
        return;
    std::vector<KyStatModifier> stats;
    CollectPreviewStats(stats);
    m_duvev->SetStatModifiers(stats);
}

void KyPlayerSetupMenuItem::ShowItemOnDuvev(const KyInventoryItem* item)
{
    if (m_duvev == nullptr || m_users == nullptr)
        return;
    const auto clear = [this] {
        m_duvev->SetHat(0);
        m_duvev->SetGun("");
        m_duvev->SetPalette(0, 0);
        m_palette[0] = 0;
        m_palette[1] = 0;
    };
    if (item == nullptr)
    {
        clear();
        return;
    }
    switch (item->GetKind())
    {
    case KyInventoryItem::kHat:
        m_duvev->SetHat(item->AsHat()->hatId);
        break;
    case KyInventoryItem::kGun:
        m_duvev->SetGun(item->AsGun()->name.CStr());
        break;
    case KyInventoryItem::kPalette:
    {
        const KyPaletteHandle palette = KyInventoryUtils::GetPaletteHandle(*item);
        if (palette.paletteHash == 0)
        {
            // Only the palette goes: the hat and gun shown stay on.
            m_duvev->SetPalette(0, 0);
            m_palette[0] = 0;
            m_palette[1] = 0;
            break;
        }
        m_palette[0] = palette.groupHash;
        m_palette[1] = palette.paletteHash;
        m_duvev->SetPalette(palette.groupHash, palette.paletteHash);
        if (m_user == 0 && KyBuildMode::Get() == kDuvevPlayModeTradeshow)
            if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            {
                KyEntityMessage inform(kMsgTradeshowPalette);
                inform.SetArgument<const KyPaletteHandle*>(&palette);
                entities->SendMsgToSubscribers(inform);
            }
        break;
    }
    default:
        break;
    }
}

void KyPlayerSetupMenuItem::ShowEquippedHat()
{
    if (const KyInventoryItem* hat = GetEquippedItem(kSlotHat); hat != nullptr && hat->AsHat() != nullptr)
    {
        ShowItemOnDuvev(hat);
        ApplyItemToPlayerCharacter(hat);
    }
}

void KyPlayerSetupMenuItem::ShowEquippedGun()
{
    if (const KyInventoryItem* gun = GetEquippedItem(kSlotGun); gun != nullptr && gun->AsGun() != nullptr)
    {
        ShowItemOnDuvev(gun);
        ApplyItemToPlayerCharacter(gun);
    }
}

void KyPlayerSetupMenuItem::ShowEquippedPalette()
{
    if (const KyInventoryItem* palette = GetEquippedItem(kSlotPalette); palette != nullptr)
    {
        ShowItemOnDuvev(palette);
        ApplyItemToPlayerCharacter(palette);
    }
}

void KyPlayerSetupMenuItem::ApplyItemToPlayerCharacter(const KyInventoryItem* item)
{
    if (m_startMode != kStartLockboxLevel || item == nullptr || m_user < 0 || m_users == nullptr)
        return;
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(m_user).Get();
    if (player == nullptr)
        return;
    switch (item->GetKind())
    {
    case KyInventoryItem::kHat:
        KyPlayerSetupDuvevMenuItem::SendHat(*player, item->AsHat()->hatId);
        break;
    case KyInventoryItem::kGun:
    {
        KyEntityMessage change(kMsgChangeWeapon);
        change.SetArgument<const char*>(item->AsGun()->name.CStr());
        player->HandleMessage(change);
        KyEntityMessage equipped(kMsgEquippedWeapon);
        player->HandleMessage(equipped);
        break;
    }
    case KyInventoryItem::kPalette:
        if (const KyPaletteHandle palette = KyInventoryUtils::GetPaletteHandle(*item); palette.paletteHash != 0)
        {
            KyEntityMessage message(kMsgSetPalette);
            message.SetArgument(palette);
            player->HandleMessage(message);
        }
        break;
    default:
        break;
    }
}
