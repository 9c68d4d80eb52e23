// The lockbox level menu's train shop on screen: the slot items over the
// shop clip of "trigger_shop_icons", and which slot each alien stands at.
#include "game/menus/lockbox/KyLockboxLevelMenu.h"
#include "game/menus/lockbox/KyLockboxLevelMenu_local.h"

#include <algorithm>

#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/camera/KyGameCameraManager.h"
#include "game/components/KyGraphicComponent.h"
#include "game/menus/lockbox/KyMothershipLicenseV3MenuItem.h"
#include "game/menus/lockbox/KyShopErrorIconMenuItem.h"
#include "game/menus/lockbox/KyShopItemMenuItem.h"
#include "game/menus/lockbox/KyShopMenuItem.h"
#include "game/online/KyInformPaletteMessage.h"
#include "game/pickups/KyShopCompareMenuItem.h"

namespace
{
using namespace KyLockboxLevelMenuDefs;

// The shop item calls back through plain function pointers and an untyped object pointer. The cast
// holds only because CreateShopMenuItem stores this very menu, as a KyLockboxLevelMenu, in
// hooks.object, so the two must change together.
int32_t CanPurchaseHook(void* menu, int32_t user, int32_t slot)
{
    return static_cast<KyLockboxLevelMenu*>(menu)->CanUserPurchase(user, slot);
}

bool RequestBuyHook(void* menu, int32_t user, int32_t slot)
{
    return static_cast<KyLockboxLevelMenu*>(menu)->OnRequestBuyItemFromShop(user, slot);
}
}  // namespace

// The result says whether the shop clip was found, not whether an item was made. The item exists
// afterwards in either case, and without shop data it is set up with hooks and position but gets
// no entries here.
bool KyLockboxLevelMenu::CreateShopMenuItem()
{
    // An item left from an earlier call goes first, since overwriting m_shopItem would lose the
    // reference the menu holds on it.
    DestroyShopMenuItem();
    const ShopData* shop = FirstLocalUsersShop();
    if (shop == nullptr)
        KyLog(kLogError, g_logChannelDefault, "KyLockboxLevelMenu::CreateShopMenuItem",
              "Failed to find shop data for the first local user's node map position");
    m_shopItem = new KyShopMenuItem();
    // This is the menu's own reference; DestroyShopMenuItem gives it back with Release.
    m_shopItem->AddRef();
    KyShopMenuItem::Hooks hooks;
    hooks.object = this;
    hooks.canPurchase = &CanPurchaseHook;
    hooks.requestBuy = &RequestBuyHook;
    m_shopItem->SetHooks(hooks);
    if (shop != nullptr)
        m_shopItem->SetShopData(shop->rerollCost, shop->items);
    // The slots lie over the graphic of the shop's zone.
    KyEntity* icons = m_zoneEntities[kZoneShopIcons].Get();
    const KyGraphicComponent* graphic = icons != nullptr ? icons->GetComponent<KyGraphicComponent>() : nullptr;
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClipHandle().Get() : nullptr;
    // The origin is kept because UpdateShopSlotSelection subtracts it from each alien's position
    // before the hit test. It must stay the same point the item is placed at below. Without the
    // zone's entity it falls back to the default vector.
    m_shopOrigin = icons != nullptr ? Math::KyVector2(icons->GetPosition().x, icons->GetPosition().y) : Math::KyVector2();
    m_shopItem->SetShopClip(clip != nullptr ? KyMovieClipRef(clip->GetClip(), clip) : KyMovieClipRef());
    m_shopItem->SetPosition(m_shopOrigin.x, m_shopOrigin.y);
    return clip != nullptr;
}

void KyLockboxLevelMenu::DestroyShopMenuItem()
{
    if (m_shopItem == nullptr)
        return;
    // The member is emptied before the teardown starts, so a method of this menu reached during
    // Clear or Destroy finds null and returns early. Release comes last, as the local pointer must
    // stay valid through both calls.
    KyShopMenuItem* item = m_shopItem;
    m_shopItem = nullptr;
    item->Clear();
    item->Destroy();
    item->Release();
}

// Shows new entries and reroll cost on the existing item, so its hooks, clip and position stay.
// With no shop found, the entries on show are left alone.
void KyLockboxLevelMenu::RefreshShopMenuItem()
{
    if (m_shopItem == nullptr)
        return;
    if (const ShopData* shop = FirstLocalUsersShop())
        m_shopItem->ShowEntries(shop->items, shop->rerollCost);
}

// For each local user with an alien, either settles a pending refresh of the offer card or
// hit-tests the alien's feet and asks for control of the slot found. Both ways end in the same
// error handling, which leaves shopError for UpdateErrorIcons and remembers the refusal for the
// next pass.
void KyLockboxLevelMenu::UpdateShopSlotSelection()
{
    if (m_shopItem == nullptr)
        return;
    for (int32_t user = 0; user < 4; ++user)
    {
        UserShopRecord& record = m_userRecords[user];
        // A user skipped here keeps his record as it was, shopError included.
        const KyEntity* alien = IsLocalUser(user) ? UserAlien(user) : nullptr;
        if (alien == nullptr)
            continue;
        // For both values -1 means none; a slot of 0 is a real slot.
        int32_t slot = -1;
        int32_t error = -1;
        if (record.compareRefreshPending)
        {
            // The offer card shows the controlled slot anew once its
            // animation is over; no new slot is asked for meanwhile.
            const PanelRecord* panels = FindPanelRecord(user);
            // Leaving here also skips the error handling below, so an earlier refusal and its card
            // stay until the animation ends.
            if (panels != nullptr && panels->compare != nullptr && panels->compare->IsPickAnimationPlaying())
                continue;
            // Clearing the flag makes this branch run once per refresh; the next pass goes back to
            // hit testing.
            record.compareRefreshPending = false;
            uint64_t cost = 0;
            const int32_t controlled = record.controlledSlot;
            const ShopItem* entry = m_shopItem->GetSlotEntry(GetUserShopSlot(user), cost);
            // CanUserPurchase returns 0 when the purchase is allowed and a reason code otherwise.
            // The reroll slot is exempt from the entry test, so it can reopen the card with no
            // entry behind it.
            if (controlled != -1 && CanUserPurchase(user, controlled) == 0 &&
                (controlled == kRerollSlot || (entry != nullptr && !entry->IsSoldOut())))
                OpenShopComparePanel(user);
            else
                CloseShopComparePanel(user);
        }
        else
        {
            // The alien's feet in the shop clip's pixels.
            const Math::KyVector2 point(
                (alien->GetPosition().x - m_shopOrigin.x) / KyGameCameraManager::kPixelToWorld,
                (alien->GetPosition().y - m_shopOrigin.y) / KyGameCameraManager::kPixelToWorld);
            // The point is the offset from the origin divided by the world size of a pixel. With
            // an origin x of 100, an alien at x 160 and a scale of 0.5, the point's x is (160 -
            // 100) / 0.5 = 120.
            slot = CanActivateLockboxLevelItem(user) ? m_shopItem->HitTestSlot(point) : -1;
            const int32_t code = CanUserPurchase(user, slot);
            if (code != 0 || IsSetupPanelShown(user))
            {
                // Control is given up once: after requestedSlot becomes -1, later passes with the
                // same refusal send nothing more.
                if (record.requestedSlot != -1)
                {
                    record.requestedSlot = -1;
                    RequestControlShopItem(user, -1);
                }
                // A refusal is reported only for a real slot and only while the user controls
                // none. An open setup panel by itself withdraws the request but gives no error.
                if (slot >= 0 && record.controlledSlot == -1 && code != 0)
                    error = code;
            }
            else if (slot != record.requestedSlot)
            {
                // Requests go out on change only. An alien standing on slot 2 for ten passes sends
                // one request, and stepping off sends one more with -1 if that slot value passes
                // the purchase check.
                record.requestedSlot = slot;
                RequestControlShopItem(user, slot);
            }
            if (error == -1 && record.requestedSlot != -1)
            {
                // The wish for a slot held by someone else is reported but not withdrawn, so the
                // error goes away by itself on a later pass once the holder has left.
                const int32_t holder = m_shopItem->GetSlotFocusUser(record.requestedSlot);
                if (holder != -1 && holder != user)
                {
                    error = kErrorSlotHeldByOther;
                    slot = record.requestedSlot;
                }
            }
        }
        // The log is written when the slot or the reason changes, not on every pass. The
        // comparison needs the previous pass's values, so refusedSlot and refusedError may be
        // updated only at the end of the loop.
        if (error != -1 && (error != record.refusedError || slot != record.refusedSlot))
        {
            const KyShopItemMenuItem* sign = m_shopItem->GetSlotItem(slot);
            const KyGameUserProfile* profile = LockboxUserProfile(GetUserManager(), user);
            KyLog(kLogStatus, g_logChannelDefault, "KyLockboxLevelMenu::UpdateShopSlotSelection",
                  "Lockbox shop slot %d refuses user %d for reason %d: price %llu, the user has %llu", slot, user,
                  error, static_cast<unsigned long long>(sign != nullptr ? sign->GetPrice() : 0u),
                  static_cast<unsigned long long>(profile != nullptr ? profile->m_currency : 0u));
        }
        record.shopError = error;
        // Why the slot cannot be bought shows on the second card beside
        // the player (the sign over his alien: UpdateErrorIcons).
        if (error == -1)
            CloseSecondShopComparePanel(user);
        else if (slot != record.refusedSlot || error != record.refusedError || !IsSecondCompareShown(user))
            OpenSecondShopComparePanel(user, slot, error);
        // With no error both values return to -1, so stepping off a slot and back onto it counts
        // as a new refusal.
        record.refusedSlot = error == -1 ? -1 : slot;
        record.refusedError = error;
    }
}

void KyLockboxLevelMenu::PlayPurchasedFlash(int32_t user, int32_t slot)
{
    if (m_shopItem == nullptr || GetUserManager() == nullptr)
        return;
    if (KyEntity* icons = m_zoneEntities[kZoneShopIcons].Get())
        if (const KyGraphicComponent* graphic = icons->GetComponent<KyGraphicComponent>())
            if (KyMovieClipObject* clip = graphic->GetClipHandle().Get())
                KyMovieClipRef(clip->GetClip(), clip).GetChild("shop_item0").GetChild("purchased_flash").GotoAndPlay(1);
    // The slot's flash is coloured by the user's equipped palette, which the lookup writes into
    // this handle. It needs the user manager, hence the early return above.
    KyPaletteHandle palette;
    KyGameUserProfileUtils::GetEquippedPaletteHandleForUser(palette, GetUserManager(), user);
    m_shopItem->PlaySlotPurchasedFlash(slot, palette.groupHash, palette.paletteHash);
}

// --- Prompts and error signs over the aliens -------------------------------------------------

void KyLockboxLevelMenu::CreateLevelItems()
{
    // Prompts are made here for all four users and start hidden; UpdateInteractionPrompts places
    // and shows them. The error icons are made later, by UpdateErrorIcons, when first needed.
    DestroyLevelItems();
    for (int32_t user = 0; user < 4; ++user)
    {
        auto* prompt = new KyMenuItemButtonHelp(KyInputActionNames::kInteract, 0, nullptr, nullptr);
        prompt->SetPosition(200.0f, 200.0f);
        prompt->SetVisible(false);
        prompt->SetOnlyWhenMenuOnTop(false);
        // What the button does stands beside it, small (the terminal's
        // points say it; elsewhere the button stands alone).
        if (KyMenuItemLabel* label = prompt->GetLabel())
            label->SetScale(kPromptTextScale, kPromptTextScale);
        if (KyButtonHelp* glyph = prompt->GetGlyph())
            glyph->SetUser(user);
        AddItem(prompt);
        m_prompts[user] = prompt;
    }
}

void KyLockboxLevelMenu::DestroyLevelItems()
{
    for (int32_t user = 0; user < 4; ++user)
    {
        if (m_prompts[user] != nullptr)
            DestroyItem(m_prompts[user]);
        if (m_errorIcons[user] != nullptr)
            DestroyItem(m_errorIcons[user]);
        m_prompts[user] = nullptr;
        // The remembered key must go with its prompt. Otherwise a new prompt's key would compare
        // equal to the old one in UpdateInteractionPrompts and its text would never be set.
        m_promptKeys[user] = nullptr;
        m_errorIcons[user] = nullptr;
    }
}

namespace
{
Math::KyVector3 AlienOnScreen(KyEntity& alien)
{
    Math::KyVector3 screen;
    KyGameEntityUtils::ProjectToScreen(screen, alien.GetWorldPosition());
    return screen;
}
}  // namespace

// Decides for each user whether a prompt is wanted, which text it carries and where it stands. The
// terminal's cases come after the general ones because they override the offset and the key.
void KyLockboxLevelMenu::UpdateInteractionPrompts()
{
    for (int32_t user = 0; user < 4; ++user)
    {
        UserShopRecord& record = m_userRecords[user];
        KyMenuItemButtonHelp* prompt = m_prompts[user];
        KyEntity* alien = UserAlien(user);
        if (prompt == nullptr || alien == nullptr || !IsLocalUser(user))
        {
            if (prompt != nullptr)
                prompt->SetVisible(false);
            record.holdPrompt = false;
            continue;
        }
        // One bit per user: for user 2 the test is against 4, so a mask of 5 means users 0 and 2
        // are ready.
        const bool exitReady = (m_exitReadyUsers & (1u << user)) != 0;
        const bool atExit = IsUserInZone(user, kZoneExit) && !exitReady && !m_licenseTerminalEnabled;
        bool wanted = atExit || IsUserInZone(user, kZoneSetup) || record.controlsShopItem;
        float offset = IsUserInZone(user, kZoneShopIcons) ? 0.0f : kPromptOffset;
        // At the terminal the prompt says what Interact does there.
        const char* key = nullptr;
        bool atTerminalPoint = false;
        if (m_licenseTerminalEnabled && m_licenseItem != nullptr)
        {
            // At the terminal: its points while it can be used, or the
            // terminal itself to walk up to.
            const bool atPurchase = IsUserInZone(user, kZonePurchaseCoin) && m_licenseItem->CanUserPurchase(user);
            const bool atMission = IsUserInZone(user, kZoneExitToMission) && m_licenseItem->AcceptsInput();
            if (record.usingLicenseTerminal && (atPurchase || atMission) && !IsLicenseUserReady(user))
            {
                wanted = true;
                offset = kLicensePromptOffset;
                // If both points apply at once, buying the licence wins.
                key = atPurchase ? kPromptBuyLicence : kPromptStartMission;
                atTerminalPoint = true;
            }
            else if (!record.usingLicenseTerminal && IsUserInZone(user, kZoneLicense) && !exitReady)
            {
                wanted = true;
                key = kPromptUseTerminal;
            }
        }
        // The keys are compared as pointers, not as text, which works because they come from the
        // shared constants. The label is touched only when the key changes.
        if (key != m_promptKeys[user])
        {
            m_promptKeys[user] = key;
            if (key != nullptr)
                prompt->SetTextKey(key);
            else
                prompt->SetText("");
        }
        prompt->SetMaxWidth(atTerminalPoint ? kLicensePromptLabelWidth : 0.0f);
        // This gate applies to every reason gathered above, the terminal's included.
        wanted = wanted && CanActivateLockboxLevelItem(user);
        const Math::KyVector3 screen = AlienOnScreen(*alien);
        // At the terminal's points the prompt stands centred on the kiosk's
        // panel, whichever point the player is at (on the player without one).
        float x = screen.x;
        if (KyMenuItemLabel* label = prompt->GetLabel(); atTerminalPoint && label != nullptr)
        {
            if (KyEntity* kiosk = m_licenseKiosk.Get())
                x = AlienOnScreen(*kiosk).x;
            // Moves the prompt left by half its full width so that glyph and label are centred
            // together. With a spacing of 40, a label of 160 and a kiosk at 500, x becomes 400.
            // The drawn width depends on the text and maximum width, so both are set earlier.
            x -= 0.5f * (prompt->GetGlyphSpacing() + label->GetDrawnWidth());
        }
        float y = screen.y + offset;
        // The prompt to walk up to the terminal stands over the kiosk, clear
        // of its screen.
        float kiosk[4] = {};
        // The smaller y wins: with y at 300, a box value of 280 and a gap of 20, the prompt goes
        // to 260. If y is already smaller than that, it stays.
        if (key == kPromptUseTerminal && GetLicenseKioskScreenBox(kiosk))
            y = std::min(y, kiosk[2] - kPromptAboveKiosk);
        prompt->SetPosition(x, y);
        prompt->ResetInterpolation();
        prompt->SetVisible(wanted && !IsSetupPanelShown(user));
        // Set only while the user controls the shop's reroll slot; every other slot leaves it
        // false.
        record.holdPrompt = record.controlsShopItem && m_shopItem != nullptr && m_shopItem->GetUserSlot(user) == kRerollSlot;
    }
}

// Turns the shopError left by UpdateShopSlotSelection into a sign over the alien. Run before that
// method, it would show the previous pass's result.
void KyLockboxLevelMenu::UpdateErrorIcons()
{
    for (int32_t user = 0; user < 4; ++user)
    {
        const int32_t error = m_userRecords[user].shopError;
        // A reference to the array element, so creating or clearing the icon below changes
        // m_errorIcons itself.
        KyShopErrorIconMenuItem*& icon = m_errorIcons[user];
        if (error == -1)
        {
            if (icon != nullptr)
                DestroyItem(icon);
            icon = nullptr;
            continue;
        }
        if (icon == nullptr)
        {
            icon = new KyShopErrorIconMenuItem();
            AddItem(icon);
        }
        if (icon->GetError() != error)
            icon->SetError(error);
        // Without an alien the icon is hidden but kept, since the user's shopError also stays in
        // place while his alien is gone.
        if (KyEntity* alien = UserAlien(user))
        {
            const Math::KyVector3 screen = AlienOnScreen(*alien);
            icon->SetPosition(screen.x, screen.y);
            icon->ResetInterpolation();
            icon->SetVisible(true);
        }
        else
            icon->SetVisible(false);
    }
}
