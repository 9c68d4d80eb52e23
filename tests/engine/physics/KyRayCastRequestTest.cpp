#include <gtest/gtest.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/physics/KyCollisionProbeFilter.h"
#include "engine/physics/KyCollisionQueryRayCast.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/physics/KyPhysicalCollisionVolume.h"
#include "engine/physics/KyRayCastRequest.h"
#include "tests/engine/physics/KyCollisionTestSupport.h"

using namespace KyPhysicsTest;

namespace
{
// The probe's choice made over the whole ray: every fixture Box2D meets is
// offered, none shortens the ray. Also counts what the ray passed over in
// front of its answer and equally near answers, so that the cases show
// they reach the paths where shortening the ray could go wrong.
struct WholeRayProbe
{
    bool OnHit(b2Fixture* fixture, const Math::KyVector2&, const Math::KyVector2& normal, float fraction)
    {
        const KyCollisionVolume* volume = nullptr;
        Math::KyVector2 hitNormal = normal;
        const bool passes =
            KyCollisionProbeFilter::Passes(fixture, enabledOnly, ignoreDropDown, travelling, volume) &&
            (!KyCollisionProbeFilter::IsEdgeLike(fixture, volume) ||
             KyGameCollisionUtil::IsFacingSurface(0, fixture, volume->GetShapeType(), start, direction, hitNormal));
        if (!passes)
        {
            nearestPassedOver = std::min(nearestPassedOver, fraction);
            return true;
        }
        if (hitFixture == nullptr || fraction < bestFraction)
        {
            hitFixture = fixture;
            bestFraction = fraction;
            keptNormal = hitNormal;
            ties = 0;
        }
        else if (fraction == bestFraction)
            ++ties;
        return true;
    }

    bool enabledOnly = true;
    bool ignoreDropDown = false;
    bool travelling = false;
    Math::KyVector2 start;
    Math::KyVector2 direction;
    b2Fixture* hitFixture = nullptr;
    float bestFraction = 1.0f;
    Math::KyVector2 keptNormal;
    float nearestPassedOver = 2.0f;
    int ties = 0;
};

// A field of one-sided edges at eight angles (pairs sharing an end point),
// edge boxes, boxes and circles; some volumes disabled, some drop-down edges
// (some of them transporters), some edges doubled on a second body (two hits
// at one fraction), and dynamic boxes that the probes may be told to ignore.
// Rays from a grid of starts in sixteen directions, and from edge ends.
class ProbeFieldTest : public CollisionFixture
{
protected:
    void SetUp() override
    {
        CollisionFixture::SetUp();
        for (int i = 0; i < 24; ++i)
        {
            const RayFieldCell cell(i);
            const float x = cell.corner.x;
            const float y = cell.corner.y;
            const Math::KyVector2& end = cell.end;
            uint32_t flags = 0;
            if (i % 5 == 1)
                flags = KyCollisionVolume::kFlagDropDown;
            else if (i % 5 == 3)
                flags = KyCollisionVolume::kFlagDropDown | KyCollisionVolume::kFlagTransporter;
            const uint16_t category = i % 4 == 2 ? 0x0002 : 0x0001;
            Add(Edge({x, y}, end), category, flags, i % 7 != 4);
            Add(Edge(end, {x + 3.0f, y + 3.0f}), category, 0, true);
            if (i % 6 == 0)
                Add(Edge({x, y}, end), category, flags, true);
            if (i % 3 == 0)
                Add(EdgeBox({x - 2.0f, y + 1.0f}, {x + 1.0f, y + 2.5f}, 0.5f), 0x0001, i % 2 == 0 ? flags : 0, true);
            if (i % 2 == 1)
                Add(Box(0.75f, 0.5f, {x + 1.5f, y - 2.0f}), 0x0001, 0, i % 9 != 5);
            if (i % 4 == 1)
                Add(Circle(0.8f, {x - 1.5f, y + 2.0f}), 0x0002, 0, true);
            if (i % 4 == 3 && m_dynamicBodies.size() < 5)
            {
                KyCollisionInterface* mover = NewActor(Math::KyVector2(x + 2.0f, y + 1.0f), true);
                auto* volume = new KyPhysicalCollisionVolume();
                KyPhysicsShapeDefinition box = Box(1.0f, 0.75f);
                box.m_categoryBits = 0x0001;
                ASSERT_FALSE(mover->AddVolume(volume, 7, box).IsEmpty());
                m_dynamicBodies.push_back(mover->GetBody());
            }
        }
        ASSERT_EQ(m_dynamicBodies.size(), 5u);
        std::vector<Math::KyVector2> starts;
        for (int sx = -3; sx <= 33; sx += 3)
            for (int sy = -3; sy <= 21; sy += 3)
                starts.emplace_back(float(sx) + 0.5f, float(sy) + 0.25f);
        for (int i = 0; i < 24; ++i)
            starts.push_back(RayFieldCell(i).corner);
        for (const Math::KyVector2& start : starts)
            for (int d = 0; d < 16; ++d)
            {
                const float a = float(d) * 0.392699f + 0.05f;
                m_rays.push_back({start, {start.x + 14.0f * std::cos(a), start.y + 14.0f * std::sin(a)}});
            }
    }

    void Add(const KyPhysicsShapeDefinition& definition, uint16_t category, uint32_t flags, bool enabled)
    {
        KyCollisionInterface* actor = NewActor(Math::KyVector2(0.0f, 0.0f), false);
        auto* volume = new KyPhysicalCollisionVolume();
        volume->SetFlags(flags);
        KyPhysicsShapeDefinition d = definition;
        d.m_categoryBits = category;
        ASSERT_FALSE(actor->AddVolume(volume, 7, d).IsEmpty());
        volume->SetEnabled(enabled);
    }

    struct Ray
    {
        Math::KyVector2 start;
        Math::KyVector2 end;
    };
    std::vector<Ray> m_rays;
    std::vector<b2Body*> m_dynamicBodies;
};
}  // namespace

TEST_F(ProbeFieldTest, TheShortenedProbeAnswersAsTheWholeRay)
{
    const struct
    {
        bool enabledOnly;
        bool ignoreDropDown;
        bool travelling;
        size_t ignored;  // how many of the dynamic boxes (up to five: the probe keeps four)
        uint16_t category;
    } kSettings[] = {
        {true, false, false, 0, 0},      {true, true, false, 0, 0},  {true, false, true, 0, 0},
        {false, false, false, 0, 0},     {true, true, true, 5, 0},   {false, false, true, 2, 0},
        {true, false, false, 3, 0x0001}, {false, true, false, 1, 0x0002},
    };
    int hits = 0;
    int misses = 0;
    int passedOverInFront = 0;
    int tied = 0;
    int atStart = 0;
    for (const auto& s : kSettings)
        for (const Ray& ray : m_rays)
        {
            KyRayCastRequest probe;
            probe.m_enabledVolumesOnly = s.enabledOnly;
            probe.m_ignoreDropDownEdges = s.ignoreDropDown;
            probe.m_travellingByInheritedMotion = s.travelling;
            for (size_t i = 0; i < s.ignored; ++i)
                probe.AddIgnoredBody(m_dynamicBodies[i]);
            const bool found = probe.Cast(s.category, 0, ray.start, ray.end);

            WholeRayProbe whole;
            whole.enabledOnly = s.enabledOnly;
            whole.ignoreDropDown = s.ignoreDropDown;
            whole.travelling = s.travelling;
            whole.start = ray.start;
            whole.direction = ray.end - ray.start;
            KyCollisionQueryRayCast query;
            query.m_callback.Set<&WholeRayProbe::OnHit>(&whole);
            query.m_categoryFilter = s.category;
            for (size_t i = 0; i < s.ignored && i < KyRayCastRequest::kMaxIgnoredBodies; ++i)
                query.AddExcludedBody(m_dynamicBodies[i]);
            query.RunQuery(ray.start, ray.end);

            SCOPED_TRACE(testing::Message() << "settings " << (&s - kSettings) << ", ray " << ray.start.x << ","
                                            << ray.start.y << " to " << ray.end.x << "," << ray.end.y);
            ASSERT_EQ(found, whole.hitFixture != nullptr);
            EXPECT_EQ(probe.m_hitFixture, whole.hitFixture);
            EXPECT_EQ(probe.m_bestFraction, whole.bestFraction);
            EXPECT_EQ(probe.m_hitNormal.x, whole.keptNormal.x);
            EXPECT_EQ(probe.m_hitNormal.y, whole.keptNormal.y);
            hits += found ? 1 : 0;
            misses += found ? 0 : 1;
            passedOverInFront += whole.nearestPassedOver < whole.bestFraction ? 1 : 0;
            tied += found && whole.ties > 0 ? 1 : 0;
            atStart += found && whole.bestFraction == 0.0f ? 1 : 0;
        }
    // The cases reach what matters: rays that find nothing, rays whose answer
    // lies behind fixtures the probe passes over, equally near answers, and
    // answers where the ray starts.
    EXPECT_GT(hits, 0);
    EXPECT_GT(misses, 0);
    EXPECT_GT(passedOverInFront, 0);
    EXPECT_GT(tied, 0);
    EXPECT_GT(atStart, 0);
}
