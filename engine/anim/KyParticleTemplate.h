#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyAABB.h"
#include "engine/core/KyRandomRange.h"
#include "engine/core/KyStringFixed.h"

// A value drawn around a centre: centre + a uniform value in [-variance, +variance].
struct KyVarianceRange
{
    float m_centre = 0.0f;
    float m_variance = 0.0f;
};

// Three variance ranges (x, y, z); the particle system reads x and y only.
struct KyVarianceVector
{
    KyVarianceRange m_axis[3];
};

// Play modes of a particle's clip, by the names of the movie-clip node.
enum KyParticlePlayMode : uint32_t
{
    kParticlePlayLoop = 0,
    kParticlePlayOneTime = 1,
    kParticlePlayHoldLastFrame = 2,
    kParticlePlayHoldOnFrame = 3,
    kParticlePlayRandomStop = 4,
    kParticlePlayRandomPlay = 5,
    kParticlePlayNone = 6,  // only the default of the instance clip's mode
};

enum KyParticleCollisionType : uint32_t
{
    kParticleCollisionNone = 0,
    kParticleCollisionBounce = 1,
    kParticleCollisionDestroy = 2,
};

// How an override box relates to its owner.
enum KyParticleBoxType : uint32_t
{
    kParticleBoxRelative = 0,  // moved with the owner (particles: also scaled and rotated)
    kParticleBoxFixed = 1,     // absolute coordinates
    kParticleBoxAmalgam = 2,   // merged with the owner's own bounds
};

// Where a particle starts relative to the camera's view.
enum KyParticleSpawnType : uint32_t
{
    kParticleSpawnNormal = 0,
    kParticleSpawnLeftEdge = 1,
    kParticleSpawnRightEdge = 2,
    kParticleSpawnTopEdge = 3,
    kParticleSpawnBottomEdge = 4,
    kParticleSpawnHorizonEdge = 5,
    kParticleSpawnVerticalEdge = 6,
    kParticleSpawnViewSpace = 7,
    kParticleSpawnGround = 8,
    kParticleSpawnTypeCount = 9,
};

using KyParticleString = KyStringFixed<44>;
using KyUIntRange = KyBaseSpread<uint32_t>;

// Everything one particle kind needs: its clip, placement, motion, size,
// collision and trail. Read-only once loaded; effects copy it.
struct KyParticleTemplate
{
    KyParticleString asset;
    KyParticleString instanceClip;
    KyParticleString subClip;
    KyParticleString frameLabel;
    KyParticleString collisionParticle;
    KyParticleString childEffect;
    // The two names above as the particle manager keeps them, for the
    // particles to refer to: set when the manager takes the template (copies
    // carry them along), null before.
    const char* keptCollisionParticle = nullptr;
    const char* keptChildEffect = nullptr;
    uint32_t frame = 0;
    uint32_t subClipFrame = 0;
    uint32_t playback = kParticlePlayRandomStop;
    uint32_t instanceClipPlayback = kParticlePlayNone;
    uint32_t numPerSpawn = 0;
    float collisionParticleChance = 1.0f;
    int32_t layer = -1;
    uint32_t spawnType = kParticleSpawnNormal;
    float spawnOffsetX = 0.0f;
    float spawnOffsetY = 0.0f;
    bool retainX = false;
    bool retainY = false;
    float gravity[3] = {};
    KyUIntRange zOffset{0, 0};
    KyUIntRange frameRateOverrideRange{0, 0};  // frames at 30 per second
    uint32_t frameRateOverride = 0;             // frames per second, 0 = off
    KyRandomRange particleTime{5.0f, 0.0f};
    KyRandomRange drag{0.0f, 0.0f};
    KyRandomRange bounciness{0.3f, 0.0f};
    KyVarianceVector origin;
    KyVarianceVector speed;
    KyVarianceRange parallaxScroll[2];
    Math::KyAABB overrideBox;
    KyRandomRange rotation{0.0f, 0.0f};
    KyRandomRange rotationSpeed{0.0f, 0.0f};
    KyRandomRange rotationAccel{0.0f, 0.0f};
    KyRandomRange radialSpeed{0.0f, 0.0f};
    KyRandomRange radialAccel{0.0f, 0.0f};
    KyRandomRange tangentSpeed{0.0f, 0.0f};
    KyRandomRange tangentAccel{0.0f, 0.0f};
    KyRandomRange childDistance{0.0f, 0.0f};
    KyRandomRange initSize{1.0f, 0.0f};
    KyRandomRange finalSize{1.0f, 0.0f};
    KyRandomRange sizeTime{0.0f, 0.0f};
    uint32_t collision = kParticleCollisionBounce;
    uint32_t overrideBoxType = kParticleBoxRelative;
    bool forceFlipHorizontal = false;
    bool forceFlipVertical = false;
    bool canFlipHorizontal = false;
    bool canFlipVertical = false;
    bool occluder = true;
    bool alignToParentRot = false;
    bool alignToParentFacing = false;
    bool alignFacingToVel = false;
    bool orientToPath = false;
    bool removeWhenOffscreen = false;
    bool excludeVelocity = false;
    bool stopSubClip = false;
    bool subClipIsExportName = false;
    bool killAllChildrenOnDeath = false;  // kept for the file's sake; read only on effects
};

// A named effect: its timing, child effects and particle kinds.
struct KyParticleEffectTemplate
{
    KyRandomRange effectTime{-1.0f, 0.0f};  // after the spawn delay; negative = endless
    KyRandomRange spawnDelay{0.0f, 0.0f};
    KyRandomRange spawnInterval{0.0f, 0.0f};
    KyUIntRange numPerSpawn{1, 0};
    KyRandomRange childDistanceSquared{0.0f, 0.0f};
    uint32_t overrideBoxType = kParticleBoxRelative;
    bool removeWhenOffscreen = false;
    bool trackParentZOrder = true;
    bool killAllChildrenOnDeath = false;
    Math::KyAABB overrideBox;
    KyParticleString gorelessEffect;
    std::vector<KyParticleTemplate> particles;
    std::vector<KyStringFixed<64>> childEffects;
    KyParticleTemplate defaultParticle;
};
