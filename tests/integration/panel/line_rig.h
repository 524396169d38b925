#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/posix_serial_port.h"
#include "panel/line_panel.h"
#include "panel/line_side.h"
#include "panel/panel_jobs.h"
#include "sim/positioner.h"
#include "support/core_application.h"
#include "support/line_probe.h"
#include "support/wait_until.h"

namespace quillon::testing {

// The panel on its line thread against the simulated positioner on a pseudo-terminal,
// in real time, as the programs run it; the test is one more client. The test's
// thread turns a Qt event loop while it waits, so what the panel tells it arrives.
class LineRig : public PanelListener {
 public:
  explicit LineRig(qm4sim::Options options) : sim(std::move(options)) {
    EnsureCoreApplication();
    PollPause() = [] {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
  }

  // The simulator started, COM1 open on it with echo, the start-up values shown.
  bool Start() {
    std::string error;
    if (!sim.Start(&error)) {
      ADD_FAILURE() << "the simulator did not start: " << error;
      return false;
    }
    port.SetDevices({{"COM1", sim.DevicePath()}, {"COM2", sim.DevicePath()}});
    line = std::make_unique<LinePanel>(port);
    probe = std::make_unique<LineProbe>(*line);
    client = std::make_unique<PanelClient>(*line, &context, this);
    const bool open = probe->On([](LineSide& side) {
      side.ShowConstructionValues();
      side.ApplyStartup();
      return side.Open("COM1", 9600, 1);
    });
    EXPECT_TRUE(open);
    return open;
  }

  void Stop() {
    client.reset();
    probe.reset();
    line.reset();
    sim.Stop();
  }

  void Post(Job job) { client->Post(std::move(job)); }
  void Click(int controlId) { Post(ClickJob(controlId)); }

  // The whole frames the simulator took since frame `first`, as their bytes.
  std::vector<std::string> WholeFramesSince(std::size_t first) const {
    std::vector<std::string> frames;
    for (const qm4sim::Frame& frame : sim.FramesSince(first)) {
      if (frame.defect == qm4sim::FrameDefect::kNone) {
        frames.push_back(frame.bytes);
      }
    }
    return frames;
  }

  // PanelListener.
  void OnMessage(const std::string& text) override { messages.push_back(text); }

  qm4sim::Positioner sim;
  PosixSerialPort port;
  QObject context;
  std::unique_ptr<LinePanel> line;
  std::unique_ptr<LineProbe> probe;
  std::unique_ptr<PanelClient> client;
  std::vector<std::string> messages;
};

}  // namespace quillon::testing
