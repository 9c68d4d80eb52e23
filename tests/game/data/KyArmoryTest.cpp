/*
 * Checks the loading of the armory from files: an index, armory.xml, names weapon, hat and palette
 * files, and KyArmorySerializer reads them into a KyArmoryLibrary. Each test writes small files,
 * runs a load and looks at the library, the id registry, the log and the entries kept for load
 * verification. Sections are read in the serializer's own order, guns first, whatever their order
 * in the index. A bad file or record is reported and skipped, while a bad index leaves the library
 * unchanged. The hats override file has its own loader and is tested against hats loaded earlier.
 */
#include "game/data/KyArmorySerializer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KyHash.h"

#include "game/data/KyDesignDataTestSupport.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/data/KyArmoryLibrary.h"

namespace
{
constexpr const char* kArmoryPath = "design\\global\\armory.xml";

class KyArmoryTest : public KyDesignDataTest
{
protected:
    // Uses a new serializer on each call but the same library, so loads within one test add to
    // each other.
    void Load(const std::string& body, uint32_t mask = kArmoryAll)
    {
        WriteFile("design/global/armory.xml", "<armory>" + body + "</armory>");
        KyArmorySerializer serializer;
        serializer.Load(kArmoryPath, &m_resources, &m_library, mask);
    }
    // The index names weapon files without a directory; the serializer looks for them in
    // design/weapon.
    void Weapon(const std::string& name, const std::string& text) { WriteFile("design/weapon/" + name, text); }
    // Index of the first log line containing the text, or -1.
    int LineOf(const std::string& text) const
    {
        for (size_t i = 0; i < m_log.m_lines.size(); ++i)
            if (m_log.m_lines[i].text == text)
                return static_cast<int>(i);
        return -1;
    }
    // Only the presence of an entry counts here; its hash is discarded.
    bool Registered(const char* key) const
    {
        uint32_t hash = 0;
        return KyEngineVerifyLoadData::FindEntry(key, hash);
    }

    KyGameSessionIdRegistry m_registry;
    KyArmoryLibrary m_library{&m_registry};
};

// The index lists the grenades first on purpose, to show that the reading order does not depend on
// it.
TEST_F(KyArmoryTest, GunsComeBeforeGrenadesAndTakeOneByteIdsPerCategory)
{
    Weapon("pistol.xml", "<gun><id>pistol</id></gun>");
    Weapon("rifle.xml", "<gun><id>rifle</id></gun>");
    Weapon("frag.xml", "<grenade><id>frag</id></grenade>");
    Weapon("bat.xml", "<melee><id>bat</id></melee>");
    Load("<grenade>frag.xml</grenade><grenade>nogrenade.xml</grenade><melee>bat.xml</melee>"
         "<gun>pistol.xml</gun><gun/><gun>nogun.xml</gun><gun>rifle.xml</gun>");
    EXPECT_EQ(m_library.GetGunCount(), 2u);
    EXPECT_EQ(m_library.GetGrenadeCount(), 1u);
    // Stored as bat and found as BAT, because lookups go by a hash that ignores case.
    ASSERT_NE(m_library.FindMelee("BAT"), nullptr);
    EXPECT_EQ(m_registry.GetU8IdFromString(KyArmoryLibrary::kGunIdCategory, "pistol"), 1);
    // Neither the empty gun element nor the missing file between the two guns uses up an id.
    EXPECT_EQ(m_registry.GetU8IdFromString(KyArmoryLibrary::kGunIdCategory, "rifle"), 2);
    EXPECT_EQ(m_registry.GetU8IdFromString(KyArmoryLibrary::kGrenadeIdCategory, "frag"), 1);
    // Missing files cost only themselves, quoted by entry text; guns first.
    const int gunLine = LineOf("Failed to load file 'nogun.xml'");
    const int grenadeLine = LineOf("Failed to load file 'nogrenade.xml'");
    ASSERT_GE(gunLine, 0);
    EXPECT_GT(grenadeLine, gunLine);
    // Two errors for the two missing files, so the empty gun element is passed over silently.
    EXPECT_EQ(ErrorCount(), 2);
    EXPECT_TRUE(Registered("armorylibrary"));
    // Each weapon file is entered under its own name with a prefix for its kind; the index itself
    // goes under armorylibrary.
    EXPECT_TRUE(Registered("gun_pistol.xml"));
    EXPECT_TRUE(Registered("gren_frag.xml"));
    EXPECT_TRUE(Registered("mel_bat.xml"));
}

// Covers a duplicate that differs in case and one that comes from naming the same file twice. In
// both, the first record stays and no second id is taken.
TEST_F(KyArmoryTest, DuplicateIdsAreRefusedAndTheFirstKept)
{
    Weapon("a.xml", "<gun><id>Pistol</id><name>first</name></gun>");
    Weapon("b.xml", "<gun><id>pistol</id><name>second</name></gun>");
    Weapon("g.xml", "<grenade><id>frag</id></grenade>");
    Weapon("m.xml", "<melee><id>bat</id></melee>");
    Load("<gun>a.xml</gun><gun>b.xml</gun><gun>a.xml</gun><grenade>g.xml</grenade><grenade>g.xml</grenade>"
         "<melee>m.xml</melee><melee>m.xml</melee>");
    // The id of the refused gun comes first in the message, then the spelling of the one already
    // stored.
    EXPECT_TRUE(HasError("Error gun id 'pistol' found here 'Pistol'"));
    EXPECT_TRUE(HasError("Error gun id 'Pistol' found here 'Pistol'"));
    EXPECT_TRUE(HasError("Error grenade id 'frag' found here 'frag'"));
    EXPECT_TRUE(HasError("Error melee id 'bat' found here 'bat'"));
    EXPECT_STREQ(m_library.FindGun("pistol")->name.CStr(), "first");
    EXPECT_EQ(m_registry.GetCount(KyArmoryLibrary::kGunIdCategory), 1u);
}

// Every bad file is placed before the good one, so the good gun is stored only if each failure is
// confined to its own file.
TEST_F(KyArmoryTest, BadWeaponFilesAreReportedAndSkipped)
{
    Weapon("wrongroot.xml", "<grenade><id>x</id></grenade>");
    Weapon("truncated.xml", "<gun><id>cut</id><name>");
    Weapon("noid.xml", "<gun><name>nameless</name></gun>");
    Weapon("emptyid.xml", "<gun><id></id></gun>");
    Weapon("good.xml", "<gun><id>good</id><firerate>not a number</firerate></gun>");
    Load("<gun>wrongroot.xml</gun><gun>truncated.xml</gun><gun>noid.xml</gun><gun>emptyid.xml</gun>"
         "<gun>good.xml</gun>");
    EXPECT_TRUE(HasError("failed to find 'gun' section"));
    EXPECT_FALSE(Registered("gun_wrongroot.xml"));
    EXPECT_TRUE(HasError("failed to parse file 'truncated.xml'"));
    // A missing id gives two messages, one for the tag and one naming the file.
    EXPECT_TRUE(HasError("Failed to find tag id"));
    EXPECT_TRUE(HasError("failed to parse gun data in file 'noid.xml'"));
    EXPECT_TRUE(HasError("failed to parse gun data in file 'emptyid.xml'"));
    ASSERT_EQ(m_library.GetGunCount(), 1u);
    // The id is required but firerate is not: an unreadable number keeps the default and the gun
    // is still accepted.
    EXPECT_EQ(m_library.FindGun("good")->firerate.m_from, 0.2f);
}

// A good load comes first so that there is something to lose. None of the failures after it may
// remove or add a gun.
TEST_F(KyArmoryTest, IndexFileFailuresLeaveTheLibraryAsItWas)
{
    Weapon("a.xml", "<gun><id>a</id></gun>");
    Load("<gun>a.xml</gun>");
    ASSERT_EQ(m_library.GetGunCount(), 1u);

    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"<armory><gun>a.xml</gun>", "failed to parse file 'design\\global\\armory.xml'"},
        {"<notarmory/>", "failed to find 'armory' section"},
        {"", "Failed to load file 'design\\global\\armory.xml'"},
    };
    for (const auto& c : cases)
    {
        WriteFile("design/global/armory.xml", c.text);
        KyArmorySerializer serializer;
        serializer.Load(kArmoryPath, &m_resources, &m_library, kArmoryAll);
        EXPECT_TRUE(HasError(c.message)) << c.message;
        // The good load above made this entry, so it has to disappear when a later load of the
        // index fails.
        EXPECT_FALSE(Registered("armorylibrary"));
        EXPECT_EQ(m_library.GetGunCount(), 1u);
    }
    // Without a resource manager the load is refused with a message of its own.
    KyArmorySerializer serializer;
    serializer.Load(kArmoryPath, nullptr, &m_library, kArmoryAll);
    EXPECT_TRUE(HasError("Missing required manager and/or library"));
}

// Only the grenade bit is set, so the gun and the entity name are passed over although they stand
// in the same index.
TEST_F(KyArmoryTest, SectionMaskSelectsWhatIsRead)
{
    Weapon("a.xml", "<gun><id>a</id></gun>");
    Weapon("g.xml", "<grenade><id>g</id></grenade>");
    Load("<gun>a.xml</gun><grenade>g.xml</grenade><addentity>crate</addentity>", kArmoryGrenades);
    EXPECT_EQ(m_library.GetGunCount(), 0u);
    EXPECT_EQ(m_library.GetGrenadeCount(), 1u);
    EXPECT_TRUE(m_library.GetEntityNames().empty());
}

// Six hats are listed and three are kept: 3, 5 and 600. Hat 4 has no frame, the second hat 3 is a
// duplicate, and hat 7 has an empty name.
TEST_F(KyArmoryTest, HatsWithDefaultsRequiredTagsAndAvailability)
{
    WriteFile("design/global/hats.xml",
              "<hats><hat><id>3</id><frame>1</frame><name>cap</name></hat>"
              "<hat><id>4</id><name>nofr</name></hat>"
              "<hat><id>5</id><frame>2</frame><name>lid</name><locked>1</locked><awardable>false</awardable></hat>"
              "<hat><id>600</id><frame>2</frame><name>big</name></hat>"
              "<hat><id>3</id><frame>9</frame><name>again</name></hat>"
              "<hat><id>7</id><frame>2</frame><name></name></hat></hats>");
    Load("<hats>hats.xml</hats>");
    EXPECT_TRUE(HasError("Failed to find tag frame"));
    EXPECT_TRUE(HasError("failed to parse hat data in file 'hats.xml'"));
    EXPECT_TRUE(HasError("Error hat id '3' already exists."));
    EXPECT_EQ(m_library.GetHatCount(), 3u);
    // The text of hat 3 does not mention awardable, so true is the default.
    EXPECT_TRUE(m_library.FindHat(3)->awardable);
    EXPECT_STREQ(m_library.FindHat(3)->name.CStr(), "cap");
    EXPECT_FALSE(m_library.FindHat(5)->awardable);
    EXPECT_TRUE(m_library.IsHatAvailableWithoutUnlock(3));
    EXPECT_FALSE(m_library.IsHatAvailableWithoutUnlock(5));
    // Hat 600 is not locked, but its id is too high for the hat sets, so it does not count as
    // available.
    EXPECT_FALSE(m_library.IsHatAvailableWithoutUnlock(600));
    EXPECT_TRUE(Registered("hats.xml"));
}

// Only id and displayname are needed for a palette. The other fields have defaults, and an element
// that is present but empty is not treated like a missing one.
TEST_F(KyArmoryTest, PalettesDefaultsAndAlienList)
{
    WriteFile("design/global/palettes.xml",
              "<palettes><palette><id>duvev_green</id><displayname>Green</displayname></palette>"
              "<palette><id>red</id><displayname>Red</displayname><group/><palette>red_res</palette>"
              "<newprofile>false</newprofile><sort>-3</sort></palette>"
              "<palette><id>blue</id></palette>"
              "<palette><id>duvev_green</id><displayname>Again</displayname></palette></palettes>");
    WriteFile("design/global/noroot.xml", "<colours/>");
    Load("<palettes>palettes.xml</palettes><palettes>noroot.xml</palettes>");
    const KyPaletteData* green = m_library.FindPalette("duvev_green");
    ASSERT_NE(green, nullptr);
    // The text has no group, which gives duvev; the red palette below has an empty group element
    // and keeps an empty group.
    EXPECT_STREQ(green->group.CStr(), "duvev");
    // Without a palette element the id itself is used.
    EXPECT_STREQ(green->palette.CStr(), "duvev_green");
    EXPECT_TRUE(green->newprofile);
    const KyPaletteData* red = m_library.FindPalette("red");
    EXPECT_TRUE(red->group.IsEmpty());
    EXPECT_STREQ(red->palette.CStr(), "red_res");
    EXPECT_FALSE(red->newprofile);
    EXPECT_EQ(red->sort, -3);
    EXPECT_EQ(m_library.FindPalette("blue"), nullptr);
    EXPECT_TRUE(HasError("Failed to find tag displayname"));
    EXPECT_TRUE(HasError("failed to parse palette data in file 'palettes.xml'"));
    EXPECT_TRUE(HasError("Error palette id 'duvev_green' already exists."));
    // A palettes file with the wrong root is only a warning, whereas a weapon file with the wrong
    // root is an error.
    EXPECT_TRUE(HasWarning("failed to find 'palettes' section"));
    ASSERT_EQ(m_library.GetAlienPaletteNames().size(), 1u);
    // Unlike hats.xml, a palettes file is not entered for verification.
    EXPECT_FALSE(Registered("palettes.xml"));
}

// The first trigger for a weapon tag is kept. Tags are compared by hash, so FIRE collides with
// fire and is refused.
TEST_F(KyArmoryTest, EntityNamesAndHazardDeathTriggers)
{
    Load("<addentity>crate</addentity><addentity/><addentity>barrel</addentity>"
         "<hazarddeathtrigger><weapontag>fire</weapontag><deathtrigger>burnt</deathtrigger></hazarddeathtrigger>"
         "<hazarddeathtrigger><weapontag>acid</weapontag><deathtrigger/></hazarddeathtrigger>"
         "<hazarddeathtrigger><weapontag>saw</weapontag></hazarddeathtrigger>"
         "<hazarddeathtrigger><deathtrigger>cut</deathtrigger></hazarddeathtrigger>"
         "<hazarddeathtrigger><weapontag>FIRE</weapontag><deathtrigger>other</deathtrigger></hazarddeathtrigger>");
    ASSERT_EQ(m_library.GetEntityNames().size(), 2u);
    EXPECT_STREQ(m_library.GetEntityNames()[1].CStr(), "barrel");
    EXPECT_STREQ(m_library.FindHazardDeathTrigger("fire"), "burnt");
    // An empty trigger is treated as a missing one: acid and saw get the same kind of message, and
    // nothing is stored for acid.
    EXPECT_EQ(m_library.FindHazardDeathTrigger("acid"), nullptr);
    EXPECT_TRUE(HasError("Failed to parse HazardDeathTrigger 'deathtrigger' for weapon 'acid'"));
    EXPECT_TRUE(HasError("Failed to parse HazardDeathTrigger 'deathtrigger' for weapon 'saw'"));
    EXPECT_TRUE(HasError("Failed to parse HazardDeathTrigger 'weapontag'"));
    EXPECT_TRUE(HasError("Error hazard death trigger id 'FIRE' already registered 'burnt'"));
    // One error each for acid, saw, the missing weapon tag and FIRE. The empty addentity therefore
    // adds none.
    EXPECT_EQ(ErrorCount(), 4);
}

// Lockbox items can be checked only against guns already loaded, so rifle is accepted although it
// stands before its gun in the index.
TEST_F(KyArmoryTest, LockboxItemsNameGunsOfTheArmoryAndTheOthersAreReported)
{
    Weapon("pistol.xml", "<gun><id>pistol</id></gun>");
    Weapon("rifle.xml", "<gun><id>rifle</id></gun>");
    Load("<lockboxitem>rifle</lockboxitem><lockboxitem>cannon</lockboxitem><lockboxitem/>"
         "<gun>pistol.xml</gun><gun>rifle.xml</gun><lockboxitem>pistol</lockboxitem>");
    const std::vector<uint32_t> expected = {KyHash::Compute("rifle"), KyHash::Compute("pistol")};
    EXPECT_EQ(m_library.GetLockboxItemIds(), expected) << "in file order, once the guns are read";
    EXPECT_TRUE(HasError("Lockbox item 'cannon' names no gun of the armory"));
    // Only cannon is reported; the empty lockboxitem is ignored.
    EXPECT_EQ(ErrorCount(), 1);
    // Without the guns' section there is nothing to name.
    KyArmoryLibrary other;
    KyArmorySerializer serializer;
    serializer.Load(kArmoryPath, &m_resources, &other, kArmoryAll & ~kArmoryGuns);
    EXPECT_TRUE(other.GetLockboxItemIds().empty());
}

// An override file replaces the one before it. Hats it no longer names go back to the value from
// the hats file.
TEST_F(KyArmoryTest, HatsOverrideAppliesOnlyTheLatestFile)
{
    WriteFile("design/global/hats.xml",
              "<hats><hat><id>1</id><frame>1</frame><name>a</name></hat>"
              "<hat><id>2</id><frame>1</frame><name>b</name><awardable>0</awardable></hat></hats>");
    Load("<hats>hats.xml</hats>");
    const char* path = "design\\global\\hats_override.xml";
    WriteFile("design/global/hats_override.xml",
              "<hats_override><hat><id>1</id><awardable>0</awardable></hat>"
              "<hat><id>2</id><awardable>yes</awardable></hat>"
              "<hat><awardable>1</awardable></hat><hat><id>0</id><awardable>1</awardable></hat>"
              "<hat><id>9</id><awardable>1</awardable></hat></hats_override>");
    // Single bad entries do not make the load fail. The entry without an id and the one for the
    // unknown hat 9 are reported, and the result is still true.
    EXPECT_TRUE(KyHatDataSerializer::LoadHatsOverride(&m_resources, path, &m_library));
    EXPECT_FALSE(m_library.FindHat(1)->awardable);
    // Hat 2 starts as not awardable, and the text yes does not turn it on.
    EXPECT_FALSE(m_library.FindHat(2)->awardable);
    EXPECT_TRUE(HasError("Failed to find tag id"));
    EXPECT_TRUE(HasError("Failed to set hat '9' awardable. Hat does not exist."));
    EXPECT_FALSE(Registered("hats_override.xml"));

    WriteFile("design/global/hats_override.xml", "<hats_override><hat><id>2</id><awardable>1</awardable></hat></hats_override>");
    EXPECT_TRUE(KyHatDataSerializer::LoadHatsOverride(&m_resources, path, &m_library));
    // The second file names only hat 2, so the override of hat 1 is undone before the new values
    // are applied.
    EXPECT_TRUE(m_library.FindHat(1)->awardable);
    EXPECT_TRUE(m_library.FindHat(2)->awardable);
    m_library.ClearHatAwardableOverrides();
    // Clearing brings back the 0 of the hats file, not the value from the first override file.
    EXPECT_FALSE(m_library.FindHat(2)->awardable);

    // A truncated file, a wrong root and a missing manager each give false, unlike the bad entries
    // above.
    WriteFile("design/global/hats_override.xml", "<hats_override><hat>");
    EXPECT_FALSE(KyHatDataSerializer::LoadHatsOverride(&m_resources, path, &m_library));
    EXPECT_TRUE(HasError("failed to parse file 'design\\global\\hats_override.xml'"));
    WriteFile("design/global/hats_override.xml", "<hats/>");
    EXPECT_FALSE(KyHatDataSerializer::LoadHatsOverride(&m_resources, path, &m_library));
    EXPECT_TRUE(HasError("failed to find 'hats_override' section"));
    EXPECT_FALSE(KyHatDataSerializer::LoadHatsOverride(nullptr, path, &m_library));
}

// Guns go, but palettes, triggers and entity names outlive a Clear.
TEST_F(KyArmoryTest, ClearKeepsPalettesTriggersAndEntityNames)
{
    WriteFile("design/global/palettes.xml",
              "<palettes><palette><id>duvev_a</id><displayname>A</displayname></palette></palettes>");
    Weapon("a.xml", "<gun><id>a</id></gun>");
    Load("<gun>a.xml</gun><palettes>palettes.xml</palettes><addentity>crate</addentity>"
         "<hazarddeathtrigger><weapontag>fire</weapontag><deathtrigger>burnt</deathtrigger></hazarddeathtrigger>");
    m_library.Clear();
    EXPECT_EQ(m_library.GetGunCount(), 0u);
    // The list of names is emptied although the palette itself can still be found, so after a
    // Clear the two no longer agree.
    EXPECT_TRUE(m_library.GetAlienPaletteNames().empty());
    EXPECT_NE(m_library.FindPalette("duvev_a"), nullptr);
    EXPECT_STREQ(m_library.FindHazardDeathTrigger("fire"), "burnt");
    EXPECT_EQ(m_library.GetEntityNames().size(), 1u);
}
}  // namespace
