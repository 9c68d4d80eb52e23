#pragma once

// What the game flow's source files share (the game manager's files, the
// start-up state and its jobs, the loading screen): the heavy engine headers
// they all read, in one place.
#include "engine/resource/KyGamePreferencesManager.h"
#include "engine/input/KyMenuGamePad.h"
#include "engine/render/KyScreenFontMgr.h"
#include "net/session/IKyNetPlayer.h"

#include "engine/ui/KyMenuManager.h"
#include "game/flow/KyDisplayNodeProxy.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "engine/render/KyRenderContext.h"
#include "game/online/KyGameUserJoinMonitor.h"

// The menu manager in the menu layer: ticked with the layers unless the pause
// state ticks it itself, drawn with them.
class KyGameManager::MenuManagerDisplayNodeProxy : public KyDisplayNodeProxy<KyMenuManager>
{
public:
    MenuManagerDisplayNodeProxy(KyMenuManager* menus, KyGameManager* game)
        : KyDisplayNodeProxy<KyMenuManager>(menus), m_game(game)
    {
    }
    void Tick(float dt) override
    {
        if (m_target != nullptr && !m_game->IsGameStateInStack(KyGameStateNames::kPause))
            m_target->Tick(dt);
    }
    // While a level runs the join monitor's slots draw over the level, in the
    // menus' camera, under the menus themselves.
    void Render(KyRenderer* renderer, KyRenderContext* context) override
    {
        if (m_target == nullptr)
            return;
        if (KyGameUserJoinMonitor* monitor = m_game->GetJoinMonitor(); monitor != nullptr && m_game->IsLevelRunning())
        {
            const bool pushed = m_target->ApplyCamera(context);
            monitor->Render(renderer, context);
            if (pushed)
                context->PopCamera();
        }
        m_target->Render(renderer, context);
    }

private:
    KyGameManager* m_game;
};
