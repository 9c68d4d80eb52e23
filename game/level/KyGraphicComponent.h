#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyPlaceholderComponent.h"
#include "engine/resource/KyMovieClipHandle.h"

class KyMovieClipObject;

// An entity's visible body: one instance of an exported animation clip, hung
// under the entity's node, which the component owns through its clip handle.
// Other code plays and stops the entity's animations through it.
// Not built yet: its XML properties (the element is kept as text), the clip's
// transform, play modes and start frame.
class KyGraphicComponent : public KyPlaceholderComponent
{
public:
    static constexpr const char* kTypeName = "graphic";

    explicit KyGraphicComponent(int32_t priority = 0) : KyPlaceholderComponent(priority) {}
    // Releases the clip handle when the entity did not remove it.
    ~KyGraphicComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // The kept XML and the graphic name; not the clip (a copy has none until
    // it creates its own).
    static KyComponentBase* Clone(const KyComponentBase* source);

    // Destroys the graphic, then the base's removal.
    void RemoveEntity() override;

    // The name of the exported clip the component shows.
    void SetGraphicName(const char* name) { m_graphicName = name; }
    const KyStringFixed<64>& GetGraphicName() const { return m_graphicName; }

    // Instances the named clip and adds it to the entity's node; nothing
    // without a name or an entity that resolves. Destroy an existing graphic first.
    void CreateGraphic();
    // Takes the clip out of its parent node and releases the handle.
    void DestroyGraphic();
    const KyMovieClipHandle& GetClipHandle() const { return m_clip; }
    // The clip node the handle resolves to, or null.
    KyMovieClipObject* GetClip() const;

    // Holds the clip on the label's frame while the clips nested there play,
    // and tells the entity "AnimationChanged". With restart, a clip already on
    // that frame first leaves it (to frame 2, or 1), so the label starts over.
    // Nothing without a clip.
    void PlayAnim(const char* label, bool restart);
    void PlayAnim(const KyStringFixed<64>& label, bool restart) { PlayAnim(label.CStr(), restart); }
    // Stops the clip.
    void StopAnim();
    bool HasLabel(const char* label) const;

private:
    KyStringFixed<64> m_graphicName;
    KyMovieClipHandle m_clip;
};
