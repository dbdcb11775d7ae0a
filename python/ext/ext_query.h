// Registration of pathloom_ext.NavQuery.
#pragma once

void registerQuery();
