#include "game/menus/KyChooseSlotMenuItem.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyLocalizedText.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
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
#include "game/menus/KyChooseSlotPromptMenuItem.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyTextInputMenu.h"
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
constexpr const char* kSaveSlotTextAnchors[] = {"number", "level", "title", "subtitle", "label"};
constexpr float kSaveSlotTextScales[] = {0.8f, 0.7f, 0.6f, 0.5f, 0.7f};
constexpr uint32_t kSaveSlotTextColour = 0xFFFFFFFFu;
constexpr uint32_t kSaveSlotOutline = 0x202020FFu;
constexpr const char* kChooseSlotHeaderClip = "ui.playersetup";
constexpr const char* kChooseSlotHeaderLabel = "saves";
// The delete prompt's lines (localisation keys).
constexpr const char* kChooseSlotDeleteLines[] = {"ksiConfirmDeleteSaveSlot1", "ksiConfirmDeleteSaveSlot2",
                                                  "ksiConfirmDeleteSaveSlot3"};
// A play time this long or longer shows as the largest the row can show.
constexpr uint64_t kChooseSlotPlayTimeCap = 3599999u;
constexpr float kChooseSlotHelpScale = 0.65f;
constexpr float kChooseSlotHelpHeight = 20.0f;
constexpr float kChooseSlotNameWidth = 240.0f;
constexpr float kChooseSlotNameHeight = 24.0f;
// The prompt strip's places of the four prompts, in HelpIndex order.
constexpr const char* kChooseSlotHelpAnchors[] = {"saveprompts.help0", "saveprompts.help1", "saveprompts.help2",
                                                  "saveprompts.help3"};

// A list row holding one save-slot row; it passes the list's highlight on.
class KyChooseSlotRow : public KyMenuItemListBoxItem
{
public:
    explicit KyChooseSlotRow(KySaveSlotMenuItem* slot) : m_slot(slot) { AddChild(slot, 0); }
    float GetWidth() const override { return KyChooseSlotMenuItem::kRowWidth; }
    float GetHeight() const override { return KyChooseSlotMenuItem::kRowHeight; }
    void Tick(float dt) override
    {
        KyMenuItemListBoxItem::Tick(dt);
        if (m_slot != nullptr)
        {
            m_slot->SetHighlighted(IsSelected());
            m_slot->SetRowEnabled(m_enabled);
        }
    }
    void Destroy() override
    {
        m_slot = nullptr;
        KyMenuItemListBoxItem::Destroy();
    }
    KySaveSlotMenuItem* m_slot;
    bool m_enabled = true;
};
}  // namespace

// --- The row -----------------------------------------------------------------

KySaveSlotMenuItem::KySaveSlotMenuItem()
{
    SetItemFlag(kItemFocusable, false);
    m_clip = new KyMenuItemImage(kSaveSlotClip);
    AddChild(m_clip, 0);
    for (int32_t i = 0; i < kTextCount; ++i)
    {
        m_texts[i] = new KyScreenFontRenderDelegate();
        m_texts[i]->SetStyle(0, kSaveSlotTextColour, 1.0f, KyScreenFontRenderDelegate::kAlignCentre, kSaveSlotOutline,
                             0.2f);
        m_texts[i]->SetUniformScale(kSaveSlotTextScales[i]);
        m_texts[i]->SetMaxWidth(280.0f);
        KyMovieClipObject* clip = m_clip->GetClip();
        if (KyMovieClipRef anchor = clip != nullptr ? clip->GetChildByPath(kSaveSlotTextAnchors[i]) : KyMovieClipRef();
            anchor.IsValid())
            m_texts[i]->SetTarget(anchor.GetClip());
    }
}

KySaveSlotMenuItem::~KySaveSlotMenuItem()
{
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
    for (KyScreenFontRenderDelegate* text : m_texts)
        if (text != nullptr)
            text->SetTarget(nullptr);
    m_clip = nullptr;
    KyMenuItem::Destroy();
}

void KySaveSlotMenuItem::ShowText(Text which, const char* text)
{
    if (m_texts[which] != nullptr)
        m_texts[which]->SetText(text != nullptr ? text : "", false);
}

void KySaveSlotMenuItem::Reset(int32_t slotNumber)
{
    m_slotNumber = slotNumber;
    char number[16];
    std::snprintf(number, sizeof(number), "%d", int(slotNumber));
    ShowText(kTextNumber, number);
    SetLevel(0);
    SetTitle("");
    SetSubtitle("");
    SetLabel("", false);
    SetValues(-1, -1);
}

void KySaveSlotMenuItem::SetLevel(int32_t level)
{
    m_level = level;
    char text[16] = {};
    if (level > 0)
        std::snprintf(text, sizeof(text), "%d", int(level));
    ShowText(kTextLevel, text);
}

void KySaveSlotMenuItem::SetTitle(const char* text)
{
    m_title = text != nullptr ? text : "";
    ShowText(kTextTitle, m_title.CStr());
}

void KySaveSlotMenuItem::SetSubtitle(const char* text)
{
    m_subtitle = text != nullptr ? text : "";
    ShowText(kTextSubtitle, m_subtitle.CStr());
}

void KySaveSlotMenuItem::SetLabel(const char* text, bool edited)
{
    m_label = text != nullptr ? text : "";
    m_labelEdited = edited;
    ShowText(kTextLabel, m_label.CStr());
}

void KySaveSlotMenuItem::SetValues(int32_t nameTag, int32_t keep)
{
    m_nameTag = nameTag;
    m_keep = keep;
    KyMovieClipObject* clip = m_clip != nullptr ? m_clip->GetClip() : nullptr;
    const KyMovieClipRef row = clip != nullptr ? KyMovieClipRef(clip->GetClip(), clip) : KyMovieClipRef();
    KyGameMenuUtils::SetNameTag(row, nameTag);
    KyGameMenuUtils::SetPermadeathBadge(row, keep);
}

void KySaveSlotMenuItem::SetHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    // Frame 1 plain, frame 2 highlighted.
    if (KyMovieClipObject* clip = m_clip != nullptr ? m_clip->GetClip() : nullptr)
        clip->GotoAndStop(uint16_t(highlighted ? 2 : 1), true);
}

// --- The chooser ---------------------------------------------------------------

struct KyChooseSlotMenuItem::Slot
{
    int32_t status = kNotRequested;
    int32_t retries = 0;
    KyGameUserProfileInfo summary;
};

KyChooseSlotMenuItem::KyChooseSlotMenuItem(KyGameUserManager* users, KyMenuManager* menus,
                                           KyGameUserProfileManager* profiles)
    : m_userManager(users), m_menuManager(menus), m_profiles(profiles), m_slots(new Slot[kSlotCount])
{
    SetItemFlag(kItemFocusable, false);
    BuildChildren();
}

KyChooseSlotMenuItem::~KyChooseSlotMenuItem()
{
    RemoveTextInputListeners();
    delete[] m_slots;
}

void KyChooseSlotMenuItem::BuildChildren()
{
    m_header = new KyMenuItemImage(kChooseSlotHeaderClip);
    if (KyMovieClipObject* clip = m_header->GetClip())
        clip->GotoAndStopLabel(kChooseSlotHeaderLabel, true);
    KyBounds2D box;
    box.m_left = 0.0f;
    box.m_top = 0.0f;
    box.m_right = 320.0f;
    box.m_bottom = 720.0f;
    box.m_valid = true;
    m_list = new KyMenuItemListBox(box);
    m_list->SetFlag(KyMenuItemListBox::kFlagWrap, true);
    m_list->SetFlag(KyMenuItemListBox::kFlagRowsTakeInput, false);
    AddChild(m_header, 0);
    AddChild(m_list, 1);
    for (int32_t i = 0; i < kSlotCount; ++i)
    {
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
        help->SetOnlyWhenMenuOnTop(false);
        help->SetTapCallback(kHelps[i].tap, this);
        help->Refresh();
        AddChild(help, 4);
        m_helps[i] = help;
    }
}

void KyChooseSlotMenuItem::PlaceButtonHelps()
{
    KyMovieClipObject* clip = m_header != nullptr ? m_header->GetClip() : nullptr;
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
    m_pointerDeadZone = KyBounds2D();
    KyMovieClipObject* clip = m_header != nullptr ? m_header->GetClip() : nullptr;
    KyBounds2D list;
    KyBounds2D strip;
    if (clip == nullptr || !KyMenuUtils::GetClipWorldBounds(clip->GetChildByPath("scissorrect"), list) ||
        !KyMenuUtils::GetClipWorldBounds(clip->GetChildByPath("saveprompts"), strip))
        return;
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

bool KyChooseSlotMenuItem::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    const Math::KyVector2 point = KyMenuUtils::EventToMenuPoint(event);
    if (IsInPointerDeadZone(point.x, point.y))
        return true;
    return KyMenuItem::OnGestureTapLeft(user, event);
}

bool KyChooseSlotMenuItem::HitTestPointer(const Math::KyVector2& point)
{
    if (IsInPointerDeadZone(point.x, point.y))
        return false;
    return KyMenuItem::HitTestPointer(point);
}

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
    RemoveTextInputListeners();
    m_running = false;
    m_state = kStateIdle;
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
    RemoveTextInputListeners();
    m_userChanged = false;
    m_platformUser = nullptr;
    m_onlineId = 0;
    m_userName = "";
    m_operationSlot = -1;
    m_localUserIndex = -1;
    m_deleteChecks = 0;
    for (int32_t i = 0; i < kSlotCount; ++i)
    {
        m_slots[i].status = kLoadWanted;
        m_slots[i].retries = 0;
        m_slots[i].summary = KyGameUserProfileInfo();
        if (m_rows[i] != nullptr)
            m_rows[i]->Reset(i + 1);
    }
    if (m_list != nullptr)
        m_list->ResetSelection();
    KyGameUser* user = nullptr;
    for (int32_t i = 0; m_userManager != nullptr && platformUser != nullptr && i < m_userManager->GetUserCount(); ++i)
    {
        KyGameUser* candidate = m_userManager->FindActiveGameUser(i);
        if (candidate != nullptr && candidate->GetPlatformUser() == platformUser)
        {
            user = candidate;
            break;
        }
    }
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
    RemoveTextInputListeners();
    ChangeState(kStateIdle);
    m_running = false;
}

void KyChooseSlotMenuItem::ChangeState(State state) { m_state = state; }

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
    static constexpr const char* kNames[] = {"Idle", "Running", "Canceled", "Selected",
                                             "Deleting", "Saving", "UserChanged"};
    return kNames[m_state];
}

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

int32_t KyChooseSlotMenuItem::GetSelectedRow() const { return m_list != nullptr ? m_list->GetSelectedIndex() : -1; }

int32_t KyChooseSlotMenuItem::CountSlotsWithStatus(int32_t status) const
{
    int32_t count = 0;
    for (int32_t i = 0; i < kSlotCount; ++i)
        count += m_slots[i].status == status ? 1 : 0;
    return count;
}

bool KyChooseSlotMenuItem::IsSlotDeletable(int32_t slot) const
{
    return slot >= 0 && slot < kSlotCount &&
           (m_slots[slot].status == kHoldsProfile || m_slots[slot].status == kUnreadable);
}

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

bool KyChooseSlotMenuItem::IsSlotLockedForPlayMode(int32_t slot) const
{
    return slot >= 0 && slot < kSlotCount && m_slots[slot].status == kHoldsProfile && m_playMode == 2 &&
           (m_slots[slot].summary.profileVersionFlags & 1) == 0;
}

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
    if (m_userChanged && (m_profiles == nullptr || !m_profiles->IsBusy()))
        ChangeState(kStateUserChanged);
    // Saving returns to choosing once no label waits or is being written.
    if (m_state == kStateSaving && !m_textInputShown && CountSlotsWithStatus(kSaveWanted) == 0 &&
        CountSlotsWithStatus(kSaving) == 0)
        EndOperation(m_operationSlot);
    PumpRequests();
    UpdateRows();
    PlaceButtonHelps();
    UpdatePointerDeadZone();
}

void KyChooseSlotMenuItem::PumpRequests()
{
    if (m_profiles == nullptr)
        return;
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
            if (CountSlotsWithStatus(kLoading) > 0)
                return;
            // Mark it first: a cached summary completes inside the request.
            slot.status = kLoading;
            slot.summary = KyGameUserProfileInfo();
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

void KyChooseSlotMenuItem::FillRow(int32_t slot, const KyGameUserProfileInfo* summary)
{
    KySaveSlotMenuItem* row = m_rows[slot];
    if (row == nullptr)
        return;
    if (summary == nullptr || summary->empty)
    {
        row->SetLevel(0);
        row->SetLabel("", false);
        const char* empty = KyGetLocalizedText("ksiSaveSlotEmpty");
        row->SetTitle(empty != nullptr ? empty : "empty");
        row->SetSubtitle("");
        row->SetValues(-1, -1);
        return;
    }
    row->SetLevel(summary->performanceLevel);
    row->SetTitle(summary->saveTimeText.CStr());
    row->SetLabel(summary->label.CStr(), false);
    const KyStringFixed<64> time = FormatPlayTime(summary->totalPlayTime);
    const char* format = KyGetLocalizedText("ksiSaveSlotPlaytimeFormat");
    char subtitle[128];
    // The dictionary's text is a format only when it takes exactly the one text.
    if (KyProfileLabelText::FormatTakesOne(format, false))
        std::snprintf(subtitle, sizeof(subtitle), format, time.CStr());
    else
        std::snprintf(subtitle, sizeof(subtitle), "%s", time.CStr());
    row->SetSubtitle(subtitle);
    row->SetValues(summary->difficultyCategory, summary->permadeathMode);
}

void KyChooseSlotMenuItem::ShowErrorRow(int32_t slot)
{
    KySaveSlotMenuItem* row = m_rows[slot];
    if (row == nullptr)
        return;
    row->SetLevel(0);
    const char* error = KyGetLocalizedText("ksiSaveSlotError");
    row->SetTitle(error != nullptr ? error : "error");
    row->SetSubtitle("");
    row->SetValues(-1, -1);
}

void KyChooseSlotMenuItem::OnLoaded(void* self, const KyGameUserProfileInfo* info, int32_t /*error*/,
                                    int32_t /*detail*/)
{
    auto* item = static_cast<KyChooseSlotMenuItem*>(self);
    int32_t index = -1;
    for (int32_t i = kSlotCount - 1; i >= 0 && index == -1; --i)
        if (item->m_slots[i].status == kLoading)
            index = i;
    if (index == -1)
        return;
    Slot& slot = item->m_slots[index];
    if (info != nullptr)
    {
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
            if (item->m_profiles != nullptr)
                item->m_profiles->RememberUserPalettes(info->saveIdentifier, info->palettes,
                                                       info->equippedPalette.CStr());
        }
        return;
    }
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
        if (item->m_profiles != nullptr)
            item->m_profiles->ForgetUserPalettes(slot.summary.saveIdentifier);
        slot.status = kLoadWanted;
        slot.summary = KyGameUserProfileInfo();
        if (item->m_slotChanged != nullptr)
            item->m_slotChanged(item->m_slotChangedContext, item->m_localUserIndex, i);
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
        item->m_slots[i].status = done ? kLoadWanted : kNotRequested;
        if (item->m_slotChanged != nullptr)
            item->m_slotChanged(item->m_slotChangedContext, item->m_localUserIndex, i);
        return;
    }
}

// --- Input -------------------------------------------------------------------

bool KyChooseSlotMenuItem::CanChoose(int32_t slot) const
{
    if (slot < 0 || slot >= kSlotCount || !IsRowEnabled(slot))
        return false;
    const int32_t status = m_slots[slot].status;
    return status == kHoldsProfile || status == kEmpty || status == kUnreadable;
}

bool KyChooseSlotMenuItem::OnAcceptSelection(int32_t user)
{
    if (!m_running)
        return false;
    if (m_state == kStateDeleting && m_prompt != nullptr && m_prompt->IsShowing())
        return m_prompt->OnAcceptSelection(user);
    if (m_state != kStateRunning)
        return false;
    const int32_t slot = GetSelectedRow();
    if (!CanChoose(slot))
    {
        KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundRefused);
        return true;
    }
    KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundSelect);
    if (m_selectionActive != nullptr)
        m_selectionActive(m_selectionActiveContext, m_localUserIndex, slot, true);
    ChangeState(kStateSelected);
    return true;
}

bool KyChooseSlotMenuItem::OnHoldSelectComplete(int32_t user)
{
    if (m_state == kStateDeleting && m_prompt != nullptr && m_prompt->IsShowing())
        return m_prompt->OnHoldSelectComplete(user);
    return false;
}

bool KyChooseSlotMenuItem::OnBack(int32_t user)
{
    if (!m_running)
        return false;
    if (m_state == kStateDeleting && m_prompt != nullptr && m_prompt->IsShowing())
        return m_prompt->OnBack(user);
    if (m_state != kStateRunning)
        return false;
    KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundBack);
    ChangeState(kStateCanceled);
    return true;
}

bool KyChooseSlotMenuItem::OnNavigate(int32_t user, int32_t direction)
{
    if (!m_running || m_state != kStateRunning || m_list == nullptr)
        return false;
    const int32_t before = GetSelectedRow();
    m_list->OnNavigate(user, direction);
    if (GetSelectedRow() != before)
        KyMenuUtils::PlayMenuSound(direction == 0 ? KyMenuUtils::kSoundUp : KyMenuUtils::kSoundDown);
    return true;
}

bool KyChooseSlotMenuItem::OnScroll(int32_t user, float amount)
{
    return m_list != nullptr && m_list->OnScroll(user, amount);
}

// This platform has no account picker: the input is taken and nothing happens.
bool KyChooseSlotMenuItem::OnRPadUp(int32_t /*user*/) { return true; }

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
    if (CountSlotsWithStatus(kDeleting) > 0 || IsSlotInUseByOtherUser(slot) || IsSlotBlocked(slot))
    {
        KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundRefused);
        return true;
    }
    KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundSelect);
    BeginDelete(slot);
    return true;
}

bool KyChooseSlotMenuItem::OnRename(int32_t /*user*/)
{
    const int32_t slot = GetSelectedRow();
    if (m_list == nullptr || slot < 0 || slot >= kSlotCount)
        return false;
    if (m_slots[slot].status == kEmpty || !m_running || m_state != kStateRunning || IsSlotBlocked(slot) ||
        IsSlotInUseByOtherUser(slot) || IsSlotLockedForPlayMode(slot) || m_slots[slot].status != kHoldsProfile)
    {
        KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundRefused);
        return true;
    }
    BeginRename(slot);
    return true;
}

// --- Delete and rename ---------------------------------------------------------

void KyChooseSlotMenuItem::BeginDelete(int32_t slot)
{
    m_operationSlot = slot;
    ChangeState(kStateDeleting);
    if (m_selectionActive != nullptr)
        m_selectionActive(m_selectionActiveContext, m_localUserIndex, slot, true);
    if (m_prompt == nullptr)
    {
        EndOperation(slot);
        return;
    }
    m_prompt->SetSettings(KyChooseSlotPromptSettings());
    m_prompt->Show(m_localUserIndex, int32_t(std::size(kChooseSlotDeleteLines)), kChooseSlotDeleteLines, true, this,
                   &KyChooseSlotMenuItem::OnDeletePrompt, false);
}

void KyChooseSlotMenuItem::OnDeletePrompt(void* self, int32_t /*user*/, int32_t answer)
{
    auto* item = static_cast<KyChooseSlotMenuItem*>(self);
    const int32_t slot = item->m_operationSlot;
    if (answer == 0 && item->IsSlotDeletable(slot))
    {
        item->m_slots[slot].status = kDeleteWanted;
        item->ChangeState(kStateRunning);
        return;
    }
    item->EndOperation(slot);
}

void KyChooseSlotMenuItem::BeginRename(int32_t slot)
{
    m_operationSlot = slot;
    ChangeState(kStateSaving);
    if (m_selectionActive != nullptr)
        m_selectionActive(m_selectionActiveContext, m_localUserIndex, slot, true);
    auto* input = m_menuManager != nullptr
                      ? dynamic_cast<KyTextInputMenu*>(m_menuManager->FindRegisteredMenu("TextInputMenu"))
                      : nullptr;
    if (input == nullptr || m_menuManager->IsMenuActive("TextInputMenu"))
    {
        EndOperation(slot);
        return;
    }
    input->SetPromptLines("ksiEnterUserLabel", "ksiEnterUserLabelLine1", "ksiEnterUserLabelLine2");
    input->SetText(m_slots[slot].summary.label.CStr());
    input->SetMaxLength(uint32_t(kLabelMaxLength));
    if (m_localUserIndex >= 0)
        input->SetOwner(m_localUserIndex);
    input->GetAcceptListeners().Add(&KyChooseSlotMenuItem::OnLabelEntered, this);
    input->GetCancelListeners().Add(&KyChooseSlotMenuItem::OnLabelCancelled, this);
    m_textInputShown = true;
    m_menuManager->PushMenu("TextInputMenu");
}

void KyChooseSlotMenuItem::RemoveTextInputListeners()
{
    if (!m_textInputShown)
        return;
    m_textInputShown = false;
    auto* input = m_menuManager != nullptr
                      ? dynamic_cast<KyTextInputMenu*>(m_menuManager->FindRegisteredMenu("TextInputMenu"))
                      : nullptr;
    if (input == nullptr)
        return;
    input->GetAcceptListeners().Remove(&KyChooseSlotMenuItem::OnLabelEntered, this);
    input->GetCancelListeners().Remove(&KyChooseSlotMenuItem::OnLabelCancelled, this);
}

void KyChooseSlotMenuItem::OnLabelEntered(void* self, const char* text)
{
    auto* item = static_cast<KyChooseSlotMenuItem*>(self);
    item->RemoveTextInputListeners();
    const int32_t slot = item->m_operationSlot;
    if (slot < 0 || slot >= kSlotCount || item->m_slots[slot].status != kHoldsProfile)
        return;
    const KyStringFixed<64> label = CutLabel(text);
    if (std::strcmp(label.CStr(), item->m_slots[slot].summary.label.CStr()) == 0)
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyChooseSlotMenuItem::OnLabelEntered", "Name has not been changed");
        return;
    }
    item->m_slots[slot].summary.label = label;
    item->m_slots[slot].status = kSaveWanted;
    KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundSelect);
}

void KyChooseSlotMenuItem::OnLabelCancelled(void* self)
{
    auto* item = static_cast<KyChooseSlotMenuItem*>(self);
    item->RemoveTextInputListeners();
    KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundBack);
}

void KyChooseSlotMenuItem::EndOperation(int32_t slot)
{
    m_operationSlot = -1;
    if (m_state == kStateDeleting || m_state == kStateSaving)
        ChangeState(kStateRunning);
    if (m_selectionActive != nullptr)
        m_selectionActive(m_selectionActiveContext, m_localUserIndex, slot, false);
}
