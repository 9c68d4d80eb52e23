/*
 * Writes small gore documents into the test's resource tree, loads them through
 * KyGoreLibrarySerializer::Load and checks the bit given to a template, the event table, flag
 * parsing and the defaults. A load fills the library passed in, but the event flags,
 * KyGoreDefaults and the published library are reached through static calls, so a later load of
 * another library changes what those calls return. Flag text is resolved against the published
 * library, which is why the parsing checks come after a load.
 */
#include "game/data/KyGoreLibrary.h"

#include <gtest/gtest.h>

#include <string>

#include "game/data/KyDesignDataTestSupport.h"

namespace
{
// Backslashes here and forward slashes in WriteFile must lead to the same file; error messages
// quote the path in the form passed to Load.
constexpr const char* kGorePath = "design\\global\\gore.xml";

// The id and apply texts are pasted in without XML escaping, so callers must pass text that is
// valid inside an element.
std::string Template(const char* id, const char* apply)
{
    return std::string("<template><id>") + id + "</id><apply>" + apply + "</apply></template>";
}

class KyGoreLibraryTest : public KyDesignDataTest
{
protected:
    void Load(const std::string& body)
    {
        WriteFile("design/global/gore.xml", "<gore>" + body + "</gore>");
        KyGoreLibrarySerializer::Load(kGorePath, &m_resources, &m_library);
    }
    // An accepted template has a nonzero bit, so 0 here means that the library holds no entry for
    // the id.
    uint8_t Bit(const char* id) const
    {
        const KyGoreDamageEntry* entry = m_library.FindEntry(id);
        return entry != nullptr ? ToBits(entry->m_flag) : 0;
    }
    // The argument is an event index: in these tests 0 collects "ondamage" templates and 2
    // collects "ondeath" ones.
    static uint8_t EventFlags(int32_t goreEvent) { return ToBits(KyGoreDamageRequestType::GetEventFlags(goreEvent)); }

    KyGoreLibrary m_library;
};

TEST_F(KyGoreLibraryTest, TemplatesTakeBitsInFileOrderAndFillTheEventTable)
{
    Load(Template("blood", "ondamage") + Template("gibs", "ondeath") + Template("splat", "ondamage"));
    EXPECT_EQ(Bit("blood"), 1);
    EXPECT_EQ(Bit("gibs"), 2);
    EXPECT_EQ(Bit("splat"), 4);
    // Both damage templates are joined by OR: blood 1 | splat 4 = 5. Event 2 holds just the 2 of
    // gibs.
    EXPECT_EQ(EventFlags(0), 5);
    EXPECT_EQ(EventFlags(1), 0);
    EXPECT_EQ(EventFlags(2), 2);
    EXPECT_EQ(KyGoreLibrary::GetInstance(), &m_library);
    // The gore file takes no part in the verification hash.
    EXPECT_EQ(KyEngineVerifyLoadData::GetEntryCount(), 0u);
    EXPECT_FALSE(m_library.IsLoading());
}

TEST_F(KyGoreLibraryTest, UnresolvedEventsTakeNoBitButRefusedIdsDo)
{
    // Event words are matched by case, so "onDeath" fails and "a" uses up no bit. The rest then
    // count on: the first "b" 1, the refused "NONE" 2, "c" 4, the second "b" 8, "d" 16.
    Load(Template("a", "onDeath") + Template("b", "ondeath") + Template("NONE", "ondamage") +
         Template("c", "ontumble") + Template("b", "ondamage") + Template("d", "ondamage"));
    EXPECT_TRUE(HasError("Failed to resolve GoreEvent 'onDeath'"));
    EXPECT_TRUE(HasError("Cannot add gore entry 'NONE', 'none' is reserved id"));
    EXPECT_EQ(Bit("a"), 0);
    EXPECT_EQ(Bit("b"), 1);
    EXPECT_EQ(Bit("c"), 4);
    // The duplicate "b" took bit 8 for nobody; the first "b" stays on death.
    EXPECT_EQ(Bit("d"), 16);
    EXPECT_EQ(EventFlags(2), 1);
    // Exactly 16 also shows that the bits used up by "NONE" (2) and the second "b" (8), both
    // "ondamage", never reached the event table.
    EXPECT_EQ(EventFlags(0), 16);
    EXPECT_EQ(m_library.GetEntryCount(), 3u);
}

TEST_F(KyGoreLibraryTest, OnlyEightFlagsFit)
{
    std::string body;
    for (int i = 0; i < 10; ++i)
        body += Template(("g" + std::to_string(i)).c_str(), "ondamage");
    Load(body);
    EXPECT_TRUE(HasError("10 gore templates will not fit in flag space 8"));
    // The first eight templates still load, with bits 1 to 128; g8 and g9 get no entry, and the
    // event mask below is the eight bits together.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Bit(("g" + std::to_string(i)).c_str()), 1 << i) << i;
    EXPECT_EQ(m_library.FindEntry("g8"), nullptr);
    EXPECT_EQ(m_library.FindEntry("g9"), nullptr);
    EXPECT_EQ(EventFlags(0), 0xFF);
}

TEST_F(KyGoreLibraryTest, FlagNamesAndListsParseThroughTheLibrary)
{
    // The defaults name flags defined by templates in the same document. "GIBS" finds "gibs", so
    // ids ignore case here, unlike event words.
    Load(Template("blood", "ondamage") + Template("gibs", "ondeath") +
         "<defaults><projectile>blood,gibs</projectile><meleeattack>GIBS</meleeattack><statusdamage/></defaults>");
    EXPECT_EQ(ToBits(m_library.ParseFlagFromString("blood,gibs")), 3);
    // Empty pieces between or after commas are skipped without changing the result.
    EXPECT_EQ(ToBits(m_library.ParseFlagFromString("blood,,gibs,")), 3);
    // Spaces are not trimmed: " gibs" is looked up with its space and fails, while the bit already
    // found for "blood" is kept.
    EXPECT_EQ(ToBits(m_library.ParseFlagFromString("blood, gibs")), 1);
    EXPECT_TRUE(HasError("Failed to find flag ' gibs' in gore library"));
    EXPECT_EQ(ToBits(m_library.ParseFlagFromString(KyStringFixed<64>("Gibs"))), 2);
    // The line count is taken first to prove that "none" gives 0 without logging, whereas the
    // empty name below gives 0 and logs an error.
    const size_t lines = m_log.m_lines.size();
    EXPECT_EQ(ToBits(m_library.ParseFlagFromString(KyStringFixed<64>("none"))), 0);
    EXPECT_EQ(m_log.m_lines.size(), lines);
    EXPECT_EQ(ToBits(m_library.ParseFlagFromString(KyStringFixed<64>(""))), 0);
    EXPECT_TRUE(HasError("Failed to find flag '' in gore library"));

    EXPECT_EQ(ToBits(KyGoreDefaults::Get().m_projectile), 3);
    EXPECT_EQ(ToBits(KyGoreDefaults::Get().m_meleeAttack), 2);
    EXPECT_EQ(ToBits(KyGoreDefaults::Get().m_statusDamage), 0);

    // The element reader keeps the flags for empty text.
    KyXmlFixture xml("<r><a>gibs</a><b/></r>");
    // Starting from 1 makes both outcomes visible: the empty element leaves 1, and "gibs" replaces
    // it with 2 rather than joining it to 3.
    KyGoreFlags flags = GoreFlagsFromBits(1);
    EXPECT_TRUE(KySerialize::FromXML(xml.Child("b"), flags));
    EXPECT_EQ(ToBits(flags), 1);
    EXPECT_TRUE(KySerialize::FromXML(xml.Child("a"), flags));
    EXPECT_EQ(ToBits(flags), 2);
    EXPECT_EQ(ToBits(KyGoreDamageRequestType::ParseFlag(KyStringFixed<64>("blood"))), 1);
}

TEST_F(KyGoreLibraryTest, BrokenFilesLeaveNoFlagsAndClearEarlierDefaults)
{
    // A good load must come first, or the zero checked after each broken file would prove nothing
    // about clearing.
    Load(Template("blood", "ondamage") + "<defaults><projectile>blood</projectile></defaults>");
    ASSERT_EQ(ToBits(KyGoreDefaults::Get().m_projectile), 1);

    struct Case
    {
        const char* text;
        const char* message;
    };
    // The null text means that no file is written. That case has to stay first, because the later
    // ones write other.xml and it would then exist. In the last case one template lacks apply and
    // the other lacks id, so none is left to load.
    const Case cases[] = {
        {nullptr, "Failed to load gore library 'design\\global\\other.xml'"},
        {"<gore><template><id>x</id>", "Failed to parse XML document for design\\global\\other.xml."},
        {"<blood/>", "Failed to find root 'gore' tag for design\\global\\other.xml"},
        {"<gore><template><id>x</id></template><template><apply>ondeath</apply></template></gore>",
         "Failed to parse any gore templates"},
    };
    for (const Case& c : cases)
    {
        if (c.text != nullptr)
            WriteFile("design/global/other.xml", c.text);
        // A new library for each case goes out of scope at the end of the pass, which is what
        // leaves no published library after the loop.
        KyGoreLibrary library;
        KyGoreLibrarySerializer::Load("design\\global\\other.xml", &m_resources, &library);
        EXPECT_TRUE(HasError(c.message)) << c.message;
        EXPECT_EQ(library.GetEntryCount(), 0u);
        EXPECT_EQ(ToBits(KyGoreDefaults::Get().m_projectile), 0);
        EXPECT_EQ(EventFlags(0), 0);
    }
    EXPECT_TRUE(HasError("Failed to find tag apply"));
    EXPECT_TRUE(HasError("Failed to find tag id"));
    // The last library withdrew; none is published now.
    EXPECT_EQ(KyGoreLibrary::GetInstance(), nullptr);
    // With no library to resolve "blood", reading still returns true and keeps the earlier bits.
    KyGoreFlags flags = GoreFlagsFromBits(4);
    KyXmlFixture xml("<a>blood</a>");
    EXPECT_TRUE(KySerialize::FromXML(xml.Root(), flags));
    EXPECT_EQ(ToBits(flags), 4);
}
}  // namespace
