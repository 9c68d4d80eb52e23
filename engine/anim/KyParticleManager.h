#pragma once

#include <cstdint>

#include "engine/anim/KyLinearActivePool.h"
#include "engine/anim/KyParticle.h"
#include "engine/core/KyStringFixed.h"

class KyCameraBase;
class KyLayerManager;
class KyParticleEffect;
struct KyParticleEffectTemplate;

// Owns the effect templates by name and fixed pools of effects and particles.
// Spawning never allocates and never fails for lack of room: an exhausted pool
// hands over its oldest object. Game thread only, except the one template load
// at start-up before any spawn.
class KyParticleManager
{
public:
    static constexpr uint32_t kParticlePoolSize = 2048;
    static constexpr uint32_t kEffectPoolSize = 1024;

    explicit KyParticleManager(KyLayerManager* layers, uint32_t particleCount = kParticlePoolSize,
                               uint32_t effectCount = kEffectPoolSize);
    ~KyParticleManager();
    KyParticleManager(const KyParticleManager&) = delete;
    KyParticleManager& operator=(const KyParticleManager&) = delete;

    // Takes the template on success; false (the caller keeps it) for a name in use.
    // Its particle kinds' names are kept (KeepName) and recorded in them.
    bool AddEffectTemplate(const char* name, KyParticleEffectTemplate* effectTemplate);
    void ClearTemplates();
    const KyParticleEffectTemplate* FindEffectTemplate(const char* name) const;
    uint32_t GetTemplateCount() const;

    // The effect, ready for its user's fields; null for an unknown template or
    // when every live effect is kept.
    KyParticleEffect* SpawnEffect(const char* name, float x, float y, int32_t depth, const char* caller = nullptr);
    KyParticle* GetFreeParticle();
    KyParticleEffect* GetFreeParticleEffect(bool& takenOver);
    // The text of the name as the manager keeps it for as long as it lives
    // (templates cleared too), one copy for each name: what particles refer
    // to. "" for an empty or null name.
    const char* KeepName(const char* name);

    void UpdateAll(const KyCameraBase* camera, float dt, bool paused);
    void KillAllEffects();
    void SetGoreEnabled(bool enabled) { m_goreEnabled = enabled; }
    bool IsGoreEnabled() const { return m_goreEnabled; }

    int32_t GetLiveEffectCount() const { return m_liveEffects; }
    int32_t GetLiveParticleCount() const { return m_liveParticles; }
    const KyLinearActivePool<KyParticle>& GetParticlePool() const { return m_particles; }
    const KyLinearActivePool<KyParticleEffect>& GetEffectPool() const { return m_effects; }

private:
    struct NameLess
    {
        bool operator()(const KyStringFixed<64>& a, const KyStringFixed<64>& b) const;
    };
    // The templates by name, defined in KyParticleManager.cpp so that this
    // header, included by many files, needs no standard containers. Owned.
    struct Templates;
    // The kept names (KeepName), defined there too. Owned.
    struct Names;

    // The live particles in the order of the pool's active list, as an
    // array of their indices in the pool: the tick walks it in order and
    // fetches the particles ahead by their places here, not by the links of
    // particles still on their way from memory (four bytes an entry, so that
    // the walk reads half the lines an array of addresses would). A particle
    // taken over leaves a hole (kWalkHole) where it stood and is added at the
    // end; holes and the particles that ended go at the next walk, which
    // packs the array as it goes. Each pool element's place in the array is
    // kept by its index in the pool (m_walkSlots), written only when the
    // element moves.
    static constexpr uint32_t kWalkHole = ~0u;
    void AddToWalk(KyParticle* particle);
    void PackWalk();
    uint32_t PoolIndex(const KyParticle* particle) const { return uint32_t(particle - m_pool); }

    KyLayerManager* m_layers;
    Templates* m_templates;
    Names* m_names;
    KyLinearActivePool<KyParticle> m_particles;
    KyLinearActivePool<KyParticleEffect> m_effects;
    bool m_goreEnabled = true;
    // Whether this tick has warned of a full particle pool yet.
    bool m_particlesRanOutThisTick = false;
    // The longest template lists the pooled effects have room for.
    size_t m_reservedParticles = 0;
    size_t m_reservedChildEffects = 0;
    int32_t m_liveEffects = 0;
    int32_t m_liveParticles = 0;
    // The pool's first element: the elements stay where they are.
    KyParticle* m_pool = nullptr;
    uint32_t* m_walk = nullptr;
    uint32_t m_walkCount = 0;
    uint32_t m_walkCapacity = 0;
    uint32_t* m_walkSlots = nullptr;
    // Counts the times the walk was emptied (every particle ended at once),
    // so that a walk under way sees it and stops.
    uint32_t m_walkGeneration = 0;
    bool m_walking = false;

protected:
    // On in every manager: the tick turns the particles that turn toward
    // their paths a few at a time (KyParticle::PathTurns). Off, each update
    // turns its own; the turns are the same.
    bool m_pathTurnsTogether = true;

private:
    // The turns left for later by the walk under way.
    KyParticle::PathTurns m_pathTurns;
};
