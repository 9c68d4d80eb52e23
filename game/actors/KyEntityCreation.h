#pragma once

#include <cstdint>

class KyAnyValue;
class KyDisplayNodeObject;
class KyEntity;
class KyEntityCreationData;
class KyEntityLibrary;
class KyEntityTemplateSource;
struct KyEnemyCharacterCreationData;
struct KyEnemyCharacterSpawnInfo;
struct KyGenericEntityCreationData;
struct KyNetPeerId;
struct KyPlayerCharacterCreationData;

// Entities built from the level's templates into a screen layer, on this
// machine only or for the whole session, and rebuilt on a receiving machine
// from the creation data the creating machine sent. Each returns null, having
// created nothing, when a manager it needs is missing. Game thread only.
namespace KyGameEntityUtils
{
// The depth in the play layer at which entities made during play stand: the
// player characters, and what is thrown among them.
inline constexpr int32_t kDynamicEntityDepth = 100;
// Adds a display node to a screen layer of the game's layer manager at a
// depth; false without the manager or the node.
bool AddNodeToGameLayer(int32_t layer, KyDisplayNodeObject* node, int32_t depth);
// Whether the level's templates hold that one now (the level's templates
// load after its first section has been built). Logs nothing.
bool HasLevelTemplate(const char* templateName);
// position points to {x, y}.
KyEntity* CreateGenericEntityNonNetworked(const float* position, int32_t depth, const char* templateName,
                                          int32_t layer, bool ephemeral);
KyEntity* CreateGenericEntityOnLocalPeerNoReplicate(const float* position, int32_t depth, const char* templateName,
                                                    int32_t layer, bool ephemeral, const KyAnyValue& userData);
KyEntity* CreateEntityOnLocalPeer(const float* position, int32_t depth, const char* templateName, int32_t layer,
                                  bool ephemeral, bool replicate, const KyAnyValue& userData,
                                  KyEntityCreationData& creationData);
KyEntity* CreateGenericEntityOnLocalPeer(const float* position, int32_t depth, const char* templateName,
                                         int32_t layer, bool ephemeral, bool replicate, const KyAnyValue& userData);
// Replicates an entity that exists on this machine only: a dynamic network
// id, a generic creation record (the ephemeral bit from the entity's own
// ephemeral component) and its component snapshot when this machine hosts.
void ReplicateLocalEntity(KyEntity* entity, const float* position, int32_t depth, const char* templateName,
                          int32_t layer);
// Rebuilds an entity another machine announced. A record out of range (an id
// outside "DynamicEntities", a layer beyond the layer count, a snapshot longer
// than a creation snapshot may be) is refused with a log; nothing is created.
KyEntity* CreateEntityFromCreationData(int32_t networkId, const KyGenericEntityCreationData& payload,
                                       const KyNetPeerId* peer);
// Rebuilds an enemy another machine announced, through the character manager.
// A record with more than 6 buffs or 16 stat modifiers, or an id outside
// "DynamicEntities", is refused with a log; nothing is created.
KyEntity* CreateEnemyCharacterFromCreationData(int32_t networkId, const KyEnemyCharacterCreationData& payload,
                                               const KyNetPeerId* peer);
// Spawns an enemy for the session through the character manager, with a
// network id from the named range. At most 6 buffs and 16 stat modifiers
// reach the other machines; the rest are dropped, stat modifiers with a
// warning.
KyEntity* CreateEnemyCharacterOnLocalPeer(const KyEnemyCharacterSpawnInfo& info, const char* rangeName);

// Builds the player character "duvev" for the active game user of that index
// at depth 100, dresses it and tells the subscribers
// "InformPlayerCharacterCreated". From "InitialPlayerEntities" or
// "LocalCreateRemovePlayers" it takes the range's first id plus the player
// index, from any other range name a dynamic id.
KyEntity* CreatePlayerCharacterOnLocalPeer(const float* position, uint32_t entryAnimation, uint8_t entryFlag,
                                           const char* rangeName, int32_t playerIndex);
// Rebuilds a player character another machine announced. A record whose
// player index is not a player slot, or whose id is neither an
// "InitialPlayerEntities" nor a "DynamicEntities" id or is taken, is refused
// with a log; nothing is created.
KyEntity* CreatePlayerCharacterFromCreationData(int32_t networkId, const KyPlayerCharacterCreationData& payload,
                                                const KyNetPeerId* peer);

// The level's entity library (counted reference); the creation functions look
// templates up in it unless a stand-in source is installed in the services.
void SetLevelEntityLibrary(KyEntityLibrary* library);
KyEntityLibrary* GetLevelEntityLibrary();
void SetMenuEntityLibrary(KyEntityLibrary* library);
KyEntityLibrary* GetMenuEntityLibrary();
// The templates of the menus' preview characters: the stand-in source
// installed in the services, else the menu library that start-up loads
// ("duvev"); null without either.
KyEntityTemplateSource* GetMenuTemplateSource();
}  // namespace KyGameEntityUtils
