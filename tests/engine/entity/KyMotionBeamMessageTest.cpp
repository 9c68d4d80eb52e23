/*
 * Checks the senders for carried motion, projectiles, beam weapons and gun arms with an entity
 * whose component records what arrives. Each message is copied to m_last and counted in m_received
 * before m_answer decides the reply, so tests can look at it during handling or afterwards.
 * Records passed by pointer are copied inside m_answer, while beam info can be read from m_last
 * later because the message carries it by value. The last test checks that step broadcasts do not
 * create the entity manager.
 */
#include <gtest/gtest.h>

#include "engine/entity/messages/KyBeamWeaponMessage.h"
#include "engine/entity/messages/KyInheritMotionMessage.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

using namespace KyEntityTest;

namespace
{
uint32_t Id(const char* name) { return KyHash::Compute(name); }

// One entity whose component keeps the last message it was sent.
class MotionBeamMessageTest : public EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        m_entity = new KyEntity();
        auto* component = new RecordingComponent("c", 0);
        component->m_onMessage = [this](KyEntityMessage& m) {
            // Copied before the answer runs, so m_last shows what the sender passed and not what
            // m_answer writes into the message.
            m_last = m;
            ++m_received;
            return m_answer ? m_answer(m) : int32_t(kMsgResultHandled);
        };
        m_entity->AddComponent(component);
    }

    KyEntityHandle Target() const { return m_entity->GetHandle(); }

    KyEntity* m_entity = nullptr;
    KyEntityMessage m_last{0u};
    int m_received = 0;
    std::function<int32_t(KyEntityMessage&)> m_answer;
};
}  // namespace

TEST_F(MotionBeamMessageTest, CarrierQueriesAndRemoteChanges)
{
    // Without a carrier the receiver answers 0 and the handle stays null.
    m_answer = [](KyEntityMessage&) { return int32_t(kMsgResultNoMatch); };
    EXPECT_TRUE(KyInheritMotionMessage::QueryCarrier(Target()).IsNull());
    // The answer above writes nothing, so this 0 was put into the message by the query itself.
    EXPECT_EQ(m_last.GetArgument<int>(), 0);

    // The carrier is answered by its network id (peers share it; slot indices differ).
    auto* carrier = new KyEntity();
    // The range has to be known to the manager before an id can be assigned from it; 5001 is its
    // lower bound.
    Mgr()->AddNetworkIdRange("DynamicEntities", 5001, 10000);
    ASSERT_TRUE(Mgr()->SetEntityNetworkIdInRange("DynamicEntities", carrier, 5001));
    m_answer = [&](KyEntityMessage& m) {
        // The reply overwrites the int argument of the query, and the sender turns that network id
        // back into a handle.
        if (m.GetId() == Id("InheritMotion.QueryCarrier"))
            m.SetArgument<int>(carrier->GetHandle().GetNetworkId());
        return int32_t(kMsgResultHandled);
    };
    EXPECT_EQ(KyInheritMotionMessage::QueryCarrier(Target()), carrier->GetHandle());

    KyInheritMotionMessage::tRemoteChangeCarrierInfo seen;
    m_answer = [&](KyEntityMessage& m) {
        // The message holds only a pointer to the record, so the whole record is copied while the
        // message is being handled.
        seen = *m.GetArgument<const KyInheritMotionMessage::tRemoteChangeCarrierInfo*>();
        return int32_t(kMsgResultHandled);
    };
    KyInheritMotionMessage::RemoteChangeCarrier(Target(), carrier->GetHandle(), Math::KyVector2(4.0f, -2.0f));
    EXPECT_TRUE(seen.attach);
    EXPECT_FLOAT_EQ(seen.offset.x, 4.0f);
    // Without an offset the same call means detaching: attach turns false and the offset goes from
    // 4 back to 0, although the carrier is still passed.
    KyInheritMotionMessage::RemoteChangeCarrier(Target(), carrier->GetHandle());
    EXPECT_FALSE(seen.attach);
    EXPECT_FLOAT_EQ(seen.offset.x, 0.0f);

    m_entity->Destroy();
    // With its target destroyed the query has no receiver, and the result is a null handle.
    EXPECT_TRUE(KyInheritMotionMessage::QueryCarrier(Target()).IsNull());

    std::vector<KyEntityHandle> travelers;
    KyEntityMessage list(0u);
    // The Make calls fill a message without sending it. They store the caller's pointer, so the
    // vector has to live as long as the message is read.
    KyInheritMotionMessage::MakeQueryTravelerList(list, &travelers);
    EXPECT_EQ(list.GetId(), Id("InheritMotion.QueryTravelerList"));
    EXPECT_EQ(list.GetArgument<std::vector<KyEntityHandle>*>(), &travelers);
    const KyEntityHandle newCarrier = carrier->GetHandle();
    KyInheritMotionMessage::MakeSetCarrier(list, &newCarrier);
    EXPECT_EQ(list.GetArgument<const KyEntityHandle*>(), &newCarrier);
    // Reusing the message replaced its argument. Asking for the earlier pointer type now gives
    // null and not a pointer of the wrong type.
    EXPECT_EQ(list.GetArgument<std::vector<KyEntityHandle>*>(), nullptr);
}

TEST_F(MotionBeamMessageTest, StepBroadcastsAndFlipsReachTheSubscribers)
{
    Mgr()->SubscribeToMsg(Target(), Id("InheritMotion.UpdateTravelerMovement"));
    Mgr()->SubscribeToMsg(Target(), Id("Projectile.FlipOrientOnCommand"));
    KyInheritMotionMessage::UpdateTravelerMovement();
    KyProjectileMessage::UpdateInheritMotion();  // nobody subscribes to it
    // Two broadcasts went out, but the entity subscribed to only one of them, so the count is 1.
    EXPECT_EQ(m_received, 1);

    KyProjectileMessage::tFlipOrientOnCommand flip;
    m_answer = [&](KyEntityMessage& m) {
        flip = *m.GetArgument<const KyProjectileMessage::tFlipOrientOnCommand*>();
        return int32_t(kMsgResultHandled);
    };
    KyProjectileMessage::FlipOrientOnCommand(Target(), 1, 300.0f);
    EXPECT_EQ(flip.facing, 1);
    EXPECT_FLOAT_EQ(flip.mirror, 300.0f);
    EXPECT_EQ(flip.owner, Target());
    KyProjectileMessage::FlipOrientOnCommand(KyEntityHandle(), 2, 0.0f);
    // The flip for the null handle is not delivered: the count stays at one step broadcast plus
    // one flip.
    EXPECT_EQ(m_received, 2);
}

TEST_F(MotionBeamMessageTest, BeamInfoTravelsByValueAndDeactivationNeedsALiveBeam)
{
    KyBeamWeaponMessage::tBeamInfo info;
    info.origin = Math::KyVector2(1.0f, 2.0f);
    info.level = 1.7f;  // the beam clamps it
    KyBeamWeaponMessage::Fire(Target(), Target(), info);
    // The sender's record is changed after the send. That seen.origin.x is still 1 and not 9 shows
    // that the message has its own copy.
    info.origin = Math::KyVector2(9.0f, 9.0f);
    KyBeamWeaponMessage::tBeamInfo seen;
    KyBeamWeaponMessage::GetBeamInfo(seen, m_last);
    EXPECT_EQ(m_last.GetId(), Id("BeamWeaponFire"));
    EXPECT_FLOAT_EQ(seen.origin.x, 1.0f);
    EXPECT_FLOAT_EQ(seen.level, 1.7f);
    // The same entity is passed as both handles, and that is what sets this flag.
    EXPECT_TRUE(m_last.HasFlag(KyEntityMessage::kFlagFromOwnEntity));

    // The second handle is the receiver, so a null first handle does not stop delivery. The
    // default record also has to replace the earlier values in seen, taking origin.x from 1 to 0.
    KyBeamWeaponMessage::Update(KyEntityHandle(), Target(), KyBeamWeaponMessage::tBeamInfo());
    KyBeamWeaponMessage::GetBeamInfo(seen, m_last);
    EXPECT_EQ(m_last.GetId(), Id("BeamWeaponUpdate"));
    EXPECT_FLOAT_EQ(seen.origin.x, 0.0f);
    EXPECT_FALSE(seen.directionGiven);
    EXPECT_FALSE(seen.end);

    KyBeamWeaponMessage::tReflectAdditionalInfo reflect;
    m_answer = [&](KyEntityMessage& m) {
        if (const auto* additional = KyBeamWeaponMessage::GetReflectAdditionalInfo(m))
            reflect = *additional;
        return int32_t(kMsgResultHandled);
    };
    // A null third argument does not keep the level and the start flag from arriving in the
    // additional record.
    KyBeamWeaponMessage::RequestReflectBeam(Target(), Target(), nullptr, 0.75f, true);
    EXPECT_FLOAT_EQ(reflect.level, 0.75f);
    EXPECT_TRUE(reflect.start);

    // Counting from a saved number keeps the check independent of the sends above. One delivery is
    // expected while the entity lives and none after Destroy.
    const int before = m_received;
    KyBeamWeaponMessage::Deactivate(Target());
    EXPECT_EQ(m_received, before + 1);
    m_entity->Destroy();
    KyBeamWeaponMessage::Deactivate(Target());
    EXPECT_EQ(m_received, before + 1);

    KyEntityMessage arm(0u);
    KyGunArmMessage::MakeEndHold(arm);
    EXPECT_EQ(arm.GetId(), Id("EndGunArmHold"));
    // Ending the hold puts no arm record into the message, so the getter gives null until one is
    // set.
    EXPECT_EQ(KyGunArmMessage::GetGunArmInfo(arm), nullptr);
    const KyGunArmMessage::tGunArmInfo raised{true, false, 30.0f, 4};
    // Only the address is stored, as the comparison with &raised shows, so raised must outlive the
    // use of arm.
    KyGunArmMessage::SetGunArmInfo(&raised, arm);
    EXPECT_EQ(KyGunArmMessage::GetGunArmInfo(arm), &raised);
}

TEST(MotionMessageNoManager, StepBroadcastsDoNotCreateTheManager)
{
    // The test needs a process in which no earlier test left a manager, and stops here if there is
    // one.
    ASSERT_EQ(KyEntityMgr::PeekInstance(), nullptr);
    KyInheritMotionMessage::UpdateTravelerMovement();
    KyProjectileMessage::UpdateInheritMotion();
    EXPECT_EQ(KyEntityMgr::PeekInstance(), nullptr);
}
