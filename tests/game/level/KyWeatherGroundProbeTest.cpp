// The weather manager's view of the frame against a real physics world: the
// ground under each edge of the camera's view is found by a ray from 4 units
// above the view's top down to 56 units below it, with the depth of what it
// hit; where nothing lies in that reach the ground stays at the origin.
#include <gtest/gtest.h>

#include <string>

#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/level/KyWeatherManagerComponent.h"
#include "game/level/KyWeatherSystem.h"
#include "game/camera/KyGameCameraManager.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"

namespace
{
class WeatherGroundProbeTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        auto* camera = new KyCameraOrthographic();
        camera->SetSize(16.0f, 9.0f);
        camera->SetPosition(10.0f, 4.5f);
        ASSERT_TRUE(m_cameras.SetCamera(0, camera));
        m_cameras.SetActiveCamera(0);
        camera->GetBounds(m_left, m_right, m_top, m_bottom);
        ASSERT_FLOAT_EQ(m_left, 2.0f);
        ASSERT_FLOAT_EQ(m_right, 18.0f);
        ASSERT_FLOAT_EQ(m_top, 0.0f);

        m_holder = new KyEntity();
        m_weather = new KyWeatherManagerComponent();
        m_holder->AddComponent(m_weather);
        m_holder->InitializeComponents();
        m_weather->m_cameras = &m_cameras;
    }
    void TearDown() override
    {
        m_holder->Destroy();
        m_cameras.Shutdown();
        ComponentCollisionFixture::TearDown();
    }
    // A thin static terrain slab whose top runs along y = top from x0 to x1.
    KyEntity* Slab(float x0, float x1, float top, int32_t depth)
    {
        const float half = (x1 - x0) * 0.5f;
        KyEntity* slab = Build("<collision serial='1'><body><dynamic>false</dynamic></body><shapes><shape>"
                               "<category>terrain</category><type>box</type><center><x>0</x><y>0.125</y></center>"
                               "<halfextent><x>" +
                                   std::to_string(half) + "</x><y>0.125</y></halfextent></shape></shapes></collision>",
                               Math::KyVector2(x0 + half, top));
        slab->SetDepth(depth);
        return slab;
    }

    KyGameCameraManager m_cameras;
    KyEntity* m_holder = nullptr;
    KyWeatherManagerComponent* m_weather = nullptr;
    float m_left = 0.0f, m_right = 0.0f, m_top = 0.0f, m_bottom = 0.0f;
};

TEST_F(WeatherGroundProbeTest, EachEdgeFindsTheHighestGroundBelowItWithItsDepth)
{
    Slab(-20.0f, 40.0f, 6.0f, 3);   // the street under the whole view
    Slab(16.0f, 32.0f, 2.5f, 7);    // a roof under the right edge only
    Step();
    KyWeatherView view;
    m_weather->BuildWeatherView(view);
    EXPECT_FLOAT_EQ(view.view.m_minX, 2.0f);
    EXPECT_NEAR(view.leftGround.x, m_left, 1e-4f);
    EXPECT_NEAR(view.leftGround.y, 6.0f, 1e-3f);
    EXPECT_EQ(view.leftDepth, 3);
    EXPECT_NEAR(view.rightGround.x, m_right, 1e-4f);
    EXPECT_NEAR(view.rightGround.y, 2.5f, 1e-3f) << "the roof is hit before the street";
    EXPECT_EQ(view.rightDepth, 7);
}

TEST_F(WeatherGroundProbeTest, TheProbeReachesFromFourAboveTheViewToFiftySixBelowIt)
{
    struct Case
    {
        float top;      // of the one slab under both edges
        bool found;
    };
    const Case cases[] = {{-3.5f, true}, {-4.5f, false}, {55.5f, true}, {56.5f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.top);
        KyEntity* slab = Slab(-20.0f, 40.0f, c.top, 1);
        Step();
        KyWeatherView view;
        m_weather->BuildWeatherView(view);
        if (c.found)
        {
            EXPECT_NEAR(view.leftGround.y, c.top, 1e-3f);
            EXPECT_NEAR(view.rightGround.y, c.top, 1e-3f);
        }
        else
        {
            EXPECT_EQ(view.leftGround.y, 0.0f) << "nothing in reach: the origin";
            EXPECT_EQ(view.leftDepth, 0);
        }
        slab->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
    }
}
}  // namespace
