#include "remote/connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTimer>
#include <array>
#include <cerrno>

namespace quillon::remote {

namespace {

constexpr qsizetype kReadChunk = 4096;

std::string PeerOf(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return "?";
  }
  std::array<char, INET6_ADDRSTRLEN> text{};
  std::string peer;
  if (address.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
    inet_ntop(AF_INET, &in->sin_addr, text.data(), text.size());
    peer.append(text.data()).append(":").append(std::to_string(ntohs(in->sin_port)));
    return peer;
  }
  const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
  inet_ntop(AF_INET6, &in6->sin6_addr, text.data(), text.size());
  peer.append("[").append(text.data()).append("]:").append(std::to_string(ntohs(in6->sin6_port)));
  return peer;
}

}  // namespace

Connection::Connection(int fd, std::function<void()> onInput, std::function<void()> onGone)
    : fd_(fd), onInput_(std::move(onInput)), onGone_(std::move(onGone)), peer_(PeerOf(fd)) {
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  fcntl(fd_, F_SETFD, FD_CLOEXEC);
  // Answers are whole lines written at once; Nagle would hold a second one back.
  const int one = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &kSendBufferBytes, sizeof kSendBufferBytes);
  reader_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  writer_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
  writer_->setEnabled(false);
  QObject::connect(reader_.get(), &QSocketNotifier::activated, reader_.get(),
                   [this] { OnReadable(); });
  QObject::connect(writer_.get(), &QSocketNotifier::activated, writer_.get(),
                   [this] { OnWritable(); });
  readLimit_ = kReadChunk;
}

Connection::~Connection() {
  reader_.reset();
  writer_.reset();
  if (fd_ >= 0) {
    close(fd_);
  }
}

void Connection::ReadUpTo(qsizetype buffered) {
  readLimit_ = buffered;
  if (reader_ && !inputEnded_ && !closing_) {
    reader_->setEnabled(input_.size() < readLimit_);
  }
}

void Connection::OnReadable() {
  if (fd_ < 0) {
    return;
  }
  while (input_.size() < readLimit_) {
    std::array<char, kReadChunk> chunk{};
    const qsizetype room = std::min<qsizetype>(readLimit_ - input_.size(), kReadChunk);
    const ssize_t n = recv(fd_, chunk.data(), static_cast<std::size_t>(room), 0);
    if (n > 0) {
      input_.append(chunk.data(), static_cast<qsizetype>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    }
    if (n == 0) {
      inputEnded_ = true;  // its answers are still owed: the sending side stays open
      reader_->setEnabled(false);
      break;
    }
    Abort();  // reset by the client: nothing more can reach it
    return;
  }
  if (input_.size() >= readLimit_ && reader_) {
    reader_->setEnabled(false);  // a flood waits in TCP, not here
  }
  if (onInput_) {
    onInput_();
  }
  FinishIfDone();
}

bool Connection::Send(std::string_view text, qsizetype maxPending) {
  if (fd_ < 0 || writeShut_) {
    return false;
  }
  if (output_.size() + static_cast<qsizetype>(text.size()) > maxPending) {
    Abort();
    return false;
  }
  output_.append(text.data(), static_cast<qsizetype>(text.size()));
  Flush();
  return fd_ >= 0;
}

void Connection::Flush() {
  while (fd_ >= 0 && !output_.isEmpty()) {
    const ssize_t n =
        send(fd_, output_.constData(), static_cast<std::size_t>(output_.size()), MSG_NOSIGNAL);
    if (n > 0) {
      output_.remove(0, n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    }
    Abort();  // the client is gone
    return;
  }
  if (writer_) {
    writer_->setEnabled(!output_.isEmpty());
  }
  FinishIfDone();
}

void Connection::OnWritable() {
  Flush();
}

void Connection::CloseWhenSent(int graceMs) {
  if (closing_ || fd_ < 0) {
    return;
  }
  closing_ = true;
  // A client that neither ends its side nor reads is cut off after the grace.
  QTimer::singleShot(graceMs, reader_.get(), [this] { CloseNow(); });
  FinishIfDone();
}

// Once all is out, the sending side is shut, so the client sees the end after the last
// answer; the descriptor is closed when the client has ended its side too (closing
// with unread input would reset the connection and could lose the answers on the way).
void Connection::FinishIfDone() {
  if (fd_ < 0 || !closing_ || !output_.isEmpty()) {
    return;
  }
  if (!writeShut_) {
    writeShut_ = true;
    shutdown(fd_, SHUT_WR);
  }
  if (inputEnded_) {
    CloseNow();
    return;
  }
  // Read and drop what it still sends, to see its end.
  input_.clear();
  readLimit_ = kReadChunk;
  if (reader_) {
    reader_->setEnabled(true);
  }
}

void Connection::Abort() {
  if (fd_ < 0) {
    return;
  }
  // A reset, not an orderly close: what it has not read is of no use to anyone.
  linger hard{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  CloseNow();
}

void Connection::CloseNow() {
  if (fd_ < 0) {
    return;
  }
  reader_->setEnabled(false);
  writer_->setEnabled(false);
  close(fd_);
  fd_ = -1;
  output_.clear();
  if (onGone_) {
    // From the event loop: the caller may still be holding this connection.
    QTimer::singleShot(0, reader_.get(), onGone_);
  }
}

}  // namespace quillon::remote
