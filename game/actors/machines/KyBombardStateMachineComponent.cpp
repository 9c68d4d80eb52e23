/*
 * Runs a bombardment as a list of strikes, each with its own state stack. SetSpawnInfo only seeds
 * m_random and raises m_buildPending; the next PostTick rolls the strikes, totals the objective
 * time, starts the sound and sends strike 0 to "choosetarget". From then on Tick counts
 * m_launchTimer down to launch the following strike and updates every stack, while PostTick gives
 * each top state its second step. ArmLaunch and CountFinishedStrike feed back into this loop: the
 * first sets the timer, the second raises the flag on which PostTick destroys the entity. Rolls,
 * target choice and shots share m_random, so the order of draws is part of the behaviour.
 */
#include "game/actors/machines/KyBombardStateMachineComponent.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <new>

#include <tinyxml2.h>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/media/KyAudioUtils.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/machines/KyBombardStates_local.h"
#include "game/actors/machines/KyMachines_local.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyLevelQueries.h"
#include "game/data/KyDesignGunLookup.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGunData.h"
#include "game/online/KyCurrentLevelRange.h"
#include "game/online/KyHazardSoundMessage.h"
#include "game/online/KyHealthUtils.h"
#include "game/online/KyPlayerCharacterQueries.h"

KY_DEFINE_TYPE_RECORD(KyBombardStateMachineComponent, KyComponentBase::GetStaticType())

using Bombard = KyBombardStateMachineComponent;

namespace
{
namespace BombardMsg
{
// The ids are constexpr because HandleMessage uses them as case labels.
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t LevelEnd = KyHash::Compute("LevelEnd");
constexpr uint32_t ReportProjectileEnd = KyHash::Compute("ReportProjectileEnd");
constexpr uint32_t OverrideObjectiveTimer = KyHash::Compute("OverrideObjectiveTimer");
constexpr uint32_t SetSpawnInfo = KyHash::Compute("SetSpawnInfo");
}  // namespace BombardMsg

// The reticles and brackets are drawn above the characters.
constexpr int32_t kBombardReticleLayer = 2;
constexpr float kBombardTwoPi = 6.2831855f;
constexpr float kBombardDefaultFlightTime = 3.0f;
// Stands for "no target" in a snapshot; FromSnapshot then leaves the strike's present target
// alone.
constexpr uint32_t kBombardNoTarget = 0xFFFFFFFFu;

// BuildStates registers the states by index into this table, while Tick and OnPostTick ask for
// "choosetarget" by literal, so a renamed entry must be changed there too.
const char* const kBombardStateNames[] = {"idle", "choosetarget", "seek", "delay", "placereticles", "attack", "cooldown"};

void ReadBombardRange(const tinyxml2::XMLElement* element, const char* name, Bombard::tMinMax& out)
{
    if (const tinyxml2::XMLElement* child = element->FirstChildElement(name))
    {
        KyStateMachineUtils::ReadXmlFloat(child, "min", out.min);
        KyStateMachineUtils::ReadXmlFloat(child, "max", out.max);
    }
}

// A count range from design data: a negative bound is refused (the default
// stays), a bound above the cap is lowered to it.
void ReadBombardCount(const tinyxml2::XMLElement* element, const char* name, int32_t cap, Bombard::tIntMinMax& out)
{
    const tinyxml2::XMLElement* child = element->FirstChildElement(name);
    if (child == nullptr)
        return;
    // The two bounds are checked separately, so a refused min doesn't discard a good max. With a
    // cap of 32, a max of 50 becomes 32 and a min of -1 leaves the earlier min in place.
    for (int32_t* bound : {&out.min, &out.max})
    {
        int32_t value = *bound;
        KyStateMachineUtils::ReadXmlInt(child, bound == &out.min ? "min" : "max", value);
        if (value < 0)
            KyLog(kLogWarning, g_logChannelDefault, "KyBombardStateMachineComponent::ReadXml", "%s %d refused", name,
                  value);
        else
            *bound = std::min(value, cap);
    }
}

bool IsFiniteBombardPoint(float x, float y) { return std::isfinite(x) && std::isfinite(y); }
}  // namespace

// --- strike ---------------------------------------------------------------------------------

Bombard::tStrike::tStrike() : states(std::make_unique<KyStateStack>()) {}

// Defined here because the header only forward declares KyStateStack, and the unique_ptr needs the
// complete type to delete it.
Bombard::tStrike::~tStrike() = default;

// Each state keeps a reference to this strike, so the strike must not move in memory; that is why
// it can't be copied and m_strikes holds pointers. BuildStrikes calls this before it sets owner,
// so entering "idle" can't rely on owner.
void Bombard::tStrike::BuildStates()
{
    states->AddState(kBombardStateNames[0], new StateIdle(*this));
    states->AddState(kBombardStateNames[1], new StateChooseTarget(*this));
    states->AddState(kBombardStateNames[2], new StateSeek(*this));
    states->AddState(kBombardStateNames[3], new StateDelayBeforeAttack(*this));
    states->AddState(kBombardStateNames[4], new StatePlaceReticles(*this));
    states->AddState(kBombardStateNames[5], new StateAttack(*this));
    states->AddState(kBombardStateNames[6], new StateCooldownAfterAttack(*this));
    states->ChangeState(kBombardStateNames[0], 0.0f, false);
}

Bombard::StateBase* Bombard::tStrike::GetTopState() const
{
    return states != nullptr ? states->GetTopState<StateBase>() : nullptr;
}

const char* Bombard::tStrike::GetTopStateName() const
{
    return states != nullptr ? states->GetTopStateName() : nullptr;
}

// --- component ------------------------------------------------------------------------------

Bombard::KyBombardStateMachineComponent() : KyComponentBase(0) {}

Bombard::~KyBombardStateMachineComponent() { ClearStrikes(); }

KyComponentBase* Bombard::Create() { return new (std::nothrow) KyBombardStateMachineComponent(); }

// Copies only the design settings. Strikes, random stream, targets and subscription belong to one
// running bombard and are not carried over here.
KyComponentBase* Bombard::Clone(const KyComponentBase* source)
{
    KyComponentBase* made = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (made != nullptr)
        static_cast<Bombard*>(made)->m_settings = static_cast<const Bombard*>(source)->m_settings;
    return made;
}

// Starts again from default settings, so nothing from an earlier read survives. A null element is
// accepted and leaves those defaults.
bool Bombard::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    m_settings = tSettings();
    if (element == nullptr)
        return true;
    tSettings& s = m_settings;
    ReadBombardRange(element, "seektime", s.seekTime);
    ReadBombardRange(element, "delaytime", s.delayTime);
    ReadBombardRange(element, "attacktime", s.attackTime);
    ReadBombardRange(element, "cooldowntime", s.cooldownTime);
    ReadBombardRange(element, "seekvisdelaytime", s.seekVisDelayTime);
    ReadBombardCount(element, "numstrikes", kMaxStrikes, s.numStrikes);
    ReadBombardCount(element, "numreticles", kMaxReticles, s.numReticles);
    ReadBombardRange(element, "attackoffset", s.attackOffset);
    KyStateMachineUtils::ReadXmlFloat(element, "attackheight", s.attackHeight);
    KyStateMachineUtils::ReadXmlFloat(element, "aimbracketwidth", s.aimBracketWidth);
    KyStateMachineUtils::ReadXmlFloat(element, "aimbracketxscale", s.aimBracketXScale);
    KyStateMachineUtils::ReadXmlInt(element, "reticleframe", s.reticleFrame);
    ReadBombardRange(element, "reticledist", s.reticleDist);
    KyStateMachineUtils::ReadXmlName(element, "reticleclip", s.reticleClip);
    KyStateMachineUtils::ReadXmlName(element, "auxreticleclip", s.auxReticleClip);
    KyStateMachineUtils::ReadXmlName(element, "aimbracketclip", s.aimBracketClip);
    KyStateMachineUtils::ReadXmlName(element, "weaponid", s.weaponId);
    KyStateMachineUtils::ReadXmlName(element, "activesound", s.activeSound);
    KyStateMachineUtils::ReadXmlBool(element, "useglobalsound", s.useGlobalSound);
    // Must follow both clip reads: without a clip of their own, the outer reticles look like the
    // lead one.
    if (s.auxReticleClip.IsEmpty())
        s.auxReticleClip = s.reticleClip;
    return true;
}

// m_subscribed keeps a second call from subscribing twice, and tells RemoveEntity whether there is
// anything to undo.
void Bombard::PostInitialize()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || !m_owner.IsValid() || m_subscribed)
        return;
    entities->SubscribeToMsg(m_owner, BombardMsg::LevelEnd);
    entities->SubscribeToMsg(m_owner, BombardMsg::PostTick);
    m_subscribed = true;
}

void Bombard::RemoveEntity()
{
    // The enemy's common component tells the director it is gone.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
    {
        entities->UnSubscribeToMsg(m_owner, BombardMsg::LevelEnd);
        entities->UnSubscribeToMsg(m_owner, BombardMsg::PostTick);
    }
    m_subscribed = false;
    ClearStrikes();
    StopActiveSound();
    KyComponentBase::RemoveEntity();
}

// The launch comes before the updates, so a strike launched in this tick is also updated in it. A
// timer of zero means that no launch is armed.
void Bombard::Tick(float dt)
{
    if (m_launchTimer > 0.0f && dt > 0.0f)
    {
        m_launchTimer -= dt;
        if (m_launchTimer <= 0.0f)
        {
            // m_launched is the index of the latest launched strike, and OnPostTick launches index
            // 0 itself, so it is raised before the lookup. When the last strike arms the timer,
            // the index reaches the list's size and nothing starts.
            ++m_launched;
            if (m_launched < m_strikes.size())
                m_strikes[m_launched]->states->ChangeState("choosetarget", 0.0f, false);
        }
    }
    // Strikes overlap, so every stack is updated, including those still in "idle" or already past
    // their shots.
    for (const std::unique_ptr<tStrike>& strike : m_strikes)
        strike->states->Update(dt);
    m_objectiveTimeLeft = std::max(m_objectiveTimeLeft - dt, 0.0f);
}

int32_t Bombard::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case BombardMsg::PostTick:
        // A result that is already true suppresses the step for this frame, including a pending
        // build or removal.
        if (message.GetResult<bool>())
            return kMsgResultNotHandled;
        OnPostTick(message.GetArgument<float>());
        return kMsgResultHandled;
    case BombardMsg::LevelEnd:
        if (KyEntity* entity = GetEntity())
            entity->Destroy();
        return kMsgResultHandled;
    case BombardMsg::ReportProjectileEnd:
        return HandleReportProjectileEnd(message);
    case BombardMsg::OverrideObjectiveTimer:
        // The answer uses both slots: time left goes into the argument, the total into the result.
        message.SetArgument(m_objectiveTimeLeft);
        message.SetResult(m_objectiveTimeTotal);
        return kMsgResultHandled;
    case BombardMsg::SetSpawnInfo:
        if (const auto* info = message.GetPointerArgument<KyEnemyCharacterSpawnInfo>())
        {
            // Building waits for the next PostTick. A further spawn record reseeds the stream and
            // makes BuildStrikes replace the present strikes.
            m_random = KyRandomStream(info->spawnSeed, 0);
            m_buildPending = true;
        }
        return KyComponentBase::HandleMessage(message);
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

// "SetSpawnInfo" seeds the strikes and still answers as not handled.
KY_DEFINE_HANDLED_MESSAGES(KyBombardStateMachineComponent, BombardMsg::PostTick, BombardMsg::LevelEnd,
                           BombardMsg::ReportProjectileEnd, BombardMsg::OverrideObjectiveTimer, BombardMsg::SetSpawnInfo)

int32_t Bombard::HandleReportProjectileEnd(KyEntityMessage& message)
{
    // The number is the strike's index plus one, as FireShot puts it in reportId; 0 or a number
    // past the list is swallowed without effect.
    const int32_t number = message.GetResult<int32_t>();
    if (number < 1 || uint32_t(number) > m_strikes.size())
        return kMsgResultHandled;
    tStrike& strike = *m_strikes[uint32_t(number) - 1];
    // A report names the strike but not the reticle, so ends are matched in order: the third
    // report for a strike hides reticles[2]. Reports beyond the number of reticles are ignored,
    // which keeps the index in range.
    if (strike.endedShots >= strike.reticles.size())
        return kMsgResultHandled;
    tReticle& reticle = strike.reticles[strike.endedShots];
    SetShown(reticle.entity, false);
    PlayBracketOnce(reticle.leftBracket);
    PlayBracketOnce(reticle.rightBracket);
    ++strike.endedShots;
    return kMsgResultHandled;
}

void Bombard::OnPostTick(float dt)
{
    for (const std::unique_ptr<tStrike>& strike : m_strikes)
        if (StateBase* top = strike->GetTopState())
            top->PostTick(dt);
    // CountFinishedStrike only raises the flag; the entity is destroyed here, once the loop over
    // the strikes is over.
    if (m_allStrikesDone)
    {
        m_allStrikesDone = false;
        if (KyEntity* entity = GetEntity())
            entity->Destroy();
        return;
    }
    if (!m_buildPending)
        return;
    m_buildPending = false;
    BuildStrikes();
    m_shotFlightTime = EstimateShotFlightTime();
    // The whole bombardment: every launch delay but the last strike's, then the
    // last strike's homing, pause, shots and flight.
    double total = 0.125;
    // For two strikes with cool-downs of 4 and 5, where the last has seek 2, delay 1, attack times
    // summing to 1.5 and a flight of 3, this gives 0.125 + 9 - 5 + 2 + 1 + 1.5 + 3 = 11.625,
    // rounded up to 12.
    for (const std::unique_ptr<tStrike>& strike : m_strikes)
        total += strike->cooldownTime;
    // back() needs a non-empty list, which holds because RollCount never returns less than 1.
    const tStrike& last = *m_strikes.back();
    total += -last.cooldownTime + last.seekTime + last.delayTime;
    for (const tReticle& reticle : last.reticles)
        total += reticle.attackTime;
    total += m_shotFlightTime;
    m_objectiveTimeTotal = m_objectiveTimeLeft = float(std::ceil(float(total)));
    StartActiveSound();
    // The first strike has no predecessor to arm the timer for it, so it is started directly;
    // ClearStrikes has already set m_launched to 0.
    m_strikes[0]->states->ChangeState("choosetarget", 0.0f, false);
}

// --- rolls ----------------------------------------------------------------------------------

int32_t Bombard::RollCount(const tIntMinMax& range, KyRandomStream& stream)
{
    // Raising the minimum to 1 lets callers use the first strike and first reticle unchecked. A
    // range of 2 to 4 gives 2 plus a draw below 3; 0 to 0 gives 1; a reversed 5 to 3 gives 5.
    const int32_t least = std::max(range.min, 1);
    return least + stream.NextInt(std::max(least, range.max) - least + 1);
}

float Bombard::RollAttackOffset(const tMinMax& range, KyRandomStream& stream)
{
    // For min 100 and max 300 the spread is 200: a draw of 50 becomes 150 and a draw of -50
    // becomes -150, so no result falls between -100 and 100. A draw of exactly zero counts as
    // positive.
    const float spread = std::fabs(range.max - range.min);
    const float d = stream.RangeFloat(-spread, spread);
    return d + (d >= 0.0f ? range.min : -range.min);
}

// The draws run in a fixed order: strike count, then for each strike seek, show delay, delay,
// cool-down, reticle count and reticles. Adding, removing or swapping a draw changes everything
// rolled after it for the same seed. Negative times from the design are raised to 0.
void Bombard::BuildStrikes()
{
    ClearStrikes();
    const int32_t count = RollCount(m_settings.numStrikes, m_random);
    m_strikes.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        auto strike = std::make_unique<tStrike>();
        strike->BuildStates();
        strike->owner = this;
        strike->seekTime = std::max(0.0f, m_random.RangeFloat(m_settings.seekTime.min, m_settings.seekTime.max));
        strike->seekShowDelay =
            std::max(0.0f, m_random.RangeFloat(m_settings.seekVisDelayTime.min, m_settings.seekVisDelayTime.max));
        strike->delayTime = std::max(0.0f, m_random.RangeFloat(m_settings.delayTime.min, m_settings.delayTime.max));
        strike->cooldownTime =
            std::max(0.0f, m_random.RangeFloat(m_settings.cooldownTime.min, m_settings.cooldownTime.max));
        strike->index = uint32_t(i);
        strike->endedShots = 0;
        LayoutReticles(*strike, RollCount(m_settings.numReticles, m_random));
        m_strikes.push_back(std::move(strike));
    }
}

// Reticle 0 is the lead: its offset and attack time stay 0 and only its shot offset is rolled. The
// others share the full circle, and the max keeps a lone reticle from dividing by zero.
void Bombard::LayoutReticles(tStrike& strike, int32_t count)
{
    strike.reticles.assign(size_t(count), tReticle());
    strike.reticles[0].attackOffset = RollAttackOffset(m_settings.attackOffset, m_random);
    const float step = kBombardTwoPi / float(std::max(count - 1, 1));
    for (int32_t k = 1; k < count; ++k)
        RollReticle(strike.reticles[size_t(k)], k, step);
}

void Bombard::RollReticle(tReticle& reticle, int32_t k, float step)
{
    // Each outer reticle gets its own sector and a random place in it, so they surround the lead
    // without sharing a direction. With five reticles the step is a quarter turn, and k = 2 lands
    // between 90 and 180 degrees.
    const float angle = float(k - 1) * step + m_random.RangeFloat(0.0f, step);
    const float distance = m_random.RangeFloat(m_settings.reticleDist.min, m_settings.reticleDist.max);
    reticle.offset = Math::KyVector2::FromAngleRadians(angle) * distance;
    reticle.attackTime = m_random.RangeFloat(m_settings.attackTime.min, m_settings.attackTime.max);
    reticle.attackOffset = RollAttackOffset(m_settings.attackOffset, m_random);
}

// Feeds only the objective time, not the shots themselves. An unknown gun, or a speed or travel
// time that is not positive, gives the default; the negated comparisons catch NaN as well.
float Bombard::EstimateShotFlightTime() const
{
    const KyGunData* gun = KyArmoryUtils::FindDesignGun(m_settings.weaponId.CStr());
    if (gun == nullptr)
        return kBombardDefaultFlightTime;
    const KyProjectileData& shot = gun->basicProjectile;
    const float speed = shot.speedMin.start.m_from;
    if (!(speed > 0.0f))
        return kBombardDefaultFlightTime;
    // The farthest origin is taken as the path: an offset of 300 and a height of 400 make 500
    // units. The travel time is then rounded up to whole seconds.
    const float offset = std::fabs(m_settings.attackOffset.max);
    const float height = std::fabs(m_settings.attackHeight);
    const float distance = std::sqrt(offset * offset + height * height);
    const float travel = KyProjectileUtil::GetTravelTime(Math::KyVector2(0.0f, 1.0f), shot.speedMin, distance, 0.0f);
    if (!(travel > 1e-6f))
        return kBombardDefaultFlightTime;
    return std::ceil(travel);
}

// --- targets, reticles and shots ------------------------------------------------------------

bool Bombard::ChooseTarget(tStrike& strike)
{
    const KyEntity* self = GetEntity();
    if (self == nullptr)
        return false;
    const bool aliveA = KyHealthUtils::IsAlive(m_targetA);
    const bool aliveB = KyHealthUtils::IsAlive(m_targetB);
    if (aliveA && aliveB)
    {
        strike.target = m_random.NextUnit() < 0.5f ? m_targetA : m_targetB;
        return true;
    }
    if (aliveA || aliveB)
    {
        strike.target = aliveA ? m_targetA : m_targetB;
        return true;
    }
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    KyEntityHandle nearest, second, nearestDead;
    float nearestD = 0.0f, deadD = 0.0f;
    const Math::KyVector3& at = self->GetPosition();
    // The capacity bound keeps a larger count from reading past the handle array.
    for (int32_t i = 0; i < std::min(players.count, KyPlayerHandleArray::kCapacity); ++i)
    {
        const KyEntity* player = players.handles[i].Get();
        if (player == nullptr)
            continue;
        const Math::KyVector3& p = player->GetPosition();
        // The distance stays squared, since it is only compared.
        const float d = (p.x - at.x) * (p.x - at.x) + (p.y - at.y) * (p.y - at.y) + (p.z - at.z) * (p.z - at.z);
        if (KyHealthUtils::IsAlive(players.handles[i]))
        {
            if (nearest.IsNull() || d < nearestD)
            {
                second = nearest;
                nearest = players.handles[i];
                nearestD = d;
            }
            else if (second.IsNull())
                second = players.handles[i];
        }
        else if (nearestDead.IsNull() || d < deadD)
        {
            nearestDead = players.handles[i];
            deadD = d;
        }
    }
    // A dead player is aimed at only when nobody is alive, so the strike still has a place to
    // fall. Being dead, that target fails the alive test next time and the search runs again.
    strike.target = !nearest.IsNull() ? nearest : nearestDead;
    if (strike.target.IsNull())
    {
        // The next launch is armed even though this strike found nobody, so the chain of strikes
        // doesn't stop here.
        ArmLaunch(strike);
        return false;
    }
    m_targetA = strike.target;
    // A second target is remembered only with four or more players. With fewer, the following
    // strikes keep to m_targetA for as long as it lives.
    m_targetB = players.count > 3 ? second : KyEntityHandle();
    return true;
}

// The lower limit keeps the timer above zero, because Tick would take a cool-down of 0 for an
// unarmed timer and never launch the next strike.
void Bombard::ArmLaunch(const tStrike& strike) { m_launchTimer = std::max(strike.cooldownTime, kMinLaunchDelay); }

// Must be called once per strike: with three strikes the third call raises the flag, and a double
// count would end the bombardment early.
void Bombard::CountFinishedStrike()
{
    ++m_finished;
    if (m_finished >= m_strikes.size())
        m_allStrikesDone = true;
}

// Returns a null handle when the clip name is empty, the entity can't be allocated or the layer
// refuses it. Callers may keep such a handle, as SetShown, PlayBracketOnce and DestroyEntity skip
// what doesn't resolve.
KyEntityHandle Bombard::CreateClipEntity(const KyStringFixed<64>& clip, const Math::KyVector3& position,
                                         int32_t frame) const
{
    if (clip.IsEmpty())
        return KyEntityHandle();
    auto* entity = new (std::nothrow) KyEntity();
    if (entity == nullptr)
        return KyEntityHandle();
    if (auto* graphic = new (std::nothrow) KyGraphicComponent())
    {
        graphic->SetGraphicName(clip.CStr());
        char text[16];
        std::snprintf(text, sizeof(text), "%d", frame);
        graphic->SetProperty(KyHash::Compute("frame"), text);
        // Frame 0 lets the clip loop, any other frame freezes it there. Brackets are made with
        // frame 1, so they stand still until PlayBracketOnce.
        graphic->SetProperty(KyHash::Compute("playback"), frame != 0 ? "holdonframe" : "loop");
        entity->AddComponent(graphic);
    }
    // Wrapped round the level's repeating width like everything placed in it.
    if (KyComponentBase* wrap = KyComponentFactory::CreateComponent("wraparound"))
        entity->AddComponent(wrap);
    entity->SetPositionXYZ(position);
    if (!KyLevelUtils::AddToGameLayer(entity, kBombardReticleLayer, 0))
    {
        entity->Destroy();
        return KyEntityHandle();
    }
    entity->InitializeComponents();
    // Clips start hidden and appear only through a later SetShown.
    entity->SetVisible(false);
    return entity->GetHandle();
}

void Bombard::SpawnReticles(tStrike& strike)
{
    KyEntity* self = GetEntity();
    if (self == nullptr)
        return;
    // The bombard itself moves onto its target, so its own position becomes the aim point. If the
    // target is gone it stays where it is and the strike falls there.
    if (const KyEntity* target = strike.target.Get())
        self->SetPositionXYZ(target->GetPosition());
    const Math::KyVector3 at = self->GetPosition();
    strike.aimPoint = Math::KyVector2(at.x, at.y);
    for (size_t k = 0; k < strike.reticles.size(); ++k)
    {
        tReticle& reticle = strike.reticles[k];
        // All clips start at the aim point; the rolled offsets are not applied here.
        reticle.entity =
            CreateClipEntity(k == 0 ? m_settings.reticleClip : m_settings.auxReticleClip, at, m_settings.reticleFrame);
        // A reticle that couldn't be made gets no brackets either.
        if (reticle.entity.IsNull())
            continue;
        reticle.leftBracket = CreateClipEntity(m_settings.aimBracketClip, at, 1);
        reticle.rightBracket = CreateClipEntity(m_settings.aimBracketClip, at, 1);
    }
}

// Only the peer with authority over the bombard creates the shot; on the others this returns
// before drawing from m_random.
void Bombard::FireShot(uint32_t strikeIndex, const Math::KyVector2& origin, const Math::KyVector2& reticlePoint)
{
    if (GetEntity() == nullptr || !KyStateMachineUtils::OwnerHasLocalAuthority(*this))
        return;
    const KyGunData* gun = KyArmoryUtils::FindDesignGun(m_settings.weaponId.CStr());
    if (gun == nullptr)
        return;
    // The bombard's own copy of the shot: its range ends it at the reticle.
    KyProjectileData data = gun->basicProjectile;
    Math::KyVector2 direction = reticlePoint - origin;
    // Normalize shortens the vector to a direction and hands back its former length. From (0,
    // 1000) to (0, 0) the direction is (0, -1) and both ranges become 1000.
    const float length = direction.Normalize();
    data.rangeMin = KyFromToRange<float>{length, length};
    data.rangeMax = KyFromToRange<float>{length, length};
    const float speed = data.speedMin.start.m_from;

    KyProjectileUtil::tShotInfo shot;
    shot.position = origin;
    shot.velocity = direction * speed;
    shot.direction = direction;
    shot.facingScale = KyProjectileUtil::GetShooterFacingScale(KyEntityHandle(), shot.velocity, direction);
    KyProjectileUtil::SetShotMotionFromGunData(0.0f, direction, data, shot);
    shot.reporter = m_owner;
    shot.owner = m_owner;
    shot.weaponId = KyHash::Compute(m_settings.weaponId.CStr());
    shot.attackCategory = KyGameCollisionUtil::SerializeStringToCollisionFlag("enemyattackvolume").m_categoryBits;
    shot.shotKind = 1;
    // Offset by one so that 0 never names a strike. kMaxStrikes keeps the value at 32 or below,
    // well within a byte.
    shot.reportId = uint8_t(strikeIndex + 1);
    // Decided before the damage roll, which needs the outcome. Both draw from m_random, so their
    // order matters too.
    const bool critical = KyProjectileUtil::RollCriticalHitWith(&m_random, data.critchance);
    shot.shotFlags = KyProjectileUtil::kShotBullet;
    if (critical)
        shot.shotFlags |= KyProjectileUtil::kShotCritical;
    KyProjectileUtil::PickCosmetics(data, shot);
    // Comes after the range and velocity have been set, since it is worked out from both data and
    // shot.velocity.
    shot.lifetime = KyProjectileUtil::GetShotLifetime(data, shot.velocity, 0.0f);
    shot.damage = KyProjectileUtil::RollChargedRangeWith(data, &m_random, 0.0f, critical);
    shot.radius = data.damageRadius;
    KyProjectileUtil::SetPierce(data, shot);
    shot.gravityScale = data.body.gravityscale;
    if (KyProjectileUtil::CreateReplicatedProjectile(shot, false, false).IsValid())
        ++m_shotsFired;
}

// --- clean-up and helpers -------------------------------------------------------------------

void Bombard::DestroyEntity(KyEntityHandle& entity)
{
    if (KyEntity* made = entity.Get())
        made->Destroy();
    entity = KyEntityHandle();
}

void Bombard::SetShown(const KyEntityHandle& entity, bool shown)
{
    if (KyEntity* made = entity.Get())
        made->SetVisible(shown);
}

void Bombard::PlayBracketOnce(const KyEntityHandle& bracket)
{
    KyEntity* entity = bracket.Get();
    auto* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    // The bracket was held on its frame until now, so the play mode has to change for the clip to
    // run through once.
    clip->SetPlayMode(KyMovieClipObject::kPlayOneTime);
    clip->GotoAndPlay(1);
}

float Bombard::LevelTopEdge(float fallback)
{
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    // Equal top and bottom edges mean a range without height, which is treated like having no
    // level range.
    return range != nullptr && range->m_top != range->m_bottom ? range->m_top : fallback;
}

// Used before a rebuild, on removal and on destruction, and harmless on an empty list. The clips
// are separate entities, so they must be destroyed before the strikes holding their handles are
// dropped. Forgetting both targets makes the next ChooseTarget search afresh.
void Bombard::ClearStrikes()
{
    m_targetA = KyEntityHandle();
    m_targetB = KyEntityHandle();
    m_launched = 0;
    m_finished = 0;
    for (const std::unique_ptr<tStrike>& strike : m_strikes)
        for (tReticle& reticle : strike->reticles)
        {
            DestroyEntity(reticle.entity);
            DestroyEntity(reticle.leftBracket);
            DestroyEntity(reticle.rightBracket);
        }
    m_strikes.clear();
}

void Bombard::StartActiveSound()
{
    if (m_settings.activeSound.IsEmpty())
        return;
    // Ends a sound that is still playing first, as its handle is about to be overwritten.
    StopActiveSound();
    m_activeSound = m_settings.useGlobalSound ? KyHazardMessage::TriggerGlobalSound(m_settings.activeSound.CStr(), true)
                                              : KyAudioUtils::PlaySoundByName(m_settings.activeSound.CStr());
}

void Bombard::StopActiveSound()
{
    if (m_activeSound.IsEmpty())
        return;
    // A global sound is switched off by name and needs the handle only as a sign that it was
    // started. The settings must therefore be the same as when the sound began.
    if (m_settings.useGlobalSound)
        KyHazardMessage::TriggerGlobalSound(m_settings.activeSound.CStr(), false);
    else
        KyAudioUtils::StopSoundHandle(m_activeSound);
    m_activeSound = KySoundPlayHandle();
}

// --- snapshots ------------------------------------------------------------------------------

bool Bombard::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    (void)mode;
    // Returns false before anything is written, so a refused snapshot leaves no partial bytes.
    if (GetSerial() == 0 || GetEntity() == nullptr)
        return false;
    // The layout is one serial byte, the time left, the strike count and then three 32-bit words
    // per strike: 33 bytes for two strikes. FromSnapshot must read the same order.
    stream.WriteU8(uint8_t(GetSerial() & 0xFF));
    stream.WriteU32(std::bit_cast<uint32_t>(m_objectiveTimeLeft));
    stream.WriteU32(uint32_t(m_strikes.size()));
    for (const std::unique_ptr<tStrike>& strike : m_strikes)
    {
        const KyEntity* target = strike->target.Get();
        stream.WriteU32(target != nullptr ? uint32_t(strike->target.GetNetworkId()) : kBombardNoTarget);
        stream.WriteU32(std::bit_cast<uint32_t>(strike->aimPoint.x));
        stream.WriteU32(std::bit_cast<uint32_t>(strike->aimPoint.y));
    }
    return true;
}

// Starts at the time left, so the serial byte has to be consumed before the call. It only updates
// strikes that already exist and never creates any.
bool Bombard::FromSnapshot(KyInputStream& stream)
{
    const float left = std::bit_cast<float>(stream.ReadU32());
    // A negative or non-finite time is dropped and the local countdown goes on.
    if (std::isfinite(left) && left >= 0.0f)
        m_objectiveTimeLeft = left;
    const uint32_t count = stream.ReadU32();
    // The peer's count is only a bound: the loop stops where its bytes end.
    for (uint32_t i = 0; i < count && !stream.IsEndOfStream(); ++i)
    {
        const uint32_t id = stream.ReadU32();
        const float x = std::bit_cast<float>(stream.ReadU32());
        const float y = std::bit_cast<float>(stream.ReadU32());
        // The check follows the three reads so that entries without a local strike are still
        // consumed.
        if (i >= m_strikes.size())
            continue;
        tStrike& strike = *m_strikes[i];
        if (id != kBombardNoTarget)
            strike.target = KyEntityHandle::FromNetworkId(int32_t(id));
        // Both coordinates must be finite, otherwise the old aim point stays whole instead of
        // mixing old and new values.
        if (IsFiniteBombardPoint(x, y))
            strike.aimPoint = Math::KyVector2(x, y);
    }
    return true;
}
