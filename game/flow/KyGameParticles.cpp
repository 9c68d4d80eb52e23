#include "game/flow/KyGameParticles.h"

#include <cstdlib>

#include "engine/anim/KyParticleManager.h"
#include "engine/anim/KyParticleSpriteClip.h"
#include "engine/anim/KyParticleUtil.h"
#include "engine/anim/KyParticleXMLParser.h"
#include "engine/core/KyAssert.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "game/data/KyDesignFile.h"
#include "game/flow/KyStartupGameStateDefs.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/camera/KyGameCameraManager.h"

namespace
{
constexpr KyHash kMsgGetNestedClipWorldPos("GetNestedClipWorldPos");
// Clip nodes alive beside a full particle pool: shots' graphics, impacts,
// damage numbers.
constexpr size_t kOtherClipNodes = 512;
}  // namespace

KyGameParticles::KyGameParticles(KyLayerManager* layers, KyResourceManager* resources)
{
    KY_ASSERT_GAME_THREAD();
    KyEngine* engine = KyEngine::GetInstance();
    m_factory = new KyParticleSpriteClipFactory(engine != nullptr ? engine->GetRenderer() : nullptr);
    KyParticleUtil::SetClipFactory(m_factory);
    KyParticleUtil::SetEntityResolver(&KyGameParticles::ResolveEntity);
    KyParticleUtil::SetNestedClipLocator(&KyGameParticles::LocateNestedClip);
    KyParticleXMLParser::SetDocumentLoader(&KyGameParticles::LoadDocument);
    KyParticleXMLParser::Delegates delegates;
    delegates.m_context = this;
    delegates.m_defaultLayer = &KyGameParticles::DefaultLayer;
    delegates.m_layerFromString = &KyGameParticles::LayerFromString;
    delegates.m_zOrderOffsetFromString = &KyGameParticles::ZOrderOffsetFromString;
    KyParticleXMLParser::SetDelegates(delegates);

    m_manager = new KyParticleManager(layers);
    // A full pool of particles draws a clip node each, beside the shots'
    // graphics and damage numbers: their memory is kept from the start, so
    // that the first burst of gore that fills the pool allocates nothing.
    KyMovieClipObject::ReserveInstanceNodes(KyParticleManager::kParticlePoolSize + kOtherClipNodes);
    KyParticleUtil::SetParticleManager(m_manager);

    KyStartupGameStateDefs::QueueParticlesLoad(resources, m_manager, kTemplateFile);
}

KyGameParticles::~KyGameParticles()
{
    KY_ASSERT_GAME_THREAD();
    // The template load writes into the manager: it may not outlive it.
    if (KyAsyncResourceCreator* creator = KyAsyncResourceCreator::PeekInstance())
        creator->WaitUntilIdle();
    KyParticleUtil::SetParticleManager(nullptr);
    delete m_manager;  // hands every clip back to the factory
    m_manager = nullptr;
    KyParticleXMLParser::SetDelegates(KyParticleXMLParser::Delegates());
    KyParticleXMLParser::SetDocumentLoader(nullptr);
    KyParticleUtil::SetNestedClipLocator(nullptr);
    KyParticleUtil::SetEntityResolver(nullptr);
    KyParticleUtil::SetClipFactory(nullptr);
    delete m_factory;
    m_factory = nullptr;
}

void KyGameParticles::Tick(const KyGameCameraManager* cameras, float dt, bool paused)
{
    m_factory->DropUnloaded();  // a level's files go between two ticks
    m_manager->UpdateAll(cameras != nullptr ? cameras->GetCamera(0) : nullptr, dt, paused);
}

KyDisplayNodeObject* KyGameParticles::ResolveEntity(uint32_t entityId)
{
    // A destroyed entity no longer leads its effects: they stay where they were.
    const KyEntityHandle handle = KyEntityHandle::FromIndex(int32_t(entityId));
    return handle.IsValid() ? handle.Get() : nullptr;
}

void KyGameParticles::SpawnEffectAt(const char* name, float x, float y, int32_t depth, const char* caller)
{
    if (m_manager != nullptr)
        m_manager->SpawnEffect(name, x, y, depth, caller);
}

bool KyGameParticles::LocateNestedClip(uint32_t entityId, const char* clipName, Math::KyVector3& answer)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return false;
    KyEntityMessage message(kMsgGetNestedClipWorldPos);
    message.SetArgument(KyStringFixed<64>(clipName != nullptr ? clipName : ""));
    message.SetResult(&answer);
    return entities->SendMsg(KyEntityHandle::FromIndex(int32_t(entityId)), message) == kMsgResultHandled;
}

bool KyGameParticles::LoadDocument(KyResourceManager* resources, const char* fileName, tinyxml2::XMLDocument& document)
{
    return resources != nullptr && KyDesignFile::Load(*resources, fileName, document) == KyDesignFile::Result::kOk;
}

int32_t KyGameParticles::DefaultLayer(void*) { return 1; }

int32_t KyGameParticles::LayerFromString(void*, const char* text)
{
    return text != nullptr ? int32_t(std::strtoul(text, nullptr, 10)) : 0;
}

int32_t KyGameParticles::ZOrderOffsetFromString(void*, const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return 0;
    return int32_t(std::strtol(text, nullptr, 10));
}
