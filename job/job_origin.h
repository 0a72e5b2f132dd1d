// Whether a job may have come from the printer side: its job description
// file lies on a local drive (and in the job folder when policy pins one)
// and, for a job of this user, belongs to SYSTEM, the Administrators group
// or this user. Anyone who can write the main key could otherwise make this
// user's agent run, deliver and delete files of their choosing, or fetch a
// file from another host with this user's network credentials.
#pragma once

#include <windows.h>

#include "core/path_rules.h"
#include "job/job_failure.h"
#include "job/job_file.h"

// The policy value "Job Folder", read from the policy key only.
enum JobFolderPolicy {
    kNoJobFolder,        // not set, or empty
    kJobFolderSet,       // folder holds it as a full path on a drive, without a trailing backslash
    kJobFolderUnusable,  // set, but cannot be read or names no folder on a drive
};
// The folder is normalized and jobs judged against it by the path rules
// (NormalizeJobFolder, IsInJobFolder in core/path_rules.h).
JobFolderPolicy ReadJobFolderPolicy(wchar_t* folder, size_t folderChars);

// Takes one look at the job description file: refuses a path that is not
// on a local drive before anything opens it, then opens the file once
// without following a link and refuses a link, a directory or a device, a
// final path not on a local drive, outside the job folder or too long for
// a job path, for a job taken from a value other than "Shared" (shared jobs
// cross accounts by design) an owner that is not trusted, and a page list
// longer than kMaxJobPages or naming anything but a local drive path. A
// refused job ends with kMsgJobInfoFailed, with the error of the open or access denied;
// its reason is logged, nothing is deleted. An accepted job's look is kept
// in *look: its final path for every later step, its identity for the
// clean-up.
JobFailure CheckJobOrigin(const wchar_t* valueName, const wchar_t* valuePath, JobFileLook* look);
