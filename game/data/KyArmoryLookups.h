#pragma once

// The armory lookups that need none of the weapon records' definitions, for
// sources that would otherwise pull in the whole of KyArmoryUtils.h.
#include <cstdint>

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"

struct KyGrenadeData;
enum eKyDamageSourceType : int32_t;

namespace KyArmoryUtils
{
// A copy of the library's grenade definition; false, out untouched, for an
// unknown id or without a library.
bool GetGrenadeData(KyHash grenadeId, KyGrenadeData& out);
// The library's own grenade definition (no copy); null for an unknown id or
// without a library.
const KyGrenadeData* FindGrenadeData(KyHash grenadeId);
// The death trigger a kill by the weapon plays; true when one was found.
bool GetDeathTriggerForDamageSource(KyHash weaponId, eKyDamageSourceType source, KyStringFixed<64>& out);
}  // namespace KyArmoryUtils
