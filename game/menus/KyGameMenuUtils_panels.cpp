// The player panels' places, read once from the placement clip.
#include <cstdint>
#include <cstdio>

#include "engine/core/KyLog.h"
#include "engine/core/KyVector3.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/menus/KyGameMenuUtils.h"

namespace
{
// Panel index by player: player 0 gets panel 2, player 1 panel 0, player 2 panel 1 and player 3
// panel 3.
const int32_t kPanelOrder[] = {2, 0, 1, 3};

// The player panels' places, filled from the placement clip.
float g_panelPositions[4][3] = {};
}  // namespace

// An out-of-range player yields 0, which is also player 1's real panel, so the result alone does
// not reveal a bad index.
int32_t KyGameMenuUtils::GetPanelOrder(int32_t player) { return player >= 0 && player < 4 ? kPanelOrder[player] : 0; }

// Until this has run, the getters below answer zeros. A panel missing from the clip keeps the
// values it had.
void KyGameMenuUtils::InitializePlayerSetupClipPositions()
{
    static constexpr const char* kFunction = "KyGameMenuUtils::InitializePlayerSetupClipPositions";
    KyMovieClipHandle handle;
    KyMovieClipHandle::NewMovieClip(handle, "ui.playersetup.placement");
    KyMovieClipObject* clip = handle.Get();
    if (clip == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction,
              "Failed to create clip ui.playersetup.placement, which is needed for player setup item placement");
        return;
    }
    // Centres the clip at (640, 360) before the panels' world positions are read, since those
    // depend on where the clip stands.
    clip->SetPosition(1280.0f * 0.5f, 720.0f * 0.5f);
    for (int32_t i = 0; i < 4; ++i)
    {
        char name[8];
        std::snprintf(name, sizeof(name), "p%d", i);
        KyMovieClipRef panel = clip->FindDescendantByName(name);
        if (panel.IsEmpty())
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to get internal clip %s from ui.playersetup.placement",
                  "p%d");
            continue;
        }
        Math::KyVector3 position;
        panel.GetWorldPosition(position);
        g_panelPositions[i][0] = position.x;
        g_panelPositions[i][1] = position.y;
        g_panelPositions[i][2] = position.z;
    }
}

// Takes a panel index, not a player; others give the origin.
void KyGameMenuUtils::GetPlayerSetupClipPosition(int32_t index, float (&out)[3])
{
    for (int32_t axis = 0; axis < 3; ++axis)
        out[axis] = index >= 0 && index < 4 ? g_panelPositions[index][axis] : 0.0f;
}

void KyGameMenuUtils::GetPlayerSetupClipPositionInOrder(int32_t player, float (&out)[3])
{
    // Tested here because GetPanelOrder would turn a bad player into panel 0 and return that
    // panel's place instead of zeros.
    if (player < 0 || player > 3)
    {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    GetPlayerSetupClipPosition(GetPanelOrder(player), out);
}
