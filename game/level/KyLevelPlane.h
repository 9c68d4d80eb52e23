#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/render/KyDisplayNodeObject.h"

class KyLevelPrefabEntity;

// How a plane moves against the camera: parallax factors, auto-scroll speed
// (world units per second) and the depth of its own node in its layer.
struct KyLevelPlaneSettings
{
    float cameraScaleX = 1.0f;
    float cameraScaleY = 1.0f;
    float velocityX = 0.0f;
    float velocityY = 0.0f;
    int32_t z = 0;
};

// One chunk of a plane as the level keeps it: where the chunk creator put it,
// where wrapping has moved it (offset), its boxes and its prefab entities.
// The world and visible boxes follow the offset.
struct KyLevelChunkRecord
{
    int32_t layer = -1;
    int32_t chunkIndex = -1;
    KyStringFixed<64> chunkName;
    KyBounds2D localBounds;
    float position[2] = {0.0f, 0.0f};
    float offset[2] = {0.0f, 0.0f};
    KyBounds2D worldBounds;
    KyBounds2D extraBounds;
    KyBounds2D visibleBounds;
    std::vector<KySmartPointer<KyLevelPrefabEntity>> entities;
    KyLevelPlaneSettings settings;
    uint8_t visible = 0;

    void SetOffset(float x, float y)
    {
        offset[0] = x;
        offset[1] = y;
        RecomputeBounds();
    }
    void SetExtraBounds(const KyBounds2D& bounds)
    {
        extraBounds = bounds;
        RecomputeBounds();
    }
    // World bounds = local bounds at the offset, visible bounds = extra bounds at the offset.
    void RecomputeBounds()
    {
        worldBounds = Moved(localBounds);
        visibleBounds = Moved(extraBounds);
    }

private:
    KyBounds2D Moved(const KyBounds2D& box) const
    {
        KyBounds2D moved = box;
        moved.m_left += offset[0];
        moved.m_right += offset[0];
        moved.m_top += offset[1];
        moved.m_bottom += offset[1];
        return moved;
    }
};

// One display plane of a level: its layer, its own node when it scrolls
// against the camera, its extent, and its chunks laid out as a ring that the
// level keeps centred on the camera.
struct KyLevelPlane
{
    uint8_t applyTint = 1;
    int32_t layer = -1;
    KySmartPointer<KyDisplayNodeObject> rootNode;
    float cameraScale[2] = {1.0f, 1.0f};
    float scrollOffset[2] = {0.0f, 0.0f};
    float velocity[2] = {0.0f, 0.0f};
    KyBounds2D bounds;
    std::vector<KyLevelChunkRecord> chunks;
    int32_t visibilityCursor = 0;
    int32_t wrapStart = 0;
};
