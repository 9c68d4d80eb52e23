// The operations of the buff library's templates: putting a buff's stat
// modifiers, particle effect, palette and lightning rod onto an entity and
// taking them off again.
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyStringUtils.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyStatModifierMessage.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "game/data/KyBuffLibrary.h"
#include "game/actors/KyLightningRodComponent.h"
#include "game/components/KyPaletteComponent.h"
#include "game/components/KyParticleEmitterComponent.h"

namespace
{
constexpr uint32_t kBuffMsgDefaultPalette = KyHash::Compute("SetDefaultPaletteForCurrentGroup");
constexpr uint32_t kBuffMsgActivateRod = KyHash::Compute("ActivateLightningRod");
constexpr uint32_t kBuffNoWeapon = 0xFFFFFFFFu;

// Gives null both for an invalid handle and for one whose entity is gone, so callers have a single
// case to test.
KyEntity* ResolveBuffTarget(const KyEntityHandle& target) { return target.IsValid() ? target.Get() : nullptr; }

// Removal sends the same modifier records that were added, so the buff's list has to stay
// unchanged while the buff is on an entity.
void ApplyBuffModifiers(const KyBuffTemplate& buff, const KyEntityHandle& target, bool apply)
{
    for (const KyStatModifier& modifier : buff.modifiers)
    {
        if (apply)
            KyStatModifierMessage::Add(target, modifier);
        else
            KyStatModifierMessage::Remove(target, modifier);
    }
}

// Applies the buff's palette when the entity has a palette component; with
// check set, only a palette the library holds (else logged).
void ApplyBuffPalette(const KyBuffTemplate& buff, KyEntity& entity, bool check)
{
    KyPaletteComponent* palette = entity.GetComponent<KyPaletteComponent>();
    if (buff.palette.IsEmpty() || palette == nullptr)
        return;
    // The group comes from the entity and only the palette name from the buff, so one buff can
    // find its palette on one character and not on another.
    const char* group = palette->GetPaletteGroupName().CStr();
    if (check)
    {
        if (!KyPaletteComponent::HasPalette(group, buff.palette.CStr()))
        {
            KyLog(kLogStatus, g_logChannelDefault, "KyBuffTemplate::ApplyBuff",
                  "Failed to apply Palette( %s %s ) as it does not exist", palette->GetPaletteGroupName().CStr(),
                  buff.palette.CStr());
            return;
        }
    }
    palette->SetPalette(KyPaletteHandle{KyHash::Compute(group), KyHash::Compute(buff.palette.CStr())});
}

// Sets the rod up completely from the buff, with the buffed entity in both handles. It does not
// start the rod; that is left to the caller.
void ConfigureBuffRod(const KyBuffTemplate& buff, KyLightningRodComponent& rod, const KyEntityHandle& target)
{
    rod.SetLightningRodData(buff.lightningRod);
    rod.SetHandles(target, target);
    rod.SetWeaponId(KyHash::FromValue(buff.lightningRodWeaponIdHash));
    rod.SetMode(3);
    rod.SetRemaining(KyEntityHandle());
}

// "ActivateLightningRod" off, handed straight to the rod.
void SwitchBuffRodOff(KyLightningRodComponent& rod)
{
    KyEntityMessage off(kBuffMsgActivateRod);
    off.SetArgument(false);
    off.SetResult(true);
    rod.HandleMessage(off);
}

// Shared by both ways of removal. With removeAdded false the rod is switched off but stays on the
// entity, to suit the variants that never add components.
void RemoveBuffPaletteAndRod(const KyBuffTemplate& buff, KyEntity& entity, bool removeAdded)
{
    if (!buff.palette.IsEmpty())
    {
        // The entity goes back to the default palette of its current group; the palette it wore
        // before the buff is not remembered.
        KyEntityMessage restore(kBuffMsgDefaultPalette);
        entity.HandleMessage(restore);
    }
    if (!buff.lightningRod.IsValid())
        return;
    KyLightningRodComponent* rod = entity.GetComponent<KyLightningRodComponent>();
    if (rod == nullptr)
        return;
    // The switch-off has to come first, because the rod pointer must not be used after
    // RemoveComponent.
    SwitchBuffRodOff(*rod);
    if (removeAdded && rod->IsAddedByBuff())
        entity.RemoveComponent(rod);
}
}  // namespace

// Puts on every part of the buff, adding an emitter or a rod where the entity has none. The flag
// initialize decides whether PostInitialize is called here on such new components; ones already
// present never get that call.
void KyBuffTemplate::ApplyBuff(const KyEntityHandle& target, bool initialize) const
{
    KyEntity* entity = ResolveBuffTarget(target);
    if (entity == nullptr)
        return;
    ApplyBuffModifiers(*this, target, true);
    if (!particleEffect.IsEmpty())
    {
        KyParticleEmitterComponent* emitter = entity->GetComponent<KyParticleEmitterComponent>();
        // An emitter already on the entity is reused and not marked as added by the buff, so
        // RemoveBuff will stop its effects but leave the component in place.
        if (emitter != nullptr)
            emitter->SetEffectName(particleEffect.CStr());
        else if ((emitter = new (std::nothrow) KyParticleEmitterComponent()) != nullptr)
        {
            entity->AddComponent(emitter);
            emitter->SetEffectName(particleEffect.CStr());
            emitter->SetAddedByBuff(true);
            if (initialize)
                emitter->PostInitialize();
        }
    }
    ApplyBuffPalette(*this, *entity, true);
    // The rod is the last part, so leaving here still keeps the modifiers, particles and palette
    // applied.
    if (!lightningRod.IsValid())
        return;
    if (KyLightningRodComponent* rod = entity->GetComponent<KyLightningRodComponent>())
    {
        ConfigureBuffRod(*this, *rod, target);
        rod->Activate();
        return;
    }
    auto* rod = new (std::nothrow) KyLightningRodComponent();
    if (rod == nullptr)
        return;
    // The rod gets its data before it joins the entity, so it is never attached half set up.
    ConfigureBuffRod(*this, *rod, target);
    rod->SetAddedByBuff(true);
    entity->AddComponent(rod);
    if (initialize)
        rod->PostInitialize();
}

// Undoes ApplyBuff. The marks set there tell the components the buff added, which are removed,
// from the entity's own, which are only quietened.
void KyBuffTemplate::RemoveBuff(const KyEntityHandle& target) const
{
    KyEntity* entity = ResolveBuffTarget(target);
    if (entity == nullptr)
        return;
    ApplyBuffModifiers(*this, target, false);
    if (!particleEffect.IsEmpty())
    {
        // An entity may hold several emitters, so the one playing this buff's effect is looked up
        // by type name and then by effect name.
        for (KyComponentBase* component : entity->GetComponents())
        {
            if (component == nullptr || KyStringUtils::Compare(component->GetTypeName(), "particleemitter") != 0)
                continue;
            auto* emitter = static_cast<KyParticleEmitterComponent*>(component);
            if (KyStringUtils::Compare(emitter->GetEffectName().CStr(), particleEffect.CStr()) != 0)
                continue;
            if (emitter->IsAddedByBuff())
                entity->RemoveComponent(emitter);
            else
                emitter->RemoveAllEffects();
            // Stopping at the first match also matters for the loop itself, since RemoveComponent
            // may change the list being walked.
            break;
        }
    }
    RemoveBuffPaletteAndRod(*this, *entity, true);
}

// The result speaks only for the lightning rod: it is what Activate returned on a rod the entity
// already had. It is false for a buff without a rod or an entity without one, even though
// modifiers, particles and palette were applied.
bool KyBuffTemplate::ApplyBuffWithoutNewComponents(const KyEntityHandle& target, KyParticleEffect** effect) const
{
    KyEntity* entity = ResolveBuffTarget(target);
    if (entity == nullptr)
        return false;
    ApplyBuffModifiers(*this, target, true);
    if (!particleEffect.IsEmpty())
    {
        // The effect is started by message and needs no emitter component. The caller should keep
        // the returned pointer, since RemoveBuffWithoutNewComponents needs it to end the effect.
        // *effect is not written when the buff names no particle effect, so it should start out as
        // null.
        KyParticleEffect* started = KyParticleMessageDefs::AddEffect(
            target, target, particleEffect, "KyBuffTemplate::ApplyBuffWithoutNewComponents");
        if (effect != nullptr)
            *effect = started;
    }
    // This path skips the library check, so an unknown palette is passed on without a log entry.
    ApplyBuffPalette(*this, *entity, false);
    if (!lightningRod.IsValid())
        return false;
    KyLightningRodComponent* rod = entity->GetComponent<KyLightningRodComponent>();
    if (rod == nullptr)
        return false;
    ConfigureBuffRod(*this, *rod, target);
    return rod->Activate();
}

void KyBuffTemplate::RemoveBuffWithoutNewComponents(const KyEntityHandle& target, KyParticleEffect** effect) const
{
    KyEntity* entity = ResolveBuffTarget(target);
    if (entity == nullptr)
        return;
    ApplyBuffModifiers(*this, target, false);
    // Clearing the caller's pointer keeps a second call from removing the same effect twice.
    if (effect != nullptr && *effect != nullptr)
    {
        KyParticleMessageDefs::RemoveEffect(target, target, *effect);
        *effect = nullptr;
    }
    RemoveBuffPaletteAndRod(*this, *entity, false);
}
