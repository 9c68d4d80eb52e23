/*
 * Shows a billboard with button prompts over each locally owned player inside the entity's
 * trigger. A trigger message gives the player a slot, which holds the billboard clip, its glyphs
 * and optionally a text, and the leaving message empties it. The post tick then decides which
 * billboards are visible and, when a required entity is set, shuts the whole display down while
 * that entity is missing or dead. Tick keeps glyphs and text current, and PreRender moves the
 * clips to the players. The settings go through one field table that serves XML and property
 * messages alike.
 */
#include "game/mission/hud/KyTriggerButtonDisplayComponent.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/physics/KyCollisionQueryShapesInRange.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyRenderContext.h"
#include "engine/ui/KyButtonHelp.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/online/KyGameServices.h"
#include "game/components/KyLevelQueries.h"
#include "game/online/KyHealthUtils.h"
#include "engine/render/KyScreenFont.h"

namespace
{
// The renderer's first shader, the one a frame starts with.
constexpr uint32_t kTbdDefaultShader = 0;
// These are compile-time constants because HandleMessage uses several of them as case labels.
constexpr uint32_t kTbdMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kTbdMsgTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kTbdMsgSetProperty = KyHash::Compute("SetProperty");
constexpr uint32_t kTbdMsgGetProperty = KyHash::Compute("GetProperty");
constexpr uint32_t kTbdMsgQueryUserIndex = KyHash::Compute("QueryUserIndex");
constexpr uint32_t kTbdMsgHasAbility = KyHash::Compute("Relic.HasAbilityToUse");

// Tells the set, get and compare functions which C++ type hides behind a field's untyped pointer.
// A kind that does not match its member would make them access the wrong type; kString stands for
// KyStringFixed<64> and no other string size.
enum class TbdKind
{
    kString,
    kFloat,
    kInt,
    kUnsigned,
    kBool,
};

// One setting: its XML element, its property name and where it lives.
struct TbdField
{
    const char* xml;
    const char* property;
    TbdKind kind;
    // Returns the member's address within the settings passed in, so the same row works on a
    // component's settings and on the defaults.
    void* (*at)(KyTriggerButtonDisplaySettings&);
};

// The lambda captures nothing, which lets it convert to the plain function pointer in TbdField.
// The member may be an array element, such as inputAction[0].
#define KY_TBD_FIELD(xml, property, kind, member)                                                                    \
    TbdField                                                                                                         \
    {                                                                                                                \
        xml, property, TbdKind::kind, [](KyTriggerButtonDisplaySettings& s) -> void* { return &s.member; }          \
    }

// A new setting needs one row here to be read, written and reachable by property. The order of the
// rows is the order of the elements WriteXml produces. The XML names count buttons from 0 and the
// property names from One, so "button0_inputaction" and "ButtonOneInputAction" both reach
// inputAction[0].
const TbdField kTbdFields[] = {
    KY_TBD_FIELD("billboardname", "BillboardName", kString, billboardName),
    KY_TBD_FIELD("billboardframe", "BillboardFrame", kString, billboardFrame),
    KY_TBD_FIELD("requiredentity", "RequiredEntity", kString, requiredEntity),
    KY_TBD_FIELD("placeoffsetx", "PlaceOffsetX", kFloat, placeOffsetX),
    KY_TBD_FIELD("placeoffsety", "PlaceOffsetY", kFloat, placeOffsetY),
    KY_TBD_FIELD("placez", "PlaceZ", kInt, placeZ),
    KY_TBD_FIELD("abilityrequired", "AbilityRequired", kBool, abilityRequired),
    KY_TBD_FIELD("projectilerange", "ProjectileRange", kFloat, projectileRange),
    KY_TBD_FIELD("playermindist", "PlayerMinDist", kFloat, playerMinDist),
    KY_TBD_FIELD("displaystring", "DisplayString", kString, displayString),
    KY_TBD_FIELD("displaystringcolor", "DisplayStringColor", kUnsigned, displayStringColor),
    KY_TBD_FIELD("displaystringscale", "DisplayStringScale", kFloat, displayStringScale),
    KY_TBD_FIELD("displaystringbuttonwidth", "DisplayStringButtonWidth", kFloat, displayStringButtonWidth),
    KY_TBD_FIELD("button0_inputaction", "ButtonOneInputAction", kString, inputAction[0]),
    KY_TBD_FIELD("button1_inputaction", "ButtonTwoInputAction", kString, inputAction[1]),
    KY_TBD_FIELD("button2_inputaction", "ButtonThreeInputAction", kString, inputAction[2]),
    KY_TBD_FIELD("button0_exportname", "ButtonOneExportName", kString, exportName[0]),
    KY_TBD_FIELD("button1_exportname", "ButtonTwoExportName", kString, exportName[1]),
    KY_TBD_FIELD("button2_exportname", "ButtonThreeExportName", kString, exportName[2]),
    KY_TBD_FIELD("button0_buttonclip", "ButtonOneClipPath", kString, buttonClip[0]),
    KY_TBD_FIELD("button1_buttonclip", "ButtonTwoClipPath", kString, buttonClip[1]),
    KY_TBD_FIELD("button2_buttonclip", "ButtonThreeClipPath", kString, buttonClip[2]),
};
#undef KY_TBD_FIELD

// Properties arrive as hashes, so each row's name is hashed and compared in turn; null means that
// no row matches.
const TbdField* FindTbdField(uint32_t property)
{
    for (const TbdField& field : kTbdFields)
        if (KyHash::Compute(field.property) == property)
            return &field;
    return nullptr;
}

// Nothing is rejected: text that is not a number becomes 0, and a flag is true for exactly "true",
// so "True" and "1" both give false. The integer kinds detect the base, so "0xFF" reads as 255 and
// "010" as 8. The text must not be null.
void SetTbdField(const TbdField& field, KyTriggerButtonDisplaySettings& settings, const char* text)
{
    void* at = field.at(settings);
    switch (field.kind)
    {
    case TbdKind::kString: *static_cast<KyStringFixed<64>*>(at) = text; break;
    case TbdKind::kFloat: *static_cast<float*>(at) = float(std::strtod(text, nullptr)); break;
    case TbdKind::kInt: *static_cast<int32_t*>(at) = int32_t(std::strtol(text, nullptr, 0)); break;
    case TbdKind::kUnsigned: *static_cast<uint32_t*>(at) = uint32_t(std::strtoul(text, nullptr, 0)); break;
    case TbdKind::kBool: *static_cast<bool*>(at) = std::strcmp(text, "true") == 0; break;
    }
}

// Produces text that SetTbdField can read back. Floats keep six decimals, so 0.25 becomes
// "0.250000" and 0.0000004 becomes "0.000000". Unsigned values come out in decimal even if they
// were read as hexadecimal: "0xFF" returns as "255".
void GetTbdField(const TbdField& field, KyTriggerButtonDisplaySettings& settings, KyStringFixed<64>& out)
{
    void* at = field.at(settings);
    char text[64];
    switch (field.kind)
    {
    case TbdKind::kString: out = *static_cast<KyStringFixed<64>*>(at); return;
    case TbdKind::kFloat: std::snprintf(text, sizeof(text), "%f", double(*static_cast<float*>(at))); break;
    case TbdKind::kInt: std::snprintf(text, sizeof(text), "%d", *static_cast<int32_t*>(at)); break;
    case TbdKind::kUnsigned: std::snprintf(text, sizeof(text), "%u", *static_cast<uint32_t*>(at)); break;
    case TbdKind::kBool: std::snprintf(text, sizeof(text), "%s", *static_cast<bool*>(at) ? "true" : "false"); break;
    }
    out = text;
}

// Whether the value differs from the default enough to be written.
bool TbdDiffers(const TbdField& field, KyTriggerButtonDisplaySettings& settings)
{
    // Built on the first call and shared by later ones; it is used for comparison and must stay
    // unmodified.
    static KyTriggerButtonDisplaySettings defaults;
    const void* at = field.at(settings);
    const void* base = field.at(defaults);
    switch (field.kind)
    {
    // A string counts as different as soon as it has text, whatever its default is.
    case TbdKind::kString: return !static_cast<const KyStringFixed<64>*>(at)->IsEmpty();
    case TbdKind::kFloat:
    {
        const float value = *static_cast<const float*>(at);
        // The offsets are measured against zero with a small tolerance, so 0.0000005 is left out
        // of the XML and 0.5 is written.
        if (std::strcmp(field.xml, "placeoffsetx") == 0 || std::strcmp(field.xml, "placeoffsety") == 0)
            return std::fabs(value) > 0.000001f;
        // Zero or less switches the projectile test off in UpdateBillboardVisibility, so just a
        // positive range is worth writing.
        if (std::strcmp(field.xml, "projectilerange") == 0)
            return value > 0.0f;
        return value != *static_cast<const float*>(base);
    }
    case TbdKind::kInt: return *static_cast<const int32_t*>(at) != *static_cast<const int32_t*>(base);
    case TbdKind::kUnsigned: return *static_cast<const uint32_t*>(at) != *static_cast<const uint32_t*>(base);
    case TbdKind::kBool: return *static_cast<const bool*>(at);
    }
    return false;
}

// Authority that has been requested counts as local already, so a player in that state can get a
// billboard. A null entity is not local.
bool IsLocallyOwned(const KyEntity* entity)
{
    return entity != nullptr && (entity->GetAuthorityState() == kEntityAuthorityLocal ||
                                 entity->GetAuthorityState() == kEntityAuthorityRequested);
}

// Carries the slot index along with the position, because sorting the candidates breaks the link
// between array place and slot.
struct TbdCandidate
{
    float x = 0.0f;
    float y = 0.0f;
    int32_t slot = 0;
};
}  // namespace

KY_DEFINE_TYPE_RECORD(KyTriggerButtonDisplayComponent, KyComponentBase::GetStaticType())

KyTriggerButtonDisplayComponent::KyTriggerButtonDisplayComponent(int32_t priority) : KyComponentBase(priority)
{
    // A slot holds at most three glyphs, one per configured button, or a single one for the text,
    // so this room is enough.
    for (Slot& slot : m_slots)
        slot.glyphs.reserve(4);
}

KyTriggerButtonDisplayComponent::~KyTriggerButtonDisplayComponent()
{
    // RemoveEntity may have emptied the slots already; ReleaseSlot copes with a second call.
    for (int32_t i = 0; i < kSlotCount; ++i)
        ReleaseSlot(i);
}

KyComponentBase* KyTriggerButtonDisplayComponent::Create() { return new (std::nothrow) KyTriggerButtonDisplayComponent(); }

KyComponentBase* KyTriggerButtonDisplayComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    // Settings alone are copied. Players, clips, glyphs and texts belong to the source's own slots
    // and must not be shared, since both components would release them.
    static_cast<KyTriggerButtonDisplayComponent*>(created)->m_settings =
        static_cast<const KyTriggerButtonDisplayComponent*>(source)->m_settings;
    return created;
}

bool KyTriggerButtonDisplayComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    // A setting without an element keeps its present value, while an element without text is
    // applied as an empty string: it clears a string, zeroes a number and turns a flag off. If a
    // name occurs twice, the first element counts.
    for (const TbdField& field : kTbdFields)
        if (const tinyxml2::XMLElement* child = element->FirstChildElement(field.xml))
            SetTbdField(field, m_settings, child->GetText() != nullptr ? child->GetText() : "");
    return true;
}

// Adds an element named after the component type below the given one and fills it with the base
// attributes and the settings that TbdDiffers picks. A failure midway returns false and leaves
// what was written so far in the document.
bool KyTriggerButtonDisplayComponent::WriteXml(tinyxml2::XMLElement* element)
{
    if (element == nullptr || element->GetDocument() == nullptr)
        return false;
    tinyxml2::XMLElement* own = element->InsertNewChildElement(kTypeName);
    if (own == nullptr)
        return false;
    KyComponentBase::WriteXml(own);
    for (const TbdField& field : kTbdFields)
    {
        if (!TbdDiffers(field, m_settings))
            continue;
        KyStringFixed<64> text;
        GetTbdField(field, m_settings, text);
        tinyxml2::XMLElement* child = own->InsertNewChildElement(field.xml);
        if (child == nullptr)
            return false;
        child->SetText(text.CStr());
    }
    return true;
}

// Writes the setting but does not rebuild billboards already shown. The placement offsets are read
// in each PreRender and so act at once, whereas the billboard name, the frame and the inline
// button width are taken when a slot is assigned.
bool KyTriggerButtonDisplayComponent::SetProperty(uint32_t property, const char* value)
{
    const TbdField* field = FindTbdField(property);
    if (field == nullptr || value == nullptr)
        return false;
    SetTbdField(*field, m_settings, value);
    return true;
}

bool KyTriggerButtonDisplayComponent::GetProperty(uint32_t property, KyStringFixed<64>& out) const
{
    const TbdField* field = FindTbdField(property);
    if (field == nullptr)
        return false;
    // The cast is needed because the table's accessors take a mutable reference; GetTbdField
    // itself just reads.
    GetTbdField(*field, const_cast<KyTriggerButtonDisplaySettings&>(m_settings), out);
    return true;
}

void KyTriggerButtonDisplayComponent::Subscribe(bool subscribe)
{
    // The entity manager may not exist, for instance during shutdown; there is then nothing to
    // subscribe to or leave.
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    if (subscribe)
        entities->SubscribeToMsg(GetEntityHandle(), kTbdMsgPostTick);
    else
        entities->UnSubscribeToMsg(GetEntityHandle(), kTbdMsgPostTick);
}

void KyTriggerButtonDisplayComponent::PostInitialize()
{
    // AssignBillboard puts its clips into this manager's layer, so it must be set before the first
    // trigger is handled.
    m_layerManager = KyGameServices::Get().m_layerManager;
    Subscribe(true);
}

void KyTriggerButtonDisplayComponent::RemoveEntity()
{
    // The clips hang in a layer rather than under this entity, so they have to be taken down here
    // explicitly.
    for (int32_t i = 0; i < kSlotCount; ++i)
        ReleaseSlot(i);
    Subscribe(false);
    KyComponentBase::RemoveEntity();
}

// Null when the slot never got a clip or has released it; callers must test for that. The index is
// not checked and must lie within the slot range.
KyMovieClipObject* KyTriggerButtonDisplayComponent::GetSlotClip(int32_t index) const
{
    const KyMovieClipHandle& clip = m_slots[index].clip;
    return clip.GetId() != 0 ? clip.Get() : nullptr;
}

int32_t KyTriggerButtonDisplayComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kTbdMsgPostTick:
        // While covered, neither visibility nor the required entity is looked at, so the display
        // keeps its last state.
        if (message.GetResult<bool>())
            return kMsgResultNotHandled;  // covered
        OnPostTick();
        return kMsgResultHandled;
    case kTbdMsgTrigger:
    {
        const KyEntityHandle other = KyTriggerMessage::GetOtherHandle(message);
        // Ignoring a leave while inactive strands no slot, because OnPostTick empties all of them
        // when it turns the display off.
        if (!m_active || other.IsNull())
            return kMsgResultNotHandled;
        OnTrigger(other, KyTriggerMessage::GetFlag(message) == KyTriggerMessage::kFlagLeft);
        return kMsgResultHandled;
    }
    case kTbdMsgSetProperty:
    {
        // The property's hash travels as the argument and the new text in the result field.
        const char* value = message.GetResult<const char*>();
        return SetProperty(message.GetArgument<uint32_t>(), value) ? kMsgResultHandled : kMsgResultNotHandled;
    }
    case kTbdMsgGetProperty:
    {
        // Here the result field carries a pointer to the caller's string, which receives the
        // value.
        auto* out = message.GetResult<KyStringFixed<64>*>();
        return out != nullptr && GetProperty(message.GetArgument<uint32_t>(), *out) ? kMsgResultHandled
                                                                                   : kMsgResultNotHandled;
    }
    default: return KyComponentBase::HandleMessage(message);
    }
}

// Refreshes visibility, then follows the required entity. Without a required name m_active is left
// as it is; otherwise it mirrors whether that entity can be found and is alive.
void KyTriggerButtonDisplayComponent::OnPostTick()
{
    if (m_active)
        UpdateBillboardVisibility();
    if (m_settings.requiredEntity.IsEmpty())
        return;
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    const KyEntityHandle required =
        entities != nullptr ? entities->GetEntityByName(m_settings.requiredEntity.CStr(), true) : KyEntityHandle();
    const bool alive = required.IsValid() && KyHealthUtils::IsAlive(required);
    // Acts on the change from active to inactive, so the slots are released once and not on each
    // tick. When the entity is alive again the slots stay empty until further trigger messages
    // fill them.
    if (m_active && !alive)
        for (int32_t i = 0; i < kSlotCount; ++i)
            ReleaseSlot(i);
    m_active = alive;
}

void KyTriggerButtonDisplayComponent::OnTrigger(const KyEntityHandle& other, bool leaving)
{
    if (leaving)
    {
        // Leaving is handled before the ownership test, so a player whose authority has moved
        // elsewhere since entering still loses the billboard.
        for (int32_t i = 0; i < kSlotCount; ++i)
            if (!m_slots[i].player.IsNull() && m_slots[i].player == other)
                ReleaseSlot(i);
        return;
    }
    const KyEntity* entity = other.Get();
    if (!IsLocallyOwned(entity))
        return;
    // Scanning downwards leaves the lowest empty slot in free: with slots 0 and 1 empty it becomes
    // 1, then 0. The scan runs to the end before anything is assigned, since the player may
    // already hold a lower slot. With no empty slot, free stays at kSlotCount, which
    // AssignBillboard refuses.
    int32_t free = kSlotCount;
    for (int32_t i = kSlotCount - 1; i >= 0; --i)
    {
        if (m_slots[i].player == other)
            return;
        if (m_slots[i].player.IsNull())
            free = i;
    }
    AssignBillboard(free, other);
}

// Creates a glyph for one action and one user's bindings. The caller stores it in a slot, and
// ReleaseSlot destroys it. An empty export name is passed on as null.
KyButtonHelp* KyTriggerButtonDisplayComponent::MakeGlyph(const char* exportName, const char* action, int32_t user)
{
    auto* glyph = new KyButtonHelp(exportName != nullptr && exportName[0] != 0 ? exportName : nullptr);
    glyph->SetAction(KyHash::Compute(action));
    glyph->SetStateFlag(KyButtonHelp::kStateFixedGlyph, false);
    glyph->SetUser(user);
    glyph->SetStateFlag(KyButtonHelp::kStateCycleBindings, true);
    return glyph;
}

// Fills a slot in a fixed order: user index, player, clip, layer, then glyphs or text. The glyphs
// need the user index and the clip, so both come first.
void KyTriggerButtonDisplayComponent::AssignBillboard(int32_t slotIndex, const KyEntityHandle& player)
{
    if (slotIndex < 0 || slotIndex >= kSlotCount)
        return;
    int32_t user = -1;
    // The player writes its index through the pointer in the argument. This happens before the
    // slot is touched, so a failed query leaves the slot free.
    KyEntityMessage query(kTbdMsgQueryUserIndex);
    query.SetArgument(&user);
    KyEntity* entity = player.Get();
    if (entity == nullptr || entity->HandleMessage(query) != kMsgResultHandled)
    {
        KyLog(kLogError, g_logChannelDefault, "KyTriggerButtonDisplayComponent::AssignBillboard",
              "Failed to resolve player user index");
        return;
    }
    Slot& slot = m_slots[slotIndex];
    // The slot is taken even if no clip can be made below. The player then holds it without a
    // billboard, and further trigger messages find the player and do not try again.
    slot.player = player;
    if (KyMovieClipHandle::IsExportedClip(m_settings.billboardName.CStr()))
        KyMovieClipHandle::NewMovieClip(slot.clip, m_settings.billboardName.CStr());
    // Copied into the slot because DrawInlineGlyph is static and receives the slot, not the
    // component.
    slot.inlineGlyphWidth = m_settings.displayStringButtonWidth;
    KyMovieClipObject* clip = GetSlotClip(slotIndex);
    if (clip == nullptr)
        return;
    // The billboard's pixels follow the interface scale of the world it is drawn in.
    clip->SetClipFlags(uint8_t(clip->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
    if (!m_settings.billboardFrame.IsEmpty() && !clip->GotoAndPlayLabel(m_settings.billboardFrame.CStr()))
        clip->GotoAndPlay(clip->GetFrameCount());  // an unknown label: the last frame
    // Passes no time; it comes after the jump to the frame and before the glyphs are tied to the
    // clip.
    clip->Tick(0.0f);
    KyLevelUtils::AddToLayer(m_layerManager, kBillboardLayer, clip, m_settings.placeZ);
    // Without a display string the billboard gets up to three separate buttons. With one it gets a
    // text, provided the first button clip is named, as that child carries the text; if it is not
    // named, the billboard stays bare.
    if (m_settings.displayString.IsEmpty())
        CreateButtonRow(slot, clip, user);
    else if (!m_settings.buttonClip[0].IsEmpty())
        CreateText(slotIndex, clip, user);
}

// Each button needs both an action and a clip path. An incomplete one is skipped without ending
// the row, so buttons 0 and 2 can appear without 1.
void KyTriggerButtonDisplayComponent::CreateButtonRow(Slot& slot, KyMovieClipObject* clip, int32_t user)
{
    for (int32_t n = 0; n < 3; ++n)
    {
        if (m_settings.inputAction[n].IsEmpty() || m_settings.buttonClip[n].IsEmpty())
            continue;
        KyButtonHelp* glyph = MakeGlyph(m_settings.exportName[n].CStr(), m_settings.inputAction[n].CStr(), user);
        // Root and path together name the child of the billboard whose place the glyph takes, so
        // the root must be this slot's own clip.
        glyph->SetPlaceholderRoot(KyMovieClipRef(clip->GetClip(), clip));
        glyph->SetVisible(false);
        glyph->SetPlaceholderPath(m_settings.buttonClip[n].CStr());
        glyph->Tick(0.0f);
        slot.glyphs.push_back(glyph);
    }
}

// Prepares the text and one glyph for the buttons inside it. The text has no target yet: Tick
// attaches it once the named child is found in the clip.
void KyTriggerButtonDisplayComponent::CreateText(int32_t slotIndex, KyMovieClipObject* clip, int32_t user)
{
    Slot& slot = m_slots[slotIndex];
    slot.text = new KyScreenFontRenderDelegate();
    slot.text->SetText(m_settings.displayString.CStr(), true);
    slot.text->SetStyle(0, m_settings.displayStringColor, m_settings.displayStringScale,
                        KyScreenFontRenderDelegate::kAlignCentre, 255u, 0.25f);
    // The callback keeps the slot's address. The slot is a member of the component and the text is
    // deleted in ReleaseSlot, so the address stays good for as long as the text exists.
    slot.text->SetInlineGlyphCallback(KyInlineGlyphCallback{&slot, &KyTriggerButtonDisplayComponent::DrawInlineGlyph});
    // Gets no placeholder path, unlike the glyphs of a button row, because DrawInlineGlyph
    // positions it within the text.
    KyButtonHelp* glyph = MakeGlyph(m_settings.exportName[0].CStr(), m_settings.inputAction[0].CStr(), user);
    glyph->SetPlaceholderRoot(KyMovieClipRef(clip->GetClip(), clip));
    glyph->Tick(0.0f);
    slot.glyphs.push_back(glyph);
}

// Called by the text for a button embedded in the string: draws the glyph at the pen and moves the
// pen past it. With no glyph in the slot the pen stays where it is.
void KyTriggerButtonDisplayComponent::DrawInlineGlyph(void* object, KyRenderer* renderer, KyRenderContext* context,
                                                      const char* name, const char* /*argument*/, float& penX,
                                                      float& penY, float scaleX)
{
    auto* slot = static_cast<Slot*>(object);
    if (slot == nullptr || slot->glyphs.empty())
        return;
    // One glyph serves all the buttons in the string, so its action is replaced at each call
    // before it is drawn.
    KyButtonHelp* glyph = slot->glyphs.front();
    glyph->SetAction(KyHash::Compute(name != nullptr ? name : ""));
    // The glyph sits in the middle of its reserved width. With a width setting of 40, a scale of
    // 0.5 and the pen at 100, the width is 20, the glyph goes to 110 and the pen ends at 120.
    const float width = scaleX * slot->inlineGlyphWidth;
    glyph->SetPosition(penX + width * 0.5f, penY);
    penX += width;
    // The pen has moved by now, so a call without a renderer or context still accounts for the
    // button's width.
    if (renderer == nullptr || context == nullptr)
        return;
    // The font draws with its own shader and the text's colour; the glyph is
    // a picture of its own and takes neither: it draws untinted with the
    // default shader, and both are popped only when they were pushed.
    const bool colour = context->PushColorTransform(KyColorTransform::Identity(), true);
    const bool shader = context->PushShader(kTbdDefaultShader);
    glyph->RenderInternal(renderer, context);
    // Popped in the reverse order of the pushes.
    if (shader)
        context->PopShader();
    if (colour)
        context->PopColorTransform();
}

void KyTriggerButtonDisplayComponent::Tick(float dt)
{
    for (int32_t i = 0; i < kSlotCount; ++i)
    {
        Slot& slot = m_slots[i];
        for (KyButtonHelp* glyph : slot.glyphs)
            glyph->Tick(dt);
        if (slot.text == nullptr || m_settings.displayString.IsEmpty())
            continue;
        KyMovieClipObject* clip = GetSlotClip(i);
        if (clip == nullptr)
        {
            // The clip that held the target is gone, so the text must let go of it.
            slot.text->SetTarget(nullptr);
            continue;
        }
        // The child is looked up on each tick because the clip's timeline can swap it for another.
        // The target is set when the child differs from the present one; if none is found, the old
        // target stays.
        KyMovieClipRef child = clip->GetChildByName(m_settings.buttonClip[0].CStr());
        if (child.IsValid() && child.GetClip() != slot.text->GetOwnerClip())
            slot.text->SetTarget(child.GetClip());
    }
}

// The sign of the dot product of the way to the centre and the velocity. With the centre at (10,
// 0) and the object at (4, 0), a velocity of (3, 0) gives 18 and counts as approaching, (-3, 0)
// gives -18 and does not. Standing still or moving exactly sideways gives 0, which does not count
// either.
bool KyTriggerButtonDisplayComponent::MovesToward(float centreX, float centreY, float x, float y, float vx, float vy)
{
    return (centreX - x) * vx + (centreY - y) * vy > 0.0f;
}

// Looks for one object within projectileRange of the player's volume centre that moves toward that
// centre. A player without a volume shape has no centre, and the answer is then false.
bool KyTriggerButtonDisplayComponent::IsProjectileApproaching(const KyEntityHandle& player) const
{
    Math::KyVector2 centre;
    if (!KyCollisionMessage::QueryVolumeShapeCenter(player, centre))
        return false;
    struct Search
    {
        Math::KyVector2 centre;
        bool found = false;
        // Returns true to continue the search and false to end it at the first approaching object.
        // Objects without an entity or a known velocity are passed over.
        bool OnFixture(const KyEntityHandle& owner, b2Fixture*, const KyCollisionSweep&)
        {
            Math::KyVector2 velocity;
            const KyEntity* entity = owner.Get();
            if (entity == nullptr || !KyCollisionMessage::RequestCachedPhysicsVelocity(owner, velocity, false))
                return true;
            const Math::KyVector3& at = entity->GetPosition();
            found = KyTriggerButtonDisplayComponent::MovesToward(centre.x, centre.y, at.x, at.y, velocity.x, velocity.y);
            return !found;
        }
    } search{centre};
    KyCollisionQueryShapesInRange query(centre, m_settings.projectileRange);
    query.m_categoryFilter = kProjectileCategory;
    query.m_maskFilter = kProjectileMask;
    // The query keeps a pointer to the local search object, so it must run before this function
    // returns.
    query.m_callback.Set<&Search::OnFixture>(&search);
    query.RunQuery();
    return search.found;
}

// Works in two passes: the first hides all billboards in use and collects the players entitled to
// one, the second shows them from left to right while leaving out those too close to one already
// shown.
void KyTriggerButtonDisplayComponent::UpdateBillboardVisibility()
{
    TbdCandidate candidates[kSlotCount];
    int32_t count = 0;
    for (int32_t i = 0; i < kSlotCount; ++i)
    {
        Slot& slot = m_slots[i];
        if (slot.player.IsNull())
            continue;
        // Hiding comes first so that each of the skips below leaves the billboard invisible.
        if (KyMovieClipObject* clip = GetSlotClip(i))
            clip->SetVisible(false);
        KyEntity* player = slot.player.Get();
        // A player that no longer resolves, or one sitting on a mount, keeps the slot but shows
        // nothing.
        if (player == nullptr || !KyCharacterUtils::GetMount(slot.player).IsNull())
            continue;
        // The ability test takes precedence: when it is set, the projectile range is not
        // considered at all.
        if (m_settings.abilityRequired)
        {
            KyEntityMessage ability(kTbdMsgHasAbility);
            if (player->HandleMessage(ability) != kMsgResultHandled)
                continue;
        }
        else if (m_settings.projectileRange > 0.0f && !IsProjectileApproaching(slot.player))
            continue;
        const Math::KyVector3& at = player->GetWorldPosition();
        candidates[count++] = TbdCandidate{at.x, at.y, i};
    }
    // Sorting by x lets the leftmost player of a crowded group keep the billboard. Equal x keeps
    // slot order, so the choice does not flicker between ticks.
    std::stable_sort(candidates, candidates + count,
                     [](const TbdCandidate& a, const TbdCandidate& b) { return a.x < b.x; });
    // Squared distances are compared, which avoids a square root. A minimum distance of 0
    // suppresses nobody, since no square is below 0.
    const float minSquared = m_settings.playerMinDist * m_settings.playerMinDist;
    bool suppressed[kSlotCount] = {};
    for (int32_t i = 0; i < count; ++i)
    {
        // A suppressed player does not suppress others. With a minimum distance of 3 and players
        // at x 0, 2 and 4 on the same height, the first hides the second (4 < 9) but not the third
        // (16), so 0 and 4 are shown.
        if (suppressed[i])
            continue;
        if (KyMovieClipObject* clip = GetSlotClip(candidates[i].slot))
            clip->SetVisible(true);
        for (int32_t j = i + 1; j < count; ++j)
        {
            const float dx = candidates[j].x - candidates[i].x;
            const float dy = candidates[j].y - candidates[i].y;
            if (dx * dx + dy * dy < minSquared)
                suppressed[j] = true;
        }
    }
}

void KyTriggerButtonDisplayComponent::PreRender(KyRenderer* /*renderer*/, KyRenderContext* context)
{
    if (!m_active)
        return;
    // Without a context the factor is 1.
    const float factor = context != nullptr ? context->GetTickInterpolationFactor() : 1.0f;
    for (int32_t i = 0; i < kSlotCount; ++i)
    {
        KyMovieClipObject* clip = GetSlotClip(i);
        KyEntity* player = m_slots[i].player.Get();
        if (clip == nullptr || player == nullptr)
            continue;
        // Must come before the position is read, or the clip would be placed from an earlier
        // interpolation and trail the drawn player.
        player->UpdateInterpolatedTransform(factor);
        const Math::KyVector3& at = player->GetInterpolatedPosition();
        clip->SetPosition(at.x + m_settings.placeOffsetX, at.y + m_settings.placeOffsetY);
    }
}

// Empties a slot so that it can be assigned again. Calling it on an empty slot is harmless,
// because the text pointer and the glyph list are reset along with their contents.
void KyTriggerButtonDisplayComponent::ReleaseSlot(int32_t index)
{
    if (index < 0 || index >= kSlotCount)
        return;
    Slot& slot = m_slots[index];
    slot.player = KyEntityHandle();
    if (slot.text != nullptr)
    {
        // Text and glyphs refer to the billboard clip, so they are detached and destroyed before
        // the clip itself is released at the end.
        slot.text->SetTarget(nullptr);
        delete slot.text;
        slot.text = nullptr;
    }
    for (KyButtonHelp* glyph : slot.glyphs)
        glyph->Destroy();
    slot.glyphs.clear();
    slot.clip.RemoveFromParentAndRelease();
}
