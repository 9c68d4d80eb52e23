// The FBI's ground van that drives in and parks: its AI, its state machine,
// the register of the vans about and what its owner sends the other peers of
// it. Its states are in KyFbiVanComponents_states.cpp; the sky van's body and
// pilot and the mini mech each have a source of their own beside this one.
#include "game/actors/fbi/KyFbiVanComponents_local.h"

// Runs a van that drives in, parks and brings agents, as two components that talk through entity
// messages. The AI starts the spawn and, while despawning is enabled, reports a van too far from
// the group. The state machine changes state on spawn and death messages, lists the agents
// delivered to it and asks for more by a weighted rule. Parking points go into one register shared
// by the vans. Registering also marks the point for UpdateNetwork, which sends it from one side
// and replays it on the other through ApplyNetworkEvent.
KY_DEFINE_TYPE_RECORD(KyFbiVanAiComponent, KyComponentBase::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyFbiVanStateMachineComponent, KyComponentBase::GetStaticType())

using Van = KyFbiVanStateMachineComponent;
using namespace KyFbiVanLocal;

namespace
{
constexpr uint32_t kVanSpawnAllowedFlags = 2;
constexpr const char* kVanDefaultRule = "vanguys";

// The list is made on first use and lives as long as the program. Vans are appended as they
// register, so its order is the order of registering.
std::vector<Van::RegistryEntry>& VanRegistry()
{
    static std::vector<Van::RegistryEntry> registry;
    return registry;
}

// Brings x back into the level's range. Without a range x is returned unchanged.
float VanWrapX(float x)
{
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    return range != nullptr ? KyMathUtils::WrapRange(x, range) : x;
}
}  // namespace

namespace KyFbiVanLocal
{
// Takes the base class and sends both messages to the entity the component sits on, so it isn't
// tied to one AI type. The spawn command goes first, then the switch for prediction.
void VanAiStartSpawn(KyComponentBase& ai)
{
    KyEntityMessage spawn(VanMsg::ControlSpawn);
    spawn.SetArgument(KyStringFixed<64>("spawn"));
    ai.SendMsgToEntity(spawn);
    KyEntityMessage prediction(VanMsg::SetNonAuthoritativePrediction);
    prediction.SetArgument(true);
    prediction.SetResult(true);
    ai.SendMsgToEntity(prediction);
}

// The return value says whether the message was dealt with; result is what the caller should then
// return. The two differ: for a van outside the objective the question is answered, so this
// returns true, with a result of 0 for "no". On false the caller has to ignore result, which was
// already set to handled.
bool VanAiCommonMessage(KyEntityMessage& message, bool& despawnEnabled, bool& objectiveRelated, int32_t& result)
{
    const uint32_t id = message.GetId();
    result = kMsgResultHandled;
    if (id == VanMsg::RequestEnableDespawn)
    {
        despawnEnabled = message.GetArgument<bool>();
        return true;
    }
    if (id == VanMsg::SetSpawnInfo)
    {
        if (const auto* info = message.GetPointerArgument<KyEnemyCharacterSpawnInfo>())
            objectiveRelated = info->objectiveRelated;
        return true;
    }
    if (id == VanMsg::IsEnemyObjectiveRelated)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        result = objectiveRelated ? kMsgResultHandled : 0;
        return true;
    }
    return false;
}
}  // namespace KyFbiVanLocal

// --- AI ---------------------------------------------------------------------------------

KyComponentBase* KyFbiVanAiComponent::Create() { return new (std::nothrow) KyFbiVanAiComponent(); }

KyComponentBase* KyFbiVanAiComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyFbiVanAiComponent::PostInitialize() { VanAiStartSpawn(*this); }

void KyFbiVanAiComponent::Tick(float dt)
{
    (void)dt;
    if (!m_despawnEnabled)
        return;
    // A negative distance means it hasn't been read yet. It is looked up here on first need, with
    // 30 as the default, and kept for later ticks.
    if (m_despawnDistance < 0.0f)
        KyTunableUtils::GetScalar(m_owner, VanMsg::DespawnDistance, 30.0f, m_despawnDistance);
    if (!KyGameEntityUtils::ForceDismountIfFarFromGroup(m_owner, m_despawnDistance))
        return;
    // The AI doesn't remove the van itself; it tells its own entity why the van should go. A dead
    // van out of range is reported as a death, not as a loss by distance.
    KyEntityMessage despawn(KyHealthUtils::IsAlive(m_owner) ? VanMsg::DespawnDueToDistance : VanMsg::DespawnDueToDeath);
    SendMsgToEntity(despawn);
}

int32_t KyFbiVanAiComponent::HandleMessage(KyEntityMessage& message)
{
    int32_t result = kMsgResultNotHandled;
    // The shared messages come first, and their result is used only when the helper says the
    // message was one of its own.
    if (VanAiCommonMessage(message, m_despawnEnabled, m_objectiveRelated, result))
        return result;
    const uint32_t id = message.GetId();
    // Ends here without reaching the base class; the state machine component does the van's
    // post-tick work.
    if (id == VanMsg::PostTick)
        return kMsgResultNotHandled;
    if (id == VanMsg::RequestDespawn)
    {
        // A request from outside is turned into the custom despawn message to the van's own
        // entity, the same route the distance check in Tick takes.
        message.SetFlag(KyEntityMessage::kFlagHandled);
        KyEntityMessage despawn(VanMsg::DespawnDueToCustom);
        SendMsgToEntity(despawn);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// --- state machine ----------------------------------------------------------------------

Van::KyFbiVanStateMachineComponent(int32_t priority)
    : KyComponentBase(priority), m_states(std::make_unique<KyStateStack>()), m_riders(RiderLists::Take(kRiderRoom))
{
}

// The riders' list was taken from a pool in the constructor and is handed back here by move, so
// its storage can serve another van.
Van::~KyFbiVanStateMachineComponent() { RiderLists::Give(std::move(m_riders)); }

KyComponentBase* Van::Create() { return new (std::nothrow) KyFbiVanStateMachineComponent(); }

KyComponentBase* Van::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        const auto* from = static_cast<const Van*>(source);
        auto* to = static_cast<Van*>(copy);
        // The copy shares the rule list with its source instead of duplicating it. That works
        // because reading new rules swaps in a new list and doesn't edit the shared one.
        to->m_spawnCooldown = from->m_spawnCooldown;
        to->m_spawnables = from->m_spawnables;
    }
    return copy;
}

bool Van::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return true;
    KyComponentBase::ReadXml(element);
    if (const tinyxml2::XMLElement* cooldown = element->FirstChildElement("spawncooldown"))
        KySerialize::FromXML(cooldown, m_spawnCooldown);
    // False comes back only when a "spawnables" block is there but yields no entry. Without the
    // block the rules stay as they are and the read succeeds.
    return ReadSpawnables(element, m_spawnables);
}

bool Van::ReadSpawnables(const tinyxml2::XMLElement* element, std::vector<KyWeightedSpawnRule>& out)
{
    const tinyxml2::XMLElement* spawnables = element != nullptr ? element->FirstChildElement("spawnables") : nullptr;
    if (spawnables == nullptr)
        return true;
    // The block replaces earlier entries; it doesn't add to them. An entry lacking its weight or
    // rule is logged and skipped, and a single good entry is enough for success.
    out.clear();
    for (const tinyxml2::XMLElement* spawn = spawnables->FirstChildElement("spawn"); spawn != nullptr;
         spawn = spawn->NextSiblingElement("spawn"))
    {
        const tinyxml2::XMLElement* weight = spawn->FirstChildElement("weight");
        const tinyxml2::XMLElement* rule = spawn->FirstChildElement("spawnrule");
        if (weight == nullptr || rule == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML", "Failed to find tag %s",
                  weight == nullptr ? "weight" : "spawnrule");
            continue;
        }
        KyWeightedSpawnRule entry;
        KySerialize::FromXML(weight, entry.weight);
        // ChooseSpawnRule adds the weights up and counts down through them. One NaN would spoil
        // the total, and a negative weight would push the countdown the wrong way, so both become
        // 0.
        if (!std::isfinite(entry.weight) || entry.weight < 0.0f)
            entry.weight = 0.0f;
        entry.spawnRule = rule->GetText() != nullptr ? rule->GetText() : "";
        out.push_back(entry);
    }
    return !out.empty();
}

bool Van::ReadSpawnables(const tinyxml2::XMLElement* element, KySharedSpawnRules& rules)
{
    if (element == nullptr || element->FirstChildElement("spawnables") == nullptr)
        return true;
    // Filled apart and then swapped in, so vans sharing the old list keep it. The swap happens
    // even when nothing usable was read; the empty list then makes ChooseSpawnRule fall back to
    // the default rule.
    auto read = std::make_shared<std::vector<KyWeightedSpawnRule>>();
    const bool complete = ReadSpawnables(element, *read);
    rules = std::move(read);
    return complete;
}

const std::vector<KyWeightedSpawnRule>& Van::RulesOf(const KySharedSpawnRules& rules)
{
    // A static empty list lets the function return a reference even when no rules were ever read.
    static const std::vector<KyWeightedSpawnRule> s_none;
    return rules != nullptr ? *rules : s_none;
}

KyComponentCollision* Van::GetCollision() const
{
    const KyEntity* entity = VanResolve(m_owner);
    return entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
}

float Van::GetDriveSpeed() const
{
    const KyEntity* entity = VanResolve(m_owner);
    const auto* stats = entity != nullptr ? entity->GetComponent<KyMovementStatsComponent>() : nullptr;
    // Without an entity or movement stats the van still gets a speed of 1, so it doesn't stand
    // still on its way in.
    return stats != nullptr ? stats->GetSpeed(KyMovementStatsComponent::kRun) : 1.0f;
}

const char* Van::GetTopStateName() const { return m_states->GetTopStateName(); }

void Van::DrivePose()
{
    const KyEntity* entity = VanResolve(m_owner);
    auto* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    if (graphic == nullptr)
        return;
    // The animation is started before the clip is fetched, since "car" is looked up inside that
    // clip and has to be set playing on its own.
    graphic->PlayAnim("driving", false);
    if (KyMovieClipObject* clip = graphic->GetClip())
        clip->GetChildByName("car").Play();
}

int32_t Van::ChassisFrame(float health, float maximum, int32_t frames)
{
    // Written as a negation so that a NaN maximum is caught along with zero and negative ones;
    // frame 1 is the answer for all of them.
    if (!(maximum > 0.0f) || !std::isfinite(health) || frames < 1)
        return 1;
    // Frames count from 1, and the fraction is cut off. With 5 frames, health 50 of 100 is damage
    // 0.5, so 0.5 * 4 + 1 gives frame 3; full health gives 1 and zero health 5. The clamp keeps
    // health above the maximum at frame 1.
    const float damage = std::clamp(1.0f - health / maximum, 0.0f, 1.0f);
    return int32_t(damage * float(frames - 1) + 1.0f);
}

KyStringFixed<64> Van::ChooseSpawnRule() const { return ChooseSpawnRule(RulesOf(m_spawnables)); }

KyStringFixed<64> Van::ChooseSpawnRule(const std::vector<KyWeightedSpawnRule>& spawnables)
{
    if (spawnables.empty())
        return KyStringFixed<64>(kVanDefaultRule);
    float total = 0.0f;
    for (const KyWeightedSpawnRule& entry : spawnables)
        total += entry.weight;
    // Picks in proportion to weight. With weights 1 and 3 the total is 4; a draw of 0.5 starts r
    // at 2, the first entry leaves 1 and the second takes it below zero and is chosen. If all
    // weights are 0, r starts at 0 and the first entry wins.
    float r = total > 0.0f ? total * KyRandNumManager::GetInstance()->RandUnit() : 0.0f;
    for (const KyWeightedSpawnRule& entry : spawnables)
    {
        r -= entry.weight;
        if (r <= 0.0f)
            return entry.spawnRule;
    }
    // Reached when rounding leaves r slightly above zero after the last subtraction.
    return spawnables.back().spawnRule;
}

void Van::PostInitialize()
{
    // The flag keeps a second call from subscribing twice and tells RemoveEntity whether there is
    // anything to undo.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && !m_subscribed)
    {
        entities->SubscribeToMsg(m_owner, VanMsg::PostTick);
        entities->SubscribeToMsg(m_owner, VanMsg::EnemyRemoved);
        m_subscribed = true;
    }
    BuildStates();
}

void Van::RemoveEntity()
{
    // States are taken out by name, so one added under another name has to be listed here as well.
    // This comes before the base class's removal, while the component is still in place on its
    // entity.
    for (const char* name : {"spawnIn", "spawnDriveOnRoad", "moveToPlaySpace", "idle", "death"})
        m_states->RemoveState(name);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
    {
        entities->UnSubscribeToMsg(m_owner, VanMsg::PostTick);
        entities->UnSubscribeToMsg(m_owner, VanMsg::EnemyRemoved);
    }
    m_subscribed = false;
    // Without this the register would keep naming a van that is gone, and IsNearActiveVan would go
    // on finding its parking point.
    UnregisterActiveVan();
    KyComponentBase::RemoveEntity();
}

void Van::Tick(float dt)
{
    m_lastDt = dt;
    m_states->Update(dt);
    m_hurtFlash = KyStateMachineUtils::UpdateHurtFlash(m_owner, m_hurtFlash, kHurtFlashFallPerSecond, dt);
    // Comes after the states, so a parking or drive-off point set in this update is sent in the
    // same tick.
    UpdateNetwork();
}

int32_t Van::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == VanMsg::InformHurt)
    {
        // A new hit sets the flash back to its start value, however far Tick has let the last one
        // fade.
        m_hurtFlash = kHurtFlashStart;
        return kMsgResultHandled;
    }
    if (id == VanMsg::InformDeath)
    {
        m_states->ChangeState("death", 0.0f, true);
        const KyEntityHandle killer = message.GetArgument<KyEntityHandle>();
        FireBlast(killer);
        // The riders still coming out are caught in the blast.
        InformSpawnerDeath(m_owner, killer);
        return kMsgResultHandled;
    }
    if (id == VanMsg::PostTick)
        return HandlePostTick(message.GetArgument<float>(), message.GetResult<bool>());
    if (id == VanMsg::InformTeleport || id == VanMsg::ApplyStatModifier)
        return kMsgResultHandled;
    if (id == VanMsg::SetSpawnInfo)
    {
        const auto* info = message.GetPointerArgument<KyEnemyCharacterSpawnInfo>();
        const KyEntity* entity = VanResolve(m_owner);
        const KyComponentCollision* collision = GetCollision();
        // The depth is the entity's own plus the collision's z offset: 10 and 2 give 12. It is
        // only noted here, with a flag beside it, before the state changes. A missing part counts
        // as 0.
        m_pendingDepth = (entity != nullptr ? entity->GetDepth() : 0) + (collision != nullptr ? collision->GetZOffset() : 0);
        m_depthPending = true;
        // A van placed where it stands ("stationary") parks at once.
        const bool parked = info != nullptr && info->spawnMethod == KyStringFixed<64>("stationary");
        m_states->ChangeState(parked ? "idle" : "spawnIn", 0.0f, true);
        return kMsgResultHandled;
    }
    // Tried after the van's own messages. The result can be 0 here too, when an enemy was removed
    // that this van didn't carry.
    if (int32_t result = 0; HandleRiderMessage(m_owner, m_riders, message, result))
        return result;
    return KyComponentBase::HandleMessage(message);
}

KY_DEFINE_HANDLED_MESSAGES(KyFbiVanStateMachineComponent, VanMsg::InformHurt, VanMsg::InformDeath, VanMsg::PostTick,
                           VanMsg::InformTeleport, VanMsg::ApplyStatModifier, VanMsg::SetSpawnInfo,
                           KY_FBI_VAN_RIDER_MESSAGES)

KyEntityHandle Van::FireBlast(const KyEntityHandle& killer)
{
    const KyEntity* entity = VanResolve(m_owner);
    // The library's own record: a copy would copy its lists at every blast.
    const KyGrenadeData* grenade = KyArmoryUtils::FindGrenadeData(KyHash(kBlastGrenade));
    // Only the side with authority over the van throws, so the blast isn't thrown once per peer.
    // An invalid handle tells the caller that nothing was thrown.
    if (entity == nullptr || !KyStateMachineUtils::OwnerHasLocalAuthority(*this) || grenade == nullptr)
        return KyEntityHandle();
    const uint16_t category = grenade->projectile.overrideAttackFlag != 0 ? grenade->projectile.overrideAttackFlag
                                                                          : kBlastAttackCategory;
    // The grenade is credited to the killer if that entity still exists, otherwise to the van
    // itself.
    const KyEntityHandle& owner = killer.IsValid() && killer.Get() != nullptr ? killer : m_owner;
    return KyProjectileUtil::ThrowGrenade(KyHash::Compute(kBlastGrenade), category, m_owner, owner,
                                          KyShotRandom::GetStream(m_owner, KyShotRandom::GetStreamMessageId()),
                                          Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y), 0.0f,
                                          false, true);
}

void Van::InformSpawnerDeath(const KyEntityHandle& van, const KyEntityHandle& killer)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage inform(VanMsg::InformSpawnerDeath);
        inform.SetArgument(van);
        inform.SetResult(killer);
        entities->SendMsgToSubscribers(inform);
    }
}

bool Van::HandleRiderMessage(const KyEntityHandle& van, std::vector<KyEntityHandle>& riders, KyEntityMessage& message,
                             int32_t& result)
{
    const uint32_t id = message.GetId();
    if (id == VanMsg::EnemyRemoved)
    {
        // Reports handled only if the removed enemy was on the list. Every entry with its index
        // goes, so a handle delivered twice doesn't linger.
        const KyEntityHandle removed = message.GetArgument<KyEntityHandle>();
        const size_t before = riders.size();
        riders.erase(std::remove_if(riders.begin(), riders.end(),
                                    [&](const KyEntityHandle& h) { return h.GetIndex() == removed.GetIndex(); }),
                     riders.end());
        result = riders.size() != before ? kMsgResultHandled : 0;
        return true;
    }
    if (id != VanMsg::InformTriggered)
        return false;
    result = kMsgResultHandled;
    const auto* spawned = message.GetPointerArgument<std::vector<KyEntityHandle>>();
    if (spawned == nullptr)
        return true;
    for (const KyEntityHandle& handle : *spawned)
    {
        riders.push_back(handle);
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            // Each new agent is told which van brought it, so the link exists on both sides: the
            // van lists the agent and the agent is given its parent.
            KyEntityMessage parent(VanMsg::SetSpawnParent);
            parent.SetArgument(van);
            entities->SendMsg(handle, parent);
        }
        KyLog(kLogStatus, g_logChannelDefault, "KyFbiVanStateMachineComponent::HandleMessage",
              "van %d delivered agent %d", van.GetNetworkId(), handle.GetNetworkId());
    }
    return true;
}

bool Van::TriggerSpawnRule(const KyEntityHandle& van, const KyStringFixed<64>& rule, const Math::KyVector2& at,
                           int32_t depth, bool flagB, bool keepEntry, bool& answer)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return false;
    bool allowed = true;
    KyEntityMessage query(VanMsg::IsSpawningAllowed);
    // The question carries the address of the local flag, and a subscriber refuses by clearing it.
    // With no objection, or no subscriber, spawning goes ahead.
    query.SetArgument<bool*>(&allowed);
    query.SetResult<uint32_t>(kVanSpawnAllowedFlags);
    entities->SendMsgToSubscribers(query);
    if (!allowed)
        return false;
    KyAiDirectorComponent::RequestSpawnInfo request;
    request.ruleName = rule;
    request.positionX = at.x;
    request.positionY = at.y;
    request.requester = van;
    request.depth = depth;
    request.count = 0;
    request.palette = "none";
    request.positionMode = 1;
    request.carriesItem = false;
    request.flagB = flagB;
    request.keepEntry = keepEntry;
    request.flagA = false;
    request.last = false;
    KyEntityMessage trigger(VanMsg::TriggerRule);
    // The request lives on this stack and only its address travels, so a subscriber has to copy
    // whatever it wants to keep after the send.
    trigger.SetArgument<const KyAiDirectorComponent::RequestSpawnInfo*>(&request);
    trigger.SetResult(true);
    entities->SendMsgToSubscribers(trigger);
    // The result was preset to true, so that is the answer if no subscriber changes it. The
    // function's own return value says only that the request was sent; on false, answer is left
    // untouched.
    answer = trigger.GetResult<bool>();
    return true;
}

void Van::SendSpawnRequest()
{
    const KyEntity* entity = VanResolve(m_owner);
    if (entity == nullptr)
        return;
    // The answer is required by the call but not used here. The rule is drawn anew for each
    // request, and a depth one below the van's puts the agents behind it: 5 becomes 4.
    bool answer = false;
    // The agents come out behind the van.
    TriggerSpawnRule(m_owner, ChooseSpawnRule(), Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y),
                     entity->GetDepth() - 1, false, true, answer);
}

// --- registry ---------------------------------------------------------------------------

KyEntityHandle Van::GetFirstActiveVan()
{
    const std::vector<RegistryEntry>& registry = VanRegistry();
    return registry.empty() ? KyEntityHandle() : registry.front().van;
}

bool Van::IsNearActiveVan(const Math::KyVector2& point)
{
    // Squared distances are compared, which spares the square root. Depth plays no part, and a
    // point exactly at the limit counts as near.
    constexpr float kNear = kNearVanDistance * kNearVanDistance;
    return std::any_of(VanRegistry().begin(), VanRegistry().end(), [&](const RegistryEntry& entry) {
        const float dx = entry.point.x - point.x;
        const float dy = entry.point.y - point.y;
        return dx * dx + dy * dy <= kNear;
    });
}

// Hands out the live list, not a copy. Registering or unregistering a van may move its entries, so
// don't do either while walking through it.
const std::vector<Van::RegistryEntry>& Van::GetActiveVans() { return VanRegistry(); }

// Empties the list but not the vans' own m_registered flags. A van that lives on won't register
// again until it has unregistered, which copes with its entry being gone.
void Van::ClearVanRegistry() { VanRegistry().clear(); }

void Van::RegisterActiveVan(const Point3& point)
{
    // The first point counts; later calls change nothing, so a van has at most one entry and its
    // point isn't marked for sending again.
    if (m_registered)
        return;
    VanRegistry().push_back({m_owner, point});
    m_playSpacePoint = point;
    m_registered = true;
    m_playSpaceDirty = true;
}

void Van::SetDriveOffPoint(const Point3& point)
{
    m_driveOffPoint = point;
    // The drive-off point has no depth of its own. The message carries just x and y, so zeroing z
    // keeps both sides equal.
    m_driveOffPoint.z = 0.0f;
    m_driveOffDirty = true;
}

void Van::UnregisterActiveVan()
{
    if (!m_registered)
        return;
    m_registered = false;
    // By the van's own handle: two vans may share a parking point.
    std::vector<RegistryEntry>& registry = VanRegistry();
    const auto own = std::find_if(registry.begin(), registry.end(), [&](const RegistryEntry& entry) {
        return entry.van.GetIndex() == m_owner.GetIndex() && entry.van.GetNetworkId() == m_owner.GetNetworkId();
    });
    if (own != registry.end())
        registry.erase(own);
}

// --- network ----------------------------------------------------------------------------

void Van::ApplyNetworkEvent(void* component, const uint8_t* data, size_t size)
{
    auto* self = static_cast<Van*>(component);
    if (data == nullptr || size < 1)
        return;
    // Byte 0 names the event and four-byte floats follow: three make 1 + 3 * 4 = 13 bytes, two
    // make 9. Shorter messages and other kinds are ignored. These offsets have to match what
    // UpdateNetwork writes.
    if (data[0] == kEventPlaySpacePoint && size >= 13)
    {
        const Point3 point{VanReadF32(data, 1), VanReadF32(data, 5), VanReadF32(data, 9)};
        // A NaN or infinite coordinate would stay in the register and spoil later distance checks,
        // so the whole event is dropped.
        if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z))
            return;
        self->RegisterActiveVan({VanWrapX(point.x), point.y, point.z});
    }
    else if (data[0] == kEventDriveOffPoint && size >= 9)
    {
        const float x = VanReadF32(data, 1);
        const float y = VanReadF32(data, 5);
        if (!std::isfinite(x) || !std::isfinite(y))
            return;
        self->SetDriveOffPoint({VanWrapX(x), y, 0.0f});
    }
}

void Van::UpdateNetwork()
{
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    const KyEntity* entity = VanResolve(m_owner);
    // Without a channel or entity the dirty flags stay set, so a point noted early is sent once
    // both exist.
    if (channel == nullptr || entity == nullptr)
        return;
    const int32_t authority = int32_t(entity->GetAuthorityState());
    // In this state the van takes its points from the network: Replay feeds events to
    // ApplyNetworkEvent and returns the frame to go on from. In the other states the van sends its
    // own.
    if (authority == 2)
        m_lastPolledFrame = KyComponentNetEvents::Replay(*channel, m_owner, uint8_t(GetSerial() & 0xFF),
                                                        m_lastPolledFrame, &ApplyNetworkEvent, this);
    else
    {
        if (m_playSpaceDirty)
        {
            uint8_t body[13] = {kEventPlaySpacePoint};
            size_t at = 1;
            VanWriteF32(body, at, m_playSpacePoint.x);
            VanWriteF32(body, at, m_playSpacePoint.y);
            VanWriteF32(body, at, m_playSpacePoint.z);
            KyStateMachineUtils::SendNetUpdate(*this, body, at);
        }
        if (m_driveOffDirty)
        {
            uint8_t body[9] = {kEventDriveOffPoint};
            size_t at = 1;
            VanWriteF32(body, at, m_driveOffPoint.x);
            VanWriteF32(body, at, m_driveOffPoint.y);
            KyStateMachineUtils::SendNetUpdate(*this, body, at);
        }
        // A sending van keeps up with the playback frame, so if it later turns to replaying it
        // starts from the present and not from old events.
        m_lastPolledFrame = channel->GetPlaybackFrame();
    }
    // Cleared on both sides. Replayed points go through the same setters and raise the same flags,
    // and left standing they would be sent back out if this peer later took the van over.
    m_playSpaceDirty = false;
    m_driveOffDirty = false;
}
