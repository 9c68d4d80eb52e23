/*
 * Checks how a level chunk creator turns a map of chunk hashes into a plane of chunk entities with
 * their prefabs. Most tests write small prefab and chunk files and go through Build, which runs
 * the job's two halves in order on one thread; one test sends the job through the real queue
 * instead. The last two build shipped levels and look at spawns, ground and the animation file
 * behind them. The prefabs have to be loaded before a creator runs, and the map has to outlive the
 * creator, which is given its address. Every plane built ends up in m_roots, from which TearDown
 * destroys it.
 */
#include "game/level/KyLevelChunkCreator.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/anim/KyVxaFileData.h"
#include "engine/anim/KyVxaReader.h"
#include "engine/core/KyGamePathUtils.h"
#include "engine/core/KyHash.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "engine/resource/KyResourceBlob.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/core/PlatformThread.h"
#include "engine/entity/KyEntity.h"
#include "engine/input/KyGameUserBase.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/level/KyLevelUtils.h"
#include "game/online/KyGameServices.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "game/data/KyLevelLibrarySerializer.h"
#include "game/level/KyLevelChunkComponent.h"
#include "game/level/KyLevelFileReader.h"
#include "game/data/KyLevelLibrary.h"
#include "game/level/KyLevelMap.h"
#include "game/level/KyLevelPrefabEntity.h"
#include "game/level/KyLevelPrefabSerializer.h"
#include "game/level/KyLevelSectionData.h"
#include "game/level/KyEnemySpawnComponent.h"
#include "tests/game/level/KyLevelCreationTestSupport.h"

namespace
{
// Map cells hold the hash of a chunk's name, so a cell in these tests is written through this.
uint32_t ChunkHash(const char* name) { return KyHash::Compute(name); }

// Five entries, of which one survives loading: the first "p" with two entities. The others are a
// second "p" with one entity, an empty id, a missing id and an id without an entities tag. The
// second entity of "p" ignores the tint, which gives the tint check both cases.
constexpr const char* kPrefabs =
    "<levelprefabs><levelprefab><id>p</id><entities><entity serial=\"1\"><enemyspawn serial=\"1\"/></entity>"
    "<entity serial=\"2\"><enemyspawn serial=\"1\"/><entityproperties><ignoretint>1</ignoretint>"
    "</entityproperties></entity></entities></levelprefab>"
    "<levelprefab><id>p</id><entities><entity serial=\"1\"/></entities></levelprefab>"
    "<levelprefab><id></id><entities/></levelprefab><levelprefab><entities/></levelprefab>"
    "<levelprefab><id>noentities</id></levelprefab></levelprefabs>";
// A starts at x -5 and B at 0, so a chunk's origin may lie inside it or on its left edge. B names
// a prefab that does not exist, to show that it still uses up an instance index.
constexpr const char* kChunks =
    "<levelchunks><levelchunk name=\"A\"><min><x>-5</x><y>0</y></min><max><x>5</x><y>10</y></max>"
    "<objects><prefab><id>p</id><transform><x>1</x></transform></prefab></objects></levelchunk>"
    "<levelchunk name=\"B\"><min><x>0</x><y>0</y></min><max><x>20</x><y>10</y></max>"
    "<objects><prefab><id>p</id></prefab><prefab><id>unknown</id></prefab></objects></levelchunk></levelchunks>";

class LevelChunkCreatorTest : public KyLevelCreationTest::Fixture
{
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        WriteFile("design/level/prefabs.xml", kPrefabs);
        WriteFile("design/level/chunks.xml", kChunks);
        AddChunk("A", -5.0f, 5.0f, "chunks.xml");
        AddChunk("B", 0.0f, 20.0f, "chunks.xml");
        // C is known to the library with a width of 8, but its file is not written, so it stands
        // for a chunk that has a size and no content.
        AddChunk("C", 0.0f, 8.0f, "missing.xml");
        // Makes the tint differ from an untouched colour transform; otherwise a prefab that
        // ignores the tint could not be told from one that received it.
        m_tint.m_multiply[0] = 0.5f;
    }
    void TearDown() override
    {
        // The trees are taken apart while m_roots still holds their roots; the references are
        // dropped after that, then the prefabs, and the base fixture goes last.
        for (auto& root : m_roots)
            KyLevelCreationTest::DestroyTree(root.Get());
        m_roots.clear();
        m_prefabs.Clear();
        Fixture::TearDown();
    }
    void AddChunk(const char* name, float minX, float maxX, const char* file)
    {
        KyLevelChunkMetadata chunk;
        chunk.name = name;
        chunk.chunkFile = file;
        chunk.min = Math::KyVector2(minX, 0.0f);
        chunk.max = Math::KyVector2(maxX, 10.0f);
        m_library.AddChunkMetadata(chunk);
    }
    // Runs the job as the worker and the game thread would, one after the other.
    KyDisplayNodeObject* Build(const KyLevelMap& map, const KyLevelMap* source = nullptr)
    {
        // Loads the prefabs on the first call and keeps them for later ones, so a test may load
        // its own set beforehand.
        if (m_prefabs.GetPrefabCount() == 0)
            m_prefabs.LoadPrefabFilesBlocking(&m_resources, {KyStringFixed<64>("prefabs.xml")});
        KyLevelChunkCreator creator(&m_resources, KyEntityMgr::GetInstance(), &m_library, &m_prefabs, &map, {},
                                    m_tint);
        // Null for an ordinary plane. A duplicate plane needs the map it was copied from and
        // builds nothing without it.
        creator.SetSourceMap(source);
        creator.AddPlaneCreatedListener(
            [](void* user, const KyLevelCreatedPlane& plane) {
                static_cast<LevelChunkCreatorTest*>(user)->m_planes.push_back(plane);
            },
            this);
        // Create is the worker's half and OnCreated the game thread's. The name passed here is the
        // job's; the plane id that listeners see comes from the map.
        creator.Create("plane");
        creator.OnCreated("plane");
        // The creator dies when this function returns, so the reference in m_roots is what keeps
        // the returned raw pointer valid until TearDown.
        if (creator.GetPlaneRoot() != nullptr)
            m_roots.emplace_back(creator.GetPlaneRoot());
        return creator.GetPlaneRoot();
    }
    // The shipped data's resources and level library, its chunks and prefabs.
    static bool LoadShippedLibrary(KyResourceManager& shipped, KyLevelLibrary& library)
    {
        const std::string data = std::string(KY_SOURCE_DIR) + "/data/";
        shipped.ScanForResources(data.c_str(), data.c_str(), 0);
        // The scan comes first so that the files can be found, and the config comes before the
        // metadata because both metadata loads work on the library it fills. The result is false
        // when the config does not load.
        if (!KyLevelLibrarySerializer::LoadConfig(&shipped, "design\\level\\levellibrary.xml", &library))
            return false;
        KyLevelLibrarySerializer::LoadChunkMetadata(&shipped, &library);
        KyLevelLibrarySerializer::LoadPrefabMetadata(&shipped, &library);
        return true;
    }
    static std::vector<KyEntity*> Roots(KyDisplayNodeObject* plane)
    {
        std::vector<KyEntity*> roots;
        // The result of the cast is stored even if it is null, so the vector has one entry per
        // child and its size can be compared with the number of chunks.
        for (KyDisplayNodeObject* child = plane->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
            roots.push_back(KyDynamicCast<KyEntity>(child));
        return roots;
    }
    static std::vector<KyLevelPrefabEntity*> Prefabs(KyDisplayNodeObject* root)
    {
        std::vector<KyLevelPrefabEntity*> prefabs;
        for (KyDisplayNodeObject* child = root->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
            prefabs.push_back(KyDynamicCast<KyLevelPrefabEntity>(child));
        return prefabs;
    }

    KyLevelLibrary m_library;
    KyLevelPrefabSerializer m_prefabs;
    KyColorTransform m_tint;
    std::vector<KyLevelCreatedPlane> m_planes;
    std::vector<KySmartPointer<KyDisplayNodeObject>> m_roots;
};

// The list mixes a good file, an absent one, a broken one and another good one. The load still
// succeeds and carries on past the two that fail.
TEST_F(LevelChunkCreatorTest, PrefabFilesKeepTheFirstPrefabOfAnId)
{
    WriteFile("design/level/second.xml", "<levelprefabs><levelprefab><id>q</id><entities/></levelprefab>"
                                         "<levelprefab><id>p</id><entities/></levelprefab></levelprefabs>");
    WriteFile("design/level/broken.xml", "<levelprefabs><levelprefab>");
    ASSERT_TRUE(m_prefabs.LoadPrefabFilesBlocking(
        &m_resources, {KyStringFixed<64>("prefabs.xml"), KyStringFixed<64>("none.xml"), KyStringFixed<64>("broken.xml"),
                       KyStringFixed<64>("second.xml")}));
    EXPECT_TRUE(HasError("Failed to load prefab file none.xml."));
    EXPECT_TRUE(HasError("Failed to parse XML document for broken.xml."));
    EXPECT_TRUE(HasError("Failed to find tag id"));
    // Seven entries in the two readable files leave "p" and "q": two repeats of "p", the empty id,
    // the missing id and the prefab without entities are all dropped.
    EXPECT_EQ(m_prefabs.GetPrefabCount(), 2u);
    EXPECT_TRUE(m_prefabs.HasPrefab("q"));
    EXPECT_FALSE(m_prefabs.HasPrefab("noentities"));

    // The first "p" has two entities; the later one of the same file and of
    // the second file are ignored.
    KySmartPointer<KyEntity> root(new KyEntity());
    EXPECT_TRUE(m_prefabs.CreatePrefabEntities("p", 1, root.Get(), nullptr, Math::KyVector2(), Math::KyVector2(1, 1),
                                               0.0f, 0));
    // The child count tells which "p" won: 2 is the first definition, 1 would be the later one of
    // the same file and 0 the one of second.xml.
    EXPECT_EQ(root->GetChildCount(), 2);
    EXPECT_FALSE(m_prefabs.CreatePrefabEntities("unknown", 2, root.Get(), nullptr, Math::KyVector2(),
                                                Math::KyVector2(1, 1), 0.0f, 0));
    // Both entities of the instance share one instance key.
    const std::vector<KyLevelPrefabEntity*> prefabs = Prefabs(root.Get());
    EXPECT_NE(prefabs[0]->GetPrefabInstanceKey(), nullptr);
    EXPECT_EQ(prefabs[0]->GetPrefabInstanceKey(), prefabs[1]->GetPrefabInstanceKey());
    KyLevelCreationTest::DestroyTree(root.Get());

    // A second load forgets the first.
    ASSERT_TRUE(m_prefabs.LoadPrefabFilesBlocking(&m_resources, {KyStringFixed<64>("second.xml")}));
    EXPECT_EQ(m_prefabs.GetPrefabCount(), 2u);
    KySmartPointer<KyEntity> other(new KyEntity());
    EXPECT_TRUE(m_prefabs.CreatePrefabEntities("p", 1, other.Get(), nullptr, Math::KyVector2(), Math::KyVector2(1, 1),
                                               0.0f, 0));
    // The count of 2 above is the same before and after the reload, so it proves little by itself.
    // Here "p" is the empty one of second.xml: creating it succeeds and adds no child, while a
    // leftover from the first load would add two.
    EXPECT_EQ(other->GetChildCount(), 0);
    KyLevelCreationTest::DestroyTree(other.Get());
    EXPECT_FALSE(m_prefabs.LoadPrefabFilesBlocking(nullptr, {}));
}

TEST_F(LevelChunkCreatorTest, ChunksSitSideBySideWithTheirPrefabs)
{
    KyLevelMap map;
    map.SetCells({ChunkHash("A"), ChunkHash("B"), ChunkHash("A")});
    map.SetPlaneId("front");
    KyDisplayNodeObject* plane = Build(map);
    ASSERT_NE(plane, nullptr);
    const std::vector<KyEntity*> roots = Roots(plane);
    ASSERT_EQ(roots.size(), 3u);
    // A root stands at the left edge of its slot minus the chunk's own minimum x. The slots start
    // at 0, 10 and 30, which gives 0 + 5, 10 - 0 and 30 + 5.
    const float expectedX[] = {5.0f, 10.0f, 35.0f};
    const char* names[] = {"A", "B", "A"};
    std::vector<uint32_t> indices;
    for (size_t i = 0; i < roots.size(); ++i)
    {
        ASSERT_NE(roots[i], nullptr);
        EXPECT_FLOAT_EQ(roots[i]->GetPosition().x, expectedX[i]) << i;
        const auto* chunk = roots[i]->GetComponent<KyLevelChunkComponent>();
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(chunk->GetChunkInfo().chunkIndex, int32_t(i));
        EXPECT_STREQ(chunk->GetChunkInfo().chunkName.CStr(), names[i]);
        EXPECT_FLOAT_EQ(chunk->GetChunkInfo().positionX, expectedX[i]);
        EXPECT_GE(roots[i]->GetNetworkId(), 1);
        EXPECT_LE(roots[i]->GetNetworkId(), 4990);
        for (KyLevelPrefabEntity* prefab : Prefabs(roots[i]))
        {
            ASSERT_NE(prefab, nullptr);
            // Each "p" creates two entities with the same instance index, so every index is pushed
            // twice.
            indices.push_back(prefab->GetPrefabInstanceIndex());
            EXPECT_GE(prefab->GetNetworkId(), 1);
            // The tint reaches every prefab entity but the one that ignores it.
            EXPECT_EQ(prefab->GetColorTransform() == m_tint, !prefab->GetIgnoreTint());
        }
    }
    // The instances are counted per plane in creation order; B's unknown
    // prefab creates nothing but still takes index 3.
    EXPECT_EQ(indices, (std::vector<uint32_t>{1, 1, 2, 2, 4, 4}));
    ASSERT_EQ(m_planes.size(), 1u);
    EXPECT_EQ(m_planes[0].rootNode.Get(), plane);
    // "front" is the id set on the map, not the "plane" that Build hands to Create.
    EXPECT_STREQ(m_planes[0].planeId.CStr(), "front");
}

TEST_F(LevelChunkCreatorTest, GapsAndMissingFilesLeaveEmptySlots)
{
    KyLevelMap map;
    // The two kinds of gap differ: a C cell has no content but still takes its 8 units from the
    // library's metadata, while kEmptyCell takes no width at all.
    map.SetCells({ChunkHash("C"), ChunkHash("A"), KyLevelMap::kEmptyCell, ChunkHash("C"), ChunkHash("A")});
    KyDisplayNodeObject* plane = Build(map);
    ASSERT_NE(plane, nullptr);
    const std::vector<KyEntity*> roots = Roots(plane);
    ASSERT_EQ(roots.size(), 2u);
    // C is 8 wide, A 10: A sits at 8 + 5 and 8 + 10 + 8 + 5.
    EXPECT_FLOAT_EQ(roots[0]->GetPosition().x, 13.0f);
    EXPECT_FLOAT_EQ(roots[1]->GetPosition().x, 31.0f);
    // A file that fails to load is tried again for each cell that names it, here twice. A file
    // that loads is kept for the rest of the plane.
    EXPECT_EQ(m_log.Count("Failed to load level chunk file missing.xml"), 2);

    // A duplicate at half the source's camera scale sits at half its positions.
    KyLevelMap source;
    source.SetCells({ChunkHash("A"), ChunkHash("B"), ChunkHash("A")});
    KyLevelMap duplicate;
    duplicate.SetCells({ChunkHash("B"), KyLevelMap::kEmptyCell, ChunkHash("A")});
    duplicate.SetSourcePlaneName("front");
    duplicate.SetCameraScale(0.5f, 1.0f);
    KyDisplayNodeObject* copy = Build(duplicate, &source);
    ASSERT_NE(copy, nullptr);
    const std::vector<KyEntity*> copies = Roots(copy);
    ASSERT_EQ(copies.size(), 2u);
    // B takes over the position of the source's chunk in the same cell, the first A at 5, and
    // halves it. Placed by its own bounds it would stand at 0. The third cell gives 35 * 0.5 =
    // 17.5.
    EXPECT_FLOAT_EQ(copies[0]->GetPosition().x, 2.5f);
    EXPECT_FLOAT_EQ(copies[1]->GetPosition().x, 17.5f);

    // Without its source map, or without a map at all, nothing is built.
    EXPECT_EQ(Build(duplicate), nullptr);
    EXPECT_TRUE(HasError("A duplicate plane is being generated but no source map was supplied."));
    EXPECT_EQ(Build(KyLevelMap()), nullptr);
    EXPECT_TRUE(HasError("No chunks were specified."));
}

TEST_F(LevelChunkCreatorTest, AChunkFileThatLoadsIsReadOncePerPlane)
{
    // Each read of this file logs once for its chunk without bounds, so the
    // log counts the reads.
    WriteFile("design/level/counted.xml",
              "<levelchunks><levelchunk name=\"D\"><min><x>0</x><y>0</y></min><max><x>4</x><y>10</y></max>"
              "<objects><prefab><id>p</id></prefab></objects></levelchunk>"
              "<levelchunk name=\"E\"><max><x>4</x><y>10</y></max><objects/></levelchunk></levelchunks>");
    AddChunk("D", 0.0f, 4.0f, "counted.xml");
    AddChunk("E", 0.0f, 4.0f, "counted.xml");
    // The fixture's log keeps growing, so the checks below compare against this count instead of
    // expecting an absolute number.
    const int before = m_log.Count("Failed to find tag min");
    KyLevelMap map;
    // Four of the five cells name counted.xml. The A between them comes from chunks.xml, so the
    // test also covers going back to a file after another one was used.
    map.SetCells({ChunkHash("D"), ChunkHash("A"), ChunkHash("D"), ChunkHash("E"), ChunkHash("D")});
    KyDisplayNodeObject* plane = Build(map);
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(Roots(plane).size(), 4u);  // E is not in its file: an empty slot
    EXPECT_EQ(m_log.Count("Failed to find tag min") - before, 1);
    // A second plane reads the file again, once.
    Build(map);
    // The difference is still taken from the first count: one read for each plane. Each Build
    // makes a new creator, and what one has read does not carry over to the next.
    EXPECT_EQ(m_log.Count("Failed to find tag min") - before, 2);
}

TEST_F(LevelChunkCreatorTest, BuiltOnTheWorkerAndDeliveredOnTheGameThread)
{
    // The test puts its own job queue in place of the shared one and restores this pointer at the
    // end, so other tests find what was there before.
    KyAsyncResourceCreator* previous = KyAsyncResourceCreator::PeekInstance();
    auto* jobs = new KyAsyncResourceCreator();
    KyAsyncResourceCreator::SetInstance(jobs);
    m_prefabs.LoadPrefabFilesBlocking(&m_resources, {KyStringFixed<64>("prefabs.xml")});
    KyLevelMap map;
    map.SetCells({ChunkHash("A"), ChunkHash("B")});
    // Filled in by the listeners through their void pointer. The root is held by a smart pointer
    // so that the plane outlasts the job that made it.
    struct Seen
    {
        uint32_t thread = 0;
        KySmartPointer<KyDisplayNodeObject> root;
        int failures = 0;
    } seen;
    auto* creator = new KyLevelChunkCreator(&m_resources, KyEntityMgr::GetInstance(), &m_library, &m_prefabs, &map,
                                            {}, m_tint);
    creator->AddPlaneCreatedListener(
        [](void* user, const KyLevelCreatedPlane& plane) {
            auto* s = static_cast<Seen*>(user);
            s->thread = PlatformThread::GetCurrentThreadId();
            s->root = plane.rootNode;
        },
        &seen);
    creator->AddFailureListener([](void* user) { ++static_cast<Seen*>(user)->failures; }, &seen);
    ASSERT_TRUE(jobs->QueueTask(jobs->GetDefaultQueue(), creator, "front"));
    // Also protects the locals: the job uses the address of map and its listeners the address of
    // seen, so it has to be finished before either goes out of scope.
    jobs->WaitUntilIdle();
    // The thread starts as 0, so a match shows both that the listener ran and that it ran here and
    // not on the worker.
    EXPECT_EQ(seen.thread, PlatformThread::GetCurrentThreadId());
    ASSERT_NE(seen.root.Get(), nullptr);
    EXPECT_EQ(seen.root->GetChildCount(), 2);
    EXPECT_EQ(seen.failures, 0);
    // Hands the plane to TearDown, which destroys its tree as it does for planes made by Build.
    m_roots.push_back(seen.root);
    delete jobs;
    KyAsyncResourceCreator::SetInstance(previous);
}

// Each lockbox room seats four players on its deck: built from the shipped
// library, its spawns chosen one player after another as the lockbox level
// places them (every player counts, at least 0.75 apart) put the first
// player at the licence terminal's mission exit (x 2) and every other one a
// unit further right, inside the room's walls (x 0 to 16).
TEST_F(LevelChunkCreatorTest, TheShippedLockboxRoomsSeatFourPlayersOnTheirDeck)
{
    KyResourceManager shipped;
    KyLevelLibrary library;
    ASSERT_TRUE(LoadShippedLibrary(shipped, library));
    ASSERT_TRUE(m_prefabs.LoadPrefabFilesBlocking(&shipped, library.GetPrefabFiles()));
    KyGameUserManagerBase users;
    KyGameUserBase seats[4];
    for (int32_t i = 0; i < 4; ++i)
        users.m_users[i] = &seats[i];
    // The services now point at a local object, so the pointer has to be cleared before this test
    // returns.
    KyGameServices::Get().m_userManager = &users;
    for (const char* file : {"level_mothership.xml", "level_kid_hideout.xml"})
    {
        SCOPED_TRACE(file);
        KyLevelFileData level;
        ASSERT_TRUE(KyLevelFileReader::Load(&shipped, &library, file, level));
        ASSERT_EQ(level.planes.size(), 1u);
        // A fixed seed, like the one for the spawn generator below, gives the same choices on
        // every run.
        level.planes[0].seed = 1234;
        KyLevelMap map;
        ASSERT_TRUE(map.Create(&library, level.planes[0], {}));
        KyLevelChunkCreator creator(&shipped, KyEntityMgr::GetInstance(), &library, &m_prefabs, &map, {}, m_tint);
        creator.Create(map.GetPlaneId().CStr());
        creator.OnCreated(map.GetPlaneId().CStr());
        ASSERT_NE(creator.GetPlaneRoot(), nullptr);
        m_roots.emplace_back(creator.GetPlaneRoot());
        KyRandNumGenerator<KyRandomSeed> generator;
        generator.Seed(7);
        std::vector<KySmartPointer<KyEntity>> players;
        for (int32_t player = 0; player < 4; ++player)
        {
            float position[2] = {0.0f, 0.0f};
            int32_t entry = -1;
            // Expected x values are 2, 3, 4 and 5: one unit between neighbours, which satisfies
            // the minimum distance of 0.75.
            ASSERT_TRUE(KyLevelUtils::ChoosePlayerSpawn(3, 0.75f, generator, position, entry)) << "player " << player;
            EXPECT_FLOAT_EQ(position[0], 2.0f + float(player)) << "player " << player;
            EXPECT_EQ(entry, 5) << "the players fall onto the deck";
            players.emplace_back(new KyEntity());
            // The player is placed and registered before the next turn, because the next choice
            // has to keep its distance from the players already there.
            players.back()->SetPosition(position[0], position[1]);
            KyGameEntityUtils::RegisterPlayerCharacter(players.back()->GetHandle());
            KyGameEntityUtils::SetPlayerCharacterSlot(players.back()->GetHandle(), player);
        }
        // The second room must start without the players of the first, or their positions would
        // influence its spawns.
        KyGameEntityUtils::ClearPlayerCharacters();
    }
    KyGameServices::Get().m_userManager = nullptr;
    // The seats are declared after users and so are destroyed before it. Clearing the pointers
    // keeps users from holding addresses of seats that are gone.
    for (KyGameUserBase*& seat : users.m_users)
        seat = nullptr;
}

// The level the shipped playlist names, built from the shipped library,
// chunks and prefabs into chunk entities.
TEST_F(LevelChunkCreatorTest, TheShippedCityLevelBuilds)
{
    KyResourceManager shipped;
    KyLevelLibrary library;
    ASSERT_TRUE(LoadShippedLibrary(shipped, library));

    KyLevelFileData level;
    ASSERT_TRUE(KyLevelFileReader::Load(&shipped, &library, "city_01.xml", level));
    ASSERT_EQ(level.planes.size(), 2u);
    // Sized once up front, so the address of maps[0], which the second map and the creators are
    // given, stays valid.
    std::vector<KyLevelMap> maps(level.planes.size());
    for (KyLevelPlaneData& plane : level.planes)
        plane.seed = 1234;
    ASSERT_TRUE(maps[0].Create(&library, level.planes[0], {}));
    // The first map has to be complete by now, as the second is derived from it.
    ASSERT_TRUE(maps[1].CreateDuplicate(&library, level.planes[1], &maps[0], {}));
    ASSERT_TRUE(maps[0].IsValid());
    ASSERT_TRUE(maps[1].IsValid());

    ASSERT_TRUE(m_prefabs.LoadPrefabFilesBlocking(&shipped, library.GetPrefabFiles()));
    EXPECT_TRUE(m_prefabs.HasPrefab("ground"));
    EXPECT_TRUE(m_prefabs.HasPrefab("playerspawn"));
    for (const KyLevelMap& map : maps)
    {
        KyLevelChunkCreator creator(&shipped, KyEntityMgr::GetInstance(), &library, &m_prefabs, &map, {}, m_tint);
        // Set for both planes, so the first map is its own source here. The duplicate is the one
        // that cannot be built without it.
        creator.SetSourceMap(&maps[0]);
        creator.Create(map.GetPlaneId().CStr());
        // The root exists as soon as Create returns. This test looks at the tree alone and has no
        // listener, so it does not call OnCreated.
        ASSERT_NE(creator.GetPlaneRoot(), nullptr);
        m_roots.emplace_back(creator.GetPlaneRoot());
        const std::vector<KyEntity*> roots = Roots(creator.GetPlaneRoot());
        EXPECT_EQ(roots.size(), 4u);
        for (KyEntity* root : roots)
        {
            ASSERT_GE(root->GetChildCount(), 2);
            bool spawn = false;
            bool ground = false;
            for (KyLevelPrefabEntity* prefab : Prefabs(root))
            {
                // The flags add up over all prefabs of a chunk: one with an enemy spawn and one
                // with a collision are enough, and a single prefab may supply both.
                spawn = spawn || prefab->GetComponent<KyEnemySpawnComponent>() != nullptr;
                // Players stand on the ground strip.
                ground = ground || prefab->GetComponent<KyComponentCollision>() != nullptr;
            }
            EXPECT_TRUE(spawn);
            EXPECT_TRUE(ground);
        }
    }
    // Comes after both planes are built, so one error logged while loading the library, making the
    // maps or creating the chunks fails the test.
    for (const auto& line : m_log.m_lines)
        EXPECT_NE(line.level, kLogError) << line.function << ": " << line.text;

    // The animation file the prefabs name ships and exports the clips their
    // graphics show and the decals the shipped decal templates lay.
    KyResourceBlob blob;
    ASSERT_TRUE(shipped.LoadResourceAsBinary(
        KyResourceManager::CalculateResourceNameHash(KyGamePathUtils::GetAnimPath("props").CStr(), "props", "vxa"),
        blob));
    // The stream is built on the blob's own pointer and size, so the blob is declared first and
    // outlives both the stream and the reader.
    KyMemoryInputStream stream(blob.GetData(), blob.GetSize());
    KyVxaReader reader(stream);
    KyVxaFileData file;
    ASSERT_TRUE(reader.ReadFile(file));
    // Compared as a whole set: the order of the exports does not matter, but an extra name fails
    // just as a missing one does. A clip added to or removed from the file needs the same change
    // in the list below.
    std::set<std::string> exported;
    for (const auto& entry : file.m_exportNames)
        exported.insert(entry.second.CStr());
    // The other shipped levels' backgrounds (their back planes' prefabs) and
    // skies (their section entities) come from the same file, and so does
    // the mothership deck's backdrop, and the objectives' generator.
    EXPECT_EQ(exported, (std::set<std::string>{"ground", "lamp", "decal_blood", "decal_blood_dirt", "decal_scorch",
                                               "crate", "generator", "plank", "nail", "fx_dust", "fx_blood", "fx_spark", "switchbox", "city.sky",
                                               "city.skyline", "tutorial.background", "checkpoint.background",
                                               "bonus.background", "tutorial.sky", "checkpoint.sky", "bonus.sky",
                                               "mothership.deck"}));
    // Clips are drawn in pixels at 96 to the world unit: the ground tile
    // (shape 1) is one unit square, not a speck.
    bool tile = false;
    for (const auto& shape : file.m_shapes)
        if ((shape->m_characterId & 0xFFFFu) == 1u)
        {
            // Without this flag the loop would pass when the file holds no such shape. The bounds
            // may be off by one pixel, so a width from 95 to 97 is accepted.
            tile = true;
            EXPECT_NEAR(shape->m_bounds.m_right - shape->m_bounds.m_left, 96.0f, 1.0f);
            EXPECT_NEAR(shape->m_bounds.m_bottom - shape->m_bounds.m_top, 96.0f, 1.0f);
        }
    EXPECT_TRUE(tile);
}
}  // namespace
