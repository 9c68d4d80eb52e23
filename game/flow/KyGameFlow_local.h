#pragma once

// What the game flow's source files share (the game manager's files, the
// start-up state and its jobs, the loading screen): the heavy engine headers
// they all read, in one place.
#include "engine/resource/KyGamePreferencesManager.h"
#include "engine/input/KyMenuGamePad.h"
#include "engine/render/KyScreenFontMgr.h"
#include "net/session/IKyNetPlayer.h"
#include "engine/core/KyLocalizationManager.h"
