/*
 * Shows what the display runs in, lets the player change it, and keeps a change only once it has
 * been confirmed. Back on the settings page turns the widgets into a candidate record and, if the
 * display would change, leaves the running and the wanted mode in the shared
 * KyDisplayChangeHandOver and pushes the popup. The popup asks the engine for the wanted mode,
 * waits for its answer and counts down; accepting, cancelling or running out sets the hand-over's
 * accepted flag before the popup closes. The settings page's OnResume reads that flag and either
 * stores the widgets' values or reverts. The screen adjustment page works apart from this: it
 * writes margins straight into the live game preferences as the player moves the picture, and the
 * settings page notices them on Back.
 */
#include "game/menus/options/KyOptionsDisplayPages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLog.h"
#include "engine/core/PlatformKyEngine.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/input/steam/PlatformSteamControllerInputDevice.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderer.h"
#include "engine/resource/storage/KySystemPreferences.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/options/KyOptions_local.h"
#include "game/menus/options/KyOptionsWidgets.h"

namespace
{
// Pushing, popping and the comparisons in the settings page's OnExit and OnResume share this name;
// if they differed, the page would take its own popup for an ordinary page.
constexpr const char* kConfirmMenuName = "VideoConfirmMenu";
constexpr const char* kVideoMenuName = "VideoSettingsMenu";
constexpr uint32_t kDefaultRefreshRate = 60;
// Size stored for the window when the mode being left was not a plain window, so that no usable
// window rectangle exists.
constexpr int32_t kFallbackWindowWidth = 1280;
constexpr int32_t kFallbackWindowHeight = 720;
// Entry preselected in the resolution list while the engine runs in window mode, where the back
// buffer need not match a display mode.
constexpr uint32_t kBorderlessWidth = 1920;
constexpr uint32_t kBorderlessHeight = 1080;
constexpr float kConfirmListY = 250.0f;
// How far below the places the list's column gives them the confirmation's
// countdown and its buttons stand, clear of the line above each.
constexpr float kConfirmCountdownDrop = 24.0f;
constexpr float kConfirmButtonsDrop = 48.0f;

// The engine's display state as the display pages read it: flags, back
// buffer and the renderer's refresh rate, vertical sync and anti-aliasing.
struct EngineDisplay
{
    bool m_fullscreen = false;
    // With full screen off and window mode on, a state read without an engine comes out as a plain
    // window in ModeInUse.
    bool m_windowMode = true;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_refreshRate = 0;
    bool m_verticalSync = false;
    uint32_t m_antialiasingType = 0;
    uint32_t m_antialiasingLevel = 0;
};

// Flags come from the platform engine alone, refresh rate, vertical sync and anti-aliasing from
// the renderer alone; whatever has no source keeps its default, so callers must expect a refresh
// rate of 0.
EngineDisplay ReadEngineDisplay()
{
    EngineDisplay state;
    KyEngine* engine = KyEngine::GetInstance();
    if (engine == nullptr)
        return state;
    const KyRenderer* renderer = engine->GetRenderer();
    if (const auto* platform = dynamic_cast<const PlatformKyEngine*>(engine))
    {
        state.m_fullscreen = (platform->GetWindowState() & kWindowFullscreen) != 0;
        state.m_windowMode = (platform->GetWindowState() & kWindowWindowMode) != 0;
        state.m_width = platform->GetBackBufferWidth();
        state.m_height = platform->GetBackBufferHeight();
    }
    if (renderer != nullptr)
    {
        // If either dimension is 0 both are taken from the renderer, so that width and height come
        // from the same source.
        if (state.m_width == 0 || state.m_height == 0)
        {
            state.m_width = renderer->GetBackBufferWidth();
            state.m_height = renderer->GetBackBufferHeight();
        }
        state.m_refreshRate = renderer->GetRefreshRate();
        state.m_verticalSync = renderer->IsVerticalSyncEnabled();
        state.m_antialiasingType = renderer->GetAntialiasingKind();
        state.m_antialiasingLevel = renderer->GetAntialiasingLevel();
    }
    return state;
}

// A dictionary format is used only when it holds exactly the unsigned
// conversions expected (and no other), so that no text can make the
// formatting read what it was not given.
std::string FormatUnsigned(const char* key, const char* fallback, std::initializer_list<uint32_t> values)
{
    // Without a dictionary, or without a text for the key, format stays null, the scan below is
    // skipped and the fallback is used.
    const KyLocalizationManager* dictionary = KyLocalizationManager::PeekInstance();
    const char* format = dictionary != nullptr ? dictionary->GetString(key) : nullptr;
    size_t conversions = 0;
    bool safe = format != nullptr;
    for (const char* c = format; safe && *c != '\0'; ++c)
    {
        if (*c != '%')
            continue;
        // A doubled percent sign is literal text: stepping over its second half keeps "%%u" from
        // counting as a conversion.
        if (c[1] == '%')
        {
            ++c;
            continue;
        }
        // The letter must follow the percent sign directly, so "%5u" and "%d" are refused, as is a
        // lone percent sign at the end of the text.
        safe = c[1] == 'u';
        ++conversions;
    }
    // The count must match too: "%u x %u" passes with two values but is dropped when three are
    // given. The fallback is not checked, so each caller has to pass one that fits its values.
    if (!safe || conversions != values.size())
        format = fallback;
    // snprintf cuts a longer text off at 127 characters and still terminates it.
    char text[128] = {};
    const uint32_t* v = values.begin();
    switch (values.size())
    {
    case 1: std::snprintf(text, sizeof(text), format, v[0]); break;
    case 2: std::snprintf(text, sizeof(text), format, v[0], v[1]); break;
    case 3: std::snprintf(text, sizeof(text), format, v[0], v[1], v[2]); break;
    // The formatting handles one to three values; any other count returns an empty string.
    default: break;
    }
    return text;
}

// The manager handed in with the services goes before the global one. The result can be null,
// which the callers test.
KyMenuManager* DisplayMenusOf(const KyOptionsServices& services)
{
    return services.m_menus != nullptr ? services.m_menus : KyMenuManager::PeekInstance();
}

// Acts on the running engine and stores nothing, so the callers have to keep the preferences
// record in step themselves.
void SetFrameRateCap(uint32_t limit)
{
    if (KyEngine* engine = KyEngine::GetInstance())
        engine->SetFrameRateCap(limit);
}

// The level is a power of two's exponent: 1 gives 2 samples, 3 gives 8. Level 0 means no
// multisampling and is kept at 0 instead of becoming 1.
uint32_t SampleCount(uint32_t level) { return level == 0 ? 0u : 1u << level; }
}  // namespace

KyDisplayChangeHandOver& KyDisplayChangeHandOver::Get()
{
    // Built on first use and shared from then on, because the settings page and the popup hold no
    // pointer to each other.
    static KyDisplayChangeHandOver handOver;
    return handOver;
}

// --- display page ---------------------------------------------------------------

KyOptionsVideoSettingsMenu::KyOptionsVideoSettingsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                                                       const KyOptionsServices& services)
    : KyOptionsMenuBase(users, link, services)
{
    // The order of the entries matters: the selected index is compared directly with kModeWindow,
    // kModeFullscreen and kModeBorderless.
    m_windowMode = AddList("ksiWindowMode", "display");
    for (const char* key : {"ksiWindow", "ksiFullscreen", "ksiBorderless"})
        m_windowMode->AddOption(KyHash::Compute(key));
    m_windowMode->GetValueChangedListeners().Add(&OnWindowModeChanged, this);
    AddResolutionList();
    m_verticalSync = AddToggle("ksiVerticalSync", "display");
    m_verticalSync->GetAcceptedListeners().Add(&OnVerticalSyncToggled, this);

    m_antialiasing = AddList("ksiAntiAliasing", "display");
    m_antialiasing->AddOption(KyHash::Compute("ksiMSAAOff"));
    // m_aaLevels runs parallel to the list's entries and turns a selected index back into a level.
    // Each entry added to one needs its partner in the other.
    m_aaLevels.push_back(0);
    const KyEngine* engine = KyEngine::GetInstance();
    const KyRenderer* renderer = engine != nullptr ? engine->GetRenderer() : nullptr;
    // A level is offered only if the renderer answers with that same level. If 1, 2 and 4 are
    // supported but 3 is not, m_aaLevels is {0, 1, 2, 4}, so index 3 means level 4; an index must
    // therefore not be used as a level.
    for (uint32_t level = 1; renderer != nullptr && level <= 4; ++level)
        if (renderer->GetSupportedMultisampleLevel(level) == level)
        {
            m_antialiasing->AddOptionText(FormatUnsigned("ksiMSAAFormat", "%ux", {SampleCount(level)}).c_str());
            m_aaLevels.push_back(level);
        }

    // Entry i stands for kFrameRateLimits[i]. Entry 0 shows the anti-aliasing list's "off" text
    // instead of its number, which is why the loop starts at 1.
    m_frameRateLimit = AddList("ksiMaxFramerate", "display");
    m_frameRateLimit->AddOption(KyHash::Compute("ksiMSAAOff"));
    for (int32_t i = 1; i < kFrameRateLimitCount; ++i)
        m_frameRateLimit->AddOptionText(std::to_string(kFrameRateLimits[i]).c_str());

    m_adjustScreen = AddButton("ksiAdjustScreenPosition", "display");
    m_adjustScreen->GetAcceptedListeners().Add(&OnAdjustScreenSelected, this);
}

// The engine's listener list holds a plain pointer to this page, so it has to be taken out before
// the page is gone.
KyOptionsVideoSettingsMenu::~KyOptionsVideoSettingsMenu() { Subscribe(false); }

// Ascending by width, then height, then rate: 1920 x 1080 at 60 comes before the same size at 144,
// and both before 2560 x 1440. The last entry is thus the largest mode, which SelectMode falls
// back on.
bool KyOptionsVideoSettingsMenu::CompareDisplayModes(const DisplayMode& a, const DisplayMode& b)
{
    if (a.m_width != b.m_width)
        return a.m_width < b.m_width;
    if (a.m_height != b.m_height)
        return a.m_height < b.m_height;
    return a.m_refreshRate < b.m_refreshRate;
}

// A window (or a display that does not report its rate) has no refresh
// rate: its size alone is shown rather than "(0 Hz)".
std::string KyOptionsVideoSettingsMenu::ModeText(const DisplayMode& mode)
{
    if (mode.m_refreshRate == 0)
        return FormatUnsigned("ksiResolutionSizeFormat", "%u x %u", {mode.m_width, mode.m_height});
    // With the fallback format, a mode of 1920, 1080 and 144 reads "1920 x 1080 (144 Hz)".
    return FormatUnsigned("ksiResolutionFormat", "%u x %u (%u Hz)", {mode.m_width, mode.m_height, mode.m_refreshRate});
}

// Without a platform engine no modes are found and the list stays empty; SelectMode then does
// nothing, and ApplyWidgetsToSystemPreferences leaves the stored full-screen size as it is.
void KyOptionsVideoSettingsMenu::AddResolutionList()
{
    m_resolution = AddList("ksiFullscreenResolution", "display");
    std::vector<PlatformDisplayMode> modes;
    if (const auto* platform = dynamic_cast<const PlatformKyEngine*>(KyEngine::GetInstance()))
        platform->GetDisplayModes(modes);
    for (const PlatformDisplayMode& mode : modes)
        m_modes.push_back({mode.m_width, mode.m_height, mode.m_refreshRate});
    // Sorting must come before the texts are added, since a list index is later used as an index
    // into m_modes.
    std::sort(m_modes.begin(), m_modes.end(), &CompareDisplayModes);
    for (const DisplayMode& mode : m_modes)
        m_resolution->AddOptionText(ModeText(mode).c_str());
    m_resolution->GetValueChangedListeners().Add(&OnWindowModeChanged, this);
}

// m_subscribed keeps adding and removing in balance: OnEnter also runs from OnResume, and OnExit
// and the destructor both unsubscribe, yet the listener is added once and removed once.
void KyOptionsVideoSettingsMenu::Subscribe(bool on)
{
    KyEngine* engine = KyEngine::GetInstance();
    if (engine == nullptr || on == m_subscribed)
        return;
    if (on)
        engine->GetAltEnterListeners().Add(&OnFullscreenToggleHotKey, this);
    else
        engine->GetAltEnterListeners().Remove(&OnFullscreenToggleHotKey, this);
    m_subscribed = on;
}

// An exact match of size and rate is needed. With 1920 x 1080 at 60 and 2560 x 1440 at 60 in the
// list, asking for 1920 x 1080 at 59 leaves the second one selected.
void KyOptionsVideoSettingsMenu::SelectMode(uint32_t width, uint32_t height, uint32_t refreshRate)
{
    if (m_modes.empty())
        return;
    // Preselects the largest mode, which stays if the loop finds no match. Among equal modes the
    // first wins.
    m_resolution->SetSelectedIndex(int32_t(m_modes.size()) - 1);
    for (size_t i = 0; i < m_modes.size(); ++i)
        if (m_modes[i].m_width == width && m_modes[i].m_height == height && m_modes[i].m_refreshRate == refreshRate)
        {
            m_resolution->SetSelectedIndex(int32_t(i));
            return;
        }
}

// A resolution is used only for exclusive full screen, so in the other two modes the list is
// locked and dimmed. Call this after any change of the window mode's index, which it reads.
void KyOptionsVideoSettingsMenu::UpdateResolutionEnabled()
{
    const bool enabled = m_windowMode->GetSelectedIndex() == kModeFullscreen;
    m_resolution->SetEnabled(enabled);
    KyColorTransform tint;
    // Scales the three colour channels to 30 percent when locked; the fourth multiplier is left as
    // it is.
    const float shade = enabled ? 1.0f : 0.3f;
    tint.m_multiply[0] = tint.m_multiply[1] = tint.m_multiply[2] = shade;
    m_resolution->SetColorTransform(tint);
}

// Without window mode the engine holds the display exclusively, whatever its
// full-screen flag says; in window mode the flag tells borderless from a window.
int32_t KyOptionsVideoSettingsMenu::ModeInUse(bool fullscreen, bool windowMode)
{
    if (!windowMode)
        return kModeFullscreen;
    return fullscreen ? kModeBorderless : kModeWindow;
}

// Window mode and resolution are read from the running engine, whereas vertical sync,
// anti-aliasing and the frame-rate limit come from the stored record. Without a record those three
// widgets keep what they show.
void KyOptionsVideoSettingsMenu::ResetWidgets()
{
    if (m_resolution == nullptr || m_windowMode == nullptr)
        return;
    const EngineDisplay engine = ReadEngineDisplay();
    uint32_t width = engine.m_width;
    uint32_t height = engine.m_height;
    uint32_t refresh = engine.m_refreshRate;
    // In window mode the back buffer has the window's size, which need not be a display mode, so a
    // common full-screen size is looked for instead.
    if (engine.m_windowMode)
    {
        width = kBorderlessWidth;
        height = kBorderlessHeight;
    }
    // SelectMode compares the rate as well, so a rate of 0 would miss the listed modes that carry
    // a real one.
    if (refresh == 0)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyOptionsVideoSettingsMenu::ResetWidgets",
              "Invalid refresh rate returned from renderer; defaulting to 60");
        refresh = kDefaultRefreshRate;
    }
    SelectMode(width, height, refresh);
    m_windowMode->SetSelectedIndex(ModeInUse(engine.m_fullscreen, engine.m_windowMode));
    UpdateResolutionEnabled();
    const KySystemPreferences* system = GetSystemPreferences();
    if (system == nullptr)
        return;
    m_verticalSync->SetValue(system->m_windowVsync != 0);
    m_verticalSyncCopy = system->m_windowVsync != 0;
    // The stored level counts only while the mode is 1. With mode 0 and a left-over level of 2,
    // the lookup uses 0 and picks the "off" entry.
    const uint32_t level = system->m_antialiasingMode == 1 ? system->m_antialiasingLevel : 0;
    for (size_t i = 0; i < m_aaLevels.size(); ++i)
        if (m_aaLevels[i] == level)
            m_antialiasing->SetSelectedIndex(int32_t(i));
    // Remembered after the selection is made: ApplyWidgetsToSystemPreferences takes a different
    // index as a change by the player.
    m_antialiasingShown = m_antialiasing->GetSelectedIndex();
    for (int32_t i = 0; i < kFrameRateLimitCount; ++i)
        if (kFrameRateLimits[i] == system->m_maxFrameRate)
            m_frameRateLimit->SetSelectedIndex(i);
}

void KyOptionsVideoSettingsMenu::OnWindowModeChanged(void* self, int32_t)
{
    static_cast<KyOptionsVideoSettingsMenu*>(self)->UpdateResolutionEnabled();
}

void KyOptionsVideoSettingsMenu::OnVerticalSyncToggled(void* self, int32_t)
{
    auto* page = static_cast<KyOptionsVideoSettingsMenu*>(self);
    page->m_verticalSyncCopy = page->m_verticalSync->GetValue();
}

// The margins set on that page land in the live game preferences; this page's OnBack finds them by
// comparing with its snapshot.
void KyOptionsVideoSettingsMenu::OnAdjustScreenSelected(void* self, int32_t)
{
    auto* page = static_cast<KyOptionsVideoSettingsMenu*>(self);
    if (KyMenuManager* menus = DisplayMenusOf(page->m_services))
        menus->PushMenu("AdjustScreenMenu");
}

void KyOptionsVideoSettingsMenu::OnFullscreenToggleHotKey(void* self)
{
    // The window thread must not touch the widgets the game thread ticks.
    static_cast<KyOptionsVideoSettingsMenu*>(self)->m_hotKeyQueued.store(1);
}

// Moves the widgets and applies nothing: as with a choice made by hand, the display settings take
// effect through OnBack. For full screen the record's stored size and rate are looked up; without
// a record the resolution list stays where it was.
void KyOptionsVideoSettingsMenu::ShowFullscreenToggle()
{
    const EngineDisplay engine = ReadEngineDisplay();
    if (engine.m_fullscreen)
    {
        m_windowMode->SetSelectedIndex(kModeWindow);
    }
    else
    {
        m_windowMode->SetSelectedIndex(kModeFullscreen);
        if (const KySystemPreferences* system = GetSystemPreferences())
            SelectMode(uint32_t(system->m_windowFullscreenWidth), uint32_t(system->m_windowFullscreenHeight),
                       system->m_windowFullscreenRefreshRate);
    }
    UpdateResolutionEnabled();
}

void KyOptionsVideoSettingsMenu::Tick(float dt)
{
    // The exchange reads and clears the flag in one atomic step, so a press that arrives during
    // the update stays queued for the next tick.
    if (m_hotKeyQueued.exchange(0) != 0)
        ShowFullscreenToggle();
    KyOptionsMenuBase::Tick(dt);
}

void KyOptionsVideoSettingsMenu::OnEnter(const char* previousState)
{
    KyOptionsMenuBase::OnEnter(previousState);
    SetTitle("ksiDisplaySettings");
    ResetWidgets();
    // Presses left from before are dropped, since ResetWidgets has just read the engine. Clearing
    // comes before subscribing; the other way round, a press arriving in between would be lost.
    m_hotKeyQueued.store(0);
    Subscribe(true);
}

// On the way to the popup the options page's own exit handling is bypassed, because the changes
// are still undecided; OnResume settles them with CommitChanges or RevertChanges. A null next
// state counts as an ordinary exit.
void KyOptionsVideoSettingsMenu::OnExit(const char* nextState)
{
    Subscribe(false);
    if (nextState != nullptr && std::strcmp(nextState, kConfirmMenuName) == 0)
        KyMenuBase::OnExit(nextState);
    else
        KyOptionsMenuBase::OnExit(nextState);
}

// Writes into the record it is given and nowhere else, so OnBack can try the widgets on a copy and
// OnResume can later run it on the live record.
void KyOptionsVideoSettingsMenu::ApplyWidgetsToSystemPreferences(KySystemPreferences& record) const
{
    // An entry the user did not move from keeps the record's own setting: a
    // stored level this device lacks shows as "Off" and is not a change.
    const int32_t aa = m_antialiasing->GetSelectedIndex();
    if (aa != m_antialiasingShown)
    {
        // With m_aaLevels {0, 1, 2}, index 2 gives level 2 and mode 1, while index 0 gives level 0
        // and mode 0. An index outside the table counts as off.
        const uint32_t level = aa >= 0 && size_t(aa) < m_aaLevels.size() ? m_aaLevels[size_t(aa)] : 0;
        record.m_antialiasingMode = level != 0 ? 1 : 0;
        record.m_antialiasingLevel = level;
    }
    const int32_t limit = m_frameRateLimit->GetSelectedIndex();
    record.m_maxFrameRate = limit >= 0 && limit < kFrameRateLimitCount ? kFrameRateLimits[limit] : 0;
    switch (m_windowMode->GetSelectedIndex())
    {
    case kModeFullscreen:
    {
        // The two flags together encode the mode: 1 and 0 is exclusive full screen, 1 and 1
        // borderless, 0 and 1 a plain window. ModeInUse reads the same encoding back.
        record.m_windowIsFullscreen = 1;
        record.m_windowIsWindowMode = 0;
        const int32_t index = m_resolution->GetSelectedIndex();
        // With an empty list no index passes, and the stored size and rate survive.
        if (index >= 0 && size_t(index) < m_modes.size())
        {
            record.m_windowFullscreenWidth = int32_t(m_modes[size_t(index)].m_width);
            record.m_windowFullscreenHeight = int32_t(m_modes[size_t(index)].m_height);
            record.m_windowFullscreenRefreshRate = m_modes[size_t(index)].m_refreshRate;
        }
        break;
    }
    case kModeBorderless:
        record.m_windowIsFullscreen = 1;
        record.m_windowIsWindowMode = 1;
        record.m_windowX = 0;
        record.m_windowY = 0;
        // Borderless has no chosen display mode, so size and rate are cleared;
        // CheckConfirmNewVideoSettings likewise asks the engine for 0 x 0.
        record.m_windowFullscreenWidth = 0;
        record.m_windowFullscreenHeight = 0;
        record.m_windowFullscreenRefreshRate = 0;
        break;
    default:
    {
        // The window's rectangle is worth keeping only if the record already described a plain
        // window; coming from either full-screen mode the fallback size is stored. The test reads
        // the old flags, so it has to stay ahead of the lines that overwrite them.
        if (record.m_windowIsFullscreen == 0 && record.m_windowIsWindowMode == 1)
        {
            int32_t x = 0, y = 0, width = 0, height = 0;
            if (KyEngine* engine = KyEngine::GetInstance())
                engine->GetWindowRect(x, y, width, height);
            record.m_windowWidth = width;
            record.m_windowHeight = height;
        }
        else
        {
            record.m_windowWidth = kFallbackWindowWidth;
            record.m_windowHeight = kFallbackWindowHeight;
        }
        record.m_windowIsFullscreen = 0;
        record.m_windowIsWindowMode = 1;
        record.m_windowFullscreenRefreshRate = 0;
        break;
    }
    }
    record.m_windowVsync = m_verticalSync->GetValue() ? 1 : 0;
}

// Returns whether the popup is needed and, if so, fills the hand-over for it. The comparisons do
// not stop at the first difference, so each kind of change gets its own log line. Without a
// difference the hand-over is left untouched.
bool KyOptionsVideoSettingsMenu::CheckConfirmNewVideoSettings(const KySystemPreferences& old,
                                                              const KySystemPreferences& candidate)
{
    static constexpr const char* kFunction = "KyOptionsVideoSettingsMenu::CheckConfirmNewVideoSettings";
    const EngineDisplay engine = ReadEngineDisplay();
    bool changed = false;
    if (old.m_windowIsFullscreen != candidate.m_windowIsFullscreen ||
        old.m_windowIsWindowMode != candidate.m_windowIsWindowMode)
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction,
              "fullscreen mode changed: oldfull=%u newfull=%u oldwindow=%u newwindow=%u", old.m_windowIsFullscreen,
              candidate.m_windowIsFullscreen, old.m_windowIsWindowMode, candidate.m_windowIsWindowMode);
        changed = true;
    }
    if (old.m_windowVsync != candidate.m_windowVsync)
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "vsync mode changed: old=%u new=%u", old.m_windowVsync,
              candidate.m_windowVsync);
        changed = true;
    }
    // The new rate is held against the one the renderer runs at, not the stored one, and only if
    // both modes are exclusive: going from 60 to 144 at the same size counts here. A switch into
    // exclusive mode was already caught by the flags above.
    if (old.m_windowIsWindowMode == 0 && candidate.m_windowIsWindowMode == 0 &&
        engine.m_refreshRate != candidate.m_windowFullscreenRefreshRate)
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction,
              "refresh changed: oldwindow=%u newwindow=%u oldrefresh=%u newrefresh=%u", old.m_windowIsWindowMode,
              candidate.m_windowIsWindowMode, engine.m_refreshRate, candidate.m_windowFullscreenRefreshRate);
        changed = true;
    }
    // Sizes matter only when the new mode is exclusive. Borderless clears them to 0, which must
    // not count as a change of resolution.
    if (candidate.m_windowIsFullscreen != 0 && candidate.m_windowIsWindowMode == 0 &&
        (old.m_windowFullscreenWidth != candidate.m_windowFullscreenWidth ||
         old.m_windowFullscreenHeight != candidate.m_windowFullscreenHeight))
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction,
              "resolution changed: newfull=%u newwindow=%u oldfullwidth=%u newfullwidth=%u oldfullheight=%u "
              "newfullheight=%u",
              candidate.m_windowIsFullscreen, candidate.m_windowIsWindowMode, old.m_windowFullscreenWidth,
              candidate.m_windowFullscreenWidth, old.m_windowFullscreenHeight, candidate.m_windowFullscreenHeight);
        changed = true;
    }
    // A different level matters only while anti-aliasing was on: mode 0 on both sides with levels
    // 0 and 2 is no change.
    if (old.m_antialiasingMode != candidate.m_antialiasingMode ||
        (old.m_antialiasingMode == 1 && old.m_antialiasingLevel != candidate.m_antialiasingLevel))
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction,
              "aa changed: oldtype=%u oldsamplecount=%u newtype=%u newsamplecount=%u", old.m_antialiasingMode,
              SampleCount(old.m_antialiasingLevel), candidate.m_antialiasingMode,
              SampleCount(candidate.m_antialiasingLevel));
        changed = true;
    }
    if (!changed)
        return false;

    KyDisplayChangeHandOver& handOver = KyDisplayChangeHandOver::Get();
    // Built from what the engine is running, not from the record, so that cancelling brings back
    // the display the player actually had.
    KyDisplayChangeRequest previous;
    previous.m_flags = 0;
    previous.m_width = int32_t(engine.m_width);
    previous.m_height = int32_t(engine.m_height);
    previous.SetFlag(KyDisplayChangeRequest::kWindowMode, engine.m_windowMode);
    previous.SetFlag(KyDisplayChangeRequest::kFullscreen, engine.m_fullscreen);
    previous.SetFlag(KyDisplayChangeRequest::kVerticalSync, engine.m_verticalSync);
    previous.m_refreshRate = int32_t(engine.m_refreshRate);
    previous.m_antialiasingMode = int32_t(engine.m_antialiasingType);
    previous.m_antialiasingLevel = int32_t(engine.m_antialiasingLevel);
    // Starting from the running mode gives the new request a refresh rate even for windowed and
    // borderless modes, which set none below.
    KyDisplayChangeRequest next = previous;
    next.SetFlag(KyDisplayChangeRequest::kWindowMode, candidate.m_windowIsWindowMode != 0);
    next.SetFlag(KyDisplayChangeRequest::kFullscreen, candidate.m_windowIsFullscreen != 0);
    next.SetFlag(KyDisplayChangeRequest::kVerticalSync, candidate.m_windowVsync != 0);
    if (candidate.m_windowIsFullscreen != 0 && candidate.m_windowIsWindowMode == 0)
    {
        next.m_width = candidate.m_windowFullscreenWidth;
        next.m_height = candidate.m_windowFullscreenHeight;
        next.m_refreshRate = int32_t(candidate.m_windowFullscreenRefreshRate);
    }
    else if (candidate.m_windowIsFullscreen != 0)
    {
        next.m_width = 0;
        next.m_height = 0;
    }
    else
    {
        next.m_width = candidate.m_windowWidth;
        next.m_height = candidate.m_windowHeight;
    }
    next.m_antialiasingMode = int32_t(candidate.m_antialiasingMode);
    next.m_antialiasingLevel = int32_t(candidate.m_antialiasingLevel);
    handOver.m_previousRequest = previous;
    handOver.m_newRequest = next;
    // Tells the popup's OnEnter that there is a request to send, and its CancelChanges that there
    // is a mode to restore. The popup's OnExit clears it.
    handOver.m_changePending = true;
    return true;
}

// Returning true after pushing the popup keeps this page in place beneath it; the real departure
// then happens in OnResume. If nothing needs confirming, the candidate becomes the live record and
// Back goes on as on other option pages.
bool KyOptionsVideoSettingsMenu::OnBack(int32_t user)
{
    KySystemPreferences* live = GetSystemPreferences();
    if (live == nullptr)
        return KyOptionsMenuBase::OnBack(user);
    // Working on a copy leaves the live record as the old state to compare with and, after a
    // refusal, to return to.
    KySystemPreferences candidate = *live;
    ApplyWidgetsToSystemPreferences(candidate);
    // The cap takes effect before any confirmation. If the popup is refused, OnResume sets it back
    // from the live record.
    SetFrameRateCap(candidate.m_maxFrameRate);
    // Has to be worked out before the candidate overwrites the live record, after which the two
    // would be equal.
    const bool limitChanged = candidate.m_maxFrameRate != live->m_maxFrameRate;
    bool confirm = CheckConfirmNewVideoSettings(*live, candidate);
    const KyGamePreferences* snapshot = GetPreferencesSnapshot();
    const KyGamePreferences* game = GetGamePreferences();
    // Changed margins alone also need confirming. No display change is pending then, so the popup
    // sends no request and simply counts down.
    if (!confirm && snapshot != nullptr && game != nullptr)
        confirm = snapshot->m_viewportAdjustPadLeft != game->m_viewportAdjustPadLeft ||
                  snapshot->m_viewportAdjustPadTop != game->m_viewportAdjustPadTop ||
                  snapshot->m_viewportAdjustPadRight != game->m_viewportAdjustPadRight ||
                  snapshot->m_viewportAdjustPadBottom != game->m_viewportAdjustPadBottom;
    if (confirm)
    {
        if (KyMenuManager* menus = DisplayMenusOf(m_services))
            menus->PushMenu(kConfirmMenuName);
        return true;
    }
    *live = candidate;
    // CheckConfirmNewVideoSettings does not look at the frame-rate limit, so a limit changed on
    // its own gets this far and is saved here.
    if (limitChanged && m_services.m_preferences != nullptr)
        m_services.m_preferences->SaveSystemPreferences(false);
    return KyOptionsMenuBase::OnBack(user);
}

// Coming back from the popup finishes what OnBack began; coming back from another page, such as
// the screen adjustment, is an ordinary resume.
void KyOptionsVideoSettingsMenu::OnResume(const char* uncoveredFrom)
{
    if (uncoveredFrom == nullptr || std::strcmp(uncoveredFrom, kConfirmMenuName) != 0)
    {
        KyOptionsMenuBase::OnResume(uncoveredFrom);
        return;
    }
    KyMenuBase::OnResume(uncoveredFrom);
    KySystemPreferences* live = GetSystemPreferences();
    if (KyDisplayChangeHandOver::Get().m_changesAccepted && live != nullptr)
    {
        // The widgets still hold what OnBack tried on its copy, as the live record was not touched
        // while the popup stood open.
        ApplyWidgetsToSystemPreferences(*live);
        // What the engine actually runs in is stored, not what was asked for.
        const KyEngine* engine = KyEngine::GetInstance();
        if (engine != nullptr && engine->GetRenderer() != nullptr)
        {
            // Overwrites the two mode flags just taken from the widgets; the remaining values stay
            // as chosen.
            const EngineDisplay actual = ReadEngineDisplay();
            live->m_windowIsFullscreen = actual.m_fullscreen ? 1 : 0;
            live->m_windowIsWindowMode = actual.m_windowMode ? 1 : 0;
        }
        CommitChanges();
        if (m_services.m_preferences != nullptr)
            m_services.m_preferences->SaveSystemPreferences(false);
        SetFrameRateCap(live->m_maxFrameRate);
        // Completes the Back that was held up by the popup.
        if (KyMenuManager* menus = DisplayMenusOf(m_services))
            menus->PopMenu(kVideoMenuName);
        return;
    }
    // Reached when the popup was refused, and also when there is no system record to write to.
    RevertChanges();
    if (live != nullptr)
        SetFrameRateCap(live->m_maxFrameRate);
    // Fills the widgets anew, so that the refused choice does not stay on show. For a display
    // change this reads the restored mode, because the popup closes only after the engine has
    // answered the revert.
    OnEnter(uncoveredFrom);
}

// The default limit is taken from a freshly constructed record. The other widgets do not go to
// defaults: they return to what the engine and the record hold.
void KyOptionsVideoSettingsMenu::ResetToDefaults()
{
    if (KySystemPreferences* live = GetSystemPreferences())
        live->m_maxFrameRate = KySystemPreferences().m_maxFrameRate;
    ResetWidgets();
}

// --- confirmation popup ---------------------------------------------------------

KyOptionsVideoConfirmMenu::KyOptionsVideoConfirmMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                                                     const KyOptionsServices& services)
    : KyOptionsMenuBase(users, link, services)
{
    // The popup edits no preferences itself; the snapshot that matters is the one the settings
    // page compares with in OnBack.
    SetSnapshotEnabled(false);
    m_message = new KyMenuItemLabel(KyHash::Compute("ksiConfirmVideoSettingsChange"));
    m_message->SetAlignment(2);
    m_list->AddItem(m_message);
    // The list's column centres each row on it: the countdown on a line of
    // its own under the question, the two buttons under the countdown.
    m_countdownLabel = new KyMenuItemLabel(0);
    m_countdownLabel->SetPosition(0.0f, kConfirmCountdownDrop);
    m_list->AddItem(m_countdownLabel);
    ShowCountdown();
    m_accept = AddButton("ksiAcceptChanges", "display");
    m_accept->GetAcceptedListeners().Add(&OnAcceptSelected, this);
    m_cancel = AddButton("ksiCancel", "display");
    m_cancel->GetAcceptedListeners().Add(&OnCancelSelected, this);
    // Added on top of the place AddButton gave each button, so the spacing between the two stays
    // the same.
    for (KyMenuItem* button : {static_cast<KyMenuItem*>(m_accept), static_cast<KyMenuItem*>(m_cancel)})
        button->SetPosition(button->GetPosition().x, button->GetPosition().y + kConfirmButtonsDrop);
    // The column is as wide as the page: centred on the game's view.
    const KyEngine* engine = KyEngine::GetInstance();
    const float viewWidth = engine != nullptr && engine->GetGameViewWidth() > 0 ? float(engine->GetGameViewWidth())
                                                                                 : kViewWidth;
    // Half the surplus width goes to the left: a view 320 units wider than kViewWidth moves the
    // list to x = 160.
    m_list->SetPosition((viewWidth - kViewWidth) * 0.5f, kConfirmListY);
}

// OnExit leaves the subscription in place, so this is where the engine's pointer to the popup is
// removed.
KyOptionsVideoConfirmMenu::~KyOptionsVideoConfirmMenu() { Subscribe(false); }

void KyOptionsVideoConfirmMenu::Subscribe(bool on)
{
    KyEngine* engine = KyEngine::GetInstance();
    // A second OnEnter on the same popup finds m_subscribed set and does not add the listener
    // twice.
    if (engine == nullptr || on == m_subscribed)
        return;
    if (on)
        engine->GetDisplayChangeFinishedListeners().Add(&OnDisplayChangeResult, this);
    else
        engine->GetDisplayChangeFinishedListeners().Remove(&OnDisplayChangeResult, this);
    m_subscribed = on;
}

// The fraction is cut off, not rounded: 9.9 seconds left shows "9", and the last second shows "0"
// while still running.
void KyOptionsVideoConfirmMenu::ShowCountdown()
{
    char text[16] = {};
    std::snprintf(text, sizeof(text), "%d", int32_t(m_countdown));
    m_countdownLabel->SetText(text);
}

const char* KyOptionsVideoConfirmMenu::GetCountdownText() const { return m_countdownLabel->GetText(); }

// Puts the popup back to its starting state, so that nothing from an earlier showing carries over,
// and then sends the pending request, if there is one. Without one, as after a change of margins,
// the countdown starts at once.
void KyOptionsVideoConfirmMenu::OnEnter(const char* previousState)
{
    KyOptionsMenuBase::OnEnter(previousState);
    m_countdown = kCountdown;
    m_closeWhenOutcomeArrives = false;
    m_waitingForOutcome = false;
    {
        // The outcome fields are shared with the engine's callback and are touched under this
        // lock. They are cleared before the request goes out, or a quick answer could be wiped.
        KyScopedLock lock(m_outcomeLock);
        m_outcomeArrived = false;
        m_outcomeSucceeded = true;
    }
    ShowCountdown();
    KyDisplayChangeHandOver& handOver = KyDisplayChangeHandOver::Get();
    if (handOver.m_changePending)
    {
        // Subscribing comes before the request, so that an immediate answer is not missed.
        Subscribe(true);
        if (KyEngine* engine = KyEngine::GetInstance())
            engine->RequestDisplayChange(handOver.m_newRequest);
        m_waitingForOutcome = true;
    }
}

void KyOptionsVideoConfirmMenu::OnExit(const char* nextState)
{
    // Keeps a later popup from sending this request again. The accepted flag stays, since the
    // settings page still has to read it in OnResume.
    KyDisplayChangeHandOver::Get().m_changePending = false;
    KyMenuBase::OnExit(nextState);
}

// Records the result and leaves acting on it to Tick, so no widget or menu is touched from the
// engine's callback. If two answers arrive before a tick, the later one stands.
void KyOptionsVideoConfirmMenu::OnDisplayChangeResult(void* self, bool succeeded)
{
    auto* popup = static_cast<KyOptionsVideoConfirmMenu*>(self);
    KyScopedLock lock(popup->m_outcomeLock);
    popup->m_outcomeArrived = true;
    popup->m_outcomeSucceeded = succeeded;
}

void KyOptionsVideoConfirmMenu::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    const auto* platform = dynamic_cast<const PlatformKyEngine*>(KyEngine::GetInstance());
    // While the window is inactive the countdown stands still and an arrived outcome stays stored,
    // so the player loses no time by switching away.
    if (platform != nullptr && !platform->IsActive())
        return;
    // Two waits share this branch: for the answer to the new mode, and for the answer to its
    // revert. The countdown below is not reached during either, so the player gets the full time
    // once the new mode is up.
    if (m_waitingForOutcome || m_closeWhenOutcomeArrives)
    {
        KyScopedLock lock(m_outcomeLock);
        if (!m_outcomeArrived)
            return;
        m_outcomeArrived = false;
        if (m_waitingForOutcome && !m_closeWhenOutcomeArrives)
        {
            // First answer: on success the next tick starts counting down. On failure
            // CancelChanges asks for the previous mode and the popup goes on to the second wait.
            m_waitingForOutcome = false;
            if (!m_outcomeSucceeded)
                CancelChanges();
        }
        else
        {
            // A revert was asked for: this outcome closes the popup, also
            // when the engine answered the new mode and its revert at once
            // (it keeps only the latest request), so that the popup never
            // stands open over a mode that is already being undone.
            m_waitingForOutcome = false;
            m_closeWhenOutcomeArrives = false;
            if (KyMenuManager* menus = DisplayMenusOf(m_services))
                menus->PopMenu(kConfirmMenuName);
        }
        return;
    }
    if (m_countdown > 0.0f)
    {
        m_countdown -= dt;
        if (m_countdown <= 0.0f)
        {
            // Pins the value at 0, so that a step from 0.3 by 0.5 shows "0" and not a negative
            // number; the test above then keeps the timeout from firing again.
            m_countdown = 0.0f;
            CancelChanges();
        }
        ShowCountdown();
    }
}

void KyOptionsVideoConfirmMenu::Accept()
{
    // Once the previous mode is being restored there is nothing left to accept.
    if (m_closeWhenOutcomeArrives)
        return;
    // Set before the popup is popped, because the settings page's OnResume decides by it.
    KyDisplayChangeHandOver::Get().m_changesAccepted = true;
    if (KyMenuManager* menus = DisplayMenusOf(m_services))
        menus->PopMenu(kConfirmMenuName);
}

// Common way out for Back, the cancel button, the timeout and a failed change. With a display
// change pending the popup stays open until the engine has answered the revert; otherwise it
// closes at once.
void KyOptionsVideoConfirmMenu::CancelChanges()
{
    KyDisplayChangeHandOver& handOver = KyDisplayChangeHandOver::Get();
    handOver.m_changesAccepted = false;
    if (handOver.m_changePending)
    {
        if (KyEngine* engine = KyEngine::GetInstance())
            engine->RequestDisplayChange(handOver.m_previousRequest);
        m_closeWhenOutcomeArrives = true;
        return;
    }
    if (KyMenuManager* menus = DisplayMenusOf(m_services))
        menus->PopMenu(kConfirmMenuName);
}

// Reports the press as handled without the base class's Back, which leaves the closing to
// CancelChanges and, after a revert, to Tick.
bool KyOptionsVideoConfirmMenu::OnBack(int32_t)
{
    CancelChanges();
    return true;
}

void KyOptionsVideoConfirmMenu::OnAcceptSelected(void* self, int32_t) { static_cast<KyOptionsVideoConfirmMenu*>(self)->Accept(); }

void KyOptionsVideoConfirmMenu::OnCancelSelected(void* self, int32_t)
{
    static_cast<KyOptionsVideoConfirmMenu*>(self)->CancelChanges();
}

// --- screen adjustment page -----------------------------------------------------

KyOptionsAdjustScreenMenu::KyOptionsAdjustScreenMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                                                     const KyOptionsServices& services)
    : KyOptionsMenuBase(users, link, services)
{
    const KyEngine* engine = KyEngine::GetInstance();
    const float viewWidth = engine != nullptr && engine->GetGameViewWidth() > 0 ? float(engine->GetGameViewWidth())
                                                                                 : kViewWidth;
    const float viewHeight = GetScreenHeight();
    // The clip also serves as the layout: its named children mark where the texts and the button
    // helps go.
    m_image = new KyMenuItemImage(kClipName);
    m_image->SetPosition(viewWidth * 0.5f, viewHeight * 0.5f);
    AddItem(m_image);
    KyMovieClipObject* clip = m_image->GetClip();
    if (clip == nullptr)
        return;
    static constexpr const char* kTexts[][2] = {
        {"text1", "ksiAdjustScreenText1"}, {"text2", "ksiAdjustScreenText2"}, {"text3", "ksiAdjustScreenText3"}};
    for (const auto& text : kTexts)
    {
        const KyMovieClipRef anchor = clip->GetChildByName(text[0]);
        auto* label = new KyMenuItemLabel(KyHash::Compute(text[1]));
        // An anchor's position is relative to the image, which stands at the centre of the view.
        // In a 1280 x 720 view, an anchor at (-100, 50) puts its label at (540, 410).
        label->SetPosition(viewWidth * 0.5f + anchor.GetX(), viewHeight * 0.5f + anchor.GetY());
        AddItem(label);
    }
    // This help and the zoom help are created without an action, since ForceHelpGlyphs picks their
    // glyphs in Tick.
    m_moveHelp = new KyMenuItemButtonHelp(0, KyHash::Compute("ksiAdjustScreenPosition"), nullptr, nullptr);
    AddItem(m_moveHelp);
    m_zoomHelp = new KyMenuItemButtonHelp(0, KyHash::Compute("ksiAdjustScreenZoom"), nullptr, nullptr);
    AddItem(m_zoomHelp);
    m_acceptHelp = new KyMenuItemButtonHelp(KyInputActionNames::kMenuSelect, KyHash::Compute("ksiOK"), nullptr, nullptr);
    AddItem(m_acceptHelp);
    // Back undoes the adjustment on this page, so its help says "cancel" and a separate help
    // stands for accepting.
    m_backHelp->SetTextId(KyHash::Compute("ksiCancel"));
    PlaceHelp();
}

// Called from the constructor and again from Tick, so the helps follow the clip's anchors. An item
// whose anchor is missing keeps its position.
void KyOptionsAdjustScreenMenu::PlaceHelp()
{
    KyMovieClipObject* clip = m_image->GetClip();
    if (clip == nullptr)
        return;
    const Math::KyVector3& centre = m_image->GetPosition();
    const struct
    {
        KyMenuItem* m_item;
        const char* m_anchor;
    } kPlaces[] = {{m_moveHelp, "movehelp"}, {m_zoomHelp, "zoomhelp"}, {m_acceptHelp, "accepthelp"}, {m_backHelp, "backhelp"}};
    for (const auto& place : kPlaces)
    {
        const KyMovieClipRef anchor = clip->GetChildByName(place.m_anchor);
        if (place.m_item != nullptr && anchor.IsValid())
            place.m_item->SetPosition(centre.x + anchor.GetX(), centre.y + anchor.GetY());
    }
}

void KyOptionsAdjustScreenMenu::OnEnter(const char* previousState)
{
    KyOptionsMenuBase::OnEnter(previousState);
    SetTitle("ksiAdjustScreenPosition");
    if (const KyGamePreferences* live = GetGamePreferences())
    {
        // Kept so that OnBack can undo the adjustment; m_current starts from the same values and
        // is what Tick moves.
        m_atEntry = {live->m_viewportAdjustPadLeft, live->m_viewportAdjustPadTop, live->m_viewportAdjustPadRight,
                     live->m_viewportAdjustPadBottom};
        m_current = m_atEntry;
    }
}

// Margins are fractions of the viewport, the three movements are in its pixels. On 1920 x 1080
// without margins, dz = -192 gives a width of 1728 and a height of 972 around the centre (960,
// 540), so the four margins each become 0.05.
KyOptionsAdjustScreenMenu::Margins KyOptionsAdjustScreenMenu::Adjust(const Margins& current, float W, float H,
                                                                     float dx, float dy, float dz)
{
    // Written as a negated comparison so that a NaN size is turned away along with zero and
    // negative ones, before the divisions below.
    if (!(W > 0.0f) || !(H > 0.0f))
        return current;
    const float width = W - (current.m_left + current.m_right) * W;
    const float centreX = current.m_left * W + width * 0.5f;
    // The top and bottom margins supply only the centre. The picture's height follows from its
    // width, so stored margins that do not fit 16:9 are brought into line on the first call.
    const float centreY = current.m_top * H + (H - (current.m_top + current.m_bottom) * H) * 0.5f;
    // The picture keeps 16:9: on a viewport wider than that its width is
    // capped where its height fills the viewport, so that no margin goes
    // below 0.
    const float widest = std::min(W, H * 16.0f / 9.0f);
    // The picture is at least half as wide as the viewport, but the cap goes last and wins: on
    // 4000 x 1000 the half would be 2000, yet the width ends at about 1778, where the height is
    // full.
    const float newWidth = std::min(std::max(width + dz, W * 0.5f), widest);
    const float hw = newWidth * 0.5f;
    const float hh = newWidth * 9.0f / 16.0f * 0.5f;
    float cx = centreX + dx;
    float cy = centreY + dy;
    // Keeps the picture inside the viewport: with a width of 1728 on 1920, the centre may lie
    // between 864 and 1056. This needs hw to be at most half of W, which the cap above ensures.
    cx = cx < hw ? hw : (cx > W - hw ? W - hw : cx);
    cy = cy < hh ? hh : (cy > H - hh ? H - hh : cy);
    Margins out;
    // Rounding can leave a result slightly below 0 at the edge, which the maximum removes.
    out.m_left = std::max((cx - hw) / W, 0.0f);
    out.m_top = std::max((cy - hh) / H, 0.0f);
    out.m_right = std::max((W - (hw + cx)) / W, 0.0f);
    out.m_bottom = std::max((H - (hh + cy)) / H, 0.0f);
    return out;
}

// Adds the input of the user's devices to dx, dy and dz, which the caller has to set to 0 first. A
// positive dz widens the picture, and positive dx and dy move it right and down.
void KyOptionsAdjustScreenMenu::GatherInput(const KyGameUserBase* user, float dt, float& dx, float& dy,
                                            float& dz) const
{
    for (int32_t i = 0; i < user->GetNumInputDevices(); ++i)
    {
        const KyInputDevice* device = user->GetInputDevice(i);
        const KyInputDeviceData* data = device != nullptr ? device->GetData() : nullptr;
        if (data == nullptr)
            continue;
        if (const auto* keys = KyDynamicCast<KyKeyboardInputDeviceData>(const_cast<KyInputDeviceData*>(data)))
        {
            if (keys->IsKeyDown(189) || keys->IsKeyDown(109))
                dz += kZoomSpeed * dt;
            if (keys->IsKeyDown(187) || keys->IsKeyDown(107))
                dz -= kZoomSpeed * dt;
            // Opposite keys held together cancel out, as 1 - 1 leaves no movement.
            dx += ((keys->IsKeyDown(39) ? 1.0f : 0.0f) - (keys->IsKeyDown(37) ? 1.0f : 0.0f)) * kMoveSpeed * dt;
            dy += ((keys->IsKeyDown(40) ? 1.0f : 0.0f) - (keys->IsKeyDown(38) ? 1.0f : 0.0f)) * kMoveSpeed * dt;
        }
        else if (const auto* mouse = KyDynamicCast<KyMouseInputDeviceData>(const_cast<KyInputDeviceData*>(data)))
        {
            dz -= mouse->GetWheel() * kWheelZoom * dt;
        }
        else if (const auto* steam =
                     KyDynamicCast<KySteamControllerInputDeviceData>(const_cast<KyInputDeviceData*>(data)))
        {
            // The deflection is tripled before the test, so the dead zone ends at about 0.17 of
            // the stick's travel, and a full deflection zooms at three times the speed of a
            // button.
            const float z = 3.0f * steam->GetAnalogAction(KyHash::Compute("MenuRightAnalog")).m_y;
            if (std::fabs(z) >= 0.5f)
                dz -= z * kZoomSpeed * dt;
            if (steam->IsDigitalActionDown(KyHash::Compute("MenuLeftTrigger")))
                dz += kZoomSpeed * dt;
            if (steam->IsDigitalActionDown(KyHash::Compute("MenuRightTrigger")))
                dz -= kZoomSpeed * dt;
            const auto down = [steam](uint32_t action) { return steam->IsDigitalActionDown(action) ? 1.0f : 0.0f; };
            dx += (down(KyInputActionNames::kMenuRight) - down(KyInputActionNames::kMenuLeft)) * kMoveSpeed * dt;
            dy += (down(KyInputActionNames::kMenuDown) - down(KyInputActionNames::kMenuUp)) * kMoveSpeed * dt;
        }
        else if (const auto* pad = KyDynamicCast<KyGamePadInputDeviceData>(const_cast<KyInputDeviceData*>(data)))
        {
            const float z = 3.0f * pad->m_rightY;
            if (std::fabs(z) >= 0.5f)
                dz -= z * kZoomSpeed * dt;
            // Compares the squared length with 0.2 squared, which makes the dead zone round:
            // (0.15, 0.15) gives 0.045 and passes, although neither axis alone would.
            if (pad->m_leftX * pad->m_leftX + pad->m_leftY * pad->m_leftY >= 0.04f)
            {
                dx += pad->m_leftX * kStickMoveSpeed * dt;
                // Subtracted because screen heights grow downwards: a positive stick value has to
                // lower the centre's y.
                dy -= pad->m_leftY * kStickMoveSpeed * dt;
            }
            // ForceHelpGlyphs shows this bit and the next one as the zoom buttons, so the values
            // have to be changed together there.
            if ((pad->m_buttons & 0x0400) != 0)
                dz += kZoomSpeed * dt;
            if ((pad->m_buttons & 0x0800) != 0)
                dz -= kZoomSpeed * dt;
            const auto held = [pad](uint16_t bit) { return (pad->m_buttons & bit) != 0 ? 1.0f : 0.0f; };
            dx += (held(kPadButtonRight) - held(kPadButtonLeft)) * kMoveSpeed * dt;
            dy += (held(kPadButtonDown) - held(kPadButtonUp)) * kMoveSpeed * dt;
        }
    }
}

void KyOptionsAdjustScreenMenu::Tick(float dt)
{
    const KyGameUserBase* user = GetControllingGameUser();
    // Without elapsed time or a controlling user the whole tick is skipped, the base class's part
    // included.
    if (!(dt > 0.0f) || user == nullptr)
        return;
    float dx = 0.0f, dy = 0.0f, dz = 0.0f;
    GatherInput(user, dt, dx, dy, dz);
    KyEngine* engine = KyEngine::GetInstance();
    KyRenderer* renderer = engine != nullptr ? engine->GetRenderer() : nullptr;
    if (renderer != nullptr)
    {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        renderer->GetLetterboxRect(left, top, right, bottom);
        // Runs without input too. Since each result is the next tick's starting point and is
        // already limited, pushing against an edge builds up nothing that would have to be undone
        // first.
        const Margins next = Adjust(m_current, float(right - left), float(bottom - top), dx, dy, dz);
        m_current = next;
        if (KyGamePreferences* live = GetGamePreferences())
        {
            // The live preferences follow at once, so accepting has nothing left to store and
            // cancelling has to write the old values back.
            live->m_viewportAdjustPadLeft = next.m_left;
            live->m_viewportAdjustPadTop = next.m_top;
            live->m_viewportAdjustPadRight = next.m_right;
            live->m_viewportAdjustPadBottom = next.m_bottom;
        }
        renderer->SetSafeAreaMargins(next.m_left, next.m_top, next.m_right, next.m_bottom);
    }
    m_helpTimer += dt;
    if (m_helpTimer >= kHelpCycle)
    {
        // Goes through the four move keys GatherInput tests, in the order 38, 37, 40, 39 and back
        // to 38; any other value also leads to 38.
        m_moveHelpKey = m_moveHelpKey == 38 ? 37 : m_moveHelpKey == 37 ? 40 : m_moveHelpKey == 40 ? 39 : 38;
        m_zoomHelpPhase = m_zoomHelpPhase == 107 ? 189 : 107;
        m_helpTimer = 0.0f;
    }
    // Glyphs and positions are settled before the base tick, so that it works with this frame's
    // state.
    ForceHelpGlyphs(user);
    PlaceHelp();
    KyOptionsMenuBase::Tick(dt);
}

void KyOptionsAdjustScreenMenu::ForceHelpGlyphs(const KyGameUserBase* user)
{
    // The kind of input the user plays with; without one, the primary device's.
    const KyInputDevice* primary = user->GetNumInputDevices() > 0 ? user->GetInputDevice(0) : nullptr;
    const KyInputDeviceData* data = primary != nullptr ? primary->GetData() : nullptr;
    int32_t inputType = user->GetInputTypeFilter();
    // If the user's filter names no kind of input, the primary device decides; without its data
    // the type stays "any" and the gamepad glyphs are shown.
    if (inputType == kInputTypeAny && data != nullptr)
        inputType = data->GetInputType();
    // Stays -1 if the primary device is not among the manager's devices; the loop ends at the
    // first match.
    int32_t deviceIndex = -1;
    if (const PlatformInputDeviceManager* devices = PlatformInputDeviceManager::PeekInstance())
        for (int32_t i = 0; primary != nullptr && i < devices->GetDeviceCount() && deviceIndex < 0; ++i)
            if (devices->GetDevice(i) == primary)
                deviceIndex = i;
    KyButtonHelp* move = m_moveHelp->GetGlyph();
    KyButtonHelp* zoom = m_zoomHelp->GetGlyph();
    if (move == nullptr || zoom == nullptr)
        return;
    // Phase 107 shows the input that shrinks the picture, phase 189 the one that enlarges it: in
    // GatherInput key 107 and button 0x0800 both lower dz, key 189 and button 0x0400 raise it.
    const bool wide = m_zoomHelpPhase == 107;
    if (inputType == kInputTypeKeyboard || inputType == kInputTypeMouse)
    {
        move->ForceGlyph(KyButtonHelpBinding::kKeyboardKey, deviceIndex, int32_t(m_moveHelpKey));
        zoom->ForceGlyph(KyButtonHelpBinding::kMouseWheel, deviceIndex, wide ? 1 : 0);
    }
    else
    {
        move->ForceGlyph(KyButtonHelpBinding::kPadStick, deviceIndex, 0);
        zoom->ForceGlyph(KyButtonHelpBinding::kPadButton, deviceIndex, wide ? 0x0800 : 0x0400);
    }
}

// Calls the base class's Back on purpose: this page's own OnBack would throw away the margins that
// Tick has already stored.
bool KyOptionsAdjustScreenMenu::OnAcceptSelection(int32_t user) { return KyOptionsMenuBase::OnBack(user); }

// A tap accepts, just as the select action does.
bool KyOptionsAdjustScreenMenu::OnGestureTapLeft(int32_t user, const KyInputEvent&)
{
    return KyOptionsMenuBase::OnBack(user);
}

// Cancels: the margins from OnEnter go back into the live preferences before the page closes, so
// the settings page finds no difference made by this visit.
bool KyOptionsAdjustScreenMenu::OnBack(int32_t user)
{
    if (KyGamePreferences* live = GetGamePreferences())
    {
        live->m_viewportAdjustPadLeft = m_atEntry.m_left;
        live->m_viewportAdjustPadTop = m_atEntry.m_top;
        live->m_viewportAdjustPadRight = m_atEntry.m_right;
        live->m_viewportAdjustPadBottom = m_atEntry.m_bottom;
    }
    m_current = m_atEntry;
    return KyOptionsMenuBase::OnBack(user);
}
