/*
 * Draws the picture of the pad button, key or mouse control bound to an action, taking turns when
 * several users or bindings are to be shown. Tick posts a message whose handler runs the turn
 * timer, refreshes the binding through a lookup function shared by all glyphs, and finds the
 * placeholder clip again. Drawing refreshes the binding once more, turns it into frame labels and
 * key text, and moves the glyph clip to those frames. The glyph is drawn either as an entity of
 * its own or, when embedded, through a render delegate set on a placeholder clip in another movie
 * clip.
 */
#include "engine/ui/KyButtonHelp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/anim/KyMovieClipUtils.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyScreenFont.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/ui/KyMenuBase.h"
#include "engine/ui/KyMenuItem.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"

KY_DEFINE_TYPE_RECORD(KyButtonHelp, KyEntity::GetStaticType())

namespace
{
constexpr uint32_t kButtonHelpPostTick = KyHash::Compute("PostTick");
// One function for all glyphs, null until it is set. While it is null, only forced glyphs can be
// shown.
KyButtonHelp::BindingLookup g_buttonHelpLookup = nullptr;

// The labels name frames of the glyph's device clip and are also the keys by which
// GetPadButtonText finds its text. The two columns differ only in the four face buttons: mask
// 0x2000 is "a" in one and "b" in the other.
struct KyButtonHelpPadLabel
{
    uint32_t m_mask;
    const char* m_label;
    const char* m_swappedLabel;  // on the pad types 8-12
};
constexpr KyButtonHelpPadLabel kButtonHelpPadLabels[] = {
    {0x0001, "up", "up"},         {0x0002, "down", "down"},         {0x0004, "left", "left"},
    {0x0008, "right", "right"},   {0x0010, "start", "start"},       {0x0020, "back", "back"},
    {0x0040, "ls_press", "ls_press"}, {0x0080, "rs_press", "rs_press"}, {0x0100, "lb", "lb"},
    {0x0200, "rb", "rb"},         {0x0400, "lt", "lt"},             {0x0800, "rt", "rt"},
    {0x1000, "y", "x"},           {0x2000, "a", "b"},               {0x4000, "x", "y"},
    {0x8000, "b", "a"},
};
}  // namespace

void KyButtonHelp::SetBindingLookup(BindingLookup lookup) { g_buttonHelpLookup = lookup; }

KyButtonHelp::BindingLookup KyButtonHelp::GetBindingLookup() { return g_buttonHelpLookup; }

// The label names a frame of the glyph clip. Any type without a case gives "generic", including
// the -1 that stands for no known device.
const char* KyButtonHelp::GetPadTypeLabel(int32_t padType)
{
    switch (padType)
    {
    case 0: return "xbox360";
    case 1:
    case 2: return "xboxone";
    case 3: return "ps3";
    case 4:
    case 5: return "ps4";
    case 6: return "steam";
    case 8:
    case 9:
    case 10:
    case 11:
    case 12: return "switch";
    default: return "generic";
    }
}

// The mask must be exactly one bit of the table. A combination such as 0x3000 matches no row and
// gives an empty label, for which GetPadButtonText in turn finds no text.
const char* KyButtonHelp::GetPadButtonLabel(uint32_t mask, int32_t padType)
{
    const bool swapped = padType >= 8 && padType <= 12;
    for (const KyButtonHelpPadLabel& entry : kButtonHelpPadLabels)
        if (entry.m_mask == mask)
            return swapped ? entry.m_swappedLabel : entry.m_label;
    return "";
}

// The text is found through the label, so the swapped face buttons carry over. Mask 0x2000 on pad
// type 4 has the label "a" and the text "X"; on pad type 8 the label is "b" and the text "B".
const char* KyButtonHelp::GetPadButtonText(uint32_t mask, int32_t padType)
{
    const char* label = GetPadButtonLabel(mask, padType);
    // The pads of the PlayStation family print symbols on their faces and
    // number their shoulders; the others print letters.
    const bool numbered = padType >= 3 && padType <= 5;
    static const struct
    {
        const char* m_label;
        const char* m_letters;
        const char* m_numbered;
    } kTexts[] = {
        {"a", "A", "X"},          {"b", "B", "O"},          {"x", "X", "[]"},     {"y", "Y", "/\\"},
        {"lb", "LB", "L1"},       {"rb", "RB", "R1"},       {"lt", "LT", "L2"},   {"rt", "RT", "R2"},
        {"start", "Start", "Start"}, {"back", "Back", "Select"}, {"ls_press", "LS", "L3"}, {"rs_press", "RS", "R3"},
        {"up", "Up", "Up"},       {"down", "Down", "Down"}, {"left", "Left", "Left"}, {"right", "Right", "Right"},
    };
    for (const auto& entry : kTexts)
        if (std::strcmp(entry.m_label, label) == 0)
            return numbered ? entry.m_numbered : entry.m_letters;
    return "";
}

KyButtonHelp::KyButtonHelp(const char* glyphClipName)
{
    // The delegate keeps a bare pointer to this object, which Destroy has to take back. It draws
    // nothing yet, as its target is set only once a placeholder is found.
    m_delegate.SetRenderCallback(this, &KyButtonHelp::DrawThroughDelegate);
    KyMovieClipHandle::NewMovieClip(m_glyph, glyphClipName != nullptr ? glyphClipName : "ui.glyph");
    if (KyMovieClipObject* glyph = m_glyph.Get())
    {
        glyph->GotoAndStop(1, false);
        AddChild(glyph, 0);
        KyMovieClipRef hold = glyph->GetChildByName("hold");
        // The hold indicator stays hidden on its first frame until SetHoldProgress shows it.
        hold.SetVisible(false);
        hold.GotoFrame(1, false);
    }
}

KyButtonHelp::~KyButtonHelp() = default;

void KyButtonHelp::Destroy()
{
    // The delegate is detached before the glyph is released, so that a placeholder clip that lives
    // on no longer calls into this object.
    m_delegate.SetRenderCallback(nullptr, nullptr);
    m_delegate.SetTarget(nullptr);
    if (m_glyph.Get() != nullptr)
        m_glyph.RemoveFromParentAndRelease();
    m_shownGlyph = nullptr;
    KyEntity::Destroy();
}

void KyButtonHelp::Tick(float dt)
{
    KyEntity::Tick(dt);
    // The base tick may have ended this entity's life, in which case no message is posted for it.
    if (IsAlive())
        KyEntityMgr::GetInstance()->PostMsg(GetHandle(), KyEntityMessage(kButtonHelpPostTick));
}

int32_t KyButtonHelp::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != kButtonHelpPostTick)
        return KyEntity::HandleMessage(message);
    OnPostTick();
    return kMsgResultHandled;
}

void KyButtonHelp::OnPostTick()
{
    if (m_shownUsers != 0)
    {
        // 1/60 is not exact in a float: 90 subtractions from 1.5 leave a crumb
        // above 0, which would stretch each turn to 91 ticks. Half a tick of
        // slack keeps the turn at 1.5 s.
        m_cycleTimer -= kTickSeconds;
        if (m_cycleTimer <= kTickSeconds * 0.5f)
            Advance();
    }
    else
    {
        // Without users the turn state is reset, so the next user added starts with the first
        // binding and a full turn.
        m_currentUser = -1;
        m_bindingIndex = 0;
        m_cycleTimer = 0.0f;
    }
    // Runs after the timer, so the lookup already uses the user and binding the timer has just
    // chosen.
    UpdateGlyph();
    ResolvePlaceholder();
}

// Shows one user alone: user 2 sets the mask to 4 and drops the others. A negative user clears the
// set, and one past the last is ignored.
void KyButtonHelp::SetUser(int32_t user)
{
    if (user < 0)
    {
        m_shownUsers = 0;
        m_currentUser = -1;
        m_bindingIndex = 0;
        m_cycleTimer = 0.0f;
        return;
    }
    if (user >= KyMenuItem::kMaxUsers)
        return;
    m_shownUsers = 1u << user;
    // The turn restarts only for a different user, so calling this every tick with the same one
    // does not hold back the timer.
    if (user != m_currentUser)
    {
        m_currentUser = user;
        m_bindingIndex = 0;
        m_cycleTimer = kCycleSeconds;
    }
}

// The new user is shown at once with a full turn. A user already shown is left alone, which lets
// RenderInternal call this at every draw without restarting the turn.
void KyButtonHelp::AddShownUser(int32_t user)
{
    if (!KyMenuItem::IsValidUser(user) || (m_shownUsers & (1u << user)) != 0)
        return;
    m_shownUsers |= 1u << user;
    m_currentUser = user;
    m_bindingIndex = 0;
    m_cycleTimer = kCycleSeconds;
}

void KyButtonHelp::RemoveShownUser(int32_t user)
{
    if (!KyMenuItem::IsValidUser(user))
        return;
    // The bit is cleared first, so the search in NextShownUser cannot pick the removed user again.
    m_shownUsers &= ~(1u << user);
    if (user == m_currentUser)
        NextShownUser();
}

int32_t KyButtonHelp::CountShownUsers() const
{
    int32_t count = 0;
    for (int32_t user = 0; user < KyMenuItem::kMaxUsers; ++user)
        count += (m_shownUsers >> user) & 1u;
    return count;
}

// Ends a turn by taking the first step that applies: swap the alternate half, go on to the same
// user's next binding, or go on to the next user.
void KyButtonHelp::Advance()
{
    if ((m_stateFlags & kStateAlternate) != 0)
    {
        m_cycleTimer = kCycleSeconds;
        // Any value other than 1 becomes 1, so the toggle runs 1, 2, 1, 2 from then on.
        m_toggle = m_toggle == 1 ? 2 : 1;
        return;
    }
    KyButtonHelpBinding next;
    // Only whether a next binding exists matters here. Its content is thrown away, and LookUp
    // fetches it again with the raised index.
    if ((m_stateFlags & kStateCycleBindings) != 0 && g_buttonHelpLookup != nullptr &&
        g_buttonHelpLookup(m_action, m_currentUser, m_bindingIndex + 1, m_toggle, next))
    {
        ++m_bindingIndex;
        m_cycleTimer = kCycleSeconds;
        return;
    }
    NextShownUser();
}

void KyButtonHelp::NextShownUser()
{
    if ((m_stateFlags & kStateAlternate) != 0)
    {
        m_cycleTimer = kCycleSeconds;
        m_toggle = m_toggle == 1 ? 2 : 1;
        return;
    }
    if (m_shownUsers == 0)
    {
        m_currentUser = -1;
        m_bindingIndex = 0;
        m_cycleTimer = 0.0f;
        return;
    }
    m_bindingIndex = 0;
    // With no current user the search starts as if user 0 had just been shown, so user 0 is tried
    // last.
    const int32_t start = m_currentUser > 0 ? m_currentUser : 0;
    // The search wraps round and ends on the starting slot itself. With users 0 and 2 shown and 2
    // current, it goes past the end to 0; with only 2 shown, it comes back to 2.
    for (int32_t step = 1; step <= KyMenuItem::kMaxUsers; ++step)
    {
        const int32_t slot = (start + step) % KyMenuItem::kMaxUsers;
        if ((m_shownUsers & (1u << slot)) != 0)
        {
            m_currentUser = slot;
            break;
        }
    }
    m_cycleTimer = kCycleSeconds;
}

// Device images, named glyphs and unknown families pass whatever the mask says, since no bit of it
// is tested for them.
bool KyButtonHelp::IsAllowed(const KyButtonHelpBinding& binding) const
{
    if (m_familyMask == kFamilyAll)
        return true;
    switch (binding.m_family)
    {
    case KyButtonHelpBinding::kPadButton:
    case KyButtonHelpBinding::kPadStick: return (m_familyMask & kFamilyPad) != 0;
    case KyButtonHelpBinding::kKeyboardKey: return (m_familyMask & kFamilyKeyboard) != 0;
    case KyButtonHelpBinding::kMouseButton:
    case KyButtonHelpBinding::kMouseWheel: return (m_familyMask & kFamilyMouse) != 0;
    default: return true;
    }
}

// The shared lookup function must be set; UpdateGlyph checks that. The result goes into a local
// first, so a missing or disallowed binding leaves m_binding as it was.
bool KyButtonHelp::LookUp()
{
    KyButtonHelpBinding found;
    if (!g_buttonHelpLookup(m_action, m_currentUser, m_bindingIndex, m_toggle, found) || !IsAllowed(found))
        return false;
    m_binding = found;
    return true;
}

void KyButtonHelp::ForceGlyph(int32_t family, int32_t deviceIndex, int32_t value)
{
    // The range test relies on the family values running from kPadButton to kNamedGlyph. A value
    // outside it removes the forced glyph.
    if (family < KyButtonHelpBinding::kPadButton || family > KyButtonHelpBinding::kNamedGlyph)
    {
        ClearForcedGlyph();
        return;
    }
    const PlatformInputDeviceManager* devices = PlatformInputDeviceManager::PeekInstance();
    const KyInputDevice* device = devices != nullptr && deviceIndex >= 0 ? devices->GetDevice(deviceIndex) : nullptr;
    m_binding = KyButtonHelpBinding();
    m_binding.m_family = family;
    // Without a device the type is -1, which gives a pad button the "generic" frame and a named
    // glyph the "keyboard" one.
    m_binding.m_padType = device != nullptr ? device->GetControllerType() : -1;
    m_binding.m_value = value;
    // While this flag is set UpdateGlyph does no lookup, so the binding stored here is not
    // replaced there.
    SetStateFlag(kStateFixedGlyph, true);
    SetStateFlag(kStateHasGlyph, true);
}

// Refreshes m_binding and tells whether there is anything to draw. On failure the old binding
// stays in place, so callers must go by the result or kStateHasGlyph and not by m_binding.
bool KyButtonHelp::UpdateGlyph()
{
    bool has = false;
    if ((m_stateFlags & kStateFixedGlyph) != 0)
        has = true;
    else if ((m_shownUsers != 0 || (m_options & kOptionLookUpWithoutUsers) != 0) && g_buttonHelpLookup != nullptr)
    {
        has = LookUp();
        const int32_t shown = CountShownUsers();
        // The index can point past the bindings that now exist, for example after a rebinding. A
        // lone user has nobody to hand over to, so the first binding is tried again.
        if (!has && shown == 1 && m_bindingIndex > 0)
        {
            m_bindingIndex = 0;
            has = LookUp();
        }
        // Each try moves one step on, so that a user without a binding does not leave the glyph
        // blank while others have one. Three shown users allow two more tries; one or none allows
        // no more.
        for (int32_t tries = 0; !has && tries < shown - 1; ++tries)
        {
            Advance();
            has = LookUp();
        }
    }
    SetStateFlag(kStateHasGlyph, has);
    return has;
}

// Keys 37 to 40 have frames of their own and need no text. The others get a blank cap, red for 8
// and 27, with the key's name written on it by DrawKeyText. Without a device manager the name
// stays empty.
void KyButtonHelp::KeyboardGlyph(uint32_t key)
{
    m_familyLabel = "keyboard";
    m_keyText.Clear();
    const PlatformInputDeviceManager* devices = PlatformInputDeviceManager::PeekInstance();
    switch (key)
    {
    case 8:
    case 27:
        if (devices != nullptr)
            m_keyText = devices->GetKeyName(key);
        m_deviceLabel = "generic_red";
        break;
    case 37: m_deviceLabel = "left"; break;
    case 38: m_deviceLabel = "up"; break;
    case 39: m_deviceLabel = "right"; break;
    case 40: m_deviceLabel = "down"; break;
    default:
        if (devices != nullptr)
            m_keyText = devices->GetKeyName(key);
        m_deviceLabel = "generic";
        break;
    }
}

// Turns the binding into a family label, a device label and a key text, then moves the clip. False
// means the binding has no frames; RenderInternal draws that family before it gets here, so it
// ignores the result.
bool KyButtonHelp::ApplyBindingFrames()
{
    const KyButtonHelpBinding& b = m_binding;
    switch (b.m_family)
    {
    case KyButtonHelpBinding::kPadButton:
        m_familyLabel = GetPadTypeLabel(b.m_padType);
        m_keyText = GetPadButtonText(uint32_t(b.m_value), b.m_padType);
        m_deviceLabel = GetPadButtonLabel(uint32_t(b.m_value), b.m_padType);
        break;
    case KyButtonHelpBinding::kPadStick:
        m_familyLabel = GetPadTypeLabel(b.m_padType);
        m_deviceLabel = b.m_value == 1 ? "rs_move" : "ls_move";
        break;
    case KyButtonHelpBinding::kKeyboardKey: KeyboardGlyph(uint32_t(b.m_value)); break;
    case KyButtonHelpBinding::kMouseButton:
    {
        static constexpr const char* kMouseLabels[] = {"left_button", "wheel_press", "right_button"};
        m_familyLabel = "mouse";
        m_keyText.Clear();
        // Values 0 to 2 have frames of their own. Values 3 and 4 use the "move" frame with the
        // digit 4 or 5 written on it, and any other value shows that frame without text.
        if (b.m_value >= 0 && b.m_value <= 2)
            m_deviceLabel = kMouseLabels[b.m_value];
        else
        {
            m_deviceLabel = "move";
            if (b.m_value == 3)
                m_keyText = "4";
            else if (b.m_value == 4)
                m_keyText = "5";
        }
        break;
    }
    case KyButtonHelpBinding::kMouseWheel:
        m_familyLabel = "mouse";
        m_keyText.Clear();
        // Zero counts as down.
        m_deviceLabel = b.m_value > 0 ? "wheel_up" : "wheel_down";
        break;
    case KyButtonHelpBinding::kDeviceImage:
        // No frames: the glyph draws the input layer's picture instead.
        return false;
    case KyButtonHelpBinding::kNamedGlyph:
        m_keyText.Clear();
        m_familyLabel = b.m_padType == -1 ? "keyboard" : GetPadTypeLabel(b.m_padType);
        m_deviceLabel = b.m_name;
        break;
    default:
        KyLog(kLogError, g_logChannelDefault, "KyButtonHelp::RenderInternal", "Incorrect input device");
        return true;
    }
    GotoFrames();
    return true;
}

void KyButtonHelp::GotoFrames()
{
    KyMovieClipObject* glyph = m_glyph.Get();
    if (glyph == nullptr)
        return;
    // This runs at every draw. Without the test the device clip would be sent back to its label
    // each time, even when nothing had changed.
    if (glyph == m_shownGlyph && m_shownFamily == m_familyLabel && m_shownDevice == m_deviceLabel &&
        m_shownKey == m_keyText)
        return;
    m_shownGlyph = glyph;
    m_shownFamily = m_familyLabel;
    m_shownDevice = m_deviceLabel;
    m_shownKey = m_keyText;
    glyph->GotoAndStopLabel(m_familyLabel.CStr(), false);
    // Fetched after the family jump, so that it is the child belonging to the frame now shown.
    KyMovieClipRef device = glyph->GetChildByName("device");
    device.GotoLabel(m_deviceLabel.CStr(), true);
    // A long key name does not fit the narrow key cap: the next frame is the wide one.
    if (m_binding.m_family == KyButtonHelpBinding::kKeyboardKey && m_keyText.Length() > 0)
    {
        // The scale is in percent. At 100 the limit is 35 - 15 = 20, so a name 24 wide gets the
        // wide cap; at 50 the limit is 27.5 and the same name keeps the narrow one.
        const float limit = 35.0f - device.GetScaleX() * 15.0f / 100.0f;
        KyScreenFontBounds bounds;
        KyScreenFontMgr* fonts = KyScreenFontMgr::PeekInstance();
        if (fonts != nullptr && fonts->GetTextWidth(0, m_keyText.CStr(), 0.75f, 0.75f, false, bounds) &&
            bounds.m_width > limit)
            device.NextFrame();
    }
}

void KyButtonHelp::Render(KyRenderer* renderer, KyRenderContext* context)
{
    // An embedded glyph is drawn by the delegate when its placeholder is drawn. Drawing it here
    // too would show it twice.
    if (!m_embedded)
        RenderInternal(renderer, context);
}

void KyButtonHelp::DrawThroughDelegate(void* glyph, KyRenderer* renderer, KyRenderContext* context,
                                       KyFlashRenderDelegate*)
{
    static_cast<KyButtonHelp*>(glyph)->RenderInternal(renderer, context);
}

void KyButtonHelp::RenderInternal(KyRenderer* renderer, KyRenderContext* context)
{
    if (m_glyph.Get() == nullptr)
        return;
    if ((m_options & kOptionTestMenuOnTop) != 0)
    {
        const KyMenuManager* manager = KyMenuManager::PeekInstance();
        const KyMenuBase* top = manager != nullptr ? manager->GetTopMenu() : nullptr;
        // With no menu open the glyph counts as on top. Otherwise one of its parents must be the
        // top menu's root view. The answer is stored in the option, which the next test reads;
        // without the test option, that option stays as it was set.
        bool onTop = top == nullptr;
        for (KyDisplayNodeObject* node = GetParent(); node != nullptr && !onTop; node = node->GetParent())
            onTop = node == top->GetRootView();
        SetOption(kOptionMenuOnTop, onTop);
    }
    if ((m_options & kOptionMenuOnTop) == 0)
        return;
    if (m_focusItem != nullptr)
    {
        // The shown users follow the focus of the item at each draw: those who focus it are added,
        // the rest removed, and with no focus at all the set is emptied.
        if (m_focusItem->GetFirstFocusUser() >= 0)
        {
            for (int32_t user = 0; user < KyMenuItem::kMaxUsers; ++user)
            {
                if (m_focusItem->IsFocusedBy(user))
                    AddShownUser(user);
                else
                    RemoveShownUser(user);
            }
        }
        else
        {
            SetUser(-1);
        }
    }
    // Repeated here because the users may have changed just above, since the last tick.
    if (!UpdateGlyph())
        return;
    if (m_binding.m_family == KyButtonHelpBinding::kDeviceImage)
    {
        DrawDeviceImage(renderer, context);
        return;
    }
    ApplyBindingFrames();
    // The pushed flag records whether the push took place, so that the pop at the end matches it.
    const bool pushedColour = context != nullptr && !GetColorTransform().IsIdentity() &&
                              context->PushColorTransform(GetColorTransform(), false);
    if (!m_embedded)
        KyEntity::Render(renderer, context);
    else if ((m_options & kOptionDrawEmbeddedClip) != 0)
        DrawEmbeddedClip(renderer, context);
    // Drawn after the clip so that the text lies over the key cap. An embedded glyph whose clip is
    // not drawn gets no text either.
    if (m_keyText.Length() > 0 && (!m_embedded || (m_options & kOptionDrawEmbeddedClip) != 0))
        DrawKeyText(renderer, context);
    if (pushedColour)
        context->PopColorTransform();
}

void KyButtonHelp::DrawEmbeddedClip(KyRenderer* renderer, KyRenderContext* context)
{
    KyMovieClipObject* glyph = m_glyph.Get();
    if (glyph == nullptr || context == nullptr)
        return;
    // The glyph takes the placeholder's transform; with the embedded scale it
    // keeps the placeholder's rotation and position but not its scale.
    KyFlashMatrix matrix = KyFlashMatrixOps::Identity();
    bool concatenate = true;
    if ((m_options & kOptionEmbeddedScale) != 0)
    {
        const KyFlashMatrix& current = context->GetTransform();
        KyMovieClipUtils::ComposeMatrix(matrix, m_embeddedScaleX * KyFlashMatrix::kScaleUnit,
                                        m_embeddedScaleY * KyFlashMatrix::kScaleUnit,
                                        KyMovieClipUtils::GetRotation(current), 0.0f);
        matrix.m_translateX = current.m_translateX;
        matrix.m_translateY = current.m_translateY;
        // The matrix already holds the rotation and position of the transform in force.
        // Concatenating would apply both a second time.
        concatenate = false;
    }
    if (!KyFlashMatrixOps::Push(*context, matrix, concatenate))
        return;
    glyph->DrawClipInPlace(renderer, context);
    KyFlashMatrixOps::Pop(*context);
}

void KyButtonHelp::DrawDeviceImage(KyRenderer*, KyRenderContext* context)
{
    const PlatformInputDeviceManager* devices = PlatformInputDeviceManager::PeekInstance();
    PlatformInputDeviceImage image;
    // For this family the pad type and value serve as the key to the input layer's picture.
    // Nothing is drawn when it has none.
    if (context == nullptr || devices == nullptr ||
        !devices->GetBindingImage(m_binding.m_padType, m_binding.m_value, image) || image.m_texture == nullptr)
        return;
    // A quad centred on the glyph, a quarter of the picture's pixel size each
    // way, scaled and turned as the glyph is.
    float cx = 0.0f;
    float cy = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float degrees = 0.0f;
    if (m_embedded)
    {
        const KyFlashMatrix& current = context->GetTransform();
        cx = current.m_translateX;
        cy = current.m_translateY;
        scaleX = KyMovieClipUtils::GetScaleX(current) / KyFlashMatrix::kScaleUnit;
        scaleY = KyMovieClipUtils::GetScaleY(current) / KyFlashMatrix::kScaleUnit;
        degrees = KyMovieClipUtils::GetRotation(current);
    }
    else
    {
        // The world values are read straight after, so the transform has to be brought up to date
        // first.
        UpdateTransform();
        const Math::KyVector3& position = GetWorldPosition();
        const Math::KyVector3 scale = GetWorldScale();
        cx = position.x;
        cy = position.y;
        scaleX = scale.x;
        scaleY = scale.y;
        degrees = GetRotation();
    }
    // These are half sizes: a picture 64 wide at scale 1 gives hx = 16, so the quad is 32 wide.
    const float hx = image.m_width * 0.25f * scaleX;
    const float hy = image.m_height * 0.25f * scaleY;
    const float radians = degrees * 3.14159265358979f / 180.0f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    // Turns a corner about the centre. At 90 degrees the corner (16, -8) lands at (cx + 8, cy +
    // 16).
    auto corner = [&](float x, float y) { return Math::KyVector3(cx + x * c - y * s, cy + x * s + y * c, 0.0f); };
    // White under the colour in force, as a batch of its own with the picture bound.
    context->FlushBatch();
    context->SetTexture(0, image.m_texture);
    context->DrawQuad(corner(-hx, -hy), corner(hx, -hy), corner(hx, hy), corner(-hx, hy), Math::KyVector2(0.0f, 0.0f),
                      Math::KyVector2(1.0f, 0.0f), Math::KyVector2(1.0f, 1.0f), Math::KyVector2(0.0f, 1.0f));
    // The quad must be flushed while its picture is still bound, before the slot is cleared for
    // whatever is drawn next.
    context->FlushBatch();
    context->SetTexture(0, nullptr);
}

// Finds the place for the text from the "textpos" marker, shrinks the text until it fits the key
// cap, moves it down if it would stick out at the top, and draws it.
void KyButtonHelp::DrawKeyText(KyRenderer* renderer, KyRenderContext* context)
{
    KyMovieClipObject* glyph = m_glyph.Get();
    KyScreenFontMgr* fonts = KyScreenFontMgr::PeekInstance();
    if (m_keyText.Length() == 0 || glyph == nullptr || fonts == nullptr || context == nullptr)
        return;
    const KyMovieClipRef device = glyph->GetChildByName("device");
    const KyMovieClipRef textPosition = device.GetChild("textpos");
    Math::KyVector3 position(0.0f, 0.0f, 0.0f);
    if (m_embedded || (m_options & kOptionTextInClipSpace) != 0)
    {
        // The marker's place inside the glyph clip, seen through the
        // transform in force (the placeholder's, when embedded).
        float x = device.GetX() + (textPosition.IsValid() ? textPosition.GetX() : 0.0f);
        float y = device.GetY() + (textPosition.IsValid() ? textPosition.GetY() : 0.0f);
        if ((m_options & kOptionEmbeddedScale) != 0)
        {
            x *= m_embeddedScaleX;
            y *= m_embeddedScaleY;
            const KyFlashMatrix& current = context->GetTransform();
            position.x = current.m_translateX + x;
            position.y = current.m_translateY + y;
        }
        else
        {
            KyFlashMatrixOps::TransformPoint(context->GetTransform(), x, y, position.x, position.y);
        }
    }
    else
    {
        textPosition.GetWorldPosition(position);
    }
    const KyMovieClipRef root(glyph->GetClip(), glyph);
    // Clip scales are in percent, so 100 becomes 1. The fixed sizes below are multiplied by these
    // factors.
    const float sx = root.GetScaleX() / 100.0f;
    const float sy = root.GetScaleY() / 100.0f;
    const float embeddedScale = (m_options & kOptionEmbeddedScale) != 0 ? m_embeddedScaleX : 1.0f;
    const float initial = sx * 0.75f * embeddedScale;
    const float minimum = 0.3f * embeddedScale;
    float size = initial;
    KyScreenFontBounds bounds;
    if (fonts->GetTextWidth(0, m_keyText.CStr(), size, size, false, bounds))
    {
        const float width = bounds.m_width;
        float height = bounds.m_bottom - bounds.m_top;
        if (width > sx * 35.0f)
        {
            // At scale 1 the text starts at size 0.75 and may be 35 wide. A width of 70 gives 0.75
            // * 35 / 70 = 0.375; a width of 140 would give 0.1875 and is held at the minimum of
            // 0.3.
            const float shrunk = std::max(minimum, size * sx * 35.0f / width);
            // The height was measured at the old size and has to shrink along with it before it is
            // tested. Otherwise the text could be reduced twice for the same excess.
            height *= shrunk / size;
            size = shrunk;
        }
        if (height > sy * 33.5f)
            size = std::max(minimum, size * sy * 33.5f / height);
        // At the smallest size a text that still overflows a little is set
        // to fill the wide cap exactly.
        const float scaledWidth = size / initial * width;
        // A text 140 wide at size 0.75 is 56 wide at 0.3, which is over 51 but under 112.2, so its
        // size becomes 51 / 140 * 0.75, about 0.273. A text 300 wide would still be 120 wide, so
        // it keeps 0.3 and overflows.
        if (size <= minimum && scaledWidth > sx * 51.0f && scaledWidth < sx * 51.0f * 2.2f)
            size = sx * 51.0f / width * initial;
        KyScreenFontBounds placed;
        // Measured again because the top edge depends on the final size.
        if (fonts->GetTextWidth(0, m_keyText.CStr(), size, size, false, placed))
        {
            // The highest place the top of the text may reach. At scale 1 this is -16.75 - 4 =
            // -20.75, so a text whose top is at -24 is moved down by 3.25.
            const float line = -(sy * 33.5f) * 0.5f - sy * 4.0f;
            if (placed.m_top < line)
                position.y += line - placed.m_top;
        }
    }
    const bool softness = context->PushTextSoftness(0.5f);
    // The first size may have gone below 0.3 to fit the width; the second is never less than 0.3.
    fonts->DrawFontTextUtf8(renderer, context, position.x, position.y, size, std::max(size, 0.3f), 0, 0x00000099u,
                            m_keyText.CStr(), 2);
    if (softness)
        context->PopTextSoftness();
}

void KyButtonHelp::SetHoldProgress(bool visible, float fraction)
{
    KyMovieClipObject* glyph = m_glyph.Get();
    if (glyph == nullptr)
        return;
    KyMovieClipRef hold = glyph->GetChildByName("hold");
    hold.SetVisible(visible);
    // Maps a fraction from 0 to 1 onto frames 1 to the last, dropping the remainder. With 31
    // frames, 0.5 gives 30 * 0.5 + 1 = 16. Values outside 0 to 1 are not clamped here, so callers
    // keep to that range.
    hold.GotoFrame(uint16_t(float(hold.GetTotalFrames() - 1) * fraction + 1.0f), true);
}

// The first call switches the glyph to embedded drawing. Later calls only change the path, which
// takes effect when ResolvePlaceholder next runs.
void KyButtonHelp::SetPlaceholderPath(const char* path)
{
    m_placeholderPath = path != nullptr ? path : "";
    if (!m_embedded)
    {
        m_embedded = true;
        // Hidden as a child, because from now on DrawEmbeddedClip draws the clip at the
        // placeholder's place.
        if (KyMovieClipObject* glyph = m_glyph.Get())
            glyph->SetVisible(false);
    }
}

void KyButtonHelp::ResolvePlaceholder()
{
    if (!m_embedded)
        return;
    m_placeholder = m_placeholderRoot.FindByPath(m_placeholderPath.CStr());
    // The delegate moves with the placeholder (a menu that rebuilds its clip
    // gets a new one); SetTarget does nothing for the clip it already has.
    if (m_placeholder.IsValid())
        m_delegate.SetTarget(m_placeholder.GetClip());
}

bool KyButtonHelp::GetBounds(KyBounds2D& out)
{
    KyMovieClipObject* glyph = m_glyph.Get();
    if (glyph == nullptr)
        return false;
    // The clip's transform is brought up to date first, so that the bounds match its present
    // place.
    if (!m_embedded)
    {
        glyph->UpdateTransform();
        return KyMenuUtils::GetClipWorldBounds(KyMovieClipRef(glyph->GetClip(), glyph), out);
    }
    // An embedded glyph reports the bounds of its placeholder, not of its own hidden clip. The
    // placeholder is looked up again here, so the answer does not depend on a tick having run
    // since the path was set.
    ResolvePlaceholder();
    return m_placeholder.IsValid() && KyMenuUtils::GetClipWorldBounds(m_placeholder, out);
}
