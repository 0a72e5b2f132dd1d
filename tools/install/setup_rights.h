// The access lists the package sets: the main key (users set values for
// their hand-offs) and the activity log (users append).
#pragma once

// set-rights: the main key's access list (the earlier one kept for a
// rollback) and, when "Log" is on, the log created with its own.
int SetRights();
