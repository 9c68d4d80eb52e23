/*
 * Fills a gun definition from its XML element. The KyGunData reader requires an id, copies the
 * plain settings, and passes the "basicshot" and "chargeshot" elements to two readers each, one
 * for the shot style and one for the projectile. Wave style, recoil and icons have their own
 * helpers, which write into the same record. Absent shot sections leave the record's values in
 * place, but ParseRecoil and ParseIcons run for each gun with an id and can change it even when
 * their element is missing.
 */
#include "game/data/KyGunData.h"

#include <algorithm>
#include <cstring>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyStringUtils.h"
#include "game/data/KySerialize.h"
#include "game/data/KySerializeLists.h"

using KySerialize::FindChild;
using KySerialize::ReadChild;
using tinyxml2::XMLElement;

namespace KyGunDataTypesDefs
{
// Angles and time are read whatever the style turns out to be. The style word must match exactly,
// including case. Missing or empty text keeps the current style, while an unknown word is logged
// and sets kWaveShotNone. The result is true in every case, so it says nothing about whether a
// style was found.
bool ParseWaveShotStyle(const XMLElement* element, KyWaveShotData& wave)
{
    ReadChild(element, "startangle", wave.startangle);
    ReadChild(element, "endangle", wave.endangle);
    ReadChild(element, "time", wave.time);
    const XMLElement* style = FindChild(element, "style");
    const char* text = style != nullptr ? style->GetText() : nullptr;
    if (text == nullptr || text[0] == '\0')
        return true;
    if (std::strcmp(text, "none") == 0)
        wave.style = kWaveShotNone;
    else if (std::strcmp(text, "bounce") == 0)
        wave.style = kWaveShotBounce;
    else if (std::strcmp(text, "loop") == 0)
        wave.style = kWaveShotLoop;
    else
    {
        KyLog(kLogError, g_logChannelDefault, "KyGunDataTypesDefs::ParseWaveShotStyle",
              "Failed to resolve waveshot style '%s", text);
        wave.style = kWaveShotNone;
    }
    return true;
}

// Values go into locals that start at 0 and reach the gun only after a check, so a zero or
// negative number in the file cannot replace a default such as a recoil limit or time.
void ParseRecoil(const XMLElement* element, KyGunData& gun)
{
    float upInc = 0.0f, upIncMax = 0.0f, downInc = 0.0f, downIncMax = 0.0f;
    float decay = 0.0f, decayExpTime = 0.0f, decayLinTime = 0.0f, delay = 0.0f;
    if (const XMLElement* recoil = FindChild(element, "recoil"))
    {
        ReadChild(recoil, "upinc", upInc);
        ReadChild(recoil, "upincmax", upIncMax);
        ReadChild(recoil, "downinc", downInc);
        ReadChild(recoil, "downincmax", downIncMax);
        ReadChild(recoil, "decay", decay);
        ReadChild(recoil, "decayexptime", decayExpTime);
        ReadChild(recoil, "decaylintime", decayLinTime);
        ReadChild(recoil, "delay", delay);
    }
    // Strictly greater than 0: here 0 means "not given", so the file cannot set one of these
    // fields to 0.
    auto storePositive = [](float value, float& field) {
        if (value > 0.0f)
            field = value;
    };
    storePositive(upInc, gun.recoilUpInc);
    storePositive(upIncMax, gun.recoilUpIncMax);
    storePositive(downInc, gun.recoilDownInc);
    storePositive(downIncMax, gun.recoilDownIncMax);
    storePositive(decayExpTime, gun.recoilDecayExpTime);
    storePositive(decayLinTime, gun.recoilDecayLinTime);
    storePositive(delay, gun.recoilDelay);
    // Decay follows another rule, as 0 is a valid value and 1 the upper limit: 1.5 is stored as 1,
    // and -0.5 leaves the field alone. Because the local starts at 0, a gun without a "recoil"
    // element or without "decay" gets 0 here, not its earlier value.
    if (decay >= 0.0f)
        gun.recoilDecay = std::min(decay, 1.0f);
}

void ParseIcons(const XMLElement* element, KyGunData& gun)
{
    // Cleared before the lookup, so a gun without icon text ends with an empty list and not with
    // icons from an earlier read.
    gun.icons.clear();
    const XMLElement* icons = FindChild(element, "icons");
    const char* text = icons != nullptr ? icons->GetText() : nullptr;
    if (text != nullptr)
        KyStringUtils::Split(text, gun.icons, ",");
}
}  // namespace KyGunDataTypesDefs

namespace KySerialize
{
// Each shot style sits in a child of its own, and the groups are independent: one element may
// combine several, such as a burst that also spreads. A missing group leaves its fields as they
// were. Returns true in every case.
bool FromXML(const XMLElement* element, KyShotStyleData& shot)
{
    if (const XMLElement* g = FindChild(element, "burstshot"))
    {
        ReadChild(g, "extrashot", shot.burstExtrashot);
        ReadChild(g, "time", shot.burstTime);
    }
    if (const XMLElement* g = FindChild(element, "reloadshot"))
    {
        ReadChild(g, "clip", shot.reloadClip);
        ReadChild(g, "expend", shot.reloadExpend);
        ReadChild(g, "time", shot.reloadTime);
    }
    if (const XMLElement* g = FindChild(element, "spreadshot"))
    {
        ReadChild(g, "extrashot", shot.spreadExtrashot);
        ReadChild(g, "angle", shot.spreadAngle);
    }
    if (const XMLElement* g = FindChild(element, "parallelshot"))
    {
        ReadChild(g, "extrashot", shot.parallelExtrashot);
        ReadChild(g, "dist", shot.parallelDist);
    }
    if (const XMLElement* g = FindChild(element, "lobshot"))
        ReadChild(g, "angle", shot.lobAngle);
    if (const XMLElement* g = FindChild(element, "pressureshot"))
    {
        ReadChild(g, "decay", shot.pressureDecay);
        ReadChild(g, "recharge", shot.pressureRecharge);
        ReadChild(g, "delay", shot.pressureDelay);
        ReadChild(g, "downshootpressurelimit", shot.pressureDownShootLimit);
        ReadChild(g, "affectsdownshoot", shot.pressureAffectsDownShoot);
    }
    if (const XMLElement* g = FindChild(element, "waveshot"))
        KyGunDataTypesDefs::ParseWaveShotStyle(g, shot.wave);
    if (const XMLElement* g = FindChild(element, "cycleshot"))
    {
        ReadChild(g, "height", shot.cycleHeight);
        int32_t division = 0;
        ReadChild(g, "division", division);
        // Stores twice the division less two, so 1 becomes 0, 2 becomes 2 and 5 becomes 8. The
        // arithmetic is done in 64 bits because doubling a large int32_t would overflow, which is
        // undefined for signed values. Code that reads cycleDivision gets this derived number, not
        // the one in the file.
        shot.cycleDivision = static_cast<int32_t>(static_cast<int64_t>(division) * 2 - 2);
    }
    if (const XMLElement* g = FindChild(element, "beamshot"))
    {
        ReadChild(g, "graphicwidth", shot.beamGraphicWidth);
        ReadChild(g, "pressurescaley", shot.beamPressureScaleY);
        ReadChild(g, "retainimpactgraphic", shot.beamRetainImpactGraphic);
        ReadChild(g, "retainimpactparticle", shot.beamRetainImpactParticle);
        ReadChild(g, "forcehorizontalimpactdir", shot.beamForceHorizontalImpactDir);
    }
    if (const XMLElement* g = FindChild(element, "gunarm"))
    {
        ReadChild(g, "skipburst", shot.gunArmSkipBurst);
        ReadChild(g, "skewskipstep", shot.gunArmSkewSkipStep);
    }
    if (const XMLElement* g = FindChild(element, "deflectorshot"))
    {
        // The reads run left to right and stop at the first failure: without a time the radius is
        // not read, and without both the sound is skipped. A time that was read stays stored even
        // if the radius is missing.
        if (FromXML(g, "time", shot.deflectorTime) && FromXML(g, "radius", shot.deflectorRadius))
            ReadChild(g, "sound", shot.deflectorSound);
    }
    if (const XMLElement* g = FindChild(element, "forcemovechar"))
    {
        ReadChild(g, "speed", shot.forceMoveSpeed);
        ReadChild(g, "range", shot.forceMoveRange);
    }
    if (const XMLElement* g = FindChild(element, "activatebuff"))
    {
        ReadChild(g, "name", shot.activateBuffName);
        ReadChild(g, "duration", shot.activateBuffDuration);
    }
    return true;
}

bool FromXML(const XMLElement* element, KyGunData& gun)
{
    // The one check that can refuse a gun. It comes first, so a refused element has not changed
    // any of the other fields.
    if (element == nullptr || !FromXML(element, "id", gun.id))
        return false;
    ReadChild(element, "name", gun.name);
    FromXML(element, "guidedescriptions", "desc", gun.guidedescriptions);
    FromXML(element, "muzzleclips", "muzzleclip", gun.muzzleclips);
    ReadChild(element, "firerate", gun.firerate);
    ReadChild(element, "autoshootfirerate", gun.autoshootfirerate);
    ReadChild(element, "autoshootfirecooldown", gun.autoshootfirecooldown);
    ReadChild(element, "aiminshootdistance", gun.aiminshootdistance);
    ReadChild(element, "spin", gun.spin);
    if (const XMLElement* child = FindChild(element, "weapondisplay"))
        gun.weapondisplay.FromXML(child);
    if (const XMLElement* child = FindChild(element, "statdisplay"))
        gun.statdisplay.FromXML(child);
    if (const XMLElement* child = FindChild(element, "kickback"))
        gun.kickback.FromXML(child);
    ReadChild(element, "doublebasicshotpct", gun.doublebasicshotpct);
    ReadChild(element, "triplebasicshotpercent", gun.triplebasicshotpercent);
    ReadChild(element, "disablepiercemodifier", gun.disablepiercemodifier);
    ReadChild(element, "disablebulletmodifiers", gun.disablebulletmodifiers);
    ReadChild(element, "disablefireratemodifier", gun.disablefireratemodifier);
    ReadChild(element, "disableaccuracymodifier", gun.disableaccuracymodifier);
    ReadChild(element, "disabledoublebulletmodifier", gun.disabledoublebulletmodifier);
    ReadChild(element, "disabletriplebulletmodifier", gun.disabletriplebulletmodifier);
    ReadChild(element, "disablechargeddamagemodifier", gun.disablechargeddamagemodifier);
    ReadChild(element, "disableruntimemodadjustments", gun.disableruntimemodadjustments);
    ReadChild(element, "waterfall", gun.waterfall);
    KyStringFixed<64> guideGroup;
    // Only the hash of the group name is kept. Without the child the field is left alone, so it
    // never receives the hash of an empty name.
    if (ReadChild(element, "enemyguidegroup", guideGroup))
        gun.enemyguidegroup = KyHash::Compute(guideGroup.CStr());
    if (const XMLElement* basic = FindChild(element, "basicshot"))
    {
        // Both readers get the same element, so style groups and projectile fields stand side by
        // side inside "basicshot".
        FromXML(basic, gun.basicShot);
        FromXML(basic, gun.basicProjectile);
    }
    if (const XMLElement* charge = FindChild(element, "chargeshot"))
    {
        // Zero stands for "not given" in these three: a missing child or a 0 keeps the gun's
        // value. Other numbers are stored unchanged, negative ones included, unlike the recoil
        // fields, which take only positive values.
        float time = 0.0f, tap = 0.0f, distMult = 0.0f;
        ReadChild(charge, "time", time);
        ReadChild(charge, "tap", tap);
        ReadChild(charge, "distmult", distMult);
        if (time != 0.0f)
            gun.chargeTime = time;
        if (tap != 0.0f)
            gun.chargeTap = tap;
        if (distMult != 0.0f)
            gun.chargeDistMult = distMult;
        // Charge shots have their own style and projectile records, so nothing set under
        // "basicshot" carries over to them.
        FromXML(charge, gun.chargeShot);
        ReadChild(charge, "chargingsound", gun.chargingsound);
        FromXML(charge, gun.chargeProjectile);
    }
    // Called with the gun element and not with a child, since both helpers look up their own
    // element and have work to do when it is absent: recoil decay is set to 0 and the icon list is
    // emptied.
    KyGunDataTypesDefs::ParseRecoil(element, gun);
    KyGunDataTypesDefs::ParseIcons(element, gun);
    return true;
}
}  // namespace KySerialize
