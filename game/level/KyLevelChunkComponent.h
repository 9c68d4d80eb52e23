#pragma once

#include <cstdint>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"

// What the chunk creator tells a chunk entity about its chunk.
struct KyLevelChunkInfo
{
    // The chunk's place among the plane's chunk roots, left to right.
    int32_t chunkIndex = -1;
    KyStringFixed<64> chunkName;
    // Relative to the chunk position.
    KyBounds2D bounds;
    float positionX = 0.0f;
    float positionY = 0.0f;
};

// Marks the root entity of one level chunk and carries its chunk info, which
// the chunk creator fills and the level reads when it takes over a plane.
// Reads and writes only the base attributes; does not tick.
class KyLevelChunkComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "levelchunk";
    explicit KyLevelChunkComponent(int32_t priority = 0) : KyComponentBase(priority) {}
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // The base fields only: the chunk info belongs to the chunk the source marks.
    static KyComponentBase* Clone(const KyComponentBase* source);

    const KyLevelChunkInfo& GetChunkInfo() const { return m_info; }
    void SetChunkInfo(const KyLevelChunkInfo& info) { m_info = info; }

private:
    KyLevelChunkInfo m_info;
};
