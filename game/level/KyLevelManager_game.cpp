// The level manager of the running game: its collaborators taken from the
// game manager, the design data and the engine's singletons.
#include <new>

#include "engine/entity/KyEntityMgr.h"
#include "engine/media/KyAudioLibrary.h"
#include "engine/core/KySingleton.h"
#include "engine/media/KyVideoManager.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/ui/KyMenuManager.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/IKyGameFlow.h"
#include "game/level/KyLevelAudio.h"
#include "game/level/KyLevelManager.h"
#include "game/online/KyGameServices.h"

class KyAudioManager;  // the level audio takes the instance as it is

KyLevelManager* KyLevelManager::CreateForGame(IKyGameFlow& game, const KyLevelManagerSettings& settings,
                                              const IKyLevelEntityBuilder* entityBuilder)
{
    KyLevelManagerContext context;
    context.entityBuilder = entityBuilder;
    context.loadingScreen = game.GetLoadingScreen();
    context.preferences = game.GetPreferencesManager();
    context.layers = game.GetLayerManager();
    context.cameras = game.GetCameraManager();
    context.session = game.GetSessionManager();
    context.users = game.GetGameUserManager();
    context.entities = KyEntityMgr::PeekInstance();
    context.resources = KyResourceManager::PeekInstance();
    context.particles = game.GetParticleManager();
    context.postProcess = game.GetPostProcessManager();
    context.profileMonitor = game.GetProfileMonitor();
    context.menus = KyMenuManager::PeekInstance();
    context.videos = KyVideoManager::PeekInstance();
    context.achievements = KyGameServices::Get().m_achievementQueue;
    context.story = game.GetLevelStory();
    if (KyGameDesignData* design = game.GetDesignData())
    {
        context.levelLibrary = design->GetLevelLibrary();
        context.weatherLibrary = design->GetWeatherLibrary();
        context.hazardLibrary = design->GetHazardLibrary();
        context.destructibleLibrary = design->GetDestructibleLibrary();
        context.lifeformLibrary = design->GetLifeformLibrary();
    }
    auto* audio = new (std::nothrow)
        KyLevelAudio(KySingleton<KyAudioManager>::PeekInstance(), KyAudioLibrary::PeekInstance(), game.GetSoundTrackManager());
    context.levelAudio = audio;
    KyLevelManager* manager = new (std::nothrow) KyLevelManager(context, settings);
    if (manager == nullptr)
    {
        delete audio;
        return nullptr;
    }
    manager->m_ownedAudio = audio;
    return manager;
}
