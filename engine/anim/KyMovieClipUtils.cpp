/*
 * Reads scale, rotation and skew out of Flash matrices, builds matrices from them, and measures
 * clips and graphics for placement. ComposeMatrix writes both the matrix terms and the stored
 * values, and the getters prefer a stored value while its valid bit is set. The bounds helpers
 * gather into a box that the caller may already have filled: GetChildrenBounds feeds one box to
 * GetCharacterBounds for each child. Measuring over all frames moves the clip through its timeline
 * and then brings it back, so it needs a clip it may change.
 */
#include "engine/anim/KyMovieClipUtils.h"

#include <cmath>

#include "engine/anim/KyFlashGraphic.h"
#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/core/KyBounds2D.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyMovieClipHandle.h"

namespace
{
constexpr float kRadiansToDegrees = 180.0f / 3.1415927f;
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
// Bits of m_validFlags, one for each stored value. Code that writes the matrix terms directly must
// clear them, or the getters go on answering the old stored values.
constexpr uint8_t kValidScaleX = 0x01;
constexpr uint8_t kValidScaleY = 0x02;
constexpr uint8_t kValidRotation = 0x04;
constexpr uint8_t kValidSkew = 0x08;

// Two opposite corners are enough because the bounds are already axis-aligned. Invalid bounds are
// skipped so that their coordinates cannot stretch the box.
void AddBounds(Math::KyAABB& box, const KyBounds2D& bounds)
{
    if (!bounds.m_valid)
        return;
    box.AddPoint(bounds.m_left, bounds.m_top);
    box.AddPoint(bounds.m_right, bounds.m_bottom);
}
}  // namespace

namespace KyMovieClipUtils
{
float GetScaleX(const KyFlashMatrix& m)
{
    if ((m.m_validFlags & kValidScaleX) != 0)
        return m.m_storedScaleX;
    // The rotate/skew terms hold a fifth of the scale's unit, so 5 brings them level. Scale 100
    // turned by 90 degrees has the terms 0 and 20, which read back as sqrt(0 + 100 * 100) = 100.
    // The root drops the sign of a mirrored scale.
    const float r = 5.0f * m.m_rotateSkew0;
    return std::sqrt(m.m_scaleX * m.m_scaleX + r * r);
}

float GetScaleY(const KyFlashMatrix& m)
{
    if ((m.m_validFlags & kValidScaleY) != 0)
        return m.m_storedScaleY;
    const float r = 5.0f * m.m_rotateSkew1;
    return std::sqrt(m.m_scaleY * m.m_scaleY + r * r);
}

float GetRotation(const KyFlashMatrix& m)
{
    if ((m.m_validFlags & kValidRotation) != 0)
        return m.m_storedRotation;
    // A degenerate x basis (both terms 0) has no angle; answer 0 rather than NaN.
    if (m.m_scaleX == 0.0f && m.m_rotateSkew0 == 0.0f)
        return 0.0f;
    // With scale 100 and rotation 120 the terms are -50 and about 17.32, so the ratio is -1.732
    // and the answer -60. A zero scale x beside a nonzero rotate/skew term divides to infinity,
    // which atan turns into 90 or -90.
    return std::atan(m.m_rotateSkew0 / (0.2f * m.m_scaleX)) * kRadiansToDegrees;
}

float GetSkew(const KyFlashMatrix& m)
{
    if ((m.m_validFlags & kValidSkew) != 0)
        return m.m_storedSkew;
    // atan2 keeps the quadrant of each basis and needs no division by the scale term. The
    // difference is not wrapped, so it can lie beyond 180 degrees either way.
    const float yAngle = std::atan2(-m.m_rotateSkew1 / KyFlashMatrix::kRotateSkewUnit, m.m_scaleY / KyFlashMatrix::kScaleUnit);
    const float xAngle = std::atan2(m.m_rotateSkew0 / KyFlashMatrix::kRotateSkewUnit, m.m_scaleX / KyFlashMatrix::kScaleUnit);
    return yAngle * kRadiansToDegrees - xAngle * kRadiansToDegrees;
}

void ComposeMatrix(KyFlashMatrix& m, float scaleX, float scaleY, float rotation, float skew)
{
    m.m_storedScaleX = scaleX;
    m.m_storedScaleY = scaleY;
    m.m_storedRotation = rotation;
    m.m_storedSkew = skew;
    // Other bits of the flags are kept. With these four set, a negative scale or a rotation beyond
    // 90 degrees reads back as given, which the terms alone could not tell.
    m.m_validFlags |= kValidScaleX | kValidScaleY | kValidRotation | kValidSkew;
    const float r = rotation * kDegreesToRadians;
    const float k = skew * kDegreesToRadians;
    m.m_scaleX = std::cos(r) * scaleX;
    m.m_scaleY = std::cos(r + k) * scaleY;
    m.m_rotateSkew0 = std::sin(r) * scaleX * 0.2f;
    m.m_rotateSkew1 = -std::sin(r + k) * scaleY * 0.2f;
}

bool GetCharacterBounds(KyFlashCharacter* character, const KyFlashMatrix& matrix, Math::KyAABB& box, bool allFrames)
{
    if (character == nullptr)
        return false;
    if (character->IsMovieClip())
    {
        KyFlashMovieClip* clip = static_cast<KyFlashMovieClip*>(character);
        const bool wasPlaying = clip->IsPlaying();
        if (!allFrames)
        {
            KyBounds2D bounds;
            clip->GetBounds(matrix, bounds);
            AddBounds(box, bounds);
        }
        else
        {
            // Frames count from 1, so a clip still at frame 0 is left at frame 1 after the walk.
            const uint16_t current = clip->GetCurrentFrame() != 0 ? clip->GetCurrentFrame() : 1;
            // The counter is wider than the frame number, so it can pass 65535 and end the loop
            // instead of wrapping to 0.
            for (uint32_t frame = 1; frame <= clip->GetFrameCount(); ++frame)
            {
                clip->GotoFrame(uint16_t(frame), false);
                KyBounds2D bounds;
                clip->GetBounds(matrix, bounds);
                AddBounds(box, bounds);
            }
            clip->GotoFrame(current, false);
        }
        // The walk goes to its frames with play off. A clip that was playing before it is set
        // playing again and loses the stopped-by-goto mark; one that was not playing stays as the
        // walk left it.
        if (wasPlaying)
        {
            clip->SetPlaying(true);
            clip->SetClipFlags(uint8_t(clip->GetClipFlags() & ~KyFlashMovieClip::kClipStoppedByGoto));
        }
        return box.m_valid;
    }
    if ((character->GetKind() & KyFlashObject::kKindGraphic) != 0)
    {
        const KyFlashGraphic* graphic = static_cast<const KyFlashGraphic*>(character);
        const KyFlashMatrix local = KyFlashMatrixOps::Concatenate(matrix, graphic->m_matrix);
        const float xs[4] = {graphic->m_xMin, graphic->m_xMax, graphic->m_xMax, graphic->m_xMin};
        const float ys[4] = {graphic->m_yMin, graphic->m_yMin, graphic->m_yMax, graphic->m_yMax};
        // All four corners are needed once a matrix turns them: for a unit square at 45 degrees,
        // the corners (0, 0) and (1, 1) alone would give a box of no width.
        for (int i = 0; i < 4; ++i)
        {
            float x = 0.0f, y = 0.0f;
            KyFlashMatrixOps::TransformPoint(local, xs[i], ys[i], x, y);
            box.AddPoint(x, y);
        }
        return true;
    }
    return false;
}

void GetWorldBounds(const KyFlashMovieClip* clip, KyBounds2D& box)
{
    box = KyBounds2D();
    if (clip != nullptr)
        clip->GetWorldBounds(box);
}

bool GetChildrenBounds(KyFlashMovieClip* clip, Math::KyVector2& minimum, Math::KyVector2& maximum)
{
    if (clip == nullptr)
        return false;
    KyFlashCharacter* member = clip->GetDisplayList().GetFirst();
    if (member == nullptr)
    {
        minimum = Math::KyVector2(0.0f, 0.0f);
        maximum = Math::KyVector2(0.0f, 0.0f);
        return true;
    }
    // Invalid until the first point: AddPoint then takes the point itself.
    Math::KyAABB box;
    // The result is ignored because a child without bounds just adds nothing. If no child adds a
    // point, the box stays invalid and the outputs are left untouched.
    for (; member != nullptr; member = member->m_next)
        GetCharacterBounds(member, clip->m_matrix, box, true);
    if (!box.m_valid)
        return false;
    minimum = Math::KyVector2(box.m_minX, box.m_minY);
    maximum = Math::KyVector2(box.m_maxX, box.m_maxY);
    return true;
}

Math::KyVector3 GetCenteredPosition(const KyMovieClipHandle& handle, const Math::KyVector3& position, float scale,
                                    float rotation)
{
    const KyMovieClipObject* node = handle.Get();
    if (node == nullptr)
        return Math::KyVector3(0.0f, 0.0f, 0.0f);
    // ComposeMatrix writes only the scale and rotate/skew terms and adds to the flags, so the
    // matrix must start out complete.
    KyFlashMatrix matrix = KyFlashMatrixOps::Identity();
    ComposeMatrix(matrix, scale * KyFlashMatrix::kScaleUnit, scale * KyFlashMatrix::kScaleUnit, rotation, 0.0f);
    KyBounds2D bounds;
    if (node->GetClip() != nullptr)
        node->GetClip()->GetBounds(matrix, bounds);
    // Without a clip or without bounds there is nothing to centre: the position stays.
    if (!bounds.m_valid)
        return position;
    // Subtracts the middle of the bounds from the position: with left 10, right 50 and x 200, the
    // clip goes to 200 - 30 = 170. The depth z is passed through.
    return Math::KyVector3(position.x - (bounds.m_left + (bounds.m_right - bounds.m_left) * 0.5f),
                           position.y - (bounds.m_top + (bounds.m_bottom - bounds.m_top) * 0.5f), position.z);
}
}  // namespace KyMovieClipUtils
