// The token's file on a real file system: what is made, kept, replaced or refused,
// and with which permissions.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "web/web_token.h"

namespace quillon::web {
namespace {

namespace fs = std::filesystem;

// A well-formed token of 64 lowercase hex characters. The content cases either keep this exact
// value or replace it.
const std::string kGood = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// Reads the whole file as raw bytes, so newlines and carriage returns are compared exactly.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream sits in its own block so the file is closed and flushed before chmod. Setting the
// mode afterwards keeps the result independent of the umask.
void WriteText(const fs::path& path, const std::string& text, mode_t mode) {
  { std::ofstream(path, std::ios::binary) << text; }
  ::chmod(path.c_str(), mode);
}

// lstat does not follow links, so a link is reported as itself. The mask keeps the permission,
// setuid, setgid and sticky bits and drops the file type.
mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A scratch folder per test; the token's folder is `folder` inside it.
class TokenFileTest : public ::testing::Test {
 protected:
  // mkdtemp needs a writable buffer ending in XXXXXX and fills those in place, giving each test
  // its own scratch folder. The config and token folders are not made here, so tests start with
  // them missing unless they call MakeFolder.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quillon-token-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    scratch = pattern;
    folder = scratch / "config" / "quillon";
    file = folder / "web_token";
  }
  // Owner rights are restored first so remove_all can enter folders a test locked down. Errors are
  // swallowed so cleanup never throws.
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(scratch, fs::perms::owner_all, ignored);
    fs::remove_all(scratch, ignored);
  }

  // chmod follows creation because create_directories applies the umask. Only the token folder
  // gets the given mode; its parent keeps the default.
  void MakeFolder(mode_t mode = 0700) {
    fs::create_directories(folder);
    ::chmod(folder.c_str(), mode);
  }

  // Nothing but the token file is left behind (no half-written temporary).
  void ExpectOnlyTheTokenFile() {
    for (const auto& entry : fs::directory_iterator(folder)) {
      EXPECT_EQ(entry.path().filename(), "web_token");
    }
  }

  fs::path scratch;
  fs::path folder;
  fs::path file;
};

TEST_F(TokenFileTest, MissingFoldersAreMadePrivateAndTheFileOwnerOnly) {
  // Both missing folders must be created. The file must hold the token plus one newline at mode
  // 0600, and neither the token folder nor its parent may grant any group or other rights.
  const TokenFile t = LoadOrCreateToken(folder.string());
  ASSERT_EQ(t.origin, TokenOrigin::Created) << t.note;
  EXPECT_TRUE(IsTokenText(t.token));
  EXPECT_EQ(t.path, file.string());
  EXPECT_EQ(ReadText(file), t.token + "\n");
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(ModeOf(folder) & 0077, 0u);
  EXPECT_EQ(ModeOf(folder.parent_path()) & 0077, 0u);
  ExpectOnlyTheTokenFile();
}

TEST_F(TokenFileTest, TheNextStartLoadsTheSameToken) {
  // A second call on the same folder must read back what the first wrote instead of making a new
  // token.
  const TokenFile first = LoadOrCreateToken(folder.string());
  const TokenFile second = LoadOrCreateToken(folder.string());
  EXPECT_EQ(second.origin, TokenOrigin::Loaded) << second.note;
  EXPECT_EQ(second.token, first.token);
}

// The window and the service of one user may start together: both must end up with
// the token that is in the file.
TEST_F(TokenFileTest, ProgramsStartingTogetherShareOneToken) {
  // Each round uses a fresh folder, so all six threads race to create it. Exactly one may report
  // Created, and every thread must return the token that ended up in the file. The threads capture
  // by reference, which holds because all of them are joined before got and shared go out of
  // scope.
  for (int round = 0; round < 20; ++round) {
    const fs::path shared = scratch / std::to_string(round);
    std::array<TokenFile, 6> got;
    std::vector<std::thread> starts;
    for (TokenFile& t : got) {
      starts.emplace_back([&t, &shared] { t = LoadOrCreateToken(shared.string()); });
    }
    for (std::thread& s : starts) {
      s.join();
    }
    const std::string inFile = ReadText(shared / "web_token");
    int created = 0;
    for (const TokenFile& t : got) {
      EXPECT_EQ(t.token + "\n", inFile) << t.note;
      created += t.origin == TokenOrigin::Created ? 1 : 0;
    }
    EXPECT_EQ(created, 1);
  }
}

// systemd makes a StateDirectory 0755: readable is fine, writable by others is not.
TEST_F(TokenFileTest, AnExistingFolderReadableByOthersIsUsed) {
  // 0755 grants no write rights to others, so the folder is accepted and its mode left untouched.
  // The file still comes out 0600.
  MakeFolder(0755);
  const TokenFile t = LoadOrCreateToken(folder.string());
  EXPECT_EQ(t.origin, TokenOrigin::Created) << t.note;
  EXPECT_EQ(ModeOf(folder), 0755u);
  EXPECT_EQ(ModeOf(file), 0600u);
}

struct FileCase {
  const char* name;
  std::string content;
  mode_t mode;
  TokenOrigin origin;
};

class TokenFileContentTest : public TokenFileTest,
                             public ::testing::WithParamInterface<FileCase> {};

// In every case the result is valid token text and the file starts with it at mode 0600. The
// original token survives only when Loaded, and a note is given exactly when it was not loaded.
TEST_P(TokenFileContentTest, KeepsOnlyAPrivateGoodToken) {
  const FileCase& c = GetParam();
  MakeFolder();
  WriteText(file, c.content, c.mode);
  const TokenFile t = LoadOrCreateToken(folder.string());
  ASSERT_EQ(t.origin, c.origin) << t.note;
  EXPECT_TRUE(IsTokenText(t.token));
  EXPECT_EQ(t.token == kGood, c.origin == TokenOrigin::Loaded);
  EXPECT_EQ(ReadText(file).substr(0, kTokenTextLength), t.token);
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(t.note.empty(), c.origin == TokenOrigin::Loaded);
  ExpectOnlyTheTokenFile();
}

// Any mode other than 0600 leads to Replaced, even the stricter 0400. So does content other than
// one lowercase token followed by at most a bare newline; capitals and a carriage return count as
// bad.
INSTANTIATE_TEST_SUITE_P(
    Files, TokenFileContentTest,
    ::testing::Values(
        FileCase{"Good", kGood + "\n", 0600, TokenOrigin::Loaded},
        FileCase{"GoodWithoutNewline", kGood, 0600, TokenOrigin::Loaded},
        FileCase{"ReadableByOthers", kGood + "\n", 0644, TokenOrigin::Replaced},
        FileCase{"ReadableByGroup", kGood + "\n", 0640, TokenOrigin::Replaced},
        FileCase{"OwnerReadOnly", kGood + "\n", 0400, TokenOrigin::Replaced},
        FileCase{"Executable", kGood + "\n", 0700, TokenOrigin::Replaced},
        FileCase{"Empty", "", 0600, TokenOrigin::Replaced},
        FileCase{"Short", kGood.substr(1) + "\n", 0600, TokenOrigin::Replaced},
        FileCase{"TwoLines", kGood + "\n" + kGood + "\n", 0600, TokenOrigin::Replaced},
        FileCase{"CarriageReturn", kGood + "\r\n", 0600, TokenOrigin::Replaced},
        FileCase{"Capitals", "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF",
                 0600, TokenOrigin::Replaced},
        FileCase{"Huge", std::string(100000, 'a'), 0600, TokenOrigin::Replaced}),
    [](const auto& info) { return std::string(info.param.name); });

// What is not ours to change is left exactly as it was.
struct RefuseCase {
  const char* name;
  void (*make)(const fs::path& folder, const fs::path& file);
};

class TokenFileRefusedTest : public TokenFileTest,
                             public ::testing::WithParamInterface<RefuseCase> {};

// The entry's type is captured with symlink_status, which does not follow links, so the check sees
// whether the link, folder, pipe or missing entry itself changed. A refusal must give no token and
// a non-empty note.
TEST_P(TokenFileRefusedTest, RefusesAndLeavesItAlone) {
  GetParam().make(folder, file);
  std::error_code ignored;
  const auto before = fs::symlink_status(file, ignored).type();
  const TokenFile t = LoadOrCreateToken(folder.string());
  EXPECT_EQ(t.origin, TokenOrigin::Refused);
  EXPECT_TRUE(t.token.empty());
  EXPECT_FALSE(t.note.empty());
  EXPECT_EQ(fs::symlink_status(file, ignored).type(), before);
}

// Each maker builds one layout to refuse: the file as a live or dangling link, a folder or a pipe;
// the token folder as a regular file; or a token folder writable by its group or by everyone,
// sticky or not.
INSTANTIATE_TEST_SUITE_P(
    Unsafe, TokenFileRefusedTest,
    ::testing::Values(RefuseCase{"FileIsALink",
                                 [](const fs::path& folder, const fs::path& file) {
                                   fs::create_directories(folder);
                                   ::chmod(folder.c_str(), 0700);
                                   WriteText(folder / "elsewhere", kGood, 0600);
                                   fs::create_symlink(folder / "elsewhere", file);
                                 }},
                      RefuseCase{"FileIsADanglingLink",
                                 [](const fs::path& folder, const fs::path& file) {
                                   fs::create_directories(folder);
                                   ::chmod(folder.c_str(), 0700);
                                   fs::create_symlink(folder / "nowhere", file);
                                 }},
                      RefuseCase{"FileIsAFolder",
                                 [](const fs::path& folder, const fs::path& file) {
                                   fs::create_directories(file);
                                   ::chmod(folder.c_str(), 0700);
                                 }},
                      RefuseCase{"FileIsAPipe",
                                 [](const fs::path& folder, const fs::path& file) {
                                   fs::create_directories(folder);
                                   ::chmod(folder.c_str(), 0700);
                                   ::mkfifo(file.c_str(), 0600);
                                 }},
                      RefuseCase{"FolderIsAFile",
                                 [](const fs::path& folder, const fs::path&) {
                                   fs::create_directories(folder.parent_path());
                                   WriteText(folder, kGood, 0600);
                                 }},
                      RefuseCase{"FolderWritableByGroup",
                                 [](const fs::path& folder, const fs::path&) {
                                   fs::create_directories(folder);
                                   ::chmod(folder.c_str(), 0770);
                                 }},
                      RefuseCase{"FolderWritableByAll",
                                 [](const fs::path& folder, const fs::path&) {
                                   fs::create_directories(folder);
                                   ::chmod(folder.c_str(), 01777);
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// The target behind the link must keep its 0644 mode and the link must still point to it. The
// result is ignored because the refusal itself is checked in the suite above.
TEST_F(TokenFileTest, ALinkedFileKeepsItsTargetAndItsMode) {
  MakeFolder();
  WriteText(folder / "elsewhere", kGood, 0644);
  fs::create_symlink(folder / "elsewhere", file);
  LoadOrCreateToken(folder.string());
  EXPECT_EQ(ModeOf(folder / "elsewhere"), 0644u);
  EXPECT_EQ(fs::read_symlink(file), folder / "elsewhere");
}

// Both an empty folder and a relative one are refused.
TEST_F(TokenFileTest, NoAbsoluteFolderIsRefused) {
  EXPECT_EQ(LoadOrCreateToken("").origin, TokenOrigin::Refused);
  EXPECT_EQ(LoadOrCreateToken("relative/quillon").origin, TokenOrigin::Refused);
}

// Only root can hand a file to another user; elsewhere this case cannot be set up.
TEST_F(TokenFileTest, AFileOfAnotherUserIsRefused) {
  // Only root can give a file to another user, so elsewhere the case is skipped rather than
  // failed.
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to give the file away";
  }
  MakeFolder();
  WriteText(file, kGood + "\n", 0600);
  ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  // The file of another user is refused and its content left exactly as it was.
  const TokenFile t = LoadOrCreateToken(folder.string());
  EXPECT_EQ(t.origin, TokenOrigin::Refused);
  EXPECT_EQ(ReadText(file), kGood + "\n");
}

TEST_F(TokenFileTest, AFolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to give the folder away";
  }
  MakeFolder();
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  // The folder is refused before anything is written into it.
  EXPECT_EQ(LoadOrCreateToken(folder.string()).origin, TokenOrigin::Refused);
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace quillon::web
