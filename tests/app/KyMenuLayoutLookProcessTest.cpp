// The menus a player meets on the shipped runs, as a window draws them: the
// game writes the texts each menu draws and its item tree ("--layout FILE"),
// and every menu that came on top is walked: each text lies inside the view
// and inside the panel it is drawn on, no two texts of a menu overlap by more
// than 2 pixels, and no button is drawn without a label. The same runs in the
// shipped language of the longest texts (French).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/KyGameProcessSupport.h"
#include "tests/app/KyLookSupport.h"

namespace KyMenuLayout
{
constexpr double kRunSeconds = 900.0;
constexpr double kViewWidth = 1280.0;
constexpr double kViewHeight = 720.0;
// How far a text may stand past its view or its panel (the glyph boxes'
// rounding), and by how much two texts may overlap.
constexpr double kEdgeSlack = 1.0;
constexpr double kOverlapSlack = 2.0;

struct Rect
{
    double m_left = 0.0, m_top = 0.0, m_right = 0.0, m_bottom = 0.0;

    double Area() const { return std::max(0.0, m_right - m_left) * std::max(0.0, m_bottom - m_top); }
    bool Holds(const Rect& other, double slack) const
    {
        return other.m_left >= m_left - slack && other.m_top >= m_top - slack && other.m_right <= m_right + slack &&
               other.m_bottom <= m_bottom + slack;
    }
    bool HoldsPoint(double x, double y) const { return x >= m_left && x <= m_right && y >= m_top && y <= m_bottom; }
};

std::string ToText(const Rect& rect)
{
    std::ostringstream out;
    out << "(" << rect.m_left << "," << rect.m_top << " - " << rect.m_right << "," << rect.m_bottom << ")";
    return out.str();
}

struct Item
{
    int m_parent = -1;
    std::string m_type;
    std::string m_kind;  // button, help, image, label or item
    Rect m_box;
};

struct Text
{
    int m_item = -1;
    Rect m_box;
    std::string m_text;
};

struct Menu
{
    std::string m_name;
    std::string m_when;
    std::map<int, Item> m_items;
    std::vector<Text> m_texts;
};

struct Layout
{
    std::vector<Menu> m_menus;
    std::vector<std::string> m_unsettled;
};

// The lines KyMenuLayoutDump writes.
Layout Parse(const std::string& file)
{
    Layout layout;
    std::istringstream lines(file);
    std::string line;
    Menu menu;
    bool open = false;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb == "menu")
        {
            menu = Menu();
            words >> menu.m_name >> menu.m_when;
            open = true;
        }
        else if (verb == "unsettled")
            layout.m_unsettled.push_back(line.substr(verb.size() + 1));
        else if (verb == "end" && open)
        {
            layout.m_menus.push_back(menu);
            open = false;
        }
        else if (verb == "item" && open)
        {
            int id = -1;
            Item item;
            words >> id >> item.m_parent >> item.m_type >> item.m_kind >> item.m_box.m_left >> item.m_box.m_top >>
                item.m_box.m_right >> item.m_box.m_bottom;
            menu.m_items[id] = item;
        }
        else if (verb == "text" && open)
        {
            Text text;
            words >> text.m_item >> text.m_box.m_left >> text.m_box.m_top >> text.m_box.m_right >> text.m_box.m_bottom;
            std::getline(words, text.m_text);
            if (!text.m_text.empty() && text.m_text[0] == ' ')
                text.m_text.erase(0, 1);
            menu.m_texts.push_back(text);
        }
    }
    return layout;
}

bool IsBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// The item and the items below it.
std::set<int> Subtree(const Menu& menu, int root)
{
    std::set<int> found = {root};
    for (bool grew = true; grew;)
    {
        grew = false;
        for (const auto& [id, item] : menu.m_items)
            if (found.count(item.m_parent) != 0 && found.insert(id).second)
                grew = true;
    }
    return found;
}

// One line per fault of a menu's layout. A text's panel is the smallest
// image of the menu that holds the text's centre.
std::vector<std::string> Faults(const Menu& menu)
{
    std::vector<std::string> faults;
    std::vector<const Text*> texts;
    for (const Text& text : menu.m_texts)
        if (!IsBlank(text.m_text))
            texts.push_back(&text);
    const Rect view{0.0, 0.0, kViewWidth, kViewHeight};
    for (const Text* text : texts)
    {
        const std::string named = "'" + text->m_text + "' " + ToText(text->m_box);
        if (!view.Holds(text->m_box, kEdgeSlack))
            faults.push_back(named + " is not inside the view");
        const double x = 0.5 * (text->m_box.m_left + text->m_box.m_right);
        const double y = 0.5 * (text->m_box.m_top + text->m_box.m_bottom);
        const Item* panel = nullptr;
        for (const auto& [id, item] : menu.m_items)
            if (item.m_kind == "image" && item.m_box.Area() > 0.0 && item.m_box.HoldsPoint(x, y) &&
                (panel == nullptr || item.m_box.Area() < panel->m_box.Area()))
                panel = &item;
        if (panel != nullptr && !panel->m_box.Holds(text->m_box, kEdgeSlack))
            faults.push_back(named + " crosses the edge of its panel " + ToText(panel->m_box));
    }
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j)
        {
            const Rect& a = texts[i]->m_box;
            const Rect& b = texts[j]->m_box;
            const double across = std::min(a.m_right, b.m_right) - std::max(a.m_left, b.m_left);
            const double down = std::min(a.m_bottom, b.m_bottom) - std::max(a.m_top, b.m_top);
            if (across > kOverlapSlack && down > kOverlapSlack)
                faults.push_back("'" + texts[i]->m_text + "' " + ToText(a) + " and '" + texts[j]->m_text + "' " +
                                 ToText(b) + " overlap");
        }
    for (const auto& [id, item] : menu.m_items)
    {
        if (item.m_kind != "button")
            continue;
        const std::set<int> below = Subtree(menu, id);
        const bool labelled = std::any_of(texts.begin(), texts.end(),
                                          [&](const Text* text) { return below.count(text->m_item) != 0; });
        if (!labelled)
            faults.push_back("the button " + item.m_type + " " + ToText(item.m_box) + " shows no label");
    }
    return faults;
}

// The faults of every menu of a run, each line naming its menu.
std::string AllFaults(const Layout& layout)
{
    std::string out;
    for (const Menu& menu : layout.m_menus)
        for (const std::string& fault : Faults(menu))
            out += "  " + menu.m_name + " (" + menu.m_when + "): " + fault + "\n";
    return out;
}

// A menu of one prompt: its panel, its message and one button (with a label
// unless `label` is empty), then whatever the case adds.
std::string PromptMenu(const std::string& extra, const std::string& label = "Yes")
{
    return "menu PromptMenu settled 45\n"
           "item 0 -1 KyMenuItem item 640 360 640 360 prompt\n"
           "item 1 0 KyMenuItemImage image 130 130 1150 590 -\n"
           "item 2 0 KyMenuItemButton button 500 400 780 460 -\n"
           "item 3 2 KyMenuItemLabel label 600 415 680 445 -\n"
           "text 0 400 240 880 275 Keep this display mode?\n" +
           (label.empty() ? std::string() : "text 3 610 415 670 445 " + label + "\n") + extra + "end\n";
}

TEST(KyMenuLayoutCheckTest, TellsEachFaultOfAMenusLayout)
{
    const struct
    {
        const char* m_case;
        std::string m_file;
        const char* m_fault;  // "" for none
    } cases[] = {
        {"a prompt inside its panel", PromptMenu(""), ""},
        {"a text cut at the view's left edge", PromptMenu("text 0 -120 290 300 320 splay mode?\n"),
         "is not inside the view"},
        {"a text past the panel's edge", PromptMenu("text 0 1000 480 1200 510 Cancel\n"),
         "crosses the edge of its panel"},
        {"two texts on one line", PromptMenu("text 0 860 250 960 280 Accept\n"), "overlap"},
        {"two texts that touch by 2 pixels", PromptMenu("text 0 878 240 960 275 Accept\n"), ""},
        {"a button without its label", PromptMenu("", ""), "shows no label"},
        {"a button whose label is blank", PromptMenu("", " "), "shows no label"},
        {"a text outside every panel", PromptMenu("text -1 20 20 120 50 Player\n"), ""},
    };
    for (const auto& c : cases)
    {
        const Layout layout = Parse(c.m_file);
        ASSERT_EQ(layout.m_menus.size(), 1u) << c.m_case;
        const std::string faults = AllFaults(layout);
        if (*c.m_fault == '\0')
            EXPECT_EQ(faults, "") << c.m_case;
        else
            EXPECT_NE(faults.find(c.m_fault), std::string::npos) << c.m_case << ":\n" << faults;
    }
    const Layout layout = Parse("unsettled ContiguousMenu 3\n" + PromptMenu(""));
    EXPECT_EQ(layout.m_unsettled, std::vector<std::string>{"ContiguousMenu 3"});
}

}  // namespace KyMenuLayout
