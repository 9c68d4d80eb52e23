#pragma once

#include <cstdint>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntity.h"
#include "game/components/IKyLevelNamedEntity.h"

// The entity of one prefab instance placed in a level chunk. The level places
// it by its layer and depths, finds it by its level entity name and removes a
// prop together with the other entities of the same prefab instance (those
// sharing its instance key). The entity XML merge creates it from prefab XML
// and records where it came from: prefab id, instance index, z order and
// offset, tint behaviour and level entity name.
class KyLevelPrefabEntity : public KyEntity, public IKyLevelNamedEntity
{
public:
    static constexpr uint8_t kFlagIgnoreTint = 0x01;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    // The entity properties first, then the entity's own XML.
    bool ToXml(tinyxml2::XMLElement* element) override;

    // A new z order tells the entity "InformSetPrefabZOrder" (argument the old
    // order, answer the new one) before it is stored; the depth stays.
    void SetPrefabZOrder(int32_t zOrder);
    int32_t GetPrefabZOrder() const { return m_zOrder; }
    uint32_t GetPrefabFlag() const { return m_prefabFlag; }
    void SetPrefabFlag(uint32_t flag) { m_prefabFlag = flag; }
    uint32_t GetPrefabIdHash() const { return m_prefabIdHash; }
    void SetPrefabIdHash(uint32_t hash) { m_prefabIdHash = hash; }
    uint32_t GetPrefabInstanceIndex() const { return m_instanceIndex; }
    void SetPrefabInstanceIndex(uint32_t index) { m_instanceIndex = index; }
    bool GetIgnoreTint() const { return (m_prefabFlags & kFlagIgnoreTint) != 0; }
    void SetIgnoreTint(bool ignore)
    {
        m_prefabFlags = uint8_t(ignore ? (m_prefabFlags | kFlagIgnoreTint) : (m_prefabFlags & ~kFlagIgnoreTint));
    }

    int32_t GetLayerIndex() const { return m_layer; }
    void SetLayerIndex(int32_t layer) { m_layer = layer; }
    int32_t GetZOrder() const { return m_zOrder; }
    void SetZOrder(int32_t zOrder) { m_zOrder = zOrder; }
    int32_t GetDepthOffset() const { return m_depthOffset; }
    void SetDepthOffset(int32_t offset) { m_depthOffset = offset; }
    int32_t GetBaseDepth() const { return m_baseDepth; }
    void SetBaseDepth(int32_t depth) { m_baseDepth = depth; }
    // The "zoffset" entity property; a new offset sets the depth to the z
    // order plus the offset.
    int32_t GetZOffset() const { return m_zOffset; }
    void SetZOffset(int32_t offset);
    const void* GetPrefabInstanceKey() const { return m_instanceKey; }
    void SetPrefabInstanceKey(const void* key) { m_instanceKey = key; }
    const KyStringFixed<64>& GetLevelEntityName() const override { return m_levelEntityName; }
    void SetLevelEntityName(const char* name) { m_levelEntityName = name; }

private:
    int32_t m_layer = 1;
    int32_t m_zOrder = 0;
    int32_t m_depthOffset = 0;
    int32_t m_baseDepth = 0;
    int32_t m_zOffset = 0;
    const void* m_instanceKey = nullptr;
    KyStringFixed<64> m_levelEntityName;
    uint32_t m_prefabFlag = 1;
    uint32_t m_prefabIdHash = 0;
    uint32_t m_instanceIndex = 0;
    uint8_t m_prefabFlags = 0;
};
