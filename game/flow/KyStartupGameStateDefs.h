#pragma once

#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/resource/KyAsyncResourceCreator.h"

class KyGameDesignData;
class KyGameSessionIdRegistry;
class KyParticleManager;
class KyResourceManager;
class KyVxaPaletteLibrary;
class KyVxaReferenceTable;

// The start-up loads, as background jobs on the resource creator's default
// queue (one at a time, in the order queued):
// - the screen fonts: the font library XML, then the fonts "gamefont" and
//   "debugfont", so the fonts get the indices 0 and 1, then the menu labels'
//   font 2, which is the game font listed once more;
// - the palette library that every palette key of the meshes, characters
//   and menus resolves against;
// - the particle templates;
// - sound, force feedback and music: the three audio library files (the banks
//   and sounds of the first two are what the sound banks and the music
//   playlists name), the rumble effects, and the soundtrack file once the
//   audio library is in place.
// - the design files that fill the game design data, in two steps: the
//   vocabularies other readers use (stat and level modifiers, gore, the level
//   playlists), then everything else;
// - a delay that holds the queue until start-up has lasted long enough.
//
// The start-up game state queues them step by step.
namespace KyStartupGameStateDefs
{
constexpr const char* kScreenFontLibraryFile = "design\\global\\screenfont.xml";
constexpr const char* kGameFont = "gamefont";
constexpr const char* kDebugFont = "debugfont";

// Reads the font library (its colour table) on the worker thread.
class LoadScreenFontLibrary : public KyAsyncResourceCreator::ResourceCreator
{
public:
    void Create(const char* name) override;
    void OnCreated(const char* name) override;

private:
    bool m_loaded = false;
};

// Reads a font file and lists it on the worker thread; finishes it on the
// game thread.
class CreateFont : public KyAsyncResourceCreator::ResourceCreator
{
public:
    void Create(const char* name) override;
    void OnCreated(const char* name) override;

private:
    int m_index = -1;
};

// Lists the font of its name once more (the font menu labels draw with).
class AliasFont : public KyAsyncResourceCreator::ResourceCreator
{
public:
    void Create(const char* name) override;
    void OnCreated(const char* name) override;

private:
    int m_index = -1;
};

// Queues the library job and the three font jobs; false when one could not be
// queued (those queued before it still run). Game thread.
bool QueueScreenFontLoads();

constexpr const char* kPaletteLibraryFile = "design\\global\\palettes.xml";
// The id category of the palette names.
constexpr int32_t kPaletteIdCategory = 5;

// Reads the palette library through the mesh reference table on the worker
// thread; then, on the game thread, gives every palette name an 8-bit id in
// the id registry (when the design data has one), so that messages can name
// palettes by a byte.
class LoadPaletteLibrary : public KyAsyncResourceCreator::ResourceCreator
{
public:
    LoadPaletteLibrary(KyResourceManager* resources, KyVxaReferenceTable* table)
        : m_resources(resources), m_table(table)
    {
    }
    void Create(const char* name) override;
    void OnCreated(const char* name) override;

    // The palette names of the groups in index order, each name once, under
    // ids from 1 on; past 255 the id wraps (with an error) and counts on.
    static void RegisterPaletteIds(const KyVxaPaletteLibrary& library, KyGameSessionIdRegistry& registry);

private:
    KyResourceManager* m_resources;
    KyVxaReferenceTable* m_table;
    bool m_loaded = false;
};

// Queues the palette library job on the default queue, for the engine's mesh
// reference table; false when there is no table. Game thread.
bool QueuePaletteLibraryLoad();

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

// Reads the camera settings file into the game manager's camera manager on
// the worker thread; nothing reads the settings until the loaders are done.
class LoadCameraSettings : public KyAsyncResourceCreator::ResourceCreator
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

// Reads the particle template file into the particle manager on the worker
// thread.
class LoadParticles : public KyAsyncResourceCreator::ResourceCreator
{
public:
    LoadParticles(KyResourceManager* resources, KyParticleManager* manager) : m_resources(resources), m_manager(manager)
    {
    }
    void Create(const char* name) override;

private:
    KyResourceManager* m_resources;
    KyParticleManager* m_manager;
};

// Queues the particle template job on the default queue. Game thread.
bool QueueParticlesLoad(KyResourceManager* resources, KyParticleManager* manager, const char* fileName);
// Queues the three audio library jobs in order on the default queue; false
// when one could not be queued (those queued before it still run). Game thread.
bool QueueAudioLibraryLoads();
// Queues the rumble effects job on the default queue. Game thread.
bool QueueRumbleEffectsLoad();
// Queues the camera settings job on the default queue. Game thread.
bool QueueCameraSettingsLoad();
// Queues the soundtrack job on the default queue. Game thread.
bool QueueSoundTrackLoad();

// Registers the verification hash of every listed entity template file, as
// read from "design\character\<name>.xml" under "char_<name>.xml" or, when
// there is no such file, from "design\item\<name>.xml" under
// "item_<name>.xml", without building templates, so that peers whose
// templates differ get different session versions. A file that is missing or
// does not parse is skipped. Worker thread.
class LoadEntityVerifyData : public KyAsyncResourceCreator::ResourceCreator
{
public:
    LoadEntityVerifyData(KyResourceManager* resources, std::vector<KyStringFixed<64>> names)
        : m_resources(resources), m_names(std::move(names))
    {
    }
    void Create(const char* name) override;

private:
    KyResourceManager* m_resources;
    std::vector<KyStringFixed<64>> m_names;
};

// The entity templates to verify, each name once in the order met: the fixed
// start-up list, then the templates the AI settings name (the enemy
// categories', helpful AI's and vehicles' characters, the gore entities), the
// hazard templates' items and the armory's entity names.
std::vector<KyStringFixed<64>> CollectEntityVerifyNames(KyGameDesignData& design);
// Queues LoadEntityVerifyData with those names on the default queue, once the
// design files are read. Game thread.
bool QueueEntityVerifyData(KyGameDesignData& design, KyResourceManager* resources);

// The two design steps of QueueDesignLoads.
constexpr int32_t kDesignStepVocabularies = 5;
constexpr int32_t kDesignStepLibraries = 6;
// Queues the design file jobs of a step, in the order readers depend on; each
// library that the game may look at while it is read is flagged before its
// job is queued and released when the job completes. False when a job could
// not be queued (those queued before it still run). Game thread.
bool QueueDesignLoads(int32_t step, KyGameDesignData& data, KyResourceManager* resources);

constexpr const char* kVideoLibraryFile = "design\\video\\video.xml";
// Reads the video metadata on the worker thread.
class LoadVideoLibrary : public KyAsyncResourceCreator::ResourceCreator
{
public:
    explicit LoadVideoLibrary(KyResourceManager* resources) : m_resources(resources) {}
    void Create(const char* name) override;

private:
    KyResourceManager* m_resources;
};

// Holds the default queue (so every later job, and the start-up state's idle
// test) until the given seconds of the monotonic clock have passed since the
// start.
class Delay : public KyAsyncResourceCreator::ResourceCreator
{
public:
    Delay(double startSeconds, double minimumSeconds) : m_startSeconds(startSeconds), m_minimumSeconds(minimumSeconds)
    {
    }
    void Create(const char* name) override;

private:
    double m_startSeconds;
    double m_minimumSeconds;
};
}  // namespace KyStartupGameStateDefs
