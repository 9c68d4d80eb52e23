#pragma once

#include <cstdint>

// The global settings' "reminder" values (their defaults without settings).
struct KyReminderSettings
{
    int32_t overallCooldown = 1;
    int32_t perItemCooldown = 5;
    int32_t perItemCooldownCount = 2;
    int32_t numLevelsToTrigger = 2;
    int32_t maxPerItem = 2;
    float triggerTime = 0.0f;
};
