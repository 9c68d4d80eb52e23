#pragma once

#include <cstdint>

#include "engine/core/KyHash.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"

class KyEntityMessage;

// Points scored and the notices that feed the in-level HUD. Each sender tells
// every subscriber at once, with a record on its own stack, and does nothing
// without an entity manager. Game thread only.
namespace KyAddScoreMessage
{
struct tAddScoreInfo
{
    KyHash scoreName;  // a score entry of the score design data
    KyEntityHandle scorer;  // null: points of no player
    float multiplier = 1.0f;
};

void Send(KyHash scoreName, const KyEntityHandle& scorer, float multiplier);
tAddScoreInfo* GetAddScoreInfo(const KyEntityMessage& message);
}  // namespace KyAddScoreMessage

namespace KyInformProgressMessage
{
struct tInformProgressInfo
{
    int32_t progress = 0;  // percent
};

void Send(int32_t progress);
tInformProgressInfo* GetProgressInfo(const KyEntityMessage& message);
}  // namespace KyInformProgressMessage

namespace KyInformGrenadeMessage
{
struct tInformGrenadeInfo
{
    KyEntityHandle player;
    int32_t count = 0;
    float fill = 0.0f;
    bool flag = false;
};

void Send(const KyEntityHandle& player, int32_t count, float fill, bool flag);
// The player tried an ability with no charge ready.
void InformPushEmpty(const KyEntityHandle& player);
const tInformGrenadeInfo* GetGrenadeInfo(const KyEntityMessage& message);
}  // namespace KyInformGrenadeMessage

namespace KyInformGunMessage
{
struct tInformAmmoInfo
{
    KyEntityHandle player;
    int32_t value = 0;
    int32_t maximum = 0;
};

void InformAmmo(const KyEntityHandle& player, int32_t value, int32_t maximum);
tInformAmmoInfo* GetAmmoInfo(const KyEntityMessage& message);
// What a gun with a pressure gauge shows against 100: 100 x (1 - level) to
// the nearest integer, within [0, 100].
int32_t GetPressurePercent(float pressureLevel);
}  // namespace KyInformGunMessage

namespace KyInformHudMessage
{
struct tLaunchPodAim
{
    KyEntityHandle player;
    Math::KyVector2 aimPoint;  // world units
    float value = 0.0f;        // above 0 shows the aim indicator, else hides it
};

// Nothing for a player handle of index 0.
void InformLaunchPodAim(const KyEntityHandle& player, const Math::KyVector2& aimPoint, float value);
// Hides the player's aim indicator.
void InformLaunchPodAim(const KyEntityHandle& player);
tLaunchPodAim* GetLaunchPodAim(const KyEntityMessage& message);
}  // namespace KyInformHudMessage
