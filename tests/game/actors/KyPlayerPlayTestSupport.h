/*
 * Builds the player from the XML under KY_SOURCE_DIR and lets a test play it frame by frame. SetUp
 * registers the component factories, loads the template, lays two stretches of ground and then
 * populates and initializes the entity, an order in which each step relies on the one before. A
 * test sets buttons with Press, advances with Frame or RunUntil and reads the state machine
 * through Top. The pad is the shared state: the component reads it during a frame, and Frame
 * clears the presses afterwards.
 */
#pragma once

// The player's alien built from its shipped template, standing on a level of
// platforms in a physics world, played through its pad: the fixture of the
// play tests.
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
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyPlayerControlComponent_local.h"
#include "game/level/KyNetworkPositionComponent.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/game/actors/KyPlayerCharacterTestSupport.h"

namespace KyPlayerPlayTestLocal
{
using namespace KyPlayerCharacterTest;

constexpr float kDt = 1.0f / 60.0f;
// Y grows downwards: the floor at 14 lies 4 units below the platform at 10, and a start at a
// smaller y is higher up.
constexpr float kPlatformY = 10.0f;
constexpr float kFloorY = 14.0f;

template <class T>
inline void Register(const char* name)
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
        // The registry of player characters is reached through static calls and outlives a single
        // test, so it is emptied both here and in TearDown.
        KyGameEntityUtils::ClearPlayerCharacters();
        // The factories are looked up by the names used in the XML, so they have to be known
        // before the template is read and the entity populated.
        Register<KyHealthComponent>("health");
        Register<KyPlayerControlComponent>("playercontrol");
        Register<KyCharacterComponent>("character");
        Register<KyMovementStatsComponent>("movementstats");
        Register<KyCharacterStateMachineComponent>("charstatemachine");
        Register<KyNetworkPositionComponent>("networkposition");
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
        // Starts 0.6 above the platform line, at y 9.4, and not inside it.
        m_player->SetPosition(0.0f, kPlatformY - 0.6f);
        m_control = m_player->GetComponent<KyPlayerControlComponent>();
        ASSERT_NE(m_control, nullptr);
        // The index and the pad are set before InitializeComponents, so the components already
        // find them when they start up.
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
        // The edge runs from v1 to v2, with v0 and v3 one unit beyond its ends: -20 to 20 gives
        // the points -21, -20, 20 and 21.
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
        // A press lasts for one frame, so it is cleared once the frame has seen it. The m_down
        // flags stay set until Release, which is how a button is held.
        for (int i = 0; i < KyDuvevGamePad::kActionCount; ++i)
            m_pad.GetAction(i).m_pressed = false;
    }
    // Frames until the top state is the named one; false after the limit.
    bool RunUntil(const char* state, int limit = 240)
    {
        // The state is tested before each frame, so a state already reached costs no frame. The
        // test after the loop covers the last one. The default of 240 frames is 4 s.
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
    // The state name can be null, and a std::string must not be built from a null pointer, so that
    // case becomes an empty string.
    std::string Top() const { return m_machine->GetTopStateName() != nullptr ? m_machine->GetTopStateName() : ""; }
    KyComponentCollision* Collision() const { return m_player->GetComponent<KyComponentCollision>(); }

    KyEntityTemplate m_template{"duvev"};
    KyDuvevGamePad m_pad;
    KyEntity* m_player = nullptr;
    KyPlayerControlComponent* m_control = nullptr;
    KyCharacterStateMachineComponent* m_machine = nullptr;
};
}  // namespace KyPlayerPlayTestLocal
