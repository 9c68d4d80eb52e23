/*
 * Broadcasts score, progress, grenade, ammo and launch pod values to the subscribers of each
 * message, and gives receivers the matching readers. The senders fill a local record and pass its
 * address through one shared template, except for the empty grenade push, which passes the
 * player's handle itself. A record lives only until its sender returns, so a receiver copies what
 * it wants to show later. Without an entity manager nothing is sent, and none is created.
 */
#include "engine/entity/messages/KyInformHudMessage.h"

#include <cmath>

#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

namespace
{
// T fixes the type stored in the message. For a record it is deduced as a pointer, const or not,
// and the reader has to name that same type.
template <class T>
void BroadcastToHud(uint32_t id, const T& argument)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return;
    KyEntityMessage message(id);
    message.SetArgument<T>(argument);
    manager->SendMsgToSubscribers(message);
}

constexpr uint32_t kMsgAddScore = KyHash::Compute("AddScore");
constexpr uint32_t kMsgInformProgress = KyHash::Compute("InformProgress");
constexpr uint32_t kMsgInformGrenade = KyHash::Compute("InformGrenade");
constexpr uint32_t kMsgInformGrenadePushEmpty = KyHash::Compute("InformGrenadePushEmpty");
constexpr uint32_t kMsgInformGunAmmo = KyHash::Compute("InformGunAmmo");
constexpr uint32_t kMsgInformLaunchPodAim = KyHash::Compute("InformLaunchPodAim");
}  // namespace

namespace KyAddScoreMessage
{
void Send(KyHash scoreName, const KyEntityHandle& scorer, float multiplier)
{
    tAddScoreInfo info{scoreName, scorer, multiplier};
    BroadcastToHud(kMsgAddScore, &info);
}
tAddScoreInfo* GetAddScoreInfo(const KyEntityMessage& message) { return message.GetArgument<tAddScoreInfo*>(); }
}  // namespace KyAddScoreMessage

namespace KyInformProgressMessage
{
void Send(int32_t progress)
{
    tInformProgressInfo info{progress};
    BroadcastToHud(kMsgInformProgress, &info);
}
tInformProgressInfo* GetProgressInfo(const KyEntityMessage& message)
{
    return message.GetArgument<tInformProgressInfo*>();
}
}  // namespace KyInformProgressMessage

namespace KyInformGrenadeMessage
{
void Send(const KyEntityHandle& player, int32_t count, float fill, bool flag)
{
    // Being const, this record is stored as a pointer to const, which is what GetGrenadeInfo asks
    // for. Change both together.
    const tInformGrenadeInfo info{player, count, fill, flag};
    BroadcastToHud(kMsgInformGrenade, &info);
}
// The argument is the handle, not a record, so GetGrenadeInfo does not fit this message.
void InformPushEmpty(const KyEntityHandle& player) { BroadcastToHud(kMsgInformGrenadePushEmpty, player); }
const tInformGrenadeInfo* GetGrenadeInfo(const KyEntityMessage& message)
{
    return message.GetArgument<const tInformGrenadeInfo*>();
}
}  // namespace KyInformGrenadeMessage

namespace KyInformGunMessage
{
void InformAmmo(const KyEntityHandle& player, int32_t value, int32_t maximum)
{
    tInformAmmoInfo info{player, value, maximum};
    BroadcastToHud(kMsgInformGunAmmo, &info);
}
tInformAmmoInfo* GetAmmoInfo(const KyEntityMessage& message) { return message.GetArgument<tInformAmmoInfo*>(); }

int32_t GetPressurePercent(float pressureLevel)
{
    // The scale is inverted: level 0 gives 100, 0.25 gives 75 and 1 gives 0.
    const float percent = std::round(100.0f * (1.0f - pressureLevel));
    // Written as a negated test because a plain "percent <= 0" would let a NaN through to the
    // integer cast, which is undefined for it.
    if (!(percent > 0.0f))  // also a level that is not a number
        return 0;
    // The limit is applied before the cast, so a far negative level cannot overflow the integer:
    // -0.5 gives 150, returned as 100.
    return percent >= 100.0f ? 100 : static_cast<int32_t>(percent);
}
}  // namespace KyInformGunMessage

namespace KyInformHudMessage
{
void InformLaunchPodAim(const KyEntityHandle& player, const Math::KyVector2& aimPoint, float value)
{
    if (player.IsNull())
        return;
    tLaunchPodAim aim{player, aimPoint, value};
    BroadcastToHud(kMsgInformLaunchPodAim, &aim);
}
// Uses the full form, so the null check applies here too; subscribers get the point (0, 0) and the
// value -1.
void InformLaunchPodAim(const KyEntityHandle& player) { InformLaunchPodAim(player, Math::KyVector2(0.0f, 0.0f), -1.0f); }
tLaunchPodAim* GetLaunchPodAim(const KyEntityMessage& message) { return message.GetArgument<tLaunchPodAim*>(); }
}  // namespace KyInformHudMessage
