// The gun: ammunition, reload and fire rate, and the shots one request makes,
// with every random value drawn from the shooter's stream in a fixed order.
#include "game/actors/KyGun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/KyRandomStream.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/gameplay/KyShotRandom.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyRumbleManager.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyBeamWeaponMessage.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "game/actors/KyBeamWeaponComponent.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyProjectileComponent.h"
#include "game/actors/KyPlayerControlComponent_local.h"
#include "game/actors/KyProjectileDetonateComponent.h"
#include "game/actors/KyProjectileFollowComponent.h"
#include "tests/engine/anim/KyParticleTestSupport.h"
#include "game/online/KyReplicationRecords.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyCombatTestSupport.h"
#include "tests/platform/PlatformAllocationProbe.h"

namespace KyGunTestLocal
{
// Answers "ArmoryGenerateRand" with its stream, as the armory does.
class StreamComponent : public KyComponentBase
{
public:
    StreamComponent() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "stream"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        // The gun reaches the shooter's random stream only by this message, so a test shooter
        // without this component would give it nothing to draw from here. Other messages go on to
        // the base class.
        if (message.GetId() == KyShotRandom::GetStreamMessageId())
        {
            // The answer is the address of m_stream, not a copy. The gun's draws therefore advance
            // this very counter, and the draw-order test compares it afterwards with a replay.
            KyShotRandom::SetAnswerStream(message, &m_stream);
            return kMsgResultHandled;
        }
        return KyComponentBase::HandleMessage(message);
    }
    // Fixed start values make each run draw the same sequence. The member is public because tests
    // copy the whole stream before a shot and read its counter after it.
    KyRandomStream m_stream{1234u, 0u};
};

// Builds the plain gun the tests start from and then change. A clip of 0 means a gun that never
// reloads, which most shot tests use so that ammunition cannot get in the way.
KyGunData ClipGun(uint32_t clip, uint32_t expend)
{
    KyGunData gun;
    // Tests that build shots by hand name the gun again, as the hash of "pistol" or through
    // DetonatingShot, so this id and those names must change together.
    gun.id = "pistol";
    gun.basicShot.reloadClip = clip;
    gun.basicShot.reloadExpend = expend;
    // One second, so two ticks of 0.5 in the ammunition test end the reload exactly, with no
    // rounding left over.
    gun.basicShot.reloadTime = 1.0f;
    // Equal ends leave one exact interval, and the rate test computes its expected values from
    // this 0.25.
    gun.firerate = KyFromToRange<float>{0.25f, 0.25f};
    // Minimum and maximum speed are the same, so a shot of this gun spends no random draw on its
    // speed. A test that wants a draw raises speedMax, as the draw-order test does.
    gun.basicProjectile.speedMin = KyProjectileSpeedData(20.0f);
    gun.basicProjectile.speedMax = KyProjectileSpeedData(20.0f);
    gun.basicProjectile.life = 0.5f;
    return gun;
}

// A shooter entity with a stream and the design data of one gun, so that
// shots become projectile entities.
class GunFixture : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        m_shooter = new KyEntity();
        m_stream = new StreamComponent();
        m_shooter->AddComponent(m_stream);
        m_shooter->SetPosition(0.0f, 0.0f);
    }
    void Equip(const KyGunData& data, bool player)
    {
        // Without the reset, the assignment below would build the new design data while the old
        // still exists and destroy the old one last. Clearing first means that whatever the old
        // object's destructor undoes cannot touch what the new one has set up.
        m_weapons.reset();
        m_weapons = std::make_unique<KyCombatTest::Weapons>(data);
        // The player flag chooses between capped and uncapped values, so it is set before the gun
        // data arrives. Tests call Equip again on the same gun to switch between player and enemy.
        m_gun.SetOwner(m_shooter->GetHandle(), player);
        m_gun.SetGunData(data, false);
    }
    // Builds the smallest request a shot needs. Fields not set here keep their defaults; the burst
    // test changes the mode on its own copy.
    KyGunFireContext Request() const
    {
        KyGunFireContext request;
        request.shooter = m_shooter->GetHandle();
        request.attackFlags = 64;
        return request;
    }
    // Projectiles made by one basic shot.
    int Fire()
    {
        // Projectiles from earlier shots stay alive within a test, so the result is a difference
        // and not the total. No time passes between the two counts.
        const int before = KyProjectileUtil::GetLiveProjectileCount();
        m_gun.FireBasicShot(Request());
        return KyProjectileUtil::GetLiveProjectileCount() - before;
    }

    KyEntity* m_shooter = nullptr;
    StreamComponent* m_stream = nullptr;
    std::unique_ptr<KyCombatTest::Weapons> m_weapons;
    KyGun m_gun;
    // Used only by the beam test, which registers its address globally and takes it back before it
    // ends.
    KyLayerManager m_beamLayers;
};
}  // namespace KyGunTestLocal

using namespace KyGunTestLocal;

TEST(GunAmmoTest, ClipsExpendAndReloadAtOnceAndAReloadingGunRefuses)
{
    KyGun gun;
    gun.SetGunData(ClipGun(3, 2), true);
    EXPECT_EQ(gun.m_ammo, 3u);
    // ConsumeAmmo answers true when the gun refuses and false when the shot may go ahead. The
    // first shot takes 2 of the 3 rounds and leaves 1.
    EXPECT_FALSE(gun.ConsumeAmmo());
    EXPECT_EQ(gun.m_ammo, 1u);
    EXPECT_FALSE(gun.IsReloading());
    // The last shot of a clip still fires, and the reload starts with it.
    EXPECT_FALSE(gun.ConsumeAmmo());
    // The shot costs 2 but only 1 round is left, so the count stops at 0. The count is unsigned,
    // and a plain subtraction would wrap to a huge number instead.
    EXPECT_EQ(gun.m_ammo, 0u);
    EXPECT_TRUE(gun.IsReloading());
    // Now the clip is empty and the reload is running, so this is the first request to be refused.
    EXPECT_TRUE(gun.ConsumeAmmo());
    gun.Tick(0.5f);
    EXPECT_TRUE(gun.IsReloading());
    gun.Tick(0.5f);
    EXPECT_FALSE(gun.IsReloading());
    EXPECT_EQ(gun.m_ammo, 3u);

    // A gun without a clip never reloads and never refuses.
    KyGun free;
    free.SetGunData(ClipGun(0, 1), true);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(free.ConsumeAmmo());
    EXPECT_FALSE(free.IsReloading());
}

TEST(GunAmmoTest, CapacityIsCappedForPlayersOnly)
{
    struct Case
    {
        bool player;
        uint32_t capacity;
    };
    // The same modifier is applied to both owners: the player's clip stops at 250 while the other
    // reaches the full 300.
    for (const Case& c : {Case{true, 250u}, Case{false, 300u}})
    {
        KyGun gun;
        // An empty handle is enough here, since the test needs only the player flag and never
        // fires the gun.
        gun.SetOwner(KyEntityHandle(), c.player);
        gun.SetGunData(ClipGun(200, 1), true);
        // Read before the modifier changes, because GetClipCapacity already includes modifiers.
        // Read later it would return the new capacity, and OnClipCapacityChanged could not see a
        // difference from 200.
        const uint32_t before = gun.GetClipCapacity();
        gun.Modifiers().capacity = 50.0f;  // 200 x 1.5 = 300
        gun.OnClipCapacityChanged(before);
        EXPECT_EQ(gun.GetClipCapacity(), c.capacity) << c.player;
        EXPECT_EQ(gun.m_ammo, c.capacity) << c.player;
    }
}

// Agents arm as they come: a gun armed after an earlier one went takes the
// earlier one's record lists, and arming allocates nothing.
TEST(GunRecordTest, ArmingAfterAnEarlierGunWentAllocatesNothing)
{
    // Without a working probe the count of 0 expected below would prove nothing, so the test is
    // skipped and not passed.
    if (!PlatformAllocationProbe::IsAvailable())
        GTEST_SKIP() << "allocations are watched only in sanitizer builds";
    KyGunData data = ClipGun(3, 1);
    // These lists are filled on purpose. An empty list needs no memory, so arming with it would
    // allocate nothing even if no storage were reused.
    data.guidedescriptions = {KyStringFixed<64>("guide")};
    data.muzzleclips = {KyStringFixed<64>("flash"), KyStringFixed<64>("flash2")};
    data.icons = {KyStringFixed<64>("icon")};
    for (KyProjectileData* shot : {&data.basicProjectile, &data.chargeProjectile})
    {
        shot->assetframes = {KyStringFixed<64>("frame"), KyStringFixed<64>("frame2")};
        shot->impactassets = {KyStringFixed<64>("impact")};
        shot->impactfloorassets = {KyStringFixed<64>("floor")};
        shot->deflectassets = {KyStringFixed<64>("deflect")};
        shot->impactwalldecals = {KyStringFixed<64>("wall")};
        shot->impactfloordecals = {KyStringFixed<64>("floordecal")};
        // The sizes 1, 2 and 1 are chosen so that a mix-up between altApplystatus and its
        // neighbours shows in the size checks at the end.
        shot->applystatus.resize(1);
        shot->altApplystatus.resize(2);
        shot->detonate.applystatus.resize(1);
    }
    {
        // The inner scope destroys this gun before the next one is armed, which is what makes its
        // record lists free to take. It carries the same data, so the lists it leaves are large
        // enough.
        KyGun earlier;
        earlier.SetGunData(data, false);
    }
    KyGun gun;
    {
        // The probe starts after the second gun has been constructed, so it watches SetGunData
        // alone. Its scope closes before the content checks, which may allocate as they like.
        PlatformAllocationProbe probe;
        gun.SetGunData(data, false);
        EXPECT_EQ(probe.GetCount(), 0u);
    }
    // Reused lists must also hold the right contents. These reads check a plain list, a string in
    // the charge projectile, and the status lists nested in both projectiles.
    const KyGunData& armed = gun.GetGunData();
    EXPECT_EQ(armed.muzzleclips.size(), 2u);
    EXPECT_STREQ(armed.chargeProjectile.impactfloordecals[0].CStr(), "floordecal");
    EXPECT_EQ(armed.basicProjectile.altApplystatus.size(), 2u);
    EXPECT_EQ(armed.chargeProjectile.detonate.applystatus.size(), 1u);
}

TEST(GunRateTest, ShotsPerSecondHalvesTheIntervalDownToTheFloor)
{
    KyGun gun;
    gun.SetOwner(KyEntityHandle(), true);
    gun.SetGunData(ClipGun(0, 1), true);
    EXPECT_FLOAT_EQ(gun.GetFireInterval(), 0.25f);
    gun.Modifiers().shotsPerSecond = 50.0f;
    // The modifier is taken off the interval: 0.25 x (1 - 0.5) = 0.125. Dividing by a rate raised
    // by half would give about 0.167 instead.
    EXPECT_FLOAT_EQ(gun.GetFireInterval(), 0.125f);
    gun.Modifiers().shotsPerSecond = 99.0f;
    // 0.25 x (1 - 0.99) would be 0.0025 s, far below the player's floor of 3/64, about 0.047 s, so
    // the floor is the result.
    EXPECT_FLOAT_EQ(gun.GetFireInterval(), 3.0f / 64.0f);
    // Pressure guns may fire faster.
    KyGunData pressure = ClipGun(0, 1);
    pressure.basicShot.pressureDecay = 1.0f;
    // Arming again with these arguments keeps the modifiers. The 99 from above still applies, and
    // that is why the interval falls to the lower floor of 1/64 and not back to 0.25.
    gun.SetGunData(pressure, true);
    EXPECT_FLOAT_EQ(gun.GetFireInterval(), 1.0f / 64.0f);
    // An enemy's gun has no floor.
    gun.SetOwner(KyEntityHandle(), false);
    // This is the uncapped 0.0025. Taking 0.99 from 1 loses float digits, so the check uses a
    // tolerance and not FLOAT_EQ.
    EXPECT_NEAR(gun.GetFireInterval(), 0.0025f, 1e-6f);
}

TEST(GunNetStateTest, TheShootStateCarriesTheGunAndRefillsAFinishedReload)
{
    KyGun sender;
    sender.SetGunData(ClipGun(400, 1), false);
    // 300 rounds do not matter here, but the step does not fit a signed byte: it must be limited
    // to 127 on the way out, not cut down to its low bits.
    sender.m_cycleStep = 300;
    sender.m_waveDescending = true;
    sender.m_cooldown = 0.125f;
    sender.m_pressure = 0.5f;
    KyArmoryRemoteShootState state;
    // Set before WriteNetState to show that the gun shares this byte and keeps what is already in
    // it.
    state.bytes[0] = 2;  // the armory's fire mode
    sender.WriteNetState(state);
    // 0x82 is the 2 from above with the top bit added, and the top bit carries m_waveDescending.
    // Overwriting the byte would lose the fire mode.
    EXPECT_EQ(state.bytes[0], 0x82);
    // A clip of 400 is limited to 255 to fit the byte. Keeping only its low eight bits would give
    // 144.
    EXPECT_EQ(state.bytes[1], 255);
    EXPECT_EQ(int8_t(state.bytes[2]), 127);

    KyGun receiver;
    receiver.SetGunData(ClipGun(400, 1), false);
    // The receiver is put in the middle of a reload with an empty clip, while the sender is not
    // reloading. Only this difference leads to the refill checked at the end.
    receiver.m_reloadLeft = 0.5f;
    receiver.m_ammo = 0;
    receiver.ApplyNetState(state);
    // The step arrives as the limited 127, not the sender's 300, so large steps do not survive the
    // trip exactly.
    EXPECT_EQ(receiver.m_cycleStep, 127);
    EXPECT_TRUE(receiver.m_waveDescending);
    EXPECT_FLOAT_EQ(receiver.m_cooldown, 0.125f);
    EXPECT_FLOAT_EQ(receiver.m_pressure, 0.5f);
    // The reload ended on the sender: the receiver's clip is full again.
    EXPECT_EQ(receiver.m_ammo, 400u);
}

TEST_F(GunFixture, DoubleAndTripleChancesAddAtMostTwoProjectiles)
{
    struct Case
    {
        float doubleChance;
        float tripleChance;
        int projectiles;
    };
    // Chances of 0 and 100 take luck out of the test. The triple chance replaces the double one
    // and does not add to it: with both at 100 the shot makes 1 + 2 = 3 projectiles, not 1 + 1 + 2
    // = 4.
    for (const Case& c : {Case{100.0f, 100.0f, 3}, Case{0.0f, 100.0f, 3}, Case{100.0f, 0.0f, 2}, Case{0.0f, 0.0f, 1}})
    {
        KyGunData data = ClipGun(0, 1);
        data.doublebasicshotpct = c.doubleChance;
        data.triplebasicshotpercent = c.tripleChance;
        Equip(data, true);
        EXPECT_EQ(Fire(), c.projectiles) << c.doubleChance << " " << c.tripleChance;
    }
}

TEST_F(GunFixture, SpreadShotsAreCappedForPlayersAndParallelShotsSitSideBySide)
{
    KyGunData data = ClipGun(0, 1);
    data.basicShot.spreadExtrashot = 5;
    data.basicShot.spreadAngle = 10.0f;
    Equip(data, false);
    EXPECT_EQ(Fire(), 1 + 5);
    Equip(data, true);
    EXPECT_EQ(Fire(), 1 + 3);  // a player's five spread shots are three

    KyGunData parallel = ClipGun(0, 1);
    parallel.basicShot.parallelExtrashot = 1;
    parallel.basicShot.parallelDist = 0.2f;
    Equip(parallel, true);
    EXPECT_EQ(Fire(), 2);
    // Two shots leave 0.1 to either side of the aim line; odd counts keep one on it.
    EXPECT_FLOAT_EQ(KyGun::GetParallelOffset(0, 2, 0.2f), -0.1f);
    EXPECT_FLOAT_EQ(KyGun::GetParallelOffset(1, 2, 0.2f), 0.1f);
    // With an even count, pairs move outwards from half a step: index 3 of 4 sits at 0.1 + 0.2 =
    // 0.3.
    EXPECT_FLOAT_EQ(KyGun::GetParallelOffset(3, 4, 0.2f), 0.3f);
    // With an odd count, index 0 is on the line and each later pair takes one more whole step,
    // negative side first: indices 1 and 2 at 0.2, indices 3 and 4 at 0.4.
    const float odd[] = {0.0f, -0.2f, 0.2f, -0.4f, 0.4f};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(KyGun::GetParallelOffset(i, 5, 0.2f), odd[i]) << i;
}

TEST_F(GunFixture, PlayerShotsAreCapped)
{
    KyGunData data = ClipGun(0, 1);
    data.basicProjectile.pierce = 20;
    data.basicProjectile.damageMin = KyFromToRange<float>{50.0f, 50.0f};
    data.basicProjectile.damageMax = KyFromToRange<float>{50.0f, 50.0f};
    data.basicProjectile.damageRadius = 9.0f;
    struct Case
    {
        float critical;
        float damage;
    };
    // A player's damage of 50 is cut to 6, or to 10.5 when the shot is critical. Chances of 0 and
    // 100 fix which of the two happens, and equal damage bounds fix the value before the cut.
    for (const Case& c : {Case{0.0f, 6.0f}, Case{100.0f, 10.5f}})
    {
        data.basicProjectile.critchance = c.critical;
        Equip(data, true);
        KyProjectileUtil::tShotInfo shot;
        KyGunDefs::tShotSetup setup;
        // DescribeShot must come first: it fills the setup that BuildShot then reads to complete
        // the shot.
        m_gun.DescribeShot(Request(), m_gun.GetGunData().basicProjectile, m_gun.GetGunData().basicShot, false, setup);
        m_gun.BuildShot(Request(), m_gun.GetGunData().basicProjectile, setup, KyGunDefs::kBasicFlags, false, shot);
        EXPECT_EQ(shot.pierceCount, 8);
        EXPECT_FLOAT_EQ(shot.damage, c.damage);
        EXPECT_FLOAT_EQ(shot.radius, 2.5f);
    }
    // An enemy's shot keeps the definition's values.
    data.basicProjectile.critchance = 0.0f;
    Equip(data, false);
    KyProjectileUtil::tShotInfo shot;
    KyGunDefs::tShotSetup setup;
    m_gun.DescribeShot(Request(), m_gun.GetGunData().basicProjectile, m_gun.GetGunData().basicShot, false, setup);
    m_gun.BuildShot(Request(), m_gun.GetGunData().basicProjectile, setup, KyGunDefs::kBasicFlags, false, shot);
    EXPECT_EQ(shot.pierceCount, 20);
    EXPECT_FLOAT_EQ(shot.damage, 50.0f);
}

TEST_F(GunFixture, AShotDrawsInItsOrderAndEqualBoundsDrawNothing)
{
    KyGunData data = ClipGun(0, 1);
    KyProjectileData& p = data.basicProjectile;
    // From here on each pair of bounds differs, so speed, range, spread and damage each need a
    // draw of their own.
    p.speedMax = KyProjectileSpeedData(30.0f);
    p.rangeMin = KyFromToRange<float>{5.0f, 5.0f};
    p.rangeMax = KyFromToRange<float>{9.0f, 9.0f};
    p.inaccuracyUp = 4.0f;
    p.inaccuracyDown = 6.0f;
    p.critchance = 50.0f;
    p.damageMin = KyFromToRange<float>{1.0f, 1.0f};
    p.damageMax = KyFromToRange<float>{3.0f, 3.0f};
    Equip(data, false);
    // A copy by value, taken after Equip so that only draws made by the shot itself are compared.
    // Replaying the copy must give the same numbers.
    const KyRandomStream start = m_stream->m_stream;
    KyProjectileUtil::tShotInfo shot;
    KyGunDefs::tShotSetup setup;
    m_gun.DescribeShot(Request(), m_gun.GetGunData().basicProjectile, m_gun.GetGunData().basicShot, false, setup);
    m_gun.BuildShot(Request(), m_gun.GetGunData().basicProjectile, setup, KyGunDefs::kBasicFlags, false, shot);

    // Speed, range, spread, then the critical roll and the damage.
    KyRandomStream replay = start;
    // The order of these calls is the rule under test. If the gun drew range before speed, both
    // would get each other's number and the checks on the setup would fail.
    const float speed = replay.NextUnit();
    const float range = replay.NextUnit();
    // The upward inaccuracy becomes the negative end and the downward one the positive end, so 4
    // and 6 give a range from -4 to 6.
    const float spread = replay.RangeFloat(-4.0f, 6.0f);
    // A chance of 50 is compared as 0.5 with a unit roll. The outcome changes only the damage
    // multiplier, so the damage draw follows either way.
    const bool critical = 0.5f >= replay.NextUnit();
    const float damage = replay.RangeFloat(1.0f, 3.0f) * (critical ? KyGameServices::Get().m_damageSettings.critMult : 1.0f);
    EXPECT_FLOAT_EQ(setup.speed[0], 20.0f + 10.0f * speed);
    EXPECT_FLOAT_EQ(setup.range[0], 5.0f + 4.0f * range);
    EXPECT_FLOAT_EQ(setup.spread, spread);
    EXPECT_EQ((shot.shotFlags & KyProjectileUtil::kShotCritical) != 0, critical);
    EXPECT_FLOAT_EQ(shot.damage, damage);
    // Equal counters show that the shot made exactly these five draws. A further draw, even with
    // its value thrown away, would shift the numbers of the shots after it.
    EXPECT_EQ(m_stream->m_stream.m_counter, replay.m_counter);

    // With every pair of bounds equal, only the critical roll draws.
    KyGunData flat = ClipGun(0, 1);
    flat.basicProjectile.critchance = 50.0f;
    Equip(flat, false);
    // The counter is read after arming, so the single step expected below belongs to the two calls
    // that follow.
    const uint32_t counter = m_stream->m_stream.m_counter;
    m_gun.DescribeShot(Request(), m_gun.GetGunData().basicProjectile, m_gun.GetGunData().basicShot, false, setup);
    m_gun.BuildShot(Request(), m_gun.GetGunData().basicProjectile, setup, KyGunDefs::kBasicFlags, false, shot);
    EXPECT_EQ(m_stream->m_stream.m_counter, counter + 1);
}

TEST_F(GunFixture, AReloadingGunRefusesWithItsSoundAndNoCooldown)
{
    KyGunData data = ClipGun(1, 1);
    data.basicProjectile.sound.reloadempty = "click";
    Equip(data, true);
    EXPECT_EQ(Fire(), 1);
    EXPECT_TRUE(m_gun.IsReloading());
    // The first shot left a cooldown behind. Clearing it shows that the reload is what refuses the
    // second shot, and lets the last check notice any cooldown the refusal might set.
    m_gun.m_cooldown = 0.0f;
    EXPECT_EQ(Fire(), 0);
    EXPECT_FLOAT_EQ(m_gun.m_cooldown, 0.0f);
}

TEST_F(GunFixture, ADetonateTriggerExplodesOnlyItsShootersProjectilesAtFrameEnd)
{
    KyGunData data = ClipGun(0, 1);
    data.basicProjectile.detonate.enabled = true;
    data.basicProjectile.detonate.damageMin = 3.0f;
    data.basicProjectile.detonate.damageMax = 3.0f;
    data.basicProjectile.detonate.damageradius = 1.0f;
    Equip(data, false);
    KyProjectileUtil::tShotInfo shot = KyCombatTest::DetonatingShot("pistol", m_shooter->GetHandle(), 3.0f);
    const KyEntityHandle mine = KyProjectileUtil::CreateProjectile(shot, false);
    KyEntity* other = new KyEntity();
    // The same shot is used again with only the owner changed, so ownership is the only reason the
    // two projectiles can react differently.
    shot.owner = other->GetHandle();
    const KyEntityHandle theirs = KyProjectileUtil::CreateProjectile(shot, false);
    ASSERT_TRUE(mine.IsValid());
    ASSERT_TRUE(theirs.IsValid());
    auto* mineDetonate = mine.Get()->GetComponent<KyProjectileDetonateComponent>();
    auto* theirDetonate = theirs.Get()->GetComponent<KyProjectileDetonateComponent>();
    ASSERT_NE(mineDetonate, nullptr);

    KyEntityMessage trigger(KyHash::Compute("ProjectileDetonate.Trigger"));
    trigger.SetArgument(m_shooter->GetHandle());
    // Starts as false so that true after the broadcast proves that a projectile accepted the
    // trigger.
    trigger.SetResult(false);
    Mgr()->SendMsgToSubscribers(trigger);
    EXPECT_TRUE(trigger.GetResult<bool>());
    EXPECT_FALSE(mineDetonate->HasExploded()) << "waits for the end of the frame";
    // The accepted trigger only posts the explosion. Running the posted messages by hand stands
    // for the end of the frame.
    Mgr()->ProcessPostedMsgs();
    EXPECT_TRUE(mineDetonate->HasExploded());
    EXPECT_TRUE(mine.Get()->GetComponent<KyProjectileComponent>()->IsEnded());
    EXPECT_FALSE(theirDetonate->HasExploded());
    EXPECT_FALSE(theirs.Get()->GetComponent<KyProjectileComponent>()->IsEnded());
}

TEST_F(GunFixture, AFollowTrainOfThreeMakesFourProjectilesAndNoneWithoutACount)
{
    struct Case
    {
        uint32_t count;
        int projectiles;
    };
    // A count of 3 gives the first projectile and three followers, 4 in all. A count of 0 leaves
    // the first one alone.
    for (const Case& c : {Case{3, 4}, Case{0, 1}})
    {
        KyGunData data = ClipGun(0, 1);
        data.basicProjectile.follow.count = c.count;
        data.basicProjectile.follow.time = 0.05f;
        // The life must outlast the one second simulated below, or projectiles would end during
        // the loop and lower the count.
        data.basicProjectile.life = 2.0f;
        Equip(data, false);
        // The train of the first case is still alive when the second case starts, so this case
        // counts only what it adds.
        const int before = KyProjectileUtil::GetLiveProjectileCount();
        KyProjectileUtil::tShotInfo shot;
        shot.weaponId = KyHash::Compute("pistol");
        shot.shotKind = 1;
        shot.lifetime = 2.0f;
        ASSERT_TRUE(KyProjectileUtil::CreateProjectile(shot, false).IsValid());
        // A second of frames: every projectile of the train spawns its child
        // once, when its timer crosses zero.
        for (int i = 0; i < 60; ++i)
        {
            // No frame loop runs in the test, so the message that moves the follow timers is sent
            // by hand. Three followers at 0.05 s each need about 0.15 s, well inside the 60
            // frames.
            KyEntityMessage post(KyHash::Compute("PostTick"));
            post.SetArgument(1.0f / 60.0f);
            post.SetResult(false);
            Mgr()->SendMsgToSubscribers(post);
        }
        EXPECT_EQ(KyProjectileUtil::GetLiveProjectileCount() - before, c.projectiles) << c.count;
    }
}

TEST_F(GunFixture, AReloadIsReportedWithAPointerToThePlayersHandle)
{
    // The HUD and the reload prompt read the player's handle through a pointer.
    std::vector<std::pair<KyEntityHandle, bool>> reports;
    KySmartPointer<KyEntity> listener(new KyEntity());
    auto* recorder = new KyEntityTest::RecordingComponent("hud", 0);
    // The handle is copied while the message is being handled, since the pointer in it is only
    // known to be good during the call. Messages without such a pointer are ignored.
    recorder->m_onMessage = [&reports](KyEntityMessage& message) {
        if (const KyEntityHandle* player = message.GetArgument<KyEntityHandle*>())
            reports.emplace_back(*player, message.GetResult<bool>());
        return kMsgResultHandled;
    };
    listener->AddComponent(recorder);
    Mgr()->SubscribeToMsg(listener->GetHandle(), KyHash::Compute("HudDisplayReload"));
    // With a single round in the clip, one shot is enough to start the reload.
    Equip(ClipGun(1, 1), true);
    m_gun.SetReportsToHud(true);
    EXPECT_EQ(Fire(), 1);
    ASSERT_TRUE(m_gun.IsReloading());
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().first, m_shooter->GetHandle());
    // True reports the start of a reload and false its end. Checking only the first and last
    // entries leaves the number of reports in between open.
    EXPECT_TRUE(reports.front().second);
    m_gun.Tick(2.0f);
    EXPECT_FALSE(m_gun.IsReloading());
    EXPECT_EQ(reports.back().first, m_shooter->GetHandle());
    EXPECT_FALSE(reports.back().second);
}

TEST_F(GunFixture, ShotsLeaveFromTheMuzzleClipsTheOwnerReportsInTurn)
{
    // The owner's graphic knows where its "barrel" clip is; no other.
    auto* graphic = new KyEntityTest::RecordingComponent("graphic", 0);
    graphic->m_onMessage = [](KyEntityMessage& message) {
        if (message.GetId() != KyHash::Compute("GetNestedClipWorldPos") ||
            message.GetArgument<KyStringFixed<64>>() != KyStringFixed<64>("barrel"))
            return int32_t(kMsgResultNotHandled);
        *message.GetResult<Math::KyVector3*>() = Math::KyVector3(5.0f, -2.0f, 0.0f);
        return int32_t(kMsgResultHandled);
    };
    m_shooter->AddComponent(graphic);
    m_shooter->SetPosition(1.0f, 1.0f);
    KyGunData data = ClipGun(0, 1);
    data.muzzleclips = {KyStringFixed<64>("barrel"), KyStringFixed<64>("other")};
    Equip(data, true);
    struct Case
    {
        uint32_t index;
        const char* clip;
        Math::KyVector2 at;
    };
    // "other" is listed but the graphic does not know it, so the position falls back to half a
    // unit from the shooter at (1, 1). Index 7 is past the two listed clips and gives the default
    // name "muzzle".
    for (const Case& c : {Case{0, "barrel", {5.0f, -2.0f}}, Case{1, "other", {1.0f, 0.5f}},
                          Case{7, "muzzle", {1.0f, 0.5f}}})
    {
        EXPECT_STREQ(m_gun.GetMuzzleClipName(c.index), c.clip);
        Math::KyVector2 at;
        ASSERT_TRUE(m_gun.GetMuzzlePositionAt(c.index, at));
        EXPECT_FLOAT_EQ(at.x, c.at.x) << c.clip;
        EXPECT_FLOAT_EQ(at.y, c.at.y) << c.clip;
    }
    KyGunDefs::tShotSetup setup;
    m_gun.DescribeShot(Request(), data.basicProjectile, data.basicShot, false, setup);
    EXPECT_FLOAT_EQ(setup.muzzle.x, 5.0f);
    // Each shot moves on to the next muzzle clip.
    EXPECT_EQ(Fire(), 1);
    EXPECT_EQ(m_gun.m_muzzleIndex, 1);
    // Without an owner there is no position to fall back on. This is the one case here where
    // GetMuzzlePositionAt returns false.
    m_gun.SetOwner(KyEntityHandle(), true);
    Math::KyVector2 none;
    EXPECT_FALSE(m_gun.GetMuzzlePositionAt(0, none));
}

TEST_F(GunFixture, AShotFlaresAtTheMuzzleMirroredForAShooterFacingLeft)
{
    KyParticleManager particles(nullptr);
    particles.AddEffectTemplate("flare", new KyParticleEffectTemplate());
    // The manager is a local object behind a global pointer, so the pointer must be cleared before
    // the test returns.
    KyProjectileUtil::SetParticleManager(&particles);
    KyGunData data = ClipGun(0, 1);
    data.basicProjectile.muzzleparticle = "flare";
    Equip(data, true);
    for (float facing : {1.0f, -1.0f})
    {
        // Removes the flare of the previous turn, so the count of 1 and the head of the active
        // list both belong to this shot.
        particles.KillAllEffects();
        m_shooter->SetScale(facing, 1.0f);
        EXPECT_EQ(Fire(), 1);
        ASSERT_EQ(particles.GetLiveEffectCount(), 1) << facing;
        const KyParticleEffect* flare = particles.GetEffectPool().GetActiveHead();
        EXPECT_EQ(flare->m_forceFlipHorizontal, facing < 0.0f ? 1 : 0);
        EXPECT_STREQ(flare->m_nestedClipName.CStr(), "muzzle");
    }
    // A gun without a muzzle particle shows none.
    particles.KillAllEffects();
    Equip(ClipGun(0, 1), true);
    EXPECT_EQ(Fire(), 1);
    EXPECT_EQ(particles.GetLiveEffectCount(), 0);
    KyProjectileUtil::SetParticleManager(nullptr);
}

TEST_F(GunFixture, ABeamGunKeepsOneBeamWhileHeldAndPulsesOnItsLaterShots)
{
    KyProjectileUtil::SetLayerManager(&m_beamLayers);
    m_beamLayers.CreateLayers(3);
    KyGunData data = ClipGun(0, 1);
    // This width and the range below are what set the gun apart from the plain one, whose shots
    // make projectiles.
    data.basicShot.beamGraphicWidth = 1.0f;
    data.basicProjectile.rangeMin = KyFromToRange<float>{4.0f, 8.0f};
    data.basicProjectile.rangeMax = data.basicProjectile.rangeMin;
    Equip(data, true);
    EXPECT_EQ(Fire(), 0) << "a beam gun makes no projectiles";
    ASSERT_FALSE(m_gun.m_beam.IsNull());
    // A copy of the handle, kept so that later checks can tell the same beam from a new one in its
    // place.
    const KyEntityHandle beam = m_gun.m_beam;
    const KyBeamWeaponComponent* component = beam.Get()->GetComponent<KyBeamWeaponComponent>();
    ASSERT_NE(component, nullptr);
    EXPECT_FALSE(component->IsFirePending());
    EXPECT_GT(m_gun.GetCooldown(), 0.0f);
    // The next shot pulses the same beam.
    EXPECT_EQ(Fire(), 0);
    EXPECT_EQ(m_gun.m_beam, beam);
    EXPECT_TRUE(component->IsFirePending());
    // Held, the beam stays; let go, it ends.
    m_gun.m_shotHold = true;
    m_gun.TickBursts(1.0f / 60.0f, false, false, Request());
    EXPECT_EQ(m_gun.m_beam, beam);
    m_gun.m_shotHold = false;
    m_gun.TickBursts(1.0f / 60.0f, false, false, Request());
    EXPECT_TRUE(m_gun.m_beam.IsNull());
    KyProjectileUtil::SetLayerManager(nullptr);
}

TEST_F(GunFixture, ABurstShotDownInTheAirAsksForTheDownShotAndRaisesTheGunArm)
{
    struct Seen
    {
        int downShots = 0;
        std::vector<KyGunArmMessage::tGunArmInfo> arms;
    } seen;
    auto* owner = new KyEntityTest::RecordingComponent("owner", 0);
    owner->m_onMessage = [&seen](KyEntityMessage& message) {
        if (message.GetId() == KyHash::Compute("RequestDownShootState"))
            ++seen.downShots;
        if (message.GetId() == KyHash::Compute("ActivateGunArm"))
            if (const KyGunArmMessage::tGunArmInfo* info = KyGunArmMessage::GetGunArmInfo(message))
                seen.arms.push_back(*info);
        return int32_t(kMsgResultNotHandled);  // never on the ground
    };
    m_shooter->AddComponent(owner);
    for (bool skip : {false, true})
    {
        // The handler writes through a reference to this object, so resetting it here keeps the
        // second case from counting the first one's messages.
        seen = Seen();
        KyGunData data = ClipGun(0, 1);
        data.basicShot.burstExtrashot = 2;
        data.basicShot.burstTime = 0.1f;
        data.basicShot.gunArmSkipBurst = skip;
        Equip(data, true);
        KyGunFireContext request = Request();
        // Mode 1 makes this a shot down.
        request.mode = 1;
        m_gun.FireBasicShot(request);
        // Each tick of 0.15 s passes the burst time of 0.1 s once. The first shot comes from
        // FireBasicShot and the two extra ones from these ticks, and only the extra ones send the
        // messages counted below.
        m_gun.TickBursts(0.15f, false, false, request);
        m_gun.TickBursts(0.15f, false, false, request);
        EXPECT_FALSE(m_gun.IsBurstActive());
        EXPECT_EQ(seen.downShots, 2) << skip;
        ASSERT_EQ(seen.arms.size(), skip ? 0u : 2u);
        for (const KyGunArmMessage::tGunArmInfo& arm : seen.arms)
        {
            EXPECT_FALSE(arm.raised) << "a plain gun shows no arm";
            EXPECT_TRUE(arm.secondFlag) << "a shot down";
        }
    }
}

namespace KyGunTestLocal
{
class OneUser : public KyGameUserManagerBase
{
public:
    int32_t GetUserCount() const override { return 1; }
    KyGameUserBase* GetActiveGameUser(int32_t index) const override { return index == 0 ? m_user : nullptr; }
    KyGameUserBase* m_user = nullptr;
};
}  // namespace KyGunTestLocal

TEST_F(GunFixture, AChargedShotRumblesForItsShootersPlayerAndABasicShotDoesNot)
{
    KyGameUserBase user;
    user.SetHasPlatformUser(true);
    OneUser users;
    users.m_user = &user;
    KyRumbleManager* rumble = KyRumbleManager::GetInstance();
    rumble->SetUserManager(&users);
    auto* effect = new KyRumbleEffect("chargeshot");
    effect->AddPoint({0.0f, 1.0f, 0.0f, 0.0f, 0.0f});
    effect->AddPoint({1.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    rumble->RegisterEffect(effect);
    // GetChannel would have nothing to return before this update.
    rumble->Update(0.0f);  // the user's channel appears
    ASSERT_NE(rumble->GetChannel(0), nullptr);

    auto* control = new KyPlayerControlComponent();
    // Index 0 ties the shooter to the only user, whose channel the test watches.
    control->SetPlayerIndex(0);
    m_shooter->AddComponent(control);
    KyGunData data = ClipGun(0, 1);
    data.chargeTime = 0.5f;
    Equip(data, true);
    // The basic shot goes first. After a charged one the channel would already be playing, and its
    // silence could no longer be checked.
    m_gun.FireBasicShot(Request());
    EXPECT_FALSE(rumble->GetChannel(0)->IsPlaying());
    m_gun.SetCooldown(0.0f);
    m_gun.FireChargedShot(Request());
    EXPECT_TRUE(rumble->GetChannel(0)->IsPlaying());
    rumble->SetUserManager(nullptr);
    // The manager is shared by the whole process. Dropping it keeps the effect and the channel
    // made here out of later tests.
    KyRumbleManager::DestroyInstance();
}

TEST_F(GunFixture, AFollowerLeavesFromTheMuzzleAndIsCarriedOntoItsParentsStart)
{
    auto* muzzle = new KyEntityTest::RecordingComponent("muzzle", 0);
    muzzle->m_onMessage = [](KyEntityMessage& m) {
        if (m.GetId() != KyHash::Compute("Armory.QueryMuzzlePosition"))
            return int32_t(kMsgResultNotHandled);
        KyArmoryMessage::SetMuzzlePositionAnswer(Math::KyVector2(0.0f, 2.0f), m);
        return int32_t(kMsgResultHandled);
    };
    m_shooter->AddComponent(muzzle);
    // The parent is created with no position set, so it starts at y = 0 while the muzzle answer
    // puts the follower at y = 2. That gap of 2 units is what the correction has to close.
    KyGunData data = ClipGun(0, 1);
    data.basicProjectile.follow.count = 1;
    data.basicProjectile.follow.time = 0.05f;
    Equip(data, false);
    KyProjectileUtil::tShotInfo shot;
    shot.weaponId = KyHash::Compute("pistol");
    shot.shotKind = 1;
    shot.lifetime = 2.0f;
    shot.owner = m_shooter->GetHandle();
    const KyEntityHandle first = KyProjectileUtil::CreateProjectile(shot, false);
    ASSERT_TRUE(first.IsValid());
    auto post = [this](float dt) {
        KyEntityMessage message(KyHash::Compute("PostTick"));
        message.SetArgument(dt);
        message.SetResult(false);
        Mgr()->SendMsgToSubscribers(message);
    };
    // The parent's body moved at (5, 1) in every physics step.
    first.Get()->GetComponent<KyComponentCollision>()->CacheStepVelocity(Math::KyVector2(5.0f, 1.0f));
    // Four frames are about 0.067 s, just past the follow time of 0.05 s, so the child exists
    // afterwards.
    for (int i = 0; i < 4; ++i)
        post(1.0f / 60.0f);
    const KyEntityHandle child = first.Get()->GetComponent<KyProjectileFollowComponent>()->GetChild();
    ASSERT_TRUE(child.IsValid());
    EXPECT_FLOAT_EQ(child.Get()->GetPosition().y, 2.0f) << "left from the muzzle";
    const auto* follow = child.Get()->GetComponent<KyProjectileFollowComponent>();
    // 2 units back to the parent's start within 0.375 s.
    EXPECT_NEAR(follow->GetCorrection().x, 0.0f, 1e-5f);
    // -2 / 0.375 is about -5.33 units a second, pointing back towards the parent's start.
    EXPECT_NEAR(follow->GetCorrection().y, -2.0f / 0.375f, 1e-4f);
    // The follower listens for this message only while it has a correction to apply, as the last
    // check confirms.
    EXPECT_TRUE(Mgr()->IsSubscribed(child, KyHash::Compute("Projectile.UpdateInheritMotion")));
    // What the follower retraces is the parent's recorded step velocity.
    KyEntityMessage past(KyHash::Compute("ProjectileFollow.QueryParentPastVelocity"));
    ASSERT_EQ(Mgr()->SendMsg(first, past), kMsgResultHandled);
    EXPECT_FLOAT_EQ(past.GetResult<Math::KyVector2>().x, 5.0f);
    EXPECT_FLOAT_EQ(past.GetResult<Math::KyVector2>().y, 1.0f);
    // The correction carries the follower: the carried velocity is kept beside
    // the step's own, which stays what the train records.
    child.Get()->GetComponent<KyComponentCollision>()->CacheStepVelocity(Math::KyVector2(1.0f, 0.0f));
    KyEntityMessage carry(KyHash::Compute("Projectile.UpdateInheritMotion"));
    EXPECT_EQ(Mgr()->SendMsg(child, carry), kMsgResultHandled);
    Math::KyVector2 own, carried;
    ASSERT_TRUE(KyCollisionMessage::RequestCachedPhysicsVelocity(child, own, false));
    // The last argument chooses the velocity: false gives the step's own (1, 0), true the one with
    // the correction added, about -5.33 in y.
    ASSERT_TRUE(KyCollisionMessage::RequestCachedPhysicsVelocity(child, carried, true));
    EXPECT_FLOAT_EQ(own.x, 1.0f);
    EXPECT_FLOAT_EQ(own.y, 0.0f);
    EXPECT_NEAR(carried.y, -2.0f / 0.375f, 1e-4f);
    // 24 frames run past the 0.375 s of the correction, so it must then be exactly zero and its
    // subscription gone. Stopping at 22 frames, about 0.367 s, would be too early.
    for (int i = 0; i < 24; ++i)  // 0.4 s
    {
        child.Get()->Tick(1.0f / 60.0f);
        post(1.0f / 60.0f);
    }
    EXPECT_FLOAT_EQ(follow->GetCorrection().y, 0.0f);
    EXPECT_FALSE(Mgr()->IsSubscribed(child, KyHash::Compute("Projectile.UpdateInheritMotion")));
}

TEST_F(GunFixture, ADetonationShowsItsExplosionParticleOnlyWhenItGoesOff)
{
    KyParticleManager particles(nullptr);
    particles.AddEffectTemplate("boom", new KyParticleEffectTemplate());
    KyProjectileUtil::SetParticleManager(&particles);
    KyGunData data = ClipGun(0, 1);
    data.basicProjectile.detonate.enabled = true;
    data.basicProjectile.detonate.damageradius = 1.0f;
    data.basicProjectile.detonate.explodeparticle = "boom";
    Equip(data, false);
    KyProjectileUtil::tShotInfo shot = KyCombatTest::DetonatingShot("pistol", m_shooter->GetHandle(), 3.0f);
    const KyEntityHandle mine = KyProjectileUtil::CreateProjectile(shot, false);
    ASSERT_TRUE(mine.IsValid());
    // Creating the projectile must not show the particle, so a count of 1 at the end can come only
    // from the explosion.
    EXPECT_EQ(particles.GetLiveEffectCount(), 0);
    KyEntityMessage trigger(KyHash::Compute("ProjectileDetonate.Trigger"));
    trigger.SetArgument(m_shooter->GetHandle());
    trigger.SetResult(false);
    Mgr()->SendMsgToSubscribers(trigger);
    EXPECT_EQ(particles.GetLiveEffectCount(), 0) << "waits for the end of the frame";
    Mgr()->ProcessPostedMsgs();
    EXPECT_EQ(particles.GetLiveEffectCount(), 1);
    KyProjectileUtil::SetParticleManager(nullptr);
}
