#pragma once

#include <cstdint>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyPlaceholderComponent.h"

// What the chunk creator tells a chunk entity about its chunk.
struct KyLevelChunkInfo
{
    int32_t chunkIndex = -1;
    KyStringFixed<64> chunkName;
    // Relative to the chunk position.
    KyBounds2D bounds;
    float positionX = 0.0f;
    float positionY = 0.0f;
};

// Marks the entity of one level chunk and carries its chunk info, which the
// chunk creator fills and the level reads when it takes over a plane. The
// component reads and writes its XML as a placeholder does: its own
// behaviour in a running level comes with the chunk creator.
class KyLevelChunkComponent : public KyPlaceholderComponent
{
public:
    static constexpr const char* kTypeName = "levelchunk";
    explicit KyLevelChunkComponent(int32_t priority = 0) : KyPlaceholderComponent(priority) {}
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    const KyLevelChunkInfo& GetChunkInfo() const { return m_info; }
    void SetChunkInfo(const KyLevelChunkInfo& info) { m_info = info; }

private:
    KyLevelChunkInfo m_info;
};
