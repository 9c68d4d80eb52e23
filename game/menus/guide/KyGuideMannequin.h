#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KySmartPointer.h"
#include "engine/entity/KyEntity.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/actors/KyEquipmentDisplayData.h"

class KyArmoryLibrary;
class KyFlashMovieClip;
class KyFlashRenderDelegate;
class KyGameUserProfile;
class KyMovieClipRef;

// A character clip shown by the guide (the alien wearing the highlighted hat,
// palette or gun; an enemy group's soldier). The mannequin is no part of the
// guide's display tree: its render delegate, attached to a placeholder clip
// of the guide, draws the mannequin when the placeholder draws. Every tick
// the part list dresses the body clip and the stored palette colours it.
// Game thread only.
class KyGuideMannequin : public KyEntity
{
public:
    KyGuideMannequin();
    ~KyGuideMannequin() override;

    // Removes and releases the old body; a non-empty name makes a new clip of
    // that export at its "idle" label, the mannequin's child at depth 0.
    void SetBodyClip(const char* clipName);
    void SetParts(const std::vector<KyEquipmentDisplayData>& parts) { m_parts = parts; }
    // With a frame other than 0: the first part of the same name (compared
    // byte for byte) takes that frame.
    void SetPartFrame(const KyEquipmentDisplayData& part);
    void SetPalette(uint32_t group, uint32_t palette);
    // With a body and a clip: shown, drawing in that clip; with a body and no
    // clip: Hide; without a body: hidden and the delegate detached.
    void AttachToClip(const KyMovieClipRef& clip);
    void Hide();
    void PlayLabel(const char* label);
    // The body's position and its x and y scale.
    void SetPosition(float x, float y);
    void SetScale(float scale);
    KyMovieClipObject* GetBodyClip() const { return m_body.Get(); }

    const std::vector<KyEquipmentDisplayData>& GetParts() const { return m_parts; }
    uint32_t GetPaletteGroup() const { return m_paletteGroup; }
    uint32_t GetPaletteKey() const { return m_palette; }
    // The clip the mannequin draws in; null when detached.
    KyFlashMovieClip* GetTargetClip() const;

    void Tick(float dt) override;
    void Destroy() override;

private:
    static void DrawMannequin(void* self, KyRenderer* renderer, KyRenderContext* context, KyFlashRenderDelegate*);

    KyMovieClipHandle m_body;
    uint32_t m_paletteGroup = 0;
    uint32_t m_palette = 0;
    std::vector<KyEquipmentDisplayData> m_parts;
    std::unique_ptr<KyFlashRenderDelegate> m_delegate;
};

// The alien ("duvev") of the heads, palettes and weapons tabs: its backpack
// and its gun arm stay hidden.
class KyGuideMannequin_Duvev : public KyGuideMannequin
{
public:
    void Tick(float dt) override;

    // A hidden alien of the "duvev" clip.
    static KySmartPointer<KyGuideMannequin_Duvev> Make();
    // A tab's held alien destroyed and let go; hidden.
    static void DestroyHeld(KySmartPointer<KyGuideMannequin_Duvev>& held);
    static void HideHeld(KyGuideMannequin_Duvev* held);
    // Draws in the details' "duvev" place and runs on.
    void ShowIn(const KyMovieClipRef& details, float dt);
    // Sets the frame of the one part of that name.
    void SetPartFrame(const char* part, int32_t frame);
    using KyGuideMannequin::SetPartFrame;

    // Dresses the mannequin as the player of the slot: a live character in a
    // level answers its equipment display and palette; otherwise the
    // profile's equipped hat, gun and palette through the armory library.
    static void Equip(KyGuideMannequin* mannequin, int32_t playerSlot, const KyGameUserProfile* profile,
                      const KyArmoryLibrary* armory);
};

// An enemy group's soldier of the enemies tab, posed at rest before each
// tick: head, body, chassis, blade and health state on their first frames,
// the eyes on their last.
class KyGuideMannequin_Enemy : public KyGuideMannequin
{
public:
    void Tick(float dt) override;
};
