#pragma once

#include <cstdint>
#include <vector>

#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/KyPlaceholderComponent.h"

// Placeholders (see KyPlaceholderComponent.h) for the components of mission objectives, the HUD and
// cameras, and story scripting, under their class and XML type names; game/KyGameComponentUtils.cpp
// registers them.

KY_PLACEHOLDER_COMPONENT(KyBossHealthBarComponent, KyPlaceholderComponent, "bosshealthbar", 0);
KY_PLACEHOLDER_COMPONENT(KyButtonGlyphComponent, KyPlaceholderComponent, "buttonglyph", 0);
KY_PLACEHOLDER_COMPONENT(KyDirectionIndicatorComponent, KyPlaceholderComponent, "directionindicator", 0);
KY_PLACEHOLDER_COMPONENT(KyPositionalMarkerManagerComponent, KyPlaceholderComponent, "positionalmarkermanager", 0);
KY_PLACEHOLDER_COMPONENT(KyReloadWeaponHudComponent, KyPlaceholderComponent, "reloadweaponhud", 0);
KY_PLACEHOLDER_COMPONENT(KyScoreComponent, KyPlaceholderComponent, "score", 0);
KY_PLACEHOLDER_COMPONENT(KyTriggerButtonDisplayComponent, KyPlaceholderComponent, "triggerbuttondisplay", 0);

// Keeps the entities inside the trigger and its listeners (both empty here);
// entering, leaving and telling the listeners come with story scripting.
class KyTriggerComponent : public KyPlaceholderComponent
{
public:
    static constexpr const char* kTypeName = "trigger";
    KyTriggerComponent() : KyPlaceholderComponent(0) {}
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    const std::vector<KyEntityHandle>& GetInsideEntities() const { return m_insideEntities; }
    const std::vector<KyEntityHandle>& GetListenerEntities() const { return m_listenerEntities; }

private:
    std::vector<KyEntityHandle> m_insideEntities;
    std::vector<KyEntityHandle> m_listenerEntities;
};

KY_PLACEHOLDER_COMPONENT(KyTutorialTaskManagerComponent, KyPlaceholderComponent, "tutorialtaskmanager", 0);
