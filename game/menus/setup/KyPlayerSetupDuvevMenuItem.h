#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/ui/KyMenuItem.h"

class KyDisplayNodeObject;
class KyDisplayNodeRenderDelegate;
class KyEntityTemplateSource;
class KyFlashMovieClip;

// A user's alien shown live in a menu: a real character built from an entity
// template (the owners use "duvev"), made harmless (no physics body, no
// antenna physics), dressed in the user's hat, gun, palette and stat
// modifiers and playing the set-up animations its owner asks for. In world
// mode (0) the owner puts the character into the game's layer 1; in menu
// mode (1) it hangs under a private node outside the display tree, the item
// updates it every frame and its owner draws it. Every operation but
// creation and Destroy does nothing without a character. Game thread only.
class KyPlayerSetupDuvevMenuItem : public KyMenuItem
{
public:
    static constexpr int32_t kModeWorld = 0;
    static constexpr int32_t kModeMenu = 1;
    static constexpr int32_t kWorldLayer = 1;

    explicit KyPlayerSetupDuvevMenuItem(int32_t mode);
    ~KyPlayerSetupDuvevMenuItem() override;
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // Builds the hidden character from the named template; false (logged)
    // without the template or when the character cannot be filled from it.
    bool CreateCharacter(KyEntityTemplateSource* templates, const char* templateName);
    // World mode: the character goes (again) into layer 1 at its depth.
    void PutInWorld();
    void PlayAssemble();
    bool PlayDead();
    void PlayIdle(int32_t value);
    void SetShootEnabled(bool enabled);
    // Sends the gun only when it differs from the one sent last.
    void SetGun(const char* gunName);
    // The hat on the three hat pieces of the character; an id the armory
    // does not know sends nothing.
    void SetHat(uint32_t hatId);
    // The same three pieces on any alien character (a player's too); false
    // for a hat the armory does not know.
    static bool SendHat(KyEntity& character, uint32_t hatId);
    void SetPalette(uint32_t groupHash, uint32_t paletteHash);
    // Removes every modifier applied before and applies the new list.
    void SetStatModifiers(const std::vector<KyStatModifier>& modifiers);

    int32_t GetMode() const { return m_mode; }
    KyEntity* GetCharacter() const { return m_character.Get(); }
    KyDisplayNodeObject* GetPrivateNode() const { return m_privateNode.Get(); }
    const char* GetGunName() const { return m_gunName.CStr(); }
    // The value sent last with "RequestEnableShoot".
    bool IsShootEnabled() const { return m_shootEnabled; }
    const std::vector<KyStatModifier>& GetStatModifiers() const { return m_statModifiers; }

    // World mode in a layer with a camera: the character stands at the world
    // point behind the item's place on screen (through the menu camera to
    // screen pixels, then back through the layer camera), scaled by the
    // item's scale times 1280 over the menu camera's width.
    void PlaceInWorld();

    // Menu mode: the private node (the character) is drawn in place of the
    // clip's own content, under the clip's transform, through a delegate the
    // item owns; another clip moves it there, null takes it off. A clip that
    // let the delegate go (its frame was left) takes it again when given.
    void DrawOnClip(KyFlashMovieClip* clip);
    KyFlashMovieClip* GetDrawClip() const;

    void Tick(float dt) override;
    void Destroy() override;

private:
    void ReleaseCharacter();
    void ReleaseDelegate();
    void Attach();
    int32_t Send(uint32_t messageId);

    int32_t m_mode;
    KySmartPointer<KyEntity> m_character;
    KySmartPointer<KyDisplayNodeObject> m_privateNode;
    KyDisplayNodeRenderDelegate* m_delegate = nullptr;
    KyStringFixed<64> m_gunName;
    bool m_shootEnabled = false;
    std::vector<KyStatModifier> m_statModifiers;
};
