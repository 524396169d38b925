#pragma once

#include <QByteArray>
#include <QSocketNotifier>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quillon::remote {

// One client's TCP connection, on its descriptor and never blocking: what arrives is
// kept until taken, and what is sent waits in a bounded buffer while the client does
// not read. A client that closes its sending side (a half-close, as `nc -N` does) still
// receives every answer: the connection closes only once they are out.
class Connection {
 public:
  // What the kernel keeps of a client's unread answers; answers are lines of a few
  // hundred bytes at most, so this bounds the output without slowing anyone.
  static constexpr int kSendBufferBytes = 16384;

  // Takes `fd` (a connected socket). `onInput` runs when bytes or the client's end
  // arrive; `onGone` once the connection is closed, from the event loop.
  Connection(int fd, std::function<void()> onInput, std::function<void()> onGone);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Bytes received and not taken yet; the caller removes what it takes.
  QByteArray& input() { return input_; }
  // The client will send nothing more.
  bool InputEnded() const { return inputEnded_; }
  // Reading stops while the caller has enough to do; it resumes when asked.
  void ReadUpTo(qsizetype buffered);

  // Queues `text` for the client; false (and the connection aborted) when its unread
  // answers would pass `maxPending` bytes: a client that reads nothing holds no one up.
  bool Send(std::string_view text, qsizetype maxPending);
  // Closes once everything queued is out, after the client has ended its side or a
  // grace has passed; nothing more is read meanwhile.
  void CloseWhenSent(int graceMs);
  void Abort();

  // "ADDRESS:PORT" of the client, for the log.
  const std::string& peer() const { return peer_; }

 private:
  void OnReadable();
  void OnWritable();
  void Flush();
  void FinishIfDone();
  void CloseNow();

  int fd_;
  std::function<void()> onInput_;
  std::function<void()> onGone_;
  std::unique_ptr<QSocketNotifier> reader_;
  std::unique_ptr<QSocketNotifier> writer_;
  QByteArray input_;
  QByteArray output_;
  qsizetype readLimit_ = 0;
  bool inputEnded_ = false;
  bool closing_ = false;
  bool writeShut_ = false;
  std::string peer_;
};

}  // namespace quillon::remote
