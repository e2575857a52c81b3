#include "recon/loaddefaults.h"

LoadDefaults loadDefaults(int width, int height, bool rotAxIsV)
{
    LoadDefaults d;
    const int slices = rotAxIsV ? height : width;
    const int lineLength = rotAxIsV ? width : height;
    d.lastSlice = slices - 1;
    // The two axes round differently: the vertical one from a double.
    d.slice = rotAxIsV ? int(height * 0.5) : width / 2;
    d.cor = rotAxIsV ? width * 0.5 : double(height / 2);
    d.regionEnd = lineLength - 1;
    return d;
}
