#pragma once

#include <string>
#include <string_view>

namespace qm4sim {

// The master side of a pseudo-terminal whose slave is the device a client opens.
// A slave descriptor stays open inside the simulator so that the terminal keeps
// its raw settings and the master never sees a hang-up between two clients.
class PtyLine {
 public:
  enum class ReadStatus { kByte, kNothing, kHungUp };

  PtyLine() = default;
  ~PtyLine() { Close(); }
  PtyLine(const PtyLine&) = delete;
  PtyLine& operator=(const PtyLine&) = delete;

  bool Open(std::string* error);
  void Close();
  bool IsOpen() const { return master_ >= 0; }
  int MasterFd() const { return master_; }
  const std::string& Path() const { return path_; }

  ReadStatus ReadByte(unsigned char* byte);
  // Bytes written that no client has read yet.
  int UnreadByClient() const;
  // Writes the bytes in one piece where the terminal takes them so. A client that
  // reads nothing fills the terminal's buffer; the rest is then dropped after a
  // short wait, as an unread wire would lose it. Returns early when `wakeFd`
  // becomes readable.
  void Write(std::string_view bytes, int wakeFd);

 private:
  bool Fail(std::string* error, const char* what);

  int master_ = -1;
  int slaveHold_ = -1;
  std::string path_;
};

}  // namespace qm4sim
