/*
 * Provides the common body of the options pages: background, title, player name, scrolling list of
 * rows, delayed tooltip and back prompt. OnEnter copies the live record and the user's own record,
 * widgets then change the records in place, and OnBack compares them with the copies to decide
 * whether CommitChanges has to run before the page closes. Navigation, wheel and mouse only set a
 * scroll target, and Tick eases the list towards it. Tick also counts down to the tooltip, which
 * is a single box moved from row to row. OnExit drops the copies, so committing or reverting must
 * come before it.
 */
#include "game/menus/options/KyOptionsMenuBase.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>

#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLog.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/KyMouseInputDevice.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderContext.h"
#include "game/menus/options/KyOptions_local.h"
#include "engine/resource/storage/IKyGamePreferencesHost.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/KyPromptMenu.h"
#include "game/menus/options/KyKeyBindingMenuItem.h"
#include "game/menus/options/KyOptionsWidgets.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyGameUser.h"
#include "game/online/PlatformUser.h"
#include "game/profile/KyGameUserProfileManager.h"

// Shared by all pages: the frame where one page's background loop stopped is where the next one
// starts, so the animation runs on across page changes.
uint16_t KyOptionsMenuBase::s_loopFrame = 1;

namespace
{
constexpr uint32_t kOptionsTitleColour = 0xFFA480FFu;
constexpr uint32_t kOptionsTitleOverride = 0x8D4122FFu;
constexpr float kOptionsLabelWidth = 380.0f;
constexpr float kOptionsLabelSize = 0.7f;
constexpr float kOptionsScrollMargin = 100.0f;
constexpr float kOptionsEdgeSpeed = 300.0f;
constexpr float kOptionsEdgeZone = 50.0f;
constexpr float kOptionsWheelStep = 30.0f;
constexpr float kOptionsEase = 0.2f;
constexpr float kOptionsScrollShare = 0.85f;
constexpr float kOptionsResetExtraHeight = 20.0f;

// Every value of the record, as (offset, size): the commit compares and
// copies these and never the padding between them.
struct OptionsField
{
    size_t m_offset;
    size_t m_size;
};
// Offset and size are taken from the member itself, so reordering the record or changing a
// member's type needs no edit here.
#define KY_OPTIONS_FIELD(member) {offsetof(KyGamePreferences, member), sizeof(KyGamePreferences::member)}
// The binding table is nested in the record, so the offset is the table's own offset plus the
// member's offset inside the table.
#define KY_OPTIONS_CONTROL(member)                                                                     \
    {offsetof(KyGamePreferences, m_controls) + offsetof(KyControlBindingTable, member),              \
     sizeof(KyControlBindingTable::member)}
// A member left out of this table would go unnoticed by OnBack and would not be carried over by
// CommitChanges, so a new preference needs an entry here. m_rows is one entry: changing a single
// binding copies the whole array.
const OptionsField kOptionsFields[] = {
    KY_OPTIONS_FIELD(m_textScrollSpeed),     KY_OPTIONS_FIELD(m_gore),
    KY_OPTIONS_FIELD(m_stationaryMount),     KY_OPTIONS_FIELD(m_lockCursorToWindow),
    KY_OPTIONS_FIELD(m_useMovingPlayerHud),  KY_OPTIONS_FIELD(m_enableDamageNumbers),
    KY_OPTIONS_FIELD(m_glowIgnoresZoom),     KY_OPTIONS_FIELD(m_viewportAdjustPadLeft),
    KY_OPTIONS_FIELD(m_viewportAdjustPadTop), KY_OPTIONS_FIELD(m_viewportAdjustPadRight),
    KY_OPTIONS_FIELD(m_viewportAdjustPadBottom), KY_OPTIONS_FIELD(m_pixelation),
    KY_OPTIONS_FIELD(m_videoVolume),         KY_OPTIONS_FIELD(m_sfxVolume),
    KY_OPTIONS_FIELD(m_musicVolume),         KY_OPTIONS_FIELD(m_dialogVolume),
    KY_OPTIONS_FIELD(m_narratorVolume),      KY_OPTIONS_FIELD(m_uiVolume),
    KY_OPTIONS_FIELD(m_muteWhenOutOfFocus),  KY_OPTIONS_FIELD(m_subtitles),
    KY_OPTIONS_FIELD(m_textChatEnabled),     KY_OPTIONS_FIELD(m_textAllPlayerChatEnabled),
    KY_OPTIONS_FIELD(m_voiceChatEnabled),    KY_OPTIONS_FIELD(m_voiceChatVolume),
    KY_OPTIONS_FIELD(m_pushToTalk),          KY_OPTIONS_CONTROL(m_padLayout),
    KY_OPTIONS_CONTROL(m_rumble),            KY_OPTIONS_CONTROL(m_allowAutoShoot),
    KY_OPTIONS_CONTROL(m_rowCount),          KY_OPTIONS_CONTROL(m_rows),
    KY_OPTIONS_FIELD(m_streamFriendlyMusic), KY_OPTIONS_FIELD(m_hideJoinCode),
    KY_OPTIONS_FIELD(m_enableSkipTutorialPrompt), KY_OPTIONS_FIELD(m_enableBeta1Survey),
    KY_OPTIONS_FIELD(m_enableBeta2Survey),   KY_OPTIONS_FIELD(m_enableBeta3Survey),
    KY_OPTIONS_FIELD(m_enableBeta4Survey),   KY_OPTIONS_FIELD(m_enableOnlineBeta8Survey),
};
#undef KY_OPTIONS_CONTROL
#undef KY_OPTIONS_FIELD

const uint8_t* OptionsBytes(const KyGamePreferences& record, const OptionsField& field)
{
    return reinterpret_cast<const uint8_t*>(&record) + field.m_offset;
}

bool OptionsRecordsDiffer(const KyGamePreferences& a, const KyGamePreferences& b)
{
    for (const OptionsField& field : kOptionsFields)
        if (std::memcmp(OptionsBytes(a, field), OptionsBytes(b, field), field.m_size) != 0)
            return true;
    return false;
}

// The tooltip's key is derived from the label's: "ksiDisplaySettings" looks up
// "ksiDisplaySettingsToolTip".
std::string OptionsTooltipKey(const char* labelKey) { return std::string(labelKey) + "ToolTip"; }

// The lines of a wrapped tooltip lie closer than the font's own line height
// (this much less a unit of scale), so that two of them fit the box.
constexpr float kOptionsTooltipLineSpacing = -30.0f;
// A tooltip too long for its lines at the usual scale is tried smaller, by
// steps, down to this scale.
constexpr float kOptionsTooltipSmallest = 0.5f;
constexpr float kOptionsTooltipStep = 0.05f;

// A failed measurement counts as width 0, so the text is then taken to fit: WrapText breaks no
// line and FitTooltipText does not shrink.
float OptionsTextWidth(const std::string& text, float scale)
{
    float width = 0.0f;
    float height = 0.0f;
    return KyMenuUtils::MeasureText(0, text.c_str(), uint32_t(text.size()), scale, scale, width, height) ? width : 0.0f;
}

// The share of the page's height above the background's footer band (the
// back prompt's strip): the rows of a long list are drawn above it only.
constexpr float kOptionsFooterTopShare = 660.0f / 720.0f;

// The page's list: a column of rows whose drawing stops at the footer's top,
// so that a row scrolled down to it is cut there, not drawn over the strip.
class KyOptionsClippedList : public KyMenuItemViewGrid
{
public:
    // clipBottom is a height on the screen and not within the list, so it stays put while the list
    // scrolls. The page passes its height times 660/720, which is 990 for a height of 1080.
    KyOptionsClippedList(float width, float height, float clipBottom)
        : KyMenuItemViewGrid(width, height), m_clipBottom(clipBottom)
    {
    }
    void Render(KyRenderer* renderer, KyRenderContext* context) override
    {
        // Without a context there is no scissor state to push, so the rows are drawn unclipped.
        if (context == nullptr)
        {
            KyMenuItemViewGrid::Render(renderer, context);
            return;
        }
        KyMenuUtils::PushWorldRectScissor(context, 0.0f, 0.0f, KyOptionsMenuBase::kViewWidth, m_clipBottom);
        KyMenuItemViewGrid::Render(renderer, context);
        // Each push needs its pop, or what is drawn after the list would be cut at the footer as
        // well.
        context->PopScissorState();
    }

private:
    float m_clipBottom;
};
}  // namespace

// Breaks the text greedily at spaces. A word wider than the whole line stays alone on it, because
// a break needs a non-empty line before it. Once maxLines is reached, the remaining words all go
// on the last line, which may then be too wide; FitTooltipText relies on this to see that a
// smaller scale is needed. Null is treated as an empty text and gives an empty result.
KyStringFixed<128> KyOptionsMenuBase::WrapText(const char* text, float width, float scale, int32_t maxLines)
{
    std::string wrapped;
    std::string line;
    int32_t lines = 1;
    const std::string source = text != nullptr ? text : "";
    size_t start = 0;
    // The comparison includes the end so that an empty text still makes one pass. After the last
    // word, start is size + 1, which ends the loop.
    while (start <= source.size())
    {
        size_t end = source.find(' ', start);
        if (end == std::string::npos)
            end = source.size();
        const std::string word = source.substr(start, end - start);
        const std::string longer = line.empty() ? word : line + " " + word;
        // A line that would grow too wide ends before the word, while lines remain.
        if (!line.empty() && lines < maxLines && OptionsTextWidth(longer, scale) > width)
        {
            wrapped += line + "\n";
            line = word;
            ++lines;
        }
        else
        {
            line = longer;
        }
        start = end + 1;
    }
    wrapped += line;
    return KyStringFixed<128>(wrapped.c_str());
}

// Wraps at the usual scale first and wraps again after each step down, because smaller glyphs let
// more words onto a line. Returns the scale finally used, or 0 without a label.
float KyOptionsMenuBase::FitTooltipText(KyMenuItemLabel* label, const char* text, float width)
{
    if (label == nullptr)
        return 0.0f;
    float scale = kTooltipScale;
    KyStringFixed<128> wrapped = WrapText(text, width, scale, kTooltipLines);
    // The widest line (the measure of the whole text) decides.
    while (scale - kOptionsTooltipStep >= kOptionsTooltipSmallest - 1e-4f &&
           OptionsTextWidth(wrapped.CStr(), scale) > width)
    {
        // The 1e-4 in the condition absorbs float rounding of the repeated subtraction, so the
        // smallest scale is still reached: from about 0.55 one more step gives 0.5, and from there
        // 0.45 is refused.
        scale -= kOptionsTooltipStep;
        wrapped = WrapText(text, width, scale, kTooltipLines);
    }
    label->SetText(wrapped.CStr());
    const float fitted = KyOptionsButtonMenuItem::FitLabelScale(label, width, scale);
    // The line spacing follows the fitted scale: at 0.5 it is -30 * 0.5 = -15.
    label->SetFontValueA(kOptionsTooltipLineSpacing * fitted);
    return fitted;
}

KyOptionsMenuBase::KyOptionsMenuBase(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                                     const KyOptionsServices& services)
    : KyMenuBase(users, link, kViewWidth, kViewHeight), m_services(services)
{
    // The caller may leave the preferences manager out; the game flow then supplies it. With
    // neither, the record getters return null and the page works without snapshots.
    if (m_services.m_preferences == nullptr && m_services.m_flow != nullptr)
        m_services.m_preferences = m_services.m_flow->GetPreferencesManager();
    const float height = GetScreenHeight();
    // The width is derived from the height in the view's own proportions, not read from the
    // window, so a wider window does not spread the layout.
    const float width = height * kViewWidth / kViewHeight;
    KyMovieClipHandle::NewMovieClip(m_topEdge, KyOptionsButtonMenuItem::kClipName);
    KyMovieClipHandle::NewMovieClip(m_bottomEdge, KyOptionsButtonMenuItem::kClipName);

    m_background = new KyMenuItemImage("ui.options");
    m_background->SetPosition(width * 0.5f, height * 0.5f);
    AddItem(m_background);
    // The background lies at -200 and the title at -100, which keeps the two in a fixed order
    // whatever is added later.
    m_background->SetDepth(-200);
    if (KyMovieClipObject* clip = m_background->GetClip())
    {
        clip->GotoAndStop(6, false);
        clip->GetChildByName("gamertag").Stop();
    }

    m_list = new KyOptionsClippedList(kViewWidth, kViewHeight, height * kOptionsFooterTopShare);
    m_list->m_layout = KyMenuItemViewGrid::kLayoutColumn;
    m_list->m_gapY = 0.0f;
    m_list->m_cursorY = 0.0f;
    m_list->SetPosition(kListX, kListTop);
    AddItem(m_list);

    m_title = new KyMenuItemLabel(KyHash::Compute("ksiOptions"));
    m_title->SetPosition(60.0f, 60.0f);
    m_title->SetScale(2.0f, 2.0f);
    m_title->SetColorTransform(KyColorTransform::FromRGBA32(kOptionsTitleColour));
    m_title->SetAlignment(1);
    m_title->SetRenderOverride(kOptionsTitleOverride, 0.2f);
    m_title->SetFontValueA(0.5f);
    AddItem(m_title);
    m_title->SetDepth(-100);

    m_nameLabel = new KyMenuItemLabel(0);
    m_nameLabel->SetScale(0.75f, 0.75f);
    m_nameMarquee = new KyMenuItemMarquee(100.0f, 100.0f, 0);
    m_nameMarquee->SetContent(m_nameLabel);
    AddItem(m_nameMarquee);
    SetHeaderVisible(false);

    m_backHelp = new KyMenuItemButtonHelp(KyInputActionNames::kMenuBack, KyHash::Compute("ksiBack"), nullptr, nullptr);
    m_backHelp->SetPosition(width * 0.85f, height * 0.92f);
    // A tap on the prompt takes the same path as the start button: OnStart, then the virtual
    // OnBack, so a page that overrides OnBack gets its own handling here too.
    m_backHelp->SetTapCallback(
        [](void* self, int32_t user) { return static_cast<KyOptionsMenuBase*>(self)->OnStart(user); }, this);
    AddItem(m_backHelp);

    m_tooltipBox = new KyMenuItemImage("ui.tooltipbox");
    // The page holds its own reference because the box keeps changing its parent row, and may have
    // none. The destructor gives this reference back.
    m_tooltipBox->AddRef();
    const float boxWidth = m_tooltipBox->GetWidth();
    const float boxHeight = m_tooltipBox->GetHeight();
    // The text area is 38 units narrower than the box, and at least 1 unit wide and high should
    // the image report no size.
    m_tooltipMarquee = new KyMenuItemMarquee(std::max(boxWidth - 38.0f, 1.0f), std::max(boxHeight, 1.0f), 0);
    m_tooltipMarquee->SetPosition(8.0f, 0.0f);
    if (KyMovieClipObject* clip = m_tooltipBox->GetClip())
    {
        const KyMovieClipRef text = clip->GetChildByName("txt0");
        // The marquee is placed half its width to the right of the text field's origin: for a box
        // 338 wide the text area is 300, so the shift is 150.
        if (text.IsValid())
            m_tooltipMarquee->SetPosition(text.GetX() + (boxWidth - 38.0f) * 0.5f, text.GetY());
    }
    m_tooltipLabel = new KyMenuItemLabel(0);
    m_tooltipLabel->SetColorTransform(KyColorTransform::FromRGBA32(0x00000099u));
    m_tooltipLabel->SetScale(kTooltipScale, kTooltipScale);
    m_tooltipMarquee->SetContent(m_tooltipLabel);
    m_tooltipBox->AddChild(m_tooltipMarquee, 0);
    m_tooltipBox->SetVisible(false);
}

// The box is detached from the row that shows it before it is destroyed, so that no row keeps a
// destroyed child. Release then balances the constructor's AddRef.
KyOptionsMenuBase::~KyOptionsMenuBase()
{
    if (m_tooltipBox != nullptr)
    {
        if (KyDisplayNodeObject* parent = m_tooltipBox->GetParent())
            parent->RemoveChild(m_tooltipBox);
        m_tooltipBox->Destroy();
        m_tooltipBox->Release();
        m_tooltipBox = nullptr;
    }
    m_topEdge.Release();
    m_bottomEdge.Release();
}

// Falls back to the design height while there is no engine or its view has no height yet, so the
// result is always above zero.
float KyOptionsMenuBase::GetScreenHeight()
{
    const KyEngine* engine = KyEngine::GetInstance();
    return engine != nullptr && engine->GetGameViewHeight() > 0 ? float(engine->GetGameViewHeight()) : kViewHeight;
}

// Returns -1 when there is no menu manager. Callers that need an index for focus or glyphs raise
// it to 0.
int32_t KyOptionsMenuBase::GetControllingUser() const
{
    const KyMenuManager* menus = m_services.m_menus != nullptr ? m_services.m_menus : KyMenuManager::PeekInstance();
    return menus != nullptr ? menus->GetControllingUserIndex() : -1;
}

KyGameUserBase* KyOptionsMenuBase::GetControllingGameUser() const
{
    const int32_t user = GetControllingUser();
    return m_services.m_users != nullptr && user >= 0 ? m_services.m_users->GetActiveGameUser(user) : nullptr;
}

// Preferences are kept per local slot while menus speak of user indices; this translates between
// the two, with -1 for a user that has none.
int32_t KyOptionsMenuBase::GetLocalSlotOf(int32_t user) const
{
    if (m_services.m_users == nullptr || user < 0)
        return -1;
    const KyGameUserBase* game = m_services.m_users->GetActiveGameUser(user);
    return game != nullptr ? m_services.m_users->GetLocalSlotOfUser(game) : -1;
}

// --- records ---------------------------------------------------------------

KyGamePreferences* KyOptionsMenuBase::GetGamePreferences() const
{
    return m_services.m_preferences != nullptr ? &m_services.m_preferences->GetSharedPreferences() : nullptr;
}

KySystemPreferences* KyOptionsMenuBase::GetSystemPreferences() const
{
    return m_services.m_preferences != nullptr ? &m_services.m_preferences->GetSystemPreferences() : nullptr;
}

// Null means that there is no own record to write to, and callers must check for it.
KyGamePreferences* KyOptionsMenuBase::GetUserPreferences() const
{
    if (m_services.m_preferences == nullptr || m_services.m_users == nullptr)
        return nullptr;
    const KyGameUserBase* game = GetControllingGameUser();
    // Without an active game user the first local slot stands in.
    const int32_t slot = game != nullptr ? m_services.m_users->GetLocalSlotOfUser(game) : 0;
    return slot >= 0 ? m_services.m_preferences->GetLocalUserPreferences(slot) : nullptr;
}

// For reading only, by OnEnter and OnBack. CommitChanges and RevertChanges use GetUserPreferences
// instead, so that they do not write one user's values into the fallback record.
KyGamePreferences* KyOptionsMenuBase::GetUserPreferencesOrDefault() const
{
    KyGamePreferences* record = GetUserPreferences();
    if (record == nullptr && m_services.m_preferences != nullptr)
        record = &m_services.m_preferences->GetFallbackPreferences();
    return record;
}

// Hands the user's local slot and the field to the preferences manager, and does nothing for a
// user without a slot. The two variants below differ only in the manager's setter they call.
void KyOptionsMenuBase::ClaimPreference(int32_t user, uint32_t field)
{
    const int32_t slot = GetLocalSlotOf(user);
    if (slot >= 0 && m_services.m_preferences != nullptr)
        m_services.m_preferences->SetSharedSettingOwnerByte(slot, field);
}

void KyOptionsMenuBase::ClaimPreferenceOfKind3(int32_t user, uint32_t field)
{
    const int32_t slot = GetLocalSlotOf(user);
    if (slot >= 0 && m_services.m_preferences != nullptr)
        m_services.m_preferences->SetSharedSettingOwnerWord(slot, field);
}

void KyOptionsMenuBase::ClaimPreferenceOfKind4(int32_t user, uint32_t field)
{
    const int32_t slot = GetLocalSlotOf(user);
    if (slot >= 0 && m_services.m_preferences != nullptr)
        m_services.m_preferences->SetSharedSettingOwnerSubtitles(slot, field);
}

// --- construction of the rows ------------------------------------------------

KyOptionsButtonMenuItem* KyOptionsMenuBase::AddRow(KyOptionsButtonMenuItem* widget, const char* labelKey,
                                                   const char* iconLabel)
{
    // The text is set before FitLabel so that the fit is made for the final words. A row with a
    // null or empty key gets neither text nor tooltip from here.
    if (KyMenuItemLabel* label = widget->GetLabel())
    {
        if (labelKey != nullptr && labelKey[0] != '\0')
            label->SetTextId(KyHash::Compute(labelKey));
        label->SetFontValueA(kOptionsLabelSize);
    }
    widget->FitLabel(kOptionsLabelWidth);
    widget->SetIcon(iconLabel);
    m_list->AddItem(widget);
    if (labelKey != nullptr && labelKey[0] != '\0')
        RegisterTooltip(widget, labelKey);
    return widget;
}

KyOptionsToggleButtonMenuItem* KyOptionsMenuBase::AddToggle(const char* labelKey, const char* iconLabel)
{
    auto* toggle = new KyOptionsToggleButtonMenuItem();
    AddRow(toggle, labelKey, iconLabel);
    return toggle;
}

KyOptionsListMenuItem* KyOptionsMenuBase::AddList(const char* labelKey, const char* iconLabel)
{
    auto* list = new KyOptionsListMenuItem(KyHash::Compute(labelKey));
    AddRow(list, labelKey, iconLabel);
    return list;
}

KyOptionsSliderMenuItem* KyOptionsMenuBase::AddSlider(const char* labelKey, const char* iconLabel, bool volumeStyle)
{
    auto* slider = new KyOptionsSliderMenuItem(KyHash::Compute(labelKey), volumeStyle);
    AddRow(slider, labelKey, iconLabel);
    return slider;
}

KyOptionsButtonMenuItem* KyOptionsMenuBase::AddButton(const char* labelKey, const char* iconLabel)
{
    auto* button = new KyOptionsButtonMenuItem();
    // A plain button acts on the next tick, without the others' press delay.
    button->SetPressTimes(0.0f, 0.0f);
    AddRow(button, labelKey, iconLabel);
    return button;
}

// Built without AddRow, so it has no tooltip, and its label key is fixed. Accepting it opens the
// prompt; the defaults are applied only after the answer.
KyOptionsButtonMenuItem* KyOptionsMenuBase::AddResetToDefaultsButton(const char* iconLabel)
{
    auto* button = new KyOptionsButtonMenuItem();
    button->SetHeight(button->GetHeight() + kOptionsResetExtraHeight);
    if (KyMenuItemLabel* label = button->GetLabel())
    {
        label->SetTextId(KyHash::Compute("ksiResetToDefaults"));
        label->SetFontValueA(kOptionsLabelSize);
    }
    button->FitLabel(kOptionsLabelWidth);
    button->SetIcon(iconLabel);
    button->GetAcceptedListeners().Add(&ShowResetToDefaultsPrompt, this);
    m_list->AddItem(button);
    return button;
}

void KyOptionsMenuBase::SetTitle(const char* labelKey)
{
    if (labelKey == nullptr || labelKey[0] == '\0')
        m_title->SetText("");
    else
        m_title->SetTextId(KyHash::Compute(labelKey));
}

void KyOptionsMenuBase::SetHeaderVisible(bool visible)
{
    if (KyMovieClipObject* clip = m_background->GetClip())
        clip->GetChildByName("gamertag").SetVisible(visible);
    m_nameMarquee->SetVisible(visible);
}

// Kinds 4 to 11 index the table, and all others get frame 6: kind 4 shows frame 1, kind 9 shows
// frame 8, kind 3 shows frame 6.
void KyOptionsMenuBase::SetBackgroundFrame(int32_t pageKind)
{
    static constexpr uint16_t kFrames[] = {1, 3, 2, 4, 5, 8, 5, 7};
    const uint16_t frame = pageKind >= 4 && pageKind <= 11 ? kFrames[pageKind - 4] : 6;
    if (KyMovieClipObject* clip = m_background->GetClip())
        clip->GotoAndStop(frame, false);
}

// --- tooltips ----------------------------------------------------------------

void KyOptionsMenuBase::RegisterTooltip(KyMenuItem* widget, const char* labelKey)
{
    // The text is looked up once, when the row is built, and the map keeps the dictionary's
    // pointer. A key without an entry is not registered, so its row shows no tooltip.
    const KyLocalizationManager* dictionary = KyLocalizationManager::PeekInstance();
    const char* text = dictionary != nullptr ? dictionary->GetString(OptionsTooltipKey(labelKey).c_str()) : nullptr;
    if (text != nullptr)
        m_tooltips[widget] = text;
}

const char* KyOptionsMenuBase::GetTooltipText() const
{
    return m_tooltipBox != nullptr && m_tooltipBox->IsVisible() ? m_tooltipLabel->GetText() : nullptr;
}

// Clearing the timer also starts the delay again, so the tooltip comes back once the user has
// rested for kTooltipDelay.
void KyOptionsMenuBase::HideTooltip()
{
    m_tooltipBox->SetVisible(false);
    m_tooltipTimer = 0.0f;
}

void KyOptionsMenuBase::UpdateTooltip(float dt)
{
    // Past the delay there is nothing left to do: the box is placed once, in the tick where the
    // timer crosses the limit, and then stays until HideTooltip clears the timer.
    if (m_tooltipTimer >= kTooltipDelay)
        return;
    m_tooltipTimer += dt;
    if (m_tooltipTimer < kTooltipDelay || m_tooltipBox == nullptr)
        return;
    const KyMenuItem* focused = m_list->GetFocusedItem(std::max(GetControllingUser(), 0));
    const auto found = focused != nullptr ? m_tooltips.find(focused) : m_tooltips.end();
    if (found == m_tooltips.end() || found->second == nullptr || found->second[0] == '\0')
    {
        m_tooltipBox->SetVisible(false);
        return;
    }
    // The box may still hang on the row it was last shown on, and it must leave that one before it
    // joins another.
    if (KyDisplayNodeObject* parent = m_tooltipBox->GetParent())
        parent->RemoveChild(m_tooltipBox);
    auto* widget = const_cast<KyMenuItem*>(focused);
    // The page's own row types know where the box belongs on them; other widgets simply take it as
    // a child at their origin.
    if (auto* button = KyDynamicCast<KyOptionsButtonMenuItem>(widget))
        button->PlaceTooltip(m_tooltipBox);
    else if (auto* keyRow = KyDynamicCast<KyKeyBindingMenuItem>(widget))
        keyRow->PlaceTooltip(m_tooltipBox);
    else
        widget->AddChild(m_tooltipBox, 0);
    m_tooltipBox->SetVisible(true);
    // The text wraps, and shrinks when it still does not fit, so that it
    // reads whole in its box.
    const float room = std::max(m_tooltipMarquee->GetWidth() - 2.0f * KyMenuItemMarquee::kDefaultMargin, 1.0f);
    FitTooltipText(m_tooltipLabel, found->second, room);
    m_tooltipMarquee->Restart();
}

// --- the frame ---------------------------------------------------------------

void KyOptionsMenuBase::UpdateHeader()
{
    // Forgetting the name makes the next UpdateHeaderName write it again, even if the user is
    // unchanged.
    m_cachedName = KyStringFixed<64>();
    KyMovieClipObject* clip = m_background->GetClip();
    if (clip == nullptr)
        return;
    const KyMovieClipRef tag = clip->GetChildByName("gamertag");
    const KyMovieClipRef left = tag.GetChild("gamertagleft");
    const KyMovieClipRef right = tag.GetChild("gamertagright");
    if (left.IsEmpty() || right.IsEmpty())
        return;
    Math::KyVector3 a;
    Math::KyVector3 b;
    left.GetWorldPosition(a);
    right.GetWorldPosition(b);
    // The name is centred between the two marker clips: with markers at x 100 and 300 it sits at
    // 200 and is 200 wide. fabs keeps the width positive if the markers are swapped.
    m_nameMarquee->SetPosition((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
    m_nameMarquee->SetWidth(std::fabs(b.x - a.x));
    m_nameMarquee->Restart();
}

// Measures the visible rows and derives the range for the list's y position. It runs on entry
// only, so a page that shows or hides rows later must call it again for the range to match.
void KyOptionsMenuBase::UpdateScrollBounds()
{
    float top = std::numeric_limits<float>::max();
    float bottom = std::numeric_limits<float>::min();
    const float scale = m_list->GetScale().y;
    for (KyDisplayNodeObject* node = m_list->GetFirstChild(); node != nullptr; node = node->GetNextSibling())
    {
        KyMenuItem* item = KyMenuItem::AsItem(node);
        if (item == nullptr || !item->IsVisible())
            continue;
        const float y = item->GetPosition().y;
        const float half = item->GetHeight() * 0.5f;
        top = std::min(top, (y - half) * scale);
        bottom = std::max(bottom, (y + half) * scale);
    }
    const float height = GetScreenHeight();
    m_contentHeight = bottom - top;
    // With a view 720 high, the list scrolls once its content plus the top offset reaches 0.85 *
    // 720 = 612.
    m_scrollable = m_contentHeight + kListTop >= kOptionsScrollShare * height;
    // At the minimum the last row ends 100 above the screen's bottom, and at the maximum the first
    // row starts 100 below its top. For a height of 720 and rows from 0 to 1000 the list moves
    // between -380 and 100.
    m_scrollMinimum = height - bottom - kOptionsScrollMargin;
    m_scrollMaximum = kOptionsScrollMargin - top;
}

void KyOptionsMenuBase::StoreLoopFrame()
{
    if (KyMovieClipObject* clip = m_background->GetClip())
    {
        const KyMovieClipRef loop = clip->GetChildByName("loop");
        if (loop.IsValid())
            s_loopFrame = loop.GetCurrentFrame();
    }
}

void KyOptionsMenuBase::PlayLoopFromStoredFrame()
{
    if (KyMovieClipObject* clip = m_background->GetClip())
    {
        KyMovieClipRef loop = clip->GetChildByName("loop");
        loop.GotoAndPlay(s_loopFrame);
    }
}

void KyOptionsMenuBase::OnEnter(const char* previousState)
{
    SetInputMode(kInputControllingUser);
    UpdateHeader();
    HideTooltip();
    if (m_backHelp->GetGlyph() != nullptr)
        m_backHelp->GetGlyph()->SetUser(std::max(GetControllingUser(), 0));
    KyMenuBase::OnEnter(previousState);
    UpdateScrollBounds();
    m_scrollTarget = m_scrollable ? m_scrollMaximum : m_list->GetPosition().y;
    m_mouseScrolling = false;
    // The qualified call runs only this class's Tick and not a page's override. It can still
    // change the scroll target, for instance when the focus is on the last row, so the list is put
    // in place after it. The direct SetPosition skips the easing, and the page opens already
    // scrolled.
    KyOptionsMenuBase::Tick(0.0f);
    m_list->SetPosition(m_list->GetPosition().x, m_scrollTarget);
    // Old copies go first, so a page with snapshots disabled, or without a preferences manager,
    // holds none and OnBack then commits nothing.
    m_liveSnapshot.reset();
    m_userSnapshot.reset();
    if (m_snapshotEnabled)
    {
        // Both records are copied by value, since widgets edit the originals while the page is
        // open.
        if (const KyGamePreferences* live = GetGamePreferences())
            m_liveSnapshot = std::make_unique<KyGamePreferences>(*live);
        if (const KyGamePreferences* own = GetUserPreferencesOrDefault())
            m_userSnapshot = std::make_unique<KyGamePreferences>(*own);
    }
    PlayLoopFromStoredFrame();
    const float x = m_root->GetWidth() * 0.5f + m_list->GetPosition().x;
    if (KyMovieClipObject* top = m_topEdge.Get())
    {
        top->Stop();
        top->SetPosition(x, 30.0f);
    }
    if (KyMovieClipObject* bottom = m_bottomEdge.Get())
    {
        bottom->Stop();
        bottom->SetPosition(x, m_root->GetHeight() - 30.0f);
        // Both edges use the same clip; the lower one is turned round to point the other way.
        bottom->SetRotation(180.0f);
    }
}

// The snapshots end here but survive OnSuspend: a prompt that covers the page must not lose the
// values from entry, or changes made before it would no longer be found.
void KyOptionsMenuBase::OnExit(const char* nextState)
{
    StoreLoopFrame();
    m_liveSnapshot.reset();
    m_userSnapshot.reset();
    KyMenuBase::OnExit(nextState);
}

void KyOptionsMenuBase::OnSuspend(const char* coveringState)
{
    KyMenuBase::OnSuspend(coveringState);
    StoreLoopFrame();
}

void KyOptionsMenuBase::OnResume(const char* uncoveredFrom)
{
    KyMenuBase::OnResume(uncoveredFrom);
    PlayLoopFromStoredFrame();
}

void KyOptionsMenuBase::SetUserInputEnabled(int32_t user, bool enabled)
{
    KyMenuBase::SetUserInputEnabled(user, enabled);
    HideTooltip();
}

void KyOptionsMenuBase::UpdateHeaderName()
{
    if (m_nameLabel == nullptr || m_nameMarquee == nullptr)
        return;
    // The trade-show mode shows no name.
    if (m_services.m_users != nullptr && m_services.m_users->GetPlayMode() == 1)
    {
        // The cached name is cleared along with the label, so the name is written again as soon as
        // this mode ends.
        m_nameLabel->SetText("");
        m_cachedName = KyStringFixed<64>();
        return;
    }
    const KyGameUserManagerBase* users = GetUserManager();
    const int32_t user = GetControllingUser();
    const auto* game = dynamic_cast<const KyGameUser*>(users != nullptr && user >= 0 ? users->GetActiveGameUser(user)
                                                                                     : nullptr);
    const PlatformUser* platform = game != nullptr ? game->GetPlatformUser() : nullptr;
    // Without a signed-in platform user the label keeps its last text.
    if (platform == nullptr || !platform->IsSignedIn())
        return;
    KyStringFixed<64> name;
    name.Format("%s", platform->GetDisplayName());
    // The marquee restarts only on a real change; restarting it in each tick would keep a long
    // name from ever scrolling.
    if (name == m_cachedName)
        return;
    m_cachedName = name;
    m_nameLabel->SetText(m_cachedName.CStr());
    m_nameMarquee->Restart();
}

void KyOptionsMenuBase::Tick(float dt)
{
    UpdateHeaderName();
    const float height = GetScreenHeight();
    if (m_scrollable && m_mouseScrollingAllowed)
    {
        const KyMouseInputDevice* mouse = KyMouseInputDevice::PeekInstance();
        const KyInputPoint* delta = mouse != nullptr ? mouse->GetMouseData().GetDelta() : nullptr;
        // Compares the squared distance, so jitter is ignored: a move of (1, 0) gives 1 and does
        // nothing, while (1, 1) gives 2 and counts.
        if (delta != nullptr && delta->m_x * delta->m_x + delta->m_y * delta->m_y >= 2.0f)
        {
            m_mouseScrolling = true;
            // Near the top or bottom edge the target moves 300 units a second, which is 5 units in
            // a tick of 1/60 s.
            const float y = mouse->GetMouseData().GetPosition()->m_y;
            if (y <= kOptionsEdgeZone)
                m_scrollTarget += kOptionsEdgeSpeed * dt;
            else if (y >= height - kOptionsEdgeZone)
                m_scrollTarget -= kOptionsEdgeSpeed * dt;
            m_scrollTarget = std::min(std::max(m_scrollTarget, m_scrollMinimum), m_scrollMaximum);
        }
        const int32_t user = GetControllingUser();
        // While the mouse or wheel has control, the focus must not pull the list back. Otherwise,
        // focus on the first or last selectable row scrolls to the very end, so that headings or
        // other rows beyond it come into view.
        if (!m_mouseScrolling && user >= 0)
        {
            const KyMenuItem* focused = m_list->GetFocusedItem(user);
            const KyMenuItem* first = nullptr;
            const KyMenuItem* last = nullptr;
            for (int32_t i = 0; i < m_list->GetFocusListCount(); ++i)
            {
                const KyMenuItem* entry = m_list->GetFocusListEntry(i);
                if (entry != nullptr && entry->IsFocusable() && entry->HasItemFlag(KyMenuItem::kItemPointerSelectable))
                {
                    first = first != nullptr ? first : entry;
                    last = entry;
                }
            }
            if (focused != nullptr && focused == first)
                m_scrollTarget = m_scrollMaximum;
            else if (focused != nullptr && focused == last)
                m_scrollTarget = m_scrollMinimum;
        }
    }
    else
    {
        // A list that does not scroll takes its present position as target, so the easing below
        // adds nothing and any target set by OnNavigate is discarded.
        m_scrollTarget = m_list->GetPosition().y;
    }
    const Math::KyVector3& at = m_list->GetPosition();
    // Each tick covers a fifth of the remaining way, whatever dt is: a distance of 100 shrinks to
    // 80, then to 64.
    m_list->SetPosition(at.x, at.y + (m_scrollTarget - at.y) * kOptionsEase);
    if (KyMovieClipObject* top = m_topEdge.Get())
        top->Tick(dt);
    if (KyMovieClipObject* bottom = m_bottomEdge.Get())
        bottom->Tick(dt);
    UpdateTooltip(dt);
    if (KyMenuManager* menus = m_services.m_menus != nullptr ? m_services.m_menus : KyMenuManager::PeekInstance())
        menus->SetCamera(nullptr);
    KyMenuBase::Tick(dt);
}

bool KyOptionsMenuBase::OnNavigate(int32_t user, int32_t direction)
{
    // The base moves the focus, so it has to run before the focused row is read.
    const bool handled = KyMenuBase::OnNavigate(user, direction);
    if (const KyMenuItem* focused = m_list->GetFocusedItem(user))
    {
        const float height = GetScreenHeight();
        // Brings the focused row within 100 units of neither edge. In a view 720 high, a row at
        // 700 with half height 30 and a target of 100 would end at 830; the limit is 620, so the
        // target becomes 620 - 730 = -110.
        const float y = focused->GetPosition().y * m_list->GetScale().y;
        const float half = focused->GetHeight() * 0.5f;
        if (m_scrollTarget + (y - half) - kOptionsScrollMargin < 0.0f)
            m_scrollTarget = kOptionsScrollMargin - (y - half);
        if ((y + half) + m_scrollTarget - (height - kOptionsScrollMargin) > 0.0f)
            m_scrollTarget = (height - kOptionsScrollMargin) - (y + half);
    }
    m_scrollTarget = std::min(std::max(m_scrollTarget, m_scrollMinimum), m_scrollMaximum);
    HideTooltip();
    // Gives control of the scrolling back to the focus until the mouse or wheel is used again.
    m_mouseScrolling = false;
    return handled;
}

bool KyOptionsMenuBase::OnScroll(int32_t user, float amount)
{
    if (m_scrollable && m_mouseScrollingAllowed)
    {
        // One wheel unit moves the target by 30, clamped to the range from UpdateScrollBounds.
        m_scrollTarget = std::min(std::max(amount * kOptionsWheelStep + m_scrollTarget, m_scrollMinimum), m_scrollMaximum);
        m_mouseScrolling = true;
    }
    return KyMenuBase::OnScroll(user, amount);
}

// --- back and the commit -------------------------------------------------------

bool KyOptionsMenuBase::OnStart(int32_t user)
{
    // The press counts as handled even when OnBack refuses to close.
    OnBack(user);
    return true;
}

bool KyOptionsMenuBase::OnBack(int32_t user)
{
    // While a button in the list is still pressed its action may be outstanding, so back is
    // refused and the page stays open without committing.
    for (KyDisplayNodeObject* node = m_list->GetFirstChild(); node != nullptr; node = node->GetNextSibling())
        if (const auto* button = KyDynamicCast<KyMenuItemButton>(node))
            if ((button->GetButtonFlags() & KyMenuItemButton::kButtonPressed) != 0)
                return false;
    // Either record may have changed: some widgets edit the live one, others the user's own. The
    // commit has to come before Close, since leaving the page drops the snapshots it needs.
    const KyGamePreferences* live = GetGamePreferences();
    const KyGamePreferences* own = GetUserPreferencesOrDefault();
    if (m_liveSnapshot && live != nullptr && OptionsRecordsDiffer(*m_liveSnapshot, *live))
        CommitChanges();
    else if (m_userSnapshot && own != nullptr && OptionsRecordsDiffer(*m_userSnapshot, *own))
        CommitChanges();
    (void)user;
    Close();
    return true;
}

// Does nothing on a page that is not active, so a second call does not pop another time.
void KyOptionsMenuBase::Close()
{
    if (!IsActive())
        return;
    KyMenuManager* menus = m_services.m_menus != nullptr ? m_services.m_menus : KyMenuManager::PeekInstance();
    if (menus != nullptr)
        PopSelf();
}

// Carries the page's changes from the live record to the user's own, requests a save of the
// profile and tells the listeners. It needs the live snapshot from OnEnter and returns without
// one.
void KyOptionsMenuBase::CommitChanges()
{
    KyGamePreferencesManager* preferences = m_services.m_preferences;
    const KyGamePreferences* live = GetGamePreferences();
    if (!m_liveSnapshot || live == nullptr || preferences == nullptr)
        return;
    // Only fields that changed since entry are copied, because the live record can hold values of
    // other users. If the sound volume was changed here and the music volume was not, the user's
    // own music volume stays as it was, even where the live one differs.
    KyGamePreferences* own = GetUserPreferences();
    if (own != nullptr)
        for (const OptionsField& field : kOptionsFields)
            if (std::memcmp(OptionsBytes(*live, field), OptionsBytes(*m_liveSnapshot, field), field.m_size) != 0)
                std::memcpy(reinterpret_cast<uint8_t*>(own) + field.m_offset, OptionsBytes(*live, field), field.m_size);
    KyGameUserProfileManager* profiles = m_services.m_flow != nullptr ? m_services.m_flow->GetProfileManager() : nullptr;
    const int32_t controlling = GetControllingUser();
    KyGameUserBase* game = GetControllingGameUser();
    bool stored = true;
    // Without a controlling game user there is no profile to store to, but stored stays true and
    // the code below still runs. A game user without a platform id is an error instead, and
    // nothing is announced.
    if (controlling != -1 && game != nullptr)
    {
        uint64_t id = 0;
        if (!game->HasPlatformUser() || !m_services.m_users->GetPlatformUserId(game, id))
        {
            KyLog(kLogError, g_logChannelDefault, "KyOptionsMenuBase::CommitChanges", "Expected platform user");
            stored = false;
        }
        else if (id == 0)
        {
            KyLog(kLogError, g_logChannelDefault, "KyOptionsMenuBase::CommitChanges", "Expected sign-in data");
            stored = false;
        }
        else
        {
            // The manager is given the updated record before the save is requested, so that the
            // request finds the new values.
            if (own != nullptr)
                preferences->SetUserPreferences(id, own);
            const int32_t slot = m_services.m_users->GetLocalSlotOfUser(game);
            if (slot >= 0 && profiles != nullptr)
            {
                KyLog(kLogDebug, g_logChannelDefault, "KyOptionsMenuBase::CommitChanges", "Saving preferences for user %d",
                      slot);
                // A refused save is only logged; the listeners still hear of the change, since the
                // live record already has it.
                if (!profiles->RequestSaveGlobalUserPreferences(id))
                    KyLog(kLogError, g_logChannelDefault, "KyOptionsMenuBase::CommitChanges",
                          "Unable to save user preferences for user %d", slot);
            }
        }
    }
    if (!stored)
        return;
    // The listeners hear the live record the game reads (the user's own
    // record holds only that user's values), with the gore change flagged.
    preferences->SetGoreChanged(m_liveSnapshot->m_gore != live->m_gore);
    if (own != nullptr)
        preferences->GetSharedPreferencesChangedEvents().Invoke(live);
    // The flag covers this one notification; left set, it would mark a later, unrelated change as
    // a gore change.
    preferences->SetGoreChanged(false);
}

// Puts both records back as a whole, or neither when a snapshot or a record is missing. It has to
// be called before OnExit drops the snapshots.
void KyOptionsMenuBase::RevertChanges()
{
    KyGamePreferences* live = GetGamePreferences();
    KyGamePreferences* own = GetUserPreferences();
    if (m_liveSnapshot && m_userSnapshot && live != nullptr && own != nullptr)
    {
        *live = *m_liveSnapshot;
        *own = *m_userSnapshot;
    }
}

// --- reset to defaults ---------------------------------------------------------

void KyOptionsMenuBase::ShowResetToDefaultsPrompt(void* self, int32_t)
{
    // The page passes itself as the context of the answer, so it must still exist when the prompt
    // is answered. Without a menu manager or a registered prompt of the right type nothing
    // happens.
    auto* page = static_cast<KyOptionsMenuBase*>(self);
    KyMenuManager* menus = page->m_services.m_menus != nullptr ? page->m_services.m_menus : KyMenuManager::PeekInstance();
    auto* prompt = menus != nullptr ? dynamic_cast<KyPromptMenu*>(menus->FindRegisteredMenu(kPromptMenuName)) : nullptr;
    if (prompt == nullptr)
        return;
    // Static, so the array outlives this call should the prompt read the lines later.
    static const char* const kLines[] = {"ksiResetToDefaultsPrompt1", "ksiResetToDefaultsPrompt2"};
    prompt->SetupPrompt(2, kLines, true, &OnResetPromptAnswer, page, 1, false, false);
    prompt->SetInputMode(kInputControllingUser);
    prompt->Show(nullptr, kPromptMenuName);
}

void KyOptionsMenuBase::OnResetPromptAnswer(void* self, int32_t answer)
{
    // Answer 0 confirms; any other leaves the settings alone. ResetToDefaults is virtual, so each
    // page resets its own settings.
    if (answer == 0)
        static_cast<KyOptionsMenuBase*>(self)->ResetToDefaults();
}
