// pathloom_ext.readLevel: level files (OBJ, glTF, PLY, STL) read through Assimp.
#pragma once

void registerLevel();
