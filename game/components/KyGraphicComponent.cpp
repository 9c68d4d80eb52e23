/*
 * Owns the movie clip that shows an entity and keeps it in step with a set of properties.
 * Properties arrive from XML or from messages, and both go through SetProperty, which stores the
 * value and decides whether the live clip needs a new transform, a rebuild or nothing. Until
 * PostInitialize clears kFlagNotCreated values are just stored; after that, changes take effect at
 * once. CreateGraphic builds the clip from the fields, and Recreate releases the old clip before
 * building again. The clip may be absent, so methods reach it through GetClip and test for null.
 */
#include "game/components/KyGraphicComponent.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyRenderer.h"
#include "engine/resource/KyMovieClipReferenceTable.h"

namespace
{
const KyHash kMsgAnimationChanged("AnimationChanged");
constexpr uint32_t kGraphicMsgRecreate = KyHash::Compute("RecreateComponent");
constexpr uint32_t kGraphicMsgSetProperty = KyHash::Compute("SetProperty");
constexpr uint32_t kGraphicMsgGetProperty = KyHash::Compute("GetProperty");
constexpr uint32_t kGraphicMsgNestedClipPos = KyHash::Compute("GetNestedClipWorldPos");

// Property ids are hashes of the names used at run time, which differ from the XML layout: the
// element transform/x is addressed as transformx. kGraphicXmlProperties joins the two.
constexpr uint32_t kPropAsset = KyHash::Compute("asset");
constexpr uint32_t kPropWorldSpace = KyHash::Compute("WorldSpace");
constexpr uint32_t kPropFrame = KyHash::Compute("frame");
constexpr uint32_t kPropPlayback = KyHash::Compute("playback");
constexpr uint32_t kPropInstanceClip = KyHash::Compute("instanceclip");
constexpr uint32_t kPropRecursiveStop = KyHash::Compute("recursivestop");
constexpr uint32_t kPropZ = KyHash::Compute("z");
constexpr uint32_t kPropOccluder = KyHash::Compute("occluder");
constexpr uint32_t kPropX = KyHash::Compute("transformx");
constexpr uint32_t kPropY = KyHash::Compute("transformy");
constexpr uint32_t kPropScaleX = KyHash::Compute("transformscalex");
constexpr uint32_t kPropScaleY = KyHash::Compute("transformscaley");
constexpr uint32_t kPropRotation = KyHash::Compute("transformrotation");

// The position is the mode number: ParsePlayMode returns the index and GetPlayModeName looks it up
// again, so holdonframe is 3. Both functions hard-code the length 6, so a new mode means changing
// them too.
constexpr const char* kGraphicPlayModes[] = {"loop", "onetime", "holdlastframe", "holdonframe", "randomstop",
                                             "randomplay"};

// The XML element of each property, in reading order.
struct GraphicXmlProperty
{
    const char* path;
    uint32_t property;
};
constexpr GraphicXmlProperty kGraphicXmlProperties[] = {
    {"asset", kPropAsset},
    {"worldspace", kPropWorldSpace},
    {"frame", kPropFrame},
    {"playback", kPropPlayback},
    {"instanceclip", kPropInstanceClip},
    {"recursivestop", kPropRecursiveStop},
    {"z", kPropZ},
    {"occluder", kPropOccluder},
    {"transform/x", kPropX},
    {"transform/y", kPropY},
    {"transform/scalex", kPropScaleX},
    {"transform/scaley", kPropScaleY},
    {"transform/rotation", kPropRotation},
};

// Resolves at most one nesting level: transform/x splits into first = transform and slash + 1 = x.
// element must not be null, while a missing parent or child gives null.
const tinyxml2::XMLElement* GraphicFindPath(const tinyxml2::XMLElement* element, const char* path)
{
    const char* slash = std::strchr(path, '/');
    if (slash == nullptr)
        return element->FirstChildElement(path);
    const std::string first(path, slash);
    const tinyxml2::XMLElement* parent = element->FirstChildElement(first.c_str());
    return parent != nullptr ? parent->FirstChildElement(slash + 1) : nullptr;
}

bool GraphicSetFloat(float& field, const char* text)
{
    const float value = static_cast<float>(std::strtod(text, nullptr));
    if (value == field)
        return false;
    field = value;
    return true;
}

bool GraphicWriteFloat(tinyxml2::XMLElement* parent, const char* name, float value)
{
    // Room for any finite float: the largest prints 39 digits, plus sign, point and six decimals,
    // which is 47 characters before the terminator.
    char text[64];
    std::snprintf(text, sizeof(text), "%f", double(value));
    return KySerialize::ToXML(text, parent, name);
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyGraphicComponent, KyComponentBase::GetStaticType())

KyGraphicComponent::~KyGraphicComponent() { DestroyGraphic(); }

KyComponentBase* KyGraphicComponent::Create() { return new (std::nothrow) KyGraphicComponent(); }

KyComponentBase* KyGraphicComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KyGraphicComponent*>(created);
    const auto* from = static_cast<const KyGraphicComponent*>(source);
    copy->m_asset = from->m_asset;
    copy->m_x = from->m_x;
    copy->m_y = from->m_y;
    copy->m_scaleX = from->m_scaleX;
    copy->m_scaleY = from->m_scaleY;
    copy->m_rotation = from->m_rotation;
    copy->m_depth = from->m_depth;
    copy->m_frame = from->m_frame;
    copy->m_frameLabel = from->m_frameLabel;
    copy->m_instanceClip = from->m_instanceClip;
    copy->m_recursiveStop = from->m_recursiveStop;
    copy->m_worldSpace = from->m_worldSpace;
    // Only the occluder bit comes from the source. The copy keeps its remaining bits,
    // kFlagNotCreated among them, so the source's created state does not carry over to a component
    // that has no clip yet.
    copy->m_flags = uint8_t((copy->m_flags & ~kFlagOccluder) | (from->m_flags & kFlagOccluder));
    copy->m_playMode = from->m_playMode;
    return copy;
}

int32_t KyGraphicComponent::ParsePlayMode(const char* text)
{
    for (int32_t i = 0; text != nullptr && i < 6; ++i)
        if (std::strcmp(text, kGraphicPlayModes[i]) == 0)
            return i;
    // Null and unknown text fall back to looping.
    return kPlayLoop;
}

const char* KyGraphicComponent::GetPlayModeName(int32_t mode)
{
    return mode >= 0 && mode < 6 ? kGraphicPlayModes[mode] : kGraphicPlayModes[0];
}

bool KyGraphicComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (!KyComponentBase::ReadXml(element))
        return false;
    for (const GraphicXmlProperty& entry : kGraphicXmlProperties)
    {
        const tinyxml2::XMLElement* child = GraphicFindPath(element, entry.path);
        const char* text = child != nullptr ? child->GetText() : nullptr;
        // Elements that are absent or hold no text are skipped, because SetProperty would take
        // null as an empty string and overwrite the current value.
        if (text != nullptr)
            SetProperty(entry.property, text);
    }
    return true;
}

// All or nothing: ok carries the first failure through the remaining steps, and the new child is
// deleted at the end if one failed. Some values are expressed by leaving the element out, such as
// depth 0 or an occluder that is on.
bool KyGraphicComponent::WriteXml(tinyxml2::XMLElement* element)
{
    if (element == nullptr || element->GetDocument() == nullptr)
        return false;
    tinyxml2::XMLElement* graphic = element->InsertNewChildElement(kTypeName);
    if (graphic == nullptr)
        return false;
    KyComponentBase::WriteXml(graphic);
    char text[32];
    bool ok = true;
    if (!m_asset.IsEmpty())
        ok = ok && KySerialize::ToXML(m_asset.CStr(), graphic, "asset");
    // A label takes precedence over the number, as in CreateGraphic and GetProperty.
    if (!m_frameLabel.IsEmpty())
        ok = ok && KySerialize::ToXML(m_frameLabel.CStr(), graphic, "frame");
    else if (m_frame != 0)
    {
        std::snprintf(text, sizeof(text), "%u", m_frame);
        ok = ok && KySerialize::ToXML(text, graphic, "frame");
    }
    if (m_playMode != kPlayRandomStop)
        ok = ok && KySerialize::ToXML(GetPlayModeName(m_playMode), graphic, "playback");
    if (!m_instanceClip.IsEmpty())
        ok = ok && KySerialize::ToXML(m_instanceClip.CStr(), graphic, "instanceclip");
    if (tinyxml2::XMLElement* transform = ok ? graphic->InsertNewChildElement("transform") : nullptr)
        ok = GraphicWriteFloat(transform, "x", m_x) && GraphicWriteFloat(transform, "y", m_y) &&
             GraphicWriteFloat(transform, "scalex", m_scaleX) && GraphicWriteFloat(transform, "scaley", m_scaleY) &&
             GraphicWriteFloat(transform, "rotation", m_rotation);
    else
        ok = false;
    if (ok && m_depth != 0)
    {
        std::snprintf(text, sizeof(text), "%d", m_depth);
        ok = KySerialize::ToXML(text, graphic, "z");
    }
    if (ok && (m_flags & kFlagOccluder) == 0)
        ok = KySerialize::ToXML("false", graphic, "occluder");
    if (ok && m_recursiveStop)
        ok = KySerialize::ToXML("true", graphic, "recursivestop");
    if (!ok)
        element->DeleteChild(graphic);
    return ok;
}

// Works in two stages. The if chain stores the value and records an effect, then the tail applies
// that effect to the live clip. The result tells whether the property is known, not whether
// anything changed: setting the same asset twice returns true and does nothing the second time.
bool KyGraphicComponent::SetProperty(uint32_t property, const char* value)
{
    const char* text = value != nullptr ? value : "";
    enum class Effect
    {
        kNone,
        kTransform,
        kRecreate,
        kAsset,
    } effect = Effect::kNone;
    if (property == kPropAsset)
    {
        if (std::strcmp(m_asset.CStr(), text) != 0)
        {
            m_asset = text;
            effect = Effect::kAsset;
        }
    }
    else if (property == kPropRecursiveStop || property == kPropWorldSpace || property == kPropOccluder)
    {
        // Exactly true switches a property on; other text, such as 1 or TRUE, switches it off.
        const bool on = std::strcmp(text, "true") == 0;
        bool changed = false;
        if (property == kPropRecursiveStop)
        {
            // The comparison has to come before the assignment, otherwise no change would be seen.
            changed = on != m_recursiveStop;
            m_recursiveStop = on;
        }
        else if (property == kPropWorldSpace)
        {
            changed = on != m_worldSpace;
            m_worldSpace = on;
        }
        else
        {
            changed = on != ((m_flags & kFlagOccluder) != 0);
            m_flags = uint8_t(on ? (m_flags | kFlagOccluder) : (m_flags & ~kFlagOccluder));
        }
        effect = changed ? Effect::kRecreate : Effect::kNone;
    }
    else if (property == kPropX || property == kPropY || property == kPropScaleX || property == kPropScaleY ||
             property == kPropRotation)
    {
        float& field = property == kPropX        ? m_x
                       : property == kPropY      ? m_y
                       : property == kPropScaleX ? m_scaleX
                       : property == kPropScaleY ? m_scaleY
                                                 : m_rotation;
        effect = GraphicSetFloat(field, text) ? Effect::kTransform : Effect::kNone;
    }
    else if (property == kPropPlayback)
    {
        const int32_t mode = ParsePlayMode(text);
        effect = mode != m_playMode ? Effect::kRecreate : Effect::kNone;
        m_playMode = mode;
    }
    else if (property == kPropFrame)
    {
        // A leading digit selects the number, so 12 sets frame 12 and a label has to start with
        // another character. The cast matters because isdigit is undefined for negative char
        // values.
        if (std::isdigit(static_cast<unsigned char>(text[0])))
            m_frame = uint32_t(std::strtoul(text, nullptr, 10));
        else
            m_frameLabel = text;
        effect = Effect::kRecreate;
    }
    else if (property == kPropInstanceClip)
    {
        m_instanceClip = text;
        effect = Effect::kRecreate;
    }
    else if (property == kPropZ)
    {
        m_depth = int32_t(std::strtol(text, nullptr, 10));
        effect = Effect::kRecreate;
    }
    else
        return false;

    // While kFlagNotCreated is set, storing is enough, since CreateGraphic reads the fields later.
    // ReadXml can therefore set many properties without building a clip for each of them.
    if ((m_flags & kFlagNotCreated) != 0 || effect == Effect::kNone)
        return true;
    if (effect == Effect::kTransform)
        ApplyTransform();
    else if (effect == Effect::kRecreate)
        Recreate();
    else
    {
        // A name no export is filed under leaves the entity without a graphic.
        KyMovieClipHandle found;
        if (KyMovieClipReferenceTable* table = KyMovieClipReferenceTable::PeekInstance())
            table->FindByName(found, m_asset.CStr());
        if (found.GetId() != 0)
            Recreate();
        else
            DestroyGraphic();
    }
    return true;
}

bool KyGraphicComponent::GetProperty(uint32_t property, KyStringFixed<64>& out) const
{
    if (property == kPropAsset)
        out = m_asset;
    else if (property == kPropWorldSpace)
        out = m_worldSpace ? "true" : "false";
    else if (property == kPropRecursiveStop)
        out = m_recursiveStop ? "true" : "false";
    else if (property == kPropFrame)
    {
        if (!m_frameLabel.IsEmpty())
            out = m_frameLabel;
        else
            out.Format("%u", m_frame);
    }
    else if (property == kPropPlayback)
        out = GetPlayModeName(m_playMode);
    else if (property == kPropInstanceClip)
        out = m_instanceClip;
    else if (property == kPropZ)
        out.Format("%d", m_depth);
    else if (property == kPropX)
        out.Format("%f", double(m_x));
    else if (property == kPropY)
        out.Format("%f", double(m_y));
    else if (property == kPropScaleX)
        out.Format("%f", double(m_scaleX));
    else if (property == kPropScaleY)
        out.Format("%f", double(m_scaleY));
    else if (property == kPropRotation)
        out.Format("%f", double(m_rotation));
    else
        return false;
    return true;
}

int32_t KyGraphicComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kGraphicMsgRecreate)
    {
        Recreate();
        return kMsgResultHandled;
    }
    // The argument holds the property id, and the result slot carries the new text into the call,
    // not out of it.
    if (id == kGraphicMsgSetProperty)
        return SetProperty(message.GetArgument<uint32_t>(), message.GetResult<const char*>()) ? kMsgResultHandled
                                                                                                : kMsgResultNotHandled;
    if (id == kGraphicMsgGetProperty)
    {
        auto* out = message.GetResult<KyStringFixed<64>*>();
        return out != nullptr && GetProperty(message.GetArgument<uint32_t>(), *out) ? kMsgResultHandled
                                                                                    : kMsgResultNotHandled;
    }
    if (id == kGraphicMsgNestedClipPos)
    {
        if (GetEntity() == nullptr)
            return kMsgResultNotHandled;
        // The two failure codes differ: no entity gives kMsgResultNotHandled, while a missing
        // clip, name, output pointer or nested clip gives kMsgResultNoMatch. In both cases the
        // output is not written.
        KyMovieClipObject* clip = GetClip();
        const KyStringFixed<64> name = message.GetArgument<KyStringFixed<64>>();
        auto* out = message.GetResult<Math::KyVector3*>();
        if (clip == nullptr || name.IsEmpty() || out == nullptr)
            return kMsgResultNoMatch;
        const KyMovieClipRef nested = clip->FindDescendantByName(name.CStr());
        if (!nested.IsValid())
            return kMsgResultNoMatch;
        // The nested clip's own origin (0, 0, 0) is converted, so the answer is where that origin
        // lies in the world.
        Math::KyVector3 point(0.0f, 0.0f, 0.0f);
        nested.LocalToWorld(point, false);
        *out = point;
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

KY_DEFINE_HANDLED_MESSAGES(KyGraphicComponent, kGraphicMsgRecreate, kGraphicMsgSetProperty, kGraphicMsgGetProperty, kGraphicMsgNestedClipPos)

void KyGraphicComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    CreateGraphic();
    // Cleared even if CreateGraphic made no clip, so a later asset change can still build one.
    m_flags = uint8_t(m_flags & ~kFlagNotCreated);
}

void KyGraphicComponent::RemoveEntity()
{
    // CreateGraphic attached the clip to this entity, so it is detached before the base class
    // handles the removal.
    DestroyGraphic();
    KyComponentBase::RemoveEntity();
}

// Releasing comes first because CreateGraphic adds a new child without looking for an old one. If
// it then returns early, for instance on an empty asset, the entity is left with no graphic.
void KyGraphicComponent::Recreate()
{
    DestroyGraphic();
    CreateGraphic();
}

void KyGraphicComponent::ApplyTransform()
{
    if (KyMovieClipObject* clip = GetClip())
    {
        clip->SetPosition(m_x, m_y);
        clip->SetScale(m_scaleX, m_scaleY);
        clip->SetRotation(m_rotation);
    }
}

// Builds the clip in a fixed order: check the name, instantiate, attach to the entity, apply
// transform, play mode and draw settings, then pick the start frame. The switch does not set the
// mode again; it chooses where the clip begins and whether it plays or stands still.
void KyGraphicComponent::CreateGraphic()
{
    KyEntity* entity = GetEntity();
    if (m_asset.IsEmpty() || entity == nullptr)
        return;
    // Only registered exports: an unknown name leaves the entity without a
    // graphic and nothing logged.
    KyMovieClipReferenceTable* table = KyMovieClipReferenceTable::PeekInstance();
    KyMovieClipHandle found;
    if (table != nullptr)
        table->FindByName(found, m_asset.CStr());
    if (found.GetId() == 0)
        return;
    KyMovieClipHandle::NewMovieClip(m_clip, m_asset.CStr());
    KyMovieClipObject* clip = GetClip();
    if (clip == nullptr)
        return;
    entity->AddChild(clip, m_depth);
    ApplyTransform();
    clip->SetPlayMode(m_playMode);
    ApplyClipDrawSettings(clip, m_worldSpace, (m_flags & kFlagOccluder) != 0);
    switch (m_playMode)
    {
    case kPlayHoldOnFrame:
        if (!m_frameLabel.IsEmpty())
            clip->GotoAndStopLabel(m_frameLabel.CStr(), m_recursiveStop);
        else
            clip->GotoAndStop(uint16_t(m_frame), m_recursiveStop);
        break;
    case kPlayRandomStop:
    case kPlayRandomPlay:
    {
        const uint16_t count = clip->GetFrameCount();
        uint16_t frame = 1;
        if (count >= 2)
        {
            KyRandNonDetNumManager* random = KyRandNonDetNumManager::GetInstance();
            // With 5 frames, an index of 2 gives frame 3. The clamp on the next line holds the
            // result within 1 to count whatever index comes back; a count of 0 or 1 skips the draw
            // and uses frame 1.
            const uint16_t r = uint16_t(random->RandIndex(count) + 1);
            frame = r < 1 ? uint16_t(1) : (r < count ? r : count);
        }
        if (m_playMode == kPlayRandomStop)
            clip->GotoAndStop(frame, m_recursiveStop);
        else
            clip->GotoAndPlay(frame);
        break;
    }
    default:
        // Stop has to precede the goto calls, which start playback; in the reverse order it would
        // halt the clip again. The loop, onetime and holdlastframe modes arrive here.
        if (m_recursiveStop)
            clip->Stop();
        if (!m_frameLabel.IsEmpty())
            clip->GotoAndPlayLabel(m_frameLabel.CStr());
        else
            clip->GotoAndPlay(uint16_t(m_frame));
        break;
    }
    if (!m_instanceClip.IsEmpty())
        clip->AddTargetPath(m_instanceClip.CStr());
}

// May run more than once, for example from RemoveEntity and then the destructor, and also when no
// clip was created, so the release has to accept an empty handle.
void KyGraphicComponent::DestroyGraphic() { m_clip.RemoveFromParentAndRelease(); }

int32_t KyGraphicComponent::GetSilhouetteStencilIndex()
{
    const KyEngine* engine = KyEngine::GetInstance();
    const KyRenderer* renderer = engine != nullptr ? engine->GetRenderer() : nullptr;
    // -1 stands for no renderer; ApplyClipDrawSettings uses the index only if it is zero or more.
    return renderer != nullptr ? renderer->GetStencilStateIndexById(KyHash::Compute("kStencilSilhouetteObject")) : -1;
}

// The world-units bit is written both ways, but the silhouette stencil is only set here, not taken
// back. Turning a non-occluder into an occluder therefore needs a fresh clip, which the recreate
// effect in SetProperty provides.
void KyGraphicComponent::ApplyClipDrawSettings(KyMovieClipObject* clip, bool worldSpace, bool occluder)
{
    if (clip == nullptr)
        return;
    const uint8_t flags = clip->GetClipFlags();
    clip->SetClipFlags(uint8_t(worldSpace ? (flags | KyMovieClipObject::kClipWorldUnits)
                                          : (flags & ~KyMovieClipObject::kClipWorldUnits)));
    if (occluder)
        return;
    const int32_t silhouette = GetSilhouetteStencilIndex();
    if (silhouette >= 0)
        KyMovieClipRef(clip->GetClip(), clip).SetStencilStateIndex(silhouette);
}

KyMovieClipObject* KyGraphicComponent::GetClip() const { return m_clip.GetId() != 0 ? m_clip.Get() : nullptr; }

void KyGraphicComponent::PlayAnim(const char* label, bool restart)
{
    KyMovieClipObject* clip = GetClip();
    if (clip == nullptr)
        return;
    if (restart)
    {
        const uint16_t frame = clip->GetFrameNumberFromLabel(label);
        // Steps off the label's frame first, so that the goto below is a real frame change: a clip
        // resting on frame 7 goes to 1 and back to 7, and one on frame 1 goes through 2. Without
        // restart this step is skipped.
        if (frame == clip->GetCurrentFrame())
            clip->GotoAndStop(frame == 1 ? 2 : 1, false);
    }
    clip->GotoAndStopLabel(label, false);
    if (KyEntity* entity = GetEntity())
    {
        // Sent after the goto, so receivers look at the clip once the move has been made. It goes
        // out whether or not the frame changed, but not when there is no clip.
        KyEntityMessage changed(kMsgAnimationChanged);
        changed.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
        entity->HandleMessage(changed);
    }
}

void KyGraphicComponent::StopAnim()
{
    if (KyMovieClipObject* clip = GetClip())
        clip->Stop();
}

bool KyGraphicComponent::HasLabel(const char* label) const
{
    const KyMovieClipObject* clip = GetClip();
    return clip != nullptr && label != nullptr && clip->HasFrameLabel(label);
}

bool KyGraphicComponent::IsOnLabel(const char* label) const
{
    const KyMovieClipObject* clip = GetClip();
    // HasFrameLabel is tested first, so the frame number of an unknown label does not enter the
    // comparison.
    return clip != nullptr && label != nullptr && clip->HasFrameLabel(label) &&
           clip->GetFrameNumberFromLabel(label) == clip->GetCurrentFrame();
}
