// Owners of a handle, a registry key or a lock for one scope: however the
// scope is left, the handle is closed and the lock released.
#pragma once

#include <windows.h>

// A kernel handle; null and INVALID_HANDLE_VALUE both mean none.
class ScopedHandle {
public:
    explicit ScopedHandle(HANDLE handle = nullptr) : handle_(handle) {}
    ~ScopedHandle() { Reset(); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    HANDLE Get() const { return handle_; }
    bool IsValid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    void Reset(HANDLE handle = nullptr)
    {
        if (IsValid())
            CloseHandle(handle_);
        handle_ = handle;
    }
    // Hands the handle to the caller, who closes it.
    HANDLE Release()
    {
        HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }

private:
    HANDLE handle_;
};

// An open registry key.
class ScopedRegKey {
public:
    ScopedRegKey() = default;
    ~ScopedRegKey() { Close(); }
    ScopedRegKey(const ScopedRegKey&) = delete;
    ScopedRegKey& operator=(const ScopedRegKey&) = delete;

    LSTATUS Open(HKEY root, const wchar_t* path, REGSAM access)
    {
        Close();
        return RegOpenKeyExW(root, path, 0, access, &key_);
    }
    HKEY Get() const { return key_; }
    bool IsOpen() const { return key_ != nullptr; }
    void Close()
    {
        if (key_ != nullptr)
            RegCloseKey(key_);
        key_ = nullptr;
    }

private:
    HKEY key_ = nullptr;
};

// A started process: its process and thread handles.
struct ScopedProcess {
    PROCESS_INFORMATION info = {};

    ScopedProcess() = default;
    ~ScopedProcess()
    {
        if (info.hThread != nullptr)
            CloseHandle(info.hThread);
        if (info.hProcess != nullptr)
            CloseHandle(info.hProcess);
    }
    ScopedProcess(const ScopedProcess&) = delete;
    ScopedProcess& operator=(const ScopedProcess&) = delete;
};

// An exclusive hold on a slim reader/writer lock.
class ScopedSrwLock {
public:
    explicit ScopedSrwLock(SRWLOCK* lock) : lock_(lock) { AcquireSRWLockExclusive(lock_); }
    ~ScopedSrwLock() { ReleaseSRWLockExclusive(lock_); }
    ScopedSrwLock(const ScopedSrwLock&) = delete;
    ScopedSrwLock& operator=(const ScopedSrwLock&) = delete;

private:
    SRWLOCK* lock_;
};

// A mutex this thread owns (null: none), released at the end of the scope.
class ScopedMutexOwnership {
public:
    explicit ScopedMutexOwnership(HANDLE ownedMutex) : mutex_(ownedMutex) {}
    ~ScopedMutexOwnership()
    {
        if (mutex_ != nullptr)
            ReleaseMutex(mutex_);
    }
    ScopedMutexOwnership(const ScopedMutexOwnership&) = delete;
    ScopedMutexOwnership& operator=(const ScopedMutexOwnership&) = delete;

private:
    HANDLE mutex_;
};
