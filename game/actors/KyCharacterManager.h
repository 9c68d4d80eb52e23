#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"

class KyBuffLibrary;
class KyCriticalSection;
class KyEntity;
class KyEntityTemplate;
class KyEntityTemplateSource;
class KyGameUserManagerBase;
class KyLayerManager;
class KyLootManager;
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

// Builds the entities of player and enemy characters from the templates of the
// level's entity library and dresses them as their spawn description says
// (brain, health, gun, palette, buffs, stat modifiers, carried items, despawn
// distance, retreat and objective roles; for players the user's index and entry
// animation). It keeps the player characters it made; enemies belong to their
// layer once placed. The list of players is guarded by a re-entrant lock.
class KyCharacterManager
{
public:
    // Entry mode of a new enemy: decided by the manager, on screen, off screen.
    static constexpr uint8_t kVisibilityUndecided = 0;
    static constexpr uint8_t kVisibilityOnScreen = 1;
    static constexpr uint8_t kVisibilityOffScreen = 2;

    // Entry animations of a character.
    enum EntryAnimation : uint32_t
    {
        kEntryJumpLeft = 0,
        kEntryJumpRight,
        kEntryJumpUp,
        kEntryLeft,
        kEntryRight,
        kEntryNone,
        kEntryAssemble,
        kEntryParachute,
        kEntryDead,
        kEntryExtracted,
    };
    // The data and log name of an entry animation ("none" above 9).
    static const char* EntryAnimationName(uint32_t entryAnimation);

    // Characters go into layer 1; enemies at this depth.
    static constexpr int32_t kCharacterLayer = 1;
    static constexpr int32_t kEnemyDepth = 110;

    KyCharacterManager(KyLayerManager* layers = nullptr, KyGameUserManagerBase* users = nullptr,
                       KyEntityTemplateSource* library = nullptr, KyLootManager* loot = nullptr,
                       const KyBuffLibrary* buffs = nullptr, void* further = nullptr);
    // Destroys every listed character.
    virtual ~KyCharacterManager();

    KyCharacterManager(const KyCharacterManager&) = delete;
    KyCharacterManager& operator=(const KyCharacterManager&) = delete;

    // An enemy as the spawn info says; an undecided entry mode comes back
    // decided (on screen when the position lies in the active camera's view,
    // border included). Null (logged) when it cannot be built.
    virtual KyEntity* CreateEnemyCharacter(const KyEnemyCharacterSpawnInfo& info, uint8_t& visibility);
    // A player character with its user's index set, placed, initialised and
    // listed; null (logged) when it cannot be built.
    virtual KyEntity* CreatePlayerCharacter(const KyPlayerCharacterSpawnInfo& info);

    // Destroys the listed character of the user index and unlists it; false
    // when there is none.
    bool RemovePlayerCharacter(int32_t userIndex);
    // Destroys every listed character and empties the list.
    void DestroyAllCharacters();
    // The names the level's run and teardown use: a user leaving releases its
    // character, a level going removes the players', shutting down removes all.
    void RemovePlayer(int32_t userIndex) { RemovePlayerCharacter(userIndex); }
    void RemovePlayerCharacters() { DestroyAllCharacters(); }
    void Shutdown() { DestroyAllCharacters(); }

    uint32_t GetPlayerCharacterCount() const;
    KyEntity* GetPlayerCharacter(uint32_t index) const;

    void SetEntityLibrary(KyEntityTemplateSource* library) { m_library = library; }
    // The template a character of that name is built from: the library's
    // (without one, the level's templates), else the character shipped with
    // the game; null when there is none. Logs nothing.
    KyEntityTemplate* FindCharacterTemplate(const char* templateName) const;

private:
    // The template instantiated into a new entity, or null (logged under the
    // caller's name).
    KyEntity* Instantiate(const char* templateName, const char* function);
    // The user's equipped stat modifiers and relic, from the profile.
    void DressFromProfile(KyEntity* entity, int32_t playerIndex) const;
    void ApplyPalette(KyEntity* entity, const KyEnemyCharacterSpawnInfo& info);

    KyCriticalSection* m_lock;
    std::vector<KyEntity*> m_players;  // each holds a reference
    KyEntityTemplateSource* m_library;
    KyLayerManager* m_layers;
    KyGameUserManagerBase* m_users;
    KyLootManager* m_loot;
    // The design data's buffs that enemies are spawned with, found by exact name.
    const KyBuffLibrary* m_buffs;
    void* m_further;
};
