#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/KyEquipmentDisplayData.h"

class KyEntity;
class KyMovieClipObject;
class KyMovieClipRef;

// An entity's looks: placement, facing, its display clip ("guy", the child of
// the clip of its first graphic component) and its contact state. Every query
// gives its neutral value (0, false, empty) when the handle does not resolve
// or the entity has no graphic or collision component; with a graphic
// component, a missing clip reads as an empty clip reference does (0, false).
// Game thread only.
namespace KyGameEntityUtils
{
// Facing codes.
constexpr uint8_t kFacingLeft = 1;
constexpr uint8_t kFacingRight = 2;

// Rotation modes of PlaceEntityAlongDirection.
constexpr int32_t kRotateByAngle = 1;       // the direction's angle + 90 degrees
constexpr int32_t kRotateWithinHalf = 2;    // atan(dy / dx): within [-90, 90], the facing carries the side

// Places a resolving entity at the position and depth, rotates it by the
// mode and turns it to face left or right; returns faceLeft.
bool PlaceEntityAlongDirection(const Math::KyVector2& position, const Math::KyVector2& direction, bool faceLeft,
                               int32_t depth, int32_t rotationMode, const KyEntityHandle& handle);

// The offset from the entity's world position to the world position of the
// nested clip of its graphic clip with that instance name (null: "muzzle").
// False, leaving out untouched, when the handle has no index, or there is no
// graphic clip or no such nested clip.
bool GetChildClipOffset(const KyEntityHandle& handle, Math::KyVector2& out, const char* childName = nullptr);

// The graphic component's clip node, or null.
KyMovieClipObject* GetEntityMovieClipObject(const KyEntityHandle& handle);
// The display clip "guy"; false (and an empty reference) when absent.
bool GetEntityMovieClip(KyMovieClipRef& out, const KyEntityHandle& handle);
uint16_t GetEntityCurrentFrame(const KyEntityHandle& handle);
uint16_t GetEntityTotalFrames(const KyEntityHandle& handle);
uint16_t GetEntityFrameFromLabel(const KyEntityHandle& handle, const char* label);
// The current label of the graphic component's whole clip; empty otherwise.
void GetEntityCurrentFrameLabel(KyStringFixed<64>& out, const KyEntityHandle& handle);
bool EntityHasFrameLabel(const KyEntityHandle& handle, const char* label);
// True when the display clip is not playing.
bool IsEntityAnimationStopped(const KyEntityHandle& handle);
// True when the display clip stands on its last frame, which also stops it.
bool IsEntityAnimationAtEnd(const KyEntityHandle& handle);
// IsEntityAnimationAtEnd, then IsEntityAnimationStopped's answer, from one
// look at the entity's drawing (the states that wait for their animation's
// end ask both every tick). With `drawn`, whether the entity has a graphic
// component at all: without one nothing stops and the answer is false.
bool StopEntityAnimationAtEnd(const KyEntityHandle& handle, bool* drawn = nullptr);
// Plays the label on the first graphic component (KyGraphicComponent::PlayAnim),
// which tells the entity "AnimationChanged".
void PlayEntityAnimation(const KyEntityHandle& handle, const char* label, bool restart);
// Stops the graphic component's clip; Resume sets it playing again on its
// current frame (frozen states stop on entry and resume on exit).
void StopEntityAnimation(const KyEntityHandle& handle);
void ResumeEntityAnimation(const KyEntityHandle& handle);

// kFacingLeft when the x scale is negative, else kFacingRight (also for a
// zero scale and a handle that does not resolve).
uint8_t GetEntityFacing(const KyEntityHandle& handle);
// Mode 1 turns the entity to the side faceLeft names, any other nonzero mode
// to the other side; mode 0 does nothing. A zero x scale faces neither side
// and is negated (stays zero).
void SetEntityFacing(const KyEntityHandle& handle, uint8_t mode, bool faceLeft);

// Contact state of the entity's collision component.
bool IsCollisionFlagSet(const KyEntityHandle& handle);
bool IsOnDropDownEdge(const KyEntityHandle& handle);
bool IsOnDiggableGround(const KyEntityHandle& handle);
bool IsTouchingWall(const KyEntityHandle& handle);
// Touching a wall whose normal points against the direction.
bool IsMovingIntoWall(const KyEntityHandle& handle, float directionX);
bool IsEntityMovingIntoWall(const KyEntity* entity, float directionX);

// Shows the equipment on a character clip, entry by entry in list order: the
// nested clip each entry names goes to the entry's frame (keeping its play
// state), is shown or hidden, and starts its perpetual animation when the
// entry asks. A named-clip entry names the symbol the clip was placed from,
// any other its instance name. The gun "duvev.gun1" is shown twice: on the
// gun arm ("gunarm") and on the arm ("arm") of "guy"; a clip without a gun
// arm finds it like any other symbol. Nothing for a null clip.
void ApplyEquipmentDisplayInfos(const std::vector<KyEquipmentDisplayData>& infos, KyMovieClipObject* clip);

// The display a character's equipment frame stat asks for: "headframe",
// "shoulderframe" and "backpackframe" put the clip "headclip", "armor" or
// "pack" on the modifier's frame. False, leaving out untouched, for any other
// stat.
bool EquipmentDisplayForFrameStat(uint32_t stat, int32_t frame, KyEquipmentDisplayData& out);

// Starts the child "perpetual" of the clip at frame ((offset + c) mod (n - 1))
// + 1, c being the display tree's animation tick and n the child's frame
// count, so clips placed together start apart and never on the last frame.
// The child keeps its play state. Nothing for an empty reference or a child
// with one frame or none.
void StartPerpetualAnimation(const KyMovieClipRef& clip, uint16_t offset);
}  // namespace KyGameEntityUtils
