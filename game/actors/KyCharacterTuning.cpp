// Reading the "charstatemachine" element: every value that fails to read keeps
// what it had, so bad XML leaves the defaults in force.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <tinyxml2.h>

#include "engine/core/KySerialize.h"
#include "game/actors/KyCharacterStateMachineComponent.h"

namespace KyCharacterTuningLocal
{
using tinyxml2::XMLElement;

// A flag: true for a positive integer or "true", false for "0" or "false";
// other text leaves it unchanged.
void ReadFlag(const XMLElement* parent, const char* name, bool& value)
{
    // A null parent, a missing child and a child without text all end up as a null text, so each
    // of them leaves the flag alone.
    const XMLElement* element = parent != nullptr ? parent->FirstChildElement(name) : nullptr;
    const char* text = element != nullptr ? element->GetText() : nullptr;
    if (text == nullptr)
        return;
    // The words match in this exact spelling only. "True" falls through to the number branch,
    // fails to parse there and changes nothing.
    if (std::strcmp(text, "true") == 0)
        value = true;
    else if (std::strcmp(text, "false") == 0 || std::strcmp(text, "0") == 0)
        value = false;
    else
    {
        // Zero and negative numbers do not clear a flag here: "2" sets it, while "-1" leaves it as
        // it was. Only the plain texts "false" and "0" above switch it off.
        int32_t number = 0;
        if (element->QueryIntText(&number) == tinyxml2::XML_SUCCESS && number > 0)
            value = true;
    }
}

// Shared by the helpers and the member function below. The null check lets a caller hand over the
// result of a child lookup without testing it first.
template <class T>
void Read(const XMLElement* parent, const char* name, T& value)
{
    if (parent != nullptr)
        KySerialize::FromXMLOptional(parent, name, value);
}

// Fills the head look settings from their own element, then works out the turn rate from the angle
// and time that are in force, whether they were just read or kept from before.
void ReadHeadLook(const XMLElement* element, KyHeadLookSettings& look)
{
    if (element == nullptr)
        return;
    Read(element, "upangle", look.upAngle);
    Read(element, "downangle", look.downAngle);
    Read(element, "time", look.time);
    // The rate spreads the upward angle over the time: an angle of -30 with a time of 0.5 gives
    // 60. A time of zero, a tiny one or a negative one gives a rate of 0 instead of a division by
    // zero.
    look.turnRate = look.time > 0.000001f ? std::fabs(look.upAngle) / look.time : 0.0f;
    // The names are gathered in a local list first, so the settings are touched once, after the
    // walk over the siblings. A name that fails to read is left out and the others keep their
    // order.
    std::vector<KyStringFixed<64>> names;
    for (const XMLElement* name = element->FirstChildElement("headname"); name != nullptr;
         name = name->NextSiblingElement("headname"))
    {
        KyStringFixed<64> value;
        if (KySerialize::FromXML(name, value))
            names.push_back(value);
    }
    // The list is replaced as a whole, never added to. Without a single "headname" element the
    // previous names stay.
    if (element->FirstChildElement("headname") != nullptr)
        look.headNames = names;
}

// Reads the leap's speeds, bite values and damages. The bite armor value depends on the bite
// multiplier, so it is adjusted only after both have been read.
void ReadVampireLeap(const XMLElement* element, KyVampireLeapSettings& leap)
{
    if (element == nullptr)
        return;
    Read(element, "launchspeedhoriz", leap.launchSpeedHoriz);
    Read(element, "launchspeedvert", leap.launchSpeedVert);
    Read(element, "launchspeedgroundvert", leap.launchSpeedGroundVert);
    Read(element, "launchenemyhorizmagnitude", leap.launchEnemyHorizMagnitude);
    Read(element, "launchenemyvertmagnitude", leap.launchEnemyVertMagnitude);
    Read(element, "bitevert", leap.biteVert);
    Read(element, "bitehorzmult", leap.biteHorzMult);
    Read(element, "bitearmorhorz", leap.biteArmorHorz);
    Read(element, "juicelifeformdamage", leap.juiceLifeformDamage);
    Read(element, "strawlifeformdamage", leap.strawLifeformDamage);
    // The armor distance is kept divided by the horizontal multiplier: 30 with a multiplier of 1.5
    // is stored as 20. The check keeps a zero or negative multiplier from being used as a divisor.
    if (leap.biteHorzMult > 0.0f)
        leap.biteArmorHorz /= leap.biteHorzMult;
}

// Turns the sprint values written as percent and durations into the gain and per-time rates that
// the tuning stores.
void ReadSprint(const XMLElement* element, KyCharacterTuning& t)
{
    if (element == nullptr)
        return;
    // The raw values go into locals because they have to be judged together before any of them may
    // replace a stored one.
    float startDelay = 0.0f, movePercent = 0.0f, moveTime = 0.0f, stopDecay = 0.0f;
    Read(element, "startdelay", startDelay);
    Read(element, "movepercent", movePercent);
    Read(element, "movetime", moveTime);
    Read(element, "stopdecay", stopDecay);
    // The four numbers are taken over together or not at all: without a positive percent and a
    // positive time, even a valid "startdelay" is dropped. The time is also a divisor below, so it
    // must not be zero.
    if (movePercent > 0.0f && moveTime > 0.0f)
    {
        t.sprintStartDelay = startDelay;
        // For example, a "movepercent" of 20 becomes a gain of 0.2 and a "movetime" of 0.5 becomes
        // a build rate of 2. A "stopdecay" of 0.25 gives a decay rate of 4, and a missing or
        // non-positive one gives the fixed rate 8.
        t.sprintGain = movePercent / 100.0f;
        t.sprintBuildRate = 1.0f / moveTime;
        t.sprintDecayRate = stopDecay > 0.0f ? 1.0f / stopDecay : 8.0f;
    }
    // This flag stands outside the check above, so it is read even when the numbers were not taken
    // over.
    ReadFlag(element, "applyfinalspeed", t.sprintApplyFinalSpeed);
}

// Reads the magnitudes and angles for the normal, up and down flips, along with the launch frames
// and the gravity adjustment.
void ReadFlipEnemy(const XMLElement* element, KyCharacterTuning& t)
{
    if (element == nullptr)
        return;
    Read(element, "normalmagnitude", t.flipNormalMagnitude);
    Read(element, "upmagnitude", t.flipUpMagnitude);
    Read(element, "downmagnitude", t.flipDownMagnitude);
    // Magnitudes are held at zero or above, so -5 becomes 0. The loop goes over pointers because
    // it must change the members themselves. The angles below are not limited and may be negative.
    for (float* magnitude : {&t.flipNormalMagnitude, &t.flipUpMagnitude, &t.flipDownMagnitude})
        *magnitude = std::max(0.0f, *magnitude);
    Read(element, "normalangle", t.flipNormalAngle);
    Read(element, "upangle", t.flipUpAngle);
    Read(element, "downangle", t.flipDownAngle);
    Read(element, "launchframes", t.flipLaunchFrames);
    Read(element, "gravityadjust", t.flipGravityAdjust);
}
}  // namespace KyCharacterTuningLocal

// Gives starting values to the two members that are records with fields of their own. They stay in
// force unless Read finds the matching element and passes it to the record's FromXML.
KyCharacterTuning::KyCharacterTuning()
{
    impactTint.duration = 1.0f;
    impactTint.decay = 100;
    impactTint.mulred = impactTint.mulgreen = impactTint.mulblue = 38;
    impactTint.addred = 90;
    impactTint.addgreen = 217;
    impactTint.addblue = 100;
    // Read reaches this record through "downshoot" and its child "kickback"; both must be there
    // for these values to be replaced.
    downShootKickback.velocity = Math::KyVector2(1.0f, 8.0f);
    downShootKickback.decay = 0.5f;
    downShootKickback.hangtime = 0.5f;
    downShootKickback.chargespeedmult = 1.0f;
    downShootKickback.groundspeedmult = 1.0f;
}

// Lays the element's values over what the object already holds. A null element changes nothing,
// and calling it does not first return the members to their defaults.
void KyCharacterTuning::Read(const tinyxml2::XMLElement* e)
{
    using namespace KyCharacterTuningLocal;
    if (e == nullptr)
        return;
    // The helper needs its namespace spelled out: inside this member function a plain Read would
    // find the member of the same name, which hides the helper. ReadFlag and the other helpers
    // have no such clash.
    KyCharacterTuningLocal::Read(e, "crouchjumpspeed", crouchJumpSpeed);
    KyCharacterTuningLocal::Read(e, "diveimmunity", diveImmunity);
    KyCharacterTuningLocal::Read(e, "rollimmuneframes", rollImmuneFrames);
    KyCharacterTuningLocal::Read(e, "rollcooldown", rollCooldown);
    KyCharacterTuningLocal::Read(e, "rollexitframe", rollExitFrame);
    KyCharacterTuningLocal::Read(e, "rollreduceharmstatuseffect", rollReduceHarmStatusEffect);
    KyCharacterTuningLocal::Read(e, "rollnumstickystatustoclear", rollNumStickyStatusToClear);
    KyCharacterTuningLocal::Read(e, "jumpnumstickystatustoclear", jumpNumStickyStatusToClear);
    KyCharacterTuningLocal::Read(e, "flynumstickystatustoclear", flyNumStickyStatusToClear);
    KyCharacterTuningLocal::Read(e, "divecooldown", diveCooldown);
    KyCharacterTuningLocal::Read(e, "flipcooldown", flipCooldown);
    KyCharacterTuningLocal::Read(e, "flipaliencooldown", flipAlienCooldown);
    KyCharacterTuningLocal::Read(e, "digactivate", digActivate);
    KyCharacterTuningLocal::Read(e, "digmaxtime", digMaxTime);
    KyCharacterTuningLocal::Read(e, "digcooldown", digCooldown);
    KyCharacterTuningLocal::Read(e, "digtimedecay", digTimeDecay);
    KyCharacterTuningLocal::Read(e, "digtimeregen", digTimeRegen);
    KyCharacterTuningLocal::Read(e, "diginparticle", digInParticle);
    KyCharacterTuningLocal::Read(e, "digstepparticle", digStepParticle);
    KyCharacterTuningLocal::Read(e, "digburstparticle", digBurstParticle);
    KyCharacterTuningLocal::Read(e, "torpedoparticle", torpedoParticle);
    KyCharacterTuningLocal::Read(e, "extractbeamparticle", extractBeamParticle);
    // These two are looked up inside "glow", so "active" and "zorder" directly under the main
    // element have no effect.
    if (const XMLElement* glow = e->FirstChildElement("glow"))
    {
        ReadFlag(glow, "active", glowActive);
        KyCharacterTuningLocal::Read(glow, "zorder", glowZOrder);
    }
    KyCharacterTuningLocal::Read(e, "smoketrailgroundecay", smokeTrailGroundDecay);
    KyCharacterTuningLocal::Read(e, "tumbleminvertspeed", tumbleMinVertSpeed);
    KyCharacterTuningLocal::Read(e, "tumbledamagemin", tumbleDamageMin);
    KyCharacterTuningLocal::Read(e, "tumbledamagemax", tumbleDamageMax);
    KyCharacterTuningLocal::Read(e, "tumblejumpexit", tumbleJumpExit);
    KyCharacterTuningLocal::Read(e, "tumbleautoexit", tumbleAutoExit);
    KyCharacterTuningLocal::Read(e, "checkrideradius", checkRideRadius);
    KyCharacterTuningLocal::Read(e, "checkdismountradius", checkDismountRadius);
    KyCharacterTuningLocal::Read(e, "ridejumpdisabletime", rideJumpDisableTime);
    KyCharacterTuningLocal::Read(e, "ridedropdisabletime", rideDropDisableTime);
    KyCharacterTuningLocal::Read(e, "respawninvincible", respawnInvincible);
    KyCharacterTuningLocal::Read(e, "forcepushinvincible", forcePushInvincible);
    KyCharacterTuningLocal::Read(e, "exitrideintotumbleinvincible", exitRideIntoTumbleInvincible);
    KyCharacterTuningLocal::Read(e, "screenedgeinvincible", screenEdgeInvincible);
    KyCharacterTuningLocal::Read(e, "screenedgecooldown", screenEdgeCooldown);
    KyCharacterTuningLocal::Read(e, "tradeshowdropspeedmultiplier", tradeShowDropSpeedMultiplier);
    KyCharacterTuningLocal::Read(e, "mountspeedmultiplier", mountSpeedMultiplier);
    KyCharacterTuningLocal::Read(e, "maxjumpcount", maxJumpCount);
    KyCharacterTuningLocal::Read(e, "revengecooldown", revengeCooldown);
    if (const XMLElement* a = e->FirstChildElement("accel"))
    {
        // The order of the names is the order of the accel slots, so the two must change together.
        // If kAccelCount grows without a new name here, the last entry becomes a null pointer.
        const char* names[kAccelCount] = {"idle", "run", "roll", "jump", "fall", "flinch", "downshoot", "explodepush"};
        for (int32_t i = 0; i < kAccelCount; ++i)
            KyCharacterTuningLocal::Read(a, names[i], accel[i]);
    }
    if (const XMLElement* tint = e->FirstChildElement("impacttint"))
        impactTint.FromXML(tint);
    KyCharacterTuningLocal::Read(e, "pushtrailmagnitudehorz", pushTrailMagnitudeHorz);
    KyCharacterTuningLocal::Read(e, "pushtrailmagnitudevert", pushTrailMagnitudeVert);
    KyCharacterTuningLocal::Read(e, "landingcheckspeed", landingCheckSpeed);
    KyCharacterTuningLocal::Read(e, "deathsound", deathSound);
    // The lookup may give null; the helper then returns at once and the settings stay as they are.
    // The sprint, vampire leap and flip enemy calls below rely on the same check.
    ReadHeadLook(e->FirstChildElement("headlook"), headLook);
    KyCharacterTuningLocal::Read(e, "runanimspeedscale", runAnimSpeedScale);
    KyCharacterTuningLocal::Read(e, "heavealiensound", heaveAlienSound);
    KyCharacterTuningLocal::Read(e, "heaveenemysound", heaveEnemySound);
    KyCharacterTuningLocal::Read(e, "stationarytime", stationaryTime);
    KyCharacterTuningLocal::Read(e, "stationaryspeed", stationarySpeed);
    KyCharacterTuningLocal::Read(e, "stationarydist", stationaryDist);
    ReadSprint(e->FirstChildElement("sprint"), *this);
    ReadVampireLeap(e->FirstChildElement("vampireleap"), vampireLeap);
    ReadFlag(e, "disableride", disableRide);
    // Each of the three decay records is read on its own, so an element that names one of them
    // leaves the other two alone.
    if (const XMLElement* decay = e->FirstChildElement("pushdecay"))
    {
        if (const XMLElement* x = decay->FirstChildElement("explodepush"))
            pushDecayExplodePush.FromXML(x);
        if (const XMLElement* x = decay->FirstChildElement("downshoot"))
            pushDecayDownShoot.FromXML(x);
        if (const XMLElement* x = decay->FirstChildElement("tumble"))
            pushDecayTumble.FromXML(x);
    }
    // The text holds a percent while the member holds a fraction, so the value passes through a
    // local: 25 becomes 0.25 and 150 is cut to 1. Zero, a negative value or a failed read keeps
    // the previous fraction.
    float flipDecay = 0.0f;
    if (KySerialize::FromXMLOptional(e, "flipspeedmultdecay", flipDecay) && flipDecay > 0.0f)
        flipSpeedMultDecay = std::clamp(flipDecay / 100.0f, 0.0f, 1.0f);
    if (const XMLElement* align = e->FirstChildElement("terrainalign"))
    {
        // Unlike the flip decay above, these locals are stored without a check. Once
        // "terrainalign" exists, a missing percent therefore sets its fraction to 0. A percent of
        // 50 gives 0.5, and values outside 0 to 100 are cut to the ends.
        float angle = 0.0f, speed = 0.0f;
        KyCharacterTuningLocal::Read(align, "anglepercent", angle);
        KyCharacterTuningLocal::Read(align, "speedpercent", speed);
        terrainAlignAngle = std::clamp(angle / 100.0f, 0.0f, 1.0f);
        terrainAlignSpeed = std::clamp(speed / 100.0f, 0.0f, 1.0f);
        KyCharacterTuningLocal::Read(align, "minspeed", terrainAlignMinSpeed);
    }
    // This "downshoot" sits directly under the main element and is separate from the entries of
    // that name inside "accel" and "pushdecay".
    if (const XMLElement* downShoot = e->FirstChildElement("downshoot"))
        if (const XMLElement* kick = downShoot->FirstChildElement("kickback"))
            downShootKickback.FromXML(kick);
    if (const XMLElement* recoil = e->FirstChildElement("gunrecoil"))
    {
        KyCharacterTuningLocal::Read(recoil, "skew", gunRecoilSkew);
        KyCharacterTuningLocal::Read(recoil, "speed", gunRecoilSpeed);
    }
    ReadFlipEnemy(e->FirstChildElement("flipenemy"), *this);
}
