/*
 * Clips a range to 0 .. lines - 1 while keeping its slices on the step grid from `from`: the start
 * moves inward by whole steps and the end is clamped. From -5 on step 3, first becomes -5 + 2 x 3
 * = 1.
 */
#include "recon/slicerange.h"

#include <algorithm>
#include <cstdlib>

SliceRange clipSliceRange(long long from, long long to, long long step, long long lines)
{
    SliceRange r;
    r.step = step != 0 ? step : (to < from ? -1 : 1);
    const long long s = std::llabs(r.step);
    long long first = from, last = to;
    if (r.step > 0) {
        if (first < 0)
            first += (-first + s - 1) / s * s;
        last = std::min(to, lines - 1);
    } else {
        if (first > lines - 1)
            first -= (first - (lines - 1) + s - 1) / s * s;
        last = std::max(to, 0LL);
    }
    r.first = first;
    r.last = last;
    r.empty = lines <= 0 || (r.step > 0 ? first > last : first < last);
    r.clipped = first != from || last != to;
    return r;
}
