/*
 * Holds an entity's design values and serves them to the free reader functions at the end. The
 * root table is shared: a clone takes the same pointer, and OwnTable makes a private copy before a
 * write when others still hold it. Values come from XML or, later, from the message that adds one
 * entry to the root. Readers go from handle to entity to component to table and never copy the
 * table on the way.
 */
#include "game/components/KyTunableVariablesComponent.h"

#include <algorithm>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/components/KyTunableUtils.h"

namespace
{
constexpr uint32_t kMsgAddTunableValue = KyHash::Compute("AddTunableValue");

// Whether the root's sorted list holds an entry of that hash.
template <class T>
bool RootHolds(const std::vector<T>& entries, uint32_t nameHash)
{
    // Only the root's own list is searched, so a name that lives in a child table does not count
    // as held.
    auto found = std::lower_bound(entries.begin(), entries.end(), nameHash,
                                  [](const T& entry, uint32_t h) { return entry.hash < h; });
    return found != entries.end() && found->hash == nameHash;
}

// Appends an entry to the root's list (which does not hold its hash).
template <class T, class Fill>
int32_t AddToRoot(std::vector<T>& entries, const KyTunableVarMessageVal& value, uint32_t nameHash, Fill fill)
{
    // Finds the slot that keeps the list sorted: with hashes 10 and 30 present, 20 goes between
    // them. Appending at the end instead would break the binary searches.
    auto found = std::lower_bound(entries.begin(), entries.end(), nameHash,
                                  [](const T& entry, uint32_t h) { return entry.hash < h; });
    T entry;
    entry.hash = nameHash;
    entry.name = value.name;
    fill(entry);
    entries.insert(found, entry);
    return 1;
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyTunableVariablesComponent, KyComponentBase::GetStaticType())

KyTunableVariablesComponent::KyTunableVariablesComponent() : KyComponentBase(0)
{
    SetActive(false);
    SetTickEnabled(false);
}

KyComponentBase* KyTunableVariablesComponent::Create() { return new (std::nothrow) KyTunableVariablesComponent(); }

KyComponentBase* KyTunableVariablesComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    // Copies the pointer and not the values, so many clones of one source cost a single table
    // until one of them is changed.
    static_cast<KyTunableVariablesComponent*>(created)->m_root =
        static_cast<const KyTunableVariablesComponent*>(source)->m_root;
    return created;
}

bool KyTunableVariablesComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    // The base result is ignored and the table reading decides. It appends to what the table
    // already holds, so a second read adds to the first.
    return KySerialize::FromXML(element, OwnTable());
}

const KyTunableVarTable& KyTunableVariablesComponent::GetTable() const
{
    // One empty table serves every component that has no values, so readers get a valid reference
    // without an allocation.
    static const KyTunableVarTable s_empty;
    return m_root != nullptr ? *m_root : s_empty;
}

KyTunableVarTable& KyTunableVariablesComponent::OwnTable()
{
    // Three cases: no table yet makes a new one, a table shared with a clone is copied, and a
    // table held by this component alone is changed in place. With three sharers, the first write
    // leaves the other two on the old table.
    if (m_root == nullptr)
        m_root = std::make_shared<KyTunableVarTable>();
    else if (m_root.use_count() > 1)
        m_root = std::make_shared<KyTunableVarTable>(*m_root);
    return *m_root;
}

int32_t KyTunableVariablesComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != kMsgAddTunableValue)
        return KyComponentBase::HandleMessage(message);
    const KyTunableVarMessageVal* value = message.Argument().Cast<KyTunableVarMessageVal>();
    // A message without the expected value type adds nothing and answers 0, as a name already held
    // does.
    if (value == nullptr)
        return 0;
    return HandleAddTunableValueMessage(*value);
}

int32_t KyTunableVariablesComponent::HandleAddTunableValueMessage(const KyTunableVarMessageVal& value)
{
    const uint32_t nameHash = KyHash::Compute(value.name.CStr());
    // The sorted insert keeps the list ordered as a fresh sort would; a
    // name the root holds leaves the (perhaps shared) table as it is.
    const KyTunableVarTable& table = GetTable();
    // The kind flags are tested in the order bool, string, scalar, and the first one set wins.
    // Each kind has its own list, so a scalar and a bool may share a name. A name found just in a
    // child table is still added, and the root entry then hides the child's in lookups. OwnTable
    // is called after the check has passed, so a refused value never causes a copy.
    if (value.flags & KyTunableVarMessageVal::kFlagBool)
        return RootHolds(table.bools, nameHash)
                   ? 0
                   : AddToRoot(OwnTable().bools, value, nameHash, [&](KyTunableVarBool& e) {
                         // Two flags work together: one says that the value is a bool, the other
                         // holds the bool itself.
                         e.value = (value.flags & KyTunableVarMessageVal::kFlagBoolValue) ? 1 : 0;
                     });
    if (value.flags & KyTunableVarMessageVal::kFlagString)
        return RootHolds(table.strings, nameHash)
                   ? 0
                   : AddToRoot(OwnTable().strings, value, nameHash,
                               [&](KyTunableVarString& e) { e.value = value.stringValue; });
    if (value.flags & KyTunableVarMessageVal::kFlagScalar)
        return RootHolds(table.scalars, nameHash)
                   ? 0
                   : AddToRoot(OwnTable().scalars, value, nameHash,
                               [&](KyTunableVarScalar& e) { e.value = value.scalarValue; });
    // Reached when none of the three kind flags is set; ranges and tables can come from XML but
    // not from this message.
    KyLog(kLogWarning, g_logChannelDefault, "KyTunableVariablesComponent::HandleAddTunableValueMessage",
          "Trying to dynamically add tunable var for unsupported type");
    return 0;
}

void KyTunableVariablesComponent::PostInitialize()
{
    // The subscription is made under the entity's handle and undone under the same handle in
    // RemoveEntity, so the two calls must stay paired.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(GetEntityHandle(), kMsgAddTunableValue);
}

void KyTunableVariablesComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(GetEntityHandle(), kMsgAddTunableValue);
}

// The readers.

KyTunableVariablesComponent* KyTunableUtils::FindComponent(const KyEntityHandle& entity)
{
    KyEntity* resolved = entity.Get();
    return resolved != nullptr ? resolved->GetComponent<KyTunableVariablesComponent>() : nullptr;
}

namespace
{
const KyTunableVarTable* TableOf(const KyEntityHandle& entity)
{
    // The pointer refers to a table that a later write may replace, so the readers use it at once
    // and do not keep it.
    const KyTunableVariablesComponent* component = KyTunableUtils::FindComponent(entity);
    return component != nullptr ? &component->GetTable() : nullptr;
}
}  // namespace

bool KyTunableUtils::GetScalar(const KyEntityHandle& entity, uint32_t nameHash, float defaultValue, float& out)
{
    // The default goes in first, and since a missed search leaves out alone, it survives every way
    // of failing.
    out = defaultValue;
    const KyTunableVarTable* table = TableOf(entity);
    return table != nullptr && table->FindScalar(nameHash, out);
}

bool KyTunableUtils::GetVector(const KyEntityHandle& entity, uint32_t nameHash, std::pair<float, float> defaultValue,
                               std::pair<float, float>& out)
{
    out = defaultValue;
    const KyTunableVarTable* table = TableOf(entity);
    // The range is read into a local because out has another type; out keeps the default until the
    // value is known to exist.
    KyRandomRange range;
    if (table == nullptr || !table->FindRange(nameHash, range))
        return false;
    out = {range.m_base, range.m_spread};
    return true;
}

bool KyTunableUtils::GetString(const KyEntityHandle& entity, uint32_t nameHash, KyStringFixed<64> defaultValue,
                               KyStringFixed<64>& out)
{
    out = defaultValue;
    const KyTunableVarTable* table = TableOf(entity);
    return table != nullptr && table->FindString(nameHash, out);
}

bool KyTunableUtils::GetBool(const KyEntityHandle& entity, uint32_t nameHash, bool defaultValue, bool& out)
{
    out = defaultValue;
    const KyTunableVarTable* table = TableOf(entity);
    return table != nullptr && table->FindBool(nameHash, out);
}

bool KyTunableUtils::GetTables(const KyEntityHandle& entity, uint32_t nameHash, std::vector<KyTunableVarTable>& out)
{
    // The search appends, so the list is emptied here, even when the entity turns out to have no
    // table.
    out.clear();
    const KyTunableVarTable* table = TableOf(entity);
    return table != nullptr && table->FindTables(nameHash, out);
}

bool KyTunableUtils::GetTableScalar(const KyTunableVarTable& table, uint32_t nameHash, float& out)
{
    // No default is written here, so the caller must set out beforehand. The hash is still that of
    // the full path from the root, even when the search starts at a child table.
    return table.FindScalar(nameHash, out);
}

bool KyTunableUtils::GetTableString(const KyTunableVarTable& table, uint32_t nameHash, KyStringFixed<64>& out)
{
    return table.FindString(nameHash, out);
}

bool KyTunableUtils::GetTableBool(const KyTunableVarTable& table, uint32_t nameHash, bool& out)
{
    return table.FindBool(nameHash, out);
}

bool KyTunableUtils::GetTableStrings(const KyTunableVarTable& table, uint32_t nameHash,
                                     std::vector<KyStringFixed<64>>& out)
{
    // Unlike GetTables, this does not empty out first, so calls with several names gather their
    // strings in one list.
    return table.FindStrings(nameHash, out);
}
