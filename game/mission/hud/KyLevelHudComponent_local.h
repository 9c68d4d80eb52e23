#pragma once

// Private helpers of the level HUD's source files.
#include <cstdint>

#include "engine/core/KyHash.h"
#include "engine/core/KyVector2.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/profile/KyGameUserProfileUtils.h"

class KyDisplayNodeObject;
class KyGameUserBase;
class KyMovieClipObject;

namespace KyLevelHudLocal
{
// The game view in pixels (1280 x 720 without an engine).
float ScreenWidth();
float ScreenHeight();
// A named child of the node's clip, empty without the node.
KyMovieClipRef Child(KyMovieClipObject* node, const char* name);
void ChildFrame(KyMovieClipObject* node, const char* name, uint16_t frame);
void ChildVisible(KyMovieClipObject* node, const char* name, bool visible);
// Where a clip's origin is on screen (the HUD is drawn with the screen camera).
Math::KyVector2 ScreenPosition(const KyMovieClipRef& clip);
// Adds a node to the HUD layer ("layerhud") of the game's layer manager, or
// takes it out (from its parent when there is no layer manager).
void AddToHudLayer(KyDisplayNodeObject* node, int32_t depth);
void RemoveFromHudLayer(KyDisplayNodeObject* node);
// Sends a message with no argument to every subscriber of the name.
void Broadcast(uint32_t id);
// A user whose network player plays on this machine.
bool IsLocalUser(const KyGameUserBase* user);
}  // namespace KyLevelHudLocal
