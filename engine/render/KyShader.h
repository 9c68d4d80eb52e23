#pragma once

#include <cstdint>
#include <unordered_map>

// A named shader constant: where its bytes go in its stage's constants.
struct KyShaderConstant
{
    uint32_t m_nameHash = 0;
    uint32_t m_register = 0;  // relative to the stage's base register
    uint32_t m_size = 0;      // bytes
    uint32_t m_stage = 0;     // KyShader::kStageVertex or kStagePixel
};

// A shader as drawing code sees it: chosen by its index in the game's shader
// table, its constants set by the KyHash of their names. The device form
// (PlatformShader) keeps the constants' bytes and sends them to the device.
class KyShader
{
public:
    enum Stage : uint32_t
    {
        kStageVertex = 0,
        kStagePixel = 1,
    };

    KyShader() = default;
    virtual ~KyShader() = default;

    KyShader(const KyShader&) = delete;
    KyShader& operator=(const KyShader&) = delete;

    // Each writes the constant registered under the name hash and answers
    // true, or false (nothing written) when the name is not registered or its
    // registered size is smaller than what is written: 64 bytes for a matrix,
    // 16 for a vector, 16 x count for an array.
    virtual bool SetMatrix(uint32_t nameHash, const float* values) = 0;
    virtual bool SetVector(uint32_t nameHash, const float* values) = 0;
    virtual bool SetVectorArray(uint32_t nameHash, uint32_t count, const float* values) = 0;

    // Adds a constant unless its name hash is registered already (the first
    // registration wins).
    void RegisterConstant(uint32_t nameHash, uint32_t reg, uint32_t size, uint32_t stage);
    // The record of the name hash, or null.
    const KyShaderConstant* FindConstant(uint32_t nameHash) const;
    const std::unordered_map<uint32_t, KyShaderConstant>& GetConstants() const { return m_constants; }

    // The index in the game's shader table (-1 until the shader is created).
    int32_t GetIndex() const { return m_index; }
    uint32_t GetVertexFormat() const { return m_vertexFormat; }

protected:
    int32_t m_index = -1;
    uint32_t m_vertexFormat = 0;
    std::unordered_map<uint32_t, KyShaderConstant> m_constants;
};
