#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"

class KyEntityMessage;

// The messages by which travellers (characters on platforms and vehicles,
// projectiles from moving guns) inherit their carrier's motion. Make functions
// only fill the message; the caller sends it, as a rule to its own entity.
namespace KyInheritMotionMessage
{
struct tRemoteChangeCarrierInfo
{
    KyEntityHandle carrier;
    Math::KyVector2 offset;  // traveller position minus carrier position
    bool attach = false;
};

// Before every physics step, to the carriers that subscribe; nothing (and no
// manager created) without an entity manager.
void UpdateTravelerMovement();
KyEntityMessage& MakeQueryTravelerList(KyEntityMessage& message, std::vector<KyEntityHandle>* travelers);
KyEntityMessage& MakeSetCarrier(KyEntityMessage& message, const KyEntityHandle* carrier);
KyEntityMessage& MakeSetCollisionCanUseInheritMotionCarrier(KyEntityMessage& message, bool canUse);
KyEntityMessage& MakeSetTravelingByInheritedMotion(KyEntityMessage& message, bool traveling);
// The target's carrier; null when the target is not valid or has none.
KyEntityHandle QueryCarrier(const KyEntityHandle& target);
void RemoteChangeCarrier(const KyEntityHandle& target, const KyEntityHandle& carrier,
                         const Math::KyVector2& offset);
// Detaches from the carrier (when it is the current one).
void RemoteChangeCarrier(const KyEntityHandle& target, const KyEntityHandle& carrier);
}  // namespace KyInheritMotionMessage

namespace KyProjectileMessage
{
struct tFlipOrientOnCommand
{
    KyEntityHandle owner;
    uint8_t facing = 2;  // 1: face left; otherwise right
    float mirror = 0.0f; // the new x is mirror minus the old x
};

// Before every physics step, to the projectiles that subscribe.
void UpdateInheritMotion();
// Turns every projectile of the owner; nothing for an empty owner handle.
void FlipOrientOnCommand(const KyEntityHandle& owner, uint8_t facing, float mirror);
}  // namespace KyProjectileMessage
