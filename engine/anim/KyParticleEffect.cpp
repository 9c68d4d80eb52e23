/*
 * Runs one effect from its first burst to its end. Init copies a template and draws the timers;
 * the manager then calls Update once a tick, which follows the attached entity, hands due bursts
 * to SpawnNewParticle, counts down the time and checks the view. Reset ends a use: it marks the
 * effect dead and empties the template copy, and the manager puts the pool element back. The
 * KyParticleUtil functions serve callers that hold an effect by pointer and generation.
 */
#include "engine/anim/KyParticleEffect.h"

#include <cmath>

#include "engine/anim/IKyParticleClip.h"
#include "engine/anim/KyParticle.h"
#include "engine/anim/KyParticleManager.h"
#include "engine/anim/KyParticleRandom.h"
#include "engine/anim/KyParticleUtil.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "engine/render/KyCameraBase.h"

KyDisplayNodeObject* KyParticleEffect::ResolveAttachment() const
{
    return m_attachedEntity != 0 ? KyParticleUtil::ResolveEntity(m_attachedEntity) : nullptr;
}

void KyParticleEffect::Init(KyParticleManager* manager, KyLayerManager* layers,
                            const KyParticleEffectTemplate& effectTemplate, float x, float y, int32_t depth)
{
    m_manager = manager;
    m_layers = layers;
    m_template = effectTemplate;
    // Reset leaves this count alone, so it is this step that makes a pointer kept from an earlier
    // use stop matching. The first Init gives 1, which leaves 0 for no effect.
    ++m_generation;
    m_alive = 1;
    m_keep = 0;
    m_updateWhilePaused = 0;
    m_forceFlipHorizontal = 0;
    m_heldByEmitter = 0;
    KyParticleRandom random;
    const float effectTime = random.Range(m_template.effectTime);
    m_spawnTimer = random.Range(m_template.spawnDelay);
    // The delay is added so that the effect's time runs from its first burst: a time of 2 with a
    // delay of 0.5 gives 2.5. With a time of 0 both timers start equal and lose the same dt, so
    // the effect bursts once and ends in that same update.
    m_timeLeft = effectTime + m_spawnTimer;
    m_attachmentOffset = Math::KyVector2(0.0f, 0.0f);
    m_position = Math::KyVector2(x, y);
    m_rotation = 0.0f;
    m_depth = depth;
    m_scale = 1.0f;
    m_childCountdown = random.Range(m_template.childDistanceSquared);
    m_attachedEntity = 0;
    m_ownerEntity = 0;
    m_stencilState = -1;
    m_impactFactor = 0.0f;
    m_impactDirection = Math::KyVector2(0.0f, 0.0f);
    m_velocityBoost = Math::KyVector2(0.0f, 0.0f);
}

void KyParticleEffect::ReserveTemplateLists(size_t particles, size_t childEffects)
{
    m_template.particles.reserve(particles);
    m_template.childEffects.reserve(childEffects);
    m_children.reserve(childEffects);
}

void KyParticleEffect::Reset()
{
    m_alive = 0;
    m_keep = 0;
    m_heldByEmitter = 0;
    if (m_template.killAllChildrenOnDeath)
    {
        // Moved out first: a child that names this effect again ends the walk.
        // A child that has ended already may have been handed to another
        // effect since: only the use that was recorded is ended.
        std::vector<ChildEffect> children;
        children.swap(m_children);
        for (const ChildEffect& child : children)
            if (child.m_effect != this && child.IsCurrent())
                child.m_effect->Reset();
        // The list's storage serves the effect's next use.
        children.clear();
        if (m_children.empty())
            m_children.swap(children);
    }
    m_children.clear();
    // Back to the defaults, the lists keeping their storage: an effect in the
    // pool takes on template after template without allocating.
    std::vector<KyParticleTemplate> particles;
    std::vector<KyStringFixed<64>> childEffects;
    particles.swap(m_template.particles);
    childEffects.swap(m_template.childEffects);
    m_template = KyParticleEffectTemplate();
    particles.clear();
    childEffects.clear();
    m_template.particles.swap(particles);
    m_template.childEffects.swap(childEffects);
    // Init does not touch the colours or palette keys, so clearing them here keeps them from
    // carrying over into the element's next use.
    for (int i = 0; i < 4; ++i)
    {
        m_colorMultiply[i] = 1.0f;
        m_colorAdd[i] = 0.0f;
    }
    m_paletteGroupKey = 0;
    m_paletteKey = 0;
    m_stencilState = -1;
}

void KyParticleEffect::AddChildEffect(KyParticleEffect* child)
{
    if (m_template.killAllChildrenOnDeath && child != nullptr)
        m_children.push_back({child, child->GetGeneration()});
}

void KyParticleEffect::Update(const KyCameraBase* camera, float dt, bool paused)
{
    if (!m_alive || (paused && !m_updateWhilePaused))
        return;
    // Following comes first so that a burst starts from the entity's present place. Time is
    // counted after spawning, so a burst due in the last update still happens.
    FollowAttachment();
    UpdateSpawn(camera, dt);
    if (!m_alive)
        return;  // a user's Reset from a spawn
    if (m_timeLeft >= 0.0f)
    {
        m_timeLeft -= dt;
        if (m_timeLeft <= 0.0f)
        {
            Reset();
            return;
        }
    }

    if (!m_template.removeWhenOffscreen)
        return;
    // Without a valid override box the effect counts as a point. A fixed box is used as it stands,
    // an amalgam one is stretched to the position as well, and other types are relative to it: -10
    // to 10 at x = 100 becomes 90 to 110.
    Math::KyAABB box(m_position.x, m_position.y, m_position.x, m_position.y);
    if (m_template.overrideBox.m_valid)
    {
        if (m_template.overrideBoxType == kParticleBoxAmalgam)
        {
            box = m_template.overrideBox;
            box.AddPoint(m_position.x, m_position.y);
        }
        else if (m_template.overrideBoxType == kParticleBoxFixed)
        {
            box = m_template.overrideBox;
        }
        else
        {
            box = m_template.overrideBox;
            box.TranslateXY(m_position.x, m_position.y);
        }
    }
    if (camera == nullptr)
        return;
    float xMin = 0.0f, xMax = 0.0f, yMin = 0.0f, yMax = 0.0f;
    camera->GetBounds(xMin, xMax, yMin, yMax);
    const bool overlaps = xMin <= box.m_maxX && box.m_minX <= xMax && yMin <= box.m_maxY && box.m_minY <= yMax;
    if (!overlaps)
        Reset();
}

void KyParticleEffect::UpdateSpawn(const KyCameraBase* camera, float dt)
{
    if (m_manager == nullptr)
        return;
    KyParticleRandom random;
    m_spawnTimer -= dt;
    // At most one burst an update, however large dt is. The interval is added to the overshoot: a
    // timer of 0.01 with dt 0.03 falls to -0.02, and an interval of 0.1 brings it to 0.08.
    if (m_spawnTimer <= 0.0f)
    {
        const uint32_t n = m_template.numPerSpawn.m_base + random.UpTo(m_template.numPerSpawn.m_spread);
        const uint32_t count = uint32_t(m_template.particles.size());
        uint32_t total = 0;
        uint32_t fixedKinds = 0;
        // Spawning may reset this effect (a user callback, a taken-over pool
        // element); the loops stop as soon as it is no longer alive.
        for (uint32_t i = 0; i < count && m_alive; ++i)
        {
            const uint32_t own = m_template.particles[i].numPerSpawn;
            if (own == 0)
                continue;
            ++fixedKinds;
            total += own;
            for (uint32_t k = 0; k < own && m_alive; ++k)
                SpawnNewParticle(camera, m_template.particles[i]);
        }
        // Templates without a count of their own share the rest of n. They are drawn from index
        // fixedKinds on, so those with a count have to stand first in the list. With n = 5 and
        // counts of 2, 0, 0, three more particles come from index 1 + UpTo(1).
        if (fixedKinds < count && total < n)
        {
            for (uint32_t k = total; k < n && m_alive; ++k)
            {
                const uint32_t index = fixedKinds + random.UpTo(count - fixedKinds - 1);
                if (index < m_template.particles.size())
                    SpawnNewParticle(camera, m_template.particles[index]);
            }
        }
        m_spawnTimer += random.Range(m_template.spawnInterval);
    }

    // For a range that sums to 0, SpawnEffect has already spawned the children. A positive one
    // drops the first listed child each time movement takes the countdown below 0.
    const KyRandomRange& distance = m_template.childDistanceSquared;
    if (m_alive && m_childCountdown < 0.0f && distance.m_base + distance.m_spread > 0.0f &&
        !m_template.childEffects.empty())
    {
        m_childCountdown = random.Range(distance);
        const KyStringFixed<64> name = m_template.childEffects.front();
        if (KyParticleEffect* child = m_manager->SpawnEffect(name.CStr(), m_position.x, m_position.y, m_depth))
        {
            child->m_scale = m_scale;
            child->m_paletteGroupKey = m_paletteGroupKey;
            child->m_paletteKey = m_paletteKey;
        }
    }
}

void KyParticleEffect::FollowAttachment()
{
    // An effect with no entity, or whose entity does not resolve, stays at its last position and
    // uses up no child distance.
    KyDisplayNodeObject* entity = ResolveAttachment();
    if (entity == nullptr)
        return;
    const Math::KyVector3 world = entity->LocalToWorld(Math::KyVector3(m_attachmentOffset.x, m_attachmentOffset.y, 0.0f));
    Math::KyVector2 p(world.x, world.y);
    if (!m_nestedClipName.IsEmpty())
    {
        // Following a nested clip: the offset keeps its distance from the
        // entity's origin, moved to the clip's.
        Math::KyVector3 answer;
        if (KyParticleUtil::LocateNestedClip(m_attachedEntity, m_nestedClipName.CStr(), answer))
        {
            // With the origin at x = 100, p at 110 and the clip at 130, the effect goes to 130 +
            // (110 - 100) = 140. If the clip is not found, p stays as computed from the entity.
            const Math::KyVector3& origin = entity->GetWorldPosition();  // up to date when dirty
            p = Math::KyVector2(answer.x + (p.x - origin.x), answer.y + (p.y - origin.y));
        }
    }
    const Math::KyVector2 moved = p - m_position;
    m_position = p;
    if (m_template.trackParentZOrder)
        m_depth = entity->GetDepth();
    const KyRandomRange& distance = m_template.childDistanceSquared;
    if (distance.m_base + distance.m_spread > 0.0f)
        m_childCountdown -= moved.LengthSquared();
}

void KyParticleEffect::SetOverrideBoundingBox(const Math::KyAABB& box, uint32_t boxType)
{
    // An invalid box leaves the earlier override in place. The change goes to this effect's own
    // template copy, not the manager's.
    if (!box.m_valid)
        return;
    m_template.overrideBox = box;
    m_template.overrideBoxType = boxType;
}

void KyParticleEffect::SetParticleOverrideBoundingBox(const Math::KyAABB& box, uint32_t boxType)
{
    if (!box.m_valid)
        return;
    for (KyParticleTemplate& particle : m_template.particles)
    {
        particle.overrideBox = box;
        particle.overrideBoxType = boxType;
    }
}

void KyParticleEffect::SetParticleSubClipFrame(const char* subClipName, uint16_t frame)
{
    const KyParticleString name(subClipName);
    for (KyParticleTemplate& particle : m_template.particles)
        if (particle.subClip == name)
            particle.subClipFrame = frame;
}

uint32_t KyParticleUtil::GetEffectGeneration(const KyParticleEffect* effect)
{
    return effect != nullptr ? effect->GetGeneration() : 0;
}

bool KyParticleUtil::IsEffectCurrent(const KyParticleEffect* effect, uint32_t generation)
{
    // Both tests are needed: an ended effect keeps its generation until the next Init, and a
    // reused element is alive under a new one.
    return effect != nullptr && effect->IsAlive() && effect->GetGeneration() == generation;
}

void KyParticleUtil::PlaceEffect(KyParticleEffect* effect, float x, float y, float scale)
{
    if (effect == nullptr)
        return;
    effect->m_position = Math::KyVector2(x, y);
    effect->m_scale = scale;
}

bool KyParticleUtil::GetEffectPlace(const KyParticleEffect* effect, float& x, float& y, float& scale)
{
    if (effect == nullptr)
        return false;
    x = effect->m_position.x;
    y = effect->m_position.y;
    scale = effect->m_scale;
    return true;
}

void KyParticleUtil::EndEffect(KyParticleEffect* effect)
{
    // Particles already spawned play on; the element itself is freed by the manager's next
    // UpdateAll, even a paused one.
    if (effect != nullptr)
        effect->Reset();
}
