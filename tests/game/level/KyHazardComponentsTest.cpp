/*
 * Drives the hazard components from outside: each is built from XML on a new entity, then fed
 * contacts, ticks, messages or snapshots. Make keeps the newest entity and the read result in the
 * fixture, so checks on those two members concern the latest component built. Victims record the
 * damage messages that reach them in one shared list of hits.
 */
#include "game/level/KyHazardComponents.h"

#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyAABB.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "engine/entity/messages/KyHazardMessage.h"
#include "game/flow/KyGameComponentUtils.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{
class HazardTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
    }
    // Reads the XML before the component joins its entity and is initialized. The component is
    // returned even if reading failed, so a test of bad XML must look at m_readResult. Each call
    // overwrites m_entity and m_readResult.
    template <class T>
    T* Make(const char* xml, float x = 0.0f, float y = 0.0f)
    {
        m_entity = new KyEntity();
        m_entity->SetPosition(x, y);
        auto* component = new T();
        tinyxml2::XMLDocument document;
        document.Parse(xml);
        m_readResult = component->ReadXml(document.RootElement());
        m_entity->AddComponent(component);
        m_entity->InitializeComponents();
        return component;
    }
    // An entity that counts the damage it is dealt.
    KyEntity* Victim(float x)
    {
        auto* entity = new KyEntity();
        entity->SetPosition(x, 0.0f);
        auto* recorder = new KyEntityTest::RecordingComponent("v", 0);
        // The handler captures the index by value, so a recorded hit can be matched to its victim
        // without keeping the entity pointer.
        const int32_t index = entity->GetHandle().GetIndex();
        recorder->m_onMessage = [this, index](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("DamageApplyDamage"))
            {
                m_hits.push_back(index);
                return int32_t(kMsgResultHandled);
            }
            return int32_t(kMsgResultNotHandled);
        };
        entity->AddComponent(recorder);
        return entity;
    }
    KyEntity* m_entity = nullptr;
    bool m_readResult = false;
    std::vector<int32_t> m_hits;
    KyCapturingLogListener m_log;
};

TEST_F(HazardTest, AVictimIsHurtOncePerIntervalHoweverManyContacts)
{
    auto* hazard = Make<KyHazardComponent>("<hazard><damageamount>5</damageamount></hazard>", 10.0f);
    KyEntity* victim = Victim(0.0f);
    // The XML gives no interval, so 0.5 is the default.
    EXPECT_EQ(hazard->GetInterval(), 0.5f);
    hazard->OnContact(victim->GetHandle());
    hazard->OnContact(victim->GetHandle());  // two fixtures in one step
    hazard->OnPhysicsStep();
    EXPECT_EQ(m_hits.size(), 1u);
    hazard->Tick(0.3f);
    hazard->OnContact(victim->GetHandle());
    hazard->OnPhysicsStep();
    EXPECT_EQ(m_hits.size(), 1u) << "still cooling down";
    // 0.3 + 0.25 = 0.55 exceeds the interval of 0.5, and the expired entry is removed from the
    // list rather than left at zero.
    hazard->Tick(0.25f);
    EXPECT_TRUE(hazard->GetCooldowns().empty());
    hazard->OnContact(victim->GetHandle());
    hazard->OnPhysicsStep();
    EXPECT_EQ(m_hits.size(), 2u);

    // Disabled: the cooldowns go at the next tick and contacts are ignored.
    KyEntityMessage disable(KyHash("enableHazardComponent"));
    disable.SetArgument(false);
    EXPECT_EQ(Mgr()->SendMsg(m_entity->GetHandle(), disable), kMsgResultHandled);
    // The second hit has just started a new cooldown and this tick lasts zero seconds, so the list
    // can only empty because the component is disabled.
    hazard->Tick(0.0f);
    EXPECT_TRUE(hazard->GetCooldowns().empty());
    hazard->OnContact(victim->GetHandle());
    hazard->OnPhysicsStep();
    EXPECT_EQ(m_hits.size(), 2u);
}

TEST_F(HazardTest, TheNetworkHazardWritesItsRecordOnlyAsCreationData)
{
    auto* hazard = Make<KyHazardNetworkComponent>("<hazardnetwork/>");
    const KyHazardMessage::tConfigureInfo info{200.0f, 3, 77};
    KyEntityMessage configure(KyHash("Hazard.ConfigureHazard"));
    configure.SetArgument(&info);
    EXPECT_EQ(Mgr()->SendMsg(m_entity->GetHandle(), configure), kMsgResultHandled);
    KyMemoryOutputStream ignored;
    // The second argument decides whether anything is written: with 0 the call returns false and
    // leaves the stream empty, with 2 it writes the record.
    EXPECT_FALSE(hazard->ToSnapshot(ignored, 0));
    EXPECT_EQ(ignored.GetSize(), 0u);
    KyMemoryOutputStream out;
    ASSERT_TRUE(hazard->ToSnapshot(out, 2));
    // The record is three little-endian 16-bit values: angle times 256, template index, slot
    // index. 200 x 256 = 51200 does not fit a signed 16-bit value, hence the bytes FF 7F.
    const std::vector<uint8_t> bytes(out.GetData(), out.GetData() + out.GetSize());
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xFF, 0x7F, 3, 0, 77, 0})) << "200 x 256 clamps to 32767";

    // Read back on a peer: the manager hears of it through "Hazard.RegisterHazard".
    std::vector<KyHazardMessage::tConfigureInfo> registered;
    auto* manager = new KyEntity();
    auto* recorder = new KyEntityTest::RecordingComponent("m", 0);
    // Stores the record itself, since the message carries only a pointer to it.
    recorder->m_onMessage = [&](KyEntityMessage& m) {
        if (m.GetId() == KyHash::Compute("Hazard.RegisterHazard"))
            registered.push_back(*m.GetArgument<const KyHazardMessage::tConfigureInfo*>());
        return int32_t(kMsgResultHandled);
    };
    manager->AddComponent(recorder);
    // Must come before FromSnapshot, which sends the registration while it reads.
    Mgr()->SubscribeToMsg(manager->GetHandle(), KyHash::Compute("Hazard.RegisterHazard"));
    auto* peer = Make<KyHazardNetworkComponent>("<hazardnetwork/>");
    // Read as little-endian, 0x8000 is -32768, and divided by 256 gives the angle -128. The two
    // 0xFFFF fields become -1.
    const uint8_t none[] = {0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF};
    KyMemoryInputStream in(none, sizeof(none));
    ASSERT_TRUE(peer->FromSnapshot(in));
    EXPECT_EQ(peer->GetAngle(), -128.0f);
    EXPECT_EQ(peer->GetTemplateIndex(), -1);
    EXPECT_EQ(peer->GetSlotIndex(), -1) << "0xFFFF is no slot";
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].variation, -1);
    // A stream too short for the record makes the read fail.
    KyMemoryInputStream empty(nullptr, 0);
    EXPECT_FALSE(peer->FromSnapshot(empty));
}

TEST_F(HazardTest, HeightsComeFromTheSlotAndClearZonesFromTheirShape)
{
    // The second number is an extent, not a maximum: {1, 4} gives lifts from 1 to 5, and {2, 0}
    // always gives 2.
    const KyRandomRange range{1.0f, 4.0f};
    const float lift = KyHazardHeightComponent::LiftForSlot(range, 7);
    EXPECT_EQ(lift, KyHazardHeightComponent::LiftForSlot(range, 7)) << "same slot, same lift";
    EXPECT_NE(lift, KyHazardHeightComponent::LiftForSlot(range, 8));
    EXPECT_GE(lift, 1.0f);
    EXPECT_LE(lift, 5.0f);
    EXPECT_EQ(KyHazardHeightComponent::LiftForSlot({2.0f, 0.0f}, 7), 2.0f);

    Make<KyHazardHeightComponent>("<hazardheight><height><min>1</min><max>5</max></height></hazardheight>", 3.0f, 10.0f);
    const KyHazardMessage::tConfigureInfo info{0.0f, 0, 7};
    KyEntityMessage configure(KyHash("Hazard.ConfigureHazard"));
    configure.SetArgument(&info);
    EXPECT_EQ(Mgr()->SendMsg(m_entity->GetHandle(), configure), kMsgResultHandled);
    // min 1 and max 5 in the XML are the same range as {1, 4} above, so slot 7 gets the same lift.
    // It is subtracted from the starting y of 10.
    EXPECT_FLOAT_EQ(m_entity->GetPosition().y, 10.0f - lift);
    Make<KyHazardHeightComponent>("<hazardheight/>");
    EXPECT_FALSE(m_readResult);
    EXPECT_EQ(m_log.Count("Failed to find tag height"), 1);

    // "halfwidth" without "halfheight": the range is read instead; with neither, never off screen.
    auto* circle = Make<KyHazardClearZoneComponent>(
        "<hazardclearzone><zoneid>1</zoneid><halfwidth>2</halfwidth><range>4</range></hazardclearzone>", 18.5f);
    EXPECT_TRUE(circle->IsCircle());
    // The view ends at x = 17. At 18.5 the circle, reaching 4 / 2 = 2 units, starts at 16.5 and is
    // still on screen; at 19.5 it starts at 17.5 and is off.
    const Math::KyAABB view(0.0f, -5.0f, 17.0f, 5.0f);
    EXPECT_FALSE(circle->IsOffScreen(view)) << "within half the range of the view";
    m_entity->SetPosition(19.5f, 0.0f);
    EXPECT_TRUE(circle->IsOffScreen(view));
    // Here the half width counts in full: 18.5 - 2 = 16.5 lies inside the view, 19.5 - 2 = 17.5
    // outside.
    auto* box = Make<KyHazardClearZoneComponent>(
        "<hazardclearzone><zoneid>2</zoneid><halfwidth>2</halfwidth><halfheight>1</halfheight></hazardclearzone>",
        18.5f);
    EXPECT_TRUE(box->IsBox());
    EXPECT_FALSE(box->IsOffScreen(view)) << "overlapping by half a unit";
    m_entity->SetPosition(19.5f, 0.0f);
    EXPECT_TRUE(box->IsOffScreen(view));
    auto* inert = Make<KyHazardClearZoneComponent>("<hazardclearzone><zoneid>3</zoneid></hazardclearzone>", 500.0f);
    EXPECT_FALSE(inert->IsOffScreen(view));
    Make<KyHazardClearZoneComponent>("<hazardclearzone/>");
    EXPECT_FALSE(m_readResult);
}
}  // namespace
