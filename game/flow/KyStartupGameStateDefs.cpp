/*
 * Builds the start-up's load jobs and puts them on the resource creator's default queue. A job's
 * work is split in two: Create does the reading on the worker thread and leaves its result in a
 * member, and OnCreated, where a job has one, picks that result up on the game thread to log it or
 * hand it on. The Queue... functions assert the game thread, allocate the job and pass it on with
 * the file or font name that Create later receives. Jobs lean on those queued before them, so the
 * order of the calls matters as much as the calls themselves.
 */
#include "game/flow/KyStartupGameStateDefs.h"

#include <algorithm>
#include <new>

#include <tinyxml2.h>

#include "engine/anim/KyParticleXMLParser.h"
#include "engine/core/KyAssert.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "engine/core/KyGamePathUtils.h"
#include "engine/core/KyLog.h"
#include "engine/input/KyRumbleXMLParser.h"
#include "engine/media/KyAudioLibrary.h"
#include "engine/media/KySoundTrackManager.h"
#include "engine/render/KyScreenFontLibraryXMLParser.h"
#include "game/flow/KyGameFlow_local.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyVxaPaletteLibrary.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "game/components/KyPaletteComponent.h"
#include "game/data/KyAiDirectorSettings.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/data/KyHazardLibrary.h"
#include "game/flow/KyGameManager.h"
#include "game/objective/KyGameObjectiveManager.h"
#include "game/online/KyGameServices.h"
#include "game/camera/KyCameraUtils.h"
#include "game/data/KyArmoryLibrary.h"

namespace KyStartupGameStateDefs
{
namespace
{
// Queues a job on the default queue; logs and answers false when it cannot.
bool Queue(KyAsyncResourceCreator::ResourceCreator* job, const char* name)
{
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::GetInstance();
    // True means only that the job was accepted. Whether its file loads is known later, inside the
    // job, so callers can't take this answer as a successful load.
    if (creator->QueueTask(creator->GetDefaultQueue(), job, name))
        return true;
    KyLog(kLogError, g_logChannelStartup, "KyStartupGameStateDefs::Queue", "failed to queue the load of '%s'", name);
    return false;
}
}  // namespace

void LoadScreenFontLibrary::Create(const char* name) { m_loaded = KyScreenFontLibraryXMLParser::Load(name); }

void LoadScreenFontLibrary::OnCreated(const char* name)
{
    // Only success is reported here. A failed library load does not cancel the font jobs queued
    // behind it.
    if (m_loaded)
        KyLog(kLogStatus, g_logChannelStartup, "KyStartupGameStateDefs::LoadScreenFontLibrary",
              "screen font library '%s' loaded", name);
}

void CreateFont::Create(const char* name)
{
    // Peeks rather than creates, since this runs on the worker thread; QueueScreenFontLoads made
    // the registry beforehand. Without a registry the index becomes -1, which OnCreated treats as
    // a failed load.
    KyScreenFontMgr* fonts = KyScreenFontMgr::PeekInstance();
    m_index = fonts != nullptr ? fonts->AddFont(name, false) : -1;
}

void CreateFont::OnCreated(const char* name)
{
    KyScreenFontMgr* fonts = KyScreenFontMgr::PeekInstance();
    // The index is tested first, so FinalizeFont is never called for a font that Create could not
    // list.
    if (m_index < 0 || fonts == nullptr || !fonts->FinalizeFont(name))
    {
        KyLog(kLogError, g_logChannelStartup, "KyStartupGameStateDefs::CreateFont", "screen font '%s' not loaded",
              name);
        return;
    }
    KyLog(kLogStatus, g_logChannelStartup, "KyStartupGameStateDefs::CreateFont", "screen font '%s' loaded (index %d)",
          name, m_index);
}

void AliasFont::Create(const char* name)
{
    // The alias refers to a font by name, so the CreateFont job for the same name has to come
    // earlier in the queue.
    KyScreenFontMgr* fonts = KyScreenFontMgr::PeekInstance();
    m_index = fonts != nullptr ? fonts->AddFontAlias(name) : -1;
}

void AliasFont::OnCreated(const char* name)
{
    // The last of the font loads: every font the texts use is listed now.
    if (KyScreenFontMgr* fonts = KyScreenFontMgr::PeekInstance())
        fonts->MarkFontsListed();
    // Tested only after MarkFontsListed, so the fonts are marked as listed even when the alias
    // failed; returning earlier would leave that mark unset.
    if (m_index < 0)
    {
        KyLog(kLogError, g_logChannelStartup, "KyStartupGameStateDefs::AliasFont",
              "screen font '%s' is not loaded: the menu labels have no font", name);
        return;
    }
    KyLog(kLogStatus, g_logChannelStartup, "KyStartupGameStateDefs::AliasFont",
          "screen font '%s' serves the menu labels too (index %d)", name, m_index);
}

void LoadPaletteLibrary::Create(const char* name)
{
    // A missing table counts as a failed load. OnCreated relies on this: once m_loaded is true,
    // m_table is known to be non-null and is used there without another check.
    m_loaded = m_table != nullptr && m_table->LoadPaletteLibrary(m_resources, name);
}

void LoadPaletteLibrary::OnCreated(const char* name)
{
    if (!m_loaded)
        return;
    const KyVxaPaletteLibrary* library = m_table->GetPaletteLibrary();
    KyLog(kLogStatus, g_logChannelStartup, "KyStartupGameStateDefs::LoadPaletteLibrary",
          "palette library '%s' loaded (%u palette groups)", name, library->GetGroupCount());
    // Palette components check the palettes they are given against it.
    KyPaletteComponent::SetPaletteLibrary(library);
    // The design data and its registry are optional. Without them the palette library still serves
    // the palette components, but its names get no byte ids.
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    if (KyGameSessionIdRegistry* registry = design != nullptr ? design->GetIdRegistry() : nullptr)
        RegisterPaletteIds(*library, *registry);
}

namespace
{
// Whether the name holds an id of the category already; asked without the
// registry's message for names it does not know.
bool HasId(const KyGameSessionIdRegistry& registry, int32_t category, const char* name)
{
    // The registry is searched from id to name, so the name is hashed once here and compared with
    // the hash of each registered string.
    const uint32_t hash = KyHash::Compute(name);
    // The counter is wider than the id on purpose: a uint8_t would wrap from 255 to 0 and the loop
    // would never end. Id 0 is left out because it means "no id".
    for (uint32_t id = 1; id <= 255; ++id)
    {
        const char* registered = registry.GetStringFromU8Id(category, uint8_t(id));
        if (registered != nullptr && KyHash::Compute(registered) == hash)
            return true;
    }
    return false;
}
}  // namespace

// Ids follow the order of the groups and of the palettes within them, so inserting or moving a
// palette shifts the ids of the names after it. Programs that exchange these bytes therefore need
// the same library order.
void LoadPaletteLibrary::RegisterPaletteIds(const KyVxaPaletteLibrary& library, KyGameSessionIdRegistry& registry)
{
    // Ids are one byte: after 255 the names that follow get none (counting on
    // past it would hand id 0, the "no id" value, and then the ids of names
    // already registered, to new names).
    uint32_t id = 1;
    // The limit is tested in both loops: the inner test stops the current group, and this one
    // keeps the remaining groups from being visited.
    for (uint32_t g = 0; g < library.GetGroupCount() && id <= 255; ++g)
    {
        const KyVxaPaletteGroup* group = library.GetPaletteGroupByIndex(g);
        if (group == nullptr)
            continue;
        for (uint32_t p = 0; p < group->GetPaletteCount() && id <= 255; ++p)
        {
            const char* name = group->GetPalette(p)->GetName();
            // Empty and already registered names are passed over without using up an id. For new
            // names A, B, A, C the ids are A = 1, B = 2 and C = 3; the second A keeps id 1.
            if (name[0] == '\0' || HasId(registry, kPaletteIdCategory, name))
                continue;
            registry.RegisterU8Id(kPaletteIdCategory, uint8_t(id), name);
            if (id == 255)
                KyLog(kLogError, g_logChannelDefault, "KyStartupGameStateDefs::LoadPaletteLibrary::RegisterPaletteIds",
                      "There are too many palette names to fit in an 8-bit id");
            ++id;
        }
    }
}

bool QueuePaletteLibraryLoad()
{
    KY_ASSERT_GAME_THREAD();
    // The engine makes the table (and with it the library) before the game starts.
    KyVxaReferenceTable* table = KyVxaReferenceTable::PeekInstance();
    // This case returns false without a log line, unlike a failure inside Queue, so the caller's
    // check is the only sign of it.
    if (table == nullptr)
        return false;
    return Queue(new (std::nothrow) LoadPaletteLibrary(KyResourceManager::PeekInstance(), table), kPaletteLibraryFile);
}

bool QueueScreenFontLoads()
{
    KY_ASSERT_GAME_THREAD();
    // The registry must exist before a worker thread reaches it.
    KyScreenFontMgr::GetInstance();
    // The && chain fixes the order and stops at the first job that is refused. The library comes
    // first, the game font is added before the debug font, and the alias goes last because its
    // completion marks the whole list as done.
    return Queue(new (std::nothrow) LoadScreenFontLibrary(), kScreenFontLibraryFile) &&
           Queue(new (std::nothrow) CreateFont(), kGameFont) && Queue(new (std::nothrow) CreateFont(), kDebugFont) &&
           Queue(new (std::nothrow) AliasFont(), kGameFont);
}

void LoadHighLevelSounds::Create(const char* name) { KyAudioLibrary::GetInstance()->LoadHighLevelSounds(name); }

void LoadGlobalAudio::Create(const char* name) { KyAudioLibrary::GetInstance()->LoadFromFile(name); }

void LoadSoundBanks::Create(const char* name) { KyAudioLibrary::GetInstance()->LoadBanks(name); }

void LoadRumbleEffects::Create(const char* name) { KyRumbleXMLParser::LoadRumbleEffects(name); }

void LoadCameraSettings::Create(const char* name)
{
    KyCameraUtils::LoadCameraSettings(KyResourceManager::PeekInstance(), name);
}

// Does nothing on the worker thread, because the soundtrack manager may only be touched on the
// game thread; the whole load happens in OnCreated.
void LoadSoundTrackManager::Create(const char*) {}

void LoadSoundTrackManager::OnCreated(const char* name)
{
    // The managers are looked up when the job completes, not when it is queued, so no pointer is
    // held while the job waits.
    KyGameManager* game = KyGameManager::PeekInstance();
    KySoundTrackManager* soundtracks = game != nullptr ? game->GetSoundTrackManager() : nullptr;
    if (soundtracks != nullptr)
        soundtracks->Load(name);
}

bool QueueAudioLibraryLoads()
{
    KY_ASSERT_GAME_THREAD();
    // The sound banks go last because they name banks and sounds that the first two files bring
    // in. If either of those jobs is refused, the banks job is not queued.
    return Queue(new (std::nothrow) LoadHighLevelSounds(), kHighLevelSoundsFile) &&
           Queue(new (std::nothrow) LoadGlobalAudio(), kGlobalAudioFile) &&
           Queue(new (std::nothrow) LoadSoundBanks(), kSoundBanksFile);
}

void LoadParticles::Create(const char* name) { KyParticleXMLParser::LoadTemplates(m_resources, m_manager, name); }

bool QueueParticlesLoad(KyResourceManager* resources, KyParticleManager* manager, const char* fileName)
{
    KY_ASSERT_GAME_THREAD();
    // The job keeps both pointers as given and uses them later on the worker thread, so the two
    // objects must outlive it.
    return Queue(new (std::nothrow) LoadParticles(resources, manager), fileName);
}

bool QueueRumbleEffectsLoad()
{
    KY_ASSERT_GAME_THREAD();
    return Queue(new (std::nothrow) LoadRumbleEffects(), KyRumbleXMLParser::kRumbleFile);
}

bool QueueCameraSettingsLoad()
{
    KY_ASSERT_GAME_THREAD();
    return Queue(new (std::nothrow) LoadCameraSettings(), KyCameraUtils::kCameraSettingsFile);
}

bool QueueSoundTrackLoad()
{
    KY_ASSERT_GAME_THREAD();
    return Queue(new (std::nothrow) LoadSoundTrackManager(), kSoundTrackFile);
}

void LoadEntityVerifyData::Create(const char*)
{
    if (m_resources == nullptr)
        return;
    // Traced for "heartpickup": the file name is "heartpickup.xml", the first key
    // "char_heartpickup.xml" and the path the character one. If no such resource exists, key and
    // path both switch to the item form, "item_heartpickup.xml".
    for (const KyStringFixed<64>& name : m_names)
    {
        KyStringFixed<64> fileName;
        fileName.Format("%s.xml", name.CStr());
        KyStringFixed<64> key;
        key.Format("char_%s", fileName.CStr());
        KyStringFixed<64> path = KyGamePathUtils::GetCharacterPath(fileName.CStr());
        // The character file wins: when both exist, the item file is not read. The item path is
        // not tested for existence, as a missing file simply fails to load below and registers
        // nothing.
        if (!m_resources->ResourceExists(KyHash(path.CStr())))
        {
            key.Format("item_%s", fileName.CStr());
            path = KyGamePathUtils::GetItemPath(fileName.CStr());
        }
        // A new document for each name, so nothing parsed from one file can end up in the data
        // registered for the next.
        tinyxml2::XMLDocument document;
        if (KyDesignFile::Load(*m_resources, path.CStr(), document) == KyDesignFile::Result::kOk)
            KyEngineVerifyLoadData::RegisterXML(key.CStr(), document);
    }
}

std::vector<KyStringFixed<64>> CollectEntityVerifyNames(KyGameDesignData& design)
{
    static const char* const kFixedNames[] = {
        "duvev", "pickup", "kid", "npc_kid", "reward_kid", "reward_kid_small", "shopkid", "powerup", "intelpickup",
        "faxmachine", "continue_platform", "heartpickup", "coinpickup", "multicoinpickup", "mothershipcoinpickup",
        "coingenerator", "juicepickup", "juiceorb", "specialitem", "extract", "insertbeam", "fbi_droppedgun",
        "duvev_corpse", "bonus_icecream_pickup", "checkpoint_keycard", "checkpoint_booth", "checkpointarenaleftwall",
        "checkpointarenarightgate", "bonus_fort", "safelevelentrycharacter", "pickup_lost", "specialitem_lost",
        "pickup_fail", "specialitem_fail"};
    std::vector<KyStringFixed<64>> names;
    // Room for the usual number of names, not a limit; the vector grows past it if needed.
    names.reserve(192);
    // Drops empty names and repeats while keeping first-met order, which a sorted set would lose.
    // A hazard item called "pickup", for instance, adds nothing, because the fixed list already
    // holds that name. The linear search runs once per name offered.
    auto add = [&names](const KyStringFixed<64>& name) {
        if (!name.IsEmpty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    };
    for (const char* name : kFixedNames)
        add(KyStringFixed<64>(name));
    // Each source from here on is optional: a library that is absent adds no names, and the fixed
    // list is returned regardless.
    if (const KyAiDirectorSettings* ai = design.GetAiDirectorSettings())
    {
        for (const KyAiEnemyCategory& category : ai->categories)
            add(category.character);
        for (const KyAiNamedCharacter& helper : ai->helpfulai)
            add(helper.character);
        for (const KyAiNamedCharacter& vehicle : ai->vehicles)
            add(vehicle.character);
        for (const KyStringFixed<64>& gore : ai->goreentities)
            add(gore);
    }
    if (const KyHazardLibrary* hazards = design.GetHazardLibrary())
    {
        for (const auto& entry : hazards->GetTemplates())
            for (const KyStringFixed<64>& item : entry.second.items)
                add(item);
    }
    if (const KyArmoryLibrary* armory = design.GetArmoryLibrary())
    {
        for (const KyStringFixed<64>& name : armory->GetEntityNames())
            add(name);
    }
    // These names come from the game services rather than the design data passed in, so the result
    // also depends on what the objective manager holds at the time of the call.
    if (const KyGameObjectiveManager* objectives = KyGameServices::Get().m_objectiveManager)
        for (const KyStringFixed<64>& name : objectives->GetPreloadTemplateNames())
            add(name);
    return names;
}

bool QueueEntityVerifyData(KyGameDesignData& design, KyResourceManager* resources)
{
    KY_ASSERT_GAME_THREAD();
    // The names are collected now, on the game thread, and moved into the job, so the worker never
    // reads the design data. Libraries filled after this call are not covered, which is why the
    // design loads must have finished first. Create ignores its name argument and works from this
    // list.
    return Queue(new (std::nothrow) LoadEntityVerifyData(resources, CollectEntityVerifyNames(design)), "");
}
}  // namespace KyStartupGameStateDefs
