#pragma once

#include <cstdint>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntity.h"

// The entity of one prefab instance placed in a level chunk. The level places
// it by its layer and depths, finds it by its level entity name and removes a
// prop together with the other entities of the same prefab instance (those
// sharing its instance key). Holds the placement fields only: reading them
// from prefab files comes with the prefab reader.
class KyLevelPrefabEntity : public KyEntity
{
public:
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    int32_t GetLayerIndex() const { return m_layer; }
    void SetLayerIndex(int32_t layer) { m_layer = layer; }
    int32_t GetZOrder() const { return m_zOrder; }
    void SetZOrder(int32_t zOrder) { m_zOrder = zOrder; }
    int32_t GetDepthOffset() const { return m_depthOffset; }
    void SetDepthOffset(int32_t offset) { m_depthOffset = offset; }
    int32_t GetBaseDepth() const { return m_baseDepth; }
    void SetBaseDepth(int32_t depth) { m_baseDepth = depth; }
    // The "zoffset" entity property.
    int32_t GetZOffset() const { return m_zOffset; }
    void SetZOffset(int32_t offset) { m_zOffset = offset; }
    const void* GetPrefabInstanceKey() const { return m_instanceKey; }
    void SetPrefabInstanceKey(const void* key) { m_instanceKey = key; }
    const KyStringFixed<64>& GetLevelEntityName() const { return m_levelEntityName; }
    void SetLevelEntityName(const char* name) { m_levelEntityName = name; }
    // The box its graphics cover, relative to its position (invalid: none).
    const KyBounds2D& GetGraphicExtent() const { return m_graphicExtent; }
    void SetGraphicExtent(const KyBounds2D& extent) { m_graphicExtent = extent; }

private:
    int32_t m_layer = 1;
    int32_t m_zOrder = 0;
    int32_t m_depthOffset = 0;
    int32_t m_baseDepth = 0;
    int32_t m_zOffset = 0;
    const void* m_instanceKey = nullptr;
    KyStringFixed<64> m_levelEntityName;
    KyBounds2D m_graphicExtent;
};
