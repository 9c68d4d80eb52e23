// The player's alien built from its shipped template, standing on a level of
// platforms in a physics world, played through its pad.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityTemplate.h"
#include "engine/input/KyDuvevGamePad.h"
#include "game/actors/KyCharacterComponent.h"
#include "game/actors/KyCharacterStateMachineComponent.h"
#include "game/actors/KyCharacterStates.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/actors/KyHealthComponent.h"
#include "game/actors/KyPlaceholderCombatComponents.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyPlayerControlComponent.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/game/actors/KyPlayerCharacterTestSupport.h"

using namespace KyPlayerCharacterTest;

namespace KyPlayerPlayTestLocal
{
constexpr float kDt = 1.0f / 60.0f;
constexpr float kPlatformY = 10.0f;
constexpr float kFloorY = 14.0f;

template <class T>
void Register(const char* name)
{
    KyComponentFactory::RegisterCreateFunction(name, &T::Create);
    KyComponentFactory::RegisterCloneFunction(name, &T::Clone);
}

class PlayerPlayTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        KyGameEntityUtils::ClearPlayerCharacters();
        Register<KyHealthComponent>("health");
        Register<KyPlayerControlComponent>("playercontrol");
        Register<KyCharacterComponent>("character");
        Register<KyMovementStatsComponent>("movementstats");
        Register<KyCharacterStateMachineComponent>("charstatemachine");
        std::ifstream file(std::string(KY_SOURCE_DIR) + "/data/design/character/duvev.xml", std::ios::binary);
        ASSERT_TRUE(file.good());
        std::stringstream text;
        text << file.rdbuf();
        const std::string xml = text.str();
        m_template.CopyData(xml.data(), xml.size());
        ASSERT_TRUE(m_template.HasPrototype());

        // A one-way platform one can drop through, above a solid floor.
        Build(Ground("platform", "<allowdropdown>true</allowdropdown>", -20.0f, 20.0f), Math::KyVector2(0.0f, kPlatformY));
        Build(Ground("terrain", "", -40.0f, 40.0f), Math::KyVector2(0.0f, kFloorY));

        m_player = new KyEntity();
        m_entities.push_back(m_player->GetHandle());
        ASSERT_TRUE(m_template.PopulateEntity(m_player));
        m_player->SetPosition(0.0f, kPlatformY - 0.6f);
        m_control = m_player->GetComponent<KyPlayerControlComponent>();
        ASSERT_NE(m_control, nullptr);
        m_control->SetPlayerIndex(0);
        m_control->SetGamePad(&m_pad);
        m_machine = m_player->GetComponent<KyCharacterStateMachineComponent>();
        ASSERT_NE(m_machine, nullptr);
        m_player->InitializeComponents();
    }
    void TearDown() override
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        ComponentCollisionFixture::TearDown();
    }
    static std::string Ground(const char* category, const char* extra, float x0, float x1)
    {
        auto v = [](const char* name, float x) {
            return "<" + std::string(name) + "><x>" + std::to_string(x) + "</x><y>0</y></" + name + ">";
        };
        return "<collision serial='1'><body/><shapes><shape><category>" + std::string(category) +
               "</category><mask>playercollide</mask>" + extra + "<type>edge</type>" + v("v0", x0 - 1.0f) +
               v("v1", x0) + v("v2", x1) + v("v3", x1 + 1.0f) + "</shape></shapes></collision>";
    }
    // One frame in the game's order: the entity's tick, the physics step, then "PostTick".
    void Frame()
    {
        m_player->Tick(kDt);
        Step();
        KyEntityMessage post(KyHash::Compute("PostTick"));
        post.SetArgument(kDt);
        post.SetResult(false);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(post);
        for (int i = 0; i < KyDuvevGamePad::kActionCount; ++i)
            m_pad.GetAction(i).m_pressed = false;
    }
    // Frames until the top state is the named one; false after the limit.
    bool RunUntil(const char* state, int limit = 240)
    {
        for (int i = 0; i < limit; ++i)
        {
            if (Top() == state)
                return true;
            Frame();
        }
        return Top() == state;
    }
    void Press(PadAction a)
    {
        m_pad.GetAction(a).m_pressed = true;
        m_pad.GetAction(a).m_down = true;
    }
    void Release()
    {
        for (int i = 0; i < KyDuvevGamePad::kActionCount; ++i)
            m_pad.GetAction(i).m_down = false;
        const_cast<KyAnalogStick&>(m_pad.GetLeftStick()).m_y = 0.0f;
    }
    std::string Top() const { return m_machine->GetTopStateName() != nullptr ? m_machine->GetTopStateName() : ""; }
    KyComponentCollision* Collision() const { return m_player->GetComponent<KyComponentCollision>(); }

    KyEntityTemplate m_template{"duvev"};
    KyDuvevGamePad m_pad;
    KyEntity* m_player = nullptr;
    KyPlayerControlComponent* m_control = nullptr;
    KyCharacterStateMachineComponent* m_machine = nullptr;
};
}  // namespace KyPlayerPlayTestLocal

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
