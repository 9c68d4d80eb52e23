#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"

class b2Body;
class KyEntityHandle;
class KyEntityMessage;

// What gameplay asks of another entity's collision component. Every sender
// does nothing and answers false or null when the target fails its check
// (valid: the handle resolves to a live entity; not empty: its index is not 0)
// or no entity manager exists. Senders that take a sender handle set the
// from-own-entity flag when both handles name the same slot.
namespace KyCollisionMessage
{
// Payload of "ApplyPushVector".
struct tApplyPushInfo
{
    Math::KyVector2 push;  // the velocity to add
    float limit = 0.0f;    // largest change of speed along the push, for bodies without character motion
    float lift = 0.0f;     // added to the vertical part of the push
};

// The centre of the target's hit volumes (or its physical volumes when
// physical is set), written to out when answered.
bool QueryVolumeShapeCenter(const KyEntityHandle& target, Math::KyVector2& out);
bool QueryVolumeShapeCenter(const KyEntityHandle& target, Math::KyVector2& out, bool physical);
// The target's Box2D body, or null.
b2Body* QueryPhysicsBody(const KyEntityHandle& target);
// Position and character motion (move speed, vertical speed); outputs untouched
// when not answered.
bool QueryPosCharMotion(const KyEntityHandle& target, Math::KyVector2& position, Math::KyVector2& motion);
void ApplyPushVector(const KyEntityHandle& target, const Math::KyVector2& push, float limit, float lift);
// One of the two cached velocities (second selects the second one).
void MakeRequestCachedPhysicsVelocity(KyEntityMessage& message, Math::KyVector2* out, bool second);
bool RequestCachedPhysicsVelocity(const KyEntityHandle& target, Math::KyVector2& out, bool second);
// Moves the character motion towards the target by at most the given change
// per axis (0 leaves that axis).
void ChangeCharMotion(const KyEntityHandle& target, const Math::KyVector2& targetMotion, float maxChangeX,
                      float maxChangeY);
bool RequestHitBoxEnabled(const KyEntityHandle& sender, const KyEntityHandle& target, bool& enabled);
void SetCollisionEnabled(const KyEntityHandle& sender, const KyEntityHandle& target, bool enabled);
void SetHitBoxEnabled(const KyEntityHandle& sender, const KyEntityHandle& target, bool enabled);
KyEntityMessage MakeSetNonAuthoritativePrediction(bool predictionOn, bool predictionMayKill);
}  // namespace KyCollisionMessage

namespace KyCollisionMessageDefs
{
// Answer record of "QueryPosCharMotion".
struct tPosCharMotionInfo
{
    Math::KyVector2 position;
    Math::KyVector2 motion;
};
}  // namespace KyCollisionMessageDefs
