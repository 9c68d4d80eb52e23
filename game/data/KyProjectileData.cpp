/*
 * Fills a KyProjectileData from the "projectile" child of a shot element. The main FromXML reads
 * plain children straight into the record, so an absent child leaves the default or earlier value.
 * Damage, alternative hit and movement go through temporary records first, and only values that
 * pass a test for being set are copied over. Shapes are read by their own FromXML, which rejects
 * unknown types before it writes anything. The constructor supplies the starting state that these
 * rules build on.
 */
#include "game/data/KyProjectileData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <tinyxml2.h>

#include "engine/physics/KyGameCollisionUtil.h"
#include "game/data/KyArmorySerializer.h"
#include "game/data/KyDesignCollisionFlags.h"
#include "game/data/KyGoreLibrary.h"
#include "game/data/KySerialize.h"
#include "game/data/KyStatusEffectSerializer.h"

using KySerialize::FindChild;
using KySerialize::ReadChild;
using KySerialize::TextOf;
using tinyxml2::XMLElement;

namespace
{
// One positive end is enough: {0, 5} counts as set, {0, 0} and {-1, -1} do not. Ranges tested this
// way can therefore not be set back to zero from the data.
bool AnyPositive(const KyFromToRange<float>& pair) { return pair.m_from > 0.0f || pair.m_to > 0.0f; }

// The values of "move" as read, applied afterwards by their own rules.
struct MoveValues
{
    KyProjectileSpeedData speedMin{0.0f};
    KyProjectileSpeedData speedMax{0.0f};
    KyFromToRange<float> rangeMin;
    KyFromToRange<float> rangeMax;
    float life = 0.0f;
    int32_t impactOnRemove = -1;  // -1 unset, 0 set false, 1 set true
    float onRemoveCalcPoint = -1.0f;
    Math::KyVector2 velFactor{-1.0f, -1.0f};
    float shooterVelLimit = 0.0f;
    float shootUpExtraSpeedY = 0.0f;
};

// Fills only the temporary values and leaves the projectile alone. With no "move" element the
// markers all stay in place.
void ParseMove(const XMLElement* move, MoveValues& values)
{
    if (move == nullptr)
        return;
    if (const XMLElement* speed = move->FirstChildElement("speed"))
    {
        // The "speed" element itself sets both ends, and "min" or "max" then refines one of them.
        // A base of 10 with only a "max" of 15 gives speedMin 10 and speedMax 15. The copy to
        // speedMax must come before the "min" child is read, or that child would change both.
        values.speedMin.FromXML(speed);
        values.speedMax = values.speedMin;
        if (const XMLElement* min = speed->FirstChildElement("min"))
            values.speedMin.FromXML(min);
        if (const XMLElement* max = speed->FirstChildElement("max"))
            values.speedMax.FromXML(max);
    }
    if (const XMLElement* range = move->FirstChildElement("range"))
    {
        // Same scheme as for speed: a range of 20 with a "max" child of 30 leaves rangeMin at 20
        // and sets rangeMax to 30.
        KySerialize::FromXML(range, values.rangeMin);
        values.rangeMax = values.rangeMin;
        ReadChild(range, "min", values.rangeMin);
        ReadChild(range, "max", values.rangeMax);
    }
    ReadChild(move, "life", values.life);
    // The element's presence is recorded apart from its value, so that an explicit false can
    // replace a true already in the projectile.
    if (const XMLElement* impactOnRemove = move->FirstChildElement("impactonremove"))
    {
        bool flag = false;
        KySerialize::FromXML(impactOnRemove, flag);
        values.impactOnRemove = flag ? 1 : 0;
    }
    ReadChild(move, "onremovecalcpoint", values.onRemoveCalcPoint);
    ReadChild(move, "velfactor", values.velFactor);
    ReadChild(move, "shootervellimit", values.shooterVelLimit);
    ReadChild(move, "shootupextraspeedy", values.shootUpExtraSpeedY);
}

// Copies the values that were given and leaves the projectile's own value for the rest.
void ApplyMove(const MoveValues& values, KyProjectileData& projectile)
{
    // Only the start pair is tested. A speed without a positive start is dropped whole, along with
    // anything else that was read into it.
    if (AnyPositive(values.speedMin.start))
        projectile.speedMin = values.speedMin;
    if (AnyPositive(values.speedMax.start))
        projectile.speedMax = values.speedMax;
    if (AnyPositive(values.rangeMin))
        projectile.rangeMin = values.rangeMin;
    if (AnyPositive(values.rangeMax))
        projectile.rangeMax = values.rangeMax;
    if (values.life > 0.0f)
        projectile.life = values.life;
    if (values.impactOnRemove >= 0)
        projectile.impactonremove = values.impactOnRemove == 1;
    if (values.onRemoveCalcPoint >= 0.0f)
        projectile.onremovecalcpoint = values.onRemoveCalcPoint;
    // Each axis is decided alone and zero is accepted: {0, -1} sets x to 0 and leaves y as it was.
    if (values.velFactor.x >= 0.0f)
        projectile.velfactor.x = values.velFactor.x;
    if (values.velFactor.y >= 0.0f)
        projectile.velfactor.y = values.velFactor.y;
    if (values.shooterVelLimit > 0.0f)
        projectile.shootervellimit = values.shooterVelLimit;
    // Assigned without a test, so a shot without this child, or without "move" at all, ends with 0
    // here whatever the projectile held before.
    projectile.shootupextraspeedy = values.shootUpExtraSpeedY;
}

// The items are direct children of the projectile element, repeated under one name, with no list
// element around them. The list is cleared first, so unlike the plain fields it ends empty when no
// item is present. Items that cannot be read are skipped, and the others keep their file order.
void ReadNameList(const XMLElement* projectile, const char* itemName, std::vector<KyStringFixed<64>>& list)
{
    list.clear();
    for (const XMLElement* item = projectile->FirstChildElement(itemName); item != nullptr;
         item = item->NextSiblingElement(itemName))
    {
        KyStringFixed<64> text;
        if (KySerialize::FromXML(item, text))
            list.push_back(text);
    }
}

// Reads one bound of an angle group. With the group absent the value is untouched, so the -1 from
// the record's initialisers remains.
void ReadUpDown(const XMLElement* group, const char* child, float& value)
{
    if (group != nullptr)
        ReadChild(group, child, value);
}

// Reads the separate damage and status effects for the categories named in "althit". The category
// has to be settled first, because everything after it depends on it.
void ReadAltHit(const XMLElement* altHit, KyProjectileData& projectile)
{
    if (altHit == nullptr)
        return;
    const char* categoryText = TextOf(altHit->FirstChildElement("category"));
    if (categoryText[0] != '\0')
    {
        const uint16_t bits = KyDesignCollisionFlags::ParseCategoryBits(categoryText);
        // A category text that yields no bits keeps the earlier category instead of erasing it.
        if (bits != 0)
            projectile.altHitCategory = bits;
    }
    // Without a category there is nothing the alternative values could apply to. On a fresh
    // projectile, an "althit" that has damage but no category is ignored entirely.
    if (projectile.altHitCategory == 0)
        return;
    KyProjectileDamageValues damage;
    KyArmorySerializer::ParseDamageData(altHit, "damage", damage);
    if (AnyPositive(damage.min))
        projectile.altDamageMin = damage.min;
    if (AnyPositive(damage.max))
        projectile.altDamageMax = damage.max;
    KySerialize::FromXML(altHit, "applystatus", projectile.altApplystatus);
}
}  // namespace

KyProjectileData::KyProjectileData()
{
    // A shape's type is 0 by default, so it is set to -1 here for all four shapes. The shape
    // reader rejects negative types, which means -1 remains only where no shape was read.
    physicalshape.type = -1;
    physicalshape.flags = static_cast<uint8_t>(physicalshape.flags & ~0x01);
    // These three get bit 0 and the physical shape does not. The shape reader never writes flags,
    // so what is set here survives loading.
    for (KyShapeData* shape : {&attackshape, &triggershape, &deflectshape})
    {
        shape->type = -1;
        shape->flags = static_cast<uint8_t>(shape->flags | 0x01);
    }
    // Taken once, at construction: a projectile built before the gore defaults are filled keeps
    // what they held at that moment. A "goretype" child can still replace it.
    goretype = KyGoreDefaults::Get().m_projectile;
}

namespace KyProjectileDataDefs
{
// Merges damage into the projectile: a value that is zero, or for the ranges and radius not
// positive, leaves the field alone.
void ParseDamage(const XMLElement* projectileElement, KyProjectileData& projectile)
{
    KyProjectileDamageValues damage;
    KyArmorySerializer::ParseDamageData(projectileElement, "damage", damage);
    if (AnyPositive(damage.min))
        projectile.damageMin = damage.min;
    if (AnyPositive(damage.max))
        projectile.damageMax = damage.max;
    if (damage.radius > 0.0f)
        projectile.damageRadius = damage.radius;
    // Tests the magnitude, so negative values count as given too; only values within a millionth
    // of zero are taken as absent.
    auto significant = [](float value) { return std::fabs(value) > 0.000001f; };
    // The data holds a percentage and the projectile a fraction: 25 becomes 0.25, 150 is capped at
    // 1 and -10 is raised to 0. The fields below are copied without scaling or limits.
    if (significant(damage.lossperhit))
        projectile.lossperhit = std::min(std::max(damage.lossperhit / 100.0f, 0.0f), 1.0f);
    if (significant(damage.critchance))
        projectile.critchance = damage.critchance;
    if (significant(damage.lifesteal))
        projectile.lifesteal = damage.lifesteal;
    if (significant(damage.replenishlife))
        projectile.replenishlife = damage.replenishlife;
    if (significant(damage.bonuspropdamage))
        projectile.bonuspropdamage = damage.bonuspropdamage;
}
}  // namespace KyProjectileDataDefs

namespace KySerialize
{
bool FromXML(const XMLElement* element, KyShapeData& shape)
{
    // Checked before any write, so a rejected shape keeps all of its earlier values.
    const int32_t type = KyDesignCollisionFlags::ParseShapeType(TextOf(FindChild(element, "type")));
    if (type < 0)
        return false;
    shape.type = type;
    // Zero means not given for these four, so an explicit 0 in the file cannot replace a non-zero
    // extent or offset.
    for (auto [name, field] : {std::pair{"extentx", &shape.extentx}, std::pair{"extenty", &shape.extenty},
                               std::pair{"offsetx", &shape.offsetx}, std::pair{"offsety", &shape.offsety}})
    {
        float value = 0.0f;
        ReadChild(element, name, value);
        if (value != 0.0f)
            *field = value;
    }
    // Category and mask are assigned in every case, even when their children are absent, whereas
    // friction, density and restitution change only when present.
    shape.category = KyDesignCollisionFlags::ParseCategoryBits(TextOf(FindChild(element, "category")));
    shape.mask = KyDesignCollisionFlags::ParseCategoryBits(TextOf(FindChild(element, "mask")));
    ReadChild(element, "friction", shape.friction);
    ReadChild(element, "density", shape.density);
    ReadChild(element, "restitution", shape.restitution);
    return true;
}

bool FromXML(const XMLElement* shotElement, KyProjectileData& p)
{
    const XMLElement* e = FindChild(shotElement, "projectile");
    if (e == nullptr)
        return false;
    // For absent children the member initialisers in the header are the effective defaults of the
    // format, so changing one there changes every shot that omits the child.
    ReadChild(e, "asset", p.asset);
    ReadChild(e, "muzzleparticle", p.muzzleparticle);
    ReadChild(e, "trailparticle", p.trailparticle);
    ReadChild(e, "impactparticle", p.impactparticle);
    ReadChild(e, "deflectparticle", p.deflectparticle);
    ReadChild(e, "deathtrigger", p.deathtrigger);
    ReadChild(e, "sharebuff", p.sharebuff);
    ReadNameList(e, "assetframe", p.assetframes);
    ReadNameList(e, "impactasset", p.impactassets);
    ReadNameList(e, "impactfloorasset", p.impactfloorassets);
    ReadNameList(e, "deflectasset", p.deflectassets);
    ReadNameList(e, "impactwalldecal", p.impactwalldecals);
    ReadNameList(e, "impactfloordecal", p.impactfloordecals);
    ReadChild(e, "impactzoffset", p.impactzoffset);
    ReadChild(e, "zoffset", p.zoffset);
    ReadChild(e, "zinfrequentstart", p.zinfrequentstart);
    ReadChild(e, "pierce", p.pierce);
    ReadChild(e, "pierceexpire", p.pierceexpire);
    ReadChild(e, "orienttovel", p.orienttovel);
    ReadChild(e, "orienttovelcontinuous", p.orienttovelcontinuous);
    ReadChild(e, "fliporientoncommand", p.fliporientoncommand);
    // Nested records parse themselves; the check skips the call when the child is absent, and the
    // record then keeps its state.
    if (const XMLElement* child = e->FirstChildElement("sound"))
        p.sound.FromXML(child);
    if (const XMLElement* child = e->FirstChildElement("explodepush"))
        p.explodepush.FromXML(child);
    if (const XMLElement* child = e->FirstChildElement("detonate"))
        p.detonate.FromXML(child);
    if (const XMLElement* child = e->FirstChildElement("trailgraphic"))
        p.trailgraphic.FromXML(child);
    ReadChild(e, "minspeedtoattackimpact", p.minspeedtoattackimpact);
    ReadChild(e, "deflectmult", p.deflectmult);
    ReadChild(e, "deflectnegation", p.deflectnegation);
    ReadChild(e, "deflecthitsenemies", p.deflecthitsenemies);
    ReadChild(e, "armordamagepercent", p.armordamagepercent);
    ReadChild(e, "skipdodgeregen", p.skipdodgeregen);
    ReadChild(e, "impactcanfliphorz", p.impactcanfliphorz);
    ReadChild(e, "hitalldamagerestricted", p.hitalldamagerestricted);
    ReadChild(e, "hittrail", p.hittrail);
    ReadChild(e, "hittrailposttime", p.hittrailposttime);
    ReadChild(e, "areadamageaffectsinactivehitshapes", p.areadamageaffectsinactivehitshapes);
    ReadChild(e, "areadamageaffectsattacker", p.areadamageaffectsattacker);
    ReadChild(e, "skipfootheightcalc", p.skipfootheightcalc);
    ReadChild(e, "allowgreateraimangle", p.allowgreateraimangle);
    ReadChild(e, "ricochetontargets", p.ricochetontargets);
    ReadChild(e, "ricochetoncamera", p.ricochetoncamera);
    ReadChild(e, "ricochetoncamerarandangle", p.ricochetoncamerarandangle);
    ReadChild(e, "unmovedbydeflection", p.unmovedbydeflection);
    ReadChild(e, "spawnonremove", p.spawnonremove);
    ReadChild(e, "impactisoccluder", p.impactisoccluder);
    ReadChild(e, "floorimpactisoccluder", p.floorimpactisoccluder);
    ReadChild(e, "deflectimpactisoccluder", p.deflectimpactisoccluder);
    // An absent or empty text must not reach the assignment, as it would overwrite the flag
    // already held.
    const char* overrideText = TextOf(e->FirstChildElement("overrideattackflag"));
    if (overrideText[0] != '\0')
        p.overrideAttackFlag = KyDesignCollisionFlags::ParseCategoryBits(overrideText);
    // Read into a temporary so that zero or a negative distance leaves the default of 1 in place.
    float groundSearch = 0.0f;
    ReadChild(e, "groundsearchdist", groundSearch);
    if (groundSearch > 0.0f)
        p.groundsearchdist = groundSearch;
    KyProjectileDataDefs::ParseDamage(e, p);
    ReadAltHit(e->FirstChildElement("althit"), p);
    MoveValues move;
    ParseMove(e->FirstChildElement("move"), move);
    ApplyMove(move, p);
    const XMLElement* attackShape = e->FirstChildElement("attackshape");
    const XMLElement* physicalShape = e->FirstChildElement("physicalshape");
    // The search word sits inside the shape element but is stored on the projectile. It is read
    // apart from the shape, so it takes effect even when the shape's type is rejected. Both shape
    // elements may be null at this point.
    const char* attackSearch = TextOf(FindChild(attackShape, "impactsearch"));
    if (attackSearch[0] != '\0')
        p.attackImpactSearch = KyGameCollisionUtil::ParseImpactSearch(attackSearch);
    const char* physicalSearch = TextOf(FindChild(physicalShape, "impactsearch"));
    if (physicalSearch[0] != '\0')
        p.physicalImpactSearch = KyGameCollisionUtil::ParseImpactSearch(physicalSearch);
    const XMLElement* shootAngle = e->FirstChildElement("shootangle");
    ReadUpDown(shootAngle, "up", p.shootAngleUp);
    ReadUpDown(shootAngle, "down", p.shootAngleDown);
    const XMLElement* aim = e->FirstChildElement("aim");
    ReadUpDown(aim, "up", p.aimUp);
    ReadUpDown(aim, "down", p.aimDown);
    const XMLElement* inaccuracy = e->FirstChildElement("inaccuracy");
    ReadUpDown(inaccuracy, "up", p.inaccuracyUp);
    ReadUpDown(inaccuracy, "down", p.inaccuracyDown);
    ReadUpDown(inaccuracy, "downground", p.inaccuracyDownGround);
    if (const XMLElement* body = e->FirstChildElement("body"))
    {
        // Starts from the current bit and rewrites that bit alone. With the default flags 0x17,
        // false gives 0x13 and true leaves 0x17.
        bool fixRotation = (p.body.flags & KyProjectileBodyData::kFixRotation) != 0;
        if (ReadChild(body, "fixrotation", fixRotation))
            p.body.flags = static_cast<uint8_t>(fixRotation ? (p.body.flags | KyProjectileBodyData::kFixRotation)
                                                            : (p.body.flags & ~KyProjectileBodyData::kFixRotation));
        ReadChild(body, "gravityscale", p.body.gravityscale);
        ReadChild(body, "angledampen", p.body.angledampen);
        ReadChild(body, "lineardampen", p.body.lineardampen);
    }
    // The result is not used: a shape with an unknown type keeps what it had, which is type -1 on
    // a fresh projectile.
    if (attackShape != nullptr)
        FromXML(attackShape, p.attackshape);
    if (physicalShape != nullptr)
        FromXML(physicalShape, p.physicalshape);
    if (const XMLElement* child = e->FirstChildElement("triggershape"))
        FromXML(child, p.triggershape);
    if (const XMLElement* child = e->FirstChildElement("deflectshape"))
        FromXML(child, p.deflectshape);
    if (const XMLElement* child = e->FirstChildElement("impacttint"))
        p.impacttint.FromXML(child);
    if (const XMLElement* child = e->FirstChildElement("triggerdata"))
        p.triggerdata.FromXML(child);
    if (const XMLElement* child = e->FirstChildElement("homing"))
        p.homing.FromXML(child);
    if (const XMLElement* child = e->FirstChildElement("orbit"))
        p.orbit.FromXML(child);
    if (const XMLElement* child = e->FirstChildElement("sinwave"))
        p.sinwave.FromXML(child);
    if (const XMLElement* child = e->FirstChildElement("rotmotion"))
        p.rotmotion.FromXML(child);
    if (const XMLElement* child = e->FirstChildElement("perpmotion"))
        p.perpmotion.FromXML(child);
    if (const XMLElement* child = e->FirstChildElement("follow"))
        p.follow.FromXML(child);
    if (const XMLElement* child = e->FirstChildElement("goretype"))
        FromXML(child, p.goretype);
    FromXML(e, "applystatus", p.applystatus);
    return true;
}
}  // namespace KySerialize
