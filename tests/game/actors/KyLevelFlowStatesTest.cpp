// The level-flow states of the player's alien: the set-up preview's shooting
// rhythm, the jump out of the mothership port, extraction, waiting for the
// end of the level, the menu stand and the victory pose.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "game/actors/KyCharacterStates_flow.h"
#include "game/level/KyNetworkPositionComponent.h"
#include "tests/game/actors/KyPlayerPlayTestSupport.h"

using namespace KyPlayerCharacterTest;
using namespace KyPlayerPlayTestLocal;
using Machine = KyCharacterStateMachineComponent;

namespace
{
class LevelFlowStatesTest : public PlayerPlayTest
{
protected:
    void SetUp() override
    {
        PlayerPlayTest::SetUp();
        m_recorder = new RecorderComponent();
        m_player->AddComponent(m_recorder);
        for (int i = 0; i < 30; ++i)
            Frame();
        ASSERT_EQ(Top(), "idle");
    }
    template <class T>
    int32_t Send(const char* name, const T& value)
    {
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument(value);
        return m_machine->HandleMessage(message);
    }
    bool Visible()
    {
        KyEntityMessage query(KyHash::Compute("QueryStateVisibility"));
        query.SetArgument(true);
        m_machine->HandleMessage(query);
        return query.GetArgument<bool>();
    }
    // Ticks the state machine alone; the shoot flags it sent, as "phr" letters.
    std::string TickShoot(float dt)
    {
        m_recorder->m_received.clear();
        m_machine->Tick(dt);
        const auto shots = m_recorder->Named("CharacterControlShoot");
        if (shots.size() != 1)
            return "?";
        const uint32_t flags = shots[0].GetArgument<KyControlCharacterMessage::tShootData>().flags;
        std::string out;
        out += (flags & 1u) ? 'p' : '-';
        out += (flags & 2u) ? 'h' : '-';
        out += (flags & 4u) ? 'r' : '-';
        return out;
    }

    RecorderComponent* m_recorder = nullptr;
};
}  // namespace

TEST_F(LevelFlowStatesTest, SetupIdleShootsInTwoSecondCyclesOnceEnabled)
{
    EXPECT_EQ(Send("CharacterControlGotoSetupIdle", false), kMsgResultHandled);
    ASSERT_EQ(Top(), "setupidle");
    auto* setup = static_cast<Machine::StateSetupIdle*>(m_machine->FindState("setupidle"));
    // Without shooting every tick sends all flags off, across cycle ends too.
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(TickShoot(0.25f), "---") << i;
    EXPECT_EQ(setup->m_cycleCount, 1);

    // Switched on in an even cycle, the timer jumps to 1.65: held from the next
    // tick without a pressed edge, released when the cycle ends.
    setup->m_timer = 0.0f;
    setup->m_cycleCount = 0;
    Send("RequestEnableShoot", true);
    EXPECT_FLOAT_EQ(setup->m_timer, 1.65f);
    EXPECT_EQ(TickShoot(0.1f), "-h-");  // 1.75 in an even cycle: held, no edge
    EXPECT_EQ(TickShoot(0.3f), "--r");  // 2.05: the cycle ends, released
    EXPECT_EQ(setup->m_cycleCount, 1);
    std::string odd;
    for (int i = 0; i < 8; ++i)
        odd += TickShoot(0.25f) + " ";
    // Odd cycle: held from 1.75 for one tick, released at its end.
    EXPECT_EQ(odd, "--- --- --- --- --- --- ph- --r ");
    std::string even;
    for (int i = 0; i < 8; ++i)
        even += TickShoot(0.25f) + " ";
    EXPECT_EQ(even, "--- ph- -h- -h- -h- -h- -h- --r ");
    // Enabling again while on keeps the timer.
    setup->m_timer = 0.3f;
    Send("RequestEnableShoot", true);
    EXPECT_FLOAT_EQ(setup->m_timer, 0.3f);
}

TEST_F(LevelFlowStatesTest, SetupIdleKeepsItsOptionFlagUntilItLeaves)
{
    auto* setup = static_cast<Machine::StateSetupIdle*>(m_machine->FindState("setupidle"));
    Send("CharacterControlGotoSetupIdle", true);
    EXPECT_TRUE(setup->m_optionFlag);
    EXPECT_FALSE(m_machine->m_downShotAllowed);
    // Enabling shoot outside "setupidle" changes nothing.
    m_machine->ChangeState("idle");
    EXPECT_FALSE(setup->m_optionFlag);
    Send("RequestEnableShoot", true);
    EXPECT_FALSE(setup->m_shootEnabled);
}

TEST_F(LevelFlowStatesTest, LeavingThePortJumpsFartherAndHigherForLowerPlayerIndexes)
{
    const float jump = m_machine->GetJumpOverride();
    ASSERT_GT(jump, 0.0f);
    struct Case
    {
        int32_t slot;
        float offset;
        float vx;
        float accel;
        float vyFactor;
    } cases[] = {
        {0, 4.0f, 12.0f, 18.0f, 1.5f},   // 3 x the offset, player 0 jumps 1.5 x
        {3, 4.0f, 4.0f, 2.0f, 0.75f},    // the offset itself for player 3
        {0, -4.0f, -12.0f, 18.0f, 1.5f},
        {0, 2.0f, 0.0f, 16.0f, 1.5f},    // at most 2: straight up
        {3, -2.0f, 0.0f, 16.0f, 0.75f},
    };
    for (const Case& c : cases)
    {
        m_machine->ChangeState("idle");
        m_control->SetPlayerIndex(c.slot);
        const float x = m_player->GetPosition().x;
        ASSERT_FLOAT_EQ(float(int32_t(x)), x);
        EXPECT_EQ(Send("RequestExitMothershipPort", float(x + c.offset)), kMsgResultHandled);
        ASSERT_EQ(Top(), "exitmothershipport");
        EXPECT_FLOAT_EQ(Collision()->GetMoveSpeed(), c.vx) << c.slot << " " << c.offset;
        EXPECT_FLOAT_EQ(m_machine->GetMoveAccel(), c.accel);
        EXPECT_FLOAT_EQ(Collision()->GetVerticalSpeed(), -c.vyFactor * jump);
        if (c.vx != 0.0f)
        {
            EXPECT_EQ(m_player->GetScale().x < 0.0f, c.vx < 0.0f);
        }
    }
    // The state never leaves by itself: it rises, lands and stays.
    for (int i = 0; i < 180; ++i)
        Frame();
    EXPECT_EQ(Top(), "exitmothershipport");
    EXPECT_TRUE(Collision()->IsOnGround());
}

TEST_F(LevelFlowStatesTest, ExtractHidesAfterTwoSecondsAndRepeatsTheRemoteRequest)
{
    Send("ApplyExtractStateFromEntryAnim", 0);
    ASSERT_EQ(Top(), "extract");
    EXPECT_TRUE(m_machine->m_controlDisabled);
    EXPECT_TRUE(m_machine->m_stateInvulnerable);
    EXPECT_EQ(m_recorder->Count("PlayerControl.RequestRemoteExtractState"), 1);
    KyEntityMessage died(KyHash::Compute("InformDeath"));
    EXPECT_EQ(m_machine->HandleMessage(died), kMsgResultNotHandled);
    m_recorder->m_received.clear();
    const float startY = m_player->GetPosition().y;
    int hiddenAt = -1;
    for (int i = 1; i <= 125; ++i)
    {
        Frame();
        if (!Visible() && hiddenAt < 0)
            hiddenAt = i;
    }
    // 2 s at 60 frames a second: hidden on the first tick beyond 2.0.
    EXPECT_NEAR(hiddenAt, 121, 1);
    EXPECT_EQ(m_recorder->Count("PlayerControl.RequestRemoteExtractState"), 1);
    EXPECT_LT(m_player->GetPosition().y, startY - 5.0f);  // lifted ever faster
    m_machine->ChangeState("idle");
    EXPECT_FALSE(m_machine->m_controlDisabled);
    EXPECT_FALSE(m_machine->m_stateInvulnerable);
    EXPECT_EQ(Collision()->GetVerticalSpeed(), 0.0f);
}

TEST_F(LevelFlowStatesTest, SetupAndExtractSuppressTheGlowAndThePortJumpHoldsTheNetworkPosition)
{
    for (const char* state : {"setupidle", "extract"})
    {
        m_machine->ChangeState(state);
        EXPECT_TRUE(m_machine->IsGlowSuppressed()) << state;
        m_machine->ChangeState("idle");
        EXPECT_FALSE(m_machine->IsGlowSuppressed()) << state;
    }
    auto* position = m_player->GetComponent<KyNetworkPositionComponent>();
    ASSERT_NE(position, nullptr);
    Send("RequestExitMothershipPort", m_player->GetPosition().x);
    ASSERT_EQ(Top(), "exitmothershipport");
    EXPECT_TRUE(position->IsPositionHeld());
    m_machine->ChangeState("idle");
    EXPECT_FALSE(position->IsPositionHeld());
}

TEST_F(LevelFlowStatesTest, WaitEndLevelHidesAndLeavingUndoesNothing)
{
    m_machine->ChangeState("waitendlevel");
    EXPECT_FALSE(Visible());
    EXPECT_TRUE(m_machine->m_controlDisabled);
    m_machine->ChangeState("idle");
    EXPECT_TRUE(m_machine->m_controlDisabled);
    EXPECT_TRUE(m_machine->m_stateInvulnerable);
}

TEST_F(LevelFlowStatesTest, InteractWithMenuRepeatsItsInformEveryTwoSeconds)
{
    Send("Character.RequestInteractWithMenuState", true);
    ASSERT_EQ(Top(), "interactwithmenu");
    EXPECT_TRUE(m_machine->m_controlDisabled);
    m_recorder->m_received.clear();
    for (int i = 0; i < 8; ++i)
        m_machine->Tick(0.5f);
    EXPECT_EQ(m_recorder->Count("InformEnterInteractWithMenuState"), 2);
    Send("Character.RequestInteractWithMenuState", false);
    EXPECT_EQ(Top(), "idle");
    EXPECT_FALSE(m_machine->m_controlDisabled);
    EXPECT_TRUE(m_machine->m_downShotAllowed);
}

TEST_F(LevelFlowStatesTest, ShowOffPoseFromTheRideNeitherPosesNorDisablesControl)
{
    // Riding something (a ride without a mount ends at once).
    auto* mount = new KyEntity();
    m_entities.push_back(mount->GetHandle());
    mount->AddComponent(new KyCharacterComponent());
    mount->InitializeComponents();
    ASSERT_TRUE(KyCharacterUtils::Mount(m_player->GetHandle(), mount->GetHandle()));
    m_machine->ChangeState("rideshowoffpose");
    ASSERT_EQ(Top(), "rideshowoffpose");
    m_machine->ChangeState("showoffpose");
    EXPECT_FALSE(m_machine->m_controlDisabled);
    m_machine->ChangeState("idle");
    Send("RequestShowOffPose", 0);
    ASSERT_EQ(Top(), "showoffpose");
    EXPECT_TRUE(m_machine->m_controlDisabled);
    m_recorder->m_received.clear();
    KyEntityMessage deactivate(KyHash::Compute("DeActivateAbility"));
    m_machine->HandleMessage(deactivate);
    EXPECT_EQ(Top(), "fall");
    EXPECT_FALSE(m_machine->m_controlDisabled);
    EXPECT_EQ(m_recorder->Count("AbilityDeactivatedNotification"), 1);
}
