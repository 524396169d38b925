// Who holds a serial lock file: the parsing of what the kernel says about a process,
// and the verdict on a holder, over processes and clocks played by a fake.
#include "link/lock_holder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "link/uucp_lock.h"

namespace quillon {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A row pairs stat text with the start ticks expected from it, nullopt where parsing must fail.
struct StartTicksCase {
  const char* name;
  std::string stat;
  std::optional<std::uint64_t> ticks;
};

// Rows print by name only, so a failure names the row rather than dumping the raw text.
void PrintTo(const StartTicksCase& row, std::ostream* out) {
  *out << row.name;
}

// Fields 3 to 21 of a sleeping shell, then the start time and the fields after it.
const std::string kFieldsBefore = " S 1 1234 1234 34816 1234 4194304 120 0 0 0 1 0 0 0 20 0 1 0 ";
// Fields 23 onward, ending in a newline, so the start time is never the text's last token in most
// rows.
const std::string kFieldsAfter = " 8916992 876 18446744073709551615 1 1 0 0 0 65536 0 0 0 17 1\n";

// Builds a stat line for pid 1234 with the given name in parentheses and the start time as field
// 22.
std::string Stat(const std::string& name, const std::string& startTime) {
  return "1234 (" + name + ")" + kFieldsBefore + startTime + kFieldsAfter;
}

class StartTicksTest : public ::testing::TestWithParam<StartTicksCase> {};

TEST_P(StartTicksTest, ReadsFieldTwentyTwoOrNothing) {
  EXPECT_EQ(ParseStartTicks(GetParam().stat), GetParam().ticks);
}

// Names holding ")" or a newline still parse, so the fields are counted after the name's last ")";
// ticks must be bare decimal digits that fit 64 bits, so one past the largest value, a sign or a
// letter give nothing.
INSTANTIATE_TEST_SUITE_P(
    Texts, StartTicksTest,
    ::testing::Values(
        StartTicksCase{"Plain", Stat("bash", "123456"), 123456},
        StartTicksCase{"NameWithSpacesAndParentheses", Stat("a) (b c) 9 9", "77"), 77},
        StartTicksCase{"NameWithNewline", Stat("x\n) 5", "42"), 42},
        StartTicksCase{"LargestTicks", Stat("x", "18446744073709551615"), 18446744073709551615ULL},
        StartTicksCase{"TicksTooLarge", Stat("x", "18446744073709551616"), std::nullopt},
        StartTicksCase{"NegativeTicks", Stat("x", "-5"), std::nullopt},
        StartTicksCase{"SignedTicks", Stat("x", "+5"), std::nullopt},
        StartTicksCase{"LetterInTicks", Stat("x", "12a"), std::nullopt},
        StartTicksCase{"EmptyTicks", Stat("x", ""), std::nullopt},
        StartTicksCase{"TextEndsAtTheStartTime", "1 (x)" + kFieldsBefore + "99", 99},
        StartTicksCase{"TextEndsBeforeTheStartTime", "1 (x)" + kFieldsBefore, std::nullopt},
        StartTicksCase{"NoName", "1 x" + kFieldsBefore + "5" + kFieldsAfter, std::nullopt},
        StartTicksCase{"NothingAfterTheName", "1 (x)", std::nullopt},
        StartTicksCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// Processes as a test wants them: alive or not, started when it says, holding the
// device or not, each answer possibly unreadable.
class FakeProcesses : public ProcessProbe {
 public:
  // Default-built, a process has no readable start time and does not hold the device.
  struct Process {
    std::optional<WallTime> started;
    std::optional<bool> hasDevice = false;
  };

  bool Alive(int pid) const override { return processes.count(pid) != 0; }
  std::optional<WallTime> StartTime(int pid) const override {
    return Alive(pid) ? processes.at(pid).started : std::nullopt;
  }
  // Records the path it was asked about, so a test can check which device the verdict looked for.
  std::optional<bool> HasOpen(int pid, const std::string& devicePath) const override {
    asked = devicePath;
    return Alive(pid) ? processes.at(pid).hasDevice : std::nullopt;
  }

  std::map<int, Process> processes;
  // Mutable because HasOpen is const yet must write it.
  mutable std::string asked;
};

constexpr int kOtherPid = 4242;
constexpr int kOwnPid = -1;  // stands for this process's pid, known only at run time
const std::string kDevice = "/dev/ttyUSB0";
// Fifty years past WallTime's zero, so the rows' offsets of an hour or a day fall on both sides of
// it.
const WallTime kWritten = WallTime() + hours(24 * 365 * 50);  // the lock file's time

// Without a process the pid has no entry, and the probe answers as for a dead process.
struct HolderCase {
  const char* name;
  int pid;
  std::optional<FakeProcesses::Process> process;  // nullopt: no such process
  HolderVerdict verdict;
};

void PrintTo(const HolderCase& row, std::ostream* out) {
  *out << row.name;
}

class JudgeHolderTest : public ::testing::TestWithParam<HolderCase> {};

// A row's process is put under the pid actually judged, so JudgeHolder sees it alive.
TEST_P(JudgeHolderTest, ReachesTheVerdict) {
  FakeProcesses processes;
  const int pid = GetParam().pid == kOwnPid ? getpid() : GetParam().pid;
  if (GetParam().process) {
    processes.processes[pid] = *GetParam().process;
  }
  EXPECT_EQ(JudgeHolder(pid, kWritten, kDevice, processes), GetParam().verdict);
}

using Process = FakeProcesses::Process;
// A process that started before the lock file, or within a second after it, still holds it; by ten
// seconds after it is stale unless it has the device open. An unreadable start time leaves the
// lock held, while unreadable descriptors leave a late starter stale.
INSTANTIATE_TEST_SUITE_P(
    Holders, JudgeHolderTest,
    ::testing::Values(
        HolderCase{"NoPid", 0, std::nullopt, HolderVerdict::kStale},
        HolderCase{"DeadProcess", kOtherPid, std::nullopt, HolderVerdict::kStale},
        HolderCase{"ThisProcess", kOwnPid, Process{kWritten - hours(1)},
                   HolderVerdict::kThisProcess},
        HolderCase{"ThisProcessStartedLater", kOwnPid, Process{kWritten + hours(1)},
                   HolderVerdict::kThisProcess},
        HolderCase{"StartedAnHourBeforeTheFile", kOtherPid, Process{kWritten - hours(1)},
                   HolderVerdict::kHeld},
        HolderCase{"StartedAsTheFileWasWritten", kOtherPid, Process{kWritten},
                   HolderVerdict::kHeld},
        // The clock's resolution and small steps of the wall clock.
        HolderCase{"StartedASecondAfterTheFile", kOtherPid, Process{kWritten + seconds(1)},
                   HolderVerdict::kHeld},
        HolderCase{"StartedTenSecondsAfterTheFile", kOtherPid, Process{kWritten + seconds(10)},
                   HolderVerdict::kStale},
        HolderCase{"StartedADayAfterTheFile", kOtherPid, Process{kWritten + hours(24)},
                   HolderVerdict::kStale},
        HolderCase{"StartTimeUnreadable", kOtherPid, Process{std::nullopt}, HolderVerdict::kHeld},
        // A wall clock set forward since the file was written makes it look older.
        HolderCase{"StartedAfterButHasTheDeviceOpen", kOtherPid,
                   Process{kWritten + hours(24), true}, HolderVerdict::kHeld},
        HolderCase{"StartedAfterDescriptorsUnreadable", kOtherPid,
                   Process{kWritten + hours(24), std::nullopt}, HolderVerdict::kStale}),
    [](const auto& info) { return info.param.name; });

// The device path given to JudgeHolder is the one passed on to HasOpen.
TEST(JudgeHolderDeviceTest, AsksAboutTheDeviceOfTheLock) {
  FakeProcesses processes;
  processes.processes[kOtherPid] = Process{kWritten + hours(1), true};
  EXPECT_EQ(JudgeHolder(kOtherPid, kWritten, "/dev/ttyACM3", processes), HolderVerdict::kHeld);
  EXPECT_EQ(processes.asked, "/dev/ttyACM3");
}

struct DirectoryCase {
  const char* name;
  const char* variable;
  std::string directory;
};

void PrintTo(const DirectoryCase& row, std::ostream* out) {
  *out << row.name;
}

class LockDirectoryTest : public ::testing::TestWithParam<DirectoryCase> {};

// Only an absolute path from the variable is taken; anything else falls back to "/var/lock".
TEST_P(LockDirectoryTest, AbsolutePathsOnly) {
  EXPECT_EQ(UucpLock::DirectoryFrom(GetParam().variable), GetParam().directory);
}

// A slash and 4096 letters, 4097 characters in all, long enough to be refused.
const std::string kLongPath = "/" + std::string(4096, 'x');
INSTANTIATE_TEST_SUITE_P(Variables, LockDirectoryTest,
                         ::testing::Values(DirectoryCase{"Unset", nullptr, "/var/lock"},
                                           DirectoryCase{"Empty", "", "/var/lock"},
                                           DirectoryCase{"Relative", "locks", "/var/lock"},
                                           DirectoryCase{"TooLong", kLongPath.c_str(), "/var/lock"},
                                           DirectoryCase{"Absolute", "/tmp/quillon-locks",
                                                         "/tmp/quillon-locks"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quillon
