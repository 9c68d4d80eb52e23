#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyAABB.h"
#include "engine/core/KyStringFixed.h"

// What the level definition says of one plane: its index, name, box and offset.
struct KyLevelPlaneDefinition
{
    int32_t index = -1;
    KyStringFixed<64> name;
    Math::KyAABB box;
    float offset[2] = {0.0f, 0.0f};
};

// One plane of a level (ceiling, background, ...) with its placement and
// extent; the world boxes follow the local boxes and the current offset.
class KyLevelPlaneRoot
{
public:
    struct PlaneSettings
    {
        float values[2] = {1.0f, 1.0f};
        int32_t words[3] = {0, 0, 0};
    };

    KyLevelPlaneRoot() = default;

    void SetFromPlaneDefinition(const KyLevelPlaneDefinition& definition);
    void SetLocalBoxB(const Math::KyAABB& box);
    void SetPlaneSettings(const PlaneSettings& settings) { m_settings = settings; }
    void SetOffset(float x, float y);
    void RecomputeWorldBoxes();

    const Math::KyAABB* GetWorldBoxA() const { return &m_worldBoxA; }
    const Math::KyAABB* GetWorldBoxB() const { return &m_worldBoxB; }
    const float* GetOffset() const { return m_offset; }
    const float* GetInitialOffset() const { return m_initialOffset; }
    uint8_t GetPlaneFlag() const { return m_planeFlag; }
    int32_t GetPlaneIndex() const { return m_planeIndex; }
    const KyStringFixed<64>& GetPlaneName() const { return m_planeName; }
    const PlaneSettings& GetPlaneSettings() const { return m_settings; }

private:
    void* m_owner = nullptr;
    int32_t m_planeIndex = -1;
    KyStringFixed<64> m_planeName;
    Math::KyAABB m_localBoxA;
    float m_initialOffset[2] = {0.0f, 0.0f};
    float m_offset[2] = {0.0f, 0.0f};
    Math::KyAABB m_worldBoxA;
    Math::KyAABB m_localBoxB;
    Math::KyAABB m_worldBoxB;
    std::vector<void*> m_entries;
    PlaneSettings m_settings;
    uint8_t m_planeFlag = 0;
};

// One level chunk, for the level chunk component and the chunk creator.
struct KyLevelChunkRecord
{
    int32_t chunkId = -1;
    KyStringFixed<64> chunkName;
    Math::KyAABB box;
    uint32_t words[2] = {0, 0};
};
