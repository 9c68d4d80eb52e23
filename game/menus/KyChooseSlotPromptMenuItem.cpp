/*
 * Draws a small accept-or-back confirmation for one local user and reports the answer through a
 * plain function pointer. Show stores the lines and the callback, builds the card and glyphs and
 * attaches the texts; after that Tick keeps the glyphs placed, delayed and, in hold mode, polled
 * for completion. Pad input, taps on a glyph and a finished hold end in Answer, which clears
 * m_showing so that further input is refused until the next Show. m_elapsed, counted from Show,
 * drives both the glyph delays and the short guard on backing out. The line texts are plain heap
 * objects freed by hand, while the card and glyphs are child items released through Destroy.
 */
#include "game/menus/KyChooseSlotPromptMenuItem.h"

#include <algorithm>
#include <cstdio>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyLocalizationStringIds.h"
#include "engine/core/KyLocalizedText.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/input/KyInputDispatcher.h"
#include "engine/input/KyBaseGamePad.h"
#include "engine/input/KyInputAction.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuUtils.h"

KY_DEFINE_TYPE_RECORD(KyChooseSlotPromptMenuItem, KyMenuItem::GetStaticType())

namespace
{
constexpr const char* kSlotPromptClip = "ui.playersetup";
constexpr const char* kSlotPromptLabel = "confirmation";
constexpr const char* kSlotPromptAcceptAnchor = "confirmation.prompt0";
constexpr const char* kSlotPromptBackAnchor = "confirmation.prompt1";
constexpr uint32_t kSlotPromptDefaultColour = 0xDD83FFFFu;
constexpr int32_t kSlotPromptOkId = 4;
constexpr int32_t kSlotPromptCancelId = 6;

// Points on an edge count as inside. An area not marked valid contains nothing, whatever its
// numbers say.
bool SlotPromptContains(const KyBounds2D& area, const Math::KyVector2& point)
{
    return area.m_valid && point.x >= area.m_left && point.x <= area.m_right && point.y >= area.m_top &&
           point.y <= area.m_bottom;
}

// A label id outside the table gives an empty key, which shows no text.
const char* SlotPromptLabelKey(int32_t id)
{
    // The sign is tested before the cast, because -1 would otherwise become 4294967295 and be
    // looked up as an id.
    const char* key = id >= 0 ? KyLocalizationStringIds::GetKeyName(uint32_t(id)) : nullptr;
    return key != nullptr ? key : "";
}
}  // namespace

KyChooseSlotPromptSettings::KyChooseSlotPromptSettings()
    : maxLineWidth(0.0f),
      textColor(kSlotPromptDefaultColour),
      acceptLabelId(kSlotPromptOkId),
      backLabelId(kSlotPromptCancelId),
      acceptDelay(0.0f),
      backDelay(0.0f),
      showAccept(true),
      showBack(true),
      holdToAccept(false)
{
}

// A null manager is accepted, but a prompt shown for a user other than -1 then finds nobody on its
// ticks and backs out as soon as OnBack allows it.
KyChooseSlotPromptMenuItem::KyChooseSlotPromptMenuItem(KyGameUserManagerBase* users) : m_userManager(users)
{
    SetItemFlag(kItemFocusable, false);
}

KyChooseSlotPromptMenuItem::~KyChooseSlotPromptMenuItem()
{
    // After Destroy this list is already empty; the loop does work only when the item is deleted
    // while texts are still attached.
    for (KyScreenFontRenderDelegate* text : m_lineTexts)
    {
        text->SetTarget(nullptr);
        delete text;
    }
}

std::string KyChooseSlotPromptMenuItem::LineAnchorName(int32_t index, int32_t count)
{
    char name[32];
    std::snprintf(name, sizeof(name), count < kManyLines ? "body%u" : "body5_%u", uint32_t(index));
    return name;
}

const char* KyChooseSlotPromptMenuItem::GetLine(int32_t index) const
{
    // The returned pointer belongs to m_lines and lasts only until the next Show refills it.
    return index >= 0 && index < GetLineCount() ? m_lines[size_t(index)].c_str() : nullptr;
}

std::string KyChooseSlotPromptMenuItem::GetLineAnchor(int32_t index) const
{
    return index >= 0 && size_t(index) < m_lineAnchors.size() ? m_lineAnchors[size_t(index)] : std::string();
}

// Settings must be in place before this call, since the labels, text colour and line width are
// read while the widgets are built. Showing again while a prompt is open replaces the lines and
// the callback, and the earlier owner gets no answer.
void KyChooseSlotPromptMenuItem::Show(int32_t localUser, int32_t count, const char* const* lines, bool localise,
                                      void* object, Closed closed, bool reveal)
{
    m_localUser = localUser;
    m_lines.clear();
    m_reveal = reveal;
    m_closedObject = object;
    m_closed = closed;
    // The limit counts stored lines, not entries read, so skipped keys use up no place: eight keys
    // with two empty ones still give six lines. A null array gives a prompt without lines.
    for (int32_t i = 0; lines != nullptr && i < count && int32_t(m_lines.size()) < kMaxLines; ++i)
    {
        const char* line = lines[i];
        if (localise)
        {
            // Skipping closes the gap: the keys "a", "" and "b" give two lines, with "b" at index
            // 1. Plain texts take the other branch, where an empty entry keeps its place as a
            // blank line.
            if (line == nullptr || line[0] == '\0')
                continue;
            // A key without a text shows as an empty line, never a null.
            const char* text = KyGetLocalizedText(line);
            m_lines.emplace_back(text != nullptr ? text : "");
        }
        else
            m_lines.emplace_back(line != nullptr ? line : "");
    }
    // Must come first: the calls below use the glyph pointers without a null test, and AttachLines
    // needs the card's clip.
    CreateWidgets();
    m_acceptHelp->SetVisible(m_settings.showAccept);
    m_backHelp->SetVisible(m_settings.showBack);
    m_showing = true;
    // Zeroed before ApplyGlyphDelays compares against it; a value left from an earlier showing
    // would count as delay already served.
    m_elapsed = 0.0f;
    // A delayed glyph is held from the start, not only from the first tick.
    ApplyGlyphDelays();
    SetVisible(true);
    AttachLines();
}

void KyChooseSlotPromptMenuItem::CreateWidgets()
{
    // Lets Show run repeatedly: the previous card, glyphs and texts go before their pointers are
    // overwritten.
    ReleaseWidgets();
    m_card = new KyMenuItemImage(kSlotPromptClip);
    AddChild(m_card, 0);
    if (KyMovieClipObject* clip = m_card->GetClip())
        clip->GotoAndStopLabel(kSlotPromptLabel, true);
    // Each row holds the address of the member to fill, so one loop builds both glyphs and stores
    // each in its own field.
    struct Glyph
    {
        KyMenuItemButtonHelp** item;
        uint32_t action;
        int32_t labelId;
        KyMenuItemButtonHelp::TapCallback tap;
    };
    const Glyph glyphs[] = {{&m_acceptHelp, KyInputActionNames::kMenuSelect, m_settings.acceptLabelId, &OnAcceptTap},
                            {&m_backHelp, KyInputActionNames::kMenuBack, m_settings.backLabelId, &OnBackTap}};
    for (const Glyph& glyph : glyphs)
    {
        auto* help = new KyMenuItemButtonHelp(glyph.action, 0, nullptr, nullptr);
        help->SetTextKey(SlotPromptLabelKey(glyph.labelId));
        // The prompt travels as a void pointer, and OnAcceptTap and OnBackTap cast it back to
        // exactly this class, so nothing else may be passed here.
        help->SetTapCallback(glyph.tap, this);
        help->SetScale(kGlyphScale, kGlyphScale);
        help->SetMaxWidth(kGlyphLabelWidth);
        help->SetOnlyWhenMenuOnTop(false);
        help->Refresh();
        AddChild(help, 1);
        *glyph.item = help;
    }
}

void KyChooseSlotPromptMenuItem::AttachLines()
{
    for (KyScreenFontRenderDelegate* text : m_lineTexts)
    {
        text->SetTarget(nullptr);
        delete text;
    }
    m_lineTexts.clear();
    m_lineAnchors.clear();
    // Without a clip or its confirmation child no text is drawn, yet m_lines stays filled and
    // GetLineCount still reports the lines.
    KyMovieClipObject* clip = m_card != nullptr ? m_card->GetClip() : nullptr;
    KyMovieClipRef confirmation = clip != nullptr ? clip->GetChildByPath(kSlotPromptLabel) : KyMovieClipRef();
    if (!confirmation.IsValid())
        return;
    const int32_t count = GetLineCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const std::string anchorName = LineAnchorName(i, count);
        KyMovieClipRef anchor = confirmation.GetChild(anchorName.c_str());
        // A line whose anchor is absent from the clip is passed over, and the later ones are still
        // drawn.
        if (!anchor.IsValid())
            continue;
        auto* text = new KyScreenFontRenderDelegate();
        text->SetStyle(0, m_settings.textColor, 1.0f,
                       m_reveal ? 1 : KyScreenFontRenderDelegate::kAlignCentre,
                       0x000000FFu, 0.0f);
        text->SetUniformScale(kLineScale);
        if (m_settings.maxLineWidth > 0.0f)
            text->SetMaxWidth(m_settings.maxLineWidth);
        text->SetText(m_lines[size_t(i)].c_str(), false);
        text->SetTarget(anchor.GetClip());
        m_lineTexts.push_back(text);
        m_lineAnchors.push_back(anchorName);
    }
}

void KyChooseSlotPromptMenuItem::ReleaseWidgets()
{
    // The texts go before the card, because their targets are clips inside it.
    for (KyScreenFontRenderDelegate* text : m_lineTexts)
    {
        text->SetTarget(nullptr);
        delete text;
    }
    m_lineTexts.clear();
    m_lineAnchors.clear();
    for (KyMenuItem** item : {reinterpret_cast<KyMenuItem**>(&m_acceptHelp), reinterpret_cast<KyMenuItem**>(&m_backHelp),
                              reinterpret_cast<KyMenuItem**>(&m_card)})
    {
        // Pointers are nulled once released, so this can run on a prompt that was never shown, or
        // twice in a row.
        if (*item == nullptr)
            continue;
        (*item)->Destroy();
        *item = nullptr;
    }
}

void KyChooseSlotPromptMenuItem::Destroy()
{
    ReleaseWidgets();
    // Destroying an open prompt does not call the owner back; clearing the flag only stops later
    // ticks and input.
    m_showing = false;
    KyMenuItem::Destroy();
}

bool KyChooseSlotPromptMenuItem::GlyphArea(const char* anchor, KyMenuItemButtonHelp* glyph, KyBounds2D& out) const
{
    // Reset first, because callers reuse one variable for both glyphs and must not see the accept
    // area after a failed back lookup.
    out = KyBounds2D();
    KyMovieClipObject* clip = m_card != nullptr ? m_card->GetClip() : nullptr;
    if (clip == nullptr || glyph == nullptr)
        return false;
    return KyMenuUtils::GetClipWorldBounds(clip->GetChildByPath(anchor), out);
}

void KyChooseSlotPromptMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    if (!m_showing)
        return;
    // Runs before the time is added, so a tick sees the time up to its start. With a delay of 0.5
    // and ticks of 0.25 the glyph is tested at 0, 0.25 and 0.5, and is enabled on the third tick.
    UpdateButtons(dt);
    m_elapsed += dt;
}

void KyChooseSlotPromptMenuItem::UpdateButtons(float dt)
{
    KyGameUserBase* user = nullptr;
    // -1 stands for no particular user: the check for a departed user is skipped, and UpdateHold
    // does nothing because it gets a null user.
    if (m_localUser != -1)
    {
        user = m_userManager != nullptr ? m_userManager->GetLocalUser(m_localUser) : nullptr;
        // The prompt's user left: it backs out for them.
        if (user == nullptr || !user->HasPlatformUser())
        {
            // OnBack can decline during its guard time or while the back glyph is delayed. The
            // prompt then stays open and this is tried again on the next tick.
            OnBack(-1);
            if (!m_showing)
                return;
        }
    }
    const struct
    {
        KyMenuItemButtonHelp* glyph;
        const char* anchor;
    } glyphs[] = {{m_acceptHelp, kSlotPromptAcceptAnchor}, {m_backHelp, kSlotPromptBackAnchor}};
    // Refreshed before UpdateHold, which reads the accept glyph's enabled state.
    ApplyGlyphDelays();
    for (const auto& entry : glyphs)
    {
        if (entry.glyph == nullptr)
            continue;
        KyMovieClipObject* clip = m_card != nullptr ? m_card->GetClip() : nullptr;
        KyMovieClipRef anchor = clip != nullptr ? clip->GetChildByPath(entry.anchor) : KyMovieClipRef();
        if (anchor.IsValid())
        {
            // The glyph is the prompt's child: its place is the anchor's
            // world place less the prompt's own (the prompt may stand inside
            // a screen placed anywhere on the front end's plane).
            Math::KyVector3 at(0.0f, 0.0f, 0.0f);
            anchor.GetWorldPosition(at);
            const Math::KyVector3 own = GetWorldPosition();
            // With the anchor at (300, 120) and the prompt at (250, 100), the glyph is placed at
            // (50, 20).
            entry.glyph->SetPosition(at.x - own.x, at.y - own.y);
        }
    }
    UpdateHold(dt, user);
}

// Accepting by a hold: the user's select held on the pad, or the pointer held
// on the accept glyph, to completion; the glyph shows how far it is.
void KyChooseSlotPromptMenuItem::UpdateHold(float /*dt*/, KyGameUserBase* user)
{
    if (!m_settings.holdToAccept || m_acceptHelp == nullptr || !m_acceptHelp->IsEnabled() || user == nullptr)
        return;
    // The menu pad's held select reports in its own fields: held, its
    // progress and, on the one update that reaches the hold time, completion.
    KyBaseGamePad* pad = user->FindGamePad("menu");
    const auto* hold = pad != nullptr ? dynamic_cast<const KyInputActionHold*>(
                                            pad->FindAction(KyInputActionNames::kMenuHoldSelect))
                                      : nullptr;
    // A missing pad or hold action reads as no progress, so the glyph is reset instead of freezing
    // at its last value.
    const float progress = hold != nullptr ? hold->GetHoldProgress() : 0.0f;
    if (KyButtonHelp* glyph = m_acceptHelp->GetGlyph())
        glyph->SetHoldProgress(progress > 0.0f, progress);
    if (hold != nullptr && hold->m_held && hold->m_holdComplete)
        OnHoldSelectComplete(m_localUser);
}

void KyChooseSlotPromptMenuItem::ApplyGlyphDelays()
{
    const struct
    {
        KyMenuItemButtonHelp* glyph;
        float delay;
    } glyphs[] = {{m_acceptHelp, m_settings.acceptDelay}, {m_backHelp, m_settings.backDelay}};
    for (const auto& entry : glyphs)
    {
        if (entry.glyph == nullptr)
            continue;
        // The bound is exclusive: a glyph wakes on the first update where m_elapsed has reached
        // its delay. A delay of zero never holds it.
        const bool held = entry.delay > 0.0f && entry.delay > m_elapsed;
        entry.glyph->SetAlpha(held ? 0.5f : 1.0f);
        entry.glyph->SetEnabled(!held);
    }
}

void KyChooseSlotPromptMenuItem::Answer(int32_t answer)
{
    // State is cleared before the callback, so an owner may call Show again from inside it without
    // that new prompt being hidden here. The owner must not delete the prompt there, because Tick
    // still writes m_elapsed afterwards.
    m_showing = false;
    SetVisible(false);
    if (m_closed != nullptr)
        m_closed(m_closedObject, m_localUser, answer);
}

bool KyChooseSlotPromptMenuItem::OnAcceptSelection(int32_t /*user*/)
{
    // In hold mode a plain press is reported as unhandled; only OnHoldSelectComplete may accept.
    if (m_settings.holdToAccept)
        return false;
    if (!m_showing)
        return false;
    // A press during the delay is reported as handled but gives no answer.
    if (m_acceptHelp != nullptr && !m_acceptHelp->IsEnabled())
        return true;
    Answer(0);
    return true;
}

bool KyChooseSlotPromptMenuItem::OnHoldSelectComplete(int32_t /*user*/)
{
    // The reverse of OnAcceptSelection's test, so each mode has one way to accept. A repeated
    // completion is refused because Answer has cleared m_showing.
    if (!m_settings.holdToAccept || !m_showing)
        return false;
    if (m_acceptHelp != nullptr && !m_acceptHelp->IsEnabled())
        return true;
    Answer(0);
    return true;
}

bool KyChooseSlotPromptMenuItem::OnBack(int32_t /*user*/)
{
    if (!m_showing)
        return false;
    // A back press that lands just as the prompt opens is swallowed: at 0.05 seconds it does
    // nothing, and from kBackGuardSeconds on it counts, unless the glyph's own delay is longer.
    if ((m_backHelp != nullptr && !m_backHelp->IsEnabled()) || m_elapsed < kBackGuardSeconds)
        return true;
    Answer(1);
    return true;
}

bool KyChooseSlotPromptMenuItem::HitTestPointer(const Math::KyVector2& point)
{
    if (!m_showing)
        return false;
    // Glyph areas are in world units on the menu plane, so the screen point has to be converted
    // before comparing.
    const Math::KyVector2 at = KyMenuUtils::ScreenToMenuPoint(point);
    KyBounds2D area;
    if (m_settings.showAccept && GlyphArea(kSlotPromptAcceptAnchor, m_acceptHelp, area) && SlotPromptContains(area, at))
        return true;
    return m_settings.showBack && GlyphArea(kSlotPromptBackAnchor, m_backHelp, area) && SlotPromptContains(area, at);
}

bool KyChooseSlotPromptMenuItem::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    if (!m_showing)
        return false;
    const Math::KyVector2 at = KyMenuUtils::ScreenToMenuPoint(Math::KyVector2(event.m_x, event.m_y));
    KyBounds2D area;
    // Accept is tested first, so it wins where the two areas overlap.
    if (GlyphArea(kSlotPromptAcceptAnchor, m_acceptHelp, area) && SlotPromptContains(area, at))
        return OnAcceptTap(this, user);
    if (GlyphArea(kSlotPromptBackAnchor, m_backHelp, area) && SlotPromptContains(area, at))
        return OnBackTap(this, user);
    return false;
}

bool KyChooseSlotPromptMenuItem::OnAcceptTap(void* self, int32_t user)
{
    auto* prompt = static_cast<KyChooseSlotPromptMenuItem*>(self);
    if (!prompt->m_showing || prompt->m_settings.holdToAccept)
        return false;
    return prompt->OnAcceptSelection(user);
}

bool KyChooseSlotPromptMenuItem::OnBackTap(void* self, int32_t user)
{
    auto* prompt = static_cast<KyChooseSlotPromptMenuItem*>(self);
    // Going through OnBack keeps the guard time and the back delay in force for taps as well.
    return prompt->m_showing && prompt->OnBack(user);
}
