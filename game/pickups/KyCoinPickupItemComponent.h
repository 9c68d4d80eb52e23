#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "game/pickups/KyCollectablePickupComponent.h"

// A coin (or a stack of coins) lying in the level ("coinpickupitem"). The
// machine with authority draws a seed; the coin's first flight is rebuilt from
// it on every machine, so coins take no part in periodic entity updates. A
// living player touching it (or the player riding the toucher) collects it:
// "InformPickupCoin" to the collector, "PlayerStatsCoinsCollected" to the
// statistics, and game message 94 to the other machines.
class KyCoinPickupItemComponent : public KyCollectablePickupComponent
{
public:
    static constexpr const char* kTypeName = "coinpickupitem";

    // The user data of a spawned coin ("InformUserData").
    struct UserData
    {
        uint32_t m_quantity = 1;
        bool m_announce = false;
    };

    // The first flight of a coin-like pickup, rebuilt on every machine from
    // the seed that the machine with authority draws.
    struct Launch
    {
        Math::KyVector2 min{-5.0f, -14.0f};
        Math::KyVector2 max{5.0f, -10.0f};
        uint32_t seed = 0;

        // The bounds: the children "minvelx", "maxvelx", "minvely", "maxvely".
        void ReadXml(const tinyxml2::XMLElement* element);
        // The owner's velocity from the seed; nothing without a collision component.
        void Apply(const KyComponentBase& component) const;
        // At initialization: the owner takes part in no periodic entity update
        // and keeps local positions; the machine with authority draws the seed
        // and launches the owner.
        void Start(const KyComponentBase& component);
    };

    explicit KyCoinPickupItemComponent(int32_t priority = 0) : KyCollectablePickupComponent(priority) {}

    KY_COMPONENT_TYPE_DECLARATIONS

    KY_COLLECTABLE_PICKUP_OVERRIDES

    void Collect(const KyEntityHandle& collector) override;

    // The velocity the seed gives within the bounds: x then y, each with one
    // unit draw only when its bounds differ.
    static Math::KyVector2 SpawnVelocity(uint32_t seed, const Math::KyVector2& min, const Math::KyVector2& max);

    uint32_t GetQuantity() const { return m_quantity; }
    uint32_t GetSeed() const { return m_launch.seed; }

private:
    KyStringFixed<64> m_pickupSound;
    Launch m_launch;
    uint32_t m_quantity = 1;
};
