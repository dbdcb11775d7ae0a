// Registration of pathloom_ext.NavCrowd.
#pragma once

void registerCrowd();
