#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/core/KySmartPointer.h"
#include "game/menus/KyPlayerSetupChooseRelicMenuItem.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "game/menus/KyPlayerSetupMenuItem.h"

// The states of a player setup panel. Each decides what the panel shows and
// what its user's input does; a state asks for a change by name through the
// panel (queued) and never calls another state. A state that needs values
// has them written into its object, found by name, just before the change.
class KyPlayerSetupMenuItem::BaseState : public KyBaseEmptyState
{
public:
    explicit BaseState(KyPlayerSetupMenuItem* panel) : m_panel(panel) {}

    // Input (true: handled). Direction 0 up, 1 down, 2 left, 3 right.
    virtual bool OnNavigate(int32_t) { return false; }
    virtual bool OnAccept() { return false; }
    // The screen's entry value (SetNotFromNodeMap).
    virtual bool OnBack(int32_t) { return true; }
    virtual bool OnToggleFavorite() { return true; }
    virtual bool OnHoldConfirm() { return false; }
    virtual bool OnHoldReleased() { return false; }
    virtual bool OnLeftBumper() { return false; }
    virtual bool OnRightBumper() { return false; }
    virtual bool OnLeftTrigger() { return false; }
    virtual bool OnRightTrigger() { return false; }
    virtual bool OnScroll(float) { return false; }
    virtual void EnterLockbox() {}
    virtual bool DrawsPanel() { return true; }
    virtual void OnItemsSold() {}
    virtual bool CanHold() { return true; }
    virtual bool IsGridCursorOnBottomEdge() { return false; }
    virtual bool CanLeaveLockbox(int32_t) { return true; }
    virtual void OnItemFavoriteChanged(int32_t, bool) {}
    virtual void SetReadyButton(bool, bool) {}
    virtual int32_t GetSelection() { return -1; }
    virtual void SetSelection(int32_t) {}
    virtual void CommitChoice() {}
    // The state's part of message 126 (offsets from the message's start);
    // false when it writes none.
    virtual bool WriteStateRecord(uint8_t*) { return false; }
    // A peer's message 126 (already checked in size and range).
    virtual bool ReadStateRecord(const uint8_t*) { return false; }
    virtual void OnRemoteProfileUpdated() {}
    virtual void PostUpdate() {}

protected:
    KyPlayerSetupMenuItem* Panel() const { return m_panel; }
    int32_t User() const { return m_panel->m_user; }
    void WriteHash(uint8_t* message) const;

private:
    KyPlayerSetupMenuItem* m_panel;
};

class KyPlayerSetupMenuItem::NoUserState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override;
    void Tick(float) override;
};

class KyPlayerSetupMenuItem::ReadyState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char* previousState) override;
    void OnExit(const char*) override;
    bool OnBack(int32_t) override;
    bool OnLeftBumper() override { return true; }
    bool OnRightBumper() override;
    const char* GetPreviousState() const { return m_previous.CStr(); }

private:
    KyStringFixed<64> m_previous;
};

class KyPlayerSetupMenuItem::PreLockboxState : public BaseState
{
public:
    using BaseState::BaseState;
    void EnterLockbox() override;
};

class KyPlayerSetupMenuItem::LockboxState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override;
    // Card A follows the list's cursor.
    void Tick(float) override;
    bool OnNavigate(int32_t direction) override;
    bool OnAccept() override;
    bool OnToggleFavorite() override;
    bool CanLeaveLockbox(int32_t value) override { return value == 1 || value == 0; }
};

class KyPlayerSetupMenuItem::PostLockboxState : public BaseState
{
public:
    using BaseState::BaseState;
};

class KyPlayerSetupMenuItem::AwayState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override;
    void Tick(float) override;
};

class KyPlayerSetupMenuItem::PreSelectEquipmentStateV2 : public BaseState
{
public:
    using BaseState::BaseState;
    void Tick(float dt) override;
};

class KyPlayerSetupMenuItem::SelectEquipmentStateV2 : public BaseState
{
public:
    // The arrows go to the slot drawn nearest in their direction (0 up, 1
    // down, 2 left, 3 right) from the place of `from`, within 45 degrees of
    // it: the nearer along the way and the less aside of it, the better. A
    // tie goes to `cameFrom`, the slot the cursor last left, so that an
    // arrow and its opposite lead back; then to the leftmost and topmost.
    // -1 when nothing that is shown stands that way.
    static int32_t TargetInDirection(const GearPlace (&places)[kSlotReady + 1], int32_t from, int32_t direction,
                                     int32_t cameFrom);

    using BaseState::BaseState;
    void OnEnter(const char*) override;
    void OnExit(const char*) override;
    void OnDestroy() override { m_selected = -1; }
    void Tick(float) override;
    bool OnNavigate(int32_t direction) override;
    bool OnAccept() override;
    bool OnBack(int32_t value) override;
    bool OnRightBumper() override;
    bool WriteStateRecord(uint8_t* message) override;
    bool ReadStateRecord(const uint8_t* message) override;
    void OnRemoteProfileUpdated() override;

    int32_t GetSelected() const { return m_selected; }
    void Select(int32_t slot);
    void SetPresetSlot(int32_t slot) { m_preset = slot; }
    void SetGoToReady(bool on) { m_goToReady = on; }
    // Favourite bits of the equipped items as message 126 carries them.
    static uint8_t FavoriteBits(const KyPlayerSetupMenuItem& panel);

private:
    int32_t m_selected = -1;
    int32_t m_cameFrom = -1;
    int32_t m_preset = -1;
    bool m_goToReady = false;
};

class KyPlayerSetupMenuItem::ShowStatsStateV2 : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override;
    void OnExit(const char*) override;
    bool OnNavigate(int32_t direction) override;
    bool OnAccept() override;
    bool OnBack(int32_t value) override;
    bool OnRightBumper() override;
    bool CanHold() override { return false; }
    bool WriteStateRecord(uint8_t* message) override;
    bool ReadStateRecord(const uint8_t*) override;
    void SetSlot(int32_t slot, bool fromReadyButton)
    {
        m_slot = slot;
        m_fromReadyButton = fromReadyButton;
    }
    void SetReturnToReady(bool on) { m_returnToReady = on; }

private:
    int32_t m_slot = -1;
    bool m_fromReadyButton = false;
    bool m_returnToReady = false;
};

class KyPlayerSetupMenuItem::FlashSelectedIconStateV2 : public BaseState
{
public:
    static constexpr float kFlashSeconds = 0.25f;
    static constexpr float kBlinkPeriod = 0.1f;
    static constexpr float kBlinkShown = 0.05f;

    using BaseState::BaseState;
    void OnEnter(const char*) override { m_elapsed = 0.0f; }
    void Tick(float dt) override;
    void SetSlot(int32_t slot, bool backAllowed)
    {
        m_slot = slot;
        m_backAllowed = backAllowed;
    }
    int32_t GetSlot() const { return m_slot; }

private:
    float m_elapsed = 0.0f;
    int32_t m_slot = -1;
    bool m_backAllowed = true;
};

class KyPlayerSetupMenuItem::EditItemStateV2 : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override;
    void OnExit(const char*) override;
    void Tick(float) override;
    bool OnNavigate(int32_t direction) override;
    bool OnAccept() override;
    bool OnBack(int32_t) override;
    bool OnToggleFavorite() override;
    bool CanHold() override { return m_kind != kSlotPalette && m_kind != kSlotRelic; }
    bool OnHoldConfirm() override;
    bool OnHoldReleased() override;
    void OnItemsSold() override;
    bool IsGridCursorOnBottomEdge() override;
    bool WriteStateRecord(uint8_t* message) override;
    bool ReadStateRecord(const uint8_t* message) override;

    // The slot to edit, whether back may close the editor, and the state
    // that follows (empty: "EndEditItem").
    void Setup(int32_t kind, bool backAllowed, const char* returnState);
    int32_t GetKind() const { return m_kind; }
    bool IsBackAllowed() const { return m_backAllowed; }
    const char* GetReturnState() const { return m_return.CStr(); }
    // The window of list entries a state message carries marks of.
    static int32_t WindowStart(int32_t selected) { return selected > 32 ? selected - 32 : 0; }
    // The editor's title: the kind's name at the card's "line0" (null outside the editor).
    KyMenuItemLabel* GetKindLabel() const { return m_kindLabel.Get(); }
    static const char* KindLabelKey(int32_t kind);

private:
    void Close();
    void ReleaseKindLabel();

    KySmartPointer<KyMenuItemLabel> m_kindLabel;
    KyStringFixed<64> m_return;
    int32_t m_kind = -1;
    int32_t m_equippedId = -1;
    // The entry last tried on the alien (-2: none yet).
    int32_t m_triedOnId = -2;
    bool m_backAllowed = true;
};

class KyPlayerSetupMenuItem::EndEditItemStateV2 : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override;
    void OnExit(const char*) override;
    void Tick(float) override;
    bool CanHold() override { return false; }
    void Setup(int32_t kind, bool secondaryGunNext)
    {
        m_kind = kind;
        m_secondaryGunNext = secondaryGunNext;
    }

private:
    int32_t m_kind = -1;
    bool m_secondaryGunNext = false;
};

class KyPlayerSetupMenuItem::ChooseRelicState : public BaseState
{
public:
    using BaseState::BaseState;
    ~ChooseRelicState() override;
    void OnEnter(const char*) override;
    void OnExit(const char*) override;
    bool OnNavigate(int32_t direction) override;
    bool OnAccept() override;
    bool DrawsPanel() override { return false; }
    int32_t GetSelection() override;
    void SetSelection(int32_t index) override;
    void CommitChoice() override;
    void SetReadyButton(bool shown, bool ready) override;
    void SetPreset(const std::vector<uint32_t>& ids, uint32_t preselected);
    const std::vector<uint32_t>& GetCandidates() const { return m_candidates; }
    // The chooser shown while the state lasts (null outside it).
    KyPlayerSetupChooseRelicMenuItem* GetChooser() const { return m_chooser.Get(); }
    // Adds the relic to the inventory and equips it when asked.
    bool AddRelic(uint32_t relicId, bool equip);

private:
    void Finish(uint32_t relicId, const KyInventoryItem* item);
    void CreateChooser();
    void DestroyChooser();
    static void OnChooserChosen(void* self);

    std::vector<uint32_t> m_candidates;
    std::vector<uint32_t> m_preset;
    KySmartPointer<KyPlayerSetupChooseRelicMenuItem> m_chooser;
    uint32_t m_preselected = 0xFFFFFFFFu;
    bool m_usePreset = false;
};

class KyPlayerSetupMenuItem::EndChooseRelicState : public BaseState
{
public:
    using BaseState::BaseState;
    bool DrawsPanel() override { return false; }
};

class KyPlayerSetupMenuItem::EndEditSecondaryGunAfterChooseRelicStateV2 : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override;
    void OnExit(const char*) override;
    void Setup(const std::vector<uint32_t>& candidates, uint32_t chosen, int32_t mode)
    {
        m_candidates = candidates;
        m_chosen = chosen;
        m_mode = mode;
    }

private:
    std::vector<uint32_t> m_candidates;
    uint32_t m_chosen = 0xFFFFFFFFu;
    int32_t m_mode = -1;
};
