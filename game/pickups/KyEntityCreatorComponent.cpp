// The item creator's component side: construction, subscriptions, message
// dispatch, level modifiers, the removal queue and the creation operations.
// The drop procedure is in KyEntityCreatorComponent_drops.cpp, the level
// spawns and placement searches in KyEntityCreatorComponent_spawns.cpp.
#include "game/pickups/KyEntityCreatorComponent.h"

#include <array>
#include <cmath>
#include <new>
#include <string>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyUuid.h"
#include "engine/entity/KyAnyValue.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KySpawnMessage.h"
#include "engine/physics/KyComponentCollision.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyRewardMessage.h"
#include "game/actors/KySpawnPickupItemMessage.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/IKyGameFlow.h"
#include "game/components/KyLevelQueries.h"
#include "game/objective/KyGameObjectiveManager.h"
#include "game/online/KyGamePerformance.h"
#include "game/pickups/KyCoinGeneratorComponent.h"
#include "game/pickups/KyEntityCreatorComponent_local.h"
#include "game/level/KyPickupUtils.h"
#include "game/pickups/KyPowerupItemComponent.h"
#include "game/pickups/KySpecialItemPickupComponent.h"
#include "game/data/KyDropRateDataManager.h"
#include "game/data/KyLevelModifierDataManager.h"
#include "game/profile/KyPickupItemData.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"

namespace
{
// These ids are compared in HandleMessage, while subscribing hashes the names in
// kCreatorSubscriptions. The two spellings of a name must agree, or the creator subscribes to one
// id and tests for another.
constexpr uint32_t kCreatorMsgEnemyDeath = KyHash::Compute("InformEnemyDeath");
constexpr uint32_t kCreatorMsgEndObjective = KyHash::Compute("InformEndCurrentObjective");
constexpr uint32_t kCreatorMsgDestructible = KyHash::Compute("InformDestructibleDeath");
constexpr uint32_t kCreatorMsgRemoveObjective = KyHash::Compute("RequestRemoveObjectiveEntity");
constexpr uint32_t kCreatorMsgRemove = KyHash::Compute("RequestRemoveEntity");
constexpr uint32_t kCreatorMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kCreatorMsgSpawnImmediate = KyHash::Compute("RequestSpawnEntityImmediate");
constexpr uint32_t kCreatorMsgSpawnDeferred = KyHash::Compute("RequestSpawnEntityDeferred");
constexpr uint32_t kCreatorMsgModifier = KyHash::Compute("ApplyLevelModifier");
constexpr uint32_t kCreatorMsgAllIntel = KyHash::Compute("AllIntelPapersGathered");
constexpr uint32_t kCreatorMsgRewardCreated = KyHash::Compute("Character.InformRewardCreated");
constexpr uint32_t kCreatorMsgExtract = KyHash::Compute("SpawnPickupItem.RequestExtractItems");
constexpr uint32_t kCreatorMsgLostItem = KyHash::Compute("SpawnPickupItem.RequestSpawnLostItem");
constexpr uint32_t kCreatorMsgFort = KyHash::Compute("GetBonusFortPosition");
constexpr uint32_t kCreatorMsgTriggerDrop = KyHash::Compute("CTriggerDropEvent");
constexpr uint32_t kCreatorMsgLevelStartLoot = KyHash::Compute("SpawnLevelStartLoot");
constexpr uint32_t kCreatorMsgLevelStart = KyHash::Compute("LevelStart");
constexpr uint32_t kCreatorMsgFailItems = KyHash::Compute("SpawnFailItems");
constexpr uint32_t kCreatorMsgLostCurrency = KyHash::Compute("SpawnLostCurrency");
constexpr uint32_t kCreatorMsgFailCurrency = KyHash::Compute("SpawnFailCurrency");

constexpr const char* kCreatorDebugMessages[] = {
    "DebugSpawnPickup",       "DebugSpawnIntel", "DebugSpawnSpecialLoot", "DebugSpawnPowerup",
    "DebugSpawnLevelShop",    "DebugSpawnHeart", "DebugSpawnCoinPickup",  "DebugSpawnJuicePickup",
    "DebugSpawnMothershipCoinPickup"};
// Their ids, hashed once when compiling: the creator hears every "PostTick"
// and removal, and asks this first.
constexpr auto kCreatorDebugMessageIds = [] {
    std::array<uint32_t, std::size(kCreatorDebugMessages)> ids{};
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = KyHash::Compute(kCreatorDebugMessages[i]);
    return ids;
}();

// The 29 messages the creator hears, in subscription order.
constexpr const char* kCreatorSubscriptions[] = {
    "RequestRemoveObjectiveEntity",
    "RequestRemoveEntity",
    "InformEnemyDeath",
    "InformEndCurrentObjective",
    "InformDestructibleDeath",
    "SpawnLevelStartLoot",
    "DebugSpawnPickup",
    "DebugSpawnIntel",
    "DebugSpawnSpecialLoot",
    "DebugSpawnPowerup",
    "DebugSpawnLevelShop",
    "DebugSpawnHeart",
    "DebugSpawnCoinPickup",
    "DebugSpawnJuicePickup",
    "DebugSpawnMothershipCoinPickup",
    "PostTick",
    "RequestSpawnEntityImmediate",
    "RequestSpawnEntityDeferred",
    "ApplyLevelModifier",
    "AllIntelPapersGathered",
    "Character.InformRewardCreated",
    "SpawnPickupItem.RequestExtractItems",
    "SpawnPickupItem.RequestSpawnLostItem",
    "GetBonusFortPosition",
    "CTriggerDropEvent",
    "LevelStart",
    "SpawnFailItems",
    "SpawnLostCurrency",
    "SpawnFailCurrency"};

// These are compared with a modifier's statId in OnApplyLevelModifier, not with message ids.
constexpr uint32_t kModifierDropSpecialItem = KyHash::Compute("dropspecialitem");
constexpr uint32_t kModifierDisablePickupChance = KyHash::Compute("disablepickupchance");
constexpr uint32_t kModifierDropXCoin = KyHash::Compute("dropxcoin");
constexpr uint32_t kModifierHeartChance = KyHash::Compute("deltaobjectiveheartpickupchancescale");

bool CreatorIsDebugMessage(uint32_t id)
{
    for (const uint32_t debugId : kCreatorDebugMessageIds)
        if (debugId == id)
            return true;
    return false;
}
}  // namespace

namespace KyEntityCreatorLocal
{
float UnitDraw() { return KyRandNumManager::GetInstance()->RandUnit(); }

float PercentDraw() { return UnitDraw() * 100.0f; }

// Draws a whole number from min to max, both included. Negative bounds are raised to 0 and a max
// below min is raised to min, so (-1, -1) gives 0 and (5, 2) gives 5. For (2, 5) there are four
// values, and a raw draw of 10 gives 2 + 10 % 4 = 4.
int32_t CountDraw(int32_t min, int32_t max)
{
    const int32_t lo = min > 0 ? min : 0;
    const int32_t hi = max > lo ? max : lo;
    const uint32_t n = uint32_t(hi - lo + 1);
    // A single possible value returns without a draw, so the shared random sequence does not
    // advance.
    if (n <= 1)
        return lo;
    return lo + int32_t(KyRandNumManager::GetInstance()->Draw() % n);
}

const KyDropRateDataManager* DropRates()
{
    // Through the game manager while it runs, else the design data directly.
    if (IKyGameFlow* game = IKyGameFlow::Peek())
        if (const KyDropRateDataManager* rates = game->GetDropRateDataManager())
            return rates;
    // This is also reached when the game is running but has no drop rates yet. The result can be
    // null, so callers have to check it.
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return design != nullptr ? design->GetDropRateDataManager() : nullptr;
}

// Credits the heart to the current users with default item data; no pickup entity is created.
void AwardHeartDirectly() { KyGameUserProfileUtils::AddCollectedHeartToCurrentUsers(KyPickupItemData()); }

// A new id is created on every call, so two items built with the same level and event can still be
// told apart. The fields not set here keep their defaults.
KyPickupItemData NewLootData(uint32_t performanceLevel, int32_t event)
{
    KyPickupItemData data;
    data.m_perfLevel = performanceLevel;
    data.m_uuid.Create();
    data.m_event = event;
    return data;
}
}  // namespace KyEntityCreatorLocal

KY_DEFINE_TYPE_RECORD(KyEntityCreatorComponent, KyComponentBase::GetStaticType())

KyEntityCreatorComponent::KyEntityCreatorComponent(int32_t priority)
    : KyComponentBase(priority), m_deferredSpawns(new KyDeferredSpawnQueue()), m_geometry(PhysicsGeometry())
{
}

KyEntityCreatorComponent::~KyEntityCreatorComponent() = default;

KyComponentBase* KyEntityCreatorComponent::Create() { return new (std::nothrow) KyEntityCreatorComponent(); }

// No creator field is copied here. PostInitialize fetches the managers and resets the event
// counters and the pickup and coin modifiers.
KyComponentBase* KyEntityCreatorComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyEntityCreatorComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    // The managers are looked up once and kept. Those reached through the design data or the game
    // flow are not assigned when their source is absent, which is why CurrentPerformanceLevel
    // tests its pointer before use.
    m_userManager = KyGameServices::Get().m_userManager;
    if (KyGameDesignData* design = KyGameDesignData::PeekInstance())
        m_lootManager = design->GetLootManager();
    if (IKyGameFlow* game = IKyGameFlow::Peek())
        m_performance = game->GetGamePerformance();
    for (int32_t& counter : m_eventCounters)
        counter = 0;
    // The host's profile decides for the whole group; the post-mission
    // lockbox level always has its coins.
    m_mothershipCoinsEnabled =
        KyGameUserProfileUtils::IsHostMothershipCoinsEnabled() || KyLevelUtils::GetLevelType() == 5;
    // The suppression count and the chance scale belong together and are reset as a pair: a count
    // of 0 goes with a scale of 1.
    m_pickupsDisabledCount = 0;
    m_dropChanceScale = 1.0f;
    m_coinBonusPercent = 0;
    // RemoveEntity walks the same list to unsubscribe, so a new message needs its name there as
    // well as a branch in HandleMessage.
    for (const char* name : kCreatorSubscriptions)
        KyPickupUtils::Subscribe(*this, KyHash::Compute(name), true);
}

void KyEntityCreatorComponent::RemoveEntity()
{
    for (const char* name : kCreatorSubscriptions)
        KyPickupUtils::Subscribe(*this, KyHash::Compute(name), false);
    KyComponentBase::RemoveEntity();
}

bool KyEntityCreatorComponent::IsHostHere() const
{
    return KyGameEntityUtils::IsHost();
}

uint32_t KyEntityCreatorComponent::CurrentPerformanceLevel() const
{
    // Without performance tracking the level is 0.
    return m_performance != nullptr ? m_performance->GetPerformanceLevel() : 0u;
}

int32_t KyEntityCreatorComponent::CharacterDepth() const
{
    return KyPickupUtils::GetCharacterDepth();
}

uint32_t KyEntityCreatorComponent::GetPendingSpawnCount() const
{
    return uint32_t(m_deferredSpawns->GetPendingCount());
}

size_t KyEntityCreatorComponent::GetPendingRemovalCount() const
{
    // The lock is taken even for a size, because HandleMessage can be appending to the same list.
    KyScopedLock lock(m_lock);
    return m_pendingRemovals.size();
}

// Carries out the work queued since the last call: first the requested removals, then the deferred
// spawns.
void KyEntityCreatorComponent::OnPostTick()
{
    std::vector<KyEntityHandle> removals;
    {
        // The list is swapped out under the lock and worked through after its release. A removal
        // requested while entities are being destroyed lands in the emptied list and waits for the
        // next call, instead of changing the vector during the loop.
        KyScopedLock lock(m_lock);
        removals.swap(m_pendingRemovals);
    }
    // Handles are resolved now and not when they were queued, so an entity that has gone or died
    // in the meantime is skipped.
    for (const KyEntityHandle& handle : removals)
        if (KyEntity* entity = handle.Get(); entity != nullptr && entity->IsAlive())
            entity->Destroy();
    m_deferredSpawns->Process();
}

// Scales a coin count by the bonus percentage and rounds to the nearest whole number. A bonus of
// 25 on 10 coins gives 1.25 * 10 + 0.5 = 13, and a bonus of 10 on 7 coins gives 8.2, cut to 8.
// Counts of 0 or less come back unchanged.
int32_t KyEntityCreatorComponent::ApplyCoinBonus(int32_t n) const
{
    if (m_coinBonusPercent == 0 || n <= 0)
        return n;
    const float value = std::trunc((float(m_coinBonusPercent) / 100.0f + 1.0f) * float(n) + 0.5f);
    // A bonus below -100 would turn the count negative, so it stops at 0: -150 on 10 coins gives
    // -4 before this test.
    return value < 0.0f ? 0 : int32_t(value);
}

// Stores what a level modifier changes for later drops. The type selects the parameter that
// counts: text and integer for the special item, the integer for the coin bonus, the float for the
// heart chance. Heart deltas add up, and taking a modifier back subtracts the same value, so
// several can overlap.
void KyEntityCreatorComponent::OnApplyLevelModifier(uint32_t type, const char* text, int32_t intValue,
                                                    float floatValue, bool applied)
{
    if (type == kModifierDropSpecialItem)
    {
        const std::string kind = text != nullptr ? text : "";
        // The text becomes a kind number: "hat" is 0, "gun" is 1 and "boost" is 3. Other text, or
        // none, gives -1.
        m_specialItemKind = kind == "gun" ? 1 : (kind == "hat" ? 0 : (kind == "boost" ? 3 : -1));
        m_specialItemValue = intValue;
    }
    else if (type == kModifierDisablePickupChance)
    {
        // Suppression is counted and not switched, so overlapping modifiers work: after two are
        // applied and one is taken back the count is 1 and the scale stays 0. Only when the count
        // returns to 0 does the scale go back to 1.
        m_pickupsDisabledCount = int8_t(m_pickupsDisabledCount + (applied ? 1 : -1));
        m_dropChanceScale = m_pickupsDisabledCount > 0 ? 0.0f : 1.0f;
    }
    else if (type == kModifierDropXCoin)
        m_coinBonusPercent = intValue;
    else if (type == kModifierHeartChance)
        m_heartChanceDelta += applied ? floatValue : -floatValue;
}

// Matches the id against one branch after another and passes unknown ids to the base class. Many
// branches answer handled even when the payload is missing, in which case they simply do nothing.
// What the argument and the result slot hold differs by message, and the result slot often carries
// input.
int32_t KyEntityCreatorComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kCreatorMsgEnemyDeath)
    {
        if (const auto* data = message.GetPointerArgument<KyInformEnemyDeathMessage::tEnemyDeathData>())
            OnEnemyDeath(data->victim, data->killer);
        return kMsgResultHandled;
    }
    if (id == kCreatorMsgEndObjective)
    {
        if (const auto* data = message.GetPointerArgument<KyInformEndObjectiveMessageData>())
            OnEndObjective(*data);
        return kMsgResultHandled;
    }
    if (id == kCreatorMsgDestructible)
    {
        CreateDropsForEvent(kDropEventKillDestructible, 1.0f, true, message.GetArgument<KyEntityHandle>());
        return kMsgResultHandled;
    }
    // Debug messages stop here as not handled and do not reach the base class.
    if (CreatorIsDebugMessage(id))
        return kMsgResultNotHandled;
    if (id == kCreatorMsgRemoveObjective || id == kCreatorMsgRemove)
    {
        // The entity is only queued here and stays alive until OnPostTick, so whoever is handling
        // it when the request arrives can finish.
        KyScopedLock lock(m_lock);
        m_pendingRemovals.push_back(message.GetArgument<KyEntityHandle>());
        return kMsgResultHandled;
    }
    if (id == kCreatorMsgPostTick)
    {
        OnPostTick();
        return kMsgResultHandled;
    }
    if (id == kCreatorMsgSpawnDeferred)
    {
        // Deferred spawns are accepted on the host alone; elsewhere the message is left unhandled
        // and its flag untouched.
        if (!IsHostHere())
            return kMsgResultNotHandled;
        const int32_t result = m_deferredSpawns->HandleRequest(message);
        // The flag is set whatever the queue answered, while the return value still carries that
        // answer.
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return result;
    }
    if (id == kCreatorMsgSpawnImmediate)
        return KyEntityCreatorLocal::OnSpawnImmediate(*this, message);
    if (id == kCreatorMsgModifier)
    {
        // The result slot is an input here: true when the modifier is being applied, false when it
        // is taken back.
        if (const KyLevelModifier* modifier = message.GetPointerArgument<KyLevelModifier>())
            OnApplyLevelModifier(modifier->statId, modifier->paramText.CStr(), modifier->paramValue.i,
                                 modifier->paramValue.f, message.GetResult<bool>());
        return kMsgResultHandled;
    }
    if (id == kCreatorMsgAllIntel)
    {
        CreateFaxMachineItem();
        return kMsgResultHandled;
    }
    if (id == kCreatorMsgRewardCreated)
    {
        // The reward type travels as the argument and the number created in the result slot. Types
        // other than these three are not counted.
        const int32_t type = message.GetArgument<KyRewardData::eRewardType>();
        const int32_t count = int32_t(message.GetResult<unsigned int>());
        if (type == KyRewardData::kTypeCoin)
            m_createdCoins += count;
        else if (type == KyRewardData::kTypeLoot)
            m_createdItems += count;
        else if (type == KyRewardData::kTypeSpecialLoot)
            m_createdSpecialItems += count;
        return kMsgResultHandled;
    }
    if (id == kCreatorMsgExtract)
    {
        if (!IsHostHere())
            return kMsgResultNotHandled;
        const KySpawnPickupItemMessage::tExtractItemInfo info = KySpawnPickupItemMessage::GetExtractItemInfo(message);
        // These pointers refer to the strings inside the local info, which has to outlive the call
        // below. The loop must therefore go on binding by reference, since a copy of each string
        // would be gone after its pass.
        std::vector<const char*> boosts;
        for (const KyStringFixed<64>& boost : info.missionBoosts)
            boosts.push_back(boost.CStr());
        OnRequestExtractItems(info.position, info.mothershipCoinCount, info.heart, info.specialLoot, boosts);
        return kMsgResultHandled;
    }
    if (id == kCreatorMsgLostItem)
    {
        const KySpawnPickupItemMessage::tLostItemInfo* info = KySpawnPickupItemMessage::GetLostItemInfo(message);
        // Unlike an extraction request, this one is answered as handled on every machine, though
        // only the host creates the item.
        if (info != nullptr && IsHostHere())
            CreateLostItem(info->player, info->position, CharacterDepth(), info->special, &info->itemId);
        return kMsgResultHandled;
    }
    if (id == kCreatorMsgFort)
    {
        // The flag is set before the pointers are checked, so a request without input or output
        // data also counts as handled.
        message.SetFlag(KyEntityMessage::kFlagHandled);
        const auto* in = message.GetPointerArgument<KyFortPositionInData>();
        // The result slot holds a pointer to the caller's own structure, and the position found is
        // written straight into it.
        auto* out = message.GetResult<KyFortPositionOutData*>();
        if (in != nullptr && out != nullptr)
            *out = SearchForBonusFortSpawnPosition(*in);
        return kMsgResultHandled;
    }
    if (id == kCreatorMsgTriggerDrop)
    {
        if (const auto* data = message.GetPointerArgument<KyTriggerDropEventMessageDefs::TriggerDropEventData>())
            OnTriggerDropEvent(data->source, data->dropType, data->amountFactor, data->honourPickupSuppression);
        return kMsgResultHandled;
    }
    if (id == kCreatorMsgLevelStartLoot)
    {
        // The event number comes in the result slot and the entity as the argument, with the same
        // factor of 1 as for a destroyed object.
        CreateDropsForEvent(message.GetResult<int32_t>(), 1.0f, true, message.GetArgument<KyEntityHandle>());
        return kMsgResultHandled;
    }
    if (id == kCreatorMsgLevelStart)
    {
        OnLevelStart();
        return kMsgResultHandled;
    }
    if (id == kCreatorMsgFailItems)
    {
        SpawnFailItems();
        return kMsgResultHandled;
    }
    if (id == kCreatorMsgFailCurrency)
    {
        SpawnFailCurrency();
        return kMsgResultHandled;
    }
    if (id == kCreatorMsgLostCurrency)
    {
        // The amount is the argument and the result slot points to the position. Testing for more
        // than 0 matters because of the unsigned cast: -1 would turn into 4294967295.
        const int32_t amount = message.GetArgument<int32_t>();
        if (const Math::KyVector2* at = message.GetResult<const Math::KyVector2*>(); at != nullptr && amount > 0)
            CreateCurrencyPickups(uint32_t(amount), *at, CharacterDepth(), true);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// --- Creation -------------------------------------------------------------

KyEntity* KyEntityCreatorComponent::CreateAndReplicate(const Math::KyVector2& position, int32_t depth,
                                                       const char* templateName, const Math::KyVector2* impulse,
                                                       const KyPickupItemData* data)
{
    // Builds the entity locally, finishes its setup and only then replicates it. The velocity and
    // the item data have to be in place before the last step, so that replication starts from a
    // complete entity.
    const float at[2] = {position.x, position.y};
    KyEntity* entity =
        KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(at, depth, templateName, 1, true, KyAnyValue());
    if (entity == nullptr)
        return nullptr;
    // Both the impulse and the data are optional. With a null impulse the entity keeps whatever
    // velocity its own components gave it.
    if (impulse != nullptr)
        if (KyComponentCollision* collision = entity->GetComponent<KyComponentCollision>())
            collision->SetLinearVelocity(*impulse);
    if (data != nullptr)
        KyPickupItemDataMessage::SetData(entity->GetHandle(), *data);
    // Position, depth and template name must be the ones used for the local creation, or the
    // copies would not match it.
    KyGameEntityUtils::ReplicateLocalEntity(entity, at, depth, templateName, 1);
    return entity;
}

KyEntity* KyEntityCreatorComponent::CreateCoinPickup(const Math::KyVector2& position, int32_t depth)
{
    KyEntity* entity = CreateAndReplicate(position, depth, "coinpickup", nullptr, nullptr);
    // The reward is announced only once the entity exists, so a failed creation does not raise the
    // coin count.
    if (entity != nullptr)
        KyRewardMessage::InformRewardCreated(KyRewardData::kTypeCoin, 1);
    return entity;
}

void KyEntityCreatorComponent::CreateCoinPickups(int32_t count, const Math::KyVector2& position, int32_t depth)
{
    // The host test sits here and not in CreateCoinPickup, so code that calls that method directly
    // has to make sure of it first. A count of 0 or less creates nothing.
    if (!IsHostHere())
        return;
    for (int32_t i = 0; i < count; ++i)
        CreateCoinPickup(position, depth);
}

KyEntity* KyEntityCreatorComponent::CreateLootPickupItem(const Math::KyVector2& position, int32_t depth,
                                                         const KyPickupItemData& data)
{
    // The draws are stored in two statements because C++ does not fix the order in which
    // constructor arguments in parentheses are evaluated. Draws of 0.5 and 0.2 give x = 0.5 * 10 -
    // 5 = 0 and y = 0.2 * -5 - 10 = -11.
    const float r1 = KyEntityCreatorLocal::UnitDraw();
    const float r2 = KyEntityCreatorLocal::UnitDraw();
    const Math::KyVector2 impulse(r1 * 10.0f - 5.0f, r2 * -5.0f - 10.0f);
    // The item is placed at a depth one below the one given.
    return CreateAndReplicate(position, depth - 1, "pickup", &impulse, &data);
}

KyEntity* KyEntityCreatorComponent::CreateHeartPickup(const Math::KyVector2& position, int32_t depth,
                                                      const KyPickupItemData& data)
{
    // Only the sideways part is random, between -5 and 5; a draw of 0.75 gives (1.5 - 1) * 5 =
    // 2.5.
    const Math::KyVector2 impulse((KyEntityCreatorLocal::UnitDraw() * 2.0f - 1.0f) * 5.0f, -10.0f);
    return CreateAndReplicate(position, depth, "heartpickup", &impulse, &data);
}

// Follows the steps of CreateAndReplicate by hand, because the kind, the tiers and the id are set
// on the component itself and that has to happen between creation and replication.
KyEntity* KyEntityCreatorComponent::CreateSpecialItem(const Math::KyVector2& position, int32_t depth, int32_t kind,
                                                      int32_t tier1, int32_t tier2)
{
    const Math::KyVector2 impulse((KyEntityCreatorLocal::UnitDraw() * 2.0f - 1.0f) * 5.0f, -10.0f);
    const float at[2] = {position.x, position.y};
    KyEntity* entity =
        KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(at, depth, "specialitem", 1, true, KyAnyValue());
    if (entity == nullptr)
        return nullptr;
    if (KyComponentCollision* collision = entity->GetComponent<KyComponentCollision>())
        collision->SetLinearVelocity(impulse);
    if (KySpecialItemPickupComponent* special = entity->GetComponent<KySpecialItemPickupComponent>())
    {
        special->SetKind(kind);
        special->SetTier1(tier1);
        special->SetTier2(tier2);
        // Each item gets its own id, even when kind and tiers are equal.
        KyUuid uuid;
        uuid.Create();
        special->SetUuid(uuid);
        // The reward counts only if the special item component was found, but the entity is
        // replicated and returned either way.
        KyRewardMessage::InformRewardCreated(KyRewardData::kTypeSpecialLoot, 1);
    }
    KyGameEntityUtils::ReplicateLocalEntity(entity, at, depth, "specialitem", 1);
    return entity;
}

KyEntity* KyEntityCreatorComponent::CreatePowerupItem(const Math::KyVector2& position, int32_t depth,
                                                      uint32_t powerupId)
{
    // The velocity is fixed and has no sideways part, so this method takes no random draw.
    const Math::KyVector2 impulse(0.0f, -10.0f);
    const float at[2] = {position.x, position.y};
    KyEntity* entity =
        KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(at, depth - 1, "powerup", 1, true, KyAnyValue());
    if (entity == nullptr)
        return nullptr;
    if (KyComponentCollision* collision = entity->GetComponent<KyComponentCollision>())
        collision->SetLinearVelocity(impulse);
    // The powerup is chosen before replication, for the same reason as the item data in
    // CreateAndReplicate.
    if (KyPowerupItemComponent* item = entity->GetComponent<KyPowerupItemComponent>())
        item->SetPowerup(powerupId);
    // The reduced depth has to be repeated here to agree with the local creation above.
    KyGameEntityUtils::ReplicateLocalEntity(entity, at, depth - 1, "powerup", 1);
    return entity;
}

KyEntity* KyEntityCreatorComponent::CreateCoinGenerator(const KyCoinGeneratorData& record)
{
    if (!IsHostHere())
        return nullptr;
    // The generator entity itself sits at the origin with depth 0.
    const float at[2] = {0.0f, 0.0f};
    KyEntity* entity =
        KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(at, 0, "coingenerator", 1, true, KyAnyValue());
    if (entity == nullptr)
        return nullptr;
    if (KyCoinGeneratorComponent* generator = entity->GetComponent<KyCoinGeneratorComponent>())
    {
        // The record supplies the ranges, and Start draws the actual count and duration from them.
        // It runs before replication, so the run is already set up when the entity goes out to the
        // other machines.
        KyCoinGeneratorComponent::Defaults defaults;
        defaults.minCount = record.countMin;
        defaults.maxCount = record.countMax;
        defaults.minDuration = record.durationMin;
        defaults.maxDuration = record.durationMax;
        generator->Start(defaults);
    }
    KyGameEntityUtils::ReplicateLocalEntity(entity, at, 0, "coingenerator", 1);
    return entity;
}

KyEntity* KyEntityCreatorComponent::CreateMothershipCoinPickupItem(const Math::KyVector2& position, int32_t depth,
                                                                   const KyPickupItemData& data, const char* name)
{
    // The flag was settled in PostInitialize and is not looked up again here. Callers must expect
    // null when these coins are disabled, just as when a creation fails.
    if (!m_mothershipCoinsEnabled)
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyEntityCreatorComponent::CreateMothershipCoinPickupItem",
              "Mothership coin pickup item was not created because mothership coins were not enabled for the node "
              "map of the first host user when the level started on this peer");
        return nullptr;
    }
    return CreateAndReplicate(position, depth, name, nullptr, &data);
}
