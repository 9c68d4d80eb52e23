/*
 * Puts configured clips nested in an entity's graphic on their starting frames, once, when the
 * entity starts. ReadXml turns the markup into numbered property names and hands them to
 * SetProperty, which parses the values into m_entries; Clone copies that array to another
 * component. PostInitialize then resolves the entries against the live clip tree. The entries must
 * therefore be filled before it runs, because changing them afterwards does not move a clip.
 */
#include "game/components/KyGraphicAdjustmentComponent.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyStringUtils.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/components/KyGraphicComponent.h"

KY_DEFINE_TYPE_RECORD(KyGraphicAdjustmentComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyGraphicAdjustmentComponent::Create() { return new (std::nothrow) KyGraphicAdjustmentComponent(); }

KyComponentBase* KyGraphicAdjustmentComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        const auto* from = static_cast<const KyGraphicAdjustmentComponent*>(source);
        auto* to = static_cast<KyGraphicAdjustmentComponent*>(copy);
        for (int32_t i = 0; i < kEntryCount; ++i)
            to->m_entries[i] = from->m_entries[i];
    }
    return copy;
}

bool KyGraphicAdjustmentComponent::SetProperty(const char* name, const char* value)
{
    static const char* const kPrefixes[] = {"instancename", "instanceplayback", "frame"};
    if (name == nullptr || value == nullptr)
        return false;
    for (int32_t kind = 0; kind < 3; ++kind)
    {
        const size_t length = std::strlen(kPrefixes[kind]);
        if (std::strncmp(name, kPrefixes[kind], length) != 0)
            continue;
        const char* digit = name + length;
        // The name is a prefix plus one digit. With kEntryCount at 8 the digit must lie between
        // '0' and '7' and end the name, so frame3 sets entry 3 while frame8 and frame12 return
        // false.
        if (digit[0] < '0' || digit[0] >= char('0' + kEntryCount) || digit[1] != '\0')
            return false;
        Entry& entry = m_entries[digit[0] - '0'];
        if (kind == 0)
            entry.path = value;
        else if (kind == 1)
            entry.playMode = KyMovieClipObject::ParsePlayMode(value);
        else
            entry.frame = uint16_t(std::strtoul(value, nullptr, 10));
        return true;
    }
    return false;
}

bool KyGraphicAdjustmentComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    int32_t stored = 0;
    for (const tinyxml2::XMLElement* clip = element->FirstChildElement("playbackclip");
         clip != nullptr && stored < kEntryCount; clip = clip->NextSiblingElement("playbackclip"))
    {
        const tinyxml2::XMLElement* name = clip->FirstChildElement("instancename");
        const tinyxml2::XMLElement* playback = clip->FirstChildElement("instanceplayback");
        if (name == nullptr || playback == nullptr)
            continue;
        const tinyxml2::XMLElement* frame = clip->FirstChildElement("frame");
        // stored is both the count and the slot number. It advances only for complete elements, so
        // skipped ones leave no gap: if the second of three clips lacks a name, the third lands in
        // slot 1.
        const std::string index = std::to_string(stored);
        SetProperty(("instancename" + index).c_str(), name->GetText() != nullptr ? name->GetText() : "");
        SetProperty(("instanceplayback" + index).c_str(), playback->GetText() != nullptr ? playback->GetText() : "");
        // A missing or empty frame element means frame 1.
        SetProperty(("frame" + index).c_str(), frame != nullptr && frame->GetText() != nullptr ? frame->GetText() : "1");
        ++stored;
    }
    return true;
}

void KyGraphicAdjustmentComponent::PostInitialize()
{
    // Comes before the early return, so ticking is off even when the entity has no graphic to
    // adjust.
    SetTickEnabled(false);
    KyEntity* entity = GetEntity();
    KyGraphicComponent* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    KyMovieClipObject* root = graphic != nullptr ? graphic->GetClip() : nullptr;
    if (root == nullptr)
        return;
    std::vector<KyStringFixed<64>> names;
    for (const Entry& entry : m_entries)
    {
        if (entry.playMode == kPlayModeNone || entry.path.IsEmpty())
            continue;
        names.clear();
        KyStringUtils::Split(entry.path.CStr(), names, ".");
        KyMovieClipRef clip;
        // The path is walked one name at a time: for tree.leaf the root looks up tree, then that
        // clip looks up leaf. An empty result skips this entry, and the others still apply.
        for (size_t step = 0; step < names.size(); ++step)
            clip = step == 0 ? root->GetChildByName(names[0].CStr()) : clip.GetChild(names[step].CStr());
        if (clip.IsEmpty())
            continue;
        switch (entry.playMode)
        {
        case KyMovieClipObject::kPlayOneTime:
            clip.GotoAndPlay(1);
            break;
        case KyMovieClipObject::kPlayRandomStop:
        case KyMovieClipObject::kPlayRandomPlay:
        {
            const uint16_t frames = clip.GetTotalFrames();
            uint16_t frame = 1;
            // Below two frames there is nothing to choose, and the guard also keeps the modulo
            // from dividing by zero. Adding 1 shifts the result to frame numbers that start at 1:
            // with 5 frames, a draw of 12 gives 12 % 5 + 1 = 3.
            if (frames >= 2)
                frame = uint16_t(KyRandNonDetNumManager::GetInstance()->Draw() % frames + 1);
            if (entry.playMode == KyMovieClipObject::kPlayRandomPlay)
                clip.GotoAndPlay(frame);
            else
                clip.GotoFrame(frame, false);
            break;
        }
        default:
            clip.GotoFrame(entry.frame, false);
            break;
        }
    }
}
