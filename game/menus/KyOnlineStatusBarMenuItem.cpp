/*
 * Draws a bar with the state of the online session, its join code and a button help for the online
 * options. Tick asks the session manager and the online popup for the state and turns it into a
 * clip label and a text key. The join code is a display node of its own, drawn through a render
 * delegate inside a child of the bar's movie clip. Its Render also stores the rectangle that the
 * pointer test and the tap check later, so drawing and hit testing share that state. SetLayout
 * picks the clip frame first and then hooks the texts to the children found on that frame.
 */
#include "game/menus/KyOnlineStatusBarMenuItem.h"

#include <cmath>
#include <cstring>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyClipboard.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyDisplayNodeRenderDelegate.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyOnlinePopupMenu.h"
#include "game/online/KyGameSessionManagerBase.h"

KY_DEFINE_TYPE_RECORD(KyOnlineStatusBarMenuItem, KyMenuItem::GetStaticType())

namespace
{
constexpr const char* kStatusBarClip = "online.status.bar";
constexpr float kStatusBarTextScale = 0.4886088f;
constexpr float kStatusBarCodeScale = 0.6514784f;
constexpr uint32_t kStatusBarCodeColour = 0xFFEF85FFu;
constexpr uint32_t kStatusBarTextColour = 0xFFFFFFFFu;
constexpr uint32_t kStatusBarOutlineColour = 0x000000FFu;
constexpr float kStatusBarOutlineWidth = 0.2f;
constexpr float kStatusBarStatusWidth = 105.0f;
constexpr int32_t kStatusBarAlignment = 1;
// Upper limit for the line above the code; Render narrows a longer text to it.
constexpr float kStatusBarLineWidth = 148.0f;
constexpr float kStatusBarHelpSize = 0.35f;
constexpr float kStatusBarHelpLabelWidth = 300.0f;
constexpr float kStatusBarRevealX = 12.0f;
// The code's clickable area: 96 wide ending at the code's x, 28 high.
constexpr float kStatusBarCodeAreaWidth = 96.0f;
constexpr float kStatusBarCodeAreaHalfHeight = 14.0f;
// Hashed at compile time, because the button help items take their input action as a number.
constexpr uint32_t kActionRPadLeft = KyHash::Compute("MenuRPadLeft");
constexpr uint32_t kActionRightBumper = KyHash::Compute("MenuRightBumper");

bool StatusBarEngineClipboard(const char* text) { return KyCopyTextToClipboard(text); }

// One writer serves every bar. It is never null, so Copy calls it without a check.
KyOnlineStatusBarMenuItem::ClipboardWriter g_statusBarClipboard = &StatusBarEngineClipboard;

KyMovieClipObject* StatusBarClip(KyMenuItemImage* image) { return image != nullptr ? image->GetClip() : nullptr; }

// Gives an invalid reference when the image or its clip is absent, so callers test IsValid instead
// of the image.
KyMovieClipRef StatusBarChild(KyMenuItemImage* image, const char* path)
{
    KyMovieClipObject* clip = StatusBarClip(image);
    return clip != nullptr ? clip->GetChildByPath(path) : KyMovieClipRef();
}

// A glyph shows for the users on this machine whose network player is local.
void StatusBarGiveLocalUsers(KyMenuItemButtonHelp* help, KyGameUserManagerBase* users)
{
    KyButtonHelp* glyph = help != nullptr ? help->GetGlyph() : nullptr;
    if (glyph == nullptr || users == nullptr)
        return;
    // Runs again on every tick, so a user who leaves or stops being local loses the glyph as well.
    for (int32_t index = 0; index < users->GetUserCount(); ++index)
    {
        const KyGameUserBase* user = users->GetActiveGameUser(index);
        if (user != nullptr && user->IsNetPlayerLocal())
            glyph->AddShownUser(index);
        else
            glyph->RemoveShownUser(index);
    }
}

// Never returns null: without a localization manager or a matching string, the key itself is
// drawn.
const char* StatusBarText(const char* key)
{
    const KyLocalizationManager* strings = KyLocalizationManager::PeekInstance();
    const char* text = strings != nullptr ? strings->GetString(key) : nullptr;
    return text != nullptr ? text : key;
}

// A line of the display: fitted to its width, under a black outline.
void StatusBarDrawLine(KyRenderer* renderer, KyRenderContext* context, float x, float scaleX, float scaleY,
                       uint32_t colour, const char* text)
{
    // The outline is a second copy of the text, shifted by 0.2 on both axes. It must be drawn
    // first so that the coloured text covers it. Any fitting to a width has to be in scaleX
    // already.
    KyMenuUtils::DrawText(renderer, context, x + kStatusBarOutlineWidth, kStatusBarOutlineWidth, scaleX, scaleY, 0,
                          kStatusBarOutlineColour, text, kStatusBarAlignment);
    KyMenuUtils::DrawText(renderer, context, x, 0.0f, scaleX, scaleY, 0, colour, text, kStatusBarAlignment);
}
}  // namespace

void KyOnlineStatusBarMenuItem::SetClipboardWriter(ClipboardWriter writer)
{
    // Null puts the engine clipboard back, which keeps the pointer callable.
    g_statusBarClipboard = writer != nullptr ? writer : &StatusBarEngineClipboard;
}

// --- The join code display ---------------------------------------------------------------------

KyOnlineStatusBarMenuItem::JoinCodeDisplay::JoinCodeDisplay(KyGameUserManagerBase* users,
                                                           KyGamePreferencesManager* preferences)
    : m_users(users), m_preferences(preferences)
{
}

KyOnlineStatusBarMenuItem::JoinCodeDisplay::~JoinCodeDisplay()
{
    if (m_revealHelp != nullptr)
    {
        // Destroy runs while the reference taken in SetCode still holds the object; Release then
        // gives that reference up.
        m_revealHelp->Destroy();
        m_revealHelp->Release();
        m_revealHelp = nullptr;
    }
}

bool KyOnlineStatusBarMenuItem::JoinCodeDisplay::IsHideOptionOn() const
{
    return KyGameMenuUtils::IsJoinCodeHidden(m_preferences);
}

// Stores the code, with null counting as empty, and builds the reveal hint on the first call.
void KyOnlineStatusBarMenuItem::JoinCodeDisplay::SetCode(const char* code)
{
    const bool wasEmpty = m_code.IsEmpty();
    m_code = code != nullptr ? code : "";
    // Restarts the hint cycle only when a code appears where there was none. Setting the code
    // again, or swapping it for another, leaves the cycle running, so repeated calls cannot pin it
    // to its first phase.
    if (!m_code.IsEmpty() && wasEmpty)
        m_cycleTimer = 0.0f;
    if (m_revealHelp == nullptr)
    {
        m_revealHelp = new KyMenuItemButtonHelp(kActionRightBumper, 0, nullptr, nullptr);
        m_revealHelp->AddRef();
        m_revealHelp->SetTextKey("ksiRevealJoinCode");
        m_revealHelp->SetScale(kStatusBarTextScale, kStatusBarTextScale);
        m_revealHelp->SetPosition(kStatusBarRevealX, 0.0f);
        // Shown only while hints are on, which already means the bar's menu is on top.
        m_revealHelp->SetOnlyWhenMenuOnTop(false);
        m_revealHelp->SetVisible(false);
    }
}

// Decides whether Render draws the code or its mask. With the hide option off the code is open;
// with it on, one user holding the right bumper opens it for the whole display.
void KyOnlineStatusBarMenuItem::JoinCodeDisplay::UpdateRevealed()
{
    m_revealed = true;
    if (!IsHideOptionOn())
        return;
    m_revealed = false;
    if (m_users == nullptr)
        return;
    for (int32_t index = 0; index < m_users->GetUserCount() && !m_revealed; ++index)
    {
        KyGameUserBase* user = m_users->GetActiveGameUser(index);
        // Skips a slot that has neither a platform user nor a player in the session, so its input
        // cannot reveal the code.
        if (user == nullptr || (!user->HasPlatformUser() && user->GetSessionPlayerIndex() == -1))
            continue;
        m_revealed = KyGameMenuUtils::IsHoldingMenuRightBumper(user);
    }
}

void KyOnlineStatusBarMenuItem::JoinCodeDisplay::Tick(float dt)
{
    KyDisplayNodeObject::Tick(dt);
    m_cycleTimer += dt;
    const float copied = m_copiedTimer;
    m_copiedTimer += dt;
    // True only on the tick in which the timer crosses kCopiedSeconds. The hint cycle then starts
    // over, so the copied message is followed by the plain label and not by a phase cut off
    // midway.
    if (copied < kCopiedSeconds && m_copiedTimer >= kCopiedSeconds)
        m_cycleTimer = 0.0f;
    if (m_revealHelp != nullptr)
    {
        m_revealHelp->Tick(dt);
        StatusBarGiveLocalUsers(m_revealHelp, m_users);
    }
    UpdateRevealed();
}

// The glyph takes the middle phase of the hint cycle, from 5 up to but not including 10 seconds.
// These limits must match those in GetLineKey, which gives an empty line for the same span.
bool KyOnlineStatusBarMenuItem::JoinCodeDisplay::IsRevealHintShown() const
{
    if (m_copiedTimer < kCopiedSeconds || !IsHideOptionOn() || !m_hintsEnabled)
        return false;
    const float t = std::fmod(m_cycleTimer, kHintCycleSeconds);
    return t >= 5.0f && t < 10.0f;
}

// Picks the line above the code. The copied message wins over everything else. With the hide
// option or the hints off, the label stays put. Otherwise the remainder of the cycle decides: 3
// gives the label, 7 an empty line because the glyph stands there, and 10 or more the copy hint.
const char* KyOnlineStatusBarMenuItem::JoinCodeDisplay::GetLineKey() const
{
    if (m_copiedTimer < kCopiedSeconds)
        return "ksiCopiedJoinCode";
    if (!IsHideOptionOn() || !m_hintsEnabled)
        return "ksiJoinCodeLabel";
    const float t = std::fmod(m_cycleTimer, kHintCycleSeconds);
    if (t < 5.0f)
        return "ksiJoinCodeLabel";
    if (t < 10.0f)
        return "";
    return "ksiCopyJoinCode";
}

// The area ends at the code's x and reaches 96 to the left. With clipX 200, an offset of 120 and
// clipY 50 it spans x 224 to 320 and y 36 to 64.
void KyOnlineStatusBarMenuItem::JoinCodeDisplay::SetHitArea(float clipX, float clipY)
{
    m_hitLeft = clipX + m_codeOffsetX - kStatusBarCodeAreaWidth;
    m_hitRight = clipX + m_codeOffsetX;
    m_hitTop = clipY - kStatusBarCodeAreaHalfHeight;
    m_hitBottom = clipY + kStatusBarCodeAreaHalfHeight;
    m_hitValid = true;
}

bool KyOnlineStatusBarMenuItem::JoinCodeDisplay::IsInCodeArea(float x, float y) const
{
    return m_hitValid && x >= m_hitLeft && x <= m_hitRight && y >= m_hitTop && y <= m_hitBottom;
}

// Copies the real code even while the mask is drawn. Zeroing the timer is what makes GetLineKey
// show the copied message; an empty code or a failed write leaves the display as it was.
bool KyOnlineStatusBarMenuItem::JoinCodeDisplay::Copy()
{
    if (m_code.IsEmpty() || !g_statusBarClipboard(m_code.CStr()))
        return false;
    m_copiedTimer = 0.0f;
    return true;
}

void KyOnlineStatusBarMenuItem::JoinCodeDisplay::Render(KyRenderer* renderer, KyRenderContext* context)
{
    // Without a code the label is left out too, and the clickable area is not updated.
    if (m_code.IsEmpty() || renderer == nullptr || context == nullptr || (GetNodeFlags() & kNodeVisible) == 0)
        return;
    // The hosting clip's transform is the context's: the texts are drawn
    // from its origin, and its world position places the clickable area.
    if (IsRevealHintShown() && m_revealHelp != nullptr)
    {
        m_revealHelp->SetVisible(true);
        m_revealHelp->Render(renderer, context);
    }
    else
    {
        if (m_revealHelp != nullptr)
            m_revealHelp->SetVisible(false);
        const char* line = StatusBarText(GetLineKey());
        // Only the horizontal scale is fitted, so a long translation gets narrower but keeps its
        // height.
        const float fitted = KyMenuUtils::FitFontSizeToWidth(0, line, kStatusBarTextScale, kStatusBarLineWidth);
        StatusBarDrawLine(renderer, context, 0.0f, fitted, kStatusBarTextScale, kStatusBarTextColour, line);
    }
    // The mask has a fixed length of six and does not follow the length of the code. m_revealed
    // comes from the last Tick.
    StatusBarDrawLine(renderer, context, m_codeOffsetX, kStatusBarCodeScale, kStatusBarCodeScale,
                      kStatusBarCodeColour, m_revealed ? m_code.CStr() : "******");
    Math::KyVector3 at;
    if (m_hostClip.IsValid())
        m_hostClip.GetWorldPosition(at);
    // Refreshed with each drawn frame, so the clickable area follows the clip when it moves.
    SetHitArea(at.x, at.y);
}

// --- The bar -------------------------------------------------------------------------------------

KyOnlineStatusBarMenuItem::KyOnlineStatusBarMenuItem(KyGameUserManagerBase* users, KyGameSessionManagerBase* sessions,
                                                     KyMenuManager* menus, KyGamePreferencesManager* preferences)
    : m_users(users), m_sessions(sessions), m_menus(menus)
{
    SetItemFlag(kItemFocusable, false);
    m_image = new KyMenuItemImage(kStatusBarClip);
    if (KyMovieClipObject* clip = m_image->GetClip())
    {
        clip->GotoAndStop(3, false);
        if (KyMovieClipRef status = clip->GetChildByName("status"); status.IsValid())
            status.GotoFrame(1, true);
    }
    AddChild(m_image, 0);

    m_optionsHelp = new KyMenuItemButtonHelp(kActionRPadLeft, 0, nullptr, nullptr);
    m_optionsHelp->SetTextKey("ksiOnlineOptions");
    m_optionsHelp->SetLabelAlignment(0);
    m_optionsHelp->SetScale(kStatusBarTextScale, kStatusBarTextScale);
    // The bar passes itself as the context, which OnOptionsTapped casts back.
    m_optionsHelp->SetTapCallback(&KyOnlineStatusBarMenuItem::OnOptionsTapped, this);
    if (KyButtonHelp* glyph = m_optionsHelp->GetGlyph())
        glyph->SetEmbeddedScale(kStatusBarHelpSize, kStatusBarHelpSize);
    m_optionsHelp->SetMaxWidth(kStatusBarHelpLabelWidth);
    m_optionsHelp->Refresh();
    AddChild(m_optionsHelp, 0);

    m_joinCode = new JoinCodeDisplay(users, preferences);
    // The bar's own reference, given up in ReleaseParts.
    m_joinCode->AddRef();
    // An empty code draws nothing, but this call already creates the reveal hint.
    m_joinCode->SetCode("");
    m_codeDelegate = new KyDisplayNodeRenderDelegate();
    m_codeDelegate->SetDisplayNode(m_joinCode);

    m_statusText = new KyScreenFontRenderDelegate();
    m_statusText->SetStyle(0, kStatusBarTextColour, kStatusBarTextScale, kStatusBarAlignment, kStatusBarOutlineColour,
                           kStatusBarOutlineWidth);
    m_statusText->SetMaxWidth(kStatusBarStatusWidth);
}

KyOnlineStatusBarMenuItem::~KyOnlineStatusBarMenuItem() { ReleaseParts(); }

// Called by both Destroy and the destructor. Each pointer is nulled once its part is gone, so the
// second call does nothing.
void KyOnlineStatusBarMenuItem::ReleaseParts()
{
    // The texts leave their clips first, so that no clip is left with a delegate that is about to
    // be deleted.
    DetachTexts();
    if (m_codeDelegate != nullptr)
    {
        // The delegate lets go of the display node before the bar releases it below.
        m_codeDelegate->SetDisplayNode(nullptr);
        delete m_codeDelegate;
        m_codeDelegate = nullptr;
    }
    delete m_statusText;
    m_statusText = nullptr;
    if (m_joinCode != nullptr)
    {
        m_joinCode->Release();
        m_joinCode = nullptr;
    }
}

void KyOnlineStatusBarMenuItem::Destroy()
{
    ReleaseParts();
    // With these cleared, a later Tick or SetLayout finds no clip and no help and skips that work.
    m_image = nullptr;
    m_optionsHelp = nullptr;
    KyMenuItem::Destroy();
}

void KyOnlineStatusBarMenuItem::DetachTexts()
{
    if (m_statusText != nullptr)
        m_statusText->SetTarget(nullptr);
    if (m_codeDelegate != nullptr)
        m_codeDelegate->SetTarget(nullptr);
    if (m_joinCode != nullptr)
        m_joinCode->SetHostClip(KyMovieClipRef());
}

// Looks the children up on the clip's current frame, so SetLayout must have moved the clip before
// calling this. A missing child leaves its text unattached.
void KyOnlineStatusBarMenuItem::AttachTexts()
{
    const KyMovieClipRef status = StatusBarChild(m_image, "status.onlinestatus");
    if (status.IsValid() && m_statusText != nullptr)
        m_statusText->SetTarget(status.GetClip());
    const KyMovieClipRef code = StatusBarChild(m_image, "code");
    if (code.IsValid() && m_codeDelegate != nullptr)
    {
        m_codeDelegate->SetTarget(code.GetClip());
        m_joinCode->SetHostClip(code);
    }
    if (m_joinCode == nullptr)
        return;
    m_joinCode->RestartHintCycle();
    const KyMovieClipRef right = StatusBarChild(m_image, "code_right");
    if (code.IsValid() && right.IsValid())
    {
        // The gap between the two markers in the artwork becomes the code's offset: with code at x
        // 380 and code_right at 500 it is 120. Both the drawing and the clickable area use it.
        Math::KyVector3 left, end;
        code.GetWorldPosition(left);
        right.GetWorldPosition(end);
        m_joinCode->SetCodeOffsetX(end.x - left.x);
    }
}

void KyOnlineStatusBarMenuItem::SetLayout(int32_t layout)
{
    if (layout == m_layout)
        return;
    m_layout = layout;
    KyMovieClipObject* clip = StatusBarClip(m_image);
    if (clip == nullptr)
        return;
    // A child that is absent on the chosen frame is ignored.
    auto show = [clip](const char* child, bool shown) {
        if (KyMovieClipRef part = clip->GetChildByName(child); part.IsValid())
            part.SetVisible(shown);
    };
    switch (layout)
    {
    // The compact bar shows neither code nor status, so their texts are detached as well as the
    // children hidden.
    case kLayoutCompact:
        clip->GotoAndStop(2, false);
        DetachTexts();
        show("code", false);
        show("status", false);
        break;
    case kLayoutPause:
        clip->GotoAndStop(2, false);
        show("code", true);
        show("status", true);
        AttachTexts();
        break;
    case kLayoutStaging:
        clip->GotoAndStop(1, false);
        // Tick reads this flag and hides the options help while it is false.
        m_showOptionsHelp = false;
        DetachTexts();
        show("code", true);
        show("status", true);
        AttachTexts();
        break;
    default:
        clip->GotoAndStop(1, false);
        DetachTexts();
        break;
    }
}

void KyOnlineStatusBarMenuItem::SetJoinCode(const char* code)
{
    if (m_joinCode != nullptr)
        m_joinCode->SetCode(code);
}

// Reports the tap as handled even when no listener is set.
bool KyOnlineStatusBarMenuItem::OnOptionsTapped(void* self, int32_t user)
{
    auto* bar = static_cast<KyOnlineStatusBarMenuItem*>(self);
    if (bar->m_onOptions.IsSet() && bar->m_onOptions.function != nullptr)
        bar->m_onOptions.function(bar->m_onOptions.object, user);
    return true;
}

void KyOnlineStatusBarMenuItem::UpdateStatus(float dt)
{
    const KyMovieClipRef status = StatusBarChild(m_image, "status");
    if (!status.IsValid())
        return;
    // The state is settled in steps, each overriding the one before: disconnected, then the active
    // session, then an operation running in the popup.
    m_statusLabel = "disconnected";
    m_statusKey = "ksiOnlineStatusBarDisconnected";
    if (m_sessions != nullptr && m_sessions->IsNetworkSessionActive())
    {
        const bool host = m_sessions->IsNetworkHost();
        m_statusLabel = host ? "hosting" : "connected";
        m_statusKey = host ? "ksiOnlineStatusBarHosting" : "ksiOnlineStatusBarConnected";
    }
    // The online popup while it stands in one of the menu layers.
    auto* popup = m_menus != nullptr && m_menus->IsMenuActive("OnlinePopupMenu")
                      ? dynamic_cast<KyOnlinePopupMenu*>(m_menus->FindRegisteredMenu("OnlinePopupMenu"))
                      : nullptr;
    if (popup != nullptr)
    {
        // A running operation outranks the session, so the bar reads connecting even if a session
        // is still active. Leaving likewise shows as disconnected before the session has ended.
        if (popup->IsSearching() || popup->IsJoiningInvite() || popup->IsJoiningWithJoinCode() || popup->IsHosting())
        {
            m_statusLabel = "connecting";
            m_statusKey = "ksiOnlineStatusBarConnecting";
        }
        else if (popup->IsLeaving())
        {
            m_statusLabel = "disconnected";
            m_statusKey = "ksiInvalid";
        }
    }
    // Compares the label texts set above, so renaming one of these labels means changing it here
    // too.
    const bool running = std::strcmp(m_statusLabel, "connected") == 0 || std::strcmp(m_statusLabel, "hosting") == 0;
    if (running)
    {
        m_statusTimer += dt;
        // The first half of each cycle names the connection state, the second half whether the
        // session is private or public. Exactly at the half the state still shows.
        if (std::fmod(m_statusTimer, kStatusCycleSeconds) > 0.5f * kStatusCycleSeconds && m_sessions != nullptr)
            m_statusKey = m_sessions->IsPrivateSession() ? "ksiPrivate" : "ksiPublic";
    }
    else
    {
        // The next session thus starts with its connection state rather than somewhere within the
        // cycle.
        m_statusTimer = 0.0f;
    }
    KyMovieClipRef(status).GotoLabel(m_statusLabel, true);
    if (m_statusText != nullptr)
        m_statusText->SetText(m_statusKey, true);
}

void KyOnlineStatusBarMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    if (m_optionsHelp != nullptr)
    {
        // The help follows a marker in the clip. On a frame without that marker it is hidden,
        // whatever the flag says.
        const KyMovieClipRef place = StatusBarChild(m_image, "onlinehelp");
        float x = 0.0f, y = 0.0f;
        if (place.IsValid())
            place.GetPosition(x, y);
        m_optionsHelp->SetPosition(x, y);
        m_optionsHelp->SetVisible(place.IsValid() && m_showOptionsHelp);
        StatusBarGiveLocalUsers(m_optionsHelp, m_users);
    }
    UpdateStatus(dt);
    if (m_joinCode != nullptr)
    {
        m_joinCode->Tick(dt);
        // Hints run only while the bar's own menu is on top. Under another menu, such as the
        // online popup, the line falls back to the plain label.
        m_joinCode->SetHintsEnabled(m_menus != nullptr && GetMenu() != nullptr && m_menus->GetTopMenu() == GetMenu());
    }
}

// The code's area is tested in menu coordinates, while the base class gets the point unconverted.
bool KyOnlineStatusBarMenuItem::HitTestPointer(const Math::KyVector2& point)
{
    const Math::KyVector2 at = KyMenuUtils::ScreenToMenuPoint(point);
    if (m_joinCode != nullptr && m_joinCode->IsInCodeArea(at.x, at.y))
        return true;
    return KyMenuItem::HitTestPointer(point);
}

bool KyOnlineStatusBarMenuItem::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    const Math::KyVector2 at = KyMenuUtils::EventToMenuPoint(event);
    if (m_joinCode == nullptr || !m_joinCode->IsInCodeArea(at.x, at.y))
        return KyMenuItem::OnGestureTapLeft(user, event);
    // The result is ignored: a tap on the code counts as handled even when nothing could be
    // copied, and does not reach the base class.
    m_joinCode->Copy();
    return true;
}
