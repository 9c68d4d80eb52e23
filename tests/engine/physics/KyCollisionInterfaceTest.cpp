#include <gtest/gtest.h>
#include <box2d/box2d.h>

#include <functional>
#include <limits>

#include "engine/core/KyAABB.h"
#include "tests/engine/physics/KyCollisionTestSupport.h"

using namespace KyPhysicsTest;

namespace
{
class CollisionInterfaceTest : public CollisionFixture
{
protected:
    // A static ground box under a dynamic ball that already overlaps it.
    void MakeGroundAndBall()
    {
        m_ground = NewActor(Math::KyVector2(0.0f, 10.0f), false);
        m_groundVolume = new RecordingVolume("ground", &m_journal);
        ASSERT_FALSE(m_ground->AddVolume(m_groundVolume, 7, Box(10.0f, 1.0f)).IsEmpty());
        m_ball = NewActor(Math::KyVector2(0.0f, 8.05f), true, &m_ballEntity);
        m_ballVolume = new RecordingVolume("ball", &m_journal);
        ASSERT_FALSE(m_ball->AddVolume(m_ballVolume, 7, Circle(1.0f)).IsEmpty());
    }

    KyCollisionInterface* m_ground = nullptr;
    KyCollisionInterface* m_ball = nullptr;
    KyEntity* m_ballEntity = nullptr;
    RecordingVolume* m_groundVolume = nullptr;
    RecordingVolume* m_ballVolume = nullptr;
};

bool Contains(const std::vector<std::string>& journal, const std::string& line)
{
    return std::find(journal.begin(), journal.end(), line) != journal.end();
}
}  // namespace

TEST_F(CollisionInterfaceTest, ContactRecordsLiveFromBeginToTheLastReport)
{
    MakeGroundAndBall();
    Step();
    ASSERT_EQ(m_ground->GetContacts().Count(), 1u);
    ASSERT_EQ(m_ball->GetContacts().Count(), 1u);
    EXPECT_EQ(m_ground->GetContacts()[0].m_own, m_groundVolume->GetId());
    EXPECT_EQ(m_ground->GetContacts()[0].m_other, m_ballVolume->GetId());
    EXPECT_EQ(m_journal.size(), 2u);
    EXPECT_TRUE(Contains(m_journal, "ground->ball new touching"));
    EXPECT_TRUE(Contains(m_journal, "ball->ground new touching"));

    m_journal.clear();
    Step();
    EXPECT_EQ(m_journal.size(), 2u);
    EXPECT_TRUE(Contains(m_journal, "ground->ball touching"));
    EXPECT_TRUE(Contains(m_journal, "ball->ground touching"));
    // The step motion carries the ball's position.
    EXPECT_NEAR(m_ballVolume->m_lastMotion.m_bodyPosition.y, 0.0f, 1e-6f);  // no step-sync hook: all zero

    m_journal.clear();
    m_ball->SetPosition(Math::KyVector2(0.0f, -100.0f));
    Step();
    EXPECT_EQ(m_journal.size(), 2u);
    EXPECT_TRUE(Contains(m_journal, "ground->ball ended"));
    EXPECT_TRUE(Contains(m_journal, "ball->ground ended"));
    EXPECT_EQ(m_ground->GetContacts().Count(), 0u);
    EXPECT_EQ(m_ball->GetContacts().Count(), 0u);

    m_journal.clear();
    Step();
    EXPECT_TRUE(m_journal.empty());
}

TEST_F(CollisionInterfaceTest, ContactsOfADestroyedEntityVanishUnreported)
{
    MakeGroundAndBall();
    Step();
    m_journal.clear();
    m_ballEntity->Destroy();
    KyEntityMgr::GetInstance()->ReleasePendingEntities();
    Step();
    EXPECT_TRUE(m_journal.empty());
    EXPECT_EQ(m_ground->GetContacts().Count(), 0u);
}

TEST_F(CollisionInterfaceTest, RemovingAFixtureWhileTouchingReportsTheEndOnce)
{
    MakeGroundAndBall();
    Step();
    m_journal.clear();
    EXPECT_TRUE(m_ball->RemoveVolumeFixture(m_ballVolume));
    EXPECT_EQ(m_ballVolume->GetFixture(), nullptr);
    EXPECT_EQ(m_ballVolume->GetShapeType(), -1);
    EXPECT_FALSE(m_ball->RemoveVolumeFixture(m_ballVolume));
    Step();
    EXPECT_TRUE(Contains(m_journal, "ground->ball ended"));
    EXPECT_EQ(m_ground->GetContacts().Count(), 0u);
}

// A volume's fixture is replaced while it touches the ground, between steps
// (the old fixture goes at once) or from a report during the step sync (it
// goes at the end of the step). The ball's body also carries a foot that
// keeps touching the ground. Box2D's end of the old fixture's contact reaches
// both sides' records: each reports the end once and goes, and a new fixture
// that touches begins one new record per side. A new fixture that misses the
// ground leaves the ball's volume touching nothing, although the ground's
// fixture stays in the ball's body's contact list through the foot.
TEST_F(CollisionInterfaceTest, AReplacedFixtureEndsItsOldContactsOnBothSides)
{
    struct Case
    {
        const char* name;
        bool duringReport;
        float newRadius;  // 1: still touching the ground, 0.1: off it
    };
    const Case cases[] = {
        {"between steps, still touching", false, 1.0f},
        {"during a report, still touching", true, 1.0f},
        {"between steps, off the ground", false, 0.1f},
        {"during a report, off the ground", true, 0.1f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_journal.clear();
        MakeGroundAndBall();
        RecordingVolume* foot = new RecordingVolume("foot", &m_journal);
        ASSERT_FALSE(m_ball->AddVolume(foot, 7, Circle(1.0f)).IsEmpty());
        Step();
        Step();
        ASSERT_EQ(m_ground->GetContacts().Count(), 2u);
        ASSERT_EQ(m_ball->GetContacts().Count(), 2u);

        bool replaced = false;
        const auto replace = [&]() {
            if (replaced)
                return;
            replaced = true;
            EXPECT_TRUE(m_ball->RemoveVolumeFixture(m_ballVolume));
            EXPECT_TRUE(m_ball->AddFixtureToVolume(Circle(c.newRadius), m_ballVolume));
        };
        m_journal.clear();
        if (c.duringReport)
        {
            m_groundVolume->m_onContact = replace;
            Step();
            m_groundVolume->m_onContact = nullptr;
        }
        else
        {
            replace();
        }
        ASSERT_TRUE(replaced);
        Step();
        Step();
        const bool touches = c.newRadius >= 1.0f;
        for (const char* pair : {"ground->ball", "ball->ground"})
        {
            const std::string name(pair);
            EXPECT_EQ(std::count(m_journal.begin(), m_journal.end(), name + " ended"), 1) << name;
            EXPECT_EQ(std::count(m_journal.begin(), m_journal.end(), name + " new touching"), touches ? 1 : 0)
                << name;
        }

        m_journal.clear();
        Step();
        std::vector<std::string> expected = {"ground->foot touching", "foot->ground touching"};
        if (touches)
        {
            expected.push_back("ground->ball touching");
            expected.push_back("ball->ground touching");
        }
        std::sort(expected.begin(), expected.end());
        std::sort(m_journal.begin(), m_journal.end());
        EXPECT_EQ(m_journal, expected);
        EXPECT_EQ(m_ground->GetContacts().Count(), touches ? 2u : 1u);
        EXPECT_EQ(m_ball->GetContacts().Count(), touches ? 2u : 1u);

        for (const KyEntityHandle& handle : m_entities)
            handle.Get()->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        m_entities.clear();
    }
}

TEST_F(CollisionInterfaceTest, APreSolveVetoSkipsTheOtherVolumeAndLetsBodiesPass)
{
    MakeGroundAndBall();
    m_groundVolume->m_veto = true;
    m_ballVolume->m_veto = true;
    for (int i = 0; i < 60; ++i)
        Step();
    // Exactly one side was asked each step: the first one vetoed.
    EXPECT_TRUE((m_groundVolume->m_vetoQuestions == 0) != (m_ballVolume->m_vetoQuestions == 0));
    EXPECT_GT(m_groundVolume->m_vetoQuestions + m_ballVolume->m_vetoQuestions, 0);
    // The ball fell through the ground.
    EXPECT_GT(m_ball->GetBody()->GetPosition().y, 12.0f);

}

TEST_F(CollisionInterfaceTest, PreSolveAnswersAreKeptInTheRecords)
{
    MakeGroundAndBall();
    m_groundVolume->m_veto = true;
    Step();
    const bool groundAsked = m_groundVolume->m_vetoQuestions > 0;
    const KyCollisionInterface* asked = groundAsked ? m_ground : m_ball;
    const KyCollisionInterface* other = groundAsked ? m_ball : m_ground;
    ASSERT_EQ(asked->GetContacts().Count(), 1u);
    ASSERT_EQ(other->GetContacts().Count(), 1u);
    // The asked side stores its answer; a veto by the ground leaves the
    // ball's record as it was.
    EXPECT_EQ(asked->GetContacts()[0].m_disabled, groundAsked);
    EXPECT_FALSE(other->GetContacts()[0].m_disabled);
}

TEST_F(CollisionInterfaceTest, VolumeIndicesAreNeverReused)
{
    KyCollisionInterface* actor = NewActor(Math::KyVector2(0.0f, 0.0f), true);
    for (uint32_t expected = 1; expected <= 3; ++expected)
    {
        const KyCollisionVolumeId id = actor->AddVolume(new RecordingVolume("v", nullptr), 7, Circle(1.0f));
        EXPECT_EQ(id.m_volumeIndex, expected);
        EXPECT_EQ(id.m_serial, 7u);
        EXPECT_NE(actor->FindVolumeById(id), nullptr);
    }
    KyPhysicsBodyDefinition body;
    body.m_flags = KyPhysicsBodyDefinition::kFlagActive | KyPhysicsBodyDefinition::kFlagDynamic;
    actor->CreateCollisionBody(body);
    EXPECT_EQ(actor->GetVolumes().Count(), 0u);
    EXPECT_EQ(actor->AddVolume(new RecordingVolume("v", nullptr), 7, Circle(1.0f)).m_volumeIndex, 4u);

    // A failing shape or a missing body deletes the volume and gives the empty id.
    bool deleted = false;
    auto* doomed = new RecordingVolume("v", nullptr);
    doomed->m_deleted = &deleted;
    EXPECT_EQ(actor->AddVolume(doomed, 7, Circle(0.0f)).m_volumeIndex, 0u);
    EXPECT_TRUE(deleted);
    KyCollisionInterface bodiless;
    deleted = false;
    doomed = new RecordingVolume("v", nullptr);
    doomed->m_deleted = &deleted;
    const KyCollisionVolumeId none = bodiless.AddVolume(doomed, 7, Circle(1.0f));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(none.m_volumeIndex, 0u);
    EXPECT_EQ(none.m_owner.GetIndex(), 0);
}

TEST_F(CollisionInterfaceTest, VolumeSwitchesAndFilters)
{
    KyCollisionInterface* actor = NewActor(Math::KyVector2(0.0f, 0.0f), true);
    auto* global = new RecordingVolume("a", nullptr);
    auto* local = new RecordingVolume("b", nullptr);
    local->SetGloballyControlled(false);
    auto* hit = new RecordingVolume("h", nullptr, kCollisionVolumeHit);
    actor->AddVolume(global, 7, Circle(1.0f));
    actor->AddVolume(local, 7, Circle(1.0f));
    actor->AddVolume(hit, 7, Box(1.0f, 1.0f));

    actor->SetVolumeEnabled(kCollisionVolumePhysical, false);
    EXPECT_FALSE(global->IsEnabled());
    EXPECT_TRUE(local->IsEnabled());
    EXPECT_TRUE(hit->IsEnabled());
    EXPECT_FALSE(actor->IsMainVolumeEnabled());
    actor->DisableAllVolumes();
    EXPECT_FALSE(hit->IsEnabled());
    EXPECT_TRUE(local->IsEnabled());
    actor->EnableAllVolumes();
    EXPECT_TRUE(global->IsEnabled());
    bool flag = false;
    EXPECT_FALSE(actor->GetVolumeEnabledFlag(kCollisionVolumeTrigger, flag));
    EXPECT_EQ(actor->GetVolume(kCollisionVolumeHit), hit);

    actor->SetVolumeCategoryBits(kCollisionVolumeHit, 0x20, true);
    EXPECT_EQ(hit->GetFixture()->GetFilterData().categoryBits, 0x21);
    EXPECT_TRUE(actor->VolumeHasCategoryBits(kCollisionVolumeHit, 0x20));
    EXPECT_FALSE(actor->VolumeHasCategoryBits(kCollisionVolumePhysical, 0x20));
    actor->SetVolumeMaskBits(kCollisionVolumePhysical, 0x0F, false);
    EXPECT_EQ(global->GetFixture()->GetFilterData().maskBits, 0xFFF0);
    EXPECT_FALSE(actor->VolumeHasMaskBits(kCollisionVolumePhysical, 0x01));

    EXPECT_EQ(KyCollisionInterface::GetFixtureShapeType(hit->GetFixture()), kPhysicsShapeBox);
    EXPECT_EQ(KyCollisionInterface::GetFixtureShapeType(nullptr), -1);
    EXPECT_EQ(KyCollisionInterface::FromFixture(hit->GetFixture()), actor);
}

TEST_F(CollisionInterfaceTest, CentresBoxesAndFootOffset)
{
    KyCollisionInterface* actor = NewActor(Math::KyVector2(100.0f, 50.0f), true);
    auto* upper = new RecordingVolume("u", nullptr);
    actor->AddVolume(upper, 7, Box(2.0f, 2.0f, Math::KyVector2(0.0f, -10.0f)));
    Math::KyVector2 point(1.0f, 2.0f);
    // A physical fixture entirely above the body position moves nothing.
    actor->AddFootOffset(point);
    EXPECT_EQ(point, Math::KyVector2(1.0f, 2.0f));

    auto* lower = new RecordingVolume("l", nullptr);
    actor->AddVolume(lower, 7, Circle(3.0f, Math::KyVector2(0.0f, 4.0f)));
    actor->AddFootOffset(point);
    EXPECT_EQ(point, Math::KyVector2(1.0f, 9.0f));

    Math::KyVector2 centre;
    ASSERT_TRUE(actor->GetVolumeCenter(false, kCollisionVolumePhysical, centre));
    EXPECT_EQ(centre, Math::KyVector2(100.0f, 47.0f));
    lower->SetEnabled(false);
    ASSERT_TRUE(actor->GetVolumeCenter(false, kCollisionVolumePhysical, centre));
    EXPECT_EQ(centre, Math::KyVector2(100.0f, 40.0f));
    ASSERT_TRUE(actor->GetPrimaryVolumeCenter(kCollisionVolumePhysical, centre));
    EXPECT_FALSE(actor->GetVolumeCenter(true, kCollisionVolumeHit, centre));

    Math::KyAABB box;
    ASSERT_TRUE(actor->GetVolumesAABB(true, kCollisionVolumePhysical, box));
    EXPECT_NEAR(box.m_minY, 38.0f, 0.02f);
    EXPECT_NEAR(box.m_maxY, 57.0f, 0.02f);
    EXPECT_FALSE(actor->GetVolumesAABB(true, kCollisionVolumeTrigger, box));
}

// The foot offset is asked every step of a body, mostly at rest: each change
// of what it is found from (the body's turn, its place, a volume or a volume's
// fixture coming or going, the world scale) gives the offset of the body as it
// is now, and asking twice gives the same.
TEST_F(CollisionInterfaceTest, TheFootOffsetFollowsEveryChangeOfTheBodyAndItsVolumes)
{
    struct ScaleForTheTest
    {
        ~ScaleForTheTest() { KyPhysicsUtils::SetWorldScale(previous); }
        float previous = KyPhysicsUtils::GetWorldScale();
    } scale;
    KyCollisionInterface* actor = NewActor(Math::KyVector2(100.0f, 50.0f), true);
    b2Body* body = actor->GetBody();
    ASSERT_NE(body, nullptr);
    auto* upper = new RecordingVolume("u", nullptr);
    actor->AddVolume(upper, 7, Circle(3.0f, Math::KyVector2(0.0f, 4.0f)));
    auto* lower = new RecordingVolume("l", nullptr);
    auto* box = new RecordingVolume("b", nullptr);
    auto* third = new RecordingVolume("t", nullptr);
    const b2Vec2 start = body->GetPosition();
    struct Change
    {
        const char* what;
        std::function<void()> change;
        Math::KyVector2 expected;  // the foot of (1, 2)
    };
    const Change changes[] = {
        {"the first volume", [] {}, {1.0f, 9.0f}},
        {"asked again", [] {}, {1.0f, 9.0f}},
        {"a lower volume", [&] { actor->AddVolume(lower, 7, Circle(1.0f, Math::KyVector2(0.0f, 20.0f))); },
         {1.0f, 23.0f}},
        {"its fixture gone", [&] { actor->RemoveVolumeFixture(lower); }, {1.0f, 9.0f}},
        {"a new fixture for it",
         [&] { actor->AddFixtureToVolume(Circle(2.0f, Math::KyVector2(0.0f, 30.0f)), lower); }, {1.0f, 34.0f}},
        {"moved", [&] { body->SetTransform(start + b2Vec2(3.0f, -2.0f), 0.0f); }, {1.0f, 34.0f}},
        {"turned upside down (nothing below the body)",
         [&] { body->SetTransform(body->GetPosition(), b2_pi); }, {1.0f, 2.0f}},
        {"asked again upside down", [] {}, {1.0f, 2.0f}},
        {"turned a quarter", [&] { body->SetTransform(body->GetPosition(), 0.5f * b2_pi); }, {-3.0f, 5.0f}},
        {"upright again", [&] { body->SetTransform(body->GetPosition(), 0.0f); }, {1.0f, 34.0f}},
        {"the world scaled twice", [&] { KyPhysicsUtils::SetWorldScale(2.0f * scale.previous); }, {1.0f, 66.0f}},
        // Shapes from here on are made at the doubled scale (half their size in physics units).
        {"a box volume below the circles", [&] { actor->AddVolume(box, 7, Box(1.0f, 1.0f, Math::KyVector2(0.0f, 80.0f))); },
         {2.0f, 83.0f}},
        {"asked again with the box", [] {}, {2.0f, 83.0f}},
        {"the box's fixture gone", [&] { actor->RemoveVolumeFixture(box); }, {1.0f, 66.0f}},
        {"a third circle", [&] { actor->AddVolume(third, 7, Circle(0.5f, Math::KyVector2(0.0f, 70.0f))); },
         {1.0f, 72.5f}},
        {"three circles turned a quarter", [&] { body->SetTransform(body->GetPosition(), 0.5f * b2_pi); },
         {-7.0f, 8.0f}},
        {"three circles upright again", [&] { body->SetTransform(body->GetPosition(), 0.0f); }, {1.0f, 72.5f}},
    };
    for (const Change& step : changes)
    {
        SCOPED_TRACE(step.what);
        step.change();
        Math::KyVector2 point(1.0f, 2.0f);
        actor->AddFootOffset(point);
        EXPECT_NEAR(point.x, step.expected.x, 1e-3f);
        EXPECT_NEAR(point.y, step.expected.y, 1e-3f);
    }
}

// The walks for the volumes of one kind (the foot, the primary volume of a
// kind) find a kind from the moment its first volume is added, whatever else
// the body holds, kinds the game does not name among them, and lose it with
// the volumes when the body is made again.
TEST_F(CollisionInterfaceTest, TheWalksOfAKindFindEveryKindTheBodyHolds)
{
    KyCollisionInterface* actor = NewActor(Math::KyVector2(100.0f, 50.0f), true);
    std::vector<RecordingVolume*> added;
    auto add = [&](int32_t kind, float lowestY) {
        auto* volume = new RecordingVolume("v", nullptr, kind);
        volume->SetPrimary(true);
        ASSERT_FALSE(actor->AddVolume(volume, 7, Circle(1.0f, Math::KyVector2(0.0f, lowestY - 1.0f))).IsEmpty());
        added.push_back(volume);
    };
    auto remake = [&] {
        KyPhysicsBodyDefinition body;
        body.m_position = Math::KyVector2(100.0f, 50.0f);
        body.m_flags = KyPhysicsBodyDefinition::kFlagActive | KyPhysicsBodyDefinition::kFlagDynamic;
        actor->CreateCollisionBody(body);
        added.clear();
    };
    struct Step
    {
        const char* what;
        std::function<void()> change;
        std::vector<int32_t> kinds;  // the kinds held now, each found as its first volume added
        float footY;                 // the foot of (0, 0)
    };
    const Step steps[] = {
        {"an attack volume alone (a shot)", [&] { add(kCollisionVolumeAttack, 5.0f); }, {kCollisionVolumeAttack}, 0.0f},
        {"a hit volume beside it", [&] { add(kCollisionVolumeHit, 6.0f); },
         {kCollisionVolumeAttack, kCollisionVolumeHit}, 0.0f},
        {"a physical volume", [&] { add(kCollisionVolumePhysical, 4.0f); },
         {kCollisionVolumeAttack, kCollisionVolumeHit, kCollisionVolumePhysical}, 4.0f},
        {"the body made again", remake, {}, 0.0f},
        {"a trigger volume", [&] { add(kCollisionVolumeTrigger, 2.0f); }, {kCollisionVolumeTrigger}, 0.0f},
        {"a kind past the known ones", [&] { add(31, 2.0f); }, {kCollisionVolumeTrigger, 31}, 0.0f},
        {"a kind far past them", [&] { add(40, 2.0f); }, {kCollisionVolumeTrigger, 31, 40}, 0.0f},
        {"a negative kind", [&] { add(-1, 2.0f); }, {kCollisionVolumeTrigger, 31, 40, -1}, 0.0f},
        {"the body made again, then a physical volume",
         [&] {
             remake();
             add(kCollisionVolumePhysical, 3.0f);
         },
         {kCollisionVolumePhysical}, 3.0f},
    };
    const int32_t everyKind[] = {kCollisionVolumePhysical, kCollisionVolumeHit, kCollisionVolumeAttack,
                                 kCollisionVolumeTrigger, 31, 40, -1};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.change();
        for (const int32_t kind : everyKind)
        {
            SCOPED_TRACE(kind);
            const auto held = std::find(step.kinds.begin(), step.kinds.end(), kind) != step.kinds.end();
            KyCollisionVolume* expected = nullptr;
            for (RecordingVolume* volume : added)
                if (held && volume->GetKind() == kind && expected == nullptr)
                    expected = volume;
            EXPECT_EQ(actor->GetVolume(kind), expected);
        }
        Math::KyVector2 foot(0.0f, 0.0f);
        actor->AddFootOffset(foot);
        EXPECT_NEAR(foot.y, step.footY, 1e-3f);
    }
}

namespace
{
struct SyncOwner
{
    void OnSync(const float* angle, const Math::KyVector2& position, Math::KyVector2& previous)
    {
        ++calls;
        angleReported = angle != nullptr;
        if (angle != nullptr)
            lastAngle = *angle;
        lastPosition = position;
        previous = Math::KyVector2(-1.0f, -2.0f);
    }
    void OnPreStep() { journal.push_back("pre"); }
    void OnVelocity(const Math::KyVector2&) { journal.push_back("velocity"); }
    void OnAfterSync() { journal.push_back("after"); }
    void OnPostStep() { journal.push_back("post"); }
    int calls = 0;
    bool angleReported = false;
    float lastAngle = 0.0f;
    Math::KyVector2 lastPosition;
    std::vector<std::string> journal;
};
}  // namespace

TEST_F(CollisionInterfaceTest, StepSyncHooksAndTheKeepRotationFlag)
{
    KyCollisionInterface* actor = NewActor(Math::KyVector2(5.0f, 0.0f), true);
    KyPhysicsBodyDefinition definition;
    definition.m_position = Math::KyVector2(5.0f, 0.0f);
    definition.m_angle = Math::kPi / 2.0f;
    definition.m_flags = KyPhysicsBodyDefinition::kFlagActive | KyPhysicsBodyDefinition::kFlagDynamic |
                         KyPhysicsBodyDefinition::kFlagFixedRotation;
    actor->CreateCollisionBody(definition);
    ASSERT_NE(actor->GetBody(), nullptr);
    actor->AddVolume(new RecordingVolume("v", nullptr), 7, Circle(1.0f));
    SyncOwner owner;
    actor->GetStepSyncHook().Set<&SyncOwner::OnSync>(&owner);
    actor->GetPreStepHook().Set<&SyncOwner::OnPreStep>(&owner);
    actor->GetPreStepVelocityHook().Set<&SyncOwner::OnVelocity>(&owner);
    actor->GetAfterSyncHook().Set<&SyncOwner::OnAfterSync>(&owner);
    actor->GetPostStepHook().Set<&SyncOwner::OnPostStep>(&owner);

    Step();
    EXPECT_EQ(owner.calls, 1);
    EXPECT_FALSE(owner.angleReported);
    EXPECT_EQ(owner.lastPosition.x, 5.0f);
    EXPECT_GT(owner.lastPosition.y, 0.0f);
    EXPECT_EQ(owner.journal, (std::vector<std::string>{"pre", "velocity", "after", "post"}));

    actor->SetKeepRotation(false);
    Step();
    EXPECT_TRUE(owner.angleReported);
    EXPECT_NEAR(owner.lastAngle, 90.0f, 1e-3f);

    // Static bodies never call the step-sync hook.
    KyCollisionInterface* fixed = NewActor(Math::KyVector2(0.0f, 0.0f), false);
    SyncOwner fixedOwner;
    fixed->GetStepSyncHook().Set<&SyncOwner::OnSync>(&fixedOwner);
    Step();
    EXPECT_EQ(fixedOwner.calls, 0);
}

TEST_F(CollisionInterfaceTest, ReleasingBodiesFromContactReportsIsSafe)
{
    MakeGroundAndBall();
    bool ballVolumeDeleted = false;
    m_ballVolume->m_deleted = &ballVolumeDeleted;
    // The ball's own report releases the ball and the ground's bodies.
    m_ballVolume->m_onContact = [this, &ballVolumeDeleted]() {
        m_ball->ReleaseBody();
        m_ground->ReleaseBody();
        EXPECT_FALSE(ballVolumeDeleted);  // still running
    };
    const int32 bodies = World()->GetBodyCount();
    Step();
    EXPECT_TRUE(ballVolumeDeleted);
    EXPECT_EQ(m_ball->GetBody(), nullptr);
    EXPECT_EQ(World()->GetBodyCount(), bodies - 2);
    Step();
}

TEST_F(CollisionInterfaceTest, NonFiniteMotionIsRefused)
{
    KyCollisionInterface* actor = NewActor(Math::KyVector2(1.0f, 2.0f), true);
    actor->AddVolume(new RecordingVolume("v", nullptr), 7, Circle(1.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    actor->SetPosition(Math::KyVector2(nan, 0.0f));
    actor->SetBodyAngle(inf);
    actor->SetLinearVelocity(Math::KyVector2(0.0f, inf));
    actor->AddLinearVelocity(Math::KyVector2(nan, nan));
    actor->ApplyAngularImpulse(nan);
    actor->SetAngularVelocity(-inf);
    EXPECT_EQ(CountLog("refused non-finite value"), 6);
    const b2Body* body = actor->GetBody();
    EXPECT_EQ(body->GetPosition(), b2Vec2(1.0f, 2.0f));
    EXPECT_EQ(body->GetAngle(), 0.0f);
    EXPECT_EQ(body->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(body->GetAngularVelocity(), 0.0f);

    actor->SetLinearVelocity(Math::KyVector2(3.0f, -4.0f));
    Math::KyVector2 velocity;
    actor->GetLinearVelocity(velocity);
    EXPECT_NEAR(velocity.x, 3.0f, 1e-5f);
    EXPECT_NEAR(velocity.y, -4.0f, 1e-5f);
    actor->AddLinearVelocity(Math::KyVector2(1.0f, 1.0f));
    actor->GetLinearVelocity(velocity);
    EXPECT_NEAR(velocity.x, 4.0f, 1e-5f);
    EXPECT_NEAR(velocity.y, -3.0f, 1e-5f);
}

// A fixture leads to the volume that owns it, and only through the interface
// that owns both: the same index in another interface, a fixture the
// interface made without a volume, and volumes of a body that was replaced
// find nothing. The shape type follows the volume's fixture as it changes.
TEST_F(CollisionInterfaceTest, AFixtureLeadsToItsOwnVolumeOnly)
{
    KyCollisionInterface* first = NewActor(Math::KyVector2(0.0f, 0.0f), true);
    KyCollisionInterface* second = NewActor(Math::KyVector2(50.0f, 0.0f), true);
    std::vector<RecordingVolume*> firstVolumes;
    std::vector<RecordingVolume*> secondVolumes;
    for (int i = 0; i < 12; ++i)
    {
        firstVolumes.push_back(new RecordingVolume("a", nullptr));
        secondVolumes.push_back(new RecordingVolume("b", nullptr));
        ASSERT_FALSE(first->AddVolume(firstVolumes.back(), 7, i % 2 == 0 ? Circle(1.0f) : Box(1.0f, 1.0f)).IsEmpty());
        ASSERT_FALSE(second->AddVolume(secondVolumes.back(), 7, Box(1.0f, 1.0f)).IsEmpty());
    }
    for (int i = 0; i < 12; ++i)
    {
        const b2Fixture* fixture = firstVolumes[size_t(i)]->GetFixture();
        EXPECT_EQ(first->FindVolumeRecord(fixture), firstVolumes[size_t(i)]);
        EXPECT_EQ(second->FindVolumeRecord(fixture), nullptr);
        EXPECT_EQ(KyCollisionInterface::GetFixtureShapeType(fixture), i % 2 == 0 ? kPhysicsShapeCircle : kPhysicsShapeBox);
        EXPECT_EQ(second->FindVolumeRecord(secondVolumes[size_t(i)]->GetFixture()), secondVolumes[size_t(i)]);
    }

    // A fixture of the body that no volume owns.
    b2Fixture* bare = m_physics->AddFixtureByDefinition(Circle(1.0f), first->GetBody());
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(first->FindVolumeRecord(bare), nullptr);
    EXPECT_EQ(KyCollisionInterface::GetFixtureShapeType(bare), -1);

    // A volume that loses its fixture and takes a new one of another shape.
    RecordingVolume* changed = firstVolumes[4];
    ASSERT_TRUE(first->RemoveVolumeFixture(changed));
    EXPECT_EQ(first->FindVolumeRecord(firstVolumes[5]->GetFixture()), firstVolumes[5]);
    ASSERT_TRUE(first->AddFixtureToVolume(Box(2.0f, 1.0f), changed));
    EXPECT_EQ(first->FindVolumeRecord(changed->GetFixture()), changed);
    EXPECT_EQ(KyCollisionInterface::GetFixtureShapeType(changed->GetFixture()), kPhysicsShapeBox);

    // A volume of another interface given a fixture of this body is not this interface's.
    RecordingVolume* stranger = secondVolumes[3];
    ASSERT_TRUE(second->RemoveVolumeFixture(stranger));
    ASSERT_TRUE(first->AddFixtureToVolume(Circle(1.0f), stranger));
    EXPECT_EQ(first->FindVolumeRecord(stranger->GetFixture()), nullptr);
    EXPECT_EQ(second->FindVolumeRecord(stranger->GetFixture()), nullptr);
    EXPECT_EQ(KyCollisionInterface::GetFixtureShapeType(stranger->GetFixture()), -1);
    ASSERT_TRUE(first->RemoveVolumeFixture(stranger));

    // A new body: the new volumes (indices from 13 on) are found, the old ids are not.
    const KyCollisionVolumeId oldId = firstVolumes[0]->GetId();
    KyPhysicsBodyDefinition body;
    body.m_flags = KyPhysicsBodyDefinition::kFlagActive | KyPhysicsBodyDefinition::kFlagDynamic;
    first->CreateCollisionBody(body);
    EXPECT_EQ(first->FindVolumeById(oldId), nullptr);
    std::vector<RecordingVolume*> renewed;
    for (int i = 0; i < 3; ++i)
    {
        renewed.push_back(new RecordingVolume("c", nullptr));
        const KyCollisionVolumeId id = first->AddVolume(renewed.back(), 7, Circle(1.0f));
        EXPECT_EQ(id.m_volumeIndex, uint32_t(13 + i));
        EXPECT_EQ(first->FindVolumeById(id), renewed.back());
    }
    for (RecordingVolume* volume : renewed)
    {
        EXPECT_EQ(first->FindVolumeRecord(volume->GetFixture()), volume);
        EXPECT_EQ(KyCollisionInterface::GetFixtureShapeType(volume->GetFixture()), kPhysicsShapeCircle);
    }
    EXPECT_EQ(second->FindVolumeRecord(renewed[0]->GetFixture()), nullptr);
}

// A ground under a row of balls holds a long contact list, searched through
// its index and the balls' short Box2D lists. Every ball's record is found
// and reported as touching. A report that gives a ball a new fixture (the old
// one goes at the end of the step) makes the ground's later record of that
// ball report the end in the same step, as a walk of the ground's list would;
// the new fixture begins a new record, and the ball's record of the old one
// goes. Pre-solve answers land in the records of the right balls.
TEST_F(CollisionInterfaceTest, AGroundUnderManyBallsFindsEachBallsRecord)
{
    constexpr int kBalls = 12;
    m_ground = NewActor(Math::KyVector2(0.0f, 10.0f), false);
    m_groundVolume = new RecordingVolume("ground", &m_journal);
    ASSERT_FALSE(m_ground->AddVolume(m_groundVolume, 7, Box(15.0f, 1.0f)).IsEmpty());
    std::vector<KyCollisionInterface*> balls;
    std::vector<RecordingVolume*> ballVolumes;
    for (int i = 0; i < kBalls; ++i)
    {
        balls.push_back(NewActor(Math::KyVector2(-13.0f + 2.3f * float(i), 8.05f), true));
        ballVolumes.push_back(new RecordingVolume("ball" + std::to_string(i), &m_journal));
        ASSERT_FALSE(balls.back()->AddVolume(ballVolumes.back(), 7, Circle(1.0f)).IsEmpty());
    }
    Step();
    ASSERT_EQ(m_ground->GetContacts().Count(), size_t(kBalls));
    ASSERT_GE(m_ground->GetContacts().Count(), KyCollisionContactList::kIndexedFrom);
    m_journal.clear();
    Step();
    for (int i = 0; i < kBalls; ++i)
        EXPECT_TRUE(Contains(m_journal, "ground->ball" + std::to_string(i) + " touching")) << i;

    // The first ground report of the next step gives a new fixture to the
    // ball whose record comes last in the ground's list.
    const KyCollisionVolumeId lastId = m_ground->GetContacts()[size_t(kBalls - 1)].m_other;
    int last = -1;
    for (int i = 0; i < kBalls; ++i)
        if (ballVolumes[size_t(i)]->GetId() == lastId)
            last = i;
    ASSERT_GE(last, 0);
    bool replaced = false;
    m_groundVolume->m_onContact = [&]() {
        if (!replaced)
        {
            EXPECT_TRUE(balls[size_t(last)]->RemoveVolumeFixture(ballVolumes[size_t(last)]));
            EXPECT_TRUE(balls[size_t(last)]->AddFixtureToVolume(Circle(1.0f), ballVolumes[size_t(last)]));
        }
        replaced = true;
    };
    m_journal.clear();
    Step();
    ASSERT_TRUE(replaced);
    const std::string lastName = "ground->ball" + std::to_string(last);
    for (int i = 0; i < kBalls; ++i)
        EXPECT_TRUE(Contains(m_journal, "ground->ball" + std::to_string(i) + (i == last ? " ended" : " touching")))
            << i;
    m_groundVolume->m_onContact = nullptr;
    m_journal.clear();
    Step();
    EXPECT_TRUE(Contains(m_journal, lastName + " new touching"));
    EXPECT_EQ(m_ground->GetContacts().Count(), size_t(kBalls));

    // One ball alone vetoes: asked first or second, only its records say so.
    const int vetoing = last == 4 ? 5 : 4;
    ballVolumes[size_t(vetoing)]->m_veto = true;
    m_groundVolume->m_veto = false;
    Step();
    int vetoed = 0;
    for (size_t i = 0; i < m_ground->GetContacts().Count(); ++i)
        vetoed += m_ground->GetContacts()[i].m_disabled ? 1 : 0;
    EXPECT_EQ(vetoed, 0);  // the ground never vetoes
    for (int i = 0; i < kBalls; ++i)
    {
        ASSERT_EQ(balls[size_t(i)]->GetContacts().Count(), 1u) << i;
        EXPECT_EQ(balls[size_t(i)]->GetContacts()[0].m_disabled, i == vetoing) << i;
    }
}

// A touching record whose contact goes without a report of its end still
// ends: the sync finds the contact gone from the body's list. The contact
// goes under a listener that reports nothing, set between steps or from a
// report of the sync. (A volume given a new fixture from a report is the
// ground's case under many balls above.)
TEST_F(CollisionInterfaceTest, TouchingRecordsEndWhenTheirContactGoesUnreported)
{
    enum class Loss
    {
        kQuietListenerBetweenSteps,
        kQuietListenerFromAReport,
    };
    struct Case
    {
        const char* name;
        Loss loss;
    };
    const Case cases[] = {
        {"a quiet listener set between steps", Loss::kQuietListenerBetweenSteps},
        {"a quiet listener set from a report", Loss::kQuietListenerFromAReport},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_physics->RegisterContactListener(new KyGameCollisionContactListener(), true);
        m_journal.clear();
        MakeGroundAndBall();
        // Steady steps: the records keep touching with nothing ended.
        for (int i = 0; i < 3; ++i)
            Step();
        ASSERT_EQ(m_ground->GetContacts().Count(), 1u);
        ASSERT_EQ(m_ball->GetContacts().Count(), 1u);

        bool done = false;
        const auto lose = [&]() {
            if (done)
                return;
            done = true;
            m_physics->RegisterContactListener(new b2ContactListener(), true);
            m_ball->SetPosition(Math::KyVector2(0.0f, -100.0f));
        };
        m_journal.clear();
        if (c.loss == Loss::kQuietListenerBetweenSteps)
            lose();
        else
            m_groundVolume->m_onContact = lose;
        Step();
        m_groundVolume->m_onContact = nullptr;
        ASSERT_TRUE(done);
        Step();
        Step();
        // The ground's record goes with its contact, reported as ended once
        // and never touching after.
        const auto ended = std::find(m_journal.begin(), m_journal.end(), std::string("ground->ball ended"));
        ASSERT_NE(ended, m_journal.end());
        EXPECT_EQ(std::count(ended, m_journal.end(), std::string("ground->ball ended")), 1);
        EXPECT_EQ(std::count(ended, m_journal.end(), std::string("ground->ball touching")), 0);
        EXPECT_EQ(m_ground->GetContacts().Count(), 0u);
        EXPECT_EQ(m_ball->GetContacts().Count(), 0u);

        for (const KyEntityHandle& handle : m_entities)
            handle.Get()->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        m_entities.clear();
    }
}

// A ball whose feet rest on a ground while a second fixture of its body
// overlaps the ground without touching (its contact, made later, comes first
// in the ball's list): its record's own contact touches, so the sync finds
// every touching record listed when it asks the lists, and the next syncs
// keep them without asking. The records still end with their contact,
// reported or not.
TEST_F(CollisionInterfaceTest, AnOverlapBesideTheFeetLeavesTheRecordsListed)
{
    struct Case
    {
        const char* name;
        bool quiet;  // the contact goes under a listener that reports nothing
    };
    const Case cases[] = {{"the ball lifted away", false}, {"the ball lifted away unreported", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_physics->RegisterContactListener(new KyGameCollisionContactListener(), true);
        m_journal.clear();
        MakeGroundAndBall();
        Step();
        // A box beside the feet, 0.1 above the ground: within Box2D's margins, never touching.
        auto* beside = new RecordingVolume("beside", &m_journal, kCollisionVolumeHit);
        ASSERT_FALSE(m_ball->AddVolume(beside, 7, Box(0.3f, 0.3f, Math::KyVector2(3.0f, 0.55f))).IsEmpty());
        Step();
        Step();
        const b2ContactEdge* first = m_ball->GetBody()->GetContactList();
        ASSERT_NE(first, nullptr);
        ASSERT_NE(first->next, nullptr);
        EXPECT_FALSE(first->contact->IsTouching());
        EXPECT_TRUE(first->contact->GetFixtureA() == beside->GetFixture() ||
                    first->contact->GetFixtureB() == beside->GetFixture());
        // An end the ball's reports could not place makes its next sync ask the lists.
        m_ball->NoteContactEnded();
        m_journal.clear();
        Step();
        EXPECT_TRUE(Contains(m_journal, "ball->ground touching"));
        EXPECT_TRUE(Contains(m_journal, "ground->ball touching"));
        EXPECT_TRUE(m_ball->FoundEveryTouchingRecordListed());
        EXPECT_TRUE(m_ground->FoundEveryTouchingRecordListed());

        if (c.quiet)
            m_physics->RegisterContactListener(new b2ContactListener(), true);
        m_ball->SetPosition(Math::KyVector2(0.0f, -100.0f));
        m_journal.clear();
        Step();
        Step();
        EXPECT_EQ(std::count(m_journal.begin(), m_journal.end(), std::string("ball->ground ended")), 1);
        EXPECT_EQ(std::count(m_journal.begin(), m_journal.end(), std::string("ground->ball ended")), 1);
        EXPECT_EQ(m_ball->GetContacts().Count(), 0u);
        EXPECT_EQ(m_ground->GetContacts().Count(), 0u);

        for (const KyEntityHandle& handle : m_entities)
            handle.Get()->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        m_entities.clear();
    }
}
