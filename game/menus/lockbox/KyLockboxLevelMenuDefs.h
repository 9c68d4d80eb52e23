#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyBitArray.h"
#include "game/profile/KyInventoryItem.h"

// The lockbox level's shops: what a shop offers, who looks at which slot, and
// the messages the machines exchange about them. Every machine derives the
// offers alike from seeds; the run-time changes are decided by the host.
namespace KyLockboxLevelMenuDefs
{
constexpr int32_t kSlotCount = 4;
// The reroll machine's slot index; -1 is no slot.
constexpr int32_t kRerollSlot = 100;
constexpr int32_t kMaxAttempts = 50;
// A node shop seed of 0 is replaced by this one.
constexpr uint32_t kZeroShopSeed = 0x87654321u;
constexpr uint32_t kDefaultMothershipSeed = 100;
// A purchase is granted only this long after the last reroll purchase.
constexpr float kPurchaseCooldownSeconds = 2.5f;
// A granted reroll: the curtain plays after the first delay, the offer
// changes after the second.
constexpr float kRerollCurtainSeconds = 0.43333334f;
constexpr float kRerollApplySeconds = 0.5f;
constexpr float kControlBroadcastSeconds = 2.0f;
// The train shop's front: the curtain and the reroll gauge; the gauge moves
// one frame each step.
constexpr const char* kTrainShopFrontName = "trainshop.front";
constexpr float kRerollAnimationStep = 1.0f / 30.0f;
// Message 151: eight entries of six bytes, matched by their shop's position.
constexpr int32_t kMaxControlEntries = 8;
// The position of an unfilled entry of 151: no shop stands there (map
// positions are never below -1, the mothership's own).
constexpr int8_t kNoShopCoordinate = -128;

// The level's trigger zones the menu watches, by the level entity that
// holds each (the zone index is the bit of a user's zone mask).
enum Zone : int32_t
{
    kZoneExit = 0,
    kZoneShopIcons = 1,
    kZoneSetup = 2,
    kZoneLicense = 3,
    kZoneKidWhispers = 4,
    kZonePurchaseCoin = 5,
    kZoneExitToMission = 6,
    kZoneCount = 7,
};
constexpr const char* kZoneEntityNames[kZoneCount] = {
    "trigger_exit", "trigger_shop_icons",  "trigger_setup",           "trigger_license",
    "trigger_kw",   "trigger_purchase_mc", "trigger_exit_to_mission",
};
// The floor that opens under the players who leave: its collision volumes
// "hole0" .. "hole15" are switched off.
constexpr const char* kFloorEntityName = "floor_foreground";
constexpr int32_t kFloorHoleCount = 16;
// Interaction presses count from this long after activation.
constexpr float kInteractGuardSeconds = 0.1f;
// The floor exit's delay before the menu leaves, and its camera blend.
constexpr float kFloorExitSeconds = 1.5f;
constexpr float kExitCameraBlendSeconds = 1.5f;
constexpr float kExitCameraRaise = 1.0f;
// The music low-pass (effect unit 1) inside the level and after it.
constexpr int32_t kLowPassUnit = 1;
constexpr float kLowPassInsideHz = 500.0f;
constexpr float kLowPassOutsideHz = 22000.0f;
// The gameplay pad's Interact action (its place in the pad's table).
constexpr int32_t kPadInteractAction = 11;
// Message 45, the host's exit to the node map: one body byte nobody reads.
constexpr uint8_t kMsgExitToNodeMap = 45;
constexpr uint32_t kExitToNodeMapSize = 5;

// The session messages (whole sizes, header included).
enum MessageType : uint8_t
{
    kMsgRequestPurchaseLicense = 140,
    kMsgInformPurchaseLicense = 141,
    kMsgRequestControl = 144,
    kMsgInformControl = 145,
    kMsgRequestBuy = 146,
    kMsgInformBuy = 147,
    kMsgAddFirstCoin = 150,
    kMsgInformControlStates = 151,
    kMsgInformLicenseUser = 154,
    kMsgInformFirstHostNodeMap = 155,
    kMsgInformHoldingReroll = 160,
    kMsgInformLicenseRowChoice = 179,
};
constexpr uint32_t kControlSize = 8;
constexpr uint32_t kBuyRequestSize = 8;
constexpr uint32_t kBuyInformSize = 9;
// Body of 151: eight entries of six bytes from offset 4 (x, y, the four
// users' slots), the n-th the host's n-th control state; unfilled entries
// stand at (kNoShopCoordinate, kNoShopCoordinate) with no controller.
constexpr uint32_t kControlStatesSize = 52;
constexpr uint32_t kControlEntriesOffset = 4;
// 140 {user, 3 unused}, 141 {user, granted, row, unused}, 154 {user,
// using the terminal}, 155 the host's node-map information block.
constexpr uint32_t kLicenseRequestSize = 8;
constexpr uint32_t kLicenseInformSize = 8;
constexpr uint32_t kLicenseTerminalUserSize = 6;
// 179 {user, chosen card 0-3, unused}: the card a user of the sender chose
// at the terminal with Up and Down, sent to the others when it changes and
// with 154 while he uses the terminal.
constexpr uint32_t kLicenseRowChoiceSize = 7;
// A peer's choices are logged at most once a second for each user.
constexpr float kRowChoiceLogSeconds = 1.0f;
constexpr uint32_t kFirstHostNodeMapSize = 980;
constexpr float kLicenseBroadcastSeconds = 2.0f;
// Opening the terminal sends its state on the next tick.
constexpr float kLicenseBroadcastNow = 100.0f;
// The Interact prompt's offset at the terminal's points.
constexpr float kLicensePromptOffset = 20.0f;
// The prompt to use the terminal stands at most this far above the kiosk's
// top (its middle: the key's glyph, 60 high, clear of the kiosk).
constexpr float kPromptAboveKiosk = 36.0f;
// What the interaction prompt says at the licence terminal.
constexpr float kPromptTextScale = 0.6f;
// At the terminal's points the prompt (glyph and label) stands centred on
// the terminal's kiosk, over its panel (some 260 wide about it), and
// its label is fitted to this width before its scale (168 drawn), so that
// the longest languages stay inside the panel.
constexpr float kLicensePromptLabelWidth = 280.0f;
constexpr const char* kPromptUseTerminal = "ksiMothershipLicenseV3UseTerminal";
constexpr const char* kPromptBuyLicence = "ksiMothershipLicenseV3BuyPrompt";
constexpr const char* kPromptStartMission = "ksiMothershipLicenseV3StartPrompt";
// 150 (a header and one unused byte) and 160 {user, holding}.
constexpr uint32_t kAddFirstCoinSize = 5;
constexpr uint32_t kHoldingRerollSize = 6;
// The pickup kind of the mothership coin ("InformPickupTaken").
constexpr int32_t kMothershipCoinPickupKind = 5;

// A shop's position on the node map (x the column, y the row); the
// mothership shop, which belongs to no node, stands at (-1, -1).
struct ShopPosition
{
    int8_t x = -1;
    int8_t y = -1;
    bool operator==(const ShopPosition&) const = default;
};
constexpr ShopPosition kMothershipPosition{-1, -1};
// Bit 7 of the user byte of 144 and 146: the sender knows no position for
// the user (no profile); the host then looks the user's slot up.
constexpr uint8_t kUnknownPositionBit = 0x80;

// One slot's offer. The item's id holds the slot index; a bought slot that
// can be restocked and a sold-out slot hold an empty item (sold-out: the
// sold flag set, cost 0; restock: cost is the restock price).
struct ShopItem
{
    KyInventoryItem item;
    uint64_t cost = 0;
    bool IsPlaceholder() const { return item.GetKind() == KyInventoryItem::kNone; }
    bool IsSoldOut() const { return IsPlaceholder() && item.HasFlag(KyInventoryItem::kFlagSold); }
};

struct ShopData
{
    ShopPosition position;
    // One per slot, in slot order.
    std::vector<ShopItem> items;
    uint64_t rerollCost = 0;
};

// Which slot each user (0-3) looks at in one shop (-1 none).
struct ShopControlState
{
    ShopPosition position;
    int32_t controller[4] = {-1, -1, -1, -1};
};

// The slot state byte of a profile's shop state: 0xFF sold out, odd bought
// (a restock is offered), even on offer; the generation in bits 1-7.
inline bool IsSlotSoldOut(uint8_t b) { return b == 0xFF; }
inline bool IsSlotBought(uint8_t b) { return b != 0xFF && (b & 1u) != 0; }
inline uint32_t SlotGeneration(uint8_t b) { return (b >> 1) & 0x7Fu; }
// The next generation: the next even value above; 0xFE and 0xFF become 0xFF.
inline uint8_t NextSlotGeneration(uint8_t b) { return b >= 0xFE ? uint8_t(0xFF) : uint8_t((b | 1u) + 1u); }
// A purchase: an offered slot becomes bought, a bought one offers its next
// generation, 0xFE sells out.
inline uint8_t StepSlotState(uint8_t b) { return b == 0xFF ? b : uint8_t(b + 1u); }

// Seeds (wrapping 32-bit arithmetic).
uint32_t NodeShopSeed(uint32_t mainSeed, int32_t x, int32_t y);
uint32_t ItemSeed(uint32_t shopSeed, int32_t slot, uint32_t generation);
uint32_t CostSeed(uint32_t shopSeed, int32_t slot, uint32_t generation);
}  // namespace KyLockboxLevelMenuDefs
