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
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, id] { Drain(id); });
    // Queued, so that a client is never forgotten while a caller still holds it.
    QObject::connect(
        socket, &QTcpSocket::disconnected, &server_, [this, id] { Forget(id); },
        Qt::QueuedConnection);
    if (onClientCountChanged) {
      onClientCountChanged(ClientCount());
    }
    Drain(id);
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
    Submit(id, client, std::move(command), quit);
  }
  return true;
}

void RotctlServer::Drain(std::uint64_t id) {
  // An answer given at once (a refusal) flushes from within; the loop here goes on.
  const bool outer = draining_;
  draining_ = true;
  DrainLines(id);
  draining_ = outer;
}

void RotctlServer::DrainLines(std::uint64_t id) {
  Client* c = Find(id);
  while (c != nullptr && !c->closing &&
         c->pending.size() < static_cast<std::size_t>(kMaxQueuedPerClient)) {
    if (TakeLine(id, *c)) {
      c = Find(id);  // an answer given at once may have closed it
      continue;
    }
    if (c->input.size() > static_cast<qsizetype>(kMaxLineBytes)) {
      Submit(id, *c, ParseLine(View(c->input, c->input.size())), true);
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

void RotctlServer::Submit(std::uint64_t id, Client& client, Command command, bool closeAfter) {
  const std::uint64_t serial = client.nextSerial++;
  client.pending.push_back({serial, {}, false, closeAfter});
  client.closing = client.closing || closeAfter;
  if (command.status != Status::kOk) {
    Answer(id, serial, WriteResponse(command, {command.status, {}}));
    return;
  }
  if (command.Is(Verb::Quit)) {
    Answer(id, serial, {});
    return;
  }
  // The answer comes back later, maybe after the client has gone: looked up again then.
  runner_.Execute(command, [this, id, serial, command](Reply reply) {
    Answer(id, serial, WriteResponse(command, reply));
  });
}

void RotctlServer::Answer(std::uint64_t id, std::uint64_t serial, std::string response) {
  Client* c = Find(id);
  if (c == nullptr) {
    return;
  }
  for (Pending& p : c->pending) {
    if (p.serial == serial) {
      p.response = std::move(response);
      p.answered = true;
      break;
    }
  }
  Flush(id);
}

void RotctlServer::Flush(std::uint64_t id) {
  Client* c = Find(id);
  bool sent = false;
  while (c != nullptr && !c->pending.empty() && c->pending.front().answered) {
    const Pending front = std::move(c->pending.front());
    c->pending.pop_front();
    Send(*c, front.response);
    sent = true;
    if (front.closeAfter) {
      Close(*c);
      return;
    }
  }
  if (sent && c != nullptr && !c->closing && !draining_) {
    Drain(id);  // room for more of its lines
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
  // What it sent before it went still runs, unanswered: a stop must go out.
  if (!c->closing) {
    c->input.append(c->socket->readAll());
    while (!c->closing) {
      const qsizetype end = c->input.indexOf('\n');
      if (end < 0) {
        break;
      }
      const Command command = ParseLine(View(c->input, end));
      c->input.remove(0, end + 1);
      if (command.Is(Verb::Quit)) {
        break;
      }
      if (!command.blank && command.status == Status::kOk) {
        runner_.Execute(command, [](Reply) {});
      }
    }
  }
  c->socket->deleteLater();
  clients_.erase(id);
  if (onClientCountChanged) {
    onClientCountChanged(ClientCount());
  }
}

}  // namespace quillon::remote
