/*
 * Checks KyArmoryLibrary on its own, with records built in code and no files. The fixture connects
 * the library to an id registry, and its log object lets the tests read the error lines. Records
 * go in through the Add methods and come back by exact text, by hash, as sorted lists or as sets.
 * Ids that differ only in case have the same hash, which decides both which records are refused
 * and what a text lookup copies.
 */
#include "game/data/KyArmoryLibrary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/profile/KyProfileTestSupport.h"

namespace
{
class KyArmoryLibraryTest : public ::testing::Test
{
protected:
    static KyGunData Gun(const char* id, uint32_t frame = 0, bool waterfall = false)
    {
        KyGunData gun;
        gun.id = id;
        gun.weapondisplay.frame = frame;
        gun.waterfall = waterfall;
        return gun;
    }
    // The frame is set to id + 100 so that a test can tell whether a call returned the id or the
    // frame: hat 2 has frame 102.
    static KyHatData Hat(uint32_t id, bool locked, bool awardable = true)
    {
        KyHatData hat;
        hat.id = id;
        hat.frame = id + 100;
        hat.locked = locked;
        hat.awardable = awardable;
        hat.name = "hat";
        return hat;
    }
    static KyPaletteData Palette(const char* id, bool waterfall = false)
    {
        KyPaletteData palette;
        palette.id = id;
        palette.displayname = id;
        palette.waterfall = waterfall;
        return palette;
    }
    // Turns the fixed strings into std::string, so that a whole list can be compared, order
    // included, in one check.
    static std::vector<std::string> Texts(const KyArmoryLibrary::IdList& ids)
    {
        std::vector<std::string> out;
        for (const KyStringFixed<64>& id : ids)
            out.emplace_back(id.CStr());
        return out;
    }

    // The library holds the address of m_registry, so the registry must be declared before it:
    // members are built in this order and destroyed in reverse.
    KyProfileTestLog m_log;
    KyGameSessionIdRegistry m_registry;
    KyArmoryLibrary m_library{&m_registry};
};

// Ids are one byte long and counted separately for guns and grenades, so frag gets 1 although a
// gun already has 1.
TEST_F(KyArmoryLibraryTest, GunsAndGrenadesTakeOneByteIdsAndRefuseEqualHashes)
{
    KyGunData pistol = Gun("pistol");
    pistol.name = "first";
    m_library.AddGunData(pistol);
    KyGunData shouting = Gun("PISTOL");
    shouting.name = "second";
    m_library.AddGunData(shouting);
    m_library.AddGunData(Gun("rifle"));
    // A gun without an id is not stored either; the counts below stay at 2.
    m_library.AddGunData(Gun(""));
    KyGrenadeData frag;
    frag.id = "frag";
    m_library.AddGrenadeData(frag);

    EXPECT_EQ(m_registry.GetU8IdFromString(KyArmoryLibrary::kGunIdCategory, "pistol"), 1);
    // The refused gun takes no id: the next gun gets 2, not 3.
    EXPECT_EQ(m_registry.GetU8IdFromString(KyArmoryLibrary::kGunIdCategory, "rifle"), 2);
    EXPECT_EQ(m_registry.GetCount(KyArmoryLibrary::kGunIdCategory), 2u);
    EXPECT_EQ(m_registry.GetU8IdFromString(KyArmoryLibrary::kGrenadeIdCategory, "frag"), 1);
    EXPECT_EQ(m_library.GetGunCount(), 2u);
    EXPECT_STREQ(m_library.FindGun("pistol")->name.CStr(), "first");
    // The message names the refused id first and the stored one second. Function name and level
    // are part of the check.
    bool logged = false;
    for (const auto& line : m_log.lines)
        logged |= line.text == "Error gun id 'PISTOL' found here 'pistol'" &&
                  line.function == "KyArmoryLibrary::AddGunData" && line.level == kLogError;
    EXPECT_TRUE(logged);
}

// The text lookups find a record by hash, copy it, and only then compare the text. A false result
// therefore does not mean that the output is unchanged.
TEST_F(KyArmoryLibraryTest, TextLookupsCopyByHashButAnswerOnlyForTheExactId)
{
    KyGunData pistol = Gun("pistol");
    pistol.name = "first";
    m_library.AddGunData(pistol);
    m_library.AddPaletteData(Palette("Green/Dark"));

    KyGunData out;
    EXPECT_TRUE(m_library.GetGunData(KyStringFixed<64>("pistol"), out));
    EXPECT_STREQ(out.name.CStr(), "first");
    // Emptied so that the name seen after the next call can only come from that call.
    out = KyGunData();
    EXPECT_FALSE(m_library.GetGunData(KyStringFixed<64>("PISTOL"), out));
    EXPECT_STREQ(out.name.CStr(), "first");  // copied all the same
    out = KyGunData();
    out.name = "mine";
    EXPECT_FALSE(m_library.GetGunData(KyStringFixed<64>("rifle"), out));
    EXPECT_STREQ(out.name.CStr(), "mine");  // untouched
    // A lookup by hash has no text to compare, so the spelling in capitals succeeds here.
    EXPECT_TRUE(m_library.GetGunData(KyHash::Compute("PISTOL"), out));
    // The hash lookups read the record in place.
    EXPECT_EQ(m_library.FindGunByHash(KyHash::Compute("PISTOL")), m_library.FindGun("pistol"));
    EXPECT_EQ(m_library.FindGunByHash(KyHash::Compute("rifle")), nullptr);
    EXPECT_EQ(m_library.FindGrenadeByHash(KyHash::Compute("pistol")), nullptr);

    KyPaletteData palette;
    // The hash treats both kinds of slash alike as well as upper and lower case, so this finds
    // Green/Dark and copies it, but the answer is false.
    EXPECT_FALSE(m_library.GetPaletteData(KyStringFixed<64>("green\\dark"), palette));
    EXPECT_STREQ(palette.id.CStr(), "Green/Dark");
    EXPECT_TRUE(m_library.GetPaletteData(KyHash::Compute("green/dark"), palette));

    KyHatData hat;
    m_library.AddHatData(Hat(7, false));
    EXPECT_TRUE(m_library.GetHatData(7, hat));
    EXPECT_EQ(hat.frame, 107u);
    EXPECT_FALSE(m_library.GetHatData(8, hat));
}

TEST_F(KyArmoryLibraryTest, IdListsAreFilteredAndSortedByText)
{
    // Starts with an entry to show that a search without results empties the list instead of
    // leaving it alone.
    KyArmoryLibrary::IdList ids{KyStringFixed<64>("stale")};
    EXPECT_FALSE(m_library.GetGunIds(ids, KyStringFixed<64>()));
    EXPECT_TRUE(ids.empty());

    for (const char* id : {"duvev_b", "zapper", "duvev_a", "Duvev_c", "a_duvev"})
        m_library.AddGunData(Gun(id));
    EXPECT_TRUE(m_library.GetGunIds(ids, KyStringFixed<64>("duvev")));
    // The filter matches anywhere in the id, hence a_duvev, but it is case-sensitive, so Duvev_c
    // is missing.
    EXPECT_EQ(Texts(ids), (std::vector<std::string>{"a_duvev", "duvev_a", "duvev_b"}));
    EXPECT_TRUE(m_library.GetGunIds(ids, KyStringFixed<64>()));
    // An empty filter lets everything through. Sorting goes by character code, which puts the
    // capital D before the small a.
    EXPECT_EQ(Texts(ids), (std::vector<std::string>{"Duvev_c", "a_duvev", "duvev_a", "duvev_b", "zapper"}));
    EXPECT_FALSE(m_library.GetGunIds(ids, KyStringFixed<64>("nothing")));
    EXPECT_TRUE(ids.empty());
}

// Hat sets cover a limited range of ids, and overrides of awardable must be reversible however
// often a hat is overridden.
TEST_F(KyArmoryLibraryTest, HatSetsAndAwardableOverrides)
{
    m_library.AddHatData(Hat(3, false));
    m_library.AddHatData(Hat(4, true, false));
    m_library.AddHatData(Hat(600, false));
    // The refused duplicate is locked, yet hat 3 must stay in the unlocked set, which is checked
    // next.
    m_library.AddHatData(Hat(3, true));
    EXPECT_EQ(m_log.Texts().back(), "Error hat id '3' already exists.");

    const KyArmoryLibrary::HatSet& unlocked = m_library.GetDefaultUnlockedHats();
    EXPECT_TRUE(unlocked.Test(3));
    EXPECT_FALSE(unlocked.Test(4));
    EXPECT_EQ(unlocked.CountSetBits(), 1);
    KyArmoryLibrary::HatSet all;
    EXPECT_TRUE(m_library.GetAllHatIds(all));
    EXPECT_EQ(all.CountSetBits(), 2);
    KyHatData big;
    EXPECT_TRUE(m_library.GetHatData(600, big));  // stored, but in no set

    // Overrides stack; clearing gives back the value of the armory file.
    m_library.OverrideHatAwardable(3, false);
    m_library.OverrideHatAwardable(3, true);
    m_library.OverrideHatAwardable(4, true);
    m_library.OverrideHatAwardable(4, true);
    EXPECT_TRUE(m_library.FindHat(3)->awardable);
    EXPECT_TRUE(m_library.FindHat(4)->awardable);
    m_library.OverrideHatAwardable(9, true);
    EXPECT_EQ(m_log.Texts().back(), "Failed to set hat '9' awardable. Hat does not exist.");
    m_library.ClearHatAwardableOverrides();
    EXPECT_TRUE(m_library.FindHat(3)->awardable);
    EXPECT_FALSE(m_library.FindHat(4)->awardable);
    // A second round after clearing shows that nothing from the first round is still remembered.
    m_library.OverrideHatAwardable(3, false);
    m_library.ClearHatAwardableOverrides();
    EXPECT_TRUE(m_library.FindHat(3)->awardable);
}

TEST_F(KyArmoryLibraryTest, AlienPalettesWaterfallAndClear)
{
    m_library.AddPaletteData(Palette("duvev_green", true));
    m_library.AddPaletteData(Palette("duvev_green"));
    m_library.AddPaletteData(Palette("DUVEV_red", true));
    m_library.AddPaletteData(Palette("blue", true));
    // This is still the last line in the log, so adding DUVEV_red and blue reported nothing.
    EXPECT_EQ(m_log.Texts().back(), "Error palette id 'duvev_green' already exists.");
    // Only ids beginning with duvev in small letters enter this list, and the refused duplicate
    // does not enter it twice.
    ASSERT_EQ(m_library.GetDuvevPaletteHashes().size(), 1u);
    EXPECT_EQ(m_library.GetDuvevPaletteHashes()[0], KyHash::Compute("duvev_green"));
    EXPECT_EQ(m_library.GetPaletteCount(), 3u);

    m_library.AddGunData(Gun("duvev_gun", 5, true));
    m_library.AddGunData(Gun("plain", 6, true));
    m_library.AddGunData(Gun("duvev_hidden", 7, false));
    KyHatData hat = Hat(2, false);
    hat.waterfall = true;
    m_library.AddHatData(hat);
    m_library.AddHatData(Hat(1, false));
    // The 99s must be gone afterwards: the call replaces the contents and does not append.
    std::vector<uint32_t> hats{99}, guns{99}, palettes{99};
    m_library.GetWaterfallIds(hats, guns, palettes);
    // Hats need only the waterfall flag, and their frame is returned. Guns also need a duvev id,
    // which leaves out plain, and give their display frame. Palettes are returned as hashes and
    // only if they are in the duvev list.
    EXPECT_EQ(hats, std::vector<uint32_t>{102});
    EXPECT_EQ(guns, std::vector<uint32_t>{5});
    EXPECT_EQ(palettes, std::vector<uint32_t>{KyHash::Compute("duvev_green")});

    m_library.AddHazardDeathTrigger("fire", "burnt");
    m_library.Clear();
    EXPECT_EQ(m_library.GetGunCount(), 0u);
    EXPECT_EQ(m_library.GetHatCount(), 0u);
    EXPECT_FALSE(m_library.GetDefaultUnlockedHats().Any());
    EXPECT_TRUE(m_library.GetDuvevPaletteHashes().empty());
    // Clear removes the guns, the hats and the sets and lists derived from records, but the
    // palette records and the hazard triggers stay.
    EXPECT_EQ(m_library.GetPaletteCount(), 3u);
    KyStringFixed<64> trigger;
    EXPECT_TRUE(m_library.GetHazardDeathTrigger(KyHash::Compute("FIRE"), trigger));
    EXPECT_STREQ(trigger.CStr(), "burnt");
}

// SetLoading returns the value it replaces, so a caller can see who was first to change it. A new
// library counts as loading until it is told otherwise.
TEST_F(KyArmoryLibraryTest, LoadingFlagStartsSetAndExchanges)
{
    EXPECT_EQ(m_library.IsLoading(), 1);
    EXPECT_EQ(m_library.SetLoading(0), 1);
    EXPECT_EQ(m_library.IsLoading(), 0);
    EXPECT_EQ(m_library.SetLoading(1), 0);
}
}  // namespace
