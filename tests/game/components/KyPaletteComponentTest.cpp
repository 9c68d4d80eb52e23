/*
 * Runs palette components on entities against a small palette library parsed from text, and checks
 * the palettes they hold, the announcements they send and the bytes of their snapshots. The
 * library is handed over through a static setter, so every component in a test shares it. A
 * subscribed listener entity appends each announced palette to m_informed, which lets a test
 * compare what a component stores with what it sent. Creating a component already announces its
 * starting palette, so a test that counts later announcements clears the list first.
 */
#include "game/components/KyPaletteComponent.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/flow/KyGameComponentUtils.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{
const uint32_t kMsgInformPalette = KyHash::Compute("InformPalette");

std::string Group(const char* name, const std::vector<const char*>& palettes)
{
    // The names go into the XML unescaped, so they must hold no markup characters. Every palette
    // gets the same single color, since the tests compare name hashes and never colors.
    std::string text = std::string("<palettegroup name=\"") + name + "\"><palettes>";
    for (const char* p : palettes)
        text += std::string("<palette name=\"") + p + "\"><colors><color>#FF0000FF</color></colors></palette>";
    return text + "</palettes></palettegroup>";
}

// A palette library of groups "team" (red, blue) and "skin" (pale), and a
// listener entity that records every "InformPalette".
class PaletteComponentTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        const std::string xml = "<library><config><palettegroups>" + Group("team", {"red", "blue"}) +
                                Group("skin", {"pale"}) + "</palettegroups></config></library>";
        ASSERT_TRUE(m_library.LoadFromText(xml.c_str(), xml.size()));
        KyPaletteComponent::SetPaletteLibrary(&m_library);
        auto* listener = new KyEntity();
        auto* recorder = new KyEntityTest::RecordingComponent("l", 0);
        recorder->m_onMessage = [this](KyEntityMessage& m) {
            if (m.GetId() == kMsgInformPalette)
                m_informed.push_back(m.GetArgument<KyInformPaletteMessage::tInfo>().palette);
            return kMsgResultHandled;
        };
        listener->AddComponent(recorder);
        // The subscription has to exist before a test calls Make, because the starting palette is
        // announced while Make runs.
        Mgr()->SubscribeToMsg(listener->GetHandle(), kMsgInformPalette);
    }
    void TearDown() override
    {
        // The static pointer would outlive m_library, which dies with the fixture, so it is
        // cleared here.
        KyPaletteComponent::SetPaletteLibrary(nullptr);
        EntityFixture::TearDown();
    }
    // The names are set before the component joins the entity, since start-up picks the palette
    // from them. Serial 3 comes back as the first byte of the snapshot.
    KyPaletteComponent* Make(const char* group, const char* palette)
    {
        auto* entity = new KyEntity();
        auto* component = new KyPaletteComponent();
        component->SetPaletteGroupName(group);
        component->SetPaletteName(palette);
        component->SetSerial(3);
        entity->AddComponent(component);
        entity->InitializeComponents();
        return component;
    }
    // A key is only a pair of name hashes, so it can also name a group that the library does not
    // have, such as "g2".
    static KyPaletteHandle Key(const char* group, const char* palette)
    {
        return {KyHash::Compute(group), KyHash::Compute(palette)};
    }

    KyVxaPaletteLibrary m_library;
    std::vector<KyPaletteHandle> m_informed;
};

TEST_F(PaletteComponentTest, StartsWithItsNamedOrARandomPaletteAndAnnouncesIt)
{
    KyPaletteComponent* named = Make("team", "blue");
    ASSERT_EQ(named->GetPaletteCount(), 1u);
    EXPECT_EQ(named->GetPaletteAt(0), Key("team", "blue"));
    // "skin" has one palette, so the random choice can only give "pale" and the test stays
    // repeatable.
    KyPaletteComponent* random = Make("skin", "");
    ASSERT_EQ(random->GetPaletteCount(), 1u);
    EXPECT_EQ(random->GetPaletteAt(0), Key("skin", "pale"));
    ASSERT_EQ(m_informed.size(), 2u);
    EXPECT_EQ(m_informed[0], Key("team", "blue"));

    Make("nosuchgroup", "red");
    EXPECT_EQ(m_log.Count("Unable to find palette group"), 1);
}

TEST_F(PaletteComponentTest, SetPaletteReplacesByGroupKeepsFourAndIgnoresHashZero)
{
    KyPaletteComponent* c = Make("team", "red");
    m_informed.clear();
    c->SetPalette({KyHash::Compute("team"), 0});
    EXPECT_TRUE(m_informed.empty());
    c->SetPalette(Key("team", "blue"));
    EXPECT_EQ(c->GetPaletteCount(), 1u);
    EXPECT_EQ(c->GetPaletteAt(0), Key("team", "blue"));
    // One slot is taken by "team", so g2, g3 and g4 fill slots 1 to 3 and g5 finds no room.
    // Together with "blue" that makes 1 + 4 = 5 announcements.
    for (const char* group : {"g2", "g3", "g4", "g5"})
        c->SetPalette(Key(group, "x"));
    EXPECT_EQ(c->GetPaletteCount(), 4u);
    EXPECT_EQ(c->GetPaletteAt(3), Key("g4", "x"));
    EXPECT_EQ(m_log.Count("Too many palettes (max is 4)"), 1);
    EXPECT_EQ(m_informed.size(), 5u);  // the refused one is announced too

    // "SetPaletteByName" changes the groups whose library has the name.
    KyStringFixed<64> red("red");
    KyPaletteUtils::SetPaletteByName(c->GetEntityHandle(), red);
    EXPECT_EQ(c->GetPaletteAt(0), Key("team", "red"));
    EXPECT_EQ(c->GetPaletteAt(1), Key("g2", "x"));
}

TEST_F(PaletteComponentTest, SnapshotIsByteExactAndRefusesBadCounts)
{
    KyPaletteComponent* c = Make("team", "red");
    c->SetPalette(Key("skin", "pale"));
    KyMemoryOutputStream out;
    ASSERT_TRUE(c->ToSnapshot(out, 0));
    // The layout is the serial 3, the count 2, then two hashes of four bytes per palette: 2 + 2 *
    // 8 = 18 bytes.
    std::vector<uint8_t> expected{3, 2};
    for (uint32_t v : {Key("team", "red").groupHash, Key("team", "red").paletteHash, Key("skin", "pale").groupHash,
                       Key("skin", "pale").paletteHash})
        for (int shift = 0; shift < 32; shift += 8)
            expected.push_back(uint8_t(v >> shift));
    EXPECT_EQ(std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize()), expected);

    KyMemoryOutputStream none;
    EXPECT_TRUE(c->ToSnapshot(none, 1));
    EXPECT_EQ(none.GetSize(), 0u);

    KyPaletteComponent* other = Make("", "");
    // FromSnapshot starts at the count, so the serial byte is skipped here; a caller has to
    // consume it beforehand.
    KyMemoryInputStream in(expected.data() + 1, uint32_t(expected.size() - 1));
    ASSERT_TRUE(other->FromSnapshot(in));
    ASSERT_EQ(other->GetPaletteCount(), 2u);
    EXPECT_EQ(other->GetPaletteAt(1), Key("skin", "pale"));

    // Five full entries: a count above four is refused, not read past the array.
    std::vector<uint8_t> tooMany(1 + 5 * 8, 1);
    tooMany[0] = 5;
    KyMemoryInputStream bad(tooMany.data(), uint32_t(tooMany.size()));
    EXPECT_FALSE(other->FromSnapshot(bad));
    EXPECT_EQ(other->GetPaletteCount(), 2u);
    // Six bytes hold the count, one whole group hash and one byte of a palette hash. The failed
    // read must leave the two palettes loaded before.
    KyMemoryInputStream cut(expected.data() + 1, 6);
    EXPECT_FALSE(other->FromSnapshot(cut));
    EXPECT_EQ(other->GetPaletteCount(), 2u);
}
}  // namespace
