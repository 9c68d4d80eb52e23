#pragma once

#include <cstdint>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyStringFixed.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItem.h"

class KyGameUserManagerBase;
class KyMenuItemImage;
class KyMenuManager;
class KyScreenFontRenderDelegate;

// One user's chooser of a save-slot setting, box by box, on the player
// panel clip: a title, a description per box and the highlighted box. The
// user moves the highlight up and down or points at a box, then accepts or
// backs out; the chooser only records the outcome and its owner polls it.
// Input in the first 0.05 s is taken and ignored (the press that opened it).
class KyChooseSettingMenuItem : public KyMenuItem
{
public:
    static constexpr int32_t kChoosing = 0;
    static constexpr int32_t kBackedOut = 1;
    static constexpr int32_t kAccepted = 2;
    static constexpr float kInputGuardSeconds = 0.05f;
    static constexpr int32_t kMaxBoxes = 3;
    static constexpr int32_t kMaxTexts = 8;
    static constexpr uint32_t kDimmedColour = 0xFFFFFFD9u;
    // What a user without a profile shows.
    static constexpr int32_t kDefaultLevel = 1;
    static constexpr int32_t kDefaultDifficulty = 1;
    static constexpr const char* kDefaultRelic = "default_assault";

    // One text of the chooser clip.
    struct Text
    {
        const char* child;
        const char* key;
        // The widest it draws (in the clip's units); a longer text shrinks
        // as a whole to fit.
        float maxWidth;
        float scale;
        uint32_t colour;
        uint32_t effectColour;
        float effectWidth;
        // The box whose highlight dims it (-1: keeps its colour).
        int32_t dimBox;
    };
    // What sets the two choosers apart.
    struct Kind
    {
        const char* label;
        int32_t boxes;
        int32_t initialSelection;
        uint16_t creationFrame;
        const Text* texts;
        int32_t textCount;
    };

    KyChooseSettingMenuItem(const Kind& kind, KyGameUserManagerBase* users);
    ~KyChooseSettingMenuItem() override;

    void SetLocalUser(int32_t localUser);
    void SetUserName(const char* name) { m_userName = name != nullptr ? name : ""; }
    // The setting's value: selects its box; an unlisted value changes nothing.
    virtual void SetValue(int32_t value) = 0;
    virtual int32_t GetValue() const = 0;
    int32_t GetResult() const { return m_result; }
    int32_t GetSelection() const { return m_selection; }

    void Tick(float dt) override;
    void Destroy() override;
    bool OnAcceptSelection(int32_t user) override;
    bool OnBack(int32_t user) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    bool OnPointer(int32_t user, const KyMenuPointerState& pointer) override;

    // What the last refresh read of the user's profile.
    int32_t GetShownLevel() const { return m_shownLevel; }
    int32_t GetShownDifficulty() const { return m_shownDifficulty; }
    const char* GetShownRelic() const { return m_shownRelic.CStr(); }
    const KyScreenFontRenderDelegate* FindText(const char* child) const;
    KyMenuItemImage* GetCard() const { return m_card; }

protected:
    // The highlighted box's new number for a move up (0) or down (1).
    virtual int32_t NextSelection(int32_t direction) const = 0;
    // The difficulty colour and permadeath mode the card shows.
    virtual int32_t ShownDifficulty(int32_t profileDifficulty) const = 0;
    virtual int32_t ShownPermadeath() const = 0;
    void Select(int32_t box);
    void Refresh();

private:
    void CreateWidgets();
    void ApplyHighlight();
    void ReleaseWidgets();
    KyMovieClipRef ChooserClip() const;
    bool TakePoint(float x, float y, bool accept, int32_t user);

    const Kind& m_kind;
    KyGameUserManagerBase* m_userManager;
    KyMenuItemImage* m_card = nullptr;
    KyScreenFontRenderDelegate* m_texts[kMaxTexts] = {};
    int32_t m_localUser = -1;
    KyBounds2D m_boxAreas[kMaxBoxes];
    KyStringFixed<64> m_userName;
    int32_t m_selection;
    int32_t m_result = kChoosing;
    float m_elapsed = 0.0f;
    int32_t m_shownLevel = kDefaultLevel;
    int32_t m_shownDifficulty = kDefaultDifficulty;
    KyStringFixed<64> m_shownRelic;
};

// The permadeath mode of a save slot: box 0 permadeath (1), box 1 permakeep (0).
class KyChoosePermadeathMenuItem : public KyChooseSettingMenuItem
{
public:
    KyChoosePermadeathMenuItem(KyGameUserManagerBase* users, KyMenuManager* menus);
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    void SetValue(int32_t value) override;
    int32_t GetValue() const override { return GetSelection() == 0 ? 1 : 0; }

protected:
    int32_t NextSelection(int32_t direction) const override;
    int32_t ShownDifficulty(int32_t profileDifficulty) const override { return profileDifficulty; }
    int32_t ShownPermadeath() const override { return GetValue(); }
};

// The difficulty category of a save slot: box 0 insane (2), 1 normal (1), 2 friendly (0).
class KyChooseDifficultyCategoryMenuItem : public KyChooseSettingMenuItem
{
public:
    KyChooseDifficultyCategoryMenuItem(KyGameUserManagerBase* users, KyMenuManager* menus);
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    void SetValue(int32_t value) override;
    int32_t GetValue() const override { return 2 - GetSelection(); }
    void SetPermadeathMode(int32_t mode) { m_permadeathMode = mode; }
    int32_t GetPermadeathMode() const { return m_permadeathMode; }
    void Destroy() override;

protected:
    int32_t NextSelection(int32_t direction) const override;
    int32_t ShownDifficulty(int32_t) const override { return GetValue(); }
    int32_t ShownPermadeath() const override { return m_permadeathMode; }

private:
    int32_t m_permadeathMode = -1;
};
