// Names of the bench's own that the driver and the baseline programs share:
// its folders, the client windows' titles, the baseline's hand-off value,
// log and arguments. Everything the agent defines comes from
// core/constants.h, the client window's class from the support library.
#pragma once

constexpr wchar_t kBenchRoot[] = L"C:\\orsanto-bench";
constexpr wchar_t kClientTitlePrefix[] = L"Orsanto bench client ";
constexpr wchar_t kClientTitle0[] = L"Orsanto bench client 0";
constexpr wchar_t kBaselineValue[] = L"OrsantoBenchBaseline";
constexpr wchar_t kBaselineLog[] = L"C:\\vp_bench_baseline_log.txt";

// Arguments of orsanto-bench-handoff.exe.
constexpr wchar_t kNoLogArgument[] = L"-";
constexpr wchar_t kDesignArgument[] = L"design";
constexpr wchar_t kDesignBeforeSendArgument[] = L"design-before-send";

constexpr wchar_t kHandoffBaselineProgram[] = L"orsanto-bench-handoff.exe";
constexpr wchar_t kMinimalProgram[] = L"orsanto-bench-minimal.exe";
constexpr wchar_t kRestBaselineProgram[] = L"orsanto-bench-rest.exe";
// The rest baseline's shared and kill events: its event prefix and these.
constexpr wchar_t kRestSharedSuffix[] = L"_shared";
constexpr wchar_t kRestKillSuffix[] = L"_kill";
