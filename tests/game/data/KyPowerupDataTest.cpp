/*
 * Loads powerups.xml texts into the powerup manager of a design data object and checks which
 * entries survive and with what values. The fixture installs that object as the global instance
 * and registers the stat "speed", because reading modifiers depends on known stats. Besides whole
 * files, the tests read single powerup elements, which start from the library entry of the same id
 * and then apply their own tags. The library therefore has to be loaded before such an element is
 * read.
 */
#include "game/data/KyPowerupDataSerializer.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyHash.h"
#include "game/data/KyDesignDataTestSupport.h"
#include "game/data/KyGameDesignData.h"
#include "game/profile/KyInventoryUtils.h"
#include "game/data/KyStatModifierDataManager.h"

namespace
{
constexpr const char* kPowerupsPath = "design\\global\\powerups.xml";

// Supplies the frame and lifetime that an entry cannot do without, so a test built on it fails for
// what it puts in "more" and not for a missing required tag.
std::string Powerup(const std::string& id, const std::string& more = "")
{
    return "<powerup><id>" + id + "</id><frame>1</frame><lifetime>5</lifetime>" + more + "</powerup>";
}

class KyPowerupDataTest : public KyDesignDataTest
{
protected:
    void SetUp() override
    {
        KyDesignDataTest::SetUp();
        KyGameDesignData::SetInstance(&m_design);
        KyStatModifierMetadata speed;
        // "speed" is the one stat registered here; modifiers of "unknown", "a" or "b" are dropped
        // for lack of metadata.
        speed.statHash = KyHash::Compute("speed");
        speed.statName = "speed";
        m_design.GetStatModifierDataManager()->AddStatModifierMetadata(speed);
    }
    void TearDown() override
    {
        // m_design dies with the fixture, so the global pointer has to be cleared first or it
        // would dangle.
        KyGameDesignData::SetInstance(nullptr);
        KyDesignDataTest::TearDown();
    }
    void LoadText(const std::string& text)
    {
        WriteFile("design/global/powerups.xml", text);
        // The result is false after good loads too, so the tests judge a load by the manager's
        // contents and the errors.
        EXPECT_FALSE(KyPowerupDataSerializer::LoadPowerupData(kPowerupsPath, &m_resources, Manager()));
    }
    void Load(const std::string& entries) { LoadText("<powerups><metadata>" + entries + "</metadata></powerups>"); }
    KyPowerupDataManager* Manager() { return m_design.GetPowerupDataManager(); }
    const KyPowerupData* Find(const char* id) { return Manager()->FindPowerupData(KyHash::Compute(id)); }

    KyGameDesignData m_design;
};

TEST_F(KyPowerupDataTest, EntriesRequiredValuesAndLists)
{
    Load(Powerup("shop", "<type>levelshop</type><display>Shop</display><graphic>g</graphic><particle>p</particle>"
                         "<levelshopitems><levelshopitem><type>gun</type><cost><min>5</min><max>9</max></cost>"
                         "<weight>4</weight></levelshopitem><levelshopitem><type>Gun</type></levelshopitem>"
                         "</levelshopitems>") +
         "<powerup><id>noframe</id><pickupsound>ding</pickupsound><lifetime>1</lifetime></powerup>"
         "<powerup><id>next</id><frame>3</frame><lifetime>2</lifetime></powerup>"
         "<powerup><id>nolife</id><frame>1</frame></powerup>"
         "<powerup><id>badlife</id><frame>1</frame><lifetime>soon</lifetime></powerup>"
         "<powerup><id>badframe</id><frame>x</frame><lifetime>1</lifetime></powerup>" +
         Powerup("SHOP", "<display>Second</display>") + Powerup("Caps", "<type>LevelShop</type>") +
         Powerup("mixed", "<type>modifiers</type><modifierlist><modifier><stat>speed</stat><value>2</value></modifier>"
                          "<modifier><stat>unknown</stat><value>1</value></modifier></modifierlist>") +
         Powerup("allunknown", "<modifierlist><modifier><stat>a</stat><value>1</value></modifier>"
                               "<modifier><stat>b</stat><value>1</value></modifier></modifierlist>") +
         Powerup("emptylist", "<modifierlist/>"));
    const KyPowerupData* shop = Find("shop");
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->type, kPowerupTypeLevelShop);
    EXPECT_EQ(shop->frame, 1u);
    EXPECT_FLOAT_EQ(shop->lifetime, 5.0f);
    EXPECT_STREQ(shop->display.CStr(), "Shop");
    ASSERT_EQ(shop->levelShopItems.size(), 2u);
    EXPECT_EQ(shop->levelShopItems[0].itemType, KyInventoryUtils::kItemGun);
    EXPECT_EQ(shop->levelShopItems[0].cost.base, 5u);
    // The cost is held as a base and a span: min 5 and max 9 give 5 and 9 - 5 = 4.
    EXPECT_EQ(shop->levelShopItems[0].cost.span, 4u);
    EXPECT_EQ(shop->levelShopItems[0].weight, 4u);
    // Item words are matched by case, so "Gun" gives -1. The item still stays, with cost 0 and
    // weight 1 as defaults.
    EXPECT_EQ(shop->levelShopItems[1].itemType, -1);
    EXPECT_EQ(shop->levelShopItems[1].cost.base, 0u);
    EXPECT_EQ(shop->levelShopItems[1].weight, 1u);

    EXPECT_EQ(Find("noframe"), nullptr);
    ASSERT_NE(Find("next"), nullptr);
    // Nothing of a dropped entry reaches the next one.
    EXPECT_TRUE(Find("next")->pickupsound.IsEmpty());
    EXPECT_EQ(Find("next")->type, kPowerupTypeInvalid);
    // Frame and lifetime must be there and readable. "allunknown" goes because none of its
    // modifiers is left, whereas "mixed" keeps its one known stat and "emptylist" had none to
    // lose.
    for (const char* dropped : {"nolife", "badlife", "badframe", "allunknown"})
        EXPECT_EQ(Find(dropped), nullptr) << dropped;
    EXPECT_EQ(Find("Caps")->type, kPowerupTypeInvalid);
    ASSERT_EQ(Find("mixed")->modifiers.size(), 1u);
    EXPECT_EQ(Find("mixed")->modifiers[0].stat, KyHash::Compute("speed"));
    EXPECT_NE(Find("emptylist"), nullptr);
    EXPECT_STREQ(shop->display.CStr(), "Shop");
    // The five are shop, next, Caps, mixed and emptylist.
    EXPECT_EQ(Manager()->GetPowerups().size(), 5u);
    EXPECT_TRUE(HasError("Failed to find tag frame"));
    EXPECT_TRUE(HasError("Failed to find tag lifetime"));
    // Ids ignore case, so "SHOP" clashes with "shop" and the first entry stays. The message names
    // the refused entry by its display text.
    EXPECT_TRUE(HasError("Trying to add multple powerups with id 'Second'."));
    uint32_t hash = 0;
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("powerupdata", hash));

    // A reload empties the manager first; a file without metadata leaves it empty.
    LoadText("<powerups/>");
    EXPECT_TRUE(Manager()->GetPowerups().empty());
}

TEST_F(KyPowerupDataTest, ComponentPowerupCopiesTheLibraryThenOverrides)
{
    Load(Powerup("speedy", "<type>modifiers</type><display>Speedy</display><graphic>g</graphic>"
                           "<modifierlist><modifier><stat>speed</stat><value>2</value></modifier></modifierlist>"));
    KyXmlFixture withId("<powerup><id>speedy</id><lifetime>9</lifetime><particle/></powerup>");
    KyPowerupData powerup;
    powerup.particle = "old";
    // The library entry supplies frame, display and modifiers, then the element's lifetime of 9
    // replaces the 5. Nothing is left of the old particle: the entry has none and the tag is
    // empty.
    EXPECT_TRUE(KySerialize::FromXML(withId.Root(), powerup));
    EXPECT_EQ(powerup.id, KyHash::Compute("speedy"));
    EXPECT_FLOAT_EQ(powerup.lifetime, 9.0f);
    EXPECT_EQ(powerup.frame, 1u);
    EXPECT_STREQ(powerup.display.CStr(), "Speedy");
    EXPECT_EQ(powerup.modifiers.size(), 1u);
    EXPECT_TRUE(powerup.particle.IsEmpty());

    KyXmlFixture unknown("<powerup><id>other</id><type>levelshop</type><frame>x</frame>"
                         "<levelshopitems><levelshopitem><type>hat</type></levelshopitem></levelshopitems></powerup>");
    // "other" is not in the library, so nothing is copied and the object keeps what the previous
    // read left, such as "Speedy". The unreadable frame also leaves the old 1 in place, where in
    // the file it would drop the entry.
    EXPECT_TRUE(KySerialize::FromXML(unknown.Root(), powerup));
    EXPECT_EQ(powerup.id, KyHash::Compute("other"));
    EXPECT_EQ(powerup.type, kPowerupTypeLevelShop);
    EXPECT_EQ(powerup.frame, 1u);
    EXPECT_STREQ(powerup.display.CStr(), "Speedy");
    ASSERT_EQ(powerup.levelShopItems.size(), 1u);
    EXPECT_EQ(powerup.levelShopItems[0].itemType, KyInventoryUtils::kItemHat);
    EXPECT_TRUE(KySerialize::FromXML(nullptr, powerup));
}

TEST_F(KyPowerupDataTest, BadFilesLeaveTheManagerUntouched)
{
    Load(Powerup("keep"));
    std::vector<KyBadFileCase> cases = SectionReaderBadFiles(kPowerupsPath, "powerups");
    // The entry itself is complete, but the root is never closed, so the parse fails before the
    // manager is emptied.
    cases.push_back(
        {"<powerups><metadata>" + Powerup("big") + "</metadata>", "failed to parse file '" + std::string(kPowerupsPath) + "'"});
    ExpectBadFiles(
        cases, [&](const std::string& text) { LoadText(text); }, [&] { EXPECT_NE(Find("keep"), nullptr); });
    // An infinite lifetime does not read: the entry, which needs one, is dropped.
    Load("<powerup><id>big</id><frame>99999999999999</frame><lifetime>2</lifetime><display>\xff\xfe</display>"
         "</powerup><powerup><id>endless</id><frame>1</frame><lifetime>1e999</lifetime></powerup>");
    ASSERT_NE(Find("big"), nullptr);
    // A number too large for 32 bits clamps to the maximum instead of wrapping, and the display
    // bytes that are not valid UTF-8 do not cost the entry its place.
    EXPECT_EQ(Find("big")->frame, 0xFFFFFFFFu);
    EXPECT_EQ(Find("endless"), nullptr);
    EXPECT_TRUE(HasError("Refusing the non-finite value '1e999'"));
    EXPECT_FALSE(KyPowerupDataSerializer::LoadPowerupData(kPowerupsPath, &m_resources, nullptr));
    EXPECT_TRUE(HasError("Missing required manager"));
}
}  // namespace
