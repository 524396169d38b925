// The service's socket side against a scripted runner, with real TCP clients on the
// test's own event loop: order, the client bound, line bound, slow and vanishing
// clients, and answers that come back in another order than the commands went.
#include "remote/rotctl_server.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTcpSocket>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/core_application.h"
#include "support/socket_client.h"

namespace quillon::remote {
namespace {

using testing::Client;
using testing::WaitFor;

// Answers at once, or, while `hold` is set, keeps the answers until told to give them.
class FakeRunner : public CommandRunner {
 public:
  void Execute(const Command& command, std::function<void(Reply)> answer) override {
    executed.emplace_back(command.spec->longName);
    Reply reply;
    if (command.Is(Verb::GetPos)) {
      reply = {Status::kOk, {Value("Azimuth", "1.00"), Value("Elevation", "2.00")}};
    } else if (command.Is(Verb::GetInfo)) {
      reply = {Status::kOk, {Value("Info", "fake")}};
    } else if (command.Is(Verb::DumpState)) {
      reply = DumpStateReply({0, 360, 0, 360});
    }
    if (hold) {
      held.push_back([answer, reply] { answer(reply); });
    } else {
      answer(reply);
    }
  }

  bool hold = false;
  std::vector<std::function<void()>> held;
  std::vector<std::string> executed;
};

class RotctlServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureCoreApplication(); }

  void SetUp() override {
    QString error;
    ASSERT_TRUE(server.Listen(QHostAddress::LocalHost, 0, &error)) << error.toStdString();
    server.onClientCountChanged = [this](int n) { counts.push_back(n); };
  }

  std::unique_ptr<Client> Connect() {
    auto client = std::make_unique<Client>(server.Port());
    const int before = server.ClientCount();
    EXPECT_TRUE(WaitFor([&] {
      return client->socket.state() == QAbstractSocket::ConnectedState &&
             (server.ClientCount() > before || before >= RotctlServer::kMaxClients);
    }));
    return client;
  }

  bool WaitExecuted(std::size_t n) {
    return WaitFor([&] { return runner.executed.size() >= n; });
  }

  FakeRunner runner;
  RotctlServer server{runner};
  std::vector<int> counts;
};

TEST_F(RotctlServerTest, AnswersPipelinedLinesInOrder) {
  auto client = Connect();
  client->Send("p\nS\n+_\n\n# comment\nZ\n\\dump_state\n");
  EXPECT_EQ(client->Receive(15),
            "1.00\n2.00\nRPRT 0\nget_info:\nInfo: fake\nRPRT 0\n"
            "1\n2\nmin_az=0.000000\nmax_az=360.000000\nmin_el=0.000000\nmax_el=360.000000\n"
            "south_zero=0\nrot_type=AzEl\ndone\n");
  EXPECT_EQ(runner.executed,
            (std::vector<std::string>{"get_pos", "stop", "get_info", "dump_state"}));
}

TEST_F(RotctlServerTest, ALineSplitAcrossPacketsIsOneLine) {
  auto client = Connect();
  client->Send("\\get");
  client->socket.flush();
  ASSERT_TRUE(WaitFor([&] { return client->socket.bytesToWrite() == 0; }));
  client->Send("_pos\r\n");
  EXPECT_EQ(client->Receive(2), "1.00\n2.00\n");
}

TEST_F(RotctlServerTest, TheSeventeenthClientIsToldAndClosed) {
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 16; ++i) {  // the number trackers are told, not the constant
    clients.push_back(Connect());
  }
  ASSERT_EQ(server.ClientCount(), 16);
  Client extra(server.Port());
  EXPECT_TRUE(extra.WaitClosed());
  EXPECT_EQ(extra.received.toStdString(), "RPRT -9\n");
  EXPECT_EQ(server.ClientCount(), 16);
  clients.back()->Send("p\n");
  EXPECT_EQ(clients.back()->Receive(2), "1.00\n2.00\n");
  // Once one leaves, the next is served.
  clients.front()->socket.disconnectFromHost();
  ASSERT_TRUE(WaitFor([&] { return server.ClientCount() == RotctlServer::kMaxClients - 1; }));
  auto next = Connect();
  next->Send("S\n");
  EXPECT_EQ(next->Receive(1), "RPRT 0\n");
  EXPECT_EQ(counts.front(), 1);
  EXPECT_EQ(*std::max_element(counts.begin(), counts.end()), RotctlServer::kMaxClients);
}

TEST_F(RotctlServerTest, ALineOver1024BytesIsRefusedAndItsClientClosed) {
  auto client = Connect();
  auto other = Connect();
  client->Send("p\n" + QByteArray(1025, 'P'));
  EXPECT_TRUE(client->WaitClosed());
  EXPECT_EQ(client->received.toStdString(), "1.00\n2.00\nRPRT -8\n");
  // 1024 bytes is still a line.
  other->Send("P 30 " + QByteArray(1024 - 5 - 2, '0') + "20\n");
  EXPECT_EQ(other->Receive(1), "RPRT 0\n");
  EXPECT_EQ(other->socket.state(), QAbstractSocket::ConnectedState);
}

// A stop is answered before the read queued ahead of it: its answer must still wait for
// the read's, or the client would take it for the read's.
TEST_F(RotctlServerTest, AnswersGoOutInTheOrderOfTheCommandsWhateverOrderTheyCome) {
  auto client = Connect();
  auto other = Connect();
  runner.hold = true;
  client->Send("p\nS\nP nan 0\n");
  ASSERT_TRUE(WaitExecuted(2));
  other->Send("S\n");
  ASSERT_TRUE(WaitExecuted(3));
  runner.held[2]();  // the other client's stop
  EXPECT_EQ(other->Receive(1), "RPRT 0\n");
  runner.held[1]();  // the stop, before the read
  EXPECT_FALSE(WaitFor([&] { return !client->received.isEmpty(); }, 100));
  runner.held[0]();
  EXPECT_EQ(client->Receive(4), "1.00\n2.00\nRPRT 0\nRPRT -1\n");
}

TEST_F(RotctlServerTest, WhatAClientSentBeforeItWentStillRuns) {
  runner.hold = true;
  {
    auto client = Connect();
    client->Send("P 30 20\nS\n");
    client->socket.flush();
    ASSERT_TRUE(WaitFor([&] { return client->socket.bytesToWrite() == 0; }));
    client->socket.abort();
  }
  ASSERT_TRUE(WaitExecuted(2));
  EXPECT_EQ(runner.executed, (std::vector<std::string>{"set_pos", "stop"}));
  // Its end looks like a half-close until an answer finds nobody there.
  for (auto& answer : runner.held) {
    answer();
  }
  EXPECT_TRUE(WaitFor([&] { return !counts.empty() && counts.back() == 0; }));
}

TEST_F(RotctlServerTest, QuitAnswersWhatCameBeforeThenCloses) {
  auto client = Connect();
  client->Send("p\nq\nS\n");
  EXPECT_TRUE(client->WaitClosed());
  EXPECT_EQ(client->received.toStdString(), "1.00\n2.00\n");
  EXPECT_EQ(runner.executed, std::vector<std::string>{"get_pos"});
}

// Connects the blocking socket `fd` to `port` on the loopback address.
bool ConnectToLoopback(int fd, quint16 port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// A raw socket, for what QTcpSocket does not do: close its sending side only.
class RawClient {
 public:
  explicit RawClient(quint16 port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    connected_ = ConnectToLoopback(fd_, port);
  }
  ~RawClient() { ::close(fd_); }
  bool connected() const { return connected_; }
  void Send(const std::string& text) { ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL); }
  void EndSending() { ::shutdown(fd_, SHUT_WR); }
  // Everything until the server closes, turning the test's event loop meanwhile.
  std::string ReceiveAll() {
    std::string all;
    WaitFor([&] {
      char buffer[512];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        all.append(buffer, static_cast<std::size_t>(n));
      }
      return n == 0;
    });
    return all;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

struct LineCase {
  const char* name;
  std::string sent;
  std::string answers;
  std::vector<std::string> ran;
};

class LineGrammarTest : public RotctlServerTest, public ::testing::WithParamInterface<LineCase> {};

// Sent, then the client ends its side: every answer arrives, in order, before the close.
TEST_P(LineGrammarTest, EachCommandIsAnsweredInOrder) {
  const LineCase& c = GetParam();
  RawClient client(server.Port());
  ASSERT_TRUE(client.connected());
  client.Send(c.sent);
  client.EndSending();
  EXPECT_EQ(client.ReceiveAll(), c.answers);
  EXPECT_EQ(runner.executed, c.ran);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineGrammarTest,
    ::testing::Values(
        LineCase{"StopThenRead", "S p\n", "RPRT 0\n1.00\n2.00\n", {"stop", "get_pos"}},
        LineCase{"TwoReads", "p p\n", "1.00\n2.00\n1.00\n2.00\n", {"get_pos", "get_pos"}},
        LineCase{"SetThenRead", "P 10 10 p\n", "RPRT 0\n1.00\n2.00\n", {"set_pos", "get_pos"}},
        LineCase{"CarriageReturnAlone", "S\rp\r", "RPRT 0\n1.00\n2.00\n", {"stop", "get_pos"}},
        LineCase{"CarriageReturnLineFeed", "S\r\n", "RPRT 0\n", {"stop"}},
        LineCase{"LastLineWithoutItsEnd", "S\np", "RPRT 0\n1.00\n2.00\n", {"stop", "get_pos"}},
        LineCase{"ExtendedThenNormal",
                 "+\\stop p\n",
                 "stop:\nRPRT 0\n1.00\n2.00\n",
                 {"stop", "get_pos"}},
        LineCase{"QuitEndsTheLine", "S q S\n", "RPRT 0\n", {"stop"}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// A half-closed client's answer is owed even while another client's commands hold the
// runner: it arrives, then the connection closes.
TEST_F(RotctlServerTest, AHalfClosedClientGetsItsAnswerAfterOthersQueued) {
  auto busy = Connect();
  runner.hold = true;
  busy->Send("p\np\np\np\n");
  ASSERT_TRUE(WaitExecuted(4));
  RawClient late(server.Port());
  late.Send("P 250 250\n");
  late.EndSending();
  ASSERT_TRUE(WaitExecuted(5));
  for (auto& answer : runner.held) {
    answer();
  }
  EXPECT_EQ(late.ReceiveAll(), "RPRT 0\n");
}

// A browser's "simple" cross-origin POST: the request line and headers, then a body
// that would be a command. The connection closes before any of it runs.
TEST_F(RotctlServerTest, AnHttpRequestIsClosedWithNothingRun) {
  std::vector<std::string> log;
  server.onLog = [&](const std::string& line) { log.push_back(line); };
  RawClient browser(server.Port());
  browser.Send(
      "POST / HTTP/1.1\r\nHost: 127.0.0.1:4533\r\nContent-Type: text/plain\r\n"
      "Content-Length: 7\r\n\r\nP 30 20");
  EXPECT_EQ(browser.ReceiveAll(), "");
  EXPECT_TRUE(runner.executed.empty());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log.front().find("HTTP"), std::string::npos);
  // A header line later in a connection closes it too, before it runs.
  RawClient sneaky(server.Port());
  sneaky.Send("p\nOrigin: http://example.com\r\nS\n");
  EXPECT_EQ(sneaky.ReceiveAll(), "1.00\n2.00\n");
  EXPECT_EQ(runner.executed, std::vector<std::string>{"get_pos"});
}

// A pause holds its own client's later commands, no one else's.
TEST_F(RotctlServerTest, PauseHoldsOnlyItsOwnClient) {
  auto paused = Connect();
  auto other = Connect();
  paused->Send("\\pause 1\nS\n");
  other->Send("p\n");
  EXPECT_EQ(other->Receive(2), "1.00\n2.00\n");
  EXPECT_EQ(runner.executed, std::vector<std::string>{"get_pos"}) << "the stop waits for its pause";
  EXPECT_EQ(paused->Receive(2), "RPRT 0\nRPRT 0\n");
  EXPECT_EQ(runner.executed, (std::vector<std::string>{"get_pos", "stop"}));
}

// All 16 slots taken: a newcomer takes the slot of a client idle 30 s or more.
TEST_F(RotctlServerTest, IdleClientsGiveWayToANewcomer) {
  auto now = std::chrono::steady_clock::now();
  server.SetClock([&] { return now; });
  std::vector<std::string> log;
  server.onLog = [&](const std::string& line) { log.push_back(line); };
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 16; ++i) {
    clients.push_back(Connect());
    now += std::chrono::seconds(1);
  }
  now += std::chrono::seconds(10);  // the oldest has been idle 26 s: none gives way
  Client early(server.Port());
  EXPECT_TRUE(early.WaitClosed());
  EXPECT_EQ(early.received.toStdString(), "RPRT -9\n");
  clients.front()->Send("p\n");  // the oldest speaks, so the second is now idlest
  EXPECT_EQ(clients.front()->Receive(2), "1.00\n2.00\n");
  now += std::chrono::seconds(20);
  auto late = std::make_unique<Client>(server.Port());
  ASSERT_TRUE(late->WaitConnected());
  late->Send("S\n");
  EXPECT_EQ(late->Receive(1), "RPRT 0\n");
  EXPECT_TRUE(clients[1]->WaitClosed()) << "the client idle longest gave way";
  EXPECT_EQ(clients.front()->socket.state(), QAbstractSocket::ConnectedState);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log.front().find("idle for 45 s"), std::string::npos) << log.front();
  EXPECT_EQ(server.ClientCount(), 16);
}

// A raw socket that sends and never reads, with a small receive window.
class Flooder {
 public:
  explicit Flooder(quint16 port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    connected_ = ConnectToLoopback(fd_, port);
  }
  ~Flooder() { ::close(fd_); }

  bool connected() const { return connected_; }

  // Sends what the kernel takes now; false once the server has closed the line.
  bool Push(const std::string& text) {
    const ssize_t n = ::send(fd_, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    return !(n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

TEST_F(RotctlServerTest, AClientThatReadsNothingIsClosedAndDelaysNoOne) {
  Flooder flooder(server.Port());
  ASSERT_TRUE(flooder.connected());
  auto polite = Connect();
  std::string burst;
  for (int i = 0; i < 64; ++i) {
    burst += "+\\dump_state\n";
  }
  // Each round the flooder pushes what its socket takes, and the polite client's
  // poll must be answered all the same.
  int polls = 0;
  bool closed = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!closed && std::chrono::steady_clock::now() < deadline) {
    closed = !flooder.Push(burst);
    polite->Send("p\n");
    ++polls;
    polite->Receive(2 * polls);
    ASSERT_EQ(polite->received.count('\n'), 2 * polls);
  }
  EXPECT_TRUE(closed) << "a client that never reads must be closed";
  EXPECT_EQ(server.ClientCount(), 1);
}

}  // namespace
}  // namespace quillon::remote
