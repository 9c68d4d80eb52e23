/*
 * Checks the random draws behind a shot, together with two plain calculations on projectiles. The
 * draw functions take a shooter handle, ask that entity by message for its KyRandomStream and
 * advance the stream's counter, so equal seed and counter must give equal results. Calls with
 * nothing to choose between leave the counter alone. Name picks use the separate
 * KyRandNonDetNumManager, while new streams are seeded by KyRandNumManager.
 */
#include <gtest/gtest.h>

#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyRandomStream.h"
#include "engine/entity/gameplay/KyProjectileShotUtils.h"
#include "engine/entity/gameplay/KyShotRandom.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

using namespace KyEntityTest;

namespace
{
// Shooters whose armory answers the stream query with its own stream; the
// two peers below hold shooters with equal streams.
class ShotRandomTest : public EntityFixture
{
protected:
    // Builds a shooter whose component answers the stream query and leaves other messages
    // unhandled. The lambda keeps the raw pointer, so the stream must outlive every draw made
    // through the returned handle.
    KyEntityHandle AddShooter(KyRandomStream* stream)
    {
        auto* shooter = new KyEntity();
        auto* armory = new RecordingComponent("armory", 0);
        armory->m_onMessage = [stream](KyEntityMessage& m) {
            if (m.GetId() != KyShotRandom::GetStreamMessageId())
                return int32_t(kMsgResultNotHandled);
            KyShotRandom::SetAnswerStream(m, stream);
            return int32_t(kMsgResultHandled);
        };
        shooter->AddComponent(armory);
        return shooter->GetHandle();
    }

    const uint32_t kId = KyShotRandom::GetStreamMessageId();
};

struct ShotDraws
{
    float unit;
    float range;
    int32_t index;
    KyProjectileUtil::tPoint point;
    uint8_t phases;
    bool operator==(const ShotDraws& o) const
    {
        return unit == o.unit && range == o.range && index == o.index && point.x == o.point.x &&
               point.y == o.point.y && phases == o.phases;
    }
};

// The order of the calls is part of the result, as each one takes the next draws from the
// shooter's stream. Another order would hand the same draws to different values.
ShotDraws DrawShot(const KyEntityHandle& shooter, uint32_t id)
{
    ShotDraws draws{};
    draws.unit = KyShotRandom::NextUnit(shooter, id);
    draws.range = KyShotRandom::RangeFloat(-5.0f, 5.0f, shooter, id);
    draws.index = KyShotRandom::NextInt(7, shooter, id);
    KyProjectileUtil::RandomPointBetween(shooter, {0.0f, 0.0f}, {10.0f, 20.0f}, draws.point);
    draws.phases = KyProjectileUtil::RollOscillationPhases(shooter, {1.0f, 2.0f}, {3.0f, 0.5f});
    return draws;
}
}  // namespace

TEST_F(ShotRandomTest, TheSameSeedAndCounterGiveTheSameShotOnEveryPeer)
{
    KyRandomStream peerA(0xC0FFEE, 40);
    KyRandomStream peerB(0xC0FFEE, 40);
    KyRandomStream other(0xC0FFEF, 40);
    const KyEntityHandle a = AddShooter(&peerA);
    const KyEntityHandle b = AddShooter(&peerB);
    const KyEntityHandle c = AddShooter(&other);

    const ShotDraws first = DrawShot(a, kId);
    EXPECT_EQ(first, DrawShot(b, kId));
    EXPECT_FALSE(first == DrawShot(c, kId));
    // Unit, range, index, point and two phases: six draws.
    EXPECT_EQ(peerA.m_counter, 46u);
    // 40 + 6 = 46 for both: peers stay in step only if they spend the same number of draws.
    EXPECT_EQ(peerA.m_counter, peerB.m_counter);

    // A stream rebuilt from {seed, counter} repeats the next shot.
    KyRandomStream rebuilt(peerA.m_seed, peerA.m_counter);
    const KyEntityHandle late = AddShooter(&rebuilt);
    EXPECT_EQ(DrawShot(a, kId), DrawShot(late, kId));

    EXPECT_GE(first.range, -5.0f);
    EXPECT_LE(first.range, 5.0f);
    EXPECT_LT(first.phases & 0x0F, 5);
    EXPECT_LT(first.phases >> 4, 5);
}

TEST_F(ShotRandomTest, DegenerateRangesAndSilentShootersDrawNothing)
{
    KyRandomStream stream(7, 0);
    const KyEntityHandle shooter = AddShooter(&stream);
    EXPECT_FLOAT_EQ(KyShotRandom::RangeFloat(2.0f, 2.0f, shooter, kId), 2.0f);
    // Bounds within 1e-6 of each other count as equal: the minimum, no draw.
    EXPECT_EQ(KyShotRandom::RangeFloat(2.0f, 2.0000005f, shooter, kId), 2.0f);
    EXPECT_EQ(KyShotRandom::NextInt(1, shooter, kId), 0);
    KyProjectileUtil::tPoint out;
    KyProjectileUtil::RandomPointBetween(shooter, {3.0f, 4.0f}, {3.0f, 4.0f}, out);
    EXPECT_FLOAT_EQ(out.x, 3.0f);
    KyProjectileUtil::tRecord8 a, b, record;
    a.values[7] = b.values[7] = 2.0f;
    KyProjectileUtil::RandomRecordBetween(shooter, a, b, record);
    // Each pair holds a zero, and so does each position across the two pairs; no phase is rolled
    // and the byte is 0.
    EXPECT_EQ(KyProjectileUtil::RollOscillationPhases(shooter, {0.0f, 1.0f}, {1.0f, 0.0f}), 0);
    EXPECT_EQ(stream.m_counter, 0u);
    // Only entry 3 has changed since the call that drew nothing, and it costs exactly one draw.
    b.values[3] = 1.0f;
    KyProjectileUtil::RandomRecordBetween(shooter, a, b, record);
    EXPECT_EQ(stream.m_counter, 1u);

    // A shooter without an armory, an empty handle and a bad id give the fallbacks.
    const KyEntityHandle silent = (new KyEntity())->GetHandle();
    // Without a stream the unit and the index are 0, and a range or point falls back to its first
    // bound: 1 for the range 1 to 3.
    for (const KyEntityHandle& handle : {silent, KyEntityHandle()})
    {
        EXPECT_EQ(KyShotRandom::GetStream(handle, kId), nullptr);
        EXPECT_FLOAT_EQ(KyShotRandom::NextUnit(handle, kId), 0.0f);
        EXPECT_EQ(KyShotRandom::NextInt(9, handle, kId), 0);
        EXPECT_FLOAT_EQ(KyShotRandom::RangeFloat(1.0f, 3.0f, handle, kId), 1.0f);
        KyProjectileUtil::RandomPointBetween(handle, {1.0f, 1.0f}, {5.0f, 5.0f}, out);
        EXPECT_FLOAT_EQ(out.y, 1.0f);
    }
    EXPECT_EQ(KyShotRandom::GetStream(shooter, 0xFFFFFFFFu), nullptr);
}

TEST(ShotRandomNames, PicksAndNewStreams)
{
    KyShotNameList names{KyStringFixed<64>("a")};
    KyRandNonDetNumManager* cosmetic = KyRandNonDetNumManager::GetInstance();
    // The generator is shared and may have been used already, so draws are counted against this
    // starting value.
    const uint32_t before = cosmetic->GetDrawCount();
    EXPECT_EQ(KyCollisionQuery::PickRandomIndex(names), 0);
    EXPECT_EQ(cosmetic->GetDrawCount(), before);
    names.emplace_back("b");
    names.emplace_back("c");
    const int32_t index = KyCollisionQuery::PickRandomIndex(names);
    EXPECT_GE(index, 0);
    EXPECT_LT(index, 3);
    EXPECT_EQ(cosmetic->GetDrawCount(), before + 1);

    KyStringFixed<64> name("stale");
    KyShotRandom::GetNameAt(name, names, 3);
    EXPECT_TRUE(name.IsEmpty());
    KyShotRandom::PickRandomName(name, KyShotNameList());
    EXPECT_TRUE(name.IsEmpty());
    KyShotRandom::PickRandomName(name, names);
    EXPECT_FALSE(name.IsEmpty());

    // New streams come from the deterministic generator: the same seed there
    // gives the same stream on every peer.
    KyRandNumManager::GetInstance()->Reseed(99);
    KyRandomStream first;
    KyShotRandom::NewStream(first);
    // A draw like any other: counted, so that peers' draw counts agree.
    EXPECT_EQ(KyRandNumManager::GetInstance()->GetDrawCount(), 1u);
    KyRandNumManager::GetInstance()->Reseed(99);
    // Starts at seed 1 and counter 5 to show that NewStream overwrites both.
    KyRandomStream second(1, 5);
    KyShotRandom::NewStream(second);
    EXPECT_EQ(first.m_seed, second.m_seed);
    EXPECT_EQ(second.m_counter, 0u);
    EXPECT_LE(first.m_seed, KyRandNumManager::GetInstance()->GetMask());
    // Seeding with 99 again lets RandUnit take the draw that became the stream's seed.
    KyRandNumManager::GetInstance()->Reseed(99);
    EXPECT_EQ(KyRandNumManager::GetInstance()->RandUnit(),
              KyRandNumManager::UnitFromDraw(first.m_seed, KyRandNumManager::GetInstance()->GetMask()))
        << "the stream's seed is the draw the generator would have made";
    KyRandNumManager::DestroyInstance();
}

TEST(ProjectileWave, OffsetFollowsTheCosineOfTheFrame)
{
    // The offset is half of 8 times the cosine of the frame's share of a 20-frame turn. Frame 10
    // is half a turn, so 4 * cos(pi) = -4; frame 5 is a quarter turn and gives 0.
    const KyProjectileUtil::tWaveDescriptor wave{8.0f, 20};
    struct Case
    {
        int32_t frame;
        float expected;
    };
    for (const Case& c : {Case{0, 4.0f}, Case{20, 4.0f}, Case{-20, 4.0f}, Case{10, -4.0f}, Case{-10, -4.0f}})
        EXPECT_NEAR(KyProjectileUtil::GetWaveOffset(wave, c.frame), c.expected, 1e-5f) << c.frame;
    EXPECT_NEAR(KyProjectileUtil::GetWaveOffset(wave, 5), 0.0f, 1e-5f);
    // In floating point, frame 0 divided by a period of 0 would be NaN, so the expected 0 needs a
    // case of its own.
    EXPECT_FLOAT_EQ(KyProjectileUtil::GetWaveOffset({8.0f, 0}, 0), 0.0f);
    EXPECT_FLOAT_EQ(KyProjectileUtil::GetWaveOffset({0.0f, 20}, 0), 0.0f);
}

TEST(ProjectileCollisionCategory, FollowsBitsSixAndNineOfTheAttackFlags)
{
    struct Case
    {
        uint32_t flags;
        uint16_t expected;
    };
    // Bit 6 brings in 256 and bit 9 keeps 32 beside it: 0x240 gives 256 + 32 = 288. Without bit 6
    // the answer is 32 whatever bit 9 says. The last two rows set all the other bits to show that
    // they do not count.
    const Case cases[] = {
        {0x000, 32}, {0x040, 256}, {0x200, 32}, {0x240, 288}, {0xFFFFFDBFu, 32}, {0xFFFFFFFFu, 288},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KyProjectileUtil::GetCollisionCategory(c.flags), c.expected) << std::hex << c.flags;
}
