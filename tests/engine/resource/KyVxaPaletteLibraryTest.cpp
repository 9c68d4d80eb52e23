/*
 * Checks how palette library XML is parsed, looked up and handed to a shader. Tests at library
 * level build their XML with small text helpers, load it into a library of their own and query it
 * by name, hash, index or key, down to the floats of one colour. Tests at group level parse a
 * single group element directly, which exposes the rules for clips, palettes and tags. Where a
 * message matters, a log capture is created before the call that should write it, because it sees
 * only lines logged during its life.
 */
#include <gtest/gtest.h>

#include <string>

#include <tinyxml2.h>

#include "KyResourceTestSupport.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyVxaPaletteLibrary.h"
#include "engine/resource/KyVxaReferenceTable.h"

namespace
{
// Supplies the nesting the loader looks for, so a test spells out only its groups. The config
// element matters: a library without it fails to load.
std::string Library(const std::string& groups) { return "<library><config><palettegroups>" + groups + "</palettegroups></config></library>"; }

// Repeats one colour, so the count is what a caller varies. The default colour has four different
// components (1, 128/255, 0, 64/255), which makes swapped or shifted components show up in a
// comparison.
std::string Palette(const std::string& name, int colors, const char* color = "#FF800040")
{
    std::string text = "<palette name=\"" + name + "\"><colors>";
    for (int i = 0; i < colors; ++i)
        text += std::string("<color>") + color + "</color>";
    return text + "</colors></palette>";
}

bool Load(KyVxaPaletteLibrary& library, const std::string& text) { return library.LoadFromText(text.c_str(), text.size()); }
}  // namespace

TEST(KyVxaPaletteLibraryTest, ColourTexts)
{
    // The rgba values are compared only when ok is true, so failing cases leave them empty.
    struct Case
    {
        const char* text;
        bool ok;
        float rgba[4];
    };
    // The digits form one 32-bit number whose bytes, from the highest down, are the components:
    // #FF800040 gives FF, 80, 00, 40. #FF is therefore the number 000000FF and fills only the last
    // component. Spaces around the text are accepted, but not between digits.
    const Case cases[] = {
        {"#FF800040", true, {1.0f, 128 / 255.0f, 0.0f, 64 / 255.0f}},
        {"#ff800040", true, {1.0f, 128 / 255.0f, 0.0f, 64 / 255.0f}},
        {"#FF", true, {0, 0, 0, 1.0f}},  // fewer digits leave the leading components 0
        {" #0000FF00 ", true, {0, 0, 1.0f, 0}},
        {"FF800040", false, {}},
        {"#", false, {}},
        {"#FF80004000", false, {}},  // more than 32 bits
        {"#GG", false, {}},
        {"#12 34", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases)
    {
        // No component can be -1, so one that the parser leaves unwritten fails the comparison.
        float rgba[4] = {-1, -1, -1, -1};
        ASSERT_EQ(KyVxaPaletteUtils::ParseColor(c.text, rgba), c.ok) << c.text;
        // What a failed parse leaves in rgba is not checked, so callers get no promise about it
        // from this test.
        if (!c.ok)
            continue;
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(rgba[i], c.rgba[i]) << c.text << " component " << i;
    }
    // Pins the arithmetic behind the expected values above; the parser is not involved.
    EXPECT_NEAR(128 / 255.0f, 0.50196f, 1e-5f);
}

TEST(KyVxaPaletteLibraryTest, GroupsPalettesTagsAndTheSixtyFourColourCut)
{
    KyVxaPaletteLibrary library;
    // The first group carries three tags, each for one rule: a full tag, one without an id and one
    // without an index. Its 70-colour palette goes past the limit of 64.
    const std::string text = Library(
        "<palettegroup name=\"duvev\"><clips><clip>idle</clip></clips><palettes>" + Palette("green", 70) +
        "<palette name=\"mixed\"><colors><color>#00FF0000</color><color>bad</color><color>#0000FF00</color></colors></palette>"
        "</palettes><tags><tag><id>" + std::to_string(KyHash::Compute("Primary Color")) + "</id><index>5</index></tag>"
        "<tag><index>7</index></tag><tag><id>99</id></tag></tags></palettegroup>"
        "<palettegroup name=\"plain\"><palettes>" + Palette("only", 1) + "</palettes></palettegroup>");
    ASSERT_TRUE(Load(library, text));
    ASSERT_EQ(library.GetGroupCount(), 2u);
    // Looking a group up by its own name hash must give the very object found by index, without
    // assuming in which order the groups are stored.
    for (uint32_t i = 0; i < library.GetGroupCount(); ++i)
        EXPECT_EQ(library.FindPaletteGroup(library.GetPaletteGroupByIndex(i)->GetNameHash()),
                  library.GetPaletteGroupByIndex(i));
    EXPECT_EQ(library.GetPaletteGroupByIndex(2), nullptr);

    // The group was written in lower case, so this also shows that lookup by name ignores case.
    const KyVxaPaletteGroup* group = library.FindPaletteGroupByName("DUVEV");
    ASSERT_NE(group, nullptr);
    const KyVxaPalette* green = group->FindPalette(KyHash::Compute("green"));
    ASSERT_NE(green, nullptr);
    EXPECT_EQ(green->GetColorCount(), 64u) << "the shader's 64 colours";
    // Valid indices are 0 to 63; the first one past the end gives null instead of reading on.
    EXPECT_EQ(green->GetColor(64), nullptr);
    const KyVxaPalette* mixed = group->FindPalette(KyHash::Compute("mixed"));
    ASSERT_EQ(mixed->GetColorCount(), 2u) << "an unreadable colour is skipped";
    // The blue text was third, but dropping "bad" moves it to index 1. Indices count the colours
    // kept, not the elements written.
    EXPECT_FLOAT_EQ(mixed->GetColor(1)[2], 1.0f);

    EXPECT_EQ(group->GetPaletteIndex(KyHash::Compute("Primary Color")), 5);
    EXPECT_EQ(group->GetPaletteIndex(0), 7) << "a tag without an id has id 0";
    EXPECT_EQ(group->GetPaletteIndex(99), -1) << "a tag without an index uses -1";
    // An unknown id gives -1 too, so a caller cannot tell it from a tag that lacks an index.
    EXPECT_EQ(group->GetPaletteIndex(12345), -1);

    const KyVxaPaletteKey key("duvev", "mixed");
    EXPECT_TRUE(library.HasPalette(key));
    // The pointers are equal, so resolving a key hands out the library's own palette and not a
    // copy.
    EXPECT_EQ(library.ResolveHandle(key), mixed);
    // The group exists here; the palette hash of 0 alone makes the answer false.
    EXPECT_FALSE(library.HasPalette(KyVxaPaletteKey(key.m_groupHash, 0)));
    // The default is "green", the palette written first in this group. For an unknown group the
    // returned key has group hash 0, which callers can test for.
    const KyVxaPaletteKey defaultKey = library.GetDefaultPaletteKey(key.m_groupHash);
    EXPECT_EQ(defaultKey.m_paletteHash, KyHash::Compute("green"));
    EXPECT_EQ(library.GetDefaultPaletteKey(KyHash::Compute("nothing")).m_groupHash, 0u);
    EXPECT_EQ(library.FindPaletteGroup(KyHash::kInvalid), nullptr);
}

TEST(KyVxaPaletteLibraryTest, ResolvingMissingGroupsAndPalettesAndAPaletteHashOfZero)
{
    KyVxaPaletteLibrary library;
    ASSERT_TRUE(Load(library, Library("<palettegroup name=\"g\"><palettes>" + Palette("p", 2) + "</palettes></palettegroup>")));
    // Created after the load, so the check for an empty log covers only the two calls that follow.
    KyResourceLogCapture log;
    // A palette hash of 0 means that no palette was asked for. It gives null silently, both with a
    // known group and with group hash 0.
    EXPECT_EQ(library.ResolveHandle(KyVxaPaletteKey(KyHash::Compute("g"), 0)), nullptr);
    EXPECT_EQ(library.ResolveHandle(KyVxaPaletteKey(0u, 0u)), nullptr);
    EXPECT_TRUE(log.m_lines.empty()) << "no palette is no error";

    const uint32_t missing = KyHash::Compute("missing");
    // The palette hash must not be 0 here, or the call would return before reporting anything.
    // With the group missing, the error names the group and not the palette.
    EXPECT_EQ(library.ResolveHandle(KyVxaPaletteKey(missing, 5)), nullptr);
    char text[64];
    std::snprintf(text, sizeof(text), "palette group 0x%x not found", missing);
    EXPECT_TRUE(log.Has(kLogError, text));
    EXPECT_EQ(library.ResolveHandle(KyVxaPaletteKey(KyHash::Compute("g"), 5)), nullptr);
    // Now the group exists, so the error names the palette first and then its group, both in
    // hexadecimal without padding: 5 is written as 0x5.
    std::snprintf(text, sizeof(text), "palette 0x5 not found in palette group 0x%x", KyHash::Compute("g"));
    EXPECT_TRUE(log.Has(kLogError, text));
}

TEST(KyVxaPaletteLibraryTest, DuplicateGroupsAndMalformedGroups)
{
    KyVxaPaletteLibrary library;
    KyResourceLogCapture log;
    // Names that differ only in case collide. The second group is dropped with an error, yet the
    // load still succeeds.
    ASSERT_TRUE(Load(library, Library("<palettegroup name=\"twin\"><palettes>" + Palette("first", 1) +
                                      "</palettes></palettegroup><palettegroup name=\"TWIN\"><palettes>" +
                                      Palette("second", 1) + "</palettes></palettegroup>")));
    EXPECT_TRUE(log.Has(kLogError, "Palette group TWIN already registered"));
    ASSERT_EQ(library.GetGroupCount(), 1u);
    // The group registered first wins: its palette is still there after the clash.
    EXPECT_NE(library.FindPaletteGroupByName("twin")->FindPalette(KyHash::Compute("first")), nullptr);

    // Groups that fail are skipped; when every group fails nothing is added.
    KyVxaPaletteLibrary partial;
    // The first group fails because its only palette has no colors element, the second because its
    // only clip is empty. One readable group is enough for the load to succeed.
    ASSERT_TRUE(Load(partial, Library("<palettegroup name=\"nocolors\"><palettes><palette name=\"x\"/></palettes></palettegroup>"
                                      "<palettegroup name=\"emptyclips\"><clips><clip/></clips></palettegroup>"
                                      "<palettegroup name=\"good\"><palettes>" + Palette("p", 1) + "</palettes></palettegroup>")));
    EXPECT_EQ(partial.GetGroupCount(), 1u);
    EXPECT_NE(partial.FindPaletteGroupByName("good"), nullptr);

    KyVxaPaletteLibrary none;
    EXPECT_FALSE(Load(none, Library("<palettegroup name=\"nocolors\"><palettes><palette name=\"x\"/></palettes></palettegroup>")));
    EXPECT_EQ(none.GetGroupCount(), 0u);

    KyVxaPaletteLibrary empty;
    // Having no group elements differs from having only failing ones, which made the load above
    // return false.
    EXPECT_TRUE(Load(empty, "<library><config/></library>")) << "no groups at all reads as an empty library";
    EXPECT_FALSE(Load(empty, "<library><other/></library>"));
    EXPECT_FALSE(Load(empty, "<library><config><palettegroups><palettegroup name=\"a\">"));  // truncated
    EXPECT_FALSE(empty.LoadFromText(nullptr, 0));
}

TEST(KyVxaPaletteLibraryTest, TheVxaTableReadsTheLibraryFromResources)
{
    KyTempFolder data;
    data.Write("design/global/palettes.xml",
               Library("<palettegroup name=\"g\"><palettes>" + Palette("p", 3) + "</palettes></palettegroup>"));
    KyResourceManager resources;
    resources.ScanForResources(data.Path().c_str(), data.Path().c_str(), 0);
    KyVxaReferenceTable table;
    // The file was written with "/" and is asked for with "\", so resource names must match
    // whichever separator is used.
    ASSERT_TRUE(table.LoadPaletteLibrary(&resources, "design\\global\\palettes.xml"));
    ASSERT_NE(table.GetPaletteLibrary()->FindPaletteGroupByName("g"), nullptr);

    KyResourceLogCapture log;
    KyVxaReferenceTable other;
    EXPECT_FALSE(other.LoadPaletteLibrary(&resources, "design\\global\\missing.xml"));
    // The message repeats the path exactly as the caller gave it, backslashes included.
    EXPECT_TRUE(log.Has(kLogError, "Unable to load palette library design\\global\\missing.xml"));
    // After a failed load the table still returns a library, an empty one, so it can be queried
    // without a null check.
    EXPECT_EQ(other.GetPaletteLibrary()->GetGroupCount(), 0u);
}

namespace
{
// Apply works with any context type that offers GetCurrentShader and a shader with SetVectorArray,
// so these two small types let the test run without a graphics device.
struct RecordingShader
{
    bool SetVectorArray(uint32_t name, uint32_t count, const float* values)
    {
        // The count is in vectors of four floats, hence the factor of 4. The values are copied so
        // that they can be checked after Apply has returned.
        m_name = name;
        m_values.assign(values, values + count * 4);
        return true;
    }
    uint32_t m_name = 0;
    std::vector<float> m_values;
};
struct RecordingContext
{
    RecordingShader* GetCurrentShader() const { return m_shader; }
    RecordingShader* m_shader = nullptr;
};
}  // namespace

TEST(KyVxaPaletteLibraryTest, ApplyingAPaletteSetsTheShadersPaletteArray)
{
    KyVxaPaletteLibrary library;
    ASSERT_TRUE(Load(library, Library("<palettegroup name=\"g\"><palettes>" + Palette("p", 2) + "</palettes></palettegroup>")));
    const KyVxaPalette* palette = library.ResolveHandle(KyVxaPaletteKey("g", "p"));
    ASSERT_NE(palette, nullptr);
    RecordingShader shader;
    RecordingContext context;
    palette->Apply(&context);  // no shader bound: nothing happens
    context.m_shader = &shader;
    palette->Apply(&context);
    EXPECT_EQ(shader.m_name, KyHash::Compute("gPalette"));
    // Two colours of four floats make 8: only the palette's own colours are sent, with no filling
    // up to 64. Colour 1 starts at float 4, so floats 4 and 7 are its first and last components.
    ASSERT_EQ(shader.m_values.size(), 8u);
    EXPECT_FLOAT_EQ(shader.m_values[4], 1.0f);
    EXPECT_FLOAT_EQ(shader.m_values[7], 64 / 255.0f);
}

namespace
{
// Reads the first element of the text as one palette group.
bool ReadGroup(const std::string& text, KyVxaPaletteGroup& group)
{
    // The document ends with this function while callers go on using the group, so the group has
    // to own its texts.
    tinyxml2::XMLDocument document;
    // An ASSERT macro cannot be used in a function that returns a value. After a parse error the
    // reading below still runs.
    EXPECT_EQ(document.Parse(text.c_str(), text.size()), tinyxml2::XML_SUCCESS) << text;
    return KyVxaPaletteGroup::ReadXml(document.RootElement(), group);
}
}  // namespace

TEST(KyVxaPaletteLibraryTest, AGroupElementKeepsItsClipsColoursAsWrittenAndTags)
{
    KyVxaPaletteGroup group;
    // Each list mixes usable and unusable entries: an empty clip, colours without "#" or without
    // hexadecimal digits, a palette without colors, and tags with missing or malformed numbers.
    ASSERT_TRUE(ReadGroup("<palettegroup name=\"hero\"><clips><clip>run</clip><clip/><clip>jump</clip></clips>"
                          "<palettes><palette name=\"a\"><colors><color>FF0000</color><color>#xyz</color>"
                          "<color>#ff0000</color><color>#FF8000FF</color></colors></palette>"
                          "<palette name=\"nocolors\"/><palette><colors/></palette></palettes>"
                          "<tags><tag><id>7</id></tag><tag><id>-3</id><index>x</index></tag>"
                          "<tag><id>12abc</id><index>-2</index></tag><tag><id>4294967295</id><index>3</index></tag>"
                          "</tags></palettegroup>",
                          group));
    EXPECT_STREQ(group.GetName(), "hero");
    EXPECT_EQ(group.GetNameHash(), KyHash::Compute("hero"));
    ASSERT_EQ(group.GetClips().size(), 2u) << "an empty clip is not counted";
    EXPECT_STREQ(group.GetClips()[1].CStr(), "jump");

    // What counts is the colors element, not its content: "nocolors" is dropped, while the unnamed
    // palette with an empty list is kept with 0 colours.
    ASSERT_EQ(group.GetPaletteCount(), 2u) << "a palette without colors is not counted";
    const KyVxaPalette* a = group.GetPalette(0);
    ASSERT_EQ(a->GetColorCount(), 2u) << "texts without # or with no hexadecimal number are skipped";
    const float* red = a->GetColor(0);  // #ff0000 is the number 00FF0000
    EXPECT_FLOAT_EQ(red[0], 0.0f);
    EXPECT_FLOAT_EQ(red[1], 1.0f);
    EXPECT_FLOAT_EQ(red[2], 0.0f);
    EXPECT_FLOAT_EQ(a->GetColor(1)[1], 128 / 255.0f);
    EXPECT_STREQ(group.GetPalette(1)->GetName(), "");
    EXPECT_EQ(group.GetPalette(1)->GetColorCount(), 0u);

    const std::vector<KyVxaPaletteTag>& tags = group.GetTags();
    ASSERT_EQ(tags.size(), 4u);
    struct Expected
    {
        uint32_t id;
        int32_t index;
    };
    // An id that is missing or not entirely a valid unsigned number becomes 0, as -3 and 12abc do.
    // A missing or unreadable index becomes -1, but a written negative such as -2 is kept. The
    // last id shows that the full 32-bit range is read.
    const Expected expected[] = {{7, -1}, {0, -1}, {0, -2}, {0xFFFFFFFFu, 3}};
    for (size_t i = 0; i < tags.size(); ++i)
    {
        EXPECT_EQ(tags[i].m_id, expected[i].id) << "tag " << i;
        EXPECT_EQ(tags[i].m_index, expected[i].index) << "tag " << i;
    }

    // Reading again replaces the tags; a group without "tags" has none.
    ASSERT_TRUE(ReadGroup("<palettegroup name=\"hero\"/>", group));
    EXPECT_TRUE(group.GetTags().empty());
}

TEST(KyVxaPaletteLibraryTest, GroupElementsThatFail)
{
    // A clips or palettes element that is present must yield at least one entry, or the whole
    // group fails. Leaving the element out is allowed, as the last case of this test shows.
    const char* failing[] = {
        "<palettegroup name=\"g\"><clips><clip></clip></clips></palettegroup>",
        "<palettegroup name=\"g\"><clips/></palettegroup>",
        "<palettegroup name=\"g\"><palettes><palette name=\"p\"/><palette name=\"q\"/></palettes></palettegroup>",
        "<palettegroup name=\"g\"><palettes/></palettegroup>",
    };
    for (const char* text : failing)
    {
        KyVxaPaletteGroup group;
        EXPECT_FALSE(ReadGroup(text, group)) << text;
    }
    KyVxaPaletteGroup group;
    EXPECT_FALSE(KyVxaPaletteGroup::ReadXml(nullptr, group));
    // Starts with three entries so that the empty result proves the list is cleared even when
    // reading fails.
    std::vector<KyVxaPaletteGroup::PaletteData> palettes(3);
    EXPECT_FALSE(KyVxaPaletteGroup::ReadPalettes(nullptr, "palette", palettes));
    EXPECT_TRUE(palettes.empty());

    // A group with neither clips nor palettes is a valid, empty group.
    EXPECT_TRUE(ReadGroup("<palettegroup/>", group));
    // A missing name reads as an empty string, not as null.
    EXPECT_STREQ(group.GetName(), "");
    EXPECT_EQ(group.GetPaletteCount(), 0u);
}
