/*
 * Drives the port-selection dialog with real clicks and keys through a ModalResponder. The
 * responder runs the queued portActions in order, one for each port dialog shown, counts those
 * dialogs in portDialogs, and records message boxes in messages. The first tests check the dialog
 * alone: its defaults, which ways of ending it keep a choice, and its disabled buttons. The later
 * tests run it through the panel's OnInitDialog start-up against a FakeSerialPort, whose log shows
 * the opens tried and whose heldNames and failOpen make opens fail. Each queued action ends its
 * dialog so that DoModal can return.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include "support/fake_serial_port.h"
#include "support/line_probe.h"
#include "support/panel_messages.h"
#include "ui/com_port_dlg.h"
#include "ui/modal_responder.h"
#include "ui/panel_dlg.h"

namespace quillon::testing {
namespace {

using namespace port_ids;

// dynamic_cast gives null for a control that is not a radio button, so call it only with radio
// identifiers.
QRadioButton* Radio(CComPortDlg& dlg, int id) {
  return dynamic_cast<QRadioButton*>(dlg.Control(id));
}
void Click(CComPortDlg& dlg, int id) {
  QTest::mouseClick(dynamic_cast<QAbstractButton*>(dlg.Control(id)), Qt::LeftButton);
}
// Id 1 is the OK button, the same control the default-focus check expects.
void ClickOk(CComPortDlg& dlg) {
  Click(dlg, 1);
}

using messages::kOpenFailed;

// The responder lives for the whole test, so it also catches dialogs opened inside DoModal or
// OnInitDialog.
class PortDialogTest : public ::testing::Test {
 protected:
  ModalResponder responder;
};

TEST_F(PortDialogTest, ShowsComOneNineSixAndEchoEnabled) {
  CComPortDlg dlg;
  responder.portActions.push_back([](CComPortDlg& d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "Com Port Configuration");
    EXPECT_TRUE(Radio(d, kCom1)->isChecked());
    EXPECT_FALSE(Radio(d, kCom2)->isChecked());
    EXPECT_TRUE(Radio(d, kBaud9600)->isChecked());
    EXPECT_TRUE(Radio(d, kEchoEnable)->isChecked());
    EXPECT_FALSE(Radio(d, kEchoDisable)->isChecked());
    EXPECT_EQ(d.focusWidget(), d.Control(1));  // OK is the only tab stop
    ClickOk(d);
  });
  // Accepted only because the queued action clicked OK.
  EXPECT_EQ(dlg.DoModal(), QDialog::Accepted);
  EXPECT_EQ(responder.portDialogs, 1);
}

// name becomes the test-name suffix, end closes the dialog in one way, and portName is the port
// expected afterwards: COM1 when the ending drops the COM2 choice.
struct EndingCase {
  const char* name;
  std::function<void(CComPortDlg&)> end;
  const char* portName;
};

class PortDialogEndingTest : public PortDialogTest,
                             public ::testing::WithParamInterface<EndingCase> {};

// The action picks COM2 first, so portName shows whether the ending kept the choice. Baud and echo
// stay at their defaults for every ending.
TEST_P(PortDialogEndingTest, OnlyOkTakesTheChoice) {
  CComPortDlg dlg;
  responder.portActions.push_back([](CComPortDlg& d) {
    Click(d, kCom2);
    ASSERT_TRUE(Radio(d, kCom2)->isChecked());
    ASSERT_FALSE(Radio(d, kCom1)->isChecked());
    GetParam().end(d);
  });
  // The result is not checked because OK and Enter accept the dialog while close and Escape do
  // not.
  dlg.DoModal();
  EXPECT_EQ(dlg.GetPortName(), GetParam().portName);
  EXPECT_EQ(dlg.GetBaudRate(), 9600u);
  EXPECT_EQ(dlg.GetEchoEnabled(), 1);
}

// Close box and Escape expect COM1, OK and Enter expect COM2. Enter goes to the focused widget,
// which is OK.
INSTANTIATE_TEST_SUITE_P(
    Table, PortDialogEndingTest,
    ::testing::Values(
        EndingCase{"CloseBox", [](CComPortDlg& d) { d.close(); }, "COM1"},
        EndingCase{"Escape", [](CComPortDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, "COM1"},
        EndingCase{"OkButton", [](CComPortDlg& d) { ClickOk(d); }, "COM2"},
        EndingCase{"Enter",
                   [](CComPortDlg& d) { QTest::keyClick(d.focusWidget(), Qt::Key_Return); },
                   "COM2"}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return info.param.name; });

// Each disabled control is clicked, and the click must not check it. Afterwards only the defaults
// remain, so baudIndex stays 0 with 9600 checked.
TEST_F(PortDialogTest, DisabledButtonsCannotBeSelected) {
  CComPortDlg dlg;
  responder.portActions.push_back([](CComPortDlg& d) {
    for (int id : {kBaud19200, kBaud57600, kEchoDisable}) {
      EXPECT_FALSE(d.Control(id)->isEnabled()) << "control " << id;
      Click(d, id);
      EXPECT_FALSE(Radio(d, id)->isChecked()) << "control " << id;
    }
    EXPECT_TRUE(Radio(d, kBaud9600)->isChecked());
    EXPECT_TRUE(Radio(d, kEchoEnable)->isChecked());
    ClickOk(d);
  });
  dlg.DoModal();
  EXPECT_EQ(dlg.settings().baudIndex, 0);
  EXPECT_EQ(dlg.settings().echoEnabled, 1);
}

// The port dialog as the panel's start-up runs it.
class SelectAndOpenPortTest : public PortDialogTest {
 protected:
  // rfind with position 0 tests for the "open " prefix, so only open attempts are kept from the
  // log.
  std::vector<std::string> Opens() const {
    std::vector<std::string> opens;
    for (const std::string& entry : port.log) {
      if (entry.rfind("open ", 0) == 0)
        opens.push_back(entry);
    }
    return opens;
  }

  // Reached only between two openings, while the line thread waits for the next.
  FakeSerialPort port;
  // Declaration order makes the port exist before the line and the line before the panel, and they
  // are destroyed in reverse.
  LinePanel line{port};
  CPanelDlg panel{line};
};

// Closing the dialog discards the COM2 click, so COM1 opens at 9600 with echo on and the link
// reported up.
TEST_F(SelectAndOpenPortTest, ClosingTheDialogOpensComOneAtNineSixWithEcho) {
  responder.portActions.push_back([this](CComPortDlg& d) {
    EXPECT_FALSE(panel.isVisible());  // the panel shows only once a port is open
    Click(d, kCom2);
    d.close();
  });
  panel.OnInitDialog();
  EXPECT_EQ(Opens(), std::vector<std::string>{"open COM1"});
  EXPECT_EQ(port.settings.baudRate, 9600u);
  // A temporary LineProbe reads a copy of the line's state.
  const PanelStateCopy state = LineProbe(line).State();
  EXPECT_EQ(state.echoEnabled, 1);
  EXPECT_EQ(state.linkOk, 1);
}

TEST_F(SelectAndOpenPortTest, ComTwoAndEnterOpensComTwo) {
  responder.portActions.push_back([](CComPortDlg& d) {
    Click(d, kCom2);
    QTest::keyClick(d.focusWidget(), Qt::Key_Return);
  });
  panel.OnInitDialog();
  EXPECT_EQ(Opens(), std::vector<std::string>{"open COM2"});
  EXPECT_EQ(port.settings.baudRate, 9600u);
}

// heldNames makes COM2 fail to open. The failure box comes first, then a fresh dialog reset to
// COM1, whose OK opens COM1.
TEST_F(SelectAndOpenPortTest, HeldPortShowsTheFailureAndAFreshDialog) {
  port.heldNames = {"COM2"};
  responder.portActions.push_back([](CComPortDlg& d) {
    Click(d, kCom2);
    ClickOk(d);
  });
  responder.portActions.push_back([this](CComPortDlg& d) {
    EXPECT_EQ(responder.messages, std::vector<std::string>{kOpenFailed});
    EXPECT_TRUE(Radio(d, kCom1)->isChecked());  // not the choice that failed
    EXPECT_FALSE(Radio(d, kCom2)->isChecked());
    ClickOk(d);
  });
  panel.OnInitDialog();
  EXPECT_EQ(responder.portDialogs, 2);
  EXPECT_EQ(Opens(), (std::vector<std::string>{"open COM2", "open COM1"}));
  EXPECT_EQ(responder.messages.size(), 1u);
}

// With every open failing, three OKs give three failure messages. The fourth action lets the open
// succeed, so start-up returns true without giving up.
TEST_F(SelectAndOpenPortTest, NoPortAtAllKeepsAsking) {
  port.failOpen = true;
  for (int attempt = 0; attempt < 3; ++attempt) {
    responder.portActions.push_back([](CComPortDlg& d) { ClickOk(d); });
  }
  responder.portActions.push_back([this](CComPortDlg& d) {
    // Cleared before OK so that this fourth attempt opens.
    port.failOpen = false;  // the operator frees the port at last
    ClickOk(d);
  });
  EXPECT_TRUE(panel.OnInitDialog());
  EXPECT_EQ(responder.portDialogs, 4);
  EXPECT_EQ(responder.messages.size(), 3u);
  EXPECT_FALSE(panel.PortGivenUp());
}

// Closing the dialog means "the usual port, or nothing": when COM1 does not open either,
// the start ends after the box instead of asking again for ever.
class ClosedPortDialogTest : public SelectAndOpenPortTest,
                             public ::testing::WithParamInterface<EndingCase> {};

// Closing or escaping tries COM1 exactly once. When that fails, one message starting with
// kOpenFailed is shown, no second dialog follows, and the panel stays hidden.
TEST_P(ClosedPortDialogTest, TriesComOneOnceThenGivesUp) {
  port.failOpen = true;
  responder.portActions.push_back([](CComPortDlg& d) { GetParam().end(d); });
  EXPECT_FALSE(panel.OnInitDialog());
  EXPECT_TRUE(panel.PortGivenUp());
  EXPECT_EQ(responder.portDialogs, 1);
  EXPECT_EQ(Opens(), std::vector<std::string>{"open COM1"});
  ASSERT_EQ(responder.messages.size(), 1u);
  EXPECT_EQ(responder.messages[0].rfind(kOpenFailed, 0), 0u) << responder.messages[0];
  EXPECT_FALSE(panel.isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClosedPortDialogTest,
    ::testing::Values(
        EndingCase{"CloseBox", [](CComPortDlg& d) { d.close(); }, "COM1"},
        EndingCase{"Escape", [](CComPortDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, "COM1"}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return info.param.name; });

// Qt centres a dialog over its owner, the hidden panel, to a pixel or two.
constexpr int kRounding = 4;

// The held COM2 yields four windows in order: dialog, failure box, dialog, panel. Every window
// centre must lie within kRounding pixels of the available screen's centre.
TEST_F(SelectAndOpenPortTest, StartUpWindowsAppearCentredOnTheScreen) {
  port.heldNames = {"COM2"};
  std::vector<QRect> shown;  // port dialog, failure box, port dialog, panel
  const auto record = [&](const QWidget& window) { shown.push_back(window.geometry()); };
  responder.portActions.push_back([&](CComPortDlg& d) {
    record(d);
    Click(d, kCom2);
    ClickOk(d);
  });
  // When the failure box is raised it is the active modal widget, so its geometry is recorded
  // then.
  responder.onMessage = [&](const std::string&) { record(*QApplication::activeModalWidget()); };
  responder.portActions.push_back([&](CComPortDlg& d) {
    record(d);
    ClickOk(d);
  });
  panel.OnInitDialog();
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  record(panel);

  const QRect screen = panel.screen()->availableGeometry();
  // The centring check needs the whole panel inside the available screen area.
  ASSERT_TRUE(screen.contains(panel.geometry())) << "the test needs a screen larger than the panel";
  ASSERT_EQ(shown.size(), 4u);
  for (const QRect& window : shown) {
    // For a screen centre of (960,540) and a window centre of (958,541), the offset is (2,-1),
    // within 4 on both axes.
    const QPoint offset = screen.center() - window.center();
    EXPECT_LE(std::abs(offset.x()), kRounding) << offset.x() << "," << offset.y();
    EXPECT_LE(std::abs(offset.y()), kRounding) << offset.x() << "," << offset.y();
  }
}

}  // namespace
}  // namespace quillon::testing
