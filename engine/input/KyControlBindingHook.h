#pragma once

#include "engine/input/KyBindingBuilder.h"

struct KyControlBindingRow;
struct KyControlBindingTable;

// Feeds a player's keyboard and mouse control table (kept with the user
// preferences) to the pads' binding builder: the builder's hook adds each
// row's keys and mouse inputs to every action the row targets.
namespace KyControlBindingHook
{
// Slot 0, then slot 1: a key, a live mouse button or a wheel direction.
void AddToBuilder(const KyControlBindingRow& row, KyBindingBuilder& builder);
// The hook function (object: the table): every row in use, in row order,
// whose targets include the builder's current action.
void AddBindingsForAction(void* table, KyBindingBuilder& builder);
// The hook for a table; the table must outlive the rebuild it is used for.
KyBindingBuilderHook MakeHook(const KyControlBindingTable* table);
}  // namespace KyControlBindingHook
