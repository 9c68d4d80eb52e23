#pragma once

#include <cstdint>

#include "engine/ui/KyMenuItemImage.h"
#include "game/menus/options/KyOptionsMenuBase.h"

class KyKeyBindingMenuItem;

namespace KyOptionsControllerSettingsMenuDefs
{
// The pad picture: the list lays it out by a fixed height, not by its clip's,
// and its box is as wide as the labels written beside the pad (the panel
// they stand on).
class FixedHeightMenuItemImage : public KyMenuItemImage
{
public:
    FixedHeightMenuItemImage(const char* clipName, float height, float width) : KyMenuItemImage(clipName)
    {
        SetHeight(height);
        SetWidth(width);
    }
    float GetHeight() const override { return m_height; }
    float GetWidth() const override { return m_width; }
};
}  // namespace KyOptionsControllerSettingsMenuDefs

// The controller page ("ControllerSettingsMenu"): the controlling user's pad
// drawn with each button's action beside it, the pad layout, vibration and
// automatic shooting, the key bindings page and the factory controls. The
// controls are the user's own preferences record (the one the game binds the
// pads from when a level starts); every change reaches the user's pads at
// once, and back commits and saves the record.
class KyOptionsControllerSettingsMenu : public KyOptionsMenuBase
{
public:
    static constexpr const char* kPictureClip = "ui.options.gamepad";
    // The picture's height in the list (its drawing is 205 pixels high,
    // its labels above and below it): the five rows under it end above the
    // footer band.
    static constexpr float kPictureHeight = 290.0f;
    static constexpr float kPictureWidth = 1200.0f;
    enum ButtonLabel : int32_t
    {
        kLabelA,
        kLabelB,
        kLabelX,
        kLabelY,
        kLabelLeftTrigger,
        kLabelRightTrigger,
        kLabelLeftBumper,
        kLabelRightBumper,
        kLabelCount,
    };

    KyOptionsControllerSettingsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                                    const KyOptionsServices& services);

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;

    // The picture's frame label for a pad model (0-12; anything else "generic").
    static const char* PictureLabelForPad(int32_t padModel, const KyMovieClipObject* picture);
    KyControlBindingTable* GetEditedControls() const;
    void RefreshWidgets();
    void UpdateMapping();
    const char* GetButtonLabelText(int32_t label) const;
    const char* GetPictureLabel() const;

    KyOptionsControllerSettingsMenuDefs::FixedHeightMenuItemImage* m_picture = nullptr;
    KyOptionsListMenuItem* m_layout = nullptr;
    KyOptionsButtonMenuItem* m_platformSettings = nullptr;
    KyOptionsToggleButtonMenuItem* m_vibration = nullptr;
    KyOptionsToggleButtonMenuItem* m_autoShoot = nullptr;
    KyOptionsButtonMenuItem* m_keyBindings = nullptr;
    KyOptionsButtonMenuItem* m_factory = nullptr;
    KyMenuItemLabel* m_labels[kLabelCount] = {};

private:
    static void OnLayoutChanged(void* self, int32_t index);
    static void OnVibrationToggled(void* self, int32_t user);
    static void OnAllowAutoShootToggled(void* self, int32_t user);
    static void OnKeyBindingsSelected(void* self, int32_t user);
    static void OnLoadFactoryDefaults(void* self, int32_t user);
    static void OnPlatformSettingsSelected(void* self, int32_t user);
    void AddButtonLabel(int32_t label, const char* clipName, int32_t alignment);
    void PlaceLabels();
    void SetLineVisible(const char* name, bool visible);
    void Apply();

    const char* m_currentPictureLabel = nullptr;
};

// The key bindings page ("KeyBindindsMenu"): one row per bindable action
// with two keyboard or mouse columns over the controlling user's own binding
// table, and the factory bindings. A key taken for one column leaves every
// other column that held it. Back commits the record and rebinds the user's
// pads with it.
class KyOptionsKeyBindingsMenu : public KyOptionsMenuBase
{
public:
    static constexpr int32_t kRowCount = 13;
    struct Binding
    {
        const char* m_labelKey;
        const char* m_action;
    };
    static const Binding kBindings[kRowCount];

    KyOptionsKeyBindingsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, const KyOptionsServices& services);

    void OnEnter(const char* previousState) override;
    void PlaySound(int32_t sound, int32_t user) override;
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    bool OnGestureTap2(int32_t user, const KyInputEvent& event) override;
    bool OnGestureMove(int32_t user, const KyInputEvent& event) override;
    bool OnAcceptSelection(int32_t user) override;
    bool OnBack(int32_t user) override;
    bool OnDelete(int32_t user) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    bool OnScroll(int32_t user, float amount) override;

    KyControlBindingTable* GetEditedBindings() const;
    bool IsCapturing() const { return m_capturing != nullptr; }
    KyKeyBindingMenuItem* GetRow(int32_t index) const { return index >= 0 && index < kRowCount ? m_rows[index] : nullptr; }
    void RefreshRows();

    KyOptionsButtonMenuItem* m_factory = nullptr;

private:
    static KyControlBindingTable* TableOf(void* self);
    static void OnCaptureFinished(void* self, const KyControlBindingSlot& binding, int32_t flag);
    static void OnLoadFactoryDefaults(void* self, int32_t user);
    void Adopt(KyKeyBindingMenuItem* row);
    void SetListInputEnabled(bool enabled);

    KyKeyBindingMenuItem* m_rows[kRowCount] = {};
    KyKeyBindingMenuItem* m_capturing = nullptr;
};
