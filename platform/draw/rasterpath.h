// Which vector path the raster ops and the text's blending take, for the tests that check
// one path against the other.
#pragma once

// Whether the raster ops and text use AVX2: where the CPU has it, unless a test switched it
// off to check the other path against it. RasterUseAvx2 returns whether they now do.
bool RasterAvx2();
bool RasterUseAvx2(bool use);
