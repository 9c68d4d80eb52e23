#include "engine/physics/KyContactClosestPoints.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/engine/physics/KyCollisionTestSupport.h"

using namespace KyPhysicsTest;

namespace
{
class ContactClosestPointsTest : public CollisionFixture
{
protected:
    // The answer computed afresh, for comparison.
    static bool Fresh(int32_t child, int32_t user, const b2Fixture* fixture, int32_t shapeType,
                      const Math::KyVector2& point, KyClosestPointResult& out)
    {
        return KyGameCollisionUtil::GetClosestPointOnFixture(child, user, fixture, shapeType, point, out);
    }
    static void ExpectSame(bool foundA, const KyClosestPointResult& a, bool foundB, const KyClosestPointResult& b)
    {
        ASSERT_EQ(foundA, foundB);
        if (!foundA)
            return;
        EXPECT_EQ(a.m_point.x, b.m_point.x);
        EXPECT_EQ(a.m_point.y, b.m_point.y);
        EXPECT_EQ(a.m_normal.x, b.m_normal.x);
        EXPECT_EQ(a.m_normal.y, b.m_normal.y);
        EXPECT_EQ(a.m_hasSecondNormal, b.m_hasSecondNormal);
        EXPECT_EQ(a.m_secondNormal.x, b.m_secondNormal.x);
        EXPECT_EQ(a.m_secondNormal.y, b.m_secondNormal.y);
        EXPECT_EQ(a.m_userValue, b.m_userValue);
    }
};
}  // namespace

// The filter computes a contact's closest point, something changes, and the
// classification asks again: whatever changed, the answer is the one computed
// afresh, never the kept one of a different question.
TEST_F(ContactClosestPointsTest, AChangedQuestionIsAnsweredAfresh)
{
    b2Body* ground = MakeBody(Math::KyVector2(0.0f, 10.0f), true);
    b2Fixture* edge = m_physics->AddFixtureByDefinition(Edge({-10.0f, 0.0f}, {10.0f, 0.0f}), ground);
    b2Fixture* box = m_physics->AddFixtureByDefinition(Box(2.0f, 2.0f, {30.0f, 0.0f}), ground);
    b2Body* other = MakeBody(Math::KyVector2(0.0f, 10.0f), true);
    b2Fixture* otherEdge = m_physics->AddFixtureByDefinition(Edge({-10.0f, 0.0f}, {10.0f, 0.0f}), other);
    other->SetTransform(b2Vec2(0.0f, 12.0f), 0.0f);

    struct Question
    {
        int32_t child;
        int32_t user;
        const b2Fixture* fixture;
        int32_t shapeType;
        Math::KyVector2 point;
    };
    const Question asked{0, 5, edge, kPhysicsShapeEdge, {3.0f, 6.0f}};
    const struct
    {
        const char* change;
        std::function<void(Question&)> apply;
    } cases[] = {
        {"nothing", [](Question&) {}},
        {"the point", [](Question& q) { q.point.x += 1.0f; }},
        {"the body moved", [ground](Question&) { ground->SetTransform(b2Vec2(0.0f, 11.0f), 0.0f); }},
        {"the body turned", [ground](Question&) { ground->SetTransform(ground->GetPosition(), 0.5f); }},
        {"the fixture", [otherEdge](Question& q) { q.fixture = otherEdge; }},
        {"the flags", [](Question& q) { q.user = 6; }},
        {"the child", [](Question& q) { q.child = 1; }},
        {"the shape type", [box](Question& q) { q.fixture = box; q.shapeType = kPhysicsShapeEdgeBox; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.change);
        ground->SetTransform(b2Vec2(0.0f, 10.0f), 0.0f);
        KyContactClosestPoints points;
        // Box sides: the box question is first asked as a plain box.
        Question q = asked;
        if (std::string(c.change) == "the shape type")
        {
            q.fixture = box;
            q.shapeType = kPhysicsShapeBox;
            q.point = Math::KyVector2(30.0f, 6.0f);
        }
        KyClosestPointResult first;
        ASSERT_TRUE(points.Compute(q.child, q.user, q.fixture, q.shapeType, q.point, first));
        c.apply(q);
        KyClosestPointResult kept;
        KyClosestPointResult fresh;
        const bool keptFound = points.Find(q.child, q.user, q.fixture, q.shapeType, q.point, kept);
        const bool freshFound = Fresh(q.child, q.user, q.fixture, q.shapeType, q.point, fresh);
        ExpectSame(keptFound, kept, freshFound, fresh);
    }
}

// An answer is kept for its fixture and child until another point of the
// same fixture and child is asked or Clear forgets it. To see which answers
// are kept, the edge is moved inside its body, which no input of a question
// shows (fixtures never change so within a step): a kept answer still has the
// edge where it was.
TEST_F(ContactClosestPointsTest, TheLastAnswerOfAFixtureIsKeptUntilCleared)
{
    b2Body* ground = MakeBody(Math::KyVector2(0.0f, 10.0f), true);
    b2Fixture* edge = m_physics->AddFixtureByDefinition(Edge({-100.0f, 0.0f}, {100.0f, 0.0f}), ground);
    auto* shape = static_cast<b2EdgeShape*>(edge->GetShape());
    const auto moveEdgeTo = [shape](float y) {
        Math::KyVector2 local;
        KyPhysicsUtils::ToPhysics(local, Math::KyVector2(0.0f, y));
        shape->m_vertex1.y = local.y;
        shape->m_vertex2.y = local.y;
    };
    KyContactClosestPoints points;
    const auto answerY = [&](float x) {
        KyClosestPointResult out;
        EXPECT_TRUE(points.Find(0, 0, edge, kPhysicsShapeEdge, Math::KyVector2(x, 5.0f), out));
        return out.m_point.y;
    };
    KyClosestPointResult out;
    ASSERT_TRUE(points.Compute(0, 0, edge, kPhysicsShapeEdge, Math::KyVector2(1.0f, 5.0f), out));
    ASSERT_TRUE(points.Compute(0, 0, edge, kPhysicsShapeEdge, Math::KyVector2(2.0f, 5.0f), out));
    moveEdgeTo(3.0f);
    EXPECT_EQ(answerY(2.0f), 10.0f) << "the last asked, kept";
    EXPECT_EQ(answerY(1.0f), 13.0f) << "replaced, computed again";
    EXPECT_EQ(answerY(2.0f), 13.0f) << "replaced in turn by the question before";

    points.Clear();
    moveEdgeTo(0.0f);
    EXPECT_EQ(answerY(2.0f), 10.0f) << "after Clear";
    moveEdgeTo(3.0f);
    EXPECT_EQ(answerY(2.0f), 10.0f) << "kept again after Clear";
    points.Clear();
    EXPECT_EQ(answerY(2.0f), 13.0f) << "cleared";
}

// A character touches many fixtures of one body in a step, and each of their
// answers is kept until the step sync asks for it, whatever the fixtures'
// addresses. Once every place is taken, a new answer takes the place of the
// oldest. As above, the edges are moved inside their body after the answers,
// so that a kept answer shows where its edge was.
TEST_F(ContactClosestPointsTest, EveryFixtureTouchedInAStepKeepsItsAnswer)
{
    constexpr int kEdges = int(KyContactClosestPoints::kKept) + 1;
    b2Body* ground = MakeBody(Math::KyVector2(0.0f, 10.0f), true);
    std::vector<b2Fixture*> edges;
    for (int i = 0; i < kEdges; ++i)
    {
        const float x = 10.0f * float(i);
        edges.push_back(m_physics->AddFixtureByDefinition(Edge({x, 0.0f}, {x + 8.0f, 0.0f}), ground));
    }
    const auto moveEdgesTo = [&edges](float y) {
        Math::KyVector2 local;
        KyPhysicsUtils::ToPhysics(local, Math::KyVector2(0.0f, y));
        for (b2Fixture* edge : edges)
        {
            auto* shape = static_cast<b2EdgeShape*>(edge->GetShape());
            shape->m_vertex1.y = local.y;
            shape->m_vertex2.y = local.y;
        }
    };
    KyContactClosestPoints points;
    const auto pointOver = [](int i) { return Math::KyVector2(10.0f * float(i) + 4.0f, 5.0f); };
    const auto answerY = [&](int i) {
        KyClosestPointResult out;
        EXPECT_TRUE(points.Find(0, 0, edges[size_t(i)], kPhysicsShapeEdge, pointOver(i), out)) << i;
        return out.m_point.y;
    };
    KyClosestPointResult out;
    for (int i = 0; i + 1 < kEdges; ++i)
        ASSERT_TRUE(points.Compute(0, 0, edges[size_t(i)], kPhysicsShapeEdge, pointOver(i), out));
    moveEdgesTo(3.0f);
    for (int i = kEdges - 2; i >= 0; --i)
        EXPECT_EQ(answerY(i), 10.0f) << "kept: edge " << i;

    // One more takes the place of the oldest, the first edge's.
    ASSERT_TRUE(points.Compute(0, 0, edges.back(), kPhysicsShapeEdge, pointOver(kEdges - 1), out));
    EXPECT_EQ(out.m_point.y, 13.0f);
    for (int i = 1; i < kEdges - 1; ++i)
        EXPECT_EQ(answerY(i), 10.0f) << "still kept: edge " << i;
    EXPECT_EQ(answerY(0), 13.0f) << "given up, computed again";
}
