// The menus a player meets on the shipped runs, as a window draws them: the
// game writes the texts each menu draws and its item tree ("--layout FILE"),
// and every menu that came on top is walked: each text lies inside the view
// and inside the panel it is drawn on (the image its item lies on), no two
// texts of a menu overlap by more than 2 pixels, and no button is drawn
// without a label. A look of a run's script walks the menu as it shows then:
// the player setup card's list pages, opened inside its menu, are walked
// so, each panel's list kept on its card. The same runs in French, in the shipped language of
// the longest texts drawn on these menus (Spanish: the walk of the whole run
// in each language drew the widest texts in it, ahead of German and
// Italian), in German (its long compound words) and in Russian (Cyrillic).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
// How far a text's shadow stands off it.
constexpr double kShadowOffset = 3.0;

struct Rect
{
    double m_left = 0.0, m_top = 0.0, m_right = 0.0, m_bottom = 0.0;

    double Area() const { return std::max(0.0, m_right - m_left) * std::max(0.0, m_bottom - m_top); }
    bool Holds(const Rect& other, double slack) const
    {
        return other.m_left >= m_left - slack && other.m_top >= m_top - slack && other.m_right <= m_right + slack &&
               other.m_bottom <= m_bottom + slack;
    }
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
    // What its own clips drew, and that cut to the scissors in force (empty
    // when they hid it all).
    bool m_drawn = false;
    Rect m_drawing;
    Rect m_shown;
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
    // What the menu does not draw: the level's own screens under it.
    std::vector<Text> m_under;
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
        else if (verb == "drawn" && open)
        {
            int id = -1;
            Rect drawing, shown;
            words >> id >> drawing.m_left >> drawing.m_top >> drawing.m_right >> drawing.m_bottom >> shown.m_left >>
                shown.m_top >> shown.m_right >> shown.m_bottom;
            auto at = menu.m_items.find(id);
            if (at != menu.m_items.end())
            {
                at->second.m_drawn = true;
                at->second.m_drawing = drawing;
                at->second.m_shown = shown;
            }
        }
        else if (verb == "under" && open)
        {
            Text text;
            words >> text.m_box.m_left >> text.m_box.m_top >> text.m_box.m_right >> text.m_box.m_bottom;
            std::getline(words, text.m_text);
            if (!text.m_text.empty() && text.m_text[0] == ' ')
                text.m_text.erase(0, 1);
            menu.m_under.push_back(text);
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

// The same text drawn again a few pixels off: its shadow.
bool IsShadow(const Text& a, const Text& b)
{
    return a.m_text == b.m_text && std::abs(a.m_box.m_left - b.m_box.m_left) <= kShadowOffset &&
           std::abs(a.m_box.m_top - b.m_box.m_top) <= kShadowOffset &&
           std::abs(a.m_box.m_right - b.m_box.m_right) <= kShadowOffset &&
           std::abs(a.m_box.m_bottom - b.m_box.m_bottom) <= kShadowOffset;
}

// The panel a text is drawn on, as a rectangle: the image the item that
// draws it lies on, directly or as a button's label; else, for a text inside
// plain groups (which draw nothing of their own) or beside a key's glyph,
// what the nearest image above it drew. False when none.
bool PanelOf(const Menu& menu, int itemId, Rect& panel)
{
    auto at = menu.m_items.find(itemId);
    if (at == menu.m_items.end())
        return false;
    auto up = menu.m_items.find(at->second.m_parent);
    if (up != menu.m_items.end() && up->second.m_kind == "button")
        up = menu.m_items.find(up->second.m_parent);
    if (up != menu.m_items.end() && up->second.m_kind == "image" && up->second.m_box.Area() > 0.0)
    {
        panel = up->second.m_box;
        return true;
    }
    for (; up != menu.m_items.end(); up = menu.m_items.find(up->second.m_parent))
        if (up->second.m_kind == "image" && up->second.m_drawn && up->second.m_drawing.Area() > 0.0)
        {
            panel = up->second.m_drawing;
            return true;
        }
    return false;
}

// One line per fault of a menu's layout.
std::vector<std::string> Faults(const Menu& menu)
{
    std::vector<std::string> faults;
    // A text drawn at no size shows nothing, nor does one wholly outside the
    // view (a map's lettering scrolled away): a text is cut at the view's
    // edge when part of it shows.
    const Rect view{0.0, 0.0, kViewWidth, kViewHeight};
    std::vector<const Text*> texts;
    for (const Text& text : menu.m_texts)
        if (!IsBlank(text.m_text) && text.m_box.m_right - text.m_box.m_left >= 1.0 &&
            text.m_box.m_bottom - text.m_box.m_top >= 1.0 && text.m_box.m_right > view.m_left &&
            text.m_box.m_left < view.m_right && text.m_box.m_bottom > view.m_top && text.m_box.m_top < view.m_bottom)
            texts.push_back(&text);
    for (const Text* text : texts)
    {
        const std::string named = "'" + text->m_text + "' " + ToText(text->m_box);
        if (!view.Holds(text->m_box, kEdgeSlack))
            faults.push_back(named + " is not inside the view");
        Rect panel;
        if (PanelOf(menu, text->m_item, panel) && !panel.Holds(text->m_box, kEdgeSlack))
            faults.push_back(named + " crosses the edge of its panel " + ToText(panel));
    }
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j)
        {
            const Rect& a = texts[i]->m_box;
            const Rect& b = texts[j]->m_box;
            const double across = std::min(a.m_right, b.m_right) - std::max(a.m_left, b.m_left);
            const double down = std::min(a.m_bottom, b.m_bottom) - std::max(a.m_top, b.m_top);
            if (across > kOverlapSlack && down > kOverlapSlack && !IsShadow(*texts[i], *texts[j]))
                faults.push_back("'" + texts[i]->m_text + "' " + ToText(a) + " and '" + texts[j]->m_text + "' " +
                                 ToText(b) + " overlap");
        }
    // A button or a list's row whose backing a clip cuts (the list's edge, a
    // footer) shows a border missing. (What a grid's cell holds may stand
    // past the cell, under the grid's clip.)
    for (const auto& [id, item] : menu.m_items)
        if (item.m_kind == "image" && item.m_drawn && item.m_shown.Area() > 0.0 &&
            !item.m_shown.Holds(item.m_drawing, kEdgeSlack) && menu.m_items.count(item.m_parent) != 0 &&
            menu.m_items.at(item.m_parent).m_kind == "button")
            faults.push_back("the image " + item.m_type + " " + ToText(item.m_drawing) + " is cut to " +
                             ToText(item.m_shown));
    // A key's glyph stands clear of every other drawing, the panels it lies
    // on aside (those hold it whole).
    for (const auto& [id, glyph] : menu.m_items)
    {
        if (glyph.m_kind != "help" || !glyph.m_drawn || glyph.m_shown.Area() <= 0.0)
            continue;
        const std::set<int> own = Subtree(menu, id);
        std::set<int> above;
        for (auto up = menu.m_items.find(glyph.m_parent); up != menu.m_items.end(); up = menu.m_items.find(up->second.m_parent))
            above.insert(up->first);
        for (const auto& [otherId, other] : menu.m_items)
        {
            if (own.count(otherId) != 0 || above.count(otherId) != 0 || !other.m_drawn || other.m_shown.Area() <= 0.0 ||
                other.m_shown.Holds(glyph.m_shown, 0.0))
                continue;
            const Rect& a = glyph.m_shown;
            const Rect& b = other.m_shown;
            const double across = std::min(a.m_right, b.m_right) - std::max(a.m_left, b.m_left);
            const double down = std::min(a.m_bottom, b.m_bottom) - std::max(a.m_top, b.m_top);
            if (across > kOverlapSlack && down > kOverlapSlack)
                faults.push_back("the glyph " + glyph.m_type + " " + ToText(a) + " overlaps the drawing of " +
                                 other.m_type + " " + ToText(b));
        }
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

double Overlap(const Rect& a, const Rect& b)
{
    const double across = std::min(a.m_right, b.m_right) - std::max(a.m_left, b.m_left);
    const double down = std::min(a.m_bottom, b.m_bottom) - std::max(a.m_top, b.m_top);
    return std::min(across, down);
}

// A player panel that shows a list (its grid's cells drawn) keeps it on its
// card: every text and every image drawn under the panel lies inside the
// drawing of the panel's card (its first image drawn), and the texts of the
// panel's own parts (its labels, prompts and item cards) stand clear of the
// pictures of its other parts (the list's backdrop aside).
std::vector<std::string> PanelListFaults(const Menu& menu)
{
    std::vector<std::string> faults;
    const auto parentOf = [&](int id) {
        auto at = menu.m_items.find(id);
        return at != menu.m_items.end() ? at->second.m_parent : -1;
    };
    for (const auto& [panelId, panel] : menu.m_items)
    {
        if (panel.m_type != "KyPlayerSetupMenuItem")
            continue;
        const std::set<int> below = Subtree(menu, panelId);
        const Item* card = nullptr;
        int cardId = -1;
        std::vector<Rect> cells;
        for (int id : below)
        {
            const Item& item = menu.m_items.at(id);
            if (card == nullptr && item.m_parent == panelId && item.m_kind == "image" && item.m_drawn)
            {
                card = &item;
                cardId = id;
            }
            const Item& up = menu.m_items.at(item.m_parent == -1 ? id : item.m_parent);
            if (item.m_drawn && item.m_shown.Area() > 0.0 && up.m_type == "KyPlayerSetupGridEntryMenuItem" &&
                menu.m_items.count(up.m_parent) != 0 && menu.m_items.at(up.m_parent).m_type == "KyPlayerSetupGridMenuItem")
                cells.push_back(item.m_shown);
        }
        if (card == nullptr || cells.empty())
            continue;
        // A picture: an image drawn under the panel other than its card and
        // the list's backdrop (an image that holds a cell of the list).
        const auto isPicture = [&](int id) {
            const Item& image = menu.m_items.at(id);
            return id != cardId && image.m_kind == "image" && image.m_drawn && image.m_shown.Area() > 0.0 &&
                   std::none_of(cells.begin(), cells.end(),
                                [&](const Rect& cell) { return image.m_shown.Holds(cell, 0.0); });
        };
        const Rect& edge = card->m_drawing;
        for (const Text& text : menu.m_texts)
        {
            if (below.count(text.m_item) == 0 || IsBlank(text.m_text) || text.m_box.Area() <= 0.0)
                continue;
            const std::string named = "'" + text.m_text + "' " + ToText(text.m_box);
            if (!edge.Holds(text.m_box, kEdgeSlack))
                faults.push_back(named + " stands off the card " + ToText(edge));
            // The panel's own label or prompt (a glyph with its caption).
            int own = text.m_item;
            if (menu.m_items.count(parentOf(own)) != 0 && menu.m_items.at(parentOf(own)).m_kind == "help")
                own = parentOf(own);
            if (parentOf(own) != panelId)
                continue;
            const std::set<int> itself = Subtree(menu, own);
            for (int id : below)
                if (itself.count(id) == 0 && isPicture(id) &&
                    Overlap(text.m_box, menu.m_items.at(id).m_shown) > kOverlapSlack)
                    faults.push_back(named + " lies on the picture " + ToText(menu.m_items.at(id).m_shown));
        }
        for (int id : below)
        {
            const Item& image = menu.m_items.at(id);
            if (id != cardId && image.m_kind == "image" && image.m_drawn && image.m_shown.Area() > 0.0 &&
                !edge.Holds(image.m_shown, kEdgeSlack))
                faults.push_back("the image " + image.m_type + " " + ToText(image.m_shown) + " stands off the card " +
                                 ToText(edge));
        }
        // The list's backdrop (an image that holds a cell) lies under no
        // other part of the panel: a part over it hides the cells it covers.
        for (int backdrop : below)
        {
            if (isPicture(backdrop) || menu.m_items.at(backdrop).m_kind != "image" || backdrop == cardId ||
                !menu.m_items.at(backdrop).m_drawn || menu.m_items.at(backdrop).m_shown.Area() <= 0.0)
                continue;
            const Rect& list = menu.m_items.at(backdrop).m_shown;
            if (std::none_of(cells.begin(), cells.end(), [&](const Rect& cell) { return list.Holds(cell, 0.0) && !cell.Holds(list, 0.0); }))
                continue;
            for (int id : below)
                if (isPicture(id) && Overlap(list, menu.m_items.at(id).m_shown) > kOverlapSlack &&
                    !list.Holds(menu.m_items.at(id).m_shown, kEdgeSlack))
                    faults.push_back("the image " + menu.m_items.at(id).m_type + " " +
                                     ToText(menu.m_items.at(id).m_shown) + " covers the list " + ToText(list));
        }
    }
    return faults;
}

// The level's screens under a menu whose panels open in the level beside
// the players (the mothership deck's): no panel's drawing covers a text the
// level draws (the licence terminal's kiosk). A panel: an item of the
// menu's root with an image drawn under it, its largest drawing.
std::vector<std::string> LevelScreenFaults(const Menu& menu)
{
    std::vector<std::string> faults;
    if (menu.m_name != "LockboxLevelMenu")
        return faults;
    for (const auto& [panelId, panel] : menu.m_items)
    {
        if (panel.m_parent != -1)
            continue;
        const Item* card = nullptr;
        for (int id : Subtree(menu, panelId))
        {
            const Item& item = menu.m_items.at(id);
            if (item.m_kind == "image" && item.m_drawn && item.m_shown.Area() > 0.0 &&
                (card == nullptr || item.m_shown.Area() > card->m_shown.Area()))
                card = &item;
        }
        if (card == nullptr)
            continue;
        for (const Text& text : menu.m_under)
            if (!IsBlank(text.m_text) && Overlap(card->m_shown, text.m_box) > kOverlapSlack)
                faults.push_back("the panel " + panel.m_type + " " + ToText(card->m_shown) + " covers the level's '" +
                                 text.m_text + "' " + ToText(text.m_box));
    }
    return faults;
}

// The faults of every menu of a run, each line naming its menu.
std::string AllFaults(const Layout& layout)
{
    std::string out;
    for (const Menu& menu : layout.m_menus)
    {
        std::vector<std::string> faults = Faults(menu);
        for (std::string& fault : PanelListFaults(menu))
            faults.push_back(std::move(fault));
        for (std::string& fault : LevelScreenFaults(menu))
            faults.push_back(std::move(fault));
        for (const std::string& fault : faults)
            out += "  " + menu.m_name + " (" + menu.m_when + "): " + fault + "\n";
    }
    return out;
}

// A menu of one prompt: its panel, its message and, on the panel, one
// button (with a label unless `label` is empty), then whatever the case adds.
std::string PromptMenu(const std::string& extra, const std::string& label = "Yes")
{
    return "menu PromptMenu settled 45\n"
           "item 0 -1 KyMenuItem item 640 360 640 360 prompt\n"
           "item 1 0 KyMenuItemImage image 130 130 1150 590 -\n"
           "item 2 1 KyMenuItemButton button 500 400 780 460 -\n"
           "item 3 2 KyMenuItemLabel label 600 415 680 445 -\n"
           "text 0 400 240 880 275 Keep this display mode?\n" +
           (label.empty() ? std::string() : "text 3 610 415 670 445 " + label + "\n") + extra + "end\n";
}

// A key's glyph on the prompt's panel left of its button, the button drawn
// from 500 to 780.
constexpr const char* kGlyph =
    "item 4 1 KyMenuItemButtonHelp help 440 400 500 460 -\n"
    "drawn 1 130 130 1150 590 130 130 1150 590\n"
    "drawn 2 500 400 780 460 500 400 780 460\n";

// The prompt's button's backing.
constexpr const char* kBacking = "item 5 2 KyMenuItemImage image 500 400 780 460 -\n";

// A case of the checks: a layout file and a piece of the fault it tells.
struct LayoutCase
{
    const char* m_case;
    std::string m_file;
    const char* m_fault;  // "" for none
};

void ExpectTold(const LayoutCase& c, const std::string& faults)
{
    if (*c.m_fault == '\0')
        EXPECT_EQ(faults, "") << c.m_case;
    else
        EXPECT_NE(faults.find(c.m_fault), std::string::npos) << c.m_case << ":\n" << faults;
}

// A player panel on its list: the card drawn from 12,77 to 308,563, a grid
// cell's picture on it, and the panel's title label; then whatever the case adds.
std::string PanelMenu(const std::string& extra, bool listed = true)
{
    return "menu PlayerSetupMenu look:list 150\n"
           "item 0 -1 KyPlayerSetupMenuItem item 160 360 160 360 -\n"
           "item 1 0 KyMenuItemImage image 12 80 308 640 -\n"
           "item 2 0 KyPlayerSetupGridMenuItem item 160 300 160 300 -\n"
           "item 3 2 KyPlayerSetupGridEntryMenuItem item 70 308 70 308 -\n"
           "item 4 3 KyMenuItemImage image 40 278 100 338 -\n"
           "item 5 0 KyMenuItemLabel label 130 170 190 190 -\n"
           "drawn 1 12 77 308 563 12 77 308 563\n" +
           std::string(listed ? "drawn 4 40 278 100 338 40 278 100 338\n" : "") +
           "text 5 134 172 186 188 Relic\n" + extra + "end\n";
}

// The backdrop of a panel's list under its cell, from 30,260 to 290,480.
constexpr const char* kListBackdrop =
    "item 6 0 KyMenuItemImage image 30 260 290 480 -\ndrawn 6 30 260 290 480 30 260 290 480\n";

// The deck with a player's panel open, its card drawn from 652,77 to
// 948,563; then the level's texts the case draws under it.
std::string DeckMenu(const std::string& under)
{
    return "menu LockboxLevelMenu look:deck_arrival 57\n"
           "item 0 -1 KyPlayerSetupMenuItem item 800 360 800 360 -\n"
           "item 1 0 KyMenuItemImage image 652 80 948 640 -\n"
           "item 2 0 KyMenuItemLabel label 768 103 832 121 -\n"
           "text 2 769 106 831 119.5 Player 1\n"
           "drawn 1 652 77 948 563 652 77 948 563\n" +
           under + "end\n";
}

TEST(KyMenuLayoutCheckTest, TellsEachFaultOfAMenusLayout)
{
    const LayoutCase cases[] = {
        {"a prompt inside its panel", PromptMenu(""), ""},
        {"a text cut at the view's left edge", PromptMenu("text 0 -120 290 300 320 splay mode?\n"),
         "is not inside the view"},
        {"a text past the panel's edge", PromptMenu("text 3 1000 480 1200 510 Cancel\n"),
         "crosses the edge of its panel"},
        {"a text beside the panel, on no panel", PromptMenu("text 0 1000 480 1200 510 Cancel\n"), ""},
        {"two texts on one line", PromptMenu("text 0 860 250 960 280 Accept\n"), "overlap"},
        {"two texts that touch by 2 pixels", PromptMenu("text 0 878 240 960 275 Accept\n"), ""},
        {"a button without its label", PromptMenu("", ""), "shows no label"},
        {"a button whose label is blank", PromptMenu("", " "), "shows no label"},
        {"a text outside every panel", PromptMenu("text -1 20 20 120 50 Player\n"), ""},
        {"a text drawn at no size", PromptMenu("text 0 640 -150 640 -150 Team score\n"), ""},
        {"a text wholly above the view", PromptMenu("text -1 850 -95 895 -70 HQ\n"), ""},
        {"a text over its shadow", PromptMenu("text 0 401 241 881 276 Keep this display mode?\n"), ""},
        {"the same text further off", PromptMenu("text 0 410 250 890 285 Keep this display mode?\n"), "overlap"},
        {"a button's backing drawn whole", PromptMenu(kBacking + std::string("drawn 5 500 400 780 460 500 400 780 460\n")),
         ""},
        {"a button's backing cut by a clip",
         PromptMenu(kBacking + std::string("drawn 5 500 400 780 460 500 400 780 454\n")), "is cut to"},
        {"a row a clip hides whole", PromptMenu(kBacking + std::string("drawn 5 500 400 780 460 0 0 0 0\n")), ""},
        {"a panel's content cut by its clip", PromptMenu("drawn 1 130 130 1150 590 130 130 1150 584\n"), ""},
        {"a glyph beside its button", PromptMenu(kGlyph + std::string("drawn 4 440 400 500 460 440 400 500 460\n")), ""},
        {"a glyph over its button", PromptMenu(kGlyph + std::string("drawn 4 440 400 515 460 440 400 515 460\n")),
         "overlaps the drawing of"},
        {"a glyph on a backdrop",
         PromptMenu(kGlyph + std::string("item 5 -1 KyMenuItemImage image 0 0 1280 720 -\n"
                                         "drawn 5 0 0 1280 720 0 0 1280 720\n"
                                         "drawn 4 440 400 500 460 440 400 500 460\n")),
         ""},
        {"a panel's list on its card", PanelMenu(""), ""},
        {"a panel's text past its card's foot", PanelMenu("text 5 116 564 188 575 Favourite\n"),
         "stands off the card"},
        {"a picture past its card's foot",
         PanelMenu("item 6 0 KyMenuItemImage image 35 489 148 575 -\ndrawn 6 35 489 148 575 35 489 148 575\n"),
         "stands off the card"},
        {"a cell's picture its grid's clip cuts at the card",
         PanelMenu("item 6 3 KyMenuItemImage image 0 278 60 338 -\ndrawn 6 0 278 60 338 12 278 60 338\n"), ""},
        {"the panel's label on a picture",
         PanelMenu("item 6 0 KyItemCardMenuItem item 160 360 160 360 -\n"
                   "item 7 6 KyMenuItemImage image 30 480 90 540 -\ndrawn 7 30 480 90 540 30 480 90 540\n"
                   "text 5 40 500 70 515 Buy\n"),
         "lies on the picture"},
        {"a cell's own text on its picture", PanelMenu("item 6 3 KyMenuItemLabel label 50 290 90 310 -\n"
                                                      "text 6 50 290 90 310 x2\n"),
         ""},
        {"the panel's text on its list's backdrop",
         PanelMenu("item 6 0 KyMenuItemImage image 30 260 290 480 -\ndrawn 6 30 260 290 480 30 260 290 480\n"
                   "item 7 0 KyMenuItemImage image 150 300 250 330 -\ntext 7 150 300 250 330 Blaster\n"),
         ""},
        {"a panel past its card without a list", PanelMenu("text 5 116 564 188 575 Favourite\n", false), ""},
        {"the panel's item card over its list",
         PanelMenu(std::string(kListBackdrop) +
                   "item 7 0 KyMenuItemImage image 90 400 290 540 -\ndrawn 7 90 400 290 540 90 400 290 540\n"),
         "covers the list"},
        {"the panel's item card above its list",
         PanelMenu(std::string(kListBackdrop) +
                   "item 7 0 KyMenuItemImage image 90 195 290 258 -\ndrawn 7 90 195 290 258 90 195 290 258\n"),
         ""},
        {"a deck panel over the level's text", DeckMenu("under 477 335 692 345 Buy a licence\n"),
         "covers the level's 'Buy a licence'"},
        {"a deck panel beside the level's text", DeckMenu("under 477 312 642 333 Mission setup\n"), ""},
        {"a prompt over a text of the level beneath", PromptMenu("under 400 240 880 275 Mission setup\n"), ""},
    };
    for (const auto& c : cases)
    {
        const Layout layout = Parse(c.m_file);
        ASSERT_EQ(layout.m_menus.size(), 1u) << c.m_case;
        ExpectTold(c, AllFaults(layout));
    }
    const Layout layout = Parse("unsettled ContiguousMenu 3\n" + PromptMenu(""));
    EXPECT_EQ(layout.m_unsettled, std::vector<std::string>{"ContiguousMenu 3"});
}

// The staging card of a run's new profile, as the last staging screen that
// shows its ready button drew it: the card names the player by the label
// the profile took ("Player 1", the one offered), and a key's glyph stands
// just left of the ready button's caption. Empty when both hold.
std::string StagingCardFaults(const Layout& layout)
{
    const Menu* card = nullptr;
    for (const Menu& menu : layout.m_menus)
        if (menu.m_name == "PlayerStagingMenu" &&
            std::any_of(menu.m_texts.begin(), menu.m_texts.end(), [](const Text& t) { return t.m_text == "Ready up"; }))
            card = &menu;
    if (card == nullptr)
        return "no staging screen showed the ready button";
    std::string faults;
    const auto named = [&](const char* text) {
        return std::find_if(card->m_texts.begin(), card->m_texts.end(), [&](const Text& t) { return t.m_text == text; });
    };
    if (named("Player 1") == card->m_texts.end())
        faults += "the card does not show the profile's label 'Player 1'\n";
    const Text& ready = *named("Ready up");
    const double middle = 0.5 * (ready.m_box.m_top + ready.m_box.m_bottom);
    const bool keyed = std::any_of(card->m_texts.begin(), card->m_texts.end(), [&](const Text& t) {
        return &t != &ready && t.m_box.m_right <= ready.m_box.m_left && t.m_box.m_right >= ready.m_box.m_left - 80.0 &&
               t.m_box.m_top <= middle && t.m_box.m_bottom >= middle;
    });
    if (!keyed)
        faults += "no key's glyph stands left of 'Ready up' " + ToText(ready.m_box) + "\n";
    return faults;
}

// Two boxes that cross by more than the slack, neither holding the other.
bool PartlyOverlap(const Rect& a, const Rect& b)
{
    const double across = std::min(a.m_right, b.m_right) - std::max(a.m_left, b.m_left);
    const double down = std::min(a.m_bottom, b.m_bottom) - std::max(a.m_top, b.m_top);
    return across > kOverlapSlack && down > kOverlapSlack && !a.Holds(b, kEdgeSlack) && !b.Holds(a, kEdgeSlack);
}

// Whether a panel of the menu shows one of its lists (a grid's cells drawn),
// which covers the main page and its ready button.
bool ShowsList(const Menu& menu)
{
    for (const auto& [id, item] : menu.m_items)
    {
        const auto up = menu.m_items.find(item.m_parent);
        if (item.m_drawn && item.m_shown.Area() > 0.0 && up != menu.m_items.end() &&
            up->second.m_type == "KyPlayerSetupGridEntryMenuItem" && menu.m_items.count(up->second.m_parent) != 0 &&
            menu.m_items.at(up->second.m_parent).m_type == "KyPlayerSetupGridMenuItem")
            return true;
    }
    return false;
}

// The player setup card's main page, as each of its snapshots drew it: the
// images a card lays over itself (its item cards, its stat plate), its panel
// aside, cover no other text of the menu and no other of them in part, and
// (in English, where the label reads "Ready up") the ready button is drawn
// with its label wherever the cursor stands on the main page (a list covers
// it). Empty when all hold.
std::string SetupCardFaults(const Layout& layout, bool english)
{
    std::string faults;
    bool walked = false;
    for (const Menu& menu : layout.m_menus)
    {
        if (menu.m_name != "PlayerSetupMenu")
            continue;
        walked = true;
        const std::string named = "PlayerSetupMenu (" + menu.m_when + "): ";
        std::vector<int> laid;
        for (const auto& [cardId, card] : menu.m_items)
        {
            if (card.m_type != "KyPlayerSetupMenuItem")
                continue;
            int panel = -1;
            for (const auto& [id, item] : menu.m_items)
                if (item.m_parent == cardId && item.m_kind == "image" &&
                    (panel < 0 || item.m_box.Area() > menu.m_items.at(panel).m_box.Area()))
                    panel = id;
            for (const auto& [id, item] : menu.m_items)
                if (item.m_parent == cardId && item.m_kind == "image" && id != panel && item.m_drawn &&
                    item.m_shown.Area() > 0.0)
                    laid.push_back(id);
        }
        for (size_t i = 0; i < laid.size(); ++i)
        {
            const Item& image = menu.m_items.at(laid[i]);
            const std::set<int> own = Subtree(menu, laid[i]);
            for (const Text& text : menu.m_texts)
                if (!IsBlank(text.m_text) && own.count(text.m_item) == 0 && PartlyOverlap(image.m_shown, text.m_box))
                    faults += named + "the image " + ToText(image.m_shown) + " covers '" + text.m_text + "' " +
                              ToText(text.m_box) + "\n";
            for (size_t j = i + 1; j < laid.size(); ++j)
                if (PartlyOverlap(image.m_shown, menu.m_items.at(laid[j]).m_shown))
                    faults += named + "the images " + ToText(image.m_shown) + " and " +
                              ToText(menu.m_items.at(laid[j]).m_shown) + " overlap\n";
        }
        const bool labelled = std::any_of(menu.m_texts.begin(), menu.m_texts.end(),
                                          [](const Text& text) { return text.m_text == "Ready up"; });
        if (english && !labelled && !ShowsList(menu))
            faults += named + "the ready button shows no label\n";
    }
    return walked ? faults : "the setup card was not walked\n";
}

// The item card on a setup card's main page is drawn at about half its size:
// its texts (the item's name and lines) must still stand this high, the
// height of a capital at a size that reads beside the card's labels.
constexpr double kMinCardTextHeight = 9.0;
// The statistics page lists at least this many rows (a name and its
// figure each) inside the card: a new profile's modifier and its lifetime
// figures.
constexpr size_t kMinStatRows = 8;
constexpr double kRowGap = 5.0;
// The least room between two texts side by side on the statistics page.
constexpr double kTextGap = 4.0;

// The card's panel: its largest image. False without one.
bool CardPanel(const Menu& menu, int cardId, Rect& panel)
{
    int found = -1;
    for (const auto& [id, item] : menu.m_items)
        if (item.m_parent == cardId && item.m_kind == "image" &&
            (found < 0 || item.m_box.Area() > menu.m_items.at(found).m_box.Area()))
            found = id;
    if (found >= 0)
        panel = menu.m_items.at(found).m_box;
    return found >= 0;
}

// Each item card's texts on a setup card's main page (a list page covers
// the card with its own, smaller cards) and on the deck's lockbox panel
// (its card stands over the loot list): at least kMinCardTextHeight high
// and inside the card. The card's texts are drawn by the image the card
// item lays its icon cell on.
std::string ItemCardTextFaults(const Menu& menu)
{
    std::string faults;
    const bool lockbox = menu.m_name == "LockboxLevelMenu";
    if ((menu.m_name != "PlayerSetupMenu" && !lockbox) || (!lockbox && ShowsList(menu)))
        return faults;
    const std::string named = menu.m_name + " (" + menu.m_when + "): ";
    for (const auto& [cardId, card] : menu.m_items)
    {
        if (card.m_type != "KyItemCardMenuItem")
            continue;
        for (const auto& [cellId, cell] : menu.m_items)
        {
            if (cell.m_parent != cardId)
                continue;
            const double x = (cell.m_box.m_left + cell.m_box.m_right) / 2.0;
            const double y = (cell.m_box.m_top + cell.m_box.m_bottom) / 2.0;
            for (const auto& [imageId, image] : menu.m_items)
            {
                if (imageId == cardId || image.m_parent != card.m_parent || image.m_kind != "image" ||
                    !image.m_box.Holds(Rect{x, y, x, y}, 0.0))
                    continue;
                for (const Text& text : menu.m_texts)
                {
                    if (text.m_item != imageId || IsBlank(text.m_text))
                        continue;
                    if (text.m_box.m_bottom - text.m_box.m_top < kMinCardTextHeight)
                        faults += named + "the item card's text '" + text.m_text + "' " + ToText(text.m_box) +
                                  " is too small to read\n";
                    if (!image.m_box.Holds(text.m_box, kEdgeSlack))
                        faults += named + "the item card's text '" + text.m_text + "' " + ToText(text.m_box) +
                                  " stands outside its card " + ToText(image.m_box) + "\n";
                }
            }
        }
    }
    return faults;
}

// The statistics page as the look `look` showed it: a card lists at least
// kMinStatRows rows of statistics (the texts of its modifier summary and its
// lifetime list, one row a height), each inside the card.
std::string StatsPageFaults(const Layout& layout, const std::string& look)
{
    std::string faults;
    const Menu* page = nullptr;
    for (const Menu& menu : layout.m_menus)
        if (menu.m_name == "PlayerSetupMenu" && menu.m_when == look)
            page = &menu;
    if (page == nullptr)
        return look + " was not walked\n";
    const std::string named = "PlayerSetupMenu (" + look + "): ";
    size_t most = 0;
    for (const auto& [cardId, card] : page->m_items)
    {
        Rect panel;
        if (card.m_type != "KyPlayerSetupMenuItem" || !CardPanel(*page, cardId, panel))
            continue;
        std::set<int> listing;
        for (const auto& [id, item] : page->m_items)
            if (item.m_parent == cardId &&
                (item.m_type == "KyPlayerSetupModifierSummaryMenuItem" || item.m_type == "KyProfileStatsMenuItem"))
                for (int inside : Subtree(*page, id))
                    listing.insert(inside);
        std::vector<double> tops;
        for (const Text& text : page->m_texts)
        {
            if (listing.count(text.m_item) == 0 || IsBlank(text.m_text))
                continue;
            if (!panel.Holds(text.m_box, kEdgeSlack))
                faults += named + "the statistic '" + text.m_text + "' " + ToText(text.m_box) +
                          " stands outside its card " + ToText(panel) + "\n";
            else
                tops.push_back(text.m_box.m_top);
        }
        // No two of the card's texts on one line touch (the page's title and
        // its prompt, a statistic's name and its figure).
        const std::set<int> own = Subtree(*page, cardId);
        for (size_t i = 0; i < page->m_texts.size(); ++i)
            for (size_t j = i + 1; j < page->m_texts.size(); ++j)
            {
                const Text& a = page->m_texts[i];
                const Text& b = page->m_texts[j];
                if (own.count(a.m_item) == 0 || own.count(b.m_item) == 0 ||
                    IsBlank(a.m_text) || IsBlank(b.m_text) || IsShadow(a, b))
                    continue;
                const double down = std::min(a.m_box.m_bottom, b.m_box.m_bottom) - std::max(a.m_box.m_top, b.m_box.m_top);
                const double gap = std::max(a.m_box.m_left, b.m_box.m_left) - std::min(a.m_box.m_right, b.m_box.m_right);
                if (down > kOverlapSlack && gap < kTextGap)
                    faults += named + "'" + a.m_text + "' " + ToText(a.m_box) + " touches '" + b.m_text + "' " +
                              ToText(b.m_box) + "\n";
            }
        // Texts whose tops lie within a few pixels share a row.
        std::sort(tops.begin(), tops.end());
        size_t rows = 0;
        for (size_t i = 0; i < tops.size(); ++i)
            rows += i == 0 || tops[i] - tops[i - 1] > kRowGap;
        most = std::max(most, rows);
    }
    if (most < kMinStatRows)
        faults += named + "the page lists " + std::to_string(most) + " rows of statistics, fewer than " +
                  std::to_string(kMinStatRows) + "\n";
    return faults;
}

// A setup card's main page: the card's panel, its stat plate behind the
// stat's text, the buy label, its item card drawn at `itemCard` (LEFT TOP
// RIGHT BOTTOM) with its own text inside, and the ready button's label
// (unless `ready` is empty).
std::string SetupCardMenu(const std::string& itemCard, const std::string& ready = "Ready up")
{
    return "menu PlayerSetupMenu later 125\n"
           "item 7 -1 KyPlayerSetupMenuItem item 160 360 160 360 -\n"
           "item 9 7 KyMenuItemImage image 12 80 308 640 -\n"
           "item 16 7 KyMenuItemImage image 32 380 288 402 -\n"
           "item 30 7 KyMenuItemLabel label 60 384 125 398 -\n"
           "item 32 7 KyMenuItemImage image 0 0 0 0 -\n"
           "item 37 7 KyMenuItemLabel label 48 450 78 464 -\n"
           "item 50 7 KyMenuItemLabel label 120 523 200 537 -\n"
           "text 30 60 384 125 398 Fire rate\n"
           "text 32 140 430 180 440 Pistol\n"
           "text 37 48 450 78 464 Buy\n" +
           (ready.empty() ? std::string() : "text 50 120 523 200 537 " + ready + "\n") +
           "drawn 9 12 77 308 563 12 77 308 563\n"
           "drawn 16 32 380 288 402 32 380 288 402\n"
           "drawn 32 " + itemCard + " " + itemCard + "\n"
           "end\n";
}

TEST(KyMenuLayoutCheckTest, TellsTheSetupCardsFaults)
{
    const LayoutCase cases[] = {
        {"the item card between the frame and the ready strip", SetupCardMenu("130 407 270 507"), ""},
        {"the item card over the stat plate", SetupCardMenu("60 372 260 524"), "overlap"},
        {"the item card over the buy label", SetupCardMenu("60 420 200 500"), "covers 'Buy'"},
        {"the item card over the ready label", SetupCardMenu("130 407 270 530"), "covers 'Ready up'"},
        {"the ready button without its label", SetupCardMenu("130 407 270 507", ""), "shows no label"},
        {"no setup card", PromptMenu(""), "was not walked"},
    };
    for (const auto& c : cases)
        ExpectTold(c, SetupCardFaults(Parse(c.m_file), true));
    // Another language draws another label: only the boxes are checked.
    EXPECT_EQ(SetupCardFaults(Parse(SetupCardMenu("130 407 270 507", "Bereit")), false), "");
}

// A main page's item card (its image from 130,407 to 270,507 with the item
// card's icon cell on it) with one text of the given height, and a
// statistics page whose card lists `rows` rows (a name and a figure each)
// from 180 down, 16 apart, the last one `lastBottom` low.
std::string ItemCardPage(double textHeight)
{
    std::ostringstream out;
    out << "menu PlayerSetupMenu look:setup_main 100\n"
           "item 7 -1 KyPlayerSetupMenuItem item 160 360 160 360 -\n"
           "item 9 7 KyMenuItemImage image 12 80 308 640 -\n"
           "item 32 7 KyMenuItemImage image 130 407 270 507 -\n"
           "item 33 7 KyItemCardMenuItem item 160 360 160 360 -\n"
           "item 34 33 KyPlayerSetupGridEntryMenuItem item 156 440 156 440 -\n"
        << "text 32 180 420 220 " << 420 + textHeight << " Pistol\n"
        << "end\n";
    return out.str();
}

std::string StatsPage(int rows, double lastBottom = 0.0, double labelRight = 70.0)
{
    std::ostringstream out;
    out << "menu PlayerSetupMenu look:setup_stats 100\n"
           "item 7 -1 KyPlayerSetupMenuItem item 160 360 160 360 -\n"
           "item 9 7 KyMenuItemImage image 12 80 308 640 -\n"
           "item 17 7 KyPlayerSetupModifierSummaryMenuItem item 160 360 160 360 -\n"
           "item 18 17 KyMenuItemLabel label 60 180 120 192 -\n"
           "item 20 7 KyProfileStatsMenuItem item 160 360 160 360 -\n"
           "text 18 60 180 120 190 Fire rate\n";
    for (int row = 1; row < rows; ++row)
    {
        const double top = 180 + 16 * row;
        const double bottom = row == rows - 1 && lastBottom > 0.0 ? lastBottom : top + 11;
        out << "text 20 39 " << top << " " << labelRight << " " << bottom << " Kills\n"
            << "text 20 266 " << top << " 275 " << bottom << " 0\n";
    }
    out << "end\n";
    return out.str();
}

TEST(KyMenuLayoutCheckTest, TellsASmallItemCardTextAndAStatisticsPageWithoutItsRows)
{
    EXPECT_EQ(ItemCardTextFaults(Parse(ItemCardPage(10.3)).m_menus.at(0)), "");
    EXPECT_NE(ItemCardTextFaults(Parse(ItemCardPage(5.9)).m_menus.at(0)).find("too small"), std::string::npos);
    EXPECT_EQ(StatsPageFaults(Parse(StatsPage(12)), "look:setup_stats"), "");
    const LayoutCase cases[] = {
        {"one modifier row and nothing else", StatsPage(1), "lists 1 rows"},
        {"a row past the card's foot", StatsPage(12, 660), "outside its card"},
        {"a name running into its figure", StatsPage(12, 0.0, 264.5), "touches"},
        {"no statistics page", PromptMenu(""), "was not walked"},
    };
    for (const auto& c : cases)
        ExpectTold(c, StatsPageFaults(Parse(c.m_file), "look:setup_stats"));
}

// A run's menus checked, in the language the locale names ("" English).
struct RunCase
{
    std::string m_name;
    const char* m_script;  // a shipped script of tests/app, or null for the display script
    const char* m_locale;
};

// From the main menu into Options, its display page (the second entry),
// one change (the vertical sync, under the window mode) and back: the display change confirmation comes on top,
// and is left standing for a while before it is cancelled. Then back in
// Options, two down to the controls page (its pad picture over five rows).
constexpr const char* kDisplayScript =
    "wait InitialInteractiveMenu 240\n"
    "expect The first screen takes the players' presses 120\n"
    "press keyboard select 6\n"
    "wait MainMenu 120\n"
    "idle 60\n"
    "press keyboard down 4\n"
    "idle 10\n"
    "press keyboard select 6\n"
    "wait OptionsMenu 120\n"
    "idle 60\n"
    "press keyboard down 4\n"
    "idle 10\n"
    "press keyboard select 6\n"
    "wait VideoSettingsMenu 120\n"
    "idle 60\n"
    "press keyboard down 4\n"
    "idle 10\n"
    "press keyboard right 4\n"
    "idle 10\n"
    "press keyboard select 6\n"
    "idle 30\n"
    "press keyboard back 6\n"
    "wait VideoConfirmMenu 120\n"
    "idle 120\n"
    "press keyboard back 6\n"
    "wait VideoSettingsMenu 300\n"
    "idle 60\n"
    "press keyboard back 6\n"
    "wait OptionsMenu 120\n"
    "idle 60\n"
    "press keyboard down 4\n"
    "idle 10\n"
    "press keyboard down 4\n"
    "idle 10\n"
    "press keyboard select 6\n"
    "wait ControllerSettingsMenu 120\n"
    "idle 60\n";

class KyMenuLayoutLookTest : public ::testing::TestWithParam<RunCase>
{
};

TEST_P(KyMenuLayoutLookTest, EveryMenuOnTopKeepsItsTextsInsideTheViewAndTheirPanels)
{
    const RunCase& run = GetParam();
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string script =
        run.m_script != nullptr
            ? KyGameProcessSupport::ReadFile(std::filesystem::path(KY_SOURCE_DIR) / "tests" / "app" / run.m_script)
            : std::string(kDisplayScript);
    ASSERT_FALSE(script.empty()) << run.m_script;
    const std::filesystem::path layoutFile = folder.m_path / "layout.txt";
    // The child takes the language of its locale.
    const char* before = std::getenv("LC_ALL");
    const std::string kept = before != nullptr ? before : "";
    if (*run.m_locale != '\0')
        setenv("LC_ALL", run.m_locale, 1);
    const KyLookSupport::LookRun game =
        KyLookSupport::RunWindowedScript(folder.m_path, run.m_name, script, kRunSeconds,
                                         KyLookSupport::DrawingLayoutFrames(layoutFile), KyGameProcessSupport::PlayBinary());
    if (before != nullptr)
        setenv("LC_ALL", kept.c_str(), 1);
    else
        unsetenv("LC_ALL");
    if (!game.m_skip.empty())
        GTEST_SKIP() << game.m_skip;
    ASSERT_EQ(game.m_status, 0) << game.m_output.substr(game.m_output.size() > 4000 ? game.m_output.size() - 4000 : 0);
    const Layout layout = Parse(KyGameProcessSupport::ReadFile(layoutFile));
    ASSERT_FALSE(layout.m_menus.empty()) << "the run wrote no menu";
    std::set<std::string> walked;
    for (const Menu& menu : layout.m_menus)
        walked.insert(menu.m_name);
    // The menus that were on top for too few frames to be read: named, not
    // checked (the start-up's passing roots).
    std::string passing;
    for (const std::string& name : layout.m_unsettled)
        passing += " " + name;
    std::cout << "[ walked ] " << layout.m_menus.size() << " snapshots of " << walked.size()
              << " menus; on top too briefly to read:" << (passing.empty() ? " none" : passing) << std::endl;
    if (run.m_script == nullptr)
    {
        EXPECT_EQ(walked.count("VideoConfirmMenu"), 1u) << "the confirmation was walked";
        EXPECT_EQ(walked.count("ControllerSettingsMenu"), 1u) << "the controls page was walked";
        if (*run.m_locale == '\0')
        {
            // A fresh folder runs borderless over the screen: the page names
            // it when it opens and again once the change was refused.
            std::vector<const Menu*> pages;
            for (const Menu& menu : layout.m_menus)
                if (menu.m_name == "VideoSettingsMenu")
                    pages.push_back(&menu);
            ASSERT_FALSE(pages.empty()) << "the display page was walked";
            for (const Menu* page : {pages.front(), pages.back()})
                EXPECT_TRUE(std::any_of(page->m_texts.begin(), page->m_texts.end(),
                                        [](const Text& t) { return t.m_text == "Borderless"; }))
                    << "the display page at " << page->m_when << " does not name the mode in use";
        }
    }
    else if (std::string(run.m_script) == "player_setup_pages.script.txt")
    {
        // Each list page as its look showed it.
        std::set<std::string> looks;
        for (const Menu& menu : layout.m_menus)
            if (menu.m_name == "PlayerSetupMenu")
                looks.insert(menu.m_when);
        for (const char* page :
             {"look:list_weapon", "look:list_hat", "look:list_hat_marked", "look:list_colours", "look:list_relic"})
            EXPECT_EQ(looks.count(page), 1u) << page << " was not walked";
        EXPECT_EQ(StatsPageFaults(layout, "look:setup_stats"), "");
        std::string small;
        for (const Menu& menu : layout.m_menus)
            small += ItemCardTextFaults(menu);
        EXPECT_EQ(small, "");
    }
    else if (*run.m_locale == '\0')
    {
        EXPECT_EQ(StagingCardFaults(layout), "");
    }
    if (run.m_script != nullptr && std::string(run.m_script) == "player_setup_pages.script.txt")
        EXPECT_EQ(SetupCardFaults(layout, *run.m_locale == '\0'), "");
    if (run.m_script != nullptr && std::string(run.m_script) == "lockbox_licence_one_player.script.txt")
    {
        std::string small;
        for (const Menu& menu : layout.m_menus)
            small += ItemCardTextFaults(menu);
        EXPECT_EQ(small, "");
    }
    EXPECT_EQ(AllFaults(layout), "");
}

std::string CaseName(const ::testing::TestParamInfo<RunCase>& info) { return info.param.m_name; }

// The runs in each language, named "<run><Language>".
std::vector<RunCase> ShippedRunCases()
{
    const struct
    {
        const char* m_name;
        const char* m_locale;
    } kLanguages[] = {{"", ""},
                      {"French", "fr_FR.UTF-8"},
                      {"Spanish", "es_ES.UTF-8"},
                      {"German", "de_DE.UTF-8"},
                      {"Russian", "ru_RU.UTF-8"}};
    // The setup card's pages run in English and in the languages of its
    // longest labels (German's compounds, Russian's long words).
    const struct
    {
        const char* m_name;
        const char* m_script;
        bool m_everyLanguage;
    } kRuns[] = {{"WholeRunOnePlayer", "whole_run_one_player.script.txt", true},
                 {"WholeRunTwoPlayersLose", "whole_run_two_players_lose.script.txt", true},
                 {"LockboxLicence", "lockbox_licence_one_player.script.txt", true},
                 {"DisplayConfirmation", nullptr, true},
                 {"PlayerSetupPages", "player_setup_pages.script.txt", false}};
    const std::set<std::string> kLongestLanguages = {"", "German", "Russian"};
    std::vector<RunCase> cases;
    for (const auto& language : kLanguages)
        for (const auto& run : kRuns)
            if (run.m_everyLanguage || kLongestLanguages.count(language.m_name) != 0)
                cases.push_back({std::string(run.m_name) + language.m_name, run.m_script, language.m_locale});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(ShippedRuns, KyMenuLayoutLookTest, ::testing::ValuesIn(ShippedRunCases()), CaseName);
}  // namespace KyMenuLayout
