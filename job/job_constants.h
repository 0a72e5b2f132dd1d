// The job's own waits and the texts it logs: taking a job over, its
// auxiliary programs, the client's window, the clipboard, the checks of its
// files and their deletion. Milliseconds unless said.
#pragma once

#include <windows.h>

constexpr DWORD kClientReadyTimeout = 20000;
constexpr DWORD kCommandLineClientReadyTimeout = 10000;
constexpr DWORD kWindowPollInterval = 250;
constexpr DWORD kWindowPollLimit = 60000;          // a client that never opens its window
constexpr DWORD kProgressReadyTimeout = 5000;      // before looking for the progress window
// The hand-off's machine-wide mutex, which any account can hold: the most a
// take waits for it. An honest holder keeps it for one registry read and
// delete, so this covers the agents of hundreds of sessions woken at once.
constexpr DWORD kHandOffTurnTimeout = 1000;
constexpr DWORD kClipboardOpenAttempts = 20;        // about a second for a program that holds the clipboard
constexpr DWORD kClipboardOpenRetryInterval = 50;
constexpr DWORD kForegroundRestoreTimeout = 1000;  // at shutdown, a job thread changing the foreground lock time-out

// Activity log texts.
constexpr wchar_t kLogThreadStarted[] = L"Processing thread started.";
constexpr wchar_t kLogJobInfoFormat[] = L"Print job info successfully retrieved. JobID=%d";
constexpr wchar_t kLogPreprocessingFinished[] = L"Preprocessing finished.";
constexpr wchar_t kLogProgressStarted[] = L"Progress indicator started.";
constexpr wchar_t kLogProgressClosed[] = L"Progress indicator process terminated.";
constexpr wchar_t kLogConverterStarting[] = L"Starting converter.";
constexpr wchar_t kLogConverterFinished[] = L"Converter finished.";
constexpr wchar_t kLogSendingCopyData[] = L"Sending WM_COPYDATA.";
constexpr wchar_t kLogRunClient[] = L"Run client application.";
constexpr wchar_t kLogHandOffTurnMissed[] =
    L"The hand-off lock was not had in time: the job is taken without it.";
constexpr wchar_t kLogSharedJobMissing[] = L"No shared print job left: another agent has taken it.";
constexpr wchar_t kLogHandOffValueLostFormat[] =
    L"Print job not taken: another agent deleted the hand-off value \"%ls\" first.";
constexpr wchar_t kLogHandOffValueNotDeletedFormat[] =
    L"Print job not taken: the hand-off value \"%ls\" cannot be deleted. Error # %lu";
constexpr wchar_t kLogJobFinalPathFormat[] = L"The job description file %ls is taken as %ls";
constexpr wchar_t kLogJobFinalPathTooLongFormat[] =
    L"Job refused: the final path of its job description file is longer than 259 characters: %ls";
constexpr wchar_t kLogJobPageListTooLongFormat[] =
    L"Job refused: its page list has more than %d entries: %ls";
constexpr wchar_t kLogJobPageNotLocalFormat[] =
    L"Job refused: its page list names something other than a file on a local drive: %ls";
constexpr wchar_t kLogJobPageListUnreadableFormat[] = L"Job refused: its page list cannot be read: %ls";
constexpr wchar_t kLogJobOnRemoteDriveFormat[] = L"Job refused: its job description file is on another host: %ls";
constexpr wchar_t kLogJobOwnerNotTrustedFormat[] =
    L"Job refused: its job description file belongs neither to SYSTEM, the Administrators group nor this user: %ls";
constexpr wchar_t kLogJobOwnerUnknownFormat[] =
    L"Job refused: the owner of its job description file cannot be read: %ls";
constexpr wchar_t kLogJobNotOnLocalDriveFormat[] =
    L"Job refused: its job description file is not named by a path on a local drive: %ls";
constexpr wchar_t kLogJobFileNotOpenedFormat[] = L"Job refused: its job description file cannot be opened: %ls";
constexpr wchar_t kLogJobFileIsLinkFormat[] = L"Job refused: its job description file is a link or junction: %ls";
constexpr wchar_t kLogJobFileNotRegularFormat[] = L"Job refused: its job description file is not a regular file: %ls";
constexpr wchar_t kLogJobOutsideJobFolderFormat[] =
    L"Job refused: its job description file is outside the job folder set by policy: %ls";
constexpr wchar_t kLogJobFolderUnusableFormat[] =
    L"Job refused: the policy value \"Job Folder\" cannot be read or is not a folder on a local drive: %ls";
constexpr wchar_t kLogEmfNotInJobFolderFormat[] = L"Not deleted: the EMF file is not in the job's folder: %ls";
constexpr wchar_t kLogNotDeletedNotLookedAtFormat[] =
    L"Not deleted: the job description file was not checked when the job was taken: %ls";
constexpr wchar_t kLogNotDeletedCannotOpenFormat[] = L"Not deleted: the file cannot be opened: %ls";
constexpr wchar_t kLogNotDeletedLinkFormat[] = L"Not deleted: the file is a link or junction: %ls";
constexpr wchar_t kLogNotDeletedNotRegularFormat[] = L"Not deleted: the file is not a regular file: %ls";
constexpr wchar_t kLogNotDeletedNotTheOneSeenFormat[] =
    L"Not deleted: the file is not the one the job was taken with: %ls";
constexpr wchar_t kLogNotDeletedNoSectionFormat[] =
    L"Not deleted: the job description file has no \"Document\" or \"EMF\" section: %ls";
constexpr wchar_t kLogNotDeletedNoEmfHeaderFormat[] = L"Not deleted: the EMF file has no EMF header: %ls";
constexpr wchar_t kLogNotDeletedFailedFormat[] = L"Not deleted: the file cannot be deleted: %ls";
constexpr wchar_t kLogPathNotAnsiFormat[] = L"The job path cannot be handed over in the ANSI code page: %ls";
