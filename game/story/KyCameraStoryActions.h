#pragma once

#include <cstdint>

#include "game/level/KyStoryAction.h"

struct KyCinematicCameraData;

// The camera family: stories pan, freeze, cut and save the camera through the
// cinematic requests of the gameplay camera, and hand it back to gameplay.

// "camerapan": moves the camera to a level entity, an entity or a point kept
// in an environment variable (first given wins), and holds the story for its
// time after a successful request.
class KyCameraPanStoryAction : public KyStoryAction
{
public:
    void Start() override;
    bool IsComplete() const override { return m_done; }
    void Tick(float dt) override;
    KyStoryAction* Clone() const override;

    void SetEntityTarget(const char* name) { m_entityTarget = name; }
    void SetLevelEntityTarget(const char* name) { m_levelEntityTarget = name; }
    void SetVariableTarget(const char* name) { m_variableTarget = name; }
    void SetOffset(const Math::KyVector2& offset) { m_offset = offset; }
    void SetTime(float seconds) { m_time = seconds; }
    void SetSpeed(float speed) { m_speed = speed; }
    void SetZoom(float zoom) { m_zoom = zoom; }
    void SetZoomBlend(float blend) { m_zoomBlend = blend; }
    void SetBlendTime(float seconds) { m_blendTime = seconds; }
    const char* GetEntityTarget() const { return m_entityTarget.CStr(); }
    const char* GetLevelEntityTarget() const { return m_levelEntityTarget.CStr(); }
    const char* GetVariableTarget() const { return m_variableTarget.CStr(); }
    const Math::KyVector2& GetOffset() const { return m_offset; }
    float GetTime() const { return m_time; }
    float GetSpeed() const { return m_speed; }
    float GetZoom() const { return m_zoom; }
    float GetZoomBlend() const { return m_zoomBlend; }
    float GetBlendTime() const { return m_blendTime; }

private:
    void StartLevelEntity();
    void StartEntity();
    void StartVariable();
    void StartAtTarget(KyEntity* target, const char* function, const char* missing, bool byLevelEntity);
    // Sends the request with the action's speed, zoom and zoom blend; false
    // (and done) when nobody accepted it.
    bool SendCameraData(KyCinematicCameraData& data);

    KyStringFixed<64> m_entityTarget;
    KyStringFixed<64> m_levelEntityTarget;
    KyStringFixed<64> m_variableTarget;
    Math::KyVector2 m_offset;
    float m_time = 0.0f;
    float m_speed = 8.0f;
    float m_zoom = -1.0f;
    float m_zoomBlend = -1.0f;
    float m_blendTime = 0.0f;
    bool m_done = false;
    float m_remaining = 0.0f;
};

// "camerafreeze": holds the current view for its time.
class KyCameraFreezeStoryAction : public KyStoryAction
{
public:
    void Start() override;
    bool IsComplete() const override { return m_done; }
    void Tick(float dt) override;
    KyStoryAction* Clone() const override;
    void SetTime(float seconds) { m_time = seconds; }
    float GetTime() const { return m_time; }

private:
    float m_time = 0.0f;
    bool m_done = false;
    float m_remaining = 0.0f;
};

// "cameracut": cuts at once to an entity or a raw point, optionally snapping.
class KyCameraCutStoryAction : public KyStoryAction
{
public:
    void Start() override;
    bool IsComplete() const override { return m_done; }
    KyStoryAction* Clone() const override;
    void SetImmediate(bool immediate) { m_immediate = immediate; }
    void SetLevelEntityName(const char* name) { m_levelEntity = name; }
    void SetEntityName(const char* name) { m_entity = name; }
    void SetOffset(const Math::KyVector2& offset) { m_offset = offset; }
    void SetRawPosition(const Math::KyVector2& position) { m_raw = position; }
    bool IsImmediate() const { return m_immediate; }
    const char* GetLevelEntityName() const { return m_levelEntity.CStr(); }
    const char* GetEntityName() const { return m_entity.CStr(); }
    const Math::KyVector2& GetOffset() const { return m_offset; }
    const Math::KyVector2& GetRawPosition() const { return m_raw; }

private:
    void StartAtEntity();
    void StartAtPosition();

    bool m_immediate = false;
    KyStringFixed<64> m_levelEntity;
    KyStringFixed<64> m_entity;
    Math::KyVector2 m_offset;
    Math::KyVector2 m_raw;
    bool m_done = false;
};

// "savecamera": stores the active camera's position as "%f,%f" in a variable.
class KySaveCameraStoryAction : public KyStoryAction
{
public:
    void Start() override;
    bool IsComplete() const override { return m_done; }
    KyStoryAction* Clone() const override;
    void SetVariableName(const char* name) { m_variable = name; }
    const char* GetVariableName() const { return m_variable.CStr(); }

private:
    KyStringFixed<64> m_variable;
    bool m_done = false;
};

// "gameplaycamera": ends the cinematic and optionally asks for settings.
class KyGameplayCameraStoryAction : public KyStoryAction
{
public:
    void Start() override;
    bool IsComplete() const override { return m_done; }
    KyStoryAction* Clone() const override;
    void SetSettingsId(const char* id) { m_settings = id; }
    const char* GetSettingsId() const { return m_settings.CStr(); }

private:
    KyStringFixed<64> m_settings;
    bool m_done = false;
};
