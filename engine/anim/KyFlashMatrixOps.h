#pragma once

#include "engine/core/KyFlashMatrix.h"

class KyFlashBitReader;
class KyRenderContext;

// Operations on the animation matrix: identity, concatenation, point mapping
// and the MATRIX record of the tag streams. Scale terms are percent (100 =
// 1.0), rotate/skew terms twentieths (20 = 1.0), translations pixels.
namespace KyFlashMatrixOps
{
// Stored values 100, 100, 0, 0 (all valid), identity terms.
void SetIdentity(KyFlashMatrix& matrix);
KyFlashMatrix Identity();
// The matrix that applies inner first, then outer; stored values reset, none valid.
KyFlashMatrix Concatenate(const KyFlashMatrix& outer, const KyFlashMatrix& inner);
void TransformPoint(const KyFlashMatrix& matrix, float x, float y, float& outX, float& outY);
// Reads an SWF MATRIX into the terms (absent scale or rotate keep the values
// the caller set); clears the four valid bits. False when the record runs past
// the reader's end (the matrix is then left as it was).
bool Read(KyFlashBitReader& reader, KyFlashMatrix& matrix);
// scale x x scale y - rotate/skew 1 x rotate/skew 0
float Determinant(const KyFlashMatrix& matrix);
float Determinant(const KyFlashMatrixTerms& terms);
// Whether assigning the one matrix to the other would change no bit of it:
// the same valid bits, and the same bits in each stored value and term (0
// and -0 differ, a NaN is the same as its own bits). Compares the two runs
// of floats as they lie, rather than gathering them first, the terms first:
// a character's terms lie in another cache line than its stored values, which
// a move that changes its terms then only writes.
inline bool SameBits(const KyFlashMatrix& a, const KyFlashMatrix& b)
{
    static_assert(__builtin_offsetof(KyFlashMatrix, m_storedSkew) ==
                      __builtin_offsetof(KyFlashMatrix, m_storedScaleX) + 3 * sizeof(float),
                  "the stored values lie in one run");
    static_assert(__builtin_offsetof(KyFlashMatrix, m_translateY) ==
                      __builtin_offsetof(KyFlashMatrix, m_scaleX) + 5 * sizeof(float),
                  "the terms lie in one run");
    return __builtin_memcmp(&a.m_scaleX, &b.m_scaleX, 6 * sizeof(float)) == 0 && a.m_validFlags == b.m_validFlags &&
           __builtin_memcmp(&a.m_storedScaleX, &b.m_storedScaleX, 4 * sizeof(float)) == 0;
}
// The same for the terms alone: whether the matrix's terms have the bits of terms.
inline bool SameTermBits(const KyFlashMatrixTerms& terms, const KyFlashMatrix& m)
{
    static_assert(sizeof(KyFlashMatrixTerms) == 6 * sizeof(float), "the terms lie in one run");
    return __builtin_memcmp(&terms.m_scaleX, &m.m_scaleX, 6 * sizeof(float)) == 0;
}

// The context's animation transform stack: push concatenated with the entry
// below (or as it is), and pop. A push on a full stack fails and changes
// nothing; the caller then must not pop.
bool Push(KyRenderContext& context, const KyFlashMatrix& matrix, bool concatenate);
void Pop(KyRenderContext& context);
}  // namespace KyFlashMatrixOps
