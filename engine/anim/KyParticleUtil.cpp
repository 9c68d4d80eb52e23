/*
 * Keeps the process-wide hooks of the particle code (manager, clip factory, entity resolver,
 * nested clip locator) as bare pointers that other layers install, and places new particles
 * against the camera's view. The entity lookups test their hook and their input first, so they
 * answer null or false until a hook is registered. The number TranslateSpawnTypeFromString finds
 * for a name is one BuildSpawnPosAndVel can switch on, so both rest on the order of
 * KyParticleSpawnType. The hooks are unlocked and nothing here deletes what they point to.
 */
#include "engine/anim/KyParticleUtil.h"

#include <cmath>

#include "engine/anim/KyParticleRandom.h"
#include "engine/anim/KyParticleTemplate.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyVector2.h"
#include "engine/core/KyVector3.h"
#include "engine/render/KyCameraBase.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"

namespace
{
KyParticleManager* g_manager = nullptr;
IKyParticleClipFactory* g_clipFactory = nullptr;
KyParticleUtil::EntityResolver g_entityResolver = nullptr;
KyParticleUtil::NestedClipLocator g_nestedClipLocator = nullptr;

struct SpawnNames
{
    // Indexed by KyParticleSpawnType, so the initialiser must follow the enum's order: "leftedge"
    // at index 1 is kParticleSpawnLeftEdge. A new enum value without a name here would still
    // compile, with a default hash in its slot.
    KyHash hashes[kParticleSpawnTypeCount];
};

const SpawnNames& GetSpawnNames()
{
    // Built once; a function-local static is safe when two loaders arrive together.
    static const SpawnNames s_names = {{KyHash("normal"), KyHash("leftedge"), KyHash("rightedge"), KyHash("topedge"),
                                        KyHash("bottomedge"), KyHash("horizonedge"), KyHash("verticaledge"),
                                        KyHash("viewspace"), KyHash("ground")}};
    return s_names;
}
}  // namespace

void KyParticleUtil::SetParticleManager(KyParticleManager* manager) { g_manager = manager; }
KyParticleManager* KyParticleUtil::GetParticleManager() { return g_manager; }
void KyParticleUtil::SetClipFactory(IKyParticleClipFactory* factory) { g_clipFactory = factory; }
IKyParticleClipFactory* KyParticleUtil::GetClipFactory() { return g_clipFactory; }
void KyParticleUtil::SetEntityResolver(EntityResolver resolver) { g_entityResolver = resolver; }

KyDisplayNodeObject* KyParticleUtil::ResolveEntity(uint32_t entityId)
{
    // Id 0 stands for no entity and is answered here, so a resolver need not handle it.
    return g_entityResolver != nullptr && entityId != 0 ? g_entityResolver(entityId) : nullptr;
}

void KyParticleUtil::SetNestedClipLocator(NestedClipLocator locator) { g_nestedClipLocator = locator; }

bool KyParticleUtil::LocateNestedClip(uint32_t entityId, const char* clipName, Math::KyVector3& answer)
{
    if (g_nestedClipLocator == nullptr || entityId == 0 || clipName == nullptr || clipName[0] == '\0')
        return false;
    return g_nestedClipLocator(entityId, clipName, answer);
}

bool KyParticleUtil::GetNestedClipWorldPos(KyMovieClipObject* node, const char* clipName, Math::KyVector3& answer)
{
    if (node == nullptr || clipName == nullptr || clipName[0] == '\0')
        return false;
    const KyMovieClipRef clip = node->FindDescendantByName(clipName);
    if (clip.IsEmpty())
        return false;
    clip.GetWorldPosition(answer);
    return true;
}

uint32_t KyParticleUtil::TranslateSpawnTypeFromString(const char* name)
{
    const KyHash hash(name);
    const SpawnNames& names = GetSpawnNames();
    for (uint32_t i = 0; i < kParticleSpawnTypeCount; ++i)
        if (names.hashes[i] == hash)
            return i;
    KyLog(kLogError, g_logChannelDefault, "KyParticleUtil::TranslateSpawnTypeFromString", "failed to resolve type '%s'",
          name != nullptr ? name : "");
    return kParticleSpawnNormal;
}

// Position and velocity are both input and output: a component that the chosen case does not write
// keeps the caller's value.
void KyParticleUtil::BuildSpawnPosAndVel(const KyCameraBase* camera, uint32_t spawnType, float offsetX, float offsetY,
                                         bool retainX, bool retainY, const Math::KyVector2& particleMin,
                                         const Math::KyVector2& particleMax, Math::KyVector2& position,
                                         Math::KyVector2& velocity)
{
    if (camera == nullptr || spawnType == kParticleSpawnNormal)
        return;
    float xMin = 0.0f, xMax = 0.0f, yMin = 0.0f, yMax = 0.0f;
    camera->GetBounds(xMin, xMax, yMin, yMax);
    // The view is widened by the offset and by the particle's own extents, so that the whole
    // particle starts outside. With xMin 0, offsetX 10 and extents -5 to 20, xLow is -30 and the
    // particle's right side lies at -10.
    const float xLow = xMin - offsetX - particleMax.x;
    const float xHigh = xMax + offsetX - particleMin.x;
    const float yLow = yMin - offsetY - particleMax.y;
    const float yHigh = yMax + offsetY - particleMin.y;
    KyParticleRandom random;

    // The two-way types become one concrete edge, with even odds, before the switch, which has no
    // case for them.
    if (spawnType == kParticleSpawnHorizonEdge)
        spawnType = random.Unit() < 0.5f ? kParticleSpawnLeftEdge : kParticleSpawnRightEdge;
    else if (spawnType == kParticleSpawnVerticalEdge)
        spawnType = random.Unit() < 0.5f ? kParticleSpawnTopEdge : kParticleSpawnBottomEdge;

    switch (spawnType)
    {
    case kParticleSpawnLeftEdge:
        position.x = xLow;
        if (!retainY)
            position.y = random.Uniform(yLow, yHigh);
        // The sign is forced and the speed kept: a particle at the left edge must move towards
        // larger x to enter the view. The other edges do the same on their own axis.
        velocity.x = std::fabs(velocity.x);
        break;
    case kParticleSpawnRightEdge:
        position.x = xHigh;
        if (!retainY)
            position.y = random.Uniform(yLow, yHigh);
        velocity.x = -std::fabs(velocity.x);
        break;
    case kParticleSpawnTopEdge:
        position.y = yLow;
        if (!retainX)
            position.x = random.Uniform(xLow, xHigh);
        velocity.y = std::fabs(velocity.y);
        break;
    case kParticleSpawnBottomEdge:
        position.y = yHigh;
        if (!retainX)
            position.x = random.Uniform(xLow, xHigh);
        velocity.y = -std::fabs(velocity.y);
        break;
    // Ignores the retain flags and leaves the velocity alone. The limits are the widened ones, so
    // a start just outside the view is possible.
    case kParticleSpawnViewSpace:
        position.x = random.Uniform(xLow, xHigh);
        position.y = random.Uniform(yLow, yHigh);
        break;
    case kParticleSpawnGround:
        // Here offsetY is the world height itself, not a margin around the view.
        position.y = offsetY;
        if (!retainX)
            position.x = random.Uniform(xLow, xHigh);
        break;
    default:
        KyLog(kLogError, g_logChannelDefault, "KyParticleUtil::BuildSpawnPosAndVel", "unhandled type %d",
              int32_t(spawnType));
        break;
    }
}
