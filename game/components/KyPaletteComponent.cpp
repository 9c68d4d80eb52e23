/*
 * Keeps an entity's chosen colour palettes, at most one per group when set through SetPalette, and
 * puts them on the render context while the entity draws. The first choice comes from the group
 * and palette names in the XML, applied in PostInitialize; later ones arrive by message or
 * snapshot. Names are hashed and looked up in one palette library shared by all components, which
 * has to be set before PostInitialize for the XML choice to take effect. PreRender pushes the
 * entries and PostRender pops as many.
 */
#include "game/components/KyPaletteComponent.h"

#include <tinyxml2.h>

#include <new>
#include <vector>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/render/KyRenderContext.h"
#include "engine/resource/KyVxaPaletteLibrary.h"

namespace
{
constexpr uint32_t kMsgSetPalette = KyHash::Compute("SetPalette");
constexpr uint32_t kMsgCopyPalettes = KyHash::Compute("CopyPalettes");
constexpr uint32_t kMsgQueryPalettes = KyHash::Compute("QueryPalettes");
constexpr uint32_t kMsgQueryPaletteHandle = KyHash::Compute("QueryPaletteHandle");
constexpr uint32_t kMsgSetDefaultPalette = KyHash::Compute("SetDefaultPaletteForCurrentGroup");
constexpr uint32_t kMsgSetPaletteByName = KyHash::Compute("SetPaletteByName");
// As the group argument of a palette handle query, this value asks for the component's own XML
// group.
constexpr uint32_t kInvalidHash = 0xFFFFFFFFu;

// Shared by every palette component and not owned here; it may be null, and the lookups below
// check for that.
const KyVxaPaletteLibrary* g_paletteLibrary = nullptr;

bool WritePaletteChild(tinyxml2::XMLElement* parent, const char* name, const KyStringFixed<64>& text)
{
    // An empty name is left out of the XML and still counts as success.
    if (text.IsEmpty())
        return true;
    tinyxml2::XMLElement* child = parent->InsertNewChildElement(name);
    if (child == nullptr)
        return false;
    child->SetText(text.CStr());
    return true;
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyPaletteComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyPaletteComponent::Create() { return new (std::nothrow) KyPaletteComponent(); }

KyComponentBase* KyPaletteComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KyPaletteComponent*>(created);
    const auto* from = static_cast<const KyPaletteComponent*>(source);
    // Only the names are copied. The copy starts with no entries, so its own PostInitialize
    // applies the names, and without a palette name it draws a palette of its own.
    copy->m_groupName = from->m_groupName;
    copy->m_paletteName = from->m_paletteName;
    return copy;
}

void KyPaletteComponent::SetPaletteLibrary(const KyVxaPaletteLibrary* library) { g_paletteLibrary = library; }

const KyVxaPaletteLibrary* KyPaletteComponent::GetPaletteLibrary() { return g_paletteLibrary; }

bool KyInformPaletteMessage::FindPrimaryColor(const KyPaletteHandle& palette, float (&rgba)[4])
{
    const KyVxaPaletteGroup* group =
        g_paletteLibrary != nullptr ? g_paletteLibrary->FindPaletteGroup(palette.groupHash) : nullptr;
    const KyVxaPalette* found = group != nullptr ? group->FindPalette(palette.paletteHash) : nullptr;
    // The group gives the slot of the named colour, and the palette then gives the colour in that
    // slot. An unknown group, palette or slot returns false and leaves rgba untouched.
    const int32_t slot = group != nullptr ? group->GetPaletteIndex(KyHash::Compute("Primary Color")) : -1;
    if (found == nullptr || slot < 0)
        return false;
    const float* colour = found->GetColor(uint32_t(slot));
    // A slot for which the palette holds no colour still succeeds, with four zeros.
    for (int i = 0; i < 4; ++i)
        rgba[i] = colour != nullptr ? colour[i] : 0.0f;
    return true;
}

bool KyPaletteComponent::GetGroupPaletteHashes(uint32_t groupHash, std::vector<uint32_t>& out)
{
    // Cleared before the lookup, so a caller never sees old hashes when the group is unknown.
    out.clear();
    const KyVxaPaletteGroup* group = g_paletteLibrary != nullptr ? g_paletteLibrary->FindPaletteGroup(groupHash) : nullptr;
    if (group == nullptr)
        return false;
    for (uint32_t i = 0; i < group->GetPaletteCount(); ++i)
        out.push_back(group->GetPalette(i)->GetNameHash());
    return true;
}

bool KyPaletteComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    // A missing element keeps the current name, while an element without text clears it.
    if (const tinyxml2::XMLElement* group = element->FirstChildElement("palettegroup"))
        m_groupName = group->GetText() != nullptr ? group->GetText() : "";
    if (const tinyxml2::XMLElement* palette = element->FirstChildElement("palette"))
        m_paletteName = palette->GetText() != nullptr ? palette->GetText() : "";
    return true;
}

bool KyPaletteComponent::WriteXml(tinyxml2::XMLElement* element)
{
    tinyxml2::XMLElement* own = element->InsertNewChildElement(kTypeName);
    if (own == nullptr)
        return false;
    KyComponentBase::WriteXml(own);
    return WritePaletteChild(own, "palettegroup", m_groupName) && WritePaletteChild(own, "palette", m_paletteName);
}

void KyPaletteComponent::SetPalette(const KyPaletteHandle& handle)
{
    // A palette hash of 0 stands for no palette: nothing is stored and no message is sent.
    if (handle.paletteHash == 0)
        return;
    // The group is the key. With entries for groups A and B, a new palette for A replaces the
    // first entry and the count stays 2; one for group C is appended and makes it 3.
    uint32_t index = 0;
    while (index < m_count && m_palettes[index].groupHash != handle.groupHash)
        ++index;
    if (index < m_count)
        m_palettes[index].paletteHash = handle.paletteHash;
    else if (m_count < kMaxPalettes)
        m_palettes[m_count++] = handle;
    else
        KyLog(kLogError, g_logChannelDefault, "KyPaletteComponent::SetPalette", "Too many palettes (max is %u)",
              kMaxPalettes);
    KyInformPaletteMessage::Send(GetEntityHandle(), handle.groupHash, handle.paletteHash);
}

void KyPaletteComponent::ApplyPalette()
{
    // Entries that are already there, set before PostInitialize ran, win over the names from the
    // XML.
    if (m_groupName.IsEmpty() || m_count != 0)
        return;
    const uint32_t groupHash = KyHash::Compute(m_groupName.CStr());
    const KyVxaPaletteLibrary* library = GetPaletteLibrary();
    const KyVxaPaletteGroup* group = library != nullptr ? library->FindPaletteGroup(groupHash) : nullptr;
    if (group == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyPaletteComponent::ApplyPalette", "Unable to find palette group");
        return;
    }
    uint32_t paletteHash = 0;
    if (!m_paletteName.IsEmpty())
        paletteHash = KyHash::Compute(m_paletteName.CStr());
    else
    {
        // Without a palette name one of the group's palettes is drawn at random: with 3 palettes a
        // draw of 7 gives index 1. A group of one takes index 0 without using up a draw, and an
        // empty group leaves the hash at 0, so nothing is set.
        const uint32_t n = group->GetPaletteCount();
        uint32_t index = 0;
        if (n >= 2)
            index = KyRandNonDetNumManager::GetInstance()->Draw() % n;
        const KyVxaPalette* palette = n > 0 ? group->GetPalette(index) : nullptr;
        paletteHash = palette != nullptr ? palette->GetNameHash() : 0;
    }
    if (paletteHash == 0)
        return;
    SetPalette({groupHash, paletteHash});
}

int32_t KyPaletteComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kMsgSetPalette)
    {
        SetPalette(message.GetArgument<KyPaletteHandle>());
        return kMsgResultHandled;
    }
    if (id == kMsgCopyPalettes)
    {
        KyEntity* source = message.GetArgument<KyEntityHandle>().Get();
        KyPaletteComponent* from = source != nullptr ? source->GetComponent<KyPaletteComponent>() : nullptr;
        if (from == nullptr)
            return 0;
        // Replaces this component's entries as a whole rather than merging them by group. The
        // whole array is copied, but only the first m_count entries are ever read.
        m_count = from->m_count;
        for (uint32_t i = 0; i < kMaxPalettes; ++i)
            m_palettes[i] = from->m_palettes[i];
        return kMsgResultHandled;
    }
    if (id == kMsgQueryPalettes)
    {
        // Appends to the caller's vector without clearing it, so answers from several entities can
        // be gathered in one. Entries without a palette are skipped.
        if (auto* out = message.GetArgument<std::vector<KyPaletteHandle>*>())
            for (uint32_t i = 0; i < m_count; ++i)
                if (m_palettes[i].paletteHash != 0)
                    out->push_back(m_palettes[i]);
        return kMsgResultHandled;
    }
    if (id == kMsgQueryPaletteHandle)
    {
        uint32_t groupHash = message.GetArgument<uint32_t>();
        if (groupHash == kInvalidHash)
        {
            // Without a group name there is no own group to fall back on, and the query is left
            // unanswered.
            groupHash = m_groupName.IsEmpty() ? kInvalidHash : KyHash::Compute(m_groupName.CStr());
            if (groupHash == kInvalidHash)
                return 0;
        }
        if (auto* out = message.GetResult<KyPaletteHandle*>())
            for (uint32_t i = 0; i < m_count; ++i)
                if (m_palettes[i].groupHash == groupHash)
                    *out = m_palettes[i];
        // Set even when no entry matched. The caller's handle then keeps the value it had, so it
        // should be initialised before the query is sent.
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultHandled;
    }
    if (id == kMsgSetDefaultPalette)
    {
        const KyVxaPaletteLibrary* library = GetPaletteLibrary();
        for (uint32_t i = 0; i < m_count; ++i)
        {
            const KyVxaPaletteGroup* group =
                library != nullptr ? library->FindPaletteGroup(m_palettes[i].groupHash) : nullptr;
            const KyVxaPalette* first = group != nullptr ? group->GetPalette(0) : nullptr;
            // Each entry falls back to the first palette of its own group. When the library, the
            // group or that palette is missing, the entry is reset but keeps its place, so m_count
            // does not change.
            m_palettes[i] = first != nullptr ? KyPaletteHandle{m_palettes[i].groupHash, first->GetNameHash()}
                                             : KyPaletteHandle{};
        }
        if (m_count > 0)
            KyInformPaletteMessage::Send(GetEntityHandle(), m_palettes[m_count - 1].groupHash,
                                         m_palettes[m_count - 1].paletteHash);
        return kMsgResultHandled;
    }
    if (id == kMsgSetPaletteByName)
    {
        const auto* name = message.GetArgument<const KyStringFixed<64>*>();
        const KyVxaPaletteLibrary* library = GetPaletteLibrary();
        if (name != nullptr && !name->IsEmpty() && library != nullptr)
        {
            const uint32_t paletteHash = KyHash::Compute(name->CStr());
            for (uint32_t i = 0; i < m_count; ++i)
            {
                const KyVxaPaletteKey key(m_palettes[i].groupHash, paletteHash);
                // The name is tried in the group of each entry, and only entries whose group has
                // such a palette switch. With entries for groups A and B and a name found only in
                // B, A keeps its palette.
                if (m_palettes[i].paletteHash != paletteHash && library->HasPalette(key))
                    m_palettes[i].paletteHash = paletteHash;
            }
        }
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// These are the six ids that HandleMessage answers itself; keep both in step when adding or
// removing one.
KY_DEFINE_HANDLED_MESSAGES(KyPaletteComponent, kMsgSetPalette, kMsgCopyPalettes, kMsgQueryPalettes, kMsgQueryPaletteHandle, kMsgSetDefaultPalette, kMsgSetPaletteByName)

void KyPaletteComponent::PreRender(KyRenderer*, KyRenderContext* context)
{
    if (context == nullptr)
        return;
    // One push per entry, even for a reset one, because PostRender pops by count alone. The number
    // of entries must therefore not change between the two calls, or the context's palette stack
    // is left unbalanced.
    for (uint32_t i = 0; i < m_count; ++i)
        context->PushPalette(m_palettes[i].groupHash, m_palettes[i].paletteHash);
}

void KyPaletteComponent::PostRender(KyRenderer*, KyRenderContext* context)
{
    if (context == nullptr)
        return;
    for (uint32_t i = 0; i < m_count; ++i)
        context->PopPalette();
}

void KyPaletteComponent::PostInitialize() { ApplyPalette(); }

bool KyPaletteComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    // Other modes write nothing and still report success.
    if (mode != 0)
        return true;
    if (GetSerial() == 0)
        return false;
    // Layout: serial byte, count byte, then two 32-bit hashes per entry, so two entries take 18
    // bytes. FromSnapshot starts reading at the count, so the serial must have been consumed
    // before it is called.
    stream.WriteU8(uint8_t(GetSerial()));
    stream.WriteU8(uint8_t(m_count));
    for (uint32_t i = 0; i < m_count; ++i)
    {
        stream.WriteU32(m_palettes[i].groupHash);
        stream.WriteU32(m_palettes[i].paletteHash);
    }
    return true;
}

bool KyPaletteComponent::FromSnapshot(KyInputStream& stream)
{
    if (stream.IsEndOfStream())
        return false;
    const uint8_t count = stream.ReadU8();
    // A peer's count beyond the four groups would overrun the array.
    if (count > kMaxPalettes)
    {
        KyLog(kLogError, g_logChannelNetwork, "KyPaletteComponent::FromSnapshot",
              "Refused a palette snapshot with %u entries (max is %u)", unsigned(count), kMaxPalettes);
        return false;
    }
    // Entries are first read into a local array, so a snapshot refused halfway leaves the current
    // palettes as they were.
    KyPaletteHandle read[kMaxPalettes];
    for (uint32_t i = 0; i < count; ++i)
    {
        if (stream.IsEndOfStream())
        {
            KyLog(kLogError, g_logChannelNetwork, "KyPaletteComponent::FromSnapshot", "Palette snapshot cut short");
            return false;
        }
        read[i].groupHash = stream.ReadU32();
        read[i].paletteHash = stream.ReadU32();
    }
    // The old entries are dropped and the new ones go through SetPalette, which sends the palette
    // message for each, skips those with a palette hash of 0 and folds repeated groups into one
    // entry, the last one winning.
    m_count = 0;
    for (uint32_t i = 0; i < count; ++i)
        SetPalette(read[i]);
    return true;
}

void KyPaletteUtils::SetPaletteByName(const KyEntityHandle& entity, const KyStringFixed<64>& paletteName)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || !entity.IsValid())
        return;
    KyEntityMessage message(KyHash("SetPaletteByName"));
    // The message carries the address of the caller's string, not a copy, so the string has to
    // live until the message has been handled.
    message.SetArgument<const KyStringFixed<64>*>(&paletteName);
    entities->SendMsg(entity, message);
}

bool KyPaletteComponent::HasPalette(const char* groupName, const char* paletteName)
{
    const KyVxaPaletteLibrary* library = GetPaletteLibrary();
    // Without a library the answer is false, the same as for an unknown palette.
    return library != nullptr && library->HasPalette(KyVxaPaletteKey(groupName, paletteName));
}
