/*
 * Fills grenade and melee definitions from XML elements. Each reader refuses an element without an
 * id and otherwise writes over a record that already holds its defaults, so the order of
 * construction and reading matters. A melee record copies its gore default when it is built, which
 * means the gore file has to be read before that. Results of the nested readers are not checked:
 * past the id, nothing makes a definition fail.
 */
#include "game/data/KyGrenadeData.h"

#include <tinyxml2.h>

#include "game/data/KyDesignCollisionFlags.h"
#include "game/data/KyGoreLibrary.h"
#include "game/data/KySerialize.h"
#include "game/data/KyStatusEffectSerializer.h"

using KySerialize::FindChild;
using KySerialize::ReadChild;
using KySerialize::TextOf;
using tinyxml2::XMLElement;

// Copies the value at construction; a later change to the defaults does not reach records that
// already exist. This initializer takes the place of the kNone given in the class.
KyMeleeData::KyMeleeData() : goretype(KyGoreDefaults::Get().m_meleeAttack) {}

namespace KySerialize
{
bool FromXML(const XMLElement* element, KyGrenadeData& grenade)
{
    if (element == nullptr || !FromXML(element, "id", grenade.id))
        return false;
    ReadChild(element, "name", grenade.name);
    // The projectile's fields are read from the grenade element itself, not from a child of its
    // own.
    FromXML(element, grenade.projectile);
    // These take only values of 0 or more; a negative text keeps the default.
    for (auto [name, field] : {std::pair{"baseangle", &grenade.baseangle}, std::pair{"spreadup", &grenade.spreadup},
                               std::pair{"spreaddown", &grenade.spreaddown}, std::pair{"vellimity", &grenade.vellimity},
                               std::pair{"rollspeed", &grenade.rollspeed}, std::pair{"lobspeed", &grenade.lobspeed}})
    {
        // Starts at -1 so that a missing child fails the test below just as a negative text does.
        // A 0 passes: a spreadup of 0 replaces the default 10.
        float value = -1.0f;
        ReadChild(element, name, value);
        if (value >= 0.0f)
            *field = value;
    }
    ReadChild(element, "launchoffsetx", grenade.launchoffsetx);
    ReadChild(element, "launchoffsety", grenade.launchoffsety);
    ReadChild(element, "minspin", grenade.minspin);
    ReadChild(element, "maxspin", grenade.maxspin);
    ReadChild(element, "rollangle", grenade.rollangle);
    ReadChild(element, "lobangle", grenade.lobangle);
    ReadChild(element, "jetpackexplosion", grenade.jetpackexplosion);
    ReadChild(element, "maxnumactive", grenade.maxnumactive);
    return true;
}

bool FromXML(const XMLElement* element, KyMeleeData& melee)
{
    if (element == nullptr || !FromXML(element, "id", melee.id))
        return false;
    ReadChild(element, "name", melee.name);
    ReadChild(element, "anim", melee.anim);
    ReadChild(element, "sound", melee.sound);
    ReadChild(element, "deflectsound", melee.deflectsound);
    ReadChild(element, "deathtrigger", melee.deathtrigger);
    ReadChild(element, "impactparticle", melee.impactparticle);
    ReadChild(element, "damage", melee.damage);
    ReadChild(element, "critchance", melee.critchance);
    const char* overrideText = TextOf(FindChild(element, "overrideattackflag"));
    // Whatever the parser returns is stored, even 0, unlike the alternate hit category below.
    if (overrideText[0] != '\0')
        melee.overrideAttackFlag = KyDesignCollisionFlags::ParseCategoryBits(overrideText);
    ReadChild(element, "attackoffset", melee.attackoffset);
    ReadChild(element, "attackrange", melee.attackrange);
    ReadChild(element, "checkrange", melee.checkrange);
    ReadChild(element, "lifesteal", melee.lifesteal);
    ReadChild(element, "replenishlife", melee.replenishlife);
    ReadChild(element, "tumbleforce", melee.tumbleforce);
    ReadChild(element, "armordamagepercent", melee.armordamagepercent);
    ReadChild(element, "horizontalattackrange", melee.horizontalattackrange);
    ReadChild(element, "useturbinedir", melee.useturbinedir);
    if (const XMLElement* tint = FindChild(element, "impacttint"))
        melee.impacttint.FromXML(tint);
    // Replaces the default copied by the constructor only if the element names flags; an empty
    // goretype leaves that default in force.
    if (const XMLElement* gore = FindChild(element, "goretype"))
        FromXML(gore, melee.goretype);
    FromXML(element, "applystatus", melee.applystatus);
    if (const XMLElement* altHit = FindChild(element, "althit"))
    {
        const char* categoryText = TextOf(altHit->FirstChildElement("category"));
        if (categoryText[0] != '\0')
        {
            const uint16_t bits = KyDesignCollisionFlags::ParseCategoryBits(categoryText);
            // A text that yields no bits must not overwrite the category already in the record.
            if (bits != 0)
                melee.altHitCategory = bits;
        }
        // The alternate hit counts only with a category. Without one, and with the record's
        // initial 0, the damage and statuses inside "althit" are ignored.
        if (melee.altHitCategory != 0)
        {
            ReadChild(altHit, "damage", melee.altDamage);
            FromXML(altHit, "applystatus", melee.altApplystatus);
        }
    }
    return true;
}
}  // namespace KySerialize
