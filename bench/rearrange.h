// The operations that rearrange a whole picture within its own memory: Add Grid, Remove
// Grid and Reset Map, each against floors measured under the same conditions.
#pragma once

// Add Grid and Remove Grid for both tile sizes, at 8192² or, with scale, at the largest
// pictures whose result fits 32767².
void BenchGrid(bool scale);

// Reset Map of a randomly permuted map, 16×16 and 8×8 tiles, at 8192² or, with scale, 32767².
void BenchRestore(bool scale);
