#pragma once

// Design values given either as one number or as a range. A value range is a
// base and a span above it (min and max in the file); a from-to range keeps
// both ends as written.
template <typename T>
struct KyValueRange
{
    T base = T(0);
    T span = T(0);

    T Min() const { return base; }
    T Max() const { return base + span; }
};

template <typename T>
struct KyFromToRange
{
    T from = T(0);
    T to = T(0);
};
