#pragma once

#include <cstdint>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

namespace KyInheritMotionComponentDefs
{
// What a carrier hands each of its travellers once per physics step.
struct tAddCarrierVelInfo
{
    Math::KyVector2 position;  // the carrier entity's position
    Math::KyVector2 velocity;  // its body's linear velocity
    KyEntityHandle carrier;
    float angularVelocity = 0.0f;  // radians per second
};
}  // namespace KyInheritMotionComponentDefs

// Lets an entity ride another ("inheritmotion"): once per physics step a
// carrier that rides nothing hands its position and velocities to its (at most
// four) travellers, which add that motion, plus the tangential part of the
// carrier's spin, to their own bodies and pass it on down the chain. Peers
// learn the carrier relation through the carrier-set and carrier-cleared game
// messages and the snapshot.
class KyInheritMotionComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "inheritmotion";
    static constexpr uint32_t kMaxTravelers = 4;
    // Fixed physics steps per second: a step's rotation turned back into a velocity.
    static constexpr float kStepsPerSecond = 60.0f;
    enum eRole : int32_t
    {
        kRoleCarrier = 0,
        kRoleTraveler = 1,
        kRoleBoth = 2,
    };

    explicit KyInheritMotionComponent(int32_t priority = 0);
    ~KyInheritMotionComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    void RemoveEntity() override;
    void PostInitialize() override;
    // The subscriber lists of the messages its role subscribes to, made on
    // the game thread before play.
    void MakeStartUpBlocks() override;
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // The velocity a traveller at `offset` from the carrier's position gains
    // from the carrier's spin over one step (zero for |w| <= 1e-6).
    static Math::KyVector2 TangentialVelocity(const Math::KyVector2& offset, float angularVelocity);

    int32_t GetRole() const { return m_role; }
    void SetRole(int32_t role) { m_role = role; }
    const KyEntityHandle& GetCarrier() const { return m_carrier; }
    uint32_t GetTravelerCount() const { return m_travelerCount; }
    const KyEntityHandle& GetTraveler(uint32_t slot) const { return m_travelers[slot]; }
    const Math::KyVector2& GetOffset() const { return m_offset; }

private:
    bool SendSetTraveler(const KyEntityHandle& target, bool add);
    void SetCarrier(const KyEntityHandle& carrier);
    void ClearCarrier();
    void ReplicateCarrierChange(const KyEntityHandle& oldCarrier, const KyEntityHandle& newCarrier);
    void TellTraveling(bool traveling);
    bool IsCarrierRole() const { return m_role == kRoleCarrier || m_role == kRoleBoth; }
    bool IsTravelerRole() const { return m_role == kRoleTraveler || m_role == kRoleBoth; }
    void SendToTravelers();
    void UpdateTravelerMovement();
    void AddCarrierVelocity(const KyInheritMotionComponentDefs::tAddCarrierVelInfo* info);
    int32_t SetTraveler(const KyEntityHandle& traveler, bool add);
    int32_t RemoteChangeCarrier(KyEntityMessage& message);
    // Own position minus the carrier's; false when either entity is missing.
    bool ComputeOffset(const KyEntityHandle& carrier, Math::KyVector2& offset) const;

    int32_t m_role = kRoleCarrier;
    uint32_t m_travelerCount = 0;
    KyCriticalSection m_lock;
    KyEntityHandle m_carrier;
    KyEntityHandle m_travelers[kMaxTravelers];
    Math::KyVector2 m_offset;
};
