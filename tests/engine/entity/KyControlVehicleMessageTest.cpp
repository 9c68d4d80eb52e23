/*
 * Checks the helper functions that turn character control and vehicle requests into entity
 * messages. Receivers are RecordingComponents whose hooks unpack each message and store the
 * payload, so a test calls a helper and then compares what arrived, in which order and with which
 * flags. Direct sends arrive during the call, while posted ones wait for EndFrame. Vehicles are
 * reached by subscription when they are counted, and through a mount resolver when a request
 * starts from the rider.
 */
#include <gtest/gtest.h>

#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/entity/messages/KyVehicleMessage.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

using namespace KyEntityTest;

namespace
{
// Message ids are hashes of their names, so a received message is recognised by hashing the
// expected name again.
bool Is(const KyEntityMessage& message, const char* name)
{
    return message.GetId() == KyHash::Compute(name);
}

class ControlMessageTest : public EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        m_character = new KyEntity();
        auto* sm = new RecordingComponent("sm", 0);
        // Copies each payload out while the message is being handled. A move arrives as a pointer
        // to its data, a shot by value, and an ability uses both slots: its data in the result and
        // its vertical direction in the argument.
        sm->m_onMessage = [this](KyEntityMessage& m) {
            if (Is(m, "CharacterControlMove"))
            {
                m_move = *m.GetArgument<KyControlCharacterMessage::tControlData*>();
                m_sent.push_back("Move");
            }
            else if (Is(m, "CharacterControlJump"))
                m_sent.push_back(m.GetArgument<bool>() ? "JumpDown" : "Jump");
            else if (Is(m, "CharacterControlShoot"))
            {
                m_shoot = m.GetArgument<KyControlCharacterMessage::tShootData>().flags;
                m_sent.push_back("Shoot");
            }
            else if (Is(m, "CharacterControlTriggerAbility"))
            {
                m_ability = m.GetResult<KyControlCharacterMessage::tAbilityData>();
                m_abilityVertical = m.GetArgument<uint32_t>();
                m_sent.push_back("Ability");
            }
            else if (Is(m, "CharacterControlReload"))
                m_sent.push_back("Reload");
            // Taken from whatever message came last, so a test must check m_flags before it sends
            // another one.
            m_flags = m.GetFlags();
            return int32_t(kMsgResultHandled);
        };
        m_character->AddComponent(sm);
    }

    KyEntity* m_character = nullptr;
    Journal m_sent;
    KyControlCharacterMessage::tControlData m_move;
    // Five shoot flags can give at most 0x1F, so 0xFFFF means that no shot has arrived, and a shot
    // with flags 0 can still be told apart.
    uint32_t m_shoot = 0xFFFF;
    KyControlCharacterMessage::tAbilityData m_ability;
    uint32_t m_abilityVertical = 0;
    uint8_t m_flags = 0;
};
}  // namespace

TEST_F(ControlMessageTest, ControlWordBecomesMessagesInOrder)
{
    using namespace KyControlCharacterMessage::ControlWord;
    // Move right, roll left, down, hold, drop down, head look down, jump with
    // down held, shoot with bits 11 and 14, ability activate up, reload.
    const uint32_t word = 2u | (1u << 2) | (1u << 4) | kHold | kDropDown | (2u << 22) | kJump | kJumpDown | kShoot |
                          (1u << 11) | (1u << 14) | kAbilityActivate | (2u << 18) | kReload;
    KyControlCharacterMessage::SendControlWord(m_character->GetHandle(), word);
    EXPECT_EQ(m_sent, (Journal{"Move", "JumpDown", "Shoot", "Ability", "Reload"}));
    EXPECT_EQ(m_move.move, 2);
    EXPECT_EQ(m_move.roll, 1);
    EXPECT_EQ(m_move.vertical, 1);
    EXPECT_TRUE(m_move.hold);
    EXPECT_TRUE(m_move.dropDown);
    EXPECT_EQ(m_move.headLook, 2);
    EXPECT_EQ(m_move.extra, 0);
    // Bits 11, 15, 12, 14, 13 become flags 0-4: 11 -> bit 0, 14 -> bit 3.
    EXPECT_EQ(m_shoot, 0x9u);
    EXPECT_TRUE(m_ability.activate);
    EXPECT_FALSE(m_ability.hold);
    EXPECT_EQ(m_abilityVertical, 2u);
    EXPECT_EQ(m_flags & KyEntityMessage::kFlagFromOwnEntity, KyEntityMessage::kFlagFromOwnEntity);

    // A word with nothing but a move sends the move alone; all five shoot
    // flags false still send the word 0.
    m_sent.clear();
    KyControlCharacterMessage::SendControlWord(m_character->GetHandle(), 0);
    EXPECT_EQ(m_sent, (Journal{"Move"}));
    // A null sender is not the receiving entity, so the own-entity flag must be absent here,
    // unlike after SendControlWord.
    KyControlCharacterMessage::Shoot(KyEntityHandle(), m_character->GetHandle(), false, false, false, false, false);
    EXPECT_EQ(m_shoot, 0u);
    EXPECT_EQ(m_flags & KyEntityMessage::kFlagFromOwnEntity, 0);
    // The second and fifth arguments are true, which sets bit 1 and bit 4: 2 + 16 = 18, or 0x12.
    EXPECT_EQ(KyControlCharacterMessage::MakeShootData(false, true, false, false, true).flags, 0x12u);
}

TEST_F(ControlMessageTest, PostedShotWaitsForTheEndOfTheFrameAndQueriesAnswerPairs)
{
    KyControlCharacterMessage::PostShoot(KyEntityHandle(), m_character->GetHandle(), true, false, false, false,
                                         false);
    EXPECT_TRUE(m_sent.empty());
    EndFrame();
    EXPECT_EQ(m_sent, (Journal{"Shoot"}));
    EXPECT_EQ(m_shoot, 1u);

    auto* plain = new KyEntity();
    // Starts with 7 in both fields, so the zeros below prove that the query resets its output even
    // when nobody answers.
    KyControlCharacterMessage::tRestrictExplodePush out{7, 7};
    KyControlCharacterMessage::QueryRestrictExplodePush(out, plain->GetHandle(), m_character->GetHandle());
    EXPECT_EQ(out.answered, 0);
    EXPECT_EQ(out.restricted, 0);
    auto* restrictor = new RecordingComponent("r", 0);
    unsigned int asked = 0;
    KyEntityHandle exploding;
    restrictor->m_onMessage = [&](KyEntityMessage& m) {
        asked = m.GetArgument<unsigned int>();
        // Receivers turn the index back into the exploding entity's handle.
        exploding = m.GetArgumentHandle<unsigned int>();
        m.SetResult(true);
        return int32_t(kMsgResultHandled);
    };
    // Only now does the entity have a component that handles the query, so the same call must
    // change from unanswered to answered.
    plain->AddComponent(restrictor);
    KyControlCharacterMessage::QueryRestrictExplodePush(out, plain->GetHandle(), m_character->GetHandle());
    EXPECT_EQ(out.answered, 1);
    EXPECT_EQ(out.restricted, 1);
    EXPECT_EQ(asked, static_cast<unsigned int>(m_character->GetHandle().GetIndex()));
    EXPECT_EQ(exploding, m_character->GetHandle());
    EXPECT_EQ(exploding.Get(), m_character);
}

namespace
{
// ResolveMount is a plain function and cannot capture locals, so the test hands it the rider and
// the mount through these two variables.
KyEntityHandle g_mountOf;
KyEntityHandle g_mount;
// Returns true for the known rider even when g_mount is null; the test uses that to describe a
// player who rides nothing.
bool ResolveMount(const KyEntityHandle& character, KyEntityHandle& mount)
{
    if (character != g_mountOf)
        return false;
    mount = g_mount;
    return true;
}
}  // namespace

TEST_F(ControlMessageTest, VehiclesAreCountedAndReachedThroughMounts)
{
    EXPECT_EQ(KyVehicleMessage::RequestVehicleCount(), 0);
    std::vector<KyEntity*> vehicles;
    int forwarded = 0;
    int facing = -1;
    for (int i = 0; i < 3; ++i)
    {
        auto* vehicle = new KyEntity();
        auto* component = new RecordingComponent("vehicle", 0);
        component->m_onMessage = [&](KyEntityMessage& m) {
            // Each vehicle adds one to the number in the message and passes it on, so with three
            // receivers the argument goes 0, 1, 2, 3.
            if (Is(m, "Vehicle.RequestVehicleCount"))
                m.SetArgument<int32_t>(m.GetArgument<int32_t>() + 1);
            if (Is(m, "Vehicle.ForwardPlayerShoot"))
                forwarded = static_cast<int>(m.GetResult<const KyControlCharacterMessage::tShootData*>()->flags);
            if (Is(m, "Vehicle.RequestSetFacing"))
                facing = m.GetArgument<KyFaceDirection>();
            return int32_t(kMsgResultHandled);
        };
        vehicle->AddComponent(component);
        // The count request names no target entity. A vehicle is reached, and so counted, because
        // it subscribed to the message.
        Mgr()->SubscribeToMsg(vehicle->GetHandle(), KyHash::Compute("Vehicle.RequestVehicleCount"));
        vehicles.push_back(vehicle);
    }
    EXPECT_EQ(KyVehicleMessage::RequestVehicleCount(), 3);
    // The destroyed vehicle must drop out of the count once the frame has ended, without an
    // explicit unsubscribe.
    vehicles[2]->Destroy();
    EndFrame();
    EXPECT_EQ(KyVehicleMessage::RequestVehicleCount(), 2);

    // A player who rides nothing forwards nothing.
    KyVehicleMessage::SetMountResolver(&ResolveMount);
    g_mountOf = m_character->GetHandle();
    g_mount = KyEntityHandle();
    KyVehicleMessage::ForwardPlayerShoot(m_character->GetHandle(), KyControlCharacterMessage::tShootData{5});
    EXPECT_EQ(forwarded, 0);
    EXPECT_FALSE(KyVehicleMessage::RequestIsVehicle(m_character->GetHandle()));
    // With a real mount the same calls, still made with the rider's handle, reach the vehicle: the
    // shot flags 5 arrive there and the rider counts as being on a vehicle.
    g_mount = vehicles[0]->GetHandle();
    KyVehicleMessage::ForwardPlayerShoot(m_character->GetHandle(), KyControlCharacterMessage::tShootData{5});
    EXPECT_EQ(forwarded, 5);
    EXPECT_TRUE(KyVehicleMessage::RequestIsVehicle(m_character->GetHandle()));
    KyVehicleMessage::PostRequestSetFacing(vehicles[0]->GetHandle(), kFaceLeft);
    // Still the initial -1, because a posted request is not delivered before the end of the frame.
    EXPECT_EQ(facing, -1);
    EndFrame();
    EXPECT_EQ(facing, kFaceLeft);
    // The resolver is not part of the fixture and would stay set for later tests.
    KyVehicleMessage::SetMountResolver(nullptr);
}
