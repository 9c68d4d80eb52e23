#pragma once

#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KyRandomRange.h"
#include "engine/core/KySingleton.h"

// The game's generator. Game code reseeds it with chosen seeds where a result
// must be reproducible on every peer, so the order and number of its draws matter.
class KyRandNumManager : public KySingleton<KyRandNumManager>, public KyRandNumGenerator<KyRandomSeed>
{
public:
    static constexpr uint32_t kInitialSeed = 1234567;

    KyRandNumManager();
};

// The generator for effects that need not be reproducible (particles, purely
// visual picks). Game code never reseeds it, so drawing from it never changes
// the game's reproducible sequence.
class KyRandNonDetNumManager : public KySingleton<KyRandNonDetNumManager>,
                               public KyRandNumGenerator<KyRandomSeed>
{
public:
    KyRandNonDetNumManager();

    // base + spread x u with u drawn from this generator; the base without a
    // draw when the spread is not greater than 0 (NaN included). The caller's
    // name is for tracing and changes nothing.
    static float RandomRange(const KyRandomRange& range, const char* caller);
};
