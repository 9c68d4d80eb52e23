/*
 * Checks how a shield battery arc is laid out as a row of equal clips between two points, first as
 * plain arithmetic and then on real clips. The arithmetic tests call the static layout and count
 * functions without any assets. The fixture tests build small clip assets, let Setup measure the
 * segment length from the child "right" and create hidden segments on a layer, then let Draw
 * place, scale and show them. Setup has to come before Draw, and Release has to run before the
 * layers and clips go away. Results are compared as text, so a failure shows the whole row.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "engine/entity/messages/KyShieldBatteryMessage.h"
#include "engine/render/KyLayer.h"
#include "engine/render/KyLayerManager.h"
#include "game/actors/KyShieldBatteryArc.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"

namespace
{
// Each segment as "x,y*scale" or "hidden@x,y".
std::string DescribeArcSegments(const std::vector<KyShieldBatteryArcSegment>& segments)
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
    // The length to fill is the distance less the end offset. In the first case 3 - 0.5 = 2.5,
    // which gives two whole segments, one scaled to 0.5, and a fourth hidden at the start point.
    // In the second 10 / 2 asks for five segments but three are held, so all three stay whole and
    // the arc ends short. An exact fit of 2 still shows a third segment, at scale 0.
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
        const bool drawn = KyShieldBatteryArc::LayoutSegments(c.start, c.end, c.segmentLength, c.endOffset, segments);
        EXPECT_EQ(DescribeArcSegments(segments), c.expected) << c.label;
        // A '*' is written only for visible segments, so the expected text also gives the expected
        // return value: true as soon as one segment shows, even one of scale 0.
        EXPECT_EQ(drawn, std::string(c.expected).find('*') != std::string::npos) << c.label;
    }
}

TEST(ShieldBatteryArc, SegmentsTurnTowardTheTarget)
{
    std::vector<KyShieldBatteryArcSegment> segments(2);
    KyShieldBatteryArc::LayoutSegments({0, 0}, {0, 5}, 1.0f, 0.0f, segments);
    EXPECT_NEAR(segments[0].rotation, 90.0f, 1e-4f);
    KyShieldBatteryArc::LayoutSegments({0, 0}, {-5, 0}, 1.0f, 0.0f, segments);
    // A half turn may come out as 180 or -180, which is the same direction, so the sign is
    // dropped.
    EXPECT_NEAR(std::abs(segments[1].rotation), 180.0f, 1e-4f);
}

TEST(ShieldBatteryArc, SegmentCountForTheMaximumLength)
{
    // The count is floor(maximum / segment length) + 1, the extra one being for the partial end:
    // 10 / 3 gives 3 + 1, and so does 9 / 3. A length of 1e-7 counts as unusable although 1e8
    // would fit an int32_t, while 1e30 / 1e-5 would not fit at all. Both give 0, as a negative
    // length does.
    const struct
    {
        float maxLength, segmentLength;
        int32_t count;
    } cases[] = {{10.0f, 3.0f, 4}, {9.0f, 3.0f, 4}, {0.0f, 1.0f, 1}, {10.0f, 1e-7f, 0}, {1e30f, 1e-5f, 0}, {5.0f, -1.0f, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(KyShieldBatteryArc::GetSegmentCount(c.maxLength, c.segmentLength), c.count)
            << c.maxLength << "/" << c.segmentLength;
}

namespace
{
// Arc assets built from tag streams: "arc" whose child "right" lies the
// segment length along x, "stub" with "right" at its origin, "plain" without
// "right"; three screen layers.
class ShieldBatteryArcClips : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_clips.Init();
        // Sprite 1 is the clip that every named child below places. Only the child's name and
        // offset differ between the assets.
        m_clips.Sprite(1, 1);
        m_clips.Sprite(2, 1, {{1, "right", 8.0f, 0.0f}});
        m_clips.Sprite(3, 1, {{1, "right", 1.0f, 0.0f}});
        m_clips.Sprite(4, 1, {{1, "right"}});
        m_clips.Sprite(5, 1, {{1, "left", 8.0f, 0.0f}});
        m_clips.Export("arc", 2);
        m_clips.Export("unitarc", 3);
        m_clips.Export("stub", 4);
        m_clips.Export("plain", 5);
        m_layers.CreateLayers(3);
    }
    void TearDown() override
    {
        // The arc lets go of its clips first, while the layers they hang on and the clip data they
        // come from still exist.
        m_arc.Release();
        m_layers.CreateLayers(0);
        m_clips.Shutdown();
    }
    // The segment length is not part of the data, because Setup measures it from the asset.
    static KyShieldBatteryArcData Data(const char* asset, float maxLength, float endOffset = 0.0f)
    {
        KyShieldBatteryArcData data;
        data.asset = asset;
        data.maxLength = maxLength;
        data.endOffset = endOffset;
        return data;
    }
    KyMovieClipObject* Segment(size_t k) const { return m_arc.GetSegments()[k].Get(); }
    // Each segment as "x,y@rotation*scale:depth" or "hidden".
    std::string Placement() const
    {
        std::ostringstream out;
        for (size_t k = 0; k < m_arc.GetSegments().size(); ++k)
        {
            const KyMovieClipObject* node = Segment(k);
            if (!node->IsVisible())
            {
                // Hidden segments print their position and depth too, so a test can tell whether
                // hiding also moved them.
                out << "hidden@" << node->GetPosition().x << ',' << node->GetPosition().y << ':' << node->GetDepth()
                    << ' ';
                continue;
            }
            out << node->GetPosition().x << ',' << node->GetPosition().y << '@' << node->GetRotation() << '*'
                << node->GetScale().x << ':' << node->GetDepth() << ' ';
        }
        return out.str();
    }
    // Counts every live clip instance and not just the arc's, so a leftover measuring clip or an
    // unreleased segment shows up here.
    static uint32_t LiveInstances() { return KyInstanceMovieClipReferenceTable::GetInstance()->GetCount(); }

    KyCapturingLogListener m_log;
    KyClipTestBuilder m_clips;
    KyLayerManager m_layers;
    KyShieldBatteryArc m_arc;
};

TEST_F(ShieldBatteryArcClips, SetupMeasuresTheAssetAndLayersHiddenSegments)
{
    m_arc.Setup(Data("arc", 20.0f, 3.0f), &m_layers);
    EXPECT_FLOAT_EQ(m_arc.GetSegmentLength(), 8.0f);
    EXPECT_FLOAT_EQ(m_arc.GetEndOffset(), 3.0f);
    ASSERT_EQ(m_arc.GetSegments().size(), 3u);  // floor(20 / 8) + 1
    for (size_t k = 0; k < 3; ++k)
    {
        KyMovieClipObject* node = Segment(k);
        ASSERT_NE(node, nullptr);
        EXPECT_FALSE(node->IsVisible());
        EXPECT_EQ(node->GetParent(), m_layers.GetLayer(KyShieldBatteryArc::kLayer));
    }
    EXPECT_EQ(LiveInstances(), 3u);  // the probe is gone

    // Setting up again replaces the segments; releasing takes them off the layer.
    KyMovieClipObject* old = Segment(0);
    // The extra reference keeps the old clip alive after the arc drops it, so its parent can still
    // be read.
    KySmartPointer<KyMovieClipObject> keep(old);
    m_arc.Setup(Data("arc", 8.0f), &m_layers);
    EXPECT_EQ(m_arc.GetSegments().size(), 2u);
    EXPECT_EQ(old->GetParent(), nullptr);
    // floor(8 / 8) + 1 = 2. The old clip is still held by the test but no longer counted.
    EXPECT_EQ(LiveInstances(), 2u);
    m_arc.Release();
    EXPECT_TRUE(m_arc.GetSegments().empty());
    EXPECT_EQ(m_layers.GetLayer(KyShieldBatteryArc::kLayer)->GetFirstChild(), nullptr);
    EXPECT_EQ(LiveInstances(), 0u);
}

TEST_F(ShieldBatteryArcClips, NoSegmentsWithoutAMeasurableAsset)
{
    struct Case
    {
        const char* label;
        KyShieldBatteryArcData data;
        bool withLayers;
    } cases[] = {
        {"no child \"right\"", Data("plain", 20.0f), true},
        {"\"right\" at the origin", Data("stub", 20.0f), true},
        {"no such asset", Data("missing", 20.0f), true},
        {"no asset", Data("", 20.0f), true},
        {"no maximum length", Data("arc", 0.0f), true},
        {"no layers", Data("arc", 20.0f), false},
    };
    for (const Case& c : cases)
    {
        // A working arc is set up first, so an empty list afterwards shows that the failed Setup
        // also threw the old segments away.
        m_arc.Setup(Data("arc", 8.0f), &m_layers);
        m_arc.Setup(c.data, c.withLayers ? &m_layers : nullptr);
        EXPECT_TRUE(m_arc.GetSegments().empty()) << c.label;
        EXPECT_EQ(LiveInstances(), 0u) << c.label;
        m_arc.Draw({0.0f, 0.0f}, {30.0f, 0.0f}, 4);  // draws nothing
    }
}

TEST_F(ShieldBatteryArcClips, AHugeRangeKeepsTheSegmentsThatFit)
{
    // A range from data that asks for more clips than the clip table holds.
    m_arc.Setup(Data("unitarc", 1e9f), &m_layers);
    // How many clips fit depends on the clip table, so the test sets bounds and no exact number.
    // The single log line shows that the shortfall is reported once and not for each clip.
    const size_t held = m_arc.GetSegments().size();
    EXPECT_GT(held, 0u);
    EXPECT_EQ(held, LiveInstances());
    EXPECT_LT(held, 1000u);
    EXPECT_EQ(m_log.Count("keeps"), 1);
    // Fewer than 1000 segments of length 1 cannot span 1e6, so even the last one held has to be
    // visible and whole.
    m_arc.Draw({0.0f, 0.0f}, {1e6f, 0.0f}, 1);
    EXPECT_TRUE(Segment(held - 1)->IsVisible());
    EXPECT_FLOAT_EQ(Segment(held - 1)->GetScale().x, 1.0f);
}

TEST_F(ShieldBatteryArcClips, DrawingPlacesShowsAndHidesTheSegments)
{
    m_arc.Setup(Data("unitarc", 3.0f), &m_layers);
    ASSERT_EQ(m_arc.GetSegments().size(), 4u);

    // L = 2.5: three segments, the last half long, the fourth hidden at the start.
    m_arc.Draw({1.0f, 1.0f}, {1.0f, 3.5f}, 7);
    EXPECT_EQ(Placement(), "1,1@90*1:7 1,2@90*1:7 1,3@90*0.5:7 hidden@1,1:7 ");

    // More needed than held: every segment whole.
    m_arc.Draw({0.0f, 0.0f}, {-10.0f, 0.0f}, 2);
    EXPECT_EQ(Placement(), "0,0@180*1:2 -1,0@180*1:2 -2,0@180*1:2 -3,0@180*1:2 ");

    // Closer together than the end offset: every segment hidden where it was.
    m_arc.Setup(Data("unitarc", 3.0f, 5.0f), &m_layers);
    m_arc.Draw({0.0f, 0.0f}, {0.0f, 7.5f}, 3);
    EXPECT_EQ(Placement(), "0,0@90*1:3 0,1@90*1:3 0,2@90*0.5:3 hidden@0,0:3 ");
    m_arc.Draw({9.0f, 9.0f}, {9.0f, 10.0f}, 5);
    EXPECT_EQ(Placement(), "hidden@0,0:3 hidden@0,1:3 hidden@0,2:3 hidden@0,0:3 ");
}
}  // namespace
