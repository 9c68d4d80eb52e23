// The node map's display: the map area clip with its cells, row numbers and
// start prompt, a clip per block showing its level, state, glow and path
// arrows, the icons of its modifiers, the path clips of the travelled route,
// and the marking of the blocks a player may move to. Nothing here draws
// from the map's counting generator; the beacons' start frames come from the
// non-deterministic one.
#include "game/menus/KyNodeMapMenuNeighborhood_local.h"

#include <algorithm>
#include <cstdio>

#include "engine/anim/KyFlashCXform.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyVector3.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"

namespace
{
constexpr const char* kNodeMapBlockClip = "nodemap.cityblock";
constexpr const char* kNodeMapIconsClip = "nodemap.icons";
constexpr const char* kNodeMapPathClip = "nodemap.path";
constexpr const char* kNodeMapDeadMinibossClip = "dead.miniboss";
constexpr const char* kNodeMapFallbackIcon = "hazard";
constexpr uint32_t kNodeMapEnableMiniboss = KyHash::Compute("enableminiboss");
constexpr const char* kNodeMapArrowNames[] = {"arrowthrough", "arrowleft", "arrowright", "arrowup", "arrowup2",
                                              "arrowup3",     "arrowup4",  "arrowup5",   "arrowup6", "arrowup7"};
// Icons of a block sit in a row along its top edge.
constexpr float kNodeMapIconLeft = -40.0f;
constexpr float kNodeMapIconTop = -30.0f;
constexpr float kNodeMapIconStep = 30.0f;

KyMovieClipObject* NodeMapNewClip(KyMovieClipHandle& handle, const char* name)
{
    if (!KyMovieClipHandle::IsExportedClip(name))
        return nullptr;
    KyMovieClipHandle::NewMovieClip(handle, name);
    return handle.Get();
}

// A clip at the frame of a label it defines, else at its first frame (a
// label the clip lacks would otherwise mean its last frame).
void NodeMapGotoLabel(KyMovieClipObject* clip, const char* label)
{
    if (clip->HasFrameLabel(label))
        clip->GotoAndStopLabel(label, false);
    else
        clip->GotoAndStop(1, false);
}

void NodeMapSetAlpha(KyMovieClipRef child, float alpha)
{
    KyFlashCXformTerms terms;
    terms.m_alphaMul = int16_t(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
    child.SetColorTransform(terms);
}

// A looping child starts at a frame of its own (cosmetic, not shared between peers).
void NodeMapRandomStart(KyMovieClipRef child)
{
    const uint16_t frames = child.GetTotalFrames();
    if (frames < 2)
    {
        child.GotoFrame(1, false);
        return;
    }
    child.GotoAndPlay(uint16_t(1 + KyRandNonDetNumManager::GetInstance()->RandIndex(frames)));
}
}  // namespace

bool KyNodeMapMenuNeighborhood::PrepareToBuildFromArea(const char* areaClip)
{
    m_areaClip.Release();
    KyMovieClipObject* area = NodeMapNewClip(m_areaClip, areaClip);
    if (area == nullptr)
        return false;
    if (PrepareToBuild(area))
        return true;
    m_areaClip.Release();
    return false;
}

void KyNodeMapMenuNeighborhood::SetGenMissionCurRun(uint32_t run)
{
    m_genMissionCurRun = run;
    UpdateRowNumbers();
}

void KyNodeMapMenuNeighborhood::UpdateRowNumbers()
{
    KyMovieClipObject* area = m_areaClip.Get();
    if (area == nullptr)
        return;
    const int32_t rows = m_height - 1;
    for (int32_t r = 0; r <= rows; ++r)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "row%d", r);
        KyMovieClipRef row = area->GetChildByName(name);
        if (row.IsEmpty())
            continue;
        const uint32_t n = m_genMissionCurRun * uint32_t(rows + 1) + 1u + uint32_t(r);
        const uint32_t hundreds = n / 100 % 10;
        const uint32_t tens = n / 10 % 10;
        const struct
        {
            const char* name;
            uint32_t digit;
            bool shown;
        } digits[] = {{"hundreds", hundreds, hundreds != 0}, {"tens", tens, hundreds != 0 || tens != 0},
                      {"ones", n % 10, true}};
        bool first = true;
        for (const auto& digit : digits)
        {
            KyMovieClipRef clip = row.GetChild(digit.name);
            clip.SetVisible(digit.shown);
            if (!digit.shown)
                continue;
            // Frame 0 is the digit clip's last frame, its 0.
            clip.GotoFrame(uint16_t(digit.digit), true);
            clip.GetChild("indicator").SetVisible(first && n > 999);
            clip.GetChild("crown").SetVisible(first && r == rows);
            first = false;
        }
    }
}

void KyNodeMapMenuNeighborhood::ShowPickStart(bool show)
{
    if (KyMovieClipObject* area = m_areaClip.Get())
        area->GetChildByName("pickstart").SetVisible(show);
}

void KyNodeMapMenuNeighborhood::RowGlow(int32_t y, float (&glow)[2]) const
{
    Node row;
    row.gridY = y;
    SetGlow(row);
    glow[0] = row.glow[0];
    glow[1] = row.glow[1];
}

void KyNodeMapMenuNeighborhood::CreateBlockClips()
{
    ReleaseBlockClips();
    if (m_areaClip.Get() == nullptr)
        return;
    m_blockClips.resize(m_nodes.size());
    for (size_t i = 0; i < m_nodes.size(); ++i)
    {
        const Node& node = m_nodes[i];
        BlockClips& clips = m_blockClips[i];
        if (NodeMapNewClip(clips.clip, kNodeMapBlockClip) == nullptr)
            continue;
        SetUpBlockClip(i, false);
        auto addIcon = [&clips](const char* exportName, const char* label, const char* miniboss) {
            KyMovieClipHandle handle;
            KyMovieClipObject* icon = NodeMapNewClip(handle, exportName);
            if (icon == nullptr)
                return;
            NodeMapGotoLabel(icon, label != nullptr && *label != 0 ? label : kNodeMapFallbackIcon);
            KyMovieClipRef anim = icon->GetChildByName("anim");
            if (miniboss != nullptr)
            {
                KyMovieClipRef face = anim.GetChild("miniboss");
                if (face.HasFrameLabel(miniboss))
                    face.GotoLabel(miniboss, true);
                anim = anim.GetChild("anim");
            }
            NodeMapRandomStart(anim);
            clips.icons.push_back(handle);
        };
        for (const KyLevelModifier& modifier : node.ruleModifiers)
            addIcon(kNodeMapIconsClip, modifier.instanceName.CStr(), nullptr);
        for (const KyNodeMapMenuDataTypes::PatrolModifier& entry : node.patrolModifiers)
        {
            if (entry.modifier.statId == kNodeMapEnableMiniboss)
                addIcon(kNodeMapIconsClip, "boss", entry.icon.CStr());
            else if (entry.modifier.statId == 0xFFFFFFFFu)
                addIcon(kNodeMapDeadMinibossClip, entry.icon.CStr(), nullptr);
            else
                addIcon(kNodeMapIconsClip, entry.modifier.instanceName.CStr(), nullptr);
        }
    }
}

KyMovieClipObject* KyNodeMapMenuNeighborhood::GetBlockClip(const Node& node) const
{
    const size_t index = size_t(&node - m_nodes.data());
    return index < m_blockClips.size() ? m_blockClips[index].clip.Get() : nullptr;
}

void KyNodeMapMenuNeighborhood::GetIconClips(const Node& node, std::vector<KyMovieClipObject*>& out) const
{
    out.clear();
    const size_t index = size_t(&node - m_nodes.data());
    if (index < m_blockClips.size())
        for (const KyMovieClipHandle& icon : m_blockClips[index].icons)
            if (KyMovieClipObject* clip = icon.Get())
                out.push_back(clip);
}

// A level block's frame is its level name and its state: 0 visited,
// 1 unvisited, 2 selected, 3 unvisited and marked; a filler shows its name.
void KyNodeMapMenuNeighborhood::SetUpBlockClip(size_t index, bool marked)
{
    KyMovieClipObject* clip = index < m_blockClips.size() ? m_blockClips[index].clip.Get() : nullptr;
    if (clip == nullptr)
        return;
    const Node& node = m_nodes[index];
    if (node.frame.IsEmpty())
        clip->GotoAndStop(1, false);
    else if (!node.levelNode)
        NodeMapGotoLabel(clip, node.frame.CStr());
    else
    {
        char label[80];
        std::snprintf(label, sizeof(label), "%s%d", node.frame.CStr(), node.unvisited ? (marked ? 3 : 1) : 0);
        NodeMapGotoLabel(clip, label);
    }
    NodeMapSetAlpha(clip->GetChildByName("glow"), node.glow[0]);
    NodeMapSetAlpha(clip->GetChildByName("glowp"), node.glow[1]);
    for (size_t bit = 0; bit < std::size(kNodeMapArrowNames); ++bit)
        clip->GetChildByName(kNodeMapArrowNames[bit]).SetVisible((node.arrowBits >> bit) & 1u);
    // Frame 1 of "selected" is the cursor ring; the block shows it only under a cursor.
    clip->GetChildByName("selected").GotoFrame(2, true);
    NodeMapRandomStart(clip->GetChildByName("building"));
    // The players' pins show where the cursors stand (the cursors show them).
    for (const char* pin : {"p0", "p1", "p2", "p3"})
        clip->GetChildByName(pin).SetVisible(false);
}

void KyNodeMapMenuNeighborhood::RefreshBlockClip(size_t index, bool selected)
{
    KyMovieClipObject* clip = index < m_blockClips.size() ? m_blockClips[index].clip.Get() : nullptr;
    const Node& node = m_nodes[index];
    if (clip == nullptr || !node.levelNode || node.frame.IsEmpty())
        return;
    const int32_t state = selected ? 2 : node.unvisited && node.marked ? 3 : node.unvisited ? 1 : 0;
    char label[80];
    std::snprintf(label, sizeof(label), "%s%d", node.frame.CStr(), state);
    if (!clip->IsCurrentFrameLabel(label))
        NodeMapGotoLabel(clip, label);
    for (size_t bit = 0; bit < std::size(kNodeMapArrowNames); ++bit)
        clip->GetChildByName(kNodeMapArrowNames[bit]).SetVisible((node.arrowBits >> bit) & 1u);
    clip->GetChildByName("selected").GotoFrame(selected ? 1 : 2, true);
}

uint32_t KyNodeMapMenuNeighborhood::UpArrowBitForColumn(int32_t column, int32_t nodeX, int32_t span)
{
    return span > 1 && nodeX < column ? 8u << (column - nodeX) : 8u;
}

void KyNodeMapMenuNeighborhood::MarkBlock(Node& node, uint32_t arrowBits)
{
    node.marked = true;
    node.arrowBits |= arrowBits;
    SetUpBlockClip(size_t(&node - m_nodes.data()), true);
}

void KyNodeMapMenuNeighborhood::HighlightStartRow()
{
    ShowPickStart(true);
    std::vector<Node*> row;
    for (int32_t x = 0; x < m_width;)
    {
        Node* node = MutableNode(x, 0);
        if (node != nullptr && node->gridY == 0)
            row.push_back(node);
        x += node != nullptr ? std::max(node->span, 1) : 1;
    }
    auto open = [](const Node* node) { return node->levelNode && node->unvisited; };
    for (size_t i = 0; i < row.size(); ++i)
    {
        Node& node = *row[i];
        const bool before = std::any_of(row.begin(), row.begin() + long(i), open);
        const bool after = std::any_of(row.begin() + long(i) + 1, row.end(), open);
        if (open(&node))
            MarkBlock(node, (before ? 4u : 0u) | (after ? 2u : 0u));
        else if (before && after)
        {
            node.arrowBits |= 1u;
            SetUpBlockClip(size_t(&node - m_nodes.data()), false);
        }
    }
}

void KyNodeMapMenuNeighborhood::HighlightMovesFrom(int32_t x, int32_t y)
{
    Node* from = MutableNode(x, y);
    if (from == nullptr)
        return;
    ShowPickStart(false);
    if (y == 0 && from->unvisited)
    {
        HighlightStartRow();
        return;
    }
    from->marked = true;
    const int32_t span = std::max(from->span, 1);
    auto open = [](const Node* node) { return node != nullptr && node->levelNode && node->unvisited; };
    if (Node* left = MutableNode(from->gridX - 1, y); open(left))
        MarkBlock(*left, 2u);
    if (Node* right = MutableNode(from->gridX + span, y); open(right))
        MarkBlock(*right, 4u);
    // The HQ across the top shows one up arrow; a wide block one per column it is entered by.
    for (int32_t column = from->gridX; column < from->gridX + span; ++column)
    {
        Node* above = MutableNode(column, y + 1);
        if (open(above))
            MarkBlock(*above, above->gridY < m_height - 1 ? UpArrowBitForColumn(column, above->gridX, above->span) : 8u);
    }
}

bool KyNodeMapMenuNeighborhood::GetAreaChildPosition(const char* name, float& px, float& py) const
{
    KyMovieClipObject* area = m_areaClip.Get();
    KyMovieClipRef child = area != nullptr ? area->GetChildByName(name) : KyMovieClipRef();
    if (child.IsEmpty())
        return false;
    child.GetPosition(px, py);
    return true;
}

bool KyNodeMapMenuNeighborhood::GetCellPosition(int32_t x, int32_t y, float& px, float& py) const
{
    KyStringFixed<16> name;
    if (y == m_height - 1)
    {
        KyStringFixed<16> below;
        float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
        KyNodeMapMenuUtils::FormatGridName(x, y - 1, name);
        KyNodeMapMenuUtils::FormatGridName(x, y - 2, below);
        if (GetAreaChildPosition(name.CStr(), x1, y1) && GetAreaChildPosition(below.CStr(), x2, y2))
        {
            px = 2.0f * x1 - x2;
            py = 2.0f * y1 - y2;
            return true;
        }
        return GetAreaChildPosition("hq", px, py);
    }
    KyNodeMapMenuUtils::FormatGridName(x, y, name);
    return GetAreaChildPosition(name.CStr(), px, py);
}

bool KyNodeMapMenuNeighborhood::GetBlockCentre(int32_t x, int32_t y, float& px, float& py) const
{
    const Node* node = GetNode(x, y);
    if (y == m_height - 1)
        return GetAreaChildPosition("hq", px, py);
    if (node == nullptr || node->span < 2)
        return GetCellPosition(x, y, px, py);
    if (!GetCellPosition(node->gridX, y, px, py))
        return false;
    float lastX = 0.0f, lastY = 0.0f;
    if (GetCellPosition(node->gridX + node->span - 1, y, lastX, lastY))
    {
        px = (px + lastX) * 0.5f;
        py = (py + lastY) * 0.5f;
    }
    return true;
}

void KyNodeMapMenuNeighborhood::BuildPathClips(const std::vector<KyNodeMapMenuDataTypes::NodeMapPathRecord>& records)
{
    ClearPathClips();
    for (const KyNodeMapMenuDataTypes::NodeMapPathRecord& record : records)
    {
        float px = 0.0f, py = 0.0f;
        if (!GetCellPosition(record.x, record.y, px, py))
            continue;
        KyMovieClipHandle handle;
        KyMovieClipObject* clip = NodeMapNewClip(handle, kNodeMapPathClip);
        if (clip == nullptr)
            return;
        clip->SetPosition(px, py);
        NodeMapGotoLabel(clip, record.direction.CStr());
        m_pathClips.push_back(handle);
    }
}

void KyNodeMapMenuNeighborhood::ClearPathClips()
{
    for (KyMovieClipHandle& clip : m_pathClips)
        clip.Release();
    m_pathClips.clear();
}

KyMovieClipObject* KyNodeMapMenuNeighborhood::GetPathClip(size_t index) const
{
    return index < m_pathClips.size() ? m_pathClips[index].Get() : nullptr;
}

void KyNodeMapMenuNeighborhood::DrawBlocks(KyRenderer* renderer, KyRenderContext* context, const Node* selected,
                                           const std::vector<std::pair<int32_t, int32_t>>& cursors)
{
    KyMovieClipObject* area = m_areaClip.Get();
    if (area == nullptr)
        return;
    area->Render(renderer, context);
    m_patrolDrawCells.clear();
    const float areaX = area->GetPosition().x;
    const float areaY = area->GetPosition().y;
    for (size_t i = 0; i < m_nodes.size() && i < m_blockClips.size(); ++i)
    {
        const Node& node = m_nodes[i];
        KyMovieClipObject* clip = m_blockClips[i].clip.Get();
        float px = 0.0f, py = 0.0f;
        if (clip == nullptr || !GetBlockCentre(node.gridX, node.gridY, px, py))
            continue;
        const bool underCursor =
            std::any_of(cursors.begin(), cursors.end(), [&node](const std::pair<int32_t, int32_t>& cell) {
                return cell.second == node.gridY && cell.first >= node.gridX &&
                       cell.first < node.gridX + std::max(node.span, 1);
            });
        RefreshBlockClip(i, underCursor || &node == selected);
        clip->SetPosition(areaX + px, areaY + py);
        clip->Render(renderer, context);
        if (!node.patrolModifiers.empty())
            m_patrolDrawCells.push_back(node.gridX + node.gridY * m_width);
        // A visited block's modifiers are spent: only unvisited blocks show their icons.
        if (!node.unvisited)
            continue;
        const std::vector<KyMovieClipHandle>& icons = m_blockClips[i].icons;
        for (size_t k = 0; k < icons.size(); ++k)
            if (KyMovieClipObject* icon = icons[k].Get())
            {
                icon->SetPosition(areaX + px + kNodeMapIconLeft + kNodeMapIconStep * float(k), areaY + py + kNodeMapIconTop);
                icon->Render(renderer, context);
            }
    }
}

void KyNodeMapMenuNeighborhood::DrawAreaAndPatrols(KyRenderer* renderer, KyRenderContext* context)
{
    KyMovieClipObject* area = m_areaClip.Get();
    if (area == nullptr)
        return;
    const float areaX = area->GetPosition().x;
    const float areaY = area->GetPosition().y;
    for (const KyMovieClipHandle& handle : m_pathClips)
        if (KyMovieClipObject* clip = handle.Get())
        {
            const float px = clip->GetPosition().x;
            const float py = clip->GetPosition().y;
            clip->SetPosition(areaX + px, areaY + py);
            clip->Render(renderer, context);
            clip->SetPosition(px, py);
        }
}

void KyNodeMapMenuNeighborhood::ReleaseBlockClips()
{
    for (BlockClips& clips : m_blockClips)
    {
        clips.clip.Release();
        for (KyMovieClipHandle& icon : clips.icons)
            icon.Release();
    }
    m_blockClips.clear();
}

void KyNodeMapMenuNeighborhood::ReleaseDisplay()
{
    ReleaseBlockClips();
    ClearPathClips();
    m_patrolDrawCells.clear();
    m_areaClip.Release();
}
