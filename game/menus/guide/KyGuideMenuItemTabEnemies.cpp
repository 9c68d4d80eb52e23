/*
 * Builds the enemies page of the guide from the settings' groups, decides which groups the player
 * has met, and draws the grid and the selected group's details. Each kept group yields one entry
 * and one item at the same index, and the drawing and unlock code relies on that pairing.
 * Unlocking stores counts in the entries and fills the total text; the detail drawing later turns
 * the selected entry into texts and a dressed mannequin. The texts and mannequin are made once in
 * the constructor, then attached, detached or hidden as the selection changes, until Destroy
 * releases them.
 */
#include "game/menus/guide/KyGuideMenuItemTabEnemies.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/components/KyLevelQueries.h"
#include "game/data/KyGuideSettings.h"
#include "game/data/KyProgressFormat.h"
#include "game/menus/guide/KyGuideMannequin.h"
#include "game/menus/guide/KyGuideMenu_local.h"
#include "game/online/KyMetricsManager.h"

namespace
{
constexpr uint32_t kEnemyGreen = 0x78FD6CFFu;
constexpr uint32_t kEnemyWhite = 0xFFFFFFFFu;
constexpr uint32_t kEnemyShade = 0x00000080u;

void EnemyText(KyGuideTextSlot& slot, uint32_t colour, float scale, float boxWidth)
{
    // Create replaces any earlier text with a default one, so the style, scale and width have to
    // be set after it.
    KyScreenFontRenderDelegate* text = slot.Create();
    text->SetStyle(0, colour, 1.0f, 1, kEnemyShade, 0.25f);
    text->SetUniformScale(scale);
    text->SetMaxWidth(boxWidth);
}

KyMovieClipRef EnemyChild(KyMovieClipRef clip, const char* name)
{
    // An invalid parent gives an empty reference, which makes a text slot's AttachTo detach
    // instead of draw.
    return clip.IsValid() ? clip.GetChild(name) : KyMovieClipRef();
}

// A dictionary format of one whole-number field filled with value; false
// (and out untouched) when the text is missing or of another form.
bool EnemyFormatCount(const char* key, uint64_t value, KyStringFixed<64>& out)
{
    KyLocalizationManager* texts = KyLocalizationManager::PeekInstance();
    const char* format = texts != nullptr ? texts->GetString(key) : nullptr;
    // The dictionary text becomes the snprintf format below, so its form is checked first; a
    // different field type would misread the int argument.
    if (!KyProgressFormat::IsCountFormat(format))
        return false;
    char text[64];
    // The field takes an int, so larger values are capped: 3000000000 prints as 2147483647 instead
    // of turning negative.
    std::snprintf(text, sizeof(text), format, static_cast<int>(std::min<uint64_t>(value, 0x7FFFFFFFu)));
    out = text;
    return true;
}

// The groups the running level reports present.
std::map<uint32_t, uint8_t> EnemyGroupsInLevel()
{
    std::map<uint32_t, uint8_t> set;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage collect(KyHash::Compute("CollectEnemyGuideExistSet"));
        // The message carries a pointer to this local map, which the subscribers fill during the
        // send. Without an entity manager the set stays empty.
        collect.SetArgument<std::map<uint32_t, uint8_t>*>(&set);
        entities->SendMsgToSubscribers(collect);
    }
    return set;
}

// The settings' equipment of a group as the mannequin's part records.
std::vector<KyEquipmentDisplayData> EnemyParts(const std::vector<KyWeaponDisplayData>& equipment)
{
    std::vector<KyEquipmentDisplayData> parts;
    for (const KyWeaponDisplayData& item : equipment)
    {
        KyEquipmentDisplayData part;
        part.attachmentName = item.clip;
        part.useNamedClip = item.exportclip ? 1 : 0;
        part.hidden = item.hide ? 1 : 0;
        part.perpetual = item.hasperpetualanim ? 1 : 0;
        // The part keeps the frame in one byte, so it is capped before the cast: 300 becomes 255,
        // where a bare cast would give 44.
        part.frame = static_cast<uint8_t>(std::min<uint32_t>(item.frame, 255u));
        parts.push_back(part);
    }
    return parts;
}

uint64_t EnemySixKills(const KyPlayerMetrics& player)
{
    // Widening the first operand makes the whole chain of additions 64-bit, so the sum cannot wrap
    // at 32 bits.
    return uint64_t(player.killsSource126) + player.killsSource5OtherGun + player.killsSource5CurrentGun +
           player.killsSource47 + player.killsSource3 + player.killsSource9;
}
}  // namespace

KyGuideMenuItemTabEnemies::KyGuideMenuItemTabEnemies(const KyGuideSettings* settings)
    : KyGuideMenuItemTabStandard(kKindEnemies)
{
    if (settings != nullptr)
        for (const KyGuideSettingsDefs::EnemyGroup& group : settings->m_enemyGroups)
        {
            // A group without an id is skipped before either list grows, which keeps m_entries and
            // m_items at matching indices.
            if (group.id.IsEmpty())
                continue;
            Entry entry;
            entry.id = group.id;
            entry.name = group.name;
            entry.descriptionKeys = DescriptionKeys(group.descriptions);
            entry.viewSeen = group.viewSeen;
            entry.asset = group.asset;
            entry.anim = group.anim;
            entry.parts = EnemyParts(group.equipment);
            entry.paletteGroup = group.palette.m_groupHash;
            entry.palette = group.palette.m_paletteHash;
            entry.scale = group.scale;
            entry.offsetX = group.offsetX;
            entry.offsetY = group.offsetY;
            m_entries.push_back(entry);
            Item item;
            // The hash of the group id is the key for the profile's kills, the player's metrics,
            // the level's present set and the mannequin's shown group.
            item.hash = KyHash::Compute(group.id.CStr());
            m_items.push_back(item);
        }
    // Runs after the loop because the grid needs the final item count.
    SetupGrid(3, 5, GetItemCount());
    EnemyText(m_label, kEnemyGreen, 0.875f, 212.0f);
    EnemyText(m_count, kEnemyGreen, 0.75f, 212.0f);
    EnemyText(m_totalKillsText, kEnemyWhite, 0.875f, 256.0f);
    for (KyGuideTextSlot& description : m_descriptions)
        EnemyText(description, kEnemyWhite, 0.6875f, 260.0f);
    m_mannequin = new KyGuideMannequin_Enemy();
    m_mannequin->Hide();
}

KyGuideMenuItemTabEnemies::~KyGuideMenuItemTabEnemies() = default;

void KyGuideMenuItemTabEnemies::Destroy()
{
    m_label.Destroy();
    m_count.Destroy();
    m_totalKillsText.Destroy();
    for (KyGuideTextSlot& description : m_descriptions)
        description.Destroy();
    if (KyGuideMannequin_Enemy* mannequin = m_mannequin.Get())
    {
        // The mannequin leaves its parent before it is destroyed, so the parent keeps no child
        // that is already torn down.
        if (KyDisplayNodeObject* parent = mannequin->GetParent())
            parent->RemoveChild(mannequin);
        mannequin->Destroy();
        // With the pointer emptied, a second Destroy skips this block, and DrawMannequin and
        // HideMannequin skip the mannequin.
        m_mannequin = KySmartPointer<KyGuideMannequin_Enemy>();
    }
    m_shownGroup = kNoGroup;
    KyGuideMenuItemTabStandard::Destroy();
}

const char* KyGuideMenuItemTabEnemies::GetTotalKillsText() const
{
    return m_totalKillsText.Get() != nullptr ? m_totalKillsText.Get()->GetLiteralText() : "";
}

const char* KyGuideMenuItemTabEnemies::GetCountText() const
{
    return m_count.Get() != nullptr ? m_count.Get()->GetLiteralText() : "";
}

// Adds up three sources per group: profile kills, the player's metrics and presence in the running
// level, which counts as one. With 40 in the profile, 3 in the metrics and the group present, the
// count is 44. Profile and metrics may each be null and then add nothing.
void KyGuideMenuItemTabEnemies::UnlockItems(int32_t userIndex, KyGameUserProfile* profile, KyMetricsManager* metrics)
{
    const KyPlayerMetrics* player = metrics != nullptr ? metrics->GetPlayerStats(userIndex) : nullptr;
    const std::map<uint32_t, uint8_t> present = EnemyGroupsInLevel();
    for (size_t i = 0; i < m_entries.size(); ++i)
    {
        const uint32_t hash = m_items[i].hash;
        uint64_t count = 0;
        // Kept apart from the count because a stored record of 0 kills still counts as met and
        // unlocks the item.
        bool met = false;
        if (profile != nullptr)
            if (auto it = profile->m_lifetimeStats.killsByEnemyGroup.find(hash);
                it != profile->m_lifetimeStats.killsByEnemyGroup.end())
                count += it->second, met = true;
        if (player != nullptr)
            if (auto it = player->killsByEnemyType.find(hash); it != player->killsByEnemyType.end())
                count += it->second, met = true;
        if (present.count(hash) != 0)
            count += 1, met = true;
        if (!met)
            continue;
        m_entries[i].count = static_cast<int32_t>(std::min<uint64_t>(count, 0x7FFFFFFFu));
        UnlockItem(static_cast<int32_t>(i));
    }
    // Starts again from zero, so repeated loads do not add the same kills twice.
    m_totalKills = 0;
    if (profile != nullptr)
        for (uint32_t kills : profile->m_lifetimeStats.nonTutorialKills)
            m_totalKills += kills;
    if (player != nullptr)
    {
        const int32_t levelType = KyLevelUtils::GetLevelType();
        // The player's current kills join the total only in level types 0 to 2; elsewhere the
        // total is the profile's sum alone.
        if (levelType >= 0 && levelType <= 2)
            m_totalKills += EnemySixKills(*player);
    }
    KyStringFixed<64> text;
    // If the format is missing or unsuitable, the text keeps its earlier content.
    if (EnemyFormatCount("ksiGuideTotalKills", m_totalKills, text))
        m_totalKillsText.SetText(text.CStr());
}

void KyGuideMenuItemTabEnemies::DrawItemGrid(int32_t, float, KyMovieClipRef guide)
{
    // The cell routine takes a plain function pointer, so the lambda captures nothing and gets the
    // tab back from the pointer it is handed. The group id serves as the icon label.
    DrawItemCells(GetPageClip(guide), [](const void* tab, int32_t index) {
        const auto* self = static_cast<const KyGuideMenuItemTabEnemies*>(tab);
        return self->m_entries[static_cast<size_t>(index)].id.CStr();
    });
}

void KyGuideMenuItemTabEnemies::DrawItemDetail(int32_t, float dt, KyMovieClipRef details)
{
    // Attached before the locked check, so the total also shows while a locked item is selected.
    m_totalKillsText.AttachTo(EnemyChild(details, "totalkills"));
    const int32_t index = GetSelectedIndex();
    const Item* item = GetItem(index);
    // This return also protects the m_entries lookup below, which has no range check of its own.
    if (item == nullptr || item->state == kStateLocked)
    {
        DrawCheck(kStateLocked, details);
        ReleaseDetailTexts();
        return;
    }
    const Entry& entry = m_entries[static_cast<size_t>(index)];
    DrawCheck(item->state, details);
    DrawMannequin(m_entries[static_cast<size_t>(index)], item->hash, dt, details);
    KyLocalizationManager* texts = KyLocalizationManager::PeekInstance();
    const char* name = texts != nullptr ? texts->GetString(entry.name.CStr()) : nullptr;
    // Without a translation the raw key is shown, so the label never keeps the previous group's
    // name.
    m_label.SetText(name != nullptr ? name : entry.name.CStr());
    m_label.AttachTo(EnemyChild(details, "label"));
    KyStringFixed<64> count;
    // viewSeen picks the "seen" wording over the kills wording for the same number. A failed
    // format blanks the line, which would otherwise show the last group's count.
    if (!EnemyFormatCount(entry.viewSeen ? "ksiGuideEnemySeen" : "ksiTotalKills", uint64_t(entry.count), count))
        count = "";
    m_count.SetText(count.CStr());
    m_count.AttachTo(EnemyChild(details, "kills"));
    DrawDescriptionLines(m_descriptions, entry.descriptionKeys, details);
}

// Detaches the texts without destroying them, so the next unlocked selection can attach them
// again. The total kills text is left alone because it does not depend on the selection.
void KyGuideMenuItemTabEnemies::ReleaseDetailTexts()
{
    m_label.Detach();
    m_count.Detach();
    for (KyGuideTextSlot& description : m_descriptions)
        description.Detach();
    HideMannequin();
}

// A newly selected group dresses the soldier once; every frame it draws in
// the details' "enemy" child and runs on.
void KyGuideMenuItemTabEnemies::DrawMannequin(const Entry& entry, uint32_t group, float dt, KyMovieClipRef details)
{
    KyGuideMannequin_Enemy* mannequin = m_mannequin.Get();
    if (mannequin == nullptr)
        return;
    if (entry.asset.IsEmpty())
        HideMannequin();
    else
    {
        // Moving from one group to another dresses the mannequin once; later frames on the same
        // group skip this, so the animation label is not restarted each frame.
        if (group != m_shownGroup)
        {
            m_shownGroup = group;
            mannequin->SetVisible(true);
            mannequin->SetBodyClip(entry.asset.CStr());
            mannequin->PlayLabel(entry.anim.CStr());
            mannequin->SetParts(entry.parts);
            mannequin->SetPalette(entry.paletteGroup, entry.palette);
            mannequin->SetScale(entry.scale);
            mannequin->SetPosition(entry.offsetX, entry.offsetY);
        }
        mannequin->AttachToClip(EnemyChild(details, "enemy"));
    }
    mannequin->Tick(dt);
}

void KyGuideMenuItemTabEnemies::HideMannequin()
{
    if (m_mannequin.Get() != nullptr)
        m_mannequin->Hide();
    // Forgetting the group makes the next draw take the dressing branch, which is also where the
    // mannequin becomes visible again. Otherwise, going from a group to a locked item and back
    // would leave it hidden.
    m_shownGroup = kNoGroup;
}
