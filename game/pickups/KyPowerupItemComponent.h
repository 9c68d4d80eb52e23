#pragma once

#include <cstdint>
#include <vector>

#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/data/KyPowerupDataManager.h"

// A loose power-up lying in the level ("powerupitem"), made by the item
// creator from "powerup". Touching it (a player, or the player riding the
// toucher) offers its power-up to every character's container; taken, it
// is gone at the next end of frame and the other machines are told.
class KyPowerupItemComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "powerupitem";

    explicit KyPowerupItemComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;
    bool HasCreationData() const override { return true; }
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // Copies the definition of that id from the design data (not its display
    // text or pickup sound); nothing for an unknown id.
    void SetPowerup(uint32_t id);

    const KyPowerupData& GetPowerup() const { return m_powerup; }
    bool IsCollected() const { return m_collected; }
    bool IsRemoved() const { return m_removed; }

private:
    KyPowerupData m_powerup;
    float m_spawnTime = 0.0f;
    bool m_collected = false;
    bool m_removed = false;
};

// A level prop whose "guy" cycles through a list of power-ups and offers the
// one on show to players in range ("powerupdispenser"): idle, hold (offering)
// and shrug. The machine with authority gives the power-up and tells the
// others (game message 81); another machine asks it (80). A list of one level
// shop makes it a shop counter instead: a local player touching it asks for
// control of the shop, leaving gives control up, and while it offers the
// shop's current item is shown above it. The shop is named by the network id
// of the dispenser's entity, the same on every machine.
class KyPowerupDispenserComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "powerupdispenser";

    enum eState : int32_t
    {
        kStateIdle = 0,
        kStateHold = 1,
        kStateShrug = 2,
    };
    static constexpr uint8_t kFlagShowShopItem = 0x1;
    static constexpr uint8_t kFlagRemoveShopItem = 0x2;
    static constexpr uint8_t kFlagDispense = 0x4;

    explicit KyPowerupDispenserComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // False (logged) for two level shops, or a level shop among others.
    static bool ValidatePowerups(const std::vector<KyPowerupData>& list);
    // 0 nobody in range, 1 players in range none of whom can take a power-up, 2 someone can.
    int32_t CountPlayersInRange() const;
    void SetState(int32_t state);

    int32_t GetState() const { return m_state; }
    uint32_t GetIndex() const { return m_index; }
    float GetOfferRemaining() const { return m_offerRemaining; }
    uint8_t GetFlags() const { return m_flags; }
    const std::vector<KyPowerupData>& GetPowerupList() const { return m_powerupList; }
    void SetPowerupList(const std::vector<KyPowerupData>& list) { m_powerupList = list; }
    // The shop id of this dispenser: its entity's network id (-1 without one).
    int32_t GetShopId() const;
    // Shows the shop's current item above the dispenser (shop dispensers only).
    void ShowShopItem();
    KyMovieClipObject* GetShopItemClip() const { return m_shopItemClip.Get(); }

private:
    const KyPowerupData* Shown() const;
    void ShowState();
    void ShowPowerup();
    void GivenOut();
    void StartShrug();
    int32_t Shrug();
    int32_t OnTrigger(const KyEntityMessage& message);
    void OfferShopToPlayersInside();
    bool HasAuthority() const;
    bool ShowsShop() const;
    void RemoveShopItem();

    std::vector<KyPowerupData> m_powerupList;
    int32_t m_state = kStateIdle;
    uint32_t m_index = 0;
    float m_cycleTimer = 0.0f;
    float m_offerRemaining = 0.0f;
    float m_lonelyRemaining = 0.0f;
    float m_shrugRemaining = 0.0f;
    float m_cycleTime = 2.0f;
    float m_offerCooldown = 10.0f;
    float m_lonelyCooldown = 4.0f;
    float m_shrugCooldown = 1.0f;
    float m_playerRange = 4.0f;
    float m_startTime = 0.0f;
    std::vector<KyEntityHandle> m_inside;
    KyMovieClipHandle m_shopItemClip;
    float m_shopItemPhase = 0.0f;
    uint8_t m_flags = kFlagDispense;
};
