#pragma once

#include <cstdint>

// Vertex-format flags of a shader description. The shader's vertex layout
// follows from the first of the combinations 0x1B, 0x0F, 0x0B, 0x03 and 0x60
// whose bits are all set (PlatformShader).
enum KyVertexFormatFlags : uint32_t
{
    kVertexFormatPosition = 0x01,
    kVertexFormatColor = 0x02,
    kVertexFormatSecondColor = 0x04,
    kVertexFormatTexCoord = 0x08,
    kVertexFormatSecondTexCoord = 0x10,
    kVertexFormatMesh = 0x60,
};

// One entry of the game's shader table, handed to the engine in its
// parameters: the renderer creates one shader per entry, in table order.
struct KyShaderDefinition
{
    uint32_t m_shaderIndex = 0;
    uint32_t m_vertexFormat = 0;
    const char* m_vertexShaderFile = nullptr;
    const char* m_pixelShaderFile = nullptr;
    // Carried for the game; the renderer does not read them.
    uint32_t m_reserved0 = 0;
    uint32_t m_reserved1 = 0;
};
