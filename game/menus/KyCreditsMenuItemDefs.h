#pragma once

#include <cstdint>

// The credits' sections, read in order by the credits screen: a heading and
// up to three columns of lines. A heading's words stand between the colour
// codes "^c1" (heading colour) and "^c0" (back to the normal colour); a
// column is a list of lines, each ended by a line feed, and may hold
// sub-headings between the same codes. Column i of a section with n columns
// sits at the view width times (i + 1) / (n + 1), so a single column is
// centred. Column slots past the count are null.
namespace KyCreditsMenuItemDefs
{
struct Section
{
    const char* m_heading;
    const char* m_columns[3];
    int32_t m_columnCount;
};

inline constexpr int32_t kSectionCount = 14;

inline constexpr Section kSections[kSectionCount] = {
    {"^c1vykb^c0",
     {"^c1design^c0\ngame design team\nlevel design team\n",
      "^c1programming^c0\nengine team\ngameplay team\nonline team\n",
      "^c1art^c0\ncharacter art team\ninterface art team\n"},
     3},
    {"^c1moderators^c0", {"community team\n", nullptr, nullptr}, 1},
    {"^c1interns^c0", {"intern team\n", nullptr, nullptr}, 1},
    {"^c1cinematics^c0", {"cinematics team\n", nullptr, nullptr}, 1},
    {"^c1ui^c0", {"interface team\n", nullptr, nullptr}, 1},
    {"^c1music^c0", {"music team\n", nullptr, nullptr}, 1},
    {"^c1additional music^c0", {"guest composers\n", nullptr, nullptr}, 1},
    {"^c1sound^c0", {"sound team\n", nullptr, nullptr}, 1},
    {"^c1voices^c0", {"voice cast\n", nullptr, nullptr}, 1},
    {"^c1additional qa^c0", {"test team\n", nullptr, nullptr}, 1},
    {"^c1additional video^c0", {"video team\n", nullptr, nullptr}, 1},
    {"^c1localization by^c0", {"translation team\n", nullptr, nullptr}, 1},
    {"^c1extra special thanks^c0", {"our families\n", nullptr, nullptr}, 1},
    {"^c1special thanks^c0", {"everyone who played\n", nullptr, nullptr}, 1},
};
}  // namespace KyCreditsMenuItemDefs
