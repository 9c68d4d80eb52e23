#pragma once

#include <cstdint>

#include "engine/core/KyRecycledBlocks.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/resource/KyMovieClipHandle.h"

class KyMovieClipObject;

// An entity's visible body: one instance of an exported animation clip, hung
// under the entity's node at the component's depth and placed, scaled and
// rotated relative to it; the component owns the instance through its clip
// handle. It decides the start frame (fixed frame, frame label or a random
// frame, by play mode) and other code plays and stops the entity's animations
// through it. Every setting is a named property that can be set from text,
// read back, read from the entity XML and written back; a change after the
// graphic exists re-creates the clip or re-applies its transform.
// A non-occluding graphic is drawn with the silhouette object stencil state.
// Game thread only.
class KyGraphicComponent : public KyComponentBase
{
public:
    // Shots and their impacts make and drop them many times a second: the
    // memory of the last ones deleted is kept for the next.
    KY_RECYCLED_BLOCKS(KyGraphicComponent, 2048)

    static constexpr const char* kTypeName = "graphic";
    static constexpr uint8_t kFlagOccluder = 0x01;
    static constexpr uint8_t kFlagNotCreated = 0x02;
    // Play modes, by index.
    static constexpr int32_t kPlayLoop = 0;
    static constexpr int32_t kPlayOneTime = 1;
    static constexpr int32_t kPlayHoldLastFrame = 2;
    static constexpr int32_t kPlayHoldOnFrame = 3;
    static constexpr int32_t kPlayRandomStop = 4;
    static constexpr int32_t kPlayRandomPlay = 5;

    explicit KyGraphicComponent(int32_t priority = 0) : KyComponentBase(priority) {}
    // Releases the clip handle when the entity did not remove it.
    ~KyGraphicComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // The settings, not the clip (a copy has none until its PostInitialize).
    static KyComponentBase* Clone(const KyComponentBase* source);

    // Base attributes, then every property element that has text.
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    // A "graphic" element with the settings that differ from their defaults
    // (the transform always); false, with nothing left behind, when a write fails.
    bool WriteXml(tinyxml2::XMLElement* element) override;
    // "RecreateComponent", "SetProperty", "GetProperty", "GetNestedClipWorldPos".
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    // Does nothing on "PostTick".
    bool ReceivesPostTick() const override { return false; }
    // Creates the graphic; from then on property changes take effect at once.
    void PostInitialize() override;
    // Destroys the graphic, then the base's removal.
    void RemoveEntity() override;

    // The play mode of a name, matched byte for byte; any other name gives 0.
    static int32_t ParsePlayMode(const char* text);
    static const char* GetPlayModeName(int32_t mode);

    // True for a known property (hash of its name); see the class comment.
    bool SetProperty(uint32_t property, const char* value);
    bool GetProperty(uint32_t property, KyStringFixed<64>& out) const;

    // The name of the exported clip the component shows (stored only).
    void SetGraphicName(const char* name) { m_asset = name; }
    const KyStringFixed<64>& GetGraphicName() const { return m_asset; }
    int32_t GetPlayMode() const { return m_playMode; }
    int32_t GetClipDepth() const { return m_depth; }

    // Instances the named clip, adds it to the entity's node and positions its
    // start frame; nothing without a name, a registered export or an entity
    // that resolves. Destroy an existing graphic first.
    void CreateGraphic();
    // Takes the clip out of its parent node and releases the handle.
    void DestroyGraphic();
    const KyMovieClipHandle& GetClipHandle() const { return m_clip; }
    // The clip node the handle resolves to, or null.
    KyMovieClipObject* GetClip() const;

    // Holds the clip on the label's frame while the clips nested there play,
    // and tells the entity "AnimationChanged" at once. With restart, a clip
    // already on that frame first leaves it (to frame 2, or 1), so the label
    // starts over. Nothing without a clip.
    void PlayAnim(const char* label, bool restart);
    void PlayAnim(const KyStringFixed<64>& label, bool restart) { PlayAnim(label.CStr(), restart); }
    // Stops the clip.
    void StopAnim();
    bool HasLabel(const char* label) const;

    // The renderer's stencil state registered as "kStencilSilhouetteObject";
    // -1 without a renderer or that state.
    static int32_t GetSilhouetteStencilIndex();
    // Sets or clears the clip's world-units flag, and without occluding draws
    // it with the silhouette object stencil state (occluders keep their own).
    static void ApplyClipDrawSettings(KyMovieClipObject* clip, bool worldSpace, bool occluder);
    bool IsOnLabel(const char* label) const;

private:
    void ApplyTransform();
    void Recreate();

    KyStringFixed<64> m_asset;
    KyMovieClipHandle m_clip;
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    float m_rotation = 0.0f;
    int32_t m_depth = 0;
    uint32_t m_frame = 0;
    KyStringFixed<64> m_frameLabel;
    KyStringFixed<64> m_instanceClip;
    bool m_recursiveStop = false;
    bool m_worldSpace = true;
    uint8_t m_flags = kFlagOccluder | kFlagNotCreated;
    int32_t m_playMode = kPlayRandomStop;
};
