#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "panel/data_exchange.h"
#include "panel/port_settings.h"
#include "ui/dialog_builder.h"

namespace quillon {

// The port configuration dialog: port, baud rate and echo as three radio groups.
// OK (or Enter) stores the choice; the close box and Escape end it without any
// exchange, leaving the construction values.
class CComPortDlg : public QDialog {
 public:
  explicit CComPortDlg(QWidget* parent = nullptr);
  ~CComPortDlg() override;

  // Shows the settings in the controls, then runs the dialog modally.
  int DoModal();

  void DoDataExchange(DataExchange& dx);
  bool UpdateData(bool toFields);

  std::string GetPortName() const { return settings_.GetPortName(); }
  std::uint32_t GetBaudRate() const { return settings_.GetBaudRate(); }
  int GetEchoEnabled() const { return settings_.GetEchoEnabled(); }
  const PortSettings& settings() const { return settings_; }

  QWidget* Control(int id) const { return built_.Control(id); }

  void accept() override;  // the OK command

 protected:
  void OnOK();

 private:
  PortSettings settings_;
  BuiltDialog built_;
};

}  // namespace quillon
