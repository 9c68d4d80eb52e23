#pragma once

#include <cstdint>

#include "engine/ui/KyMenuItemListBoxItem.h"

class KyMenuItemImage;
class KyMenuItemLabel;

// One row of a character statistics list: the stat's icon, its name and its
// value over "ui.summary.stat.row", with an optional grey second figure at
// the value's place that pushes the value to its left ("12 / " then a grey
// "40"). The row clip is centred on the row's origin, as the list box places
// its rows by their centre; the row is as high as the clip. Game thread only.
class KyStatDetailMenuItem : public KyMenuItemListBoxItem
{
public:
    static constexpr const char* kRowClip = "ui.summary.stat.row";
    static constexpr float kTextScale = 0.5f;
    static constexpr uint32_t kTextColour = 0xFFFFFFFFu;
    static constexpr uint32_t kSecondColour = 0x9E9E9EFFu;
    static constexpr float kNameWidth = 250.0f;
    // Without an icon the name takes the icon's place as well.
    static constexpr float kNameWidthWithoutIcon = 300.0f;
    static constexpr float kDefaultHeight = 32.0f;

    KyStatDetailMenuItem();
    ~KyStatDetailMenuItem() override;
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // The stat's icon label ("lifesteal", "resistance", ...; empty: no icon),
    // its name and value as shown, and the grey figure (null or empty: none).
    void SetStat(const char* iconLabel, const char* name, const char* value, const char* second);

    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void Destroy() override;

    KyMenuItemImage* GetRowImage() const { return m_rowImage; }
    KyMenuItemLabel* GetNameLabel() const { return m_nameLabel; }
    KyMenuItemLabel* GetValueLabel() const { return m_valueLabel; }
    KyMenuItemLabel* GetSecondLabel() const { return m_secondLabel; }

private:
    void CreateWidgets();
    void DestroyWidgets();

    KyMenuItemImage* m_rowImage = nullptr;
    KyMenuItemLabel* m_nameLabel = nullptr;
    KyMenuItemLabel* m_valueLabel = nullptr;
    KyMenuItemLabel* m_secondLabel = nullptr;
};
