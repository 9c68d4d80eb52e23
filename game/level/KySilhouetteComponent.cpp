/*
 * Draws an entity a second time in a flat colour, using stencil states to separate its body from
 * clips that must not take part. Register puts the entity into a layer's multipass drawing and is
 * retried on "PostTick" until the entity is a child of that layer. While drawing, PreRender and
 * PreRenderPass push a stencil state and tag the clips through Tag, and PostRender and
 * PostRenderPass pop what was pushed, so the calls must come in pairs. The colour comes from XML
 * or from a palette message. The stencil indices and the replacement layer are shared by all
 * components of this type.
 */
#include "game/level/KySilhouetteComponent.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/level/KyLevelLayers_local.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyRenderer.h"
#include "engine/resource/KyVxaPaletteLibrary.h"
#include "game/online/KyInformPaletteMessage.h"
#include "game/components/KyGameLayerManager.h"
#include "game/online/IKyGameFlow.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyPaletteComponent.h"

namespace
{
constexpr uint32_t kSilMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kSilMsgInformPalette = KyHash::Compute("InformPalette");
constexpr uint32_t kSilMsgSetActive = KyHash::Compute("Sihouette.SetActive");
constexpr uint32_t kSilGroupDuvev = KyHash::Compute("duvev");
constexpr uint32_t kSilPrimaryColor = KyHash::Compute("Primary Color");
constexpr int32_t kSilLayer = KyGameLayerManager::kLayerDefault;

KySilhouetteComponent::StencilIndices g_silhouetteStencils;
// Stays false while there is no renderer, so that a later call looks the indices up again instead
// of keeping the -1 defaults.
bool g_silhouetteStencilsLooked = false;
// When set, this layer takes precedence over the one from the game's layer manager.
KyLayer* g_silhouetteLayer = nullptr;

// Asks anew on each call and returns null while the game or its layer manager does not exist yet;
// Register treats that as "try again later".
KyLayer* SilhouetteLayer()
{
    if (g_silhouetteLayer != nullptr)
        return g_silhouetteLayer;
    IKyGameFlow* game = IKyGameFlow::Peek();
    KyGameLayerManager* layers = game != nullptr ? game->GetLayerManager() : nullptr;
    return layers != nullptr ? layers->GetLayer(kSilLayer) : nullptr;
}

// "exportclip" wins when both children are present. When neither is there, the result is false and
// out is left as it was.
bool ReadClipReference(const tinyxml2::XMLElement* element, KySilhouetteComponent::ClipReference& out)
{
    if (element == nullptr)
        return false;
    if (const tinyxml2::XMLElement* exported = element->FirstChildElement("exportclip"))
    {
        KySerialize::FromXML(exported, out.name);
        out.exported = true;
        return true;
    }
    if (const tinyxml2::XMLElement* instance = element->FirstChildElement("instanceclip"))
    {
        KySerialize::FromXML(instance, out.name);
        out.exported = false;
        return true;
    }
    return false;
}

KyMovieClipRef FindClip(const KyMovieClipRef& root, const KySilhouetteComponent::ClipReference& clip)
{
    // An exported name is searched among the descendants of root, while an instance name is
    // followed as a path from root.
    return clip.exported ? root.FindDescendantByExportName(clip.name.CStr()) : root.FindByPath(clip.name.CStr());
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KySilhouetteComponent, KyComponentBase::GetStaticType())

KyComponentBase* KySilhouetteComponent::Create() { return new (std::nothrow) KySilhouetteComponent(); }

KyComponentBase* KySilhouetteComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        auto* to = static_cast<KySilhouetteComponent*>(copy);
        const auto* from = static_cast<const KySilhouetteComponent*>(source);
        // Registration, the active flag and the pushed-colour flag keep their defaults in the
        // copy, because they describe what was done for the source's entity and not for the
        // copy's.
        to->m_color = from->m_color;
        to->m_alpha = from->m_alpha;
        to->m_graphicName = from->m_graphicName;
        to->m_include = from->m_include;
        to->m_excludes = from->m_excludes;
    }
    return copy;
}

const KySilhouetteComponent::StencilIndices& KySilhouetteComponent::GetStencilIndices()
{
    // Until a renderer exists, callers get the default indices of -1. After the first successful
    // look-up the stored values are returned without asking the renderer again.
    if (!g_silhouetteStencilsLooked)
    {
        const KyEngine* engine = KyEngine::GetInstance();
        const KyRenderer* renderer = engine != nullptr ? engine->GetRenderer() : nullptr;
        if (renderer != nullptr)
        {
            g_silhouetteStencils.clear = renderer->GetStencilStateIndexById(KyHash::Compute("kStencilSilhouetteClear"));
            g_silhouetteStencils.object = renderer->GetStencilStateIndexById(KyHash::Compute("kStencilSilhouetteObject"));
            g_silhouetteStencils.highlight =
                renderer->GetStencilStateIndexById(KyHash::Compute("kStencilSilhouetteHighlight"));
            g_silhouetteStencils.exclude =
                renderer->GetStencilStateIndexById(KyHash::Compute("kStencilSilhouetteExclude"));
            g_silhouetteStencils.highlightExclude =
                renderer->GetStencilStateIndexById(KyHash::Compute("kStencilSilhouetteHighlightExclude"));
            g_silhouetteStencilsLooked = true;
        }
    }
    return g_silhouetteStencils;
}

void KySilhouetteComponent::SetMultipassLayer(KyLayer* layer) { g_silhouetteLayer = layer; }

void KySilhouetteComponent::ResetStencilIndices()
{
    // Both the values and the flag are reset: the flag makes the next GetStencilIndices ask the
    // renderer, and until that succeeds the old indices are not handed out.
    g_silhouetteStencils = StencilIndices();
    g_silhouetteStencilsLooked = false;
}

bool KySilhouetteComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    KySerialize::FromXML(element->FirstChildElement("graphicname"), m_graphicName);
    // The negative start value stands for "not given". The XML value is a percentage, so 40
    // becomes 0.4, and a negative one leaves m_alpha alone.
    float percent = -1.0f;
    if (KySerialize::FromXML(element->FirstChildElement("alpha"), percent) && percent >= 0.0f)
        m_alpha = percent / 100.0f;
    if (const tinyxml2::XMLElement* color = element->FirstChildElement("color"))
    {
        const char* text = color->GetText();
        // The text is read as hexadecimal RRGGBB and cut to its low 24 bits. "FF8000" gives red
        // 255/255 = 1, green 128/255 = about 0.502 and blue 0; an element without text gives
        // black.
        const uint32_t rgb = uint32_t(std::strtoul(text != nullptr ? text : "", nullptr, 16)) & 0xFFFFFFu;
        // Zero multipliers remove the clip's own colours, so the added values alone decide the
        // result.
        m_color = ZeroColor();
        m_color.m_add[0] = float((rgb >> 16) & 0xFFu) / 255.0f;
        m_color.m_add[1] = float((rgb >> 8) & 0xFFu) / 255.0f;
        m_color.m_add[2] = float(rgb & 0xFFu) / 255.0f;
        // Alpha must be read before this point. It is cut to a step of 1/255: 0.5 * 255 = 127.5
        // becomes 127, which is about 0.498.
        m_color.m_add[3] = float(uint8_t(m_alpha * 255.0f)) / 255.0f;
    }
    ReadClipReference(element->FirstChildElement("includeclip"), m_include);
    if (const tinyxml2::XMLElement* excludes = element->FirstChildElement("excludeclips"))
    {
        // An "excludeclips" element replaces the earlier list; without one the list stays. Entries
        // that name no clip are dropped.
        m_excludes.clear();
        for (const tinyxml2::XMLElement* exclude = excludes->FirstChildElement("exclude"); exclude != nullptr;
             exclude = exclude->NextSiblingElement("exclude"))
        {
            ClipReference clip;
            if (ReadClipReference(exclude, clip))
                m_excludes.push_back(clip);
        }
    }
    return true;
}

bool KySilhouetteComponent::Register()
{
    // Makes the repeated calls from "PostTick" cheap and keeps the entity from being added to the
    // layer twice.
    if (m_registered)
        return true;
    KyLayer* layer = SilhouetteLayer();
    KyEntity* entity = GetEntity();
    // The multipass list belongs to the layer, so the entity has to be its direct child. An entity
    // that is not attached yet gives false, and the next "PostTick" tries again.
    if (layer == nullptr || entity == nullptr || entity->GetParent() != layer)
        return false;
    layer->AddMultipassObject(entity);
    // Pass 0 is switched off because the silhouette needs pass 1 alone; PreRenderPass does its
    // work for that pass.
    entity->SetRenderPassDisabled(0, true);
    // "Sihouette.SetActive" may have switched the silhouette off before registration succeeded, so
    // the state is applied here as well.
    if (!m_silhouetteActive)
        entity->SetRenderPassDisabled(1, true);
    m_registered = true;
    return true;
}

void KySilhouetteComponent::PostInitialize()
{
    // The result of Register is ignored: if the entity has no suitable parent yet, the "PostTick"
    // subscription below brings the next attempt.
    GetStencilIndices();
    Register();
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && !m_owner.IsNull())
        entities->SubscribeToMsg(m_owner, kSilMsgPostTick);
}

void KySilhouetteComponent::RemoveEntity()
{
    // The layer is looked up again and not remembered from Register, so it has to be the same one
    // at both times. A replacement set with SetMultipassLayer must therefore stay in place until
    // the entity has left.
    KyLayer* layer = SilhouetteLayer();
    if (KyEntity* entity = GetEntity(); entity != nullptr && layer != nullptr)
        layer->RemoveMultipassObject(entity);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && !m_owner.IsNull())
        entities->UnSubscribeToMsg(m_owner, kSilMsgPostTick);
    KyComponentBase::RemoveEntity();
}

bool KySilhouetteComponent::TakePaletteColor(uint32_t paletteHash)
{
    const KyVxaPaletteLibrary* library = KyPaletteComponent::GetPaletteLibrary();
    const KyVxaPaletteGroup* group = library != nullptr ? library->FindPaletteGroup(kSilGroupDuvev) : nullptr;
    if (group == nullptr)
        return false;
    // The group translates the colour name into a slot number, and the palette found by its hash
    // holds the colour for that slot. Both look-ups must succeed before m_color is touched.
    const int32_t slot = group->GetPaletteIndex(kSilPrimaryColor);
    const KyVxaPalette* palette = group->FindPalette(paletteHash);
    if (slot < 0 || palette == nullptr)
        return false;
    static const float kNoColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float* rgba = palette->GetColor(uint32_t(slot));
    // A slot without a colour counts as black, and the call still succeeds.
    if (rgba == nullptr)
        rgba = kNoColor;
    m_color = ZeroColor();
    // The clip's own red, green and blue are multiplied by zero and its alpha by m_alpha, so its
    // shape remains and is filled with the added palette colour.
    m_color.m_multiply[3] = m_alpha;
    m_color.m_add[0] = rgba[0];
    m_color.m_add[1] = rgba[1];
    m_color.m_add[2] = rgba[2];
    return true;
}

int32_t KySilhouetteComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kSilMsgPostTick)
    {
        Register();
        return kMsgResultHandled;
    }
    if (id == kSilMsgInformPalette)
    {
        const KyInformPaletteMessage::tInfo* info = message.GetPointerArgument<KyInformPaletteMessage::tInfo>();
        // The message can concern another entity or another palette group; those leave the colour
        // unchanged.
        if (info != nullptr && info->entity == m_owner && info->palette.groupHash == kSilGroupDuvev)
            TakePaletteColor(info->palette.paletteHash);
        return kMsgResultHandled;
    }
    if (id == kSilMsgSetActive)
    {
        const bool active = message.GetArgument<bool>();
        // The render pass is switched only on a real change. The flag is stored even without an
        // entity.
        if (active != m_silhouetteActive)
        {
            m_silhouetteActive = active;
            if (KyEntity* entity = GetEntity())
                entity->SetRenderPassDisabled(1, !active);
        }
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// These are the ids that HandleMessage treats itself; keep the list in step with its branches.
KY_DEFINE_HANDLED_MESSAGES(KySilhouetteComponent, kSilMsgPostTick, kSilMsgInformPalette, kSilMsgSetActive)

void KySilhouetteComponent::Tag(int32_t bodyIndex, int32_t excludeIndex)
{
    // Finds the first graphic component whose name matches m_graphicName, or simply the first one
    // when that name is empty, and sets stencil indices on its clips. The indices stay on the
    // clips after drawing, which is why both the normal drawing and pass 1 call this with their
    // own pair.
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    KyGraphicComponent* graphic = nullptr;
    for (KyComponentBase* component : entity->GetComponents())
    {
        KyGraphicComponent* candidate = KyDynamicCast<KyGraphicComponent>(component);
        if (candidate != nullptr &&
            (m_graphicName.IsEmpty() || std::strcmp(candidate->GetName().CStr(), m_graphicName.CStr()) == 0))
        {
            graphic = candidate;
            break;
        }
    }
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    const KyMovieClipRef root(clip->GetClip(), clip);
    if (!m_include.name.IsEmpty())
        FindClip(root, m_include).SetStencilStateIndex(bodyIndex);
    else
        KyMovieClipRef(root).SetStencilStateIndex(bodyIndex);
    // Exclusions are set after the body, so a clip named by both ends up with the exclude index.
    for (const ClipReference& exclude : m_excludes)
        FindClip(root, exclude).SetStencilStateIndex(excludeIndex);
}

void KySilhouetteComponent::PreRender(KyRenderer*, KyRenderContext* context)
{
    // The exclude state is pushed as the surrounding state for the entity's drawing, and the body
    // clips then get the object index. PostRender pops under the same null test, which keeps the
    // stack balanced.
    const StencilIndices& stencils = GetStencilIndices();
    if (context != nullptr)
        context->PushStencilStateIndex(stencils.exclude);
    Tag(stencils.object, stencils.exclude);
}

void KySilhouetteComponent::PostRender(KyRenderer*, KyRenderContext* context)
{
    if (context != nullptr)
        context->PopStencilStateIndex();
}

void KySilhouetteComponent::PreRenderPass(KyRenderer*, KyRenderContext* context, int32_t, int32_t pass)
{
    if (pass != 1)
        return;
    // Replaces the tags left by PreRender with the highlight pair, so that pass 1 draws the body
    // with different stencil rules from the normal drawing.
    const StencilIndices& stencils = GetStencilIndices();
    if (context != nullptr)
        context->PushStencilStateIndex(stencils.highlightExclude);
    Tag(stencils.highlight, stencils.highlightExclude);
    // A full stack takes nothing; PostRenderPass then pops only the stencil.
    m_pushedColor = context != nullptr && context->PushColorTransform(m_color, false);
}

void KySilhouetteComponent::PostRenderPass(KyRenderer*, KyRenderContext* context, int32_t, int32_t pass)
{
    if (pass != 1 || context == nullptr)
        return;
    // Undoes PreRenderPass in reverse order. The colour is popped only if its push succeeded;
    // otherwise an outer caller's colour would be removed.
    if (m_pushedColor)
        context->PopColorTransform();
    m_pushedColor = false;
    context->PopStencilStateIndex();
}
