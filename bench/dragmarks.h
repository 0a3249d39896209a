// Painting the view with a drag's marks against painting it without them.
#pragma once

// Prints the table row "paint the view with the drag marks" and a note with the spread.
void BenchDragMarks();
