#pragma once

#include <cstdint>
#include <vector>

#include "engine/entity/KyComponentBase.h"
#include "game/pickups/KyLevelShopControlTracker.h"
#include "game/profile/KyInventoryItem.h"

class KyGameUserManagerBase;
class KyMenuItemButtonHelp;
class KyShopCompareMenuItem;
struct KyGameUserProfile;

// Runs the shops that stand inside a level ("levelshoputility", made by the
// level manager on "Level.UtilEntity"). A shop is a power-up dispenser of the
// shop kind, known by its entity's network id; for each of up to 16 shops it keeps
// the item on offer and its price, generated from a seed every machine
// shares, and how often it was bought; for each of up to four controlled
// shops a display of the controlling player's view. Its control tracker
// decides on the host who controls a shop and whether a purchase goes
// through; this component applies the outcome on every machine.
class KyLevelShopUtilityComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "levelshoputility";
    static constexpr int32_t kMaxShops = 16;
    static constexpr int32_t kMaxDisplays = 4;
    // Why a player cannot buy: not enough currency, inventory full.
    static constexpr int32_t kReasonCurrency = 2;
    static constexpr int32_t kReasonInventoryFull = 3;

    struct LevelShopItem
    {
        int32_t shopId = -1;
        int32_t purchaseCount = 0;
        KyInventoryItem baseItem;
        uint64_t cost = 0;
    };
    // What a controlling player sees of a shop (the item card's state).
    struct LevelShopUserDisplay
    {
        int32_t shopId = -1;
        int32_t user = -1;
        KyInventoryItem previewItem;
        bool reasonShown = false;
        int32_t reason = 0;
        uint64_t cost = 0;
        int32_t dirty = -1;
        bool visible = false;
        // The "Interact" prompt is lit: the player stands inside and can buy.
        bool canShow = false;
        float promptAlpha = 0.0f;
        // The item card and the "Interact" prompt on the HUD layer, made when
        // the display first serves a shop and kept for the component's life.
        KyShopCompareMenuItem* card = nullptr;
        KyMenuItemButtonHelp* prompt = nullptr;
    };
    explicit KyLevelShopUtilityComponent(int32_t priority = 0) : KyComponentBase(priority) {}
    ~KyLevelShopUtilityComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // The seed of a shop's item: 10000 x shop + 200 x count + 100 x a + b + s,
    // with s the host profile's node-map seed and (a, b) its current node.
    static uint32_t ItemSeed(int32_t shopId, int32_t purchaseCount, int32_t a, int32_t b, uint32_t s);
    // The shop's item before a buyer's tier: the kind drawn by the shop
    // table's weights among the hats, guns and palettes the current users'
    // profiles have unlocked and not yet got (boosts and heart items always),
    // and its price from the row of that kind.
    bool GenerateBaseItemAndCost(uint32_t powerupIdHash, int32_t shopId, int32_t purchaseCount,
                                 KyInventoryItem& item, uint64_t& cost) const;
    // The base item as this buyer would get it: its modifiers moved to the
    // buyer's loot tier plus the level shop's tier offset, drawn from the
    // buyer's node-map seed (the same on every machine).
    bool GenerateInventoryItem(const KyGameUserProfile& profile, const KyInventoryItem& base,
                               KyInventoryItem& out) const;
    // The x (in the HUD's 1280-wide view) of a shop's card, which reaches from
    // y 72 to 602: beside the player who looks at it on the side with more
    // room (at the shop's own x when there is no player), clear of the
    // objective panel and the loot counters at the top and of that player,
    // and of the other players' aliens (their x in `others`) where it can be.
    static float CardX(float shopX, bool hasPlayer, float playerX, const std::vector<float>& others = {});
    LevelShopItem* GetOrCreateShopItem(int32_t shopId);
    const LevelShopItem* FindShopItem(int32_t shopId) const;
    bool CanAfford(const KyGameUserProfile& profile, uint64_t cost) const;
    // Why the user cannot buy at the shop now: 0, 2 or 3 (currency wins).
    int32_t PurchaseRefusal(const KyGameUserProfile& profile, uint64_t cost) const;

    void OnControlChanged(int32_t shopId, int32_t user);
    int32_t GetPurchaseCount(int32_t shopId) const;
    void OnInformPurchase(int32_t shopId, int32_t buyer, uint32_t powerupIdHash, int32_t count);

    KyLevelShopControlTracker& GetControl() { return m_control; }
    // The shop the user controls, -1 when none.
    int32_t FindShopControlledBy(int32_t user) const;
    const LevelShopUserDisplay* FindDisplay(int32_t shopId) const;
    uint64_t GetLevelCurrency() const { return m_levelCurrency; }
    void SetGameUsers(KyGameUserManagerBase* users) { m_gameUsers = users; }

private:
    void PerFramePass(float dt);
    void CreateDisplayItems(LevelShopUserDisplay& display);
    void DestroyDisplays();
    // Frees a display for another shop; its card and prompt stay, hidden.
    static void FreeDisplay(LevelShopUserDisplay& display);
    void ShowOnDisplay(LevelShopUserDisplay& display, int32_t user, const KyInventoryItem* item, uint64_t cost);
    void UpdateDisplay(LevelShopUserDisplay& display, const KyEntityHandle& shop, const KyEntityHandle& player,
                       bool canShow, bool inside, int32_t reason);
    void AnswerVisualData(KyEntityMessage& message);
    void EquipBoughtGun(KyGameUserProfile& profile, int32_t buyer, const KyInventoryItem& gun);
    LevelShopUserDisplay* DisplayFor(int32_t shopId, bool claim);
    void FreeItem(LevelShopItem& item);

    KyGameUserManagerBase* m_gameUsers = nullptr;
    KyLevelShopControlTracker m_control;
    uint64_t m_levelCurrency = 0;
    LevelShopUserDisplay m_displays[kMaxDisplays];
    LevelShopItem m_items[kMaxShops];
};
