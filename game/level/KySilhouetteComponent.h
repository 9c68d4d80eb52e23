#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/render/KyColorTransform.h"

class KyLayer;

// Makes a character visible through the level graphics that hide it
// ("silhouette"): the entity joins layer 1's multipass drawing; its normal
// drawing tags the body and excluded clips with the silhouette stencil states,
// and render pass 1 draws it again with the highlight states in a flat,
// semi-transparent colour (for aliens the "Primary Color" of their palette).
class KySilhouetteComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "silhouette";

    // A nested clip: an exported clip (symbol) name or an instance-name path.
    struct ClipReference
    {
        KyStringFixed<64> name;
        bool exported = false;
    };

    // The renderer's stencil state indices of the five silhouette states.
    struct StencilIndices
    {
        int32_t clear = -1;
        int32_t object = -1;
        int32_t highlight = -1;
        int32_t exclude = -1;
        int32_t highlightExclude = -1;
    };

    explicit KySilhouetteComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // Copies the base fields, colour, alpha, graphic name and clip references.
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    // "PostTick" (retries registration), "InformPalette", "Sihouette.SetActive".
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    // Leaves the layer's multipass drawing and unsubscribes.
    void RemoveEntity() override;
    void PreRender(KyRenderer* renderer, KyRenderContext* context) override;
    void PostRender(KyRenderer* renderer, KyRenderContext* context) override;
    void PreRenderPass(KyRenderer* renderer, KyRenderContext* context, int32_t layer, int32_t pass) override;
    void PostRenderPass(KyRenderer* renderer, KyRenderContext* context, int32_t layer, int32_t pass) override;
    // Looks the stencil states up (once per process), registers, subscribes.
    void PostInitialize() override;

    // Puts the entity into layer 1's multipass drawing once it is a child of
    // that layer; true once registered.
    bool Register();
    // The colour of the palette's "Primary Color" slot of group "duvev" at the
    // component's alpha; false (colour unchanged) when either is missing.
    bool TakePaletteColor(uint32_t paletteHash);

    // The layer to join in place of the game manager's layer 1 (null: that one).
    static void SetMultipassLayer(KyLayer* layer);

    static const StencilIndices& GetStencilIndices();
    // Forgets the looked-up indices (the renderer's states were registered again).
    static void ResetStencilIndices();

    const KyColorTransform& GetColor() const { return m_color; }
    float GetAlpha() const { return m_alpha; }
    bool IsSilhouetteActive() const { return m_silhouetteActive; }
    bool IsRegistered() const { return m_registered; }
    const KyStringFixed<64>& GetGraphicName() const { return m_graphicName; }
    const ClipReference& GetIncludeClip() const { return m_include; }
    const std::vector<ClipReference>& GetExcludeClips() const { return m_excludes; }

private:
    void Tag(int32_t bodyIndex, int32_t excludeIndex);

    KyColorTransform m_color = ZeroColor();
    float m_alpha = 0.5f;
    bool m_silhouetteActive = true;
    bool m_registered = false;
    bool m_pushedColor = false;
    KyStringFixed<64> m_graphicName;
    ClipReference m_include;
    std::vector<ClipReference> m_excludes;

    static KyColorTransform ZeroColor()
    {
        KyColorTransform zero;
        for (int i = 0; i < 4; ++i)
            zero.m_multiply[i] = 0.0f;
        return zero;
    }
};
