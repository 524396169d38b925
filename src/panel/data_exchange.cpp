/*
 * Moves values between a dialog's controls and the fields it edits, one item per call, in the
 * direction the run was built for. Towards the controls, each value is formatted and written only
 * where the text differs. Towards the fields, text is parsed, checked against its limits and
 * stored. The first failure shows its message, focuses and selects the control, and sets failed_,
 * after which every later call returns at once.
 */
#include "panel/data_exchange.h"

#include <string>

namespace quillon {

void DataExchange::Integer(int id, int& field) {
  if (failed_) {
    return;
  }
  if (!toFields_) {
    ShowText(id, std::to_string(field));
    return;
  }
  ReadInteger(id, field);
}

void DataExchange::Integer(int id, int& field, int min, int max) {
  if (failed_) {
    return;
  }
  if (!toFields_) {
    ShowText(id, std::to_string(field));
    return;
  }
  // The value is stored before the range test: a number out of range stays in its field.
  if (ReadInteger(id, field) && (field < min || field > max)) {
    Fail(id, FormatMessage(kEnterIntegerBetween, std::to_string(min), std::to_string(max)));
  }
}

bool DataExchange::ReadInteger(int id, int& field) {
  const std::string text = controls_.GetText(id);
  const Scanned<int> scanned = ScanInteger(FirstCharacters(text, kNumberTextLimit));
  if (!scanned.ok) {
    Fail(id, kEnterInteger);
    return false;
  }
  field = scanned.value;
  return true;
}

void DataExchange::Number(int id, float& field, float min, float max) {
  if (failed_) {
    return;
  }
  if (!toFields_) {
    ShowText(id, FormatNumber(field));
    return;
  }
  const std::string text = controls_.GetText(id);
  const Scanned<double> scanned = ScanNumber(FirstCharacters(text, kNumberTextLimit));
  if (!scanned.ok) {
    Fail(id, kEnterNumber);
    return;
  }
  // Unlike a parse failure, which leaves the field untouched, a value out of range is stored
  // before the test fails, so the field keeps it.
  field = ToSingle(scanned.value);
  if (field < min || field > max) {
    Fail(id, FormatMessage(kEnterNumberBetween, FormatNumber(min), FormatNumber(max)));
  }
}

void DataExchange::Text(int id, std::string& field) {
  Text(id, field, -1);
}

void DataExchange::Text(int id, std::string& field, int maxChars) {
  if (failed_) {
    return;
  }
  if (!toFields_) {
    ShowText(id, field);
    return;
  }
  field = controls_.GetText(id);
  // A negative maxChars, as the two-argument overload passes, skips the length test. Text that is
  // too long is still stored in the field.
  if (maxChars >= 0 && CharacterCount(field) > maxChars) {
    Fail(id, FormatMessage(kEnterNoMoreThan, std::to_string(maxChars)));
  }
}

void DataExchange::Radio(int firstId, int& field) {
  if (failed_) {
    return;
  }
  if (toFields_) {
    field = controls_.GetRadioIndex(firstId);
  } else {
    controls_.SetRadioIndex(firstId, field);
  }
}

void DataExchange::Check(int id, int& field) {
  if (failed_) {
    return;
  }
  if (toFields_) {
    field = controls_.GetCheck(id);
    return;
  }
  // A state outside 0..2 is reset to 0 in the field itself before it is shown, so even a display
  // run can change the field.
  if (field < 0 || field > 2) {
    field = 0;
  }
  controls_.SetCheck(id, field);
}

void DataExchange::ShowText(int id, const std::string& text) {
  // Replacing equal text would still move the caret and repaint.
  if (controls_.GetText(id) != text) {
    controls_.SetText(id, text);
  }
}

void DataExchange::Fail(int id, const std::string& message) {
  messages_.ShowMessage(message);
  controls_.FocusAndSelect(id);
  failed_ = true;
}

}  // namespace quillon
