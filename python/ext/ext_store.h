// Registration of pathloom_ext's bulk building and storage functions, and NavMesh pickling.
#pragma once

void registerStore();
