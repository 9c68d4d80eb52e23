// The animated hazards: clock-locked clips, seeded phases, scripted volleys,
// the pressure beam and the spinner's push.
#include "game/level/KyHazardShooterComponents.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/entity/messages/KyHazardMessage.h"
#include "engine/physics/KyCollisionVolume.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/flow/KyGameComponentUtils.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/components/KyGraphicComponent.h"
#include "game/level/KyPickupUtils.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyCollisionTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"

namespace
{
using namespace KyPhysicsTest;

// One request as the recorder in Make saw it. The gun name is copied into a string, so it outlives
// the message it came in.
struct Shot
{
    std::string gun;
    float angle;
    bool hold;
};

class HazardShooterTest : public CollisionFixture
{
protected:
    void SetUp() override
    {
        CollisionFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
        m_clips.Init();
        m_clips.Sprite(20, 10);  // a ten-frame shooter
        m_clips.Export("shooterbody", 20);
        m_clips.Sprite(12, 1);  // the arm's markers
        // The clips nest from the inside out: sprite 12 is placed twice in sprite 11, which sprite
        // 10 places as "spinner". The push test walks the same path by name and takes the line
        // between the two markers as the arm.
        m_clips.Sprite(11, 4, {{12, "zero", 0.0f, 0.0f}, {12, "point", 192.0f, 0.0f}});
        m_clips.Sprite(10, 1, {{11, "spinner"}});
        m_clips.Export("spinnerbody", 10);
        // The play time is set through a static function and outlives a test, so it starts at zero
        // here and returns to zero in TearDown. Otherwise one test's clock would choose another's
        // frames.
        KyPickupUtils::SetLevelPlayTime(0.0f);
    }
    void TearDown() override
    {
        // The entities go first, while the component types, the physics and the clips they use
        // still exist. A test may already have destroyed some, hence the check.
        for (KyEntity* entity : m_made)
            if (entity->IsAlive())
                entity->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyPickupUtils::SetLevelPlayTime(0.0f);
        KyGameComponentUtils::UnregisterComponentTypes();
        CollisionFixture::TearDown();
        m_clips.Shutdown();
    }
    // The XML's component on a new entity showing the clip (none when empty),
    // with a recorder of the shots asked of the entity's armory.
    template <class T>
    T* Make(const char* xml, const char* clip, KyEntity** entityOut = nullptr)
    {
        tinyxml2::XMLDocument document;
        EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
        // The root element's name picks the component type, so the XML must have a root whose name
        // is registered for T. A component of another type is deleted below, as no entity owns it
        // yet.
        KyComponentBase* made = KyComponentFactory::CreateComponent(document.RootElement()->Name());
        T* component = KyDynamicCast<T>(made);
        EXPECT_NE(component, nullptr);
        if (component == nullptr)
        {
            delete made;
            return nullptr;
        }
        // The verdict is kept but not acted upon, so a test can build from refused XML and look at
        // m_readResult afterwards. The next Make overwrites it.
        m_readResult = component->ReadXml(document.RootElement());
        auto* entity = new KyEntity();
        m_made.push_back(entity);
        if (clip[0] != '\0')
        {
            auto* graphic = new KyGraphicComponent();
            graphic->SetGraphicName(clip);
            entity->AddComponent(graphic);
        }
        auto* armory = new KyEntityTest::RecordingComponent("armory", 9);
        armory->m_onMessage = [this](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("EnemyControlShoot"))
            {
                const KyControlEnemyMessage::tShootData data = KyControlEnemyMessage::GetShootData(m);
                m_shots.push_back({data.gunName.CStr(), data.aimAngle, data.hold});
            }
            if (m.GetId() == KyHash::Compute("EnemyControlEndBeamShoot"))
                ++m_beamEnds;
            return int32_t(kMsgResultNotHandled);
        };
        entity->AddComponent(armory);
        entity->AddComponent(component);
        entity->InitializeComponents();
        if (KyGraphicComponent* graphic = entity->GetComponent<KyGraphicComponent>())
            if (graphic->GetClip() == nullptr)
                graphic->CreateGraphic();
        if (entityOut != nullptr)
            *entityOut = entity;
        return component;
    }
    static void Configure(KyEntity* entity, int32_t slot)
    {
        // The slot travels as the variation that seeds a hazard's phase. The message holds just a
        // pointer to info, which is enough because HandleMessage returns before info leaves scope.
        KyHazardMessage::tConfigureInfo info;
        info.variation = slot;
        KyEntityMessage message(KyHash::Compute("Hazard.ConfigureHazard"));
        message.SetArgument<const KyHazardMessage::tConfigureInfo*>(&info);
        entity->HandleMessage(message);
    }
    void PostTick(float dt, bool paused = false)
    {
        KyEntityMessage tick(KyHash("PostTick"));
        tick.SetArgument(dt);
        // The result field carries the paused flag in to the subscribers, beside the time step in
        // the argument.
        tick.SetResult(paused);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(tick);
    }
    static KyMovieClipObject* ClipOf(KyEntity* entity)
    {
        KyGraphicComponent* graphic = entity->GetComponent<KyGraphicComponent>();
        return graphic != nullptr ? graphic->GetClip() : nullptr;
    }

    KyClipTestBuilder m_clips;
    std::vector<KyEntity*> m_made;
    // Holds the shots of every entity built by Make, in the order asked, so a test with several
    // hazards has to clear it between them or count them together.
    std::vector<Shot> m_shots;
    int32_t m_beamEnds = 0;
    bool m_readResult = false;
};

// The clock runs at 30 frames a second, adds the offset, wraps at the clip's length and counts
// from one. So 0.1 s with offset 5 is 3 + 5 = 8, shown as frame 9 of 10, and 1 s with offset 30 is
// 60, which leaves 4 over 7 frames and gives frame 5. A clip without frames gives 0, as there is
// nothing to wrap at.
TEST(HazardClock, TheFrameFollowsThePlayTimeAndTheOffset)
{
    struct Case
    {
        float time;
        int32_t offset;
        uint32_t frames;
        uint16_t frame;
    } cases[] = {{0.0f, 0, 10, 1}, {0.1f, 0, 10, 4}, {0.1f, 5, 10, 9}, {1.0f, 0, 10, 1},
                 {1.0f, 30, 7, 5}, {0.5f, 0, 1, 1},  {2.0f, 3, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(KyHazardClock::FrameAt(c.time, c.offset, c.frames), c.frame)
            << c.time << " " << c.offset << " " << c.frames;
}

TEST_F(HazardShooterTest, EqualSlotsGiveEqualPhasesAndOrientationOnEveryMachine)
{
    // Two spinners of one slot (as two machines place it) and the slots around it.
    std::vector<float> scales;
    for (int32_t slot : {7, 7, 8, 9, 10, 11})
    {
        KyEntity* entity = nullptr;
        auto* spinner = Make<KyHazardSpinnerComponent>("<hazardspinner/>", "spinnerbody", &entity);
        Configure(entity, slot);
        scales.push_back(entity->GetScale().x);
        EXPECT_LE(spinner->GetSpinnerFrameOffset(), 30u);
        // Slot 7 comes twice at the head of the list. On its second turn the spinner to compare
        // with is the fixture's first entity.
        if (slot == 7 && scales.size() == 2)
        {
            const auto* first = m_made[0]->GetComponent<KyHazardSpinnerComponent>();
            EXPECT_EQ(spinner->GetSpinnerFrameOffset(), first->GetSpinnerFrameOffset());
            EXPECT_EQ(spinner->GetClipFrameOffset(), first->GetClipFrameOffset());
            EXPECT_EQ(scales[0], scales[1]);
        }
    }
    for (float scale : scales)
        EXPECT_EQ(std::fabs(scale), 1.0f) << "a flip negates the scale, never changes its size";
    EXPECT_NE(std::count(scales.begin(), scales.end(), -1.0f), 0) << "some slots are flipped";
    EXPECT_NE(std::count(scales.begin(), scales.end(), 1.0f), 0) << "and some are not";

    KyEntity* a = nullptr;
    KyEntity* b = nullptr;
    // The sequence is empty but present, because a shooter refuses XML without any. No clip is
    // shown, so the offsets are compared on the slot alone.
    auto* first = Make<KyHazardShooterComponent>("<hazardshooter><sequence/></hazardshooter>", "", &a);
    auto* second = Make<KyHazardShooterComponent>("<hazardshooter><sequence/></hazardshooter>", "", &b);
    Configure(a, 3);
    Configure(b, 3);
    EXPECT_EQ(first->GetFrameOffset(), second->GetFrameOffset());
}

TEST_F(HazardShooterTest, AShooterFiresItsSequenceOneShotATickWhenTheClockReachesItsFrame)
{
    KyEntity* entity = nullptr;
    // Frame 11 lies past the clip's ten frames, where the clock wraps, so its sequence can never
    // start. Frame 4 has two shots, which must go out on separate ticks and only once per visit,
    // though the clock shows the frame for two ticks.
    auto* shooter = Make<KyHazardShooterComponent>(
        "<hazardshooter>"
        "<sequence><frame>11</frame><fireshot><angle>5</angle></fireshot></sequence>"
        "<sequence><frame>4</frame><fireshot><gun>lob</gun><angle>45</angle></fireshot>"
        "<fireshot><angle>90</angle></fireshot></sequence>"
        "</hazardshooter>",
        "shooterbody", &entity);
    ASSERT_TRUE(m_readResult);
    ASSERT_EQ(shooter->GetSequences().size(), 2u);
    EXPECT_EQ(shooter->GetSequences()[1].shots[0].gun, KyStringFixed<64>("lob"));

    // The game loop: the entities tick, then "PostTick" moves the clips. At
    // 30 frames a second the clock frame stays for two ticks of 1/60 s.
    float time = 0.0f;
    for (int32_t frame = 0; frame < 36; ++frame)
    {
        entity->Tick(1.0f / 60.0f);
        KyPickupUtils::SetLevelPlayTime(time);
        PostTick(1.0f / 60.0f);
        time += 1.0f / 60.0f;
    }
    // In 0.6 s the ten-frame loop ran twice: frame 4 came twice (play times 0.1
    // and 0.43 s) with two shots each; frame 11 never does.
    ASSERT_EQ(m_shots.size(), 4u);
    EXPECT_EQ(m_shots[0].gun, "lob");
    EXPECT_EQ(m_shots[0].angle, 45.0f);
    EXPECT_FALSE(m_shots[0].hold);
    EXPECT_EQ(m_shots[1].gun, "") << "an empty gun is the armory's current one";
    EXPECT_EQ(m_shots[1].angle, 90.0f);
    EXPECT_EQ(shooter->GetCurrentSequence(), KyHazardShooterComponent::kNone);
    // The loop has moved time one step past the last PostTick, so that step is taken off again.
    // The last play time is 35/60 s, or 17.5 clock frames: 17 leaves 7 in a ten-frame loop, so the
    // clip shows frame 8.
    EXPECT_EQ(ClipOf(entity)->GetCurrentFrame(), KyHazardClock::FrameAt(time - 1.0f / 60.0f, 0, 10));

    KyEntityMessage paused(KyHash("PostTick"));
    paused.SetArgument(0.1f);
    paused.SetResult(true);
    EXPECT_EQ(shooter->HandleMessage(paused), kMsgResultNotHandled);

    // Without any sequence the XML is refused.
    Make<KyHazardShooterComponent>("<hazardshooter><frame>1</frame></hazardshooter>", "");
    EXPECT_FALSE(m_readResult);
}

TEST_F(HazardShooterTest, APressureShooterBeamsWhileAPlayerIsNearOrAlwaysWithoutARange)
{
    KyEntity* always = nullptr;
    auto* open = Make<KyHazardPressureShooterComponent>(
        "<hazardpressureshooter><attackangle>270</attackangle></hazardpressureshooter>", "", &always);
    // Without a range there is no player to look for, so each tick asks for the shot again with
    // hold set.
    open->Tick(0.1f);
    open->Tick(0.1f);
    ASSERT_EQ(m_shots.size(), 2u) << "asked every tick";
    EXPECT_EQ(m_shots[0].angle, 270.0f);
    EXPECT_TRUE(m_shots[0].hold);
    EXPECT_TRUE(open->IsAttacking());

    // With a range and no player anywhere it never fires, so it never ends a beam.
    m_shots.clear();
    auto* ranged = Make<KyHazardPressureShooterComponent>(
        "<hazardpressureshooter><playerrange>5</playerrange></hazardpressureshooter>", "");
    EXPECT_FALSE(ranged->IsPlayerNear());
    ranged->Tick(0.1f);
    EXPECT_TRUE(m_shots.empty());
    // The count covers the first shooter too, which has kept up its beam, so zero speaks for both.
    EXPECT_EQ(m_beamEnds, 0);
}

TEST_F(HazardShooterTest, TheSpinnerPushesLocalEntitiesOnItsArmAtRightAnglesAndSendsThePushOn)
{
    KyEntity* entity = nullptr;
    auto* spinner = Make<KyHazardSpinnerComponent>(
        "<hazardspinner><impactradius>0.25</impactradius><pushpower>12</pushpower>"
        "<checktarget>playerhitvolume</checktarget></hazardspinner>",
        "spinnerbody", &entity);
    // The target name becomes the category bit the sweep looks for. addTarget puts the same 0x0020
    // on its shapes, or the sweep would pass over them.
    EXPECT_EQ(spinner->GetSweepMask(), 0x0020);
    EXPECT_NE(spinner->GetSweepCategory(), 0);

    // The arm runs between the clip's "zero" and "point" markers.
    KyMovieClipRef arm = ClipOf(entity)->GetChildByName("spinner");
    Math::KyVector3 a, b;
    arm.GetChild("zero").GetWorldPosition(a);
    arm.GetChild("point").GetWorldPosition(b);
    // The targets are placed along x and the push is expected at right angles to it, so the test
    // stops here if the arm does not point that way.
    ASSERT_GT(b.x - a.x, 0.0f);

    struct Pushed
    {
        int32_t index;
        KyExplodePushData push;
        Math::KyVector2 at;
    };
    std::vector<Pushed> pushes;
    // Puts a target on the arm at a fraction of its length, 0 at "zero" and 1 at "point". The
    // recorder keeps the index by value, because it is called after addTarget has returned, and
    // pushes by reference, so that the test can read them.
    auto addTarget = [&](float along, KyEntityAuthorityState authority) {
        KyEntity* target = nullptr;
        KyCollisionInterface* collision =
            NewActor({a.x + (b.x - a.x) * along, a.y}, false, &target);
        auto* volume = new KyCollisionVolume(kCollisionVolumeHit);
        KyPhysicsShapeDefinition shape = Circle(0.2f, {0.0f, 0.0f});
        shape.m_categoryBits = 0x0020;
        EXPECT_FALSE(collision->AddVolume(volume, 7, shape).IsEmpty());
        target->SetAuthorityState(authority);
        auto* receiver = new KyEntityTest::RecordingComponent("push", 9);
        const int32_t index = target->GetHandle().GetIndex();
        receiver->m_onMessage = [&pushes, index](KyEntityMessage& m) {
            if (m.GetId() != KyHash::Compute("RequestExplodePush"))
                return int32_t(kMsgResultNotHandled);
            // The push data comes as a pointer and is copied while the message is being handled.
            // The point the push comes from travels in the result field.
            pushes.push_back({index, *m.GetArgument<const KyExplodePushData*>(), m.GetResult<Math::KyVector2>()});
            return int32_t(kMsgResultHandled);
        };
        target->AddComponent(receiver);
        return target;
    };
    // Both targets lie on the arm, so it is their authority that decides which one is pushed.
    KyEntity* local = addTarget(0.5f, kEntityAuthorityLocal);
    addTarget(0.8f, kEntityAuthorityRemote);
    Step();

    EXPECT_EQ(spinner->CheckImpact(), 1) << "the remote entity is pushed by its own machine";
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].index, local->GetHandle().GetIndex());
    EXPECT_EQ(pushes[0].push.minpower, 12.0f);
    EXPECT_EQ(pushes[0].push.maxpower, 12.0f);
    EXPECT_TRUE(pushes[0].push.hazardpush);
    // An arm along +x turns the push to +y: the point lies one unit below.
    EXPECT_NEAR(pushes[0].at.x, local->GetPosition().x, 1e-4f);
    EXPECT_NEAR(pushes[0].at.y, local->GetPosition().y - 1.0f, 1e-4f);

    // Without "checktarget" it animates but never pushes.
    pushes.clear();
    auto* blind = Make<KyHazardSpinnerComponent>(
        "<hazardspinner><impactradius>0.25</impactradius><pushpower>12</pushpower></hazardspinner>", "spinnerbody");
    // The local target still stands on the arm, which this spinner shares at the same place, so it
    // is the missing target name that keeps it from pushing.
    EXPECT_EQ(blind->GetSweepCategory(), 0);
    EXPECT_EQ(blind->CheckImpact(), 0);
    EXPECT_TRUE(pushes.empty());
}
}  // namespace
