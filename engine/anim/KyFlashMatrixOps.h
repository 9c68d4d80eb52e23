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

// The context's animation transform stack: push concatenated with the entry
// below (or as it is), and pop. A push on a full stack fails and changes
// nothing; the caller then must not pop.
bool Push(KyRenderContext& context, const KyFlashMatrix& matrix, bool concatenate);
void Pop(KyRenderContext& context);
}  // namespace KyFlashMatrixOps
