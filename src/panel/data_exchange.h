#pragma once

#include <string>
#include <string_view>

#include "link/link_host.h"
#include "panel/number_text.h"

namespace quillon {

// What the data exchange needs of a dialog's controls, addressed by control id.
// Radio groups are addressed by the id of their first button; index -1 means no
// button of the group is selected.
class ExchangeControls {
 public:
  virtual ~ExchangeControls() = default;
  virtual std::string GetText(int id) const = 0;
  virtual void SetText(int id, const std::string& text) = 0;
  virtual int GetRadioIndex(int firstId) const = 0;
  virtual void SetRadioIndex(int firstId, int index) = 0;
  // 0 clear, 1 marked, 2 indeterminate.
  virtual int GetCheck(int id) const = 0;
  virtual void SetCheck(int id, int state) = 0;
  // Puts the keyboard focus on the control and selects its whole text.
  virtual void FocusAndSelect(int id) = 0;
};

// Where validation messages go; returns once the operator has dismissed the box.
class ExchangeMessages {
 public:
  virtual ~ExchangeMessages() = default;
  virtual void ShowMessage(const std::string& text) = 0;
};

// Validation messages shown the way the host shows every message.
class HostMessages : public ExchangeMessages {
 public:
  explicit HostMessages(LinkHost& host) : host_(host) {}
  void ShowMessage(const std::string& text) override { host_.ShowMessage(text); }

 private:
  LinkHost& host_;
};

inline constexpr const char* kEnterInteger = "Please enter an integer.";
inline constexpr const char* kEnterIntegerBetween = "Please enter an integer between %1 and %2.";
inline constexpr const char* kEnterNumber = "Please enter a number.";
inline constexpr const char* kEnterNumberBetween = "Please enter a number between %1 and %2.";
inline constexpr const char* kEnterNoMoreThan = "Please enter no more than %1 characters.";

// One run of a dialog's data exchange in one direction. Items are exchanged in
// the order they are called; towards the fields, the first item that fails its
// validation shows its message, takes the focus with its text selected and ends
// the run: every later item is left alone.
class DataExchange {
 public:
  DataExchange(bool toFields, ExchangeControls& controls, ExchangeMessages& messages)
      : toFields_(toFields), controls_(controls), messages_(messages) {}

  bool toFields() const { return toFields_; }
  bool failed() const { return failed_; }

  void Integer(int id, int& field);
  void Integer(int id, int& field, int min, int max);
  void Number(int id, float& field, float min, float max);
  void Text(int id, std::string& field);
  void Text(int id, std::string& field, int maxChars);
  void Radio(int firstId, int& field);
  void Check(int id, int& field);

 private:
  bool ReadInteger(int id, int& field);
  void ShowText(int id, const std::string& text);
  void Fail(int id, const std::string& message);

  bool toFields_;
  bool failed_ = false;
  ExchangeControls& controls_;
  ExchangeMessages& messages_;
};

}  // namespace quillon
