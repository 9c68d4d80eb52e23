/*
 * Runs a boss's body: settings come from XML, an AI's requests wait in a single pending slot, and
 * a state machine carries them out. The Request methods fill that slot or, where the current state
 * can absorb the change, apply it on the spot; ApplyPendingRequest later turns it into a state
 * change. A gun request names a list of shots that GetCurrentShot resolves and NextGunStep walks
 * through. The boss rides a separate wheel entity, so position, wall and ground queries ask the
 * wheel first and fall back to the boss. PostTick comes after the ordinary tick and handles
 * network correction, the top state's late work and the wheel's melee sweep, in that order.
 */
#include "game/actors/bosses/KyBustletronStateMachineComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyAnyValue.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyStatModifierMessage.h"
#include "engine/physics/KyPhysicsUtils.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/entity/KyEntityTemplate.h"
#include "game/actors/KyCharacterTemplates.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/bosses/KyBossCommonComponent.h"
#include "game/actors/bosses/KyBustletronStates_local.h"
#include "game/actors/bosses/KyBustletronWheelComponent.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/camera/KyGameplayCameraRecords.h"

KY_DEFINE_TYPE_RECORD(KyBustletronStateMachineComponent, KyComponentBase::GetStaticType())

// Named rather than anonymous: the unity build joins this file with the
// other bosses' sources.
namespace BustletronLocal
{
using Machine = KyBustletronStateMachineComponent;
using Vec2 = Math::KyVector2;

namespace BustletronMsg
{
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t SeatReady = KyHash::Compute("BustleWheel.InformSeatInfoReady");
constexpr uint32_t InformHurt = KyHash::Compute("Damage.InformHurt");
constexpr uint32_t InformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t ActivateGunArm = KyHash::Compute("ActivateGunArm");
constexpr uint32_t AngrySpeed = KyHash::Compute("BossCommon.GetAngrySpeedMultiplier");
}  // namespace BustletronMsg

constexpr uint32_t kStatDeflectChance = KyHash::Compute("deltadeflectchance");
constexpr float kDeflectChance = 256.0f;
// A hit's push on the boss and its wheel lies in this range.
constexpr float kMinHurtImpulse = 0.0234375f;
constexpr float kMaxHurtImpulse = 15.0f;
// Units per second. With a frame of 1/60 s a follower's boss slides at most about 0.67 units
// toward its seat.
constexpr float kFollowerSeatSpeed = 40.0f;
// The play layer, where the boss and its wheel stand.
constexpr int32_t kWheelLayer = 1;

// The wheel from the templates shipped with the game (design/character) when
// the level's templates do not hold it: this machine's own, not replicated.
KyEntity* BuildShippedWheel(const char* templateName, const float* position, int32_t depth)
{
    const KyEntityTemplate* shipped = KyCharacterTemplates::Find(templateName);
    if (shipped == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyBustletronStateMachineComponent::CreateWheel",
              "Failed to find entity '%s'", templateName);
        return nullptr;
    }
    auto* wheel = new (std::nothrow) KyEntity();
    if (wheel == nullptr)
        return nullptr;
    // From here the entity exists, so a failed fill has to give it up through Destroy before
    // returning null.
    if (!shipped->PopulateEntity(wheel))
    {
        wheel->Destroy();
        return nullptr;
    }
    // Position and depth are set before the components initialise, so whatever they read at that
    // point is already the spawn place.
    wheel->SetPosition(position[0], position[1]);
    wheel->SetDepth(depth);
    wheel->InitializeComponents();
    KyGameEntityUtils::AddNodeToGameLayer(kWheelLayer, wheel, depth);
    return wheel;
}

// Brings an angle into the range above -180 up to and including 180, so its sign tells the shorter
// way round. 270 becomes -90, -270 becomes 90, and both 180 and -180 give 180.
float WrapDegrees180(float degrees)
{
    float d = std::fmod(degrees, 360.0f);
    if (d > 180.0f)
        d -= 360.0f;
    else if (d <= -180.0f)
        d += 360.0f;
    return d;
}

void ReadName(const tinyxml2::XMLElement* element, const char* name, KyStringFixed<64>& out)
{
    KyStateMachineUtils::ReadXmlName(element, name, out);
}

// One "attack" element; false (logged) without its name.
bool ReadAttack(const tinyxml2::XMLElement* element, KyBustletronGunAttackDef& out)
{
    // Only a missing tag rejects the attack. A tag that is present but empty is accepted and gives
    // the empty name.
    const tinyxml2::XMLElement* name = element->FirstChildElement("name");
    if (name == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML", "Failed to find tag %s", "name");
        return false;
    }
    out.name = name->GetText() != nullptr ? name->GetText() : "";
    ReadName(element, "weapon", out.weapon);
    KyStateMachineUtils::ReadXmlBool(element, "usebeam", out.useBeam);
    KyStateMachineUtils::ReadXmlBool(element, "playrecoil", out.playRecoil);
    KyStateMachineUtils::ReadXmlBool(element, "allowturn", out.allowTurn);
    const tinyxml2::XMLElement* sweeper = element->FirstChildElement("sweeper");
    const tinyxml2::XMLElement* ladder = element->FirstChildElement("ladder");
    if (sweeper != nullptr)
    {
        // Without a sweeper or ladder element the kind stays kPlain.
        out.kind = KyBustletronGunAttackDef::kSweeper;
        KyStateMachineUtils::ReadXmlFloat(sweeper, "startangle", out.startAngle);
        KyStateMachineUtils::ReadXmlFloat(sweeper, "endangle", out.endAngle);
        KyStateMachineUtils::ReadXmlFloat(sweeper, "movetime", out.moveTime);
        KyStateMachineUtils::ReadXmlFloat(sweeper, "holdtime", out.holdTime);
        KyStateMachineUtils::ReadXmlInt(sweeper, "numholds", out.numHolds);
    }
    // A ladder wins over a sweeper.
    if (ladder != nullptr)
    {
        out.kind = KyBustletronGunAttackDef::kLadder;
        int32_t one = 0;
        int32_t two = 0;
        KyStateMachineUtils::ReadXmlInt(ladder, "onesegment", one);
        KyStateMachineUtils::ReadXmlInt(ladder, "twosegment", two);
        // Only the low byte is kept and read as signed: 3 stays 3, while 200 becomes -56.
        out.oneSegment = int8_t(one & 0xFF);
        out.twoSegment = int8_t(two & 0xFF);
        KyStateMachineUtils::ReadXmlBool(ladder, "fireduringtransition", out.fireDuringTransition);
        float wobbleTime = 0.0f;
        // The first pair is spelled out because it fixes the element type; the braced pairs after
        // it convert to that type. Every value must therefore be a pointer to float, which is why
        // the wobble time is a local variable here.
        for (const auto& [key, field] : {std::pair{"onetime", &out.oneTime}, {"twotime", &out.twoTime},
                                         {"addsegmenttime", &out.addSegmentTime},
                                         {"removesegmenttime", &out.removeSegmentTime},
                                         {"wobbleangle", &out.wobbleAngle}, {"wobbletime", &wobbleTime},
                                         {"recoilspeedmult", &out.recoilSpeedMult}})
            KyStateMachineUtils::ReadXmlFloat(ladder, key, *field);
        // The file gives an angle and the time it takes, and the shot keeps the rate: an angle of
        // 10 over a time of 0.5 gives 20. A zero time or a near-zero angle leaves 0, which
        // HasWobble reports as no wobble, and avoids the division by zero.
        out.wobbleRate = wobbleTime > 0.0f && std::fabs(out.wobbleAngle) > 1e-6f ? out.wobbleAngle / wobbleTime : 0.0f;
    }
    return true;
}
}  // namespace BustletronLocal

KyBustletronStateMachineComponent::KyBustletronStateMachineComponent() = default;

KyBustletronStateMachineComponent::~KyBustletronStateMachineComponent() = default;

KyComponentBase* KyBustletronStateMachineComponent::Create()
{
    return CreateBody<KyBustletronStateMachineComponent>();
}

KyComponentBase* KyBustletronStateMachineComponent::Clone(const KyComponentBase* source)
{
    return CloneBody<KyBustletronStateMachineComponent>(source);
}

bool KyBustletronStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    // A null element counts as success and leaves the defaults in place. With a real element, a
    // failure of the base class is passed on and none of the settings below are read.
    if (!KyComponentBase::ReadXml(element) || element == nullptr)
        return element == nullptr;
    Settings& s = m_settings;
    if (const tinyxml2::XMLElement* gun = element->FirstChildElement("gunmode"))
    {
        s.hasGunMode = true;
        KyStateMachineUtils::ReadXmlFloat(gun, "addsegmenttime", s.addSegmentTime);
        KyStateMachineUtils::ReadXmlFloat(gun, "removesegmenttime", s.removeSegmentTime);
        KyStateMachineUtils::ReadXmlFloat(gun, "transformanimdelay", s.transformAnimDelay);
        KyStateMachineUtils::ReadXmlInt(gun, "createbackpanelframe", s.createBackPanelFrame);
        KyStateMachineUtils::ReadXmlInt(gun, "destroybackpanelframe", s.destroyBackPanelFrame);
        // Raised to at least 1/60 s, so a zero or negative time in the file cannot leave a segment
        // with no duration: 0 becomes about 0.0167. This holds only when the gunmode block is
        // present; without it both times stay at 0.
        s.addSegmentTime = std::max(s.addSegmentTime, kMinSegmentTime);
        s.removeSegmentTime = std::max(s.removeSegmentTime, kMinSegmentTime);
    }
    if (const tinyxml2::XMLElement* spin = element->FirstChildElement("spintop"))
    {
        BustletronLocal::ReadName(spin, "weapon", s.spinTopWeapon);
        BustletronLocal::ReadName(spin, "wheel", s.spinTopWheel);
        KyStateMachineUtils::ReadXmlFloat(spin, "attackexpire", s.spinTopAttackExpire);
    }
    if (const tinyxml2::XMLElement* dash = element->FirstChildElement("dash"))
    {
        BustletronLocal::ReadName(dash, "weapon", s.dashWeapon);
        KyStateMachineUtils::ReadXmlFloat(dash, "revtime", s.revTime);
        KyStateMachineUtils::ReadXmlFloat(dash, "dashtime", s.dashTime);
        KyStateMachineUtils::ReadXmlFloat(dash, "dashspeed", s.dashSpeed);
        KyStateMachineUtils::ReadXmlFloat(dash, "attackexpire", s.dashAttackExpire);
    }
    if (const tinyxml2::XMLElement* pursuit = element->FirstChildElement("pursuit"))
    {
        KyStateMachineUtils::ReadXmlFloat(pursuit, "accel", s.accel);
        KyStateMachineUtils::ReadXmlFloat(pursuit, "turnaccel", s.turnAccel);
        KyStateMachineUtils::ReadXmlFloat(pursuit, "retreatspeed", s.retreatSpeed);
    }
    BustletronLocal::ReadName(element, "wheelimpact", s.wheelImpact);
    KyStateMachineUtils::ReadXmlFloat(element, "wheelimpactexpiretime", s.wheelImpactExpireTime);
    KyStateMachineUtils::ReadXmlFloat(element, "netcorrectspeed", s.netCorrectSpeed);
    KyStateMachineUtils::ReadXmlFloat(element, "defaultjumpheight", s.defaultJumpHeight);
    for (const tinyxml2::XMLElement* attack = element->FirstChildElement("attack"); attack != nullptr;
         attack = attack->NextSiblingElement("attack"))
    {
        KyBustletronGunAttackDef def;
        // The first definition of a name stays in force.
        if (BustletronLocal::ReadAttack(attack, def))
            s.attacks.emplace(KyHash::Compute(def.name.CStr()), def);
    }
    // Each list is stored under the hash of its tag name, the key that GetCurrentShot looks up
    // with the requested gun attack. The steps are only hashes of attack names and are resolved
    // when a shot is needed, so a step may name an attack that was not defined.
    for (const char* list : {"gunattackalpha", "gunattackbravo", "gunattackcharlie"})
        if (const tinyxml2::XMLElement* sequence = element->FirstChildElement(list))
        {
            // Steps with an invalid hash are dropped, and the ones after them move up by one
            // index.
            std::vector<KyHash> steps;
            for (const tinyxml2::XMLElement* step = sequence->FirstChildElement("sequence"); step != nullptr;
                 step = step->NextSiblingElement("sequence"))
                if (const KyHash hash(step->GetText()); hash.IsValid())
                    steps.push_back(hash);
            // An empty list is not stored, so asking for it gives no shot, just as an unknown name
            // does. Unlike an attack, a list that is read again replaces the earlier one.
            if (!steps.empty())
                s.sequences[KyHash::Compute(list)] = steps;
        }
    return true;
}

void KyBustletronStateMachineComponent::SetCameraTarget(bool add)
{
    // Half a unit above the boss, half weight, dropping off from 20 to 30 units.
    KyBossCommonComponent::RequestCameraTarget(m_owner, {{}, 0.0f, -0.5f, 0.5f, 20.0f, 30.0f, 1, 1, 1.0f}, add);
}

// The lookup of "spawn" makes a second call harmless: the states are added once.
void KyBustletronStateMachineComponent::BuildStates()
{
    if (m_states->FindState("spawn") == nullptr)
        KyBustletronStates::AddStates(*this, *m_states);
}

void KyBustletronStateMachineComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    SubscribePostTick(true);
    // The states have to exist before the change to "spawn" on the next line.
    BuildStates();
    m_states->ChangeState("spawn", 0.0f, true);
    SetCameraTarget(true);
    TakeOverBodyMotion(true);
    if (KyComponentCollision* collision = GetCollision())
    {
        // The hit volumes start switched off, so touching the boss as it spawns does not count
        // through them.
        for (const char* volume : {"gun_hit", "spin_hit", "dash_hit"})
            collision->SetVolumeEnabledByName(volume, false);
    }
}

void KyBustletronStateMachineComponent::RemoveEntity()
{
    // Undoes PostInitialize while the owner is still there, and has the wheel removed as well,
    // since this component created it. The base class goes last.
    SetCameraTarget(false);
    SubscribePostTick(false);
    RemoveWheel();
    KyComponentBase::RemoveEntity();
}

bool KyBustletronStateMachineComponent::HasLocalAuthority() const
{
    return KyStateMachineUtils::OwnerHasLocalAuthority(*this);
}

bool KyBustletronStateMachineComponent::IsAlive() const { return KyStateMachineUtils::IsOwnerAlive(*this); }

void KyBustletronStateMachineComponent::Play(const char* label, bool restart) const
{
    KyStateMachineUtils::PlayAnimation(m_owner, label, restart);
}

bool KyBustletronStateMachineComponent::ClipAtEnd() const
{
    // Without a clip the animation counts as finished, so a state that waits for its end is not
    // held forever.
    if (KyGameEntityUtils::GetEntityMovieClipObject(m_owner) == nullptr)
        return true;
    // The return value is not used. The call has to come before the next query, which must see a
    // clip on its last frame as already stopped.
    KyGameEntityUtils::IsEntityAnimationAtEnd(m_owner);
    return KyGameEntityUtils::IsEntityAnimationStopped(m_owner);
}

void KyBustletronStateMachineComponent::TurnTo(uint8_t facing)
{
    // Only 1 and 2 are directions to face. Any other value, such as the 0 of a request without a
    // facing, leaves the boss as it stands.
    if (facing == 1 || facing == 2)
        KyGameEntityUtils::SetEntityFacingDirection(GetEntity(), facing);
}

// --- per frame ------------------------------------------------------------------------------------

void KyBustletronStateMachineComponent::Tick(float dt)
{
    // Stored before the base tick, so code that calls GetFrameTime during it gets this frame's
    // time and not the last one's. The arm moves afterwards, so a target set during the base tick
    // takes effect in the same frame.
    m_frameTime = dt;
    KyEnemyStateMachineComponent::Tick(dt);
    UpdateArm(dt);
}

// The speed is in degrees per second and doubles as the flag that a move is running. With zero or
// less the arm stays where it is and IsArmAtTarget answers true at once.
void KyBustletronStateMachineComponent::SetArmTarget(float angle, float speed)
{
    m_armAngle = angle;
    m_armSpeed = speed;
}

void KyBustletronStateMachineComponent::UpdateArm(float dt)
{
    KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(m_owner);
    // Written as a negated comparison so that a NaN speed stops here too.
    if (!(m_armSpeed > 0.0f) || clip == nullptr)
        return;
    const float current = clip->GetRotation();
    // The arm takes the shorter way round. From 170 to -170 the plain difference is -340, which
    // wraps to 20, so it turns forward by 20 degrees instead of back by 340.
    const float remaining = BustletronLocal::WrapDegrees180(m_armAngle - current);
    const float step = m_armSpeed * dt;
    if (std::fabs(remaining) <= step)
    {
        // Less than a step remains, so the arm lands exactly on the target instead of swinging
        // past it and back. Clearing the speed marks the move as done.
        clip->SetRotation(m_armAngle);
        m_armSpeed = 0.0f;
        return;
    }
    clip->SetRotation(current + (remaining > 0.0f ? step : -step));
}

bool KyBustletronStateMachineComponent::IsArmAtTarget() const
{
    const KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(m_owner);
    // No running move, or no clip to turn, counts as arrived, so a state waiting for the arm can
    // go on.
    if (!(m_armSpeed > 0.0f) || clip == nullptr)
        return true;
    return std::fabs(BustletronLocal::WrapDegrees180(m_armAngle - clip->GetRotation())) <= 1e-6f;
}

int32_t KyBustletronStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    namespace M = BustletronLocal::BustletronMsg;
    const uint32_t id = message.GetId();
    if (id == M::PostTick)
    {
        // A PostTick whose result is already true is passed over entirely: no network correction,
        // no late work of the state and no wheel sweep for that frame.
        if (message.GetResult<bool>())
            return kMsgResultNotHandled;
        OnPostTick(message.GetArgument<float>());
        return kMsgResultHandled;
    }
    if (id == M::SeatReady)
    {
        // The message carries the time step, which limits how far a follower's boss may slide
        // toward the seat in this call.
        UpdateSeat(message.GetArgument<float>());
        return kMsgResultHandled;
    }
    if (id == M::InformHurt)
    {
        OnInformHurt(message);
        return kMsgResultHandled;
    }
    if (id == M::InformDeath)
    {
        m_remoteDeath.Arrive(*this, *m_states, HasLocalAuthority());
        return kMsgResultHandled;
    }
    if (id == M::ActivateGunArm)
    {
        // Only the top state hears of this. The message counts as handled even when there is no
        // such state.
        if (auto* top = TopStateAs<StateBase>())
            top->ActivateGunArm();
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// These are the same five ids that HandleMessage tests; keep the two in step when adding a
// message.
KY_DEFINE_HANDLED_MESSAGES(KyBustletronStateMachineComponent, BustletronLocal::BustletronMsg::PostTick,
                           BustletronLocal::BustletronMsg::SeatReady, BustletronLocal::BustletronMsg::InformHurt,
                           BustletronLocal::BustletronMsg::InformDeath, BustletronLocal::BustletronMsg::ActivateGunArm)

void KyBustletronStateMachineComponent::OnPostTick(float dt)
{
    // After every component's tick, so the AI has replayed the host's commands first.
    m_remoteDeath.Tick(*this, *m_states);
    // Comes before the state's late work and before the drive position is read below, so both see
    // the corrected place.
    UpdateNetworkCorrection(dt);
    // Reset every frame and filled only with local authority, so on other machines the states read
    // default bounds.
    m_cameraBounds = KyBounds2D();
    if (HasLocalAuthority())
        KyGameEntityUtils::GetActiveCameraView(m_cameraBounds);
    // Fetched after the remote death has had its tick, because that is handed the state machine
    // and may leave another state on top.
    auto* top = TopStateAs<StateBase>();
    if (top != nullptr)
        top->PostTick(dt);
    if (m_settings.wheelImpact.IsEmpty())
        return;
    float x = 0.0f;
    float y = 0.0f;
    bool ground = false;
    GetDrivePosition(x, y, ground);
    const Math::KyVector2 at(x, y);
    if (top != nullptr && top->Drives())
    {
        // The sweep covers the stretch from last frame's position to this one, so a fast wheel
        // does not skip over a target between two frames. The flag makes sure the attack is ended
        // once when driving stops.
        m_impactActive = true;
        KyArmoryMessage::RequestMeleeSweepAttack(m_owner, m_settings.wheelImpact.CStr(), m_impactPrevious, at, 0.0f,
                                                 false, m_settings.wheelImpactExpireTime);
    }
    else if (m_impactActive)
    {
        KyArmoryMessage::EndMeleeSweepAttack(m_owner, m_owner, m_settings.wheelImpactExpireTime);
        m_impactActive = false;
    }
    // Updated while the wheel is not driving too. Otherwise the first sweep after a pause would
    // start from where the last drive ended and hit everything in between.
    m_impactPrevious = at;
}

void KyBustletronStateMachineComponent::OnInformHurt(KyEntityMessage& message)
{
    const auto* hit = message.GetArgument<const KyDamageMessage::tApplyDamageInfo*>();
    float impulse = 0.0f;
    // With a usable direction the push is its horizontal part times the damage, limited to the
    // range above: damage 100 from direction -1 gives -15, and damage 0 from direction 1 gives
    // 0.0234375. Without one, the smallest push is used, negative when the boss faces 1 and
    // positive otherwise.
    if (hit != nullptr && hit->direction.x * hit->direction.x + hit->direction.y * hit->direction.y > 1e-6f)
        impulse = hit->direction.x *
                  std::clamp(hit->damage, BustletronLocal::kMinHurtImpulse, BustletronLocal::kMaxHurtImpulse);
    else
        impulse = KyGameEntityUtils::GetEntityFacing(m_owner) == 1 ? -BustletronLocal::kMinHurtImpulse
                                                                   : BustletronLocal::kMinHurtImpulse;
    // The boss and its wheel get the same push, since they are separate bodies.
    if (KyComponentCollision* collision = GetCollision())
        collision->AddMoveSpeed(impulse);
    KyBustleWheelMessage::Impact(m_wheel, impulse);
}

// --- requests ----------------------------------------------------------------------------------

void KyBustletronStateMachineComponent::RequestMove(uint8_t move, uint8_t facing, uint8_t retreat)
{
    // A running boss takes the new direction, facing and retreat without leaving its state, and
    // any waiting request is dropped. The speed multiplier is not asked for again on this path. In
    // other states the request waits, and because there is one slot, a later request replaces an
    // earlier one.
    if (m_states->IsTopState("run"))
    {
        m_moveDirection = move;
        m_facing = facing;
        m_retreat = retreat != 0;
        m_pending = PendingRequest();
        return;
    }
    m_pending = PendingRequest();
    m_pending.type = kRequestMove;
    m_pending.move = move;
    m_pending.facing = facing;
    m_pending.retreat = retreat;
}

void KyBustletronStateMachineComponent::RequestSpinTop(uint8_t side, uint32_t count, float raiseTime)
{
    m_pending = PendingRequest();
    m_pending.type = kRequestSpinTop;
    // The side travels in the move field and becomes the move direction once the request is
    // applied.
    m_pending.move = side;
    m_pending.count = count;
    m_pending.raiseTime = raiseTime;
}

void KyBustletronStateMachineComponent::RequestGunMode(uint8_t move, uint8_t facing, KyHash gunAttack)
{
    const auto* top = TopStateAs<const StateBase>();
    // Already in gun mode, the boss takes only the new movement and facing. The gun attack passed
    // in is ignored, so the current one and its step carry on.
    if (top != nullptr && top->IsGunMode())
    {
        m_moveDirection = move;
        m_facing = facing;
        m_pending = PendingRequest();
        return;
    }
    m_pending = PendingRequest();
    m_pending.type = kRequestGunMode;
    m_pending.move = move;
    m_pending.facing = facing;
    m_pending.gunAttack = gunAttack;
}

void KyBustletronStateMachineComponent::RequestDash(uint8_t direction)
{
    m_pending = PendingRequest();
    m_pending.type = kRequestDash;
    m_pending.move = direction;
}

void KyBustletronStateMachineComponent::RequestFacing(uint8_t facing)
{
    // An idle boss turns at once and has nothing left to wait for. In any other state the turn is
    // queued, and applying it leads to "idle".
    if (m_states->IsTopState("idle"))
    {
        m_pending = PendingRequest();
        TurnTo(facing);
        return;
    }
    m_pending = PendingRequest();
    m_pending.type = kRequestFacing;
    m_pending.facing = facing;
}

void KyBustletronStateMachineComponent::SetMoveDirection(uint8_t direction)
{
    // Ignored while a request waits. The request sets the move direction itself when it is
    // applied, and until then the current state keeps the one it has.
    if (!HasPendingRequest())
        m_moveDirection = direction;
}

void KyBustletronStateMachineComponent::SetEventCallback(void* context, EventCallback callback)
{
    // There is one listener: a new callback replaces the old one, and null switches the reports
    // off. The context is handed back as it was given.
    m_callbackContext = context;
    m_callback = callback;
}

void KyBustletronStateMachineComponent::ReportMoveDirection(uint8_t direction)
{
    if (m_callback != nullptr)
        m_callback(m_callbackContext, direction);
}

void KyBustletronStateMachineComponent::UpdateSpeedMultiplier()
{
    KyEntityMessage speed(BustletronLocal::BustletronMsg::AngrySpeed);
    // The argument serves as both question and answer. It starts at 0, so a handler that leaves it
    // alone ends up at the fallback multiplier of 1, as does an unhandled message or an answer
    // that is not positive.
    speed.SetArgument(0.0f);
    const int32_t answer = SendMsgToEntity(speed);
    const float value = speed.GetArgument<float>();
    m_speedMultiplier = answer == kMsgResultHandled && value > 0.0f ? value : 1.0f;
}

void KyBustletronStateMachineComponent::ApplyPendingRequest()
{
    // When the boss has to pass through "idle" first, the request stays in its slot, and a later
    // call applies it.
    if (KyBossGoIdleFirst(m_idleFirst, HasPendingRequest(), *m_states))
    {
        m_moveDirection = 0;
        return;
    }
    // Copied and cleared before the state changes, so the entered state sees no leftover request,
    // and a request made while it is entered is not wiped afterwards.
    const PendingRequest request = m_pending;
    m_pending = PendingRequest();
    const char* next = "idle";
    switch (request.type)
    {
    case kRequestFacing:
        TurnTo(request.facing);
        m_moveDirection = 0;
        break;
    case kRequestMove:
        m_moveDirection = request.move;
        m_facing = request.facing;
        m_retreat = request.retreat != 0;
        // Asked for before the state change, so the new state already starts at the current speed.
        UpdateSpeedMultiplier();
        next = "run";
        break;
    case kRequestSpinTop:
        m_moveDirection = request.move;
        UpdateSpeedMultiplier();
        // The repeat count and raise time must be in place before the state is entered. A count of
        // 0 is treated as 1.
        KyBustletronStates::PrepareSpinTop(*m_states, std::max<uint32_t>(request.count, 1), request.raiseTime);
        next = "spintopattack";
        break;
    case kRequestGunMode:
        TurnTo(request.facing);
        m_moveDirection = request.move;
        m_facing = request.facing;
        // Starts at the first shot, and before the state change, so GetCurrentShot is already
        // valid when "gunmodeenter" begins.
        SetGunAttack(request.gunAttack, 0);
        UpdateSpeedMultiplier();
        next = "gunmodeenter";
        break;
    case kRequestDash:
        // A dash request carries a single direction, used both to face and to move.
        TurnTo(request.move);
        m_moveDirection = request.move;
        UpdateSpeedMultiplier();
        next = "dashrev";
        break;
    default:
        m_moveDirection = 0;
        break;
    }
    // A state already on top is not entered again. With no request waiting, an idle boss simply
    // stays in "idle" instead of restarting it.
    if (!m_states->IsTopState(next))
        m_states->ChangeState(next, 0.0f, true);
}

// --- gun attacks -------------------------------------------------------------------------------

void KyBustletronStateMachineComponent::SetGunAttack(KyHash attack, uint32_t step)
{
    m_gunAttack = attack;
    m_gunStep = step;
}

// Goes from the gun attack to its list, from the list to the name at the current step, and from
// the name to the definition. Null comes back without an attack, for an unknown list, past the end
// (step 3 of a list with 3 steps) and for a name that has no definition. The pointer leads into
// the settings, so it must not outlive them or a replacement of them.
const KyBustletronGunAttackDef* KyBustletronStateMachineComponent::GetCurrentShot() const
{
    if (!m_gunAttack.IsValid())
        return nullptr;
    const auto sequence = m_settings.sequences.find(m_gunAttack.GetValue());
    if (sequence == m_settings.sequences.end() || m_gunStep >= sequence->second.size())
        return nullptr;
    const KyHash name = sequence->second[m_gunStep];
    const auto attack = name.IsValid() ? m_settings.attacks.find(name.GetValue()) : m_settings.attacks.end();
    return attack != m_settings.attacks.end() ? &attack->second : nullptr;
}

void KyBustletronStateMachineComponent::NextGunStep()
{
    if (m_gunAttack.IsValid())
    {
        ++m_gunStep;
        // Looked up after the step has advanced, so this is the shot to come and not the one just
        // finished.
        const KyBustletronGunAttackDef* shot = GetCurrentShot();
        if (shot != nullptr && shot->kind != KyBustletronGunAttackDef::kPlain)
        {
            const char* next = shot->kind == KyBustletronGunAttackDef::kSweeper ? "gunmodeshootsweep" : "gunmodeshootladder";
            // Two shots of the same kind in a row need the same state, which is already on top.
            // Its OnEnter is called directly, so it starts over with the new shot.
            if (m_states->IsTopState(next))
                m_states->GetTopState()->OnEnter(next);
            else
                m_states->ChangeState(next, 0.0f, false);
            return;
        }
    }
    // Reached without an attack, after the last step, and when the next shot is plain or
    // undefined. The attack is cleared before the state change, so the next state finds no shot,
    // and the move direction decides between moving and standing.
    SetGunAttack(KyHash(), 0);
    KyStateMachineUtils::GotoState(*m_states, m_moveDirection != 0 ? "gunmodemove" : "gunmodeidle");
}

// --- wheel and seat ---------------------------------------------------------------------------

void KyBustletronStateMachineComponent::CreateWheel(const char* templateName)
{
    KyEntity* entity = GetEntity();
    // The boss has at most one wheel: while the handle is valid, a further call does nothing.
    if (entity == nullptr || m_wheel.IsValid())
        return;
    const float position[2] = {entity->GetPosition().x, entity->GetPosition().y};
    KyEntity* wheel = nullptr;
    // The level's own template comes first and the shipped one is the fallback. Either way the
    // wheel exists on this machine alone, so each machine has to create and remove its own.
    if (KyGameEntityUtils::HasLevelTemplate(templateName))
        wheel = KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(
            position, entity->GetDepth(), templateName, BustletronLocal::kWheelLayer, false,
            KyAnyValue(uint32_t(entity->GetNetworkId())));
    else
        wheel = BustletronLocal::BuildShippedWheel(templateName, position, entity->GetDepth());
    if (wheel == nullptr)
        return;
    m_wheel = wheel->GetHandle();
    // A new wheel starts with the boss on the lower end of the seat range, at progress 0.
    m_segmentProgress = 0.0f;
    // The wheel faces as the boss, and tells the boss its seat (offline too).
    KyGameEntityUtils::SetEntityFacingDirection(wheel, KyGameEntityUtils::GetEntityFacing(m_owner));
    // Tells the wheel which boss it belongs to, by network id, unless it already knows its user.
    // The shipped path above passes no user data, so it depends on this.
    if (KyBustletronWheelComponent* component = wheel->GetComponent<KyBustletronWheelComponent>();
        component != nullptr && !component->GetUser().IsValid())
    {
        KyEntityMessage user(KyHash::Compute("InformUserData"));
        user.SetArgument(uint32_t(entity->GetNetworkId()));
        wheel->HandleMessage(user);
    }
}

void KyBustletronStateMachineComponent::RemoveWheel()
{
    KyBustleWheelMessage::RequestRemove(m_wheel);
    // Cleared right after the request, so CreateWheel can make a new wheel without waiting for the
    // old one to be gone.
    m_wheel = KyEntityHandle();
}

bool KyBustletronStateMachineComponent::UpdateSeat(float dt, bool* flipped)
{
    KyBustleWheelSeatInfo seat;
    KyEntity* entity = GetEntity();
    // Without an answer from the wheel nothing has been moved, and flipped keeps whatever value
    // the caller gave it.
    if (entity == nullptr || !KyBustleWheelMessage::QuerySeatInfo(m_wheel, seat))
        return false;
    if (KyComponentCollision* collision = GetCollision())
    {
        // The seat decides where the boss is, so its own velocity and ground probe are switched
        // off and cannot pull it away.
        collision->SetMoveVelocity(Math::KyVector2(0.0f, 0.0f));
        collision->SetGroundProbeEnabled(false);
    }
    bool turned = false;
    // A negative product means the two face opposite ways: seat scale 1 and boss scale -1 give -1,
    // and the boss is mirrored. Only the sign changes, so its size is kept.
    if (m_followSeatFacing && seat.scaleX * entity->GetScale().x < 0.0f)
    {
        entity->SetScaleX(-entity->GetScale().x);
        turned = true;
    }
    entity->SetRotation(seat.angle);
    entity->SetDepth(seat.depth + 1);
    // Progress blends between the two seat points: 0 is seat2 and 1 is seat1. With seat2.y at 10,
    // seat1.y at 6 and a progress of 0.25, y is 9.
    Math::KyVector2 point(seat.seat2.x + (seat.seat1.x - seat.seat2.x) * m_segmentProgress,
               seat.seat2.y + (seat.seat1.y - seat.seat2.y) * m_segmentProgress);
    // With authority the boss sits on the point at once. A follower approaches at limited speed,
    // which smooths out jumps of the wheel, and once the distance is within one step it lands on
    // the point.
    if (!HasLocalAuthority())
    {
        const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
        const Math::KyVector2 d(point.x - at.x, point.y - at.y);
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        const float step = BustletronLocal::kFollowerSeatSpeed * dt;
        if (length > step && length > 0.0f)
            point = Math::KyVector2(at.x + d.x / length * step, at.y + d.y / length * step);
    }
    entity->Teleport(point, false);
    if (flipped != nullptr)
        *flipped = turned;
    return true;
}

void KyBustletronStateMachineComponent::GetDrivePosition(float& x, float& y, bool& onGround) const
{
    // A handle whose entity is gone gives null here, so the boss's own body takes over.
    const KyEntity* body = m_wheel.IsValid() ? m_wheel.Get() : nullptr;
    if (body == nullptr)
        body = GetEntity();
    if (body == nullptr)
    {
        x = y = 0.0f;
        return;
    }
    x = body->GetPosition().x;
    y = body->GetPosition().y;
    onGround = KyGameEntityUtils::IsCollisionFlagSet(body->GetHandle());
}

uint8_t KyBustletronStateMachineComponent::GetWallAvoidDirection() const
{
    Math::KyVector2 normal(0.0f, 0.0f);
    bool found = KyBustleWheelMessage::QueryWallNormal(m_wheel, normal);
    // The wheel did not report a wall, so the boss's own contacts are asked. A zero normal there
    // means no contact.
    if (!found)
        if (const KyComponentCollision* collision = GetCollision())
        {
            normal = collision->GetContacts().m_wallNormal;
            found = normal.x != 0.0f || normal.y != 0.0f;
        }
    // Direction 1 runs toward negative x. A wall is ahead when its normal points against the
    // movement: moving 1 with a normal x of 1 gives -1, so the answer is 2, while moving 2 with
    // the same normal gives 1, so the wall is behind and the answer is 0. A move direction of 0 is
    // treated like 2.
    const float sign = m_moveDirection == 1 ? -1.0f : 1.0f;
    if (!found || !(normal.x * sign < 0.0f))
        return 0;
    return m_moveDirection == 1 ? 2 : 1;
}

void KyBustletronStateMachineComponent::SetDeflectModifier(bool on)
{
    // Applying or removing happens only on a change, so repeated calls neither stack the modifier
    // nor take it away twice.
    if (on == m_deflectModifier)
        return;
    KyStatModifier modifier;
    modifier.stat = BustletronLocal::kStatDeflectChance;
    modifier.SetFloat(BustletronLocal::kDeflectChance);
    KyStatModifierMessage::Apply(m_owner, &modifier, on, true);
    m_deflectModifier = on;
}

float KyBustletronStateMachineComponent::JumpVelocity() const
{
    const float h = m_settings.defaultJumpHeight;
    // Without a positive jump height there is nothing to compute, so a fixed upward speed is used.
    if (!(h > 0.0f))
        return -8.0f;
    const KyComponentCollision* collision = GetCollision();
    // The sign is dropped because only the strength matters. Without a collision component, or
    // with a gravity of zero after scaling, 9.8 stands in, so the calculation never gets a gravity
    // of zero.
    const float gravity = collision != nullptr ? std::fabs(collision->GetGravity()) * collision->GetEffectiveGravityScale()
                                               : 9.8f;
    // The launch whose rise in the physics' fixed 1/60 s steps peaks at h (up is negative).
    return KyPhysicsUtils::JumpVelocityForHeightWithGravity(-h, gravity > 0.0f ? gravity : 9.8f);
}

// --- followers ---------------------------------------------------------------------------------

void KyBustletronStateMachineComponent::SetNetworkTarget(float x, float y, bool onGround)
{
    m_netTarget = Math::KyVector2(x, y);
    m_netOnGround = onGround;
    // Only stored here; the body moves in the next post tick. The flag stays set after the target
    // is reached, so the body is held there until a new target comes or the authority changes.
    m_netNew = true;
}

void KyBustletronStateMachineComponent::UpdateNetworkCorrection(float dt)
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    const int32_t authority = int32_t(entity->GetAuthorityState());
    // A change of authority throws away the old target and stall time, so a machine that becomes a
    // follower does not steer toward a position from before. The first call with an entity
    // normally passes here too, because the stored state starts at -1.
    if (authority != m_lastAuthority)
    {
        m_lastAuthority = authority;
        m_netTarget = m_lastCorrected = Math::KyVector2(0.0f, 0.0f);
        m_netNew = m_netOnGround = false;
        m_stallTime = 0.0f;
    }
    // The furthest the body may move this frame: at the default speed of 8 and 1/60 s that is
    // about 0.13 units. Zero ends the correction below, which also keeps the division by the
    // distance away from zero.
    const float step = m_settings.netCorrectSpeed * dt;
    if (entity->GetAuthorityState() != kEntityAuthorityRemote || !m_netNew || !(step > 0.0f))
        return;
    // The wheel is moved when there is one, and the boss follows through its seat. Otherwise the
    // boss itself is corrected.
    KyEntity* body = m_wheel.IsValid() && m_wheel.Get() != nullptr ? m_wheel.Get() : entity;
    const Math::KyVector2 p(body->GetPosition().x, body->GetPosition().y);
    const Math::KyVector2 d(m_netTarget.x - p.x, m_netTarget.y - p.y);
    const float distance = std::sqrt(d.x * d.x + d.y * d.y);
    Math::KyVector2 q = distance <= step ? m_netTarget : Math::KyVector2(p.x + d.x / distance * step, p.y + d.y / distance * step);
    bool snapped = false;
    if (distance <= step)
    {
        m_lastCorrected = m_netTarget;
        m_stallTime = 0.0f;
    }
    else
    {
        const Math::KyVector2 moved(p.x - m_lastCorrected.x, p.y - m_lastCorrected.y);
        // The body counts as stuck while it stays within half a step of the last noted place. That
        // place is not updated meanwhile, so slow progress adds up and can still clear the timer.
        if (std::sqrt(moved.x * moved.x + moved.y * moved.y) < step * 0.5f)
        {
            m_stallTime += dt;
            // Stuck for too long, for instance behind an obstacle, the body jumps onto the target.
            // At 1/60 s per frame this happens on the 12th frame in a row, at 0.2 s, since 11
            // frames make only about 0.183 s.
            if (m_stallTime > kStallTime)
            {
                q = m_netTarget;
                m_lastCorrected = m_netTarget;
                m_stallTime = 0.0f;
                snapped = true;
            }
        }
        else
        {
            m_lastCorrected = p;
            m_stallTime = 0.0f;
        }
    }
    body->Teleport(q, snapped);
    if (KyComponentCollision* collision = body->GetComponent<KyComponentCollision>())
    {
        // Up is negative, so a larger y means the body is below a target that stands on the
        // ground. Its vertical speed is cleared, or it would go on falling against the correction.
        if (m_netOnGround && p.y > m_netTarget.y)
            collision->SetVerticalSpeed(0.0f);
        // The collision body gets the same point as the entity, so the two do not drift apart.
        collision->SetBodyPosition(q);
    }
}

bool KyBustletronStateMachineComponent::WaitsForRequest() const
{
    // Before the state machine exists the answer is false.
    return m_states != nullptr && (m_states->IsTopState("idle") || m_states->IsTopState("run"));
}
