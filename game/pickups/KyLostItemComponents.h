#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyUuid.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "game/actors/KyCharacterTypedMessages.h"
#include "game/pickups/KyCollectablePickupComponent.h"

// A gun an enemy lets fall ("droppedequipment"): it shows the right gun
// picture, mirrored to the enemy's facing, and is flung with a random speed
// and spin from the global settings. It is scenery: nobody collects it.
class KyDroppedEquipmentComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "droppedequipment";

    // The user data of the drop.
    using tParams = KySpawnDroppedGunMessage::tThrowParams;

    explicit KyDroppedEquipmentComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    KY_COMPONENT_TYPE_DECLARATIONS

    int32_t HandleMessage(KyEntityMessage& message) override;

    // The throw's velocity and spin from the settings' bounds, drawing from
    // the game's generator only where bounds differ, then the spin's sign.
    static Math::KyVector2 ThrowVelocity(const tParams& params, const Math::KyVector2& minSpeed,
                                         const Math::KyVector2& maxSpeed, float factor, float minSpin,
                                         float maxSpin, float& spin);

private:
    void Throw(const tParams& params);
};

// An item a player lost and can take back ("lostitem"): hidden and
// intangible for up to half a second, then it flies off; collecting it tells
// the level to give the item back to its owner ("RecoverLostItem").
class KyLostItemComponent : public KyCollectablePickupComponent
{
public:
    static constexpr const char* kTypeName = "lostitem";
    static constexpr uint32_t kSnapshotSize = 19;

    explicit KyLostItemComponent(int32_t priority = 0) : KyCollectablePickupComponent(priority) {}

    KY_COMPONENT_TYPE_DECLARATIONS

    KY_COLLECTABLE_PICKUP_OVERRIDES

    void Collect(const KyEntityHandle& collector) override;

    const KyUuid& GetUuid() const { return m_uuid; }
    float GetReleaseTime() const { return m_releaseTime; }
    const Math::KyVector2& GetReleaseVelocity() const { return m_releaseVelocity; }
    bool IsSpecialItem() const { return m_isSpecialItem; }

private:
    int32_t OnTrigger(const KyEntityMessage& message);
    void Release();

    KyStringFixed<64> m_pickupSound;
    KyStringFixed<64> m_spawnSound;
    KyUuid m_uuid;
    float m_releaseTime = -1.0f;
    bool m_autoVacuumOnExtract = false;
    bool m_isSpecialItem = false;
    Math::KyVector2 m_initialVelocityMin;
    Math::KyVector2 m_initialVelocityMax;
    Math::KyVector2 m_releaseVelocity;
};
