#pragma once

#include <cstdint>

// Values and records of the graphics device layer. Every numeric value keeps
// the numbering the engine's render code uses (the numbering of the Windows
// graphics interface the engine was written for); the device implementations
// translate them.

// Results of device calls: 0 is success, 1 "not yet" (a query without its
// data), the rest are errors.
using PlatformGfxResult = uint32_t;

enum : PlatformGfxResult
{
    kGfxOk = 0,
    kGfxNotReady = 1,
    kGfxErrOutOfVideoMemory = 0x8876017Cu,
    kGfxErrWrongTextureFormat = 0x88760818u,
    kGfxErrDeviceLost = 0x88760868u,
    kGfxErrDeviceNotReset = 0x88760869u,
    kGfxErrNotAvailable = 0x8876086Au,
    kGfxErrInvalidCall = 0x8876086Cu,
    kGfxErrOutOfMemory = 0x8007000Eu,
    kGfxErrInvalidData = 0x88760B59u,  // an image file that cannot be decoded
    kGfxErrNotFound = 0x88760866u,
};

inline bool PlatformGfxSucceeded(PlatformGfxResult result) { return result == kGfxOk || result == kGfxNotReady; }

// Device resources are named by ids, unique over all kinds; 0 names nothing.
using PlatformGfxId = uint32_t;

// Surface and texture formats.
enum PlatformGfxFormat : uint32_t
{
    kGfxFormatUnknown = 0,
    kGfxFormatR8G8B8 = 20,
    kGfxFormatA8R8G8B8 = 21,
    kGfxFormatX8R8G8B8 = 22,
    kGfxFormatR5G6B5 = 23,
    kGfxFormatX1R5G5B5 = 24,
    kGfxFormatA1R5G5B5 = 25,
    kGfxFormatA4R4G4B4 = 26,
    kGfxFormatR3G3B2 = 27,
    kGfxFormatA8R3G3B2 = 29,
    kGfxFormatX4R4G4B4 = 30,
    kGfxFormatA2B10G10R10 = 31,
    kGfxFormatA8B8G8R8 = 32,
    kGfxFormatA2R10G10B10 = 35,
    kGfxFormatA16B16G16R16 = 36,
    kGfxFormatD24S8 = 75,
    // Block-compressed formats carry their four-character codes.
    kGfxFormatDXT1 = 0x31545844u,
    kGfxFormatDXT2 = 0x32545844u,
    kGfxFormatDXT3 = 0x33545844u,
    kGfxFormatDXT4 = 0x34545844u,
    kGfxFormatDXT5 = 0x35545844u,
};

inline bool PlatformGfxIsBlockFormat(uint32_t format)
{
    return format == kGfxFormatDXT1 || format == kGfxFormatDXT2 || format == kGfxFormatDXT3 ||
           format == kGfxFormatDXT4 || format == kGfxFormatDXT5;
}

// Bytes of one row of a format's pixels (of 4-pixel blocks for the block
// formats); 0 for a format textures cannot have.
inline uint32_t PlatformGfxRowPitch(uint32_t format, uint32_t width)
{
    switch (format)
    {
    case kGfxFormatA8R8G8B8:
    case kGfxFormatX8R8G8B8:
        return width * 4;
    case kGfxFormatR8G8B8:
        return width * 3;
    case kGfxFormatR5G6B5:
        return width * 2;
    case kGfxFormatDXT1:
        return ((width + 3) / 4) * 8;
    case kGfxFormatDXT2:
    case kGfxFormatDXT3:
    case kGfxFormatDXT4:
    case kGfxFormatDXT5:
        return ((width + 3) / 4) * 16;
    default:
        return 0;
    }
}

// Rows of a level as stored (block rows for the block formats).
inline uint32_t PlatformGfxRowCount(uint32_t format, uint32_t height)
{
    return PlatformGfxIsBlockFormat(format) ? (height + 3) / 4 : height;
}

// Texture usages and memory pools.
enum : uint32_t
{
    kGfxUsageRenderTarget = 1,
    kGfxPoolDefault = 0,
    kGfxPoolManaged = 1,
};

// What a texture level or a surface is.
struct PlatformGfxSurfaceDesc
{
    uint32_t m_format = kGfxFormatUnknown;
    uint32_t m_usage = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_multisampleType = 0;
};

// Render states (the ones the engine writes; others are kept but have no effect).
enum PlatformGfxRenderState : uint32_t
{
    kGfxRsZEnable = 7,
    kGfxRsFillMode = 8,
    kGfxRsZWriteEnable = 14,
    kGfxRsAlphaTestEnable = 15,
    kGfxRsSrcBlend = 19,
    kGfxRsDestBlend = 20,
    kGfxRsCullMode = 22,
    kGfxRsZFunc = 23,
    kGfxRsAlphaRef = 24,
    kGfxRsAlphaFunc = 25,
    kGfxRsAlphaBlendEnable = 27,
    kGfxRsStencilEnable = 52,
    kGfxRsStencilFail = 53,
    kGfxRsStencilZFail = 54,
    kGfxRsStencilPass = 55,
    kGfxRsStencilFunc = 56,
    kGfxRsStencilRef = 57,
    kGfxRsStencilMask = 58,
    kGfxRsStencilWriteMask = 59,
    kGfxRsColorWriteEnable = 168,
    kGfxRsBlendOp = 171,
    kGfxRsScissorTestEnable = 174,
    kGfxRsSeparateAlphaBlendEnable = 206,
    kGfxRsSrcBlendAlpha = 207,
    kGfxRsDestBlendAlpha = 208,
    kGfxRsBlendOpAlpha = 209,
    kGfxRenderStateCount = 256,
};

// Compare functions, stencil operations, blend factors and operations.
enum PlatformGfxCompare : uint32_t
{
    kGfxCmpNever = 1,
    kGfxCmpLess = 2,
    kGfxCmpEqual = 3,
    kGfxCmpLessEqual = 4,
    kGfxCmpGreater = 5,
    kGfxCmpNotEqual = 6,
    kGfxCmpGreaterEqual = 7,
    kGfxCmpAlways = 8,
};

enum PlatformGfxStencilOp : uint32_t
{
    kGfxStencilKeep = 1,
    kGfxStencilZero = 2,
    kGfxStencilReplace = 3,
    kGfxStencilIncrSat = 4,
    kGfxStencilDecrSat = 5,
    kGfxStencilInvert = 6,
    kGfxStencilIncr = 7,
    kGfxStencilDecr = 8,
};

enum PlatformGfxBlend : uint32_t
{
    kGfxBlendZero = 1,
    kGfxBlendOne = 2,
    kGfxBlendSrcColor = 3,
    kGfxBlendInvSrcColor = 4,
    kGfxBlendSrcAlpha = 5,
    kGfxBlendInvSrcAlpha = 6,
    kGfxBlendDestAlpha = 7,
    kGfxBlendInvDestAlpha = 8,
    kGfxBlendDestColor = 9,
    kGfxBlendInvDestColor = 10,
    kGfxBlendSrcAlphaSat = 11,
    kGfxBlendBothSrcAlpha = 12,
    kGfxBlendBothInvSrcAlpha = 13,
};

enum PlatformGfxBlendOp : uint32_t
{
    kGfxBlendOpAdd = 1,
    kGfxBlendOpSubtract = 2,
    kGfxBlendOpRevSubtract = 3,
    kGfxBlendOpMin = 4,
    kGfxBlendOpMax = 5,
};

enum PlatformGfxCull : uint32_t
{
    kGfxCullNone = 1,
    kGfxCullCW = 2,
    kGfxCullCCW = 3,
};

enum PlatformGfxFill : uint32_t
{
    kGfxFillPoint = 1,
    kGfxFillWireframe = 2,
    kGfxFillSolid = 3,
};

// Sampler states of the four stages and their values.
enum PlatformGfxSamplerState : uint32_t
{
    kGfxSampAddressU = 1,
    kGfxSampAddressV = 2,
    kGfxSampAddressW = 3,
    kGfxSampBorderColor = 4,
    kGfxSampMagFilter = 5,
    kGfxSampMinFilter = 6,
    kGfxSampMipFilter = 7,
    kGfxSamplerStateCount = 14,
};

enum PlatformGfxFilter : uint32_t
{
    kGfxFilterNone = 0,
    kGfxFilterPoint = 1,
    kGfxFilterLinear = 2,
};

enum PlatformGfxAddress : uint32_t
{
    kGfxAddressWrap = 1,
    kGfxAddressMirror = 2,
    kGfxAddressClamp = 3,
    kGfxAddressBorder = 4,
};

constexpr uint32_t kGfxSamplerStages = 4;

enum PlatformGfxPrimitive : uint32_t
{
    kGfxPrimPointList = 1,
    kGfxPrimLineList = 2,
    kGfxPrimLineStrip = 3,
    kGfxPrimTriangleList = 4,
    kGfxPrimTriangleStrip = 5,
    kGfxPrimTriangleFan = 6,
};

// Vertices that primitiveCount primitives of the kind take; 0 for an unknown kind.
inline uint32_t PlatformGfxVertexCount(uint32_t primitive, uint32_t primitiveCount)
{
    if (primitiveCount == 0)
        return 0;
    switch (primitive)
    {
    case kGfxPrimPointList:
        return primitiveCount;
    case kGfxPrimLineList:
        return primitiveCount * 2;
    case kGfxPrimLineStrip:
        return primitiveCount + 1;
    case kGfxPrimTriangleList:
        return primitiveCount * 3;
    case kGfxPrimTriangleStrip:
    case kGfxPrimTriangleFan:
        return primitiveCount + 2;
    default:
        return 0;
    }
}

// Clear flags.
enum : uint32_t
{
    kGfxClearTarget = 1,
    kGfxClearZBuffer = 2,
    kGfxClearStencil = 4,
};

// Multisample types: the sample count, 0 for none.
enum : uint32_t
{
    kGfxMultisampleNone = 0,
};

// Presentation intervals, swap effects and device-creation flags.
enum : uint32_t
{
    kGfxPresentIntervalDefault = 0,
    kGfxPresentIntervalOne = 1,
    kGfxPresentIntervalImmediate = 0x80000000u,
    kGfxSwapEffectDiscard = 1,
    kGfxCreateMultithreaded = 0x04,
    kGfxCreateSoftwareVertexProcessing = 0x20,
    kGfxCreateHardwareVertexProcessing = 0x40,
};

// Queries of GPU timestamps and how they are issued.
enum PlatformGfxQueryType : uint32_t
{
    kGfxQueryTimestamp = 10,
    kGfxQueryTimestampDisjoint = 11,
    kGfxQueryTimestampFreq = 12,
};

enum : uint32_t
{
    kGfxIssueEnd = 1,
    kGfxIssueBegin = 2,
};

// Vertex declaration element types and usages.
enum PlatformGfxDeclType : uint8_t
{
    kGfxDeclFloat1 = 0,
    kGfxDeclFloat2 = 1,
    kGfxDeclFloat3 = 2,
    kGfxDeclFloat4 = 3,
    kGfxDeclColor = 4,  // a packed 0xAARRGGBB colour, read as four normalised bytes
    kGfxDeclUnused = 17,
};

enum PlatformGfxDeclUsage : uint8_t
{
    kGfxUsagePosition = 0,
    kGfxUsageTexCoord = 5,
    kGfxUsageColor = 10,
};

struct PlatformGfxVertexElement
{
    uint16_t m_stream = 0;
    uint16_t m_offset = 0;
    uint8_t m_type = kGfxDeclUnused;
    uint8_t m_method = 0;
    uint8_t m_usage = 0;
    uint8_t m_usageIndex = 0;
};

struct PlatformGfxViewport
{
    uint32_t m_x = 0;
    uint32_t m_y = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    float m_minZ = 0.0f;
    float m_maxZ = 1.0f;

    bool operator==(const PlatformGfxViewport&) const = default;
};

// Pixel rectangle, right and bottom exclusive.
struct PlatformGfxRect
{
    int32_t m_left = 0;
    int32_t m_top = 0;
    int32_t m_right = 0;
    int32_t m_bottom = 0;

    bool operator==(const PlatformGfxRect&) const = default;
};

struct PlatformGfxDisplayMode
{
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_refreshRate = 0;
    uint32_t m_format = kGfxFormatX8R8G8B8;

    bool operator==(const PlatformGfxDisplayMode&) const = default;
};

// How the device presents: back buffer, multisampling, windowing, pacing.
struct PlatformGfxPresentParams
{
    uint32_t m_backBufferWidth = 1;
    uint32_t m_backBufferHeight = 1;
    uint32_t m_backBufferFormat = kGfxFormatX8R8G8B8;
    uint32_t m_backBufferCount = 1;
    uint32_t m_multisampleType = kGfxMultisampleNone;
    uint32_t m_multisampleQuality = 0;
    uint32_t m_swapEffect = kGfxSwapEffectDiscard;
    bool m_windowed = true;
    bool m_enableAutoDepthStencil = true;
    uint32_t m_autoDepthStencilFormat = kGfxFormatD24S8;
    uint32_t m_flags = 0;
    uint32_t m_fullscreenRefreshRate = 0;
    uint32_t m_presentationInterval = kGfxPresentIntervalImmediate;
};

// What the device can do, as far as the engine asks. The defaults are those of
// a device that has everything start-up requires.
struct PlatformGfxCaps
{
    bool m_separateAlphaBlend = true;
    // Any vertex processing of the device's own (the GPU runs vertex shaders).
    bool m_hardwareVertexProcessing = true;
    uint32_t m_maxTextureWidth = 4096;
    uint32_t m_maxTextureHeight = 4096;
    // The smallest red, green or blue depth of the device's true-colour back
    // buffer (8 for X8R8G8B8, 32 bits a pixel).
    uint32_t m_backBufferChannelBits = 8;
    // Depth and stencil bits of the device's depth-stencil buffer (D24S8: 24, 8).
    uint32_t m_depthBits = 24;
    uint32_t m_stencilBits = 8;
};

// Shader constant registers the devices keep for each stage (four floats each).
constexpr uint32_t kGfxVertexConstantRegisters = 256;
constexpr uint32_t kGfxPixelConstantRegisters = 224;
