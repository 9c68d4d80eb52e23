#pragma once

#include "app/KyScriptedFighter.h"

// A scene of one player at (0, 5) on the ground facing right; y grows
// downward: what the fighter's tests set their things around.
inline KyScriptedFighter::View FighterScene()
{
    KyScriptedFighter::View view;
    view.hasPlayer = true;
    view.player = {0.0f, 5.0f};
    return view;
}
