#include "remote/rotctl_server.h"

#include <QTcpSocket>
#include <string_view>

namespace quillon::remote {

namespace {

// Qt stops taking a client's bytes from the kernel past this, so TCP holds a flood back.
constexpr qint64 kReadBufferBytes = 4096;
// The kernel's share of a client's unread answers; answers are lines of a few
// hundred bytes at most, so this bounds the output without slowing anyone.
constexpr int kSendBufferBytes = 16384;

std::string_view View(const QByteArray& bytes, qsizetype length) {
  return {bytes.constData(), static_cast<std::size_t>(length)};
}

}  // namespace

RotctlServer::RotctlServer(CommandRunner& runner) : runner_(runner) {
  busyRetry_.setSingleShot(true);
  QObject::connect(&busyRetry_, &QTimer::timeout, &server_, [this] { RunNext(); });
  QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { OnNewConnection(); });
}

RotctlServer::~RotctlServer() {
  for (auto& [id, client] : clients_) {
    client.socket->disconnect();
    client.socket->abort();
    delete client.socket;
  }
}

bool RotctlServer::Listen(const QHostAddress& address, quint16 port, QString* error) {
  if (server_.listen(address, port)) {
    return true;
  }
  if (error != nullptr) {
    *error = server_.errorString();
  }
  return false;
}

void RotctlServer::OnNewConnection() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    if (clients_.size() >= kMaxClients) {
      Refuse(socket);
      continue;
    }
    const std::uint64_t id = nextId_++;
    socket->setReadBufferSize(kReadBufferBytes);
    // Answers are whole lines written at once; Nagle would hold a second one back.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSendBufferBytes);
    clients_[id].socket = socket;
    // A line that arrives while nothing waits runs at once, in its turn among the
    // window's events; the rest of the queue follows from the event loop.
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, id] {
      Drain(id);
      RunNext();
    });
    // Queued, so that a client is never forgotten while a caller still holds it.
    QObject::connect(
        socket, &QTcpSocket::disconnected, &server_, [this, id] { Forget(id); },
        Qt::QueuedConnection);
    if (onClientCountChanged) {
      onClientCountChanged(ClientCount());
    }
    Drain(id);
    RunNext();
  }
}

void RotctlServer::Refuse(QTcpSocket* socket) {
  const std::string busy = WriteStatus(Status::kRejected);
  socket->write(busy.data(), static_cast<qint64>(busy.size()));
  QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  QTimer::singleShot(kCloseGraceMs, socket, [socket] {
    socket->abort();
    socket->deleteLater();  // also when it never was connected long enough to disconnect
  });
  socket->disconnectFromHost();
}

RotctlServer::Client* RotctlServer::Find(std::uint64_t id) {
  const auto it = clients_.find(id);
  return it == clients_.end() ? nullptr : &it->second;
}

bool RotctlServer::TakeLine(std::uint64_t id, Client& client) {
  const qsizetype end = client.input.indexOf('\n');
  if (end < 0) {
    return false;
  }
  Command command = ParseLine(View(client.input, end));
  client.input.remove(0, end + 1);
  if (!command.blank) {
    const bool quit = command.Is(Verb::Quit);
    Enqueue(id, client, std::move(command), quit);
  }
  return true;
}

void RotctlServer::Drain(std::uint64_t id) {
  Client* c = Find(id);
  while (c != nullptr && !c->closing && c->queued < kMaxQueuedPerClient) {
    if (TakeLine(id, *c)) {
      continue;
    }
    if (c->input.size() > static_cast<qsizetype>(kMaxLineBytes)) {
      Enqueue(id, *c, ParseLine(View(c->input, c->input.size())), true);
      return;
    }
    // Never more than one over-long line is held.
    const QByteArray more =
        c->socket->read(static_cast<qint64>(kMaxLineBytes) + 1 - c->input.size());
    if (more.isEmpty()) {
      return;
    }
    c->input.append(more);
  }
}

void RotctlServer::Enqueue(std::uint64_t id, Client& client, Command command, bool closeAfter) {
  ++client.queued;
  client.closing = client.closing || closeAfter;
  queue_.push_back({id, std::move(command), closeAfter});
}

void RotctlServer::ScheduleRun() {
  if (!runScheduled_) {
    runScheduled_ = true;
    // From the event loop: the window's own events queued meanwhile come first.
    QTimer::singleShot(0, &server_, [this] { RunNext(); });
  }
}

void RotctlServer::RunNext() {
  runScheduled_ = false;
  if (queue_.empty() || running_) {
    return;
  }
  if (!runner_.Ready()) {
    busyRetry_.start(kBusyRetryMs);
    return;
  }
  const Pending item = std::move(queue_.front());
  queue_.pop_front();
  std::string response;
  if (item.command.status != Status::kOk) {
    response = WriteResponse(item.command, {item.command.status, {}});
  } else if (!item.command.Is(Verb::Quit)) {
    running_ = true;
    response = WriteResponse(item.command, runner_.Execute(item.command));
    running_ = false;
  }
  // Looked up again: the client may have gone while its command ran, and the
  // command ran all the same.
  if (Client* c = Find(item.clientId)) {
    --c->queued;
    Send(*c, response);
    if (item.closeAfter) {
      Close(*c);
    } else {
      Drain(item.clientId);
    }
  }
  if (!queue_.empty()) {
    ScheduleRun();
  }
}

void RotctlServer::Send(Client& client, const std::string& text) {
  if (text.empty() || client.socket->state() != QAbstractSocket::ConnectedState) {
    return;
  }
  const auto size = static_cast<qint64>(text.size());
  if (client.socket->bytesToWrite() + size > kMaxPendingOutput) {
    client.closing = true;
    client.socket->abort();  // it reads nothing; the others must not wait on it
    return;
  }
  client.socket->write(text.data(), size);
  client.socket->flush();  // now, not at the next turn of the loop: it never blocks
}

void RotctlServer::Close(Client& client) {
  client.closing = true;
  QTcpSocket* socket = client.socket;
  QTimer::singleShot(kCloseGraceMs, socket, [socket] { socket->abort(); });
  socket->disconnectFromHost();
}

void RotctlServer::Forget(std::uint64_t id) {
  Client* c = Find(id);
  if (c == nullptr) {
    return;
  }
  // What it sent before it went still runs: a stop must go out.
  if (!c->closing) {
    c->input.append(c->socket->readAll());
    while (!c->closing && TakeLine(id, *c)) {
    }
  }
  c->socket->deleteLater();
  clients_.erase(id);
  if (!queue_.empty()) {
    ScheduleRun();
  }
  if (onClientCountChanged) {
    onClientCountChanged(ClientCount());
  }
}

}  // namespace quillon::remote
