#pragma once

// The payloads of the gameplay camera's messages, which the entities that
// steer or ask the camera fill in.
#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntityHandle.h"

// Payload of "RequestBlendToCamera" (duration as second value).
struct KyBlendToCameraData
{
    KyStringFixed<64> settingsId;
    // Negative: the player weight scale stays.
    float playerWeightScale = -1.0f;
};

// Payload of "RequestSetCameraTarget" (with the add flag as second value).
struct KyCameraTargetData
{
    KyEntityHandle entity;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float weight = 1.0f;
    float dropOffStart = 0.0f;
    float dropOffEnd = 0.0f;
    uint8_t latchAllowed = 1;
    uint8_t smooth = 0;
    float presence = 1.0f;
};

// A scripted camera move ("RequestCinematicCamera").
struct KyCinematicCameraData
{
    enum Mode : int32_t
    {
        kModeNone = -1,
        kModeMoveToEntity = 0,
        kModeMoveToPoint = 1,
        kModeCutToEntity = 2,
        kModeCutToPoint = 3,
        kModeHold = 4,
    };
    int32_t mode = kModeNone;
    float speed = 8.0f;      // units per second
    float zoom = 0.0f;       // not positive: the settings' default zoom
    float zoomBlend = 0.0f;  // not positive: 0.2
    KyEntityHandle entity;
    float x = 0.0f;  // the point, or the offset from the entity
    float y = 0.0f;
    float blendTime = 0.0f;  // the coordinator's cross-fade
};

// Answer of "QueryGameplayCameraState".
struct KyGameplayCameraState
{
    float zoomFraction = 0.0f;
};
