/*
 * Hides an entity from normal drawing while foreground blur is on, so that it shows only when it
 * is drawn for the blur. InstallOn connects the post-process manager to this code through an
 * adapter, which resolves handles, attaches the component to entities and marks when a blur draw
 * is under way. The manager's on/off changes are broadcast as a message that each subscribed
 * component stores in m_enabled. Each Tick enters the owner with the manager, and PreRender and
 * PostRender work as a pair around the entity's drawing.
 */
#include "game/level/KyForegroundBlurComponent.h"

#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyGamePostProcessManager.h"
#include "engine/render/KyRenderContext.h"
#include "game/online/IKyGameFlow.h"

namespace
{
constexpr uint32_t kMsgSetForegroundBlurEnabled = KyHash::Compute("SetForegroundBlurEnabled");

KyEntity* AsEntity(KyDisplayNodeObject* node) { return KyDynamicCast<KyEntity>(node); }

// The entity side of the post-process manager's foreground blur.
class ForegroundBlurEntities final : public KyGamePostProcessManager::ForegroundBlurEntities
{
public:
    KyDisplayNodeObject* Resolve(uint32_t handleId) override
    {
        KyEntity* entity = KyEntityHandle(int32_t(handleId), KyEntityHandle::kNoNetworkId).Get();
        // An entity destroyed this frame keeps its slot until released; it is not drawn.
        return entity != nullptr && entity->IsAlive() ? entity : nullptr;
    }

    // The mark is kept on the component, where PreRender reads it, so it has to be set before the
    // blur draw and cleared after it. False means the node is no entity or has no blur component.
    bool SetDrawingForBlur(KyDisplayNodeObject* node, bool drawing) override
    {
        KyEntity* entity = AsEntity(node);
        KyForegroundBlurComponent* component =
            entity != nullptr ? entity->GetComponent<KyForegroundBlurComponent>() : nullptr;
        if (component == nullptr)
            return false;
        component->SetDrawingForBlur(drawing);
        return true;
    }

    bool AttachComponent(KyGamePostProcessManager& manager, KyDisplayNodeObject* node, bool enabled) override
    {
        KyEntity* entity = AsEntity(node);
        if (entity == nullptr)
            return false;
        KyComponentBase* created = KyComponentFactory::CreateComponent(KyForegroundBlurComponent::kTypeName);
        KyForegroundBlurComponent* component = KyDynamicCast<KyForegroundBlurComponent>(created);
        // The cast yields null both when creation failed and when another type came back; deleting
        // created covers both, since deleting null does nothing.
        if (component == nullptr)
        {
            delete created;
            return false;
        }
        // The manager is set before PostInitialize, which then skips its own lookup, and the
        // component joins the entity first because PostInitialize subscribes with m_owner.
        component->SetPostProcessManager(&manager);
        component->SetEnabled(enabled);
        entity->AddComponent(component);
        component->PostInitialize();
        return true;
    }
};

// Has no state of its own and lives as long as the program, so one instance can serve every
// manager passed to InstallOn.
ForegroundBlurEntities g_foregroundBlurEntities;

void BroadcastBlurEnabled(void*, bool enabled)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    KyEntityMessage message(kMsgSetForegroundBlurEnabled);
    message.SetArgument(enabled);
    entities->SendMsgToSubscribers(message);
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyForegroundBlurComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyForegroundBlurComponent::Create() { return new (std::nothrow) KyForegroundBlurComponent(); }

KyComponentBase* KyForegroundBlurComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyForegroundBlurComponent::InstallOn(KyGamePostProcessManager& manager)
{
    manager.SetForegroundBlurEntities(&g_foregroundBlurEntities);
    manager.SetBlurEnabledListener(&BroadcastBlurEnabled, nullptr);
}

// The element is ignored and the result is still true, so an entry in level data causes a logged
// error rather than a failed load.
bool KyForegroundBlurComponent::ReadXml(const tinyxml2::XMLElement*)
{
    KyLog(kLogError, g_logChannelDefault, "KyForegroundBlurComponent::FromXml",
          "Component %s is not expected to be serialized from xml", kTypeName);
    return true;
}

void KyForegroundBlurComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(m_owner, kMsgSetForegroundBlurEnabled);
    // Reached without a manager when the component was not made by AttachComponent; if there is no
    // game flow either, Tick simply does nothing.
    if (m_postProcess == nullptr)
        if (IKyGameFlow* game = IKyGameFlow::Peek())
            m_postProcess = game->GetPostProcessManager();
}

// The owner is entered whether or not blur is enabled; m_enabled only affects drawing.
void KyForegroundBlurComponent::Tick(float)
{
    if (m_postProcess != nullptr)
        m_postProcess->AddForegroundBlurEntity(m_owner);
}

int32_t KyForegroundBlurComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() == kMsgSetForegroundBlurEnabled)
    {
        m_enabled = message.GetArgument<bool>();
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

void KyForegroundBlurComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && !m_owner.IsNull())
        entities->UnSubscribeToMsg(m_owner, kMsgSetForegroundBlurEnabled);
    KyComponentBase::RemoveEntity();
}

void KyForegroundBlurComponent::PreRender(KyRenderer*, KyRenderContext* context)
{
    // Cleared first so that an early return cannot leave a mark from the previous draw and make
    // PostRender pop a transform that was not pushed.
    m_pushedColor = false;
    if (!m_enabled || m_drawingForBlur || context == nullptr)
        return;
    KyColorTransform hidden;
    // An alpha factor of 0 makes the entity invisible without skipping its draw. During the blur
    // draw m_drawingForBlur is set, so this point is not reached and the entity keeps its colours.
    hidden.m_multiply[3] = 0.0f;
    m_pushedColor = context->PushColorTransform(hidden, false);
}

// Popping depends on what PreRender actually pushed, not on m_enabled, so a message that flips the
// flag between the two calls cannot unbalance the colour stack.
void KyForegroundBlurComponent::PostRender(KyRenderer*, KyRenderContext* context)
{
    if (m_pushedColor && context != nullptr)
        context->PopColorTransform();
    m_pushedColor = false;
}
