// The player setup panel's item editor and relic choice: the chosen gear
// slot blinks, the editor lists the user's items of that kind, equips,
// marks and protects them, and closes; a relic reward is chosen from up to
// four relics, and "specialist" asks for a secondary gun.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/media/KyAudioManager.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/data/KyGameDesignData.h"
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/menus/KyPlayerSetupMenuItem_local.h"
#include "game/menus/setup/KyConfirmSellMenuItem.h"
#include "game/menus/setup/KyPlayerSetupSellButton.h"
#include "game/online/IKyGameFlow.h"
#include "game/services/KyAchievementManager.h"
#include "game/profile/KyGameUserProfileUtils.h"
#include "game/profile/KyInventoryUtils.h"
#include "game/profile/KyLootUtils.h"

namespace
{
constexpr const char* kSoundConfirmSell = "sb_confirm_sell";
constexpr const char* kSoundSellOn = "sb_sell_on";
constexpr const char* kSoundSellOff = "sb_sell_off";
// The achievement update a sale queues.
constexpr uint32_t kSaleAchievementEvent = 512;
constexpr int32_t kNavigateUp = 0;
constexpr int32_t kNavigateDown = 1;
// The editor's title: dark outlined, three quarters of the text size, on the grid's band.
constexpr uint32_t kKindLabelOutline = 0x202020FFu;
constexpr float kKindLabelOutlineSize = 0.25f;
constexpr float kKindLabelScale = 0.75f;
// The title stays on its band (270 wide).
constexpr float kKindLabelWidth = 250.0f;
constexpr int32_t kKindLabelDepth = 10;

void PlayPanelSound(const char* name)
{
    if (KyAudioManager* audio = KyAudioManager::PeekInstance())
        audio->PlaySnd(name);
}
}  // namespace

namespace
{
// This value stands for no relic. It goes out with the chosen event when nothing can be offered or
// when a bonus item is taken instead, and OnAccept refuses it as a choice.
constexpr uint32_t kNoRelicChosen = 0xFFFFFFFFu;
constexpr int32_t kRelicsOffered = 4;
constexpr int32_t kChooserDepth = 200;

// The id is compared with the hash of the relic's name. A match is what makes the panel ask for a
// secondary gun after the relic, provided the user owns more than one gun.
bool IsSpecialistRelicId(uint32_t relicId) { return relicId == KyHash(KyPlayerSetupMenuItem::kSpecialistRelic).GetValue(); }
}  // namespace

// --- The blinking slot ---------------------------------------------------------------------

void KyPlayerSetupMenuItem::FlashSelectedIconStateV2::Tick(float dt)
{
    KyPlayerSetupMenuItem* panel = Panel();
    const float t = m_elapsed;
    const bool done = t >= kFlashSeconds;
    // The icon shows while the time within the current blink period is at most kBlinkShown, and is
    // hidden for the rest of it. The done test forces it on in the last tick, so the slot can't
    // stay hidden if the flash ends in a dark phase.
    panel->SetSlotIconShown(m_slot, done || std::fmod(t, kBlinkPeriod) <= kBlinkShown);
    if (done)
    {
        m_elapsed = 0.0f;
        // The editor gets its slot before the state change because its OnEnter reads the kind to
        // pick the layout, the title and the grid's contents.
        if (auto* edit = panel->GetState<EditItemStateV2>(kStateEditItem))
            edit->Setup(m_slot, m_backAllowed, kStateEndEditItem);
        panel->ChangeState(kStateEditItem);
    }
    m_elapsed += dt;
}

// --- The editor ----------------------------------------------------------------------------

void KyPlayerSetupMenuItem::EditItemStateV2::Setup(int32_t kind, bool backAllowed, const char* returnState)
{
    m_kind = kind;
    m_backAllowed = backAllowed;
    // A null return state is kept as an empty string, which Close takes to mean kStateEndEditItem.
    m_return = returnState != nullptr ? returnState : "";
}

// Builds the editor for the kind given to Setup: layout, title, filled grid and the id of the worn
// item. Setup has to run first, since nothing here chooses a kind.
void KyPlayerSetupMenuItem::EditItemStateV2::OnEnter(const char*)
{
    KyPlayerSetupMenuItem* panel = Panel();
    panel->SetSellButtonFocus(false);
    panel->SetPriceDelta(0);
    panel->ShowLayout(m_kind == kSlotRelic ? "editmutation" : "editgear");
    m_equippedId = -1;
    // The kind indexes kListOfSlot and kViewedKindOfSlot below, so a kind outside 0 to kSlotCount
    // - 1 stops here with a layout but no title or list.
    if (m_kind < 0 || m_kind >= kSlotCount)
        return;
    ReleaseKindLabel();
    m_kindLabel = new KyMenuItemLabel();
    m_kindLabel->SetRenderOverride(kKindLabelOutline, kKindLabelOutlineSize);
    m_kindLabel->SetScale(kKindLabelScale, kKindLabelScale);
    // The limit is divided by the label's scale, 250 / 0.75 or about 333, so that it comes back to
    // 250 once the scale is applied.
    m_kindLabel->SetMaxWidth(kKindLabelWidth / kKindLabelScale);
    m_kindLabel->SetTextKey(KindLabelKey(m_kind));
    // The title stays hidden until Tick has found its place in the panel clip, so it doesn't
    // appear for a moment at the panel's origin.
    m_kindLabel->SetVisible(false);
    panel->AddChild(m_kindLabel.Get(), kKindLabelDepth);
    // The second argument is 1 for kSlotBoost1 and 0 for every other kind, kSlotBoost2 included.
    // OnAccept passes the same number to EquipItem, so the two must change together.
    panel->FillGrid(kListOfSlot[m_kind], m_kind == kSlotBoost1 ? 1 : 0, m_kind == kSlotSecondaryGun);
    panel->MarkViewedKind(kViewedKindOfSlot[m_kind]);
    // -2 means that nothing has been tried on during this visit. Real items have ids from 0 up, so
    // the first one under the cursor differs from it and is put on.
    m_triedOnId = -2;
    if (const KyInventoryItem* equipped = panel->GetEquippedItem(m_kind))
        m_equippedId = equipped->GetUniqueId();
}

const char* KyPlayerSetupMenuItem::EditItemStateV2::KindLabelKey(int32_t kind)
{
    // The table is indexed by slot kind, so its order has to follow the slot constants, and a new
    // slot needs a key here.
    static constexpr const char* kKeys[kSlotCount] = {"ksiHat",   "ksiWeapon",   "ksiPalette",        "ksiBoost1",
                                                      "ksiBoost2", "ksiMutation", "ksiSecondaryWeapon"};
    return kind >= 0 && kind < kSlotCount ? kKeys[kind] : "";
}

// Destroys the title and clears the pointer, so a second call does nothing. OnEnter calls it
// before making a new title and OnExit when the editor closes.
void KyPlayerSetupMenuItem::EditItemStateV2::ReleaseKindLabel()
{
    if (m_kindLabel != nullptr)
        m_kindLabel->Destroy();
    m_kindLabel = nullptr;
}

void KyPlayerSetupMenuItem::EditItemStateV2::OnExit(const char*)
{
    // The alien wears what is equipped again (what was chosen, or what was worn).
    if (m_triedOnId != -2)
    {
        Panel()->ShowEquippedHat();
        Panel()->ShowEquippedGun();
        Panel()->ShowEquippedPalette();
        // The flag is raised here as it is in Tick, because going back to the worn gear changes
        // the character's look just as trying an item on does.
        Panel()->m_equipmentChanged = true;
    }
    m_triedOnId = -2;
    Panel()->SetSellButtonFocus(false);
    ReleaseKindLabel();
    Panel()->SetPriceDelta(0);
    Panel()->ClearDpsDelta();
    // The return state and the back permission hold for one visit only. Clearing them keeps a
    // special return, such as the one after a relic choice, from carrying over to the next visit.
    m_return = "";
    m_backAllowed = true;
}

// Each frame this places the title, tries on the item under the cursor and refreshes the cards.
// The placing is repeated because the title follows the "line0" clip, which may move or be absent.
void KyPlayerSetupMenuItem::EditItemStateV2::Tick(float)
{
    KyPlayerSetupMenuItem* panel = Panel();
    if (m_kindLabel != nullptr)
    {
        KyMovieClipObject* clip = panel->GetPanelClip();
        const KyMovieClipRef place = clip != nullptr ? clip->GetChildByName("line0") : KyMovieClipRef();
        if (place.IsValid())
        {
            Math::KyVector3 at;
            place.GetWorldPosition(at);
            const Math::KyVector3 origin = panel->GetWorldPosition();
            // The title is a child of the panel, so the panel's world position is taken off the
            // clip's world position to get the offset inside the panel.
            m_kindLabel->SetPosition(at.x - origin.x, at.y - origin.y);
        }
        // The sell row, while something is marked, stands on the title's band.
        m_kindLabel->SetVisible(place.IsValid() && !panel->IsSellButtonShown());
    }
    const ListEntry* entry = panel->GetSelectedEntry();
    // An entry with a negative id holds no owned item. It counts as no selection, so it is not
    // tried on, and the cards are updated with null.
    const KyInventoryItem* selected = entry != nullptr && entry->item.GetUniqueId() >= 0 ? &entry->item : nullptr;
    // The alien tries the cursor's hat, gun or palette on.
    if (selected != nullptr && selected->GetUniqueId() != m_triedOnId)
    {
        // Remembering the id makes the try-on run once per cursor change and not in every frame.
        // It also tells OnExit that the worn gear has to be shown again.
        m_triedOnId = selected->GetUniqueId();
        panel->ShowItemOnDuvev(selected);
        panel->ApplyItemToPlayerCharacter(selected);
        panel->m_equipmentChanged = true;
    }
    panel->UpdateEditorCards(selected, m_kind);
}

// Down from the grid's last row reaches the sell button; up leaves it.
bool KyPlayerSetupMenuItem::EditItemStateV2::OnNavigate(int32_t direction)
{
    KyPlayerSetupMenuItem* panel = Panel();
    if (panel->IsSellButtonFocused())
    {
        // While the sell button has the focus, up is the only direction handled. The others return
        // false and leave the list cursor where it was.
        if (direction != kNavigateUp)
            return false;
        panel->SetSellButtonFocus(false);
        panel->RequestStateBroadcast();
        return true;
    }
    if (direction == kNavigateDown && panel->IsSellButtonShown() && panel->IsListCursorOnLastRow())
    {
        panel->SetSellButtonFocus(true);
        panel->RequestStateBroadcast();
        return true;
    }
    // The state is broadcast whether or not the cursor moved, while the return value tells the
    // caller if it did.
    const bool moved = panel->NavigateList(direction);
    panel->RequestStateBroadcast();
    return moved;
}

void KyPlayerSetupMenuItem::EditItemStateV2::Close()
{
    KyPlayerSetupMenuItem* panel = Panel();
    panel->ChangeState(m_return.IsEmpty() ? kStateEndEditItem : m_return.CStr());
}

// Accept either opens the sale, when the sell button has the focus, or equips the entry under the
// cursor and closes the editor. With no entry selected it equips nothing and still closes.
bool KyPlayerSetupMenuItem::EditItemStateV2::OnAccept()
{
    KyPlayerSetupMenuItem* panel = Panel();
    // On the sell button accept opens the sale.
    if (panel->IsSellButtonFocused())
    {
        // The press is used up even if the sale can't open, so it never falls through to equipping
        // the item under the cursor.
        if (CanHold() && panel->OpenConfirmSell())
            PlayPanelSound(kSoundConfirmSell);
        return true;
    }
    const ListEntry* entry = panel->GetSelectedEntry();
    const KyInventoryItem* item = entry != nullptr ? &entry->item : nullptr;
    KyGameUserProfile* profile = panel->GetProfile();
    if (m_kind == kSlotSecondaryGun)
    {
        if (item != nullptr && item->GetKind() == KyInventoryItem::kGun)
        {
            const KyInventoryItem* primary = panel->GetEquippedItem(kSlotGun);
            const bool isPrimary = primary != nullptr && primary->GetUniqueId() == item->GetUniqueId();
            // The primary gun can't become the secondary while no secondary is set. A user with
            // other guns hears the refusal and stays in the editor to pick another; a user with a
            // single gun has nothing else to pick, so the editor closes without a choice.
            if (profile != nullptr && panel->GetSecondaryGunId() < 0 && isPrimary)
            {
                Panel()->PlaySound(kSoundCannot);
                if (panel->CountOwnedGuns() > 1)
                    return true;
            }
            else
                panel->ChooseSecondaryGun(item);
        }
    }
    else if (item != nullptr && m_kind >= 0 && m_kind < kSlotCount)
        panel->EquipItem(item, m_kind == kSlotBoost1 ? 1 : 0, true);
    // Choosing the specialist relic leads on to the secondary gun, but only with at least two guns
    // owned: with one gun the answer is false and the panel goes back to the equipment.
    const bool secondaryNext = item != nullptr && item->AsRelic() != nullptr && IsSpecialistRelicId(item->AsRelic()->relicId) &&
                               panel->CountOwnedGuns() > 1;
    // The closing state is told the kind and the next step before Close, because it reads both
    // while it folds the editor and picks the state that follows.
    if (auto* end = panel->GetState<EndEditItemStateV2>(kStateEndEditItem))
        end->Setup(m_kind, secondaryNext);
    Close();
    Panel()->PlaySound(kSoundSelect);
    return true;
}

bool KyPlayerSetupMenuItem::EditItemStateV2::OnBack(int32_t)
{
    // When back is not allowed the press is still handled: the user hears the refusal and the
    // editor stays open until something is accepted.
    if (!m_backAllowed)
    {
        Panel()->PlaySound(kSoundCannot);
        return true;
    }
    Panel()->PlaySound(kSoundBack);
    // Backing out passes false, so the secondary gun is not asked for even if the specialist relic
    // was under the cursor.
    if (auto* end = Panel()->GetState<EndEditItemStateV2>(kStateEndEditItem))
        end->Setup(m_kind, false);
    Close();
    return true;
}

bool KyPlayerSetupMenuItem::EditItemStateV2::OnToggleFavorite()
{
    KyPlayerSetupMenuItem* panel = Panel();
    KyGameUserProfile* profile = panel->GetProfile();
    const ListEntry* entry = panel->GetSelectedEntry();
    // Entries without an owned item are skipped, but the press still counts as handled. Marking
    // the profile dirty records that its data changed, and the broadcast passes the new mark on.
    if (profile != nullptr && entry != nullptr && entry->item.GetUniqueId() >= 0)
    {
        panel->ToggleItemFavorite(entry->item.GetUniqueId());
        profile->SetDirty(true);
        panel->RequestStateBroadcast();
    }
    return true;
}

// The hold sells the marked items through the confirm-sale item.
bool KyPlayerSetupMenuItem::EditItemStateV2::OnHoldConfirm()
{
    KyPlayerSetupMenuItem* panel = Panel();
    if (panel->GetProfile() != nullptr && panel->OpenConfirmSell())
        PlayPanelSound(kSoundConfirmSell);
    return true;
}

// The entries whose items went are marked sold on the grid.
void KyPlayerSetupMenuItem::EditItemStateV2::OnItemsSold()
{
    // Sold entries stay in the list with a mark and are not removed, so the other entries keep
    // their indices and the cursor its place. An entry counts as sold when its id is no longer
    // found in the inventory.
    KyPlayerSetupMenuItem* panel = Panel();
    KyGameUserProfile* profile = panel->GetProfile();
    if (profile == nullptr)
        return;
    const std::vector<ListEntry>& entries = panel->GetListEntries();
    for (size_t index = 0; index < entries.size(); ++index)
    {
        const int32_t id = entries[index].item.GetUniqueId();
        if (id >= 0 && profile->GetInventory().FindItem(id) == nullptr)
            panel->SetListEntryMarks(int32_t(index), KyInventoryItem::kFlagSold, true);
    }
    if (panel->IsSellButtonFocused())
        panel->SetSellButtonFocus(false);
    panel->RequestStateBroadcast();
}

// A press let go early toggles the sale mark of the entry under the cursor, where a full hold
// opens the sale through OnHoldConfirm.
bool KyPlayerSetupMenuItem::EditItemStateV2::OnHoldReleased()
{
    KyPlayerSetupMenuItem* panel = Panel();
    // A short press on the sell button marks nothing.
    if (panel->IsSellButtonFocused())
        return false;
    KyGameUserProfile* profile = panel->GetProfile();
    const ListEntry* entry = panel->GetSelectedEntry();
    if (profile == nullptr || entry == nullptr || entry->item.GetUniqueId() < 0)
        return true;
    bool marked = false;
    // A false result means that no mark changed, so there is no sound, no dirty profile and no
    // broadcast. The out value picks between the on and off sounds.
    if (panel->ToggleSaleMark(entry->item.GetUniqueId(), &marked))
    {
        PlayPanelSound(marked ? kSoundSellOn : kSoundSellOff);
        profile->SetDirty(true);
        panel->RequestStateBroadcast();
    }
    return true;
}

bool KyPlayerSetupMenuItem::EditItemStateV2::IsGridCursorOnBottomEdge() { return Panel()->IsListCursorOnLastRow(); }

// The window of 64 entries starts 32 before the cursor; its favourite, sale
// and sold marks go as three pairs of 32-bit masks.
bool KyPlayerSetupMenuItem::EditItemStateV2::WriteStateRecord(uint8_t* message)
{
    KyPlayerSetupMenuItem* panel = Panel();
    // Only the panel of a local user writes the record, and ReadStateRecord accepts it only on a
    // remote user's panel, so a panel never applies its own record.
    if (panel->IsRemoteUser())
        return false;
    WriteHash(message);
    // The kind goes out as one unsigned byte, so a negative kind is sent as 0.
    message[6] = uint8_t(m_kind < 0 ? 0 : m_kind);
    const int32_t selected = panel->GetListSelection();
    WriteWord(message + 12, uint32_t(selected));
    const std::vector<ListEntry>& entries = panel->GetListEntries();
    const int32_t first = WindowStart(selected);
    uint32_t masks[6] = {};
    static constexpr uint8_t kMarks[3] = {KyInventoryItem::kFlagFavorite, KyInventoryItem::kFlagSell,
                                          KyInventoryItem::kFlagSold};
    // Each mark owns two masks, one for each half of the window. For k = 37 and the sale mark (m =
    // 1) the mask is 2 * 1 + 37 / 32 = 3 and the bit 37 % 32 = 5, so it is bit 5 of the word at
    // byte 16 + 4 * 3 = 28. The loop ends early when the list is shorter than the window.
    for (int32_t k = 0; k < kMarkWindow && first + k < int32_t(entries.size()); ++k)
        for (int32_t m = 0; m < 3; ++m)
            if (entries[size_t(first + k)].item.HasFlag(kMarks[m]))
                masks[2 * m + k / 32] |= 1u << (k % 32);
    for (int32_t i = 0; i < 6; ++i)
        WriteWord(message + 16 + 4 * i, masks[i]);
    return true;
}

bool KyPlayerSetupMenuItem::EditItemStateV2::ReadStateRecord(const uint8_t* message)
{
    KyPlayerSetupMenuItem* panel = Panel();
    if (!panel->IsRemoteUser())
        return false;
    const int32_t selected = int32_t(ReadWord(message + 12));
    panel->SelectListEntry(selected);
    // The window's start is not sent. Both sides work it out from the selection with WindowStart,
    // so a change to that rule has to reach the writer and the reader together, and the marks fit
    // only if both lists have the same order.
    const int32_t first = WindowStart(selected);
    const std::vector<ListEntry>& entries = panel->GetListEntries();
    for (int32_t k = 0; k < kMarkWindow && first + k < int32_t(entries.size()); ++k)
    {
        const int32_t index = first + k;
        const KyInventoryItem& item = entries[size_t(index)].item;
        const uint32_t bit = 1u << (k % 32);
        // The mark words start at byte 16 for favourites, 24 for sale and 32 for sold, matching
        // the writer's mask order. Entry k = 37 of the sale marks is read from byte 24 + 4 * 1 =
        // 28, bit 5.
        const bool favourite = (ReadWord(message + 16 + 4 * (k / 32)) & bit) != 0;
        const bool sale = (ReadWord(message + 24 + 4 * (k / 32)) & bit) != 0;
        const bool sold = (ReadWord(message + 32 + 4 * (k / 32)) & bit) != 0;
        // The call flips the mark, so it is made only when the received state differs from the
        // item's own. Without the comparison every repeated record would turn the mark over again.
        // The sale mark below works the same way.
        if (item.GetUniqueId() >= 0 && favourite != item.HasFlag(KyInventoryItem::kFlagFavorite))
            panel->ToggleItemFavorite(item.GetUniqueId());
        if (item.GetUniqueId() >= 0 && sale != entries[size_t(index)].item.HasFlag(KyInventoryItem::kFlagSell))
            panel->ToggleSaleMark(item.GetUniqueId(), nullptr);
        // The sold mark is set to the received value and not flipped, so it needs no comparison
        // and applies to entries without an owned item as well.
        panel->SetListEntryMarks(index, KyInventoryItem::kFlagSold, sold);
    }
    return true;
}

// --- Closing the editor --------------------------------------------------------------------

void KyPlayerSetupMenuItem::EndEditItemStateV2::OnEnter(const char*)
{
    Panel()->ShowLayout(m_kind == kSlotRelic ? "editmutation" : "editgear");
    Panel()->RequestStateBroadcast();
}

void KyPlayerSetupMenuItem::EndEditItemStateV2::OnExit(const char*)
{
    // The reset keeps a request for the secondary gun from being carried into a later closing that
    // didn't ask for it.
    m_kind = -1;
    m_secondaryGunNext = false;
}

// The editor's boxes fold back over the following frames (one frame per
// update down to frame 1); without them the editor closes at once.
void KyPlayerSetupMenuItem::EndEditItemStateV2::Tick(float)
{
    KyPlayerSetupMenuItem* panel = Panel();
    if (panel->StepEditorBoxesBack())
        return;
    // The grid is emptied only once the boxes have finished folding, so the items stay in view
    // during the animation.
    panel->ClearGrid();
    if (m_secondaryGunNext)
    {
        if (auto* flash = panel->GetState<FlashSelectedIconStateV2>(kStateFlashSelectedIcon))
            flash->SetSlot(kSlotSecondaryGun, false);
        panel->ChangeState(kStateFlashSelectedIcon);
        return;
    }
    // The slot just edited is handed on before the state change, since this state's OnExit sets
    // m_kind back to -1.
    if (auto* gear = panel->GetState<SelectEquipmentStateV2>(kStateSelectEquipment))
        gear->SetPresetSlot(m_kind);
    panel->ChangeState(kStateSelectEquipment);
}

// --- The relic choice ----------------------------------------------------------------------

void KyPlayerSetupMenuItem::ChooseRelicState::SetPreset(const std::vector<uint32_t>& ids, uint32_t preselected)
{
    // The ids are copied, so the caller may clear its own list afterwards. The preset serves the
    // next OnEnter in place of a fresh draw, and OnExit drops it.
    m_preset = ids;
    m_preselected = preselected;
    m_usePreset = true;
}

// The chooser's event holds a pointer to this state, so the callback has to be taken off before
// the state goes away.
KyPlayerSetupMenuItem::ChooseRelicState::~ChooseRelicState() { DestroyChooser(); }

// Takes the preset if there is one and otherwise draws up to four relics the user does not own.
// The chooser is created only when at least one candidate results.
void KyPlayerSetupMenuItem::ChooseRelicState::OnEnter(const char*)
{
    KyPlayerSetupMenuItem* panel = Panel();
    m_candidates.clear();
    KyGameUserProfile* profile = panel->GetProfile();
    if (m_usePreset)
        m_candidates = m_preset;
    else if (KyGameDesignData* design = KyGameDesignData::PeekInstance();
             design != nullptr && design->GetRelicLibrary() != nullptr && profile != nullptr)
        KyLootUtils::ChooseUnownedRelicIds(design->GetRelicLibrary(), profile, kRelicsOffered, m_candidates);
    // With nothing to offer, the choice ends at once: listeners get kNoRelicChosen and no item,
    // and the panel moves on, so nobody waits for an answer that can't come. No chooser has been
    // created on this path.
    if (m_candidates.empty())
    {
        panel->m_relicChosen.Invoke(panel, kNoRelicChosen, nullptr);
        panel->ChangeState(panel->GetPanelMode() == 1 ? kStateEndChooseRelic : kStateSelectEquipment);
        panel->ClearRelicRewardPending();
        return;
    }
    // The offers, in the chooser's order (the first highlighted).
    KyStringFixed<128> offered;
    for (uint32_t id : m_candidates)
    {
        char one[16];
        // Each id is written as 11 characters, such as " 0x0000002a", which fits the 16-byte
        // buffer with its terminator. Four offers take 44 of the 128 in the log text.
        std::snprintf(one, sizeof(one), " 0x%08x", unsigned(id));
        offered.Append(one);
    }
    KyLog(kLogStatus, g_logChannelDefault, "KyPlayerSetupMenuItem::ChooseRelicState::OnEnter",
          "User %d is offered relics%s", int(User()), offered.CStr());
    CreateChooser();
    // The earlier choice can be highlighted only after CreateChooser has given the chooser its
    // relic ids.
    if (m_usePreset && m_chooser != nullptr)
        m_chooser->SelectRelic(m_preselected);
}

// The chooser stands beside the panel (on the panel's parent, above it), at
// the panel's place; without a parent it hangs under the panel itself.
void KyPlayerSetupMenuItem::ChooseRelicState::CreateChooser()
{
    // An older chooser goes first, so there is at most one and its callback is not left
    // registered.
    DestroyChooser();
    KyPlayerSetupMenuItem* panel = Panel();
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    m_chooser = new KyPlayerSetupChooseRelicMenuItem(panel->GetUserManager(),
                                                     design != nullptr ? design->GetRelicLibrary() : nullptr);
    m_chooser->SetUser(User());
    m_chooser->SetRelicIds(m_candidates);
    m_chooser->SetOwnerText(panel->GetUserName());
    // DestroyChooser removes this same function and object pair, so the two calls must stay
    // matched.
    m_chooser->GetChosenEvent().Add(&ChooseRelicState::OnChooserChosen, this);
    if (KyDisplayNodeObject* parent = panel->GetParent())
    {
        const Math::KyVector3& place = panel->GetPosition();
        m_chooser->SetPosition(place.x, place.y);
        parent->AddChild(m_chooser.Get(), kChooserDepth);
    }
    else
        panel->AddChild(m_chooser.Get(), kChooserDepth);
}

void KyPlayerSetupMenuItem::ChooseRelicState::DestroyChooser()
{
    if (m_chooser == nullptr)
        return;
    m_chooser->GetChosenEvent().Remove(&ChooseRelicState::OnChooserChosen, this);
    m_chooser->Destroy();
    m_chooser = nullptr;
}

// A plain static function that turns the event's pointer back into the state. A choice made in the
// chooser itself thus takes the same path as the accept button.
void KyPlayerSetupMenuItem::ChooseRelicState::OnChooserChosen(void* self)
{
    static_cast<ChooseRelicState*>(self)->OnAccept();
}

void KyPlayerSetupMenuItem::ChooseRelicState::OnExit(const char*)
{
    DestroyChooser();
    m_preset.clear();
    m_preselected = kNoRelicChosen;
    m_usePreset = false;
}

bool KyPlayerSetupMenuItem::ChooseRelicState::OnNavigate(int32_t direction)
{
    if (m_chooser != nullptr)
        m_chooser->OnNavigate(User(), direction);
    return true;
}

int32_t KyPlayerSetupMenuItem::ChooseRelicState::GetSelection()
{
    return m_chooser != nullptr ? m_chooser->GetSelectionIndex() : -1;
}

void KyPlayerSetupMenuItem::ChooseRelicState::SetSelection(int32_t index)
{
    if (m_chooser != nullptr)
        m_chooser->SetSelectionIndex(index);
}

void KyPlayerSetupMenuItem::ChooseRelicState::SetReadyButton(bool shown, bool ready)
{
    if (m_chooser != nullptr)
        m_chooser->SetReadyButton(shown, ready);
}

// Puts a new relic item with the next free inventory id into the profile and can equip it. If the
// inventory refuses the relic, the worn relic and the dirty flag are left as they were.
bool KyPlayerSetupMenuItem::ChooseRelicState::AddRelic(uint32_t relicId, bool equip)
{
    KyGameUserProfile* profile = Panel()->GetProfile();
    if (profile == nullptr)
        return false;
    KyInventory& inventory = profile->GetInventory();
    KyInventoryItem relic;
    relic.InitRelic(KyInventoryItem::kRelic, relicId);
    relic.SetUniqueId(int32_t(inventory.NextItemId()));
    if (!inventory.AddRelic(relic))
        return false;
    if (equip)
        profile->GetEquippedItems().SetRelicId(relic.GetUniqueId());
    profile->SetDirty(true);
    return true;
}

// Ends the choice for a relic or, with kNoRelicChosen, for a bonus item. Panel mode 1 leads to the
// end state and mode 0 to the equipment; in any other mode the panel stays in the relic choice.
void KyPlayerSetupMenuItem::ChooseRelicState::Finish(uint32_t relicId, const KyInventoryItem* item)
{
    KyPlayerSetupMenuItem* panel = Panel();
    Panel()->PlaySound(kSoundSelect);
    panel->ClearRelicRewardPending();
    panel->m_relicChosen.Invoke(panel, relicId, item);
    if (panel->GetPanelMode() == 1)
        panel->ChangeState(kStateEndChooseRelic);
    else if (panel->GetPanelMode() == 0)
        panel->ChangeState(kStateSelectEquipment);
}

bool KyPlayerSetupMenuItem::ChooseRelicState::OnAccept()
{
    KyPlayerSetupMenuItem* panel = Panel();
    if (m_chooser == nullptr)
    {
        Panel()->PlaySound(kSoundCannot);
        return true;
    }
    // A bonus item is looked for first because it is no relic: it is passed to the listeners as it
    // is, and nothing is added to the inventory or equipped here.
    if (const KyInventoryItem* bonus = m_chooser->GetSelectedBonusItem())
    {
        Finish(kNoRelicChosen, bonus);
        return true;
    }
    const uint32_t relicId = m_chooser->GetSelectedRelicId();
    // The relic is added only after the id test has passed. If either part fails, the user hears
    // the refusal and the chooser stays open.
    if (relicId == kNoRelicChosen || !AddRelic(relicId, true))
    {
        Panel()->PlaySound(kSoundCannot);
        return true;
    }
    // The secondary gun is cleared with every new relic, so one chosen for an earlier specialist
    // relic does not outlast it. With the specialist relic it is asked for again just below.
    panel->SetSecondaryGun(-1);
    panel->m_relicEquipped.Invoke(panel);
    if (IsSpecialistRelicId(relicId) && panel->CountOwnedGuns() > 1)
    {
        // Finish is not called on this path. The editor returns to kStateEndEditSecondaryGun, and
        // that state clears the pending reward and tells the listeners once the gun editor has
        // closed.
        if (auto* edit = panel->GetState<EditItemStateV2>(kStateEditItem))
            edit->Setup(kSlotSecondaryGun, false, kStateEndEditSecondaryGun);
        // Translates the panel mode into the end state's own numbering: mode 1 becomes 0 and leads
        // to kStateEndChooseRelic, mode 0 becomes 1 and leads to the equipment, and mode 2 stays 2
        // and returns to the chooser. A mode outside 0 to 2 is treated as 1.
        static constexpr int32_t kModeOfPanelMode[3] = {1, 0, 2};
        const int32_t mode = panel->GetPanelMode();
        if (auto* end = panel->GetState<EndEditSecondaryGunAfterChooseRelicStateV2>(kStateEndEditSecondaryGun))
            end->Setup(m_candidates, relicId, mode >= 0 && mode <= 2 ? kModeOfPanelMode[mode] : 1);
        panel->ChangeState(kStateEditItem);
        return true;
    }
    Finish(relicId, nullptr);
    return true;
}

// The relic choice screen commits the choice of a user who did not choose.
void KyPlayerSetupMenuItem::ChooseRelicState::CommitChoice()
{
    if (m_chooser == nullptr)
        return;
    const uint32_t relicId = m_chooser->GetSelectedRelicId();
    // Every relic but the specialist goes through the normal accept. The specialist is added here
    // directly, because accepting it could open the gun editor and wait for a user who is not
    // choosing.
    if (!IsSpecialistRelicId(relicId))
    {
        OnAccept();
        return;
    }
    if (AddRelic(relicId, true))
        Panel()->SetSecondaryGun(-1);
    Finish(relicId, nullptr);
}

void KyPlayerSetupMenuItem::EndEditSecondaryGunAfterChooseRelicStateV2::OnEnter(const char*)
{
    KyPlayerSetupMenuItem* panel = Panel();
    panel->ClearRelicRewardPending();
    panel->m_relicChosen.Invoke(panel, KyHash(kSpecialistRelic).GetValue(), nullptr);
    if (m_mode == 0)
        panel->ChangeState(kStateEndChooseRelic);
    else if (m_mode == 2)
    {
        // The same offers come back with the chosen relic highlighted. The preset is set before
        // the state change, because OnEnter reads it and because this state's OnExit clears the
        // candidates.
        if (auto* choose = panel->GetState<ChooseRelicState>(kStateChooseRelic))
            choose->SetPreset(m_candidates, m_chosen);
        panel->ChangeState(kStateChooseRelic);
    }
    else
        panel->ChangeState(kStateSelectEquipment);
}

void KyPlayerSetupMenuItem::EndEditSecondaryGunAfterChooseRelicStateV2::OnExit(const char*)
{
    m_mode = -1;
    m_candidates.clear();
    m_chosen = kNoRelicChosen;
}

// --- Selling -------------------------------------------------------------------------------

namespace
{
constexpr const char* kSellRowClip = "ui.sellpanel";
// The sell row on the editor's title band in place of its title (under the
// card's name without a band), narrowed to the band, its text and glyph at
// the prompts' size.
constexpr float kSellRowY = -182.0f;
constexpr float kSellRowScale = 0.75f;
constexpr float kSellRowPartScale = 0.5f;
}  // namespace

// Creates the confirm-sale item and, if the sell row's clip exists, its image and button. All
// start hidden; UpdateSelling shows the row, and OpenConfirmSell shows the confirmation.
void KyPlayerSetupMenuItem::CreateSelling()
{
    m_confirmSell = new KyConfirmSellMenuItem(m_users);
    m_confirmSell->SetVisible(false);
    AddChild(m_confirmSell, 9);
    m_confirmSell->GetHoldProgressList().Add(&KyPlayerSetupMenuItem::OnSaleProgress, this);
    m_sellImage = new KyMenuItemImage(kSellRowClip);
    KyMovieClipObject* clip = m_sellImage->GetClip();
    // Without its clip the row is given up before the button is made. The image therefore exists
    // whenever the button does, and UpdateSelling relies on this when it tests only the button.
    if (clip == nullptr)
    {
        m_sellImage->Destroy();
        m_sellImage = nullptr;
        return;
    }
    m_sellImage->SetPosition(0.0f, kSellRowY);
    m_sellImage->SetScale(kSellRowScale, kSellRowScale);
    m_sellImage->SetVisible(false);
    AddChild(m_sellImage, 7);
    m_sellButton = new KyPlayerSetupSellButton(m_users);
    m_sellButton->SetPanelClip(KyMovieClipRef(clip->GetClip(), clip));
    for (KyMenuItem* part : {static_cast<KyMenuItem*>(m_sellButton->GetLabel()),
                             static_cast<KyMenuItem*>(m_sellButton->GetGlyph())})
        if (part != nullptr)
            part->SetScale(kSellRowPartScale, kSellRowPartScale);
    m_sellButton->SetVisible(false);
    AddChild(m_sellButton, 8);
}

bool KyPlayerSetupMenuItem::OpenConfirmSell()
{
    KyGameUserProfile* profile = GetProfile();
    if (profile == nullptr || m_confirmSell == nullptr || m_confirmSell->IsVisible())
        return false;
    KyInventory& inventory = profile->GetInventory();
    std::vector<uint32_t> ids;
    int32_t count = 0;
    // In lockbox mode the sale covers just the marked items on the list, given by id. Otherwise
    // the whole inventory is counted, and the confirm item gets no list. If 3 items are marked but
    // only 2 are on the lockbox's list, the count is 2 there and 3 elsewhere.
    if (m_startMode == kStartLockbox)
    {
        for (const ListEntry& entry : m_list)
        {
            // The mark is read from the inventory's own item and not from the list's copy, and an
            // entry whose item has gone is skipped.
            const KyInventoryItem* item = inventory.FindItem(entry.item.GetUniqueId());
            if (item != nullptr && item->HasFlag(KyInventoryItem::kFlagSell))
                ids.push_back(uint32_t(item->GetUniqueId()));
        }
        count = int32_t(ids.size());
    }
    else
    {
        for (int32_t i = 0; i < inventory.GetAllItemCount(); ++i)
            if (const KyInventoryItem* item = inventory.GetItemAt(i); item != nullptr &&
                                                                     item->HasFlag(KyInventoryItem::kFlagSell))
                ++count;
    }
    if (count == 0)
        return false;
    m_confirmSell->SetUserSlot(m_user);
    m_confirmSell->StartSale(m_startMode == kStartLockbox ? &ids : nullptr, true);
    m_confirmSell->SetVisible(true);
    return true;
}

void KyPlayerSetupMenuItem::CloseConfirmSell()
{
    if (m_confirmSell == nullptr)
        return;
    // A hold still in progress is cancelled before the item is hidden, so it can't run on to a
    // sale out of sight.
    if (m_confirmSell->IsConfirming())
        m_confirmSell->Cancel();
    m_confirmSell->SetVisible(false);
}

// 0: the sale is done; 1: the hold was let go before its end.
void KyPlayerSetupMenuItem::OnSaleProgress(void* self, int32_t progress)
{
    auto* panel = static_cast<KyPlayerSetupMenuItem*>(self);
    // The sold items are handled while the confirmation is still open. It then closes for every
    // progress value, whether the sale went through or not.
    if (progress == 0)
        panel->OnItemsSold();
    panel->CloseConfirmSell();
}

void KyPlayerSetupMenuItem::OnItemsSold()
{
    ++m_sales;
    // This log has to run before the current state's OnItemsSold, which marks the missing entries
    // as sold. After that the flag test would skip them and nothing would be logged. Entries from
    // an earlier sale already carry the mark and are not logged twice.
    if (const KyGameUserProfile* profile = GetProfile())
    {
        // The list's items that this sale took (not marked sold yet).
        for (const ListEntry& entry : m_list)
            if (entry.item.GetUniqueId() >= 0 && !entry.item.HasFlag(KyInventoryItem::kFlagSold) &&
                profile->GetInventory().FindItem(entry.item.GetUniqueId()) == nullptr)
                KyLog(kLogStatus, g_logChannelDefault, "KyPlayerSetupMenuItem::OnItemsSold",
                      "User %d sold item %d of kind %d (%s)", m_user, entry.item.GetUniqueId(),
                      int(entry.item.GetKind()), KyInventoryUtils::GetItemName(entry.item).CStr());
        KyLog(kLogStatus, g_logChannelDefault, "KyPlayerSetupMenuItem::OnItemsSold",
              "User %d sold the marked items: %u sold in all, %llu coins", m_user, unsigned(profile->m_itemsSold),
              static_cast<unsigned long long>(profile->m_currency));
    }
    if (BaseState* state = CurrentState())
        state->OnItemsSold();
    if (m_sellButton != nullptr)
        m_sellButton->Refresh();
    // The achievements that count sales look again.
    if (IKyGameFlow* flow = IKyGameFlow::Peek())
        if (KyAchievementManager* achievements = flow->GetAchievementManager())
            achievements->QueueUpdate(kSaleAchievementEvent);
    m_itemsSoldEvent.Invoke(this);
}

// Moves the focus between the sell button and the grid as one step, so that they don't both hold
// it. The grid gets it back only while it is visible.
void KyPlayerSetupMenuItem::SetSellButtonFocus(bool focused)
{
    if (m_sellButton != nullptr)
        m_sellButton->SetItemFlag(kItemFocused, focused);
    if (m_grid != nullptr)
        m_grid->SetItemFlag(kItemFocused, !focused && m_grid->IsVisible());
}

bool KyPlayerSetupMenuItem::IsSellButtonShown() const { return m_sellButton != nullptr && m_sellButton->IsVisible(); }

// A hidden button never counts as focused, even if its flag is still set, so input goes back to
// the list as soon as the button disappears.
bool KyPlayerSetupMenuItem::IsSellButtonFocused() const { return IsSellButtonShown() && m_sellButton->IsFocused(); }

bool KyPlayerSetupMenuItem::IsPointOnSellButton(const Math::KyVector2& point) const
{
    if (!IsSellButtonShown())
        return false;
    const KyBounds2D& bounds = m_sellButton->GetBounds();
    // The edges count as inside, and without valid bounds no point hits the button.
    return bounds.m_valid && point.x >= bounds.m_left && point.x <= bounds.m_right && point.y >= bounds.m_top &&
           point.y <= bounds.m_bottom;
}

bool KyPlayerSetupMenuItem::PressSellButton(const Math::KyVector2& point)
{
    if (!IsPointOnSellButton(point))
        return false;
    // The focus is read before it is set, so a broadcast goes out only when it changes and not for
    // every pointer event over the button.
    if (!m_sellButton->IsFocused())
        RequestStateBroadcast();
    SetSellButtonFocus(true);
    return true;
}

bool KyPlayerSetupMenuItem::ClickSellButton(const Math::KyVector2& point)
{
    if (!PressSellButton(point))
        return false;
    BaseState* state = CurrentState();
    // The press has just given the button the focus, so the editor's OnAccept takes its sale
    // branch and does not equip the selected item.
    return state != nullptr && state->OnAccept();
}

// A tap on the shown sell button of the user's own panel sells through it.
bool KyPlayerSetupMenuItem::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    // The tap counts only for the panel's own local user in the editor, and not while the
    // confirmation is open. Any other tap goes to the base class.
    if (user >= 0 && user == m_user && !IsRemoteUser() && IsInState(kStateEditItem) &&
        (m_confirmSell == nullptr || !m_confirmSell->IsVisible()) &&
        ClickSellButton(KyMenuUtils::EventToMenuPoint(event)))
        return true;
    return KyMenuItem::OnGestureTapLeft(user, event);
}

bool KyPlayerSetupMenuItem::HitTestPointer(const Math::KyVector2& point)
{
    // The button's area is added to the base test, so a pointer over it counts as on the panel
    // even where the base test says no.
    return IsPointOnSellButton(point) || KyMenuItem::HitTestPointer(point);
}

void KyPlayerSetupMenuItem::UpdateSelling()
{
    if (m_confirmSell != nullptr)
    {
        float x = 0.0f, y = 0.0f;
        if (m_sellPlace.IsValid())
            m_sellPlace.GetPosition(x, y);
        m_confirmSell->SetPosition(x, y);
    }
    if (m_sellButton == nullptr)
        return;
    m_sellButton->SetUser(m_user);
    BaseState* state = CurrentState();
    // The row belongs to a local user in the editor whose state allows a hold. The count above
    // zero then decides whether it shows, so unmarking the last item hides it at the next update.
    const bool selling = m_user >= 0 && !IsRemoteUser() && state != nullptr && IsInState(kStateEditItem) &&
                         state->CanHold();
    // Counted only where it can show.
    if (selling)
        m_sellButton->Refresh();
    const bool shown = selling && m_sellButton->GetCount() > 0;
    // A button that goes gives the focus back to the grid.
    if (!shown && m_sellButton->IsFocused())
        SetSellButtonFocus(false);
    // The row takes its height from the title band's clip and falls back to kSellRowY without one.
    // The band's x is read but not used, and the row stays centred on 0.
    float bandX = 0.0f, bandY = kSellRowY;
    if (m_boxShapes.IsValid())
        m_boxShapes.GetPosition(bandX, bandY);
    m_sellImage->SetPosition(0.0f, bandY);
    m_sellButton->SetVisible(shown);
    m_sellImage->SetVisible(shown);
}
