/*
 * Builds and sends the messages that pass between vehicles and their riders. Functions that start
 * from a character first ask the installed resolver for its mount, then send to that mount; the
 * others address the given entity directly. Sends that need an answer or pass pointers to the
 * caller's data go out at once, while the posted ones carry no pointers. The resolver is shared
 * state for the whole program, so it has to be installed before the functions that depend on a
 * mount can have an effect.
 */
#include "engine/entity/messages/KyVehicleMessage.h"

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

namespace
{
constexpr uint32_t kMsgSetDrivingState = KyHash::Compute("Vehicle.SetDrivingState");
constexpr uint32_t kMsgForwardPlayerShoot = KyHash::Compute("Vehicle.ForwardPlayerShoot");
constexpr uint32_t kMsgForwardEnemyShoot = KyHash::Compute("Vehicle.ForwardEnemyShoot");
constexpr uint32_t kMsgQueryAiDrivingInfo = KyHash::Compute("Vehicle.QueryAiDrivingInfo");
constexpr uint32_t kMsgRequestIsVehicle = KyHash::Compute("Vehicle.RequestIsVehicle");
constexpr uint32_t kMsgRequestRemove = KyHash::Compute("Vehicle.RequestRemove");
constexpr uint32_t kMsgRequestSetFacing = KyHash::Compute("Vehicle.RequestSetFacing");
constexpr uint32_t kMsgRequestVehicleCount = KyHash::Compute("Vehicle.RequestVehicleCount");
constexpr uint32_t kMsgSpawnDrivingVehicle = KyHash::Compute("Vehicle.SpawnDrivingVehicle");

KyVehicleMessage::MountResolver s_mountResolver = nullptr;

KyEntityMgr* ManagerFor(const KyEntityHandle& target)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    return (manager != nullptr && !target.IsNull()) ? manager : nullptr;
}

// A resolver that reports success but leaves the mount null counts as no mount, so callers can
// rely on a non-null handle after true.
bool FindMount(const KyEntityHandle& character, KyEntityHandle& mount)
{
    return s_mountResolver != nullptr && s_mountResolver(character, mount) && !mount.IsNull();
}
}  // namespace

namespace KyVehicleMessage
{
void SetMountResolver(MountResolver resolver) { s_mountResolver = resolver; }

KyEntityMessage MakeSetDrivingState(bool driving)
{
    KyEntityMessage message(kMsgSetDrivingState);
    message.SetArgument(driving);
    return message;
}

void ForwardPlayerShoot(const KyEntityHandle& player, const KyControlCharacterMessage::tShootData& shoot)
{
    KyEntityHandle mount;
    if (!FindMount(player, mount))
        return;
    KyEntityMgr* manager = ManagerFor(mount);
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgForwardPlayerShoot);
    message.SetArgument(&player);
    // The message has one argument and one result slot. The shooter takes the first, so the result
    // slot carries the shoot data to the receiver and is not read back as an answer.
    message.SetResult(&shoot);
    manager->SendMsg(mount, message);
}

void ForwardEnemyShoot(const KyEntityHandle& vehicle, const KyEntityHandle& shooter,
                       const KyControlEnemyMessage::tShootData* shoot)
{
    KyEntityMgr* manager = ManagerFor(vehicle);
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgForwardEnemyShoot);
    message.SetArgument(&shooter);
    message.SetResult(shoot);
    manager->SendMsg(vehicle, message);
}

bool QueryAiDrivingInfo(const KyEntityHandle& vehicle, tAiDrivingInfo& info)
{
    KyEntityMgr* manager = ManagerFor(vehicle);
    if (manager == nullptr)
        return false;
    // Clearing happens after the manager check: with no manager or a null vehicle the caller's
    // record keeps its old contents, while an unhandled message leaves it at the defaults.
    info = tAiDrivingInfo();
    KyEntityMessage message(kMsgQueryAiDrivingInfo);
    message.SetArgument(&info);
    return manager->SendMsg(vehicle, message) == kMsgResultHandled;
}

bool RequestIsVehicle(const KyEntityHandle& character)
{
    KyEntityHandle mount;
    if (!FindMount(character, mount))
        return false;
    // The bool is not read by the other overload. Passing it is what selects that overload;
    // without it this call would resolve to this same function and recurse.
    return RequestIsVehicle(mount, true);
}

bool RequestIsVehicle(const KyEntityHandle& entity, bool)
{
    KyEntityMgr* manager = ManagerFor(entity);
    if (manager == nullptr)
        return false;
    KyEntityMessage message(kMsgRequestIsVehicle);
    return manager->SendMsg(entity, message) == kMsgResultHandled;
}

void PostRequestRemove(const KyEntityHandle& character)
{
    KyEntityHandle mount;
    if (!FindMount(character, mount))
        return;
    if (KyEntityMgr* manager = ManagerFor(mount))
        manager->PostMsg(mount, KyEntityMessage(kMsgRequestRemove));
}

void PostRequestSetFacing(const KyEntityHandle& vehicle, KyFaceDirection facing)
{
    KyEntityMgr* manager = ManagerFor(vehicle);
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgRequestSetFacing);
    // The facing is stored as a value, since a posted message may outlive this call and must not
    // point to its locals.
    message.SetArgument(facing);
    manager->PostMsg(vehicle, message);
}

int32_t RequestVehicleCount()
{
    KyEntityMessage message(kMsgRequestVehicleCount);
    // The argument doubles as a running total. It starts at 0, subscribers add to it in turn, and
    // the sum is read from the same message: three vehicles adding 1 give 3. The explicit int32_t
    // keeps the stored type equal to the one read back.
    message.SetArgument<int32_t>(0);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
    return message.GetArgument<int32_t>();
}

void SpawnDrivingVehicle(const KyEntityHandle& driver, const KyEntityHandle& vehicle)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr || !driver.IsValid() || !vehicle.IsValid())
        return;
    KyEntityMessage message(kMsgSpawnDrivingVehicle);
    message.SetArgument(vehicle);
    // The driver is the receiver and the vehicle is the argument, the reverse of the functions
    // that address a vehicle.
    manager->SendMsg(driver, message);
}
}  // namespace KyVehicleMessage
