#pragma once

// The room unit records are made in. A war walks thousands of units every cycle; allocated one by
// one, the records lie scattered among paths and lists over many pages, and the walk meets a page
// missing from the address cache at many units. Here they lie side by side in large blocks,
// each starting on a cache line. A record given back is taken again by the next unit made; the
// blocks live as long as the program.

// Room for one TUnit. Throws std::bad_alloc as new does.
void* TakeUnitRecord();
// Gives back what TakeUnitRecord gave; null is ignored.
void GiveBackUnitRecord(void* record) noexcept;
