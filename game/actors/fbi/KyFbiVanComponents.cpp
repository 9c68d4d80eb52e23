// The FBI's vans: the ground van that drives in and parks, and the sky van
// that flies over the players (its pilot and its body), with what they share.
#include "game/actors/fbi/KyFbiVanComponents.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>
#include <new>
#include <utility>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySpareVectors.h"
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
#include "engine/core/KyBounds2D.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/entity/messages/KyStatModifierMessage.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/fbi/KyFbiSkyVanAiComponent.h"
#include "game/actors/fbi/KyFbiSkyVanStateMachineComponent.h"
#include "game/actors/fbi/KyFbiStateMachineComponent.h"
#include "game/camera/KyCameraUtils.h"
#include "game/actors/fbi/KyFbiMiniMechStateMachineComponent.h"
#include "engine/anim/KyInputStream.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyVehicleMessage.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/data/KySerialize.h"
#include "engine/entity/gameplay/KyShotRandom.h"
#include "game/data/KyArmoryLookups.h"
#include "game/data/KyGrenadeData.h"

KY_DEFINE_TYPE_RECORD(KyFbiVanAiComponent, KyComponentBase::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyFbiVanStateMachineComponent, KyComponentBase::GetStaticType())

using Van = KyFbiVanStateMachineComponent;

namespace
{
// The riders of vans, which come and go with the waves: a new van takes the
// room of one gone.
using RiderLists = KySpareVectors<KyEntityHandle, 128>;
constexpr size_t kRiderRoom = 8;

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
constexpr uint32_t RotationAngle = KyHash::Compute("RequestRadianRotationAngle");
constexpr uint32_t ZOrderChange = KyHash::Compute("RequestZOrderChange");
constexpr uint32_t Set2DSpeed = KyHash::Compute("Set2DSpeed");
constexpr uint32_t EnableEnemySpawning = KyHash::Compute("EnableEnemySpawning");
constexpr uint32_t SetFacingDirection = KyHash::Compute("SetFacingDirection");
constexpr uint32_t LowerFallGravity = KyHash::Compute("lowerfallgravity");
constexpr uint32_t GetPlayerGroupPosition = KyHash::Compute("AiDirector.GetPlayerGroupPosition");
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

// Both vans' AIs start their entity's controlled spawn and let the peers that
// do not decide for it predict its motion.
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

// The messages both vans' AIs answer alike: the despawn switch, the spawn info
// and whether the van belongs to an objective. False for any other message.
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

void KyFbiVanAiComponent::PostInitialize() { VanAiStartSpawn(*this); }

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
    int32_t result = kMsgResultNotHandled;
    if (VanAiCommonMessage(message, m_despawnEnabled, m_objectiveRelated, result))
        return result;
    const uint32_t id = message.GetId();
    if (id == VanMsg::PostTick)
        return kMsgResultNotHandled;
    if (id == VanMsg::RequestDespawn)
    {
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

Van::~KyFbiVanStateMachineComponent() { RiderLists::Give(std::move(m_riders)); }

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
    return ReadSpawnables(element, m_spawnables);
}

bool Van::ReadSpawnables(const tinyxml2::XMLElement* element, std::vector<KyWeightedSpawnRule>& out)
{
    const tinyxml2::XMLElement* spawnables = element != nullptr ? element->FirstChildElement("spawnables") : nullptr;
    if (spawnables == nullptr)
        return true;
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
    auto read = std::make_shared<std::vector<KyWeightedSpawnRule>>();
    const bool complete = ReadSpawnables(element, *read);
    rules = std::move(read);
    return complete;
}

const std::vector<KyWeightedSpawnRule>& Van::RulesOf(const KySharedSpawnRules& rules)
{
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

KyStringFixed<64> Van::ChooseSpawnRule() const { return ChooseSpawnRule(RulesOf(m_spawnables)); }

KyStringFixed<64> Van::ChooseSpawnRule(const std::vector<KyWeightedSpawnRule>& spawnables)
{
    if (spawnables.empty())
        return KyStringFixed<64>(kVanDefaultRule);
    float total = 0.0f;
    for (const KyWeightedSpawnRule& entry : spawnables)
        total += entry.weight;
    float r = total > 0.0f ? total * KyRandNumManager::GetInstance()->RandUnit() : 0.0f;
    for (const KyWeightedSpawnRule& entry : spawnables)
    {
        r -= entry.weight;
        if (r <= 0.0f)
            return entry.spawnRule;
    }
    return spawnables.back().spawnRule;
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
        m_pendingDepth = (entity != nullptr ? entity->GetDepth() : 0) + (collision != nullptr ? collision->GetZOffset() : 0);
        m_depthPending = true;
        // A van placed where it stands ("stationary") parks at once.
        const bool parked = info != nullptr && info->spawnMethod == KyStringFixed<64>("stationary");
        m_states->ChangeState(parked ? "idle" : "spawnIn", 0.0f, true);
        return kMsgResultHandled;
    }
    if (int32_t result = 0; HandleRiderMessage(m_owner, m_riders, message, result))
        return result;
    return KyComponentBase::HandleMessage(message);
}

KyEntityHandle Van::FireBlast(const KyEntityHandle& killer)
{
    const KyEntity* entity = VanResolve(m_owner);
    // The library's own record: a copy would copy its lists at every blast.
    const KyGrenadeData* grenade = KyArmoryUtils::FindGrenadeData(KyHash(kBlastGrenade));
    if (entity == nullptr || !KyStateMachineUtils::OwnerHasLocalAuthority(*this) || grenade == nullptr)
        return KyEntityHandle();
    const uint16_t category = grenade->projectile.overrideAttackFlag != 0 ? grenade->projectile.overrideAttackFlag
                                                                          : kBlastAttackCategory;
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
    trigger.SetArgument<const KyAiDirectorComponent::RequestSpawnInfo*>(&request);
    trigger.SetResult(true);
    entities->SendMsgToSubscribers(trigger);
    answer = trigger.GetResult<bool>();
    return true;
}

void Van::SendSpawnRequest()
{
    const KyEntity* entity = VanResolve(m_owner);
    if (entity == nullptr)
        return;
    bool answer = false;
    // The agents come out behind the van.
    TriggerSpawnRule(m_owner, ChooseSpawnRule(), Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y),
                     entity->GetDepth() - 1, false, true, answer);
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

// --- the sky van's body -----------------------------------------------------------------

KY_DEFINE_TYPE_RECORD(KyFbiSkyVanStateMachineComponent, KyComponentBase::GetStaticType())

using SkyVan = KyFbiSkyVanStateMachineComponent;

namespace
{
// The layer the van clip is drawn on, and how far in front of the entity.
constexpr int32_t kSkyVanClipLayer = 1;
constexpr int32_t kSkyVanClipDepth = 2;
constexpr int32_t kSkyVanPhysicalVolume = 0;

}  // namespace

// --- the states -------------------------------------------------------------------------------

class SkyVan::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(SkyVan& owner) : m_owner(owner) {}
    virtual void PostTick(float dt) { (void)dt; }

protected:
    SkyVan& m_owner;
    void SetGravity(bool on, bool suppressed) const
    {
        KyComponentCollision* collision = m_owner.GetCollision();
        if (collision == nullptr)
            return;
        collision->m_gravityEnabled = on && !suppressed;
        collision->UpdateGravityScale();
    }
};

// "fly": the van moves at the speed its AI sends, turns towards its tilt,
// and asks for agents every spawn cooldown.
class SkyVan::StateFly final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        m_owner.PlayLabel("idle", false);
        SetGravity(false, true);
        KyDuvevRideMessage::SetStateMachineAllowRide(m_owner.GetEntityHandle(), m_owner.GetEntityHandle(), false);
        m_spawnTimer = m_owner.GetSpawnCooldown();
    }
    void Tick(float dt) override
    {
        if (KyComponentCollision* collision = m_owner.GetCollision())
            collision->SetMoveVelocity(m_owner.GetSpeed());
        m_owner.Tilt(dt);
        if (m_spawnTimer > 0.0f)
            m_spawnTimer -= dt;
        if (m_spawnTimer <= 0.0f)
        {
            m_owner.RequestSpawn();
            m_spawnTimer = m_owner.GetSpawnCooldown();
        }
    }
    float m_spawnTimer = 0.0f;
};

// "death": the van falls; its first ground contact asks for the blast, and
// once the blast is out it is removed.
class SkyVan::StateDeath final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        m_owner.PlayLabel("die", false);
        m_falling = true;
        m_zeroHealthParticleDone = false;
        m_groundParticleDone = false;
        if (KyComponentCollision* collision = m_owner.GetCollision())
        {
            collision->GetInterface().SetBodyActive(true);
            collision->SetStepSyncEnabled(true);
            collision->GetInterface().SetVolumeMaskBits(kSkyVanPhysicalVolume, 0x1, true);
        }
        SetGravity(true, false);
        if (m_owner.GetDeathFallGravity() != 0.0f)
        {
            SetGravity(true, true);
            KyStatModifier modifier;
            modifier.stat = VanMsg::LowerFallGravity;
            modifier.SetFloat(m_owner.GetDeathFallGravity());
            KyStatModifierMessage::Apply(m_owner.GetEntityHandle(), &modifier, true, true);
        }
    }
    void Tick(float dt) override
    {
        if (m_falling)
        {
            m_owner.Tilt(dt);
            const KyComponentCollision* collision = m_owner.GetCollision();
            if (collision == nullptr || collision->GetContacts().m_onGround || collision->GetContacts().m_hadContact)
            {
                m_owner.RequestBlast();
                m_owner.PlayLabel("impact", false);
                m_falling = false;
            }
            return;
        }
        if (m_owner.IsBlastFired() && m_owner.GetEntityHandle().IsValid())
        {
            KyEntityMessage despawn(VanMsg::DespawnDueToDeath);
            m_owner.SendMsgToEntity(despawn);
        }
    }
    void PostTick(float dt) override
    {
        (void)dt;
        if (!m_zeroHealthParticleDone)
        {
            m_zeroHealthParticleDone = true;
            if (!m_owner.GetZeroHealthParticle().IsEmpty())
                KyParticleMessageDefs::SpawnEffect(m_owner.GetEntityHandle(), m_owner.GetZeroHealthParticle(),
                                                   "KyFbiSkyVanStateMachineComponent::StateDeath::PostTick");
        }
        if (!m_falling && !m_groundParticleDone)
        {
            m_groundParticleDone = true;
            if (!m_owner.GetGroundParticle().IsEmpty())
                KyParticleMessageDefs::SpawnEffect(m_owner.GetEntityHandle(), m_owner.GetGroundParticle(),
                                                   "KyFbiSkyVanStateMachineComponent::StateDeath::PostTick");
        }
    }
    bool m_falling = false;
    bool m_zeroHealthParticleDone = false;
    bool m_groundParticleDone = false;
};

// --- the component ----------------------------------------------------------------------------

SkyVan::KyFbiSkyVanStateMachineComponent(int32_t priority)
    : KyComponentBase(priority), m_states(std::make_unique<KyStateStack>()), m_riders(RiderLists::Take(kRiderRoom))
{
}

SkyVan::~KyFbiSkyVanStateMachineComponent()
{
    RiderLists::Give(std::move(m_riders));
    if (m_vanClip.GetId() != 0)
        m_vanClip.RemoveFromParentAndRelease();
}

KyComponentBase* SkyVan::Create() { return new (std::nothrow) KyFbiSkyVanStateMachineComponent(); }

KyComponentBase* SkyVan::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        const auto* from = static_cast<const SkyVan*>(source);
        auto* to = static_cast<SkyVan*>(copy);
        to->m_spawnCooldown = from->m_spawnCooldown;
        to->m_spawnables = from->m_spawnables;
        to->m_spawnSound = from->m_spawnSound;
        to->m_zeroHealthParticle = from->m_zeroHealthParticle;
        to->m_groundParticle = from->m_groundParticle;
        to->m_deathFallGravity = from->m_deathFallGravity;
    }
    return copy;
}

bool SkyVan::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return true;
    KyComponentBase::ReadXml(element);
    KyStateMachineUtils::ReadXmlFloat(element, "spawncooldown", m_spawnCooldown);
    if (!KyFbiVanStateMachineComponent::ReadSpawnables(element, m_spawnables))
        return false;
    KyStateMachineUtils::ReadXmlName(element, "spawnsound", m_spawnSound);
    KyStateMachineUtils::ReadXmlName(element, "zerohpparticle", m_zeroHealthParticle);
    KyStateMachineUtils::ReadXmlName(element, "deathgroundcollideparticle", m_groundParticle);
    KyStateMachineUtils::ReadXmlFloat(element, "deathlowerfallgravity", m_deathFallGravity);
    return true;
}

KyComponentCollision* SkyVan::GetCollision() const
{
    const KyEntity* entity = VanResolve(m_owner);
    return entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
}

const char* SkyVan::GetTopStateName() const { return m_states->GetTopStateName(); }

KyMovieClipObject* SkyVan::GetVanClip() const { return m_vanClip.GetId() != 0 ? m_vanClip.Get() : nullptr; }

void SkyVan::BuildStates()
{
    if (m_states->FindState("fly") != nullptr)
        return;
    m_states->AddState("fly", new StateFly(*this));
    m_states->AddState("death", new StateDeath(*this));
}

void SkyVan::Subscribe(bool on)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || on == m_subscribed)
        return;
    for (const uint32_t id : {VanMsg::PostTick, VanMsg::EnemyRemoved})
        if (on)
            entities->SubscribeToMsg(m_owner, id);
        else
            entities->UnSubscribeToMsg(m_owner, id);
    m_subscribed = on;
}

void SkyVan::PostInitialize()
{
    Subscribe(true);
    BuildStates();
    KyEntity* entity = VanResolve(m_owner);
    if (entity == nullptr)
        return;
    // The body moves at the speed it is given, not by the forces on it.
    if (KyComponentCollision* collision = GetCollision())
    {
        collision->m_characterMotion = true;
        collision->m_gravityEnabled = false;
        collision->UpdateGravityScale();
    }
    if (auto* graphic = entity->GetComponent<KyGraphicComponent>())
        if (KyMovieClipObject* clip = graphic->GetClip())
            clip->GotoAndStop(1, false);
    if (m_vanClip.GetId() != 0)
        return;
    KyMovieClipHandle::NewMovieClip(m_vanClip, kVanClip);
    KyMovieClipObject* van = GetVanClip();
    if (van == nullptr)
        return;
    van->SetVisible(true);
    // It follows the entity's world position: its pixels are drawn in world units.
    van->SetClipFlags(uint8_t(van->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
    van->GotoAndStop(1, false);
    // Without the game's layers (tools, some tests) the van has nowhere to show.
    if (!KyGameEntityUtils::AddNodeToGameLayer(kSkyVanClipLayer, van, entity->GetDepth() + kSkyVanClipDepth))
        m_vanClip.Release();
}

void SkyVan::RemoveEntity()
{
    if (m_vanClip.GetId() != 0)
        m_vanClip.RemoveFromParentAndRelease();
    m_states->RemoveState("fly");
    m_states->RemoveState("death");
    Subscribe(false);
    KyComponentBase::RemoveEntity();
}

void SkyVan::Tick(float dt)
{
    m_lastDt = dt;
    m_states->Update(dt);
    // The flash tints the body; the van clip takes the same tint.
    m_hurtFlash = KyStateMachineUtils::UpdateHurtFlash(m_owner, m_hurtFlash, kHurtFlashFallPerSecond, dt);
    if (KyMovieClipObject* van = GetVanClip())
    {
        KyColorTransform tint;
        tint.m_add[0] = m_hurtFlash;
        tint.m_add[1] = 0.8f * m_hurtFlash;
        tint.m_add[2] = 0.2f * m_hurtFlash;
        van->SetColorTransform(tint);
    }
}

float SkyVan::TiltRate(float angle, float target, float dt)
{
    return KyStateMachineUtils::TurnRate(angle, target, dt, kMaxTiltRate, kTiltDeadZone);
}

void SkyVan::Tilt(float dt) const
{
    KyComponentCollision* collision = GetCollision();
    if (collision == nullptr)
        return;
    collision->SetAngularVelocity(TiltRate(collision->GetAngle(), m_targetRotation, dt));
}

Math::KyVector2 SkyVan::DropPoint(const Math::KyVector2& van, float scaleX)
{
    return Math::KyVector2(van.x + kDropAhead * (scaleX < 0.0f ? -1.0f : 1.0f), van.y + kDropBelow);
}

void SkyVan::PlayLabel(const char* label, bool restart)
{
    if (const KyEntity* entity = VanResolve(m_owner))
        if (auto* graphic = entity->GetComponent<KyGraphicComponent>())
            graphic->PlayAnim(label, restart);
    m_clipLabel = label;
    m_clipLabelChanged = true;
    m_clipLabelRestart = restart;
}

void SkyVan::SetFacing(bool right)
{
    KyEntity* entity = VanResolve(m_owner);
    if (entity == nullptr || (entity->GetScale().x >= 0.0f) == right)
        return;
    entity->SetScale(-entity->GetScale().x, entity->GetScale().y);
    if (KyMovieClipObject* van = GetVanClip())
        van->SetScaleX(entity->GetScale().x);
}

int32_t SkyVan::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == VanMsg::InformHurt)
    {
        m_hurtFlash = kHurtFlashStart;
        return kMsgResultHandled;
    }
    if (id == VanMsg::RotationAngle)
    {
        const float angle = message.GetArgument<float>();
        if (std::isfinite(angle))
            m_targetRotation = angle;
        return kMsgResultHandled;
    }
    if (id == VanMsg::InformDeath)
    {
        // The killer is kept for the blast: the player who brought the van
        // down is credited with what it takes with it.
        m_killer = message.GetArgument<KyEntityHandle>();
        m_states->ChangeState("death", 0.0f, true);
        KyFbiVanStateMachineComponent::InformSpawnerDeath(m_owner, m_killer);
        return kMsgResultHandled;
    }
    if (id == VanMsg::PostTick)
        return HandlePostTick(message.GetArgument<float>(), message.GetResult<bool>());
    if (id == VanMsg::ZOrderChange)
    {
        m_pendingDepth = message.GetArgument<int32_t>();
        m_depthPending = true;
        return kMsgResultHandled;
    }
    if (id == VanMsg::SetSpawnInfo)
    {
        const KyEntity* entity = VanResolve(m_owner);
        const KyComponentCollision* collision = GetCollision();
        m_pendingDepth = (entity != nullptr ? entity->GetDepth() : 0) + (collision != nullptr ? collision->GetZOffset() : 0);
        m_depthPending = true;
        m_states->ChangeState("fly", 0.0f, true);
        return kMsgResultHandled;
    }
    if (int32_t result = 0; KyFbiVanStateMachineComponent::HandleRiderMessage(m_owner, m_riders, message, result))
        return result;
    if (id == VanMsg::Set2DSpeed)
    {
        const Math::KyVector2 speed = message.GetArgument<Math::KyVector2>();
        if (std::isfinite(speed.x) && std::isfinite(speed.y))
            m_speed = speed;
        return kMsgResultHandled;
    }
    if (id == VanMsg::EnableEnemySpawning)
    {
        m_spawningEnabled = message.GetArgument<bool>();
        return kMsgResultHandled;
    }
    if (id == VanMsg::SetFacingDirection)
    {
        SetFacing(message.GetArgument<bool>());
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

void SkyVan::SendSpawnRequest()
{
    const KyEntity* entity = VanResolve(m_owner);
    if (entity == nullptr)
        return;
    const Math::KyVector2 at =
        DropPoint(Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y), entity->GetScale().x);
    bool answer = true;
    // The agents drop out in front of the van.
    const KyStringFixed<64> rule = Van::ChooseSpawnRule(Van::RulesOf(m_spawnables));
    if (!KyFbiVanStateMachineComponent::TriggerSpawnRule(m_owner, rule, at, entity->GetDepth() + 1, true, false, answer))
        return;
    ++m_spawnRequests;
    if (answer && !m_spawnSound.IsEmpty())
    {
        KySoundPlayHandle sound;
        KySoundMessage::RequestPlaySound(sound, m_owner, m_owner, m_spawnSound.CStr(), true, false, false);
    }
}

void SkyVan::FireBlast()
{
    const KyEntity* entity = VanResolve(m_owner);
    if (entity == nullptr || !KyStateMachineUtils::OwnerHasLocalAuthority(*this))
        return;
    const KyEntityHandle& owner = m_killer.IsValid() && m_killer.Get() != nullptr ? m_killer : m_owner;
    KyFbiStateMachineComponent::ThrowGrenadeFrom(m_owner, owner, kBlastGrenade,
                                                 Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y));
}

void SkyVan::FollowVanClip()
{
    KyMovieClipObject* van = GetVanClip();
    KyEntity* entity = VanResolve(m_owner);
    if (van == nullptr || entity == nullptr)
        return;
    entity->UpdateTransform();
    van->SetPosition(entity->GetWorldPosition().x, entity->GetWorldPosition().y);
    van->SetRotation(entity->GetRotation());
    if (m_clipLabelChanged && !m_clipLabel.IsEmpty())
    {
        const uint16_t frame = van->GetFrameNumberFromLabel(m_clipLabel.CStr());
        if (m_clipLabelRestart && frame != 0 && van->GetCurrentFrame() == frame)
            van->GotoAndStop(frame == 1 ? 2 : 1, false);
        van->GotoAndStopLabel(m_clipLabel.CStr(), false);
        m_clipLabelChanged = false;
    }
}

int32_t SkyVan::HandlePostTick(float dt, bool paused)
{
    KyEntity* entity = VanResolve(m_owner);
    if (paused || entity == nullptr)
        return kMsgResultNotHandled;
    if (m_blastRequested && !m_blastFired)
    {
        FireBlast();
        m_blastRequested = false;
        m_blastFired = true;
    }
    // A request made while the AI keeps the doors shut waits for them to open.
    if (m_spawningEnabled && m_spawnRequested)
    {
        SendSpawnRequest();
        m_spawnRequested = false;
    }
    if (m_depthPending)
    {
        entity->SetDepth(m_pendingDepth);
        if (KyMovieClipObject* van = GetVanClip())
            van->SetDepth(m_pendingDepth + kSkyVanClipDepth);
        m_depthPending = false;
    }
    FollowVanClip();
    if (auto* top = static_cast<StateBase*>(m_states->GetTopState()))
        top->PostTick(dt);
    return kMsgResultHandled;
}

// --- the sky van's pilot ------------------------------------------------------------------

KY_DEFINE_TYPE_RECORD(KyFbiSkyVanAiComponent, KyComponentBase::GetStaticType())

using SkyVanAi = KyFbiSkyVanAiComponent;

namespace
{
constexpr double kSkyPi = 3.14159265358979323846;
// The van's body volumes take this mask bit while it may meet the players.
constexpr uint16_t kSkyVanBodyMaskBit = 0x10;

float Radians(float degrees) { return float(double(degrees) * kSkyPi / 180.0); }

// The highest ground below the segment, the van's own body passed over.
bool ProbeGround(const KyEntityHandle& self, const Math::KyVector2& from, const Math::KyVector2& to,
                 Math::KyVector2& point, Math::KyVector2& normal)
{
    const KyEntity* entity = VanResolve(self);
    const auto* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    return KyStateMachineUtils::ProbeHighestGround(from, to, collision != nullptr ? collision->GetInterface().GetBody()
                                                                                  : nullptr,
                                                   point, normal);
}

}  // namespace

KyComponentBase* SkyVanAi::Create() { return new (std::nothrow) KyFbiSkyVanAiComponent(); }

KyComponentBase* SkyVanAi::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

// --- set-up ---------------------------------------------------------------------------------

void SkyVanAi::ReadTuning()
{
    const std::pair<const char*, float*> scalars[] = {
        {"spawninspeed", &m_tuning.spawnInSpeed},
        {"horizontalinrange", &m_tuning.horizontalInRange},
        {"inrangespeed", &m_tuning.inRangeSpeed},
        {"swoopinrotationdegrees", &m_tuning.swoopInRotationDegrees},
        {"flyawayrotationdegrees", &m_tuning.flyAwayRotationDegrees},
        {"flyawaymovementdegrees", &m_tuning.flyAwayMovementDegrees},
        {"minimumhoverheight", &m_tuning.minimumHoverHeight},
        {"flybyhovertime", &m_tuning.flyByHoverTime},
        {"flyawayspeed", &m_tuning.flyAwaySpeed},
        {"flyawaytimetillboost", &m_tuning.flyAwayTimeTillBoost},
        {"flyawayfinalboost", &m_tuning.flyAwayFinalBoost},
        {"offscreenturnarounddist", &m_tuning.offscreenTurnaroundDist},
        {"zoombyspeed", &m_tuning.zoomBySpeed},
        {"targetgrounddistforzoomby", &m_tuning.targetGroundDistForZoomBy},
        {"zoombyminrotationrange", &m_tuning.zoomByMinRotationRange},
        {"zoombymaxrotationrange", &m_tuning.zoomByMaxRotationRange},
    };
    for (const auto& [name, value] : scalars)
        KyStateMachineUtils::ReadTunable(m_owner, name, *value);
    KyStateMachineUtils::ReadTunable(m_owner, "targetzoombyyrange", m_tuning.zoomYRange);
    KyStateMachineUtils::ReadTunable(m_owner, "prezoombydelayrange", m_tuning.zoomDelayRange);
    KyStateMachineUtils::ReadTunable(m_owner, "zoombysound", m_tuning.zoomSound);
}

void SkyVanAi::PostInitialize()
{
    // The AI moves the body itself; the entity does not pull it along.
    if (KyEntity* entity = VanResolve(m_owner))
        entity->SetAutoSyncPosition(false);
    ReadTuning();
    VanAiStartSpawn(*this);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(m_owner, VanMsg::PostTick);
    ChangeAiState(kStateChoose, false);
}

void SkyVanAi::RemoveEntity()
{
    KyArmoryMessage::EndMeleeSweepAttack(m_owner, m_owner);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(m_owner, VanMsg::PostTick);
    KyComponentBase::RemoveEntity();
}

// --- questions --------------------------------------------------------------------------------

bool SkyVanAi::HasAuthority() const { return KyStateMachineUtils::OwnerHasLocalAuthority(*this); }

bool SkyVanAi::IsRemote() const
{
    const KyEntity* entity = VanResolve(m_owner);
    return entity != nullptr && entity->GetAuthorityState() == kEntityAuthorityRemote;
}

Math::KyVector2 SkyVanAi::GetGroupPosition() const
{
    Math::KyVector2 group(0.0f, 0.0f);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage query(VanMsg::GetPlayerGroupPosition);
        query.SetArgument(&group);
        entities->SendMsgToSubscribers(query);
    }
    return group;
}

int32_t SkyVanAi::ChooseEntryState()
{
    const Math::KyVector2 group = GetGroupPosition();
    Math::KyVector2 point;
    Math::KyVector2 normal;
    const bool found = ProbeGround(m_owner, group, Math::KyVector2(group.x, group.y + kGroupProbeDown), point, normal);
    const float height = found ? point.y - group.y : 0.0f;
    return height >= m_tuning.targetGroundDistForZoomBy ? kStateZoomBy : kStateSwoopIn;
}

void SkyVanAi::ProbeForward()
{
    const KyEntity* entity = VanResolve(m_owner);
    if (entity == nullptr)
        return;
    const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
    m_probeEnd = Math::KyVector2(at.x + (m_facingRight ? kProbeAhead : -kProbeAhead), at.y + kProbeDown);
    const float before = m_groundY;
    m_groundY = kNoGround;
    Math::KyVector2 point;
    Math::KyVector2 normal;
    if (!ProbeGround(m_owner, at, m_probeEnd, point, normal))
    {
        m_groundY = before;
        return;
    }
    m_groundY = point.y;
    m_groundDelta = at.y - point.y;
    m_hitPoint = point;
    m_hitNormal = normal;
}

bool SkyVanAi::IsPastScreenEdge() const
{
    KyEntity* entity = VanResolve(m_owner);
    KyBounds2D view;
    if (!HasAuthority() || entity == nullptr || !KyCameraUtils::GetActiveCameraView(view))
        return false;
    const float x = entity->GetWorldPosition().x;
    return m_facingRight ? x - view.m_right >= m_tuning.offscreenTurnaroundDist
                         : view.m_left - x >= m_tuning.offscreenTurnaroundDist;
}

// --- orders to the body --------------------------------------------------------------------------

void SkyVanAi::SendSpeed(const Math::KyVector2& speed)
{
    m_speed = speed;
    KyEntityMessage message(VanMsg::Set2DSpeed);
    message.SetArgument(speed);
    SendMsgToEntity(message);
}

void SkyVanAi::SendRotation(float radians)
{
    KyEntityMessage message(VanMsg::RotationAngle);
    message.SetArgument(radians);
    SendMsgToEntity(message);
}

void SkyVanAi::SendFacing()
{
    KyEntityMessage message(VanMsg::SetFacingDirection);
    message.SetArgument(m_facingRight);
    SendMsgToEntity(message);
}

void SkyVanAi::SendSpawning(bool on)
{
    KyEntityMessage message(VanMsg::EnableEnemySpawning);
    message.SetArgument(on);
    SendMsgToEntity(message);
}

void SkyVanAi::SetBodyMask(bool on)
{
    const KyEntity* entity = VanResolve(m_owner);
    if (auto* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr)
        collision->GetInterface().SetVolumeMaskBits(0, kSkyVanBodyMaskBit, on);
}

void SkyVanAi::Teleport(const Math::KyVector2& at)
{
    if (KyEntity* entity = VanResolve(m_owner))
    {
        entity->Teleport(at, true);
        if (auto* collision = entity->GetComponent<KyComponentCollision>())
            collision->SetBodyPosition(at);
    }
}

// --- the AI states ---------------------------------------------------------------------------

void SkyVanAi::ChangeAiState(int32_t state, bool toggle)
{
    const bool authority = HasAuthority();
    const int32_t old = m_aiState;
    if (old == kStateZoomBy)
        KyArmoryMessage::EndMeleeSweepAttack(m_owner, m_owner);
    const KyEntity* entity = VanResolve(m_owner);
    auto chooseFacing = [&] {
        if (!authority)
            return;
        if (old == kStateChoose)
        {
            KyBounds2D view;
            const float cameraX = KyCameraUtils::GetActiveCameraView(view) ? (view.m_left + view.m_right) * 0.5f : 0.0f;
            m_facingRight = entity != nullptr && cameraX > entity->GetPosition().x;
        }
        else if (toggle)
            m_facingRight = !m_facingRight;
    };
    if (state >= kStateSwoopIn && state <= kStateZoomBy)
        SetBodyMask(true);
    switch (state)
    {
    case kStateSwoopIn:
        SendSpawning(false);
        chooseFacing();
        SendFacing();
        break;
    case kStateHover:
        SendRotation(0.0f);
        SendFacing();
        SendSpeed(Math::KyVector2(0.0f, 0.0f));
        m_inRange = false;
        m_stateTimer = m_tuning.flyByHoverTime;
        break;
    case kStateFlyAway:
        SendSpawning(false);
        SendFacing();
        SendSpeed(Math::KyVector2(0.0f, 0.0f));
        m_stateTimer = m_tuning.flyAwayTimeTillBoost;
        break;
    case kStateZoomBy:
    {
        chooseFacing();
        SendFacing();
        if (authority && entity != nullptr)
        {
            const Math::KyVector2 group = GetGroupPosition();
            m_zoomStart = Math::KyVector2(entity->GetPosition().x,
                                          group.y - m_tuning.zoomYRange.Roll("KyFbiSkyVanAiComponent::ChangeAiState"));
            Teleport(m_zoomStart);
        }
        SendRotation(0.0f);
        m_sweepPending = true;
        m_sweepPoint = m_zoomStart;
        if (authority)
        {
            m_stateTimer = m_tuning.zoomDelayRange.Roll("KyFbiSkyVanAiComponent::ChangeAiState");
            m_zoomRotation = -Radians(KyRandNumManager::GetInstance()->RandRange(m_tuning.zoomByMinRotationRange,
                                                                                  m_tuning.zoomByMaxRotationRange));
        }
        if (!m_tuning.zoomSound.IsEmpty() && m_tuning.zoomSound != KyStringFixed<64>("none"))
        {
            KySoundPlayHandle sound;
            KySoundMessage::RequestPlaySound(sound, m_owner, m_owner, m_tuning.zoomSound.CStr(), true, false, true);
        }
        break;
    }
    default:
        break;
    }
    m_aiState = state;
    if (authority)
        SendStateUpdate();
}

void SkyVanAi::UpdateSwoopIn()
{
    const KyEntity* entity = VanResolve(m_owner);
    if (entity == nullptr)
        return;
    ProbeForward();
    if (-m_groundDelta <= m_tuning.minimumHoverHeight)
    {
        if (HasAuthority())
            ChangeAiState(kStateHover, false);
        return;
    }
    const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
    const Math::KyVector2 group = GetGroupPosition();
    const float a = Radians(m_tuning.swoopInRotationDegrees);
    const float side = m_facingRight ? 1.0f : -1.0f;
    Math::KyVector2 direction(float(std::cos(double(a))) * side, float(std::sin(double(a))));
    // Short of the players by the in-range distance, no lower than the ground.
    const Math::KyVector2 aim(group.x - side * m_tuning.horizontalInRange, std::max(group.y, m_groundY));
    if ((aim.x - at.x) * side > 0.0f)
        direction = Math::KyVector2(aim.x - at.x, aim.y - at.y);
    SendRotation(a * side);
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    if (length > 0.0f)
        SendSpeed(Math::KyVector2(direction.x / length * m_tuning.spawnInSpeed,
                                  direction.y / length * m_tuning.spawnInSpeed));
}

void SkyVanAi::UpdateHover(float dt)
{
    const KyEntity* entity = VanResolve(m_owner);
    if (entity == nullptr)
        return;
    const Math::KyVector2 group = GetGroupPosition();
    if (!m_inRange && std::fabs(entity->GetPosition().x - group.x) <= m_tuning.horizontalInRange)
    {
        SendSpawning(true);
        m_inRange = true;
    }
    // The hover time runs only once the van is over the players.
    if (m_inRange)
        m_stateTimer -= dt;
    if (m_stateTimer <= 0.0f)
    {
        if (HasAuthority())
            ChangeAiState(kStateFlyAway, false);
        return;
    }
    ProbeForward();
    float vx = m_inRange ? m_tuning.inRangeSpeed : m_tuning.spawnInSpeed;
    if (!m_facingRight)
        vx = -vx;
    // Closes on the hover height within about a second.
    const float vy = (m_groundY - m_tuning.minimumHoverHeight) - entity->GetPosition().y;
    SendSpeed(Math::KyVector2(vx, vy));
}

void SkyVanAi::UpdateFlyAway(float dt)
{
    if (IsPastScreenEdge())
    {
        ChangeAiState(ChooseEntryState(), true);
        return;
    }
    if (m_stateTimer > 0.0f)
    {
        m_stateTimer -= dt;
        if (m_stateTimer <= 0.0f)
            SetBodyMask(false);
    }
    const float side = m_facingRight ? 1.0f : -1.0f;
    SendRotation(-Radians(m_tuning.flyAwayRotationDegrees) * side);
    const double m = double(Radians(-m_tuning.flyAwayMovementDegrees));
    const float v = m_stateTimer > 0.0f ? m_tuning.flyAwaySpeed : m_tuning.flyAwayFinalBoost;
    SendSpeed(Math::KyVector2(float(std::cos(m)) * v * side, float(std::sin(m)) * v));
}

void SkyVanAi::UpdateZoomBy(float dt)
{
    if (IsPastScreenEdge())
    {
        ChangeAiState(ChooseEntryState(), true);
        return;
    }
    if (m_stateTimer > 0.0f)
    {
        SendSpeed(Math::KyVector2(0.0f, 0.0f));
        m_stateTimer -= dt;
        if (m_stateTimer > 0.0f)
            return;
    }
    const double r = double(m_zoomRotation);
    const float side = m_facingRight ? 1.0f : -1.0f;
    SendSpeed(Math::KyVector2(float(std::cos(r)) * m_tuning.zoomBySpeed * side,
                              float(std::sin(r)) * m_tuning.zoomBySpeed));
    m_sweepPending = true;
}

void SkyVanAi::UpdateState(float dt)
{
    switch (m_aiState)
    {
    case kStateChoose:
        if (HasAuthority())
            ChangeAiState(ChooseEntryState(), false);
        break;
    case kStateSwoopIn:
        UpdateSwoopIn();
        break;
    case kStateHover:
        UpdateHover(dt);
        break;
    case kStateFlyAway:
        UpdateFlyAway(dt);
        break;
    case kStateZoomBy:
        UpdateZoomBy(dt);
        break;
    default:
        break;
    }
}

void SkyVanAi::Tick(float dt)
{
    if (KyHealthUtils::IsAlive(m_owner))
        UpdateState(dt);
    if (!HasAuthority() || !m_despawnEnabled)
        return;
    if (m_tooFarDistance < 0.0f)
    {
        m_tooFarDistance = 30.0f;
        KyStateMachineUtils::ReadTunable(m_owner, "toofardistance", m_tooFarDistance);
    }
    if (KyGameEntityUtils::ForceDismountIfFarFromGroup(m_owner, m_tooFarDistance))
        m_tooFar = true;
}

// --- messages and the other peers ----------------------------------------------------------------

int32_t SkyVanAi::HandleMessage(KyEntityMessage& message)
{
    int32_t result = kMsgResultNotHandled;
    if (VanAiCommonMessage(message, m_despawnEnabled, m_objectiveRelated, result))
        return result;
    const uint32_t id = message.GetId();
    if (id == VanMsg::PostTick)
        return HandlePostTick(message.GetResult<bool>());
    return KyComponentBase::HandleMessage(message);
}

int32_t SkyVanAi::HandlePostTick(bool paused)
{
    KyEntity* entity = VanResolve(m_owner);
    if (paused || entity == nullptr)
        return kMsgResultNotHandled;
    if (m_tooFar && HasAuthority())
    {
        // Back beside the players, facing them.
        m_tooFar = false;
        entity->UpdateTransform();
        const Math::KyVector2 world(entity->GetWorldPosition().x, entity->GetWorldPosition().y);
        const Math::KyVector2 group = GetGroupPosition();
        const float reach = m_tooFarDistance * kRelocationShare;
        m_facingRight = !(world.x > group.x);
        const Math::KyVector2 to(world.x > group.x ? group.x + reach : group.x - reach, world.y);
        Teleport(to);
        uint8_t body[16];
        KyStateMachineUtils::SendNetUpdate(*this, body, EncodeRelocation(to, body));
        ChangeAiState(ChooseEntryState(), false);
        return kMsgResultHandled;
    }
    if (m_sweepPending)
    {
        const float side = m_facingRight ? 1.0f : -1.0f;
        const Math::KyVector2 front(entity->GetPosition().x + 2.5f * side, entity->GetPosition().y - 0.5f);
        const Math::KyVector2 back(m_sweepPoint.x - 2.5f * side, m_sweepPoint.y + 1.0f);
        KyArmoryMessage::RequestMeleeSweepAttack(m_owner, kZoomByMelee, front, back, 0.0f, false, 1.0f);
        m_sweepPoint = front;
        m_sweepPending = false;
    }
    if (IsRemote())
        if (KyComponentNetChannel* channel = KyComponentNetChannel::Get())
            m_nextPolledFrame = KyComponentNetEvents::Replay(*channel, m_owner, uint8_t(GetSerial() & 0xFF),
                                                            m_nextPolledFrame, &ApplyNetworkEvent, this);
    return kMsgResultNotHandled;
}

size_t SkyVanAi::EncodeRelocation(const Math::KyVector2& at, uint8_t (&body)[16])
{
    size_t size = 0;
    body[size++] = kEventRelocation;
    VanWriteF32(body, size, at.x);
    VanWriteF32(body, size, at.y);
    return size;
}

void SkyVanAi::SendStateUpdate()
{
    const KyEntity* entity = VanResolve(m_owner);
    if (entity == nullptr)
        return;
    uint8_t body[32];
    size_t at = 0;
    body[at++] = kEventState;
    body[at++] = uint8_t(m_aiState);
    const bool zoom = m_aiState == kStateZoomBy;
    body[at++] = uint8_t((m_facingRight ? kFlagFacingRight : 0) |
                         (zoom ? kFlagZoomStart | kFlagStateTimer | kFlagZoomRotation : 0));
    if (zoom)
    {
        VanWriteF32(body, at, m_zoomStart.x);
        VanWriteF32(body, at, m_zoomStart.y);
        VanWriteF32(body, at, m_stateTimer);
        VanWriteF32(body, at, m_zoomRotation);
    }
    VanWriteF32(body, at, entity->GetPosition().x);
    VanWriteF32(body, at, entity->GetPosition().y);
    KyStateMachineUtils::SendNetUpdate(*this, body, at);
}

void SkyVanAi::ApplyState(int32_t state, uint8_t flags, const Math::KyVector2& at)
{
    if (state == kStateSwoopIn || state == kStateZoomBy)
        Teleport(at);
    const bool right = (flags & kFlagFacingRight) != 0;
    const bool changed = right != m_facingRight;
    m_facingRight = right;
    ChangeAiState(state, changed);
}

void SkyVanAi::ApplyNetworkEvent(void* component, const uint8_t* data, size_t size)
{
    auto* self = static_cast<SkyVanAi*>(component);
    if (self == nullptr || data == nullptr || size < 1)
        return;
    if (data[0] == kEventRelocation)
    {
        if (size < 9)
            return;
        const float x = VanReadF32(data, 1);
        const float y = VanReadF32(data, 5);
        // A point from a peer must be a point of this level.
        if (KyStateMachineUtils::IsPlausibleLevelPoint(x, y))
            self->Teleport(Math::KyVector2(x, y));
        return;
    }
    if (data[0] != kEventState || size < 3)
        return;
    const int32_t state = data[1];
    const uint8_t flags = data[2];
    if (state > kStateZoomBy)
        return;
    size_t at = 3;
    const size_t need = at + 4 * ((flags & kFlagZoomStart ? 2 : 0) + (flags & kFlagStateTimer ? 1 : 0) +
                                  (flags & kFlagZoomRotation ? 1 : 0) + 2);
    if (size < need)
        return;
    Math::KyVector2 zoomStart = self->m_zoomStart;
    float timer = self->m_stateTimer;
    float rotation = self->m_zoomRotation;
    if (flags & kFlagZoomStart)
    {
        zoomStart = Math::KyVector2(VanReadF32(data, at), VanReadF32(data, at + 4));
        at += 8;
        if (!KyStateMachineUtils::IsPlausibleLevelPoint(zoomStart.x, zoomStart.y))
            return;
    }
    if (flags & kFlagStateTimer)
    {
        timer = VanReadF32(data, at);
        at += 4;
        if (!std::isfinite(timer) || std::fabs(timer) > 60.0f)
            return;
    }
    if (flags & kFlagZoomRotation)
    {
        rotation = VanReadF32(data, at);
        at += 4;
        if (!std::isfinite(rotation) || std::fabs(rotation) > float(kSkyPi))
            return;
    }
    const Math::KyVector2 position(VanReadF32(data, at), VanReadF32(data, at + 4));
    if (!KyStateMachineUtils::IsPlausibleLevelPoint(position.x, position.y))
        return;
    self->m_zoomStart = zoomStart;
    self->m_zoomRotation = rotation;
    self->ApplyState(state, flags, position);
    // The received timer replaces what the change set.
    if (flags & kFlagStateTimer)
        self->m_stateTimer = timer;
}

// --- the mini mech's walking body ---------------------------------------------------------

KY_DEFINE_TYPE_RECORD(KyFbiMiniMechStateMachineComponent, KyComponentBase::GetStaticType())

using Mech = KyFbiMiniMechStateMachineComponent;

namespace
{
constexpr uint32_t kMechPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kMechRideRequestMove = KyHash::Compute("DuvevRideRequestMove");
constexpr uint32_t kMechRideStart = KyHash::Compute("DuvevRideStart");
constexpr uint32_t kMechRideEnd = KyHash::Compute("DuvevRideEnd");
constexpr uint32_t kMechInformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t kMechLevelEnd = KyHash::Compute("LevelEnd");
constexpr uint32_t kMechInvulnerability = KyHash::Compute("QueryStateMachineInvulnerability");
constexpr uint8_t kMechSnapshotFacingLeft = 0x10;

void MechPlay(const KyEntityHandle& owner, const char* label)
{
    KyEntity* entity = owner.IsValid() ? owner.Get() : nullptr;
    if (auto* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr)
        graphic->PlayAnim(label, false);
}
}  // namespace

class Mech::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(Mech& owner) : m_owner(owner) {}
    virtual void SetMoveDirection(int32_t direction) { (void)direction; }

protected:
    Mech& m_owner;
};

// "run": walks the way its rider asks; the direction is written by message
// handlers and snapshots and read by the tick, under the state's lock. Where
// it has authority it stands again once nobody rides it; a copy walks until
// the authority's snapshot stops it, whether or not its rider has reached
// this machine yet.
class Mech::StateRun final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        MechPlay(m_owner.GetEntityHandle(), "run");
        KyEntityMessage driving = KyVehicleMessage::MakeSetDrivingState(true);
        m_owner.SendMsgToEntity(driving);
    }
    void OnExit(const char* next) override
    {
        (void)next;
        KyEntityMessage driving = KyVehicleMessage::MakeSetDrivingState(false);
        m_owner.SendMsgToEntity(driving);
    }
    void Tick(float dt) override
    {
        const int32_t direction = GetDirection();
        const KyEntityHandle owner = m_owner.GetEntityHandle();
        const bool riderGone = KyCharacterUtils::GetRider(owner).IsNull() &&
                               KyStateMachineUtils::OwnerHasLocalAuthority(m_owner);
        if (direction == kDirectionNone || riderGone)
        {
            if (!m_owner.GetStateStack().IsTopState("idle"))
                m_owner.GetStateStack().ChangeState("idle", 0.0f, true);
            return;
        }
        const float speed = direction == kDirectionRight ? m_owner.RunSpeed() : -m_owner.RunSpeed();
        m_owner.Move(speed, m_owner.GetRunAccel(), dt);
        KyEntity* entity = owner.Get();
        if (entity != nullptr && entity->GetScale().x * speed < 0.0f)
            entity->SetScaleX(-entity->GetScale().x);
    }
    void SetMoveDirection(int32_t direction) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_direction = direction;
    }
    int32_t GetDirection() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_direction;
    }

private:
    mutable std::mutex m_lock;
    int32_t m_direction = kDirectionNone;
};

class Mech::StateIdle final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        MechPlay(m_owner.GetEntityHandle(), "idle");
    }
    void Tick(float dt) override { m_owner.Move(0.0f, m_owner.GetIdleAccel(), dt); }
    // A request that no rider sends (one posted by a rider who has got off
    // since) leaves it standing: it would walk for a tick and stand again.
    void SetMoveDirection(int32_t direction) override
    {
        if (direction == kDirectionNone || KyCharacterUtils::GetRider(m_owner.GetEntityHandle()).IsNull())
            return;
        KyStateStack& stack = m_owner.GetStateStack();
        if (!stack.IsTopState("run"))
            stack.ChangeState("run", 0.0f, true);
        if (auto* run = static_cast<StateBase*>(stack.FindState("run")))
            run->SetMoveDirection(direction);
    }
};

class Mech::StateDeath final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        m_elapsed = 0.0f;
        const KyEntityHandle owner = m_owner.GetEntityHandle();
        MechPlay(owner, "die");
        KyStateMachineUtils::ForceOffRider(owner);
        KyDuvevRideMessage::SetStateMachineAllowRide(owner, owner, false);
        KyParticleMessageDefs::RemoveEffect(owner, owner, m_owner.GetEffect());
        m_owner.SetEffect(nullptr);
        KyCharacterUtils::RefreshHitBox(owner);
    }
    void Tick(float dt) override
    {
        m_owner.Move(0.0f, m_owner.GetIdleAccel(), dt);
        if (KyStateMachineUtils::RiderClipLingerDone(m_owner.GetEntityHandle(), m_elapsed, dt, kDeathLinger))
            m_owner.RequestRemove();
    }

private:
    float m_elapsed = 0.0f;
};

Mech::KyFbiMiniMechStateMachineComponent(int32_t priority) : KyEnemyStateMachineComponent(priority) {}

Mech::~KyFbiMiniMechStateMachineComponent() = default;

KyComponentBase* Mech::Create() { return CreateBody<Mech>(); }

KyComponentBase* Mech::Clone(const KyComponentBase* source) { return CloneBody<Mech>(source); }

void Mech::CopySettings(const Mech& from)
{
    m_ambientEffect = from.m_ambientEffect;
    m_idleAccel = from.m_idleAccel;
    m_runAccel = from.m_runAccel;
}

bool Mech::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    KySerialize::ReadChild(element, "ambienteffect", m_ambientEffect);
    if (const tinyxml2::XMLElement* accel = element->FirstChildElement("accel"))
    {
        KySerialize::ReadChild(accel, "idle", m_idleAccel);
        KySerialize::ReadChild(accel, "run", m_runAccel);
    }
    return true;
}

void Mech::BuildStates()
{
    if (m_states->FindState("idle") != nullptr)
        return;
    m_states->AddState("idle", new StateIdle(*this));
    m_states->AddState("run", new StateRun(*this));
    m_states->AddState("death", new StateDeath(*this));
}

void Mech::PostInitialize()
{
    SubscribePostTick(true);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(m_owner, kMechLevelEnd);
    BuildStates();
    if (KyComponentCollision* collision = GetCollision())
    {
        // It walks as the characters do: its move speed drives the body.
        collision->m_characterMotion = true;
        collision->m_gravityEnabled = true;
        collision->UpdateGravityScale();
        const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
        if (const auto* stats = entity != nullptr ? entity->GetComponent<KyMovementStatsComponent>() : nullptr)
        {
            collision->m_maxFallSpeed = stats->GetMaxFallSpeed();
            collision->m_maxRiseSpeed = stats->GetMaxUpSpeed();
            collision->m_maxMoveSpeed = stats->GetMaxHorzSpeed();
        }
    }
    m_effectPending = !m_ambientEffect.IsEmpty();
    KyDuvevRideMessage::SetStateMachineAllowRide(m_owner, m_owner, true);
}

void Mech::RemoveEntity()
{
    SubscribePostTick(false);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(m_owner, kMechLevelEnd);
    KyComponentBase::RemoveEntity();
}

void Mech::Tick(float dt) { KyEnemyStateMachineComponent::Tick(dt); }

bool Mech::IsBodyMoving(const KyEntity* entity)
{
    const KyComponentCollision* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    return collision != nullptr && collision->GetLinearVelocity().LengthSquared() > 0.0f;
}

float Mech::RunSpeed() const
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    const auto* stats = entity != nullptr ? entity->GetComponent<KyMovementStatsComponent>() : nullptr;
    return stats != nullptr ? stats->GetSpeed(KyMovementStatsComponent::kRun) : 0.0f;
}

void Mech::MoveStep(float& speed, float& step, float measuredVx, float slowFactor, float accel, float dt)
{
    step = accel * dt;
    if (slowFactor > 0.0f)
    {
        speed *= slowFactor;
        step *= std::sqrt(slowFactor);
    }
    if (measuredVx != 0.0f && measuredVx * speed < 0.0f)
    {
        speed = 0.0f;
        step = kBrakeStep;
    }
}

void Mech::Move(float speed, float accel, float dt)
{
    KyComponentCollision* collision = GetCollision();
    if (!(dt > 0.0f) || collision == nullptr)
        return;
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    const auto* stats = entity != nullptr ? entity->GetComponent<KyMovementStatsComponent>() : nullptr;
    const Math::KyVector2 velocity = collision->GetLinearVelocity();
    // A body at rest has nothing to brake, whatever its sideways remainder.
    const float measured = velocity.LengthSquared() > 0.0f ? velocity.x : 0.0f;
    float step = 0.0f;
    MoveStep(speed, step, measured, stats != nullptr ? stats->GetSlowFactor() : 0.0f, accel, dt);
    collision->ApproachMoveSpeed(speed, step);
}

int32_t Mech::GetMoveDirection() const
{
    const auto* run = static_cast<const StateRun*>(m_states->FindState("run"));
    return run != nullptr ? run->GetDirection() : kDirectionNone;
}

void Mech::SetMoveDirection(int32_t direction)
{
    if (auto* top = TopStateAs<StateBase>())
        top->SetMoveDirection(direction);
}

uint8_t Mech::SnapshotState() const
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    uint8_t code = 0;
    if (m_states->IsTopState("idle"))
        code = 1;
    else if (m_states->IsTopState("run"))
    {
        const int32_t direction = GetMoveDirection();
        code = direction == kDirectionLeft ? 2 : direction == kDirectionRight ? 3 : 1;
    }
    if (entity != nullptr && entity->GetScale().x < 0.0f)
        code |= kMechSnapshotFacingLeft;
    return code;
}

void Mech::ApplySnapshotState(uint8_t state)
{
    KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (entity == nullptr || KyStateMachineUtils::OwnerHasLocalAuthority(*this))
        return;
    const bool left = (state & kMechSnapshotFacingLeft) != 0;
    if (left != (entity->GetScale().x < 0.0f))
        entity->SetScaleX(-entity->GetScale().x);
    const uint8_t code = state & 0x0F;
    if (code == 0)
        return;
    const char* next = code == 2 || code == 3 ? "run" : "idle";
    if (code == 2 || code == 3)
        if (auto* run = static_cast<StateBase*>(m_states->FindState("run")))
            run->SetMoveDirection(code == 2 ? kDirectionLeft : kDirectionRight);
    if (!m_states->IsTopState(next))
        m_states->ChangeState(next, 0.0f, false);
}

bool Mech::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    (void)mode;
    if (GetSerial() == 0 || !m_owner.IsValid() || m_owner.Get() == nullptr)
        return false;
    stream.WriteU8(uint8_t(GetSerial() & 0xFF));
    stream.WriteU8(SnapshotState());
    return true;
}

bool Mech::FromSnapshot(KyInputStream& stream)
{
    const uint8_t state = stream.ReadU8();
    if (KyStateMachineUtils::OwnerHasLocalAuthority(*this))
        return false;
    ApplySnapshotState(state);
    return true;
}

int32_t Mech::HandlePostTick(bool paused)
{
    if (paused || !m_owner.IsValid() || m_owner.Get() == nullptr)
        return kMsgResultNotHandled;
    if (m_effectPending)
    {
        m_effectPending = false;
        KyParticleMessageDefs::RemoveEffect(m_owner, m_owner, m_effect);
        m_effect = nullptr;
        if (!m_ambientEffect.IsEmpty())
            m_effect = KyParticleMessageDefs::AddEffect(m_owner, m_owner, m_ambientEffect,
                                                        "KyFbiMiniMechStateMachineComponent::SpawnAmbientEffect");
    }
    if (m_removeNow)
        m_owner.Get()->Destroy();
    return kMsgResultHandled;
}

int32_t Mech::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kMechPostTick)
        return HandlePostTick(message.GetResult<bool>());
    if (id == kMechRideRequestMove)
    {
        const int32_t request = int32_t(message.GetArgument<KyDuvevRideMessage::eRideMove>());
        SetMoveDirection(request == 1 ? kDirectionRight : request == 2 ? kDirectionLeft : kDirectionNone);
        return kMsgResultHandled;
    }
    if (id == kMechRideStart)
    {
        const KyEntityHandle rider = message.GetArgument<KyEntityHandle>();
        const KyEntity* mech = m_owner.IsValid() ? m_owner.Get() : nullptr;
        const KyEntity* riding = rider.IsValid() ? rider.Get() : nullptr;
        if (mech != nullptr && mech->GetAuthorityState() == kEntityAuthorityRemote && riding != nullptr &&
            riding->GetAuthorityState() != kEntityAuthorityRemote)
            KyGameEntityUtils::RequestAuthorityChange(m_owner);
        return kMsgResultHandled;
    }
    if (id == kMechRideEnd)
    {
        if (!m_owner.IsValid() || m_owner.Get() == nullptr || KyStateMachineUtils::OwnerHasLocalAuthority(*this))
            if (auto* run = static_cast<StateBase*>(m_states->FindState("run")))
                run->SetMoveDirection(kDirectionNone);
        return kMsgResultHandled;
    }
    if (id == kMechInformDeath)
    {
        if (!m_states->IsTopState("death"))
            m_states->ChangeState("death", 0.0f, true);
        return kMsgResultHandled;
    }
    if (id == kMechLevelEnd)
    {
        if (KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr)
            entity->Destroy();
        return kMsgResultHandled;
    }
    if (id == kMechInvulnerability)
        return m_states->IsTopState("death") ? kMsgResultHandled : 0;
    return KyComponentBase::HandleMessage(message);
}
