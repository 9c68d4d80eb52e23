#pragma once

#include <cstdint>

#include "engine/media/KySoundTypes.h"

// The sound, particle and camera services the running objectives and the
// objective manager call, as replaceable functions: the defaults reach the
// audio manager, the particle utilities and the active gameplay camera; tests
// install recorders. Game thread only.
struct KyObjectiveServices
{
    // A registered sound by key; an empty handle when unknown.
    KySoundPlayHandle (*playSound)(const char* key);
    void (*stopSound)(const KySoundPlayHandle& handle);
    // A sound of the audio library by name, played once.
    void (*playSoundByName)(const char* name);
    // A particle effect at a world position.
    void (*spawnParticleEffect)(const char* name, float x, float y, float z);
    // The active gameplay camera's x and view rectangle; false without one.
    bool (*getActiveCameraView)(float& cameraX, float& cameraY, float& minX, float& maxX, float& minY, float& maxY);

    static KyObjectiveServices& Get();
    // Puts the defaults back.
    static void Reset();
};
