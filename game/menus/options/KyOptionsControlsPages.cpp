/*
 * Builds and drives two options pages that edit the same control table inside the user's
 * preferences record. The controller page draws the pad with an action beside each button; its
 * widgets write one field each, apply the record to the user, and redraw the mapping where needed,
 * while Tick follows whichever pad is connected. The key bindings page gives its rows a callback
 * that finds the table, and runs one capture at a time: while m_capturing is set, navigation, taps
 * and back are swallowed, and OnCaptureFinished ends that state. Its edits are applied to the user
 * when the page is left through OnBack.
 */
#include "game/menus/options/KyOptionsControlsPages.h"

#include <cstring>

#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/KyRumbleManager.h"
#include "engine/input/steam/PlatformSteamControllerInputDevice.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/options/KyKeyBindingMenuItem.h"
#include "game/menus/options/KyOptions_local.h"
#include "game/menus/options/KyOptionsWidgets.h"
#include "game/profile/KyGameUserProfileUtils.h"

namespace
{
// The picture's anchors of the eight button labels, in the page's label order.
struct ButtonAnchor
{
    const char* m_clip;
    int32_t m_alignment;
};
// Indexed by the ButtonLabel enum, as are m_labels and each row of kLayoutLabels, so a change of
// order in one needs the same change in the others.
const ButtonAnchor kButtonAnchors[KyOptionsControllerSettingsMenu::kLabelCount] = {
    {"a_button", 1},     {"b_button", 1},      {"x_button", 1},    {"y_button", 1},
    {"left_trigger", 0}, {"right_trigger", 1}, {"left_bumper", 1}, {"right_bumper", 1},
};
// The action written beside each button, per pad layout (A, B, X, Y, LT, RT, LB, RB).
const char* const kLayoutLabels[2][KyOptionsControllerSettingsMenu::kLabelCount] = {
    {"ksiBindingJump", "ksiBindingDodge", "ksiBindingShoot", "ksiBindingInteract", "ksiBindingDodge",
     "ksiBindingUseMutation", "ksiBindingAutoShoot", "ksiBindingReloadGun"},
    {"ksiBindingAutoShoot", "ksiBindingDodge", "ksiBindingReloadGun", "ksiBindingInteract", "ksiBindingDodge",
     "ksiBindingUseMutation", "ksiBindingJump", "ksiBindingShoot"},
};
// The children of the picture's "lines" clip that UpdateMapping switches. The two analog lines are
// listed so that they are explicitly hidden; the labels cover only buttons, triggers and bumpers.
const char* const kMappingLines[] = {"left_bumper_line",  "right_bumper_line", "left_trigger_line",
                                     "right_trigger_line", "left_analog_line",  "right_analog_line"};
constexpr float kPictureSpacing = 16.0f;
constexpr float kPictureScale = 0.75f;
constexpr float kButtonLabelScale = 0.8f;
constexpr float kButtonLabelWidth = 370.0f;
constexpr float kTriggerLabelWidth = 400.0f;
// The left bumper's label starts left of the pad and ends short of its leader
// line: a longer translation is scaled down to stay clear of it.
constexpr float kLeftBumperLabelWidth = 180.0f;

// Tests the type of the device's data, not whether the device is connected. A null user fails the
// loop condition at once and gives false.
bool UserHasSteamInputDevice(const KyGameUserBase* user)
{
    for (int32_t i = 0; user != nullptr && i < user->GetNumInputDevices(); ++i)
    {
        const KyInputDevice* device = user->GetInputDevice(i);
        if (device != nullptr && device->GetData() != nullptr &&
            KyDynamicCast<KySteamControllerInputDeviceData>(device->GetData()) != nullptr)
            return true;
    }
    return false;
}

// A manager handed in through the services wins over the global one. The result can still be null,
// so callers check it.
KyMenuManager* ControlsMenusOf(const KyOptionsServices& services)
{
    return services.m_menus != nullptr ? services.m_menus : KyMenuManager::PeekInstance();
}
}  // namespace

// --- controller page ------------------------------------------------------------

KyOptionsControllerSettingsMenu::KyOptionsControllerSettingsMenu(KyGameUserManagerBase* users,
                                                                 IKyMenuSessionLink* link,
                                                                 const KyOptionsServices& services)
    : KyOptionsMenuBase(users, link, services)
{
    const KyEngine* engine = KyEngine::GetInstance();
    // A missing engine or a view width of zero falls back to the page's nominal width, so the
    // centring below still gets a usable number.
    const float viewWidth = engine != nullptr && engine->GetGameViewWidth() > 0 ? float(engine->GetGameViewWidth())
                                                                                 : kViewWidth;
    m_picture = new KyOptionsControllerSettingsMenuDefs::FixedHeightMenuItemImage(kPictureClip, kPictureHeight, kPictureWidth);
    if (KyMovieClipObject* clip = m_picture->GetClip())
        clip->GotoAndStopLabel("xbox", false);
    // Must name the frame the clip was just sent to: Tick compares against it and moves the clip
    // only when the label differs. It must also be non-null before the first Tick, which passes it
    // to strcmp.
    m_currentPictureLabel = "xbox";
    m_picture->SetScale(kPictureScale, kPictureScale);
    m_picture->SetItemFlag(KyMenuItem::kItemFocusable, false);
    m_picture->SetItemFlag(KyMenuItem::kItemPointerSelectable, false);
    // The wider gap is wanted for the picture alone. The list's own gap is put back before the
    // next widget is added, or the remaining rows would be spaced by it too.
    const float gap = m_list->m_gapY;
    m_list->m_gapY = kPictureSpacing;
    m_list->AddItem(m_picture);
    m_list->m_gapY = gap;
    // The list is offset from the page's middle; the picture sits on the view's.
    m_picture->SetPosition(viewWidth * 0.5f - kListX, m_picture->GetPosition().y);

    // The options are added in the order of m_padLayout's values: index 0 is the default layout
    // and index 1 the alternate one. OnLayoutChanged stores the index as it comes, so a reordering
    // here would change what saved records mean.
    m_layout = AddList("ksiControllerMapping", "controller");
    m_layout->AddOption(KyHash::Compute("ksiControllerMappingDefault"));
    m_layout->AddOption(KyHash::Compute("ksiControllerMappingAlternate1"));
    m_layout->GetValueChangedListeners().Add(&OnLayoutChanged, this);

    // The platform's own binding panel shares the layout list's place: only
    // one of the two is shown.
    m_platformSettings = new KyOptionsButtonMenuItem();
    m_platformSettings->SetPressTimes(0.0f, 0.0f);
    if (KyMenuItemLabel* label = m_platformSettings->GetLabel())
        label->SetTextId(KyHash::Compute("ksiControllerSettings"));
    m_platformSettings->SetIcon("default");
    m_platformSettings->GetAcceptedListeners().Add(&OnPlatformSettingsSelected, this);
    // Added as a child and placed by hand on the layout list's spot, not through AddButton like
    // the rows below. The position is copied once, so the layout list must already exist and stand
    // in its place.
    m_list->AddChild(m_platformSettings, 0);
    m_platformSettings->SetPosition(m_layout->GetPosition().x, m_layout->GetPosition().y);
    m_platformSettings->SetVisible(false);
    m_platformSettings->SetEnabled(false);

    // Needs m_picture, which becomes the labels' parent, and must come before UpdateMapping, which
    // writes their texts.
    for (int32_t i = 0; i < kLabelCount; ++i)
        AddButtonLabel(i, kButtonAnchors[i].m_clip, kButtonAnchors[i].m_alignment);
    UpdateMapping();

    m_vibration = AddToggle("ksiVibration", "controller");
    m_vibration->GetAcceptedListeners().Add(&OnVibrationToggled, this);
    m_autoShoot = AddToggle("ksiAllowAutoShoot", "controller");
    m_autoShoot->GetAcceptedListeners().Add(&OnAllowAutoShootToggled, this);
    m_keyBindings = AddButton("ksiKeyboardBindings", "controller");
    m_keyBindings->GetAcceptedListeners().Add(&OnKeyBindingsSelected, this);
    m_factory = AddButton("ksiLoadFromFactoryDefault", "controller");
    m_factory->GetAcceptedListeners().Add(&OnLoadFactoryDefaults, this);
    SetBackgroundFrame(7);
}

// Creates the label without a text or a position: UpdateMapping supplies the first and PlaceLabels
// the second. Without a picture clip nothing is created and the m_labels entry stays null, which
// is why the other methods test each entry.
void KyOptionsControllerSettingsMenu::AddButtonLabel(int32_t label, const char* clipName, int32_t alignment)
{
    if (m_picture->GetClip() == nullptr)
        return;
    auto* text = new KyMenuItemLabel(0);
    text->SetAlignment(alignment);
    text->SetScale(kButtonLabelScale, kButtonLabelScale);
    // The left trigger gets 400, the left bumper only 180, and the other six labels 370.
    text->SetMaxWidth(label == kLabelLeftTrigger   ? kTriggerLabelWidth
                      : label == kLabelLeftBumper ? kLeftBumperLabelWidth
                                                  : kButtonLabelWidth);
    m_picture->AddChild(text, 0);
    m_labels[label] = text;
    (void)clipName;
}

// Copies the anchors' coordinates straight onto the labels, which works because the labels are
// children of the picture. It runs on each Tick, since another frame of the clip may hold its
// anchors elsewhere. A label whose anchor is absent from the current frame keeps its last
// position.
void KyOptionsControllerSettingsMenu::PlaceLabels()
{
    KyMovieClipObject* clip = m_picture->GetClip();
    for (int32_t i = 0; clip != nullptr && i < kLabelCount; ++i)
    {
        const KyMovieClipRef anchor = clip->GetChildByName(kButtonAnchors[i].m_clip);
        if (m_labels[i] != nullptr && anchor.IsValid())
            m_labels[i]->SetPosition(anchor.GetX(), anchor.GetY());
    }
}

void KyOptionsControllerSettingsMenu::SetLineVisible(const char* name, bool visible)
{
    if (KyMovieClipObject* clip = m_picture->GetClip())
        clip->GetChildByName("lines").GetChild(name).SetVisible(visible);
}

// Points into the preferences record itself, so a write through it edits the record in place. Null
// when there is no record, and then the change handlers return without touching anything.
KyControlBindingTable* KyOptionsControllerSettingsMenu::GetEditedControls() const
{
    KyGamePreferences* own = GetUserPreferences();
    return own != nullptr ? &own->m_controls : nullptr;
}

// Gives null both for an index outside 0 to 7 and for a label that was not created.
const char* KyOptionsControllerSettingsMenu::GetButtonLabelText(int32_t label) const
{
    return label >= 0 && label < kLabelCount && m_labels[label] != nullptr ? m_labels[label]->GetText() : nullptr;
}

const char* KyOptionsControllerSettingsMenu::GetPictureLabel() const { return m_currentPictureLabel; }

// Hands the whole record to the user, not just the changed field. Handlers must therefore write
// the table first and call this afterwards.
void KyOptionsControllerSettingsMenu::Apply()
{
    KyGameUserBase* user = GetControllingGameUser();
    if (user != nullptr)
        KyGameUserProfileUtils::ApplyControlPreferences(user, GetUserPreferences());
}

// The widgets are loaded from the record before the base class enters the page, so old values from
// an earlier visit are replaced first.
void KyOptionsControllerSettingsMenu::OnEnter(const char* previousState)
{
    RefreshWidgets();
    KyOptionsMenuBase::OnEnter(previousState);
    SetTitle("ksiControllerSettings");
}

void KyOptionsControllerSettingsMenu::RefreshWidgets()
{
    const KyControlBindingTable* controls = GetEditedControls();
    // Without a record the toggles and the layout list keep their values; only the picture is
    // refreshed, using the default layout.
    if (controls == nullptr)
    {
        UpdateMapping();
        return;
    }
    m_vibration->SetValue(controls->m_rumble != 0);
    m_autoShoot->SetValue(controls->m_allowAutoShoot != 0);
    // Any stored layout other than 1 selects the first option, so the list is not given an index
    // it lacks.
    m_layout->SetSelectedIndex(controls->m_padLayout == 1 ? 1 : 0);
    UpdateMapping();
}

// Writes the label texts and line visibility from the user's devices and the stored layout. It
// knows nothing of the pad model: the bumper changes for single Joy-Con pads are laid over its
// result by Tick, so a call from elsewhere is corrected on the next Tick.
void KyOptionsControllerSettingsMenu::UpdateMapping()
{
    // With a Steam device the bindings are not described by m_padLayout, so no layout row is used:
    // all labels get the same text and the lines are hidden.
    if (UserHasSteamInputDevice(GetControllingGameUser()))
    {
        if (KyMovieClipObject* clip = m_picture->GetClip())
            clip->GetChildByName("lines").SetVisible(false);
        for (KyMenuItemLabel* label : m_labels)
            if (label != nullptr)
                label->SetTextId(KyHash::Compute("ksiInvalid"));
        for (const char* line : kMappingLines)
            SetLineVisible(line, false);
        return;
    }
    // Undoes the hiding done by the Steam branch. The individual lines are switched back on
    // further down.
    if (KyMovieClipObject* clip = m_picture->GetClip())
        clip->GetChildByName("lines").SetVisible(true);
    const KyControlBindingTable* controls = GetEditedControls();
    // With no record, the layout of a freshly constructed table is used, so the picture shows what
    // a new user would have.
    const int32_t layout = controls != nullptr ? controls->m_padLayout : KyControlBindingTable().m_padLayout;
    // kLayoutLabels has only two rows. Any other stored number leaves the current texts alone
    // instead of reading past the table.
    if (layout != 0 && layout != 1)
        return;
    // For example, layout 0 writes ksiBindingJump beside A, while layout 1 writes
    // ksiBindingAutoShoot there and moves ksiBindingJump to the left bumper.
    for (int32_t i = 0; i < kLabelCount; ++i)
        if (m_labels[i] != nullptr)
            m_labels[i]->SetTextId(KyHash::Compute(kLayoutLabels[layout][i]));
    // "left_bumper_line" does not contain "analog", so it is shown; "left_analog_line" does, so it
    // is hidden.
    for (const char* line : kMappingLines)
        SetLineVisible(line, std::strstr(line, "analog") == nullptr);
    // No label of the page stands at the side line's end: a line that names
    // nothing is not shown.
    SetLineVisible("left_side_line", false);
}

// Only the Nx labels are checked against the picture, and they fall back to "generic" when the
// clip is null or has no such frame. The results are all string literals, so m_currentPictureLabel
// can keep the pointer without copying.
const char* KyOptionsControllerSettingsMenu::PictureLabelForPad(int32_t padModel, const KyMovieClipObject* picture)
{
    const auto orGeneric = [picture](const char* label) {
        return picture != nullptr && picture->HasFrameLabel(label) ? label : "generic";
    };
    switch (padModel)
    {
    case kControllerTypeXbox360: return "xbox360";
    case kControllerTypeXboxOne: return "xbox";
    case kControllerTypeXboxSeries: return "xboxonex";
    case kControllerTypePS3:
    case kControllerTypePS4: return "ps4";
    case kControllerTypePS5: return "ps5";
    case kControllerTypeSteam: return "steam";
    case kControllerTypeNxHandheld: return orGeneric("switchhandheld");
    case kControllerTypeNxFull: return orGeneric("switchpro");
    case kControllerTypeNxJoyDual: return orGeneric("joycons");
    case kControllerTypeNxJoyLeft: return orGeneric("minus");
    case kControllerTypeNxJoyRight: return orGeneric("plus");
    default: return "generic";
    }
}

void KyOptionsControllerSettingsMenu::Tick(float dt)
{
    KyOptionsMenuBase::Tick(dt);
    KyGameUserBase* user = GetControllingGameUser();
    KyMovieClipObject* clip = m_picture->GetClip();
    // Stays invalid when no connected pad is found. The picture then keeps the last pad's frame
    // and texts instead of jumping to "generic".
    int32_t padModel = kControllerTypeInvalid;
    for (int32_t i = 0; user != nullptr && i < user->GetNumInputDevices(); ++i)
    {
        const KyInputDevice* device = user->GetInputDevice(i);
        // The first connected pad in device order decides the picture; later ones are not looked
        // at.
        if (device != nullptr && device->GetData() != nullptr &&
            device->GetData()->GetInputType() == kInputTypePad && device->IsConnected())
        {
            padModel = device->GetControllerType();
            break;
        }
    }
    if (padModel != kControllerTypeInvalid)
    {
        const char* label = PictureLabelForPad(padModel, clip);
        // Compared by content, so the clip is moved and the texts rewritten only when the picture
        // really changes. Two models with one label, such as PS3 and PS4, cause no change between
        // them.
        if (std::strcmp(label, m_currentPictureLabel) != 0)
        {
            m_currentPictureLabel = label;
            if (clip != nullptr)
                clip->GotoAndStopLabel(label, false);
            UpdateMapping();
        }
        const bool minus = std::strcmp(m_currentPictureLabel, "minus") == 0;
        // Set on every Tick with a pad, in both directions, so the bumper labels return to
        // alignment 1 once the "minus" picture is gone.
        for (const int32_t bumper : {int32_t(kLabelLeftBumper), int32_t(kLabelRightBumper)})
            if (m_labels[bumper] != nullptr)
                m_labels[bumper]->SetAlignment(minus ? 0 : 1);
        // Repeated on each Tick because UpdateMapping, run just above or by a layout change,
        // writes the bumper actions and shows the trigger line again.
        if (padModel == kControllerTypeNxJoyLeft || padModel == kControllerTypeNxJoyRight)
        {
            for (const int32_t bumper : {int32_t(kLabelLeftBumper), int32_t(kLabelRightBumper)})
                if (m_labels[bumper] != nullptr)
                    m_labels[bumper]->SetTextId(KyHash::Compute("ksiInvalid"));
            SetLineVisible("left_trigger_line", false);
            SetLineVisible("left_side_line", false);
        }
    }
    // Must follow the frame change above, so that the anchors are read from the frame now shown.
    PlaceLabels();

    const int32_t controlling = GetControllingUser();
    const bool steam = UserHasSteamInputDevice(user);
    // Testing the visibility as well makes the swap happen once per change. When a Steam device
    // appears the layout list is still visible, so this branch runs; on the next Tick the list is
    // hidden and neither branch is taken.
    if (steam && m_layout->IsVisible())
    {
        m_layout->SetVisible(false);
        m_layout->SetEnabled(false);
        m_platformSettings->SetVisible(true);
        m_platformSettings->SetEnabled(true);
        // The focus moves to the replacement, so the user is not left on an item that has just
        // been hidden and disabled.
        if (controlling >= 0 && m_layout->IsFocusedBy(controlling))
            m_list->FocusItem(m_platformSettings, controlling);
        UpdateMapping();
    }
    else if (!steam && m_platformSettings->IsVisible())
    {
        m_layout->SetVisible(true);
        m_layout->SetEnabled(true);
        m_platformSettings->SetVisible(false);
        m_platformSettings->SetEnabled(false);
        if (controlling >= 0 && m_platformSettings->IsFocusedBy(controlling))
            m_list->FocusItem(m_layout, controlling);
        // The Steam branch of UpdateMapping had replaced the texts and hidden the lines; this call
        // brings the layout's actions back.
        UpdateMapping();
    }
}

void KyOptionsControllerSettingsMenu::OnLayoutChanged(void* self, int32_t index)
{
    auto* page = static_cast<KyOptionsControllerSettingsMenu*>(self);
    KyControlBindingTable* controls = page->GetEditedControls();
    if (controls == nullptr)
        return;
    controls->m_padLayout = index;
    page->Apply();
    page->UpdateMapping();
}

void KyOptionsControllerSettingsMenu::OnVibrationToggled(void* self, int32_t user)
{
    auto* page = static_cast<KyOptionsControllerSettingsMenu*>(self);
    KyControlBindingTable* controls = page->GetEditedControls();
    if (controls == nullptr)
        return;
    // The setting is stored and applied before the sample effect is played, so the rumble is
    // requested with vibration already switched on.
    controls->m_rumble = page->m_vibration->GetValue() ? 1 : 0;
    page->Apply();
    // The effect plays only when vibration was turned on, as a confirmation the user can feel. The
    // test for a negative user matters because the cast would turn -1 into 4294967295.
    if (controls->m_rumble != 0 && user >= 0)
        if (KyRumbleManager* rumble = KyRumbleManager::PeekInstance())
            rumble->PlayEffectForUser(uint32_t(user), "options_toggle");
}

void KyOptionsControllerSettingsMenu::OnAllowAutoShootToggled(void* self, int32_t)
{
    auto* page = static_cast<KyOptionsControllerSettingsMenu*>(self);
    KyControlBindingTable* controls = page->GetEditedControls();
    if (controls == nullptr)
        return;
    controls->m_allowAutoShoot = page->m_autoShoot->GetValue() ? 1 : 0;
    page->Apply();
}

void KyOptionsControllerSettingsMenu::OnKeyBindingsSelected(void* self, int32_t)
{
    auto* page = static_cast<KyOptionsControllerSettingsMenu*>(self);
    if (KyMenuManager* menus = ControlsMenusOf(page->m_services))
        menus->PushMenu("KeyBindindsMenu");
}

void KyOptionsControllerSettingsMenu::OnLoadFactoryDefaults(void* self, int32_t)
{
    auto* page = static_cast<KyOptionsControllerSettingsMenu*>(self);
    // Replaces the entire table, key binding rows included, along with layout, vibration and
    // automatic shooting. The widgets are then reloaded from the record, since they would
    // otherwise show the old values.
    if (KyControlBindingTable* controls = page->GetEditedControls())
    {
        *controls = KyGamePreferences().m_controls;
        page->Apply();
    }
    page->RefreshWidgets();
}

void KyOptionsControllerSettingsMenu::OnPlatformSettingsSelected(void* self, int32_t user)
{
    auto* page = static_cast<KyOptionsControllerSettingsMenu*>(self);
    // Uses the user who pressed the button, which comes with the event, not the page's controlling
    // user.
    const KyGameUserBase* game = page->m_services.m_users != nullptr && user >= 0
                                     ? page->m_services.m_users->GetActiveGameUser(user)
                                     : nullptr;
    for (int32_t i = 0; game != nullptr && i < game->GetNumInputDevices(); ++i)
        if (auto* steam = KyDynamicCast<PlatformSteamControllerInputDevice>(game->GetInputDevice(i)))
            if (steam->GetControllerHandle() != 0)
                steam->ShowBindingPanel();
}

// --- key bindings page ----------------------------------------------------------

const KyOptionsKeyBindingsMenu::Binding KyOptionsKeyBindingsMenu::kBindings[kRowCount] = {
    {"ksiBindingMoveUp", "MoveUp"},       {"ksiBindingMoveDown", "MoveDown"},
    {"ksiBindingMoveLeft", "MoveLeft"},   {"ksiBindingMoveRight", "MoveRight"},
    {"ksiBindingJump", "Jump"},           {"ksiBindingShoot", "Shoot"},
    {"ksiBindingAutoShoot", "AutoShoot"}, {"ksiBindingUseMutation", "Grenade"},
    {"ksiBindingDodge", "Dodge"},         {"ksiBindingReloadGun", "ReloadGun"},
    {"ksiBindingInteract", "Interact"},   {"ksiBindingTextChat", "MenuTextChat"},
    {"ksiBindingPushToTalk", "MenuPushToTalk"},
};

// Creates one row per kBindings entry, so m_rows has no null entries afterwards and the loops over
// it need no test. The label key and the action name are hashed separately because they may
// differ: "ksiBindingUseMutation" edits the action "Grenade".
KyOptionsKeyBindingsMenu::KyOptionsKeyBindingsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                                                   const KyOptionsServices& services)
    : KyOptionsMenuBase(users, link, services)
{
    const int32_t group = int32_t(KyHash::Compute("ksiControllerSettings"));
    for (int32_t i = 0; i < kRowCount; ++i)
    {
        auto* row = new KyKeyBindingMenuItem(KyHash::Compute(kBindings[i].m_labelKey),
                                             KyHash::Compute(kBindings[i].m_action));
        row->SetExtraValue(group);
        // The row gets a function and not a table pointer, so each lookup goes through
        // GetUserPreferences and finds the record that is current at that moment.
        row->SetTableSource(&TableOf, this);
        m_list->AddItem(row);
        RegisterTooltip(row, kBindings[i].m_labelKey);
        m_rows[i] = row;
    }
    m_factory = AddButton("ksiLoadFactoryDefaultBindings", "controller");
    m_factory->GetAcceptedListeners().Add(&OnLoadFactoryDefaults, this);
    m_backHelp->SetScale(0.75f, 0.75f);
    // The shift is relative to the present position, so it belongs in the constructor: repeating
    // it on each entry would push the item 50 further every time.
    m_backHelp->SetPosition(m_backHelp->GetPosition().x + 50.0f, m_backHelp->GetPosition().y);
    m_backHelp->SetDepth(1001);
    SetBackgroundFrame(7);
}

KyControlBindingTable* KyOptionsKeyBindingsMenu::TableOf(void* self)
{
    return static_cast<KyOptionsKeyBindingsMenu*>(self)->GetEditedBindings();
}

KyControlBindingTable* KyOptionsKeyBindingsMenu::GetEditedBindings() const
{
    KyGamePreferences* own = GetUserPreferences();
    return own != nullptr ? &own->m_controls : nullptr;
}

void KyOptionsKeyBindingsMenu::RefreshRows()
{
    for (KyKeyBindingMenuItem* row : m_rows)
        row->RefreshColumns();
}

void KyOptionsKeyBindingsMenu::OnEnter(const char* previousState)
{
    RefreshRows();
    KyOptionsMenuBase::OnEnter(previousState);
    SetTitle("ksiKeyboardBindings");
    UpdateScrollBounds();
}

// Besides blocking input, the root's enabled state acts as a flag: OnGestureTapLeft reads a
// disabled root with no capture running as a click left over from the capture.
void KyOptionsKeyBindingsMenu::SetListInputEnabled(bool enabled)
{
    m_root->SetEnabled(enabled);
    m_list->SetEnabled(enabled);
}

// Marks the row as the one being captured and asks it to report back. Both halves are undone
// together in OnCaptureFinished.
void KyOptionsKeyBindingsMenu::Adopt(KyKeyBindingMenuItem* row)
{
    m_capturing = row;
    row->SetBindingChanged(&OnCaptureFinished, this);
}

void KyOptionsKeyBindingsMenu::PlaySound(int32_t sound, int32_t user)
{
    // Menu sounds are muted during a capture. OnCaptureFinished runs while m_capturing is still
    // set, so it plays its own sound through KyMenuUtils instead.
    if (m_capturing == nullptr)
        KyOptionsMenuBase::PlaySound(sound, user);
}

bool KyOptionsKeyBindingsMenu::OnAcceptSelection(int32_t user)
{
    if (m_capturing != nullptr)
        return true;
    auto* row = KyDynamicCast<KyKeyBindingMenuItem>(m_list->GetFocusedItem(user));
    if (row == nullptr)
        return KyOptionsMenuBase::OnAcceptSelection(user);
    // Adopted before the capture begins, so the callback and m_capturing are in place however
    // early the row reports.
    Adopt(row);
    row->BeginCapture(user);
    return true;
}

// The order of the tests matters. A running capture swallows the tap, then a leftover click only
// re-enables the list, and only after that do the back item and the rows get their turn. Otherwise
// the click that ended one capture could start the next.
bool KyOptionsKeyBindingsMenu::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    if (m_capturing != nullptr)
        return true;
    if (!m_root->IsEnabled())
    {
        // The click that ended a capture on mouse button 0 lands here.
        SetListInputEnabled(true);
        return true;
    }
    if (m_backHelp->OnGestureTapLeft(user, event))
        return true;
    if (!m_root->OnGestureTapLeft(user, event))
        return false;
    auto* row = KyDynamicCast<KyKeyBindingMenuItem>(m_list->GetFocusedItem(user));
    if (row == nullptr)
        return false;
    // Here the row has already started capturing from the tap itself, unlike in OnAcceptSelection,
    // so it is only adopted. The list is disabled so that pointer input cannot reach other rows
    // meanwhile.
    if (row->IsCapturing())
    {
        Adopt(row);
        SetListInputEnabled(false);
    }
    return true;
}

bool KyOptionsKeyBindingsMenu::OnGestureTap2(int32_t, const KyInputEvent&) { return true; }

bool KyOptionsKeyBindingsMenu::OnGestureMove(int32_t user, const KyInputEvent& event)
{
    if (m_capturing != nullptr)
        return true;
    return KyOptionsMenuBase::OnGestureMove(user, event);
}

// Ends the capture for both outcomes. If a key held by Dodge is captured for Jump, the loop makes
// the Dodge row let it go; an empty binding means nothing was taken, so the other rows are left as
// they are.
void KyOptionsKeyBindingsMenu::OnCaptureFinished(void* self, const KyControlBindingSlot& binding, int32_t flag)
{
    auto* page = static_cast<KyOptionsKeyBindingsMenu*>(self);
    KyKeyBindingMenuItem* capturing = page->m_capturing;
    if (capturing == nullptr)
        return;
    if (binding.m_kind != KyControlBindingSlot::kKindEmpty)
    {
        // An input stands in one column of the page: every other column that
        // held it lets it go (the capturing column spared).
        for (KyKeyBindingMenuItem* row : page->m_rows)
            row->ClearMatchingBinding(binding);
        KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundSelect);
    }
    else
    {
        KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundBack);
    }
    // The callback is detached before the row is forgotten, so later changes in this row do not
    // report to the page until it is adopted again.
    capturing->SetBindingChanged(nullptr, nullptr);
    page->m_capturing = nullptr;
    // With a nonzero flag the list stays as it is, and the tap handler re-enables it when the
    // click arrives.
    if (flag == 0)
        page->SetListInputEnabled(true);
}

bool KyOptionsKeyBindingsMenu::OnBack(int32_t user)
{
    // Back is swallowed during a capture, so the page cannot close while a row is still waiting
    // for input.
    if (m_capturing != nullptr)
        return true;
    const bool handled = KyOptionsMenuBase::OnBack(user);
    KyGameUserBase* game = m_services.m_users != nullptr && user >= 0 ? m_services.m_users->GetActiveGameUser(user)
                                                                       : nullptr;
    if (game != nullptr)
        KyGameUserProfileUtils::ApplyControlPreferences(game, GetUserPreferences());
    return handled;
}

bool KyOptionsKeyBindingsMenu::OnDelete(int32_t user)
{
    auto* row = KyDynamicCast<KyKeyBindingMenuItem>(m_list->GetFocusedItem(user));
    return row != nullptr && row->OnDelete(user);
}

// Keeps the selected column when moving between rows: from the second column of Jump, moving down
// to Shoot selects column 1 there. Coming from an item that is not a key row, column 0 is used.
bool KyOptionsKeyBindingsMenu::OnNavigate(int32_t user, int32_t direction)
{
    if (m_capturing != nullptr)
        return true;
    auto* before = KyDynamicCast<KyKeyBindingMenuItem>(m_list->GetFocusedItem(user));
    const int32_t column = before != nullptr ? before->GetSelectedColumn() : 0;
    const bool handled = KyOptionsMenuBase::OnNavigate(user, direction);
    auto* after = KyDynamicCast<KyKeyBindingMenuItem>(m_list->GetFocusedItem(user));
    // If the focus stayed on the same row, the press may have changed its column, and selecting
    // the remembered one would undo that.
    if (after != nullptr && after != before)
        after->SelectColumn(column);
    return handled;
}

bool KyOptionsKeyBindingsMenu::OnScroll(int32_t user, float amount)
{
    return m_capturing != nullptr ? true : KyOptionsMenuBase::OnScroll(user, amount);
}

// Restores only the binding rows; layout, vibration and automatic shooting keep their values,
// unlike the factory reset of the controller page. The user's devices get the result when OnBack
// applies the record.
void KyOptionsKeyBindingsMenu::OnLoadFactoryDefaults(void* self, int32_t)
{
    auto* page = static_cast<KyOptionsKeyBindingsMenu*>(self);
    KyControlBindingTable* target = page->GetEditedBindings();
    if (target == nullptr)
        return;
    const KyGamePreferences factory;
    target->m_rowCount = factory.m_controls.m_rowCount;
    // All kMaxRows entries are copied, not just the first m_rowCount, so no old binding stays
    // behind the new count.
    for (uint32_t i = 0; i < KyControlBindingTable::kMaxRows; ++i)
        target->m_rows[i] = factory.m_controls.m_rows[i];
    page->RefreshRows();
}
