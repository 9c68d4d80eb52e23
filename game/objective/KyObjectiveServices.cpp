/*
 * Provides the default functions behind the objectives' sound, particle and camera calls. Get
 * hands out one shared table by mutable reference, built on first use, so replacing a pointer in
 * it affects every later call through the table until Reset.
 */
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
#include "game/online/KyObjectiveMessages.h"

namespace
{
KySoundPlayHandle ServicesPlaySound(const char* key) { return KyAudioUtils::PlaySound(key); }

void ServicesStopSound(const KySoundPlayHandle& handle) { KyAudioUtils::StopSoundHandle(handle); }

void ServicesPlayByName(const char* name) { KyAudioUtils::PlaySoundByName(name); }

void ServicesSpawnParticle(const char* name, float x, float y, float z)
{
    // Without a particle manager the effect is silently dropped. The cast cuts z toward zero, so
    // 2.9 becomes 2.
    if (KyParticleManager* particles = KyParticleUtil::GetParticleManager())
        particles->SpawnEffect(name, x, y, int32_t(z), "KyGameObjectiveManager::PlayVictoryExplosion");
}

bool ServicesCameraView(float& cameraX, float& cameraY, float& minX, float& maxX, float& minY, float& maxY)
{
    // Without an active camera the six outputs stay untouched, so callers must check the result
    // first.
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
    // Filled by position: the order must match the field order in the struct.
    return KyObjectiveServices{&ServicesPlaySound, &ServicesStopSound, &ServicesPlayByName, &ServicesSpawnParticle,
                               &ServicesCameraView};
}
}  // namespace

KyObjectiveServices& KyObjectiveServices::Get()
{
    static KyObjectiveServices services = MakeDefaultServices();
    return services;
}

// Assigns into the existing table, so references obtained earlier from Get stay valid and see the
// defaults again.
void KyObjectiveServices::Reset() { Get() = MakeDefaultServices(); }
