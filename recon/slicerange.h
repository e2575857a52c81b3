#pragma once

// The slices of a range that lie on the images: from `from` towards `to` on
// steps of `step` (its sign is the direction; 0 counts as 1 towards `to`),
// kept on the same steps from `from`, within 0 .. lines - 1. The run's
// engines and the cluster's split of a range both take their slices from
// here.
struct SliceRange
{
    long long first = 0;
    long long last = 0;
    long long step = 1;
    // No slice of the range lies on the images.
    bool empty = true;
    // first and last are not `from` and `to`.
    bool clipped = false;
};
SliceRange clipSliceRange(long long from, long long to, long long step, long long lines);
