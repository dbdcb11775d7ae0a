// Registration of pathloom_ext's mesh report and triangle repair.
#pragma once

void registerRepair();
