#pragma once

#include <cstring>

#include "engine/core/KyStringFixed.h"

// Byte-wise, case-sensitive order of names held in fixed strings; transparent,
// so that ordered containers keyed by name look up plain texts without a copy.
struct KyNameLess
{
    using is_transparent = void;
    bool operator()(const KyStringFixed<64>& a, const KyStringFixed<64>& b) const
    {
        return std::strcmp(a.CStr(), b.CStr()) < 0;
    }
    bool operator()(const KyStringFixed<64>& a, const char* b) const { return std::strcmp(a.CStr(), b) < 0; }
    bool operator()(const char* a, const KyStringFixed<64>& b) const { return std::strcmp(a, b.CStr()) < 0; }
};
