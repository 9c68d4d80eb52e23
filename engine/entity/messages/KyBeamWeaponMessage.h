#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"

class KyEntityMessage;
// The beam component's record of a beam that hits something.
struct KyBeamLaunchData;

// Starting, steering and ending a beam entity, and asking a projectile
// reflector for a reflected beam. Unless stated, a sender takes the sender's
// handle and the target's (both naming one slot marks the message as the
// receiver's own) and sends nothing when the target's index is 0 or there is
// no entity manager.
namespace KyBeamWeaponMessage
{
struct tBeamInfo
{
    Math::KyVector2 origin;
    Math::KyVector2 direction;  // taken only when directionGiven is set
    float level = 0.0f;         // clamped to [0, 1] by the beam
    float launchValue = 0.0f;
    float damageValue = 0.0f;
    bool directionGiven = false;
    bool end = false;  // with "BeamWeaponUpdate": end the beam
};

struct tReflectAdditionalInfo
{
    float level = 0.0f;
    bool start = false;  // start a reflected beam, or update the existing one
};

void Fire(const KyEntityHandle& sender, const KyEntityHandle& target, const tBeamInfo& info);
void Update(const KyEntityHandle& sender, const KyEntityHandle& target, const tBeamInfo& info);
// Only for a target that resolves to a live entity.
void Deactivate(const KyEntityHandle& target);
void SetManualAimDir(const KyEntityHandle& sender, const KyEntityHandle& target, bool manual);
void RequestReflectBeam(const KyEntityHandle& sender, const KyEntityHandle& reflector,
                        const KyBeamLaunchData* launchData, float level, bool start);

void GetBeamInfo(tBeamInfo& out, const KyEntityMessage& message);
const KyBeamLaunchData* GetLaunchData(const KyEntityMessage& message);
const tReflectAdditionalInfo* GetReflectAdditionalInfo(const KyEntityMessage& message);
}  // namespace KyBeamWeaponMessage

// Raising and lowering the gun arm drawn on a player character.
namespace KyGunArmMessage
{
struct tGunArmInfo
{
    bool raised = false;
    bool secondFlag = false;
    float angle = 0.0f;  // degrees, the "gunarm" clip's rotation
    int32_t restartPeriod = 0;
};

KyEntityMessage& MakeEndHold(KyEntityMessage& message);
const tGunArmInfo* GetGunArmInfo(const KyEntityMessage& message);
void SetGunArmInfo(const tGunArmInfo* info, KyEntityMessage& message);
}  // namespace KyGunArmMessage
