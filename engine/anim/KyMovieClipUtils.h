#pragma once

#include "engine/core/KyFlashMatrix.h"

// Shared helpers of the display tree, menus, the HUD, particles and entity
// code for animation clips. They keep no state.
namespace KyMovieClipUtils
{
// --- matrix read-back: each answers the stored value when its valid bit is
// set, else decomposes the terms ---
// The length of the x basis in percent: sqrt(scale x² + (5 x rotate/skew 0)²).
float GetScaleX(const KyFlashMatrix& matrix);
// sqrt(scale y² + (5 x rotate/skew 1)²).
float GetScaleY(const KyFlashMatrix& matrix);
// Degrees: the arc tangent of rotate/skew 0 / (0.2 x scale x), the
// one-argument form, so a rotation beyond +-90 degrees reads back folded.
float GetRotation(const KyFlashMatrix& matrix);
// Degrees: the angle of the y basis minus the angle of the x basis.
float GetSkew(const KyFlashMatrix& matrix);
// Stores scale (percent), rotation and skew (degrees, used as given), sets
// the four valid bits and rebuilds the terms from them.
void ComposeMatrix(KyFlashMatrix& matrix, float scaleX, float scaleY, float rotation, float skew);
}  // namespace KyMovieClipUtils
