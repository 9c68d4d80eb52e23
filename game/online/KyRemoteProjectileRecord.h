#pragma once

#include <cstdint>

namespace KyProjectileUtil
{
struct tShotInfo;
}
namespace KyReplicationLayouts
{
struct Body;
}

// The shot of a projectile as it travels to the other machines (game message
// 71, 136 bytes), which build the same projectile from it. The shooter and the
// reporter travel as network ids; the fields the record has no room for
// (heading flags, ricochet pick, armour and robotic bonuses, which only the
// shooter's own copy uses to deal damage) arrive as 0.
namespace KyRemoteProjectileRecord
{
constexpr uint32_t kSize = 136;

// Fills the body of message 71 from the shot: the frame, the shooter's and the
// reporter's network ids (-1 for none) and the shot, its spawn key included.
void Fill(const KyProjectileUtil::tShotInfo& shot, int32_t reporterId, int32_t ownerId, uint32_t frame,
          KyReplicationLayouts::Body& body);

// Reads a received message 71 of `size` bytes into a shot (both handles left
// empty) and the two network ids. False, with `why` saying what was wrong and
// the shot unusable, for a message of another size, a value that is not a
// finite number or a shot kind other than 1-3.
bool Read(const uint8_t* message, uint32_t size, KyProjectileUtil::tShotInfo& shot, int32_t& reporterId,
          int32_t& ownerId, const char*& why);

// Bits 5 (relative position) and 6 (area damage hits the attacker) of the
// shot flags travel exchanged; the same call turns them back.
uint8_t SwapFlagBits(uint8_t flags);
}  // namespace KyRemoteProjectileRecord
