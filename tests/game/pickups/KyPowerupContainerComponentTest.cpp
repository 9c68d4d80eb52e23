// The power-up container: taking, extending and refusing power-ups, their
// time, death, and where the pickup graphic shows.
#include "game/online/KyPowerupMessage.h"
#include "game/pickups/KyPowerupContainerComponent.h"
#include "tests/game/pickups/KyPickupPhysicsTestSupport.h"

namespace
{
class PowerupContainerTest : public KyPickupTest::PhysicsFixture
{
protected:
    // Counts and a switch for the fake health component. Its callback holds this struct's raw
    // address, so an instance must stay where it is for as long as its entity can receive
    // messages.
    struct Character
    {
        KyEntity* entity = nullptr;
        KyPowerupContainerComponent* container = nullptr;
        int added = 0;
        int removed = 0;
        bool dead = false;
    };
    void SetUp() override
    {
        PhysicsFixture::SetUp();
        // ThePickupGraphicShowsAtTheSourceBodyElseAboveTheCharacter finds the graphic by the name
        // "pickupfx" that this template gives its entity.
        m_templates.Add("fx.poweruppickup", "<t><entity name='pickupfx'/></t>");
    }
    Character* MakeCharacter(const char* settings, float x = 0.0f, float y = 0.0f)
    {
        // Allocated on the heap because the callback below captures the pointer. Moving the
        // unique_ptr into m_characters, or growing that vector, leaves the object's address
        // unchanged.
        auto character = std::make_unique<Character>();
        Character* c = character.get();
        auto* recorder = new KyEntityTest::RecordingComponent("health", 0);
        recorder->m_onMessage = [c](KyEntityMessage& m) -> int32_t {
            if (m.GetId() == KyHash::Compute("HealthIsAlive"))
            {
                // The reply travels back in the message's argument, so setting dead on the struct
                // changes what the next life query hears.
                m.SetArgument(!c->dead);
                return kMsgResultHandled;
            }
            // The message's result tells the two directions apart: true counts as a modifier put
            // on, false as one taken off. Tracked and untracked messages count alike, and the
            // fall-through to not handled means that counting does not claim the message.
            if (m.GetId() == KyHash::Compute("ApplyStatModifier") ||
                m.GetId() == KyHash::Compute("ApplyStatModifierNotTracked"))
                (m.GetResult<bool>() ? c->added : c->removed) += 1;
            return kMsgResultNotHandled;
        };
        tinyxml2::XMLDocument doc;
        // The settings are spliced in as child elements, so an empty string gives a container with
        // its default settings.
        doc.Parse((std::string("<powerupcontainer serial='2'>") + settings + "</powerupcontainer>").c_str());
        auto* container = new KyPowerupContainerComponent();
        container->ReadXml(doc.RootElement());
        c->entity = new KyEntity();
        c->entity->AddComponent(recorder);
        c->entity->AddComponent(container);
        c->entity->InitializeComponents();
        c->entity->Teleport(Math::KyVector2(x, y), true);
        c->container = container;
        m_characters.push_back(std::move(character));
        return c;
    }
    // The first modifier is "deltadamage" and later ones are "deltadeflectchance", each with the
    // value 10. With the default of two, taking one new power-up raises a character's added count
    // by 2.
    static KyPowerupData Powerup(uint32_t frame, float lifetime, int modifiers = 2)
    {
        KyPowerupData data;
        data.frame = frame;
        data.lifetime = lifetime;
        for (int i = 0; i < modifiers; ++i)
        {
            KyStatModifier modifier;
            modifier.stat = i == 0 ? KyHash::Compute("deltadamage") : KyHash::Compute("deltadeflectchance");
            modifier.SetFloat(10.0f);
            data.modifiers.push_back(modifier);
        }
        return data;
    }
    // Plays one frame by hand: the container's own tick, then the PostTick message with the same
    // dt, which stands for the end of the frame. Characters made later have not aged by earlier
    // calls, which the cool-down test relies on.
    void Tick(float dt)
    {
        for (auto& c : m_characters)
        {
            c->container->Tick(dt);
            KyEntityMessage tick(KyHash::Compute("PostTick"));
            tick.SetArgument(dt);
            tick.SetResult(false);
            c->container->HandleMessage(tick);
        }
    }
    std::vector<std::unique_ptr<Character>> m_characters;
};

TEST_F(PowerupContainerTest, TheSameFrameExtendsToTheLongerTimeWithoutSecondModifiers)
{
    Character* c = MakeCharacter("");
    ASSERT_TRUE(KyPowerupMessageDefs::AttachPowerup(Powerup(3, 5.0f), KyEntityHandle()));
    EXPECT_EQ(c->added, 2);
    Tick(2.0f);
    // Two of the five seconds are gone, so 3 remain and the new 4 win. Frame 3 matches the entry
    // already held, so that entry is extended: the count stays at 1 and no further modifiers are
    // sent.
    ASSERT_TRUE(KyPowerupMessageDefs::AttachPowerup(Powerup(3, 4.0f), KyEntityHandle()));
    EXPECT_EQ(c->added, 2);
    ASSERT_EQ(c->container->GetPowerupCount(), 1u);
    EXPECT_FLOAT_EQ(c->container->GetPowerups().front().remaining, 4.0f);
    // A shorter one leaves the longer time.
    ASSERT_TRUE(KyPowerupMessageDefs::AttachPowerup(Powerup(3, 1.0f), KyEntityHandle()));
    EXPECT_FLOAT_EQ(c->container->GetPowerups().front().remaining, 4.0f);
    // Time runs out: its modifiers come off.
    Tick(4.0f);
    // The tick used up exactly the 4 seconds that were left, so an entry goes when its time
    // reaches zero, not just below it. Three power-ups were sent, but there are two removals,
    // matching the two modifiers put on once.
    EXPECT_EQ(c->container->GetPowerupCount(), 0u);
    EXPECT_EQ(c->removed, 2);
}

TEST_F(PowerupContainerTest, AGatherCooldownRefusesWhileAnotherCharacterMayTakeIt)
{
    Character* first = MakeCharacter("<gathercooldown>2.0</gathercooldown>");
    // The call names no receiver; the handle it takes is the source of the power-up. Taking this
    // one starts the first character's cool-down of 2 seconds.
    ASSERT_TRUE(KyPowerupMessageDefs::AttachPowerup(Powerup(1, 10.0f), KyEntityHandle()));
    EXPECT_EQ(first->container->GetPowerupCount(), 1u);
    Tick(1.0f);
    Character* second = MakeCharacter("");
    // The first character still has 1 of its 2 seconds to wait, so it passes and the second one
    // takes the power-up. The call succeeds as long as somebody takes it.
    ASSERT_TRUE(KyPowerupMessageDefs::AttachPowerup(Powerup(2, 10.0f), KyEntityHandle()));
    EXPECT_EQ(first->container->GetPowerupCount(), 1u);
    EXPECT_EQ(second->container->GetPowerupCount(), 1u);  // came after the first one
    // The gathering answer comes from the last end of frame.
    EXPECT_FALSE(KyPowerupMessageDefs::CanGatherPowerup(first->entity->GetHandle()));
    // This brings the time since the gathering to 1 + 1 = 2 seconds, the whole cool-down, and its
    // end of frame renews the stored answer.
    Tick(1.0f);
    EXPECT_TRUE(KyPowerupMessageDefs::CanGatherPowerup(first->entity->GetHandle()));
    // A clone from a template keeps the cool-down.
    KyComponentBase* clone = KyComponentFactory::CloneComponent(first->container);
    ASSERT_NE(clone, nullptr);
    EXPECT_FLOAT_EQ(static_cast<KyPowerupContainerComponent*>(clone)->GetGatherCooldown(), 2.0f);
    // The clone was never added to an entity, so the test owns it and must delete it.
    delete clone;
}

TEST_F(PowerupContainerTest, DeathRemovesEverythingAndLaterPowerupsStartNoCooldown)
{
    Character* c = MakeCharacter("<gathercooldown>2.0</gathercooldown>");
    ASSERT_TRUE(KyPowerupMessageDefs::AttachPowerup(Powerup(1, 10.0f), KyEntityHandle()));
    c->container->UpdatePowerups(0.0f);
    c->dead = true;
    // The only container in the world belongs to a character that now reports itself dead, so
    // nobody takes the power-up and the call returns false.
    EXPECT_FALSE(KyPowerupMessageDefs::AttachPowerup(Powerup(2, 10.0f), KyEntityHandle()));
    KyEntityMessage death(KyHash::Compute("InformDeath"));
    Mgr()->SendMsg(c->entity->GetHandle(), death);
    EXPECT_EQ(c->container->GetPowerupCount(), 0u);
    EXPECT_EQ(c->removed, 2);
    c->dead = false;
    // Three seconds outlast the 2-second cool-down from the first gathering, so a refusal after
    // this could only come from a new one.
    Tick(3.0f);
    ASSERT_TRUE(KyPowerupMessageDefs::AttachPowerup(Powerup(2, 10.0f), KyEntityHandle()));
    // It follows the previous power-up with no time between them. Had that one started a cool-down
    // after the death, this would be refused. The frames 2 and 4 differ, so they make two entries
    // instead of one extended entry.
    ASSERT_TRUE(KyPowerupMessageDefs::AttachPowerup(Powerup(4, 10.0f), KyEntityHandle()));
    EXPECT_EQ(c->container->GetPowerupCount(), 2u);
    // A lifetime of zero leaves at the next end of frame.
    ASSERT_TRUE(KyPowerupMessageDefs::AttachPowerup(Powerup(5, 0.0f, 1), KyEntityHandle()));
    // No time passes, yet the entry with a lifetime of zero goes, while the two with 10 seconds
    // stay.
    Tick(0.0f);
    EXPECT_EQ(c->container->GetPowerupCount(), 2u);
}

TEST_F(PowerupContainerTest, ThePickupGraphicShowsAtTheSourceBodyElseAboveTheCharacter)
{
    Character* c = MakeCharacter("", 4.0f, 6.0f);
    ASSERT_TRUE(KyPowerupMessageDefs::AttachPowerup(Powerup(1, 10.0f), KyEntityHandle()));
    KyEntity* fx = Mgr()->GetEntityByName("pickupfx").Get();
    ASSERT_NE(fx, nullptr);
    EXPECT_FLOAT_EQ(fx->GetWorldPosition().x, 4.0f);
    // Up is towards smaller y here, so "above" is a subtraction: 6 - 0.625 = 5.375.
    EXPECT_FLOAT_EQ(fx->GetWorldPosition().y, 6.0f - 0.625f);
    // The first graphic has to be gone before the next one appears, because both carry the same
    // name and the lookup further down must find the new one.
    fx->Destroy();
    EndFrame();

    // A fixed sensor body at (10, 2), well away from the character at (4, 6), so the two possible
    // places for the graphic cannot be confused.
    KyEntity* source = Spawn("source",
                             "<t><entity><collision serial='1'><body><dynamic>false</dynamic></body><shapes><shape>"
                             "<volumetype>trigger</volumetype><sensor>true</sensor><type>circle</type>"
                             "<radius>0.5</radius></shape></shapes></collision></entity></t>",
                             10.0f, 2.0f);
    ASSERT_NE(source, nullptr);
    c->container->RemoveAllPowerups();
    ASSERT_TRUE(KyPowerupMessageDefs::AttachPowerup(Powerup(2, 10.0f), source->GetHandle()));
    fx = Mgr()->GetEntityByName("pickupfx").Get();
    ASSERT_NE(fx, nullptr);
    EXPECT_NEAR(fx->GetWorldPosition().x, 10.0f, 1e-4f);
    EXPECT_NEAR(fx->GetWorldPosition().y, 2.0f, 1e-4f);
}
}  // namespace
