#pragma once

#include "engine/core/KySingleton.h"

// The game's seeded generator and the non-deterministic one. Placeholders: the
// generators themselves come with the random-number step; the engine only
// creates and destroys them.
class KyRandNumManager : public KySingleton<KyRandNumManager>
{
};

class KyRandNonDetNumManager : public KySingleton<KyRandNonDetNumManager>
{
};
