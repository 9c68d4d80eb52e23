// The player setup panel's alien: a live character drawn by the card at its
// "duvev" place (over the card's back, in place of the player's outline),
// dressed in the user's hat, gun and palette (or the item under the editor's
// cursor), playing with the loadout's stats.
#include <cstring>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyPlayerEquipment.h"
#include "game/camera/KyGameCameraManager.h"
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
// On the card the alien fills the outline's column between the two gear
// columns: at this scale, its feet above the stat line, from the "duvev"
// place (the head of the outline) down and a little left (its gun points
// right, towards the boosts' column).
constexpr float kCardAlienScale = 1.15f;
constexpr float kCardAlienX = -12.0f;
constexpr float kCardAlienY = 103.0f;
// The card's back keeps the outline of a player where the alien stands: an
// empty seat's mark, hidden on the card of a seated player (the alien stands
// there, or the editors' grid and the lockbox's loot fill the card).
constexpr const char* kOutlinePath = "cardback.outline";
constexpr int32_t kDuvevPlayModeTradeshow = 1;
constexpr uint32_t kMsgTradeshowPalette = KyHash::Compute("InformTradeshowDuvevPalette");
constexpr uint32_t kMsgChangeWeapon = KyHash::Compute("CharacterChangeWeapon");
constexpr uint32_t kMsgEquippedWeapon = KyHash::Compute("InformChangedToEquippedWeapon");
constexpr uint32_t kMsgSetPalette = KyHash::Compute("SetPalette");

void ShowOutline(KyMovieClipObject* card, bool shown)
{
    if (card != nullptr)
        if (KyMovieClipRef outline = card->GetChildByPath(kOutlinePath); outline.IsValid())
            outline.SetVisible(shown);
}
}  // namespace

// Setup and character panels only: the lockbox panel shows no alien. The
// setup panel's owner shows it (SetDuvevVisible); a character panel (the
// deck's, the relic choice's) keeps it hidden unless its owner asks, since
// the user's own player character is there to be dressed.
void KyPlayerSetupMenuItem::CreateDuvev()
{
    if (m_startMode == kStartLockbox)
        return;
    m_duvevAllowed = m_startMode == kStartSetup;
    m_duvev = new KyPlayerSetupDuvevMenuItem(KyPlayerSetupDuvevMenuItem::kModeMenu);
    m_duvev->SetScale(kDuvevScale, kDuvevScale);
    m_duvev->SetVisible(false);
    AddChild(m_duvev, kDuvevDepth);
    if (m_duvev->CreateCharacter(KyGameEntityUtils::GetMenuTemplateSource(), kDuvevTemplate))
    {
        KyEntity* character = m_duvev->GetCharacter();
        character->SetScale(kCardAlienScale / KyGameCameraManager::kPixelToWorld,
                            kCardAlienScale / KyGameCameraManager::kPixelToWorld);
    }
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
    ShowOutline(GetPanelClip(), m_user < 0);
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
    {
        ShowOutline(GetPanelClip(), m_user < 0);
        return;
    }
    BaseState* state = CurrentState();
    const bool placed = m_duvevPlace.IsValid();
    // Each labelled frame holds a new place: the card draws the alien there.
    m_duvev->DrawOnClip(placed ? m_duvevPlace.GetClip() : nullptr);
    if (KyDisplayNodeObject* node = m_duvev->GetPrivateNode())
        node->SetPosition(kCardAlienX, kCardAlienY);
    // The editors' item grids and the statistics page's rows fill the card's
    // middle: the alien waits behind none of them (the cards under the grid
    // show the item tried on).
    const bool gridShown = std::strcmp(m_layout.CStr(), "editgear") == 0 ||
                           std::strcmp(m_layout.CStr(), "editmutation") == 0 || std::strcmp(m_layout.CStr(), "stats") == 0;
    const bool shown = placed && !gridShown && m_duvevAllowed && m_user >= 0 && IsVisible() &&
                       (state == nullptr || state->DrawsPanel()) && m_duvev->GetCharacter() != nullptr;
    m_duvev->SetVisible(shown);
    ShowOutline(GetPanelClip(), m_user < 0);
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
    // A worn item naming none of the aliens' palettes: the alien wears the
    // colour the player's alien has in the levels and on the results.
    if (m_duvev != nullptr && m_palette[1] == 0)
        if (const KyPaletteHandle worn = KyGameEntityUtils::GetWornPalette(GetProfile()); worn.paletteHash != 0)
            m_duvev->SetPalette(worn.groupHash, worn.paletteHash);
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
