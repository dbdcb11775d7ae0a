// pathloom_ext.bake and bakeReport: walkable meshes baked from level geometry.
#pragma once

void registerBake();
