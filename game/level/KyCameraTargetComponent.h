#pragma once

#include <cstdint>

#include "engine/entity/KyComponentBase.h"

// Registers its entity with the gameplay cameras as a weighted target
// ("RequestSetCameraTarget") while it is active ("cameratarget").
class KyCameraTargetComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "cameratarget";

    explicit KyCameraTargetComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // Copies the base fields and the settings.
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    // The settings that differ from their defaults.
    bool WriteXml(tinyxml2::XMLElement* element) override;
    // "CameraTarget.Activate" (bool), "SetProperty", "GetProperty".
    int32_t HandleMessage(KyEntityMessage& message) override;
    // While active: removes the target from the cameras.
    void RemoveEntity() override;
    // When active: registers the target with the cameras.
    void PostInitialize() override;

    bool IsTargetActive() const { return m_targetActive; }
    float GetLocalOffsetX() const { return m_localOffsetX; }
    float GetLocalOffsetY() const { return m_localOffsetY; }
    float GetMaxWeight() const { return m_maxWeight; }
    float GetDropOffStartDist() const { return m_dropOffStart; }
    float GetDropOffEndDist() const { return m_dropOffEnd; }
    bool IsDragPlayerDetectionEnabled() const { return m_dragPlayerDetection; }
    bool IsLerpWeightEnabled() const { return m_lerpWeight; }

private:
    struct Setting;
    static const Setting* FindSetting(uint32_t propertyHash);
    void Request(bool add);

    bool m_targetActive = false;
    float m_localOffsetX = 0.0f;
    float m_localOffsetY = 0.0f;
    float m_maxWeight = 0.0f;
    float m_dropOffStart = 1.0f;
    float m_dropOffEnd = 1.0f;
    bool m_dragPlayerDetection = true;
    bool m_lerpWeight = false;
};
