#pragma once

#include <cstdint>

#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuItem.h"

class KyGameUserManagerBase;
class KyMenuItemImage;
class KyPlayerInfoMenuItem;
class KyReadyButtonMenuItem;
class KyScreenFontRenderDelegate;

// One user's panel on the end-of-story screen: the user's name-tag card
// (the player information item in its "nametag" mode) over the progress
// card ("ui.endstory.card") with how much of the collectable content the
// user has unlocked (guns, palettes, hats, relics: a bar and a number each)
// and a continue button that shows to a local user once the screen takes
// accepts; a tap on it calls the click callback with the user.
class KyEndStoryUserMenuItem : public KyMenuItem
{
public:
    static constexpr const char* kCardClip = "ui.endstory.card";
    static constexpr int32_t kCategoryCount = 4;

    // One category's unlock figures.
    struct Figure
    {
        uint32_t total = 0;
        uint32_t unlocked = 0;
        float percentage = 0.0f;
    };
    // The bar's frame of a percentage: 100 from 100 on, else int(p / 100 x 98 + 1).
    static uint16_t ProgressFrame(float percentage);
    // The number shown: empty from 100 on, else "%.0f" of trunc(p + 0.5).
    static KyStringFixed<16> FormatPercent(float percentage);

    using ClickCallback = bool (*)(void* owner, int32_t user);

    explicit KyEndStoryUserMenuItem(KyGameUserManagerBase* users);
    ~KyEndStoryUserMenuItem() override;

    // Builds the panel for the user and shows its figures.
    void SetUser(int32_t user);
    int32_t GetUser() const { return m_user; }
    // The figures in the card's order: guns, palettes, hats, relics.
    void SetFigures(const Figure (&figures)[kCategoryCount]);
    const Figure& GetFigure(int32_t index) const { return m_figures[index < 0 || index > 3 ? 0 : index]; }
    void ShowReadyButton();
    bool IsReadyButtonShown() const { return m_readyShown; }
    void SetReady(bool ready);
    bool IsReady() const { return m_ready; }
    KyReadyButtonMenuItem* GetReadyButton() const { return m_readyButton.Get(); }
    void SetClickCallback(void* owner, ClickCallback callback)
    {
        m_clickOwner = owner;
        m_click = callback;
    }
    // A tap inside the continue button's "button" calls the click callback
    // with the user; true then, false elsewhere.
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    KyMenuItemImage* GetCard() const { return m_card.Get(); }
    KyPlayerInfoMenuItem* GetPlayerPanel() const { return m_playerPanel.Get(); }
    void Destroy() override;

private:
    void ShowProgress();
    void ReleaseTexts();

    KyGameUserManagerBase* m_users = nullptr;
    int32_t m_user = -1;
    KySmartPointer<KyPlayerInfoMenuItem> m_playerPanel;
    KySmartPointer<KyMenuItemImage> m_card;
    KySmartPointer<KyReadyButtonMenuItem> m_readyButton;
    void* m_clickOwner = nullptr;
    ClickCallback m_click = nullptr;
    Figure m_figures[kCategoryCount];
    KyScreenFontRenderDelegate* m_title = nullptr;
    KyScreenFontRenderDelegate* m_labels[kCategoryCount] = {};
    KyScreenFontRenderDelegate* m_numbers[kCategoryCount] = {};
    bool m_readyShown = false;
    bool m_ready = false;
};
