// The token's file: its folder checked or made, the file read without following a
// link or blocking on a pipe, and a new token written beside it and then linked or
// renamed into place, so a reader never sees half a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "web/web_token.h"

namespace quillon::web {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
constexpr std::size_t kMaxFileBytes = 256;  // a token and a newline, with room to spare

constexpr const char* kNoFolder = "no folder for the token: neither HOME nor XDG_CONFIG_HOME";
constexpr const char* kFolderNotDirectory = "is not a directory";
constexpr const char* kFolderNotOurs = "belongs to another user";
constexpr const char* kFolderWritable = "may be written by other users (chmod go-w)";
constexpr const char* kFileNotRegular = "is a link or not a regular file: left alone";
constexpr const char* kFileNotOurs = "belongs to another user: left alone";
constexpr const char* kFileMode0600 = "was not mode 0600: replaced by a new token";
constexpr const char* kFileNoToken = "held no token: replaced by a new token";
constexpr const char* kNoRandom = "the kernel gave no random bytes";
constexpr const char* kFileKeepsChanging = "appeared and vanished while being read";

std::string Failure(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

TokenFile Refused(std::string path, std::string note) {
  return TokenFile{TokenOrigin::Refused, {}, std::move(path), std::move(note)};
}

// mkdir -p, each new folder 0700; an existing one is only checked by the caller.
bool MakeFolders(const std::string& folder, std::string& note) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), kFolderMode) != 0 && errno != EEXIST) {
      note = Failure(part, errno);
      return false;
    }
    if (slash == std::string::npos) {
      return true;
    }
  }
}

// An empty answer: the folder is safe to keep the token in.
std::string CheckFolder(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    return Failure(folder, errno);
  }
  if (!S_ISDIR(st.st_mode)) {
    return folder + " " + kFolderNotDirectory;
  }
  if (st.st_uid != ::geteuid()) {
    return folder + " " + kFolderNotOurs;
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return folder + " " + kFolderWritable;
  }
  return {};
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Puts the written temporary file in place: a new file only where none is yet (so of
// two programs starting together the first one's token stays), a replacement over
// the old one.
bool PutInPlace(const std::string& temp, const std::string& path, TokenOrigin origin) {
  if (origin != TokenOrigin::Created) {
    return ::rename(temp.c_str(), path.c_str()) == 0;
  }
  const bool linked = ::link(temp.c_str(), path.c_str()) == 0;
  const int error = errno;
  ::unlink(temp.c_str());
  errno = error;
  return linked;
}

// Writes a new token into a temporary file of mode 0600 and puts it in place. Empty
// when another program created the file first.
std::optional<TokenFile> WriteNewToken(const std::string& folder, const std::string& path,
                                       TokenOrigin origin, std::string note) {
  const std::string token = GenerateToken();
  if (token.empty()) {
    return Refused(path, kNoRandom);
  }
  std::string temp = folder + "/." + std::string(kTokenFileName) + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) {
    return Refused(path, Failure(temp, errno));
  }
  const bool written =
      ::fchmod(fd, kFileMode) == 0 && WriteAll(fd, token + "\n") && ::fsync(fd) == 0;
  const int writeError = errno;
  ::close(fd);
  if (!written) {
    ::unlink(temp.c_str());
    return Refused(path, Failure(temp, writeError));
  }
  if (!PutInPlace(temp, path, origin)) {
    if (origin == TokenOrigin::Created && errno == EEXIST) {
      return std::nullopt;
    }
    const int placeError = errno;
    ::unlink(temp.c_str());
    return Refused(path, Failure(path, placeError));
  }
  return TokenFile{origin, token, path, std::move(note)};
}

// Reads what the file holds, at most kMaxFileBytes + 1 bytes.
std::string ReadSome(int fd) {
  std::string text(kMaxFileBytes + 1, '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  text.resize(done);
  return text;
}

std::string_view WithoutNewline(std::string_view text) {
  if (!text.empty() && text.back() == '\n') {
    text.remove_suffix(1);
  }
  return text;
}

// The existing file, open without following a link and without waiting on a pipe.
TokenFile ReadExisting(int fd, const std::string& folder, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    return Refused(path, Failure(path, errno));
  }
  if (!S_ISREG(st.st_mode)) {
    return Refused(path, path + " " + kFileNotRegular);
  }
  if (st.st_uid != ::geteuid()) {
    return Refused(path, path + " " + kFileNotOurs);
  }
  if ((st.st_mode & 07777) != kFileMode) {
    return *WriteNewToken(folder, path, TokenOrigin::Replaced, path + " " + kFileMode0600);
  }
  const std::string text = ReadSome(fd);
  const std::string_view token = WithoutNewline(text);
  if (!IsTokenText(token)) {
    return *WriteNewToken(folder, path, TokenOrigin::Replaced, path + " " + kFileNoToken);
  }
  return TokenFile{TokenOrigin::Loaded, std::string(token), path, {}};
}

}  // namespace

TokenFile LoadOrCreateToken(const std::string& folder) {
  if (folder.empty() || folder.front() != '/') {
    return Refused({}, kNoFolder);
  }
  std::string note;
  if (!MakeFolders(folder, note)) {
    return Refused({}, note);
  }
  if (std::string problem = CheckFolder(folder); !problem.empty()) {
    return Refused({}, problem);
  }
  const std::string path = folder + "/" + std::string(kTokenFileName);
  // A second look only when another program made the file between our two steps.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      if (auto made = WriteNewToken(folder, path, TokenOrigin::Created, {})) {
        return *made;
      }
      continue;
    }
    if (fd < 0 && errno == ELOOP) {
      return Refused(path, path + " " + kFileNotRegular);
    }
    if (fd < 0) {
      return Refused(path, Failure(path, errno));
    }
    TokenFile result = ReadExisting(fd, folder, path);
    ::close(fd);
    return result;
  }
  return Refused(path, path + " " + kFileKeepsChanging);
}

}  // namespace quillon::web
