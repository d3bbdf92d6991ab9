// PLACEHOLDER until the maintenance control lands: lets the program link.
#include "app/lance_maintenance.h"

void TFlance_maintenance::btgoClick() {}
void TFlance_maintenance::btstopClick() {}
void TFlance_maintenance::Timer1Timer() {}
bool TFlance_maintenance::FormCloseQuery() { return true; }
void TFlance_maintenance::StartMaintenance() {}
