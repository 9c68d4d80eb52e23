#include "game/objective/KyObjectiveServices.h"

#include "engine/anim/KyParticleManager.h"
#include "engine/anim/KyParticleUtil.h"
#include "engine/core/KyAABB.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/media/KyAudioLibrary.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/camera/KyCameraUtils.h"
#include "game/objective/KyObjectiveMessages.h"

namespace
{
KySoundPlayHandle ServicesPlaySound(const char* key) { return KyAudioUtils::PlaySound(key); }

void ServicesStopSound(const KySoundPlayHandle& handle) { KyAudioUtils::StopSoundHandle(handle); }

void ServicesPlayByName(const char* name) { KyAudioUtils::PlaySoundByName(name); }

void ServicesSpawnParticle(const char* name, float x, float y, float z)
{
    if (KyParticleManager* particles = KyParticleUtil::GetParticleManager())
        particles->SpawnEffect(name, x, y, int32_t(z), "KyGameObjectiveManager::PlayVictoryExplosion");
}

bool ServicesCameraView(float& cameraX, float& cameraY, float& minX, float& maxX, float& minY, float& maxY)
{
    KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
    if (camera == nullptr)
        return false;
    cameraX = camera->GetPositionX();
    cameraY = camera->GetPositionY();
    const Math::KyAABB view = camera->GetViewRect();
    minX = view.m_minX;
    maxX = view.m_maxX;
    minY = view.m_minY;
    maxY = view.m_maxY;
    return true;
}

KyObjectiveServices MakeDefaultServices()
{
    return KyObjectiveServices{&ServicesPlaySound, &ServicesStopSound, &ServicesPlayByName, &ServicesSpawnParticle,
                               &ServicesCameraView};
}

constexpr uint32_t kServicesMsgSpawnImmediate = KyHash::Compute("RequestSpawnEntityImmediate");
constexpr uint32_t kServicesMsgResetCompass = KyHash::Compute("ResetCompass");
}  // namespace

KyObjectiveServices& KyObjectiveServices::Get()
{
    static KyObjectiveServices services = MakeDefaultServices();
    return services;
}

void KyObjectiveServices::Reset() { Get() = MakeDefaultServices(); }

KyEntity* KyRequestSpawnEntityImmediateMessageDefs::Send(const char* templateName, float x, float y, float z)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return nullptr;
    MessageData data;
    data.templateName = templateName != nullptr ? templateName : "";
    data.x = x;
    data.y = y;
    data.z = z;
    KyEntityMessage message(kServicesMsgSpawnImmediate);
    message.SetArgument<MessageData*>(&data);
    entities->SendMsgToSubscribers(message);
    return data.created;
}

void KyResetCompassMessageDefs::Send(int32_t listIndex, int32_t entryIndex)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    MessageData data{listIndex, entryIndex};
    KyEntityMessage message(kServicesMsgResetCompass);
    message.SetArgument<const MessageData*>(&data);
    entities->SendMsgToSubscribers(message);
}

int32_t KyResetCompassMessageDefs::GetListIndex(const KyEntityMessage& message)
{
    const MessageData* data = message.GetArgument<const MessageData*>();
    return data != nullptr ? data->listIndex : -1;
}

int32_t KyResetCompassMessageDefs::GetEntryIndex(const KyEntityMessage& message)
{
    const MessageData* data = message.GetArgument<const MessageData*>();
    return data != nullptr ? data->entryIndex : -1;
}
