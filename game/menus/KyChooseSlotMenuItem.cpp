/*
 * Runs a save-slot picker: a list of slot rows, a delete question, a rename text box and four
 * button prompts, driven by a small state machine that receives the menu input. Start marks the
 * slots for loading; from then on Tick runs the current state, PumpRequests turns wanted statuses
 * into requests to the profile manager, and the callbacks OnLoaded, OnDeleted and OnSaved move the
 * statuses on. The statuses in m_slots are the shared state: the delete and rename states write
 * wishes there and do not call the manager themselves. The outcome is read through GetStateCode
 * and GetSelectedSlot, and Stop has to come before the item is destroyed.
 */
#include "game/menus/KyChooseSlotMenuItem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyLocalizedText.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/render/KyColorTransform.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/core/KyHash.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include "engine/ui/KyMenuItemListBox.h"
#include "engine/ui/KyMenuItemListBoxItem.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/data/KyDesignGunLookup.h"
#include "game/menus/KyChooseSlotPromptMenuItem.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyTextInputMenu.h"
#include "game/menus/guide/KyGuidePreviewSlot.h"
#include "game/pickups/KyPlayerSetupEquipmentPreviewMenuItem.h"
#include "game/profile/KyInventoryItem.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "game/profile/KyGameUserProfileManager.h"
#include "game/profile/KyProfileLabelText.h"

KY_DEFINE_TYPE_RECORD(KySaveSlotMenuItem, KyMenuItem::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyChooseSlotMenuItem, KyMenuItem::GetStaticType())

namespace
{
constexpr const char* kSaveSlotClip = "ui.saveslot";
// Where the profile's alien head stands on the row.
constexpr const char* kSaveSlotHeadPlace = "headpreview";
// Both arrays are indexed together with m_texts, so an entry added, dropped or moved in one must
// be matched in the other and in the Text enum that callers of ShowText use. The scales are read
// again in Tick when the texts are restyled.
constexpr const char* kSaveSlotTextAnchors[] = {"number", "level", "txt0", "txt1"};
constexpr float kSaveSlotTextScales[] = {0.8f, 0.7f, 0.6f, 0.5f};
// The label's place: a marquee of this size centred on "username".
constexpr const char* kSaveSlotLabelAnchor = "username";
constexpr float kSaveSlotLabelWidth = 150.0f;
constexpr float kSaveSlotLabelHeight = 24.0f;
constexpr float kSaveSlotLabelScale = 0.7f;
constexpr int32_t kSaveSlotLabelDepth = 100;
// The equipped gun's icon, one frame per gun display frame.
constexpr const char* kSaveSlotGunIcon = "itempreview1";
constexpr uint32_t kSaveSlotOutline = 0x202020FFu;
constexpr const char* kChooseSlotHeaderClip = "ui.playersetup";
constexpr const char* kChooseSlotHeaderLabel = "saves";
// The delete prompt's lines (localisation keys).
constexpr const char* kChooseSlotDeleteLines[] = {"ksiConfirmDeleteProgress1", "ksiConfirmDeleteProgress2",
                                                  "ksiConfirmDeleteProgress3", "ksiConfirmDeleteProgress4"};
// The delete prompt's glyph labels: string ids 2 "ksiYes" and 3 "ksiNo".
constexpr int32_t kChooseSlotYesId = 2;
constexpr int32_t kChooseSlotNoId = 3;
// A play time this long or longer shows as the largest the row can show.
constexpr uint64_t kChooseSlotPlayTimeCap = 3599999u;
constexpr float kChooseSlotHelpScale = 0.65f;
constexpr float kChooseSlotHelpHeight = 20.0f;
constexpr float kChooseSlotNameWidth = 240.0f;
constexpr float kChooseSlotNameHeight = 24.0f;
constexpr float kChooseSlotListTopMargin = 20.0f;
constexpr float kChooseSlotListBottomMargin = 32.0f;
// The prompt strip's places of the four prompts, in HelpIndex order.
constexpr const char* kChooseSlotHelpAnchors[] = {"saveprompts.help0", "saveprompts.help1", "saveprompts.help2",
                                                  "saveprompts.help3"};

// A list row holding one save-slot row; it passes the list's highlight on.
class KyChooseSlotRow : public KyMenuItemListBoxItem
{
public:
    // The slot item becomes a child and is also kept as a raw pointer, so that Tick can push state
    // into it. The chooser holds a second raw pointer to the same item in m_rows.
    explicit KyChooseSlotRow(KySaveSlotMenuItem* slot) : m_slot(slot) { AddChild(slot, 0); }
    float GetWidth() const override { return KyChooseSlotMenuItem::kRowWidth; }
    float GetHeight() const override { return KyChooseSlotMenuItem::kRowHeight; }
    void Tick(float dt) override
    {
        KyMenuItemListBoxItem::Tick(dt);
        if (m_slot != nullptr)
        {
            // Pushed on each tick because both answers are made elsewhere: the list keeps the
            // selection, and UpdateRows writes m_enabled. SetFocused returns at once when nothing
            // changed, so the repetition does not send the clip to its frame again.
            m_slot->SetFocused(IsSelected());
            m_slot->SetItemFlag(kItemEnabled, m_enabled);
        }
    }
    void Destroy() override
    {
        // Dropped before the base teardown, so that a later Tick finds null here and not a child
        // that may be gone.
        m_slot = nullptr;
        KyMenuItemListBoxItem::Destroy();
    }
    KySaveSlotMenuItem* m_slot;
    // Written by KyChooseSlotMenuItem::UpdateRows from IsRowEnabled. Tick copies it to the slot
    // item's kItemEnabled flag, which decides through IsDrawnBright whether the row is dimmed.
    bool m_enabled = true;
};
}  // namespace

// --- The row -----------------------------------------------------------------

KySaveSlotMenuItem::KySaveSlotMenuItem() : m_head(std::make_unique<KyGuidePreviewSlot>())
{
    // Focus is shown through SetFocused, which the list row calls, so the item itself does not
    // take menu focus.
    SetItemFlag(kItemFocusable, false);
    m_clip = new KyMenuItemImage(kSaveSlotClip);
    AddChild(m_clip, 0);
    for (int32_t i = 0; i < kTextCount; ++i)
    {
        // The text delegates are not menu children: they are allocated here and deleted in the
        // destructor. If the clip or an anchor is missing, the delegate still exists but has no
        // target.
        m_texts[i] = new KyScreenFontRenderDelegate();
        m_texts[i]->SetStyle(0, kTextColour, 1.0f, KyScreenFontRenderDelegate::kAlignCentre, kSaveSlotOutline, 0.2f);
        // Has to follow SetStyle, which sets the scale as well; in the other order the 1.0 passed
        // above would replace the text's own scale.
        m_texts[i]->SetUniformScale(kSaveSlotTextScales[i]);
        m_texts[i]->SetMaxWidth(280.0f);
        KyMovieClipObject* clip = m_clip->GetClip();
        if (KyMovieClipRef anchor = clip != nullptr ? clip->GetChildByPath(kSaveSlotTextAnchors[i]) : KyMovieClipRef();
            anchor.IsValid())
            m_texts[i]->SetTarget(anchor.GetClip());
    }
    m_nameLabel = new KyMenuItemMarqueeLabel(kSaveSlotLabelWidth, kSaveSlotLabelHeight, 1);
    m_nameLabel->SetLabelScale(kSaveSlotLabelScale, kSaveSlotLabelScale);
    m_nameLabel->SetRenderOverride(kSaveSlotOutline, 0.2f);
    m_nameLabel->SetAlignment(1);
    AddChild(m_nameLabel, kSaveSlotLabelDepth);
    PlaceNameLabel();
    SetItemPreviewFrame(0);
}

// The label is a sibling of the clip and not a part of it, so the anchor's position is copied over
// by hand. Without a clip or an anchor the label goes to 0, 0.
void KySaveSlotMenuItem::PlaceNameLabel()
{
    KyMovieClipObject* clip = m_clip != nullptr ? m_clip->GetClip() : nullptr;
    KyMovieClipRef anchor = clip != nullptr ? clip->GetChildByPath(kSaveSlotLabelAnchor) : KyMovieClipRef();
    float x = 0.0f;
    float y = 0.0f;
    if (anchor.IsValid())
        anchor.GetPosition(x, y);
    if (m_nameLabel != nullptr)
        m_nameLabel->SetPosition(x, y);
}

// Frames count from 1, so 0 or less stands for no icon: the icon clip is then parked on frame 1
// and hidden. A value of 7 goes to frame 7 and is shown. The value is remembered even when the
// icon clip cannot be found.
void KySaveSlotMenuItem::SetItemPreviewFrame(int32_t frame)
{
    m_itemPreviewFrame = frame;
    KyMovieClipObject* clip = m_clip != nullptr ? m_clip->GetClip() : nullptr;
    KyMovieClipRef icon = clip != nullptr ? clip->GetChildByPath(kSaveSlotGunIcon) : KyMovieClipRef();
    if (icon.IsEmpty())
        return;
    icon.GotoFrame(uint16_t(frame > 0 ? frame : 1), true);
    icon.SetVisible(frame > 0);
}

// Gives up the clip while the item lives on. The texts let go of their targets and the head is
// released first, because both refer to places inside the clip that is about to go. Later calls
// find m_clip null and skip their clip work, and a second call returns at once.
void KySaveSlotMenuItem::UnloadSlotClip()
{
    if (m_clip == nullptr)
        return;
    for (KyScreenFontRenderDelegate* text : m_texts)
        if (text != nullptr)
            text->SetTarget(nullptr);
    m_head->Release();
    // The member is cleared before the clip is destroyed, so nothing that runs during the teardown
    // can reach the clip through it.
    KyMenuItemImage* clip = m_clip;
    m_clip = nullptr;
    clip->Destroy();
}

KySaveSlotMenuItem::~KySaveSlotMenuItem()
{
    // The delegates are owned by this object, so they are deleted here, each after letting go of
    // its target. If Destroy ran before, the targets are null already and setting them again
    // changes nothing.
    for (KyScreenFontRenderDelegate*& text : m_texts)
    {
        if (text != nullptr)
            text->SetTarget(nullptr);
        delete text;
        text = nullptr;
    }
}

void KySaveSlotMenuItem::Destroy()
{
    // The head and the text targets go before the base teardown, since they refer to the clip. The
    // two child pointers below are only forgotten, because the children were handed to the item
    // tree by AddChild. The text delegates stay allocated until the destructor.
    m_head->Release();
    for (KyScreenFontRenderDelegate* text : m_texts)
        if (text != nullptr)
            text->SetTarget(nullptr);
    m_clip = nullptr;
    m_nameLabel = nullptr;
    KyMenuItem::Destroy();
}

// Builds the name of a slot that has none of its own. The localised text is used as a format only
// after FormatTakesOne has agreed, since a mismatched format would make snprintf read arguments
// that are not there. For number 3, "Slot %d" gives "Slot 3", an empty or null text gives "3", and
// a plain "Slot" is printed as data with the number behind it, again "Slot 3".
KyStringFixed<64> KySaveSlotMenuItem::FormatDefaultLabel(int32_t number)
{
    const char* format = KyGetLocalizedText("ksiDefaultUserLabel");
    char text[96];
    if (KyProfileLabelText::FormatTakesOne(format, true))
        std::snprintf(text, sizeof(text), format, number);
    else if (format == nullptr || format[0] == '\0')
        std::snprintf(text, sizeof(text), "%d", int(number));
    else
        std::snprintf(text, sizeof(text), "%s %d", format, int(number));
    return KyStringFixed<64>(text);
}

// The index is not checked, so it must be below kTextCount. Null is shown as an empty text.
void KySaveSlotMenuItem::ShowText(Text which, const char* text)
{
    if (m_texts[which] != nullptr)
        m_texts[which]->SetText(text != nullptr ? text : "", false);
}

void KySaveSlotMenuItem::RefreshLabel()
{
    // m_userLabel stays empty for a slot without its own name; only the shown text falls back to
    // the numbered default. SetSlotNumber comes through here too, so a renumbered slot gets a
    // matching default.
    m_shownLabel = m_userLabel.Length() > 0 ? m_userLabel : FormatDefaultLabel(m_slotNumber);
    if (m_nameLabel != nullptr)
        m_nameLabel->SetText(m_shownLabel.CStr());
}

// Takes the number shown to the player, which counts from 1, and not the slot index. It is
// narrowed to 8 bits, so it has to lie between 0 and 255.
void KySaveSlotMenuItem::Reset(int32_t slotNumber)
{
    SetSlotNumber(uint8_t(slotNumber));
    SetCurrentLevel(0);
    SetLine0Text("");
    SetLine1Text("");
    SetUserLabel("", false);
    SetNameTagUser(-1);
    SetPermanentKeep(-1);
    SetMutation(kNoMutation);
    SetItemPreviewFrame(0);
}

void KySaveSlotMenuItem::SetSlotNumber(uint8_t number)
{
    m_slotNumber = number;
    char text[16];
    std::snprintf(text, sizeof(text), "%d", int(number));
    ShowText(kTextNumber, text);
    RefreshLabel();
}

// Level 0 means there is no level to show: the text is blanked and no 0 is printed.
void KySaveSlotMenuItem::SetCurrentLevel(int32_t level)
{
    m_currentLevel = level;
    char text[16] = {};
    if (level != 0)
        std::snprintf(text, sizeof(text), "%d", int(level));
    ShowText(kTextLevel, text);
}

void KySaveSlotMenuItem::SetLine0Text(const char* text)
{
    // This compares pointers, not contents: a caller may hand back the member's own buffer, and
    // the string is then not assigned from itself. Null is stored as an empty text. SetLine1Text
    // and SetUserLabel follow the same pattern.
    if (text != m_line0.CStr())
        m_line0 = text != nullptr ? text : "";
    ShowText(kTextLine0, m_line0.CStr());
}

void KySaveSlotMenuItem::SetLine1Text(const char* text)
{
    if (text != m_line1.CStr())
        m_line1 = text != nullptr ? text : "";
    ShowText(kTextLine1, m_line1.CStr());
}

void KySaveSlotMenuItem::SetUserLabel(const char* text, bool custom)
{
    if (text != m_userLabel.CStr())
        m_userLabel = text != nullptr ? text : "";
    // The flag is only recorded here; FillRow passes true when the summary's label is not empty.
    // RefreshLabel goes by the length of the label and not by this flag.
    m_customLabel = custom;
    RefreshLabel();
}

// FillRow passes the summary's difficultyCategory here, so the number is not a local user index in
// that call. Blank and error rows pass -1.
void KySaveSlotMenuItem::SetNameTagUser(int32_t user)
{
    m_nameTagUser = user;
    KyMovieClipObject* clip = m_clip != nullptr ? m_clip->GetClip() : nullptr;
    KyGameMenuUtils::SetNameTag(clip != nullptr ? KyMovieClipRef(clip->GetClip(), clip) : KyMovieClipRef(), user);
}

// FillRow passes the summary's permadeathMode; blank and error rows pass -1.
void KySaveSlotMenuItem::SetPermanentKeep(int32_t value)
{
    m_permanentKeep = value;
    KyMovieClipObject* clip = m_clip != nullptr ? m_clip->GetClip() : nullptr;
    KyGameMenuUtils::SetPermadeathBadge(clip != nullptr ? KyMovieClipRef(clip->GetClip(), clip) : KyMovieClipRef(),
                                        value);
}

// kNoMutation hides the clip; any other id shows it and then picks the frame for that relic. The
// id is stored before the early return, so it is kept even when the clip is missing.
void KySaveSlotMenuItem::SetMutation(uint32_t relicId)
{
    m_mutation = relicId;
    KyMovieClipObject* clip = m_clip != nullptr ? m_clip->GetClip() : nullptr;
    KyMovieClipRef mutation = clip != nullptr ? clip->GetChildByPath("mutation") : KyMovieClipRef();
    if (mutation.IsEmpty())
        return;
    mutation.SetVisible(relicId != kNoMutation);
    if (relicId != kNoMutation)
        KyGameMenuUtils::GotoRelicLabel(mutation, relicId, false);
}

// An existing preview is reused and given the new hat and palette; one is created only when there
// is none. If no model came of it, the head is released again, so GetHeadPreview does not hand out
// a preview with nothing in it.
void KySaveSlotMenuItem::SetHeadPreview(uint32_t hatId, uint32_t group, uint32_t palette)
{
    KyPlayerSetupEquipmentPreviewMenuItem* head = m_head->GetPreview();
    if (head == nullptr)
        head = m_head->Create();
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, hatId);
    head->Initialize(&hat);
    head->SetPalette(group, palette);
    if (!head->HasModel())
        m_head->Release();
}

void KySaveSlotMenuItem::ClearHeadPreview() { m_head->Release(); }

const KyPlayerSetupEquipmentPreviewMenuItem* KySaveSlotMenuItem::GetHeadPreview() const { return m_head->GetPreview(); }

const KyFlashRenderDelegate* KySaveSlotMenuItem::GetHeadDelegate() const { return m_head->GetDelegate(); }

void KySaveSlotMenuItem::SetFocused(bool focused)
{
    if (focused == m_focused)
        return;
    m_focused = focused;
    // Frame 1 plain, frame 2 focused.
    if (KyMovieClipObject* clip = m_clip != nullptr ? m_clip->GetClip() : nullptr)
        clip->GotoAndStop(uint16_t(focused ? 2 : 1), true);
}

// Two separate switches: m_available and the item flag fed by the list row. Either one being off
// dims the row.
bool KySaveSlotMenuItem::IsDrawnBright() const
{
    return m_available && HasItemFlag(kItemEnabled);
}

void KySaveSlotMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    if (KyMovieClipObject* clip = m_clip != nullptr ? m_clip->GetClip() : nullptr)
        m_head->Update(dt, kSaveSlotHeadPlace, KyMovieClipRef(clip->GetClip(), clip));
    // m_drawnBright holds what was applied last, so the recolouring below runs when the answer
    // changes and not on each frame.
    const bool bright = IsDrawnBright();
    if (bright == m_drawnBright)
        return;
    m_drawnBright = bright;
    // A row that cannot be taken draws at half brightness with grey text.
    KyColorTransform colour;
    for (int32_t i = 0; i < 3; ++i)
        colour.m_multiply[i] = bright ? 1.0f : 0.5f;
    if (m_clip != nullptr)
        m_clip->SetColorTransform(colour);
    // The label is not inside the clip, so the clip's colour does not reach it and it needs the
    // transform as well.
    if (m_nameLabel != nullptr)
        m_nameLabel->SetColorTransform(colour);
    for (int32_t i = 0; i < kTextCount; ++i)
        if (m_texts[i] != nullptr)
        {
            // The style sets the scale too: each text keeps its own.
            m_texts[i]->SetStyle(0, GetShownTextColour(), kSaveSlotTextScales[i],
                                 KyScreenFontRenderDelegate::kAlignCentre, kSaveSlotOutline, 0.2f);
        }
}

// --- The chooser ---------------------------------------------------------------

struct KyChooseSlotMenuItem::Slot
{
    // The slot's place in its life. kLoadWanted goes to kLoading and ends as kEmpty, kHoldsProfile
    // or kUnreadable. kDeleteWanted goes to kDeleting, and kSaveWanted to kSaving; once done, both
    // lead back to kLoadWanted so that the slot is read afresh.
    int32_t status = kNotRequested;
    // Counts the repeated reads after failures. OnLoaded sets it back to 0 on success and on
    // giving up, so a later load starts with the full number of tries.
    int32_t retries = 0;
    // What the last successful read returned. Between an accepted rename and its save request, its
    // label already holds the new name.
    KyGameUserProfileInfo summary;
};

// --- States ------------------------------------------------------------------
//
// The chooser hands its inputs to the current state; a state answers true
// when it took the input. Changes of state are immediate.

class KyChooseSlotMenuItem::BaseState : public KyBaseEmptyState
{
public:
    // A state keeps a raw pointer to the chooser that creates and deletes it, so the owner
    // outlives the state. The defaults below decline all input, and a derived state overrides just
    // what it handles.
    explicit BaseState(KyChooseSlotMenuItem* owner) : m_owner(owner) {}
    virtual bool OnNavigate(int32_t /*user*/, int32_t /*direction*/) { return false; }
    virtual bool OnAcceptSelection(int32_t /*user*/) { return false; }
    virtual bool OnHoldSelectComplete(int32_t /*user*/) { return false; }
    virtual bool OnBack(int32_t /*user*/) { return false; }
    virtual bool OnPointerHover(int32_t /*user*/) { return false; }
    virtual bool OnPointerTap(int32_t /*user*/, const KyInputEvent& /*event*/) { return false; }
    virtual bool OnScroll(int32_t /*user*/, float /*amount*/) { return false; }
    virtual bool OnRowClicked(int32_t /*user*/) { return false; }

protected:
    KyChooseSlotMenuItem* m_owner;
};

// The resting state, entered by Stop, by Destroy and briefly at the beginning of Start. It adds
// nothing to the base, so input is declined.
class KyChooseSlotMenuItem::IdleState : public BaseState
{
public:
    using BaseState::BaseState;
};

// The end state after Back. It does no work of its own: GetStateCode reports it as kCodeCanceled,
// and the chooser stays in it until Start, Stop, Destroy or a change of user moves it on.
class KyChooseSlotMenuItem::CanceledState : public BaseState
{
public:
    using BaseState::BaseState;
};

// Another end state, entered from Tick after m_userChanged was set, and reported as
// kCodeUserChanged.
class KyChooseSlotMenuItem::UserChangedState : public BaseState
{
public:
    using BaseState::BaseState;
};

// The end state after an accepted row. Entering it reports the row as active, and GetSelectedSlot
// gives its answer in this state alone.
class KyChooseSlotMenuItem::SelectedState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override { m_owner->TellSelectionActive(m_owner->GetSelectedRow(), true); }
};

// The working state: it moves the selection, takes accept and back, and remembers one accept that
// came too early. Entering and leaving both clear that memory, so an early accept does not survive
// a trip through another state.
class KyChooseSlotMenuItem::RunningState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override { m_pending = -1; }
    void OnExit(const char*) override { m_pending = -1; }

    bool OnNavigate(int32_t user, int32_t direction) override
    {
        KyMenuItemListBox* list = m_owner->m_list;
        if (list == nullptr)
            return true;
        // The sound depends on a real change of row, so a move that leaves the selection where it
        // was stays silent. Direction 0 plays the up sound and any other value the down sound.
        const int32_t before = m_owner->GetSelectedRow();
        list->OnNavigate(user, direction);
        if (m_owner->GetSelectedRow() != before)
            KyMenuUtils::PlayMenuSound(direction != 0 ? KyMenuUtils::kSoundDown : KyMenuUtils::kSoundUp);
        return true;
    }

    bool OnAcceptSelection(int32_t /*user*/) override
    {
        const int32_t slot = m_owner->GetSelectedRow();
        // Still loading (or changing): the accept is kept and carried out
        // once every summary is in, on the row selected now.
        if (m_owner->IsAnySlotBusy())
        {
            m_pending = slot;
            return true;
        }
        m_pending = -1;
        // The same three checks as in IsRowEnabled, so a row drawn as disabled is also refused
        // here. An empty slot passes, and GetSelectedSlot then reports it as empty.
        if (slot < 0 || slot >= kSlotCount || m_owner->IsSlotInUseByOtherUser(slot) || m_owner->IsSlotBlocked(slot) ||
            m_owner->IsSlotLockedForPlayMode(slot))
        {
            KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundRefused);
            return true;
        }
        m_owner->ChangeState(kStateSelected);
        KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundSelect);
        return true;
    }

    void Tick(float) override
    {
        // Tries a kept accept again on each frame. While a slot is busy, OnAcceptSelection just
        // stores the row once more; after that it either selects the row or refuses it, and
        // m_pending is cleared in both cases. If the local user cannot be found, the accept stays
        // pending.
        if (m_pending < 0 || m_owner->m_userManager == nullptr)
            return;
        const KyGameUser* user = m_owner->m_userManager->GetLocalGameUser(m_owner->m_localUserIndex);
        const int32_t index = user != nullptr ? m_owner->m_userManager->GetGameUserIndex(user) : -1;
        if (index < 0)
            return;
        // The row is selected again first, so moves made while waiting are undone and the accept
        // lands on the row it was pressed for.
        m_owner->SelectRow(m_pending);
        OnAcceptSelection(index);
    }

    bool OnBack(int32_t /*user*/) override
    {
        // Back is refused while a slot is busy, so the chooser is not left in the middle of a
        // load, a delete or a save.
        if (m_owner->IsAnySlotBusy())
        {
            KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundRefused);
            return true;
        }
        m_owner->ChangeState(kStateCanceled);
        KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundBack);
        return true;
    }

    int32_t GetPending() const { return m_pending; }

private:
    int32_t m_pending = -1;
};

// Asks for confirmation and hands accept, hold, back and taps to the prompt. It deletes nothing
// itself: a yes only marks the slot kDeleteWanted, and PumpRequests does the rest. Scrolling,
// hovering and row clicks are swallowed, so the pointer cannot move the selection under the
// question.
class KyChooseSlotMenuItem::DeletingState : public BaseState
{
public:
    using BaseState::BaseState;

    void OnEnter(const char*) override
    {
        m_slot = m_owner->GetSelectedRow();
        // The matching call with false comes from OnAnswer when the answer is no or the slot
        // cannot be deleted, and from OnDeleted after a delete that was asked for.
        m_owner->TellSelectionActive(m_slot, true);
        KyChooseSlotPromptMenuItem* prompt = m_owner->m_prompt;
        if (prompt == nullptr)
            return;
        KyChooseSlotPromptSettings settings;
        settings.acceptLabelId = kChooseSlotYesId;
        settings.backLabelId = kChooseSlotNoId;
        settings.holdToAccept = true;
        prompt->SetSettings(settings);
        prompt->SetVisible(true);
        // The prompt gets this state as the context for OnAnswer and calls it with the outcome.
        prompt->Show(m_owner->m_localUserIndex, int32_t(std::size(kChooseSlotDeleteLines)), kChooseSlotDeleteLines,
                     true, this, &DeletingState::OnAnswer, false);
        prompt->Tick(0.0f);
    }
    void OnExit(const char*) override { m_slot = -1; }

    bool OnAcceptSelection(int32_t user) override { return Prompt() != nullptr && Prompt()->OnAcceptSelection(user); }
    bool OnHoldSelectComplete(int32_t user) override
    {
        return Prompt() != nullptr && Prompt()->OnHoldSelectComplete(user);
    }
    bool OnBack(int32_t user) override { return Prompt() != nullptr && Prompt()->OnBack(user); }
    bool OnPointerTap(int32_t user, const KyInputEvent& event) override
    {
        return Prompt() != nullptr && Prompt()->OnGestureTapLeft(user, event);
    }
    bool OnPointerHover(int32_t) override { return true; }
    bool OnScroll(int32_t, float) override { return true; }
    bool OnRowClicked(int32_t) override { return true; }

private:
    // Null unless the prompt is showing, so input that arrives outside the question is declined
    // and does not reach a closed prompt.
    KyChooseSlotPromptMenuItem* Prompt() const
    {
        KyChooseSlotPromptMenuItem* prompt = m_owner->m_prompt;
        return prompt != nullptr && prompt->IsShowing() ? prompt : nullptr;
    }

    static void OnAnswer(void* self, int32_t /*user*/, int32_t answer)
    {
        auto* state = static_cast<DeletingState*>(self);
        KyChooseSlotMenuItem* owner = state->m_owner;
        const int32_t slot = owner->GetSelectedRow();
        // Answer 0 is yes and any other value counts as no. After a yes the slot's status is
        // checked once more, because it may have changed while the question was open.
        if (answer != 0)
        {
            owner->TellSelectionActive(slot, false);
            KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundBack);
        }
        else if (owner->IsSlotDeletable(slot))
        {
            // The owner asks the profile manager on its next tick.
            owner->m_slots[slot].status = kDeleteWanted;
            KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundSelect);
        }
        else
        {
            owner->TellSelectionActive(slot, false);
            KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundRefused);
        }
        // Reached on each of the three outcomes. A wanted delete therefore goes on while the
        // chooser is back in Running, where a slot in kDeleting holds up accepts and makes Back
        // refuse.
        owner->ChangeState(kStateRunning);
    }

    int32_t m_slot = -1;
};

// Runs a rename: it opens the text input menu and, after a changed name is accepted, stays current
// until the save is over. That menu holds listeners with a raw pointer to this state, so they are
// removed on accept, on cancel, on any change of state and before the states are deleted.
class KyChooseSlotMenuItem::SavingState : public BaseState
{
public:
    using BaseState::BaseState;

    void OnEnter(const char*) override
    {
        const int32_t slot = m_owner->GetSelectedRow();
        m_owner->TellSelectionActive(slot, true);
        m_accepted = false;
        // Without a text box there is no rename, and the state is left again from inside its own
        // OnEnter. This works because ChangeState has stored the new state before OnEnter and does
        // nothing after it.
        if (!OpenLabelInput(slot))
        {
            m_owner->TellSelectionActive(slot, false);
            m_owner->ChangeState(kStateRunning);
        }
    }
    void OnExit(const char*) override { RemoveListeners(); }

    void Tick(float) override
    {
        // Until a name is accepted the text box is open and no slot has a save status, so without
        // m_accepted this test would end the state on its first tick.
        if (m_accepted && m_owner->CountSlotsWithStatus(kSaveWanted) == 0 &&
            m_owner->CountSlotsWithStatus(kSaving) == 0)
            m_owner->ChangeState(kStateRunning);
    }

    bool OnPointerHover(int32_t) override { return true; }
    bool OnPointerTap(int32_t, const KyInputEvent&) override { return true; }
    bool OnScroll(int32_t, float) override { return true; }
    bool OnRowClicked(int32_t) override { return true; }

    void RemoveListeners()
    {
        // m_input is set exactly while the listeners are attached, so repeated calls return here.
        // That happens on each accept: the callback removes them, and OnExit asks again later.
        if (m_input == nullptr)
            return;
        m_input->GetAcceptListeners().Remove(&SavingState::OnAcceptUserLabelInput, this);
        m_input->GetCancelListeners().Remove(&SavingState::OnCancelUserLabelInput, this);
        m_input = nullptr;
    }

private:
    bool OpenLabelInput(int32_t slot)
    {
        KyMenuManager* menus = m_owner->m_menuManager;
        KySaveSlotMenuItem* row = m_owner->GetSaveSlotItem(slot);
        auto* input = menus != nullptr ? dynamic_cast<KyTextInputMenu*>(menus->FindRegisteredMenu("TextInputMenu"))
                                       : nullptr;
        // The menu is found by name and may be in use already. If it is active, its text and
        // listeners are left alone and the rename does not begin.
        if (row == nullptr || input == nullptr || menus->IsMenuActive("TextInputMenu"))
            return false;
        // A slot without a name proposes its default label. Labels count from 1 and slots from 0,
        // so slot index 2 proposes the label for number 3.
        const KyStringFixed<64> text = row->GetUserLabel()[0] != '\0'
                                           ? KyStringFixed<64>(row->GetUserLabel())
                                           : KySaveSlotMenuItem::FormatDefaultLabel(slot + 1);
        input->SetText(text.CStr());
        if (m_owner->m_localUserIndex >= 0)
            input->SetOwner(m_owner->m_localUserIndex);
        input->SetPromptLines("ksiEnterUserLabel", "ksiEnterUserLabelLine1", "ksiEnterUserLabelLine2");
        input->SetMaxLength(uint32_t(kLabelMaxLength));
        input->GetAcceptListeners().Add(&SavingState::OnAcceptUserLabelInput, this);
        input->GetCancelListeners().Add(&SavingState::OnCancelUserLabelInput, this);
        m_input = input;
        // Pushed last, when the text, the length limit and the listeners are in place.
        menus->PushMenu("TextInputMenu");
        return true;
    }

    static void OnAcceptUserLabelInput(void* self, const char* text)
    {
        constexpr const char* kFunction = "KyChooseSlotMenuItem::SavingState::OnAcceptUserLabelInput";
        auto* state = static_cast<SavingState*>(self);
        KyChooseSlotMenuItem* owner = state->m_owner;
        state->RemoveListeners();
        const int32_t slot = owner->GetSelectedRow();
        if (slot < 0 || slot >= kSlotCount)
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Slot index is invalid");
            owner->ChangeState(kStateRunning);
            return;
        }
        owner->TellSelectionActive(slot, false);
        const KySaveSlotMenuItem* row = owner->GetSaveSlotItem(slot);
        // The status is checked again because the slot may have changed while the box was open.
        // Only a slot that holds a profile can take a new label.
        if (owner->m_slots[slot].status != kHoldsProfile || row == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Slot is not valid - cannot save");
            owner->ChangeState(kStateRunning);
            return;
        }
        // Cut before comparing, so a text that differs from the current label only in the part
        // that is cut off counts as unchanged and saves nothing.
        const KyStringFixed<64> label = CutLabel(text);
        if (std::strcmp(label.CStr(), row->GetUserLabel()) == 0)
        {
            KyLog(kLogStatus, g_logChannelDefault, kFunction, "Name has not been changed");
            owner->ChangeState(kStateRunning);
            return;
        }
        KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundSelect);
        // The state is not changed here: with m_accepted set, Tick waits until no slot is in
        // kSaveWanted or kSaving and then returns to Running.
        state->m_accepted = true;
        // PumpRequests takes the new name out of the summary, so the label has to be stored there
        // along with the status.
        owner->m_slots[slot].summary.label = label;
        owner->m_slots[slot].status = kSaveWanted;
    }

    static void OnCancelUserLabelInput(void* self)
    {
        auto* state = static_cast<SavingState*>(self);
        state->m_owner->TellSelectionActive(state->m_owner->GetSelectedRow(), false);
        state->RemoveListeners();
        KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundBack);
        state->m_owner->ChangeState(kStateRunning);
    }

    KyTextInputMenu* m_input = nullptr;
    bool m_accepted = false;
};


KyChooseSlotMenuItem::KyChooseSlotMenuItem(KyGameUserManager* users, KyMenuManager* menus,
                                           KyGameUserProfileManager* profiles)
    : m_userManager(users), m_menuManager(menus), m_profiles(profiles), m_slots(new Slot[kSlotCount])
{
    SetItemFlag(kItemFocusable, false);
    BuildStates();
    BuildChildren();
}

KyChooseSlotMenuItem::~KyChooseSlotMenuItem()
{
    // The states go first, since deleting them includes removing the listeners left in the text
    // input menu. The slot array is owned here as a plain allocation.
    DestroyStates();
    delete[] m_slots;
}

void KyChooseSlotMenuItem::BuildChildren()
{
    m_header = new KyMenuItemImage(kChooseSlotHeaderClip);
    if (KyMovieClipObject* clip = m_header->GetClip())
    {
        clip->GotoAndStopLabel(kChooseSlotHeaderLabel, true);
        // The header's own row is a template: the list's rows stand for it.
        clip->GetChildByPath("saveslot").SetVisible(false);
    }
    // A provisional area. LayoutList replaces it once the header clip can give the bounds of its
    // "scissorrect".
    KyBounds2D box;
    box.m_left = 0.0f;
    box.m_top = 0.0f;
    box.m_right = 320.0f;
    box.m_bottom = 720.0f;
    box.m_valid = true;
    m_list = new KyMenuItemListBox(box);
    m_list->SetFlag(KyMenuItemListBox::kFlagWrap, true);
    // Navigation, accept and back go through the chooser's states, so the rows' own input handling
    // is switched off.
    m_list->SetFlag(KyMenuItemListBox::kFlagRowsTakeInput, false);
    AddChild(m_header, 0);
    AddChild(m_list, 1);
    for (int32_t i = 0; i < kSlotCount; ++i)
    {
        // Row index and shown number differ by one: index 0 is shown as slot 1. The list must be
        // filled with KyChooseSlotRow items in slot order, because UpdateRows casts each item to
        // that type and takes its index as the slot.
        m_rows[i] = new KySaveSlotMenuItem();
        m_rows[i]->Reset(i + 1);
        m_list->AddItem(new KyChooseSlotRow(m_rows[i]));
    }
    m_prompt = new KyChooseSlotPromptMenuItem(m_userManager);
    m_prompt->SetVisible(false);
    AddChild(m_prompt, 2);
    // The account's name on the header, and the prompts under the list.
    m_nameLabel = new KyMenuItemMarqueeLabel(kChooseSlotNameWidth, kChooseSlotNameHeight, 1);
    m_nameLabel->SetVisible(false);
    AddChild(m_nameLabel, 3);
    // The order has to match kChooseSlotHelpAnchors, which PlaceButtonHelps reads with the same
    // index. A squeeze of 0 means that the button keeps its default factor.
    const struct
    {
        const char* key;
        uint32_t action;
        float maxWidth;
        float squeeze;
        KyMenuItemButtonHelp::TapCallback tap;
    } kHelps[kHelpCount] = {
        {"ksiSelect", KyHash::Compute("MenuSelect"), 110.0f, 0.0f, &OnSelectHelpTapped},
        {"ksiCancel", KyHash::Compute("MenuBack"), 132.0f, 0.0f, &OnCancelHelpTapped},
        {"ksiRenameButtonHelp", KyHash::Compute("MenuRename"), 110.0f, 0.4f, &OnRenameHelpTapped},
        {"ksiDeleteButtonHelp", KyHash::Compute("MenuDelete"), 132.0f, 0.4f, &OnDeleteHelpTapped},
    };
    for (int32_t i = 0; i < kHelpCount; ++i)
    {
        auto* help = new KyMenuItemButtonHelp(kHelps[i].action, 0, nullptr, nullptr);
        help->SetTextKey(kHelps[i].key);
        help->SetScale(kChooseSlotHelpScale, kChooseSlotHelpScale);
        help->SetMaxWidth(kHelps[i].maxWidth);
        if (kHelps[i].squeeze > 0.0f)
            help->SetSqueezeFactor(kHelps[i].squeeze);
        help->SetHeight(kChooseSlotHelpHeight);
        // Whether a prompt is visible is worked out in PlaceButtonHelps on each tick.
        help->SetOnlyWhenMenuOnTop(false);
        help->SetTapCallback(kHelps[i].tap, this);
        help->Refresh();
        AddChild(help, 4);
        m_helps[i] = help;
    }
}

// Moves the button prompts and the account name onto their anchors in the header clip. Anchors
// report world positions while SetPosition is relative to this item, hence the subtraction: an
// anchor at x 500 with the chooser at x 120 gives 380. An item whose anchor is missing is hidden
// and keeps its old position.
void KyChooseSlotMenuItem::PlaceButtonHelps()
{
    KyMovieClipObject* clip = m_header != nullptr ? m_header->GetClip() : nullptr;
    // The prompts are hidden while the delete question or one of these two menus is over the
    // chooser. The account name below depends on its anchor alone.
    const bool menuOver = m_menuManager != nullptr &&
                          (m_menuManager->IsMenuOnTop("TextInputMenu") || m_menuManager->IsMenuOnTop("PromptMenu"));
    const bool shown = !(m_prompt != nullptr && m_prompt->IsShowing()) && !menuOver;
    const Math::KyVector3& origin = GetWorldPosition();
    for (int32_t i = 0; i < kHelpCount; ++i)
    {
        if (m_helps[i] == nullptr)
            continue;
        const KyMovieClipRef anchor = clip != nullptr ? clip->GetChildByPath(kChooseSlotHelpAnchors[i]) : KyMovieClipRef();
        m_helps[i]->SetVisible(shown && anchor.IsValid());
        if (!anchor.IsValid())
            continue;
        Math::KyVector3 at;
        anchor.GetWorldPosition(at);
        m_helps[i]->SetPosition(at.x - origin.x, at.y - origin.y);
    }
    if (m_nameLabel != nullptr)
    {
        const KyMovieClipRef anchor = clip != nullptr ? clip->GetChildByPath("gamertag") : KyMovieClipRef();
        m_nameLabel->SetVisible(anchor.IsValid());
        m_nameLabel->SetText(m_userName.CStr());
        if (anchor.IsValid())
        {
            Math::KyVector3 at;
            anchor.GetWorldPosition(at);
            m_nameLabel->SetPosition(at.x - origin.x, at.y - origin.y);
        }
    }
}

// The part of the prompt strip that lies over the list's area.
void KyChooseSlotMenuItem::UpdatePointerDeadZone()
{
    // Put back to the default first, so that a zone from an earlier layout does not remain when a
    // clip or its bounds are missing.
    m_pointerDeadZone = KyBounds2D();
    KyMovieClipObject* clip = m_header != nullptr ? m_header->GetClip() : nullptr;
    KyBounds2D list;
    KyBounds2D strip;
    if (clip == nullptr || !KyMenuUtils::GetClipWorldBounds(clip->GetChildByPath("scissorrect"), list) ||
        !KyMenuUtils::GetClipWorldBounds(clip->GetChildByPath("saveprompts"), strip))
        return;
    // The zone is as wide as the strip and runs from 8 units below its top to the bottom of the
    // list. A strip top of 600 and a list bottom of 640 give 608 to 640. A strip top of 635 gives
    // 643, which lies past the bottom, so the zone is marked invalid.
    m_pointerDeadZone.m_left = strip.m_left;
    m_pointerDeadZone.m_top = strip.m_top + 8.0f;
    m_pointerDeadZone.m_right = strip.m_right;
    m_pointerDeadZone.m_bottom = list.m_bottom;
    m_pointerDeadZone.m_valid = m_pointerDeadZone.m_top <= m_pointerDeadZone.m_bottom;
}

bool KyChooseSlotMenuItem::IsInPointerDeadZone(float x, float y) const
{
    const KyBounds2D& zone = m_pointerDeadZone;
    return zone.m_valid && x >= zone.m_left && x <= zone.m_right && y >= zone.m_top && y <= zone.m_bottom;
}

// A tap in the dead zone is taken and dropped, so that it does not reach a row lying under the
// prompt strip. Then the current state has its turn, which lets the delete question and the rename
// keep taps to themselves, and the base handling comes last.
bool KyChooseSlotMenuItem::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    const Math::KyVector2 point = KyMenuUtils::EventToMenuPoint(event);
    if (IsInPointerDeadZone(point.x, point.y))
        return true;
    if (BaseState* state = CurrentState(); state != nullptr && state->OnPointerTap(user, event))
        return true;
    return KyMenuItem::OnGestureTapLeft(user, event);
}

// In the dead zone the pointer counts as not over the chooser, while OnGestureTapLeft reports a
// tap there as taken.
bool KyChooseSlotMenuItem::HitTestPointer(const Math::KyVector2& point)
{
    if (IsInPointerDeadZone(point.x, point.y))
        return false;
    return KyMenuItem::HitTestPointer(point);
}

// The four tap callbacks receive the chooser as their context and call the same handlers as the
// other input, so a tapped prompt passes the same checks.
bool KyChooseSlotMenuItem::OnSelectHelpTapped(void* self, int32_t user)
{
    return static_cast<KyChooseSlotMenuItem*>(self)->OnAcceptSelection(user);
}

bool KyChooseSlotMenuItem::OnCancelHelpTapped(void* self, int32_t user)
{
    return static_cast<KyChooseSlotMenuItem*>(self)->OnBack(user);
}

bool KyChooseSlotMenuItem::OnRenameHelpTapped(void* self, int32_t user)
{
    return static_cast<KyChooseSlotMenuItem*>(self)->OnRename(user);
}

bool KyChooseSlotMenuItem::OnDeleteHelpTapped(void* self, int32_t user)
{
    return static_cast<KyChooseSlotMenuItem*>(self)->OnDelete(user);
}

void KyChooseSlotMenuItem::Destroy()
{
    // Leaving the current state first runs its OnExit, which takes an open rename's listeners off
    // the text input menu. After that the child pointers are only cleared; the base teardown
    // follows with no way back to a child through them.
    if (m_running)
        ChangeState(kStateIdle);
    m_running = false;
    for (KySaveSlotMenuItem*& row : m_rows)
        row = nullptr;
    for (KyMenuItemButtonHelp*& help : m_helps)
        help = nullptr;
    m_nameLabel = nullptr;
    m_list = nullptr;
    m_header = nullptr;
    m_prompt = nullptr;
    KyMenuItem::Destroy();
}

// The cap of 3599999 seconds is 999 hours, 59 minutes and 59 seconds, so anything from there on
// shows as "999:59:59". Below it, 3725 seconds give 1 hour, 2 minutes and 5 seconds, printed as
// "01:02:05". Hours up to 9 get a leading zero and larger ones are printed as they are, so 36000
// seconds give "10:00:00".
KyStringFixed<64> KyChooseSlotMenuItem::FormatPlayTime(uint64_t seconds)
{
    char text[32];
    if (seconds >= kChooseSlotPlayTimeCap)
        std::snprintf(text, sizeof(text), "999:59:59");
    else
    {
        const uint64_t hours = seconds / 3600u;
        const uint64_t minutes = (seconds / 60u) % 60u;
        const uint64_t rest = seconds % 60u;
        std::snprintf(text, sizeof(text), hours > 9u ? "%d:%02d:%02d" : "%02d:%02d:%02d", int(hours), int(minutes),
                      int(rest));
    }
    return KyStringFixed<64>(text);
}

KyStringFixed<64> KyChooseSlotMenuItem::CutLabel(const char* text) { return KyProfileLabelText::Cut(text); }

void KyChooseSlotMenuItem::Start(PlatformUser* platformUser)
{
    // Leaves whatever state is current, so that its OnExit runs before the data it worked on is
    // reset. This lets Start be called again on a chooser that is already running.
    ChangeState(kStateIdle);
    m_userChanged = false;
    m_platformUser = nullptr;
    m_onlineId = 0;
    m_userName = "";
    m_localUserIndex = -1;
    m_deleteChecks = 0;
    for (int32_t i = 0; i < kSlotCount; ++i)
    {
        // All slots are marked at once; PumpRequests then works through them by index with one
        // load under way at a time.
        m_slots[i].status = kLoadWanted;
        m_slots[i].retries = 0;
        m_slots[i].summary = KyGameUserProfileInfo();
        if (m_rows[i] != nullptr)
            m_rows[i]->Reset(i + 1);
    }
    if (m_list != nullptr)
        m_list->ResetSelection();
    // The person who chooses is a local user; one who joins beside a player
    // already in the session has no network player yet, so it is looked up
    // among the local users, not by session index.
    KyGameUser* user = m_userManager != nullptr && platformUser != nullptr
                           ? m_userManager->FindLocalUserByPlatformUser(platformUser)
                           : nullptr;
    // Without a matching local user the chooser still runs, but with index -1 and an empty name.
    // OnDelete then takes the input without opening its question.
    if (user != nullptr)
    {
        m_platformUser = platformUser;
        m_onlineId = platformUser->GetSteamId();
        m_userName = platformUser->GetDisplayName() != nullptr ? platformUser->GetDisplayName() : "";
        m_localUserIndex = m_userManager->GetLocalSlotOfUser(user);
    }
    m_running = true;
    ChangeState(kStateRunning);
    UpdateRows();
}

void KyChooseSlotMenuItem::Stop()
{
    // Going to Idle first lets an open rename remove its listeners from the text input menu.
    ChangeState(kStateIdle);
    m_running = false;
    // A summary read may still be queued: its answer must not reach an item
    // that has stopped (its owner destroys it next).
    if (m_profiles != nullptr)
        m_profiles->DropSlotCallbacks(this);
    // Torn down: the rows give their clips up.
    for (KySaveSlotMenuItem* row : m_rows)
        if (row != nullptr)
            row->UnloadSlotClip();
}

// Idle while running, Deleting and Saving have no code of their own and give 0, so an open delete
// question or rename is not reported as an outcome.
int32_t KyChooseSlotMenuItem::GetStateCode() const
{
    if (!m_running)
        return kCodeNotRunning;
    switch (m_state)
    {
    case kStateRunning:
        return kCodeRunning;
    case kStateCanceled:
        return kCodeCanceled;
    case kStateSelected:
        return kCodeSelected;
    case kStateUserChanged:
        return kCodeUserChanged;
    default:
        return 0;
    }
}

const char* KyChooseSlotMenuItem::GetStateName() const
{
    // Indexed directly by m_state, so the names must follow the order of the State enum.
    // ChangeState has the same table, and a new state needs an entry in both.
    static constexpr const char* kNames[] = {"Idle", "Running", "Canceled", "Selected",
                                             "Deleting", "Saving", "UserChanged"};
    return kNames[m_state];
}

// Gives an answer only while the chooser runs in the Selected state; otherwise it returns false
// and leaves both outputs untouched. The empty output is true for kEmpty alone, so a slot that
// could not be read comes back as not empty.
bool KyChooseSlotMenuItem::GetSelectedSlot(int32_t& slot, bool& empty) const
{
    if (!m_running || m_state != kStateSelected)
        return false;
    slot = GetSelectedRow();
    empty = slot >= 0 && slot < kSlotCount && m_slots[slot].status == kEmpty;
    return true;
}

int32_t KyChooseSlotMenuItem::GetSlotStatus(int32_t slot) const
{
    return slot >= 0 && slot < kSlotCount ? m_slots[slot].status : kNotRequested;
}

const KyGameUserProfileInfo* KyChooseSlotMenuItem::GetSlotSummary(int32_t slot) const
{
    return slot >= 0 && slot < kSlotCount ? &m_slots[slot].summary : nullptr;
}

// Only queues a new read: the row keeps its old look until OnLoaded has the answer. An index out
// of range is ignored.
void KyChooseSlotMenuItem::ReloadSlot(int32_t slot)
{
    if (slot < 0 || slot >= kSlotCount)
        return;
    m_slots[slot].status = kLoadWanted;
    m_slots[slot].summary = KyGameUserProfileInfo();
}

void KyChooseSlotMenuItem::SelectRow(int32_t slot)
{
    if (m_list != nullptr && slot >= 0 && slot < int32_t(m_list->GetItemCount()))
        m_list->SelectItem(m_list->GetItemAt(uint32_t(slot)), true);
}

// Can be -1, also when the list is gone, so a caller has to check the range before using the
// result as an index into m_slots.
int32_t KyChooseSlotMenuItem::GetSelectedRow() const { return m_list != nullptr ? m_list->GetSelectedIndex() : -1; }

int32_t KyChooseSlotMenuItem::CountSlotsWithStatus(int32_t status) const
{
    int32_t count = 0;
    for (int32_t i = 0; i < kSlotCount; ++i)
        count += m_slots[i].status == status ? 1 : 0;
    return count;
}

// A slot that could not be read can be deleted as well as one that holds a profile. Empty slots
// and slots with a request outstanding cannot.
bool KyChooseSlotMenuItem::IsSlotDeletable(int32_t slot) const
{
    return slot >= 0 && slot < kSlotCount &&
           (m_slots[slot].status == kHoldsProfile || m_slots[slot].status == kUnreadable);
}

// Looks for another local user who has a profile and whose save slot is this one. The chooser's
// own user is skipped, so their own current slot is not refused to them. Without either manager
// the answer is no.
bool KyChooseSlotMenuItem::IsSlotInUseByOtherUser(int32_t slot) const
{
    if (m_userManager == nullptr || m_profiles == nullptr || slot < 0 || slot >= kSlotCount)
        return false;
    for (int32_t local = 0; local < KyGameUserProfileManager::kLocalSlots; ++local)
    {
        if (local == m_localUserIndex)
            continue;
        const KyGameUser* other = m_userManager->GetLocalGameUser(local);
        if (other != nullptr && other->m_profile != nullptr && m_profiles->GetLocalUserSaveSlot(local) == slot)
            return true;
    }
    return false;
}

// Matters in play mode 2 alone, and there only for a slot that holds a profile. The lowest bit of
// the flags decides: flags of 6 (binary 110) lock the slot and 7 (binary 111) leaves it open.
bool KyChooseSlotMenuItem::IsSlotLockedForPlayMode(int32_t slot) const
{
    return slot >= 0 && slot < kSlotCount && m_slots[slot].status == kHoldsProfile && m_playMode == 2 &&
           (m_slots[slot].summary.profileVersionFlags & 1) == 0;
}

// The test is an optional callback set from outside; with none set, no slot counts as blocked.
bool KyChooseSlotMenuItem::IsSlotBlocked(int32_t slot) const
{
    return m_slotBlocked != nullptr && m_slotBlocked(m_slotBlockedContext, m_localUserIndex, slot);
}

bool KyChooseSlotMenuItem::IsRowEnabled(int32_t slot) const
{
    return slot >= 0 && slot < kSlotCount && !IsSlotBlocked(slot) && !IsSlotLockedForPlayMode(slot) &&
           !IsSlotInUseByOtherUser(slot);
}

KySaveSlotMenuItem* KyChooseSlotMenuItem::GetSaveSlotItem(int32_t slot) const
{
    return slot >= 0 && slot < kSlotCount ? m_rows[slot] : nullptr;
}

// --- Per frame ---------------------------------------------------------------

void KyChooseSlotMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    if (!m_running)
        return;
    // A change of user waits until the profile manager is idle and then replaces whatever state is
    // current, an end state included. It comes before the state's tick, so the old state does not
    // get another one.
    if (m_userChanged && m_state != kStateUserChanged && (m_profiles == nullptr || !m_profiles->IsBusy()))
        ChangeState(kStateUserChanged);
    if (BaseState* state = CurrentState())
        state->Tick(dt);
    // Comes before UpdateRows, so that a summary answered inside the request already counts when
    // the rows are enabled or disabled below.
    PumpRequests();
    UpdateRows();
    LayoutList();
    PlaceButtonHelps();
    UpdatePointerDeadZone();
}

void KyChooseSlotMenuItem::LayoutList()
{
    KyMovieClipObject* clip = m_header != nullptr ? m_header->GetClip() : nullptr;
    KyBounds2D world;
    if (m_list == nullptr || clip == nullptr ||
        !KyMenuUtils::GetClipWorldBounds(clip->GetChildByPath("scissorrect"), world))
        return;
    const Math::KyVector3& origin = GetWorldPosition();
    KyBounds2D area = world;
    area.m_left -= origin.x;
    area.m_right -= origin.x;
    area.m_top -= origin.y;
    area.m_bottom -= origin.y;
    // An unchanged area ends the work here. Without this test, ScrollToRow at the end would pull
    // the list back to the selected row on each frame and scrolling by hand would not hold.
    if (m_listArea.m_valid && m_listArea.m_left == area.m_left && m_listArea.m_right == area.m_right &&
        m_listArea.m_top == area.m_top && m_listArea.m_bottom == area.m_bottom)
        return;
    m_listArea = area;
    // The list is placed by its centre while its view starts at 0, 0. An area from 100 to 420
    // across and 50 to 650 down gives the position 260, 350 and a view of 320 by 600.
    KyBounds2D view;
    view.m_left = 0.0f;
    view.m_top = 0.0f;
    view.m_right = area.m_right - area.m_left;
    view.m_bottom = area.m_bottom - area.m_top;
    view.m_valid = true;
    // Placed first: the bounds hand the rows the list's clip rectangle in world space.
    m_list->SetPosition((area.m_left + area.m_right) * 0.5f, (area.m_top + area.m_bottom) * 0.5f);
    m_list->UpdateTransform();
    m_list->SetBounds(view);
    m_list->SetMargins(kChooseSlotListTopMargin, kChooseSlotListBottomMargin);
    m_list->SetFlag(KyMenuItemListBox::kFlagMarginsExtendRange, true);
    m_list->SetClipping(true);
    // With no selection the index is -1, which would turn into a huge row number in the cast to
    // unsigned, so it is raised to 0 first.
    m_list->ScrollToRow(uint32_t(std::max(m_list->GetSelectedIndex(), 0)));
}

void KyChooseSlotMenuItem::PumpRequests()
{
    if (m_profiles == nullptr)
        return;
    // The slots are visited by index, and the call ends after one accepted delete, one save
    // attempt or one load attempt. A refused delete does not end it: if slot 0 is refused, a load
    // wanted by slot 1 can still go out in the same call.
    for (int32_t i = 0; i < kSlotCount; ++i)
    {
        Slot& slot = m_slots[i];
        if (slot.status == kDeleteWanted)
        {
            if (m_profiles->RequestDeleteProfileBySlot(i, m_localUserIndex, {this, &KyChooseSlotMenuItem::OnDeleted}))
            {
                slot.status = kDeleting;
                return;
            }
            // Refused: asked again on a later frame.
            continue;
        }
        if (slot.status == kSaveWanted)
        {
            const KyGameUserProfileInfo copy = slot.summary;
            slot.status = m_profiles->RequestSaveEditableProfileInfo(i, m_localUserIndex, copy.label.CStr(),
                                                                     {this, &KyChooseSlotMenuItem::OnSaved})
                              ? kSaving
                              : kHoldsProfile;
            return;
        }
        if (slot.status == kLoadWanted)
        {
            // Only one load may be under way, because OnLoaded is not told the slot and finds it
            // by its kLoading status. The return also holds back the slots after this one until
            // the answer is in.
            if (CountSlotsWithStatus(kLoading) > 0)
                return;
            // Mark it first: a cached summary completes inside the request.
            slot.status = kLoading;
            slot.summary = KyGameUserProfileInfo();
            // A refusal puts the wish back, so the load is asked for again on a later frame.
            if (!m_profiles->RequestLoadProfileInfoBySlot(i, m_localUserIndex, {this, &KyChooseSlotMenuItem::OnLoaded}))
                slot.status = kLoadWanted;
            return;
        }
    }
}

void KyChooseSlotMenuItem::UpdateRows()
{
    if (m_list == nullptr)
        return;
    for (uint32_t i = 0; i < m_list->GetItemCount() && i < uint32_t(kSlotCount); ++i)
        if (auto* row = static_cast<KyChooseSlotRow*>(m_list->GetItemAt(i)))
            row->m_enabled = IsRowEnabled(int32_t(i));
}

// Fills the row from a summary; null and an empty summary both give the same blank row. The index
// is not checked, so the caller must pass a valid slot.
void KyChooseSlotMenuItem::FillRow(int32_t slot, const KyGameUserProfileInfo* summary)
{
    KySaveSlotMenuItem* row = m_rows[slot];
    if (row == nullptr)
        return;
    if (summary == nullptr || summary->empty)
    {
        row->SetCurrentLevel(0);
        row->SetUserLabel("", false);
        row->SetLine0Text("empty");
        row->SetLine1Text("");
        row->SetNameTagUser(-1);
        row->SetPermanentKeep(-1);
        row->SetMutation(KySaveSlotMenuItem::kNoMutation);
        row->SetItemPreviewFrame(0);
        row->ClearHeadPreview();
        return;
    }
    row->SetCurrentLevel(summary->performanceLevel);
    KyStringFixed<64> gunClip;
    uint32_t gunFrame = 0;
    // A gun that the lookup does not know gives frame 0, which hides the icon.
    row->SetItemPreviewFrame(KyArmoryUtils::FindDesignGunDisplay(summary->equippedGun.CStr(), gunClip, gunFrame)
                                 ? int32_t(gunFrame)
                                 : 0);
    ShowHeadPreview(*row, *summary);
    row->SetLine0Text(summary->saveTimeText.CStr());
    row->SetUserLabel(summary->label.CStr(), summary->label.Length() > 0);
    const KyStringFixed<64> time = FormatPlayTime(summary->totalPlayTime);
    const char* format = KyGetLocalizedText("ksiSaveSlotPlaytimeFormat");
    char line[128];
    // The dictionary's text is a format only when it takes exactly the one text.
    if (KyProfileLabelText::FormatTakesOne(format, false))
        std::snprintf(line, sizeof(line), format, time.CStr());
    else
        std::snprintf(line, sizeof(line), "%s", time.CStr());
    row->SetLine1Text(line);
    row->SetNameTagUser(summary->difficultyCategory);
    row->SetPermanentKeep(summary->permadeathMode);
    // Relic id 0 in the summary means none and is turned into kNoMutation, the value that hides
    // the clip.
    row->SetMutation(summary->equippedRelic != 0 ? uint32_t(summary->equippedRelic) : KySaveSlotMenuItem::kNoMutation);
}

void KyChooseSlotMenuItem::ShowErrorRow(int32_t slot)
{
    KySaveSlotMenuItem* row = m_rows[slot];
    if (row == nullptr)
        return;
    row->SetCurrentLevel(0);
    row->SetLine0Text("error");
    row->SetLine1Text("");
    row->SetNameTagUser(-1);
    row->SetPermanentKeep(-1);
    row->SetMutation(KySaveSlotMenuItem::kNoMutation);
    row->SetItemPreviewFrame(0);
    row->ClearHeadPreview();
}

// The summary's hat on the head, in the summary's palette (none when the
// armory does not know it).
void KyChooseSlotMenuItem::ShowHeadPreview(KySaveSlotMenuItem& row, const KyGameUserProfileInfo& summary)
{
    uint32_t group = 0;
    uint32_t palette = 0;
    KyPlayerSetupEquipmentPreviewMenuItem::FindPaletteKeys(summary.equippedPalette, group, palette);
    row.SetHeadPreview(uint32_t(summary.equippedHat), group, palette);
}

void KyChooseSlotMenuItem::OnLoaded(void* self, const KyGameUserProfileInfo* info, int32_t /*error*/,
                                    int32_t /*detail*/)
{
    auto* item = static_cast<KyChooseSlotMenuItem*>(self);
    int32_t index = -1;
    // The answer does not name its slot, so the slot is the one marked kLoading. If there is none,
    // as when Start or ReloadSlot has reset the status in the meantime, the answer is dropped.
    for (int32_t i = kSlotCount - 1; i >= 0 && index == -1; --i)
        if (item->m_slots[i].status == kLoading)
            index = i;
    if (index == -1)
        return;
    Slot& slot = item->m_slots[index];
    if (info != nullptr)
    {
        // The slot's bit, for example 4 for slot 2, was set by OnDeleted. It is taken and cleared
        // only when a summary arrives, so the check lasts through failed reads. A bit that was set
        // together with a summary that is not empty means that the profile outlived its delete.
        const uint32_t checked = item->m_deleteChecks;
        item->m_deleteChecks &= ~(1u << index);
        item->FillRow(index, info);
        slot.retries = 0;
        if (info->empty)
        {
            slot.status = kEmpty;
            slot.summary = KyGameUserProfileInfo();
        }
        else
        {
            if ((checked & (1u << index)) != 0)
            {
                KyLog(kLogError, g_logChannelDefault, "KyChooseSlotMenuItem::OnLoaded",
                      "Deleting the profile of save slot %d failed; the slot is kept", int(index));
                KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundRefused);
            }
            slot.status = kHoldsProfile;
            slot.summary = *info;
            KyLog(kLogStatus, g_logChannelDefault, "KyChooseSlotMenuItem::OnLoaded",
                  "Save slot %d lists the profile \"%s\"", int(index), info->label.CStr());
            if (item->m_profiles != nullptr)
                item->m_profiles->RememberUserPalettes(info->saveIdentifier, info->palettes,
                                                       info->equippedPalette.CStr());
        }
        return;
    }
    // On a retry the status stays kLoading, so the next answer finds this slot again. When the
    // tries are used up, or the manager refuses the new request, the slot ends as kUnreadable with
    // an error row.
    if (slot.retries < kLoadRetries)
    {
        ++slot.retries;
        if (item->m_profiles != nullptr &&
            item->m_profiles->RequestLoadProfileInfoBySlot(index, item->m_localUserIndex,
                                                           {item, &KyChooseSlotMenuItem::OnLoaded}))
            return;
    }
    item->ShowErrorRow(index);
    slot.status = kUnreadable;
    slot.summary = KyGameUserProfileInfo();
    slot.retries = 0;
}

void KyChooseSlotMenuItem::OnDeleted(void* self, bool done)
{
    auto* item = static_cast<KyChooseSlotMenuItem*>(self);
    // As with loads, the slot is found by its status, and the first one in kDeleting is handled.
    for (int32_t i = 0; i < kSlotCount; ++i)
    {
        Slot& slot = item->m_slots[i];
        if (slot.status != kDeleting)
            continue;
        if (!done)
            KyLog(kLogError, g_logChannelDefault, "KyChooseSlotMenuItem::OnDeleted",
                  "Deleting save slot %d did not complete", int(i));
        // The manager's answer does not say whether the profile file went:
        // the slot is read again, and a profile still there is reported.
        item->m_deleteChecks |= 1u << i;
        // Has to come before the summary is cleared below, since the identifier is read from it.
        if (item->m_profiles != nullptr)
            item->m_profiles->ForgetUserPalettes(slot.summary.saveIdentifier);
        slot.status = kLoadWanted;
        slot.summary = KyGameUserProfileInfo();
        if (item->m_slotChanged != nullptr)
            item->m_slotChanged(item->m_slotChangedContext, item->m_localUserIndex, i);
        // Ends the active mark that was set when the delete question opened.
        if (item->m_selectionActive != nullptr)
            item->m_selectionActive(item->m_selectionActiveContext, item->m_localUserIndex, item->GetSelectedRow(),
                                    false);
        return;
    }
}

void KyChooseSlotMenuItem::OnSaved(void* self, bool done)
{
    auto* item = static_cast<KyChooseSlotMenuItem*>(self);
    for (int32_t i = 0; i < kSlotCount; ++i)
    {
        if (item->m_slots[i].status != kSaving)
            continue;
        // After a completed save the slot is read again, so the row shows what was stored and not
        // what was typed.
        item->m_slots[i].status = done ? kLoadWanted : kNotRequested;
        if (item->m_slotChanged != nullptr)
            item->m_slotChanged(item->m_slotChangedContext, item->m_localUserIndex, i);
        return;
    }
}

void KyChooseSlotMenuItem::BuildStates()
{
    m_states[kStateIdle] = new IdleState(this);
    m_states[kStateRunning] = new RunningState(this);
    m_states[kStateCanceled] = new CanceledState(this);
    m_states[kStateSelected] = new SelectedState(this);
    m_states[kStateDeleting] = new DeletingState(this);
    m_states[kStateSaving] = new SavingState(this);
    m_states[kStateUserChanged] = new UserChangedState(this);
}

void KyChooseSlotMenuItem::DestroyStates()
{
    // The text input menu may still hold listeners that point to the Saving state, and it is not
    // owned by the chooser. Deleting the state with them in place would leave that menu with a
    // dangling pointer. The cast relies on BuildStates putting a SavingState at this index.
    if (m_states[kStateSaving] != nullptr)
        static_cast<SavingState*>(m_states[kStateSaving])->RemoveListeners();
    for (BaseState*& state : m_states)
    {
        delete state;
        state = nullptr;
    }
}

void KyChooseSlotMenuItem::ChangeState(State state)
{
    static constexpr const char* kNames[] = {"Idle", "Running", "Canceled", "Selected",
                                             "Deleting", "Saving", "UserChanged"};
    // OnExit runs while m_state still names the old state and is given the name of the next one;
    // OnEnter runs with the new state stored and is given the name of the previous one. Changing
    // to the current state runs both on the same object. A state may change state again from
    // OnEnter, since nothing follows that call.
    BaseState* from = m_states[m_state];
    const State previous = m_state;
    if (from != nullptr)
        from->OnExit(kNames[state]);
    m_state = state;
    if (m_states[state] != nullptr)
        m_states[state]->OnEnter(kNames[previous]);
}

// Null while the chooser is not running, so the input handlers below decline input before Start
// and after Stop.
KyChooseSlotMenuItem::BaseState* KyChooseSlotMenuItem::CurrentState() const
{
    return m_running ? m_states[m_state] : nullptr;
}

// The row of an accept that is still waiting for busy slots, or -1 when none is waiting or another
// state is current.
int32_t KyChooseSlotMenuItem::GetPendingAcceptRow() const
{
    return m_state == kStateRunning && m_states[kStateRunning] != nullptr
               ? static_cast<const RunningState*>(m_states[kStateRunning])->GetPending()
               : -1;
}

void KyChooseSlotMenuItem::TellSelectionActive(int32_t slot, bool active)
{
    if (m_selectionActive != nullptr)
        m_selectionActive(m_selectionActiveContext, m_localUserIndex, slot, active);
}

bool KyChooseSlotMenuItem::IsAnySlotBusy() const
{
    for (int32_t i = 0; i < kSlotCount; ++i)
    {
        const int32_t status = m_slots[i].status;
        // This relies on the order of the enum: each status from kDeleting upward counts as busy.
        // A new status in which a slot is at rest must therefore be placed below kDeleting, or
        // accepts would wait for it and Back would be refused.
        if (status == kLoadWanted || status == kLoading || status >= kDeleting)
            return true;
    }
    return false;
}

// --- Input -------------------------------------------------------------------

bool KyChooseSlotMenuItem::OnAcceptSelection(int32_t user)
{
    BaseState* state = CurrentState();
    return state != nullptr && state->OnAcceptSelection(user);
}

bool KyChooseSlotMenuItem::OnHoldSelectComplete(int32_t user)
{
    BaseState* state = CurrentState();
    return state != nullptr && state->OnHoldSelectComplete(user);
}

bool KyChooseSlotMenuItem::OnBack(int32_t user)
{
    BaseState* state = CurrentState();
    return state != nullptr && state->OnBack(user);
}

bool KyChooseSlotMenuItem::OnNavigate(int32_t user, int32_t direction)
{
    BaseState* state = CurrentState();
    return state != nullptr && state->OnNavigate(user, direction);
}

bool KyChooseSlotMenuItem::OnScroll(int32_t user, float amount)
{
    BaseState* state = CurrentState();
    // The delete and rename states take the scroll so that the list stays still; otherwise it goes
    // on to the list, also when the chooser is not running.
    if (state != nullptr && state->OnScroll(user, amount))
        return true;
    return m_list != nullptr && m_list->OnScroll(user, amount);
}

// This platform has no account picker: the input is taken and nothing happens.
bool KyChooseSlotMenuItem::OnRPadUp(int32_t /*user*/) { return true; }

// Opens the question and deletes nothing yet. False means that the input was not taken, as when
// the chooser is not in Running or the slot has nothing to delete. True also covers two cases
// without a question: no usable local user, which stays silent, and a refusal with its sound.
bool KyChooseSlotMenuItem::OnDelete(int32_t /*user*/)
{
    if (m_list == nullptr)
        return true;
    if (!m_running || m_state != kStateRunning)
        return false;
    const int32_t slot = GetSelectedRow();
    if (slot < 0 || slot >= kSlotCount || !IsSlotDeletable(slot))
        return false;
    const KyGameUser* user = m_userManager != nullptr ? m_userManager->GetLocalGameUser(m_localUserIndex) : nullptr;
    if (m_localUserIndex == -1 || user == nullptr || user->GetPlatformUser() == nullptr)
        return true;
    // One delete at a time, because OnDeleted finds its slot by the kDeleting status and could not
    // tell two apart.
    if (CountSlotsWithStatus(kDeleting) > 0 || IsSlotInUseByOtherUser(slot) || IsSlotBlocked(slot))
    {
        KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundRefused);
        return true;
    }
    KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundSelect);
    ChangeState(kStateDeleting);
    return true;
}

bool KyChooseSlotMenuItem::OnRename(int32_t /*user*/)
{
    const int32_t slot = GetSelectedRow();
    if (m_list == nullptr || slot < 0 || slot >= kSlotCount)
        return false;
    // An empty slot has no profile to name, and a slot the player could not accept cannot be
    // renamed either. Where OnDelete leaves input untaken outside the Running state, a rename
    // there is taken and answered with the refusal sound.
    if (m_slots[slot].status == kEmpty || !m_running || m_state != kStateRunning || IsSlotBlocked(slot) ||
        IsSlotInUseByOtherUser(slot) || IsSlotLockedForPlayMode(slot))
    {
        KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundRefused);
        return true;
    }
    ChangeState(kStateSaving);
    return true;
}
