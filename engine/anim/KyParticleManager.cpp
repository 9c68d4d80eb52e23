#include "engine/anim/KyParticleManager.h"
#include "engine/anim/KyParticleUtil.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/anim/KyParticleEffect.h"
#include "engine/anim/KyParticleTemplate.h"
#include "engine/core/KyLog.h"
#include "engine/render/KyDisplayNodeObject.h"

bool KyParticleManager::NameLess::operator()(const KyStringFixed<64>& a, const KyStringFixed<64>& b) const
{
    const int32_t common = a.Length() < b.Length() ? a.Length() : b.Length();
    const int order = std::memcmp(a.CStr(), b.CStr(), size_t(common));
    return order != 0 ? order < 0 : a.Length() < b.Length();
}

struct KyParticleManager::Templates
    : std::map<KyStringFixed<64>, std::unique_ptr<KyParticleEffectTemplate>, KyParticleManager::NameLess>
{
};

// A set's elements stay where they are as it grows: their text is what
// particles refer to.
struct KyParticleManager::Names : std::unordered_set<std::string>
{
};

KyParticleManager::KyParticleManager(KyLayerManager* layers, uint32_t particleCount, uint32_t effectCount)
    : m_layers(layers), m_templates(new Templates()), m_names(new Names())
{
    m_particles.SetPoolSize(particleCount);
    m_effects.SetPoolSize(effectCount);
    m_pool = m_particles.GetElement(0);
    const uint32_t capacity = m_particles.GetCapacity();
    if (capacity > 0)
    {
        // Room for every particle and as many taken over before a walk packs
        // the holes they leave.
        m_walkCapacity = capacity * 2;
        m_walk = new uint32_t[m_walkCapacity];
        m_walkSlots = new uint32_t[capacity];
    }
}

KyParticleManager::~KyParticleManager()
{
    for (KyParticleEffect* effect = m_effects.GetActiveHead(); effect != nullptr; effect = effect->m_next)
        effect->Reset();
    for (KyParticle* particle = m_particles.GetActiveHead(); particle != nullptr; particle = particle->m_next)
        particle->Release();
    m_effects.ResetLists();
    m_particles.ResetLists();
    m_liveEffects = 0;
    m_liveParticles = 0;
    delete m_templates;
    m_templates = nullptr;
    delete m_names;
    m_names = nullptr;
    delete[] m_walk;
    delete[] m_walkSlots;
}

void KyParticleManager::PackWalk()
{
    uint32_t write = 0;
    for (uint32_t read = 0; read < m_walkCount; ++read)
    {
        const uint32_t index = m_walk[read];
        if (index != kWalkHole)
        {
            m_walk[write] = index;
            m_walkSlots[index] = write;
            ++write;
        }
    }
    m_walkCount = write;
}

void KyParticleManager::AddToWalk(KyParticle* particle)
{
    if (m_walkCount == m_walkCapacity && !m_walking)
        PackWalk();
    if (m_walkCount == m_walkCapacity)
    {
        // A walk under way cannot pack: more particles were taken over in one
        // tick than the pool holds.
        const uint32_t capacity = m_walkCapacity * 2;
        uint32_t* walk = new uint32_t[capacity];
        std::copy(m_walk, m_walk + m_walkCount, walk);
        delete[] m_walk;
        m_walk = walk;
        m_walkCapacity = capacity;
    }
    const uint32_t index = PoolIndex(particle);
    m_walkSlots[index] = m_walkCount;
    m_walk[m_walkCount++] = index;
}

bool KyParticleManager::AddEffectTemplate(const char* name, KyParticleEffectTemplate* effectTemplate)
{
    const KyStringFixed<64> key(name);
    if (m_templates->find(key) != m_templates->end())
    {
        KyLog(kLogError, g_logChannelDefault, "KyParticleManager::AddEffectTemplate", "Template name \"%s\" already in use",
              key.CStr());
        return false;
    }
    m_templates->emplace(key, std::unique_ptr<KyParticleEffectTemplate>(effectTemplate));
    if (effectTemplate != nullptr)
    {
        for (KyParticleTemplate& particle : effectTemplate->particles)
        {
            particle.keptCollisionParticle = KeepName(particle.collisionParticle.CStr());
            particle.keptChildEffect = KeepName(particle.childEffect.CStr());
        }
    }
    // Every pooled effect gets room for the longest lists at once (templates
    // are added as the content loads), so that play never grows them.
    if (effectTemplate != nullptr && (effectTemplate->particles.size() > m_reservedParticles ||
                                      effectTemplate->childEffects.size() > m_reservedChildEffects))
    {
        m_reservedParticles = std::max(m_reservedParticles, effectTemplate->particles.size());
        m_reservedChildEffects = std::max(m_reservedChildEffects, effectTemplate->childEffects.size());
        for (uint32_t i = 0; i < m_effects.GetCapacity(); ++i)
            m_effects.GetElement(i)->ReserveTemplateLists(m_reservedParticles, m_reservedChildEffects);
    }
    return true;
}

void KyParticleManager::ClearTemplates() { m_templates->clear(); }

const char* KyParticleManager::KeepName(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return "";
    // Found without a new element: only a name not kept yet makes one.
    std::string key(name);
    const auto found = m_names->find(key);
    if (found != m_names->end())
        return found->c_str();
    return m_names->insert(std::move(key)).first->c_str();
}

uint32_t KyParticleManager::GetTemplateCount() const { return uint32_t(m_templates->size()); }

const KyParticleEffectTemplate* KyParticleManager::FindEffectTemplate(const char* name) const
{
    auto it = m_templates->find(KyStringFixed<64>(name));
    return it != m_templates->end() ? it->second.get() : nullptr;
}

KyParticleEffect* KyParticleManager::GetFreeParticleEffect(bool& takenOver)
{
    takenOver = false;
    if (KyParticleEffect* effect = m_effects.TakeFree())
    {
        ++m_liveEffects;
        return effect;
    }
    KyLog(kLogWarning, g_logChannelDefault, "KyParticleManager::GetFreeParticleEffect", "Ran out of particle effects.");
    for (KyParticleEffect* effect = m_effects.GetActiveHead(); effect != nullptr; effect = effect->m_next)
    {
        if (effect->m_keep)
            continue;
        m_effects.MoveToActiveTail(effect);
        takenOver = true;
        return effect;
    }
    return nullptr;
}

KyParticleEffect* KyParticleManager::SpawnEffect(const char* name, float x, float y, int32_t depth, const char*)
{
    // Goreless alternatives may name each other; a chain longer than the
    // number of templates must be a loop.
    const char* current = name != nullptr ? name : "";
    const KyParticleEffectTemplate* effectTemplate = nullptr;
    for (size_t hops = 0;; ++hops)
    {
        auto it = m_templates->find(KyStringFixed<64>(current));
        if (it == m_templates->end())
        {
            KyLog(kLogError, g_logChannelDefault, "KyParticleManager::SpawnEffect",
                  "Particle effect template \"%s\" does not exist.", current);
            return nullptr;
        }
        if (it->second == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, "KyParticleManager::SpawnEffect",
                  "Particle effect template \"%s\" empty.", current);
            return nullptr;
        }
        effectTemplate = it->second.get();
        if (m_goreEnabled || effectTemplate->gorelessEffect.IsEmpty())
            break;
        if (hops >= m_templates->size())
        {
            KyLog(kLogError, g_logChannelDefault, "KyParticleManager::SpawnEffect",
                  "Particle effect template \"%s\" has a loop of goreless effects.", name);
            return nullptr;
        }
        current = effectTemplate->gorelessEffect.CStr();
    }

    bool takenOver = false;
    KyParticleEffect* effect = GetFreeParticleEffect(takenOver);
    if (effect == nullptr)
        return nullptr;
    if (takenOver)
        effect->Reset();
    effect->Init(this, m_layers, *effectTemplate, x, y, depth);

    const KyRandomRange& distance = effect->GetTemplate().childDistanceSquared;
    if (distance.m_base + distance.m_spread == 0.0f)
    {
        // From the manager's own template, not the effect's copy: spawning a
        // child may take this very effect over (and reset its copy), while
        // the templates stay put.
        for (const KyStringFixed<64>& child : effectTemplate->childEffects)
        {
            KyParticleEffect* spawned = SpawnEffect(child.CStr(), x, y, depth);
            if (spawned != nullptr && spawned != effect)
                effect->AddChildEffect(spawned);
        }
    }
    return effect;
}

KyParticle* KyParticleManager::GetFreeParticle()
{
    m_pathTurns.Finish();
    if (KyParticle* particle = m_particles.TakeFree())
    {
        ++m_liveParticles;
        AddToWalk(particle);
        return particle;
    }
    KyParticle* oldest = m_particles.GetActiveHead();
    if (oldest == nullptr)
        return nullptr;
    // Once a tick: a full pool is asked for every particle of every effect,
    // and a line for each would bury the log (and slow a loaded machine).
    if (!m_particlesRanOutThisTick)
        KyLog(kLogWarning, g_logChannelDefault, "KyParticleManager::GetFreeParticle", "Ran out of particles.");
    m_particlesRanOutThisTick = true;
    m_particles.MoveToActiveTail(oldest);
    m_walk[m_walkSlots[PoolIndex(oldest)]] = kWalkHole;
    AddToWalk(oldest);
    oldest->ReleaseDeferred();
    return oldest;
}

void KyParticleManager::UpdateAll(const KyCameraBase* camera, float dt, bool paused)
{
    m_particlesRanOutThisTick = false;
    // The lists are walked by their links, which lead all over the pools: the
    // next element is fetched while the current one updates (an update may
    // still relink it; the link is read again after).
    for (KyParticleEffect* effect = m_effects.GetActiveHead(); effect != nullptr;)
    {
        __builtin_prefetch(effect->m_next);
        effect->Update(camera, dt, paused);
        KyParticleEffect* next = effect->m_next;
        if (!effect->IsAlive())
        {
            m_effects.Free(effect);
            --m_liveEffects;
        }
        effect = next;
    }
    // The particles are walked in the order of the active list by the array
    // of their pool indices: the particle sixteen ahead (its first line,
    // which every update reads) and the flags and place of the clip node of
    // the one eight ahead (fetched eight turns before), with its second line
    // when its slow motion is not neutral and its view check's boxes when it
    // checks the view, are fetched while this one updates:
    // when the pool's lines come from memory, as after the rest of a tick,
    // eight particles' updates are shorter than the time their lines take to
    // come. A particle spawned meanwhile would be added at the end and
    // updated this tick, as the list's walk would reach it; the array is
    // packed behind the walk.
    //
    // The turns toward their paths wait eight at a time; those still waiting
    // at the end of the walk are turned there, and a particle asked for
    // during the walk has them turned first (one of them may be taken over).
    KyParticle::PathTurns* waiting = m_pathTurnsTogether ? &m_pathTurns : nullptr;
    constexpr uint32_t kFetchAhead = 16;
    constexpr uint32_t kNodeAhead = 8;
    const uint32_t generation = m_walkGeneration;
    m_walking = true;
    uint32_t write = 0;
    for (uint32_t read = 0; read < m_walkCount; ++read)
    {
        if (read + kFetchAhead < m_walkCount)
        {
            const uint32_t index = m_walk[read + kFetchAhead];
            if (index != kWalkHole)
            {
                __builtin_prefetch(m_pool + index);
            }
        }
        if (read + kNodeAhead < m_walkCount)
        {
            const uint32_t index = m_walk[read + kNodeAhead];
            if (index != kWalkHole)
            {
                const KyParticle* ahead = m_pool + index;
                if (const KyDisplayNodeObject* node = ahead->GetNode())
                {
                    __builtin_prefetch(node);
                    __builtin_prefetch(&node->GetPosition());
                }
                // The second line only for a particle whose slow motion an
                // update reads (few have any).
                if (!ahead->HasNeutralSlowMotion())
                    __builtin_prefetch(reinterpret_cast<const char*>(ahead) + 64);
                if (ahead->HasFlag(KyParticle::kFlagRemoveWhenOffscreen))
                    __builtin_prefetch(&ahead->m_overrideBox);
            }
        }
        const uint32_t index = m_walk[read];
        if (index == kWalkHole)
            continue;
        KyParticle* particle = m_pool + index;
        particle->Update(camera, dt, paused, waiting);
        if (m_pathTurns.IsFull())
            m_pathTurns.Finish();
        if (m_walkGeneration != generation)
            break;
        // Taken over by a spawn of its own update: it stands at the end now.
        if (m_walk[read] != index)
            continue;
        if (!particle->IsAlive())
        {
            m_particles.Free(particle);
            --m_liveParticles;
            continue;
        }
        // Until the first hole or ended particle the survivors stay where
        // they stand, their places already kept.
        if (write != read)
        {
            m_walk[write] = index;
            m_walkSlots[index] = write;
        }
        ++write;
    }
    m_pathTurns.Finish();
    if (m_walkGeneration == generation)
        m_walkCount = write;
    m_walking = false;
}

void KyParticleManager::KillAllEffects()
{
    for (KyParticleEffect* effect = m_effects.GetActiveHead(); effect != nullptr;)
    {
        KyParticleEffect* next = effect->m_next;
        if (!effect->m_keep)
        {
            effect->Reset();
            m_effects.Free(effect);
            --m_liveEffects;
        }
        effect = next;
    }
    if (m_effects.GetActiveHead() == nullptr)
        m_effects.ResetLists();

    for (KyParticle* particle = m_particles.GetActiveHead(); particle != nullptr; particle = particle->m_next)
    {
        particle->Release();
        --m_liveParticles;
    }
    m_particles.ResetLists();
    m_walkCount = 0;
    ++m_walkGeneration;
}

namespace KyParticleUtil
{
KyParticleEffect* SpawnEffect(const char* name, float x, float y, int32_t depth, const char* caller)
{
    KyParticleManager* manager = GetParticleManager();
    return manager != nullptr ? manager->SpawnEffect(name, x, y, depth, caller) : nullptr;
}
}  // namespace KyParticleUtil
