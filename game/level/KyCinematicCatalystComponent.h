#pragma once

#include <cstdint>

#include "engine/entity/KyComponentBase.h"

// "cinematiccatalyst": on "CinematicCatalyst.Activate" asks the gameplay
// cameras ("RequestCinematicCamera") to move to its entity with its speed,
// zoom and offset; off, or without an entity, releases the cinematic camera.
class KyCinematicCatalystComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "cinematiccatalyst";

    explicit KyCinematicCatalystComponent(int32_t priority = 0);

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    // Speed, zoom and zoom alignment when above 0, offsets when not 0.
    bool WriteXml(tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;

    float GetSpeed() const { return m_speed; }
    float GetZoom() const { return m_zoom; }
    float GetZoomAlign() const { return m_zoomAlign; }
    float GetOffsetX() const { return m_offsetX; }
    float GetOffsetY() const { return m_offsetY; }

private:
    void RequestCamera(bool on);
    float* FindProperty(uint32_t name);

    float m_speed = 0.0f;
    float m_zoom = 0.0f;
    float m_zoomAlign = 0.0f;
    float m_offsetX = 0.0f;
    float m_offsetY = 0.0f;
};
