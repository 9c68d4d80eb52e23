#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/entity/KyEntityHandle.h"

// Subscribes (or unsubscribes) the entity to each listed message; nothing
// without an entity manager.
void KyTrackerSubscribe(const KyEntityHandle& handle, const uint32_t* ids, size_t count, bool subscribe);
