/*
 * Drives the game's screen layers through creation, ticking and drawing. Initialize must run
 * first, since it creates the layers, copies their camera slots from a fixed table and installs
 * the tick hooks. After that TickLayers hands out cameras and steps the layers, and Render draws
 * them in index order with the post-process brackets around the world layers. Two separate
 * counters change ticking: the suspend count skips the world layers, while the serial-section
 * count only turns their parallel ticking off.
 */
#include "game/components/KyGameLayerManager.h"
#include "game/components/KyGameLayerNames.h"
#include "game/components/KyGameLayerHold.h"

#include <cstring>

#include "engine/core/KyAssert.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "engine/render/KyGamePostProcessManager.h"
#include "engine/render/KyLayer.h"
#include "engine/render/KyPostProcessManager.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyRenderer.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/components/IKyLayerCameras.h"
#include "game/online/KyGameUserManagerBase.h"

namespace
{
constexpr uint32_t kMsgInformPreRenderLayers = KyHash::Compute("InformPreRenderLayers");

// One row of the layer table. The row's place is the layer's index, so the order of rows must
// match the kLayer constants: "layerhud" stands at place 3, which is kLayerHud.
struct LayerDefinition
{
    const char* m_name;
    int32_t m_cameraSlot;
};

constexpr LayerDefinition kLayers[KyGameLayerManager::kLayerCount] = {
    {"layerbelowdefault", 0}, {"layerdefault", 0}, {"layerabovedefault", 0}, {"layerhud", 2},
    {"layermenu", -1},        {"layerloadingscreen", -1}, {"layerdebugoverlay", -1},
};
}  // namespace

// Until Initialize has run, every layer reads as having no gameplay camera.
KyGameLayerManager::KyGameLayerManager(KyGameUserManagerBase* users) : m_users(users)
{
    for (int32_t& slot : m_cameraSlots)
        slot = -1;
}

// The hooks carry this manager as their user data, so they are taken off here; a layer that
// outlived the manager would otherwise call back through a dangling pointer. Function and user
// data match what Initialize added.
KyGameLayerManager::~KyGameLayerManager()
{
    for (uint32_t i = 0; i < m_layerCount; ++i)
    {
        m_layers[i]->RemovePreTickHook(&KyGameLayerManager::OnWorldTickBegin, this);
        m_layers[i]->RemovePostTickHook(&KyGameLayerManager::OnWorldTickEnd, this);
    }
}

void KyGameLayerManager::Initialize()
{
    CreateLayers(kLayerCount);
    for (int32_t i = 0; i < kLayerCount; ++i)
    {
        m_cameraSlots[i] = kLayers[i].m_cameraSlot;
        KyLayer* layer = GetLayer(i);
        // A serial section may already be open when the layers are made; the world layers then
        // start serial, and the outermost EndSerialSection turns their parallel ticking on.
        layer->SetParallelTick(i < kWorldLayerCount && m_serialSections == 0);
        layer->AddPreTickHook(&KyGameLayerManager::OnWorldTickBegin, this);
        layer->AddPostTickHook(&KyGameLayerManager::OnWorldTickEnd, this);
    }
    GetLayer(kLayerDefault)->SetMultipassCapacity(kMultipassSlots);
}

// Gives a valid layer index for any input, so callers can index with the result unchecked. The
// price is that a misspelt name can't be told from "layerdefault": both give 1.
int32_t KyGameLayerManager::ParseLayerName(const char* name)
{
    if (name == nullptr)
        return kLayerDefault;
    for (int32_t i = 0; i < kLayerCount; ++i)
    {
        if (std::strcmp(name, kLayers[i].m_name) == 0)
            return i;
    }
    if (std::strcmp(name, "firstpostprocesslayer") == 0)
        return kLayerBelowDefault;
    if (std::strcmp(name, "lastpostprocesslayer") == 0)
        return kLayerAboveDefault;
    return kLayerDefault;
}

int32_t KyGameLayerManager::GetLayerCameraSlot(int32_t index) const
{
    if (index < 0 || index >= kLayerCount)
        return -1;
    return m_cameraSlots[index];
}

void KyGameLayerManager::TickLayers(const IKyLayerCameras* cameras, float dt)
{
    KY_ASSERT_GAME_THREAD();
    if (cameras == nullptr)
        return;
    for (uint32_t i = 0; i < m_layerCount; ++i)
    {
        KyLayer* layer = m_layers[i].Get();
        // The camera is set before the hold is tested, so a held world layer still follows its
        // camera when it is rendered. With one hold, layers 0 to 2 get cameras but don't tick,
        // while the HUD, menu, loading-screen and debug layers go on ticking.
        layer->SetCamera(cameras->GetCamera(m_cameraSlots[i]));
        if (m_suspendCount > 0 && int32_t(i) < kWorldLayerCount)
            continue;
        layer->Tick(dt);
    }
}

void KyGameLayerManager::BeginSerialSection()
{
    // Only the step from 0 to 1 changes the layers; a nested Begin just raises the count.
    if (m_serialSections++ != 0)
        return;
    for (uint32_t i = 0; i < m_layerCount; ++i)
        m_layers[i]->SetParallelTick(false);
}

void KyGameLayerManager::EndSerialSection()
{
    // An End without its Begin changes nothing.
    KY_ASSERT(m_serialSections > 0);
    // With two sections open, the first End takes the count to 1 and returns, and the second
    // reaches 0 and goes on to the loop.
    if (m_serialSections <= 0 || --m_serialSections != 0)
        return;
    // Only the world layers get parallel ticking back, because Initialize never gave it to the
    // others.
    for (uint32_t i = 0; i < m_layerCount && int32_t(i) < kWorldLayerCount; ++i)
        m_layers[i]->SetParallelTick(true);
}

// Raises the manager's and the user manager's world-tick counts and marks the entity manager as
// being inside a world tick. OnWorldTickEnd undoes each of these, so the two hooks must stay a
// matched pair.
void KyGameLayerManager::OnWorldTickBegin(void* self)
{
    KyGameLayerManager* manager = static_cast<KyGameLayerManager*>(self);
    manager->m_worldTickDepth.fetch_add(1);
    if (manager->m_users != nullptr)
        ++manager->m_users->m_worldTickCount;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SetInWorldTick(true);
}

void KyGameLayerManager::OnWorldTickEnd(void* self)
{
    KyGameLayerManager* manager = static_cast<KyGameLayerManager*>(self);
    manager->m_worldTickDepth.fetch_sub(1);
    if (manager->m_users != nullptr)
        --manager->m_users->m_worldTickCount;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SetInWorldTick(false);
}

void KyGameLayerManager::Render(KyRenderer* renderer)
{
    KyRenderContext* context = renderer != nullptr ? renderer->GetRenderContext() : nullptr;
    if (context == nullptr || !m_root)
        return;
    KyPostProcessManager* chain = renderer->GetPostProcessManager();
    // The push may decline, so its result is kept and the pop at the end runs only for a push that
    // took place.
    const bool pushedRoot = context->PushColorTransform(m_root->GetColorTransform(), false);
    OnLayersBegin(renderer, context);
    // Each layer applies its own colour when it renders (as in the base).
    for (uint32_t i = 0; i < m_layerCount; ++i)
    {
        // The chain opens before the blurred layer, and the blurred layer closes right after layer
        // 0, so it lies wholly inside the chain.
        if (i == uint32_t(kLayerBelowDefault))
        {
            if (chain != nullptr)
                chain->BeginLayers(renderer);
            if (m_postProcess != nullptr)
                m_postProcess->BeginBlurredLayer(renderer);
        }
        PreRenderLayer(int32_t(i));
        m_layers[i]->Render(renderer, context);
        PostRenderLayer(int32_t(i));
        if (i == uint32_t(kLayerBelowDefault) && m_postProcess != nullptr)
            m_postProcess->EndBlurredLayer(renderer);
        // Runs after layer 2, the last world layer, so layers 3 to 6 are drawn outside the chain.
        // EndLayers is called only when the chain reports that it has begun.
        if (i == uint32_t(kWorldLayerCount - 1) && chain != nullptr && chain->HasBegun())
            chain->EndLayers(renderer);
    }
    if (pushedRoot)
        context->PopColorTransform();
}

void KyGameLayerManager::OnLayersBegin(KyRenderer* renderer, KyRenderContext* context)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    KyEntityMessage message(kMsgInformPreRenderLayers);
    // The message's result slot is used here to carry the render context to the subscribers,
    // beside the renderer in the argument slot.
    message.SetArgument(renderer);
    message.SetResult(context);
    entities->SendMsgToSubscribers(message);
}

namespace KyGameLayerHold
{
void Suspend(KyGameLayerManager* layers)
{
    if (layers != nullptr)
        layers->Suspend();
}

void Resume(KyGameLayerManager* layers)
{
    if (layers != nullptr)
        layers->Resume();
}

// A missing manager counts as not suspended.
bool IsSuspended(const KyGameLayerManager* layers) { return layers != nullptr && layers->IsSuspended(); }
}  // namespace KyGameLayerHold

int32_t KyGameLayerNames::Parse(const char* name) { return KyGameLayerManager::ParseLayerName(name); }
