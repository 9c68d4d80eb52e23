// What a relic's active ability does once the container activates it: the
// activation step of each ability type, the speed burst, the melee sweeps
// while it runs, and the buff that a "modapplication" ability shares with the
// players inside its volumes.
#include <algorithm>
#include <cmath>

#include "engine/core/KyHash.h"
#include "engine/entity/KyAnyValue.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KyStatModifierMessage.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/media/KyAudioControl.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyEntityCreation.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyPlayerEquipment.h"
#include "game/actors/KyRelicContainerComponent.h"
#include "game/actors/KyCharacterStateMachineComponent_local.h"
#include "game/actors/KyRelicContainer_local.h"
#include "game/actors/KyCharacterCombat_local.h"
#include "game/online/KySoundMessage.h"
#include "game/actors/KyStatusEffectMessage.h"
#include "game/data/KyBuffLibrary.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGunData.h"
#include "game/data/KyRelicLibrary.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "game/components/KyLevelQueries.h"

namespace
{
namespace AbilityMsg
{
// The ids are hashes of the exact message text, worked out at compile time, so a changed spelling
// silently makes a different message that its receiver no longer recognises. This first one is a
// stat id used by the burst, not a message.
constexpr uint32_t DeltaSpeed = KyHash::Compute("deltaspeed");
constexpr uint32_t AddFoley = KyHash::Compute("RequestAddCustomFoleyGroundEffect");
constexpr uint32_t ShareBuff = KyHash::Compute("ShareAbilityBuff");
constexpr uint32_t StopShareBuff = KyHash::Compute("StopShareAbilityBuff");
constexpr uint32_t FauxSeed = KyHash::Compute("SetFauxDuvevRandomSeed");
constexpr uint32_t AssignLink = KyHash::Compute("RelicSpawnAssist.AssignLink");
constexpr uint32_t DisableRide = KyHash::Compute("Rudud.SetDisableRide");
constexpr uint32_t CharacterIsAI = KyHash::Compute("CharacterIsAI");
constexpr uint32_t Underground = KyHash::Compute("QueryCharacterUnderground");
}  // namespace AbilityMsg

// Adding and removing both pass the value itself, so a caller has to keep track of how much it has
// added and take off exactly that amount in the end. StartAbilityEffects, UpdateActiveAbility and
// EndBurst do so through m_burstBonus.
void SendStat(const KyEntityHandle& owner, uint32_t stat, float value, bool add)
{
    KyStatModifier modifier;
    modifier.stat = stat;
    modifier.SetFloat(value);
    if (add)
        KyStatModifierMessage::Add(owner, modifier);
    else
        KyStatModifierMessage::Remove(owner, modifier);
}
}  // namespace

const KyRelicBuffGroup* KyRelicContainerComponent::GetBuffGroupForLevel(const std::vector<KyRelicBuffGroup>& groups,
                                                                       uint32_t level)
{
    // This has to come before the tier is worked out: with no groups, size() - 1 would wrap around
    // to a huge index.
    if (groups.empty())
        return nullptr;
    // Levels count from 1 and groups from 0, and level 0 is treated like level 1. With three
    // groups, levels 0 and 1 give index 0, level 2 gives index 1 and level 7 is held at index 2.
    const size_t tier = std::min<size_t>(level > 0 ? level - 1 : 0, groups.size() - 1);
    return &groups[tier];
}

Math::KyVector2 KyRelicContainerComponent::GetOwnerPosition() const
{
    // An owner that is gone yields the zero vector, which a caller cannot tell from an owner
    // standing at the origin.
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    return entity != nullptr ? Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y) : Math::KyVector2();
}

int32_t KyRelicContainerComponent::QueryOwnerUserIndex()
{
    int32_t userIndex = -1;
    KyEntityMessage query(KyHash::Compute("QueryUserIndex"));
    // The message carries the address of the local, and the answer is read back from there. Both a
    // handled result and a non-negative index are needed, so an owner that handles the query
    // without writing an index still counts as having none.
    query.SetArgument(&userIndex);
    query.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    return SendMsgToEntity(query) == kMsgResultHandled && userIndex >= 0 ? userIndex : -1;
}

void KyRelicContainerComponent::RefreshCurrentGun()
{
    const int32_t userIndex = QueryOwnerUserIndex();
    if (userIndex < 0)
        return;
    // The item is copied rather than pointed to, so m_currentGun does not depend on the profile's
    // own item staying in place.
    if (const KyInventoryItem* gun = KyGameUserProfileUtils::FindEquippedGunForUser(KyGameServices::Get().m_userManager,
                                                                                      userIndex))
        m_currentGun = *gun;
}

void KyRelicContainerComponent::SwapWeapon()
{
    const int32_t userIndex = QueryOwnerUserIndex();
    if (userIndex < 0)
        return;
    KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
    const KyInventoryItem* second = KyGameUserProfileUtils::FindSpecialistGunForUser(users, userIndex);
    const KyGunItemData* secondGun = second != nullptr ? second->AsGun() : nullptr;
    // Without a named second gun there is nothing to switch to, so the method leaves before it
    // touches the modifiers or the gun in hand.
    if (secondGun == nullptr || secondGun->name.Length() == 0)
        return;
    const KyInventoryItem* equipped = KyGameUserProfileUtils::FindEquippedGunForUser(users, userIndex);
    // Without an equipped gun the id of a default item is used for the comparison. The choice
    // below also tests the pointer itself, so it takes the second gun and never dereferences a
    // null one.
    const int32_t equippedId = equipped != nullptr ? equipped->GetUniqueId() : KyInventoryItem().GetUniqueId();
    // In hand is the equipped gun: the second comes out; else back to the equipped one.
    const KyInventoryItem next = m_currentGun.GetUniqueId() == equippedId || equipped == nullptr ? *second : *equipped;
    // This is the last check that can stop the swap. It comes before the held gun's modifier is
    // removed, so a swap that fails leaves the gun and its stat as they were.
    const KyGunItemData* nextGun = next.AsGun();
    if (nextGun == nullptr)
        return;
    // The old gun's modifier has to come off before m_currentGun is overwritten, because the
    // pointer to it leads into that item. A stat of 0xFFFFFFFF marks a gun without a modifier.
    if (const KyGunItemData* held = m_currentGun.AsGun())
        if (held->modifier.stat != 0xFFFFFFFFu)
            KyStatModifierMessage::RemoveNotTracked(m_owner, &held->modifier);
    m_currentGun = next;
    // The armory changes weapon by the gun's armory id.
    KyGunData definition;
    // A gun with no design data is requested by its name instead. The id may point into the
    // definition, so that local has to live until the message has been sent.
    const char* id = KyGameEntityUtils::FindGunData(nextGun->name.CStr(), definition) ? definition.id.CStr()
                                                                                      : nextGun->name.CStr();
    KyEntityMessage change(KyHash::Compute("CharacterChangeWeapon"));
    change.SetArgument<const char*>(id);
    change.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    SendMsgToEntity(change);
    if (nextGun->modifier.stat != 0xFFFFFFFFu)
        KyStatModifierMessage::AddNotTracked(m_owner, &nextGun->modifier);
}

// --- activation steps -------------------------------------------------------------

bool KyRelicContainerComponent::RequestOwnerAction(const char* name)
{
    KyEntityMessage request(KyHash::Compute(name));
    request.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    // Only a handled result counts as consent; ActivateAbilityType takes anything else as a
    // refusal and undoes the buffs.
    return SendMsgToEntity(request) == kMsgResultHandled;
}

void KyRelicContainerComponent::Dismount()
{
    // Cleared first, so that an activation without a mount, or with one whose velocity cannot be
    // read, does not keep the velocity of an earlier dismount.
    m_mountVelocity = Math::KyVector2();
    const KyEntityHandle mount = KyCharacterUtils::GetMount(m_owner);
    if (!mount.IsValid() || mount.Get() == nullptr)
        return;
    // The mount's velocity is read while the rider is still on it, before the forced dismount
    // below.
    Math::KyVector2 velocity;
    if (KyCollisionMessage::RequestCachedPhysicsVelocity(mount, velocity, false))
        m_mountVelocity = velocity;
    KyDuvevRideMessage::ForceDismount(mount, false, Math::KyVector2());
}

void KyRelicContainerComponent::SetAbilityCollision(bool enabled)
{
    if (m_relic == nullptr)
        return;
    KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    auto* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    if (collision == nullptr)
        return;
    // Volumes are found by name, so the names in the relic data have to match those of the owner's
    // collision component. ActivateAbilityType switches them on for the ability that shares its
    // buff.
    for (const KyStringFixed<64>& volume : m_relic->m_activeAbilitySettings.abilityCollision)
        collision->SetVolumeEnabledByName(volume.CStr(), enabled);
}

void KyRelicContainerComponent::SpawnAssist(uint32_t seed)
{
    // The relic is used without a check: ActivateAbilityType comes here only for the spawn assist
    // type, which needs a built relic.
    const KyRelicAbilitySettings& settings = m_relic->m_activeAbilitySettings;
    KyEntity* entity = m_owner.Get();
    if (entity == nullptr)
        return;
    // The sign of the horizontal scale tells which way the owner faces, and the offset is mirrored
    // to match. An owner at x 200 facing left with an offset of 50 places the assist at x 150.
    const float facing = entity->GetScale().x < 0.0f ? -1.0f : 1.0f;
    const float position[2] = {entity->GetPosition().x + settings.offset.x * facing,
                               entity->GetPosition().y + settings.offset.y};
    // The effect takes a position relative to the owner, hence the subtraction. It is spawned
    // before the host check below, so a peer that may not create the entity still shows the
    // effect.
    if (!settings.activateParticle.IsEmpty())
        KyParticleMessageDefs::SpawnEffect(m_owner, settings.activateParticle,
                                           Math::KyVector2(position[0] - entity->GetPosition().x,
                                                           position[1] - entity->GetPosition().y),
                                           100, "KyRelicContainerComponent::ActivateAbilityType_SpawnAssist");
    if (settings.entityName.IsEmpty())
        return;
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    const KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
    const bool host = users != nullptr && users->IsHost();
    // In levels of type 3 and above each peer that runs this step makes its own assist and nothing
    // is replicated. In the other levels only the host makes one, then replicates it.
    const bool localOnly = KyLevelUtils::GetLevelType() >= 3;
    if (entities == nullptr || (!localOnly && !host))
        return;
    KyEntity* assist = KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(
        position, 100, settings.entityName.CStr(), 1, false, KyAnyValue());
    if (assist == nullptr)
        return;
    // The argument and result keep the types they are passed with, so a changed literal or
    // variable type here changes what the receiver gets. Every message goes to the new assist, not
    // to the owner.
    auto send = [&](uint32_t id, auto argument, auto result) {
        KyEntityMessage message(id);
        message.SetArgument(argument);
        message.SetResult(result);
        entities->SendMsg(assist->GetHandle(), message);
    };
    if (localOnly)
    {
        // This assist exists on the local peer only, so it is given the seed that came in as the
        // activation value.
        send(AbilityMsg::FauxSeed, seed, false);
        send(AbilityMsg::AssignLink, entity->GetNetworkId(), true);
        send(AbilityMsg::DisableRide, true, false);
        if (auto* character = assist->GetComponent<KyCharacterComponent>())
            character->SetRideable(false);
    }
    else
    {
        // The link to the owner is assigned on the host's entity before it is replicated. Its
        // result is false here and true for a local assist, so the two sends are not
        // interchangeable.
        send(AbilityMsg::AssignLink, entity->GetNetworkId(), false);
        KyGameEntityUtils::ReplicateLocalEntity(assist, position, 100, settings.entityName.CStr(), 1);
    }
}

// Only the fly, pose and leap kill abilities can be refused, because they need the owner to accept
// a request; every other type returns true. The value matters to the spawn assist alone, as its
// seed.
bool KyRelicContainerComponent::ActivateAbilityType(uint32_t value)
{
    const int32_t type = GetAbilityType();
    const bool dismount = m_relic != nullptr && m_relic->m_activeAbilitySettings.forceDismount;
    switch (type)
    {
    case kRelicAbilityFly:
    case kRelicAbilityPose:
    case kRelicAbilityLeapKill:
    {
        // The buffs go on before the owner is asked, so they are already in place if it starts the
        // action at once. A refusal takes them off again, while a dismount that has already
        // happened stays.
        ApplyBuffGroup(false, true);
        if (dismount)
            Dismount();
        const char* request = type == kRelicAbilityFly    ? "RequestSkyRangerFly"
                              : type == kRelicAbilityPose ? "RequestShowOffPose"
                                                          : "RequestLeapKill";
        if (!RequestOwnerAction(request))
        {
            ApplyBuffGroup(false, false);
            return false;
        }
        // A pose lasts as long as the owner's animation, counted at 30 frames a second: 45 frames
        // give 1.5 seconds. It is set only after the request was accepted, so a refused pose
        // leaves the old time alone.
        if (type == kRelicAbilityPose)
            m_abilityTime = float(KyGameEntityUtils::GetEntityTotalFrames(m_owner)) / 30.0f;
        return true;
    }
    case kRelicAbilityModApplication:
        ApplyBuffGroup(false, true);
        if (dismount)
            Dismount();
        // The volumes decide who receives the shared buff: their trigger messages are answered in
        // HandleShareTrigger.
        SetAbilityCollision(true);
        return true;
    case kRelicAbilitySpawnAssist:
        SpawnAssist(value);
        ApplyBuffGroup(false, true);
        return true;
    case kRelicAbilityWeaponSwap:
        SwapWeapon();
        ApplyBuffGroup(false, true);
        return true;
    default:
        // Types without a step of their own land here, as does the type -1 of a container without
        // a relic.
        ApplyBuffGroup(false, true);
        return true;
    }
}

void KyRelicContainerComponent::StopAbilitySound()
{
    // The sound is let go at its sustain point and told to stop, so that it
    // plays out its tail rather than being cut; the player's emitter drops it
    // from its tracked sounds once it has ended.
    if (!m_abilitySound.IsEmpty())
    {
        KyAudioControl::KeyOffSound(m_abilitySound);
        KyAudioControl::SetSoundParameter(m_abilitySound, "Stop", 1.0f);
    }
    // With the handle emptied, a second call finds no sound and does nothing.
    m_abilitySound = KySoundPlayHandle();
}

void KyRelicContainerComponent::ReplaceGraphic(const KyStringFixed<64>& name)
{
    // The old clip is released before the name is looked at, so an empty name serves to remove the
    // graphic altogether.
    m_graphic.RemoveFromParentAndRelease();
    if (name.IsEmpty())
        return;
    KyMovieClipHandle::NewMovieClip(m_graphic, name.CStr());
    KyMovieClipObject* clip = m_graphic.Get();
    if (clip == nullptr)
        return;
    // The flag is added to those the clip already has, rather than replacing them.
    clip->SetClipFlags(uint8_t(clip->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
    if (KyEntity* owner = GetEntity())
        owner->AddChild(clip, 1);
    clip->SetVisible(false);
}

void KyRelicContainerComponent::ShowGraphic()
{
    KyMovieClipObject* clip = m_graphic.Get();
    if (clip == nullptr)
        return;
    // The child is sent back to its first frame on each showing, so the animation starts over
    // instead of going on from where it was hidden. A clip without such a child is simply made
    // visible.
    KyMovieClipRef first = clip->GetChildByName("firstframe");
    if (first.IsValid())
        first.GotoAndPlay(1);
    clip->SetVisible(true);
}

void KyRelicContainerComponent::HideGraphic()
{
    if (KyMovieClipObject* clip = m_graphic.Get())
        clip->SetVisible(false);
}

void KyRelicContainerComponent::UpdateGraphicUnderground()
{
    KyMovieClipObject* clip = m_graphic.Get();
    if (clip == nullptr)
        return;
    // The answer is the result code itself: handled means underground, anything else means above
    // ground. The visibility test further down keeps a clip that is already showing from being
    // restarted on each update.
    KyEntityMessage underground(AbilityMsg::Underground);
    underground.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    if (SendMsgToEntity(underground) == kMsgResultHandled)
        HideGraphic();
    else if (!clip->IsVisible())
        ShowGraphic();  // coming up again starts the clip over
}

void KyRelicContainerComponent::RemoveAbilityParticle()
{
    KyParticleMessageDefs::RemoveEffect(m_owner, m_owner, m_abilityParticle);
    m_abilityParticle = nullptr;
    // A value of -1 means that no delayed removal is pending.
    m_particleRemovalTimer = -1.0f;
}

void KyRelicContainerComponent::UpdateJuiceDrainEffect()
{
    // The particle pointer doubles as the record of whether the effect is running, so repeated
    // calls start it once and stop it once. If adding it yields null, the next call tries again.
    if (m_draining && m_drainParticle == nullptr && !m_settings.juiceDrainEffect.IsEmpty())
        m_drainParticle = KyParticleMessageDefs::AddEffect(m_owner, m_owner, m_settings.juiceDrainEffect,
                                                           "KyRelicContainerComponent::CheckOnJuiceDrainEffect");
    else if (!m_draining && m_drainParticle != nullptr)
    {
        KyParticleMessageDefs::RemoveEffect(m_owner, m_owner, m_drainParticle);
        m_drainParticle = nullptr;
    }
}

// Level modifiers belong to the session: only the host changes them.
void KyRelicContainerComponent::ApplyPassiveLevelModifiers(bool apply)
{
    const KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
    if (m_relic == nullptr || users == nullptr || !users->IsHost())
        return;
    for (const KyLevelModifier& modifier : m_relic->m_passiveLevelModifiers)
    {
        if (apply)
            KyLevelModifier::SendApply(modifier);
        else
            KyLevelModifier::SendRemove(modifier);
    }
}

static bool RelicMountIsAi(const KyEntityHandle& mount)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || !mount.IsValid() || mount.Get() == nullptr)
        return false;
    // The question carries no data: a mount that does not handle it counts as not being an AI
    // character, and so does a missing one.
    KyEntityMessage ask(AbilityMsg::CharacterIsAI);
    return entities->SendMsg(mount, ask) == kMsgResultHandled;
}

int32_t KyRelicContainerComponent::HandleRidingEnemyStart()
{
    // The message is claimed only when the relic has statuses to give and the mount is an AI
    // character. Nothing is applied yet; the flag set below is picked up by ApplyHeadlandStatus on
    // the next update of the active ability.
    if (m_relic == nullptr || m_relic->m_activeAbilitySettings.headLandStatuses.empty() ||
        !RelicMountIsAi(KyCharacterUtils::GetMount(m_owner)))
        return kMsgResultNoMatch;
    m_ridingEnemyPending = true;
    return kMsgResultHandled;
}

void KyRelicContainerComponent::ApplyHeadlandStatus()
{
    if (!m_ridingEnemyPending || m_relic == nullptr)
        return;
    // The flag is cleared before the mount is checked again, so one ride start leads to at most
    // one application, even if the mount has gone or changed in the meantime.
    m_ridingEnemyPending = false;
    const KyEntityHandle mount = KyCharacterUtils::GetMount(m_owner);
    if (!RelicMountIsAi(mount))
        return;
    KyEntityMessage recover(0);
    KyArmoryMessage::MakeQueryRecoverHealthModifiers(recover);
    recover.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    const bool answered = SendMsgToEntity(recover) == kMsgResultHandled;
    // The reply comes back in the message itself, lifesteal in the argument and replenish in the
    // result. Without an answer both are zero and the statuses are applied all the same.
    const float lifesteal = answered ? recover.GetArgument<float>() : 0.0f;
    const float replenish = answered ? recover.GetResult<float>() : 0.0f;
    KyStatusEffectMessage::ApplyStatus(mount, m_owner, KyHash(), &m_relic->m_activeAbilitySettings.headLandStatuses,
                                       lifesteal, replenish);
}

void KyRelicContainerComponent::StartAbilityEffects()
{
    if (m_relic == nullptr)
        return;
    const KyRelicAbilitySettings& settings = m_relic->m_activeAbilitySettings;
    if (!settings.mainSound.IsEmpty())
        KySoundMessage::RequestPlaySound(m_abilitySound, m_owner, m_owner, settings.mainSound.CStr(), false, true,
                                         true);
    // A particle left from the previous activation is kept instead of being added twice. Resetting
    // the timer below then cancels its pending removal, which would otherwise take it away during
    // this activation.
    if (!settings.particleEffectName.IsEmpty() && m_abilityParticle == nullptr)
        m_abilityParticle = KyParticleMessageDefs::AddEffect(m_owner, m_owner, settings.particleEffectName,
                                                             "KyRelicContainerComponent::EnableAbilityParticleEffect");
    m_particleRemovalTimer = -1.0f;
    // Both values have to be positive for a burst. The full bonus is added once here, and
    // UpdateActiveAbility takes it off bit by bit.
    if (settings.burstSpeedTime > 0.0f && settings.burstSpeedDeltaPercent > 0.0f)
    {
        m_burstBonus = settings.burstSpeedDeltaPercent;
        m_burstTimeLeft = settings.burstSpeedTime;
        SendStat(m_owner, AbilityMsg::DeltaSpeed, m_burstBonus, true);
    }
}

void KyRelicContainerComponent::EndBurst()
{
    // Only what is left of the bonus is removed, since the rest has already been taken off. If 0.4
    // was added and 0.3 remains, removing 0.3 brings the speed back to where it was.
    if (m_burstBonus > 0.0f)
        SendStat(m_owner, AbilityMsg::DeltaSpeed, m_burstBonus, false);
    m_burstBonus = 0.0f;
    m_burstTimeLeft = 0.0f;
}

void KyRelicContainerComponent::EndMeleeSweep()
{
    // UpdateMeleeSweep calls this on every frame between two sweeps, so the flag makes sure the
    // end is announced once per sweep.
    if (m_meleeRunning)
        KyArmoryMessage::EndExpirationMeleeSweepAttack(m_owner, m_owner);
    m_meleeRunning = false;
}

// --- while active -------------------------------------------------------------------

void KyRelicContainerComponent::UpdateMeleeSweep(float dt)
{
    // The relic and the owner handle are used unchecked; UpdateActiveAbility has tested the relic
    // before it calls this.
    const KyRelicAbilitySettings& settings = m_relic->m_activeAbilitySettings;
    const KyEntity* entity = m_owner.Get();
    const auto* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    const KyRelicAbilityMelee* melee = &settings.melee;
    // Off the ground the air attack takes over, unless it has neither a name nor a usable speed.
    // Either one is enough, so an unnamed air entry with a speed of 0 replaces the ground attack
    // and then requests none.
    if (collision != nullptr && !collision->IsOnGround() &&
        !(settings.airMelee.name.IsEmpty() && settings.airMelee.minSpeed < 0.0f))
        melee = &settings.airMelee;
    // A negative minimum speed switches the chosen attack off.
    if (melee->minSpeed < 0.0f)
        return;
    // The frequency is really the time between sweeps. At 0.5 with steps of 0.2 the timer reads
    // 0.3, then 0.1, and at -0.1 the next sweep starts. The first positive reading ends the sweep;
    // at a frequency of 0 it runs on from frame to frame.
    m_meleeTimer -= dt;
    if (m_meleeTimer > 0.0f)
    {
        EndMeleeSweep();
        return;
    }
    // The timer is set again before the speed is tested, so an owner that is too slow now is not
    // tested again until a whole interval has passed. It is assigned, not added to, so any
    // overshoot is dropped.
    m_meleeTimer = melee->frequency;
    bool due = melee->minSpeed == 0.0f;
    Math::KyVector2 velocity;
    // The speed is compared squared: a "minspeed" of 4 asks for a speed of 2.
    if (!due && KyCollisionMessage::RequestCachedPhysicsVelocity(m_owner, velocity, false))
        due = velocity.x * velocity.x + velocity.y * velocity.y >= melee->minSpeed;
    if (!due)
        return;
    const Math::KyVector2 position = GetOwnerPosition();
    // A new sweep begins and ends at the current position, so it does not cut through ground
    // covered before it started. A sweep that is still running reaches from last frame's position
    // to this one.
    if (!m_meleeRunning)
        m_previousPosition = position;
    m_meleeRunning = true;
    if (!melee->name.IsEmpty())
        KyArmoryMessage::RequestMeleeSweepAttack(m_owner, melee->name.CStr(), position, m_previousPosition, 0.0f,
                                                 true, 0.5f);
}

void KyRelicContainerComponent::UpdateActiveAbility(float dt)
{
    if (m_relic == nullptr)
        return;
    const KyRelicAbilitySettings& settings = m_relic->m_activeAbilitySettings;
    ApplyHeadlandStatus();
    if (settings.burstSpeedTime > 0.0f && m_burstTimeLeft > 0.0f && m_burstBonus > 0.0f)
    {
        // The bonus falls linearly to nothing over the burst time.
        m_burstTimeLeft -= dt;
        // The bonus is worked out anew from the time left and only the drop is removed. A bonus of
        // 0.4 over 2 seconds stands at 0.3 after half a second, so 0.1 comes off. Past the end the
        // clamp to zero makes the last step remove all that remains.
        const float bonus =
            std::max(m_burstTimeLeft / settings.burstSpeedTime * settings.burstSpeedDeltaPercent, 0.0f);
        SendStat(m_owner, AbilityMsg::DeltaSpeed, m_burstBonus - bonus, false);
        m_burstBonus = bonus;
    }
    UpdateGraphicUnderground();
    UpdateMeleeSweep(dt);
    AddGroundEffects();
    // This has to stay last: the sweep above still needs the position of the frame before.
    m_previousPosition = GetOwnerPosition();
}

// Once per activation the ability's ground effects go to the character's
// foley, which drops each one every so many units the character travels.
void KyRelicContainerComponent::AddGroundEffects()
{
    const std::vector<KyRelicGroundEffect>& effects = m_relic->m_activeAbilitySettings.groundEffects;
    Math::KyVector2 velocity;
    // Only the success of the velocity request matters here; its value is not used. While it fails
    // the flag stays unset and the effects are tried again on the next update.
    if (m_groundEffectsAdded || effects.empty() ||
        !KyCollisionMessage::RequestCachedPhysicsVelocity(m_owner, velocity, false))
        return;
    for (const KyRelicGroundEffect& effect : effects)
    {
        if (effect.name.IsEmpty())
            continue;
        KyEntityMessage add(AbilityMsg::AddFoley);
        add.SetArgument(effect.name);
        add.SetResult(effect.distance);
        SendMsgToEntity(add);
    }
    m_groundEffectsAdded = true;
}

// --- the shared buff ------------------------------------------------------------------

void KyRelicContainerComponent::MergeSharedStat(std::vector<KyStatModifier>& merged, const KyStatModifier& stat)
{
    // A linear search by stat id, so the merged list holds each stat once as long as it is filled
    // only through this method.
    auto found = std::find_if(merged.begin(), merged.end(),
                              [&](const KyStatModifier& held) { return held.stat == stat.stat; });
    if (found == merged.end())
    {
        merged.push_back(stat);
        return;
    }
    // The kind follows from the stat id, not from the value: 0 is a float and 1 an integer.
    // Reading the value as the wrong kind would compare meaningless numbers.
    const int32_t kind = KyStatModifier::GetParamType(stat.stat);
    // Penalties compete only with penalties: held -2 and offered -5 gives -5. With mixed signs the
    // larger wins, so held 5 stays against -3, and held -3 gives way to 0.
    auto stronger = [](auto held, auto offered) {
        return (held < 0 && offered < 0) ? offered < held : offered > held;
    };
    if (kind == 0 && stronger(found->GetFloat(), stat.GetFloat()))
        found->SetFloat(stat.GetFloat());
    else if (kind == 1 && stronger(found->GetInt(), stat.GetInt()))
        found->SetInt(stat.GetInt());
}

void KyRelicContainerComponent::RebuildSharedAbilityBuff()
{
    // Clearing the lists also loses the effect pointers and the applied values. The old buff
    // therefore has to be taken off before this is called, or nothing could remove it later.
    m_sharedParticles.clear();
    m_sharedBuff.clear();
    std::vector<SharedRelic> collected;
    for (const SharedRelic& entry : m_sharedRelics)
    {
        // The receiver's own running ability already gives what it would share.
        if (m_active && entry.relicId == m_relicId)
            continue;
        // Entries of one relic are folded into its highest level: relic 7 at levels 1 and 3 and
        // relic 9 at level 2 become 7 at level 3 and 9 at level 2.
        auto held = std::find_if(collected.begin(), collected.end(),
                                 [&](const SharedRelic& c) { return c.relicId == entry.relicId; });
        if (held == collected.end())
            collected.push_back(entry);
        else
            held->level = std::max(held->level, entry.level);
    }
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyRelicLibrary* relics = design != nullptr ? design->GetRelicLibrary() : nullptr;
    const KyBuffLibrary* buffs = design != nullptr ? design->GetBuffLibrary() : nullptr;
    // The lists are already empty at this point, so missing data leaves no shared buff rather than
    // the old one. The test for an empty library also keeps the front() below valid.
    if (relics == nullptr || relics->GetRelics().empty() || buffs == nullptr)
        return;
    for (const SharedRelic& entry : collected)
    {
        // An id the library does not know is given the buffs of its first relic.
        const KyRelicData* relic = relics->FindRelic(entry.relicId);
        if (relic == nullptr)
            relic = &relics->GetRelics().front();
        const KyRelicBuffGroup* group = GetBuffGroupForLevel(relic->m_activeAbilityBuffGroups, entry.level);
        if (group == nullptr)
            continue;
        for (const KyStringFixed<64>& name : *group)
        {
            const KyBuffTemplate* buff = buffs->FindBuff(name.CStr());
            if (buff == nullptr)
                continue;
            // Particles are not merged as stats are: two buffs with the same effect make two
            // entries, each of which later holds its own running effect.
            if (!buff->particleEffect.IsEmpty())
                m_sharedParticles.push_back({buff->particleEffect, nullptr});
            for (const KyStatModifier& stat : buff->modifiers)
                MergeSharedStat(m_sharedBuff, stat);
        }
    }
}

void KyRelicContainerComponent::ApplySharedBuff(bool on, const char* caller)
{
    if (on)
    {
        // Turning the buff on twice in a row would overwrite these pointers and add the stats
        // again. Each caller here therefore turns it off first.
        for (SharedParticle& particle : m_sharedParticles)
            particle.effect = KyParticleMessageDefs::AddEffect(m_owner, m_owner, particle.name, caller);
        for (const KyStatModifier& stat : m_sharedBuff)
            KyStatModifierMessage::Add(m_owner, stat);
        m_sharedBuffApplied = true;
        return;
    }
    for (SharedParticle& particle : m_sharedParticles)
    {
        KyParticleMessageDefs::RemoveEffect(m_owner, m_owner, particle.effect);
        particle.effect = nullptr;
    }
    // The flag keeps a call made before anything was applied from removing stats that were never
    // added.
    if (m_sharedBuffApplied)
        for (const KyStatModifier& stat : m_sharedBuff)
            KyStatModifierMessage::Remove(m_owner, stat);
    m_sharedBuffApplied = false;
}

void KyRelicContainerComponent::RefreshSharedAbilityBuff(const char* caller)
{
    if (m_sharedRelics.empty())
        return;
    // The order matters: the first step needs the old lists to take off exactly what was applied,
    // and the rebuild then replaces them. The outcome also depends on m_active and m_relicId, as
    // the owner's own running relic is left out.
    ApplySharedBuff(false, caller);
    RebuildSharedAbilityBuff();
    ApplySharedBuff(true, caller);
}

void KyRelicContainerComponent::HandleShareAbilityBuffMessage(uint32_t level, uint32_t relicId)
{
    static constexpr const char* kCaller = "KyRelicContainerComponent::HandleShareAbilityBuffMessage";
    ApplySharedBuff(false, kCaller);
    // Duplicates are kept on purpose, one entry for each share. If two players share the same
    // relic at the same level, a stop from one removes one entry and the buff stays for the other.
    m_sharedRelics.push_back({relicId, level});
    RebuildSharedAbilityBuff();
    ApplySharedBuff(true, kCaller);
}

void KyRelicContainerComponent::HandleStopShareAbilityBuffMessage(uint32_t level, uint32_t relicId)
{
    static constexpr const char* kCaller = "KyRelicContainerComponent::HandleStopShareAbilityBuffMessage";
    // Both id and level have to match, and only the first match is removed. A stop that matches
    // nothing leaves the list alone.
    auto found = std::find_if(m_sharedRelics.begin(), m_sharedRelics.end(), [&](const SharedRelic& entry) {
        return entry.relicId == relicId && entry.level == level;
    });
    if (found != m_sharedRelics.end())
        m_sharedRelics.erase(found);
    // Erasing the entry did not touch m_sharedBuff, so this still removes the stats that were
    // applied. After the last share has ended the buff stays off.
    ApplySharedBuff(false, kCaller);
    RebuildSharedAbilityBuff();
    if (!m_sharedRelics.empty())
        ApplySharedBuff(true, kCaller);
}

void KyRelicContainerComponent::SendShare(const KyEntityHandle& target, bool share)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    KyEntityMessage message(share ? AbilityMsg::ShareBuff : AbilityMsg::StopShareBuff);
    // The receiver finds its entry by this pair, so a stop has to carry the same level and id as
    // the share it ends. Targets have to be told to stop before either field changes.
    message.SetArgument(m_relicLevel);
    message.SetResult(m_relicId);
    entities->SendMsg(target, message);
}

int32_t KyRelicContainerComponent::HandleShareTrigger(KyEntityMessage& message)
{
    // Without ability volumes the trigger cannot concern the relic and is left to others. With
    // them it is claimed even while the ability is off, but then nobody is added or removed.
    if (!m_hasAbilityCollision)
        return kMsgResultNoMatch;
    if (GetAbilityType() != kRelicAbilityModApplication || !m_active)
        return kMsgResultHandled;
    const KyEntityHandle other = KyTriggerMessage::GetOtherHandle(message);
    // Handles are compared by their index alone.
    auto sameSlot = [&](const KyEntityHandle& h) { return h.GetIndex() == other.GetIndex(); };
    auto target = std::find_if(m_shareTargets.begin(), m_shareTargets.end(), sameSlot);
    // Any flag other than entered counts as leaving. A stop goes only to a target on the list, and
    // entering adds only players not yet on it, so a player who enters a second volume gets no
    // second share.
    if (KyTriggerMessage::GetFlag(message) != KyTriggerMessage::kFlagEntered)
    {
        if (target != m_shareTargets.end())
        {
            SendShare(*target, false);
            m_shareTargets.erase(target);
        }
    }
    else if (target == m_shareTargets.end() && other.GetIndex() != 0 && KyGameEntityUtils::IsPlayerEntity(other))
    {
        SendShare(other, true);
        m_shareTargets.push_back(other);
    }
    return kMsgResultHandled;
}
