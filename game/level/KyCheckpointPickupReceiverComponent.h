#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

// "checkpointpickupreceiver": sits on the goal trigger of a carry-the-pickup
// level. Keeps the player characters standing in its trigger; when one of
// them carries the checkpoint pickup object it announces the return, makes the
// carrier drop the object, plays its sound and is done for the level.
// Returns are refused during the level's pickup delay after it started and
// for "initialdisablereceivetime" seconds after the object was picked up.
// A return found here with a carrier controlled here is reported to the other
// machines' receivers, which take it as "RemotePickupItem".
class KyCheckpointPickupReceiverComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "checkpointpickupreceiver";

    explicit KyCheckpointPickupReceiverComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;
    // Nothing to replicate: answers true only for mode 2.
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;

    const KyStringFixed<64>& GetPickupSound() const { return m_pickupSound; }
    float GetInitialDisableReceiveTime() const { return m_initialDisableReceiveTime; }
    const std::vector<KyEntityHandle>& GetOccupants() const { return m_occupants; }
    bool IsDone() const { return m_done; }

private:
    int32_t HandleTrigger(const KyEntityMessage& message);
    void HandlePostTick(float dt);
    bool TryReturn(const KyEntityHandle& handle);
    void AcceptReturn();
    bool HasOccupant(const KyEntityHandle& handle) const;

    KyStringFixed<64> m_pickupSound;
    float m_initialDisableReceiveTime = 0.0f;
    std::vector<KyEntityHandle> m_occupants;
    float m_startTime = 0.0f;
    float m_disableTimer = 0.0f;
    bool m_returned = false;
    bool m_done = false;
};
