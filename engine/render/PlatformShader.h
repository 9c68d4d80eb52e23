#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/KyShader.h"
#include "platform/gfx/PlatformGfxTypes.h"

class KyByteBuffer;
class PlatformGfxDevice;
struct KyShaderDefinition;

// A shader of the game's table on the graphics device: its vertex and pixel
// programs (files of the "shaders" resource folder), the vertex layout its
// vertex format needs, and the bytes of its named constants, which Apply sends
// to the device from the stages' base registers when a setter changed them.
// Shaders survive device resets; their constants keep their values.
class PlatformShader : public KyShader
{
public:
    // The game's declarations for table indices without built-in constants:
    // true when it registered the index's constants.
    using ConstantRegistrationCallback = bool (*)(uint32_t shaderIndex, KyShader* shader);

    static constexpr uint32_t kDefaultVertexBaseRegister = 6;
    static constexpr uint32_t kDefaultPixelBaseRegister = 1;

    PlatformShader() = default;
    ~PlatformShader() override;

    // Builds the shader for the description on the device. Failures are
    // logged; the shader keeps what was created and cannot draw.
    void CreateShader(const KyShaderDefinition& definition, PlatformGfxDevice* device);
    // Loads "shaders\<file name>" from the resource system; false (logged)
    // when there is no such resource.
    static bool RegisterShader(const char* fileName, KyByteBuffer& buffer);

    bool SetMatrix(uint32_t nameHash, const float* values) override;
    bool SetVector(uint32_t nameHash, const float* values) override;
    bool SetVectorArray(uint32_t nameHash, uint32_t count, const float* values) override;

    // Sends changed constants, then binds the programs and the vertex layout.
    void Apply(PlatformGfxDevice* device);

    static void SetConstantRegistrationCallback(ConstantRegistrationCallback callback) { s_callback = callback; }
    static ConstantRegistrationCallback GetConstantRegistrationCallback() { return s_callback; }
    // The registers below the bases belong to the render context (matrix and
    // colour terms, the zero vector).
    static void SetConstantBaseRegisters(uint32_t vertexBase, uint32_t pixelBase)
    {
        s_vertexBase = vertexBase;
        s_pixelBase = pixelBase;
    }
    static uint32_t GetVertexBaseRegister() { return s_vertexBase; }
    static uint32_t GetPixelBaseRegister() { return s_pixelBase; }

    PlatformGfxId GetVertexShader() const { return m_vertexShader; }
    PlatformGfxId GetPixelShader() const { return m_pixelShader; }
    PlatformGfxId GetVertexDeclaration() const { return m_vertexDeclaration; }
    // Bytes of each stage's constants (0: the stage has none).
    uint32_t GetVertexConstantSize() const { return m_vertexConstantSize; }
    uint32_t GetPixelConstantSize() const { return m_pixelConstantSize; }
    const float* GetVertexConstants() const { return m_vertexConstants.data(); }
    const float* GetPixelConstants() const { return m_pixelConstants.data(); }
    bool AreConstantsDirty() const { return m_constantsDirty; }
    // The vertex size of the shader's layout (0 without one).
    uint32_t GetVertexStride() const { return m_vertexStride; }

private:
    bool LoadVertexShader(const char* fileName);
    bool LoadPixelShader(const char* fileName);
    bool CreateVertexDeclaration();
    // False when the index has no built-in constants.
    bool RegisterBuiltInConstants();
    void SizeConstantBuffers();
    bool WriteConstant(uint32_t nameHash, const float* values, uint32_t bytes);

    PlatformGfxDevice* m_device = nullptr;
    PlatformGfxId m_pixelShader = 0;
    PlatformGfxId m_vertexShader = 0;
    PlatformGfxId m_vertexDeclaration = 0;
    uint32_t m_vertexStride = 0;
    std::vector<float> m_vertexConstants;
    std::vector<float> m_pixelConstants;
    uint32_t m_vertexConstantSize = 0;
    uint32_t m_pixelConstantSize = 0;
    bool m_constantsDirty = false;

    static inline ConstantRegistrationCallback s_callback = nullptr;
    static inline uint32_t s_vertexBase = kDefaultVertexBaseRegister;
    static inline uint32_t s_pixelBase = kDefaultPixelBaseRegister;
};
