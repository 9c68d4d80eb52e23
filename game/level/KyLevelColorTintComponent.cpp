/*
 * Tints an entity's graphics with a colour looked up by chunk set name and index. The index comes
 * from XML or a "SetProperty" message, while the set name arrives at run time with
 * "InformChunkInfo". Either message ends in Apply, which lets ComputeTint work out the transform
 * and puts it on the clips. Until both parts are known the lookup gives the identity, so the two
 * may arrive in any order.
 */
#include "game/level/KyLevelColorTintComponent.h"

#include <tinyxml2.h>

#include <cstring>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyStringUtils.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/data/KyGameDesignData.h"
#include "game/components/KyGraphicComponent.h"
#include "game/data/KyLevelLibrary.h"

namespace
{
constexpr uint32_t kLevelTintMsgInformChunkInfo = KyHash::Compute("InformChunkInfo");
constexpr uint32_t kLevelTintMsgSetProperty = KyHash::Compute("SetProperty");
constexpr uint32_t kLevelTintMsgGetProperty = KyHash::Compute("GetProperty");
constexpr uint32_t kLevelTintPropIndex = KyHash::Compute("index");
}  // namespace

KY_DEFINE_TYPE_RECORD(KyLevelColorTintComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyLevelColorTintComponent::Create() { return new (std::nothrow) KyLevelColorTintComponent(); }

KyComponentBase* KyLevelColorTintComponent::Clone(const KyComponentBase* source)
{
    // Beyond what CloneBase copies, only the index is taken over here. The set name is not, so a
    // copy waits for its own "InformChunkInfo" before it finds a tint.
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
        static_cast<KyLevelColorTintComponent*>(copy)->m_index =
            static_cast<const KyLevelColorTintComponent*>(source)->m_index;
    return copy;
}

bool KyLevelColorTintComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element != nullptr)
        KySerialize::FromXML(element->FirstChildElement("levelchunksetindex"), m_index);
    // The result of both reads is ignored: an element without an index is valid and simply means
    // no tint.
    return true;
}

bool KyLevelColorTintComponent::WriteXml(tinyxml2::XMLElement* element)
{
    tinyxml2::XMLElement* own = KySerialize::AddNamedChild(element, kTypeName);
    if (own == nullptr)
        return false;
    KyComponentBase::WriteXml(own);
    // A negative index stands for "none", so it writes no child and still counts as success.
    return m_index < 0 || KySerialize::ToXML(m_index, own, "levelchunksetindex");
}

KyColorTransform KyLevelColorTintComponent::ComputeTint(const KyLevelLibrary* library, const char* setName,
                                                        int32_t index)
{
    // A default KyColorTransform is the identity, returned for each failed lookup.
    KyColorTransform tint;
    const KyLevelChunkSet* set = library != nullptr && setName != nullptr ? library->FindChunkSet(setName) : nullptr;
    if (set == nullptr || index < 0 || size_t(index) >= set->tints.size())
        return tint;
    const KyLevelTint& entry = set->tints[size_t(index)];
    // Blends towards the tint colour: with lerp 0.25 and colour (0.8, 0.4, 0) the multipliers are
    // 0.75 and the added terms (0.2, 0.1, 0), so a red of 1 becomes 0.95. Lerp 0 changes nothing,
    // lerp 1 replaces the colour.
    const float c = entry.lerp;
    for (int i = 0; i < 3; ++i)
        tint.m_multiply[i] = 1.0f - c;
    tint.m_add[0] = c * entry.color.x;
    tint.m_add[1] = c * entry.color.y;
    tint.m_add[2] = c * entry.color.z;
    return tint;
}

void KyLevelColorTintComponent::Apply()
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    // A library given through SetLevelLibrary goes before the design data's.
    const KyLevelLibrary* library = m_library;
    if (library == nullptr)
        if (KyGameDesignData* design = KyGameDesignData::PeekInstance())
            library = design->GetLevelLibrary();
    // Set even when the lookup fails: the identity then takes away a tint from an earlier index or
    // set.
    const KyColorTransform tint = ComputeTint(library, m_setName.CStr(), m_index);
    for (KyComponentBase* component : entity->GetComponents())
    {
        // The type name is compared exactly, which is what makes the static_cast below valid.
        if (component == nullptr || std::strcmp(component->GetTypeName(), KyGraphicComponent::kTypeName) != 0)
            continue;
        if (KyMovieClipObject* clip = static_cast<KyGraphicComponent*>(component)->GetClip())
            clip->SetColorTransform(tint);
    }
}

int32_t KyLevelColorTintComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kLevelTintMsgInformChunkInfo)
    {
        const char* name = message.GetArgument<const char*>();
        m_setName = name != nullptr ? name : "";
        Apply();
        return kMsgResultHandled;
    }
    if (id == kLevelTintMsgSetProperty)
    {
        // The argument holds the hashed property name and the result slot carries the new value as
        // text. Other properties are answered as handled too, without any effect.
        if (message.GetArgument<uint32_t>() == kLevelTintPropIndex)
        {
            const char* text = message.GetResult<const char*>();
            const int32_t index = KyStringUtils::ToInt(text != nullptr ? text : "");
            // An unchanged index skips the walk over the components.
            if (index != m_index)
            {
                m_index = index;
                Apply();
            }
        }
        return kMsgResultHandled;
    }
    if (id == kLevelTintMsgGetProperty)
    {
        // Here the result slot holds the caller's string, which receives the index in decimal.
        KyStringFixed<64>* out = message.GetResult<KyStringFixed<64>*>();
        if (message.GetArgument<uint32_t>() != kLevelTintPropIndex || out == nullptr)
            return kMsgResultNoMatch;
        out->Format("%d", m_index);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}
