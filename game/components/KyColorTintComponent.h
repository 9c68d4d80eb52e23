#pragma once

#include <cstdint>
#include <vector>

#include "engine/entity/KyComponentBase.h"
#include "engine/render/KyColorTransform.h"
#include "engine/resource/KyMovieClipHandle.h"

// Combines the colour tints that game code adds and removes at run time (hit
// flashes, status colours) and applies their product to the entity, and to
// the extra clips registered with it, only while the entity is drawn.
class KyColorTintComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "colortint";
    enum TintMode : uint32_t
    {
        kTintAdd = 0,
        kTintRemove = 1,
        kTintClear = 2,
    };

    explicit KyColorTintComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // Copies the base fields only (tints and tinted clips are run-time state).
    static KyComponentBase* Clone(const KyComponentBase* source);

    // "GraphicAdjustColor" (KyColorTransform*, mode), "AddObjectToTint" and
    // "RemoveObjectToTint" (KyMovieClipHandle).
    int32_t HandleMessage(KyEntityMessage& message) override;
    // Empties the tinted-object list.
    void RemoveEntity() override;
    // Sets combined tint x the node's own colour on the entity and the tinted
    // clips; PostRender puts the node's own colour back.
    void PreRender(KyRenderer* renderer, KyRenderContext* context) override;
    void PostRender(KyRenderer* renderer, KyRenderContext* context) override;

    // The same as "GraphicAdjustColor": add, remove or clear one tint.
    void AdjustColor(const KyColorTransform* tint, uint32_t mode);
    const std::vector<KyColorTransform>& GetTints() const { return m_tints; }
    const KyColorTransform& GetCombinedTint() const { return m_combined; }
    const std::vector<KyMovieClipHandle>& GetTintedObjects() const { return m_tintedObjects; }

private:
    void Recombine();
    void SetOnAll(const KyColorTransform& color);

    std::vector<KyMovieClipHandle> m_tintedObjects;
    std::vector<KyColorTransform> m_tints;
    KyColorTransform m_combined;
    KyColorTransform m_saved;
    bool m_applied = false;
};
