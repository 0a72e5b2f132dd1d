// The agent's notification broadcasts as a client receives them; see
// notifications.h.
#include "support/notifications.h"

#include "core/scoped.h"
#include "orsanto/client.h"
#include "support/wait.h"

namespace {

WindowThread::Options ListenerWindow(WindowThread::Handler handler)
{
    WindowThread::Options options(L"OrsantoTestNotificationListener", L"listener");
    options.width = 10;
    options.height = 10;
    // Options for a 10 by 10 window whose handler is the listener's Take.
    options.handler = std::move(handler);  // a top-level window: message-only ones get no broadcasts
    return options;
}

}  // namespace

// Members are initialized in declaration order, so message_ and received_ exist before window_
// starts the thread that calls Take.
NotificationListener::NotificationListener()
    : message_(OrsantoRegisterNotifyMessage()),
      window_(ListenerWindow([this](UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
          return Take(message, wParam, lParam, result);
      }))
{
}

bool NotificationListener::Take(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // When registering the message failed, message_ is 0 and nothing is claimed: every message is
    // left to the window's other handling.
    if (message_ == 0 || message != message_)
        return false;
    // Take runs on the window's thread while tests read on theirs; the lock guards received_
    // between them.
    ScopedSrwLock hold(&lock_);
    received_.push_back({wParam, lParam});
    *result = 0;
    return true;
}

std::vector<Notification> NotificationListener::Received() const
{
    ScopedSrwLock hold(&lock_);
    // A copy, so callers can go through it without holding the lock.
    return received_;
}

size_t NotificationListener::Count(WPARAM identifier) const
{
    size_t count = 0;
    for (const Notification& n : Received())
        count += n.identifier == identifier ? 1 : 0;
    return count;
}

bool NotificationListener::WaitFor(WPARAM identifier, DWORD timeoutMs, Notification* found) const
{
    return WaitUntil(
        [&] {
            // Broadcasts are kept in arrival order, so the earliest matching one is put in *found.
            for (const Notification& n : Received()) {
                if (n.identifier == identifier) {
                    if (found)
                        *found = n;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
}

bool NotificationListener::WaitForCount(WPARAM identifier, size_t count, DWORD timeoutMs) const
{
    return WaitUntil([&] { return Count(identifier) >= count; }, timeoutMs);
}
