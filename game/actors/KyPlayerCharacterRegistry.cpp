/*
 * Holds the session's player characters in one static registry and answers questions about them,
 * their players and their difficulty. Registration fills two lists, the plain handles and the
 * entries with cached component pointers, and both are searched by handle index. Slot lookups read
 * the entries, while GetPlayerIndex asks the entity's control component instead. The reward and
 * friendly-fire functions at the end build on these lookups and pass their results on as entity
 * messages or through the profile utilities.
 */
#include "game/actors/KyPlayerCharacterRegistry.h"

#include <cstring>

#include "engine/core/KyActiveUserList.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyHealthComponent.h"
#include "game/actors/KyCharacterComponent.h"
#include "game/actors/KyCharacterStateMachineComponent.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/actors/KyPlayerControlComponent_local.h"
#include "game/online/KyGameServices.h"
#include "game/data/KyDropRateUtils.h"
#include "game/components/KyPaletteComponent.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/profile/KyGameUserProfile.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "game/profile/KyProfileRewards.h"

namespace
{
// The message ids are hashes of the names computed at compile time, so changing a name here
// changes the id that receivers must match.
constexpr uint32_t kMsgActivateFriendlyFireVolume = KyHash::Compute("ActivateFriendlyFireVolume");
constexpr uint32_t kMsgInformPickupTaken = KyHash::Compute("InformPickupTaken");
constexpr uint32_t kMsgPlayerAddPickupItemToCollectedItems = KyHash::Compute("PlayerAddPickupItemToCollectedItems");

// The two lists have separate counts and are not linked by position: an entry is found by its
// handle index, never by its place in the handle list.
struct Registry
{
    KyPlayerHandleArray handles;
    int32_t entryCount = 0;
    KyPlayerCharacterEntry entries[KyGameEntityUtils::kMaxPlayerCharacters];
};

Registry& GetRegistry()
{
    static Registry s_registry;
    return s_registry;
}

// Returns the position in the handle list, or -1 when the handle is not registered. Network ids
// are ignored, so a handle is still found after its network id changed.
int32_t FindHandle(const KyEntityHandle& handle)
{
    const Registry& registry = GetRegistry();
    for (int32_t i = 0; i < registry.handles.count; ++i)
    {
        if (registry.handles.handles[i].GetIndex() == handle.GetIndex())
            return i;
    }
    return -1;
}

// The pointer leads into the registry's own array. Unregistering a character shifts the entries,
// so it must not be kept across such a call.
KyPlayerCharacterEntry* FindEntry(const KyEntityHandle& handle)
{
    Registry& registry = GetRegistry();
    for (int32_t i = 0; i < registry.entryCount; ++i)
    {
        if (registry.entries[i].handle.GetIndex() == handle.GetIndex())
            return &registry.entries[i];
    }
    return nullptr;
}

// Adds the handle unless it is already listed. A full list logs an error and stays as it was.
void AppendHandle(const KyEntityHandle& handle)
{
    Registry& registry = GetRegistry();
    if (FindHandle(handle) >= 0)
        return;
    if (registry.handles.count >= KyPlayerHandleArray::kCapacity)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameEntityUtils::RegisterPlayerCharacter",
              "More than %d player characters", KyGameEntityUtils::kMaxPlayerCharacters);
        return;
    }
    registry.handles.handles[registry.handles.count++] = handle;
}

// Appends without looking for duplicates, so callers try FindEntry first. Returns nullptr when the
// entries are full; a playerIndex of -1 means no slot has been given yet.
KyPlayerCharacterEntry* AppendEntry(const KyEntityHandle& handle, int32_t playerIndex)
{
    Registry& registry = GetRegistry();
    if (registry.entryCount >= KyGameEntityUtils::kMaxPlayerCharacters)
        return nullptr;
    KyPlayerCharacterEntry& entry = registry.entries[registry.entryCount++];
    entry = KyPlayerCharacterEntry();
    entry.entity = handle.Get();
    entry.handle = handle;
    // The components are looked up once, here. If the handle does not resolve, the entity and
    // component pointers stay null while the handle and index are still recorded.
    if (entry.entity != nullptr)
    {
        entry.stateMachine = entry.entity->GetComponent<KyCharacterStateMachineComponent>();
        entry.palette = entry.entity->GetComponent<KyPaletteComponent>();
        entry.health = entry.entity->GetComponent<KyHealthComponent>();
    }
    entry.playerIndex = playerIndex;
    return &entry;
}

// The entity of a handle that resolves and has not been removed.
KyEntity* LiveEntity(const KyEntityHandle& handle)
{
    KyEntity* entity = handle.Get();
    return (entity != nullptr && entity->GetHandle().GetIndex() != 0) ? entity : nullptr;
}

// Finds the settings row for the entity's player by going from handle to player index to profile
// to difficulty category. Returns nullptr as soon as one step fails, which the callers turn into
// 0.
const KyDifficultySettingsEntry* DifficultyEntry(const KyEntityHandle& handle)
{
    const KyGameServices& services = KyGameServices::Get();
    if (services.m_difficultySettings == nullptr || services.m_userManager == nullptr)
        return nullptr;
    const int32_t playerIndex = KyGameEntityUtils::GetPlayerIndex(handle);
    if (playerIndex < 0)
        return nullptr;
    const KyGameUserProfile* profile = KyGameUserProfileUtils::GetProfile(services.m_userManager, playerIndex);
    // The category is used directly as an index below, so values above 2 are turned away first.
    if (profile == nullptr || profile->GetDifficultyCategory() > 2)
        return nullptr;
    return &services.m_difficultySettings[profile->GetDifficultyCategory()];
}

// Paired by position with kBoostPickups: element i here belongs to element i there. Both arrays
// must keep the same length and order, since the search takes its bound from the pickups alone.
const char* const kBoostNodeBuffs[] = {"nodeplus5crit_alienbuff", "nodeplus5deflect_alienbuff",
                                       "nodeplus10jump_alienbuff", "nodeplus10crit_alienbuff",
                                       "nodeplus10deflect_alienbuff"};
const char* const kBoostPickups[] = {"missionboostpickup_plus5crit", "missionboostpickup_plus5deflect",
                                     "missionboostpickup_plus10jump", "missionboostpickup_plus10crit",
                                     "missionboostpickup_plus10deflect"};

// Tells the subscribers about a reward as if the first registered character had picked it up,
// using that character's position. Nothing is sent without a manager, a character or an entity
// behind its handle.
void InformPickupTaken(int32_t kind, int32_t value)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    if (manager == nullptr || players.count == 0)
        return;
    KyEntity* character = players.handles[0].Get();
    if (character == nullptr)
        return;
    const Math::KyVector3& world = character->GetWorldPosition();
    const float position[3] = {world.x, world.y, world.z};
    // The payload points at the local position array, so a receiver must copy the coordinates if
    // it needs them after this function has returned.
    KyPickupTakenInfo info{position, kind, value};
    KyEntityMessage message(kMsgInformPickupTaken);
    message.SetArgument(info);
    message.SetResult(KyGameEntityUtils::GetEntityPlayerSlot(character));
    manager->SendMsgToSubscribers(message);
}
}  // namespace

namespace KyGameEntityUtils
{
// Safe to repeat: a character that is already known keeps its entry and the player index set
// there.
void RegisterPlayerCharacter(const KyEntityHandle& handle)
{
    AppendHandle(handle);
    if (FindEntry(handle) == nullptr)
        AppendEntry(handle, -1);
}

// Works with or without an earlier RegisterPlayerCharacter, as it adds whatever is absent. The
// index is returned unchanged, also when no entry could be added.
int32_t SetPlayerCharacterSlot(const KyEntityHandle& handle, int32_t playerIndex)
{
    AppendHandle(handle);
    if (KyPlayerCharacterEntry* entry = FindEntry(handle))
        entry->playerIndex = playerIndex;
    else
        AppendEntry(handle, playerIndex);
    return playerIndex;
}

// Takes over a new network id for a character known by its index. The entry's cached pointers and
// player index stay as they are; an unknown character is added without a slot.
void RefreshPlayerCharacterHandle(const KyEntityHandle& handle)
{
    Registry& registry = GetRegistry();
    const int32_t at = FindHandle(handle);
    if (at >= 0)
        registry.handles.handles[at].SetNetworkId(handle.GetNetworkId());
    else
        AppendHandle(handle);
    if (KyPlayerCharacterEntry* entry = FindEntry(handle))
        entry->handle = handle;
    else
        AppendEntry(handle, -1);
}

void UnregisterPlayerCharacter(const KyEntityHandle& handle)
{
    Registry& registry = GetRegistry();
    const int32_t at = FindHandle(handle);
    if (at >= 0)
    {
        // Closes the gap and keeps registration order: removing B from A, B, C moves C to position
        // 1, clears position 2 and leaves a count of 2.
        for (int32_t i = at + 1; i < registry.handles.count; ++i)
            registry.handles.handles[i - 1] = registry.handles.handles[i];
        registry.handles.handles[--registry.handles.count] = KyEntityHandle();
    }
    for (int32_t i = 0; i < registry.entryCount; ++i)
    {
        if (registry.entries[i].handle.GetIndex() != handle.GetIndex())
            continue;
        for (int32_t j = i + 1; j < registry.entryCount; ++j)
            registry.entries[j - 1] = registry.entries[j];
        registry.entries[--registry.entryCount] = KyPlayerCharacterEntry();
        // Entries are unique by handle index, so the search can stop at the first match.
        break;
    }
}

// Assigning a fresh registry resets both counts and drops all handles and cached pointers at once.
void ClearPlayerCharacters() { GetRegistry() = Registry(); }

KyEntityHandle GetPlayerEntityHandle(int32_t slot)
{
    KyEntityHandle out;
    GetPlayerEntityHandle(out, slot);
    return out;
}

void GetPlayerEntityHandle(KyEntityHandle& out, int32_t slot)
{
    // Reset first, so that a bad or unused slot leaves the caller with a default handle and not
    // its previous one.
    out = KyEntityHandle();
    // The lower bound matters: characters without a slot carry -1, and a search for -1 would find
    // one of them.
    if (slot < 0 || slot >= kMaxPlayerCharacters)
        return;
    if (const KyPlayerCharacterEntry* entry = FindPlayerCharacterEntry(slot))
        out = entry->handle;
}

// Returns the entity pointer cached when the entry was made; the handle is not resolved again.
KyEntity* GetPlayerEntity(int32_t slot)
{
    if (slot < 0 || slot >= kMaxPlayerCharacters)
        return nullptr;
    const KyPlayerCharacterEntry* entry = FindPlayerCharacterEntry(slot);
    return entry != nullptr ? entry->entity : nullptr;
}

// Returns the first match in registration order, or nullptr. There is no range check here, so -1
// finds the first character that has no slot.
const KyPlayerCharacterEntry* FindPlayerCharacterEntry(int32_t playerIndex)
{
    const Registry& registry = GetRegistry();
    for (int32_t i = 0; i < registry.entryCount; ++i)
    {
        if (registry.entries[i].playerIndex == playerIndex)
            return &registry.entries[i];
    }
    return nullptr;
}

// Hands out a copy, so later registrations do not alter a list the caller is walking.
void GetPlayerCharacters(KyPlayerHandleArray& out) { out = GetRegistry().handles; }

int32_t GetPlayerIndex(const KyEntityHandle& handle) { return GetEntityPlayerSlot(LiveEntity(handle)); }

// Reads the index from the player control component, not from the registry, so it also works for
// an entity that was never registered. Gives -1 for null, a removed entity or one without that
// component.
int32_t GetEntityPlayerSlot(const KyEntity* entity)
{
    if (entity == nullptr || entity->GetHandle().GetIndex() == 0)
        return -1;
    const auto* control = entity->GetComponent<KyPlayerControlComponent>();
    return control != nullptr ? control->GetPlayerIndex() : -1;
}

// Only the presence of the control component counts; the player index may still be -1.
bool IsPlayerEntity(const KyEntityHandle& handle)
{
    KyEntity* entity = LiveEntity(handle);
    return entity != nullptr && entity->GetComponent<KyPlayerControlComponent>() != nullptr;
}

bool HasCharacterStateMachine(const KyEntityHandle& handle)
{
    KyEntity* entity = LiveEntity(handle);
    return entity != nullptr && entity->GetComponent<KyCharacterStateMachineComponent>() != nullptr;
}

void GetLocalPlayerCharacters(KyPlayerHandleArray& out)
{
    out = KyPlayerHandleArray();
    const KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
    if (users == nullptr)
        return;
    const Registry& registry = GetRegistry();
    for (int32_t i = 0; i < registry.handles.count; ++i)
    {
        const KyGameUserBase* user = users->GetActiveGameUser(GetPlayerIndex(registry.handles.handles[i]));
        // The output has the same type as the registry's list and receives at most one handle for
        // each one there, so it cannot overflow.
        if (user != nullptr && user->IsNetPlayerLocal())
            out.handles[out.count++] = registry.handles.handles[i];
    }
}

int32_t CountActiveUsers()
{
    const KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
    if (users == nullptr)
        return 0;
    KyGameUserBase* storage[KyGameUserManagerBase::kMaxUsers * 2] = {};
    KyActiveUserList<KyGameUserBase> list(storage, KyGameUserManagerBase::kMaxUsers * 2);
    // Both flags are needed to count local and remote users together.
    users->CollectActiveUsers(list, KyActiveUserList<KyGameUserBase>::kLocalUsers |
                                        KyActiveUserList<KyGameUserBase>::kRemoteUsers);
    return int32_t(list.GetCount());
}

float GetDifficultyScale(const KyEntityHandle& handle)
{
    const KyDifficultySettingsEntry* entry = DifficultyEntry(handle);
    // A scalePercent of 150 gives 1.5.
    return entry != nullptr ? entry->scalePercent / 100.0f : 0.0f;
}

// Unlike DifficultyEntry this does not limit the category, so a caller using it as an index must
// check the range. A negative player index is treated like an absent profile.
int32_t GetUserDifficultyCategory(int32_t playerIndex)
{
    KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
    const KyGameUserProfile* profile =
        users != nullptr && playerIndex >= 0 ? KyGameUserProfileUtils::GetProfile(users, playerIndex) : nullptr;
    return profile != nullptr ? int32_t(profile->GetDifficultyCategory()) : 1;
}

float GetDifficultyValue(const KyEntityHandle& handle)
{
    const KyDifficultySettingsEntry* entry = DifficultyEntry(handle);
    return entry != nullptr ? entry->value : 0.0f;
}

float GetDifficultyScoreBonus(const KyEntityHandle& handle)
{
    const KyDifficultySettingsEntry* entry = DifficultyEntry(handle);
    return entry != nullptr ? entry->scoreBoostPercent / 100.0f : 0.0f;
}

float GetHealthScale(const KyEntity* entity)
{
    const KyHealthComponent* health = entity != nullptr ? entity->GetComponent<KyHealthComponent>() : nullptr;
    if (health == nullptr)
        return 1.0f;
    const float base = health->GetBaseMaxHealth();
    // A maximum of 150 over a base of 100 gives 1.5.
    return base > 0.0f ? health->GetMaxHealth() / base : 1.0f;
}

// Looks for an exact, case-sensitive match and returns the pickup at the same position:
// "nodeplus10jump_alienbuff" at index 2 gives "missionboostpickup_plus10jump". A null or unknown
// name gives an empty string, so the result is never null.
const char* GetMissionBoostPickupName(const char* nodeBuffName)
{
    if (nodeBuffName != nullptr)
    {
        for (int32_t i = 0; i < GetMissionBoostPickupCount(); ++i)
        {
            if (std::strcmp(kBoostNodeBuffs[i], nodeBuffName) == 0)
                return kBoostPickups[i];
        }
    }
    return "";
}

const char* const* GetMissionBoostPickupNames() { return kBoostPickups; }

int32_t GetMissionBoostPickupCount() { return static_cast<int32_t>(sizeof(kBoostPickups) / sizeof(kBoostPickups[0])); }

// The message goes to the given entity alone, not to the subscribers. Without a manager, an entity
// or a profile nothing is sent.
void ActivateFriendlyFireVolume(KyEntity* entity, int32_t playerIndex)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    const KyGameUserProfile* profile =
        KyGameUserProfileUtils::GetProfile(KyGameServices::Get().m_userManager, playerIndex);
    if (manager == nullptr || entity == nullptr || profile == nullptr)
        return;
    KyEntityMessage message(kMsgActivateFriendlyFireVolume);
    message.SetArgument(static_cast<uint8_t>(profile->IsFriendlyFireEnabled() ? 1 : 0));
    manager->SendMsg(entity->GetHandle(), message);
}

void InformPickupTakenKind4(int32_t value) { InformPickupTaken(4, value); }
void InformPickupTakenKind5(int32_t value) { InformPickupTaken(5, value); }

// Only the first handle's presence is checked here; if it does not resolve to a live entity, the
// message still goes out with player index -1.
void AddPickupItemToCollectedItems(int32_t value)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    KyPlayerHandleArray players;
    GetPlayerCharacters(players);
    if (manager == nullptr || players.count == 0)
        return;
    KyCollectedItem item;
    item.itemId = KyGameServices::Get().m_currentLevelId;
    // Each call creates a new identity, so two items with the same level and value remain
    // distinct.
    item.uuid.Create();
    item.value = value;
    KyEntityMessage message(kMsgPlayerAddPickupItemToCollectedItems);
    message.SetArgument(item);
    message.SetResult(GetPlayerIndex(players.handles[0]));
    manager->SendMsgToSubscribers(message);
}

void GiveHeartItem()
{
    KyCollectedItem item;
    item.value = -1;
    KyGameUserProfileUtils::GiveHeartItemToAllPlayers(item);
}

// One value and one identity are made before the hand-out, and that single reward is passed on for
// all players.
void GiveRandomItem()
{
    // Drawn whether or not anyone takes the reward, so that the deterministic
    // stream stays in step with the other machines.
    const int32_t value = KyDropRateUtils::ChooseRandomRewardKind(*KyRandNumManager::GetInstance());
    KyProfileReward reward;
    reward.words[0] = 2;
    reward.words[1] = 2;
    reward.value = value;
    reward.uuid.Create();
    KyGameUserProfileUtils::GiveRewardToAllPlayers(reward);
}
}  // namespace KyGameEntityUtils
