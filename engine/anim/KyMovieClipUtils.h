#pragma once

#include "engine/core/KyAABB.h"
#include "engine/core/KyFlashMatrix.h"
#include "engine/core/KyVector2.h"
#include "engine/core/KyVector3.h"

class KyFlashCharacter;
class KyFlashMovieClip;
class KyMovieClipHandle;
struct KyBounds2D;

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

// --- bounds (pixels) ---
// Adds the character's bounds under the matrix to the box: a graphic's corners,
// or a clip's bounds with its nested clips, over every frame when allFrames is
// set (the clip is brought back to its frame, and keeps playing when it did).
// False for a null character or one that is neither; for a clip, whether the
// box is valid.
bool GetCharacterBounds(KyFlashCharacter* character, const KyFlashMatrix& matrix, Math::KyAABB& box, bool allFrames);
// The union of the children's bounds (clips over all their frames) under the
// clip's own matrix. False for a null clip; a clip without children answers
// true with both points at the origin.
bool GetChildrenBounds(KyFlashMovieClip* clip, Math::KyVector2& minimum, Math::KyVector2& maximum);
// The box of the clip's shapes in its current frame, nested clips included,
// under the clip's world matrix (its parents' matrices included), in the units
// that matrix maps to; invalid for a null clip or one without shapes.
void GetWorldBounds(const KyFlashMovieClip* clip, KyBounds2D& box);
// Where to place the handle's clip, scaled (1 = unscaled) and rotated
// (degrees), so that its bounds are centred on the position; (0, 0, 0) for an
// empty handle.
Math::KyVector3 GetCenteredPosition(const KyMovieClipHandle& handle, const Math::KyVector3& position, float scale,
                                    float rotation);
}  // namespace KyMovieClipUtils
