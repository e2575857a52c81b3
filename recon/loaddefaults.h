#pragma once

// What a completed load gives the processing panel and the calculation
// panels for images of width x height. With a vertical rotation axis a slice
// is an image row and its detector line an image column's length apart;
// with a horizontal one the other way round.
struct LoadDefaults
{
    int slice = 0;        // the middle slice
    int lastSlice = 0;    // the last slice, the end of a range
    double cor = 0;       // the middle of a detector line
    double regionEnd = 0; // the display and calculation regions are (0, 0, e, e)
};

LoadDefaults loadDefaults(int width, int height, bool rotAxIsV);
