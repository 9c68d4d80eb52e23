// The "collision" XML of templates, chunks and prefabs: reading (with the
// upgrades of older data versions) and writing back only what differs from
// the defaults.
#include <tinyxml2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyComponentCollision.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/physics/KyPhysicsUtils.h"

namespace
{
// Hashed at compile time; WriteXml sends this message to the owning entity once per shape, and a
// handled reply drops that shape from the output.
constexpr uint32_t kMsgIsShapeDeleted = KyHash::Compute("VisibleCollision.IsShapedDeleted");

using tinyxml2::XMLElement;

// Keeps two cases apart: a missing child gives nullptr, while a child that is there but holds no
// text gives an empty string. Callers that treat both alike have to test the pointer and the first
// character. The pointer belongs to the document, so it must not outlive it.
const char* Text(const XMLElement* element, const char* name)
{
    const XMLElement* child = element->FirstChildElement(name);
    if (child == nullptr)
        return nullptr;
    const char* text = child->GetText();
    return text != nullptr ? text : "";
}

// The parsers here share one contract: on false, out is left exactly as it was. The readers depend
// on it, because they pass fields that already hold their defaults and often ignore the return
// value.
bool ParseFloat(const char* text, float& out)
{
    if (text == nullptr || text[0] == '\0')
        return false;
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    // end stays at text when nothing was converted, as for "abc". The finite test also turns away
    // "nan", "inf" and numbers too large for a float such as "1e99", so none of these reach the
    // physics fields. Text after the number is not checked, so "1.5m" reads as 1.5.
    if (end == text || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

bool ParseInt(const char* text, int32_t& out)
{
    if (text == nullptr || text[0] == '\0')
        return false;
    char* end = nullptr;
    // Base 10 is fixed, so "010" reads as ten and not as octal, and "0x10" stops at the x and
    // gives 0.
    const long value = std::strtol(text, &end, 10);
    if (end == text || value < INT32_MIN || value > INT32_MAX)
        return false;
    out = int32_t(value);
    return true;
}

bool ParseUnsigned(const char* text, uint32_t& out)
{
    // strtoull accepts a minus sign and wraps the value round to a huge unsigned number, so a
    // leading '-' is refused before the conversion.
    if (text == nullptr || text[0] == '\0' || text[0] == '-')
        return false;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // The conversion runs in 64 bits so that a value just past the range can still be seen:
    // "4294967295" passes and "4294967296" fails rather than wrapping to 0.
    if (end == text || value > 0xFFFFFFFFull)
        return false;
    out = uint32_t(value);
    return true;
}

// A positive number or "true" is true, 0 or "false" false.
bool ParseBool(const char* text, bool& out)
{
    if (text == nullptr)
        return false;
    if (std::strcmp(text, "true") == 0)
        out = true;
    else if (std::strcmp(text, "false") == 0)
        out = false;
    else
    {
        // Anything but the two exact lowercase words goes through the float parser: "2" and "0.5"
        // give true, "0" and "-1" give false. "yes", "True" and empty text fail and leave out
        // alone.
        float value = 0.0f;
        if (!ParseFloat(text, value))
            return false;
        out = value > 0.0f;
    }
    return true;
}

// A missing child makes Text return nullptr, which the parser refuses, so an absent element simply
// keeps the caller's default.
bool ReadBool(const XMLElement* element, const char* name, bool& out) { return ParseBool(Text(element, name), out); }
bool ReadFloat(const XMLElement* element, const char* name, float& out) { return ParseFloat(Text(element, name), out); }

// A vector element with "x" and "y" children; at least one must be there.
bool ReadVector(const XMLElement* element, const char* name, Math::KyVector2& out)
{
    const XMLElement* child = element->FirstChildElement(name);
    if (child == nullptr)
        return false;
    // Both components are read before the results are combined. Joining the calls directly with ||
    // would skip y whenever x was found. With just one child present, the other component keeps
    // its earlier value.
    const bool x = ReadFloat(child, "x", out.x);
    const bool y = ReadFloat(child, "y", out.y);
    return x || y;
}

// Turns a comma-separated list into a bit mask: "impact,bullet" gives 0x8000 | 0x1 = 0x8001. Names
// that match no entry are skipped without a log line, and null or empty text gives 0.
uint16_t ParseImpactFlags(const char* text)
{
    static const struct
    {
        const char* name;
        uint16_t bits;
    } kNames[] = {{"impact", 0x8000}, {"bullet", 0x1}, {"grenade", 0x2}};
    uint16_t bits = 0;
    if (text == nullptr)
        return 0;
    const char* start = text;
    while (*start != '\0')
    {
        const char* end = std::strchr(start, ',');
        const size_t length = end != nullptr ? size_t(end - start) : std::strlen(start);
        for (const auto& entry : kNames)
        {
            // Comparing the length first makes this a whole-word match, so "impactx" does not
            // count as "impact". Blanks are not trimmed: in "impact, bullet" the second token is "
            // bullet" and adds no bit.
            if (std::strlen(entry.name) == length && std::strncmp(entry.name, start, length) == 0)
                bits = uint16_t(bits | entry.bits);
        }
        if (end == nullptr)
            break;
        // After a trailing comma, start lands on the terminator and the loop ends, so "bullet,"
        // gives the same mask as "bullet".
        start = end + 1;
    }
    return bits;
}

// The shape record as the XML holds it, before it becomes a shape info.
struct ShapeRecord
{
    KyCollisionShapeInfo info;
    // A deleted shape is still parsed and kept as a record; ReadXml leaves it out only when it
    // adds shapes to the component.
    bool deleted = false;
    int32_t type = -1;
    // Corner points in v0 to v3 order. ToDefinition spreads them over m_extraPoint1, m_offset,
    // m_extents and m_extraPoint2, so the index order here must agree with that mapping and with
    // the element names in ReadOlderForm.
    Math::KyVector2 points[4];
    Math::KyVector2 center;
    float radius = 0.0f;
    Math::KyVector2 halfExtent;
};

// Reads the flat form, with one element per coordinate. WriteShape still writes this form, so it
// has to stay readable for current data too. Elements that are absent leave the record as it was,
// and record.type must be set before the call because it decides what "offset" and "extents" mean.
void ReadOlderForm(const XMLElement* element, ShapeRecord& record)
{
    float value = 0.0f;
    const bool edgeLike = record.type == kPhysicsShapeEdge || record.type == kPhysicsShapeEdgeBox ||
                          record.type == kPhysicsShapeHexagon;
    // For the edge-like types the offset is the second point; for circles and boxes it is the
    // centre. The reference lets the two reads below serve both cases.
    Math::KyVector2& offset = edgeLike ? record.points[1] : record.center;
    if (ReadFloat(element, "offsetx", value))
        offset.x = value;
    if (ReadFloat(element, "offsety", value))
        offset.y = value;
    if (edgeLike)
    {
        // The numbering does not follow the point order: "extents" is points[2], "extents2" is
        // points[0] and "extents3" is points[3]. WriteShape uses the same pairing, and changing
        // one side alone would swap corners on the next load.
        if (ReadFloat(element, "extentsx", value))
            record.points[2].x = value;
        if (ReadFloat(element, "extentsy", value))
            record.points[2].y = value;
        if (ReadFloat(element, "extents2x", value))
            record.points[0].x = value;
        if (ReadFloat(element, "extents2y", value))
            record.points[0].y = value;
        if (ReadFloat(element, "extents3x", value))
            record.points[3].x = value;
        if (ReadFloat(element, "extents3y", value))
            record.points[3].y = value;
    }
    else if (record.type == kPhysicsShapeCircle)
    {
        // A circle keeps its radius in the x extent; "extentsy" is not looked at.
        if (ReadFloat(element, "extentsx", value))
            record.radius = value;
    }
    else
    {
        if (ReadFloat(element, "extentsx", value))
            record.halfExtent.x = value;
        if (ReadFloat(element, "extentsy", value))
            record.halfExtent.y = value;
    }
}

// Fills the record from one "shape" element over the defaults already in it. The result depends on
// the type name alone: other missing or malformed values keep their defaults, while an unknown
// type logs a warning and returns false, so the caller drops the shape.
bool ReadShape(const XMLElement* element, ShapeRecord& record)
{
    KyCollisionShapeInfo& info = record.info;
    uint32_t serial = 0;
    if (element->Attribute("serial") != nullptr && ParseUnsigned(element->Attribute("serial"), serial))
        info.m_serial = serial;
    ReadBool(element, "deleted", record.deleted);
    ReadBool(element, "allowdropdown", info.m_allowDropDown);
    ReadBool(element, "allowdig", info.m_allowDig);
    ReadBool(element, "preventenemyspawn", info.m_preventEnemySpawn);
    ReadBool(element, "checkfootplane", info.m_checkFootPlane);
    ReadBool(element, "strictlyenforceground", info.m_strictlyEnforceGround);
    ReadBool(element, "skipvelocityedgecheck", info.m_skipVelocityEdgeCheck);
    ReadBool(element, "transporter", info.m_transporter);
    ReadBool(element, "trackcontactedges", info.m_trackContactEdges);
    const char* id = Text(element, "id");
    if (id != nullptr && id[0] != '\0')
    {
        info.m_idText = id;
        info.m_id = KyHash::Compute(id);
        // A shape with a valid id loses global control by default. This must run before
        // "globalcontrol" is read further down, so that an explicit element can turn it on again;
        // WriteShape writes that element for each shape with an id for the same reason.
        if (KyHash::FromValue(info.m_id).IsValid())
            info.m_globalControl = false;
    }
    ReadBool(element, "enabled", info.m_enabled);
    ReadBool(element, "meleeimmunity", info.m_meleeImmunity);
    ReadBool(element, "globalcontrol", info.m_globalControl);
    ReadBool(element, "primary", info.m_primary);
    if (const char* kind = Text(element, "volumetype"))
        info.m_volumeType = KyCollisionVolume::SerializeStringToKind(kind);
    if (const char* category = Text(element, "category"); category != nullptr && category[0] != '\0')
    {
        // One string supplies both the category bits and the extra collision flags. The mask below
        // uses the same parser but keeps just the category bits, so extra flags named in a mask
        // have no effect.
        const KyCollisionFlagSet flags = KyGameCollisionUtil::SerializeStringToCollisionFlag(category);
        info.m_shape.m_categoryBits = flags.m_categoryBits;
        info.m_extraCollisionFlags = flags.m_extraFlags;
    }
    if (const char* mask = Text(element, "mask"); mask != nullptr && mask[0] != '\0')
        info.m_shape.m_maskBits = KyGameCollisionUtil::SerializeStringToCollisionFlag(mask).m_categoryBits;
    if (const char* search = Text(element, "impactsearch"); search != nullptr && search[0] != '\0')
        info.m_impactSearch = ParseImpactFlags(search);
    if (const char* attribute = Text(element, "impactattribute"); attribute != nullptr && attribute[0] != '\0')
        info.m_impactAttribute = ParseImpactFlags(attribute);
    // This can only set the sensor flag; "false" does not clear it. For data older than version 5,
    // Upgrade then decides the flag from the volume type and overrides what was read here.
    bool sensor = false;
    if (ReadBool(element, "sensor", sensor) && sensor)
        info.m_shape.m_flags |= KyPhysicsShapeDefinition::kFlagSensor;
    ReadFloat(element, "friction", info.m_shape.m_friction);
    ReadFloat(element, "density", info.m_shape.m_density);
    ReadFloat(element, "restitution", info.m_shape.m_restitution);

    const char* type = Text(element, "type");
    // The type is resolved before any geometry is read, since the switch and ReadOlderForm both
    // depend on it. A missing element is looked up as an empty name.
    record.type = KyPhysicsUtils::SerializeStringToShapeType(type != nullptr ? type : "");
    switch (record.type)
    {
        case kPhysicsShapeEdge:
            ReadVector(element, "v0", record.points[0]);
            ReadVector(element, "v1", record.points[1]);
            ReadVector(element, "v2", record.points[2]);
            ReadVector(element, "v3", record.points[3]);
            // The flat form is read for each edge, after v0 to v3, so where both forms give the
            // same coordinate the flat one wins.
            ReadOlderForm(element, record);
            return true;
        case kPhysicsShapeCircle:
            ReadVector(element, "center", record.center);
            ReadFloat(element, "radius", record.radius);
            // The flat form is a fallback here: a positive "radius" settles the shape, and then a
            // flat offset is ignored as well. Circles from WriteShape have no "radius", so they
            // come through this branch.
            if (!(record.radius > 0.0f))
                ReadOlderForm(element, record);
            return true;
        case kPhysicsShapeBox:
            ReadVector(element, "center", record.center);
            ReadVector(element, "halfextent", record.halfExtent);
            // The fallback runs only when both half extents are zero. A box with one nonzero side,
            // such as (2, 0), counts as given in the newer form.
            if (record.halfExtent.x == 0.0f && record.halfExtent.y == 0.0f)
                ReadOlderForm(element, record);
            return true;
        case kPhysicsShapeEdgeBox:
        case kPhysicsShapeHexagon:
            ReadOlderForm(element, record);
            return true;
        default:
            KyLog(kLogWarning, g_logChannelDefault, "KyComponentCollision::ReadXml",
                  "Invalid shape type '%s' in shape serial number %u", type != nullptr ? type : "",
                  unsigned(info.m_serial));
            return false;
    }
}

// Brings a shape from older data up to the current rules. The steps are cumulative: a version 1
// shape passes through each check below, a version 5 shape only through the "< 6" one. A version 1
// physical shape of category 1 on a body that is not dynamic ends with impact attribute 0x8003,
// digging allowed and the velocity edge check skipped.
void Upgrade(ShapeRecord& record, uint32_t version, bool dynamic)
{
    KyCollisionShapeInfo& info = record.info;
    // Before version 5 the volume type alone decided whether a shape was a sensor, so the flag is
    // set or cleared to match it, whatever the "sensor" element said. This has to come before the
    // return below, or volumes that are not physical would miss it.
    if (version < 5)
    {
        if (info.m_volumeType != kCollisionVolumePhysical)
            info.m_shape.m_flags |= KyPhysicsShapeDefinition::kFlagSensor;
        else
            info.m_shape.m_flags &= ~KyPhysicsShapeDefinition::kFlagSensor;
    }
    if (info.m_volumeType != kCollisionVolumePhysical)
        return;
    // The tests below compare the whole category value, not single bits: a shape with categories 1
    // and 2 combined has value 3 and matches none of them.
    const uint16_t category = info.m_shape.m_categoryBits;
    if (version < 2 && info.m_impactAttribute == 0)
    {
        // In the bits used by ParseImpactFlags, 0x8003 is impact, bullet and grenade together, and
        // 0x8002 is impact and grenade without bullet. Only an attribute of 0 is filled in, so an
        // explicit one survives.
        if (category == 1 || category == 4)
            info.m_impactAttribute = 0x8003;
        else if (category == 2)
            info.m_impactAttribute = 0x8002;
    }
    if (version < 3 && category == 2)
        info.m_allowDropDown = true;
    if (version < 4 && (category == 1 || category == 2))
        info.m_allowDig = true;
    if (version < 6 && category == 1 && !dynamic)
        info.m_skipVelocityEdgeCheck = true;
    // This rule has no version test, so it applies to current data as well. It must stay after the
    // version 2 step: run earlier, it would put 0x8000 in the attribute and keep the fuller 0x8003
    // or 0x8002 from being chosen.
    if (info.m_impactAttribute == 0 && !dynamic && (category == 1 || category == 2 || category == 4))
        info.m_impactAttribute = 0x8000;
}

// Packs the record into the shared fields of the physics definition, whose meaning depends on the
// type. WriteShape unpacks the same fields, so a changed mapping must be changed there too. The
// type must already be a valid one, which holds for records that ReadShape accepted.
void ToDefinition(ShapeRecord& record)
{
    KyPhysicsShapeDefinition& shape = record.info.m_shape;
    shape.m_type = uint32_t(record.type);
    switch (record.type)
    {
        case kPhysicsShapeCircle:
            shape.m_offset = record.center;
            // The radius goes into the x extent: a radius of 1.5 is stored as (1.5, 0).
            shape.m_extents = Math::KyVector2(record.radius, 0.0f);
            break;
        case kPhysicsShapeBox:
            shape.m_offset = record.center;
            shape.m_extents = record.halfExtent;
            shape.m_extraPoint1 = Math::KyVector2(0.0f, 0.0f);
            break;
        // Edge, edge box and hexagon all use four points, stored in the order v0, v1, v2, v3.
        default:
            shape.m_extraPoint1 = record.points[0];
            shape.m_offset = record.points[1];
            shape.m_extents = record.points[2];
            shape.m_extraPoint2 = record.points[3];
            break;
    }
}

// --- Writing ---------------------------------------------------------------------

// Adds <name>text</name>; false when the element cannot be created.
bool AddText(XMLElement* parent, const char* name, const char* text)
{
    // The document allocates and owns its nodes, so the new element must come from the same
    // document as the parent it is inserted into.
    XMLElement* child = parent->GetDocument()->NewElement(name);
    if (child == nullptr)
        return false;
    child->SetText(text);
    parent->InsertEndChild(child);
    return true;
}

bool AddFloat(XMLElement* parent, const char* name, float value)
{
    char buffer[48];
    // Nine significant digits are enough to restore a float exactly, so twelve lose nothing: 0.1f
    // is written as 0.10000000149 and reads back as the same float. The buffer has ample room for
    // the longest result.
    std::snprintf(buffer, sizeof(buffer), "%.12g", double(value));
    return AddText(parent, name, buffer);
}

bool AddInt(XMLElement* parent, const char* name, int32_t value)
{
    // The longest value, -2147483648, needs 11 characters and the terminator.
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%d", value);
    return AddText(parent, name, buffer);
}

bool AddUnsigned(XMLElement* parent, const char* name, uint32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%u", value);
    return AddText(parent, name, buffer);
}

bool AddBool(XMLElement* parent, const char* name, bool value) { return AddText(parent, name, value ? "true" : "false"); }

// Writes one shape under "shapes". The element is inserted first and filled afterwards; the
// chained ok stops further additions after the first failure, and the half-filled element is then
// removed, so the parent gets a complete shape or none.
bool WriteShape(XMLElement* shapes, const KyCollisionShapeInfo& info)
{
    XMLElement* element = shapes->GetDocument()->NewElement("shape");
    if (element == nullptr)
        return false;
    shapes->InsertEndChild(element);
    element->SetAttribute("serial", info.m_serial);
    const KyPhysicsShapeDefinition& shape = info.m_shape;
    // The id is written as text, since the hash cannot be turned back into its name. A shape with
    // a hash but no stored text therefore counts as having no id.
    const bool hasId = KyHash::FromValue(info.m_id).IsValid() && info.m_idText.Length() > 0;
    bool ok = true;
    if (const char* kind = KyCollisionVolume::KindToString(info.m_volumeType))
        ok = ok && AddText(element, "volumetype", kind);
    if (info.m_allowDropDown)
        ok = ok && AddBool(element, "allowdropdown", true);
    if (!info.m_allowDig)
        ok = ok && AddBool(element, "allowdig", false);
    if (info.m_preventEnemySpawn)
        ok = ok && AddBool(element, "preventenemyspawn", true);
    if (info.m_skipVelocityEdgeCheck)
        ok = ok && AddBool(element, "skipvelocityedgecheck", true);
    if (info.m_checkFootPlane && !info.m_allowDropDown)
        ok = ok && AddBool(element, "checkfootplane", true);
    if (info.m_strictlyEnforceGround)
        ok = ok && AddBool(element, "strictlyenforceground", true);
    if (info.m_transporter)
        ok = ok && AddBool(element, "transporter", true);
    if (!info.m_trackContactEdges)
        ok = ok && AddBool(element, "trackcontactedges", false);
    if (hasId)
        ok = ok && AddText(element, "id", info.m_idText.CStr());
    if (!info.m_enabled)
        ok = ok && AddBool(element, "enabled", false);
    if (info.m_meleeImmunity)
        ok = ok && AddBool(element, "meleeimmunity", true);
    // ReadShape switches global control off when it finds an id, so for such a shape "true" has to
    // be written out as well. Without an id only "false" differs from the default.
    if (!info.m_globalControl || hasId)
        ok = ok && AddBool(element, "globalcontrol", info.m_globalControl);
    if (info.m_primary)
        ok = ok && AddBool(element, "primary", true);
    if (shape.m_categoryBits != 0)
        ok = ok && AddText(element, "category",
                           KyGameCollisionUtil::SerializeCollisionFlagToString(shape.m_categoryBits,
                                                                               info.m_extraCollisionFlags)
                               .CStr());
    if (shape.m_maskBits != 0)
        ok = ok && AddText(element, "mask", KyGameCollisionUtil::SerializeCollisionFlagToString(shape.m_maskBits, 0).CStr());
    const struct
    {
        const char* name;
        uint16_t value;
        const char* error;
    } impacts[] = {
        {"impactsearch", info.m_impactSearch, "Failed to generate impact search flag string from value 0x%x"},
        {"impactattribute", info.m_impactAttribute, "Failed to generate impact attribute flag string from value 0x%x"},
    };
    // A zero value is left out. A value for which no flag text comes back is logged and skipped
    // without touching ok, so the rest of the shape is still written.
    for (const auto& impact : impacts)
    {
        if (impact.value == 0)
            continue;
        const KyStringFixed<64> text = KyGameCollisionUtil::SerializeImpactFlagToString(impact.value);
        if (text.Length() == 0)
            KyLog(kLogError, g_logChannelDefault, "KyComponentCollision::WriteXml", impact.error, unsigned(impact.value));
        else
            ok = ok && AddText(element, impact.name, text.CStr());
    }
    if ((shape.m_flags & KyPhysicsShapeDefinition::kFlagSensor) != 0)
        ok = ok && AddBool(element, "sensor", true);
    // -1 stands for "not set" in friction, density and restitution. Those elements are left out,
    // and the reader then keeps its default.
    if (shape.m_friction != -1.0f)
        ok = ok && AddFloat(element, "friction", shape.m_friction);
    if (shape.m_density != -1.0f)
        ok = ok && AddFloat(element, "density", shape.m_density);
    if (shape.m_restitution != -1.0f)
        ok = ok && AddFloat(element, "restitution", shape.m_restitution);
    // Indexed by the numeric shape type, so the order must follow the enum, and the names must be
    // ones that SerializeStringToShapeType understands.
    static const char* const kTypeNames[] = {"box", "circle", "edge", "edgebox", "hexagon", "octagon"};
    ok = ok && AddText(element, "type", shape.m_type < 6 ? kTypeNames[shape.m_type] : "");
    // Geometry goes out in the flat form that ReadOlderForm reads. A circle at (2, 0) with radius
    // 1.5 becomes offsetx 2, offsety 0 and extentsx 1.5; on loading, the radius is still 0 after
    // the "radius" lookup, so the flat values are picked up.
    switch (shape.m_type)
    {
        case kPhysicsShapeCircle:
            ok = ok && AddFloat(element, "offsetx", shape.m_offset.x) && AddFloat(element, "offsety", shape.m_offset.y) &&
                 AddFloat(element, "extentsx", shape.m_extents.x);
            break;
        case kPhysicsShapeBox:
            ok = ok && AddFloat(element, "offsetx", shape.m_offset.x) && AddFloat(element, "offsety", shape.m_offset.y) &&
                 AddFloat(element, "extentsx", shape.m_extents.x) && AddFloat(element, "extentsy", shape.m_extents.y);
            break;
        default:
            ok = ok && AddFloat(element, "extents2x", shape.m_extraPoint1.x) &&
                 AddFloat(element, "extents2y", shape.m_extraPoint1.y) && AddFloat(element, "offsetx", shape.m_offset.x) &&
                 AddFloat(element, "offsety", shape.m_offset.y) && AddFloat(element, "extentsx", shape.m_extents.x) &&
                 AddFloat(element, "extentsy", shape.m_extents.y) &&
                 AddFloat(element, "extents3x", shape.m_extraPoint2.x) &&
                 AddFloat(element, "extents3y", shape.m_extraPoint2.y);
            break;
    }
    if (!ok)
        shapes->DeleteChild(element);
    return ok;
}
}  // namespace

bool KyImpactDirectionSettings::FromXML(const tinyxml2::XMLElement* element)
{
    // A missing settings element is not an error: the current values stay and the call succeeds.
    // The same holds for each missing child below.
    if (element == nullptr)
        return true;
    ReadFloat(element, "groundagainst", m_groundAgainst);
    ReadFloat(element, "groundstandard", m_groundStandard);
    ReadFloat(element, "airagainst", m_airAgainst);
    ReadFloat(element, "airstandard", m_airStandard);
    ReadFloat(element, "airupagainst", m_airUpAgainst);
    ReadFloat(element, "airupstandard", m_airUpStandard);
    ReadFloat(element, "minup", m_minUp);
    ReadFloat(element, "maxup", m_maxUp);
    return true;
}

// Loads the component in stages: scalar settings go straight into the members, while body and
// shapes are gathered in locals and applied only once the shape list has passed its check. Shapes
// then go through Upgrade and ToDefinition before they are added. It fails on a null element, a
// missing "body", or a shape list with no readable entry.
bool KyComponentCollision::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return false;
    KyComponentBase::ReadXml(element);

    int32_t version = 0;
    // Without a readable version the present m_version stays, and that is the value Upgrade is
    // given further down.
    if (element->Attribute("version") != nullptr && ParseInt(element->Attribute("version"), version))
        m_version = uint32_t(version);
    int32_t z = 0;
    // A zero counts as not given and keeps the present offset. z is reused for the next element,
    // but the parse result is tested first, so an old value cannot slip into the second field.
    if (ParseInt(Text(element, "zoffset"), z) && z != 0)
        m_zOffset = z;
    if (ParseInt(Text(element, "zstandoffset"), z) && z != 0)
        m_zStandOffset = z;
    float distance = 0.0f;
    if (ReadFloat(element, "groundsearchdist", distance) && distance > 0.0f)
        m_groundSearchDistance = distance;
    if (ReadFloat(element, "wallsearchdist", distance) && distance > 0.0f)
        m_wallSearchDistance = distance;
    // These three are reset first, so a missing element means false. The two flags read after them
    // are not reset and keep their present value when the element is missing.
    m_useGroundZ = false;
    ReadBool(element, "usegroundz", m_useGroundZ);
    m_useAbsoluteZOrder = false;
    ReadBool(element, "useabsolutezorder", m_useAbsoluteZOrder);
    m_useStandOffsetAlways = false;
    ReadBool(element, "usestandoffsetalways", m_useStandOffsetAlways);
    ReadBool(element, "softenforcegroundnormal", m_softenEnforcedGroundNormal);
    ReadBool(element, "updatezinfrequent", m_updateZInfrequent);
    bool ignoreDropDown = false;
    // Only this one bit changes, and only when the element is there; other drop-down flags are
    // kept.
    if (ReadBool(element, "ignoredropdownedges", ignoreDropDown))
        m_dropDownFlags = ignoreDropDown ? (m_dropDownFlags | kDropDownIgnoreEdges) : (m_dropDownFlags & ~kDropDownIgnoreEdges);

    const XMLElement* bodyElement = element->FirstChildElement("body");
    if (bodyElement == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyComponentCollision::ReadXml", "Failed to find tag %s", "body");
        return false;
    }
    // Starts from the default body flags, so each element found below turns its own bit on or off
    // and the rest keep their defaults.
    KyCollisionBodyInfo body;
    const struct
    {
        const char* name;
        uint8_t flag;
    } bodyFlags[] = {{"startactive", KyCollisionBodyInfo::kFlagStartActive},
                     {"dynamic", KyCollisionBodyInfo::kFlagDynamic},
                     {"fixrotation", KyCollisionBodyInfo::kFlagFixedRotation},
                     {"allowsleep", KyCollisionBodyInfo::kFlagAllowSleep}};
    for (const auto& flag : bodyFlags)
    {
        bool value = false;
        if (ReadBool(bodyElement, flag.name, value))
            body.m_flags = uint8_t(value ? (body.m_flags | flag.flag) : (body.m_flags & ~flag.flag));
    }
    ReadFloat(bodyElement, "gravityscale", body.m_gravityScale);
    ReadFloat(bodyElement, "angledampen", body.m_angularDamping);
    ReadFloat(bodyElement, "lineardampen", body.m_linearDamping);

    // Stays 0 when the element is missing or unreadable, which makes the end of this method number
    // the shapes itself.
    uint32_t nextSerial = 0;
    ParseUnsigned(Text(element, "nextshapeserial"), nextSerial);
    m_nextShapeSerial = nextSerial;
    if (const char* material = Text(element, "material"); material != nullptr && material[0] != '\0')
        SetMaterial(material);
    bool flag = false;
    if (ReadBool(element, "skipfootheightcalc", flag) && flag)
        m_skipFootHeight = true;
    if (ReadBool(element, "ignorepushvector", flag) && flag)
        m_pushVectorLock |= kPushVectorLockIgnore;
    if (const XMLElement* friendly = element->FirstChildElement("friendlyfire"))
    {
        const char* category = Text(friendly, "category");
        const char* mask = Text(friendly, "mask");
        // Once the "friendlyfire" element exists, a missing category or mask means 0 rather than
        // "keep the old value".
        m_friendlyFireCategory = category != nullptr ? KyGameCollisionUtil::SerializeStringToCollisionFlag(category).m_categoryBits : 0;
        m_friendlyFireMask = mask != nullptr ? KyGameCollisionUtil::SerializeStringToCollisionFlag(mask).m_categoryBits : 0;
    }

    std::vector<ShapeRecord> records;
    bool shapesFailed = false;
    if (const XMLElement* shapes = element->FirstChildElement("shapes"))
    {
        // The count sizes the vector and also tells an empty list, which is fine, from a list in
        // which each shape was rejected.
        size_t count = 0;
        for (const XMLElement* child = shapes->FirstChildElement("shape"); child != nullptr;
             child = child->NextSiblingElement("shape"))
            ++count;
        records.reserve(count);
        for (const XMLElement* child = shapes->FirstChildElement("shape"); child != nullptr;
             child = child->NextSiblingElement("shape"))
        {
            ShapeRecord record;
            if (ReadShape(child, record))
                records.push_back(record);
        }
        // Deleted shapes count as read. Two deleted shapes give two records and the load goes on;
        // two shapes of unknown type give none and the load fails.
        shapesFailed = count > 0 && records.empty();
    }
    // Tested before SetBodyInfo and AddShapeInfo, so this failure leaves the body info and the
    // shape list as they were.
    if (shapesFailed)
        return false;

    SetBodyInfo(body);
    // Upgrade needs to know whether the body is dynamic, so the body has to be read before any
    // shape is upgraded.
    const bool dynamic = body.IsDynamic();
    for (ShapeRecord& record : records)
    {
        Upgrade(record, m_version, dynamic);
        ToDefinition(record);
        if (!record.deleted)
            AddShapeInfo(record.info);
    }
    // Runs after all shapes are added, because they must be in the list to be given serials.
    if (m_nextShapeSerial == 0)
        AssignShapeSerials();
    // Set only after the loop, since Upgrade compares against the version that was loaded. From
    // here on WriteXml stores the current version, and the upgrade steps are not applied again on
    // the next load.
    m_version = kCurrentVersion;
    return true;
}

// Adds one component element to parent and fills it in the layout ReadXml expects. On any failure
// the whole element is deleted again, so parent never keeps a partial component.
bool KyComponentCollision::WriteXml(tinyxml2::XMLElement* parent)
{
    if (parent == nullptr || parent->GetDocument() == nullptr)
        return false;
    XMLElement* element = parent->GetDocument()->NewElement(kTypeName);
    if (element == nullptr)
        return false;
    parent->InsertEndChild(element);
    element->SetAttribute("version", m_version);
    KyComponentBase::WriteXml(element);

    bool ok = true;
    if (m_zOffset != 0)
        ok = ok && AddInt(element, "zoffset", m_zOffset);
    if (m_zStandOffset != 0)
        ok = ok && AddInt(element, "zstandoffset", m_zStandOffset);
    // 0.25 is treated as the default and left out; the small tolerance absorbs rounding in the
    // stored float.
    if (std::fabs(m_groundSearchDistance - 0.25f) > 1e-6f)
        ok = ok && AddFloat(element, "groundsearchdist", m_groundSearchDistance);
    if (m_wallSearchDistance > 0.0f)
        ok = ok && AddFloat(element, "wallsearchdist", m_wallSearchDistance);
    if (m_useGroundZ)
        ok = ok && AddBool(element, "usegroundz", true);
    if (m_useAbsoluteZOrder)
        ok = ok && AddBool(element, "useabsolutezorder", true);
    if (m_useStandOffsetAlways)
        ok = ok && AddBool(element, "usestandoffsetalways", true);
    if (m_dropDownFlags != 0)
        ok = ok && AddBool(element, "ignoredropdownedges", true);
    if (m_materialName.Length() > 0)
        ok = ok && AddText(element, "material", m_materialName.CStr());
    if (ok && (m_friendlyFireCategory != 0 || m_friendlyFireMask != 0))
    {
        XMLElement* friendly = element->GetDocument()->NewElement("friendlyfire");
        ok = friendly != nullptr;
        if (ok)
        {
            element->InsertEndChild(friendly);
            const KyStringFixed<64> category = KyGameCollisionUtil::SerializeCollisionFlagToString(m_friendlyFireCategory, 0);
            const KyStringFixed<64> mask = KyGameCollisionUtil::SerializeCollisionFlagToString(m_friendlyFireMask, 0);
            if (category.Length() > 0)
                ok = ok && AddText(friendly, "category", category.CStr());
            if (mask.Length() > 0)
                ok = ok && AddText(friendly, "mask", mask.CStr());
        }
    }
    if (m_skipFootHeight)
        ok = ok && AddBool(element, "skipfootheightcalc", true);
    if ((m_pushVectorLock & kPushVectorLockIgnore) != 0)
        ok = ok && AddBool(element, "ignorepushvector", true);
    // The body element is written even if it ends up empty, because ReadXml fails without it.
    // After an earlier failure body is null, so resetting ok from it on the next line keeps that
    // failure.
    XMLElement* body = ok ? element->GetDocument()->NewElement("body") : nullptr;
    ok = body != nullptr;
    if (ok)
    {
        element->InsertEndChild(body);
        const uint8_t flags = m_bodyInfo.m_flags;
        // Only flags that differ from the default are written: active start and sleeping are on by
        // default, dynamic and fixed rotation are off.
        if ((flags & KyCollisionBodyInfo::kFlagStartActive) == 0)
            ok = ok && AddBool(body, "startactive", false);
        if ((flags & KyCollisionBodyInfo::kFlagDynamic) != 0)
            ok = ok && AddBool(body, "dynamic", true);
        if ((flags & KyCollisionBodyInfo::kFlagFixedRotation) != 0)
            ok = ok && AddBool(body, "fixrotation", true);
        if ((flags & KyCollisionBodyInfo::kFlagAllowSleep) == 0)
            ok = ok && AddBool(body, "allowsleep", false);
        if (m_bodyInfo.m_gravityScale != KyCollisionBodyInfo::kUnsetGravityScale)
            ok = ok && AddFloat(body, "gravityscale", m_bodyInfo.m_gravityScale);
        if (m_bodyInfo.m_angularDamping != -1.0f)
            ok = ok && AddFloat(body, "angledampen", m_bodyInfo.m_angularDamping);
        if (m_bodyInfo.m_linearDamping != -1.0f)
            ok = ok && AddFloat(body, "lineardampen", m_bodyInfo.m_linearDamping);
    }
    // Written even when 0. A nonzero value tells ReadXml that the shapes already have serials, so
    // they keep them.
    ok = ok && AddUnsigned(element, "nextshapeserial", m_nextShapeSerial);
    if (ok && !m_shapeInfos.empty())
    {
        XMLElement* shapes = element->GetDocument()->NewElement("shapes");
        ok = shapes != nullptr;
        if (ok)
        {
            element->InsertEndChild(shapes);
            KyEntityMgr* manager = KyEntityMgr::PeekInstance();
            // Worked out once for the whole loop. Without an entity manager or a live owner nobody
            // can be asked, and all shapes are written.
            const bool ownerExists = manager != nullptr && m_owner.GetIndex() != 0 && m_owner.Get() != nullptr;
            for (const KyCollisionShapeInfo& info : m_shapeInfos)
            {
                if (ownerExists)
                {
                    // Shapes that the editor's visible collision hid are left out.
                    KyEntityMessage message(kMsgIsShapeDeleted);
                    message.SetArgument(uint32_t(m_serial));
                    // The result slot carries the shape's serial into the call, next to the
                    // component's serial in the argument, so the handler knows which shape is
                    // meant.
                    message.SetResult(uint32_t(info.m_serial));
                    if (manager->SendMsg(m_owner, message) == kMsgResultHandled)
                        continue;
                }
                // One shape that cannot be written fails the whole component, whereas a shape
                // skipped above does not. If all are skipped, an empty "shapes" element remains,
                // which ReadXml accepts.
                if (!WriteShape(shapes, info))
                {
                    ok = false;
                    break;
                }
            }
        }
    }
    if (!ok)
    {
        parent->DeleteChild(element);
        return false;
    }
    return true;
}
