// The player setup panel's states: no user, away, the gear page, the
// statistics page, ready and the lockbox.
#include <cmath>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/input/KyGameUserBase.h"
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/menus/KyPlayerSetupMenuItem_local.h"
#include "game/menus/setup/KyPlayerSetupEquipmentMenuItem.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/profile/KyGameUserProfileUtils.h"

namespace
{
// Bit 2 of the profile's "miscflags": lockbox items were converted.
constexpr uint32_t kMiscFlagItemsConvertedOfLockbox = 0x4;
}  // namespace

// The hash of the state's name goes in at offset 8, behind the bytes a state fills itself: the
// gear page uses bytes 5 and 7.
void KyPlayerSetupMenuItem::BaseState::WriteHash(uint8_t* message) const
{
    WriteWord(message + 8, GetNameHash().GetValue());
}

// --- No user, away, before the gear page ---------------------------------------------------

void KyPlayerSetupMenuItem::NoUserState::OnEnter(const char*) { Panel()->ShowLayout(Panel()->GetEmptyText()); }

// The layout is asked for again on each tick, so a change in the empty text shows without the
// state being entered anew.
void KyPlayerSetupMenuItem::NoUserState::Tick(float) { Panel()->ShowLayout(Panel()->GetEmptyText()); }

void KyPlayerSetupMenuItem::AwayState::OnEnter(const char*) { Panel()->ShowLayout("away"); }

void KyPlayerSetupMenuItem::AwayState::Tick(float)
{
    // The way back leads through the pre-select state and not straight to the gear page, so
    // pending rewards and loot are looked at first.
    if (!Panel()->IsAway())
        Panel()->ChangeState(kStatePreSelectEquipment);
}

// A user coming back from a mission: a relic reward is chosen first; loot
// brought back from a failed mission asks for the lockbox once.
void KyPlayerSetupMenuItem::PreSelectEquipmentStateV2::Tick(float dt)
{
    KyPlayerSetupMenuItem* panel = Panel();
    // Nothing is decided while time stands still or the screen is inactive; the state simply stays
    // and asks again on a later tick.
    if (dt <= 0.0f || !panel->IsScreenActive())
        return;
    if (panel->IsRemoteUser() || panel->GetUserManager() == nullptr)
    {
        panel->ChangeState(kStateSelectEquipment);
        // The lookup below goes through the user manager, so without one the tick has to end here.
        if (panel->GetUserManager() == nullptr)
            return;
    }
    // Until the user is active the state waits, leaving the profile and its pending flags
    // untouched.
    if (panel->GetUserManager()->GetActiveGameUser(User()) == nullptr)
        return;
    if (KyGameUserProfile* profile = panel->GetProfile())
    {
        // The relic choice comes before the loot check, and this branch leaves
        // m_pendingMissionFailCollect as it is.
        if (profile->m_pendingMissionCompleteRewards != 0)
        {
            panel->ChangeState(kStateChooseRelic);
            return;
        }
        if (profile->m_pendingMissionFailCollect == 0)
        {
            panel->ChangeState(kStateSelectEquipment);
            return;
        }
        // Items are summed over the four collected lists, and a null list adds nothing: counts of
        // 2, null, 0 and 3 give 5 waiting.
        int32_t waiting = 0;
        for (int32_t list = 0; list < 4; ++list)
            if (const KyInventory* items = KyGameUserProfileUtils::GetCollectedItemList(profile, list))
                waiting += items->GetAllItemCount();
        if (waiting > 0)
            panel->m_lockboxRequested.Invoke(User());
        // The flag is cleared whether or not loot was waiting, so the next pass through this state
        // does not ask for the lockbox again. The profile is marked dirty because it was changed
        // here.
        profile->m_pendingMissionFailCollect = 0;
        profile->SetDirty(true);
    }
    // Reached without a profile, or once the loot check is done; the lockbox request does not hold
    // back the move to the gear page.
    panel->ChangeState(kStateSelectEquipment);
}

// --- The gear page -------------------------------------------------------------------------

void KyPlayerSetupMenuItem::SelectEquipmentStateV2::OnEnter(const char*)
{
    KyPlayerSetupMenuItem* panel = Panel();
    panel->ShowLayout("fullgear");
    panel->RefreshEquipment();
    // A preset left by the statistics page puts the cursor back where it was; a negative one falls
    // back to the gun. It serves one entry only and is reset right after.
    Select(m_preset >= 0 ? m_preset : kSlotGun);
    m_preset = -1;
    // Set by the ready state when its bumper turns the page from the statistics. Passing through
    // this page first makes it the previous state of ready, which back and the next bumper press
    // go by.
    if (m_goToReady)
    {
        panel->ChangeState(kStateReady);
        m_goToReady = false;
    }
    panel->RequestStateBroadcast();
}

void KyPlayerSetupMenuItem::SelectEquipmentStateV2::OnExit(const char*)
{
    // Select ignores a slot that is already selected, so without this reset the next entry with
    // the same slot would not fill the item cards.
    m_selected = -1;
    m_cameFrom = -1;
    m_goToReady = false;
}

void KyPlayerSetupMenuItem::SelectEquipmentStateV2::Select(int32_t slot)
{
    if (slot == m_selected)
        return;
    // The slot being left is kept for TargetInDirection, which prefers it when two targets score
    // alike.
    m_cameFrom = m_selected;
    m_selected = slot;
    KyPlayerSetupMenuItem* panel = Panel();
    // The cards take a boost index: 1 for the second boost slot, 0 for every other slot.
    const int32_t boost = slot == kSlotBoost1 ? 1 : 0;
    // A slot outside 0 to kSlotCount - 1 has no equipped item to look up, so null is passed on.
    // The last argument is the worn mark, which fits because the item comes from the equipped
    // gear.
    panel->UpdateItemCards(slot >= 0 && slot < kSlotCount ? panel->GetEquippedItem(slot) : nullptr, boost, true);
    panel->RequestStateBroadcast();
}

void KyPlayerSetupMenuItem::SelectEquipmentStateV2::Tick(float)
{
    KyPlayerSetupMenuItem* panel = Panel();
    // The highlights are derived from m_selected on each tick, so Select only has to change the
    // number.
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        panel->SetSlotHighlight(slot, slot == m_selected);
    panel->SetReadyButtonHighlight(m_selected == kSlotReady);
    if (panel->IsAway())
        panel->ChangeState(kStateAway);
}

// Picks the shown slot that lies best in the pressed direction, judged by the places on the
// current layout and not by a fixed table of neighbours. Returns -1 when no slot qualifies.
int32_t KyPlayerSetupMenuItem::SelectEquipmentStateV2::TargetInDirection(const GearPlace (&places)[kSlotReady + 1],
                                                                          int32_t from, int32_t direction,
                                                                          int32_t cameFrom)
{
    // With nothing selected, from is -1 and there is no place to measure from. Directions run 0
    // up, 1 down, 2 left, 3 right, matching the rows of kAlong.
    if (from < 0 || from > kSlotReady || direction < 0 || direction > 3)
        return -1;
    // Screen directions: y grows downwards.
    static constexpr float kAlong[4][2] = {{0.0f, -1.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}};
    constexpr float kAsideWeight = 2.0f;
    constexpr float kTie = 0.5f;
    int32_t best = -1;
    float bestScore = 0.0f;
    for (int32_t slot = 0; slot <= kSlotReady; ++slot)
    {
        if (slot == from || !places[slot].shown)
            continue;
        const float dx = places[slot].x - places[from].x;
        const float dy = places[slot].y - places[from].y;
        // The offset is split into the distance along the direction and the distance across it.
        // Going right to a slot 40 over and 10 down gives along 40 and aside 10.
        const float along = dx * kAlong[direction][0] + dy * kAlong[direction][1];
        const float aside = std::fabs(dx * kAlong[direction][1] - dy * kAlong[direction][0]);
        // Drops slots that are level with the start or behind it, and those more than 45 degrees
        // off the direction. Going right, an offset of (10, 20) has aside 20 against along 10 and
        // is skipped.
        if (along <= kTie || aside > along)
            continue;
        // Sideways distance counts double, so a straight target beats a nearer slanted one: (40,
        // 10) scores 40 + 2 * 10 = 60 and loses to (50, 0) with 50.
        const float score = along + kAsideWeight * aside;
        bool better = best < 0 || score < bestScore - kTie;
        // Scores within half a unit count as a tie. The first candidate is already better by best
        // < 0, so best is a valid index here. Once the slot the cursor came from is held, a tie
        // cannot displace it.
        if (!better && score <= bestScore + kTie && best != cameFrom)
        {
            const GearPlace& a = places[slot];
            const GearPlace& b = places[best];
            // A tie goes to the slot the cursor came from, so a step there and back returns to it;
            // otherwise to the one further left, and at equal x to the higher one.
            better = slot == cameFrom || a.x < b.x - kTie || (std::fabs(a.x - b.x) <= kTie && a.y < b.y);
        }
        if (better)
        {
            best = slot;
            bestScore = score;
        }
    }
    return best;
}

bool KyPlayerSetupMenuItem::SelectEquipmentStateV2::OnNavigate(int32_t direction)
{
    GearPlace places[kSlotReady + 1];
    Panel()->GetGearPlaces(places);
    const int32_t target = TargetInDirection(places, m_selected, direction, m_cameFrom);
    // With no target that way the selection stays, no sound plays and the call still returns true.
    if (target < 0)
        return true;
    Panel()->PlaySound(kSoundNavigate);
    Select(target);
    return true;
}

bool KyPlayerSetupMenuItem::SelectEquipmentStateV2::OnAccept()
{
    KyPlayerSetupMenuItem* panel = Panel();
    if (m_selected == kSlotReady)
    {
        Panel()->PlaySound(kSoundSelect);
        panel->ChangeState(kStateReady);
        return true;
    }
    if (m_selected < 0)
        return true;
    // The subtraction turns the slot into the boost's lock index, 0 for the first; it yields 1 for
    // the second only while the two slot constants are consecutive. A locked slot plays the
    // refusal sound and keeps the state.
    if (((m_selected == kSlotBoost0 || m_selected == kSlotBoost1) && panel->IsBoostSlotLocked(m_selected - kSlotBoost0)) ||
        (m_selected == kSlotRelic && panel->IsRelicSlotLocked()))
    {
        Panel()->PlaySound(kSoundCannot);
        return true;
    }
    // The slot is handed over before the change of state, so the flash state has it when it is
    // entered.
    if (auto* flash = panel->GetState<FlashSelectedIconStateV2>(kStateFlashSelectedIcon))
        flash->SetSlot(m_selected, true);
    panel->ChangeState(kStateFlashSelectedIcon);
    Panel()->PlaySound(kSoundSelect);
    return true;
}

bool KyPlayerSetupMenuItem::SelectEquipmentStateV2::OnBack(int32_t value)
{
    if (value == 1)
        Panel()->m_dropOut.Invoke(User());
    else if (value == 0 || value == 2)
    {
        // Moving the cursor to the ready slot first makes OnAccept take its ready branch, so the
        // sound and the state change are the same as for pressing the button.
        Select(kSlotReady);
        OnAccept();
    }
    return true;
}

bool KyPlayerSetupMenuItem::SelectEquipmentStateV2::OnRightBumper()
{
    KyPlayerSetupMenuItem* panel = Panel();
    if (User() < 0 || panel->HasReadyMark())
        return true;
    // The ready button is not a gear slot, so it is passed as -1 with the flag set. The statistics
    // page turns the pair back into a preset when it returns here.
    if (auto* stats = panel->GetState<ShowStatsStateV2>(kStateShowStats))
        stats->SetSlot(m_selected == kSlotReady ? -1 : m_selected, m_selected == kSlotReady);
    panel->ChangeState(kStateShowStats);
    Panel()->PlaySound(kSoundSelect);
    return true;
}

uint8_t KyPlayerSetupMenuItem::SelectEquipmentStateV2::FavoriteBits(const KyPlayerSetupMenuItem& panel)
{
    // Bit order of the message: gun, relic, boost 0, secondary gun, boost 1, hat, palette.
    static constexpr int32_t kSlotOfBit[7] = {kSlotGun,          kSlotRelic,   kSlotBoost0, kSlotSecondaryGun,
                                              kSlotBoost1,       kSlotHat,     kSlotPalette};
    // Bit n stands for entry n of the table: a favourite gun (bit 0) and a favourite hat (bit 5)
    // give 1 + 32 = 33. An empty slot leaves its bit at 0, and bit 7 is not used.
    uint8_t bits = 0;
    for (int32_t bit = 0; bit < 7; ++bit)
        if (const KyInventoryItem* item = panel.GetEquippedItem(kSlotOfBit[bit]))
            if (item->HasFlag(KyInventoryItem::kFlagFavorite))
                bits = uint8_t(bits | (1u << bit));
    return bits;
}

bool KyPlayerSetupMenuItem::SelectEquipmentStateV2::WriteStateRecord(uint8_t* message)
{
    // Only the panel of a local user writes the record; a remote user's panel reads it in
    // ReadStateRecord.
    if (Panel()->IsRemoteUser())
        return false;
    WriteHash(message);
    // The byte cannot hold -1, so no selection is sent as slot 0.
    message[5] = uint8_t(m_selected < 0 ? 0 : m_selected);
    message[7] = FavoriteBits(*Panel());
    return true;
}

bool KyPlayerSetupMenuItem::SelectEquipmentStateV2::ReadStateRecord(const uint8_t* message)
{
    KyPlayerSetupMenuItem* panel = Panel();
    if (!panel->IsRemoteUser())
        return false;
    // The exclusive or leaves just the marks that differ, since favourites can only be toggled
    // here. With 33 on this side and 1 in the message, 32 remains and only the hat is toggled.
    const uint8_t differ = uint8_t(FavoriteBits(*panel) ^ message[7]);
    // This order must match the table in FavoriteBits, or a bit would toggle the wrong slot's
    // item.
    static constexpr int32_t kSlotOfBit[7] = {kSlotGun,    kSlotRelic, kSlotBoost0, kSlotSecondaryGun,
                                              kSlotBoost1, kSlotHat,   kSlotPalette};
    bool changed = false;
    for (int32_t bit = 0; bit < 7; ++bit)
        if ((differ & (1u << bit)) != 0)
            if (const KyInventoryItem* item = panel->GetEquippedItem(kSlotOfBit[bit]))
            {
                panel->ToggleItemFavorite(item->GetUniqueId());
                changed = true;
            }
    // The gear is refreshed once after all toggles, and not at all when the marks already agreed.
    if (changed)
        panel->RefreshEquipment();
    Select(message[5]);
    return true;
}

void KyPlayerSetupMenuItem::SelectEquipmentStateV2::OnRemoteProfileUpdated()
{
    if (Panel()->IsRemoteUser())
        Panel()->RefreshEquipment();
}

// --- The statistics page -------------------------------------------------------------------

void KyPlayerSetupMenuItem::ShowStatsStateV2::OnEnter(const char*)
{
    KyPlayerSetupMenuItem* panel = Panel();
    panel->ShowLayout("stats");
    // Accept on this page goes to ready, so the ready button stays lit the whole time.
    panel->SetReadyButtonHighlight(true);
    panel->RequestStateBroadcast();
    // The counterpart of the gear page's m_goToReady: the ready state sets it when the bumper
    // turns to this page, and ready is entered again with this page as the previous state.
    if (m_returnToReady)
    {
        panel->ChangeState(kStateReady);
        m_returnToReady = false;
    }
}

void KyPlayerSetupMenuItem::ShowStatsStateV2::OnExit(const char*)
{
    m_slot = -1;
    m_returnToReady = false;
}

bool KyPlayerSetupMenuItem::ShowStatsStateV2::OnNavigate(int32_t direction)
{
    return Panel()->ScrollLifetimeStats(direction);
}

bool KyPlayerSetupMenuItem::ShowStatsStateV2::OnAccept()
{
    Panel()->PlaySound(kSoundSelect);
    Panel()->ChangeState(kStateReady);
    return true;
}

bool KyPlayerSetupMenuItem::ShowStatsStateV2::OnBack(int32_t value)
{
    if (value == 0 || value == 2)
        OnAccept();
    else if (value == 1)
        Panel()->m_dropOut.Invoke(User());
    return true;
}

bool KyPlayerSetupMenuItem::ShowStatsStateV2::OnRightBumper()
{
    KyPlayerSetupMenuItem* panel = Panel();
    // The preset has to be set before the state changes, because OnExit resets m_slot to -1.
    if (auto* gear = panel->GetState<SelectEquipmentStateV2>(kStateSelectEquipment))
        gear->SetPresetSlot(m_fromReadyButton ? kSlotReady : m_slot);
    panel->ChangeState(kStateSelectEquipment);
    Panel()->PlaySound(kSoundSelect);
    return true;
}

bool KyPlayerSetupMenuItem::ShowStatsStateV2::WriteStateRecord(uint8_t* message)
{
    if (Panel()->IsRemoteUser())
        return false;
    WriteHash(message);
    return true;
}

// The record holds nothing but the state's hash, so there is nothing to apply; the result only
// tells whether this panel takes records.
bool KyPlayerSetupMenuItem::ShowStatsStateV2::ReadStateRecord(const uint8_t*) { return Panel()->IsRemoteUser(); }

// --- Ready ---------------------------------------------------------------------------------

void KyPlayerSetupMenuItem::ReadyState::OnEnter(const char* previousState)
{
    // A null previous state is stored as an empty string, which matches neither page in
    // OnRightBumper.
    m_previous = previousState != nullptr ? previousState : "";
    Panel()->m_ready.Invoke(User());
}

void KyPlayerSetupMenuItem::ReadyState::OnExit(const char*)
{
    m_previous = "";
    // A panel whose user has already gone reports nothing, as there is no user index to send.
    if (User() >= 0)
        Panel()->m_notReady.Invoke(User());
}

bool KyPlayerSetupMenuItem::ReadyState::OnBack(int32_t)
{
    Panel()->PlaySound(kSoundBack);
    Panel()->ChangeState(m_previous.CStr());
    return true;
}

// The bumper turns the page; the user is ready again once it has turned.
bool KyPlayerSetupMenuItem::ReadyState::OnRightBumper()
{
    KyPlayerSetupMenuItem* panel = Panel();
    // The page to turn to is the one that was not shown before ready. The flag is set ahead of the
    // state change because that page's OnEnter acts on it. Leaving ready sends m_notReady, and
    // coming back sends m_ready again. With any other previous state only the sound plays.
    if (std::strcmp(m_previous.CStr(), kStateShowStats) == 0)
    {
        if (auto* gear = panel->GetState<SelectEquipmentStateV2>(kStateSelectEquipment))
            gear->SetGoToReady(true);
        panel->ChangeState(kStateSelectEquipment);
    }
    else if (std::strcmp(m_previous.CStr(), kStateSelectEquipment) == 0)
    {
        if (auto* stats = panel->GetState<ShowStatsStateV2>(kStateShowStats))
            stats->SetReturnToReady(true);
        panel->ChangeState(kStateShowStats);
    }
    Panel()->PlaySound(kSoundSelect);
    return true;
}

// --- Lockbox -------------------------------------------------------------------------------

void KyPlayerSetupMenuItem::PreLockboxState::EnterLockbox() { Panel()->ChangeState(kStateLockbox); }

void KyPlayerSetupMenuItem::LockboxState::OnEnter(const char*)
{
    KyPlayerSetupMenuItem* panel = Panel();
    KyGameUserProfile* profile = panel->GetProfile();
    int32_t waiting = 0;
    // The profile check sits in the loop condition, so without a profile the count stays 0.
    for (int32_t list = 0; profile != nullptr && list < 4; ++list)
        if (const KyInventory* items = KyGameUserProfileUtils::GetCollectedItemList(profile, list))
            waiting += items->GetAllItemCount();
    const bool converted =
        profile != nullptr && (KyGameUserProfileUtils::GetMiscFlags(profile) & kMiscFlagItemsConvertedOfLockbox) != 0;
    // With no loot and no converted items the lockbox is reported done at once, also when there is
    // no profile. The conversion bit alone keeps it open; UpdatePrompts passes the same bit to
    // GetCapacityWarning. The layout below is built in either case.
    if (waiting == 0 && !converted)
    {
        if (profile != nullptr)
        {
            profile->m_pendingMissionFailCollect = 0;
            profile->SetDirty(true);
        }
        panel->m_lockboxDone.Invoke(User());
    }
    panel->ShowLayout("lockbox");
    if (KyPlayerSetupEquipmentMenuItem* slot = panel->GetEquipmentItem())
    {
        KyMovieClipObject* clip = panel->GetPanelClip();
        // The slot is reset before it is bound to the clips of the layout just shown, so the
        // layout has to come first. Without a panel clip it stays unbound.
        slot->Reset();
        if (clip != nullptr)
            slot->Bind(clip->GetChildByPath("lockbox.lockboxanim"), "box0", "boost0", "itempreview0", "dpsb",
                       "attrib%ub", "locked0");
        slot->SetVisible(true);
        slot->SetSelected(true);
        slot->SetSelectPromptEnabled(false);
    }
    panel->ShowInventoryList();
}

void KyPlayerSetupMenuItem::LockboxState::Tick(float)
{
    KyPlayerSetupMenuItem* panel = Panel();
    const ListEntry* entry = panel->GetSelectedEntry();
    // An entry with a negative id counts as no item. The comparison below then uses -1, so the
    // cards are refilled only when the selection differs from what they show, and are given null
    // when nothing is selected.
    const KyInventoryItem* item = entry != nullptr && entry->item.GetUniqueId() >= 0 ? &entry->item : nullptr;
    // The worn mark only for the items already in the inventory (container 0).
    if ((item != nullptr ? item->GetUniqueId() : -1) != panel->GetShownItemId())
        panel->UpdateItemCards(item, 0, entry != nullptr && entry->container == 0);
}

bool KyPlayerSetupMenuItem::LockboxState::OnNavigate(int32_t direction) { return Panel()->NavigateList(direction); }

bool KyPlayerSetupMenuItem::LockboxState::OnAccept()
{
    Panel()->m_lockboxDone.Invoke(User());
    return true;
}

bool KyPlayerSetupMenuItem::LockboxState::OnToggleFavorite()
{
    KyPlayerSetupMenuItem* panel = Panel();
    KyGameUserProfile* profile = panel->GetProfile();
    const ListEntry* entry = panel->GetSelectedEntry();
    // Only items already in the inventory (container 0) can be marked; for waiting loot the press
    // changes nothing and the profile is not marked dirty.
    if (profile != nullptr && entry != nullptr && entry->container == 0)
    {
        panel->ToggleItemFavorite(entry->item.GetUniqueId());
        profile->SetDirty(true);
    }
    return true;
}
