#pragma once

#include <cstdint>
#include <vector>

#include "engine/entity/KyEntityHandle.h"

// Ambient faux aliens: the AI director keeps only a few of them, those nearest
// the middle of the screen, and tells the rest to flee.
namespace KyFauxDuvevMessage
{
// Asks each living alien of the list whether it flees already
// ("FauxDuvev.QueryFleeMode") and sends "FauxDuvev.SetFleeMode" (true) to the
// ones farthest from the horizontal centre of the camera's view until at most
// keepCount do not flee. Nothing without aliens, entity manager or camera.
void FleeFarthestFauxAliens(int32_t keepCount, const std::vector<KyEntityHandle>& aliens);
}
