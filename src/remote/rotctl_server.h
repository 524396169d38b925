#pragma once

#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "remote/connection.h"
#include "remote/rotctl_protocol.h"

namespace quillon::remote {

// What runs a parsed command: the panel, in its turn on its own thread.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // `command` is one the parser accepted. `answer` is called in the server's thread,
  // exactly once (not at all if the runner goes first): later, or already inside Execute.
  virtual void Execute(const Command& command, std::function<void(Reply)> answer) = 0;
};

// The rotctld service. It frames each client's bytes into lines as rotctld does (CR,
// LF or CR LF; a last line without an end is answered before the connection closes),
// splits each line into its commands and hands them to the runner as they arrive; each
// client's answers go out in the order of its commands, whatever order the runner
// answers them in. `pause` holds that client's later commands until it has run.
// A connection that speaks HTTP (a browser's request to the port) is closed before any
// of its lines runs. With every slot taken, a newcomer takes the slot of the client
// idle longest, if that one has been idle long enough. The socket code knows no
// command beyond that.
class RotctlServer {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr int kMaxClients = 16;
  static constexpr qsizetype kMaxPendingOutput = 64 * 1024;
  // Past this many unanswered commands a client's input stays in its socket, so a
  // flood waits in TCP instead of in the panel's queue.
  static constexpr int kMaxQueuedPerClient = 16;
  // A closing client that does not end its side is cut off after this.
  static constexpr int kCloseGraceMs = 2000;
  // A client that has sent nothing this long gives its slot to a newcomer.
  static constexpr std::chrono::seconds kIdleBeforeEviction{30};

  explicit RotctlServer(CommandRunner& runner);
  ~RotctlServer();
  RotctlServer(const RotctlServer&) = delete;
  RotctlServer& operator=(const RotctlServer&) = delete;

  bool Listen(const QHostAddress& address, quint16 port, QString* error);
  QHostAddress Address() const { return server_.serverAddress(); }
  quint16 Port() const { return server_.serverPort(); }

  // Until the panel is up, connections wait in the listen backlog.
  void PauseAccepting() { server_.pauseAccepting(); }
  void ResumeAccepting() { server_.resumeAccepting(); }

  int ClientCount() const { return static_cast<int>(clients_.size()); }
  std::function<void(int)> onClientCountChanged;
  // One line for the log: a client refused, evicted or closed for speaking HTTP.
  std::function<void(const std::string&)> onLog;
  // Tests age the clients without waiting.
  void SetClock(Clock clock) { now_ = std::move(clock); }

 private:
  class Listener : public QTcpServer {
   public:
    explicit Listener(RotctlServer& owner) : owner_(owner) {}

   protected:
    void incomingConnection(qintptr fd) override { owner_.OnIncoming(static_cast<int>(fd)); }

   private:
    RotctlServer& owner_;
  };

  // One command of a client, answered or not yet.
  struct Pending {
    std::uint64_t serial = 0;
    Command command;
    std::string response;
    bool started = false;
    bool answered = false;
    bool closeAfter = false;
  };
  struct Client {
    std::unique_ptr<Connection> connection;
    std::deque<Pending> pending;
    std::uint64_t nextSerial = 1;
    bool closing = false;  // no more lines are taken; closes once its answers are out
    bool firstLine = true;
    std::chrono::steady_clock::time_point lastHeard{};
  };

  void OnIncoming(int fd);
  bool MakeRoom();
  void Refuse(int fd);
  void Drain(std::uint64_t id);
  // False when the line closed the connection (it spoke HTTP).
  bool TakeLine(std::uint64_t id, Client& client, std::string_view line);
  void Submit(std::uint64_t id, Client& client, Command command);
  // Starts the commands no earlier unanswered pause holds back.
  void StartReady(std::uint64_t id, Client& client);
  void Start(std::uint64_t id, Pending& item);
  void Answer(std::uint64_t id, std::uint64_t serial, std::string response);
  // Sends the answers at the front of the client's queue that are ready, in order.
  void Flush(std::uint64_t id);
  void CloseWhenAnswered(Client& client);
  void Forget(std::uint64_t id);
  Client* Find(std::uint64_t id);
  void Log(const std::string& text) const;

  CommandRunner& runner_;
  Listener server_{*this};
  std::map<std::uint64_t, Client> clients_;
  std::uint64_t nextId_ = 1;
  bool draining_ = false;
  // Inside StartReady's walk of a client's queue (one client's at a time): an answer given
  // inside Execute is only recorded, and the walk's caller flushes.
  bool starting_ = false;
  Clock now_;
};

// The line opens an HTTP request or is one of its header lines: a browser (or a web
// page's script) talking to the port, whose body must never run as commands.
bool LooksLikeHttp(std::string_view line, bool firstLine);

}  // namespace quillon::remote
