#pragma once

#include "engine/resource/KyAsyncResourceCreator.h"

// The start-up loads of sound, force feedback and music: the three audio
// library files, one after another on one worker (the banks and sounds of the
// first two are what the sound banks and the music playlists name), the rumble
// effects, and the soundtrack file once the audio library is in place.
//
// Stand-in home until the game flow has its start-up state: the game manager
// queues them at initialisation.
namespace KyStartupGameStateDefs
{
constexpr const char* kHighLevelSoundsFile = "design\\audio\\highlevelsounds.xml";
constexpr const char* kGlobalAudioFile = "design\\audio\\audio.xml";
constexpr const char* kSoundBanksFile = "design\\audio\\soundbank.xml";
constexpr const char* kSoundTrackFile = "design\\audio\\soundtrack.xml";

// Each reads its file into the audio library (created when missing) on the
// worker thread.
class LoadHighLevelSounds : public KyAsyncResourceCreator::ResourceCreator
{
public:
    void Create(const char* name) override;
};

class LoadGlobalAudio : public KyAsyncResourceCreator::ResourceCreator
{
public:
    void Create(const char* name) override;
};

class LoadSoundBanks : public KyAsyncResourceCreator::ResourceCreator
{
public:
    void Create(const char* name) override;
};

// Reads the rumble effects into the rumble manager on the worker thread.
class LoadRumbleEffects : public KyAsyncResourceCreator::ResourceCreator
{
public:
    void Create(const char* name) override;
};

// Loads the soundtrack file into the game manager's soundtrack manager on the
// game thread (the manager is game-thread only); it runs after the audio
// library jobs queued before it, so the music labels are registered. Nothing
// when the game manager or its soundtrack manager is gone.
class LoadSoundTrackManager : public KyAsyncResourceCreator::ResourceCreator
{
public:
    void Create(const char* name) override;
    void OnCreated(const char* name) override;
};

// Queues the three audio library jobs in order on the default queue; false
// when one could not be queued (those queued before it still run). Game thread.
bool QueueAudioLibraryLoads();
// Queues the rumble effects job on the default queue. Game thread.
bool QueueRumbleEffectsLoad();
// Queues the soundtrack job on the default queue. Game thread.
bool QueueSoundTrackLoad();
}  // namespace KyStartupGameStateDefs
