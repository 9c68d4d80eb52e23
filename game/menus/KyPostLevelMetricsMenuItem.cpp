/*
 * Draws one user's result card: the compared figures with bars and best marks, and a summary list
 * of damage avoided or health won back. The caller sets the user, then the mission kind flags with
 * a label refresh, then passes the raw defence words and the comparison bytes. The steps after
 * SetUser each end in AttachTexts, which rewrites the texts from the stored data and ties them to
 * their places on the card. The text objects are owned here and have to be released before the
 * card's clips go.
 */
#include "game/menus/KyPostLevelMetricsMenuItem.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLog.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/menus/KyBetweenMissionScreens_local.h"
#include "game/online/KyGameUser.h"
#include "game/online/PlatformUser.h"

namespace
{
constexpr uint32_t kMetricsWhite = 0xFFFFFFFFu;
constexpr uint32_t kMetricsOutline = 0x202020FFu;
// The screen font's alignments on the anchor: 1 starts the text there, 0 ends
// it there (the name and the row labels run right from their anchors at the
// card's left, the row numbers end at theirs at its right).
constexpr int32_t kMetricsAlignLeft = 1;
constexpr int32_t kMetricsAlignRight = 0;
// Best-flag groups by mission kind and where the flags start in the record.
constexpr int32_t kBestFlagsAt = 100;
// Offsets of the flag groups counted from kBestFlagsAt; an ordinary mission uses offset 0. The
// third kind's last flag is byte 100 + 9 + 2 = 111, the end of the 112-byte record.
constexpr int32_t kBaseHq = 3;
constexpr int32_t kBaseBonusWave = 6;
constexpr int32_t kBaseThirdKind = 9;
constexpr uint16_t kSummaryRowFrame = 11;

// The caller owns the returned object; ReleaseTexts deletes it.
KyScreenFontRenderDelegate* MetricsText(float scale, int32_t alignment)
{
    auto* text = new KyScreenFontRenderDelegate();
    text->SetStyle(0, kMetricsWhite, 1.0f, alignment, kMetricsOutline, 0.2f);
    text->SetUniformScale(scale);
    return text;
}

// Reads the word's bits as a float, not its number: 0x3F800000 gives 1.0. Infinities and NaN
// become 0, so they add no summary row and cannot spoil a sum. The index must be 0 to 13.
float Word(const uint32_t (&words)[14], int32_t index)
{
    float value = 0.0f;
    std::memcpy(&value, &words[index], sizeof(value));
    return std::isfinite(value) ? value : 0.0f;
}

// Copies four bytes in the machine's own byte order, since a byte array need not be aligned for a
// uint32_t. Index 1 reads bytes 4 to 7; the index must stay below 28.
uint32_t ComparisonWord(const uint8_t (&bytes)[112], int32_t index)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes + 4 * index, sizeof(value));
    return value;
}

// The format alone would round a tie to the even number, 2.5 to 2, so callers round or truncate
// first. The largest float prints 39 digits, which fits the buffer.
KyStringFixed<48> Shown(double value)
{
    char text[48];
    std::snprintf(text, sizeof(text), "%.0f", std::isfinite(value) ? value : 0.0);
    return text;
}

// A missing manager or text gives back the key itself. A key such as ksiDmg holds no conversion,
// so FormatFigure then prints the bare number.
const char* Localised(const char* key)
{
    const KyLocalizationManager* strings = KyLocalizationManager::PeekInstance();
    const char* text = strings != nullptr ? strings->GetString(key) : nullptr;
    return text != nullptr ? text : key;
}
}  // namespace

// Clamps to frames 1 to 100: 0 gives 1, 57 stays 57 and 250 gives 100.
uint16_t KyPostLevelMetricsMenuItem::BarFrame(int32_t value)
{
    return uint16_t(value <= 1 ? 1 : value >= 100 ? 100 : value);
}

// Uses a dictionary text as a printf format only if it holds exactly one conversion that suits the
// argument, because a mismatch would make snprintf read the wrong type. For a float figure "Damage
// %.1f" passes, while "%s" or "%f of %f" falls back to the bare number. The integer path casts to
// int, so its value must be in int range.
KyStringFixed<96> KyPostLevelMetricsMenuItem::FormatFigure(const char* format, bool integer, double value)
{
    char text[96];
    int32_t conversions = 0;
    bool safe = format != nullptr;
    for (const char* p = format; safe && *p != '\0'; ++p)
    {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        // strchr also finds the terminating zero of its own list, so without the first test a text
        // ending in % would be scanned past its end.
        while (*p != '\0' && std::strchr("-+ 0#", *p) != nullptr)
            ++p;
        while ((*p >= '0' && *p <= '9') || *p == '.')
            ++p;
        const bool fits = integer ? (*p == 'd' || *p == 'i') : (*p == 'f' || *p == 'F' || *p == 'g' || *p == 'e');
        safe = fits && ++conversions == 1;
    }
    const double shown = std::isfinite(value) ? value : 0.0;
    // A dictionary text with any other conversion shows the figure alone.
    if (!safe || conversions != 1)
        format = integer ? "%d" : "%.0f";
    if (integer)
        std::snprintf(text, sizeof(text), format, int(shown));
    else
        std::snprintf(text, sizeof(text), format, shown);
    return text;
}

// The card starts hidden, with its best marks, wave and summary rows off. BuildTexts has to come
// before AttachTexts, which uses most of the text objects without a null test.
KyPostLevelMetricsMenuItem::KyPostLevelMetricsMenuItem(KyGameUserManagerBase* users) : m_users(users)
{
    SetItemFlag(kItemFocusable, false);
    SetVisible(false);
    m_card = new KyMenuItemImage(kCardClip);
    AddChild(m_card.Get(), 0);
    BuildTexts();
    if (KyMovieClipObject* clip = m_card->GetClip())
    {
        for (int32_t n = 1; n <= 7; ++n)
        {
            char name[16];
            std::snprintf(name, sizeof(name), "compare%d", int(n));
            if (KyMovieClipRef bar = clip->GetChildByPath(name); bar.IsValid())
            {
                bar.GotoFrame(1, true);
                if (KyMovieClipRef best = bar.GetChild("best"); best.IsValid())
                    best.SetVisible(false);
                if (n >= 4)
                    bar.SetVisible(false);
            }
        }
        if (KyMovieClipRef wave = clip->GetChildByPath("wave"); wave.IsValid())
            wave.SetVisible(false);
        for (int32_t r = 0; r < kSummaryRows; ++r)
        {
            char name[16];
            std::snprintf(name, sizeof(name), "summ%d", int(r));
            if (KyMovieClipRef row = clip->GetChildByPath(name); row.IsValid())
                row.SetVisible(false);
        }
    }
    AttachTexts();
}

KyPostLevelMetricsMenuItem::~KyPostLevelMetricsMenuItem() { ReleaseTexts(); }

void KyPostLevelMetricsMenuItem::BuildTexts()
{
    m_name = MetricsText(0.5f, kMetricsAlignLeft);
    m_name->SetMaxWidth(124.0f);
    for (auto*& text : m_compare)
        text = MetricsText(0.5f, KyScreenFontRenderDelegate::kAlignCentre);
    for (int32_t r = 0; r < kSummaryRows; ++r)
    {
        m_rowLabels[r] = MetricsText(0.5f, kMetricsAlignLeft);
        m_rowNumbers[r] = MetricsText(0.5f, kMetricsAlignRight);
    }
    m_totalLabel = MetricsText(0.5f, kMetricsAlignLeft);
    m_totalLabel->SetText("ksiTotalDamageNullified", true);
    m_totalNumber = MetricsText(0.5f, kMetricsAlignRight);
}

// Detaches each text before deleting it and nulls the pointer, so the destructor can call this
// again after Destroy.
void KyPostLevelMetricsMenuItem::ReleaseTexts()
{
    auto release = [](KyScreenFontRenderDelegate*& text) {
        if (text != nullptr)
            text->SetTarget(nullptr);
        delete text;
        text = nullptr;
    };
    release(m_name);
    for (auto*& text : m_compare)
        release(text);
    for (int32_t r = 0; r < kSummaryRows; ++r)
    {
        release(m_rowLabels[r]);
        release(m_rowNumbers[r]);
    }
    release(m_totalLabel);
    release(m_totalNumber);
}

void KyPostLevelMetricsMenuItem::Destroy()
{
    // The texts go first, while the clips they point at still exist. Once m_card is null,
    // AttachTexts stops early and no longer reaches for the deleted texts.
    ReleaseTexts();
    if (m_card != nullptr)
        m_card->Destroy();
    m_card = nullptr;
    KyMenuItem::Destroy();
}

void KyPostLevelMetricsMenuItem::SetUser(int32_t user)
{
    m_user = user;
    const auto* shown =
        m_users != nullptr && user >= 0 ? dynamic_cast<const KyGameUser*>(m_users->GetActiveGameUser(user)) : nullptr;
    const PlatformUser* platform = shown != nullptr ? shown->GetPlatformUser() : nullptr;
    if (m_name != nullptr)
        m_name->SetText(platform != nullptr ? platform->GetDisplayName() : "", false);
    // Visibility depends on the index alone: a user without a platform user still gets a card,
    // with an empty name.
    SetVisible(user >= 0);
}

// The headquarters flag wins over the bonus wave flag, and the third kind uses the ordinary
// labels. Only the bonus wave writes the third key.
void KyPostLevelMetricsMenuItem::RefreshLabels()
{
    if (m_hqMission)
    {
        m_labelKeys[0] = "ksiTotalKillsHq";
        m_labelKeys[1] = "ksiDmgToBoss";
    }
    else if (m_bonusWave)
    {
        m_labelKeys[0] = "ksiTotalKills";
        m_labelKeys[1] = "ksiDmg";
        m_labelKeys[2] = "ksiBonusWaveHeader";
    }
    else
    {
        m_labelKeys[0] = "ksiTotalKills";
        m_labelKeys[1] = "ksiDmg";
    }
    AttachTexts();
}

// Rebuilds the list from nothing on each call. Rows are added in a fixed order without gaps, so
// with only defended damage and regeneration they land in rows 0 and 1. Up to five can be added,
// which m_summary must have room for.
void KyPostLevelMetricsMenuItem::SetDefenseStats(const DefenseStats& stats)
{
    std::memcpy(m_defense, stats, sizeof(m_defense));
    KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelMetricsMenuItem::SetDefenseStats",
          "The metrics card of user %d: %u kills, %.1f damage dealt, %.1f damage taken", int(m_user),
          m_defense[1], double(Word(m_defense, 3)), double(Word(m_defense, 4)));
    KyMovieClipObject* clip = m_card != nullptr ? m_card->GetClip() : nullptr;
    const float stolen = Word(m_defense, 10) + Word(m_defense, 12);
    const float stolenGrey = Word(m_defense, 11) + Word(m_defense, 9);
    m_summaryCount = 0;
    double nullified = 0.0;
    auto add = [this, &nullified](const char* icon, const char* label, KyStringFixed<48> number, float figure) {
        SummaryRow& row = m_summary[m_summaryCount++];
        row.icon = icon;
        row.label = label;
        row.number = number;
        // The total adds the unrounded figures, so it can differ from the rows: 10.4 and 10.4 show
        // as 10 and 10 but total 21.
        nullified += figure;
    };
    if (Word(m_defense, 10) > 0.0f || Word(m_defense, 12) > 0.0f)
    {
        // Only the part before the slash goes into the total. Both parts lose their fraction, so
        // 99.7 shows as 99, where a row that adds 0.5 shows 100.
        KyStringFixed<48> number = Shown(std::trunc(double(stolen)));
        number.Append(" / ");
        number.Append(Shown(std::trunc(double(stolenGrey))).CStr());
        add("lifesteal", "ksiLifeStolen", number, stolen);
    }
    if (Word(m_defense, 7) > 0.0f)
        add("resistance", "ksiDamageDefended", Shown(std::trunc(Word(m_defense, 7) + 0.5)),
            Word(m_defense, 7));
    if (Word(m_defense, 8) > 0.0f)
        add("defense", "ksiDamageDeflected", Shown(std::trunc(Word(m_defense, 8))), Word(m_defense, 8));
    if (Word(m_defense, 13) > 0.0f)
        add("healthregen", "ksiRegen", Shown(std::trunc(Word(m_defense, 13) + 0.5)),
            Word(m_defense, 13));
    if (Word(m_defense, 6) > 0.0f)
        add("oneshot", "ksiDamageAbsorbed", Shown(std::trunc(Word(m_defense, 6) + 0.5)),
            Word(m_defense, 6));
    m_total.Clear();
    if (m_summaryCount > 0)
    {
        // The figure after the slash is word 4 plus the absorbed, defended and deflected damage.
        // With word 4 at 100, 30 defended and 20 regenerated, the total reads 50 / 130.
        const double taken = double(Word(m_defense, 4)) + Word(m_defense, 6) + Word(m_defense, 7) + Word(m_defense, 8);
        m_total = Shown(std::trunc(nullified + 0.5));
        m_total.Append(" / ");
        m_total.Append(Shown(std::trunc(taken + 0.5)).CStr());
    }
    for (int32_t r = 0; clip != nullptr && r < kSummaryRows; ++r)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "summ%d", int(r));
        KyMovieClipRef row = clip->GetChildByPath(name);
        if (!row.IsValid())
            continue;
        row.SetVisible(r < m_summaryCount);
        if (r >= m_summaryCount)
            continue;
        row.GotoFrame(kSummaryRowFrame, true);
        if (KyMovieClipRef icon = row.GetChild("icon"); icon.IsValid())
            icon.GotoLabel(m_summary[r].icon, true);
    }
    AttachTexts();
}

// Needs the mission kind flags set beforehand, as they choose the flag group. Bar i takes word i +
// 1 and flag i: on a bonus wave, i = 1 reads bytes 8 to 11 and the flag at 100 + 6 + 1 = 107.
void KyPostLevelMetricsMenuItem::SetComparison(const Comparison& comparison)
{
    std::memcpy(m_comparison, comparison, sizeof(m_comparison));
    const int32_t base = m_hqMission ? kBaseHq : m_bonusWave ? kBaseBonusWave : m_thirdKind ? kBaseThirdKind : 0;
    KyMovieClipObject* clip = m_card != nullptr ? m_card->GetClip() : nullptr;
    for (int32_t i = 0; clip != nullptr && i < kCompareCount; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "compare%d", int(i + 1));
        KyMovieClipRef bar = clip->GetChildByPath(name);
        const uint32_t value = ComparisonWord(m_comparison, i + 1);
        const bool best = m_comparison[kBestFlagsAt + base + i] != 0;
        KyMovieClipRef wave = clip->GetChildByPath("wave");
        if (i == 2 && m_bonusWave)
        {
            if (bar.IsValid())
                bar.SetVisible(false);
            if (wave.IsValid())
            {
                wave.SetVisible(true);
                // Only the low 16 bits count, so 0x10005 shows frame 5. The wave clip stands in
                // for the third bar, and no best mark is set on it.
                wave.GotoFrame(BarFrame(int32_t(value & 0xFFFFu)), true);
            }
            continue;
        }
        if (i == 2 && wave.IsValid())
            wave.SetVisible(false);
        if (!bar.IsValid())
            continue;
        bar.SetVisible(true);
        bar.GotoFrame(BarFrame(int32_t(value)), true);
        if (KyMovieClipRef star = bar.GetChild("best"); star.IsValid())
            star.SetVisible(best);
    }
    AttachTexts();
}

// The texts follow the figures and the bars they belong to. Damage shows in
// health points, as the level counted it.
void KyPostLevelMetricsMenuItem::AttachTexts()
{
    // A headquarters mission shows word 5 in place of word 3, in step with its ksiDmgToBoss label.
    const float dealt = m_hqMission ? Word(m_defense, 5) : Word(m_defense, 3);
    m_compareTexts[0] = FormatFigure(Localised(m_labelKeys[0]), true, double(int32_t(m_defense[1])));
    m_compareTexts[1] = FormatFigure(Localised(m_labelKeys[1]), false, std::trunc(dealt + 0.5));
    m_compareTexts[2] = FormatFigure(Localised(m_labelKeys[2]), false,
                                     std::trunc(double(Word(m_defense, 4)) + 0.5));
    KyMovieClipObject* clip = m_card != nullptr ? m_card->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    if (KyMovieClipRef name = clip->GetChildByPath("username"); name.IsValid() && m_name != nullptr)
        m_name->SetTarget(name.GetClip());
    for (int32_t i = 0; i < kCompareCount; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "compare%d", int(i + 1));
        // The third text moves to the wave clip under the same test that makes SetComparison show
        // it. Bar names count from 1, the summary names below from 0.
        KyMovieClipRef bar = clip->GetChildByPath(i == 2 && m_bonusWave ? "wave" : name);
        if (KyMovieClipRef text = bar.IsValid() ? bar.GetChild("text") : KyMovieClipRef(); text.IsValid())
            m_compare[i]->SetTarget(text.GetClip());
        m_compare[i]->SetText(m_compareTexts[i].CStr(), false);
    }
    for (int32_t r = 0; r < kSummaryRows; ++r)
    {
        char label[16], number[16];
        std::snprintf(label, sizeof(label), "summ%dtxt", int(r));
        std::snprintf(number, sizeof(number), "summ%dnum", int(r));
        const bool shown = r < m_summaryCount;
        KyMovieClipRef labelClip = clip->GetChildByPath(label);
        KyMovieClipRef numberClip = clip->GetChildByPath(number);
        // Rows past the count get a null target, so texts left from a longer earlier list lose
        // their clip.
        m_rowLabels[r]->SetTarget(shown && labelClip.IsValid() ? labelClip.GetClip() : nullptr);
        m_rowNumbers[r]->SetTarget(shown && numberClip.IsValid() ? numberClip.GetClip() : nullptr);
        if (shown)
        {
            m_rowLabels[r]->SetText(m_summary[r].label, true);
            m_rowNumbers[r]->SetText(m_summary[r].number.CStr(), false);
        }
    }
    KyMovieClipRef totalLabel = clip->GetChildByPath("summtotaltxt");
    KyMovieClipRef total = clip->GetChildByPath("summtotal");
    const bool anyRow = m_summaryCount > 0;
    // Without a summary row both total texts are detached, and m_total is empty then too.
    m_totalLabel->SetTarget(anyRow && totalLabel.IsValid() ? totalLabel.GetClip() : nullptr);
    m_totalNumber->SetTarget(anyRow && total.IsValid() ? total.GetClip() : nullptr);
    m_totalNumber->SetText(m_total.CStr(), false);
}
