#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyStringFixed.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuHoldProgress.h"
#include "engine/ui/KyMenuItem.h"
#include "game/menus/setup/KyCurrencyCounter.h"
#include "game/profile/KyInventoryItem.h"

class IBaseState;
class KyArmoryLibrary;
class KyLootDataManager;
class KyMenuItemLabel;
class KyMenuItemMarqueeLabel;
class KyStatModifierDataManager;
struct KyGunDamageBonuses;
struct KyGunRateBonuses;
struct KyStatModifier;
class KyGameUserManagerBase;
class KyInventory;
class KyConfirmSellMenuItem;
class KyItemCardMenuItem;
class KyMenuItemButtonHelp;
class KyMenuItemImage;
class KyPlayerSetupSellButton;
class KyPlayerSetupEquipmentMenuItem;
class KyPlayerSetupGridEntryMenuItem;
class KyPlayerSetupGridMenuItem;
class KyPlayerSetupModifierSummaryMenuItem;
class KyProfileStatsMenuItem;
class KyPlayerSetupDuvevMenuItem;
class KyMovieClipObject;
class KyScreenFontRenderDelegate;
class KyStateStack;
struct KyGameUserProfile;

// One user's panel of the screens between missions: the player card of clip
// "ui.playersetup" with the user's name, the ready and away badges and the
// empty slot's text, and a state machine of fifteen named states that decides
// what the panel shows and what each input of its user does: choosing a gear
// slot, editing the item in it, the statistics page, ready, the lockbox and
// the relic choice. The setup panel (start mode 0) and the lockbox panel
// (start mode 2) stand on the player setup screen; start mode 1 serves the
// lockbox level and the relic choice screens. A local user's panel tells the
// peers its state and cursor (message 126) at most every 0.5 s; a remote
// user's panel follows those messages. Game thread only.
class KyPlayerSetupMenuItem : public KyMenuItem
{
public:
    class BaseState;
    class NoUserState;
    class ReadyState;
    class PreLockboxState;
    class LockboxState;
    class PostLockboxState;
    class AwayState;
    class ChooseRelicState;
    class EndChooseRelicState;
    class PreSelectEquipmentStateV2;
    class SelectEquipmentStateV2;
    class FlashSelectedIconStateV2;
    class EditItemStateV2;
    class EndEditItemStateV2;
    class ShowStatsStateV2;
    class EndEditSecondaryGunAfterChooseRelicStateV2;

    static constexpr const char* kClipName = "ui.playersetup";
    static constexpr const char* kCardLabel = "card";
    static constexpr int32_t kStartSetup = 0;
    static constexpr int32_t kStartLockboxLevel = 1;
    static constexpr int32_t kStartLockbox = 2;

    // The states, in the order the panel registers them.
    static constexpr const char* kStateNoUser = "NoUser";
    static constexpr const char* kStateReady = "Ready";
    static constexpr const char* kStatePreLockbox = "PreLockbox";
    static constexpr const char* kStateLockbox = "Lockbox";
    static constexpr const char* kStatePostLockbox = "PostLockbox";
    static constexpr const char* kStateAway = "AwayState";
    static constexpr const char* kStateChooseRelic = "ChooseRelic";
    static constexpr const char* kStateEndChooseRelic = "EndChooseRelic";
    static constexpr const char* kStatePreSelectEquipment = "PreSelectEquipment";
    static constexpr const char* kStateSelectEquipment = "SelectEquipment";
    static constexpr const char* kStateFlashSelectedIcon = "FlashSelectedIcon";
    static constexpr const char* kStateEditItem = "EditItem";
    static constexpr const char* kStateEndEditItem = "EndEditItem";
    static constexpr const char* kStateShowStats = "ShowStats";
    static constexpr const char* kStateEndEditSecondaryGun = "EndEditSecondaryGunAfterChooseRelic";
    static constexpr int32_t kStateCount = 15;
    static const char* const kStateNames[kStateCount];

    // Gear slots, also the edit kinds of the item editor; 7 is the ready button.
    enum Slot : int32_t
    {
        kSlotHat = 0,
        kSlotGun,
        kSlotPalette,
        kSlotBoost0,
        kSlotBoost1,
        kSlotRelic,
        kSlotSecondaryGun,
        kSlotReady,
        kSlotCount = 7,
    };

    // Menu sounds the panel plays.
    static constexpr int32_t kSoundNavigate = 0;
    static constexpr int32_t kSoundSelect = 5;
    static constexpr int32_t kSoundBack = 6;
    static constexpr int32_t kSoundCannot = 7;

    // The item list each gear slot edits (0 hats, 1 guns, 2 palettes, 3
    // boosts, 4 relics) and the item kind whose new marks viewing it clears.
    static constexpr int32_t kListOfSlot[kSlotCount] = {0, 1, 2, 3, 3, 4, 1};
    static constexpr int32_t kViewedKindOfSlot[kSlotCount] = {0, 1, 2, 3, 3, 4, 4};
    // The gear clip of the "fullgear" layout that shows each slot's item.
    static constexpr const char* kGearClipOfSlot[kSlotCount] = {"gear5", "gear0", "gear6", "gear3",
                                                                "gear4", "gear1", "gear2"};
    // The gear labels, on the layout's "line0"-"line5"; line 3 names the
    // relic, or the second gun while the cursor is on it.
    static constexpr int32_t kGearLineCount = 6;
    static constexpr const char* kGearLineKeys[kGearLineCount] = {"ksiWeapon", "ksiBoost1",  "ksiHat",
                                                                  "ksiMutation", "ksiBoost2", "ksiPalette"};

    // Message 126: a panel's state for the peers.
    static constexpr uint8_t kStateMessageType = 126;
    static constexpr uint32_t kStateMessageSize = 40;
    static constexpr float kBroadcastSeconds = 0.5f;
    // Entries of the item list whose marks a state message carries.
    static constexpr int32_t kMarkWindow = 64;
    // Play mode 1: a user idle this long is readied.
    static constexpr float kIdleSeconds = 90.0f;
    static constexpr const char* kSpecialistRelic = "specialist";

    // One row of the item list of an editor or of the lockbox.
    struct ListEntry
    {
        KyInventoryItem item;
        int32_t container = 0;
        uint8_t flags = 0;
    };
    // Entry flags.
    static constexpr uint8_t kEntryMatchesGun = 0x01;
    static constexpr uint8_t kEntryLocked = 0x02;
    static constexpr uint8_t kEntrySelectable = 0x04;
    static constexpr uint8_t kEntryBuilt = 0x08;
    static constexpr uint8_t kEntrySpecialLoot = 0x10;
    // Columns of the item list's rows.
    static constexpr int32_t kListColumns = 4;

    explicit KyPlayerSetupMenuItem(int32_t startMode, KyGameUserManagerBase* users = nullptr);
    ~KyPlayerSetupMenuItem() override;
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    void Destroy() override;
    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;

    // Input of the panel's own user goes to the current state.
    bool OnAcceptSelection(int32_t user) override;
    bool OnBack(int32_t user) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    bool OnRPadLeft(int32_t user) override;
    bool OnHoldRPadUpComplete(int32_t user) override;
    bool OnHoldRPadUpReleased(int32_t user) override;
    bool OnLeftBumper(int32_t user) override;
    bool OnRightBumper(int32_t user) override;
    bool OnLeftTrigger(int32_t user) override;
    bool OnRightTrigger(int32_t user) override;
    bool OnScroll(int32_t user, float amount) override;

    int32_t GetStartMode() const { return m_startMode; }
    // 0 player setup, 1 lockbox level, 2 relic choice.
    void SetPanelMode(int32_t mode) { m_panelMode = mode; }
    int32_t GetPanelMode() const { return m_panelMode; }
    void SetUserManager(KyGameUserManagerBase* users)
    {
        m_users = users;
        m_holdMeter.Init(users);
    }
    KyGameUserManagerBase* GetUserManager() const { return m_users; }
    // -1: no user (the panel shows its empty text).
    void SetUser(int32_t user);
    void ClearUser();
    int32_t GetUserIndex() const { return m_user; }
    // The bound user's loaded profile, else null.
    KyGameUserProfile* GetProfile() const;
    // The bound user plays on another machine.
    bool IsRemoteUser() const;
    void SetUserName(const char* name);
    const char* GetUserName() const { return m_userName.CStr(); }
    // 1 entered from any screen but the node map, 0 from the node map, 2 the
    // lockbox level; handed to the states' back.
    void SetNotFromNodeMap(int32_t value) { m_notFromNodeMap = value; }
    int32_t GetNotFromNodeMap() const { return m_notFromNodeMap; }
    // A remote user on another screen or busy.
    void SetAway(bool away);
    bool IsAway() const { return m_away; }
    // The screen takes input: gates leaving "PreSelectEquipment" and the idle rule.
    void SetScreenActive(bool active) { m_screenActive = active; }
    bool IsScreenActive() const { return m_screenActive; }
    // The ready badge; it also blocks navigation.
    void SetReadyMark(bool ready);
    bool HasReadyMark() const { return m_readyMark; }
    // What an empty panel shows: "none" or "standby" (another machine's user may come).
    void SetEmptyText(const char* key);
    const char* GetEmptyText() const { return m_emptyText.CStr(); }
    // --- The user's alien (setup and character panels) ---
    // The card draws the alien at its "duvev" place; it shows while this
    // allows it (from the start on a setup panel, on a character panel once
    // its owner asks), the panel has a user, is shown, its state draws the
    // card and no item grid fills the card.
    void SetDuvevVisible(bool shown);
    bool IsDuvevVisible() const { return m_duvevAllowed; }
    KyPlayerSetupDuvevMenuItem* GetDuvev() const { return m_duvev; }
    // Lets the alien fire while a gun slot is edited.
    void SetPreviewShootingEnabled(bool enabled) { m_previewShooting = enabled; }
    bool IsPreviewShootingEnabled() const { return m_previewShooting; }
    // A hat, gun or palette on the alien (null: none of the three); a
    // palette becomes the panel's drawing palette, and on user 0's panel in
    // play mode 1 it goes to the trade-show lights.
    void ShowItemOnDuvev(const KyInventoryItem* item);
    void ShowEquippedHat();
    void ShowEquippedGun();
    void ShowEquippedPalette();
    // A character panel's user plays in the level: a hat, gun or palette goes
    // on his player character too (other panels change nothing).
    void ApplyItemToPlayerCharacter(const KyInventoryItem* item);
    // The palette pushed around the panel's drawing (0, 0: none).
    uint32_t GetPaletteGroup() const { return m_palette[0]; }
    uint32_t GetPaletteHash() const { return m_palette[1]; }
    // The stat modifiers the alien plays with: the loadout's, with a gun
    // under the list cursor in the equipped gun's place.
    void CollectPreviewStats(std::vector<KyStatModifier>& out) const;
    // 0: after a relic choice go on to "SelectEquipment"; 1: to "EndChooseRelic".
    void SetRelicChoiceExit(int32_t exit) { m_relicChoiceExit = exit; }
    int32_t GetRelicChoiceExit() const { return m_relicChoiceExit; }

    // --- The state machine ---
    // Queued for the next update (a state never changes it at once).
    void ChangeState(const char* name);
    // The current state's name, null before the first update.
    const char* GetStateName() const;
    bool IsInState(const char* name) const;
    bool IsReady() const { return IsInState(kStateReady); }
    bool IsInEndChooseRelic() const { return IsInState(kStateEndChooseRelic); }
    IBaseState* FindState(const char* name) const;
    // The relic choice's cursor and commitment, answered by the current state
    // (the relic choice); -1 and nothing in the other states.
    int32_t GetSelection() const;
    void SetSelection(int32_t index);
    void CommitChoice();
    // The relic chooser's ready mark (the relic choice screen's ready timer).
    void SetReadyButton(bool shown, bool ready);
    template <typename T>
    T* GetState(const char* name) const
    {
        return dynamic_cast<T*>(FindState(name));
    }
    void EnterLockbox();
    void FinishLockbox();
    bool CanLeaveLockbox(int32_t value) const;
    // An opened lockbox moved an item (as it stood in the source list) into
    // the target list under the id `data`; in "Lockbox" the shown entry
    // follows it. Lists: the user's inventory or one of his lockbox lists.
    void ForwardLockboxReveal(const KyInventory* source, const KyInventoryItem& item, const KyInventory* target,
                              int32_t data);

    // --- Peers ---
    // A state message goes out on a later update (never for a remote user).
    void RequestStateBroadcast();
    bool IsBroadcastRequested() const { return m_broadcastRequested; }
    // A peer's message 126 for this panel's user (whole message, header
    // first): the panel changes to the named state, which applies the rest.
    // False when it was not taken.
    bool OnInformUserState(const uint8_t* message, uint32_t size);
    uint32_t GetReceivedStateCount() const { return m_receivedStates; }
    uint32_t GetSentStateCount() const { return m_sentStates; }
    // Little-endian words of the message.
    static uint32_t ReadWord(const uint8_t* at);
    static void WriteWord(uint8_t* at, uint32_t value);
    // The message the panel would send now (header, user and the state's part).
    bool BuildStateMessage(uint8_t (&message)[kStateMessageSize]) const;

    // --- Equipment ---
    void EquipItem(const KyInventoryItem* item, int32_t boostSlot, bool markChanged);
    // Makes the gun the secondary gun; the equipped primary gun swaps roles.
    void ChooseSecondaryGun(const KyInventoryItem* gun);
    void SetSecondaryGun(int32_t gunId);
    int32_t GetSecondaryGunId() const;
    // The item in a gear slot (0-6), null when empty or not owned.
    const KyInventoryItem* GetEquippedItem(int32_t slot) const;
    bool ClearEquippedSaleMarks();
    void ClearRelicRewardPending();
    void ToggleItemFavorite(int32_t itemId);
    // False (sound 7 when refused) when the mark cannot change.
    bool ToggleSaleMark(int32_t itemId, bool* newValue);
    bool IsBoostSlotLocked(int32_t slot) const;
    bool IsRelicSlotLocked() const;
    // The secondary gun's slot shows while the relic "specialist" is equipped.
    bool HasSecondaryGunSlot() const;
    int32_t CountOwnedGuns() const;
    void RefreshEquipment();
    void SetSlotHighlight(int32_t slot, bool on);
    bool IsSlotHighlighted(int32_t slot) const { return slot >= 0 && slot < kSlotCount && m_slotHighlight[slot]; }
    void SetSlotIconShown(int32_t slot, bool shown);
    bool IsSlotIconShown(int32_t slot) const;
    // Where the gear page draws a slot (0-6) or the ready button (7), in the
    // card's units; a slot it does not draw is not shown.
    struct GearPlace
    {
        float x = 0.0f;
        float y = 0.0f;
        bool shown = false;
    };
    void GetGearPlaces(GearPlace (&places)[kSlotReady + 1]) const;
    void SetReadyButtonHighlight(bool on) { m_readyHighlight = on; }
    bool IsReadyButtonHighlighted() const { return m_readyHighlight; }
    // The item cards: card A (the item, compared with what is worn when
    // compare is set) or, for a relic, card B; null hides both. A card shows
    // only while the layout gives it a place ("itemcard0" / "itemcard1").
    void UpdateItemCards(const KyInventoryItem* item, int32_t boostIndex, bool compare);
    int32_t GetShownItemId() const { return m_shownItemId; }
    // 0 card A, 1 card B.
    KyItemCardMenuItem* GetItemCard(int32_t index) const { return index == 0 || index == 1 ? m_itemCards[index] : nullptr; }
    // The editor's pair: the worn item of the kind on card B (equip mode 1,
    // 2 for the secondary gun) and the item under the cursor on card A with
    // its change of damage per second; the change also shows on "dps2".
    void UpdateEditorCards(const KyInventoryItem* selected, int32_t kind);
    // The change of damage per second the cursor's item would make ("dps2").
    void SetDpsDelta(int32_t delta) { m_dpsDelta = delta; }
    void ClearDpsDelta() { m_dpsDelta = 0; }
    int32_t GetDpsDelta() const { return m_dpsDelta; }
    void UpdateDpsDisplay();
    // Finds the per-frame places of the frame shown.
    void BindLayoutPlaces();
    // The card's "currency" counter: bound again on each layout switch, it
    // shows the profile's two balances (0 without a profile).
    const KyCurrencyCounter& GetCurrencyCounter() const { return m_currencyCounter; }
    void RefreshCurrencyCounter();
    void SetPriceDelta(int32_t delta) { m_priceDelta = delta; }
    int32_t GetPriceDelta() const { return m_priceDelta; }
    void MarkViewedKind(int32_t kind);
    bool IsViewedKind(int32_t kind) const { return kind >= 0 && kind < 9 && m_viewedKinds[kind]; }
    void ClearViewedNewMarkers();

    // --- Selling ---
    // Opens the confirm-sale item over the user's items marked for sale (on
    // a lockbox panel only those of the lockbox list); false when none is
    // marked or it is already open. The sale runs while the hold goes on.
    bool OpenConfirmSell();
    KyConfirmSellMenuItem* GetConfirmSell() const { return m_confirmSell; }
    // The editor's sell row: what the marked items fetch and the hold that
    // sells them; shown while the editor can sell and something is marked.
    KyPlayerSetupSellButton* GetSellButton() const { return m_sellButton; }
    // The sell button takes the grid's focus (its cursor unlit), or gives it back.
    void SetSellButtonFocus(bool focused);
    bool IsSellButtonShown() const;
    bool IsSellButtonFocused() const;
    // Menu points: over the shown sell button; a press there focuses it; a
    // click also accepts through the current state (its answer).
    bool IsPointOnSellButton(const Math::KyVector2& point) const;
    bool PressSellButton(const Math::KyVector2& point);
    bool ClickSellButton(const Math::KyVector2& point);
    // After a sale (the panel).
    KyCallbackList<KyPlayerSetupMenuItem*>& GetItemsSoldEvent() { return m_itemsSoldEvent; }
    uint32_t GetSaleCount() const { return m_sales; }

    // --- The item list of an editor ---
    // The list is shown and browsed on the panel's loot grid (clip
    // "ui.lootgrid"), seen while an editor or the lockbox is open; without
    // the clip there is no grid and the cursor stays where it is put.
    // Fills the list with the user's items of list 0 hats, 1 guns, 2
    // palettes, 3 boosts (sub-list: the boost slot), 4 relics; the cursor goes
    // to the equipped item (the secondary gun with the flag).
    void FillGrid(int32_t list, int32_t subList, bool secondary);
    void ClearGrid();
    const std::vector<ListEntry>& GetListEntries() const { return m_list; }
    int32_t GetListSelection() const { return m_listSelection; }
    bool SelectListEntry(int32_t index);
    const ListEntry* GetSelectedEntry() const;
    // Moves the cursor (0 up, 1 down, 2 left, 3 right); false when it cannot.
    bool NavigateList(int32_t direction);
    bool IsListCursorOnLastRow() const;
    void SetListEntryMarks(int32_t index, uint8_t flagMask, bool on);

    // The lockbox list: the last mission's loot of the four containers.
    void ShowInventoryList();
    static constexpr size_t kMinRelicRows = 9;

    // --- Sort keys of the lists (ascending: better items first) ---
    struct SortContext;
    static uint32_t GetModifierSortValue(const KyStatModifierDataManager* stats, const KyStatModifier& modifier);
    // 0 without the armory or the stat store.
    static uint32_t GetItemSortKey(const KyArmoryLibrary* armory, const KyStatModifierDataManager* stats,
                                   const KyInventoryItem& item);
    static uint64_t GetInventorySortKey(const KyArmoryLibrary* armory, const KyStatModifierDataManager* stats,
                                        const KyLootDataManager* loot, const KyInventoryItem& item);

    // --- Gun DPS ---
    // The loadout's modifiers on the shot and the gun (accuracy, shots per
    // second and reload speed count the other way).
    static void SplitGunStatDeltas(const std::vector<KyStatModifier>& list, const KyStatModifierDataManager* stats,
                                   KyGunDamageBonuses& shot, KyGunRateBonuses& gun);
    // The DPS shown: scaled, to the nearest whole number, 0-999.
    static int32_t ToShownDps(float dps, float multiplier);
    // The list with the candidate in its place: the modifiers of the item
    // worn there (a hat, gun, boost of the slot or relic) taken out, the
    // candidate's added.
    static void SwapInCandidateStats(const KyGameUserProfile& profile, const KyInventoryItem& candidate,
                                     int32_t boostSlot, std::vector<KyStatModifier>& list);
    // The user's gun (or the candidate) with the loadout's modifiers of the
    // listed stats, the candidate in its place; 0 without a gun.
    static int32_t ComputeGunDps(KyGameUserManagerBase* users, int32_t user, const std::vector<uint32_t>& statIds,
                                 const KyInventoryItem* candidate, int32_t boostSlot);

    // --- Display ---
    // The per-frame prompts: the buy label, the ready line (with its no-boost
    // and no-relic warnings), the editor's favourite and mark-for-sale
    // prompts with the hold meter that fills the sell button's ring, the
    // alien, and on the lockbox panel the capacity warning.
    void UpdatePrompts(float dt);
    KyMenuItemLabel* GetBuyLabel() const { return m_buyLabel; }
    KyMenuItemButtonHelp* GetFavoritePrompt() const { return m_favoritePrompt; }
    KyMenuItemButtonHelp* GetMarkForSalePrompt() const { return m_sellPrompt; }
    KyMenuItemButtonHelp* GetSelectPrompt() const { return m_selectPrompt; }
    KyMenuItemButtonHelp* GetJoinPrompt() const { return m_joinPrompt; }
    KyMenuItemButtonHelp* GetBumperPrompt(int32_t side) const { return side == 0 ? m_leftBumper : m_rightBumper; }
    KyMenuItemMarqueeLabel* GetNameLabel() const { return m_nameLabel; }
    KyMenuItemButtonHelp* GetShowStatsPrompt() const { return m_showStatsPrompt; }
    KyMenuItemButtonHelp* GetShowLoadoutPrompt() const { return m_showLoadoutPrompt; }
    KyMenuItemLabel* GetStatsLabel() const { return m_statsLabel; }
    const KyMenuHoldProgress& GetHoldMeter() const { return m_holdMeter; }
    const char* GetReadyLabelKey() const;
    // A warning line moves left in the languages whose text runs longer.
    static float GetReadyLabelShift(const char* key, uint32_t languageId);
    KyMenuItemLabel* GetReadyLabel() const { return m_readyLabel; }
    const char* GetShownReadyLabelKey() const { return m_readyLabelKey.CStr(); }
    enum CapacityWarning : int32_t
    {
        kCapacityNone = 0,
        kCapacityNear,
        kCapacityFull,
    };
    static int32_t GetCapacityWarning(int32_t count, int32_t capacity, bool converted);
    int32_t GetShownCapacityWarning() const { return m_capacityWarning; }
    // The lockbox presentation of the lockbox panel, every frame: the capacity
    // warning with its two lines and the continue button with its label.
    void UpdateLockboxView();
    // The texts drawn into the lockbox: 0 the warning, 1 the item count, 2 the continue label.
    KyScreenFontRenderDelegate* GetLockboxText(int32_t index) const
    {
        return index >= 0 && index < 3 ? m_lockboxTexts[index] : nullptr;
    }
    bool IsContinueHighlighted() const { return m_continueHighlight; }
    // The continue button's pointer area (world bounds of its clip, trimmed);
    // false without the clip.
    bool GetContinueArea(float& left, float& top, float& right, float& bottom) const;
    // The item list's scroll thumb on its track (y grows downwards).
    struct ScrollThumb
    {
        float length = 0.0f;
        float centre = 0.0f;
    };
    static constexpr float kPageScroll = 6.0f;
    // False (no thumb) when the content fits.
    static bool ComputeScrollThumb(float total, float visible, float offset, float top, float bottom,
                                   ScrollThumb& out);
    // +6 for a press before the thumb, -6 after it, 0 on it.
    static float GetPageScroll(const ScrollThumb& thumb, float y);
    static bool BeginThumbDrag(const ScrollThumb& thumb, float y, float& grabOffset);
    static float GetDragScrollOffset(float y, float grabOffset, float total, float visible, float top, float bottom);
    // A pointer at (x, y) in the panel's space with its button held or not:
    // a press on the thumb begins a drag, a held drag scrolls the list with
    // it (kept to the list), a release ends it. True when the thumb took it.
    bool DragScrollThumb(float x, float y, bool held);
    void EndScrollDrag();
    bool IsDraggingScrollThumb() const { return m_thumbDragging; }
    bool OnPointer(int32_t user, const KyMenuPointerState& pointer) override;
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    bool HitTestPointer(const Math::KyVector2& point) override;
    // The loot grid's scroll thumb, every frame: measured once on the grid's
    // "boxshapes"."scrollbar" track, sized and placed from the grid's scroll
    // figures, shown while the grid is and its content does not fit.
    void UpdateScrollBar();
    KyMenuItemImage* GetScrollThumb() const { return m_scrollThumb; }
    // The measured track in the panel's space; false before it is measured.
    bool GetScrollTrack(float& x, float& top, float& bottom) const;
    int32_t GetLayoutChangeCount() const { return m_layoutChanges; }
    // A menu sound (0-7), remembered as the panel's last.
    void PlaySound(int32_t index);
    int32_t GetLastSound() const { return m_lastSound; }
    // The panel clip's layout ("away", "fullgear", "stats", "editgear",
    // "editmutation", "lockbox", the empty texts).
    void ShowLayout(const char* label);
    const char* GetLayout() const { return m_layout.CStr(); }
    KyMenuItemImage* GetCard() const { return m_card; }
    KyMovieClipObject* GetPanelClip() const;
    // The stat modifiers of the seated user's equipment (setup panels only).
    KyPlayerSetupModifierSummaryMenuItem* GetModifierSummary() const { return m_modifierSummary; }
    KyProfileStatsMenuItem* GetLifetimeStats() const { return m_lifetimeStats; }
    // Up and Down on the statistics page scroll the lifetime list a row,
    // taking it over from its own scrolling until the page is left; false
    // when the list does not show or for Left and Right.
    bool ScrollLifetimeStats(int32_t direction);
    // The equipment slot of the lockbox presentation (bound while the lockbox is open).
    KyPlayerSetupEquipmentMenuItem* GetEquipmentItem() const { return m_equipment; }
    // The loot grid of the editors and the lockbox, null without its clip.
    KyPlayerSetupGridMenuItem* GetGrid() const { return m_grid; }
    // The gear page ("fullgear"), every frame: each slot's item drawn over
    // its gear clip (lit under the cursor, hidden while its icon blinks off),
    // the three slot locks and the gear labels; all hidden on other layouts.
    void UpdateGearView();
    KyPlayerSetupGridEntryMenuItem* GetGearSlotItem(int32_t slot) const
    {
        return slot >= 0 && slot < kSlotCount ? m_gearSlots[slot] : nullptr;
    }
    KyMenuItemLabel* GetGearLabel(int32_t line) const
    {
        return line >= 0 && line < kGearLineCount ? m_gearLabels[line] : nullptr;
    }
    // The gear page's cursor: the blinking slot or the gear page's selection; -1 elsewhere.
    int32_t GetGearCursor() const;
    // Folds the editor's boxes back one frame; false once they are closed (or absent).
    bool StepEditorBoxesBack();

    // The user's events: ready, not ready, back out of the screen (drop
    // out), lockbox items waiting, lockbox done.
    KyCallbackList<int32_t>& GetReadyEvent() { return m_ready; }
    KyCallbackList<int32_t>& GetNotReadyEvent() { return m_notReady; }
    KyCallbackList<int32_t>& GetDropOutEvent() { return m_dropOut; }
    KyCallbackList<int32_t>& GetLockboxRequestedEvent() { return m_lockboxRequested; }
    KyCallbackList<int32_t>& GetLockboxDoneEvent() { return m_lockboxDone; }
    // Equipment changes: hat, gun, palette, boost (with its slot), relic, secondary gun.
    KyCallbackList<KyPlayerSetupMenuItem*>& GetHatEquippedEvent() { return m_hatEquipped; }
    KyCallbackList<KyPlayerSetupMenuItem*>& GetGunEquippedEvent() { return m_gunEquipped; }
    KyCallbackList<KyPlayerSetupMenuItem*>& GetPaletteEquippedEvent() { return m_paletteEquipped; }
    KyCallbackList<KyPlayerSetupMenuItem*, int32_t>& GetBoostEquippedEvent() { return m_boostEquipped; }
    KyCallbackList<KyPlayerSetupMenuItem*>& GetRelicEquippedEvent() { return m_relicEquipped; }
    KyCallbackList<KyPlayerSetupMenuItem*>& GetSecondaryGunEvent() { return m_secondaryGun; }
    // A relic was chosen (panel, relic id or 0xFFFFFFFF, item or null).
    KyCallbackList<KyPlayerSetupMenuItem*, uint32_t, const KyInventoryItem*>& GetRelicChosenEvent()
    {
        return m_relicChosen;
    }

private:
    friend class BaseState;
    BaseState* CurrentState() const;
    // Input that the state machine may take from this user.
    BaseState* InputState(int32_t user) const;
    bool ForwardToState(int32_t user, bool (BaseState::*input)());
    void SendPendingBroadcast(float dt);
    void LogStateRecord(const char* what, const uint8_t* message) const;
    void ApplyIdleRule(float dt);
    void ShowBadge(const char* name, bool shown);
    // On every layout switch: the user's name tag, permadeath badge and hearts.
    void ShowProfileMarks(const KyMovieClipRef& clip);
    const char* EmptyTextKey() const;
    void AttachTexts();
    void CreateReadyLabel();
    void CreatePrompts();
    void UpdateJoinPrompt(const Math::KyVector3& origin);
    void UpdateFigureMarks();
    void UpdateNameLabel(const Math::KyVector3& origin);
    void UpdateStatsPrompts(const Math::KyVector3& origin);
    // The hold that sells: the user's held button or a pointer held on the
    // mark-for-sale prompt; its fill goes to the sell button's ring.
    void UpdateHoldMeter(float dt, bool promptShown);
    void CreateLockboxTexts();
    void CreateModifierSummary();
    void ShowModifierSummary();
    // The statistics page's lifetime list under the modifier rows (per frame).
    void PlaceLifetimeStats();
    void CreateDuvev();
    // A user bound where none was: the alien goes into the world and assembles.
    void PrepareDuvev();
    void HideDuvev();
    // Every frame: its place, whether it shows and may fire, and its stats
    // after an equipment change.
    void UpdateDuvev();
    void RefreshDuvevStats();
    void CreateGrid();
    void CreateGearView();
    void CreateItemCards();
    void CreateSelling();
    // The sell row's visibility and the confirm-sale item's place, every frame.
    void UpdateSelling();
    static void OnSaleProgress(void* self, int32_t progress);
    void OnItemsSold();
    void CloseConfirmSell();
    // The clip state's own parts of the new layout (lockbox boxes, step
    // frame, slot locks, sale markers) and the cards' places.
    void ResetClipStateParts(KyMovieClipObject* clip);
    void BindItemCards(KyMovieClipObject* clip);
    void ShowCard(int32_t index, const KyInventoryItem* item, const std::vector<uint32_t>& greyed,
                  const std::vector<uint32_t>& greyedIfHarmful, uint32_t dps, int32_t dpsDelta, int32_t mode);
    void HideCard(int32_t index);
    void ShowGrid();
    void ShowListOnGrid(int32_t equipped);
    bool IsWornItem(int32_t index) const;
    void BuildList(int32_t list, int32_t subList, std::vector<ListEntry>& out, int32_t& equipped,
                   int32_t& secondary) const;
    void BuildRelicList(std::vector<ListEntry>& out, int32_t& equipped) const;
    static void SortEntries(std::vector<ListEntry>& entries, int32_t list, int32_t& equipped, int32_t& secondary);

    KyMenuItemImage* m_card = nullptr;
    KyPlayerSetupEquipmentMenuItem* m_equipment = nullptr;
    KyMenuItemImage* m_summaryImage = nullptr;
    KyPlayerSetupModifierSummaryMenuItem* m_modifierSummary = nullptr;
    KyProfileStatsMenuItem* m_lifetimeStats = nullptr;
    KyMenuItemImage* m_gridImage = nullptr;
    KyPlayerSetupGridMenuItem* m_grid = nullptr;
    KyConfirmSellMenuItem* m_confirmSell = nullptr;
    KyPlayerSetupSellButton* m_sellButton = nullptr;
    KyMenuItemImage* m_sellImage = nullptr;
    KyCallbackList<KyPlayerSetupMenuItem*> m_itemsSoldEvent;
    uint32_t m_sales = 0;
    KyItemCardMenuItem* m_itemCards[2] = {};
    KyMenuItemImage* m_itemCardImages[2] = {};
    bool m_itemCardBound[2] = {};
    int32_t m_dpsDelta = 0;
    // The frame's "dps2" and "sell" places, found again on each layout switch
    // (the tick uses them every frame).
    KyMovieClipRef m_dpsPlace;
    KyMovieClipRef m_sellPlace;
    KyMovieClipRef m_duvevPlace;
    KyMovieClipRef m_buyPlace;
    KyMovieClipRef m_readyPlace;
    KyMovieClipRef m_favoritePlace;
    KyMovieClipRef m_trashPlace;
    KyMovieClipRef m_boxShapes;
    KyMenuItemLabel* m_buyLabel = nullptr;
    KyMenuItemButtonHelp* m_favoritePrompt = nullptr;
    KyMenuItemButtonHelp* m_sellPrompt = nullptr;
    KyMenuItemButtonHelp* m_selectPrompt = nullptr;
    KyMenuItemButtonHelp* m_joinPrompt = nullptr;
    KyMenuItemButtonHelp* m_leftBumper = nullptr;
    KyMenuItemButtonHelp* m_rightBumper = nullptr;
    KyMenuItemMarqueeLabel* m_nameLabel = nullptr;
    KyMenuItemButtonHelp* m_showStatsPrompt = nullptr;
    KyMenuItemButtonHelp* m_showLoadoutPrompt = nullptr;
    KyMenuItemLabel* m_statsLabel = nullptr;
    KyMovieClipRef m_selectPlace;
    KyMovieClipRef m_joinPlace;
    KyMovieClipRef m_namePlace;
    KyMenuHoldProgress m_holdMeter;
    KyMenuPointerHold m_pointerHold;
    bool m_pointerHoldDone = false;
    KyPlayerSetupDuvevMenuItem* m_duvev = nullptr;
    uint32_t m_palette[2] = {};
    KyCurrencyCounter m_currencyCounter;
    KyPlayerSetupGridEntryMenuItem* m_gearSlots[kSlotCount] = {};
    KyMenuItemLabel* m_gearLabels[kGearLineCount] = {};
    struct GearClips;
    std::unique_ptr<GearClips> m_gearClips;
    int32_t m_gearItemIds[kSlotCount] = {-2, -2, -2, -2, -2, -2, -2};
    int32_t m_gearItemFlags[kSlotCount] = {};
    bool m_secondaryGunLine = false;
    KyMenuItemImage* m_scrollThumb = nullptr;
    // The scroll track in the panel's space (x, top, bottom) and the thumb's natural height.
    float m_scrollTrack[3] = {};
    float m_thumbHeight = 0.0f;
    float m_thumbCentre = 0.0f;
    bool m_scrollTrackMeasured = false;
    bool m_thumbDragging = false;
    float m_thumbGrab = 0.0f;
    KyMenuItemLabel* m_readyLabel = nullptr;
    KyStringFixed<32> m_readyLabelKey;
    int32_t m_capacityWarning = 0;
    int32_t m_layoutChanges = 0;
    KyScreenFontRenderDelegate* m_emptyTextDelegate = nullptr;
    KyScreenFontRenderDelegate* m_lockboxTexts[3] = {};
    float m_continueArea[4] = {};
    bool m_continueAreaValid = false;
    bool m_continueHighlight = false;
    std::unique_ptr<KyStateStack> m_states;
    KyGameUserManagerBase* m_users = nullptr;
    KyCallbackList<int32_t> m_ready;
    KyCallbackList<int32_t> m_notReady;
    KyCallbackList<int32_t> m_dropOut;
    KyCallbackList<int32_t> m_lockboxRequested;
    KyCallbackList<int32_t> m_lockboxDone;
    KyCallbackList<KyPlayerSetupMenuItem*> m_hatEquipped;
    KyCallbackList<KyPlayerSetupMenuItem*> m_gunEquipped;
    KyCallbackList<KyPlayerSetupMenuItem*> m_paletteEquipped;
    KyCallbackList<KyPlayerSetupMenuItem*, int32_t> m_boostEquipped;
    KyCallbackList<KyPlayerSetupMenuItem*> m_relicEquipped;
    KyCallbackList<KyPlayerSetupMenuItem*> m_secondaryGun;
    KyCallbackList<KyPlayerSetupMenuItem*, uint32_t, const KyInventoryItem*> m_relicChosen;
    std::vector<ListEntry> m_list;
    KyStringFixed<256> m_userName;
    KyStringFixed<32> m_emptyText;
    KyStringFixed<32> m_layout;
    int32_t m_startMode;
    int32_t m_panelMode = 0;
    int32_t m_user = -1;
    int32_t m_notFromNodeMap = -1;
    int32_t m_relicChoiceExit = 0;
    int32_t m_listSelection = -1;
    int32_t m_shownItemId = -1;
    int32_t m_priceDelta = 0;
    int32_t m_lastSound = -1;
    uint32_t m_receivedStates = 0;
    uint32_t m_sentStates = 0;
    float m_broadcastTime = 0.0f;
    float m_idleTime = 0.0f;
    bool m_broadcastRequested = false;
    bool m_away = false;
    bool m_screenActive = false;
    bool m_readyMark = false;
    bool m_duvevAllowed = true;
    bool m_previewShooting = false;
    bool m_readyHighlight = false;
    bool m_equipmentChanged = false;
    bool m_slotHighlight[kSlotCount] = {};
    bool m_slotIconHidden[kSlotCount] = {};
    bool m_viewedKinds[9] = {};
};
