#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/resource/KyMovieClipHandle.h"

namespace KyDamageMessage
{
struct KyShieldDamageDataStruct;
}
using KyShieldDamageDataStruct = KyDamageMessage::KyShieldDamageDataStruct;

// A rechargeable energy shield ("energyshield") whose strength is the sum of
// the applied "oneshotshield" modifiers. While up it absorbs the hits inside
// its (possibly spinning) arc, answers estimates and adds pierce blocking;
// used up it breaks and comes back full after the regen time. It shows the
// shield clip, and an invincibility clip while the character is invincible.
class KyEnergyShieldComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "energyshield";

    enum eState : int32_t
    {
        kStateOff = 0,
        kStateRecharging = 1,
        kStateUp = 2,
    };

    explicit KyEnergyShieldComponent(int32_t priority = 0) : KyComponentBase(priority) {}
    ~KyEnergyShieldComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    // "regentime", "rotationspeed", "shieldwidth", "shieldoffset",
    // "blockpierce", "assetname", "invincibilityasset"; each optional.
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    void RemoveEntity() override;
    void PreRenderPass(KyRenderer* renderer, KyRenderContext* context, int32_t layer, int32_t pass) override;
    void PostRenderPass(KyRenderer* renderer, KyRenderContext* context, int32_t layer, int32_t pass) override;
    void PostInitialize() override;
    // Nothing (false) for serial 0, the off state or a full circle.
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    // Refuses (logged, nothing changed) a cut stream or a non-finite value.
    bool FromSnapshot(KyInputStream& stream) override;
    // The arc's starting angle follows the network id.
    void SetEntity(const KyEntityHandle& handle) override;

    // The damage after the shield for a hit; the shield changes unless
    // estimate is set.
    void Absorb(KyShieldDamageDataStruct& hit, bool estimate);
    // Whether a hit from that point or direction meets the shield's arc.
    bool IsInsideArc(const Math::KyVector2& hitPoint, const Math::KyVector2& hitDirection, int32_t kind,
                     bool fromPosition) const;

    int32_t GetState() const { return m_state; }
    float GetValue() const { return m_value; }
    const KyMovieClipHandle& GetShieldClip() const { return m_shieldClip; }
    float GetMaximum() const { return m_maximum; }
    float GetRechargeTimer() const { return m_rechargeTimer; }
    float GetAngle() const { return m_angle; }
    float GetShieldWidth() const { return m_shieldWidth; }

private:
    void ApplyModifier(float value, bool apply);
    void UpdateVisuals();

    KyMovieClipHandle m_shieldClip;
    KyMovieClipHandle m_invincibilityClip;
    float m_rechargeTimer = 0.0f;
    int32_t m_state = kStateOff;
    float m_maximum = 0.0f;
    float m_value = 0.0f;
    float m_angle = 0.0f;
    int32_t m_invincibilityAllowance = 1;
    bool m_visualsShown = true;
    float m_regenTime = 45.0f;
    float m_rotationSpeed = 0.0f;
    float m_shieldWidth = 0.0f;
    float m_shieldOffset = 0.0f;
    int32_t m_blockPierce = 0;
    KyStringFixed<64> m_assetName{"fx.alienshield"};
    KyStringFixed<64> m_invincibilityAsset;
};
