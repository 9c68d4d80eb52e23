/*
 * Builds an arc in two stages: Setup measures one segment of the asset and fills a pool of hidden
 * clips large enough for the longest arc, and Draw then only moves, turns and shows clips from
 * that pool. Draw hands the pool size to LayoutSegments, which does the geometry without touching
 * a clip, and copies the result clip by clip. Until a Setup succeeds the pool is empty and Draw
 * has nothing to place.
 */
#include "game/actors/KyShieldBatteryArc.h"

#include <cmath>

#include "engine/core/KyLog.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/messages/KyShieldBatteryMessage.h"
#include "engine/render/KyLayerManager.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"

namespace
{
// Guards the divisions by a segment length and also serves as the shortest arc worth drawing.
constexpr float kMinLength = 1e-6f;
constexpr float kDegreesPerRadian = 180.0f / 3.14159265f;

// The distance from the asset's origin to its child "right", measured on a
// probe instance that is released again; 0 when either is missing.
float MeasureSegmentLength(const char* asset)
{
    KyMovieClipHandle probe;
    KyMovieClipHandle::NewMovieClip(probe, asset);
    KyMovieClipObject* node = probe.GetId() != 0 ? probe.Get() : nullptr;
    float length = 0.0f;
    if (node != nullptr)
    {
        node->SyncClipTransform(1.0f);
        const KyMovieClipRef right = node->GetChildByName("right");
        if (right.IsValid())
        {
            Math::KyVector3 point(0.0f, 0.0f, 0.0f);
            // The child's own origin goes in, so the point that comes out is where "right" lies;
            // its distance from zero is the segment length.
            right.LocalToWorld(point, false);
            length = std::sqrt(point.LengthSquared());
        }
    }
    probe.Release();
    return length;
}
}  // namespace

void KyShieldBatteryArc::Setup(const KyShieldBatteryArcData& data, KyLayerManager* layers)
{
    // Comes before the checks, so a repeated Setup never adds to an older pool and a rejected one
    // leaves the arc empty.
    Release();
    // The length tests here and below are written as negated comparisons so that a NaN is rejected
    // as well.
    if (data.asset.Length() == 0 || !(data.maxLength > 0.0f) || layers == nullptr)
        return;
    const float length = MeasureSegmentLength(data.asset.CStr());
    if (!(length >= kMinLength))
        return;
    m_segmentLength = length;
    m_endOffset = data.endOffset;
    // The count comes from design data: segments are added one by one and the
    // arc stops at the first clip that cannot be created (the clip table or the
    // animation pools are full), so a huge range cannot exhaust memory.
    const int32_t count = GetSegmentCount(data.maxLength, length);
    for (int32_t k = 0; k < count; ++k)
    {
        KyMovieClipHandle segment;
        KyMovieClipHandle::NewMovieClip(segment, data.asset.CStr());
        KyMovieClipObject* node = segment.GetId() != 0 ? segment.Get() : nullptr;
        if (node == nullptr)
        {
            KyLog(kLogWarning, g_logChannelDefault, "KyShieldBatteryArc::Setup",
                  "arc '%s' keeps %d of %d segments", data.asset.CStr(), k, count);
            break;
        }
        // Stored as soon as the clip exists, so Release reaches it whatever happens to later
        // segments.
        m_segments.push_back(segment);
        node->SetVisible(false);  // until it is placed
        layers->AddToLayer(kLayer, node, 0);
    }
}

void KyShieldBatteryArc::Draw(const Math::KyVector2& start, const Math::KyVector2& end, int32_t depth)
{
    // Keeps one layout entry per clip, which makes the index k below valid in both vectors.
    m_layout.resize(m_segments.size());
    const bool placed = LayoutSegments(start, end, m_segmentLength, m_endOffset, m_layout);
    for (size_t k = 0; k < m_segments.size(); ++k)
    {
        KyMovieClipObject* node = m_segments[k].GetId() != 0 ? m_segments[k].Get() : nullptr;
        if (node == nullptr)
            continue;
        const KyShieldBatteryArcSegment& segment = m_layout[k];
        node->SetVisible(segment.visible);
        // With nothing to draw, the clip has just been hidden and keeps its old transform.
        if (!placed)
            continue;
        node->SetPosition(segment.position.x, segment.position.y);
        node->SetDepth(depth);
        // LayoutSegments leaves rotation and scale of a hidden entry as an earlier Draw set them,
        // so they are not applied.
        if (segment.visible)
        {
            node->SetRotation(segment.rotation);
            node->SetScaleX(segment.scaleX);
        }
    }
}

void KyShieldBatteryArc::Release()
{
    for (KyMovieClipHandle& segment : m_segments)
        segment.RemoveFromParentAndRelease();
    m_segments.clear();
}

// The extra segment is the shortened last one: a maximum of 10 with segments of 3 gives
// floor(3.33) + 1 = 4. LayoutSegments counts the same way, so an arc within the maximum length
// finds enough clips.
int32_t KyShieldBatteryArc::GetSegmentCount(float maxLength, float segmentLength)
{
    if (!(segmentLength >= kMinLength) || !(maxLength >= 0.0f))
        return 0;
    const float whole = std::floor(maxLength / segmentLength);
    if (!(whole <= float(0x7FFFFFFE)))
        return 0;
    return static_cast<int32_t>(whole) + 1;
}

// For a distance of 10, an end offset of 1 and segments of 4, the length is 9 and the ratio 2.25:
// three segments start at 0, 4 and 8 along the line, with x scales 1, 1 and 0.25. If only two are
// held, both are drawn whole and the arc ends at 8.
bool KyShieldBatteryArc::LayoutSegments(const Math::KyVector2& start, const Math::KyVector2& end, float segmentLength,
                                        float endOffset, std::vector<KyShieldBatteryArcSegment>& segments)
{
    const float dx = end.x - start.x;
    const float dy = end.y - start.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    const float length = distance - endOffset;
    const int32_t held = static_cast<int32_t>(segments.size());
    int32_t placed = 0;
    float fraction = 1.0f;
    float rotation = 0.0f;
    Math::KyVector2 direction;
    const bool drawn = length > kMinLength && segmentLength > 0.0f;
    if (drawn)
    {
        const float ratio = length / segmentLength;
        const float whole = std::floor(ratio);
        fraction = ratio - whole;
        const float needed = whole + 1.0f;
        // Compared as floats before the cast, so a very large ratio ends in this branch and is
        // never converted to an integer.
        if (needed > float(held))
        {
            placed = held;
            fraction = 1.0f;
        }
        else
        {
            placed = static_cast<int32_t>(needed);
        }
        direction = Math::KyVector2(dx / distance, dy / distance);
        // The angle is 0 along positive x and 90 along positive y.
        rotation = std::atan2(direction.y, direction.x) * kDegreesPerRadian;
    }
    for (int32_t k = 0; k < held; ++k)
    {
        KyShieldBatteryArcSegment& segment = segments[size_t(k)];
        if (k < placed)
        {
            const float along = float(k) * segmentLength;
            segment.position = Math::KyVector2(start.x + along * direction.x, start.y + along * direction.y);
            segment.rotation = rotation;
            segment.scaleX = (k == placed - 1) ? fraction : 1.0f;
            segment.visible = true;
        }
        else
        {
            segment.position = start;
            segment.visible = false;
        }
    }
    return drawn;
}
