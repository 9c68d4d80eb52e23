#include "game/actors/fbi/KyFbiVanComponents.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/fbi/KyFbi_local.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyEnemyCharacterSpawnInfo.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/online/KySoundMessage.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyLevelQueries.h"
#include "game/components/KyTunableUtils.h"

KY_DEFINE_TYPE_RECORD(KyFbiVanAiComponent, KyComponentBase::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyFbiVanStateMachineComponent, KyComponentBase::GetStaticType())

using Van = KyFbiVanStateMachineComponent;

namespace
{
namespace VanMsg
{
constexpr uint32_t RequestEnableDespawn = KyHash::Compute("RequestEnableDespawn");
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t RequestDespawn = KyHash::Compute("RequestDespawn");
constexpr uint32_t SetSpawnInfo = KyHash::Compute("SetSpawnInfo");
constexpr uint32_t IsEnemyObjectiveRelated = KyHash::Compute("IsEnemyObjectiveRelated");
constexpr uint32_t DespawnDueToDistance = KyHash::Compute("RequestDespawnDueToDistance");
constexpr uint32_t DespawnDueToDeath = KyHash::Compute("RequestDespawnDueToDeath");
constexpr uint32_t DespawnDueToCustom = KyHash::Compute("RequestDespawnDueToCustom");
constexpr uint32_t ControlSpawn = KyHash::Compute("EnemyControlSpawn");
constexpr uint32_t SetNonAuthoritativePrediction = KyHash::Compute("SetNonAuthoritativePrediction");
constexpr uint32_t InformHurt = KyHash::Compute("Damage.InformHurt");
constexpr uint32_t InformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t InformTeleport = KyHash::Compute("InformTeleport");
constexpr uint32_t ApplyStatModifier = KyHash::Compute("ApplyStatModifier");
constexpr uint32_t EnemyRemoved = KyHash::Compute("EnemyRemoved");
constexpr uint32_t InformTriggered = KyHash::Compute("InformTriggeredRequestedSpawnRule");
constexpr uint32_t SetSpawnParent = KyHash::Compute("SetSpawnParentEntityMessage");
constexpr uint32_t IsSpawningAllowed = KyHash::Compute("AiDirector.IsSpawningAllowed");
constexpr uint32_t TriggerRule = KyHash::Compute("RequestTriggerEnemySpawnRule");
constexpr uint32_t InformSpawnerDeath = KyHash::Compute("InformSpawnerEntityDeath");
constexpr uint32_t DespawnDistance = KyHash::Compute("DespawnDistance");
}  // namespace VanMsg

constexpr uint32_t kVanSpawnAllowedFlags = 2;
constexpr const char* kVanDefaultRule = "vanguys";
constexpr int32_t kVanPhysicalVolume = 0;
constexpr int32_t kVanHitVolume = 1;

std::vector<Van::RegistryEntry>& VanRegistry()
{
    static std::vector<Van::RegistryEntry> registry;
    return registry;
}

KyEntity* VanResolve(const KyEntityHandle& handle) { return handle.IsValid() ? handle.Get() : nullptr; }

void VanWriteF32(uint8_t* out, size_t& at, float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out[at++] = uint8_t(bits >> shift);
}

float VanReadF32(const uint8_t* data, size_t at)
{
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i)
        bits |= uint32_t(data[at + i]) << (8 * i);
    return std::bit_cast<float>(bits);
}

float VanWrapX(float x)
{
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    return range != nullptr ? KyMathUtils::WrapRange(x, range) : x;
}
}  // namespace

// --- the states ---------------------------------------------------------------------------

class Van::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(Van& owner) : m_owner(owner) {}
    virtual void PostTick(float dt) { (void)dt; }

protected:
    Van& m_owner;
    KyEntity* Entity() const { return VanResolve(m_owner.GetEntityHandle()); }
    // The van's graphic; null without an entity or a graphic.
    KyGraphicComponent* Graphic() const
    {
        const KyEntity* entity = Entity();
        return entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    }
    void SetBody(bool active, bool gravity, bool stepSync, bool suppressGravity) const
    {
        KyComponentCollision* collision = m_owner.GetCollision();
        if (collision == nullptr)
            return;
        collision->GetInterface().SetBodyActive(active);
        collision->m_gravityEnabled = gravity && !suppressGravity;
        collision->SetStepSyncEnabled(stepSync);
        collision->UpdateGravityScale();
    }
    void MoveBody() const
    {
        const KyEntity* entity = Entity();
        if (KyComponentCollision* collision = m_owner.GetCollision(); collision != nullptr && entity != nullptr)
            collision->SetBodyPosition(Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y));
    }
    void Mask(int32_t kind, uint16_t bits, bool set) const
    {
        if (KyComponentCollision* collision = m_owner.GetCollision())
            collision->GetInterface().SetVolumeMaskBits(kind, bits, set);
    }
};

// "spawnIn": the van rises one unit out of the road in a second.
class Van::StateSpawnIn final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        if (KyGraphicComponent* graphic = Graphic())
            graphic->StopAnim();
        SetBody(false, false, false, false);
        Mask(kVanHitVolume, 0x40, false);
        m_startY = Entity() != nullptr ? Entity()->GetPosition().y : 0.0f;
        m_elapsed = 0.0f;
    }
    void Tick(float dt) override
    {
        KyEntity* entity = Entity();
        if (entity == nullptr)
            return;
        m_elapsed += dt;
        if (m_elapsed >= 1.0f)
        {
            entity->SetPosition(entity->GetPosition().x, m_startY - 1.0f);
            MoveBody();
            KyStateMachineUtils::GotoState(m_owner.GetStateStack(), "spawnDriveOnRoad");
            return;
        }
        entity->SetPosition(entity->GetPosition().x, m_startY - m_elapsed);
    }
    float m_startY = 0.0f;
    float m_elapsed = 0.0f;
};

// "spawnDriveOnRoad": drives left along the road to the drive-off point.
class Van::StateDriveOnRoad final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        m_owner.DrivePose();
        SetBody(true, true, true, true);
        Mask(kVanPhysicalVolume, 0x800, true);
        Mask(kVanPhysicalVolume, 0x1, false);
        if (KyComponentCollision* collision = m_owner.GetCollision())
            collision->SetMoveVelocity(Math::KyVector2(-m_owner.GetDriveSpeed(), 0.0f));
        KySoundPlayHandle engine;
        KySoundMessage::RequestPlaySound(engine, m_owner.GetEntityHandle(), m_owner.GetEntityHandle(), "sb_van_engine",
                                         true, false, false);
    }
    void Tick(float dt) override
    {
        (void)dt;
        KyEntity* entity = Entity();
        if (entity == nullptr)
            return;
        const Point3& off = *m_owner.GetDriveOffPoint();
        // The van is no walking character: it is carried along the road at
        // its drive speed, body and all.
        entity->SetPosition(entity->GetPosition().x - m_owner.GetDriveSpeed() * dt, entity->GetPosition().y);
        MoveBody();
        if (off.x - entity->GetPosition().x >= 0.0f)
        {
            if (KyComponentCollision* collision = m_owner.GetCollision())
                collision->SetMoveVelocity(Math::KyVector2());
            entity->SetPosition(off.x, off.y - 1.0f);
            KyStateMachineUtils::GotoState(m_owner.GetStateStack(), "moveToPlaySpace");
        }
    }
};

// "moveToPlaySpace": leaves the road on an eased arc to its parking place.
class Van::StateMoveToPlaySpace final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        m_owner.DrivePose();
        SetBody(false, false, false, false);
        const KyEntity* entity = Entity();
        m_start = entity != nullptr ? Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y)
                                    : Math::KyVector2();
        m_elapsed = 0.0f;
        m_landed = false;
        m_initialised = false;
    }
    void Tick(float dt) override
    {
        KyEntity* entity = Entity();
        if (entity == nullptr)
            return;
        if (!m_initialised)
        {
            // Waits where it stands until it knows where to park.
            const Point3* point = m_owner.GetPlaySpacePoint();
            if (point == nullptr)
                return;
            m_target = Math::KyVector2(point->x, point->y);
            const float dx = m_target.x - m_start.x;
            const float dy = m_target.y - m_start.y;
            m_duration = std::sqrt(dx * dx + dy * dy) / std::max(0.001f, m_owner.GetDriveSpeed());
            m_initialised = true;
        }
        m_elapsed += dt;
        if (m_elapsed >= m_duration)
        {
            entity->SetPosition(m_target.x, m_target.y);
            KyStateMachineUtils::GotoState(m_owner.GetStateStack(), "idle");
            return;
        }
        const float f = std::sin(m_elapsed / m_duration * 3.14159265f / 2.0f);
        const float x = m_start.x + (m_target.x - m_start.x) * f;
        const float y = m_start.y + (m_target.y - m_start.y) * std::min(1.0f, 1.25f * f);
        entity->SetPosition(x, y);
        if (std::fabs(m_target.y - y) <= 1.15f)
        {
            MoveBody();
            if (!m_landed)
            {
                SetBody(true, false, false, false);
                Mask(kVanHitVolume, 0x40, true);
                m_landed = true;
            }
        }
    }
    Math::KyVector2 m_target;
    Math::KyVector2 m_start;
    bool m_initialised = false;
    bool m_landed = false;
    float m_elapsed = 0.0f;
    float m_duration = 0.0f;
};

// "idle": parked; shows its damage and asks for agents while fewer than
// three of its own are about.
class Van::StateIdle final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        if (KyGraphicComponent* graphic = Graphic())
        {
            graphic->PlayAnim("idle", false);
            if (KyMovieClipObject* clip = graphic->GetClip())
                clip->GetChildByName("car").Play();
        }
        Mask(kVanPhysicalVolume, 0x800, false);
        Mask(kVanPhysicalVolume, 0x1, true);
        Mask(kVanHitVolume, 0x40, true);
        MoveBody();
        SetBody(true, true, true, false);
        if (const Point3* point = m_owner.GetPlaySpacePoint())
        {
            const KyComponentCollision* collision = m_owner.GetCollision();
            m_owner.RequestDepth(int32_t(point->z) + (collision != nullptr ? collision->GetZOffset() : 0));
        }
        m_spawnTimer = m_owner.GetSpawnCooldown();
        KySoundPlayHandle door;
        KySoundMessage::RequestPlaySound(door, m_owner.GetEntityHandle(), m_owner.GetEntityHandle(), "sb_van_door", true,
                                         false, false);
    }
    void Tick(float dt) override
    {
        float health = 0.0f;
        float maximum = 1.0f;
        KyDamageMessage::QueryHealth(m_owner.GetEntityHandle(), m_owner.GetEntityHandle(), health, maximum);
        if (const KyGraphicComponent* graphic = Graphic())
            if (KyMovieClipObject* clip = graphic->GetClip())
            {
                KyMovieClipRef chassis = clip->GetChildByName("car").GetChild("chassis");
                if (chassis.IsValid())
                    chassis.GotoFrame(uint16_t(ChassisFrame(health, maximum, chassis.GetTotalFrames())), false);
            }
        if (int32_t(m_owner.GetRiderCount()) >= kRiderLimit)
            return;
        m_spawnTimer -= dt;
        if (m_spawnTimer <= 0.0f)
        {
            m_owner.RequestSpawn();
            m_spawnTimer = m_owner.GetSpawnCooldown();
        }
    }
    float m_spawnTimer = 0.0f;
};

// "death": out of the registry, parts thrown once, then despawned.
class Van::StateDeath final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        m_partsThrown = false;
        m_owner.UnregisterActiveVan();
        SetBody(false, false, false, false);
    }
    void PostTick(float dt) override
    {
        (void)dt;
        if (m_partsThrown)
            return;
        KyParticleMessageDefs::SpawnEffect(m_owner.GetEntityHandle(), KyStringFixed<64>("steel_parts_van"),
                                           "KyFbiVanStateMachineComponent::StateDeath::PostTick");
        m_partsThrown = true;
    }
    void Tick(float dt) override
    {
        (void)dt;
        if (m_owner.GetEntityHandle().IsValid() && m_partsThrown)
        {
            KyEntityMessage despawn(VanMsg::DespawnDueToDeath);
            m_owner.SendMsgToEntity(despawn);
        }
    }
    bool m_partsThrown = false;
};

// --- AI ---------------------------------------------------------------------------------

KyComponentBase* KyFbiVanAiComponent::Create() { return new (std::nothrow) KyFbiVanAiComponent(); }

KyComponentBase* KyFbiVanAiComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyFbiVanAiComponent::PostInitialize()
{
    KyEntityMessage spawn(VanMsg::ControlSpawn);
    spawn.SetArgument(KyStringFixed<64>("spawn"));
    SendMsgToEntity(spawn);
    KyEntityMessage prediction(VanMsg::SetNonAuthoritativePrediction);
    prediction.SetArgument(true);
    prediction.SetResult(true);
    SendMsgToEntity(prediction);
}

void KyFbiVanAiComponent::Tick(float dt)
{
    (void)dt;
    if (!m_despawnEnabled)
        return;
    if (m_despawnDistance < 0.0f)
        KyTunableUtils::GetScalar(m_owner, VanMsg::DespawnDistance, 30.0f, m_despawnDistance);
    if (!KyGameEntityUtils::ForceDismountIfFarFromGroup(m_owner, m_despawnDistance))
        return;
    KyEntityMessage despawn(KyHealthUtils::IsAlive(m_owner) ? VanMsg::DespawnDueToDistance : VanMsg::DespawnDueToDeath);
    SendMsgToEntity(despawn);
}

int32_t KyFbiVanAiComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == VanMsg::RequestEnableDespawn)
    {
        m_despawnEnabled = message.GetArgument<bool>();
        return kMsgResultHandled;
    }
    if (id == VanMsg::PostTick)
        return kMsgResultNotHandled;
    if (id == VanMsg::RequestDespawn)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        KyEntityMessage despawn(VanMsg::DespawnDueToCustom);
        SendMsgToEntity(despawn);
        return kMsgResultHandled;
    }
    if (id == VanMsg::SetSpawnInfo)
    {
        if (const auto* info = message.GetPointerArgument<KyEnemyCharacterSpawnInfo>())
            m_objectiveRelated = info->objectiveRelated;
        return kMsgResultHandled;
    }
    if (id == VanMsg::IsEnemyObjectiveRelated)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return m_objectiveRelated ? kMsgResultHandled : 0;
    }
    return KyComponentBase::HandleMessage(message);
}

// --- state machine ----------------------------------------------------------------------

Van::KyFbiVanStateMachineComponent(int32_t priority)
    : KyComponentBase(priority), m_states(std::make_unique<KyStateStack>())
{
}

Van::~KyFbiVanStateMachineComponent() = default;

KyComponentBase* Van::Create() { return new (std::nothrow) KyFbiVanStateMachineComponent(); }

KyComponentBase* Van::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        const auto* from = static_cast<const Van*>(source);
        auto* to = static_cast<Van*>(copy);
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
    const tinyxml2::XMLElement* spawnables = element->FirstChildElement("spawnables");
    if (spawnables == nullptr)
        return true;
    m_spawnables.clear();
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
        if (!std::isfinite(entry.weight) || entry.weight < 0.0f)
            entry.weight = 0.0f;
        entry.spawnRule = rule->GetText() != nullptr ? rule->GetText() : "";
        m_spawnables.push_back(entry);
    }
    return !m_spawnables.empty();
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
    return stats != nullptr ? stats->GetSpeed(KyMovementStatsComponent::kRun) : 1.0f;
}

const char* Van::GetTopStateName() const { return m_states->GetTopStateName(); }

void Van::DrivePose()
{
    const KyEntity* entity = VanResolve(m_owner);
    auto* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    if (graphic == nullptr)
        return;
    graphic->PlayAnim("driving", false);
    if (KyMovieClipObject* clip = graphic->GetClip())
        clip->GetChildByName("car").Play();
}

int32_t Van::ChassisFrame(float health, float maximum, int32_t frames)
{
    if (!(maximum > 0.0f) || !std::isfinite(health) || frames < 1)
        return 1;
    const float damage = std::clamp(1.0f - health / maximum, 0.0f, 1.0f);
    return int32_t(damage * float(frames - 1) + 1.0f);
}

KyStringFixed<64> Van::ChooseSpawnRule() const
{
    if (m_spawnables.empty())
        return KyStringFixed<64>(kVanDefaultRule);
    float total = 0.0f;
    for (const KyWeightedSpawnRule& entry : m_spawnables)
        total += entry.weight;
    float r = total > 0.0f ? total * KyRandNumManager::GetInstance()->RandUnit() : 0.0f;
    for (const KyWeightedSpawnRule& entry : m_spawnables)
    {
        r -= entry.weight;
        if (r <= 0.0f)
            return entry.spawnRule;
    }
    return m_spawnables.back().spawnRule;
}

void Van::BuildStates()
{
    if (m_states->FindState("idle") != nullptr)
        return;
    m_states->AddState("spawnIn", new StateSpawnIn(*this));
    m_states->AddState("spawnDriveOnRoad", new StateDriveOnRoad(*this));
    m_states->AddState("moveToPlaySpace", new StateMoveToPlaySpace(*this));
    m_states->AddState("idle", new StateIdle(*this));
    m_states->AddState("death", new StateDeath(*this));
}

void Van::PostInitialize()
{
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
    for (const char* name : {"spawnIn", "spawnDriveOnRoad", "moveToPlaySpace", "idle", "death"})
        m_states->RemoveState(name);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
    {
        entities->UnSubscribeToMsg(m_owner, VanMsg::PostTick);
        entities->UnSubscribeToMsg(m_owner, VanMsg::EnemyRemoved);
    }
    m_subscribed = false;
    UnregisterActiveVan();
    KyComponentBase::RemoveEntity();
}

void Van::Tick(float dt)
{
    m_lastDt = dt;
    m_states->Update(dt);
    m_hurtFlash = KyStateMachineUtils::UpdateHurtFlash(m_owner, m_hurtFlash, kHurtFlashFallPerSecond, dt);
    UpdateNetwork();
}

int32_t Van::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == VanMsg::InformHurt)
    {
        m_hurtFlash = kHurtFlashStart;
        return kMsgResultHandled;
    }
    if (id == VanMsg::InformDeath)
    {
        m_states->ChangeState("death", 0.0f, true);
        // The riders still coming out are caught in the blast.
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage inform(VanMsg::InformSpawnerDeath);
            inform.SetArgument(m_owner);
            inform.SetResult(message.GetArgument<KyEntityHandle>());
            entities->SendMsgToSubscribers(inform);
        }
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
        m_pendingDepth = (entity != nullptr ? entity->GetDepth() : 0) + (collision != nullptr ? collision->GetZOffset() : 0);
        m_depthPending = true;
        // A van placed where it stands ("stationary") parks at once.
        const bool parked = info != nullptr && info->spawnMethod == KyStringFixed<64>("stationary");
        m_states->ChangeState(parked ? "idle" : "spawnIn", 0.0f, true);
        return kMsgResultHandled;
    }
    if (id == VanMsg::EnemyRemoved)
    {
        const KyEntityHandle removed = message.GetArgument<KyEntityHandle>();
        const size_t before = m_riders.size();
        m_riders.erase(std::remove_if(m_riders.begin(), m_riders.end(),
                                      [&](const KyEntityHandle& h) { return h.GetIndex() == removed.GetIndex(); }),
                       m_riders.end());
        return m_riders.size() != before ? kMsgResultHandled : 0;
    }
    if (id == VanMsg::InformTriggered)
    {
        const auto* spawned = message.GetPointerArgument<std::vector<KyEntityHandle>>();
        if (spawned == nullptr)
            return kMsgResultHandled;
        for (const KyEntityHandle& handle : *spawned)
        {
            m_riders.push_back(handle);
            if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            {
                KyEntityMessage parent(VanMsg::SetSpawnParent);
                parent.SetArgument(m_owner);
                entities->SendMsg(handle, parent);
            }
            KyLog(kLogStatus, g_logChannelDefault, "KyFbiVanStateMachineComponent::HandleMessage",
                  "van %d delivered agent %d", m_owner.GetNetworkId(), handle.GetNetworkId());
        }
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

void Van::SendSpawnRequest()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    const KyEntity* entity = VanResolve(m_owner);
    if (entities == nullptr || entity == nullptr)
        return;
    bool allowed = true;
    KyEntityMessage query(VanMsg::IsSpawningAllowed);
    query.SetArgument<bool*>(&allowed);
    query.SetResult<uint32_t>(kVanSpawnAllowedFlags);
    entities->SendMsgToSubscribers(query);
    if (!allowed)
        return;
    KyAiDirectorComponent::RequestSpawnInfo request;
    request.ruleName = ChooseSpawnRule();
    request.positionX = entity->GetPosition().x;
    request.positionY = entity->GetPosition().y;
    request.requester = m_owner;
    request.depth = entity->GetDepth() - 1;  // the agents come out behind the van
    request.count = 0;
    request.palette = "none";
    request.positionMode = 1;
    request.carriesItem = false;
    request.flagB = false;
    request.keepEntry = true;
    request.flagA = false;
    request.last = false;
    KyEntityMessage trigger(VanMsg::TriggerRule);
    trigger.SetArgument<const KyAiDirectorComponent::RequestSpawnInfo*>(&request);
    trigger.SetResult(false);
    entities->SendMsgToSubscribers(trigger);
}

int32_t Van::HandlePostTick(float dt, bool paused)
{
    if (paused)
        return kMsgResultNotHandled;
    if (m_spawnRequested)
    {
        SendSpawnRequest();
        m_spawnRequested = false;
    }
    if (auto* top = static_cast<StateBase*>(m_states->GetTopState()))
        top->PostTick(dt);
    if (m_depthPending)
    {
        if (KyEntity* entity = VanResolve(m_owner))
            entity->SetDepth(m_pendingDepth);
        m_depthPending = false;
    }
    return kMsgResultHandled;
}

// --- registry ---------------------------------------------------------------------------

KyEntityHandle Van::GetFirstActiveVan()
{
    const std::vector<RegistryEntry>& registry = VanRegistry();
    return registry.empty() ? KyEntityHandle() : registry.front().van;
}

bool Van::IsNearActiveVan(const Math::KyVector2& point)
{
    constexpr float kNear = kNearVanDistance * kNearVanDistance;
    return std::any_of(VanRegistry().begin(), VanRegistry().end(), [&](const RegistryEntry& entry) {
        const float dx = entry.point.x - point.x;
        const float dy = entry.point.y - point.y;
        return dx * dx + dy * dy <= kNear;
    });
}

const std::vector<Van::RegistryEntry>& Van::GetActiveVans() { return VanRegistry(); }

void Van::ClearVanRegistry() { VanRegistry().clear(); }

void Van::RegisterActiveVan(const Point3& point)
{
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
    if (data[0] == kEventPlaySpacePoint && size >= 13)
    {
        const Point3 point{VanReadF32(data, 1), VanReadF32(data, 5), VanReadF32(data, 9)};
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
    if (channel == nullptr || entity == nullptr)
        return;
    const int32_t authority = int32_t(entity->GetAuthorityState());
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
        m_lastPolledFrame = channel->GetPlaybackFrame();
    }
    m_playSpaceDirty = false;
    m_driveOffDirty = false;
}
