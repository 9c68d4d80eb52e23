// The visual side of shooting: particle effects at a point, the muzzle flare
// on the shooter, one-shot effect graphics, the critical-hit and multiplier
// displays, and the beam, deflector and reflector entities made beside
// ordinary projectiles. Each makes short-lived entities or effects and keeps
// no state of its own.
#include "game/actors/KyProjectileUtil.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "engine/anim/KyParticleManager.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/gameplay/KyShotRandom.h"
#include "engine/media/KyAudioUtils.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyBeamWeaponComponent.h"
#include "game/actors/KyCombat_local.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/KyProjectileDeflectorComponents.h"
#include "game/data/KyProjectileData.h"
#include "game/components/KyEphemeralComponent.h"
#include "game/actors/KyExplodePushComponent.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyLevelQueries.h"
#include "game/components/KyOneTimeComponent.h"
#include "game/components/KyPaletteComponent.h"
#include "game/actors/KySoundEmitterComponent.h"

namespace KyProjectileEffectsLocal
{
// Shared by PlaceGraphic, MakeShield and the beam when they call AddToLayer. The particle effects
// do not use it; they go through the particle manager with a depth alone.
constexpr int32_t kEffectLayer = 1;
constexpr int32_t kBeamDepth = 32;
// Depth for the critical-hit effect when the target's handle no longer resolves to an entity and
// so has no depth to borrow.
constexpr int32_t kMissingTargetDepth = 128;
constexpr uint32_t kGetNestedClipWorldPos = KyHash::Compute("GetNestedClipWorldPos");
constexpr uint32_t kPropOccluder = KyHash::Compute("occluder");
constexpr const char* kCritHitEffect = "crithit";
constexpr const char* kMultiplierEffect = "multiplier";
constexpr const char* kCritHitSound = "sb_crit_hit";
constexpr const char* kDefaultMuzzleClip = "muzzle";
constexpr const char* kBulletClip = "bullet";
constexpr float kRadToDeg = 57.29578f;

// The world point of a clip nested in the entity's graphic; false when the
// entity has no such clip.
bool NestedClipPoint(const KyEntity& entity, const char* clipName, Math::KyVector2& out)
{
    // The entity is asked by message, and the answer is written through a pointer to a local, so
    // it has to arrive before SendMsg returns. The output is assigned on success alone;
    // CreateMuzzleFlare relies on this and fills it with a fallback point beforehand.
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return false;
    Math::KyVector3 answer(0.0f, 0.0f, 0.0f);
    KyEntityMessage message(kGetNestedClipWorldPos);
    message.SetArgument(KyStringFixed<64>(clipName));
    message.SetResult(&answer);
    if (manager->SendMsg(entity.GetHandle(), message) != kMsgResultHandled)
        return false;
    // A handled message can still carry a NaN or infinite coordinate, and an effect spawned there
    // would have no usable place. Such an answer counts as no answer.
    if (!std::isfinite(answer.x) || !std::isfinite(answer.y))
        return false;
    out = Math::KyVector2(answer.x, answer.y);
    return true;
}

// The entity of a one-shot graphic: graphic component of the asset, rotation
// by mode, the flip in the x scale.
KyEntity* MakeGraphicEntity(const Math::KyVector2& position, const Math::KyVector2& direction, bool flip,
                            const char* asset, int32_t rotationMode, KyGraphicComponent*& graphic)
{
    // Builds the entity without initialising or placing it; PlaceGraphic does both. The graphic is
    // handed back by reference because its property and clip are set after initialisation. A null
    // return means nothing is left for the caller to destroy.
    KyEntity* entity = new (std::nothrow) KyEntity();
    if (entity == nullptr)
        return nullptr;
    graphic = new (std::nothrow) KyGraphicComponent();
    if (graphic == nullptr)
    {
        entity->Destroy();
        return nullptr;
    }
    graphic->SetGraphicName(asset);
    entity->AddComponent(graphic);
    // Mode 1 takes the helper's angle in degrees as it is, while mode 2 converts radians: a
    // direction angle of 1.5708 times 57.29578 gives about 90 degrees. With another mode the
    // direction is ignored and the graphic stays unrotated.
    float rotation = 0.0f;
    if (rotationMode == 1)
        rotation = KyProjectileUtil::GetAngleDegreesPlus90(direction);
    else if (rotationMode == 2)
        rotation = KyProjectileUtil::GetDirectionAngle(direction) * kRadToDeg;
    entity->SetRotation(rotation);
    entity->SetScale(flip ? -1.0f : 1.0f, 1.0f);
    // This component is optional. If its allocation fails the graphic is still shown, whereas a
    // missing graphic component above gives the whole entity up.
    if (auto* ephemeral = new (std::nothrow) KyEphemeralComponent())
        entity->AddComponent(ephemeral);
    entity->SetPosition(position.x, position.y);
    return entity;
}

// Plays the clip once from the start frame, or from there on to the label.
void StartGraphic(KyGraphicComponent* graphic, uint32_t startFrame, const char* label)
{
    // The clip is looked up through the graphic component, and a graphic without one is left as it
    // is. The play mode is set before the jumps so that it already holds when playback starts.
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    clip->SetPlayMode(KyGraphicComponent::kPlayOneTime);
    if (label != nullptr && label[0] != '\0')
    {
        // Frame 0 means that no start frame was asked for. Larger values are clamped before the
        // narrowing cast: 70000 becomes 65535, where a bare cast would wrap it to 4464. With a
        // label given as well, the frame jump is issued first and the label call second.
        if (startFrame > 0)
            clip->GotoAndPlay(uint16_t(std::min<uint32_t>(startFrame, 0xFFFFu)));
        clip->GotoAndPlayLabel(label);
    }
    else if (startFrame > 0)
    {
        clip->GotoAndPlay(uint16_t(std::min<uint32_t>(startFrame, 0xFFFFu)));
    }
}

// The graphic entity on the effect layer; a one-time graphic goes when its
// clip has played, the others stay until removed.
KyEntityHandle PlaceGraphic(const Math::KyVector2& position, const Math::KyVector2& direction, bool flip,
                            int32_t depth, const char* asset, uint32_t startFrame, const char* label,
                            int32_t rotationMode, bool oneTime, bool occluder)
{
    // Tested before anything is allocated, so a call without a layer manager or an asset name has
    // no side effects. An empty handle is the failure result throughout this function.
    if (KyProjectileUtil::GetLayerManager() == nullptr || asset == nullptr || asset[0] == '\0')
        return KyEntityHandle();
    KyGraphicComponent* graphic = nullptr;
    KyEntity* entity = MakeGraphicEntity(position, direction, flip, asset, rotationMode, graphic);
    if (entity == nullptr)
        return KyEntityHandle();
    // Added before InitializeComponents so that it is initialised together with the graphic and
    // the ephemeral component.
    if (oneTime)
        if (auto* once = new (std::nothrow) KyOneTimeComponent())
            entity->AddComponent(once);
    entity->InitializeComponents();
    // The property is written just to switch occluding off. With occluder true the graphic keeps
    // whatever setting it already has; nothing forces it on.
    if (!occluder)
        graphic->SetProperty(kPropOccluder, "false");
    StartGraphic(graphic, startFrame, label);
    // An entity that no layer took would be reachable by nobody once this function returns, so it
    // is destroyed here and the caller gets an empty handle.
    if (!KyLevelUtils::AddToLayer(KyProjectileUtil::GetLayerManager(), kEffectLayer, entity, depth))
    {
        entity->Destroy();
        return KyEntityHandle();
    }
    return entity->GetHandle();
}

// A sensor circle of the attack kind on a fresh entity for the two shield
// volumes: players' shields stop enemy attacks, enemies' shields players'.
KyEntity* MakeShieldEntity(float radius, uint32_t flags)
{
    // Builds the collision half of a shield. The deflector or reflector component, the position
    // and the layer are added by MakeShield, which also initialises the entity.
    KyEntity* entity = new (std::nothrow) KyEntity();
    if (entity == nullptr)
        return nullptr;
    auto* collision = new (std::nothrow) KyComponentCollision();
    if (collision == nullptr)
    {
        entity->Destroy();
        return nullptr;
    }
    KyCollisionBodyInfo body;
    body.m_flags = KyCollisionBodyInfo::kFlagStartActive | KyCollisionBodyInfo::kFlagDynamic |
                   KyCollisionBodyInfo::kFlagFixedRotation | KyCollisionBodyInfo::kFlagAllowSleep;
    collision->SetBodyInfo(body);
    // Bit 0x40 of the flags picks the side, and the category and mask below must change together.
    // With flags 0x40 the shape is category 0x0020 and meets 0x0200; with the bit clear it is
    // category 0x0100 and meets 0x0040. Other bits have no effect here.
    const bool player = (flags & 0x40u) != 0;
    KyCollisionShapeInfo info;
    // The serial comes from the same collision component that receives the shape a few lines
    // further down, so that the number belongs to that component's own sequence.
    info.m_serial = collision->TakeNextShapeSerial();
    info.m_volumeType = kCollisionVolumeAttack;
    info.m_trackContactEdges = false;
    info.m_shape.m_type = 1;  // circle
    info.m_shape.m_extents = Math::KyVector2(radius, radius);
    info.m_shape.m_categoryBits = player ? 0x0020 : 0x0100;  // playerhitvolume : enemyhitvolume
    info.m_shape.m_maskBits = player ? 0x0200 : 0x0040;      // enemyattackvolume : playerattackvolume
    info.m_shape.m_flags = KyPhysicsShapeDefinition::kFlagSensor;
    collision->AddShapeInfo(info);
    entity->AddComponent(collision);
    return entity;
}

// The shield entity with its component, ephemeral, placed at the point and
// added to the effect layer; empty when any part fails.
KyEntityHandle MakeShield(float radius, uint32_t flags, std::unique_ptr<KyComponentBase> shield,
                          const Math::KyVector2& point)
{
    // The shield component arrives in a unique_ptr, so it is freed automatically if the entity
    // cannot be built. Once release has passed the raw pointer to AddComponent, this function must
    // not delete it, and a later failure is cleaned up through the entity's Destroy.
    KyEntity* entity = MakeShieldEntity(radius, flags);
    if (entity == nullptr)
        return KyEntityHandle();
    entity->AddComponent(shield.release());
    if (auto* ephemeral = new (std::nothrow) KyEphemeralComponent())
        entity->AddComponent(ephemeral);
    entity->SetPositionXYZ(Math::KyVector3(point.x, point.y, -1.0f));
    // The collision shape and the shield component are both attached by now, so they initialise
    // together, and the position is already set. Adding to the layer comes after that; a refusal
    // there destroys the entity with its parts.
    entity->InitializeComponents();
    if (!KyLevelUtils::AddToLayer(KyProjectileUtil::GetLayerManager(), kEffectLayer, entity, 0))
    {
        entity->Destroy();
        return KyEntityHandle();
    }
    return entity->GetHandle();
}
}  // namespace KyProjectileEffectsLocal

namespace PEffL = KyProjectileEffectsLocal;

namespace KyProjectileUtil
{
// Uses a local for the volume query so that the caller's point is changed on success alone. A dead
// handle, an entity without a collision component and a failed volume query all return false.
bool GetBodyCentre(const KyEntityHandle& entity, Math::KyVector2& out)
{
    const KyEntity* owner = entity.Get();
    const KyComponentCollision* collision = owner != nullptr ? owner->GetComponent<KyComponentCollision>() : nullptr;
    Math::KyVector2 centre;
    if (collision == nullptr || !collision->GetInterface().GetVolumeCenter(false, 1, centre))
        return false;
    out = centre;
    return true;
}

// The tag is stored as the effect's owner entity after spawning. An empty name or a missing
// particle manager gives null, and so does a refused spawn, so callers have to test the result.
KyParticleEffect* CreateParticleEffect(const char* name, const Math::KyVector2& point, int32_t depth, uint32_t tag)
{
    KyParticleManager* particles = GetParticleManager();
    if (name == nullptr || name[0] == '\0' || particles == nullptr)
        return nullptr;
    KyParticleEffect* effect =
        particles->SpawnEffect(name, point.x, point.y, depth, "KyProjectileUtil::CreateParticleEffect");
    if (effect != nullptr)
        effect->m_ownerEntity = tag;
    return effect;
}

// Needs both an effect name and a node to follow; without either one nothing is spawned. The spawn
// point and the follow node are separate: the point comes from the child clip, the node name is
// stored on the effect for later.
KyParticleEffect* CreateMuzzleFlare(const KyEntityHandle& shooter, const char* name, const char* followNode,
                                    float angle, const char* childClip)
{
    KyParticleManager* particles = GetParticleManager();
    if (particles == nullptr || shooter.IsNull() || name == nullptr || name[0] == '\0' || followNode == nullptr ||
        followNode[0] == '\0')
        return nullptr;
    const KyEntity* entity = shooter.Get();
    if (entity == nullptr)
        return nullptr;
    // Starts with the shooter's own position as the fallback. NestedClipPoint leaves it alone when
    // the clip cannot be found, which is why its result is not checked below.
    Math::KyVector2 point(entity->GetPosition().x, entity->GetPosition().y);
    const char* clip = childClip != nullptr && childClip[0] != '\0' ? childClip : PEffL::kDefaultMuzzleClip;
    PEffL::NestedClipPoint(*entity, clip, point);
    // A negative x scale marks a mirrored shooter. The sign is kept here because the effect's
    // scale below is built from absolute values and loses it.
    const bool flip = entity->GetScale().x < 0.0f;
    KyParticleEffect* effect = particles->SpawnEffect(name, point.x, point.y, entity->GetDepth(),
                                                      "KyProjectileUtil::CreateMuzzleFlare");
    if (effect == nullptr)
        return nullptr;
    // One uniform scale is taken from the larger axis, without sign. A shooter scaled (-1.5, 1.2)
    // gives a scale of 1.5, and the mirroring is passed on separately as the forced flip.
    effect->m_scale = std::max(std::fabs(entity->GetScale().x), std::fabs(entity->GetScale().y));
    // The effect is its own single emitter: it follows the named node of the
    // shooter, mirrored for a shooter facing left.
    effect->m_attachedEntity = uint32_t(shooter.GetIndex());
    effect->m_ownerEntity = uint32_t(shooter.GetIndex());
    effect->m_nestedClipName = followNode;
    effect->m_forceFlipHorizontal = flip ? 1 : 0;
    // Mirroring reverses the sense of a rotation, so the angle is negated with the flip: 30
    // becomes -30 for a mirrored shooter. Changing one without the other would point the flare the
    // wrong way.
    effect->m_rotation = flip ? -angle : angle;
    return effect;
}

// Passes oneTime as true, so the graphic removes itself after playing and the returned handle may
// be dropped. The caller decides about occluding.
KyEntityHandle CreateImpactGraphic(const Math::KyVector2& position, const Math::KyVector2& direction, bool flip,
                                   int32_t depth, const char* asset, uint32_t startFrame, const char* label,
                                   int32_t rotationMode, bool occluder)
{
    return PEffL::PlaceGraphic(position, direction, flip, depth, asset, startFrame, label, rotationMode, true, occluder);
}

// Passes oneTime as false, so the caller should keep the handle in order to remove the graphic
// later. Occluder is true, which leaves the graphic's own occluder setting untouched.
KyEntityHandle CreateEffectGraphic(const Math::KyVector2& position, const Math::KyVector2& direction, bool flip,
                                   int32_t depth, const char* asset, uint32_t startFrame, const char* label,
                                   int32_t rotationMode)
{
    return PEffL::PlaceGraphic(position, direction, flip, depth, asset, startFrame, label, rotationMode, false, true);
}

// True means that the target was alive and accepted the display, and that effect and sound were
// requested. The result of the spawn is not looked at, so true is no promise that a particle
// exists.
bool CheckDisplayCriticalHit(bool critical, const KyEntityHandle& target, const Math::KyVector2& point)
{
    KyParticleManager* particles = GetParticleManager();
    if (!critical || target.IsNull() || KyEntityMgr::PeekInstance() == nullptr || particles == nullptr)
        return false;
    // The order matters: a dead target is turned away before DisplayCriticalHit is asked about it.
    if (!KyHealthUtils::IsAlive(target) || !KyHealthUtils::DisplayCriticalHit(target))
        return false;
    const KyEntity* entity = target.Get();
    const int32_t depth = entity != nullptr ? entity->GetDepth() : PEffL::kMissingTargetDepth;
    particles->SpawnEffect(PEffL::kCritHitEffect, point.x, point.y, depth,
                           "KyProjectileUtil::CheckDisplayCriticalHit");
    // Without an audio manager, or a library without the sound, this is silent.
    KyAudioUtils::PlaySound(PEffL::kCritHitSound, KySoundParams());
    return true;
}

// Zero and negative multipliers show nothing, and neither does a character that is dead or gone.
// Beyond that test the value plays no part in the spawn: 2 and 8 request the same effect at the
// character's position and depth.
KyParticleEffect* DisplayScoreMultiplierIncreaseOnCharacter(const KyEntityHandle& character, int32_t multiplier)
{
    KyParticleManager* particles = GetParticleManager();
    const KyEntity* entity = character.Get();
    if (multiplier <= 0 || entity == nullptr || particles == nullptr || !KyHealthUtils::IsAlive(character))
        return nullptr;
    // The effect is one emitter without a value of its own: the multiplier
    // shows by the effect's clip, not as a number.
    return particles->SpawnEffect(PEffL::kMultiplierEffect, entity->GetPosition().x, entity->GetPosition().y,
                                  entity->GetDepth(), "KyProjectileUtil::DisplayScoreMultiplierIncreaseOnCharacter");
}

// Assembles the beam entity in a fixed order: transform, components, beam settings, layer,
// initialisation, first clip frame. The owner handle must not be null, yet it may fail to resolve;
// the beam then uses scale 1 and the default depth.
KyEntityHandle CreateBeamProjectile(const KyBeamLaunchData& shot)
{
    if (GetLayerManager() == nullptr || shot.owner.IsNull() || shot.definition == nullptr)
        return KyEntityHandle();
    const KyProjectileData& definition = *shot.definition;
    KyEntity* entity = new (std::nothrow) KyEntity();
    if (entity == nullptr)
        return KyEntityHandle();
    if (definition.orienttovel)
        entity->SetRotation(GetDirectionAngle(shot.direction) * PEffL::kRadToDeg);
    const KyEntity* owner = shot.owner.Get();
    // Size comes from the owner and facing from the shot, so an owner looking the other way does
    // not mirror the beam. With an owner scale of (-1.5, 1.5), a shot to the right gives 1.5 in x
    // and a shot to the left gives -1.5. A vertical shot stays positive.
    Math::KyVector2 scale(1.0f, 1.0f);
    if (owner != nullptr)
        scale = Math::KyVector2(std::fabs(owner->GetScale().x), std::fabs(owner->GetScale().y));
    if (shot.direction.x < 0.0f)
        scale.x = -scale.x;
    entity->SetScale(scale.x, scale.y);

    // Stays null when the definition names no asset or the allocation fails. The beam is still
    // created then, without a picture, and the clip code at the end checks for it.
    KyGraphicComponent* graphic = nullptr;
    if (!definition.asset.IsEmpty())
        if ((graphic = new (std::nothrow) KyGraphicComponent()) != nullptr)
        {
            graphic->SetGraphicName(definition.asset.CStr());
            entity->AddComponent(graphic);
        }
    if (auto* palette = new (std::nothrow) KyPaletteComponent())
        entity->AddComponent(palette);

    // The one component the entity cannot do without; if it is missing, the entity is destroyed
    // together with the parts already attached.
    auto* beam = new (std::nothrow) KyBeamWeaponComponent();
    if (beam == nullptr)
    {
        entity->Destroy();
        return KyEntityHandle();
    }
    {
        // The beam reaches as far as its owner is drawn large.
        KyProjectileData scaled = definition;
        // The absolute value is needed because scale.x is negative for a shot to the left, which
        // would turn the ranges negative. At scale 1.5 a range of 200 to 240 becomes 300 to 360.
        // The work is done on a copy, since the definition belongs to the caller and must stay
        // unscaled.
        const float reach = std::fabs(scale.x);
        for (KyFromToRange<float>* range : {&scaled.rangeMin, &scaled.rangeMax})
        {
            range->m_from *= reach;
            range->m_to *= reach;
        }
        beam->SetProjectileData(scaled);
    }
    beam->SetOwner(shot.owner);
    beam->SetGraphic(shot.graphicWidth, shot.pressureScaleY);
    // With keepShapeCategory the definition's mask is used unchanged. Otherwise the bits derived
    // from the attack category are added to it, so the mask can gain bits but not lose them. The
    // cast is there because the bitwise operators widen to int.
    const uint16_t ownMask = definition.attackshape.mask;
    const uint16_t mask =
        shot.keepShapeCategory ? ownMask
                               : uint16_t(GetCollisionCategoryBits(shot.attackCategory) |
                                          GetCollisionCategory(shot.attackCategory) | ownMask);
    beam->SetSweep(shot.attackCategory, mask);
    beam->SetWeapon(shot.shotKind, shot.weaponId);
    beam->SetAim(shot.origin, shot.direction, shot.charge);
    beam->SetImpactOptions(shot.retainImpactGraphic, shot.retainImpactParticle, shot.forceHorizontalImpactDir,
                           shot.armorDamageBonus, shot.fireInterval);
    entity->AddComponent(beam);
    // The push component is attached for definitions that enable it, and it gets the same owner,
    // weapon and shot kind as the beam so that both report one source.
    if (definition.explodepush.IsEnabled())
        if (auto* push = new (std::nothrow) KyExplodePushComponent())
        {
            push->SetPushData(definition.explodepush);
            push->SetSource(shot.owner, KyHash::FromValue(shot.weaponId), shot.shotKind, false);
            entity->AddComponent(push);
        }
    if (auto* sound = new (std::nothrow) KySoundEmitterComponent())
        entity->AddComponent(sound);
    if (auto* ephemeral = new (std::nothrow) KyEphemeralComponent())
        entity->AddComponent(ephemeral);

    // The default holds when the owner no longer resolves. Otherwise the beam is layered relative
    // to the owner, with the collision's own offset taken out: owner depth 40, zoffset 3 and
    // collision offset 5 give 38.
    int32_t depth = PEffL::kBeamDepth;
    if (owner != nullptr)
    {
        const auto* collision = owner->GetComponent<KyComponentCollision>();
        depth = owner->GetDepth() + definition.zoffset - (collision != nullptr ? collision->GetZOffset() : 0);
    }
    entity->SetPosition(shot.origin.x, shot.origin.y);
    // Here the entity joins its layer before its components are initialised, the reverse of
    // PlaceGraphic and MakeShield. The clip is fetched after both steps.
    if (!KyLevelUtils::AddToLayer(KyProjectileUtil::GetLayerManager(), PEffL::kEffectLayer, entity, depth))
    {
        entity->Destroy();
        return KyEntityHandle();
    }
    entity->InitializeComponents();
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    if (clip != nullptr && !definition.assetframes.empty())
    {
        // Purely visual: the non-deterministic generator picks the label.
        KyStringFixed<64> label;
        KyShotRandom::GetNameAt(label, definition.assetframes,
                                KyCollisionQuery::PickRandomIndex(definition.assetframes));
        // An empty label leaves the clip on its current frame. The clip is stopped on the chosen
        // label, not played, so one variant is held for the life of the beam.
        if (!label.IsEmpty())
            clip->GotoAndStopLabel(label.CStr(), false);
        // The nested clip is optional; artwork without it is simply left as it is.
        KyMovieClipRef bullet = clip->FindDescendantByName(PEffL::kBulletClip);
        if (bullet.IsValid())
            bullet.GotoFrame(1, false);
    }
    return entity->GetHandle();
}

// The direction does not influence the shield, since its shape is a circle. The component is
// created first and held by a unique_ptr, so an early return frees it.
KyEntityHandle CreateDeflectorVolume(const KyEntityHandle& owner, const Math::KyVector2& point,
                                     const Math::KyVector2& direction, uint32_t flags, float time, float radius,
                                     const char* sound)
{
    (void)direction;
    if (GetLayerManager() == nullptr)
        return KyEntityHandle();
    std::unique_ptr<KyProjectileDeflectorComponent> deflector(new (std::nothrow) KyProjectileDeflectorComponent());
    if (deflector == nullptr)
        return KyEntityHandle();
    // The shield keeps its place beside its owner as the owner moves.
    Math::KyVector2 offset(0.0f, 0.0f);
    // The offset is measured from the owner at the moment of creation: an owner at (100, 50) and a
    // point at (130, 40) give (30, -10). If the owner does not resolve, the offset stays zero,
    // while the entity itself is still placed at the point.
    if (const KyEntity* character = owner.Get())
        offset = Math::KyVector2(point.x - character->GetPosition().x, point.y - character->GetPosition().y);
    deflector->Configure(owner, offset, time, KyStringFixed<64>(sound != nullptr ? sound : ""));
    return PEffL::MakeShield(radius, flags, std::move(deflector), point);
}

// Differs from the deflector in that no offset is worked out here and the radius comes from the
// parameters. The whole parameter set goes to the component, and its radius also sizes the
// collision circle, so the two agree.
KyEntityHandle CreateReflectorVolume(const KyEntityHandle& owner, const Math::KyVector2& point, uint32_t flags,
                                     const KyProjectileReflectParams& params)
{
    if (GetLayerManager() == nullptr)
        return KyEntityHandle();
    std::unique_ptr<KyProjectileReflectorComponent> reflector(new (std::nothrow) KyProjectileReflectorComponent());
    if (reflector == nullptr)
        return KyEntityHandle();
    reflector->Configure(owner, params);
    return PEffL::MakeShield(params.radius, flags, std::move(reflector), point);
}
}  // namespace KyProjectileUtil
