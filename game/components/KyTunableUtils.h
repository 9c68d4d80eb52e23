#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/KyStringFixed.h"

class KyEntityHandle;
class KyTunableVarTable;
class KyTunableVariablesComponent;

// Readers of an entity's named design values (its "tunablevars" component).
// Each writes the default to out first; true when the value was found. An
// unresolved handle or an entity without the component gives false.
namespace KyTunableUtils
{
KyTunableVariablesComponent* FindComponent(const KyEntityHandle& entity);

bool GetScalar(const KyEntityHandle& entity, uint32_t nameHash, float defaultValue, float& out);
// A range value as (base, spread).
bool GetVector(const KyEntityHandle& entity, uint32_t nameHash, std::pair<float, float> defaultValue,
               std::pair<float, float>& out);
bool GetString(const KyEntityHandle& entity, uint32_t nameHash, KyStringFixed<64> defaultValue,
               KyStringFixed<64>& out);
bool GetBool(const KyEntityHandle& entity, uint32_t nameHash, bool defaultValue, bool& out);
// Empties out, then appends deep copies of every child table of the name.
bool GetTables(const KyEntityHandle& entity, uint32_t nameHash, std::vector<KyTunableVarTable>& out);

// Searches of a given table and its subtree; out unchanged on a miss.
bool GetTableScalar(const KyTunableVarTable& table, uint32_t nameHash, float& out);
bool GetTableString(const KyTunableVarTable& table, uint32_t nameHash, KyStringFixed<64>& out);
bool GetTableBool(const KyTunableVarTable& table, uint32_t nameHash, bool& out);
// Appends every string value of the name.
bool GetTableStrings(const KyTunableVarTable& table, uint32_t nameHash, std::vector<KyStringFixed<64>>& out);
}  // namespace KyTunableUtils
