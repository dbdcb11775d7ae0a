// Registration of pathloom_ext.NavFilter: which cells a query may use and what each area costs.
#pragma once

void registerFilter();
