#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyUuid.h"
#include "engine/core/KyVector2.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/menus/KyLevelSetupMenus.h"
#include "game/menus/lockbox/KyLockboxLevelMenuDefs.h"

class IKyNetPlayer;
class KyEntity;
class KyEntityMessage;
class KyGameSessionManagerBase;
class KyGameUserBase;
class KyInventory;
template <class T>
class KyEntityMessageReceiver;
class KyLootDataManager;
class KyLootManager;
class KyMenuItemButtonHelp;
class KyMothershipLicenseStatusMenuItem;
class KyMothershipLicenseV3MenuItem;
class KyPlayerInfoMenuItem;
class KyShopCompareMenuItem;
class KyShopErrorIconMenuItem;
class KyShopMenuItem;
struct KyGameUserProfile;

// "LockboxLevelMenu": the shops of the lockbox level between missions. It
// holds one shop of four slots per lockbox node of the node map and the
// mothership shop, each derived alike on every machine from seeds and the
// slot state bytes of the users' node-map information. At run time the host
// decides who looks at (controls) which slot and whether a purchase goes
// through (messages 144-147); every machine applies the host's answer to its
// own copy: the buyer's machine pays and takes the item, every machine moves
// the slot on and regenerates it. A reroll purchase rerolls the whole shop a
// little later everywhere. Game thread only.
//
// While the level runs the menu watches its trigger zones: a player who
// stands in "trigger_exit" and presses Interact stops there, ready to leave;
// once the group is ready (the session monitor's vote, or every local player
// when no monitor runs) the floor opens ("hole0".."hole15" of
// "floor_foreground" switched off), the ready players drop through it and
// 1.5 s later the menu leaves for the node map (the host tells the peers with
// message 45). The music is muffled (low-pass at 500 Hz) inside the level.
class KyLockboxLevelMenu : public KyLevelSetupMenu
{
public:
    using ShopItem = KyLockboxLevelMenuDefs::ShopItem;
    using ShopData = KyLockboxLevelMenuDefs::ShopData;
    using ShopControlState = KyLockboxLevelMenuDefs::ShopControlState;
    using ShopState = KyGameUserNodeMapInfo::tShopState;
    // Where the menu's messages go (KyGameSessionUtils::SendMessage unless
    // replaced: tests and the in-process peers of the protocol test).
    using Sender = bool (*)(void* context, const uint8_t* message, int32_t target, uint8_t flags);

    // The per-user shop state of the menu.
    struct UserShopRecord
    {
        bool controlsShopItem = false;
        int32_t controlledSlot = -1;
        // The slot this machine last asked control of for the user (-1 none).
        int32_t requestedSlot = -1;
        // Why the slot under the user's alien cannot be bought (-1 nothing
        // to show; codes of CanUserPurchase, 8 another user holds it).
        int32_t shopError = -1;
        // The user's Interact prompt asks for a hold (the reroll row).
        bool holdPrompt = false;
        // A licence purchase of this local user waits for the host's answer.
        bool licensePurchasePending = false;
        // The user uses the (shared) licence terminal.
        bool usingLicenseTerminal = false;
        // The user's offer card is to be shown anew (or closed) once it is
        // free: it was busy with its purchase animation when asked, or the
        // user just bought.
        bool compareRefreshPending = false;
        // What the second card shows (-1 nothing): it is filled anew only
        // when the slot or the reason changes.
        int32_t refusedSlot = -1;
        int32_t refusedError = -1;
    };
    static constexpr int32_t kErrorSlotHeldByOther = 8;

    KyLockboxLevelMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link);
    ~KyLockboxLevelMenu() override;
    void OnEnter(const char* previousState) override;
    void OnExit(const char* nextState) override;
    void Tick(float dt) override;
    bool OnSessionMessage(uint8_t type, const uint8_t* message, IKyNetPlayer* from) override;
    void BeginLevelSetup() override { OnEnterLevelSetupStates(); }
    void EndLevelSetup() override { OnExitLevelSetupStates(); }

    KyCallbackList<KyGameUserBase*, int32_t, int32_t>& GetCommitLockboxEvent() { return m_commit; }
    // One item an opened lockbox moved: the list it left (the item as it
    // stood there) and the list it went to.
    struct LockboxResult
    {
        const KyInventory* source = nullptr;
        const KyInventoryItem* item = nullptr;
        KyInventory* target = nullptr;
    };
    // Called back by a panel-opened listener for every item it moves, with
    // the item's id in the target list.
    using LockboxResultHandler = void (*)(KyLockboxLevelMenu* menu, int32_t user, const LockboxResult& result,
                                          int32_t itemId);
    // Invoked as a user's lockbox opens: (user, this menu, the result handler).
    KyCallbackList<int32_t, KyLockboxLevelMenu*, LockboxResultHandler>& GetPanelOpenedEvent() { return m_panelOpened; }
    // The result reaches the user's lockbox panel; the moved item's pending
    // block (its hat, gun or boost identifier) is cleared.
    static void OnLockboxPanelResult(KyLockboxLevelMenu* menu, int32_t user, const LockboxResult& result,
                                     int32_t itemId);
    KyCallbackList<>& GetExitEvent() { return m_exitEvent; }
    // Invoked with the changed shop states for the node map to copy.
    KyCallbackList<const std::vector<ShopState>&>& GetShopStatesChangedEvent() { return m_shopStatesChanged; }
    void SetOwner(IKyLockboxLevelMenuOwner* owner) { m_owner = owner; }
    IKyLockboxLevelMenuOwner* GetOwner() const { return m_owner; }
    void SetSender(void* context, Sender sender)
    {
        m_senderContext = context;
        m_sender = sender;
    }

    // --- Shop data and seeded offers ---
    // Prices from the loot data's currency categories: {base, span} gives
    // base + draw mod span (span > 1), base otherwise.
    static uint64_t CalculateShopItemCost(int32_t kind, uint32_t shopSeed, int32_t slot, uint32_t generation);
    static uint64_t CalculateRestockCost(uint32_t shopSeed, int32_t slot, uint32_t generation);
    static uint64_t CalculateRerollCost(uint32_t shopSeed, uint32_t highestGeneration);
    static bool GenerateShopItem(KyLootManager* loot, const KyLootDataManager* lootData, const KyBitArray<512>& hatIds,
                                 const std::vector<KyStringFixed<64>>& gunIds, const std::vector<uint32_t>& palettes,
                                 bool allowHearts, uint32_t shopSeed, int32_t slot, uint32_t generation,
                                 KyInventoryItem& out);
    static bool DoesShopItemFit(const KyInventoryItem& candidate, const std::vector<ShopItem>& items,
                                int32_t heartsBought, uint32_t heartLimit);
    static void RemoveBoughtPalettes(std::vector<uint32_t>& out, const std::vector<uint32_t>& profilePalettes,
                                     const std::vector<uint32_t>& bought);
    // The shop's offer for the state's bytes; a slot that does not fit is
    // drawn again with its next generation (the state changes in place and
    // changed is set), at most 50 times. A slot that never fits keeps its
    // place as a sold-out entry. False without loot manager or loot data.
    static bool GenerateShopItems(KyLootManager* loot, const KyLootDataManager* lootData,
                                  const KyBitArray<512>& hatIds, const std::vector<uint32_t>& profileGuns,
                                  const std::vector<uint32_t>& profilePalettes, uint32_t heartLimit, uint32_t shopSeed,
                                  int32_t slotCount, ShopState& state, bool& changed, std::vector<ShopItem>& out);
    static uint32_t HighestGeneration(const ShopState& state);

    void CreateMothershipShopData();
    void PreCreatePostMissionLockboxLevel();
    // Regenerates the node shops of a rebuilt node map (positions as x, y).
    void OnInformRebuiltNodeMap(uint32_t mainSeed, const std::vector<KyLockboxLevelMenuDefs::ShopPosition>& positions);
    ShopData* FindShopData(int32_t x, int32_t y);
    // The shop at the first local user's position; null without one.
    const ShopData* FirstLocalUsersShop() const;
    ShopControlState* FindShopControlState(int32_t x, int32_t y);
    // The shop seed of a position: the mothership seed at (-1, -1), else the
    // node shop seed from that node-map seed.
    uint32_t ShopSeedAt(int32_t x, int32_t y, uint32_t nodeMapSeed) const;
    uint32_t GetMainSeed() const { return m_mainSeed; }
    uint32_t GetMothershipSeed() const { return m_mothershipSeed; }
    const std::vector<ShopData>& GetShops() const { return m_shops; }
    const std::vector<ShopControlState>& GetControlStates() const { return m_controlStates; }
    // Ids of the items offered by the first local user's current shop.
    bool GetOfferedItemIds(std::vector<uint32_t>& out) const;
    // Name hashes of the palettes offered at the first local user's shop.
    bool CollectOfferedPaletteHashes(std::vector<uint32_t>& out) const;

    // --- The protocol ---
    bool RequestControlShopItem(int32_t user, int32_t slot);
    bool OnRequestBuyItemFromShop(int32_t user, int32_t slot);
    bool OnRequestControlShopItem(const uint8_t* message, IKyNetPlayer* from);
    bool OnInformControlShopItem(const uint8_t* message, IKyNetPlayer* from);
    bool OnRequestBuyShopItem(const uint8_t* message, IKyNetPlayer* from);
    bool OnInformBuyShopItem(const uint8_t* message, IKyNetPlayer* from);
    bool OnInformShopControlStates(const uint8_t* message, IKyNetPlayer* from);
    // 150 from the host: every user here gains a mothership coin.
    bool OnAddFirstMothershipCoin(const uint8_t* message, IKyNetPlayer* from);
    // 160: a user of the sender holds the reroll machine (or lets go).
    bool OnInformHoldingReroll(const uint8_t* message, IKyNetPlayer* from);
    // The host (on a kind-5 pickup): the first mothership coin to everyone.
    bool SendAddFirstMothershipCoin();
    uint32_t GetRemoteRerollHoldMask() const { return m_remoteRerollHolds; }
    int32_t GetHeldRerollUser() const { return m_heldRerollUser; }
    // The local user holding the reroll row (-1 none): the peers are told
    // when it changes.
    void SetHeldRerollUser(int32_t user);
    bool RemoveShopItem(int32_t user, int32_t slot, int32_t x, int32_t y);
    bool RerollItems(int32_t x, int32_t y);
    // Entering the level setup states binds an open terminal's screen;
    // leaving them releases it.
    void OnEnterLevelSetupStates();
    void OnExitLevelSetupStates();
    void ReleaseLicenseScene();
    // Why the user cannot buy the slot now: 0 may buy, 1 no user, profile or
    // slot, 2 not enough currency, 3 inventory full, 4 heart limit reached,
    // 5 palette already owned, 7 sold out.
    int32_t CanUserPurchase(int32_t user, int32_t slot) const;
    // The buyer's machine: pays (the balance held at 99,999) and takes the
    // slot's item at the buyer's tier, or restocks.
    bool GivePurchasedItem(int32_t user, int32_t slot);
    const UserShopRecord& GetUserRecord(int32_t user) const { return m_userRecords[user & 3]; }
    float GetTimeSinceShopItemRemoval() const { return m_timeSinceRemoval; }
    bool IsRerollPending() const { return m_rerollPosition.x != -1 || m_curtainCountdown > 0.0f || m_rerollCountdown > 0.0f; }
    bool IsInLevelSetupStates() const { return m_inLevelSetupStates; }
    // The item a buyer gets of the slot's offer: its modifiers at the buyer's tier.
    void GenerateShopItemForUser(const KyGameUserProfile& profile, int32_t slot, const KyInventoryItem& source,
                                 KyInventoryItem& out) const;

    // --- The shop on screen ---
    // The slot items over the clip of "trigger_shop_icons" for the first
    // local user's shop; null outside the level.
    KyShopMenuItem* GetShopMenuItem() const { return m_shopItem; }
    bool CreateShopMenuItem();
    void DestroyShopMenuItem();
    // The slot items show the shop's entries anew.
    void RefreshShopMenuItem();
    // Each tick: the slot under each local alien is asked for (or given up
    // when the user cannot buy it); the reason shows as the user's error.
    void UpdateShopSlotSelection();
    // The bought slot flashes in the buyer's palette.
    void PlayPurchasedFlash(int32_t user, int32_t slot);
    // Each frame: the Interact prompt over each alien that can use what it
    // stands at (the exit, the setup corner, a shop slot it holds); -140
    // above it, level with it at the shop's signs.
    void UpdateInteractionPrompts();
    KyMenuItemButtonHelp* GetInteractPrompt(int32_t user) const { return user >= 0 && user < 4 ? m_prompts[user] : nullptr; }
    // The text key the user's prompt shows beside its button (null: none).
    const char* GetInteractPromptKey(int32_t user) const { return user >= 0 && user < 4 ? m_promptKeys[user] : nullptr; }
    // The sign over the alien of a user who cannot buy the slot he stands at.
    KyShopErrorIconMenuItem* GetErrorIcon(int32_t user) const
    {
        return user >= 0 && user < 4 ? m_errorIcons[user] : nullptr;
    }
    static constexpr float kPromptOffset = -140.0f;
    // The children "curtain" and "reroll" of the level entity
    // "trainshop.front"'s clip (empty without them). The curtain drops over
    // the signs when a reroll is granted; the reroll gauge fills while some
    // player holds the reroll row and empties again after.
    KyMovieClipRef GetTrainShopCurtainClip() const;
    KyMovieClipRef GetTrainShopRerollClip() const;

    // --- The mothership licence terminal ---
    // The terminal's item, built on activation when the level has
    // "trigger_license"; null otherwise.
    KyMothershipLicenseV3MenuItem* GetLicenseItem() const { return m_licenseItem; }
    // The licence item's purchase hook: sends 140 for a local user with a
    // coin and nothing pending (menu sound 7 otherwise).
    bool OnPurchaseLicenseV3Item(int32_t user);
    bool HasPendingLicensePurchase(int32_t user) const
    {
        return user >= 0 && user < 4 && m_userRecords[user].licensePurchasePending;
    }
    bool OnRequestPurchaseLicenseV3Item(const uint8_t* message, IKyNetPlayer* from);
    bool OnInformPurchaseLicenseV3Item(const uint8_t* message, IKyNetPlayer* from);
    bool OnInformLicenseTerminalUser(const uint8_t* message, IKyNetPlayer* from);
    // 179: the card a user of the sender chose at the terminal.
    bool OnInformLicenseRowChoice(const uint8_t* message, IKyNetPlayer* from);
    bool OnInformFirstHostNodeMapInfo(const uint8_t* message, IKyNetPlayer* from);
    // The host, while the mission starts: its first local user's node-map
    // information to every machine (155).
    bool OnBroadcastFirstHostNodeMapInfo();
    // The terminal is shared: entering it takes every bound user in.
    void EnterLicenseTerminal(int32_t user);
    void LeaveLicenseTerminal(int32_t user);
    bool IsInLicenseTerminal(int32_t user) const { return user >= 0 && user < 4 && m_userRecords[user].usingLicenseTerminal; }
    // The mission exit point's accept: the user votes to start the mission.
    bool OnLicenseTerminalAccept(int32_t user);
    // After the countdown: the user leaves the terminal, ready to go.
    void OnLicenseUserReady(int32_t user);
    // The user's vote to start the mission (the session monitor's ready
    // state 3, or this machine's own record without a monitor).
    bool IsLicenseUserReady(int32_t user) const;
    // Every present user voted.
    bool IsLicenseMissionStartReady() const;
    float GetLicenseBroadcastTimer() const { return m_licenseBroadcastTimer; }
    std::vector<KyGameUserNodeMapInfo::tNodeMapModifier> GetNodeMapModifiers() const;

    // --- The players' panels beside their aliens ---
    // A player's panels (his licence status, his player information card
    // and his two shop cards: the offer he controls, and the one he may not
    // buy with the reason) stand together at one of four panel slots; the
    // slots are the player setup places in the order 2, 0, 1, 3 on screen.
    struct PanelRecord
    {
        int32_t user = -1;
        int32_t slot = -1;
        // The setup panels: the lockbox (what the last mission brought
        // back), the relic choice that leads on to it, and the gear page of
        // the level's setup corner.
        KyPlayerSetupMenuItem* firstSetup = nullptr;
        KyPlayerSetupMenuItem* secondSetup = nullptr;
        KyPlayerSetupMenuItem* thirdSetup = nullptr;
        // What the user's alien wears since the panels last dressed it (the
        // equipped item ids, -1 none).
        struct ShownEquipment
        {
            int32_t hat = -1;
            int32_t gun = -1;
            int32_t palette = -1;
            int32_t relic = -1;
            int32_t boosts[2] = {-1, -1};
        } shownEquipment;
        // The lockbox asked to be closed (done on the next panel update, not
        // from inside the panel's own state change).
        bool firstCloseRequested = false;
        KyMothershipLicenseStatusMenuItem* licenseStatus = nullptr;
        KyPlayerInfoMenuItem* playerInfo = nullptr;
        KyShopCompareMenuItem* compare = nullptr;
        KyShopCompareMenuItem* secondCompare = nullptr;
        // The card's figures last told in the log (all ones: none yet).
        uint64_t loggedCoins = ~0ull;
        uint64_t loggedSecond = ~0ull;
    };
    // The panels slide by this share of the way left each tick.
    static constexpr float kPanelSlide = 0.25f;
    static constexpr int32_t kPanelDepth = 100;
    static constexpr int32_t kPlayerInfoDepth = -100;
    // The user's record, else the first free one, which becomes his (-1
    // when all four are taken or the user is not 0-3).
    int32_t AssignPanelRecord(int32_t user);
    const PanelRecord* FindPanelRecord(int32_t user) const;
    int32_t GetPanelRecordIndex(int32_t user) const;
    const PanelRecord& GetPanelRecord(int32_t index) const { return m_panels[index & 3]; }
    // The free slot (or the user's own) whose place is nearest to the
    // user's alien on screen (the screen's middle without an alien); ties
    // go to the lower slot. -1 when none is free.
    int32_t ChoosePanelSlot(int32_t user) const;
    // The candidate slot whose place is nearest to x (ties to the earlier).
    static int32_t FindNearestPanelSlot(float x, const std::vector<int32_t>& candidates);
    // Every panel of the user at the position.
    void SetUserPanelPosition(int32_t user, const Math::KyVector3& position);
    // Where a record's panels stand: its slot's place, moved aside along the
    // screen while one of its setup panels is shown and would stand over the
    // licence terminal's kiosk, to the nearer side that keeps the panel inside
    // the view and clear of the setup panels of the records in lower slots.
    Math::KyVector3 PanelPlace(const PanelRecord& record) const;
    // The licence terminal's kiosk on the screen (left, right, top, bottom);
    // false without a kiosk in the level.
    bool GetLicenseKioskScreenBox(float (&box)[4]) const;
    // A free slot below a record with an open offer card takes that record
    // down into it, until no such gap is left.
    void CompactShopComparePanelSlots();
    // The user's offer card for the slot he controls (the reroll row: the
    // reroll price; an item: the item made for him against his gear; a
    // restock: its price), opened at a panel slot near his alien.
    void OpenShopComparePanel(int32_t user);
    // Closes the offer card; a card busy with its purchase animation stays
    // and is looked at again when it is done.
    void CloseShopComparePanel(int32_t user);
    // Opens the offer card when the user may buy the slot and it offers
    // something (the reroll row, an item, a restock), else closes it.
    void UpdateShopComparePanel(int32_t user, int32_t slot, const ShopItem* entry);
    // The card of a slot the user may not buy, with the reason.
    void OpenSecondShopComparePanel(int32_t user, int32_t slot, int32_t error);
    void CloseSecondShopComparePanel(int32_t user);
    bool IsSecondCompareShown(int32_t user) const;
    // The slot the user's cursor is on in the shop, else the one he controls
    // (the shop without its clip has no cursors).
    int32_t GetUserShopSlot(int32_t user) const;
    // The setup panels of a local user with a profile: each opens at a slot
    // near his alien and stops the alien while it is open. The lockbox
    // opens in its lockbox state; the third panel (the setup corner) shows
    // his gear as his profile has it.
    void OpenSetupPanel(int32_t user);
    void OpenSecondSetupPanel(int32_t user);
    void OpenThirdSetupPanel(int32_t user);
    void CloseSetupPanel(int32_t user);
    void CloseSecondSetupPanel(int32_t user);
    void CloseThirdSetupPanel(int32_t user);
    // One of the user's three setup panels is shown.
    bool IsSetupPanelShown(int32_t user) const;
    // The first shown of the user's setup panels (first, second, third), else null.
    KyPlayerSetupMenuItem* GetShownSetupPanel(int32_t user) const;
    int32_t GetOpenSetupPanelCount() const { return m_openSetupPanels; }
    // Every local user with a profile: the relic choice when a mission's
    // reward waits to be chosen, else the lockbox; the slots are then
    // arranged by the aliens' places.
    void OpenFirstPanels();
    // After a failed mission the first panels wait for each alien to be
    // able to use the level (its landing done): each tick the users still
    // pending are asked again; absent or remote users are dropped.
    void UpdatePendingFirstPanels();
    uint32_t GetPendingFirstPanels() const { return m_pendingFirstPanels; }
    // The lockbox level after a failed mission (set by the game flow before
    // the menu opens).
    virtual void SetPostFail(bool postFail) { m_postFail = postFail; }
    bool IsPostFail() const { return m_postFail; }
    // The records with an alien get the slots in the aliens' order across
    // the screen, then each moves a step at a time towards the slot nearest
    // its alien while the neighbouring slot is free. A record whose user has
    // no alien keeps its slot.
    void ArrangePanelSlots();
    // The first held slot whose record has no open offer card makes room:
    // the run of held slots from it moves up one, unless it reaches the
    // last slot.
    void ShiftPanelSlotsUp();
    // The differences between the user's profile gear and what his alien
    // shows are put on the alien (hat, gun, palette, boosts, relic).
    void ApplyUserEquipment(PanelRecord& record);
    void ApplyUserEquipment(int32_t user);
    // The stat modifiers of the old boost come off the alien and those of
    // the new go on; hearts are counted again when either changes the
    // heart cap.
    static void ChangeBoost(KyEntity* alien, const KyInventory& inventory, int32_t oldId, int32_t newId);
    // The same for the hat's three modifiers and the gun's one, when the new
    // item is in the inventory and the armory knows it (the display of both
    // is the profile's, put on by the equipment display).
    static void ChangeHat(KyEntity* alien, const KyInventory& inventory, int32_t oldId, int32_t newId);
    static void ChangeGun(KyEntity* alien, const KyInventory& inventory, int32_t oldId, int32_t newId);
    // The relic's id and level (counted from 1) to the alien.
    static void ChangeRelic(KyEntity* alien, const KyInventory& inventory, int32_t oldId, int32_t newId);
    uint64_t GetLevelCurrency() const { return m_levelCurrency; }
    // The level's currency tracker is asked for the coins picked up so far.
    void QueryLevelCurrency();
    // The player information card (with the licence status beside it at
    // the terminal) opens for the user, placed at a slot near his alien.
    void OpenPlayerInfoPanel(int32_t user);
    void ClosePlayerInfoPanel(int32_t user);
    // Each tick: the panels of a user who left close; the others slide
    // towards their slot's place.
    void UpdateUserPanels(float dt);
    // The user left the session: his panels close, he leaves the terminal
    // and stands in none of the exit, setup, shop and terminal zones.
    void OnUserLeft(int32_t user);
    // Each tick: the players who use the terminal or stand ready to leave
    // have their HUD hidden ("SetHiddenUserHuds").
    void UpdateHiddenUserHuds();
    // Tells in the log the figures an open information card settles on.
    void LogCardFigures(PanelRecord& record);
    uint32_t GetHiddenUserHuds() const { return m_hiddenHuds; }
    // How often the mask went out (it goes out on a change, and until a HUD
    // takes it).
    int32_t GetHiddenUserHudsSendCount() const { return m_hiddenHudsSends; }
    // For users 0-3 the placement index of their panel slot (-1 none).
    void GetUserPanelPlacements(int32_t (&out)[4]) const;
    // The licence terminal's coin burst: count coins fly towards the cards,
    // which count the amount up over the seconds; count 0 or less ends it.
    void OnLicenseCurrencyAnimation(int32_t count, uint64_t amount, float seconds);
    int32_t GetLicenseCoinsInFlight() const { return m_licenseCoinsInFlight; }
    // A user's session id for the licence's purchase reports (false and a
    // cleared id without one).
    bool GetPositionTableEntry(int32_t user, KyUuid& out) const;
    static constexpr float kCoinCountDelay = 0.25f;
    // The session's users changed (registered on the session manager while
    // the menu is up): before the mission starts, the session's performance
    // is that of the group as it now is, and when its level differs from
    // the one the coming mission was made for, the mission is set up for it.
    void OnSessionUsersChanged();
    // A remote player's profile arrived while the level runs: the hearts
    // are counted again and his alien dressed in his hat, gun and palette.
    void OnUserProfileReceived(KyGameUserBase* user);

    // --- What the game flow asks ---
    virtual void CloseShop() { ++m_closeCount; }
    // The level was rebuilt under the open menu: its zones are watched anew,
    // the players' prompts and panels made again and their first panels
    // opened as on arrival.
    virtual void Refresh();
    // A user may pause unless one of his setup panels is open, the terminal's
    // mission starts, or his panels changed within the last 0.1 s (so that the
    // press that closed a panel does not pause too).
    virtual bool CanUserPause(int32_t userIndex) const;
    // The user's panels just changed.
    void ResetUserPanelTimer(int32_t user)
    {
        if (user >= 0 && user < 4)
            m_panelTimers[user] = 0.0f;
    }
    static constexpr float kPauseAfterPanelSeconds = 0.1f;
    virtual void OnUserPaused(int32_t userIndex) { m_pausingUser = userIndex; }
    // The exit permission of the shop's countdowns (the peers' votes count
    // only while it holds): the game flow's answer, true in the lockbox level
    // after a mission; without a game flow the value set here.
    virtual bool IsExitAllowed() const { return m_owner != nullptr ? m_owner->IsPostMission() : m_exitAllowed; }
    // The host tells the peers (message 45) after a mission; every machine
    // then leaves (the exit event).
    virtual void ExitToNodeMap();
    virtual void OnExitTimerFinished() { ++m_exitTimerFinishedCount; }

    void SetExitAllowed(bool allowed) { m_exitAllowed = allowed; }
    // --- The level: zones, interaction and the floor exit ---
    // The receiver's messages ("Trigger" from the zones).
    int32_t HandleMessage(KyEntityMessage& message);
    bool IsUserInZone(int32_t user, int32_t zone) const;
    bool IsLoaded() const { return m_loaded; }
    bool IsLicenseTerminalEnabled() const { return m_licenseTerminalEnabled; }
    float GetTimeSinceActivation() const { return m_timeSinceActivation; }
    uint32_t GetExitReadyUsers() const { return m_exitReadyUsers; }
    float GetLocalExitCountdown() const { return m_localExitCountdown; }
    int32_t GetExitRequestCount() const { return m_exitRequestCount; }
    // Interact of a local user (0-3): at the exit the alien stops and the
    // user is ready to leave. False above 3.
    bool OnInteract(int32_t user);
    // Back of a user: takes back the readiness to leave (swallowed while the
    // floor exit runs). False when there was nothing to take back.
    bool OnBack(int32_t user) override;
    // A user's input while one of his setup panels is shown goes to the
    // first shown of them; Accept on the lockbox that may be left closes it.
    bool OnAcceptSelection(int32_t user) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    bool OnLeftTrigger(int32_t user) override;
    bool OnRightTrigger(int32_t user) override;
    bool OnLeftBumper(int32_t user) override;
    bool OnRightBumper(int32_t user) override;
    bool OnHoldRPadUpComplete(int32_t user) override;
    bool OnHoldRPadUpReleased(int32_t user) override;
    bool OnRPadLeft(int32_t user) override;
    bool OnScroll(int32_t user, float amount) override;
    // A user without an alien may; an alien that cannot (or has the
    // "speeddemon" relic active) may not.
    bool CanActivateLockboxLevelItem(int32_t user) const;
    bool PushOverridePlayerControl(int32_t user, uint32_t bits);
    bool PopOverridePlayerControl(int32_t user);
    // Asked once the group is ready to leave: opens the floor and leaves at
    // once when nobody stands at the exit, else after the 1.5 s delay.
    void RequestExit();
    // Opens the floor and sends the players at the exit through it; true
    // (done) when nobody stood at the exit.
    bool StartFloorExit();
    // (user, ready) whenever a user becomes ready to leave or takes it back.
    KyCallbackList<int32_t, bool>& GetExitReadyEvent() { return m_exitReadyEvent; }
    int32_t GetCloseCount() const { return m_closeCount; }
    int32_t GetRefreshCount() const { return m_refreshCount; }
    int32_t GetExitToNodeMapCount() const { return m_exitToNodeMapCount; }
    int32_t GetExitTimerFinishedCount() const { return m_exitTimerFinishedCount; }
    int32_t GetPausingUser() const { return m_pausingUser; }

private:
    // What a profile lets the shops offer.
    struct ShopContext
    {
        KyBitArray<512> hats;
        std::vector<uint32_t> guns;
        std::vector<uint32_t> palettes;
        uint32_t heartLimit = 0;
    };
    bool GetShopContext(const KyGameUserProfile& profile, ShopContext& out) const;
    bool Send(uint8_t* message, int32_t target);
    bool IsPresentUser(int32_t user) const;
    bool IsLocalUser(int32_t user) const;
    // The message is the host's (or this host's own).
    static bool IsFromHost(IKyNetPlayer* from);
    // The user byte names a user of the message's sender.
    bool IsUserOfSender(int32_t user, IKyNetPlayer* from) const;
    void ReleaseAbsentUsers(ShopControlState& state) const;
    void ReleaseDepartedUsers();
    void BroadcastControlStates(float dt);
    void UpdateDelayedReroll(float dt);
    void UpdateTrainShop(float dt);
    bool RegenerateSlot(ShopData& shop, ShopState& state, uint32_t shopSeed, int32_t slot);
    void SignalShopStates(const std::vector<ShopState>& states);
    void AttachLevel();
    void DetachLevel();
    void UpdateInput();
    // A menu pad's input of the user reached one of his shown setup panels
    // this frame (the frame's Interact then is not one).
    void NotePanelInput(int32_t user);
    uint32_t m_panelInputUsers = 0;
    void SetLowPass(float hz) const;
    KyEntity* UserAlien(int32_t user) const;
    void SetExitReady(int32_t user, bool ready);

    KyCallbackList<KyGameUserBase*, int32_t, int32_t> m_commit;
    KyCallbackList<int32_t, KyLockboxLevelMenu*, LockboxResultHandler> m_panelOpened;
    KyCallbackList<> m_exitEvent;
    KyCallbackList<const std::vector<ShopState>&> m_shopStatesChanged;
    IKyLockboxLevelMenuOwner* m_owner = nullptr;
    void* m_senderContext = nullptr;
    Sender m_sender = nullptr;

    uint32_t m_mainSeed = 0;
    uint32_t m_mothershipSeed = 0;
    std::vector<ShopData> m_shops;
    std::vector<ShopControlState> m_controlStates;
    UserShopRecord m_userRecords[4];
    float m_timeSinceRemoval = KyLockboxLevelMenuDefs::kPurchaseCooldownSeconds;
    float m_curtainCountdown = 0.0f;
    float m_rerollCountdown = 0.0f;
    KyLockboxLevelMenuDefs::ShopPosition m_rerollPosition;
    float m_controlBroadcastTimer = 0.0f;
    bool m_inLevelSetupStates = false;

    int32_t m_closeCount = 0;
    int32_t m_refreshCount = 0;
    int32_t m_exitToNodeMapCount = 0;
    int32_t m_exitTimerFinishedCount = 0;
    int32_t m_pausingUser = -1;
    bool m_postFail = false;
    uint32_t m_pendingFirstPanels = 0;
    int32_t m_openSetupPanels = 0;
    uint64_t m_levelCurrency = 0;
    bool m_exitAllowed = false;

    void CreateLevelItems();
    void DestroyLevelItems();
    void CreateLicenseItem();
    void DestroyLicenseItem();
    void BroadcastLicenseTerminalUsers(float dt);
    // Tells the others the card a local user has chosen at the terminal (179).
    void SendLicenseRowChoice(int32_t user);
    // Logs whose votes at the licence terminal this machine holds when they change.
    void LogLicenseVotes();
    void SetLicenseReady(int32_t user, bool ready);
    void UpdateErrorIcons();

    uint32_t m_remoteRerollHolds = 0;
    int32_t m_heldRerollUser = -1;
    KyShopMenuItem* m_shopItem = nullptr;
    KyMenuItemButtonHelp* m_prompts[4] = {};
    // The text key each prompt shows beside its button (null: none).
    const char* m_promptKeys[4] = {};
    KyShopErrorIconMenuItem* m_errorIcons[4] = {};
    Math::KyVector2 m_shopOrigin;
    KyEntityMessageReceiver<KyLockboxLevelMenu>* m_receiver = nullptr;
    KyCallbackList<int32_t, bool> m_exitReadyEvent;
    KyEntityHandle m_zoneEntities[KyLockboxLevelMenuDefs::kZoneCount];
    KyEntityHandle m_trainShopFront;
    // The licence terminal's kiosk (its panel stands about its origin).
    KyEntityHandle m_licenseKiosk;
    float m_rerollAnimationTimer = 0.0f;
    uint32_t m_zoneMasks[4] = {};
    uint32_t m_exitReadyUsers = 0;
    float m_timeSinceActivation = 0.0f;
    float m_localExitCountdown = 0.0f;
    int32_t m_exitRequestCount = 0;
    bool m_loaded = false;
    bool m_licenseTerminalEnabled = false;
    KyMothershipLicenseV3MenuItem* m_licenseItem = nullptr;
    void CreatePanelItems();
    void DestroyPanelItems();
    void ResetPanelRecord(PanelRecord& record);
    // Frees the record (its panels back off screen) when none of its
    // panels is open.
    void ReleaseIdlePanelRecord(PanelRecord& record);
    void ShowCompareOwner(KyShopCompareMenuItem& card, int32_t user) const;
    void RefreshSessionIds();
    void ListenForProfiles(bool listen);
    void ListenForSessionUsers(bool listen);
    KyGameSessionManagerBase* m_sessionUsersSource = nullptr;
    bool m_listeningForProfiles = false;
    int32_t HandlePanelMessage(KyEntityMessage& message);
    // The user's record when one of its panels (of the setup panels, the
    // one given) is open; -1 otherwise.
    int32_t ShownSetupRecord(int32_t user, KyPlayerSetupMenuItem* PanelRecord::*panel) const;
    bool ShowSetupPanel(int32_t user, KyPlayerSetupMenuItem* PanelRecord::*panel);
    void HideSetupPanel(PanelRecord& record, KyPlayerSetupMenuItem* PanelRecord::*panel);
    void OpenFirstPanel(int32_t user);
    void UpdateSetupPanels(PanelRecord& record);
    static void OnFirstPanelCloseRequest(void* menu, int32_t user);
    static void OnThirdPanelChanged(void* menu, KyPlayerSetupMenuItem* panel);
    static void OnThirdPanelBoostChanged(void* menu, KyPlayerSetupMenuItem* panel, int32_t slot);
    PanelRecord m_panels[4];
    Math::KyVector3 m_panelStart;
    uint32_t m_hiddenHuds = 0;
    float m_panelTimers[4] = {};
    bool m_hiddenHudsDelivered = false;
    int32_t m_hiddenHudsSends = 0;
    int32_t m_licenseCoinsInFlight = 0;
    std::unordered_map<int32_t, KyUuid> m_sessionIds;
    float m_licenseBroadcastTimer = 0.0f;
    // When a peer's choice of each user was last logged.
    float m_rowChoiceLoggedAt[4] = {-1.0e9f, -1.0e9f, -1.0e9f, -1.0e9f};
    uint32_t m_licenseReadyUsers = 0;
    uint32_t m_loggedLicenseVotes = 0;
    uint32_t m_loggedLicensePresent = 0;
};
