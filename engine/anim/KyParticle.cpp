#include "engine/anim/KyParticle.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/anim/IKyParticleClip.h"
#include "engine/anim/KyParticleAngle.h"
#include "engine/anim/KyParticleManager.h"
#include "engine/anim/KyParticleRandom.h"
#include "engine/anim/KyParticleTemplate.h"
#include "engine/anim/KyParticleUtil.h"
#include "engine/core/KyLog.h"
#include "engine/render/KyCameraBase.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "engine/render/KyLayerManager.h"
#include "engine/render/KyMovieClipObject.h"

namespace
{
bool HasText(const char* text) { return text != nullptr && text[0] != '\0'; }

// The same float to the bit: a rotation or scale set again unchanged leaves
// the node as it was (a rotation set again would rebuild its matrix at the
// next transform update for nothing), and a box turned for them is the box.
bool SameBits(float a, float b)
{
    uint32_t x, y;
    std::memcpy(&x, &a, sizeof(x));
    std::memcpy(&y, &b, sizeof(y));
    return x == y;
}
}  // namespace

// The lines an update reads (see KyParticle.h): the motion, turn and size in
// the first with the size the turned bounds were placed with, the slow motion
// in the second (checked where the private fields are in reach, in
// RefreshNeutralSlow); the view check's boxes alone in the last line, so that
// the update of a particle that checks the view reads one line more than the
// others. (The class mixes private and public fields, so offsetof is
// conditionally supported; the compilers this builds with support it.)
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
static_assert(offsetof(KyParticle, m_overrideBox) >= 192 &&
                  offsetof(KyParticle, m_turnedRotation) + sizeof(float) <= 256 &&
                  offsetof(KyParticle, m_cachedBounds) >= 192 && offsetof(KyParticle, m_turnedBounds) >= 192,
              "the view check's boxes left the last line");
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

KyParticle::~KyParticle() { ReleaseClip(false); }

void KyParticle::InitCommon(const KyParticleTemplate& t, const Math::KyVector2& position, int32_t depth)
{
    m_position = position;
    m_spawnOrigin = position;
    m_depth = depth;
    SetFlag(kFlagUpdateWhilePaused, false);
    KyParticleRandom random;
    m_childCountdown = random.Range(t.childDistance);
    m_age = 0.0f;
    m_frameWindowStart = 0.0f;
    m_frameWindowEnd = 0.0f;
    m_frameCounter = 0;
    m_frameRateOverride = 0;
    SetFlag(kFlagAlive, true);
}

void KyParticle::InitWorldSpaceParticle(KyLayerManager* layers, const KyParticleTemplate& t, const char* frameLabel,
                                        uint32_t frame, uint32_t playback, const char* instanceClip,
                                        uint32_t instanceClipPlayback, int32_t layer,
                                        const Math::KyVector2& position, bool occluder, int32_t depth)
{
    if (layers == nullptr)
        return;
    InitCommon(t, position, depth);
    m_flags2 = uint8_t(m_flags2 & ~kFlag2Attached);
    if (!InitGraphic(t.asset.CStr(), frameLabel, frame, playback, instanceClip, instanceClipPlayback, occluder))
        return;
    // A layer that does not exist (-1 included) leaves the clip unplaced; the
    // particle is then released at its first update.
    if (layers->GetLayer(layer) != nullptr)
        layers->AddToLayer(layer, m_node, depth);
}

void KyParticle::InitScreenSpaceParticle(const KyParticleTemplate& t, const char* frameLabel, uint32_t frame,
                                         uint32_t playback, const char* instanceClip, uint32_t instanceClipPlayback,
                                         KyDisplayNodeObject* entity, const Math::KyVector2& position, bool occluder,
                                         int32_t depth)
{
    InitCommon(t, position, depth);
    m_flags2 = uint8_t(m_flags2 | kFlag2Attached);
    if (!InitGraphic(t.asset.CStr(), frameLabel, frame, playback, instanceClip, instanceClipPlayback, occluder))
        return;
    if (entity == nullptr)
        return;
    KyDisplayNodeObject* node = m_node;
    entity->AddChild(node, 0);
    node->SetLinkFlags(KyDisplayNodeObject::kLinkNoInheritPosition | KyDisplayNodeObject::kLinkNoInheritRotation |
                           KyDisplayNodeObject::kLinkAbsoluteColor,
                       true);
}

bool KyParticle::InitGraphic(const char* asset, const char* frameLabel, uint32_t frame, uint32_t playback,
                             const char* instanceClip, uint32_t instanceClipPlayback, bool occluder)
{
    ReleaseClip(false);
    IKyParticleClipFactory* factory = KyParticleUtil::GetClipFactory();
    m_clip = factory != nullptr && asset != nullptr ? factory->NewMovieClip(asset) : nullptr;
    m_node = m_clip != nullptr ? m_clip->GetNode() : nullptr;
    if (m_clip == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyParticle::InitGraphic", "failed to load assets '%s'",
              asset != nullptr ? asset : "");
        return false;
    }
    SetupMovieClip(m_clip, frameLabel, frame, playback, instanceClip, instanceClipPlayback);
    if (!occluder)
    {
        const int32_t silhouette = factory->GetSilhouetteStencilState();
        if (silhouette >= 0)
            m_clip->SetStencilState(silhouette);
    }
    return true;
}

void KyParticle::SetupMovieClip(IKyParticleClip* clip, const char* frameLabel, uint32_t frame, uint32_t playback,
                                const char* instanceClip, uint32_t instanceClipPlayback)
{
    if (clip == nullptr)
        return;
    KyParticleRandom random;
    const uint32_t frameCount = clip->GetFrameCount();
    const bool hasInstance = HasText(instanceClip);
    uint32_t start = frame;
    if (HasText(frameLabel))
    {
        const uint32_t labelled = clip->GetFrameNumberFromLabel(frameLabel);
        if (labelled != 0)
            start = labelled;
    }

    bool stopped = false;
    switch (playback)
    {
    case kParticlePlayOneTime:
    case kParticlePlayHoldLastFrame:
        if (start == 0)
            start = 1;
        stopped = hasInstance;
        break;
    case kParticlePlayHoldOnFrame:
        stopped = true;
        break;
    case kParticlePlayRandomStop:
        if (start == 0)
            start = random.UpTo(frameCount);
        stopped = true;
        break;
    default:
        if (start == 0)
            start = random.UpTo(frameCount);
        break;
    }

    if (frameCount > 1)
        clip->GotoAndStop(start >= frameCount ? 1 : start + 1);
    clip->SetPlayMode(playback);
    if (hasInstance)
        clip->AddTargetPath(instanceClip);
    clip->GotoAndStop(start);

    if (hasInstance && instanceClipPlayback != kParticlePlayNone)
    {
        clip->SetPlayMode(instanceClipPlayback);
        const uint32_t drawn = frameCount > 1 ? 1 + random.UpTo(frameCount - 1) : 1;
        switch (instanceClipPlayback)
        {
        case kParticlePlayOneTime:
            clip->InstanceGotoFrame(instanceClip, 1, true);
            break;
        case kParticlePlayRandomStop:
            clip->InstanceGotoFrame(instanceClip, drawn, false);
            break;
        case kParticlePlayRandomPlay:
            clip->InstanceGotoFrame(instanceClip, drawn, true);
            break;
        default:
            clip->InstanceGotoFrame(instanceClip, start, false);
            break;
        }
    }

    clip->GetNode()->Tick(0.0f);
    if (!stopped)
        clip->Play();
}

void KyParticle::SetSubClip(const char* path, uint32_t frame, bool stop, bool pathIsExportName)
{
    if (m_clip == nullptr || !HasText(path))
        return;
    m_clip->SubClipGotoFrame(path, frame, stop, pathIsExportName);
}

void KyParticle::RefreshNeutralSlow()
{
    // Here, where the private fields are in reach.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
    static_assert(offsetof(KyParticle, m_childDistance) + sizeof(KyRandomRange) <= 128,
                  "the slow motion fields outgrew the second line");
    // The update of a particle whose slow motion is neutral reads and writes
    // the first line alone: its node, flags, life, age, motion, turn and size
    // lie there, and the slow motion fields it skips lie in the second.
    static_assert(offsetof(KyParticle, m_node) < 64 && offsetof(KyParticle, m_flags2) < 64 &&
                      offsetof(KyParticle, m_neutralSlow) < 64 && offsetof(KyParticle, m_life) + sizeof(float) <= 64 &&
                      offsetof(KyParticle, m_age) + sizeof(float) <= 64 &&
                      offsetof(KyParticle, m_position) + sizeof(Math::KyVector2) <= 64 &&
                      offsetof(KyParticle, m_velocity) + sizeof(Math::KyVector2) <= 64 &&
                      offsetof(KyParticle, m_gravity) + sizeof(Math::KyVector2) <= 64 &&
                      offsetof(KyParticle, m_drag) + sizeof(float) <= 64 &&
                      offsetof(KyParticle, m_rotation) + sizeof(float) <= 64 &&
                      offsetof(KyParticle, m_size) + sizeof(float) <= 64 &&
                      offsetof(KyParticle, m_turnedSize) + sizeof(float) <= 64,
                  "a field the update of a particle with neutral slow motion reads left the first line");
    static_assert(offsetof(KyParticle, m_radialSpeed) >= 64 && offsetof(KyParticle, m_rotationSpeed) >= 64 &&
                      offsetof(KyParticle, m_targetSize) >= 64 && offsetof(KyParticle, m_childDistance) >= 64,
                  "a slow motion field moved into the first line");
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    // A turning speed of plus zero only: the turn of an update adds the speed
    // times the step, and plus zero adds as the neutral update adds (minus
    // zero would keep a turn of minus zero that plus zero makes plus).
    uint32_t turning;
    std::memcpy(&turning, &m_rotationSpeed, sizeof(turning));
    const bool neutral = m_radialSpeed == 0.0f && m_radialAccel == 0.0f && m_tangentSpeed == 0.0f &&
                         m_tangentAccel == 0.0f && turning == 0 && m_rotationAccel == 0.0f &&
                         m_size == m_targetSize && !(m_childDistance.m_base + m_childDistance.m_spread > 0.0f);
    m_neutralSlow = neutral ? 1 : 0;
}

void KyParticle::SetRadialMotion(float speed, float accel)
{
    m_radialSpeed = speed;
    m_radialAccel = accel;
    RefreshNeutralSlow();
}

void KyParticle::SetTangentMotion(float speed, float accel)
{
    m_tangentSpeed = speed;
    m_tangentAccel = accel;
    RefreshNeutralSlow();
}

void KyParticle::SetTurning(float speed, float accel)
{
    m_rotationSpeed = speed;
    m_rotationAccel = accel;
    RefreshNeutralSlow();
}

void KyParticle::SetChildDistance(const KyRandomRange& distance)
{
    m_childDistance = distance;
    RefreshNeutralSlow();
}

void KyParticle::SetSize(float initial, float final, float time)
{
    m_targetSize = final;
    if (time > 0.0f)
    {
        m_size = initial;
        m_sizeRate = std::fabs(final - initial) / time;
    }
    else
    {
        m_size = final;
        m_sizeRate = 0.0f;
    }
    RefreshNeutralSlow();
}

void KyParticle::SetColorTransform(const float (&multiply)[4], const float (&add)[4])
{
    if (m_clip == nullptr)
        return;
    KyColorTransform color;
    for (int i = 0; i < 4; ++i)
    {
        color.m_multiply[i] = multiply[i];
        color.m_add[i] = add[i];
    }
    m_node->SetColorTransform(color);
}

void KyParticle::SetPalette(uint32_t paletteGroupKey, uint32_t paletteKey)
{
    if (m_clip != nullptr)
        m_clip->SetPalette(paletteGroupKey, paletteKey);
}

void KyParticle::SetStencilState(int32_t stencilStateIndex)
{
    if (m_clip != nullptr)
        m_clip->SetStencilState(stencilStateIndex);
}

void KyParticle::SetFrameRateOverride(float windowStart, float windowEnd, uint32_t framesPerSecond, bool active)
{
    m_frameWindowStart = windowStart;
    m_frameWindowEnd = windowEnd;
    m_frameRateOverride = framesPerSecond;
    m_flags2 = active ? uint8_t(m_flags2 | kFlag2FrameRateOverride) : uint8_t(m_flags2 & ~kFlag2FrameRateOverride);
}

void KyParticle::CacheClipBounds()
{
    // The clip is asked only by a particle that checks the view.
    Math::KyAABB bounds;
    const bool had = HasFlag(kFlagRemoveWhenOffscreen) && m_clip != nullptr && m_clip->GetBounds(bounds);
    CacheClipBounds(had, bounds);
}

void KyParticle::CacheClipBounds(bool had, const Math::KyAABB& measured)
{
    m_cachedBounds = Math::KyAABB();
    m_turnedBounds = Math::KyAABB();
    if (HasFlag(kFlagRemoveWhenOffscreen) && m_clip != nullptr && had)
        m_cachedBounds = measured;
}

const Math::KyAABB& KyParticle::GetTurnedCachedBounds()
{
    const uint8_t flips = uint8_t(m_flags & (kFlagFlipHorizontal | kFlagFlipVertical));
    if (!m_turnedBounds.m_valid || !SameBits(m_turnedRotation, m_rotation) || !SameBits(m_turnedSize, m_size) ||
        m_turnedFlips != flips)
    {
        m_turnedBounds = m_cachedBounds;
        ScaleAndTurnBox(m_turnedBounds);
        m_turnedRotation = m_rotation;
        m_turnedSize = m_size;
        m_turnedFlips = flips;
    }
    return m_turnedBounds;
}

void KyParticle::ScaleAndTurnBox(Math::KyAABB& box) const
{
    const float sx = HasFlag(kFlagFlipHorizontal) ? -m_size : m_size;
    const float sy = HasFlag(kFlagFlipVertical) ? -m_size : m_size;
    box.Scale(sx, sy);
    if (box.m_minX > box.m_maxX)
        std::swap(box.m_minX, box.m_maxX);
    if (box.m_minY > box.m_maxY)
        std::swap(box.m_minY, box.m_maxY);
    box.Rotate(m_rotation);
}

void KyParticle::TransformBox(Math::KyAABB& box) const
{
    ScaleAndTurnBox(box);
    box.TranslateXY(m_position.x, m_position.y);
}

bool KyParticle::GetBounds(Math::KyVector2& minOut, Math::KyVector2& maxOut)
{
    // The node stands for the clip (whose line the view check need not read).
    if (m_node == nullptr)
        return false;
    Math::KyAABB box;
    if (m_overrideBox.m_valid)
    {
        box = m_overrideBox;
        if (m_overrideBoxType == kParticleBoxAmalgam)
        {
            Math::KyAABB own = m_cachedBounds;
            if (own.m_valid || m_clip->GetBounds(own))
            {
                TransformBox(own);
                box.Merge(own);
            }
        }
        else if (m_overrideBoxType != kParticleBoxFixed)
        {
            TransformBox(box);
        }
    }
    else if (m_cachedBounds.m_valid)
    {
        // Sized and turned again only when the size, turn or flips changed
        // (most such particles keep them): then moved to the position.
        box = GetTurnedCachedBounds();
        box.TranslateXY(m_position.x, m_position.y);
    }
    else
    {
        // The clip's bounds now, in its own space, placed as the particle is.
        if (!m_clip->GetBounds(box))
            return false;
        TransformBox(box);
    }
    minOut = Math::KyVector2(box.m_minX, box.m_minY);
    maxOut = Math::KyVector2(box.m_maxX, box.m_maxY);
    return true;
}

void KyParticle::SyncMovieClip() { SyncNode(true); }

void KyParticle::SyncNode(bool turn)
{
    if (m_node == nullptr)
        return;
    KyDisplayNodeObject* node = m_node;
    node->SetPosition(m_position.x, m_position.y);
    // Most particles keep their rotation, and almost all their size, from one
    // tick to the next: the node is told only what changed. (The node's
    // setters only mark it dirty, so a turn set later leaves it the same.)
    if (turn && !SameBits(node->GetRotation(), m_rotation))
        node->SetRotation(m_rotation);
    const float sx = HasFlag(kFlagFlipHorizontal) ? -m_size : m_size;
    const float sy = HasFlag(kFlagFlipVertical) ? -m_size : m_size;
    const Math::KyVector3& scale = node->GetScale();
    if (!SameBits(scale.x, sx) || !SameBits(scale.y, sy))
        node->SetScale(sx, sy);
}

void KyParticle::PathTurns::Finish()
{
    // The turns first, four at once, then the particles and nodes told.
    static_assert(kCapacity % 4 == 0, "the turns are worked out four at a time");
    float degrees[kCapacity];
    for (uint32_t first = 0; first < m_count; first += 4)
    {
        // Lanes past the last waiting particle turn its velocity again.
        const Math::KyVector2* velocities[4];
        for (uint32_t lane = 0; lane < 4; ++lane)
            velocities[lane] = &m_waiting[std::min(first + lane, m_count - 1)]->m_velocity;
        float four[4];
        KyParticleAngle::PathDegrees4(velocities, four);
        std::memcpy(&degrees[first], four, sizeof(four));
    }
    for (uint32_t i = 0; i < m_count; ++i)
    {
        KyParticle* particle = m_waiting[i];
        particle->m_rotation = degrees[i];
        if (KyDisplayNodeObject* node = particle->m_node)
            if (!SameBits(node->GetRotation(), degrees[i]))
                node->SetRotation(degrees[i]);
    }
    m_count = 0;
}

bool KyParticle::Integrate(float dt, bool turnLater)
{
    m_position += m_velocity * dt;
    m_velocity += m_gravity * dt;
    m_velocity.x -= m_velocity.x * m_drag * dt;
    m_velocity.y -= m_velocity.y * m_drag * dt;

    // Neutral slow motion (as nearly every particle has) is not read: no
    // motion from the spawn point, and a turn by a speed of plus zero.
    const bool neutral = m_neutralSlow != 0;
    if (!neutral)
    {
        // The direction from the spawn point only for a particle that moves
        // along or around it (most move by velocity alone).
        if (m_radialSpeed != 0.0f || m_tangentSpeed != 0.0f)
        {
            Math::KyVector2 d = m_position - m_spawnOrigin;
            d.Normalize();
            if (m_radialSpeed != 0.0f)
                m_position += d * (m_radialSpeed * dt);
            if (m_tangentSpeed != 0.0f)
                m_position += Math::KyVector2(-d.y, d.x) * (m_tangentSpeed * dt);
        }
        m_radialSpeed += m_radialAccel * dt;
        m_tangentSpeed += m_tangentAccel * dt;
    }

    if (HasFlag(kFlagOrientToPath))
    {
        if (m_velocity.LengthSquared() > 0.001f)
        {
            if (turnLater)
                return true;
            m_rotation = KyParticleAngle::PathDegrees(m_velocity);
        }
    }
    else if (neutral)
    {
        // The sum the line below makes with a speed of plus zero, to the bit.
        m_rotation += 0.0f * dt;
    }
    else
    {
        m_rotation += m_rotationSpeed * dt;
        m_rotationSpeed += m_rotationAccel * dt;
    }
    return false;
}

void KyParticle::UpdateChildEffect(float distanceMoved)
{
    // The distance first: it lies with the motion, the effect's name and the
    // manager elsewhere.
    if (!(m_childDistance.m_base + m_childDistance.m_spread > 0.0f) || m_childEffect.IsEmpty())
        return;
    KyParticleManager* manager = KyParticleUtil::GetParticleManager();
    if (manager == nullptr)
        return;
    m_childCountdown -= distanceMoved;
    if (m_childCountdown < 0.0f)
    {
        KyParticleRandom random;
        m_childCountdown = random.Range(m_childDistance);
        manager->SpawnEffect(m_childEffect.CStr(), m_position.x, m_position.y, m_depth);
    }
}

void KyParticle::Update(const KyCameraBase* camera, float dt, bool paused, PathTurns* turns)
{
    if (!IsAlive() || (paused && !HasFlag(kFlagUpdateWhilePaused)))
        return;
    m_age += dt;

    if ((m_flags2 & kFlag2FrameRateOverride) != 0)
    {
        if (m_node != nullptr)
        {
            KyDisplayNodeObject* node = m_node;
            if (m_age < m_frameWindowStart || m_age > m_frameWindowEnd)
            {
                node->SetActive(true);
                m_frameCounter = 0;
            }
            else
            {
                node->SetActive(false);
                if (!KyMovieClipObject::IsClipStepAdvance())
                    return;
                ++m_frameCounter;
                // The reader accepts 1 to 30 frames per second only, so n >= 1.
                const uint32_t n = m_frameRateOverride > 0 ? uint32_t(30.0f / float(m_frameRateOverride)) : 1;
                if (m_frameCounter < n)
                    return;
                uint32_t steps = 0;
                while (m_frameCounter >= n)
                {
                    m_frameCounter -= n;
                    steps += n;
                    for (uint32_t i = 0; i < n; ++i)
                    {
                        node->Tick(dt);
                        node->ResetInterpolation();
                    }
                }
                dt = dt * 2.0f * float(steps);
            }
        }
        if (dt == 0.0f)
            return;
    }

    const Math::KyVector2 before = m_position;
    // Read before the motion (which keeps it): a particle with neutral slow
    // motion keeps its size and drops no trail effects.
    const bool neutral = m_neutralSlow != 0;
    // The turn waits whatever comes of the particle below: its field is set
    // as the update would have set it, its node's only while it has one.
    const bool turnWaits = Integrate(dt, turns != nullptr && !HasFlag(kFlagRemoveWhenOffscreen));
    if (turnWaits)
        turns->m_waiting[turns->m_count++] = this;

    if (!neutral)
    {
        if (m_size != m_targetSize)
        {
            const float step = m_sizeRate * dt;
            if (std::fabs(m_targetSize - m_size) <= step)
                m_size = m_targetSize;
            else
                m_size += m_targetSize > m_size ? step : -step;
        }

        // The distance moved only for a particle that drops trail effects by it.
        if (m_childDistance.m_base + m_childDistance.m_spread > 0.0f)
            UpdateChildEffect(std::sqrt((m_position - before).LengthSquared()));
        // A particle grown to its size (or whose motion came to rest) skips
        // the slow motion from the next update on.
        RefreshNeutralSlow();
    }

    if (m_life >= 0.0f)
    {
        m_life -= dt;
        if (m_life <= 0.0f)
        {
            Release();
            return;
        }
    }

    SyncNode(!turnWaits);
    // The node stands for the clip: the particle holds both or neither.
    if (m_node == nullptr || m_node->GetParent() == nullptr)
    {
        Release();
        return;
    }

    if (HasFlag(kFlagRemoveWhenOffscreen) && camera != nullptr)
    {
        float xMin = 0.0f, xMax = 0.0f, yMin = 0.0f, yMax = 0.0f;
        camera->GetBounds(xMin, xMax, yMin, yMax);
        Math::KyVector2 lo, hi;
        if (!GetBounds(lo, hi))
            return;
        const bool anyVelocity = HasFlag(kFlagExcludeVelocity);
        const bool out = (hi.x < xMin && (anyVelocity || m_velocity.x <= 0.0f)) ||
                         (lo.x > xMax && (anyVelocity || m_velocity.x >= 0.0f)) ||
                         (hi.y < yMin && (anyVelocity || m_velocity.y <= 0.0f)) ||
                         (lo.y > yMax && (anyVelocity || m_velocity.y >= 0.0f));
        if (out)
            Release();
    }
}

void KyParticle::ReleaseClip(bool deferred)
{
    if (m_clip == nullptr)
        return;
    IKyParticleClip* clip = m_clip;
    KyDisplayNodeObject* node = m_node;
    m_clip = nullptr;
    m_node = nullptr;
    if (!deferred && node->GetParent() != nullptr)
        node->GetParent()->RemoveChild(node);
    if (IKyParticleClipFactory* factory = KyParticleUtil::GetClipFactory())
    {
        if (deferred)
            factory->ReleaseDeferred(clip);
        else
            factory->Release(clip);
    }
}

void KyParticle::Release()
{
    SetFlag(kFlagAlive, false);
    ReleaseClip(false);
}

void KyParticle::ReleaseDeferred()
{
    SetFlag(kFlagAlive, false);
    ReleaseClip(true);
}
