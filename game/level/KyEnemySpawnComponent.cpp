/*
 * Holds two components that work by answering entity messages: a spawn point and the director of
 * the level's game mode. A spawn point is filled from XML, a clone or SetProperty, subscribes in
 * PostInitialize to the one search message of its category, and adds itself to the result of each
 * search that arrives. The director keeps the current and previous mode, changes them on request
 * or through level modifiers, and holds its announcements back until LevelStart. Both drop their
 * subscriptions in RemoveEntity before the base class does its part.
 */
#include "game/level/KyEnemySpawnComponent.h"

#include <tinyxml2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KySpawnMessage.h"
#include "game/actors/KyCharacterManager.h"
#include "game/level/KyLevelUtils.h"
#include "game/level/KyPlayerSpawnMessage.h"
#include "game/data/KyLevelModifierDataManager.h"

namespace
{
constexpr uint32_t kMsgFindEnemySpawns = KyHash::Compute("FindEnemySpawns");
constexpr uint32_t kMsgFindPowerupSpawns = KyHash::Compute("FindPowerupSpawns");
constexpr uint32_t kMsgFindPlayerSpawns = KyHash::Compute("FindPlayerSpawns");
constexpr uint32_t kMsgGetProperty = KyHash::Compute("GetProperty");
constexpr uint32_t kMsgSetProperty = KyHash::Compute("SetProperty");
constexpr uint32_t kPropSpawnX = KyHash::Compute("spawnx");
constexpr uint32_t kPropSpawnY = KyHash::Compute("spawny");
constexpr uint32_t kPropEntryAnimation = KyHash::Compute("spawnentryanimation");
constexpr uint32_t kPropCategory = KyHash::Compute("category");
constexpr uint32_t kPropWeight = KyHash::Compute("weight");
constexpr uint32_t kPropZOffset = KyHash::Compute("zoffset");
constexpr uint32_t kPropEnemyType = KyHash::Compute("enemytype");

constexpr uint32_t kMsgLevelStart = KyHash::Compute("LevelStart");
constexpr uint32_t kMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kMsgRequestChangeGameMode = KyHash::Compute("RequestChangeGameMode");
constexpr uint32_t kMsgGetCurrentGameMode = KyHash::Compute("GetCurrentGameMode");
constexpr uint32_t kMsgGetGameModesTotal = KyHash::Compute("GetGameModesTotal");
constexpr uint32_t kMsgApplyLevelModifier = KyHash::Compute("ApplyLevelModifier");
constexpr uint32_t kMsgGameModeChanged = KyHash::Compute("GameModeChanged");
constexpr uint32_t kModifierDisableIntel = KyHash::Compute("disableintel");
constexpr uint32_t kModifierSetLevelType = KyHash::Compute("setleveltype");
// PostInitialize and RemoveEntity both walk this table, so the ids subscribed and the ids dropped
// stay the same set. An id added here also needs a branch in HandleMessage, or it falls through to
// the base class.
constexpr uint32_t kDirectorMessages[] = {kMsgLevelStart,         kMsgPostTick,          kMsgRequestChangeGameMode,
                                          kMsgGetCurrentGameMode, kMsgGetGameModesTotal, kMsgApplyLevelModifier};

// Indexed by the Category enum, so the order must match it: kCategoryExtract is 2 and finds
// "extract". The loop in StringToCategory and the range checks elsewhere use a literal 4 that has
// to grow with this table.
const char* const kCategoryNames[] = {"enemy", "powerupkid", "extract", "player"};

}  // namespace

// --- Enemy spawn point ---------------------------------------------------

KY_DEFINE_TYPE_RECORD(KyEnemySpawnComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyEnemySpawnComponent::Create() { return new (std::nothrow) KyEnemySpawnComponent(); }

KyComponentBase* KyEnemySpawnComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KyEnemySpawnComponent*>(created);
    const auto* from = static_cast<const KyEnemySpawnComponent*>(source);
    // Fields are copied one by one on top of the base clone, so a new setting has to be added here
    // or clones fall back to its default.
    copy->m_x = from->m_x;
    copy->m_y = from->m_y;
    copy->m_entryAnimation = from->m_entryAnimation;
    copy->m_category = from->m_category;
    copy->m_weight = from->m_weight;
    copy->m_zOffset = from->m_zOffset;
    copy->m_enemyType = from->m_enemyType;
    return copy;
}

namespace
{
// Counts over the whole process and is not reset here; being atomic, it can be raised from several
// threads at once.
std::atomic<uint32_t> g_unknownEntryModes{0};
}  // namespace

uint32_t KyEnemySpawnComponent::GetUnknownEntryModeCount() { return g_unknownEntryModes.load(); }

// Looks for the name by asking the character manager for the name of each value up to and
// including kEntryExtracted, so names are kept in one place. Null is treated as an empty string,
// which also keeps strcmp and the log call from receiving a null pointer.
uint32_t KyEnemySpawnComponent::StringToEntryAnimation(const char* name)
{
    const char* text = name != nullptr ? name : "";
    for (uint32_t i = 0; i <= KyCharacterManager::kEntryExtracted; ++i)
        if (std::strcmp(text, KyCharacterManager::EntryAnimationName(i)) == 0)
            return i;
    g_unknownEntryModes.fetch_add(1);
    KyLog(kLogWarning, g_logChannelDefault, "KyEnemySpawnComponent::StringToEntryAnimation",
          "Unknown spawn entry mode %s", text);
    return KyCharacterManager::kEntryNone;
}

// The output is written only on a match, so callers can pass m_category directly and keep its old
// value when the name is null or unknown.
bool KyEnemySpawnComponent::StringToCategory(const char* name, int32_t& category)
{
    for (int32_t i = 0; name != nullptr && i < 4; ++i)
        if (std::strcmp(name, kCategoryNames[i]) == 0)
        {
            category = i;
            return true;
        }
    return false;
}

bool KyEnemySpawnComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    // The z offset goes back to its default before parsing, while the weight, category and enemy
    // type keep their present values when their elements are absent.
    m_zOffset = kDefaultZOffset;
    if (const tinyxml2::XMLElement* position = element->FirstChildElement("position"))
    {
        const tinyxml2::XMLElement* x = position->FirstChildElement("x");
        const tinyxml2::XMLElement* y = position->FirstChildElement("y");
        // One coordinate is enough to replace both, and the absent one becomes 0: a position
        // holding only x = 12 gives (12, 0). With neither child the old position stays.
        if (x != nullptr || y != nullptr)
        {
            float fx = 0.0f, fy = 0.0f;
            if (x != nullptr && x->GetText() != nullptr)
                std::sscanf(x->GetText(), "%g", &fx);
            if (y != nullptr && y->GetText() != nullptr)
                std::sscanf(y->GetText(), "%g", &fy);
            m_x = fx;
            m_y = fy;
        }
    }
    const tinyxml2::XMLElement* entry = element->FirstChildElement("entryanimation");
    // An absent element is looked up as an empty name, so it too logs a warning, raises the
    // unknown count and yields kEntryNone.
    m_entryAnimation = StringToEntryAnimation(entry != nullptr && entry->GetText() != nullptr ? entry->GetText() : "");
    if (const tinyxml2::XMLElement* category = element->FirstChildElement("category"))
        StringToCategory(category->GetText(), m_category);
    // If the text does not start with a number, sscanf stores nothing and the old weight remains;
    // the z offset below behaves the same way.
    if (const tinyxml2::XMLElement* weight = element->FirstChildElement("weight"); weight && weight->GetText())
        std::sscanf(weight->GetText(), "%u", &m_weight);
    if (const tinyxml2::XMLElement* z = element->FirstChildElement("zoffset"); z && z->GetText())
        std::sscanf(z->GetText(), "%d", &m_zOffset);
    if (const tinyxml2::XMLElement* type = element->FirstChildElement("enemytype"))
        m_enemyType = type->GetText() != nullptr ? type->GetText() : "";
    return true;
}

bool KyEnemySpawnComponent::WriteXml(tinyxml2::XMLElement* element)
{
    tinyxml2::XMLElement* own = element->InsertNewChildElement(kTypeName);
    if (own == nullptr)
        return false;
    KyComponentBase::WriteXml(own);
    char text[64];
    tinyxml2::XMLElement* position = own->InsertNewChildElement("position");
    if (position == nullptr)
        return false;
    // %g keeps six significant digits, so 1234.567 is written as 1234.57.
    std::snprintf(text, sizeof(text), "%g", double(m_x));
    bool ok = KySerialize::ToXML(text, position, "x");
    std::snprintf(text, sizeof(text), "%g", double(m_y));
    ok = ok && KySerialize::ToXML(text, position, "y");
    // A position with only one coordinate would read back with the other as 0, so the whole
    // element is removed when either write fails.
    if (!ok)
    {
        own->DeleteChild(position);
        return false;
    }
    // SetCategory accepts any integer, so the index is checked first; a value outside 0 to 3 is
    // written as "enemy".
    if (!KySerialize::ToXML(KyCharacterManager::EntryAnimationName(m_entryAnimation), own, "entryanimation") ||
        !KySerialize::ToXML(kCategoryNames[m_category >= 0 && m_category < 4 ? m_category : 0], own, "category"))
        return false;
    // Zero is left out because it is the default weight, and a freshly created component reads
    // back as 0 without the element.
    if (m_weight != 0)
    {
        std::snprintf(text, sizeof(text), "%u", m_weight);
        if (!KySerialize::ToXML(text, own, "weight"))
            return false;
    }
    std::snprintf(text, sizeof(text), "%d", m_zOffset);
    return KySerialize::ToXML(text, own, "zoffset") && KySerialize::ToXML(m_enemyType.CStr(), own, "enemytype");
}

// The point handed over is the local offset (m_x, m_y) taken through the owner's transform, so it
// follows the owner when that moves. The power-up and player answers in HandleMessage use the
// owner's own world position instead.
int32_t KyEnemySpawnComponent::AnswerFindEnemySpawns(KyEntityMessage& message)
{
    KyEntity* owner = GetEntity();
    if (owner == nullptr)
        return kMsgResultNotHandled;
    const Math::KyVector3 world = owner->LocalToWorld(Math::KyVector3(m_x, m_y, 0.0f));
    KyFindEnemySpawnsMessage::AddEnemySpawn(message, Math::KyVector2(world.x, world.y), int32_t(m_entryAnimation),
                                            owner->GetDepth(), m_enemyType.CStr());
    return kMsgResultHandled;
}

int32_t KyEnemySpawnComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kMsgFindEnemySpawns)
        return AnswerFindEnemySpawns(message);
    if (id == kMsgFindPowerupSpawns || id == kMsgFindPlayerSpawns)
    {
        KyEntity* owner = GetEntity();
        // The category is checked again because it can change after the subscription was made. A
        // point of another category adds nothing but still reports the message as handled.
        const bool mine = m_category == (id == kMsgFindPowerupSpawns ? kCategoryPowerupKid : kCategoryPlayer);
        if (owner != nullptr && mine)
        {
            const Math::KyVector3& world = owner->GetWorldPosition();
            const float position[2] = {world.x, world.y};
            if (id == kMsgFindPowerupSpawns)
                KyPowerupSpawnMessage::AddPowerupSpawn(message, Math::KyVector2(world.x, world.y), m_weight + 1);
            else
                KyPlayerSpawnMessage::AddSpawn(m_weight + 1, position, int32_t(m_entryAnimation), message);
        }
        return kMsgResultHandled;
    }
    if (id == kMsgGetProperty)
    {
        // The result slot carries the caller's buffer into the call, and the text is written
        // through that pointer; without a buffer the message counts as not handled.
        auto* out = message.GetResult<KyStringFixed<64>*>();
        return out != nullptr && GetProperty(message.GetArgument<uint32_t>(), *out) ? kMsgResultHandled
                                                                                      : kMsgResultNotHandled;
    }
    if (id == kMsgSetProperty)
    {
        // Here the result slot carries the new text as input. The message is reported as handled
        // whether or not the property was known.
        SetProperty(message.GetArgument<uint32_t>(), message.GetResult<const char*>());
        // The owning entity is told after the value has changed, so whatever redraws the spawn
        // clips can read the new one.
        if (m_owner.IsValid())
        {
            KyEntityMessage update{KyHash("KyChunkEditor.UpdateSpawnClips")};
            SendMsgToEntity(update);
        }
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// Returns false only for null text or an unknown property. An unknown category name keeps the old
// category, and text that is not a number sets a numeric property to 0, unlike the weight and z
// offset in ReadXml, which keep their value.
bool KyEnemySpawnComponent::SetProperty(uint32_t name, const char* text)
{
    if (text == nullptr)
        return false;
    if (name == kPropSpawnX)
        m_x = std::strtof(text, nullptr);
    else if (name == kPropSpawnY)
        m_y = std::strtof(text, nullptr);
    else if (name == kPropEntryAnimation)
        m_entryAnimation = StringToEntryAnimation(text);
    else if (name == kPropCategory)
        StringToCategory(text, m_category);
    else if (name == kPropWeight)
        m_weight = uint32_t(std::strtoul(text, nullptr, 10));
    else if (name == kPropZOffset)
        m_zOffset = int32_t(std::strtol(text, nullptr, 10));
    else if (name == kPropEnemyType)
        m_enemyType = text;
    else
        return false;
    return true;
}

// Coordinates use %f here, so 2.5 comes out as "2.500000", whereas WriteXml gives "2.5". The
// buffer is untouched when the property is unknown.
bool KyEnemySpawnComponent::GetProperty(uint32_t name, KyStringFixed<64>& out) const
{
    if (name == kPropSpawnX)
        out.Format("%f", double(m_x));
    else if (name == kPropSpawnY)
        out.Format("%f", double(m_y));
    else if (name == kPropEntryAnimation)
        out = KyCharacterManager::EntryAnimationName(m_entryAnimation);
    else if (name == kPropCategory)
        out = kCategoryNames[m_category >= 0 && m_category < 4 ? m_category : 0];
    else if (name == kPropWeight)
        out.Format("%u", m_weight);
    else if (name == kPropZOffset)
        out.Format("%d", m_zOffset);
    else if (name == kPropEnemyType)
        out = m_enemyType;
    else
        return false;
    return true;
}

// The category picks the subscription once, so it must be set before this call. A kCategoryExtract
// point subscribes to none of the three searches.
void KyEnemySpawnComponent::PostInitialize()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    if (m_category == kCategoryEnemy)
        entities->SubscribeToMsg(GetEntityHandle(), kMsgFindEnemySpawns);
    else if (m_category == kCategoryPowerupKid)
        entities->SubscribeToMsg(GetEntityHandle(), kMsgFindPowerupSpawns);
    else if (m_category == kCategoryPlayer)
        entities->SubscribeToMsg(GetEntityHandle(), kMsgFindPlayerSpawns);
}

void KyEnemySpawnComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (uint32_t id : {kMsgFindEnemySpawns, kMsgFindPowerupSpawns, kMsgFindPlayerSpawns})
            entities->UnSubscribeToMsg(GetEntityHandle(), id);
    KyComponentBase::RemoveEntity();
}

// --- Game-mode director --------------------------------------------------

KY_DEFINE_TYPE_RECORD(KyGameModeDirectorComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyGameModeDirectorComponent::Create() { return new (std::nothrow) KyGameModeDirectorComponent(); }

// No mode state is copied here; the current mode, previous mode and disable count belong to a
// running level.
KyComponentBase* KyGameModeDirectorComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

// The new mode travels as the argument and the one it replaced in the result slot, so a receiver
// can see both sides of the change.
void KyGameModeDirectorComponent::Announce()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    KyEntityMessage message(kMsgGameModeChanged);
    message.SetArgument(m_current);
    message.SetResult(m_previous);
    entities->SendMsgToSubscribers(message);
}

void KyGameModeDirectorComponent::RequestChangeGameMode(uint32_t mode)
{
    // Asking for the present mode does nothing, which keeps m_previous from becoming equal to
    // m_current. Mode 1 is refused while at least one disableintel modifier is in force.
    if (mode == m_current || (mode == 1 && m_intelDisableCount > 0))
        return;
    m_previous = m_current;
    m_current = mode;
    // Before LevelStart the change is only stored; the announcement made at LevelStart then
    // reports it.
    if (m_levelStarted)
        Announce();
}

int32_t KyGameModeDirectorComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kMsgLevelStart)
    {
        // This announcement goes out even if no change was requested; with the default values it
        // reports mode 1 with 0 as the previous one.
        m_levelStarted = true;
        Announce();
        return kMsgResultHandled;
    }
    if (id == kMsgPostTick)
        return kMsgResultHandled;
    if (id == kMsgRequestChangeGameMode)
    {
        RequestChangeGameMode(message.GetArgument<uint32_t>());
        return kMsgResultHandled;
    }
    if (id == kMsgGetCurrentGameMode || id == kMsgGetGameModesTotal)
    {
        message.SetResult<uint32_t>(id == kMsgGetCurrentGameMode ? m_current : kGameModesTotal);
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultHandled;
    }
    if (id == kMsgApplyLevelModifier)
    {
        // The result slot is an input here: true when the modifier is being applied, false when it
        // is being taken away.
        const KyLevelModifier* modifier = message.GetArgument<const KyLevelModifier*>();
        const bool applied = message.GetResult<bool>();
        if (modifier == nullptr)
            return kMsgResultNotHandled;
        if (modifier->statId == kModifierDisableIntel)
        {
            // Modifiers stack: two applied and one removed leave a count of 1, so mode 1 stays
            // blocked until the second is removed too. Removing the last one lifts the block but
            // does not switch the mode back.
            m_intelDisableCount += applied ? 1 : -1;
            if (m_intelDisableCount > 0 && KyLevelUtils::GetLevelType() != 1 && m_current == 1)
            {
                m_previous = 1;
                m_current = 2;
            }
            return kMsgResultHandled;
        }
        if (modifier->statId == kModifierSetLevelType)
        {
            // Without this check a modifier arriving in mode 2 would overwrite m_previous with 2
            // and lose the mode that came before.
            if (m_current != 2)
            {
                m_previous = m_current;
                m_current = 2;
            }
            return kMsgResultHandled;
        }
        return kMsgResultNotHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

void KyGameModeDirectorComponent::PostInitialize()
{
    // Only the start flag and the disable count are reset; the current and previous modes keep
    // their values.
    m_levelStarted = false;
    m_intelDisableCount = 0;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (uint32_t id : kDirectorMessages)
            entities->SubscribeToMsg(GetEntityHandle(), id);
}

void KyGameModeDirectorComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (uint32_t id : kDirectorMessages)
            entities->UnSubscribeToMsg(GetEntityHandle(), id);
    KyComponentBase::RemoveEntity();
}
