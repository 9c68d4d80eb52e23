#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"

class KyEntity;
struct KyEnemyCharacterSpawnInfo;

// What a player character is built from.
struct KyPlayerCharacterSpawnInfo
{
    int32_t playerIndex = 0;
    KyStringFixed<64> characterName;
    float positionX = 0.0f;
    float positionY = 0.0f;
    int32_t depth = 0;
    uint32_t entryAnimation = 0;
};

// Builds the game's characters from the character library. Placeholder: an
// interface that the character subsystem implements; the library itself comes
// with it.
class KyCharacterManager
{
public:
    // Visibility of a new enemy: decided by the manager, on screen, off screen.
    static constexpr uint8_t kVisibilityUndecided = 0;
    static constexpr uint8_t kVisibilityOnScreen = 1;
    static constexpr uint8_t kVisibilityOffScreen = 2;

    virtual ~KyCharacterManager() = default;
    // An enemy as the spawn info says; an undecided visibility comes back
    // decided. Null when it cannot be built.
    virtual KyEntity* CreateEnemyCharacter(const KyEnemyCharacterSpawnInfo& info, uint8_t& visibility) = 0;
    // A player character with its player index set, placed and initialised;
    // null when it cannot be built.
    virtual KyEntity* CreatePlayerCharacter(const KyPlayerCharacterSpawnInfo& info) = 0;
};
