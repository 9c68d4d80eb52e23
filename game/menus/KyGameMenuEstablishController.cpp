/*
 * Shows a prompt that settles which controller a user plays with, or whether the user is dropped.
 * Setup() names the user, the device and the first question; OnEnter() then shows it through
 * ShowKind(), and OnBack() switches between the offer and the drop's confirmation. Answers count
 * only once the panel's intro has reached its last frame. An answer changes devices or the session
 * at once and calls StartClose(), after which Tick() slides the panel away, invokes the close
 * listeners and pops the menu.
 */
#include "game/menus/KyGameMenuEstablishController.h"

#include <cstdio>
#include <string>

#include "engine/core/KyEngine.h"
#include "engine/core/KyLocalizedText.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/core/KyVector3.h"
#include "engine/input/KyBaseGamePad.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/online/KyGameSessionManager.h"
#include "game/online/KyGameSessionMatchMaking.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "net/session/IKyNetPlayer.h"

namespace
{
constexpr const char* kEstablishMenuName = "ErrorControllerRemovedMenu";
constexpr const char* kEstablishPanelClip = "ui.prompt.large";
constexpr const char* kEstablishBoxClip = "ui.prompt.largebox.anim";
constexpr float kEstablishGlyphLabelWidth = 150.0f;
// Serves both as the pause between two checks for a pad and as the time each set of glyphs stays
// up.
constexpr float kEstablishGlyphRefreshSeconds = 1.0f;
constexpr int32_t kEstablishSoundSelect = 5;
constexpr uint32_t kEstablishLeaveDropped = 0;

// The kind is the index here and in the two label tables below, so the three tables must keep the
// same order. The null entry is not a missing text: ShowKind() puts the user's bare name on that
// line.
const char* const kEstablishKindLines[3][KyGameMenuEstablishController::kLineCount] = {
    {"ksiErrorEstablishController1", "ksiErrorEstablishController2", "ksiErrorEstablishController3",
     "ksiErrorEstablishController4"},
    {"ksiEstablishControllerConfirmDropUser1", "ksiEstablishControllerConfirmDropUser2",
     "ksiEstablishControllerConfirmDropUser3", "ksiEstablishControllerConfirmDropUser4"},
    {nullptr, "ksiErrorKeyboardUserAddGamePad2", "ksiErrorKeyboardUserAddGamePad3", "ksiErrorKeyboardUserAddGamePad4"},
};
const char* const kEstablishAcceptLabels[3] = {"ksiUseThisController", "ksiOK", "ksiUseThisController"};
const char* const kEstablishBackLabels[3] = {"ksiKickUser", "ksiCancel", "ksiCancel"};

// A key without a text is shown as it is, so callers always get something to print for a key that
// is not null.
const char* EstablishText(const char* key)
{
    const char* text = KyGetLocalizedText(key);
    return text != nullptr ? text : key;
}

// The text with its first "%s" replaced by the name. The name is a player's
// and the text a dictionary's: neither is ever read as a format.
std::string EstablishWithName(const char* text, const char* name)
{
    std::string line = text != nullptr ? text : "";
    // One search and one replacement: "Drop %s" with the name "Ann" gives "Drop Ann". A name that
    // itself contains "%s" goes in unchanged, as the result is not searched again.
    const size_t at = line.find("%s");
    if (at != std::string::npos)
        line.replace(at, 2, name != nullptr ? name : "");
    return line;
}

// A view of 1920 by 1080 has its centre at (960, 540). Without an engine, or before the view has a
// size, 1280 by 720 is assumed, which gives (640, 360).
Math::KyVector3 EstablishViewCentre()
{
    const KyEngine* engine = KyEngine::GetInstance();
    const float width = engine != nullptr && engine->GetGameViewWidth() > 0 ? float(engine->GetGameViewWidth()) : 1280.0f;
    const float height =
        engine != nullptr && engine->GetGameViewHeight() > 0 ? float(engine->GetGameViewHeight()) : 720.0f;
    return {width * 0.5f, height * 0.5f, 0.0f};
}

// The cast gives null for a null user as well as for a user of another class, so callers have a
// single result to check.
PlatformUser* EstablishPlatformUserOf(const KyGameUserBase* user)
{
    const auto* game = dynamic_cast<const KyGameUser*>(user);
    return game != nullptr ? game->GetPlatformUser() : nullptr;
}

int32_t EstablishInputTypeOf(const KyInputDevice* device)
{
    return device != nullptr && device->GetData() != nullptr ? device->GetData()->GetInputType() : 0;
}
}  // namespace

KyGameMenuEstablishController::KyGameMenuEstablishController(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                                                             KyMenuManager* menus, KyGameSessionManager* sessions)
    : KyMenuBase(users, link, 1280.0f, 720.0f), m_menus(menus), m_sessions(sessions)
{
    SetInputMode(kInputSharedDevices);
    const Math::KyVector3 centre = EstablishViewCentre();
    m_panelY = centre.y;
    m_panel = new KyMenuItemImage(kEstablishPanelClip);
    m_panel->SetPosition(centre.x, centre.y);
    m_panel->SetDepth(1);
    AddItem(m_panel);
    m_acceptGlyph = new KyMenuItemButtonHelp(KyInputActionNames::kMenuSelect, 0, nullptr, nullptr);
    m_acceptGlyph->SetTextKey("ksiUseThisController");
    m_acceptGlyph->SetMaxWidth(kEstablishGlyphLabelWidth);
    AddItem(m_acceptGlyph);
    m_backGlyph = new KyMenuItemButtonHelp(KyInputActionNames::kMenuHoldBack, 0, nullptr, nullptr);
    m_backGlyph->SetTextKey("ksiKickUser");
    m_backGlyph->SetMaxWidth(kEstablishGlyphLabelWidth);
    // The back glyph can be tapped in each kind, so its callback is set once. The accept glyph's
    // callback is set and cleared by ShowKind().
    m_backGlyph->SetTapCallback(&KyGameMenuEstablishController::OnBackGlyph, this);
    AddItem(m_backGlyph);
}

KyGameMenuEstablishController::~KyGameMenuEstablishController() = default;

// Call this before OnEnter(), which is where the initial kind is put to use. A flag of 1 asks a
// keyboard user about adding a pad; any other value asks for a controller. The pointers are
// stored, and nothing is changed on the user or the device yet.
void KyGameMenuEstablishController::Setup(KyGameUserBase* user, KyInputDevice* device, int32_t flag, void* owner)
{
    m_user = user;
    m_device = device;
    m_owner = owner;
    m_initialKind = flag == 1 ? kKindKeyboardAddsPad : kKindEstablish;
}

const char* KyGameMenuEstablishController::GetLine(int32_t index) const
{
    return index >= 0 && index < kLineCount ? m_lines[index].CStr() : "";
}

// Gates the presses: with a clip of 20 frames they count from frame 20 on. A panel without a clip
// counts as done, since otherwise the prompt could never be answered.
bool KyGameMenuEstablishController::IsIntroDone() const
{
    KyMovieClipObject* clip = m_panel != nullptr ? m_panel->GetClip() : nullptr;
    return clip == nullptr || clip->GetCurrentFrame() >= clip->GetFrameCount();
}

void KyGameMenuEstablishController::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    // The menu may be entered again after a close, so the flags are cleared and the panel is
    // brought back from where the last slide left it.
    m_exitDone = false;
    m_closing = false;
    m_slide = 0.0f;
    const Math::KyVector3 centre = EstablishViewCentre();
    m_panelY = centre.y;
    m_panel->SetPosition(centre.x, centre.y);
    m_acceptGlyph->SetTapCallback(nullptr, nullptr);
    ShowKind(m_initialKind);
    // The timer starts full, so the first tick picks the glyphs at once instead of after a second.
    m_glyphTimer = kEstablishGlyphRefreshSeconds;
    // Comes after the resets above, which would undo a close started earlier.
    if (m_closeOnFirstTick)
        StartClose();
}

// Puts up one question: its lines, labels and callbacks. It also plays the panel's intro from the
// start, so IsIntroDone() turns presses away until it has run, and a quick double press does not
// answer the next question unread.
void KyGameMenuEstablishController::ShowKind(int32_t kind)
{
    m_kind = kind;
    // The user's name as the user manager shows it, at most 63 characters.
    char name[64] = {};
    const auto* users = dynamic_cast<const KyGameUserManager*>(m_users);
    const auto* user = dynamic_cast<const KyGameUser*>(m_user);
    // A user of another class, or one whose name cannot be had, is shown with the text for an
    // unknown user.
    if (users == nullptr || user == nullptr || !users->GetUserName(user, name, sizeof(name)))
        std::snprintf(name, sizeof(name), "%s", EstablishText("ksiUnknownUser"));
    for (int32_t i = 0; i < kLineCount; ++i)
    {
        const char* key = kEstablishKindLines[kind][i];
        // Each line is made afresh from the dictionary text, with the name put in where the text
        // asks for it.
        m_lines[i] = key == nullptr ? name : EstablishWithName(EstablishText(key), name).c_str();
    }
    m_acceptGlyph->SetTextKey(kEstablishAcceptLabels[kind]);
    m_backGlyph->SetTextKey(kEstablishBackLabels[kind]);
    // Only the drop's confirmation is answered by a tap on its accept glyph.
    if (kind == kKindConfirmDrop)
        m_acceptGlyph->SetTapCallback(&KyGameMenuEstablishController::OnAcceptGlyph, this);
    else
        m_acceptGlyph->SetTapCallback(nullptr, nullptr);
    // With no clip there is no intro to replay, and the question can be answered at once.
    if (KyMovieClipObject* clip = m_panel->GetClip())
    {
        clip->GotoAndPlay(1);
        KyMovieClipRef box = clip->FindDescendantBySecondName(kEstablishBoxClip);
        if (box.IsValid())
        {
            box.GotoAndPlay(9);
            box.GetChild("voteside1").GotoFrame(4, true);
            box.GetChild("voteside2").GotoFrame(4, true);
        }
    }
    // Hidden before Layout(), which is the one to show them, possibly right away when the panel
    // has no box or only a short intro.
    m_acceptGlyph->SetVisible(false);
    m_backGlyph->SetVisible(false);
    Layout();
}

// Runs each tick because the box moves during the intro and the slide, and the glyphs have to stay
// on its "yes" and "no" places. Without a box they are shown where they stand, so the prompt still
// tells how to answer.
void KyGameMenuEstablishController::Layout()
{
    KyMovieClipObject* clip = m_panel != nullptr ? m_panel->GetClip() : nullptr;
    KyMovieClipRef box = clip != nullptr ? clip->FindDescendantBySecondName(kEstablishBoxClip) : KyMovieClipRef();
    if (!box.IsValid())
    {
        m_acceptGlyph->SetVisible(true);
        m_backGlyph->SetVisible(true);
        return;
    }
    Math::KyVector3 yes, no;
    box.GetChild("yes").GetWorldPosition(yes);
    box.GetChild("no").GetWorldPosition(no);
    m_acceptGlyph->SetPosition(yes.x, yes.y);
    m_backGlyph->SetPosition(no.x, no.y);
    // The glyphs come in towards the end of the panel's intro.
    if (clip->GetFrameCount() < 6 || clip->GetCurrentFrame() + 5 >= clip->GetFrameCount())
    {
        // With 20 frames this is reached at frame 15, five before the presses count; a clip of
        // fewer than 6 frames shows them from the start. Nothing here hides them again, that is
        // left to ShowKind().
        m_acceptGlyph->SetVisible(true);
        m_backGlyph->SetVisible(true);
    }
}

void KyGameMenuEstablishController::UpdateGlyphTypes(float dt)
{
    m_glyphTimer += dt;
    if (m_glyphTimer < kEstablishGlyphRefreshSeconds)
        return;
    m_glyphTimer = 0.0f;
    // The prompt's own device is asked first, and it must be connected. Failing that, a pad held
    // by another active user is enough; the prompt's user is left out of that search.
    bool pad = m_device != nullptr && m_device->IsConnected() && EstablishInputTypeOf(m_device) == kInputTypePad;
    for (int32_t i = 0; !pad && m_users != nullptr && i < m_users->GetUserCount(); ++i)
    {
        const KyGameUserBase* other = m_users->GetActiveGameUser(i);
        pad = other != nullptr && other != m_user && other->HasDeviceOfInputType(kInputTypePad);
    }
    // With a pad about, the glyphs show the pad's and the keyboard's buttons in turn.
    m_glyphInputType = m_glyphInputType == kGlyphsKeyboard && pad ? kGlyphsPad : kGlyphsKeyboard;
    // A mask has one bit for each glyph family, so it selects the single family whose turn it is.
    // With no pad about, the turn stays with the keyboard.
    const uint32_t backMask = 1u << m_glyphInputType;
    // Outside the drop's confirmation, accepting means using the pressing controller, so that
    // glyph keeps to the pad's button. The confirmation shows the same family on both glyphs.
    const uint32_t acceptMask = m_kind == kKindConfirmDrop ? backMask : (1u << kGlyphsPad);
    if (m_acceptGlyph->GetGlyph() != nullptr)
        m_acceptGlyph->GetGlyph()->SetFamilyMask(acceptMask);
    if (m_backGlyph->GetGlyph() != nullptr)
        m_backGlyph->GetGlyph()->SetFamilyMask(backMask);
}

void KyGameMenuEstablishController::Tick(float dt)
{
    // A suspended menu stands still: neither the glyph timer nor a slide under way moves on.
    if ((GetStateFlags() & kStateSuspended) != 0)
        return;
    KyMenuBase::Tick(dt);
    const KyCameraOrthographic* camera = m_menus != nullptr ? m_menus->GetCamera() : nullptr;
    const Math::KyVector3 centre = EstablishViewCentre();
    // The root is moved by the camera's distance from the view's centre, which holds the panel in
    // place on the screen. With the camera at (700, 360) and the centre at (640, 360) it goes to
    // (60, 0).
    if (m_root)
        m_root->SetPosition(camera != nullptr ? camera->GetPositionX() - centre.x : 0.0f,
                            camera != nullptr ? camera->GetPositionY() - centre.y : 0.0f);
    // The panel grows in once and then stands on its last frame, where the
    // presses count (a panel that played on would take them one frame a loop).
    if (KyMovieClipObject* clip = m_panel != nullptr ? m_panel->GetClip() : nullptr;
        clip != nullptr && clip->GetFrameCount() > 1 && clip->GetCurrentFrame() >= clip->GetFrameCount())
        clip->Stop();
    Layout();
    UpdateGlyphTypes(dt);
    // A user who lost the platform user has nobody to ask.
    if (!m_exitDone && !m_closing && m_user != nullptr && !m_user->HasPlatformUser())
    {
        // This close skips the slide, and the menu is popped at the end of this same tick. A close
        // already under way is left to finish its slide.
        m_exitDone = true;
        m_close.Invoke();
    }
    if (m_closing && !m_exitDone)
    {
        m_slide += dt;
        // Held at 1, so that a long last tick does not carry the panel past its end. Half of
        // kSlideSeconds moves it half of kSlideDistance.
        const float share = m_slide >= kSlideSeconds ? 1.0f : m_slide / kSlideSeconds;
        m_panel->SetPosition(m_panel->GetPosition().x, m_panelY + kSlideDistance * share);
        if (share >= 1.0f)
        {
            // Set before the listeners are called, which keeps the close from being announced
            // again. The pop follows on the next tick.
            m_exitDone = true;
            m_close.Invoke();
            return;
        }
    }
    if (m_exitDone && m_menus != nullptr)
        m_menus->PopMenu(kEstablishMenuName);
}

void KyGameMenuEstablishController::Render(KyRenderer* renderer, KyRenderContext* context)
{
    if ((GetStateFlags() & kStateSuspended) != 0)
        return;
    // The base draws the panel first, so the lines drawn afterwards lie on top of it.
    KyMenuBase::Render(renderer, context);
    KyMovieClipObject* clip = m_panel != nullptr ? m_panel->GetClip() : nullptr;
    KyMovieClipRef box = clip != nullptr ? clip->FindDescendantBySecondName(kEstablishBoxClip) : KyMovieClipRef();
    if (!box.IsValid() || context == nullptr)
        return;
    for (int32_t i = 0; i < kLineCount; ++i)
    {
        char name[8];
        // The box's children count from 1, so m_lines[0] goes to "line1". Their places are asked
        // for anew at each draw, and the text moves along with the box.
        std::snprintf(name, sizeof(name), "line%u", unsigned(i + 1));
        Math::KyVector3 at;
        box.GetChild(name).GetWorldPosition(at);
        KyMenuUtils::DrawText(renderer, context, at.x, at.y, 1.0f, 1.0f, 0, kLineColour, m_lines[i].CStr(), 2);
    }
}

void KyGameMenuEstablishController::OnExit(const char* nextState)
{
    KyMenuBase::OnExit(nextState);
    // The lines and the device do not outlast the visit. Setup() has to name the device again
    // before the menu is next entered; the user and the owner are kept.
    for (KyStringFixed<512>& line : m_lines)
        line.Clear();
    m_device = nullptr;
    m_closing = false;
}

void KyGameMenuEstablishController::PlaySound(int32_t sound, int32_t user)
{
    // Only the select sound is replaced, the others go to the base class.
    if (sound == kEstablishSoundSelect)
    {
        KyAudioUtils::PlaySound("sound_iface_pressA");
        return;
    }
    KyMenuBase::PlaySound(sound, user);
}

void KyGameMenuEstablishController::StartClose()
{
    // A second call must not set the slide back to its start.
    if (m_closing)
        return;
    m_closing = true;
    m_slide = 0.0f;
}

// Returns true when the press was used, which includes a drop that is refused. In the confirmation
// it drops the user; in the other kinds it settles which controller the user goes on with.
bool KyGameMenuEstablishController::OnAcceptSelection(int32_t user)
{
    if (!IsIntroDone() || m_closing)
        return false;
    if (m_kind == kKindConfirmDrop)
    {
        // Nobody leaves while matchmaking is under way.
        const KyGameSessionMatchMaking* matchMaking = m_sessions != nullptr ? m_sessions->GetMatchMaking() : nullptr;
        // No session manager or no matchmaking counts as state 0, which allows the drop. In a
        // state outside 0, 1, 2 and 9 the refusal sound is played and the question stays up.
        const int32_t state = matchMaking != nullptr ? matchMaking->GetState() : 0;
        if (state != 0 && state != 1 && state != 2 && state != 9)
        {
            KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundRefused);
            return true;
        }
        auto* game = dynamic_cast<KyGameUser*>(m_user);
        // The device goes back to the platform user while the game user still has one. The session
        // is left next, through the local player's index, and the platform user is let go last,
        // because the steps before may need it.
        if (game != nullptr && game->GetPlatformUser() != nullptr && m_device != nullptr)
            game->GetPlatformUser()->AddInputDevice(m_device);
        const IKyNetPlayer* player = game != nullptr ? game->GetNetworkPlayer() : nullptr;
        if (m_sessions != nullptr && player != nullptr && player->IsLocal())
            m_sessions->RemoveLocalPlayerFromSession(player->GetLocalUserIndex(), kEstablishLeaveDropped);
        if (game != nullptr)
            game->SetPlatformUser(nullptr);
        // Tick() closes at once when the user has no platform user, which is now the case.
        // m_closing, set here, keeps it from doing so, and the panel slides out as usual.
        StartClose();
        return true;
    }
    // A local guest who holds a device goes on with it.
    if (const PlatformUser* pressing = EstablishPlatformUserOf(m_users != nullptr ? m_users->GetActiveGameUser(user) : nullptr);
        pressing != nullptr && pressing->IsGuest() && pressing->GetNumInputDevices() > 0)
    {
        // No device changes hands here, and the last pressed device is not asked for.
        StartClose();
        return true;
    }
    // The pressing controller, whoever holds it: a free one is taken, the
    // user's own goes on, another user's is refused.
    KyInputDevice* device = m_menus != nullptr ? m_menus->GetLastPressInputDevice() : nullptr;
    // Without a known device there is nothing to take, so the press is left unused and the
    // question stays.
    if (device == nullptr)
        return false;
    // Looks through the devices of the active users that have a platform user. A null result means
    // that none of them holds the controller.
    const KyGameUserBase* ownerUser = nullptr;
    for (int32_t i = 0; ownerUser == nullptr && m_users != nullptr && i < m_users->GetUserCount(); ++i)
        if (const KyGameUserBase* candidate = m_users->GetActiveGameUser(i); candidate != nullptr && candidate->HasPlatformUser())
            for (int32_t k = 0; k < candidate->GetNumInputDevices(); ++k)
                if (candidate->GetInputDevice(k) == device)
                    ownerUser = candidate;
    if (ownerUser == nullptr)
    {
        // A free controller: it becomes this user's (in place of the ones of its kind).
        if (PlatformUser* mine = EstablishPlatformUserOf(m_user))
        {
            // The old ones go first, or the new device would be removed along with them. Devices
            // of other types stay: a new pad takes the old pad's place and a keyboard is kept.
            mine->RemoveInputDevicesOfType(EstablishInputTypeOf(device));
            mine->AddInputDevice(device);
        }
        StartClose();
        return true;
    }
    // Another user's controller cannot be taken.
    if (ownerUser != m_user)
        return false;
    // The controller is already this user's own, so nothing has to be moved.
    StartClose();
    return true;
}

// Back leads from the offer to the drop's confirmation and from there to the offer again, so no
// single press drops a user. ShowKind() replays the intro each time, which holds off the next
// press.
bool KyGameMenuEstablishController::OnBack(int32_t)
{
    if (!IsIntroDone() || m_closing)
        return false;
    switch (m_kind)
    {
    case kKindEstablish:
        ShowKind(kKindConfirmDrop);
        break;
    case kKindConfirmDrop:
        ShowKind(kKindEstablish);
        break;
    default:
        // The keyboard user keeps the keyboard: the device leaves the menu pads.
        if (m_user != nullptr && m_device != nullptr)
            for (const char* pad : {"menu", "DuvevGamePad"})
                if (KyBaseGamePad* gamePad = m_user->FindGamePad(pad); gamePad != nullptr && gamePad->GetLastDevice() == m_device)
                    gamePad->ForgetLastDevice();
        // Only this kind is closed by going back, and the session and the user's platform user are
        // left as they are.
        StartClose();
        break;
    }
    return true;
}

// Tap callbacks are plain functions, so the menu comes in as self, the pointer given to
// SetTapCallback(). A tap goes through the same checks as a button press, and OnAcceptGlyph()
// below works alike.
bool KyGameMenuEstablishController::OnBackGlyph(void* self, int32_t user)
{
    return static_cast<KyGameMenuEstablishController*>(self)->OnBack(user);
}

bool KyGameMenuEstablishController::OnAcceptGlyph(void* self, int32_t user)
{
    return static_cast<KyGameMenuEstablishController*>(self)->OnAcceptSelection(user);
}
