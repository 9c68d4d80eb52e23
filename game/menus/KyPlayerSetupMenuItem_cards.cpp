// The player setup panel's item cards and the parts of its clip that each
// layout resets: card A (the item of the gear slot under the cursor, or of
// the lockbox's cursor, or the editor's cursor item) and card B (a relic, or
// the editor's worn item), each its own "ui.itemcard" image placed at the
// layout's "itemcard0" / "itemcard1"; the change of damage per second on
// "dps2".
#include <algorithm>
#include <cstring>

#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/menus/KyPlayerSetupMenuItem_local.h"
#include "game/mission/hud/KyCounterClips.h"
#include "game/profile/KyGameUserProfileQueries.h"
#include "game/pickups/KyItemCardMenuItem.h"

namespace
{
constexpr const char* kItemCardClip = "ui.itemcard";
// Where each card sits on each layout ("lockbox": card A only, inside the
// lockbox presentation).
constexpr const char* kCardPlaces[2] = {"itemcard0", "itemcard1"};
constexpr float kGearCardTextScale = 1.75f;
constexpr const char* kLockboxCardPlace = "lockbox.lockboxanim.itemcard0";
// The card scale the icon cell's own size suits (the lockbox's and the shops'
// cards); a smaller card draws its icon smaller in step.
constexpr float kIconCardScale = 0.8f;

KyMovieClipRef RootOf(KyMenuItemImage* image)
{
    KyMovieClipObject* clip = image != nullptr ? image->GetClip() : nullptr;
    return clip != nullptr ? KyMovieClipRef(clip->GetClip(), clip) : KyMovieClipRef();
}

void GotoFrameOf(KyMovieClipObject* clip, const char* path, uint16_t frame, bool stop = true)
{
    if (KyMovieClipRef child = clip->GetChildByPath(path); child.IsValid())
        child.GotoFrame(frame, stop);
}

bool IsLayout(const char* layout, const char* name) { return std::strcmp(layout, name) == 0; }
}  // namespace

void KyPlayerSetupMenuItem::CreateItemCards()
{
    for (int32_t index = 0; index < 2; ++index)
    {
        m_itemCardImages[index] = new KyMenuItemImage(kItemCardClip);
        m_itemCardImages[index]->SetVisible(false);
        AddChild(m_itemCardImages[index], 6);
        m_itemCards[index] = new KyItemCardMenuItem();
        m_itemCards[index]->SetVisible(false);
        AddChild(m_itemCards[index], 6);
        m_itemCards[index]->SetClip(RootOf(m_itemCardImages[index]));
    }
}

void KyPlayerSetupMenuItem::HideCard(int32_t index)
{
    if (m_itemCards[index] == nullptr)
        return;
    m_itemCards[index]->SetVisible(false);
    m_itemCardImages[index]->SetVisible(false);
}

void KyPlayerSetupMenuItem::ShowCard(int32_t index, const KyInventoryItem* item, const std::vector<uint32_t>& greyed,
                                     const std::vector<uint32_t>& greyedIfHarmful, uint32_t dps, int32_t dpsDelta,
                                     int32_t mode)
{
    KyItemCardMenuItem* card = m_itemCards[index];
    if (card == nullptr)
        return;
    card->ShowItem(item, greyed, greyedIfHarmful, dps, dpsDelta, mode);
    card->SetPrice(-1);
    // A card without a place on this layout stays hidden.
    card->SetVisible(m_itemCardBound[index]);
    m_itemCardImages[index]->SetVisible(m_itemCardBound[index]);
}

// On every switch both cards are emptied and hidden; the layouts with card
// places move them there (card A and B on the gear page and in the editors,
// card A alone in the lockbox).
void KyPlayerSetupMenuItem::BindItemCards(KyMovieClipObject* clip)
{
    const Math::KyVector3 self = GetWorldPosition();
    for (int32_t index = 0; index < 2; ++index)
    {
        m_itemCardBound[index] = false;
        if (m_itemCards[index] == nullptr)
            continue;
        // The gear page's card and the deck's lockbox card are drawn at
        // about half size: their texts at nearly twice theirs read as the
        // card's neighbours do.
        const bool halfSize = IsLayout(m_layout.CStr(), "fullgear") || IsLayout(m_layout.CStr(), "lockbox");
        m_itemCards[index]->SetTextScale(halfSize ? kGearCardTextScale : 1.0f);
        m_itemCards[index]->ShowEmpty();
        HideCard(index);
        if (clip == nullptr)
            continue;
        const char* layout = m_layout.CStr();
        const char* place = nullptr;
        if (IsLayout(layout, "fullgear") || IsLayout(layout, "editgear") || IsLayout(layout, "editmutation"))
            place = kCardPlaces[index];
        else if (IsLayout(layout, "lockbox") && index == 0)
            place = kLockboxCardPlace;
        KyMovieClipRef anchor = place != nullptr ? clip->GetChildByPath(place) : KyMovieClipRef();
        if (!anchor.IsValid())
            continue;
        Math::KyVector3 at;
        anchor.GetWorldPosition(at);
        m_itemCardImages[index]->SetPosition(at.x - self.x, at.y - self.y);
        // A clip's scale reads in percent.
        m_itemCardImages[index]->SetScale(anchor.GetScaleX() / 100.0f, anchor.GetScaleY() / 100.0f);
        m_itemCards[index]->SetIconScale(std::min(1.0f, anchor.GetScaleX() / 100.0f / kIconCardScale));
        m_itemCardBound[index] = true;
    }
    m_shownItemId = -1;
}

void KyPlayerSetupMenuItem::ResetClipStateParts(KyMovieClipObject* clip)
{
    const char* layout = m_layout.CStr();
    if (IsLayout(layout, "lockbox"))
    {
        GotoFrameOf(clip, "lockbox.lockboxanim.color", 1);
        if (KyMovieClipRef box = clip->GetChildByPath("lockbox.lockboxanim.box0"); box.IsValid())
            box.Stop();
        GotoFrameOf(clip, "lockbox.lockboxanim.box0.selectedcontainer", 2);
    }
    else if (IsLayout(layout, "away"))
    {
        GotoFrameOf(clip, "boxshapes", 1);
        if (KyMovieClipRef summary = KyMovieClipRef(clip->GetClip(), clip).FindDescendantByExportName("ui.summarybox"); summary.IsValid())
            summary.GotoLabel("short", true);
    }
    else if (IsLayout(layout, "fullgear"))
    {
        for (const char* name : {"boxshapes", "itemcard1", "itemcard0"})
            GotoFrameOf(clip, name, 1);
        for (const char* name : {"locked0", "locked1", "locked2"})
            GotoFrameOf(clip, name, 2);
    }
    else if (IsLayout(layout, "editgear"))
    {
        GotoFrameOf(clip, "boxshapes", 1, false);
        GotoFrameOf(clip, "boxshapes.color", 1);
    }
    else if (IsLayout(layout, "stats"))
    {
        GotoFrameOf(clip, "boxshapes", 1);
        GotoFrameOf(clip, "boxshapes.color", 1);
    }
    // The sale and buy markers start closed on every layout.
    if (KyMovieClipRef sell = clip->GetChildByPath("confirmsell"); sell.IsValid())
        sell.SetVisible(false);
    if (KyMovieClipRef buy = clip->GetChildByPath("buyanim"); buy.IsValid())
    {
        buy.GotoFrame(1, true);
        buy.SetVisible(false);
    }
    GotoFrameOf(clip, "buy.selected", 2);
    BindItemCards(clip);
}

void KyPlayerSetupMenuItem::UpdateItemCards(const KyInventoryItem* item, int32_t boostIndex, bool compare)
{
    KyGameUserProfile* profile = GetProfile();
    m_shownItemId = item != nullptr ? item->GetUniqueId() : -1;
    if (item == nullptr || profile == nullptr)
    {
        HideCard(0);
        HideCard(1);
        return;
    }
    const KyEquippedItems& worn = profile->GetEquippedItems();
    const KyInventory& inventory = profile->GetInventory();
    // The stats the gun of the loadout with this item in its place lets
    // modifiers change, and those the worn loadout gives no advantage in.
    KyGameUserProfileUtils::tResolvedLoadout loadout;
    KyGameUserProfileUtils::FindEquippedItems(worn, inventory, loadout);
    KyGameUserProfileUtils::SetResolvedEquippedItem(item, boostIndex, loadout);
    std::vector<uint32_t> gunStats;
    std::vector<uint32_t> modified;
    KyGameUserProfileUtils::GetItemGunModifierStats(loadout.gun, false, gunStats);
    KyGameUserProfileUtils::GetLoadoutModifiedStats(worn, inventory, 0, -1, modified);
    const int32_t dps = ComputeGunDps(m_users, m_user, gunStats, item, boostIndex);
    if (item->GetKind() == KyInventoryItem::kRelic)
    {
        HideCard(0);
        ShowCard(1, item, gunStats, modified, uint32_t(dps), 0, KyItemCardMenuItem::kEquipped);
        return;
    }
    int32_t mode = KyItemCardMenuItem::kEquipNone;
    const int32_t id = item->GetUniqueId();
    if (compare && id != -1)
    {
        if (id == GetSecondaryGunId())
            mode = KyItemCardMenuItem::kEquippedSecondary;
        else if (id == worn.GetHatId() || id == worn.GetGunId() || id == worn.GetPaletteId() ||
                 id == worn.GetBoostId(0) || id == worn.GetBoostId(1) || id == worn.GetRelicId())
            mode = KyItemCardMenuItem::kEquipped;
    }
    ShowCard(0, item, gunStats, modified, uint32_t(dps), 0, mode);
    HideCard(1);
}

void KyPlayerSetupMenuItem::UpdateEditorCards(const KyInventoryItem* selected, int32_t kind)
{
    KyGameUserProfile* profile = GetProfile();
    if (profile == nullptr || kind < 0 || kind >= kSlotCount)
    {
        HideCard(0);
        HideCard(1);
        m_dpsDelta = 0;
        return;
    }
    const int32_t boost = kind == kSlotBoost1 ? 1 : 0;
    const KyEquippedItems& worn = profile->GetEquippedItems();
    const KyInventory& inventory = profile->GetInventory();
    std::vector<uint32_t> modified;
    KyGameUserProfileUtils::GetLoadoutModifiedStats(worn, inventory, 0, -1, modified);
    // A gun's value is its damage per second with the loadout's modifiers.
    auto value = [&](const KyInventoryItem* item, std::vector<uint32_t>& gunStats) {
        KyGameUserProfileUtils::tResolvedLoadout loadout;
        KyGameUserProfileUtils::FindEquippedItems(worn, inventory, loadout);
        if (item != nullptr)
            KyGameUserProfileUtils::SetResolvedEquippedItem(item, boost, loadout);
        KyGameUserProfileUtils::GetItemGunModifierStats(loadout.gun, false, gunStats);
        return item != nullptr && item->AsGun() != nullptr ? ComputeGunDps(m_users, m_user, gunStats, item, boost) : 0;
    };
    const KyInventoryItem* equipped = GetEquippedItem(kind);
    std::vector<uint32_t> equippedStats;
    const int32_t equippedValue = value(equipped, equippedStats);
    if (equipped != nullptr && equipped->GetKind() != KyInventoryItem::kPalette)
        ShowCard(1, equipped, equippedStats, modified, uint32_t(equippedValue), 0,
                 kind == kSlotSecondaryGun ? KyItemCardMenuItem::kEquippedSecondary : KyItemCardMenuItem::kEquipped);
    else
        HideCard(1);
    m_shownItemId = selected != nullptr ? selected->GetUniqueId() : -1;
    const bool same = selected != nullptr && equipped != nullptr && selected->GetUniqueId() == equipped->GetUniqueId();
    if (selected == nullptr || same || selected->GetKind() == KyInventoryItem::kPalette)
    {
        HideCard(0);
        m_dpsDelta = 0;
        SetPriceDelta(0);
        return;
    }
    std::vector<uint32_t> selectedStats;
    const int32_t selectedValue = value(selected, selectedStats);
    const int32_t delta = equipped != nullptr ? selectedValue - equippedValue : 0;
    const int32_t id = selected->GetUniqueId();
    const int32_t mode = id == GetSecondaryGunId() ? KyItemCardMenuItem::kEquippedSecondary : KyItemCardMenuItem::kEquipNone;
    ShowCard(0, selected, selectedStats, modified, uint32_t(selectedValue), delta, mode);
    m_dpsDelta = delta;
    SetPriceDelta(delta);
}

void KyPlayerSetupMenuItem::BindLayoutPlaces()
{
    KyMovieClipObject* clip = GetPanelClip();
    m_dpsPlace = clip != nullptr ? clip->GetChildByPath("dps2") : KyMovieClipRef();
    m_sellPlace = clip != nullptr ? clip->GetChildByPath("sell") : KyMovieClipRef();
    m_duvevPlace = clip != nullptr ? clip->GetChildByPath("duvev") : KyMovieClipRef();
    m_buyPlace = clip != nullptr ? clip->GetChildByPath("buytext") : KyMovieClipRef();
    m_readyPlace = clip != nullptr ? clip->GetChildByPath("readyup") : KyMovieClipRef();
    m_favoritePlace = clip != nullptr ? clip->GetChildByPath("favoriteprompt") : KyMovieClipRef();
    m_trashPlace = clip != nullptr ? clip->GetChildByPath("trashprompt") : KyMovieClipRef();
    m_selectPlace = clip != nullptr ? clip->GetChildByPath("selectprompt") : KyMovieClipRef();
    m_joinPlace = clip != nullptr ? clip->GetChildByPath("joinprompt") : KyMovieClipRef();
    m_namePlace = clip != nullptr ? clip->GetChildByPath("username") : KyMovieClipRef();
    m_boxShapes = clip != nullptr ? clip->GetChildByPath("boxshapes") : KyMovieClipRef();
    m_currencyCounter.Bind(clip != nullptr ? KyMovieClipRef(clip->GetClip(), clip) : KyMovieClipRef(), "currency");
    RefreshCurrencyCounter();
}

void KyPlayerSetupMenuItem::RefreshCurrencyCounter()
{
    KyGameUserProfileUtils::CardFigures figures;
    const bool known = KyGameUserProfileUtils::GetCardFigures(GetProfile(), figures);
    m_currencyCounter.SetValue(known ? figures.currency : 0u, known ? figures.mothershipCoins : 0u);
}

// "dps2" shows while the change is not 0: the arrow up (frame 1) or down
// (frame 2) and the change's digits, leading zero places hidden.
void KyPlayerSetupMenuItem::UpdateDpsDisplay()
{
    KyMovieClipRef& display = m_dpsPlace;
    if (!display.IsValid())
        return;
    display.SetVisible(m_dpsDelta != 0);
    if (m_dpsDelta == 0)
        return;
    if (KyMovieClipRef arrow = display.GetChild("dpsarrow"); arrow.IsValid())
        arrow.GotoFrame(m_dpsDelta > 0 ? 1 : 2, true);
    const uint32_t shown = m_dpsDelta > 0 ? uint32_t(m_dpsDelta) : uint32_t(-int64_t(m_dpsDelta));
    KyCounterClips::SetFourDigits(display, shown);
}
