/*
 * Feeds hand-built timelines to the tag reader and checks what ends up in the parser, the display
 * lists and the log. KySwfTagWriter produces the bytes, DefineSprite() runs the definition pass
 * over them, and instances of the resulting clip replay them through StepFrame() or ReadNextTag().
 * Many checks depend on which pass ran, because the definition pass builds frame one only and a
 * message can be logged once in each pass. Further tests cover the helpers below the tags: the
 * name table, the bit reader, the matrix reader and the lossless bitmap tags with their zlib data.
 */
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "engine/anim/KyFlashBitReader.h"
#include "engine/anim/KyFlashCXform.h"
#include "engine/anim/KyFlashGraphic.h"
#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/anim/KyFlashNameTable.h"
#include "tests/engine/anim/KyAnimTestSupport.h"
#include "tests/platform/PlatformAllocationProbe.h"

namespace
{
using TagStreamTest = KyAnimTest;

TEST_F(TagStreamTest, ShortAndLongHeadersCutTheBodyWhereTheLengthSays)
{
    // Tag 63 with length field 63: a u32 length follows; the body starts 6 bytes in.
    KySwfTagWriter w;
    // The last argument forces the long header even for three bytes. Tag 63 with length field 63
    // packs to (63 << 6) | 63 = 0x0FFF, stored low byte first as FF 0F.
    w.Tag(63, {1, 2, 3}, true).Tag(9, {10, 20, 30}).ShowFrame().End();
    EXPECT_EQ(w.m_bytes[0], 0xFF);
    EXPECT_EQ(w.m_bytes[1], 0x0F);
    KyFlashMovieClip* clip = DefineSprite(5, 1, w.m_bytes);
    ASSERT_NE(clip, nullptr);
    // The loaded flag is set now; background colours are taken outside the definition pass.
    KyFlashMovieClip* instance = Instance(clip);
    // Starts the instance at offset 0 of the same bytes, so the reads below go through the tags
    // one by one. ReadNextTag() gives -1 for an ordinary tag, 1 for ShowFrame and 0 for End.
    instance->SetTimeline(w.m_bytes.data(), uint32_t(w.m_bytes.size()));
    EXPECT_EQ(instance->ReadNextTag(2), -1);
    EXPECT_EQ(instance->GetReadOffset(), 9u);  // 2 + 4 + 3
    EXPECT_EQ(instance->ReadNextTag(2), -1);
    // The body 10, 20, 30 is 0A, 14, 1E in hex, with an opaque alpha put in front.
    EXPECT_EQ(m_parser->GetBackgroundColor(), 0xFF0A141Eu);
    EXPECT_EQ(instance->ReadNextTag(2), 1);
    EXPECT_EQ(instance->ReadNextTag(2), 0);
    EXPECT_EQ(m_log.Count("No function defined for tag 63"), 2);  // definition pass and replay
}

TEST_F(TagStreamTest, TheDefinitionPassConsumesSpriteTagsKeepingTheirLengths)
{
    KySwfTagWriter inner;
    inner.ShowFrame().End();
    // ShowFrame and End take two bytes each, so the body is 4 + 4 = 8 bytes long.
    std::vector<uint8_t> sprite = {7, 0, 1, 0};  // id 7, one frame
    sprite.insert(sprite.end(), inner.m_bytes.begin(), inner.m_bytes.end());
    std::vector<uint8_t> longSprite = {8, 0, 1, 0};
    longSprite.insert(longSprite.end(), inner.m_bytes.begin(), inner.m_bytes.end());
    KySwfTagWriter w;
    w.Tag(39, sprite).Tag(39, longSprite, true).ShowFrame().End();
    KyFlashMovieClip* clip = DefineSprite(5, 1, w.m_bytes);
    const uint8_t* t = clip->GetTimeline();
    // The pass rewrites the tag code from 39 to 255 in place and leaves the low six length bits
    // alone. The offsets of the tags behind it therefore stay valid.
    EXPECT_EQ(uint16_t(t[0] | (t[1] << 8)), uint16_t((255 << 6) | 8));
    // The first sprite takes a two-byte header and eight bytes of body, so the long header starts
    // at offset 10. Its length field stays 63 and the u32 length follows two bytes later.
    const uint32_t second = 2 + 8;
    EXPECT_EQ(uint16_t(t[second] | (t[second + 1] << 8)), uint16_t((255 << 6) | 63));
    uint32_t length;
    std::memcpy(&length, t + second + 2, 4);
    EXPECT_EQ(length, 8u);
    ASSERT_NE(m_parser->GetCharacter(7), nullptr);
    ASSERT_NE(m_parser->GetCharacter(8), nullptr);
    EXPECT_EQ(static_cast<KyFlashMovieClip*>(m_parser->GetCharacter(8))->GetFrameCount(), 1);
}

// Damaged timelines: each ends with an error at the bad tag; nothing past the
// end is read (the address sanitizer watches the exact-size copies).
struct Damage
{
    const char* m_name;
    std::vector<uint8_t> m_bytes;
};

TEST_F(TagStreamTest, ADamagedTagEndsTheTimelineWithAnError)
{
    DefineGraphic(3);
    KySwfTagWriter place;
    KySwfTagWriter::Place p = PlaceAt(1, 3);
    p.m_hasMatrix = true;
    p.m_translateX = 200;
    place.PlaceObject(p);
    std::vector<uint8_t> cutPlacement = place.m_bytes;
    // Only the low six bits are the length. The upper two already belong to the tag code and have
    // to survive.
    cutPlacement[0] = uint8_t((cutPlacement[0] & 0xC0) | 5);  // the header claims 5 bytes: the matrix is cut
    cutPlacement.resize(2 + 5);
    // Tag 26 with length field 63 packs to (26 << 6) | 63 = 0x06BF, hence the bytes BF 06 of the
    // two long headers. The length 0x7FFFFFFF is the largest positive int32, so adding an offset
    // to it in signed arithmetic would overflow. The label case has a correct length but no zero
    // byte within it.
    const std::vector<Damage> cases = {
        {"half a header", {0x40}},
        {"short length past the end", {uint8_t((26 << 6) | 10), uint8_t(26 >> 2), 1, 2}},
        {"long length past the end", {0xBF, 0x06, 0xFF, 0xFF, 0xFF, 0x7F, 0}},
        {"long length cut", {0xBF, 0x06, 0x01}},
        {"placement body cut", cutPlacement},
        {"label without terminator", {uint8_t((43 << 6) | 2), uint8_t(43 >> 2), 'a', 'b'}},
    };
    for (const Damage& d : cases)
    {
        SCOPED_TRACE(d.m_name);
        // The lines are dropped for each case, so the count of 1 below belongs to this timeline
        // alone.
        m_log.m_lines.clear();
        KyFlashMovieClip* clip = DefineSprite(50, 1, d.m_bytes);
        EXPECT_EQ(m_log.Count("the timeline ends there"), 1);
        EXPECT_EQ(clip->GetReadOffset(), 0u);
        EXPECT_TRUE(clip->GetDisplayList().GetFirst() == nullptr);
        KyFlashMovieClip* instance = Instance(clip);
        for (int i = 0; i < 3; ++i)
            instance->StepFrame();  // plays on without reading past the end
        EXPECT_LE(instance->GetReadOffset(), instance->GetTimelineSize());
    }
}

TEST_F(TagStreamTest, SpritesNestedTooDeeplyAreNotDefined)
{
    // Sprite 101 holds sprite 102, which holds 103, ... down to 300.
    std::vector<uint8_t> inner = KySwfTagWriter().ShowFrame().End().m_bytes;
    // Works from the innermost sprite outwards: the finished bytes of one level become the body of
    // the next, behind its id and a frame count of 1. The long header is forced because the body
    // soon outgrows the short length field.
    for (uint16_t id = 300; id > 100; --id)
    {
        std::vector<uint8_t> body;
        KySwfTagWriter::U16(body, id);
        KySwfTagWriter::U16(body, 1);
        body.insert(body.end(), inner.begin(), inner.end());
        inner = KySwfTagWriter().Tag(39, body, true).ShowFrame().End().m_bytes;
    }
    DefineSprite(50, 1, inner);
    EXPECT_NE(m_parser->GetCharacter(101), nullptr);
    // Sprite 101 is the first level, so with a limit of 32 sprite 132 is the last one defined and
    // 133 the first one refused.
    EXPECT_NE(m_parser->GetCharacter(100 + KyFlashParser::kMaxSpriteNesting), nullptr);
    EXPECT_EQ(m_parser->GetCharacter(101 + KyFlashParser::kMaxSpriteNesting), nullptr);
    EXPECT_EQ(m_log.Count("Sprite 133 is nested deeper than 32 sprites and is not defined"), 1);
}

TEST_F(TagStreamTest, ASpriteThatPlacesItselfStopsNestingAtTheLimit)
{
    // Sprite 10 places a new instance of itself in frame 2 and runs for 200
    // frames, so every step would add one more level under the first. The
    // pool is large enough that only the nesting limit can stop it.
    KyFlashObjectAllocator::DestroyInstance();
    // The fixture's pools are replaced because their sizes are given to Init() on a new instance.
    // 256 clips leave ample room above the nesting limit of 64.
    KyFlashObjectAllocator::Sizes sizes;
    sizes.m_movieClips = 256;
    sizes.m_graphics = sizes.m_colorTransforms = sizes.m_bitmaps = sizes.m_plainObjects = 4;
    KyFlashObjectAllocator::GetInstance()->Init(sizes);
    KySwfTagWriter w;
    // Frame one stays empty on purpose. The definition pass builds only that frame, so sprite 10
    // does not have to place itself while it is still being defined.
    w.ShowFrame().PlaceObject(PlaceAt(1, 10)).ShowFrame();
    for (int frame = 3; frame <= 200; ++frame)
        w.ShowFrame();
    w.End();
    KyFlashMovieClip* root = Instance(DefineSprite(10, 200, w.m_bytes));
    // 150 steps go well past the 64 levels and still end before the 200 frames run out, so the
    // root never starts over.
    for (int i = 0; i < 150; ++i)
        root->StepFrame();
    // Counting starts at 1 for the root, so the limit includes the outermost clip. The walk
    // follows the first child of each level until a list is empty.
    uint32_t levels = 1;
    for (const KyFlashCharacter* c = root->GetDisplayList().GetFirst(); c != nullptr && c->IsMovieClip();
         c = static_cast<const KyFlashMovieClip*>(c)->GetDisplayList().GetFirst())
        ++levels;
    EXPECT_EQ(levels, KyFlashParser::kMaxClipNesting);
    EXPECT_GE(m_log.Count("clips nest deeper than 64"), 1);
}

TEST_F(TagStreamTest, UnknownTagsWarnExceptTheSilentOnes)
{
    KySwfTagWriter w;
    w.Tag(14, {}).Tag(45, {}).Tag(77, {1}).Tag(200, {}).ShowFrame().End();
    // Only the definition pass runs here, with no instance to replay the tags, so a warning is
    // expected once for each unknown tag.
    DefineSprite(5, 1, w.m_bytes);
    EXPECT_EQ(m_log.Count("No function defined for tag 77"), 1);
    EXPECT_EQ(m_log.Count("No function defined for tag 200"), 1);
    EXPECT_EQ(m_log.Count("No function defined for tag 14"), 0);
    EXPECT_EQ(m_log.Count("No function defined for tag 45"), 0);
}

TEST_F(TagStreamTest, NameTableHashesIdsAndLimits)
{
    KyFlashNameTable names;
    // For these one-letter names the values are the character code times 119: 97 * 119 = 11543 and
    // 98 * 119 = 11662.
    EXPECT_EQ(KyFlashNameTable::Hash("a"), 11543u);
    EXPECT_EQ(KyFlashNameTable::Hash("b"), 11662u);
    // Ids in a new table start at 51 and go up by one for each new name. Adding a known name gives
    // its old id back, and 0 stands for no name.
    EXPECT_EQ(names.AddName("a"), 51);
    EXPECT_EQ(names.AddName("b"), 52);
    EXPECT_EQ(names.AddName("a"), 51);
    EXPECT_EQ(names.FindName("A"), 0);  // case-sensitive
    EXPECT_EQ(names.AddName(""), 0);
    EXPECT_STREQ(names.GetName(52), "b");
    EXPECT_EQ(names.GetName(53), nullptr);
    // Fill the entry table: further names are refused with id 0, earlier ones stay.
    uint16_t last = 0;
    // The bound only has to exceed the room in the table, as the first refused name ends the loop.
    // The last id handed out is kMaxEntries - 1.
    for (int i = 0; i < 9000; ++i)
    {
        const uint16_t id = names.AddName(("n" + std::to_string(i)).c_str());
        if (id == 0)
            break;
        last = id;
    }
    EXPECT_EQ(last, KyFlashNameTable::kMaxEntries - 1);
    EXPECT_EQ(names.AddName("one more"), 0);
    EXPECT_EQ(names.FindName("a"), 51);
}

TEST_F(TagStreamTest, DepthsAreStoredWithTheOffset)
{
    DefineGraphic(3);
    KySwfTagWriter w;
    // The records come in the order 1, 0 but the list is expected as 0, 1, so it is sorted by
    // depth. Depth 0 is a place like any other.
    w.PlaceObject(PlaceAt(1, 3)).PlaceObject(PlaceAt(0, 3)).ShowFrame().End();
    KyFlashMovieClip* clip = DefineSprite(5, 1, w.m_bytes);
    EXPECT_EQ(Depths(clip), (std::vector<int32_t>{0, 1}));
}

TEST_F(TagStreamTest, MoveReplacementInheritsMatrixAndColourSameIdIsKept)
{
    DefineGraphic(3);
    DefineGraphic(4);
    KySwfTagWriter w;
    KySwfTagWriter::Place first = PlaceAt(2, 3);
    first.m_hasMatrix = true;
    first.m_translateX = 400;  // 20 pixels
    first.m_hasCxform = true;
    first.m_mul[0] = 128;
    w.PlaceObject(first).ShowFrame();
    // The record has the move flag, a different character id and neither matrix nor colour. The
    // new character takes both over from the one it replaces: 400 twips are 20 pixels, and the red
    // multiplier stays 128.
    KySwfTagWriter::Place replace = PlaceAt(2, 4);
    replace.m_move = true;
    w.PlaceObject(replace).ShowFrame();
    // No move flag this time, but the id already at that depth. The instance stays, is rewound and
    // takes the record's matrix as a whole: y becomes 100 / 20 = 5 and x falls back to 0.
    KySwfTagWriter::Place same = PlaceAt(2, 4);
    same.m_hasMatrix = true;
    same.m_translateY = 100;
    w.PlaceObject(same).ShowFrame().End();
    KyFlashMovieClip* clip = Instance(DefineSprite(5, 3, w.m_bytes));
    clip->StepFrame();
    ASSERT_EQ(Children(clip).size(), 1u);
    clip->StepFrame();
    std::vector<KyFlashCharacter*> children = Children(clip);
    ASSERT_EQ(children.size(), 1u);
    KyFlashCharacter* replaced = children[0];
    EXPECT_EQ(replaced->m_characterId, 4);
    EXPECT_FLOAT_EQ(replaced->m_matrix.m_translateX, 20.0f);
    EXPECT_EQ(replaced->GetCXformTerms().m_redMul, 128);
    clip->StepFrame();
    children = Children(clip);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0], replaced);  // same instance, updated in place
    EXPECT_FLOAT_EQ(children[0]->m_matrix.m_translateY, 5.0f);
    EXPECT_FLOAT_EQ(children[0]->m_matrix.m_translateX, 0.0f);
    EXPECT_EQ(children[0]->GetCXform(), nullptr);  // rewound: its colour transform went

    // Move naming the character already at the depth moves it and keeps it.
    KySwfTagWriter moved;
    KySwfTagWriter::Place move = PlaceAt(1, 3);
    moved.PlaceObject(move).ShowFrame();
    // The struct can be reused, since the first record is already written out as bytes. The second
    // one shifts the character to 200 / 20 = 10 pixels.
    move.m_move = true;
    move.m_hasMatrix = true;
    move.m_translateX = 200;
    moved.PlaceObject(move).ShowFrame().End();
    KyFlashMovieClip* mover = Instance(DefineSprite(6, 2, moved.m_bytes));
    mover->StepFrame();
    const std::vector<KyFlashCharacter*> before = Children(mover);
    mover->StepFrame();
    ASSERT_EQ(Children(mover).size(), 1u);
    // The vectors hold pointers, so equality means the very same instance and not just the same
    // character id.
    EXPECT_EQ(Children(mover), before);
    EXPECT_FLOAT_EQ(before.at(0)->m_matrix.m_translateX, 10.0f);
}

TEST_F(TagStreamTest, LargeScalesRotationsAndOffsetsKeepTheirValueAndSign)
{
    // Scales past 8 and offsets past 26,000 pixels need more than 20 bits a
    // field; the writer widens the fields instead of wrapping them.
    struct Case
    {
        float m_scale;
        float m_rotate;
        int32_t m_twips;
    };
    // A signed field of 20 bits with 16 fraction bits ends at 8, and one counting twips ends at
    // 524287, about 26,214 pixels. The rows cross these bounds in both directions: 12 and -12 in
    // scale, 9.5 and -9.5 in rotation, and -600000 twips, which are -30,000 pixels.
    const Case cases[] = {{12.0f, 0.0f, 0}, {-12.0f, 0.0f, 0}, {2.0f, 9.5f, 0}, {1.5f, -9.5f, -600000},
                          {1000.0f, 0.0f, 4000000}};
    DefineGraphic(3);
    int32_t id = 10;
    for (const Case& c : cases)
    {
        KySwfTagWriter w;
        KySwfTagWriter::Place place = PlaceAt(1, 3);
        place.m_hasMatrix = true;
        place.m_scaleX = c.m_scale;
        place.m_scaleY = 0.5f;
        place.m_rotate0 = c.m_rotate;
        place.m_translateX = c.m_twips;
        w.PlaceObject(place).ShowFrame().End();
        // A fresh id for each row, because the definitions go to the same parser.
        KyFlashMovieClip* clip = Instance(DefineSprite(id++, 1, w.m_bytes));
        clip->StepFrame();
        const std::vector<KyFlashCharacter*> children = Children(clip);
        ASSERT_EQ(children.size(), 1u);
        const KyFlashMatrix& m = children[0]->m_matrix;
        // The stored matrix has its own units: a scale of 12 reads back as 1200 and a rotation of
        // 9.5 as 9.5 * 20 = 190.
        EXPECT_NEAR(m.m_scaleX, c.m_scale * 100.0f, 0.01f) << c.m_scale;
        EXPECT_NEAR(m.m_scaleY, 50.0f, 0.01f);
        EXPECT_NEAR(m.m_rotateSkew0, c.m_rotate * 20.0f, 0.01f) << c.m_rotate;
        EXPECT_FLOAT_EQ(m.m_translateX, float(c.m_twips) / 20.0f);
    }
}

TEST_F(TagStreamTest, DefinitionPassBuildsFrameOneOnlyButRegistersLabels)
{
    DefineGraphic(3);
    KySwfTagWriter w;
    // Frame three places depth 2 and removes depth 1. If the pass applied it, the list would be
    // {2}; the expected {1} shows that it stopped building after frame one, while the label of
    // frame three is still found.
    w.PlaceObject(PlaceAt(1, 3)).ShowFrame().ShowFrame().PlaceObject(PlaceAt(2, 3)).Remove2(1).Label("three").ShowFrame().End();
    KyFlashMovieClip* clip = DefineSprite(5, 3, w.m_bytes);
    EXPECT_EQ(Depths(clip), (std::vector<int32_t>{1}));
    EXPECT_EQ(clip->GetFrameNumberFromLabel("three"), 3);

    // Class names of PlaceObject3 records are entered into the name table
    // while defining, like instance names.
    KySwfTagWriter classes;
    KySwfTagWriter::Place named = PlaceAt(1, 3);
    named.m_tag = 70;
    named.m_className = "DefinedClass";
    classes.PlaceObject(named).ShowFrame().End();
    KyFlashMovieClip* withClass = DefineSprite(6, 1, classes.m_bytes);
    EXPECT_NE(m_parser->GetNameTable().FindName("DefinedClass"), 0);
    EXPECT_EQ(Depths(withClass), (std::vector<int32_t>{1}));
}

TEST_F(TagStreamTest, PlacementOfAnUnknownCharacterOrEmptyDepthIsIgnored)
{
    KySwfTagWriter w;
    // This record names no character, so it can only modify what is already at depth 4, and
    // nothing is there.
    KySwfTagWriter::Place modify = PlaceAt(4, -1);
    modify.m_hasMatrix = true;
    w.PlaceObject(PlaceAt(1, 99)).PlaceObject(modify).ShowFrame().End();
    KyFlashMovieClip* clip = DefineSprite(5, 1, w.m_bytes);
    EXPECT_TRUE(Depths(clip).empty());
    EXPECT_EQ(m_log.Count("couldnt find character to put on display list"), 1);
    EXPECT_EQ(m_log.Count("couldnt find character to modify at depth 4"), 1);
}

TEST_F(TagStreamTest, ExportsAndSymbolClassesFillTheSortedExportMap)
{
    DefineGraphic(3);
    DefineGraphic(4);
    m_parser->GetNameTable().AddName("zeta");
    // A u16 count comes first, then a u16 character id and a zero-terminated name for each entry.
    // Character 3 gets the name "a" here and "zeta" from the export tag, so three entries result
    // from two characters.
    std::vector<uint8_t> symbols = {2, 0, 4, 0, 'b', 0, 3, 0, 'a', 0};
    std::vector<uint8_t> exports = {1, 0, 3, 0, 'z', 'e', 't', 'a', 0};
    KySwfTagWriter w;
    w.Tag(76, symbols).Tag(56, exports).Tag(76, {1, 0, 4}).ShowFrame().End();  // the last one is cut
    m_log.m_lines.clear();
    DefineSprite(5, 1, w.m_bytes);
    const auto& map = m_parser->GetExports();
    ASSERT_EQ(map.size(), 3u);
    // The order is by name id, not by arrival or alphabet. A lookup by name id relies on the ids
    // rising strictly.
    EXPECT_LT(map[0].m_nameId, map[1].m_nameId);
    EXPECT_LT(map[1].m_nameId, map[2].m_nameId);
    EXPECT_EQ(m_parser->GetCharacter(4)->m_exportNameId, int16_t(m_parser->GetNameTable().FindName("b")));
    EXPECT_EQ(m_log.Count("the timeline ends there"), 1);
}

// Bit fields of every width, read one after another so that they start at
// every offset within a byte, give the bits a one-at-a-time reading gives; a
// field that runs past the body gives 0 and marks the reader overrun.
TEST_F(TagStreamTest, BitFieldsOfEveryWidthReadAsTheirBitsAtAnyOffset)
{
    std::vector<uint8_t> body(96);  // room for both passes (628 bits)
    // A fixed seed gives the same bits on every run, so a failure can be repeated.
    uint32_t seed = 0x9E3779B9u;
    for (uint8_t& byte : body)
    {
        seed = seed * 1664525u + 1013904223u;
        byte = uint8_t(seed >> 24);
    }
    size_t bit = 0;
    // Reads the most significant bit first and moves the shared position on, so it has to be
    // called exactly once for each read of the reader. With a count of 33 the first bit is shifted
    // out and the last 32 remain, which is what the reader has to give as well.
    const auto expected = [&](uint32_t count) {
        uint32_t value = 0;
        for (uint32_t i = 0; i < count; ++i, ++bit)
            value = (value << 1) | ((body[bit / 8] >> (7 - bit % 8)) & 1u);
        return value;
    };
    KyFlashBitReader reader(body.data(), uint32_t(body.size()));
    // The widths add up to 314 bits, which is 39 bytes and 2 bits. The second pass therefore meets
    // each width at a different offset within a byte than the first.
    const uint32_t widths[] = {1, 3, 7, 8, 9, 2, 16, 5, 17, 31, 4, 32, 6, 33, 0, 11, 24, 13, 25, 1, 15, 20, 12, 19};
    for (int pass = 0; pass < 2; ++pass)
    {
        for (const uint32_t width : widths)
        {
            const uint32_t want = expected(width);
            if (pass == 0)
            {
                EXPECT_EQ(reader.UBits(width), want) << "width " << width << " at bit " << bit - width;
            }
            else
            {
                // Sign extension by hand: the three bits 101 give 5 | ~7 = -3. Widths of 0 and of
                // 32 or more are left out because the shifts would be undefined for them, and
                // there the value is taken as it is.
                const int32_t signedWant = width > 0 && width < 32 && (want >> (width - 1)) != 0
                                               ? int32_t(want | ~((1u << width) - 1u))
                                               : int32_t(want);
                EXPECT_EQ(reader.SBits(width), signedWant) << "width " << width << " at bit " << bit - width;
            }
        }
    }
    EXPECT_FALSE(reader.IsOverrun());

    const uint8_t three[] = {0xA5, 0x5A, 0xFF};
    // 0xA5 starts with 10100, which is 0x14, and the other 19 bits are 0x55AFF. Together they use
    // up the 24 bits exactly, which does not count as an overrun.
    KyFlashBitReader exact(three, 3);
    EXPECT_EQ(exact.UBits(5), 0x14u);
    EXPECT_EQ(exact.UBits(19), 0x55AFFu);
    EXPECT_FALSE(exact.IsOverrun());
    KyFlashBitReader past(three, 3);
    EXPECT_EQ(past.UBits(5), 0x14u);
    // 5 + 20 bits are one more than there are. The field gives 0 instead of the bits that were
    // left, and the reader stays at 0 afterwards: the next unread bit is a 1, yet UBits(1) returns
    // 0.
    EXPECT_EQ(past.UBits(20), 0u);
    EXPECT_TRUE(past.IsOverrun());
    EXPECT_EQ(past.UBits(1), 0u);
    EXPECT_EQ(past.U8(), 0u);
}

TEST_F(TagStreamTest, MatrixReadScalesTwipsAndConcatenates)
{
    // Laid out as the matrix record is read: a scale flag, a five-bit width, two scales, a
    // rotation flag, then a width and two offsets. The offsets 40 and -20 are twips and become 2
    // and -1 pixels.
    KySwfTagWriter::Bits bits;
    bits.Put(1, 1);
    bits.Put(18, 5);
    bits.Put(131070, 18);  // 2.0 (raw / 65535)
    bits.Put(65535, 18);
    bits.Put(0, 1);
    bits.Put(8, 5);
    bits.Put(40, 8);
    bits.Put(uint32_t(-20), 8);
    std::vector<uint8_t> body;
    bits.Flush(body);
    KyFlashBitReader reader(body.data(), uint32_t(body.size()));
    KyFlashMatrix m = KyFlashMatrixOps::Identity();
    ASSERT_TRUE(KyFlashMatrixOps::Read(reader, m));
    EXPECT_FLOAT_EQ(m.m_scaleX, 200.0f);
    EXPECT_FLOAT_EQ(m.m_scaleY, 100.0f);
    EXPECT_FLOAT_EQ(m.m_translateX, 2.0f);
    EXPECT_FLOAT_EQ(m.m_translateY, -1.0f);
    EXPECT_EQ(m.m_validFlags & 15, 0);
    // The record fills 64 bits, so taking one byte away cuts the last offset. The scales before it
    // are still readable, but a failed read must not leave them in the matrix.
    KyFlashBitReader cut(body.data(), uint32_t(body.size() - 1));
    KyFlashMatrix untouched = KyFlashMatrixOps::Identity();
    EXPECT_FALSE(KyFlashMatrixOps::Read(cut, untouched));
    EXPECT_FLOAT_EQ(untouched.m_scaleX, 100.0f);

    float x, y;
    const KyFlashMatrix both = KyFlashMatrixOps::Concatenate(m, m);
    KyFlashMatrixOps::TransformPoint(both, 1.0f, 1.0f, x, y);
    // One pass maps x to 2x + 2 and y to y - 1. Applied twice to the point (1, 1) that gives 4 + 4
    // + 2 = 10 and 1 - 2 = -1.
    EXPECT_FLOAT_EQ(x, 1.0f * 4.0f + 2.0f * 2.0f + 2.0f);
    EXPECT_FLOAT_EQ(y, 1.0f - 2.0f);
}
// A lossless bitmap tag: id, format, width, height (the colour-table size for
// format 3), then the zlib stream.
std::vector<uint8_t> BitmapBody(uint16_t id, uint8_t format, uint16_t width, uint16_t height,
                                const std::vector<uint8_t>& stream)
{
    std::vector<uint8_t> body;
    KySwfTagWriter::U16(body, id);
    body.push_back(format);
    KySwfTagWriter::U16(body, width);
    KySwfTagWriter::U16(body, height);
    // The size byte holds one less than the number of colours, so 255 means 256. The other formats
    // have no such byte.
    if (format == 3)
        body.push_back(255);
    body.insert(body.end(), stream.begin(), stream.end());
    return body;
}

TEST_F(TagStreamTest, LosslessBitmapsClaimingMoreThanTheyHoldCostOnlyWhatInflates)
{
    // Each tag claims 4096 x 4096 pixels (64 MiB for 32-bit ones) and holds
    // the first four bytes of a zlib stream; the last one is not zlib at all.
    const std::vector<uint8_t> stream = {0x78, 0x9C, 0x63, 0x60};
    KySwfTagWriter w;
    for (uint16_t id = 1; id <= 19; ++id)
        w.Tag(id % 2 != 0 ? 20 : 36, BitmapBody(id, id % 3 == 0 ? 3 : 5, 4096, 4096, stream));
    w.Tag(36, BitmapBody(20, 5, 4096, 4096, {0x12, 0x34, 0x56, 0x78})).End();
    // Less than 280 bytes of input stand for 992 MiB of claimed pixel data: fourteen bitmaps of 64
    // MiB and six colour-mapped ones of 16 MiB.
    EXPECT_LT(w.m_bytes.size(), 280u);

    // Created right before the run, so that the allocations made while building the input do not
    // count. Where the probe is not available, only the results and the log are checked.
    PlatformAllocationProbe probe;
    RunAll(w.m_bytes);
    if (PlatformAllocationProbe::IsAvailable())
    {
        EXPECT_LT(probe.GetLargest(), size_t(1) << 20);
    }
    for (uint16_t id = 1; id <= 20; ++id)
        EXPECT_EQ(m_parser->GetCharacter(id), nullptr) << id;
    EXPECT_EQ(m_log.Count("Unable to read ZLIB data"), 20);
    // zlib's own complaint goes to the log, with the stream it was reading.
    EXPECT_EQ(m_log.Count("Zlib data error : incorrect header check"), 1);
}
}  // namespace
