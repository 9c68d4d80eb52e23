// The node map's display: the map area clip with its cells, row numbers and
// start prompt, a clip per block showing its level, state, glow and path
// arrows, the icons of its modifiers, the path clips of the travelled route,
// and the marking of the blocks a player may move to. Nothing here draws
// from the map's counting generator; the beacons' start frames come from the
// non-deterministic one.
#include "game/menus/KyNodeMapMenuNeighborhood_local.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/anim/KyFlashCXform.h"
#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyVector3.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/data/KyDesignGunLookup.h"
#include "game/data/KyGameDesignData.h"

namespace
{
constexpr const char* kNodeMapBlockClip = "nodemap.cityblock";
constexpr const char* kNodeMapIconsClip = "nodemap.icons";
constexpr const char* kNodeMapPathClip = "nodemap.path";
constexpr const char* kNodeMapDeadMinibossClip = "dead.miniboss";
constexpr const char* kNodeMapFallbackIcon = "hazard";
// Both ids are hashed at compile time and compared with a modifier's statId, so the strings must
// stay spelled as the design data's ids are hashed.
constexpr uint32_t kNodeMapEnableMiniboss = KyHash::Compute("enableminiboss");
constexpr uint32_t kNodeMapUnlockWeapon = KyHash::Compute("unlockweapon");
// A weapon unlock shows the weapon's own drawing, smaller than in the armory.
constexpr float kNodeMapWeaponIconScale = 0.75f;
// The position in this list is the bit number in a node's arrowBits: 1 is arrowthrough, 2
// arrowleft, 4 arrowright, 8 arrowup, and 16 upwards the further up arrows. Callers pass these
// bits as plain numbers, so reordering the names would light the wrong arrows.
constexpr const char* kNodeMapArrowNames[] = {"arrowthrough", "arrowleft", "arrowright", "arrowup", "arrowup2",
                                              "arrowup3",     "arrowup4",  "arrowup5",   "arrowup6", "arrowup7"};
// Icons of a block sit in a row along its top edge.
constexpr float kNodeMapIconLeft = -40.0f;
constexpr float kNodeMapIconTop = -30.0f;
// Measured from the block's centre: the first three icons stand at -40, -10 and 20.
constexpr float kNodeMapIconStep = 30.0f;
// The start prompt's text: dark ink at 0.55 alpha over the banner.
// Light lettering with a dark edge on the banner's green.
constexpr uint32_t kNodeMapPickStartColor = 0xFFFFFFFFu;
constexpr uint32_t kNodeMapPickStartOutline = 0x0B2414FFu;
constexpr float kNodeMapPickStartWidth = 360.0f;
// The HQ's name in the languages other than the first: pink at 0.8, half size.
constexpr uint32_t kNodeMapHqLabelColor = 0xF362FFCCu;
constexpr float kNodeMapHqLabelScale = 0.5f;
constexpr const char* kNodeMapHqLabelTarget = "vavovizudezez.nodemaphqtext";

// Makes the named clip in the handle and returns it, or returns null and leaves the handle as it
// was when no such clip is exported. Callers therefore test either the pointer or the handle
// before they use the clip.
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
    // The product is cut to a whole number, so 0.5 gives 127 and 1.0 gives 255. The clamp keeps it
    // within 0 to 255 whatever glow value comes in.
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

// Makes the area clip first because PrepareToBuild works on it. If that fails the clip is let go
// again, so a false return leaves no area, and the drawing methods, which test for one, do
// nothing.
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
    // The top row, the HQ's, is m_height - 1, and the loop includes it. An area may lack some of
    // the row clips; those are skipped.
    const int32_t rows = m_height - 1;
    for (int32_t r = 0; r <= rows; ++r)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "row%d", r);
        KyMovieClipRef row = area->GetChildByName(name);
        if (row.IsEmpty())
            continue;
        // Rows are numbered on from run to run, m_height rows to a run and starting at 1. With a
        // height of 6, run 0 shows 1 to 6 and run 2 shows 13 to 18.
        const uint32_t n = m_genMissionCurRun * uint32_t(rows + 1) + 1u + uint32_t(r);
        // Leading zeros are hidden but inner ones are kept: 15 shows two digits, while 105 shows
        // all three because its hundreds are not 0. The thousands have no digit clip; 1234 shows
        // 234 with the indicator on.
        const uint32_t hundreds = n / 100 % 10;
        const uint32_t tens = n / 10 % 10;
        const struct
        {
            const char* name;
            uint32_t digit;
            bool shown;
        } digits[] = {{"hundreds", hundreds, hundreds != 0}, {"tens", tens, hundreds != 0 || tens != 0},
                      {"ones", n % 10, true}};
        // The indicator and the crown belong to the leftmost digit shown. The ones are always
        // shown, so some digit always carries them.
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
    // The label is detached before anything else, so every early return below leaves the prompt
    // without drawn text, and a label never stays tied to the text clip of an earlier area.
    if (m_pickStartLabel != nullptr)
        m_pickStartLabel->SetTarget(nullptr);
    KyMovieClipObject* area = m_areaClip.Get();
    KyMovieClipRef prompt = area != nullptr ? area->GetChildByName("pickstart") : KyMovieClipRef();
    if (prompt.IsEmpty())
        return;
    prompt.SetVisible(show);
    KyMovieClipRef text = prompt.GetChild("txt0");
    if (!show || text.IsEmpty())
        return;
    // The label is made the first time the prompt is shown and then kept; later calls only give it
    // a new target.
    if (m_pickStartLabel == nullptr)
    {
        m_pickStartLabel = std::make_unique<KyScreenFontRenderDelegate>();
        m_pickStartLabel->SetMaxWidth(kNodeMapPickStartWidth);
        m_pickStartLabel->SetStyle(0, kNodeMapPickStartColor, 1.0f, KyScreenFontRenderDelegate::kAlignCentre,
                                   kNodeMapPickStartOutline, 0.2f);
        m_pickStartLabel->SetText("ksiNodeMapPickStart", true);
    }
    m_pickStartLabel->SetTarget(text.GetClip());
}

// In the first language the area's own HQ lettering shows; in any other the
// localised name is drawn in its place.
void KyNodeMapMenuNeighborhood::UpdateHqLabel()
{
    KyMovieClipObject* area = m_areaClip.Get();
    // Language id 0 is the first language. The id is read again on each call, and DrawBlocks calls
    // this on every draw, so the target and the offset follow the language in force.
    KyMovieClipRef target = area != nullptr && KyLocalizationUtils::GetLanguageId() != 0
                                ? area->GetChildByPath(kNodeMapHqLabelTarget)
                                : KyMovieClipRef();
    if (target.IsEmpty())
    {
        if (m_hqLabel != nullptr)
            m_hqLabel->SetTarget(nullptr);
        return;
    }
    if (m_hqLabel == nullptr)
    {
        m_hqLabel = std::make_unique<KyScreenFontRenderDelegate>();
        m_hqLabel->SetStyle(0, kNodeMapHqLabelColor, kNodeMapHqLabelScale, KyScreenFontRenderDelegate::kAlignCentre,
                            0x00000000u, 0.0f);
        m_hqLabel->SetText("ksiNodeMapHQLabel", true);
    }
    // The Asian fonts sit higher on their line: the name comes down a little.
    Math::KyMatrix44 offset;
    offset.MakeTranslation(0.0f, KyLocalizationUtils::IsAsianLanguage(KyLocalizationUtils::GetLanguageId()) ? 6.0f : 0.0f,
                           0.0f);
    m_hqLabel->SetTransform(offset);
    m_hqLabel->SetTarget(target.GetClip());
}

// Gives a row's glow without needing a block there: a temporary node carries only the row, and
// SetGlow fills in the two values. Its other fields keep their defaults, so this holds for glow
// that depends on the row.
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
    // Entry i belongs to m_nodes[i]. A block whose clip can't be made keeps an empty entry rather
    // than none, because the whole display finds a node's clips by this shared index.
    m_blockClips.resize(m_nodes.size());
    for (size_t i = 0; i < m_nodes.size(); ++i)
    {
        BlockClips& clips = m_blockClips[i];
        if (NodeMapNewClip(clips.clip, kNodeMapBlockClip) == nullptr)
            continue;
        SetUpBlockClip(i, false);
        CreateBlockIcons(i);
        // Extra icons are recorded by name on the node, which is how those already earned return
        // when the clips are made anew.
        for (const KyStringFixed<64>& extra : m_nodes[i].extraIcons)
            if (KyMovieClipHandle handle = NewIconClip(extra.CStr(), nullptr); handle.Get() != nullptr)
                clips.extras.push_back(handle);
    }
}

// The icons of a block's rule and patrol modifiers, made again from its data.
void KyNodeMapMenuNeighborhood::CreateBlockIcons(size_t index)
{
    const Node& node = m_nodes[index];
    BlockClips& clips = m_blockClips[index];
    // Only this list is rebuilt. The extras are held apart, so refreshing a block's modifiers
    // doesn't lose them.
    for (KyMovieClipHandle& icon : clips.icons)
        icon.Release();
    clips.icons.clear();
    // Drops handles without a clip, so the list holds only icons that can be drawn and leaves no
    // gaps in the row. The order of the calls below is the order along the block's edge: rules
    // first, then patrols.
    auto keep = [&clips](KyMovieClipHandle&& handle) {
        if (handle.Get() != nullptr)
            clips.icons.push_back(std::move(handle));
    };
    for (const KyLevelModifier& modifier : node.ruleModifiers)
        keep(NewRuleIconClip(modifier));
    for (const KyNodeMapMenuDataTypes::PatrolModifier& entry : node.patrolModifiers)
    {
        if (entry.modifier.statId == kNodeMapEnableMiniboss)
        {
            // A miniboss whose setting has no icon shows none.
            if (!entry.icon.IsEmpty())
                keep(MakeMinibossIcon(entry.icon.CStr()));
            continue;
        }
        // An ordinary patrol modifier has its icon under its instance name. A statId of 0xFFFFFFFF
        // marks the remaining case, which uses the dead miniboss clip at the label of the entry's
        // icon.
        if (entry.modifier.statId != 0xFFFFFFFFu)
        {
            keep(NewIconClip(entry.modifier.instanceName.CStr(), nullptr));
            continue;
        }
        KyMovieClipHandle handle;
        if (KyMovieClipObject* icon = NodeMapNewClip(handle, kNodeMapDeadMinibossClip))
        {
            NodeMapGotoLabel(icon, !entry.icon.IsEmpty() ? entry.icon.CStr() : kNodeMapFallbackIcon);
            NodeMapRandomStart(icon->GetChildByName("anim"));
        }
        keep(std::move(handle));
    }
}

// A rule's icon by its name; a weapon unlock without one shows the weapon itself.
KyMovieClipHandle KyNodeMapMenuNeighborhood::NewRuleIconClip(const KyLevelModifier& modifier) const
{
    // A named modifier needs no lookup. An unnamed one that isn't a weapon unlock passes its empty
    // name on, and NewIconClip then shows the fallback icon.
    if (!modifier.instanceName.IsEmpty() || modifier.statId != kNodeMapUnlockWeapon)
        return NewIconClip(modifier.instanceName.CStr(), nullptr);
    KyStringFixed<64> weapon;
    // The weapon's name comes from the modifier's type text; failing that from its parameter text,
    // and if that is empty too, from its amount text.
    if (!KyLevelModifier::GetTypeText(modifier, weapon))
        weapon = !modifier.paramText.IsEmpty() ? modifier.paramText : modifier.amountText;
    KyStringFixed<64> display;
    uint32_t frame = 0;
    KyMovieClipHandle handle;
    // The lookup fills in both the clip name and the frame. It can fail, and so can making the
    // clip; both ways end in the fallback icon below.
    KyMovieClipObject* clip = KyArmoryUtils::FindDesignGunDisplay(weapon.CStr(), display, frame)
                                  ? NodeMapNewClip(handle, display.CStr())
                                  : nullptr;
    if (clip == nullptr)
        return NewIconClip(nullptr, nullptr);
    // A frame of 0 is raised to 1, the clip's first frame.
    clip->GotoAndStop(uint16_t(std::max<uint32_t>(frame, 1)), true);
    clip->SetScale(kNodeMapWeaponIconScale, kNodeMapWeaponIconScale);
    return handle;
}

// Returns an empty handle for a missing name, which CreateBlockIcons leaves out of its list;
// otherwise the name picks the face inside the badge.
KyMovieClipHandle KyNodeMapMenuNeighborhood::MakeMinibossIcon(const char* name) const
{
    if (name == nullptr || *name == 0)
        return KyMovieClipHandle();
    return NewIconClip("boss", name);
}

void KyNodeMapMenuNeighborhood::RefreshRuleModifierIcons(Node& node)
{
    // Icons appear in the order of the list, so sorting by statId fixes their places along the
    // block. The stable sort keeps modifiers with the same statId in the order they were added.
    std::stable_sort(node.ruleModifiers.begin(), node.ruleModifiers.end(),
                     [](const KyLevelModifier& a, const KyLevelModifier& b) { return a.statId < b.statId; });
    // The index comes from the node's address, so the node must be an element of m_nodes and not a
    // copy. The same holds for the other methods here that take a Node by reference.
    const size_t index = size_t(&node - m_nodes.data());
    if (index < m_blockClips.size() && m_blockClips[index].clip.Get() != nullptr)
        CreateBlockIcons(index);
}

bool KyNodeMapMenuNeighborhood::RefreshMinibosses(int32_t bossMissions, const KyLevelPlaylist& playlist,
                                                  const KyGameUserNodeMapInfo& info)
{
    // Works on a copy, so the caller's info keeps its own mission count while the boss is worked
    // out for the count passed in.
    KyGameUserNodeMapInfo::tBossMissionInfo progress = info.m_bossMissionInfo;
    progress.bossMissions = bossMissions;
    const int32_t boss = KyNodeMapMenuUtils::GetBossIndex(progress, playlist.GetBossSettings());
    // The mission count shifts the seed, so the choice depends on both. A negative result means
    // that no setting applies.
    const int32_t setting =
        ChooseMinibossSetting(playlist, uint32_t(bossMissions) + info.m_randSeed, bossMissions, boss);
    const KyLevelPlaylistBossSettings* chosen =
        setting >= 0 ? &playlist.GetBossSettings()[size_t(setting)] : nullptr;
    bool changed = false;
    for (size_t i = 0; i < m_nodes.size(); ++i)
    {
        bool blockChanged = false;
        for (KyNodeMapMenuDataTypes::PatrolModifier& entry : m_nodes[i].patrolModifiers)
        {
            if (entry.modifier.statId != kNodeMapEnableMiniboss)
                continue;
            // With no setting chosen, the entry loses both its name and its icon, and
            // CreateBlockIcons then shows nothing for it. Only an entry that had one of them
            // counts as changed.
            if (chosen == nullptr)
            {
                blockChanged |= !entry.modifier.instanceName.IsEmpty() || !entry.icon.IsEmpty();
                entry.modifier.instanceName.Clear();
                entry.icon.Clear();
            }
            else if (std::strcmp(entry.modifier.instanceName.CStr(), chosen->miniBossObjective.CStr()) != 0)
            {
                entry.modifier.instanceName = chosen->miniBossObjective;
                entry.icon = chosen->miniBossIcon;
                blockChanged = true;
            }
        }
        // Clips are rebuilt only for blocks whose miniboss really changed, while the data is
        // updated even for blocks that have no clip yet. The return value tells whether any block
        // changed.
        if (blockChanged && i < m_blockClips.size() && m_blockClips[i].clip.Get() != nullptr)
            CreateBlockIcons(i);
        changed |= blockChanged;
    }
    return changed;
}

// Covers all three modifier lists of a node. For patrols only the modifier is passed on, not the
// icon name beside it, and no clips are rebuilt by this loop.
void KyNodeMapMenuNeighborhood::ApplyBossPreviewOverrideToAll()
{
    for (Node& node : m_nodes)
    {
        for (std::vector<KyLevelModifier>* list : {&node.ruleModifiers, &node.levelModifiers})
            for (KyLevelModifier& modifier : *list)
                ApplyBossPreviewOverride(modifier);
        for (KyNodeMapMenuDataTypes::PatrolModifier& entry : node.patrolModifiers)
            ApplyBossPreviewOverride(entry.modifier);
    }
}

// An icon of "nodemap.icons" at its label (a miniboss's face inside the
// "boss" badge), its looping child started at a frame of its own.
KyMovieClipHandle KyNodeMapMenuNeighborhood::NewIconClip(const char* label, const char* miniboss) const
{
    KyMovieClipHandle handle;
    KyMovieClipObject* icon = NodeMapNewClip(handle, kNodeMapIconsClip);
    if (icon == nullptr)
        return handle;
    // A null or empty label is treated like a missing name and shows the fallback icon.
    NodeMapGotoLabel(icon, label != nullptr && *label != 0 ? label : kNodeMapFallbackIcon);
    KyMovieClipRef anim = icon->GetChildByName("anim");
    if (miniboss != nullptr && *miniboss != 0)
    {
        KyMovieClipRef face = anim.GetChild("miniboss");
        // The face is nested one level down, inside the badge's "anim". An unknown miniboss name
        // leaves the face where it is rather than sending it to another frame.
        if (face.HasFrameLabel(miniboss))
            face.GotoLabel(miniboss, true);
        // In the badge the looping part is an "anim" within the "anim", so the random start must
        // go to the inner one.
        anim = anim.GetChild("anim");
    }
    NodeMapRandomStart(anim);
    return handle;
}

// Counts the node's rule and level modifiers together against the playlist's list, and duplicates
// count each time. With a required count of 2, one rule and one level modifier are enough. A
// required count of 0 would let every node pass, which is why HighlightMovesFrom checks that it is
// positive.
bool KyNodeMapMenuNeighborhood::AddExtraIcon(Node& node, const KyLevelPlaylist& playlist)
{
    int32_t count = 0;
    auto listed = [&playlist](const KyLevelModifier& modifier) {
        return std::find(playlist.m_extraIconModifiers.begin(), playlist.m_extraIconModifiers.end(),
                         modifier.statId) != playlist.m_extraIconModifiers.end();
    };
    for (const KyLevelModifier& modifier : node.ruleModifiers)
        count += listed(modifier) ? 1 : 0;
    for (const KyLevelModifier& modifier : node.levelModifiers)
        count += listed(modifier) ? 1 : 0;
    if (count < playlist.m_extraIconCount)
        return false;
    // The name is kept on the node even if no clip can be shown now; CreateBlockClips makes the
    // icon from it later.
    node.extraIcons.push_back(playlist.m_extraIcon);
    const size_t index = size_t(&node - m_nodes.data());
    if (index < m_blockClips.size())
        if (KyMovieClipHandle handle = NewIconClip(playlist.m_extraIcon.CStr(), nullptr); handle.Get() != nullptr)
            m_blockClips[index].extras.push_back(handle);
    return true;
}

KyMovieClipObject* KyNodeMapMenuNeighborhood::GetBlockClip(const Node& node) const
{
    const size_t index = size_t(&node - m_nodes.data());
    return index < m_blockClips.size() ? m_blockClips[index].clip.Get() : nullptr;
}

// Lists the icons in the order DrawBlocks places them, modifiers first and extras after. The
// pointers are borrowed from the handles, so they should not be kept past a rebuild or release of
// the block's clips.
void KyNodeMapMenuNeighborhood::GetIconClips(const Node& node, std::vector<KyMovieClipObject*>& out) const
{
    out.clear();
    const size_t index = size_t(&node - m_nodes.data());
    if (index < m_blockClips.size())
        for (const std::vector<KyMovieClipHandle>* list : {&m_blockClips[index].icons, &m_blockClips[index].extras})
            for (const KyMovieClipHandle& icon : *list)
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
        // The state digit is appended to the level's name, so a visited block with the frame "hq"
        // looks for "hq0". Digit 2 is never used here; only RefreshBlockClip selects a block.
        std::snprintf(label, sizeof(label), "%s%d", node.frame.CStr(), node.unvisited ? (marked ? 3 : 1) : 0);
        NodeMapGotoLabel(clip, label);
    }
    // The HQ's fortress spans the map: a block's halo behind it would stand
    // out over its roof like an empty sign.
    const bool hq = node.gridY == m_height - 1;
    NodeMapSetAlpha(clip->GetChildByName("glow"), hq ? 0.0f : node.glow[0]);
    NodeMapSetAlpha(clip->GetChildByName("glowp"), hq ? 0.0f : node.glow[1]);
    // Every arrow is set, not just those whose bits are on, so arrows from an earlier state are
    // hidden again.
    for (size_t bit = 0; bit < std::size(kNodeMapArrowNames); ++bit)
        clip->GetChildByName(kNodeMapArrowNames[bit]).SetVisible((node.arrowBits >> bit) & 1u);
    // "selected" plays on from frame 2 (no ring); the drawing holds it there
    // on every block no cursor is on, so only a cursor's block runs through its ring.
    clip->GetChildByName("selected").GotoAndPlay(2);
    NodeMapRandomStart(clip->GetChildByName("building"));
    // The players' pins show where the cursors stand (the cursors show them).
    for (const char* pin : {"p0", "p1", "p2", "p3"})
        clip->GetChildByName(pin).SetVisible(false);
}

// Brings a level block's clip in line with its node and the selection; DrawBlocks calls it for
// each block it draws. The node is looked up before the clip is tested, so the index must be
// inside m_nodes even for a block without a clip.
void KyNodeMapMenuNeighborhood::RefreshBlockClip(size_t index, bool selected)
{
    KyMovieClipObject* clip = index < m_blockClips.size() ? m_blockClips[index].clip.Get() : nullptr;
    const Node& node = m_nodes[index];
    if (clip == nullptr || !node.levelNode || node.frame.IsEmpty())
        return;
    // Selection comes first. A mark counts only on an unvisited block: a visited one that is
    // marked, such as the block the player stands on, still shows state 0.
    const int32_t state = selected ? 2 : node.unvisited && node.marked ? 3 : node.unvisited ? 1 : 0;
    char label[80];
    std::snprintf(label, sizeof(label), "%s%d", node.frame.CStr(), state);
    // The clip is moved only when its label differs, so a block whose state is unchanged isn't
    // sent to the same frame again on every draw.
    if (!clip->IsCurrentFrameLabel(label))
        NodeMapGotoLabel(clip, label);
    for (size_t bit = 0; bit < std::size(kNodeMapArrowNames); ++bit)
        clip->GetChildByName(kNodeMapArrowNames[bit]).SetVisible((node.arrowBits >> bit) & 1u);
    if (!selected)
        clip->GetChildByName("selected").GotoAndPlay(2);
}

// Picks the up arrow for the column a wide block is entered by. For a block starting at column 2
// and entered from column 4, 8 << 2 is 32, bit 5, which is "arrowup3". A one-column block always
// gets 8, "arrowup".
uint32_t KyNodeMapMenuNeighborhood::UpArrowBitForColumn(int32_t column, int32_t nodeX, int32_t span)
{
    return span > 1 && nodeX < column ? 8u << (column - nodeX) : 8u;
}

// Bits are added to those already set, so a wide block marked from two columns keeps both arrows:
// 8 and 16 make 24.
void KyNodeMapMenuNeighborhood::MarkBlock(Node& node, uint32_t arrowBits)
{
    node.marked = true;
    node.arrowBits |= arrowBits;
    SetUpBlockClip(size_t(&node - m_nodes.data()), true);
}

// A null end or a link to itself is ignored, so callers can pass blocks that may not exist. The
// link is stored as an index into m_nodes, with -1 for none.
void KyNodeMapMenuNeighborhood::LinkRoute(Node* from, int32_t direction, const Node* to)
{
    if (from != nullptr && to != nullptr && from != to)
        from->routeLinks[direction] = int32_t(to - m_nodes.data());
}

const KyNodeMapMenuNeighborhood::Node* KyNodeMapMenuNeighborhood::GetMarkedNeighbor(int32_t x, int32_t y,
                                                                                    int32_t direction) const
{
    const Node* node = GetNode(x, y);
    if (node == nullptr || direction < 0 || direction > 3)
        return nullptr;
    // A link made by the highlighting goes before the plain grid neighbour, since it may skip
    // blocks or lead to another row. Either one counts only while its target is marked, so a
    // cursor can't be led to a block that isn't open to it.
    const int32_t link = node->routeLinks[direction];
    if (link >= 0 && size_t(link) < m_nodes.size() && m_nodes[size_t(link)].marked)
        return &m_nodes[size_t(link)];
    const Node* next = GetNeighbor(x, y, direction);
    return next != nullptr && next->marked ? next : nullptr;
}

void KyNodeMapMenuNeighborhood::HighlightStartRow()
{
    ShowPickStart(true);
    std::vector<Node*> row;
    // Steps by whole blocks, so a wide one is listed once, and by one column over an empty cell.
    // The minimum of 1 keeps the loop moving if a span is 0.
    for (int32_t x = 0; x < m_width;)
    {
        Node* node = MutableNode(x, 0);
        if (node != nullptr && node->gridY == 0)
            row.push_back(node);
        x += node != nullptr ? std::max(node->span, 1) : 1;
    }
    auto open = [](const Node* node) { return node->levelNode && node->unvisited; };
    Node* previous = nullptr;
    for (size_t i = 0; i < row.size(); ++i)
    {
        Node& node = *row[i];
        // Asks whether any open block lies on either side, not just next door. Three single blocks
        // that are open, closed and open get the bits 2, 1 and 4: the ends point at each other and
        // the middle one lets the arrow through.
        const bool before = std::any_of(row.begin(), row.begin() + long(i), open);
        const bool after = std::any_of(row.begin() + long(i) + 1, row.end(), open);
        if (open(&node))
        {
            MarkBlock(node, (before ? 4u : 0u) | (after ? 2u : 0u));
            // A cursor steps over the blocks between two start blocks.
            LinkRoute(previous, kRight, &node);
            LinkRoute(&node, kLeft, previous);
            previous = &node;
        }
        else if (before && after)
        {
            // A block in between gets the arrow but no mark, so GetMarkedNeighbor never returns it
            // as a move because of this.
            node.arrowBits |= 1u;
            SetUpBlockClip(size_t(&node - m_nodes.data()), false);
        }
    }
}

// Marks where a player at this cell may go and links those blocks for the cursor. True means the
// start row was offered; false means either moves from a chosen block or that there is no block at
// the cell.
bool KyNodeMapMenuNeighborhood::HighlightMovesFrom(int32_t x, int32_t y, const KyLevelPlaylist* playlist)
{
    Node* from = MutableNode(x, y);
    if (from == nullptr)
        return false;
    ShowPickStart(false);
    // Links of the previous move must go first: LinkRoute writes only those that exist now, and an
    // old one left behind would still be preferred by GetMarkedNeighbor.
    for (Node& node : m_nodes)
        std::fill(std::begin(node.routeLinks), std::end(node.routeLinks), -1);
    const bool extraIcons = playlist != nullptr && !playlist->m_extraIcon.IsEmpty() && playlist->m_extraIconRange > 0 &&
                            playlist->m_extraIconCount > 0 && !playlist->m_extraIconModifiers.empty();
    // An unvisited block in the bottom row means that the start is still to be picked, so the
    // whole row is offered rather than the neighbours of this block.
    if (y == 0 && from->unvisited)
    {
        HighlightStartRow();
        if (extraIcons)
            for (Node& node : m_nodes)
                if (node.gridY == 0 && node.unvisited)
                    AddExtraIcon(node, *playlist);
        return true;
    }
    const int32_t span = std::max(from->span, 1);
    if (extraIcons)
    {
        // The window reaches range rows up, none down, and range columns past either side of the
        // block; a wide block counts if any of its columns falls inside. From a block on columns 2
        // and 3 with a range of 1, that is columns 1 to 4 of this row and the next.
        const int32_t range = playlist->m_extraIconRange;
        for (Node& node : m_nodes)
            if (node.unvisited && node.gridY >= y && node.gridY <= y + range &&
                node.gridX <= from->gridX + span - 1 + range && node.gridX + std::max(node.span, 1) - 1 >= from->gridX - range)
                AddExtraIcon(node, *playlist);
    }
    // The block itself is marked, though without arrows, so that a link or step back to it passes
    // the check in GetMarkedNeighbor.
    from->marked = true;
    auto open = [](const Node* node) { return node != nullptr && node->levelNode && node->unvisited; };
    // The columns just outside the block, taken from its own left edge, because x may be any
    // column of a wide block. A missing, visited or filler block there becomes null, which
    // LinkRoute ignores.
    Node* left = MutableNode(from->gridX - 1, y);
    Node* right = MutableNode(from->gridX + span, y);
    left = open(left) ? left : nullptr;
    right = open(right) ? right : nullptr;
    if (left != nullptr)
        MarkBlock(*left, 2u);
    if (right != nullptr)
        MarkBlock(*right, 4u);
    // The HQ across the top shows one up arrow; a wide block one per column it is entered by.
    std::vector<Node*> above;
    for (int32_t column = from->gridX; column < from->gridX + span; ++column)
    {
        Node* next = MutableNode(column, y + 1);
        if (!open(next))
            continue;
        MarkBlock(*next, next->gridY < m_height - 1 ? UpArrowBitForColumn(column, next->gridX, next->span) : 8u);
        // A wide block is met once per column, and each time MarkBlock adds that column's arrow,
        // but it goes on the route list once. The list runs from left to right, and the links
        // below depend on that order.
        if (std::find(above.begin(), above.end(), next) == above.end())
            above.push_back(next);
    }
    // The cursor's routes: along the row past the block it came from (to it
    // when it is a lockbox, which may be entered again), and up to the next row.
    Node* back = from->lockbox ? from : nullptr;
    // With no lockbox to return to, the left and right blocks link straight to each other across
    // the current one; with a lockbox the route stops on it in between.
    LinkRoute(left, kRight, back != nullptr ? back : right);
    LinkRoute(right, kLeft, back != nullptr ? back : left);
    LinkRoute(back, kLeft, left);
    LinkRoute(back, kRight, right);
    for (size_t i = 0; i < above.size(); ++i)
    {
        // The upper blocks form a chain from left to right. Its ends lead on to the side blocks of
        // the current row, or to the lockbox where a side block is missing.
        LinkRoute(above[i], kLeft, i > 0 ? above[i - 1] : left != nullptr ? left : back);
        LinkRoute(above[i], kRight, i + 1 < above.size() ? above[i + 1] : right != nullptr ? right : back);
        // Going down prefers the lockbox. Without it, and with both sides open, the first of two
        // upper blocks leads to the left block and the second to the right one.
        LinkRoute(above[i], kTowardStart, back != nullptr ? back : i == 0 && left != nullptr ? left : right);
    }
    // Going up, the left block and the lockbox lead to the leftmost upper block and the right one
    // to the rightmost. The check is needed because front and back may not be called on an empty
    // list.
    if (!above.empty())
    {
        LinkRoute(left, kTowardHq, above.front());
        LinkRoute(right, kTowardHq, above.back());
        LinkRoute(back, kTowardHq, above.front());
    }
    return false;
}

// The position is relative to the area clip, so anything drawn there must add the area's own
// position. If the child is missing, px and py are left as they were.
bool KyNodeMapMenuNeighborhood::GetAreaChildPosition(const char* name, float& px, float& py) const
{
    KyMovieClipObject* area = m_areaClip.Get();
    KyMovieClipRef child = area != nullptr ? area->GetChildByName(name) : KyMovieClipRef();
    if (child.IsEmpty())
        return false;
    child.GetPosition(px, py);
    return true;
}

// The HQ's row lies above the last row of level cells, so its cell positions are worked out from
// the two rows below it. If either of those cells is missing, the "hq" child's position is used.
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
            // Carries the step between the two rows on by one more: cells at y 100 and 160 put the
            // HQ's cell at 2 * 100 - 160 = 40.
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
        // The centre of a wide block is halfway between its first and last cell: 100 and 180 give
        // 140. If the last cell has no position, the first one's is used.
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
        // Each record uses the same clip name, so if one can't be made the rest are given up too.
        // A record without a cell position is merely skipped, so an index into m_pathClips need
        // not match the record's index.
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

// Draws the area first, then each block in m_nodes order with its own icons right after it, so
// later blocks cover earlier ones where they overlap. Blocks are placed from the area's position
// on each draw and follow it when it moves.
void KyNodeMapMenuNeighborhood::DrawBlocks(KyRenderer* renderer, KyRenderContext* context, const Node* selected,
                                           const std::vector<std::pair<int32_t, int32_t>>& cursors)
{
    KyMovieClipObject* area = m_areaClip.Get();
    if (area == nullptr)
        return;
    area->Render(renderer, context);
    UpdateHqLabel();
    // Collected again on every draw, as column plus row times width: in a map 5 wide, a patrol at
    // column 2 of row 3 is cell 17. Only blocks that were actually drawn are listed.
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
        // A cursor on any column of a wide block selects the whole block.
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
        size_t slot = 0;
        for (const std::vector<KyMovieClipHandle>* list : {&m_blockClips[i].icons, &m_blockClips[i].extras})
            for (const KyMovieClipHandle& handle : *list)
                if (KyMovieClipObject* icon = handle.Get())
                {
                    // The slot moves on only for icons that exist, so the row closes up without
                    // gaps across both lists.
                    icon->SetPosition(areaX + px + kNodeMapIconLeft + kNodeMapIconStep * float(slot++),
                                      areaY + py + kNodeMapIconTop);
                    icon->Render(renderer, context);
                }
    }
}

// Draws only the path clips; the area itself is rendered by DrawBlocks. Drawn after the blocks, as
// RenderAtDelegate does it, the route lies on top of them.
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
            // The clip's stored position is relative to the area. Without putting it back, the
            // area's offset would be added again on each draw and the route would drift away.
            clip->SetPosition(px, py);
        }
}

// The object must be a KyNodeMapMenuNeighborhood passed as a plain pointer; the cast can't check
// it.
void KyNodeMapMenuNeighborhood::RenderAtDelegate(void* object, KyRenderer* renderer, KyRenderContext* context,
                                                 KyFlashRenderDelegate*)
{
    auto* map = static_cast<KyNodeMapMenuNeighborhood*>(object);
    KyMovieClipObject* area = map != nullptr ? map->m_areaClip.Get() : nullptr;
    if (area == nullptr || context == nullptr)
        return;
    // The place's own matrix is in force: the map draws around its origin.
    const Math::KyVector3 position = area->GetPosition();
    area->SetPosition(0.0f, 0.0f);
    // No selected node and no cursors are passed, so no block is drawn as selected here.
    map->DrawBlocks(renderer, context, nullptr, {});
    map->DrawAreaAndPatrols(renderer, context);
    // The area's position is put back, since every other draw places the blocks and paths relative
    // to it.
    area->SetPosition(position.x, position.y);
}

void KyNodeMapMenuNeighborhood::ReleaseBlockClips()
{
    for (BlockClips& clips : m_blockClips)
    {
        clips.clip.Release();
        for (KyMovieClipHandle& icon : clips.icons)
            icon.Release();
        for (KyMovieClipHandle& icon : clips.extras)
            icon.Release();
    }
    m_blockClips.clear();
}

// Lets go of the display only: the nodes and cells stay, and CreateBlockClips can make block clips
// again once there is an area. It also works when nothing has been made.
void KyNodeMapMenuNeighborhood::ReleaseDisplay()
{
    ReleaseBlockClips();
    ClearPathClips();
    m_patrolDrawCells.clear();
    // Each label drops its target before it is destroyed, and both go before the area clip that
    // holds those targets.
    for (std::unique_ptr<KyScreenFontRenderDelegate>* label : {&m_pickStartLabel, &m_hqLabel})
        if (*label != nullptr)
        {
            (*label)->SetTarget(nullptr);
            label->reset();
        }
    m_areaClip.Release();
}

// Rebuilds the map for display from a saved summary instead of generating it. The old display and
// nodes are dropped before the summary is checked, so a false return leaves the map empty, not as
// it was.
bool KyNodeMapMenuNeighborhood::BuildFromSummary(const KyLevelPlaylist& playlist, const KyNodeMapSummary& summary)
{
    ReleaseDisplay();
    m_nodes.clear();
    m_cells.clear();
    m_hasFirstTradeshowNode = false;
    const int32_t width = summary.width;
    const int32_t rows = summary.height;
    if (width < 1 || rows < 1 || NodeMapNewClip(m_areaClip, "nodemap.area") == nullptr)
        return false;
    m_width = width;
    // The summary's height counts only level rows; one more is added for the HQ. Height and run
    // must both be set before UpdateRowNumbers, which works from them.
    m_height = rows + 1;
    m_genMissionCurRun = summary.missionsGenerated;
    // A cell holds the index of the block covering it, or -1 for none.
    m_cells.assign(size_t(m_width) * size_t(m_height), -1);
    UpdateRowNumbers();
    const std::vector<KyLevelPlaylistLevel>& levels = playlist.GetLevels();
    std::vector<int32_t> summaryCells;  // per block, its summary cell
    for (size_t cell = 0; cell < summary.cells.size(); ++cell)
    {
        // The low byte is the level's index in the playlist and the rest is the status: 0x0302
        // means level 2 with status 3. A cell whose level index is out of range gives no block.
        const uint32_t value = summary.cells[cell];
        const uint32_t level = value & 0xFF;
        const uint32_t status = value >> 8;
        int32_t x = 0;
        int32_t y = 0;
        if (level >= levels.size() || !summary.GetCoordinates(int32_t(cell), x, y) || y >= rows)
            continue;
        Node node;
        node.gridX = x;
        node.gridY = y;
        // A span may be negative in the playlist; only its size matters for the width here.
        node.span = std::abs(levels[level].span);
        node.levelNode = true;
        node.lockbox = levels[level].lockbox;
        node.frame = levels[level].frame;
        node.levelFile = levels[level].file;
        // Status 3 is the pending block: it counts as unvisited and is also shown as selected
        // further down.
        node.unvisited = status == 1 || status == 3;
        SetGlow(node);
        const int32_t index = int32_t(m_nodes.size());
        // Each column of a wide block points to the same node, cut off at the map's right edge.
        // The index is taken before the node is added, so it is the place the node will get.
        for (int32_t column = x; column < std::min(x + std::max(node.span, 1), m_width); ++column)
            m_cells[size_t(column + y * m_width)] = index;
        m_nodes.push_back(node);
        summaryCells.push_back(int32_t(cell));
    }
    // The HQ is added last, as one block spanning the whole top row, with its glow fixed here
    // instead of taken from SetGlow.
    Node hq;
    hq.gridY = rows;
    hq.span = m_width;
    hq.levelNode = true;
    hq.frame = "hq";
    hq.glow[0] = 1.0f;
    hq.glow[1] = 0.0f;
    for (int32_t column = 0; column < m_width; ++column)
        m_cells[size_t(column + rows * m_width)] = int32_t(m_nodes.size());
    m_nodes.push_back(hq);
    summaryCells.push_back(summary.GetIndex(0, rows));

    // The blocks' clips as they were: the pending block selected, each with
    // the icons the summary lists on its cell.
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyLevelModifierDataManager* modifiers = design != nullptr ? design->GetLevelModifierDataManager() : nullptr;
    m_blockClips.resize(m_nodes.size());
    for (size_t i = 0; i < m_nodes.size(); ++i)
    {
        if (NodeMapNewClip(m_blockClips[i].clip, kNodeMapBlockClip) == nullptr)
            continue;
        SetUpBlockClip(i, false);
        const int32_t cell = summaryCells[i];
        // The bounds check matters for the HQ, whose row lies above the summary's level rows and
        // may have no cell in it.
        if (cell >= 0 && size_t(cell) < summary.cells.size() && (summary.cells[size_t(cell)] >> 8) == 3)
            RefreshBlockClip(i, true);
        for (const KyNodeMapSummary::Icon& icon : summary.miniBossIcons)
        {
            // Icons come from the summary, not from modifiers on the nodes, which are left empty
            // here. Calling CreateBlockIcons on such a block would therefore remove them. Icons
            // with an unknown index, or without the modifier data loaded, are skipped.
            if (icon.cell != cell || modifiers == nullptr || icon.icon >= modifiers->GetMinimapIcons().size())
                continue;
            const KyLevelModifierMinimapIcon& names = modifiers->GetMinimapIcons()[icon.icon];
            if (KyMovieClipHandle handle = NewIconClip(names.main.CStr(), names.sub.CStr()); handle.Get() != nullptr)
                m_blockClips[i].icons.push_back(handle);
        }
    }
    return true;
}
