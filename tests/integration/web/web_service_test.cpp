// The control page's server against the simulated positioner: who gets in (the token,
// the page's own origin), what a page's commands do on the line, and the dead-man jog.
// The test's clients are plain sockets and Qt's WebSocket, as a browser would be.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QWebSocket>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "integration/panel/line_rig.h"
#include "support/sim_options.h"
#include "support/socket_client.h"
#include "web/web_service.h"
#include "web/web_token.h"

namespace quillon::web {
namespace {

using namespace std::chrono_literals;
using quillon::testing::LineRig;
using quillon::testing::MidTravel;
using quillon::testing::WaitFor;

// The token the service is started with. The 303 row looks for "quillon_token=aaaa" in Set-Cookie,
// which is the start of this value. kOtherToken has the same length but other characters, so a
// refusal of it cannot rest on length alone; the ShortToken row covers length.
const std::string kToken(64, 'a');
// The quiet cut-off given to every fixture service. Keeping it short lets the endless-request test
// end soon, and the quiet-page check waits four times it, 1200 ms.
constexpr std::chrono::milliseconds kQuiet{300};
const std::string kOtherToken(64, 'b');

struct HttpAnswer {
  int status = 0;
  std::string head;  // status line and headers
  std::string body;
};

// One request as written, the connection closed after the answer.
HttpAnswer Request(quint16 port, const std::string& request) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  socket.write(QByteArray::fromStdString(request));
  QByteArray received;
  QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
  WaitFor([&] {
    // Without a header end yet, only a closed socket ends the wait, so a server that closes
    // without answering does not hold the test.
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0) {
      return socket.state() == QAbstractSocket::UnconnectedState;
    }
    // The search runs on a lowercased copy, so any capitalisation of the header name is found; 15
    // is the length of "content-length:", and the value runs to the next '\r'. No such header
    // means a body of length 0.
    const qsizetype at = received.toLower().indexOf("content-length:");
    const qsizetype length =
        at < 0 ? 0 : received.mid(at + 15).split('\r').front().trimmed().toInt();
    // For example, a header end at index 100 and Content-Length 20 finish the wait once 124 bytes
    // have arrived.
    return received.size() >= end + 4 + length;
  });
  HttpAnswer answer;
  const qsizetype end = received.indexOf("\r\n\r\n");
  answer.head = received.left(end).toStdString();
  // With no header end the body stays empty.
  answer.body = end < 0 ? std::string() : received.mid(end + 4).toStdString();
  answer.status = received.mid(9, 3).toInt();
  return answer;
}

// Each entry in `headers` must end in "\r\n"; the final "\r\n" closes the header block.
std::string Get(const std::string& target, const std::string& headers = {}) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

std::string Cookie(const std::string& token) {
  return "Cookie: quillon_token=" + token + "\r\n";
}

// A page's connection, as a browser opens it.
class PageSocket {
 public:
  // The origin given to QWebSocket is sent with the handshake. The message handler is connected
  // before open, so no message after the handshake is missed. An empty token sends no Cookie
  // header at all.
  PageSocket(quint16 port, const std::string& token, const QString& origin) : socket_(origin) {
    QObject::connect(&socket_, &QWebSocket::textMessageReceived,
                     [this](const QString& text) { received.push_back(text.toStdString()); });
    QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port)));
    if (!token.empty()) {
      request.setRawHeader("Cookie", QByteArray::fromStdString("quillon_token=" + token));
    }
    socket_.open(request);
  }

  // True once connected; false once the server refused or closed it.
  bool Opens() {
    // A WaitFor that times out while the handshake is still pending leaves the state
    // unconnected-or-connecting, and the result is then false.
    WaitFor([this] {
      return socket_.state() == QAbstractSocket::ConnectedState ||
             socket_.state() == QAbstractSocket::UnconnectedState;
    });
    return socket_.state() == QAbstractSocket::ConnectedState;
  }

  void Send(const std::string& frame) { socket_.sendTextMessage(QString::fromStdString(frame)); }
  void Close() { socket_.close(); }
  bool Connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }

  // The newest state message received, as JSON.
  QJsonObject State() const {
    // Scans from the newest message back. A text that does not parse as a JSON object yields an
    // empty object and is skipped; with no state message the result is empty.
    for (auto it = received.rbegin(); it != received.rend(); ++it) {
      const QJsonObject message = QJsonDocument::fromJson(QByteArray::fromStdString(*it)).object();
      if (message.value("type") == "state") {
        return message;
      }
    }
    return {};
  }
  // Looks at every message kept so far, so a test that clears `received` first sees only what
  // arrived after.
  bool Received(const std::string& type) const {
    for (const std::string& text : received) {
      if (QJsonDocument::fromJson(QByteArray::fromStdString(text)).object().value("type") ==
          QString::fromStdString(type)) {
        return true;
      }
    }
    return false;
  }

  // Public so a test can clear it between frames.
  std::vector<std::string> received;

 private:
  QWebSocket socket_;
};

QJsonObject AxisOf(const QJsonObject& state, const char* axis) {
  for (const QJsonValue& value : state.value("axes").toArray()) {
    if (value.toObject().value("axis") == axis) {
      return value.toObject();
    }
  }
  return {};
}

class WebServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Order matters: the quiet cut-off is set before Listen, and the axes are read only once the
    // service is listening.
    ASSERT_TRUE(rig.Start());
    service = std::make_unique<WebService>(*rig.line, kToken);
    service->onLog = [this](const std::string& line) { log.push_back(line); };
    service->SetQuietConnection(kQuiet);
    std::string error;
    ASSERT_TRUE(service->Listen("127.0.0.1", 0, &error)) << error;
    // Port 0 lets the system choose; Served() ends in ":<port>", read after the last ':'. The
    // origin is the page's own, built from that port.
    port =
        static_cast<quint16>(std::stoi(service->Served().substr(service->Served().rfind(':') + 1)));
    origin = QStringLiteral("http://127.0.0.1:%1").arg(port);
    // Both axes read once, so their limits are known.
    rig.Click(kPanTraits.controls.feedbackButton);
    rig.Click(kTiltTraits.controls.feedbackButton);
    ASSERT_TRUE(rig.probe->Settle());
  }

  void TearDown() override {
    // The service goes first, while the rig it was given a line from is still running.
    service.reset();
    rig.Stop();
  }

  std::unique_ptr<PageSocket> OpenPage() {
    auto page = std::make_unique<PageSocket>(port, kToken, origin);
    // EXPECT rather than ASSERT: a refused page is recorded as a failure and still returned.
    EXPECT_TRUE(page->Opens());
    return page;
  }

  // Node 1 is pan and node 2 is tilt, as the goto and jog tests below rely on.
  bool Moving(int node) const { return rig.sim.AxisMoving(node); }
  // Tests compare this count before and after to show that nothing reached the line.
  std::size_t Frames() const { return rig.sim.Frames().size(); }

  LineRig rig{MidTravel()};
  std::unique_ptr<WebService> service;
  std::vector<std::string> log;
  quint16 port = 0;
  QString origin;
};

// ---- who gets in ----

struct AccessCase {
  const char* name;
  std::string request;
  int status;
  const char* header;  // a header the answer must carry, or nullptr
};

class HttpAccessTest : public WebServiceTest, public ::testing::WithParamInterface<AccessCase> {};

// Settling the probe before the second count lets any frame the request caused reach the
// simulation first.
TEST_P(HttpAccessTest, AnswersAsTheRowSaysAndTouchesNothing) {
  const AccessCase& c = GetParam();
  const std::size_t frames = Frames();
  const HttpAnswer answer = Request(port, c.request);
  EXPECT_EQ(answer.status, c.status) << answer.head;
  if (c.header != nullptr) {
    EXPECT_NE(answer.head.find(c.header), std::string::npos) << answer.head;
  }
  // A refusal says nothing beyond its status: the body must be empty.
  if (c.status == 403) {
    EXPECT_EQ(answer.body, "") << "403 and nothing else";
  }
  rig.probe->Settle();
  EXPECT_EQ(Frames(), frames) << "nothing on the line";
}

// The test names come from each row's name. The POST body is 16 bytes, matching its
// Content-Length, so the server can read the whole request before answering 405; without the token
// the same method gets 403 instead.
INSTANTIATE_TEST_SUITE_P(
    Table, HttpAccessTest,
    ::testing::Values(
        AccessCase{"NoToken", Get("/"), 403, nullptr},
        AccessCase{"NoTokenForAFile", Get("/app.js"), 403, nullptr},
        AccessCase{"WrongTokenInTheUrl", Get("/?token=" + kOtherToken), 403, nullptr},
        AccessCase{"WrongCookie", Get("/", Cookie(kOtherToken)), 403, nullptr},
        AccessCase{"ShortToken", Get("/?token=abc"), 403, nullptr},
        // The first visit: the token goes into a cookie and out of the address bar.
        AccessCase{"TokenInTheUrl", Get("/?token=" + kToken), 303,
                   "Set-Cookie: quillon_token=aaaa"},
        AccessCase{"ThePage", Get("/", Cookie(kToken)), 200,
                   "Content-Security-Policy: default-src"},
        AccessCase{"TheScript", Get("/app.js", Cookie(kToken)), 200,
                   "Content-Type: text/javascript"},
        AccessCase{"TheStyle", Get("/style.css", Cookie(kToken)), 200, "X-Content-Type-Options"},
        AccessCase{"UnknownPath", Get("/etc/passwd", Cookie(kToken)), 404, nullptr},
        // Nothing changes over HTTP; and without the token not even that is said.
        AccessCase{"PostWithToken",
                   "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + Cookie(kToken) +
                       "Content-Length: 16\r\n\r\n{\"op\":\"stopAll\"}",
                   405, "Allow: GET"},
        AccessCase{"PostWithoutToken",
                   "POST /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\n{}", 403,
                   nullptr}),
    [](const ::testing::TestParamInfo<AccessCase>& info) { return info.param.name; });

// origin nullptr means the fixture's own origin; an empty string is sent as an empty origin, not
// as the page's.
struct HandshakeCase {
  const char* name;
  std::string token;
  const char* origin;  // nullptr: the page's own
  bool opens;
};

class HandshakeTest : public WebServiceTest, public ::testing::WithParamInterface<HandshakeCase> {};

// An opened page must get its first state message and be counted; a refused one must leave the
// count at 0 and receive no state.
TEST_P(HandshakeTest, OnlyThePageWithTheTokenConnects) {
  const HandshakeCase& c = GetParam();
  PageSocket page(port, c.token, c.origin != nullptr ? QString::fromUtf8(c.origin) : origin);
  EXPECT_EQ(page.Opens(), c.opens);
  if (c.opens) {
    ASSERT_TRUE(WaitFor([&] { return page.Received("state"); }));
    EXPECT_EQ(service->PageCount(), 1);
  } else {
    EXPECT_EQ(service->PageCount(), 0);
    EXPECT_FALSE(page.Received("state"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, HandshakeTest,
    ::testing::Values(HandshakeCase{"TokenAndOrigin", kToken, nullptr, true},
                      HandshakeCase{"NoToken", "", nullptr, false},
                      HandshakeCase{"WrongToken", kOtherToken, nullptr, false},
                      HandshakeCase{"ForeignOrigin", kToken, "http://example.org", false},
                      HandshakeCase{"OtherPortSameHost", kToken, "http://127.0.0.1:1", false},
                      HandshakeCase{"NoOrigin", kToken, "", false}),
    [](const ::testing::TestParamInfo<HandshakeCase>& info) { return info.param.name; });

// kMaxPages pages fill the service; the check against the literal 16 makes a change of the
// constant show up here. Closing one page frees a slot, so the count drops to 15 and a new page
// gets in.
TEST_F(WebServiceTest, PagesBeyondTheCapAreTurnedAway) {
  std::vector<std::unique_ptr<PageSocket>> pages;
  for (int i = 0; i < WebService::kMaxPages; ++i) {
    pages.push_back(OpenPage());
  }
  ASSERT_TRUE(WaitFor([&] { return service->PageCount() == 16; }));  // the number, not the constant
  PageSocket extra(port, kToken, origin);
  EXPECT_FALSE(extra.Opens());
  pages.front()->Close();
  ASSERT_TRUE(WaitFor([&] { return service->PageCount() == 15; }));
  PageSocket next(port, kToken, origin);
  EXPECT_TRUE(next.Opens());
}

// A request that never ends is read no further than a bound, and its connection is
// closed once it has been stuck a while; a page's connection may be quiet for ever.
TEST_F(WebServiceTest, AnEndlessRequestIsCutOffAndAQuietPageIsNot) {
  auto page = OpenPage();
  QTcpSocket endless;
  endless.connectToHost(QHostAddress::LocalHost, port);
  ASSERT_TRUE(WaitFor([&] { return endless.state() == QAbstractSocket::ConnectedState; }));
  endless.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  // Each header is 1013 bytes, so every timer tick adds about 64 KB unless that much is already
  // queued.
  const QByteArray header = "X-Padding: " + QByteArray(1000, 'a') + "\r\n";
  QTimer feed;  // keeps writing headers while the server reads them
  QObject::connect(&feed, &QTimer::timeout, [&] {
    // The queue check keeps the client's own buffer bounded while the server keeps reading.
    if (endless.bytesToWrite() < 64 * 1024) {
      for (int i = 0; i < 64; ++i) {
        endless.write(header);
      }
    }
  });
  feed.start(1);
  // Up to 60 s for the server to cut the request off, by its bound on size or by the quiet
  // cut-off.
  EXPECT_TRUE(WaitFor([&] { return endless.state() == QAbstractSocket::UnconnectedState; }, 60000));
  feed.stop();
  // A fresh request after the cut-off must still be answered normally.
  EXPECT_EQ(Request(port, Get("/", Cookie(kToken))).status, 200) << "others are still served";
  QElapsedTimer quiet;  // several times the cut-off with nothing said either way
  quiet.start();
  WaitFor([&] { return quiet.elapsed() > 4 * kQuiet.count(); });
  EXPECT_TRUE(page->Connected());
}

// Qt's server would keep the connection for the quiet cut-off; a client that asked
// for the close reads to the end of the stream and must not wait that long.
TEST_F(WebServiceTest, AClientThatAsksForTheCloseGetsItAfterTheWholeAnswer) {
  // With a ten-minute cut-off, a prompt close can come only from the "Connection: close" the
  // client asks for. The new service has no log hook, and its port is read from Served() as in
  // SetUp.
  service.reset();  // one that waits long before it cuts a quiet connection
  service = std::make_unique<WebService>(*rig.line, kToken);
  service->SetQuietConnection(std::chrono::minutes(10));
  std::string error;
  ASSERT_TRUE(service->Listen("127.0.0.1", 0, &error)) << error;
  const auto patient =
      static_cast<quint16>(std::stoi(service->Served().substr(service->Served().rfind(':') + 1)));
  // Once with the cookie, answered 200 with the whole page, and once without, answered 403.
  for (const std::string& headers : {Cookie(kToken), std::string()}) {
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, patient);
    client.write(QByteArray::fromStdString(Get("/", headers + "Connection: close\r\n")));
    QByteArray received;
    QObject::connect(&client, &QTcpSocket::readyRead, [&] { received += client.readAll(); });
    ASSERT_TRUE(WaitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; }))
        << "still open after " << received.size() << " bytes";
    // Collects any bytes still unread when the close was seen.
    received += client.readAll();
    if (headers.empty()) {
      EXPECT_TRUE(received.startsWith("HTTP/1.1 403")) << received.left(40).toStdString();
    } else {
      EXPECT_TRUE(received.startsWith("HTTP/1.1 200")) << received.left(40).toStdString();
      EXPECT_TRUE(received.trimmed().endsWith("</html>")) << "the page cut short";
    }
  }
}

// ---- what a page shows ----

TEST_F(WebServiceTest, StateCarriesBothAxesTheLineAndTheOtherClients) {
  auto page = OpenPage();
  ASSERT_TRUE(WaitFor([&] { return !page->State().isEmpty(); }));
  // The fixture's MidTravel start puts pan at 90 degrees, and its limits are known because SetUp
  // read both axes.
  QJsonObject pan = AxisOf(page->State(), "pan");
  EXPECT_DOUBLE_EQ(pan.value("position").toDouble(), 90.0);
  EXPECT_TRUE(pan.value("limits").toObject().value("known").toBool());
  EXPECT_EQ(page->State().value("line").toObject().value("state"), "open");
  EXPECT_EQ(page->State().value("line").toObject().value("device").toString().toStdString(),
            rig.sim.DevicePath());
  EXPECT_EQ(page->State().value("others").toInt(), 0);

  auto second = OpenPage();
  service->SetOtherClients(2);  // two rotctld clients
  // "others" counts clients besides this page: the second page plus the two rotctld clients set
  // here make 3.
  EXPECT_TRUE(WaitFor([&] { return page->State().value("others").toInt() == 3; }));
}

TEST_F(WebServiceTest, APanelMessageIsANoticeOnEveryPage) {
  auto page = OpenPage();
  qm4sim::Faults deaf;
  deaf.silent = true;
  // With the controllers silent, the goto cannot complete normally and must surface as a notice
  // within 10 s.
  rig.sim.SetFaults(deaf);
  page->Send(R"({"op":"goto","axis":"pan","target":100})");
  ASSERT_TRUE(WaitFor([&] { return page->Received("notice"); }, 10000));
}

// ---- what a page's commands do ----

TEST_F(WebServiceTest, GotoFromThePageEndsAtItsTarget) {
  auto page = OpenPage();
  page->Send(R"({"op":"goto","axis":"pan","target":100})");
  // First the goto must be seen running, so the later wait for "not running" cannot pass on a
  // state sent before the command took effect.
  ASSERT_TRUE(WaitFor([&] {
    return AxisOf(page->State(), "pan").value("goto").toObject().value("running").toBool();
  }));
  ASSERT_TRUE(WaitFor(
      [&] {
        return !AxisOf(page->State(), "pan").value("goto").toObject().value("running").toBool();
      },
      30000));
  EXPECT_TRUE(WaitFor([&] { return !Moving(1); }));
  // Within one degree of the target on the simulated axis itself.
  EXPECT_NEAR(rig.sim.AxisDegrees(1), 100.0, 1.0);
}

TEST_F(WebServiceTest, StopAllFromThePageEndsGotosOnBothAxes) {
  auto page = OpenPage();
  page->Send(R"({"op":"goto","axis":"pan","target":300})");
  page->Send(R"({"op":"goto","axis":"tilt","target":300})");
  ASSERT_TRUE(WaitFor([&] { return Moving(1) && Moving(2); }));
  page->Send(R"({"op":"stopAll"})");
  // One stopAll must end both gotos without a command per axis.
  EXPECT_TRUE(WaitFor([&] { return !Moving(1) && !Moving(2); }));
}

TEST_F(WebServiceTest, SpeedFromThePageIsTheBarsAndTheNextJogs) {
  auto page = OpenPage();
  page->Send(R"({"op":"speed","axis":"tilt","step":40})");
  ASSERT_TRUE(WaitFor([&] {
    const QJsonObject speed = AxisOf(page->State(), "tilt").value("speed").toObject();
    // Step 40 is shown on the page as the text "20.0".
    return speed.value("step").toInt() == 40 && speed.value("text") == "20.0";
  }));
  const std::size_t first = Frames();
  page->Send(R"({"op":"jog","axis":"tilt","dir":"cw"})");
  ASSERT_TRUE(WaitFor([&] { return Moving(2); }));
  const std::vector<std::string> frames = rig.WholeFramesSince(first);
  ASSERT_FALSE(frames.empty());
  // The first frame of the next jog carries the step as three digits, "040".
  EXPECT_EQ(frames.front(), "B>040");
  page->Send(R"({"op":"release","axis":"tilt"})");
  EXPECT_TRUE(WaitFor([&] { return !Moving(2); }));
}

// A frame that is not a command is refused by name and never reaches the line.
TEST_F(WebServiceTest, WhatIsNotACommandIsRefusedAndSendsNothing) {
  auto page = OpenPage();
  const std::size_t frames = Frames();
  // An empty frame, plain text, an object without an op, a wrong direction, a target of 361 and a
  // fractional step must each be refused.
  for (const char* frame : {"", "stop", "{}", R"({"op":"jog","axis":"pan","dir":"up"})",
                            R"({"op":"goto","axis":"pan","target":361})",
                            R"({"op":"speed","axis":"pan","step":10.5})"}) {
    // Cleared before each frame so an earlier refusal cannot satisfy this one.
    page->received.clear();
    page->Send(frame);
    EXPECT_TRUE(WaitFor([&] { return page->Received("refused"); })) << frame;
  }
  rig.probe->Settle();
  // Settling first lets any stray frame reach the simulation before the count is compared.
  EXPECT_EQ(Frames(), frames);
}

// ---- the dead-man jog ----

struct HoldEndCase {
  const char* name;
  // `end` is applied to the jogging page; `logged` is a substring some log line must contain.
  std::function<void(PageSocket&)> end;
  const char* logged;  // what the log says, or nullptr
};

class HoldEndTest : public WebServiceTest, public ::testing::WithParamInterface<HoldEndCase> {};

// However the hold ends, the axis it held stops; the other axis's jog, held by another
// page that stays, runs on.
TEST_P(HoldEndTest, StopsTheHeldAxisAndOnlyIt) {
  auto page = OpenPage();
  auto other = OpenPage();
  other->Send(R"({"op":"jog","axis":"tilt","dir":"ccw"})");
  page->Send(R"({"op":"jog","axis":"pan","dir":"cw"})");
  ASSERT_TRUE(WaitFor([&] { return Moving(1) && Moving(2); }));
  QTimer alive;  // the other page keeps its hold alive throughout
  // The other page's heartbeat every 100 ms keeps its tilt hold alive through the whole test.
  QObject::connect(&alive, &QTimer::timeout, [&] { other->Send(R"({"op":"alive"})"); });
  alive.start(100);
  GetParam().end(*page);
  // Three seconds for pan to stop, whichever way its hold ended.
  EXPECT_TRUE(WaitFor([&] { return !Moving(1); }, 3000));
  EXPECT_TRUE(Moving(2)) << "tilt is the other page's";
  if (GetParam().logged != nullptr) {
    EXPECT_TRUE(WaitFor([&] {
      return std::any_of(log.begin(), log.end(), [](const std::string& line) {
        // GetParam() is called inside the lambda, so the predicate needs no capture.
        return line.find(GetParam().logged) != std::string::npos;
      });
    }));
  }
  // The tilt jog is released at the end so the next test starts with both axes still.
  other->Send(R"({"op":"release","axis":"tilt"})");
  EXPECT_TRUE(WaitFor([&] { return !Moving(2); }));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HoldEndTest,
    ::testing::Values(HoldEndCase{"Released",
                                  [](PageSocket& p) { p.Send(R"({"op":"release","axis":"pan"})"); },
                                  nullptr},
                      HoldEndCase{"WentQuiet", [](PageSocket&) {},
                                  "a page went quiet while jogging: pan stopped"},
                      HoldEndCase{"Closed", [](PageSocket& p) { p.Close(); },
                                  "a page closed while jogging: pan stopped"},
                      // A frame too large for a command ends the connection, and so the hold.
                      HoldEndCase{"SentTooMuch",
                                  [](PageSocket& p) { p.Send(std::string(8192, ' ')); },
                                  "a page closed while jogging: pan stopped"}),
    [](const ::testing::TestParamInfo<HoldEndCase>& info) { return info.param.name; });

// The heartbeat timer stops only after the check, so silence alone must then stop the jog within 3
// s.
TEST_F(WebServiceTest, AHeartbeatKeepsTheJogGoing) {
  auto page = OpenPage();
  page->Send(R"({"op":"jog","axis":"pan","dir":"ccw"})");
  ASSERT_TRUE(WaitFor([&] { return Moving(1); }));
  // Three times the dead-man's wait, a heartbeat every 150 ms: the jog runs throughout.
  int beats = 0;
  QTimer alive;
  QObject::connect(&alive, &QTimer::timeout, [&] {
    page->Send(R"({"op":"alive"})");
    ++beats;
  });
  alive.start(150);
  // Ends early if the jog stops, so the check below catches a stop during heartbeats.
  WaitFor([&] { return beats >= 10 || !Moving(1); }, 10000);
  EXPECT_TRUE(Moving(1));
  alive.stop();
  EXPECT_TRUE(WaitFor([&] { return !Moving(1); }, 3000)) << "silence then stops it";
}

// ---- the view's translation ----

struct LineCase {
  const char* name;
  bool open;
  bool lost;
  bool cameBack;
  LineState state;
};

// Pure tests of WebViewOf, with no rig or service.
class WebViewLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(WebViewLineTest, SaysTheLinesState) {
  PanelView view;
  view.lineOpen = GetParam().open;
  view.lineLost = GetParam().lost;
  view.device = "/dev/ttyUSB0";
  // The second argument says the line came back after a loss; the third is copied into the client
  // count.
  const WebView web = WebViewOf(view, GetParam().cameBack, 3);
  EXPECT_EQ(web.line, GetParam().state);
  EXPECT_EQ(web.device, "/dev/ttyUSB0");
  EXPECT_EQ(web.clients, 3);
}

// A line not yet open reads as lost; a loss outranks having come back; only an open line that came
// back and is not lost reads as reconnected.
INSTANTIATE_TEST_SUITE_P(
    Table, WebViewLineTest,
    ::testing::Values(LineCase{"NotOpenYet", false, false, false, LineState::Lost},
                      LineCase{"Open", true, false, false, LineState::Open},
                      LineCase{"Lost", true, true, true, LineState::Lost},
                      LineCase{"BackAfterALoss", true, false, true, LineState::Reconnected}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST(WebViewTest, AJogIsShownOnlyWhileTheAxisWasSentMotion) {
  PanelView view;
  view.axes[0].direction = 2;
  view.axes[0].moving = true;
  // A direction set while the axis is not moving shows no jog, so the page reads 0 for tilt.
  view.axes[1].direction = 1;  // told CCW once, then stopped
  view.axes[1].moving = false;
  // Only pan has a known position; tilt's stays unknown, so its position must be empty, not 0.
  view.axes[0].positionKnown = true;
  view.axes[0].position = 12.5f;
  const WebView web = WebViewOf(view, false, 1);
  EXPECT_EQ(web.pan.jog, 2);
  EXPECT_EQ(web.tilt.jog, 0);
  EXPECT_EQ(web.pan.position, std::optional<double>(12.5));
  EXPECT_FALSE(web.tilt.position.has_value()) << "no reading stands";
}

}  // namespace
}  // namespace quillon::web
