#include "engine/ui/KyMenuLayoutDump.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyTextLayoutRecorder.h"
#include "engine/ui/KyMenuBase.h"
#include "engine/ui/KyMenuItem.h"
#include "engine/ui/KyMenuItemButton.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"

namespace
{
// One line's text: its line breaks and tabs as spaces.
std::string OneLine(const std::string& text)
{
    std::string line = text;
    for (char& c : line)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    return line;
}

// What a check makes of an item: a button (the menu framework's, or one
// derived from it), a button help, an image, a label, or another item.
const char* KindOf(KyMenuItem* item)
{
    if (KyIsKindOf<KyMenuItemButton>(item))
        return "button";
    if (KyIsKindOf<KyMenuItemButtonHelp>(item))
        return "help";
    if (KyIsKindOf<KyMenuItemImage>(item))
        return "image";
    if (KyIsKindOf<KyMenuItemLabel>(item))
        return "label";
    return "item";
}

struct ItemWalk
{
    const KyCameraOrthographic* m_camera = nullptr;
    std::unordered_map<const void*, int> m_ids;
    std::string m_lines;

    void Walk(KyDisplayNodeObject* node, int parent)
    {
        for (KyDisplayNodeObject* child = node->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        {
            if (!child->IsVisible())
                continue;
            int id = parent;
            if (KyMenuItem* item = KyMenuItem::AsItem(child))
            {
                id = int(m_ids.size());
                m_ids.emplace(child, id);
                KyBounds2D bounds;
                item->GetBounds(bounds);
                KyTextLayoutRecorder::ToView(m_camera, bounds.m_left, bounds.m_top);
                KyTextLayoutRecorder::ToView(m_camera, bounds.m_right, bounds.m_bottom);
                char line[256];
                std::snprintf(line, sizeof(line), "item %d %d %s %s %.1f %.1f %.1f %.1f %s\n", id, parent,
                              item->GetType()->GetName(), KindOf(item), bounds.m_left, bounds.m_top,
                              bounds.m_right, bounds.m_bottom,
                              item->GetName().IsEmpty() ? "-" : item->GetName().CStr());
                m_lines += line;
            }
            Walk(child, id);
        }
    }
};

// A box that grows to hold the boxes it is given (those of no size aside);
// all zero while it holds none.
struct Box
{
    float m_left = 0.0f, m_top = 0.0f, m_right = 0.0f, m_bottom = 0.0f;
    bool m_any = false;

    void Grow(float left, float top, float right, float bottom)
    {
        if (left >= right || top >= bottom)
            return;
        if (!m_any)
        {
            *this = Box{left, top, right, bottom, true};
            return;
        }
        m_left = std::min(m_left, left);
        m_top = std::min(m_top, top);
        m_right = std::max(m_right, right);
        m_bottom = std::max(m_bottom, bottom);
    }
};

// The innermost walked item among a drawing's scopes inside the menu: -1
// when it is drawn by the menu outside its items, kOutsideMenu when not by
// the menu at all.
constexpr int kOutsideMenu = -2;
int ItemOf(const std::vector<const void*>& scopes, KyMenuBase* top, const std::unordered_map<const void*, int>& ids)
{
    bool inMenu = false;
    int item = -1;
    for (const void* scope : scopes)
    {
        if (scope == static_cast<const void*>(static_cast<IBaseState*>(top)))
            inMenu = true;
        else if (inMenu)
        {
            auto found = ids.find(scope);
            if (found != ids.end())
                item = found->second;
        }
    }
    return inMenu ? item : kOutsideMenu;
}
}  // namespace

void KyMenuLayoutDump::SetFile(const std::string& path)
{
    s_path = path;
    if (FILE* file = std::fopen(path.c_str(), "w"))
        std::fclose(file);
}

void KyMenuLayoutDump::RequestLook(const std::string& name)
{
    if (IsOn())
        s_look = name;
}

void KyMenuLayoutDump::BeginFrame()
{
    if (IsOn())
        KyTextLayoutRecorder::Start();
}

void KyMenuLayoutDump::EndFrame(KyMenuManager* menus)
{
    if (!IsOn())
        return;
    KyTextLayoutRecorder::Stop();
    if (!s_countsEveryFrame)
        CountFrame(menus);
    KyMenuBase* top = menus != nullptr ? menus->GetTopMenu() : nullptr;
    if (!s_look.empty() && top != nullptr)
        Append(Write(menus, ("look:" + s_look).c_str()));
    s_look.clear();
    if (top == nullptr || top->GetName() != s_topName)
        return;
    if (s_topFrames < kEarliestFrames)
        return;
    if (s_topFrames < kSettleFrames)
    {
        // What a menu that leaves before it settles showed last.
        s_newer = Write(menus, "early");
        s_newerFrame = s_topFrames;
        return;
    }
    if (s_topFrames == kSettleFrames)
    {
        Append(Write(menus, "settled"));
        s_newer.clear();
        s_written = true;
        return;
    }
    if ((s_topFrames - kSettleFrames) % kLaterFrames != 0)
        return;
    s_older = std::move(s_newer);
    s_newer = Write(menus, "later");
    s_newerFrame = s_topFrames;
}

void KyMenuLayoutDump::CountFrame(KyMenuManager* menus)
{
    KyMenuBase* top = menus != nullptr ? menus->GetTopMenu() : nullptr;
    const std::string name = top != nullptr ? top->GetName() : "";
    if (name != s_topName)
    {
        LeaveTop();
        s_topName = name;
    }
    if (top != nullptr)
        ++s_topFrames;
}

bool KyMenuLayoutDump::WantsFrame(KyMenuManager* menus)
{
    if (!IsOn())
        return false;
    s_countsEveryFrame = true;
    CountFrame(menus);
    if (menus == nullptr || menus->GetTopMenu() == nullptr)
        return false;
    if (s_topFrames >= kEarliestFrames && s_topFrames <= kSettleFrames)
        return true;
    return s_topFrames > kSettleFrames && (s_topFrames - kSettleFrames) % kLaterFrames == 0;
}

void KyMenuLayoutDump::LeaveTop()
{
    // The last snapshot that stood kLaterFrames before the menu left: the
    // frames just before it left may already show it going.
    const std::string& last = !s_written || s_topFrames - s_newerFrame >= kLaterFrames ? s_newer : s_older;
    if (!last.empty())
        Append(last);
    else if (!s_topName.empty() && !s_written)
        Append("unsettled " + s_topName + " " + std::to_string(s_topFrames) + "\n");
    s_topFrames = 0;
    s_written = false;
    s_newer.clear();
    s_older.clear();
    s_newerFrame = 0;
}

void KyMenuLayoutDump::Append(const std::string& lines)
{
    if (FILE* file = std::fopen(s_path.c_str(), "a"))
    {
        std::fputs(lines.c_str(), file);
        std::fclose(file);
    }
}

std::string KyMenuLayoutDump::Write(KyMenuManager* menus, const char* when)
{
    KyMenuBase* top = menus != nullptr ? menus->GetTopMenu() : nullptr;
    if (top == nullptr)
        return "";
    std::string out = std::string("menu ") + top->GetName() + " " + when + " " + std::to_string(s_topFrames) + "\n";
    ItemWalk walk;
    walk.m_camera = menus->GetCamera();
    if (KyMenuItemView* root = top->GetRootView())
        walk.Walk(root, -1);
    out += walk.m_lines;
    // A look also names the texts drawn outside the top menu (the menus
    // under it, the level's own): what stands beneath it shows through.
    const bool look = std::strncmp(when, "look:", 5) == 0;
    for (const KyTextLayoutRecorder::Text& text : KyTextLayoutRecorder::GetTexts())
    {
        const int item = ItemOf(text.m_scopes, top, walk.m_ids);
        if (item == kOutsideMenu && !look)
            continue;
        char line[128];
        if (item == kOutsideMenu)
            std::snprintf(line, sizeof(line), "beneath %.1f %.1f %.1f %.1f ", text.m_left, text.m_top, text.m_right,
                          text.m_bottom);
        else
            std::snprintf(line, sizeof(line), "text %d %.1f %.1f %.1f %.1f ", item, text.m_left, text.m_top,
                          text.m_right, text.m_bottom);
        out += line;
        out += OneLine(text.m_text);
        out += "\n";
    }
    // Each item's drawing: the box its clips' shapes cover (those of the
    // items under it aside), and that box as the scissors in force cut it.
    struct Drawn
    {
        Box m_drawing;
        Box m_shown;
    };
    std::vector<std::pair<int, Drawn>> drawn;
    for (const KyTextLayoutRecorder::Shape& shape : KyTextLayoutRecorder::GetShapes())
    {
        const int item = ItemOf(shape.m_scopes, top, walk.m_ids);
        if (item < 0)
            continue;
        auto at = std::find_if(drawn.begin(), drawn.end(), [&](const auto& entry) { return entry.first == item; });
        if (at == drawn.end())
            at = drawn.insert(drawn.end(), {item, Drawn()});
        at->second.m_drawing.Grow(shape.m_left, shape.m_top, shape.m_right, shape.m_bottom);
        at->second.m_shown.Grow(shape.m_cutLeft, shape.m_cutTop, shape.m_cutRight, shape.m_cutBottom);
    }
    for (const auto& [item, box] : drawn)
    {
        // A drawing the scissors hide whole shows nothing: its cut box is empty.
        char line[192];
        std::snprintf(line, sizeof(line), "drawn %d %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", item,
                      box.m_drawing.m_left, box.m_drawing.m_top, box.m_drawing.m_right, box.m_drawing.m_bottom,
                      box.m_shown.m_left, box.m_shown.m_top, box.m_shown.m_right, box.m_shown.m_bottom);
        out += line;
    }
    out += "end\n";
    return out;
}
