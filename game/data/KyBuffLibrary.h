#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "game/data/KyStatusEffectTypes.h"

namespace tinyxml2
{
class XMLElement;
}
class KyEntityHandle;
class KyGameSessionIdRegistry;
class KyParticleEffect;
class KyResourceManager;

// A named bundle of effects the game puts on an entity: stat modifiers, a
// particle effect, a palette and lightning-rod behaviour, possibly limited to
// enemy categories.
struct KyBuffTemplate
{
    float enemyChance = 0.0f;
    uint32_t lightningRodWeaponIdHash = 0xFFFFFFFFu;
    KyStringFixed<64> name;
    KyStringFixed<64> alias;
    KyStringFixed<64> particleEffect;
    KyStringFixed<64> palette;
    std::vector<uint32_t> categories;
    std::vector<uint32_t> enemyBlacklist;
    std::vector<KyStatModifier> modifiers;
    KyLightningRodData lightningRod;

    // Puts the bundle on the entity (game thread; nothing for a handle that
    // resolves to no entity). A particle emitter or lightning rod the entity
    // lacks is added and marked as the buff's; with initialize set it is
    // post-initialised at once (the entity is already running).
    void ApplyBuff(const KyEntityHandle& target, bool initialize) const;
    // Takes the bundle off again, removing the components the buff added and
    // only clearing the entity's own.
    void RemoveBuff(const KyEntityHandle& target) const;
    // The same with what the entity already has; the started particle effect
    // goes to effect when given. The lightning rod's restart answer, false
    // when the entity has no rod or the buff none.
    bool ApplyBuffWithoutNewComponents(const KyEntityHandle& target, KyParticleEffect** effect = nullptr) const;
    // Undoes it; the effect given is removed and set to null.
    void RemoveBuffWithoutNewComponents(const KyEntityHandle& target, KyParticleEffect** effect = nullptr) const;
};

// Every buff in file order, each with a one-byte network id (1, 2, 3, ... in
// that order) so that every machine that reads the same file numbers them
// alike. Set once by the loader; read-only afterwards.
class KyBuffLibrary
{
public:
    static constexpr int32_t kIdCategory = 4;

    explicit KyBuffLibrary(KyGameSessionIdRegistry* registry = nullptr) : m_registry(registry) {}

    // Replaces the buffs with a copy and renumbers their network ids.
    void SetBuffs(const std::vector<KyBuffTemplate>& buffs);
    // The first buff whose name equals the text exactly, or null.
    const KyBuffTemplate* FindBuff(const char* name) const;
    // The first buff whose name hashes to the value, or null.
    const KyBuffTemplate* FindBuffByHash(uint32_t hash) const;
    const char* GetBuffNameFromNetId(uint8_t id) const;
    uint8_t GetNetIdFromBuffName(const char* name) const;
    void Clear() { m_buffs.clear(); }
    const std::vector<KyBuffTemplate>& GetBuffs() const { return m_buffs; }

private:
    KyGameSessionIdRegistry* m_registry;
    std::vector<KyBuffTemplate> m_buffs;
};

// Reads "design\global\buffs.xml" into the buff library.
namespace KyBuffLibraryReader
{
constexpr const char* kVerificationKey = "bufflibrary";

// True when the library was set from the file.
bool Load(const char* path, KyResourceManager* resources, KyBuffLibrary* library);
}

namespace KySerialize
{
// False when "name" is missing or empty.
bool FromXML(const tinyxml2::XMLElement* element, KyBuffTemplate& buff);
}
