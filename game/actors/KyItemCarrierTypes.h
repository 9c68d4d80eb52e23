#pragma once

#include <cstdint>

// The kinds an enemy may carry: 0 intel, 1 the second carried kind; -1 none.
enum KyItemCarrierType : int32_t
{
    kItemCarrierNone = -1,
    kItemCarrierIntel = 0,
    kItemCarrierSecond = 1,
};

// "AddCarriedItem" to an item carrier component ("itemcarrier"): sets the
// amount of the entry of the kind in the result (a KyItemCarrierType), held
// again, or appends one. The argument is the amount (a float).
constexpr const char* kItemCarrierAddMessage = "AddCarriedItem";
