// PLACEHOLDER until the update check lands: lets the program link.
#include "app/lance_maintenance.h"

void TFlance_maintenance::CheckForUpdate() {}
