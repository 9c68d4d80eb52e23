#include "game/mission/hud/KyKeptClipNames.h"

#include <cstring>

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

void KyKeptClipNames::RefreshFor(const KyFlashMovieClip* clip, const KyFlashParser* parser)
{
    // The top clip of the tree: a clip placed anew there (a new clip, a
    // reload) carries a new serial, and a reloaded file may take the old
    // one's address.
    const KyFlashMovieClip* top = clip;
    while (top->GetParent() != nullptr)
        top = top->GetParent();
    if (parser != m_parser || top->GetInstanceSerial() != m_serial)
        Refresh(parser, top->GetInstanceSerial());
}

void KyKeptClipNames::Children(const KyMovieClipRef& parent, int32_t first, int32_t count, KyMovieClipRef* out)
{
    KyFlashMovieClip* clip = parent.GetClip();
    const KyFlashParser* parser = clip != nullptr ? clip->GetParser() : nullptr;
    if (parser == nullptr || first < 0 || count <= 0 || first + count > m_count)
    {
        for (int32_t i = 0; i < count; ++i)
            out[i] = Child(parent, first + i);
        return;
    }
    RefreshFor(clip, parser);
    // The names still looked for, chained by their ids' low bits: a child
    // whose low bits lead to no name is passed over at one look.
    int8_t head[64];
    std::memset(head, -1, sizeof(head));
    int8_t next[kMaxNames];
    int32_t open = 0;
    for (int32_t i = count - 1; i >= 0; --i)
    {
        out[i] = KyMovieClipRef(nullptr, parent.GetOwner());
        const uint16_t id = m_ids[first + i];
        if (id == 0)
            continue;  // a name the file lacks finds nothing
        next[i] = head[id & 63u];
        head[id & 63u] = int8_t(i);
        ++open;
    }
    // Each name takes the first clip of its id, as Child finds it.
    for (KyFlashCharacter* member = clip->GetDisplayList().GetFirst(); member != nullptr && open > 0;
         member = member->m_next)
    {
        int8_t* link = &head[uint16_t(member->m_nameId) & 63u];
        if (*link < 0 || !member->IsMovieClip())
            continue;
        while (*link >= 0)
        {
            const int32_t i = *link;
            if (member->m_nameId == int16_t(m_ids[first + i]))
            {
                out[i] = KyMovieClipRef(static_cast<KyFlashMovieClip*>(member), parent.GetOwner());
                *link = next[i];  // found: out of the chain
                --open;
            }
            else
                link = &next[i];
        }
    }
}

KyMovieClipRef KyKeptClipNames::Child(const KyMovieClipRef& parent, int32_t name)
{
    KyFlashMovieClip* clip = parent.GetClip();
    if (clip == nullptr || name < 0 || name >= m_count)
        return KyMovieClipRef(nullptr, parent.GetOwner());
    const KyFlashParser* parser = clip->GetParser();
    if (parser == nullptr)
        return parent.GetChild(m_names[name]);
    RefreshFor(clip, parser);
    return KyMovieClipRef(FindChild(clip, name), parent.GetOwner());
}

KyFlashMovieClip* KyKeptClipNames::FindChild(const KyFlashMovieClip* clip, int32_t name) const
{
    const uint16_t id = m_ids[name];
    if (id == 0)
        return nullptr;
    for (KyFlashCharacter* member = clip->GetDisplayList().GetFirst(); member != nullptr; member = member->m_next)
        if (member->m_nameId == int16_t(id) && member->IsMovieClip())
            return static_cast<KyFlashMovieClip*>(member);
    return nullptr;
}

KyMovieClipRef KyKeptClipNames::Path(KyMovieClipObject* node, std::initializer_list<int32_t> names)
{
    if (node == nullptr || node->GetClip() == nullptr || names.size() == 0)
        return KyMovieClipRef();
    KyFlashMovieClip* clip = node->GetClip();
    bool checked = false;
    for (int32_t name : names)
    {
        const KyFlashParser* parser = clip->GetParser();
        // A clip below the first one is of its tree, whose top was checked
        // with the first: only a clip of another file has the ids found again.
        if (checked && parser == m_parser && name >= 0 && name < m_count)
            clip = FindChild(clip, name);
        else
        {
            clip = Child(KyMovieClipRef(clip, node), name).GetClip();
            checked = parser != nullptr;
        }
        if (clip == nullptr)
            return KyMovieClipRef();
    }
    return KyMovieClipRef(clip, node);
}
