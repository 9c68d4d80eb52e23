#pragma once

// What the projectile sources (the component, its motion and removal, and the
// projectile utilities) share from the widely included headers: the combat
// headers, weapon records and the projectile utilities, read through this one
// header so that those stay within their includer budget.
#include "game/actors/KyCombat_local.h"
#include "game/actors/KyProjectileUtil.h"
#include "game/data/KyWeaponRecords.h"
