#pragma once

#include <cstdint>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"

// A rectangular surface of a level entity ("decalreceiver") on which decals
// may land. It only describes the surface: the level's decal utility places
// and draws the decals. The rectangle is given by its size, its centre
// relative to the entity and a rotation about the entity origin.
class KyDecalReceiverComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "decalreceiver";

    // Edge mask bits: the edges that clip decals.
    static constexpr uint8_t kEdgeMinY = 0x01;
    static constexpr uint8_t kEdgeMaxX = 0x02;
    static constexpr uint8_t kEdgeMaxY = 0x04;
    static constexpr uint8_t kEdgeMinX = 0x08;

    explicit KyDecalReceiverComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    bool WriteXml(tinyxml2::XMLElement* element) override;
    // "SetProperty", "GetProperty" and "InformTeleport"; others are not handled.
    int32_t HandleMessage(KyEntityMessage& message) override;
    // Announces the surface to the decal utility ("RegisterDecalReceiver").
    void PostInitialize() override;
    // Withdraws it ("UnregisterDecalReceiver") before the owner is let go.
    void RemoveEntity() override;

    bool SetPropertyString(uint32_t property, const char* text);
    bool GetPropertyString(uint32_t property, KyStringFixed<64>& text) const;

    const float* GetSize() const { return m_size; }
    const float* GetCenter() const { return m_center; }
    float GetRotation() const { return m_rotation; }
    int32_t GetZ() const { return m_z; }
    bool IsZAbsolute() const { return m_zAbsolute; }
    uint8_t GetEdgeMask() const { return m_edgeMask; }
    uint32_t GetMaterialHash() const { return m_materialHash; }
    const char* GetReceiverType() const { return m_receiverType.CStr(); }
    const char* GetMaterial() const { return m_material.CStr(); }
    bool UsesGraphicMask() const { return m_useGraphicMask; }
    // The rectangle's axis-aligned box in the entity's local space.
    const KyBounds2D& GetLocalBounds() const { return m_bounds; }

    // Geometry setters for code that builds receivers directly; each keeps the bounds in step.
    void SetRect(float width, float height, float centerX, float centerY, float rotation);
    void SetReceiverType(const char* type) { m_receiverType = type != nullptr ? type : ""; }
    void SetMaterial(const char* material);
    void SetZ(int32_t z, bool absolute)
    {
        m_z = z;
        m_zAbsolute = absolute;
    }
    void SetEdgeMask(uint8_t mask) { m_edgeMask = mask; }

private:
    void RecomputeBounds();
    // The size, centre or rotation field a property names; null for another property.
    const float* GeometryField(uint32_t property) const;

    KyStringFixed<64> m_receiverType;
    KyStringFixed<64> m_material;
    uint32_t m_materialHash = 0xFFFFFFFFu;
    float m_size[2] = {0.0f, 0.0f};
    float m_center[2] = {0.0f, 0.0f};
    KyBounds2D m_bounds;
    float m_rotation = 0.0f;
    int32_t m_z = 0;
    bool m_zAbsolute = false;
    bool m_useGraphicMask = false;
    uint8_t m_edgeMask = 0;
};
