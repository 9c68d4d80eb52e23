#pragma once

class KyEntity;
struct KyRemoteProjectileShot;

// Projectiles made from a shot description, as the machines of a session
// build the copies of each other's projectiles.
namespace KyProjectileUtil
{
// Creates the shot's projectile on this machine, or null.
KyEntity* CreateProjectile(const KyRemoteProjectileShot& shot);
}
