#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/KyRecycledBlocks.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyComponentBase.h"

class KyParticleEffect;
class KyParticleManager;

// The entity's gateway to the particle system ("particleemitter"): spawns
// effects at the entity's emission point, keeps the attached ones, plays the
// damage and death effects and answers the particle messages.
class KyParticleEmitterComponent : public KyComponentBase
{
public:
    // Shots carry one and drop it when they end: the memory of the last ones
    // dropped is kept for the next.
    KY_RECYCLED_BLOCKS(KyParticleEmitterComponent, 2048)
    static constexpr const char* kTypeName = "particleemitter";

    explicit KyParticleEmitterComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // Base fields, the four names and the position offset.
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    bool WriteXml(tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    // Removes every attached effect.
    void RemoveEntity() override;
    // Asks for the particle manager, then starts the configured effect.
    void PostInitialize() override;

    // An attached effect at the emission point, listed; null (logged when
    // the manager refuses the name) when it cannot be spawned.
    KyParticleEffect* AddEffect(const char* effectName, const char* caller);
    void RemoveEffect(KyParticleEffect* effect);
    void RemoveAllEffects();
    Math::KyVector3 GetEmitPosition() const;
    bool SetProperty(uint32_t nameHash, const char* text);

    void SetParticleManager(KyParticleManager* manager) { m_manager = manager; }
    const std::vector<KyParticleEffect*>& GetActiveEffects() const { return m_active; }
    // The effect started at post-initialisation.
    const KyStringFixed<64>& GetEffectName() const { return m_effectName; }
    void SetEffectName(const char* name) { m_effectName = name; }
    // Set on an emitter a buff added, so that removing the buff removes it.
    bool IsAddedByBuff() const { return m_addedByBuff; }
    void SetAddedByBuff(bool added) { m_addedByBuff = added; }

private:
    // A one-shot effect at the emission point plus the offsets; not listed.
    KyParticleEffect* SpawnOneShot(const char* effectName, float dx, float dy, int32_t depthOffset,
                                   const char* caller) const;

    KyParticleManager* m_manager = nullptr;
    KyStringFixed<64> m_effectName;
    KyStringFixed<64> m_damageEffectName;
    KyStringFixed<64> m_deathEffectName;
    KyStringFixed<64> m_emissionClip;
    Math::KyVector3 m_offset;
    float m_spawnMultiplier = 1.0f;
    std::vector<KyParticleEffect*> m_active;
    bool m_addedByBuff = false;
};

// Named visual effects switched on by "ActivateVisualEffect"
// ("activevisualcontainer"): one-shot effects, or attached ones removed again
// after their lifetime. Works through the particle messages of the entity's
// particle emitter.
class KyActiveVisualContainerComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "activevisualcontainer";

    struct Visual
    {
        KyStringFixed<64> id;
        KyStringFixed<64> particle;
        float lifetime = 0.0f;
        float remaining = 0.0f;
        KyParticleEffect* effect = nullptr;
    };

    explicit KyActiveVisualContainerComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    void ActivateVisualEffect(const KyStringFixed<64>& id);
    void Step(float dt);
    const Visual* FindVisual(const char* id) const;

private:
    std::map<uint32_t, Visual> m_visuals;
};
