#pragma once

#include <cstdint>

class KyEntity;
struct KyEnemyCharacterCreationData;

// Builds the game's characters from the character library. Placeholder: an
// interface that the character subsystem implements; spawn infos, enemy
// definitions and the library itself come with it.
class KyCharacterManager
{
public:
    virtual ~KyCharacterManager() = default;
    // An enemy from a received creation record; visibility 1 on screen, 2 off
    // screen. Null when it cannot be built.
    virtual KyEntity* CreateEnemyCharacter(const KyEnemyCharacterCreationData& data, uint8_t visibility) = 0;
};
