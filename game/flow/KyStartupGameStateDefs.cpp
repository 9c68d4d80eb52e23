#include "game/flow/KyStartupGameStateDefs.h"

#include <new>

#include "engine/anim/KyParticleXMLParser.h"
#include "engine/core/KyAssert.h"
#include "engine/core/KyLog.h"
#include "engine/input/KyRumbleXMLParser.h"
#include "engine/media/KyAudioLibrary.h"
#include "engine/media/KySoundTrackManager.h"
#include "engine/render/KyScreenFontLibraryXMLParser.h"
#include "engine/render/KyScreenFontMgr.h"
#include "game/flow/KyGameManager.h"

namespace KyStartupGameStateDefs
{
namespace
{
// Queues a job on the default queue; logs and answers false when it cannot.
bool Queue(KyAsyncResourceCreator::ResourceCreator* job, const char* name)
{
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::GetInstance();
    if (creator->QueueTask(creator->GetDefaultQueue(), job, name))
        return true;
    KyLog(kLogError, g_logChannelStartup, "KyStartupGameStateDefs::Queue", "failed to queue the load of '%s'", name);
    return false;
}
}  // namespace

void LoadScreenFontLibrary::Create(const char* name) { m_loaded = KyScreenFontLibraryXMLParser::Load(name); }

void LoadScreenFontLibrary::OnCreated(const char* name)
{
    if (m_loaded)
        KyLog(kLogStatus, g_logChannelStartup, "KyStartupGameStateDefs::LoadScreenFontLibrary",
              "screen font library '%s' loaded", name);
}

void CreateFont::Create(const char* name)
{
    KyScreenFontMgr* fonts = KyScreenFontMgr::PeekInstance();
    m_index = fonts != nullptr ? fonts->AddFont(name, false) : -1;
}

void CreateFont::OnCreated(const char* name)
{
    KyScreenFontMgr* fonts = KyScreenFontMgr::PeekInstance();
    if (m_index < 0 || fonts == nullptr || !fonts->FinalizeFont(name))
    {
        KyLog(kLogError, g_logChannelStartup, "KyStartupGameStateDefs::CreateFont", "screen font '%s' not loaded",
              name);
        return;
    }
    KyLog(kLogStatus, g_logChannelStartup, "KyStartupGameStateDefs::CreateFont", "screen font '%s' loaded (index %d)",
          name, m_index);
}

bool QueueScreenFontLoads()
{
    KY_ASSERT_GAME_THREAD();
    // The registry must exist before a worker thread reaches it.
    KyScreenFontMgr::GetInstance();
    return Queue(new (std::nothrow) LoadScreenFontLibrary(), kScreenFontLibraryFile) &&
           Queue(new (std::nothrow) CreateFont(), kGameFont) && Queue(new (std::nothrow) CreateFont(), kDebugFont);
}

void LoadHighLevelSounds::Create(const char* name) { KyAudioLibrary::GetInstance()->LoadHighLevelSounds(name); }

void LoadGlobalAudio::Create(const char* name) { KyAudioLibrary::GetInstance()->LoadFromFile(name); }

void LoadSoundBanks::Create(const char* name) { KyAudioLibrary::GetInstance()->LoadBanks(name); }

void LoadRumbleEffects::Create(const char* name) { KyRumbleXMLParser::LoadRumbleEffects(name); }

void LoadSoundTrackManager::Create(const char*) {}

void LoadSoundTrackManager::OnCreated(const char* name)
{
    KyGameManager* game = KyGameManager::PeekInstance();
    KySoundTrackManager* soundtracks = game != nullptr ? game->GetSoundTrackManager() : nullptr;
    if (soundtracks != nullptr)
        soundtracks->Load(name);
}

bool QueueAudioLibraryLoads()
{
    KY_ASSERT_GAME_THREAD();
    return Queue(new (std::nothrow) LoadHighLevelSounds(), kHighLevelSoundsFile) &&
           Queue(new (std::nothrow) LoadGlobalAudio(), kGlobalAudioFile) &&
           Queue(new (std::nothrow) LoadSoundBanks(), kSoundBanksFile);
}

void LoadParticles::Create(const char* name) { KyParticleXMLParser::LoadTemplates(m_resources, m_manager, name); }

bool QueueParticlesLoad(KyResourceManager* resources, KyParticleManager* manager, const char* fileName)
{
    KY_ASSERT_GAME_THREAD();
    return Queue(new (std::nothrow) LoadParticles(resources, manager), fileName);
}

bool QueueRumbleEffectsLoad()
{
    KY_ASSERT_GAME_THREAD();
    return Queue(new (std::nothrow) LoadRumbleEffects(), KyRumbleXMLParser::kRumbleFile);
}

bool QueueSoundTrackLoad()
{
    KY_ASSERT_GAME_THREAD();
    return Queue(new (std::nothrow) LoadSoundTrackManager(), kSoundTrackFile);
}
}  // namespace KyStartupGameStateDefs
