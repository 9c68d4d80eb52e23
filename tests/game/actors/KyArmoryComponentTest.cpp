// The armory: shoot requests and their timing, weapons by id, the snapshot,
// stat modifiers and deflection chances, and the shoot state that other
// machines replay.
#include "game/actors/KyArmoryComponent.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/anim/KyMemoryInputStream.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "engine/entity/gameplay/KyShotRandom.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "game/data/KyArmoryUtils.h"
#include "game/actors/KyProjectileDeflectorComponents.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/online/KyReplicationLayouts.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/online/KyReplicationTestSupport.h"  // the replication manager
#include "tests/game/actors/KyCombatTestSupport.h"
#include "tests/game/actors/KyPlayerCharacterTestSupport.h"

namespace KyArmoryTestLocal
{
// One frame at sixty frames a second. Frame uses it by default, so a loop of 10 calls covers about
// 0.17 s and one of 40 about 0.67 s.
constexpr float kDt = 1.0f / 60.0f;

// The ranges have equal ends, so a value picked from them is exact and the tests can compare
// numbers: the fire interval is 0.1 s and the speed 20. The tests that need another gun copy this
// one and change a field or two.
KyGunData TestGun()
{
    KyGunData gun;
    gun.id = "pistol";
    gun.firerate = KyFromToRange<float>{0.1f, 0.1f};
    gun.basicProjectile.speedMin = KyProjectileSpeedData(20.0f);
    gun.basicProjectile.speedMax = KyProjectileSpeedData(20.0f);
    gun.basicProjectile.life = 0.5f;
    gun.basicProjectile.damageMin = KyFromToRange<float>{1.0f, 1.0f};
    gun.basicProjectile.damageMax = KyFromToRange<float>{3.0f, 3.0f};
    return gun;
}

// Writes down every shoot state handed to the replication.
class ShootStateRecorder : public KyGameSessionReplicationManager
{
public:
    // Keeps a copy in sending order and does not call the base class, so a test can read both the
    // latest state and the whole sequence.
    void SendArmoryShootState(const KyArmoryRemoteShootState& state) override { m_states.push_back(state); }
    std::vector<KyArmoryRemoteShootState> m_states;
};

// The members are constructed before SetUp runs, so the test gun is in m_weapons by the time Make
// initialises an armory that names it. Each test starts with one armory that holds "pistol" and
// with m_replication as the receiver of its shoot states.
class ArmoryTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before an entity is made and torn down after this class has
        // undone its own part.
        EntityFixture::SetUp();
        KyGameServices::Get().m_replicationManager = &m_replication;
        m_entity = Make("<armory><gun>pistol</gun><attack>playerattackvolume</attack></armory>");
        m_armory = m_entity->GetComponent<KyArmoryComponent>();
    }
    void TearDown() override
    {
        // The services hold a plain pointer to a member of this fixture, so it is taken back
        // before the fixture is destroyed.
        KyGameServices::Get().m_replicationManager = nullptr;
        EntityFixture::TearDown();
    }
    // Builds an entity around one armory. The XML is read first, then the component is added, then
    // the entity is initialised, because the gun names from the XML are turned into guns during
    // initialisation. The caller gets a plain pointer and does not delete it.
    KyEntity* Make(const char* xml)
    {
        auto* entity = new KyEntity();
        auto* armory = new KyArmoryComponent();
        tinyxml2::XMLDocument document;
        EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
        // The armory itself, or the one of an entity template.
        const tinyxml2::XMLElement* element = document.RootElement();
        // A root with an "entity" child is a whole template, and the armory is then looked up
        // inside it. The element stays part of its document, so reading it can still reach the
        // template's name. A bare "armory" root has no such child and is used as it is.
        if (const tinyxml2::XMLElement* entity = element->FirstChildElement("entity"))
            element = entity->FirstChildElement("armory");
        armory->ReadXml(element);
        entity->AddComponent(armory);
        entity->SetNetworkId(7);
        entity->InitializeComponents();
        return entity;
    }
    // Sends the control message straight to the armory and returns its answer. The tests pass 1
    // for a press, 2 while the trigger is held and 4 for its release, and the bits can be
    // combined.
    int32_t Shoot(uint32_t flags)
    {
        KyEntityMessage message(KyHash::Compute("CharacterControlShoot"));
        message.SetArgument(KyControlCharacterMessage::tShootData{flags});
        return m_armory->HandleMessage(message);
    }
    // The entity's tick, then "PostTick"; the projectiles it made.
    int Frame(float dt = kDt)
    {
        // The result is a difference of live counts, so a projectile that ended during the same
        // frame would cancel out one that was fired.
        const int before = KyProjectileUtil::GetLiveProjectileCount();
        m_entity->Tick(dt);
        // A pending shot is fired here and not in the tick before it. Tests that need to look at
        // the pending request between the two steps call them separately.
        KyPlayerCharacterTest::PostTick(*m_armory, dt);
        return KyProjectileUtil::GetLiveProjectileCount() - before;
    }
    // Passes the value as text, the form in which the "Armory.SetNoShoot" count takes its "1" and
    // "0".
    int32_t Send(const char* name, const char* text)
    {
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument(text);
        return m_armory->HandleMessage(message);
    }

    // Declared first, so the library with the test gun exists before the other members and before
    // an armory looks up its weapons.
    KyCombatTest::Weapons m_weapons{TestGun()};
    ShootStateRecorder m_replication;
    // Shoot, Send and Frame act on these two pointers. A test can point them at another entity and
    // go on using the same helpers, as the held pressure gun does.
    KyEntity* m_entity = nullptr;
    KyArmoryComponent* m_armory = nullptr;
};


// The armory's XML names no margin, so the default applies. It lies between the two cooldowns
// tried here: a press with 0.02 s left is kept, one with 0.05 s left is not.
TEST_F(ArmoryTest, APressWithinTheMarginFiresOnceTheCooldownEnds)
{
    ASSERT_TRUE(m_armory->GetCurrentGun().HasGun());
    KyGun& gun = m_armory->GetCurrentGun();
    gun.SetCooldown(0.02f);
    EXPECT_EQ(Shoot(1), kMsgResultHandled);
    EXPECT_EQ(m_armory->GetPendingShot(), 1u);
    // The state goes out when the press is accepted, before the shot itself: no frame has run yet.
    EXPECT_EQ(m_replication.m_states.back().shootState, KyArmoryComponent::kEventShot);
    EXPECT_EQ(Frame(0.01f), 0);  // 0.01 s of cooldown still left
    // The second 0.01 s uses up the 0.02 s cooldown, and the kept request fires in that same
    // frame, not one later. Firing also clears the request.
    EXPECT_EQ(Frame(0.01f), 1);
    EXPECT_EQ(m_armory->GetPendingShot(), 0u);

    // A press with 0.05 s left is beyond the margin and forgotten.
    gun.SetCooldown(0.05f);
    Shoot(1);
    EXPECT_EQ(m_armory->GetPendingShot(), 0u);
    // Ten frames last about 0.17 s, far longer than the 0.05 s cooldown, so a press that had been
    // remembered would show up as a projectile.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Frame(), 0);

    // A paused "PostTick" fires nothing; the next one does.
    gun.SetCooldown(0.0f);
    Shoot(1);
    // A paused call answers "not handled" and leaves the request in place, so a press made just
    // before a pause is not lost.
    EXPECT_EQ(KyPlayerCharacterTest::PostTick(*m_armory, kDt, true), kMsgResultNotHandled);
    EXPECT_EQ(m_armory->GetPendingShot(), 1u);
    EXPECT_EQ(Frame(), 1);
}

// The block is a count and not a flag, so two parties can forbid shooting independently and both
// have to release it.
TEST_F(ArmoryTest, NoShootCountsAndRefusesWithASound)
{
    EXPECT_EQ(Send("Armory.SetNoShoot", "1"), kMsgResultHandled);
    Send("Armory.SetNoShoot", "1");
    Send("Armory.SetNoShoot", "0");
    // Two blocks and one release leave 2 - 1 = 1, so shooting is still refused.
    EXPECT_EQ(m_armory->GetNoShootCount(), 1);
    // Added after the entity was initialised, to catch the sound request that the armory sends to
    // its own entity when it refuses a press.
    auto* recorder = new KyPlayerCharacterTest::RecorderComponent();
    m_entity->AddComponent(recorder);
    Shoot(1);
    EXPECT_EQ(m_armory->GetPendingShot(), 0u);
    ASSERT_EQ(recorder->Count("RequestPlaySound"), 1);
    // The second release brings the count to 0, and the same press is now accepted.
    Send("Armory.SetNoShoot", "0");
    Shoot(1);
    EXPECT_EQ(m_armory->GetPendingShot(), 1u);
}

// A name that the library lacks does not stop the armory from initialising. The gun object is
// still there, and HasGun tells whether it holds a weapon.
TEST_F(ArmoryTest, UnknownGunsLogAndLeaveAnEmptyGun)
{
    KyEntity* other = Make("<armory><gun>nothing</gun><guns><gun>pistol</gun><gun>ghost</gun></guns></armory>");
    auto* armory = other->GetComponent<KyArmoryComponent>();
    EXPECT_FALSE(armory->GetCurrentGun().HasGun());
    // The unknown "ghost" keeps its place in the list, so the index of a gun still matches its
    // position in the XML. Code that walks the list has to ask HasGun for each entry.
    ASSERT_EQ(armory->GetGuns().size(), 2u);
    EXPECT_TRUE(armory->GetGuns()[0].HasGun());
    EXPECT_FALSE(armory->GetGuns()[1].HasGun());
    EXPECT_EQ(m_log.Count("Failed to create gun from id 'nothing'"), 1);
    EXPECT_EQ(m_log.Count("Failed to create gun from id 'ghost'"), 1);
}

// Only the first bare "gun" is the character's (its current gun); a further
// one is dropped with a warning that names the template, while the guns of a
// "guns" list are listed guns without a word, and no left-out value is an
// error.
TEST_F(ArmoryTest, AFurtherBareGunIsDroppedWithAWarningNamingItsTemplate)
{
    // Counts over the whole log so far, not since the last call. A result that stays at 1 after
    // the second template therefore means that this template added no warning.
    const auto warnings = [&] {
        int count = 0;
        for (const KyCapturingLogListener::Line& line : m_log.Snapshot())
            count += line.level == kLogWarning && line.function == "KyArmoryComponent::ReadXml" ? 1 : 0;
        return count;
    };
    KyEntity* bare = Make("<entitytemplate name=\"twinguns\"><entity><armory><gun>pistol</gun><gun>rifle</gun>"
                          "</armory></entity></entitytemplate>");
    (void)bare;
    EXPECT_EQ(warnings(), 1);
    EXPECT_EQ(m_log.Count("Template 'twinguns' names a further bare gun 'rifle'"), 1);
    // The warning names the gun that was dropped and not the one that was kept.
    EXPECT_EQ(m_log.Count("Template 'twinguns' names a further bare gun 'pistol'"), 0);

    KyEntity* listed = Make("<entitytemplate name=\"listed\"><entity><armory><gun>pistol</gun>"
                            "<guns><gun>pistol</gun></guns></armory></entity></entitytemplate>");
    EXPECT_EQ(warnings(), 1);
    // The bare gun is not counted among the listed ones, even though both have the same id here.
    ASSERT_EQ(listed->GetComponent<KyArmoryComponent>()->GetListedGunIds().size(), 1u);
    // Neither read logs an error: the values they leave out keep their defaults.
    int errors = 0;
    for (const KyCapturingLogListener::Line& line : m_log.Snapshot())
        errors += line.level == kLogError ? 1 : 0;
    EXPECT_EQ(errors, 0);
}

// The full snapshot is the serial in one byte, the gun's net id in one byte, then the random
// stream's seed and counter in four bytes each. The stream travels along so that the reader draws
// the same shot values as the writer.
TEST_F(ArmoryTest, TheSnapshotCarriesSerialGunAndStreamForFullStateOnly)
{
    m_armory->SetSerial(5);
    m_armory->GetRandomStream() = KyRandomStream(0x11223344u, 9u);
    KyMemoryOutputStream out;
    // Any state but the full one would have to be told apart by the size: the call with 1 succeeds
    // too, yet writes nothing.
    EXPECT_TRUE(m_armory->ToSnapshot(out, 1));
    EXPECT_EQ(out.GetSize(), 0u);
    EXPECT_TRUE(m_armory->ToSnapshot(out, 0));
    // 1 + 1 + 4 + 4 bytes.
    ASSERT_EQ(out.GetSize(), 10u);
    const uint8_t* bytes = out.GetData();
    EXPECT_EQ(bytes[0], 5);
    EXPECT_EQ(bytes[1], KyArmoryUtils::GunNetIdFromName(KyStringFixed<64>("pistol")));
    // Checked on its own, because the comparison above would also hold if both sides were 0.
    EXPECT_NE(bytes[1], 0);
    // The low byte comes first: 0x11223344 is written as 44 33 22 11 in bytes 2 to 5, and the
    // counter starts at byte 6.
    EXPECT_EQ(bytes[2], 0x44);
    EXPECT_EQ(bytes[5], 0x11);
    EXPECT_EQ(bytes[6], 9);

    // Read back into an armory without a gun: the gun and the stream follow.
    KyEntity* other = Make("<armory/>");
    auto* armory = other->GetComponent<KyArmoryComponent>();
    // Reading starts behind the serial, which FromSnapshot does not expect, so nine bytes are
    // left. The pointer looks into the buffer of "out", which has to outlive this stream.
    KyMemoryInputStream in(bytes + 1, uint32_t(out.GetSize() - 1));
    EXPECT_TRUE(armory->FromSnapshot(in));
    EXPECT_EQ(armory->GetRandomStream().m_seed, 0x11223344u);
    EXPECT_EQ(armory->GetRandomStream().m_counter, 9u);
    EXPECT_STREQ(armory->GetCurrentGun().GetGunData().id.CStr(), "pistol");

    // A gun id with no name (none registered) changes no gun.
    std::vector<uint8_t> unknown(bytes + 1, bytes + out.GetSize());
    // The copy starts behind the serial, so index 0 is the gun's net id here.
    unknown[0] = 200;
    KyMemoryInputStream again(unknown.data(), uint32_t(unknown.size()));
    // An unknown id is not a failed read: the call still succeeds and the gun stays as it was.
    EXPECT_TRUE(m_armory->FromSnapshot(again));
    EXPECT_STREQ(m_armory->GetCurrentGun().GetGunData().id.CStr(), "pistol");
    EXPECT_TRUE(m_armory->GetCurrentGun().HasGun());
}

// Modifiers add up on the gun, and the same stat applied with false is taken off again. Range
// shows the sum, 5 + 5 = 10, and damage the removal, 10 - 10 = 0.
TEST_F(ArmoryTest, ModifiersSetTheGunsAndDeflectChancesAnswerByShotKind)
{
    using KyPlayerCharacterTest::ApplyStat;
    using KyPlayerCharacterTest::Stat;
    EXPECT_EQ(ApplyStat(*m_armory, Stat("deltarange", 5.0f), true), kMsgResultHandled);
    ApplyStat(*m_armory, Stat("deltarange", 5.0f), true);
    EXPECT_FLOAT_EQ(m_armory->GetCurrentGun().Modifiers().range, 10.0f);
    ApplyStat(*m_armory, Stat("deltadamage", 10.0f), true);
    ApplyStat(*m_armory, Stat("deltadamage", 10.0f), false);
    EXPECT_FLOAT_EQ(m_armory->GetCurrentGun().Modifiers().damage, 0.0f);
    ApplyStat(*m_armory, Stat("deltashotspersecond", 50.0f), true);
    EXPECT_FLOAT_EQ(m_armory->GetCurrentGun().GetFireInterval(), 0.15f);  // taken away: 0.1 x 1.5

    // The two chances are kept apart and not summed. A basic shot is answered with 30 and a
    // charged one with 50, not with 80.
    ApplyStat(*m_armory, Stat("deltabasicshotdeflectchance", 30.0f), true);
    ApplyStat(*m_armory, Stat("deltadeflectchance", 50.0f), true);
    for (bool charged : {false, true})
    {
        KyEntityMessage query(KyHash::Compute("QueryDeflectChance"));
        query.SetArgument(charged);
        EXPECT_EQ(m_armory->HandleMessage(query), kMsgResultHandled);
        // The answer comes back in the message that asked, so the query has to be a variable that
        // is still there after the call.
        EXPECT_FLOAT_EQ(query.GetResult<float>(), charged ? 50.0f : 30.0f);
    }
}

// A shot whose data has a deflector time raises a deflector once the stat has enabled it. The
// armory remembers it by handle, and that handle decides whether the next shot creates one or
// refreshes the one that is there.
TEST_F(ArmoryTest, ADeflectorShotRaisesOneDeflectorBesideItsOwnerAndRefreshesIt)
{
    // The projectile code reaches the layers through this global pointer, which is reset at the
    // end of the test.
    KyProjectileUtil::SetLayerManager(&m_weapons.layers);
    KyEntity* entity = Make("<armory><gun>pistol</gun><attack>playerattackvolume</attack>"
                            "<deflectoroffset><side>1</side><sideheight>-0.5</sideheight><above>-2</above>"
                            "</deflectoroffset></armory>");
    entity->SetPosition(3.0f, 4.0f);
    auto* armory = entity->GetComponent<KyArmoryComponent>();
    KyGun& gun = armory->GetCurrentGun();
    KyGunData data = TestGun();
    data.basicShot.deflectorTime = 0.5f;
    data.basicShot.deflectorRadius = 1.0f;
    gun.SetGunData(data, true);
    KyGunFireContext request;
    // Fills the request from the armory's own state, so the mode and the facing are set after it.
    // Set before, they could be overwritten.
    armory->BuildFireContext(request);
    request.mode = 0;
    request.facingLeft = true;
    gun.FireBasicShot(request);
    EXPECT_TRUE(armory->GetDeflector().IsNull()) << "no deflector until one is enabled";

    KyPlayerCharacterTest::ApplyStat(*armory, KyPlayerCharacterTest::IntStat("enabledeflector", 1), true);
    gun.SetCooldown(0.0f);
    gun.FireBasicShot(request);
    const KyEntityHandle deflector = armory->GetDeflector();
    ASSERT_TRUE(deflector.IsValid());
    // Beside the owner, mirrored for an owner facing left.
    EXPECT_FLOAT_EQ(deflector.Get()->GetPosition().x, 2.0f);
    EXPECT_FLOAT_EQ(deflector.Get()->GetPosition().y, 3.5f);
    const auto* component = deflector.Get()->GetComponent<KyProjectileDeflectorComponent>();
    ASSERT_NE(component, nullptr);
    // The deflector lives as long as the gun's deflectorTime says.
    EXPECT_FLOAT_EQ(component->GetTimeLeft(), 0.5f);
    // A later shot refreshes the same deflector; its removal clears it.
    gun.FireBasicShot(request);
    // The same handle means that no second deflector was made while the first one lived.
    EXPECT_EQ(armory->GetDeflector(), deflector);
    KyEntityMessage clear(KyHash::Compute("Armory.ClearDeflector"));
    // The message carries the deflector that is going away, here the one the armory holds, and its
    // handle is null afterwards.
    clear.SetArgument(deflector);
    armory->HandleMessage(clear);
    EXPECT_TRUE(armory->GetDeflector().IsNull());
    // The layers belong to the fixture, so the global pointer must not outlast them.
    KyProjectileUtil::SetLayerManager(nullptr);
}

// Both bonuses work alike. A stat gives the step for one event, the design's tunables give the
// duration and the limit, and each event adds a step and restarts the time.
TEST_F(ArmoryTest, HitsAndCoinsStartTheGunsStackingBonusesUpToTheirLimits)
{
    using KyPlayerCharacterTest::ApplyStat;
    using KyPlayerCharacterTest::Stat;
    // The limits are read by these names: 2 s and at most 10 for hits, 3 s and at most 25 for
    // coins.
    for (const auto& [name, value] : {std::pair{"critperhittime", 2.0f}, std::pair{"critperhitstackmax", 10.0f},
                                      std::pair{"coinpickupdeltaattacktime", 3.0f},
                                      std::pair{"coinpickupdeltaattackmaxpercent", 25.0f}})
        ASSERT_TRUE(m_weapons.design.AddStatModifierTunable(name, value)) << name;
    auto ask = [this](const char* name) {
        KyEntityMessage message(KyHash::Compute(name));
        return m_armory->HandleMessage(message);
    };
    KyGun& gun = m_armory->GetCurrentGun();
    EXPECT_EQ(ask("OnHitEnemy"), kMsgResultNoMatch) << "no bonus on the gun";
    ApplyStat(*m_armory, Stat("criticalchanceperhit", 4.0f), true);
    // A step of 4 gives 4, then 8, then 12 held at the limit of 10.
    for (float expected : {4.0f, 8.0f, 10.0f})
    {
        EXPECT_EQ(ask("OnHitEnemy"), kMsgResultHandled);
        EXPECT_FLOAT_EQ(gun.CritPerHit().current, expected);
        // A hit sets the time back to the full 2 s, also when the bonus is already at its limit.
        EXPECT_FLOAT_EQ(gun.CritPerHit().timeLeft, 2.0f);
    }
    // 2.5 s is more than the 2 s a hit gives, so the bonus has run out and the next hit counts
    // from 0 again: 4, not 10.
    gun.TickBonuses(2.5f);
    EXPECT_EQ(ask("OnHitEnemy"), kMsgResultHandled);
    EXPECT_FLOAT_EQ(gun.CritPerHit().current, 4.0f) << "a run out bonus starts again";

    EXPECT_EQ(ask("InformPickupCoin"), kMsgResultNoMatch);
    ApplyStat(*m_armory, Stat("coinpickupdeltadmg", 10.0f), true);
    // A step of 10 gives 10, then 20, then 30 held at the limit of 25.
    for (float expected : {10.0f, 20.0f, 25.0f})
    {
        EXPECT_EQ(ask("InformPickupCoin"), kMsgResultHandled);
        EXPECT_FLOAT_EQ(gun.CoinPickup().current, expected);
        // The bonus is the owner's extra damage while it runs.
        EXPECT_FLOAT_EQ(gun.Modifiers().damage, expected);
    }
    // 3.5 s outlasts the 3 s of a coin. The bonus takes its share of the damage modifier with it,
    // so nothing is left on the gun.
    gun.TickBonuses(3.5f);
    EXPECT_FLOAT_EQ(gun.CoinPickup().current, 0.0f);
    EXPECT_FLOAT_EQ(gun.Modifiers().damage, 0.0f);
}

// One armory is asked in turn for readiness, weapon ids, the muzzle and its named properties. The
// answer code matters as much as the value, since it tells the sender whether the question found
// anything.
TEST_F(ArmoryTest, QueriesAndPropertiesAnswerForItsGuns)
{
    KyGun& gun = m_armory->GetCurrentGun();
    KyEntityMessage ready(KyHash::Compute("ArmoryIsCooldownReady"));
    const char* pistol = "pistol";
    const char* rifle = "rifle";
    ready.SetArgument(pistol);
    gun.SetCooldown(0.5f);
    // "No match" is the answer while the gun cools down and also for a gun that is not there, so
    // the sender cannot tell the two apart from the code.
    EXPECT_EQ(m_armory->HandleMessage(ready), kMsgResultNoMatch);
    gun.SetCooldown(0.0f);
    EXPECT_EQ(m_armory->HandleMessage(ready), kMsgResultHandled);
    ready.SetArgument(rifle);
    EXPECT_EQ(m_armory->HandleMessage(ready), kMsgResultNoMatch) << "no gun of that id";

    // One string serves all the rounds without being reset, so an answer that failed to write to
    // it would leave the id of the round before.
    KyStringFixed<64> id;
    for (const auto& [kind, expected] : {std::pair{1, "pistol"}, std::pair{2, "pistol"}, std::pair{7, ""}})
    {
        KyEntityMessage weapon(KyHash::Compute("ArmoryQueryWeaponId"));
        weapon.SetArgument(int32_t(kind));
        weapon.SetResult(&id);
        EXPECT_EQ(m_armory->HandleMessage(weapon), kMsgResultHandled);
        EXPECT_STREQ(id.CStr(), expected) << kind;
    }

    KyArmoryMessage::tQueryMuzzleInfo muzzle{KyHash::Compute("pistol"), 0};
    // Starts at a place that the muzzle cannot have here, so a result that was not written would
    // be noticed.
    Math::KyVector2 at(9.0f, 9.0f);
    KyEntityMessage where(KyHash::Compute("Armory.QueryMuzzlePosition"));
    where.SetArgument(&muzzle);
    where.SetResult(&at);
    m_entity->SetPosition(2.0f, 3.0f);
    EXPECT_EQ(m_armory->HandleMessage(where), kMsgResultHandled);
    EXPECT_FLOAT_EQ(at.x, 2.0f);
    // The muzzle sits half a unit from the owner's position in y: 3 - 0.5 = 2.5. A smaller y is
    // higher up, as the thrown grenade's negative upward speed also shows.
    EXPECT_FLOAT_EQ(at.y, 2.5f);
    // The message holds a pointer to this struct, so changing the name here changes the question
    // without building a new message.
    muzzle.gunName = KyHash::Compute("rifle");
    EXPECT_EQ(m_armory->HandleMessage(where), kMsgResultNoMatch);

    // One row covers a write and the read that follows it, and both have to give the same answer
    // code. The text read back can differ from the text written: "12.5" is stored as a float and
    // printed with six decimals.
    struct Property
    {
        const char* name;
        const char* set;
        const char* read;
        int32_t answer;
    };
    for (const Property& p : {Property{"DeflectNormalBullets", "12.5", "12.500000", kMsgResultHandled},
                              Property{"Attack", "enemyattackvolume", "enemyattackvolume", kMsgResultHandled},
                              Property{"Grenade", "frag", "frag", kMsgResultHandled},
                              Property{"Colour", "red", "", kMsgResultNotHandled}})
    {
        KyEntityMessage set(KyHash::Compute("SetProperty"));
        // The property's name travels as a hash in the argument. The result slot carries the new
        // value on a write and the place to copy the value to on a read.
        set.SetArgument(KyHash::Compute(p.name));
        const char* text = p.set;
        set.SetResult(text);
        EXPECT_EQ(m_armory->HandleMessage(set), p.answer) << p.name;
        KyStringFixed<64> read;
        KyEntityMessage get(KyHash::Compute("GetProperty"));
        get.SetArgument(KyHash::Compute(p.name));
        get.SetResult(&read);
        EXPECT_EQ(m_armory->HandleMessage(get), p.answer) << p.name;
        EXPECT_STREQ(read.CStr(), p.read) << p.name;
    }
    // The text property and the basic shot's deflection chance are the same value, so setting one
    // changes the other.
    EXPECT_FLOAT_EQ(m_armory->GetDeflectChance(false), 12.5f);
}

// Guns hold data taken from the library, so a changed library has no effect until this message
// makes the armories look their weapons up again.
TEST_F(ArmoryTest, ChangedWeaponDataIsReadAgainAndUnknownIdsKeepTheirWeapon)
{
    KyGun& gun = m_armory->GetCurrentGun();
    gun.Modifiers().damage = 15.0f;
    KyGunData faster = TestGun();
    faster.firerate = KyFromToRange<float>{0.4f, 0.4f};
    KyArmoryLibrary* library = m_weapons.design.GetArmoryLibrary();
    // Emptied first, so that the id leads to the new data alone.
    library->Clear();
    library->AddGunData(faster);
    KyEntityMessage changed(KyHash::Compute("Armory.InformWeaponDataChanged"));
    // Goes through the entity manager to whoever subscribed, not to the armory directly, so this
    // also shows that the armory subscribes.
    Mgr()->SendMsgToSubscribers(changed);
    // The interval goes from 0.1 s to the new 0.4 s on the gun object that is already there, so
    // the reference taken above stays usable.
    EXPECT_FLOAT_EQ(gun.GetFireInterval(), 0.4f);
    EXPECT_FLOAT_EQ(gun.Modifiers().damage, 15.0f) << "the gun keeps its modifiers";
    // A library without the gun leaves it as it was.
    library->Clear();
    Mgr()->SendMsgToSubscribers(changed);
    EXPECT_TRUE(gun.HasGun());
    EXPECT_FLOAT_EQ(gun.GetFireInterval(), 0.4f);
    // A gun missing at this point is passed over without a word, while one missing at
    // initialisation is logged.
    EXPECT_EQ(m_log.Count("Failed to create gun"), 0);
}

// Runs without the fixture, since reading and writing the XML needs neither an entity nor a weapon
// library: the ids stay plain names.
TEST(ArmoryXmlTest, WritingAndReadingBackKeepsEveryWrittenValue)
{
    // WriteXml adds its own "armory" element below the parent it is given. The printer runs in
    // compact mode and writes to memory, so two results can be compared as strings without regard
    // to layout.
    auto written = [](KyArmoryComponent& armory) {
        tinyxml2::XMLDocument document;
        tinyxml2::XMLElement* root = document.NewElement("entity");
        document.InsertEndChild(root);
        EXPECT_TRUE(armory.WriteXml(root));
        tinyxml2::XMLPrinter printer(nullptr, true);
        root->FirstChildElement("armory")->Accept(&printer);
        return std::string(printer.CStr());
    };
    KyArmoryComponent plain;
    const std::string empty = written(plain);
    EXPECT_EQ(empty.find("<gun>"), std::string::npos);
    EXPECT_EQ(empty.find("shootangle"), std::string::npos) << "defaults are left out";
    EXPECT_EQ(empty.find("respects"), std::string::npos);

    // Holds values that are written back and some that are read but not written, namely the "guns"
    // list, "updatehud" and "deflectsound".
    const char* text =
        "<armory><gun>pistol</gun><grenade>frag</grenade><melee>punch</melee><deflectbasicshotpercent>12.5"
        "</deflectbasicshotpercent><attack>playerattackvolume</attack><shootangle><up>30</up></shootangle>"
        "<requestshootmargin>0.05</requestshootmargin><deflectoroffset><side>1</side><below>-0.5</below>"
        "</deflectoroffset><gunrespectsmaxprojectiles>false</gunrespectsmaxprojectiles>"
        "<guns><gun>blaster</gun></guns><updatehud>true</updatehud><deflectsound>ping</deflectsound></armory>";
    tinyxml2::XMLDocument source;
    ASSERT_EQ(source.Parse(text), tinyxml2::XML_SUCCESS);
    KyArmoryComponent first;
    ASSERT_TRUE(first.ReadXml(source.RootElement()));
    const std::string once = written(first);
    // Some of these leave out the closing tag, so that the check does not depend on how many
    // decimals a number is printed with.
    for (const char* part : {"<gun>pistol</gun>", "<grenade>frag</grenade>", "<melee>punch</melee>",
                             "<attack>playerattackvolume</attack>", "<up>30", "<side>1", "<below>-0.5",
                             "<gunrespectsmaxprojectiles>false"})
        EXPECT_NE(once.find(part), std::string::npos) << part << " in " << once;
    for (const char* lost : {"<down>", "<guns>", "updatehud", "deflectsound", "grenaderespects"})
        EXPECT_EQ(once.find(lost), std::string::npos) << lost;
    tinyxml2::XMLDocument again;
    ASSERT_EQ(again.Parse(once.c_str()), tinyxml2::XML_SUCCESS);
    KyArmoryComponent second;
    ASSERT_TRUE(second.ReadXml(again.RootElement()));
    // Compared with the first written text and not with the source, because the first pass already
    // drops the values that are not written. From then on, reading and writing must change
    // nothing.
    EXPECT_EQ(written(second), once);
}

// The gun's data can name a buff that replaces the projectile. The armory starts the buff,
// remembers it as active and ends it when its time is up, and each start or end is one
// "Player.InvokeBuff" message.
TEST_F(ArmoryTest, AnActivateBuffShotStartsItsBuffInsteadOfAShotUntilItRunsOut)
{
    std::vector<std::pair<std::string, bool>> invoked;
    auto* buffs = new KyEntityTest::RecordingComponent("buffs", 0);
    // The message carries the buff's name as a pointer argument and, in the result slot, true for
    // a start and false for an end. Answering "not handled" leaves the message open for the
    // entity's other components.
    buffs->m_onMessage = [&invoked](KyEntityMessage& message) {
        if (message.GetId() == KyHash::Compute("Player.InvokeBuff"))
            if (const auto* name = message.GetPointerArgument<KyStringFixed<64>>())
                invoked.emplace_back(name->CStr(), message.GetResult<bool>());
        return int32_t(kMsgResultNotHandled);
    };
    m_entity->AddComponent(buffs);
    KyGun& gun = m_armory->GetCurrentGun();
    KyGunData data = TestGun();
    data.basicShot.activateBuffName = "haste";
    data.basicShot.activateBuffDuration = 0.5f;
    gun.SetGunData(data, true);
    KyGunFireContext request;
    m_armory->BuildFireContext(request);
    const int before = KyProjectileUtil::GetLiveProjectileCount();
    gun.FireBasicShot(request);
    EXPECT_EQ(KyProjectileUtil::GetLiveProjectileCount(), before) << "no projectile";
    // The shot costs its cooldown although nothing was fired.
    EXPECT_GT(gun.GetCooldown(), 0.0f);
    ASSERT_EQ(invoked.size(), 1u);
    EXPECT_EQ(invoked[0], std::make_pair(std::string("haste"), true));
    // Again while it runs: the running buff ends first.
    gun.FireBasicShot(request);
    // One more shot brings two more messages, first the end of the running buff and then its new
    // start, so starts and ends stay paired.
    ASSERT_EQ(invoked.size(), 3u);
    EXPECT_EQ(invoked[1], std::make_pair(std::string("haste"), false));
    EXPECT_EQ(invoked[2], std::make_pair(std::string("haste"), true));
    // 40 frames are about 0.67 s, more than the buff's 0.5 s.
    for (int i = 0; i < 40; ++i)
        Frame();
    // Exactly one end follows, although many frames pass after the buff has run out.
    ASSERT_EQ(invoked.size(), 4u);
    EXPECT_EQ(invoked[3], std::make_pair(std::string("haste"), false));
    EXPECT_TRUE(m_armory->GetActiveBuff().IsEmpty());
}

// The entity is put together by hand, because Make initialises it before a modifier could be
// applied.
TEST_F(ArmoryTest, ModifiersBeforeTheWeaponsWaitForThem)
{
    auto* entity = new KyEntity();
    auto* armory = new KyArmoryComponent();
    armory->SetGunName(KyStringFixed<64>("pistol"));
    entity->AddComponent(armory);
    // The armory has no weapon yet, so it has to keep the modifiers and hand them to the gun when
    // initialisation creates it.
    KyPlayerCharacterTest::ApplyStat(*armory, KyPlayerCharacterTest::Stat("deltadamage", 20.0f), true);
    KyPlayerCharacterTest::ApplyStat(*armory, KyPlayerCharacterTest::IntStat("deltapiercing", 2), true);
    entity->InitializeComponents();
    // 20 and not 40: a modifier that waited is applied once.
    EXPECT_FLOAT_EQ(armory->GetCurrentGun().Modifiers().damage, 20.0f);
    EXPECT_EQ(armory->GetCurrentGun().Modifiers().piercing, 2);
}

// A shoot state carries the sender's random stream as it stood before the shot. The receiver takes
// over that stream and fires the shot itself, so both machines draw the same random values without
// sending the results.
TEST_F(ArmoryTest, AReceiverReplaysTheShotFromTheSendersStream)
{
    KyEntity* remote = Make("<armory><gun>pistol</gun></armory>");
    // The receiver stands for a character that another machine owns, which is the kind that takes
    // shoot states.
    remote->SetAuthorityState(kEntityAuthorityRemote);
    auto* receiver = remote->GetComponent<KyArmoryComponent>();
    m_armory->GetRandomStream() = KyRandomStream(77u, 3u);
    Shoot(1);
    ASSERT_EQ(m_replication.m_states.size(), 1u);
    KyArmoryRemoteShootState state = m_replication.m_states.back();
    // The state names the gun through a fixed value for "the current gun", so the receiver uses
    // whichever gun it has in hand.
    EXPECT_EQ(state.values[0], KyArmoryComponent::kCurrentGunHash);

    KyEntityMessage message(KyHash::Compute("ArmoryReceiveRemoteUpdateShootState"));
    // The message carries a pointer, so the state has to be a local copy that lives until the
    // message has been handled.
    message.SetArgument<const KyArmoryRemoteShootState*>(&state);
    EXPECT_EQ(receiver->HandleMessage(message), kMsgResultHandled);
    remote->Tick(kDt);
    EXPECT_EQ(receiver->GetRandomStream().m_seed, 77u);
    // After the tick the stream is in place and nothing has been drawn from it yet: the counter is
    // still the sender's 3, and the shot is pending.
    EXPECT_EQ(receiver->GetRandomStream().m_counter, 3u);
    EXPECT_EQ(receiver->GetPendingShot(), 1u);
    Frame();
    // The receiver has already had its tick, so it gets just the step that fires.
    KyPlayerCharacterTest::PostTick(*receiver, kDt);
    // Both drew the same values from the same place.
    EXPECT_EQ(receiver->GetRandomStream().m_counter, m_armory->GetRandomStream().m_counter);
    // Guards the comparison above, which would also hold if neither side had drawn anything and
    // both still stood at 3.
    EXPECT_GT(receiver->GetRandomStream().m_counter, 3u);
}

// A state from another machine is dropped as a whole. Neither its shot nor its stream may reach
// the receiver, or the two machines would no longer draw alike.
TEST_F(ArmoryTest, ShootStatesWithUnknownEventsOrNonFiniteValuesAreDropped)
{
    KyEntity* remote = Make("<armory><gun>pistol</gun></armory>");
    remote->SetAuthorityState(kEntityAuthorityRemote);
    auto* receiver = remote->GetComponent<KyArmoryComponent>();
    KyArmoryRemoteShootState good;
    m_armory->BuildShootState(KyArmoryComponent::kEventShot, nullptr, good);
    // A seed that serves as a marker: should the receiver's stream show 1234 later, a state that
    // was to be dropped has been applied.
    good.values[1] = 1234u;
    struct Case
    {
        uint8_t event;
        float value;
    };
    // Two rows have a bad event and a plain value. The other two keep the event at 4 and have NaN
    // or infinity as the value, so it is the value that gets them dropped.
    for (const Case& c : {Case{0, 0.0f}, Case{11, 0.0f}, Case{4, NAN}, Case{4, INFINITY}})
    {
        KyArmoryRemoteShootState bad = good;
        bad.shootState = c.event;
        bad.fractions[3] = c.value;
        KyEntityMessage message(KyHash::Compute("ArmoryReceiveRemoteUpdateShootState"));
        message.SetArgument<const KyArmoryRemoteShootState*>(&bad);
        receiver->HandleMessage(message);
        // States take effect by the tick, so the checks have to come after it.
        remote->Tick(kDt);
        EXPECT_EQ(receiver->GetPendingShot(), 0u) << int(c.event);
        EXPECT_NE(receiver->GetRandomStream().m_seed, 1234u) << int(c.event);
    }
    // One line in the log for each of the four states.
    EXPECT_EQ(m_log.Count("Dropped shoot state"), 4);
}

// A held pressure gun is announced as a stretch of fire, with a start, a repeat now and then, and
// an end, instead of one message for each shot.
TEST_F(ArmoryTest, AHeldPressureGunSendsStartRepeatsAndEnd)
{
    KyGunData pressure = TestGun();
    pressure.id = "hose";
    // The pressure decay is what sets this gun apart from the test gun. It has to be in the
    // library before Make, where the armory looks up "hose".
    pressure.basicShot.pressureDecay = 2.0f;
    m_weapons.design.GetArmoryLibrary()->AddGunData(pressure);
    KyEntity* entity = Make("<armory><gun>hose</gun></armory>");
    // From here on Shoot and Frame drive this entity and not the one from SetUp.
    m_entity = entity;
    m_armory = entity->GetComponent<KyArmoryComponent>();
    m_replication.m_states.clear();
    Shoot(1 | 2);
    // The trigger is held for 60 frames, or one second, and is reported as held after each of
    // them.
    for (int i = 0; i < 60; ++i)
    {
        Frame();
        Shoot(2);
    }
    Shoot(4);
    std::vector<int> events;
    for (const KyArmoryRemoteShootState& s : m_replication.m_states)
        events.push_back(s.shootState);
    // Start, two repeats, end. The 60 held frames lead to just two repeats, so these are spaced in
    // time and not sent each frame.
    EXPECT_EQ(events, (std::vector<int>{1, 2, 2, 3}));
}

// Gun values are sent as signed 16-bit numbers with eight bits behind the point, so one step is
// 1/256 and the largest value is 32767/256. What is read back is therefore the nearest value the
// format gives, not the one that was set.
TEST(ShootStateMessageTest, GunValuesTravelAsEighthBitFixedPoint)
{
    const KyReplicationLayouts::Layout* layout = KyReplicationLayouts::Find(72);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(KyReplicationLayouts::SizeOf(*layout, 0), 52u);
    KyReplicationLayouts::Body body;
    body.type = 72;
    body.Set(10, 200.0);
    body.Set(11, -0.3f);
    uint8_t bytes[64] = {};
    ASSERT_EQ(KyReplicationLayouts::Write(body, bytes, sizeof(bytes)), 52u);
    // 200 x 256 = 51200 does not fit into 16 bits and is held at 32767. Wrapping around would turn
    // it into a negative number. The two bytes are joined low byte first.
    EXPECT_EQ(int16_t(bytes[32] | (bytes[33] << 8)), 32767);
    // -0.3 x 256 = -76.8, which is cut towards zero to -76 and not rounded to -77.
    EXPECT_EQ(int16_t(bytes[34] | (bytes[35] << 8)), -76);
    KyReplicationLayouts::Body read;
    ASSERT_TRUE(KyReplicationLayouts::Read(bytes, 52, read));
    // 32767 / 256 = 127.99609375, and below -76 / 256 = -0.296875.
    EXPECT_FLOAT_EQ(read.F32(10), 127.99609375f);
    EXPECT_FLOAT_EQ(read.F32(11), -0.296875f);
}

// The armory keeps handles to its grenades in flight. A throw beyond the data's maxnumactive makes
// it let go of the oldest, so the throw itself is not refused.
TEST_F(ArmoryTest, GrenadesPastTheLimitRemoveTheOldest)
{
    KyGrenadeData frag;
    frag.id = "frag";
    frag.maxnumactive = 2;
    frag.projectile.damageMin = KyFromToRange<float>{30.0f, 30.0f};
    frag.projectile.damageMax = KyFromToRange<float>{30.0f, 30.0f};
    frag.projectile.damageRadius = 4.0f;
    frag.projectile.speedMin = KyProjectileSpeedData(8.0f);
    frag.projectile.speedMax = KyProjectileSpeedData(8.0f);
    frag.projectile.life = 2.0f;
    m_weapons.design.GetArmoryLibrary()->AddGrenadeData(frag);
    KyEntity* thrower = Make("<armory><grenade>frag</grenade></armory>");
    auto* armory = thrower->GetComponent<KyArmoryComponent>();
    for (int i = 0; i < 3; ++i)
    {
        KyControlCharacterMessage::Grenade(thrower->GetHandle(), thrower->GetHandle(), 0);
        // The message just leaves a request behind. The throw happens in "PostTick", which also
        // clears the request, so one message gives one grenade.
        EXPECT_EQ(armory->GetGrenadeRequest(), 1u);
        KyPlayerCharacterTest::PostTick(*armory, kDt);
        EXPECT_EQ(armory->GetGrenadeRequest(), 0u);
    }
    // Three thrown, two may live: the first was asked to go.
    ASSERT_EQ(armory->GetActiveGrenades().size(), 2u);
    // The list is already down to two here, while removed entities go at the end of the frame. The
    // handles are checked after that, to show that the two newest survived.
    EndFrame();
    int live = 0;
    for (const KyEntityHandle& handle : armory->GetActiveGrenades())
        live += handle.IsValid() ? 1 : 0;
    EXPECT_EQ(live, 2);

    // An enemy's grenade keeps its damage (a player's is capped: the play test).
    KyProjectileUtil::tShotInfo shot;
    // Fills in the shot that a throw would use, so its values can be read directly.
    ASSERT_TRUE(armory->BuildGrenadeThrow(1, shot));
    EXPECT_FLOAT_EQ(shot.damage, 30.0f);
    EXPECT_FLOAT_EQ(shot.radius, 4.0f);
    EXPECT_LT(shot.velocity.y, 0.0f);  // thrown upwards
}

// Records the shots handed to the other machines.
class ShotRecordingReplication : public KyGameSessionReplicationManager
{
public:
    // Keeps copies, so the shots can be examined after the call that sent them.
    void SendRemoteProjectile(const KyProjectileUtil::tShotInfo& shot) override { m_shots.push_back(shot); }
    std::vector<KyProjectileUtil::tShotInfo> m_shots;
};

// A grenade thrown here, by the throw key or on request, goes to the other
// machines as the same shot, so that they build the same grenade; a thrower
// another machine owns throws and sends nothing.
TEST_F(ArmoryTest, AThrownGrenadeGoesToTheOtherMachines)
{
    KyGrenadeData frag;
    frag.id = "frag";
    frag.projectile.damageMin = KyFromToRange<float>{30.0f, 30.0f};
    frag.projectile.damageMax = KyFromToRange<float>{30.0f, 30.0f};
    frag.projectile.speedMin = KyProjectileSpeedData(8.0f);
    frag.projectile.speedMax = KyProjectileSpeedData(8.0f);
    frag.projectile.life = 2.0f;
    m_weapons.design.GetArmoryLibrary()->AddGrenadeData(frag);
    ShotRecordingReplication replication;
    // Takes the place of the fixture's recorder, which writes down shoot states and not
    // projectiles.
    KyGameServices::Get().m_replicationManager = &replication;
    // Declared after the recorder and so destroyed before it: the services let go of the pointer
    // while it is still good, also when a failed ASSERT leaves the test early.
    struct Restore
    {
        ~Restore() { KyGameServices::Get().m_replicationManager = nullptr; }
    } restore;
    KyEntity* thrower = Make("<armory><grenade>frag</grenade></armory>");
    auto* armory = thrower->GetComponent<KyArmoryComponent>();
    KyControlCharacterMessage::Grenade(thrower->GetHandle(), thrower->GetHandle(), 0);
    KyPlayerCharacterTest::PostTick(*armory, kDt);
    ASSERT_EQ(replication.m_shots.size(), 1u);
    const KyProjectileUtil::tShotInfo& thrown = replication.m_shots[0];
    EXPECT_EQ(thrown.shotKind, 3);
    // The other machines find the grenade's data by the hash of its id.
    EXPECT_EQ(thrown.weaponId, KyHash("frag").GetValue());
    EXPECT_EQ(thrown.owner.Get(), thrower);
    EXPECT_FLOAT_EQ(thrown.damage, 30.0f);
    EXPECT_EQ(thrown.spawnKey, 0u);  // it does not home: no key

    KyEntityMessage attack(KyHash::Compute("ArmoryGenerateGrenadeAttack"));
    attack.SetArgument<uint32_t>(KyHash("frag").GetValue());
    // The result slot carries the attack category, which arrives unchanged in the shot that is
    // sent.
    attack.SetResult<uint16_t>(64);
    thrower->HandleMessage(attack);
    // The request throws at once: the second shot is there without a "PostTick" in between.
    ASSERT_EQ(replication.m_shots.size(), 2u);
    EXPECT_EQ(replication.m_shots[1].attackCategory, 64);

    // The same thrower now belongs to another machine. The count stays at 2, since that machine is
    // the one to throw and to send.
    thrower->SetAuthorityState(kEntityAuthorityRemote);
    KyControlCharacterMessage::Grenade(thrower->GetHandle(), thrower->GetHandle(), 0);
    KyPlayerCharacterTest::PostTick(*armory, kDt);
    EXPECT_EQ(replication.m_shots.size(), 2u);
    EndFrame();
}

// "ArmoryGenerateGrenadeAttack": the character's own blast (the launch pod's
// landing) is the named grenade thrown where the character stands; an id the
// library lacks throws nothing.
TEST_F(ArmoryTest, AGrenadeAttackOnRequestThrowsTheNamedGrenadeAtTheOwner)
{
    KyGrenadeData boom;
    boom.id = "launchpod_boom";
    boom.projectile.damageMin = KyFromToRange<float>{10.0f, 10.0f};
    boom.projectile.damageMax = KyFromToRange<float>{10.0f, 10.0f};
    boom.projectile.damageRadius = 2.0f;
    boom.projectile.life = 1.0f;
    m_weapons.design.GetArmoryLibrary()->AddGrenadeData(boom);
    // The armory names no grenade of its own. The request finds one by id in the library.
    KyEntity* thrower = Make("<armory/>");
    thrower->Teleport(Math::KyVector2(3.0f, 4.0f), true);
    auto request = [&](const char* id) {
        KyEntityMessage attack(KyHash::Compute("ArmoryGenerateGrenadeAttack"));
        attack.SetArgument<uint32_t>(KyHash(id).GetValue());
        attack.SetResult<uint16_t>(64);
        return thrower->HandleMessage(attack);
    };
    const int32_t before = KyProjectileUtil::GetLiveProjectileCount();
    // The answer is "handled" for an unknown id as well, so the number of live projectiles is what
    // tells the two cases apart.
    EXPECT_EQ(request("nosuchgrenade"), kMsgResultHandled);
    EndFrame();
    EXPECT_EQ(KyProjectileUtil::GetLiveProjectileCount(), before);
    EXPECT_EQ(request("launchpod_boom"), kMsgResultHandled);
    EndFrame();
    EXPECT_EQ(KyProjectileUtil::GetLiveProjectileCount(), before + 1);
}

// An enemy's shot names its gun. A name that is not among the armory's guns is logged and leaves
// no request, so nothing is fired later.
TEST_F(ArmoryTest, AnEnemyShotOfAnUnknownListedGunLogs)
{
    KyControlEnemyMessage::Shoot(m_entity->GetHandle(), m_entity->GetHandle(), 10.0f, "laser", false);
    EXPECT_EQ(m_log.Count("Unable to fire gun laser"), 1);
    EXPECT_EQ(m_armory->GetPendingShot(), 0u);
    KyControlEnemyMessage::Shoot(m_entity->GetHandle(), m_entity->GetHandle(), 10.0f, "", false);
    // The accepted shot takes the same path as a player's press: first a pending request, then one
    // projectile in the next frame.
    EXPECT_EQ(m_armory->GetPendingShot(), 1u);
    EXPECT_EQ(Frame(), 1);
}

// The chance that counts is the owner's chance less the shot's negation. The cases end at 0 or at
// 100 and more, so the random roll cannot change the outcome: 100 - 0 deflects, 100 - 100 does
// not.
TEST_F(ArmoryTest, DeflectionRollsTheChanceLessTheNegation)
{
    using KyPlayerCharacterTest::ApplyStat;
    using KyPlayerCharacterTest::Stat;
    struct Case
    {
        float chance;
        float negation;
        int32_t answer;
        bool clean;
    };
    // 300 deflects like 100 but also sets the first flag of the response, so a chance above 100 is
    // not simply cut down to 100.
    for (const Case& c : {Case{0.0f, 0.0f, 0, false}, Case{100.0f, 0.0f, 1, false}, Case{100.0f, 100.0f, 0, false},
                          Case{300.0f, 0.0f, 1, true}})
    {
        // A new entity for each case, because the stat adds up and would carry over into the next
        // one.
        KyEntity* entity = Make("<armory><gun>pistol</gun></armory>");
        auto* armory = entity->GetComponent<KyArmoryComponent>();
        ApplyStat(*armory, Stat("deltadeflectchance", c.chance), true);
        KyDeflectData data;
        // The values are raw 32-bit words, and this one holds the bits of a float. A plain
        // assignment would convert 100.0 to the integer 100.
        data.values[1] = std::bit_cast<uint32_t>(c.negation);
        KyDeflectResponseData response(5.0f);
        EXPECT_EQ(armory->QueryDeflectProjectile(data, &response), c.answer) << c.chance << " " << c.negation;
        EXPECT_EQ(response.firstFlag, c.clean) << c.chance;
    }
}

// Both shields answer the same question with the same response data. They differ in the second
// flag, which the reflector sets and the deflector does not.
TEST_F(ArmoryTest, ShieldsTurnShotsAsideUnlessTheirNegationIsUnstoppable)
{
    auto* deflectorEntity = new KyEntity();
    auto* deflector = new KyProjectileDeflectorComponent();
    // Configured before initialisation with its owner, its offset from the owner, its lifetime of
    // 0.5 s and its sound.
    deflector->Configure(m_entity->GetHandle(), Math::KyVector2(1.0f, 0.0f), 0.5f, KyStringFixed<64>("ping"));
    deflectorEntity->AddComponent(deflector);
    auto* reflectorEntity = new KyEntity();
    auto* reflector = new KyProjectileReflectorComponent();
    KyProjectileReflectParams params;
    params.sound = "pong";
    reflector->Configure(m_entity->GetHandle(), params);
    reflectorEntity->AddComponent(reflector);
    deflectorEntity->InitializeComponents();
    reflectorEntity->InitializeComponents();
    struct Case
    {
        KyComponentBase* shield;
        float negation;
        int32_t answer;
        const char* sound;
        bool reflect;
    };
    // Unlike an armory, a shield rolls no chance: a negation of 0 or 10 is turned aside, one of
    // 256 or 300 goes through.
    for (const Case& c : {Case{deflector, 0.0f, 1, "ping", false}, Case{deflector, 256.0f, 0, "", false},
                          Case{reflector, 10.0f, 1, "pong", true}, Case{reflector, 300.0f, 0, "", false}})
    {
        KyDeflectData data;
        data.values[1] = std::bit_cast<uint32_t>(c.negation);
        KyDeflectResponseData response;
        KyEntityMessage query(KyHash::Compute("QueryDeflectProjectile"));
        query.SetArgument(static_cast<const KyDeflectData*>(&data));
        query.SetResult(&response);
        EXPECT_EQ(c.shield->HandleMessage(query), c.answer) << c.negation;
        EXPECT_STREQ(response.text.CStr(), c.sound);
        EXPECT_EQ(response.secondFlag, c.reflect);
    }
    // The deflector lives while refreshed and follows its owner.
    m_entity->SetPosition(2.0f, 3.0f);
    KyEntityMessage follow(KyHash::Compute("InheritMotion.UpdateTravelerMovement"));
    Mgr()->SendMsgToSubscribers(follow);
    // The owner's x of 2 plus the offset of 1. The deflector moves when this message arrives, not
    // in its own tick.
    EXPECT_FLOAT_EQ(deflectorEntity->GetPosition().x, 3.0f);
    // Taken while the entity exists. Once it has been removed its pointer is no longer usable, and
    // the handle is what can still be asked.
    const KyEntityHandle handle = deflectorEntity->GetHandle();
    deflectorEntity->Tick(0.4f);
    // The argument is the offset and the result slot the new time. 0.1 s was left, and the refresh
    // sets it to 0.5 s.
    KyEntityMessage refresh(KyHash::Compute("RefreshDeflector"));
    refresh.SetArgument(Math::KyVector2(1.0f, 0.0f));
    refresh.SetResult(0.5f);
    deflector->HandleMessage(refresh);
    deflectorEntity->Tick(0.2f);
    EndFrame();
    // 0.5 - 0.2 leaves 0.3 s. Without the refresh the 0.1 s would have run out in this tick.
    EXPECT_TRUE(handle.IsValid());
    deflectorEntity->Tick(0.4f);
    EndFrame();
    // Another 0.4 s is more than the 0.3 s left, and the entity is gone once the frame has ended.
    EXPECT_FALSE(handle.IsValid());
}
}  // namespace KyArmoryTestLocal
