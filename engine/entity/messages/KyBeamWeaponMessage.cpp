/*
 * Packs beam and gun-arm requests into entity messages and unpacks them for receivers. Senders
 * with a single payload share one template that finds the manager, stores the payload, marks
 * own-entity traffic and sends; each reader must ask for the type its sender stored. The gun-arm
 * helpers only fill or read a message and leave sending to the caller.
 */
#include "engine/entity/messages/KyBeamWeaponMessage.h"

#include "engine/core/KyHash.h"
#include "engine/entity/messages/KyMessageSendUtils.h"

using namespace KyMessageSendUtils;

namespace
{
constexpr uint32_t kMsgFire = KyHash::Compute("BeamWeaponFire");
constexpr uint32_t kMsgUpdate = KyHash::Compute("BeamWeaponUpdate");
constexpr uint32_t kMsgDeactivate = KyHash::Compute("BeamWeaponDeactivate");
constexpr uint32_t kMsgSetManualAimDir = KyHash::Compute("BeamWeaponSetManualAimDir");
constexpr uint32_t kMsgRequestReflectBeam = KyHash::Compute("BeamWeaponRequestReflectBeam");
constexpr uint32_t kMsgEndGunArmHold = KyHash::Compute("EndGunArmHold");

// T decides what travels: a tBeamInfo or a bool goes in as the value itself, not as a pointer, so
// the reader must name that same type. MarkOwn has to run before SendMsg for the receiver to see
// the flag.
template <class T>
void SendValue(uint32_t id, const KyEntityHandle& sender, const KyEntityHandle& target, const T& value)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr)
        return;
    KyEntityMessage message(id);
    message.SetArgument(value);
    MarkOwn(message, sender, target);
    manager->SendMsg(target, message);
}
}  // namespace

namespace KyBeamWeaponMessage
{
void Fire(const KyEntityHandle& sender, const KyEntityHandle& target, const tBeamInfo& info)
{
    SendValue(kMsgFire, sender, target, info);
}

void Update(const KyEntityHandle& sender, const KyEntityHandle& target, const tBeamInfo& info)
{
    SendValue(kMsgUpdate, sender, target, info);
}

void Deactivate(const KyEntityHandle& target)
{
    KyEntityMgr* manager = ManagerForValid(target);
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgDeactivate);
    manager->SendMsg(target, message);
}

void SetManualAimDir(const KyEntityHandle& sender, const KyEntityHandle& target, bool manual)
{
    SendValue(kMsgSetManualAimDir, sender, target, manual);
}

// Both message slots carry input here: the launch data pointer as the argument, the level and
// start pair as the result. The pair is a local passed by address, so a receiver that needs it
// after this call must copy it.
void RequestReflectBeam(const KyEntityHandle& sender, const KyEntityHandle& reflector,
                        const KyBeamLaunchData* launchData, float level, bool start)
{
    KyEntityMgr* manager = ManagerForSlot(reflector);
    if (manager == nullptr)
        return;
    const tReflectAdditionalInfo additional{level, start};
    KyEntityMessage message(kMsgRequestReflectBeam);
    message.SetArgument(launchData);
    message.SetResult(&additional);
    MarkOwn(message, sender, reflector);
    manager->SendMsg(reflector, message);
}

void GetBeamInfo(tBeamInfo& out, const KyEntityMessage& message) { out = message.GetArgument<tBeamInfo>(); }

const KyBeamLaunchData* GetLaunchData(const KyEntityMessage& message)
{
    return message.GetArgument<const KyBeamLaunchData*>();
}

const tReflectAdditionalInfo* GetReflectAdditionalInfo(const KyEntityMessage& message)
{
    return message.GetResult<const tReflectAdditionalInfo*>();
}
}  // namespace KyBeamWeaponMessage

namespace KyGunArmMessage
{
// The assignment replaces the whole message, so call this before setting anything else on it.
KyEntityMessage& MakeEndHold(KyEntityMessage& message)
{
    message = KyEntityMessage(kMsgEndGunArmHold);
    return message;
}

const tGunArmInfo* GetGunArmInfo(const KyEntityMessage& message)
{
    return message.GetArgument<const tGunArmInfo*>();
}

void SetGunArmInfo(const tGunArmInfo* info, KyEntityMessage& message) { message.SetArgument(info); }
}  // namespace KyGunArmMessage
