/*
 * Loads buff definitions from XML text and checks which buffs the library keeps, how they are
 * found and which net ids they get. Loads within a test go through LoadText into the same library,
 * so a later one shows what is replaced and what a failure leaves alone. The ids come from a
 * registry that the fixture owns.
 */
#include "game/data/KyBuffLibrary.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyHash.h"
#include "game/data/KyDesignDataTestSupport.h"
#include "game/data/KyGameSessionIdRegistry.h"

namespace
{
// The file is written with forward slashes and still found under this form, which is also the one
// the error messages quote.
constexpr const char* kBuffsPath = "design\\global\\buffs.xml";

class KyBuffLibraryTest : public KyDesignDataTest
{
protected:
    bool LoadText(const std::string& text)
    {
        WriteFile("design/global/buffs.xml", text);
        return KyBuffLibraryReader::Load(kBuffsPath, &m_resources, &m_library);
    }

    // Must stand before m_library, which is given its address: members are built in this order and
    // destroyed in reverse.
    KyGameSessionIdRegistry m_registry;
    KyBuffLibrary m_library{&m_registry};
};

TEST_F(KyBuffLibraryTest, BuffsInFileOrderWithOneByteIds)
{
    ASSERT_TRUE(LoadText("<buffs><buff><name>Haste</name><alias>fast</alias><enemychance>0.25</enemychance>"
                         "<categories><category>grunt</category><category/></categories>"
                         "<enemyblacklist><category>boss</category></enemyblacklist>"
                         "<lightningrodweaponid>zapper</lightningrodweaponid>"
                         "<lightningrod><range>64</range></lightningrod></buff>"
                         "<buff><name/></buff><buff><alias>nameless</alias></buff>"
                         "<buff><name>Shield</name></buff><buff><name>Haste</name><alias>second</alias></buff>"
                         "</buffs>"));
    // Five entries, three kept: the empty and the missing name are dropped. The second Haste stays
    // in the list but gets no id, and FindBuff returns the first.
    ASSERT_EQ(m_library.GetBuffs().size(), 3u);
    const KyBuffTemplate* haste = m_library.FindBuff("Haste");
    ASSERT_NE(haste, nullptr);
    EXPECT_STREQ(haste->alias.CStr(), "fast");
    EXPECT_FLOAT_EQ(haste->enemyChance, 0.25f);
    ASSERT_EQ(haste->categories.size(), 1u);
    EXPECT_EQ(haste->categories[0], KyHash::Compute("grunt"));
    EXPECT_EQ(haste->enemyBlacklist.size(), 1u);
    EXPECT_EQ(haste->lightningRodWeaponIdHash, KyHash::Compute("zapper"));
    EXPECT_FLOAT_EQ(haste->lightningRod.range, 64.0f);
    // The search by name respects case, the hash does not.
    EXPECT_EQ(m_library.FindBuff("haste"), nullptr);
    EXPECT_EQ(m_library.FindBuffByHash(KyHash::Compute("haste")), haste);
    EXPECT_EQ(m_library.FindBuff("Shield")->lightningRodWeaponIdHash, 0xFFFFFFFFu);
    EXPECT_EQ(m_library.GetNetIdFromBuffName("Haste"), 1);
    EXPECT_EQ(m_library.GetNetIdFromBuffName("Shield"), 2);
    EXPECT_STREQ(m_library.GetBuffNameFromNetId(2), "Shield");
    EXPECT_EQ(m_library.GetBuffNameFromNetId(3), nullptr);
    EXPECT_TRUE(HasError("Failed to find tag name"));
    EXPECT_TRUE(HasError("Registering string Haste that is already registered"));
    uint32_t hash = 0;
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("bufflibrary", hash));

    KyBuffLibrary unregistered;
    EXPECT_EQ(unregistered.GetNetIdFromBuffName("Haste"), 0);
    EXPECT_EQ(unregistered.GetBuffNameFromNetId(1), nullptr);
}

TEST_F(KyBuffLibraryTest, EmptyAndUnreadableFiles)
{
    ASSERT_TRUE(LoadText("<buffs><buff><name>A</name></buff></buffs>"));
    // A file whose entries are all rejected fails and keeps buff A, whereas the empty root further
    // down is valid and clears the library.
    EXPECT_FALSE(LoadText("<buffs><buff><alias>x</alias></buff><buff><name/></buff></buffs>"));
    EXPECT_EQ(m_library.GetBuffs().size(), 1u);
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"<buffs><buff>", "Failed to parse XML document for design\\global\\buffs.xml."},
        {"", "Failed to load buff library file design\\global\\buffs.xml."},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(LoadText(c.text));
        EXPECT_TRUE(HasError(c.message)) << c.message;
        EXPECT_EQ(m_library.GetBuffs().size(), 1u);
    }
    EXPECT_TRUE(LoadText("<buffs/>"));
    EXPECT_TRUE(m_library.GetBuffs().empty());
    ASSERT_TRUE(LoadText("<buffs><buff><name>A</name></buff></buffs>"));
    // Entries under another root name are not read, so this acts like an empty file: A and its id
    // are gone and B is not added.
    EXPECT_TRUE(LoadText("<bufflist><buff><name>B</name></buff></bufflist>"));
    EXPECT_TRUE(m_library.GetBuffs().empty());
    EXPECT_EQ(m_library.GetBuffNameFromNetId(1), nullptr);
}

TEST_F(KyBuffLibraryTest, IdsRunOutAfter255Buffs)
{
    // Ids are one byte and start at 1, with 0 for none. buff0 gets 1 and buff254 gets 255; 256 no
    // longer fits, so the last two buffs go without an id.
    std::vector<KyBuffTemplate> buffs(257);
    for (size_t i = 0; i < buffs.size(); ++i)
        buffs[i].name = ("buff" + std::to_string(i)).c_str();
    m_library.SetBuffs(buffs);
    EXPECT_EQ(m_library.GetNetIdFromBuffName("buff254"), 255);
    EXPECT_EQ(m_library.GetNetIdFromBuffName("buff255"), 0);
    EXPECT_EQ(m_registry.GetCount(KyBuffLibrary::kIdCategory), 255u);
}
}  // namespace
