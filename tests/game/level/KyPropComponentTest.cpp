/*
 * Checks breakable props: which damage frame and sound belong to a health value, what a death sets
 * off, and how props are linked. The tests act on a prop through messages or
 * KyGameEntityUtils::InformDeath and read the outcome from a listener entity that counts what the
 * level is told. Authority decides much of it: a prop owned by a peer dies by the health the peer
 * sends, without the effects of a death of its own. The later fixtures extend the first, one with
 * an armory for death grenades and one with a chunk in which linked props are searched.
 */
#include "game/level/KyPropComponent.h"

#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/flow/KyGameComponentUtils.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyProjectileComponent.h"
#include "game/actors/KyProjectileUtil.h"
#include "game/data/KyGrenadeData.h"
#include "game/online/KyDamageMessage.h"
#include "game/level/KyLevelPlane.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyCombatTestSupport.h"
#include "tests/game/level/KyLevelTestSupport.h"

namespace
{
// With n frames the frame is trunc((n - 1) - (n - 1) * proportion) + 1, held to the last one. For
// 5 frames, 0.75 gives trunc(4 - 3) + 1 = 2, and -3 would give 17 without the limit.
TEST(KyPropFramesTest, DamageFramesAndTheirSounds)
{
    const float proportions[] = {1.0f, 0.75f, 0.5f, 0.25f, 0.0f};
    for (uint16_t i = 0; i < 5; ++i)
        EXPECT_EQ(KyPropComponent::DamageFrame(proportions[i], 5), i + 1) << proportions[i];
    EXPECT_EQ(KyPropComponent::DamageFrame(0.6f, 5), 2) << "trunc(4 - 2.4) + 1";
    EXPECT_EQ(KyPropComponent::DamageFrame(-3.0f, 5), 5) << "never past the last frame";

    KyPropComponent prop;
    prop.SetPropertyString(KyHash::Compute("damagesb0"), "crack");
    prop.SetPropertyString(KyHash::Compute("damagesb1"), "creak");
    // The sound goes by the frame that is left: from frame 1 it is damagesb0, from frame 2
    // damagesb1. Reaching the last frame asks for the death sound first and falls back to the bank
    // when none is set.
    EXPECT_STREQ(prop.FrameChangeSound(1, 5, 5).CStr(), "crack") << "no death sound set";
    prop.SetPropertyString(KyHash::Compute("deathsound"), "smash");
    EXPECT_STREQ(prop.FrameChangeSound(1, 5, 5).CStr(), "smash") << "straight to the last frame";
    EXPECT_STREQ(prop.FrameChangeSound(2, 3, 5).CStr(), "creak");
    EXPECT_STREQ(prop.FrameChangeSound(3, 3, 5).CStr(), "") << "no change, no sound";
    // Leaving frame 5 would need a fifth bank. This also shows that a change back to a lower frame
    // is handled.
    EXPECT_STREQ(prop.FrameChangeSound(5, 4, 5).CStr(), "") << "beyond the four damage banks";
}

// The common ground of the prop tests: registered component types, a listener on the level's side,
// and helpers to build a prop from XML and to send it a message with one number.
class PropTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
        // A listener for what the prop tells the level.
        auto* level = new KyEntity();
        auto* recorder = new KyEntityTest::RecordingComponent("level", 0);
        // Counts each message by its id and answers that it was handled, so the prop finds
        // somebody listening.
        recorder->m_onMessage = [this](KyEntityMessage& m) {
            ++m_heard[m.GetId()];
            return int32_t(kMsgResultHandled);
        };
        level->AddComponent(recorder);
        // The listener hears only these names. Heard gives 0 for any other name whatever the prop
        // sends, so a test for a new message has to add its name here.
        for (const char* name : {"QueryParticleManager", "Destructible.Spawn", "PlayerStatsPropDeathHappened",
                                 "InformDestructibleDeath"})
            Mgr()->SubscribeToMsg(level->GetHandle(), KyHash::Compute(name));
    }
    // Returns the prop and hands its entity out through the reference. The XML is read before the
    // component is initialized, so the prop starts with its settings in place.
    KyPropComponent* Make(const char* xml, KyEntity*& entity)
    {
        entity = new KyEntity();
        auto* prop = new KyPropComponent();
        tinyxml2::XMLDocument document;
        document.Parse(xml);
        prop->ReadXml(document.RootElement());
        entity->AddComponent(prop);
        entity->InitializeComponents();
        return prop;
    }
    // operator[] creates a missing count as 0, so a message that never came reads as zero.
    int Heard(const char* name) { return m_heard[KyHash::Compute(name)]; }
    int32_t Send(KyEntity* entity, const char* name, float value)
    {
        KyEntityMessage message{KyHash(name)};
        message.SetArgument(value);
        return Mgr()->SendMsg(entity->GetHandle(), message);
    }
    std::map<uint32_t, int> m_heard;
};

TEST_F(PropTest, APeerHealthOfZeroKillsWithoutEffectsAndBadValuesAreRefused)
{
    KyEntity* entity = nullptr;
    Make("<prop><deatheffect>boom</deatheffect><deathdestructible>planks</deathdestructible>"
         "<senddestructibledeath>true</senddestructibledeath></prop>",
         entity);
    // The prop does not belong to a peer yet, so a health of zero sent from outside must not kill
    // it.
    Send(entity, "HealthSetLevelEntityHealthProportion", 0.0f);
    EXPECT_EQ(Heard("PlayerStatsPropDeathHappened"), 0) << "only where a peer holds authority";
    entity->SetAuthorityState(kEntityAuthorityRemote);
    // None of these may be brought into range and used: -1 raised to 0 would be a kill.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), -1.0f, std::numeric_limits<float>::infinity()})
        Send(entity, "HealthSetLevelEntityHealthProportion", bad);
    EXPECT_EQ(Heard("PlayerStatsPropDeathHappened"), 0);
    // The kill is counted and reported to the level, but effect and destructible stay away,
    // although the XML names both.
    EXPECT_EQ(Send(entity, "HealthSetLevelEntityHealthProportion", 0.0f), kMsgResultHandled);
    EXPECT_EQ(Heard("PlayerStatsPropDeathHappened"), 1) << "killed";
    EXPECT_EQ(Heard("InformDestructibleDeath"), 1);
    EXPECT_EQ(Heard("QueryParticleManager"), 0) << "no death effect";
    EXPECT_EQ(Heard("Destructible.Spawn"), 0) << "no destructible";

    // A death of its own plays them.
    KyGameEntityUtils::InformDeath(entity->GetHandle(), KyEntityHandle(), 0, 0, nullptr, 0);
    EXPECT_EQ(Heard("QueryParticleManager"), 1);
    EXPECT_EQ(Heard("Destructible.Spawn"), 1);
}

// The damage a dying prop passes on to its death-forward list carries the
// name of the damage that killed it.
TEST_F(PropTest, DeathDamageForwardedCarriesTheKillingDamagesName)
{
    KyEntity* entity = nullptr;
    Make("<prop><forwarddeathdamage>5</forwarddeathdamage></prop>", entity);
    auto* target = new KyEntity();
    auto* receiver = new KyEntityTest::RecordingComponent("target", 0);
    uint32_t heardName = 0;
    float heardDamage = 0.0f;
    // The lambda writes to locals of the test, which works because the death is sent further down
    // in the same scope.
    receiver->m_onMessage = [&](KyEntityMessage& m) {
        if (m.GetId() != KyHash::Compute("DamageApplyDamage"))
            return int32_t(kMsgResultNotHandled);
        if (const auto* hit = m.GetPointerArgument<KyDamageMessage::tApplyDamageInfo>())
        {
            // The values are copied out at once, since the message carries only a pointer to the
            // damage.
            heardName = hit->attackName.GetValue();
            heardDamage = hit->damage;
        }
        return int32_t(kMsgResultHandled);
    };
    target->AddComponent(receiver);
    // Sets the list by hand in place of a search through a chunk.
    entity->GetComponent<KyPropComponent>()->SetDeathForwardList({target->GetHandle()});
    const uint32_t explosion = KyHash::Compute("explosion");
    // The hash goes in as the name of the killing damage and must come out in attackName, while
    // the amount comes from the prop's own forwarddeathdamage.
    KyGameEntityUtils::InformDeath(entity->GetHandle(), KyEntityHandle(), explosion, 0, nullptr, 0);
    EXPECT_EQ(heardName, explosion);
    EXPECT_FLOAT_EQ(heardDamage, 5.0f);
}

// Two props that forward to each other. Without a stop the first message would go round forever,
// so the mere return of Send is part of the check.
TEST_F(PropTest, ForwardingStopsAtACycleOfLinkedProps)
{
    KyEntity* a = nullptr;
    KyEntity* b = nullptr;
    KyPropComponent* first = Make("<prop><propid>left</propid></prop>", a);
    KyPropComponent* second = Make("<prop><propid>right</propid><jiggleonhit>true</jiggleonhit></prop>", b);
    first->SetForwardList({b->GetHandle()});
    second->SetForwardList({a->GetHandle()});
    // Sent to the first prop only; the second gets its 0.5 through the forward list.
    EXPECT_EQ(Send(a, "ForwardHealthChange", 0.5f), kMsgResultHandled);
    EXPECT_EQ(first->GetLastHealthProportion(), 0.5f);
    EXPECT_EQ(second->GetLastHealthProportion(), 0.5f);
    // Only the second prop has jiggleonhit, which shows that a forwarded change counts as a hit
    // there.
    EXPECT_FLOAT_EQ(second->GetJiggleTime(), 0.2f);
    second->Tick(0.05f);
    // The angle uses the jiggle time as it stood before this tick: sin(0.2) * 10 is about 1.99,
    // where the time after the tick, 0.15, would give about 1.49.
    EXPECT_NEAR(b->GetRotation(), std::sin(0.2) * 10.0, 1e-4);
    Send(a, "ForwardHealthChange", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(first->GetLastHealthProportion(), 0.5f) << "a value that is no number is refused";

    std::vector<KyEntityHandle> found;
    KyEntityMessage find(KyHash("FindPropsByPropId"));
    find.SetArgument<const char*>("right");
    // The result carries a pointer to the list, and a matching prop adds its own handle to it. One
    // message can therefore go to several props and gather all the matches.
    find.SetResult(&found);
    Mgr()->SendMsg(a->GetHandle(), find);
    Mgr()->SendMsg(b->GetHandle(), find);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].GetIndex(), b->GetHandle().GetIndex());
    // The list is not cleared, so a match would raise the size to 2.
    find.SetArgument<const char*>("Right");
    Mgr()->SendMsg(b->GetHandle(), find);
    EXPECT_EQ(found.size(), 1u) << "ids compare byte for byte";

    KyEntityMessage homing(KyHash("Weapon.IsInvalidHomingTarget"));
    // The question is whether the target is invalid, so handled means "do not home on this" and a
    // prop that can be homed on leaves the message unhandled.
    EXPECT_EQ(Mgr()->SendMsg(a->GetHandle(), homing), kMsgResultHandled) << "no homing target: invalid";
    first->SetPropertyString(KyHash::Compute("homingtarget"), "true");
    EXPECT_NE(Mgr()->SendMsg(a->GetHandle(), homing), kMsgResultHandled);
    KyStringFixed<64> text;
    EXPECT_FALSE(first->GetPropertyString(KyHash::Compute("alwayssendhurttoclient"), text));
}

// A prop that throws a grenade on its death, with the armory holding it.
class PropGrenadeTest : public PropTest
{
protected:
    void SetUp() override
    {
        // The grenade is added under the id that the tests name in deathgrenade; any other id
        // stays unknown to the armory.
        PropTest::SetUp();
        KyGrenadeData frag;
        frag.id = "frag";
        m_weapons.design.GetArmoryLibrary()->AddGrenadeData(frag);
    }
    KyCombatTest::Weapons m_weapons{KyCombatTest::Weapons::Pistol()};
};

// Four deaths follow, and only the first may throw: the prop's own death while it is owned here.
// The other three are a death and a health of zero under a peer's authority, and a grenade id that
// does not exist.
TEST_F(PropGrenadeTest, TheDeathGrenadeIsThrownOnlyWhereThePropIsOwnedAndNotOnAPeersKill)
{
    KyEntity* entity = nullptr;
    Make("<prop><deathgrenade>frag</deathgrenade></prop>", entity);
    entity->SetPosition(4.0f, 2.0f);
    // The count covers all live projectiles, so the test compares with the number before and not
    // with zero.
    const int32_t before = KyProjectileUtil::GetLiveProjectileCount();
    KyGameEntityUtils::InformDeath(entity->GetHandle(), KyEntityHandle(), 0, 0, nullptr, 0);
    ASSERT_EQ(KyProjectileUtil::GetLiveProjectileCount(), before + 1) << "thrown on its own death";

    // The grenade's shooter is the prop itself.
    bool shotByProp = false;
    // The thrown projectile is not handed back to the test, so it looks through all entity slots.
    // An empty slot gives null and is passed over.
    for (uint32_t i = 0; i < kSlots; ++i)
        if (KyEntity* any = KyEntityHandle::FromIndex(i).Get())
            if (const KyProjectileComponent* shot = any->GetComponent<KyProjectileComponent>())
                shotByProp = shotByProp || shot->GetShooter().GetIndex() == entity->GetHandle().GetIndex();
    EXPECT_TRUE(shotByProp);

    // A peer owns the prop: its copy waits for the shot's replication.
    entity->SetAuthorityState(kEntityAuthorityRemote);
    KyGameEntityUtils::InformDeath(entity->GetHandle(), KyEntityHandle(), 0, 0, nullptr, 0);
    Send(entity, "HealthSetLevelEntityHealthProportion", 0.0f);
    EXPECT_EQ(KyProjectileUtil::GetLiveProjectileCount(), before + 1);

    // A grenade the armory does not know throws nothing and breaks nothing.
    KyEntity* other = nullptr;
    Make("<prop><deathgrenade>dud</deathgrenade></prop>", other);
    KyGameEntityUtils::InformDeath(other->GetHandle(), KyEntityHandle(), 0, 0, nullptr, 0);
    EXPECT_EQ(KyProjectileUtil::GetLiveProjectileCount(), before + 1);
    // Two deaths through InformDeath and one through the peer's health for the first prop, and one
    // for the second: 3 + 1 = 4. The missing grenade keeps none of them from counting.
    EXPECT_EQ(Heard("PlayerStatsPropDeathHappened"), 4) << "every death counts";
}

// Linked props found in a chunk: props inside the graphic's box join the
// forward list, props whose graphic overlaps it the death-forward list; ids
// that find nothing are logged with the chunk and the graphic.
class PropLinkTest : public PropTest
{
protected:
    void SetUp() override
    {
        PropTest::SetUp();
        m_graphics = std::make_unique<KyLevelTest::ChunkGraphics>();
        m_chunk.chunkName = "alley";
    }
    // The chunk's entities are destroyed and its pointers let go before the base fixture shuts
    // down. The graphics go last, because the boxes were added for those entities.
    void TearDown() override
    {
        for (const KySmartPointer<KyLevelPrefabEntity>& entity : m_chunk.entities)
            entity->Destroy();
        m_chunk.entities.clear();
        EndFrame();
        PropTest::TearDown();
        m_graphics.reset();
    }
    // A prop of the chunk at (x, y) with a graphic of width x height.
    KyPropComponent* Place(const std::string& propXml, float x, float y, float width, float height, KyEntity*& made)
    {
        // The graphic is added before the components are initialized, and the entity then joins
        // the chunk, since FindAttachedProps looks only through the entities of the chunk it is
        // given.
        auto* entity = new KyLevelPrefabEntity();
        entity->SetPosition(x, y);
        m_graphics->AddBox(entity, width, height);
        auto* prop = new KyPropComponent();
        tinyxml2::XMLDocument document;
        document.Parse(propXml.c_str());
        prop->ReadXml(document.RootElement());
        entity->AddComponent(prop);
        entity->InitializeComponents();
        m_chunk.entities.push_back(KySmartPointer<KyLevelPrefabEntity>(entity));
        made = entity;
        return prop;
    }
    std::unique_ptr<KyLevelTest::ChunkGraphics> m_graphics;
    KyLevelChunkRecord m_chunk;
};

// Runs the search three times on the same prop: with one link missing, with all links found, and
// without a chunk. The log counts add up over the whole test, so an unchanged count means that
// nothing new was reported.
TEST_F(PropLinkTest, LinksAreFoundInTheChunkAndMissingOnesAreReported)
{
    KyEntity* sign = nullptr;
    KyEntity* lamp = nullptr;
    KyEntity* far = nullptr;
    // The numbered links need not be without gaps: forward link 1 and death link 0 are left out,
    // and the links after them are still searched.
    KyPropComponent* base = Place("<prop><propid>base</propid><forwardpropid0>lamp</forwardpropid0>"
                                  "<forwardpropid2>far</forwardpropid2><forwarddeathpropid1>far</forwarddeathpropid1>"
                                  "</prop>",
                                  0.0f, 0.0f, 2.0f, 2.0f, sign);
    Place("<prop><propid>lamp</propid></prop>", 2.5f, 1.0f, 1.0f, 1.0f, lamp);
    Place("<prop><propid>far</propid></prop>", 10.0f, 0.0f, 1.0f, 1.0f, far);

    base->FindAttachedProps(&m_chunk);
    ASSERT_EQ(base->GetForwardList().size(), 1u) << "within 0.75 of the box, border included";
    EXPECT_EQ(base->GetForwardList()[0].GetIndex(), lamp->GetHandle().GetIndex());
    EXPECT_TRUE(base->GetDeathForwardList().empty()) << "'far' lies away from the box";
    // 'far' is missing from both lists, but the forward list has found 'lamp' and so stays silent.
    // Only the empty death list is reported, which is why 'far' appears once and not twice.
    EXPECT_EQ(m_log.Count("Chunk 'alley' failed to find props in graphic"), 1) << "only the empty list";
    EXPECT_EQ(m_log.Count("  searched for prop id 'far'"), 1);
    EXPECT_EQ(m_log.Count("searched for prop id 'lamp'"), 0);

    // Moved to the left of the box, 'far' overlaps it: nothing more is reported.
    far->SetPosition(-1.5f, 0.0f);
    // Each search builds the lists anew. If it added to them, 'lamp' would now stand in the
    // forward list twice.
    base->FindAttachedProps(&m_chunk);
    ASSERT_EQ(base->GetDeathForwardList().size(), 1u);
    EXPECT_EQ(base->GetDeathForwardList()[0].GetIndex(), far->GetHandle().GetIndex());
    EXPECT_EQ(base->GetForwardList().size(), 1u) << "its position is still outside the grown box";
    EXPECT_EQ(m_log.Count("failed to find props"), 1);

    // A prop without links searches nothing and says nothing; no chunk, no lists.
    KyEntity* plain = nullptr;
    Place("<prop><propid>plain</propid></prop>", 0.0f, 0.0f, 2.0f, 2.0f, plain)->FindAttachedProps(&m_chunk);
    // A null chunk is allowed: it empties the lists found before and writes nothing to the log.
    base->FindAttachedProps(nullptr);
    EXPECT_TRUE(base->GetForwardList().empty());
    EXPECT_EQ(m_log.Count("failed to find props"), 1);
}
}  // namespace
