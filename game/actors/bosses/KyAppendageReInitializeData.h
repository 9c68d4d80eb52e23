#pragma once

#include <cstdint>

#include "engine/core/KyHash.h"

// What "Appendage.InitializeForAttack" carries from the mothership to one of
// its appendages: the side (1 left, 2 right, 0 chosen from the camera and the
// players' group), the delay before the appendage comes in, the attack and
// where the camera and the players are.
struct KyAppendageReInitializeData
{
    uint8_t faceDirection = 0;
    float initialDelay = 0.0f;
    float cameraX = 0.0f;
    KyHash attack;
    float groupX = 0.0f;
    float groupY = 0.0f;
};
