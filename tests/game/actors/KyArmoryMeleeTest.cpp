// The armory's melee attacks in a physics world (the melee state's area hit,
// sweeps that hit each target once, direct hits), the detonation that takes
// the place of a shot, the charge sound and the held-shot loop, and the AI's
// hold messages.
#include "game/actors/KyArmoryComponent.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyBeamWeaponMessage.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "game/actors/KyEquipmentDisplayData.h"
#include "game/actors/KyProjectileDetonateComponent.h"
#include "game/online/KySoundMessage.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/actors/KyCombatTestSupport.h"
#include "tests/game/actors/KyPlayerCharacterTestSupport.h"

namespace KyArmoryMeleeTestLocal
{
// One frame at 60 Hz. The loops below turn frame counts into seconds with it: 24 frames are 0.4 s,
// 12 are 0.2 s.
constexpr float kDt = 1.0f / 60.0f;

// Stands in for the character: answers the melee state request (unless told
// not to) and plays sounds as an emitter would, keeping them until stopped.
class OwnerStandIn : public KyComponentBase
{
public:
    OwnerStandIn() : KyComponentBase(100) {}
    const char* GetTypeName() const override { return "ownerstandin"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        const uint32_t id = message.GetId();
        // Recorded before any branch can return, so Count() also sees messages that end up refused
        // or passed on to the base class.
        m_received.push_back(id);
        // Unlike the branches below, this one notes the flag and falls through, so the base class
        // gives the answer to "ActivateGunArm".
        if (id == KyHash::Compute("ActivateGunArm"))
            if (const KyGunArmMessage::tGunArmInfo* arm = KyGunArmMessage::GetGunArmInfo(message))
                m_armRaised.push_back(arm->raised);
        if (id == KyHash::Compute("SetEquipmentDisplayInfo"))
        {
            const auto* info = message.GetPointerArgument<KyEquipmentDisplayData>();
            m_displays.push_back(*info);
            return kMsgResultHandled;
        }
        // The name is kept even when the request is refused: m_acceptMelee decides the answer, not
        // whether the request is recorded. Refusing is how a test plays a character that cannot
        // enter the melee state.
        if (id == KyHash::Compute("RequestMeleeAttackState"))
        {
            m_meleeAnims.emplace_back(message.GetArgument<const char*>());
            return m_acceptMelee ? kMsgResultHandled : kMsgResultNotHandled;
        }
        if (id == KyHash::Compute("RequestPlaySound"))
        {
            const KySoundMessage::tSoundInfo* info = KySoundMessage::GetSoundInfo(message);
            m_played.emplace_back(info->name.CStr());
            // The counter goes up before use, so the first sound gets slot 1, the second slot 2,
            // and slot 0 is not handed out. The held-sound test relies on this when it looks for
            // slot 1.
            const KySoundPlayHandle handle{++m_next, 1};
            m_playing.insert(handle.m_slot);
            KySoundMessage::SetPlayHandleResult(handle, message);
            return kMsgResultHandled;
        }
        if (id == KyHash::Compute("RequestStopSound"))
        {
            // Erasing a slot that is not in the set does nothing, but m_stops still goes up: it
            // counts stop requests, not sounds that were really playing.
            m_playing.erase(KySoundMessage::GetPlayHandle(message).m_slot);
            ++m_stops;
            return kMsgResultHandled;
        }
        // The answer is the return code alone. A sound here never runs out by itself; it counts as
        // playing until a stop request names its slot, so a loop that is started twice shows up as
        // a second entry in m_played.
        if (id == KyHash::Compute("IsSoundPlaying"))
            return m_playing.count(KySoundMessage::GetPlayHandle(message).m_slot) != 0 ? kMsgResultHandled
                                                                                       : kMsgResultNotHandled;
        return KyComponentBase::HandleMessage(message);
    }
    int Count(const char* name) const
    {
        return int(std::count(m_received.begin(), m_received.end(), KyHash::Compute(name)));
    }
    int Played(const char* name) const { return int(std::count(m_played.begin(), m_played.end(), name)); }

    bool m_acceptMelee = true;
    std::vector<KyEquipmentDisplayData> m_displays;
    std::vector<bool> m_armRaised;
    std::vector<uint32_t> m_received;
    std::vector<std::string> m_meleeAnims;
    std::vector<std::string> m_played;
    std::set<int32_t> m_playing;
    int32_t m_next = 0;
    int m_stops = 0;
};

// Base damage 5 is the number the damage checks build on. With a reach of 1.5, a target at x = 1
// is hit, while one at x = 3 (nearest edge 2.75, given its radius of 0.25) is not.
KyMeleeData Jab()
{
    KyMeleeData melee;
    melee.id = "jab";
    melee.anim = "melee_jab";
    melee.sound = "sb_jab";
    melee.damage.base = 5.0f;
    melee.attackrange = 1.5f;
    return melee;
}

// A pistol that differs in its id and in having the detonate part switched on. The id has to stay
// in step with the armory XML and the DetonatingShot() call of the detonation test, which both
// name it.
KyGunData Detonator()
{
    KyGunData gun = KyCombatTest::Weapons::Pistol();
    gun.id = "detonator";
    gun.basicProjectile.detonate.enabled = true;
    return gun;
}

// The usual order in a test is: add any further guns or melees to the library, build the targets,
// call MakeOwner(), Step() the physics world if an attack has to find something, then send
// messages and run Frame(). Each MakeOwner() call points m_entity, m_armory and m_owner at the new
// character.
class ArmoryMeleeTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        // Target() builds its entities from XML that contains a "health" element, so the factory
        // must know that name before the first target is made.
        KyComponentFactory::RegisterCreateFunction("health", &KyHealthComponent::Create);
        KyComponentFactory::RegisterCloneFunction("health", &KyHealthComponent::Clone);
        m_weapons.design.GetArmoryLibrary()->AddMeleeData(Jab());
        m_weapons.design.GetArmoryLibrary()->AddGunData(Detonator());
        KyGunData charger = KyCombatTest::Weapons::Pistol();
        charger.id = "charger";
        // The charge test is built around these times: 0.4 s of holding stays below the 0.5 s
        // charge and must be silent, 0.6 s goes past it.
        charger.chargeTime = 0.5f;
        charger.chargeTap = 0.1f;
        charger.chargingsound = "sb_charging";
        m_weapons.design.GetArmoryLibrary()->AddGunData(charger);
        KyGunData hose = KyCombatTest::Weapons::Pistol();
        hose.id = "hose";
        // The pressure decay sets this gun apart from the pistol as a held pressure gun; the held
        // loop, the release sound and the held gun arm are tested with it.
        hose.basicShot.pressureDecay = 1.0f;
        hose.basicProjectile.sound.shootheld = "sb_hose_loop";
        hose.basicProjectile.sound.shootheldrelease = "sb_hose_end";
        m_weapons.design.GetArmoryLibrary()->AddGunData(hose);
    }

    // The character at the origin facing right with its armory and stand-in.
    void MakeOwner(const std::string& armoryXml, const std::string& others = "",
                   const Math::KyVector2& at = Math::KyVector2())
    {
        auto* entity = new KyEntity();
        m_entities.push_back(entity->GetHandle());
        entity->SetPosition(at.x, at.y);
        m_armory = new KyArmoryComponent();
        tinyxml2::XMLDocument document;
        // ASSERT_EQ needs a function returning void, and on failure it leaves this helper, not the
        // calling test. m_entity would then still hold its former value.
        ASSERT_EQ(document.Parse(armoryXml.c_str()), tinyxml2::XML_SUCCESS);
        m_armory->ReadXml(document.RootElement());
        entity->AddComponent(m_armory);
        m_owner = new OwnerStandIn();
        entity->AddComponent(m_owner);
        if (!others.empty())
        {
            tinyxml2::XMLDocument components;
            // An XML document has a single root, so the extra components are wrapped in an element
            // of their own. That lets a caller pass several side by side.
            ASSERT_EQ(components.Parse(("<entity>" + others + "</entity>").c_str()), tinyxml2::XML_SUCCESS);
            KyComponentFactory::ParseComponentsForEntity(components.FirstChildElement(), entity);
        }
        entity->InitializeComponents();
        m_entity = entity;
    }
    // A circle of radius 0.25 with 100 health and a hit volume in the enemy category. Pass a
    // position clear of other targets, since a sweep can hit several at once.
    KyEntity* Target(float x, float y = 0.0f)
    {
        return Build("<collision serial='1'><body/><shapes><shape><category>enemyhitvolume</category>"
                     "<volumetype>hit</volumetype><type>circle</type><radius>0.25</radius></shape></shapes>"
                     "</collision><health serial='2'><maxhealth>100</maxhealth></health>",
                     Math::KyVector2(x, y));
    }
    static float Taken(const KyEntity* target)
    {
        // The total lost since the target was made, not the loss from the last hit. Checks after
        // several hits therefore add up, as in 6, 12, 18. The 100 must match the maxhealth in
        // Target().
        return 100.0f - target->GetComponent<KyHealthComponent>()->GetHealth();
    }
    // Flag 1 is the press, 2 the trigger being held and 4 the release; they combine, so 1 | 2 is a
    // press that goes on being held. The message goes straight to the armory, past the entity's
    // other components.
    int32_t Shoot(uint32_t flags)
    {
        KyEntityMessage message(KyHash::Compute("CharacterControlShoot"));
        message.SetArgument(KyControlCharacterMessage::tShootData{flags});
        return m_armory->HandleMessage(message);
    }
    int32_t Send(const char* name)
    {
        KyEntityMessage message(KyHash::Compute(name));
        return m_armory->HandleMessage(message);
    }
    // A press only leaves a shot or hit pending; the post tick carries it out. Both halves are
    // needed to see a result, and the physics world is not stepped here.
    void Frame(float dt = kDt)
    {
        m_entity->Tick(dt);
        KyPlayerCharacterTest::PostTick(*m_armory, dt);
    }
    // Sweeps from the owner to 3 units ahead with 1 extra damage, so a jab costs a target 5 + 1 =
    // 6. The sweep cannot be deflected. An expiry of 0 means a target stays spared until the sweep
    // is ended by message.
    void Sweep(float expiry)
    {
        KyArmoryMessage::RequestMeleeSweepAttack(m_entity->GetHandle(), "jab", Math::KyVector2(0.0f, 0.0f),
                                                 Math::KyVector2(3.0f, 0.0f), 1.0f, false, expiry);
    }

    KyCombatTest::Weapons m_weapons{KyCombatTest::Weapons::Pistol()};
    KyEntity* m_entity = nullptr;
    KyArmoryComponent* m_armory = nullptr;
    KyCombatTest::DeflectAnswerers m_deflectAnswerers;
    OwnerStandIn* m_owner = nullptr;
};
}  // namespace KyArmoryMeleeTestLocal

using namespace KyArmoryMeleeTestLocal;

// Follows the melee state through one attack: 0 at rest, 1 once the character accepts the state, 2
// when the hit has been asked for, back to 1 after the post tick has dealt it, and 0 at the end.
TEST_F(ArmoryMeleeTest, APressWithATargetInReachStartsTheMeleeStateAndItsHitLandsAtTheNextPostTick)
{
    KyEntity* near = Target(1.0f);
    KyEntity* far = Target(4.0f);
    MakeOwner("<armory><gun>pistol</gun><melee>jab</melee><attack>playerattackvolume</attack></armory>");
    // The bodies were only just created; stepping the world first lets the press find them.
    Step();
    EXPECT_EQ(Shoot(1), kMsgResultHandled);
    ASSERT_EQ(m_owner->m_meleeAnims, (std::vector<std::string>{"melee_jab"}));
    EXPECT_EQ(m_armory->GetMeleeState(), 1u);
    EXPECT_EQ(m_armory->GetPendingShot(), 0u) << "the melee takes the place of the shot";
    EXPECT_TRUE(m_armory->IsMeleeBlockingShoot());

    // Presses while the melee runs fire nothing; the release clears the block.
    Shoot(1);
    EXPECT_EQ(m_armory->GetPendingShot(), 0u);
    Frame();
    EXPECT_FLOAT_EQ(Taken(near), 0.0f) << "no hit before the state asks for it";
    Send("ArmoryInflictMeleeAttack");
    EXPECT_EQ(m_armory->GetMeleeState(), 2u);
    Frame();
    EXPECT_EQ(m_armory->GetMeleeState(), 1u);
    EXPECT_FLOAT_EQ(Taken(near), 5.0f);
    EXPECT_FLOAT_EQ(Taken(far), 0.0f);
    EXPECT_EQ(m_owner->Played("sb_jab"), 1);
    Send("ArmoryEndMeleeAttack");
    EXPECT_EQ(m_armory->GetMeleeState(), 0u);
    Shoot(4);
    EXPECT_FALSE(m_armory->IsMeleeBlockingShoot());
}

TEST_F(ArmoryMeleeTest, NoMeleeStartsWithoutATargetAStateOrWhenARelicIgnoresIt)
{
    struct Case
    {
        const char* what;
        float targetX;
        bool accept;
        bool relicIgnores;
        bool melee;
    };
    float row = 0.0f;  // each case on its own row, far from the others
    for (const Case& c : {Case{"target in reach", 1.0f, true, false, true},
                          Case{"target beyond reach", 3.0f, true, false, false},
                          Case{"state refused", 1.0f, false, false, false},
                          Case{"relic ignores melee", 1.0f, true, true, false}})
    {
        SCOPED_TRACE(c.what);
        // Raised before use, so the cases lie at y = 10, 20, 30 and 40. Targets and owners of
        // earlier cases stay in the world, and 10 units is far outside the jab's reach of 1.5.
        row += 10.0f;
        KyEntity* target = Target(c.targetX, row);
        if (c.relicIgnores)
        {
            auto* relic = new KyEntityTest::RecordingComponent("relic", 0);
            relic->m_onMessage = [](KyEntityMessage& m) {
                return m.GetId() == KyHash::Compute("ShouldIgnoreMeleeDueToRelic") ? kMsgResultHandled
                                                                                    : kMsgResultNotHandled;
            };
            target->AddComponent(relic);
        }
        MakeOwner("<armory><gun>pistol</gun><melee>jab</melee><attack>playerattackvolume</attack></armory>", "",
                  Math::KyVector2(0.0f, row));
        m_owner->m_acceptMelee = c.accept;
        Step();
        Shoot(1);
        // The two checks are a pair: a press ends in a melee or in a pending shot, never in both
        // and never in neither.
        EXPECT_EQ(m_armory->GetMeleeState() == 1u, c.melee);
        EXPECT_EQ(m_armory->GetPendingShot() == 1u, !c.melee) << "without a melee the press shoots";
    }
}

TEST_F(ArmoryMeleeTest, ASweepHitsEachTargetOnceUntilItEndsOrItsExpiryRunsOut)
{
    KyEntity* first = Target(1.0f);
    KyEntity* second = Target(2.0f);
    MakeOwner("<armory><attack>playerattackvolume</attack></armory>");
    Step();
    // Without expiry: once until "ArmoryEndMeleeSweepAttack".
    Sweep(0.0f);
    // The second sweep finds both targets already on the hit list, so the damage stays at 6
    // instead of 12.
    Sweep(0.0f);
    EXPECT_FLOAT_EQ(Taken(first), 6.0f) << "drawn damage 5 plus the extra 1";
    EXPECT_FLOAT_EQ(Taken(second), 6.0f);
    EXPECT_EQ(m_armory->GetMeleeSweepHitCount(), 2u);
    Send("ArmoryEndMeleeSweepAttack");
    Sweep(0.0f);
    EXPECT_FLOAT_EQ(Taken(first), 12.0f);
    // Clears the list that has no expiry, so the timed sweeps below start with nothing left over
    // from it.
    Send("ArmoryEndMeleeSweepAttack");

    // With an expiry of 0.5 s: not again until the time has run out.
    Sweep(0.5f);
    EXPECT_FLOAT_EQ(Taken(first), 18.0f);
    // Tick alone is enough here, because the expiry runs down in the tick and no shot or hit is
    // pending.
    for (int i = 0; i < 24; ++i)  // 0.4 s
        m_entity->Tick(kDt);
    Sweep(0.5f);
    EXPECT_FLOAT_EQ(Taken(first), 18.0f) << "still within the expiry";
    // 24 + 8 = 32 frames are about 0.53 s since the hit, just past the 0.5 s. The sweep in between
    // came at 0.4 s; had it renewed the expiry, the entry would still be listed now.
    for (int i = 0; i < 8; ++i)
        m_entity->Tick(kDt);
    EXPECT_EQ(m_armory->GetMeleeSweepTimedHitCount(), 0u);
    Sweep(0.5f);
    EXPECT_FLOAT_EQ(Taken(first), 24.0f);
    // The hit just dealt has put new entries on the timed list. This message drops them at once,
    // with no time passing.
    Send("ArmoryEndExpirationMeleeSweepAttack");
    EXPECT_EQ(m_armory->GetMeleeSweepTimedHitCount(), 0u);

    // An unknown melee id does nothing.
    KyArmoryMessage::RequestMeleeSweepAttack(m_entity->GetHandle(), "nosuchmelee", Math::KyVector2(0.0f, 0.0f),
                                             Math::KyVector2(3.0f, 0.0f), 1.0f, false, 0.0f);
    EXPECT_FLOAT_EQ(Taken(first), 24.0f);
}

TEST_F(ArmoryMeleeTest, ASweepTurnsWithItsOwnerAndATargetThatDeflectsItTakesNothing)
{
    // A narrow sweep 4 units ahead of its owner; the owner turned a quarter
    // turn (its rotation is in degrees) carries it 4 units below instead.
    KyMeleeData reach = Jab();
    reach.id = "reach";
    reach.attackrange = 0.5f;
    // The offset turns with the owner: at 90 degrees (4, 0) becomes (0, 4), where "below" stands.
    // The short reach of 0.5 and the 0.1 long sweep keep the two targets from being hit together.
    reach.attackoffset = Math::KyVector2(4.0f, 0.0f);
    m_weapons.design.GetArmoryLibrary()->AddMeleeData(reach);
    KyEntity* ahead = Target(4.0f, 0.0f);
    KyEntity* below = Target(0.0f, 4.0f);
    MakeOwner("<armory><attack>playerattackvolume</attack></armory>");
    m_entity->SetRotation(90.0f);
    Step();
    auto sweep = [this](bool deflectable) {
        KyArmoryMessage::RequestMeleeSweepAttack(m_entity->GetHandle(), "reach", Math::KyVector2(0.0f, 0.0f),
                                                 Math::KyVector2(0.1f, 0.0f), 0.0f, deflectable, 0.0f);
        // Ending each sweep empties the hit list. Without it the later calls would spare the
        // target as already hit, and a missing hit would prove nothing about deflection.
        Send("ArmoryEndMeleeSweepAttack");
    };
    sweep(false);
    EXPECT_FLOAT_EQ(Taken(below), 5.0f);
    EXPECT_FLOAT_EQ(Taken(ahead), 0.0f);

    // A target that deflects plainly (its answer sets neither flag) is only
    // turned aside, and only a deflectable sweep asks.
    auto* shield = new KyEntityTest::RecordingComponent("shield", 50);
    shield->m_onMessage = [](KyEntityMessage& m) {
        return m.GetId() == KyHash::Compute("QueryDeflectProjectile") ? int32_t(kMsgResultHandled)
                                                                       : int32_t(kMsgResultNotHandled);
    };
    below->AddComponent(shield);
    m_deflectAnswerers.Enter(*below);
    sweep(true);
    EXPECT_FLOAT_EQ(Taken(below), 5.0f) << "deflected";
    EXPECT_EQ(m_owner->Played("sb_deflect"), 1);
    // The shield is still in place, yet the damage goes from 5 to 10, since a sweep that is not
    // deflectable ignores it.
    sweep(false);
    EXPECT_FLOAT_EQ(Taken(below), 10.0f);
}

TEST_F(ArmoryMeleeTest, ADirectHitDealsTheMeleeDamageAndTheExtraToItsTarget)
{
    KyEntity* target = Target(0.5f);
    MakeOwner("<armory/>");
    Step();
    KyEntityMessage direct(KyHash::Compute("Armory.GenerateDirectMeleeAttack"));
    // Names the target, the melee by the hash of its id, and the extra damage: 5 + 2.5 = 7.5 when
    // it lands.
    direct.SetArgument(KyArmoryMessage::tMeleeDirectAttackInfo{target->GetHandle(), KyHash::Compute("jab"), 2.5f});
    // The message counts as handled even though no hit follows, so the return value does not tell
    // whether damage was dealt; the health does.
    EXPECT_EQ(m_armory->HandleMessage(direct), kMsgResultHandled);
    // The owner has no hit volume and answers no receiver position: no hit.
    EXPECT_FLOAT_EQ(Taken(target), 0.0f);

    // An owner whose collision has a hit volume is hit from its centre.
    MakeOwner("<armory/>", "<collision serial='1'><body/><shapes><shape><category>playerhitvolume</category>"
                           "<volumetype>hit</volumetype><type>circle</type><radius>0.25</radius></shape></shapes>"
                           "</collision>");
    Step();
    EXPECT_EQ(m_armory->HandleMessage(direct), kMsgResultHandled);
    EXPECT_FLOAT_EQ(Taken(target), 7.5f);
    EXPECT_EQ(m_owner->Played("sb_jab"), 1);

    // An unknown melee or a gone target does nothing.
    direct.SetArgument(KyArmoryMessage::tMeleeDirectAttackInfo{target->GetHandle(), KyHash::Compute("kick"), 2.5f});
    m_armory->HandleMessage(direct);
    direct.SetArgument(KyArmoryMessage::tMeleeDirectAttackInfo{KyEntityHandle(), KyHash::Compute("jab"), 2.5f});
    m_armory->HandleMessage(direct);
    EXPECT_FLOAT_EQ(Taken(target), 7.5f);
}

TEST_F(ArmoryMeleeTest, APressDetonatesTheGunsProjectilesInsteadOfShootingUntilReleased)
{
    MakeOwner("<armory><gun>detonator</gun><attack>playerattackvolume</attack></armory>");
    // Without a live projectile of its own the press shoots.
    Shoot(1);
    EXPECT_EQ(m_armory->GetPendingShot(), 1u);
    Frame();
    ASSERT_EQ(m_armory->GetPendingShot(), 0u);
    // With a cooldown left, the next press might not shoot for that reason alone. Clearing it
    // makes the missing shot below the work of the detonation.
    m_armory->GetCurrentGun().SetCooldown(0.0f);
    // The projectile just fired has a detonate part: the next press sets it off.
    KyProjectileUtil::tShotInfo shot = KyCombatTest::DetonatingShot("detonator", m_entity->GetHandle(), 3.0f);
    const KyEntityHandle mine = KyProjectileUtil::CreateProjectile(shot, false);
    ASSERT_TRUE(mine.IsValid());
    Shoot(1);
    EXPECT_EQ(m_armory->GetPendingShot(), 0u) << "the detonation takes the place of the shot";
    EXPECT_TRUE(m_armory->IsDetonateBlockingShoot());
    // The detonation reaches the projectile as a posted message, so the queue has to be worked off
    // before the projectile can report that it exploded.
    KyEntityMgr::GetInstance()->ProcessPostedMsgs();
    EXPECT_TRUE(mine.Get()->GetComponent<KyProjectileDetonateComponent>()->HasExploded());
    Shoot(1);
    EXPECT_EQ(m_armory->GetPendingShot(), 0u) << "held back until the release";
    Shoot(4);
    EXPECT_FALSE(m_armory->IsDetonateBlockingShoot());
}

TEST_F(ArmoryMeleeTest, AFullChargePlaysTheGunsChargingSoundUntilTheChargeEnds)
{
    MakeOwner("<armory><gun>charger</gun><chargedsound>sb_charged</chargedsound></armory>");
    Shoot(1 | 2);
    // The held flag is sent again before each frame, as input would while the trigger stays down.
    for (int i = 0; i < 24; ++i)  // 0.4 s: still building up
    {
        Shoot(2);
        Frame();
    }
    EXPECT_TRUE(m_armory->IsCharging());
    EXPECT_TRUE(m_armory->GetChargeSound().IsEmpty());
    // 24 + 12 = 36 frames make 0.6 s, so the charge of 0.5 s is full for several frames. The count
    // of 1 below shows that the sound is not started anew in each of them.
    for (int i = 0; i < 12; ++i)
    {
        Shoot(2);
        Frame();
    }
    EXPECT_EQ(m_owner->Played("sb_charging"), 1) << "the gun's charging sound, once, while it plays";
    EXPECT_EQ(m_owner->Played("sb_charged"), 0);
    EXPECT_FALSE(m_armory->GetChargeSound().IsEmpty());
    Shoot(4);
    Frame();
    EXPECT_FALSE(m_armory->IsCharging());
    EXPECT_FLOAT_EQ(m_armory->GetChargeTime(), 0.0f);
    EXPECT_TRUE(m_armory->GetChargeSound().IsEmpty());
    EXPECT_TRUE(m_owner->m_playing.empty()) << "the charging sound stopped";

    // A gun without a charging sound plays the armory's "chargedsound".
    KyGunData plain = KyCombatTest::Weapons::Pistol();
    plain.id = "plaincharger";
    plain.chargeTime = 0.1f;
    plain.chargeTap = 0.05f;
    m_weapons.design.GetArmoryLibrary()->AddGunData(plain);
    KyEntityMessage change(KyHash::Compute("CharacterChangeWeapon"));
    change.SetArgument(static_cast<const char*>("plaincharger"));
    m_armory->HandleMessage(change);
    for (int i = 0; i < 12; ++i)
    {
        // 3 is the press together with the hold (1 | 2), sent once; later frames report the hold
        // alone. Twelve frames are 0.2 s, past this gun's 0.1 s charge.
        Shoot(i == 0 ? 3 : 2);
        Frame();
    }
    EXPECT_EQ(m_owner->Played("sb_charged"), 1);
}

TEST_F(ArmoryMeleeTest, AHeldPressureGunLoopsItsHeldSoundAndPlaysTheReleaseSound)
{
    MakeOwner("<armory><gun>hose</gun></armory>");
    Shoot(1 | 2);
    for (int i = 0; i < 10; ++i)
    {
        // The frame comes first so that it works on the press sent above; each hold sent after it
        // is then seen by the next frame.
        Frame();
        Shoot(2);
    }
    EXPECT_EQ(m_owner->Played("sb_hose_loop"), 1);
    EXPECT_FALSE(m_armory->GetShootHeldSound().IsEmpty());
    Shoot(4);
    Frame();
    EXPECT_TRUE(m_armory->GetShootHeldSound().IsEmpty());
    EXPECT_EQ(m_owner->Played("sb_hose_end"), 1);
    EXPECT_TRUE(m_owner->m_playing.count(1) == 0) << "the loop stopped";
}

TEST_F(ArmoryMeleeTest, TheAIHoldsAndEndsAListedGunAndSetsManualBeamAim)
{
    // The hose is only in the list and the pistol is in hand, so the track message has to find its
    // gun by id among the listed ones.
    MakeOwner("<armory><gun>pistol</gun><guns><gun>hose</gun></guns></armory>");
    KyEntityMessage track(KyHash::Compute("EnemyControlTrackHeld"));
    track.SetArgument(static_cast<const char*>("hose"));
    EXPECT_EQ(m_armory->HandleMessage(track), kMsgResultHandled);
    // A reference, not a copy: the flags are read from the armory's own gun both after the track
    // message and after the end message.
    const KyGun& hose = m_armory->GetGuns().front();
    EXPECT_TRUE(hose.m_pressureHold && hose.m_gunArmHold && hose.m_shotHold);
    // The end message carries no gun id and still lets go of all three holds.
    EXPECT_EQ(Send("EnemyControlEndBeamShoot"), kMsgResultHandled);
    EXPECT_FALSE(hose.m_pressureHold || hose.m_gunArmHold || hose.m_shotHold);

    KyEntityMessage manual(KyHash::Compute("BeamWeaponSetManualAimDir"));
    manual.SetArgument(true);
    m_armory->HandleMessage(manual);
    EXPECT_TRUE(m_armory->GetCurrentGun().m_beamManualAim);
    // Without a running beam an update is not taken.
    EXPECT_EQ(Send("BeamWeaponUpdate"), kMsgResultNotHandled);

    // The AI's plain shot becomes a melee when a target is in reach.
    Target(1.0f);
    MakeOwner("<armory><gun>pistol</gun><melee>jab</melee><attack>playerattackvolume</attack></armory>");
    Step();
    KyEntityMessage shoot(KyHash::Compute("EnemyControlShoot"));
    shoot.SetArgument(KyControlEnemyMessage::tShootData{});
    EXPECT_EQ(m_armory->HandleMessage(shoot), kMsgResultHandled);
    EXPECT_EQ(m_armory->GetMeleeState(), 1u);
    EXPECT_EQ(m_armory->GetPendingShot(), 0u);
    Send("ArmoryEndMeleeAttack");
    // The target is still in reach, so asking for a melee check alone starts the next attack, with
    // no shoot message before it.
    EXPECT_EQ(Send("EnemyControlCheckMelee"), kMsgResultHandled);
    EXPECT_EQ(m_armory->GetMeleeState(), 1u);
}

TEST_F(ArmoryMeleeTest, TheGunInHandIsShownAtCreationOnRequestAndWhenItChanges)
{
    KyGunData shown = KyCombatTest::Weapons::Pistol();
    shown.id = "shown";
    shown.weapondisplay.clip = "weapondisplay";
    shown.weapondisplay.exportclip = true;
    shown.weapondisplay.frame = 2;
    m_weapons.design.GetArmoryLibrary()->AddGunData(shown);
    MakeOwner("<armory><gun>shown</gun></armory>");
    // Exactly one message by the time MakeOwner() returns; the counts below build on it.
    ASSERT_EQ(m_owner->m_displays.size(), 1u);
    EXPECT_STREQ(m_owner->m_displays[0].attachmentName.CStr(), "weapondisplay");
    // The gun's exportclip arrives as useNamedClip, and its clip as the attachment name.
    EXPECT_EQ(m_owner->m_displays[0].useNamedClip, 1);
    EXPECT_EQ(m_owner->m_displays[0].frame, 2);
    EXPECT_EQ(Send("ArmoryRefreshGunDisplay"), kMsgResultHandled);
    EXPECT_EQ(m_owner->m_displays.size(), 2u);
    // A gun without a display sends nothing; an unknown id keeps the gun.
    KyEntityMessage change(KyHash::Compute("CharacterChangeWeapon"));
    change.SetArgument(static_cast<const char*>("nosuchgun"));
    m_armory->HandleMessage(change);
    EXPECT_STREQ(m_armory->GetCurrentGun().GetGunData().id.CStr(), "shown");
    change.SetArgument(static_cast<const char*>("pistol"));
    m_armory->HandleMessage(change);
    EXPECT_STREQ(m_armory->GetCurrentGun().GetGunData().id.CStr(), "pistol");
    // Still 2: neither the refused change nor the change to the pistol, which has no display, sent
    // anything.
    EXPECT_EQ(m_owner->m_displays.size(), 2u);
}

TEST_F(ArmoryMeleeTest, AFiredShotRaisesTheGunArmHeldOnlyForAHeldPressureGun)
{
    MakeOwner("<armory><gun>pistol</gun><guns><gun>hose</gun></guns></armory>");
    Shoot(1);
    // The arm follows the shot and not the trigger, and the shot waits for the post tick, so the
    // press alone must leave the count at 0.
    EXPECT_EQ(m_owner->Count("ActivateGunArm"), 0) << "not before the shot fires";
    Frame();
    EXPECT_EQ(m_owner->Count("ActivateGunArm"), 1);
    EXPECT_FALSE(m_owner->m_armRaised.back());
    KyEntityMessage change(KyHash::Compute("CharacterChangeWeapon"));
    change.SetArgument(static_cast<const char*>("hose"));
    m_armory->HandleMessage(change);
    Shoot(1 | 2);
    Frame();
    // One from the pistol and one from the hose. This has to hold before back() is read, or the
    // flag checked next would be the pistol's.
    ASSERT_EQ(m_owner->Count("ActivateGunArm"), 2);
    EXPECT_TRUE(m_owner->m_armRaised.back()) << "held while the trigger is";
}
