// Lock files against real processes: who is a live holder, whose lock is stale, and
// where the lock files go.
#include "link/uucp_lock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "integration/link/lock_files.h"
#include "integration/link/pty_pair.h"
#include "link/posix_serial_port.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using std::chrono::seconds;
using testing::LockPathIn;
using testing::LockText;
using testing::OtherProcess;
using testing::PtyPair;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteLockFile;
using Result = UucpLock::Result;

class UucpLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    ASSERT_FALSE(locks.path().empty());
  }

  std::string LockPath() const { return LockPathIn(locks.path(), pty.slavePath()); }

  PtyPair pty;
  TempDir locks;
  UucpLock lock{locks.path()};
};

// Who the lock file names, and how long before now it was written.
enum class Holder { kOlderProcess, kNewProcess, kNewProcessWithTheDevice, kDeadProcess };

struct HolderCase {
  const char* name;
  Holder holder;
  seconds fileAge;
  Result result;
};

void PrintTo(const HolderCase& row, std::ostream* out) {
  *out << row.name;
}

class LockHolderTest : public UucpLockTest, public ::testing::WithParamInterface<HolderCase> {};

TEST_P(LockHolderTest, LiveHoldersFromBeforeTheFileHoldIt) {
  const Holder holder = GetParam().holder;
  std::optional<OtherProcess> process;
  int pid = getppid();  // started before this test
  if (holder == Holder::kDeadProcess) {
    pid = testing::DeadPid();
  } else if (holder != Holder::kOlderProcess) {
    process.emplace(holder == Holder::kNewProcessWithTheDevice ? pty.slavePath() : "");
    ASSERT_TRUE(process->started());
    pid = process->pid();
  }
  WriteLockFile(LockPath(), pid);
  ASSERT_TRUE(testing::Backdate(LockPath(), GetParam().fileAge));

  int holderPid = 0;
  EXPECT_EQ(lock.Acquire(pty.slavePath(), &holderPid), GetParam().result);
  if (GetParam().result == Result::kHeld) {
    EXPECT_EQ(holderPid, pid);
    EXPECT_EQ(UucpLock::ParseHolder(ReadFile(LockPath())), pid) << "left alone";
  } else {
    EXPECT_EQ(ReadFile(LockPath()), LockText(getpid()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Holders, LockHolderTest,
    ::testing::Values(
        HolderCase{"OlderProcessFreshFile", Holder::kOlderProcess, seconds(0), Result::kHeld},
        HolderCase{"NewProcessFreshFile", Holder::kNewProcess, seconds(0), Result::kHeld},
        // The file is older than the process: the pid was reused.
        HolderCase{"NewProcessHourOldFile", Holder::kNewProcess, hours(1), Result::kTaken},
        HolderCase{"NewProcessFileFromLastYear", Holder::kNewProcess, hours(24 * 365),
                   Result::kTaken},
        // Unless it has the device open: then the clock lied about the file's age.
        HolderCase{"NewProcessWithTheDeviceHourOldFile", Holder::kNewProcessWithTheDevice, hours(1),
                   Result::kHeld},
        HolderCase{"DeadProcess", Holder::kDeadProcess, seconds(0), Result::kTaken}),
    [](const auto& info) { return info.param.name; });

// A lock this process left (or a pid reused from an earlier process of ours) is ours
// to take over, and goes when we let go.
TEST_F(UucpLockTest, LockThisProcessLeft_IsTakenOverAndGoesWithTheRelease) {
  WriteLockFile(LockPath(), getpid());
  ASSERT_TRUE(testing::Backdate(LockPath(), hours(1)));

  ASSERT_EQ(lock.Acquire(pty.slavePath()), Result::kTaken);
  EXPECT_GT(fs::last_write_time(LockPath()),
            fs::file_time_type::clock::now() - std::chrono::minutes(30))
      << "written anew";
  lock.Release();
  EXPECT_FALSE(fs::exists(LockPath()));
}

// The kernel's exclusive open turns the second one away; its failure must not take
// the first one's lock with it.
TEST_F(UucpLockTest, SecondLockOfThisProcessOnTheDevice_LeavesTheFirstOnesFile) {
  ASSERT_EQ(lock.Acquire(pty.slavePath()), Result::kTaken);
  UucpLock second(locks.path());
  EXPECT_EQ(second.Acquire(pty.slavePath()), Result::kTaken);
  second.Release();
  EXPECT_EQ(ReadFile(LockPath()), LockText(getpid()));
  lock.Release();
  EXPECT_FALSE(fs::exists(LockPath()));
}

// Reading what is under the lock's name must not wait for a writer that never comes.
TEST_F(UucpLockTest, FifoUnderTheLockName_IsRemovedWithoutWaiting) {
  ASSERT_EQ(mkfifo(LockPath().c_str(), 0644), 0);
  EXPECT_EQ(lock.Acquire(pty.slavePath()), Result::kTaken);
  EXPECT_EQ(ReadFile(LockPath()), LockText(getpid()));
}

// Sets an environment variable for one test, and puts back what was there.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) {
      old_ = old;
    }
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(UucpLockTest, PortWithoutALockFolderOfItsOwn_UsesTheFolderTheVariableNames) {
  const ScopedVariable folder("QUILLON_LOCK_DIR", locks.path());
  PosixSerialPort port;
  ASSERT_TRUE(port.Open(pty.slavePath()));
  EXPECT_EQ(ReadFile(LockPath()), LockText(getpid()));
  port.Close();
  EXPECT_FALSE(fs::exists(LockPath()));
}

}  // namespace
}  // namespace quillon
