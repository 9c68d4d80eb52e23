/*
 * Builds enemy and player characters from named templates, applies a spawn record to them and
 * keeps the list of live players. Both creation paths start in Instantiate, which hands back an
 * entity with one working reference. They then attach components, stats and looks, set the
 * position and layer, and run InitializeComponents before sending the messages that need a
 * finished character. The working reference is dropped at the end: a player stays held by the
 * list's own reference, while an enemy is not recorded here. The lock guards only the player list.
 */
#include "game/camera/KyCameraUtils.h"
#include "game/actors/KyCharacterManager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyBounds2D.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyEntityTemplate.h"
#include "engine/entity/messages/KyStatModifierMessage.h"
#include "engine/render/KyLayerManager.h"
#include "engine/resource/KyVxaPaletteLibrary.h"
#include "game/data/KyBuffLibrary.h"
#include "game/actors/KyAiBrainNames.h"
#include "game/actors/KyCharacterTemplates.h"
#include "game/actors/KyEnemyCharacterSpawnInfo.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameplayQueries.h"
#include "game/actors/KyHealthComponent.h"
#include "game/actors/KyEnemyCommonComponent.h"
#include "game/actors/KyRetreatMessageReceiverComponent.h"
#include "game/actors/KyArmoryComponent.h"
#include "game/actors/KyPlayerControlComponent_local.h"
#include "game/actors/KyPlayerEquipment.h"
#include "game/data/KyGameDesignData.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "game/profile/KyInventoryItem.h"
#include "game/components/KyPaletteComponent.h"
#include "game/components/KyTunableVariablesComponent.h"
#include "game/actors/KyItemCarrierTypes.h"

namespace
{
// Indexed directly by the entry animation value, so the order must match the enumerators.
// EntryAnimationName checks its bound against kEntryExtracted, so an enumerator added after that
// one needs both a string here and a new bound there.
const char* const kEntryAnimationNames[] = {"jumpleft", "jumpright", "jumpup", "left",  "right",
                                            "none",     "assemble",  "parachute", "dead", "extracted"};

constexpr const char* kCreateEnemy = "KyCharacterManager::CreateEnemyCharacter";
constexpr const char* kCreatePlayer = "KyCharacterManager::CreatePlayerCharacter";

// Adds a component made by the factory; null when the type cannot be made.
KyComponentBase* AddNewComponent(KyEntity* entity, const char* typeName)
{
    KyComponentBase* component = KyComponentFactory::CreateComponent(typeName);
    if (component != nullptr)
        entity->AddComponent(component);
    return component;
}

constexpr const char* kItemCarrierTypeName = "itemcarrier";

// The entity's first component of that type name, or null.
KyComponentBase* FindComponentOfType(const KyEntity* entity, const char* typeName)
{
    for (KyComponentBase* component : entity->GetComponents())
        if (component != nullptr && std::strcmp(component->GetTypeName(), typeName) == 0)
            return component;
    return nullptr;
}

// Hands an item to an item carrier component (nothing without one).
void AddCarriedItem(KyComponentBase* carrier, KyItemCarrierType type, float amount)
{
    if (carrier == nullptr)
        return;
    KyEntityMessage message{KyHash(kItemCarrierAddMessage)};
    // The result slot carries input here: the item type travels in it, and the amount in the
    // argument.
    message.SetResult<int32_t>(type);
    message.SetArgument<float>(amount);
    carrier->HandleMessage(message);
}

void ApplyStat(const KyEntityHandle& target, uint32_t stat, int32_t value)
{
    KyStatModifier modifier;
    modifier.stat = stat;
    modifier.SetInt(value);
    KyStatModifierMessage::Add(target, modifier);
}

// Whether the position lies in the active camera's view, border included.
bool InCameraView(float x, float y)
{
    KyBounds2D view;
    // Without an active camera nothing counts as in view, so an enemy whose visibility is
    // undecided then becomes off screen.
    if (!KyCameraUtils::GetActiveCameraView(view))
        return false;
    // The view's edges may come in either order, so each pair is sorted first. A view with top 720
    // and bottom 0 is tested as 0 to 720; unsorted, no y could pass.
    const float left = std::min(view.m_left, view.m_right), right = std::max(view.m_left, view.m_right);
    const float top = std::min(view.m_top, view.m_bottom), bottom = std::max(view.m_top, view.m_bottom);
    return x >= left && x <= right && y >= top && y <= bottom;
}

void SendToEntity(KyEntity* entity, const char* name)
{
    KyEntityMessage message{KyHash(name)};
    entity->HandleMessage(message);
}
}  // namespace

const char* KyCharacterManager::EntryAnimationName(uint32_t entryAnimation)
{
    return entryAnimation <= kEntryExtracted ? kEntryAnimationNames[entryAnimation] : "none";
}

// The pointers are stored, not owned: the destructor deletes only the lock. A null library falls
// back to the level's templates, null users skip the profile dressing, null layers skip the layer,
// and null buffs make each named buff log as not found.
KyCharacterManager::KyCharacterManager(KyLayerManager* layers, KyGameUserManagerBase* users,
                                       KyEntityTemplateSource* library, KyLootManager* loot,
                                       const KyBuffLibrary* buffs, void* further)
    : m_lock(new KyCriticalSection()), m_library(library), m_layers(layers), m_users(users), m_loot(loot),
      m_buffs(buffs), m_further(further)
{
}

KyCharacterManager::~KyCharacterManager()
{
    // Must come before the lock is deleted, because DestroyAllCharacters takes it.
    DestroyAllCharacters();
    delete m_lock;
}

KyEntityTemplate* KyCharacterManager::FindCharacterTemplate(const char* templateName) const
{
    // Without a library of its own the manager uses the level's templates,
    // then the characters shipped with the game.
    KyEntityTemplateSource* library = m_library != nullptr ? m_library : KyGameServices::Get().m_levelTemplates;
    // The source is chosen per call, so a change of level templates takes effect at the next
    // spawn. When the manager has its own library, a miss there goes straight to the shipped
    // characters and the level's templates are not asked.
    KyEntityTemplate* found = library != nullptr ? library->FindTemplate(templateName) : nullptr;
    return found != nullptr ? found : KyCharacterTemplates::Find(templateName);
}

// On success the caller owns one reference and must release it. Each failure is logged under the
// caller's function name and gives null, with nothing left to clean up.
KyEntity* KyCharacterManager::Instantiate(const char* templateName, const char* function)
{
    KyEntityTemplate* found = FindCharacterTemplate(templateName);
    if (found == nullptr)
    {
        // The source is worked out again only to pick the message. The shipped characters have
        // been searched by now too, so both lookups have failed.
        KyEntityTemplateSource* library = m_library != nullptr ? m_library : KyGameServices::Get().m_levelTemplates;
        if (library == nullptr)
            KyLog(kLogError, g_logChannelDefault, function, "Failed! Library does not exist");
        else
            KyLog(kLogError, g_logChannelDefault, function, "Failed to find character '%s'", templateName);
        return nullptr;
    }
    KyEntity* entity = new (std::nothrow) KyEntity();
    if (entity == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, function, "failed to allocate entity");
        return nullptr;
    }
    entity->AddRef();  // the working reference
    if (!found->PopulateEntity(entity))
    {
        KyLog(kLogError, g_logChannelDefault, function, "Failed to populate entity from template '%s'",
              templateName);
        // Destroy runs while the working reference still holds the entity; Release then gives that
        // reference up.
        entity->Destroy();
        entity->Release();
        return nullptr;
    }
    return entity;
}

// The group comes from the entity's own palette component and only the palette name from the spawn
// record. A pair the library does not have leaves the current palette in place and logs a status
// line.
void KyCharacterManager::ApplyPalette(KyEntity* entity, const KyEnemyCharacterSpawnInfo& info)
{
    if (KyPaletteComponent* palette = entity->GetComponent<KyPaletteComponent>())
    {
        const KyVxaPaletteLibrary* library = KyPaletteComponent::GetPaletteLibrary();
        const KyVxaPaletteKey key(palette->GetPaletteGroupName().CStr(), info.paletteName.CStr());
        if (library != nullptr && library->HasPalette(key))
            palette->SetPalette({key.m_groupHash, key.m_paletteHash});
        else
            KyLog(kLogStatus, g_logChannelDefault, kCreateEnemy, "Failed to apply Palette( %s %s ) as it does not exist",
                  palette->GetPaletteGroupName().CStr(), info.paletteName.CStr());
    }
    // Reached whether or not the character has a palette component or its lookup succeeded, so the
    // vehicle is coloured independently of its rider.
    KyPaletteUtils::SetPaletteByName(info.vehicle, info.paletteName);
}

// The visibility is both input and output: pass kVisibilityUndecided to have it settled from the
// camera, or another value to impose it. It is left untouched when null is returned.
KyEntity* KyCharacterManager::CreateEnemyCharacter(const KyEnemyCharacterSpawnInfo& info, uint8_t& visibility)
{
    KyEntity* entity = Instantiate(info.characterName.CStr(), kCreateEnemy);
    if (entity == nullptr)
        return nullptr;
    const KyEntityHandle handle = entity->GetHandle();

    // One positive value is enough, and then both are passed on: a record of 0 and 50 calls
    // SetCreationHealth(0, 50). With neither above 0 the template's health stands.
    if (info.health[0] > 0.0f || info.health[1] > 0.0f)
        if (KyHealthComponent* health = entity->GetComponent<KyHealthComponent>())
            health->SetCreationHealth(info.health[0], info.health[1]);

    // A template that carries its own brain keeps it alone: a second brain
    // would steer the same body with orders of its own.
    bool hasBrain = false;
    for (const KyComponentBase* component : entity->GetComponents())
        hasBrain = hasBrain || (component != nullptr && KyAiBrainNames::IsBrain(component->GetTypeName()));
    if (!info.aiBrainName.IsEmpty() && !hasBrain)
    {
        uint32_t highest = 0;
        for (KyComponentBase* component : entity->GetComponents())
            highest = std::max(highest, component->GetSerial());
        if (KyComponentBase* brain = KyComponentFactory::CreateComponent(info.aiBrainName.CStr()))
        {
            // The new brain gets a serial above those of the existing components: with serials 1,
            // 4 and 7 it becomes 8. It is set before the component is attached, which is why
            // AddNewComponent is not used here.
            brain->SetSerial(highest + 1);
            entity->AddComponent(brain);
        }
        else
            KyLog(kLogError, g_logChannelDefault, kCreateEnemy, "Unable to create AI brain %s", info.aiBrainName.CStr());
    }

    if (info.despawnDistance > 0.0f)
        if (KyTunableVariablesComponent* tunables = entity->GetComponent<KyTunableVariablesComponent>())
        {
            // Sent only for a distance above 0, so a record that leaves it at 0 keeps the
            // template's own tunables.
            KyTunableVarMessageVal value;
            value.name = "DespawnDistance";
            value.flags = KyTunableVarMessageVal::kFlagScalar;
            value.scalarValue = info.despawnDistance;
            KyEntityMessage message{KyHash("AddTunableValue")};
            message.SetArgument(value);
            tunables->HandleMessage(message);
        }

    if (info.itemCarrierValue > 0.0f)
        AddCarriedItem(AddNewComponent(entity, kItemCarrierTypeName), kItemCarrierIntel, info.itemCarrierValue);
    if (info.itemCarrierFull)
    {
        // Looks for a carrier first, so a record that asks for both items puts the second on a
        // carrier already there instead of adding another component. If none can be made,
        // AddCarriedItem does nothing.
        KyComponentBase* carrier = FindComponentOfType(entity, kItemCarrierTypeName);
        if (carrier == nullptr)
            carrier = AddNewComponent(entity, kItemCarrierTypeName);
        AddCarriedItem(carrier, kItemCarrierSecond, 1.0f);
    }

    // Every enemy carries its common component, which takes the spawn record
    // below and tells the director when the enemy goes.
    if (entity->GetComponent<KyEnemyCommonComponent>() == nullptr)
        AddNewComponent(entity, KyEnemyCommonComponent::kTypeName);
    // The creation is part of the condition: it runs only when a receiver is wanted and absent,
    // and the error is logged only when it then fails.
    if (info.retreatReceiver && entity->GetComponent<KyRetreatMessageReceiverComponent>() == nullptr &&
        AddNewComponent(entity, "retreatreceiver") == nullptr)
        KyLog(kLogError, g_logChannelDefault, kCreateEnemy, "Unable to create retreat receiver");
    if (info.objectiveTarget)
        AddNewComponent(entity, "objectivetarget");

    if (!info.gunId.IsEmpty())
        if (KyArmoryComponent* armory = entity->GetComponent<KyArmoryComponent>())
            armory->SetGunName(info.gunId);

    const bool hasPalette = !info.paletteName.IsEmpty();
    // A named palette is applied exactly once, either here or after the buffs. The late one has
    // the last word over whatever the frames and buffs do to the palette.
    if (!info.latePalette && hasPalette)
        ApplyPalette(entity, info);

    const std::pair<const char*, uint32_t> frames[] = {
        {"headframe", info.headFrame}, {"shoulderframe", info.shoulderFrame}, {"backpackframe", info.backpackFrame}};
    // A frame of 0 means none was chosen and sends nothing. A headFrame of 12 adds the integer 12
    // under the hash of "headframe".
    for (const auto& frame : frames)
        if (frame.second != 0)
            ApplyStat(handle, KyHash::Compute(frame.first), int32_t(frame.second));

    // An unknown name is logged and skipped, and the remaining buffs still apply. The vehicle gets
    // the same buffs as the character, though with a different second argument.
    for (const KyStringFixed<64>& buffName : info.buffNames)
    {
        const KyBuffTemplate* buff = m_buffs != nullptr ? m_buffs->FindBuff(buffName.CStr()) : nullptr;
        if (buff == nullptr)
        {
            KyLog(kLogWarning, g_logChannelDefault, kCreateEnemy, "Buff %s not found", buffName.CStr());
            continue;
        }
        buff->ApplyBuff(handle, false);
        if (info.vehicle.IsValid())
            buff->ApplyBuff(info.vehicle, true);
    }

    if (info.latePalette && hasPalette)
        ApplyPalette(entity, info);

    // These values are floats, unlike the integer frames above, and one modifier goes to both the
    // character and its vehicle.
    for (const KyEnemyStatModifier& stat : info.statModifiers)
    {
        KyStatModifier modifier;
        modifier.stat = stat.id;
        modifier.SetFloat(stat.value);
        KyStatModifierMessage::Add(handle, modifier);
        if (info.vehicle.IsValid())
            KyStatModifierMessage::Add(info.vehicle, modifier);
    }

    entity->SetPosition(info.positionX, info.positionY);
    if (m_layers != nullptr)
        m_layers->AddToLayer(kCharacterLayer, entity, kEnemyDepth);
    // Runs once the components, stats, position and layer are in place, so initialization sees the
    // configured character. New setup that components read while initializing belongs above this
    // call.
    entity->InitializeComponents();

    if (visibility == kVisibilityUndecided)
        visibility = InCameraView(info.positionX, info.positionY) ? kVisibilityOnScreen : kVisibilityOffScreen;

    KyEntityMessage spawnInfo{KyHash("SetSpawnInfo")};
    // The message carries the address of the caller's record, not a copy, so a receiver that needs
    // the data later must copy it. The result slot is input again: true only for
    // kVisibilityOnScreen.
    spawnInfo.SetArgument<const KyEnemyCharacterSpawnInfo*>(&info);
    spawnInfo.SetResult(visibility == kVisibilityOnScreen);
    entity->HandleMessage(spawnInfo);

    if (info.objectiveTarget)
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            // Announced last, so that subscribers get the handle of a character that is already
            // initialized and has its spawn record.
            KyEntityMessage tagged{KyHash("InformTaggedForObjective")};
            tagged.SetArgument(handle);
            entities->SendMsgToSubscribers(tagged);
        }

    entity->Release();
    return entity;
}

// Adds the loadout's modifiers first, then passes on the equipped relic, if there is one. It is
// called before InitializeComponents, so both are there when the components start.
void KyCharacterManager::DressFromProfile(KyEntity* entity, int32_t playerIndex) const
{
    // The relic is handed to the character's relic container below, which
    // applies its own buffs, so its modifiers are not collected here.
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    KyGameUserProfileUtils::StatModifierList modifiers;
    KyGameUserProfileUtils::CollectLoadoutStatModifiers(m_users, playerIndex, m_loot,
                                                        design != nullptr ? design->GetBuffLibrary() : nullptr,
                                                        false, true, 0, false, modifiers);
    for (const KyStatModifier& modifier : modifiers)
        KyStatModifierMessage::Add(entity->GetHandle(), modifier);

    const KyInventoryItem* item = KyGameUserProfileUtils::FindEquippedRelicForUser(m_users, playerIndex);
    const KyRelicItemData* relic = item != nullptr ? item->AsRelic() : nullptr;
    if (relic == nullptr)
        return;
    KyEntityMessage message(KyHash::Compute("SetRelicInfo"));
    message.SetArgument<uint32_t>(relic->relicId);
    // The level is sent one higher than it is stored: a stored 0 goes out as 1.
    message.SetResult<uint32_t>(relic->level + 1);
    entity->HandleMessage(message);
}

KyEntity* KyCharacterManager::CreatePlayerCharacter(const KyPlayerCharacterSpawnInfo& info)
{
    KyLog(kLogStatus, g_logChannelDefault, kCreatePlayer, "entryAnim=%u", info.entryAnimation);
    KyEntity* entity = Instantiate(info.characterName.CStr(), kCreatePlayer);
    if (entity == nullptr)
        return nullptr;

    // The index assigned here is what RemovePlayerCharacter later matches. A character without
    // this component cannot be found by that method and stays listed until DestroyAllCharacters.
    if (KyPlayerControlComponent* control = entity->GetComponent<KyPlayerControlComponent>())
        control->AssignUser(info.playerIndex);
    KyHealthComponent* health = entity->GetComponent<KyHealthComponent>();
    if (health != nullptr)
        health->SetPlayer(true);
    if (m_users != nullptr)
        DressFromProfile(entity, info.playerIndex);

    entity->SetPosition(info.positionX, info.positionY);
    if (m_layers != nullptr)
        m_layers->AddToLayer(kCharacterLayer, entity, info.depth);
    entity->InitializeComponents();

    // These states are entered only after initialization. Other entry animations take the default
    // branch and have no further effect here beyond the log line above.
    switch (info.entryAnimation)
    {
    case kEntryAssemble:
        SendToEntity(entity, "PlayerStartAssembleState");
        break;
    case kEntryDead:
        // A player who joins dead still shows the gear they died in.
        KyGameEntityUtils::ApplyEquipmentDisplay(entity, info.playerIndex);
        // Health drops to 0 before the death is announced, so whoever reacts to the announcement
        // and reads it finds a dead character.
        if (health != nullptr)
            health->SetHealth(0.0f);
        KyGameEntityUtils::InformDeath(entity->GetHandle(), KyEntityHandle(), 0, 0, nullptr, 0);
        break;
    case kEntryExtracted:
        SendToEntity(entity, "ApplyExtractStateFromEntryAnim");
        break;
    default:
        break;
    }

    {
        KyScopedLock lock(*m_lock);
        // The list takes a reference of its own before the working one is released, so the count
        // does not fall to zero between the two.
        entity->AddRef();
        m_players.push_back(entity);
    }
    entity->Release();  // the working reference
    return entity;
}

bool KyCharacterManager::RemovePlayerCharacter(int32_t userIndex)
{
    KyScopedLock lock(*m_lock);
    for (KyEntity* entity : m_players)
    {
        KyPlayerControlComponent* control = entity->GetComponent<KyPlayerControlComponent>();
        if (control == nullptr || control->GetPlayerIndex() != userIndex)
            continue;
        // Holds the entity while the list's references are dropped. If it is listed twice, both
        // entries are erased, two releases follow, and the last Release below gives up this extra
        // one.
        entity->AddRef();
        // An entity whose handle is no longer valid is not destroyed again, but its entries and
        // references still go.
        if (entity->GetHandle().IsValid())
            entity->Destroy();
        // Every entry of the entity goes, each with its reference.
        const auto listed = std::count(m_players.begin(), m_players.end(), entity);
        m_players.erase(std::remove(m_players.begin(), m_players.end(), entity), m_players.end());
        for (auto i = listed; i > 0; --i)
            entity->Release();
        entity->Release();
        // Must return here: the erase above has invalidated the iterators of the surrounding loop.
        return true;
    }
    return false;
}

void KyCharacterManager::DestroyAllCharacters()
{
    KyScopedLock lock(*m_lock);
    std::vector<KyEntity*> players;
    // The list is emptied before the first Destroy, so anything that looks at it during the
    // teardown finds no players. A repeated call has nothing left to do.
    players.swap(m_players);
    for (KyEntity* entity : players)
    {
        if (entity->GetHandle().IsValid())
            entity->Destroy();
        entity->Release();
    }
}

uint32_t KyCharacterManager::GetPlayerCharacterCount() const
{
    KyScopedLock lock(*m_lock);
    return uint32_t(m_players.size());
}

KyEntity* KyCharacterManager::GetPlayerCharacter(uint32_t index) const
{
    // The count may change between GetPlayerCharacterCount and this call, so an index past the end
    // gives null. No reference is added for the caller, and the lock no longer protects the
    // pointer once this returns.
    KyScopedLock lock(*m_lock);
    return index < m_players.size() ? m_players[index] : nullptr;
}
