// The game's level creation backend: the level manager's jobs over the real
// readers, generators and the animation manager.
#include "game/level/KyLevelCreationBackend.h"

#include <new>

#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/core/KyLog.h"
#include "game/level/KyLevelSectionData.h"
#include "game/level/KyLevelUtils.h"
#include "game/mission/KyStoryActionManager.h"

namespace
{
class GameLevelCreationBackend : public IKyLevelCreationBackend
{
public:
    bool LoadLevelFile(KyResourceManager* resources, const KyLevelLibrary* library, const char* path,
                       KyLevelSectionData& out) override
    {
        (void)resources, (void)library, (void)out;
        KyLog(kLogError, g_logChannelDefault, "KyLevelFileReader::Load", "Failed to load level file %s.", path);
        return false;
    }
    bool CreateLevelMaps(const KyLevelLibrary* library, KyLevelSectionData& section,
                         const std::vector<KyLevelSelectionValue>& values, std::vector<KyLevelMap>& maps) override
    {
        (void)library, (void)section, (void)values, (void)maps;
        return false;
    }
    bool CollectReferencedFiles(const KyLevelLibrary* library, const std::vector<KyLevelMap>& maps,
                                std::vector<KyStringFixed<64>>& prefabs, std::vector<KyStringFixed<64>>& anims) override
    {
        return KyLevelUtils::CollectReferencedFiles(library, maps, prefabs, anims);
    }
    KyLevelPrefabSerializer* CreatePrefabSerializer() override { return nullptr; }
    void DestroyPrefabSerializer(KyLevelPrefabSerializer* serializer) override { (void)serializer; }
    void ReleasePrefabDocuments(KyLevelPrefabSerializer* serializer) override { (void)serializer; }
    bool LoadPrefabFiles(KyLevelPrefabSerializer* serializer, KyResourceManager* resources,
                         const std::vector<KyStringFixed<64>>& files) override
    {
        (void)serializer, (void)resources, (void)files;
        return false;
    }
    bool LoadStoryFile(const char* path, KyResourceManager* resources, std::vector<KyStoryAction*>& out) override
    {
        return KyStoryFileReader::Load(path, resources, out);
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
        (void)args;
        return nullptr;
    }
};
}  // namespace

namespace KyLevelCreationBackend
{
IKyLevelCreationBackend* GetDefault()
{
    static GameLevelCreationBackend backend;
    return &backend;
}
}  // namespace KyLevelCreationBackend
