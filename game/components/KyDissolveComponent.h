#pragma once

#include <cstdint>

#include "engine/entity/KyComponentBase.h"

// Fades its entity in or out ("dissolve") with the dissolve shader: a
// "RequestDissolve" sets a level (1 whole, 0 gone) reached linearly over a
// duration; below 1 the entity draws with render type 1 and the shader in
// slot 12 gets "gDissolveParams" = (elapsed, level, 0, 0).
class KyDissolveComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "dissolve";
    static constexpr uint32_t kShaderSlot = 12;
    static constexpr uint8_t kRenderType = 1;

    explicit KyDissolveComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void PreRender(KyRenderer* renderer, KyRenderContext* context) override;
    void PostRender(KyRenderer* renderer, KyRenderContext* context) override;

    void Request(float target, float duration);
    float GetCurrent() const { return m_current; }
    float GetTarget() const { return m_target; }
    float GetRate() const { return m_rate; }

private:
    float m_target = 1.0f;
    float m_current = 1.0f;
    float m_rate = 0.0f;
    float m_elapsed = 0.0f;
    // Whether PreRender pushed, so that PostRender pops only that.
    bool m_pushed = false;
};
