// Registration of pathloom_ext's cell areas and flags: setCellAreas, cellAreas, setCellFlags and
// cellFlags.
#pragma once

void registerCellTags();
