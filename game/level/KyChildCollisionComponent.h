/*
 * Declares a component that owns a child entity with its own collision body and switches the body
 * through a one-slot atomic request, filled by HandleMessage and consumed at PostTick.
 */
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/entity/KyComponentBase.h"

class KyEntity;
class KyComponentCollision;
class b2Fixture;
namespace Math
{
class KyVector2;
}

// "childcollision": an extra physics body at a fixed offset, carried by a
// hidden child entity. "ChildCollision.Activate" switches it on or off; on
// waits until nothing of category 0x10 is within 3 units along +y.
class KyChildCollisionComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "childcollision";
    static constexpr float kProbeLength = 3.0f;
    static constexpr uint16_t kProbeCategory = 0x10;

    explicit KyChildCollisionComponent(int32_t priority = 0);
    ~KyChildCollisionComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    KyEntity* GetChildEntity() const { return m_child; }
    KyComponentCollision* GetChildCollision() const { return m_collision; }
    bool IsStartActive() const { return m_startActive; }
    // Reads without consuming; the value 1 can persist over many ticks while the probe keeps
    // finding the space occupied.
    int32_t GetPendingRequest() const { return m_request.load(); }

private:
    enum Request : int32_t
    {
        kRequestNone = 0,
        kRequestOn = 1,
        kRequestOff = 2,
    };

    void ConfigureBody();
    void OnPostTick();
    bool IsSpaceBelowOccupied();
    bool OnProbeHit(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2& normal, float fraction);

    // Created by the constructor and destroyed by RemoveEntity or the destructor; null after
    // removal or a failed allocation.
    KyEntity* m_child = nullptr;
    // Added to m_child as a component, so it is not deleted separately.
    KyComponentCollision* m_collision = nullptr;
    std::atomic<int32_t> m_request{kRequestNone};
    bool m_startActive = false;
    // Carries the result from OnProbeHit back to IsSpaceBelowOccupied and means nothing between
    // probes.
    bool m_probeHit = false;
};
