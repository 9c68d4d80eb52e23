/*
 * Keeps one button glyph alive inside a clip of the entity's graphic and switches the player whose
 * device it shows. Three text properties drive it, and one table describes them for XML reading,
 * XML writing and the property messages alike. PostInitialize subscribes to the tick message and
 * builds the glyph; after that a tick picks the player, and a changed property throws the glyph
 * away and builds another. m_glyph is null whenever there is nothing to show, and the methods here
 * that use it accept that. Destruction and removal from the entity both go through DestroyGlyph.
 */
#include "game/mission/hud/KyButtonGlyphComponent.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyButtonHelp.h"
#include "game/online/KyGameServices.h"
#include "game/components/KyGraphicComponent.h"
#include "game/level/KyPickupUtils.h"

namespace
{
constexpr uint32_t kGlyphMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kGlyphMsgSetProperty = KyHash::Compute("SetProperty");
constexpr uint32_t kGlyphMsgGetProperty = KyHash::Compute("GetProperty");

// The three text properties: property name, XML element, member and default.
struct GlyphField
{
    // The hash that property messages carry. It is taken from a name that can differ from the XML
    // element: "buttonclippath" in a message is "buttonclip" in XML.
    uint32_t property;
    const char* xml;
    // A pointer to member, so one static row serves every component; it is applied as
    // this->*field.member.
    KyStringFixed<64> KyButtonGlyphComponent::*member;
    // The constructor starts the member with this same constant, and WriteXml leaves out a value
    // equal to it.
    const char* fallback;
};
}  // namespace

// Defined here rather than in the anonymous namespace so that the table may
// name the private members.
struct KyButtonGlyphFields
{
    static const GlyphField* Get()
    {
        static const GlyphField fields[] = {
            {KyHash::Compute("buttonclippath"), "buttonclip", &KyButtonGlyphComponent::m_buttonClip,
             KyButtonGlyphComponent::kDefaultButtonClip},
            {KyHash::Compute("buttonexportname"), "exportname", &KyButtonGlyphComponent::m_exportName,
             KyButtonGlyphComponent::kDefaultExportName},
            {KyHash::Compute("inputaction"), "inputaction", &KyButtonGlyphComponent::m_inputAction,
             KyButtonGlyphComponent::kDefaultInputAction},
        };
        return fields;
    }
    // Must equal the number of rows in Get(): a smaller value would hide the last rows from XML
    // and messages, a larger one would read past the table.
    static constexpr int32_t kCount = 3;
    // Returns null for a hash that is not in the table, which the message handler turns into "not
    // handled".
    static const GlyphField* Find(uint32_t property)
    {
        for (int32_t i = 0; i < kCount; ++i)
            if (Get()[i].property == property)
                return &Get()[i];
        return nullptr;
    }
};

KY_DEFINE_TYPE_RECORD(KyButtonGlyphComponent, KyComponentBase::GetStaticType())

KyButtonGlyphComponent::KyButtonGlyphComponent(int32_t priority)
    : KyComponentBase(priority), m_buttonClip(kDefaultButtonClip), m_exportName(kDefaultExportName),
      m_inputAction(kDefaultInputAction)
{
}

KyButtonGlyphComponent::~KyButtonGlyphComponent() { DestroyGlyph(); }

KyComponentBase* KyButtonGlyphComponent::Create() { return new (std::nothrow) KyButtonGlyphComponent(); }

// Copies the three texts but not the glyph, which belongs to the source and would otherwise be
// destroyed by both components. The copy gets its own glyph when its PostInitialize or a property
// change runs RebuildGlyph.
KyComponentBase* KyButtonGlyphComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KyButtonGlyphComponent*>(created);
    const auto* from = static_cast<const KyButtonGlyphComponent*>(source);
    copy->m_buttonClip = from->m_buttonClip;
    copy->m_exportName = from->m_exportName;
    copy->m_inputAction = from->m_inputAction;
    return copy;
}

// Stores the texts without rebuilding the glyph, so values read after PostInitialize show only
// after the next RebuildGlyph.
bool KyButtonGlyphComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return false;
    KyComponentBase::ReadXml(element);
    for (int32_t i = 0; i < KyButtonGlyphFields::kCount; ++i)
    {
        const GlyphField& field = KyButtonGlyphFields::Get()[i];
        // An element that is present but has no text sets the empty string, unlike a missing one.
        // An empty "inputaction" is therefore the way to ask for no glyph at all.
        if (const tinyxml2::XMLElement* child = element->FirstChildElement(field.xml))
            this->*field.member = child->GetText() != nullptr ? child->GetText() : "";
    }
    return true;
}

bool KyButtonGlyphComponent::WriteXml(tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return false;
    tinyxml2::XMLElement* own = element->InsertNewChildElement(kTypeName);
    if (own == nullptr)
        return false;
    KyComponentBase::WriteXml(own);  // the serial
    for (int32_t i = 0; i < KyButtonGlyphFields::kCount; ++i)
    {
        const GlyphField& field = KyButtonGlyphFields::Get()[i];
        const KyStringFixed<64>& value = this->*field.member;
        // A default is left out because reading keeps the current value for a missing element. The
        // result reads back the same on a newly constructed component, but not on one whose texts
        // were already changed.
        if (std::strcmp(value.CStr(), field.fallback) == 0)
            continue;
        tinyxml2::XMLElement* child = own->InsertNewChildElement(field.xml);
        // Elements added before the failure stay in the document; the caller learns of the
        // incomplete output from the false result.
        if (child == nullptr)
            return false;
        child->SetText(value.CStr());
    }
    return true;
}

void KyButtonGlyphComponent::DestroyGlyph()
{
    if (m_glyph == nullptr)
        return;
    // The member is cleared before Destroy runs, so code reached from that call finds no glyph
    // here and a second DestroyGlyph does nothing.
    KyButtonHelp* glyph = m_glyph;
    m_glyph = nullptr;
    glyph->Destroy();
}

void KyButtonGlyphComponent::RebuildGlyph()
{
    // Comes before the checks, so that each early return below leaves the component without a
    // glyph instead of with an outdated one.
    DestroyGlyph();
    KyEntity* entity = GetEntity();
    if (m_inputAction.IsEmpty() || entity == nullptr)
        return;
    const KyGraphicComponent* graphic = entity->GetComponent<KyGraphicComponent>();
    if (graphic == nullptr)
        return;
    KyButtonHelp* glyph = new (std::nothrow) KyButtonHelp(m_exportName.CStr());
    if (glyph == nullptr)
        return;
    // A graphic without a clip does not stop the build: the glyph is still made and added, just
    // without a placeholder root.
    if (KyMovieClipObject* clip = graphic->GetClip())
        glyph->SetPlaceholderRoot(KyMovieClipRef(clip->GetClip(), clip));
    // It draws through the clip it is placed in, never as a node of its own.
    glyph->SetVisible(false);
    glyph->SetPlaceholderPath(m_buttonClip.CStr());
    // The action is handed over as the hash of its name, so the text must match the binding's name
    // exactly.
    glyph->SetAction(KyHash::Compute(m_inputAction.CStr()));
    glyph->SetStateFlag(KyButtonHelp::kStateFixedGlyph, false);
    glyph->SetStateFlag(KyButtonHelp::kStateCycleBindings, true);
    entity->AddChild(glyph, 0);
    // Set last, once the glyph is configured and a child of the entity; CycleUser does nothing
    // until then.
    m_glyph = glyph;
}

void KyButtonGlyphComponent::CycleUser(float playTime, const KyGameUserManagerBase* users)
{
    if (m_glyph == nullptr || users == nullptr)
        return;
    // Holds user indices, not players, in ascending order. The loop's second condition keeps count
    // within the array even if the manager reports more users.
    int32_t locals[KyGameUserManagerBase::kMaxUsers];
    int32_t count = 0;
    const int32_t userCount = users->GetUserCount();
    for (int32_t i = 0; i < userCount && count < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        const KyGameUserBase* user = users->GetActiveGameUser(i);
        // A slot counts only if it has a platform user or a session index of 0 or more; the check
        // below then keeps those with a peer id that play on this machine.
        if (user == nullptr || (!user->HasPlatformUser() && user->GetSessionPlayerIndex() < 0))
            continue;
        if (user->GetPeerId() != nullptr && user->IsNetPlayerLocal())
            locals[count++] = i;
    }
    if (count == 0)
        return;
    // With local users 0 and 2, a play time of 7.5 s gives 2.5 turns, so turn 2, and 2 % 2 picks
    // entry 0, user 0. At 10 s turn 3 picks entry 1, user 2.
    const float turns = playTime / kUserCycleSeconds;
    // A negative or non-finite clock shows the first player.
    const int64_t turn = std::isfinite(turns) && turns > 0.0f ? int64_t(turns) : 0;
    const int32_t chosen = locals[turn % count];
    // Runs on every tick, while the choice changes at most once per turn, so SetUser is called
    // just when the player differs.
    if (chosen != m_glyph->GetCurrentUser())
        m_glyph->SetUser(chosen);
}

void KyButtonGlyphComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_owner.IsValid())
        entities->SubscribeToMsg(m_owner, kGlyphMsgPostTick);
    RebuildGlyph();
}

void KyButtonGlyphComponent::RemoveEntity()
{
    // Undoes the subscription of PostInitialize. It needs m_owner, so it runs before the base
    // class handles the removal.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(m_owner, kGlyphMsgPostTick);
    DestroyGlyph();
    KyComponentBase::RemoveEntity();
}

int32_t KyButtonGlyphComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kGlyphMsgPostTick:
        CycleUser(KyPickupUtils::GetLevelPlayTime(), KyGameServices::Get().m_userManager);
        return kMsgResultHandled;
    case kGlyphMsgSetProperty:
    {
        const GlyphField* field = KyButtonGlyphFields::Find(message.GetArgument<uint32_t>());
        if (field == nullptr)
            return kMsgResultNotHandled;
        // The message's result slot works as an input here: it carries the new text, and a null
        // pointer means the empty string.
        const char* text = message.GetResult<const char*>();
        this->*field->member = text != nullptr ? text : "";
        // The texts are handed to the glyph only while it is being built, so a change takes effect
        // through a new glyph.
        RebuildGlyph();
        return kMsgResultHandled;
    }
    case kGlyphMsgGetProperty:
    {
        const GlyphField* field = KyButtonGlyphFields::Find(message.GetArgument<uint32_t>());
        // Here the slot holds the address of the caller's string, which must be a
        // KyStringFixed<64> because the value is assigned through it.
        auto* out = message.GetResult<KyStringFixed<64>*>();
        if (field == nullptr || out == nullptr)
            return kMsgResultNotHandled;
        *out = this->*field->member;
        return kMsgResultHandled;
    }
    default:
        return KyComponentBase::HandleMessage(message);
    }
}
