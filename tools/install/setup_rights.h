// The access lists the package sets: the main key (users set values for
// their hand-offs) and the activity log (users append).
#pragma once

// set-rights: the main key's access list (the earlier one kept for a
// rollback) where the package creates the key, where the list is not a
// site's own, or where the line RESETMAINKEYACCESS=1 asks; and, when "Log"
// is on, the log created with its own.
int SetRights(const wchar_t* lines);
