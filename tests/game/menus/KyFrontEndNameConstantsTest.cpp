// The front end's fixed names and tables: the names the menus compare and
// send hash as the run time hashes them, in any letter case; the contiguous
// plane's screen table; the items' type records.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <iterator>
#include <string>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/ui/KyMenuItem.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyContiguousMenu.h"
#include "game/menus/KyContiguousMenuDefs.h"
#include "game/menus/KyCreditsMenuItemDefs.h"
#include "game/menus/KyEmptyMenu.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyInviteStatusMenuItem.h"
#include "game/menus/KyLeaderboardMenuItem.h"
#include "game/menus/KyLevelSetupMenus.h"

namespace
{
// Returns a lower-case copy and leaves the caller's text alone. The text must not be null, since
// std::string is built straight from it.
std::string Lower(const char* text)
{
    std::string out(text);
    // Each character goes through unsigned char because std::tolower is undefined for negative
    // values, which a plain char can hold.
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
}  // namespace

TEST(KyFrontEndNameConstantsTest, TheMenusActionNamesHashAsTheRunTimeDoesInAnyCase)
{
    const struct
    {
        uint32_t constant;
        const char* name;
    } kNames[] = {
        {KyInputActionNames::kMenuSelect, "MenuSelect"},
        {KyInputActionNames::kMenuBack, "MenuBack"},
        {KyInputActionNames::kMenuHoldBack, "MenuHoldBack"},
    };
    for (const auto& entry : kNames)
    {
        SCOPED_TRACE(entry.name);
        // Built from a run-time string, not the compile-time literal.
        const std::string name(entry.name);
        // The first check ties the constant to the spelling in the table, the second to its
        // lower-case form: "MenuBack" and "menuback" must both give kMenuBack. A hash that minded
        // the case would fail the second.
        EXPECT_EQ(entry.constant, uint32_t(KyHash::Compute(name.c_str())));
        EXPECT_EQ(entry.constant, uint32_t(KyHash::Compute(Lower(entry.name).c_str())));
    }
    // Guards the loop above, which a hash giving one value for all names would also pass.
    EXPECT_NE(uint32_t(KyHash::Compute("MenuSelect")), uint32_t(KyHash::Compute("MenuBack")));
}

TEST(KyFrontEndNameConstantsTest, TheScreenTableHasSevenScreensUnderTheirRegisteredNames)
{
    // The order counts as well as the content, since a screen's index is its row: MainMenu must be
    // 2 and PlayerStagingMenu 4.
    const struct
    {
        const char* name;
        float x;
        float y;
        bool hidesLoading;
    } kRows[] = {
        {"NodeMapMenu", 2560.0f, 720.0f, false},        {"PlayerSetupMenu", 2560.0f, 0.0f, true},
        {"MainMenu", 0.0f, 0.0f, true},                 {"InitialInteractiveMenu", -720.0f, 0.0f, true},
        {"PlayerStagingMenu", 1280.0f, 0.0f, true},     {"LockboxLevelMenu", 2560.01f, 720.0f, true},
        {"EmptyContiguous", 1280.01f, 0.0f, false},
    };
    // Stops the test if the size differs, because the loop below and kRows both rely on seven
    // rows.
    ASSERT_EQ(KyContiguousMenuDefs::kMenuLocationCount, 7);
    for (int32_t i = 0; i < 7; ++i)
    {
        const KyContiguousMenuDefs::MenuLocation* row = KyContiguousMenuDefs::GetMenuLocation(i);
        ASSERT_NE(row, nullptr);
        SCOPED_TRACE(row->m_name);
        EXPECT_STREQ(row->m_name, kRows[i].name);
        EXPECT_EQ(row->m_x, kRows[i].x);
        EXPECT_EQ(row->m_y, kRows[i].y);
        EXPECT_EQ(row->m_hidesLoadingScreen != 0, kRows[i].hidesLoading);
        // Looking up by name must undo looking up by index, so a name that stood twice in the
        // table would fail here for one of its rows.
        EXPECT_EQ(KyContiguousMenuDefs::FindMenuLocation(kRows[i].name), i);
        // The very text the menu registers under.
        bool registered = false;
        for (int32_t m = 0; m < KyGameMenuUtils::kGameMenuCount; ++m)
            registered = registered || KyGameMenuUtils::GetMenuRow(m).m_name == row->m_name;
        EXPECT_TRUE(registered);
    }
    // Off the grid by a hundredth of a pixel, not rounded to it.
    uint32_t bits5 = 0, bits6 = 0;
    // Copies the bytes out, since reading a float through an integer pointer is undefined.
    std::memcpy(&bits5, &KyContiguousMenuDefs::kMenuLocations[5].m_x, 4);
    std::memcpy(&bits6, &KyContiguousMenuDefs::kMenuLocations[6].m_x, 4);
    // Neighbouring floats near 2560 lie 1/4096 apart, so 0x29 = 41 steps above 0x45200000 is about
    // 0.01. Near 1280 they lie 1/8192 apart, and 0x52 = 82 steps give the same offset.
    EXPECT_EQ(bits5, 0x45200029u);
    EXPECT_EQ(bits6, 0x44A00052u);
    // Indices just outside both ends give null, and an unknown or null name gives -1, so callers
    // have to check before using the result.
    EXPECT_EQ(KyContiguousMenuDefs::GetMenuLocation(7), nullptr);
    EXPECT_EQ(KyContiguousMenuDefs::GetMenuLocation(-1), nullptr);
    EXPECT_EQ(KyContiguousMenuDefs::FindMenuLocation("OptionsMenu"), -1);
    EXPECT_EQ(KyContiguousMenuDefs::FindMenuLocation(nullptr), -1);
}

TEST(KyFrontEndNameConstantsTest, TheContiguousSceneKnowsWhichScreenItShows)
{
    KyMenuManager* menus = KyMenuManager::GetInstance();
    auto* scene = new KyContiguousMenu(nullptr, nullptr, nullptr, menus);
    // Each menu the scene is sent to below is registered first, the plane's screens straight from
    // the table's own names.
    ASSERT_TRUE(menus->RegisterMenu("RootMenu", new KyEmptyMenu(nullptr, nullptr), 0));
    ASSERT_TRUE(menus->RegisterMenu("ContiguousMenu", scene, 0));
    for (const KyContiguousMenuDefs::MenuLocation& row : KyContiguousMenuDefs::kMenuLocations)
        ASSERT_TRUE(menus->RegisterMenu(row.m_name, new KyEmptyMenu(nullptr, nullptr), 0));
    // Registered like the others but absent from the table, which is what the last check needs.
    ASSERT_TRUE(menus->RegisterMenu("SynopsisMenu", new KyEmptyMenu(nullptr, nullptr), 0));
    EXPECT_EQ(scene->GetCurrentScreenIndex(), -1);
    scene->QueueTransition("PlayerStagingMenu");
    // Ticks of zero seconds let the queued transition be carried out without time passing; the
    // scene then reports 4, the row of PlayerStagingMenu.
    for (int i = 0; i < 3; ++i)
        menus->Tick(0.0f);
    EXPECT_EQ(scene->GetCurrentScreenIndex(), 4);
    menus->PushMenu("SynopsisMenu");
    // Asks for the screen already shown while another menu has been pushed; the index must stay 4.
    scene->TransitionToScreen("PlayerStagingMenu");
    EXPECT_EQ(scene->GetCurrentScreenIndex(), 4);
    // The menu exists, so the -1 comes from its missing row in the table and not from an unknown
    // name.
    scene->TransitionToScreen("SynopsisMenu");
    EXPECT_EQ(scene->GetCurrentScreenIndex(), -1) << "not one of the plane's screens";
    // The manager is shared by the whole process, so it is taken down here to keep these
    // registrations out of later tests.
    KyMenuManager::DestroyInstance();
}

TEST(KyFrontEndNameConstantsTest, TheItemsTypeRecordsNameTheirClassUnderTheMenuItem)
{
    // Parents are compared by address: both records must point at the one record KyMenuItem hands
    // out, and a second record of the same name would not do.
    for (const KyTypeRecord* record : {KyInviteStatusMenuItem::GetStaticType(), KyLeaderboardMenuItem::GetStaticType()})
    {
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->GetParent(), KyMenuItem::GetStaticType()) << record->GetName();
    }
    EXPECT_STREQ(KyInviteStatusMenuItem::GetStaticType()->GetName(), "KyInviteStatusMenuItem");
    EXPECT_STREQ(KyLeaderboardMenuItem::GetStaticType()->GetName(), "KyLeaderboardMenuItem");
}

// Fourteen sections: the project's own with three columns, then thirteen of
// one column each under their headings in order; column slots past a
// section's count are empty, and every heading and column text is closed.
TEST(KyFrontEndNameConstantsTest, TheCreditsHaveFourteenSectionsWithTheirColumns)
{
    using KyCreditsMenuItemDefs::kSections;
    // The constant and the array's real length are checked apart, as loops bounded by the constant
    // would otherwise miss sections or run past the end.
    ASSERT_EQ(KyCreditsMenuItemDefs::kSectionCount, 14);
    ASSERT_EQ(std::size(kSections), 14u);
    const char* const kHeadings[] = {"^c1moderators^c0",     "^c1interns^c0",          "^c1cinematics^c0",
                                     "^c1ui^c0",             "^c1music^c0",            "^c1additional music^c0",
                                     "^c1sound^c0",          "^c1voices^c0",           "^c1additional qa^c0",
                                     "^c1additional video^c0", "^c1localization by^c0", "^c1extra special thanks^c0",
                                     "^c1special thanks^c0"};
    for (int32_t i = 0; i < 14; ++i)
    {
        SCOPED_TRACE(i);
        const KyCreditsMenuItemDefs::Section& section = kSections[i];
        EXPECT_EQ(section.m_columnCount, i == 0 ? 3 : 1);
        ASSERT_NE(section.m_heading, nullptr);
        const std::string heading(section.m_heading);
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // test for a prefix.
        EXPECT_EQ(heading.rfind("^c1", 0), 0u) << heading;
        EXPECT_EQ(heading.substr(heading.size() - 3), "^c0") << heading;
        // The first section's heading is checked for its marks but not its words. The list
        // therefore starts at section 1, which is compared with entry 0.
        if (i > 0)
        {
            EXPECT_EQ(heading, kHeadings[i - 1]);
        }
        for (int32_t c = 0; c < 3; ++c)
        {
            if (c >= section.m_columnCount)
            {
                EXPECT_EQ(section.m_columns[c], nullptr) << c;
                continue;
            }
            ASSERT_NE(section.m_columns[c], nullptr) << c;
            const std::string column(section.m_columns[c]);
            // Must stop the test on an empty text, because back() on an empty string is undefined.
            ASSERT_FALSE(column.empty()) << c;
            EXPECT_EQ(column.back(), '\n') << "every line ends with a line feed: " << c;
        }
    }
}
