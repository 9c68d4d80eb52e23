// The message table of the character state machine: control messages become
// hooks of the top state, requests become state changes and queries are
// answered from the component's flags or from the top state.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyStateStack.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyCompassMessage.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/entity/messages/KyStickyItemMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/entity/messages/KyTractorBeamMessage.h"
#include "game/actors/KyCharacterStateMachineComponent.h"
#include "game/actors/KyCharacterStateMachineComponent_local.h"
#include "game/actors/KyCharacterStates.h"
#include "game/actors/KyCharacterStates_flow.h"
#include "game/actors/KyCharacterTypedMessages.h"
#include "game/components/KyParticleEmitterComponent.h"
#include "game/online/KyInformPaletteMessage.h"
#include "game/actors/KyProjectileUtil.h"
#include "game/online/KyDamageMessage.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyActiveAbility.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/online/KyGameplayQueries.h"
#include "game/data/KyStatusEffectTypes.h"
#include "game/data/KyValueRange.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyLevelQueries.h"
#include "game/online/KyReplicationRecords.h"
#include "game/camera/KyGameplayCameraSettings.h"

namespace KyCharacterMessagesLocal
{
using Component = KyCharacterStateMachineComponent;
using Message = KyEntityMessage;

// Short names for the two result codes. Many of the queries below use the code itself as their yes
// or no, so changing a return value can change an answer as well as a status.
constexpr int32_t kHandled = kMsgResultHandled;
constexpr int32_t kNotHandled = kMsgResultNotHandled;

// Turns a yes or no into a result code, for questions whose asker reads the return value of the
// message.
int32_t Answer(bool yes) { return yes ? kHandled : kNotHandled; }
// Sets the handled flag on both answers: the flag says that the question was taken, while the
// return code carries yes or no. A "no" therefore comes back as not handled with the flag set.
int32_t Flagged(Message& m, bool yes)
{
    m.SetFlag(KyEntityMessage::kFlagHandled);
    return Answer(yes);
}

// The stat hashes "ApplyStatModifier" adds to the component.
constexpr uint32_t kStatJumpCount = KyHash::Compute("deltajumpcount");
// The hashes are compile-time constants because they serve as case labels in the
// "ApplyStatModifier" handler.
constexpr uint32_t kStatPowerDive = KyHash::Compute("enablepowerdive");
constexpr uint32_t kStatRollingAttack = KyHash::Compute("enablerollingattack");
constexpr uint32_t kStatRevenge = KyHash::Compute("enablerevengedamage");
constexpr uint32_t kStatCoinChance = KyHash::Compute("deltacoinchance");

// Ids of messages this code sends itself. They are hashed once at compile time, and must be
// spelled exactly as the receivers spell them, since the hash is what gets compared.
constexpr uint32_t kMsgInformPlayerDeath = KyHash::Compute("InformPlayerDeath");
constexpr uint32_t kMsgFlashScreen = KyHash::Compute("FlashScreen");
constexpr uint32_t kMsgRideEnd = KyHash::Compute("DuvevRideEnd");
constexpr uint32_t kMsgCanFlipRide = KyHash::Compute("RequestCanFlipRide");
constexpr uint32_t kMsgHitBoxEnabled = KyHash::Compute("RequestCollisionHitBoxEnabled");

// Compares with the top state only, so a state lower in the stack gives false. An empty stack has
// no name and also gives false. Code below that casts the top state to a concrete type relies on
// this test having passed first.
bool TopIs(const Component& c, const char* name)
{
    const char* top = c.GetTopStateName();
    return top != nullptr && std::strcmp(top, name) == 0;
}

// Whether the subscribers answer "TractorBeam.TargetedByTargetWindowBeam" with true.
bool HeldByTargetWindowBeam(const KyEntityHandle& owner)
{
    // The manager is tested first because the question goes out to its subscribers; without a
    // manager the answer is simply no.
    return KyEntityMgr::PeekInstance() != nullptr && KyTractorBeamMessage::TargetedByTargetWindowBeam(owner);
}

// Sends a message that carries one entity to the subscribers of its id. Nothing happens when there
// is no entity manager, so callers need no check of their own.
void ToSubscribers(uint32_t id, const KyEntityHandle& first)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(id);
        message.SetArgument(first);
        entities->SendMsgToSubscribers(message);
    }
}

// The visual messages whose effects (trails, palette glow colour,
// multiplier display) are not built yet: taken without effect.

}  // namespace KyCharacterMessagesLocal

using namespace KyCharacterMessagesLocal;

namespace KyCharacterMessagesLocal
{
// The entity a story message names (its first value), or the shield entity it
// carries when a component of it answers "GetShieldEntityHandle"; empty when
// no entity has that name.
KyEntityHandle StoryDragger(const KyEntityMessage& m)
{
    // The name is the message's first value. A null name, a missing manager and an unknown name
    // all end in an empty handle, which the story handlers test with IsValid before they touch the
    // state.
    const char* name = m.GetArgument<const char*>();
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (name == nullptr || entities == nullptr)
        return KyEntityHandle();
    KyEntityHandle found = entities->GetEntityByName(name, true);
    KyEntity* entity = found.Get();
    if (entity == nullptr)
        return KyEntityHandle();
    KyEntityMessage shield(KyHash::Compute("GetShieldEntityHandle"));
    // The message carries the address of the local handle, so a component that answers overwrites
    // it in place. If none answers, it still holds the named entity. The address is good only
    // during this direct call and must not be kept by a receiver.
    shield.SetArgument<KyEntityHandle*>(&found);
    entity->HandleMessage(shield);
    return found;
}
}  // namespace KyCharacterMessagesLocal

// Maps message ids to plain functions, one table shared by all components of this type. The
// handlers keep no data of their own: the component arrives as a parameter, and being nested here
// gives them access to its members.
struct KyCharacterStateMachineComponent::Handlers
{
    using Handler = int32_t (*)(Component&, Message&);
    // Pairs of name hash and function, sorted by hash once Build has finished. Find depends on
    // that order.
    std::vector<std::pair<uint32_t, Handler>> table;
    // Counts the runs of Build, for GetHandlerTableBuilds. It stays at 1 as long as the table is
    // filled once and never emptied.
    int32_t builds = 0;

    // Gives out the single table and fills it on first use. Later calls find it non-empty and skip
    // Build.
    static Handlers& Get()
    {
        static Handlers handlers;
        if (handlers.table.empty())
            handlers.Build();
        return handlers;
    }

    // Appends without sorting and without looking for a name already present. With two entries of
    // the same hash, Find could reach just one of them, so add a name once.
    void Add(const char* name, Handler handler) { table.emplace_back(KyHash::Compute(name), handler); }

    // Binary search by id. lower_bound gives the first entry not below the id, which may be a
    // different one: with ids 10, 20 and 30, a search for 25 lands on 30, and the equality test
    // turns that into null.
    Handler Find(uint32_t id) const
    {
        auto it = std::lower_bound(table.begin(), table.end(), id,
                                   [](const auto& entry, uint32_t key) { return entry.first < key; });
        return (it != table.end() && it->first == id) ? it->second : nullptr;
    }

    // Answers yes without looking at anything; used for questions to which this component has no
    // objection.
    static int32_t Taken(Component&, Message&) { return kHandled; }

    // Serves both the pop and the clear request. There is a single slot and not a stack, so
    // emptying it is the same operation for both, and emptying an empty slot does no harm.
    static int32_t PopOverrideJump(Component& c, Message&)
    {
        c.m_jumpOverride = kNoJumpOverride;
        return kHandled;
    }

    // Decides whether news of death leads to the death state. The order matters: extraction
    // refuses it outright, then a player's death is announced, and only then can a tumble hold the
    // state change back.
    static int32_t Death(Component& c, Message& m)
    {
        // An extracting character does not enter the death state, and its death is not announced
        // from here either.
        if (TopIs(c, "extract"))
            return kNotHandled;
        KyLog(kLogStatus, g_logChannelDefault, "KyCharacterStateMachineComponent::HandleInformDeathMessage", "%s", "");
        // The record travels in the result slot and may be null. A null record counts as an
        // ordinary death, not as one from creation.
        const auto* info = m.GetResult<KyInformDeathInfo*>();
        if (c.m_isPlayer)
            if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            {
                // Sent before the tumble test below, so subscribers hear of a player's death even
                // when the character goes on tumbling for now.
                KyEntityMessage death(kMsgInformPlayerDeath);
                death.SetArgument(c.GetEntityHandle());
                death.SetResult(info);
                entities->SendMsgToSubscribers(death);
            }
        // A tumble that is active or pending is allowed to go on: the push block timer is started
        // and the message is reported as not handled. A character held by a target window beam
        // skips this and goes straight to the death state.
        if (c.IsStateActiveOrPending("tumble") && !HeldByTargetWindowBeam(c.GetEntityHandle()))
        {
            c.StartPushBlockTimer();
            return kNotHandled;
        }
        const bool createdDead = info != nullptr && info->deathKind == kDamageSourceCreatedDead;
        // Both flags get the same value: true for an ordinary death, false for a character created
        // dead. They are written before ChangeState so that they are in place when the state is
        // entered.
        if (auto* death = static_cast<StateDeath*>(c.FindState("death")))
            death->m_corpseWanted = death->m_infoReady = !createdDead;
        // Bit 1 records a death from creation; "QueryCharacterDeadFromCreation" reads it later
        // together with bit 2.
        if (createdDead)
            c.m_deathFlags |= 1;
        c.ChangeState("death");
        return kHandled;
    }

    // Reacts to damage in this order: tint, tumble, remembered push, screen flash, rumble. The
    // tint comes first, so it is requested even when the message carries no damage record.
    static int32_t Hurt(Component& c, Message& m)
    {
        c.RequestImpactTint(c.m_tuning.impactTint);
        const auto* info = m.GetPointerArgument<KyDamageMessage::tApplyDamageInfo>();
        if (info == nullptr)
        {
            // Without a record there is no direction, so a fixed diagonal of about length 1 is
            // remembered. StatusEffectState then still has a usable direction if it has to throw
            // the character.
            c.m_lastHurtPush = Math::KyVector2(0.7071f, -0.7071f);
            return kHandled;
        }
        const bool withStatus = m.GetResult<bool>();
        // For a player the tumble and the rumble need the flag in the result slot; for other
        // characters the tumble does not depend on it. The remembered push and the flash ignore
        // it.
        const bool apply = !c.m_isPlayer || withStatus;
        // Limits how far damage scales the push. With limits of 5 and 20, damage 50 counts as 20
        // and damage 1 as 5; a knockback of 2 then gives tumble strengths of 40 and 10.
        const float d = std::clamp(info->damage, c.m_tuning.tumbleDamageMin, c.m_tuning.tumbleDamageMax);
        // The conditions run left to right, so RequestTumble is called only for a real knockback
        // that applies. The remote copy is sent only if the tumble was accepted here, which keeps
        // other machines from replaying a refused one.
        if (info->knockback > 0.0f && apply && c.RequestTumble(info->direction, info->knockback * d, false))
            c.SendRemoteTumble(info->direction, info->knockback * d, false);
        // Keeps the direction scaled by the limited damage, without the knockback.
        // StatusEffectState reads its length as the strength of the last hit and its direction as
        // the way to throw.
        c.m_lastHurtPush = Math::KyVector2(info->direction.x * d, info->direction.y * d);
        const KyGameplayQueries* queries = KyGameServices::Get().m_gameplayQueries;
        if (c.m_isPlayer && queries != nullptr && queries->GetPlayMode() == 1)
            ToSubscribers(kMsgFlashScreen, c.GetEntityHandle());
        // Players only, and under the same condition as the tumble, so a hit that may not throw
        // the player does not shake the controller.
        if (apply && c.m_isPlayer)
            c.PlayRumble("playerdamage");
        return kHandled;
    }

    // A flip of the rider replayed from its machine. A record that names no
    // entity here or carries a position that is not a number is dropped before
    // anything moves: it would otherwise teleport the character to nowhere.
    static int32_t RemoteFlip(Component& c, Message& m)
    {
        const auto* info = m.GetPointerArgument<KyDuvevRideMessage::tRemoteFlipDuvevInfo>();
        constexpr const char* kFunction = "KyCharacterStateMachineComponent::HandleReceiveRemoteFlipDuvevMessage";
        if (info == nullptr)
            return kHandled;
        if (!std::isfinite(info->position.x) || !std::isfinite(info->position.y))
        {
            KyLog(kLogWarning, g_logChannelDefault, kFunction, "Dropped a remote flip with an invalid position");
            return kHandled;
        }
        if (info->mount.Get() == nullptr)
        {
            KyLog(kLogWarning, g_logChannelDefault, kFunction, "Dropped a remote flip of unknown entity %d",
                  info->mount.GetNetworkId());
            return kHandled;
        }
        const KyEntityHandle owner = c.GetEntityHandle();
        // A flip makes sense only for a rider. If the character is not riding here, the record is
        // taken and nothing changes.
        if (c.IsStateActiveOrPending("ride"))
        {
            const KyEntityHandle mount = KyCharacterUtils::GetMount(owner);
            KyEntityMgr* entities = KyEntityMgr::PeekInstance();
            KyEntityMessage canFlip(kMsgCanFlipRide);
            // The record must name the mount ridden on this machine, and that mount must agree to
            // the flip. If either fails, the record is dropped, so a late message cannot flip the
            // rider of another mount.
            if (mount.GetIndex() != info->mount.GetIndex() || entities == nullptr ||
                entities->SendMsg(mount, canFlip) != kHandled)
                return kHandled;
            // Side 1 is left and 2 is right. Facing, position and speed are all settled before the
            // change to "flipalien", so that state starts from the place and side the record
            // gives.
            c.FaceSide(info->faceLeft ? 1 : 2, c.GetEntity());
            Math::KyVector2 position = info->position;
            // Only x is wrapped into the level's range; y is used as received.
            position.x = KyMathUtils::WrapRange(position.x, KyLevelUtils::GetLevelRange());
            if (KyEntity* entity = c.GetEntity())
                entity->Teleport(position, true);
            // Stops the movement left over from before the teleport, which would otherwise carry
            // the character away from the position just set.
            if (KyComponentCollision* collision = c.GetCollision())
                collision->SetMoveVelocity(Math::KyVector2(0.0f, 0.0f));
            c.ChangeState("flipalien");
        }
        return kHandled;
    }

    // An explosion's push: the record and the centre it came from. A push that
    // is not a number is dropped (it would throw the body to nowhere).
    static int32_t ExplodePush(Component& c, Message& m)
    {
        const auto* record = m.GetArgument<const KyExplodePushData*>();
        KyEntity* owner = c.GetEntity();
        auto* state = static_cast<StateExplodePush*>(c.FindState("explodepush"));
        // Checked together because the push needs all three: the record for its strength, the
        // owner for its position and the state to carry it out.
        if (record == nullptr || owner == nullptr || state == nullptr)
            return kNotHandled;
        // A hazard push skips both tests below. Other pushes need an entity that answers that its
        // hit box is enabled and an owner that is alive.
        if (!record->hazardpush)
        {
            KyEntityMessage hitBox(kMsgHitBoxEnabled);
            if (c.SendMsgToEntity(hitBox) != kHandled || !c.QueryOwnerIsAlive())
                return kNotHandled;
        }
        // The centre comes in the result slot, beside the record in the argument. The push is
        // computed from the owner's world position relative to it, and also depends on whether the
        // owner stands on the ground.
        const Math::KyVector2 centre = m.GetResult<Math::KyVector2>();
        const Math::KyVector2 at(owner->GetWorldPosition().x, owner->GetWorldPosition().y);
        const Math::KyVector2 push = record->ComputePush(at, centre, c.IsOwnerOnGround());
        if (!std::isfinite(push.x) || !std::isfinite(push.y))
            return kNotHandled;
        // The state is filled before it is entered. The checks have all passed by now, so a
        // refused push leaves the values of an earlier one untouched.
        state->m_effectName = record->pushparticle;
        state->m_smokeTime = record->particleposttime;
        state->m_push = push;
        c.ChangeState("explodepush");
        return kHandled;
    }

    // Enters or leaves the state a status effect names. Dead and extracting characters refuse; a
    // missing record or a state this character does not have is taken without effect.
    static int32_t StatusEffectState(Component& c, Message& m)
    {
        if (!c.QueryOwnerIsAlive() || TopIs(c, "extract"))
            return kNotHandled;
        const auto* change = m.GetResult<const KyStatusEffectStateChange*>();
        if (change == nullptr || c.FindState(change->stateName.CStr()) == nullptr)
            return kHandled;
        const char* name = change->stateName.CStr();
        const bool enter = m.GetArgument<bool>();
        if (!enter)
        {
            // A record that skips the deactivation leaves only when it allows an
            // exit after expiry; a tumble then only lets the player jump out.
            const bool leaves = !change->skipDeactivate || change->allowExitAfterExpire;
            // Leaves only if the named state is still on top. If something else has replaced it
            // since, the end of the effect must not throw the character back to idle.
            if (leaves && TopIs(c, name))
            {
                // The tumble is not cut off here; raising its early exit flag leaves it running.
                // The state pointer needs no null test, because a state of this name was found
                // above.
                if (change->skipDeactivate && std::strcmp(name, "tumble") == 0)
                    static_cast<StateTumble*>(c.FindState("tumble"))->m_earlyExit = true;
                else
                    c.ChangeState("idle");
            }
            return kHandled;
        }
        const Math::KyVector2 hurt = c.m_lastHurtPush;
        const float length = hurt.Length();
        // Splits the last hit into direction and length. A zero length is caught so that nothing
        // is divided by zero; the direction is then zero as well, and so is a knockaway push built
        // from it.
        const Math::KyVector2 unit = length > 0.0f ? Math::KyVector2(hurt.x / length, hurt.y / length)
                                                   : Math::KyVector2(0.0f, 0.0f);
        // The record scales the last hit but guarantees a least strength. With a hit of length 20
        // and a force of 1.5 the scale is 30; a least magnitude of 40 raises it to 40.
        const float scale = std::max(length * change->tumbleForce, change->minMagnitude);
        // A tumble goes through RequestTumble, the same entrance Hurt uses, and not straight
        // through ChangeState, so the request can still be refused.
        if (std::strcmp(name, "tumble") == 0)
            c.RequestTumble(unit, scale, change->alwaysUpward);
        else if (std::strcmp(name, "knockaway") == 0)
        {
            // Needs no null test, since the lookup above already found a state with this name. The
            // fields must be written before ChangeState, or the state would start with the values
            // of the previous knockaway.
            auto* knockaway = static_cast<StateKnockaway*>(c.FindState("knockaway"));
            knockaway->m_animName = change->anim;
            knockaway->m_push = Math::KyVector2(unit.x * scale, unit.y * scale);
            knockaway->m_forceUp = change->alwaysUpward;
            knockaway->m_endInHeavyImpact = change->heavyImpact;
            knockaway->m_faceAlongPush = change->faceAway;
            c.ChangeState("knockaway");
        }
        else if (!TopIs(c, name))
            c.ChangeState(name);
        return kHandled;
    }

    void Build();
};

// Fills the table with captureless lambdas and static functions, which convert to the plain
// function type. The sections may be in any order, because the table is sorted at the end.
void KyCharacterStateMachineComponent::Handlers::Build()
{
    ++builds;
    // Room for the entries up front, so the vector does not have to move them while they are
    // added. It is not a limit.
    table.reserve(128);
    // --- control and abilities -------------------------------------------------
    Add("CharacterControlMove", [](Component& c, Message& m) {
        // A message without data changes nothing but still counts as handled.
        if (const auto* move = m.GetPointerArgument<KyControlCharacterMessage::tControlData>())
            c.HandleControlMove(*move);
        return kHandled;
    });
    Add("CharacterControlJump", [](Component& c, Message& m) {
        c.HandleControlJump(m.GetArgument<bool>());
        return kHandled;
    });
    Add("CharacterControlGotoSetupIdle", [](Component& c, Message& m) {
        // The option is stored before the state is entered, so it is there when the state starts.
        if (auto* setup = static_cast<StateSetupIdle*>(c.FindState("setupidle")))
            setup->m_optionFlag = m.GetArgument<bool>();
        c.ChangeState("setupidle");
        return kHandled;
    });
    Add("CharacterControlGotoSetupDead", [](Component& c, Message&) {
        c.ChangeState("setupdead");
        return kHandled;
    });
    Add("CharacterControlGotoSetupAssemble", [](Component& c, Message&) {
        // Clears an option left by an earlier "CharacterControlGotoSetupIdle", because the
        // assemble state set up below goes on to the same set-up idle.
        if (auto* setup = static_cast<StateSetupIdle*>(c.FindState("setupidle")))
            setup->m_optionFlag = false;
        c.ChangeState("idle");
        // Entered for set-up: silent, and on to the set-up idle.
        if (auto* assemble = static_cast<StateAssemble*>(c.FindState("assemble")))
        {
            assemble->m_soundPending = false;
            assemble->m_followUpState = "setupidle";
        }
        c.ChangeState("assemble");
        return kHandled;
    });
    Add("RequestSkyRangerFly", [](Component& c, Message& m) {
        StateBase* top = c.GetTopState();
        // The top state decides, and with an empty stack the answer is no. The requests for a leap
        // kill and a show-off pose follow the same pattern.
        return Flagged(m, top != nullptr && top->OnRequestSkyRangerFly());
    });
    Add("RequestLeapKill", [](Component& c, Message& m) {
        StateBase* top = c.GetTopState();
        return Flagged(m, top != nullptr && top->OnRequestLeapKill());
    });
    Add("RequestShowOffPose", [](Component& c, Message& m) {
        StateBase* top = c.GetTopState();
        return Flagged(m, top != nullptr && top->OnRequestShowOffPose());
    });
    // Tells the top state first, then ends lowered gravity. State 1 is the one set on activation,
    // so a second message does not disturb an effect that is already running out.
    Add("DeActivateAbility", [](Component& c, Message&) {
        if (StateBase* top = c.GetTopState())
            top->OnDeactivateAbility();
        if (c.m_lowerGravityState == 1)
        {
            // With time left, the effect moves on to state 2 instead of stopping. Settings with a
            // time of 3 afterwards keep it going here; with 0 it ends at once.
            if (c.m_lowerGravityTimeLeft > 0.0f)
                c.m_lowerGravityState = 2;
            else
                c.EndLowerGravity();
        }
        return kHandled;
    });
    // Ends only the sky ranger flight. Unlike "DeActivateAbility" it leaves lowered gravity and
    // other states alone.
    Add("CancelSkyRanger", [](Component& c, Message&) {
        if (TopIs(c, "skyrangerfly"))
            c.GetTopState()->OnDeactivateAbility();
        return kHandled;
    });
    Add("Extract", [](Component& c, Message&) {
        // Only a player controlled on this machine takes this message to its state. Remote
        // characters enter extraction through "PlayerControl.ApplyRemoteExtractState".
        if (c.m_isPlayer && c.IsOwnerLocal())
            if (StateBase* top = c.GetTopState())
                top->OnExtract();
        return kHandled;
    });
    Add("ApplyExtractStateFromEntryAnim", [](Component& c, Message&) {
        // A second request while extracting is refused, so the state does not start over.
        if (TopIs(c, "extract"))
            return kNotHandled;
        c.ChangeState("extract");
        return kHandled;
    });
    Add("RequestExitMothershipPort", [](Component& c, Message& m) {
        if (StateBase* top = c.GetTopState())
            top->OnRequestExitMothershipPort(m.GetArgument<float>());
        return kHandled;
    });
    Add("ActivateGunArm", [](Component& c, Message&) {
        // Assigns the result of the alive test, so a request for a dead character also switches an
        // active gun arm off.
        c.m_gunArmActive = c.QueryOwnerIsAlive();
        return kHandled;
    });
    Add("EndGunArmHold", [](Component& c, Message&) {
        // Resets the whole hold at once, including the skew counter, so the next hold starts from
        // zero.
        c.m_gunArmActive = c.m_gunArmDown = false;
        c.m_gunArmSkewCounter = 0;
        return kHandled;
    });
    Add("RequestRelicInvulnerable", [](Component& c, Message& m) {
        const bool on = m.GetArgument<bool>();
        // The hit box is refreshed only on a real change. The flag is written first so that the
        // refresh can already see the new value.
        if (on != c.m_relicInvulnerable)
        {
            c.m_relicInvulnerable = on;
            KyCharacterUtils::RefreshHitBox(c.GetEntityHandle());
        }
        return kHandled;
    });
    Add("Relic.ActivateLowerGravity", [](Component& c, Message& m) {
        const auto* settings = m.GetPointerArgument<KyActiveAbility::KyLowerGravitySettings>();
        if (settings == nullptr)
            return kHandled;
        // Ends the earlier effect before its stored values are overwritten, as its end may still
        // need them. This also means that settings with a value of 0 simply cancel what is
        // running.
        c.EndLowerGravity();
        if (settings->value == 0.0f)
            return kHandled;
        c.m_lowerGravityState = 1;
        c.m_lowerGravityEndOnGround = settings->exitOnGround != 0;
        // Both start at the full strength; the time that remains and the fade time are stored
        // beside them for the later phases.
        c.m_lowerGravityValue = c.m_lowerGravityFull = settings->value;
        c.m_lowerGravityTimeLeft = settings->timeAfter;
        c.m_lowerGravityFade = settings->decayTime;
        // A value this close to zero still starts the effect's state and times but applies no
        // modifier.
        if (std::fabs(settings->value) > 0.000001f)
            c.ApplyLowerGravityModifier(settings->value, true);
        return kHandled;
    });
    Add("ApplyStatModifier", [](Component& c, Message& m) {
        m.SetFlag(KyEntityMessage::kFlagHandled);
        const auto* modifier = m.GetPointerArgument<KyStatModifier>();
        if (modifier == nullptr)
            return kNotHandled;
        // The result slot says whether the modifier is being added or taken away. Adding 2 jumps
        // and later removing the same modifier gives +2 and then -2, back to where it was. Several
        // sources can therefore overlap, as long as add and remove come in pairs.
        const float sign = m.GetResult<bool>() ? 1.0f : -1.0f;
        const int32_t isign = m.GetResult<bool>() ? 1 : -1;
        // A stat not listed here returns not handled, though the handled flag is already set. Two
        // listed names with the same hash would not compile, because case labels must differ.
        switch (modifier->stat)
        {
        case kStatJumpCount:
            c.m_extraJumps += isign * modifier->GetInt();
            return kHandled;
        case kStatPowerDive:
            c.m_powerDives += isign * modifier->GetInt();
            return kHandled;
        case kStatRollingAttack:
            c.m_rollingAttackDamage += sign * modifier->GetFloat();
            return kHandled;
        case kStatRevenge:
            c.m_revengeDamage += sign * modifier->GetFloat();
            return kHandled;
        case kStatCoinChance:
            c.m_coinChanceDelta += sign * modifier->GetFloat();
            return kHandled;
        default:
            return kNotHandled;
        }
    });
    Add("RequestPushOverrideJump", [](Component& c, Message& m) {
        // There is one slot. A second push is refused and logged until a pop or a clear has
        // emptied it, so the first value is never overwritten.
        if (c.m_jumpOverride == kNoJumpOverride)
        {
            c.m_jumpOverride = m.GetArgument<float>();
            return kHandled;
        }
        KyLog(kLogError, g_logChannelDefault, "KyCharacterStateMachineComponent::HandleRequestPushOverrideJumpMessage",
              "Override jump only handles pushing 1 value at a time");
        return kNotHandled;
    });
    Add("RequestPopOverrideJump", &PopOverrideJump);
    Add("RequestClearOverrideJump", &PopOverrideJump);
    Add("Rudud.SetDisableRide", [](Component& c, Message& m) {
        c.m_tuning.disableRide = m.GetArgument<bool>();
        return kHandled;
    });
    Add("CharacterActivateFallOnlyToTerrain", [](Component& c, Message& m) {
        const bool on = m.GetArgument<bool>();
        // The collision mask is touched only on a change, and gets the opposite of the flag.
        // Without a collision component the flag is still kept, and
        // "CharacterQueryFallOnlyToTerrain" answers from it.
        if (on != c.m_fallOnlyToTerrain)
        {
            c.m_fallOnlyToTerrain = on;
            if (KyComponentCollision* collision = c.GetCollision())
                collision->GetInterface().SetVolumeMaskBits(0, 2, !on);
        }
        return kHandled;
    });
    Add("InformHeartAcquired", [](Component& c, Message&) {
        if (StateBase* top = c.GetTopState())
            top->OnHeartAcquired();
        return kHandled;
    });
    Add("InformMountPositionUpdate", [](Component& c, Message& m) {
        if (StateBase* top = c.GetTopState())
            top->OnMountPositionUpdate(m.GetArgument<float>());
        return kHandled;
    });
    // --- state requests ----------------------------------------------------------
    Add("RequestDownShootState", [](Component& c, Message& m) {
        // The same conditions as in "QueryAllowDownShoot"; keep the two in step, or an asker is
        // promised a shot that is then refused.
        if (!c.m_downShotAllowed || c.m_downShotCooldown > 0.0f)
            return kNotHandled;
        auto* state = static_cast<StateDownShoot*>(c.FindState("downshoot"));
        if (state == nullptr)
            return kNotHandled;
        // Written before the top state is looked at, so a shot already under way also takes the
        // new charge setting.
        state->m_charged = m.GetArgument<bool>();
        if (TopIs(c, "downshoot"))
        {
            // While the state is already on top, a true result restarts it by calling its entry
            // directly. Otherwise only the charge setting changes.
            if (m.GetResult<bool>())
                state->OnEnter("downshoot");
            return kHandled;
        }
        c.ChangeState("downshoot");
        return kHandled;
    });
    Add("RequestDropDownState", [](Component& c, Message&) {
        // Dropping needs a platform edge under the character right now, which the collision
        // contacts report. It is also refused while down shots are not allowed, but their cooldown
        // plays no part.
        const KyComponentCollision* collision = c.GetCollision();
        if (!c.m_downShotAllowed || collision == nullptr || !collision->GetContacts().m_onDropDownEdge)
            return kNotHandled;
        c.ChangeState("dropdown");
        return kHandled;
    });
    Add("RequestPostFailSpawn", [](Component& c, Message&) {
        c.ChangeState("postfailspawn");
        return kHandled;
    });
    Add("RequestSpawnAnim", [](Component& c, Message& m) {
        StateBase* top = c.GetTopState();
        return top != nullptr ? top->OnRequestSpawnAnim(m) : kHandled;
    });
    Add("CharacterRequestLaunchPodState", [](Component& c, Message& m) {
        if (!c.IsLaunchPodModeActive())
            return kNotHandled;
        // The message picks the state by index: 0, 1 or 2, so 1 leads to "launchpodplanning". The
        // range test protects the array; a value such as 7 is taken without a change of state.
        const char* const names[] = {"rebirthlaunchpod", "launchpodplanning", "waitendlevel"};
        const int32_t which = m.GetArgument<int32_t>();
        if (which >= 0 && which <= 2)
            c.ChangeState(names[which]);
        return kHandled;
    });
    Add("Character.RequestInteractWithMenuState", [](Component& c, Message& m) {
        // For the controlling machine only. Remote copies follow through
        // "PlayerControl.ApplyRemoteInteractWithMenu", which sends no inform messages.
        if (!c.IsOwnerLocal())
            return kHandled;
        if (m.GetArgument<bool>())
        {
            // The inform message goes out only on a real entry, so repeated requests do not
            // announce it twice. Leaving is guarded in the same way by the test for the top state.
            if (!TopIs(c, "interactwithmenu"))
            {
                c.ChangeState("interactwithmenu");
                KyEntityMessage inform(KyHash::Compute("InformEnterInteractWithMenuState"));
                c.SendMsgToEntity(inform);
            }
        }
        else if (TopIs(c, "interactwithmenu"))
        {
            c.ChangeState("idle");
            KyEntityMessage inform(KyHash::Compute("InformExitInteractWithMenuState"));
            c.SendMsgToEntity(inform);
        }
        return kHandled;
    });
    Add("PlayerStartInsertBeamState", [](Component& c, Message& m) {
        // Only raises a flag and changes no state here. Repeated messages leave it at 1, so they
        // count as a single request. "PushByYScreenEdge" reads this flag as well.
        c.m_insertBeamRequest.exchange(1);
        return Flagged(m, true);
    });
    Add("PlayerStartAssembleState", [](Component& c, Message& m) {
        c.m_assembleRequest.exchange(1);
        return Flagged(m, true);
    });
    Add("ResetNetworkingData", [](Component& c, Message&) {
        if (KyComponentCollision* collision = c.GetCollision())
        {
            KyImpactDirectionSettings settings;
            // Clears the push and the linear velocity separately, since they are set through
            // separate calls and either one could keep the character moving.
            collision->SetPushVelocity(Math::KyVector2(0.0f, 0.0f), &settings);
            collision->SetLinearVelocity(0.0f, 0.0f);
        }
        // Only a living character returns to idle; a dead one must not be stood up by a network
        // reset.
        if (c.QueryOwnerIsAlive())
            c.ChangeState("idle");
        return kHandled;
    });
    // --- queries -----------------------------------------------------------------
    // The two yes/no questions the armory asks before a shot carry their answer
    // in the first value as well, so an asker that reads the value and one that
    // reads whether the question was handled agree.
    Add("QueryAllowDownShoot", [](Component& c, Message& m) {
        // A cooldown of exactly 0 allows the shot, which matches the test in
        // "RequestDownShootState".
        const bool allowed = c.m_downShotAllowed && c.m_downShotCooldown <= 0.0f;
        m.SetArgument(allowed);
        return Answer(allowed);
    });
    Add("QueryShootDirection", [](Component& c, Message&) { return Answer(c.m_shootDirectionOverride); });
    Add("QueryControlDisabled", [](Component& c, Message& m) {
        m.SetArgument(c.m_controlDisabled);
        return kHandled;
    });
    Add("QueryCharacterUnderground", [](Component& c, Message& m) { return Flagged(m, c.m_underground); });
    Add("CharacterQueryIsJumping",
        [](Component& c, Message&) { return Answer(TopIs(c, "jump") || TopIs(c, "doublejump")); });
    Add("CharacterQueryHasJumped", [](Component& c, Message&) { return Answer(c.m_jumpsUsed > 0); });
    Add("CharacterQueryCanJumpAgain", [](Component& c, Message&) {
        // Extra jumps from stat modifiers raise the limit. With a maximum of 2 and 1 extra, a
        // third jump is allowed after 2 and refused after 3.
        return Answer(c.m_jumpsUsed < c.m_tuning.maxJumpCount + c.m_extraJumps);
    });
    Add("CharacterQueryFallOnlyToTerrain", [](Component& c, Message&) { return Answer(c.m_fallOnlyToTerrain); });
    Add("QueryCarryingEntity", [](Component& c, Message& m) {
        const KyEntityHandle entity = m.GetArgument<KyEntityHandle>();
        for (const auto& carried : c.m_carriedObjects)
            if (carried.first.GetIndex() == entity.GetIndex() && !entity.IsNull())
            {
                m.SetResult(true);
                return kHandled;
            }
        return kNotHandled;
    });
    Add("QueryExtracted", [](Component& c, Message& m) {
        StateBase* top = c.GetTopState();
        // Without a state there is no answer: the message value is left as the asker set it, and
        // the result is not handled.
        if (top == nullptr)
            return kNotHandled;
        const bool extracted = top->IsExtracted();
        m.SetArgument(extracted);
        return Answer(extracted);
    });
    Add("QueryIsCameraTarget", [](Component& c, Message& m) {
        StateBase* top = c.GetTopState();
        if (top == nullptr)
            return kNotHandled;
        const bool target = top->IsCameraTarget();
        m.SetArgument(target);
        return Answer(target);
    });
    Add("QueryStateVisibility", [](Component& c, Message& m) {
        // With an empty stack the value stays as the asker set it although the message counts as
        // handled, so an asker should put in a default beforehand.
        if (StateBase* top = c.GetTopState())
            m.SetArgument(top->IsVisible());
        return kHandled;
    });
    Add("QueryCanPurchaseShopItem", [](Component& c, Message& m) {
        StateBase* top = c.GetTopState();
        m.SetArgument(top != nullptr && top->CanPurchaseShopItem());
        return kHandled;
    });
    Add("Character.CanActivateLockboxLevelItem", [](Component& c, Message&) {
        StateBase* top = c.GetTopState();
        return Answer(top != nullptr && top->CanActivateLockboxLevelItem());
    });
    Add("Character.CanPickupCarryObject",
        [](Component& c, Message& m) { return Flagged(m, c.m_isPlayer && c.m_pickupPermitted); });
    Add("Character.IsStationary",
        [](Component& c, Message&) { return Answer(c.m_timeSlow >= c.m_tuning.stationaryTime); });
    Add("DuvevIsNonStationary", [](Component& c, Message& m) {
        // Slow for less than the required time counts as moving, whatever the position. Only after
        // that does the distance decide.
        if (c.m_timeSlow < c.m_tuning.stationaryTime)
            return kHandled;
        const auto* position = m.GetPointerArgument<Math::KyVector2>();
        const KyEntity* owner = c.GetEntity();
        if (position == nullptr || owner == nullptr)
            return kNotHandled;
        // Only the horizontal distance counts. With a limit of 2 and the owner at x 10, a position
        // at 13 gives yes and one at 11 gives no.
        return Answer(std::fabs(position->x - owner->GetPosition().x) > c.m_tuning.stationaryDist);
    });
    Add("QueryInDeathState", [](Component& c, Message& m) {
        m.SetArgument(TopIs(c, "death"));
        return kHandled;
    });
    Add("QueryInDeathNoReviveState", [](Component& c, Message& m) {
        m.SetArgument(c.m_inDeathNoReviveState);
        return Flagged(m, true);
    });
    Add("QueryCharacterDeadFromCreation", [](Component& c, Message& m) {
        // Bit 1 must be set and bit 2 clear; other bits do not matter. Flags of 1 or 5 give true,
        // 3 or 4 give false.
        m.SetArgument((c.m_deathFlags & 1) != 0 && (c.m_deathFlags & 2) == 0);
        return kHandled;
    });
    Add("PlayerIsReviving", [](Component& c, Message& m) { return Flagged(m, c.m_reviving); });
    Add("QueryStateMachineInvulnerability",
        [](Component& c, Message&) { return Answer(c.m_stateInvulnerable || c.m_relicInvulnerable); });
    Add("QueryModifierCoinChanceMultiplier", [](Component& c, Message& m) {
        // The sum of the modifiers is in percent: 25 gives a multiplier of 1.25, none gives 1, and
        // -100 gives 0.
        m.SetArgument(c.m_coinChanceDelta / 100.0f + 1.0f);
        return kHandled;
    });
    Add("DuvevAllowRemoteInterpolationFacingInState",
        [](Component& c, Message&) { return Answer(c.m_allowRemoteInterpolationFacing); });
    // The answer goes where the fax machine reads it: the result.
    Add("GetMaxIntelBackpackPaperFrames", [](Component&, Message& m) {
        // The explicit uint16_t fixes the type of the stored value, which a reader of the result
        // has to match.
        m.SetResult(uint16_t(4));
        return Flagged(m, true);
    });
    // RemoteFlip puts this question to the mount before it replays a flip; a mount with this
    // component agrees.
    Add("RequestCanFlipRide", &Taken);
    // --- hurt, death and pushes ----------------------------------------------------
    Add("Damage.InformHurt", &Hurt);
    Add("SetDamageDirection", [](Component& c, Message& m) {
        // The push comes as two floats, x in the argument and y in the result. It replaces the
        // push remembered by Hurt, so the next status effect throws in this direction.
        c.m_lastHurtPush = Math::KyVector2(m.GetArgument<float>(), m.GetResult<float>());
        return Flagged(m, true);
    });
    Add("InformDeath", &Death);
    Add("PlayerControl.ApplyRemoteSetNoRevive", [](Component& c, Message& m) {
        if (c.IsOwnerLocal())
            return kHandled;
        const bool noRevive = m.GetArgument<bool>();
        // Changes bit 4 alone and keeps the record of how the character died. Flags of 1 become 5
        // with no revive and go back to 1 without it.
        c.m_deathFlags = uint8_t(noRevive ? (c.m_deathFlags | 4) : (c.m_deathFlags & ~4));
        KyLog(kLogStatus, g_logChannelDefault, "KyCharacterStateMachineComponent::HandleApplyRemoteSetDeathNoReviveMessage",
              "Setting remote player no revive state to %u", unsigned(noRevive));
        return kHandled;
    });
    Add("ApplyPushVector", [](Component& c, Message& m) {
        // The argument must point to two floats, x and then y, as both are read below.
        const auto* push = m.GetPointerArgument<float>();
        const KyComponentCollision* collision = c.GetCollision();
        // While the push vector is locked, neither the trail nor the early exit is wanted, so both
        // are skipped.
        if (push != nullptr && collision != nullptr && collision->GetPushVectorLock() == 0)
        {
            if (std::isfinite(push[0]) && std::isfinite(push[1]))
                c.StartPushTrail(Math::KyVector2(push[0], push[1]));
            if (auto* tumble = static_cast<StateTumble*>(c.FindState("tumble")))
                tumble->m_earlyExit = true;
        }
        // Not handled in every case: this handler adds the trail and lets a tumble end early, but
        // does not apply the push itself.
        return kNotHandled;
    });
    Add("RequestExplodePush", &ExplodePush);
    Add("RequestCancelDig", [](Component& c, Message&) {
        if (TopIs(c, "digroll"))
            static_cast<StateDigRoll*>(c.GetTopState())->m_timeLeft = 0.0f;
        return kHandled;
    });
    // --- story-driven drags: the named entity, or the shield it carries --------------
    Add("StorySetDragFallParent", [](Component& c, Message& m) {
        m.SetFlag(KyEntityMessage::kFlagHandled);
        const KyEntityHandle parent = StoryDragger(m);
        if (!parent.IsValid())
            return kNotHandled;
        if (StateBase* top = c.GetTopState())
            top->OnSetDragFallParent(parent, 0.4f);
        return kHandled;
    });
    Add("StoryReleaseDraggers", [](Component& c, Message& m) {
        const KyEntityHandle dragger = StoryDragger(m);
        if (!dragger.IsValid())
            return kNotHandled;
        if (StateBase* top = c.GetTopState())
            top->OnDraggerReleased(dragger);
        return kHandled;
    });
    Add("RequestMeleeAttackState", [](Component& c, Message& m) {
        const char* name = m.GetArgument<const char*>();
        // Only a living character on the ground can start the attack, and the name is needed below
        // as the animation.
        if (name == nullptr || !c.QueryOwnerIsAlive() || !c.IsOwnerOnGround())
            return kNotHandled;
        const KyGraphicComponent* graphic = c.GetGraphic();
        auto* melee = static_cast<StateMeleeAttack*>(c.FindState("meleeattack"));
        // The name must be a label of the graphic, so a misspelled or missing animation refuses
        // the attack instead of entering a state that has nothing to play.
        if (graphic == nullptr || melee == nullptr || !graphic->HasLabel(name))
            return kNotHandled;
        melee->m_animName = name;
        c.ChangeState("meleeattack");
        return kHandled;
    });
    Add("RequestGetFlippped", [](Component& c, Message& m) {
        const auto mode = m.GetArgument<KyDuvevRideMessage::eGetFlippedMode>();
        if (mode == KyDuvevRideMessage::kGetFlippedThrown)
            c.ChangeState("getflipped");
        else if (mode == KyDuvevRideMessage::kGetFlippedRide)
        {
            auto* flipped = static_cast<StateGetFlipped*>(c.FindState("getflipped"));
            // A rider still in the flipped state with a throw waiting is turned to that side and
            // sent through "ride" into "flipalien". Without a waiting throw it only gets back on.
            if (TopIs(c, "getflipped") && flipped != nullptr && flipped->m_pendingThrow != 0)
            {
                c.FaceSide(flipped->m_pendingThrow, c.GetEntity());
                c.ChangeState("ride");
                c.ChangeState("flipalien");
            }
            else
                c.ChangeState("ride");
        }
        return kHandled;
    });
    Add("StatusEffectRequestState", &StatusEffectState);
    // --- rides and drags ------------------------------------------------------------
    Add("DuvevRideForceDismount", [](Component& c, Message& m) {
        if (!TopIs(c, "ride"))
            return kHandled;
        const Math::KyVector2 push = m.GetArgument<Math::KyVector2>();
        auto* tumble = static_cast<StateTumble*>(c.FindState("tumble"));
        // A tumble needs the flag in the result, the state itself and a push longer than 0.01. A
        // shorter push has no useful direction, so the character simply falls off.
        if (m.GetResult<bool>() && tumble != nullptr && push.Length() > 0.01f)
        {
            // The push and the reset flag must be set before the change of state, so the tumble
            // starts with this push and not with an old one.
            tumble->m_startPush = push;
            tumble->m_reset = true;
            c.ChangeState("tumble");
        }
        else
            c.ChangeState("fall");
        return kHandled;
    });
    Add("ReceiveRemoteFlipDuvev", &RemoteFlip);
    Add("DraggerIsDragging", [](Component& c, Message& m) {
        if (StateBase* top = c.GetTopState())
            top->CheckDragFall(m.GetArgument<KyEntityHandle>());
        return kHandled;
    });
    Add("DraggerIsNoLongerDragging", [](Component& c, Message& m) {
        const KyEntityHandle dragger = m.GetArgument<KyEntityHandle>();
        // The dragger is put on the ignore list before the state hears of the release, so a
        // reaction of the state already finds it there. This happens even with an empty stack.
        c.AddIgnoredDragger(dragger);
        if (StateBase* top = c.GetTopState())
            top->OnDraggerReleased(dragger);
        return Flagged(m, true);
    });
    Add("NotifyDraggerMoved", [](Component& c, Message& m) {
        if (StateBase* top = c.GetTopState())
            top->OnDraggerMoved(m.GetArgument<KyEntityHandle>());
        return kHandled;
    });
    // --- carried objects -------------------------------------------------------------
    Add("PickMeUp", [](Component& c, Message& m) {
        const auto* info = m.GetPointerArgument<KyPickMeUpMessage::tObjectInfo>();
        StateBase* top = c.GetTopState();
        // One object at a time, and players only. The tests come before any change, so a refused
        // object leaves the character as it was.
        if (info == nullptr || info->object.IsNull() || !c.m_carriedObjects.empty() || !c.m_isPlayer ||
            top == nullptr)
            return kNotHandled;
        const int32_t permission = top->GetPickupPermission();
        // Kind 0 needs a permission of exactly 1; other kinds accept anything except 0. A state
        // that answers 2 therefore refuses kind 0 but takes the rest.
        if (info->pickupKind == 0 ? permission != 1 : permission == 0)
            return kNotHandled;
        // The object is entered and the backpack shown before the message goes out, so a
        // subscriber that asks "QueryCarryingEntity" in reply already gets a yes.
        c.m_carriedObjects.emplace_back(info->object, info->dropOnKnockdown != 0);
        c.SetBackpack(info->backpackFrame.CStr());
        KyEntityMessage picked(KyHash::Compute("InformPlayerPickUpEntity"));
        picked.SetArgument(c.GetEntityHandle());
        picked.SetResult(info->object);
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            entities->SendMsgToSubscribers(picked);
        return kHandled;
    });
    Add("RequestDropMe", [](Component& c, Message& m) {
        const KyEntityHandle entity = m.GetArgument<KyEntityHandle>();
        // Not handled only if the handle is empty and nothing was dropped. A request that names an
        // entity counts as handled even when that entity was not carried.
        return c.DropCarriedObject(entity, m.GetResult<bool>()) || !entity.IsNull() ? kHandled : kNotHandled;
    });
    Add("DropBonusPickupObject", [](Component& c, Message&) { return c.DropCarriedObjectOfKind("IsBonusPickup"); });
    Add("DropCheckpointPickupObject",
        [](Component& c, Message&) { return c.DropCarriedObjectOfKind("IsCheckpointPickup"); });
    Add("HasBonusPickupObject",
        [](Component& c, Message& m) { return Flagged(m, c.FindCarriedObjectOfKind("IsBonusPickup").IsValid()); });
    Add("HasCheckpointPickupObject", [](Component& c, Message& m) {
        return Flagged(m, c.FindCarriedObjectOfKind("IsCheckpointPickup").IsValid());
    });
    // --- replays of remote actions ------------------------------------------------------
    Add("PlayerControl.ApplyRemoteExtractState", [](Component& c, Message&) {
        // Only for a living copy of a character controlled elsewhere. One that is already
        // extracting is refused, so a repeated message does not restart the state.
        if (!c.QueryOwnerIsAlive() || c.IsOwnerLocal() || TopIs(c, "extract"))
            return kNotHandled;
        c.ChangeState("extract");
        return kHandled;
    });
    Add("PlayerControl.ApplyRemoteInteractWithMenu", [](Component& c, Message& m) {
        if (c.IsOwnerLocal())
            return kHandled;
        if (m.GetArgument<bool>())
            c.ChangeState("interactwithmenu");
        else if (TopIs(c, "interactwithmenu"))
            c.ChangeState("idle");
        return kHandled;
    });
    // --- rides and bites from the machine that controls the character ---------------
    Add("PlayerControl.ApplyRemoteShieldBounceState", [](Component& c, Message& m) {
        const Math::KyVector2 push(m.GetArgument<float>(), m.GetResult<float>());
        // The push comes from another machine, so both parts must be finite before they reach the
        // collision.
        if (c.IsOwnerLocal() || !c.QueryOwnerIsAlive() || !std::isfinite(push.x) || !std::isfinite(push.y))
            return kNotHandled;
        // The velocity is set before the state change and fades with the tumble's decay settings.
        if (KyComponentCollision* collision = c.GetCollision())
            collision->SetPushVelocity(push, &c.GetTuning().pushDecayTumble);
        c.ChangeState("shieldbounce");
        return kHandled;
    });
    Add("PlayerControl.ApplyRemoteVampireBiteState", [](Component& c, Message& m) {
        const float horizontal = m.GetArgument<float>();
        // A bite is accepted only from a leap kill, so a message that arrives after the leap has
        // ended is refused and does not start a bite out of nowhere.
        if (c.IsOwnerLocal() || !c.QueryOwnerIsAlive() || !std::isfinite(horizontal) ||
            !c.GetStateStack().IsTopState("leapkill"))
            return kNotHandled;
        // Keeps only the horizontal speed; the vertical part is set to zero before the bite
        // starts.
        if (KyComponentCollision* collision = c.GetCollision())
            collision->SetMoveVelocity(Math::KyVector2(horizontal, 0.0f));
        c.ChangeState("vampirebite");
        return kHandled;
    });
    Add("InformRemoteEntityIsRiding", [](Component& c, Message& m) {
        const auto* request = m.GetPointerArgument<KyRemoteRequest>();
        // Ignored while the character is being flipped or a remote ride is guarded, so an older
        // ride message does not undo a change still in progress.
        if (request == nullptr || c.IsOwnerLocal() || c.IsBeingFlipped() || c.IsRemoteRideGuarded())
            return kHandled;
        // A handle that does not resolve here is replaced by an empty one, so HandleRemoteRiding
        // has just one form of "no entity" to deal with.
        c.HandleRemoteRiding(request->other.IsValid() ? request->other : KyEntityHandle(), request->value);
        return kHandled;
    });
    Add("DuvevRide.RemoteRideDenyStationary", [](Component& c, Message& m) {
        const auto* info = m.GetPointerArgument<KyDuvevRideMessage::tRemoteRideDenyStationaryInfo>();
        return info != nullptr ? c.HandleRemoteRideDeny(*info) : kNotHandled;
    });
    Add("InformRemoteEntityIsDragged", [](Component& c, Message& m) {
        const auto* request = m.GetPointerArgument<KyRemoteRequest>();
        auto* drag = static_cast<StateDragFall*>(c.FindState("dragfall"));
        if (request == nullptr || c.IsOwnerLocal() || drag == nullptr)
            return kHandled;
        // The dragger is stored even if the contact point is rejected below; in that case the
        // state is not entered.
        drag->m_dragger = request->other;
        // The contact point the dragging machine found on the drag shape.
        if (std::isfinite(request->point.x) && std::isfinite(request->point.y))
        {
            drag->m_attachPoint = request->point;
            drag->m_lastPoint = request->point;
            c.ChangeState("dragfall");
        }
        return kHandled;
    });
    Add("InformRemoteEntityRideSever", [](Component& c, Message& m) {
        const auto* request = m.GetPointerArgument<KyRemoteRequest>();
        const KyEntityHandle self = c.GetEntityHandle();
        const KyEntityHandle current = KyCharacterUtils::GetMount(self);
        // Taken only by the machine that controls the rider, and only if the message names the
        // mount it is riding now. A late message about an earlier mount must not throw the rider
        // off the present one.
        if (request == nullptr || !c.IsOwnerLocal() || c.IsBeingFlipped() || !request->other.IsValid() ||
            !current.IsValid() || request->other.GetIndex() != current.GetIndex())
            return kHandled;
        // The mount was read before this point because the steps that follow break the link. They
        // still need it: one reports the end of the ride, the next dismounts.
        c.ChangeState("fall");
        KyDuvevRideMessage::PostDuvevRideEnd(current, self, false);
        KyCharacterUtils::Dismount(self, current);
        // Blocks riding for a short time, as the rider is still right beside the mount and could
        // otherwise get on again at once.
        c.DisableRideFor(0.125f);
        return kHandled;
    });
    Add("PlayerControl.ApplyRemoteTumble", [](Component& c, Message& m) {
        const auto* push = m.GetPointerArgument<Math::KyVector2>();
        // The push is used with a scale of 1, and the damage limits from Hurt are not applied
        // here. Only remote copies replay it.
        if (!c.IsOwnerLocal() && push != nullptr)
            c.RequestTumble(*push, 1.0f, m.GetResult<bool>());
        return kHandled;
    });
    // --- visuals ---------------------------------------------------------------------
    Add("InformInExtractBeam", [](Component& c, Message& m) {
        // Sets only the target of the tint; the amount itself is moved by the visuals' own update.
        c.m_visuals->extractTintTarget = KyExtractMessageDefs::GetProgress(m);
        c.m_extractionBeam = true;
        const KyEntityHandle mount = KyCharacterUtils::GetMount(c.GetEntityHandle());
        // A mounted character is taken off its mount first and its depth is left alone. Otherwise
        // a depth one above the beam's is queued, so 7 becomes 8, to be applied after physics.
        if (mount.IsValid())
            KyDuvevRideMessage::ForceDismount(mount, false, Math::KyVector2(0.0f, 0.0f));
        else
        {
            c.m_visuals->depth = KyExtractMessageDefs::GetDepth(m) + 1;
            c.m_visuals->depthPending = true;
        }
        return kHandled;
    });
    Add("InformExitedExtractBeam", [](Component& c, Message&) {
        // Only the target returns to 0, so the tint fades instead of vanishing: at 1 per second,
        // an amount of 0.5 takes half a second.
        c.m_visuals->extractTintTarget = 0.0f;
        c.m_extractionBeam = false;
        return kHandled;
    });
    Add("InformPlayerCompassVisible", [](Component& c, Message& m) {
        // The timer gets a thirtieth of a second with each true message. A false one does not
        // clear it, so what was set before remains.
        if (m.GetArgument<bool>())
            c.m_visuals->offScreenTimer = 0.033333335f;
        return kHandled;
    });
    Add("InformGameplayCameraSettingsChanged", [](Component& c, Message& m) {
        if (const auto* settings = m.GetPointerArgument<KyGameplayCameraSettings>())
            c.TakeGameplayCameraSettings(*settings);
        return kHandled;
    });
    Add("ParticleAddTrail", [](Component& c, Message& m) {
        KyEntity* owner = c.GetEntity();
        auto* emitter = owner != nullptr ? owner->GetComponent<KyParticleEmitterComponent>() : nullptr;
        const char* name = m.GetArgument<const char*>();
        KyParticleEffect* effect =
            emitter != nullptr && name != nullptr
                ? emitter->AddEffect(name, "KyCharacterStateMachineComponent::HandleParticleAddTrailMessage")
                : nullptr;
        // Called even when the emitter or the name is missing, in which case the effect passed is
        // null.
        c.SetSmokeTrail(effect, m.GetResult<float>());
        return kHandled;
    });
    Add("SetBackpackData", [](Component& c, Message& m) {
        m.SetFlag(KyEntityMessage::kFlagHandled);
        if (const auto* data = m.GetPointerArgument<KyPickMeUpMessage::tBackpackData>())
        {
            c.SetBackpack(data->name.CStr(), data->trail.CStr(), data->slow);
            // An intel backpack starts at frame 1. Other backpacks get 0, which also clears the
            // frame of an earlier intel backpack.
            c.m_visuals->intelFrame = data->name == KyStringFixed<64>("intel") ? 1 : 0;
        }
        return kHandled;
    });
    Add("InformPalette", [](Component& c, Message& m) {
        // The owner's alien palette gives the glow its "Primary Color".
        const auto* info = m.GetPointerArgument<KyInformPaletteMessage::tInfo>();
        // Skips palettes of other entities and of other groups, so the glow keeps its last colour.
        if (info == nullptr || !(info->entity == c.GetEntityHandle()) ||
            info->palette.groupHash != KyHash::Compute("duvev"))
            return kHandled;
        float rgba[4];
        if (!KyInformPaletteMessage::FindPrimaryColor(info->palette, rgba))
            return kHandled;
        // Scales the palette's values to the glow's range: 0.5 becomes 127.5 and 1 becomes 255.
        // They stay floats, so nothing is rounded. The copy is made only after the colour was
        // found, so a failed search leaves the glow unchanged.
        for (int i = 0; i < 4; ++i)
            c.m_visuals->glowColour[i] = rgba[i] * 255.0f;
        return kHandled;
    });
    Add("InformMultiplierIncrease", [](Component& c, Message& m) {
        const int32_t multiplier = m.GetArgument<int32_t>();
        if (c.m_showScoreMultiplier && multiplier > 0)
            KyProjectileUtil::DisplayScoreMultiplierIncreaseOnCharacter(c.GetEntityHandle(), multiplier);
        return kHandled;
    });
    Add("HideGlow", [](Component& c, Message& m) {
        c.m_visuals->glowHidden = m.GetArgument<bool>();
        return kHandled;
    });
    Add("InformChangeGlowIgnoresZoom ", [](Component& c, Message& m) {
        // The message names a player by index, and a character with another index leaves its
        // setting alone.
        if (m.GetArgument<int32_t>() == KyGameEntityUtils::GetPlayerIndex(c.GetEntityHandle()))
            c.m_visuals->glowIgnoresZoom = m.GetResult<bool>();
        return kHandled;
    });
    Add("SetBackpackDamageFrameNumber", [](Component& c, Message& m) {
        c.m_visuals->damageFrame = m.GetArgument<uint16_t>();
        return kHandled;
    });
    Add("SetBackpackIntelFrameNumber", [](Component& c, Message& m) {
        // Without a backpack the frame is forced to 0, so a late message cannot prepare a frame
        // for the next one.
        c.m_visuals->intelFrame = c.m_visuals->backpackName.IsEmpty() ? 0 : m.GetArgument<uint16_t>();
        return kHandled;
    });
    Add("DestroyPropBackpackMessage", [](Component& c, Message& m) {
        Visuals& v = *c.m_visuals;
        const int32_t kind = KyDestroyPropBackpackMessageDefs::GetKind(m);
        // Progress changes only the percentage and returns early. The counted frame and its timer
        // go on from where they are, so the meter can move to the new value instead of starting
        // over.
        if (kind == KyDestroyPropBackpackMessageDefs::kKindProgress)
        {
            v.meterPercent = KyDestroyPropBackpackMessageDefs::GetProgress(m);
            return kHandled;
        }
        if (kind == KyDestroyPropBackpackMessageDefs::kKindSet)
        {
            c.SetBackpack(KyDestroyPropBackpackMessageDefs::GetFrameLabel(m));
            const char* meter = KyDestroyPropBackpackMessageDefs::GetProgressClip(m);
            // A null clip name becomes an empty one, so a backpack without a meter also clears the
            // clip of the one before.
            v.meterClipName = meter != nullptr ? meter : "";
        }
        else if (kind == KyDestroyPropBackpackMessageDefs::kKindClear)
        {
            c.SetBackpack("");
            v.meterClipName = "";
            v.meterPercent = 0.0f;
        }
        else
            return kHandled;
        // Reached only after a set or a clear: the meter then counts again from frame 0. An
        // unknown kind has already returned without touching it.
        v.meterTimer = 0.0f;
        v.meterFrame = 0;
        return kHandled;
    });
    Add("AnimationChanged", [](Component& c, Message&) {
        // A step of 0 refreshes the backpack for the new animation without letting time pass for
        // it.
        c.UpdateBackpack(0.0f);
        return kHandled;
    });
    Add("PushByXScreenEdge", [](Component& c, Message& m) {
        if (const auto* info = m.GetPointerArgument<KyControlCharacterMessage::tPushByScreenEdgeInfo>())
            c.HandlePushByXScreenEdge(*info);
        return kHandled;
    });
    Add("PushByYScreenEdge", [](Component& c, Message& m) {
        // A player about to drop in from above is not pushed back into view.
        if (c.m_insertBeamRequest.load() != 0)
            return kNotHandled;
        if (const auto* info = m.GetPointerArgument<KyControlCharacterMessage::tPushByScreenEdgeInfo>())
            c.HandlePushByYScreenEdge(*info);
        return kHandled;
    });
    Add("RequestEnableShoot", [](Component& c, Message& m) {
        // The test for the top state is what makes the cast below valid; in other states the
        // request is taken without effect.
        if (TopIs(c, "setupidle"))
            static_cast<StateSetupIdle*>(c.GetTopState())->EnableShoot(m.GetArgument<bool>());
        return kHandled;
    });
    Add("PostTick", [](Component& c, Message& m) {
        c.HandlePostTick(m.GetArgument<float>(), m.GetResult<bool>());
        return kHandled;
    });
    Add("RequestAddCustomFoleyGroundEffect", [](Component& c, Message& m) {
        m.SetFlag(KyEntityMessage::kFlagHandled);
        // The distance range is in the result slot and may be missing. Minimum and spread are then
        // both 0, and so is the first distance.
        const auto* distance = m.Result().Cast<KyValueRange<float>>();
        const KyEntity* owner = c.GetEntity();
        Visuals::Foley entry;
        entry.effect = m.GetArgument<KyStringFixed<64>>();
        entry.minimum = distance != nullptr ? distance->base : 0.0f;
        entry.spread = distance != nullptr ? distance->span : 0.0f;
        // Draws the first distance now, as the entry needs one before its first step. With a
        // minimum of 2, a spread of 3 and a draw of 0.5 it is 3.5.
        entry.next = KyCharacterVisuals::DrawFoleyDistance(entry.minimum, entry.spread);
        // Distance is measured from where the owner is now. Left at its default, the entry would
        // count the way from there to the character as already travelled.
        if (owner != nullptr)
            entry.last = Math::KyVector2(owner->GetPosition().x, owner->GetPosition().y);
        // Entries add up, and the same effect requested twice is kept twice. The clear request
        // removes them all together.
        c.m_visuals->foley.push_back(entry);
        return kHandled;
    });
    Add("RequestClearAllCustomFoleyGroundEffect", [](Component& c, Message& m) {
        m.SetFlag(KyEntityMessage::kFlagHandled);
        c.m_visuals->foley.clear();
        return kHandled;
    });
    // Must stay the last step: Find searches by halves and would miss entries in an unsorted
    // table.
    std::sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// Gives code outside the message table the same test that Death uses to let a held character die
// during a tumble.
bool KyCharacterStateMachineComponent::IsHeldByTargetWindowBeam() const
{
    return HeldByTargetWindowBeam(GetEntityHandle());
}

// Builds the table if it is not there yet, so the count is right even before the first message.
int32_t KyCharacterStateMachineComponent::GetHandlerCount() { return int32_t(Handlers::Get().table.size()); }
int32_t KyCharacterStateMachineComponent::GetHandlerTableBuilds() { return Handlers::Get().builds; }

// Looks the id up and runs its handler; ids without an entry go to the base class. Once a handler
// exists its answer is final: the base class is not asked even if it returns not handled.
int32_t KyCharacterStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    if (Handlers::Handler handler = Handlers::Get().Find(message.GetId()))
        return handler(*this, message);
    return KyComponentBase::HandleMessage(message);
}

KyHandledMessageIds KyCharacterStateMachineComponent::HandledMessages() const
{
    // Copied from the table once and kept for the life of the program, because the result below
    // holds a bare pointer into it. The ids come out in ascending order, like the table.
    static const std::vector<uint32_t> ids = [] {
        std::vector<uint32_t> all;
        for (const auto& entry : Handlers::Get().table)
            all.push_back(entry.first);
        return all;
    }();
    return KyHandledMessageIds{GetStaticType(), ids.data(), uint32_t(ids.size())};
}

void KyCharacterStateMachineComponent::HandleControlMove(const KyControlCharacterMessage::tControlData& move)
{
    StateBase* top = GetTopState();
    // Without a state the input is dropped as a whole, and the control flag and head look keep
    // their earlier values.
    if (top == nullptr)
        return;
    // Set before the state is called, so its reaction to the input already sees whether the
    // character is being moved. The head look mode follows only afterwards.
    m_moveControlActive = move.move != 0;
    top->OnControlMove(move);
    // Only 1 and 2 are valid modes; other values, such as 3 or -1, become 0.
    m_headLookMode = (move.headLook == 1 || move.headLook == 2) ? move.headLook : 0;
}

void KyCharacterStateMachineComponent::HandleControlJump(bool dropDown)
{
    // The top state alone decides what a jump means; without a state the input has no effect.
    if (StateBase* top = GetTopState())
        top->OnControlJump(dropDown);
}
