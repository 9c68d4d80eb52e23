/*
 * Reads the small weapon and projectile records from XML and holds the few calculations that
 * belong to them. Most readers pass their fields to ReadChild in place, so what a record held
 * before the call serves as its default. Others read into locals first, because the values must be
 * clamped, combined or reset before they are stored. Some stored values act as switches for the
 * IsEnabled tests, so changing a preset or a clamp can turn a feature on or off.
 */
#include "game/data/KyWeaponRecords.h"

#include <algorithm>
#include <cmath>

#include <tinyxml2.h>

#include "game/data/KyDesignCollisionFlags.h"
#include "game/data/KyGoreLibrary.h"
#include "game/data/KySerialize.h"
#include "game/data/KyStatusEffectSerializer.h"

using KySerialize::ReadChild;
using KySerialize::TextOf;

namespace
{
// Clamps while the value is still 32 bits wide, so that narrowing cannot wrap it: 300 becomes 255
// in a byte, where a plain cast would give 44. Low must not be above high.
template <typename T>
T ClampTo(int32_t value, int32_t low, int32_t high)
{
    return static_cast<T>(std::min(std::max(value, low), high));
}
}  // namespace

bool KyExplodePushData::FromXML(const tinyxml2::XMLElement* element)
{
    // These locals carry the presets, so their fields do not keep earlier values when an element
    // is missing. The post time, the clips and the flags are read in place further down and do
    // keep them.
    float readRange = -1.0f;
    float readRangeMaxPower = -1.0f;
    float readMinPower = 10.0f;
    float readMaxPower = 10.0f;
    float readGroundAngle = -1.0f;
    float readAirAngle = -1.0f;
    float readWarning = -1.0f;
    ReadChild(element, "range", readRange);
    ReadChild(element, "rangemaxpower", readRangeMaxPower);
    ReadChild(element, "minpower", readMinPower);
    ReadChild(element, "maxpower", readMaxPower);
    ReadChild(element, "mingroundangle", readGroundAngle);
    ReadChild(element, "minairangle", readAirAngle);
    ReadChild(element, "warning", readWarning);
    ReadChild(element, "particleposttime", particleposttime);
    ReadChild(element, "warningclip", warningclip);
    ReadChild(element, "pushparticle", pushparticle);
    ReadChild(element, "singletarget", singletarget);
    ReadChild(element, "hazardpush", hazardpush);
    // Any negative range is stored as -1, which IsEnabled takes as off; a range of 0 still counts
    // as enabled.
    range = readRange >= 0.0f ? readRange : -1.0f;
    // The preset of -1 ends as 0 here, which means no full-power zone in ComputePush.
    rangemaxpower = std::max(readRangeMaxPower, 0.0f);
    // The powers are stored as read, so minpower may be above maxpower; the push then grows with
    // distance.
    minpower = readMinPower;
    maxpower = readMaxPower;
    mingroundangle = std::max(readGroundAngle, 0.0f);
    minairangle = std::max(readAirAngle, 0.0f);
    warning = readWarning >= 0.0f ? readWarning : -1.0f;
    return true;
}

Math::KyVector2 KyExplodePushData::ComputePush(const Math::KyVector2& target, const Math::KyVector2& centre,
                                               bool onGround) const
{
    Math::KyVector2 direction(target.x - centre.x, target.y - centre.y);
    // Normalize makes the direction a unit vector and hands back the length it had, which is the
    // distance to the centre.
    const float dist = direction.Normalize();
    float span = range;
    float x = dist;
    // Moves the start of the falloff to the edge of the full-power zone. With range 100 and
    // rangemaxpower 40, a target at 70 gives x = 30 over a span of 60, so the fraction is 0.5;
    // maxpower 20 and minpower 10 then give a power of 15. If rangemaxpower is not below range,
    // the zone is ignored and power falls from the centre over the whole range.
    if (rangemaxpower > 0.0f && range > rangemaxpower)
    {
        span = range - rangemaxpower;
        x = dist > rangemaxpower ? dist - rangemaxpower : 0.0f;
    }
    float fraction = 0.0f;
    // The test on span also prevents a division by zero; without a positive span the fraction
    // stays 0 and the push has full power. The cap at 1 gives a target beyond range minpower and
    // not zero, so this method does not decide who is in range.
    if (span > 0.0f && x / span >= 0.0f)
        fraction = std::min(x / span, 1.0f);
    const float power = maxpower + (minpower - maxpower) * fraction;
    // With zero or negative power the minimum angle is not applied; a negative power turns the
    // push toward the centre.
    if (power > 0.0f)
    {
        const float degrees = onGround ? mingroundangle : minairangle;
        const double radians = static_cast<double>(degrees * 3.1415927f / 180.0f);
        const float sinA = static_cast<float>(std::sin(radians));
        const float cosA = static_cast<float>(std::cos(radians));
        // Up is negative y, so a y above -sinA is too flat or points down. At 30 degrees the limit
        // is -0.5: a y of 0.2 is replaced by -0.5 with x at 0.866 or -0.866, while a y of -0.8 is
        // kept. The new vector still has length 1, so the power is unchanged. An x of exactly 0
        // goes to the positive side.
        if (direction.y > -sinA)
            direction = Math::KyVector2(direction.x < 0.0f ? -cosA : cosA, -sinA);
    }
    return Math::KyVector2(direction.x * power, direction.y * power);
}

bool KyImpactTint::FromXML(const tinyxml2::XMLElement* element)
{
    float readDuration = 0.0f;
    // Presets in the order of kNames; the assignments below pick them by index, so all three must
    // be changed together. They are read as 32-bit integers so that values too large for the
    // fields reach the clamp intact.
    int32_t values[7] = {25, 255, 255, 255, 0, 0, 0};
    static constexpr const char* kNames[7] = {"decay", "mulred", "mulgreen", "mulblue", "addred", "addgreen", "addblue"};
    ReadChild(element, "duration", readDuration);
    for (int i = 0; i < 7; ++i)
        ReadChild(element, kNames[i], values[i]);
    duration = readDuration;
    decay = ClampTo<uint8_t>(values[0], 0, 100);
    mulred = ClampTo<uint8_t>(values[1], 0, 255);
    mulgreen = ClampTo<uint8_t>(values[2], 0, 255);
    mulblue = ClampTo<uint8_t>(values[3], 0, 255);
    addred = ClampTo<int16_t>(values[4], -255, 255);
    addgreen = ClampTo<int16_t>(values[5], -255, 255);
    addblue = ClampTo<int16_t>(values[6], -255, 255);
    return true;
}

// The zero case avoids a division by zero. A decay of 25 gives 4 steps, and a decay of 1 gives
// 100.
float KyImpactTint::GetDecaySteps() const { return decay == 0 ? 1000.0f : 100.0f / static_cast<float>(decay); }

bool KyProjectileDetonateData::FromXML(const tinyxml2::XMLElement* element)
{
    // Assigned on every read, so an earlier flag does not survive a missing element, unlike most
    // fields here.
    overrideAttackFlag = KyDesignCollisionFlags::ParseCategoryBits(TextOf(KySerialize::FindChild(element, "overrideattackflag")));
    // Starting from the held values keeps the damage when there is no "damage" element.
    float readMin = damageMin;
    float readMax = damageMax;
    if (const tinyxml2::XMLElement* damage = KySerialize::FindChild(element, "damage"))
    {
        float both = 0.0f;
        // A plain number sets both ends first, and "min" or "max" may then replace one of them: 10
        // with a "max" of 15 gives 10 to 15.
        if (KySerialize::FromXML(damage, both))
            readMin = readMax = both;
        ReadChild(damage, "min", readMin);
        ReadChild(damage, "max", readMax);
    }
    damageMin = readMin;
    // Keeps the maximum from falling below the minimum: 20 and 5 are stored as 20 and 20.
    damageMax = std::max(readMin, readMax);
    ReadChild(element, "triggeronremove", triggeronremove);
    if (const tinyxml2::XMLElement* gore = KySerialize::FindChild(element, "goretype"))
        KySerialize::FromXML(gore, goretype);
    ReadChild(element, "damageradius", damageradius);
    ReadChild(element, "tumbleforce", tumbleforce);
    ReadChild(element, "weapontag", weapontag);
    ReadChild(element, "explodegraphic", explodegraphic);
    ReadChild(element, "explodeparticle", explodeparticle);
    ReadChild(element, "explodesound", explodesound);
    ReadChild(element, "walldecal", walldecal);
    ReadChild(element, "floordecal", floordecal);
    // Emptied first, so statuses from an earlier read do not stay when the element has none.
    applystatus.clear();
    if (element != nullptr)
        KySerialize::FromXML(element, "applystatus", applystatus);
    // Must come after the reads above, as it is derived from their results. The minimum damage is
    // what counts: a damage of 0 to 10 without statuses leaves the record disabled, and so does a
    // radius of 0 whatever the damage.
    enabled = damageradius > 0.0f && (damageMin > 0.0f || !applystatus.empty());
    return true;
}

bool KyProjectileHomingData::FromXML(const tinyxml2::XMLElement* element)
{
    // The range doubles as the switch: left at 0, homing stays off whatever the other values are.
    ReadChild(element, "maxrange", maxrange);
    ReadChild(element, "turnrate", turnrate);
    ReadChild(element, "acquiretime", acquiretime);
    ReadChild(element, "refreshtime", refreshtime);
    ReadChild(element, "angleweight", angleweight);
    ReadChild(element, "distweight", distweight);
    ReadChild(element, "distbias", distbias);
    return true;
}

bool KyProjectileOrbitData::FromXML(const tinyxml2::XMLElement* element)
{
    // The radius is read first and is already stored when "seekdist" fails, so IsEnabled may
    // answer true after a false read; callers need the result of the read itself.
    if (!KySerialize::FromXML(element, "radius", radius) || !KySerialize::FromXML(element, "seekdist", seekdist))
        return false;
    ReadChild(element, "falltime", falltime);
    ReadChild(element, "turnrate", turnrate);
    ReadChild(element, "closerate", closerate);
    ReadChild(element, "followstrength", followstrength);
    ReadChild(element, "followbuffer", followbuffer);
    return true;
}

bool KyProjectileSinWaveData::FromXML(const tinyxml2::XMLElement* element)
{
    ReadChild(element, "verticaldistance", verticaldistance);
    return true;
}

bool KyProjectileRotMotionData::FromXML(const tinyxml2::XMLElement* element)
{
    ReadChild(element, "radius", radius);
    ReadChild(element, "time", time);
    ReadChild(element, "offset", offset);
    ReadChild(element, "lerpframes", lerpframes);
    return true;
}

// Tests the size of the time and not its sign, so a negative time also enables the motion, while a
// time of practically zero disables it.
bool KyProjectileRotMotionData::IsEnabled() const { return radius > 0.0f && std::fabs(time) > 0.000001f; }

bool KyProjectilePerpMotionData::FromXML(const tinyxml2::XMLElement* element)
{
    ReadChild(element, "dist", dist);
    ReadChild(element, "time", time);
    ReadChild(element, "offset", offset);
    ReadChild(element, "lerpframes", lerpframes);
    return true;
}

// The same rule as for the rotating motion, with the distance in place of the radius.
bool KyProjectilePerpMotionData::IsEnabled() const { return dist > 0.0f && std::fabs(time) > 0.000001f; }

bool KyProjectileFollowData::FromXML(const tinyxml2::XMLElement* element)
{
    ReadChild(element, "count", count);
    ReadChild(element, "time", time);
    return true;
}

// Gives a constant speed: both ends of both ranges are the same value, so nothing varies between
// start and end.
KyProjectileSpeedData::KyProjectileSpeedData(float value)
{
    start = {value, value};
    end = {value, value};
}

bool KyProjectileSpeedData::FromXML(const tinyxml2::XMLElement* element)
{
    KyFromToRange<float> own;
    // A value of zero at both ends is ignored and the held speeds stay, while 0 to 5 is accepted.
    // A zero speed therefore has to come from the "start" and "end" children.
    if (element != nullptr && KySerialize::FromXML(element, own) && (own.m_from != 0.0f || own.m_to != 0.0f))
    {
        start = own;
        end = own;
    }
    // Read after the element's own value so that they can override it: 8 on the element with an
    // "end" of 2 runs from 8 to 2.
    ReadChild(element, "start", start);
    ReadChild(element, "end", end);
    ReadChild(element, "delay", delay);
    ReadChild(element, "time", time);
    return true;
}

// Compares all eight numbers exactly, without a tolerance, so a tiny rounding difference makes two
// speeds unequal.
bool KyProjectileSpeedData::operator==(const KyProjectileSpeedData& other) const
{
    return start.m_from == other.start.m_from && start.m_to == other.start.m_to && end.m_from == other.end.m_from &&
           end.m_to == other.end.m_to && delay.m_from == other.delay.m_from && delay.m_to == other.delay.m_to &&
           time.m_from == other.time.m_from && time.m_to == other.time.m_to;
}

bool KyProjectileSoundData::FromXML(const tinyxml2::XMLElement* element)
{
    ReadChild(element, "fire", fire);
    ReadChild(element, "shootpress", shootpress);
    ReadChild(element, "shootheld", shootheld);
    ReadChild(element, "shootheldrelease", shootheldrelease);
    ReadChild(element, "reload", reload);
    ReadChild(element, "reloadempty", reloadempty);
    ReadChild(element, "impact", impact);
    ReadChild(element, "impactenemy", impactenemy);
    ReadChild(element, "deflect", deflect);
    ReadChild(element, "shootpressrestart", shootpressrestart);
    return true;
}

bool KyProjectileTrailGraphicData::FromXML(const tinyxml2::XMLElement* element)
{
    // Replaces the held asset whenever the element exists; the "asset" child must be read
    // afterwards to take precedence.
    if (element != nullptr)
        asset = TextOf(element);
    ReadChild(element, "asset", asset);
    ReadChild(element, "posoffsetx", posoffsetx);
    ReadChild(element, "posoffsety", posoffsety);
    ReadChild(element, "refwidth", refwidth);
    ReadChild(element, "maxdist", maxdist);
    return true;
}

bool KyProjectileTriggerData::FromXML(const tinyxml2::XMLElement* element)
{
    ReadChild(element, "message", message);
    ReadChild(element, "param", param);
    return true;
}

bool KyWeaponDisplayData::FromXML(const tinyxml2::XMLElement* element)
{
    // Needed because the element is dereferenced directly below, not just handed to the helpers.
    if (element == nullptr)
        return true;
    // An "exportclip" element always sets the clip, also to the empty text.
    const tinyxml2::XMLElement* exportClip = element->FirstChildElement("exportclip");
    if (exportClip != nullptr && KySerialize::FromXML(exportClip, clip))
        exportclip = true;
    else
    {
        // Looked at only when no export clip was read, so "exportclip" wins if both are present.
        // With neither, the clip and its flag keep their values.
        const tinyxml2::XMLElement* instanceClip = element->FirstChildElement("instanceclip");
        // A temporary, so that the held clip changes only after a successful read.
        KyStringFixed<64> text;
        if (instanceClip != nullptr && KySerialize::FromXML(instanceClip, text))
        {
            clip = text;
            exportclip = false;
        }
    }
    ReadChild(element, "hide", hide);
    ReadChild(element, "hasperpetualanim", hasperpetualanim);
    ReadChild(element, "frame", frame);
    return true;
}

bool KyGunStatDisplayData::FromXML(const tinyxml2::XMLElement* element)
{
    if (const tinyxml2::XMLElement* child = KySerialize::FindChild(element, "pressurelerp"))
    {
        // The local's 0.5 replaces the held value if the element is present but the read leaves it
        // untouched; a missing element keeps the held value.
        float value = 0.5f;
        KySerialize::FromXML(child, value);
        pressurelerp = std::min(std::max(value, 0.0f), 1.0f);
    }
    if (const tinyxml2::XMLElement* child = KySerialize::FindChild(element, "pierceworth"))
    {
        // This fallback differs from the field's default of 0.375, which stays when the element is
        // missing.
        float value = 0.25f;
        KySerialize::FromXML(child, value);
        pierceworth = std::min(std::max(value, 0.0f), 1.0f);
    }
    ReadChild(element, "radiusmult", radiusmult);
    ReadChild(element, "firerateadjust", firerateadjust);
    ReadChild(element, "forcedamageadjust", forcedamageadjust);
    ReadChild(element, "forcestatusadjust", forcestatusadjust);
    ReadChild(element, "critperhitadjust", critperhitadjust);
    ReadChild(element, "burstassinglepull", burstassinglepull);
    return true;
}

bool KyKickbackData::FromXML(const tinyxml2::XMLElement* element)
{
    ReadChild(element, "velocity", velocity);
    ReadChild(element, "decay", decay);
    ReadChild(element, "hangtime", hangtime);
    ReadChild(element, "chargespeedmult", chargespeedmult);
    ReadChild(element, "groundspeedmult", groundspeedmult);
    ReadChild(element, "holdanimforgunarm", holdanimforgunarm);
    // Runs even without a "decay" element, so a value set before the read is brought into range as
    // well.
    decay = std::min(std::max(decay, 0.0f), 1.0f);
    return true;
}

bool KyProjectileReflectParams::FromXML(const tinyxml2::XMLElement* element)
{
    ReadChild(element, "weaponid", weaponid);
    ReadChild(element, "sound", sound);
    ReadChild(element, "offset", offset);
    ReadChild(element, "radius", radius);
    ReadChild(element, "inaccuracy", inaccuracy);
    // Stored as read, like the radius and the inaccuracy: this reader limits none of them.
    ReadChild(element, "speedmult", speedmult);
    return true;
}

// The first flag hides the second: both set still gives 3.
int32_t KyDeflectResponseData::Classify(bool first, bool second) { return first ? 3 : (second ? 2 : 1); }

namespace KyDamageMessage
{
const char* GetDamageSourceTypeName(int32_t source)
{
    // The order must follow eKyDamageSourceType, since the value is the index. The array takes its
    // size from the enum: a new source without a name here would leave a null entry at the end,
    // while a surplus name does not compile.
    static constexpr const char* kNames[kDamageSourceCount] = {
        "unknown", "basicshot", "chargeshot", "grenade", "melee", "statuseffect",
        "hazard",  "deathimpact", "createddead", "vampireinstakill", "propdeath"};
    // The argument is a plain integer, so both sides need the check: -1 and 11 both give
    // "unknown".
    if (source < 0 || source >= kDamageSourceCount)
        return kNames[0];
    return kNames[source];
}
}  // namespace KyDamageMessage
