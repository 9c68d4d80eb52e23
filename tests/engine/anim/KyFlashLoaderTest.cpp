/*
 * Drives whole animation files through the movie clip manager. File bytes are built in memory,
 * written to a temporary folder, found by a resource scan and loaded by path and name, either
 * directly or on a worker; the tests then look at the parser, meshes, exported names and display
 * nodes that come out. All of this rests on singletons, so the fixture sizes them before a test
 * and takes them down in a fixed order after it. A test that writes further files has to scan
 * again before it loads them.
 */
#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

#include "engine/anim/KyFlashBitmap.h"
#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/anim/KyFlashRuntimeParser.h"
#include "engine/anim/KyFlashGraphic.h"
#include "engine/anim/KyVxaMesh.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyNullRenderContext.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/resource/KyMovieClipReferenceTable.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "tests/engine/anim/KyAnimTestSupport.h"
#include "tests/platform/PlatformAllocationProbe.h"
#include "tests/engine/resource/KyResourceTestSupport.h"
#include "tools/KyVxaWriter.h"

namespace
{
// An animation file with one square shape (id 1) and two exported clips:
// "hero" (3 frames, the square at depth 1) and "spark" (one frame).
std::vector<uint8_t> BuildHero(const char* secondExport = "spark")
{
    KyVxaWriter vxa;
    vxa.m_shapes.push_back(KyVxaWriter::Square(1));
    KySwfTagWriter hero;
    KySwfTagWriter::Place place;
    place.m_depth = 1;
    place.m_characterId = 1;
    // The square is placed once and no tag removes it, so it stays on the display list in all
    // three frames.
    hero.PlaceObject(place).ShowFrame().ShowFrame().ShowFrame().End();
    KySwfTagWriter spark;
    spark.ShowFrame().End();
    // A sprite entry is its id, its frame count and its timeline; the count has to match the
    // ShowFrame tags written above. The exports then tie a name to a sprite id.
    vxa.m_sprites.push_back({2, 3, hero.m_bytes});
    vxa.m_sprites.push_back({3, 1, spark.m_bytes});
    vxa.m_exports.push_back({"hero", 2});
    vxa.m_exports.push_back({secondExport, 3});
    return vxa.Build();
}

// A file of squares with the given character ids and one exported clip that
// places the first of them.
std::vector<uint8_t> BuildSquares(const std::vector<uint32_t>& ids)
{
    KyVxaWriter vxa;
    // Ids are written in the order given and may repeat, which the mesh order test uses. They must
    // keep clear of 100, the id of the clip below.
    for (uint32_t id : ids)
        vxa.m_shapes.push_back(KyVxaWriter::Square(id));
    KySwfTagWriter clip;
    KySwfTagWriter::Place place;
    place.m_depth = 1;
    // at() makes an empty id list throw instead of reading past its end.
    place.m_characterId = int32_t(ids.at(0));
    clip.PlaceObject(place).ShowFrame().End();
    vxa.m_sprites.push_back({100, 1, clip.m_bytes});
    vxa.m_exports.push_back({"squares", 100});
    return vxa.Build();
}


KySwfTagWriter::Place PlaceOf(int32_t depth, int32_t id)
{
    KySwfTagWriter::Place place;
    place.m_depth = depth;
    place.m_characterId = id;
    return place;
}

// A file whose dictionary would take one id twice: square 1, clip 10 (two
// frames of the square), the given extra shapes and sprites after them, and
// clip 20, exported under the file's name, playing the given timeline.
struct RepeatedId
{
    // One string serves as folder, file name, exported clip name and the name expected in the log
    // line.
    const char* m_file;
    // Stated by hand to build the expected log line, so it has to agree with the shapes, sprites
    // or timeline tags of the case.
    uint16_t m_id;  // the id defined twice
    std::vector<KyVxaWriter::Shape> m_shapes;
    std::vector<KyVxaWriter::Sprite> m_sprites;
    std::vector<uint8_t> m_timeline;  // clip 20's
    // What the kept (first) definition shows once the file is loaded.
    std::function<void(KyFlashRuntimeParser&)> m_check;
};

// The order of writing decides which definition counts as the first. Square 1 goes in ahead of the
// extra shapes and clip 10 ahead of the extra sprites, so anything a case adds under those ids is
// the second definition. Clip 20 comes last, and definition tags inside its timeline follow the
// file's shapes and the other sprites.
std::vector<uint8_t> BuildRepeatedId(const RepeatedId& c)
{
    KyVxaWriter vxa;
    vxa.m_shapes.push_back(KyVxaWriter::Square(1));
    vxa.m_shapes.insert(vxa.m_shapes.end(), c.m_shapes.begin(), c.m_shapes.end());
    KySwfTagWriter first;
    first.PlaceObject(PlaceOf(1, 1)).ShowFrame().ShowFrame().End();
    vxa.m_sprites.push_back({10, 2, first.m_bytes});
    vxa.m_sprites.insert(vxa.m_sprites.end(), c.m_sprites.begin(), c.m_sprites.end());
    vxa.m_sprites.push_back({20, 2, c.m_timeline});
    vxa.m_exports.push_back({c.m_file, 20});
    return vxa.Build();
}

// Two frames placing clip 10, after the definition tags given.
std::vector<uint8_t> PlacingClip10(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& definitions = {})
{
    KySwfTagWriter w;
    // Definitions go ahead of the placement, so a clash has already been met when clip 10 is
    // placed.
    for (const auto& [tag, body] : definitions)
        w.Tag(tag, body, true);
    w.PlaceObject(PlaceOf(1, 10)).ShowFrame().ShowFrame().End();
    return w.m_bytes;
}

// A lossless 32-bit bitmap of width x 1 pixels under the id.
std::vector<uint8_t> BitmapTag(uint16_t id, uint16_t width)
{
    std::vector<uint8_t> pixels(size_t(width) * 4, 0xFF);
    // compressBound gives the worst-case size for the buffer; compress2 then overwrites packed
    // with the size really used, and the resize trims the stream to it.
    uLongf packed = compressBound(uLong(pixels.size()));
    std::vector<uint8_t> stream(packed);
    compress2(stream.data(), &packed, pixels.data(), uLong(pixels.size()), 9);
    stream.resize(packed);
    // The body is the id, the byte 5, the width, a height of 1 and then the zlib stream. The
    // pixels are all alike, so the width is what tells two bitmaps under one id apart.
    std::vector<uint8_t> body;
    KySwfTagWriter::U16(body, id);
    body.push_back(5);
    KySwfTagWriter::U16(body, width);
    KySwfTagWriter::U16(body, 1);
    body.insert(body.end(), stream.begin(), stream.end());
    return body;
}

// A font definition: the id, then flags, a language code and a name.
std::vector<uint8_t> FontTag(uint16_t id)
{
    std::vector<uint8_t> body;
    KySwfTagWriter::U16(body, id);
    // The 4 is the length of the name after it and has to change with the name. The same body is
    // used under tag 48 and tag 75.
    body.insert(body.end(), {0, 0, 4, 'f', 'o', 'n', 't', 0, 0});
    return body;
}

// Adds the reference tables, the files on disk and the resource scan on top of the pools of
// KyAnimTest. The base is set up first and taken down last.
class FlashLoaderTest : public KyAnimTest
{
protected:
    void SetUp() override
    {
        KyAnimTest::SetUp();
        KyMovieClipReferenceTable::GetInstance()->SetCapacity(64);
        KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(64);
        KyVxaReferenceTable::GetInstance()->SetCapacity(64);
        m_data.Write("anim/hero/hero.vxa", BuildHero());
        // twin repeats hero's shape id and its exported name, for the tests of clashes between two
        // files.
        m_data.Write("anim/twin/twin.vxa", BuildHero("hero"));
        std::vector<uint8_t> truncated = BuildHero();
        // Half of a well-formed file: it begins correctly and breaks off partway.
        truncated.resize(truncated.size() / 2);
        m_data.Write("anim/bad/bad.vxa", truncated);
        KyResourceManager::GetInstance()->ClearResources();
        // The scan finds what is on disk at this moment, so it has to follow the writes above.
        KyResourceManager::GetInstance()->ScanForResources(m_data.Path().c_str(), m_data.Path().c_str(), 0);
    }
    void TearDown() override
    {
        // Finished nodes are taken from their parents first, while their clips and files are still
        // loaded.
        KyMovieClipObject::ProcessFinishedNodes();
        KyMovieClipHandle::DisableDeferredRelease();
        // Instance nodes play clips of the loaded files, so their table goes before the manager
        // unloads those files.
        KyInstanceMovieClipReferenceTable::DestroyInstance();
        KyFlashMovieClipMgr::DestroyInstance();  // unloads every file, then the pools
        KyMovieClipReferenceTable::DestroyInstance();
        // Unloading a file takes its meshes out of this table, so the table has to outlive the
        // manager.
        KyVxaReferenceTable::DestroyInstance();
        KyResourceManager::GetInstance()->ClearResources();
        KyAnimTest::TearDown();
    }

    // Loads "hero" and names a new node of its clip with the handle.
    static KyMovieClipObject* NewHero(KyMovieClipHandle& handle)
    {
        // The load is counted by the manager and is not undone here; a test either drops the count
        // itself or leaves the file to TearDown. The node returned is borrowed from the handle.
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/hero", "hero");
        KyMovieClipHandle::NewMovieClip(handle, "hero");
        return handle.Get();
    }

    KyTempFolder m_data;
};

TEST_F(FlashLoaderTest, AFileLoadsOnAWorkerAndRegistersItsExportedClips)
{
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::GetInstance();
    KyFlashMovieClipMgr* manager = KyFlashMovieClipMgr::GetInstance();
    // Only the path is queued. The file is afterwards found as "hero", the last component of that
    // path.
    ASSERT_TRUE(creator->QueueTask(creator->GetDefaultQueue(), new KyFlashMovieClipMgr::ResourceCreator(), "anim/hero"));
    // Without this wait the lookup below could run while the worker is still loading.
    creator->WaitUntilIdle();
    KyFlashRuntimeParser* parser = manager->FindParser("hero");
    ASSERT_NE(parser, nullptr);
    EXPECT_NE(parser->GetOwnerThread(), manager->GetThread());  // loaded on the worker
    EXPECT_FALSE(parser->IsOwnedByCurrentThread());
    // Loading leaves the file with the worker's thread. This hands it to the manager's thread,
    // which is the one running the test, as the next check shows.
    manager->SetFileOwnerThread("hero", manager->GetThread(), 2);
    EXPECT_TRUE(parser->IsOwnedByCurrentThread());
    EXPECT_FALSE(parser->IsSharedUse());
    EXPECT_EQ(parser->GetMeshCount(), 1u);
    auto* square = static_cast<KyFlashGraphic*>(parser->GetCharacter(1));
    ASSERT_NE(square, nullptr);
    EXPECT_NE(square->GetMesh(), nullptr);
    EXPECT_TRUE(KyMovieClipHandle::IsExportedClip("hero"));
    EXPECT_TRUE(KyMovieClipHandle::IsExportedClip("spark"));

    // A second file exporting "hero" again is refused for that name.
    manager->LoadAnimFile("anim/twin", "twin");
    EXPECT_EQ(m_log.Count("Duplicate exported movie clip name 'hero'"), 1);

    // Counting: a second load only counts; the file goes at zero.
    manager->LoadAnimFile("anim/hero", "hero");
    EXPECT_EQ(m_log.Count("file name 'hero' already registered"), 1);
    EXPECT_EQ(manager->GetRefCount("hero"), 2);
    manager->DecAnimFileRefCount("hero");
    EXPECT_NE(manager->FindParser("hero"), nullptr);
    manager->DecAnimFileRefCount("hero");
    EXPECT_EQ(manager->FindParser("hero"), nullptr);
    EXPECT_EQ(m_log.Count("Unloading anim file hero"), 1);
    // The twin file is still loaded, yet the name is gone: a name refused to a file is not passed
    // on to it when the holder unloads.
    EXPECT_FALSE(KyMovieClipHandle::IsExportedClip("hero"));
    manager->DecAnimFileRefCount("hero");  // not loaded: nothing happens
}

TEST_F(FlashLoaderTest, ClipsOfAFileAreDrawnOnlyOnItsOwnerThread)
{
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::GetInstance();
    KyFlashMovieClipMgr* manager = KyFlashMovieClipMgr::GetInstance();
    ASSERT_TRUE(creator->QueueTask(creator->GetDefaultQueue(), new KyFlashMovieClipMgr::ResourceCreator(), "anim/hero"));
    creator->WaitUntilIdle();
    KyMovieClipHandle handle;
    // Making a node by its exported name works before the hand-over; it is drawing that depends on
    // the owner thread.
    KyMovieClipHandle::NewMovieClip(handle, "hero");
    KyMovieClipObject* node = handle.Get();
    ASSERT_NE(node, nullptr);
    // Render copies the position into the clip's matrix. A translation still at 0 therefore shows
    // that the refused Render left the clip untouched, and 50 shows that the later one reached it.
    node->SetPosition(50.0f, 60.0f);
    KyNullRenderContext context;
    const auto drawn = [&context] {
        return context.GetStatistics().m_values[KyFrameStatistics::kMovieClipObjectsDrawn];
    };
    node->Render(nullptr, &context);  // the file still belongs to the loading worker
    EXPECT_EQ(drawn(), 0u);
    EXPECT_EQ(node->GetClip()->m_matrix.m_translateX, 0.0f);
    manager->SetFileOwnerThread("hero", manager->GetThread(), 2);
    node->Render(nullptr, &context);
    EXPECT_EQ(drawn(), 1u);
    EXPECT_EQ(node->GetClip()->m_matrix.m_translateX, 50.0f);
    handle.Release();
}

TEST_F(FlashLoaderTest, MeshesAreFiledUnderTheFileAndTheShapesCharacterId)
{
    KyFlashMovieClipMgr* manager = KyFlashMovieClipMgr::GetInstance();
    KyVxaReferenceTable* meshes = KyVxaReferenceTable::GetInstance();
    manager->LoadAnimFile("anim/hero", "hero");
    manager->LoadAnimFile("anim/twin", "twin");  // the same shape id in another file
    KyFlashRuntimeParser* hero = manager->FindParser("hero");
    KyFlashRuntimeParser* twin = manager->FindParser("twin");
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(twin, nullptr);
    ASSERT_EQ(hero->GetMeshes().size(), 1u);
    // The key is the hash of the file name together with the shape's character id. Both files use
    // id 1, so the name alone keeps the two meshes apart.
    const KyVxaMeshHandle heroMesh = meshes->FindMesh(KyHash("hero"), 1);
    const KyVxaMeshHandle twinMesh = meshes->FindMesh(KyHash("twin"), 1);
    EXPECT_EQ(heroMesh.GetId(), hero->GetMeshes()[0].GetId());
    EXPECT_EQ(twinMesh.GetId(), twin->GetMeshes()[0].GetId());
    EXPECT_NE(heroMesh.GetId(), twinMesh.GetId());
    EXPECT_EQ(static_cast<KyFlashGraphic*>(hero->GetCharacter(1))->GetMesh(), heroMesh.Get());

    // Unloading releases the file's meshes and their keys; the other file keeps its own.
    manager->DecAnimFileRefCount("hero");
    // A key that is not filed gives a handle with id 0.
    EXPECT_EQ(meshes->FindMesh(KyHash("hero"), 1).GetId(), 0u);
    // heroMesh still carries its old id, but the mesh behind it is gone, so a handle kept past the
    // unload yields null and not a stale pointer.
    EXPECT_EQ(heroMesh.Get(), nullptr);
    EXPECT_NE(twinMesh.Get(), nullptr);
}

TEST_F(FlashLoaderTest, RepeatedShapeIdsAndAFullMeshTableKeepMeshesInShapeOrder)
{
    KyFlashMovieClipMgr* manager = KyFlashMovieClipMgr::GetInstance();
    KyVxaReferenceTable* meshes = KyVxaReferenceTable::GetInstance();
    m_data.Write("anim/repeat/repeat.vxa", BuildSquares({1, 1, 2}));
    m_data.Write("anim/many/many.vxa", BuildSquares({5, 6, 7}));
    // The scan in SetUp ran before these two files were written, so they need another one.
    KyResourceManager::GetInstance()->ScanForResources(m_data.Path().c_str(), m_data.Path().c_str(), 0);

    // The later shape of id 1 is refused: the first keeps the id, listed once.
    manager->LoadAnimFile("anim/repeat", "repeat");
    KyFlashRuntimeParser* repeat = manager->FindParser("repeat");
    ASSERT_NE(repeat, nullptr);
    // The list has one entry for each shape of the file, refused ones included, so an index into
    // it is the shape's place in the file. For ids 1, 1, 2 the entries are a mesh, an empty handle
    // and a mesh.
    ASSERT_EQ(repeat->GetMeshes().size(), 3u);
    EXPECT_EQ(repeat->GetMeshes()[0].GetId(), meshes->FindMesh(KyHash("repeat"), 1).GetId());
    EXPECT_EQ(repeat->GetMeshes()[1].GetId(), 0u);
    EXPECT_EQ(repeat->GetMeshes()[2].GetId(), meshes->FindMesh(KyHash("repeat"), 2).GetId());
    // Two of the three shapes are filed, under ids 1 and 2; the refused one takes no room in the
    // table.
    EXPECT_EQ(meshes->GetCount(), 2u);
    manager->DecAnimFileRefCount("repeat");
    EXPECT_EQ(meshes->GetCount(), 0u);

    // Room for one mesh: the second and third shapes are refused, and the
    // first keeps its place in the list.
    meshes->SetCapacity(2);
    manager->LoadAnimFile("anim/many", "many");
    KyFlashRuntimeParser* many = manager->FindParser("many");
    ASSERT_NE(many, nullptr);
    ASSERT_EQ(many->GetMeshes().size(), 3u);
    // The capacity of 2 holds just one mesh: shape 5 is filed, while 6 and 7 get empty handles.
    // The load itself still succeeds.
    EXPECT_NE(many->GetMeshes()[0].Get(), nullptr);
    EXPECT_EQ(many->GetMeshes()[1].GetId(), 0u);
    EXPECT_EQ(many->GetMeshes()[2].GetId(), 0u);
    EXPECT_EQ(static_cast<KyFlashGraphic*>(many->GetCharacter(5))->GetMesh(), many->GetMeshes()[0].Get());
    // Shape 6 is still in the dictionary as a graphic; a refused mesh costs it the mesh and not
    // the definition.
    EXPECT_EQ(static_cast<KyFlashGraphic*>(many->GetCharacter(6))->GetMesh(), nullptr);
    EXPECT_EQ(meshes->GetCount(), 1u);
}

// A file may define an id again (a damaged or hostile file, or an override
// package laid over the shipped data): the second definition is refused with
// an error naming the file and the id, and the first is kept, so nothing
// that was placed from the first points into a released definition. Clip 10's
// second definition places clip 10 itself.
TEST_F(FlashLoaderTest, ASecondDefinitionOfAnIdIsRefusedAndTheFirstKept)
{
    KySwfTagWriter selfPlacing;
    // Each frame places clip 10 inside clip 10, so taking this definition over the first would
    // make a clip that contains itself.
    selfPlacing.PlaceObject(PlaceAtDepth(1, 10)).ShowFrame().PlaceObject(PlaceAtDepth(2, 10)).ShowFrame().End();
    // Both definitions of clip 10 have two frames, so the frame count cannot tell them apart. The
    // first child can: it is character 1 in the kept definition and 10 in the refused one. A
    // failed ASSERT leaves only this lambda, and the test goes on.
    const auto keptClip10 = [](KyFlashRuntimeParser& parser) {
        auto* clip = static_cast<KyFlashMovieClip*>(parser.GetCharacter(10));
        ASSERT_NE(clip, nullptr);
        ASSERT_TRUE(clip->IsMovieClip());
        EXPECT_EQ(clip->GetFrameCount(), 2);
        ASSERT_NE(clip->GetDisplayList().GetFirst(), nullptr);
        EXPECT_EQ(clip->GetDisplayList().GetFirst()->m_characterId, 1) << "the first definition places the square";
    };
    // The second square 1 is made with 20 where the kept one has an m_xMax of 10, so the bounds
    // show which of them stayed.
    KyVxaWriter::Shape bigSquare = KyVxaWriter::Square(1, 20.0f);
    // The second definition reaches the file in three ways: as an extra shape, as an extra sprite,
    // or as a tag in clip 20's timeline. Some cases repeat the same kind of character and others
    // put a different kind over it, since all kinds share one id space.
    const std::vector<RepeatedId> cases = {
        {"clip", 10, {}, {{10, 2, selfPlacing.m_bytes}}, PlacingClip10(), keptClip10},
        {"mesh", 1, {bigSquare}, {}, PlacingClip10(),
         [](KyFlashRuntimeParser& parser) {
             auto* square = static_cast<KyFlashGraphic*>(parser.GetCharacter(1));
             ASSERT_NE(square, nullptr);
             EXPECT_EQ(square->m_xMax, 10.0f);
             ASSERT_EQ(parser.GetMeshes().size(), 2u);
             EXPECT_EQ(square->GetMesh(), parser.GetMeshes()[0].Get());
             EXPECT_NE(square->GetMesh(), nullptr);
             EXPECT_EQ(parser.GetMeshes()[1].GetId(), 0u) << "the second mesh is not filed";
         }},
        {"bitmap", 30, {}, {}, PlacingClip10({{36, BitmapTag(30, 1)}, {36, BitmapTag(30, 2)}}),
         [](KyFlashRuntimeParser& parser) {
             auto* bitmap = static_cast<KyFlashBitmap*>(parser.GetCharacter(30));
             ASSERT_NE(bitmap, nullptr);
             // The first bitmap is 1 pixel wide and the second 2.
             EXPECT_EQ(bitmap->m_width, 1u);
         }},
        {"font", 40, {}, {}, PlacingClip10({{48, FontTag(40)}, {75, FontTag(40)}}), nullptr},
        {"fontoverclip", 10, {}, {}, PlacingClip10({{48, FontTag(10)}}), keptClip10},
        {"clipovermesh", 1, {}, {{1, 1, KySwfTagWriter().ShowFrame().End().m_bytes}}, PlacingClip10(),
         [](KyFlashRuntimeParser& parser) {
             ASSERT_NE(parser.GetCharacter(1), nullptr);
             // The kept character is the square, so code that took the id for the later sprite
             // would cast it to the wrong type.
             EXPECT_FALSE(parser.GetCharacter(1)->IsMovieClip());
         }},
    };
    KyFlashMovieClipMgr* manager = KyFlashMovieClipMgr::GetInstance();
    for (const RepeatedId& c : cases)
    {
        SCOPED_TRACE(c.m_file);
        // Lines from earlier cases are dropped, so the count below covers this file alone.
        m_log.m_lines.clear();
        const std::string folder = std::string("anim/") + c.m_file;
        m_data.Write(folder + "/" + c.m_file + ".vxa", BuildRepeatedId(c));
        // Each pass writes a new file, which the manager can load only after a scan has found it.
        KyResourceManager::GetInstance()->ScanForResources(m_data.Path().c_str(), m_data.Path().c_str(), 0);
        manager->LoadAnimFile(folder.c_str(), c.m_file);
        KyFlashRuntimeParser* parser = manager->FindParser(c.m_file);
        ASSERT_NE(parser, nullptr);
        char line[128];
        std::snprintf(line, sizeof(line), "Character %d of '%s' is defined again", int(c.m_id), c.m_file);
        EXPECT_EQ(m_log.Count(line), 1);
        // The font case has no check of its own; it rests on the log line and on the playback
        // below.
        if (c.m_check)
            c.m_check(*parser);

        // Played, as the game plays it, and as a new instance of the clip.
        KyMovieClipHandle handle;
        KyMovieClipHandle::NewMovieClip(handle, c.m_file);
        ASSERT_NE(handle.Get(), nullptr);
        // The step is a static switch read by Tick: while it is on, each Tick moves a playing clip
        // by a frame. It is turned off again after the loop so that later ticks do not move clips.
        KyMovieClipObject::SetClipStepAdvance();
        // Six steps are more than the clip's two frames, so playback also passes the end and comes
        // back to the placements.
        for (int i = 0; i < 6; ++i)
            handle.Get()->Tick(0.0f);
        KyMovieClipObject::SetClipStepNone();
        KySmartPointer<KyMovieClipObject> copy(KyMovieClipObject::CreateInstanceOf(handle.Get()->GetClip()));
        ASSERT_TRUE(copy);
        // A node from CreateInstanceOf starts out stopped, so it has to be set playing before its
        // clip is stepped.
        copy->GotoAndPlay(1);
        for (int i = 0; i < 6; ++i)
            copy->GetClip()->StepFrame();
        KyFlashCharacter* placed = copy->GetClip()->GetDisplayList().GetFirst();
        ASSERT_NE(placed, nullptr);
        // Clip 20 places clip 10 in every case, whichever id was defined twice.
        EXPECT_EQ(placed->m_characterId, 10);
        // The copy and the handle's node play this file's clips, so both are let go before the
        // count drops and the file unloads.
        copy = nullptr;
        handle.Release();
        manager->DecAnimFileRefCount(c.m_file);
    }
}

TEST_F(FlashLoaderTest, ACorruptFileIsRefusedAndTheRestStaysLoaded)
{
    KyFlashMovieClipMgr* manager = KyFlashMovieClipMgr::GetInstance();
    manager->LoadAnimFile("anim/hero", "hero");
    manager->LoadAnimFile("anim/bad", "bad");
    // This file is found but cannot be parsed, while "none" below has no resource at all; the two
    // failures log different lines.
    EXPECT_EQ(m_log.Count("Error while parsing VXA file"), 1);
    manager->LoadAnimFile("anim/none", "none");
    EXPECT_EQ(m_log.Count("Failed to load VXA resource"), 1);
    EXPECT_TRUE(KyMovieClipHandle::IsExportedClip("hero"));
}

TEST_F(FlashLoaderTest, PathsNameTheirLastComponent)
{
    char name[260];
    KyFlashMovieClipMgr::ResourceCreator::NameOfPath("anim/hero", name);
    EXPECT_STREQ(name, "hero");
    // Both kinds of slash separate components, and whatever stands before the last one is dropped.
    KyFlashMovieClipMgr::ResourceCreator::NameOfPath("anim\\boss\\robot", name);
    EXPECT_STREQ(name, "robot");
}

TEST_F(FlashLoaderTest, HandlesMakeInstancesAndReleaseThemDeferred)
{
    KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/hero", "hero");
    KyMovieClipHandle empty;
    EXPECT_EQ(empty.Get(), nullptr);
    // Releasing an empty handle is allowed and does nothing.
    empty.Release();
    KyMovieClipHandle handle;
    KyMovieClipHandle::NewMovieClip(handle, "villain");
    // A failed lookup leaves the handle at id 0, so callers can test the handle itself.
    EXPECT_EQ(handle.GetId(), 0u);
    EXPECT_EQ(m_log.Count("Unknown exported clip. Cannot find by name villain"), 1);

    KyMovieClipHandle::NewMovieClip(handle, "hero");
    KyMovieClipObject* node = handle.Get();
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(handle.IsInstance());
    EXPECT_STREQ(node->GetName(), "hero");
    EXPECT_EQ(node->GetCurrentFrame(), 1);
    EXPECT_EQ(node->GetFrameCount(), 3);
    // The manager keeps its clip nodes in a list, and the newest is at the front.
    EXPECT_EQ(KyFlashMovieClipMgr::GetInstance()->GetFirstClipObject(), node);

    KySmartPointer<KyDisplayNodeObject> parent(new KyDisplayNodeObject());
    parent->AddChild(node, 0);
    // With the deferred list off the released handle is dropped at once, and
    // the node still hides.
    KyMovieClipHandle unlisted = handle;
    // Only the handle passed in is emptied. The original handle keeps its id and still reaches the
    // node, which the second half of the test needs.
    KyMovieClipHandle::ReleaseDeferred(unlisted);
    EXPECT_EQ(unlisted.GetId(), 0u);
    EXPECT_FALSE(node->IsVisible());
    EXPECT_EQ(KyMovieClipHandle::GetDeferredCount(), 0u);
    // Shown again so that the next hiding can be told from this one.
    node->SetVisible(true);

    KyMovieClipHandle::EnableDeferredRelease();
    // The copy shares the id without being emptied by the release, so it can show later whether
    // the instance itself has ended.
    KyMovieClipHandle copy = handle;
    KyMovieClipHandle::ReleaseDeferred(handle);
    EXPECT_EQ(handle.GetId(), 0u);
    EXPECT_FALSE(node->IsVisible());
    // Until the flush the node is hidden but remains a child, so a release in the middle of a tick
    // does not change the parent's children.
    EXPECT_EQ(parent->GetChildCount(), 1);
    KyMovieClipHandle::FlushDeferredReleases();
    EXPECT_EQ(parent->GetChildCount(), 0);
    // The flush ended the instance, so the id held by the copy no longer leads to a node.
    EXPECT_EQ(copy.Get(), nullptr);
    EXPECT_EQ(KyFlashMovieClipMgr::GetInstance()->GetFirstClipObject(), nullptr);
}

TEST_F(FlashLoaderTest, NodesAreClonedAndInstancedAtTheirSourcesFrame)
{
    KyMovieClipHandle handle;
    KyMovieClipObject* node = NewHero(handle);
    ASSERT_NE(node, nullptr);
    // Moves the source off frame 1, so that a new node which takes over its frame differs from one
    // that merely starts at the beginning.
    node->GotoAndStop(2, false);

    KyMovieClipHandle clone;
    // With no source node the call logs a line and leaves the handle empty.
    KyMovieClipHandle::CloneMovieClip(clone, nullptr);
    EXPECT_EQ(clone.GetId(), 0u);
    EXPECT_EQ(m_log.Count("Unknown clip."), 1);
    KyMovieClipHandle::CloneMovieClip(clone, node);
    KyMovieClipObject* copy = clone.Get();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, node);
    EXPECT_TRUE(clone.IsInstance());
    EXPECT_STREQ(copy->GetName(), "cloned_movie_clip");
    EXPECT_EQ(copy->GetClipFlags(), KyMovieClipObject::kClipOwnInstance);
    ASSERT_NE(copy->GetClip(), nullptr);
    // The clone plays a clip instance of its own, so moving one node's clip does not move the
    // other's.
    EXPECT_NE(copy->GetClip(), node->GetClip());
    EXPECT_EQ(copy->GetFrameCount(), 3);
    EXPECT_EQ(KyFlashMovieClipMgr::GetInstance()->GetFirstClipObject(), copy);

    // A new node over a clip starts stopped on the clip's frame; frame 0 counts as 1.
    EXPECT_EQ(KyMovieClipObject::CreateInstanceOf(nullptr), nullptr);
    KySmartPointer<KyMovieClipObject> atTwo(KyMovieClipObject::CreateInstanceOf(node->GetClip()));
    ASSERT_TRUE(atTwo);
    EXPECT_NE(atTwo->GetClip(), node->GetClip());
    EXPECT_EQ(atTwo->GetCurrentFrame(), 2);
    EXPECT_FALSE(atTwo->IsPlaying());
    EXPECT_EQ(atTwo->GetClip()->GetDisplayList().GetFirst()->m_characterId, 1);
    KySmartPointer<KyMovieClipObject> atOne(KyMovieClipObject::CreateInstanceOf(copy->GetClip()));
    ASSERT_TRUE(atOne);
    EXPECT_EQ(atOne->GetClip()->GetCurrentFrame(), 1);

    // With the clip pool full the copy fails and the handle stays empty.
    std::vector<KyFlashRenderableMovieClip*> taken;
    // AcquireMovieClip returns null once the pool is used up, which ends the loop; the clips are
    // kept so that they can be given back.
    while (KyFlashRenderableMovieClip* clip = KyFlashObjectAllocator::GetInstance()->AcquireMovieClip(nullptr, 0))
        taken.push_back(clip);
    KyMovieClipHandle failed;
    KyMovieClipHandle::CloneMovieClip(failed, node);
    EXPECT_EQ(failed.GetId(), 0u);
    EXPECT_EQ(m_log.Count("Failed to create instance of clip"), 1);
    // The pool gets its clips back before the remaining handles are released.
    for (KyFlashRenderableMovieClip* clip : taken)
        clip->Release();
    clone.Release();
    handle.Release();
}

// Particles make and drop clip instances by the hundred: the node of a deleted
// instance leaves its memory to the next one, which starts as a new node does.
TEST_F(FlashLoaderTest, ADeletedInstancesNodeServesTheNextInstanceAsNew)
{
    KyMovieClipHandle handle;
    KyMovieClipObject* node = NewHero(handle);
    ASSERT_NE(node, nullptr);
    // Kept as a bare address for comparison and not read through, since the node it belonged to is
    // gone by then.
    const void* firstAddress = nullptr;
    Math::KyVector3 freshPosition;
    {
        // The inner scope holds the only reference, so leaving it deletes the node.
        KySmartPointer<KyMovieClipObject> first(KyMovieClipObject::CreateInstanceOf(node->GetClip()));
        ASSERT_TRUE(first);
        firstAddress = first.Get();
        // The starting position is recorded before the node is moved, so the test does not assume
        // what it is.
        freshPosition = first->GetPosition();
        EXPECT_TRUE(first->IsVisible());
        // Position, visibility and frame are all changed, so anything left over in the reused
        // memory would show up in the next node.
        first->SetPosition(5.0f, 6.0f);
        first->SetVisible(false);
        first->GotoAndStop(3, false);
    }
    KySmartPointer<KyMovieClipObject> next(KyMovieClipObject::CreateInstanceOf(node->GetClip()));
    ASSERT_TRUE(next);
    EXPECT_EQ(static_cast<const void*>(next.Get()), firstAddress);
    EXPECT_EQ(next->GetType(), KyMovieClipObject::GetStaticType());
    EXPECT_EQ(next->GetClipFlags(), KyMovieClipObject::kClipOwnInstance);
    EXPECT_EQ(next->GetPosition().x, freshPosition.x);
    EXPECT_EQ(next->GetPosition().y, freshPosition.y);
    EXPECT_TRUE(next->IsVisible());
    // Frame 1 comes from the source clip; the deleted node was left on frame 3.
    EXPECT_EQ(next->GetCurrentFrame(), 1);
    EXPECT_FALSE(next->IsPlaying());
    next = nullptr;
    handle.Release();
}

// A burst of instances as large as the reserve (a full particle pool's
// nodes) takes none of its nodes from the heap: their memory was kept before.
TEST_F(FlashLoaderTest, AReserveOfInstanceNodesServesABurstWithoutTheHeap)
{
    KyMovieClipHandle handle;
    KyMovieClipObject* node = NewHero(handle);
    ASSERT_NE(node, nullptr);
    if (!PlatformAllocationProbe::IsAvailable())
        GTEST_SKIP() << "allocations are only watched where the probe is built";
    constexpr size_t kBurst = 2500;  // more than the fixture's clip pool holds
    ASSERT_TRUE(KyMovieClipObject::ReserveInstanceNodes(kBurst));
    std::vector<KySmartPointer<KyMovieClipObject>> burst;
    // Both vectors get their storage before the probe starts, so they do not grow inside the
    // watched scope.
    burst.reserve(kBurst);
    std::vector<KyFlashMovieClip*> clips;
    clips.reserve(kBurst);
    // Every entry is the same source clip, which gives one new instance for each pass of the loop
    // below.
    for (size_t i = 0; i < kBurst; ++i)
        clips.push_back(node->GetClip());
    size_t allocations = 0;
    {
        PlatformAllocationProbe probe;
        probe.GetCountOfSize(sizeof(KyMovieClipObject));
        for (KyFlashMovieClip* clip : clips)
        {
            burst.emplace_back(KyMovieClipObject::CreateInstanceOf(clip));
            // A null node means that the clip pool is used up and ends the burst early.
            if (!burst.back())
                break;
        }
        // Read while the probe is still alive, as it goes with this scope.
        allocations = probe.GetCountOfSize(sizeof(KyMovieClipObject));
    }
    // Guards the check after it: zero allocations would say little if only a few nodes had been
    // made.
    EXPECT_GT(burst.size(), 40u) << "the clip pool gave out before the burst was large";
    EXPECT_EQ(allocations, 0u) << "instance nodes taken from the heap (" << burst.size() << " made)";
    burst.clear();
    handle.Release();
}

TEST_F(FlashLoaderTest, OneTimeNodesLeaveTheirParentAtTheEndOfTheTickOfTheirLastFrame)
{
    KyMovieClipHandle handle;
    KyMovieClipObject* node = NewHero(handle);
    ASSERT_NE(node, nullptr);
    node->SetPlayMode(KyMovieClipObject::ParsePlayMode("onetime"));
    node->GotoAndPlay(1);
    KySmartPointer<KyDisplayNodeObject> parent(new KyDisplayNodeObject());
    parent->AddChild(node, 0);
    // 60 Hz ticks, the clip advancing on every second one (30 frames per second).
    int ticks = 0;
    // The limit of 20 ticks keeps the loop from running for ever if the node does not finish.
    while (parent->GetChildCount() == 1 && ticks < 20)
    {
        ++ticks;
        // Tick 2 brings frame 2 and tick 4 brings frame 3, the last one, so the node finishes
        // within tick 4 and leaves its parent at the end of it.
        if (ticks % 2 == 0)
            KyMovieClipObject::SetClipStepAdvance();
        parent->Tick(1.0f / 60.0f);
        KyMovieClipObject::SetClipStepNone();
        if (node->GetCurrentFrame() == 3)
        {
            EXPECT_EQ(parent->GetChildCount(), 1);  // still there until the end of the tick
        }
        // Tick only marks the node as finished; this call is what takes it from its parent, so the
        // child list does not change while the parent walks it.
        KyMovieClipObject::ProcessFinishedNodes();
    }
    EXPECT_EQ(ticks, 4);  // frames 2 and 3 took two animation steps
    EXPECT_EQ(parent->GetChildCount(), 0);
    // The handle still holds the node after its parent has let go, so it can be asked here.
    EXPECT_FALSE(node->IsPlaying());
    handle.Release();
}

TEST_F(FlashLoaderTest, AtMostAThousandFinishedNodesLeaveTheirParentPerTick)
{
    // "onetime" nodes without a clip finish on their first tick.
    KySmartPointer<KyDisplayNodeObject> parent(new KyDisplayNodeObject());
    // These references keep the nodes alive once they have left the parent.
    std::vector<KySmartPointer<KyMovieClipObject>> nodes;
    // One more than the thousand that a single tick can queue.
    for (int i = 0; i < 1001; ++i)
    {
        nodes.emplace_back(new KyMovieClipObject());
        nodes.back()->SetPlayMode(KyMovieClipObject::kPlayOneTime);
        parent->AddChild(nodes.back().Get(), i);
    }
    parent->Tick(1.0f / 60.0f);
    EXPECT_EQ(parent->GetChildCount(), 1001);  // all stay until the end of the tick
    KyMovieClipObject::ProcessFinishedNodes();
    ASSERT_EQ(parent->GetChildCount(), 1);  // the one past the queue stays, stopped
    // Children are ticked in order, so the last one added is the one that found the queue full.
    EXPECT_EQ(nodes[1000]->GetParent(), parent.Get());
    // The queue was emptied by the call above, so the node left over gets its place on this tick.
    parent->Tick(1.0f / 60.0f);
    KyMovieClipObject::ProcessFinishedNodes();
    EXPECT_EQ(parent->GetChildCount(), 0);
}

TEST_F(FlashLoaderTest, ReverseLoopAndHoldModes)
{
    KyMovieClipHandle handle;
    KyMovieClipObject* node = NewHero(handle);
    node->SetClipFlags(KyMovieClipObject::kClipReverse);
    KyMovieClipObject::SetClipStepAdvance();
    node->Tick(0.0f);  // at frame 1 looping in reverse: jumps to the last frame
    EXPECT_EQ(node->GetCurrentFrame(), 3);
    node->Tick(0.0f);
    EXPECT_EQ(node->GetCurrentFrame(), 2);
    // In reverse the last frame to be reached is frame 1. From frame 2 the first tick goes to 1,
    // and the second finds nothing further, so the node holds there and stops.
    node->SetPlayMode(KyMovieClipObject::kPlayHoldLastFrame);
    node->Tick(0.0f);
    node->Tick(0.0f);
    EXPECT_EQ(node->GetCurrentFrame(), 1);
    EXPECT_FALSE(node->IsPlaying());
    KyMovieClipObject::SetClipStepNone();
    // The capital letter does not matter to the parser, and modes are numbered from 0 to 5, so 6
    // has no name.
    EXPECT_EQ(KyMovieClipObject::ParsePlayMode("Loop"), 0);
    EXPECT_EQ(KyMovieClipObject::ParsePlayMode("randomplay"), 5);
    EXPECT_EQ(KyMovieClipObject::GetPlayModeName(6), nullptr);
    // Frames count from 1, which leaves 0 free to mean that no frame was found.
    EXPECT_EQ(node->GetFrameNumberFromLabel(""), 0);
    EXPECT_EQ(m_log.Count("failed due to empty label"), 1);
    // Angles become hundredths of a degree on a circle from 0 to 35999. 359.996 is 35999.6, which
    // rounds to 36000 and wraps to 0; 180.004 is 18000.4 and gives 18000.
    EXPECT_EQ(KyMovieClipObject::RoundAngle(359.996f), 0);
    EXPECT_EQ(KyMovieClipObject::RoundAngle(180.004f), 18000);
    // For a negative angle the half is added before the fraction is cut off: -18001.6 + 0.5 =
    // -18001.1 becomes -18001, and adding 36000 gives 17999.
    EXPECT_EQ(KyMovieClipObject::RoundAngle(-180.016f), 17999);
    handle.Release();
}

TEST_F(FlashLoaderTest, TheAnimationTickWrapsToOne)
{
    // From 1, 65534 advances reach 65535 and the last one wraps to 1, passing over 0. The tick is
    // static, so the result depends on its standing at 1 when the loop starts.
    for (int i = 0; i < 65535; ++i)
        KyMovieClipObject::AdvanceAnimationTick(1.0f / 30.0f);
    EXPECT_EQ(KyMovieClipObject::GetAnimationTick(), 1u);
}
}  // namespace
