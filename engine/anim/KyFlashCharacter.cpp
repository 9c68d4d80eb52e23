#include "engine/anim/KyFlashCharacter.h"

#include <cstddef>

#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/anim/KyFlashObjectAllocator.h"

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
    m_depth = 0;
    m_clipDepth = 0;
    KyFlashMatrixOps::SetIdentity(m_matrix);
    ClearCXform();
    // A recycled character starts without the last frame of its former use.
    m_cachedMatrix = KyFlashMatrixTerms();
    m_cachedCxform = KyFlashCXformTerms();
    m_flags &= uint8_t(~(kFlagDrawn | kFlagMatrixHeld | kFlagDrawable | kFlagStateCached | 0x10));
    m_nameId = 0;
    m_exportNameId = 0;
    m_frameStamp = 0;
    m_placedFrame = 1;
    m_next = nullptr;
}

void KyFlashCharacter::CacheState()
{
    m_flags |= kFlagStateCached;
    m_cachedMatrix = m_matrix;
    m_cachedCxform = GetCXformTerms();
}

const KyFlashCXformTerms& KyFlashCharacter::GetCXformTerms() const
{
    return m_cxform != nullptr ? m_cxform->m_terms : kIdentityTerms;
}

bool KyFlashCharacter::SetCXform(const KyFlashCXformTerms& terms)
{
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
        KyFlashCXform* record = m_cxform;
        m_cxform = nullptr;
        record->m_owner = nullptr;
        record->Release();
    }
}

void KyFlashCharacter::CopyCharacterState(const KyFlashCharacter& d)
{
    m_depth = d.m_depth;
    m_clipDepth = d.m_clipDepth;
    ClearCXform();
    if (d.m_cxform != nullptr && SetCXform(d.m_cxform->m_terms))
        m_cachedCxform = d.m_cxform->m_terms;
    m_characterId = d.m_characterId;
    m_matrix = d.m_matrix;
    m_cachedMatrix = d.m_matrix;
    m_flags = uint8_t((m_flags & ~(kFlagDrawable | kFlagNoCaching)) | (d.m_flags & (kFlagDrawable | kFlagNoCaching)));
    m_placedFrame = d.m_placedFrame;
    m_exportNameId = d.m_exportNameId;
}

void KyFlashCharacter::SetMotionOffset(float x, float y)
{
    m_cachedMatrix = m_matrix;
    m_cachedMatrix.m_translateX -= x;
    m_cachedMatrix.m_translateY -= y;
    m_flags |= kFlagStateCached;
}

KyFlashMatrix KyFlashCharacter::GetInterpolatedMatrix(float t) const
{
    KyFlashMatrix matrix = m_matrix;
    if ((m_flags & kFlagStateCached) == 0 ||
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
