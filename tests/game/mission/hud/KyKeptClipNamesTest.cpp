// The HUD's kept child names: a child found by its kept id is the one the
// name finds, also after the clip's file was loaded again or another file's
// clip is asked.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/mission/hud/KyKeptClipNames.h"
#include "tests/engine/anim/KyAnimTestSupport.h"

namespace
{
enum
{
    kA,
    kB,
    kLeaf,
    kG,
    kTwin,
    kNothing,
    kEmpty,
};

class KeptClipNamesTest : public KyAnimTest
{
protected:
    static KySwfTagWriter::Place Named(int32_t depth, int32_t id, const char* name)
    {
        KySwfTagWriter::Place p = PlaceAt(depth, id);
        p.m_name = name;
        return p;
    }
    // A file whose top clip (sprite 3) places the named clips (sprite 2, the
    // first one holding "leaf") in order, then the graphic "g".
    KyMovieClipRef MakeFile(const std::vector<const char*>& names)
    {
        DefineBox(1, 10.0f, 20.0f);
        KySwfTagWriter leaf;
        leaf.PlaceObject(PlaceAt(1, 1)).ShowFrame().End();
        DefineSprite(2, 1, leaf.m_bytes);
        KySwfTagWriter holder;
        holder.PlaceObject(Named(1, 2, "leaf")).ShowFrame().End();
        DefineSprite(4, 1, holder.m_bytes);
        KySwfTagWriter root;
        int32_t depth = 1;
        for (const char* name : names)
        {
            root.PlaceObject(Named(depth, depth == 1 ? 4 : 2, name));
            ++depth;
        }
        root.PlaceObject(Named(depth, 1, "g")).ShowFrame().End();
        KyFlashMovieClip* instance = Instance(DefineSprite(3, 1, root.m_bytes));
        KySmartPointer<KyMovieClipObject> node(new KyMovieClipObject());
        node->SetClip(instance);
        instance->StepFrame();
        m_nodes.push_back(node);
        return KyMovieClipRef(instance, node.Get());
    }
    // The current file loaded again: a new parser at the old one's address.
    void ReloadInPlace()
    {
        m_instances.clear();
        KyFlashParser* same = m_parser.get();
        same->~KyFlashParser();
        new (same) KyFlashParser();
    }
    void TearDown() override
    {
        m_nodes.clear();
        KyAnimTest::TearDown();
    }
    static void ExpectSame(const KyMovieClipRef& kept, const KyMovieClipRef& named, const std::string& what)
    {
        EXPECT_EQ(kept.GetClip(), named.GetClip()) << what;
        EXPECT_EQ(kept.GetOwner(), named.GetOwner()) << what;
    }

    KyKeptClipNames m_names{"a", "b", "leaf", "g", "twin", "nothing", ""};
    std::vector<KySmartPointer<KyMovieClipObject>> m_nodes;
};

TEST_F(KeptClipNamesTest, ChildrenAndPathsAreTheOnesTheirNamesFind)
{
    const KyMovieClipRef root = MakeFile({"a", "b", "twin", "twin"});
    ASSERT_TRUE(root.GetChild("twin").IsValid());
    const KyMovieClipRef a = root.GetChild("a");
    ASSERT_TRUE(a.GetChild("leaf").IsValid());
    const KyMovieClipRef empty;
    const std::pair<const char*, int32_t> cases[] = {
        {"a", kA}, {"b", kB}, {"twin", kTwin}, {"g", kG}, {"leaf", kLeaf}, {"nothing", kNothing}, {"", kEmpty},
    };
    for (int pass = 0; pass < 2; ++pass)  // the second pass finds them by the kept ids
        for (const auto& [name, index] : cases)
        {
            ExpectSame(m_names.Child(root, index), root.GetChild(name), std::string("root.") + name);
            ExpectSame(m_names.Child(a, index), a.GetChild(name), std::string("a.") + name);
            ExpectSame(m_names.Child(empty, index), empty.GetChild(name), std::string("empty.") + name);
        }
    ExpectSame(m_names.Child(root, 99), KyMovieClipRef(nullptr, root.GetOwner()), "an index past the names");
    KyMovieClipObject* node = root.GetOwner();
    ExpectSame(m_names.Path(node, {kA, kLeaf}), node->GetChildByPath("a.leaf"), "a.leaf");
    ExpectSame(m_names.Path(node, {kB, kLeaf}), node->GetChildByPath("b.leaf"), "b.leaf");
    ExpectSame(m_names.Path(node, {kG, kLeaf}), node->GetChildByPath("g.leaf"), "g.leaf");
    ExpectSame(m_names.Path(node, {}), KyMovieClipRef(), "no names");
    ExpectSame(m_names.Path(nullptr, {kA}), KyMovieClipRef(), "no node");
}

// A row of names found in one walk: each is the child Child finds for it (the
// first of two children of a name), in any run of the names, in either file.
TEST_F(KeptClipNamesTest, ARowOfNamesFoundTogetherAreTheChildrenEachFindsAlone)
{
    const KyMovieClipRef first = MakeFile({"a", "twin", "b", "twin"});
    std::unique_ptr<KyFlashParser> firstParser = std::move(m_parser);
    m_parser = std::make_unique<KyFlashParser>();
    const KyMovieClipRef second = MakeFile({"b", "twin", "a"});
    ASSERT_NE(first.GetChild("twin").GetClip(), nullptr);
    const struct
    {
        int32_t first;
        int32_t count;
    } rows[] = {{kA, kEmpty + 1}, {kB, 3}, {kTwin, 1}, {kNothing, 2}, {kG, 2}, {kEmpty, 3}};
    KyKeptClipNames row = m_names;
    for (const KyMovieClipRef& root : {first, second, first.GetChild("a"), KyMovieClipRef(), first})
        for (const auto& r : rows)
        {
            KyMovieClipRef found[KyKeptClipNames::kMaxNames];
            row.Children(root, r.first, r.count, found);
            for (int32_t i = 0; i < r.count; ++i)
                ExpectSame(found[i], m_names.Child(root, r.first + i),
                           "row from " + std::to_string(r.first) + ", name " + std::to_string(r.first + i));
        }
    m_instances.clear();
    m_nodes.clear();
    firstParser.reset();
}

// The same names carry other ids in the second file.
TEST_F(KeptClipNamesTest, AnotherFilesClipIsAskedByItsOwnIds)
{
    const KyMovieClipRef first = MakeFile({"a", "b"});
    std::unique_ptr<KyFlashParser> firstParser = std::move(m_parser);
    m_parser = std::make_unique<KyFlashParser>();
    const KyMovieClipRef second = MakeFile({"twin", "b", "a"});
    for (const KyMovieClipRef& root : {first, second, first, second})
        for (const auto& [name, index] : {std::pair<const char*, int32_t>{"a", kA}, {"b", kB}, {"twin", kTwin}})
            ExpectSame(m_names.Child(root, index), root.GetChild(name), name);
    m_instances.clear();
    m_nodes.clear();
    firstParser.reset();
}

// A path asked of one file's tree, then of another's, then of the first
// again, and of the file loaded again in the old one's place: each step finds
// the child its name finds in that tree.
TEST_F(KeptClipNamesTest, APathIsFoundByTheIdsOfTheTreeItIsAskedOf)
{
    const KyMovieClipRef first = MakeFile({"a", "b"});
    std::unique_ptr<KyFlashParser> firstParser = std::move(m_parser);
    m_parser = std::make_unique<KyFlashParser>();
    const KyMovieClipRef second = MakeFile({"twin", "nothing", "b", "a"});
    ASSERT_TRUE(first.GetOwner()->GetChildByPath("a.leaf").IsValid());
    ASSERT_TRUE(second.GetOwner()->GetChildByPath("twin.leaf").IsValid());
    const struct
    {
        std::initializer_list<int32_t> names;
        const char* path;
    } paths[] = {{{kA, kLeaf}, "a.leaf"}, {{kTwin, kLeaf}, "twin.leaf"}, {{kB, kLeaf}, "b.leaf"}, {{kB}, "b"}};
    for (const KyMovieClipRef& root : {first, second, first, second})
        for (const auto& path : paths)
            ExpectSame(m_names.Path(root.GetOwner(), path.names), root.GetOwner()->GetChildByPath(path.path),
                       path.path);
    // The second file loaded again at its parser's address.
    m_nodes.pop_back();
    ReloadInPlace();
    const KyMovieClipRef again = MakeFile({"b", "a", "twin"});
    ASSERT_TRUE(again.GetOwner()->GetChildByPath("b.leaf").IsValid());
    for (const auto& path : paths)
        ExpectSame(m_names.Path(again.GetOwner(), path.names), again.GetOwner()->GetChildByPath(path.path),
                   path.path);
    m_nodes.clear();
    firstParser.reset();
}

// A file loaded again may take the old parser's address, and its top clip
// the old one's place in the pool: the new instance's serial tells.
TEST_F(KeptClipNamesTest, AFileLoadedAgainIsAskedByItsNewIds)
{
    const KyMovieClipRef before = MakeFile({"a", "b"});
    ASSERT_TRUE(m_names.Child(before, kB).IsValid());
    m_nodes.clear();
    ReloadInPlace();
    const KyMovieClipRef after = MakeFile({"twin", "a", "b"});
    ASSERT_NE(after.GetChild("b").GetClip(), nullptr);
    for (const auto& [name, index] : {std::pair<const char*, int32_t>{"a", kA}, {"b", kB}, {"twin", kTwin}})
        ExpectSame(m_names.Child(after, index), after.GetChild(name), name);
}
}  // namespace
