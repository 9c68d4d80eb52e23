#pragma once

#include <cstdint>
#include <vector>

#include "engine/entity/messages/KyVisualMessage.h"

namespace KyGraphicMessage
{
// The colour tint component's list rule: add skips the identity and a
// transform already listed; remove takes the equal one out; clear empties it.
// Apart from the messages' header so that its many includers need no vector.
void ApplyColorAdjustment(std::vector<KyColorTransform>& list, uint32_t mode, const KyColorTransform* colour);
}  // namespace KyGraphicMessage
