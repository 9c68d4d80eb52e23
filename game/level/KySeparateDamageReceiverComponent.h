#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "game/actors/KyDeflectAnswerers.h"
#include "engine/entity/KyEntityHandle.h"

class KyEntity;
class KyComponentCollision;

// A hit box on a second, hidden entity ("separatedamagereceiver"): the
// component owns that entity, built with its own collision (from the
// "collision" child of its XML) and a proxy that forwards every hit to the
// owner, and keeps its body on a named nested clip of the owner's graphic
// after every tick. A character can so be hit on a moving part of its
// animation (a shield, a weak spot) apart from its own collision.
class KySeparateDamageReceiverComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "separatedamagereceiver";

    KySeparateDamageReceiverComponent();
    ~KySeparateDamageReceiverComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // "Collision.ActivateFixtureForVolume" to the separate entity; true when answered handled.
    bool ActivateFixtureForVolume(const KyStringFixed<64>& volumeName, bool enable);
    // The work of every unpaused "PostTick": follow the attachment clip, mirror
    // the owner's facing and body state, retry a pending collision request.
    void UpdateReceiver();

    KyEntity* GetSeparateEntity() const { return m_separate; }
    KyComponentCollision* GetSeparateCollision() const { return m_separateCollision; }
    const KyStringFixed<64>& GetAttachmentName() const { return m_attachmentName; }
    void SetAttachmentName(const char* name) { m_attachmentName = name; }
    const Math::KyVector2& GetReceiverPosition() const { return m_receiverPosition; }
    bool HasPendingRequest() const { return m_pendingRequest; }
    bool GetPendingEnable() const { return m_pendingEnable; }
    const KyStringFixed<64>& GetPendingVolumeName() const { return m_pendingVolumeName; }

private:
    void ReleaseSeparateEntity();

    KyEntity* m_separate = nullptr;
    KyComponentCollision* m_separateCollision = nullptr;
    KyStringFixed<64> m_attachmentName;
    bool m_pendingRequest = false;
    bool m_pendingEnable = true;
    KyStringFixed<64> m_pendingVolumeName;
    Math::KyVector2 m_receiverPosition;
};

// The component of the separate entity that passes its hits, status effects,
// triggers and health and deflection queries on to the owner entity. Created
// only by the separate damage receiver; not in the component factory.
class KyProxyDamageReceiverComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "proxydamagereceiver";

    KyProxyDamageReceiverComponent();
    ~KyProxyDamageReceiverComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    int32_t HandleMessage(KyEntityMessage& message) override;
    // Enters the entity among those that answer the deflect question.
    void Initialize() override;
    void RemoveEntity() override;
    // The health and deflection queries it passes on must reach it: the life
    // questions a health component of the same entity took for itself go to
    // every component again.
    void PostInitialize() override;

    void SetTarget(const KyEntityHandle& target) { m_target = target; }
    const KyEntityHandle& GetTarget() const { return m_target; }

private:
    KyEntityHandle m_target;
    // Entered as it starts: the sweeps ask the deflect question of its entity.
    KyDeflectAnswerer m_deflectAnswerer;
};
