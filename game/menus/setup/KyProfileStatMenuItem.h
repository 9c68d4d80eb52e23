#pragma once

#include "engine/ui/KyMenuItemListBoxItem.h"

class KyFlashMovieClip;
class KyMenuItemImage;
class KyMenuItemLabel;

// One row of a statistics list box: a label and a value over a copy of a row
// clip ("ui.categorypostgame" when none is given); the label stands at the
// clip's "summ0txt" and the value at its "summ0num", and the row takes the
// clip's size (4 units taller). Game thread only.
class KyProfileStatMenuItem : public KyMenuItemListBoxItem
{
public:
    static constexpr float kTextScale = 0.475f;
    static constexpr uint32_t kOutlineColour = 0x202020FFu;
    static constexpr float kOutlineWidth = 0.25f;

    explicit KyProfileStatMenuItem(KyFlashMovieClip* rowClip);
    ~KyProfileStatMenuItem() override;
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // The row's own parts only (the list box draws the rows it shows).
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void Destroy() override;

    void SetLabel(const char* text);
    void SetLabelMaxWidth(float width);
    void SetValue(const char* text);
    KyMenuItemImage* GetRowImage() const { return m_rowImage; }
    KyMenuItemLabel* GetLabel() const { return m_label; }
    KyMenuItemLabel* GetValueLabel() const { return m_value; }

private:
    void BuildRow(KyFlashMovieClip* rowClip);

    KyMenuItemImage* m_rowImage = nullptr;
    KyMenuItemLabel* m_label = nullptr;
    KyMenuItemLabel* m_value = nullptr;
};
