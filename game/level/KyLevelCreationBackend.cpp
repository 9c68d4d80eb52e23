// The game's level creation backend: the level manager's jobs over the real
// readers, generators and the animation manager.
#include "game/level/KyLevelCreationBackend.h"

#include <new>

#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/core/KyLog.h"
#include "game/level/KyLevelChunkCreator.h"
#include "game/level/KyLevelFileReader.h"
#include "game/level/KyLevelMap.h"
#include "game/level/KyLevelPrefabSerializer.h"
#include "game/level/KyLevelSectionData.h"
#include "game/level/KyLevelUtils_lists.h"

namespace
{
// Null until SetStoryFileLoader is called. LoadStoryFile reads it on the job thread without a
// lock, so the loader has to be installed before story files are queued.
KyLevelCreationBackend::StoryFileLoader g_storyFileLoader = nullptr;

// Has no data members, so one instance can serve every caller; the only state it leans on is the
// story loader above and the animation manager's singleton.
class GameLevelCreationBackend : public IKyLevelCreationBackend
{
public:
    bool LoadLevelFile(KyResourceManager* resources, const KyLevelLibrary* library, const char* fileName,
                       KyLevelSectionData& out) override
    {
        return KyLevelFileReader::Load(resources, library, fileName, out);
    }
    // Builds the maps in two passes, because a duplicate plane needs the finished map of its
    // source. If plane 0 copies plane 2, the first pass creates maps 1 and 2 and the second builds
    // map 0 from map 2, so the order of planes in the level file is free for such a pair.
    bool CreateLevelMaps(const KyLevelLibrary* library, KyLevelSectionData& section,
                         const std::vector<KyLevelSelectionValue>& values, std::vector<KyLevelMap>& maps) override
    {
        static constexpr const char* kFunction = "KyLevelUtils::CreateLevelMaps";
        if (library == nullptr)
            return false;
        // Starts from fresh maps, with maps[i] belonging to planes[i]. The vector is not resized
        // again below, which keeps the &maps[j] handed to CreateDuplicate valid during the call.
        maps.clear();
        maps.resize(section.planes.size());
        for (size_t i = 0; i < section.planes.size(); ++i)
            if (section.planes[i].duplicate.sourcePlane.IsEmpty() &&
                !maps[i].Create(library, section.planes[i], values))
                KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to create level map for level plane %d", int(i));
        for (size_t i = 0; i < section.planes.size(); ++i)
        {
            const KyStringFixed<64>& source = section.planes[i].duplicate.sourcePlane;
            if (source.IsEmpty())
                continue;
            for (size_t j = 0; j < section.planes.size(); ++j)
            {
                if (!(section.planes[j].id == source))
                    continue;
                // The source map must be valid by now. A source that is itself a duplicate
                // therefore has to stand earlier in the list.
                if (maps[j].IsValid() && !maps[i].CreateDuplicate(library, section.planes[i], &maps[j], values))
                    KyLog(kLogError, g_logChannelDefault, kFunction,
                          "Failed to create level map for duplicate level plane %d", int(i));
                // The first plane with the id decides, whether or not the copy worked; later
                // planes with the same id are not tried.
                break;
            }
        }
        if (maps.empty())
            KyLog(kLogError, g_logChannelDefault, kFunction, "Level maps must be valid before a level can be created.");
        // Also reports duplicates whose source id matches no plane, which the loop above passes
        // over without a message.
        for (const KyLevelMap& map : maps)
            if (!map.IsValid())
                KyLog(kLogError, g_logChannelDefault, kFunction, "Level map must be valid before a level can be created.");
        // Map failures are logged, not returned: false means only a missing library, so a caller
        // has to ask each map's IsValid.
        return true;
    }
    bool CollectReferencedFiles(const KyLevelLibrary* library, const std::vector<KyLevelMap>& maps,
                                std::vector<KyStringFixed<64>>& prefabs, std::vector<KyStringFixed<64>>& anims) override
    {
        return KyLevelUtils::CollectReferencedFiles(library, maps, prefabs, anims);
    }
    KyLevelPrefabSerializer* CreatePrefabSerializer() override { return new (std::nothrow) KyLevelPrefabSerializer(); }
    void DestroyPrefabSerializer(KyLevelPrefabSerializer* serializer) override
    {
        if (serializer != nullptr)
            serializer->Clear();
        delete serializer;
    }
    void ReleasePrefabDocuments(KyLevelPrefabSerializer* serializer) override
    {
        if (serializer != nullptr)
            serializer->Clear();
    }
    bool LoadPrefabFiles(KyLevelPrefabSerializer* serializer, KyResourceManager* resources,
                         const std::vector<KyStringFixed<64>>& files) override
    {
        return serializer != nullptr && serializer->LoadPrefabFilesBlocking(resources, files);
    }
    bool LoadStoryFile(const char* path, KyResourceManager* resources, std::vector<KyStoryAction*>& out) override
    {
        // Without an installed loader this is false and out stays untouched.
        return g_storyFileLoader != nullptr && g_storyFileLoader(path, resources, out);
    }
    KyAsyncResourceCreator::ResourceCreator* CreateAnimLoadJob() override
    {
        return new (std::nothrow) KyFlashMovieClipMgr::ResourceCreator();
    }
    void SetAnimFileOwnerThread(const char* name, uint32_t thread, uint32_t mode) override
    {
        if (KyFlashMovieClipMgr* anims = KyFlashMovieClipMgr::PeekInstance())
            anims->SetFileOwnerThread(name, thread, mode);
    }
    void DecAnimFileRefCount(const char* name) override
    {
        if (KyFlashMovieClipMgr* anims = KyFlashMovieClipMgr::PeekInstance())
            anims->DecAnimFileRefCount(name);
    }
    KyAsyncResourceCreator::ResourceCreator* CreateChunkCreator(const KyLevelChunkCreatorArgs& args) override
    {
        // A null file list becomes an empty one, so the caller need not supply it.
        auto* creator = new (std::nothrow)
            KyLevelChunkCreator(args.resources, args.entities, args.library, args.prefabs, args.map,
                                args.animFiles != nullptr ? *args.animFiles : std::vector<KyStringFixed<64>>(), args.tint);
        if (creator == nullptr)
            return nullptr;
        // The source map and listeners are set before the job is returned, hence before a queue
        // can run it.
        creator->SetSourceMap(args.sourceMap);
        // The owner is registered with each callback, so it must stay alive for as long as the job
        // can report.
        if (args.onPlane != nullptr)
            creator->AddPlaneCreatedListener(args.onPlane, args.owner);
        if (args.onError != nullptr)
            creator->AddFailureListener(args.onError, args.owner);
        return creator;
    }
};
}  // namespace

namespace KyLevelCreationBackend
{
IKyLevelCreationBackend* GetDefault()
{
    // Built on the first call and kept until the program ends; callers must not delete it.
    static GameLevelCreationBackend backend;
    return &backend;
}

void SetStoryFileLoader(StoryFileLoader loader) { g_storyFileLoader = loader; }
}  // namespace KyLevelCreationBackend
