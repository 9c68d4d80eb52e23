/*
 * Completes a shot's description from its gun's defaults, leaving values that are already set
 * alone.
 */
#include "engine/entity/gameplay/KyShotData.h"

void KyShotData::ApplyDefaults(float scale, const KyShotData& defaults)
{
    // The negated tests make NaN count as unset too.
    if (!(group[0] > 0.0f))
        for (int32_t i = 0; i < kGroupCount; ++i)
            group[i] = defaults.group[i] * scale;
    if (!(block[0] > 0.0f))
        for (int32_t i = 0; i < kBlockCount; ++i)
            block[i] = defaults.block[i];
    for (int32_t i = 0; i < kSingleCount; ++i)
        if (!(singles[i] >= 0.0f))
            singles[i] = defaults.singles[i];
}
