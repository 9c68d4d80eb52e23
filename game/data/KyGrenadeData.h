#pragma once

#include <cstdint>
#include <vector>

#include "game/data/KyProjectileData.h"

// How a thrown grenade leaves the hand and what it is once thrown.
struct KyGrenadeData
{
    KyStringFixed<64> id;
    KyStringFixed<64> name;
    KyProjectileData projectile;
    float baseangle = 40.0f;
    float spreadup = 10.0f;
    float spreaddown = 5.0f;
    float launchoffsetx = 0.25f;
    float launchoffsety = 0.5f;
    float minspin = 2.0f;
    float maxspin = 8.0f;
    float vellimity = -1.0f;
    float rollspeed = -1.0f;
    float rollangle = 0.0f;
    float lobspeed = -1.0f;
    float lobangle = 0.0f;
    bool jetpackexplosion = false;
    int32_t maxnumactive = 0;

    KyGrenadeData() { projectile.unmovedbydeflection = true; }
};

// What a melee attack plays and does.
struct KyMeleeData
{
    KyStringFixed<64> id;
    KyStringFixed<64> name;
    KyStringFixed<64> anim;
    KyStringFixed<64> sound;
    KyStringFixed<64> deflectsound;
    KyStringFixed<64> deathtrigger;
    KyStringFixed<64> impactparticle;
    KyValueRange<float> damage;
    float critchance = 0.0f;
    uint16_t overrideAttackFlag = 0;
    // The gore library's melee default at construction.
    KyGoreFlags goretype = KyGoreFlags::kNone;
    Math::KyVector2 attackoffset;
    float attackrange = -1.0f;
    float checkrange = -1.0f;
    float lifesteal = 0.0f;
    float replenishlife = 0.0f;
    float tumbleforce = 0.0f;
    float armordamagepercent = 0.0f;
    float horizontalattackrange = -1.0f;
    bool useturbinedir = false;
    KyImpactTint impacttint;
    std::vector<KyApplyStatusEffect> applystatus;
    uint16_t altHitCategory = 0;
    KyValueRange<float> altDamage;
    std::vector<KyApplyStatusEffect> altApplystatus;

    KyMeleeData();
};

namespace KySerialize
{
// True when the grenade has an id.
bool FromXML(const tinyxml2::XMLElement* element, KyGrenadeData& grenade);
// True when the melee definition has an id.
bool FromXML(const tinyxml2::XMLElement* element, KyMeleeData& melee);
}
