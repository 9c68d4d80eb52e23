/*
 * Moves an entity's graphic clip to a frame label when a configured message arrives, and
 * optionally onward when a nested clip has finished. ReadXml builds the entry list and
 * PostInitialize finds the graphic component. HandleMessage selects an entry by storing its index
 * in m_current, and Tick reads that index to decide whether the follow-up is due. An index of -1
 * means that no entry is selected, and a newly matched message replaces whichever entry was in
 * progress.
 */
#include "game/components/KyGraphicAnimatorComponent.h"

#include <tinyxml2.h>

#include <cstring>
#include <new>

#include "engine/core/KyLog.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/components/KyGraphicComponent.h"

KY_DEFINE_TYPE_RECORD(KyGraphicAnimatorComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyGraphicAnimatorComponent::Create() { return new (std::nothrow) KyGraphicAnimatorComponent(); }

KyComponentBase* KyGraphicAnimatorComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        auto* animator = static_cast<KyGraphicAnimatorComponent*>(copy);
        const auto* from = static_cast<const KyGraphicAnimatorComponent*>(source);
        // m_graphic is not copied, since it belongs to the source's entity; PostInitialize looks
        // up the copy's own.
        animator->m_entries = from->m_entries;
        animator->m_current = from->m_current;
    }
    return copy;
}

bool KyGraphicAnimatorComponent::EndBehaviorData::FromXML(const tinyxml2::XMLElement* element)
{
    // A missing element is valid and leaves type at kEndNone, so Tick does not act on the entry.
    if (element == nullptr)
        return true;
    KySerialize::FromXML(element->FirstChildElement("param0"), param);
    const tinyxml2::XMLElement* typeElement = element->FirstChildElement("type");
    const char* text = typeElement != nullptr && typeElement->GetText() != nullptr ? typeElement->GetText() : "";
    if (std::strcmp(text, "loop") == 0)
        type = kEndLoop;
    else if (std::strcmp(text, "gotoandstop") == 0)
        type = kEndGotoAndStop;
    else
        KyLog(kLogError, g_logChannelDefault, "KyGraphicAnimatorComponent::EndBehaviorData::FromXML",
              "Unsupported end behavior type '%s'", text);
    return true;
}

bool KyGraphicAnimatorComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    const tinyxml2::XMLElement* frames = element != nullptr ? element->FirstChildElement("frames") : nullptr;
    if (frames == nullptr)
        return true;
    for (const tinyxml2::XMLElement* frame = frames->FirstChildElement("frame"); frame != nullptr;
         frame = frame->NextSiblingElement("frame"))
    {
        // Starts from the defaults, so a frame without a message element keeps the 0xFFFFFFFF id.
        // The order of appending matters, because HandleMessage takes the first match.
        Entry entry;
        if (const tinyxml2::XMLElement* message = frame->FirstChildElement("message"))
            entry.message = KyHash(message->GetText() != nullptr ? message->GetText() : "");
        KySerialize::FromXML(frame->FirstChildElement("frame"), entry.label);
        KySerialize::FromXML(frame->FirstChildElement("instance"), entry.instance);
        entry.end.FromXML(frame->FirstChildElement("endbehavior"));
        m_entries.push_back(entry);
    }
    return true;
}

void KyGraphicAnimatorComponent::PostInitialize()
{
    m_graphic = nullptr;
    if (KyEntity* entity = GetEntity())
        m_graphic = entity->GetComponent<KyGraphicComponent>();
}

int32_t KyGraphicAnimatorComponent::HandleMessage(KyEntityMessage& message)
{
    for (size_t i = 0; i < m_entries.size(); ++i)
    {
        if (m_entries[i].message.GetValue() != message.GetId())
            continue;
        if (KyMovieClipObject* clip = m_graphic != nullptr ? m_graphic->GetClip() : nullptr)
            clip->GotoAndStopLabel(m_entries[i].label.CStr(), false);
        // Set even without a clip, and the message still counts as handled, so the base class does
        // not see it.
        m_current = int32_t(i);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

void KyGraphicAnimatorComponent::Tick(float)
{
    if (m_current < 0 || size_t(m_current) >= m_entries.size() || m_graphic == nullptr)
        return;
    KyMovieClipObject* clip = m_graphic->GetClip();
    const Entry& entry = m_entries[size_t(m_current)];
    if (clip == nullptr || entry.end.type != kEndGotoAndStop)
        return;
    // Frames count from 1, so the number of the last frame equals the total: a 12-frame clip is
    // done at 12, and a one-frame clip at the first tick that finds it.
    const KyMovieClipRef watched = clip->GetChildByName(entry.instance.CStr());
    if (watched.IsEmpty() || watched.GetCurrentFrame() != watched.GetTotalFrames())
        return;
    clip->GotoAndStopLabel(entry.end.param.CStr(), false);
    // Clears the selection so that the jump happens once; otherwise later ticks would repeat it
    // while the watched clip stays on its last frame.
    m_current = -1;
}
