#pragma once

#include <QMetaObject>
#include <QObject>
#include <future>
#include <mutex>
#include <utility>

namespace quillon {

namespace handoff {
// Held while a call is posted, and taken by the call before it reads anything it
// carries: what the posting thread wrote before it posted is then seen as written,
// by the C++ memory model and by ThreadSanitizer alike (Qt's own event queue hands
// the call over too, but with locks that a sanitizer cannot see in Qt's libraries).
inline std::mutex& Gate() {
  static std::mutex gate;
  return gate;
}
}  // namespace handoff

// Runs `call` later in the thread of `context`, in the order posted.
template <typename Call>
void PostTo(QObject* context, Call call) {
  std::lock_guard posting(handoff::Gate());
  QMetaObject::invokeMethod(
      context,
      [call = std::move(call)]() mutable {
        { std::lock_guard seen(handoff::Gate()); }
        call();
      },
      Qt::QueuedConnection);
}

// Runs `call` in the thread of `context` and waits until it has run. Never from that
// thread itself.
template <typename Call>
void CallAndWait(QObject* context, Call call) {
  std::promise<void> ran;
  std::future<void> ended = ran.get_future();
  PostTo(context, [&call, &ran] {
    call();
    ran.set_value();
  });
  ended.wait();
}

}  // namespace quillon
