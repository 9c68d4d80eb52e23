/*
 * Keeps a character's current matrix and colour terms beside a cached earlier state, and blends
 * the two matrices on request. Caching can be just a pair of flags, with the values copied before
 * the first later write, so whatever changes the matrix or colour has to call PrepareStateWrite
 * beforehand. The colour record is optional: it is acquired from the allocator when terms are
 * first set and released when cleared, with identity terms standing in meanwhile.
 */
#include "engine/anim/KyFlashCharacter.h"

#include <cstddef>

#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/core/KyAssert.h"

namespace
{
const KyFlashCXformTerms kIdentityTerms;

// The places the walks of a tick rely on (see the fields in the header). A
// clip's own tick state follows the flags in the third line: see
// KyFlashMovieClip.cpp.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(KyFlashCharacter, m_matrix) + offsetof(KyFlashMatrix, m_scaleX) == 64,
              "the matrix terms start the second line");
static_assert(offsetof(KyFlashCharacter, m_cachedCxform) + sizeof(KyFlashCXformTerms) == 128,
              "the terms and their cached copies fill the second line");
static_assert(offsetof(KyFlashCharacter, m_next) == 128 && offsetof(KyFlashCharacter, m_cxform) < 192 &&
                  offsetof(KyFlashCharacter, m_flags) < 192,
              "the link, colour record and flags lie in the third line");
#pragma GCC diagnostic pop
}  // namespace

KyFlashCharacter::KyFlashCharacter(uint32_t kind) : KyFlashObject(kind)
{
    KyFlashMatrixOps::SetIdentity(m_matrix);
}

KyFlashCharacter::~KyFlashCharacter() { ClearCXform(); }

void KyFlashCharacter::Reset()
{
    // The cached state is set below: no copy of it is taken first.
    m_flags &= uint8_t(~kFlagCopyPending);
    m_depth = 0;
    m_clipDepth = 0;
    KyFlashMatrixOps::SetIdentity(m_matrix);
    // Runs before the cached terms are reset below, and with the pending flag already down, so
    // dropping the record does not trigger a copy.
    ClearCXform();
    // A recycled character starts without the last frame of its former use.
    m_cachedMatrix = KyFlashMatrixTerms();
    m_cachedCxform = KyFlashCXformTerms();
    m_flags &= uint8_t(~(kFlagDrawn | kFlagMatrixHeld | kFlagDrawable | kFlagStateCached | kFlagCopyPending | 0x10));
    m_nameId = 0;
    m_exportNameId = 0;
    m_frameStamp = 0;
    m_placedFrame = 1;
    m_next = nullptr;
}

void KyFlashCharacter::CacheState()
{
    // The copy waits for the first write (PrepareStateWrite): a tick caches
    // every member of a changed tree, and writes few of them.
#if !defined(NDEBUG)
    KY_ASSERT(PendingCopyHolds());
    m_cachedMatrix = m_matrix;
    m_cachedCxform = GetCXformTerms();
#endif
    m_flags |= kFlagStateCached | kFlagCopyPending;
}

// Has to run while the matrix and colour still hold their old values. The state stays marked as
// cached; just the pending mark goes, so later writes leave this copy alone.
void KyFlashCharacter::TakeCachedCopy()
{
#if !defined(NDEBUG)
    KY_ASSERT(PendingCopyHolds());
#endif
    m_cachedMatrix = m_matrix;
    m_cachedCxform = GetCXformTerms();
    m_flags &= uint8_t(~kFlagCopyPending);
}

#if !defined(NDEBUG)
// Debug check that nothing was written without PrepareStateWrite: while a copy is pending, the
// values CacheState stored must still equal the current ones. Without a pending copy there is
// nothing to compare.
bool KyFlashCharacter::PendingCopyHolds() const
{
    if ((m_flags & (kFlagStateCached | kFlagCopyPending)) != (kFlagStateCached | kFlagCopyPending))
        return true;
    return KyFlashMatrixOps::SameTermBits(m_cachedMatrix, m_matrix) && m_cachedCxform == GetCXformTerms();
}
#endif

void KyFlashCharacter::SetCachedMatrix(const KyFlashMatrixTerms& matrix)
{
    // Settles a pending copy first; otherwise the next write would take it and overwrite the
    // matrix given here.
    PrepareStateWrite();
    m_cachedMatrix = matrix;
    m_flags |= kFlagStateCached;
}

const KyFlashCXformTerms& KyFlashCharacter::GetCXformTerms() const
{
    return m_cxform != nullptr ? m_cxform->m_terms : kIdentityTerms;
}

// False means the allocator had no record to give, and the character keeps identity colour.
bool KyFlashCharacter::SetCXform(const KyFlashCXformTerms& terms)
{
    PrepareStateWrite();
    if (m_cxform == nullptr)
    {
        m_cxform = KyFlashObjectAllocator::GetInstance()->AcquireColorTransform(this);
        if (m_cxform == nullptr)
            return false;
    }
    m_cxform->m_terms = terms;
    return true;
}

void KyFlashCharacter::ClearCXform()
{
    if (m_cxform != nullptr)
    {
        // The pending copy reads its colour through m_cxform, so it is taken before the pointer is
        // cleared.
        PrepareStateWrite();
        KyFlashCXform* record = m_cxform;
        m_cxform = nullptr;
        // Someone else may still hold a reference to the record; without an owner, its later
        // changes no longer reach this character.
        record->m_owner = nullptr;
        record->Release();
    }
}

// Gives this character its own record with d's terms rather than sharing d's. d must be another
// character, since the own record is dropped before d's is read.
void KyFlashCharacter::CopyCharacterState(const KyFlashCharacter& d)
{
    PrepareStateWrite();
    m_depth = d.m_depth;
    m_clipDepth = d.m_clipDepth;
    ClearCXform();
    if (d.m_cxform != nullptr && SetCXform(d.m_cxform->m_terms))
        m_cachedCxform = d.m_cxform->m_terms;
    m_characterId = d.m_characterId;
    m_matrix = d.m_matrix;
    // Cached and current matrix start out equal, so blending shows no movement from the former
    // place.
    m_cachedMatrix = d.m_matrix;
    m_flags = uint8_t((m_flags & ~(kFlagDrawable | kFlagNoCaching)) | (d.m_flags & (kFlagDrawable | kFlagNoCaching)));
    m_placedFrame = d.m_placedFrame;
    m_exportNameId = d.m_exportNameId;
}

// Makes the character appear to arrive from (x, y) behind its current place: with translateX 100
// and x 10 the cached value is 90, so blending at t = 0.5 gives 95 and at t = 1 gives 100.
void KyFlashCharacter::SetMotionOffset(float x, float y)
{
    PrepareStateWrite();
    m_cachedMatrix = m_matrix;
    m_cachedMatrix.m_translateX -= x;
    m_cachedMatrix.m_translateY -= y;
    m_flags |= kFlagStateCached;
}

KyFlashMatrix KyFlashCharacter::GetInterpolatedMatrix(float t) const
{
    KyFlashMatrix matrix = m_matrix;
    // A copy still pending is the current state: nothing to interpolate.
#if !defined(NDEBUG)
    KY_ASSERT(PendingCopyHolds());
#endif
    // Determinants of opposite sign mean the character was mirrored between the two states.
    // Blending term by term would pass through a flat shape, as scaleX going from 1 to -1 is 0
    // halfway, so the current matrix is used at once.
    if ((m_flags & (kFlagStateCached | kFlagCopyPending)) != kFlagStateCached ||
        KyFlashMatrixOps::Determinant(m_cachedMatrix) * KyFlashMatrixOps::Determinant(m_matrix) < 0.0f)
        return matrix;
    const KyFlashMatrixTerms& c = m_cachedMatrix;
    matrix.m_scaleX = c.m_scaleX + (m_matrix.m_scaleX - c.m_scaleX) * t;
    matrix.m_scaleY = c.m_scaleY + (m_matrix.m_scaleY - c.m_scaleY) * t;
    matrix.m_rotateSkew0 = c.m_rotateSkew0 + (m_matrix.m_rotateSkew0 - c.m_rotateSkew0) * t;
    matrix.m_rotateSkew1 = c.m_rotateSkew1 + (m_matrix.m_rotateSkew1 - c.m_rotateSkew1) * t;
    matrix.m_translateX = c.m_translateX + (m_matrix.m_translateX - c.m_translateX) * t;
    matrix.m_translateY = c.m_translateY + (m_matrix.m_translateY - c.m_translateY) * t;
    return matrix;
}
