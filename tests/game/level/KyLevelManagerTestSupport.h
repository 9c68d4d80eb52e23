/*
 * Stands in for the services around the level manager, so that a test can run level creation
 * without real files or a network. The backend answers from tables the test fills beforehand and
 * notes what it was asked to load, release or create; the session link does the same for messages.
 * Animation loads and chunk creation go through job objects, so a test queues them, calls PumpJobs
 * and only then reads the recorded lists. The backend's methods use the tables and the load lists
 * under one mutex; the other records are not locked.
 */
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "game/level/KyLevelUtils_lists.h"
#include "game/level/KyLevelCreationBackend.h"
#include "game/level/KyLevelManager.h"
#include "game/level/KyLevelMap.h"
#include "game/level/KyLevelPrefabSerializer.h"
#include "game/level/KyLevelSectionData.h"
#include "game/story/KyFlowStoryActions.h"
#include "game/story/KyStoryActionManager.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "tests/game/level/KyLevelTestSupport.h"

namespace KyLevelManagerTest
{
// A level file of the given planes (ids); a plane named "invalid..." gets an
// invalid map, one named "broken..." makes its chunk creator fail.
inline KyLevelFileData MakeLevelFile(const std::vector<std::string>& planes, const std::string& story = "")
{
    KyLevelFileData file;
    for (const std::string& id : planes)
    {
        KyLevelPlaneData plane;
        plane.id = id.c_str();
        // Every plane names the same single chunk set, so the maps CreateLevelMaps builds from
        // this file differ by plane id alone, apart from the "invalid" ones, which get no cells.
        plane.chunkSets.push_back(KyStringFixed<64>("rocks"));
        file.planes.push_back(plane);
    }
    file.storyFile = story.c_str();
    return file;
}

// Level creation over recorded fakes: level files and story files from
// tables, one map per plane, one animation per chunk set, chunk creators that
// hand back planes of chunks of 10 units.
class FakeBackend : public IKyLevelCreationBackend
{
public:
    bool LoadLevelFile(KyResourceManager*, const KyLevelLibrary*, const char* fileName, KyLevelSectionData& out) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The name must match exactly, letter case included. A file the table lacks gives false
        // and leaves out as it was.
        auto it = m_files.find(fileName);
        if (it == m_files.end())
            return false;
        out = it->second;
        return true;
    }
    bool CreateLevelMaps(const KyLevelLibrary*, KyLevelSectionData& section, const std::vector<KyLevelSelectionValue>&,
                         std::vector<KyLevelMap>& maps) override
    {
        maps.clear();
        for (const KyLevelPlaneData& plane : section.planes)
        {
            KyLevelMap map;
            map.SetPlaneId(plane.id.CStr());
            // rfind with start 0 tests for a prefix: "invalid_far" stays without cells,
            // "far_invalid" gets one. The map without cells is still pushed below, so maps keeps
            // the order and length of section.planes.
            if (std::string(plane.id.CStr()).rfind("invalid", 0) != 0)
                map.SetCells({KyHash::Compute(plane.chunkSets.empty() ? "" : plane.chunkSets[0].CStr())});
            maps.push_back(map);
        }
        return true;
    }
    bool CollectReferencedFiles(const KyLevelLibrary*, const std::vector<KyLevelMap>& maps,
                                std::vector<KyStringFixed<64>>& prefabs, std::vector<KyStringFixed<64>>& anims) override
    {
        prefabs.clear();
        anims.clear();
        for (const KyLevelMap& map : maps)
        {
            prefabs.push_back(map.GetPlaneId());
            // Each plane adds the shared name and one of its own: planes "a" and "b" give
            // rocks_anim, a_anim, rocks_anim, b_anim. The caller therefore receives duplicates.
            anims.push_back(KyStringFixed<64>("rocks_anim"));
            anims.push_back(KyStringFixed<64>((std::string(map.GetPlaneId().CStr()) + "_anim").c_str()));
        }
        // Both lists are already filled when a failure is reported, so the result alone tells the
        // caller that collecting failed.
        return !m_failCollect;
    }
    KyLevelPrefabSerializer* CreatePrefabSerializer() override { return new KyLevelPrefabSerializer(); }
    void DestroyPrefabSerializer(KyLevelPrefabSerializer* serializer) override { delete serializer; }
    void ReleasePrefabDocuments(KyLevelPrefabSerializer* serializer) override { serializer->Clear(); }
    bool LoadPrefabFiles(KyLevelPrefabSerializer*, KyResourceManager*, const std::vector<KyStringFixed<64>>& files) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Keeps the number of files per call, so a test can check how loads were grouped but not
        // which names they held.
        m_prefabLoads.push_back(files.size());
        return true;
    }
    bool LoadStoryFile(const char* path, KyResourceManager*, std::vector<KyStoryAction*>& out) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // An unknown path gives false; a known path with no names gives true and adds no action.
        auto it = m_stories.find(path);
        if (it == m_stories.end())
            return false;
        for (const std::string& name : it->second)
        {
            // A long delay keeps a started root action running for the test.
            auto* action = new KyDelayStoryAction();
            action->SetDuration(1000.0f);
            action->SetName(name.c_str());
            // Ownership passes to the caller with the raw pointer; nothing here keeps or frees the
            // action.
            out.push_back(action);
        }
        return true;
    }

    // Records the path instead of loading it. The job holds a plain pointer to the backend and
    // uses its mutex, so the backend has to outlive every job it hands out.
    class AnimJob : public KyAsyncResourceCreator::ResourceCreator
    {
    public:
        explicit AnimJob(FakeBackend* owner) : m_owner(owner) {}
        void Create(const char* path) override
        {
            std::lock_guard<std::mutex> lock(m_owner->m_lock);
            m_owner->m_animLoads.push_back(path);
        }
        FakeBackend* m_owner;
    };
    KyAsyncResourceCreator::ResourceCreator* CreateAnimLoadJob() override { return new AnimJob(this); }
    void SetAnimFileOwnerThread(const char* name, uint32_t thread, uint32_t mode) override
    {
        // The entry reads name:mode:thread. Name "walk" with mode 2 gives "walk:2:game" when the
        // thread equals m_gameThread and "walk:2:other" otherwise, so a test sets m_gameThread
        // first.
        m_owned.push_back(std::string(name) + ":" + std::to_string(mode) + (thread == m_gameThread ? ":game" : ":other"));
    }
    void DecAnimFileRefCount(const char* name) override { m_released.push_back(name); }

    // Works from its own copy of the args but reads the map and calls the owner only in OnCreated,
    // so both must still exist when the job finishes.
    class ChunkJob : public KyAsyncResourceCreator::ResourceCreator
    {
    public:
        explicit ChunkJob(const KyLevelChunkCreatorArgs& args) : m_args(args) {}
        void Create(const char*) override {}
        void OnCreated(const char*) override
        {
            const std::string id = m_args.map->GetPlaneId().CStr();
            // The return keeps this to one callback per job: a "broken" plane reports an error and
            // never a plane as well.
            if (id.rfind("broken", 0) == 0)
            {
                m_args.onError(m_args.owner);
                return;
            }
            KyLevelCreatedPlane plane;
            plane.planeId = id.c_str();
            // Four chunks whatever the map holds; a map from CreateLevelMaps has at most one cell.
            plane.rootNode = KyLevelTest::MakePlaneRoot(4, 10.0f);
            plane.layer = 1;
            m_args.onPlane(m_args.owner, plane);
        }
        KyLevelChunkCreatorArgs m_args;
    };
    KyAsyncResourceCreator::ResourceCreator* CreateChunkCreator(const KyLevelChunkCreatorArgs& args) override
    {
        m_chunkCreators.push_back(args.map->GetPlaneId().CStr());
        return new ChunkJob(args);
    }

    std::mutex m_lock;
    std::map<std::string, KyLevelFileData> m_files;
    std::map<std::string, std::vector<std::string>> m_stories;
    std::vector<std::string> m_animLoads;
    std::vector<size_t> m_prefabLoads;
    // This list and the two below are written without m_lock, so the calls that fill them and the
    // test that reads them belong on one thread.
    std::vector<std::string> m_owned;
    std::vector<std::string> m_released;
    std::vector<std::string> m_chunkCreators;
    uint32_t m_gameThread = 0;
    bool m_failCollect = false;
};

// The session as a test sets it up: records what is sent; messages with
// local delivery reach the manager's own handlers as the dispatcher would.
class FakeSessionLink : public IKyLevelSessionLink
{
public:
    // The bytes are copied, so the sender may reuse its buffer at once. The receiver is only a
    // pointer, for comparing.
    struct Sent
    {
        uint8_t type;
        int32_t target;
        IKyNetPlayer* receiver;
        std::vector<uint8_t> bytes;
    };
    bool SendMessage(const uint8_t* message, int32_t target, IKyNetPlayer* receiver) override
    {
        // The length comes from the message itself, so the buffer must hold at least as many bytes
        // as its size field says. The message is recorded even when m_sendResult is false, which
        // means Count includes failed sends. Nothing is delivered from here.
        const uint32_t size = KyGameSessionMessageDefs::ReadSize(message);
        m_sent.push_back({KyGameSessionMessageDefs::ReadType(message), target, receiver,
                          std::vector<uint8_t>(message, message + size)});
        return m_sendResult;
    }
    bool IsNetworkSessionActive() const override { return m_online; }
    bool IsNetworkHost() const override { return m_networkHost; }
    bool IsSessionPaused() const override { return false; }
    bool IsSenderOwnerOrHost(const IKyNetPlayer* from, int32_t index) const override
    {
        // The host passes for any index, even -1. Another player passes only for his own slot: the
        // one in slot 2 with index 2, not with 1. Ruling out null first keeps an empty slot from
        // matching a missing sender.
        return from != nullptr && (from == m_hostPlayer || (index >= 0 && index < 4 && from == m_players[index]));
    }
    bool IsHostPlayer(const IKyNetPlayer* from) const override { return from != nullptr && from == m_hostPlayer; }
    IKyNetPlayer* GetPlayerOfUser(int32_t index) const override
    {
        return index >= 0 && index < 4 ? m_players[index] : nullptr;
    }
    int Count(uint8_t type) const
    {
        int n = 0;
        for (const Sent& sent : m_sent)
            n += sent.type == type ? 1 : 0;
        return n;
    }

    std::vector<Sent> m_sent;
    bool m_sendResult = true;
    bool m_online = false;
    bool m_networkHost = true;
    IKyNetPlayer* m_hostPlayer = nullptr;
    IKyNetPlayer* m_players[4] = {};
};

// Runs the default queue's finished jobs until it is idle.
inline void PumpJobs(KyAsyncResourceCreator& creator)
{
    // The bound ends the wait if a job never finishes, so returning does not prove that the queue
    // is idle. Each pass updates once and yields only while work is left, to give other threads a
    // turn.
    for (int i = 0; i < 100000 && creator.IsQueueBusy(creator.GetDefaultQueue()); ++i)
    {
        creator.Update();
        if (creator.IsQueueBusy(creator.GetDefaultQueue()))
            std::this_thread::yield();
    }
}
}  // namespace KyLevelManagerTest
