#pragma once

#include <cstdint>

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/resource/KyMovieClipHandle.h"

// A shield with its own health ("breakableshield") that the entity's health
// component offers every hit first: while up it absorbs damage and shows how
// damaged it is (frames of its clip, or through the wielder), and when its
// health runs out it shatters (particle, sound, a push on its wielder, score
// and metrics for the breaker) and tells the other peers, which shatter
// their copies too. Raised and lowered by "BreakableShield.Activate".
class KyBreakableShieldComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "breakableshield";
    // Body of the shatter network event: kind, wielder id, damagers, last hitter, damage kind.
    static constexpr uint32_t kShatterEventSize = 8;

    KyBreakableShieldComponent();
    ~KyBreakableShieldComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    Math::KyVector2 GetShieldPosition() const;
    void ActivateCollision(bool on);
    void Raise(const KyEntityHandle& wielder);
    void Deactivate();
    // Lowers the hit's damage by what the shield takes; changes the shield only when apply is set.
    void Absorb(float& damage, float gate, int32_t damageKind, const KyEntityHandle& attacker, bool apply);
    void CreateShatterParticle();
    void PlaySound(const KyStringFixed<64>& name);
    void UpdateDamageState();
    void ApplyShatterPush(const KyEntityHandle& target);
    void ReportShatter();
    void SendShatterEvent();
    void ApplyRemoteShatterEvents();
    // One received shatter event body (kShatterEventSize bytes, kind 0).
    void ApplyShatterEvent(const uint8_t* data);
    // The frame (1..frames) that shows the remaining health fraction.
    static uint16_t DamageFrame(uint16_t frames, float fraction);

    float GetHealth() const { return m_health; }
    float GetMaxHealth() const { return m_maxHealth; }
    float GetHealthBonus() const { return m_healthBonus; }
    uint32_t GetDamagers() const { return m_damagers; }
    int32_t GetLastHitter() const { return m_lastHitter; }
    const KyEntityHandle& GetWielder() const { return m_wielder; }
    const KyMovieClipHandle& GetShieldClip() const { return m_clip; }

private:
    float FullHealth() const { return (1.0f + m_healthBonus / 100.0f) * m_maxHealth; }
    void Shatter(bool sendEvent);
    void DropClip();

    KyStringFixed<64> m_asset;
    KyStringFixed<64> m_attachClip;
    KyStringFixed<64> m_activeCollision;
    KyStringFixed<64> m_shatterParticle;
    KyStringFixed<64> m_shatterSound;
    KyStringFixed<64> m_damageSound;
    KyHash m_guideGroup;
    KyHash m_deathScore;
    float m_maxHealth = 1.0f;
    float m_tumbleForce = 0.0f;
    int32_t m_depth = 2;
    bool m_displayDamageStates = false;

    float m_health = 0.0f;
    float m_healthBonus = 0.0f;
    KyMovieClipHandle m_clip;
    KyEntityHandle m_wielder;
    uint32_t m_damagers = 0;
    int32_t m_lastHitter = -1;
    int32_t m_damageKind = 0;
    uint32_t m_lastEventFrame = 0;
};
