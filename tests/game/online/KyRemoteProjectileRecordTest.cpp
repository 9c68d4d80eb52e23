// The shot record of game message 71: where each value of a shot travels,
// and which received records are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "game/online/KyProjectileShotInfo.h"
#include "game/online/KyRemoteProjectileRecord.h"
#include "game/online/KyReplicationLayouts.h"

namespace
{
using KyProjectileUtil::tShotInfo;

// Fills the shot with values that show the conversions on the way: a flag that changes its bit, a
// count too large for its field and numbers sent as fixed point. Both the offset test and the
// round trip rely on these exact values.
tShotInfo FullShot()
{
    tShotInfo shot;
    shot.position = Math::KyVector2(1.5f, -2.25f);
    shot.velocity = Math::KyVector2(12.0f, -3.0f);
    shot.direction = Math::KyVector2(0.8f, -0.6f);
    shot.facingScale = Math::KyVector2(-1.0f, 1.0f);
    shot.weaponId = 0xA1B2C3D4u;
    shot.attackCategory = 0x8240;  // above 32767: travels as the same 16 bits
    shot.shotKind = 3;
    shot.reportId = 64;
    shot.shotFlags = 0x20 | 0x08 | 0x01;  // relative position, bullet, critical
    shot.assetFramePick = 1;
    shot.impactAssetPick = 2;
    shot.impactFloorAssetPick = 3;
    shot.deflectAssetPick = 4;
    shot.motionPhasePicks = 0x32;
    shot.impactWallDecalPick = 5;
    shot.impactFloorDecalPick = 6;
    shot.lifetime = 4.0f;
    shot.damage = 6.5f;
    shot.altHitDamage = 2.0f;
    shot.detonateDamage = 9.0f;
    shot.spin = -3.5f;
    shot.reflectDamageScale = 0.5f;
    shot.accelAngle = 0.25f;
    shot.accel = 7.0f;
    shot.accelTime = 0.75f;
    shot.accelDelay = 0.125f;
    shot.statusPowerPercent = 20.0f;
    shot.radius = 2.5f;
    shot.pierceLoss = 0.6f;
    // Travels as a 16-bit number in steps of 1/256. 12.5 becomes 3200 exactly, so the round trip
    // can be compared without a tolerance.
    shot.lifeSteal = 12.5f;
    shot.replenishLife = 3.0f;
    shot.pierceCount = 70000;  // travels clamped to 16 bits
    shot.gravityScale = 1.75f;
    shot.deflectNegationBonus = 0.5f;
    shot.spawnKey = (2u << 24) | 7u;
    return shot;
}

// Builds the record as a sender would: Fill makes the message body and Write serialises it. The
// 512 bytes are only working room; the vector is then cut to the length Write returns, which the
// tests rely on as the record's true size.
std::vector<uint8_t> Encode(const tShotInfo& shot, int32_t reporter, int32_t owner, uint32_t frame = 77)
{
    KyReplicationLayouts::Body body;
    KyRemoteProjectileRecord::Fill(shot, reporter, owner, frame, body);
    std::vector<uint8_t> bytes(512);
    bytes.resize(KyReplicationLayouts::Write(body, bytes.data(), uint32_t(bytes.size())));
    return bytes;
}

// Reads four bytes, lowest first, whatever the host's byte order. Each byte is widened to unsigned
// before shifting, since a high byte of 128 or more shifted by 24 would not fit a signed int. The
// caller must keep at + 3 inside the vector.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// Copies the bit pattern instead of casting pointers, which would break the aliasing rules.
float F32At(const std::vector<uint8_t>& bytes, size_t at)
{
    const uint32_t bits = U32At(bytes, at);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Overwrites four bytes in place and leaves the length alone, so a corrupted record still has the
// right size and header.
void PutF32(std::vector<uint8_t>& bytes, size_t at, float value)
{
    std::memcpy(bytes.data() + at, &value, sizeof(value));  // little-endian hosts, as the wire
}
}  // namespace

TEST(KyRemoteProjectileRecord, EveryValueSitsAtItsOffset)
{
    // Reporter and owner differ, so swapping their two fields would show.
    const std::vector<uint8_t> bytes = Encode(FullShot(), 5003, 5002);
    ASSERT_EQ(bytes.size(), KyRemoteProjectileRecord::kSize);
    EXPECT_EQ(bytes[3], 71);  // the header: size in the low 23 bits, type in the top byte
    EXPECT_EQ(U32At(bytes, 0) & 0x7FFFFFu, 136u);
    EXPECT_EQ(U32At(bytes, 4), 77u);
    const float head[8] = {1.5f, -2.25f, 12.0f, -3.0f, 0.8f, -0.6f, -1.0f, 1.0f};
    // Four vectors of two floats lie back to back: i = 0 reads offset 8 and i = 7 reads offset 36,
    // ending where the reporter begins at 40.
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(F32At(bytes, 8 + 4 * i), head[i]) << i;
    EXPECT_EQ(U32At(bytes, 40), 5003u);
    EXPECT_EQ(U32At(bytes, 44), 5002u);
    EXPECT_EQ(U32At(bytes, 48), 0xA1B2C3D4u);
    EXPECT_EQ(bytes[52] | bytes[53] << 8, 0x8240);
    EXPECT_EQ(bytes[54], 3);
    EXPECT_EQ(bytes[55], 64);
    // The shot holds 0x29 and the wire holds 0x49: 0x20 moves to 0x40 while 0x08 and 0x01 stay
    // put.
    EXPECT_EQ(bytes[56], 0x40 | 0x08 | 0x01);  // bit 5 travels as bit 6
    const uint8_t picks[7] = {1, 2, 3, 4, 0x32, 5, 6};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(bytes[57 + i], picks[i]) << i;
    EXPECT_EQ(bytes[64] | bytes[65] << 8, 32767);
    // Pairs of offset and expected value. The offsets are small whole numbers, which a float holds
    // exactly, so casting them back is lossless. The jump from 116 to 124 leaves room for the two
    // 16-bit values at 120 and 122, checked separately below.
    const float floats[][2] = {{68, 4.0f},    {72, 6.5f},   {76, 2.0f},    {80, 9.0f},   {84, -3.5f},
                               {88, 0.5f},    {92, 0.25f},  {96, 7.0f},    {100, 0.75f}, {104, 0.125f},
                               {108, 20.0f},  {112, 2.5f},  {116, 0.6f},   {124, 1.75f}, {128, 0.5f}};
    for (const auto& f : floats)
        EXPECT_EQ(F32At(bytes, size_t(f[0])), f[1]) << f[0];
    // 12.5 * 256 is 3200, stored as 0x80 then 0x0C.
    EXPECT_EQ(int16_t(bytes[120] | bytes[121] << 8), 12.5 * 256);
    EXPECT_EQ(int16_t(bytes[122] | bytes[123] << 8), 3 * 256);
    EXPECT_EQ(U32At(bytes, 132), (2u << 24) | 7u);
}

TEST(KyRemoteProjectileRecord, AReadShotEqualsTheSentOneInEveryCarriedValue)
{
    const tShotInfo sent = FullShot();
    // A reporter of -1 checks that the sign survives the 32-bit field.
    const std::vector<uint8_t> bytes = Encode(sent, -1, 5002);
    tShotInfo got;
    int32_t reporter = 0, owner = 0;
    const char* why = "";
    ASSERT_TRUE(KyRemoteProjectileRecord::Read(bytes.data(), uint32_t(bytes.size()), got, reporter, owner, why))
        << why;
    EXPECT_EQ(reporter, -1);
    EXPECT_EQ(owner, 5002);
    // The owner comes back as a number in its own output; Read leaves the shot's entity handle
    // unset, so the caller has to resolve it.
    EXPECT_FALSE(got.owner.IsValid());
    EXPECT_EQ(got.position.x, sent.position.x);
    EXPECT_EQ(got.position.y, sent.position.y);
    EXPECT_EQ(got.velocity.x, sent.velocity.x);
    EXPECT_EQ(got.direction.y, sent.direction.y);
    EXPECT_EQ(got.facingScale.x, sent.facingScale.x);
    EXPECT_EQ(got.weaponId, sent.weaponId);
    EXPECT_EQ(got.attackCategory, sent.attackCategory);
    EXPECT_EQ(got.shotKind, sent.shotKind);
    EXPECT_EQ(got.reportId, sent.reportId);
    // Equal again although the wire byte differs, so Read must undo the bit move made when
    // sending.
    EXPECT_EQ(got.shotFlags, sent.shotFlags);
    EXPECT_EQ(got.assetFramePick, sent.assetFramePick);
    EXPECT_EQ(got.impactAssetPick, sent.impactAssetPick);
    EXPECT_EQ(got.impactFloorAssetPick, sent.impactFloorAssetPick);
    EXPECT_EQ(got.deflectAssetPick, sent.deflectAssetPick);
    EXPECT_EQ(got.motionPhasePicks, sent.motionPhasePicks);
    EXPECT_EQ(got.impactWallDecalPick, sent.impactWallDecalPick);
    EXPECT_EQ(got.impactFloorDecalPick, sent.impactFloorDecalPick);
    // The clamp loses information: 70000 was sent, so this is compared with the limit and not with
    // sent.
    EXPECT_EQ(got.pierceCount, 32767);
    EXPECT_EQ(got.lifetime, sent.lifetime);
    EXPECT_EQ(got.damage, sent.damage);
    EXPECT_EQ(got.altHitDamage, sent.altHitDamage);
    EXPECT_EQ(got.detonateDamage, sent.detonateDamage);
    EXPECT_EQ(got.spin, sent.spin);
    EXPECT_EQ(got.reflectDamageScale, sent.reflectDamageScale);
    EXPECT_EQ(got.accelAngle, sent.accelAngle);
    EXPECT_EQ(got.accel, sent.accel);
    EXPECT_EQ(got.accelTime, sent.accelTime);
    EXPECT_EQ(got.accelDelay, sent.accelDelay);
    EXPECT_EQ(got.statusPowerPercent, sent.statusPowerPercent);
    EXPECT_EQ(got.radius, sent.radius);
    EXPECT_EQ(got.pierceLoss, sent.pierceLoss);
    EXPECT_EQ(got.lifeSteal, sent.lifeSteal);
    EXPECT_EQ(got.replenishLife, sent.replenishLife);
    EXPECT_EQ(got.gravityScale, sent.gravityScale);
    EXPECT_EQ(got.deflectNegationBonus, sent.deflectNegationBonus);
    EXPECT_EQ(got.spawnKey, sent.spawnKey);
}

// Cut, overlong and corrupted records are refused with a reason; every
// byte of the good record decides nothing beyond its own value.
TEST(KyRemoteProjectileRecord, CutLongAndCorruptedRecordsAreRefused)
{
    const std::vector<uint8_t> good = Encode(FullShot(), 5003, 5002);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"cut by one", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    // Four bytes hold the whole header, which still announces 136 bytes, so the announced size
    // alone must not be believed.
    cases.push_back({"cut to the header", std::vector<uint8_t>(good.begin(), good.begin() + 4)});
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    cases.push_back({"one byte long", longer});
    // Nine float offsets, from the position at 8 to the deflect bonus at 128, each take three bad
    // values, giving 27 cases that differ from the good record in one field.
    for (const size_t at : {size_t(8), size_t(36), size_t(68), size_t(84), size_t(96), size_t(100), size_t(116),
                            size_t(124), size_t(128)})
        for (const float bad : {nan, inf, -inf})
        {
            std::vector<uint8_t> corrupt = good;
            PutF32(corrupt, at, bad);
            cases.push_back({"not finite", corrupt});
        }
    // The good record carries kind 3 and is accepted, so 4 tests the value just above it, with 0
    // and 255 as the ends of the byte.
    for (const uint8_t kind : {uint8_t(0), uint8_t(4), uint8_t(255)})
    {
        std::vector<uint8_t> corrupt = good;
        corrupt[54] = kind;
        cases.push_back({"shot kind", corrupt});
    }
    std::vector<uint8_t> otherType = good;
    // Size and contents stay valid, leaving the type byte as the sole ground for refusal.
    otherType[3] = 72;
    cases.push_back({"another type", otherType});
    for (const Case& c : cases)
    {
        tShotInfo shot;
        int32_t reporter = 0, owner = 0;
        // Starts as null so that the check below proves Read supplied a reason.
        const char* why = nullptr;
        // The empty case passes a null pointer with size 0, so Read has to check the size before
        // touching the data.
        EXPECT_FALSE(KyRemoteProjectileRecord::Read(c.bytes.empty() ? nullptr : c.bytes.data(),
                                                    uint32_t(c.bytes.size()), shot, reporter, owner, why))
            << c.what;
        EXPECT_NE(why, nullptr) << c.what;
    }
}
