// The player's alien built from its shipped template, standing on a level of
// platforms in a physics world, played through its pad.
#include <algorithm>
#include <cmath>

#include "tests/game/actors/KyPlayerPlayTestSupport.h"

#include "game/data/KyValueRange.h"
#include "game/level/KyLevelUtils.h"
#include "game/level/KyNetworkPositionComponent.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "engine/anim/KyMemoryInputStream.h"

using namespace KyPlayerCharacterTest;

using namespace KyPlayerPlayTestLocal;

TEST_F(PlayerPlayTest, ThePlayerJumpsDoubleJumpsRollsAndDropsThroughAPlatform)
{
    for (int i = 0; i < 30; ++i)
        Frame();
    ASSERT_EQ(Top(), "idle");
    ASSERT_TRUE(Collision()->IsOnGround());
    const float standY = m_player->GetPosition().y;

    Press(kJump);
    Frame();
    EXPECT_EQ(Top(), "jump");
    for (int i = 0; i < 8; ++i)
        Frame();
    EXPECT_LT(m_player->GetPosition().y, standY - 0.5f);  // up is smaller y
    Press(kJump);
    Frame();
    EXPECT_EQ(Top(), "doublejump");
    EXPECT_EQ(m_machine->m_jumpsUsed, 2);
    Release();
    Press(kJump);  // no third jump
    Frame();
    EXPECT_EQ(Top(), "doublejump");
    Release();
    ASSERT_TRUE(RunUntil("idle"));
    EXPECT_NEAR(m_player->GetPosition().y, standY, 0.1f);

    const float rollX = m_player->GetPosition().x;
    m_pad.GetAction(kMoveRight).m_down = true;
    Press(kDodge);
    Frame();
    EXPECT_EQ(Top(), "roll");
    Release();
    ASSERT_TRUE(RunUntil("idle"));
    // Without an animation the roll lasts until it has landed: a short roll.
    EXPECT_GT(m_player->GetPosition().x, rollX);

    for (int i = 0; i < 60; ++i)  // the roll cooldown and the sprint settle
        Frame();
    const_cast<KyAnalogStick&>(m_pad.GetLeftStick()).m_y = -0.9f;
    Press(kJump);
    Frame();
    EXPECT_TRUE(Top() == "dropdown" || Top() == "fall") << Top();
    Release();
    ASSERT_TRUE(RunUntil("idle"));
    EXPECT_NEAR(m_player->GetPosition().y, kFloorY - 0.5f, 0.15f);
}

// The shipped alien glows (when several players play), behind the level's
// other layer-1 clips.
TEST_F(PlayerPlayTest, TheShippedPlayerHasAGlow)
{
    EXPECT_TRUE(m_machine->GetTuning().glowActive);
    EXPECT_EQ(m_machine->GetTuning().glowZOrder, -1);
}

TEST_F(PlayerPlayTest, AJumpIgnoresTheGroundForFourTicks)
{
    for (int i = 0; i < 30; ++i)
        Frame();
    ASSERT_EQ(Top(), "idle");
    m_machine->ChangeState("jump");
    Collision()->SetVerticalSpeed(0.0f);  // stays on the ground
    for (int i = 0; i < KyCharacterStateMachineComponent::StateJump::kGroundCheckDelay; ++i)
    {
        Frame();
        EXPECT_EQ(Top(), "jump") << i;
    }
    Frame();
    EXPECT_EQ(Top(), "idle");
}

TEST_F(PlayerPlayTest, TheSkyRangerEndsOnAHitOnlyAtSevenUnitsASecondOrMore)
{
    for (float speed : {11.65f, 5.0f})
    {
        m_player->Teleport(Math::KyVector2(0.0f, kPlatformY - 4.0f), true);
        Collision()->SetMoveVelocity(Math::KyVector2(0.0f, 0.0f));
        m_machine->ChangeState("skyrangerfly");
        auto* fly = static_cast<KyCharacterStateMachineComponent::StateSkyRangerFly*>(m_machine->GetTopState());
        fly->m_settings.initialSpeed = -1.0f;  // straight at full speed
        fly->m_settings.speed = speed;
        Collision()->GetInterface().SetBodyAngle(3.14159265f);  // upside down: heading down
        for (int i = 0; i < 90; ++i)
            Frame();
        if (speed >= 7.0f)
            EXPECT_NE(Top(), "skyrangerfly") << speed;
        else
            EXPECT_EQ(Top(), "skyrangerfly") << speed;
        Collision()->GetInterface().SetBodyAngle(0.0f);
        m_machine->ChangeState("idle");
    }
}

// A relic's ground effects: each drops after its distance on the ground.
TEST_F(PlayerPlayTest, CustomFoleyDropsItsEffectEachDistanceOnTheGroundUntilCleared)
{
    auto* recorder = new RecorderComponent();
    m_player->AddComponent(recorder);
    for (int i = 0; i < 30; ++i)
        Frame();
    ASSERT_TRUE(Collision()->IsOnGround());
    KyEntityMessage add(KyHash::Compute("RequestAddCustomFoleyGroundEffect"));
    add.SetArgument(KyStringFixed<64>("crater"));
    add.SetResult(KyValueRange<float>{2.0f, 0.0f});
    EXPECT_EQ(m_player->HandleMessage(add), kMsgResultHandled);
    // The recorded messages point at records gone by now: only their count is read.
    auto spawns = [&] { return recorder->Count("ParticleSpawnEffect"); };
    // Run right: one effect for each two units on the ground.
    const float x = m_player->GetPosition().x;
    m_pad.GetAction(kMoveRight).m_down = true;
    while (m_player->GetPosition().x < x + 1.9f)
        Frame();
    EXPECT_EQ(spawns(), 0);
    while (m_player->GetPosition().x < x + 4.5f)
        Frame();
    EXPECT_EQ(spawns(), 2);
    KyEntityMessage clear(KyHash::Compute("RequestClearAllCustomFoleyGroundEffect"));
    m_player->HandleMessage(clear);
    for (int i = 0; i < 60; ++i)
        Frame();
    EXPECT_EQ(spawns(), 2);
}

// The insert beam drops the players in: from above the level's ceiling they
// fall in with no jump used, unhurt until they land; then hits count again.
// While they drop, the network position sends the vertical speed along so the
// other machines' copies fall smoothly; the landing switches that off.
TEST_F(PlayerPlayTest, TheInsertBeamDropsThePlayerInUnhurtUntilItLands)
{
    auto* position = m_player->GetComponent<KyNetworkPositionComponent>();
    ASSERT_NE(position, nullptr) << "the shipped player has no network position";
    // The snapshot's flags byte follows the serial; bit 0x20 sends the vertical speed.
    const auto sendsVerticalSpeed = [&] {
        KyMemoryOutputStream out;
        return position->ToSnapshot(out, 0) && out.GetSize() > 1 &&
               (out.GetData()[1] & KyNetworkPositionComponent::kFlagVerticalVelocity) != 0;
    };
    for (int i = 0; i < 30; ++i)
        Frame();
    ASSERT_TRUE(Collision()->IsOnGround());
    auto* health = m_player->GetComponent<KyHealthComponent>();
    ASSERT_NE(health, nullptr);
    const auto hit = [&] {
        KyDamageMessage::tApplyDamageInfo info;
        info.victim = m_player->GetHandle();
        info.damage = 1.0f;
        return health->ApplyDamage(info);
    };
    KyLevelUtils::SetCeilingHeight(-6.0f);
    m_machine->m_jumpsUsed = 2;
    const float x = m_player->GetPosition().x;
    KyEntityMessage start(KyHash::Compute("PlayerStartInsertBeamState"));
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(start);
    // The request waits for the next update after physics.
    EXPECT_EQ(Top(), "idle");
    Frame();
    EXPECT_TRUE(m_machine->IsStateActiveOrPending("fall"));
    EXPECT_FLOAT_EQ(m_player->GetPosition().x, x);
    EXPECT_FLOAT_EQ(m_player->GetPosition().y, -5.0f);
    EXPECT_EQ(m_machine->m_jumpsUsed, 0);
    Frame();
    EXPECT_EQ(Top(), "fall");
    EXPECT_TRUE(position->IsSyncingVerticalVelocity());
    Frame();
    EXPECT_TRUE(sendsVerticalSpeed()) << "the falling player's vertical speed is not sent";
    const float health0 = health->GetHealth();
    EXPECT_FALSE(hit()) << "hurt while dropping in";
    EXPECT_FLOAT_EQ(health->GetHealth(), health0);
    ASSERT_TRUE(RunUntil("idle"));
    EXPECT_NEAR(m_player->GetPosition().y, kPlatformY - 0.5f, 0.15f);
    EXPECT_FALSE(position->IsSyncingVerticalVelocity());
    Frame();
    EXPECT_FALSE(sendsVerticalSpeed());
    EXPECT_TRUE(hit()) << "still unhurt after landing";
    EXPECT_LT(health->GetHealth(), health0);
    KyLevelUtils::SetCeilingHeight(0.0f);
}

// A dead player stays where it lies when the beam comes.
TEST_F(PlayerPlayTest, TheInsertBeamLeavesADeadPlayerWhereItLies)
{
    for (int i = 0; i < 30; ++i)
        Frame();
    auto* health = m_player->GetComponent<KyHealthComponent>();
    ASSERT_NE(health, nullptr);
    KyDamageMessage::tApplyDamageInfo info;
    info.victim = m_player->GetHandle();
    info.damage = 1000.0f;
    health->ApplyDamage(info);
    ASSERT_TRUE(health->IsDead());
    Frame();
    const std::string top = Top();
    const float y = m_player->GetPosition().y;
    KyLevelUtils::SetCeilingHeight(-6.0f);
    KyEntityMessage start(KyHash::Compute("PlayerStartInsertBeamState"));
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(start);
    Frame();
    EXPECT_EQ(Top(), top);
    EXPECT_NEAR(m_player->GetPosition().y, y, 0.1f);
    KyLevelUtils::SetCeilingHeight(0.0f);
}

// On another machine the shipped player's copy follows the positions its own
// machine sends: the entity's snapshots carry no position of their own (no
// second correction), and the copy is drawn to a moved player at a limited
// speed, not in one jump, until it stands where the player stands.
TEST_F(PlayerPlayTest, ARemoteCopyIsSmoothedTowardThePlayersPosition)
{
    auto* hostPosition = m_player->GetComponent<KyNetworkPositionComponent>();
    ASSERT_NE(hostPosition, nullptr) << "the shipped player has no network position";
    EXPECT_FALSE(m_player->IsAutoSyncPosition());
    KyEntity* copy = new KyEntity();
    m_entities.push_back(copy->GetHandle());
    ASSERT_TRUE(m_template.PopulateEntity(copy));
    copy->SetAuthorityState(kEntityAuthorityRemote);
    copy->SetPosition(0.0f, kPlatformY - 0.6f);
    copy->InitializeComponents();
    auto* copyPosition = copy->GetComponent<KyNetworkPositionComponent>();
    ASSERT_NE(copyPosition, nullptr);
    EXPECT_FALSE(copy->IsAutoSyncPosition());
    const auto send = [&] {
        KyMemoryOutputStream out;
        ASSERT_TRUE(hostPosition->ToSnapshot(out, 0));
        KyMemoryInputStream in(out.GetData() + 1, uint32_t(out.GetSize() - 1));
        ASSERT_TRUE(copyPosition->FromSnapshot(in));
    };
    const auto frame = [&] {
        copy->Tick(kDt);
        Frame();
        send();
    };
    for (int i = 0; i < 30; ++i)
        frame();
    ASSERT_TRUE(Collision()->IsOnGround());
    EXPECT_NEAR(copy->GetPosition().x, m_player->GetPosition().x, 0.05f);

    m_player->Teleport(Math::KyVector2(3.0f, m_player->GetPosition().y), true);
    send();
    float previous = copy->GetPosition().x;
    float largestStep = 0.0f;
    for (int i = 0; i < 120 && std::fabs(copy->GetPosition().x - m_player->GetPosition().x) > 0.05f; ++i)
    {
        frame();
        largestStep = std::max(largestStep, copy->GetPosition().x - previous);
        previous = copy->GetPosition().x;
    }
    EXPECT_NEAR(copy->GetPosition().x, m_player->GetPosition().x, 0.05f) << "the copy never reached the player";
    EXPECT_GT(largestStep, 0.0f);
    EXPECT_LE(largestStep, 8.0f * kDt * 1.01f) << "the copy jumped";
}
