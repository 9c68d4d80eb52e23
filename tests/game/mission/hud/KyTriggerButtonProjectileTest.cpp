// The trigger button display with "projectilerange" in a real physics world:
// a player's billboard shows only while an enemy shot within the range moves
// toward the player's body.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/mission/hud/KyTriggerButtonDisplayComponent.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/game/mission/hud/KyLevelHudTestSupport.h"

namespace
{
// Puts one display component on a holder entity and feeds it messages by hand. Each case builds a
// player and perhaps a shot in the physics world, sends the enter message, steps the world and
// sends one tick. The test then reads the visibility of the clip. The holder lives for the whole
// test, so what the display remembers about a player must be undone between cases.
class TriggerButtonProjectileTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        KyLevelHudTest::LoadHudAnimation();
        m_holder = new KyEntity();
        m_entities.push_back(m_holder->GetHandle());
        m_display = new KyTriggerButtonDisplayComponent();
        tinyxml2::XMLDocument document;
        document.Parse("<triggerbuttondisplay><billboardname>hud.playerpos</billboardname>"
                       "<projectilerange>3</projectilerange></triggerbuttondisplay>");
        // The range and the billboard name are read before the component is added and initialized.
        // The XML document is a local of SetUp, so the element passed here is valid only until
        // SetUp returns.
        m_display->ReadXml(document.RootElement());
        m_holder->AddComponent(m_display);
        m_holder->InitializeComponents();
    }
    void TearDown() override
    {
        // The test destroys its players and shots itself, so a handle here may lead to nothing or
        // to an entity that is no longer alive; both are skipped. Entities are released before the
        // HUD animation and the physics fixture go, so that their components do not outlive what
        // they use.
        for (KyEntityHandle& handle : m_entities)
            if (KyEntity* entity = handle.Get(); entity != nullptr && entity->IsAlive())
                entity->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        m_entities.clear();
        KyLevelHudTest::ReleaseHudAnimation();
        ComponentCollisionFixture::TearDown();
        KyFlashObjectAllocator::DestroyInstance();
    }
    // A local player with a body and a hit volume at the origin, answering
    // "QueryUserIndex" with 0. The shots are looked for around the hit volume.
    KyEntity* Player()
    {
        // The body is not dynamic, so the player stays at the origin and distances equal the x of
        // the shot. The hit volume is a second shape, a sensor with its own category, apart from
        // the primary shape.
        KyEntity* player = Build("<collision serial='1'><body><dynamic>false</dynamic></body><shapes><shape>"
                                 "<primary>true</primary><category>playercollide</category><mask>terrain</mask>"
                                 "<type>circle</type><radius>0.5</radius></shape><shape><volumetype>hit</volumetype>"
                                 "<sensor>true</sensor><category>playerhitvolume</category><mask>projectile</mask>"
                                 "<type>circle</type><radius>0.5</radius></shape></shapes></collision>",
                                 Math::KyVector2(0.0f, 0.0f));
        auto* control = new KyEntityTest::RecordingComponent("control", 0);
        control->m_onMessage = [](KyEntityMessage& message) {
            // Other messages must stay unhandled here, or this stub would seem to answer queries
            // it knows nothing about.
            if (message.GetId() != KyHash::Compute("QueryUserIndex"))
                return int32_t(kMsgResultNotHandled);
            // The answer goes out through a pointer carried by the message. Without a pointer
            // nothing is written, yet the query still counts as handled.
            if (auto* out = message.GetArgument<int32_t*>())
                *out = 0;
            return int32_t(kMsgResultHandled);
        };
        player->AddComponent(control);
        return player;
    }
    // An enemy shot at x moving along x at vx (no gravity).
    KyEntity* Shot(float x, float vx)
    {
        // With a gravity scale of 0 the shot keeps y at 0, so its direction relative to the player
        // depends only on the signs of x and vx.
        KyEntity* shot = Build("<collision serial='1'><body><dynamic>true</dynamic><gravityscale>0</gravityscale>"
                               "</body><shapes><shape><primary>true</primary><sensor>true</sensor>"
                               "<category>enemyattackvolume</category><mask>playerhitvolume</mask>"
                               "<type>circle</type><radius>0.1</radius></shape></shapes></collision>",
                               Math::KyVector2(x, 0.0f));
        CollisionOf(shot)->SetLinearVelocity(vx, 0.0f);
        return shot;
    }
    // Runs one round of enter, physics and tick and reports whether the clip can be seen. The
    // player stays entered afterwards, so the caller has to send the matching leave message.
    bool Shown(KyEntity* player)
    {
        // The message holds only a pointer to this local, which works because HandleMessage is
        // called before the function returns.
        KyTriggerMessageDefs::MessageData data{m_holder->GetHandle(), player->GetHandle(),
                                               KyTriggerMessage::kFlagEntered};
        KyEntityMessage trigger(KyHash::Compute("Trigger"));
        trigger.SetArgument<const KyTriggerMessageDefs::MessageData*>(&data);
        m_display->HandleMessage(trigger);
        // The world is stepped between the enter message and the tick, so the display judges a
        // shot that physics has already moved.
        Step();
        Step();
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument<float>(1.0f / 60.0f);
        tick.SetResult<bool>(false);
        m_display->HandleMessage(tick);
        KyMovieClipObject* clip = m_display->GetSlotClip(0);
        // A slot without a clip counts as not shown, which lets the rows that expect false pass
        // whether the clip is missing or merely hidden.
        return clip != nullptr && clip->IsVisible();
    }

    KyEntity* m_holder = nullptr;
    KyTriggerButtonDisplayComponent* m_display = nullptr;
};

TEST_F(TriggerButtonProjectileTest, TheBillboardShowsOnlyWhileAShotInRangeComesTowardThePlayer)
{
    struct Case
    {
        const char* label;
        bool withShot;
        float x, vx;
        bool shown;
    };
    // The hidden rows with a shot differ from the third row in one condition each: vx of 5 instead
    // of -5 turns the shot away, and x of 5 instead of 2 lies beyond the range of 3. The row from
    // the left has a positive vx and still shows, so the direction is judged relative to the
    // player and not by the sign of the velocity.
    const Case cases[] = {
        {"no shot", false, 0.0f, 0.0f, false},
        {"2 units away, moving away", true, 2.0f, 5.0f, false},
        {"2 units away, moving toward", true, 2.0f, -5.0f, true},
        {"from the left, moving toward", true, -2.0f, 5.0f, true},
        {"beyond the range, moving toward", true, 5.0f, -5.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        KyEntity* player = Player();
        KyEntity* shot = c.withShot ? Shot(c.x, c.vx) : nullptr;
        EXPECT_EQ(Shown(player), c.shown);
        // The leave message is sent while the player still exists, so the next row starts with a
        // display that has no one entered.
        KyTriggerMessageDefs::MessageData data{m_holder->GetHandle(), player->GetHandle(), KyTriggerMessage::kFlagLeft};
        KyEntityMessage leave(KyHash::Compute("Trigger"));
        leave.SetArgument<const KyTriggerMessageDefs::MessageData*>(&data);
        m_display->HandleMessage(leave);
        player->Destroy();
        if (shot != nullptr)
            shot->Destroy();
        // Releasing in every row takes the old player and shot away before the next row builds its
        // own; a leftover shot could otherwise make a later billboard show.
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
    }
}
}  // namespace
