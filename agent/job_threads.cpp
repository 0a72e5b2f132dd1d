// Job threads: started for a job and kept for the next one once theirs is
// done, until the signals have been quiet for a while. Waiting threads sleep
// on a condition variable: waking one is a call inside the process, where an
// event is a round trip to the system (to the wineserver under Wine).
#include "agent/job_threads.h"

#include <new>

#include "core/messages.h"
#include "core/scoped.h"
#include "job/process_job.h"

namespace {

// What a new thread is given: its pool and its first job.
struct JobThreadStart {
    JobPool* pool;
    JobKind kind;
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
// job is taken from.
void Push(JobPool* pool, WaitingThread* thread)
{
    pool->waiting[pool->idle++] = thread;
    // The bottom one waited alone, with the long time-out: it is to linger now.
    if (pool->idle == 2)
        WakeBottomIfOthersWait(pool);
}

// Under the lock: the thread leaves the stack, wherever it is in it.
void Remove(JobPool* pool, WaitingThread* thread)
{
    size_t at = 0;
    while (at < pool->idle && pool->waiting[at] != thread)
        ++at;
    if (at == pool->idle)
        return;
    for (size_t i = at + 1; i < pool->idle; ++i)
        pool->waiting[i - 1] = pool->waiting[i];
    --pool->idle;
    WakeBottomIfOthersWait(pool);
}

// Under the lock: true when the thread waits at the bottom below others.
bool Lingers(const JobPool* pool, const WaitingThread* thread)
{
    return pool->waiting[0] == thread && pool->idle > 1;
}

// Waits for the next job; false when this thread is to end: the agent
// closes, enough threads wait already, it has waited at the bottom while
// others waited too, or no job has come for kQuietJobThreadLinger (at rest
// only the main thread is left).
bool AwaitJob(JobPool* pool, JobKind* kind)
{
    ScopedSrwLock lock(&pool->lock);
    LeaveJob(pool);
    if (pool->closing || pool->idle >= kIdleJobThreadLimit)
        return false;
    WaitingThread self;
    Push(pool, &self);
    for (;;) {
        if (self.hasJob) {  // the main thread has taken it off the stack
            *kind = self.kind;
            return true;
        }
        if (pool->closing)  // and has emptied the stack
            return false;
        DWORD timeout = Lingers(pool, &self) ? kIdleJobThreadLinger : kQuietJobThreadLinger;
        // A wake-up that finds the bottom thread alone again waits anew.
        if (!SleepConditionVariableSRW(&self.wake, &pool->lock, timeout, 0) && !self.hasJob && !pool->closing
            && (timeout == kQuietJobThreadLinger || Lingers(pool, &self))) {
            Remove(pool, &self);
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
    JobKind kind = start->kind;
    delete start;
    for (;;) {
        ProcessJob(kind);
        if (ThisThreadShowedMessageBox()) {
            ScopedSrwLock lock(&pool->lock);
            LeaveJob(pool);
            return 0;
        }
        if (!AwaitJob(pool, &kind))
            return 0;
    }
}

// Starts a thread with the job, counted as in a job; keeps the last error
// of the failing call for the report.
bool StartThread(JobThreads* threads, JobKind kind)
{
    JobThreadStart* start = new (std::nothrow) JobThreadStart{&threads->pool, kind};
    if (start == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    {
        ScopedSrwLock lock(&threads->pool.lock);
        ++threads->pool.inJobs;
    }
    HANDLE thread = CreateThread(nullptr, 0, RunJobThread, start, 0, nullptr);
    if (thread == nullptr) {
        DWORD error = GetLastError();
        delete start;
        {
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

void WakeOrStartJobThread(JobThreads* threads, JobKind kind)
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
