// Block moves, the view's overlays and the tiles' hashes, each against its floor.
#pragma once

// Block moves at 8192² (the largest blocks) or, with scale, 1024 × 1024 tiles at 32767².
void BenchBlockMoves(bool scale);

// Painting the view with every overlay on against painting it without: 8192² at zoom 1,
// or with scale 32767² at zoom 10.
void BenchOverlays(bool scale);

// The hashes of every 8 × 8 tile of a 32767² sheet against one read of the picture.
void BenchTileHashes();
