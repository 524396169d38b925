#include "remote/rotctl_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QScopedValueRollback>
#include <QTimer>
#include <algorithm>
#include <cctype>

namespace quillon::remote {

namespace {

std::string_view View(const QByteArray& bytes, qsizetype length) {
  return {bytes.constData(), static_cast<std::size_t>(length)};
}

// The next whole line of a client's input, taken off it; `ended`: the client sends no
// more, so what is left is a last line without its end.
std::optional<std::string> TakeInputLine(Connection& connection, bool ended) {
  const std::optional<LineEnd> end =
      FindLineEnd(View(connection.input(), connection.input().size()), ended);
  if (!end) {
    return std::nullopt;
  }
  std::string line(View(connection.input(), static_cast<qsizetype>(end->length)));
  connection.input().remove(0, static_cast<qsizetype>(end->next));
  return line;
}

bool IsTokenChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

bool LooksLikeHttp(std::string_view line, bool firstLine) {
  // "Name: value": a header field (RFC 9110 token, colon, blank).
  std::size_t name = 0;
  while (name < line.size() && IsTokenChar(line[name])) {
    ++name;
  }
  if (name > 0 && name + 1 < line.size() && line[name] == ':' &&
      (line[name + 1] == ' ' || line[name + 1] == '\t')) {
    return true;
  }
  if (!firstLine) {
    return false;
  }
  // "METHOD target HTTP/1.x": upper-case method, a target without blanks, the version.
  std::size_t method = 0;
  while (method < line.size() && std::isupper(static_cast<unsigned char>(line[method])) != 0) {
    ++method;
  }
  if (method == 0 || method >= line.size() || line[method] != ' ') {
    return false;
  }
  const std::size_t target = line.find(' ', method + 1);
  if (target == std::string_view::npos || target == method + 1) {
    return false;
  }
  const std::string_view version = line.substr(target + 1);
  return version.size() == 8 && version.substr(0, 7) == "HTTP/1." &&
         std::isdigit(static_cast<unsigned char>(version[7])) != 0;
}

RotctlServer::RotctlServer(CommandRunner& runner)
    : runner_(runner), now_([] { return std::chrono::steady_clock::now(); }) {}

RotctlServer::~RotctlServer() {
  for (auto& [id, client] : clients_) {
    client.connection->Abort();
  }
  clients_.clear();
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

void RotctlServer::Log(const std::string& text) const {
  if (onLog) {
    onLog(text);
  }
}

void RotctlServer::OnIncoming(int fd) {
  if (static_cast<int>(clients_.size()) >= kMaxClients && !MakeRoom()) {
    Refuse(fd);
    return;
  }
  const std::uint64_t id = nextId_++;
  Client& client = clients_[id];
  client.lastHeard = now_();
  client.connection = std::make_unique<Connection>(
      fd, [this, id] { Drain(id); }, [this, id] { Forget(id); });
  if (onClientCountChanged) {
    onClientCountChanged(ClientCount());
  }
  Drain(id);
}

// Every slot taken: the client idle longest gives way, if it has been idle long enough.
bool RotctlServer::MakeRoom() {
  const auto idlest = std::min_element(
      clients_.begin(), clients_.end(),
      [](const auto& a, const auto& b) { return a.second.lastHeard < b.second.lastHeard; });
  if (idlest == clients_.end()) {
    return false;
  }
  const auto idle = now_() - idlest->second.lastHeard;
  if (idle < kIdleBeforeEviction || !idlest->second.pending.empty()) {
    return false;
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(idle).count();
  Log("closed client " + idlest->second.connection->peer() + ", idle for " +
      std::to_string(seconds) + " s, to serve a new one");
  idlest->second.connection->Abort();
  clients_.erase(idlest);
  return true;
}

// Told why, then closed; it never takes a slot.
void RotctlServer::Refuse(int fd) {
  const std::string busy = WriteStatus(Status::kRejected);
  [[maybe_unused]] const ssize_t sent =
      send(fd, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  shutdown(fd, SHUT_RDWR);
  close(fd);
}

RotctlServer::Client* RotctlServer::Find(std::uint64_t id) {
  const auto it = clients_.find(id);
  return it == clients_.end() ? nullptr : &it->second;
}

void RotctlServer::Drain(std::uint64_t id) {
  // An answer given at once (a refusal) flushes from within; the loop here goes on.
  if (draining_) {
    return;
  }
  draining_ = true;
  for (Client* c = Find(id); c != nullptr && !c->closing;) {
    Connection& connection = *c->connection;
    const bool room = c->pending.size() < static_cast<std::size_t>(kMaxQueuedPerClient);
    connection.ReadUpTo(room ? static_cast<qsizetype>(kMaxLineBytes) + 1 : 0);
    const std::optional<std::string> line =
        room ? TakeInputLine(connection, connection.InputEnded()) : std::nullopt;
    if (!line) {
      if (connection.InputEnded() && connection.input().isEmpty()) {
        CloseWhenAnswered(*c);  // it has said all it will: answered, then closed
      }
      break;
    }
    c->lastHeard = now_();
    if (!TakeLine(id, *c, *line)) {
      break;
    }
    Flush(id);  // answers given at once go out before the next line is read
    c = Find(id);
  }
  draining_ = false;
  Flush(id);
}

bool RotctlServer::TakeLine(std::uint64_t id, Client& client, std::string_view line) {
  if (LooksLikeHttp(line, client.firstLine)) {
    // Nothing it sent runs: a web page may not drive the positioner through this port.
    Log("closed client " + client.connection->peer() +
        ": it sent an HTTP request, which this port does not serve");
    client.closing = true;
    client.pending.clear();
    client.connection->Abort();
    return false;
  }
  client.firstLine = false;
  for (Command& command : ParseCommands(line)) {
    const bool closes = command.closesConnection;
    Submit(id, client, std::move(command));
    if (closes) {
      client.closing = true;
      break;
    }
  }
  return !client.closing;
}

void RotctlServer::Submit(std::uint64_t id, Client& client, Command command) {
  Pending& item = client.pending.emplace_back();
  item.serial = client.nextSerial++;
  item.command = std::move(command);
  item.closeAfter = item.command.closesConnection;
  StartReady(id, client);
}

void RotctlServer::StartReady(std::uint64_t id, Client& client) {
  const QScopedValueRollback<bool> starting(starting_, true);
  for (Pending& item : client.pending) {
    if (!item.started) {
      item.started = true;
      Start(id, item);
    }
    if (item.command.Is(Verb::Pause) && !item.answered) {
      break;  // what comes after it waits for the pause to end
    }
  }
}

void RotctlServer::Start(std::uint64_t id, Pending& item) {
  const Command& command = item.command;
  const std::uint64_t serial = item.serial;
  if (command.status != Status::kOk) {
    item.response = WriteResponse(command, {command.status, {}});
    item.answered = true;
    return;
  }
  if (command.Is(Verb::Quit)) {
    item.answered = true;  // nothing to say: the connection closes
    return;
  }
  if (command.Is(Verb::Pause)) {
    // A pause holds this client alone; the panel and the others go on.
    QTimer::singleShot(
        std::chrono::seconds(command.seconds), &server_,
        [this, id, serial, command] { Answer(id, serial, WriteResponse(command, {})); });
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
  if (starting_) {
    return;  // answered at once, inside the loop over this client's queue: its caller flushes
  }
  StartReady(id, *c);
  Flush(id);
}

void RotctlServer::Flush(std::uint64_t id) {
  Client* c = Find(id);
  if (c == nullptr) {
    return;
  }
  bool sent = false;
  while (!c->pending.empty() && c->pending.front().answered) {
    const Pending front = std::move(c->pending.front());
    c->pending.pop_front();
    if (!front.response.empty() && !c->connection->Send(front.response, kMaxPendingOutput)) {
      return;  // it reads nothing: aborted, forgotten from the event loop
    }
    sent = true;
    if (front.closeAfter) {
      c->closing = true;
    }
  }
  if (c->closing) {
    CloseWhenAnswered(*c);
  } else if (sent) {
    Drain(id);  // room for more of its lines
  }
}

void RotctlServer::CloseWhenAnswered(Client& client) {
  client.closing = true;
  if (client.pending.empty()) {
    client.connection->CloseWhenSent(kCloseGraceMs);
  }
}

void RotctlServer::Forget(std::uint64_t id) {
  Client* c = Find(id);
  if (c == nullptr) {
    return;
  }
  // What it sent before it went still runs, unanswered: a stop must go out.
  if (!c->closing) {
    Connection& connection = *c->connection;
    while (const std::optional<std::string> line = TakeInputLine(connection, true)) {
      if (LooksLikeHttp(*line, c->firstLine)) {
        break;
      }
      c->firstLine = false;
      for (const Command& command : ParseCommands(*line)) {
        if (command.closesConnection) {
          break;
        }
        if (command.status == Status::kOk && !command.Is(Verb::Pause) && command.spec != nullptr) {
          runner_.Execute(command, [](Reply) {});
        }
      }
    }
  }
  clients_.erase(id);
  if (onClientCountChanged) {
    onClientCountChanged(ClientCount());
  }
}

}  // namespace quillon::remote
