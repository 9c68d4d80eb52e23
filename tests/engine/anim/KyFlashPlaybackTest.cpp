#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/anim/KyFlashFilterFactory.h"
#include "engine/anim/KyFlashGraphic.h"
#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyNullRenderContext.h"
#include "tests/engine/anim/KyAnimTestSupport.h"

namespace
{
using PlaybackTest = KyAnimTest;

// A move repeats a matrix only where assigning it would change no bit: the
// valid bits, every stored value and every term compared as bits.
TEST(FlashMatrixBitsTest, MatricesAreTheSameOnlyBitForBit)
{
    // Changes b, a copy of a that moved by 4 pixels (or both).
    using Change = void (*)(KyFlashMatrix& a, KyFlashMatrix& b);
    const struct
    {
        const char* change;
        Change make;
        bool same;
    } cases[] = {
        {"none", [](KyFlashMatrix&, KyFlashMatrix&) {}, true},
        {"the stored scale x", [](KyFlashMatrix&, KyFlashMatrix& b) { b.m_storedScaleX = 2.0f; }, false},
        {"the stored skew", [](KyFlashMatrix&, KyFlashMatrix& b) { b.m_storedSkew = 1.0f; }, false},
        {"the valid bits", [](KyFlashMatrix&, KyFlashMatrix& b) { b.m_validFlags = 3; }, false},
        {"the scale x term", [](KyFlashMatrix&, KyFlashMatrix& b) { b.m_scaleX = 50.0f; }, false},
        {"the last term", [](KyFlashMatrix&, KyFlashMatrix& b) { b.m_translateY = 0.5f; }, false},
        {"a term 0 made -0", [](KyFlashMatrix&, KyFlashMatrix& b) { b.m_rotateSkew1 = -0.0f; }, false},
        {"the same NaN in both",
         [](KyFlashMatrix& a, KyFlashMatrix& b) { a.m_translateX = b.m_translateX = __builtin_nanf(""); }, true},
    };
    for (const auto& c : cases)
    {
        KyFlashMatrix a = KyFlashMatrixOps::Identity();
        a.m_translateX = 4.0f;
        KyFlashMatrix b = a;
        c.make(a, b);
        EXPECT_EQ(KyFlashMatrixOps::SameBits(a, b), c.same) << c.change;
        EXPECT_EQ(KyFlashMatrixOps::SameBits(b, a), c.same) << c.change;
    }
}

TEST_F(PlaybackTest, LoopingKeepsFrameOneChildrenAndDropsLaterOnes)
{
    DefineGraphic(3);
    DefineGraphic(4);
    KySwfTagWriter w;
    w.PlaceObject(PlaceAt(1, 3)).ShowFrame().PlaceObject(PlaceAt(2, 4)).ShowFrame().Remove2(2).ShowFrame().End();
    KyFlashMovieClip* clip = Instance(DefineSprite(5, 3, w.m_bytes));
    clip->StepFrame();
    EXPECT_EQ(clip->GetCurrentFrame(), 1);
    KyFlashCharacter* p = Children(clip).at(0);
    clip->StepFrame();
    EXPECT_EQ(Depths(clip), (std::vector<int32_t>{1, 2}));
    clip->StepFrame();
    EXPECT_EQ(Depths(clip), (std::vector<int32_t>{1}));
    clip->StepFrame();  // loops
    EXPECT_EQ(clip->GetCurrentFrame(), 1);
    ASSERT_EQ(Depths(clip), (std::vector<int32_t>{1}));
    EXPECT_EQ(Children(clip)[0], p);
    clip->StepFrame();
    EXPECT_EQ(Depths(clip), (std::vector<int32_t>{1, 2}));
}

// A display list finds each member at its depth after every kind of change
// (the search resumes from the member found last): the same member a walk
// from the first one finds, for every depth.
TEST_F(PlaybackTest, DisplayListsFindTheirMembersAtTheirDepthsAfterEveryChange)
{
    KySwfTagWriter empty;
    KyFlashMovieClip* clip = Instance(DefineSprite(5, 1, empty.ShowFrame().End().m_bytes));
    KyFlashRenderDelegateList& list = clip->GetDisplayList();
    auto insert = [&list](int32_t depth, bool replace) {
        KyFlashRenderableGraphic* graphic = KyFlashObjectAllocator::GetInstance()->AcquireGraphic();
        if (graphic == nullptr)
            return;
        graphic->m_depth = depth;
        list.Insert(graphic, replace);
        graphic->Release();
    };
    const struct
    {
        const char* change;
        std::function<void()> make;
    } changes[] = {
        {"members inserted out of order", [&] {
             for (int32_t depth : {5, 1, 9, 3, 7})
                 insert(depth, false);
         }},
        {"the member found last removed at its depth", [&] {
             list.FindAtDepth(3);
             list.RemoveAtDepth(3);
         }},
        {"a member found, then one before it inserted", [&] {
             list.FindAtDepth(7);
             insert(6, false);
             insert(2, false);
         }},
        {"the member found last replaced", [&] {
             list.FindAtDepth(6);
             insert(6, true);
         }},
        {"the member found last removed as a member", [&] {
             list.Remove(list.FindAtDepth(9));
         }},
        {"the first member found and removed", [&] {
             list.Remove(list.FindAtDepth(1));
         }},
        {"the list cleared after a search", [&] {
             list.FindAtDepth(5);
             list.Clear();
         }},
        {"members inserted into the cleared list", [&] {
             for (int32_t depth : {4, 8})
                 insert(depth, false);
         }},
    };
    // Every depth asked in ascending order, then in descending order (each
    // search then starting before the member found last).
    std::vector<int32_t> asked;
    for (int32_t depth = 0; depth <= 10; ++depth)
        asked.push_back(depth);
    for (int32_t depth = 10; depth >= 0; --depth)
        asked.push_back(depth);
    for (const auto& c : changes)
    {
        c.make();
        for (int32_t depth : asked)
        {
            KyFlashCharacter* walked = nullptr;
            for (KyFlashCharacter* m = list.GetFirst(); m != nullptr && walked == nullptr; m = m->m_next)
                walked = m->m_depth == depth ? m : nullptr;
            EXPECT_EQ(list.FindAtDepth(depth), walked) << c.change << ", depth " << depth;
        }
    }
    EXPECT_EQ(Depths(clip), (std::vector<int32_t>{4, 8}));
}

// What a step leaves in a clip's display list, child by child.
std::vector<std::string> PlacedState(const KyFlashMovieClip* clip)
{
    std::vector<std::string> out;
    for (KyFlashCharacter* c = clip->GetDisplayList().GetFirst(); c != nullptr; c = c->m_next)
    {
        const KyFlashMatrix& m = c->m_matrix;
        const KyFlashCXformTerms& x = c->GetCXformTerms();
        char line[256];
        std::snprintf(line, sizeof(line), "d%d c%d n%d k%d m(%g %g %g %g %g %g) x(%d %d %d %d)", int(c->m_depth),
                      int(c->m_characterId), int(c->m_nameId), int(c->m_clipDepth), m.m_scaleX, m.m_scaleY,
                      m.m_rotateSkew0, m.m_rotateSkew1, m.m_translateX, m.m_translateY, int(x.m_redMul),
                      int(x.m_redAdd), int(x.m_alphaMul), int(x.m_alphaAdd));
        out.push_back(line);
    }
    return out;
}

// A placement record of the tag at the depth (character -1: none) with the name.
KySwfTagWriter::Place NamedPlace(uint32_t tag, int32_t depth, int32_t id, const char* name)
{
    KySwfTagWriter::Place p;
    p.m_tag = tag;
    p.m_depth = depth;
    p.m_characterId = id;
    p.m_name = name;
    return p;
}
// Character 3 as "arm" at depth 1: scaled, turned and moved.
KySwfTagWriter::Place ArmRecord()
{
    KySwfTagWriter::Place arm = NamedPlace(26, 1, 3, "arm");
    arm.m_hasMatrix = true;
    arm.m_scaleX = 1.5f;
    arm.m_rotate0 = 0.25f;
    arm.m_translateX = 40;
    arm.m_translateY = -20;
    return arm;
}
// Character 4 as "leg" of class "Leg" at depth 2 (a PlaceObject3), recoloured
// with adds, masking the depths up to 4.
KySwfTagWriter::Place LegRecord()
{
    KySwfTagWriter::Place leg = NamedPlace(70, 2, 4, "leg");
    leg.m_className = "Leg";
    leg.m_hasCxform = true;
    leg.m_mul[0] = 128;
    leg.m_add[3] = -30;
    leg.m_cxformAdds = true;
    leg.m_clipDepth = 4;
    return leg;
}

// The steps and jumps that the tests below play by number: a step, jumps to
// frame 3 and to the label "run" (stopping), jumps to frames 1, 5 and 4
// (playing on), and a jump to frame 2 that stops the clip's members too.
void PlayAction(int action, KyFlashMovieClip* clip)
{
    switch (action)
    {
    case 0: clip->StepFrame(); break;
    case 1: clip->GotoFrame(3, false); break;
    case 2: clip->gotoAndPlay(uint16_t(1)); break;
    case 3: clip->GotoLabel("run", false); break;
    case 4: clip->gotoAndPlay(uint16_t(5)); break;
    case 5: clip->GotoFrame(2, true); break;
    default: clip->gotoAndPlay(uint16_t(4)); break;
    }
}

// Placement records are read once and kept by the parser: a clip placed from
// kept records looks, at every step, as one placed from records read afresh.
// Two instances of one clip step together; before each step the parser's
// kept records are dropped (a definition pass does that), so the first
// instance reads every record afresh and the second places from the records
// it kept. The records use the three placement tags, matrices, colour
// transforms, names, moves and a mask depth. (The definition keeps no decoded
// records of its own, so that its clips read theirs through the cache.)
TEST_F(PlaybackTest, KeptPlacementRecordsPlaceAsRecordsReadAfresh)
{
    DefineGraphic(3);
    DefineGraphic(4);
    auto Placed = NamedPlace;
    const KySwfTagWriter::Place arm = ArmRecord();
    const KySwfTagWriter::Place leg = LegRecord();
    KySwfTagWriter::Place tail = Placed(92, 3, 4, "");
    tail.m_hasMatrix = true;
    tail.m_translateX = 400;
    tail.m_hasMotionOffset = true;
    tail.m_motionX = 60;
    KySwfTagWriter::Place armMoved = Placed(26, 1, -1, "");
    armMoved.m_move = true;
    armMoved.m_hasMatrix = true;
    armMoved.m_scaleY = 0.5f;
    armMoved.m_translateX = 80;
    KySwfTagWriter::Place legMoved = Placed(70, 2, -1, "shin");
    legMoved.m_move = true;
    legMoved.m_hasCxform = true;
    legMoved.m_mul[3] = 64;
    KySwfTagWriter w;
    w.PlaceObject(arm).PlaceObject(leg).ShowFrame();
    w.PlaceObject(armMoved).PlaceObject(tail).ShowFrame();
    w.PlaceObject(legMoved).Remove2(3).ShowFrame().End();
    m_parser->SetDecodesPlacements(false);
    KyFlashMovieClip* definition = DefineSprite(5, 3, w.m_bytes);
    ASSERT_EQ(definition->GetDecodedPlacementCount(), 0u);
    KyFlashMovieClip* afresh = Instance(definition);
    KyFlashMovieClip* kept = Instance(definition);

    for (int step = 0; step < 7; ++step)
    {
        m_parser->SetDefining(true);
        m_parser->SetDefining(false);
        afresh->StepFrame();
        kept->StepFrame();
        ASSERT_FALSE(PlacedState(afresh).empty()) << step;
        EXPECT_EQ(PlacedState(kept), PlacedState(afresh)) << "step " << step;
    }
}

// A definition cuts its frames' tag headers once and its instances play from
// that index; a clip whose timeline is not the indexed one reads the headers.
// Two instances of each definition play the same steps and jumps, one from the
// index, one from a copy of the same bytes: after each they hold the same
// children, frame, label, read offset and tag length, and logged the same
// errors and warnings. The timelines use long and short headers, the five
// display tags, labels, an unknown tag, a placement cut short, a cut header
// and fewer frames than declared.
TEST_F(PlaybackTest, ClipsPlayFromTheIndexOfTheirTagsAsFromTheirHeaders)
{
    DefineGraphic(3);
    DefineGraphic(4);
    auto Placed = [](uint32_t tag, int32_t depth, int32_t id) {
        KySwfTagWriter::Place p = PlaceAtDepth(depth, id);
        p.m_tag = tag;
        return p;
    };
    auto Remove1 = [](KySwfTagWriter& w, uint16_t id, int32_t depth) {
        std::vector<uint8_t> body;
        KySwfTagWriter::U16(body, id);
        KySwfTagWriter::U16(body, uint16_t(depth + 0x4000));
        w.Tag(5, body);
    };
    struct Case
    {
        const char* m_name;
        uint16_t m_frames;
        std::vector<uint8_t> m_bytes;
    };
    std::vector<Case> cases;
    {
        KySwfTagWriter::Place arm = Placed(26, 1, 3);
        arm.m_name = "arm";
        arm.m_hasMatrix = true;
        arm.m_translateX = 40;
        KySwfTagWriter::Place leg = Placed(70, 2, 4);
        leg.m_hasCxform = true;
        leg.m_mul[0] = 128;
        KySwfTagWriter::Place armMoved = Placed(26, 1, -1);
        armMoved.m_move = true;
        armMoved.m_hasMatrix = true;
        armMoved.m_translateY = 60;
        KySwfTagWriter::Place tail = Placed(92, 3, 4);
        tail.m_hasMatrix = true;
        tail.m_translateX = 400;
        KySwfTagWriter w;
        // A long header for a short placement: the index keeps where its body starts.
        KySwfTagWriter one;
        one.PlaceObject(arm);
        std::vector<uint8_t> armBody(one.m_bytes.begin() + 2, one.m_bytes.end());
        w.Tag(26, armBody, true).PlaceObject(leg).Tag(77, {1, 2}).Label("walk").ShowFrame();
        w.PlaceObject(armMoved);
        Remove1(w, 4, 2);
        w.ShowFrame();
        w.PlaceObject(tail).Label("run").ShowFrame();
        w.Remove2(1).ShowFrame();
        w.PlaceObject(Placed(26, 2, 3)).ShowFrame().End();
        cases.push_back({"every kind of tag", 5, w.m_bytes});
    }
    {
        KySwfTagWriter place;
        KySwfTagWriter::Place p = Placed(26, 1, 3);
        p.m_hasMatrix = true;
        p.m_translateX = 200;
        place.PlaceObject(p);
        std::vector<uint8_t> cut = place.m_bytes;
        cut[0] = uint8_t((cut[0] & 0xC0) | 5);  // the header claims 5 bytes: the matrix is cut
        cut.resize(2 + 5);
        KySwfTagWriter w;
        w.PlaceObject(Placed(26, 2, 4)).ShowFrame();
        w.m_bytes.insert(w.m_bytes.end(), cut.begin(), cut.end());
        cases.push_back({"a placement cut short", 2, w.m_bytes});
    }
    cases.push_back({"half a header", 1, {0x40}});
    {
        KySwfTagWriter w;
        w.PlaceObject(Placed(26, 1, 3)).ShowFrame().Remove2(1).ShowFrame().PlaceObject(Placed(26, 1, 4)).ShowFrame();
        w.End();
        cases.push_back({"fewer frames than declared", 6, w.m_bytes});
    }

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        KyFlashMovieClip* definition = DefineSprite(uint16_t(50 + (&c - cases.data())), c.m_frames, c.m_bytes);
        const std::vector<uint8_t> copy(definition->GetTimeline(),
                                        definition->GetTimeline() + definition->GetTimelineSize());
        KyFlashMovieClip* indexed = Instance(definition);
        KyFlashMovieClip* headers = Instance(definition);
        indexed->SetTimeline(definition->GetTimeline(), definition->GetTimelineSize());
        headers->SetTimeline(copy.data(), uint32_t(copy.size()));
        ASSERT_TRUE(indexed->PlaysFromTagIndex());
        ASSERT_FALSE(headers->PlaysFromTagIndex());
        const int plan[] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 3, 4, 0, 0, 2, 0, 0, 0, 0, 0};
        for (size_t i = 0; i < std::size(plan); ++i)
        {
            auto Play = [&](KyFlashMovieClip* clip) {
                m_log.m_lines.clear();
                PlayAction(plan[i], clip);
                std::vector<std::string> state = PlacedState(clip);
                char line[160];
                std::snprintf(line, sizeof(line), "frame %d label %d offset %u length %u errors %d warnings %d",
                              int(clip->GetCurrentFrame()), int(clip->GetCurrentLabelId()), clip->GetReadOffset(),
                              clip->GetTagLength(), m_log.Count("the timeline ends there"),
                              m_log.Count("No function defined"));
                state.push_back(line);
                return state;
            };
            const std::vector<std::string> fromHeaders = Play(headers);
            EXPECT_EQ(Play(indexed), fromHeaders) << "action " << i;
        }
    }

    // An instance given a shorter timeline of its own reads that one's
    // headers, never the definition's tags past its end (the address
    // sanitizer watches the exact-size copy).
    const std::vector<uint8_t> shorter = KySwfTagWriter().ShowFrame().End().m_bytes;
    KyFlashMovieClip* other = Instance(static_cast<KyFlashMovieClip*>(m_parser->GetCharacter(50)));
    other->SetTimeline(shorter.data(), uint32_t(shorter.size()));
    EXPECT_FALSE(other->PlaysFromTagIndex());
    for (int i = 0; i < 6; ++i)
        other->StepFrame();
    other->GotoFrame(4, false);
    other->gotoAndPlay(uint16_t(2));
    EXPECT_TRUE(Children(other).empty());
}

// What a clip's tree holds, member by member, nested clips within their
// parent: every field a placement sets. Character ids are shown modulo 100,
// so that two copies of a tree whose definitions differ by 100 read alike.
void TreeState(const KyFlashMovieClip* clip, const std::string& indent, std::vector<std::string>& out)
{
    for (KyFlashCharacter* c = clip->GetDisplayList().GetFirst(); c != nullptr; c = c->m_next)
    {
        const KyFlashMatrix& m = c->m_matrix;
        const KyFlashMatrixTerms held = c->GetCachedMatrix();
        const KyFlashCXformTerms& x = c->GetCXformTerms();
        char line[400];
        std::snprintf(line, sizeof(line),
                      "%sd%d c%d n%d k%d f%02x placed%d stamp%d m(%g %g %g %g %g %g) held(%g %g) "
                      "x(%d %d %d %d %d %d %d %d)",
                      indent.c_str(), int(c->m_depth), int(c->m_characterId % 100), int(c->m_nameId),
                      int(c->m_clipDepth), unsigned(c->m_flags & ~KyFlashCharacter::kFlagCopyPending), int(c->m_placedFrame), int(c->m_frameStamp),
                      m.m_scaleX, m.m_scaleY, m.m_rotateSkew0, m.m_rotateSkew1, m.m_translateX, m.m_translateY,
                      held.m_translateX, held.m_translateY, int(x.m_redMul), int(x.m_greenMul), int(x.m_blueMul),
                      int(x.m_alphaMul), int(x.m_redAdd), int(x.m_greenAdd), int(x.m_blueAdd), int(x.m_alphaAdd));
        out.push_back(line);
        if (!c->IsMovieClip())
            continue;
        const auto* movie = static_cast<const KyFlashMovieClip*>(c);
        std::snprintf(line, sizeof(line), "%s  frame %d blend %u clip flags %02x filter %d", indent.c_str(),
                      int(movie->GetCurrentFrame()), movie->m_blendMode, unsigned(movie->GetClipFlags()),
                      movie->m_filter != nullptr ? 1 : 0);
        out.push_back(line);
        TreeState(movie, indent + "  ", out);
    }
}

// A filter that a test's factory makes: it reads three bytes of the list.
struct CountedFilter final : KyFlashFilter
{
    uint32_t GetShaderCount() const override { return 0; }
    uint32_t GetShader(uint32_t) const override { return 0; }
    void BeginPass(KyRenderer*, KyRenderContext*, uint32_t) override {}
    void EndPass(KyRenderer*, KyRenderContext*, uint32_t) override {}
};
struct CountedFilterFactory final : KyFlashFilterFactory
{
    KyFlashFilter* CreateFilter(uint32_t, const uint8_t*, uint32_t size, uint32_t& consumed) override
    {
        consumed = size < 3 ? size : 3;
        return new CountedFilter();
    }
};

// A definition decodes its placement records once, with the index of its
// frames' tags, and its clips place from those; one pre-parsed while the
// parser keeps no decoded records places every record through the cache.
// Each timeline is defined both ways (the second copy's ids 100 higher) and an
// instance of each plays the same steps and jumps: after each their trees
// hold the same members, fields and nested clips. The timelines add, move,
// replace and remove members with the three placement tags, matrices, colour
// transforms (with and without adds), names, class names, clip depths, motion
// offsets, blend modes, visibility, cached bitmaps, backgrounds and filters
// (a record with filters is read each time it plays, and never decoded).
TEST_F(PlaybackTest, ClipsPlaceFromTheirDefinitionsDecodedRecordsAsThroughTheCache)
{
    CountedFilterFactory filters;
    KyFlashFilterFactory* const installed = KyFlashFilterFactory::Get();
    KyFlashFilterFactory::Install(&filters);
    DefineGraphic(3);
    DefineGraphic(4);
    auto Placed = [](uint32_t tag, int32_t depth, int32_t id, const char* name = "") {
        return NamedPlace(tag, depth, id, name);
    };
    // A PlaceObject3 record with the fields the writer leaves out, in record
    // order after the clip depth: filters, blend, bitmap cache, visibility and
    // background.
    auto Place3 = [](KySwfTagWriter& w, KySwfTagWriter::Place p, int filterCount, int blend, int visible,
                     bool cache, bool background) {
        p.m_tag = 70;
        KySwfTagWriter one;
        one.PlaceObject(p);
        std::vector<uint8_t> body(one.m_bytes.begin() + ((one.m_bytes[0] & 63) == 63 ? 6 : 2), one.m_bytes.end());
        if (filterCount > 0)
        {
            body[1] |= 0x01;
            body.push_back(uint8_t(filterCount));
            for (int i = 0; i < filterCount; ++i)
                body.insert(body.end(), {uint8_t(i), 7, 8, 9});
        }
        if (blend >= 0)
        {
            body[1] |= 0x02;
            body.push_back(uint8_t(blend));
        }
        if (cache)
        {
            body[1] |= 0x04;
            body.push_back(1);
        }
        if (visible >= 0)
        {
            body[1] |= 0x20;
            body.push_back(uint8_t(visible));
        }
        if (background)
        {
            body[1] |= 0x40;
            body.insert(body.end(), {1, 2, 3, 4});
        }
        w.Tag(70, body);
    };
    auto Remove1 = [](KySwfTagWriter& w, uint16_t id, int32_t depth) {
        std::vector<uint8_t> body;
        KySwfTagWriter::U16(body, id);
        KySwfTagWriter::U16(body, uint16_t(depth + 0x4000));
        w.Tag(5, body);
    };

    // A two-frame clip that the others place, under 20 (+100).
    auto Inner = [&](int offset) {
        KySwfTagWriter w;
        KySwfTagWriter::Place dot = Placed(26, 1, 3, "dot");
        dot.m_hasMatrix = true;
        dot.m_translateX = 10;
        KySwfTagWriter::Place dotMoved = Placed(26, 1, -1);
        dotMoved.m_move = true;
        dotMoved.m_hasMatrix = true;
        dotMoved.m_translateX = 30;
        w.PlaceObject(dot).ShowFrame().PlaceObject(dotMoved).ShowFrame().End();
        DefineSprite(uint16_t(20 + offset), 2, w.m_bytes);
    };
    struct Case
    {
        const char* m_name;
        uint16_t m_frames;
        uint32_t m_decoded;  // records kept decoded
        std::function<std::vector<uint8_t>(int offset)> m_timeline;
    };
    const std::vector<Case> cases = {
        {"adds, moves, replaces and removes", 5, 10,
         [&](int offset) {
             const KySwfTagWriter::Place arm = ArmRecord();
             KySwfTagWriter::Place leg = LegRecord();
             leg.m_clipDepth = 0;
             KySwfTagWriter::Place inner = Placed(26, 3, 20 + offset, "inner");
             inner.m_hasMatrix = true;
             inner.m_translateY = 100;
             KySwfTagWriter::Place armMoved = Placed(26, 1, -1);
             armMoved.m_move = true;
             armMoved.m_hasMatrix = true;
             armMoved.m_scaleY = 0.5f;
             KySwfTagWriter::Place legMoved = Placed(70, 2, -1, "shin");
             legMoved.m_move = true;
             legMoved.m_hasCxform = true;
             legMoved.m_mul[3] = 64;
             KySwfTagWriter::Place swap = Placed(26, 3, 4);  // another character at the inner clip's depth
             swap.m_move = true;
             KySwfTagWriter::Place mask = Placed(26, 2, 3, "mask");
             mask.m_clipDepth = 5;
             KySwfTagWriter::Place renamed = Placed(26, 3, -1, "tail");
             renamed.m_move = true;
             KySwfTagWriter::Place back = Placed(92, 1, 3, "arm");
             back.m_className = "Arm";
             back.m_hasMatrix = true;
             back.m_translateX = 400;
             back.m_hasMotionOffset = true;
             back.m_motionX = 60;
             back.m_motionY = -40;
             KySwfTagWriter::Place innerAgain = Placed(70, 4, 20 + offset, "inner");
             innerAgain.m_hasCxform = true;
             innerAgain.m_add[0] = 12;
             innerAgain.m_cxformAdds = true;
             KySwfTagWriter w;
             w.PlaceObject(arm).PlaceObject(leg).PlaceObject(inner).Label("walk").ShowFrame();
             w.PlaceObject(armMoved).PlaceObject(legMoved).PlaceObject(swap).ShowFrame();
             w.Remove2(2).PlaceObject(mask).Label("run").ShowFrame();
             Remove1(w, 3, 1);
             w.PlaceObject(renamed).PlaceObject(innerAgain).ShowFrame();
             w.PlaceObject(back).ShowFrame().End();
             return w.m_bytes;
         }},
        {"blends, visibility, caches, backgrounds and filters", 4, 4,
         [&](int offset) {
             KySwfTagWriter w;
             Place3(w, Placed(70, 1, 20 + offset, "inner"), 0, 3, 0, true, true);
             Place3(w, Placed(70, 2, 20 + offset), 2, 8, -1, false, false);
             w.ShowFrame();
             KySwfTagWriter::Place moved = Placed(70, 1, -1);
             moved.m_move = true;
             moved.m_hasMatrix = true;
             moved.m_translateX = 80;
             Place3(w, moved, 0, 10, 1, false, false);
             w.ShowFrame();
             KySwfTagWriter::Place refiltered = Placed(70, 2, 20 + offset);
             refiltered.m_move = true;
             Place3(w, refiltered, 1, -1, 0, true, false);
             w.ShowFrame();
             Place3(w, Placed(70, 1, 4), 0, 5, 1, false, true);  // a graphic in the clip's place
             KySwfTagWriter::Place shown = Placed(70, 3, 20 + offset, "inner");
             shown.m_clipDepth = 4;
             Place3(w, shown, 0, 9, 1, false, false);
             w.ShowFrame().End();
             return w.m_bytes;
         }},
        {"moves of nothing and removals by placement", 3, 6,
         [&](int offset) {
             KySwfTagWriter::Place nothing = Placed(26, 7, -1);
             nothing.m_hasMatrix = true;
             nothing.m_translateX = 5;
             KySwfTagWriter::Place gone = Placed(26, 2, 0);  // a move to character 0 removes
             gone.m_move = true;
             KySwfTagWriter::Place grow = Placed(92, 1, -1);
             grow.m_hasMatrix = true;
             grow.m_scaleX = 2.0f;
             KySwfTagWriter w;
             w.PlaceObject(Placed(26, 1, 20 + offset, "inner")).PlaceObject(Placed(26, 2, 3)).ShowFrame();
             w.PlaceObject(nothing).PlaceObject(gone).ShowFrame();
             w.PlaceObject(grow).PlaceObject(Placed(26, 2, 4, "leg")).ShowFrame().End();
             return w.m_bytes;
         }},
    };

    Inner(0);
    m_parser->SetDecodesPlacements(false);
    Inner(100);
    m_parser->SetDecodesPlacements(true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        const uint16_t id = uint16_t(30 + (&c - cases.data()));
        KyFlashMovieClip* decodedDefinition = DefineSprite(id, c.m_frames, c.m_timeline(0));
        m_parser->SetDecodesPlacements(false);
        KyFlashMovieClip* cachedDefinition = DefineSprite(uint16_t(id + 100), c.m_frames, c.m_timeline(100));
        m_parser->SetDecodesPlacements(true);
        EXPECT_EQ(decodedDefinition->GetDecodedPlacementCount(), c.m_decoded);
        EXPECT_EQ(cachedDefinition->GetDecodedPlacementCount(), 0u);
        KyFlashMovieClip* decoded = Instance(decodedDefinition);
        KyFlashMovieClip* cached = Instance(cachedDefinition);
        ASSERT_TRUE(decoded->PlaysFromTagIndex());
        ASSERT_TRUE(cached->PlaysFromTagIndex());
        const int plan[] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 5, 2, 0, 0, 0, 0, 0, 6, 1, 0};
        for (size_t i = 0; i < std::size(plan); ++i)
        {
            auto Play = [&](KyFlashMovieClip* clip) {
                PlayAction(plan[i], clip);
                std::vector<std::string> state;
                TreeState(clip, "", state);
                state.push_back("frame " + std::to_string(clip->GetCurrentFrame()) + " label " +
                                std::to_string(clip->GetCurrentLabelId()));
                return state;
            };
            const std::vector<std::string> throughCache = Play(cached);
            ASSERT_GT(throughCache.size(), 1u) << "action " << i;
            EXPECT_EQ(Play(decoded), throughCache) << "action " << i;
        }
    }
    KyFlashFilterFactory::Install(installed);
}

// A definition pre-parsed outside a definition pass leaves the names of its
// records without ids; a later pass may give them theirs. Such a record is
// not kept decoded (it would keep the id the name lacked): it is read as it
// plays and places its member under the name's id of that time.
TEST_F(PlaybackTest, ARecordWhoseNameHadNoIdIsReadAsItPlays)
{
    DefineGraphic(3);
    KySwfTagWriter w;
    w.PlaceObject(NamedPlace(26, 1, 3, "late")).PlaceObject(NamedPlace(26, 2, 3, "")).ShowFrame().End();
    KyFlashRenderableMovieClip* definition = KyFlashObjectAllocator::GetInstance()->AcquireMovieClip(nullptr, 0);
    definition->SetDefinition(m_parser.get(), 40, 1);
    definition->CopyTimeline(w.m_bytes.data(), uint32_t(w.m_bytes.size()));
    definition->PreParse();
    m_parser->AddCharacter(40, definition);
    definition->Release();
    EXPECT_EQ(definition->GetDecodedPlacementCount(), 1u);  // the one without a name

    m_parser->SetDefining(true);
    const uint16_t late = m_parser->GetNameTable().AddName("late");
    m_parser->SetDefining(false);
    ASSERT_NE(late, 0);
    KyFlashMovieClip* clip = Instance(definition);
    clip->StepFrame();
    ASSERT_EQ(Depths(clip), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(Children(clip)[0]->m_nameId, int16_t(late));
    EXPECT_EQ(Children(clip)[1]->m_nameId, 0);
}

TEST_F(PlaybackTest, GotoFrameClampsStopsAndLabelsJump)
{
    KySwfTagWriter w;
    for (int f = 1; f <= 10; ++f)
    {
        if (f == 4)
            w.Label("four");
        w.ShowFrame();
    }
    w.End();
    KyFlashMovieClip* clip = Instance(DefineSprite(5, 10, w.m_bytes));
    clip->GotoFrame(0, false);
    EXPECT_EQ(clip->GetCurrentFrame(), 10);
    EXPECT_FALSE(clip->IsPlaying());
    clip->StepFrame();
    EXPECT_EQ(clip->GetCurrentFrame(), 10);
    clip->GotoFrame(99, false);
    EXPECT_EQ(clip->GetCurrentFrame(), 10);
    clip->GotoLabel("four", false);
    EXPECT_EQ(clip->GetCurrentFrame(), 4);
    const char* label = nullptr;
    EXPECT_TRUE(clip->GetCurrentFrameLabel(label));
    EXPECT_STREQ(label, "four");
    clip->GotoLabel("nowhere", false);
    EXPECT_EQ(clip->GetCurrentFrame(), 10);
    EXPECT_EQ(m_log.Count("Frame label 'nowhere' not defined"), 0);  // GotoLabel is silent
    EXPECT_EQ(clip->GetFrameNumberFromLabel("nowhere"), 0);
    EXPECT_EQ(m_log.Count("Frame label 'nowhere' not defined (frame not in map)"), 1);
    clip->gotoAndPlay(2);
    clip->SetPlaying(true);
    clip->StepFrame();
    EXPECT_EQ(clip->GetCurrentFrame(), 3);
}

TEST_F(PlaybackTest, BackwardJumpRebuildsWithoutNewInstances)
{
    DefineGraphic(3);
    DefineGraphic(4);
    KySwfTagWriter w;
    KySwfTagWriter::Place moved = PlaceAt(1, -1);
    moved.m_hasMatrix = true;
    moved.m_translateX = 200;
    w.PlaceObject(PlaceAt(1, 3)).ShowFrame().PlaceObject(moved).ShowFrame().PlaceObject(PlaceAt(2, 4)).ShowFrame().End();
    KyFlashMovieClip* clip = Instance(DefineSprite(5, 3, w.m_bytes));
    clip->GotoFrame(3, false);
    ASSERT_EQ(Depths(clip), (std::vector<int32_t>{1, 2}));
    KyFlashCharacter* p = Children(clip)[0];
    EXPECT_FLOAT_EQ(p->m_matrix.m_translateX, 10.0f);
    const uint32_t used = KyFlashObjectAllocator::GetInstance()->CountUsedGraphics();
    clip->GotoFrame(2, false);
    ASSERT_EQ(Depths(clip), (std::vector<int32_t>{1}));
    EXPECT_EQ(Children(clip)[0], p);
    EXPECT_FLOAT_EQ(p->m_matrix.m_translateX, 10.0f);
    clip->GotoFrame(1, false);
    EXPECT_EQ(Children(clip)[0], p);
    EXPECT_EQ(KyFlashObjectAllocator::GetInstance()->CountUsedGraphics(), used - 1);
}

// A child swapped in on a later frame (removed, then another character at
// its depth) stays when a backward jump lands on or after the swap, and the
// first character comes back only before it.
TEST_F(PlaybackTest, BackwardJumpKeepsASwappedInCharacterFromItsFrameOn)
{
    DefineGraphic(3);
    DefineGraphic(4);
    KySwfTagWriter w;
    w.PlaceObject(PlaceAt(1, 3)).ShowFrame().Remove2(1).PlaceObject(PlaceAt(1, 4)).ShowFrame().ShowFrame().End();
    KyFlashMovieClip* clip = Instance(DefineSprite(5, 3, w.m_bytes));
    clip->GotoFrame(3, false);
    ASSERT_EQ(Depths(clip), (std::vector<int32_t>{1}));
    KyFlashCharacter* swapped = Children(clip)[0];
    ASSERT_EQ(swapped->GetCharacterId(), 4);
    clip->GotoFrame(2, false);
    ASSERT_EQ(Depths(clip), (std::vector<int32_t>{1}));
    EXPECT_EQ(Children(clip)[0]->GetCharacterId(), 4);
    EXPECT_EQ(Children(clip)[0], swapped) << "kept, not made again";
    clip->GotoFrame(1, false);
    ASSERT_EQ(Depths(clip), (std::vector<int32_t>{1}));
    EXPECT_EQ(Children(clip)[0]->GetCharacterId(), 3);
}

TEST_F(PlaybackTest, ForwardJumpSkipsACharacterPlacedAndRemovedOnTheWay)
{
    DefineGraphic(3);
    KySwfTagWriter w;
    w.ShowFrame().PlaceObject(PlaceAt(4, 3)).ShowFrame().Remove2(4).ShowFrame().ShowFrame().End();
    KyFlashMovieClip* clip = Instance(DefineSprite(5, 4, w.m_bytes));
    clip->StepFrame();
    const uint32_t used = KyFlashObjectAllocator::GetInstance()->CountUsedGraphics();
    clip->GotoFrame(4, false);
    EXPECT_TRUE(Depths(clip).empty());
    EXPECT_EQ(KyFlashObjectAllocator::GetInstance()->CountUsedGraphics(), used);
}

TEST_F(PlaybackTest, OneFrameClipsStopAndLabelsKeepTheirFirstFrame)
{
    KySwfTagWriter w;
    w.ShowFrame().End();
    KyFlashMovieClip* def = DefineSprite(5, 1, w.m_bytes);
    KyFlashMovieClip* clip = Instance(def);
    clip->GotoFrame(1, false);
    clip->gotoAndPlay(1);
    EXPECT_FALSE(clip->IsPlaying());
    def->AddFrameLabel(60, 1);
    def->AddFrameLabel(60, 5);
    EXPECT_EQ(def->FindLabelFrame(60), 1);
}

TEST_F(PlaybackTest, FrameCountMismatchKeepsTheFramesFound)
{
    KySwfTagWriter w;
    w.ShowFrame().ShowFrame().End();
    KyFlashMovieClip* def = DefineSprite(5, 5, w.m_bytes);
    EXPECT_EQ(m_log.Count("Expected number of frames mismatch: Expected: 5 Got: 3"), 1);
    EXPECT_EQ(def->GetFrameCount(), 2);
}

TEST_F(PlaybackTest, PoolsReuseReleasedObjectsAndAFullPoolGivesNull)
{
    KyFlashObjectAllocator* allocator = KyFlashObjectAllocator::GetInstance();
    std::vector<KyFlashRenderableGraphic*> graphics;
    for (;;)
    {
        KyFlashRenderableGraphic* g = allocator->AcquireGraphic();
        if (g == nullptr)
            break;
        graphics.push_back(g);
    }
    EXPECT_EQ(graphics.size(), 64u);
    EXPECT_EQ(m_log.Count("The graphic pool is full (64 objects)"), 1);
    KyFlashRenderableGraphic* freed = graphics[10];
    freed->Release();
    EXPECT_EQ(allocator->AcquireGraphic(), freed);
    EXPECT_EQ(allocator->AcquireGraphic(), nullptr);
    // Placement with a full pool fails with a log and changes nothing.
    DefineGraphic(3);  // no graphic free: not defined
    EXPECT_EQ(m_parser->GetCharacter(3), nullptr);
    for (KyFlashRenderableGraphic* g : graphics)
        g->Release();
    DefineGraphic(3);
    for (int i = 0; i < 63; ++i)
        graphics[size_t(i)] = allocator->AcquireGraphic();
    KySwfTagWriter w;
    w.PlaceObject(PlaceAt(1, 3)).ShowFrame().End();
    KyFlashMovieClip* clip = DefineSprite(5, 1, w.m_bytes);
    EXPECT_TRUE(Depths(clip).empty());
    EXPECT_EQ(m_log.Count("Placement of character 3 at depth 1 in clip 5 failed: the object pool is full"), 1);
    for (int i = 0; i < 63; ++i)
        graphics[size_t(i)]->Release();
}

TEST_F(PlaybackTest, ThreadsClaimingTogetherNeverShareAnObject)
{
    KyFlashObjectAllocator* allocator = KyFlashObjectAllocator::GetInstance();
    std::vector<KyFlashRenderableMovieClip*> got[4];
    std::vector<std::thread> threads;
    for (auto& list : got)
        threads.emplace_back([&list, allocator] {
            for (int i = 0; i < 16; ++i)
                list.push_back(allocator->AcquireMovieClip(nullptr, 0));
        });
    for (std::thread& t : threads)
        t.join();
    std::vector<KyFlashRenderableMovieClip*> all;
    for (auto& list : got)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(std::count(all.begin(), all.end(), nullptr), 0);
    for (KyFlashRenderableMovieClip* c : all)
        c->Release();
    EXPECT_EQ(allocator->CountUsedMovieClips(), 0u);
}

TEST_F(PlaybackTest, ForEachGraphicVisitsUsedGraphicsUntilToldToStop)
{
    KyFlashObjectAllocator* allocator = KyFlashObjectAllocator::GetInstance();
    KyFlashRenderableGraphic* a = allocator->AcquireGraphic();
    KyFlashRenderableGraphic* b = allocator->AcquireGraphic();
    KyFlashRenderableGraphic* c = allocator->AcquireGraphic();
    b->Release();
    std::vector<KyFlashRenderableGraphic*> seen;
    allocator->ForEachGraphic(
        [](KyFlashRenderableGraphic* g, void* user) {
            static_cast<std::vector<KyFlashRenderableGraphic*>*>(user)->push_back(g);
            return false;
        },
        &seen);
    EXPECT_EQ(seen, (std::vector<KyFlashRenderableGraphic*>{a}));
    EXPECT_EQ(b->GetRefCount(), 0);
    a->Release();
    c->Release();
}

// A character that records the matrix and mask state it is drawn under.
struct Probe
{
    KyFlashMatrix m_matrix;
    uint32_t m_maskState;
    int32_t m_depth;
};
std::vector<Probe> g_probes;

class ProbeCharacter final : public KyFlashCharacter
{
public:
    ProbeCharacter() : KyFlashCharacter(kKindPlain) { m_flags |= kFlagDrawable; }
    bool Draw(KyRenderer*, KyRenderContext* context) override
    {
        g_probes.push_back({context->GetTransform(), context->GetMaskState(), m_depth});
        return false;
    }
};

TEST_F(PlaybackTest, DrawingMasksAndInterpolates)
{
    KyFlashRenderableMovieClip* clip = KyFlashObjectAllocator::GetInstance()->AcquireMovieClip(nullptr, 0);
    clip->m_flags |= KyFlashCharacter::kFlagNoCaching;
    ProbeCharacter mask, inside, after, flipped;
    mask.m_depth = 3;
    mask.m_clipDepth = 6;
    inside.m_depth = 5;
    after.m_depth = 7;
    flipped.m_depth = 8;
    for (ProbeCharacter* c : {&mask, &inside, &after, &flipped})
        clip->GetDisplayList().Insert(c, false);
    inside.SetCachedMatrix(KyFlashMatrixOps::Identity());
    inside.m_matrix = KyFlashMatrixOps::Identity();
    inside.m_matrix.m_translateX = 10.0f;
    flipped.SetCachedMatrix(KyFlashMatrixOps::Identity());
    flipped.m_matrix = KyFlashMatrixOps::Identity();
    flipped.m_matrix.m_scaleX = -100.0f;
    flipped.m_matrix.m_translateX = 10.0f;

    KyNullRenderContext context;
    for (float t : {0.0f, 1.0f})
    {
        g_probes.clear();
        context.SetAnimationInterpolationFactor(t);
        clip->Draw(nullptr, &context);
        ASSERT_EQ(g_probes.size(), 4u);
        EXPECT_EQ(g_probes[0].m_maskState, 1u);  // the mask shape
        EXPECT_EQ(g_probes[1].m_maskState, 2u);  // inside the mask
        EXPECT_EQ(g_probes[2].m_maskState, 0u);  // after the mask closed
        EXPECT_FLOAT_EQ(g_probes[1].m_matrix.m_translateX, 10.0f * t);
        EXPECT_FLOAT_EQ(g_probes[3].m_matrix.m_translateX, 10.0f);  // a flip draws its current matrix
        EXPECT_EQ(context.GetTransformTop(), 0);
        EXPECT_EQ(context.GetMaskDepth(), 0u);
    }
    clip->GetDisplayList().Clear();  // the probes live on the stack: unlink them before the clip goes
    clip->Release();
}

TEST_F(PlaybackTest, InterpolatedWorldMatricesFollowTheParentsAsDrawingDoes)
{
    KyFlashObjectAllocator* pools = KyFlashObjectAllocator::GetInstance();
    KyFlashRenderableMovieClip* root = pools->AcquireMovieClip(nullptr, 0);
    KyFlashRenderableMovieClip* middle = pools->AcquireMovieClip(nullptr, 0);
    KyFlashRenderableMovieClip* leaf = pools->AcquireMovieClip(nullptr, 0);
    middle->SetParent(root);
    leaf->SetParent(middle);
    root->m_matrix.m_translateX = 1000.0f;  // no cached state: always its current matrix
    root->m_cachedMatrix.m_translateX = 500.0f;
    middle->SetCachedMatrix(KyFlashMatrixOps::Identity());
    middle->m_matrix = KyFlashMatrixOps::Identity();
    middle->m_matrix.m_scaleX = 2.0f * KyFlashMatrix::kScaleUnit;
    middle->m_matrix.m_translateX = 20.0f;
    leaf->SetCachedMatrix(KyFlashMatrixOps::Identity());
    leaf->m_matrix = KyFlashMatrixOps::Identity();
    leaf->m_matrix.m_translateX = 10.0f;

    struct Case
    {
        float t;
        bool stopAtRoot;
        float x;  // where the leaf's origin lands
    };
    const Case cases[] = {
        {0.0f, true, 0.0f},        // the previous frame's state
        {1.0f, true, 40.0f},       // the current one: 2 x 10 + 20
        {0.5f, true, 17.5f},       // 1.5 x 5 + 10
        {0.5f, false, 1017.5f},    // the root's own current matrix added
    };
    for (const Case& c : cases)
    {
        float x = -1.0f, y = -1.0f;
        KyFlashMatrixOps::TransformPoint(leaf->GetInterpolatedWorldMatrix(c.t, c.stopAtRoot), 0.0f, 0.0f, x, y);
        EXPECT_FLOAT_EQ(x, c.x) << "t " << c.t << " stop at root " << c.stopAtRoot;
        EXPECT_FLOAT_EQ(y, 0.0f);
    }
    // At t = 1 it is the plain world matrix.
    float plainX = 0.0f, plainY = 0.0f, x = 0.0f, y = 0.0f;
    KyFlashMatrixOps::TransformPoint(leaf->GetWorldMatrix(false), 3.0f, 4.0f, plainX, plainY);
    KyFlashMatrixOps::TransformPoint(leaf->GetInterpolatedWorldMatrix(1.0f, false), 3.0f, 4.0f, x, y);
    EXPECT_FLOAT_EQ(x, plainX);
    EXPECT_FLOAT_EQ(y, plainY);

    // A flip between the frames is not interpolated: the current matrix at every t.
    middle->m_matrix.m_scaleX = -2.0f * KyFlashMatrix::kScaleUnit;
    float flipped = 0.0f;
    KyFlashMatrixOps::TransformPoint(middle->GetInterpolatedMatrix(0.25f), 1.0f, 0.0f, flipped, y);
    EXPECT_FLOAT_EQ(flipped, 18.0f);

    // World bounds: the leaf's graphic under every parent's current matrix.
    middle->m_matrix.m_scaleX = 2.0f * KyFlashMatrix::kScaleUnit;
    KyFlashRenderableGraphic* square = pools->AcquireGraphic();
    square->m_xMax = 10.0f;
    square->m_yMax = 5.0f;
    leaf->GetDisplayList().Insert(square, true);
    square->Release();  // the display list holds it
    KyBounds2D box;
    leaf->GetWorldBounds(box);
    ASSERT_TRUE(box.m_valid);
    EXPECT_FLOAT_EQ(box.m_left, 1040.0f);  // 1000 + 2 x (0 + 10) + 20
    EXPECT_FLOAT_EQ(box.m_right, 1060.0f);
    EXPECT_FLOAT_EQ(box.m_top, 0.0f);
    EXPECT_FLOAT_EQ(box.m_bottom, 5.0f);

    leaf->SetParent(nullptr);
    middle->SetParent(nullptr);
    leaf->Release();
    middle->Release();
    root->Release();
}
}  // namespace

namespace
{
// Every character of the tree whose cached state is not its current one.
void StaleCharacters(const KyFlashCharacter* c, const std::string& path, std::vector<std::string>& out)
{
    const KyFlashMatrix& m = c->m_matrix;
    const KyFlashMatrixTerms k = c->GetCachedMatrix();
    const bool same = (c->m_flags & KyFlashCharacter::kFlagStateCached) != 0 && m.m_scaleX == k.m_scaleX &&
                      m.m_scaleY == k.m_scaleY && m.m_rotateSkew0 == k.m_rotateSkew0 &&
                      m.m_rotateSkew1 == k.m_rotateSkew1 && m.m_translateX == k.m_translateX &&
                      m.m_translateY == k.m_translateY && c->GetCXformTerms() == c->GetCachedCXformTerms();
    if (!same)
        out.push_back(path);
    if (!c->IsMovieClip())
        return;
    for (const KyFlashCharacter* member = static_cast<const KyFlashMovieClip*>(c)->GetDisplayList().GetFirst();
         member != nullptr; member = member->m_next)
        StaleCharacters(member, path + "/" + std::to_string(member->m_depth), out);
}

// Caches the tree and tells whether the caching walked it: the marker, a
// member of the root that no change moves, is given a cached state that no
// caching of the tree would leave (and its own back after).
bool CachingWalksTheTree(KyFlashMovieClip* root, KyFlashCharacter* marker)
{
    KyFlashMatrixTerms away = marker->m_matrix;
    away.m_translateX = 7.0f;
    marker->SetCachedMatrix(away);
    root->CacheState();
    const bool walked = marker->GetCachedMatrix().m_translateX != 7.0f;
    marker->SetCachedMatrix(marker->m_matrix);
    return walked;
}

// A root clip of two frames holding, at depth 1, a clip of four frames whose
// graphic moves 20 pixels a frame, and at depth 2 the graphic itself.
KyFlashMovieClip* DefineNestedTree(KyAnimTest& test)
{
    test.DefineGraphic(1);
    KySwfTagWriter inner;
    for (int f = 0; f < 4; ++f)
    {
        KySwfTagWriter::Place p = KyAnimTest::PlaceAt(1, f == 0 ? 1 : -1);
        p.m_hasMatrix = true;
        p.m_translateX = float(f * 20);
        inner.PlaceObject(p).ShowFrame();
    }
    test.DefineSprite(2, 4, inner.End().m_bytes);
    KySwfTagWriter outer;
    outer.PlaceObject(KyAnimTest::PlaceAt(1, 2)).PlaceObject(KyAnimTest::PlaceAt(2, 1)).ShowFrame().ShowFrame().End();
    return test.DefineSprite(3, 2, outer.m_bytes);
}

struct NestedTree
{
    KyFlashMovieClip* root = nullptr;
    KyFlashMovieClip* nested = nullptr;
    KyFlashCharacter* graphic = nullptr;  // the root's own, with a colour record
};

// An instance of DefineNestedTree's on its first frame, its state cached.
NestedTree CachedNestedTree(KyAnimTest& test, KyFlashMovieClip* definition)
{
    NestedTree tree;
    KyFlashMovieClip* root = test.Instance(definition);
    root->StepFrame();
    const std::vector<KyFlashCharacter*> members = KyAnimTest::Children(root);
    if (members.size() != 2u || !members[0]->IsMovieClip())
        return tree;
    KyFlashCXformTerms half;
    half.m_alphaMul = 128;
    if (!members[1]->SetCXform(half))
        return tree;
    root->MarkStateChanged();  // a plain character's change is told to its clip by the caller
    root->CacheState();
    tree.root = root;
    tree.nested = static_cast<KyFlashMovieClip*>(members[0]);
    tree.graphic = members[1];
    return tree;
}

// Every kind of change in a nested tree, wherever in it.
struct TreeChange
{
    const char* change;
    std::function<void(KyFlashMovieClip* root, KyFlashMovieClip* nested, KyFlashCharacter* graphic)> make;
};
std::vector<TreeChange> TreeChanges()
{
    return {
        {"none", [](KyFlashMovieClip*, KyFlashMovieClip*, KyFlashCharacter*) {}},
        {"the root moved", [](KyFlashMovieClip* root, KyFlashMovieClip*, KyFlashCharacter*)
         { KyMovieClipRef(root, nullptr).SetX(30.0f); }},
        {"the nested clip moved", [](KyFlashMovieClip*, KyFlashMovieClip* nested, KyFlashCharacter*)
         { KyMovieClipRef(nested, nullptr).SetX(5.0f); }},
        {"the nested clip turned", [](KyFlashMovieClip*, KyFlashMovieClip* nested, KyFlashCharacter*)
         { KyMovieClipRef(nested, nullptr).SetRotation(45.0f); }},
        {"the nested clip scaled", [](KyFlashMovieClip*, KyFlashMovieClip* nested, KyFlashCharacter*)
         { KyMovieClipRef(nested, nullptr).SetScaleY(50.0f); }},
        {"the nested clip recoloured", [](KyFlashMovieClip*, KyFlashMovieClip* nested, KyFlashCharacter*)
         {
             KyFlashCXformTerms red;
             red.m_greenMul = 0;
             KyMovieClipRef(nested, nullptr).SetColorTransform(red);
         }},
        {"the nested clip stepped alone", [](KyFlashMovieClip*, KyFlashMovieClip* nested, KyFlashCharacter*)
         { nested->StepFrame(); }},
        {"the nested clip jumped", [](KyFlashMovieClip*, KyFlashMovieClip* nested, KyFlashCharacter*)
         { nested->GotoFrame(4, false); }},
        {"the graphic's colour record changed", [](KyFlashMovieClip*, KyFlashMovieClip*, KyFlashCharacter* graphic)
         { graphic->GetCXform()->SetAlphaMultiplier(10); }},
        {"the root stepped", [](KyFlashMovieClip* root, KyFlashMovieClip*, KyFlashCharacter*)
         { root->StepFrame(); }},
    };
}
}  // namespace

// A clip whose tree did not change since its state was cached passes its
// tree by at the next caching; every kind of change reaches the caching
// again, wherever in the tree it is made: after any of them, caching leaves
// every character's cached state equal to its current one.
TEST_F(PlaybackTest, CachingTheStateFollowsEveryChangeInTheTree)
{
    KyFlashMovieClip* definition = DefineNestedTree(*this);
    for (const TreeChange& c : TreeChanges())
    {
        const NestedTree tree = CachedNestedTree(*this, definition);
        ASSERT_NE(tree.root, nullptr) << c.change;
        std::vector<std::string> stale;
        StaleCharacters(tree.root, "root", stale);
        ASSERT_TRUE(stale.empty()) << c.change;

        c.make(tree.root, tree.nested, tree.graphic);
        tree.root->CacheState();
        StaleCharacters(tree.root, "root", stale);
        EXPECT_EQ(stale, std::vector<std::string>{}) << c.change;
    }
}

namespace
{
struct CachedCharacter
{
    KyFlashCharacter* character;
    std::string path;
    KyFlashMatrixTerms matrix;
    KyFlashCXformTerms colour;
};

void CollectStates(KyFlashCharacter* c, const std::string& path, std::vector<CachedCharacter>& out)
{
    out.push_back({c, path, c->m_matrix, c->GetCXformTerms()});
    if (!c->IsMovieClip())
        return;
    for (KyFlashCharacter* member = static_cast<KyFlashMovieClip*>(c)->GetDisplayList().GetFirst(); member != nullptr;
         member = member->m_next)
        CollectStates(member, path + "/" + std::to_string(member->m_depth), out);
}
}  // namespace

// The caching of a tree holds every character's state as it was then, until
// the next caching, whatever writes to it after: placements of steps and
// jumps, code moving, turning, scaling or recolouring a clip, a node setting
// its clip's matrix, a colour record changed or cleared. Drawing reads it as
// the state the current one is interpolated from.
TEST_F(PlaybackTest, WritesAfterTheCachingLeaveTheCachedStateAsItWasCached)
{
    KyFlashMovieClip* definition = DefineNestedTree(*this);
    std::vector<TreeChange> changes = TreeChanges();
    changes.push_back({"the nested clip jumped forward and back",
                       [](KyFlashMovieClip*, KyFlashMovieClip* nested, KyFlashCharacter*)
                       {
                           nested->GotoFrame(3, false);
                           nested->GotoFrame(2, false);
                       }});
    changes.push_back({"the nested clip's matrix set as its node sets it",
                       [](KyFlashMovieClip*, KyFlashMovieClip* nested, KyFlashCharacter*)
                       { KyMovieClipObject::SetClipMatrix(nested, 50.0f, 200.0f, 30.0f, 10.0f); }});
    changes.push_back({"the graphic's colour set", [](KyFlashMovieClip* root, KyFlashMovieClip*, KyFlashCharacter* graphic)
                       {
                           KyFlashCXformTerms blue;
                           blue.m_redMul = 0;
                           graphic->SetCXform(blue);
                           root->MarkStateChanged();
                       }});
    changes.push_back({"the graphic's colour record's multipliers set",
                       [](KyFlashMovieClip*, KyFlashMovieClip*, KyFlashCharacter* graphic)
                       { graphic->GetCXform()->SetMultipliersRGBA(0x40302010u); }});
    changes.push_back({"the graphic's colour cleared", [](KyFlashMovieClip* root, KyFlashMovieClip*, KyFlashCharacter* graphic)
                       {
                           graphic->ClearCXform();
                           root->MarkStateChanged();
                       }});
    for (const TreeChange& c : changes)
    {
        const NestedTree tree = CachedNestedTree(*this, definition);
        ASSERT_NE(tree.root, nullptr) << c.change;
        std::vector<CachedCharacter> cached;
        CollectStates(tree.root, "root", cached);
        ASSERT_EQ(cached.size(), 4u) << c.change;

        c.make(tree.root, tree.nested, tree.graphic);
        bool changed = false;
        for (const CachedCharacter& k : cached)
        {
            const KyFlashCharacter* ch = k.character;
            changed = changed || !KyFlashMatrixOps::SameTermBits(k.matrix, ch->m_matrix) ||
                      !(k.colour == ch->GetCXformTerms());
            if ((ch->m_flags & KyFlashCharacter::kFlagStateCached) == 0)
                continue;  // forgotten by the change: drawn at its current state
            const KyFlashMatrixTerms held = ch->GetCachedMatrix();
            EXPECT_EQ(std::memcmp(&held, &k.matrix, sizeof(held)), 0) << c.change << ": " << k.path;
            EXPECT_EQ(ch->GetCachedCXformTerms(), k.colour) << c.change << ": " << k.path;
            if (KyFlashMatrixOps::Determinant(k.matrix) * KyFlashMatrixOps::Determinant(ch->m_matrix) > 0.0f)
                EXPECT_FLOAT_EQ(ch->GetInterpolatedMatrix(0.0f).m_translateX, k.matrix.m_translateX)
                    << c.change << ": " << k.path;
        }
        EXPECT_EQ(changed, std::string(c.change) != "none") << c.change << ": the change writes to the tree";
    }
}

// Placements that keep the cached state (the game's own tag with its keep
// flag) move a member from the state cached before the step, which drawing
// interpolates from: a move of the member at its depth and a placement of
// the same character there again.
TEST_F(PlaybackTest, APlacementThatKeepsTheCacheMovesFromTheStateCachedBeforeTheStep)
{
    DefineGraphic(1);
    const struct
    {
        const char* placement;
        int32_t characterId;
        uint16_t clipId;
    } cases[] = {{"a move at its depth", -1, 2}, {"the same character placed again", 1, 3}};
    for (const auto& c : cases)
    {
        KySwfTagWriter frames;
        KySwfTagWriter::Place first = PlaceAt(1, 1);
        first.m_hasMatrix = true;
        first.m_translateX = 200;
        KySwfTagWriter::Place moved = PlaceAt(1, c.characterId);
        moved.m_tag = KyFlashParser::kTagPlaceObjectVxa;
        moved.m_firstFlagsBit7 = 0x80;
        moved.m_move = true;
        moved.m_hasMatrix = true;
        moved.m_translateX = 600;
        moved.m_hasCxform = true;
        moved.m_mul[3] = 128;
        frames.PlaceObject(first).ShowFrame().PlaceObject(moved).ShowFrame().End();
        KyFlashMovieClip* clip = Instance(DefineSprite(c.clipId, 2, frames.m_bytes));
        clip->StepFrame();
        clip->CacheState();
        ASSERT_EQ(Children(clip).size(), 1u) << c.placement;
        KyFlashCharacter* graphic = Children(clip).at(0);
        const KyFlashMatrixTerms before = graphic->m_matrix;
        const KyFlashCXformTerms colourBefore = graphic->GetCXformTerms();

        clip->StepFrame();
        ASSERT_EQ(Children(clip).at(0), graphic) << c.placement;
        EXPECT_FLOAT_EQ(graphic->m_matrix.m_translateX, 30.0f) << c.placement;
        EXPECT_EQ(graphic->GetCXformTerms().m_alphaMul, 128) << c.placement;
        ASSERT_NE(graphic->m_flags & KyFlashCharacter::kFlagStateCached, 0) << c.placement;
        EXPECT_EQ(graphic->GetCachedMatrix().m_translateX, before.m_translateX) << c.placement;
        EXPECT_EQ(graphic->GetCachedCXformTerms(), colourBefore) << c.placement;
        EXPECT_FLOAT_EQ(graphic->GetInterpolatedMatrix(0.5f).m_translateX, 20.0f) << c.placement;
    }
}

// A playing clip's step marks its tree only through what its new frame
// does: a frame that places nothing leaves the tree to be passed by at the
// next caching, while a move, a new member, a removal or a loop back to the
// first frame have it cached again. After every step and caching, every
// character's cached state is its current one.
TEST_F(PlaybackTest, APlayingClipsStepIntoAFrameThatPlacesNothingLeavesTheTreeCached)
{
    DefineGraphic(1);
    KySwfTagWriter inner;
    KySwfTagWriter::Place at0 = PlaceAt(1, 1);
    at0.m_hasMatrix = true;
    KySwfTagWriter::Place moved = PlaceAt(1, -1);
    moved.m_move = true;
    moved.m_hasMatrix = true;
    moved.m_translateX = 400;
    KySwfTagWriter::Place second = PlaceAt(2, 1);
    second.m_hasMatrix = true;
    second.m_translateX = 800;
    inner.PlaceObject(at0).ShowFrame();
    inner.ShowFrame();
    inner.PlaceObject(moved).ShowFrame();
    inner.PlaceObject(second).ShowFrame();
    inner.ShowFrame();
    inner.Remove2(1).ShowFrame().End();
    DefineSprite(2, 6, inner.m_bytes);
    KySwfTagWriter outer;
    outer.PlaceObject(PlaceAt(1, 2)).PlaceObject(PlaceAt(2, 1)).ShowFrame();
    for (int f = 1; f < 12; ++f)
        outer.ShowFrame();
    KyFlashMovieClip* root = Instance(DefineSprite(3, 12, outer.End().m_bytes));
    root->StepFrame();
    root->CacheState();
    KyFlashCharacter* marker = Children(root).at(1);  // the root's own graphic, which no frame moves

    const struct
    {
        const char* step;
        bool passedBy;
    } steps[] = {
        {"the nested clip's second frame places nothing", true},
        {"its third frame moves its graphic", false},
        {"its fourth places a second graphic", false},
        {"its fifth places nothing", true},
        {"its sixth removes the first graphic", false},
        {"it loops to its first frame", false},
        {"its second frame places nothing again", true},
        {"its third frame moves the graphic placed anew", false},
        {"its fourth places the second graphic again", false},
        {"its fifth places nothing again", true},
        {"its sixth removes the first graphic again", false},
        {"the root loops to its first frame", false},
    };
    for (const auto& s : steps)
    {
        root->StepFrame();
        EXPECT_EQ(!CachingWalksTheTree(root, marker), s.passedBy) << s.step;
        std::vector<std::string> stale;
        StaleCharacters(root, "root", stale);
        EXPECT_EQ(stale, std::vector<std::string>{}) << s.step;
    }
    EXPECT_EQ(root->GetCurrentFrame(), 1u);
}

// An unchanged tree is passed by: a cached state that differs from the
// current one (as a motion offset leaves it) is kept until a change.
TEST_F(PlaybackTest, CachingPassesByATreeThatDidNotChange)
{
    DefineGraphic(1);
    KySwfTagWriter outer;
    outer.PlaceObject(PlaceAt(1, 1)).ShowFrame().End();
    KyFlashMovieClip* root = Instance(DefineSprite(3, 1, outer.m_bytes));
    root->StepFrame();
    root->CacheState();
    KyFlashCharacter* graphic = Children(root).at(0);
    KyFlashMatrixTerms offset = graphic->m_matrix;
    offset.m_translateX = 7.0f;
    graphic->SetCachedMatrix(offset);
    root->CacheState();
    EXPECT_EQ(graphic->GetCachedMatrix().m_translateX, 7.0f);
    KyMovieClipRef(root, nullptr).SetY(1.0f);
    root->CacheState();
    EXPECT_EQ(graphic->GetCachedMatrix().m_translateX, graphic->m_matrix.m_translateX);
}

// A stopped tree whose clips are all stopped is passed by at its steps until
// something sets a clip in it playing or moves it to a frame: the clip then
// plays on from the next step of the tree, as if no step had been passed by.
TEST_F(PlaybackTest, AStoppedTreeStepsAgainOnceAClipInItPlays)
{
    DefineGraphic(1);
    KySwfTagWriter inner;
    for (int f = 0; f < 6; ++f)
    {
        KySwfTagWriter::Place p = PlaceAt(1, f == 0 ? 1 : -1);
        p.m_hasMatrix = true;
        p.m_translateX = float(f * 20);
        inner.PlaceObject(p).ShowFrame();
    }
    DefineSprite(2, 6, inner.End().m_bytes);
    KySwfTagWriter outer;
    outer.PlaceObject(PlaceAt(1, 2)).ShowFrame().End();
    KyFlashMovieClip* definition = DefineSprite(3, 1, outer.m_bytes);

    struct Case
    {
        const char* change;
        std::function<void(KyFlashMovieClip* root, KyFlashMovieClip* nested)> make;
        uint16_t frameAfterStep;  // the nested clip's, which stopped at frame 2
        float x;                  // its graphic's, one a frame
        uint16_t frameAfterNext;  // at the tree's step after that
    };
    const Case cases[] = {
        {"none", [](KyFlashMovieClip*, KyFlashMovieClip*) {}, 2, 1.0f, 2},
        {"the nested clip set playing", [](KyFlashMovieClip*, KyFlashMovieClip* nested) { nested->SetPlaying(true); },
         3, 2.0f, 4},
        {"the root's children set playing",
         [](KyFlashMovieClip* root, KyFlashMovieClip*) { root->SetChildrenPlaying(true); }, 3, 2.0f, 4},
        // A stopped clip sent to another frame stays stopped there.
        {"the nested clip sent to frame 4",
         [](KyFlashMovieClip*, KyFlashMovieClip* nested) { nested->gotoAndPlay(4); }, 4, 3.0f, 4},
        {"the nested clip moved by code",
         [](KyFlashMovieClip*, KyFlashMovieClip* nested) { KyMovieClipRef(nested, nullptr).SetX(5.0f); }, 2, 1.0f, 2},
    };
    for (const Case& c : cases)
    {
        KyFlashMovieClip* root = Instance(definition);
        root->StepFrame();
        const std::vector<KyFlashCharacter*> members = Children(root);
        ASSERT_EQ(members.size(), 1u);
        ASSERT_TRUE(members[0]->IsMovieClip());
        auto* nested = static_cast<KyFlashMovieClip*>(members[0]);
        root->StepFrame();
        ASSERT_EQ(nested->GetCurrentFrame(), 2) << c.change;
        root->SetPlaying(false);
        nested->SetPlaying(false);
        for (int i = 0; i < 3; ++i)
            root->StepFrame();
        ASSERT_EQ(nested->GetCurrentFrame(), 2) << c.change;

        c.make(root, nested);
        root->StepFrame();
        EXPECT_EQ(nested->GetCurrentFrame(), c.frameAfterStep) << c.change;
        ASSERT_EQ(Children(nested).size(), 1u);
        EXPECT_FLOAT_EQ(Children(nested)[0]->m_matrix.m_translateX, c.x) << c.change;
        root->StepFrame();
        EXPECT_EQ(nested->GetCurrentFrame(), c.frameAfterNext) << c.change;
    }
}

namespace
{
// The characters of the tree that drawing would put at their previous
// state (t = 0) rather than at their current one.
void DrawnAtPreviousState(const KyFlashCharacter* c, const std::string& path, std::vector<std::string>& out)
{
    const KyFlashMatrix drawn = c->GetInterpolatedMatrix(0.0f);
    const KyFlashMatrix& m = c->m_matrix;
    if (drawn.m_scaleX != m.m_scaleX || drawn.m_scaleY != m.m_scaleY || drawn.m_rotateSkew0 != m.m_rotateSkew0 ||
        drawn.m_rotateSkew1 != m.m_rotateSkew1 || drawn.m_translateX != m.m_translateX ||
        drawn.m_translateY != m.m_translateY)
        out.push_back(path);
    if (!c->IsMovieClip())
        return;
    for (const KyFlashCharacter* member = static_cast<const KyFlashMovieClip*>(c)->GetDisplayList().GetFirst();
         member != nullptr; member = member->m_next)
        DrawnAtPreviousState(member, path + "/" + std::to_string(member->m_depth), out);
}
}  // namespace

// A frame that moves a graphic to where it is, as it is, changes nothing
// when the graphic's cached state is its current one: the tree is passed by
// at the next caching and draws as it would have after the move. A move
// after which the graphic would draw otherwise (its cached state differs, a
// clip's cache reaches its members) or that changes something still runs.
TEST_F(PlaybackTest, AFrameThatRepeatsAGraphicsStateLeavesTheTreeCached)
{
    DefineGraphic(1);
    KySwfTagWriter inner;
    inner.PlaceObject(PlaceAt(1, 1)).ShowFrame().End();
    DefineSprite(2, 1, inner.m_bytes);
    KySwfTagWriter::Place clipAt = PlaceAt(1, 2);
    clipAt.m_hasMatrix = true;
    clipAt.m_translateX = 200;
    KySwfTagWriter::Place graphicAt = PlaceAt(2, 1);
    graphicAt.m_hasMatrix = true;
    graphicAt.m_translateX = 400;
    graphicAt.m_hasCxform = true;
    graphicAt.m_mul[3] = 128;
    KySwfTagWriter::Place clipAgain = clipAt;
    clipAgain.m_characterId = -1;
    clipAgain.m_move = true;
    KySwfTagWriter::Place graphicAgain = graphicAt;
    graphicAgain.m_characterId = -1;
    graphicAgain.m_move = true;
    KySwfTagWriter::Place recoloured = graphicAgain;
    recoloured.m_mul[3] = 64;
    KySwfTagWriter outer;
    outer.PlaceObject(clipAt).PlaceObject(graphicAt).PlaceObject(PlaceAt(3, 1)).ShowFrame();
    outer.PlaceObject(graphicAgain).ShowFrame();
    outer.PlaceObject(clipAgain).PlaceObject(recoloured).ShowFrame().End();
    KyFlashMovieClip* definition = DefineSprite(3, 3, outer.m_bytes);

    using Change = void (*)(KyFlashMovieClip* root, KyFlashMovieClip* nested, KyFlashCharacter* graphic);
    const struct
    {
        const char* change;
        Change make;  // after the first frame's caching
        bool passedBy;
        bool recoloured;
    } cases[] = {
        {"none: the second frame repeats every member", [](KyFlashMovieClip*, KyFlashMovieClip*, KyFlashCharacter*) {},
         true, false},
        {"the graphic moved by code since the caching and moved back",
         [](KyFlashMovieClip* root, KyFlashMovieClip*, KyFlashCharacter* graphic) {
             graphic->PrepareStateWrite();
             graphic->m_matrix.m_translateX += 10.0f;
             root->MarkStateChanged();
             root->CacheState();
             graphic->PrepareStateWrite();
             graphic->m_matrix.m_translateX -= 10.0f;
             root->MarkStateChanged();
         },
         false, false},
        {"the root on its second frame, the third moving the nested clip again and recolouring the graphic",
         [](KyFlashMovieClip* root, KyFlashMovieClip*, KyFlashCharacter*) {
             root->StepFrame();
             root->CacheState();
         },
         false, true},
        {"the same, the nested clip's member moved by code since the caching",
         [](KyFlashMovieClip* root, KyFlashMovieClip* nested, KyFlashCharacter*) {
             root->StepFrame();
             root->CacheState();
             nested->GetDisplayList().GetFirst()->PrepareStateWrite();
             nested->GetDisplayList().GetFirst()->m_matrix.m_translateX += 10.0f;
             nested->MarkStateChanged();
         },
         false, true},
    };
    for (const auto& c : cases)
    {
        KyFlashMovieClip* root = Instance(definition);
        root->StepFrame();
        const std::vector<KyFlashCharacter*> members = Children(root);
        ASSERT_EQ(members.size(), 3u) << c.change;
        KyFlashMovieClip* nested = static_cast<KyFlashMovieClip*>(members[0]);
        KyFlashCharacter* graphic = members[1];
        KyFlashCharacter* marker = members[2];
        nested->SetPlaying(false);
        root->CacheState();
        const KyFlashCXformTerms colour = graphic->GetCXformTerms();

        c.make(root, nested, graphic);
        root->StepFrame();
        std::vector<std::string> previous;
        DrawnAtPreviousState(root, "root", previous);
        EXPECT_EQ(previous, std::vector<std::string>{}) << c.change;
        EXPECT_EQ(!(graphic->GetCXformTerms() == colour), c.recoloured) << c.change;
        EXPECT_FLOAT_EQ(graphic->m_matrix.m_translateX, 20.0f) << c.change;

        EXPECT_EQ(!CachingWalksTheTree(root, marker), c.passedBy) << c.change;
        std::vector<std::string> stale;
        StaleCharacters(root, "root", stale);
        EXPECT_EQ(stale, std::vector<std::string>{}) << c.change;
    }
}

// A character keeps the six terms of its matrix as its previous state (not
// the stored decomposition): drawing interpolates each of them from the copy
// caching made, and a frame that moves a graphic to where it is, as it is,
// is passed by only where every one of the copy's terms is the current one.
TEST_F(PlaybackTest, TheCachedStateHoldsEveryTermAndARepeatedMoveComparesEachOfThem)
{
    DefineGraphic(1);
    KySwfTagWriter::Place at = PlaceAt(1, 1);
    at.m_hasMatrix = true;
    at.m_scaleX = 1.5f;
    at.m_scaleY = 0.75f;
    at.m_rotate0 = 0.25f;
    at.m_rotate1 = -0.5f;
    at.m_translateX = 300;
    at.m_translateY = -160;
    KySwfTagWriter::Place again = at;
    again.m_characterId = -1;
    again.m_move = true;
    KySwfTagWriter timeline;
    timeline.PlaceObject(at).ShowFrame().PlaceObject(again).ShowFrame().End();
    KyFlashMovieClip* definition = DefineSprite(2, 2, timeline.m_bytes);

    const struct
    {
        const char* term;
        float KyFlashMatrix::*current;
        float KyFlashMatrixTerms::*cached;
    } cases[] = {
        {"scale x", &KyFlashMatrix::m_scaleX, &KyFlashMatrixTerms::m_scaleX},
        {"scale y", &KyFlashMatrix::m_scaleY, &KyFlashMatrixTerms::m_scaleY},
        {"rotate/skew 0", &KyFlashMatrix::m_rotateSkew0, &KyFlashMatrixTerms::m_rotateSkew0},
        {"rotate/skew 1", &KyFlashMatrix::m_rotateSkew1, &KyFlashMatrixTerms::m_rotateSkew1},
        {"translate x", &KyFlashMatrix::m_translateX, &KyFlashMatrixTerms::m_translateX},
        {"translate y", &KyFlashMatrix::m_translateY, &KyFlashMatrixTerms::m_translateY},
    };
    for (const auto& c : cases)
    {
        KyFlashMovieClip* root = Instance(definition);
        root->StepFrame();
        const std::vector<KyFlashCharacter*> members = Children(root);
        ASSERT_EQ(members.size(), 1u) << c.term;
        KyFlashCharacter* graphic = members[0];
        root->CacheState();
        const float placed = graphic->m_matrix.*c.current;

        // Moved by code after the caching: drawn halfway between.
        graphic->PrepareStateWrite();
        graphic->m_matrix.*c.current = placed + 2.0f;
        root->MarkStateChanged();
        EXPECT_FLOAT_EQ(graphic->GetInterpolatedMatrix(0.5f).*c.current, placed + 1.0f) << c.term;
        graphic->m_matrix.*c.current = placed;

        // The previous state differs in this term alone: the repeated move
        // runs, and the graphic draws at its current state.
        KyFlashMatrixTerms previousState = graphic->GetCachedMatrix();
        previousState.*c.cached = placed + 2.0f;
        graphic->SetCachedMatrix(previousState);
        root->StepFrame();
        ASSERT_EQ(root->GetCurrentFrame(), 2u) << c.term;
        std::vector<std::string> previous;
        DrawnAtPreviousState(root, "root", previous);
        EXPECT_EQ(previous, std::vector<std::string>{}) << c.term;
    }
}

// A tree that did not change since its state was cached forgets that state
// (as a clip node's interpolation reset does) without a walk of its members,
// and caches it again without one: every character draws at its current
// state in between, whatever changes in the tree meanwhile, and a change
// after the next caching draws from the state cached then.
TEST_F(PlaybackTest, AForgottenCacheOfAnUnchangedTreeDrawsTheCurrentStateUntilTheNextCaching)
{
    KyFlashMovieClip* definition = DefineNestedTree(*this);
    std::vector<TreeChange> changes = TreeChanges();
    changes.push_back({"the cache forgotten again", [](KyFlashMovieClip* root, KyFlashMovieClip*, KyFlashCharacter*)
                       { root->ClearCachedState(); }});
    for (const TreeChange& c : changes)
    {
        const NestedTree tree = CachedNestedTree(*this, definition);
        ASSERT_NE(tree.root, nullptr) << c.change;
        tree.root->ClearCachedState();

        c.make(tree.root, tree.nested, tree.graphic);
        std::vector<std::string> previous;
        DrawnAtPreviousState(tree.root, "root", previous);
        EXPECT_EQ(previous, std::vector<std::string>{}) << c.change;

        tree.root->CacheState();
        const float cachedX = tree.nested->m_matrix.m_translateX;
        KyMovieClipRef(tree.nested, nullptr).SetX(cachedX + 50.0f);
        EXPECT_FLOAT_EQ(tree.nested->GetInterpolatedMatrix(0.0f).m_translateX, cachedX) << c.change;
        EXPECT_FLOAT_EQ(tree.nested->GetInterpolatedMatrix(1.0f).m_translateX, cachedX + 50.0f) << c.change;
        std::vector<std::string> stale;
        tree.root->CacheState();
        StaleCharacters(tree.root, "root", stale);
        EXPECT_EQ(stale, std::vector<std::string>{}) << c.change;
    }
}

// A clip node's tick passes a quiet tree by (a stopped tree cached and
// stepped since nothing changed in it) without its caching or step, but only
// while they would do nothing: after any change in the tree, its top clip's
// own cached state forgotten (by the node putting its transform into it), or
// a change of unknown place (a plain character moved and told of no clip),
// the tick caches the tree again and every character holds its current
// state as its cached one.
TEST_F(PlaybackTest, AClipNodesTickPassesAQuietTreeByOnlyWhileNothingIsLeftToCache)
{
    KyFlashMovieClip* definition = DefineNestedTree(*this);
    std::vector<TreeChange> changes = TreeChanges();
    changes.push_back({"the root's own cache forgotten by its node", nullptr});
    changes.push_back({"the graphic moved, told of no clip", [](KyFlashMovieClip*, KyFlashMovieClip*, KyFlashCharacter* graphic)
                       {
                           graphic->PrepareStateWrite();
                           graphic->m_matrix.m_translateX += 7.0f;
                           KyFlashMovieClip::MarkStateChanged(graphic);
                       }});
    KyMovieClipObject::SetClipStepAdvance();
    for (const TreeChange& c : changes)
    {
        const NestedTree tree = CachedNestedTree(*this, definition);
        ASSERT_NE(tree.root, nullptr) << c.change;
        tree.root->SetPlaying(false);
        tree.nested->SetPlaying(false);
        KySmartPointer<KyMovieClipObject> node(new KyMovieClipObject());
        node->SetClip(tree.root);
        node->Tick(1.0f / 30.0f);
        node->Tick(1.0f / 30.0f);
        ASSERT_TRUE(tree.root->IsTickQuiet()) << c.change;

        if (c.make)
            c.make(tree.root, tree.nested, tree.graphic);
        else
            node->SyncClipTransform(1.0f);
        node->Tick(1.0f / 30.0f);
        std::vector<std::string> stale;
        StaleCharacters(tree.root, "root", stale);
        EXPECT_EQ(stale, std::vector<std::string>{}) << c.change;
        node->SetClip(nullptr);
    }
    KyMovieClipObject::SetClipStepNone();
}

namespace
{
// The clips of a tree (its top excluded) that are playing, by depth path.
void PlayingClips(const KyFlashMovieClip* clip, const std::string& path, std::vector<std::string>& out)
{
    for (const KyFlashCharacter* member = clip->GetDisplayList().GetFirst(); member != nullptr; member = member->m_next)
    {
        if (!member->IsMovieClip())
            continue;
        const auto* nested = static_cast<const KyFlashMovieClip*>(member);
        const std::string at = path + "/" + std::to_string(member->m_depth);
        if (nested->IsPlaying())
            out.push_back(at);
        PlayingClips(nested, at, out);
    }
}
}  // namespace

// Stopping a stopped tree's clips again (as game code holds a clip on its
// frame every tick) finds nothing to do in a tree that stayed quiet; but
// whatever set a clip in it playing since, however deep and whatever was
// marked before, is stopped by it. The tree: a top clip holding
// DefineNestedTree's root, which holds a clip of four frames and a graphic.
TEST_F(PlaybackTest, StoppingATreesClipsStopsEveryClipSetPlayingSinceItWasQuiet)
{
    DefineNestedTree(*this);  // the middle clip is character 3
    KySwfTagWriter top;
    top.PlaceObject(PlaceAt(1, 3)).ShowFrame().End();
    KyFlashMovieClip* topDefinition = DefineSprite(4, 1, top.m_bytes);
    struct Start
    {
        const char* change;
        std::function<void(KyFlashMovieClip* top, KyFlashMovieClip* middle, KyFlashMovieClip* nested)> make;
    };
    const Start starts[] = {
        {"nothing", [](KyFlashMovieClip*, KyFlashMovieClip*, KyFlashMovieClip*) {}},
        {"the nested clip set playing", [](KyFlashMovieClip*, KyFlashMovieClip*, KyFlashMovieClip* nested)
         { nested->SetPlaying(true); }},
        {"the nested clip sent to play a frame", [](KyFlashMovieClip*, KyFlashMovieClip*, KyFlashMovieClip* nested)
         { nested->gotoAndPlay(3); }},
        {"the nested clip given the playing flag", [](KyFlashMovieClip*, KyFlashMovieClip*, KyFlashMovieClip* nested)
         { nested->SetClipFlags(uint8_t(nested->GetClipFlags() | KyFlashMovieClip::kClipPlaying)); }},
        {"the middle clip set playing", [](KyFlashMovieClip*, KyFlashMovieClip* middle, KyFlashMovieClip*)
         { middle->SetPlaying(true); }},
        {"every clip under the top set playing", [](KyFlashMovieClip* top, KyFlashMovieClip*, KyFlashMovieClip*)
         { top->SetChildrenPlaying(true); }},
        {"the top moved, then the nested clip set playing",
         [](KyFlashMovieClip* top, KyFlashMovieClip*, KyFlashMovieClip* nested)
         {
             KyMovieClipRef(top, nullptr).SetX(30.0f);
             nested->SetPlaying(true);
         }},
        {"the middle clip moved, then the nested clip set playing",
         [](KyFlashMovieClip*, KyFlashMovieClip* middle, KyFlashMovieClip* nested)
         {
             KyMovieClipRef(middle, nullptr).SetX(30.0f);
             nested->SetPlaying(true);
         }},
        {"the nested clip set playing and the tree stepped",
         [](KyFlashMovieClip* top, KyFlashMovieClip*, KyFlashMovieClip* nested)
         {
             nested->SetPlaying(true);
             top->CacheState();
             top->StepFrame();
         }},
    };
    for (const Start& c : starts)
    {
        KyFlashMovieClip* tree = Instance(topDefinition);
        tree->StepFrame();
        ASSERT_EQ(Children(tree).size(), 1u) << c.change;
        ASSERT_TRUE(Children(tree)[0]->IsMovieClip()) << c.change;
        auto* middle = static_cast<KyFlashMovieClip*>(Children(tree)[0]);
        ASSERT_EQ(Children(middle).size(), 2u) << c.change;
        ASSERT_TRUE(Children(middle)[0]->IsMovieClip()) << c.change;
        auto* nested = static_cast<KyFlashMovieClip*>(Children(middle)[0]);
        tree->SetPlaying(false);
        tree->SetChildrenPlaying(false);
        for (int i = 0; i < 2; ++i)
        {
            tree->CacheState();
            tree->StepFrame();
        }
        ASSERT_TRUE(tree->IsTickQuiet()) << c.change;

        c.make(tree, middle, nested);
        const uint16_t nestedFrame = nested->GetCurrentFrame();
        tree->GotoFrame(tree->GetCurrentFrame(), true);
        std::vector<std::string> playing;
        PlayingClips(tree, "top", playing);
        EXPECT_EQ(playing, std::vector<std::string>{}) << c.change;
        EXPECT_EQ(nested->GetCurrentFrame(), nestedFrame) << c.change;
        tree->CacheState();
        tree->StepFrame();
        EXPECT_EQ(nested->GetCurrentFrame(), nestedFrame) << c.change << ": a stopped clip stepped on";
    }
}

// A stopped tree whose cache was forgotten counts as changed when it takes a
// parent: the parent's next caching reaches it, and a change after that
// draws from the state cached then.
TEST_F(PlaybackTest, AForgottenCacheIsCachedByTheParentTheTreeJoins)
{
    DefineGraphic(1);
    KySwfTagWriter inner;
    inner.PlaceObject(PlaceAt(1, 1)).ShowFrame().End();
    DefineSprite(2, 1, inner.m_bytes);
    KySwfTagWriter outer;
    outer.PlaceObject(PlaceAt(1, 2)).ShowFrame().End();
    KyFlashMovieClip* definition = DefineSprite(3, 1, outer.m_bytes);
    KySwfTagWriter empty;
    empty.ShowFrame().End();
    KyFlashMovieClip* holderDefinition = DefineSprite(4, 1, empty.m_bytes);

    KyFlashMovieClip* holder = Instance(holderDefinition);
    KyFlashMovieClip* tree = Instance(definition);
    for (KyFlashMovieClip* clip : {holder, tree})
    {
        clip->StepFrame();
        clip->SetPlaying(false);
        clip->SetChildrenPlaying(false);
        clip->StepFrame();
        clip->CacheState();
        clip->StepFrame();  // stopped and cached: a step that changes nothing
    }
    ASSERT_EQ(Children(tree).size(), 1u);
    auto* nested = static_cast<KyFlashMovieClip*>(Children(tree)[0]);
    tree->ClearCachedState();

    tree->m_depth = 1;
    ASSERT_TRUE(holder->GetDisplayList().Insert(tree, false));
    tree->SetParent(holder);
    holder->CacheState();
    const float cachedX = nested->m_matrix.m_translateX;
    KyMovieClipRef(nested, nullptr).SetX(cachedX + 50.0f);
    EXPECT_FLOAT_EQ(nested->GetInterpolatedMatrix(0.0f).m_translateX, cachedX);

    tree->SetParent(nullptr);
    holder->GetDisplayList().Clear();
}

// A jump to the frame a clip shows changes nothing in its tree: the tree is
// still passed by at the next caching (its cached state, here made to differ
// from the current one, is kept). A jump elsewhere, or a play, is a change.
TEST_F(PlaybackTest, AJumpToTheShownFrameLeavesTheTreeUnchanged)
{
    DefineGraphic(1);
    KySwfTagWriter inner;
    for (int f = 0; f < 3; ++f)
    {
        KySwfTagWriter::Place p = PlaceAt(1, f == 0 ? 1 : -1);
        p.m_hasMatrix = true;
        p.m_translateX = float(f * 20);
        inner.PlaceObject(p).ShowFrame();
    }
    KyFlashMovieClip* definition = DefineSprite(2, 3, inner.End().m_bytes);

    struct Case
    {
        const char* jump;
        std::function<void(KyFlashMovieClip* clip)> make;
        bool changed;
        bool playing;
    };
    const Case cases[] = {
        {"to the shown frame", [](KyFlashMovieClip* clip) { clip->GotoFrame(2, false); }, false, false},
        {"to the shown frame, its nested clips stopped",
         [](KyFlashMovieClip* clip) { clip->GotoFrame(2, true); }, false, false},
        {"to another frame", [](KyFlashMovieClip* clip) { clip->GotoFrame(3, false); }, true, false},
        {"to the shown frame, playing", [](KyFlashMovieClip* clip) { clip->gotoAndPlay(2); }, true, true},
    };
    for (const Case& c : cases)
    {
        KyFlashMovieClip* clip = Instance(definition);
        clip->StepFrame();
        clip->StepFrame();
        ASSERT_EQ(clip->GetCurrentFrame(), 2) << c.jump;
        clip->SetPlaying(false);
        clip->CacheState();
        KyFlashCharacter* graphic = Children(clip).at(0);
        KyFlashMatrixTerms offset = graphic->m_matrix;
        offset.m_translateX = 7.0f;
        graphic->SetCachedMatrix(offset);

        c.make(clip);
        clip->CacheState();
        EXPECT_EQ(graphic->GetCachedMatrix().m_translateX, c.changed ? graphic->m_matrix.m_translateX : 7.0f)
            << c.jump;
        EXPECT_EQ(clip->IsPlaying(), c.playing) << c.jump;
    }
}
