/*
 * Builds status effect entities from library templates and answers questions about those
 * templates. A spawn message looks up the named template, SpawnStatusEffect puts the entity
 * together, and the affected character's container takes it over through the attach message. The
 * refresh and deflect messages read templates without building anything. All three depend on
 * m_library, which PostInitialize looks up and RemoveEntity drops, and give no match without it.
 */
#include "game/actors/KyStatusEffectLibraryComponent.h"

#include <new>

#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyStatusEffectComponent.h"
#include "game/actors/KyStatusEffectMessage.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyStatusEffectLibrary.h"
#include "game/components/KyGraphicComponent.h"
#include "game/actors/KyLightningRodComponent.h"

KY_DEFINE_TYPE_RECORD(KyStatusEffectLibraryComponent, KyComponentBase::GetStaticType())

namespace
{
constexpr uint32_t kSelMsgSpawn = KyHash::Compute("StatusEffectSpawnStatusEffect");
constexpr uint32_t kSelMsgAllowRefresh = KyHash::Compute("QueryStatusAllowRefresh");
constexpr uint32_t kSelMsgPrune = KyHash::Compute("PruneStatusListForDeflectHit");
constexpr uint32_t kSelMessages[] = {kSelMsgSpawn, kSelMsgAllowRefresh, kSelMsgPrune};
}  // namespace

KyStatusEffectLibraryComponent::~KyStatusEffectLibraryComponent() = default;

KyComponentBase* KyStatusEffectLibraryComponent::Create() { return new (std::nothrow) KyStatusEffectLibraryComponent(); }

// Copies nothing beyond the base: m_library is not carried over, and PostInitialize looks it up
// for the clone.
KyComponentBase* KyStatusEffectLibraryComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyStatusEffectLibraryComponent::PostInitialize()
{
    if (m_library == nullptr)
        if (KyGameDesignData* design = KyGameDesignData::PeekInstance())
            m_library = design->GetStatusEffectLibrary();
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        for (uint32_t id : kSelMessages)
            entities->SubscribeToMsg(m_owner, id);
        m_subscribed = true;
    }
}

void KyStatusEffectLibraryComponent::RemoveEntity()
{
    m_library = nullptr;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
        for (uint32_t id : kSelMessages)
            entities->UnSubscribeToMsg(m_owner, id);
    m_subscribed = false;
    KyComponentBase::RemoveEntity();
}

// The order matters: components get their data and are added first, then InitializeComponents
// starts them, then the frame is chosen, and only a finished entity is offered to the host.
void KyStatusEffectLibraryComponent::SpawnStatusEffect(const KyStatusEffectMessage::tSpawnInfo& info,
                                                       const KyStatusEffectTemplate& effect)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    auto* entity = new (std::nothrow) KyEntity();
    // Covers both failures in one place; deleting a null pointer does nothing.
    if (entities == nullptr || entity == nullptr)
    {
        delete entity;
        return;
    }
    auto* graphic = new (std::nothrow) KyGraphicComponent();
    auto* status = new (std::nothrow) KyStatusEffectComponent();
    if (graphic != nullptr)
    {
        graphic->SetGraphicName(effect.graphic.CStr());
        entity->AddComponent(graphic);
    }
    if (status != nullptr)
    {
        status->Setup(info.host, info.source, info.attackName, info.lifesteal, info.replenishLife, effect);
        entity->AddComponent(status);
    }
    if (effect.lightningRod.IsValid())
        if (auto* rod = new (std::nothrow) KyLightningRodComponent())
        {
            rod->SetLightningRodData(effect.lightningRod);
            rod->SetHandles(info.host, info.source);
            rod->SetWeaponId(info.attackName);
            rod->SetStatusHash(KyHash(effect.name.CStr()));
            entity->AddComponent(rod);
        }
    entity->SetDepth(effect.zOffset);
    entity->InitializeComponents();
    const KyHash classification = KyStatusEffectMessage::QueryClassification(info.host);
    // The container answers with the hash of its classification, and the overrides are keyed by
    // such hashes. A host whose classification has no override gets the default label; an empty
    // label leaves the clip untouched.
    const auto found = effect.frame.overrides.find(classification.GetValue());
    const KyStringFixed<64>& label = found != effect.frame.overrides.end() ? found->second : effect.frame.defaultText;
    if (graphic != nullptr && !label.IsEmpty())
        if (KyMovieClipObject* clip = graphic->GetClip())
        {
            clip->GotoAndStopLabel(label.CStr(), false);
            // The effect keeps its own colours: a tint of the affected
            // character does not colour it.
            clip->SetLinkFlags(KyDisplayNodeObject::kLinkAbsoluteColor, true);
        }
    // Once attached, the entity is listed by the host's container, which runs its updates. An
    // entity that is not taken would have nothing to update or end it, so it is destroyed at once.
    if (!KyStatusEffectMessage::AttachStatusEffect(info.host, entity->GetHandle()))
        entity->Destroy();
}

int32_t KyStatusEffectLibraryComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kSelMsgSpawn:
    {
        const auto* info = message.GetPointerArgument<KyStatusEffectMessage::tSpawnInfo>();
        // A missing host, name or library gives no match before anything is built, as does an
        // unknown template below.
        if (info == nullptr || info->host.IsNull() || info->effectName.IsEmpty() || m_library == nullptr)
            return kMsgResultNoMatch;
        KyStatusEffectTemplate effect;
        if (!m_library->FindTemplate(info->effectName.CStr(), effect))
            return kMsgResultNoMatch;
        SpawnStatusEffect(*info, effect);
        return kMsgResultHandled;
    }
    case kSelMsgAllowRefresh:
    {
        const KyStringFixed<64>* name = message.GetPointerArgument<KyStringFixed<64>>();
        if (name == nullptr || name->IsEmpty() || m_library == nullptr)
            return kMsgResultNoMatch;
        KyStatusEffectTemplate effect;
        // A name without a template counts as not refreshable. The result is written only for a
        // yes; a no is told by the return code alone.
        if (!m_library->FindTemplate(name->CStr(), effect) || !effect.allowRefresh)
            return kMsgResultNoMatch;
        message.SetResult(true);
        return kMsgResultHandled;
    }
    case kSelMsgPrune:
    {
        const KyApplyStatusEffectList* in = message.GetPointerArgument<KyApplyStatusEffectList>();
        KyApplyStatusEffectList* out = message.GetResult<KyApplyStatusEffectList*>();
        if (in == nullptr || out == nullptr || m_library == nullptr)
            return kMsgResultNoMatch;
        // Starts from an empty output, so in and out must be two different lists: clearing a
        // shared one would leave nothing to read.
        out->clear();
        KyStatusEffectTemplate effect;
        // Keeps the entries whose template has applyOnDeflect, in their order. The lookup comes
        // first in the condition because effect is reused and could otherwise still hold the
        // previous entry's template.
        for (const KyApplyStatusEffect& entry : *in)
            if (m_library->FindTemplate(entry.type.CStr(), effect) && effect.applyOnDeflect)
                out->push_back(entry);
        return kMsgResultHandled;
    }
    default:
        return KyComponentBase::HandleMessage(message);
    }
}
