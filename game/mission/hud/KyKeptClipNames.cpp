#include "game/mission/hud/KyKeptClipNames.h"

#include "engine/anim/KyFlashMovieClip.h"
#include "engine/anim/KyFlashNameTable.h"
#include "engine/anim/KyFlashParser.h"
#include "engine/render/KyMovieClipObject.h"

KyKeptClipNames::KyKeptClipNames(std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (m_count < kMaxNames)
            m_names[m_count++] = name;
}

void KyKeptClipNames::Refresh(const KyFlashParser* parser, uint32_t serial)
{
    m_parser = parser;
    m_serial = serial;
    for (int32_t i = 0; i < m_count; ++i)
        m_ids[i] = m_names[i] != nullptr && m_names[i][0] != 0 ? parser->GetNameTable().FindName(m_names[i]) : 0;
}

KyMovieClipRef KyKeptClipNames::Child(const KyMovieClipRef& parent, int32_t name)
{
    KyFlashMovieClip* clip = parent.GetClip();
    if (clip == nullptr || name < 0 || name >= m_count)
        return KyMovieClipRef(nullptr, parent.GetOwner());
    const KyFlashParser* parser = clip->GetParser();
    if (parser == nullptr)
        return parent.GetChild(m_names[name]);
    // The top clip of the tree: a clip placed anew there (a new clip, a
    // reload) carries a new serial, and a reloaded file may take the old
    // one's address.
    const KyFlashMovieClip* top = clip;
    while (top->GetParent() != nullptr)
        top = top->GetParent();
    if (parser != m_parser || top->GetInstanceSerial() != m_serial)
        Refresh(parser, top->GetInstanceSerial());
    const uint16_t id = m_ids[name];
    if (id == 0)
        return KyMovieClipRef(nullptr, parent.GetOwner());
    for (KyFlashCharacter* member = clip->GetDisplayList().GetFirst(); member != nullptr; member = member->m_next)
        if (member->m_nameId == int16_t(id) && member->IsMovieClip())
            return KyMovieClipRef(static_cast<KyFlashMovieClip*>(member), parent.GetOwner());
    return KyMovieClipRef(nullptr, parent.GetOwner());
}

KyMovieClipRef KyKeptClipNames::Path(KyMovieClipObject* node, std::initializer_list<int32_t> names)
{
    if (node == nullptr || node->GetClip() == nullptr || names.size() == 0)
        return KyMovieClipRef();
    KyMovieClipRef current(node->GetClip(), node);
    for (int32_t name : names)
    {
        current = Child(current, name);
        if (current.IsEmpty())
            return KyMovieClipRef();
    }
    return current;
}
