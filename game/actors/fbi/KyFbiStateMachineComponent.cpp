#include "game/actors/fbi/KyFbiStateMachineComponent.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include <tinyxml2.h>

#include "engine/anim/KyParticleUtil.h"
#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/fbi/KyFbi_local.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/physics/KyCollisionMaterial.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyEquipmentDisplayData.h"
#include "game/actors/KyGameEntityUtils_display.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/actors/KyPlaceholderEnemyComponents.h"
#include "game/actors/fbi/KyFbiStates.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/data/KyGameDesignData.h"
#include "game/components/KyGraphicComponent.h"

KY_DEFINE_TYPE_RECORD(KyFbiStateMachineComponent, KyComponentBase::GetStaticType())

namespace
{
namespace FbiMsg
{
constexpr uint32_t SetSpawnInfo = KyHash::Compute("SetSpawnInfo");
constexpr uint32_t ControlMove = KyHash::Compute("CharacterControlMove");
constexpr uint32_t ControlJump = KyHash::Compute("CharacterControlJump");
constexpr uint32_t StartShoot = KyHash::Compute("EnemyControlStartShoot");
constexpr uint32_t TackleCharge = KyHash::Compute("EnemyTackleCharge");
constexpr uint32_t MeleeAttack = KyHash::Compute("EnemyMeleeAttack");
constexpr uint32_t ControlSpawn = KyHash::Compute("EnemyControlSpawn");
constexpr uint32_t InformHurt = KyHash::Compute("Damage.InformHurt");
constexpr uint32_t InformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t InformTeleport = KyHash::Compute("InformTeleport");
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t RequestMeleeAttackState = KyHash::Compute("RequestMeleeAttackState");
constexpr uint32_t ApplyStatModifier = KyHash::Compute("ApplyStatModifier");
constexpr uint32_t DuvevRideStart = KyHash::Compute("DuvevRideStart");
constexpr uint32_t QueryInvulnerability = KyHash::Compute("QueryStateMachineInvulnerability");
constexpr uint32_t InformAuthPeer = KyHash::Compute("InformAuthPeer");
constexpr uint32_t SetNonAuthoritativePrediction = KyHash::Compute("SetNonAuthoritativePrediction");
constexpr uint32_t SetEquipmentDisplayInfo = KyHash::Compute("SetEquipmentDisplayInfo");
constexpr uint32_t CheckMelee = KyHash::Compute("EnemyControlCheckMelee");
constexpr uint32_t DespawnDueToDeath = KyHash::Compute("RequestDespawnDueToDeath");
constexpr uint32_t DespawnDueToDistance = KyHash::Compute("RequestDespawnDueToDistance");
constexpr uint32_t StatHeadFrame = KyHash::Compute("headframe");
constexpr uint32_t StatShoulderFrame = KyHash::Compute("shoulderframe");
constexpr uint32_t StatBackpackFrame = KyHash::Compute("backpackframe");
constexpr uint32_t StatDeltaAimTime = KyHash::Compute("deltaaimtime");
constexpr uint32_t StatShotsPerAttack = KyHash::Compute("shotsperattack");
}  // namespace FbiMsg

constexpr const char* kFbiAccelNames[KyFbiStateMachineComponent::kAccelCount] = {
    "idle", "run", "roll", "jump", "fall", "downshoot", "explodepush", "slide", "tumblemin", "tumblemax", "tumbleground"};

void FbiReadFloat(const tinyxml2::XMLElement* element, const char* name, float& out)
{
    if (const tinyxml2::XMLElement* child = element->FirstChildElement(name))
        KySerialize::FromXML(child, out);
}

void FbiReadBool(const tinyxml2::XMLElement* element, const char* name, bool& out)
{
    const tinyxml2::XMLElement* child = element->FirstChildElement(name);
    if (child == nullptr || child->GetText() == nullptr)
        return;
    const char* text = child->GetText();
    if (std::strcmp(text, "true") == 0)
        out = true;
    else if (std::strcmp(text, "false") == 0)
        out = false;
    else
        out = std::atoi(text) > 0;
}

void FbiWriteF32(uint8_t* out, size_t& at, float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out[at++] = uint8_t(bits >> shift);
}

float FbiReadF32(const uint8_t* data, size_t at)
{
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i)
        bits |= uint32_t(data[at + i]) << (8 * i);
    return std::bit_cast<float>(bits);
}

uint8_t FbiPackControl(const KyControlCharacterMessage::tControlData& c)
{
    return uint8_t((c.move & 3) | ((c.roll & 3) << 2) | ((c.extra & 3) << 4));
}
}  // namespace

KyFbiStateMachineComponent::KyFbiStateMachineComponent(int32_t priority)
    : KyComponentBase(priority), m_states(std::make_unique<KyStateStack>())
{
}

KyFbiStateMachineComponent::~KyFbiStateMachineComponent() = default;

KyComponentBase* KyFbiStateMachineComponent::Create() { return new (std::nothrow) KyFbiStateMachineComponent(); }

KyComponentBase* KyFbiStateMachineComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        const auto* from = static_cast<const KyFbiStateMachineComponent*>(source);
        auto* to = static_cast<KyFbiStateMachineComponent*>(copy);
        std::copy(std::begin(from->m_accel), std::end(from->m_accel), std::begin(to->m_accel));
        to->m_jugglePushVert = from->m_jugglePushVert;
        to->m_slideOnHit = from->m_slideOnHit;
        to->m_rollCheckRange = from->m_rollCheckRange;
        to->m_rollCheckInterval = from->m_rollCheckInterval;
        to->m_rollChance = from->m_rollChance;
        to->m_rollCooldown = from->m_rollCooldown;
        to->m_hopBackChance = from->m_hopBackChance;
        to->m_jumpChance = from->m_jumpChance;
        to->m_jumpThreshold = from->m_jumpThreshold;
        to->m_meleeCheckInterval = from->m_meleeCheckInterval;
    }
    return copy;
}

bool KyFbiStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return true;
    KyComponentBase::ReadXml(element);
    if (const KyGameDesignData* design = KyGameDesignData::PeekInstance())
        if (const KyAiDirectorSettings* settings = const_cast<KyGameDesignData*>(design)->GetAiDirectorSettings())
        {
            m_jumpChance = settings->jumpchance;
            m_jumpThreshold = settings->jumpthreshold;
            m_rollCheckRange = settings->rollcheckrange;
            m_rollCheckInterval = settings->rollcheckinterval;
            m_rollChance = settings->rollchance;
            m_rollCooldown = settings->rollcooldown;
            m_hopBackChance = settings->hopbackchance;
        }
    if (const tinyxml2::XMLElement* accel = element->FirstChildElement("accel"))
        for (int32_t i = 0; i < kAccelCount; ++i)
            FbiReadFloat(accel, kFbiAccelNames[i], m_accel[i]);
    FbiReadFloat(element, "rollcheckrange", m_rollCheckRange);
    FbiReadFloat(element, "rollcheckinterval", m_rollCheckInterval);
    FbiReadFloat(element, "rollchance", m_rollChance);
    FbiReadFloat(element, "rollcooldown", m_rollCooldown);
    FbiReadFloat(element, "jumpchance", m_jumpChance);
    FbiReadFloat(element, "jumpthreshold", m_jumpThreshold);
    FbiReadBool(element, "slideonhit", m_slideOnHit);
    FbiReadFloat(element, "meleecheckinterval", m_meleeCheckInterval);
    if (const tinyxml2::XMLElement* juggle = element->FirstChildElement("juggle"))
        FbiReadFloat(juggle, "pushvert", m_jugglePushVert);
    m_currentAccel = m_accel[kAccelIdle];
    return true;
}

// --- owner parts and queries --------------------------------------------------------

KyComponentCollision* KyFbiStateMachineComponent::GetCollision() const
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    return entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
}

KyMovementStatsComponent* KyFbiStateMachineComponent::GetMovementStats() const
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    return entity != nullptr ? entity->GetComponent<KyMovementStatsComponent>() : nullptr;
}

const char* KyFbiStateMachineComponent::GetTopStateName() const { return m_states->GetTopStateName(); }

KyFbiStateMachineComponent::StateBase* KyFbiStateMachineComponent::GetTopState() const
{
    return static_cast<StateBase*>(m_states->GetTopState());
}

KyFbiStateMachineComponent::StateBase* KyFbiStateMachineComponent::FindState(const char* name) const
{
    return static_cast<StateBase*>(m_states->FindState(name));
}

bool KyFbiStateMachineComponent::IsReadyForCommand() const
{
    const StateBase* top = GetTopState();
    return top != nullptr && KyStateMachineUtils::IsOwnerAlive(*this) && top->IsReadyForCommand();
}

bool KyFbiStateMachineComponent::IsSpawning() const
{
    return m_states->IsTopState("spawn") || m_states->IsTopState("jetpackspawn");
}

bool KyFbiStateMachineComponent::IsMoving() const
{
    return m_states->IsTopState("run") || m_states->IsTopState("jetpackmove");
}

bool KyFbiStateMachineComponent::IsTurning() const { return m_states->IsTopState("turn"); }

const char* KyFbiStateMachineComponent::GetGroundRideStateName() const
{
    switch (m_role)
    {
    case kRoleJetpack:
        return "jetpackalienride";
    case kRoleShieldGuy:
        return "shieldguyalienride";
    default:
        return "alienride";
    }
}

void KyFbiStateMachineComponent::ScaleMoveStep(float& speed, float& step, float measuredVx, float factor)
{
    if (std::fabs(speed) > 0.000001f && measuredVx * speed < -8.0f)
        step *= 1.5f;
    if (factor > 0.0f)
    {
        speed *= factor;
        step *= std::sqrt(factor);
    }
}

void KyFbiStateMachineComponent::SetShootData(float angle, float aimTime, float cooldown, uint8_t facing, bool low,
                                              bool up)
{
    m_shoot = {angle, aimTime, cooldown, facing, low, up};
}

void KyFbiStateMachineComponent::UpdateMeleeCheck(float dt)
{
    const StateBase* top = GetTopState();
    const KyComponentCollision* collision = GetCollision();
    if (top == nullptr || collision == nullptr || !collision->IsOnGround() || !top->CanCheckMelee() ||
        !KyStateMachineUtils::OwnerHasLocalAuthority(*this) || !KyStateMachineUtils::IsOwnerAlive(*this))
        return;
    m_meleeCheckTimer -= dt;
    if (m_meleeCheckTimer > 0.0f)
        return;
    KyEntityMessage check(FbiMsg::CheckMelee);
    check.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    SendMsgToEntity(check);
    m_meleeCheckTimer = m_meleeCheckInterval;
}

void KyFbiStateMachineComponent::RequestDespawn(bool dueToDeath)
{
    KyEntityMessage despawn(dueToDeath ? FbiMsg::DespawnDueToDeath : FbiMsg::DespawnDueToDistance);
    SendMsgToEntity(despawn);
}

// --- life -------------------------------------------------------------------------

int32_t KyFbiStateMachineComponent::FindRole() const
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (entity == nullptr)
        return kRolePlain;
    if (entity->GetComponent<KyFbiJetpackAiComponent>() != nullptr)
        return kRoleJetpack;
    if (entity->GetComponent<KyFbiShieldGuyAiComponent>() != nullptr)
        return kRoleShieldGuy;
    if (entity->GetComponent<KyFbiSniperAiComponent>() != nullptr)
        return kRoleSniper;
    if (entity->GetComponent<KyFbiBulldogzerAiComponent>() != nullptr)
        return kRoleBulldozer;
    return kRolePlain;
}

void KyFbiStateMachineComponent::BuildStates()
{
    if (m_states->GetTopState() != nullptr || m_states->FindState("idle") != nullptr)
        return;
    m_states->AddState("spawn", new StateSpawn(*this));
    m_states->AddState("idle", new StateIdle(*this));
    m_states->AddState("death", new StateDeath(*this));
    m_states->AddState("run", new StateRun(*this));
    m_states->AddState("jump", new StateJump(*this));
    m_states->AddState("fall", new StateFall(*this));
    m_states->AddState("land", new StateLand(*this));
    m_states->AddState("shoot", new StateShoot(*this));
    m_states->AddState("meleeattack", new StateMeleeAttack(*this));
    m_states->AddState("turn", new StateTurn(*this));
    m_states->ChangeState("spawn", 0.0f, true);
}

void KyFbiStateMachineComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && !m_subscribed)
    {
        entities->SubscribeToMsg(m_owner, FbiMsg::PostTick);
        m_subscribed = true;
    }
    m_role = FindRole();
    BuildStates();
    if (KyComponentCollision* collision = GetCollision())
    {
        collision->m_characterMotion = true;
        collision->m_gravityEnabled = true;
        collision->UpdateGravityScale();
        if (const KyMovementStatsComponent* stats = GetMovementStats())
        {
            collision->m_maxFallSpeed = stats->GetMaxFallSpeed();
            collision->m_maxRiseSpeed = stats->GetMaxUpSpeed();
            collision->m_maxMoveSpeed = stats->GetMaxHorzSpeed();
        }
    }
    KyEntityMessage prediction(FbiMsg::SetNonAuthoritativePrediction);
    prediction.SetArgument(true);
    prediction.SetResult(true);
    SendMsgToEntity(prediction);
}

void KyFbiStateMachineComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
        entities->UnSubscribeToMsg(m_owner, FbiMsg::PostTick);
    m_subscribed = false;
    KyComponentBase::RemoveEntity();
}

void KyFbiStateMachineComponent::Tick(float dt)
{
    m_lastDt = dt;
    m_states->Update(dt);
    UpdateHurtFlash(dt);
    UpdateNetwork();
}

void KyFbiStateMachineComponent::UpdateHurtFlash(float dt)
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    const KyGraphicComponent* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    if (KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr)
    {
        // An orange flash that fades back to no tint.
        KyColorTransform flash;
        flash.m_add[0] = m_hurtFlash;
        flash.m_add[1] = m_hurtFlash * 0.8f;
        flash.m_add[2] = m_hurtFlash * 0.2f;
        clip->SetColorTransform(flash);
    }
    if (m_hurtFlash > 0.0f)
        m_hurtFlash = std::max(0.0f, m_hurtFlash - kHurtFlashFallPerSecond * dt);
}

// --- messages ------------------------------------------------------------------------

int32_t KyFbiStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    StateBase* top = GetTopState();
    if (id == FbiMsg::ControlMove)
    {
        if (const auto* move = message.GetPointerArgument<KyControlCharacterMessage::tControlData>())
        {
            m_net.current = *move;
            m_net.moveSeen = true;
            if (top != nullptr)
                top->OnControlMove(*move);
        }
        return kMsgResultHandled;
    }
    if (id == FbiMsg::ControlJump)
    {
        if (top != nullptr && top->OnControlJump())
            RaiseAction(kActionJump);
        return kMsgResultHandled;
    }
    if (id == FbiMsg::StartShoot)
        return top != nullptr && top->OnStartShoot() ? kMsgResultHandled : 0;
    if (id == FbiMsg::TackleCharge)
    {
        if (top != nullptr)
            top->OnTackleCharge();
        return kMsgResultHandled;
    }
    if (id == FbiMsg::MeleeAttack)
    {
        if (top != nullptr)
            top->OnMeleeAttack();
        return kMsgResultHandled;
    }
    if (id == FbiMsg::InformTeleport)
    {
        if (top != nullptr)
            top->OnTeleport();
        return kMsgResultHandled;
    }
    if (id == FbiMsg::InformHurt)
        return HandleHurt(message);
    if (id == FbiMsg::InformDeath)
    {
        const bool dying = m_states->IsTopState("death") || m_states->IsStatePending("death");
        if (!dying && top != nullptr)
            top->OnDeath(message.GetArgument<KyEntityHandle>());
        return kMsgResultHandled;
    }
    if (id == FbiMsg::PostTick)
        return HandlePostTick(message.GetArgument<float>(), message.GetResult<bool>());
    if (id == FbiMsg::RequestMeleeAttackState)
    {
        if (const auto* label = message.GetPointerArgument<KyStringFixed<64>>())
            return HandleMeleeRequest(label->CStr());
        return HandleMeleeRequest(message.GetArgument<KyStringFixed<64>>().CStr());
    }
    if (id == FbiMsg::ApplyStatModifier)
        return HandleStatModifier(message.GetPointerArgument<KyStatModifier>());
    if (id == FbiMsg::DuvevRideStart)
    {
        if (top != nullptr)
            top->OnDuvevRideStart();
        return kMsgResultHandled;
    }
    if (id == FbiMsg::ControlSpawn)
    {
        const KyStringFixed<64>* name = message.GetPointerArgument<KyStringFixed<64>>();
        const KyStringFixed<64> value = name != nullptr ? *name : message.GetArgument<KyStringFixed<64>>();
        if (!value.IsEmpty() && FindState(value.CStr()) != nullptr)
            KyStateMachineUtils::GotoState(*m_states, value.CStr());
        return kMsgResultHandled;
    }
    if (id == FbiMsg::QueryInvulnerability)
        return top != nullptr && top->IsInvulnerable() ? kMsgResultHandled : 0;
    if (id == FbiMsg::InformAuthPeer)
    {
        if (message.GetArgument<int32_t>() == 1 && m_net.authority != 1)
        {
            m_net.Reset();
            m_net.authority = 1;
        }
        return kMsgResultHandled;
    }
    if (id == FbiMsg::SetSpawnInfo)
        return kMsgResultHandled;
    return KyComponentBase::HandleMessage(message);
}

int32_t KyFbiStateMachineComponent::HandleHurt(const KyEntityMessage& message)
{
    m_hurtFlash = kHurtFlashStart;
    const auto* info = message.GetPointerArgument<KyDamageMessage::tApplyDamageInfo>();
    const Math::KyVector2 direction = info != nullptr ? info->direction : Math::KyVector2();
    const bool finite = std::isfinite(direction.x) && std::isfinite(direction.y);
    if (info != nullptr && finite && direction.x * direction.x + direction.y * direction.y > 0.000001f)
    {
        const float strength = std::isfinite(info->damage) ? std::clamp(info->damage, 1.0f / 64.0f, 10.0f) : 1.0f;
        m_hurtPush = Math::KyVector2(strength * direction.x * 1.5f, strength * direction.y * 1.5f);
        if (KyComponentCollision* collision = GetCollision(); collision != nullptr && m_slideOnHit)
            collision->AddMoveSpeed(m_hurtPush.x);
    }
    else
    {
        const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
        const bool left = entity != nullptr && entity->GetScale().x < 0.0f;
        m_hurtPush = Math::KyVector2(left ? -1.0f / 64.0f : 1.0f / 64.0f, 0.0f);
    }
    return kMsgResultHandled;
}

int32_t KyFbiStateMachineComponent::HandlePostTick(float dt, bool paused)
{
    if (!m_owner.IsValid() || m_owner.Get() == nullptr)
        return kMsgResultNotHandled;
    if (StateBase* top = GetTopState())
        top->PostTick(dt, paused);
    if (m_footstepRequest)
    {
        m_footstepRequest = false;
        const KyComponentCollision* collision = GetCollision();
        const KyCollisionMaterial* material = collision != nullptr ? collision->GetContacts().m_groundMaterial : nullptr;
        if (material != nullptr && !material->m_walkParticle.IsEmpty())
        {
            const Math::KyVector3& at = m_owner.Get()->GetPosition();
            KyParticleUtil::SpawnEffect(material->m_walkParticle.CStr(), at.x, at.y, 0,
                                        "KyFbiStateMachineComponent::ProcessRequestFootStepParticle");
        }
    }
    return kMsgResultHandled;
}

int32_t KyFbiStateMachineComponent::HandleMeleeRequest(const char* label)
{
    const KyComponentCollision* collision = GetCollision();
    if (!KyStateMachineUtils::IsOwnerAlive(*this) || collision == nullptr || !collision->IsOnGround())
        return kMsgResultNotHandled;
    auto* melee = static_cast<StateMeleeAttack*>(FindState("meleeattack"));
    if (melee == nullptr || label == nullptr || !KyGameEntityUtils::EntityHasFrameLabel(m_owner, label))
        return 0;
    melee->m_attackLabel = label;
    m_states->ChangeState("meleeattack", 0.0f, false);
    return kMsgResultHandled;
}

int32_t KyFbiStateMachineComponent::HandleStatModifier(const KyStatModifier* modifier)
{
    if (modifier == nullptr)
        return kMsgResultNotHandled;
    if (modifier->stat == FbiMsg::StatDeltaAimTime)
    {
        if (std::isfinite(modifier->GetFloat()))
            m_aimTimeDelta += modifier->GetFloat();
        return kMsgResultHandled;
    }
    if (modifier->stat == FbiMsg::StatShotsPerAttack)
    {
        const float value = modifier->GetFloat();
        m_shotsPerAttack = std::isfinite(value) ? int32_t(std::clamp(value, -1000.0f, 1000.0f)) : 1;
        return kMsgResultHandled;
    }
    const char* clip = nullptr;
    if (modifier->stat == FbiMsg::StatHeadFrame)
        clip = "headclip";
    else if (modifier->stat == FbiMsg::StatShoulderFrame)
        clip = "armor";
    else if (modifier->stat == FbiMsg::StatBackpackFrame)
        clip = "pack";
    else
        return kMsgResultNotHandled;
    KyEquipmentDisplayData display;
    display.attachmentName = clip;
    display.frame = uint8_t(modifier->GetInt());
    KyEntityMessage message(FbiMsg::SetEquipmentDisplayInfo);
    message.SetArgument<const KyEquipmentDisplayData*>(&display);
    SendMsgToEntity(message);
    return kMsgResultHandled;
}

// --- network -----------------------------------------------------------------------

void KyFbiStateMachineComponent::UpdateNetwork()
{
    KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    if (entity == nullptr || channel == nullptr)
    {
        m_actions = 0;
        return;
    }
    const int32_t authority = int32_t(entity->GetAuthorityState());
    if (authority != m_net.authority)
    {
        // Nothing decided under the peer's former role is sent or replayed.
        const KyControlCharacterMessage::tControlData current = m_net.current;
        const bool seen = m_net.moveSeen;
        m_net.Reset();
        m_net.current = current;
        m_net.moveSeen = seen;
        m_net.lastSent.move = -1;
    }
    m_net.authority = authority;
    if (authority == 0 || authority == 1)
        SendNetworkEvents();
    else if (authority == 2)
        ReplayNetworkEvents();
    m_actions = 0;
}

void KyFbiStateMachineComponent::SendNetworkEvents()
{
    if (m_net.moveSeen && FbiPackControl(m_net.current) != FbiPackControl(m_net.lastSent))
    {
        const uint8_t body[2] = {kEventMove, FbiPackControl(m_net.current)};
        KyStateMachineUtils::SendNetUpdate(*this, body, sizeof(body));
        m_net.lastSent = m_net.current;
    }
    if ((m_actions & kActionJump) != 0)
    {
        uint8_t body[10] = {kEventJump};
        size_t at = 1;
        FbiWriteF32(body, at, m_jump.speedX);
        FbiWriteF32(body, at, m_jump.height);
        body[at++] = m_jump.flag ? 1 : 0;
        KyStateMachineUtils::SendNetUpdate(*this, body, at);
    }
    if ((m_actions & kActionShoot) != 0)
    {
        uint8_t body[14] = {kEventShoot};
        size_t at = 1;
        FbiWriteF32(body, at, m_shoot.angle);
        FbiWriteF32(body, at, m_shoot.aimTime);
        FbiWriteF32(body, at, m_shoot.cooldown);
        body[at++] = uint8_t((m_shoot.facing & 3) | (m_shoot.low ? 4 : 0) | (m_shoot.up ? 8 : 0));
        KyStateMachineUtils::SendNetUpdate(*this, body, at);
    }
}

void KyFbiStateMachineComponent::ApplyNetworkEvent(void* component, const uint8_t* data, size_t size)
{
    auto* self = static_cast<KyFbiStateMachineComponent*>(component);
    if (data == nullptr || size < 1)
        return;
    switch (data[0])
    {
    case kEventMove:
        if (size >= 2)
        {
            KyControlCharacterMessage::tControlData control;
            control.move = data[1] & 3;
            control.roll = (data[1] >> 2) & 3;
            control.extra = (data[1] >> 4) & 3;
            self->m_net.current = control;
            self->m_net.moveSeen = true;
        }
        break;
    case kEventJump:
    {
        if (size < 10)
            break;
        const float speedX = FbiReadF32(data, 1);
        const float height = FbiReadF32(data, 5);
        if (!std::isfinite(speedX) || !std::isfinite(height))
            break;
        self->m_jump = {speedX, height, data[9] != 0};
        self->m_replayActions = uint8_t(self->m_replayActions | kActionJump);
        break;
    }
    case kEventShoot:
    {
        if (size < 14)
            break;
        const float angle = FbiReadF32(data, 1);
        const float aim = FbiReadF32(data, 5);
        const float cooldown = FbiReadF32(data, 9);
        if (!std::isfinite(angle) || !std::isfinite(aim) || !std::isfinite(cooldown))
            break;
        self->m_shoot = {angle, aim, cooldown, uint8_t(data[13] & 3), (data[13] & 4) != 0, (data[13] & 8) != 0};
        self->m_replayActions = uint8_t(self->m_replayActions | kActionShoot);
        break;
    }
    default:
        break;
    }
}

void KyFbiStateMachineComponent::ReplayNetworkEvents()
{
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    m_replayActions = 0;
    m_net.lastPlaybackFrame = KyComponentNetEvents::Replay(*channel, m_owner, uint8_t(GetSerial() & 0xFF),
                                                          m_net.lastPlaybackFrame, &ApplyNetworkEvent, this);
    if (m_net.moveSeen)
    {
        KyEntityMessage move(FbiMsg::ControlMove);
        const KyControlCharacterMessage::tControlData control = m_net.current;
        move.SetArgument<const KyControlCharacterMessage::tControlData*>(&control);
        move.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
        SendMsgToEntity(move);
    }
    if ((m_replayActions & kActionJump) != 0)
    {
        KyEntityMessage jump(FbiMsg::ControlJump);
        jump.SetArgument(false);
        jump.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
        SendMsgToEntity(jump);
    }
    if ((m_replayActions & kActionShoot) != 0)
    {
        if (StateBase* top = GetTopState(); top != nullptr && m_states->IsTopState("shoot"))
            top->RestartShot();
        else if (top != nullptr)
            top->OnStartShoot();
    }
    m_replayActions = 0;
}
