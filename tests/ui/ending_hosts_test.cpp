// However the program ends while axes move (the window closed, the window or the
// service sent SIGTERM), every axis that moves is stopped before the panel goes, and
// an idle positioner is sent nothing. Against the simulated positioner, so "stopped"
// means the axis stands still, not that some frame went out.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <memory>
#include <ostream>
#include <string>

#include "app/headless_host.h"
#include "app/panel_app.h"
#include "app/signal_watch.h"
#include "link/posix_serial_port.h"
#include "sim/positioner.h"
#include "support/line_probe.h"
#include "support/sim_options.h"
#include "ui/modal_responder.h"
#include "ui/panel_dlg.h"

namespace quillon::testing {
namespace {

using namespace std::chrono_literals;

// How the program is ended: kServiceSignalled runs a HeadlessHost, and the other two run a shown
// CPanelDlg (see StartHost), so End and TearDown branch on this value.
enum class Host { kWindowClosed, kWindowSignalled, kServiceSignalled };
enum class How { kJog, kGoto };

// One row of the table: pan and tilt choose which axes StartMoves sets moving, and how chooses a
// CW jog click or a go-to to 300; how is ignored when neither axis moves.
struct EndingCase {
  std::string name;
  Host host;
  bool pan;
  bool tilt;
  How how;
};

// Lets GoogleTest print a row by its name instead of dumping its bytes in failure messages.
void PrintTo(const EndingCase& c, std::ostream* os) {
  *os << c.name;
}

// Simulated node numbers, pan at index 0 and tilt at index 1, used to ask the positioner whether
// that axis moves.
constexpr int kNode[] = {1, 2};

class EndingHostsTest : public ::testing::TestWithParam<EndingCase> {
 protected:
  // The positioner starts at mid travel, and COM1 is mapped to its device, so the panel's line
  // talks to the simulator; if Start fails, the ASSERT ends SetUp with the error text it filled
  // in.
  void SetUp() override {
    sim = std::make_unique<qm4sim::Positioner>(MidTravel());
    std::string error;
    ASSERT_TRUE(sim->Start(&error)) << error;
    port.SetDevices({{"COM1", sim->DevicePath()}});
    line = std::make_unique<LinePanel>(port);
    probe = std::make_unique<LineProbe>(*line);
  }

  // The hosts were built on *line, so they are destroyed before the probe and the line; an unknown
  // modal window answered during the run fails the test here.
  void TearDown() override {
    EXPECT_TRUE(responder.unexpected.empty());
    window.reset();
    service.reset();
    probe.reset();
    line.reset();
  }

  // Builds the host the row names and returns only once the line is ready and settled, so start-up
  // traffic is over before any move is started.
  void StartHost() {
    if (GetParam().host == Host::kServiceSignalled) {
      service = std::make_unique<HeadlessHost>(*line, sim->DevicePath());
      service->EndOnSignals({SIGTERM}, [this] { ended = true; });
      service->Start();
    } else {
      window = std::make_unique<CPanelDlg>(*line);
      ASSERT_TRUE(window->OnInitDialog());  // the port dialog's OK, by the responder
      window->show();
      // Kept in a member so the SIGTERM watch on the window lives as long as the test.
      windowSignals = EndOnSignals(*window);
    }
    ASSERT_TRUE(WaitUntil([this] { return probe->On([](LineSide& s) { return s.LineReady(); }); }));
    ASSERT_TRUE(probe->Settle());  // the service's first stops are out
  }

  // Sets each axis of the row moving, as an operator or a client would, and waits
  // until the positioner says it moves.
  void StartMoves() {
    const EndingCase& c = GetParam();
    for (AxisId axis : kAxes) {
      // Axes the row leaves idle get no click; for a Neither row the loop sends nothing at all.
      if (!(axis == AxisId::Pan ? c.pan : c.tilt)) {
        continue;
      }
      const AxisControlIds& ids = Traits(axis).controls;
      // The click or the typed target goes through the probe's LineSide, as an operator's hands
      // would on the window or a client's would on the service.
      probe->On([&ids, how = c.how](LineSide& side) {
        if (how == How::kJog) {
          side.Click(ids.directionCw);
        } else {
          side.Type(ids.gotoTarget, "300");
          side.Click(ids.gotoGo);
        }
      });
      // Pan maps to kNode[0] and tilt to kNode[1], so the wait below watches the axis just
      // started.
      const int node = kNode[axis == AxisId::Pan ? 0 : 1];
      // An ASSERT here returns only from StartMoves, which is why the test body checks
      // HasFatalFailure after each helper.
      ASSERT_TRUE(WaitUntil([this, node] { return sim->AxisMoving(node); }))
          << Traits(axis).name << " never moved";
    }
  }

  void End() {
    switch (GetParam().host) {
      case Host::kWindowClosed:
        window->close();  // the close box
        break;
      case Host::kWindowSignalled:
        ::raise(SIGTERM);
        // SIGTERM is raised inside this process; the window case is over once the window is
        // hidden, and the service case once its end callback has set ended.
        ASSERT_TRUE(WaitUntil([this] { return !window->isVisible(); }));
        break;
      case Host::kServiceSignalled:
        ::raise(SIGTERM);
        ASSERT_TRUE(WaitUntil([this] { return ended; }));
        break;
    }
    // Whichever host ended, the port must be closed afterwards; it is read through the probe
    // rather than directly.
    EXPECT_FALSE(probe->On([this](LineSide&) { return port.IsOpen(); })) << "the port is closed";
  }

  ModalResponder responder;
  std::unique_ptr<qm4sim::Positioner> sim;
  PosixSerialPort port;
  std::unique_ptr<LinePanel> line;
  std::unique_ptr<LineProbe> probe;
  std::unique_ptr<CPanelDlg> window;
  std::unique_ptr<SignalWatch> windowSignals;
  std::unique_ptr<HeadlessHost> service;
  bool ended = false;
};

TEST_P(EndingHostsTest, StopsWhatMovesAndSendsNothingToAnIdlePositioner) {
  StartHost();
  // Stops the test if StartHost hit a fatal ASSERT, because that ASSERT only returned from the
  // helper.
  ASSERT_FALSE(HasFatalFailure());
  StartMoves();
  ASSERT_FALSE(HasFatalFailure());
  // Counted after the moves started, so the frames that set the axes moving are not included; for
  // an idle row, any frame sent while ending raises the count.
  const std::size_t framesBefore = sim->Frames().size();
  End();
  ASSERT_FALSE(HasFatalFailure());
  // Both nodes are checked in every row, so an idle axis must also stand still; each gets up to 5
  // s.
  for (int node : kNode) {
    EXPECT_TRUE(WaitUntil([this, node] { return !sim->AxisMoving(node); }, 5s))
        << "node " << node << " was left running";
  }
  // Only idle rows compare frame counts, because moving rows must send stop frames.
  if (!GetParam().pan && !GetParam().tilt) {
    EXPECT_EQ(sim->Frames().size(), framesBefore) << "nothing moved, so nothing is sent";
  }
}

// Builds 3 hosts × (3 moving rows × 2 ways + 1 idle row) = 21 rows, named like
// "WindowClosed_PanJog" or, for idle rows, "ServiceSigterm_Neither".
std::vector<EndingCase> Cases() {
  struct Moving {
    const char* name;
    bool pan;
    bool tilt;
  };
  const Moving movings[] = {
      {"Pan", true, false}, {"Tilt", false, true}, {"Both", true, true}, {"Neither", false, false}};
  const std::pair<Host, const char*> hosts[] = {{Host::kWindowClosed, "WindowClosed"},
                                                {Host::kWindowSignalled, "WindowSigterm"},
                                                {Host::kServiceSignalled, "ServiceSigterm"}};
  std::vector<EndingCase> cases;
  for (const auto& [host, hostName] : hosts) {
    for (const Moving& m : movings) {
      for (How how : {How::kJog, How::kGoto}) {
        // A Neither row is kept only with kJog, so idle appears once per host instead of twice.
        if (!m.pan && !m.tilt && how == How::kGoto) {
          continue;  // idle is idle
        }
        const std::string howName = !m.pan && !m.tilt ? "" : how == How::kJog ? "Jog" : "Goto";
        cases.push_back({std::string(hostName) + "_" + m.name + howName, host, m.pan, m.tilt, how});
      }
    }
  }
  return cases;
}

// Test names come from EndingCase::name, so each row's name must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, EndingHostsTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<EndingCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace quillon::testing
