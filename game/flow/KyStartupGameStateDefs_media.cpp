/*
 * Queues the start-up loads of audio, rumble and music on the default queue. The game thread calls
 * the public functions, which pass each new job and its file name to one helper that logs a
 * refusal. Audio and rumble jobs work in Create on the worker, the soundtrack job in OnCreated,
 * and it has to be queued after the audio jobs.
 */
#include "game/flow/KyStartupGameStateDefs_media.h"

#include <new>

#include "engine/core/KyAssert.h"
#include "engine/core/KyLog.h"
#include "engine/input/KyRumbleXMLParser.h"
#include "engine/media/KyAudioLibrary.h"
#include "engine/media/KySoundTrackManager.h"
#include "game/flow/KyGameManager.h"

namespace KyStartupGameStateDefs
{
void LoadHighLevelSounds::Create(const char* name) { KyAudioLibrary::GetInstance()->LoadHighLevelSounds(name); }

void LoadGlobalAudio::Create(const char* name) { KyAudioLibrary::GetInstance()->LoadFromFile(name); }

void LoadSoundBanks::Create(const char* name) { KyAudioLibrary::GetInstance()->LoadBanks(name); }

void LoadRumbleEffects::Create(const char* name) { KyRumbleXMLParser::LoadRumbleEffects(name); }

// Empty on purpose: the worker has nothing to do, and the job's place in the queue is what delays
// OnCreated.
void LoadSoundTrackManager::Create(const char*) {}

void LoadSoundTrackManager::OnCreated(const char* name)
{
    KyGameManager* game = KyGameManager::PeekInstance();
    // Either the game manager or its soundtrack manager may be null; both cases end in the one
    // test below.
    KySoundTrackManager* soundtracks = game != nullptr ? game->GetSoundTrackManager() : nullptr;
    if (soundtracks != nullptr)
        soundtracks->Load(name);
}

namespace
{
bool Queue(KyAsyncResourceCreator::ResourceCreator* job, const char* name)
{
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::GetInstance();
    if (creator->QueueTask(creator->GetDefaultQueue(), job, name))
        return true;
    KyLog(kLogError, g_logChannelStartup, "KyStartupGameStateDefs::Queue", "failed to queue the load of '%s'", name);
    return false;
}
}  // namespace

bool QueueAudioLibraryLoads()
{
    KY_ASSERT_GAME_THREAD();
    // The && chain keeps the order and stops at the first refusal, so later jobs are not even
    // created.
    return Queue(new (std::nothrow) LoadHighLevelSounds(), kHighLevelSoundsFile) &&
           Queue(new (std::nothrow) LoadGlobalAudio(), kGlobalAudioFile) &&
           Queue(new (std::nothrow) LoadSoundBanks(), kSoundBanksFile);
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
