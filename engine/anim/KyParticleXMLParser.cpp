/*
 * Turns an XML document of particle effects into KyParticleEffectTemplate objects and hands them
 * to the particle manager. LoadTemplates gets the document through the installed loader,
 * ParseDocument walks its template elements, and ParseEffectTemplate builds one effect: first its
 * params, which also fill a default particle, then its particle elements, which start as copies of
 * that default. Params are dispatched by hashed type, the effect's own through a chain of tests
 * and the particle's through a table of reader functions that return false on failure. The
 * delegates and the loader are shared state to be installed before parsing; without them no file
 * loads, and layer and z offset params fail.
 */
#include "engine/anim/KyParticleXMLParser.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include <tinyxml2.h>

#include "engine/anim/KyParticleManager.h"
#include "engine/anim/KyParticleTemplate.h"
#include "engine/anim/KyParticleUtil.h"
#include "engine/core/KyEngineXMLParsingUtils.h"
#include "engine/core/KyLog.h"

using tinyxml2::XMLElement;
namespace XmlUtils = KyEngineXMLParsingUtils;

namespace
{
KyParticleXMLParser::Delegates g_delegates;
KyParticleXMLParser::DocumentLoader g_documentLoader = nullptr;

// Joins two adjacent string literals at compile time, so the argument has to be a literal, not a
// variable.
#define KY_PARSER_FN(name) "KyParticleXMLParser::" name

// Logs only; the caller still has to return false itself. The text goes in as an argument of "%s",
// so a percent sign in it is not taken for a format.
void Fail(const char* function, const char* text = "failed to parse XML")
{
    KyLog(kLogError, g_logChannelDefault, function, "%s", text);
}

// Reads the "x" and "y" param children of an element with readAxis(child,
// axis index). Children without a type, of another type or that do not read
// are logged (each line starting with the owner word and a space, when one is
// given) and skipped; true when at least one axis was read.
template <class ReadAxis>
bool ReadAxisParams(const XMLElement* element, const char* function, const char* ownerWord, ReadAxis readAxis)
{
    // Without an owner word both pieces are empty strings, which keeps the message free of a
    // leading space and keeps null away from "%s".
    const char* owner = ownerWord != nullptr ? ownerWord : "";
    const char* space = ownerWord != nullptr ? " " : "";
    bool have = false;
    int index = 0;
    // The index advances in the loop header, so the skipped children count too and a logged number
    // is the child's place among the param elements.
    for (const XMLElement* child = element->FirstChildElement("param"); child != nullptr;
         child = child->NextSiblingElement("param"), ++index)
    {
        const char* typeText = XmlUtils::GetParamType(child);
        if (typeText == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, function, "%s%sfailed to parse 'type' from child %d", owner, space,
                  index);
            continue;
        }
        // An exact comparison: "X" is refused where "x" is taken.
        const int axis = std::strcmp(typeText, "x") == 0 ? 0 : (std::strcmp(typeText, "y") == 0 ? 1 : -1);
        if (axis < 0)
        {
            KyLog(kLogError, g_logChannelDefault, function, "%s%sunexpected param type '%s' in child %d", owner,
                  space, typeText, index);
            continue;
        }
        if (!readAxis(child, axis))
        {
            KyLog(kLogError, g_logChannelDefault, function, "%s%sfailed to parse '%s' attribute in child %d", owner,
                  space, typeText, index);
            continue;
        }
        // One good axis is enough for success, even if the other failed and was logged. If an axis
        // appears twice, both are read in document order into the same place.
        have = true;
    }
    return have;
}

bool ReadString(const XMLElement* e, KyParticleString& out, const char* function)
{
    KyStringFixed<64> text;
    if (!XmlUtils::ExtractParamData(text, e, "value", true))
    {
        Fail(function);
        return false;
    }
    // Assigned only after a successful read, so a failed one leaves the inherited string in the
    // template.
    out = text.CStr();
    return true;
}

bool ReadBool(const XMLElement* e, bool& out, const char* function)
{
    if (!XmlUtils::ExtractParamData(out, e, "value", true))
    {
        Fail(function);
        return false;
    }
    return true;
}

bool ReadU32(const XMLElement* e, uint32_t& out, const char* function)
{
    if (!XmlUtils::ExtractParamData(out, e, "value", true))
    {
        Fail(function);
        return false;
    }
    return true;
}

// The caller can pass its own failure text; the range itself is read straight into the caller's
// field.
bool ReadRange(const XMLElement* e, KyRandomRange& out, const char* function, const char* text = "failed to parse XML")
{
    if (!XmlUtils::ExtractParamRangeValue(e, true, out))
    {
        Fail(function, text);
        return false;
    }
    return true;
}

// The position in the list is the KyParticlePlayMode value, so the order must match the enum:
// "holdonframe" at index 3 is kParticlePlayHoldOnFrame. An unknown or null text gives 0, loop,
// without a log line; "none" is not in the list and so gives loop as well.
uint32_t ParsePlayMode(const char* text)
{
    static const char* const kNames[] = {"loop", "onetime", "holdlastframe", "holdonframe", "randomstop", "randomplay"};
    if (text != nullptr)
        for (uint32_t i = 0; i < 6; ++i)
            if (std::strcmp(text, kNames[i]) == 0)
                return i;
    return 0;
}

bool ReadPlayMode(const XMLElement* e, uint32_t& out, const char* function)
{
    KyStringFixed<64> text;
    if (!XmlUtils::ExtractParamData(text, e, "value", true))
    {
        Fail(function);
        return false;
    }
    // An unknown word is no failure here, since ParsePlayMode turns it into loop; only an
    // unreadable value attribute makes the param fail.
    out = ParsePlayMode(text.CStr());
    return true;
}

// A whole decimal number of the given sign kind; false for anything else.
bool ParseWhole(const char* text, bool allowSign, int64_t& out)
{
    if (text == nullptr || *text == '\0')
        return false;
    if (!allowSign && (*text == '-' || *text == '+'))
        return false;
    // strtoll sets errno on overflow but does not reset it on success, so an old error left by
    // another call would make a good number look bad.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // Refuses numbers out of range, texts without digits and trailing characters: "12" passes,
    // "12abc" and "1.5" do not.
    if (errno != 0 || end == text || *end != '\0')
        return false;
    out = value;
    return true;
}

// {smaller, |difference|} of two ends; an empty text keeps the current end.
template <class Convert>
void StoreOrderedEnds(KyUIntRange& range, const char* minText, const char* maxText, Convert convert)
{
    // The base is stored unsigned but holds a signed number, so it goes through int32_t to get its
    // sign back. The sums are done in 64 bits, where base plus spread cannot overflow. With base
    // -3 and spread 8 the current ends are -3 and 5; an empty min text and a max of 2 then give -3
    // to 2, stored as base -3 and spread 5.
    int64_t low = int32_t(range.m_base);
    int64_t high = int64_t(int32_t(range.m_base)) + int64_t(range.m_spread);
    if (minText[0] != '\0')
        low = convert(minText);
    if (maxText[0] != '\0')
        high = convert(maxText);
    // Ends given the wrong way round are accepted: min 10 and max 4 become base 4, spread 6. The
    // unsigned spread needs low to be the smaller one.
    if (low > high)
        std::swap(low, high);
    range.m_base = uint32_t(int32_t(low));
    // Ends within the int32_t range differ by at most 4294967295, which still fits the spread.
    // Converters therefore have to return values within that range.
    range.m_spread = uint32_t(high - low);
}

bool ParseAsset(const XMLElement* e, KyParticleTemplate& t) { return ReadString(e, t.asset, KY_PARSER_FN("ParseAssetParam")); }

// One param serves two fields: a whole number such as "12" sets the frame index, while other texts
// such as "idle" or "-1", and numbers above UINT32_MAX, are kept as a frame label. Setting one
// field does not clear the other.
bool ParseFrame(const XMLElement* e, KyParticleTemplate& t)
{
    const char* text = e->Attribute("value");
    int64_t number = 0;
    if (text != nullptr && ParseWhole(text, false, number) && number <= int64_t(UINT32_MAX))
    {
        t.frame = uint32_t(number);
        return true;
    }
    return ReadString(e, t.frameLabel, KY_PARSER_FN("ParseFrameParam"));
}

bool ParseSubClip(const XMLElement* e, KyParticleTemplate& t) { return ReadString(e, t.subClip, KY_PARSER_FN("ParseSubClipParam")); }
bool ParseSubClipFrame(const XMLElement* e, KyParticleTemplate& t)
{
    return ReadU32(e, t.subClipFrame, KY_PARSER_FN("ParseSubClipFrameParam"));
}
bool ParsePlayback(const XMLElement* e, KyParticleTemplate& t)
{
    return ReadPlayMode(e, t.playback, KY_PARSER_FN("ParsePlaybackParam"));
}
bool ParseParticleTime(const XMLElement* e, KyParticleTemplate& t)
{
    return ReadRange(e, t.particleTime, KY_PARSER_FN("ParseParticleTimeParam"));
}
bool ParseNumPerSpawn(const XMLElement* e, KyParticleTemplate& t)
{
    return ReadU32(e, t.numPerSpawn, KY_PARSER_FN("ParseParticleNumPerSpawnParam"));
}
// The axes are parsed straight into the template, so an axis the XML does not name keeps the value
// inherited from the default particle. ParseVelocity works the same way.
bool ParseOrigin(const XMLElement* e, KyParticleTemplate& t)
{
    if (KyParticleXMLParser::ParseVector3RangeParam(e, t.origin.m_axis))
        return true;
    Fail(KY_PARSER_FN("ParseOriginParam"), "failed to parse 'origin'");
    return false;
}
bool ParseVelocity(const XMLElement* e, KyParticleTemplate& t)
{
    if (KyParticleXMLParser::ParseVector3RangeParam(e, t.speed.m_axis))
        return true;
    Fail(KY_PARSER_FN("ParseVelocityParam"), "failed to parse 'velocity");
    return false;
}
bool ParseGravity(const XMLElement* e, KyParticleTemplate& t)
{
    // Gravity is one number per axis, so it borrows the range parser through temporary ranges.
    // They start from the current gravity, so that axes missing from the XML survive the copy
    // back.
    KyVarianceRange axes[3];
    for (int i = 0; i < 3; ++i)
        axes[i].m_centre = t.gravity[i];
    if (!KyParticleXMLParser::ParseVector3RangeParam(e, axes))
    {
        Fail(KY_PARSER_FN("ParseGravityParam"), "failed to parse 'gravity'");
        return false;
    }
    // Only the centres are kept: min 2 and max 6 give a gravity of 4, and the variance is dropped.
    // A failed parse returns before this, with the old gravity intact.
    for (int i = 0; i < 3; ++i)
        t.gravity[i] = axes[i].m_centre;
    return true;
}

// Generates readers with the ParticleReader signature that differ only in the field and the log
// texts, so they can be listed in the reader table. The reader name is joined by KY_PARSER_FN and
// must be a literal.
#define KY_RANGE_READER(fn, field, readerName, text)                      \
    bool fn(const XMLElement* e, KyParticleTemplate& t)                   \
    {                                                                     \
        return ReadRange(e, t.field, KY_PARSER_FN(readerName), text);     \
    }
KY_RANGE_READER(ParseRotation, rotation, "ParseRotationParam", "failed to parse XML")
KY_RANGE_READER(ParseRotationSpeed, rotationSpeed, "ParseRotationVelocityParam", "failed to parse XML")
KY_RANGE_READER(ParseRotationAccel, rotationAccel, "ParseRotationAccelerationParam", "failed to parse XML")
KY_RANGE_READER(ParseRadialSpeed, radialSpeed, "ParseRadialVelocityParam", "failed to XML")
KY_RANGE_READER(ParseRadialAccel, radialAccel, "ParseRadialAccelerationParam", "failed to XML")
KY_RANGE_READER(ParseTangentSpeed, tangentSpeed, "ParseTangentialVelocityParam", "failed to XML")
KY_RANGE_READER(ParseTangentAccel, tangentAccel, "ParseTangentialAccelerationParam", "failed to XML")
KY_RANGE_READER(ParseDrag, drag, "ParseParticleDragParam", "failed to parse XML")
KY_RANGE_READER(ParseBounciness, bounciness, "ParseBouncinessParam", "failed to parse XML")
KY_RANGE_READER(ParseChildDistance, childDistance, "ParseParticleChildEffectDistance", "failed to parse XML")
#undef KY_RANGE_READER

#define KY_BOOL_READER(fn, field, readerName)                          \
    bool fn(const XMLElement* e, KyParticleTemplate& t)                \
    {                                                                  \
        return ReadBool(e, t.field, KY_PARSER_FN(readerName));         \
    }
KY_BOOL_READER(ParseForceFlipH, forceFlipHorizontal, "ParseForceFlipHorizontalParam")
KY_BOOL_READER(ParseForceFlipV, forceFlipVertical, "ParseForceFlipVerticalParam")
KY_BOOL_READER(ParseCanFlipH, canFlipHorizontal, "ParseCanFlipHorizontalParam")
KY_BOOL_READER(ParseCanFlipV, canFlipVertical, "ParseCanFlipVerticalParam")
KY_BOOL_READER(ParseOccluder, occluder, "ParseOccluderParam")
KY_BOOL_READER(ParseAlignRot, alignToParentRot, "ParseAlignToParentRotParam")
KY_BOOL_READER(ParseAlignFacing, alignToParentFacing, "ParseAlignToParentFacingParam")
KY_BOOL_READER(ParseAlignFacingToVel, alignFacingToVel, "ParseAlignFacingToVelParam")
KY_BOOL_READER(ParseOrientToPath, orientToPath, "ParseOrientToPathParam")
KY_BOOL_READER(ParseStopSubClip, stopSubClip, "ParseParticleStopSubClip")
KY_BOOL_READER(ParseSubClipIsExportName, subClipIsExportName, "ParseParticleSubClipIsExportName")
KY_BOOL_READER(ParseKillChildren, killAllChildrenOnDeath, "ParseKillAllChildrenOnDeath")
#undef KY_BOOL_READER

bool ParseCollision(const XMLElement* e, KyParticleTemplate& t)
{
    KyStringFixed<64> text;
    if (!XmlUtils::ExtractParamData(text, e, "value", true))
    {
        Fail(KY_PARSER_FN("ParseParticleCollisionParam"));
        return false;
    }
    // "bounce" needs no test of its own: whatever is neither "none" nor "destroy" becomes bounce,
    // unknown words included.
    if (std::strcmp(text.CStr(), "none") == 0)
        t.collision = kParticleCollisionNone;
    else if (std::strcmp(text.CStr(), "destroy") == 0)
        t.collision = kParticleCollisionDestroy;
    else
        t.collision = kParticleCollisionBounce;
    return true;
}

bool ParseRemoveWhenOffscreen(const XMLElement* e, KyParticleTemplate& t)
{
    if (!ReadBool(e, t.removeWhenOffscreen, KY_PARSER_FN("ParseRemoveWhenOffscreen")))
        return false;
    // The result is ignored on purpose of the format: "excludevel" is an optional attribute, and
    // its absence does not fail the param.
    XmlUtils::ExtractParamData(t.excludeVelocity, e, "excludevel", false);
    return true;
}

bool ParseCollisionParticle(const XMLElement* e, KyParticleTemplate& t)
{
    return ReadString(e, t.collisionParticle, KY_PARSER_FN("ParseCollisionParticle"));
}

bool ParseCollisionParticleChance(const XMLElement* e, KyParticleTemplate& t)
{
    float percent = 0.0f;
    // NaN has to be caught here, because fmax returns its other argument for NaN and the clamp
    // below would quietly turn it into a chance of 0.
    if (!XmlUtils::ExtractParamData(percent, e, "value", true) || std::isnan(percent))
    {
        Fail(KY_PARSER_FN("ParseCollisionParticleChance"));
        return false;
    }
    // The file gives percent and the template keeps a fraction: 25 becomes 0.25, 150 is cut to 1
    // and -10 to 0.
    t.collisionParticleChance = std::fmin(std::fmax(percent / 100.0f, 0.0f), 1.0f);
    return true;
}

bool ParseSize(const XMLElement* e, KyParticleTemplate& t)
{
    // The locals start from fixed defaults, not from the template, so a size param replaces all
    // three ranges at once and drops inherited ones it does not mention. Working on locals also
    // leaves the template untouched when the function fails midway.
    KyRandomRange initSize{1.0f, 0.0f};
    KyRandomRange finalSize{1.0f, 0.0f};
    KyRandomRange sizeTime{0.0f, 0.0f};
    bool haveInit = false;
    bool haveFinal = false;
    const KyHash kInit("initsize"), kFinal("finalsize"), kTime("time");
    int index = 0;
    for (const XMLElement* child = e->FirstChildElement("param"); child != nullptr;
         child = child->NextSiblingElement("param"), ++index)
    {
        const char* typeText = XmlUtils::GetParamType(child);
        if (typeText == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, KY_PARSER_FN("ParseSizeParam"),
                  "failed to read 'type' for param %d in 'size' definition of particle", index);
            continue;
        }
        const KyHash type(typeText);
        KyRandomRange* target = nullptr;
        const char* name = nullptr;
        // The comma operators make each branch one statement that picks the target, names it for
        // the log and notes which end was given.
        if (type == kInit)
            target = &initSize, name = "initsize", haveInit = true;
        else if (type == kFinal)
            target = &finalSize, name = "finalsize", haveFinal = true;
        else if (type == kTime)
            target = &sizeTime, name = "time";
        // A child of an unknown type is passed over without a log line, whereas a known one whose
        // range does not read fails the whole size param.
        if (target == nullptr)
            continue;
        if (!XmlUtils::ExtractParamRangeValue(child, true, *target))
        {
            KyLog(kLogError, g_logChannelDefault, KY_PARSER_FN("ParseSizeParam"),
                  "failed to extract '%s' for 'size' param of particle", name);
            return false;
        }
    }
    // A single given end is copied to the other: with just a finalsize of 2, the initial size is 2
    // as well instead of the default 1. With both or neither given, nothing is copied.
    if (haveInit && !haveFinal)
        finalSize = initSize;
    else if (haveFinal && !haveInit)
        initSize = finalSize;
    t.initSize = initSize;
    t.finalSize = finalSize;
    t.sizeTime = sizeTime;
    return true;
}

bool ParseZOffset(const XMLElement* e, KyParticleTemplate& t)
{
    // Names can be turned into offsets only by the delegate, so without one the param fails even
    // if its text is a plain number.
    if (g_delegates.m_zOrderOffsetFromString == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, KY_PARSER_FN("ParseZOffsetParam"),
              "Delegate to convert string to z order offset is not present.");
        return false;
    }
    auto convert = [](const char* text) -> int64_t {
        return g_delegates.m_zOrderOffsetFromString(g_delegates.m_context, text);
    };
    const char* minText = e->Attribute("min");
    const char* maxText = e->Attribute("max");
    // The range form needs both attributes to be present, though either may be empty to keep its
    // current end. With one of them missing, the value attribute is used instead.
    if (minText != nullptr && maxText != nullptr)
    {
        StoreOrderedEnds(t.zOffset, minText, maxText, convert);
        return true;
    }
    const char* value = e->Attribute("value");
    if (value == nullptr)
    {
        Fail(KY_PARSER_FN("ParseZOffsetParam"));
        return false;
    }
    // An empty value means offset 0 and does not reach the delegate. A negative offset is kept as
    // its unsigned bit pattern, so -2 is stored as 4294967294 and has to be read back through
    // int32_t. The zero spread makes the offset fixed.
    t.zOffset.m_base = uint32_t(value[0] != '\0' ? int32_t(convert(value)) : 0);
    t.zOffset.m_spread = 0;
    return true;
}

bool ParseSpawn(const XMLElement* e, KyParticleTemplate& t)
{
    KyStringFixed<64> name;
    if (!XmlUtils::ExtractParamData(name, e, "value", true))
    {
        Fail(KY_PARSER_FN("ParseSpawnParam"));
        return false;
    }
    // An unknown name does not fail the param: the translation logs it and answers the normal
    // type. The offsets and retain flags that follow are optional, so their results are not
    // checked.
    t.spawnType = KyParticleUtil::TranslateSpawnTypeFromString(name.CStr());
    XmlUtils::ExtractParamData(t.spawnOffsetX, e, "x", false);
    XmlUtils::ExtractParamData(t.spawnOffsetY, e, "y", false);
    XmlUtils::ExtractParamData(t.retainX, e, "retainx", false);
    XmlUtils::ExtractParamData(t.retainY, e, "retainy", false);
    return true;
}

bool ParseInstanceClip(const XMLElement* e, KyParticleTemplate& t)
{
    return ReadString(e, t.instanceClip, KY_PARSER_FN("ParseInstanceClipParam"));
}
bool ParseInstanceClipPlayback(const XMLElement* e, KyParticleTemplate& t)
{
    return ReadPlayMode(e, t.instanceClipPlayback, KY_PARSER_FN("ParseInstanceClipPlaybackParam"));
}

bool ParseParallaxScroll(const XMLElement* e, KyParticleTemplate& t)
{
    // The ranges start at zero rather than at the inherited values, so a param that gives only x
    // resets y to zero. This differs from origin and speed, where an unnamed axis is kept.
    KyVarianceRange axes[2];
    const bool have =
        ReadAxisParams(e, KY_PARSER_FN("ParseParallaxScrollParam"), nullptr, [&axes](const XMLElement* child, int axis) {
            return KyParticleXMLParser::ParseVarianceRangeParam(child, axes[axis]);
        });
    // With no axis read, the template keeps its old scroll and the param counts as failed.
    if (have)
    {
        t.parallaxScroll[0] = axes[0];
        t.parallaxScroll[1] = axes[1];
    }
    return have;
}

bool ParseOverrideBox(const XMLElement* e, KyParticleTemplate& t)
{
    return KyParticleXMLParser::ParseOverrideBoundingBox(e, "Particle", t.overrideBox, t.overrideBoxType);
}

bool ParseLayer(const XMLElement* e, KyParticleTemplate& t)
{
    // As with the z offset, the layer text means nothing without the delegate, so the param fails.
    // Here an empty text is passed on to the delegate, whose answer is stored unchecked.
    if (g_delegates.m_layerFromString == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, KY_PARSER_FN("ParseParticleLayer"),
              "Delegate to convert string to layer index is not present.");
        return false;
    }
    const char* text = e->Attribute("value");
    if (text == nullptr)
    {
        Fail(KY_PARSER_FN("ParseParticleLayer"));
        return false;
    }
    t.layer = g_delegates.m_layerFromString(g_delegates.m_context, text);
    return true;
}

bool ParseChildEffect(const XMLElement* e, KyParticleTemplate& t)
{
    return ReadString(e, t.childEffect, KY_PARSER_FN("ParseParticleChildEffect"));
}

bool ParseFrameRateOverrideRange(const XMLElement* e, KyParticleTemplate& t)
{
    const char* minText = e->Attribute("min");
    const char* maxText = e->Attribute("max");
    // Both attributes must be present, if only as empty texts. This return writes no message of
    // its own; the callers of ParseParticleParameter report the failed param.
    if (minText == nullptr || maxText == nullptr)
        return false;
    int64_t check = 0;
    // Both texts are checked before anything is stored, so a bad max cannot leave a half-changed
    // range. An empty text is allowed and keeps its end.
    if ((minText[0] != '\0' && !ParseWhole(minText, true, check)) ||
        (maxText[0] != '\0' && !ParseWhole(maxText, true, check)))
    {
        Fail(KY_PARSER_FN("ParseFrameRateOverrideRange"));
        return false;
    }
    // The texts have already passed ParseWhole, so its result is not tested again. The clamp is
    // needed because StoreOrderedEnds narrows the ends to 32 bits: 3000000000 becomes 2147483647
    // instead of wrapping to a negative number.
    StoreOrderedEnds(t.frameRateOverrideRange, minText, maxText, [](const char* text) -> int64_t {
        int64_t value = 0;
        ParseWhole(text, true, value);
        return std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
    });
    return true;
}

bool ParseFrameRateOverride(const XMLElement* e, KyParticleTemplate& t)
{
    // Read into a local first, so that a rate above the limit is refused without disturbing the
    // inherited one.
    uint32_t rate = 0;
    if (!ReadU32(e, rate, KY_PARSER_FN("ParseFrameRateOverride")))
        return false;
    // Clips advance 30 frames per second; a faster override would make the
    // particle's frame step zero and the clip would never advance.
    if (rate > KyParticleXMLParser::kMaxFrameRateOverride)
    {
        KyLog(kLogError, g_logChannelDefault, KY_PARSER_FN("ParseFrameRateOverride"),
              "frame rate override %u is above %u", rate, KyParticleXMLParser::kMaxFrameRateOverride);
        return false;
    }
    t.frameRateOverride = rate;
    return true;
}

using ParticleReader = bool (*)(const XMLElement*, KyParticleTemplate&);
// Pairs the hash of a param's type name with the function that reads it.
struct ReaderEntry
{
    KyHash type;
    ParticleReader reader;
};

struct ReaderTable
{
    // The size must match the list in GetReaderTable. Too many entries do not compile, but too few
    // would leave trailing ones with a null reader.
    ReaderEntry entries[47];
};

// To support a new particle param, add its reader here and raise the array size. Some types, such
// as "numperspawn" and "childdistance", are also effect params; ParseEffectParameter takes those
// first, so their readers here serve only params inside particle elements.
const ReaderTable& GetReaderTable()
{
    // Built once on first use; a function-local static is safe when two
    // loader threads arrive together.
    static const ReaderTable s_table = {{
        {KyHash("asset"), ParseAsset},
        {KyHash("frame"), ParseFrame},
        {KyHash("subclip"), ParseSubClip},
        {KyHash("subclipframe"), ParseSubClipFrame},
        {KyHash("playback"), ParsePlayback},
        {KyHash("particletime"), ParseParticleTime},
        {KyHash("numperspawn"), ParseNumPerSpawn},
        {KyHash("origin"), ParseOrigin},
        {KyHash("speed"), ParseVelocity},
        {KyHash("gravity"), ParseGravity},
        {KyHash("rotation"), ParseRotation},
        {KyHash("rotationspeed"), ParseRotationSpeed},
        {KyHash("rotationaccel"), ParseRotationAccel},
        {KyHash("radialspeed"), ParseRadialSpeed},
        {KyHash("radialaccel"), ParseRadialAccel},
        {KyHash("tangentspeed"), ParseTangentSpeed},
        {KyHash("tangentaccel"), ParseTangentAccel},
        {KyHash("drag"), ParseDrag},
        {KyHash("bounciness"), ParseBounciness},
        {KyHash("forcefliphorz"), ParseForceFlipH},
        {KyHash("forceflipvert"), ParseForceFlipV},
        {KyHash("canfliphorz"), ParseCanFlipH},
        {KyHash("canflipvert"), ParseCanFlipV},
        {KyHash("collision"), ParseCollision},
        {KyHash("occluder"), ParseOccluder},
        {KyHash("aligntoparentrot"), ParseAlignRot},
        {KyHash("aligntoparentfacing"), ParseAlignFacing},
        {KyHash("alignfacingtovel"), ParseAlignFacingToVel},
        {KyHash("removewhenoffscreen"), ParseRemoveWhenOffscreen},
        {KyHash("collisionparticle"), ParseCollisionParticle},
        {KyHash("collisionparticlechance"), ParseCollisionParticleChance},
        {KyHash("size"), ParseSize},
        {KyHash("zoffset"), ParseZOffset},
        {KyHash("spawn"), ParseSpawn},
        {KyHash("instanceclip"), ParseInstanceClip},
        {KyHash("instanceclipplayback"), ParseInstanceClipPlayback},
        {KyHash("orientToPath"), ParseOrientToPath},
        {KyHash("parallaxscroll"), ParseParallaxScroll},
        {KyHash("overrideboundingbox"), ParseOverrideBox},
        {KyHash("stopsubclip"), ParseStopSubClip},
        {KyHash("subclipisexportname"), ParseSubClipIsExportName},
        {KyHash("layer"), ParseLayer},
        {KyHash("childeffect"), ParseChildEffect},
        {KyHash("childdistance"), ParseChildDistance},
        {KyHash("killallchildrenondeath"), ParseKillChildren},
        {KyHash("framerateoverriderange"), ParseFrameRateOverrideRange},
        {KyHash("framerateoverride"), ParseFrameRateOverride},
    }};
    return s_table;
}

bool ReadEffectRange(const XMLElement* e, KyRandomRange& out, const char* readerName)
{
    return ReadRange(e, out, readerName);
}
}  // namespace

// The struct is copied, but its context pointer is handed back to the delegates on later calls, so
// what it points to must stay valid while documents are parsed.
void KyParticleXMLParser::SetDelegates(const Delegates& delegates) { g_delegates = delegates; }
const KyParticleXMLParser::Delegates& KyParticleXMLParser::GetDelegates() { return g_delegates; }
void KyParticleXMLParser::SetDocumentLoader(DocumentLoader loader) { g_documentLoader = loader; }

bool KyParticleXMLParser::LoadTemplates(KyResourceManager* resources, KyParticleManager* manager, const char* fileName)
{
    if (resources == nullptr || manager == nullptr)
        return false;
    // Cleared before the load is tried, so after a failed load the manager has no templates rather
    // than the old ones. A null file name counts as a failed load and clears them too.
    manager->ClearTemplates();
    const char* shown = fileName != nullptr ? fileName : "";
    tinyxml2::XMLDocument document;
    // The order of the tests matters: the loader is called only once the name and the loader
    // itself are known to be non-null.
    if (fileName == nullptr || g_documentLoader == nullptr || !g_documentLoader(resources, fileName, document))
    {
        KyLog(kLogError, g_logChannelDefault, KY_PARSER_FN("LoadTemplates"), "failed to load '%s'", shown);
        return false;
    }
    return ParseDocument(manager, document);
}

bool KyParticleXMLParser::ParseDocument(KyParticleManager* manager, const tinyxml2::XMLDocument& document)
{
    if (manager == nullptr)
        return false;
    // Repeats the clearing done by LoadTemplates because this function can also be called directly
    // with a document already in memory.
    manager->ClearTemplates();
    const XMLElement* root = document.FirstChildElement("particles");
    if (root == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, KY_PARSER_FN("LoadTemplates"), "failed to find root xml block '%s'",
              "particles");
        return false;
    }
    const XMLElement* templates = root->FirstChildElement("templates");
    if (templates == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, KY_PARSER_FN("LoadTemplates"), "failed to find '%s' section",
              "templates");
        return false;
    }
    // The result is ignored, so one bad template is logged and left out while the rest still load.
    // A true return thus means that the sections were found, not that each template was accepted.
    for (const XMLElement* element = templates->FirstChildElement("template"); element != nullptr;
         element = element->NextSiblingElement("template"))
        ParseEffectTemplate(manager, element);
    return true;
}

bool KyParticleXMLParser::ParseEffectTemplate(KyParticleManager* manager, const XMLElement* element)
{
    const char* fn = KY_PARSER_FN("ParseEffectTemplate");
    // The name is not copied here; it points into the XML document, which has to outlive this
    // call.
    const char* name = element != nullptr ? element->Attribute("name") : nullptr;
    if (name == nullptr || manager == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, fn, "Missing template name");
        return false;
    }

    // Held by a unique_ptr so that the early returns below free the half-built effect.
    auto effect = std::make_unique<KyParticleEffectTemplate>();
    // Asked before any param is read, so a "layer" param can still override it. Without the
    // delegate the layer stays at -1.
    if (g_delegates.m_defaultLayer != nullptr)
        effect->defaultParticle.layer = g_delegates.m_defaultLayer(g_delegates.m_context);

    int index = 0;
    // The effect's params are all read before any particle, wherever they stand in the element. A
    // default written after a particle element therefore still applies to that particle.
    for (const XMLElement* param = element->FirstChildElement("param"); param != nullptr;
         param = param->NextSiblingElement("param"), ++index)
    {
        if (!ParseEffectParameter(param, *effect, effect->defaultParticle))
        {
            KyLog(kLogError, g_logChannelDefault, fn, "failed to parse param %d for template '%s'", index, name);
            return false;
        }
    }

    int particleIndex = 0;
    for (const XMLElement* particle = element->FirstChildElement("particle"); particle != nullptr;
         particle = particle->NextSiblingElement("particle"), ++particleIndex)
    {
        // Starts from the effect's defaults, and its own params change just this copy. With a
        // default drag and two particles, one giving its own drag, the other still gets the
        // default.
        KyParticleTemplate particleTemplate = effect->defaultParticle;
        int paramIndex = 0;
        for (const XMLElement* param = particle->FirstChildElement("param"); param != nullptr;
             param = param->NextSiblingElement("param"), ++paramIndex)
        {
            if (!ParseParticleParameter(param, particleTemplate))
            {
                KyLog(kLogError, g_logChannelDefault, KY_PARSER_FN("ParseParticleTemplate"), "failed to parse param %d",
                      paramIndex);
                KyLog(kLogError, g_logChannelDefault, fn, "failed to parse particle %d in template '%s'",
                      particleIndex, name);
                // A single bad param in one particle gives up the whole effect, including the
                // particles already read.
                return false;
            }
        }
        effect->particles.push_back(std::move(particleTemplate));
    }

    // The manager gets a raw pointer and takes it over only when it answers true. On a refusal the
    // unique_ptr still owns the effect and deletes it on return.
    if (!manager->AddEffectTemplate(name, effect.get()))
    {
        KyLog(kLogError, g_logChannelDefault, fn, "failed to add effect template '%s' to manager", name);
        return false;
    }
    effect.release();  // the manager owns it now
    return true;
}

// Handles the params that belong to the effect itself and passes the rest to the particle readers,
// which write them into the default particle.
bool KyParticleXMLParser::ParseEffectParameter(const XMLElement* param, KyParticleEffectTemplate& effect,
                                               KyParticleTemplate& defaultParticle)
{
    KyHash type;
    if (XmlUtils::GetParamType(param) == nullptr || !XmlUtils::ExtractParamType(type, param))
    {
        KyLog(kLogError, g_logChannelDefault, KY_PARSER_FN("ParseEffectParameter"), "failed to get param type");
        return false;
    }

    if (type == KyHash("effecttime"))
        return ReadEffectRange(param, effect.effectTime, KY_PARSER_FN("ParseEffectTimeParam"));
    if (type == KyHash("numperspawn"))
    {
        if (XmlUtils::ExtractParamRangeValue(param, true, effect.numPerSpawn))
            return true;
        Fail(KY_PARSER_FN("ParseEffectNumPerSpawn"));
        return false;
    }
    if (type == KyHash("spawndelay"))
        return ReadEffectRange(param, effect.spawnDelay, KY_PARSER_FN("ParseEffectSpawnDelay"));
    if (type == KyHash("spawninterval"))
        return ReadEffectRange(param, effect.spawnInterval, KY_PARSER_FN("ParseEffectSpawnInterval"));
    if (type == KyHash("effectremovewhenoffscreen"))
        return ReadBool(param, effect.removeWhenOffscreen, KY_PARSER_FN("ParseEffectRemoveWhenOffscreen"));
    if (type == KyHash("effectoverrideboundingbox"))
        return ParseOverrideBoundingBox(param, "Effect", effect.overrideBox, effect.overrideBoxType);
    if (type == KyHash("trackparentzorder"))
        return ReadBool(param, effect.trackParentZOrder, KY_PARSER_FN("ParseEffectTrackParentZOrder"));
    if (type == KyHash("childeffect"))
    {
        KyStringFixed<64> name;
        if (!XmlUtils::ExtractParamData(name, param, "value", true))
        {
            Fail(KY_PARSER_FN("ParseEffectChildEffect"));
            return false;
        }
        // Appended rather than replaced, so repeating the param gives the effect several children,
        // in document order.
        effect.childEffects.push_back(name);
        return true;
    }
    if (type == KyHash("childdistance"))
    {
        KyRandomRange range;
        if (!ReadEffectRange(param, range, KY_PARSER_FN("ParseEffectChildDistance")))
            return false;
        // The effect keeps squared distances, so both ends are squared and then put in order
        // again, because squaring reverses negative ends. A range of 3 to 5 becomes base 9, spread
        // 16; so does -5 to -3, whose squares come out as 25 and 9.
        const float a = range.m_base * range.m_base;
        const float b = (range.m_base + range.m_spread) * (range.m_base + range.m_spread);
        const float lo = std::fmin(a, b);
        const float hi = std::fmax(a, b);
        effect.childDistanceSquared = KyRandomRange{lo, hi - lo};
        return true;
    }
    if (type == KyHash("killallchildrenondeath"))
        return ReadBool(param, effect.killAllChildrenOnDeath, KY_PARSER_FN("ParseKillAllChildrenOnDeath"));
    if (type == KyHash("gorelesseffect"))
        return ReadString(param, effect.gorelessEffect, KY_PARSER_FN("ParseEffectGorelessEffect"));

    // A particle default that fails to parse is just a warning and the effect goes on. The same
    // failure inside a particle element makes ParseEffectTemplate drop the effect.
    if (!ParseParticleParameter(param, defaultParticle))
        KyLog(kLogWarning, g_logChannelDefault, KY_PARSER_FN("ParseEffectParameter"), "failed to parse parameter '%s'",
              XmlUtils::GetParamType(param));
    return true;
}

bool KyParticleXMLParser::ParseParticleParameter(const XMLElement* param, KyParticleTemplate& particle)
{
    KyHash type;
    if (XmlUtils::GetParamType(param) == nullptr || !XmlUtils::ExtractParamType(type, param))
    {
        KyLog(kLogError, g_logChannelDefault, KY_PARSER_FN("ParseParticleParameter"), "failed to extract type");
        return false;
    }
    // A linear search by hash; the first match decides, and its reader's result is passed on as it
    // is.
    for (const ReaderEntry& entry : GetReaderTable().entries)
        if (entry.type == type)
            return entry.reader(param, particle);
    KyLog(kLogWarning, g_logChannelDefault, KY_PARSER_FN("ParseParticleParameter"), "unrecognized parameter '%s'",
          XmlUtils::GetParamType(param));
    // An unknown param counts as success, so it costs a warning but not the template.
    return true;
}

bool KyParticleXMLParser::ParseVarianceRangeParam(const XMLElement* element, KyVarianceRange& range)
{
    const char* fn = KY_PARSER_FN("ParseVarianceRangeParam");
    float value = 0.0f;
    // A single value takes precedence: when it reads, min and max are not looked at and the
    // variance is 0.
    if (XmlUtils::ExtractParamData(value, element, "value", false))
    {
        range = KyVarianceRange{value, 0.0f};
        return true;
    }
    float minimum = 0.0f, maximum = 0.0f;
    if (!XmlUtils::ExtractParamData(minimum, element, "min", false))
    {
        KyLog(kLogError, g_logChannelDefault, fn, "failed to find param 'min'");
        return false;
    }
    if (!XmlUtils::ExtractParamData(maximum, element, "max", false))
    {
        KyLog(kLogError, g_logChannelDefault, fn, "failed to find param 'max");
        return false;
    }
    // The file gives two ends and the struct keeps a centre and a distance: min 2 and max 6 become
    // centre 4, variance 2. The absolute value gives the same result when the ends are swapped.
    const float centre = (minimum + maximum) / 2.0f;
    range = KyVarianceRange{centre, std::fabs(centre - maximum)};
    return true;
}

// Writes just the axes that the XML names, so callers preset the others. An element without param
// children succeeds and changes nothing, unlike in ReadAxisParams, where it counts as a failure.
bool KyParticleXMLParser::ParseVector3RangeParam(const XMLElement* element, KyVarianceRange (&axes)[3])
{
    const char* fn = KY_PARSER_FN("ParseVector3RangeParam");
    for (const XMLElement* child = element->FirstChildElement("param"); child != nullptr;
         child = child->NextSiblingElement("param"))
    {
        const char* typeText = XmlUtils::GetParamType(child);
        if (typeText == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, fn, "failed to read vector type");
            continue;
        }
        int axis = -1;
        if (std::strcmp(typeText, "x") == 0)
            axis = 0;
        else if (std::strcmp(typeText, "y") == 0)
            axis = 1;
        else if (std::strcmp(typeText, "z") == 0)
            axis = 2;
        if (axis < 0)
        {
            KyLog(kLogWarning, g_logChannelDefault, fn, "unexpected parameter type '%s'", typeText);
            continue;
        }
        // Untyped and unknown children are skipped, but an axis that does not read ends the parse.
        // Axes read before it have already been written to the caller's array.
        if (!ParseVarianceRangeParam(child, axes[axis]))
            return false;
    }
    return true;
}

bool KyParticleXMLParser::ParseOverrideBoundingBox(const XMLElement* element, const char* ownerWord,
                                                   Math::KyAABB& box, uint32_t& boxType)
{
    // An axis the XML leaves out stays at 0 to 0, so the box has no extent along it.
    float low[2] = {0.0f, 0.0f};
    float high[2] = {0.0f, 0.0f};
    const bool have = ReadAxisParams(element, KY_PARSER_FN("ParseOverrideBoundingBox"), ownerWord,
                                     [&low, &high](const XMLElement* child, int axis) {
                                         return XmlUtils::ExtractParamRangeValue(child, false, low[axis], high[axis]);
                                     });
    // Without any readable axis, both the box and its type keep the caller's values.
    if (!have)
        return false;
    // The corners go in as low x, low y, high x, high y: x from -10 to 10 and y from 0 to 40 give
    // (-10, 0, 10, 40).
    box = Math::KyAABB(low[0], low[1], high[0], high[1]);
    const char* typeText = element->Attribute("overridetype");
    // A missing or empty attribute keeps the current type, while an unknown word sets it to
    // relative.
    if (typeText != nullptr && typeText[0] != '\0')
    {
        if (std::strcmp(typeText, "fixed") == 0)
            boxType = kParticleBoxFixed;
        else if (std::strcmp(typeText, "amalgam") == 0)
            boxType = kParticleBoxAmalgam;
        else
            boxType = kParticleBoxRelative;
    }
    return true;
}
