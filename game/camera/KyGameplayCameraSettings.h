#pragma once

#include <cfloat>

// One named configuration of the gameplay camera, as the camera settings file
// ("design\global\camera.xml") writes it. Distances in pixels are pixels of the
// 1280 x 720 game view, units are world units (96 pixels), and fractions are
// positions across the screen from its left or top edge. Several values are
// only carried here for other subsystems (respawn, player limits, glow).
struct KyGameplayCameraSettings
{
    bool tetherRemotePlayers = true;
    float leftMarginFraction = 0.0f;
    float rightMarginFraction = 0.0f;
    float topMarginFraction = 0.0f;
    float bottomMarginFraction = 0.0f;
    float lookAbovePixels = 0.0f;
    float maxDownwardBias = 4.0f;
    float teleportDistanceThresholdUnits = 0.0f;
    float maxYClampBufferPixels = 0.0f;
    float defaultZoom = 0.0f;
    float minZoom = 0.0f;
    float maxZoom = 0.0f;
    float innerZoomRectRightMarginFraction = 0.0f;
    float outerZoomRectRightMarginFraction = 0.0f;
    float innerZoomRectLeftMarginFraction = 0.0f;
    float outerZoomRectLeftMarginFraction = 0.0f;
    float innerZoomRectBottomMarginFraction = 0.0f;
    float outerZoomRectBottomMarginFraction = 0.0f;
    float innerZoomRectTopMarginFraction = 0.0f;
    float outerZoomRectTopMarginFraction = 0.0f;
    float maxYAdjustmentAtMinZoom = 0.0f;
    float zoomInSpeedFactor = 0.1f;
    float zoomOutSpeedFactor = 0.1f;
    float offscreenRespawnTime = 6.0f;
    float offscreenDropDownTime = 1.0f;
    float playerLimitHorizontalBuffer = 0.0f;
    float playerLimitTopBuffer = 4.5f;
    // Not in the file format: always 1.
    float playerLimitBottomBuffer = 1.0f;
    float playerLimitMaxHorizontalOverlap = 0.0f;
    float minX = -FLT_MAX;
    float maxX = FLT_MAX;
    float minY = -FLT_MAX;
    float maxY = FLT_MAX;
    float playerGlowMinZoomFraction = 0.0f;
    float playerGlowMaxZoomFraction = 0.25f;
    // The ground height used while no level exists (bits 0x3E26E158).
    float maxGroundYUnits = 0.16296899f;
};
