#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "game/pickups/KyCollectablePickupComponent.h"

// A paper of intel lying in the level ("intelpickup"), dropped where an
// intel-carrying enemy died. A living player (or the player riding the
// toucher) collects it: the level hears how much intel was acquired, with the
// collector's bonus, and the HUD where it was taken. Once all papers are
// gathered, or in the game mode without intel, the rest vanish silently.
class KyIntelPickupComponent : public KyCollectablePickupComponent
{
public:
    static constexpr const char* kTypeName = "intelpickup";
    // The least share of a paper a collector gets, whatever his bonus.
    static constexpr float kMinShare = 0.015625f;

    explicit KyIntelPickupComponent(int32_t priority = 0) : KyCollectablePickupComponent(priority) {}

    KY_COMPONENT_TYPE_DECLARATIONS

    KY_COLLECTABLE_PICKUP_OVERRIDES

    void Collect(const KyEntityHandle& collector) override;
    void SetIntelValue(float value) { m_intelValue = value; }
    float GetIntelValue() const { return m_intelValue; }

private:
    int32_t OnTrigger(const KyEntityMessage& message);

    KyStringFixed<64> m_pickupSound;
    float m_intelValue = 0.0f;
};
