#pragma once

#include <cstdint>

#include "engine/entity/KyEntityHandle.h"
#include "game/online/KyPlayerCharacterQueries.h"

class KyEntity;
class KyCharacterStateMachineComponent;
class KyPaletteComponent;
class KyHealthComponent;

// The player characters of the session, by registration order: up to four
// handles and four entries. The player control component keeps it up to date;
// characters are told apart by handle index only (the network id part is
// refreshed, never compared). Game thread only; no lock.
struct KyPlayerCharacterEntry
{
    KyEntity* entity = nullptr;
    KyEntityHandle handle;
    KyCharacterStateMachineComponent* stateMachine = nullptr;
    KyPaletteComponent* palette = nullptr;
    KyHealthComponent* health = nullptr;
    int32_t playerIndex = -1;
};

namespace KyGameEntityUtils
{
// Registration (a fifth character is refused with an error).
void RegisterPlayerCharacter(const KyEntityHandle& handle);
int32_t SetPlayerCharacterSlot(const KyEntityHandle& handle, int32_t playerIndex);
void RefreshPlayerCharacterHandle(const KyEntityHandle& handle);
// Removes the handle and the entry, keeping the others in order.
void UnregisterPlayerCharacter(const KyEntityHandle& handle);
// Empties the registry (level teardown, tests).
void ClearPlayerCharacters();

// Queries (the handle queries are in KyPlayerCharacterQueries.h).
KyEntity* GetPlayerEntity(int32_t slot);
const KyPlayerCharacterEntry* FindPlayerCharacterEntry(int32_t playerIndex);
int32_t GetEntityPlayerSlot(const KyEntity* entity);
bool IsPlayerEntity(const KyEntityHandle& handle);
bool HasCharacterStateMachine(const KyEntityHandle& handle);
// The characters whose player is an active game user with a local network player.
void GetLocalPlayerCharacters(KyPlayerHandleArray& out);
// The users of the game's user manager that take part now, local and remote
// (whether or not a character stands for them yet); 0 without a manager.
int32_t CountActiveUsers();

// The difficulty of the entity's player: the settings entry's scale / 100 and
// its value; 0 when anything is missing.
float GetDifficultyScale(const KyEntityHandle& handle);
// The difficulty category of the user's profile; 1 without a profile.
int32_t GetUserDifficultyCategory(int32_t playerIndex);
// The user's "glowignoreszoom" game preference; false without preferences
// (defined with the player control's preference reads).
bool GetUserGlowIgnoresZoom(int32_t playerIndex);
float GetDifficultyValue(const KyEntityHandle& handle);
// The score bonus of the difficulty category in the entity's player's
// profile, as a fraction (the settings' percent / 100); 0 when the entity is
// no player, without a profile or for a category above 2.
float GetDifficultyScoreBonus(const KyEntityHandle& handle);
// How far the entity's health was scaled: the maximum health of its first
// health component over the template's base maximum; 1 without a health
// component or when the base maximum is not above 0 (never a division by 0).
float GetHealthScale(const KyEntity* entity);

// Mission boosts: the pickup paired with a node buff, or "".
const char* GetMissionBoostPickupName(const char* nodeBuffName);
const char* const* GetMissionBoostPickupNames();
int32_t GetMissionBoostPickupCount();

// "ActivateFriendlyFireVolume" with the player's profile's friendly-fire byte.
void ActivateFriendlyFireVolume(KyEntity* entity, int32_t playerIndex);
// Rewards handed out without a pickup: "InformPickupTaken" to the subscribers
// for the first player character, kind 4 (coins) or 5 (mothership coins).
void InformPickupTakenKind4(int32_t value);
void InformPickupTakenKind5(int32_t value);
// "PlayerAddPickupItemToCollectedItems" to the subscribers for the first
// player character: a collected item of the current level with a new identity
// and the value; the second value is the character's player index.
void AddPickupItemToCollectedItems(int32_t value);
// A heart item (invalid identity, value -1) to every player, through the
// profile utilities.
void GiveHeartItem();
// A reward {2, 2, drawn value, new identity} to every local player that
// qualifies, through the profile utilities.
void GiveRandomItem();
}  // namespace KyGameEntityUtils

// Payload of "InformPickupTaken".
struct KyPickupTakenInfo
{
    const float* position = nullptr;  // x, y, z of the taker
    int32_t kind = 0;
    int32_t value = 0;
};
