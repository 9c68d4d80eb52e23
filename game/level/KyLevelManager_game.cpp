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
#include "game/data/KyGlobalSettings.h"
#include "game/online/IKyGameFlow.h"
#include "game/level/KyLevelAudio.h"
#include "game/level/KyLevelManager.h"
#include "game/online/KyGameServices.h"

// Gathers what a level manager needs in the running game and builds one from it. The death penalty
// ranges are first read out of the design data's global record into a settings struct, which the
// caller passes on to the creation step. That step fills a context with pointers from the game,
// the engine's singletons and the design libraries. The level audio is the one object made on the
// way, and the new manager takes it over.
class KyAudioManager;  // the level audio takes the instance as it is

KyLevelManagerSettings KyLevelManager::GameSettings(IKyGameFlow& game)
{
    KyLevelManagerSettings settings;
    KyGameDesignData* design = game.GetDesignData();
    const KyGlobalSettings* global = design != nullptr ? design->GetGlobalSettings() : nullptr;
    // Without design data or its global record the settings go back with the values they were
    // constructed with.
    if (global == nullptr)
        return settings;
    // In the global record's order: a death's items, a death's currency, a
    // failed mission's items and currency (the last four only kept).
    const KyGlobalSettingsDefs::DeathPenalty& penalty = global->m_deathPenalty;
    const KyFromToRange<float>* ranges[4] = {&penalty.m_loseLootPercent, &penalty.m_loseCurrencyPercent,
                                             &penalty.m_failMissionLoseLootPercent,
                                             &penalty.m_failMissionLoseCurrencyPercent};
    for (int32_t i = 0; i < 4; ++i)
    {
        // Range i fills slots 2i and 2i + 1, so the currency range (i = 1) lands in
        // deathPenalty[2] and [3], the pair the currency penalty draws from.
        settings.deathPenalty[2 * i] = ranges[i]->m_from;
        settings.deathPenalty[2 * i + 1] = ranges[i]->m_to;
    }
    return settings;
}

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
    // Without design data the five library pointers keep the context's initial values.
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
        // No manager exists to take the audio over, so it is freed here; deleting a null pointer
        // does nothing.
        delete audio;
        return nullptr;
    }
    // From here on the manager holds the audio as its own, beside the plain pointer in its
    // context.
    manager->m_ownedAudio = audio;
    return manager;
}
