#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuItem.h"

class KyFlashRenderDelegate;
class KyGameUserManager;
class KyGuidePreviewSlot;
class KyPlayerSetupEquipmentPreviewMenuItem;
class KyGameUserProfileManager;
struct KyGameUserProfileInfo;
class KyMenuItemButtonHelp;
class KyMenuItemImage;
class KyMenuItemListBox;
class KyMenuItemMarqueeLabel;
class KyMenuManager;
class KyScreenFontRenderDelegate;
class KyChooseSlotPromptMenuItem;
class PlatformUser;

// One save slot's row as the list shows it: the "ui.saveslot" clip with the
// slot's label (the default "Player n" label while the player gave none),
// two text lines (line 0 "empty", "error" or the last-save date; line 1 the
// play time), the current level, the name tag and the permanent-keep sign.
// A row that is disabled or not available draws dimmed.
class KySaveSlotMenuItem : public KyMenuItem
{
public:
    static constexpr float kWidth = 310.0f;
    static constexpr float kHeight = 118.0f;
    static constexpr uint32_t kTextColour = 0xFFFFFFFFu;
    static constexpr uint32_t kDimmedTextColour = 0x808080FFu;

    KySaveSlotMenuItem();
    ~KySaveSlotMenuItem() override;
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    float GetWidth() const override { return kWidth; }
    float GetHeight() const override { return kHeight; }
    void Tick(float dt) override;
    void Destroy() override;

    // Empties the row and marks it with its slot number (1-8).
    void Reset(int32_t slotNumber);
    void SetSlotNumber(uint8_t number);
    void SetCurrentLevel(int32_t level);
    // Null means empty.
    void SetLine0Text(const char* text);
    void SetLine1Text(const char* text);
    // The player's label; custom when the player set it. Empty shows the default label.
    void SetUserLabel(const char* text, bool custom);
    void SetNameTagUser(int32_t user);
    // -1 none, 1 first look, any other value the second.
    void SetPermanentKeep(int32_t value);
    void SetAvailable(bool available) { m_available = available; }
    void SetFocused(bool focused);
    // The relic shown at "mutation"; kNoMutation hides it.
    static constexpr uint32_t kNoMutation = 0xFFFFFFFFu;
    void SetMutation(uint32_t relicId);
    uint32_t GetMutation() const { return m_mutation; }
    // The profile's alien head in its hat (by the hat's id) and palette at
    // the row's "headpreview"; a hat the armory lacks shows no head.
    void SetHeadPreview(uint32_t hatId, uint32_t group, uint32_t palette);
    void ClearHeadPreview();
    // The equipped gun's icon at "itempreview1" on that frame of the guns'
    // display ("weapondisplay"); 0 hides it.
    void SetItemPreviewFrame(int32_t frame);
    int32_t GetItemPreviewFrame() const { return m_itemPreviewFrame; }
    // The label scrolls inside its 150-unit place when it is longer.
    const KyMenuItemMarqueeLabel* GetNameLabel() const { return m_nameLabel; }
    // Gives the row's clip up (the chooser's rows when it is torn down); the
    // row then draws no clip and its texts and icons have no place.
    void UnloadSlotClip();
    // Null without a head.
    const KyPlayerSetupEquipmentPreviewMenuItem* GetHeadPreview() const;
    const KyFlashRenderDelegate* GetHeadDelegate() const;

    uint8_t GetSlotNumber() const { return m_slotNumber; }
    int32_t GetCurrentLevel() const { return m_currentLevel; }
    const char* GetLine0Text() const { return m_line0.CStr(); }
    const char* GetLine1Text() const { return m_line1.CStr(); }
    const char* GetUserLabel() const { return m_userLabel.CStr(); }
    bool HasCustomLabel() const { return m_customLabel; }
    // What the label place shows: the user label, else the default label.
    const char* GetShownLabel() const { return m_shownLabel.CStr(); }
    int32_t GetNameTagUser() const { return m_nameTagUser; }
    int32_t GetPermanentKeep() const { return m_permanentKeep; }
    bool IsAvailable() const { return m_available; }
    bool IsFocused() const { return m_focused; }
    // Enabled and available: drawn in full colour.
    bool IsDrawnBright() const;
    uint32_t GetShownTextColour() const { return IsDrawnBright() ? kTextColour : kDimmedTextColour; }
    KyMenuItemImage* GetClipItem() const { return m_clip; }

    // The localised "ksiDefaultUserLabel" filled with the number; used as a
    // format only when it takes exactly one number, else the text and the
    // number (the number alone without a text).
    static KyStringFixed<64> FormatDefaultLabel(int32_t number);

    // The row's texts: the slot number, the level and the two lines.
    enum Text
    {
        kTextNumber,
        kTextLevel,
        kTextLine0,
        kTextLine1,
        kTextCount
    };
    const KyScreenFontRenderDelegate* GetText(Text which) const { return m_texts[which]; }

private:
    void ShowText(Text which, const char* text);
    void RefreshLabel();

    void PlaceNameLabel();

    KyMenuItemImage* m_clip = nullptr;
    KyMenuItemMarqueeLabel* m_nameLabel = nullptr;
    int32_t m_itemPreviewFrame = 0;
    KyScreenFontRenderDelegate* m_texts[kTextCount] = {};
    std::unique_ptr<KyGuidePreviewSlot> m_head;
    KyStringFixed<64> m_line0;
    KyStringFixed<64> m_line1;
    KyStringFixed<64> m_userLabel;
    KyStringFixed<64> m_shownLabel;
    int32_t m_currentLevel = 0;
    uint8_t m_slotNumber = 0;
    bool m_customLabel = false;
    int32_t m_nameTagUser = -1;
    int32_t m_permanentKeep = -1;
    uint32_t m_mutation = kNoMutation;
    bool m_available = true;
    bool m_focused = false;
    bool m_drawnBright = true;
};

// The save-slot chooser of a joining user: eight slots of the profile with
// their summaries, loaded in the background one request at a time; the user
// picks a slot, renames the profile in it or deletes it (after a prompt).
// The owner starts it for the user, polls GetStateCode and reads the chosen
// slot in "Selected".
class KyChooseSlotMenuItem : public KyMenuItem
{
public:
    // The chooser's states, named "Idle", "Running", "Canceled", "Selected",
    // "Deleting", "Saving" and "UserChanged" (KyChooseSlotMenuItem.cpp).
    class BaseState;
    class IdleState;
    class RunningState;
    class CanceledState;
    class SelectedState;
    class DeletingState;
    class SavingState;
    class UserChangedState;

    static constexpr int32_t kSlotCount = 8;
    static constexpr int32_t kLoadRetries = 3;
    static constexpr int32_t kLabelMaxLength = 24;
    static constexpr float kRowWidth = 310.0f;
    static constexpr float kRowHeight = 118.0f;

    // Slot status.
    enum Status : int32_t
    {
        kNotRequested = -1,
        kLoadWanted = 0,
        kLoading = 1,
        kHoldsProfile = 2,
        kEmpty = 3,
        kUnreadable = 4,
        kDeleting = 5,
        kSaving = 6,
        kDeleteWanted = 7,
        kSaveWanted = 8,
    };
    // State codes for the owner.
    static constexpr int32_t kCodeNotRunning = -1;
    static constexpr int32_t kCodeRunning = 1;
    static constexpr int32_t kCodeCanceled = 2;
    static constexpr int32_t kCodeSelected = 3;
    static constexpr int32_t kCodeUserChanged = 6;

    using SelectionActiveCallback = void (*)(void* context, int32_t user, int32_t slot, bool active);
    using SlotBlockedQuery = bool (*)(void* context, int32_t user, int32_t slot);
    using SlotChangedCallback = void (*)(void* context, int32_t user, int32_t slot);

    KyChooseSlotMenuItem(KyGameUserManager* users, KyMenuManager* menus, KyGameUserProfileManager* profiles);
    ~KyChooseSlotMenuItem() override;
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void SetSelectionActiveCallback(SelectionActiveCallback callback, void* context)
    {
        m_selectionActive = callback;
        m_selectionActiveContext = context;
    }
    void SetSlotBlockedQuery(SlotBlockedQuery query, void* context)
    {
        m_slotBlocked = query;
        m_slotBlockedContext = context;
    }
    void SetSlotChangedCallback(SlotChangedCallback callback, void* context)
    {
        m_slotChanged = callback;
        m_slotChangedContext = context;
    }
    // Play mode 2 (per-user preferences) refuses slots of older profiles.
    void SetPlayMode(int32_t mode) { m_playMode = mode; }

    void Start(PlatformUser* platformUser);
    void Stop();
    int32_t GetStateCode() const;
    const char* GetStateName() const;
    // Only in "Selected": the chosen slot and whether it holds no profile.
    bool GetSelectedSlot(int32_t& slot, bool& empty) const;
    int32_t GetSlotStatus(int32_t slot) const;
    const KyGameUserProfileInfo* GetSlotSummary(int32_t slot) const;
    void ReloadSlot(int32_t slot);
    void SelectRow(int32_t slot);
    void SetAccountSwitchAllowed(bool allowed) { m_accountSwitchAllowed = allowed; }
    int32_t GetSelectedRow() const;
    int32_t CountSlotsWithStatus(int32_t status) const;
    bool IsSlotDeletable(int32_t slot) const;
    bool IsSlotInUseByOtherUser(int32_t slot) const;
    bool IsSlotLockedForPlayMode(int32_t slot) const;
    bool IsRowEnabled(int32_t slot) const;
    KySaveSlotMenuItem* GetSaveSlotItem(int32_t slot) const;
    KyChooseSlotPromptMenuItem* GetPrompt() const { return m_prompt; }
    // The button prompts under the list: select, cancel, rename, delete.
    enum HelpIndex : int32_t
    {
        kHelpSelect,
        kHelpCancel,
        kHelpRename,
        kHelpDelete,
        kHelpCount
    };
    KyMenuItemButtonHelp* GetButtonHelp(int32_t index) const
    {
        return index >= 0 && index < kHelpCount ? m_helps[index] : nullptr;
    }
    KyMenuItemMarqueeLabel* GetNameLabel() const { return m_nameLabel; }
    // Where the prompt strip lies over the list: pointer input there is
    // taken and does nothing; invalid while the strip does not reach the list.
    const KyBounds2D& GetPointerDeadZone() const { return m_pointerDeadZone; }
    bool IsInPointerDeadZone(float x, float y) const;
    KyMenuItemListBox* GetList() const { return m_list; }
    // Sizes the list to the header's list area ("scissorrect") and centres it
    // there, clipping its rows to it, with its scroll margins (20 above, 32
    // below); nothing while the area is missing or unchanged.
    void LayoutList();
    const char* GetUserName() const { return m_userName.CStr(); }
    int32_t GetLocalUserIndex() const { return m_localUserIndex; }
    // The row an accept pressed while slots loaded waits to take; -1 none.
    int32_t GetPendingAcceptRow() const;

    // "999:59:59" from 3,599,999 s on, "%d:%02d:%02d" past nine hours, else "%02d:%02d:%02d".
    static KyStringFixed<64> FormatPlayTime(uint64_t seconds);
    // The label as a user typed it, cut to kLabelMaxLength bytes on a character boundary.
    static KyStringFixed<64> CutLabel(const char* text);

    void Tick(float dt) override;
    void Destroy() override;
    bool OnAcceptSelection(int32_t user) override;
    bool OnHoldSelectComplete(int32_t user) override;
    bool OnBack(int32_t user) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    bool OnScroll(int32_t user, float amount) override;
    bool OnRPadUp(int32_t user) override;
    bool OnDelete(int32_t user) override;
    bool OnRename(int32_t user) override;
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    bool HitTestPointer(const Math::KyVector2& point) override;

private:
    enum State
    {
        kStateIdle,
        kStateRunning,
        kStateCanceled,
        kStateSelected,
        kStateDeleting,
        kStateSaving,
        kStateUserChanged,
        kStateCount
    };
    // Status, retries and summary of one slot (KyChooseSlotMenuItem.cpp).
    struct Slot;

    void BuildChildren();
    void PlaceButtonHelps();
    void UpdatePointerDeadZone();
    static bool OnSelectHelpTapped(void* self, int32_t user);
    static bool OnCancelHelpTapped(void* self, int32_t user);
    static bool OnRenameHelpTapped(void* self, int32_t user);
    static bool OnDeleteHelpTapped(void* self, int32_t user);
    void ChangeState(State state);
    void PumpRequests();
    void UpdateRows();
    void FillRow(int32_t slot, const KyGameUserProfileInfo* summary);
    void ShowErrorRow(int32_t slot);
    static void ShowHeadPreview(KySaveSlotMenuItem& row, const KyGameUserProfileInfo& summary);
    bool IsSlotBlocked(int32_t slot) const;
    // A slot still loads, or waits for or runs a delete or a label save.
    bool IsAnySlotBusy() const;
    void BuildStates();
    void DestroyStates();
    BaseState* CurrentState() const;
    void TellSelectionActive(int32_t slot, bool active);
    static void OnLoaded(void* self, const KyGameUserProfileInfo* info, int32_t error, int32_t detail);
    static void OnDeleted(void* self, bool done);
    static void OnSaved(void* self, bool done);

    SelectionActiveCallback m_selectionActive = nullptr;
    void* m_selectionActiveContext = nullptr;
    SlotBlockedQuery m_slotBlocked = nullptr;
    void* m_slotBlockedContext = nullptr;
    SlotChangedCallback m_slotChanged = nullptr;
    void* m_slotChangedContext = nullptr;
    KyGameUserManager* m_userManager;
    KyMenuManager* m_menuManager;
    KyGameUserProfileManager* m_profiles;
    KyMenuItemImage* m_header = nullptr;
    KyMenuItemListBox* m_list = nullptr;
    KySaveSlotMenuItem* m_rows[kSlotCount] = {};
    KyChooseSlotPromptMenuItem* m_prompt = nullptr;
    KyMenuItemButtonHelp* m_helps[kHelpCount] = {};
    KyMenuItemMarqueeLabel* m_nameLabel = nullptr;
    KyBounds2D m_pointerDeadZone;
    // The list area the list was last laid out to (the item's own space).
    KyBounds2D m_listArea;
    KyStringFixed<64> m_userName;
    int32_t m_localUserIndex = -1;
    bool m_userChanged = false;
    bool m_accountSwitchAllowed = true;
    PlatformUser* m_platformUser = nullptr;
    uint64_t m_onlineId = 0;
    Slot* m_slots;
    BaseState* m_states[kStateCount] = {};
    State m_state = kStateIdle;
    bool m_running = false;
    int32_t m_playMode = 0;
    // Bit n: slot n was deleted and is read again to see whether its profile went.
    uint32_t m_deleteChecks = 0;
};
