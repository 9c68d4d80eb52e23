#pragma once

#include <cstdint>
#include <vector>

#include "engine/anim/KyParticleTemplate.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"

class KyCameraBase;
class KyDisplayNodeObject;
class KyLayerManager;
class KyParticleManager;

// One running instance of an effect template: an emitter at a point, maybe
// following an entity, that spawns bursts of particles on a schedule, may drop
// a child effect along its path, and ends when its time runs out or it leaves
// the view. A pool element of the particle manager; users set its public
// fields between SpawnEffect and the next update. Game thread only.
class KyParticleEffect
{
public:
    KyParticleEffect() = default;
    KyParticleEffect(const KyParticleEffect&) = delete;
    KyParticleEffect& operator=(const KyParticleEffect&) = delete;

    void Init(KyParticleManager* manager, KyLayerManager* layers, const KyParticleEffectTemplate& effectTemplate,
              float x, float y, int32_t depth);
    void Update(const KyCameraBase* camera, float dt, bool paused);
    void UpdateSpawn(const KyCameraBase* camera, float dt);
    void FollowAttachment();
    void Reset();
    // Room for a template's lists of up to these lengths, so that taking one
    // on (Init) and spawning its children allocate nothing.
    void ReserveTemplateLists(size_t particles, size_t childEffects);
    // Records a child to end with this effect (when the template says so),
    // together with the child's current use of its pool element.
    void AddChildEffect(KyParticleEffect* child);

    void SetOverrideBoundingBox(const Math::KyAABB& box, uint32_t boxType);
    void SetParticleOverrideBoundingBox(const Math::KyAABB& box, uint32_t boxType);
    void SetParticleSubClipFrame(const char* subClipName, uint16_t frame);

    void SpawnNewParticle(const KyCameraBase* camera, const KyParticleTemplate& t);
    static Math::KyVector2 GetRandomVector2(const KyVarianceRange& x, const KyVarianceRange& y);
    static bool RollChance(float p);

    bool IsAlive() const { return m_alive != 0; }
    // Counts the uses of this pool element: every Init starts a new one. A
    // pointer kept with the generation it was taken at names that use only.
    uint32_t GetGeneration() const { return m_generation; }
    const KyParticleEffectTemplate& GetTemplate() const { return m_template; }
    // A recorded child: the pool element and the use of it that was spawned.
    struct ChildEffect
    {
        KyParticleEffect* m_effect = nullptr;
        uint32_t m_generation = 0;
        // The child as recorded: alive and still in the same use.
        bool IsCurrent() const
        {
            return m_effect != nullptr && m_effect->IsAlive() && m_effect->GetGeneration() == m_generation;
        }
    };
    const std::vector<ChildEffect>& GetChildEffects() const { return m_children; }

    KyParticleManager* m_manager = nullptr;
    KyLayerManager* m_layers = nullptr;
    KyParticleEffect* m_next = nullptr;
    KyParticleEffect* m_prev = nullptr;
    uint8_t m_alive = 0;
    uint8_t m_keep = 0;               // never taken over, survives KillAllEffects
    uint8_t m_updateWhilePaused = 0;  // the effect and its new particles
    uint8_t m_forceFlipHorizontal = 0;
    uint8_t m_heldByEmitter = 0;  // in an entity emitter's active list; recorded by users, not read here
    float m_timeLeft = 0.0f;  // negative = endless
    float m_spawnTimer = 0.0f;
    Math::KyVector2 m_attachmentOffset;
    Math::KyVector2 m_position;
    float m_rotation = 0.0f;
    int32_t m_depth = 0;
    float m_scale = 1.0f;  // the spawn multiplier: scales the three size draws of every new particle
    KyStringFixed<64> m_nestedClipName;
    float m_childCountdown = 0.0f;  // squared distance
    // Entities by their handle id (0: none), resolved through the resolver the
    // entity layer registers with KyParticleUtil.
    uint32_t m_attachedEntity = 0;
    uint32_t m_ownerEntity = 0;  // recorded by users, not read here
    float m_colorMultiply[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_colorAdd[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t m_paletteGroupKey = 0;
    uint32_t m_paletteKey = 0;
    int32_t m_stencilState = -1;
    // Shapes the velocity v of every particle the effect spawns (a burst
    // thrown along a hit): with an impact factor a other than 0, v becomes
    // (v.x a d.x, v.x a d.y + v.y) for the unit direction d; then the boost
    // is added. Init clears both.
    float m_impactFactor = 0.0f;
    Math::KyVector2 m_impactDirection;
    Math::KyVector2 m_velocityBoost;

private:
    KyDisplayNodeObject* ResolveAttachment() const;

    std::vector<ChildEffect> m_children;
    KyParticleEffectTemplate m_template;
    uint32_t m_generation = 0;
};
