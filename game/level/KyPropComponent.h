#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/render/KyMovieClipRef.h"

struct KyLevelChunkRecord;

namespace Math
{
class KyVector2;
}

// A breakable level prop ("prop"): shows its damage by the frame of its
// graphic's "anim" clip (frame 1 intact, the last destroyed), plays its hit,
// damage and death sounds and effects, passes its health changes to linked
// props of its chunk and mirrors its health on the peers of a network game.
// Health itself lives in the entity's health component.
class KyPropComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "prop";
    static constexpr float kNoPosition = 3.4028235e38f;

    explicit KyPropComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // Base fields and every setting; no run-time state.
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    bool WriteXml(tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;
    void SetEntity(const KyEntityHandle& handle) override;

    bool SetPropertyString(uint32_t property, const char* text);
    bool GetPropertyString(uint32_t property, KyStringFixed<64>& text) const;

    // The frame for a health proportion p on n frames: trunc(f - f x p) + 1, f = n - 1.
    static uint16_t DamageFrame(float proportion, uint16_t frames);
    // The sound bank a frame change from current to target plays (empty for none).
    const KyStringFixed<64>& FrameChangeSound(uint16_t current, uint16_t target, uint16_t frames) const;

    // The damage step: frame, sounds, effects, forwarding (hitPosition may be null).
    void SpawnDamageEffect(float proportion, const Math::KyVector2* hitPosition);
    void SpawnDeathEffect(const KyEntityHandle& killer, uint32_t damageType);
    // The prop's health / maximum (floored at 0), or -1 without an answer.
    float GetHealthProportion() const;

    // The linked props (normally found in the chunk when its entities exist).
    void SetForwardList(const std::vector<KyEntityHandle>& list) { m_forward = list; }
    void SetDeathForwardList(const std::vector<KyEntityHandle>& list) { m_deathForward = list; }
    void FindAttachedProps();
    // The same search in the given chunk (none: both lists stay empty). A
    // list whose ids find nothing is logged as a warning with the ids.
    void FindAttachedProps(KyLevelChunkRecord* chunk);
    const std::vector<KyEntityHandle>& GetForwardList() const { return m_forward; }
    const std::vector<KyEntityHandle>& GetDeathForwardList() const { return m_deathForward; }

    float GetLastHealthProportion() const { return m_lastProportion; }
    float GetJiggleTime() const { return m_jiggleTime; }
    bool IsHurtPending() const { return m_hurtPending; }
    bool IsLevelEntity() const { return m_levelEntity; }
    const KyStringFixed<64>& GetPropId() const { return m_texts[kPropId]; }
    bool GetFlag(uint32_t flag) const { return flag < kFlagCount && m_flags[flag]; }

    enum Text : uint32_t
    {
        kPropId,
        kHitEffect,
        kDamageEffect,
        kDeathEffect,
        kDeathDestructible,
        kDeathGrenade,
        kDamageSb0,
        kDamageSb1,
        kDamageSb2,
        kDamageSb3,
        kDamageSound,
        kDeathSound,
        kColDeathEnable,
        kForward0,
        kForward1,
        kForward2,
        kForward3,
        kForwardDeath0,
        kForwardDeath1,
        kForwardDeath2,
        kForwardDeath3,
        kTextCount
    };
    enum Flag : uint32_t
    {
        kJiggleOnHit,
        kDisableCollisionOnDeath,
        kNegativeBlockPierce,
        kAlwaysSendHurtToClient,
        kSendDestructibleDeath,
        kDeathGrenadeHitPlayer,
        kHomingTarget,
        kFlagCount
    };

private:
    KyMovieClipRef GetDamageClip() const;
    void PlaySound(const KyStringFixed<64>& bank);
    void SpawnEffect(const KyStringFixed<64>& name, float x, float y, const char* caller);
    void Forward(float proportion);
    void HealthStateStep(float proportion);
    void HurtStep(const Math::KyVector2* hitPosition, bool notify);
    void PostTickStep();
    void Subscribe(bool subscribe);
    void WarnMissingProps(const KyLevelChunkRecord& chunk, const std::vector<KyEntityHandle>& found, uint32_t firstId,
                          const char* caller) const;

    KyStringFixed<64> m_texts[kTextCount];
    float m_forwardDeathDamage = 0.0f;
    float m_allowReviveCamDist = 0.0f;
    bool m_flags[kFlagCount] = {};

    std::vector<KyEntityHandle> m_forward;
    std::vector<KyEntityHandle> m_deathForward;
    int32_t m_effectSuppression = 0;
    float m_jiggleTime = 0.0f;
    float m_pendingHurt[2] = {kNoPosition, kNoPosition};
    float m_lastProportion = -1.0f;
    bool m_levelEntity = false;
    bool m_networked = false;
    bool m_hurtPending = false;
    // Set while this prop's change is being forwarded: a change that comes
    // back round a cycle of linked props stops here.
    bool m_forwarding = false;
};
