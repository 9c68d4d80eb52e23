// The lockbox level menu's setup panels beside the players' aliens: the
// lockbox, the relic choice that leads on to it and the setup corner's gear
// page, their slots across the screen and the gear they put on the aliens.
#include "game/menus/lockbox/KyLockboxLevelMenu.h"
#include "game/menus/lockbox/KyLockboxLevelMenu_local.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyStatModifierMessage.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerEquipment.h"
#include "game/data/KyArmoryLibrary.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/menus/lockbox/KyMothershipLicenseV3MenuItem.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/pickups/KyShopCompareMenuItem.h"
#include "game/profile/KyGameUserProfileQueries.h"
#include "game/profile/KyInventory.h"

namespace
{
// Opens, updates and closes a user's setup panels and keeps his alien in step with the gear picked
// on them. A PanelRecord ties the user to his panels, his screen slot and the gear last put on his
// alien, and a pointer-to-member selects the panel a call works on. Showing runs through
// ShowSetupPanel and hiding through HideSetupPanel, whose control push and pop and open count must
// stay in balance. ShownSetupRecord stands in front of the close methods, so a hidden panel is not
// closed twice. Gear changes are found by comparing the profile with the record's shownEquipment.
constexpr uint32_t kMsgSetupInteractWithMenu = KyHash::Compute("Character.RequestInteractWithMenuState");
constexpr uint32_t kMsgSetupCanActivate = KyHash::Compute("Character.CanActivateLockboxLevelItem");
constexpr uint32_t kMsgSetupHeartsRecount = KyHash::Compute("RequestUpdateCollectedHearts");
constexpr uint32_t kMsgSetupRelicInfo = KyHash::Compute("SetRelicInfo");
constexpr uint32_t kSetupStatHeartCap = KyHash::Compute("deltaheartcap");

using Panel = KyPlayerSetupMenuItem* KyLockboxLevelMenu::PanelRecord::*;
// The order is the search order of GetShownSetupPanel: were two panels of a user visible at once,
// input would go to the earlier one.
constexpr Panel kSetupPanels[3] = {&KyLockboxLevelMenu::PanelRecord::firstSetup,
                                   &KyLockboxLevelMenu::PanelRecord::secondSetup,
                                   &KyLockboxLevelMenu::PanelRecord::thirdSetup};

// A record may lack a panel, so null counts as hidden.
bool IsShownPanel(const KyMenuItem* item) { return item != nullptr && item->IsVisible(); }

// The alien moves into (or out of) its menu pose while a panel is open.
void RequestInteractWithMenu(KyEntity* alien, bool on)
{
    // A user without an alien has nobody to pose; the request is dropped, not kept for later.
    if (alien == nullptr)
        return;
    KyEntityMessage message(kMsgSetupInteractWithMenu);
    message.SetArgument<bool>(on);
    alien->HandleMessage(message);
}

// The stat modifiers an item carries: a boost's and a hat's three, a gun's one.
struct ItemModifiers
{
    // Points into the item's own data and owns nothing, so it is good only while the item stays in
    // place.
    const KyStatModifier* first = nullptr;
    size_t count = 0;
};

// A null item, or one of another kind such as a palette or a relic, gives an empty range, so
// callers loop over nothing and need no check of their own.
ItemModifiers ModifiersOf(const KyInventoryItem* item)
{
    if (item == nullptr)
        return {};
    if (const KyBoostItemData* boost = item->AsBoost())
        return {boost->modifiers, std::size(boost->modifiers)};
    if (const KyHatItemData* hat = item->AsHat())
        return {hat->modifiers, std::size(hat->modifiers)};
    if (const KyGunItemData* gun = item->AsGun())
        return {&gun->modifier, 1};
    return {};
}

bool ChangesHeartCap(const KyInventoryItem* item)
{
    const ItemModifiers modifiers = ModifiersOf(item);
    return std::any_of(modifiers.first, modifiers.first + modifiers.count,
                       [](const KyStatModifier& m) { return m.stat == kSetupStatHeartCap; });
}

// The alien must not be null here; ChangeBoost, ChangeHat and ChangeGun check it before they swap.
// Entries whose stat is all ones are passed over, so an item need not fill all of its three.
void SendItemModifiers(KyEntity* alien, const KyInventoryItem* item, bool apply)
{
    const ItemModifiers modifiers = ModifiersOf(item);
    for (size_t i = 0; i < modifiers.count; ++i)
        if (const KyStatModifier& modifier = modifiers.first[i]; modifier.stat != 0xFFFFFFFFu)
        {
            if (apply)
                KyStatModifierMessage::AddNotTracked(alien->GetHandle(), &modifier);
            else
                KyStatModifierMessage::RemoveNotTracked(alien->GetHandle(), &modifier);
        }
}

// The old item's modifiers come off the alien, the new one's go on; the
// hearts are counted again when either touches the heart cap.
void SwapItemModifiers(KyEntity* alien, const KyInventoryItem* before, const KyInventoryItem* after)
{
    SendItemModifiers(alien, before, false);
    SendItemModifiers(alien, after, true);
    // Asked after both sets are sent, so that the recount follows the new modifiers. A swap that
    // leaves the heart cap alone sends no recount.
    if (ChangesHeartCap(before) || ChangesHeartCap(after))
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage hearts(kMsgSetupHeartsRecount);
            entities->SendMsgToSubscribers(hearts);
        }
}

const KyArmoryLibrary* SetupArmory()
{
    // Null while there is no design data; ChangeHat and ChangeGun then send no modifiers.
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return design != nullptr ? design->GetArmoryLibrary() : nullptr;
}
}  // namespace

// --- Showing and hiding ----------------------------------------------------------------------

bool KyLockboxLevelMenu::IsSetupPanelShown(int32_t user) const { return GetShownSetupPanel(user) != nullptr; }

KyPlayerSetupMenuItem* KyLockboxLevelMenu::GetShownSetupPanel(int32_t user) const
{
    const PanelRecord* record = FindPanelRecord(user);
    if (record == nullptr)
        return nullptr;
    for (Panel panel : kSetupPanels)
        if (IsShownPanel(record->*panel))
            return record->*panel;
    return nullptr;
}

// Gives the index of the user's record only while the named panel is visible, else -1. The close
// methods start here, so closing a hidden panel does nothing and cannot pop a control override
// that was never pushed.
int32_t KyLockboxLevelMenu::ShownSetupRecord(int32_t user, Panel panel) const
{
    const int32_t index = GetPanelRecordIndex(user);
    return index >= 0 && IsShownPanel(m_panels[index].*panel) ? index : -1;
}

// Shows one setup panel of the user; true when it was hidden before (the
// alien then stops and the open count grows).
bool KyLockboxLevelMenu::ShowSetupPanel(int32_t user, Panel panel)
{
    // Checked before a record is assigned, so a user who is not local or has no profile takes up
    // no record.
    const KyGameUserProfile* profile = LockboxUserProfile(GetUserManager(), user);
    if (!IsLocalUser(user) || profile == nullptr)
        return false;
    const int32_t index = AssignPanelRecord(user);
    if (index < 0 || m_panels[index].*panel == nullptr)
        return false;
    PanelRecord& record = m_panels[index];
    KyPlayerSetupMenuItem& setup = *(record.*panel);
    // Must be read before SetVisible below; after that the panel would always look open already.
    const bool opened = !IsShownPanel(&setup);
    // Done on the step from hidden to shown alone, since HideSetupPanel pops one override and
    // counts down one panel. A second call on an open panel refreshes its name and user without
    // pushing again.
    if (opened)
    {
        PushOverridePlayerControl(user, 0);
        ++m_openSetupPanels;
    }
    char name[256] = "";
    auto* seats = dynamic_cast<KyGameUserManager*>(GetUserManager());
    auto* gameUser = seats != nullptr ? dynamic_cast<KyGameUser*>(seats->GetActiveGameUser(user)) : nullptr;
    if (KyGameUserProfileUtils::GetCardName(seats, gameUser, name, sizeof(name)))
        setup.SetUserName(name);
    setup.SetUser(user);
    setup.SetScreenActive(true);
    setup.SetEnabled(true);
    setup.SetVisible(true);
    // A record that already holds a slot keeps it, so a further panel of the same record appears
    // in the same place.
    if (record.slot < 0)
        record.slot = ChoosePanelSlot(user);
    // A negative slot means no place on the screen was found, and a panel that was already open is
    // not moved.
    if (opened && record.slot >= 0)
        SetUserPanelPosition(user, PanelPlace(record));
    return opened;
}

// Undoes ShowSetupPanel for a panel that is shown. Callers make sure of that through
// ShownSetupRecord, because the panel pointer is used unchecked and one control override is popped
// per call.
void KyLockboxLevelMenu::HideSetupPanel(PanelRecord& record, Panel panel)
{
    KyPlayerSetupMenuItem& setup = *(record.*panel);
    const int32_t user = record.user;
    PopOverridePlayerControl(user);
    if (m_openSetupPanels > 0)
        --m_openSetupPanels;
    setup.ClearUser();
    setup.SetScreenActive(false);
    setup.SetVisible(false);
    // A close request left standing would shut the user's next lockbox as soon as it opened.
    if (panel == &PanelRecord::firstSetup)
        record.firstCloseRequested = false;
    // Comes last, so that the record is judged with this panel already hidden. Callers should not
    // count on the record's contents afterwards.
    ReleaseIdlePanelRecord(record);
}

// On a lockbox that is already open the pose request is skipped, but the lockbox state is entered
// and the game flow is told again. The panel has to be visible before the flow is told, since
// OnLockboxPanelResult forwards a reveal only to a visible panel.
void KyLockboxLevelMenu::OpenSetupPanel(int32_t user)
{
    const bool opened = ShowSetupPanel(user, &PanelRecord::firstSetup);
    // ShowSetupPanel returns false both on failure and for a panel already open, so its result
    // cannot tell the two apart; the index can.
    const int32_t index = ShownSetupRecord(user, &PanelRecord::firstSetup);
    if (index < 0)
        return;
    if (opened)
        RequestInteractWithMenu(UserAlien(user), true);
    // The lockbox state once the panel has left its waiting state.
    KyPlayerSetupMenuItem* panel = m_panels[index].firstSetup;
    panel->Tick(0.0f);
    panel->EnterLockbox();
    // The game flow opens the lockbox; what it moves shows on the panel.
    m_panelOpened.Invoke(user, this, &KyLockboxLevelMenu::OnLockboxPanelResult);
    // An empty lockbox asks to be closed as it opens.
    if (m_panels[index].firstCloseRequested)
        CloseSetupPanel(user);
}

void KyLockboxLevelMenu::OnLockboxPanelResult(KyLockboxLevelMenu* menu, int32_t user, const LockboxResult& result,
                                              int32_t itemId)
{
    if (menu == nullptr || result.item == nullptr)
        return;
    // The reveal needs a visible panel, but the identifier below is cleared even when the panel is
    // gone.
    const int32_t index = menu->ShownSetupRecord(user, &PanelRecord::firstSetup);
    if (index >= 0)
        menu->m_panels[index].firstSetup->ForwardLockboxReveal(result.source, *result.item, result.target, itemId);
    // The moved item's pending identifier goes with the reveal.
    KyInventoryItem* moved = result.target != nullptr ? result.target->FindItem(itemId) : nullptr;
    // The item is looked up in the target, where it now lies; a result without a target, or an id
    // not found there, clears nothing.
    if (moved == nullptr)
        return;
    if (KyHatItemData* hat = moved->AsHat())
        hat->uuid = KyUuid();
    else if (KyGunItemData* gun = moved->AsGun())
        gun->uuid = KyUuid();
    else if (KyBoostItemData* boost = moved->AsBoost())
        boost->uuid = KyUuid();
}

// Unlike the other two, this panel sends no pose request on opening, and CloseSecondSetupPanel
// sends none either.
void KyLockboxLevelMenu::OpenSecondSetupPanel(int32_t user) { ShowSetupPanel(user, &PanelRecord::secondSetup); }

void KyLockboxLevelMenu::OpenThirdSetupPanel(int32_t user)
{
    // The pose is asked for only on a real opening, so a repeated call does not send it twice.
    if (ShowSetupPanel(user, &PanelRecord::thirdSetup))
        RequestInteractWithMenu(UserAlien(user), true);
}

// FinishLockbox comes before HideSetupPanel, which clears the panel's user and ends by releasing
// an idle record. No gear is applied here, unlike in the other two close methods.
void KyLockboxLevelMenu::CloseSetupPanel(int32_t user)
{
    const int32_t index = ShownSetupRecord(user, &PanelRecord::firstSetup);
    if (index < 0)
        return;
    RequestInteractWithMenu(UserAlien(user), false);
    m_panels[index].firstSetup->FinishLockbox();
    HideSetupPanel(m_panels[index], &PanelRecord::firstSetup);
}

void KyLockboxLevelMenu::CloseSecondSetupPanel(int32_t user)
{
    const int32_t index = ShownSetupRecord(user, &PanelRecord::secondSetup);
    if (index < 0)
        return;
    // Done before hiding: this call reads the record's user and shown equipment, and
    // HideSetupPanel ends by releasing an idle record.
    ApplyUserEquipment(m_panels[index]);
    HideSetupPanel(m_panels[index], &PanelRecord::secondSetup);
}

void KyLockboxLevelMenu::CloseThirdSetupPanel(int32_t user)
{
    const int32_t index = ShownSetupRecord(user, &PanelRecord::thirdSetup);
    if (index < 0)
        return;
    RequestInteractWithMenu(UserAlien(user), false);
    ApplyUserEquipment(m_panels[index]);
    HideSetupPanel(m_panels[index], &PanelRecord::thirdSetup);
}

// --- The first panels ------------------------------------------------------------------------

void KyLockboxLevelMenu::OpenFirstPanel(int32_t user)
{
    const KyGameUserProfile* profile = LockboxUserProfile(GetUserManager(), user);
    if (!IsLocalUser(user) || profile == nullptr)
        return;
    // A mission's reward is chosen first; the lockbox follows it.
    if (profile->m_pendingMissionCompleteRewards != 0)
        OpenSecondSetupPanel(user);
    else
        OpenSetupPanel(user);
    // Every user's panel is arranged again, because one more record can change the order across
    // the screen.
    ArrangePanelSlots();
}

void KyLockboxLevelMenu::OpenFirstPanels()
{
    for (int32_t user = 0; user < 4; ++user)
        OpenFirstPanel(user);
}

// The pending mask holds one bit per user: 5, binary 0101, means that users 0 and 2 still wait. A
// bit is cleared once the panel has been asked for, or when the user is gone or not local. While
// his alien is missing or not ready the bit stays, and the next call tries again.
void KyLockboxLevelMenu::UpdatePendingFirstPanels()
{
    KyGameUserManagerBase* users = GetUserManager();
    for (int32_t user = 0; user < 4 && m_pendingFirstPanels != 0; ++user)
    {
        const uint32_t bit = 1u << user;
        if ((m_pendingFirstPanels & bit) == 0)
            continue;
        if (users == nullptr || users->GetActiveGameUser(user) == nullptr || !IsLocalUser(user))
        {
            m_pendingFirstPanels &= ~bit;
            continue;
        }
        KyEntity* alien = UserAlien(user);
        if (alien == nullptr)
            continue;
        // The alien itself decides whether it is ready: a reply of handled means yes, and any
        // other reply means wait, not a refusal for good.
        KyEntityMessage can(kMsgSetupCanActivate);
        if (alien->HandleMessage(can) != kMsgResultHandled)
            continue;
        OpenFirstPanel(user);
        m_pendingFirstPanels &= ~bit;
    }
}

// --- Per tick --------------------------------------------------------------------------------

void KyLockboxLevelMenu::UpdateSetupPanels(PanelRecord& record)
{
    // Copied first, because closing a panel may release the record while its user is still needed
    // for the next step.
    const int32_t user = record.user;
    if (IsShownPanel(record.firstSetup) && record.firstCloseRequested)
        CloseSetupPanel(user);
    if (IsShownPanel(record.thirdSetup) && record.thirdSetup->IsReady())
        CloseThirdSetupPanel(user);
    // Looked at last, so a lockbox opened from here is not checked for closing again in the same
    // call; OpenSetupPanel itself deals with a request that comes as it opens.
    if (IsShownPanel(record.secondSetup))
    {
        // The relic choice made: on to the lockbox.
        if (record.secondSetup->IsInEndChooseRelic())
        {
            // This close also applies the equipped relic to the alien, so he has it before the
            // lockbox opens.
            CloseSecondSetupPanel(user);
            OpenSetupPanel(user);
        }
        else if (record.secondSetup->IsReady())
            CloseSecondSetupPanel(user);
    }
}

// The request is only noted; UpdateSetupPanels acts on it later, or OpenSetupPanel at its end, so
// the panel is not hidden in the middle of the call that asked. The menu pointer is cast unchecked
// and must be a KyLockboxLevelMenu.
void KyLockboxLevelMenu::OnFirstPanelCloseRequest(void* menu, int32_t user)
{
    auto* self = static_cast<KyLockboxLevelMenu*>(menu);
    if (const int32_t index = self->GetPanelRecordIndex(user); index >= 0)
        self->m_panels[index].firstCloseRequested = true;
}

// Applies the gear while the page is still open, so the alien follows the change at once. The
// close then compares again and finds nothing left to send.
void KyLockboxLevelMenu::OnThirdPanelChanged(void* menu, KyPlayerSetupMenuItem* panel)
{
    if (panel != nullptr)
        static_cast<KyLockboxLevelMenu*>(menu)->ApplyUserEquipment(panel->GetUserIndex());
}

// The last argument is not needed, as ApplyUserEquipment compares both boost slots itself.
void KyLockboxLevelMenu::OnThirdPanelBoostChanged(void* menu, KyPlayerSetupMenuItem* panel, int32_t)
{
    OnThirdPanelChanged(menu, panel);
}

// --- Input -----------------------------------------------------------------------------------

bool KyLockboxLevelMenu::OnAcceptSelection(int32_t user)
{
    NotePanelInput(user);
    // Accept on a lockbox that can be left closes it instead of being passed to it. When it cannot
    // be left yet, or another setup panel is open, the panel gets the input below.
    const int32_t index = ShownSetupRecord(user, &PanelRecord::firstSetup);
    if (index >= 0 && m_panels[index].firstSetup->CanLeaveLockbox(0))
    {
        CloseSetupPanel(user);
        return true;
    }
    KyPlayerSetupMenuItem* panel = GetShownSetupPanel(user);
    return panel != nullptr && panel->OnAcceptSelection(user);
}

// An open setup panel takes the input whole, even when it returns false, so the licence choice
// does not move behind it. The range check on the user has to stand before m_userRecords is
// indexed, and the row choice is sent only after the licence item has accepted the direction.
bool KyLockboxLevelMenu::OnNavigate(int32_t user, int32_t direction)
{
    if (KyPlayerSetupMenuItem* panel = GetShownSetupPanel(user))
        return panel->OnNavigate(user, direction);
    // At the licence terminal Up and Down choose the card that Interact buys.
    if (!m_licenseTerminalEnabled || m_licenseItem == nullptr || user < 0 || user >= 4 ||
        !m_userRecords[user].usingLicenseTerminal || !m_licenseItem->OnNavigate(user, direction))
        return false;
    // The other machines light the card he chose too.
    SendLicenseRowChoice(user);
    return true;
}

// Defines one handler per input name, which calls the method of the same name on the shown panel
// and returns false when none is open.
#define KY_LOCKBOX_FORWARD(Input)                                  \
    bool KyLockboxLevelMenu::Input(int32_t user)                   \
    {                                                              \
        KyPlayerSetupMenuItem* panel = GetShownSetupPanel(user);   \
        return panel != nullptr && panel->Input(user);             \
    }
KY_LOCKBOX_FORWARD(OnLeftTrigger)
KY_LOCKBOX_FORWARD(OnRightTrigger)
KY_LOCKBOX_FORWARD(OnLeftBumper)
KY_LOCKBOX_FORWARD(OnRightBumper)
KY_LOCKBOX_FORWARD(OnHoldRPadUpComplete)
KY_LOCKBOX_FORWARD(OnHoldRPadUpReleased)
KY_LOCKBOX_FORWARD(OnRPadLeft)
#undef KY_LOCKBOX_FORWARD

bool KyLockboxLevelMenu::OnScroll(int32_t user, float amount)
{
    KyPlayerSetupMenuItem* panel = GetShownSetupPanel(user);
    return panel != nullptr && panel->OnScroll(user, amount);
}

// --- Slots -----------------------------------------------------------------------------------

void KyLockboxLevelMenu::ArrangePanelSlots()
{
    // One alien's panel for the length of the call: where he stands on the screen and the slot
    // nearest to that, which several aliens may want at once.
    struct Placed
    {
        PanelRecord* record;
        float x;
        int32_t preferred;
    };
    std::vector<Placed> placed;
    const std::vector<int32_t> all = {0, 1, 2, 3};
    for (int32_t user = 0; user < 4; ++user)
    {
        const int32_t index = GetPanelRecordIndex(user);
        KyEntity* alien = UserAlien(user);
        // A record without an alien has no place on the screen to sort by; it keeps its slot and
        // the others are fitted round it.
        if (index < 0 || alien == nullptr)
            continue;
        Math::KyVector3 screen;
        KyGameEntityUtils::ProjectToScreen(screen, alien->GetWorldPosition());
        placed.push_back({&m_panels[index], screen.x, FindNearestPanelSlot(screen.x, all)});
    }
    if (placed.empty())
        return;
    // Aliens at the same x keep the order of their user numbers, as the list was built in that
    // order and the sort is stable.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.x < b.x; });
    // In screen order over the slots that no record without an alien keeps.
    const auto keptByOther = [&](int32_t slot) {
        for (const PanelRecord& record : m_panels)
            if (record.user >= 0 && record.slot == slot &&
                std::none_of(placed.begin(), placed.end(), [&](const Placed& p) { return p.record == &record; }))
                return true;
        return false;
    };
    // Slots are first packed from the left: with slot 1 kept by a record without an alien, three
    // aliens get 0, 2 and 3. A record gets -1 when no slot is left.
    int32_t next = 0;
    for (Placed& p : placed)
    {
        while (next < 4 && keptByOther(next))
            ++next;
        p.record->slot = next < 4 ? next++ : -1;
    }
    const auto taken = [&](int32_t slot, const PanelRecord* self) {
        return std::any_of(std::begin(m_panels), std::end(m_panels),
                           [&](const PanelRecord& r) { return &r != self && r.user >= 0 && r.slot == slot; });
    };
    // A pass steps each panel one slot towards its preferred one if that step is free. Two aliens
    // preferring 2 and 3 start at 0 and 1: the passes give 0 and 2, then 1 and 3, then 2 and 3,
    // and a fourth moves nothing. The loop ends because a step always shortens the way to the
    // preferred slot, and the screen order holds because no panel jumps over a taken slot.
    for (bool moved = true; moved;)
    {
        moved = false;
        for (Placed& p : placed)
        {
            const int32_t slot = p.record->slot;
            if (slot < 0 || slot == p.preferred)
                continue;
            const int32_t step = slot + (p.preferred > slot ? 1 : -1);
            if (step >= 0 && step < 4 && !taken(step, p.record))
            {
                p.record->slot = step;
                moved = true;
            }
        }
    }
    for (const Placed& p : placed)
        if (p.record->slot >= 0)
            SetUserPanelPosition(p.record->user, PanelPlace(*p.record));
}

// Frees a slot by moving a run of neighbouring panels up by one. The run starts at the first
// record whose compare panel is hidden. With slot 0 showing its compare panel and slots 1 and 2
// held, 2 goes to 3 and 1 to 2, which leaves 1 free. Nothing moves when a free slot is met first
// or when the run reaches slot 3. Only slot numbers change here; no panel is placed anew.
void KyLockboxLevelMenu::ShiftPanelSlotsUp()
{
    const auto holder = [this](int32_t slot) -> PanelRecord* {
        for (PanelRecord& record : m_panels)
            if (record.user >= 0 && record.slot == slot)
                return &record;
        return nullptr;
    };
    for (int32_t slot = 0; slot < 4; ++slot)
    {
        PanelRecord* record = holder(slot);
        if (record == nullptr)
            return;
        if (IsShownPanel(record->compare))
            continue;
        int32_t end = slot;
        while (end + 1 < 4 && holder(end + 1) != nullptr)
            ++end;
        if (end == 3)
            return;
        // From the top of the run down, so that no record moves twice.
        for (int32_t s = end; s >= slot; --s)
            holder(s)->slot = s + 1;
        return;
    }
}

// --- Equipment -------------------------------------------------------------------------------

void KyLockboxLevelMenu::ApplyUserEquipment(int32_t user)
{
    if (const int32_t index = GetPanelRecordIndex(user); index >= 0)
        ApplyUserEquipment(m_panels[index]);
}

// Works by difference: an id that equals the one in shownEquipment sends nothing. Without a
// profile or an alien the method returns before recording anything, so the difference is still
// there at the next call.
void KyLockboxLevelMenu::ApplyUserEquipment(PanelRecord& record)
{
    KyGameUserProfile* profile = LockboxUserProfile(GetUserManager(), record.user);
    KyEntity* alien = UserAlien(record.user);
    if (profile == nullptr || alien == nullptr)
        return;
    const KyEquippedItems& now = profile->GetEquippedItems();
    PanelRecord::ShownEquipment& shown = record.shownEquipment;
    const KyInventory& inventory = profile->GetInventory();
    // The display of hat, gun and palette follows the profile; the hat's and
    // the gun's stat modifiers are swapped on the alien.
    if (now.GetHatId() != shown.hat || now.GetGunId() != shown.gun || now.GetPaletteId() != shown.palette)
        KyGameEntityUtils::ApplyEquipmentDisplay(alien, record.user);
    ChangeHat(alien, inventory, shown.hat, now.GetHatId());
    ChangeGun(alien, inventory, shown.gun, now.GetGunId());
    // Boosts are compared slot by slot. Swapping ids 5 and 7 between the slots takes 5 off and
    // puts 7 on, then takes 7 off and puts 5 on, which leaves the alien with both as before.
    for (int32_t slot = 0; slot < 2; ++slot)
        ChangeBoost(alien, inventory, shown.boosts[slot], now.GetBoostId(slot));
    ChangeRelic(alien, inventory, shown.relic, now.GetRelicId());
    // Recorded only after the changes above, which need the old ids; without this the next call
    // would add the same modifiers again.
    shown = {now.GetHatId(), now.GetGunId(), now.GetPaletteId(), now.GetRelicId(), {now.GetBoostId(0), now.GetBoostId(1)}};
    profile->SetDirty(true);
}

// A negative id means an empty slot and becomes a null item, so filling an empty slot only adds
// modifiers and emptying one only removes them.
void KyLockboxLevelMenu::ChangeBoost(KyEntity* alien, const KyInventory& inventory, int32_t oldId, int32_t newId)
{
    if (alien == nullptr || oldId == newId)
        return;
    const KyInventoryItem* before = oldId >= 0 ? inventory.FindBoost(oldId) : nullptr;
    const KyInventoryItem* after = newId >= 0 ? inventory.FindBoost(newId) : nullptr;
    SwapItemModifiers(alien, before, after);
}

void KyLockboxLevelMenu::ChangeHat(KyEntity* alien, const KyInventory& inventory, int32_t oldId, int32_t newId)
{
    if (alien == nullptr || oldId == newId)
        return;
    const KyInventoryItem* after = newId >= 0 ? inventory.FindHat(newId) : nullptr;
    const KyArmoryLibrary* armory = SetupArmory();
    // The new hat has to be in the inventory and known to the armory by its hat id before any
    // modifier is touched.
    if (after == nullptr || after->AsHat() == nullptr || armory == nullptr ||
        armory->FindHat(after->AsHat()->hatId) == nullptr)
        return;
    SwapItemModifiers(alien, oldId >= 0 ? inventory.FindHat(oldId) : nullptr, after);
}

void KyLockboxLevelMenu::ChangeGun(KyEntity* alien, const KyInventory& inventory, int32_t oldId, int32_t newId)
{
    if (alien == nullptr || oldId == newId)
        return;
    const KyInventoryItem* after = newId >= 0 ? inventory.FindGun(newId) : nullptr;
    const KyArmoryLibrary* armory = SetupArmory();
    // The armory is searched by the hash of the gun's name, not by its inventory id.
    if (after == nullptr || after->AsGun() == nullptr || armory == nullptr ||
        armory->FindGunByHash(KyHash::Compute(after->AsGun()->name.CStr())) == nullptr)
        return;
    SwapItemModifiers(alien, oldId >= 0 ? inventory.FindGun(oldId) : nullptr, after);
}

void KyLockboxLevelMenu::ChangeRelic(KyEntity* alien, const KyInventory& inventory, int32_t oldId, int32_t newId)
{
    if (alien == nullptr || oldId == newId)
        return;
    const KyInventoryItem* item = newId >= 0 ? inventory.FindRelic(newId) : nullptr;
    const KyRelicItemData* relic = item != nullptr ? item->AsRelic() : nullptr;
    if (relic == nullptr)
        return;
    // The result field is used here to carry the level to the alien, counted from one: a relic of
    // stored level 0 is sent as 1.
    KyEntityMessage message(kMsgSetupRelicInfo);
    message.SetArgument<uint32_t>(relic->relicId);
    message.SetResult<uint32_t>(relic->level + 1);
    alien->HandleMessage(message);
}
