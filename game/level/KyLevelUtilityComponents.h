#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyPlaceholderComponent.h"
#include "engine/render/KyColorTransform.h"

class KyDestructibleLibrary;
class KyGameCameraManager;
class KyGameLayerManager;
class KyGamePreferencesManager;
class KyGoreLibrary;
class KyParticleManager;
class KyWeatherLibrary;

// The level-wide components of the gameplay and level subsystem that the
// level manager puts on its utility entities. They keep what the level
// manager gives them; their per-frame behaviour comes with that subsystem.

#define KY_LEVEL_UTILITY_COMPONENT_TYPE(ClassName, TypeName, Priority)                                            \
public:                                                                                                          \
    static constexpr const char* kTypeName = TypeName;                                                           \
    explicit ClassName(int32_t priority = Priority) : KyPlaceholderComponent(priority) {}                        \
    static const KyTypeRecord* GetStaticType();                                                                  \
    const KyTypeRecord* GetType() const override;                                                                \
    const char* GetTypeName() const override { return kTypeName; }                                               \
    static KyComponentBase* Create();                                                                            \
    static KyComponentBase* Clone(const KyComponentBase* source);

// The weather systems of a level section. Keeps the systems it is told to
// register; spawning their particles comes with the weather code.
class KyWeatherManagerComponent : public KyPlaceholderComponent
{
    KY_LEVEL_UTILITY_COMPONENT_TYPE(KyWeatherManagerComponent, "weathermanager", 0)

    void RegisterWeatherSystems(const std::vector<KyStringFixed<64>>& names) { m_systems = names; }
    const std::vector<KyStringFixed<64>>& GetWeatherSystems() const { return m_systems; }

    const KyWeatherLibrary* m_library = nullptr;
    KyParticleManager* m_particles = nullptr;
    KyGameCameraManager* m_cameras = nullptr;
    KyGameLayerManager* m_layers = nullptr;
    float m_ceilingHeight = 0.0f;
    KyColorTransform m_tint;

private:
    std::vector<KyStringFixed<64>> m_systems;
};

// The level's destructible props: library, layers and the level tint.
class KyDestructibleManagerComponent : public KyPlaceholderComponent
{
    KY_LEVEL_UTILITY_COMPONENT_TYPE(KyDestructibleManagerComponent, "destructiblemanager", 0)

    const KyDestructibleLibrary* m_library = nullptr;
    KyGameLayerManager* m_layers = nullptr;
    KyColorTransform m_tint;
};

class KyGoreUtilityComponent : public KyPlaceholderComponent
{
    KY_LEVEL_UTILITY_COMPONENT_TYPE(KyGoreUtilityComponent, "goreutility", 0)

    KyGamePreferencesManager* m_preferences = nullptr;
    const KyGoreLibrary* m_library = nullptr;
};

class KyDecalUtilityComponent : public KyPlaceholderComponent
{
    KY_LEVEL_UTILITY_COMPONENT_TYPE(KyDecalUtilityComponent, "decalutility", 0)

    void SetColorTransform(const KyColorTransform& tint) { m_tint = tint; }
    const KyColorTransform& GetColorTransform() const { return m_tint; }

private:
    KyColorTransform m_tint;
};

KY_PLACEHOLDER_COMPONENT(KyLevelShopUtilityComponent, KyPlaceholderComponent, "levelshoputility", 0);
