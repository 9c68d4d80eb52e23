#pragma once

#include <cstdint>

#include "engine/core/KyAABB.h"
#include "engine/core/KyRandomRange.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"

class IKyParticleClip;
class KyCameraBase;
class KyDisplayNodeObject;
class KyLayerManager;
struct KyParticleTemplate;

// A name a particle refers to without copying it: text that outlives the
// particle, as the particle manager's kept names and literals do. Empty by
// default.
class KyParticleNameRef
{
public:
    KyParticleNameRef& operator=(const char* text)
    {
        m_text = text != nullptr ? text : "";
        return *this;
    }
    const char* CStr() const { return m_text; }
    bool IsEmpty() const { return m_text[0] == '\0'; }

private:
    const char* m_text = "";
};

// One moving clip of an effect: placed on a layer or under an entity, it
// integrates its motion, grows or shrinks, drops trail effects, counts down its
// life and removes itself when it leaves the view. A pool element: reset field
// by field on reuse; its clip is its only allocation. Game thread only.
// Aligned to a cache line, so that the fields an update reads fill the
// pool element's first lines and no more.
class alignas(64) KyParticle
{
public:
    static constexpr uint8_t kFlagAlive = 0x01;
    static constexpr uint8_t kFlagUpdateWhilePaused = 0x02;
    static constexpr uint8_t kFlagFlipHorizontal = 0x04;
    static constexpr uint8_t kFlagFlipVertical = 0x08;
    static constexpr uint8_t kFlagRemoveWhenOffscreen = 0x10;
    static constexpr uint8_t kFlagExcludeVelocity = 0x20;
    static constexpr uint8_t kFlagOrientToPath = 0x80;
    static constexpr uint8_t kFlag2Attached = 0x01;
    static constexpr uint8_t kFlag2FrameRateOverride = 0x02;

    KyParticle() = default;
    ~KyParticle();
    KyParticle(const KyParticle&) = delete;
    KyParticle& operator=(const KyParticle&) = delete;

    // Placed on a layer of the layer manager; nothing at all without one.
    void InitWorldSpaceParticle(KyLayerManager* layers, const KyParticleTemplate& t, const char* frameLabel,
                                uint32_t frame, uint32_t playback, const char* instanceClip,
                                uint32_t instanceClipPlayback, int32_t layer, const Math::KyVector2& position,
                                bool occluder, int32_t depth);
    // Placed under the entity's node, keeping world coordinates and its own colour.
    void InitScreenSpaceParticle(const KyParticleTemplate& t, const char* frameLabel, uint32_t frame,
                                 uint32_t playback, const char* instanceClip, uint32_t instanceClipPlayback,
                                 KyDisplayNodeObject* entity, const Math::KyVector2& position, bool occluder,
                                 int32_t depth);
    bool InitGraphic(const char* asset, const char* frameLabel, uint32_t frame, uint32_t playback,
                     const char* instanceClip, uint32_t instanceClipPlayback, bool occluder);
    void SetupMovieClip(IKyParticleClip* clip, const char* frameLabel, uint32_t frame, uint32_t playback,
                        const char* instanceClip, uint32_t instanceClipPlayback);
    void SetSubClip(const char* path, uint32_t frame, bool stop, bool pathIsExportName);

    void SetSize(float initial, float final, float time);
    void SetColorTransform(const float (&multiply)[4], const float (&add)[4]);
    void SetPalette(uint32_t paletteGroupKey, uint32_t paletteKey);
    void SetStencilState(int32_t stencilStateIndex);
    void CacheClipBounds();
    // The same with the clip's bounds as they stand, asked for already (had:
    // whether the clip answered with any).
    void CacheClipBounds(bool had, const Math::KyAABB& measured);
    bool GetBounds(Math::KyVector2& minOut, Math::KyVector2& maxOut);
    void SyncMovieClip();

    // Particles that turn toward their path whose turns wait to be worked
    // out together, four to each step of the arc tangent (KyParticleAngle::
    // PathDegrees4, the same bits as one at a time), eight at most so that
    // two steps' long chains of arithmetic overlap. Only the turn waits (the
    // particle and its node are placed and sized at once); a particle that
    // checks the view does not wait, as the check reads its turn.
    struct PathTurns
    {
        static constexpr uint32_t kCapacity = 8;
        KyParticle* m_waiting[kCapacity];
        uint32_t m_count = 0;

        bool IsFull() const { return m_count == kCapacity; }
        // Turns the waiting particles, and their nodes where they still have
        // them, as their updates would have; none waits after.
        void Finish();
    };

    // turns: where the particle's turn toward its path may wait (room for
    // one more), or null to turn it at once.
    void Update(const KyCameraBase* camera, float dt, bool paused, PathTurns* turns = nullptr);
    // True when the turn toward the path was left for later (turnLater).
    bool Integrate(float dt, bool turnLater = false);
    void UpdateChildEffect(float distanceMoved);
    // Ends the particle: takes its clip out of the tree and back to the factory.
    void Release();
    // Ends the particle whose clip the factory takes back later.
    void ReleaseDeferred();

    bool IsAlive() const { return (m_flags & kFlagAlive) != 0; }
    IKyParticleClip* GetClip() const { return m_clip; }
    // The clip's node, null without a clip.
    KyDisplayNodeObject* GetNode() const { return m_node; }
    void SetFlag(uint8_t flag, bool set) { m_flags = set ? uint8_t(m_flags | flag) : uint8_t(m_flags & ~flag); }
    bool HasFlag(uint8_t flag) const { return (m_flags & flag) != 0; }
    void SetFrameRateOverride(float windowStart, float windowEnd, uint32_t framesPerSecond, bool active);

    // Motion along and around the spawn point, turning, growing and trail
    // effects: the slow motion fields, which nearly every particle leaves
    // neutral. They are set only here (and stepped by the particle's own
    // update), so that the particle knows whether an update may skip them (and
    // the cache line they fill).
    void SetRadialMotion(float speed, float accel);
    void SetTangentMotion(float speed, float accel);
    void SetTurning(float speed, float accel);
    void SetChildDistance(const KyRandomRange& distance);
    // Whether the slow motion fields are neutral: no motion from the spawn
    // point, no turning (unless toward the path), the size at its target and
    // no trail effects. Then an update reads the first line alone.
    bool HasNeutralSlowMotion() const { return m_neutralSlow != 0; }
    float GetRotationAccel() const { return m_rotationAccel; }
    float GetSize() const { return m_size; }
    float GetTargetSize() const { return m_targetSize; }
    float GetSizeRate() const { return m_sizeRate; }

    // The first line holds all that the update of a particle with neutral
    // slow motion reads and writes (node, flags, life, motion, turn, size),
    // with the size the view check's turned bounds were placed with (so that
    // a particle that checks the view reads the first line and its boxes').
private:
    KyDisplayNodeObject* m_node = nullptr;

public:
    uint8_t m_flags = 0;
    uint8_t m_flags2 = 0;
    // The flips the turned bounds below were placed with (beside the flags,
    // in room the next field leaves).
    uint8_t m_turnedFlips = 0;

private:
    // Nonzero when the slow motion fields are neutral (see
    // HasNeutralSlowMotion); kept by every writer of those fields.
    uint8_t m_neutralSlow = 1;

public:
    float m_life = 0.0f;
    float m_age = 0.0f;
    Math::KyVector2 m_position;
    Math::KyVector2 m_velocity;
    Math::KyVector2 m_gravity;
    float m_drag = 0.0f;
    float m_rotation = 0.0f;

private:
    float m_size = 1.0f;

public:
    float m_turnedSize = 0.0f;
    // Read by the updates of the particles that drop trail effects alone.
    float m_childCountdown = 0.0f;

    // The second line: the pool's links (read when a particle is taken or
    // freed), the clip (read when it is set up or released; an update asks
    // its node) and the slow motion fields, which an update reads only when
    // they are not neutral.
    KyParticle* m_next = nullptr;
    KyParticle* m_prev = nullptr;

private:
    IKyParticleClip* m_clip = nullptr;
    float m_radialSpeed = 0.0f;
    float m_radialAccel = 0.0f;
    float m_tangentSpeed = 0.0f;
    float m_tangentAccel = 0.0f;
    float m_rotationSpeed = 0.0f;
    float m_rotationAccel = 0.0f;
    float m_targetSize = 1.0f;
    float m_sizeRate = 0.0f;
    KyRandomRange m_childDistance;

public:
    // The third line: what the particles that move along or around their
    // spawn point, play at a rate of their own, collide or drop trail
    // effects read, and no update of the others.
    Math::KyVector2 m_spawnOrigin;
    float m_frameWindowStart = 0.0f;
    float m_frameWindowEnd = 0.0f;
    uint32_t m_frameCounter = 0;
    uint32_t m_frameRateOverride = 0;

    uint32_t m_collisionType = 1;
    uint32_t m_overrideBoxType = 0;
    Math::KyVector2 m_parallax;
    float m_bounciness = 0.3f;
    int32_t m_depth = 0;
    // The trail effect and the effect of a collision by name, as the particle
    // manager keeps the names (a spawn sets them without copying the text).
    KyParticleNameRef m_childEffect;
    KyParticleNameRef m_collisionParticle;

    // The fourth line: the boxes of the view check, and nothing else, so that
    // the update of a particle that checks the view (its size and turn kept,
    // as most keep them) reads one line more than the others.
    Math::KyAABB m_overrideBox;
    Math::KyAABB m_cachedBounds;
    // The cached bounds sized, flipped and turned as the particle was when
    // they were last placed, with that size (m_turnedSize), turn and flips.
    Math::KyAABB m_turnedBounds;
    float m_turnedRotation = 0.0f;

private:
    // Sets m_neutralSlow from the slow motion fields.
    void RefreshNeutralSlow();
    void InitCommon(const KyParticleTemplate& t, const Math::KyVector2& position, int32_t depth);
    // The node placed and sized as the particle is, and turned unless the turn waits.
    void SyncNode(bool turn);
    void TransformBox(Math::KyAABB& box) const;
    void ScaleAndTurnBox(Math::KyAABB& box) const;
    const Math::KyAABB& GetTurnedCachedBounds();
    void ReleaseClip(bool deferred);
};
// Four cache lines: the fields a spawn writes and none beside them.
static_assert(sizeof(KyParticle) <= 256, "a particle outgrew its four cache lines");
// Where the fields an update reads lie is checked in KyParticle.cpp.
