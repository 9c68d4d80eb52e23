// Game message 71: a projectile's shot for the other machines.
#include "game/online/KyRemoteProjectileRecord.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "game/online/KyProjectileShotInfo.h"
#include "game/online/KyReplicationLayouts.h"
#include "net/KyNetLog.h"

namespace
{
// Field indices of the layout of message 71.
constexpr uint32_t kFieldFrame = 0;
// These numbers count entries of the layout table, not bytes. The head fills entries 1 to 8, so
// the reporter follows at 9.
constexpr uint32_t kFieldHead = 1;  // eight floats: position, velocity, direction, facing scale
constexpr uint32_t kFieldReporter = 9;
constexpr uint32_t kFieldOwner = 10;
constexpr uint32_t kFieldWeapon = 11;
constexpr uint32_t kFieldCategory = 12;
constexpr uint32_t kFieldKind = 13;
constexpr uint32_t kFieldReportId = 14;
constexpr uint32_t kFieldFlags = 15;
constexpr uint32_t kFieldPicks = 16;  // seven bytes
constexpr uint32_t kFieldPierce = 23;
// Entries 24 and 25 are the two blocks, which travel in body.blocks and not as single values;
// hence the jump from 23.
constexpr uint32_t kFieldTail = 26;  // five floats
// This and the next field travel as q8, in steps of 1/256 cut toward zero: 0.1 becomes 25 and
// arrives as 0.09765625.
constexpr uint32_t kFieldLifeSteal = 31;
constexpr uint32_t kFieldReplenish = 32;
constexpr uint32_t kFieldGravity = 33;
constexpr uint32_t kFieldDeflectNegation = 34;
constexpr uint32_t kFieldSpawnKey = 35;
constexpr uint32_t kPickCount = 7;
constexpr uint32_t kBlockFloats = 4;

// Gives Fill and Read one shared order for the pick bytes; changing it changes the message. The
// index must be below kPickCount, and the pointer is good only while the shot lives.
uint8_t* Picks(KyProjectileUtil::tShotInfo& shot, uint32_t index)
{
    uint8_t* const picks[kPickCount] = {&shot.assetFramePick,    &shot.impactAssetPick,     &shot.impactFloorAssetPick,
                                        &shot.deflectAssetPick,  &shot.motionPhasePicks,    &shot.impactWallDecalPick,
                                        &shot.impactFloorDecalPick};
    return picks[index];
}

// The two 16-byte blocks: the flight's life and damage rolls, then its spin,
// reflection scale and the first half of the speed profile.
void BlockFloats(KyProjectileUtil::tShotInfo& shot, float* (&out)[2][kBlockFloats])
{
    float* const blocks[2][kBlockFloats] = {{&shot.lifetime, &shot.damage, &shot.altHitDamage, &shot.detonateDamage},
                                            {&shot.spin, &shot.reflectDamageScale, &shot.accelAngle, &shot.accel}};
    // Copies the pointers, not the floats, because an array cannot be assigned. The caller then
    // reads or writes the shot through them.
    std::memcpy(out, blocks, sizeof(blocks));
}

// The five floats after the blocks.
void TailFloats(KyProjectileUtil::tShotInfo& shot, float* (&out)[5])
{
    float* const tail[5] = {&shot.accelTime, &shot.accelDelay, &shot.statusPowerPercent, &shot.radius,
                            &shot.pierceLoss};
    std::memcpy(out, tail, sizeof(tail));
}
}  // namespace

namespace KyRemoteProjectileRecord
{
// Moves bits 5 and 6 into each other's place, while the mask 0x9F keeps the other six: 0x21
// becomes 0x41, and a second call gives 0x21 again.
uint8_t SwapFlagBits(uint8_t flags)
{
    const uint8_t bit5 = uint8_t((flags >> 5) & 1u);
    const uint8_t bit6 = uint8_t((flags >> 6) & 1u);
    return uint8_t((flags & 0x9Fu) | (bit5 << 6) | (bit6 << 5));
}

void Fill(const KyProjectileUtil::tShotInfo& shot, int32_t reporterId, int32_t ownerId, uint32_t frame,
          KyReplicationLayouts::Body& body)
{
    // The accessors hand out pointers into a shot; the copy keeps `shot` const.
    KyProjectileUtil::tShotInfo copy = shot;
    // Starts from an empty body, so nothing from an earlier use of it stays behind.
    body = KyReplicationLayouts::Body();
    body.type = 71;
    body.Set(kFieldFrame, frame);
    const float head[8] = {shot.position.x,  shot.position.y,  shot.velocity.x,    shot.velocity.y,
                           shot.direction.x, shot.direction.y, shot.facingScale.x, shot.facingScale.y};
    for (uint32_t i = 0; i < 8; ++i)
        body.Set(kFieldHead + i, head[i]);
    // The layout holds both ids as unsigned values: -1 goes out as 0xFFFFFFFF, and Read's cast to
    // int32_t makes it -1 again.
    body.Set(kFieldReporter, uint32_t(reporterId));
    body.Set(kFieldOwner, uint32_t(ownerId));
    body.Set(kFieldWeapon, shot.weaponId);
    // The layout writer clamps this field to the signed 16-bit range. Without the cast 65535 would
    // go out as 32767; with it, it travels as -1 and Read restores 65535.
    body.Set(kFieldCategory, int16_t(shot.attackCategory));
    // Sent as it is, so the shooter must have set 1 to 3: Read refuses a shot still holding the
    // default 0.
    body.Set(kFieldKind, shot.shotKind);
    body.Set(kFieldReportId, shot.reportId);
    body.Set(kFieldFlags, SwapFlagBits(shot.shotFlags));
    for (uint32_t i = 0; i < kPickCount; ++i)
        body.Set(kFieldPicks + i, *Picks(copy, i));
    // The field has 16 bits, so a count of 40000 arrives as 32767.
    body.Set(kFieldPierce, std::clamp(shot.pierceCount, -32768, 32767));
    float* blocks[2][kBlockFloats];
    BlockFloats(copy, blocks);
    // The blocks carry the floats' raw bits, four bytes each. The layout writer copies them
    // unseen, whereas it replaces a single float that is not finite with 0.
    for (uint32_t b = 0; b < 2; ++b)
        for (uint32_t i = 0; i < kBlockFloats; ++i)
            KyNetBytes::PutU32(body.blocks[b] + 4 * i, std::bit_cast<uint32_t>(*blocks[b][i]));
    float* tail[5];
    TailFloats(copy, tail);
    for (uint32_t i = 0; i < 5; ++i)
        body.Set(kFieldTail + i, *tail[i]);
    body.Set(kFieldLifeSteal, shot.lifeSteal);
    body.Set(kFieldReplenish, shot.replenishLife);
    body.Set(kFieldGravity, shot.gravityScale);
    body.Set(kFieldDeflectNegation, shot.deflectNegationBonus);
    body.Set(kFieldSpawnKey, shot.spawnKey);
}

bool Read(const uint8_t* message, uint32_t size, KyProjectileUtil::tShotInfo& shot, int32_t& reporterId,
          int32_t& ownerId, const char*& why)
{
    KyReplicationLayouts::Body body;
    // The layout reader refuses only messages that are too short for this type; this check turns
    // away longer ones too.
    if (size != kSize)
    {
        why = "not 136 bytes";
        return false;
    }
    // The layout reader accepts any type in its table, so the type has to be compared here as
    // well.
    if (!KyReplicationLayouts::Read(message, size, body) || body.type != 71)
    {
        why = "unreadable or a value not finite";
        return false;
    }
    // Resets the shot first, so the fields that the message does not carry hold their defaults and
    // not values from an earlier shot.
    shot = KyProjectileUtil::tShotInfo();
    shot.position = Math::KyVector2(body.F32(kFieldHead), body.F32(kFieldHead + 1));
    shot.velocity = Math::KyVector2(body.F32(kFieldHead + 2), body.F32(kFieldHead + 3));
    shot.direction = Math::KyVector2(body.F32(kFieldHead + 4), body.F32(kFieldHead + 5));
    shot.facingScale = Math::KyVector2(body.F32(kFieldHead + 6), body.F32(kFieldHead + 7));
    reporterId = int32_t(body.U32(kFieldReporter));
    ownerId = int32_t(body.U32(kFieldOwner));
    shot.weaponId = body.U32(kFieldWeapon);
    // The signed value is narrowed before it becomes unsigned, which undoes the cast in Fill.
    shot.attackCategory = uint16_t(int16_t(body.Id(kFieldCategory)));
    shot.shotKind = uint8_t(body.U32(kFieldKind));
    shot.reportId = uint8_t(body.U32(kFieldReportId));
    shot.shotFlags = SwapFlagBits(uint8_t(body.U32(kFieldFlags)));
    for (uint32_t i = 0; i < kPickCount; ++i)
        *Picks(shot, i) = uint8_t(body.U32(kFieldPicks + i));
    shot.pierceCount = body.Id(kFieldPierce);
    float* blocks[2][kBlockFloats];
    BlockFloats(shot, blocks);
    for (uint32_t b = 0; b < 2; ++b)
        for (uint32_t i = 0; i < kBlockFloats; ++i)
        {
            const float value = std::bit_cast<float>(KyNetBytes::GetU32(body.blocks[b] + 4 * i));
            // The layout reader checks single floats but copies blocks as plain bytes, so a NaN or
            // infinity in them can only be caught here. Returning now leaves the shot partly
            // filled.
            if (!std::isfinite(value))
            {
                why = "a value not finite";
                return false;
            }
            *blocks[b][i] = value;
        }
    float* tail[5];
    TailFloats(shot, tail);
    // These five were already found finite by the layout reader, so they need no second check.
    for (uint32_t i = 0; i < 5; ++i)
        *tail[i] = body.F32(kFieldTail + i);
    shot.lifeSteal = body.F32(kFieldLifeSteal);
    shot.replenishLife = body.F32(kFieldReplenish);
    shot.gravityScale = body.F32(kFieldGravity);
    shot.deflectNegationBonus = body.F32(kFieldDeflectNegation);
    shot.spawnKey = body.U32(kFieldSpawnKey);
    // Checked last, when the shot is already filled: the caller must go by the return value and
    // not by the shot's contents.
    if (shot.shotKind < 1 || shot.shotKind > 3)
    {
        why = "a shot kind other than 1-3";
        return false;
    }
    return true;
}
}  // namespace KyRemoteProjectileRecord
