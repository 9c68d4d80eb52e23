#pragma once

#include <cstdint>

#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "game/components/KyLevelQueries.h"
#include "game/online/KyLevelRange.h"

struct KyBounds2D;
class KyDisplayNodeObject;
class KyGlobalSettings;
struct KyReminderSettings;
namespace KyGlobalSettingsDefs
{
struct CompassIndicator;
struct CheckpointLevel;
}
class KyEntity;
class KyGameUserManagerBase;
class KyEntityHandle;
class KyLayerManager;
class KyComponentCollision;
class KyLevel;
class KyLevelLibrary;
class KyLevelPlaylist;
class KyStoryLibrary;
class KyLevelMap;
struct KyLevelChunkRecord;
struct KyLevelPlaneSettings;
struct KyLevelSelectionValue;

// Queries about, and operations on, the level that is loaded now. The module
// keeps the current level, which its owner publishes while the level lives.
// Game thread only.
namespace KyLevelUtils
{
// A part of a level's x axis.
struct tInterval
{
    float from = 0.0f;
    float to = 0.0f;
};

// The level whose range and chunks the queries below read; null between levels.
void SetCurrentLevel(KyLevel* level);
KyLevel* GetCurrentLevel();
// Seconds of play before pickup receivers accept a return (0 by default; no
// level record carries it yet, so nothing but tests sets it).
void SetPickupDelay(float seconds);
float GetPickupDelay();
// The chunk record of the current level that holds the entity; null without one.
KyLevelChunkRecord* FindLevelChunkOfEntity(const KyEntity* entity);
// The global settings' "reminder" values; out is left as it is without settings.
void GetReminderSettings(KyReminderSettings& out);
// The HUD compass's settings of one arrow list (0 players, 1 objectives, 2
// intel, 3 extraction); null without global settings or for another list.
const KyGlobalSettingsDefs::CompassIndicator* GetCompassIndicator(int32_t list);
// The checkpoint level's arena settings ("checkpointlevel"); null without global settings.
const KyGlobalSettingsDefs::CheckpointLevel* GetCheckpointLevelSettings();
// The game settings' mother-hint delay, in seconds, for the hint of that index
// (later hints take the last delay, a negative index the first); negative
// without settings or without delays.
float GetMotherTextReminderTime(int32_t index);

// The story playlist (its HQ door levels) and the source of the host user's
// level playlist, which the game manager publishes while its design data
// lives; null clears them.
using tHostLevelPlaylistSource = const KyLevelPlaylist* (*)();
void SetStoryLibrary(const KyStoryLibrary* library);
void SetHostLevelPlaylistSource(tHostLevelPlaylistSource source);
// The host user's level playlist; null without a source or playlist.
const KyLevelPlaylist* GetHostLevelPlaylist();
// The index-th level of the story playlist; null for a negative index,
// without a story playlist or past its end.
const char* GetStoryPlaylistEntry(int32_t index);
// Whether completing this HQ level ends the story: the boss mission count + 1
// equals the host playlist's boss count. False for another level.
bool GetEndStoryOnLevelComplete(bool hqLevel, int32_t bossMissionCount);
// The kill-stat grade mode of the boss of this HQ level (0 letter grade,
// 1 pass or no pass, -1 unrecognised); 0 for another level or a count
// outside the bosses.
int8_t GetKillStateGradeModeOnLevelComplete(bool hqLevel, int32_t bossMissionCount);

// Whether a plane's settings move it against the camera (any of camera scale
// x, y other than 1, velocity x, y other than 0; a NaN counts as different).
bool HasPlaneScrollSettings(const KyLevelPlaneSettings& settings);
// "lettergrade" 0, "passnopass" 1 (exact case), anything else -1.
int8_t ParseKillStatGradeMode(const char* text);

// An x between minDist and maxDist away from base, either side, wrapped into
// [rangeMin, rangeMax]; exactly one draw.
float GenerateRandomLevelX(float base, float minDist, float maxDist, float rangeMin, float rangeMax,
                           KyRandNumGenerator<KyRandomSeed>& generator);

// Where to place a player character, among the answers to "FindPlayerSpawns".
// mode 1 keeps the spawns the active camera sees (with a margin of 1); mode 2
// those near the first local player's character, mode 3 near the first
// player character of any machine (within 5 units, or half the camera's view
// at its smallest zoom; false without game users); other modes keep all.
// minSeparation > 0 drops spawns that close to a registered
// player character. The heaviest spawn wins without a draw; equal weights draw
// one. False when no spawn is left.
bool ChoosePlayerSpawn(int32_t mode, float minSeparation, KyRandNumGenerator<KyRandomSeed>& generator, float (&outPosition)[2],
                       int32_t& outEntryAnimation);


// The player character of the active game user of that index (0 to 3), made
// here in the named entity group: only for a present user (a platform user
// or a session player) whose network player is on this machine. Placed at a
// spawn near the first local player's character, at least 0.75 from the
// other players (else at the index's default x), at the insert beam's height
// when the level uses it. Null when nothing was made.
KyEntity* CreatePlayerCharacterForUser(KyGameUserManagerBase* users, int32_t index, const char* groupName);
// The player characters of every present user with a network player (only
// the local ones unless includeRemoteUsers), placed from a generator seeded
// with seed so that every machine makes the same; then "TeleportCamera" to
// the last one's place.
void CreateLocalPlayerCharacters(KyGameUserManagerBase* users, bool includeRemoteUsers, uint32_t seed,
                                 const char* groupName);

// Moves the prefab entities below node into a screen layer (their own layer
// when layer < 0) or under another node, keeping their world transforms.
void MovePrefabEntitiesToLayer(KyDisplayNodeObject* node, KyLayerManager* layers, int32_t layer);
void MovePrefabEntitiesToNode(KyDisplayNodeObject* node, KyDisplayNodeObject* target);

// The type names of the components of every live entity, sorted, each once,
// separated by single spaces (empty without an entity table). What a level is
// made of, for the log of a headless run.
KyStringFixed<2048> ListLiveComponentTypes();
}  // namespace KyLevelUtils

// The body operations of an entity's collision component for level components
// that hold it without its class: the riding and network smoothing components.
namespace KyLevelBodyUtils
{
// The entity's first collision component, or null.
KyComponentCollision* GetCollision(KyEntity* entity);
Math::KyVector2 GetLinearVelocity(const KyComponentCollision* collision);
float GetAngularVelocity(const KyComponentCollision* collision);
// Adds the velocity to the body (an impulse at its centre) and records the
// body's resulting velocity as the component's step velocity.
void AddVelocityAndRecord(KyComponentCollision* collision, const Math::KyVector2& velocity);
float GetVerticalSpeed(const KyComponentCollision* collision);
void SetVerticalSpeed(KyComponentCollision* collision, float speed);
// Sweeps the main circle from offset along motion, shortening motion to its free part; true on a hit.
bool SweepMainCircle(KyComponentCollision* collision, const Math::KyVector2& offset, Math::KyVector2& motion);
}  // namespace KyLevelBodyUtils

namespace KyEntityUtils
{
// The world box the clips of the entity's graphic components cover (every
// shape of each clip's display list under the clip's current world transform);
// invalid when it has no graphic with a clip.
void GetGraphicBounds(KyEntity* entity, KyBounds2D& out);
}  // namespace KyEntityUtils

