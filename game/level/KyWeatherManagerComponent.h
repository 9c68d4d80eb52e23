#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/render/KyColorTransform.h"

class KyGameCameraManager;
class KyLayerManager;
class KyParticleManager;
class KyWeatherLibrary;
class KyWeatherSystem;
struct KyWeatherView;

// The level's weather ("weathermanager", on the level's utility entity): one
// weather system per weather name of the level, activated with the level
// and updated after every frame while the level runs. Purely visual and
// local: nothing of it is replicated.
class KyWeatherManagerComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "weathermanager";

    explicit KyWeatherManagerComponent(int32_t priority = 0);
    ~KyWeatherManagerComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // Base fields only: the systems belong to the level that registers them.
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // Replaces the systems with one per name the library knows; the others
    // are logged and skipped.
    void RegisterWeatherSystems(const std::vector<KyStringFixed<64>>& names);
    uint32_t GetSystemCount() const { return uint32_t(m_systems.size()); }
    KyWeatherSystem* GetSystem(uint32_t index) const;
    const KyStringFixed<64>& GetSystemName(uint32_t index) const;
    bool IsRunning() const { return m_running; }
    float GetCameraSize() const { return m_cameraSize; }

    // The camera's view, the ground under its edges and the zoom.
    void BuildWeatherView(KyWeatherView& view) const;
    // The same with the ground left to the view's probe: it is cast when an
    // element first asks for it (KyWeatherView::Ground).
    void BuildWeatherViewLeavingGround(KyWeatherView& view) const;
    // One frame of every system (what "PostTick" does while running).
    void UpdateSystems(float dt);

    const KyWeatherLibrary* m_library = nullptr;
    KyParticleManager* m_particles = nullptr;
    KyGameCameraManager* m_cameras = nullptr;
    KyLayerManager* m_layers = nullptr;
    float m_ceilingHeight = 0.0f;
    KyColorTransform m_tint;

private:
    struct NamedSystem
    {
        KyStringFixed<64> name;
        std::unique_ptr<KyWeatherSystem> system;
    };
    void SetAllActive(bool active);
    void DestroySystems();
    // Logs a warning for each clip or particle effect of the weather that is
    // not loaded: its elements then draw nothing.
    void ReportMissingClips(const char* name) const;

    std::vector<NamedSystem> m_systems;
    float m_cameraSize = 0.0f;
    bool m_running = false;
};
