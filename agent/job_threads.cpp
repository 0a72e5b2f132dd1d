// Job threads: started ahead of a job or for it, and kept for the next job
// once theirs is done. Waiting threads sleep on a condition variable: waking
// one is a call inside the process, where an event is a round trip to the
// system (to the wineserver under Wine).
#include "agent/job_threads.h"

#include <new>

#include "core/messages.h"
#include "core/scoped.h"
#include "job/process_job.h"

namespace {

constexpr DWORD kNoJob = 0xFFFFFFFF;  // a thread started ahead of its job

// What a new thread is given: its pool and, when started for a job, the job.
struct JobThreadStart {
    JobPool* pool;
    DWORD kind;
};

// Under the lock: a job is over; a main loop that waits at the limit is
// woken to serve the signals it has left waiting.
void LeaveJob(JobPool* pool)
{
    if (pool->inJobs-- == kJobLimit && pool->jobEnded != nullptr)
        SetEvent(pool->jobEnded);
}

// Under the lock: wakes the bottom waiting thread when another waits above
// it, so that it starts to linger.
void WakeBottomIfOthersWait(JobPool* pool)
{
    if (pool->idle > 1)
        WakeConditionVariable(&pool->waiting[0]->wake);
}

// Under the lock: a thread that has run a job goes on top, where the next
// job is taken from; one started ahead goes to the bottom, so that it is the
// one to end when others wait (a job on it pays its first calls into the
// system).
void Push(JobPool* pool, WaitingThread* thread, bool ranJob)
{
    size_t at = ranJob ? pool->idle : 0;
    for (size_t i = pool->idle; i > at; --i)
        pool->waiting[i] = pool->waiting[i - 1];
    pool->waiting[at] = thread;
    ++pool->idle;
    // The bottom one may wait without a time-out: it is to linger now.
    if (at == 0 || pool->idle == 2)
        WakeBottomIfOthersWait(pool);
}

// Under the lock: the bottom thread leaves the stack.
void RemoveBottom(JobPool* pool)
{
    for (size_t i = 1; i < pool->idle; ++i)
        pool->waiting[i - 1] = pool->waiting[i];
    --pool->idle;
    WakeBottomIfOthersWait(pool);
}

// Waits for the next job; false when this thread is to end: the agent
// closes, enough threads wait already, or it has waited at the bottom while
// others waited too (at rest one thread waits).
bool AwaitJob(JobPool* pool, bool finishedJob, JobKind* kind)
{
    ScopedSrwLock lock(&pool->lock);
    if (finishedJob)
        LeaveJob(pool);
    if (pool->closing || pool->idle >= kIdleJobThreadLimit)
        return false;
    WaitingThread self;
    Push(pool, &self, finishedJob);
    for (;;) {
        if (self.hasJob) {  // the main thread has taken it off the stack
            *kind = self.kind;
            return true;
        }
        if (pool->closing)  // and has emptied the stack
            return false;
        bool lingers = pool->waiting[0] == &self && pool->idle > 1;
        if (!SleepConditionVariableSRW(&self.wake, &pool->lock, lingers ? kIdleJobThreadLinger : INFINITE, 0)
            && !self.hasJob && !pool->closing && pool->waiting[0] == &self && pool->idle > 1) {
            RemoveBottom(pool);
            return false;
        }
    }
}

// A thread that has shown a message box ends after its job: the box may
// have left a key down in the thread's own keyboard state (Alt, closed with
// Alt+F4), and the next job on a fresh thread presses Alt as it should.
DWORD WINAPI RunJobThread(LPVOID parameter)
{
    JobThreadStart* start = static_cast<JobThreadStart*>(parameter);
    JobPool* pool = start->pool;
    bool finishedJob = start->kind != kNoJob;
    JobKind kind = finishedJob ? static_cast<JobKind>(start->kind) : kPersonalJob;
    delete start;
    if (finishedJob)
        ProcessJob(kind);
    for (;;) {
        if (finishedJob && ThisThreadShowedMessageBox()) {
            ScopedSrwLock lock(&pool->lock);
            LeaveJob(pool);
            return 0;
        }
        if (!AwaitJob(pool, finishedJob, &kind))
            return 0;
        ProcessJob(kind);
        finishedJob = true;
    }
}

// Starts a thread with the job (counted as in a job) or ahead of one;
// keeps the last error of the failing call for the report.
bool StartThread(JobThreads* threads, DWORD kind)
{
    JobThreadStart* start = new (std::nothrow) JobThreadStart{&threads->pool, kind};
    if (start == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    if (kind != kNoJob) {
        ScopedSrwLock lock(&threads->pool.lock);
        ++threads->pool.inJobs;
    }
    HANDLE thread = CreateThread(nullptr, 0, RunJobThread, start, 0, nullptr);
    if (thread == nullptr) {
        DWORD error = GetLastError();
        delete start;
        if (kind != kNoJob) {
            ScopedSrwLock lock(&threads->pool.lock);
            --threads->pool.inJobs;
        }
        SetLastError(error);
        return false;
    }
    threads->handles.push_back(thread);
    return true;
}

// Hands the job to the thread that waited last, if one waits.
bool HandToWaitingThread(JobPool* pool, JobKind kind)
{
    ScopedSrwLock lock(&pool->lock);
    if (pool->closing || pool->idle == 0)
        return false;
    WaitingThread* thread = pool->waiting[--pool->idle];
    thread->hasJob = true;
    thread->kind = kind;
    ++pool->inJobs;
    // Under the lock: the record lives on the waiting thread's stack.
    WakeConditionVariable(&thread->wake);
    return true;
}

size_t ThreadsInJobs(JobPool* pool)
{
    ScopedSrwLock lock(&pool->lock);
    return pool->inJobs;
}

}  // namespace

void PrepareJobThreads(JobThreads* threads)
{
    if (threads->pool.jobEnded == nullptr)
        threads->pool.jobEnded = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // auto-reset, unnamed
}

bool JobsAtLimit(JobThreads* threads)
{
    return ThreadsInJobs(&threads->pool) >= kJobLimit;
}

void ReapJobThreads(JobThreads* threads)
{
    std::vector<HANDLE>& handles = threads->handles;
    for (size_t i = handles.size(); i-- > 0;) {
        if (WaitForSingleObject(handles[i], 0) != WAIT_OBJECT_0)
            continue;
        CloseHandle(handles[i]);
        handles.erase(handles.begin() + static_cast<ptrdiff_t>(i));
    }
    threads->reapAt = handles.size() + kUnreapedThreadLimit;
}

void PrepareForNextJob(JobThreads* threads)
{
    ReapJobThreads(threads);
    bool noneWaits = false;
    {
        ScopedSrwLock lock(&threads->pool.lock);
        noneWaits = threads->pool.idle == 0;
    }
    if (noneWaits)
        StartThread(threads, kNoJob);
}

void StartJobThread(JobThreads* threads, JobKind kind)
{
    if (!HandToWaitingThread(&threads->pool, kind) && !StartThread(threads, kind))
        ReportError(kTextCreateThreadFailed, kMsgCreateThreadFailed, 0);
    // Threads beyond the main loop's wait are reaped in the quiet that
    // follows; signals that never pause must not grow the list without
    // bound. Each look is a call per thread, so while many threads run
    // their jobs it is made once per kUnreapedThreadLimit new threads.
    if (threads->handles.size() >= threads->reapAt)
        ReapJobThreads(threads);
}

bool EndJobThreads(JobThreads* threads)
{
    {
        ScopedSrwLock lock(&threads->pool.lock);
        threads->pool.closing = true;
        for (size_t i = 0; i < threads->pool.idle; ++i)
            WakeConditionVariable(&threads->pool.waiting[i]->wake);
        threads->pool.idle = 0;
    }
    // The waiting threads end at once; threads in a job are not waited for.
    ULONGLONG deadline = GetTickCount64() + kWaitingThreadEndTimeout;
    for (;;) {
        ReapJobThreads(threads);
        ULONGLONG now = GetTickCount64();
        if (threads->handles.size() <= ThreadsInJobs(&threads->pool) || now >= deadline)
            break;
        size_t listed = threads->handles.size();
        DWORD count = listed < MAXIMUM_WAIT_OBJECTS ? static_cast<DWORD>(listed) : MAXIMUM_WAIT_OBJECTS;
        WaitForMultipleObjects(count, threads->handles.data(), FALSE, static_cast<DWORD>(deadline - now));
    }
    if (!threads->handles.empty())
        return false;
    if (threads->pool.jobEnded != nullptr) {
        CloseHandle(threads->pool.jobEnded);
        threads->pool.jobEnded = nullptr;
    }
    return true;
}
