#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"

class KyEntityMessage;

// The messages that tie a riding player alien to the enemy it rides (its
// mount): riding, continuing, flipping and being thrown off. The link itself
// is held by the character components of both entities.
//
// Unless stated, a sender does nothing (false, a null handle) when the target
// handle is empty or there is no entity manager, and delivers at once. Post
// senders always post, creating the entity manager when it is missing.
namespace KyDuvevRideMessage
{
enum eRideMove : int32_t
{
    kRideMoveNone = 0,
    kRideMove1 = 1,
    kRideMove2 = 2,
};

// 0 and 1 go to player characters, 2 to an enemy with a tGetFlippedInfo.
enum eGetFlippedMode : int32_t
{
    kGetFlippedRide = 0,
    kGetFlippedThrown = 1,
    kGetFlippedByPlayer = 2,
};

// Filled by the mount: where and how its rider sits.
struct tMountRideInfo
{
    float anchorX = 0.0f;
    float anchorY = 0.0f;
    float rotation = 0.0f;
    float scaleX = 1.0f;  // its sign is the mount's facing
    int32_t depth = 0;
    bool updateRiderFacing = false;
};

struct tGetFlippedInfo
{
    KyEntityHandle flipper;
    Math::KyVector2 launch;  // direction x strength, x negated for a flipper facing left
    uint8_t value1 = 0;      // 0..255
    int8_t value2 = 0;       // -127..127
};

struct tRemoteFlipDuvevInfo
{
    KyEntityHandle mount;
    Math::KyVector2 position;
    bool faceLeft = false;
};

struct tRemoteRideDenyStationaryInfo
{
    KyEntityHandle mount;
    Math::KyVector2 position;  // kind 0 only
    int32_t rideNumber = 0;
    int32_t kind = 0;  // 0: deny with a position; 1 + code: deny without one
};

KyEntityHandle GetDuvevRider(const KyEntityHandle& target);
bool CanRide(const KyEntityHandle& target);
bool CanContinueRide(const KyEntityHandle& mount, const KyEntityHandle& rider);
bool QueryMountRideInfo(const KyEntityHandle& mount, tMountRideInfo* info);
void Start(const KyEntityHandle& mount, const KyEntityHandle& rider);
void PostDuvevRideEnd(const KyEntityHandle& target, const KyEntityHandle& rider, bool flag);
void PostRequestMove(const KyEntityHandle& mount, eRideMove move);
// Throws the mount's rider off: posted inside the world tick, sent at once
// outside it. Nothing beyond the rider query when the mount has no rider.
void ForceDismount(const KyEntityHandle& mount, bool tumble, const Math::KyVector2& velocity);
KyEntityMessage MakeSetCannotRideTimer(float seconds);
void SetCannotRideTimer(const KyEntityHandle& target, float seconds);
void SetStateMachineAllowRide(const KyEntityHandle& target, const KyEntityHandle& sender, bool allow);
bool RequestCanFlipRide(const KyEntityHandle& target);
bool RequestCanGetFlippedThrow(const KyEntityHandle& target);
void RequestGetFlipped(const KyEntityHandle& target, eGetFlippedMode mode);
// Mode 2; the two values are clamped to their byte ranges.
void RequestGetFlipped(const KyEntityHandle& target, const KyEntityHandle& flipper, const Math::KyVector2& launch,
                       int32_t value1, int32_t value2);
void ReceiveRemoteFlipDuvev(const KyEntityHandle& target, const KyEntityHandle& mount,
                            const Math::KyVector2& position, bool faceLeft);
// Deny without a position (kind 1 + code): true whenever the target is valid.
bool RemoteRideDenyStationary(const KyEntityHandle& target, const KyEntityHandle& mount, int32_t rideNumber,
                              uint8_t code);
// Deny with a position (kind 0): true when the rider handled it; false without
// sending when the target is not valid.
bool RemoteRideDenyStationary(const KyEntityHandle& target, const KyEntityHandle& mount, int32_t rideNumber,
                              float x, float y);
}  // namespace KyDuvevRideMessage
