#pragma once
// The editor's trench line tool: a drag over the map shows the pieces of the line and lays them on
// the release. Main thread only.

// One frame of the tool: the press starts the drag, the line is drawn while it lasts, the release
// lays the pieces and asks for a complete view rebuild.
void PlaceTrench();
