/*
 * Drives health components through XML loading, entity messages, ticks and peer snapshots, then
 * checks the resulting health, the answers to life questions and the messages sent on to others.
 * Most tests share a fixture that builds a victim with 10 health, and listeners on the victim and
 * on a damage-number entity store what reaches them in fixture members. A hit is described by a
 * struct, sent through the entity manager to the victim, and judged by the returned result, the
 * health left and those records. The gore fixture extends this one with a creature that has a
 * lifeform and a utility entity that turns its death into decal requests. The base set-up has to
 * run first, because the later steps use the entities and the manager it prepares.
 */
#include "tests/game/KyHeavyGameHeaders.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "game/actors/KyCharacterStateMachineComponent.h"
#include "game/online/KyHealthUtils.h"
#include "game/data/KyGoreDamageRequestType.h"
#include "game/data/KyLifeformLibrary.h"
#include "game/level/KyGoreUtilityComponent.h"
#include "game/level/KySeparateDamageReceiverComponent.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/resource/storage/KyPreferencesTestSupport.h"

namespace
{
using KyEntityTest::RecordingComponent;

// Reads a "health" element into a fresh component.
KyHealthComponent* FromXml(const char* text)
{
    // The document dies when this function returns, so the component has to take its values during
    // ReadXml. EXPECT is used because the ASSERT macros only work in functions that return void.
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(text), tinyxml2::XML_SUCCESS);
    // The caller receives the raw pointer: tests that never attach the component delete it
    // themselves, the others hand it to an entity with AddComponent.
    auto* health = new KyHealthComponent();
    health->ReadXml(document.RootElement());
    return health;
}

// A victim with health, a listener on its own entity and an attacker, each a
// live entity; the damage-number manager is a subscriber that hands out ids.
class HealthTest : public KyEntityTest::EntityFixture
{
protected:
    // The health is added before the listener, and a later test asserts that the listener is the
    // last component. Changing the order of the AddComponent calls breaks that premise.
    void SetUp() override
    {
        EntityFixture::SetUp();
        m_victim = new KyEntity();
        m_health = FromXml("<health><maxhealth>10</maxhealth></health>");
        // The snapshot test expects this serial as the first byte written.
        m_health->SetSerial(3);
        m_victim->AddComponent(m_health);
        m_listener = new RecordingComponent("victim", 5);
        m_listener->m_onMessage = [this](KyEntityMessage& m) { return OnVictimMessage(m); };
        m_victim->AddComponent(m_listener);
        m_victim->InitializeComponents();

        m_attacker = new KyEntity();
        auto* attackerListener = new RecordingComponent("attacker", 0);
        m_attacker->AddComponent(attackerListener);

        m_numbers = new KyEntity();
        auto* manager = new RecordingComponent("numbers", 0);
        // Plays the damage-number manager: it stores the amount of a new number and writes back an
        // id equal to the count so far, so the first number gets 1. Updates are stored separately,
        // which lets a test tell a merged hit from a new number.
        manager->m_onMessage = [this](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("SpawnDamageNumber"))
            {
                m_spawned.push_back(KyDamageNumberMessageDefs::GetAmount(m));
                KyDamageNumberMessageDefs::SetSpawnedId(uint16_t(m_spawned.size()), m);
            }
            if (m.GetId() == KyHash::Compute("UpdateDamageNumber"))
                m_updated.push_back(KyDamageNumberMessageDefs::GetAmount(m));
            return int32_t(kMsgResultHandled);
        };
        m_numbers->AddComponent(manager);
        // The number messages are not addressed to this entity by the tests, so it has to
        // subscribe to each id to see them.
        Mgr()->SubscribeToMsg(m_numbers->GetHandle(), KyHash::Compute("SpawnDamageNumber"));
        Mgr()->SubscribeToMsg(m_numbers->GetHandle(), KyHash::Compute("UpdateDamageNumber"));
        Mgr()->SubscribeToMsg(m_numbers->GetHandle(), KyHash::Compute("InformDeath"));
    }

    // Answers the deflect question when a test has set an answer of 0 or more. Deaths are counted
    // but reported as not handled, so the listener observes the message without claiming it.
    int32_t OnVictimMessage(KyEntityMessage& m)
    {
        if (m.GetId() == KyHash::Compute("QueryDeflectChance") && m_deflectAnswer >= 0)
        {
            m.SetResult(m_deflectAnswer);
            return kMsgResultHandled;
        }
        if (m.GetId() == KyHash::Compute("InformDeath"))
            ++m_deaths;
        return kMsgResultNotHandled;
    }

    // Builds a plain shot at the fixture's victim, from the default attacker if none is given.
    // Tests that aim at another entity overwrite the victim field afterwards and send the message
    // themselves.
    KyDamageMessage::tApplyDamageInfo Hit(float damage, KyEntity* attacker = nullptr)
    {
        KyDamageMessage::tApplyDamageInfo info;
        info.victim = m_victim->GetHandle();
        info.attacker = attacker != nullptr ? attacker->GetHandle() : m_attacker->GetHandle();
        info.sourceType = kDamageSourceBasicShot;
        info.damage = damage;
        info.showDamageNumber = true;
        return info;
    }
    // The message carries a pointer to the caller's struct, so the struct must live until SendMsg
    // returns. The target is m_victim whatever info.victim says; the returned value tells whether
    // the hit was handled.
    int32_t Send(const KyDamageMessage::tApplyDamageInfo& info)
    {
        KyEntityMessage message(KyHash::Compute("DamageApplyDamage"));
        message.SetArgument(&info);
        return Mgr()->SendMsg(m_victim->GetHandle(), message);
    }
    // Hands the message straight to the component, bypassing the manager and the other components.
    // The first flag travels as the argument and the second in the result slot, which here serves
    // as a second input.
    void SendToHealth(const char* name, bool first, bool second)
    {
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument(first);
        message.SetResult(second);
        m_health->HandleMessage(message);
    }
    // Informs the health component directly by message, whereas the snapshot test sets the state
    // on the entity itself.
    void SetAuthority(int32_t state)
    {
        KyEntityMessage message(KyHash::Compute("InformAuthPeer"));
        message.SetArgument(state);
        m_health->HandleMessage(message);
    }

    KyEntity* m_victim = nullptr;
    KyEntity* m_attacker = nullptr;
    KyEntity* m_numbers = nullptr;
    KyHealthComponent* m_health = nullptr;
    RecordingComponent* m_listener = nullptr;
    // Negative means the listener leaves the deflect question unanswered; 0 is a real answer.
    int32_t m_deflectAnswer = -1;
    int32_t m_deaths = 0;
    std::vector<float> m_spawned;
    std::vector<float> m_updated;
};

TEST(HealthXmlTest, MaxHealthFormsAndBadValues)
{
    struct Case
    {
        const char* xml;
        float health;
        float maximum;
    };
    // Both ends of a range and the current health are checked separately. A bad maximum leaves
    // both values at 1, but a bad current health falls back to the maximum just read: maximum 10
    // with health "inf" gives 10 and 10. In the last row a lower end of 0 is enough to refuse the
    // range, though its upper end is 4.
    const Case cases[] = {
        {"<health><maxhealth><min>5</min><max>5</max></maxhealth></health>", 5.0f, 5.0f},
        {"<health><maxhealth>10</maxhealth></health>", 10.0f, 10.0f},
        {"<health><maxhealth>10</maxhealth><health>4</health></health>", 4.0f, 10.0f},
        // Bad values keep the defaults.
        {"<health><maxhealth>abc</maxhealth></health>", 1.0f, 1.0f},
        {"<health><maxhealth>-3</maxhealth></health>", 1.0f, 1.0f},
        {"<health><maxhealth>nan</maxhealth></health>", 1.0f, 1.0f},
        {"<health><maxhealth>10</maxhealth><health>inf</health></health>", 10.0f, 10.0f},
        {"<health><maxhealth>10</maxhealth><health>-2</health></health>", 10.0f, 10.0f},
        {"<health><maxhealth><min>0</min><max>4</max></maxhealth></health>", 1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        KyHealthComponent* health = FromXml(c.xml);
        EXPECT_FLOAT_EQ(health->GetHealth(), c.health) << c.xml;
        EXPECT_FLOAT_EQ(health->GetMaxHealth(), c.maximum) << c.xml;
        EXPECT_FLOAT_EQ(health->GetBaseMaxHealth(), c.maximum) << c.xml;
        delete health;
    }
}

TEST(HealthXmlTest, EqualRangeEndsDrawNothingAndDifferentOnesDrawOnce)
{
    // The random manager is a shared instance that other code may already have drawn from, so the
    // test compares against the count at this point and not against zero.
    KyRandNumManager* random = KyRandNumManager::GetInstance();
    const uint32_t before = random->GetDrawCount();
    delete FromXml("<health><maxhealth><min>5</min><max>5</max></maxhealth></health>");
    EXPECT_EQ(random->GetDrawCount(), before);
    // With ends 5 and 9 the maximum is unpredictable, so the test checks its bounds and that
    // exactly one number was drawn. The lower end stays readable as 5 whatever was drawn.
    KyHealthComponent* drawn = FromXml("<health><maxhealth><min>5</min><max>9</max></maxhealth></health>");
    EXPECT_EQ(random->GetDrawCount(), before + 1);
    EXPECT_GE(drawn->GetMaxHealth(), 5.0f);
    EXPECT_LE(drawn->GetMaxHealth(), 9.0f);
    EXPECT_FLOAT_EQ(drawn->GetMaxHealthMin(), 5.0f);
    delete drawn;
}

TEST(HealthXmlTest, ChunkArmourNeedsEveryTagAndReadsPercents)
{
    // There is a lower point and a time but no upper point, so the armour as a whole stays unset
    // and no half-filled armour results.
    KyHealthComponent* missing = FromXml(
        "<health><chunkarmor><min><health>10</health><armor>0</armor></min><time>1</time></chunkarmor></health>");
    EXPECT_FALSE(missing->GetChunkArmor().IsSet());
    delete missing;
    KyHealthComponent* full = FromXml("<health><maxhealth>100</maxhealth><chunkarmor><min><health>10</health>"
                                      "<armor>0</armor></min><max><health>30</health><armor>80</armor></max>"
                                      "<time>1</time></chunkarmor></health>");
    ASSERT_TRUE(full->GetChunkArmor().IsSet());
    // Below 10 % of the maximum nothing is blocked; from 30 % on, 80 %.
    EXPECT_FLOAT_EQ(full->GetChunkArmor().GetBlockFraction(5.0f, 100.0f), 0.0f);
    EXPECT_FLOAT_EQ(full->GetChunkArmor().GetBlockFraction(30.0f, 100.0f), 0.8f);
    // Between the two points the blocked share rises linearly: 20 of 100 is halfway from 10 % to
    // 30 %, so half of 80 % is blocked, which is 0.4.
    EXPECT_FLOAT_EQ(full->GetChunkArmor().GetBlockFraction(20.0f, 100.0f), 0.4f);
    delete full;
}

TEST_F(HealthTest, SetPropertyMaxHealthSetsAllFourAndRefusesText)
{
    // The property's hash is the argument and its text value sits in the result slot. The loop
    // below reuses this message and replaces just the text.
    KyEntityMessage set(KyHash::Compute("SetProperty"));
    set.SetArgument(KyHash::Compute("maxhealth"));
    set.SetResult<const char*>("7");
    EXPECT_EQ(m_health->HandleMessage(set), kMsgResultHandled);
    EXPECT_FLOAT_EQ(m_health->GetHealth(), 7.0f);
    EXPECT_FLOAT_EQ(m_health->GetMaxHealth(), 7.0f);
    EXPECT_FLOAT_EQ(m_health->GetMaxHealthMin(), 7.0f);
    EXPECT_FLOAT_EQ(m_health->GetBaseMaxHealth(), 7.0f);
    // A refused text must leave the 7 set above in place: words, negative numbers, not-a-number
    // and the empty string are all reported as not handled.
    for (const char* bad : {"seven", "-1", "nan", ""})
    {
        set.SetResult<const char*>(bad);
        EXPECT_EQ(m_health->HandleMessage(set), kMsgResultNotHandled) << bad;
        EXPECT_FLOAT_EQ(m_health->GetMaxHealth(), 7.0f) << bad;
    }
}

TEST_F(HealthTest, SnapshotLayoutAndSmallChangesStayQuiet)
{
    KyMemoryOutputStream out;
    ASSERT_TRUE(m_health->ToSnapshot(out, 0));
    const std::vector<uint8_t> bytes(out.GetData(), out.GetData() + out.GetSize());
    // One byte for the serial, one for the prediction flag, then two four-byte floats: 1 + 1 + 4 +
    // 4 = 10.
    ASSERT_EQ(bytes.size(), 10u);
    EXPECT_EQ(bytes[0], 3);  // serial
    EXPECT_EQ(bytes[1], 0);  // not predicting
    float health = 0.0f;
    float maximum = 0.0f;
    // The floats start at offsets 2 and 6, which are not multiples of four, so they are copied out
    // and not read through a cast pointer.
    std::memcpy(&health, &bytes[2], 4);
    std::memcpy(&maximum, &bytes[6], 4);
    EXPECT_FLOAT_EQ(health, 10.0f);
    EXPECT_FLOAT_EQ(maximum, 10.0f);

    // 10/64 = 0.156: a change of 0.15 writes nothing, 0.2 writes.
    m_health->SetHealth(9.85f);
    KyMemoryOutputStream quiet;
    EXPECT_FALSE(m_health->ToSnapshot(quiet, 1));
    EXPECT_EQ(quiet.GetSize(), 0u);
    // The difference is measured from the last value written, 10, and not from the 9.85 that was
    // skipped. Otherwise this step would count as 0.05 and stay quiet, and slow losses would never
    // reach the peers.
    m_health->SetHealth(9.8f);
    KyMemoryOutputStream loud;
    EXPECT_TRUE(m_health->ToSnapshot(loud, 1));
}

TEST_F(HealthTest, SnapshotFromAPeerIsRefusedWhenItBreaksTheRules)
{
    // Builds the nine bytes FromSnapshot reads here: a zero flag, then health at offset 1 and
    // maximum at offset 5, lowest byte first. There is no serial byte in front, unlike in the ten
    // bytes ToSnapshot writes.
    const auto apply = [this](float health, float maximum) {
        std::vector<uint8_t> bytes(9);
        bytes[0] = 0;
        const uint32_t h = std::bit_cast<uint32_t>(health);
        const uint32_t m = std::bit_cast<uint32_t>(maximum);
        for (int i = 0; i < 4; ++i)
        {
            bytes[1 + i] = uint8_t(h >> (8 * i));
            bytes[5 + i] = uint8_t(m >> (8 * i));
        }
        KyMemoryInputStream in(bytes.data(), uint32_t(bytes.size()));
        m_health->FromSnapshot(in);
    };
    // The authority is moved away before any snapshot is applied, so the values arrive as a peer's
    // state for an entity that is not decided locally.
    m_victim->SetAuthorityState(kEntityAuthorityRemote);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One bad field refuses the whole snapshot. In the pair 5 and 0 the health alone would be
    // acceptable, yet health must remain 10 and not become 5.
    for (auto [h, m] : {std::pair{nan, 10.0f}, {5.0f, nan}, {5.0f, 0.0f}, {5.0f, -4.0f},
                        {std::numeric_limits<float>::infinity(), 10.0f}})
    {
        apply(h, m);
        EXPECT_FLOAT_EQ(m_health->GetHealth(), 10.0f);
        EXPECT_FLOAT_EQ(m_health->GetMaxHealth(), 10.0f);
    }
    apply(50.0f, 20.0f);  // health above the maximum is clamped
    EXPECT_FLOAT_EQ(m_health->GetHealth(), 20.0f);
    apply(-3.0f, 0.5f);  // a maximum below 1 becomes 1, health at least 0
    EXPECT_FLOAT_EQ(m_health->GetMaxHealth(), 1.0f);
    EXPECT_FLOAT_EQ(m_health->GetHealth(), 0.0f);
}

TEST_F(HealthTest, DamageEqualToHealthKillsOnce)
{
    EXPECT_EQ(Send(Hit(4.0f)), kMsgResultHandled);
    EXPECT_FLOAT_EQ(m_health->GetHealth(), 6.0f);
    EXPECT_TRUE(KyHealthUtils::IsAlive(m_victim->GetHandle()));
    // 6 - 6 leaves exactly 0, and that already counts as dead; health need not fall below zero.
    EXPECT_EQ(Send(Hit(6.0f)), kMsgResultHandled);
    EXPECT_FLOAT_EQ(m_health->GetHealth(), 0.0f);
    EXPECT_TRUE(m_health->IsDead());
    EXPECT_EQ(m_deaths, 1);
    EXPECT_FALSE(KyHealthUtils::IsAlive(m_victim->GetHandle()));
    EXPECT_TRUE(KyHealthUtils::IsDead(m_victim->GetHandle()));
    // A dead victim takes nothing more.
    EXPECT_NE(Send(Hit(6.0f)), kMsgResultHandled);
    EXPECT_EQ(m_deaths, 1);
}

// The victim's listener comes after its health, so during the world tick the
// listener is the last component to see every question the victim is asked.
TEST_F(HealthTest, LifeQuestionsReadTheSameInAndOutOfTheWorldTick)
{
    const KyComponentBase* last = nullptr;
    for (KyComponentBase* component : m_victim->GetComponents())
        last = component;
    ASSERT_EQ(last, m_listener);
    const KyEntityHandle victim = m_victim->GetHandle();
    const KyEntityHandle noHealth = m_attacker->GetHandle();
    // The live pass has to come first, because the kill in the second pass is not undone.
    for (const bool dead : {false, true})
    {
        if (dead)
        {
            ASSERT_EQ(Send(Hit(10.0f)), kMsgResultHandled);
        }
        for (const bool inWorldTick : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "dead " << dead << " in world tick " << inWorldTick);
            // The tick flag is switched by hand around the questions and cleared at the end of the
            // pass, so the kill in the next pass is sent outside a world tick.
            Mgr()->SetInWorldTick(inWorldTick);
            EXPECT_EQ(KyHealthUtils::IsAlive(victim), !dead);
            EXPECT_EQ(KyHealthUtils::IsDead(victim), dead);
            EXPECT_EQ(KyHealthUtils::IsDead(*m_victim), dead);
            if (dead)
            {
                EXPECT_FALSE(KyHealthUtils::IsAliveAimTarget(victim));
            }
            // Nobody answers for an entity without health: neither alive nor dead.
            EXPECT_FALSE(KyHealthUtils::IsAlive(noHealth));
            EXPECT_FALSE(KyHealthUtils::IsDead(noHealth));
            EXPECT_FALSE(KyHealthUtils::IsAliveAimTarget(noHealth));
            Mgr()->SetInWorldTick(false);
        }
    }
}

// Hit queries ask every target they pass whether it lives: the question goes
// to the health alone, not through each of the entity's components; a proxy
// damage receiver on the entity still passes it on to its owner, whose answer
// stands as before.
TEST_F(HealthTest, LifeQuestionsGoToTheHealthAloneUnlessAReceiverPassesThemOn)
{
    const uint32_t questions[] = {KyHash::Compute("HealthIsAlive"), KyHash::Compute("HealthIsAliveAimTarget")};
    int32_t asked = 0;
    // Replaces the fixture's handler with one that counts life questions and then forwards to it,
    // so the listener's other answers stay the same.
    m_listener->m_onMessage = [&](KyEntityMessage& m) {
        for (const uint32_t id : questions)
            asked += m.GetId() == id ? 1 : 0;
        return OnVictimMessage(m);
    };
    EXPECT_TRUE(KyHealthUtils::IsAlive(m_victim->GetHandle()));
    EXPECT_TRUE(KyHealthUtils::IsAliveAimTarget(m_victim->GetHandle()));
    // Both questions were answered with yes, yet the listener on the same entity saw neither.
    EXPECT_EQ(asked, 0);

    // A dead owner behind a proxy on an entity whose own health is full.
    auto* owner = new KyEntity();
    auto* ownerHealth = FromXml("<health><maxhealth>10</maxhealth></health>");
    owner->AddComponent(ownerHealth);
    owner->InitializeComponents();
    // The hit is redirected to the owner and sent by hand, because Send would deliver it to the
    // fixture's victim.
    KyDamageMessage::tApplyDamageInfo kill = Hit(10.0f);
    kill.victim = owner->GetHandle();
    KyEntityMessage message(KyHash::Compute("DamageApplyDamage"));
    message.SetArgument(&kill);
    ASSERT_EQ(Mgr()->SendMsg(owner->GetHandle(), message), kMsgResultHandled);
    ASSERT_TRUE(KyHealthUtils::IsDead(owner->GetHandle()));
    // This entity's own health is a full 10, so reading it directly would say alive. The proxy
    // points to the dead owner, so the expected answers can only come from passing the question
    // on.
    auto* separate = new KyEntity();
    separate->AddComponent(FromXml("<health><maxhealth>10</maxhealth></health>"));
    auto* proxy = new KyProxyDamageReceiverComponent();
    proxy->SetTarget(owner->GetHandle());
    separate->AddComponent(proxy);
    separate->InitializeComponents();
    EXPECT_TRUE(KyHealthUtils::IsDead(separate->GetHandle()));
    EXPECT_FALSE(KyHealthUtils::IsAlive(separate->GetHandle()));
    EXPECT_FALSE(KyHealthUtils::IsAliveAimTarget(separate->GetHandle()));
}

// A health that takes the life questions alone is read without the message:
// every read (and the sweep's read of an entity it has found) gives what the
// message would answer, for a live, a dead, an inactive health and one that
// is no aim target.
TEST_F(HealthTest, LifeReadsWithoutTheMessageGiveTheMessagesAnswers)
{
    const struct
    {
        const char* what;
        bool aimTarget;
        bool active;
        bool dead;
    } cases[] = {
        {"live aim target", true, true, false},
        {"dead aim target", true, true, true},
        {"live, no aim target", false, true, false},
        {"inactive", true, false, false},
        {"inactive and dead", true, false, true},
    };
    // The argument starts as true and is read back after the send, so a dead entity's health has
    // to overwrite it with false. When nobody handles the message the value means nothing, and
    // callers combine it with the returned flag.
    const auto ask = [this](const KyEntityHandle& entity, const char* question, bool& answer) {
        KyEntityMessage message(KyHash::Compute(question));
        message.SetArgument(true);
        const bool handled = Mgr()->SendMsg(entity, message) == kMsgResultHandled;
        answer = message.GetArgument<bool>();
        return handled;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* entity = new KyEntity();
        auto* health = FromXml(c.aimTarget ? "<health><maxhealth>10</maxhealth></health>"
                                           : "<health><maxhealth>10</maxhealth><aimtarget>false</aimtarget></health>");
        entity->AddComponent(health);
        entity->InitializeComponents();
        const KyEntityHandle handle = entity->GetHandle();
        if (c.dead)
        {
            KyDamageMessage::tApplyDamageInfo kill = Hit(10.0f);
            kill.victim = handle;
            KyEntityMessage message(KyHash::Compute("DamageApplyDamage"));
            message.SetArgument(&kill);
            ASSERT_EQ(Mgr()->SendMsg(handle, message), kMsgResultHandled);
        }
        // Deactivation follows the kill, so the row "inactive and dead" really has lost its 10
        // health before it stops answering.
        health->SetActive(c.active);
        bool alive = false;
        const bool aliveAnswered = ask(handle, "HealthIsAlive", alive);
        bool target = false;
        const bool targetAnswered = ask(handle, "HealthIsAliveAimTarget", target);
        // Whether there is an answer depends on being active and not on being alive: a dead but
        // active health still replies. An inactive one therefore reads as neither alive nor dead
        // in the checks below.
        EXPECT_EQ(aliveAnswered, c.active);
        EXPECT_EQ(KyHealthUtils::IsAlive(handle), aliveAnswered && alive);
        EXPECT_EQ(KyHealthUtils::IsDead(handle), aliveAnswered && !alive);
        EXPECT_EQ(KyHealthUtils::IsDead(*entity, handle.GetIndex()), aliveAnswered && !alive);
        EXPECT_EQ(KyHealthUtils::IsAliveAimTarget(handle), targetAnswered && target);
        // Worked out from the table's own flags, so a mistake shared by the message and the direct
        // read would still show up.
        EXPECT_EQ(KyHealthUtils::IsAliveAimTarget(handle), c.active && c.aimTarget && !c.dead);
        entity->Destroy();
    }
}

// A component asking its own entity reads the answer, not the result alone: a
// dead entity's health answers too.
TEST_F(HealthTest, TheOwnersMachineReadsItsHealthsAnswer)
{
    auto* machine = new KyCharacterStateMachineComponent();
    m_victim->AddComponent(machine);
    EXPECT_TRUE(machine->QueryOwnerIsAlive());
    ASSERT_EQ(Send(Hit(10.0f)), kMsgResultHandled);
    EXPECT_FALSE(machine->QueryOwnerIsAlive());
}

TEST_F(HealthTest, PredictingPeerWithoutClaimStopsAtTheFloor)
{
    SetAuthority(kEntityAuthorityRemote);
    SendToHealth("SetNonAuthoritativePrediction", true, false);
    // The hit of 50 is five times the victim's health, so the remaining value comes from the floor
    // and not from the subtraction. No death is announced either.
    EXPECT_NE(Send(Hit(50.0f)), kMsgResultHandled);  // applied locally, not claimed
    EXPECT_FLOAT_EQ(m_health->GetHealth(), KyHealthComponent::kPredictedFloor);
    EXPECT_EQ(m_deaths, 0);

    // With the claim the prediction may kill.
    SendToHealth("SetNonAuthoritativePrediction", true, true);
    Send(Hit(50.0f));
    EXPECT_FLOAT_EQ(m_health->GetHealth(), 0.0f);
}

TEST_F(HealthTest, RemoteVictimWithoutPredictionOnlyShowsTheHit)
{
    SetAuthority(kEntityAuthorityRemote);
    EXPECT_NE(Send(Hit(3.0f)), kMsgResultHandled);
    EXPECT_FLOAT_EQ(m_health->GetHealth(), 10.0f);
    EXPECT_EQ(m_spawned.size(), 1u);  // the predicted number still shows
}

TEST_F(HealthTest, DeflectChanceAboveTwoHundredFiftyFiveDeflects)
{
    // 255 still lets the hit through and 256 is the first value that stops it. Health is put back
    // to 10 in each pass so that one pass's loss is not mistaken for the next one's.
    for (auto [answer, taken] : {std::pair{255, true}, {256, false}, {0, true}})
    {
        m_health->SetHealth(10.0f);
        m_deflectAnswer = answer;
        Send(Hit(1.0f));
        EXPECT_EQ(m_health->GetHealth() < 10.0f, taken) << answer;
    }
    // Unknown and death-impact sources are never deflected.
    m_health->SetHealth(10.0f);
    KyDamageMessage::tApplyDamageInfo impact = Hit(1.0f);
    impact.sourceType = kDamageSourceDeathImpact;
    Send(impact);
    EXPECT_FLOAT_EQ(m_health->GetHealth(), 9.0f);
}

TEST_F(HealthTest, AFifthAttackerIsNotRecorded)
{
    // Six hits of 1 leave the victim at 4 of its 10 health. It must stay alive throughout, since a
    // dead victim would take no further hits and the attacker list would prove nothing.
    std::vector<KyEntity*> attackers;
    for (int i = 0; i < 5; ++i)
    {
        attackers.push_back(new KyEntity());
        Send(Hit(1.0f, attackers.back()));
    }
    Send(Hit(1.0f, attackers[0]));  // known already
    // The list holds four handles in order of first hit. The fifth attacker is dropped without
    // pushing out an earlier one, and the repeat hit adds no second entry.
    ASSERT_EQ(m_health->GetAttackerCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m_health->GetAttacker(i), attackers[i]->GetHandle());
}

TEST_F(HealthTest, LifeStealIsAPercentOfTheDamageTheVictimCouldLose)
{
    // The start values tell failures apart: -1 means no heal message arrived, -2 that one arrived
    // without its info.
    float amount = -1.0f;
    int32_t source = -1;
    auto* stealer = new KyEntity();
    auto* recorder = new RecordingComponent("stealer", 0);
    recorder->m_onMessage = [&](KyEntityMessage& m) {
        if (m.GetId() == KyHash::Compute("Heal"))
        {
            const KyHealInfo* heal = m.GetPointerArgument<KyHealInfo>();
            source = m.GetResult<int32_t>();
            amount = heal != nullptr ? heal->amount : -2.0f;
        }
        return int32_t(kMsgResultNotHandled);
    };
    stealer->AddComponent(recorder);
    // With 4 health left, a hit of 10 can take just 4, so the heal is 2; counting the whole hit
    // would give 5.
    m_health->SetHealth(4.0f);
    KyDamageMessage::tApplyDamageInfo hit = Hit(10.0f, stealer);
    hit.lifesteal = 50.0f;
    Send(hit);
    EXPECT_EQ(source, 1);
    EXPECT_FLOAT_EQ(amount, 2.0f);  // 50 % of min(10, 4)
}

TEST_F(HealthTest, NumbersMergeWithinTheWindow)
{
    Send(Hit(1.0f));
    m_health->Tick(0.5f);
    Send(Hit(2.0f));
    EXPECT_EQ(m_spawned.size(), 1u);
    ASSERT_EQ(m_updated.size(), 1u);
    // The window runs from the first hit and is not extended by the merged one at 0.5 s. Counted
    // from that merge only 0.5 s would have passed, and this last hit would merge too.
    m_health->Tick(0.5f);  // 1.0 s since the number started
    Send(Hit(1.0f));
    EXPECT_EQ(m_spawned.size(), 2u);
}

TEST_F(HealthTest, ZeroDamageWithStatusAppliesOnlyTheStatus)
{
    KyDamageMessage::tApplyDamageInfo hit = Hit(0.0f);
    // Without damage or a status effect the hit has nothing to do and is not handled. Adding one
    // effect to the same struct makes it handled, still with no health lost and no number shown.
    EXPECT_NE(Send(hit), kMsgResultHandled);
    KyApplyStatusEffect effect;
    effect.type = "burn";
    effect.value = 1.0f;
    hit.statusEffects.push_back(effect);
    EXPECT_EQ(Send(hit), kMsgResultHandled);
    EXPECT_FLOAT_EQ(m_health->GetHealth(), 10.0f);
    EXPECT_TRUE(m_spawned.empty());
}

TEST_F(HealthTest, InvincibilityAndRestrictionsDropTheHit)
{
    KyDamageMessage::SetInvincibility(m_victim->GetHandle(), m_victim->GetHandle(), 1.0f);
    // A tick of zero length lets the component run once without any time passing from the
    // invincibility's duration.
    m_health->Tick(0.0f);
    Send(Hit(1.0f));
    EXPECT_FLOAT_EQ(m_health->GetHealth(), 10.0f);
    // Cleared so that the next dropped hit can only be due to the type restriction.
    KyDamageMessage::ClearInvincibility(m_victim->GetHandle(), m_victim->GetHandle());

    KyEntityMessage set(KyHash::Compute("SetProperty"));
    // The restriction is set by name: after "grenade" the plain shot is dropped, while a hit whose
    // source is a grenade takes 1 from the 10.
    set.SetArgument(KyHash::Compute("restricttotype"));
    set.SetResult<const char*>("grenade");
    m_health->HandleMessage(set);
    Send(Hit(1.0f));
    EXPECT_FLOAT_EQ(m_health->GetHealth(), 10.0f);
    KyDamageMessage::tApplyDamageInfo grenade = Hit(1.0f);
    grenade.sourceType = kDamageSourceGrenade;
    Send(grenade);
    EXPECT_FLOAT_EQ(m_health->GetHealth(), 9.0f);
}
}  // namespace

// A dying creature's gore: with gore on, its lifeform's gore item for the
// hit's gore type asks the decal utility for each chosen decal, on the item's
// rectangle around the creature and marked as gore.
namespace
{
// Adds to the inherited victim a separate creature with a lifeform, and a utility entity holding
// both the gore component and the recorder for its decal requests.
class HealthGoreTest : public HealthTest
{
protected:
    // Keeps its own copies of the message's data, including the name's text, so the test can
    // inspect a request after the send has finished.
    struct Decal
    {
        KyBounds2D area;
        std::string name;
        bool gore = false;
    };

    void SetUp() override
    {
        HealthTest::SetUp();
        KyLifeformTemplate grunt;
        grunt.id = "grunt";
        KyLifeformTemplate::tGoreItem blood;
        KyLifeformTemplate::tGoreItemDecal splat;
        splat.decalName = "blood_small";
        splat.minOffset = Math::KyVector2(-0.5f, -1.0f);
        splat.maxOffset = Math::KyVector2(0.5f, 0.25f);
        blood.decals.push_back(splat);
        KyLifeformTemplate::tGoreItemDecal never;
        never.decalName = "blood_never";
        never.chance = 0.0f;
        blood.decals.push_back(never);
        // The same bit 0x04 has to appear in the gore item, in the death event's flags and in the
        // hit's gore types; a hit with another bit yields no decal.
        grunt.AddGoreItem(0x04, blood);
        m_lifeforms.AddTemplate(grunt);
        // These flags are set through the class and not on an object, so they outlast the fixture
        // unless TearDown resets them.
        KyGoreDamageRequestType::SetEventFlags(KyGoreDamageRequestType::kGoreEventOnDeath, KyGoreFlags(0x04));

        m_utility = new KyEntity();
        m_gore = new KyGoreUtilityComponent();
        m_utility->AddComponent(m_gore);
        auto* decals = new RecordingComponent("decals", 0);
        // Messages that carry no decal data give null and are skipped. A missing name is stored as
        // empty text, because a std::string must not be built from null.
        decals->m_onMessage = [this](KyEntityMessage& m) {
            if (const KyDecalMessageDefs::MessageData* data = KyDecalMessageDefs::GetMessageData(m))
                m_decals.push_back({data->area, data->decalName != nullptr ? data->decalName : "", data->flag});
            return int32_t(kMsgResultHandled);
        };
        m_utility->AddComponent(decals);
        m_utility->InitializeComponents();
        // The gore component gets addresses of fixture members, which live on until after
        // TearDown. Tests rely on this link to switch gore off later by changing the preference.
        m_gore->Configure(&m_preferences, &m_lifeforms);
        m_preferences.GetSharedPreferences().m_gore = 1;
        Mgr()->SubscribeToMsg(m_utility->GetHandle(), KyHash::Compute("CreateDecal"));

        m_creature = new KyEntity();
        // The lifeform text has to equal the id of the template added above, as that is how the
        // creature's gore item is found.
        m_creature->AddComponent(FromXml("<health><maxhealth>10</maxhealth><lifeform>grunt</lifeform></health>"));
        m_creature->InitializeComponents();
        m_creature->SetPosition(5.0f, 3.0f);
    }
    void TearDown() override
    {
        KyGoreDamageRequestType::ResetEventFlags();
        HealthTest::TearDown();
    }
    // 20 damage against 10 health makes one hit enough. The message goes to the creature directly,
    // since Send always targets the fixture's victim.
    void Kill(uint8_t goreTypes)
    {
        KyDamageMessage::tApplyDamageInfo info = Hit(20.0f);
        info.victim = m_creature->GetHandle();
        info.goreTypes = goreTypes;
        KyEntityMessage message(KyHash::Compute("DamageApplyDamage"));
        message.SetArgument(&info);
        Mgr()->SendMsg(m_creature->GetHandle(), message);
    }

    KyLifeformLibrary m_lifeforms;
    KyGamePreferencesManager m_preferences;
    KyEntity* m_utility = nullptr;
    KyGoreUtilityComponent* m_gore = nullptr;
    KyEntity* m_creature = nullptr;
    std::vector<Decal> m_decals;
};

TEST_F(HealthGoreTest, ADeathWithGoreAsksForTheGoreItemsDecalsAroundTheCreature)
{
    Kill(0x04);
    // Has to be an ASSERT, because the lines below read element 0.
    ASSERT_EQ(m_decals.size(), 1u) << "the decal whose chance is 0 is never chosen";
    EXPECT_EQ(m_decals[0].name, "blood_small");
    EXPECT_TRUE(m_decals[0].gore);
    EXPECT_TRUE(m_decals[0].area.m_valid);
    // The offsets are added to the creature's position (5, 3): 5 - 0.5 = 4.5 and 5 + 0.5 = 5.5
    // across, 3 - 1 = 2 and 3 + 0.25 = 3.25 down. The top is the smaller value, so y grows
    // downwards.
    EXPECT_FLOAT_EQ(m_decals[0].area.m_left, 4.5f);
    EXPECT_FLOAT_EQ(m_decals[0].area.m_right, 5.5f);
    EXPECT_FLOAT_EQ(m_decals[0].area.m_top, 2.0f);
    EXPECT_FLOAT_EQ(m_decals[0].area.m_bottom, 3.25f);
}

TEST_F(HealthGoreTest, NoDecalWithoutGoreOrForAnotherGoreType)
{
    m_preferences.GetSharedPreferences().m_gore = 0;
    Kill(0x04);
    EXPECT_TRUE(m_decals.empty()) << "gore is off";
    m_preferences.GetSharedPreferences().m_gore = 1;
    // The first creature is already dead and would take no second hit, so the other gore type
    // needs a fresh one with the same lifeform.
    KyEntity* other = new KyEntity();
    other->AddComponent(FromXml("<health><maxhealth>10</maxhealth><lifeform>grunt</lifeform></health>"));
    other->InitializeComponents();
    KyDamageMessage::tApplyDamageInfo info = Hit(20.0f);
    info.victim = other->GetHandle();
    info.goreTypes = 0x08;  // not a type of the death event
    KyEntityMessage message(KyHash::Compute("DamageApplyDamage"));
    message.SetArgument(&info);
    Mgr()->SendMsg(other->GetHandle(), message);
    // The list is never cleared in between, so it being empty here covers both deaths.
    EXPECT_TRUE(m_decals.empty());
}
}  // namespace
