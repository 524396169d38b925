// A bounded soak of the panel core against the simulated positioner over a real
// pseudo-terminal: random jogs, speed changes, go-tos, stops, STOP BOTH and feedback
// reads on both axes, with simulator faults switched on and off, for
// QUILLON_SOAK_SECONDS (default 60) of wall time. The simulator runs on a manual
// clock that each tick advances by 100 ms, so motion depends only on the sequence of
// actions. The choices come from a seeded generator and never from the clock: a fixed
// seed by default, so CI repeats its run; QUILLON_SOAK_SEED=N replays seed N and
// QUILLON_SOAK_SEED=random draws a new one (how many actions fit into the time
// depends on the machine). The seed is printed either way.
//
// Afterwards: resident memory and open descriptors are flat, every frame the
// simulator received is well formed, and every go-to either ended at its target or
// had an excuse (a message box, a fault, an operator stop or the operator driving
// the axis during it).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "support/frame_grammar.h"
#include "support/panel_messages.h"
#include "support/process_probe.h"
#include "support/sim_panel.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUILLON_SOAK_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLON_SOAK_UNDER_ASAN 1
#endif
#endif

namespace quillon {
namespace {

using namespace std::chrono_literals;
using WallClock = std::chrono::steady_clock;
using testing::OpenDescriptorCount;
using testing::ResidentBytes;

constexpr double kDefaultSeconds = 60.0;
constexpr std::size_t kMemoryGrowthBound = 8u << 20;
constexpr double kGotoTolerance = 0.5;
// A fault's echoes and replies can still arrive this long after it is switched off,
// on top of its own delay; a go-to running meanwhile may read them.
constexpr auto kFaultAftermath = 300ms;
// A time-out fault costs seconds per action; it lasts one action and comes back only
// after this many others, so the run stays bounded.
constexpr long kTimeoutFaultSpacing = 4000;
// A go-to is left alone only when no fault has been on for this many actions.
constexpr long kCalmActions = 200;
constexpr auto kOperatorMoment = 10ms;
constexpr int kWindDownTicks = 4000;
// No single action may take longer: the worst is a tick whose every read times out.
constexpr double kActionHangGuardSeconds = 60.0;

struct AxisWatch {
  bool active = false;
  int target = 0;
  bool handsOff = false;  // the operator leaves this axis alone until its go-to ends
  bool sawMessage = false;
  bool sawFault = false;
  bool stopped = false;
  bool driven = false;  // jogged, scrolled or sent elsewhere while it ran
};

struct Outcomes {
  int started = 0;
  int handsOff = 0;
  int refused = 0;
  int atTarget = 0;
  int offTarget = 0;
  int excusedMessage = 0;
  int excusedFault = 0;
  int excusedStop = 0;
  int excusedDriven = 0;
};

double SoakSeconds() {
  const char* text = std::getenv("QUILLON_SOAK_SECONDS");
  if (text == nullptr || *text == '\0') {
    return kDefaultSeconds;
  }
  const double seconds = std::strtod(text, nullptr);
  return seconds > 0.0 ? seconds : kDefaultSeconds;
}

constexpr std::uint64_t kDefaultSeed = 20261212;

std::uint64_t SoakSeed() {
  const char* text = std::getenv("QUILLON_SOAK_SEED");
  if (text == nullptr || *text == '\0') {
    return kDefaultSeed;
  }
  if (std::string(text) == "random") {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }
  return std::strtoull(text, nullptr, 0);
}

int NodeOf(AxisId axis) {
  return axis == AxisId::Pan ? 1 : 2;
}

const char* NameOf(AxisId axis) {
  return Traits(axis).name;
}

// The panel, the line and the simulator: everything the soak opens, in one piece so
// that closing it can be checked against the descriptors open before.
struct Rig : testing::SimPanel {
  Rig() {
    options.axes[0].initialDegrees = 100.0;
    options.axes[1].fields = {100, 900, 100, 900};
    options.axes[1].initialDegrees = 200.0;
  }
};

class Soak {
 public:
  Soak(Rig& rig, std::uint64_t seed) : rig_(rig), random_(seed) {
    rig_.host.onMessage = [this](const std::string&) { Operator(); };
  }

  // The first reading of each axis asks for its limits; they are read on a sound line
  // so that every later conversion uses the controllers' real limits.
  void ReadLimits() {
    for (AxisId axis : kAxes) {
      rig_.core.ReadPositionFeedback(axis);
    }
    ASSERT_EQ(rig_.host.messages, std::vector<std::string>{});
  }

  void RunFor(WallClock::duration duration) {
    const auto deadline = WallClock::now() + duration;
    while (WallClock::now() < deadline) {
      Step();
    }
  }

  // Faults off, every go-to still running carried to its end, both axes stopped.
  void WindDown() {
    SwitchFaultsOff();
    for (int i = 0; i < kWindDownTicks && AnyGotoRunning(); ++i) {
      Act([this] { Tick(); });
    }
    EXPECT_FALSE(AnyGotoRunning()) << "a go-to never ended";
    Act([this] { rig_.core.StopBothAxes(); });
  }

  void CheckFrames() {
    for (const qm4sim::Frame& frame : rig_.sim->Frames()) {
      ++framesChecked_;
      const testing::FrameShape shape = testing::ClassifyFrame(frame.bytes);
      framesCut_ += shape == testing::FrameShape::kCut ? 1 : 0;
      if (shape == testing::FrameShape::kMalformed && ++malformedFrames_ <= 10) {
        ADD_FAILURE() << "interleaved frame on the line: \"" << frame.bytes << "\"";
      }
    }
    rig_.sim->ClearFrames();
    actionsSinceFrameCheck_ = 0;
  }

  void Report(std::FILE* out) const {
    std::fprintf(out, "soak: %ld actions, %ld ticks, %d fault switches (%d time-out faults)\n",
                 actions_, ticks_, faultSwitches_, timeoutFaults_);
    std::fprintf(
        out,
        "soak: go-tos %d started (%d left alone), %d refused, %d at target, %d off target; "
        "excused: "
        "%d by a stop, %d by a message, %d by the operator driving, %d by a fault\n",
        outcomes_.started, outcomes_.handsOff, outcomes_.refused, outcomes_.atTarget,
        outcomes_.offTarget, outcomes_.excusedStop, outcomes_.excusedMessage,
        outcomes_.excusedDriven, outcomes_.excusedFault);
    std::fprintf(out, "soak: %ld frames checked, %ld cut short; longest action %.2f s\n",
                 framesChecked_, framesCut_, longestAction_);
    for (const auto& [text, count] : messageCounts_) {
      std::fprintf(out, "soak: %6d x \"%s\"\n", count, testing::messages::OneLine(text).c_str());
    }
  }

  const Outcomes& outcomes() const { return outcomes_; }

 private:
  AxisState& Axis(AxisId axis) { return rig_.core.state().Axis(axis); }
  AxisWatch& Watch(AxisId axis) { return watches_[axis == AxisId::Pan ? 0 : 1]; }

  int Roll(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

  // The axis an action works on; an axis left alone for its go-to is not picked.
  bool PickAxis(AxisId& axis) {
    const AxisId first = Roll(2) == 0 ? AxisId::Pan : AxisId::Tilt;
    const AxisId second = first == AxisId::Pan ? AxisId::Tilt : AxisId::Pan;
    for (AxisId candidate : {first, second}) {
      if (!Watch(candidate).handsOff) {
        axis = candidate;
        return true;
      }
    }
    return false;
  }

  bool HandsOffAnywhere() { return Watch(AxisId::Pan).handsOff || Watch(AxisId::Tilt).handsOff; }

  // Every byte the panel wrote has reached the simulator's log: no fault is on, and
  // none delays the simulator's reading any more.
  bool LineCalm() const {
    const auto settle = faultDelay_.count() > 0 ? faultDelay_ + 100ms : 0ms;
    return !faultOn_ && WallClock::now() - faultOffAt_ >= settle;
  }

  bool FaultNearby() const {
    return faultOn_ || WallClock::now() - faultOffAt_ < kFaultAftermath + faultDelay_;
  }

  bool AnyGotoRunning() {
    return Axis(AxisId::Pan).gotoTimerSlot == 1 || Axis(AxisId::Tilt).gotoTimerSlot == 1;
  }

  // The operator reads each box for a moment; the timer keeps firing meanwhile and
  // the panel must let those ticks pass without touching the line.
  void Operator() {
    std::this_thread::sleep_for(kOperatorMoment);
    if (rig_.host.timerArmed) {
      const std::size_t before = rig_.host.log.size();
      rig_.core.OnTick(1);
      if (rig_.host.log.size() != before && ++ticksRunInsideBoxes_ <= 5) {
        ADD_FAILURE() << "a tick ran while a box was open";
      }
    }
  }

  void Tick() {
    if (rig_.drive.Tick()) {
      ++ticks_;
    }
  }

  void Step() {
    const int roll = Roll(100);
    AxisId axis = AxisId::Pan;
    if (roll < 55) {
      Act([this] { Tick(); });
    } else if (roll < 63) {
      if (PickAxis(axis)) {
        const int direction = Between(1, 2);
        Watch(axis).driven |= Watch(axis).active;
        Act([&] { rig_.drive.Jog(axis, direction); });
      }
    } else if (roll < 71) {
      Scroll();
    } else if (roll < 77) {
      StartGoto();
    } else if (roll < 81) {
      if (PickAxis(axis)) {
        Watch(axis).stopped |= Watch(axis).active;
        Act([&] { rig_.drive.Stop(axis); });
        ExpectGotoEndedByStop(axis);
      }
    } else if (roll < 83) {
      if (PickAxis(axis)) {
        Watch(axis).stopped |= Watch(axis).active;
        Act([&] { rig_.drive.StopGoto(axis); });
        ExpectGotoEndedByStop(axis);
      }
    } else if (roll < 85) {
      if (!HandsOffAnywhere()) {
        for (AxisId a : kAxes) {
          Watch(a).stopped |= Watch(a).active;
        }
        Act([this] { rig_.core.StopBothAxes(); });
        ExpectGotoEndedByStop(AxisId::Pan);
        ExpectGotoEndedByStop(AxisId::Tilt);
      }
    } else if (roll < 94) {
      const AxisId read = Roll(2) == 0 ? AxisId::Pan : AxisId::Tilt;
      Act([&] { rig_.core.ReadPositionFeedback(read); });
    } else if (roll < 95) {
      // "FDBK Enable" clicked: a running go-to still reads its own position.
      Act([this] { rig_.core.state().feedbackEnabled ^= 1; });
    } else if (faultOn_ || Roll(5) == 0) {
      SwitchFaults();  // faults come on for a short while now and then
    } else {
      Act([this] { Tick(); });
    }
  }

  void Scroll() {
    // Now and then a scroll message from some other control, which must change nothing.
    int control = 1033;
    AxisId axis = AxisId::Pan;
    if (Roll(20) != 0) {
      if (!PickAxis(axis)) {
        return;
      }
      control = Traits(axis).controls.scrollBar;
      Watch(axis).driven |= Watch(axis).active;
    }
    const unsigned code = static_cast<unsigned>(Between(kScrollLineLeft, kScrollEnd));
    const int thumb = Between(1, 40);
    Act([&] {
      const std::size_t before = rig_.host.log.size();
      rig_.core.OnHScroll(control, code, thumb);
      if (control == 1033) {
        EXPECT_EQ(rig_.host.log.size(), before) << "a scroll of another control did something";
      }
    });
  }

  void StartGoto() {
    AxisId axis = AxisId::Pan;
    if (!PickAxis(axis)) {
      return;
    }
    // Mostly a reachable target; now and then one the panel must refuse.
    int target = Between(0, 360);
    if (Roll(20) == 0) {
      target = Roll(2) == 0 ? Between(-30, -1) : Between(361, 400);
    }
    // Left alone until it ends, when the line is calm; otherwise anything may happen.
    // Decided on counts, not on the clock, so that a seed replays the same choices.
    const bool handsOff = Roll(4) != 0 && !faultOn_ && actions_ - faultOffAction_ >= kCalmActions;
    AxisWatch& watch = Watch(axis);
    const bool wasRunning = Axis(axis).gotoTimerSlot == 1;
    watch.driven |= watch.active;
    Act([&] { rig_.drive.Go(axis, target); });
    if (Axis(axis).gotoTimerSlot != 1) {
      ++outcomes_.refused;
      return;
    }
    // A go-to sent elsewhere while it ran starts from its running speed, and a
    // reversal may legitimately end it where the limiter lands on zero.
    if (watch.active) {
      Settle(axis);
    }
    ++outcomes_.started;
    watch = AxisWatch{};
    watch.active = true;
    watch.target = Axis(axis).gotoTarget;
    watch.handsOff = handsOff && !wasRunning;
    outcomes_.handsOff += watch.handsOff ? 1 : 0;
    watch.driven = wasRunning;
    watch.sawFault = FaultNearby();
  }

  void SwitchFaultsOff() {
    if (faultOn_) {
      rig_.sim->SetFaults({});
      faultOn_ = false;
      faultOffAt_ = WallClock::now();
      faultOffAction_ = actions_;
    }
  }

  void SwitchFaults() {
    if (faultOn_) {
      SwitchFaultsOff();
      return;
    }
    if (HandsOffAnywhere()) {
      return;
    }
    qm4sim::Faults faults;
    faults.faultNode = Roll(3);
    const bool timeoutAllowed = actions_ - lastTimeoutFaultAction_ >= kTimeoutFaultSpacing;
    if (timeoutAllowed && Roll(4) == 0) {
      // Each of these makes a read wait out its time-out (a wrong echo's purge takes
      // the reply with it).
      switch (Roll(6)) {
        case 0:
          faults.noEcho = true;
          break;
        case 1:
          faults.silent = true;
          break;
        case 2:
          faults.silentFeedback = true;
          break;
        case 3:
          faults.shortReply = true;
          break;
        case 4:
          faults.wrongEcho = true;
          break;
        default:
          faults.slowMs = Between(2050, 2600);
          break;
      }
      faultActionsLeft_ = 1;
      lastTimeoutFaultAction_ = actions_;
      ++timeoutFaults_;
    } else {
      // Cheap ones: whatever they add to the line, the next purge takes away.
      switch (Roll(4)) {
        case 0:
          faults.longReply = true;
          break;
        case 1:
          faults.garbageBytes = Between(1, 5);
          break;
        case 2:
          faults.slowMs = Between(1, 10);
          break;
        default:
          faults.longReply = true;
          faults.garbageBytes = Between(1, 3);
          faults.slowMs = Between(0, 5);
          break;
      }
      faultActionsLeft_ = Between(5, 40);
    }
    ++faultSwitches_;
    faultOn_ = true;
    faultDelay_ = std::chrono::milliseconds(faults.slowMs);
    rig_.sim->SetFaults(faults);
  }

  void ExpectGotoEndedByStop(AxisId axis) {
    // Any stop of an axis ends its go-to, so nothing drives it again unasked.
    EXPECT_NE(Axis(axis).gotoTimerSlot, 1) << NameOf(axis) << " go-to survived a stop";
    EXPECT_NE(Axis(axis).gotoMode, 1) << NameOf(axis) << " GO radio stayed set after a stop";
  }

  // Runs one operator action and checks what must hold after every one of them.
  template <typename Action>
  void Act(Action&& action) {
    const auto start = WallClock::now();
    action();
    const double spent = std::chrono::duration<double>(WallClock::now() - start).count();
    longestAction_ = std::max(longestAction_, spent);
    if (spent > kActionHangGuardSeconds && ++hangs_ <= 5) {
      ADD_FAILURE() << "action " << actions_ << " took " << spent << " s";
    }
    ++actions_;

    const bool boxes = !rig_.host.messages.empty();
    for (const std::string& text : rig_.host.messages) {
      ++messageCounts_[text];
    }
    rig_.host.messages.clear();
    rig_.host.log.clear();

    if (faultOn_ && --faultActionsLeft_ <= 0) {
      SwitchFaultsOff();
    }
    for (AxisId axis : kAxes) {
      AxisWatch& watch = Watch(axis);
      if (watch.active) {
        watch.sawMessage |= boxes;
        watch.sawFault |= FaultNearby();
      }
    }
    ExpectTimerMatchesItsUses();
    for (AxisId axis : kAxes) {
      if (Watch(axis).active && Axis(axis).gotoTimerSlot != 1) {
        Settle(axis);
      }
    }
    // Read off the simulator's log while the line is calm, so that no frame is logged
    // between reading and clearing it; this also keeps the memory it takes bounded.
    if (++actionsSinceFrameCheck_ >= 2000 && LineCalm()) {
      CheckFrames();
    }
  }

  // The one timer runs exactly while some use holds it: stopping one use never takes
  // the ticks from another, and nothing keeps them coming once no use needs them.
  void ExpectTimerMatchesItsUses() {
    bool held = false;
    for (AxisId axis : kAxes) {
      held |= Axis(axis).feedbackTimerSlot == 1 || Axis(axis).gotoTimerSlot == 1;
    }
    if (held != rig_.host.timerArmed && ++timerMismatches_ <= 5) {
      ADD_FAILURE() << "after action " << actions_ << " the timer is "
                    << (rig_.host.timerArmed ? "armed" : "off") << " but its uses say "
                    << (held ? "armed" : "off") << " (pan slots "
                    << Axis(AxisId::Pan).feedbackTimerSlot << "/" << Axis(AxisId::Pan).gotoTimerSlot
                    << ", tilt slots " << Axis(AxisId::Tilt).feedbackTimerSlot << "/"
                    << Axis(AxisId::Tilt).gotoTimerSlot << ")";
    }
  }

  // A go-to has ended: where is the axis?
  void Settle(AxisId axis) {
    AxisWatch& watch = Watch(axis);
    watch.active = false;
    watch.handsOff = false;
    if (watch.stopped) {
      ++outcomes_.excusedStop;
    } else if (watch.sawMessage) {
      ++outcomes_.excusedMessage;
    } else if (watch.driven) {
      ++outcomes_.excusedDriven;
    } else if (watch.sawFault) {
      ++outcomes_.excusedFault;
    } else {
      // Ended by its own step: the stop went out at the last reading's position, and
      // the axis, slow by then, brakes to a standstill within a few hundredths.
      const double degrees = rig_.sim->AxisDegrees(NodeOf(axis));
      if (std::abs(degrees - watch.target) <= kGotoTolerance) {
        ++outcomes_.atTarget;
      } else {
        ++outcomes_.offTarget;
        ADD_FAILURE() << NameOf(axis) << " go-to to " << watch.target << " ended at " << degrees
                      << " degrees (panel read " << Axis(axis).position << ") after action "
                      << actions_;
      }
      EXPECT_EQ(Axis(axis).gotoMode, 0);
    }
  }

  Rig& rig_;
  std::mt19937_64 random_;
  std::array<AxisWatch, 2> watches_{};
  Outcomes outcomes_;
  std::map<std::string, int> messageCounts_;
  bool faultOn_ = false;
  int faultActionsLeft_ = 0;
  WallClock::time_point faultOffAt_{};
  std::chrono::milliseconds faultDelay_{0};
  long faultOffAction_ = 0;
  long lastTimeoutFaultAction_ = 0;
  long actions_ = 0;
  long ticks_ = 0;
  int faultSwitches_ = 0;
  int timeoutFaults_ = 0;
  long framesChecked_ = 0;
  long actionsSinceFrameCheck_ = 0;
  long framesCut_ = 0;
  int malformedFrames_ = 0;
  int ticksRunInsideBoxes_ = 0;
  int timerMismatches_ = 0;
  int hangs_ = 0;
  double longestAction_ = 0.0;
};

TEST(SoakTest, RandomOperatorAgainstAFaultySimulator) {
  const double seconds = SoakSeconds();
  const std::uint64_t seed = SoakSeed();
  std::printf("soak: seed %" PRIu64 " (replay with QUILLON_SOAK_SEED=%" PRIu64 "), %.0f s\n", seed,
              seed, seconds);
  std::fflush(stdout);

  const int descriptorsBefore = OpenDescriptorCount();
  auto rig = std::make_unique<Rig>();
  ASSERT_TRUE(rig->Start());
  Soak soak(*rig, seed);
  soak.ReadLimits();
  if (HasFatalFailure()) {
    return;
  }

  const auto total = std::chrono::duration<double>(seconds);
  const auto warmUp = std::clamp(total / 6, std::chrono::duration<double>(2.0),
                                 std::chrono::duration<double>(20.0));
  soak.RunFor(std::chrono::duration_cast<WallClock::duration>(warmUp));
  const std::size_t residentAfterWarmUp = ResidentBytes();
  soak.RunFor(std::chrono::duration_cast<WallClock::duration>(total - warmUp));
  soak.WindDown();
  soak.CheckFrames();
  const std::size_t residentAtEnd = ResidentBytes();

  soak.Report(stdout);
  std::printf("soak: resident %zu KiB after warm-up, %zu KiB at the end\n",
              residentAfterWarmUp / 1024, residentAtEnd / 1024);
  EXPECT_EQ(soak.outcomes().offTarget, 0);
  EXPECT_GT(soak.outcomes().atTarget, 0) << "no go-to ran to its end undisturbed";

#ifndef QUILLON_SOAK_UNDER_ASAN
  EXPECT_LT(residentAtEnd, residentAfterWarmUp + kMemoryGrowthBound);
#endif

  rig->Stop();
  rig.reset();
  EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
}

}  // namespace
}  // namespace quillon
