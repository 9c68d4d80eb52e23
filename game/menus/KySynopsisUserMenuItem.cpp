/*
 * Shows one user's mission statistics on a card clip: time and score digits, best badges, ten
 * figure lines, a scrolling list of per-level rows and a continue button. The constructor builds
 * the parts and leaves the card hidden. SetStats copies the figures and passes them to every part,
 * SetUser picks whose slot it is, and both finish in AttachTexts, which binds the texts to the
 * card's anchors or unbinds them. ShowReadyButton and SetReady together decide what the continue
 * controls show, and Accept reports the user's confirmation through a callback. The text delegates
 * are owned by hand: Destroy detaches them and the destructor deletes them.
 */
#include "game/menus/KySynopsisUserMenuItem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemListBox.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/KyPostLevelStyle.h"
#include "game/menus/setup/KyReadyButtonMenuItem.h"
#include "game/menus/setup/KyStatDetailMenuItem.h"
#include "game/online/KyGameUser.h"
#include "game/online/PlatformUser.h"

namespace
{
constexpr uint32_t kSynopsisWhite = 0xFFFFFFFFu;
constexpr uint32_t kSynopsisOutline = 0x202020FFu;
// Font alignments: a figure's label starts at its anchor and its value ends
// at its own, so that each column reads as a table inside the card.
constexpr int32_t kSynopsisTextEnds = 0;
constexpr int32_t kSynopsisTextStarts = 1;
// Used both for drawing in SynopsisText and for measuring in GetLabelRoom; the two must agree or
// labels get the wrong room.
constexpr float kSynopsisLineScale = 0.5f;
// The widest a figure's label is drawn, and the space it keeps from its value.
constexpr float kSynopsisLabelWidth = 120.0f;
constexpr float kSynopsisLabelGap = 6.0f;
// The name's box, from its anchor rightwards.
constexpr float kSynopsisNameWidth = 124.0f;
// The per-level rows' area, centred on the card's "scrollbounds" (a place
// without a size of its own), and its scroll step.
constexpr float kSynopsisListHalfWidth = 135.0f;
constexpr float kSynopsisListHalfHeight = 83.0f;
constexpr float kSynopsisListStep = 25.0f;
// The continue key's glyph: its scale, and its place right of the continue
// button's middle (the button is 120 wide with a 6-wide outline), or on the
// card without one.
constexpr float kSynopsisKeyScale = 0.7f;
constexpr float kSynopsisButtonTextScale = 0.68f;
constexpr float kSynopsisKeyX = 98.0f;
constexpr float kSynopsisKeyY = 250.0f;

// The value of a float figure as shown: "%.0f" of trunc(v), or of trunc(v + 0.5) when rounded.
KyStringFixed<32> SynopsisFloat(double value, bool rounded)
{
    char text[32];
    // Truncating first keeps "%.0f" from rounding by itself: 12.6 shows as 12, or as 13 when
    // rounded (12.6 + 0.5 = 13.1). Infinite or undefined values show as 0.
    const double shown = std::trunc(rounded ? value + 0.5 : value);
    std::snprintf(text, sizeof(text), "%.0f", std::isfinite(shown) ? shown : 0.0);
    return text;
}

KyStringFixed<32> SynopsisInt(int64_t value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(value));
    return text;
}

// A per-level value: the figure divided by the levels played, 0 without levels.
double PerLevel(double figure, double levels) { return levels > 0.0 ? figure / levels : 0.0; }

// "%02d:%02d" up to 9 minutes, "%d:%02d" above, "999:59" from 59,999 s.
KyStringFixed<32> MinutesSeconds(double seconds)
{
    char text[32] = "999:59";
    // Negative, infinite and undefined times count as 0 and show "00:00".
    const int64_t whole = seconds > 0.0 && std::isfinite(seconds) ? int64_t(seconds) : 0;
    // 65 s gives "01:05" and 754 s gives "12:34". From the limit on, the preset text stays.
    if (whole < 59999)
        std::snprintf(text, sizeof(text), whole < 600 ? "%02d:%02d" : "%d:%02d", int(whole / 60), int(whole % 60));
    return text;
}

// The figure lines: label anchor, value anchor, text key.
struct SynopsisLine
{
    const char* labelAnchor;
    const char* valueAnchor;
    const char* text;
};
// The position in this table is the line number that SynopsisLineValue switches on, so a line
// added or moved here needs the same change there.
constexpr SynopsisLine kSynopsisLines[] = {
    {"ldmgtaken", "dmgtaken", "ksiDamageReceivedText"},
    {"ldeaths", "deaths", "ksiDeathsText"},
    {"llootlost", "lootlost", "ksiLootLost"},
    {"lobjfailed", "objfailed", "ksiObjFailed"},
    {"lmoneylost", "moneylost", "ksiCurrencyLost"},
    {"ldmgdealt", "dmgdealt", "ksiDamageDealtText"},
    {"lkills", "kills", "ksiKillsText"},
    {"llootgained", "lootgained", "ksiLootGained"},
    {"lobjcompleted", "objcompleted", "ksiObjCompleted"},
    {"lmoney", "money", "ksiCurrencyGained"},
};
constexpr int32_t kSynopsisLineCount = int32_t(sizeof(kSynopsisLines) / sizeof(kSynopsisLines[0]));
// Guards the number of lines, not their order.
static_assert(kSynopsisLineCount == 10);

// The values of the figure lines, in the table's order. Damage shows in
// health points (the units a character's health is counted in), as the level
// counted each hit where it took the health.
KyStringFixed<32> SynopsisLineValue(const KyMissionStats& s, int32_t line)
{
    switch (line)
    {
    case 0:
        return SynopsisFloat(s.damageTaken, true);
    case 1:
        return SynopsisInt(s.deaths);
    case 2:
        // Widening the first term makes the whole sum run in 64 bits, so the six counters cannot
        // wrap a 32-bit total.
        return SynopsisInt(int64_t(s.lootLost) + s.specialLootLost + s.lootAbandoned + s.specialLootAbandoned +
                           s.lootLost2 + s.specialLootLost2);
    case 3:
        return SynopsisInt(s.objectivesFailed);
    case 4:
        // Each amount is read as unsigned 32-bit and added in 64 bits, so two amounts of
        // 3,000,000,000 show as 6,000,000,000.
        return SynopsisInt(int64_t(uint32_t(s.currencyLostOnFailure)) + uint32_t(s.currencyAbandoned));
    case 5:
        return SynopsisFloat(s.damageDealt, true);
    case 6:
        return SynopsisInt(s.kills);
    case 7:
        return SynopsisInt(int64_t(s.lootSecured) + s.specialLootSecured);
    case 8:
        return SynopsisInt(s.objectivesCompleted);
    default:
        return SynopsisInt(uint32_t(s.currency));
    }
}

// The caller owns the result, and it has no target yet: AttachTexts gives it one.
KyScreenFontRenderDelegate* SynopsisText(int32_t alignment)
{
    auto* text = new KyScreenFontRenderDelegate();
    text->SetStyle(0, kSynopsisWhite, 1.0f, alignment, kSynopsisOutline, 0.125f);
    text->SetUniformScale(kSynopsisLineScale);
    return text;
}

// The index is the power of ten: entry 0 is the ones, entry 14 the hundred trillions. ShowScore
// relies on there being 15.
const char* const kScorePlaces[] = {"ones",         "tens",          "hundreds",        "thousands",
                                    "tenthousands", "hundredthousands", "millions",     "tenmillions",
                                    "hundredmillions", "billions",    "tenbillions",     "hundredbillions",
                                    "trillions",    "tentrillions",  "hundredtrillions"};
}  // namespace

KySynopsisUserMenuItem::KySynopsisUserMenuItem(KyGameUserManagerBase* users) : m_users(users)
{
    SetItemFlag(kItemFocusable, false);
    m_card = new KyMenuItemImage(kCardClip);
    AddChild(m_card.Get(), 0);
    KyMovieClipObject* clip = m_card->GetClip();
    if (clip != nullptr)
    {
        clip->Stop();
        // The badges start dark; SetStats lights those that were earned.
        for (const char* badge : {"bestobj", "bestloot", "bestmoney", "bestkills", "bestdmg"})
            if (KyMovieClipRef ref = clip->GetChildByPath(badge); ref.IsValid())
                ref.SetVisible(false);
    }
    // The continue button waits hidden until the screen takes accepts; it is
    // lit while its user is not ready.
    m_readyButton = new KyReadyButtonMenuItem(users);
    // Without a card clip the button gets empty references, so the card can still be built.
    m_readyButton->SetClips(clip != nullptr ? clip->GetChildByPath("continuebtn") : KyMovieClipRef(),
                            clip != nullptr ? clip->GetChildByPath("continuetxt") : KyMovieClipRef(), false);
    m_readyButton->SetSelectable(true);
    // The caption stands inside the button's 120-wide plate.
    m_readyButton->SetTextScale(kSynopsisButtonTextScale);
    AddChild(m_readyButton.Get(), 0);
    // The key's glyph stands right of the button, inside the card.
    m_continueKey = new KyMenuItemButtonHelp(KyInputActionNames::kMenuSelect, 0, nullptr, nullptr);
    m_continueKey->SetText("");
    m_continueKey->SetScale(kSynopsisKeyScale, kSynopsisKeyScale);
    // The constants are the place on the card itself. With a button its position replaces both and
    // the x constant becomes an offset: a button at x 10 puts the glyph at 108, at the button's
    // own y.
    float keyX = kSynopsisKeyX, keyY = kSynopsisKeyY;
    if (KyMovieClipRef button = clip != nullptr ? clip->GetChildByPath("continuebtn") : KyMovieClipRef();
        button.IsValid())
    {
        button.GetPosition(keyX, keyY);
        keyX += kSynopsisKeyX;
    }
    m_continueKey->SetPosition(keyX, keyY);
    // Stays hidden until ShowReadyButton, and again while the user is ready.
    m_continueKey->SetVisible(false);
    AddChild(m_continueKey.Get(), 0);
    for (int32_t i = 0; i < kSynopsisLineCount; ++i)
    {
        // Slot 0 holds the label and slot 1 the value. Labels are set once here from text keys
        // (second argument true); values arrive with SetStats as finished strings (false).
        m_lineTexts[i][0] = SynopsisText(kSynopsisTextStarts);
        m_lineTexts[i][1] = SynopsisText(kSynopsisTextEnds);
        m_lineTexts[i][0]->SetText(kSynopsisLines[i].text, true);
        // A starting limit; SetStats narrows it once the value's width is known.
        m_lineTexts[i][0]->SetMaxWidth(kSynopsisLabelWidth);
    }
    // The list's box runs from its corner (the list box centres it on its place).
    KyBounds2D view;
    // The half extents are doubled here: the view spans 0 to 270 across and 0 to 166 down.
    view.m_left = 0.0f;
    view.m_right = 2.0f * kSynopsisListHalfWidth;
    view.m_top = 0.0f;
    view.m_bottom = 2.0f * kSynopsisListHalfHeight;
    view.m_valid = true;
    m_statList = new KyMenuItemListBox(view);
    m_statList->SetScrollOnly(true);
    m_statList->SetClipping(true);
    m_statList->SetCenterWhenFits(false);
    m_statList->SetScrollStep(kSynopsisListStep);
    // AttachTexts shows the list when there is a user and the card has its "scrollbounds".
    m_statList->SetVisible(false);
    if (KyMovieClipRef area = clip != nullptr ? clip->GetChildByPath("scrollbounds") : KyMovieClipRef();
        area.IsValid())
    {
        float x = 0.0f, y = 0.0f;
        area.GetPosition(x, y);
        m_statList->SetPosition(x, y);
    }
    AddChild(m_statList, 1);
    m_totalTitle = SynopsisText(kSynopsisTextStarts);
    m_totalTitle->SetText("ksiTotalDamageNullified", true);
    m_totalValue = SynopsisText(kSynopsisTextEnds);
    m_nameText = SynopsisText(KyScreenFontRenderDelegate::kAlignCentre);
    m_nameText->SetMaxWidth(kSynopsisNameWidth);
    // The name's box starts at its anchor: the text is centred in it.
    Math::KyMatrix44 nameShift;
    // Shifting by half the width, 62, makes the centred text fill 0 to 124 from the anchor.
    nameShift.MakeTranslation(kSynopsisNameWidth * 0.5f, 0.0f, 0.0f);
    m_nameText->SetTransform(nameShift);
    // An empty slot shows nothing; SetUser with a user of 0 or more reveals the card.
    SetVisible(false);
}

KySynopsisUserMenuItem::~KySynopsisUserMenuItem() { ReleaseTexts(); }

// The visitor receives each pointer by reference so that it can clear it, as ReleaseTexts does. It
// is a plain function pointer, so lambdas passed here cannot capture.
void KySynopsisUserMenuItem::ForEachText(void (*visit)(KyScreenFontRenderDelegate*&))
{
    for (auto& pair : m_lineTexts)
        for (KyScreenFontRenderDelegate*& text : pair)
            visit(text);
    for (KyScreenFontRenderDelegate** text : {&m_totalTitle, &m_totalValue, &m_nameText})
        visit(*text);
}

void KySynopsisUserMenuItem::ReleaseTexts()
{
    // Each text is detached before it is deleted, so none goes while still bound to a clip.
    // Clearing the pointer makes a repeated call do nothing.
    ForEachText([](KyScreenFontRenderDelegate*& text) {
        if (text != nullptr)
            text->SetTarget(nullptr);
        delete text;
        text = nullptr;
    });
}

void KySynopsisUserMenuItem::Destroy()
{
    // The texts target clips inside the card, so they are detached before the card is dropped.
    // They are not deleted yet, because SetStats and SetUser use them without a null check.
    ForEachText([](KyScreenFontRenderDelegate*& text) {
        if (text != nullptr)
            text->SetTarget(nullptr);
    });
    if (m_readyButton != nullptr)
        m_readyButton->Destroy();
    // Cleared so that later calls to SetUser, ShowReadyButton or SetReady skip the button.
    m_readyButton = nullptr;
    if (m_continueKey != nullptr)
        m_continueKey->Destroy();
    m_continueKey = nullptr;
    m_card = nullptr;
    m_statList = nullptr;
    KyMenuItem::Destroy();
}

// The texts draw on the card's anchors, and only while the slot has a user.
void KySynopsisUserMenuItem::AttachTexts()
{
    KyMovieClipObject* clip = m_card != nullptr ? m_card->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    const bool shown = m_shownUser >= 0;
    auto attach = [&](KyScreenFontRenderDelegate* text, const char* anchor) {
        KyMovieClipRef ref = clip->GetChildByPath(anchor);
        // A missing user and a missing anchor both give a null target, so the same call binds and
        // unbinds and can be repeated after any change.
        text->SetTarget(shown && ref.IsValid() ? ref.GetClip() : nullptr);
    };
    for (int32_t i = 0; i < kSynopsisLineCount; ++i)
    {
        attach(m_lineTexts[i][0], kSynopsisLines[i].labelAnchor);
        attach(m_lineTexts[i][1], kSynopsisLines[i].valueAnchor);
    }
    if (m_statList != nullptr)
        m_statList->SetVisible(shown && clip->GetChildByPath("scrollbounds").IsValid());
    // The total's two texts depend on m_total, so BuildRows has to run before this method when the
    // stats change.
    attach(m_totalTitle, m_total.IsEmpty() ? "" : "summtotaltxt");
    attach(m_totalValue, m_total.IsEmpty() ? "" : "summtotal");
    attach(m_nameText, "username");
}

void KySynopsisUserMenuItem::ShowDigit(KyMovieClipObject* clip, const char* path, int32_t digit)
{
    if (KyMovieClipRef place = clip != nullptr ? clip->GetChildByPath(path) : KyMovieClipRef(); place.IsValid())
    {
        place.SetVisible(true);
        // The digit itself serves as the frame number; a place the clip lacks is skipped.
        place.GotoFrame(uint16_t(digit % 10), true);
    }
}

// Splits the seconds into hours, minutes and seconds and sets two digits for each.
void KySynopsisUserMenuItem::ShowTime(KyMovieClipObject* clip, int32_t seconds)
{
    if (clip == nullptr)
        return;
    // The preset 99:59:59 is what shows from kMaxShownSeconds upwards.
    int32_t h = 99, m = 59, s = 59;
    if (seconds < kMaxShownSeconds)
    {
        // Negative times count as 0. For 3725 s the split is h 1, m 2 and s 3725 - 3600 - 120 = 5,
        // shown as 01, 02, 05.
        const int32_t t = seconds > 0 ? seconds : 0;
        h = t / 3600;
        m = (t % 3600) / 60;
        s = t - h * 3600 - m * 60;
    }
    // The child names are one unit off from what they show: the "day" places take the hours, the
    // "hour" places the minutes, and "tens" and "ones" the seconds.
    ShowDigit(clip, "daytens", (h / 10) % 10);
    ShowDigit(clip, "dayones", h % 10);
    ShowDigit(clip, "hourtens", m / 10);
    ShowDigit(clip, "hourones", m % 10);
    ShowDigit(clip, "tens", s / 10);
    ShowDigit(clip, "ones", s % 10);
}

void KySynopsisUserMenuItem::ShowScore()
{
    KyMovieClipObject* clip = m_card != nullptr ? m_card->GetClip() : nullptr;
    KyMovieClipRef score = clip != nullptr ? clip->GetChildByPath("score") : KyMovieClipRef();
    if (!score.IsValid())
        return;
    // Entry 0 of the flags belongs to the score, and a score of 0 gets no star even when flagged.
    if (KyMovieClipRef best = score.GetChild("best"); best.IsValid())
        best.SetVisible(m_flags.best[0] != 0 && m_stats.score > 0);
    // Capped at fifteen nines, the largest number the 15 places can show.
    uint64_t value = m_stats.score < 999999999999999ull ? m_stats.score : 999999999999999ull;
    // Starts at 1 so that a score of 0 still shows one digit. For 1203 the rest runs 120, 12, 1,
    // which gives 4.
    int32_t digits = 1;
    for (uint64_t rest = value / 10; rest != 0 && digits < 15; rest /= 10)
        ++digits;
    // The division sits in the loop header, so it also happens when a missing place is skipped and
    // the later digits stay in their own places. 1203 puts 3, 0, 2, 1 from the ones upwards.
    for (int32_t place = 0; place < 15; ++place, value /= 10)
    {
        KyMovieClipRef digit = score.GetChild(kScorePlaces[place]);
        if (!digit.IsValid())
            continue;
        // Places beyond the number's length are hidden, so no leading zeros show.
        digit.SetVisible(place < digits);
        digit.GotoFrame(uint16_t(value % 10), true);
    }
}

void KySynopsisUserMenuItem::AddRow(const char* icon, const char* label, const char* value, const char* suffix)
{
    // Rows past the capacity are dropped without notice.
    if (m_rowCount >= kMaxRows)
        return;
    Row& row = m_rows[m_rowCount++];
    // BuildRows passes text from temporaries that end with the call, so a row has to hold its own
    // characters rather than the pointers.
    row.icon = icon;
    row.label = label;
    row.value = value;
    row.suffix = suffix;
}

void KySynopsisUserMenuItem::BuildRows()
{
    const KyMissionStats& s = m_stats;
    // Starting from zero lets each SetStats rebuild the rows instead of adding to the old ones.
    m_rowCount = 0;
    // Failed levels count as played too: 3 completed and 1 failed divide the figures by 4.
    const double levels = double(s.levelsCompleted) + double(s.levelsFailed);
    const double minutes = double(s.standardLevelTime) / 60.0;
    // Under 0.01 minutes (0.6 s) the rate is 0, which avoids dividing by nothing or by a tiny
    // time.
    const double perMinute = minutes > 0.01 ? s.damageDealt / minutes : 0.0;
    AddRow("", "ksiSynopsisNumLevels", SynopsisFloat(levels, true).CStr());
    // The damage per minute is divided once more by the levels: 6000 damage in 600 s is 600 a
    // minute, and over 3 levels the row shows 200.
    AddRow("", "ksiSynopsisDpsPerLevel", SynopsisFloat(PerLevel(perMinute, levels), true).CStr());
    AddRow("", "ksiSynopsisCurrencyPerLevel", SynopsisFloat(PerLevel(double(s.currency), levels), true).CStr());
    AddRow("", "ksiSynopsisRelicUsesPerLevel", SynopsisFloat(PerLevel(s.mutationsActivated, levels), true).CStr());
    AddRow("", "ksiSynopsisBulletsDodgedPerLevel", SynopsisFloat(PerLevel(s.bulletsDodged, levels), true).CStr());
    AddRow("", "ksiSynopsisRollsPerLevel", SynopsisFloat(PerLevel(s.rolls, levels), true).CStr());
    AddRow("", "ksiSynopsisDigTimePerLevel", MinutesSeconds(PerLevel(s.digTime, levels)).CStr());

    // The stat modifiers that protected the user, and what they nullified in all.
    double nullified = 0.0;
    // Remembered to tell afterwards whether any modifier row was added; the total exists only in
    // that case.
    const int32_t firstModifierRow = m_rowCount;
    if (s.modifierLifeSteal > 0.0f)
    {
        // This row carries two figures, the amount stolen and its full potential, so it is built
        // apart from the table below: 30.7 of 50 shows as "30 / " with the suffix "50".
        KyStringFixed<32> stolen = SynopsisFloat(s.modifierLifeSteal, false);
        stolen.Append(" / ");
        AddRow("lifesteal", "ksiLifeStolen", stolen.CStr(), SynopsisFloat(s.modifierLifeStealFullPotential, false).CStr());
        nullified += s.modifierLifeSteal;
    }
    const struct
    {
        const char* icon;
        const char* label;
        float value;
        bool rounded;
    } modifiers[] = {{"resistance", "ksiDamageDefended", s.modifierDamageDefended, true},
                     {"defense", "ksiDamageDeflected", s.modifierDamageDeflected, false},
                     {"healthregen", "ksiRegen", s.modifierRegen, true},
                     {"oneshot", "ksiDamageAbsorbed", s.modifierDamageAbsorbed, true}};
    // A modifier that did nothing gets no row. The sum takes the exact values, not the shown ones,
    // so the total can differ slightly from the rows added by hand.
    for (const auto& modifier : modifiers)
        if (modifier.value > 0.0f)
        {
            AddRow(modifier.icon, modifier.label, SynopsisFloat(modifier.value, modifier.rounded).CStr());
            nullified += modifier.value;
        }
    // Cleared first so that a total from earlier stats does not stay; AttachTexts reads an empty
    // total as none.
    m_total = "";
    if (m_rowCount > firstModifierRow)
    {
        // The damage that would have come in without these three modifiers. Life steal and
        // regeneration count as nullified but not here: 100 taken, 20 defended and 10 stolen give
        // "30 / 120".
        const double taken = double(s.damageTaken) + s.modifierDamageAbsorbed + s.modifierDamageDefended +
                             s.modifierDamageDeflected;
        const double shownNullified = std::trunc(nullified + 0.5);
        const double shownTaken = std::trunc(taken + 0.5);
        char total[64];
        std::snprintf(total, sizeof(total), "%.0f / %.0f", std::isfinite(shownNullified) ? shownNullified : 0.0,
                      std::isfinite(shownTaken) ? shownTaken : 0.0);
        m_total = total;
    }
}

// One character statistics row per row, named in the current language (a
// missing text shows empty), from the top.
void KySynopsisUserMenuItem::FillStatList()
{
    if (m_statList == nullptr)
        return;
    // The old rows are taken from the end, so the remaining ones keep their indices.
    while (m_statList->GetItemCount() > 0)
        m_statList->RemoveItemAt(m_statList->GetItemCount() - 1);
    // May be null, in which case the rows still appear, with empty names.
    const KyLocalizationManager* strings = KyLocalizationManager::PeekInstance();
    for (int32_t i = 0; i < m_rowCount; ++i)
    {
        const Row& row = m_rows[i];
        const char* name = strings != nullptr ? strings->GetString(row.label.CStr()) : nullptr;
        auto* item = new KyStatDetailMenuItem();
        item->SetStat(row.icon.CStr(), name != nullptr ? name : "", row.value.CStr(), row.suffix.CStr());
        m_statList->AddItem(item);
    }
    // New figures start at the top even if the user had scrolled the old ones.
    m_statList->SetScrollOffset(0.0f);
}

void KySynopsisUserMenuItem::SetStats(const KyMissionStats& stats, const KySynopsisRecordFlags& flags)
{
    // Copied before anything else, because ShowScore and BuildRows read the members and not the
    // arguments.
    m_stats = stats;
    m_flags = flags;
    KyMovieClipObject* clip = m_card != nullptr ? m_card->GetClip() : nullptr;
    if (clip != nullptr)
    {
        ShowTime(clip, int32_t(uint32_t(stats.totalLevelTime)));
        // A best of nothing (no objective, loot, money, kill or damage) is
        // no best: its star stays off.
        const struct
        {
            const char* badge;
            // An index into flags.best. The numbers do not follow the table's order: loot is 4 and
            // money is 3.
            int32_t flag;
            bool some;
        } badges[] = {{"bestobj", 2, stats.objectivesCompleted > 0},
                      {"bestloot", 4, uint64_t(stats.lootSecured) + stats.specialLootSecured > 0},
                      {"bestmoney", 3, stats.currency > 0},
                      {"bestkills", 5, stats.kills > 0},
                      {"bestdmg", 6, stats.damageDealt > 0.0f}};
        for (const auto& badge : badges)
            if (KyMovieClipRef ref = clip->GetChildByPath(badge.badge); ref.IsValid())
                ref.SetVisible(flags.best[badge.flag] != 0 && badge.some);
    }
    ShowScore();
    // Fills the rows and the total, so it must come before FillStatList, the total's text and
    // AttachTexts, which read them.
    BuildRows();
    for (int32_t i = 0; i < kSynopsisLineCount; ++i)
    {
        const KyStringFixed<32> value = SynopsisLineValue(m_stats, i);
        m_lineTexts[i][1]->SetText(value.CStr(), false);
        // The label's limit depends on the value just set, so it is worked out again for every new
        // set of stats.
        m_lineTexts[i][0]->SetMaxWidth(GetLabelRoom(i, value.CStr()));
    }
    FillStatList();
    m_totalValue->SetText(m_total.CStr(), false);
    AttachTexts();
}

// The value ends at its anchor and grows left towards the label, so its width is taken off the
// distance between the anchors. With 130 between them and a value 40 wide, the label gets 130 - 40
// - 6 = 84.
float KySynopsisUserMenuItem::GetLabelRoom(int32_t line, const char* value) const
{
    KyMovieClipObject* clip = m_card != nullptr ? m_card->GetClip() : nullptr;
    if (clip == nullptr || line < 0 || line >= kSynopsisLineCount)
        return kSynopsisLabelWidth;
    const KyMovieClipRef label = clip->GetChildByPath(kSynopsisLines[line].labelAnchor);
    const KyMovieClipRef place = clip->GetChildByPath(kSynopsisLines[line].valueAnchor);
    if (!label.IsValid() || !place.IsValid())
        return kSynopsisLabelWidth;
    float width = 0.0f;
    float height = 0.0f;
    // A value that cannot be measured counts as 0 wide, leaving just the gap between the two.
    if (value == nullptr || !KyMenuUtils::MeasureText(0, value, uint32_t(std::strlen(value)), kSynopsisLineScale,
                                                      kSynopsisLineScale, width, height))
        width = 0.0f;
    const float room = place.GetX() - label.GetX() - width - kSynopsisLabelGap;
    // The limit stays between 1 and 120: a distance of 200 is cut to 120, and a value wider than
    // the space leaves 1 instead of a negative width.
    return std::clamp(room, 1.0f, kSynopsisLabelWidth);
}

float KySynopsisUserMenuItem::GetLabelMaxWidth(int32_t line) const
{
    // Reads back the limit SetStats last applied; 0 for a line outside the table or a text already
    // released.
    return line >= 0 && line < kSynopsisLineCount && m_lineTexts[line][0] != nullptr ? m_lineTexts[line][0]->GetMaxWidth()
                                                                                     : 0.0f;
}

void KySynopsisUserMenuItem::SetUser(int32_t user)
{
    // Every negative index becomes -1, the mark of an empty slot. It is stored first because the
    // rest of this method, AttachTexts included, reads it.
    m_shownUser = user < 0 ? -1 : user;
    SetVisible(m_shownUser >= 0);
    // The cast gives null when the active user is of another type, and the name is then empty.
    const auto* shown = m_users != nullptr && m_shownUser >= 0
                            ? dynamic_cast<const KyGameUser*>(m_users->GetActiveGameUser(m_shownUser))
                            : nullptr;
    const PlatformUser* platform = shown != nullptr ? shown->GetPlatformUser() : nullptr;
    m_nameText->SetText(platform != nullptr ? platform->GetDisplayName() : "", false);
    if (m_readyButton != nullptr)
    {
        m_readyButton->SetUserIndex(m_shownUser);
        m_readyButton->Refresh();
    }
    // Repeated here because the user decides whether the texts have targets; SetUser and SetStats
    // can therefore come in either order.
    AttachTexts();
}

void KySynopsisUserMenuItem::ShowReadyButton()
{
    // Opens the way for Accept and for taps on the button, and lets SetReady show the key again.
    m_readyShown = true;
    if (m_readyButton != nullptr)
    {
        m_readyButton->SetVisible(true);
        m_readyButton->Refresh();
    }
    if (m_continueKey != nullptr)
        m_continueKey->SetVisible(!m_ready);
}

void KySynopsisUserMenuItem::SetReady(bool ready)
{
    // Stored even while the button is hidden, so that ShowReadyButton can take it into account
    // later.
    m_ready = ready;
    if (m_readyButton != nullptr)
    {
        m_readyButton->SetReady(ready);
        m_readyButton->Refresh();
    }
    if (m_continueKey != nullptr)
        m_continueKey->SetVisible(m_readyShown && !ready);
}

bool KySynopsisUserMenuItem::Accept()
{
    // False tells the caller that the accept was not taken: the slot is empty or the button is not
    // up yet.
    if (m_shownUser < 0 || !m_readyShown)
        return false;
    // Accepting does not change the ready state here; that arrives through SetReady. Without a
    // callback the accept still counts as taken.
    if (m_accept != nullptr)
        m_accept(m_acceptOwner, m_shownUser);
    return true;
}

bool KySynopsisUserMenuItem::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    if (m_readyShown && m_readyButton != nullptr && m_readyButton->IsShown() &&
        KyPostLevelStyle::IsTapOnReadyButton(m_readyButton.Get(), event))
    {
        // The accept goes out for the card's own user, not the one in the argument, and the tap is
        // used up whatever Accept returns. Other taps go on to the base class.
        Accept();
        return true;
    }
    return KyMenuItem::OnGestureTapLeft(user, event);
}

void KySynopsisUserMenuItem::Render(KyRenderer* renderer, KyRenderContext* context)
{
    // An empty slot skips the base rendering as a whole, on top of being set invisible by SetUser.
    if (m_shownUser < 0)
        return;
    KyMenuItem::Render(renderer, context);
}
