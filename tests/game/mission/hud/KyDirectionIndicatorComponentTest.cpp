#include <gtest/gtest.h>

#include <tinyxml2.h>

#include "engine/entity/KyComponentFactory.h"
#include "game/flow/KyGameComponentUtils.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/components/KyGraphicComponent.h"
#include "game/mission/hud/KyDirectionIndicatorComponent.h"
#include "tests/game/mission/hud/KyLevelHudTestSupport.h"

using namespace KyEntityTest;

namespace
{
// A spawned entity drawn with the shipped compass clip, whose 7-frame child
// "needle" stands in for an indicator, and its spawner.
class DirectionIndicatorTest : public EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyLevelHudTest::LoadHudAnimation();
        m_owner = new KyEntity();
        m_graphic = new KyGraphicComponent();
        m_graphic->SetGraphicName("hud.compass");
        m_owner->AddComponent(m_graphic);
        m_indicator = new KyDirectionIndicatorComponent();
        tinyxml2::XMLDocument document;
        document.Parse("<directionindicator serial='2'><clip>needle</clip></directionindicator>");
        ASSERT_TRUE(m_indicator->ReadXml(document.RootElement()));
        m_owner->AddComponent(m_indicator);
        m_owner->InitializeComponents();
        m_spawner = new KyEntity();
    }
    void TearDown() override
    {
        m_owner->Destroy();
        m_spawner->Destroy();
        EndFrame();
        m_owner = nullptr;
        m_spawner = nullptr;
        KyLevelHudTest::ReleaseHudAnimation();
        EntityFixture::TearDown();
        KyFlashObjectAllocator::DestroyInstance();
    }
    void InformSpawner()
    {
        KyEntityMessage message(KyHash::Compute("InformSpawner"));
        message.SetArgument(m_spawner->GetHandle());
        EXPECT_EQ(m_owner->HandleMessage(message), kMsgResultHandled);
    }
    // The indicator's frame after a tick with the owner at x facing as told.
    uint16_t FrameAt(float ownerX, bool facesRight, float spawnerX)
    {
        m_owner->SetPosition(ownerX, 0.0f);
        m_owner->SetScaleX(facesRight ? 1.0f : -1.0f);
        m_spawner->SetPosition(spawnerX, 0.0f);
        m_owner->Tick(1.0f / 60.0f);
        return Needle().GetCurrentFrame();
    }
    KyMovieClipRef Needle() { return m_graphic->GetClip()->GetChildByPath("needle"); }

    KySmartPointer<KyEntity> m_owner;
    KySmartPointer<KyEntity> m_spawner;
    KyGraphicComponent* m_graphic = nullptr;
    KyDirectionIndicatorComponent* m_indicator = nullptr;
};
}  // namespace

TEST_F(DirectionIndicatorTest, FacingTheSpawnerShowsFrameTwo)
{
    ASSERT_NE(m_graphic->GetClip(), nullptr);
    ASSERT_TRUE(Needle().IsValid());
    InformSpawner();
    EXPECT_EQ(m_indicator->GetSpawner(), m_spawner->GetHandle());
    const struct
    {
        float owner;
        bool right;
        float spawner;
        uint16_t frame;
    } cases[] = {
        {3.0f, true, 5.0f, 2},   // spawner to the right, facing right
        {3.0f, false, 5.0f, 1},  // facing away
        {5.0f, false, 3.0f, 2},  // spawner to the left, facing left
        {5.0f, true, 3.0f, 1},
        {4.0f, false, 4.0f, 2},  // same x: facing left counts as facing it
        {4.0f, true, 4.0f, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameAt(c.owner, c.right, c.spawner), c.frame) << c.owner << " " << c.right << " " << c.spawner;
}

TEST_F(DirectionIndicatorTest, WithoutASpawnerFrameOne)
{
    // Never told: frame 1 whichever way it faces.
    EXPECT_EQ(FrameAt(3.0f, true, 5.0f), 2 - 1);
    InformSpawner();
    EXPECT_EQ(FrameAt(3.0f, true, 5.0f), 2);
    // The spawner destroyed: back to frame 1.
    m_spawner->Destroy();
    EndFrame();
    m_owner->Tick(1.0f / 60.0f);
    EXPECT_EQ(Needle().GetCurrentFrame(), 1);
}

TEST_F(DirectionIndicatorTest, PathThatFindsNothingAndNoGraphicAreHarmless)
{
    InformSpawner();
    tinyxml2::XMLDocument document;
    document.Parse("<directionindicator><clip>needle.missing</clip></directionindicator>");
    ASSERT_TRUE(m_indicator->ReadXml(document.RootElement()));
    EXPECT_EQ(FrameAt(3.0f, false, 5.0f), 1);  // the needle is left where it was

    // Clones keep the path.
    KyGameComponentUtils::RegisterComponentTypes();
    KyComponentBase* clone = KyDirectionIndicatorComponent::Clone(m_indicator);
    KyGameComponentUtils::UnregisterComponentTypes();
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(static_cast<KyDirectionIndicatorComponent*>(clone)->GetClipPath(), "needle.missing");
    delete clone;

    KySmartPointer<KyEntity> bare(new KyEntity());
    auto* lone = new KyDirectionIndicatorComponent();
    bare->AddComponent(lone);
    bare->InitializeComponents();
    bare->Tick(1.0f);  // no graphic: nothing
    EXPECT_EQ(lone->ChooseFrame(), 1);
    bare->Destroy();
}
