#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sim/positioner.h"
#include "sim/pty_client.h"

namespace qm4sim::test {

// Pan (node 1) starts at 90 degrees, count 266 between 25 and 990; tilt (node 2)
// at 0 degrees, count 25.
inline constexpr char kPanFeedback[] = "S266";
inline constexpr char kTiltFeedback[] = "S025";
inline constexpr char kDefaultLimitsReply[] = "L,025,990,025,990,0,1,0100,0,0,OK";

// A simulator on a manual clock with one raw client on its device.
class SimFixture : public ::testing::Test {
 protected:
  void SetUp() override { StartWith(DefaultOptions()); }

  Options DefaultOptions() const {
    Options options;
    options.clock = clock_;
    options.axes[0].initialDegrees = 90.0;
    options.axes[1].initialDegrees = 0.0;
    return options;
  }

  void StartWith(const Options& options) {
    client_.reset();
    sim_ = std::make_unique<Positioner>(options);
    std::string error;
    ASSERT_TRUE(sim_->Start(&error)) << error;
    client_ = std::make_unique<PtyClient>(sim_->DevicePath());
    ASSERT_TRUE(client_->IsOpen()) << sim_->DevicePath();
  }

  // Sends a frame that has no reply, reads the echoes of the bytes a controller
  // heard (by default all of them) and waits until the controllers have taken
  // every byte, after which they have acted on it.
  void SendCommand(const std::string& frame, const std::string* echoed = nullptr) {
    const std::size_t before = sim_->BytesReceived();
    const std::string& expected = echoed != nullptr ? *echoed : frame;
    ASSERT_EQ(client_->Exchange(frame, expected.size()), expected);
    ASSERT_TRUE(WaitUntil([&] { return sim_->BytesReceived() == before + frame.size(); }));
  }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  std::unique_ptr<Positioner> sim_;
  std::unique_ptr<PtyClient> client_;
};

}  // namespace qm4sim::test
