#pragma once

#include <cstdint>

#include "engine/resource/storage/KyControlBindingTable.h"
#include "engine/ui/KyMenuItem.h"

class KyBindingButtonMenuItem;
class KyMenuItemImage;
class KyMenuItemLabel;

// One row of the key bindings page: an action's name and its two binding
// columns. Left and right (or the pointer) pick a column; a capture (accept,
// or a tap on a column) binds the next keyboard key, mouse button or wheel
// direction to it. Refused keys (Escape, F2, the system and media keys) and
// back end the capture without binding; delete clears the column. The row
// edits the binding table its source gives (the controlling user's) in place
// and calls its binding changed callback whenever a capture ends.
class KyKeyBindingMenuItem : public KyMenuItem
{
public:
    using BindingChanged = void (*)(void* userData, const KyControlBindingSlot& binding, int32_t flag);
    using TableSource = KyControlBindingTable* (*)(void* userData);

    KyKeyBindingMenuItem(uint32_t labelKeyHash, uint32_t actionHash);
    ~KyKeyBindingMenuItem() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // Whether a Windows virtual-key code can be bound.
    static bool IsBindableKey(uint32_t code);

    void SetBindingChanged(BindingChanged callback, void* userData)
    {
        m_changed = callback;
        m_changedData = userData;
    }
    void SetTableSource(TableSource source, void* userData)
    {
        m_tableSource = source;
        m_tableData = userData;
    }
    KyControlBindingTable* GetBindingTable() const;

    void SelectColumn(int32_t column);
    int32_t GetSelectedColumn() const { return m_selected; }
    void BeginCapture(int32_t user);
    bool IsCapturing() const { return m_capturing; }
    // Clears every column (the selected one spared while capturing) showing the same input.
    void ClearMatchingBinding(const KyControlBindingSlot& binding);
    // The columns show the table's bindings again.
    void RefreshColumns();
    KyBindingButtonMenuItem* GetColumn(int32_t column) const { return m_columns[column == 1 ? 1 : 0]; }
    KyMenuItemLabel* GetLabel() const { return m_label; }
    // The box at the row clip's "tooltip" child, beside the row, added as a
    // child at depth -100 (as an options button places it).
    void PlaceTooltip(KyMenuItem* box);
    void SetExtraValue(int32_t value) { m_extra = value; }
    int32_t GetExtraValue() const { return m_extra; }

    // A raw key event (the input manager's key-down filters call it while a capture runs).
    void OnRawKey(uint32_t code, bool* consumed);

    void Tick(float dt) override;
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    bool OnGestureMove(int32_t user, const KyInputEvent& event) override;
    bool OnBack(int32_t user) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    bool OnDelete(int32_t user) override;
    void AddFocusUser(int32_t user, int32_t direction) override;
    void RemoveFocusUser(int32_t user) override;

private:
    static void OnKeyDownFilter(void* self, uint32_t code, bool* consumed);
    KyControlBindingRow* FindRow() const;
    void SetSelectedBinding(int32_t kind, int32_t code);
    void EndCapture(int32_t flag);
    // Ends a capture without calling back (the row lost its focus).
    void AbandonCapture();
    void Subscribe(bool on);
    void ShowFocusLook();
    int32_t ColumnAt(const KyInputEvent& event);

    BindingChanged m_changed = nullptr;
    void* m_changedData = nullptr;
    TableSource m_tableSource = nullptr;
    void* m_tableData = nullptr;
    uint32_t m_labelKeyHash;
    uint32_t m_action;
    int32_t m_extra = -1;
    KyMenuItemImage* m_clip = nullptr;
    KyMenuItemLabel* m_label = nullptr;
    KyBindingButtonMenuItem* m_columns[2] = {};
    bool m_capturing = false;
    bool m_subscribed = false;
    int32_t m_capturingUser = -1;
    int32_t m_selected = 0;
    uint8_t m_mouseButtonsBefore = 0;
};
