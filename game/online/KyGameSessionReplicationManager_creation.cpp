// Entities across machines: the host announces every replicated entity that
// is not part of the level data (types 57-60), each machine queues a create
// request and builds its copy when its playback frame reaches the creating
// frame; removals (63, 64) are destroyed at their frame. Names travel as
// one-byte registry ids.
#include <algorithm>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityGroups.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/data/KyAiDirectorSettings.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/online/KyReplicationLayouts.h"
#include "net/KyNetLog.h"
#include "game/online/KyGameSessionReplicationManager_local.h"

namespace
{
// Registry categories of the names creation messages carry.
enum KyCreationIdCategory : int32_t
{
    // These numbers go to the registry as they stand, on the sending and on the receiving side, so
    // a category must keep its value on every machine in a session.
    kCreationIdAiType = 1,
    kCreationIdTemplate = 2,
    kCreationIdModifier = 3,
    kCreationIdBuff = 4,
    kCreationIdPalette = 5,
    kCreationIdAiSettings = 6,
    kCreationIdGun = 8,
};
// Used for broadcasts and for the id list. A creation sent to one chosen player goes out with
// kSendFlagReliable alone.
constexpr uint8_t kCreationReliableOnce = kSendFlagReliable | kSendFlagOncePerMachine;
// Where the enemy body's slots start among its fields (the layout table's order).
constexpr uint32_t kCreationModifierSlots = 16;
// The two slot counts fix the field numbers below: modifier ids take 17 to 32 (17 + 16 = 33), buff
// ids 33 to 38 (33 + 6 = 39), the gun id 39 and modifier values 40 to 55. Changing a count moves
// everything after it, and the layout table has to move with it.
constexpr uint32_t kCreationBuffSlots = 6;
constexpr uint32_t kCreationModifierIds = 17;
constexpr uint32_t kCreationBuffIds = 33;
constexpr uint32_t kCreationGunId = 39;
constexpr uint32_t kCreationModifierValues = 40;
// The player message carries no character name; the receiver fills in this one for each player
// copy.
constexpr const char* kCreationPlayerTemplate = "duvev";
constexpr uint32_t kCreationMsgQueryDead = KyHash::Compute("QueryInDeathNoReviveState");
constexpr uint32_t kCreationMsgQueryExtracted = KyHash::Compute("QueryExtracted");

// Id 0 is the wire form of "no name": a missing registry, a null pointer and an empty string all
// give it, and KyCreationNameOf turns it back into null.
uint8_t KyCreationIdOf(const KyGameSessionIdRegistry* registry, int32_t category, const char* name)
{
    return registry != nullptr && name != nullptr && name[0] != '\0' ? registry->GetU8IdFromString(category, name)
                                                                      : uint8_t(0);
}

// The reverse of KyCreationIdOf. Callers have to test for null, which stands both for an id of 0
// and for a registry that is not there.
const char* KyCreationNameOf(const KyGameSessionIdRegistry* registry, int32_t category, uint8_t id)
{
    return registry != nullptr && id != 0 ? registry->GetStringFromU8Id(category, id) : nullptr;
}

// An entity that does not handle the query counts as a "no"; only a handled message with a true
// result gives true.
bool KyCreationAsks(KyEntity* entity, uint32_t query)
{
    KyEntityMessage message(query);
    return entity->HandleMessage(message) == kMsgResultHandled && message.GetResult<bool>();
}

// The seven flags of an enemy record, in record order.
uint8_t* const* KyCreationEnemyFlags(KyEnemyCharacterCreationData& enemy, uint8_t* (&out)[7])
{
    // The index in this array is the bit number in the message: out[0] travels as bit 0 and out[6]
    // as bit 6. Packing and unpacking both go through here, so a new order changes both ends
    // together, but machines with different orders would misread each other. The pointers lead
    // into the caller's record and last no longer than it does.
    out[0] = &enemy.objectiveTarget;
    out[1] = &enemy.latePalette;
    out[2] = &enemy.spawnFlag1;
    out[3] = &enemy.itemCarrierFull;
    out[4] = &enemy.spawnFlag2;
    out[5] = &enemy.spawnFlag3;
    out[6] = &enemy.spawnedOnScreen;
    return out;
}
}  // namespace

// --- Sending ---

void KyGameSessionReplicationManager::BuildCreationMessage(const Entry& entry, int32_t userIndex, uint8_t* message,
                                                           uint32_t& size)
{
    // Working on a copy gives the flag helper the writable record it asks for while the entry
    // stays const. The copy also has to outlive the Write call at the end, because a generic
    // entity's tail points into it.
    KyEntityCreationData data = entry.data;
    // Set before anything can return, so that an unknown creation method leaves 0 and the caller
    // sends nothing.
    size = 0;
    KyReplicationLayouts::Body body;
    // Fields 0 to 2 are the head shared by the four creation messages, and ReadCreationHead takes
    // them apart in the same order.
    body.Set(0, userIndex);
    body.Set(1, entry.networkId);
    // This is the frame at the time of sending. An entity announced again to a late joiner
    // therefore carries the current frame, not the one it was first created at.
    body.Set(2, GetNetworkFrame());
    switch (data.GetMethod())
    {
    case kCreationPlayerCharacter:
    {
        const KyPlayerCharacterCreationData& player = *data.GetPlayer();
        body.type = kMsgCreatePlayerCharacter;
        body.Set(3, player.playerIndex);
        body.Set(4, player.positionX);
        body.Set(5, player.positionY);
        body.Set(6, player.depth);
        // Only the low byte is sent. The values 8 and 9 that ResendCreationDataToPlayer sets fit
        // in it.
        body.Set(7, uint8_t(player.entryAnimation));
        body.Set(8, player.entryFlag != 0 ? 1 : 0);
        break;
    }
    case kCreationEnemyCharacter:
    {
        KyEnemyCharacterCreationData& enemy = *data.GetEnemy();
        body.type = kMsgCreateEnemyCharacter;
        body.Set(3, enemy.positionX);
        body.Set(4, enemy.positionY);
        body.Set(5, enemy.spawnValue1);
        body.Set(6, uint8_t(enemy.spawnValue2));
        // Names are replaced by registry ids here; a name that is not set goes out as 0, and the
        // receiver then leaves its own field untouched.
        body.Set(7, KyCreationIdOf(m_registry, kCreationIdAiType, enemy.aiBrainName.CStr()));
        body.Set(8, KyCreationIdOf(m_registry, kCreationIdTemplate, enemy.characterName.CStr()));
        body.Set(9, KyCreationIdOf(m_registry, kCreationIdPalette, enemy.paletteName.CStr()));
        body.Set(10, KyCreationIdOf(m_registry, kCreationIdAiSettings, enemy.enemyDefinitionName.CStr()));
        uint8_t* flags[7];
        KyCreationEnemyFlags(enemy, flags);
        // With only objectiveTarget and spawnedOnScreen set, bits 0 and 6 give 1 + 64 = 65. The
        // receiver shifts the same number back down, one bit for each flag.
        uint32_t packed = 0;
        for (int32_t bit = 0; bit < 7; ++bit)
            packed |= (*flags[bit] != 0 ? 1u : 0u) << bit;
        body.Set(11, packed);
        body.Set(12, enemy.spawnSeed);
        body.Set(13, enemy.vehicleNetworkId);
        body.Set(14, enemy.despawnDistance);
        body.Set(15, enemy.itemCarrierValue);
        body.Set(16, enemy.spawnScalar);
        // The limit keeps the slots apart: a seventeenth modifier would have its id in field 17 +
        // 16 = 33, which belongs to the first buff.
        const uint32_t modifiers = std::min<uint32_t>(enemy.statModifierCount, kCreationModifierSlots);
        for (uint32_t i = 0; i < modifiers; ++i)
        {
            // Modifiers are held by hash rather than by name, hence the lookup by hash. The id and
            // its value use the same i, and that shared index is all that pairs them on the other
            // side.
            body.Set(kCreationModifierIds + i, m_registry != nullptr ? m_registry->GetU8IdFromHash(
                                                                           kCreationIdModifier, enemy.statModifiers[i].id)
                                                                     : uint8_t(0));
            body.Set(kCreationModifierValues + i, enemy.statModifiers[i].value);
        }
        // A seventh buff would land on field 39, the gun id.
        const uint32_t buffs = std::min<uint32_t>(enemy.buffCount, kCreationBuffSlots);
        for (uint32_t i = 0; i < buffs; ++i)
            body.Set(kCreationBuffIds + i, KyCreationIdOf(m_registry, kCreationIdBuff, enemy.buffNames[i].CStr()));
        body.Set(kCreationGunId, KyCreationIdOf(m_registry, kCreationIdGun, enemy.gunId.CStr()));
        break;
    }
    case kCreationGlobalEntity:
        body.type = kMsgCreateGlobalEntity;
        // The name hash is sent whole, so this kind of entity needs no registry on either side.
        body.Set(3, *data.GetGlobalNameHash());
        break;
    case kCreationGenericEntity:
    {
        const KyGenericEntityCreationData& generic = *data.GetGeneric();
        body.type = kMsgCreateGenericEntity;
        body.Set(3, generic.positionX);
        body.Set(4, generic.positionY);
        body.Set(5, generic.depth);
        // Only the low four bits are part of the message: 0x15 goes out as 0x05. The receiver
        // applies the same mask.
        body.Set(6, generic.flags & 0x0F);
        body.Set(7, KyCreationIdOf(m_registry, kCreationIdTemplate, generic.templateName.CStr()));
        // The body holds just a pointer and a length, no copy of the snapshot. Bytes past
        // kMaxSnapshotSize are cut off so that the message fits the caller's buffer.
        body.tail = generic.snapshot.data();
        body.tailLength = std::min<uint32_t>(uint32_t(generic.snapshot.size()),
                                             KyGenericEntityCreationData::kMaxSnapshotSize);
        break;
    }
    default:
        KyLog(kLogError, g_logChannelNetwork, "KyGameSessionReplicationManager::SendEntityCreationData",
              "Invalid entity creation method %d", int32_t(data.GetMethod()));
        return;
    }
    // The capacity given here is not checked against the array, so it has to equal the size of the
    // buffer SendEntityCreationData declares.
    size = KyReplicationLayouts::Write(body, message, kCreateEnemySize + KyGenericEntityCreationData::kMaxSnapshotSize);
}

// With a player the message goes to that machine alone, as for a late joiner; with null it goes to
// all, provided this machine is the host.
void KyGameSessionReplicationManager::SendEntityCreationData(IKyNetPlayer* player, int32_t networkId,
                                                             const Entry& entry)
{
    if (m_users == nullptr || m_users->HasNoRemotePlayers())
        return;
    // Peers travel as an index into the user list, and the receiver turns the index back into a
    // peer id. An entry whose peer has no user cannot be expressed in the message, so it is not
    // sent.
    const KyGameUserBase* authority = FindUserByPeer(entry.peer);
    if (authority == nullptr)
    {
        KyLog(kLogError, g_logChannelNetwork, "KyGameSessionReplicationManager::SendEntityCreationData",
              "Failed to find authority game user for peer of entity with network id %d", networkId);
        return;
    }
    uint8_t message[kCreateEnemySize + KyGenericEntityCreationData::kMaxSnapshotSize] = {};
    uint32_t size = 0;
    BuildCreationMessage(entry, IndexOfUser(authority), message, size);
    // Nothing was written, as happens with an unknown creation method, which has been logged by
    // then.
    if (size == 0)
        return;
    if (player != nullptr)
        KyGameSessionUtils::SendMessageToPlayer(message, nullptr, player, kSendFlagReliable);
    else
        KyGameSessionUtils::SendMessage(message, kSendTargetAllIfHost, kCreationReliableOnce, nullptr, nullptr);
}

// --- Receiving ---

bool KyGameSessionReplicationManager::ReadCreationHead(const char* function, const uint8_t* message,
                                                       IKyNetPlayer* from, KyReplicationLayouts::Body& body,
                                                       CreationHead& head)
{
    // The host is the source of creations and takes none in; this also turns messages away while
    // there is no user list to look the authority up in.
    if (m_users == nullptr || IsHost())
        return false;
    // The whole layout, a payload inside what arrived and finite floats.
    const uint32_t size = KyGameSessionMessageDefs::ReadSize(message);
    if (!KyReplicationLayouts::Read(message, size, body))
    {
        KyLog(kLogError, g_logChannelNetwork, function, "Dropped a malformed creation message of %u bytes", size);
        return false;
    }
    if (!IsFromHost(function, from))
        return false;
    const int32_t userIndex = body.Id(0);
    const int32_t networkId = body.Id(1);
    uint32_t frame = body.U32(2);
    // Both the user and its peer id are needed, because the peer id becomes the owner stored in
    // the request.
    const KyGameUserBase* user = UserAt(userIndex);
    if (user == nullptr || user->GetPeerId() == nullptr)
    {
        KyLog(kLogError, g_logChannelNetwork, function,
              "Failed to find game user index %d (authority user for creation data)", userIndex);
        return false;
    }
    // Level entities are built from the level data and never announced.
    if (networkId <= 0 || IsInLevelEntityIdRange(networkId))
    {
        KyLog(kLogError, g_logChannelNetwork, function, "Dropped a creation message for network id %d", networkId);
        return false;
    }
    // A machine that has just joined a level plays behind the host until the
    // host's frame counts have set its clock: an entity announced for a frame
    // that far ahead is made now rather than lost (nor kept waiting).
    if (IsFrameTooFarAhead(frame))
    {
        KyLog(kLogWarning, g_logChannelNetwork, function,
              "A creation message for frame %u is far ahead of playback frame %u: the entity is made now", frame,
              GetPlaybackFrame());
        // Setting the frame equal to the playback frame makes the request due at the next update,
        // since UpdateCreateEntityRequests only holds back frames greater than playback.
        frame = GetPlaybackFrame();
    }
    head = {networkId, frame, user->GetPeerId()->value};
    return true;
}

// Enemies and generic entities pass true and have their data recorded at once, before the copy
// exists. Players and global entities pass false and are first handed on by AddReplicatedEntity
// when the copy is built.
void KyGameSessionReplicationManager::QueueCreateRequest(const CreationHead& head, const KyEntityCreationData& data,
                                                         bool withRecord)
{
    // One lock covers the request and the record, so another thread taking m_lock does not find
    // the first without the second.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_createRequests.push_back({head.frame, head.networkId, head.peer, data});
    if (withRecord)
    {
        const KyNetPeerId id{head.peer};
        AddEntityData(data, head.networkId, &id);
    }
}

bool KyGameSessionReplicationManager::OnCreatePlayerCharacter(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    CreationHead head;
    KyReplicationLayouts::Body body;
    if (!ReadCreationHead("KyGameSessionReplicationManager::OnCreatePlayerCharacter", message, from, body, head))
        return false;
    KyEntityCreationData data(kCreationPlayerCharacter);
    KyPlayerCharacterCreationData& player = *data.GetPlayer();
    // Not read from the message: the sender leaves the name out.
    player.characterName = kCreationPlayerTemplate;
    player.playerIndex = body.Id(3);
    player.positionX = body.F32(4);
    player.positionY = body.F32(5);
    player.depth = body.Id(6);
    player.entryAnimation = body.U32(7);
    player.entryFlag = body.U32(8) != 0 ? 1 : 0;
    QueueCreateRequest(head, data, false);
    return true;
}

// A creation that arrives before the template ids exist is dropped, not queued, because its
// one-byte id could not be turned into a name. The caller returns false in that case.
bool KyGameSessionReplicationManager::TemplateIdsReady(const char* function, const char* what, int32_t networkId) const
{
    if (m_registry != nullptr && m_registry->HasIds(kCreationIdTemplate))
        return true;
    KyLog(kLogStatus, g_logChannelNetwork, function,
          "Entity library is not populated yet (not loaded into level)-ignoring %s creation request for network id %d",
          what, networkId);
    return false;
}

bool KyGameSessionReplicationManager::OnCreateEnemyCharacter(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    static const char* const kFunction = "KyGameSessionReplicationManager::OnCreateEnemyCharacter";
    CreationHead head;
    KyReplicationLayouts::Body body;
    if (!ReadCreationHead(kFunction, message, from, body, head))
        return false;
    const int32_t networkId = head.networkId;
    // Asked before the name lookup, so that a level still loading is logged as a status and not as
    // a missing character.
    if (!TemplateIdsReady(kFunction, "enemy", networkId))
        return false;
    // The template is the one name an enemy cannot do without. The other names are optional, and
    // an id that gives none leaves the field as Reset set it.
    const char* characterName = KyCreationNameOf(m_registry, kCreationIdTemplate, uint8_t(body.U32(8)));
    if (characterName == nullptr)
    {
        KyLog(kLogError, g_logChannelNetwork, kFunction, "Character id for entity with network id %d cannot be found",
              networkId);
        return false;
    }
    KyEntityCreationData data(kCreationEnemyCharacter);
    KyEnemyCharacterCreationData& enemy = *data.GetEnemy();
    // The modifier and buff loops below count up from what Reset leaves in the record, so it has
    // to come before them.
    enemy.Reset();
    enemy.characterName = characterName;
    if (const char* name = KyCreationNameOf(m_registry, kCreationIdAiType, uint8_t(body.U32(7))))
        enemy.aiBrainName = name;
    if (const char* name = KyCreationNameOf(m_registry, kCreationIdPalette, uint8_t(body.U32(9))))
        enemy.paletteName = name;
    if (const char* name = KyCreationNameOf(m_registry, kCreationIdAiSettings, uint8_t(body.U32(10))))
        enemy.enemyDefinitionName = name;
    if (const char* name = KyCreationNameOf(m_registry, kCreationIdGun, uint8_t(body.U32(kCreationGunId))))
        enemy.gunId = name;
    enemy.positionX = body.F32(3);
    enemy.positionY = body.F32(4);
    enemy.spawnValue1 = body.U32(5);
    enemy.spawnValue2 = body.U32(6);
    uint8_t* flags[7];
    KyCreationEnemyFlags(enemy, flags);
    // Undoes the packing of the sender: 65 sets flags 0 and 6 to 1 and writes 0 to the other five.
    for (int32_t bit = 0; bit < 7; ++bit)
        *flags[bit] = uint8_t((body.U32(11) >> bit) & 1u);
    enemy.spawnSeed = body.U32(12);
    enemy.vehicleNetworkId = body.Id(13);
    enemy.despawnDistance = body.F32(14);
    enemy.itemCarrierValue = body.F32(15);
    enemy.spawnScalar = body.F32(16);
    // Slots without a name are skipped and the rest move up. If slots 0 and 2 have names and slot
    // 1 has none, the record gets two modifiers with the values of fields 40 and 42: the value is
    // read by slot, the record is filled by count. The count cannot pass the 16 slots walked.
    for (uint32_t i = 0; i < kCreationModifierSlots; ++i)
    {
        const char* name = KyCreationNameOf(m_registry, kCreationIdModifier, uint8_t(body.U32(kCreationModifierIds + i)));
        if (name == nullptr)
            continue;
        KyEnemyCharacterCreationData::StatModifier& modifier = enemy.statModifiers[enemy.statModifierCount++];
        // The record stores the hash, but the message carries only the id, so the hash is worked
        // out again from the name.
        modifier.id = KyHash::Compute(name);
        modifier.value = body.F32(kCreationModifierValues + i);
    }
    // Buffs close their gaps in the same way, with at most six entries.
    for (uint32_t i = 0; i < kCreationBuffSlots; ++i)
        if (const char* name = KyCreationNameOf(m_registry, kCreationIdBuff, uint8_t(body.U32(kCreationBuffIds + i))))
            enemy.buffNames[enemy.buffCount++] = name;
    // The frames of the enemy's category, from this machine's AI settings.
    if (const KyAiEnemyCategory* category =
            m_aiSettings != nullptr && !enemy.enemyDefinitionName.IsEmpty()
                ? m_aiSettings->FindEnemy(enemy.enemyDefinitionName.CStr())
                : nullptr)
    {
        // These frames are not in the message. With no settings, no definition name or no matching
        // category they stay as Reset left them.
        enemy.headFrame = category->headframe;
        enemy.shoulderFrame = category->shoulderframe;
        enemy.backpackFrame = category->backpackframe;
    }
    QueueCreateRequest(head, data, true);
    return true;
}

bool KyGameSessionReplicationManager::OnCreateGlobalEntity(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    CreationHead head;
    KyReplicationLayouts::Body body;
    if (!ReadCreationHead("KyGameSessionReplicationManager::OnCreateGlobalEntity", message, from, body, head))
        return false;
    // No check on the template ids here: the hash in the message is enough to queue the request.
    KyEntityCreationData data(kCreationGlobalEntity);
    *data.GetGlobalNameHash() = body.U32(3);
    QueueCreateRequest(head, data, false);
    return true;
}

bool KyGameSessionReplicationManager::OnCreateGenericEntity(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    static const char* const kFunction = "KyGameSessionReplicationManager::OnCreateGenericEntity";
    CreationHead head;
    KyReplicationLayouts::Body body;
    // The payload (its length at byte 30) is read only when it lies inside
    // what the header says arrived.
    if (!ReadCreationHead(kFunction, message, from, body, head))
        return false;
    const int32_t networkId = head.networkId;
    if (!TemplateIdsReady(kFunction, "generic entity", networkId))
        return false;
    KyEntityCreationData data(kCreationGenericEntity);
    KyGenericEntityCreationData& generic = *data.GetGeneric();
    // Unlike an enemy, a generic entity without a known template is still queued; the failure is
    // only logged and templateName keeps its initial value.
    if (const char* name = KyCreationNameOf(m_registry, kCreationIdTemplate, uint8_t(body.U32(7))))
        generic.templateName = name;
    else
        KyLog(kLogError, g_logChannelNetwork, kFunction, "Character id for entity with network id %d cannot be found",
              networkId);
    generic.positionX = body.F32(3);
    generic.positionY = body.F32(4);
    generic.depth = body.Id(5);
    generic.flags = uint8_t(body.U32(6) & 0x0F);
    // The request may wait for many updates while the body is local to this call, so the payload
    // bytes are copied into the record.
    generic.snapshot.assign(body.tail, body.tail + body.tailLength);
    QueueCreateRequest(head, data, true);
    return true;
}

// --- Building the copies ---

void KyGameSessionReplicationManager::UpdateCreateEntityRequests()
{
    if (m_creationCallback == nullptr && m_creationContext == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Read once, so that all requests in this pass are measured against the same frame.
    const uint32_t playback = GetPlaybackFrame();
    // Set when at least one request has reached its frame; the pass that erases finished requests
    // is skipped otherwise.
    bool due = false;
    // The callback may add records and requests: walk by index.
    for (size_t i = 0; i < m_createRequests.size(); ++i)
    {
        // A request for frame 120 waits while playback is at 119 and is taken up at 120 or any
        // later frame, so a skipped frame loses nothing.
        if (m_createRequests[i].frame > playback)
            continue;
        due = true;
        const int32_t networkId = m_createRequests[i].networkId;
        // The id is already in use here, so building again would give two entities for one id. The
        // request is retired and the existing entity stays as it is.
        if (KyEntityHandle::FromNetworkId(networkId).Get() != nullptr)
        {
            KyLog(kLogWarning, g_logChannelNetwork, "KyGameSessionReplicationManager::UpdateCreateEntityRequests",
                  "Received message to create an entity that already exists (net id %d)", networkId);
            // Finished requests are only marked during the walk, because erasing one here would
            // shift the indexes of those still to come.
            m_createRequests[i].frame = kCreateRequestDone;
            continue;
        }
        if (m_creationCallback == nullptr)
            continue;
        // The data and the peer are copied out first: the callback may add requests, the vector
        // may then move its storage, and a reference into it would be left dangling. For the same
        // reason the request is reached by index again afterwards.
        const KyEntityCreationData data = m_createRequests[i].data;
        const KyNetPeerId peer{m_createRequests[i].peer};
        KyEntity* entity = m_creationCallback(m_creationContext, networkId, data, &peer);
        if (entity == nullptr)
            continue;  // tried again at the next update
        // Registration needs the handle of the finished entity, so it follows the callback. The
        // peer is the authority named in the message, not the machine that sent it.
        AddReplicatedEntity(entity->GetHandle(), data, &peer);
        // What another machine's message made here (0 a player character, 1 an enemy).
        KyLog(kLogStatus, g_logChannelNetwork, "KyGameSessionReplicationManager::UpdateCreateEntityRequests",
              "Created the copy of network id %d (creation method %u)", networkId, data.GetMethod());
        m_createRequests[i].frame = kCreateRequestDone;
    }
    if (due)
        m_createRequests.erase(std::remove_if(m_createRequests.begin(), m_createRequests.end(),
                                              [](const CreateRequest& r) { return r.frame == kCreateRequestDone; }),
                               m_createRequests.end());
}

// Empties the queue only; records already made in m_entries stay.
void KyGameSessionReplicationManager::ClearAllEntityCreateRequests()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    KyLog(kLogStatus, g_logChannelNetwork, "KyGameSessionReplicationManager::ClearAllEntityCreateRequests",
          "Clearing %u create entity requests", uint32_t(m_createRequests.size()));
    m_createRequests.clear();
}

void KyGameSessionReplicationManager::RemovePlayerCreateRequests(int32_t playerIndex)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_createRequests.erase(std::remove_if(m_createRequests.begin(), m_createRequests.end(),
                                          [playerIndex](const CreateRequest& r) {
                                              // GetPlayer is used here as a test of the kind:
                                              // requests that are not for a player character give
                                              // null and are kept.
                                              const KyPlayerCharacterCreationData* player = r.data.GetPlayer();
                                              return player != nullptr && player->playerIndex == playerIndex;
                                          }),
                           m_createRequests.end());
}

// Keeps the first request for each network id and the order of the rest: ids 70, 81, 70 become 70,
// 81, and the data of the later 70 is lost. Each request is compared with all those kept, so the
// cost grows with the square of the queue's length.
void KyGameSessionReplicationManager::RemoveDuplicateCreateRequests()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::vector<CreateRequest> kept;
    for (CreateRequest& request : m_createRequests)
    {
        const bool seen = std::any_of(kept.begin(), kept.end(),
                                      [&](const CreateRequest& r) { return r.networkId == request.networkId; });
        if (!seen)
            kept.push_back(std::move(request));
    }
    m_createRequests = std::move(kept);
}

// Both ends belong to the range: 100 to 199 drops requests for 100 and 199 and keeps 200. If low
// is greater than high, nothing is removed.
void KyGameSessionReplicationManager::RemoveCreateRequestsInRange(int32_t low, int32_t high)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_createRequests.erase(std::remove_if(m_createRequests.begin(), m_createRequests.end(),
                                          [low, high](const CreateRequest& r) {
                                              return r.networkId >= low && r.networkId <= high;
                                          }),
                           m_createRequests.end());
}

// Tells only of requests still in the queue; once the copy has been built and the request erased,
// the answer is false.
bool KyGameSessionReplicationManager::HasPlayerCreateRequest(int32_t playerIndex) const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return std::any_of(m_createRequests.begin(), m_createRequests.end(), [playerIndex](const CreateRequest& r) {
        const KyPlayerCharacterCreationData* player = r.data.GetPlayer();
        return player != nullptr && player->playerIndex == playerIndex;
    });
}

// Changes the stored records, which later creation messages are built from. Requests waiting in
// the queue and entities that already exist are not touched.
void KyGameSessionReplicationManager::SetCreatedPlayersState(uint32_t entryAnimation)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (Entry& entry : m_entries)
        if (KyPlayerCharacterCreationData* player = entry.data.GetPlayer())
            player->entryAnimation = entryAnimation;
}

// --- Late joiners ---

void KyGameSessionReplicationManager::ResendCreationDataToPlayer(IKyNetPlayer* player)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The entries are changed in place, so the refreshed positions and states stay in the records
    // after this player has been served.
    for (Entry& entry : m_entries)
    {
        // Done for entries of the level data too; they are left out only at the send below.
        entry.fullSnapshotTimer = 0.0f;
        KyEntity* entity = KyEntityHandle::FromNetworkId(entry.networkId).Get();
        // An entity that is no longer alive is treated as absent, and its entry goes out with the
        // position recorded last.
        if (entity != nullptr && !entity->IsAlive())
            entity = nullptr;
        const uint32_t method = entry.data.GetMethod();
        // The result matters for generic entities, whose position is renewed only if a living
        // entity uses world positions. The player and enemy branches below test the entity
        // themselves.
        const bool refresh = method == kCreationPlayerCharacter || method == kCreationEnemyCharacter ||
                             (method == kCreationGenericEntity && entity != nullptr &&
                              entity->HasEntityFlag(KyEntity::kFlagUseWorldPosition));
        const Math::KyVector3 at = entity != nullptr ? entity->GetWorldPosition() : Math::KyVector3();
        if (KyPlayerCharacterCreationData* character = entry.data.GetPlayer())
        {
            character->entryFlag = 0;
            if (entity != nullptr)
            {
                character->positionX = at.x;
                character->positionY = at.y;
                // Death is asked first, so a player for whom both queries hold gets 8. If neither
                // holds, the recorded entry animation is sent unchanged.
                if (KyCreationAsks(entity, kCreationMsgQueryDead))
                    character->entryAnimation = 8;
                else if (KyCreationAsks(entity, kCreationMsgQueryExtracted))
                    character->entryAnimation = 9;
            }
        }
        else if (KyEnemyCharacterCreationData* enemy = entry.data.GetEnemy(); enemy != nullptr && entity != nullptr)
        {
            enemy->positionX = at.x;
            enemy->positionY = at.y;
        }
        else if (KyGenericEntityCreationData* generic = entry.data.GetGeneric(); generic != nullptr && refresh)
        {
            generic->positionX = at.x;
            generic->positionY = at.y;
        }
        // ReadCreationHead refuses ids of the level range, so sending them would only fill the
        // receiver's log. The send comes last because it reads the values renewed above.
        if (!IsInLevelEntityIdRange(entry.networkId))
            SendEntityCreationData(player, entry.networkId, entry);
    }
}

void KyGameSessionReplicationManager::SendCreatedEntityIds(IKyNetPlayer* player)
{
    if (!IsHost() || m_objectives == nullptr || player == nullptr)
        return;
    int32_t ids[kMaxCreatedEntityIds] = {};
    // The returned count is used as an index limit below, so it is held within the array: -1
    // becomes 0, and a count larger than the array becomes its size.
    const int32_t count = std::clamp(m_objectives->GetTrackedEntityIds(ids, int32_t(kMaxCreatedEntityIds)), 0,
                                     int32_t(kMaxCreatedEntityIds));
    KyReplicationLayouts::Body body;
    body.type = kMsgCreatedEntityIds;
    for (int32_t i = 0; i < count; ++i)
        body.Set(uint32_t(i), ids[i]);
    // Sent even when the count is 0, since the message replaces the receiver's list and so clears
    // ids it held from before.
    SendBodyToPlayer(body, player, kCreationReliableOnce);
}

bool KyGameSessionReplicationManager::OnCreatedEntityIds(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    static const char* const kFunction = "KyGameSessionReplicationManager::OnCreatedEntityIds";
    KyReplicationLayouts::Body body;
    if (!KyReplicationLayouts::Read(message, KyGameSessionMessageDefs::ReadSize(message), body) ||
        !IsFromHost(kFunction, from))
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The new list replaces the old one instead of adding to it.
    m_createdIds.clear();
    for (uint32_t i = 0; i < kMaxCreatedEntityIds; ++i)
    {
        // An id outside every declared range names no entity of any machine.
        const int32_t id = body.Id(i);
        // Both ends of a range count. The loop reads all the slots, however many the host filled,
        // and this test is what drops those that hold no usable id.
        const bool known = std::any_of(std::begin(KyEntityGroups::kNetworkIdRanges),
                                       std::end(KyEntityGroups::kNetworkIdRanges),
                                       [id](const KyEntityGroups::NetworkIdRange& range) {
                                           return id >= range.m_first && id <= range.m_last;
                                       });
        if (known)
            m_createdIds.push_back(id);
    }
    return true;
}

// Acts on the ids stored by OnCreatedEntityIds, and only while this machine is the host. Ids whose
// entity is gone or dead are passed over without a message.
void KyGameSessionReplicationManager::RemoveCreatedEntities()
{
    if (!IsHost())
        return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The walk uses a copy because m_lock is recursive: code reached from Destroy on this thread
    // could change m_createdIds in the middle of the loop.
    const std::vector<int32_t> ids = m_createdIds;
    for (int32_t id : ids)
    {
        KyEntity* entity = KyEntityHandle::FromNetworkId(id).Get();
        if (entity == nullptr || !entity->IsAlive())
            continue;
        // The other machines are given the current network frame for this removal, while here the
        // entity is destroyed at once.
        SendEntityRemoval(id);
        entity->Destroy();
    }
}

// --- Removal ---

void KyGameSessionReplicationManager::SendEntityRemoval(int32_t networkId)
{
    const bool host = IsHost();
    KyReplicationLayouts::Body body;
    body.type = host ? kMsgRemoveEntity : kMsgRequestEntityRemoval;
    body.Set(0, networkId);
    body.Set(1, GetNetworkFrame());
    SendBody(body, host ? kSendTargetAll : kSendTargetHost, kCreationReliableOnce);
}

bool KyGameSessionReplicationManager::OnRequestRemoveEntity(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    static const char* const kFunction = "KyGameSessionReplicationManager::OnRequestRemoveEntity";
    KyReplicationLayouts::Body body;
    if (!m_replicationActive || !IsHost() ||
        !KyReplicationLayouts::Read(message, KyGameSessionMessageDefs::ReadSize(message), body))
        return false;
    const int32_t networkId = body.Id(0);
    const uint32_t frame = body.U32(1);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Only the machine with authority over an entity asks for its removal:
    // the authority at the request's frame, which counts a hand-over granted
    // but not yet played back here.
    const Entry* entry = FindEntityData(networkId);
    // A message without a sender gives 0, which is not accepted as the authority over an entity
    // that has a record.
    const uint64_t sender = from != nullptr ? from->GetMemberId() : 0;
    // With no record there is no owner to compare with, and the request counts as authorised. That
    // also protects the next test, which dereferences entry only when authority is false, and so
    // only when the entry exists.
    const bool authority = entry == nullptr || (sender != 0 && GetAuthorityPeerAt(networkId, frame) == sender);
    if (networkId <= 0 || IsFrameTooFarAhead(frame) || (!authority && !IsAuthorityBeforeHandOver(*entry, sender, frame)))
    {
        KyLog(kLogError, g_logChannelNetwork, kFunction, "Refused the removal of network id %d at frame %u", networkId,
              frame);
        // A refused request still returns true, unlike one that could not be read or that reached
        // a machine which is not the host.
        return true;
    }
    if (!authority)
    {
        // The entity went on the machine that owned it while its authority
        // was being handed on: it goes on every machine, so that all agree.
        KyLog(kLogWarning, g_logChannelNetwork, kFunction,
              "The removal of network id %d at frame %u crossed the hand-over of its authority: removed", networkId,
              frame);
    }
    // The host does not destroy the entity here: it queues the removal for its own playback, with
    // the same frame it sends to the others.
    m_removals.push_back({networkId, frame});
    // The body still holds the id and the frame of the request, so all machines work with the
    // requester's frame and not the host's present one.
    body.type = kMsgRemoveEntity;
    SendBody(body, kSendTargetAll, kCreationReliableOnce);
    return true;
}

// Tells whether the peer owned the entity before a hand-over that is waiting in m_incoming or was
// played back a short while ago. With owner A and changes to B and then to C waiting, A and B give
// true; C gives false, as no later change takes the entity from it.
bool KyGameSessionReplicationManager::IsAuthorityBeforeHandOver(const Entry& entry, uint64_t peer, uint32_t frame) const
{
    // Sorted out first because the walk below also uses 0, for an owner whose user cannot be
    // found, and the two would match.
    if (peer == 0)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The owners before each hand-over still to be played back here.
    uint64_t before = entry.peer;
    bool pending = false;
    for (const IncomingChange& change : m_incoming)
    {
        if (change.networkId != entry.networkId)
            continue;
        // Compared before the step to the new owner: a match means that this very change takes the
        // entity away from the peer.
        if (before == peer)
            return true;
        pending = true;
        const KyGameUserBase* user = UserAt(change.userIndex);
        const KyNetPeerId* id = user != nullptr ? user->GetPeerId() : nullptr;
        // A user who is gone leaves 0, which matches no peer, and the walk goes on with the change
        // after it.
        before = id != nullptr ? id->value : 0;
    }
    // The owner before the hand-over played back last, for as long as its
    // own playback may still lag behind that hand-over.
    const uint32_t lag = uint32_t(kMaxPlaybackDelay + kMaxFrameOffset);
    // Used only if no change for this entity is waiting. With a hand-over at frame 500 and a lag
    // of, say, 40, the previous owner's request passes up to frame 540 and fails from 541. An
    // authorityFrame of 0 gives false, as does a hand-over from a peer to itself.
    return !pending && entry.authorityFrame != 0 && entry.previousPeer == peer && entry.previousPeer != entry.peer &&
           frame <= entry.authorityFrame + lag;
}

bool KyGameSessionReplicationManager::OnRemoveRemoteEntity(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    static const char* const kFunction = "KyGameSessionReplicationManager::OnRemoveRemoteEntity";
    KyReplicationLayouts::Body body;
    if (!KyReplicationLayouts::Read(message, KyGameSessionMessageDefs::ReadSize(message), body) ||
        !IsFromHost(kFunction, from))
        return false;
    const int32_t networkId = body.Id(0);
    const uint32_t frame = body.U32(1);
    // With m_accumulateRemoves set, removals are collected even while replication is inactive, and
    // wait in m_removals until one of the two functions below takes them.
    if (!m_replicationActive && !m_accumulateRemoves)
    {
        KyLog(kLogStatus, g_logChannelNetwork, kFunction,
              "Replication is not active and accumulation of remove requests is disabled - ignoring remove request "
              "for %d",
              networkId);
        return true;
    }
    if (networkId <= 0 || IsFrameTooFarAhead(frame))
    {
        KyLog(kLogError, g_logChannelNetwork, kFunction, "Refused the removal of network id %d at frame %u", networkId,
              frame);
        return true;
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Only queued here, whether or not the entity exists yet; it is looked up when the removal is
    // carried out.
    m_removals.push_back({networkId, frame});
    return true;
}

void KyGameSessionReplicationManager::UpdateDeferredRemovals()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const uint32_t playback = GetPlaybackFrame();
    // The ids are gathered first and destroyed after the erase is complete, because Destroy may
    // lead to code that adds a removal, and m_removals must not change while remove_if walks it.
    std::vector<int32_t> due;
    m_removals.erase(std::remove_if(m_removals.begin(), m_removals.end(),
                                    [&](const DeferredRemoval& r) {
                                        // At playback frame 300 a removal for 298 is taken and one
                                        // for 305 stays in the list.
                                        if (r.frame > playback)
                                            return false;
                                        due.push_back(r.networkId);
                                        return true;
                                    }),
                     m_removals.end());
    for (int32_t id : due)
    {
        // The removal has left the list by now, so one that finds no living entity is dropped and
        // not tried again. A copy due at the same frame therefore has to be built before this
        // runs.
        KyEntity* entity = KyEntityHandle::FromNetworkId(id).Get();
        if (entity != nullptr && entity->IsAlive())
            entity->Destroy();
    }
}

// Carries out the waiting removals whatever their frame, including those playback has not reached.
void KyGameSessionReplicationManager::ApplyAllDeferredRemovals()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The list is taken over whole before the first Destroy, so a removal added during the loop
    // lands in the emptied m_removals and waits for a later call.
    const std::vector<DeferredRemoval> all = std::move(m_removals);
    m_removals.clear();
    for (const DeferredRemoval& removal : all)
    {
        KyEntity* entity = KyEntityHandle::FromNetworkId(removal.networkId).Get();
        if (entity != nullptr && entity->IsAlive())
            entity->Destroy();
    }
}
