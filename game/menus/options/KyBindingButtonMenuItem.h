#pragma once

#include <cstdint>

#include "engine/resource/storage/KyControlBindingTable.h"
#include "engine/ui/KyMenuItem.h"

class KyMenuItemLabel;

// One binding column of a key row: shows what an action is bound to in that
// column (a key's name, "Mouse N", "Wheel up" or "Wheel down", "-" for
// nothing), or "???" while the row waits for a key. Focus lights its text.
class KyBindingButtonMenuItem : public KyMenuItem
{
public:
    static constexpr float kWidth = 120.0f;
    static constexpr float kHeight = 32.0f;
    // The binding's text keeps this far from the column's ends.
    static constexpr float kMargin = 4.0f;
    static constexpr uint32_t kTextColour = 0x202020FFu;
    static constexpr uint32_t kFocusedTextColour = 0x8D4122FFu;

    KyBindingButtonMenuItem(uint32_t actionHash, int32_t column);

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void SetBinding(const KyControlBindingSlot& binding);
    const KyControlBindingSlot& GetBinding() const { return m_binding; }
    // The waiting look draws "???" in place of the binding.
    void SetWaiting(bool waiting);
    bool IsWaiting() const { return m_waiting; }
    const char* GetShownText() const;
    uint32_t GetActionHash() const { return m_actionHash; }
    int32_t GetColumn() const { return m_column; }
    KyMenuItemLabel* GetLabel() const { return m_label; }

    void AddFocusUser(int32_t user, int32_t direction) override;
    void RemoveFocusUser(int32_t user) override;

private:
    void Refresh();

    KyMenuItemLabel* m_label = nullptr;
    KyControlBindingSlot m_binding;
    uint32_t m_actionHash;
    int32_t m_column;
    bool m_waiting = false;
};
