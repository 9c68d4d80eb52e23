// The level HUD's player panels.
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/mission/hud/KyLevelHudComponent.h"

KyLevelHudPlayerPanel* KyLevelHudComponent::FindPanel(const KyEntityHandle& player)
{
    const int32_t index = KyGameEntityUtils::GetPlayerIndex(player);
    if (index < 0)
        return nullptr;
    for (KyLevelHudPlayerPanel& panel : m_panels)
        if (panel.m_player == index)
            return &panel;
    return nullptr;
}
