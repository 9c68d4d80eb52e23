#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyVector2.h"
#include "engine/resource/KyMovieClipHandle.h"

class KyLayerManager;
struct KyShieldBatteryArcData;

// Where one segment of an arc goes.
struct KyShieldBatteryArcSegment
{
    Math::KyVector2 position;
    float rotation = 0.0f;  // degrees
    float scaleX = 1.0f;
    bool visible = false;
};

// The arc a shielded target draws from its battery (start) to itself (end):
// a row of clips of one exported asset, each one segment long, the last one
// shortened by its x scale. The target component owns the arc, sets it up when
// a battery activates it and redraws it every post-tick. Game thread only.
class KyShieldBatteryArc
{
public:
    // The screen layer the segments are drawn on ("layerdefault").
    static constexpr int32_t kLayer = 1;

    KyShieldBatteryArc() = default;
    ~KyShieldBatteryArc() { Release(); }
    KyShieldBatteryArc(const KyShieldBatteryArc&) = delete;
    KyShieldBatteryArc& operator=(const KyShieldBatteryArc&) = delete;

    // Releases the segments held, then, for an arc with an asset and a
    // maximum length above 0: measures the segment length (from the asset's
    // origin to its child "right") and creates enough hidden segment clips for
    // the maximum length on the layer, as many as can be created. Keeps no
    // segments when the asset does not exist, has no "right" or a segment
    // shorter than 1e-6, or without a layer manager.
    void Setup(const KyShieldBatteryArcData& data, KyLayerManager* layers);
    // Places the segments from start toward end at the depth (see LayoutSegments).
    void Draw(const Math::KyVector2& start, const Math::KyVector2& end, int32_t depth);
    // Takes every segment clip out of its parent and releases its handle.
    void Release();

    const std::vector<KyMovieClipHandle>& GetSegments() const { return m_segments; }
    float GetSegmentLength() const { return m_segmentLength; }
    float GetEndOffset() const { return m_endOffset; }

    // How many segments an arc of that length needs: floor(max length / segment
    // length) + 1; 0 for a segment length below 1e-6 or a count past the int range.
    static int32_t GetSegmentCount(float maxLength, float segmentLength);

    // Places the segments held from start toward end, shortened by the end
    // offset: whole segments along the direction, the last scaled to the
    // fraction left over (1 when the arc needs more than it holds); the rest
    // hidden at the start. False, with every segment hidden at the start, when
    // the length left is not above 1e-6 or the segment length is not above 0.
    static bool LayoutSegments(const Math::KyVector2& start, const Math::KyVector2& end, float segmentLength,
                               float endOffset, std::vector<KyShieldBatteryArcSegment>& segments);

private:
    std::vector<KyMovieClipHandle> m_segments;
    float m_segmentLength = 0.0f;
    float m_endOffset = 0.0f;
    std::vector<KyShieldBatteryArcSegment> m_layout;  // reused by every Draw
};
