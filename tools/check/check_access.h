// orsanto-check's look at who may set values in the main key, and what
// each setting no policy pins lets them do.
#pragma once

#include "check_report.h"

// Whoever can set values in the main key can set any setting there and
// change what every user's agent does, unless policy pins it.
void CheckWhoSetsTheSettings(Check* check);
