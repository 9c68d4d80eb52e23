#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

// "alienantenna": swings the two antennae of an alien character. Each tip is
// a point mass on a damped spring towards its rest position, dragged by the
// character's velocity; after the physics step ("PostTick") the antenna clips
// "ant1"/"ant2" are rotated and stretched to point from root to tip.
class KyDuvevAntennaComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "alienantenna";
    static constexpr int32_t kAntennaCount = 2;
    // Rest lengths of the two antennae in pixels.
    static constexpr float kRestLengthPixels[kAntennaCount] = {60.0f, 54.0f};

    struct AntennaState
    {
        KyEntityHandle owner;
        float rootX = 0.0f;
        float rootY = 0.0f;
        float tipX = 0.0f;
        float tipY = 0.0f;
        float previousTipX = 0.0f;
        float previousTipY = 0.0f;
    };

    explicit KyDuvevAntennaComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    // Keeps the frame time for the next "PostTick".
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    const AntennaState& GetState(int32_t index) const { return m_states[index]; }
    float GetMinScale() const { return m_minScale; }
    float GetMaxScale() const { return m_maxScale; }
    float GetStiffness() const { return m_stiffness; }
    float GetDamping() const { return m_damping; }
    float GetDrag() const { return m_drag; }
    // The stretch factor for a tip at that distance from the root, against
    // the rest distance, clamped to the scales (the maximum for a zero rest).
    float ClampStretch(float tipDistance, float restDistance) const;

private:
    void Simulate();
    void Step(AntennaState& state, int32_t antenna, bool facing);

    AntennaState m_states[kAntennaCount];
    KyStringFixed<64> m_rootNames[kAntennaCount];
    KyStringFixed<64> m_tipNames[kAntennaCount];
    float m_minScale = 1.0f;
    float m_maxScale = 1.0f;
    float m_stiffness = 1.0f;
    float m_damping = 0.0f;
    float m_drag = 0.0f;
    float m_frameTime = 0.0f;
    bool m_enabled = true;
};
