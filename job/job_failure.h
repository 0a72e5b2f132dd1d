// How a job that is not delivered ends: the one place that reports its
// failure and deletes the files the failure calls for.
#pragma once

#include <windows.h>

#include "job/job_file.h"

// Which of the job's files a failure deletes.
enum JobCleanUp {
    kKeepJobFiles,
    kDeleteJobFile,         // the job description file
    kDeleteJobAndEmfFiles,  // the EMF files it lists, then the file itself
};

struct JobFailure {
    UINT message;     // message identifier; 0: no failure
    DWORD errorCode;  // for the reports of failed system calls (kMsgJobInfoFailed, kMsgRegistryKeyFailed)
    JobCleanUp cleanUp;
    bool logOnly = false;  // the job ends without a report: it was logged
};

constexpr JobFailure kNoFailure = {0, 0, kKeepJobFiles};

inline bool IsFailure(const JobFailure& failure)
{
    return failure.message != 0;
}

// Reports the failure with the English text of its message (with the
// system's text for the reports of failed system calls), then deletes what
// its clean-up names, when each file is what it claims to be: the job
// description file the look saw, with its sections, and EMF files in its
// folder. Without a look (a job never taken over) nothing is deleted.
void ReportJobFailure(const JobFailure& failure, const wchar_t* jobPath, const JobFileLook& look);
