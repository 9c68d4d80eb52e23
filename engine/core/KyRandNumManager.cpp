#include "engine/core/KyRandNumManager.h"

KyRandNumManager::KyRandNumManager()
{
    Reseed(kInitialSeed);
}

KyRandNonDetNumManager::KyRandNonDetNumManager()
{
    Reseed(KyRandNumManager::kInitialSeed);
}
