#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyPlaceholderComponent.h"
#include "engine/render/KyColorTransform.h"
#include "game/level/KyDecalUtilityComponent.h"
#include "game/level/KyDestructibleManagerComponent.h"
#include "game/level/KyWeatherManagerComponent.h"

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

class KyGoreUtilityComponent : public KyPlaceholderComponent
{
    KY_LEVEL_UTILITY_COMPONENT_TYPE(KyGoreUtilityComponent, "goreutility", 0)

    KyGamePreferencesManager* m_preferences = nullptr;
    const KyGoreLibrary* m_library = nullptr;
};


