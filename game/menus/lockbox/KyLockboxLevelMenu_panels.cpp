// The lockbox level menu's panels beside the players' aliens: each player's
// player information card, licence status and shop cards, held in a panel
// record and placed at one of four panel slots near his alien; the HUDs they
// hide; the session ids the licence reports name the players by.
#include "game/menus/lockbox/KyLockboxLevelMenu.h"
#include "game/menus/lockbox/KyLockboxLevelMenu_local.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/anim/KyFlashGraphic.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/ui/KyMenuManager.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyPlayerInfoMenuItem.h"
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/menus/lockbox/KyMothershipLicenseStatusMenuItem.h"
#include "game/menus/lockbox/KyMothershipLicenseV3MenuItem.h"
#include "game/actors/KyPlayerEquipment.h"
#include "game/pickups/KyItemCardMenuItem.h"
#include "game/pickups/KyPlayerSetupEquipmentPreviewMenuItem.h"
#include "game/pickups/KyPlayerSetupGridEntryMenuItem.h"
#include "game/pickups/KyShopCompareMenuItem.h"
#include "game/pickups/KyShopOffers.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyGameUserProfileQueries.h"

namespace
{
// Message ids are hashes of names, so both ends must spell a name alike. This menu sends the
// hidden-HUD, update-hearts and level-currency query ids, and subscribes to the other three, which
// HandlePanelMessage answers.
constexpr uint32_t kMsgHiddenHuds = KyHash::Compute("SetHiddenUserHuds");
constexpr uint32_t kMsgCoinRewardGiven = KyHash::Compute("InformMothershipCoinRewardGiven");
constexpr uint32_t kMsgCoinPositions = KyHash::Compute("QueryLockboxLevelCoinPositions");
constexpr uint32_t kMsgUpdateHearts = KyHash::Compute("RequestUpdateCollectedHearts");
constexpr uint32_t kMsgQueryLevelCurrency = KyHash::Compute("QueryCurrentLevelCurrency");
constexpr uint32_t kMsgInformCurrency = KyHash::Compute("InformCurrency");

// Plain function for the listener list, which keeps a context pointer beside it. ListenForProfiles
// must add and remove this same function with the same pointer, or the removal would not match the
// entry.
void ProfileReceivedHook(void* menu, KyGameUser* user)
{
    // The cast holds because ListenForProfiles passes this, of exactly that type, as the context.
    static_cast<KyLockboxLevelMenu*>(menu)->OnUserProfileReceived(user);
}

Math::KyVector3 SlotPlace(int32_t slot)
{
    // Zeroed first, so a coordinate the helper leaves unwritten reads as 0. PanelPlace also calls
    // this with slot -1, before it tests the slot.
    float place[3] = {};
    KyGameMenuUtils::GetPlayerSetupClipPositionInOrder(slot, place);
    return Math::KyVector3(place[0], place[1], 0.0f);
}

float ViewWidth()
{
    // Without an engine, or before it has a view size, the layout falls back to a 1280 by 720
    // view, so slot choice and panel placing never work with a width of 0.
    const KyEngine* engine = KyEngine::GetInstance();
    return engine != nullptr && engine->GetGameViewWidth() > 0 ? float(engine->GetGameViewWidth()) : 1280.0f;
}

float ViewHeight()
{
    const KyEngine* engine = KyEngine::GetInstance();
    return engine != nullptr && engine->GetGameViewHeight() > 0 ? float(engine->GetGameViewHeight()) : 720.0f;
}

// A null item counts as hidden, so callers can test a record's panels before they are created or
// after they are destroyed.
bool IsShown(const KyMenuItem* item) { return item != nullptr && item->IsVisible(); }

// Every panel of a record, in one list.
std::array<KyMenuItem*, 7> RecordItems(const KyLockboxLevelMenu::PanelRecord& record)
{
    // Entries may be null while the record has no panels, so loops that can run then must test
    // each one. A panel added to the record has to be listed here too, or it would not be placed,
    // hidden or destroyed with the rest.
    return {record.firstSetup, record.secondSetup, record.thirdSetup, record.licenseStatus,
            record.playerInfo,  record.compare,     record.secondCompare};
}

// The shop's compare panel stands a little above the slot's middle: its offer
// card above it and the worn item's card below span y 72 to 602, clear of the
// HUD's labels along the top and its player panels along the bottom edge
// (their row starts at y 610), as the city counters' compare panel stands.
constexpr float kComparePanelY = 352.0f;

// Where an item of a record stands when the record's panels stand at `place`.
Math::KyVector3 ItemPlace(const KyLockboxLevelMenu::PanelRecord& record, const KyMenuItem* item,
                          Math::KyVector3 place)
{
    // Only the height changes; x still follows the slot. With the record at (400, 500) the compare
    // panels stand at (400, 352) and its other panels at (400, 500).
    if (item != nullptr && (item == record.compare || item == record.secondCompare))
        place.y = kComparePanelY;
    return place;
}

// An item the card shows as something to buy (an item or a restock, not the
// sold-out sign).
bool OffersSomething(int32_t slot, const KyLockboxLevelMenuDefs::ShopItem* entry)
{
    // The reroll slot counts even with a null entry. For the other slots a null entry or a
    // sold-out one offers nothing.
    return slot == KyLockboxLevelMenuDefs::kRerollSlot || (entry != nullptr && !entry->IsSoldOut());
}

// Where a licence's coins land on a card: its coin animation, else its
// balance.
bool CardCoinPosition(const KyPlayerInfoMenuItem& card, Math::KyVector2& out)
{
    // The output is written only on success; on false the caller supplies its own value, as
    // HandlePanelMessage does with (0, 0).
    float at[3] = {};
    if (card.GetCoinAnimPosition(at))
    {
        out = Math::KyVector2(at[0], at[1]);
        return true;
    }
    const KyMovieClipRef coin = card.GetPanelClip().FindByPath("currency");
    if (coin.IsEmpty())
        return false;
    Math::KyVector3 world;
    coin.GetWorldPosition(world);
    out = Math::KyVector2(world.x, world.y);
    return true;
}
}  // namespace

// --- The items -------------------------------------------------------------------------------

void KyLockboxLevelMenu::CreatePanelItems()
{
    // Clearing first lets this be called again: the old panels and subscriptions go before new
    // ones are made, instead of being overwritten and doubled.
    DestroyPanelItems();
    // The cards are made only where entities live (the game, the level's
    // tests), which let their items go when they are destroyed.
    if (KyEntityMgr::PeekInstance() == nullptr)
        return;
    // Off screen to the right until they open.
    m_panelStart = Math::KyVector3(ViewWidth(), ViewHeight() * 0.5f, 0.0f);
    // The settings stay null without a design, and the licence status item is then built with a
    // null pointer.
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyMothershipCoinSettings* settings = design != nullptr ? design->GetMothershipCoinSettings() : nullptr;
    for (PanelRecord& record : m_panels)
    {
        // Marks the record free: user -1 is what AssignPanelRecord looks for, and slot -1 means no
        // place has been chosen yet.
        ResetPanelRecord(record);
        record.firstSetup = new KyPlayerSetupMenuItem(KyPlayerSetupMenuItem::kStartLockbox, GetUserManager());
        record.firstSetup->GetLockboxDoneEvent().Add(&KyLockboxLevelMenu::OnFirstPanelCloseRequest, this);
        // The relic choice leads on to the lockbox; Back on either gear
        // page readies (leaves) it, as in the lockbox level.
        record.secondSetup = new KyPlayerSetupMenuItem(KyPlayerSetupMenuItem::kStartLockboxLevel, GetUserManager());
        record.secondSetup->SetPanelMode(1);
        record.secondSetup->SetNotFromNodeMap(2);
        record.thirdSetup = new KyPlayerSetupMenuItem(KyPlayerSetupMenuItem::kStartLockboxLevel, GetUserManager());
        record.thirdSetup->SetNotFromNodeMap(2);
        // Hat, gun, palette, relic and secondary gun changes share one handler, while boosts go to
        // a handler of their own. An event left out of both would not reach the menu from this
        // panel.
        for (auto* list : {&record.thirdSetup->GetHatEquippedEvent(), &record.thirdSetup->GetGunEquippedEvent(),
                           &record.thirdSetup->GetPaletteEquippedEvent(), &record.thirdSetup->GetRelicEquippedEvent(),
                           &record.thirdSetup->GetSecondaryGunEvent()})
            list->Add(&KyLockboxLevelMenu::OnThirdPanelChanged, this);
        record.thirdSetup->GetBoostEquippedEvent().Add(&KyLockboxLevelMenu::OnThirdPanelBoostChanged, this);
        record.licenseStatus = new KyMothershipLicenseStatusMenuItem(GetUserManager(), settings);
        record.playerInfo =
            new KyPlayerInfoMenuItem(GetUserManager(), KyLocalizationManager::PeekInstance(), KyMenuManager::PeekInstance());
        record.playerInfo->SetDepth(kPlayerInfoDepth);
        record.compare = new KyShopCompareMenuItem(GetUserManager());
        record.secondCompare = new KyShopCompareMenuItem(GetUserManager());
        for (KyMenuItem* item : RecordItems(record))
        {
            // The jump off screen is paired with ResetInterpolation, as in ReleaseIdlePanelRecord,
            // whereas the slide in UpdateUserPanels moves the panel without a reset.
            item->SetPositionXYZ(m_panelStart);
            item->ResetInterpolation();
            item->SetVisible(false);
            AddItem(item);
        }
    }
    // These ids must stay the same as those in DestroyPanelItems, otherwise a subscription would
    // outlive the panels. The receiver has to exist by now, since its handle is taken without a
    // test.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (uint32_t id : {kMsgCoinRewardGiven, kMsgCoinPositions, kMsgInformCurrency})
            entities->SubscribeToMsg(m_receiver->GetHandle(), id);
}

// Works on records that have no panels as well, which is how CreatePanelItems uses it the first
// time. Assigning a fresh PanelRecord drops the pointers to the destroyed items, so later null
// tests hold.
void KyLockboxLevelMenu::DestroyPanelItems()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (uint32_t id : {kMsgCoinRewardGiven, kMsgCoinPositions, kMsgInformCurrency})
            entities->UnSubscribeToMsg(m_receiver->GetHandle(), id);
    for (PanelRecord& record : m_panels)
    {
        for (KyMenuItem* item : RecordItems(record))
            if (item != nullptr)
                DestroyItem(item);
        record = PanelRecord();
    }
    // Clearing the delivered flag matters as much as the mask: UpdateHiddenUserHuds skips sending
    // only when the mask is unchanged and delivered, so its next call sends even a mask of 0.
    m_hiddenHuds = 0;
    m_hiddenHudsDelivered = false;
    m_licenseCoinsInFlight = 0;
}

// Frees the record for another user but keeps its panel pointers, since the panels are reused
// until DestroyPanelItems. After this call record.user is -1, so a caller that still needs the
// user must have kept the number.
void KyLockboxLevelMenu::ResetPanelRecord(PanelRecord& record)
{
    record.user = -1;
    record.slot = -1;
    record.shownEquipment = PanelRecord::ShownEquipment();
    record.firstCloseRequested = false;
}

// --- Records and slots -----------------------------------------------------------------------

int32_t KyLockboxLevelMenu::GetPanelRecordIndex(int32_t user) const
{
    // The test on user is part of the loop condition because free records hold -1: without it, a
    // search for user -1 would find a free record and take it for a user's.
    for (int32_t i = 0; i < 4 && user >= 0; ++i)
        if (m_panels[i].user == user)
            return i;
    return -1;
}

// Null means the user has no record. The pointer leads into m_panels, and the record can be
// released and given to another user by a later close, so look it up again instead of keeping it.
const KyLockboxLevelMenu::PanelRecord* KyLockboxLevelMenu::FindPanelRecord(int32_t user) const
{
    const int32_t index = GetPanelRecordIndex(user);
    return index >= 0 ? &m_panels[index] : nullptr;
}

// Returns the user's existing record or claims the first free one, so repeated calls give the same
// index. It claims no panel slot: slot stays -1 until an opening method picks one.
int32_t KyLockboxLevelMenu::AssignPanelRecord(int32_t user)
{
    // Without this test a user of -1 would claim a record that still looks free.
    if (user < 0 || user > 3)
        return -1;
    if (const int32_t index = GetPanelRecordIndex(user); index >= 0)
        return index;
    for (int32_t i = 0; i < 4; ++i)
        if (m_panels[i].user == -1)
        {
            // From here the record counts as taken. If nothing is opened in it,
            // ReleaseIdlePanelRecord is what gives it back.
            m_panels[i].user = user;
            // The alien wears its profile's gear: the panels change it from there.
            if (const KyGameUserProfile* profile = LockboxUserProfile(GetUserManager(), user))
            {
                // Without a valid profile the shown equipment keeps the blank values of the reset.
                const KyEquippedItems& worn = profile->GetEquippedItems();
                m_panels[i].shownEquipment = {worn.GetHatId(),   worn.GetGunId(),
                                              worn.GetPaletteId(), worn.GetRelicId(),
                                              {worn.GetBoostId(0), worn.GetBoostId(1)}};
            }
            return i;
        }
    return -1;
}

// Compares horizontal distance only. The strict comparison gives a tie to the earlier candidate:
// for x 640 and slots standing at 500 and 780, both 140 away, the one listed first wins. An empty
// list gives -1.
int32_t KyLockboxLevelMenu::FindNearestPanelSlot(float x, const std::vector<int32_t>& candidates)
{
    int32_t best = -1;
    float bestDistance = 0.0f;
    for (int32_t slot : candidates)
    {
        const float distance = std::fabs(SlotPlace(slot).x - x);
        if (best == -1 || distance < bestDistance)
            best = slot, bestDistance = distance;
    }
    return best;
}

int32_t KyLockboxLevelMenu::ChoosePanelSlot(int32_t user) const
{
    std::vector<int32_t> candidates;
    for (int32_t slot = 0; slot < 4; ++slot)
    {
        // The user's own slot does not count as held, so he may be given it again. Records without
        // a slot hold -1 and block nothing.
        const bool held = std::any_of(std::begin(m_panels), std::end(m_panels),
                                      [&](const PanelRecord& r) { return r.slot == slot && r.user != user; });
        if (!held)
            candidates.push_back(slot);
    }
    if (candidates.empty())
        return -1;
    // Without an alien to stand beside, the slot nearest the middle of the view is chosen.
    float x = ViewWidth() * 0.5f;
    if (KyEntity* alien = UserAlien(user))
    {
        Math::KyVector3 screen;
        KyGameEntityUtils::ProjectToScreen(screen, alien->GetWorldPosition());
        x = screen.x;
    }
    return FindNearestPanelSlot(x, candidates);
}

namespace
{
// Half the width of a setup panel's card, and the room kept between it and
// the kiosk or the next card.
constexpr float kSetupPanelHalfWidth = 148.0f;
constexpr float kPanelClearance = 6.0f;

// PanelPlace moves cards aside for the kiosk only while one of these is open; a record showing
// just the information or compare cards keeps its slot's place.
bool AnySetupPanelShown(const KyLockboxLevelMenu::PanelRecord& record)
{
    return IsShown(record.firstSetup) || IsShown(record.secondSetup) || IsShown(record.thirdSetup);
}

// Touching ranges count as crossing until the full clearance lies between them. Ranges 0 to 100
// and 105 to 200 cross, since 105 < 106; with the second starting at 106 they no longer do.
bool Crosses(float left, float right, float otherLeft, float otherRight)
{
    return left < otherRight + kPanelClearance && otherLeft < right + kPanelClearance;
}
}  // namespace

// Fills the box in the order left, right, top, bottom, in screen coordinates. On false the box is
// left as it was, so the result must be tested before it is read.
bool KyLockboxLevelMenu::GetLicenseKioskScreenBox(float (&box)[4]) const
{
    // A missing kiosk gives an empty clip and returns just below, which is why the kiosk pointer
    // can be used untested further down.
    KyEntity* kiosk = m_licenseKiosk.Get();
    const KyMovieClipRef clip = LockboxLevelEntityClip(kiosk);
    if (clip.GetClip() == nullptr)
        return false;
    // The kiosk's own shapes (its body and its screen): the clips on the
    // screen (the minimap's blocks, the glows) may reach past it.
    const KyFlashMovieClip* root = clip.GetClip();
    const KyFlashMatrix matrix = root->GetWorldMatrix(false);
    KyBounds2D bounds;
    for (const KyFlashCharacter* c = root->GetDisplayList().GetFirst(); c != nullptr; c = c->m_next)
    {
        // Besides leaving out nested clips, the kind test is what permits the cast to a graphic on
        // the next step.
        if (c->IsMovieClip() || (c->GetKind() & KyFlashObject::kKindGraphic) == 0)
            continue;
        const KyFlashGraphic* shape = static_cast<const KyFlashGraphic*>(c);
        const KyFlashMatrix local = KyFlashMatrixOps::Concatenate(matrix, shape->m_matrix);
        // Two opposite corners are enough as long as the matrices only scale, flip and move the
        // shape. A flip swaps which corner is smaller, so both go through min and max.
        for (const auto& [px, py] : {std::pair{shape->m_xMin, shape->m_yMin}, std::pair{shape->m_xMax, shape->m_yMax}})
        {
            float x = 0.0f, y = 0.0f;
            KyFlashMatrixOps::TransformPoint(local, px, py, x, y);
            // The first point sets all four edges, because blank bounds hold no meaningful values
            // to compare with. The valid flag must therefore be set last, after the four edges
            // have read it.
            bounds.m_left = bounds.m_valid ? std::min(bounds.m_left, x) : x;
            bounds.m_right = bounds.m_valid ? std::max(bounds.m_right, x) : x;
            bounds.m_top = bounds.m_valid ? std::min(bounds.m_top, y) : y;
            bounds.m_bottom = bounds.m_valid ? std::max(bounds.m_bottom, y) : y;
            bounds.m_valid = true;
        }
    }
    if (!bounds.m_valid)
        return false;
    // The clip's matrix takes the kiosk's pixels to their places in the level.
    const float z = kiosk->GetWorldPosition().z;
    Math::KyVector3 topLeft, bottomRight;
    KyGameEntityUtils::ProjectToScreen(topLeft, Math::KyVector3(bounds.m_left, bounds.m_top, z));
    KyGameEntityUtils::ProjectToScreen(bottomRight, Math::KyVector3(bounds.m_right, bounds.m_bottom, z));
    // Sorted again after projection, so that left <= right and top <= bottom hold for Crosses
    // whichever way the projection runs.
    box[0] = std::min(topLeft.x, bottomRight.x);
    box[1] = std::max(topLeft.x, bottomRight.x);
    box[2] = std::min(topLeft.y, bottomRight.y);
    box[3] = std::max(topLeft.y, bottomRight.y);
    return true;
}

// Starts from the slot's own place and shifts a setup card sideways when it would cover the
// licence kiosk. It changes nothing in the record, so the opening methods and the tick can both
// call it and agree on the result.
Math::KyVector3 KyLockboxLevelMenu::PanelPlace(const PanelRecord& record) const
{
    const Math::KyVector3 place = SlotPlace(record.slot);
    float kiosk[4] = {};
    if (record.slot < 0 || !AnySetupPanelShown(record) || !GetLicenseKioskScreenBox(kiosk))
        return place;
    const float width = ViewWidth();
    // The setup cards of the records in lower slots keep their places first.
    std::vector<std::pair<float, float>> taken = {{kiosk[0], kiosk[1]}};
    // Looking only at strictly lower slots gives each pair of cards a fixed order and ends the
    // recursion below: slot 2 may ask for slots 1 and 0, slot 1 for 0, and slot 0 for none.
    for (const PanelRecord& other : m_panels)
        if (&other != &record && other.user >= 0 && other.slot >= 0 && other.slot < record.slot &&
            AnySetupPanelShown(other))
        {
            // The neighbour's shifted place is needed, not its slot's place, because it may itself
            // have moved aside for the kiosk.
            const float x = PanelPlace(other).x;
            taken.push_back({x - kSetupPanelHalfWidth, x + kSetupPanelHalfWidth});
        }
    // A spot is free when the whole card fits in the view and crosses neither the kiosk nor a card
    // already placed.
    const auto clear = [&](float x) {
        if (x - kSetupPanelHalfWidth < 0.0f || x + kSetupPanelHalfWidth > width)
            return false;
        return std::none_of(taken.begin(), taken.end(), [&](const std::pair<float, float>& box) {
            return Crosses(x - kSetupPanelHalfWidth, x + kSetupPanelHalfWidth, box.first, box.second);
        });
    };
    // Only a card that stands over the kiosk moves.
    if (!Crosses(place.x - kSetupPanelHalfWidth, place.x + kSetupPanelHalfWidth, kiosk[0], kiosk[1]))
        return place;
    // The extra pixel puts the card just past the clearance. With a kiosk from 600 to 700, right
    // is 855 and left is 445, so the card's near edge is at 707 or 593. A card at 640 is 215 from
    // the right spot and 195 from the left one, so left is tried first.
    const float right = kiosk[1] + kPanelClearance + kSetupPanelHalfWidth + 1.0f;
    const float left = kiosk[0] - kPanelClearance - kSetupPanelHalfWidth - 1.0f;
    const float nearer = std::fabs(right - place.x) <= std::fabs(left - place.x) ? right : left;
    const float farther = nearer == right ? left : right;
    for (float x : {nearer, farther})
        if (clear(x))
            return Math::KyVector3(x, place.y, place.z);
    // With neither side free the card stays at its slot's place, over the kiosk.
    return place;
}

// Puts the panels there at once, without the slide. It does not touch the record's slot, so the
// next UpdateUserPanels pulls a record with a slot back toward PanelPlace.
void KyLockboxLevelMenu::SetUserPanelPosition(int32_t user, const Math::KyVector3& position)
{
    const int32_t index = GetPanelRecordIndex(user);
    if (index < 0)
        return;
    for (KyMenuItem* item : RecordItems(m_panels[index]))
        if (item != nullptr)
            item->SetPositionXYZ(ItemPlace(m_panels[index], item, position));
}

// Closes gaps by moving a record one slot down when the slot below it is empty and its compare
// panel is open. Records without an open compare panel stay put. Only slot numbers change here;
// the panels then slide over in UpdateUserPanels.
void KyLockboxLevelMenu::CompactShopComparePanelSlots()
{
    const auto holder = [this](int32_t slot) -> PanelRecord* {
        for (PanelRecord& record : m_panels)
            if (record.user >= 0 && record.slot == slot)
                return &record;
        return nullptr;
    };
    for (int32_t slot = 0; slot < 3; ++slot)
    {
        if (holder(slot) != nullptr)
            continue;
        PanelRecord* above = holder(slot + 1);
        if (above != nullptr && IsShown(above->compare))
        {
            above->slot = slot;
            // Starts again from slot 0, as the loop adds one, because the move has opened a gap
            // higher up. With slots 1 and 2 held and comparing, 1 moves to 0, then 2 moves to 1.
            // Each move lowers a slot number, so the loop ends.
            slot = -1;
        }
    }
}

// Indexed by user, while the values are the screen order of his slot. A user without a record or a
// slot gets -1.
void KyLockboxLevelMenu::GetUserPanelPlacements(int32_t (&out)[4]) const
{
    for (int32_t user = 0; user < 4; ++user)
    {
        const PanelRecord* record = FindPanelRecord(user);
        out[user] = record != nullptr && record->slot >= 0 ? KyGameMenuUtils::GetPanelOrder(record->slot) : -1;
    }
}

// --- Opening and closing ---------------------------------------------------------------------

void KyLockboxLevelMenu::OpenPlayerInfoPanel(int32_t user)
{
    // Cards are opened just for players on this machine; a remote player's number leaves
    // everything unchanged.
    KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || !LockboxIsLocalGameUser(users->GetActiveGameUser(user)))
        return;
    const int32_t index = AssignPanelRecord(user);
    if (index < 0)
        return;
    PanelRecord& record = m_panels[index];
    if (record.playerInfo == nullptr || IsShown(record.playerInfo))
        return;
    // Done before choosing, so a slot freed by the shift is among the candidates.
    CompactShopComparePanelSlots();
    if (record.slot < 0)
        record.slot = ChoosePanelSlot(user);
    record.playerInfo->Setup(KyPlayerInfoMenuItem::kModeNameTag, user, false);
    record.playerInfo->SetVisible(true);
    // The largest value stands for nothing logged yet, so LogCardFigures writes the first figures
    // it sees even when they equal those of the card's last opening.
    record.loggedCoins = record.loggedSecond = ~0ull;
    // The licence status stands with the card at the terminal.
    if (m_licenseTerminalEnabled && record.licenseStatus != nullptr)
        record.licenseStatus->SetUser(user);
}

// The licence status has to be hidden here, because ReleaseIdlePanelRecord does not look at it and
// would otherwise free the record and move it away while still visible.
void KyLockboxLevelMenu::ClosePlayerInfoPanel(int32_t user)
{
    const int32_t index = GetPanelRecordIndex(user);
    if (index < 0)
        return;
    PanelRecord& record = m_panels[index];
    if (!IsShown(record.playerInfo))
        return;
    // User -1 detaches the card, so a hidden card does not stay tied to this player.
    record.playerInfo->Setup(KyPlayerInfoMenuItem::kModeNameTag, -1, false);
    record.playerInfo->SetVisible(false);
    if (record.licenseStatus != nullptr)
        record.licenseStatus->SetVisible(false);
    ReleaseIdlePanelRecord(record);
}

// Every closing method ends here, and the record is freed only when its last panel closes: a
// player who closes his compare card keeps record and slot while his information card is open. The
// licence status does not keep a record alive by itself.
void KyLockboxLevelMenu::ReleaseIdlePanelRecord(PanelRecord& record)
{
    if (IsShown(record.playerInfo) || IsShown(record.compare) || IsShown(record.secondCompare) ||
        IsShown(record.firstSetup) || IsShown(record.secondSetup) || IsShown(record.thirdSetup))
        return;
    // Nothing of the record is open: it is free again, its panels back off
    // screen.
    ResetPanelRecord(record);
    for (KyMenuItem* item : RecordItems(record))
        if (item != nullptr)
        {
            item->SetPositionXYZ(m_panelStart);
            item->ResetInterpolation();
        }
}

void KyLockboxLevelMenu::ShowCompareOwner(KyShopCompareMenuItem& card, int32_t user) const
{
    // The name the user's card shows; empty when the user has none.
    char name[256] = "";
    // Both casts can give null, and GetCardName is handed the nulls; the buffer starts as an empty
    // string for that case.
    auto* seats = dynamic_cast<KyGameUserManager*>(GetUserManager());
    auto* gameUser = seats != nullptr ? dynamic_cast<KyGameUser*>(seats->GetActiveGameUser(user)) : nullptr;
    KyGameUserProfileUtils::GetCardName(seats, gameUser, name, sizeof(name));
    card.SetUserName(name);
    card.SetUser(user);
}

// Called again while the card is open, it keeps the place and refreshes the contents, so it serves
// for both opening and changing the offer.
void KyLockboxLevelMenu::OpenShopComparePanel(int32_t user)
{
    const KyGameUserProfile* profile = LockboxUserProfile(GetUserManager(), user);
    if (!IsLocalUser(user) || profile == nullptr)
        return;
    const int32_t index = AssignPanelRecord(user);
    if (index < 0 || m_panels[index].compare == nullptr)
        return;
    PanelRecord& record = m_panels[index];
    KyShopCompareMenuItem& card = *record.compare;
    if (!IsShown(&card))
    {
        ShowCompareOwner(card, user);
        // Must be visible before the compaction, which moves only records whose compare panel is
        // shown. A record that already had a slot from another panel could not move down
        // otherwise.
        card.SetVisible(true);
        CompactShopComparePanelSlots();
        if (record.slot < 0)
            record.slot = ChoosePanelSlot(user);
        // A panel that was closed still stands off screen, so it is placed directly instead of
        // sliding in across the view.
        if (record.slot >= 0)
            SetUserPanelPosition(user, PanelPlace(record));
    }
    // Without a shop the card stays open with the contents it had.
    if (m_shopItem == nullptr)
        return;
    const int32_t slot = GetUserShopSlot(user);
    uint64_t cost = 0;
    const ShopItem* entry = m_shopItem->GetSlotEntry(slot, cost);
    // Tested before the entry, because the reroll slot can be valid without one and would
    // otherwise have its cards hidden.
    if (slot == kRerollSlot)
        card.ShowReroll(int64_t(m_shopItem->GetRerollCost()));
    else if (entry == nullptr)
        card.HideCards();
    else if (entry->IsPlaceholder())
    {
        // A placeholder is compared as it stands, while a real offer is first turned into this
        // user's own version in the last branch.
        KyShopOffers::FillShopComparison(GetUserManager(), user, card, &entry->item, int64_t(cost));
        // A bought slot offered again: its card shows the restock sign.
        if (KyPlayerSetupGridEntryMenuItem* icon = card.GetOfferCard() != nullptr ? card.GetOfferCard()->GetPreview()
                                                                                  : nullptr;
            icon != nullptr && icon->GetPreview() != nullptr && !entry->IsSoldOut())
            icon->GetPreview()->SetRestockIcon();
    }
    else
    {
        // What this user would get: the offer at his own tier.
        KyInventoryItem mine;
        GenerateShopItemForUser(*profile, slot, entry->item, mine);
        KyShopOffers::FillShopComparison(GetUserManager(), user, card, &mine, int64_t(cost));
    }
}

// The shop's own answer comes first, then the slot noted in the user's record. The range test
// comes before the array read, so user 5 with no shop slot gives -1 and does not index
// m_userRecords.
int32_t KyLockboxLevelMenu::GetUserShopSlot(int32_t user) const
{
    const int32_t slot = m_shopItem != nullptr ? m_shopItem->GetUserSlot(user) : -1;
    return slot != -1 || user < 0 || user > 3 ? slot : m_userRecords[user].controlledSlot;
}

void KyLockboxLevelMenu::CloseShopComparePanel(int32_t user)
{
    const int32_t index = GetPanelRecordIndex(user);
    if (index < 0 || !IsShown(m_panels[index].compare))
        return;
    PanelRecord& record = m_panels[index];
    // A card in its pick animation is left open and only marked, so after this call the panel may
    // still be visible and the record still in use. The mark is cleared when the user leaves.
    if (record.compare->IsPickAnimationPlaying())
    {
        m_userRecords[user].compareRefreshPending = true;
        return;
    }
    record.compare->HideCards();
    record.compare->SetUser(-1);
    record.compare->SetVisible(false);
    ReleaseIdlePanelRecord(record);
}

// Shows the card just when the user has a slot, may buy there and something is on offer; anything
// else closes it. A purchase result of 0 means no obstacle, and without a shop item the purchase
// test is skipped.
void KyLockboxLevelMenu::UpdateShopComparePanel(int32_t user, int32_t slot, const ShopItem* entry)
{
    const bool mayBuy = m_shopItem == nullptr || CanUserPurchase(user, slot) == 0;
    if (slot != -1 && mayBuy && OffersSomething(slot, entry))
        OpenShopComparePanel(user);
    else
        CloseShopComparePanel(user);
}

// Shows an offer the user cannot take, with the error as the reason. The slot comes from the
// caller instead of from GetUserShopSlot, so the card need not match the slot he controls.
void KyLockboxLevelMenu::OpenSecondShopComparePanel(int32_t user, int32_t slot, int32_t error)
{
    const KyGameUserProfile* profile = LockboxUserProfile(GetUserManager(), user);
    if (!IsLocalUser(user) || profile == nullptr)
        return;
    const int32_t index = AssignPanelRecord(user);
    if (index < 0 || m_panels[index].secondCompare == nullptr)
        return;
    PanelRecord& record = m_panels[index];
    KyShopCompareMenuItem& card = *record.secondCompare;
    if (!IsShown(&card))
    {
        ShowCompareOwner(card, user);
        card.SetVisible(true);
        if (record.slot < 0)
            record.slot = ChoosePanelSlot(user);
        if (record.slot >= 0)
            SetUserPanelPosition(user, PanelPlace(record));
    }
    uint64_t cost = 0;
    const ShopItem* entry = m_shopItem != nullptr ? m_shopItem->GetSlotEntry(slot, cost) : nullptr;
    // With no real offer the panel stays open but empty, and CloseSecondShopComparePanel is still
    // needed to release the record.
    if (entry == nullptr || entry->IsPlaceholder())
    {
        card.HideCards();
        return;
    }
    KyInventoryItem mine;
    GenerateShopItemForUser(*profile, slot, entry->item, mine);
    card.ShowDisabled(mine, false, error);
}

bool KyLockboxLevelMenu::IsSecondCompareShown(int32_t user) const
{
    const PanelRecord* record = FindPanelRecord(user);
    return record != nullptr && IsShown(record->secondCompare);
}

// Closes at once, without the pick-animation wait of CloseShopComparePanel.
void KyLockboxLevelMenu::CloseSecondShopComparePanel(int32_t user)
{
    const int32_t index = GetPanelRecordIndex(user);
    if (index < 0 || !IsShown(m_panels[index].secondCompare))
        return;
    PanelRecord& record = m_panels[index];
    record.secondCompare->HideCards();
    record.secondCompare->SetUser(-1);
    record.secondCompare->SetVisible(false);
    ReleaseIdlePanelRecord(record);
}

// --- Per tick --------------------------------------------------------------------------------

void KyLockboxLevelMenu::OnUserLeft(int32_t user)
{
    // Needed before the array writes below, which index by user without further tests.
    if (user < 0 || user > 3)
        return;
    LeaveLicenseTerminal(user);
    CloseSetupPanel(user);
    CloseSecondSetupPanel(user);
    CloseThirdSetupPanel(user);
    ClosePlayerInfoPanel(user);
    CloseSecondShopComparePanel(user);
    // The record is looked up afresh, since one of the closes above may already have released it.
    // CloseShopComparePanel cannot be used, because it would wait for the animation.
    if (const int32_t index = GetPanelRecordIndex(user); index >= 0 && IsShown(m_panels[index].compare))
    {
        // Gone, he buys nothing more: his card closes even mid-animation.
        m_panels[index].compare->SetVisible(false);
        ReleaseIdlePanelRecord(m_panels[index]);
    }
    m_userRecords[user].compareRefreshPending = false;
    using namespace KyLockboxLevelMenuDefs;
    // Clears these four zone bits and keeps the others in the mask. Left set, they would make the
    // next player in this seat seem to stand in zones he never entered.
    m_zoneMasks[user] &= ~((1u << kZoneExit) | (1u << kZoneSetup) | (1u << kZoneShopIcons) | (1u << kZoneLicense));
    m_userRecords[user].controlsShopItem = false;
}

// Runs each record through the same order: drop a departed user, update his setup panels, then
// place what is left. The two middle steps can free the record, which is why the user is tested
// again after each.
void KyLockboxLevelMenu::UpdateUserPanels(float)
{
    KyGameUserManagerBase* users = GetUserManager();
    for (PanelRecord& record : m_panels)
    {
        if (record.user >= 0 && users != nullptr && users->GetActiveGameUser(record.user) == nullptr)
            OnUserLeft(record.user);
        if (record.user >= 0)
            UpdateSetupPanels(record);
        // A record can have a user and no slot yet; placing it would aim its panels at slot -1.
        if (record.user < 0 || record.slot < 0)
            continue;
        const Math::KyVector3 target = PanelPlace(record);
        for (KyMenuItem* item : RecordItems(record))
        {
            if (item == nullptr)
                continue;
            Math::KyVector3 at = item->GetPosition();
            // Moves x by a fixed share of the remaining distance on each call, whatever time has
            // passed, so the panel slows as it arrives. The height is set outright.
            at.x += (target.x - at.x) * kPanelSlide;
            at.y = ItemPlace(record, item, target).y;
            item->SetPositionXYZ(at);
            // The licence status lies on its card's band, over the card.
            item->SetDepth(record.slot + kPanelDepth + (item == record.licenseStatus ? 1 : 0));
        }
        LogCardFigures(record);
        // The offer card counts the coins picked up in the level too.
        if (record.compare != nullptr)
            record.compare->SetCurrencyDelta(int64_t(std::min<uint64_t>(m_levelCurrency, INT64_MAX)));
        // Brings the status back to the record's user if it was left showing someone else.
        if (IsShown(record.licenseStatus) && record.licenseStatus->GetUser() != record.user)
            record.licenseStatus->SetUser(record.user);
    }
}

// Writes a line only when a figure changes, which keeps a per-tick call from filling the log. The
// last figures live in the record and are reset by OpenPlayerInfoPanel.
void KyLockboxLevelMenu::LogCardFigures(PanelRecord& record)
{
    uint64_t coins = 0, second = 0;
    if (!IsShown(record.playerInfo) || !record.playerInfo->GetShownFigures(coins, second))
        return;
    if (coins == record.loggedCoins && second == record.loggedSecond)
        return;
    record.loggedCoins = coins;
    record.loggedSecond = second;
    KyLog(kLogStatus, g_logChannelDefault, "KyLockboxLevelMenu::LogCardFigures",
          "User %d's information card shows %llu coins and %llu mothership coins", record.user,
          static_cast<unsigned long long>(coins), static_cast<unsigned long long>(second));
}

// Builds one bit per player who is at the licence terminal, has his third setup panel open or is
// ready at the exit. Users 0 and 2 give 1 + 4 = 5.
void KyLockboxLevelMenu::UpdateHiddenUserHuds()
{
    KyGameUserManagerBase* users = GetUserManager();
    uint32_t mask = 0;
    // Bounded both by the user count and by 4, the size of the per-user records read in the loop.
    for (int32_t user = 0; users != nullptr && user < 4 && user < users->GetUserCount(); ++user)
    {
        const bool atTerminal = m_licenseTerminalEnabled && m_userRecords[user].usingLicenseTerminal;
        const PanelRecord* record = FindPanelRecord(user);
        const bool atSetup = record != nullptr && IsShown(record->thirdSetup);
        if (atTerminal || atSetup || (m_exitReadyUsers & (1u << user)) != 0)
            mask |= 1u << user;
    }
    // Sent when the mask changes, and again each frame until some HUD has
    // taken it: a HUD made after the change (none yet, or the level built
    // anew) still learns which players it hides.
    if (mask == m_hiddenHuds && m_hiddenHudsDelivered)
        return;
    m_hiddenHuds = mask;
    m_hiddenHudsDelivered = false;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(kMsgHiddenHuds);
        message.SetArgument<uint32_t>(mask);
        entities->SendMsgToSubscribers(message);
        // The handled flag tells whether some subscriber took the message, so it must be read
        // after the send. Without an entity manager nothing is sent and the flag stays false,
        // which leads to another try next time.
        m_hiddenHudsDelivered = message.HasFlag(KyEntityMessage::kFlagHandled);
        ++m_hiddenHudsSends;
    }
}

// --- The licence terminal's coins and rewards -------------------------------------------------

void KyLockboxLevelMenu::OnLicenseCurrencyAnimation(int32_t count, uint64_t amount, float seconds)
{
    // Set before anything is closed or opened, so code reached from here already sees the new
    // count. A count of 0 or less marks the end of the burst.
    m_licenseCoinsInFlight = count;
    if (count <= 0)
    {
        // The burst is over: the cards of players who left the terminal close.
        for (int32_t user = 0; user < 4; ++user)
        {
            const PanelRecord* record = FindPanelRecord(user);
            // Players still at the terminal keep their cards.
            if (record != nullptr && IsShown(record->playerInfo) && !m_userRecords[user].usingLicenseTerminal)
                ClosePlayerInfoPanel(user);
        }
        return;
    }
    for (int32_t user = 0; user < 4; ++user)
    {
        // This opens cards for local players alone, so a remote player normally still has no
        // record afterwards and is skipped below.
        if (FindPanelRecord(user) == nullptr)
            OpenPlayerInfoPanel(user);
        const PanelRecord* record = FindPanelRecord(user);
        const KyGameUserProfile* profile = LockboxUserProfile(GetUserManager(), user);
        if (record == nullptr || profile == nullptr || !IsShown(record->playerInfo))
            continue;
        const uint64_t now = profile->m_currency;
        // The profile already includes the amount, so the card counts up to the present balance.
        // With 500 now and 120 gained it runs from 380 to 500; with 50 now it starts at 0, as the
        // unsigned subtraction would wrap.
        record->playerInfo->AnimateCurrency(now > amount ? now - amount : 0, now, seconds, kCoinCountDelay);
    }
}

// Answers the three ids subscribed in CreatePanelItems and reports no match for others, so a
// caller can try them elsewhere.
int32_t KyLockboxLevelMenu::HandlePanelMessage(KyEntityMessage& message)
{
    if (message.GetId() == kMsgCoinRewardGiven)
    {
        const auto info = message.GetArgument<KyGameUserProfileUtils::tMothershipCoinRewardInfo>();
        if (const PanelRecord* record = FindPanelRecord(info.userIndex); record != nullptr && record->licenseStatus != nullptr)
            record->licenseStatus->OnRewardGiven(info.type, info.item);
        // The monitor shows the reward even when the winner has no panel record here.
        if (m_licenseItem != nullptr)
            m_licenseItem->ShowMonitorReward(info.userIndex, info.type, info.item);
        return kMsgResultHandled;
    }
    if (message.GetId() == kMsgInformCurrency)
    {
        // A null argument leaves the last known amount in place, and the message still counts as
        // handled.
        if (const uint64_t* currency = message.GetArgument<const uint64_t*>())
            m_levelCurrency = *currency;
        return kMsgResultHandled;
    }
    if (message.GetId() != kMsgCoinPositions)
        return kMsgResultNoMatch;
    // The coins of a licence's burst fly to each player's card.
    auto* out = message.GetArgument<Math::KyVector2*>();
    // The result field carries the caller's entry count in, and it is cut to 4. A count of 2 means
    // that only users 0 and 1 are written, so the caller's array must hold at least that many.
    const uint32_t count = std::min<uint32_t>(message.GetResult<uint32_t>(), 4);
    for (uint32_t user = 0; out != nullptr && user < count; ++user)
    {
        const PanelRecord* record = FindPanelRecord(int32_t(user));
        // A player without a visible card, or whose card has no coin position, gets (0, 0), so no
        // entry within the count is left unset.
        if (record == nullptr || !IsShown(record->playerInfo) || !CardCoinPosition(*record->playerInfo, out[user]))
            out[user] = Math::KyVector2(0.0f, 0.0f);
    }
    return kMsgResultHandled;
}

void KyLockboxLevelMenu::QueryLevelCurrency()
{
    int64_t currency = 0;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage query(kMsgQueryLevelCurrency);
        // The query carries the address of a local variable, so a subscriber must write its answer
        // during the send and may not keep the pointer. With no answer the amount is 0.
        query.SetArgument<int64_t*>(&currency);
        entities->SendMsgToSubscribers(query);
    }
    m_levelCurrency = currency > 0 ? uint64_t(currency) : 0;
}

// --- Remote profiles -------------------------------------------------------------------------

void KyLockboxLevelMenu::ListenForProfiles(bool listen)
{
    // Without the full user manager the call does nothing and the flag stays unchanged, so a later
    // call can still succeed. The flag also keeps a repeated call from adding the hook twice.
    auto* seats = dynamic_cast<KyGameUserManager*>(GetUserManager());
    if (seats == nullptr || listen == m_listeningForProfiles)
        return;
    if (listen)
        seats->GetProfileReceivedListeners().Add(&ProfileReceivedHook, this);
    else
        seats->GetProfileReceivedListeners().Remove(&ProfileReceivedHook, this);
    m_listeningForProfiles = listen;
}

// Handles remote players whose valid profile arrives while the menu is loaded; local users are
// skipped. Hearts are refreshed and the alien is dressed again, as it may have been built before
// its gear was known.
void KyLockboxLevelMenu::OnUserProfileReceived(KyGameUserBase* user)
{
    KyGameUserManagerBase* users = GetUserManager();
    if (!m_loaded || users == nullptr || user == nullptr || LockboxIsLocalGameUser(user) ||
        user->m_profile == nullptr || !user->m_profile->IsValid())
        return;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage hearts(kMsgUpdateHearts);
        entities->SendMsgToSubscribers(hearts);
    }
    // The event names a user object and not a seat, so the seat is found by comparing pointers. A
    // user in no active seat changes no alien.
    for (int32_t index = 0; index < 4; ++index)
        if (users->GetActiveGameUser(index) == user)
            if (KyEntity* alien = UserAlien(index))
                KyGameEntityUtils::ApplyEquipmentDisplay(alien, index);
}

// --- Session ids -----------------------------------------------------------------------------

void KyLockboxLevelMenu::RefreshSessionIds()
{
    // Every call gives new ids to the seats in use and drops the old ones, so ids handed out
    // earlier no longer match. Empty seats get no entry.
    m_sessionIds.clear();
    KyGameUserManagerBase* users = GetUserManager();
    for (int32_t user = 0; users != nullptr && user < 4; ++user)
    {
        if (users->GetActiveGameUser(user) == nullptr)
            continue;
        KyUuid id;
        id.Create();
        m_sessionIds[user] = id;
    }
}

bool KyLockboxLevelMenu::GetPositionTableEntry(int32_t user, KyUuid& out) const
{
    const auto found = m_sessionIds.find(user);
    // The output is written in both cases: an unknown user gets a blank id, and its validity then
    // decides the result.
    out = found != m_sessionIds.end() ? found->second : KyUuid();
    return out.IsValid();
}
