/*
 * Holds the settings for creating the engine as one plain struct whose numbers all carry a
 * default, so a caller changes only what it needs. On/off choices share one byte as flag bits; the
 * other settings are stored in the struct itself, except the shader definitions, which it only
 * points to.
 */
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/KyStringFixed.h"

struct KyShaderDefinition;

// Flag bits of KyEngineParams::m_flags.
enum KyEngineParamFlags : uint8_t
{
    // Each flag is a single bit, so flags combine with |. Bits 0 to 6 are taken and m_flags is a
    // uint8_t, which leaves room for one more.
    kEngineParamFullscreen = 1 << 0,
    kEngineParamWindowMode = 1 << 1,
    kEngineParamVerticalSync = 1 << 2,
    kEngineParamMultithreadedDevice = 1 << 3,
    kEngineParamUnused4 = 1 << 4,
    kEngineParamTransparentWindow = 1 << 5,
    kEngineParamDoNotBlockWhenLost = 1 << 6,
};

// What the game hands the engine at creation. Copied whole when the device
// has to be rebuilt.
struct KyEngineParams
{
    using FolderPair = std::pair<KyStringFixed<64>, KyStringFixed<64>>;

    uint32_t m_timeStepMode = 0;
    uint32_t m_backBufferWidth = 0;
    uint32_t m_backBufferHeight = 0;
    uint32_t m_gameViewWidth = 0;
    uint32_t m_gameViewHeight = 0;
    float m_pixelsPerWorldUnit = 0.0f;
    uint32_t m_textureTableCapacity = 128;
    uint32_t m_movieClipTableCapacity = 128;
    uint32_t m_instancedMovieClipTableCapacity = 512;
    uint32_t m_vxaMeshTableCapacity = 8192;
    uint32_t m_applicationId = 0;
    std::vector<FolderPair> m_dataFolders;
    KyStringFixed<64> m_spareText1;
    KyStringFixed<64> m_spareText2;
    KyStringFixed<64> m_audioOutputDevice;
    KyStringFixed<64> m_applicationTitle = "KyEngine App";
    KyStringFixed<64> m_windowClassName = "KyEngWnd";
    int32_t m_windowX = -1;
    int32_t m_windowY = -1;
    int32_t m_windowWidth = 640;
    int32_t m_windowHeight = 480;
    uint32_t m_refreshRate = 0;
    uint32_t m_antialiasingMode = 0;
    uint32_t m_antialiasingLevel = 0;
    uint32_t m_frameRateCap = 0;
    // Bits 0, 1, 2 and 4 start set: 1 + 2 + 4 + 16 = 23.
    uint8_t m_flags = kEngineParamFullscreen | kEngineParamWindowMode | kEngineParamVerticalSync | kEngineParamUnused4;
    float m_clearColor[4] = {0, 0, 0, 0};
    float m_borderColor[4] = {0, 0, 0, 0};
    uint8_t m_spareByte = 0;
    uint32_t m_alphaBlendMode = 0;
    float m_targetAspectRatio = 16.0f / 9.0f;
    uint32_t m_shaderDefinitionCount = 0;
    // Copying the struct copies this pointer, not the definitions: the array must outlive every
    // copy still in use.
    const KyShaderDefinition* m_shaderDefinitions = nullptr;
};
