#pragma once

#include <cstdint>

#include "engine/ui/KyMenuItem.h"

class KyMenuItemImage;
class KyMenuItemLabel;

// Why the train shop's slot under a player's alien cannot be bought: the
// "shop.cannot.purchase" sign, with a word under it for a full heart stock
// (4, "ksiFull"), a locked palette (5, "ksiLocked") or an owned one (6,
// "ksiOwned"); every other reason shows the plain sign.
class KyShopErrorIconMenuItem : public KyMenuItem
{
public:
    KyShopErrorIconMenuItem() = default;
    void Destroy() override;
    void SetError(int32_t code);
    int32_t GetError() const { return m_error; }
    KyMenuItemImage* GetIcon() const { return m_icon; }
    // The shown word's key, null without one.
    const char* GetTextKey() const { return m_textKey; }

private:
    KyMenuItemImage* m_icon = nullptr;
    KyMenuItemLabel* m_label = nullptr;
    const char* m_textKey = nullptr;
    int32_t m_error = -1;
};
