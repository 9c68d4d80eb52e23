// The shared part of the enemy bodies built on a state stack: the post-tick
// subscription taken and given back on removal, the clone that copies the body's
// settings and refuses other classes, the collision and top state it reaches,
// and the tick that runs the stack.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyEnemyStateMachineComponent.h"
#include "game/components/KyStateStack_local.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"

namespace
{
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

class EnemyBodySample : public KyEnemyStateMachineComponent
{
public:
    static constexpr const char* kTypeName = "testenemybody";
    KY_COMPONENT_TYPE_DECLARATIONS
    void CopySettings(const EnemyBodySample& from) { m_setting = from.m_setting; }
    void PostInitialize() override
    {
        m_states->AddState("idle", new EnemyBodyState());
        m_states->ChangeState("idle", 0.0f, true);
        SubscribePostTick(true);
    }
    void RemoveEntity() override
    {
        SubscribePostTick(false);
        KyComponentBase::RemoveEntity();
    }
    using KyEnemyStateMachineComponent::SubscribePostTick;
    EnemyBodyState* Top() const { return TopStateAs<EnemyBodyState>(); }
    int32_t m_setting = 0;
};

class EnemyBodyOther : public KyComponentBase
{
public:
    EnemyBodyOther() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "other"; }
};

const uint32_t kEnemyBodyTestPostTick = KyHash::Compute("PostTick");
}  // namespace

KY_DEFINE_TYPE_RECORD(EnemyBodySample, KyComponentBase::GetStaticType())
KyComponentBase* EnemyBodySample::Create() { return CreateBody<EnemyBodySample>(); }
KyComponentBase* EnemyBodySample::Clone(const KyComponentBase* source) { return CloneBody<EnemyBodySample>(source); }

namespace
{
class EnemyStateMachineComponentTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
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
    EXPECT_TRUE(entities.IsSubscribed(entity->GetHandle(), kEnemyBodyTestPostTick));
    body->SubscribePostTick(false);
    EXPECT_FALSE(entities.IsSubscribed(entity->GetHandle(), kEnemyBodyTestPostTick));
    body->SubscribePostTick(true);
    body->SubscribePostTick(true);
    body->RemoveEntity();
    EXPECT_FALSE(entities.IsSubscribed(entity->GetHandle(), kEnemyBodyTestPostTick));
}

TEST_F(EnemyStateMachineComponentTest, CloneCopiesTheSettingsAndRefusesOtherClasses)
{
    EnemyBodySample source;
    source.m_setting = 7;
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
    EnemyBodySample* bare = BodyOf(Build("<testenemybody/>"));
    EXPECT_EQ(bare->GetCollision(), nullptr);

    KyEntity* entity = Build("<collision serial='1'><body/><shapes><shape><type>circle</type><radius>0.5</radius>"
                             "</shape></shapes></collision><testenemybody/>");
    EnemyBodySample* body = BodyOf(entity);
    EXPECT_EQ(body->GetCollision(), CollisionOf(entity));
    EXPECT_STREQ(body->GetTopStateName(), "idle");
    ASSERT_NE(body->Top(), nullptr);
    body->Tick(0.25f);
    EXPECT_FLOAT_EQ(body->Top()->m_time, 0.25f);
}
}  // namespace
