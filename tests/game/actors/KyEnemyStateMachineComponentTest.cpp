// The shared part of the enemy bodies built on a state stack: the post-tick
// subscription taken and given back on removal, the clone that copies the body's
// settings and refuses other classes, the collision and top state it reaches,
// the tick that runs the stack, the status effects' state requests, the push
// of an explosion while ridden, and the shooter stats of a stat modifier.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "game/actors/machines/KyMachines_local.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"

namespace
{
// A minimal state for the stack. Only Tick leaves a trace: it sums dt in m_time, so a test can
// tell that the state was ticked and by how much.
class EnemyBodyState : public IBaseState
{
public:
    void OnEnter(const char*) override {}
    void Tick(float dt) override { m_time += dt; }
    void Render(KyRenderer*, KyRenderContext*) override {}
    void OnExit(const char*) override {}
    void OnSuspend(const char*) override {}
    void OnResume(const char*) override {}
    float m_time = 0.0f;
};

// A concrete body with two states and one setting. The using-declarations make the base class's
// helpers public here, so the tests can call them directly instead of going through messages.
class EnemyBodySample : public KyEnemyStateMachineComponent
{
public:
    static constexpr const char* kTypeName = "testenemybody";
    // Supplies the declarations behind Create and Clone, which are defined below the class but not
    // declared in its body by hand.
    KY_COMPONENT_TYPE_DECLARATIONS
    void CopySettings(const EnemyBodySample& from) { m_setting = from.m_setting; }
    // The states are added before ChangeState names one of them, and the subscription comes last.
    // A body that is merely constructed has not run this, so the tests that put one on the stack
    // use no state.
    void PostInitialize() override
    {
        m_states->AddState("idle", new EnemyBodyState());
        m_states->AddState("frozen", new EnemyBodyState());
        m_states->ChangeState("idle", 0.0f, true);
        SubscribePostTick(true);
    }
    // Gives the subscription back before handing over to the base class. The removal test calls
    // this after subscribing twice, so one give-back has to be enough.
    void RemoveEntity() override
    {
        SubscribePostTick(false);
        KyComponentBase::RemoveEntity();
    }
    using KyEnemyStateMachineComponent::ApplyShooterStat;
    using KyEnemyStateMachineComponent::ApplyStatusState;
    using KyEnemyStateMachineComponent::RiddenExplodePush;
    using KyEnemyStateMachineComponent::SubscribePostTick;
    // The top state as the sample's own class, which gives access to m_time. The tick test asserts
    // that it is not null before reading through it.
    EnemyBodyState* Top() const { return TopStateAs<EnemyBodyState>(); }
    // The one value CopySettings carries over; the clone test sets it to 7 and looks for it in the
    // copy.
    int32_t m_setting = 0;
};

// A component that is not an EnemyBodySample, needed only as a source that Clone has to refuse.
class EnemyBodyOther : public KyComponentBase
{
public:
    EnemyBodyOther() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "other"; }
};

// IsSubscribed takes the hash of a message name, so it is computed once here for the checks.
const uint32_t kEnemyBodyTestPostTick = KyHash::Compute("PostTick");
}  // namespace

// The parent given here is KyComponentBase, not the shared enemy class that the C++ class derives
// from.
KY_DEFINE_TYPE_RECORD(EnemyBodySample, KyComponentBase::GetStaticType())
KyComponentBase* EnemyBodySample::Create() { return CreateBody<EnemyBodySample>(); }
// Create and Clone only name the class to the shared templates. A source of another class must
// give null, not a half-filled copy.
KyComponentBase* EnemyBodySample::Clone(const KyComponentBase* source) { return CloneBody<EnemyBodySample>(source); }

namespace
{
class EnemyStateMachineComponentTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        // Registered before any Build call, because the XML element "testenemybody" is turned into
        // a component through this name.
        KyComponentFactory::RegisterCreateFunction(EnemyBodySample::kTypeName, &EnemyBodySample::Create);
        KyComponentFactory::RegisterCloneFunction(EnemyBodySample::kTypeName, &EnemyBodySample::Clone);
    }
    static EnemyBodySample* BodyOf(KyEntity* entity) { return entity->GetComponent<EnemyBodySample>(); }
};

TEST_F(EnemyStateMachineComponentTest, SubscribesToPostTickAndGivesItBackOnRemoval)
{
    KyEntity* entity = Build("<testenemybody/>");
    EnemyBodySample* body = BodyOf(entity);
    KyEntityMgr& entities = *KyEntityMgr::PeekInstance();
    // Nothing has subscribed by hand yet: Build alone must have run PostInitialize.
    EXPECT_TRUE(entities.IsSubscribed(entity->GetHandle(), kEnemyBodyTestPostTick));
    body->SubscribePostTick(false);
    EXPECT_FALSE(entities.IsSubscribed(entity->GetHandle(), kEnemyBodyTestPostTick));
    body->SubscribePostTick(true);
    // Subscribed a second time on purpose. If subscriptions were counted, the single give-back in
    // RemoveEntity would leave one behind and the last check would fail.
    body->SubscribePostTick(true);
    body->RemoveEntity();
    EXPECT_FALSE(entities.IsSubscribed(entity->GetHandle(), kEnemyBodyTestPostTick));
}

TEST_F(EnemyStateMachineComponentTest, CloneCopiesTheSettingsAndRefusesOtherClasses)
{
    EnemyBodySample source;
    source.m_setting = 7;
    // The copy comes back as a base pointer that belongs to the caller, hence the delete below.
    KyComponentBase* copy = EnemyBodySample::Clone(&source);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetTypeName(), "testenemybody");
    EXPECT_EQ(static_cast<EnemyBodySample*>(copy)->m_setting, 7);
    delete copy;

    EnemyBodyOther other;
    EXPECT_EQ(EnemyBodySample::Clone(&other), nullptr);
}

TEST_F(EnemyStateMachineComponentTest, ReachesCollisionAndTopStateAndTicksTheStack)
{
    // Without a collision component beside it the body still works and reports null.
    EnemyBodySample* bare = BodyOf(Build("<testenemybody/>"));
    EXPECT_EQ(bare->GetCollision(), nullptr);

    KyEntity* entity = Build("<collision serial='1'><body/><shapes><shape><type>circle</type><radius>0.5</radius>"
                             "</shape></shapes></collision><testenemybody/>");
    EnemyBodySample* body = BodyOf(entity);
    EXPECT_EQ(body->GetCollision(), CollisionOf(entity));
    EXPECT_STREQ(body->GetTopStateName(), "idle");
    ASSERT_NE(body->Top(), nullptr);
    // Ticked directly and once, so the state's time must be exactly this dt.
    body->Tick(0.25f);
    EXPECT_FLOAT_EQ(body->Top()->m_time, 0.25f);
}
// The aim time moves by value times sign: 1 + 0.5 * 1 = 1.5 and 1 + 0.5 * -1 = 0.5. Shots are
// replaced, not added: 3.7 is cut to 3, 5000 is held at 1000, and NaN gives 1. A NaN aim time
// counts as handled but changes nothing.
TEST_F(EnemyStateMachineComponentTest, ShooterStatsAddTheAimTimeBySignAndSetTheShotsWithinBounds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* stat;
        float value;
        float sign;
        int32_t result;
        float aimTimeDelta;
        int32_t shots;
    };
    // Each case starts from an aim time delta of 1 and 2 shots.
    const Case cases[] = {
        {"deltaaimtime", 0.5f, 1.0f, kMsgResultHandled, 1.5f, 2},
        {"deltaaimtime", 0.5f, -1.0f, kMsgResultHandled, 0.5f, 2},
        {"deltaaimtime", nan, -1.0f, kMsgResultHandled, 1.0f, 2},
        {"shotsperattack", 3.7f, 1.0f, kMsgResultHandled, 1.0f, 3},
        {"shotsperattack", 5000.0f, 1.0f, kMsgResultHandled, 1.0f, 1000},
        {"shotsperattack", nan, 1.0f, kMsgResultHandled, 1.0f, 1},
        {"deltahealthregenrate", 4.0f, 1.0f, kMsgResultNotHandled, 1.0f, 2},
    };
    EnemyBodySample body;
    for (const Case& c : cases)
    {
        KyStatModifier modifier;
        modifier.stat = KyHash::Compute(c.stat);
        modifier.SetFloat(c.value);
        // Fresh values for each case, since the results are written through these two references
        // and would otherwise carry over.
        float aimTimeDelta = 1.0f;
        int32_t shots = 2;
        EXPECT_EQ(body.ApplyShooterStat(&modifier, c.sign, aimTimeDelta, shots), c.result) << c.stat << " " << c.value;
        EXPECT_FLOAT_EQ(aimTimeDelta, c.aimTimeDelta) << c.stat << " " << c.value << " sign " << c.sign;
        EXPECT_EQ(shots, c.shots) << c.stat << " " << c.value;
    }
    float aimTimeDelta = 1.0f;
    int32_t shots = 2;
    // A missing modifier is reported as not handled, the same answer as for a stat that shooters
    // do not have.
    EXPECT_EQ(body.ApplyShooterStat(nullptr, 1.0f, aimTimeDelta, shots), kMsgResultNotHandled);
}

TEST_F(EnemyStateMachineComponentTest, StatusRequestsEnterTheStateAndLeaveItForTheFallbackUnlessSkipped)
{
    struct Case
    {
        const char* start;
        const char* state;
        bool on;
        bool skipDeactivate;
        // The expected return value tells whether the stack has the named state, not whether
        // anything changed: switching "frozen" off while idle returns true and stays idle, while
        // "burning" returns false.
        bool known;
        const char* top;
    };
    const Case cases[] = {
        {"idle", "frozen", true, false, true, "frozen"},
        {"frozen", "frozen", true, false, true, "frozen"},
        {"frozen", "frozen", false, false, true, "idle"},
        {"frozen", "frozen", false, true, true, "frozen"},
        {"idle", "frozen", false, false, true, "idle"},
        {"idle", "burning", true, false, false, "idle"},
    };
    EnemyBodySample* body = BodyOf(Build("<testenemybody/>"));
    for (const Case& c : cases)
    {
        // Forces the starting state, so a case does not depend on where the one before it ended.
        body->GetStateStack().ChangeState(c.start, 0.0f, true);
        KyStatusEffectStateChange change;
        change.stateName = c.state;
        change.skipDeactivate = c.skipDeactivate;
        EXPECT_EQ(body->ApplyStatusState(change, c.on, "idle", true), c.known) << c.start << " " << c.state;
        EXPECT_STREQ(body->GetTopStateName(), c.top) << c.start << " " << c.state << " on " << c.on;
    }
}

TEST_F(EnemyStateMachineComponentTest, AnExplosionPushesTheBodyOnlyWhileItIsRidden)
{
    KyEntity* entity = Build("<testenemybody/>", Math::KyVector2(1.0f, 0.0f));
    EnemyBodySample* body = BodyOf(entity);
    bool ridden = false;
    // Stands in for whatever carries a rider. It answers through the handle pointer in the
    // message, and the flag captured by reference lets each case switch the rider on or off.
    auto* mount = new KyEntityTest::RecordingComponent("mount", 10);
    mount->m_onMessage = [&](KyEntityMessage& message) {
        if (message.GetId() != KyHash::Compute("GetDuvevRider") || !ridden)
            return kMsgResultNotHandled;
        *message.GetArgument<KyEntityHandle*>() = entity->GetHandle();
        return kMsgResultHandled;
    };
    entity->AddComponent(mount);
    KyExplodePushData blast;
    // The body stands at x = 1, within this range, and the push is expected towards positive x.
    blast.range = 4.0f;
    blast.maxpower = 10.0f;
    struct Case
    {
        bool ridden;
        bool withData;
        bool pushed;
    };
    // Each refused case lacks one condition: first the rider, then the blast data, which is sent
    // as a null pointer.
    const Case cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const Case& c : cases)
    {
        ridden = c.ridden;
        KyEntityMessage message(KyHash::Compute("RequestExplodePush"));
        message.SetArgument<const KyExplodePushData*>(c.withData ? &blast : nullptr);
        message.SetResult(Math::KyVector2(0.0f, 0.0f));
        Math::KyVector2 push;
        EXPECT_EQ(body->RiddenExplodePush(message, push), c.pushed) << c.ridden << c.withData;
        if (c.pushed)
        {
            EXPECT_GT(push.x, 0.0f) << "away from the blast";
        }
    }
}
}  // namespace
