#include "game/actors/KyProjectileUtil.h"

#include "game/online/KyReplicationRecords.h"

namespace KyProjectileUtil
{
// Placeholder: builds no projectile until the projectile component exists.
KyEntity* CreateProjectile(const KyRemoteProjectileShot&) { return nullptr; }
}  // namespace KyProjectileUtil
