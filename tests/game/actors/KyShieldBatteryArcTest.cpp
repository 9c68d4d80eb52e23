#include <gtest/gtest.h>

#include <sstream>

#include "game/actors/KyShieldBatteryArc.h"

namespace
{
// Each segment as "x,y*scale" or "hidden@x,y".
std::string Describe(const std::vector<KyShieldBatteryArcSegment>& segments)
{
    std::ostringstream out;
    for (const KyShieldBatteryArcSegment& s : segments)
    {
        if (s.visible)
            out << s.position.x << ',' << s.position.y << '*' << s.scaleX << ' ';
        else
            out << "hidden@" << s.position.x << ',' << s.position.y << ' ';
    }
    return out.str();
}
}  // namespace

TEST(ShieldBatteryArc, SegmentsFollowTheLengthLeftAfterTheEndOffset)
{
    const struct
    {
        const char* label;
        Math::KyVector2 start, end;
        float segmentLength, endOffset;
        size_t held;
        const char* expected;
    } cases[] = {
        {"two and a half segments", {0, 0}, {3, 0}, 1.0f, 0.5f, 4, "0,0*1 1,0*1 2,0*0.5 hidden@0,0 "},
        {"more needed than held", {0, 0}, {0, 10}, 2.0f, 0.0f, 3, "0,0*1 0,2*1 0,4*1 "},
        {"closer than the end offset", {1, 1}, {2, 1}, 1.0f, 3.0f, 2, "hidden@1,1 hidden@1,1 "},
        {"no segment length", {0, 0}, {5, 0}, 0.0f, 0.0f, 2, "hidden@0,0 hidden@0,0 "},
        {"exactly whole", {0, 0}, {2, 0}, 1.0f, 0.0f, 3, "0,0*1 1,0*1 2,0*0 "},
    };
    for (const auto& c : cases)
    {
        std::vector<KyShieldBatteryArcSegment> segments(c.held);
        KyShieldBatteryArc::LayoutSegments(c.start, c.end, c.segmentLength, c.endOffset, segments);
        EXPECT_EQ(Describe(segments), c.expected) << c.label;
    }
}

TEST(ShieldBatteryArc, SegmentsTurnTowardTheTarget)
{
    std::vector<KyShieldBatteryArcSegment> segments(2);
    KyShieldBatteryArc::LayoutSegments({0, 0}, {0, 5}, 1.0f, 0.0f, segments);
    EXPECT_NEAR(segments[0].rotation, 90.0f, 1e-4f);
    KyShieldBatteryArc::LayoutSegments({0, 0}, {-5, 0}, 1.0f, 0.0f, segments);
    EXPECT_NEAR(std::abs(segments[1].rotation), 180.0f, 1e-4f);
}

TEST(ShieldBatteryArc, SegmentCountForTheMaximumLength)
{
    const struct
    {
        float maxLength, segmentLength;
        int32_t count;
    } cases[] = {{10.0f, 3.0f, 4}, {9.0f, 3.0f, 4}, {0.0f, 1.0f, 1}, {10.0f, 1e-7f, 0}, {1e30f, 1e-5f, 0}, {5.0f, -1.0f, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(KyShieldBatteryArc::GetSegmentCount(c.maxLength, c.segmentLength), c.count)
            << c.maxLength << "/" << c.segmentLength;
}
