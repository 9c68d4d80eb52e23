// Juice: the generator's schedule, the seeded flight of a drop on every
// machine, and who may take a pickup or an orb.
#include <cmath>

#include "tests/game/KyHeavyGameHeaders.h"
#include "game/pickups/KyJuiceComponents.h"
#include "tests/game/pickups/KyPickupPhysicsTestSupport.h"

namespace
{
// Drives a juice generator and the juice drops it asks for through small XML templates, then
// checks the spawn requests, velocities, snapshots and touch results that come back. Drops are
// built by JuiceTemplate with a collision body, while generators have none and are ticked by hand
// through the fixture. Spawn requests and pickup questions are caught by listeners, so a test sets
// up its listener before the step it wants to observe. The flight tests rest on one rule: the same
// seed and ranges give the same velocity.
std::string JuiceTemplate(const char* type, const std::string& settings)
{
    return std::string("<t><entity><collision serial='1'><body><dynamic>true</dynamic></body><shapes><shape>"
                       "<primary>true</primary><type>circle</type><radius>0.2</radius></shape></shapes></collision>"
                       "<") + type + " serial='2'>" + settings + "</" + type + "></entity></t>";
}

class JuiceTest : public KyPickupTest::PhysicsFixture
{
protected:
    // The generator is the entity's sole component, which is what lets Tick reach it by index 0.
    KyEntity* Generator(const char* settings)
    {
        return Spawn("generator", std::string("<t><entity><juicegenerator serial='1'>") + settings +
                                      "</juicegenerator></entity></t>",
                     3.0f, 4.0f);
    }
    void Tick(KyEntity* entity, float seconds)
    {
        // Adding 0.5 before the cut to int rounds to the nearest frame, so 0.5 seconds gives 30
        // steps and a product just under a whole number loses none. The component is ticked
        // directly; physics does not advance.
        for (int i = 0; i < int(seconds * 60.0f + 0.5f); ++i)
            entity->GetComponents()[0]->Tick(1.0f / 60.0f);
    }
    void AnimActive(bool active)
    {
        KyEntityMessage message(KyHash::Compute("MutationJuice.RequestJuiceAnimActive"));
        message.SetArgument(active);
        Mgr()->SendMsgToSubscribers(message);
    }
    // Reads the physics body, so it suits entities made from JuiceTemplate and not a generator,
    // which has no collision component.
    Math::KyVector2 Velocity(KyEntity* entity) { return entity->GetComponent<KyComponentCollision>()->GetLinearVelocity(); }
};

TEST_F(JuiceTest, AGeneratorAsksForItsCountEachIntervalOnlyWhileJuiceIsWanted)
{
    std::vector<Math::KyVector3> at;
    Listen("RequestSpawnEntityDeferred");
    m_onHeard = [&](KyEntityMessage& m) {
        if (m.GetId() == KyHash::Compute("RequestSpawnEntityDeferred"))
        {
            at.push_back(KyRequestSpawnEntityDeferredMessageDefs::GetPosition(m));
            EXPECT_STREQ(KyRequestSpawnEntityDeferredMessageDefs::GetTemplateName(m), "juicepickup");
        }
        return kMsgResultHandled;
    };
    KyEntity* generator = Generator("<startactive>true</startactive><numperspawn>3</numperspawn>"
                                    "<spawninterval>0.5</spawninterval>");
    auto* component = generator->GetComponent<KyJuiceGeneratorComponent>();
    ASSERT_TRUE(component->IsActive());
    Tick(generator, 1.0f);
    EXPECT_TRUE(at.empty());  // not wanted: intervals pass without drops
    AnimActive(true);
    ASSERT_TRUE(component->IsJuiceAllowed());
    // Half a second covers one interval, so exactly one batch of three is due. The two intervals
    // that passed while juice was not wanted must not be saved up, or the count would be higher.
    Tick(generator, 0.5f);
    ASSERT_EQ(at.size(), 3u);
    for (const Math::KyVector3& p : at)
    {
        EXPECT_FLOAT_EQ(p.x, 3.0f);
        EXPECT_FLOAT_EQ(p.y, 4.0f);
    }
    // A drop still waiting in the level keeps the generator idle.
    KyEntity* drop = Spawn("orb", JuiceTemplate("juiceorb", ""), 0.0f, 0.0f);
    ASSERT_NE(drop, nullptr);
    // The request is repeated now that an orb exists; the same message that allowed juice before
    // must this time leave it disallowed.
    AnimActive(true);
    EXPECT_FALSE(component->IsJuiceAllowed());
    Tick(generator, 1.0f);
    // Still the three from before, although this second spans two intervals.
    EXPECT_EQ(at.size(), 3u);
}

TEST_F(JuiceTest, GeneratorSettingsAreReadWrittenAndSetAsProperties)
{
    KyEntity* generator = Generator("<numperspawn>3</numperspawn>");
    auto* component = generator->GetComponent<KyJuiceGeneratorComponent>();
    KyStringFixed<64> text;
    KyEntityMessage get(KyHash::Compute("GetProperty"));
    get.SetArgument(uint32_t(KyHash::Compute("NumPerSpawn")));
    // For a read the result slot carries the buffer to fill; for SetProperty below the same slot
    // carries the new value as text.
    get.SetResult(&text);
    EXPECT_EQ(component->HandleMessage(get), kMsgResultHandled);
    EXPECT_STREQ(text.CStr(), "3");
    KyEntityMessage set(KyHash::Compute("SetProperty"));
    set.SetArgument(uint32_t(KyHash::Compute("StartActive")));
    set.SetResult(static_cast<const char*>("true"));
    EXPECT_EQ(component->HandleMessage(set), kMsgResultHandled);
    KyEntityMessage other(KyHash::Compute("SetProperty"));
    other.SetArgument(uint32_t(KyHash::Compute("Colour")));
    other.SetResult(static_cast<const char*>("red"));
    // An unknown property name must be reported as not handled rather than swallowed.
    EXPECT_EQ(component->HandleMessage(other), kMsgResultNotHandled);
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* root = doc.NewElement("entity");
    doc.InsertEndChild(root);
    ASSERT_TRUE(component->WriteXml(root));
    // Compact printing puts no whitespace between elements, so the searches below can match plain
    // strings.
    tinyxml2::XMLPrinter printer(nullptr, true);
    doc.Print(&printer);
    const std::string xml = printer.CStr();
    // The template never gave this value, so finding it shows that SetProperty reached the field
    // that is written out.
    EXPECT_NE(xml.find("<startactive>true</startactive>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<numperspawn>3</numperspawn>"), std::string::npos) << xml;
    // The interval was neither in the template nor set, and such a setting is left out of the XML.
    EXPECT_EQ(xml.find("spawninterval"), std::string::npos) << xml;
}

TEST_F(JuiceTest, HorizontalSpeedLiesWithinTheRangeToEitherSide)
{
    // Equal ends make y exact, so only the size and side of x vary with the seed.
    const KyJuiceRange x{2.0f, 4.0f}, y{5.0f, 5.0f};
    bool left = false, right = false;
    for (uint32_t seed = 1; seed < 200; ++seed)
    {
        const Math::KyVector2 v = KyJuiceDropComponent::SpawnVelocity(seed, x, y, false);
        ASSERT_GE(std::fabs(v.x), 2.0f) << seed;
        ASSERT_LE(std::fabs(v.x), 4.0f) << seed;
        // Upward is negative y: a speed of 5 becomes -5.
        EXPECT_FLOAT_EQ(v.y, -5.0f);
        (v.x < 0.0f ? left : right) = true;
        // A generator's drop flies slower by fixed factors.
        const Math::KyVector2 slow = KyJuiceDropComponent::SpawnVelocity(seed, x, y, true);
        // The same seed draws the same base velocity, so the ratio is exact: x sizes of 2 to 4
        // become 0.75 to 1.5, and y goes from -5 to -3.75.
        EXPECT_FLOAT_EQ(slow.x, v.x * 0.375f);
        EXPECT_FLOAT_EQ(slow.y, v.y * 0.75f);
    }
    EXPECT_TRUE(left && right);
}

TEST_F(JuiceTest, AGeneratorDropFliesSlowOnEveryMachine)
{
    const std::string text = JuiceTemplate(
        "juicepickupitem", "<initspeedx><min>2</min><max>4</max></initspeedx><initspeedy>8</initspeedy>"
                           "<juicevalue><min>1</min><max>3</max></juicevalue>");
    KyEntity* drop = Spawn("juice", text, 0.0f, 0.0f);
    auto* component = drop->GetComponent<KyJuicePickupItemComponent>();
    // Must be read before the message below, which changes the body's velocity.
    const Math::KyVector2 free = Velocity(drop);
    KyEntityMessage user(KyHash::Compute("InformUserData"));
    user.SetArgument(true);
    Mgr()->SendMsg(drop->GetHandle(), user);
    EXPECT_TRUE(component->IsFromGenerator());
    // The drop's first velocity is scaled, not drawn anew, so both parts keep their sign.
    EXPECT_FLOAT_EQ(Velocity(drop).x, free.x * 0.375f);
    EXPECT_FLOAT_EQ(Velocity(drop).y, free.y * 0.75f);
    EXPECT_GE(component->GetJuiceValue(), 1.0f);
    EXPECT_LE(component->GetJuiceValue(), 3.0f);

    KyPickupTest::Snapshot snapshot;
    ASSERT_TRUE(component->ToSnapshot(snapshot.out, 2));
    // Two velocity floats alone would need eight bytes, so the copy has to derive its flight
    // instead of reading it.
    EXPECT_EQ(snapshot.out.GetLength(), 5u);
    // Uses the same template text, since the ranges are not in the snapshot's five bytes.
    KyEntity* copy = Spawn("juice", text, 0.0f, 0.0f);
    auto* copied = copy->GetComponent<KyJuicePickupItemComponent>();
    KyMemoryInputStream truncated = snapshot.Reader(1);
    // A cut-short snapshot is refused, and the same copy must still accept the whole one
    // afterwards.
    EXPECT_FALSE(copied->FromSnapshot(truncated));
    KyMemoryInputStream in = snapshot.Reader();
    ASSERT_TRUE(copied->FromSnapshot(in));
    EXPECT_FLOAT_EQ(Velocity(copy).x, Velocity(drop).x);
    EXPECT_FLOAT_EQ(Velocity(copy).y, Velocity(drop).y);
    EXPECT_FLOAT_EQ(copied->GetJuiceValue(), component->GetJuiceValue());
}

TEST_F(JuiceTest, APickupNeedsARelicThatTakesJuiceAndAnOrbDoesNot)
{
    KyEntity* juice = Spawn("juice", JuiceTemplate("juicepickupitem", "<juicevalue>2</juicevalue>"), 0.0f, 0.0f);
    KyEntity* orb = Spawn("orb", JuiceTemplate("juiceorb", ""), 0.0f, 0.0f);
    KyPickupUtils::SetLevelPlayTime(10.0f);
    auto* pickup = juice->GetComponent<KyJuicePickupItemComponent>();
    // Nobody answers CanPickupJuice yet, so the touch is refused, and the pickup must stay
    // available for the later touch.
    EXPECT_EQ(TouchDirect(pickup, m_player->GetHandle()), kMsgResultNotHandled);
    EXPECT_EQ(TouchDirect(orb->GetComponent<KyJuiceOrbComponent>(), m_player->GetHandle()), kMsgResultHandled);

    float acquired = 0.0f;
    Listen("CanPickupJuice");
    Listen("AcquireMutationJuice");
    m_onHeard = [&](KyEntityMessage& m) {
        // The answer goes back in the message's argument slot.
        if (m.GetId() == KyHash::Compute("CanPickupJuice"))
            m.SetArgument(true);
        if (m.GetId() == KyHash::Compute("AcquireMutationJuice"))
            acquired += m.GetArgument<float>();
        return kMsgResultHandled;
    };
    EXPECT_EQ(TouchDirect(pickup, m_player->GetHandle()), kMsgResultHandled);
    EXPECT_FLOAT_EQ(acquired, 2.0f);
    // The sum alone would not show whether the 2 came in one message or several.
    EXPECT_EQ(Heard("AcquireMutationJuice"), 1);
}

TEST_F(JuiceTest, GravityChangesOnlyWhileFallingAndAtMostByItsRate)
{
    KyEntity* drop = Spawn("juice",
                           JuiceTemplate("juiceorb", "<deltagravity><start>0.2</start><end>1</end><time>0.5</time>"
                                                     "</deltagravity><deltaspeed>0.5</deltaspeed>"),
                           0.0f, 0.0f);
    auto* orb = drop->GetComponent<KyJuiceOrbComponent>();
    EXPECT_FLOAT_EQ(orb->GetGravityPercent(), 0.2f);
    KyComponentCollision* body = drop->GetComponent<KyComponentCollision>();
    // Positive y points down, so -2 is upward movement; neither gravity nor sideways speed may
    // change.
    body->SetLinearVelocity(Math::KyVector2(3.0f, -2.0f));  // rising
    KyEntityMessage tick(KyHash::Compute("PostTick"));
    tick.SetArgument(0.1f);
    tick.SetResult(false);
    orb->HandleMessage(tick);
    EXPECT_FLOAT_EQ(orb->GetGravityPercent(), 0.2f);
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, 3.0f);
    body->SetLinearVelocity(Math::KyVector2(3.0f, 2.0f));  // falling
    orb->HandleMessage(tick);
    // The step is 0.1 / 0.5 = 0.2, taking 0.2 to 0.4. Spreading the 0.8 between start and end over
    // the time would give 0.36 instead.
    EXPECT_NEAR(orb->GetGravityPercent(), 0.4f, 1e-5f);
    // Sideways speed drops by the same 0.1 / 0.5 = 0.2: the setting divides the tick time, where
    // multiplying would give 2.95.
    EXPECT_NEAR(body->GetLinearVelocity().x, 2.8f, 1e-5f);
    // Ten more steps of 0.2 would add 2.0 where 0.6 remains, so the value must stop at the end
    // setting.
    for (int i = 0; i < 10; ++i)
        orb->HandleMessage(tick);
    EXPECT_FLOAT_EQ(orb->GetGravityPercent(), 1.0f);
}
}  // namespace
