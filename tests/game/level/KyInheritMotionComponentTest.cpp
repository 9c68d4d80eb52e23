/*
 * Checks how riders take over the motion of what they stand on, along chains of carriers, between
 * machines and through snapshots. One message tells a rider its carrier, and the two then hold
 * matching links: the rider knows its carrier, the carrier lists its travelers.
 * UpdateTravelerMovement afterwards turns these links into velocities or positions, so boarding
 * has to come first. Local changes are reported to the session, where the fixture puts a recorder,
 * while changes that came from a peer are not sent on.
 */
#include "game/level/KyInheritMotionComponent.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "engine/entity/messages/KyInheritMotionMessage.h"
#include "game/online/KyGameServices.h"
#include "tests/game/online/KyReplicationTestSupport.h"  // the session replication manager
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"

namespace
{
// Writes down the carrier-set and carrier-cleared messages handed to the session.
class ImRecordingReplication : public KyGameSessionReplicationManager
{
public:
    void SendForwarded(const KyReplicationForward& f) override { m_sent.push_back(f); }
    std::vector<KyReplicationForward> m_sent;
};

class InheritMotionTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        KyComponentFactory::RegisterCreateFunction("inheritmotion", &KyInheritMotionComponent::Create);
        KyComponentFactory::RegisterCloneFunction("inheritmotion", &KyInheritMotionComponent::Clone);
        // Snapshots name a carrier by its network id, so every rider gets one, and the range must
        // exist before Rider asks for an id from it.
        Mgr()->AddNetworkIdRange("DynamicEntities", 5001, 10000);
        KyGameServices::Get().m_replicationManager = &m_replication;
    }
    void TearDown() override
    {
        // The services hold a plain pointer to a member of this fixture, so it is withdrawn before
        // that member dies.
        KyGameServices::Get().m_replicationManager = nullptr;
        ComponentCollisionFixture::TearDown();
    }
    static KyEntityMgr* Mgr() { return KyEntityMgr::GetInstance(); }
    // A dynamic body (free to turn unless fixed) with an inherit-motion component of the role.
    KyEntity* Rider(const Math::KyVector2& at, const char* role, bool fixRotation = true)
    {
        const std::string xml = std::string("<collision serial='1'><body><dynamic>true</dynamic><fixrotation>") +
                                (fixRotation ? "true" : "false") +
                                "</fixrotation><allowsleep>false</allowsleep></body><shapes><shape><type>circle</type>"
                                "<radius>0.25</radius><category>playercollide</category></shape></shapes></collision>"
                                "<inheritmotion serial='2'>" + role + "</inheritmotion>";
        KyEntity* entity = Build(xml, at);
        Mgr()->SetEntityNetworkIdInRange("DynamicEntities", entity, 5001 + int32_t(m_entities.size()));
        return entity;
    }
    static KyInheritMotionComponent* Im(KyEntity* e) { return e->GetComponent<KyInheritMotionComponent>(); }
    static int32_t Board(KyEntity* traveler, KyEntity* carrier)
    {
        // No carrier is sent as a null handle, which takes the traveler off. The message points at
        // this local, so it has to be handled before Board returns.
        const KyEntityHandle handle = carrier != nullptr ? carrier->GetHandle() : KyEntityHandle();
        KyEntityMessage message(0u);
        return Mgr()->SendMsg(traveler->GetHandle(), KyInheritMotionMessage::MakeSetCarrier(message, &handle));
    }
    static int32_t SetTraveler(KyEntity* carrier, const KyEntityHandle& traveler, bool add)
    {
        KyEntityMessage message(KyHash::Compute("InheritMotion.SetTraveler"));
        message.SetArgument(traveler);
        // The result field carries the add or remove flag in; the answer comes back as SendMsg's
        // return value.
        message.SetResult(add);
        return Mgr()->SendMsg(carrier->GetHandle(), message);
    }

    ImRecordingReplication m_replication;
};

TEST_F(InheritMotionTest, RolesComeFromTheTwoFlags)
{
    struct Case
    {
        const char* xml;
        int32_t role;
    };
    // Role 0 is a carrier, 1 a traveler and 2 both. Role 0 is also what remains when neither flag
    // is true, so setting both to false does not switch the component off.
    const Case cases[] = {{"", 0},
                          {"<carrier>true</carrier>", 0},
                          {"<traveler>true</traveler>", 1},
                          {"<carrier>true</carrier><traveler>true</traveler>", 2},
                          {"<carrier>false</carrier><traveler>false</traveler>", 0}};
    for (const Case& c : cases)
    {
        KyEntity* e = Rider({}, c.xml);
        SCOPED_TRACE(c.xml);
        EXPECT_EQ(Im(e)->GetRole(), c.role);
        // The clone belongs to no entity, so the test has to free it.
        std::unique_ptr<KyComponentBase> copy(KyInheritMotionComponent::Clone(Im(e)));
        EXPECT_EQ(static_cast<KyInheritMotionComponent*>(copy.get())->GetRole(), c.role);
    }
}

TEST_F(InheritMotionTest, AFifthTravelerIsRefusedAndRemovalMovesTheLastIntoTheGap)
{
    KyEntity* carrier = Rider({}, "<carrier>true</carrier>");
    std::vector<KyEntity*> riders;
    for (int32_t i = 0; i < 5; ++i)
        riders.push_back(Rider({float(i), 2.0f}, "<traveler>true</traveler>"));
    EXPECT_EQ(SetTraveler(carrier, riders[0]->GetHandle(), true), kMsgResultHandled);
    EXPECT_EQ(SetTraveler(carrier, riders[0]->GetHandle(), true), kMsgResultHandled);  // not twice
    EXPECT_EQ(Im(carrier)->GetTravelerCount(), 1u);
    for (int32_t i = 1; i < 4; ++i)
        EXPECT_EQ(SetTraveler(carrier, riders[i]->GetHandle(), true), kMsgResultHandled);
    // The component refuses with 0, so no component of the entity handled it.
    EXPECT_EQ(SetTraveler(carrier, riders[4]->GetHandle(), true), kMsgResultNotHandled);
    EXPECT_EQ(Im(carrier)->GetTravelerCount(), 4u);
    EXPECT_EQ(SetTraveler(carrier, KyEntityHandle(), true), kMsgResultNotHandled);

    // Taking index 1 out of riders 0, 1, 2, 3 moves the last into the gap and leaves 0, 3, 2. The
    // order is not kept, so an index read before a removal may name another rider afterwards.
    EXPECT_EQ(SetTraveler(carrier, riders[1]->GetHandle(), false), kMsgResultHandled);
    EXPECT_EQ(Im(carrier)->GetTravelerCount(), 3u);
    EXPECT_EQ(Im(carrier)->GetTraveler(1), riders[3]->GetHandle());
    // The fifth rider was refused above, so it is not in the list. Removing it still counts as
    // handled and changes nothing.
    EXPECT_EQ(SetTraveler(carrier, riders[4]->GetHandle(), false), kMsgResultHandled);
    EXPECT_EQ(Im(carrier)->GetTravelerCount(), 3u);

    std::vector<KyEntityHandle> list;
    KyEntityMessage query(0u);
    Mgr()->SendMsg(carrier->GetHandle(), KyInheritMotionMessage::MakeQueryTravelerList(query, &list));
    EXPECT_EQ(list, (std::vector<KyEntityHandle>{riders[0]->GetHandle(), riders[3]->GetHandle(),
                                                  riders[2]->GetHandle()}));
}

TEST_F(InheritMotionTest, TheHeadOfAChainDrivesEveryRiderWithItsSpin)
{
    // The platform alone is free to turn, so the spin in this chain comes from its head.
    KyEntity* platform = Rider({0.0f, 0.0f}, "<carrier>true</carrier>", false);
    KyEntity* middle = Rider({2.0f, 0.0f}, "<carrier>true</carrier><traveler>true</traveler>");
    KyEntity* top = Rider({2.0f, -1.0f}, "<traveler>true</traveler>");
    ASSERT_EQ(Board(middle, platform), kMsgResultHandled);
    ASSERT_EQ(Board(top, middle), kMsgResultHandled);
    EXPECT_EQ(Im(middle)->GetCarrier(), platform->GetHandle());
    EXPECT_EQ(KyInheritMotionMessage::QueryCarrier(top->GetHandle()), middle->GetHandle());
    EXPECT_TRUE(CollisionOf(top)->IsTravellingByInheritedMotion());

    const float w = 3.0f;
    CollisionOf(platform)->SetLinearVelocity(1.0f, 0.5f);
    CollisionOf(platform)->SetAngularVelocity(w);
    // One call serves the whole chain from its head down. The middle rider must have its new
    // velocity before the top one takes it over, or the top would lag behind by a step.
    KyInheritMotionMessage::UpdateTravelerMovement();

    // The spin's part is the way the offset turns in one step of 1/60 s, expressed as a velocity.
    // At 3 rad/s that is 0.05 rad, so the end of a 2-unit offset moves about 0.1 units, or 6 units
    // a second. It is a chord and not the tangent, which adds a pull inward of about 0.15.
    Math::KyVector2 d(2.0f, 0.0f);
    Math::KyVector2 turned = d;
    turned.RotateRadians(w / 60.0f);
    const Math::KyVector2 expected = Math::KyVector2(1.0f, 0.5f) + (turned - d) * 60.0f;
    const Math::KyVector2 got = CollisionOf(middle)->GetLinearVelocity();
    EXPECT_NEAR(got.x, expected.x, 1e-4f);
    EXPECT_NEAR(got.y, expected.y, 1e-4f);
    // The rider on the rider takes the middle one's new velocity (it does not spin).
    EXPECT_NEAR(CollisionOf(top)->GetLinearVelocity().x, expected.x, 1e-4f);
    EXPECT_NEAR(CollisionOf(top)->GetLinearVelocity().y, expected.y, 1e-4f);

    // No tangential part at or below 1e-6 rad/s.
    EXPECT_EQ(KyInheritMotionComponent::TangentialVelocity(d, 1e-6f), Math::KyVector2());
    EXPECT_NE(KyInheritMotionComponent::TangentialVelocity(d, 2e-6f), Math::KyVector2());
}

TEST_F(InheritMotionTest, LocalChangesGoToThePeersAsMessages91And92)
{
    KyEntity* platform = Rider({0.0f, 0.0f}, "<carrier>true</carrier>");
    KyEntity* rider = Rider({1.5f, -2.0f}, "<traveler>true</traveler>");
    Board(rider, platform);
    Board(rider, platform);  // the same carrier: nothing more
    ASSERT_EQ(m_replication.m_sent.size(), 1u);
    EXPECT_EQ(m_replication.m_sent[0].messageType, 91);
    EXPECT_EQ(m_replication.m_sent[0].other, platform->GetHandle());
    EXPECT_FLOAT_EQ(m_replication.m_sent[0].position.x, 1.5f);
    EXPECT_FLOAT_EQ(m_replication.m_sent[0].position.y, -2.0f);

    Board(rider, nullptr);
    ASSERT_EQ(m_replication.m_sent.size(), 2u);
    EXPECT_EQ(m_replication.m_sent[1].messageType, 92);
    // The clearing message names the carrier that was left, not the null one that replaces it.
    EXPECT_EQ(m_replication.m_sent[1].other, platform->GetHandle());
    EXPECT_EQ(Im(platform)->GetTravelerCount(), 0u);
    EXPECT_FALSE(CollisionOf(rider)->IsTravellingByInheritedMotion());

    // A carrier that goes tells its riders, which tell the peers.
    Board(rider, platform);
    // Destroying the carrier has to undo the link from its side, or the rider would keep a handle
    // to an entity that is gone. Index 0 is the null handle.
    platform->Destroy();
    EXPECT_EQ(Im(rider)->GetCarrier().GetIndex(), 0);
    EXPECT_EQ(m_replication.m_sent.back().messageType, 92);
}

TEST_F(InheritMotionTest, ARemoteRiderFollowsItsPeersCarrierAndRefusesBadOffsets)
{
    KyEntity* platform = Rider({4.0f, 0.0f}, "<carrier>true</carrier>");
    KyEntity* rider = Rider({0.0f, 0.0f}, "<traveler>true</traveler>");
    // A remote rider obeys its owner's machine. Its changes are stored but not sent on, as the
    // empty m_sent below shows, or the machines would echo each other.
    rider->SetAuthorityState(kEntityAuthorityRemote);
    KyInheritMotionMessage::RemoteChangeCarrier(rider->GetHandle(), platform->GetHandle(), {0.5f, -1.0f});
    EXPECT_EQ(Im(rider)->GetCarrier(), platform->GetHandle());
    EXPECT_EQ(Im(rider)->GetOffset(), Math::KyVector2(0.5f, -1.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    KyInheritMotionMessage::RemoteChangeCarrier(rider->GetHandle(), platform->GetHandle(), {nan, 0.0f});
    EXPECT_EQ(Im(rider)->GetOffset(), Math::KyVector2(0.5f, -1.0f));

    // Every step the remote rider is put back where its owner says it stands.
    KyInheritMotionMessage::UpdateTravelerMovement();
    // The carrier's place plus the stored offset gives 4 + 0.5 and 0 - 1. The refused offset has
    // left no trace in it.
    EXPECT_FLOAT_EQ(rider->GetPosition().x, 4.5f);
    EXPECT_FLOAT_EQ(rider->GetPosition().y, -1.0f);
    EXPECT_TRUE(m_replication.m_sent.empty());

    // Without an offset the same call means leaving the carrier it names, and both sides of the
    // link are cleared.
    KyInheritMotionMessage::RemoteChangeCarrier(rider->GetHandle(), platform->GetHandle());
    EXPECT_EQ(Im(rider)->GetCarrier().GetIndex(), 0);
    EXPECT_EQ(Im(platform)->GetTravelerCount(), 0u);
}

TEST_F(InheritMotionTest, SnapshotCarriesTheCarriersNetworkIdAndOffset)
{
    KyEntity* platform = Rider({1.0f, 1.0f}, "<carrier>true</carrier>");
    KyEntity* rider = Rider({3.0f, 0.5f}, "<traveler>true</traveler>");
    KyMemoryOutputStream none;
    EXPECT_FALSE(Im(rider)->ToSnapshot(none, 0));
    Board(rider, platform);
    KyMemoryOutputStream out;
    ASSERT_TRUE(Im(rider)->ToSnapshot(out, 0));
    // One leading byte, four for the carrier's network id and four for each part of the offset
    // make 13, low byte first. The check below reads two bytes of the id, which is enough as the
    // range ends at 10000.
    ASSERT_EQ(out.GetSize(), 13u);
    const std::vector<uint8_t> bytes(out.GetData(), out.GetData() + out.GetSize());
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[1] | bytes[2] << 8, platform->GetHandle().GetNetworkId());
    // The offset is the rider's place minus the carrier's: 3 - 1 = 2 here, and 0.5 - 1 = -0.5 for
    // y.
    EXPECT_EQ(bytes[5] | bytes[6] << 8 | bytes[7] << 16 | uint32_t(bytes[8]) << 24, std::bit_cast<uint32_t>(2.0f));

    KyEntity* copy = Rider({0.0f, 0.0f}, "<traveler>true</traveler>");
    // Reading starts behind the leading byte, so FromSnapshot gets just the 12 bytes that follow
    // it.
    KyMemoryInputStream in(bytes.data() + 1, 12);
    EXPECT_TRUE(Im(copy)->FromSnapshot(in));
    EXPECT_EQ(Im(copy)->GetCarrier(), platform->GetHandle());
    EXPECT_EQ(Im(copy)->GetOffset(), Math::KyVector2(2.0f, -0.5f));

    // Cut short or not a number: refused, nothing changes.
    KyEntity* other = Rider({0.0f, 0.0f}, "<traveler>true</traveler>");
    KyMemoryInputStream cut(bytes.data() + 1, 11);
    EXPECT_FALSE(Im(other)->FromSnapshot(cut));
    std::vector<uint8_t> bad = bytes;
    const uint32_t nan = std::bit_cast<uint32_t>(std::numeric_limits<float>::infinity());
    // Overwrites y, at bytes 9 to 12, with infinity. The id and x stay valid, so the carrier must
    // not be set before the whole offset has been checked.
    for (int32_t i = 0; i < 4; ++i)
        bad[9 + i] = uint8_t(nan >> (8 * i));
    KyMemoryInputStream inf(bad.data() + 1, 12);
    EXPECT_FALSE(Im(other)->FromSnapshot(inf));
    EXPECT_EQ(Im(other)->GetCarrier().GetIndex(), 0);
}
}  // namespace
